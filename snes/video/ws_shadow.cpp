// The widescreen shadow world: BG1 and BG2 tilemaps in world coordinates for the margins.
#include "snes/video/ws_shadow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env_switches.h"
#include "snes/bus_globals.h"
#include "snes/video/ppu.h"

namespace {

// Keeps a large map of tilemap entries in world coordinates for each of two layers, so that margin
// tiles can show what the console's own tilemap no longer holds. WsShadowFrame copies the visible
// window into the map once per call, VRAM writes and prefill calls add cells between captures, and
// WsShadowTile answers the lookups. A layer must be requested again before each WsShadowFrame,
// which turns the request into the live state that writes and lookups test. Where no stored cell
// exists, WsShadowTile tries a repeating row pattern, then a blank tile, then the original entry.
constexpr int kCols = 4096, kRows = 512;
// 2,097,152 cells: per layer 4 MiB of entries, 2 MiB of write ages and 256 KiB for each of the two
// bit arrays.
constexpr size_t kCells = size_t(kCols) * kRows;
// Ascending, so the shortest period wins; a row that repeats every 4 columns also repeats every 8.
constexpr uint8_t kPeriods[3] = {4, 8, 16};

// A period of 0 with valid set records that the row was checked and does not repeat. The result
// holds for one start column.
struct FoldRow {
  uint8_t valid, start, period;
};

// The four buffers are allocated together by the first WsShadowSetWorld, so a non-null tiles
// implies the others. A layer that uses just the periodic fold has none of them.
struct WsShadowLayer {
  uint8_t requested, live, wideMap, periodicFold, worldSet;
  // Sign of the last change of worldX; it picks the neighbouring screen for writes to a wide map.
  int32_t direction;
  uint8_t tileShift;
  // WsShadowSetWorld sets both world and scroll, while WsShadowSetScroll moves the scroll alone.
  uint32_t worldX, worldY;
  int32_t scrollX, scrollY;
  uint16_t mapBase;
  uint16_t *tiles;
  // One bit per cell; an entry in tiles counts only while its bit is set.
  uint8_t *written;
  // Marks cells filled by WsShadowPrefillTile, which a later prefill may replace.
  uint8_t *prefilled;
  uint32_t captures;
  // The entry plus one, so that 0 means none and entry 0 can still be chosen.
  uint32_t blankTile;
  int32_t lastCaptureCol, lastCaptureRow;
  uint8_t haveCapture, retainHistory;
  uint32_t captureCols, westKeep, eastKeep, respectGameWrites;
  uint8_t rejectEastEcho;
  uint16_t lastMapBase;
  uint8_t mapBaseKnown;
  // Low byte of the frame counter at the game's last write; 0 reads as no write.
  uint8_t *writeAge;
  // The last captured window, at most 32 columns wide, against which the next one is scored.
  uint16_t prevEntries[32][32];
  uint8_t prevContent[32][32];
  int32_t prevCols, prevRows, prevFirstCol, prevScrollY;
  uint8_t captured;
  // Borrowed from the PPU and set just for layers that use the fold.
  const uint16_t *vram;
  FoldRow foldCache[32];
};

WsShadowLayer s_layers[2];
uint8_t s_any_live;  // the VRAM write path's one test
// Indexed by layer and the enum below. WsShadowReset leaves these counts running.
uint64_t s_marginStats[2][12];
int s_ylog_lines;

enum { kWestHit, kWestMiss, kEastHit, kEastMiss, kPrefillStored, kPrefillReplaced, kWestFold, kEastFold,
       kWestBlank, kEastBlank, kWestFallback, kEastFallback };

// Null for a layer other than 0 or 1, which is how the setters ignore a bad number.
inline WsShadowLayer *layer_of(int layer) { return layer == 0 || layer == 1 ? &s_layers[layer] : nullptr; }
inline int shift_of(const WsShadowLayer &l) { return l.tileShift ? l.tileShift : 3; }
inline bool in_world(int64_t c, int64_t r) { return c >= 0 && c < kCols && r >= 0 && r < kRows; }
inline size_t cell(int64_t c, int64_t r) { return size_t(r) * kCols + size_t(c); }
inline bool bit(const uint8_t *bits, size_t i) { return (bits[i >> 3] >> (i & 7)) & 1; }
inline void set_bit(uint8_t *bits, size_t i, bool on) {
  if (on) bits[i >> 3] = uint8_t(bits[i >> 3] | (1u << (i & 7)));
  else bits[i >> 3] = uint8_t(bits[i >> 3] & ~(1u << (i & 7)));
}
// A blank entry: nothing but the priority bit, or the game's empty tile.
inline bool content(uint16_t e) { return (e & ~0x2000) != 0 && e != 0x0DAE; }
// Ages are differences modulo 256, which is why the respected span is capped at 250 frames.
inline uint8_t frame_byte() { return uint8_t(snes_frame_counter); }

// Also serves a half-finished allocation, since free accepts null.
void free_buffers(WsShadowLayer &l) {
  free(l.tiles);
  free(l.written);
  free(l.prefilled);
  free(l.writeAge);
  l.tiles = nullptr;
  l.written = l.prefilled = l.writeAge = nullptr;
}

// Keeps the buffers and the old entries; clearing the written bits is enough to hide them.
// prevRows at 0 also stops the next capture from comparing with the old picture.
void clear_history(WsShadowLayer &l) {
  if (l.written) memset(l.written, 0, kCells / 8);
  if (l.prefilled) memset(l.prefilled, 0, kCells / 8);
  if (l.writeAge) memset(l.writeAge, 0, kCells);
  l.captures = 0;
  l.captured = 0;
  l.haveCapture = 0;
  l.prevCols = l.prevRows = 0;
}

// Clears the prefilled mark so that a later prefill cannot replace this entry. The age is recorded
// just for game writes, and only while they are being respected. The buffers must exist.
void store(WsShadowLayer &l, size_t i, uint16_t entry, bool game) {
  l.tiles[i] = entry;
  set_bit(l.written, i, true);
  set_bit(l.prefilled, i, false);
  if (game && l.respectGameWrites) l.writeAge[i] = frame_byte();
}

// A pending request is enough, so cells can be filled between WsShadowSetWorld and the next
// WsShadowFrame.
bool accepts_writes(const WsShadowLayer &l) { return l.tiles && (l.live || l.requested); }

// The tilemap entry of map column `col` (0..63, the second screen 1024 words
// on) in the row whose first word is rowBase.
inline uint16_t map_entry(const WsShadowLayer &l, uint32_t rowBase, int col) {
  col &= 63;
  return l.vram[(rowBase + (col & 31) + (col & 32 ? 1024 : 0)) & 0x7FFF];
}

// Finds the shortest period with which the 32 columns from m repeat, or 0. For period 8 it
// compares 24 pairs, column m + k with m + 8 + k.
int fold_period(WsShadowLayer &l, int row, uint32_t rowBase, int m) {
  FoldRow &f = l.foldCache[row & 31];
  // A new start column needs a new check. WsShadowFrame empties the cache, so changed tilemap
  // contents are seen from then on.
  if (f.valid && f.start == m) return f.period;
  int period = 0;
  for (uint8_t p : kPeriods) {
    bool repeats = true;
    for (int k = 0; k <= 31 - p && repeats; k++) repeats = map_entry(l, rowBase, m + k) == map_entry(l, rowBase, m + p + k);
    if (repeats) {
      period = p;
      break;
    }
  }
  f = {1, uint8_t(m), uint8_t(period)};
  return period;
}

}  // namespace

void WsShadowSetWorld(int layer, uint32_t x, uint32_t y) {
  WsShadowLayer *l = layer_of(layer);
  if (!l) return;
  if (!l->tiles) {
    l->tiles = static_cast<uint16_t *>(calloc(kCells, sizeof(uint16_t)));
    l->written = static_cast<uint8_t *>(calloc(kCells / 8, 1));
    l->prefilled = static_cast<uint8_t *>(calloc(kCells / 8, 1));
    l->writeAge = static_cast<uint8_t *>(calloc(kCells, 1));
    // If one allocation fails, the whole layer is cleared, its settings included, and the next
    // call tries again.
    if (!l->tiles || !l->written || !l->prefilled || !l->writeAge) {
      free_buffers(*l);
      memset(l, 0, sizeof *l);
      return;
    }
  }
  l->requested = 1;
  l->worldSet = 1;
  // Must run before worldX is overwritten. An unchanged x keeps the earlier direction.
  if (x != l->worldX) l->direction = x > l->worldX ? 1 : -1;
  l->worldX = x;
  l->worldY = y;
  // Overwrites the scroll, so a separate WsShadowSetScroll has to follow this call.
  l->scrollX = int32_t(x);
  l->scrollY = int32_t(y);
}

// The request lasts for one WsShadowFrame and must be repeated, while periodicFold stays set until
// a reset.
void WsShadowSetPeriodicFold(int layer) {
  if (WsShadowLayer *l = layer_of(layer)) l->requested = l->periodicFold = 1;
}
void WsShadowSetScroll(int layer, int32_t x, int32_t y) {
  if (WsShadowLayer *l = layer_of(layer)) l->scrollX = x, l->scrollY = y;
}
// An entry of 0x10000 or more switches the blank tile off.
void WsShadowSetBlankTile(int layer, uint32_t entry) {
  if (WsShadowLayer *l = layer_of(layer)) l->blankTile = entry < 0x10000 ? entry + 1 : 0;
}
// Chooses between two ways of working: with history on, WsShadowPrefillTile and WsShadowForceTile
// do nothing, and the west viewport calls take their place.
void WsShadowSetRetainHistory(int layer, int flag) {
  if (WsShadowLayer *l = layer_of(layer)) l->retainHistory = flag ? 1 : 0;
}
void WsShadowSetRejectEastEcho(int layer, int flag) {
  if (WsShadowLayer *l = layer_of(layer)) l->rejectEastEcho = flag ? 1 : 0;
}
void WsShadowSetCaptureCols(int layer, uint32_t n) {
  if (WsShadowLayer *l = layer_of(layer)) l->captureCols = n;
}
static uint32_t clamp_to(int32_t v, int32_t hi) { return uint32_t(v < 0 ? 0 : v > hi ? hi : v); }
// A stored 0 does not mean no history; WsShadowFrame then uses 12 columns.
void WsShadowSetWestKeep(int layer, int32_t n) {
  if (WsShadowLayer *l = layer_of(layer)) l->westKeep = clamp_to(n, 32);
}
void WsShadowSetEastKeep(int layer, int32_t n) {
  if (WsShadowLayer *l = layer_of(layer)) l->eastKeep = clamp_to(n, 32);
}
void WsShadowSetRespectGameWrites(int layer, int32_t frames) {
  if (WsShadowLayer *l = layer_of(layer)) l->respectGameWrites = clamp_to(frames, 250);
}

// Buffers stay allocated, and settings such as the blank tile, history flag and keep widths
// survive.
void WsShadowReset() {
  for (WsShadowLayer &l : s_layers) {
    clear_history(l);
    l.requested = l.live = l.periodicFold = l.worldSet = 0;
    l.mapBaseKnown = 0;
    memset(l.foldCache, 0, sizeof l.foldCache);
  }
  s_any_live = 0;
}

bool WsShadowWatchesVram() { return s_any_live != 0; }

void WsShadowOnVramWrite(uint16_t word_addr, uint16_t entry) {
  if (!s_any_live) return;
  for (WsShadowLayer &l : s_layers) {
    if (!l.live || !l.tiles) continue;
    // The 16-bit wrap turns an address below the map into a large distance, which the next test
    // rejects.
    const uint32_t d = uint16_t(word_addr - l.mapBase);
    if (d >= (l.wideMap ? 2048u : 1024u)) continue;
    const int shift = shift_of(l);
    const int64_t c = d & 31, r = (d >> 5) & 31;
    const int64_t s = l.worldX >> (shift + 5);
    int64_t col = s * 32 + c;
    // A wide map holds two screens, told apart by the parity of the screen number. With worldX
    // 1300 and 8-pixel tiles the view starts in screen 5, so a write to the even half goes to
    // screen 6 when moving right and to screen 4 when moving left.
    if (l.wideMap && (s & 1) != ((d >> 10) & 1)) col = (l.direction < 0 ? s - 1 : s + 1) * 32 + c;
    const int64_t t = l.worldY >> shift;
    // Picks the first world row at or below the top of the view that shares the map row. With t =
    // 40 and r = 3 the row is 67.
    const int64_t row = t + ((((r - t) % 32) + 32) % 32);
    if (in_world(col, row)) store(l, cell(col, row), entry, true);
  }
}

void WsShadowPrefillTile(int layer, int32_t column, int32_t row, uint16_t entry) {
  WsShadowLayer *l = layer_of(layer);
  if (!l || l->retainHistory || !accepts_writes(*l)) return;
  if (!in_world(column, row)) {
    s_marginStats[layer][kPrefillStored]++;
    return;
  }
  const size_t i = cell(column, row);
  // Written directly rather than through store, which would clear the prefilled mark.
  if (!bit(l->written, i)) {
    l->tiles[i] = entry;
    set_bit(l->written, i, true);
    set_bit(l->prefilled, i, true);
    s_marginStats[layer][kPrefillStored]++;
  } else if (l->tiles[i] != entry && bit(l->prefilled, i)) {
    // Just an earlier prefill can be replaced; captured, forced and game-written cells stay.
    l->tiles[i] = entry;
    s_marginStats[layer][kPrefillReplaced]++;
  }
}

// Overwrites captured and prefilled cells alike, holding back only for a recent game write.
void WsShadowForceTile(int layer, int32_t column, int32_t row, uint16_t entry) {
  WsShadowLayer *l = layer_of(layer);
  if (!l || l->retainHistory || !accepts_writes(*l) || !in_world(column, row)) return;
  const size_t i = cell(column, row);
  const uint8_t age = l->writeAge[i];
  // The 8-bit subtraction survives the counter's wrap: an age of 250 seen at frame byte 4 is 10
  // frames old.
  if (l->respectGameWrites && age && uint8_t(frame_byte() - age) <= l->respectGameWrites) return;
  store(*l, i, entry, false);
}

static void west_viewport(int layer, int32_t column, int32_t row, uint16_t entry, bool force) {
  WsShadowLayer *l = layer_of(layer);
  if (!l || !l->retainHistory || !accepts_writes(*l)) return;
  const int shift = shift_of(*l);
  // Accepts only columns west of the view's first column, and rows within one screen: 16 rows of
  // 16-pixel tiles or 29 of 8-pixel tiles.
  if (column < 0 || int64_t(column) >= int64_t(l->worldX >> shift) || row < 0 || row >= (shift == 4 ? 16 : 29))
    return;
  if (!in_world(column, row)) return;
  const size_t i = cell(column, row);
  // This is the one difference between prefill and force: prefill keeps a cell already written.
  if (!force && bit(l->written, i)) return;
  store(*l, i, entry, false);
}
void WsShadowForceWestViewportTile(int layer, int32_t column, int32_t row, uint16_t entry) {
  west_viewport(layer, column, row, entry, true);
}
void WsShadowPrefillWestViewportTile(int layer, int32_t column, int32_t row, uint16_t entry) {
  west_viewport(layer, column, row, entry, false);
}

// The old entry stays in tiles, but lookups treat the cell as missing until it is written again.
void WsShadowInvalidateTile(int layer, int32_t column, int32_t row) {
  WsShadowLayer *l = layer_of(layer);
  if (l && l->written && in_world(column, row)) set_bit(l->written, cell(column, row), false);
}

void WsShadowExtendEdges() {}
void WsShadowExtendSolidEdges() {}
void WsShadowContinueSeam() {}

uint16_t WsShadowTile(int layer, int x, int y, int hofs, uint16_t address, uint16_t entry) {
  WsShadowLayer *l = layer_of(layer);
  if (!l || !l->live) return entry;
  const int shift = shift_of(*l);
  // Tiles that lie wholly on the 256-pixel screen keep their entry. With 8-pixel tiles, x = 248 is
  // left alone and x = 249 goes on to the lookup.
  if (l->tileShift == 0 ? !(uint32_t(x) > 248u) : (x >= 0 && x + (1 << shift) <= 256)) return entry;
  const bool west = x < 0;
  uint64_t *stats = s_marginStats[layer];
  // Removes the scroll to get a line within 1024, then adds the world position. With y 520,
  // scrollY 500 and worldY 1000 this gives 1020, row 127 for 8-pixel tiles. With history kept,
  // only the part of the scroll inside a tile is added.
  const int64_t yw = int64_t((y - l->scrollY) & 0x3FF) +
                     (l->retainHistory ? (l->scrollY & ((1 << shift) - 1)) : int64_t(l->worldY));
  if (l->tiles) {
    const int64_t X = int64_t(x) + l->worldX;
    if (X >= 0 && in_world(X >> shift, yw >> shift) && bit(l->written, cell(X >> shift, yw >> shift))) {
      stats[west ? kWestHit : kEastHit]++;
      return l->tiles[cell(X >> shift, yw >> shift)];
    }
    stats[west ? kWestMiss : kEastMiss]++;
  }
  // An address outside the 2048 words from mapBase skips the fold.
  const uint32_t d = uint16_t(address - l->mapBase);
  if (l->periodicFold && l->vram && d < 2048) {
    // The map column at the left edge of the screen, from which the pattern is measured.
    const int m = (hofs >> shift) & 63;
    const int row = (d >> 5) & 31;
    const uint32_t rowBase = uint32_t(l->mapBase) + uint32_t(row) * 32;
    const int period = fold_period(*l, row, rowBase, m);
    if (period) {
      const int mapCol = int(d & 31) + ((d & 1024) ? 32 : 0);
      // Distance east of m around the 64-column map. Values up to 31 are columns the pattern was
      // taken from, so their entry stands.
      const int u = ((mapCol - m) % 64 + 64) % 64;
      if (u <= 31) return entry;
      stats[west ? kWestFold : kEastFold]++;
      // Each period divides 64, so the pattern keeps its phase to the west too. With m = 10 and
      // period 8, map column 44 has u = 34 and reads column 12, while column 9 has u = 63 and
      // reads column 17.
      return map_entry(*l, rowBase, m + u % period);
    }
  }
  if (l->blankTile) {
    stats[west ? kWestBlank : kEastBlank]++;
    return uint16_t(l->blankTile - 1);
  }
  stats[west ? kWestFallback : kEastFallback]++;
  return entry;
}

// A fold-only layer counts as active even without buffers.
int WsShadowLayerActive(int layer) {
  const WsShadowLayer *l = layer_of(layer);
  return l && l->live && (l->periodicFold || l->tiles) ? 1 : 0;
}
uint32_t WsShadowWorldX(int layer) { return layer_of(layer) ? s_layers[layer].worldX : 0; }
uint32_t WsShadowWorldY(int layer) { return layer_of(layer) ? s_layers[layer].worldY : 0; }
int32_t WsShadowScrollX(int layer) { return layer_of(layer) ? s_layers[layer].scrollX : 0; }
int32_t WsShadowScrollY(int layer) { return layer_of(layer) ? s_layers[layer].scrollY : 0; }
int32_t WsShadowPresentWorldY(int layer) {
  const WsShadowLayer *l = layer_of(layer);
  if (!l) return 0;
  return l->retainHistory ? l->scrollY : int32_t(l->worldY);
}

// out may be null to test for a cell, and it is left untouched when the result is 0.
int WsShadowLookupWorldTile(int layer, int32_t column, int32_t row, uint16_t *out) {
  const WsShadowLayer *l = layer_of(layer);
  if (!l || !l->tiles || !in_world(column, row) || !bit(l->written, cell(column, row))) return 0;
  if (out) *out = l->tiles[cell(column, row)];
  return 1;
}

// Returns 0 for no entry, 1 for a stored one and 2 for one that came from a prefill.
int WsShadowDebugCell(int layer, int32_t column, int32_t row, uint16_t *out) {
  const WsShadowLayer *l = layer_of(layer);
  if (!l || !l->tiles || !in_world(column, row)) return 0;
  const size_t i = cell(column, row);
  if (!bit(l->written, i)) return 0;
  if (out) *out = l->tiles[i];
  return bit(l->prefilled, i) ? 2 : 1;
}

// out must have room for twelve counts; an unknown layer gives zeros.
void WsShadowGetMarginStats(int layer, uint64_t out[12]) {
  if (!out) return;
  if (layer_of(layer))
    memcpy(out, s_marginStats[layer], sizeof s_marginStats[layer]);
  else
    memset(out, 0, sizeof s_marginStats[0]);
}

// Compares row k of a with row k - dy of b over the world columns both share. Two equal entries
// score 2, two different non-blank ones score 1, and a cell filled on one side scores nothing but
// counts as compared. Both grids are stored 32 entries to a row. Fewer than 4 shared columns or 16
// compared cells gives -1, as too little evidence.
int ScoreLiveViewportDy(const uint16_t *aEntries, const uint8_t *aContent, int aCols, int aRows, int aFirstCol,
                        const uint16_t *bEntries, const uint8_t *bContent, int bCols, int bRows, int bFirstCol,
                        int dy, int *compared) {
  int n = 0;
  if (compared) *compared = 0;
  const int c0 = aFirstCol > bFirstCol ? aFirstCol : bFirstCol;
  const int c1 = aFirstCol + aCols < bFirstCol + bCols ? aFirstCol + aCols : bFirstCol + bCols;
  if (!aEntries || !aContent || !bEntries || !bContent || c1 - c0 < 4) return -1;
  int score = 0;
  for (int k = dy; k < dy + bRows; k++) {
    // Rows beyond either grid are skipped, so a larger dy compares fewer rows.
    if (k < 0 || k >= aRows || k >= 32 || k - dy >= 32) continue;
    for (int c = c0; c < c1; c++) {
      const int ia = k * 32 + (c - aFirstCol), ib = (k - dy) * 32 + (c - bFirstCol);
      if (c - aFirstCol >= 32 || c - bFirstCol >= 32) continue;
      if (aContent[ia]) {
        n++;
        if (bContent[ib]) score += aEntries[ia] == bEntries[ib] ? 2 : 1;
      } else if (bContent[ib]) {
        n++;
      }
    }
  }
  if (compared) *compared = n;
  return n < 16 ? -1 : score;
}

void WsShadowFrame(Ppu *ppu) {
  if (!ppu) return;
  // Must be worked out before the loop clears requested. Fold-only layers do not count, since VRAM
  // writes are stored just for layers with buffers.
  s_any_live = (s_layers[0].requested && s_layers[0].tiles) || (s_layers[1].requested && s_layers[1].tiles);
  for (int n = 0; n < 2; n++) {
    WsShadowLayer &l = s_layers[n];
    // Moves the request into live and clears it, so a layer not requested again goes idle at the
    // next call.
    l.live = l.requested;
    l.requested = 0;
    l.worldSet = 0;
    const uint8_t sc = ppu->bgsc[n];
    l.wideMap = sc & 1;
    // Bits 4 and 5 of bgmode select 16-pixel tiles for the two layers.
    l.tileShift = (ppu->bgmode >> (4 + n)) & 1 ? 4 : 3;
    if (l.periodicFold) {
      l.vram = ppu->vram;
      memset(l.foldCache, 0, sizeof l.foldCache);
    }
    // The fold reads the tilemap too, so a fold-only layer (no world) needs
    // the map's address as much as one with a world.
    l.mapBase = uint16_t((sc >> 2) * 1024);
    if (!l.tiles || !l.live) continue;
    const int shift = l.tileShift;
    // Entries gathered from another tilemap would not belong to this scene, so a new map address
    // discards them.
    if (l.retainHistory && (!l.mapBaseKnown || l.lastMapBase != l.mapBase)) clear_history(l);
    l.lastMapBase = l.mapBase;
    l.mapBaseKnown = 1;

    // The visible window of the tilemap.
    const int rows = shift == 4 ? 16 : 29;
    int cols = shift == 4 ? 16 : 32;
    // A view that starts partway through a tile shows one more column.
    if (l.worldX & ((1u << shift) - 1)) cols++;
    if (int64_t(cols) < int64_t(l.captureCols)) cols = int(l.captureCols > 64 ? 64 : l.captureCols);
    const int maxCols = l.wideMap ? 64 : 32;
    // Reading past the map's width would wrap and store the same columns twice at different world
    // positions.
    if (cols > maxCols) cols = maxCols;
    const int64_t firstCol = l.worldX >> shift, firstRow = l.worldY >> shift;
    uint16_t window[32][64];
    uint8_t has[32][64];
    const int mapCols = l.wideMap ? 64 : 32;
    for (int r = 0; r < rows; r++)
      for (int c = 0; c < cols; c++) {
        const int mc = int((firstCol + c) % mapCols), mr = int((firstRow + r) & 31);
        const uint32_t a = uint32_t(l.mapBase) + uint32_t(mr) * 32 + uint32_t(mc & 31) + (mc & 32 ? 1024u : 0u);
        window[r][c] = ppu->vram[a & 0x7FFF];
        has[r][c] = content(window[r][c]);
      }

    // Without history, the whole window simply overwrites its world cells, recent game writes
    // included.
    if (!l.retainHistory) {
      for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
          if (in_world(firstCol + c, firstRow + r)) store(l, cell(firstCol + c, firstRow + r), window[r][c], false);
      l.captures++;
      l.haveCapture = 1;
      l.lastCaptureCol = int32_t(firstCol);
      l.lastCaptureRow = int32_t(firstRow);
      continue;
    }

    // With history: estimate the scene's vertical step (-1, 0, +1 rows)
    // since the last capture and write the window at that position.
    int est = 0, best = 0, bestScore = -1, zeroScore = -1;
    const int worldDty = l.haveCapture ? int(firstRow - l.lastCaptureRow) : 0;
    int mass = 0;
    // Counts the filled cells for the log line below; nothing else uses it.
    for (int r = 0; r < rows; r++)
      for (int c = 0; c < cols && c < 32; c++) mass += has[r][c];
    // A change of the world row already places the window: the estimate
    // then only reports it. Without one, the content comparison finds
    // motion the world position does not show, and the window follows it.
    bool fromContent = false;
    if (l.haveCapture && worldDty >= -8 && worldDty <= 8 && worldDty != 0) {
      // Only the sign is kept: a world step of 3 rows gives 1.
      est = worldDty > 0 ? 1 : -1;
    } else if (l.haveCapture && l.prevRows) {
      // Copied into a 32-wide grid because ScoreLiveViewportDy steps through rows of 32, while
      // window has rows of 64.
      uint16_t cur[32 * 32];
      uint8_t curHas[32 * 32];
      for (int r = 0; r < 32; r++)
        for (int c = 0; c < 32; c++) {
          cur[r * 32 + c] = r < rows && c < cols ? window[r][c] : 0;
          curHas[r * 32 + c] = r < rows && c < cols ? has[r][c] : 0;
        }
      for (int dy = -8; dy <= 8; dy++) {
        int cmp = 0;
        const int s = ScoreLiveViewportDy(&l.prevEntries[0][0], &l.prevContent[0][0], l.prevCols, l.prevRows,
                                          l.prevFirstCol, cur, curHas, cols < 32 ? cols : 32, rows,
                                          int(firstCol), dy, &cmp);
        if (dy == 0) zeroScore = s;
        // A tie keeps the earlier, more negative dy.
        if (s > bestScore) bestScore = s, best = dy;
      }
      // The best shift must beat no shift by at least 2, so with a zero score of 300, 301 is
      // ignored and 302 counts. This keeps a nearly still picture from jumping.
      if (best != 0 && bestScore > zeroScore + 1) {
        est = best > 0 ? 1 : -1;
        fromContent = true;
      }
    }
    // A step seen in the world position is already part of firstRow; applying it again would move
    // the rows twice.
    const int apply = fromContent ? est : 0;
    const uint32_t westKeep = l.westKeep ? l.westKeep : 12;
    for (int r = 0; r < rows; r++) {
      const int64_t wr = firstRow + r + apply;
      for (int c = 0; c < cols; c++) {
        const int64_t wc = firstCol + c;
        if (!in_world(wc, wr)) continue;
        const size_t i = cell(wc, wr);
        // A recent game write is taken as newer than the captured window and is kept.
        if (l.respectGameWrites && l.writeAge[i] && uint8_t(frame_byte() - l.writeAge[i]) <= l.respectGameWrites)
          continue;
        // A column one screen width further east that equals its counterpart is treated as a
        // wrapped copy and not stored, so a real repeat is skipped as well.
        if (l.rejectEastEcho && c >= (shift == 4 ? 16 : 32) && window[r][c] == window[r][c - (shift == 4 ? 16 : 32)])
          continue;
        store(l, i, window[r][c], false);
      }
      // History west of the screen is kept for westKeep columns; older
      // columns further west are forgotten.
      const int64_t forget = firstCol - int64_t(westKeep) - 1;
      if (in_world(forget, wr)) set_bit(l.written, cell(forget, wr), false);
    }
    // Saved without the row shift, and padded with zeros, for comparison with the next capture.
    for (int r = 0; r < 32; r++)
      for (int c = 0; c < 32; c++) {
        l.prevEntries[r][c] = r < rows && c < cols ? window[r][c] : 0;
        l.prevContent[r][c] = r < rows && c < cols ? has[r][c] : 0;
      }
    l.prevCols = cols < 32 ? cols : 32;
    l.prevRows = rows;
    l.prevFirstCol = int32_t(firstCol);
    l.prevScrollY = l.scrollY;
    l.captures++;
    l.haveCapture = 1;
    l.lastCaptureCol = int32_t(firstCol);
    l.lastCaptureRow = int32_t(firstRow);
    const char *ylog = env_switch_text(kEnvWsYlog);
    // The limit of 200 lines is shared by both layers and is not restored by WsShadowReset.
    if (ylog && ylog[0] == '1' && s_ylog_lines < 200) {
      s_ylog_lines++;
      fprintf(stderr,
              "[ws_ylog] est=%d mass=%d reveal=%d deck_d=%d world_dty=%d apply=%d ldeck=%d best=%d id=%d wy=%u sy=%u wrap=%d\n",
              est, mass, worldDty != 0, best, worldDty, apply, l.prevRows, bestScore, n, l.worldY,
              uint32_t(l.scrollY), int(firstRow + rows > 32));
    }
  }
}
