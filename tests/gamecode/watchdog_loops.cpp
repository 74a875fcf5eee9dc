// The native routines that never return, which the watchdog tests run to
// their bounds (differential_test.cpp). They spin for the whole cycle,
// master-clock or port-read bound, so they compile as the libraries do (-O1, AddressSanitizer
// checks inline; tests/gamecode/CMakeLists.txt): built like the test
// sources, unoptimised and with the checks as calls, one run to the cycle
// bound took half a minute of the test program's time rather than two
// seconds. The sanitizers check both alike.
#include "watchdog_loops.h"

#include "runtime/native_template.h"

namespace gamecode {

// A routine that never returns, as an altered image's `BRA *` would
// compile: one block that branches to itself.
uint32_t watchdog_spin_body(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  for (;;) KVL_BLOCK(0xFFE0, 3);
}
KVL_NATIVE_WRAPPER(watchdog_spin, 0xFFE0, watchdog_spin_body)

// A wait on a sound-port answer that never comes: each pass reads port 0.
uint32_t watchdog_port_wait_body(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  for (;;) {
    KVL_BLOCK(0xFFE0, 7);
    (void)cpu_read8(cpu, 0x00, 0x2140);
  }
}
KVL_NATIVE_WRAPPER(watchdog_port_wait, 0xFFE0, watchdog_port_wait_body)

// A run that has lost its way into the DMA registers: each pass starts all
// eight channels reading sound port 0 into work RAM, 64 KiB each (524,288
// port reads a start).
uint32_t watchdog_port_dma_body(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  for (;;) {
    KVL_BLOCK(0xFFE0, 7);
    for (uint16_t ch = 0; ch < 8; ++ch) {
      const uint16_t r = (uint16_t)(0x4300 + ch * 0x10);
      cpu_write8(cpu, 0x00, r, 0x88);            // B bus to A bus, A address fixed
      cpu_write8(cpu, 0x00, r + 1, 0x40);        // $2140
      cpu_write8(cpu, 0x00, r + 2, 0x00);        // $7E:2000
      cpu_write8(cpu, 0x00, r + 3, 0x20);
      cpu_write8(cpu, 0x00, r + 4, 0x7E);
      cpu_write8(cpu, 0x00, r + 5, 0x00);        // size 0: 64 KiB
      cpu_write8(cpu, 0x00, r + 6, 0x00);
    }
    cpu_write8(cpu, 0x00, 0x420B, 0xFF);
  }
}
KVL_NATIVE_WRAPPER(watchdog_port_dma, 0xFFE0, watchdog_port_dma_body)

}  // namespace gamecode
