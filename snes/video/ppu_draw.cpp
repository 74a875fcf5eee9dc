// Frame-buffer binding and the line compositor: sprites, windows, colour
// math, brightness and the 32-bit output row. The background layers are
// drawn by ppu_draw_bg.cpp.
//
// Sections, in file order: line buffers and tables; sprites; windows, colour
// math and the output row; render state, drawing set-up, extra objects and
// windows; the line: overlay rows, sprite evaluation, backdrop and
// compositing.
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/env_switches.h"
#include "platform/platform.h"
#include "snes/video/ppu.h"
#include "snes/video/ppu_lanes.h"
#include "snes/video/ppu_render.h"

uint8_t g_snes_ppu_dbg_layer_mask = 0xFF;

namespace {

// Sprite sizes (small, large) by OBSEL bits 5-7.
constexpr uint8_t kSpriteSizes[8][2] = {{8, 16}, {8, 32}, {8, 64}, {16, 32},
                                        {16, 64}, {32, 64}, {16, 32}, {16, 32}};

constexpr int kMaxSpritesPerLine = 32;
constexpr int kMaxSpriteTilesPerLine = 34;

// TARVEX_LAYER_MASK, read at the first PpuBeginDrawing of each switch setting.
uint32_t s_layer_mask_read = 0;
int s_edge_clip = -1;  // TARVEX_WS_OBJ_EDGE_CLIP, read at the first sprite tile

// TARVEX_WS_OBJ_EDGE_CLIP once read: every sprite drawer reads it at its
// first tile, so the switch is taken at the same moment whichever draws.
inline __attribute__((always_inline)) void LatchEdgeClip() {
  if (s_edge_clip < 0) {
    const char *v = env_switch_text(kEnvWsObjEdgeClip);
    s_edge_clip = (!v || v[0] != '0') ? 1 : 0;
  }
}

struct ListedSprite {
  uint8_t index;
  int16_t x;
  uint8_t size;
  uint8_t dy;
};

typedef uint16_t V8u16Fill __attribute__((vector_size(16)));

// ---- line buffers and tables ------------------------------------------------

// Thirty-two entries per step: every line fills two or three of these
// buffers.
void FillLine(uint16_t *line, int from, int to, uint16_t value) {
  const V8u16Fill eight = {value, value, value, value, value, value, value, value};
  int i = from;
  for (; i + 32 <= to; i += 32) {
    memcpy(line + i, &eight, sizeof eight);
    memcpy(line + i + 8, &eight, sizeof eight);
    memcpy(line + i + 16, &eight, sizeof eight);
    memcpy(line + i + 24, &eight, sizeof eight);
  }
  for (; i + 8 <= to; i += 8) memcpy(line + i, &eight, sizeof eight);
  for (; i < to; i++) line[i] = value;
}

inline int Expand5(int v) { return (v << 3) | (v >> 2); }

void RebuildBrightness(PpuRenderState &r, int b) {
  uint8_t *t = r.colorTable;
  for (int v = 0; v < 32; v++) t[v] = uint8_t(Expand5(v) * b / 15);
  for (int v = 32; v < 63; v++) t[v] = t[31];
  for (int s = 0; s < 64; s++) t[kPpuHalfTableBase + s] = uint8_t(Expand5(s >> 1) * b / 15);
}

void RebuildMosaic(PpuRenderState &r, int size) {
  uint8_t *t = r.colorTable + kPpuMosaicTableBase;
  for (int x = 0; x < 256; x++) t[x] = uint8_t(x - x % size);
}

// ---- sprites -----------------------------------------------------------------

// Bit i of byte i / 8 of a sprite hint set.
inline bool HintBit(const uint8_t *hints, int i) { return (hints[i >> 3] >> (i & 7)) & 1; }

// A sprite's X: past the right margin, or past the picture when the right
// hints leave the sprite out, it wraps to the left.
inline int SpriteX(const Ppu *ppu, int i) {
  const PpuRenderState &r = ppu->render;
  int hi = (ppu->highOam[i >> 2] >> ((i & 3) * 2)) & 1;
  int x = (hi << 8) | (ppu->oam[i * 2] & 0xFF);
  if (x > 255 + r.extraRight || (x > 255 && r.rightHintsOn && !HintBit(r.rightHints, i))) x -= 512;
  return x;
}

// The same without right hints.
inline int SpriteXPlain(const Ppu *ppu, int i) {
  int hi = (ppu->highOam[i >> 2] >> ((i & 3) * 2)) & 1;
  int x = (hi << 8) | (ppu->oam[i * 2] & 0xFF);
  if (x > 255 + ppu->render.extraRight) x -= 512;
  return x;
}

inline bool InHudRange(const PpuRenderState &r, int i) {
  return (r.hudOamCount && i >= r.hudOamFirst && i < r.hudOamFirst + r.hudOamCount) ||
         (r.hudOamCount2 && i >= r.hudOamFirst2 && i < r.hudOamFirst2 + r.hudOamCount2);
}

// A HUD sprite's X: left of the HUD band it moves into the left margin,
// from the band's right bound on into the right margin.
inline int HudSpriteX(const PpuRenderState &r, int i, int y, int x) {
  if (!r.hudOamLine || x < 0 || !(y < r.hudOamLine || y >= 0xE0) || !InHudRange(r, i)) return x;
  const bool always = (r.hudSplitLine & 0x80) != 0;
  if (x < r.hudLeft) return x - (always ? r.extraSpace : r.extraLeft);
  if (x >= r.hudRight && x <= 255) return x + (always ? r.extraSpace : r.extraRight);
  return x;
}

inline int SpriteLarge(const Ppu *ppu, int i) {
  return (ppu->highOam[i >> 2] >> ((i & 3) * 2 + 1)) & 1;
}

// What the last full history pass of a PPU read and left: the OAM, what a
// sprite's X depends on besides, and the positions and identities it stored.
// One per thread, as each thread draws its own machine.
struct HistoryPass {
  const Ppu *ppu;
  uint16_t extraRight;
  uint8_t rightHintsOn;
  uint8_t rightHints[16];
  uint8_t oam[512 + 32];  // the low table, then the high table
  int16_t x[128];
  uint32_t identity[128];
};
thread_local HistoryPass t_history;

// Whether a history pass now would find every sprite valid, at the X and
// with the identity it holds: the OAM and the X terms are those of the last
// full pass, and the PPU's history is the one that pass left (a state load
// may have put back another).
bool HistoryUnchanged(const Ppu *ppu) {
  const HistoryPass &h = t_history;
  const PpuRenderState &r = ppu->render;
  if (h.ppu != ppu || h.extraRight != r.extraRight || h.rightHintsOn != r.rightHintsOn ||
      (r.rightHintsOn && memcmp(h.rightHints, r.rightHints, sizeof h.rightHints) != 0))
    return false;
  uint64_t valid = ~0ull;
  for (int k = 0; k < 16; k += 8) {
    uint64_t v;
    memcpy(&v, ppu->historyValid + k, 8);
    valid &= v;
  }
  return valid == ~0ull && memcmp(h.oam, ppu->oam, sizeof h.oam) == 0 &&
         memcmp(h.x, ppu->objXHistory, sizeof h.x) == 0 &&
         memcmp(h.identity, ppu->objIdentity, sizeof h.identity) == 0;
}

// Once per frame: remember each sprite's X and count down the edge counters
// of sprites that keep their identity, so wrapped sprites stay on their side.
__attribute__((noinline)) void SpriteHistoryPass(Ppu *ppu, int line) {
  if (HistoryUnchanged(ppu)) {
    // No sprite moved or changed: the pass would only count the counters down.
    for (int i = 0; i < 128; i++) ppu->edgeCounter[i] = uint8_t(ppu->edgeCounter[i] ? ppu->edgeCounter[i] - 1 : 0);
    ppu->lastLine = int16_t(line);
    return;
  }
  for (int i = 0; i < 128; i++) {
    int x = SpriteX(ppu, i);
    uint32_t identity = (uint32_t(SpriteLarge(ppu, i)) << 24) |
                        (uint32_t(ppu->oam[i * 2 + 1]) << 8) | (ppu->oam[i * 2] >> 8);
    uint8_t bit = uint8_t(1u << (i & 7));
    if ((ppu->historyValid[i >> 3] & bit) && ppu->objIdentity[i] == identity) {
      int d = x - ppu->objXHistory[i];
      if (d != 0 && d >= -31 && d <= 31)
        ppu->edgeCounter[i] = 4;
      else if (ppu->edgeCounter[i])
        ppu->edgeCounter[i]--;
    } else {
      ppu->edgeCounter[i] = 0;
      ppu->historyValid[i >> 3] |= bit;
    }
    ppu->objXHistory[i] = int16_t(x);
    ppu->objIdentity[i] = identity;
  }
  ppu->lastLine = int16_t(line);
  HistoryPass &h = t_history;
  h.ppu = ppu;
  h.extraRight = ppu->render.extraRight;
  h.rightHintsOn = ppu->render.rightHintsOn;
  memcpy(h.rightHints, ppu->render.rightHints, sizeof h.rightHints);
  memcpy(h.oam, ppu->oam, sizeof h.oam);
  memcpy(h.x, ppu->objXHistory, sizeof h.x);
  memcpy(h.identity, ppu->objIdentity, sizeof h.identity);
}

inline void UpdateSpriteHistory(Ppu *ppu, int line) {
  if (!(ppu->lastLine < 0 || line < ppu->lastLine || (line == 0 && ppu->lastLine != 0))) {
    ppu->lastLine = int16_t(line);
    return;
  }
  SpriteHistoryPass(ppu, line);
}

// Bit k of a bitplane byte moved to bit 0 of nibble 7 - k (the pixel it
// shows at), or of nibble k for a flipped sprite.
struct PlaneSpread {
  uint32_t plain[256], flipped[256];
};
constexpr PlaneSpread MakePlaneSpread() {
  PlaneSpread t{};
  for (int b = 0; b < 256; b++)
    for (int k = 0; k < 8; k++)
      if ((b >> k) & 1) {
        t.plain[b] |= 1u << (4 * (7 - k));
        t.flipped[b] |= 1u << (4 * k);
      }
  return t;
}
constexpr PlaneSpread kPlaneSpread = MakePlaneSpread();

typedef uint8_t V4u8 __attribute__((vector_size(4)));
using ppu_lanes::V8u8;
using ppu_lanes::V8u16;
typedef uint32_t V4u32 __attribute__((vector_size(16)));

using ppu_lanes::SameEight;

// GCC would pack eight looked-up colours into vector registers before
// storing them, which takes more instructions than eight plain stores.
#if defined(__GNUC__) && !defined(__clang__)
#define KVL_SCALAR_STORES __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define KVL_SCALAR_STORES
#endif

// A sprite row's eight colours (pixel px in nibble px) as eight lanes.
inline V8u16 SpriteRowColours(uint32_t pixels) {
  const uint32_t even = pixels & 0x0F0F0F0Fu, odd = (pixels >> 4) & 0x0F0F0F0Fu;
  V4u8 e4, o4;
  memcpy(&e4, &even, 4);
  memcpy(&o4, &odd, 4);
  const V8u8 c8 = __builtin_shufflevector(e4, o4, 0, 4, 1, 5, 2, 6, 3, 7);
  return __builtin_convertvector(c8, V8u16);
}

// Eight sprite colours into eight objLine entries at once: every opaque
// pixel takes its column.
inline void MergeSpriteColours8(uint16_t *d, V8u16 c, uint16_t entryBase) {
  V8u16 cur;
  memcpy(&cur, d, 16);
  const V8u16 take = (V8u16)(c != 0);
  const V8u16 out = ((c + entryBase) & take) | (cur & ~take);
  memcpy(d, &out, 16);
}

// A sprite row's eight colours at column `col` of objLine: whole where the
// group lies inside the line, else pixel by pixel up to its ends.
__attribute__((always_inline)) inline void PlaceSpriteColours8(uint16_t *objLine, int col, V8u16 colours, uint16_t entryBase) {
  if (col >= -kPpuLineOrigin && col + 8 <= kPpuLineEntries - kPpuLineOrigin) [[likely]] {
    MergeSpriteColours8(objLine + col + kPpuLineOrigin, colours, entryBase);
  } else {
    for (int px = 0; px < 8; px++) {
      const int x = col + px;
      if (!colours[px] || x < -kPpuLineOrigin || x >= kPpuLineEntries - kPpuLineOrigin) continue;
      objLine[x + kPpuLineOrigin] = uint16_t(entryBase + colours[px]);
    }
  }
}

inline void MergeSpriteRow8(uint16_t *d, uint32_t pixels, uint16_t entryBase) {
  MergeSpriteColours8(d, SpriteRowColours(pixels), entryBase);
}

// A sprite's objLine entry base by attribute bits 9-13 (palette, priority):
// the tag of its priority and palette class, then 128 + palette x 16.
struct SpriteEntryBases {
  uint16_t base[32];
};
constexpr SpriteEntryBases MakeSpriteEntryBases() {
  SpriteEntryBases t{};
  for (int i = 0; i < 32; i++) {
    const int palette = i & 7, priority = i >> 3;
    t.base[i] = uint16_t((((priority << 6) | 0x24 | (palette < 4 ? 2 : 0)) << 8) | (128 + palette * 16));
  }
  return t;
}
constexpr SpriteEntryBases kSpriteEntryBases = MakeSpriteEntryBases();

// The sprites whose own rows meet each picture line, one bit per sprite,
// for the OAM and the size mode they were built from;
// lines reuse them while neither changes. One per thread, as each thread
// draws its own machine.
// With them, the plain evaluation's outcome per line (range flag, time
// flag, any sprite) for the registers it depended on, so that a line whose
// sprites are only evaluated repeats no work from one frame to the next.
struct SpriteCandidates {
  const Ppu *ppu;
  int sizeMode;         // OBSEL bits 5-7, plus 8 with interlace
  int lastLine;         // the line that last asked
  uint32_t oamWrites;   // the PPU's OAM write count then
  uint8_t oam[512 + 32];  // the low table, then the high table
  uint64_t lines[225][2];
  // Per line: how many sprites' rows meet it and how many tiles across
  // they have together.
  uint16_t count[225];
  uint16_t tiles[225];
  uint64_t outcomeKey[225];  // 0: none
  uint8_t outcome[225];      // bit 0 range, bit 1 time, bit 2 any
  // Per sprite, from the same OAM and size mode: X before the wrap (0-511),
  // Y and the size in pixels.
  uint16_t xRaw[128];
  uint8_t y[128];
  uint8_t size[128];
  // What drawing takes from each sprite's attributes, for the same OAM and
  // the name bits (OBSEL bits 0-4) in drawNames (0xFF: not built): the word
  // address of its tile row 0 less the tile column (bits 0-14), its
  // objLine entry base, and its tile column (bits 0-3) and flips (bit 4
  // horizontal, bit 5 vertical).
  uint8_t drawNames;
  uint16_t rowBase[128];
  uint16_t entryBase[128];
  uint8_t tileFlags[128];
};
thread_local SpriteCandidates t_candidates;
static_assert(offsetof(Ppu, highOam) == offsetof(Ppu, oam) + 512, "the high table follows the low table");

// The candidates rebuilt unless the PPU, the size mode and the OAM are the
// ones they were built from.
__attribute__((noinline)) void RefreshCandidates(const Ppu *ppu, int sizeMode) {
  SpriteCandidates &c = t_candidates;
  if (c.ppu != ppu || c.sizeMode != sizeMode || memcmp(c.oam, ppu->oam, sizeof c.oam) != 0) {
    c.ppu = ppu;
    c.sizeMode = sizeMode;
    memcpy(c.oam, ppu->oam, sizeof c.oam);
    memset(c.lines, 0, sizeof c.lines);
    memset(c.count, 0, sizeof c.count);
    memset(c.tiles, 0, sizeof c.tiles);
    memset(c.outcomeKey, 0, sizeof c.outcomeKey);
    c.drawNames = 0xFF;
    const uint8_t *sizes = kSpriteSizes[sizeMode & 7];
    const int shift = sizeMode >> 3;  // interlace: half the rows
    for (int i = 0; i < 128; i++) {
      const int y = ppu->oam[i * 2] >> 8;
      const int size = sizes[SpriteLarge(ppu, i)];
      c.xRaw[i] = uint16_t((((ppu->highOam[i >> 2] >> ((i & 3) * 2)) & 1) << 8) | (ppu->oam[i * 2] & 0xFF));
      c.y[i] = uint8_t(y);
      c.size[i] = uint8_t(size);
      const int rows = size >> shift;
      const int across = size >> 3;
      const uint64_t bit = 1ull << (i & 63);
      uint64_t *word = &c.lines[0][i >> 6];  // its word of line 0
      // Lines y + 1 .. y + rows, the part past line 256 wrapped to line 1.
      auto cover = [&](int from, int to) __attribute__((always_inline)) {
        for (int l = from; l <= to; l++) {
          word[2 * l] |= bit;
          c.count[l]++;
          c.tiles[l] = uint16_t(c.tiles[l] + across);
        }
      };
      cover(y + 1, y + rows < 224 ? y + rows : 224);
      if (y + rows > 256) cover(1, y + rows - 256);
    }
  }
}

// The sprites whose own rows (by their size bit and the size mode) cover
// the line: exactly those the evaluation lists before its X tests.
inline __attribute__((always_inline)) const uint64_t *CandidatesOf(const Ppu *ppu, int line, int sizeMode) {
  SpriteCandidates &c = t_candidates;
  // Between two lines of one draw the OAM changes only through its data
  // port or a load, which count as OAM writes: the next line with no new
  // write needs no comparison. A frame's first line, or any other order of
  // lines, compares the tables.
  const bool continues = c.ppu == ppu && c.sizeMode == sizeMode && line > 1 && line == c.lastLine + 1 &&
                         c.oamWrites == ppu->oamWriteCount;
  c.lastLine = line;
  c.oamWrites = ppu->oamWriteCount;
  if (!continues) RefreshCandidates(ppu, sizeMode);
  return c.lines[line];
}

// What the plain evaluation of a line depends on besides the OAM: sizes,
// interlace, the limits, the rotation start and the margins. Never 0.
// Bits 0-6 the rotation start, 7 interlace, 8 no limits, 9-11 the sizes,
// 12 always set, 32-63 the margins as one word.
static_assert(offsetof(PpuRenderState, extraRight) == offsetof(PpuRenderState, extraLeft) + 2,
              "the margins read as one word");
static_assert(kPpuRenderNoSpriteLimits == 8u, "the no-limits flag is bit 3");
inline __attribute__((always_inline)) uint64_t PlainOutcomeKey(const Ppu *ppu) {
  const PpuRenderState &r = ppu->render;
  const uint32_t first = (ppu->oamaddh & 0x80) ? (ppu->oamaddl >> 1) : 0;
  uint32_t margins;
  memcpy(&margins, &r.extraLeft, sizeof margins);
  return uint64_t(margins) << 32 | 1u << 12 | uint32_t(ppu->obsel >> 5) << 9 |
         (r.renderFlags & kPpuRenderNoSpriteLimits) << 5 | uint32_t(ppu->setini & 2) << 6 | first;
}

// Byte k of kByteSpread.plain[b] is bit 7 - k of b (pixel k of a bit plane,
// left to right, on a little-endian host); .flipped mirrors the row.
struct ByteSpread {
  uint64_t plain[256], flipped[256];
};
constexpr ByteSpread MakeByteSpread() {
  ByteSpread t{};
  for (int b = 0; b < 256; b++)
    for (int k = 0; k < 8; k++) {
      t.plain[b] |= uint64_t((b >> (7 - k)) & 1) << (8 * k);
      t.flipped[b] |= uint64_t((b >> k) & 1) << (8 * k);
    }
  return t;
}
constexpr ByteSpread kByteSpread = MakeByteSpread();
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "tile rows are decoded as bytes of a word");

template <bool kWs, bool kDraw>
bool DrawSpriteLine(Ppu *ppu, int line);

// Decoded sprite tile rows by word address and flip, for the VRAM they were
// decoded from: sprites of one tile stacked or in a row show its rows on
// the lines that follow. Kept while the lines of one draw follow each other with no VRAM
// write between them (VRAM changes between two lines only through its data
// port or a load, which count as VRAM writes); emptied at a frame's first
// line or any other order of lines. One per thread, as each thread draws
// its own machine.
struct SpriteRowCache {
  const Ppu *ppu;
  int lastLine;          // the line that last asked
  uint32_t vramWrites;   // the PPU's VRAM write count then
  uint32_t key[64];      // row key + 1; 0: empty
  V8u16 colours[64];
};
thread_local SpriteRowCache t_spriteRows;

// The row cache for this line, emptied unless the line continues the last.
inline __attribute__((always_inline)) SpriteRowCache &SpriteRowsFor(const Ppu *ppu, int line) {
  SpriteRowCache &c = t_spriteRows;
  if (!(c.ppu == ppu && line > 1 && line == c.lastLine + 1 && c.vramWrites == ppu->vramWriteCount)) {
    memset(c.key, 0, sizeof c.key);
    c.ppu = ppu;
    c.vramWrites = ppu->vramWriteCount;
  }
  c.lastLine = line;
  return c;
}

// The eight colours of the sprite tile row at VRAM word ADDR (with its
// flip), decoded into the row cache the first time the line's draw asks.
inline __attribute__((always_inline)) V8u16 CachedSpriteRow(SpriteRowCache &rows, const Ppu *ppu, int addr,
                                                             bool hflip) {
  const uint32_t rowKey = uint32_t(addr << 1 | (hflip ? 1 : 0)) + 1;
  // Rows of one tile (8 words apart from the next tile) spread over the
  // slots by their row and tile.
  const int slot = (addr ^ (addr >> 4) ^ (addr >> 9) ^ (hflip ? 32 : 0)) & 63;
  if (rows.key[slot] != rowKey) {
    const uint64_t *spread = hflip ? kByteSpread.flipped : kByteSpread.plain;
    const uint16_t w0 = ppu->vram[addr], w1 = ppu->vram[(addr + 8) & 0x7FFF];
    const uint64_t px = spread[w0 & 0xFF] | spread[w0 >> 8] << 1 | spread[w1 & 0xFF] << 2 | spread[w1 >> 8] << 3;
    V8u8 px8;
    memcpy(&px8, &px, 8);
    rows.colours[slot] = __builtin_convertvector(px8, V8u16);
    rows.key[slot] = rowKey;
  }
  return rows.colours[slot];
}

// Eight sprite colours into eight picture entries of objLine where no
// sprite of the line drew yet (the entry still holds the backdrop).
inline void MergeSpriteColoursUnder8(uint16_t *d, V8u16 c, uint16_t entryBase) {
  V8u16 cur;
  memcpy(&cur, d, 16);
  const V8u16 backdrop = {kPpuBackdropEntry, kPpuBackdropEntry, kPpuBackdropEntry, kPpuBackdropEntry,
                          kPpuBackdropEntry, kPpuBackdropEntry, kPpuBackdropEntry, kPpuBackdropEntry};
  const V8u16 take = (V8u16)(c != 0) & (V8u16)(cur == backdrop);
  const V8u16 out = ((c + entryBase) & take) | (cur & ~take);
  memcpy(d, &out, 16);
}

// DrawPlainSprites for a line with no margins on which neither limit can
// be reached (at most 32 sprites meet it, with at most 34 tiles across
// together) and the evaluation starts at sprite 0: every sprite in range
// is drawn, so they are drawn in evaluation order, each pixel into a column
// no earlier sprite took, with no list. The picture's entries hold the
// backdrop until a sprite takes them, as the line's fill leaves them; the
// seven columns past each edge a tile may reach keep their own mask.
bool DrawSpritesInOrder(Ppu *ppu, int line, const uint64_t *cand) {
  PpuRenderState &r = ppu->render;
  SpriteCandidates &c = t_candidates;
  if (c.drawNames != (ppu->obsel & 0x1F)) {
    // The candidates' OAM is the PPU's: any write since rebuilt them.
    const int base = (ppu->obsel & 7) * 8192;
    const int nameBase[2] = {base, base + (((ppu->obsel >> 3) & 3) + 1) * 4096};
    for (int i = 0; i < 128; i++) {
      const uint16_t attr = ppu->oam[i * 2 + 1];
      const int tile = attr & 0xFF;
      c.rowBase[i] = uint16_t((nameBase[(attr >> 8) & 1] + (((tile >> 4) & 15) << 8)) & 0x7FFF);
      c.entryBase[i] = kSpriteEntryBases.base[(attr >> 9) & 31];
      c.tileFlags[i] = uint8_t((tile & 15) | ((attr >> 10) & 0x30));
    }
    c.drawNames = uint8_t(ppu->obsel & 0x1F);
  }
  const bool interlace = (ppu->setini & 2) != 0;
  const int lineY = line - 1;
  const int rowShift = interlace ? 1 : 0, rowAdd = interlace ? 1 - ppu->fieldFlag : 0;
  SpriteRowCache &rows = SpriteRowsFor(ppu, line);
  uint16_t *objLine = r.objLine + kPpuLineOrigin;
  uint32_t edgeTaken = 0;  // bit x + 8 for x -7..-1, bit x - 248 for 256..262
  bool any = false;
  for (int w = 0; w < 2; w++) {
    for (uint64_t bits = cand[w]; bits; bits &= bits - 1) {
      const int i = w * 64 + __builtin_ctzll(bits);
      int x = c.xRaw[i];
      if (x > 255) x -= 512;
      const int size = c.size[i];
      if (x + size <= 0) continue;
      any = true;
      const int flags = c.tileFlags[i];
      int row = (((lineY - c.y[i]) & 255) << rowShift) + rowAdd;
      if (flags & 0x20) row = size - 1 - row;
      const int tile = flags & 15;
      const int rowBase = c.rowBase[i] + ((row >> 3) << 8) + (row & 7);
      const uint16_t entryBase = c.entryBase[i];
      const bool hflip = (flags & 0x10) != 0;
      const int across = size >> 3;
      int col = x;
      for (int t = 0; t < across; t++, col += 8) {
        if (col <= -8 || col > 255) continue;
        LatchEdgeClip();
        const int addr = (rowBase + (((tile + (hflip ? across - 1 - t : t)) & 15) << 4)) & 0x7FFF;
        const V8u16 colours = CachedSpriteRow(rows, ppu, addr, hflip);
        if (SameEight(colours, V8u16{})) continue;
        if (col >= 0 && col <= 248) {
          MergeSpriteColoursUnder8(objLine + col, colours, entryBase);
          continue;
        }
        for (int px = 0; px < 8; px++) {
          const int xx = col + px;
          if (!colours[px]) continue;
          if (xx >= 0 && xx < 256) {
            if (objLine[xx] == kPpuBackdropEntry) objLine[xx] = uint16_t(entryBase + colours[px]);
            continue;
          }
          const uint32_t bit = 1u << (xx < 0 ? xx + 8 : xx - 248);
          if (edgeTaken & bit) continue;
          edgeTaken |= bit;
          objLine[xx] = uint16_t(entryBase + colours[px]);
        }
      }
    }
  }
  return any;
}

// The drawing evaluation of a line with nothing but the sprites themselves
// (no HUD sprites or hints, no extra objects, no sprite capture): the same
// listing, limits and drawing order as DrawSpriteLine, over the per-sprite
// X, Y and size the candidates hold. A tile row's colours are decoded once
// for the sprites that share it.
inline __attribute__((always_inline)) bool DrawPlainSprites(Ppu *ppu, int line) {
  PpuRenderState &r = ppu->render;
  const bool unlimited = (r.renderFlags & kPpuRenderNoSpriteLimits) != 0;
  const int extraLeft = r.extraLeft, right = 255 + r.extraRight;
  const int first = (ppu->oamaddh & 0x80) ? (ppu->oamaddl >> 1) : 0;
  const bool interlace = (ppu->setini & 2) != 0;
  const uint64_t *cand = CandidatesOf(ppu, line, (ppu->obsel >> 5) | (interlace ? 8 : 0));
  const SpriteCandidates &c = t_candidates;

  struct Listed {
    uint8_t index, size, dy;
    int16_t x;
  };
  Listed list[kMaxSpritesPerLine];
  int count = 0;
  const int lineY = line - 1;
  // Lists sprite i when it reaches the line's columns; false once the list
  // is full (the range flag set).
  auto consider = [&](int i) __attribute__((always_inline)) {
    int x = c.xRaw[i];
    if (x > right) x -= 512;
    const int size = c.size[i];
    if (x + size <= -extraLeft) return true;
    if (count == kMaxSpritesPerLine) {
      ppu->rangeOver = 1;
      return false;
    }
    list[count++] = Listed{uint8_t(i), uint8_t(size), uint8_t((lineY - c.y[i]) & 255), int16_t(x)};
    return true;
  };
  // Without the limits the list is unbounded: the general evaluation.
  if (unlimited) return DrawSpriteLine<false, true>(ppu, line);
  if (first == 0 && !(r.extraLeft | r.extraRight | r.extraSpace) && c.count[line] <= kMaxSpritesPerLine &&
      c.tiles[line] <= kMaxSpriteTilesPerLine)
    return DrawSpritesInOrder(ppu, line, cand);
  if (first == 0) {
    bool open = true;
    for (int w = 0; w < 2 && open; w++)
      for (uint64_t bits = cand[w]; bits && open; bits &= bits - 1) open = consider(w * 64 + __builtin_ctzll(bits));
  } else {
    unsigned __int128 order = (unsigned __int128)cand[1] << 64 | cand[0];
    order = order >> first | order << (128 - first);
    while (order) {
      const uint64_t low = uint64_t(order);
      const int n = low ? __builtin_ctzll(low) : 64 + __builtin_ctzll(uint64_t(order >> 64));
      order &= order - 1;
      if (!consider((first + n) & 127)) break;
    }
  }

  const int base = (ppu->obsel & 7) * 8192;
  const int nameBase[2] = {base, base + (((ppu->obsel >> 3) & 3) + 1) * 4096};
  // A sprite's row: dy, or with sprite interlace 2 dy + 1 - the field.
  const int rowShift = interlace ? 1 : 0, rowAdd = interlace ? 1 - ppu->fieldFlag : 0;
  int tiles = 0;
  SpriteRowCache &rows = SpriteRowsFor(ppu, line);
  for (int k = count - 1; k >= 0; k--) {
    const Listed &s = list[k];
    const uint16_t attr = ppu->oam[s.index * 2 + 1];
    int row = (s.dy << rowShift) + rowAdd;
    if (attr & 0x8000) row = s.size - 1 - row;
    const int tile = attr & 0xFF;
    // The word address of the sprite's tile row, less its tile column.
    const int rowBase = nameBase[(attr >> 8) & 1] + ((((tile >> 4) & 15) + (row >> 3)) << 8) + (row & 7);
    const uint16_t entryBase = kSpriteEntryBases.base[(attr >> 9) & 31];
    const bool hflip = (attr & 0x4000) != 0;
    const int across = s.size >> 3;
    int col = s.x;
    for (int t = 0; t < across; t++, col += 8) {
      if (col <= -extraLeft - 8 || col > right) continue;
      if (++tiles > kMaxSpriteTilesPerLine) {
        ppu->timeOver = 1;
        return true;
      }
      LatchEdgeClip();
      const int addr = (rowBase + (((tile + (hflip ? across - 1 - t : t)) & 15) << 4)) & 0x7FFF;
      const V8u16 colours = CachedSpriteRow(rows, ppu, addr, hflip);
      if (SameEight(colours, V8u16{})) continue;
      // PlaceSpriteColours8 written out: as a call, the plain loop lays out
      // worse (a quarter of a percent of a busy frame).
      if (col >= -kPpuLineOrigin && col + 8 <= kPpuLineEntries - kPpuLineOrigin) {
        MergeSpriteColours8(r.objLine + col + kPpuLineOrigin, colours, entryBase);
        continue;
      }
      for (int px = 0; px < 8; px++) {
        const int x = col + px;
        if (!colours[px] || x < -kPpuLineOrigin || x >= kPpuLineEntries - kPpuLineOrigin) continue;
        r.objLine[x + kPpuLineOrigin] = uint16_t(entryBase + colours[px]);
      }
    }
  }
  return count > 0;
}

// Evaluates the sprites of `line`: sets the range and time flags as the
// console does and, with kDraw, draws them into objLine. Returns whether any
// sprite was listed. kWs: the HUD sprites or the sprite hints are set (the
// plain instance tests none of them).
template <bool kWs, bool kDraw>
bool DrawSpriteLine(Ppu *ppu, int line) {
  PpuRenderState &r = ppu->render;
  const bool unlimited = (r.renderFlags & kPpuRenderNoSpriteLimits) != 0;
  const int extraLeft = r.extraLeft, extraRight = r.extraRight;
  const int first = (ppu->oamaddh & 0x80) ? (ppu->oamaddl >> 1) : 0;
  const bool interlace = (ppu->setini & 2) != 0;
  const uint8_t *sizes = kSpriteSizes[ppu->obsel >> 5];

  // Most sprites are off the line: the candidates leave them unread. Every
  // candidate's row lies inside its own size.
  const uint64_t *cand = CandidatesOf(ppu, line, (ppu->obsel >> 5) | (interlace ? 8 : 0));
  // The plain evaluation without drawing depends on these alone (besides
  // the OAM the candidates were built from).
  const uint64_t outcomeKey = kWs || kDraw ? 0 : PlainOutcomeKey(ppu);
  if (outcomeKey && t_candidates.outcomeKey[line] == outcomeKey) {
    const uint8_t o = t_candidates.outcome[line];
    if (o & 1) ppu->rangeOver = 1;
    if (o & 2) ppu->timeOver = 1;
    return (o & 4) != 0;
  }
  auto remember = [&](bool range, bool time, bool any) {
    if (!outcomeKey) return;
    t_candidates.outcomeKey[line] = outcomeKey;
    t_candidates.outcome[line] = uint8_t((range ? 1 : 0) | (time ? 2 : 0) | (any ? 4 : 0));
  };
  if constexpr (!kWs && !kDraw) {
    // No more candidates than the evaluation lists and no more tiles across
    // them all than it fetches: neither flag can be set, and the line has
    // sprites where one candidate passes the evaluation's X test.
    const SpriteCandidates &c = t_candidates;
    if (c.count[line] <= kMaxSpritesPerLine && c.tiles[line] <= kMaxSpriteTilesPerLine) {
      bool any = false;
      for (int w = 0; w < 2 && !any; w++)
        for (uint64_t bits = cand[w]; bits && !any; bits &= bits - 1) {
          const int i = w * 64 + __builtin_ctzll(bits);
          any = SpriteXPlain(ppu, i) + sizes[SpriteLarge(ppu, i)] > -extraLeft;
        }
      remember(false, false, any);
      return any;
    }
  }
  // The candidates in evaluation order, from the rotation start on.
  unsigned __int128 order = (unsigned __int128)cand[1] << 64 | cand[0];
  if (first) order = order >> first | order << (128 - first);

  ListedSprite list[128];
  int count = 0;
  bool range = false;
  while (order) {
    const uint64_t low = uint64_t(order);
    const int n = low ? __builtin_ctzll(low) : 64 + __builtin_ctzll(uint64_t(order >> 64));
    order &= order - 1;
    int i = (first + n) & 127;
    const int dy = (line - 1 - (ppu->oam[i * 2] >> 8)) & 255;
    const int size = sizes[SpriteLarge(ppu, i)];
    int x = kWs ? SpriteX(ppu, i) : SpriteXPlain(ppu, i);
    if (kWs) {
      x = HudSpriteX(r, i, ppu->oam[i * 2] >> 8, x);
      // With the left hints, a sprite that ends at the picture's left edge
      // but reaches into the left margin shows only when hinted or moving.
      if (r.leftHintsOn && x < 0 && -extraLeft < x + size && x + size <= 0 && !HintBit(r.leftHints, i) &&
          !(ppu->historyOn && ppu->edgeCounter[i]))
        continue;
    }
    if (x + size <= -extraLeft) continue;
    if (count == kMaxSpritesPerLine && !unlimited) {
      ppu->rangeOver = 1;
      range = true;
      break;
    }
    list[count++] = ListedSprite{uint8_t(i), int16_t(x), uint8_t(size), uint8_t(dy)};
  }

  if (!kDraw) {
    // The tiles the drawing would fetch, counted the same way.
    int tiles = 0;
    for (int k = count - 1; k >= 0 && !unlimited; k--)
      for (int c = 0; c < list[k].size; c += 8) {
        const int col = list[k].x + c;
        if (col <= -extraLeft - 8 || col > 255 + extraRight) continue;
        if (++tiles > kMaxSpriteTilesPerLine) {
          ppu->timeOver = 1;
          remember(range, true, true);
          return true;
        }
      }
    remember(range, false, count > 0);
    return count > 0;
  }

  const bool extraBound = r.extraObjects && r.extraObjectCount;
  const PpuOverlayCapture &cap = r.overlayCaptures[4];
  const bool capLive = PpuOverlaySlotLive(r, 4, line - 1) && cap.oamCount != 0;
  const int base = (ppu->obsel & 7) * 8192;
  const int gap = (((ppu->obsel >> 3) & 3) + 1) * 4096;
  int tiles = 0;

  if (!kWs && !extraBound && !capLive) {
    // Nothing but the sprites themselves: no capture, no extra objects and
    // no edge clip. A tile row's colours are decoded once for the sprites
    // that share it.
    int decodedKey = -1;
    V8u16 colours = {};
    bool opaque = false;
    for (int k = count - 1; k >= 0; k--) {
      const ListedSprite &s = list[k];
      const uint16_t attr = ppu->oam[s.index * 2 + 1];
      int row = interlace ? 2 * s.dy + (1 - ppu->fieldFlag) : s.dy;
      if (attr & 0x8000) row = s.size - 1 - row;
      const int tile = attr & 0xFF;
      // The word address of tile column 0 less its column bits.
      const int rowBase = base + ((attr & 0x100) ? gap : 0) + ((((tile >> 4) & 15) + (row >> 3)) << 8) + (row & 7);
      const uint16_t entryBase = kSpriteEntryBases.base[(attr >> 9) & 31];
      const bool hflip = (attr & 0x4000) != 0;
      const int across = s.size >> 3;
      for (int c = 0; c < across; c++) {
        const int col = s.x + 8 * c;
        if (col <= -extraLeft - 8 || col > 255 + extraRight) continue;
        if (++tiles > kMaxSpriteTilesPerLine && !unlimited) {
          ppu->timeOver = 1;
          return true;
        }
        LatchEdgeClip();
        const int addr = (rowBase + (((tile + (hflip ? across - 1 - c : c)) & 15) << 4)) & 0x7FFF;
        const int rowKey = addr << 1 | (hflip ? 1 : 0);
        if (rowKey != decodedKey) {
          const uint32_t w = (uint32_t(ppu->vram[(addr + 8) & 0x7FFF]) << 16) | ppu->vram[addr];
          const uint32_t *spread = hflip ? kPlaneSpread.flipped : kPlaneSpread.plain;
          const uint32_t pixels = spread[w & 0xFF] | spread[(w >> 8) & 0xFF] << 1 |
                                  spread[(w >> 16) & 0xFF] << 2 | spread[w >> 24] << 3;
          colours = SpriteRowColours(pixels);
          opaque = pixels != 0;
          decodedKey = rowKey;
        }
        if (!opaque) continue;
        PlaceSpriteColours8(r.objLine, col, colours, entryBase);
      }
    }
    return count > 0;
  }

  int decodedKey = -1;
  uint32_t decodedPixels = 0;
  for (int k = count - 1; k >= 0; k--) {
    const ListedSprite &s = list[k];
    const uint16_t attr = ppu->oam[s.index * 2 + 1];
    const int tile = attr & 0xFF;
    int row = s.dy;
    if (interlace) row = 2 * s.dy + (1 - ppu->fieldFlag);
    if (attr & 0x8000) row = s.size - 1 - row;
    const int nameBase = base + ((attr & 0x100) ? gap : 0);
    const int palette = (attr >> 9) & 7;
    const int priority = (attr >> 12) & 3;
    const uint16_t entryBase =
        uint16_t((((priority << 6) | 0x24 | (palette < 4 ? 2 : 0)) << 8) | (128 + palette * 16));
    const bool hflip = (attr & 0x4000) != 0;
    const uint64_t key = uint64_t((s.index - first) & 127) << 32;
    const bool captured = capLive && s.index >= cap.oamFirst && s.index < cap.oamFirst + cap.oamCount;
    // The edge clip's candidates: unhinted sprites that are not moving.
    const bool clipCandidate = kWs && r.leftHintsOn && !HintBit(r.leftHints, s.index) &&
                               (ppu->edgeCounter[s.index] == 0 || !ppu->historyOn);
    for (int c = 0; c < s.size; c += 8) {
      const int col = s.x + c;
      if (col <= -extraLeft - 8 || col > 255 + extraRight) continue;
      if (++tiles > kMaxSpriteTilesPerLine && !unlimited) {
        ppu->timeOver = 1;
        return true;
      }
      LatchEdgeClip();
      const int tc = hflip ? s.size - 1 - c : c;
      const int addr = (((((tile >> 4) & 15) + (row >> 3)) * 16 | ((tile + (tc >> 3)) & 15)) * 16 +
                        nameBase + (row & 7)) & 0x7FFF;
      const int minX = kWs && clipCandidate && s_edge_clip == 1 ? 0 : -kPpuLineOrigin;
      // The row's eight colours at once, pixel px in nibble px; sprites of
      // one tile share the row, which is decoded once.
      const int rowKey = addr << 1 | (hflip ? 1 : 0);
      if (rowKey != decodedKey) {
        const uint32_t w = (uint32_t(ppu->vram[(addr + 8) & 0x7FFF]) << 16) | ppu->vram[addr];
        const uint32_t *spread = hflip ? kPlaneSpread.flipped : kPlaneSpread.plain;
        decodedPixels = spread[w & 0xFF] | spread[(w >> 8) & 0xFF] << 1 | spread[(w >> 16) & 0xFF] << 2 |
                        spread[w >> 24] << 3;
        decodedKey = rowKey;
      }
      const uint32_t pixels = decodedPixels;
      if (!pixels) continue;
      if (!captured && !extraBound && col >= minX && col + 8 <= kPpuLineEntries - kPpuLineOrigin) {
        MergeSpriteRow8(r.objLine + col + kPpuLineOrigin, pixels, entryBase);
        continue;
      }
      for (int px = 0; px < 8; px++) {
        const int color = (pixels >> (4 * px)) & 15;
        const int x = col + px;
        if (!color || x < minX || x >= kPpuLineEntries - kPpuLineOrigin) continue;
        const int idx = x + kPpuLineOrigin;
        const uint16_t entry = uint16_t(entryBase + color);
        if (captured && x >= cap.x0 && x < cap.x1) {
          r.captureLine[idx] = entry;
          if (cap.cut & 1) continue;
        }
        r.objLine[idx] = entry;
        if (extraBound) r.extraKeys[idx] = key;
      }
    }
  }
  return count > 0;
}

// ---- windows, colour math and the output row ----------------------------------

// The HUD classes whose pixels a line shows across the whole row.
struct HudRow {
  bool full;      // the colour window spans the whole row
  bool onlyHud;   // outside the drawn columns only the HUD classes show
  bool bg3;       // BG3 pixels (above the HUD split line)
  bool sprites;   // sprite pixels (above the HUD line)
  int layer;      // the anchored HUD layer, -1 none
};

inline bool AnyRepeatOrStretchBand(const PpuWsPolicies &p, int line) {
  for (int L = 0; L < 4; L++)
    if ((p.repeatBandStart[L] < p.repeatBandEnd[L] && line >= p.repeatBandStart[L] && line < p.repeatBandEnd[L]) ||
        (p.stretchBandStart[L] < p.stretchBandEnd[L] && line >= p.stretchBandStart[L] && line < p.stretchBandEnd[L]))
      return true;
  return false;
}

// The colour window's span list with the HUD and band rules: the list may
// widen to the whole row (-extraSpace .. 255 + extraSpace).
HudRow ColourWindowSpans(Ppu *ppu, int line, PpuWindowSpans *spans) {
  PpuRenderState &r = ppu->render;
  HudRow h{false, false, false, false, -1};
  if (!((ppu->wsel[2] >> 4) & 0x0A)) {
    // Neither window is enabled for colour: one span, outside both.
    spans->n = 1;
    spans->bits = 0;
    spans->edges[0] = int16_t(-int(r.extraLeft));
    spans->edges[1] = int16_t(256 + r.extraRight);
  } else {
    PpuWindows_CalcWithExtra(spans, ppu, 5, line, r.extraLeft, r.extraRight);
  }
  const int E = r.extraSpace;
  if (!E) return h;
  const int split = r.hudSplitLine & 0x7F;
  if (r.hudSplitLine & 0x80) {
    const PpuWsPolicies &p = r.policies;
    h.bg3 = line < split;
    h.sprites = r.hudOamLine && (r.hudOamCount || r.hudOamCount2) &&
                (line < r.hudOamLine || (line == 224 && !(line < split)));
    for (int L = 0; L < 4 && h.layer < 0; L++)
      for (int s = 0; s < 2; s++)
        if (p.anchorBandStart[s][L] <= line && line < p.anchorBandEnd[s][L] && p.anchorLeft[s][L] &&
            p.anchorLeft[s][L] < p.anchorRight[s][L]) {
          h.layer = L;
          break;
        }
    if (h.bg3 || h.sprites || h.layer >= 0) {
      PpuWindows_CalcWithExtra(spans, ppu, 5, line, E, E);
      h.full = h.onlyHud = true;
      return h;
    }
  }
  if (((split && line < split) || AnyRepeatOrStretchBand(r.policies, line)) && spans->n == 1) {
    spans->edges[0] = int16_t(-E);
    spans->edges[1] = int16_t(256 + E);
    h.full = true;
  }
  return h;
}

// The output colours of the 256 palette entries, for the colour table and
// palette they were built from; lines reuse them while neither changes. One
// per thread, as each thread draws its own machine.
struct PaletteColours {
  bool valid;
  const Ppu *ppu;
  int lastLine;          // the line that last asked
  uint32_t cgramWrites;  // the PPU's CGRAM write count then
  uint8_t table[32];
  uint16_t cgram[256];
  uint32_t rgb[256];
};
thread_local PaletteColours t_palette;

const uint32_t *PaletteFor(const Ppu *ppu, const uint8_t *t, int line) {
  PaletteColours &p = t_palette;
  // Between two lines of one draw the CGRAM changes only through its data
  // port or a load, which count as CGRAM writes: the next line with no new
  // write compares no palette. A frame's first line, or any other order of
  // lines, compares it.
  const bool continues = p.valid && p.ppu == ppu && line > 1 && line == p.lastLine + 1 &&
                         p.cgramWrites == ppu->cgramWriteCount;
  p.lastLine = line;
  p.cgramWrites = ppu->cgramWriteCount;
  // The brightness entries as two groups of eight pairs: two vector tests.
  V8u16 held[2], now[2];
  memcpy(held, p.table, sizeof held);
  memcpy(now, t, sizeof now);
  const bool sameTable = SameEight(held[0], now[0]) && SameEight(held[1], now[1]);
  if (continues && sameTable) return p.rgb;
  if (!p.valid || p.ppu != ppu || !sameTable || memcmp(p.cgram, ppu->cgram, sizeof p.cgram) != 0) {
    memcpy(p.table, t, sizeof p.table);
    memcpy(p.cgram, ppu->cgram, sizeof p.cgram);
    for (int i = 0; i < 256; i++) {
      const uint16_t c = p.cgram[i];
      p.rgb[i] = (uint32_t(t[c & 31]) << 16) | (uint32_t(t[(c >> 5) & 31]) << 8) | t[(c >> 10) & 31];
    }
    p.valid = true;
    p.ppu = ppu;
  }
  return p.rgb;
}

// The last looked-up group of eight: its entries and colours, which a group
// equal to it copies instead of looking up.
struct LookedUpGroup {
  V8u16 entries;
  V4u32 lo, hi;
};

// Looks up the eight entries at `at` and keeps them as the last group.
KVL_SCALAR_STORES __attribute__((always_inline)) inline void LookUpGroup(uint32_t *__restrict out,
                                                                         const uint16_t *__restrict main,
                                                                         const uint32_t *__restrict palette, int at,
                                                                         LookedUpGroup &last) {
  const uint16_t *m = main + at;
  uint32_t *o = out + at;
  memcpy(&last.entries, m, sizeof last.entries);
#pragma GCC unroll 8
  for (int k = 0; k < 8; k++) o[k] = palette[m[k] & 0xFF];
  memcpy(&last.lo, o, sizeof last.lo);
  memcpy(&last.hi, o + 4, sizeof last.hi);
}

// The group at `at`: the last group's colours where its entries repeat them,
// else looked up.
KVL_SCALAR_STORES __attribute__((always_inline)) inline void PaletteGroup(uint32_t *__restrict out,
                                                                          const uint16_t *__restrict main,
                                                                          const uint32_t *__restrict palette, int at,
                                                                          LookedUpGroup &last) {
  V8u16 cur;
  memcpy(&cur, main + at, sizeof cur);
  if (SameEight(cur, last.entries)) {
    memcpy(out + at, &last.lo, sizeof last.lo);
    memcpy(out + at + 4, &last.hi, sizeof last.hi);
    return;
  }
  LookUpGroup(out, main, palette, at, last);
}

// The output colours of line entries x0 .. x1 - 1 as they are:
// out[x] = palette[main[x] & 0xFF]. Plain loads: an AVX2 gather of the same
// entries ran 1.2 to 1.5 times slower on an AMD host, where a gather is split
// into single loads. Eight columns at a time, and a group of eight entries
// equal to the group before it (a flat area, a repeated tile row) copies
// that group's colours.
KVL_SCALAR_STORES __attribute__((noinline)) void PaletteRow(uint32_t *__restrict out, const uint16_t *__restrict main,
                                                            const uint32_t *__restrict palette, int x0, int x1) {
  int x = x0;
  if (x + 8 <= x1) {
    LookedUpGroup last;
    LookUpGroup(out, main, palette, x, last);
    for (x += 8; x + 8 <= x1; x += 8) PaletteGroup(out, main, palette, x, last);
  }
  for (; x < x1; x++) out[x] = palette[main[x] & 0xFF];
}

// PaletteRow over a whole picture row (columns 0-255), its groups unrolled:
// the plain line's row.
KVL_SCALAR_STORES __attribute__((noinline)) void PaletteRow256(uint32_t *__restrict out,
                                                               const uint16_t *__restrict main,
                                                               const uint32_t *__restrict palette) {
  LookedUpGroup last;
  LookUpGroup(out, main, palette, 0, last);
#pragma GCC unroll 31
  for (int x = 8; x < 256; x += 8) PaletteGroup(out, main, palette, x, last);
}

// Writes one composited picture line to the output row. mainBackdrop: no
// layer and no sprite drew on the main screen, which holds the backdrop.
void CompositeLine(Ppu *ppu, int line, bool subDrawn, bool mainBackdrop) {
  PpuRenderState &r = ppu->render;
  PpuWindowSpans spans;
  const HudRow hud = ColourWindowSpans(ppu, line, &spans);

  uint32_t *row = reinterpret_cast<uint32_t *>(r.outputBuffer + size_t(line - 1) * r.outputPitch);
  const uint8_t *t = r.colorTable;
  const int clipMode = ppu->cgwsel >> 6;
  const int preventMode = (ppu->cgwsel >> 4) & 3;
  const int addsub = ppu->cgadsub;
  const bool half = (addsub & 0x40) != 0;
  const bool subtract = (addsub & 0x80) != 0;
  const bool extraBound = r.extraObjects && r.extraObjectCount;
  const uint16_t fixed = ppu->fixedColor;
  const bool mathShortcut = fixed == 0 && !half && !subDrawn;
  const int left = -int(r.extraLeft), right = 255 + r.extraRight;
  const uint32_t *palette = PaletteFor(ppu, t, line);

  // Inlined: this is the per-pixel loop of every line.
  auto shade = [&](int idx, int mask, bool mathOn) __attribute__((always_inline)) -> uint32_t {
    const uint16_t m = r.mainLine[idx];
    const bool extra = extraBound && ((m >> 8) & 0x0D) == 4 && (r.extraColor[idx] & 0x8000);
    const int layer = (m >> 8) & 0x0F;
    const bool math = mathOn && layer < 6 && ((addsub >> layer) & 1);
    // A palette colour shown as it is: the line's table has it.
    if (!math && mask && !extra) return palette[m & 0xFF];
    const uint16_t c = extra ? uint16_t(r.extraColor[idx] & 0x7FFF) : ppu->cgram[m & 0xFF];
    int cr = c & mask, cg = (c >> 5) & mask, cb = (c >> 10) & mask;
    if (math) {
      uint16_t sc;
      int tableBase = 0;
      if (subDrawn) {
        const uint16_t sm = r.subLine[idx];
        if (sm & 0xFF) {
          sc = ppu->cgram[sm & 0xFF];
          if (extraBound && ((sm >> 8) & 0x0D) == 4 && (r.extraColor[idx] & 0x8000))
            sc = r.extraColor[idx] & 0x7FFF;
          if (half) tableBase = kPpuHalfTableBase;
        } else {
          sc = fixed;  // a transparent sub pixel: the fixed colour, never halved
        }
      } else {
        sc = fixed;
        if (half) tableBase = kPpuHalfTableBase;
      }
      const int sr = sc & 31, sg = (sc >> 5) & 31, sb = (sc >> 10) & 31;
      if (subtract) {
        cr = cr > sr ? cr - sr : 0;
        cg = cg > sg ? cg - sg : 0;
        cb = cb > sb ? cb - sb : 0;
      } else {
        cr += sr;
        cg += sg;
        cb += sb;
      }
      return (uint32_t(t[tableBase + cr]) << 16) | (uint32_t(t[tableBase + cg]) << 8) | t[tableBase + cb];
    }
    return (uint32_t(t[cr]) << 16) | (uint32_t(t[cg]) << 8) | t[cb];
  };
  // Outside the drawn columns of a HUD row: a HUD pixel in its own colour,
  // anything else black.
  auto hudShade = [&](int idx) -> uint32_t {
    const uint16_t m = r.mainLine[idx];
    const int tag = (m >> 8) & 0x0F;
    const bool shown = (hud.bg3 && tag == 2) || (hud.sprites && (tag == 4 || tag == 6)) ||
                       (hud.layer >= 0 && tag == hud.layer);
    if (!shown) return 0;
    uint16_t c = ppu->cgram[m & 0xFF];
    if (extraBound && (tag & 0x0D) == 4 && (r.extraColor[idx] & 0x8000)) c = r.extraColor[idx] & 0x7FFF;
    return (uint32_t(t[c & 31]) << 16) | (uint32_t(t[(c >> 5) & 31]) << 8) | t[(c >> 10) & 31];
  };

  for (int s = 0; s < spans.n; s++) {
    const bool inside = (spans.bits >> s) & 1;
    const int mask = PpuWindowModeApplies(clipMode, inside) ? 0 : 31;
    const bool mathOn = !PpuWindowModeApplies(preventMode, inside) && (addsub & 0x3F) && !mathShortcut;
    const int e0 = spans.edges[s], e1 = spans.edges[s + 1];
    const int x0 = e0 < left ? left : e0;
    const int x1 = e1 - 1 > right ? right + 1 : e1;
    if (mask && !mathOn && !extraBound) {
      // Every pixel of the span is its palette colour as it is.
      const uint16_t *main = r.mainLine + kPpuLineOrigin;
      uint32_t *out = row + r.extraSpace;
      if (mainBackdrop) {
        const uint32_t backdrop = palette[kPpuBackdropEntry & 0xFF];
        for (int x = x0; x < x1; x++) out[x] = backdrop;
      } else {
        PaletteRow(out, main, palette, x0, x1);
      }
    } else {
      for (int x = x0; x < x1; x++) row[x + r.extraSpace] = shade(x + kPpuLineOrigin, mask, mathOn);
    }
    if (!hud.full) continue;
    // The columns of a whole-row span outside the drawn ones.
    for (int x = e0; x < e1; x++) {
      if (x >= left && x <= right) continue;
      const int idx = x + kPpuLineOrigin;
      row[x + r.extraSpace] = hud.onlyHud ? hudShade(idx) : shade(idx, mask, mathOn);
    }
  }
}

}  // namespace

// ---- render state, drawing set-up, extra objects and windows -------------------

void PpuRenderStateReset(PpuRenderState *r) {
  if (!r) return;
  const uint32_t flags = r->renderFlags;
  const uint32_t pitch = r->outputPitch;
  uint8_t *buffer = r->outputBuffer;
  uint32_t *m7hd = r->m7hdPixels;
  const uint64_t m7hdPitch = r->m7hdPitch;
  const uint32_t m7hdWidth = r->m7hdWidth, m7hdHeight = r->m7hdHeight, m7hdScale = r->m7hdScale;
  uint32_t overlayPitch[kPpuOverlaySlots];
  uint32_t *overlaySurface[kPpuOverlaySlots];
  memcpy(overlayPitch, r->overlayPitch, sizeof overlayPitch);
  memcpy(overlaySurface, r->overlaySurface, sizeof overlaySurface);
  memset(r, 0, sizeof *r);
  r->renderFlags = flags;
  r->outputPitch = pitch;
  r->outputBuffer = buffer;
  r->m7hdPixels = m7hd;
  r->m7hdPitch = m7hdPitch;
  r->m7hdWidth = m7hdWidth;
  r->m7hdHeight = m7hdHeight;
  r->m7hdScale = m7hdScale;
  memcpy(r->overlayPitch, overlayPitch, sizeof overlayPitch);
  memcpy(r->overlaySurface, overlaySurface, sizeof overlaySurface);
}

void PpuBeginDrawing(Ppu *ppu, void *buffer, size_t pitch, uint32_t renderFlags) {
  if (s_layer_mask_read != g_env_switch_generation) {
    s_layer_mask_read = g_env_switch_generation;
    const char *v = env_switch_text(kEnvLayerMask);
    if (v && *v) g_snes_ppu_dbg_layer_mask = uint8_t(strtoul(v, nullptr, 0));
  }
  if (!ppu) return;
  ppu->render.outputBuffer = static_cast<uint8_t *>(buffer);
  ppu->render.outputPitch = uint32_t(pitch);
  ppu->render.renderFlags = renderFlags;
}

void PpuSetExtraSpace(Ppu *ppu, uint16_t extra) {
  if (!ppu) return;
  if (extra > kPpuMaxExtra) extra = kPpuMaxExtra;
  ppu->render.extraLeft = extra;
  ppu->render.extraRight = extra;
  ppu->render.extraSpace = extra;
  memset(&ppu->render.policies, 0, sizeof ppu->render.policies);
}

void PpuSetExtraObjects(Ppu *ppu, const PpuExtraObject *objects, uint32_t count) {
  if (!ppu) return;
  ppu->render.extraObjects = objects;
  ppu->render.extraObjectCount = objects ? count : 0;
}

int PpuComposeExtraObjects(const PpuExtraObject *objects, uint32_t count, int row,
                           int firstColumn, int columnLimit, int orderBase,
                           uint16_t *objLine, uint16_t *extraColor, uint64_t *extraKeys) {
  if (!objects) return 0;
  int placed = 0;
  for (uint32_t n = 0; n < count; n++) {
    const PpuExtraObject &o = objects[n];
    if (!o.pixels || !o.identity || o.priority > 3 || o.spriteOrder < 0 || o.stride < o.width)
      continue;
    if (row < o.top || row >= int64_t(o.top) + o.height) continue;
    const uint64_t key = (uint64_t((o.spriteOrder - orderBase) & 127) << 32) | o.identity;
    const int64_t start64 = int64_t(o.left) - firstColumn;
    const int64_t from = start64 < 0 ? 0 : start64;
    const int64_t to = start64 + o.width > columnLimit ? columnLimit : start64 + o.width;
    const uint16_t *src = o.pixels + size_t(row - o.top) * o.stride;
    const uint16_t entry = o.colorMath ? uint16_t(((o.priority << 6) | 0x24) << 8 | 0xC0)
                                       : uint16_t(((o.priority << 6) | 0x26) << 8 | 0x80);
    for (int64_t i = from; i < to; i++) {
      const uint16_t p = src[i - start64];
      if (!(p & 0x8000) || key >= extraKeys[i]) continue;
      objLine[i] = entry;
      extraColor[i] = p;
      extraKeys[i] = key;
      placed = 1;
    }
  }
  return placed;
}

void PpuDrawSprites(Ppu *ppu, int line, int sub, int copy) {
  PpuRenderState &r = ppu->render;
  uint16_t *dst = sub ? r.subLine : r.mainLine;
  PpuWindowSpans spans;
  const uint8_t winEnable = sub ? ppu->tsw : ppu->tmw;
  if (copy && !(winEnable & 0x10) && !(r.extraSpace | r.extraLeft | r.extraRight)) {
    // No sprite window and no margins: the picture's columns.
    memcpy(dst + kPpuLineOrigin, r.objLine + kPpuLineOrigin, 256 * sizeof *dst);
    return;
  }
  if (winEnable & 0x10)
    PpuWindows_CalcWithExtra(&spans, ppu, 4, line, r.extraLeft, r.extraRight);
  else
    PpuWindows_Clear(&spans, ppu, 4, line);
  // An always-visible HUD's sprites reach across the whole row.
  if ((r.hudSplitLine & 0x80) && r.hudOamLine && (line == 224 || line < r.hudOamLine) &&
      (r.hudOamCount || r.hudOamCount2) && spans.n == 1) {
    spans.edges[0] = int16_t(-int(r.extraSpace));
    spans.edges[1] = int16_t(256 + r.extraSpace);
  }
  for (int s = 0; s < spans.n; s++) {
    if ((spans.bits >> s) & 1) continue;
    const int i0 = spans.edges[s] + kPpuLineOrigin, i1 = spans.edges[s + 1] + kPpuLineOrigin;
    if (i1 <= i0) continue;
    if (copy) {
      memcpy(dst + i0, r.objLine + i0, size_t(i1 - i0) * sizeof *dst);
      continue;
    }
    // The larger entry wins, written so that it runs as vector code.
    const uint16_t *obj = r.objLine;
    for (int i = i0; i < i1; i++) dst[i] = obj[i] > dst[i] ? obj[i] : dst[i];
  }
}

PpuWsLineTerms PpuWsLineTermsOf(const Ppu *ppu, int layer, int line) {
  const PpuRenderState &r = ppu->render;
  const PpuWsPolicies &p = r.policies;
  auto holds = [line](uint8_t start, uint8_t end) { return start < end && line >= start && line < end; };
  PpuWsLineTerms t;
  t.margins = r.extraLeft || r.extraRight;
  t.eligible = r.wsLayerMask == 0 || ((r.wsLayerMask >> layer) & 1);
  t.modeBit = ((p.wsClampMask | p.wsMirrorMask | p.wsRepeatMask) >> layer) & 1;
  t.mirrorOrRepeat = ((p.wsMirrorMask | p.wsRepeatMask) >> layer) & 1;
  t.inClamp = holds(p.clampBandStart[layer], p.clampBandEnd[layer]);
  t.inRepeat = holds(p.repeatBandStart[layer], p.repeatBandEnd[layer]);
  t.inStretch = holds(p.stretchBandStart[layer], p.stretchBandEnd[layer]);
  t.bg3Narrow = layer == 2 && (r.bg3WidenLine == 0 || line < r.bg3WidenLine);
  return t;
}

bool PpuBgLayerWidened(const Ppu *ppu, int layer, int line) {
  const PpuWsLineTerms t = PpuWsLineTermsOf(ppu, layer, line);
  return t.eligible && !t.modeBit && !t.inClamp && !t.inRepeat && !t.inStretch && !t.bg3Narrow;
}

void PpuWindows_Clear(PpuWindowSpans *spans, Ppu *ppu, int layer, int line) {
  const bool margins = ppu->render.extraLeft || ppu->render.extraRight;
  const bool wide = !margins || layer > 3 || PpuBgLayerWidened(ppu, layer, line);
  spans->n = 1;
  spans->bits = 0;
  spans->edges[0] = int16_t(wide ? -int(ppu->render.extraLeft) : 0);
  spans->edges[1] = int16_t(wide ? 256 + ppu->render.extraRight : 256);
}

void PpuWindows_CalcWithExtra(PpuWindowSpans *spans, Ppu *ppu, int layer, int line,
                              int extraLeft, int extraRight) {
  // A background layer the margin policies keep inside the picture spans
  // columns 0..255 only.
  if (layer < 4 && (extraLeft || extraRight) && !PpuBgLayerWidened(ppu, layer, line)) extraLeft = extraRight = 0;
  const int first = -extraLeft, last = 255 + extraRight;
  const bool wide = first < 0 || last > 255;
  const uint32_t sel32 = uint32_t(ppu->wsel[0]) | (uint32_t(ppu->wsel[1]) << 8) |
                         (uint32_t(ppu->wsel[2]) << 16) | (uint32_t(ppu->wselPad) << 24);
  const int sel = (sel32 >> (layer * 4)) & 15;
  const int logic = ((ppu->wbglog | (ppu->wobjlog << 8)) >> (layer * 2)) & 3;

  int a[2], b[2];
  bool empty[2];
  for (int w = 0; w < 2; w++) {
    a[w] = ppu->wh[w * 2];
    b[w] = ppu->wh[w * 2 + 1];
    empty[w] = a[w] > b[w];
    // Windows touching the picture's edges reach across the extra columns.
    if (wide && !empty[w]) {
      if (a[w] == 0) a[w] = first;
      if (b[w] == 255) b[w] = last;
    }
    // Window expansion: the window grows into the margins, within the extent.
    const PpuWsPolicies &p = ppu->render.policies;
    if (!empty[w] && ((p.windowExpansion >> layer) & 1) && ((p.windowExpansionMode >> w) & 1)) {
      a[w] = a[w] - extraLeft < first ? first : a[w] - extraLeft;
      b[w] = b[w] + extraRight > last ? last : b[w] + extraRight;
    }
  }
  const bool en[2] = {(sel & 2) != 0, (sel & 8) != 0};
  const bool inv[2] = {(sel & 1) != 0, (sel & 4) != 0};

  int cuts[4];
  int nc = 0;
  for (int w = 0; w < 2; w++) {
    if (!en[w] || empty[w]) continue;
    const int c[2] = {a[w], b[w] + 1};
    for (int v : c) {
      if (v <= first || v > last) continue;
      bool dup = false;
      for (int k = 0; k < nc; k++) dup |= cuts[k] == v;
      if (!dup) cuts[nc++] = v;
    }
  }
  for (int i = 1; i < nc; i++)
    for (int j = i; j > 0 && cuts[j - 1] > cuts[j]; j--) {
      int tmp = cuts[j];
      cuts[j] = cuts[j - 1];
      cuts[j - 1] = tmp;
    }

  spans->n = uint8_t(nc + 1);
  spans->bits = 0;
  spans->edges[0] = int16_t(first);
  for (int k = 0; k < nc; k++) spans->edges[k + 1] = int16_t(cuts[k]);
  spans->edges[nc + 1] = int16_t(last + 1);
  if (!en[0] && !en[1]) return;
  for (int s = 0; s <= nc; s++) {
    const int x = spans->edges[s];
    bool v[2];
    for (int w = 0; w < 2; w++) v[w] = ((!empty[w] && x >= a[w] && x <= b[w]) != inv[w]);
    bool inside;
    if (en[0] && en[1]) {
      switch (logic) {
        case 0: inside = v[0] || v[1]; break;
        case 1: inside = v[0] && v[1]; break;
        case 2: inside = v[0] != v[1]; break;
        default: inside = v[0] == v[1]; break;
      }
    } else {
      inside = en[0] ? v[0] : v[1];
    }
    if (inside) spans->bits |= uint8_t(1u << s);
  }
}

// ---- the line: overlay rows, sprite evaluation, backdrop and compositing ------

void PpuWriteOverlayRenderLine(Ppu *ppu, int slot, int line) {
  if (!ppu || slot < 0 || slot >= kPpuOverlaySlots) return;
  PpuRenderState &r = ppu->render;
  if (!PpuOverlaySlotLive(r, slot, line - 1)) return;
  const PpuOverlayCapture &c = r.overlayCaptures[slot];
  const int width = int(r.overlayPitch[slot] / 4);
  const int e = width > 256 ? (width - 256) / 2 : 0;
  const int from = c.x0 > -e ? c.x0 : -e;
  const int to = c.x1 < width - e ? c.x1 : width - e;
  if (from < -kPpuLineOrigin || to > kPpuLineEntries - kPpuLineOrigin) return;
  const uint16_t *src = slot < 4 ? r.bgCaptureLine[slot] : r.captureLine;
  uint32_t *row = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(r.overlaySurface[slot]) +
                                               size_t(line - 1) * r.overlayPitch[slot]);
  const uint8_t *t = r.colorTable;
  for (int x = from; x < to; x++) {
    const uint16_t v = src[x + kPpuLineOrigin];
    uint32_t px = 0;
    if (v & 0xFF) {
      const uint16_t col = ppu->cgram[v & 0xFF];
      px = 0xFF000000u | (uint32_t(t[col & 31]) << 16) | (uint32_t(t[(col >> 5) & 31]) << 8) |
           t[(col >> 10) & 31];
    }
    row[x + e] = px;
  }
}

namespace {

// The sprites of a picture line: drawn into objLine (with the extra objects)
// when their pixels may be seen, else only evaluated for the range and time
// flags. Returns whether the line has sprites.
__attribute__((noinline)) bool SpriteLineSlow(Ppu *ppu, int line, bool pixels) {
  PpuRenderState &r = ppu->render;
  const bool ws = r.hudOamLine || r.leftHintsOn || r.rightHintsOn;
  if (!pixels) return ws ? DrawSpriteLine<true, false>(ppu, line) : DrawSpriteLine<false, false>(ppu, line);
  const bool extraBound = r.extraObjects && r.extraObjectCount;
  if (extraBound) {
    memset(r.extraColor, 0, sizeof r.extraColor);
    memset(r.extraKeys, 0xFF, sizeof r.extraKeys);
  }
  const bool capturing = PpuOverlaySlotLive(r, 4, line - 1) && r.overlayCaptures[4].oamCount != 0;
  bool any = ws                            ? DrawSpriteLine<true, true>(ppu, line)
             : extraBound || capturing ? DrawSpriteLine<false, true>(ppu, line)
                                       : DrawPlainSprites(ppu, line);
  if (extraBound) {
    const int base = (ppu->oamaddh & 0x80) ? (ppu->oamaddl >> 1) : 0;
    any |= PpuComposeExtraObjects(r.extraObjects, r.extraObjectCount, line - 1, -kPpuLineOrigin, kPpuLineEntries,
                                  base, r.objLine, r.extraColor, r.extraKeys) != 0;
  }
  return any;
}

inline __attribute__((always_inline)) bool SpriteLine(Ppu *ppu, int line, bool pixels) {
  const PpuRenderState &r = ppu->render;
  if (!pixels && !(r.hudOamLine || r.leftHintsOn || r.rightHintsOn)) {
    // The next line of a draw with no OAM write since the last one: the
    // outcome the evaluation left for the same registers stands.
    SpriteCandidates &c = t_candidates;
    if (c.ppu == ppu && line > 1 && line == c.lastLine + 1 && c.oamWrites == ppu->oamWriteCount &&
        c.outcomeKey[line] == PlainOutcomeKey(ppu)) {
      c.lastLine = line;
      const uint8_t o = c.outcome[line];
      if (o & 1) ppu->rangeOver = 1;
      if (o & 2) ppu->timeOver = 1;
      return (o & 4) != 0;
    }
  }
  return SpriteLineSlow(ppu, line, pixels);
}

// Whether the line feeds a surface besides the output row (mode 7 HD, the
// mode-2 capture, a line enhancer with margins, an overlay slot).
inline bool LineFeedsSurfaces(const PpuRenderState &r) {
  const bool margins = r.extraLeft || r.extraRight;
  uintptr_t any = reinterpret_cast<uintptr_t>(r.m7hdPixels);  // one test for all the pointers
  for (int k = 0; k < kPpuOverlaySlots; k++) any |= reinterpret_cast<uintptr_t>(r.overlaySurface[k]);
  return any != 0 || r.mode2Capture || (r.lineEnhancer && margins);
}

// A picture row of 256 pixels of the backdrop colour.
inline void FillBackdropRow(Ppu *ppu, int line) {
  const PpuRenderState &r = ppu->render;
  const uint8_t *t = r.colorTable;
  const uint16_t c = ppu->cgram[kPpuBackdropEntry & 0xFF];
  const uint32_t backdrop = (uint32_t(t[c & 31]) << 16) | (uint32_t(t[(c >> 5) & 31]) << 8) | t[(c >> 10) & 31];
  // wchar_t is 32 bits here: the C library's wide fill writes the row.
  static_assert(sizeof(wchar_t) == sizeof(uint32_t), "a wide character holds one pixel");
  wmemset(reinterpret_cast<wchar_t *>(r.outputBuffer + size_t(line - 1) * r.outputPitch), wchar_t(backdrop), 256);
}

// Fills a line buffer over the line's fill range with the backdrop entry.
// The picture's 256 entries of a line buffer set to the backdrop entry in
// whole vectors: the fill range of a line without margins.
inline __attribute__((always_inline)) void FillPicture(uint16_t *buffer) {
  const V8u16Fill eight = {kPpuBackdropEntry, kPpuBackdropEntry, kPpuBackdropEntry, kPpuBackdropEntry,
                           kPpuBackdropEntry, kPpuBackdropEntry, kPpuBackdropEntry, kPpuBackdropEntry};
#pragma GCC unroll 32
  for (int i = 0; i < 256; i += 8) memcpy(buffer + kPpuLineOrigin + i, &eight, sizeof eight);
}

__attribute__((noinline)) void FillPictureEntries(const PpuRenderState &r, uint16_t *buffer) {
  int from, to;
  PpuLineFillRange(r, &from, &to);
  if (from == kPpuLineOrigin && to == kPpuLineOrigin + 256) {
    FillPicture(buffer);
    return;
  }
  FillLine(buffer, from, to, kPpuBackdropEntry);
}

// The brightness entries of the colour table for the line's brightness.
inline void KeepBrightness(Ppu *ppu) {
  PpuRenderState &r = ppu->render;
  const int brightness = ppu->inidisp & 15;
  if (brightness != r.brightnessCache) {
    r.brightnessCache = uint8_t(brightness);
    RebuildBrightness(r, brightness);
  }
}

// The common line of a plain draw: no margins, no surface to feed, shown,
// and nothing but the backdrop on the main screen with no colour math and
// no clipping to black. The same steps as the general path (sprite flags,
// line buffers, a row of the backdrop colour), without its tests. Returns
// false, having done nothing, for any other line.
inline __attribute__((always_inline)) bool PlainBackdropLine(Ppu *ppu, int line) {
  PpuRenderState &r = ppu->render;
  const uint8_t mask = g_snes_ppu_dbg_layer_mask;
  if (!(r.extraSpace | r.extraLeft | r.extraRight) && !(ppu->inidisp & 0x80) && (ppu->inidisp & 0x0F) &&
      !(ppu->tm & mask & 0x1F) && !(ppu->cgadsub & 0x3F) && !(ppu->cgwsel & 0xC0) &&
      (r.renderFlags & (kPpuRenderLineCompositor | kPpuRenderNoPixels)) == kPpuRenderLineCompositor &&
      !LineFeedsSurfaces(r)) {
    KeepBrightness(ppu);
    uint8_t clean = r.cleanExtra != 0 ? 0 : r.linesClean;
    r.cleanExtra = 0;
    if (!(clean & 1)) FillPictureEntries(r, r.objLine);
    clean |= 1;
    const bool spritePixels = ((ppu->tm | ppu->ts) & mask & 0x10) != 0;
    if (spritePixels) clean &= uint8_t(~1u);
    r.linesClean = clean;
    r.objOnLine = SpriteLine(ppu, line, spritePixels) ? 1 : 0;
    if (!(r.linesClean & 2)) FillPictureEntries(r, r.mainLine);
    r.linesClean |= 2;
    if (r.outputBuffer) FillBackdropRow(ppu, line);
    return true;
  }
  return false;
}

// A line that shows black whatever it holds (forced blank, or brightness 0)
// in a plain draw: no margins and no surface to feed. The general path's
// steps for it: the sprite flags (none in forced blank) and the black row.
// Returns false, having done nothing, for any other line.
inline __attribute__((always_inline)) bool BlackLine(Ppu *ppu, int line) {
  PpuRenderState &r = ppu->render;
  if (((ppu->inidisp & 0x80) == 0 && (ppu->inidisp & 0x0F) != 0) || (r.extraSpace | r.extraLeft | r.extraRight) ||
      (r.renderFlags & (kPpuRenderLineCompositor | kPpuRenderNoPixels)) != kPpuRenderLineCompositor ||
      LineFeedsSurfaces(r))
    return false;
  KeepBrightness(ppu);
  uint8_t clean = r.cleanExtra != 0 ? 0 : r.linesClean;
  r.cleanExtra = 0;
  if (!(clean & 1)) FillPictureEntries(r, r.objLine);
  r.linesClean = uint8_t(clean | 1);
  r.objOnLine = (ppu->inidisp & 0x80) ? 0 : SpriteLine(ppu, line, false) ? 1 : 0;
  // The general path's size (extraSpace is 0 here): the C library's fill.
  if (r.outputBuffer) memset(r.outputBuffer + size_t(line - 1) * r.outputPitch, 0, 1024 + 8 * size_t(r.extraSpace));
  return true;
}

// A line of a plain draw with layers on the main screen: no margins, no
// surface to feed, no extra objects, shown, and neither colour math nor
// clipping to black. The general path's steps for such a line (sprite
// flags and line buffers, the main screen, the output row as the palette
// colours of its entries), without the tests that cannot apply. Returns
// false, having done nothing, for any other line.
inline __attribute__((always_inline)) bool PlainLayerLine(Ppu *ppu, int line) {
  PpuRenderState &r = ppu->render;
  if ((r.extraSpace | r.extraLeft | r.extraRight) || (ppu->inidisp & 0x80) || !(ppu->inidisp & 0x0F) ||
      (ppu->cgadsub & 0x3F) || (ppu->cgwsel & 0xC0) ||
      (r.renderFlags & (kPpuRenderLineCompositor | kPpuRenderNoPixels)) != kPpuRenderLineCompositor ||
      (r.extraObjects && r.extraObjectCount) || LineFeedsSurfaces(r))
    return false;
  KeepBrightness(ppu);
  const uint8_t mask = g_snes_ppu_dbg_layer_mask;
  uint8_t clean = r.cleanExtra != 0 ? 0 : r.linesClean;
  r.cleanExtra = 0;
  // No margins: the fill range is the picture.
  if (!(clean & 1)) FillPicture(r.objLine);
  r.linesClean = uint8_t(clean | 1);
  const bool spritePixels = ((ppu->tm | ppu->ts) & mask & 0x10) != 0;
  if (spritePixels) r.linesClean &= uint8_t(~1u);
  r.objOnLine = SpriteLine(ppu, line, spritePixels) ? 1 : 0;
  // The drawing below writes into the line buffers.
  r.linesClean = 0;
  const uint8_t mainEn = ppu->tm & mask;
  // The backgrounds start by copying the sprite line over every picture
  // column of the main line (modes 0-6) without a sprite window.
  const bool spritesCopied = r.objOnLine && (mainEn & 0x10) && (ppu->bgmode & 7) != 7 && !(ppu->tmw & 0x10);
  if (!spritesCopied) FillPicture(r.mainLine);
  PpuDrawBackgrounds(ppu, line, 0);
  if (!r.outputBuffer) return true;
  const bool mainBackdrop = !(mainEn & 0x0F) && !(r.objOnLine && (mainEn & 0x10));
  const uint32_t *palette = PaletteFor(ppu, r.colorTable, line);
  uint32_t *row = reinterpret_cast<uint32_t *>(r.outputBuffer + size_t(line - 1) * r.outputPitch);
  if (mainBackdrop) {
    for (int x = 0; x < 256; x++) row[x] = palette[kPpuBackdropEntry & 0xFF];
  } else {
    PaletteRow256(row, r.mainLine + kPpuLineOrigin, palette);
  }
  return true;
}

// Line 0 (the frame's preparation) and every line the plain backdrop path
// does not take.
__attribute__((noinline)) void RunLine(Ppu *ppu, int line) {
  PpuRenderState &r = ppu->render;
  if (line == 0) {
    const int size = (ppu->mosaic >> 4) + 1;
    if (size != r.mosaicCache) {
      r.mosaicCache = uint8_t(size);
      RebuildMosaic(r, size);
    }
    ppu->mosaicStartLine = 1;
    ppu->fieldFlag ^= 1;
    ppu->timeOver = 0;
    ppu->rangeOver = 0;
    return;
  }
  if (BlackLine(ppu, line)) return;

  KeepBrightness(ppu);
  const int brightness = ppu->inidisp & 15;

  int fillFrom, fillTo;
  PpuLineFillRange(r, &fillFrom, &fillTo);
  if (r.cleanExtra != r.extraSpace) r.linesClean = 0;
  r.cleanExtra = r.extraSpace;
  // Fills a line buffer unless it holds the backdrop already.
  auto fill = [&](uint16_t *buffer, uint8_t bit) {
    if (!(r.linesClean & bit)) FillLine(buffer, fillFrom, fillTo, kPpuBackdropEntry);
    r.linesClean |= bit;
  };
  fill(r.objLine, 1);

  const bool forcedBlank = (ppu->inidisp & 0x80) != 0;
  const bool compositor = (r.renderFlags & kPpuRenderLineCompositor) != 0;
  const bool margins = r.extraLeft || r.extraRight;
  const bool surfaces = LineFeedsSurfaces(r);
  // A line whose pixels nobody sees: a frame that is never shown (either
  // renderer), or a line that shows black whatever it holds (forced blank,
  // or brightness 0 with the margins the output row has). Only what the line
  // leaves readable is kept: the sprite flags, and the black row where one
  // is bound.
  if (!surfaces && ((r.renderFlags & kPpuRenderNoPixels) ||
                    (compositor && (forcedBlank || (brightness == 0 && r.extraLeft == r.extraSpace &&
                                                    r.extraRight == r.extraSpace))))) {
    r.objOnLine = forcedBlank ? 0 : SpriteLine(ppu, line, false) ? 1 : 0;
    if (r.outputBuffer && !(r.renderFlags & kPpuRenderNoPixels))
      memset(r.outputBuffer + size_t(line - 1) * r.outputPitch, 0, 1024 + 8 * size_t(r.extraSpace));
    return;
  }
  if (r.overlaySurface[4]) memset(r.captureLine, 0, sizeof r.captureLine);

  r.objOnLine = 0;
  // Sprite pixels reach nothing when neither screen shows sprites and no
  // surface takes them (either renderer): the line only keeps its flags.
  const bool spritePixels = surfaces || ((ppu->tm | ppu->ts) & g_snes_ppu_dbg_layer_mask & 0x10);
  if (!forcedBlank) {
    if (spritePixels) r.linesClean &= uint8_t(~1u);
    r.objOnLine = SpriteLine(ppu, line, spritePixels) ? 1 : 0;
  }

  // A line that shows the backdrop alone: nothing on the main screen, no
  // colour math, no clipping to black and no margins. Its row is the first
  // palette colour; the sub screen cannot reach it.
  const uint8_t mainEn = ppu->tm & g_snes_ppu_dbg_layer_mask;
  if (compositor && !surfaces && !forcedBlank && !(mainEn & 0x1F) && !(ppu->cgadsub & 0x3F) &&
      !(ppu->cgwsel & 0xC0) && !(r.extraSpace | r.extraLeft | r.extraRight)) {
    fill(r.mainLine, 2);
    if (r.outputBuffer) FillBackdropRow(ppu, line);
    return;
  }

  if (!(r.renderFlags & kPpuRenderLineCompositor)) {
    // The per-pixel renderer reads the sprite line and writes no line buffer.
    ppu_draw_whole_line_legacy(ppu, line);
  } else {
    // The drawing below writes into the line buffers.
    r.linesClean = 0;
    for (int k = 0; k < kPpuOverlaySlots; k++)
      if (r.overlaySurface[k] && r.overlayPitch[k])
        memset(reinterpret_cast<uint8_t *>(r.overlaySurface[k]) + size_t(line - 1) * r.overlayPitch[k],
               0, r.overlayPitch[k]);
    if (forcedBlank) {
      if (r.outputBuffer)
        memset(r.outputBuffer + size_t(line - 1) * r.outputPitch, 0, 1024 + 8 * size_t(r.extraSpace));
    } else {
      // Without margins and a sprite window, the backgrounds start by
      // copying the sprite line over every picture column of the main line
      // (modes 0-6): the backdrop fill would be overwritten unread.
      const bool spritesCopied = r.objOnLine && (ppu->tm & g_snes_ppu_dbg_layer_mask & 0x10) &&
                                 (ppu->bgmode & 7) != 7 && !(ppu->tmw & 0x10) &&
                                 !(r.extraSpace | r.extraLeft | r.extraRight);
      if (!spritesCopied) FillLine(r.mainLine, fillFrom, fillTo, kPpuBackdropEntry);
      PpuDrawBackgrounds(ppu, line, 0);
      if (r.lineEnhancer && margins) r.lineEnhancer(ppu, line, 0, r.lineEnhancerUser);
      const uint8_t mainEn = ppu->tm & g_snes_ppu_dbg_layer_mask;
      const bool mainBackdrop =
          !(mainEn & 0x0F) && !(r.objOnLine && (mainEn & 0x10)) && !(r.lineEnhancer && margins);
      bool subDrawn = false;
      if (((ppu->cgwsel >> 4) & 3) != 3 && (ppu->cgwsel & 2) && (ppu->cgadsub & 0x3F)) {
        FillLine(r.subLine, fillFrom, fillTo, kPpuBackdropEntry);
        if (ppu->ts) {
          PpuDrawBackgrounds(ppu, line, 1);
          if (r.lineEnhancer && margins) r.lineEnhancer(ppu, line, 1, r.lineEnhancerUser);
          subDrawn = true;
        }
      }
      if (r.outputBuffer) CompositeLine(ppu, line, subDrawn, mainBackdrop);
      PpuWriteOverlayRenderLine(ppu, 4, line);
    }
  }

  if (r.m7hdPixels) PpuDrawMode7HdLine(ppu, line);
}

}  // namespace

void ppu_runLine(Ppu *ppu, int line) {
  if (!ppu || line < 0 || line > 224) return;
  ppu_wlog_begin_line(line);
  UpdateSpriteHistory(ppu, line);
  if (line != 0) {
    if (PlainBackdropLine(ppu, line)) return;
    // A shown line (not forced blank, brightness above 0) may be a plain
    // line with layers.
    if (unsigned(ppu->inidisp & 0x8F) - 1u < 15u && PlainLayerLine(ppu, line)) return;
  }
  RunLine(ppu, line);
}
