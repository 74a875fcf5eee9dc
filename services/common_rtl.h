// The frame API the host drives: one guest frame per input word, console
// reset, pads and multitaps, the speculative-frame flag of run-ahead and the
// state generation by which the host notices that the emulated state jumped.
// Emulation thread only.
#pragma once

#include <cstdint>

#include "runtime/apu_pacing.h"

// Input word: bits 0-11 pad 1 and 12-23 pad 2 in SnesPadBits order (B, Y,
// Select, Start, Up, Down, Left, Right, A, X, L, R), 24-29 ignored, 30/31
// pad 1/2 present (set by the host).
constexpr uint32_t kRtlPad1Mask = 0x000FFF;
constexpr uint32_t kRtlPad2Mask = 0xFFF000;
constexpr uint32_t kRtlUpDown = 0x30;
constexpr uint32_t kRtlLeftRight = 0xC0;

// Runs one guest frame; always 0.
int RtlRunFrame(uint32_t input);
// Bit 0 set keeps save RAM, clear zeroes it.
void RtlReset(int flags);
// The mod runtime's frame tick, run after every frame that is not a
// run-ahead speculation; it registers it when it starts (null: none).
void RtlSetFrameTickHook(void (*tick)());
// +1 on every reset and every successful snapshot or rollback load.
uint64_t RtlStateGeneration();
// Called by the snapshot and rollback loaders after a successful load.
void rtl_note_state_loaded();

// Clears Up+Down and Left+Right pairs of both pads in an input word.
uint32_t rtl_cancel_opposite_directions(uint32_t input);

void RtlSetPadState(int pad, uint16_t bits);
uint16_t RtlGetPadState(int pad);
void RtlSetPadConnected(int pad, int connected);
int RtlGetPadConnected(int pad);
void RtlSetMultitap(int port, int on);
int RtlGetMultitap(int port);
int RtlPlayerCount();

void RtlSetSpeculativeFrame(int on);
int RtlSpeculativeFrame();
// A speculative frame run-ahead may keep as the next real frame: it still
// counts as speculative, but ends with the APU's frame-boundary sync like a
// real frame, so that its end state is the real frame's up to the frame tick.
void RtlSetKeepableFrame(int on);
// The frame tick of a kept frame, in the real frame's place: runs the
// hook RtlSetFrameTickHook registered.
void RtlRunFrameTick();
// 1 when nothing outside the machine watches frames one by one: the title's
// input filter and end-of-frame hook, the frame dumper, the work-RAM, audio
// RAM, DSP register and DSP output dumps, the coverage capture, and whatever
// vetoes through RtlSetFrameKeepVeto. A kept frame would skip their real
// frame, so run-ahead keeps nothing while any of them is on.
int RtlFrameKeepable();
// A further veto (the mod runtime's: plug-ins that watch the frame from
// inside); null: none.
void RtlSetFrameKeepVeto(int (*veto)());

extern uint8_t g_rtl_speculative_frame;
// Per-frame observer (frame counter, 128 KiB work RAM); the frame dumper
// installs it.
extern void (*g_framedump_callback)(uint32_t frame, const uint8_t *wram);

// Forgets the cached environment switches (multitap, traces, frame rate) so
// that the next frame reads them again. Tests and tools only: the program
// reads them once.
void rtl_frame_api_reload_switches();
