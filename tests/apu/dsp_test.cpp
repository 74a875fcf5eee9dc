// S-DSP: output rate and silence after reset, key-on timing, BRR decoding,
// the Gaussian interpolator, envelopes, noise, pitch modulation, echo, the
// voice mute mask, the output ring and the snapshot block.
//
// Sections, in file order: reset and output rate; key on; steady output,
// checked against the documented arithmetic; BRR; Gaussian interpolation;
// envelopes; noise and pitch modulation; echo; output ring; snapshot.
#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "apu_fixture.h"
#include "platform/state_stream.h"

namespace {

class DspTest : public ApuTest {
 protected:
  void reg(uint8_t adr, uint8_t v) { dsp_write(dsp, adr, v); }
  void frames(int n) {
    for (int i = 0; i < n; i++) dsp_cycle(dsp);
  }
  // FLG: no soft reset, no mute, echo writes off, noise rate 0.
  void unmute() { reg(0x6C, 0x20); }
  void dirEntry(uint8_t srcn, uint16_t start, uint16_t loop) {
    const uint16_t e = static_cast<uint16_t>(0x0200 + srcn * 4);
    poke(e, {static_cast<uint8_t>(start), static_cast<uint8_t>(start >> 8),
             static_cast<uint8_t>(loop), static_cast<uint8_t>(loop >> 8)});
  }
  void block(uint16_t adr, uint8_t header, uint8_t fill) {
    apu->audioRam[adr] = header;
    for (int i = 1; i < 9; i++) apu->audioRam[adr + i] = fill;
  }
  // Voice n playing srcn at pitch $1000 with a direct GAIN and full volume.
  void voice(int n, uint8_t srcn, uint8_t gain = 0x7F, uint16_t pitch = 0x1000) {
    const uint8_t b = static_cast<uint8_t>(n << 4);
    reg(b | 0x0, 0x7F);
    reg(b | 0x1, 0x7F);
    reg(b | 0x2, static_cast<uint8_t>(pitch));
    reg(b | 0x3, static_cast<uint8_t>(pitch >> 8));
    reg(b | 0x4, srcn);
    reg(b | 0x5, 0x00);  // GAIN mode
    reg(b | 0x7, gain);
  }
  // Key on voices in mask so that the next frame takes it.
  void keyOnNextFrame(uint8_t mask) {
    if (!dsp->evenFrame) frames(1);
    reg(0x4C, mask);
  }
  // Voice 0 playing a looping block of constant samples (nibble 4, shift 12:
  // 8192), master volume full, until its output is steady.
  void steadyVoice0() {
    reg(0x5D, 0x02);  // DIR $0200
    dirEntry(0, 0x0300, 0x0300);
    block(0x0300, 0xC3, 0x44);  // shift 12, filter 0, END+LOOP
    voice(0, 0);
    reg(0x0C, 0x7F);
    reg(0x1C, 0x7F);
    unmute();
    keyOnNextFrame(0x01);
    frames(40);
  }
};

// ---- reset and output rate ----------------------------------------------------------

TEST_F(DspTest, SilentAfterResetButProducingFramesAtTheApuRate) {
  EXPECT_EQ(dsp_read(dsp, 0x6C), 0xE0) << "FLG reads soft reset, mute and echo writes off";
  EXPECT_EQ(dsp_read(dsp, 0x7C), 0xFF);
  EXPECT_TRUE(dsp->mute);
  EXPECT_TRUE(dsp->softReset);
  cycles(17088);
  EXPECT_EQ(dsp_available(dsp), 534);
  for (int i = 0; i < 534; i++) {
    int16_t l = 1, r = 1;
    dsp_peek(dsp, i, &l, &r);
    ASSERT_EQ(l, 0) << i;
    ASSERT_EQ(r, 0) << i;
  }
  cycles(17088);
  EXPECT_EQ(dsp_output_ring_write(dsp), 1068u);
}

TEST_F(DspTest, RegisterFileReadsBackWhatWasWritten) {
  reg(0x0A, 0x12);  // unused voice byte
  reg(0x1D, 0x34);
  reg(0x3F, 0x56);  // FIR C3
  reg(0x7C, 0x99);  // ENDX clears whatever is written
  EXPECT_EQ(dsp_read(dsp, 0x0A), 0x12);
  EXPECT_EQ(dsp_read(dsp, 0x1D), 0x34);
  EXPECT_EQ(dsp_read(dsp, 0x3F), 0x56);
  EXPECT_EQ(dsp->firCoef[3], 0x56);
  EXPECT_EQ(dsp_read(dsp, 0x7C), 0x00);
}

TEST_F(DspTest, RegisterWritesSetTheVoiceAndGlobalFields) {
  reg(0x22, 0x34);
  reg(0x23, 0xFF);  // pitch keeps 14 bits
  EXPECT_EQ(dsp->voices[2].pitch, 0x3F34);
  reg(0x35, 0xFA);  // ADSR: DR 7, AR 10
  EXPECT_EQ(dsp->voices[3].attackRate, 20);  // rate 21
  EXPECT_EQ(dsp->voices[3].decayRate, 2);    // rate 30
  EXPECT_FALSE(dsp->voices[3].useGain);
  reg(0x36, 0xE5);  // SL 7, SR 5
  EXPECT_EQ(dsp->voices[3].sustainLevel, 2048);
  EXPECT_EQ(dsp->voices[3].sustainRate, 768);
  reg(0x47, 0xD3);  // custom GAIN: mode 2, rate 19
  EXPECT_FALSE(dsp->voices[4].directGain);
  EXPECT_EQ(dsp->voices[4].gainMode, 2);
  EXPECT_EQ(dsp->voices[4].gainRate, 32);
  reg(0x7D, 0x03);
  EXPECT_EQ(dsp->echoLength, 1536);
  reg(0x7D, 0xF0);
  EXPECT_EQ(dsp->echoLength, 1) << "EDL 0 is one 4-byte frame";
  reg(0x6D, 0x80);
  EXPECT_EQ(dsp->echoStart, 0x8000);
  reg(0x6C, 0x9F);
  EXPECT_TRUE(dsp->softReset);
  EXPECT_FALSE(dsp->mute);
  EXPECT_TRUE(dsp->echoWrites);
  EXPECT_EQ(dsp->noiseRate, 1);
}

// After reset every register-derived field holds what its register reads,
// so a voice plays from the reset values of the registers it never wrote:
// ADSR1 $00 is GAIN mode, ADSR2 $00 a sustain level of 256 with no sustain
// decay. Each case writes neither the register under test nor anything
// that would set its fields; a snapshot taken right after the reset and
// loaded into a chip that was playing gives the same.
struct ResetCase {
  const char *what;
  int adsr1;  // -1: never written
  int gain;   // -1: never written
  bool viaSnapshot;
  int framesRun;
  uint16_t envLow, envHigh;  // the envelope at the end, inclusive
  uint8_t envState;
};

void PrintTo(const ResetCase &c, std::ostream *os) { *os << c.what; }

std::string ResetCaseName(const ::testing::TestParamInfo<ResetCase> &i) {
  std::string name;
  bool up = true;
  for (const char *p = i.param.what; *p; p++) {
    const char ch = *p;
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) {
      name += up && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
      up = false;
    } else {
      up = true;
    }
  }
  return name;
}

class DspResetTest : public DspTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(DspResetTest, VoicePlaysFromTheRegistersItNeverWrote) {
  const ResetCase &c = GetParam();
  SCOPED_TRACE(c.what);
  if (c.viaSnapshot) {
    std::vector<uint8_t> buf(kDspSnapshotBlockSize);
    RtlStateStream w = rtl_stream_memory_writer(buf.data(), buf.size());
    dsp_saveload(dsp, &w);
    ASSERT_FALSE(w.failed);
    steadyVoice0();  // the chip the snapshot is loaded into was playing
    reg(0x05, 0xFF);
    reg(0x06, 0xFF);
    reg(0x07, 0x80);
    RtlStateStream r = rtl_stream_memory_reader(buf.data(), buf.size());
    dsp_saveload(dsp, &r);
    ASSERT_FALSE(r.failed);
  }
  reg(0x5D, 0x02);  // DIR $0200
  dirEntry(0, 0x0300, 0x0300);
  block(0x0300, 0xC3, 0x44);  // constant samples, END+LOOP
  reg(0x00, 0x7F);
  reg(0x01, 0x7F);
  reg(0x03, 0x10);  // pitch $1000
  if (c.adsr1 >= 0) reg(0x05, static_cast<uint8_t>(c.adsr1));
  if (c.gain >= 0) reg(0x07, static_cast<uint8_t>(c.gain));
  unmute();
  keyOnNextFrame(0x01);
  frames(c.framesRun);
  const DspVoice &v = dsp->voices[0];
  EXPECT_GE(v.envelope, c.envLow);
  EXPECT_LE(v.envelope, c.envHigh);
  EXPECT_EQ(dsp_read(dsp, 0x08), v.envelope >> 4) << "ENVX";
  EXPECT_EQ(v.envState, c.envState);
  // Settled: the envelope holds from here on.
  const uint16_t settled = v.envelope;
  frames(2000);
  EXPECT_EQ(v.envelope, settled);
  EXPECT_NE(v.sampleOut, 0) << "the voice is heard";
}

INSTANTIATE_TEST_SUITE_P(
    AfterReset, DspResetTest,
    ::testing::Values(
        // Direct GAIN $7F: $7F x 16 = 2032, ENVX $7F.
        ResetCase{"gain 7F, no ADSR1 write", -1, 0x7F, false, 40, 2032, 2032, 0},
        ResetCase{"gain 7F, no ADSR1 write, snapshot", -1, 0x7F, true, 40, 2032, 2032, 0},
        // AR 15 reaches 2047 in two steps, DR 0 decays every 64 frames until
        // the envelope falls below 256, where a sustain rate of 0 holds it.
        ResetCase{"ADSR1 8F, no ADSR2 write", 0x8F, -1, false, 40000, 240, 255, 2},
        ResetCase{"ADSR1 8F, no ADSR2 write, snapshot", 0x8F, -1, true, 40000, 240, 255, 2}),
    ResetCaseName);

TEST_F(DspTest, ResetDerivesTheFieldsFromTheRegisterFile) {
  const DspVoice &v = dsp->voices[5];
  EXPECT_TRUE(v.useGain) << "ADSR1 $00 is GAIN mode";
  EXPECT_EQ(v.attackRate, 2048) << "AR 0: rate 1";
  EXPECT_EQ(v.decayRate, 64) << "DR 0: rate 16";
  EXPECT_EQ(v.sustainLevel, 256) << "SL 0";
  EXPECT_EQ(v.sustainRate, 0) << "SR 0: never";
  EXPECT_TRUE(v.directGain) << "GAIN $00 is direct";
  EXPECT_EQ(v.directGainValue, 0);
  EXPECT_EQ(dsp->echoLength, 1) << "EDL 0";
  EXPECT_EQ(dsp->noiseRate, 0);
  // FLG $E0: soft reset, mute, echo writes off.
  EXPECT_EQ(dsp_read(dsp, 0x6C), 0xE0);
  EXPECT_TRUE(dsp->softReset);
  EXPECT_TRUE(dsp->mute);
  EXPECT_FALSE(dsp->echoWrites);
}

// ---- key on -------------------------------------------------------------------------------

TEST_F(DspTest, KeyOnIsTakenOnTheNextEvenFrame) {
  struct Case {
    int evenFrameAtWrite;
    int latency;
  };
  const Case cases[] = {{1, 1}, {0, 2}};
  for (const Case &c : cases) {
    apu_reset(apu);
    unmute();
    reg(0x5D, 0x02);
    dirEntry(0, 0x0300, 0x0300);
    while (dsp->evenFrame != c.evenFrameAtWrite) frames(1);
    reg(0x4C, 0x01);
    int n = 0;
    while (dsp->voices[0].keyOn && n < 5) {
      frames(1);
      n++;
    }
    EXPECT_EQ(n, c.latency) << "written with evenFrame " << c.evenFrameAtWrite;
    EXPECT_EQ(dsp->voices[0].brrAddress, 0x0300) << "the voice starts at its start address";
  }
}

TEST_F(DspTest, KeyOnWithdrawnBeforeItIsTakenDoesNothing) {
  unmute();
  reg(0x5D, 0x02);
  dirEntry(0, 0x0300, 0x0300);
  if (dsp->evenFrame) frames(1);
  reg(0x4C, 0x01);
  reg(0x4C, 0x00);
  frames(4);
  EXPECT_EQ(dsp->voices[0].brrAddress, 0) << "no key-on happened";
}

TEST_F(DspTest, KeyOffHoldsOffKeyOn) {
  unmute();
  reg(0x5D, 0x02);
  dirEntry(0, 0x0300, 0x0300);
  reg(0x5C, 0x01);
  reg(0x4C, 0x01);
  frames(4);
  EXPECT_EQ(dsp->voices[0].brrAddress, 0);
  EXPECT_TRUE(dsp->voices[0].keyOn) << "the pending key-on stays while KOFF is set";
  reg(0x5C, 0x00);
  frames(2);
  EXPECT_EQ(dsp->voices[0].brrAddress, 0x0300);
}

TEST_F(DspTest, KeyedOnVoiceIsSilentUntilItsPitchCounterOverflows) {
  reg(0x5D, 0x02);
  dirEntry(0, 0x0300, 0x0300);
  block(0x0300, 0xC3, 0x44);
  unmute();
  reg(0x0C, 0x7F);
  keyOnNextFrame(0x01);
  voice(0, 0);  // pitch set after any frame run above: the counter starts at 0
  // Frame 0 takes the key-on (counter $1000); frame 15 overflows and decodes
  // the first block, whose first sample weighs 0 at position 0.
  for (int f = 0; f < 16; f++) {
    frames(1);
    EXPECT_EQ(dsp->voices[0].sampleOut, 0) << "frame " << f;
  }
  frames(1);
  EXPECT_GT(dsp->voices[0].sampleOut, 0);
  int16_t l = 0;
  dsp_peek(dsp, dsp_available(dsp) - 1, &l, nullptr);
  EXPECT_GT(l, 0);
}

// ---- steady output, checked against the documented arithmetic ---------------------

TEST_F(DspTest, SteadyConstantSampleMatchesTheDocumentedFormulas) {
  steadyVoice0();
  // Position fraction 0: weights 370, 1305, 374, 0 on samples of 8192:
  // (2960 + 10440 + 2992) >> 1 = 8196; envelope 2032: out 8131; voice
  // volume 127: 16134; main volume 127: 16007.
  EXPECT_EQ(dsp->voices[0].envelope, 2032);
  EXPECT_EQ(dsp->voices[0].sampleOut, 8131);
  EXPECT_EQ(dsp_read(dsp, 0x08), 127) << "ENVX";
  EXPECT_EQ(dsp_read(dsp, 0x09), 63) << "OUTX";
  int16_t l = 0, r = 0;
  dsp_peek(dsp, dsp_available(dsp) - 1, &l, &r);
  EXPECT_EQ(l, 16007);
  EXPECT_EQ(r, 16007);
}

TEST_F(DspTest, MuteFlagSilencesTheOutputButNotTheVoices) {
  steadyVoice0();
  reg(0x6C, 0x60);  // mute
  frames(1);
  int16_t l = 1, r = 1;
  dsp_peek(dsp, dsp_available(dsp) - 1, &l, &r);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(dsp->voices[0].sampleOut, 8131);
}

TEST_F(DspTest, VoiceMuteMaskRemovesOnlyThatVoiceFromTheMix) {
  steadyVoice0();
  int16_t solo = 0;
  dsp_peek(dsp, dsp_available(dsp) - 1, &solo, nullptr);
  // Voice 1 plays the same sample.
  voice(1, 0);
  keyOnNextFrame(0x02);
  frames(40);
  int16_t both = 0;
  dsp_peek(dsp, dsp_available(dsp) - 1, &both, nullptr);
  EXPECT_GT(both, solo);
  g_dsp_voice_mute_mask = 0x02;
  frames(1);
  int16_t masked = 0;
  dsp_peek(dsp, dsp_available(dsp) - 1, &masked, nullptr);
  EXPECT_EQ(masked, solo);
  EXPECT_EQ(dsp->voices[1].sampleOut, 8131) << "a masked voice still runs";
  EXPECT_EQ(dsp_read(dsp, 0x19), 63) << "OUTX of the masked voice";
  g_dsp_voice_mute_mask = 0x03;
  frames(1);
  dsp_peek(dsp, dsp_available(dsp) - 1, &masked, nullptr);
  EXPECT_EQ(masked, 0);
}

TEST_F(DspTest, VoiceMuteMaskAlsoRemovesTheVoiceFromTheEchoInput) {
  steadyVoice0();
  reg(0x4D, 0x01);  // EON voice 0
  reg(0x6D, 0x40);  // ESA $4000, EDL 0
  reg(0x6C, 0x00);  // echo writes on
  frames(1);
  EXPECT_NE(apu->audioRam[0x4001], 0) << "voice 0 reaches the echo buffer";
  g_dsp_voice_mute_mask = 0x01;
  frames(2);
  EXPECT_EQ(apu->audioRam[0x4000], 0);
  EXPECT_EQ(apu->audioRam[0x4001], 0);
}

// ---- BRR ----------------------------------------------------------------------------------

struct BrrCase {
  const char *name;
  uint8_t header;  // shift << 4 | filter << 2
  uint8_t nibble;  // first sample of the block
  int16_t prev1, prev2;
  int16_t expected;
};

class DspBrrTest : public DspTest, public ::testing::WithParamInterface<BrrCase> {};

TEST_P(DspBrrTest, FirstSampleOfTheBlock) {
  const BrrCase &c = GetParam();
  block(0x0500, c.header, 0x00);
  apu->audioRam[0x0501] = static_cast<uint8_t>(c.nibble << 4);
  DspVoice &v = dsp->voices[0];
  v.brrAddress = 0x0500;
  v.brrFlags = 0;
  v.prev1 = c.prev1;
  v.prev2 = c.prev2;
  v.pitch = 0x1000;
  v.pitchCounter = 0xF000;  // the next frame enters a new block
  frames(1);
  EXPECT_EQ(v.decodeBuf[3], c.expected);
  EXPECT_EQ(v.brrAddress, 0x0509);
}

const BrrCase kBrrCases[] = {
    {"shift12_plus7", 0xC0, 0x7, 0, 0, 14336},
    {"shift12_minus8", 0xC0, 0x8, 0, 0, -16384},
    {"shift0_drops_the_low_bit", 0x00, 0x1, 0, 0, 0},
    {"shift0_minus1", 0x00, 0xF, 0, 0, -1},
    {"shift1_plus1", 0x10, 0x1, 0, 0, 1},
    {"shift13_minus8_is_minus2048", 0xD0, 0x8, 0, 0, -2048},
    {"shift14_plus7_is_zero", 0xE0, 0x7, 0, 0, 0},
    {"shift15_minus1_is_minus2048", 0xF0, 0xF, 0, 0, -2048},
    {"filter1", 0x04, 0x0, 1600, 0, 1500},
    {"filter2", 0x08, 0x0, 1000, 500, 1437},
    {"filter3", 0x0C, 0x0, 1000, 500, 1389},
    {"clamp_to_32767_stored_as_minus1", 0xC8, 0x7, 16383, -16384, -1},
    {"clamp_to_minus32768_stored_as_0", 0xCC, 0x8, -16384, 16383, 0},
    {"fifteen_bit_wrap", 0xC4, 0x7, 16383, 0, -3073},
};

INSTANTIATE_TEST_SUITE_P(Blocks, DspBrrTest, ::testing::ValuesIn(kBrrCases),
                         [](const ::testing::TestParamInfo<BrrCase> &i) { return std::string(i.param.name); });

// A whole unfiltered block holding each nibble value once, in order, with
// its header where its data bytes stay low, end at the top of audio RAM or
// go round it to $0000.
struct BrrPlacement {
  const char *name;
  uint16_t header;
  uint8_t shift;
};

class DspBrrPlacementTest : public DspTest, public ::testing::WithParamInterface<BrrPlacement> {};

TEST_P(DspBrrPlacementTest, DecodesEveryNibbleInOrder) {
  const BrrPlacement &c = GetParam();
  static const uint8_t kData[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  apu->audioRam[c.header] = static_cast<uint8_t>(c.shift << 4);
  for (int i = 0; i < 8; i++) apu->audioRam[static_cast<uint16_t>(c.header + 1 + i)] = kData[i];
  DspVoice &v = dsp->voices[0];
  v.brrAddress = c.header;
  v.brrFlags = 0;
  v.pitch = 0x1000;
  v.pitchCounter = 0xF000;  // the next frame enters a new block
  frames(1);
  // Sample i is nibble i, signed, shifted left by the header's shift and
  // then right by one.
  const auto expected = [&](int i) { return ((i < 8 ? i : i - 16) * (1 << c.shift)) >> 1; };
  for (int i = 0; i < 16; i++) EXPECT_EQ(v.decodeBuf[3 + i], expected(i)) << "sample " << i;
  EXPECT_EQ(v.prev1, expected(15));
  EXPECT_EQ(v.prev2, expected(14));
  EXPECT_EQ(v.brrAddress, static_cast<uint16_t>(c.header + 9));
}

const BrrPlacement kBrrPlacements[] = {
    {"low_in_ram_shift12", 0x0500, 12},
    {"odd_address_shift5", 0x1235, 5},
    {"data_ending_at_the_top_shift0", 0xFFF7, 0},
    {"last_byte_at_0000_shift9", 0xFFF8, 9},
    {"data_going_round_to_0000_shift12", 0xFFFB, 12},
    {"header_at_the_top_shift3", 0xFFFF, 3},
};

INSTANTIATE_TEST_SUITE_P(Blocks, DspBrrPlacementTest, ::testing::ValuesIn(kBrrPlacements),
                         [](const ::testing::TestParamInfo<BrrPlacement> &i) { return std::string(i.param.name); });

TEST_F(DspTest, BrrBlockKeepsTheFilterHistoryAcrossSamples) {
  // Filter 1, shift 12: nibbles 4, 0, 0, ... ; each sample adds 15/16 of the last.
  block(0x0500, 0xC4, 0x00);
  apu->audioRam[0x0501] = 0x40;
  DspVoice &v = dsp->voices[0];
  v.brrAddress = 0x0500;
  v.pitch = 0x1000;
  v.pitchCounter = 0xF000;
  frames(1);
  EXPECT_EQ(v.decodeBuf[3], 8192);
  EXPECT_EQ(v.decodeBuf[4], 8192 - 512);
  EXPECT_EQ(v.decodeBuf[5], 7680 - 480);
  EXPECT_EQ(v.prev1, v.decodeBuf[18]);
  EXPECT_EQ(v.prev2, v.decodeBuf[17]);
}

TEST_F(DspTest, EndFlagSetsEndxAndReleasesUnlessLooping) {
  struct Case {
    uint8_t flags;
    bool released;
  };
  for (const Case c : {Case{0x01, true}, Case{0x03, false}}) {
    apu_reset(apu);
    reg(0x5D, 0x02);
    dirEntry(0, 0x0300, 0x0400);
    block(0x0300, static_cast<uint8_t>(0xC0 | c.flags), 0x11);
    block(0x0400, 0xC3, 0x77);  // the loop block
    unmute();
    reg(0x7C, 0x00);  // clear ENDX
    keyOnNextFrame(0x04);
    voice(2, 0);
    frames(16);  // the first block is decoded
    EXPECT_EQ(dsp->voices[2].brrFlags, c.flags);
    EXPECT_EQ(dsp_read(dsp, 0x7C), 0);
    frames(16);  // the next block is due: END is seen
    EXPECT_EQ(dsp_read(dsp, 0x7C), 0x04) << "flags " << int(c.flags);
    EXPECT_EQ(dsp->voices[2].brrAddress, 0x0409) << "decoding went on at the loop address";
    EXPECT_EQ(dsp->voices[2].decodeBuf[3], 14336);
    if (c.released) {
      EXPECT_EQ(dsp->voices[2].envState, 4);
      EXPECT_EQ(dsp->voices[2].envelope, 0);
    } else {
      EXPECT_EQ(dsp->voices[2].envelope, 2032);
    }
  }
}

// A released voice at envelope 0 is silent but still walks its blocks: the
// next block is decoded on time and its END sets ENDX again.
TEST_F(DspTest, SilentReleasedVoiceKeepsDecodingItsBlocks) {
  reg(0x5D, 0x02);
  dirEntry(0, 0x0300, 0x0400);
  block(0x0300, 0xC1, 0x11);  // END without LOOP: released at its end
  block(0x0400, 0xC3, 0x77);
  unmute();
  reg(0x0C, 0x7F);
  keyOnNextFrame(0x04);
  voice(2, 0);
  frames(32);
  ASSERT_EQ(dsp->voices[2].envState, 4);
  ASSERT_EQ(dsp->voices[2].envelope, 0);
  ASSERT_EQ(dsp->voices[2].brrAddress, 0x0409);
  reg(0x7C, 0x00);  // clear ENDX
  for (int f = 0; f < 16; f++) {
    frames(1);
    EXPECT_EQ(dsp->voices[2].sampleOut, 0) << "frame " << f;
    EXPECT_EQ(dsp_read(dsp, 0x29), 0) << "OUTX, frame " << f;
  }
  EXPECT_EQ(dsp->voices[2].brrAddress, 0x0409) << "the loop block again";
  EXPECT_EQ(dsp_read(dsp, 0x7C), 0x04) << "its END was seen";
  EXPECT_EQ(dsp->voices[2].decodeBuf[3], 14336);
}

// A key-on of a playing voice reads that frame's sample from the block it
// was playing, before the key-on clears it: with attack 15 the envelope is
// 1024 at once, so the frame's output is half the old sample.
TEST_F(DspTest, KeyOnOfAPlayingVoiceReadsTheOldBlockFirst) {
  steadyVoice0();
  reg(0x05, 0x8F);  // ADSR, AR 15
  keyOnNextFrame(0x01);
  const int old = dsp_getSample(dsp, 0, 0, 0);
  ASSERT_EQ(old, 8196);
  frames(1);
  EXPECT_EQ(dsp->voices[0].envelope, 1024);
  EXPECT_EQ(dsp->voices[0].sampleOut, (1024 * old) >> 11);
  frames(1);
  EXPECT_EQ(dsp->voices[0].sampleOut, 0) << "then the cleared block";
}

// ---- Gaussian interpolation ---------------------------------------------------------

TEST_F(DspTest, GaussianWeightsSumToUnityAtEveryFraction) {
  DspVoice &v = dsp->voices[0];
  for (int i = 0; i < 19; i++) v.decodeBuf[i] = 4096;
  for (int f = 0; f < 256; f++) {
    const int s = dsp_getSample(dsp, 0, 0, f);
    EXPECT_GE(s, 4094) << f;
    EXPECT_LE(s, 4098) << f;
  }
}

TEST_F(DspTest, GaussianImpulsesReadTheTable) {
  struct Case {
    int slot;  // which of the four samples holds the impulse
    int frac;
    int expected;  // the table entry that weighs it
  };
  const Case cases[] = {
      {3, 0, 0},    {3, 15, 0},     {3, 16, 1},   {3, 255, 370},  // g[f]
      {2, 0, 374},  {2, 255, 1305},                               // g[256 + f]
      {1, 0, 1305}, {1, 255, 374},                                // g[511 - f]
      {0, 0, 370},  {0, 255, 0},                                  // g[255 - f]
  };
  DspVoice &v = dsp->voices[0];
  for (const Case &c : cases) {
    std::memset(v.decodeBuf, 0, sizeof(v.decodeBuf));
    v.decodeBuf[1 + c.slot] = 2048;  // position 1: samples 1..4
    EXPECT_EQ(dsp_getSample(dsp, 0, 1, c.frac), c.expected) << c.slot << " " << c.frac;
  }
}

TEST_F(DspTest, GaussianSumWrapsAsTheHardwareDoes) {
  // Three samples of -16384 sum past -32768 in the unchecked additions at
  // fraction 0 and wrap to +32752: the documented +3FF8h glitch.
  DspVoice &v = dsp->voices[0];
  for (int i = 0; i < 19; i++) v.decodeBuf[i] = -16384;
  EXPECT_EQ(dsp_getSample(dsp, 0, 0, 0), 0x3FF8);
  // At fraction 128 the last, checked addition saturates instead.
  EXPECT_EQ(dsp_getSample(dsp, 0, 0, 128), -16384);
}

// ---- envelopes ------------------------------------------------------------------------------

TEST_F(DspTest, AdsrAttackFifteenReachesFullInTwoStepsThenDecays) {
  reg(0x5D, 0x02);
  dirEntry(0, 0x0300, 0x0300);
  block(0x0300, 0xC3, 0x44);
  unmute();
  voice(0, 0);
  reg(0x05, 0xFF);  // ADSR on, DR 7 (period 2), AR 15 (+1024 every frame)
  reg(0x06, 0xFF);  // SL 7: 2048, SR 31
  keyOnNextFrame(0x01);
  frames(1);
  EXPECT_EQ(dsp->voices[0].envelope, 1024);
  EXPECT_EQ(dsp->voices[0].envState, 0);
  frames(1);
  EXPECT_EQ(dsp->voices[0].envelope, 2047);
  EXPECT_EQ(dsp->voices[0].envState, 1);
  frames(1);
  EXPECT_EQ(dsp->voices[0].envelope, 2047) << "decay rate 7 steps every 2 frames";
  frames(1);
  // Exponential step: 2047 - ((2046 >> 8) + 1) = 2039, below SL -> sustain.
  EXPECT_EQ(dsp->voices[0].envelope, 2039);
  EXPECT_EQ(dsp->voices[0].envState, 2);
}

TEST_F(DspTest, EnvelopeStepsOnlyEveryPeriodFrames) {
  unmute();
  voice(0, 0, 0x40);  // direct 1024
  frames(1);
  ASSERT_EQ(dsp->voices[0].envelope, 1024);
  dsp->voices[0].rateCounter = 0;
  reg(0x07, 0x8A);  // linear decrease, rate 10: every 256 frames
  frames(255);
  EXPECT_EQ(dsp->voices[0].envelope, 1024);
  frames(1);
  EXPECT_EQ(dsp->voices[0].envelope, 992);
  frames(256);
  EXPECT_EQ(dsp->voices[0].envelope, 960);
}

TEST_F(DspTest, GainModesStepAndClamp) {
  struct Case {
    const char *what;
    uint8_t start;  // direct GAIN value (x 16)
    uint8_t gain;   // custom GAIN with rate 31
    int expected;
  };
  const Case cases[] = {
      {"linear decrease", 0x40, 0x9F, 992},
      {"linear decrease stops at 0", 0x01, 0x9F, 0},
      {"exponential decrease", 0x40, 0xBF, 1020},
      {"linear increase", 0x40, 0xDF, 1056},
      {"linear increase clamps", 0x7F, 0xDF, 2047},
      {"bent increase below $600", 0x40, 0xFF, 1056},
      {"bent increase from $600", 0x60, 0xFF, 1544},
  };
  for (const Case &c : cases) {
    apu_reset(apu);
    unmute();
    voice(0, 0, c.start);
    frames(1);
    reg(0x07, c.gain);
    frames(1);
    EXPECT_EQ(dsp->voices[0].envelope, c.expected) << c.what;
  }
}

TEST_F(DspTest, GainStepsStillMoveTheAdsrState) {
  unmute();
  voice(0, 0, 0x7E);  // direct 2016
  frames(1);
  EXPECT_EQ(dsp->voices[0].envState, 0) << "direct GAIN moves no state";
  reg(0x06, 0x00);    // SL 0: 256
  reg(0x07, 0xDF);    // linear increase
  frames(1);
  EXPECT_EQ(dsp->voices[0].envState, 1);
}

TEST_F(DspTest, ReleaseFallsByEightPerFrame) {
  unmute();
  voice(0, 0, 0x02);  // direct 32
  frames(1);
  if (!dsp->evenFrame) frames(1);  // key-off is looked at on even frames
  reg(0x5C, 0x01);
  for (int expected : {24, 16, 8, 0, 0}) {
    frames(1);
    EXPECT_EQ(dsp->voices[0].envelope, expected);
  }
  EXPECT_EQ(dsp->voices[0].envState, 4);
}

TEST_F(DspTest, SoftResetZeroesEveryEnvelope) {
  unmute();
  voice(3, 0, 0x7F);
  frames(1);
  ASSERT_EQ(dsp->voices[3].envelope, 2032);
  reg(0x6C, 0xA0);
  frames(1);
  EXPECT_EQ(dsp->voices[3].envelope, 0);
  EXPECT_EQ(dsp->voices[3].envState, 4);
  EXPECT_EQ(dsp->voices[3].sampleOut, 0);
}

// ---- noise and pitch modulation -----------------------------------------------------------

TEST_F(DspTest, NoiseFollowsTheDocumentedShiftRegister) {
  reg(0x6C, 0x3F);  // noise every frame
  unsigned level = 0x4000;  // 15-bit value after reset
  EXPECT_EQ(dsp->noise, -16384);
  for (int i = 0; i < 200; i++) {
    frames(1);
    level = ((level >> 1) & 0x3FFF) | (((level ^ (level >> 1)) & 1) << 14);
    const int expected = (level & 0x4000) ? static_cast<int>(level) - 0x8000 : static_cast<int>(level);
    ASSERT_EQ(dsp->noise, expected) << "step " << i;
  }
}

TEST_F(DspTest, NoiseVoicePlaysTheGeneratorValue) {
  unmute();
  voice(0, 0, 0x7F);
  reg(0x3D, 0x01);  // NON voice 0
  frames(1);
  EXPECT_EQ(dsp->voices[0].sampleOut, (2032 * -16384) >> 11);
}

TEST_F(DspTest, PitchModulationScalesByThePreviousVoice) {
  struct Case {
    int noiseSteps;      // 0: noise -16384; 1: noise 8192
    uint16_t pitch1;
    uint16_t advance;    // voice 1's counter step
  };
  // Voice 0 outputs (2032 * noise) >> 11: -16256 or 8128. Factor
  // (out >> 4) + 1024: 8 or 1532.
  const Case cases[] = {{0, 0x1000, 32}, {1, 0x1000, 6128}, {1, 0x3FFF, 0x3FFF}};
  for (const Case &c : cases) {
    apu_reset(apu);
    unmute();
    if (c.noiseSteps) {
      reg(0x6C, 0x3F);
      frames(1);
      reg(0x6C, 0x20);
    }
    voice(0, 0, 0x7F);
    reg(0x3D, 0x01);
    voice(1, 0, 0x00, c.pitch1);
    reg(0x2D, 0x02);  // PMON voice 1
    dsp->voices[1].pitchCounter = 0;
    frames(1);
    EXPECT_EQ(dsp->voices[1].pitchCounter, c.advance) << c.pitch1;
  }
}

TEST_F(DspTest, PitchModulationBitOfVoiceZeroHasNoEffect) {
  unmute();
  voice(0, 0, 0x7F, 0x0800);
  reg(0x3D, 0x01);
  reg(0x2D, 0x01);
  dsp->voices[0].pitchCounter = 0;
  frames(1);
  EXPECT_EQ(dsp->voices[0].pitchCounter, 0x0800);
}

// ---- echo -----------------------------------------------------------------------------------------

TEST_F(DspTest, EchoBufferIsReadAndFilteredWithWritesOff) {
  unmute();            // echo writes stay off
  reg(0x6D, 0x40);     // ESA $4000
  reg(0x7F, 0x40);     // C7 = 64: the newest sample at unity
  reg(0x2C, 0x40);     // EVOL L = 64
  reg(0x3C, 0x40);
  poke(0x4000, {0x00, 0x40, 0x00, 0xC0});  // L $4000, R $C000
  frames(1);
  int16_t l = 0, r = 0;
  dsp_peek(dsp, 0, &l, &r);
  EXPECT_EQ(l, 4096);   // ($4000 >> 1) * 64 >> 7
  EXPECT_EQ(r, -4096);
  EXPECT_EQ(apu->audioRam[0x4001], 0x40) << "nothing written back";
}

TEST_F(DspTest, FirCoefficientZeroWeighsTheOldestSample) {
  unmute();
  reg(0x6D, 0x40);
  reg(0x0F, 0x40);  // C0 = 64
  reg(0x2C, 0x40);
  poke(0x4000, {0x00, 0x20});  // read in frame 0 only
  std::vector<int16_t> out;
  for (int f = 0; f < 10; f++) {
    frames(1);
    apu->audioRam[0x4001] = 0;
    int16_t l = 0;
    dsp_peek(dsp, dsp_available(dsp) - 1, &l, nullptr);
    out.push_back(l);
  }
  for (int f = 0; f < 10; f++) EXPECT_EQ(out[f], f == 7 ? 2048 : 0) << "frame " << f;
}

TEST_F(DspTest, EchoWriteAddsFeedbackAndClearsBitZero) {
  reg(0x6C, 0x00);  // echo writes on
  reg(0x6D, 0x40);
  reg(0x7F, 0x40);
  reg(0x0D, 0x40);                         // EFB 64
  poke(0x4000, {0x03, 0x20, 0x00, 0x00});  // L = $2003 >> 1 = 4097
  frames(1);
  // FIR 4097 -> bit 0 cleared 4096; feedback 4096 * 64 >> 7 = 2048.
  EXPECT_EQ(apu->audioRam[0x4000], 0x00);
  EXPECT_EQ(apu->audioRam[0x4001], 0x08);
}

TEST_F(DspTest, EdlZeroIsOneFourByteFrame) {
  reg(0x6C, 0x00);
  reg(0x6D, 0x40);
  steadyVoice0();
  reg(0x6C, 0x00);
  reg(0x4D, 0x01);
  std::memset(apu->audioRam + 0x4000, 0xEE, 64);
  frames(20);
  EXPECT_EQ(dsp->echoOffset, 0);
  EXPECT_NE(apu->audioRam[0x4001], 0xEE);
  for (int i = 4; i < 64; i++) EXPECT_EQ(apu->audioRam[0x4000 + i], 0xEE) << i;
}

TEST_F(DspTest, NewEchoLengthTakesEffectAtTheNextWrap) {
  reg(0x7D, 0x01);  // 512 frames; the reset length 1 is still running
  frames(1);
  EXPECT_EQ(dsp->echoOffset, 0);
  EXPECT_EQ(dsp->echoRemaining, 512);
  frames(100);
  EXPECT_EQ(dsp->echoOffset, 100);
  reg(0x7D, 0x00);  // back to one frame: only after this buffer wraps
  frames(400);
  EXPECT_EQ(dsp->echoOffset, 500);
  frames(12);
  EXPECT_EQ(dsp->echoOffset, 0);
  EXPECT_EQ(dsp->echoRemaining, 1);
  frames(5);
  EXPECT_EQ(dsp->echoOffset, 0);
}

// ---- output ring ---------------------------------------------------------------------------

TEST_F(DspTest, FullRingDropsNewFramesAndKeepsOldOnes) {
  // A noise voice gives a different frame almost every time.
  unmute();
  reg(0x0C, 0x7F);
  voice(0, 0, 0x7F);
  reg(0x3D, 0x01);
  reg(0x6C, 0x3F);
  frames(8192);
  ASSERT_EQ(dsp_available(dsp), 8192);
  std::vector<int16_t> before(dsp->ring[0], dsp->ring[0] + 2 * 8192);
  frames(100);
  EXPECT_EQ(dsp_available(dsp), 8192);
  EXPECT_EQ(dsp_output_ring_write(dsp), 8192u);
  EXPECT_EQ(std::memcmp(before.data(), dsp->ring, sizeof(dsp->ring)), 0);
  // Once the consumer advances, the next frame goes into the freed slot.
  int16_t oldest = 0;
  dsp_peek(dsp, 3, &oldest, nullptr);
  dsp_advance(dsp, 3);
  frames(1);
  EXPECT_EQ(dsp_available(dsp), 8190);
  int16_t l = 0;
  dsp_peek(dsp, 0, &l, nullptr);
  EXPECT_EQ(l, oldest);
}

TEST_F(DspTest, RingServices) {
  for (int i = 0; i < 10; i++) {
    dsp->ring[i][0] = static_cast<int16_t>(100 + i);
    dsp->ring[i][1] = static_cast<int16_t>(-100 - i);
  }
  dsp->ringWrite = 10;
  int16_t l = 0, r = 0;
  dsp_peek(dsp, 2, &l, &r);
  EXPECT_EQ(l, 102);
  EXPECT_EQ(r, -102);
  dsp_advance(dsp, 3);
  EXPECT_EQ(dsp->ringRead, 3u);
  dsp_advance(dsp, 100);
  EXPECT_EQ(dsp_available(dsp), 0) << "advance stops at the frames available";
  dsp_advance(dsp, -5);
  EXPECT_EQ(dsp->ringRead, 10u);

  dsp->ringRead = 0;
  int16_t buf[8] = {};
  EXPECT_EQ(dsp_getSamples(dsp, buf, 4), 4);
  EXPECT_EQ(buf[0], 100);
  EXPECT_EQ(buf[7], -103);
  EXPECT_EQ(dsp_getSamples(dsp, buf, 0), 0);
  EXPECT_EQ(dsp_getSamples(dsp, buf, -1), 0);
  EXPECT_EQ(dsp->ringRead, 4u);

  EXPECT_EQ(dsp_trimSamples(dsp, 2), 4);
  EXPECT_EQ(dsp_available(dsp), 2);
  EXPECT_EQ(dsp_trimSamples(dsp, 5), 0);
  dsp_peek(dsp, 0, &l, nullptr);
  EXPECT_EQ(l, 108);
}

// Frames queued at once land as queued one by one (across the ring's end,
// up to a full ring, dropping the rest), are copied back in order and put
// back in place.
TEST_F(DspTest, FramesQueuedAtOnceLandAsQueuedOneByOne) {
  struct Case {
    const char *what;
    uint32_t read, write, n;
  };
  const Case cases[] = {
      {"empty ring", 0, 0, 534},
      {"across the ring's end", 8000, 8100, 534},
      {"ending at the ring's end", 7000, 7658, 534},
      {"cursors wrapping past 2^32", 0xFFFFFF00u, 0xFFFFFFF0u, 300},
      {"filling the ring exactly", 100, 100 + 8192 - 534, 534},
      {"dropping what does not fit", 100, 100 + 8192 - 10, 534},
      {"full ring", 5, 5 + 8192, 20},
      {"nothing", 40, 50, 0},
  };
  std::vector<int16_t> sound(2 * 534);
  for (size_t i = 0; i < sound.size(); i++) sound[i] = static_cast<int16_t>(7 * i - 3000);
  std::vector<uint8_t> start(kDspOutputRingBlobSize), one(kDspOutputRingBlobSize), all(kDspOutputRingBlobSize);
  for (int i = 0; i < 8192; i++) dsp->ring[i][0] = dsp->ring[i][1] = static_cast<int16_t>(i);
  for (const Case &c : cases) {
    dsp->ringRead = c.read;
    dsp->ringWrite = c.write;
    dsp_output_ring_save(dsp, start.data());
    for (uint32_t i = 0; i < c.n; i++) dsp_queue_output(dsp, sound[2 * i], sound[2 * i + 1]);
    dsp_output_ring_save(dsp, one.data());
    ASSERT_TRUE(dsp_output_ring_restore(dsp, start.data()));
    dsp_queue_outputs(dsp, sound.data(), c.n);
    dsp_output_ring_save(dsp, all.data());
    EXPECT_EQ(all, one) << c.what;
    const uint32_t stored = dsp->ringWrite - c.write;
    std::vector<int16_t> back(2 * stored + 2, 99);
    dsp_copy_frames(dsp, c.write, stored, back.data());
    EXPECT_TRUE(std::equal(back.begin(), back.end() - 2, sound.begin())) << c.what;
    EXPECT_EQ(back[2 * stored], 99) << c.what << ": wrote past the frames asked for";
    // Put back over other frames, they are the ring's again; nothing else moves.
    dsp_output_ring_save(dsp, one.data());
    for (uint32_t i = 0; i < stored; i++) dsp->ring[(c.write + i) % 8192][0] ^= 0x5A5A;
    dsp_put_frames(dsp, c.write, stored, back.data());
    dsp_output_ring_save(dsp, all.data());
    EXPECT_EQ(all, one) << c.what << ", put back";
  }
}

TEST_F(DspTest, SetWriteCursorStaysWithinTheRing) {
  dsp->ringRead = 1000;
  dsp->ringWrite = 1500;
  struct Case {
    uint32_t value;
    uint32_t expected;
  };
  const Case cases[] = {{1200, 1200}, {999, 1000}, {0, 1000}, {1000 + 8192, 1000 + 8192},
                        {1000 + 9000, 1000 + 8192}};
  for (const Case &c : cases) {
    dsp_output_ring_set_write(dsp, c.value);
    EXPECT_EQ(dsp_output_ring_write(dsp), c.expected) << c.value;
  }
  dsp_output_ring_set_write(nullptr, 5);
  EXPECT_EQ(dsp_output_ring_write(nullptr), 0u);
}

TEST_F(DspTest, RingSaveAndRestore) {
  std::vector<uint8_t> buf(kDspOutputRingBlobSize);
  dsp->ring[5][0] = 0x1234;
  dsp->ringWrite = 0x10007;
  dsp->ringRead = 0x10002;
  dsp_output_ring_save(dsp, buf.data());
  EXPECT_EQ(buf[32768], 0x07);
  EXPECT_EQ(buf[32770], 0x01);
  EXPECT_EQ(buf[32772], 0x02);
  dsp->ring[5][0] = 0;
  dsp->ringWrite = dsp->ringRead = 0;
  EXPECT_TRUE(dsp_output_ring_restore(dsp, buf.data()));
  EXPECT_EQ(dsp->ring[5][0], 0x1234);
  EXPECT_EQ(dsp_available(dsp), 5);
  // Cursors more than 8192 frames apart are refused.
  buf[32768 + 2] = 0x02;  // write = 0x20007
  dsp->ringWrite = 9;
  EXPECT_FALSE(dsp_output_ring_restore(dsp, buf.data()));
  EXPECT_EQ(dsp->ringWrite, 9u);
  dsp_output_ring_save(nullptr, buf.data());
  EXPECT_FALSE(dsp_output_ring_restore(dsp, nullptr));
}

// ---- snapshot ------------------------------------------------------------------------------------

TEST_F(DspTest, SnapshotRoundTrip) {
  steadyVoice0();
  std::vector<uint8_t> buf(kDspSnapshotBlockSize);
  RtlStateStream w = rtl_stream_memory_writer(buf.data(), buf.size());
  dsp_saveload(dsp, &w);
  ASSERT_FALSE(w.failed);
  EXPECT_EQ(w.position, kDspSnapshotBlockSize);
  EXPECT_EQ(buf[0x0C], 0x7F) << "regs come first";
  const uint16_t envelope = dsp->voices[0].envelope;
  const uint32_t ringWrite = dsp->ringWrite;
  dsp_reset(dsp);
  RtlStateStream r = rtl_stream_memory_reader(buf.data(), buf.size());
  dsp_saveload(dsp, &r);
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(dsp->voices[0].envelope, envelope);
  EXPECT_EQ(dsp->ringWrite, ringWrite);
  EXPECT_EQ(dsp->audioRam, apu->audioRam) << "pointers are not part of the block";
}

TEST_F(DspTest, SnapshotLoadRefusesOutOfRangeFields) {
  std::vector<uint8_t> good(kDspSnapshotBlockSize);
  RtlStateStream w = rtl_stream_memory_writer(good.data(), good.size());
  dsp_saveload(dsp, &w);
  struct Case {
    const char *what;
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"firPos 8", 842, {8}},
      {"ring cursors 8193 apart", 33652, {0x01, 0x20, 0, 0}},
      {"echo length 3", 836, {3, 0}},
      {"echo length above 7680", 836, {0x00, 0x20}},
      {"echo remaining 0", 838, {0, 0}},
      {"echo offset past the longest buffer", 840, {0x00, 0x1E}},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + c.offset, c.bytes.data(), c.bytes.size());
    dsp->regs[0x0A] = 0x5B;
    RtlStateStream r = rtl_stream_memory_reader(bad.data(), bad.size());
    dsp_saveload(dsp, &r);
    EXPECT_TRUE(r.failed) << c.what;
    EXPECT_EQ(dsp->regs[0x0A], 0x5B) << c.what << ": the live record stays";
  }
}

}  // namespace
