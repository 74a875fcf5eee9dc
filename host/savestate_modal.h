// The save-state browser in the main loop: its opening (pad chord or
// hotkey), the modal loop that holds the guest while it is open, and its
// drills (OVERLAY_SELFTEST, OVERLAY_SELFTEST_SAVEONLY,
// OVERLAY_SELFTEST_SAVELOAD, OVERLAY_SELFTEST_LOADAT). Main thread.
#pragma once

#include <cstdint>

struct HostLoop;

// Start-up: the thumbnail compose callback and the FPS counter's visibility
// (OSD_FPS or DisplayPerfInTitle).
void SaveStateBrowserStartup(bool display_perf);

// Opening and the modal loop (steps 24 of an iteration); `pad` is the
// filtered guest word without the release mask. Returns true when the
// browser was open, so the iteration ends.
bool SaveStateBrowserStep(HostLoop *loop, uint32_t pad);

// The per-frame drills, on the iteration whose frame counter is `frame`.
void SaveStateBrowserDiagnostics(uint32_t frame);

// After a drawn frame: the live thumbnail from the picture unit's buffer.
void SaveStateBrowserNoteFrame();

// Tests: the drills' switches are read again on next use.
void SaveStateBrowserResetDiagnostics();
