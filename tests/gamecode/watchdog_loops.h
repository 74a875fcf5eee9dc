// The native routines that never return, for the watchdog tests
// (watchdog_loops.cpp).
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

namespace gamecode {

// One block at $FFE0 that branches to itself.
uint32_t watchdog_spin(CpuState *cpu);
// A loop at $FFE0 that reads sound port 0 each pass.
uint32_t watchdog_port_wait(CpuState *cpu);
// A loop at $FFE0 that starts all eight DMA channels reading sound port 0
// each pass.
uint32_t watchdog_port_dma(CpuState *cpu);

}  // namespace gamecode
