// Types shared by the native guest routines, the dispatch table and the
// runtime that runs them.
#pragma once

#include <cstdint>

struct CpuState;

// A native guest routine. 0: returned normally. Any other value makes each
// receiving native caller return at once with the value minus 1 (a
// tail-called routine passes it on unchanged): a skip count for a non-local
// guest return, or RECOMP_YIELD_UNWIND to unwind back to the interpreter.
typedef uint32_t (*RecompFn)(CpuState *cpu);

// Starts a yield-unwind. Callers may decrement it on the way out; the bridge
// recognises the unwind by its own flag, never by the value.
#define RECOMP_YIELD_UNWIND 0x40000000u

// A row of interrupt-time code: every path of its compiled variants ends in
// the interrupt return (RTI), directly, through tail transfers to rows of the
// same kind, or through a tail transfer the interpreter runs on to the RTI.
// The runtime may start such a row where the interpreter would run
// interrupt-time code: as the handler at an interrupt vector, and at a jump
// inside an interrupt run.
constexpr uint32_t kDispatchInterruptTime = 1u;

// One row of the generated dispatch table (rows sorted ascending by addr).
struct DispatchEntry {
  uint32_t addr;       // 24-bit guest entry address
  uint32_t flags;      // kDispatchInterruptTime or zero
  RecompFn fn[4];      // variants indexed (M << 1) | X: M0X0, M0X1, M1X0, M1X1; null = none
  uint8_t inline_arg_bytes;  // argument bytes that follow a call to the entry
};

// A routine that runs from work RAM: native code may run it only while the
// live bytes still hash to what was translated. addr 0xFFFFFFFF is a sentinel.
struct RamRoutineGuard {
  uint32_t addr;  // 24-bit address in bank $7E or $7F
  uint32_t len;   // bytes
  uint32_t hash;  // FNV-1a 32-bit of the translated bytes
};
