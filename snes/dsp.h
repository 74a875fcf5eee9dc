// The S-DSP: eight BRR voices with Gaussian interpolation and ADSR/GAIN
// envelopes, noise, pitch modulation, echo with an 8-tap FIR filter in audio
// RAM, and the output ring of 8192 stereo frames that the audio thread
// drains.
//
// dsp_cycle produces one output frame; the APU calls it every 32 APU clocks.
// The emulation thread produces, trims, rewinds, saves and restores the ring;
// the audio thread peeks and advances it. Both hold the APU lock around every
// use, so the cursors are plain counters. The record is snes/dsp_record.h,
// the ring's services snes/dsp_ring.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "snes/dsp_record.h"
#include "snes/dsp_ring.h"

struct RtlStateStream;

// Bit n removes voice n from the main and echo mixes.
extern uint8_t g_dsp_voice_mute_mask;

// The Gaussian interpolation table in ascending order, as the hardware
// documentation lists it (each 4-tap set sums to 2047..2049).
extern const uint16_t k_dsp_gauss[512];

Dsp *dsp_init(uint8_t *audioRam);
void dsp_free(Dsp *dsp);
void dsp_reset(Dsp *dsp);

// Produces one stereo output frame.
void dsp_cycle(Dsp *dsp);
// Produces `frames` output frames, as that many dsp_cycle calls with no
// register write between them do; stretches in which every voice is
// released and silent take a shorter path.
void dsp_run(Dsp *dsp, uint32_t frames);

uint8_t dsp_read(const Dsp *dsp, uint8_t adr);
// adr below $80.
void dsp_write(Dsp *dsp, uint8_t adr, uint8_t val);

// Interpolated sample of a voice at block position 0-15 and fraction 0-255.
int dsp_getSample(const Dsp *dsp, int ch, int pos, int frac);

// A load that finds an out-of-range value fails the stream and leaves the
// record unchanged.
void dsp_saveload(Dsp *dsp, RtlStateStream *stream);
