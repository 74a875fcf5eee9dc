// dsp_run against dsp_cycle: two sound units set up alike, one stepped a
// frame at a time and the other in runs of varied length, must leave the
// same output frames, registers (ENVX, OUTX, ENDX), voice and echo state and
// audio RAM after every run. Each case sets up a mix of silent voices (the
// ones dsp_run may skip) and others that must be stepped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "snes/apu.h"
#include "snes/audio_trace.h"
#include "snes/dsp.h"

namespace {

struct Unit {
  Apu *apu;
  Dsp *dsp;
  uint8_t *ram;
  void reg(uint8_t adr, uint8_t v) { dsp_write(dsp, adr, v); }
  DspVoice &voice(int n) { return dsp->voices[n]; }
  void block(uint16_t adr, uint8_t header, uint8_t a, uint8_t b) {
    ram[adr] = header;
    for (int i = 1; i < 9; i++) ram[static_cast<uint16_t>(adr + i)] = (i & 1) ? a : b;
  }
  void dirEntry(uint8_t srcn, uint16_t start, uint16_t loop) {
    uint8_t *e = ram + 0x0200 + srcn * 4;
    e[0] = static_cast<uint8_t>(start);
    e[1] = static_cast<uint8_t>(start >> 8);
    e[2] = static_cast<uint8_t>(loop);
    e[3] = static_cast<uint8_t>(loop >> 8);
  }
  // Voice n at pitch p on srcn, GAIN or ADSR by adsr1 (0: direct GAIN $7F).
  void setVoice(int n, uint16_t p, uint8_t srcn, uint8_t adsr1 = 0, int8_t volL = 0x60, int8_t volR = 0x50) {
    const uint8_t b = static_cast<uint8_t>(n << 4);
    reg(b | 0x0, static_cast<uint8_t>(volL));
    reg(b | 0x1, static_cast<uint8_t>(volR));
    reg(b | 0x2, static_cast<uint8_t>(p));
    reg(b | 0x3, static_cast<uint8_t>(p >> 8));
    reg(b | 0x4, srcn);
    reg(b | 0x5, adsr1);
    reg(b | 0x6, 0xE0);  // sustain level 7, sustain off
    reg(b | 0x7, 0x7F);
  }
  // Eight voices at different pitches (0 and the highest among them), all
  // released by the soft reset's frame, with samples in RAM: sample 0 two
  // blocks that loop, sample 1 one END block without LOOP, sample 2 the
  // lowest value, looped. Main volume full,
  // unmuted, echo writes off, no noise.
  void common() {
    static const uint16_t kPitch[8] = {0x0000, 0x0001, 0x1000, 0x3FFF, 0x0FFF, 0x2345, 0x0800, 0x3000};
    dsp_cycle(dsp);  // the soft reset releases every voice
    reg(0x5D, 0x02);
    dirEntry(0, 0x0300, 0x0300);
    dirEntry(1, 0x0400, 0x0300);
    block(0x0300, 0xB0, 0x17, 0xE5);
    block(0x0309, 0xB7, 0x72, 0x9C);  // filter 1, END + LOOP
    block(0x0400, 0xA5, 0x34, 0xC4);  // filter 1, END
    dirEntry(2, 0x0500, 0x0500);
    block(0x0500, 0xC3, 0x88, 0x88);  // -16384 throughout, END + LOOP
    for (int n = 0; n < 8; n++) setVoice(n, kPitch[n], static_cast<uint8_t>(n & 1));
    reg(0x0C, 0x7F);
    reg(0x1C, 0x7F);
    reg(0x6C, 0x20);
  }
  // Echo at $6000, 2 KiB, its RAM holding a pattern, with volume and
  // feedback; the FIR coefficients stay as they are.
  void echo(bool writes) {
    for (int i = 0; i < 0x800; i++) ram[0x6000 + i] = static_cast<uint8_t>(i * 37 + 11);
    reg(0x6D, 0x60);
    reg(0x7D, 0x01);
    reg(0x0D, 0x50);
    reg(0x2C, 0x40);
    reg(0x3C, 0xC0);
    reg(0x4D, 0xFF);
    reg(0x6C, writes ? 0x00 : 0x20);
  }
  // Every voice at pitch 0: none leaves its block, so every frame can skip.
  void still() {
    for (int n = 0; n < 8; n++) {
      reg(static_cast<uint8_t>(n << 4 | 2), 0);
      reg(static_cast<uint8_t>(n << 4 | 3), 0);
    }
  }
  // Voice n already playing on direct GAIN at position counter, its block
  // holding samples at and near both limits: the sum of the first three
  // taps goes past 16 bits and the whole sum past the clamp, on both signs.
  void playingLoud(int n, uint16_t counter) {
    static const int16_t kLoud[19] = {32767,  32767,  32767,  32767,  -32768, -32768, -32768, -32768, 32767, -32768,
                                      30000,  32767,  -1,     -32768, -32768, 0,      32767,  32767,  -29000};
    DspVoice &v = voice(n);
    memcpy(v.decodeBuf, kLoud, sizeof(kLoud));
    v.pitchCounter = counter;
    v.brrAddress = 0x0300;
    v.brrFlags = 0;
    v.envState = 2;
    v.envelope = 2032;
  }
  void keyOn(uint8_t mask) {
    if (!dsp->evenFrame) dsp_cycle(dsp);
    reg(0x4C, mask);
  }
};

struct RunCase {
  const char *name;
  void (*setup)(Unit &u);
  int frames;
  bool audible;
  // What the SPC700 writes between two runs, if anything.
  void (*between)(Unit &u) = nullptr;
};

std::ostream &operator<<(std::ostream &os, const RunCase &c) { return os << c.name; }

const RunCase kRunCases[] = {
    {"all_silent_crossing_blocks", [](Unit &u) {
       u.common();
       // What the SPC700 wrote to ENVX and OUTX, and an output left over,
       // until a frame sets them.
       u.reg(0x38, 0x55);
       u.reg(0x79, 0x66);
       u.voice(6).sampleOut = 123;
     }, 700, false},
    {"all_silent_with_echo_reads", [](Unit &u) {
       u.common();
       u.echo(false);
     }, 700, false},
    {"all_silent_echo_writes_zero_coefficients", [](Unit &u) {
       u.common();
       u.echo(true);
     }, 700, false},
    {"all_silent_echo_wrapping_the_top_of_ram", [](Unit &u) {
       u.common();
       u.echo(true);
       for (int i = 0xFF00; i < 0x10000; i++) u.ram[i] = static_cast<uint8_t>(i * 13 + 5);
       for (int i = 0; i < 0x700; i++) u.ram[i] = static_cast<uint8_t>(i * 7 + 1);
       u.reg(0x6D, 0xFF);  // ESA $FF00: the 2 KiB wrap to $0000
       u.dsp->echoStart = 0xFF02;  // and a frame's four bytes straddle the top
       for (int n = 0; n < 8; n++) {  // voices that never leave their block
         u.reg(static_cast<uint8_t>(n << 4 | 2), 0);
         u.reg(static_cast<uint8_t>(n << 4 | 3), 0);
       }
     }, 700, false},
    {"all_silent_echo_reads_across_the_top_of_ram", [](Unit &u) {
       u.common();
       u.echo(false);
       u.ram[0xFFFE] = 0x34;
       u.ram[0xFFFF] = 0x92;
       u.ram[0x0000] = 0x5A;
       u.ram[0x0001] = 0x17;
       u.reg(0x7D, 0x00);          // a one-frame buffer
       u.dsp->echoStart = 0xFFFE;  // whose right half is at $0000
     }, 300, false},
    {"all_silent_echo_writes_one_frame_buffer_across_the_top", [](Unit &u) {
       u.common();
       u.echo(true);
       u.ram[0xFFFE] = 0x34;
       u.ram[0xFFFF] = 0x92;
       u.ram[0x0000] = 0x5A;
       u.ram[0x0001] = 0x17;
       u.reg(0x7D, 0x00);          // one frame: each frame reads what the last wrote
       u.dsp->echoStart = 0xFFFE;  // its four bytes straddling the top
     }, 300, false, [](Unit &u) {
       // Words there again: a run's first frame reads them, its next the
       // zeros written since.
       u.ram[0xFFFF] = static_cast<uint8_t>(u.ram[0xFFFF] + 0x31);
       u.ram[0x0000] = static_cast<uint8_t>(u.ram[0x0000] + 0x45);
     }},
    {"all_silent_echo_writes_buffer_shortened_midway", [](Unit &u) {
       u.common();
       for (int i = 0; i < 0x3000; i++) u.ram[0x6000 + i] = static_cast<uint8_t>(i * 29 + 3);
       u.echo(true);
       u.still();
       u.reg(0x7D, 0x03);  // 6 KiB, 1536 frames, then 512 from its end on
       for (int f = 0; f < 1000; f++) dsp_cycle(u.dsp);
       u.reg(0x7D, 0x01);
     }, 2500, false, [](Unit &u) {
       // The 512 frames' buffer and on past its end.
       for (int i = 0x6000; i < 0x7800; i += 0x40) u.ram[i] = static_cast<uint8_t>(u.ram[i] + 0x53);
     }},
    {"all_silent_noise_every_frame_from_a_slower_count", [](Unit &u) {
       u.common();
       u.still();
       u.reg(0x6C, 0x21);  // noise rate $01 (2048 frames) to count for a while
       for (int f = 0; f < 300; f++) dsp_cycle(u.dsp);
       u.reg(0x6C, 0x3F);  // then every frame, the counter above it
     }, 300, false},
    {"all_silent_noise_rate_below_the_count", [](Unit &u) {
       u.common();
       u.still();
       u.reg(0x6C, 0x21);
       for (int f = 0; f < 301; f++) dsp_cycle(u.dsp);
       u.reg(0x6C, 0x30);  // rate $10 (64 frames), the counter above it
     }, 700, false},
    {"all_silent_noise_stepping", [](Unit &u) {
       u.common();
       u.reg(0x6C, 0x3A);  // noise rate $1A: every 5 frames
     }, 300, false},
    {"one_voice_keyed_on_among_silent", [](Unit &u) {
       u.common();
       u.setVoice(2, 0x1234, 0, 0x8F);  // ADSR, fastest attack
       u.keyOn(0x04);
     }, 600, true},
    {"key_on_pending_on_the_odd_frame", [](Unit &u) {
       u.common();
       if (u.dsp->evenFrame) dsp_cycle(u.dsp);
       u.reg(0x4C, 0x20);
     }, 200, true},
    {"modulated_silent_next_to_playing", [](Unit &u) {
       u.common();
       u.setVoice(4, 0x0F00, 0);
       u.keyOn(0x10);
       for (int i = 0; i < 6; i++) dsp_cycle(u.dsp);
       u.reg(0x2D, 0x28);  // PMON: voice 5 follows playing 4, voice 3 silent 2
     }, 600, true},
    {"modulated_playing_after_a_silent", [](Unit &u) {
       u.common();
       u.setVoice(2, 0x0C00, 0);
       u.setVoice(4, 0x0900, 0);
       u.keyOn(0x14);
       u.reg(0x2D, 0x10);  // voice 4 follows silent voice 3, not 2
     }, 500, true},
    {"playing_voice_modulated_by_playing", [](Unit &u) {
       u.common();
       u.setVoice(6, 0x0C00, 0);
       u.setVoice(7, 0x0900, 0);
       u.keyOn(0xC0);
       u.reg(0x2D, 0x80);
     }, 500, true},
    {"silent_voice_crosses_into_an_end_block", [](Unit &u) {
       u.common();
       u.reg(0x7C, 0);
       DspVoice &v = u.voice(5);
       v.brrAddress = 0x0400;
       v.brrFlags = 1;  // the block it leaves ended without LOOP
       v.pitchCounter = 0xF100;
     }, 100, false},
    {"release_fades_to_silent", [](Unit &u) {
       u.common();
       u.setVoice(1, 0x1000, 0);
       u.keyOn(0x02);
       for (int i = 0; i < 40; i++) dsp_cycle(u.dsp);
       u.reg(0x5C, 0x02);
     }, 600, true},
    {"release_to_silent_into_a_one_frame_echo_buffer", [](Unit &u) {
       // The voice's last frames leave its echo in the buffer; the first
       // silent frame reads that, the next ones the zeros written since.
       u.common();
       u.still();
       u.echo(true);
       u.reg(0x7D, 0x00);
       u.setVoice(1, 0x1000, 0);
       u.keyOn(0x02);
       for (int i = 0; i < 40; i++) dsp_cycle(u.dsp);
       u.reg(0x5C, 0x02);
     }, 600, true},
    {"end_block_silences_a_playing_voice", [](Unit &u) {
       u.common();
       u.setVoice(3, 0x2000, 1);  // sample 1: one block, then released at 0
       u.keyOn(0x08);
     }, 300, true},
    {"echo_fir_and_playing_voices", [](Unit &u) {
       u.common();
       static const uint8_t kFir[8] = {0x0C, 0x21, 0x2B, 0x2B, 0x13, 0xFE, 0xF3, 0xF9};
       for (int k = 0; k < 8; k++) u.reg(static_cast<uint8_t>((k << 4) | 0x0F), kFir[k]);
       u.echo(true);
       u.setVoice(0, 0x0E00, 0);
       u.setVoice(6, 0x1100, 1);
       u.keyOn(0x41);
     }, 600, true},
    {"echo_writes_zero_coefficients_playing_voices", [](Unit &u) {
       u.common();
       u.echo(true);
       u.setVoice(1, 0x0E00, 2, 0, 0x7F, -0x80);
       u.setVoice(5, 0x1100, 2, 0, 0x7F, 0x7F);
       u.reg(0x0C, 0x80);  // MVOLL -128 on a left sum clamped at -32768
       u.keyOn(0x22);
     }, 600, true},
    {"flg_mute_with_a_playing_voice", [](Unit &u) {
       u.common();
       u.echo(true);
       u.setVoice(2, 0x1000, 0);
       u.keyOn(0x04);
       u.reg(0x6C, 0x40);  // mute, echo writes on
     }, 300, false},
    {"noise_stepping_with_a_voice_playing", [](Unit &u) {
       u.common();
       u.setVoice(2, 0x1000, 0);
       u.keyOn(0x04);
       u.reg(0x6C, 0x3A);  // noise rate $1A: every 5 frames
     }, 300, true},
    {"noise_voice_playing_among_silent", [](Unit &u) {
       u.common();
       u.setVoice(3, 0x1000, 0);
       u.reg(0x3D, 0x08);  // NON: voice 3 plays the noise
       u.keyOn(0x08);
       u.reg(0x6C, 0x3A);
     }, 300, true},
    // One voice on direct GAIN among voices that never leave their block:
    // its frames inside a block take the short step of a steady voice.
    {"steady_voice_left_out_of_the_echo", [](Unit &u) {
       u.common();
       u.still();
       u.echo(true);
       u.setVoice(2, 0x0C00, 2, 0, -0x80, 0x7F);
       u.reg(0x4D, 0xFB);  // EON: all but voice 2
       u.keyOn(0x04);
     }, 700, true, [](Unit &u) {
       // A new direct GAIN value, as a write leaves it (without the write's
       // trace event, which would end a drop run): the next run's first
       // frame sets ENVX.
       u.dsp->regs[0x27] ^= 0x15;
       u.voice(2).directGainValue = static_cast<uint16_t>((u.dsp->regs[0x27] & 0x7F) * 16);
     }},
    {"steady_voice_modulated_into_a_one_frame_echo_buffer", [](Unit &u) {
       // Each frame reads what the last one wrote, into the history.
       u.common();
       u.still();
       u.echo(true);
       u.reg(0x7D, 0x00);
       u.setVoice(5, 0x1100, 0, 0, 0x7F, -0x80);
       u.reg(0x2D, 0x20);  // PMON: voice 5 follows silent voice 4
       u.keyOn(0x20);
     }, 700, true},
    {"steady_voice_runs_off_its_end", [](Unit &u) {
       u.common();
       u.still();
       u.setVoice(3, 0x0300, 1);  // one END block, then released at 0
       u.keyOn(0x08);
     }, 300, true},
    {"steady_voice_released_on_a_run_s_last_frame", [](Unit &u) {
       // Voice 3 plays a block already decoded, then the END block at
       // $0400 from frame 115 on; at pitch 570 the next decode, which finds
       // the END without LOOP, comes on frame 230, the last of the run of
       // 128 that starts at frame 103: that frame alone sets ENVX, OUTX and
       // the voice's output to 0.
       u.common();
       u.still();
       u.setVoice(3, 570, 1);
       DspVoice &v = u.voice(3);
       for (int i = 0; i < 19; i++) v.decodeBuf[i] = static_cast<int16_t>(1500 + i * 211);
       v.brrAddress = 0x0400;
       v.brrFlags = 0;
       v.envState = 2;
       v.envelope = 2032;
     }, 300, true},
    {"steady_voice_with_echo_reads_round_the_buffer", [](Unit &u) {
       // Echo writes off: the history takes the buffer's pattern, the
       // position going round its 512 frames within the longer runs.
       u.common();
       u.still();
       u.echo(false);
       u.setVoice(1, 0x0900, 0, 0, 0x50, -0x30);
       u.keyOn(0x02);
     }, 1800, true},
    {"steady_voice_from_inside_a_short_run_reading_the_echo", [](Unit &u) {
       // The run of one is an odd frame, so the key-on comes on the first
       // frame of the run of two and the voice's steady frames start inside
       // a run of no more than eight, all of whose echo reads stay in the
       // history.
       u.common();
       u.still();
       u.echo(false);
       u.setVoice(1, 0x0900, 0, 0, 0x50, -0x30);
       if (u.dsp->evenFrame) dsp_cycle(u.dsp);
       u.reg(0x4C, 0x02);
     }, 300, true},
    {"steady_voice_with_the_noise_stepping", [](Unit &u) {
       u.common();
       u.still();
       u.setVoice(4, 0x0A00, 0);
       u.keyOn(0x10);
       u.reg(0x6C, 0x3B);  // noise rate $1B: every 4 frames
     }, 500, true},
    {"steady_voice_muted_by_the_mask", [](Unit &u) {
       u.common();
       u.still();
       u.echo(true);
       u.setVoice(6, 0x1000, 0);
       u.keyOn(0x40);
       g_dsp_voice_mute_mask = 0x40;
     }, 300, false},
    {"steady_voice_under_flg_mute", [](Unit &u) {
       u.common();
       u.still();
       u.echo(true);
       u.setVoice(2, 0x1000, 0);
       u.keyOn(0x04);
       u.reg(0x6C, 0x40);  // mute, echo writes on: the echo buffer still takes the voice
     }, 300, false},
    {"steady_voice_at_the_volume_extremes", [](Unit &u) {
       // The lowest sample at full GAIN through volumes of -128 and 127 and
       // main volumes of -128: the largest products, on both signs.
       u.common();
       u.still();
       u.setVoice(1, 0x0E00, 2, 0, -0x80, 0x7F);
       u.reg(0x0C, 0x80);
       u.reg(0x1C, 0x80);
       u.keyOn(0x02);
     }, 300, true},
    // At pitch $1000 a steady voice takes one sample a frame at a fixed
    // fraction, with the echo writes off.
    {"steady_voice_one_sample_a_frame_with_equal_volumes", [](Unit &u) {
       u.common();
       u.still();
       u.setVoice(2, 0x1000, 0, 0, 0x60, 0x60);
       u.playingLoud(2, 0x1A50);
     }, 700, true},
    {"steady_voice_one_sample_a_frame_at_the_volume_extremes", [](Unit &u) {
       u.common();
       u.still();
       u.setVoice(5, 0x1000, 0, 0, -0x80, 0x7F);
       u.playingLoud(5, 0x0FF0);
       u.reg(0x0C, 0x80);
       u.reg(0x1C, 0x7F);
     }, 700, true},
    {"steady_voice_one_sample_a_frame_from_the_end_of_a_block", [](Unit &u) {
       // The first run's first frame decodes; a quieter GAIN value; equal
       // volumes but for the main volumes.
       u.common();
       u.still();
       u.setVoice(0, 0x1000, 0, 0, 0x7F, 0x7F);
       u.reg(0x07, 0x53);
       u.reg(0x1C, 0x20);
       u.playingLoud(0, 0xF310);
     }, 700, true},
    {"voice_muted_by_the_mask", [](Unit &u) {
       u.common();
       u.setVoice(2, 0x1000, 0);
       u.keyOn(0x04);
       g_dsp_voice_mute_mask = 0x04;
     }, 200, false},
};

// Run lengths dsp_run is given in turn: single frames, short and long runs,
// and one past an echo buffer of 512 frames and the frames before its end.
const uint32_t kRunLengths[] = {1, 2, 3, 7, 15, 16, 17, 40, 1, 128, 5, 300, 1100};

class DspRunTest : public ::testing::TestWithParam<RunCase> {
 protected:
  void SetUp() override {
    g_dsp_voice_mute_mask = 0;
    for (Unit *u : {&stepped, &run}) {
      u->apu = apu_init();
      ASSERT_NE(u->apu, nullptr);
      apu_reset(u->apu);
      u->dsp = u->apu->dsp;
      u->ram = u->apu->audioRam;
    }
  }
  void TearDown() override {
    apu_free(stepped.apu);
    apu_free(run.apu);
    g_dsp_voice_mute_mask = 0;
  }
  Unit stepped{};
  Unit run{};
};

TEST_P(DspRunTest, LeavesWhatSingleFramesLeave) {
  const RunCase &c = GetParam();
  // Both rings start a little before their end, their slots holding a
  // pattern that the frames queued must replace, wrap included.
  for (Unit *u : {&stepped, &run}) {
    for (uint32_t i = 0; i < kDspRingFrames; i++) u->dsp->ring[i][0] = u->dsp->ring[i][1] = 0x5A5A;
    u->dsp->ringRead = u->dsp->ringWrite = kDspRingFrames - 50;
  }
  c.setup(stepped);
  c.setup(run);
  // Both rings drain alike; compare only what they queued.
  int done = 0;
  for (size_t i = 0; done < c.frames; i = (i + 1) % (sizeof(kRunLengths) / sizeof(kRunLengths[0]))) {
    uint32_t len = kRunLengths[i];
    if (len > static_cast<uint32_t>(c.frames - done)) len = static_cast<uint32_t>(c.frames - done);
    for (uint32_t f = 0; f < len; f++) dsp_cycle(stepped.dsp);
    dsp_run(run.dsp, len);
    done += static_cast<int>(len);
    if (c.between) {
      c.between(stepped);
      c.between(run);
    }
    ASSERT_EQ(memcmp(stepped.dsp->regs, run.dsp->regs, kDspSnapshotBlockSize), 0)
        << "record differs after frame " << done;
    ASSERT_EQ(memcmp(stepped.ram, run.ram, 65536), 0) << "audio RAM differs after frame " << done;
  }
  // The setup did what the case says: a case with a voice heard gives
  // frames that are not silent, a silent one gives only silence.
  bool sound = false;
  ASSERT_EQ(dsp_available(run.dsp), dsp_available(stepped.dsp));
  for (int i = 0; i < dsp_available(run.dsp); i++) {
    int16_t l = 0, r = 0, sl = 0, sr = 0;
    dsp_peek(run.dsp, i, &l, &r);
    dsp_peek(stepped.dsp, i, &sl, &sr);
    ASSERT_TRUE(l == sl && r == sr) << "output frame " << i;
    sound = sound || l != 0 || r != 0;
  }
  EXPECT_EQ(sound, c.audible);
}

// What the trace recorded of one unit's frames: its counts, its events and
// its PCM copy. The snapshots follow the wall clock and are left out.
struct TraceRecord {
  AudioTraceStats stats;
  std::vector<AudioTraceEvent> events;
  std::vector<char> wav;
};

TraceRecord trace_record(const std::string &name) {
  TraceRecord t{};
  audio_trace_get_stats(&t.stats);
  t.events.resize(4096);
  t.events.resize(audio_trace_copy_events(0, 4096, t.events.data(), nullptr));
  const std::string path = ::testing::TempDir() + "dsp_run_trace_" + name + ".wav";
  EXPECT_EQ(audio_trace_dump_wav(path.c_str(), 0, 0, nullptr, nullptr), 0);
  {
    std::ifstream f(path, std::ios::binary);
    t.wav.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::remove(path.c_str());
  return t;
}

// The ring starts a quarter of the case's frames short of full, so that a
// run fills it part way and drops the rest; halfway a tenth are trimmed,
// the next frames go in, which ends the drop run, and the ones after them
// drop again. The trace must record the same frames,
// drops, drop runs and fill levels as frame by frame.
TEST_P(DspRunTest, TracesWhatSingleFramesTrace) {
  const RunCase &c = GetParam();
  TraceRecord rec[2];
  Unit *units[2] = {&stepped, &run};
  for (int u = 0; u < 2; u++) {
    Dsp *dsp = units[u]->dsp;
    c.setup(*units[u]);
    audio_trace_reset();
    audio_trace_set_producer(1);
    dsp->ringRead = dsp->ringWrite - (kDspRingFrames - c.frames / 4);
    const int half = c.frames / 2;
    int done = 0;
    bool drained = false;
    for (size_t i = 0; done < c.frames; i = (i + 1) % (sizeof(kRunLengths) / sizeof(kRunLengths[0]))) {
      uint32_t len = kRunLengths[i];
      const int end = done < half ? half : c.frames;
      if (len > static_cast<uint32_t>(end - done)) len = static_cast<uint32_t>(end - done);
      if (u == 0)
        for (uint32_t f = 0; f < len; f++) dsp_cycle(dsp);
      else
        dsp_run(dsp, len);
      done += static_cast<int>(len);
      if (c.between) c.between(*units[u]);
      if (!drained && done == half) {
        // A trim tells the trace nothing: the frames queued after it are
        // what ends the drop run.
        EXPECT_EQ(dsp_trimSamples(dsp, dsp_available(dsp) - c.frames / 10), c.frames / 10);
        drained = true;
      }
    }
    audio_trace_set_producer(0);
    rec[u] = trace_record(c.name);
  }
  const AudioTraceStats &a = rec[0].stats;
  const AudioTraceStats &b = rec[1].stats;
  EXPECT_EQ(a.produced, static_cast<uint64_t>(c.frames));
  EXPECT_GT(a.dropped, 0u);
  EXPECT_EQ(a.drop_runs, 2u);
  EXPECT_EQ(b.produced, a.produced);
  EXPECT_EQ(b.prod_cpu, a.prod_cpu);
  EXPECT_EQ(b.prod_audio, a.prod_audio);
  EXPECT_EQ(b.dropped, a.dropped);
  EXPECT_EQ(b.drop_runs, a.drop_runs);
  EXPECT_EQ(b.dropped_audible, a.dropped_audible);
  EXPECT_EQ(b.hiwater, a.hiwater);
  EXPECT_EQ(b.occupancy, a.occupancy);
  EXPECT_EQ(b.event_seq, a.event_seq);
  ASSERT_EQ(rec[1].events.size(), rec[0].events.size());
  for (size_t i = 0; i < rec[0].events.size(); i++) {
    const AudioTraceEvent &x = rec[0].events[i];
    const AudioTraceEvent &y = rec[1].events[i];
    EXPECT_TRUE(x.sample == y.sample && x.value == y.value && x.kind == y.kind && x.a == y.a && x.b == y.b &&
                x.producer == y.producer)
        << "event " << i;
  }
  EXPECT_EQ(rec[1].wav, rec[0].wav);
  EXPECT_EQ(memcmp(stepped.dsp->regs, run.dsp->regs, kDspSnapshotBlockSize), 0);
  audio_trace_reset();
}

INSTANTIATE_TEST_SUITE_P(Cases, DspRunTest, ::testing::ValuesIn(kRunCases),
                         [](const ::testing::TestParamInfo<RunCase> &i) { return std::string(i.param.name); });

}  // namespace
