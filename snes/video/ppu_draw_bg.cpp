// Background layer drawers: each layer of the current BG mode is decoded from
// VRAM and written into a line buffer as depth value + CGRAM index wherever
// its pixel is opaque and in front of what the column holds.
//
// Sections, in file order: tables and layer geometry; tile rows;
// offset-per-tile, window spans and widescreen anchors; the layer drawer and
// mode 7; the drawers of each layer format; widescreen margin policies; the
// backgrounds of a line.
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "snes/video/ppu.h"
#include "snes/video/ppu_lanes.h"
#include "snes/video/ppu_render.h"
#include "snes/video/ppu_widescreen.h"
#include "snes/video/ws_shadow.h"

namespace {

// Depth values (z) of the layers. The priority level in bits 12-15 orders the
// layers as the console does:
//   modes 0/1: S3 1H 2H S2 1L 2L S1 3H 4H S0 3L 4L (mode 1: BG3 high on top
//              with BGMODE bit 3)
//   modes 2-6: S3 1H S2 2H S1 1L S0 2L
//   mode 7:    S3 S2 S1 1 S0
// with sprites at $E4/$A4/$64/$24 by priority 3..0. The tag in
// bits 8-11 names the layer's colour-math bit, so BG4 of mode 0 carries tag
// 3 and sits one level below BG3 to stay behind it.
constexpr uint16_t kMode0Hi[4] = {0xC000, 0xB100, 0x4200, 0x3300};
constexpr uint16_t kMode0Lo[4] = {0x8000, 0x7100, 0x2200, 0x1300};
constexpr uint16_t kMode1Bg3HiFront = 0xF200;
constexpr uint16_t kMode1Bg3Hi = 0x3200;
constexpr uint16_t kMode1Bg3Lo = 0x1200;
constexpr uint16_t kBg1Hi = 0xC000, kBg1Lo = 0x8000;      // modes 0 and 1
constexpr uint16_t kBg2Hi = 0xB100, kBg2Lo = 0x7100;
constexpr uint16_t kSplitBg1Hi = 0xC000, kSplitBg1Lo = 0x4000;  // modes 2-6
constexpr uint16_t kSplitBg2Hi = 0x8100, kSplitBg2Lo = 0x1100;
constexpr uint16_t kMode7Z = 0x5000;

enum MosaicKind { kNoMosaic, kMosaicBlocks, kMosaicScreen };
enum OptKind { kNoOpt, kOptTwoRows, kOptOneRow };
// Which span offsets a drawer sets before drawing: the plain 2bpp drawer
// (BG3 HUD split, else margin gaps), the plain 4bpp drawer (anchor, else
// margin gaps), the mode 2 drawer (anchor only).
enum PrologueKind { kNoPrologue, kPrologue2bpp, kPrologue4bpp, kPrologueOpt };

struct DrawParams {
  int layer;
  int bpp;          // 2, 4 or 8
  bool bigX, bigY;  // 16-pixel tile width / height
  bool hires;       // modes 5 and 6: 512 half-pixels, tiles 16 half-pixels wide
  OptKind opt;
  MosaicKind mosaic;
  PrologueKind prologue;
  bool enhancerClip;
  bool shadowTiles;  // tilemap entries may come from the shadow world (BG1, BG2)
  // Mode-2 capture rows of this line (null: none): the layer's opaque pixels
  // and BG1's palette bases at columns 0..255.
  uint8_t *capColor;
  uint8_t *capPalette;
  uint16_t zHigh, zLow;
};

// ---- tables and layer geometry ----------------------------------------------

// Byte k of kSpread[b] is bit 7 - k of b (pixel k of a bit plane, left to
// right, on a little-endian host); kSpreadFlipped mirrors the tile row.
struct SpreadTables {
  uint64_t normal[256];
  uint64_t flipped[256];
};

constexpr SpreadTables MakeSpreadTables() {
  SpreadTables t{};
  for (int b = 0; b < 256; b++)
    for (int k = 0; k < 8; k++) {
      t.normal[b] |= uint64_t((b >> (7 - k)) & 1) << (8 * k);
      t.flipped[b] |= uint64_t((b >> k) & 1) << (8 * k);
    }
  return t;
}

static_assert(std::endian::native == std::endian::little, "tile rows are decoded as bytes of a word");
constexpr SpreadTables kSpreadTables = MakeSpreadTables();
constexpr const uint64_t *kSpread = kSpreadTables.normal;
constexpr const uint64_t *kSpreadFlipped = kSpreadTables.flipped;

struct LayerGeom {
  uint32_t mapBase;
  bool wide, tall;
  uint32_t chrBase;
  int bpp;
  int shiftX, shiftY;
};

struct TileRow {
  int keyX, keyY;
  bool valid;
  uint16_t z;
  uint16_t value;  // z + palette base
  uint8_t px[8];
};

inline const uint8_t *MosaicTable(const Ppu *ppu) {
  return ppu->render.colorTable + kPpuMosaicTableBase;
}

inline int Clamp255(int x) { return x < 0 ? 0 : (x > 255 ? 255 : x); }

LayerGeom MakeGeom(const Ppu *ppu, int layer, int bpp, bool bigX, bool bigY) {
  LayerGeom g;
  const uint8_t sc = ppu->bgsc[layer];
  g.mapBase = uint32_t(sc >> 2) << 10;
  g.wide = (sc & 1) != 0;
  g.tall = (sc & 2) != 0;
  g.chrBase = (((uint32_t(ppu->bg12nba) | (uint32_t(ppu->bg34nba) << 8)) >> (4 * layer)) & 15) * 4096;
  g.bpp = bpp;
  g.shiftX = bigX ? 4 : 3;
  g.shiftY = bigY ? 4 : 3;
  return g;
}

inline uint32_t MapAddr(const LayerGeom &g, int tx, int ty) {
  uint32_t addr = g.mapBase + uint32_t(ty & 31) * 32 + uint32_t(tx & 31);
  if ((tx & 32) && g.wide) addr += 1024;
  if ((ty & 32) && g.tall) addr += g.wide ? 2048 : 1024;
  return addr & 0x7FFF;
}

inline uint16_t MapEntry(const Ppu *ppu, const LayerGeom &g, int tx, int ty) {
  return ppu->vram[MapAddr(g, tx, ty)];
}

// ---- tile rows ----------------------------------------------------------------

// Decodes one tile row of map entry e: rowInTile and colInTile are the
// position inside the (8 or 16 pixel) tile before flipping; the 8 pixels of
// the 8-pixel group holding colInTile land in out->px. kBpp is the layer's
// depth when the caller knows it, 0 to take it from g.
template <int kBpp = 0>
__attribute__((always_inline)) inline void DecodeTileRow(const Ppu *ppu, const LayerGeom &g, uint16_t e, int rowInTile, int colInTile,
                   uint16_t zHigh, uint16_t zLow, TileRow *out) {
  const int bpp = kBpp ? kBpp : g.bpp;
  const bool hflip = (e & 0x4000) != 0, vflip = (e & 0x8000) != 0;
  const int tileW = 1 << g.shiftX, tileH = 1 << g.shiftY;
  rowInTile &= tileH - 1;
  if (vflip) rowInTile = tileH - 1 - rowInTile;
  const int group = colInTile & (tileW - 1) & ~7;
  const int subX = hflip ? ((tileW - 1 - group) >> 3) : (group >> 3);
  const int ch = ((e & 0x3FF) + subX + (rowInTile >> 3) * 16) & 0x3FF;
  const uint32_t word = g.chrBase + uint32_t(ch) * uint32_t(bpp * 4) + uint32_t(rowInTile & 7);
  const uint64_t *spread = hflip ? kSpreadFlipped : kSpread;
  uint64_t pixels = 0;
  const int nwords = bpp / 2;
  for (int p = 0; p < nwords; p++) {
    const uint16_t w = ppu->vram[(word + 8 * p) & 0x7FFF];
    pixels |= (spread[w & 0xFF] | (spread[w >> 8] << 1)) << (2 * p);
  }
  memcpy(out->px, &pixels, 8);
  const int palette = (e >> 10) & 7;
  out->z = (e & 0x2000) ? zHigh : zLow;
  out->value = uint16_t(out->z + (bpp == 2 ? palette * 4 : bpp == 4 ? palette * 16 : 0));
}

// Decodes the 8 layer pixels sx & ~7 .. sx | 7 of layer row sy. With
// kShadow the map entry is the shadow world's (layer shadowLayer, 0 or 1)
// for output column outX.
template <bool kShadow, int kBpp = 0>
__attribute__((always_inline)) inline void FetchTileRowT(const Ppu *ppu, const LayerGeom &g, int sx, int sy, uint16_t zHigh, uint16_t zLow,
                   TileRow *out, int shadowLayer, int outX) {
  const uint32_t addr = MapAddr(g, sx >> g.shiftX, sy >> g.shiftY);
  uint16_t e = ppu->vram[addr];
  if (kShadow) e = WsShadowTile(shadowLayer, outX, sy, ppu->bgHofs[shadowLayer], uint16_t(addr), e);
  DecodeTileRow<kBpp>(ppu, g, e, sy, sx, zHigh, zLow, out);
  out->keyX = sx >> 3;
  out->keyY = sy;
  out->valid = true;
}

void FetchTileRow(const Ppu *ppu, const LayerGeom &g, int sx, int sy, uint16_t zHigh, uint16_t zLow,
                  TileRow *out, int shadowLayer = -1, int outX = 0) {
  if (shadowLayer >= 0)
    FetchTileRowT<true>(ppu, g, sx, sy, zHigh, zLow, out, shadowLayer, outX);
  else
    FetchTileRowT<false>(ppu, g, sx, sy, zHigh, zLow, out, -1, 0);
}

using ppu_lanes::V8u8;
using ppu_lanes::V8u16;

// A decoded row ready to merge eight columns at once: each opaque pixel's
// entry, 0 for a transparent one (0 is below every entry a line buffer
// holds, so it takes nothing).
//
// Merging by the maximum is the depth test `pixel opaque and entry behind
// the row's depth`: a line buffer holds at most one entry per column from
// each layer, the backdrop and the sprites, and no two of them share the
// row's high byte (its priority level and tag), so an entry below the row's
// entries lies behind its depth and an entry above it in front.
__attribute__((always_inline)) inline V8u16 Candidates8(const TileRow &row) {
  V8u8 px8;
  memcpy(&px8, row.px, 8);
  const V8u16 pix = __builtin_convertvector(px8, V8u16);
  const V8u16 value = {row.value, row.value, row.value, row.value, row.value, row.value, row.value, row.value};
  const V8u16 opaque = (V8u16)(pix != 0);
  return (value + pix) & opaque;
}

// d[k] = max(src[k], c[k]) over eight unsigned entries (src may be d).
inline void MaxMergeFrom8(uint16_t *d, const uint16_t *src, V8u16 c) {
#ifdef __SSE2__
  __m128i cur, ci;
  memcpy(&cur, src, 16);
  memcpy(&ci, &c, 16);
  const __m128i out = _mm_adds_epu16(_mm_subs_epu16(cur, ci), ci);
  memcpy(d, &out, 16);
#else
  V8u16 cur;
  memcpy(&cur, src, 16);
  const V8u16 out = cur > c ? cur : c;
  memcpy(d, &out, 16);
#endif
}


// Lanes lo .. hi - 1 of a group kept, the others cleared (a candidate of 0
// takes nothing).
struct LaneMask {
  alignas(16) uint16_t keep[8];
};
struct LaneMasks {
  LaneMask m[8][9];
};
constexpr LaneMasks MakeLaneMasks() {
  LaneMasks t{};
  for (int lo = 0; lo < 8; lo++)
    for (int hi = 0; hi <= 8; hi++)
      for (int k = 0; k < 8; k++) t.m[lo][hi].keep[k] = k >= lo && k < hi ? 0xFFFF : 0;
  return t;
}
constexpr LaneMasks kLaneMasks = MakeLaneMasks();

// A layer of 8-pixel tiles, kBpp bits per pixel, over one span that is the
// picture (columns 0-255), as DrawPlainRuns merges it: the 32 or 33 tiles of
// layer columns hofs .. hofs + 255 are decoded into a row of their own (eight
// tiles of one repeated entry after one comparison), which then merges over
// src's picture columns into dst's at the fine scroll's offset, no group cut
// by an edge.
template <int kBpp>
__attribute__((always_inline)) inline void MergePictureRow(const Ppu *ppu, const LayerGeom &g, uint16_t *dst,
                                                           const uint16_t *src, int y, int hofs, uint16_t zHigh,
                                                           uint16_t zLow) {
  const uint16_t *vram = ppu->vram;
  const int ty = y >> 3;
  uint32_t rowBase = g.mapBase + uint32_t(ty & 31) * 32;
  if ((ty & 32) && g.tall) rowBase += g.wide ? 2048 : 1024;
  const int tx = hofs >> 3, fine = hofs & 7;
  // The tilemap rows of the screen tile tx lies in and of the one right of
  // it, side by side: tiles tx .. tx + 32 follow each other from (tx & 31) on.
  const uint32_t screenBase[2] = {rowBase & 0x7FFF, (rowBase + (g.wide ? 1024 : 0)) & 0x7FFF};
  alignas(16) uint16_t mapRow[64];
  const uint16_t *rowA = vram + screenBase[(tx >> 5) & 1], *rowB = vram + screenBase[((tx >> 5) + 1) & 1];
  // Vector by vector: as a loop the compiler makes it a string copy, which
  // steps an entry pair at a time.
  V8u16 rows[8];
  memcpy(&rows[0], rowA, 16);
  memcpy(&rows[1], rowA + 8, 16);
  memcpy(&rows[2], rowA + 16, 16);
  memcpy(&rows[3], rowA + 24, 16);
  memcpy(&rows[4], rowB, 16);
  memcpy(&rows[5], rowB + 8, 16);
  memcpy(&rows[6], rowB + 16, 16);
  memcpy(&rows[7], rowB + 24, 16);
  memcpy(mapRow, &rows[0], 16);
  memcpy(mapRow + 8, &rows[1], 16);
  memcpy(mapRow + 16, &rows[2], 16);
  memcpy(mapRow + 24, &rows[3], 16);
  memcpy(mapRow + 32, &rows[4], 16);
  memcpy(mapRow + 40, &rows[5], 16);
  memcpy(mapRow + 48, &rows[6], 16);
  memcpy(mapRow + 56, &rows[7], 16);
  const uint16_t *entries = mapRow + (tx & 31);
  V8u16 cand, repeated;
  uint16_t decoded;
  // The candidates of map entry e: Candidates8 of its decoded row.
  auto decode = [&](uint16_t e) __attribute__((always_inline)) {
    TileRow row;
    DecodeTileRow<kBpp>(ppu, g, e, y, 0, zHigh, zLow, &row);
    cand = Candidates8(row);
    decoded = e;
    repeated = V8u16{e, e, e, e, e, e, e, e};
  };
  decode(entries[0]);
  uint16_t *d = dst + kPpuLineOrigin;
  const uint16_t *from = src + kPpuLineOrigin;
  if (ppu_lanes::SameFourGroups(entries, repeated) && (!fine || entries[32] == decoded)) {
    // One entry over the whole row (a flat area, a tiled floor): every
    // group merges the same candidates, turned by the fine scroll.
    alignas(16) uint16_t twice[16];
    memcpy(twice, &cand, sizeof cand);
    memcpy(twice + 8, &cand, sizeof cand);
    V8u16 turned;
    memcpy(&turned, twice + fine, sizeof turned);
#pragma GCC unroll 32
    for (int x = 0; x < 256; x += 8) MaxMergeFrom8(d + x, from + x, turned);
    return;
  }
  alignas(16) uint16_t layerRow[33 * 8];
  uint16_t *out = layerRow;
  for (int k = 0; k < 32; k += 8, out += 64) {
    V8u16 eight;
    memcpy(&eight, entries + k, sizeof eight);
    if (ppu_lanes::SameEight(eight, repeated)) {
#pragma GCC unroll 8
      for (int i = 0; i < 8; i++) memcpy(out + 8 * i, &cand, sizeof cand);
      continue;
    }
    for (int i = 0; i < 8; i++) {
      const uint16_t e = entries[k + i];
      if (e != decoded) decode(e);
      memcpy(out + 8 * i, &cand, sizeof cand);
    }
  }
  if (fine) {
    if (entries[32] != decoded) decode(entries[32]);
    memcpy(out, &cand, sizeof cand);
  }
  const uint16_t *layer = layerRow + fine;
#pragma GCC unroll 32
  for (int x = 0; x < 256; x += 8) {
    V8u16 c;
    memcpy(&c, layer + x, sizeof c);
    MaxMergeFrom8(d + x, from + x, c);
  }
}

// The plain drawer's runs: one tilemap fetch per 8 layer columns (a map
// entry repeated by its neighbour is decoded once), for a layer of kBpp bits
// per pixel, 16-pixel wide tiles with kBig. Each group of eight layer
// columns merges as one vector at the output columns it covers; a group cut
// by a span's edge keeps its lanes outside the span unchanged. clipLo <
// clipHi bounds the layer columns drawn (the line enhancer's rule).
template <bool kShadow, int kBpp, bool kBig>
void DrawPlainRuns(const Ppu *ppu, uint16_t *dst, const PpuWindowSpans &spans, const int16_t *offsets,
                   const LayerGeom &g, int y, int hofs, uint16_t zHigh, uint16_t zLow, bool clip, int clipLo,
                   int clipHi, int shadowLayer, const uint16_t *src) {
  // Whole groups merge over src's entries (dst's own, or the sprite line's
  // copy the layer takes over); src - dst is the same for every column.
  const ptrdiff_t srcOff = src - dst;
  // The candidates of the current map entry's groups (both halves of a
  // 16-pixel tile).
  V8u16 cand[2] = {};
  V8u16 repeated = {};  // the decoded entry in every lane
  TileRow row{};
  // The line's row of the tilemap, as MapAddr finds it, in each of the two
  // screens across: a row is 32 entries at a multiple of 32 words, so the
  // address wrap never splits one.
  const int ty = y >> g.shiftY;
  uint32_t rowBase = g.mapBase + uint32_t(ty & 31) * 32;
  if ((ty & 32) && g.tall) rowBase += g.wide ? 2048 : 1024;
  const uint32_t screenBase[2] = {rowBase & 0x7FFF, (rowBase + (g.wide ? 1024 : 0)) & 0x7FFF};
  constexpr int kShiftX = kBig ? 4 : 3;
  uint32_t decoded = ~0u;
  const uint16_t *vram = ppu->vram;
  const int shadowHofs = kShadow ? ppu->bgHofs[shadowLayer] : 0;
  // The candidates of map entry e.
  auto decode = [&](uint16_t e) __attribute__((always_inline)) {
    DecodeTileRow<kBpp>(ppu, g, e, y, 0, zHigh, zLow, &row);
    cand[0] = Candidates8(row);
    if (kBig) {
      DecodeTileRow<kBpp>(ppu, g, e, y, 8, zHigh, zLow, &row);
      cand[1] = Candidates8(row);
    }
    decoded = e;
    repeated = V8u16{e, e, e, e, e, e, e, e};
  };
  // The map entry of layer group lg (eight layer columns), shown from output
  // column outX on; its groups' candidates when it differs from the last.
  auto fetch = [&](int lg, uint32_t addr, int outX) __attribute__((always_inline)) {
    uint16_t e = vram[addr];
    // The shadow world is asked at the first output column the group shows.
    if (kShadow) e = WsShadowTile(shadowLayer, outX, y, shadowHofs, uint16_t(addr), e);
    if (e != decoded) decode(e);
    return cand[kBig ? lg & 1 : 0];
  };
  auto addrOf = [&](int lg) __attribute__((always_inline)) {
    const int tx = lg >> (kShiftX - 3);
    return screenBase[(tx >> 5) & 1] + uint32_t(tx & 31);
  };
  // A group cut by the span's edges [x, x1): lanes outside take nothing,
  // and lanes past the line buffer's ends are left out.
  auto partial = [&](int gx, int lg, int x, int x1) __attribute__((always_inline)) {
    V8u16 c = fetch(lg, addrOf(lg), gx < x ? x : gx);
    const int lo = x - gx, hi = x1 - gx;
    const LaneMask &m = kLaneMasks.m[lo < 0 ? 0 : lo][hi > 8 ? 8 : hi];
    V8u16 keep;
    memcpy(&keep, m.keep, sizeof keep);
    c &= keep;
    const int idx = gx + kPpuLineOrigin;
    if (idx >= 0 && idx + 8 <= kPpuLineEntries) {
      // Lanes in the span over src, the others keep dst.
      V8u16 own, from;
      memcpy(&own, dst + idx, sizeof own);
      memcpy(&from, dst + idx + srcOff, sizeof from);
      const V8u16 base = (from & keep) | (own & ~keep);
      const V8u16 out = base > c ? base : c;
      memcpy(dst + idx, &out, sizeof out);
      return;
    }
    for (int k = 0; k < 8; k++) {
      const uint16_t v = c[k];
      if (idx + k >= 0 && idx + k < kPpuLineEntries && v > dst[idx + k]) dst[idx + k] = v;
    }
  };
  if (!kShadow && !kBig && !clip && spans.n == 1 && !(spans.bits & 1) && spans.edges[0] == 0 &&
      spans.edges[1] == 256 && offsets[0] == 0) {
    MergePictureRow<kBpp>(ppu, g, dst, src, y, hofs, zHigh, zLow);
    return;
  }
  for (int s = 0; s < spans.n; s++) {
    if ((spans.bits >> s) & 1) continue;
    const int off = offsets[s];
    int x = spans.edges[s];
    int x1 = spans.edges[s + 1];
    if (clip) {
      if (x < clipLo - off) x = clipLo - off;
      if (x1 > clipHi - off) x1 = clipHi - off;
    }
    if (x >= x1) continue;
    // Output column gx shows the first layer column of layer group lg.
    int lg = (x + off + hofs) >> 3;
    int gx = x - ((x + off + hofs) & 7);
    if (gx < x || gx + 8 > x1) {
      partial(gx, lg, x, x1);
      gx += 8;
      lg++;
    }
    // Whole groups, a screen's tilemap row at a time; whole groups lie
    // inside the line buffer.
    while (gx + 8 <= x1) {
      const int tx = lg >> (kShiftX - 3);
      const uint32_t rowStart = screenBase[(tx >> 5) & 1];
      int n = (x1 - gx) >> 3;
      const int left = ((32 - (tx & 31)) << (kShiftX - 3)) - (kBig ? (lg & 1) : 0);
      if (n > left) n = left;
      uint16_t *d = dst + gx + kPpuLineOrigin;
      const uint16_t *map = vram + rowStart;
      if (!kBig && !kShadow) {
        // A tile per group, the row's entries in order from tile tx on
        // (n stops at the screen's last): eight or four groups of one
        // repeated entry merge after one comparison.
        const uint16_t *mp = map + (tx & 31);
        int k = 0;
        while (k < n) {
          if (k + 8 <= n && decoded <= 0xFFFF) {
            V8u16 eight;
            memcpy(&eight, mp + k, sizeof eight);
            if (ppu_lanes::SameEight(eight, repeated)) {
#pragma GCC unroll 8
              for (int j = 0; j < 8; j++) MaxMergeFrom8(d + 8 * j, d + 8 * j + srcOff, cand[0]);
              k += 8;
              d += 64;
              continue;
            }
          }
          if (k + 4 <= n && decoded <= 0xFFFF) {
            uint64_t four;
            memcpy(&four, mp + k, sizeof four);
            if (four == uint64_t(decoded) * 0x0001000100010001ull) {
              MaxMergeFrom8(d, d + srcOff, cand[0]);
              MaxMergeFrom8(d + 8, d + 8 + srcOff, cand[0]);
              MaxMergeFrom8(d + 16, d + 16 + srcOff, cand[0]);
              MaxMergeFrom8(d + 24, d + 24 + srcOff, cand[0]);
              k += 4;
              d += 32;
              continue;
            }
          }
          const int stop = k + 4 < n ? k + 4 : n;
          for (; k < stop; k++, d += 8) {
            const uint16_t e = mp[k];
            if (e != decoded) decode(e);
            MaxMergeFrom8(d, d + srcOff, cand[0]);
          }
        }
        lg += n;
        gx += 8 * n;
        continue;
      }
      for (int k = 0; k < n; k++, lg++, gx += 8, d += 8) {
        const uint32_t t = uint32_t(lg >> (kShiftX - 3)) & 31;
        uint16_t e = map[t];
        if (kShadow) e = WsShadowTile(shadowLayer, gx, y, shadowHofs, uint16_t(rowStart + t), e);
        if (__builtin_expect(e != decoded, 0)) decode(e);
        MaxMergeFrom8(d, d + srcOff, cand[kBig ? lg & 1 : 0]);
      }
    }
    if (gx < x1) partial(gx, lg, x, x1);
  }
}

// ---- offset-per-tile, window spans and widescreen anchors ----------------------

// Offset-per-tile state of one tile column of the layer.
struct OptColumn {
  int t;  // screen tile column; INT_MIN = none yet
  int hofs, vofs;
};

void OptFetch(const Ppu *ppu, const DrawParams &p, int t, OptColumn *oc) {
  const int L = p.layer;
  const int h = ppu->bgHofs[L], v = ppu->bgVofs[L];
  oc->t = t;
  oc->hofs = h;
  oc->vofs = v;
  if (t < 1) return;  // the first column keeps the layer's own offsets
  const int k3 = (ppu->bgmode & 0x40) ? 4 : 3;
  const int m3 = k3 == 4 ? 1023 : 511;
  const LayerGeom g3 = MakeGeom(ppu, 2, 2, k3 == 4, k3 == 4);
  const int w0 = 8 * t - (h & 7);
  const int col3 = ((w0 + ppu->bgHofs[2] - 1) & m3) >> k3;
  const int hrow = ((ppu->bgVofs[2] - 1) & m3) >> k3;
  const int vrow = ((ppu->bgVofs[2] + 7) & m3) >> k3;
  const uint16_t bit = L == 0 ? 0x2000 : 0x4000;
  const uint16_t he = MapEntry(ppu, g3, col3, hrow);
  if (p.opt == kOptOneRow) {
    // One entry per column; bit 15 says whether it scrolls vertically.
    if (he & bit) {
      if (he & 0x8000)
        oc->vofs = he + 1;
      else
        oc->hofs = (he & 0xFFF8) | (h & 7);
    }
    return;
  }
  const uint16_t ve = MapEntry(ppu, g3, col3, vrow);
  if (he & bit) oc->hofs = (he & 0xFFF8) | (h & 7);
  if (ve & bit) oc->vofs = ve + 1;
}

// False when the layer is off on this screen; otherwise its window spans.
inline bool LayerSpans(Ppu *ppu, int layer, int line, int sub, PpuWindowSpans *spans) {
  const uint8_t en = uint8_t((sub ? ppu->ts : ppu->tm) & g_snes_ppu_dbg_layer_mask);
  if (!((en >> layer) & 1)) return false;
  if ((((sub ? ppu->tsw : ppu->tmw) >> layer) & 1)) {
    PpuWindows_CalcWithExtra(spans, ppu, layer, line, ppu->render.extraLeft, ppu->render.extraRight);
  } else if (!(ppu->render.extraLeft | ppu->render.extraRight)) {
    // No window and no margins: the picture's columns, as PpuWindows_Clear
    // gives them.
    spans->n = 1;
    spans->bits = 0;
    spans->edges[0] = 0;
    spans->edges[1] = 256;
  } else {
    PpuWindows_Clear(spans, ppu, layer, line);
  }
  return true;
}

// The five-span layout: the layer's columns 0..A-1 pinned to the left edge
// of the widened line, A..B-1 in place, B..255 pinned to the right edge, and
// the two gaps hidden.
void PinToEdges(PpuWindowSpans *spans, int16_t *offsets, int A, int B, int Lw, int Rw) {
  const int edges[6] = {-Lw, A - Lw, A, B, B + Rw, 256 + Rw};
  for (int i = 0; i < 6; i++) spans->edges[i] = int16_t(edges[i]);
  spans->n = 5;
  spans->bits = 0x0A;
  const int16_t offs[5] = {int16_t(Lw), 0, 0, 0, int16_t(-Rw)};
  for (int i = 0; i < 5; i++) offsets[i] = offs[i];
}

inline bool BandHolds(uint8_t start, uint8_t end, int line) { return start < end && line >= start && line < end; }

// The anchor of the plain 4bpp and mode 2 drawers; true when it laid out
// the spans.
bool ApplyAnchor(const Ppu *ppu, int layer, int line, PpuWindowSpans *spans, int16_t *offsets) {
  const PpuRenderState &r = ppu->render;
  if (!(r.extraLeft || r.extraRight) && !((r.hudSplitLine & 0x80) && r.extraSpace)) return false;
  const PpuWsPolicies &p = r.policies;
  // A layer on its way to an elastic merge keeps its spans.
  const PpuWsLineTerms t = PpuWsLineTermsOf(ppu, layer, line);
  if (t.margins && t.eligible && !t.modeBit && !t.inClamp && !t.inRepeat && !t.inStretch) {
    for (int s = 0; s < 6; s++)
      if (p.elasticCount[s][layer] && BandHolds(p.elasticBandStart[s][layer], p.elasticBandEnd[s][layer], line))
        return false;
  }
  for (int s = 0; s < 2; s++) {
    if (!(p.anchorBandStart[s][layer] <= line && line < p.anchorBandEnd[s][layer])) continue;
    const int A = p.anchorLeft[s][layer], B = p.anchorRight[s][layer];
    if (A == 0 || A >= B) return false;
    if ((r.hudSplitLine & 0x80) && r.extraSpace) {
      PinToEdges(spans, offsets, A, B, r.extraSpace, r.extraSpace);
      return true;
    }
    if (r.extraLeft || r.extraRight) {
      PinToEdges(spans, offsets, A, B, r.extraLeft, r.extraRight);
      return true;
    }
    return false;
  }
  return false;
}

// Span offsets of the plain 2bpp, plain 4bpp and mode 2 drawers: the BG3 HUD
// split, the anchor, else the margin gaps.
void ApplyPrologue(Ppu *ppu, const uint16_t *dst, int line, int sub, const DrawParams &p, PpuWindowSpans *spans,
                   int16_t *offsets) {
  const PpuRenderState &r = ppu->render;
  const bool oneVisible = spans->n == 1 && !(spans->bits & 1);
  if (p.prologue == kPrologue2bpp) {
    const uint16_t *own = sub ? r.subLine : r.mainLine;
    if (p.layer == 2 && dst == own && line < (r.hudSplitLine & 0x7F) && r.extraSpace &&
        ((r.hudSplitLine & 0x80) || oneVisible)) {
      PinToEdges(spans, offsets, r.hudLeft, r.hudRight, r.extraSpace, r.extraSpace);
      return;
    }
    PpuApplyMarginGap(ppu, p.layer, spans, offsets);
    return;
  }
  if (oneVisible && ApplyAnchor(ppu, p.layer, line, spans, offsets)) return;
  if (p.prologue == kPrologue4bpp) PpuApplyMarginGap(ppu, p.layer, spans, offsets);
}

// The columns c (output column plus span offset) a layer may draw while a
// line enhancer is set: the viewport insets, or with none the picture for
// BG1 and BG3; false when nothing is clipped.
bool EnhancerColumns(const Ppu *ppu, const DrawParams &p, int *lo, int *hi) {
  if (!p.enhancerClip || !ppu->render.lineEnhancer) return false;
  const PpuWsPolicies &w = ppu->render.policies;
  const int L = p.layer;
  if (w.insetLeft[L] || w.insetRight[L]) {
    *lo = w.insetLeft[L];
    *hi = 256 - w.insetRight[L];
    return true;
  }
  if (L != 0 && L != 2) return false;
  *lo = 0;
  *hi = 256;
  return true;
}

// ---- the layer drawer and mode 7 ---------------------------------------------

// The common drawer: one layer over its window spans into dst.
// The sprite line's copy over the picture columns of dst, as the sprite
// layer's merge without a window or margins makes it.
inline void CopySpriteLine(uint16_t *dst, const uint16_t *objLine) {
  memcpy(dst + kPpuLineOrigin, objLine + kPpuLineOrigin, 256 * sizeof *dst);
}

// pendingCopy, when set and non-null: the sprite line still to be copied
// over dst's picture columns first. A plain layer whose one visible span is
// the picture merges over the sprite line directly; any other copies it
// first. Either way it is cleared; a layer off this screen leaves it.
void DrawLayer(Ppu *ppu, uint16_t *dst, int line, int sub, const DrawParams &p,
               const uint16_t **pendingCopy = nullptr) {
  const int L = p.layer;
  PpuWindowSpans spans;
  if (!LayerSpans(ppu, L, line, sub, &spans)) return;
  int16_t offsets[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  // Without extra columns no prologue layout applies.
  const PpuRenderState &rs = ppu->render;
  if (p.prologue != kNoPrologue && (rs.extraSpace | rs.extraLeft | rs.extraRight))
    ApplyPrologue(ppu, dst, line, sub, p, &spans, offsets);

  const LayerGeom g = MakeGeom(ppu, L, p.bpp, p.bigX, p.bigY);
  const uint8_t *T = MosaicTable(ppu);
  const int m = (ppu->mosaic >> 4) + 1;
  const int lineY = p.mosaic != kNoMosaic ? T[line & 255] : line;
  const int hofs = ppu->bgHofs[L], vofs = ppu->bgVofs[L];
  const bool interlace = p.hires && (ppu->setini & 1);
  const int yBase = interlace ? 2 * lineY + 1 - ppu->fieldFlag : lineY;
  int clipLo = 0, clipHi = 0;
  const bool clip = EnhancerColumns(ppu, p, &clipLo, &clipHi);
  const int shadowLayer = p.shadowTiles && L < 2 && WsShadowLayerActive(L) ? L : -1;
  // 16x16 tiles take only their margin tiles from the shadow world, with
  // the world's own pixel position inside the tile.
  const bool shadowBig = shadowLayer >= 0 && p.bigX;

  const bool capture = p.capColor || p.capPalette;
  const bool plain = p.mosaic == kNoMosaic && p.opt == kNoOpt && !p.hires && !shadowBig && !capture;
  const uint16_t *src = dst;
  if (pendingCopy && *pendingCopy) {
    if (plain && !clip && spans.n == 1 && !(spans.bits & 1) && spans.edges[0] == 0 && spans.edges[1] == 256 &&
        offsets[0] == 0)
      src = *pendingCopy;
    else
      CopySpriteLine(dst, *pendingCopy);
    *pendingCopy = nullptr;
  }
  if (plain) {
    const int y = yBase + vofs;
    // One drawer per depth and shadow use, so the row decoder's loop has a
    // fixed length.
#define KVL_PLAIN_RUNS(shadow, bpp, big, layer) \
  DrawPlainRuns<shadow, bpp, big>(ppu, dst, spans, offsets, g, y, hofs, p.zHigh, p.zLow, clip, clipLo, clipHi, layer, \
                                  src)
#define KVL_PLAIN_RUNS_BPP(shadow, big, layer)                   \
  do {                                                           \
    if (g.bpp == 2) KVL_PLAIN_RUNS(shadow, 2, big, layer);       \
    else if (g.bpp == 4) KVL_PLAIN_RUNS(shadow, 4, big, layer);  \
    else KVL_PLAIN_RUNS(shadow, 8, big, layer);                  \
  } while (0)
    // shadowBig is false here: a shadowed layer has 8-pixel tiles.
    if (shadowLayer >= 0) KVL_PLAIN_RUNS_BPP(true, false, shadowLayer);
    else if (p.bigX) KVL_PLAIN_RUNS_BPP(false, true, -1);
    else KVL_PLAIN_RUNS_BPP(false, false, -1);
#undef KVL_PLAIN_RUNS_BPP
#undef KVL_PLAIN_RUNS
    return;
  }
  TileRow row{};
  OptColumn oc{};
  oc.t = -0x7FFFFFFF;
  for (int s = 0; s < spans.n; s++) {
    if ((spans.bits >> s) & 1) continue;
    const int off = offsets[s];
    const int x0 = spans.edges[s], x1 = spans.edges[s + 1];
    int blockStart = x0, blockEnd = x0;
    if (p.mosaic == kMosaicBlocks) {
      int len = m + T[Clamp255(x0)] - x0;
      blockEnd = x0 + (len < 1 ? 1 : len);
    }
    for (int x = x0; x < x1; x++) {
      const int w = x + off;  // the layer column this output column shows
      if (clip && (w < clipLo || w >= clipHi)) continue;
      int srcX, y = yBase + vofs;
      if (p.mosaic == kMosaicBlocks) {
        if (x >= blockEnd) {
          blockStart = x;
          blockEnd = x + m;
        }
        srcX = blockStart + hofs;
      } else if (p.mosaic == kMosaicScreen) {
        srcX = T[Clamp255(x)] + hofs;
      } else if (p.opt != kNoOpt) {
        const int t = (w + (hofs & 7)) >> 3;
        if (t != oc.t) OptFetch(ppu, p, t, &oc);
        srcX = w + oc.hofs;
        y = yBase + oc.vofs;
      } else {
        srcX = w + hofs;
      }
      const int sx = p.hires ? 2 * srcX + (sub ? 0 : 1) : srcX;
      uint8_t pix;
      if (shadowBig && (x < 0 || x > 255)) {
        // The tile's row and column inside the 16x16 tile follow the world.
        const uint32_t addr = MapAddr(g, sx >> g.shiftX, y >> g.shiftY);
        const uint16_t e = WsShadowTile(L, x, y, hofs, uint16_t(addr), ppu->vram[addr]);
        const int64_t wy = int64_t((y - WsShadowScrollY(L)) & 0x3FF) + WsShadowPresentWorldY(L);
        const int64_t wx = int64_t(x) + WsShadowWorldX(L);
        const int r16 = wy < 0 ? (y & 15) : int(wy & 15);
        const int c16 = wx < 0 ? (sx & 15) : int(wx & 15);
        DecodeTileRow(ppu, g, e, r16, c16, p.zHigh, p.zLow, &row);
        row.valid = false;
        pix = row.px[c16 & 7];
      } else {
        if (!row.valid || row.keyX != (sx >> 3) || row.keyY != y)
          FetchTileRow(ppu, g, sx, y, p.zHigh, p.zLow, &row, shadowBig ? -1 : shadowLayer, x);
        pix = row.px[sx & 7];
      }
      if (capture && x >= 0 && x < 256) {
        const uint8_t base = uint8_t(row.value - row.z);  // palette x 16
        if (p.capPalette) p.capPalette[x] = base;
        if (p.capColor && pix) p.capColor[x] = uint8_t(base + pix);
      }
      uint16_t &d = dst[x + kPpuLineOrigin];
      if (pix && d < row.z) d = uint16_t(row.value + pix);
    }
  }
}

// The mode-2 capture rows a layer (0 or 1) fills on this line, cleared
// first; false when the capture is off, on the sub screen or off the picture.
bool CaptureRows(Ppu *ppu, int line, int sub, int layer, DrawParams *p) {
  PpuRenderState &r = ppu->render;
  if (!r.mode2Capture || sub || line < 1 || line > 224 || layer > 1) return false;
  const int row = line - 1;
  if (layer == r.mode2Capture - 1) {
    memset(r.captureColor[row], 0, sizeof r.captureColor[row]);
    p->capColor = r.captureColor[row];
  }
  if (layer == 0) {
    memset(r.captureBg1Palette[row], 0, sizeof r.captureBg1Palette[row]);
    p->capPalette = r.captureBg1Palette[row];
  }
  return p->capColor || p->capPalette;
}

DrawParams Params(int layer, int bpp, uint16_t zHigh, uint16_t zLow) {
  DrawParams p;
  p.layer = layer;
  p.bpp = bpp;
  p.bigX = p.bigY = false;
  p.hires = false;
  p.opt = kNoOpt;
  p.mosaic = kNoMosaic;
  p.prologue = kNoPrologue;
  p.enhancerClip = false;
  p.shadowTiles = false;
  p.capColor = p.capPalette = nullptr;
  p.zHigh = zHigh;
  p.zLow = zLow;
  return p;
}

inline bool BigTiles(const Ppu *ppu, int layer) { return (ppu->bgmode >> (4 + layer)) & 1; }

// A layer whose tile size follows its BGMODE bit.
DrawParams SizedParams(const Ppu *ppu, int layer, int bpp, uint16_t zHigh, uint16_t zLow) {
  DrawParams p = Params(layer, bpp, zHigh, zLow);
  p.bigX = p.bigY = BigTiles(ppu, layer);
  return p;
}

// A layer of modes 5 and 6: 512 half-pixels, tiles always 16 wide.
DrawParams HiresParams(const Ppu *ppu, int layer, int bpp, uint16_t zHigh, uint16_t zLow) {
  DrawParams p = SizedParams(ppu, layer, bpp, zHigh, zLow);
  p.hires = true;
  p.bigX = true;
  return p;
}

inline bool MosaicOn(const Ppu *ppu, int layer) {
  return (ppu->mosaic >> 4) != 0 && ((ppu->mosaic >> layer) & 1);
}

// Draws a layer into dst, or, while its overlay slot captures this line,
// into the slot's capture line which then goes to the surface and is merged.
template <typename Draw>
void DrawThroughSlot(Ppu *ppu, uint16_t *dst, int line, int sub, int slot, Draw draw) {
  PpuRenderState &r = ppu->render;
  if (!PpuOverlaySlotLive(r, slot, line - 1)) {
    draw(dst);
    return;
  }
  uint16_t *cap = r.bgCaptureLine[slot];
  memset(cap, 0, sizeof r.bgCaptureLine[slot]);
  draw(cap);
  if (!sub && line) PpuWriteOverlayRenderLine(ppu, slot, line);
  const PpuOverlayCapture &c = r.overlayCaptures[slot];
  int from, to;
  PpuLineFillRange(r, &from, &to);
  for (int i = from; i < to; i++) {
    const int x = i - kPpuLineOrigin;
    if ((c.cut & 1) && x >= c.x0 && x < c.x1) continue;
    if (cap[i] > dst[i]) dst[i] = cap[i];
  }
}

void DrawMode7(Ppu *ppu, uint16_t *dst, int line, int sub) {
  PpuWindowSpans spans;
  if (!LayerSpans(ppu, 0, line, sub, &spans)) return;

  const int m7x = PpuM7Sign13(ppu->m7x), m7y = PpuM7Sign13(ppu->m7y);
  const int h = PpuM7Clip(PpuM7Sign13(ppu->m7hofs) - m7x);
  const int v = PpuM7Clip(PpuM7Sign13(ppu->m7vofs) - m7y);
  const uint8_t *T = MosaicTable(ppu);
  const bool mosaic = (ppu->mosaic & 1) != 0;
  const int m = (ppu->mosaic >> 4) + 1;
  int y = mosaic ? T[line & 255] : line;
  if (ppu->m7sel & 2) y = 255 - y;
  const int a = ppu->m7a, b = ppu->m7b, c = ppu->m7c, d = ppu->m7d;
  const int X0 = m7x * 256 + ((a * h) & ~63) + ((b * v) & ~63) + ((b * y) & ~63);
  const int Y0 = m7y * 256 + ((c * h) & ~63) + ((d * v) & ~63) + ((d * y) & ~63);
  const bool hflip = (ppu->m7sel & 1) != 0;
  const bool clipPlane = (ppu->m7sel & 0x80) != 0;
  const bool tile0Outside = (ppu->m7sel & 0x40) != 0;
  const int dx = hflip ? -a : a, dy = hflip ? -c : c;

  auto sample = [&](int X, int Y) -> uint8_t {
    int tile;
    if (clipPlane && (uint32_t(X) | uint32_t(Y)) > 0x3FFFF) {
      if (!tile0Outside) return 0;
      tile = 0;
    } else {
      tile = ppu->vram[((Y >> 4) & 0x3F80) | ((X >> 11) & 0x7F)] & 0xFF;
    }
    return uint8_t(ppu->vram[(tile * 64 + ((Y >> 8) & 7) * 8 + ((X >> 8) & 7)) & 0x7FFF] >> 8);
  };

  for (int s = 0; s < spans.n; s++) {
    if ((spans.bits >> s) & 1) continue;
    const int x0 = spans.edges[s], x1 = spans.edges[s + 1];
    const int sx = hflip ? 255 - x0 : x0;
    int X = X0 + a * sx, Y = Y0 + c * sx;
    if (!mosaic) {
      for (int x = x0; x < x1; x++, X += dx, Y += dy) {
        const uint8_t pix = sample(X, Y);
        if (pix) dst[x + kPpuLineOrigin] = uint16_t(kMode7Z + pix);
      }
      continue;
    }
    int len = m + T[Clamp255(x0)] - x0;
    if (len < 1) len = 1;
    for (int x = x0; x < x1;) {
      const uint8_t pix = sample(X, Y);
      const int end = x + len < x1 ? x + len : x1;
      if (pix)
        for (int k = x; k < end; k++) dst[k + kPpuLineOrigin] = uint16_t(kMode7Z + pix);
      X += dx * len;
      Y += dy * len;
      x += len;
      len = m;
    }
  }
}

}  // namespace

// ---- the drawers of each layer format -------------------------------------------

void PpuDrawBackground_2bpp(Ppu *ppu, uint16_t *dst, int line, int sub, int layer,
                            uint16_t zHigh, uint16_t zLow) {
  DrawParams p = Params(layer, 2, zHigh, zLow);
  p.prologue = kPrologue2bpp;
  DrawLayer(ppu, dst, line, sub, p);
}

void PpuDrawBackground_4bpp(Ppu *ppu, uint16_t *dst, int line, int sub, int layer,
                            uint16_t zHigh, uint16_t zLow) {
  DrawParams p = Params(layer, 4, zHigh, zLow);
  p.prologue = kPrologue4bpp;
  p.enhancerClip = true;
  p.shadowTiles = true;
  DrawLayer(ppu, dst, line, sub, p);
}

void PpuDrawBackground_2bpp_mosaic(Ppu *ppu, uint16_t *dst, int line, int sub, int layer,
                                   uint16_t zHigh, uint16_t zLow) {
  DrawParams p = Params(layer, 2, zHigh, zLow);
  p.mosaic = kMosaicBlocks;
  DrawLayer(ppu, dst, line, sub, p);
}

void PpuDrawBackground_4bpp_mosaic(Ppu *ppu, uint16_t *dst, int line, int sub, int layer,
                                   uint16_t zHigh, uint16_t zLow) {
  DrawParams p = Params(layer, 4, zHigh, zLow);
  p.mosaic = kMosaicBlocks;
  p.enhancerClip = true;
  p.shadowTiles = true;
  DrawLayer(ppu, dst, line, sub, p);
}

void PpuDrawBackgroundBig(Ppu *ppu, uint16_t *dst, int line, int sub, int layer, int bpp,
                          uint16_t zHigh, uint16_t zLow, int mosaic) {
  DrawParams p = Params(layer, bpp == 4 ? 4 : 2, zHigh, zLow);
  p.bigX = p.bigY = true;
  p.mosaic = mosaic ? kMosaicScreen : kNoMosaic;
  p.shadowTiles = true;
  DrawLayer(ppu, dst, line, sub, p);
}

namespace {

// ---- widescreen margin policies ----------------------------------------------

// How a policy drawer fills the margins of one layer on one line.
enum PolicyMerge { kDirect, kPadded, kStretch, kElastic, kWorldMirror };

struct PolicyPlan {
  PolicyMerge merge;
  int slot;      // elastic or world-mirror slot
  bool repeat;   // padded: repeat (else mirror)
  bool useSpace; // padded: over the whole extra space
};

PolicyPlan PlanPolicy(const Ppu *ppu, int layer, int line) {
  const PpuWsPolicies &p = ppu->render.policies;
  auto holds = [line](uint8_t start, uint8_t end) { return start < end && line >= start && line < end; };
  const PpuWsLineTerms t = PpuWsLineTermsOf(ppu, layer, line);
  PolicyPlan plan{kDirect, -1, t.inRepeat || ((p.wsRepeatMask >> layer) & 1), t.inRepeat};
  const PolicyMerge padded = t.inStretch ? kStretch : kPadded;
  if (!t.margins || t.modeBit || !t.eligible || t.inClamp) {
    if (t.inRepeat || t.inStretch || t.mirrorOrRepeat) plan.merge = padded;
    return plan;
  }
  if (t.inRepeat || t.inStretch) {
    plan.merge = padded;
    return plan;
  }
  if (!t.bg3Narrow) {
    for (int s = 0; s < 6; s++)
      if (p.elasticCount[s][layer] && holds(p.elasticBandStart[s][layer], p.elasticBandEnd[s][layer])) {
        plan.merge = kElastic;
        plan.slot = s;
        return plan;
      }
    for (int s = 0; s < 2; s++)
      if (holds(p.mirrorBandStart[s][layer], p.mirrorBandEnd[s][layer]) &&
          p.mirrorBandX0[s][layer] < p.mirrorBandX1[s][layer]) {
        plan.merge = kWorldMirror;
        plan.slot = s;
        return plan;
      }
  }
  return plan;
}

void DrawPolicyLayer(Ppu *ppu, uint16_t *dst, int line, int sub, int layer, int bpp, uint16_t zHigh,
                     uint16_t zLow, int mosaic) {
  auto draw = [&](uint16_t *into) {
    if (BigTiles(ppu, layer))
      PpuDrawBackgroundBig(ppu, into, line, sub, layer, bpp, zHigh, zLow, mosaic);
    else if (bpp == 4)
      mosaic ? PpuDrawBackground_4bpp_mosaic(ppu, into, line, sub, layer, zHigh, zLow)
             : PpuDrawBackground_4bpp(ppu, into, line, sub, layer, zHigh, zLow);
    else
      mosaic ? PpuDrawBackground_2bpp_mosaic(ppu, into, line, sub, layer, zHigh, zLow)
             : PpuDrawBackground_2bpp(ppu, into, line, sub, layer, zHigh, zLow);
  };
  // Without margins only a repeat or stretch band or the mirror and repeat
  // sets give a layer a plan of its own.
  const PpuRenderState &rs = ppu->render;
  if (!(rs.extraLeft | rs.extraRight)) {
    const PpuWsPolicies &p = rs.policies;
    if (!BandHolds(p.repeatBandStart[layer], p.repeatBandEnd[layer], line) &&
        !BandHolds(p.stretchBandStart[layer], p.stretchBandEnd[layer], line) &&
        !(((p.wsMirrorMask | p.wsRepeatMask) >> layer) & 1)) {
      draw(dst);
      return;
    }
  }
  const PolicyPlan plan = PlanPolicy(ppu, layer, line);
  if (plan.merge == kDirect) {
    draw(dst);
    return;
  }
  // The layer into a line of its own, then merged into the margins.
  uint16_t tmp[kPpuLineEntries];
  int from, to;
  PpuLineFillRange(ppu->render, &from, &to);
  for (int i = 0; i < kPpuLineEntries; i++) tmp[i] = 0;
  for (int i = from; i < to; i++) tmp[i] = kPpuBackdropEntry;
  draw(tmp);
  const PpuWsPolicies &p = ppu->render.policies;
  switch (plan.merge) {
    case kElastic:
      PpuMergeElasticBackground(ppu, dst, tmp, p.elasticSpans[plan.slot][layer], p.elasticCount[plan.slot][layer]);
      break;
    case kWorldMirror:
      PpuMergeWorldMirroredBackground(ppu, dst, tmp, p.mirrorBandX0[plan.slot][layer],
                                      p.mirrorBandX1[plan.slot][layer], ppu->bgHofs[layer]);
      break;
    case kStretch: {
      // The 256 picture columns spread over the whole widened line.
      const int E = ppu->render.extraSpace;
      for (int i = 0; i < 2 * E + 256; i++) {
        int j = int(256 * i / (2 * E + 256));
        if (j > 255) j = 255;
        const uint16_t v = tmp[j + kPpuLineOrigin];
        uint16_t &d = dst[i - E + kPpuLineOrigin];
        if (v > d) d = v;
      }
      break;
    }
    default:
      PpuMergePaddedBackground(ppu, dst, tmp, plan.repeat, plan.useSpace);
      break;
  }
}

}  // namespace

void PpuDrawBackground_4bpp_policy(Ppu *ppu, uint16_t *dst, int line, int sub, int layer,
                                   uint16_t zHigh, uint16_t zLow, int mosaic) {
  DrawPolicyLayer(ppu, dst, line, sub, layer, 4, zHigh, zLow, mosaic);
}

void PpuDrawBackground_2bpp_policy(Ppu *ppu, uint16_t *dst, int line, int sub, int layer,
                                   uint16_t zHigh, uint16_t zLow, int mosaic) {
  DrawPolicyLayer(ppu, dst, line, sub, layer, 2, zHigh, zLow, mosaic);
}

void PpuDrawBackground_4bpp_opt(Ppu *ppu, int line, int sub, int layer, uint16_t zHigh,
                                uint16_t zLow) {
  DrawParams p = SizedParams(ppu, layer, 4, zHigh, zLow);
  p.opt = kOptTwoRows;
  p.prologue = kPrologueOpt;
  p.enhancerClip = true;
  CaptureRows(ppu, line, sub, layer, &p);
  DrawLayer(ppu, sub ? ppu->render.subLine : ppu->render.mainLine, line, sub, p);
}

void PpuCaptureBackground_4bpp(Ppu *ppu, int line, int sub, int layer) {
  if (!ppu) return;
  DrawParams p = SizedParams(ppu, layer, 4, 0, 0);
  if (!CaptureRows(ppu, line, sub, layer, &p)) return;
  // Its own tile walk over the layer's spans: a line that takes nothing (a
  // depth of 0 is never in front), so only the capture rows change.
  uint16_t none[kPpuLineEntries];
  memset(none, 0xFF, sizeof none);
  DrawLayer(ppu, none, line, 0, p);
}

namespace {

// ---- the backgrounds of a line ------------------------------------------------

// Whether a layer of mode 0 or 1 has anything to draw: a layer on neither
// screen draws nothing (its margin merges add only the backdrop the line
// already holds) unless its overlay slot captures the line.
inline bool LayerDrawn(const Ppu *ppu, uint8_t en, int layer, int line) {
  return ((en >> layer) & 1) || PpuOverlaySlotLive(ppu->render, layer, line - 1);
}

}  // namespace

namespace {

// A layer of mode 0 or 1 as DrawPolicyLayer draws it: straight into dst
// while the line has no margins, the layer no margin plan and its overlay
// slot no capture (the drawer the policy step would pick, with the
// parameters it gives); else through the slot and the policy step.
// Inlined into the line's layer loop: it runs for every layer of every line.
inline __attribute__((always_inline)) void DrawModeLayer(Ppu *ppu, uint16_t *dst, int line, int sub, int layer,
                                                         int bpp, uint16_t zHigh, uint16_t zLow, int mosaic,
                                                         const uint16_t **pendingCopy) {
  const PpuRenderState &r = ppu->render;
  const PpuWsPolicies &w = r.policies;
  if (!(r.extraLeft | r.extraRight) && !BandHolds(w.repeatBandStart[layer], w.repeatBandEnd[layer], line) &&
      !BandHolds(w.stretchBandStart[layer], w.stretchBandEnd[layer], line) &&
      !(((w.wsMirrorMask | w.wsRepeatMask) >> layer) & 1) && !PpuOverlaySlotLive(r, layer, line - 1)) {
    if (!r.extraSpace && !mosaic && !BigTiles(ppu, layer) && !(((sub ? ppu->tsw : ppu->tmw) >> layer) & 1) &&
        (bpp == 2 || (!r.lineEnhancer && !(layer < 2 && WsShadowLayerActive(layer))))) {
      // What DrawLayer does for such a layer, without its tests: on this
      // screen (the caller drew it), no window, no margins, no prologue, no
      // clip and no shadow tiles, so one span over the picture.
      const LayerGeom g = MakeGeom(ppu, layer, bpp, false, false);
      const uint16_t *src = *pendingCopy ? *pendingCopy : dst;
      *pendingCopy = nullptr;
      const int y = line + ppu->bgVofs[layer], hofs = ppu->bgHofs[layer];
      if (bpp == 4) MergePictureRow<4>(ppu, g, dst, src, y, hofs, zHigh, zLow);
      else MergePictureRow<2>(ppu, g, dst, src, y, hofs, zHigh, zLow);
      return;
    }
    DrawParams p = Params(layer, bpp, zHigh, zLow);
    if (BigTiles(ppu, layer)) {
      p.bigX = p.bigY = true;
      p.mosaic = mosaic ? kMosaicScreen : kNoMosaic;
      p.shadowTiles = true;
    } else {
      if (mosaic) p.mosaic = kMosaicBlocks;
      else p.prologue = bpp == 4 ? kPrologue4bpp : kPrologue2bpp;
      p.enhancerClip = p.shadowTiles = bpp == 4;
    }
    DrawLayer(ppu, dst, line, sub, p, pendingCopy);
    return;
  }
  if (*pendingCopy) CopySpriteLine(dst, *pendingCopy);
  *pendingCopy = nullptr;
  DrawThroughSlot(ppu, dst, line, sub, layer, [&](uint16_t *d) {
    if (bpp == 4)
      PpuDrawBackground_4bpp_policy(ppu, d, line, sub, layer, zHigh, zLow, mosaic);
    else
      PpuDrawBackground_2bpp_policy(ppu, d, line, sub, layer, zHigh, zLow, mosaic);
  });
}

}  // namespace

void PpuDrawBackgrounds(Ppu *ppu, int line, int sub) {
  PpuRenderState &r = ppu->render;
  uint16_t *dst = sub ? r.subLine : r.mainLine;
  const uint8_t en = uint8_t((sub ? ppu->ts : ppu->tm) & g_snes_ppu_dbg_layer_mask);
  const int mode = ppu->bgmode & 7;
  const bool sprites = r.objOnLine && (en & 0x10);
  // Without a sprite window or margins the sprites' merge is a copy of the
  // sprite line: in modes 0 and 1 the first layer drawn takes it over.
  const uint16_t *pendingCopy = nullptr;
  if (sprites && mode != 7) {
    if (mode <= 1 && !r.mode2Capture && !((sub ? ppu->tsw : ppu->tmw) & 0x10) &&
        !(r.extraSpace | r.extraLeft | r.extraRight))
      pendingCopy = r.objLine;
    else
      PpuDrawSprites(ppu, line, sub, 1);
  }

  switch (mode) {
    case 0:
      for (int i = 0; i < 4; i++) {
        if (!LayerDrawn(ppu, en, i, line)) continue;
        const uint16_t hi = uint16_t(kMode0Hi[i] + 32 * i), lo = uint16_t(kMode0Lo[i] + 32 * i);
        DrawModeLayer(ppu, dst, line, sub, i, 2, hi, lo, MosaicOn(ppu, i), &pendingCopy);
      }
      break;
    case 1: {
      if (r.mode2Capture) {
        PpuCaptureBackground_4bpp(ppu, line, sub, 0);
        PpuCaptureBackground_4bpp(ppu, line, sub, 1);
      }
      if (LayerDrawn(ppu, en, 0, line)) DrawModeLayer(ppu, dst, line, sub, 0, 4, kBg1Hi, kBg1Lo, MosaicOn(ppu, 0), &pendingCopy);
      if (LayerDrawn(ppu, en, 1, line)) DrawModeLayer(ppu, dst, line, sub, 1, 4, kBg2Hi, kBg2Lo, MosaicOn(ppu, 1), &pendingCopy);
      const uint16_t hi = (ppu->bgmode & 8) ? kMode1Bg3HiFront : kMode1Bg3Hi;
      if (LayerDrawn(ppu, en, 2, line)) DrawModeLayer(ppu, dst, line, sub, 2, 2, hi, kMode1Bg3Lo, MosaicOn(ppu, 2), &pendingCopy);
      break;
    }
    case 2:
      PpuDrawBackground_4bpp_opt(ppu, line, sub, 0, kSplitBg1Hi, kSplitBg1Lo);
      PpuDrawBackground_4bpp_opt(ppu, line, sub, 1, kSplitBg2Hi, kSplitBg2Lo);
      break;
    case 3:
      DrawLayer(ppu, dst, line, sub, SizedParams(ppu, 0, 8, kSplitBg1Hi, kSplitBg1Lo));
      if (BigTiles(ppu, 1))
        PpuDrawBackgroundBig(ppu, dst, line, sub, 1, 4, kSplitBg2Hi, kSplitBg2Lo, 0);
      else
        PpuDrawBackground_4bpp(ppu, dst, line, sub, 1, kSplitBg2Hi, kSplitBg2Lo);
      break;
    case 4: {
      // BG1 8bpp and BG2 2bpp, offset-per-tile from one BG3 row.
      DrawParams p = SizedParams(ppu, 0, 8, kSplitBg1Hi, kSplitBg1Lo);
      p.opt = kOptOneRow;
      DrawLayer(ppu, dst, line, sub, p);
      p = SizedParams(ppu, 1, 2, kSplitBg2Hi, kSplitBg2Lo);
      p.opt = kOptOneRow;
      DrawLayer(ppu, dst, line, sub, p);
      break;
    }
    case 5: {
      // Hi-res: BG1 4bpp and BG2 2bpp, tiles 16 half-pixels wide.
      DrawParams p = HiresParams(ppu, 0, 4, kSplitBg1Hi, kSplitBg1Lo);
      p.mosaic = MosaicOn(ppu, 0) ? kMosaicBlocks : kNoMosaic;
      DrawLayer(ppu, dst, line, sub, p);
      p = HiresParams(ppu, 1, 2, kSplitBg2Hi, kSplitBg2Lo);
      p.mosaic = MosaicOn(ppu, 1) ? kMosaicBlocks : kNoMosaic;
      DrawLayer(ppu, dst, line, sub, p);
      break;
    }
    case 6: {
      // Hi-res BG1 4bpp with offset-per-tile.
      DrawParams p = HiresParams(ppu, 0, 4, kSplitBg1Hi, kSplitBg1Lo);
      p.opt = kOptTwoRows;
      DrawLayer(ppu, dst, line, sub, p);
      break;
    }
    default:
      DrawThroughSlot(ppu, dst, line, sub, 0, [&](uint16_t *d) { DrawMode7(ppu, d, line, sub); });
      if (sprites) PpuDrawSprites(ppu, line, sub, 0);
      break;
  }
  // No layer of modes 0 and 1 reached this screen.
  if (pendingCopy) CopySpriteLine(dst, pendingCopy);
}
