// The native routines that never return, which the watchdog tests run to
// their bounds (differential_test.cpp). They spin for the whole cycle or
// port-read bound, so they compile as the libraries do (-O1, AddressSanitizer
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

}  // namespace gamecode
