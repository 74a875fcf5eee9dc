// The run state a test starts from, shared by the fixtures that drive the
// interpreter bridge and generated code.
#pragma once

#include <cstdint>

namespace testsupport {

// Clears the bridge's frame, call stack, deadline, exclusions, policy, the
// WAI/quiescence latches and the dynamic cache.
void ResetBridgeRunState();

// Native mode, M=1 X=0, interrupts masked, every register zero except S, and
// the low 8 KiB of work RAM cleared.
void ResetCpuForTest(uint16_t stack_top);

}  // namespace testsupport
