// S-DSP frames against a plain model of the documented frame: every step in
// its written order, with no shortcut (every voice runs every step, the FIR
// is always summed, the echo input is its own pass over the voices). Each
// case sets up registers and audio RAM, copies the record and the RAM into
// the model, then runs both frame by frame (register writes between frames
// go to both) and compares the whole record (registers, voices, echo state,
// output ring and cursors) and all of audio RAM after every frame.
//
// The sample trace's drop and run bookkeeping, which a full ring reaches, is
// checked at the end of the file.
#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "apu_fixture.h"
#include "snes/audio_trace.h"

namespace {

// ---- the model ------------------------------------------------------------------------------

int clampWord(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

uint16_t word(const uint8_t *ram, uint16_t adr) {
  return static_cast<uint16_t>(ram[adr] | ram[static_cast<uint16_t>(adr + 1)] << 8);
}

void modelDecode(Dsp &d, int n) {
  DspVoice &v = d.voices[n];
  const uint8_t *ram = d.audioRam;
  for (int i = 0; i < 3; i++) v.decodeBuf[i] = v.decodeBuf[16 + i];
  if (v.brrFlags & 1) {
    v.brrAddress = word(ram, static_cast<uint16_t>(d.dirAddress + v.srcn * 4 + 2));
    d.regs[0x7C] = static_cast<uint8_t>(d.regs[0x7C] | (1 << n));
    if (!(v.brrFlags & 2)) {
      v.envState = 4;
      v.envelope = 0;
    }
  }
  const uint8_t header = ram[v.brrAddress++];
  v.brrFlags = header & 3;
  const int filter = (header >> 2) & 3;
  const int shift = header >> 4;
  int p1 = v.prev1;
  int p2 = v.prev2;
  for (int i = 0; i < 16; i++) {
    const uint8_t byte = ram[static_cast<uint16_t>(v.brrAddress + i / 2)];
    const int nib = (i & 1) ? byte & 15 : byte >> 4;
    int s = nib >= 8 ? nib - 16 : nib;
    s = shift <= 12 ? (s << shift) >> 1 : (s < 0 ? -2048 : 0);
    if (filter == 1) s += p1 + ((-p1) >> 4);
    if (filter == 2) s += 2 * p1 + ((-3 * p1) >> 5) - p2 + (p2 >> 4);
    if (filter == 3) s += 2 * p1 + ((-13 * p1) >> 6) - p2 + ((3 * p2) >> 4);
    s = clampWord(s);
    s = static_cast<int16_t>(s << 1) >> 1;
    v.decodeBuf[3 + i] = static_cast<int16_t>(s);
    p2 = p1;
    p1 = s;
  }
  v.brrAddress = static_cast<uint16_t>(v.brrAddress + 8);
  v.prev1 = static_cast<int16_t>(p1);
  v.prev2 = static_cast<int16_t>(p2);
}

// The interpolation weights are the chip's own table: the model checks how
// the S-DSP applies them.
int modelSample(const DspVoice &v, int p, int f) {
  const int16_t *s = v.decodeBuf + p;
  int t = (k_dsp_gauss[255 - f] * s[0] >> 10) + (k_dsp_gauss[511 - f] * s[1] >> 10) + (k_dsp_gauss[256 + f] * s[2] >> 10);
  t = static_cast<int16_t>(t);
  t = clampWord(t + (k_dsp_gauss[f] * s[3] >> 10));
  return t >> 1;
}

void modelEnvelope(Dsp &d, DspVoice &v) {
  if (d.evenFrame) {
    if (v.keyOff) {
      v.envState = 4;
    } else if (v.keyOn) {
      v.keyOn = 0;
      v.brrFlags = 0;
      v.brrAddress = word(d.audioRam, static_cast<uint16_t>(d.dirAddress + v.srcn * 4));
      for (int16_t &b : v.decodeBuf) b = 0;
      v.envelope = 0;
      v.envState = 0;
    }
  }
  if (d.softReset) {
    v.envState = 4;
    v.envelope = 0;
    return;
  }
  int e = v.envelope;
  if (v.envState == 4) {
    v.envelope = static_cast<uint16_t>(e - 8 < 0 ? 0 : e - 8);
    return;
  }
  if (v.useGain && v.directGain) {
    v.envelope = v.directGainValue;
    return;
  }
  const uint32_t period = v.useGain ? v.gainRate
                          : v.envState == 0 ? v.attackRate
                          : v.envState == 1 ? v.decayRate
                                            : v.sustainRate;
  if (period == 0) return;
  v.rateCounter++;
  if (v.rateCounter < period) return;
  v.rateCounter = 0;
  const auto expDown = [](int x) { return x - (((x - 1) >> 8) + 1); };
  if (!v.useGain) {
    if (v.envState == 0) {
      e += v.attackRate == 1 ? 1024 : 32;
      if (e >= 2048) e = 2047;
      if (e >= 2016) v.envState = 1;
    } else {
      e = expDown(e);
      if (v.envState == 1 && e < v.sustainLevel) v.envState = 2;
    }
  } else {
    if (v.gainMode == 0) e = e - 32 < 0 ? 0 : e - 32;
    if (v.gainMode == 1) e = expDown(e);
    if (v.gainMode == 2) e = e + 32 > 2047 ? 2047 : e + 32;
    if (v.gainMode == 3) e = std::min(2047, e + (e < 0x600 ? 32 : 8));
    if (v.envState == 0 && e >= 2016)
      v.envState = 1;
    else if (v.envState == 1 && e < v.sustainLevel)
      v.envState = 2;
  }
  v.envelope = static_cast<uint16_t>(e);
}

void modelFrame(Dsp &d) {
  uint8_t *ram = d.audioRam;
  const uint8_t mask = g_dsp_voice_mute_mask;
  int left = 0;
  int right = 0;
  for (int n = 0; n < 8; n++) {
    DspVoice &v = d.voices[n];
    uint32_t pitch = v.pitch;
    if (n > 0 && v.pitchMod) {
      const int factor = static_cast<int16_t>((d.voices[n - 1].sampleOut >> 4) + 1024);
      const int p = (factor * static_cast<int>(pitch)) >> 10;
      pitch = (p & 0xFFFF) >= 0x4000 ? 0x3FFF : static_cast<uint32_t>(p & 0xFFFF);
    }
    if (v.pitchCounter + pitch > 0xFFFF) modelDecode(d, n);
    v.pitchCounter = static_cast<uint16_t>(v.pitchCounter + pitch);
    const int sample = v.useNoise ? d.noise
                                  : modelSample(v, v.pitchCounter >> 12, (v.pitchCounter >> 4) & 0xFF);
    modelEnvelope(d, v);
    const int out = static_cast<int16_t>((v.envelope * sample) >> 11);
    d.regs[n * 16 + 8] = static_cast<uint8_t>(v.envelope >> 4);
    d.regs[n * 16 + 9] = static_cast<uint8_t>(out >> 7);
    v.sampleOut = static_cast<int16_t>(out);
    if (!((mask >> n) & 1)) {
      left = clampWord(left + ((v.volL * out) >> 6));
      right = clampWord(right + ((v.volR * out) >> 6));
    }
  }
  const int mainL = std::min(32767, (d.mainVolL * left) >> 7);
  const int mainR = std::min(32767, (d.mainVolR * right) >> 7);

  const uint16_t a = static_cast<uint16_t>(d.echoStart + d.echoOffset * 4);
  const int inL = static_cast<int16_t>(word(ram, a)) >> 1;
  const int inR = static_cast<int16_t>(word(ram, static_cast<uint16_t>(a + 2))) >> 1;
  d.firHistL[d.firPos] = static_cast<int16_t>(inL);
  d.firHistR[d.firPos] = static_cast<int16_t>(inR);
  int sumL = 0;
  int sumR = 0;
  for (int k = 0; k < 7; k++) {
    const int idx = (d.firPos + 1 + k) & 7;
    sumL += (d.firHistL[idx] * d.firCoef[k]) >> 6;
    sumR += (d.firHistR[idx] * d.firCoef[k]) >> 6;
  }
  const int firL = clampWord(static_cast<int16_t>(sumL) + static_cast<int16_t>((inL * d.firCoef[7]) >> 6));
  const int firR = clampWord(static_cast<int16_t>(sumR) + static_cast<int16_t>((inR * d.firCoef[7]) >> 6));
  int echoL = 0;
  int echoR = 0;
  for (int n = 0; n < 8; n++) {
    const DspVoice &v = d.voices[n];
    if (!v.echoEnable || ((mask >> n) & 1)) continue;
    echoL = clampWord(echoL + ((v.volL * v.sampleOut) >> 6));
    echoR = clampWord(echoR + ((v.volR * v.sampleOut) >> 6));
  }
  if (d.echoWrites) {
    const int wl = clampWord(echoL + (((firL & ~1) * d.echoFeedback) >> 7)) & ~1;
    const int wr = clampWord(echoR + (((firR & ~1) * d.echoFeedback) >> 7)) & ~1;
    const int bytes[4] = {wl & 0xFF, (wl >> 8) & 0xFF, wr & 0xFF, (wr >> 8) & 0xFF};
    for (int i = 0; i < 4; i++) ram[static_cast<uint16_t>(a + i)] = static_cast<uint8_t>(bytes[i]);
  }
  d.echoOffset++;
  d.firPos = (d.firPos + 1) & 7;
  if (--d.echoRemaining == 0) {
    d.echoOffset = 0;
    d.echoRemaining = d.echoLength;
  }

  const int outL = d.mute ? 0 : clampWord(mainL + (((firL & ~1) * d.echoVolL) >> 7));
  const int outR = d.mute ? 0 : clampWord(mainR + (((firR & ~1) * d.echoVolR) >> 7));

  if (d.noiseRate != 0 && ++d.noiseCounter >= d.noiseRate) {
    d.noiseCounter = 0;
    const int h = d.noise >> 1;
    const int nv = (((d.noise ^ h) & 1) << 14) | (h & 0x3FFF);
    d.noise = static_cast<int16_t>(static_cast<int16_t>(nv << 1) >> 1);
  }
  if (d.ringWrite - d.ringRead < kDspRingFrames) {
    d.ring[d.ringWrite % kDspRingFrames][0] = static_cast<int16_t>(outL);
    d.ring[d.ringWrite % kDspRingFrames][1] = static_cast<int16_t>(outR);
    d.ringWrite++;
  }
  d.evenFrame ^= 1;
}

// ---- the cases ------------------------------------------------------------------------------

// A register write made before a given frame.
struct Write {
  int frame;
  uint8_t reg;
  uint8_t value;
};

struct RefCase {
  const char *name;
  std::vector<Write> writes;  // frame -1: before the record is copied
  int frames;
  uint8_t muteMask;
  uint32_t fuzzSeed;  // not 0: random register writes on every frame too
  bool sounds;        // some voice's output is not 0 at some frame
};

std::ostream &operator<<(std::ostream &os, const RefCase &c) { return os << c.name; }

std::vector<Write> at(int frame, std::initializer_list<std::pair<uint8_t, uint8_t>> regs) {
  std::vector<Write> w;
  for (const auto &r : regs) w.push_back({frame, r.first, r.second});
  return w;
}

std::vector<Write> operator+(std::vector<Write> a, const std::vector<Write> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Voice n at the given pitch playing srcn, full volume, with ADSR1/ADSR2
// (ADSR1 bit 7 clear: GAIN from the gain byte).
std::vector<Write> voiceRegs(int n, uint16_t pitch, uint8_t srcn, uint8_t adsr1, uint8_t adsr2,
                             uint8_t gain, int8_t volL = 0x60, int8_t volR = 0x50) {
  const uint8_t b = static_cast<uint8_t>(n << 4);
  return at(-1, {{b | 0x0, static_cast<uint8_t>(volL)},
                 {b | 0x1, static_cast<uint8_t>(volR)},
                 {b | 0x2, static_cast<uint8_t>(pitch)},
                 {b | 0x3, static_cast<uint8_t>(pitch >> 8)},
                 {b | 0x4, srcn},
                 {b | 0x5, adsr1},
                 {b | 0x6, adsr2},
                 {b | 0x7, gain}});
}

// DIR $0200 with entries 0-3, main volume full, sound on, echo writes off.
const std::vector<Write> kPlain = at(-1, {{0x5D, 0x02}, {0x0C, 0x7F}, {0x1C, 0x7F}, {0x6C, 0x20}});
// The same with the sound turned on only at frame 6: until then the reset's
// soft reset holds every voice released at 0, the state a key-on then leaves.
const std::vector<Write> kPlainLate = at(-1, {{0x5D, 0x02}, {0x0C, 0x7F}, {0x1C, 0x7F}}) + at(6, {{0x6C, 0x20}});
// Echo buffer at $6000 (EDL 1: 512 frames), writes on.
const std::vector<Write> kEcho = at(-1, {{0x6D, 0x60}, {0x7D, 0x01}, {0x6C, 0x00}});
const std::vector<Write> kFir = at(-1, {{0x0F, 0x10}, {0x1F, 0xF0}, {0x2F, 0x20}, {0x3F, 0x08},
                                        {0x4F, 0xE8}, {0x5F, 0x30}, {0x6F, 0x04}, {0x7F, 0x50}});

const std::vector<Write> kAllVoices =
    voiceRegs(0, 0x1000, 0, 0x8F, 0xE0, 0) + voiceRegs(1, 0x0C35, 1, 0xAA, 0x64, 0, -0x40, 0x30) +
    voiceRegs(2, 0x2000, 2, 0x00, 0x00, 0xDF) + voiceRegs(3, 0x0400, 3, 0x00, 0x00, 0x4C) +
    voiceRegs(4, 0x3FFF, 1, 0xFF, 0x3F, 0) + voiceRegs(5, 0x0123, 0, 0x00, 0x00, 0xBA) +
    voiceRegs(6, 0x1800, 2, 0x00, 0x00, 0xFF, 0x7F, 0x7F) + voiceRegs(7, 0x0900, 3, 0x9C, 0x2A, 0);

const RefCase kCases[] = {
    {"reset_state_all_quiet", {}, 600, 0, 0, false},
    {"released_voice_keyed_on_mid_stream",
     kPlainLate + voiceRegs(3, 0x1000, 0, 0x00, 0x00, 0x7F) + at(40, {{0x4C, 0x08}}) + at(300, {{0x5C, 0x08}}),
     700, 0, 0, true},
    {"key_on_held_off_by_key_off",
     kPlainLate + voiceRegs(2, 0x0800, 1, 0x8F, 0xE0, 0) + at(9, {{0x5C, 0x04}}) + at(10, {{0x4C, 0x04}}) +
         at(30, {{0x5C, 0x00}}),
     200, 0, 0, true},
    {"released_voices_keep_decoding",
     kPlain + voiceRegs(0, 0x1000, 2, 0x8F, 0xE0, 0) + voiceRegs(5, 0x2400, 0, 0x8F, 0xE0, 0) +
         at(2, {{0x4C, 0x21}}) + at(120, {{0x5C, 0x21}}),
     900, 0, 0, true},
    {"block_end_without_loop_silences_mid_stream",
     kPlain + voiceRegs(1, 0x1000, 3, 0x00, 0x00, 0x7F) + voiceRegs(6, 0x0800, 3, 0x00, 0x00, 0x7F) +
         at(4, {{0x4C, 0x42}}),
     400, 0, 0, true},
    {"all_voices_echo_fir_feedback_pitch_mod_noise",
     kPlain + kEcho + kFir + kAllVoices +
         at(-1, {{0x2C, 0x40}, {0x3C, 0xC0}, {0x0D, 0x50}, {0x4D, 0xA7}, {0x2D, 0x26}, {0x3D, 0x10}}) +
         at(-1, {{0x6C, 0x1C}}) + at(3, {{0x4C, 0xFF}}) + at(500, {{0x5C, 0x0F}}),
     1400, 0x12, 0, true},
    {"echo_enabled_with_zero_volumes_and_taps",
     kPlain + kEcho + kAllVoices + at(-1, {{0x4D, 0xFF}, {0x0D, 0x00}}) + at(3, {{0x4C, 0xFF}}),
     700, 0, 0, true},
    {"fir_taps_turned_on_mid_stream",
     kPlain + kEcho + kAllVoices + at(-1, {{0x4D, 0x0F}, {0x2C, 0x7F}, {0x3C, 0x7F}, {0x0D, 0x40}}) +
         at(3, {{0x4C, 0xFF}}) + at(200, {{0x3F, 0x40}}) + at(260, {{0x7F, 0x7F}}) + at(400, {{0x3F, 0x00}}),
     600, 0, 0, true},
    {"echo_buffer_wraps_at_the_top_of_ram",
     kPlain + kAllVoices + kFir + at(-1, {{0x6D, 0xFF}, {0x7D, 0x02}, {0x6C, 0x00}, {0x4D, 0xFF}}) +
         at(-1, {{0x0D, 0x60}, {0x2C, 0x30}, {0x3C, 0x30}}) + at(3, {{0x4C, 0xFF}}),
     1300, 0, 0, true},
    {"soft_reset_and_mute_mid_stream",
     kPlain + kEcho + kAllVoices + at(-1, {{0x4D, 0x55}}) + at(3, {{0x4C, 0xFF}}) + at(150, {{0x6C, 0xC0}}) +
         at(160, {{0x6C, 0x00}}) + at(170, {{0x4C, 0xFF}}) + at(300, {{0x6C, 0x40}}),
     500, 0, 0, true},
    // Quiet voices after a playing one: voice 3 follows voice 2 with its
    // pitch modulated by voice 2's output, so its position moves by the
    // modulated pitch although it is quiet; voices 4-7 are quiet between and
    // after the players, voice 6 is keyed on later and voice 2 keyed off.
    {"quiet_voices_between_playing_ones",
     kPlainLate + voiceRegs(2, 0x1000, 0, 0x00, 0x00, 0x7F) + voiceRegs(3, 0x0900, 1, 0x00, 0x00, 0x7F) +
         voiceRegs(4, 0x2000, 2, 0x00, 0x00, 0x7F) + voiceRegs(6, 0x0C00, 3, 0x00, 0x00, 0x6F) +
         voiceRegs(7, 0x3FFF, 1, 0x00, 0x00, 0x7F) + at(-1, {{0x2D, 0x18}}) + at(10, {{0x4C, 0x04}}) +
         at(120, {{0x4C, 0x40}}) + at(300, {{0x5C, 0x04}}) + at(330, {{0x5C, 0x00}}) + at(360, {{0x4C, 0x04}}),
     600, 0, 0, true},
    {"ring_fills_and_drops", kPlain + voiceRegs(0, 0x1000, 0, 0x00, 0x00, 0x7F) + at(1, {{0x4C, 0x01}}),
     8300, 0, 0, true},
    {"random_register_writes_1", kPlain + kEcho, 3000, 0, 0x1234567u, true},
    {"random_register_writes_2", kPlain + kAllVoices + at(2, {{0x4C, 0xFF}}), 3000, 0x81, 0xBADC0DEu, true},
};

class DspReferenceTest : public ApuTest, public ::testing::WithParamInterface<RefCase> {
 protected:
  void SetUp() override {
    ApuTest::SetUp();
    ASSERT_EQ(dsp->shadow, nullptr) << "the model has no shadow mixer";
    model = std::make_unique<Dsp>();
    modelRam.assign(0x10000, 0);
  }

  // BRR at $0300-$06FF (64 random blocks, the last of each srcn's run
  // marked END, some with LOOP) and random bytes everywhere else above $0200
  // except the directory.
  void fillRam(uint32_t seed) {
    uint32_t x = seed * 2654435761u + 1;
    for (int i = 0x0200; i < 0x10000; i++) apu->audioRam[i] = static_cast<uint8_t>(rnd(x));
    const uint16_t starts[4] = {0x0300, 0x0400, 0x0500, 0x0600};
    const uint16_t loops[4] = {0x0300, 0x0480, 0x0500, 0x0600};
    for (int s = 0; s < 4; s++) {
      const uint16_t e = static_cast<uint16_t>(0x0200 + s * 4);
      poke(e, {static_cast<uint8_t>(starts[s]), static_cast<uint8_t>(starts[s] >> 8),
               static_cast<uint8_t>(loops[s]), static_cast<uint8_t>(loops[s] >> 8)});
      for (int b = 0; b < 28; b++) {
        uint8_t &h = apu->audioRam[starts[s] + b * 9];
        h = static_cast<uint8_t>(h & 0xFC);  // no END inside the run
      }
      // srcn 3 ends without LOOP; the others loop.
      apu->audioRam[starts[s] + 27 * 9] = static_cast<uint8_t>((apu->audioRam[starts[s] + 27 * 9] & 0xFC) |
                                                               (s == 3 ? 1 : 3));
    }
  }

  static uint32_t rnd(uint32_t &x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }

  void writeBoth(uint8_t reg, uint8_t value) {
    dsp_write(dsp, reg, value);
    dsp_write(model.get(), reg, value);
  }

  // The first difference between the record and the model, or "".
  std::string difference() const {
    const uint8_t *a = dsp->regs;
    const uint8_t *b = model->regs;
    if (std::memcmp(a, b, kDspSnapshotBlockSize) != 0) {
      for (size_t i = 0; i < kDspSnapshotBlockSize; i++) {
        if (a[i] != b[i]) return "record byte " + std::to_string(i);
      }
    }
    if (std::memcmp(apu->audioRam, modelRam.data(), 0x10000) != 0) {
      for (int i = 0; i < 0x10000; i++) {
        if (apu->audioRam[i] != modelRam[i]) return "audio RAM at " + std::to_string(i);
      }
    }
    return "";
  }

  std::unique_ptr<Dsp> model;
  std::vector<uint8_t> modelRam;
};

TEST_P(DspReferenceTest, EveryFrameMatchesTheModel) {
  const RefCase &c = GetParam();
  fillRam(c.fuzzSeed ? c.fuzzSeed : 99);
  for (const Write &w : c.writes) {
    if (w.frame < 0) dsp_write(dsp, w.reg, w.value);
  }
  g_dsp_voice_mute_mask = c.muteMask;
  std::memcpy(model.get(), dsp, sizeof(Dsp));
  std::memcpy(modelRam.data(), apu->audioRam, 0x10000);
  model->audioRam = modelRam.data();
  model->shadow = nullptr;

  uint32_t x = c.fuzzSeed;
  bool sounded = false;
  uint64_t produced = 0;
  audio_trace_sample_clocks(&produced, nullptr);
  for (int f = 0; f < c.frames; f++) {
    for (const Write &w : c.writes) {
      if (w.frame == f) writeBoth(w.reg, w.value);
    }
    if (c.fuzzSeed) {
      // A few writes per frame, mostly to the voices; FLG keeps soft reset
      // off most of the time so that voices play; KON now and then.
      const int count = static_cast<int>(rnd(x) % 4);
      for (int i = 0; i < count; i++) {
        const uint32_t r = rnd(x);
        uint8_t reg = static_cast<uint8_t>(r & 0x7F);
        uint8_t value = static_cast<uint8_t>(r >> 8);
        if (reg == 0x6C) value &= (r >> 20) % 16 == 0 ? 0xFF : 0x3F;
        if (reg == 0x5D) value = 0x02;  // keep the directory
        if ((r >> 24) % 32 == 0) {
          reg = 0x4C;
        }
        writeBoth(reg, value);
      }
    }
    dsp_cycle(dsp);
    modelFrame(*model);
    const std::string diff = difference();
    ASSERT_EQ(diff, "") << "after frame " << f;
    for (const DspVoice &v : dsp->voices) sounded |= v.sampleOut != 0;
  }
  EXPECT_EQ(sounded, c.sounds) << "the case plays what it is meant to";
  uint64_t producedAfter = 0;
  audio_trace_sample_clocks(&producedAfter, nullptr);
  EXPECT_EQ(producedAfter - produced, static_cast<uint64_t>(c.frames)) << "one trace sample per frame";
}

INSTANTIATE_TEST_SUITE_P(Cases, DspReferenceTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RefCase> &i) { return std::string(i.param.name); });

// ---- sample trace ---------------------------------------------------------------------------

TEST_F(ApuTest, FullRingDropsAreCountedAsOneRunPerStall) {
  audio_trace_reset();
  // Fill the ring, then drop 10 frames, consume, then drop 5 more.
  for (uint32_t i = 0; i < kDspRingFrames; i++) dsp_queue_output(dsp, 1000, -1000);
  for (int i = 0; i < 10; i++) dsp_queue_output(dsp, 1000, -1000);  // audible drops
  dsp_advance(dsp, 1);
  dsp_queue_output(dsp, 0, 0);  // fills the slot again
  for (int i = 0; i < 5; i++) dsp_queue_output(dsp, 100, -100);  // quiet drops
  AudioTraceStats st{};
  audio_trace_get_stats(&st);
  EXPECT_EQ(st.produced, kDspRingFrames + 16);
  EXPECT_EQ(st.dropped, 15u);
  EXPECT_EQ(st.dropped_audible, 10u);
  EXPECT_EQ(st.drop_runs, 2u) << "the consume closes the first run";
  EXPECT_EQ(st.hiwater, kDspRingFrames);
  EXPECT_EQ(st.occupancy, kDspRingFrames);
  std::vector<AudioTraceEvent> ev(64);
  uint64_t oldest = 0;
  const uint32_t n = audio_trace_copy_events(0, 64, ev.data(), &oldest);
  std::vector<uint32_t> runs;
  for (uint32_t i = 0; i < n; i++) {
    if (ev[i].kind == kAudioTraceDropRun) runs.push_back(ev[i].value);
  }
  EXPECT_EQ(runs, (std::vector<uint32_t>{10, 5})) << "each run event counts its frames";
  audio_trace_reset();
}

}  // namespace
