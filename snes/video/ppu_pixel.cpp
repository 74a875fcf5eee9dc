// The per-pixel renderer, the one the host selects when the line-compositor
// bit of the render flags is clear (`NewRenderer = 0`): each line is worked
// out once (tile rows decoded per layer from a per-line setup, the layer
// walk as ranks weighed eight columns at a time, windows and brightness per
// line), and every pixel comes out as the front-to-back walk of the BG
// mode's layers at it alone (ppu_resolve_pixel) gives it. The line
// compositor's tests check their lines against it. Sprites are already in
// objLine for the line when it runs.
//
// Sections, in file order: Mode tables; Positions and tile rows; Mode 7;
// The single pixel (ppu_resolve_pixel, windows, offset reads); The line:
// layer walk and layer pixels; Ranks weighed eight columns at a time;
// Brightness and the shown palette; ppu_draw_whole_line_legacy.
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "snes/video/ppu.h"
#include "snes/video/ppu_render.h"

namespace {

// Rows 0-7 are BG modes 0-7; row 8 is mode 1 with BG3 in front (BGMODE bit
// 3), row 9 mode 7 with EXTBG (SETINI bit 6), whose BG2 has the depth 7.
constexpr uint8_t kNoLayer = 5;

constexpr uint8_t bit_depths_per_mode[10][4] = {
    {2, 2, 2, 2}, {4, 4, 2, 5}, {4, 4, 5, 5}, {8, 4, 5, 5}, {8, 2, 5, 5},
    {4, 2, 5, 5}, {4, 5, 5, 5}, {8, 5, 5, 5}, {4, 4, 2, 5}, {8, 7, 5, 5},
};

constexpr uint8_t layer_count_per_mode[10] = {12, 10, 8, 8, 8, 8, 6, 5, 10, 7};

// Layer numbers: 0-3 BG1-BG4, 4 sprites, 5 none.
constexpr uint8_t layers_per_mode[10][12] = {
    {4, 0, 1, 4, 0, 1, 4, 2, 3, 4, 2, 3},
    {4, 0, 1, 4, 0, 1, 4, 2, 4, 2, 5, 5},
    {4, 0, 4, 1, 4, 0, 4, 1, 5, 5, 5, 5},
    {4, 0, 4, 1, 4, 0, 4, 1, 5, 5, 5, 5},
    {4, 0, 4, 1, 4, 0, 4, 1, 5, 5, 5, 5},
    {4, 0, 4, 1, 4, 0, 4, 1, 5, 5, 5, 5},
    {4, 0, 4, 4, 0, 4, 5, 5, 5, 5, 5, 5},
    {4, 4, 4, 0, 4, 5, 5, 5, 5, 5, 5, 5},
    {2, 4, 0, 1, 4, 0, 1, 4, 4, 2, 5, 5},
    {4, 4, 1, 4, 0, 4, 1, 5, 5, 5, 5, 5},
};

constexpr uint8_t priorities_per_mode[10][12] = {
    {3, 1, 1, 2, 0, 0, 1, 1, 1, 0, 0, 0},
    {3, 1, 1, 2, 0, 0, 1, 1, 0, 0, 5, 5},
    {3, 1, 2, 1, 1, 0, 0, 0, 5, 5, 5, 5},
    {3, 1, 2, 1, 1, 0, 0, 0, 5, 5, 5, 5},
    {3, 1, 2, 1, 1, 0, 0, 0, 5, 5, 5, 5},
    {3, 1, 2, 1, 1, 0, 0, 0, 5, 5, 5, 5},
    {3, 1, 2, 1, 0, 0, 5, 5, 5, 5, 5, 5},
    {3, 2, 1, 0, 0, 5, 5, 5, 5, 5, 5, 5},
    {1, 3, 1, 1, 2, 0, 0, 1, 0, 0, 5, 5},
    {3, 2, 1, 1, 0, 0, 0, 5, 5, 5, 5, 5},
};

inline int mode_row(const Ppu *ppu) {
  const int mode = ppu->bgmode & 7;
  if (mode == 1 && (ppu->bgmode & 8)) return 8;
  if (mode == 7 && (ppu->setini & 0x40)) return 9;
  return mode;
}


inline int mosaic_size(const Ppu *ppu) { return (ppu->mosaic >> 4) + 1; }

inline int vram_word(const Ppu *ppu, uint32_t addr) { return ppu->vram[addr & 0x7FFF]; }

// The tilemap word of tile column tx, row ty of a layer with screen register
// sc: the right 32-tile screen 1024 words on, the lower one 1024 (2048 when
// the map is also wide) words on.
inline uint32_t map_word_address(uint8_t sc, int tx, int ty) {
  uint32_t addr = uint32_t((tx & 31) | ((ty & 31) << 5) | ((sc >> 2) << 10));
  if ((sc & 1) && (tx & 32)) addr += 1024;
  if ((sc & 2) && (ty & 32)) addr += (sc & 1) ? 2048 : 1024;
  return addr;
}

// Where column x of background layer `layer` samples its plane on one
// screen: *outX, *outY. False in an anchor band's gap, which shows nothing.
inline bool bg_position(const Ppu *ppu, int layer, int x, int line, int screen, int *outX, int *outY) {
  const int mode = ppu->bgmode & 7;
  const PpuRenderState &r = ppu->render;
  if (r.extraLeft || r.extraRight) {
    // Anchor bands: picture columns left of a stay pinned to the left edge,
    // those from b on to the right edge; the gaps they open show nothing.
    const PpuWsPolicies &p = r.policies;
    int slot = -1;
    for (int s = 0; s < 2 && slot < 0; s++)
      if (line >= p.anchorBandStart[s][layer] && line < p.anchorBandEnd[s][layer]) slot = s;
    if (slot >= 0) {
      const int a = p.anchorLeft[slot][layer], b = p.anchorRight[slot][layer];
      if (a != 0 && a < b) {
        const int el = r.extraLeft, er = r.extraRight;
        if (x < a - el)
          x += el;
        else if (x < a || (x >= b && x < b + er))
          return false;
        else if (x >= b + er)
          x -= er;
      }
    }
  }
  const int size = mosaic_size(ppu);
  if (((ppu->mosaic >> layer) & 1) && size > 1) {
    x -= ((x % size) + size) % size;
    line -= (line - ppu->mosaicStartLine) % size;
  }
  const bool mosaicBit = ((ppu->mosaic >> layer) & 1) != 0;
  const bool hires = mode == 5 || mode == 6;
  int lineY = line;
  if (hires && (ppu->setini & 1)) lineY = 2 * line + (mosaicBit ? 0 : 1 - ppu->fieldFlag);
  int X = x + ppu->bgHofs[layer];
  int Y = lineY + ppu->bgVofs[layer];
  if (hires) X = 2 * X + (screen == 0 && !mosaicBit ? 1 : 0);

  if (mode == 2 || mode == 4 || mode == 6) {
    const int hofs = ppu->bgHofs[layer];
    const int c = mode == 6 ? (((X >> 1) & ~7) - (hofs & ~7)) / 8 : ((X & ~7) - (hofs & ~7)) / 8;
    if (c >= 1 && layer < 2) {
      const int enable = layer == 0 ? 0x2000 : 0x4000;
      int hword = -1, vword = -1;
      const int w0 = ppu_read_offset(const_cast<Ppu *>(ppu), c - 1, 0);
      if (mode == 4) {
        if (w0 & enable) (w0 & 0x8000 ? vword : hword) = w0;
      } else {
        const int w1 = ppu_read_offset(const_cast<Ppu *>(ppu), c - 1, 1);
        if (w0 & enable) hword = w0;
        if (w1 & enable) vword = w1;
      }
      if (hword >= 0) {
        const int base = c * 8 + (hword & 0x3F8);
        X = mode == 6 ? (2 * base) | (X & 15) : base | (X & 7);
      }
      if (vword >= 0) Y = (vword + line) & 1023;
    }
  }
  *outX = X;
  *outY = Y;
  return true;
}

// Whether bg_position is X = x + horizontal scroll, Y = line + vertical
// scroll for every column of the line: no anchor band, mosaic, hires or
// offset-per-tile applies to the layer.
bool bg_position_plain(const Ppu *ppu, int layer, int line) {
  const int mode = ppu->bgmode & 7;
  const PpuRenderState &r = ppu->render;
  if (mode == 2 || mode == 4 || mode == 5 || mode == 6) return false;
  if (((ppu->mosaic >> layer) & 1) && mosaic_size(ppu) > 1) return false;
  if (r.extraLeft || r.extraRight) {
    const PpuWsPolicies &p = r.policies;
    for (int s = 0; s < 2; s++)
      if (line >= p.anchorBandStart[s][layer] && line < p.anchorBandEnd[s][layer])
        return !(p.anchorLeft[s][layer] != 0 && p.anchorLeft[s][layer] < p.anchorRight[s][layer]);
  }
  return true;
}

// kPlaneSpread[flip][b]: byte col holds bit 7 - col of b (bit col when the
// tile is flipped), the pixel order of one bit plane's row.
struct PlaneSpread {
  uint64_t v[2][256];
  constexpr PlaneSpread() : v() {
    for (int b = 0; b < 256; b++)
      for (int col = 0; col < 8; col++) {
        v[0][b] |= uint64_t((b >> (7 - col)) & 1) << (8 * col);
        v[1][b] |= uint64_t((b >> col) & 1) << (8 * col);
      }
  }
};
constexpr PlaneSpread kPlaneSpreadTable;
constexpr const uint64_t (&kPlaneSpread)[2][256] = kPlaneSpreadTable.v;

// A tile row's pixels, one byte each, column 0 in the low byte: bit plane p
// adds bit p to each of them.
template <int kBpp>
inline uint64_t TilePlanes(const Ppu *ppu, uint32_t chr, bool hflip) {
  uint64_t planes = 0;
  for (int pair = 0; pair < kBpp / 2; pair++) {
    const int w = vram_word(ppu, chr + 8 * pair);
    planes |= kPlaneSpread[hflip][w & 0xFF] << (2 * pair);
    planes |= kPlaneSpread[hflip][(w >> 8) & 0xFF] << (2 * pair + 1);
  }
  return planes;
}

// What the tile rows of one layer share, worked out once for a line: the
// map's screens, the tile size, the bit depth, the character base and the
// colour offset of mode 0's 2 bpp layers.
struct TileRowSetup {
  uint8_t sc;
  bool bigW, bigH;
  int sx, sy;
  int bpp;
  uint32_t nba;    // the character base, in words
  int layerAdd;    // mode 0: 32 colours a layer
};

inline TileRowSetup tile_row_setup(const Ppu *ppu, int layer, int bpp) {
  TileRowSetup t;
  const int mode = ppu->bgmode & 7;
  const bool hires = mode == 5 || mode == 6;
  t.sc = ppu->bgsc[layer];
  t.bigW = hires || ((ppu->bgmode >> (4 + layer)) & 1);
  t.bigH = (ppu->bgmode >> (4 + layer)) & 1;
  t.sx = t.bigW ? 4 : 3;
  t.sy = t.bigH ? 4 : 3;
  t.bpp = bpp;
  t.nba = uint32_t((((uint32_t(ppu->bg12nba) | (uint32_t(ppu->bg34nba) << 8)) >> (4 * layer)) & 15) * 4096);
  t.layerAdd = mode == 0 ? 32 * layer : 0;
  return t;
}

// The eight pixels of the tile row that plane position (X, Y) of a layer
// falls in, for X & 7 = 0..7: each 0 (transparent) or the colour index,
// with the tile's priority bit in bit 8 and, at 8 bpp, its palette bits in
// bits 9-11 (direct colour). kBpp: the setup's bit depth, or 0 to read it.
template <int kBpp>
inline __attribute__((always_inline)) void tile_row_at(const Ppu *ppu, const TileRowSetup &t, int X, int Y,
                                                       uint16_t out[8]) {
  const int bpp = kBpp ? kBpp : t.bpp;
  const int entry = vram_word(ppu, map_word_address(t.sc, X >> t.sx, Y >> t.sy));
  const bool hflip = (entry & 0x4000) != 0, vflip = (entry & 0x8000) != 0;
  int tile = entry & 0x3FF;
  int row = Y & 7;
  if (t.bigW) {
    const bool right = ((X >> 3) & 1) != hflip;
    if (right) tile += 1;
  }
  if (t.bigH) {
    const bool lower = ((Y >> 3) & 1) != vflip;
    if (lower) tile += 16;
  }
  tile &= 0x3FF;  // the halves of a 16-pixel tile wrap within the tile numbers
  if (vflip) row = 7 - row;
  const uint32_t chr = uint32_t(row + tile * bpp * 4) + t.nba;
  const int palette = (entry >> 10) & 7;
  int add = 0, tag = ((entry >> 13) & 1) << 8;
  if (bpp == 2)
    add = palette * 4 + t.layerAdd;
  else if (bpp == 4)
    add = palette * 16;
  else
    tag |= palette << 9;
  const uint64_t planes = bpp == 2   ? TilePlanes<2>(ppu, chr, hflip)
                          : bpp == 4 ? TilePlanes<4>(ppu, chr, hflip)
                                     : TilePlanes<8>(ppu, chr, hflip);
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i pixels = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(planes)), zero);
  const __m128i shown = _mm_or_si128(_mm_add_epi16(pixels, _mm_set1_epi16(int16_t(add))), _mm_set1_epi16(int16_t(tag)));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_andnot_si128(_mm_cmpeq_epi16(pixels, zero), shown));
#else
  for (int col = 0; col < 8; col++) {
    const unsigned pixel = unsigned(planes >> (8 * col)) & 0xFF;
    out[col] = uint16_t(((pixel + add) | tag) & -unsigned(pixel != 0));
  }
#endif
}

void bg_tile_row(const Ppu *ppu, int layer, int bpp, int X, int Y, uint16_t out[8]) {
  tile_row_at<0>(ppu, tile_row_setup(ppu, layer, bpp), X, Y, out);
}

// The colour index a background slot yields at (x, line): 0 transparent.
// *palette8 receives the palette bits above an 8 bpp pixel (direct colour).
int bg_index(const Ppu *ppu, int layer, int prio, int bpp, int x, int line, int screen,
             int *palette8) {
  int X, Y;
  if (!bg_position(ppu, layer, x, line, screen, &X, &Y)) return 0;
  uint16_t pixels[8];
  bg_tile_row(ppu, layer, bpp, X, Y, pixels);
  const uint16_t v = pixels[X & 7];
  if (!v || ((v >> 8) & 1) != prio) return 0;
  *palette8 = v >> 9;
  return v & 0xFF;
}

// Mode 7 (rows 7 and 9): the pixel byte of BG1, or of the EXTBG layer BG2
// whose bit 7 is the priority; 0 shows nothing.
int m7_pixel(const Ppu *ppu, int layer, int x) {
  const int size = mosaic_size(ppu);
  if (((ppu->mosaic >> layer) & 1) && size > 1) x -= ((x % size) + size) % size;
  const int xp = (ppu->m7sel & 1) ? 255 - x : x;
  const int X = ppu->m7a * xp + ppu->m7StartX;
  const int Y = ppu->m7c * xp + ppu->m7StartY;
  const int tx = X >> 8, ty = Y >> 8;
  int tile;
  if ((tx < 0 || tx > 1023 || ty < 0 || ty > 1023) && (ppu->m7sel & 0x80)) {
    if (!(ppu->m7sel & 0x40)) return 0;
    tile = 0;
  } else {
    tile = vram_word(ppu, uint32_t(((Y >> 11) & 127) * 128 + ((X >> 11) & 127))) & 0xFF;
  }
  return vram_word(ppu, uint32_t(tile * 64 + (ty & 7) * 8 + (tx & 7))) >> 8;
}

int m7_index(const Ppu *ppu, int layer, int prio, int x) {
  int c = m7_pixel(ppu, layer, x);
  if (layer == 1) {
    if (((c >> 7) & 1) != prio) return 0;
    c &= 0x7F;
  }
  return c;
}

inline void channels(uint16_t c, int *r, int *g, int *b) {
  *r = c & 31;
  *g = (c >> 5) & 31;
  *b = (c >> 10) & 31;
}

}  // namespace

int ppu_read_offset(Ppu *ppu, int column, int row) {
  const int X = ppu->bgHofs[2] + column * 8;
  const int Y = ppu->bgVofs[2] + row * 8;
  return vram_word(ppu, map_word_address(ppu->bgsc[2], X >> 3, Y >> 3));
}

int ppu_window_contains(Ppu *ppu, int layer, int x) {
  if (layer < 0 || layer > 5) return 0;
  const int sel = (ppu->wsel[layer >> 1] >> ((layer & 1) * 4)) & 15;
  const int logic = ((ppu->wbglog | (ppu->wobjlog << 8)) >> (layer * 2)) & 3;
  const bool en1 = (sel & 2) != 0, en2 = (sel & 8) != 0;
  const bool in1 = (ppu->wh[0] <= x && x <= ppu->wh[1]) != ((sel & 1) != 0);
  const bool in2 = (ppu->wh[2] <= x && x <= ppu->wh[3]) != ((sel & 4) != 0);
  if (!en1 && !en2) return 0;
  if (en1 && !en2) return in1;
  if (en2 && !en1) return in2;
  switch (logic) {
    case 0: return in1 || in2;
    case 1: return in1 && in2;
    case 2: return in1 != in2;
    default: return in1 == in2;
  }
}

int ppu_resolve_pixel(Ppu *ppu, int x, int line, int screen, int *red, int *green, int *blue) {
  const PpuRenderState &r = ppu->render;
  const int enabled = (screen ? ppu->ts : ppu->tm) & g_snes_ppu_dbg_layer_mask;
  const int windowed = screen ? ppu->tsw : ppu->tmw;
  const int row = mode_row(ppu);
  const int mode7 = (ppu->bgmode & 7) == 7;
  for (int slot = 0; slot < layer_count_per_mode[row]; slot++) {
    const int layer = layers_per_mode[row][slot];
    const int prio = priorities_per_mode[row][slot];
    if (layer == kNoLayer || !((enabled >> layer) & 1)) continue;
    if (((windowed >> layer) & 1) && ppu_window_contains(ppu, layer, x)) continue;
    if (layer == 4) {
      if (x < -kPpuLineOrigin || x >= kPpuLineEntries - kPpuLineOrigin) continue;
      const int idx = x + kPpuLineOrigin;
      const uint16_t e = r.objLine[idx];
      if ((e >> 12) != prio * 4 + 2 || !(e & 0xFF)) continue;
      uint16_t c = ppu->cgram[e & 0xFF];
      if (r.extraObjects && r.extraObjectCount && ((e >> 8) & 0x0D) == 4 &&
          (r.extraColor[idx] & 0x8000))
        c = r.extraColor[idx] & 0x7FFF;
      channels(c, red, green, blue);
      return (e & 0xFF) < 192 ? 6 : 4;
    }
    const int bpp = bit_depths_per_mode[row][layer];
    int palette8 = 0;
    const int index = mode7 ? m7_index(ppu, layer, prio, x)
                            : bg_index(ppu, layer, prio, bpp, x, line, screen, &palette8);
    if (!index) continue;
    if ((ppu->cgwsel & 1) && bpp == 8) {
      const int c = index | (palette8 << 8);
      *red = ((c << 2) & 28) | ((c >> 7) & 2);
      *green = ((c >> 1) & 28) | ((c >> 8) & 2);
      *blue = ((c >> 3) & 24) | ((c >> 8) & 4);
    } else {
      channels(ppu->cgram[index & 0xFF], red, green, blue);
    }
    return layer;
  }
  channels(ppu->cgram[0], red, green, blue);
  return 5;
}

namespace {

// One line of the per-pixel renderer, worked out once for the line rather
// than again at every pixel: each screen's layer walk, each layer's pixels
// (column x at index x + kPpuLineOrigin) and the windows.
//
// The walk as ranks: rank[L][p] is the place in the walk of layer L's slot
// of priority p (kNoRank: none), so the first slot of the walk that shows
// a pixel is the lowest rank among the layers' pixels.
constexpr uint8_t kNoRank = 255;
struct LayerWalk {
  uint8_t rank[5][4];
  uint8_t bgLayers[4];  // the background layers the walk holds, in order
  int bgCount;
  bool sprites;
  uint8_t windowed;  // bit L: the screen's window mask covers layer L
  bool direct[4];    // an 8 bpp layer, in direct colour when CGWSEL bit 0 is set
};
struct PixelLine {
  // Background pixels as bg_tile_row gives them; mode 7: BG1's byte, or
  // BG2's low seven bits with its bit 7 in bit 8.
  uint16_t bg[2][4][kPpuLineEntries];
  uint8_t windows[kPpuLineEntries];  // bit L: inside layer L's combined window
  uint32_t keys[2][kPpuLineEntries];  // each screen's lowest key, see KeyLine
};
thread_local PixelLine t_pixel_line;

LayerWalk WalkOf(const Ppu *ppu, int screen) {
  LayerWalk w;
  memset(w.rank, kNoRank, sizeof w.rank);
  w.bgCount = 0;
  w.sprites = false;
  const int enabled = (screen ? ppu->ts : ppu->tm) & g_snes_ppu_dbg_layer_mask;
  w.windowed = uint8_t((screen ? ppu->tsw : ppu->tmw) & 0x1F);
  const int row = mode_row(ppu);
  const bool mode7 = (ppu->bgmode & 7) == 7;
  for (int layer = 0; layer < 4; layer++) w.direct[layer] = bit_depths_per_mode[row][layer] == 8;
  for (int slot = 0; slot < layer_count_per_mode[row]; slot++) {
    const int layer = layers_per_mode[row][slot];
    const int prio = priorities_per_mode[row][slot];
    if (layer == kNoLayer || !((enabled >> layer) & 1)) continue;
    if (layer == 4) {
      w.sprites = true;
    } else if (w.rank[layer][0] == kNoRank && w.rank[layer][1] == kNoRank) {
      w.bgLayers[w.bgCount++] = uint8_t(layer);
    }
    // Mode 7's BG1 has no priority bit: its one slot takes both.
    for (int p = 0; p < 4; p++)
      if ((p == prio || (mode7 && layer == 0)) && w.rank[layer][p] == kNoRank) w.rank[layer][p] = uint8_t(slot);
  }
  uint8_t present = w.sprites ? 0x10 : 0;
  for (int i = 0; i < w.bgCount; i++) present |= uint8_t(1u << w.bgLayers[i]);
  w.windowed &= present;
  return w;
}

// Columns x0 .. x1 - 1 of a layer whose plane position is the column and
// line plus the scroll (bg_position_plain): whole tile rows go straight to
// the line.
template <int kBpp>
void PlainLayerPixels(const Ppu *ppu, const TileRowSetup &t, uint16_t *dst, int layer, int line, int x0, int x1) {
  const int Y = line + ppu->bgVofs[layer];
  uint16_t *d = dst + kPpuLineOrigin;
  uint16_t pixels[8];
  for (int x = x0, X = x0 + ppu->bgHofs[layer]; x < x1;) {
    const int first = X & 7, n = 8 - first < x1 - x ? 8 - first : x1 - x;
    if (n == 8) {
      tile_row_at<kBpp>(ppu, t, X, Y, d + x);
    } else {
      tile_row_at<kBpp>(ppu, t, X, Y, pixels);
      for (int k = 0; k < n; k++) d[x + k] = pixels[first + k];
    }
    x += n, X += n;
  }
}

// Columns x0 .. x1 - 1 of one layer's pixels on one screen.
void FillLayerPixels(const Ppu *ppu, uint16_t *dst, int layer, int line, int screen, int x0, int x1) {
  if ((ppu->bgmode & 7) == 7) {
    for (int x = x0; x < x1; x++) {
      const int c = m7_pixel(ppu, layer, x);
      dst[x + kPpuLineOrigin] =
          layer == 1 ? uint16_t((c & 0x7F) ? (c & 0x7F) | ((c >> 7) & 1) << 8 : 0) : uint16_t(c);
    }
    return;
  }
  const int bpp = bit_depths_per_mode[mode_row(ppu)][layer];
  const TileRowSetup t = tile_row_setup(ppu, layer, bpp);
  if (bg_position_plain(ppu, layer, line)) {
    switch (bpp) {
      case 2: return PlainLayerPixels<2>(ppu, t, dst, layer, line, x0, x1);
      case 4: return PlainLayerPixels<4>(ppu, t, dst, layer, line, x0, x1);
      case 8: return PlainLayerPixels<8>(ppu, t, dst, layer, line, x0, x1);
      default: return PlainLayerPixels<0>(ppu, t, dst, layer, line, x0, x1);
    }
  }
  uint16_t pixels[8];
  // A tile row serves every column that falls in it.
  int lastX8 = 0, lastY = 0;
  bool have = false;
  for (int x = x0; x < x1; x++) {
    int X, Y;
    if (!bg_position(ppu, layer, x, line, screen, &X, &Y)) {
      dst[x + kPpuLineOrigin] = 0;
      continue;
    }
    if (!have || (X >> 3) != lastX8 || Y != lastY) {
      tile_row_at<0>(ppu, t, X, Y, pixels);
      lastX8 = X >> 3, lastY = Y, have = true;
    }
    dst[x + kPpuLineOrigin] = pixels[X & 7];
  }
}

// out[x0 .. x1 - 1] = value, four at a time where it can.
inline void FillColumns(uint32_t *out, int x0, int x1, uint32_t value) {
  int x = x0;
#ifdef __SSE2__
  const __m128i v = _mm_set1_epi32(int(value));
  for (; x + 4 <= x1; x += 4) _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), v);
#endif
  for (; x < x1; x++) out[x] = value;
}

// The layer walk of one screen over columns x0 .. x1 - 1, layer by layer.
// Each layer's pixel is weighed as one key, rank << 24 | layer << 16 | its
// line entry (all ones where it shows nothing); the lowest key of a column
// is the first slot of the walk that shows a pixel there, and the backdrop's
// key (layer 5, entry 0) lies above every slot's.
//
// The keys are weighed with their top bit flipped, as signed numbers (SSE2
// has no unsigned 32-bit compare), eight columns at a time: a key's top 16
// bits (the slot's) and low 16 bits (the entry) are built in 16-bit lanes
// and interleaved. A slot the walk lacks has top bits of all ones, above
// the backdrop's, so its pixel never wins, whatever its low bits. The
// columns past the last eight take the same steps one by one.
constexpr uint32_t kKeyFlip = 0x80000000u;
constexpr uint32_t kBackdropKey = 0xFF050000u;

inline uint16_t SlotTop(uint8_t rank, int layer) {
  return rank == kNoRank ? 0xFFFF : uint16_t(rank << 8 | layer);
}

// keys[i] = the lower of keys[i] and a key of top 16 bits `top` and low
// bits `entry`, or none where `hidden`, in the flipped order.
inline void WeighKey(uint32_t *keys, int i, uint16_t top, uint16_t entry, bool hidden) {
  const uint32_t k = hidden ? ~0u : (uint32_t(top) << 16 | entry);
  const int32_t flipped = int32_t(k ^ kKeyFlip);
  if (flipped < int32_t(keys[i])) keys[i] = uint32_t(flipped);
}

#ifdef __SSE2__
// Each lane of a where mask is set, of b elsewhere.
inline __m128i Lanes(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// The same for columns i .. i + 7: tops and entries in 16-bit lanes, hidden
// a lane mask.
inline void WeighKeys8(uint32_t *keys, int i, __m128i top, __m128i entry, __m128i hidden) {
  top = _mm_xor_si128(_mm_or_si128(top, hidden), _mm_set1_epi16(int16_t(0x8000)));
  entry = _mm_or_si128(entry, hidden);
  for (int half = 0; half < 2; half++) {
    const __m128i k = half ? _mm_unpackhi_epi16(entry, top) : _mm_unpacklo_epi16(entry, top);
    __m128i *at = reinterpret_cast<__m128i *>(keys + i + 4 * half);
    const __m128i now = _mm_loadu_si128(at);
    _mm_storeu_si128(at, Lanes(_mm_cmpgt_epi32(now, k), k, now));
  }
}

// Lanes where the window bits of columns i .. i + 7 include `hide`.
inline __m128i WindowHides8(const uint8_t *windows, int i, uint8_t hide) {
  if (!hide) return _mm_setzero_si128();
  const __m128i w =
      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(windows + i)), _mm_setzero_si128());
  const __m128i h = _mm_set1_epi16(hide);
  return _mm_cmpeq_epi16(_mm_and_si128(w, h), h);
}
#endif

void KeyLine(const Ppu *ppu, const LayerWalk &w, uint16_t *const *bg, const uint8_t *windows, int x0, int x1,
             uint32_t *keys) {
  const int i0 = x0 + kPpuLineOrigin, i1 = x1 + kPpuLineOrigin;
  FillColumns(keys, i0, i1, kBackdropKey ^ kKeyFlip);
  // The columns the eight-at-a-time steps take.
  int i8 = i0;
#ifdef __SSE2__
  i8 = i0 + (i1 - i0) / 8 * 8;
#endif
  for (int n = 0; n < w.bgCount; n++) {
    const int layer = w.bgLayers[n];
    const uint16_t *v = bg[layer];
    const uint16_t t0 = SlotTop(w.rank[layer][0], layer), t1 = SlotTop(w.rank[layer][1], layer);
    const uint8_t hide = uint8_t(w.windowed & (1u << layer));
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128(), prioBit = _mm_set1_epi16(0x100);
    const __m128i top0 = _mm_set1_epi16(int16_t(t0)), top1 = _mm_set1_epi16(int16_t(t1));
    for (int i = i0; i < i8; i += 8) {
      const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + i));
      const __m128i high = _mm_cmpeq_epi16(_mm_and_si128(e, prioBit), prioBit);
      const __m128i top = Lanes(high, top1, top0);
      const __m128i hidden = _mm_or_si128(_mm_cmpeq_epi16(e, zero), WindowHides8(windows, i, hide));
      WeighKeys8(keys, i, top, e, hidden);
    }
#endif
    for (int i = i8; i < i1; i++)
      WeighKey(keys, i, (v[i] & 0x100) ? t1 : t0, v[i], !v[i] || (windows[i] & hide));
  }
  if (w.sprites) {
    const uint16_t *obj = ppu->render.objLine;
    const uint16_t ts[4] = {SlotTop(w.rank[4][0], 4), SlotTop(w.rank[4][1], 4), SlotTop(w.rank[4][2], 4),
                            SlotTop(w.rank[4][3], 4)};
    const uint8_t hide = uint8_t(w.windowed & 0x10);
#ifdef __SSE2__
    // A sprite shows where its entry's colour is not 0 and its bits 12-13
    // are 2; its priority (bits 14-15) picks the slot.
    const __m128i zero = _mm_setzero_si128(), colour = _mm_set1_epi16(0xFF);
    const __m128i kind = _mm_set1_epi16(0x3000), shown = _mm_set1_epi16(0x2000);
    const __m128i one = _mm_set1_epi16(1), two = _mm_set1_epi16(2), three = _mm_set1_epi16(3);
    const __m128i top0 = _mm_set1_epi16(int16_t(ts[0])), top1 = _mm_set1_epi16(int16_t(ts[1]));
    const __m128i top2 = _mm_set1_epi16(int16_t(ts[2])), top3 = _mm_set1_epi16(int16_t(ts[3]));
    for (int i = i0; i < i8; i += 8) {
      const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i *>(obj + i));
      const __m128i prio = _mm_srli_epi16(e, 14);
      __m128i top = Lanes(_mm_cmpeq_epi16(prio, one), top1, top0);
      top = Lanes(_mm_cmpeq_epi16(prio, two), top2, top);
      top = Lanes(_mm_cmpeq_epi16(prio, three), top3, top);
      const __m128i notShown = _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(e, kind), shown), _mm_set1_epi16(-1));
      const __m128i hidden = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(_mm_and_si128(e, colour), zero), notShown),
                                          WindowHides8(windows, i, hide));
      WeighKeys8(keys, i, top, e, hidden);
    }
#endif
    for (int i = i8; i < i1; i++) {
      const uint16_t e = obj[i];
      WeighKey(keys, i, ts[e >> 14], e, !(e & 0xFF) || ((e >> 12) & 3) != 2 || (windows[i] & hide));
    }
  }
#ifdef __SSE2__
  for (int i = i0; i < i8; i += 4) {
    __m128i *at = reinterpret_cast<__m128i *>(keys + i);
    _mm_storeu_si128(at, _mm_xor_si128(_mm_loadu_si128(at), _mm_set1_epi32(int32_t(kKeyFlip))));
  }
#endif
  for (int i = i8; i < i1; i++) keys[i] ^= kKeyFlip;
}

// The pixel a column's key names: the layer in bits 16 and up (0-3
// backgrounds, 4 a sprite of palettes 4-7, 6 one of palettes 0-3, 5 the
// backdrop), the colour as BGR555 below, as ppu_resolve_pixel gives them.
inline __attribute__((always_inline)) uint32_t PixelOfKey(const Ppu *ppu, const LayerWalk &w, uint32_t key,
                                                          bool direct, int idx) {
  const PpuRenderState &r = ppu->render;
  const uint32_t layer = (key >> 16) & 0xFF, entry = key & 0xFFFF;
  uint32_t c = ppu->cgram[entry & 0xFF] & 0x7FFF;
  if (layer == 4) {
    if (r.extraObjects && r.extraObjectCount && ((entry >> 8) & 0x0D) == 4 && (r.extraColor[idx] & 0x8000))
      c = r.extraColor[idx] & 0x7FFF;
    return ((entry & 0xFF) < 192 ? 6u : 4u) << 16 | c;
  }
  if (direct && layer < 4 && w.direct[layer]) {
    const int d = int(entry & 0xFF) | int(entry >> 9) << 8;
    const int red = ((d << 2) & 28) | ((d >> 7) & 2);
    const int green = ((d >> 1) & 28) | ((d >> 8) & 2);
    const int blue = ((d >> 3) & 24) | ((d >> 8) & 4);
    return layer << 16 | uint32_t(red | green << 5 | blue << 10);
  }
  return layer << 16 | c;
}

// kLevelTable.v[b][c]: the 8-bit output channel of 5-bit channel c at
// brightness b.
struct Levels {
  uint8_t v[16][32];
  constexpr Levels() : v() {
    for (int b = 0; b < 16; b++)
      for (int c = 0; c < 32; c++) v[b][c] = uint8_t(((c << 3) | (c >> 2)) * b / 15);
  }
};
constexpr Levels kLevelTable;

// A BGR555 colour as the output shows it through one brightness's levels.
inline uint32_t Shown(const uint8_t *level, uint32_t c) {
  return uint32_t(level[c & 31]) << 16 | uint32_t(level[(c >> 5) & 31]) << 8 | level[(c >> 10) & 31];
}

// The 256 CGRAM colours as the output shows them at the line's brightness,
// kept while CGRAM and the brightness stay as they were.
struct ShownPalette {
  bool valid;
  uint8_t brightness;
  uint16_t cgram[256];
  uint32_t rgb[256];
};
thread_local ShownPalette t_shown_palette;

const uint32_t *ShownColours(const Ppu *ppu) {
  ShownPalette &p = t_shown_palette;
  const uint8_t brightness = ppu->inidisp & 15;
  if (!p.valid || p.brightness != brightness || memcmp(p.cgram, ppu->cgram, sizeof p.cgram) != 0) {
    memcpy(p.cgram, ppu->cgram, sizeof p.cgram);
    p.brightness = brightness;
    for (int i = 0; i < 256; i++) p.rgb[i] = Shown(kLevelTable.v[brightness], p.cgram[i]);
    p.valid = true;
  }
  return p.rgb;
}

}  // namespace

void ppu_draw_whole_line_legacy(Ppu *ppu, int line) {
  PpuRenderState &r = ppu->render;
  if (!r.outputBuffer || line < 1 || line > 224) return;
  if ((ppu->bgmode & 7) == 7) {
    const int h = PpuM7Clip(PpuM7Sign13(ppu->m7hofs) - PpuM7Sign13(ppu->m7x));
    const int v = PpuM7Clip(PpuM7Sign13(ppu->m7vofs) - PpuM7Sign13(ppu->m7y));
    int y = line & 0xFF;
    const int size = mosaic_size(ppu);
    if ((ppu->mosaic & 1) && size > 1) y = line - ((line - ppu->mosaicStartLine) % size);
    if (ppu->m7sel & 2) y = 255 - y;
    ppu->m7StartX = ((h * ppu->m7a) & ~63) + ((ppu->m7b * y) & ~63) + ((v * ppu->m7b) & ~63) +
                    PpuM7Sign13(ppu->m7x) * 256;
    ppu->m7StartY = ((y * ppu->m7d) & ~63) + ((h * ppu->m7c) & ~63) + ((v * ppu->m7d) & ~63) +
                    PpuM7Sign13(ppu->m7y) * 256;
  }
  // Picture column x at out[x].
  uint32_t *const out =
      reinterpret_cast<uint32_t *>(r.outputBuffer + size_t(line - 1) * r.outputPitch) + r.extraSpace;
  // The drawn columns, kept to the line entries.
  const int x0 = -int(r.extraLeft) < -kPpuLineOrigin ? -kPpuLineOrigin : -int(r.extraLeft);
  const int x1 = 256 + int(r.extraRight) > kPpuLineEntries - kPpuLineOrigin ? kPpuLineEntries - kPpuLineOrigin
                                                                            : 256 + int(r.extraRight);
  const int brightness = ppu->inidisp & 15;
  // Forced blank, or brightness 0: every channel is 0.
  if ((ppu->inidisp & 0x80) || brightness == 0) {
    FillColumns(out, x0, x1, 0);
    return;
  }
  const int clipMode = ppu->cgwsel >> 6;
  const int preventMode = (ppu->cgwsel >> 4) & 3;
  const int addsub = ppu->cgadsub;
  const bool half = (addsub & 0x40) != 0, subtract = (addsub & 0x80) != 0;
  const bool subScreen = (ppu->cgwsel & 2) != 0;
  const int fr = ppu->fixedColor & 31, fg = (ppu->fixedColor >> 5) & 31,
            fb = (ppu->fixedColor >> 10) & 31;

  // Whether any pixel can take colour math; only then is the sub screen read.
  const bool math = (addsub & 0x3F) && preventMode != 3;
  const bool subUsed = subScreen && math;
  PixelLine &pl = t_pixel_line;
  LayerWalk walk[2] = {WalkOf(ppu, 0), subUsed ? WalkOf(ppu, 1) : LayerWalk{}};
  // Outside the hires modes both screens read the same layer pixels.
  const bool hires = (ppu->bgmode & 7) == 5 || (ppu->bgmode & 7) == 6;
  uint16_t *bg[2][4] = {};
  int windowLayers = clipMode || preventMode ? 0x20 : 0;
  for (int screen = 0; screen < 2; screen++) {
    windowLayers |= walk[screen].windowed;
    for (int i = 0; i < walk[screen].bgCount; i++) {
      const int layer = walk[screen].bgLayers[i];
      if (screen == 1 && !hires && bg[0][layer]) {
        bg[1][layer] = bg[0][layer];
        continue;
      }
      bg[screen][layer] = pl.bg[screen][layer];
      FillLayerPixels(ppu, bg[screen][layer], layer, line, screen, x0, x1);
    }
  }
  if (windowLayers) {
    for (int x = x0; x < x1; x++) {
      uint8_t bits = 0;
      for (int layer = 0; layer < 6; layer++)
        if (((windowLayers >> layer) & 1) && ppu_window_contains(ppu, layer, x)) bits |= uint8_t(1u << layer);
      pl.windows[x + kPpuLineOrigin] = bits;
    }
  }
  const uint8_t *level = kLevelTable.v[brightness];
  const bool direct = (ppu->cgwsel & 1) != 0;
  if (!clipMode && !math && !walk[0].bgCount && !walk[0].sprites) {
    // Nothing but the backdrop, as it is.
    FillColumns(out, x0, x1, Shown(level, ppu->cgram[0]));
    return;
  }
  uint32_t *mainKeys = pl.keys[0], *subKeys = pl.keys[1];
  if (!clipMode && !math) {
    // No pixel of the line is clipped or takes colour math.
    bool plainColours = !(r.extraObjects && r.extraObjectCount);
    for (int i = 0; i < walk[0].bgCount && direct; i++) plainColours &= !walk[0].direct[walk[0].bgLayers[i]];
    if (plainColours) {
      // Every pixel is its CGRAM entry at the line's brightness.
      const uint32_t *colours = ShownColours(ppu);
      const int only = walk[0].bgLayers[0];
      if (walk[0].bgCount == 1 && !walk[0].sprites && !walk[0].windowed && walk[0].rank[only][0] != kNoRank &&
          walk[0].rank[only][1] != kNoRank) {
        // One layer that shows every pixel it has: a transparent one (entry
        // 0) is the backdrop's colour.
        const uint16_t *v = bg[0][only] + kPpuLineOrigin;
        for (int x = x0; x < x1; x++) out[x] = colours[v[x] & 0xFF];
        return;
      }
      KeyLine(ppu, walk[0], bg[0], pl.windows, x0, x1, mainKeys);
      for (int x = x0; x < x1; x++) out[x] = colours[mainKeys[x + kPpuLineOrigin] & 0xFF];
      return;
    }
    KeyLine(ppu, walk[0], bg[0], pl.windows, x0, x1, mainKeys);
    for (int x = x0; x < x1; x++) {
      const int idx = x + kPpuLineOrigin;
      const uint32_t m = PixelOfKey(ppu, walk[0], mainKeys[idx], direct, idx);
      out[x] = Shown(level, m);
    }
    return;
  }
  KeyLine(ppu, walk[0], bg[0], pl.windows, x0, x1, mainKeys);
  if (subUsed) KeyLine(ppu, walk[1], bg[1], pl.windows, x0, x1, subKeys);
  const bool clipAt[2] = {PpuWindowModeApplies(clipMode, false), PpuWindowModeApplies(clipMode, true)};
  const bool preventAt[2] = {PpuWindowModeApplies(preventMode, false), PpuWindowModeApplies(preventMode, true)};
  for (int x = x0; x < x1; x++) {
    const int idx = x + kPpuLineOrigin;
    const uint32_t m = PixelOfKey(ppu, walk[0], mainKeys[idx], direct, idx);
    const int f = int(m >> 16);
    int R = m & 31, G = (m >> 5) & 31, B = (m >> 10) & 31;
    const bool w = (windowLayers & 0x20) && (pl.windows[idx] & 0x20);
    if (clipAt[w]) R = G = B = 0;
    if (f <= 5 && ((addsub >> f) & 1) && !preventAt[w]) {
      int sr = fr, sg = fg, sb = fb;
      bool halve = half;
      if (subScreen) {
        const uint32_t s = PixelOfKey(ppu, walk[1], subKeys[idx], direct, idx);
        if ((s >> 16) == 5) {
          halve = false;  // the sub screen shows its backdrop: the fixed colour, whole
        } else {
          sr = s & 31, sg = (s >> 5) & 31, sb = (s >> 10) & 31;
        }
      }
      auto mix = [&](int m, int s) {
        int v = subtract ? m - s : m + s;
        if (halve) v >>= 1;
        return v < 0 ? 0 : v > 31 ? 31 : v;
      };
      R = mix(R, sr), G = mix(G, sg), B = mix(B, sb);
    }
    out[x] = uint32_t(level[R]) << 16 | uint32_t(level[G]) << 8 | level[B];
  }
}
