// The S-DSP's record (snes/dsp.h has its functions): the eight voices, the
// registers, echo and FIR state and the output ring with its cursors, for the
// chip's code and the shadow mixer (snes/dsp_shadow.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

struct DspShadow;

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
