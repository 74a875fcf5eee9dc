// The S-DSP: eight BRR voices with Gaussian interpolation and ADSR/GAIN
// envelopes, noise, pitch modulation, echo with an 8-tap FIR filter in audio
// RAM, and the output ring of 8192 stereo frames that the audio thread
// drains.
//
// dsp_cycle produces one output frame; the APU calls it every 32 APU clocks.
// The emulation thread produces, trims, rewinds, saves and restores the ring;
// the audio thread peeks and advances it. Both hold the APU lock around every
// use, so the cursors are plain counters.
#pragma once

#include <cstddef>
#include <cstdint>

struct DspShadow;
struct RtlStateStream;

constexpr uint32_t kDspRingFrames = 8192;
// dsp_output_ring_save / dsp_output_ring_restore buffer size.
constexpr size_t kDspOutputRingBlobSize = 32776;
constexpr size_t kDspSnapshotBlockSize = 33664;

struct DspVoice {
  uint16_t pitch;         // 14 bits
  uint16_t pitchCounter;  // bits 12-15 sample in block, bits 4-11 fraction
  uint8_t pitchMod;
  uint8_t fill0;
  int16_t decodeBuf[19];  // 0-2 tail of the previous block, 3-18 this block
  uint8_t srcn;
  uint8_t fill1;
  uint16_t brrAddress;  // next BRR byte
  uint8_t brrFlags;     // bit 0 END, bit 1 LOOP of the current block
  uint8_t fill2;
  int16_t prev1;
  int16_t prev2;
  uint8_t useNoise;
  uint8_t fill3;
  uint16_t attackRate;  // periods in frames (0 = never)
  uint16_t decayRate;
  uint16_t sustainRate;
  uint16_t gainRate;
  uint16_t rateCounter;
  uint8_t envState;  // 0 attack, 1 decay, 2 sustain, 4 release
  uint8_t fill4;
  uint16_t sustainLevel;  // (SL + 1) * 256
  uint8_t useGain;
  uint8_t gainMode;
  uint8_t directGain;
  uint8_t fill5;
  uint16_t directGainValue;
  uint16_t envelope;  // 0-2047
  uint8_t keyOn;
  uint8_t keyOff;
  int16_t sampleOut;  // after the envelope, before the volume
  int8_t volL;
  int8_t volR;
  uint8_t echoEnable;
  uint8_t fill6;
};
static_assert(sizeof(DspVoice) == 86, "DspVoice layout");

struct Dsp {
  uint8_t *audioRam;  // the Apu's 64 KiB, not owned
  DspShadow *shadow;  // optional shadow mixer, owned; null when off
  // The snapshot block is this record's image from regs to its end.
  uint8_t regs[128];
  DspVoice voices[8];
  uint16_t dirAddress;
  uint8_t evenFrame;
  uint8_t mute;
  uint8_t softReset;
  int8_t mainVolL;
  int8_t mainVolR;
  uint8_t fill0;
  int16_t noise;
  uint16_t noiseRate;
  uint16_t noiseCounter;
  uint8_t echoWrites;
  int8_t echoVolL;
  int8_t echoVolR;
  int8_t echoFeedback;
  uint16_t echoStart;
  uint16_t echoLength;  // in 4-byte frames
  uint16_t echoRemaining;
  uint16_t echoOffset;
  uint8_t firPos;
  int8_t firCoef[8];
  uint8_t fill1;
  int16_t firHistL[8];
  int16_t firHistR[8];
  int16_t ring[kDspRingFrames][2];
  uint32_t ringWrite;  // frames ever written
  uint32_t ringRead;   // frames ever consumed
  uint8_t fill2[4];
};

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

uint8_t dsp_read(const Dsp *dsp, uint8_t adr);
// adr below $80.
void dsp_write(Dsp *dsp, uint8_t adr, uint8_t val);

// Interpolated sample of a voice at block position 0-15 and fraction 0-255.
int dsp_getSample(const Dsp *dsp, int ch, int pos, int frac);

// A load that finds an out-of-range value fails the stream and leaves the
// record unchanged.
void dsp_saveload(Dsp *dsp, RtlStateStream *stream);

// Ring services.
// Queues one output frame as the sample step does: a full ring drops it.
void dsp_queue_output(Dsp *dsp, int16_t left, int16_t right);
int dsp_available(const Dsp *dsp);
// The frame offset frames after the read cursor; the caller keeps offset
// below dsp_available.
void dsp_peek(const Dsp *dsp, int offset, int16_t *left, int16_t *right);
void dsp_advance(Dsp *dsp, int count);
// Drops the oldest frames so that at most keep remain; returns how many.
int dsp_trimSamples(Dsp *dsp, int keep);
// Copies and consumes up to count interleaved frames; returns how many.
int dsp_getSamples(Dsp *dsp, int16_t *dst, int count);
uint32_t dsp_output_ring_write(const Dsp *dsp);
void dsp_output_ring_set_write(Dsp *dsp, uint32_t write);
// 32768 ring bytes, then ringWrite and ringRead (little-endian). Either
// pointer null: nothing happens. Restore refuses (false, record unchanged) a
// buffer whose cursors are more than 8192 frames apart.
void dsp_output_ring_save(const Dsp *dsp, uint8_t *buf);
bool dsp_output_ring_restore(Dsp *dsp, const uint8_t *buf);
