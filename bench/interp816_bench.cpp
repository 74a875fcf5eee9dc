// Interpreter throughput: runs a fixed synthetic instruction mix (loads,
// stores, ALU, branches, JSR/RTS, a short MVN) over a flat 16 MiB bus for a
// fixed number of steps in one multi-step run and prints instructions per
// second. The bus shows
// the core its pages as code views, as the bridge does for plain ROM. Its
// memory comes zeroed from the allocator rather than filled, so that a whole
// process's count (callgrind) is the core's work and not a 16 MiB fill.
//   interp816_bench [steps]   (default 50 million)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "snes/interp816.h"

namespace {

// The callbacks' user pointer is the bus's memory.
uint8_t bench_read(void *mem, uint32_t a) { return ((uint8_t *)mem)[a]; }
void bench_write(void *mem, uint32_t a, uint8_t v) { ((uint8_t *)mem)[a] = v; }
const uint8_t *bench_view_page(void *mem, uint32_t a) { return (uint8_t *)mem + (a & 0xFFF000); }

// The loop at $00:8000, assembled by hand. Native mode, 16-bit A and index
// registers, DB = 0, D = 0.
const uint8_t kProgram[] = {
    0x18, 0xFB,              // CLC ; XCE
    0xC2, 0x30,              // REP #$30
    0xA2, 0xFF, 0x1F,        // LDX #$1FFF
    0x9A,                    // TXS
    // loop ($8008):
    0xA2, 0x04, 0x00,        // LDX #$0004
    0xA0, 0x02, 0x00,        // LDY #$0002
    0xA9, 0x34, 0x12,        // LDA #$1234
    0x8D, 0x00, 0x01,        // STA $0100
    0xBD, 0x00, 0x01,        // LDA $0100,X
    0x18,                    // CLC
    0x69, 0x01, 0x00,        // ADC #$0001
    0x97, 0x10,              // STA [$10],Y
    0x45, 0x12,              // EOR $12
    0x29, 0xFF, 0x7F,        // AND #$7FFF
    0xC9, 0x00, 0x40,        // CMP #$4000
    0x90, 0x03,              // BCC +3
    0x09, 0x01, 0x00,        // ORA #$0001
    0xE2, 0x20,              // SEP #$20
    0xA5, 0x14,              // LDA $14 (8-bit)
    0x1A,                    // INC A
    0x85, 0x14,              // STA $14
    0xC2, 0x20,              // REP #$20
    0x20, 0x00, 0x90,        // JSR $9000
    0xA9, 0x03, 0x00,        // LDA #$0003
    0xA2, 0x00, 0x20,        // LDX #$2000
    0xA0, 0x00, 0x30,        // LDY #$3000
    0x54, 0x00, 0x00,        // MVN $00,$00 (4 bytes)
    0xCA,                    // DEX
    0xD0, 0x00,              // BNE +0
    0x4C, 0x08, 0x80,        // JMP loop
};

const uint8_t kSub[] = {
    0xE6, 0x16,  // INC $16
    0xA5, 0x16,  // LDA $16
    0x0A,        // ASL A
    0x60,        // RTS
};

}  // namespace

int main(int argc, char **argv) {
  uint64_t steps = 50000000ull;
  if (argc > 1)
    steps = strtoull(argv[1], nullptr, 10);
  uint8_t *mem = (uint8_t *)calloc(0x1000000, 1);
  if (!mem) {
    fprintf(stderr, "interp816_bench: out of memory\n");
    return 1;
  }
  memcpy(&mem[0x8000], kProgram, sizeof(kProgram));
  memcpy(&mem[0x9000], kSub, sizeof(kSub));
  mem[0xFFFC] = 0x00;
  mem[0xFFFD] = 0x80;
  mem[0x10] = 0x00;  // [$10] -> $7E:4000
  mem[0x11] = 0x40;
  mem[0x12] = 0x7E;

  Interp816 *core = interp816_init(mem, bench_read, bench_write);
  if (!core) {
    fprintf(stderr, "interp816_bench: out of memory\n");
    free(mem);
    return 1;
  }
  core->view_page = bench_view_page;
  interp816_reset(core);

  uint64_t insns0 = interp816_insns_total();
  uint64_t cycles = 0;
  uint64_t t0 = tarvex_host_now_ns();
  cycles = interp816_run(core, steps);
  uint64_t t1 = tarvex_host_now_ns();
  uint64_t insns = interp816_insns_total() - insns0;

  double secs = (double)(t1 - t0) / 1e9;
  printf("interp816_bench: %llu instructions, %llu cycles in %.3f s\n",
         (unsigned long long)insns, (unsigned long long)cycles, secs);
  printf("interp816_bench: %.1f million instructions per second\n",
         secs > 0 ? (double)insns / secs / 1e6 : 0.0);
  interp816_free(core);
  free(mem);
  return 0;
}
