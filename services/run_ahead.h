// Run-ahead: each host iteration runs the real frame, then up to four frames
// ahead with the same input, shows the last of them and rolls the machine
// back to the end of the real frame. The sound of the frames run ahead is
// dropped and the frame counter put back, so the game advances exactly as
// without run-ahead. At depth 1 the frame run ahead is kept: when the next
// iteration would run that same frame (the same input word, the machine
// unchanged since the roll back, nothing that watches frames one by one),
// it loads the kept end state and plays its sound instead, then runs the
// frame tick. Emulation thread only.
#pragma once

#include <cstdint>

// final 0: once after the real frame, before the blob is taken (the host
// draws without presenting, which keeps the PPU's bookkeeping in step; the
// PPU's render flags carry kPpuRenderNoPixels meanwhile, so that draw writes
// no pixels);
// final 1: exactly once per handled call, when the machine holds the frame
// to show.
typedef void (*RunaheadCaptureFn)(void *context, int final);

constexpr int kRunaheadMaxFrames = 4;
// Iterations in a row the title may refuse rollback before run-ahead stops.
constexpr int kRunaheadUnrewindableLimit = 120;

void snes_runahead_set_frames(int n);
void snes_runahead_configure();
int snes_runahead_frames();
bool snes_runahead_active();
void snes_runahead_set_capture(RunaheadCaptureFn fn, void *context);
void snes_runahead_shutdown();
// 0: nothing was run (the caller runs and draws the frame itself); 1: the
// real frame ran and the capture was called with final 1.
int snes_runahead_run_frame(uint32_t input);
// Real frames taken from a kept frame since start-up.
uint64_t snes_runahead_frames_kept();
// On by default; off runs every real frame (benchmarks and tests compare).
void snes_runahead_set_keeping(bool on);
