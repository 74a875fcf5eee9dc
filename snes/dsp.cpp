// S-DSP: voices, envelopes, noise, echo and the output ring. See dsp.h.
//
// Frame-at-a-time model: each frame runs voices 0 to 7 completely, then the
// mix and the echo. A BRR block (16 samples) is decoded whole when a voice's
// position enters it. Between decoding and the voice volume the sample path
// is kept at half scale (15 bits), as on the hardware.
//
// Sections, in file order: Layout and the Gaussian table; Life cycle and
// register writes; BRR decoding and interpolation; Envelopes; The output
// ring's batches and silence; The frame step (echo, FIR, finish_frame,
// voice_step, dsp_cycle); Runs of frames: quiet voices skipped, every voice
// quiet, the zero-FIR echo, runs skipping voices, one steady voice
// (steady_span, steady_frames, run_one_voice) and dsp_run; Snapshot; Ring
// services.
#include "snes/dsp.h"

#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/byte_order.h"
#include "platform/state_stream.h"
#include "snes/audio_trace.h"
#include "snes/dsp_shadow.h"

static_assert(offsetof(Dsp, dirAddress) - offsetof(Dsp, regs) == 816, "Dsp layout");
static_assert(offsetof(Dsp, noise) - offsetof(Dsp, regs) == 824, "Dsp layout");
static_assert(offsetof(Dsp, echoWrites) - offsetof(Dsp, regs) == 830, "Dsp layout");
static_assert(offsetof(Dsp, echoStart) - offsetof(Dsp, regs) == 834, "Dsp layout");
static_assert(offsetof(Dsp, firPos) - offsetof(Dsp, regs) == 842, "Dsp layout");
static_assert(offsetof(Dsp, firHistL) - offsetof(Dsp, regs) == 852, "Dsp layout");
static_assert(offsetof(Dsp, ring) - offsetof(Dsp, regs) == 884, "Dsp layout");
static_assert(offsetof(Dsp, ringWrite) - offsetof(Dsp, regs) == 33652, "Dsp layout");
static_assert(sizeof(Dsp) - offsetof(Dsp, regs) == kDspSnapshotBlockSize, "Dsp layout");
static_assert(offsetof(DspVoice, decodeBuf) == 6 && offsetof(DspVoice, srcn) == 44 &&
                  offsetof(DspVoice, attackRate) == 56 && offsetof(DspVoice, envelope) == 76 &&
                  offsetof(DspVoice, sampleOut) == 80 && offsetof(DspVoice, echoEnable) == 84,
              "DspVoice layout");

uint8_t g_dsp_voice_mute_mask;

constexpr uint16_t k_dsp_gauss[512] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2,
    2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 5, 5, 5, 5,
    6, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10,
    11, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 15, 16, 16, 17, 17,
    18, 19, 19, 20, 20, 21, 21, 22, 23, 23, 24, 24, 25, 26, 27, 27,
    28, 29, 29, 30, 31, 32, 32, 33, 34, 35, 36, 36, 37, 38, 39, 40,
    41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56,
    58, 59, 60, 61, 62, 64, 65, 66, 67, 69, 70, 71, 73, 74, 76, 77,
    78, 80, 81, 83, 84, 86, 87, 89, 90, 92, 94, 95, 97, 99, 100, 102,
    104, 106, 107, 109, 111, 113, 115, 117, 118, 120, 122, 124, 126, 128, 130, 132,
    134, 137, 139, 141, 143, 145, 147, 150, 152, 154, 156, 159, 161, 163, 166, 168,
    171, 173, 175, 178, 180, 183, 186, 188, 191, 193, 196, 199, 201, 204, 207, 210,
    212, 215, 218, 221, 224, 227, 230, 233, 236, 239, 242, 245, 248, 251, 254, 257,
    260, 263, 267, 270, 273, 276, 280, 283, 286, 290, 293, 297, 300, 304, 307, 311,
    314, 318, 321, 325, 328, 332, 336, 339, 343, 347, 351, 354, 358, 362, 366, 370,
    374, 378, 381, 385, 389, 393, 397, 401, 405, 410, 414, 418, 422, 426, 430, 434,
    439, 443, 447, 451, 456, 460, 464, 469, 473, 477, 482, 486, 491, 495, 499, 504,
    508, 513, 517, 522, 527, 531, 536, 540, 545, 550, 554, 559, 563, 568, 573, 577,
    582, 587, 592, 596, 601, 606, 611, 615, 620, 625, 630, 635, 640, 644, 649, 654,
    659, 664, 669, 674, 678, 683, 688, 693, 698, 703, 708, 713, 718, 723, 728, 732,
    737, 742, 747, 752, 757, 762, 767, 772, 777, 782, 787, 792, 797, 802, 806, 811,
    816, 821, 826, 831, 836, 841, 846, 851, 855, 860, 865, 870, 875, 880, 884, 889,
    894, 899, 904, 908, 913, 918, 923, 927, 932, 937, 941, 946, 951, 955, 960, 965,
    969, 974, 978, 983, 988, 992, 997, 1001, 1005, 1010, 1014, 1019, 1023, 1027, 1032, 1036,
    1040, 1045, 1049, 1053, 1057, 1061, 1066, 1070, 1074, 1078, 1082, 1086, 1090, 1094, 1098, 1102,
    1106, 1109, 1113, 1117, 1121, 1125, 1128, 1132, 1136, 1139, 1143, 1146, 1150, 1153, 1157, 1160,
    1164, 1167, 1170, 1174, 1177, 1180, 1183, 1186, 1190, 1193, 1196, 1199, 1202, 1205, 1207, 1210,
    1213, 1216, 1219, 1221, 1224, 1227, 1229, 1232, 1234, 1237, 1239, 1241, 1244, 1246, 1248, 1251,
    1253, 1255, 1257, 1259, 1261, 1263, 1265, 1267, 1269, 1270, 1272, 1274, 1275, 1277, 1279, 1280,
    1282, 1283, 1284, 1286, 1287, 1288, 1290, 1291, 1292, 1293, 1294, 1295, 1296, 1297, 1297, 1298,
    1299, 1300, 1300, 1301, 1302, 1302, 1303, 1303, 1303, 1304, 1304, 1304, 1304, 1304, 1305, 1305,
};

// The four weights of each fraction f in the order the interpolation takes
// them (entries 255 - f, 511 - f, 256 + f and f of the table), side by side.
struct GaussTaps {
  uint16_t w[4];
};
static constexpr struct GaussTapTable {
  GaussTaps t[256];
} kGaussTaps = [] {
  GaussTapTable table{};
  for (int f = 0; f < 256; f++)
    table.t[f] = GaussTaps{{k_dsp_gauss[255 - f], k_dsp_gauss[511 - f], k_dsp_gauss[256 + f], k_dsp_gauss[f]}};
  return table;
}();

// Step periods in output frames for the 5-bit rates (0 = never).
static const uint32_t rateValues[32] = {
    0,    2048, 1536, 1280, 1024, 768, 640, 512, 384, 320, 256, 192, 160, 128, 96, 80,
    64,   48,   40,   32,   24,   20,  16,  12,  10,  8,   6,   5,   4,   3,   2,  1,
};

// The most echo buffer frames a length can give (EDL 15).
static const uint32_t kEchoMaxFrames = 15 * 512;

// A value out of range becomes -32768 when negative and 32767 otherwise.
// That is rare and out of line, so that a value that fits (nearly always)
// is one add, compare and branch rather than a select.
static __attribute__((noinline, cold)) int clamp16_out(int v) { return (v >> 31) ^ 0x7FFF; }
static inline int clamp16(int v) {
  if (__builtin_expect(static_cast<unsigned>(v) + 0x8000u <= 0xFFFFu, 1)) return v;
  return clamp16_out(v);
}

Dsp *dsp_init(uint8_t *audioRam) {
  Dsp *dsp = static_cast<Dsp *>(calloc(1, sizeof(Dsp)));
  if (!dsp) return nullptr;
  dsp->audioRam = audioRam;
  dsp->shadow = dsp_shadow_create();
  return dsp;
}

void dsp_free(Dsp *dsp) {
  if (dsp) dsp_shadow_free(dsp->shadow);
  free(dsp);
}

static void apply_reg(Dsp *dsp, uint8_t adr, uint8_t val);

void dsp_reset(Dsp *dsp) {
  memset(dsp->regs, 0, sizeof(dsp->regs));
  dsp->regs[0x7C] = 0xFF;
  memset(dsp->voices, 0, sizeof(dsp->voices));
  dsp->dirAddress = 0;
  dsp->evenFrame = 0;
  dsp->mute = 1;
  dsp->softReset = 1;
  dsp->mainVolL = dsp->mainVolR = 0;
  dsp->fill0 = 0;
  dsp->noise = -16384;
  dsp->noiseRate = 0;
  dsp->noiseCounter = 0;
  dsp->echoWrites = 0;
  dsp->echoVolL = dsp->echoVolR = 0;
  dsp->echoFeedback = 0;
  dsp->echoStart = 0;
  dsp->echoLength = 1;
  dsp->echoRemaining = 1;
  dsp->echoOffset = 0;
  dsp->firPos = 0;
  memset(dsp->firCoef, 0, sizeof(dsp->firCoef));
  dsp->fill1 = 0;
  memset(dsp->firHistL, 0, sizeof(dsp->firHistL));
  memset(dsp->firHistR, 0, sizeof(dsp->firHistR));
  memset(dsp->ring, 0, sizeof(dsp->ring));
  dsp->ringWrite = 0;
  dsp->ringRead = 0;
  memset(dsp->fill2, 0, sizeof(dsp->fill2));
  // FLG starts at $E0: soft reset, mute, echo writes off.
  dsp->regs[0x6C] = 0xE0;
  // Every field a register drives holds what the register now reads: an
  // ADSR1 of $00 is GAIN mode and an ADSR2 of $00 a sustain level of 256,
  // so a voice keyed on without those writes plays as the hardware does.
  for (int adr = 0; adr < 0x80; adr++) apply_reg(dsp, static_cast<uint8_t>(adr), dsp->regs[adr]);
}

uint8_t dsp_read(const Dsp *dsp, uint8_t adr) { return dsp->regs[adr & 0x7F]; }

// What a register write does to the voice and global fields (not the
// register file).
static void apply_reg(Dsp *dsp, uint8_t adr, uint8_t val) {
  const int n = adr >> 4;
  DspVoice &v = dsp->voices[n];
  switch (adr & 0x0F) {
    case 0x0: v.volL = static_cast<int8_t>(val); break;
    case 0x1: v.volR = static_cast<int8_t>(val); break;
    case 0x2: v.pitch = static_cast<uint16_t>((v.pitch & 0x3F00) | val); break;
    case 0x3: v.pitch = static_cast<uint16_t>(((val << 8) | (v.pitch & 0xFF)) & 0x3FFF); break;
    case 0x4: v.srcn = val; break;
    case 0x5:
      v.attackRate = static_cast<uint16_t>(rateValues[(val & 0x0F) * 2 + 1]);
      v.decayRate = static_cast<uint16_t>(rateValues[((val >> 4) & 7) * 2 + 16]);
      v.useGain = !(val & 0x80);
      break;
    case 0x6:
      v.sustainRate = static_cast<uint16_t>(rateValues[val & 0x1F]);
      v.sustainLevel = static_cast<uint16_t>(((val >> 5) + 1) * 256);
      break;
    case 0x7:
      v.directGain = !(val & 0x80);
      if (v.directGain) {
        v.directGainValue = static_cast<uint16_t>((val & 0x7F) * 16);
      } else {
        v.gainMode = (val >> 5) & 3;
        v.gainRate = static_cast<uint16_t>(rateValues[val & 0x1F]);
      }
      break;
    case 0xF: dsp->firCoef[n] = static_cast<int8_t>(val); break;
    case 0xC:
      switch (n) {
        case 0: dsp->mainVolL = static_cast<int8_t>(val); break;
        case 1: dsp->mainVolR = static_cast<int8_t>(val); break;
        case 2: dsp->echoVolL = static_cast<int8_t>(val); break;
        case 3: dsp->echoVolR = static_cast<int8_t>(val); break;
        case 4:
          for (int i = 0; i < 8; i++) dsp->voices[i].keyOn = (val >> i) & 1;
          break;
        case 5:
          for (int i = 0; i < 8; i++) dsp->voices[i].keyOff = (val >> i) & 1;
          break;
        case 6:
          dsp->softReset = (val >> 7) & 1;
          dsp->mute = (val >> 6) & 1;
          dsp->echoWrites = !(val & 0x20);
          dsp->noiseRate = static_cast<uint16_t>(rateValues[val & 0x1F]);
          break;
        default:  // $7C ENDX: cleared by any write
          break;
      }
      break;
    case 0xD:
      switch (n) {
        case 0: dsp->echoFeedback = static_cast<int8_t>(val); break;
        case 2:
          for (int i = 0; i < 8; i++) dsp->voices[i].pitchMod = (val >> i) & 1;
          break;
        case 3:
          for (int i = 0; i < 8; i++) dsp->voices[i].useNoise = (val >> i) & 1;
          break;
        case 4:
          for (int i = 0; i < 8; i++) dsp->voices[i].echoEnable = (val >> i) & 1;
          break;
        case 5: dsp->dirAddress = static_cast<uint16_t>(val << 8); break;
        case 6: dsp->echoStart = static_cast<uint16_t>(val << 8); break;
        case 7: dsp->echoLength = static_cast<uint16_t>((val & 15) ? (val & 15) * 512 : 1); break;
        default: break;  // $1D is a plain byte
      }
      break;
    default:  // ENVX, OUTX, $xA, $xB, $xE: register file only
      break;
  }
}

void dsp_write(Dsp *dsp, uint8_t adr, uint8_t val) {
  adr &= 0x7F;
  audio_trace_on_reg_write(adr, val);
  apply_reg(dsp, adr, val);
  dsp->regs[adr] = adr == 0x7C ? 0 : val;
}

static inline uint16_t ram_word(const Dsp *dsp, uint16_t adr) {
  return static_cast<uint16_t>(dsp->audioRam[adr] |
                               (dsp->audioRam[static_cast<uint16_t>(adr + 1)] << 8));
}

// The 16 samples of a block whose 8 data bytes start at adr (16-bit wrap),
// with the filter and the kind of shift (13-15: a nibble gives -2048 when
// negative, 0 otherwise) of its header.
template <int kFilter, bool kBigShift>
static inline void decode_brr_samples(const uint8_t *ram, uint16_t adr, int shift, int16_t *out, int &p1,
                                      int &p2) {
  const auto one = [&](int nib, int16_t *dst) {
    int s = (nib ^ 8) - 8;
    if (kBigShift)
      s = s < 0 ? -2048 : 0;
    else
      s = (s << shift) >> 1;
    if (kFilter == 1) s += p1 + ((-p1) >> 4);
    if (kFilter == 2) s += 2 * p1 + ((-3 * p1) >> 5) - p2 + (p2 >> 4);
    if (kFilter == 3) s += 2 * p1 + ((-13 * p1) >> 6) - p2 + ((3 * p2) >> 4);
    // Unfiltered, a shifted nibble is within -16384..14336: nothing to clamp.
    if (kFilter != 0) s = clamp16(s);
    s = static_cast<int16_t>(s << 1) >> 1;  // keep 15 bits, sign-extended
    *dst = static_cast<int16_t>(s);
    p2 = p1;
    p1 = s;
  };
  for (int i = 0; i < 8; i++) {
    const uint8_t byte = ram[static_cast<uint16_t>(adr + i)];
    one(byte >> 4, out + 2 * i);
    one(byte & 15, out + 2 * i + 1);
  }
}

// An unfiltered block with a shift of at most 12 whose 8 bytes at ram
// do not wrap: each nibble, placed in the top four bits of a 16-bit lane,
// is the signed nibble times 4096, and an arithmetic shift by 13 - shift
// is then (nibble << shift) >> 1. The 16 samples come out in lanes in the
// block's order, high nibble first.
#ifdef __SSE2__
static inline void decode_brr_unfiltered(const uint8_t *ram, int shift, int16_t *out) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(ram));
  const __m128i low4 = _mm_set1_epi8(0x0F);
  const __m128i hi = _mm_and_si128(_mm_srli_epi16(bytes, 4), low4);
  const __m128i lo = _mm_and_si128(bytes, low4);
  // hi0 lo0 hi1 lo1 ..., each nibble moved to its byte's top half.
  const __m128i nibs = _mm_slli_epi16(_mm_unpacklo_epi8(hi, lo), 4);
  const __m128i count = _mm_cvtsi32_si128(13 - shift);
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_sra_epi16(_mm_unpacklo_epi8(zero, nibs), count));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_sra_epi16(_mm_unpackhi_epi8(zero, nibs), count));
}
#endif

// Once per 16 frames of a voice at most: kept out of line so that the voice
// loop keeps its values in registers.
static __attribute__((noinline)) void decode_brr_block(Dsp *dsp, int n) {
  DspVoice &v = dsp->voices[n];
  const uint8_t *ram = dsp->audioRam;
  v.decodeBuf[0] = v.decodeBuf[16];
  v.decodeBuf[1] = v.decodeBuf[17];
  v.decodeBuf[2] = v.decodeBuf[18];
  if (v.brrFlags & 1) {
    v.brrAddress = ram_word(dsp, static_cast<uint16_t>(dsp->dirAddress + v.srcn * 4 + 2));
    dsp->regs[0x7C] |= static_cast<uint8_t>(1 << n);
    if (!(v.brrFlags & 2)) {
      v.envState = 4;
      v.envelope = 0;
    }
  }
  const uint8_t header = ram[v.brrAddress];
  v.brrAddress++;
  v.brrFlags = header & 3;
  const int filter = (header >> 2) & 3;
  const int shift = header >> 4;
  int p1 = v.prev1;
  int p2 = v.prev2;
  // One loop per filter and shift kind: the block's header decides them once.
  int16_t *const out = v.decodeBuf + 3;
  const uint16_t adr = v.brrAddress;
  switch (filter * 2 + (shift > 12)) {
    case 0:
#ifdef __SSE2__
      if (adr <= 0xFFF8) {
        decode_brr_unfiltered(ram + adr, shift, out);
        p1 = out[15];
        p2 = out[14];
        break;
      }
#endif
      decode_brr_samples<0, false>(ram, adr, shift, out, p1, p2);
      break;
    case 1: decode_brr_samples<0, true>(ram, adr, shift, out, p1, p2); break;
    case 2: decode_brr_samples<1, false>(ram, adr, shift, out, p1, p2); break;
    case 3: decode_brr_samples<1, true>(ram, adr, shift, out, p1, p2); break;
    case 4: decode_brr_samples<2, false>(ram, adr, shift, out, p1, p2); break;
    case 5: decode_brr_samples<2, true>(ram, adr, shift, out, p1, p2); break;
    case 6: decode_brr_samples<3, false>(ram, adr, shift, out, p1, p2); break;
    default: decode_brr_samples<3, true>(ram, adr, shift, out, p1, p2); break;
  }
  v.brrAddress = static_cast<uint16_t>(adr + 8);
  v.prev1 = static_cast<int16_t>(p1);
  v.prev2 = static_cast<int16_t>(p2);
}

// The interpolated sample at pos (its low four bits) and frac (its low
// eight) of a decode buffer.
static inline int gauss_at(const int16_t *buf, int pos, int frac) {
  const int16_t *b = buf + (pos & 15);
  frac &= 0xFF;
  const uint16_t *w = kGaussTaps.t[frac].w;
  int t = ((w[0] * b[0]) >> 10) + ((w[1] * b[1]) >> 10) + ((w[2] * b[2]) >> 10);
  t = static_cast<int16_t>(t);
  t += (w[3] * b[3]) >> 10;
  t = clamp16(t);
  return t >> 1;
}

static inline int gauss_sample(const DspVoice &v, int pos, int frac) { return gauss_at(v.decodeBuf, pos, frac); }

int dsp_getSample(const Dsp *dsp, int ch, int pos, int frac) {
  return gauss_sample(dsp->voices[ch & 7], pos, frac);
}

static inline int exp_decrease(int e) { return e - (((e - 1) >> 8) + 1); }

static_assert(offsetof(DspVoice, decayRate) == offsetof(DspVoice, attackRate) + 2 &&
                  offsetof(DspVoice, sustainRate) == offsetof(DspVoice, attackRate) + 4 &&
                  offsetof(DspVoice, gainRate) == offsetof(DspVoice, attackRate) + 6,
              "the four step periods lie side by side");

// softReset is the record's, read once by the caller: the voices' stores
// would make the compiler read it again for each.
static inline __attribute__((always_inline)) void run_envelope(Dsp *dsp, DspVoice &v, bool even, bool softReset) {
  if (even) {
    if (v.keyOff) {
      v.envState = 4;
    } else if (v.keyOn) {
      v.keyOn = 0;
      v.brrFlags = 0;
      v.brrAddress = ram_word(dsp, static_cast<uint16_t>(dsp->dirAddress + v.srcn * 4));
      memset(v.decodeBuf, 0, sizeof(v.decodeBuf));
      v.envelope = 0;
      v.envState = 0;
    }
  }
  if (softReset) {
    v.envState = 4;
    v.envelope = 0;
    return;
  }
  int e = v.envelope;
  if (v.envState == 4) {
    e -= 8;
    v.envelope = static_cast<uint16_t>(e < 0 ? 0 : e);
    return;
  }
  if (v.useGain && v.directGain) {
    v.envelope = v.directGainValue;
    return;
  }
  // The period: gainRate in GAIN mode, else attackRate, decayRate or (any
  // other state) sustainRate; the four lie side by side in that order.
  const unsigned slot = v.useGain ? 3u : (v.envState < 2 ? v.envState : 2u);
  uint16_t period;
  memcpy(&period, reinterpret_cast<const uint8_t *>(&v) + offsetof(DspVoice, attackRate) + 2 * slot,
         sizeof(period));
  if (period == 0) return;
  // A counter left above a newly shortened period steps at once rather than
  // wrapping through 65536 frames.
  if (++v.rateCounter < period) return;
  v.rateCounter = 0;
  if (!v.useGain) {
    if (v.envState == 0) {
      e += v.attackRate == 1 ? 1024 : 32;
      if (e >= 2048) {
        e = 2047;
        v.envState = 1;
      } else if (e >= 2016) {
        v.envState = 1;
      }
    } else {
      e = exp_decrease(e);
      if (v.envState == 1 && e < v.sustainLevel) v.envState = 2;
    }
  } else {
    switch (v.gainMode) {
      case 0: e -= 32; if (e < 0) e = 0; break;
      case 1: e = exp_decrease(e); break;
      case 2: e += 32; if (e > 2047) e = 2047; break;
      default:
        e += e < 0x600 ? 32 : 8;
        if (e > 2047) e = 2047;
        break;
    }
    if (v.envState == 0 && e >= 2016)
      v.envState = 1;
    else if (v.envState == 1 && e < v.sustainLevel)
      v.envState = 2;
  }
  v.envelope = static_cast<uint16_t>(e);
}

// Queues one output frame. A full ring drops the new frame; the frames
// already queued stay.
void dsp_queue_output(Dsp *dsp, int16_t left, int16_t right) {
  int dropped = 1;
  if (dsp->ringWrite - dsp->ringRead < kDspRingFrames) {
    int16_t *slot = dsp->ring[dsp->ringWrite % kDspRingFrames];
    slot[0] = left;
    slot[1] = right;
    dsp->ringWrite++;
    dropped = 0;
  }
  audio_trace_on_sample(left, right, dropped, dsp->ringWrite - dsp->ringRead);
}

// A run's output frames, handed to the ring and the trace a batch at a time
// rather than one by one: in a run without the shadow mixer nothing reads
// either between its frames, and the ring stays as full as it got (nothing
// drains it during the run), so a batch's frames go in up to the room left
// and the rest are dropped, as frame by frame.
struct OutputBatch {
  static constexpr uint32_t kFrames = 64;
  // Seven more than a batch holds: room for the frames past the last one
  // that a vector store of eight writes, which later frames overwrite.
  int16_t frames[kFrames + 7][2];
  uint32_t count;
};

// The output ring's free slots.
static inline uint32_t ring_room(const Dsp *dsp) {
  const uint32_t filled = dsp->ringWrite - dsp->ringRead;
  return filled < kDspRingFrames ? kDspRingFrames - filled : 0;
}

// Where n frames go from the ring's write slot on: `low` of them from slot
// `at` to the ring's end, the rest from its start.
struct RingPieces {
  uint32_t at;
  uint32_t low;
};

static inline RingPieces ring_pieces(const Dsp *dsp, uint32_t n) {
  const uint32_t at = dsp->ringWrite % kDspRingFrames;
  return {at, kDspRingFrames - at < n ? kDspRingFrames - at : n};
}

static __attribute__((noinline)) void output_batch_flush(Dsp *dsp, OutputBatch &b) {
  const uint32_t room = ring_room(dsp);
  const uint32_t stored = b.count < room ? b.count : room;
  const RingPieces p = ring_pieces(dsp, stored);
  memcpy(dsp->ring[p.at], b.frames, p.low * sizeof b.frames[0]);
  memcpy(dsp->ring[0], b.frames + p.low, (stored - p.low) * sizeof b.frames[0]);
  dsp->ringWrite += stored;
  audio_trace_on_samples(b.frames, b.count, stored, dsp->ringWrite - dsp->ringRead);
  b.count = 0;
}

void dsp_queue_outputs(Dsp *dsp, const int16_t *interleaved, uint32_t n) {
  const uint32_t room = ring_room(dsp);
  const uint32_t stored = n < room ? n : room;
  const RingPieces p = ring_pieces(dsp, stored);
  memcpy(dsp->ring[p.at], interleaved, p.low * sizeof dsp->ring[0]);
  memcpy(dsp->ring[0], interleaved + 2 * p.low, (stored - p.low) * sizeof dsp->ring[0]);
  dsp->ringWrite += stored;
  audio_trace_on_samples(reinterpret_cast<const int16_t(*)[2]>(interleaved), n, stored,
                         dsp->ringWrite - dsp->ringRead);
}

void dsp_copy_frames(const Dsp *dsp, uint32_t first, uint32_t n, int16_t *interleaved) {
  const uint32_t at = first % kDspRingFrames;
  const uint32_t low = kDspRingFrames - at < n ? kDspRingFrames - at : n;
  memcpy(interleaved, dsp->ring[at], low * sizeof dsp->ring[0]);
  memcpy(interleaved + 2 * low, dsp->ring[0], (n - low) * sizeof dsp->ring[0]);
}

void dsp_put_frames(Dsp *dsp, uint32_t first, uint32_t n, const int16_t *interleaved) {
  const uint32_t at = first % kDspRingFrames;
  const uint32_t low = kDspRingFrames - at < n ? kDspRingFrames - at : n;
  memcpy(dsp->ring[at], interleaved, low * sizeof dsp->ring[0]);
  memcpy(dsp->ring[0], interleaved + 2 * low, (n - low) * sizeof dsp->ring[0]);
}

// k frames of silence, as k output_batch_put(0, 0) and a flush would
// queue them.
static void queue_silence(Dsp *dsp, uint32_t k) {
  static const int16_t kSilence[OutputBatch::kFrames][2] = {};
  const uint32_t room = ring_room(dsp);
  const uint32_t stored = k < room ? k : room;
  if (stored <= 16) {
    for (uint32_t i = 0; i < stored; i++)
      memset(dsp->ring[(dsp->ringWrite + i) % kDspRingFrames], 0, sizeof dsp->ring[0]);
  } else {
    // Longer runs: in two pieces.
    const RingPieces p = ring_pieces(dsp, stored);
    memset(dsp->ring[p.at], 0, p.low * sizeof dsp->ring[0]);
    memset(dsp->ring[0], 0, (stored - p.low) * sizeof dsp->ring[0]);
  }
  for (uint32_t done = 0; done < k;) {
    const uint32_t n = k - done < OutputBatch::kFrames ? k - done : OutputBatch::kFrames;
    const uint32_t in = done >= stored ? 0 : (stored - done < n ? stored - done : n);
    dsp->ringWrite += in;
    audio_trace_on_samples(kSilence, n, in, dsp->ringWrite - dsp->ringRead);
    done += n;
  }
}

static inline __attribute__((always_inline)) void output_batch_put(Dsp *dsp, OutputBatch &b, int16_t left,
                                                                   int16_t right) {
  b.frames[b.count][0] = left;
  b.frames[b.count][1] = right;
  if (++b.count == OutputBatch::kFrames) output_batch_flush(dsp, b);
}

// Step 1 of a voice's frame: the pitch, modulated by the previous voice's
// output of this frame when pitchMod is set.
static inline __attribute__((always_inline)) uint32_t voice_pitch(const DspVoice &v, int n,
                                                                   int prevOut) {
  uint32_t pitch = v.pitch;
  // pitchMod first: the voice number is only looked at for a modulated voice.
  if (v.pitchMod && n > 0) {
    const int factor = static_cast<int16_t>((prevOut >> 4) + 1024);
    int p = (factor * static_cast<int>(pitch)) >> 10;
    if ((p & 0xFFFF) >= 0x4000) p = 0x3FFF;
    pitch = static_cast<uint32_t>(p & 0xFFFF);
  }
  return pitch;
}

// Released at envelope 0 with no key-on due on this frame: the envelope
// step (a key-off, a soft reset or the release itself) leaves it released
// at 0, and its output is 0. A key-on held off by a key-off takes the
// general path, which comes to the same. The envelope and keyOn are tested
// in one load of the word from envelope to keyOff; keyWordMask covers the
// envelope's bytes, and keyOn's on even frames (key_word_mask).
static_assert(offsetof(DspVoice, keyOn) == offsetof(DspVoice, envelope) + 2 &&
                  offsetof(DspVoice, keyOff) == offsetof(DspVoice, envelope) + 3,
              "envelope, keyOn and keyOff form one word");
static inline uint32_t key_word_mask(bool even) {
  const uint8_t bytes[4] = {0xFF, 0xFF, static_cast<uint8_t>(even ? 0xFF : 0), 0};
  uint32_t m;
  memcpy(&m, bytes, sizeof(m));
  return m;
}
static inline bool voice_quiet(const DspVoice &v, uint32_t keyWordMask) {
  uint32_t w;
  memcpy(&w, &v.envelope, sizeof(w));
  return v.envState == 4 && (w & keyWordMask) == 0;
}

// The noise generator's next value.
static inline int noise_next(int noise) {
  const int h = noise >> 1;
  const int nv = (((noise ^ h) & 1) << 14) | (h & 0x3FFF);
  return static_cast<int16_t>(static_cast<int16_t>(nv << 1) >> 1);
}

// A frame of the echo buffer at a: its two 16-bit samples, read and written
// with the 16-bit wrap, which only the very top of audio RAM needs.
static inline void echo_frame_read(const Dsp *dsp, uint16_t a, int16_t &l, int16_t &r) {
  const uint8_t *const ram = dsp->audioRam;
  if (a <= 0xFFFC) {
    l = static_cast<int16_t>(le_get16(ram + a));
    r = static_cast<int16_t>(le_get16(ram + a + 2));
  } else {
    l = static_cast<int16_t>(ram_word(dsp, a));
    r = static_cast<int16_t>(ram_word(dsp, static_cast<uint16_t>(a + 2)));
  }
}

static inline void echo_frame_write(uint8_t *ram, uint16_t a, uint16_t l, uint16_t r) {
  if (a <= 0xFFFC) {
    le_put16(ram + a, l);
    le_put16(ram + a + 2, r);
  } else {
    ram[a] = static_cast<uint8_t>(l);
    ram[static_cast<uint16_t>(a + 1)] = static_cast<uint8_t>(l >> 8);
    ram[static_cast<uint16_t>(a + 2)] = static_cast<uint8_t>(r);
    ram[static_cast<uint16_t>(a + 3)] = static_cast<uint8_t>(r >> 8);
  }
}

// With every FIR coefficient 0 the filter's output is 0.
static inline bool fir_all_zero(const Dsp *dsp) {
  uint64_t anyCoef;
  memcpy(&anyCoef, dsp->firCoef, sizeof(anyCoef));
  return anyCoef == 0;
}

// Everything after the voices: the main volume, the shadow mixer, echo, the
// output, the noise step and the frame's parity.
static inline __attribute__((always_inline)) void finish_frame(Dsp *dsp, int left, int right, int echoL,
                                                               int echoR, uint8_t echoGate) {
  int mainL = (dsp->mainVolL * left) >> 7;
  int mainR = (dsp->mainVolR * right) >> 7;
  if (mainL > 32767) mainL = 32767;
  if (mainR > 32767) mainR = 32767;
  if (dsp->shadow) dsp_shadow_process(dsp->shadow, dsp, mainL, mainR, &mainL, &mainR);

  // Echo: read the oldest buffer frame, filter, and write the new input.
  const uint16_t a = static_cast<uint16_t>(dsp->echoStart + dsp->echoOffset * 4);
  int16_t rawL;
  int16_t rawR;
  echo_frame_read(dsp, a, rawL, rawR);
  const int echoInL = rawL >> 1;
  const int echoInR = rawR >> 1;
  dsp->firHistL[dsp->firPos] = static_cast<int16_t>(echoInL);
  dsp->firHistR[dsp->firPos] = static_cast<int16_t>(echoInR);
  int firL = 0;
  int firR = 0;
  if (!fir_all_zero(dsp)) {
    int sumL = 0;
    int sumR = 0;
    // Written out: seven taps, each a multiply of two loads.
#pragma GCC unroll 7
    for (int k = 0; k < 7; k++) {
      const int idx = (dsp->firPos + 1 + k) & 7;
      sumL += (dsp->firHistL[idx] * dsp->firCoef[k]) >> 6;
      sumR += (dsp->firHistR[idx] * dsp->firCoef[k]) >> 6;
    }
    firL = clamp16(static_cast<int16_t>(sumL) + static_cast<int16_t>((echoInL * dsp->firCoef[7]) >> 6));
    firR = clamp16(static_cast<int16_t>(sumR) + static_cast<int16_t>((echoInR * dsp->firCoef[7]) >> 6));
  }
  if (echoGate) {
    const int wl = clamp16(echoL + (((firL & ~1) * dsp->echoFeedback) >> 7)) & ~1;
    const int wr = clamp16(echoR + (((firR & ~1) * dsp->echoFeedback) >> 7)) & ~1;
    echo_frame_write(dsp->audioRam, a, static_cast<uint16_t>(wl), static_cast<uint16_t>(wr));
  }
  dsp->echoOffset++;
  dsp->firPos = (dsp->firPos + 1) & 7;
  if (--dsp->echoRemaining == 0) {
    dsp->echoOffset = 0;
    dsp->echoRemaining = dsp->echoLength;  // a new EDL takes effect here
  }

  int outL = 0;
  int outR = 0;
  if (!dsp->mute) {
    outL = clamp16(mainL + (((firL & ~1) * dsp->echoVolL) >> 7));
    outR = clamp16(mainR + (((firR & ~1) * dsp->echoVolR) >> 7));
  }

  if (dsp->noiseRate != 0 && ++dsp->noiseCounter >= dsp->noiseRate) {
    dsp->noiseCounter = 0;
    dsp->noise = static_cast<int16_t>(noise_next(dsp->noise));
  }

  dsp_queue_output(dsp, static_cast<int16_t>(outL), static_cast<int16_t>(outR));
  dsp->evenFrame ^= 1;
}

// Voice n's step of a frame, adding its output to the mix.
static inline __attribute__((always_inline)) void voice_step(Dsp *dsp, int n, uint8_t keyGate, uint8_t echoGate,
                                                             uint8_t muteMask, uint32_t keyWordMask, bool softReset,
                                                             int &left, int &right, int &echoL, int &echoR,
                                                             int &prevOut) {
  DspVoice &v = dsp->voices[n];
  const uint32_t pc = v.pitchCounter + voice_pitch(v, n, prevOut);
  // Quiet with its position staying in the block: only the position, ENVX,
  // OUTX and the output change.
  if (pc <= 0xFFFF && voice_quiet(v, keyWordMask)) {
    v.pitchCounter = static_cast<uint16_t>(pc);
    le_put16(dsp->regs + n * 16 + 8, 0);  // ENVX, OUTX
    v.sampleOut = 0;
    prevOut = 0;
    return;
  }
  // A quiet voice whose block is decoded here comes out of the general step
  // as it would from the quiet one. The decoder does not touch the position.
  if (pc > 0xFFFF) decode_brr_block(dsp, n);
  v.pitchCounter = static_cast<uint16_t>(pc);
  const bool keyingOn = (v.keyOn & keyGate) && !v.keyOff;
  // The sample is read before the envelope step, whose key-on clears the
  // decoded block. Without a key-on the step leaves the block alone, so a
  // voice whose envelope comes out 0 needs no sample: its output is 0
  // whatever the sample.
  const int pos = v.pitchCounter >> 12;
  const int frac = (v.pitchCounter >> 4) & 0xFF;
  int sample = 0;
  if (keyingOn) sample = v.useNoise ? dsp->noise : gauss_sample(v, pos, frac);
  run_envelope(dsp, v, keyGate != 0, softReset);
  if (!keyingOn && v.envelope != 0) sample = v.useNoise ? dsp->noise : gauss_sample(v, pos, frac);
  const int out = static_cast<int16_t>((v.envelope * sample) >> 11);
  uint8_t *const envOut = dsp->regs + n * 16 + 8;  // ENVX, OUTX
  envOut[0] = static_cast<uint8_t>(v.envelope >> 4);
  envOut[1] = static_cast<uint8_t>(out >> 7);
  v.sampleOut = static_cast<int16_t>(out);
  prevOut = out;
  if (out != 0 && !((muteMask >> n) & 1)) {
    const int voiceL = (v.volL * out) >> 6;
    const int voiceR = (v.volR * out) >> 6;
    left = clamp16(left + voiceL);
    right = clamp16(right + voiceR);
    if (v.echoEnable & echoGate) {
      echoL = clamp16(echoL + voiceL);
      echoR = clamp16(echoR + voiceR);
    }
  }
}

void dsp_cycle(Dsp *dsp) {
  int left = 0;
  int right = 0;
  // The echo input sums the same voice outputs in the same voice order as
  // the main mix, so it is added up in the voice loop. Only a frame that
  // writes the echo buffer uses it; a voice whose output is 0 adds nothing.
  int echoL = 0;
  int echoR = 0;
  const uint8_t mask = g_dsp_voice_mute_mask;
  // Nothing in the voice loop changes evenFrame or echoWrites; the byte
  // stores into regs and the block decoder's call would make the compiler
  // read them again for every voice. A key-on is looked at only on even
  // frames: the gate is all ones then and 0 otherwise.
  const uint8_t keyGate = dsp->evenFrame ? 0xFF : 0;
  const uint8_t echoGate = dsp->echoWrites ? 0xFF : 0;
  const uint32_t keyWordMask = key_word_mask(keyGate != 0);
  const bool softReset = dsp->softReset != 0;
  // The voice loop is written out voice by voice: every field and register
  // a voice uses is then at a fixed place, and a quiet voice is a few loads,
  // compares and stores with no loop counting between.
  int prevOut = 0;
#pragma GCC unroll 8
  for (int n = 0; n < 8; n++)
    voice_step(dsp, n, keyGate, echoGate, mask, keyWordMask, softReset, left, right, echoL, echoR, prevOut);
  finish_frame(dsp, left, right, echoL, echoR, echoGate);
}

// A voice released at envelope 0 with no key-on pending stays so, its
// output 0, until a register write keys it on: no write comes between the
// frames of a dsp_run. Its position moves on by its pitch each frame, which
// modulation by a silent voice leaves as it is.
static inline bool voice_silent(const DspVoice &v) { return voice_quiet(v, key_word_mask(true)); }

// The voices that can skip the next k frames, k being at most `most`: each
// is silent, stays inside its block for those frames and, if modulated,
// follows a silent voice. Voices that cross a block on the first frame are
// left out rather than cutting the stretch to nothing. The shadow mixer
// looks at the voices every frame, so with it on none skips.
struct QuietStretch {
  uint8_t voices;  // bit n: voice n
  uint32_t frames;
};

static QuietStretch quiet_stretch(const Dsp *dsp, uint32_t most) {
  QuietStretch q = {0, most};
  if (dsp->shadow) return q;
  bool prevSilent = false;
#pragma GCC unroll 8
  for (int n = 0; n < 8; n++) {
    const DspVoice &v = dsp->voices[n];
    const bool silent = voice_silent(v);
    const bool follows = !v.pitchMod || n == 0 || prevSilent;
    prevSilent = silent;
    if (!silent || !follows) continue;
    if (v.pitch != 0) {
      const uint32_t room = (0xFFFFu - v.pitchCounter) / v.pitch;
      if (room == 0) continue;
      if (room < q.frames) q.frames = room;
    }
    q.voices = static_cast<uint8_t>(q.voices | (1u << n));
  }
  return q;
}

// The skipping voices' k frames of quiet steps at once.
static inline __attribute__((always_inline)) void skip_quiet_voices(Dsp *dsp, uint8_t voices, uint32_t k) {
  // Written out: each voice's fields are then at fixed places.
#pragma GCC unroll 8
  for (int n = 0; n < 8; n++) {
    if (!((voices >> n) & 1)) continue;
    DspVoice &v = dsp->voices[n];
    v.pitchCounter = static_cast<uint16_t>(v.pitchCounter + k * v.pitch);
    le_put16(dsp->regs + n * 16 + 8, 0);  // ENVX, OUTX
    v.sampleOut = 0;
  }
}

// The noise generator's step at its rate.
static inline void step_noise(int &noise, uint32_t &counter, uint32_t rate) {
  if (rate != 0 && ++counter >= rate) {
    counter = 0;
    noise = noise_next(noise);
  }
}

// The noise generator, kept in locals through a run, put back.
static inline void noise_put(Dsp *dsp, int noise, uint32_t counter) {
  dsp->noise = static_cast<int16_t>(noise);
  dsp->noiseCounter = static_cast<uint16_t>(counter);
}

// k frames of the noise generator's steps at its rate at once, for frames
// in which nothing reads it. It steps when its counter reaches the rate:
// first after rate - counter frames (one, when the rate fell below it),
// then every rate frames.
static inline __attribute__((always_inline)) void advance_noise(int &noise, uint32_t &counter, uint32_t rate,
                                                                uint32_t k) {
  if (rate == 0) return;
  const uint32_t first = counter + 1 >= rate ? 1 : rate - counter;
  if (k < first) {
    counter += k;
    return;
  }
  uint32_t steps = 1 + (k - first) / rate;
  while (steps-- > 0) noise = noise_next(noise);
  counter = (k - first) % rate;
}

// The echo buffer's work in a frame when every FIR coefficient is 0: the
// filter's output is 0, so the buffer takes the echo input as it is (the
// sums are clamped already) and the output has no echo in it. The position
// and the history index stay in locals through a run of frames; nothing in
// the voices reads them.
struct ZeroFirEcho {
  uint8_t *ram;
  uint16_t start;
  uint16_t length;
  uint32_t offset;
  uint32_t remaining;
  uint32_t firPos;
  uint8_t echoGate;
};

static inline ZeroFirEcho zero_fir_begin(Dsp *dsp) {
  return ZeroFirEcho{dsp->audioRam,   dsp->echoStart, dsp->echoLength,
                     dsp->echoOffset, dsp->echoRemaining, dsp->firPos,
                     static_cast<uint8_t>(dsp->echoWrites ? 0xFF : 0)};
}

static inline void zero_fir_end(Dsp *dsp, const ZeroFirEcho &e) {
  dsp->echoOffset = static_cast<uint16_t>(e.offset);
  dsp->echoRemaining = static_cast<uint16_t>(e.remaining);
  dsp->firPos = static_cast<uint8_t>(e.firPos);
}

// With every coefficient 0 nothing reads the filter history during the run:
// only the reads of its last eight frames, which stay there, are made
// (kept), each before its frame's write.
static inline __attribute__((always_inline)) void zero_fir_echo(Dsp *dsp, ZeroFirEcho &e, int echoL, int echoR,
                                                                bool kept = true) {
  const uint16_t a = static_cast<uint16_t>(e.start + e.offset * 4);
  if (kept) {
    int16_t inL;
    int16_t inR;
    echo_frame_read(dsp, a, inL, inR);
    dsp->firHistL[e.firPos] = static_cast<int16_t>(inL >> 1);
    dsp->firHistR[e.firPos] = static_cast<int16_t>(inR >> 1);
  }
  if (e.echoGate) echo_frame_write(e.ram, a, static_cast<uint16_t>(echoL & ~1), static_cast<uint16_t>(echoR & ~1));
  e.firPos = (e.firPos + 1) & 7;
  e.offset++;
  if (--e.remaining == 0) {
    e.offset = 0;
    e.remaining = e.length;
  }
}

// m frames that neither write the buffer nor keep their reads: the
// position and the history index move on, the position going round from 0
// with the length once the frames left run out.
static inline void zero_fir_skip(ZeroFirEcho &e, uint32_t m) {
  if (m < e.remaining) {
    e.offset += m;
    e.remaining -= m;
  } else {
    const uint32_t x = (m - e.remaining) % e.length;
    e.offset = x;
    e.remaining = e.length - x;
  }
  e.firPos = (e.firPos + m) & 7;
}

// Zeros over n frames of the echo buffer from a, with the 16-bit wrap.
static void zero_echo_frames(uint8_t *ram, uint16_t a, uint32_t n) {
  const uint32_t bytes = n * 4;
  const uint32_t low = 0x10000u - a < bytes ? 0x10000u - a : bytes;
  memset(ram + a, 0, low);
  memset(ram, 0, bytes - low);
}

// k frames in which every voice skips: k mixes of nothing. With every FIR
// coefficient 0 as well, the buffer writes and the frames queued are all 0:
// what is left is the buffer read into the filter history, the buffer
// position and the noise, which nothing else reads in the run: each is
// worked out for the k frames at once.
static __attribute__((noinline)) void run_quiet_frames(Dsp *dsp, uint32_t k) {
  skip_quiet_voices(dsp, 0xFF, k);
  if (!fir_all_zero(dsp) || dsp->shadow) {
    const uint8_t echoGate = dsp->echoWrites ? 0xFF : 0;
    for (uint32_t i = 0; i < k; i++) finish_frame(dsp, 0, 0, 0, 0, echoGate);
    return;
  }
  // The buffer's frames from its position to its end come first (the
  // frames left, m0), then it goes round from 0 with its length. A frame
  // reads what was there before the run unless a frame before it in the
  // run wrote zeros there: one of the first stretch, or any, from the second
  // time round on. Only the last eight reads stay in the history, and the
  // writes are zeros, in the order they come.
  const uint32_t offset0 = dsp->echoOffset;
  const uint32_t m0 = dsp->echoRemaining;
  const uint32_t length = dsp->echoLength;
  const uint16_t start = dsp->echoStart;
  const bool writes = dsp->echoWrites != 0;
  const uint32_t t = k < 8 ? k : 8;
  for (uint32_t j = k - t; j < k; j++) {
    uint32_t offset;
    uint32_t round;
    if (j < m0) {
      offset = offset0 + j;
      round = 0;
    } else {
      offset = (j - m0) % length;
      round = 1 + (j - m0) / length;
    }
    const bool written = writes && (round >= 2 || (round == 1 && offset >= offset0 && offset < offset0 + m0));
    const uint16_t a = static_cast<uint16_t>(start + offset * 4);
    const uint32_t pos = (dsp->firPos + j) & 7;
    int16_t inL = 0;
    int16_t inR = 0;
    if (!written) echo_frame_read(dsp, a, inL, inR);
    dsp->firHistL[pos] = static_cast<int16_t>(inL >> 1);
    dsp->firHistR[pos] = static_cast<int16_t>(inR >> 1);
  }
  if (writes) {
    zero_echo_frames(dsp->audioRam, static_cast<uint16_t>(start + offset0 * 4), k < m0 ? k : m0);
    if (k > m0) zero_echo_frames(dsp->audioRam, start, k - m0 < length ? k - m0 : length);
  }
  // The position and the history index move on as over frames that neither
  // write nor keep their reads.
  ZeroFirEcho e = zero_fir_begin(dsp);
  zero_fir_skip(e, k);
  zero_fir_end(dsp, e);
  if (dsp->noiseRate != 0) {
    int noise = dsp->noise;
    uint32_t noiseCounter = dsp->noiseCounter;
    advance_noise(noise, noiseCounter, dsp->noiseRate, k);
    noise_put(dsp, noise, noiseCounter);
  }
  queue_silence(dsp, k);
  dsp->evenFrame ^= static_cast<uint8_t>(k & 1);
}

// What a run's frames read of the record and the mute mask, which no frame
// of a run changes: the voice mute mask, the echo writes as a byte gate, the
// soft reset, the main volumes, FLG's mute and the noise rate.
struct RunMix {
  uint8_t mask;
  uint8_t echoGate;
  bool softReset;
  int mainVolL;
  int mainVolR;
  bool mute;
  uint32_t noiseRate;
};

static inline RunMix run_mix_of(const Dsp *dsp) {
  return {g_dsp_voice_mute_mask, static_cast<uint8_t>(dsp->echoWrites ? 0xFF : 0), dsp->softReset != 0,
          dsp->mainVolL,         dsp->mainVolR,                                     dsp->mute != 0,
          dsp->noiseRate};
}

// The end of a frame of a run with every FIR coefficient 0, after its
// voices: the main mix, clamped; the echo (keep: its read stays in the
// filter history); the noise step, through the record where a playing voice
// reads the noise (otherwise it stays in the caller's locals); the output.
static inline __attribute__((always_inline)) void zero_fir_frame_end(Dsp *dsp, ZeroFirEcho &e, OutputBatch &out,
                                                                     int mainVolL, int mainVolR, bool mute,
                                                                     bool noiseRead, uint32_t noiseRate, int &noise,
                                                                     uint32_t &noiseCounter, int left, int right,
                                                                     int echoL, int echoR, bool keep) {
  int mainL = (mainVolL * left) >> 7;
  int mainR = (mainVolR * right) >> 7;
  if (mainL > 32767) mainL = 32767;
  if (mainR > 32767) mainR = 32767;
  zero_fir_echo(dsp, e, echoL, echoR, keep);
  if (noiseRead) {
    noise = dsp->noise;
    noiseCounter = dsp->noiseCounter;
  }
  step_noise(noise, noiseCounter, noiseRate);
  if (noiseRead) noise_put(dsp, noise, noiseCounter);
  output_batch_put(dsp, out, static_cast<int16_t>(mute ? 0 : mainL), static_cast<int16_t>(mute ? 0 : mainR));
}

// k frames in which the voices in `quiet` skip and the others step in
// voice order; a skipped voice's output, 0, is what the next one's
// modulation sees. With every FIR coefficient 0 the frame's end is the
// main volume, zero_fir_echo, the noise and the output.
template <bool kZeroFir>
static __attribute__((noinline)) void run_frames_skipping(Dsp *dsp, uint8_t quiet, uint32_t k) {
  skip_quiet_voices(dsp, quiet, k);
  uint8_t playing[8];
  uint8_t afterQuiet[8];  // the voice before it skips
  int count = 0;
  for (int n = 0; n < 8; n++) {
    if ((quiet >> n) & 1) continue;
    playing[count] = static_cast<uint8_t>(n);
    afterQuiet[count] = static_cast<uint8_t>((quiet >> ((n - 1) & 7)) & 1);
    count++;
  }
  const auto [mask, echoGate, softReset, mainVolL, mainVolR, mute, noiseRate] = run_mix_of(dsp);
  ZeroFirEcho e = zero_fir_begin(dsp);
  bool noiseRead = false;
  for (int j = 0; j < count; j++) noiseRead = noiseRead || dsp->voices[playing[j]].useNoise;
  int noise = dsp->noise;
  uint32_t noiseCounter = dsp->noiseCounter;
  OutputBatch out;
  out.count = 0;
  for (uint32_t i = 0; i < k; i++) {
    const uint8_t keyGate = dsp->evenFrame ? 0xFF : 0;
    const uint32_t keyWordMask = key_word_mask(keyGate != 0);
    int left = 0, right = 0, echoL = 0, echoR = 0, prevOut = 0;
    for (int j = 0; j < count; j++) {
      if (afterQuiet[j]) prevOut = 0;
      voice_step(dsp, playing[j], keyGate, echoGate, mask, keyWordMask, softReset, left, right, echoL, echoR,
                 prevOut);
    }
    if (!kZeroFir) {
      finish_frame(dsp, left, right, echoL, echoR, echoGate);
      continue;
    }
    zero_fir_frame_end(dsp, e, out, mainVolL, mainVolR, mute, noiseRead, noiseRate, noise, noiseCounter, left, right,
                       echoL, echoR, i + 8 >= k);
    dsp->evenFrame ^= 1;
  }
  if (kZeroFir) {
    output_batch_flush(dsp, out);
    zero_fir_end(dsp, e);
    noise_put(dsp, noise, noiseCounter);
  }
}

// A voice is steady while its envelope holds and no frame can key it on or
// off: direct GAIN, not released, no key-on or key-off pending, no soft
// reset, no noise. Its envelope is then the GAIN value every frame, and a
// frame in which its position stays in the block is the interpolation and
// the mix; only a frame that decodes a block (whose END can release it)
// takes the general step. Nothing but that step changes what this tests
// in a run.
static inline bool voice_steady(const Dsp *dsp, const DspVoice &v) {
  return v.useGain && v.directGain && v.envState != 4 && !v.keyOn && !v.keyOff && !v.useNoise && !dsp->softReset;
}

// What a steady voice's frames compute from, which none of them changes:
// its block, pitch and envelope, its volumes (0 where the mask mutes it)
// and the main volumes (0 under FLG's mute).
struct SteadyMix {
  const int16_t *buf;
  uint32_t pitch;
  int env;
  int volL;
  int volR;
  int heardVolL;
  int heardVolR;
};

// A steady voice's output and its two volumes' products for the frame at
// position pc. |o| is at most 2032 * 16384 >> 11 = 16256, so a volume's
// product, at most 32512, needs no clamp as the only sum, and the main
// volume's of that is at most 32512 too.
static inline __attribute__((always_inline)) int steady_out(const SteadyMix &s, uint32_t pc, int &left,
                                                            int &right) {
  // The position's bits above 15 drop out of the block index.
  const int o = static_cast<int16_t>((s.env * gauss_at(s.buf, static_cast<int>(pc >> 12), static_cast<int>(pc >> 4))) >> 11);
  left = (s.volL * o) >> 6;
  right = (s.volR * o) >> 6;
  return o;
}

#ifdef __SSE2__
// Eight 16-bit lanes times k, each product shifted right by kShift, as two
// vectors of four 32-bit lanes (lanes 0-3, then 4-7).
template <int kShift>
static inline void mul_wide(__m128i x, __m128i k, __m128i &lo, __m128i &hi) {
  const __m128i pl = _mm_mullo_epi16(x, k);
  const __m128i ph = _mm_mulhi_epi16(x, k);
  lo = _mm_srai_epi32(_mm_unpacklo_epi16(pl, ph), kShift);
  hi = _mm_srai_epi32(_mm_unpackhi_epi16(pl, ph), kShift);
}

// The same cut to 16-bit lanes: the product's high half shifted up and its
// low half's top bits, which do not overlap.
template <int kShift>
static inline __m128i mul_cut(__m128i x, __m128i k) {
  return _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epi16(x, k), 16 - kShift),
                      _mm_srli_epi16(_mm_mullo_epi16(x, k), kShift));
}

// What a steady voice at pitch $1000 computes from, in lanes. Each frame
// takes the next sample at the same fraction, so the four weights hold for
// all of its frames.
struct SteadyLanes {
  __m128i w[4];
  __m128i env16;  // the GAIN value times 16
  __m128i volL;
  __m128i volR;
  __m128i heardVolL;
  __m128i heardVolR;
  bool sameSides;  // equal volumes on both sides give equal sides
};

static inline SteadyLanes steady_lanes(const SteadyMix &s, uint32_t pc) {
  const uint16_t *w = kGaussTaps.t[(pc >> 4) & 0xFF].w;
  SteadyLanes l;
  for (int j = 0; j < 4; j++) l.w[j] = _mm_set1_epi16(static_cast<int16_t>(w[j]));
  l.env16 = _mm_set1_epi16(static_cast<int16_t>(s.env * 16));
  l.volL = _mm_set1_epi16(static_cast<int16_t>(s.volL));
  l.volR = _mm_set1_epi16(static_cast<int16_t>(s.volR));
  l.heardVolL = _mm_set1_epi16(static_cast<int16_t>(s.heardVolL));
  l.heardVolR = _mm_set1_epi16(static_cast<int16_t>(s.heardVolR));
  l.sameSides = s.volL == s.volR && s.heardVolL == s.heardVolR;
  return l;
}

// Up to c frames of a steady voice at pitch $1000 with a GAIN value under
// $800, which leave the echo alone and stay in the block, eight at once,
// frame by lane, into dst, which has room for 7 frames past c. The sum of
// the first three taps is cut to 16 bits as steady_out's; the pack with
// saturation of the whole sum is its clamp; the products after it fit 16
// bits once shifted, so their cuts are its casts. The block and its tail
// are copied with room for the lanes past its end.
static __attribute__((noinline)) uint32_t steady_span_one_step(const SteadyLanes &l, const int16_t *block,
                                                               uint32_t &pcRef, int16_t (*dst)[2], uint32_t c,
                                                               int &oRef) {
  const uint32_t pc = pcRef;
  const uint32_t inBlock = (0xFFFFu - pc) >> 12;
  if (inBlock < c) c = inBlock;
  if (c == 0) return 0;
  alignas(16) int16_t buf[32];
  memcpy(buf, block, 19 * sizeof(int16_t));
  memset(buf + 19, 0, sizeof(buf) - 19 * sizeof(int16_t));
  const int16_t *b = buf + (((pc + 0x1000u) >> 12) & 15);
  __m128i o;
  for (uint32_t f = 0; f < c; f += 8, b += 8) {
    // The first three taps summed in 16 bits are the sum's cut.
    const __m128i first3 =
        _mm_add_epi16(_mm_add_epi16(mul_cut<10>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(b)), l.w[0]),
                                    mul_cut<10>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 1)), l.w[1])),
                      mul_cut<10>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 2)), l.w[2]));
    __m128i lo3, hi3;
    mul_wide<10>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 3)), l.w[3], lo3, hi3);
    const __m128i tlo = _mm_add_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(first3, first3), 16), lo3);
    const __m128i thi = _mm_add_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(first3, first3), 16), hi3);
    // (t >> 1) * env >> 11 is the high half of (t with bit 0 clear) times
    // env * 16, which fits a lane.
    const __m128i t = _mm_and_si128(_mm_packs_epi32(tlo, thi), _mm_set1_epi16(-2));
    o = _mm_mulhi_epi16(t, l.env16);
    const __m128i left = mul_cut<7>(mul_cut<6>(o, l.volL), l.heardVolL);
    const __m128i right = l.sameSides ? left : mul_cut<7>(mul_cut<6>(o, l.volR), l.heardVolR);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + f), _mm_unpacklo_epi16(left, right));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + f + 4), _mm_unpackhi_epi16(left, right));
  }
  alignas(16) int16_t outs[8];
  _mm_store_si128(reinterpret_cast<__m128i *>(outs), o);
  oRef = outs[(c - 1) & 7];
  pcRef = pc + c * 0x1000u;
  return c;
}
#endif

// Up to c frames of a steady voice that leave the echo alone, into dst,
// stopping before a frame that enters the next block: the frames made.
// pc and o come back moved on. Out of line, so that its loop has the
// registers to itself.
static __attribute__((noinline)) uint32_t steady_span(const SteadyMix &m, uint32_t &pcRef, int16_t (*dst)[2],
                                                      uint32_t c, int &oRef) {
  const SteadyMix s = m;
  uint32_t pc = pcRef;
  int o = oRef;
  // The frames before the one that enters the next block, worked out once:
  // the loop then has one test.
  if (s.pitch != 0) {
    const uint32_t inBlock = (0xFFFFu - pc) / s.pitch;
    if (inBlock < c) c = inBlock;
  }
  int16_t(*p)[2] = dst;
  int16_t(*const end)[2] = dst + c;
  for (; p != end; p++) {
    pc += s.pitch;
    int left;
    int right;
    o = steady_out(s, pc, left, right);
    (*p)[0] = static_cast<int16_t>((s.heardVolL * left) >> 7);
    (*p)[1] = static_cast<int16_t>((s.heardVolR * right) >> 7);
  }
  pcRef = pc;
  oRef = o;
  return static_cast<uint32_t>(p - dst);
}

// A steady stretch of one voice's run: what its frames compute from, and
// the position and output they move on.
struct SteadyRun {
  SteadyMix s;
  uint32_t pc;
  int o;
#ifdef __SSE2__
  bool oneStep;  // pitch $1000 with a GAIN value under $800: eight frames at once
  SteadyLanes lanes;
#endif
};

// Muted output is a main volume of 0.
static inline __attribute__((always_inline)) SteadyRun steady_run_of(const DspVoice &v, int volL, int volR,
                                                                     bool mute, int mainVolL, int mainVolR) {
  SteadyRun r;
  r.s = {v.decodeBuf, v.pitch, v.directGainValue, volL, volR, mute ? 0 : mainVolL, mute ? 0 : mainVolR};
  r.pc = v.pitchCounter;
  r.o = 0;
#ifdef __SSE2__
  r.oneStep = r.s.pitch == 0x1000 && r.s.env < 0x800;
  r.lanes = r.oneStep ? steady_lanes(r.s, r.pc) : SteadyLanes{};
#endif
  return r;
}

// The steady frames of voice n from i to stop, into the output batch a
// batch's room at a time (flushed when full), with the echo's reads and
// writes when `echo`. A frame that enters the next block leaves the inner
// loop for its decode, which keeps the inner loop free of calls; the
// position is then taken back by 0x10000 so that the loop's step lands in
// the new block. False when an END without LOOP released the voice at 0 on
// frame i, whose position step is made and whose silent frame is the
// caller's.
static inline __attribute__((always_inline)) bool steady_frames(Dsp *dsp, int n, SteadyRun &r, ZeroFirEcho &e,
                                                                OutputBatch &out, uint32_t &i, uint32_t stop,
                                                                bool echo, bool echoOn, uint32_t keptFrom) {
  DspVoice &v = dsp->voices[n];
  const SteadyMix &s = r.s;
  const uint32_t pitch = s.pitch;
  while (i < stop) {
    const uint32_t room = OutputBatch::kFrames - out.count;
    const uint32_t c = stop - i < room ? stop - i : room;
    int16_t(*const dst)[2] = out.frames + out.count;
    uint32_t j = 0;
    for (;;) {
      if (!echo) {
#ifdef __SSE2__
        if (r.oneStep) {
          j += steady_span_one_step(r.lanes, s.buf, r.pc, dst + j, c - j, r.o);
        } else
#endif
          j += steady_span(s, r.pc, dst + j, c - j, r.o);
      } else {
        for (; j < c; j++) {
          const uint32_t next = r.pc + pitch;
          if (next > 0xFFFF) break;
          r.pc = next;
          int left;
          int right;
          r.o = steady_out(s, r.pc, left, right);
          zero_fir_echo(dsp, e, echoOn ? left : 0, echoOn ? right : 0, i + j >= keptFrom);
          dst[j][0] = static_cast<int16_t>((s.heardVolL * left) >> 7);
          dst[j][1] = static_cast<int16_t>((s.heardVolR * right) >> 7);
        }
      }
      if (j == c) break;
      decode_brr_block(dsp, n);
      if (v.envState == 4) {
        out.count += j;
        i += j;
        r.pc += pitch;
        return false;
      }
      r.pc -= 0x10000;
    }
    out.count += c;
    i += c;
    if (out.count == OutputBatch::kFrames) output_batch_flush(dsp, out);
  }
  return true;
}

// What the last of a steady stretch's frames leaves: the envelope at the
// GAIN value, ENVX and OUTX, and the voice's output.
static inline void steady_voice_put(Dsp *dsp, DspVoice &v, int n, int steadyOut) {
  v.envelope = v.directGainValue;
  uint8_t *const envOut = dsp->regs + n * 16 + 8;  // ENVX, OUTX
  envOut[0] = static_cast<uint8_t>(v.envelope >> 4);
  envOut[1] = static_cast<uint8_t>(steadyOut >> 7);
  v.sampleOut = static_cast<int16_t>(steadyOut);
}

// k frames in which one voice plays and the others skip, with every FIR
// coefficient 0. The voice before it is silent, so its modulation leaves
// its pitch as it is. While it is steady, its frames go in one loop, the
// block decodes within it, which leaves ENVX, OUTX, its output and the
// frame parity to the loop's end; the others take the general step.
static __attribute__((noinline)) void run_one_voice(Dsp *dsp, uint8_t quiet, uint32_t k) {
  skip_quiet_voices(dsp, quiet, k);
  const int n = __builtin_ctz(~quiet & 0xFFu);
  DspVoice &v = dsp->voices[n];
  const auto [mask, echoGate, softReset, mainVolL, mainVolR, mute, noiseRate] = run_mix_of(dsp);
  ZeroFirEcho e = zero_fir_begin(dsp);
  // The noise a noise voice reads is the record's; otherwise it stays in
  // locals.
  const bool noiseRead = v.useNoise != 0;
  int noise = dsp->noise;
  uint32_t noiseCounter = dsp->noiseCounter;
  // What the steady loop's mix uses: a voice the mask mutes adds nothing,
  // as with volumes of 0.
  const bool heard = !((mask >> n) & 1);
  const int volL = heard ? v.volL : 0;
  const int volR = heard ? v.volR : 0;
  const bool echoOn = v.echoEnable && echoGate;
  OutputBatch out;
  out.count = 0;
  // The run's values are captured by copy: clang 14 does not let a lambda
  // capture a structured binding by reference.
  const auto end_frame = [&, mainVolL = mainVolL, mainVolR = mainVolR, mute = mute, noiseRate = noiseRate](
                             uint32_t i, int left, int right, int echoL, int echoR) __attribute__((always_inline)) {
    zero_fir_frame_end(dsp, e, out, mainVolL, mainVolR, mute, noiseRead, noiseRate, noise, noiseCounter, left, right,
                       echoL, echoR, i + 8 >= k);
  };
  const uint32_t keptFrom = k > 8 ? k - 8 : 0;  // the frames whose reads stay in the history
  bool steadyLast = false;  // the last frame was the steady loop's
  int steadyOut = 0;
  uint32_t i = 0;
  while (i < k) {
    if (voice_steady(dsp, v)) {
      SteadyRun r = steady_run_of(v, volL, volR, mute, mainVolL, mainVolR);
      const uint32_t first = i;
      bool held;
      if (!e.echoGate) {
        // With echo writes off the frames leave the buffer alone, and only
        // the reads of the run's last eight stay in the history: after the
        // frames, the echo position moves over those before them at once
        // and those reads are made in order, before a released frame's.
        held = steady_frames(dsp, n, r, e, out, i, k, false, echoOn, keptFrom);
        const uint32_t unread = i < keptFrom ? i : (first > keptFrom ? first : keptFrom);
        zero_fir_skip(e, unread - first);
        for (uint32_t f = unread; f < i; f++) zero_fir_echo(dsp, e, 0, 0);
      } else {
        held = steady_frames(dsp, n, r, e, out, i, k, true, echoOn, keptFrom);
      }
      // A steady voice reads no noise, which then stays in locals: it
      // steps for all of these frames at once.
      advance_noise(noise, noiseCounter, noiseRate, i - first);
      dsp->evenFrame ^= static_cast<uint8_t>((i - first) & 1);
      if (i != first) {
        steadyOut = r.o;
        steadyLast = true;
      }
      v.pitchCounter = static_cast<uint16_t>(r.pc);
      if (held) break;
      // Frame i, on which the decode released the voice at 0: silent.
      le_put16(dsp->regs + n * 16 + 8, 0);  // ENVX, OUTX
      v.sampleOut = 0;
      end_frame(i, 0, 0, 0, 0);
      steadyLast = false;
      dsp->evenFrame ^= 1;
      i++;
      continue;
    }
    const uint8_t keyGate = dsp->evenFrame ? 0xFF : 0;
    int left = 0, right = 0, echoL = 0, echoR = 0, prevOut = 0;
    voice_step(dsp, n, keyGate, echoGate, mask, key_word_mask(keyGate != 0), softReset, left, right, echoL, echoR,
               prevOut);
    end_frame(i, left, right, echoL, echoR);
    dsp->evenFrame ^= 1;
    steadyLast = false;
    i++;
  }
  if (steadyLast) steady_voice_put(dsp, v, n, steadyOut);
  output_batch_flush(dsp, out);
  zero_fir_end(dsp, e);
  noise_put(dsp, noise, noiseCounter);
}

// After a look that found no voice to skip, this many frames go to
// dsp_cycle before the next one, which then costs little where every voice
// plays.
static constexpr uint32_t kQuietRecheck = 8;

void dsp_run(Dsp *dsp, uint32_t frames) {
  // A single frame costs less as itself than the look for voices that can
  // skip and a run's set-up.
  if (frames == 1) {
    dsp_cycle(dsp);
    return;
  }
  while (frames > 0) {
    const QuietStretch q = quiet_stretch(dsp, frames);
    if (q.voices == 0xFF) {
      run_quiet_frames(dsp, q.frames);
    } else if (q.voices != 0) {
      // One voice playing: nothing before it in the frame plays, so what
      // its modulation sees is 0, and its step needs no loop around it.
      const bool one = __builtin_popcount(q.voices) == 7;
      if (fir_all_zero(dsp)) {
        if (one)
          run_one_voice(dsp, q.voices, q.frames);
        else
          run_frames_skipping<true>(dsp, q.voices, q.frames);
      } else {
        run_frames_skipping<false>(dsp, q.voices, q.frames);
      }
    } else {
      const uint32_t m = frames < kQuietRecheck ? frames : kQuietRecheck;
      for (uint32_t i = 0; i < m; i++) dsp_cycle(dsp);
      frames -= m;
      continue;
    }
    frames -= q.frames;
  }
}

// ---- snapshot ---------------------------------------------------------------

// A field of the snapshot block, which is the record's image from regs on.
template <typename T>
static T block_field(const uint8_t *block, size_t record_offset) {
  T v;
  memcpy(&v, block + record_offset - offsetof(Dsp, regs), sizeof v);
  return v;
}

static bool dsp_block_valid(const uint8_t *block) {
  if (block_field<uint8_t>(block, offsetof(Dsp, firPos)) > 7) return false;
  const uint32_t ring_write = block_field<uint32_t>(block, offsetof(Dsp, ringWrite));
  if (ring_write - block_field<uint32_t>(block, offsetof(Dsp, ringRead)) > kDspRingFrames) return false;
  const uint32_t len = block_field<uint16_t>(block, offsetof(Dsp, echoLength));
  if (len != 1 && (len % 512 != 0 || len > kEchoMaxFrames || len == 0)) return false;
  const uint16_t remaining = block_field<uint16_t>(block, offsetof(Dsp, echoRemaining));
  if (remaining == 0 || static_cast<uint32_t>(block_field<uint16_t>(block, offsetof(Dsp, echoOffset))) + remaining >
                            kEchoMaxFrames)
    return false;
  return true;
}

void dsp_saveload(Dsp *dsp, RtlStateStream *stream) {
  if (!rtl_stream_loading(stream)) {
    stream->transfer(stream, dsp->regs, kDspSnapshotBlockSize);
    return;
  }
  // The block is judged where it lies in a memory stream, else in a copy
  // kept between loads; only its blocks that differ reach the live record
  // (rollback loads come a frame apart and change little).
  static uint8_t s_staging[kDspSnapshotBlockSize];
  const uint8_t *block = rtl_stream_take_in_place(stream, kDspSnapshotBlockSize);
  if (!block) {
    stream->transfer(stream, s_staging, kDspSnapshotBlockSize);
    block = s_staging;
  }
  if (!stream->failed) {
    if (dsp_block_valid(block))
      rtl_copy_changed(dsp->regs, block, kDspSnapshotBlockSize);
    else
      RtlStateStreamFail(stream);
  }
}

// ---- ring services ----------------------------------------------------------

int dsp_available(const Dsp *dsp) { return static_cast<int>(dsp->ringWrite - dsp->ringRead); }

void dsp_peek(const Dsp *dsp, int offset, int16_t *left, int16_t *right) {
  const int16_t *slot = dsp->ring[(dsp->ringRead + static_cast<uint32_t>(offset)) % kDspRingFrames];
  if (left) *left = slot[0];
  if (right) *right = slot[1];
}

static uint32_t consume(Dsp *dsp, int count) {
  if (count <= 0) return 0;
  const uint32_t avail = dsp->ringWrite - dsp->ringRead;
  const uint32_t n = static_cast<uint32_t>(count) < avail ? static_cast<uint32_t>(count) : avail;
  if (n == 0) return 0;
  const uint32_t old = dsp->ringRead;
  dsp->ringRead += n;
  audio_trace_on_consume(old, n, dsp->ringWrite - dsp->ringRead);
  return n;
}

void dsp_advance(Dsp *dsp, int count) { consume(dsp, count); }

int dsp_trimSamples(Dsp *dsp, int keep) {
  if (keep < 0) keep = 0;
  const uint32_t avail = dsp->ringWrite - dsp->ringRead;
  if (avail <= static_cast<uint32_t>(keep)) return 0;
  const uint32_t drop = avail - static_cast<uint32_t>(keep);
  dsp->ringRead += drop;
  return static_cast<int>(drop);
}

int dsp_getSamples(Dsp *dsp, int16_t *dst, int count) {
  if (count <= 0 || !dst) return 0;
  const uint32_t avail = dsp->ringWrite - dsp->ringRead;
  const uint32_t n = static_cast<uint32_t>(count) < avail ? static_cast<uint32_t>(count) : avail;
  for (uint32_t i = 0; i < n; i++) {
    const int16_t *slot = dsp->ring[(dsp->ringRead + i) % kDspRingFrames];
    dst[2 * i] = slot[0];
    dst[2 * i + 1] = slot[1];
  }
  return static_cast<int>(consume(dsp, static_cast<int>(n)));
}

uint32_t dsp_output_ring_write(const Dsp *dsp) { return dsp ? dsp->ringWrite : 0; }

void dsp_output_ring_set_write(Dsp *dsp, uint32_t write) {
  if (!dsp) return;
  const int32_t ahead = static_cast<int32_t>(write - dsp->ringRead);
  if (ahead < 0)
    dsp->ringWrite = dsp->ringRead;
  else if (static_cast<uint32_t>(ahead) > kDspRingFrames)
    dsp->ringWrite = dsp->ringRead + kDspRingFrames;  // never more than the ring holds
  else
    dsp->ringWrite = write;
}

void dsp_output_ring_save(const Dsp *dsp, uint8_t *buf) {
  if (!dsp || !buf) return;
  memcpy(buf, dsp->ring, sizeof(dsp->ring));
  le_put32(buf + sizeof(dsp->ring), dsp->ringWrite);
  le_put32(buf + sizeof(dsp->ring) + 4, dsp->ringRead);
}

bool dsp_output_ring_restore(Dsp *dsp, const uint8_t *buf) {
  if (!dsp || !buf) return false;
  const uint32_t w = le_get32(buf + sizeof(dsp->ring));
  const uint32_t r = le_get32(buf + sizeof(dsp->ring) + 4);
  if (w - r > kDspRingFrames) return false;
  memcpy(dsp->ring, buf, sizeof(dsp->ring));
  dsp->ringWrite = w;
  dsp->ringRead = r;
  return true;
}
