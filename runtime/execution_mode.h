// Execution policy between the faithful translation of the guest code (the
// floor) and optimized replacements of it: whether replacements may run,
// whether falling back to the floor counts as a failure, and which side
// publishes results. Also the registry of replacements and the fallback
// counter. This program registers no replacement; the module serves programs
// that do.
#pragma once

#include <cstdint>

enum ExecutionMode : int {
  kExecutionOff = 0,
  kExecutionOn = 1,
  kExecutionForce = 2,
  kExecutionVerify = 3,
  kExecutionAuto = 4,
};

// The decided mode. Only the first call decides (from the build default and
// "TARVEX_EXECUTION_MODE" / "TARVEX_FORCE_FLOOR") and reports the policy on
// standard error; later calls return that mode whatever they pass.
ExecutionMode tarvex_execution_mode(ExecutionMode build_default);
const char *tarvex_execution_mode_name(int mode);  // "off" for unknown values

int tarvex_execution_optimized_allowed(int mode);    // not off
int tarvex_execution_publishes_floor(int mode);      // off or verify
int tarvex_execution_fallback_is_failure(int mode);  // force

// A null or empty name is ignored; the first 32 names are kept, every
// registration is counted.
void tarvex_execution_register_optimization(const char *name);
uint32_t tarvex_execution_optimization_count();

// Counts one fallback (name may be null) and returns the new total.
uint32_t tarvex_execution_note_fallback(const char *name);
uint32_t tarvex_execution_fallback_count();

// Tests: forgets the decision, the registrations and the fallbacks.
void tarvex_execution_reset_for_tests();
