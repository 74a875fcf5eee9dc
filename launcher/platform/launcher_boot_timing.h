// Boot-timing marks of the launcher: one line per mark on standard error
// when RUR_BOOT_TIMING (or its older name PSX_LAUNCHER_BOOT_TIMING) is on.
#pragma once

// Prints "[boot-timing] +delta ms  total total ms  label" when boot timing is
// on; the switch is read once, at the first mark of the process.
void launcher_boot_timing_mark(const char *label);

// Forgets the decision so that the next mark reads the environment again
// (tests only: a process decides once).
void launcher_boot_timing_reset();
