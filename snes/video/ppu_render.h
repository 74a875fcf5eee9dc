// Line compositor state and drawing entry points of the PPU.
//
// The `Ppu` record (snes/video/ppu.h) embeds one `PpuRenderState` as its
// member `render`: everything the compositor keeps beyond the registers,
// latches and memories (frame-buffer binding, margins, line buffers, colour
// tables, extra objects, overlay captures).
//
// Line buffers: 800 entries, picture column x at index x + 272 (columns
// -272..527). An entry is a depth value (bits 12-15 priority level, bits 8-11
// layer tag) plus a CGRAM index in bits 0-7; the larger entry wins; $0500 is
// the empty backdrop entry. Tag bits 0-3 name the CGADSUB bit that governs
// colour math: 0-3 backgrounds, 4 sprite, 5 backdrop, 6 sprite of palettes
// 0-3 (never a math target).
//
// Frame buffer: 32-bit pixels 0x00RRGGBB; picture line N (1..224) goes to row
// N - 1 at byte offset (N - 1) * outputPitch; picture column x is stored at
// pixel index x + extraSpace.
#pragma once

#include <cstddef>
#include <cstdint>

struct Ppu;

// PpuRenderFlags bits.
typedef uint32_t PpuRenderFlags;
enum : uint32_t {
  kPpuRenderLineCompositor = 1u << 0,  // clear: the per-pixel renderer draws
  kPpuRenderNoSpriteLimits = 1u << 3,  // lift the 32-sprite / 34-tile limits
  // The lines keep their bookkeeping (raster replay, HDMA, the sprite flags
  // and position history) but write no pixels: a frame that is never shown.
  kPpuRenderNoPixels = 1u << 4,
};

enum {
  kPpuLineEntries = 800,
  kPpuLineOrigin = 272,   // index of picture column 0
  kPpuMaxExtra = 272,     // extra columns per side, at most
  kPpuOverlaySlots = 5,   // 0-3 BG1-BG4, 4 sprites
  kPpuColorTableSize = 383,
  kPpuMosaicTableBase = 127,  // colorTable[127 + x] = x - x % mosaic size
  kPpuHalfTableBase = 63,     // colorTable[63 + s] = halved sum s
};

constexpr uint16_t kPpuBackdropEntry = 0x0500;

// Window spans of one layer on one line: span i covers columns edges[i] ..
// edges[i + 1] - 1; bit i of bits is set when span i lies inside the layer's
// combined window. At most five spans.
struct PpuWindowSpans {
  int16_t edges[8];
  uint8_t n;
  uint8_t bits;
};

// A host-supplied object placed among the sprites (caller-owned array bound
// with PpuSetExtraObjects).
struct PpuExtraObject {
  int32_t left;          // picture column of pixel column 0
  int32_t top;           // row of pixel row 0 (picture line - 1)
  uint16_t width;
  uint16_t height;
  uint16_t stride;       // pixels per source row, at least width
  uint8_t priority;      // 0-3; larger disables the object
  uint8_t colorMath;     // non-zero: subject to colour math
  int8_t spriteOrder;    // place among the sprites; negative disables
  uint32_t identity;     // non-zero; zero disables
  const uint16_t *pixels;  // stride * height; bit 15 opaque, bits 0-14 BGR555
};

// One overlay capture rectangle (slots 0-3 layers, 4 sprites).
struct PpuOverlayCapture {
  int16_t x0, x1;   // columns x0 .. x1 - 1
  int16_t y0, y1;   // rows y0 .. y1 - 1 (row r is picture line r + 1)
  uint8_t cut;      // bit 0: captured pixels leave the picture
  uint8_t oamFirst; // slot 4: first sprite index
  uint8_t oamCount; // slot 4: sprite count
};

typedef void (*PpuLineEnhancerFn)(Ppu *ppu, int line, int sub, uint64_t user);

// One elastic span: layer columns srcStart..srcEnd-1 drawn over the line's
// columns dstStart..dstEnd-1.
struct PpuElasticSpan {
  int16_t srcStart, srcEnd, dstStart, dstEnd;
};

// Per-layer margin policies (index L = BG1..BG4). PpuSetExtraSpace clears
// them all, so a host sets them again after preparing a frame.
struct PpuWsPolicies {
  uint8_t wsClampMask;   // bit L: layer L stays inside columns 0..255
  uint8_t wsMirrorMask;  // bit L: its margins mirror the picture
  uint8_t wsRepeatMask;  // bit L: its margins repeat the picture
  uint8_t clampBandStart[4], clampBandEnd[4];
  uint8_t repeatBandStart[4], repeatBandEnd[4];
  uint8_t stretchBandStart[4], stretchBandEnd[4];
  uint8_t anchorBandStart[2][4], anchorBandEnd[2][4];
  uint8_t anchorLeft[2][4], anchorRight[2][4];
  uint8_t marginGapLeft[4], marginGapRight[4];
  uint8_t mirrorBandStart[2][4], mirrorBandEnd[2][4];
  uint16_t mirrorBandX0[2][4], mirrorBandX1[2][4];
  uint8_t elasticBandStart[6][4], elasticBandEnd[6][4];
  uint8_t elasticCount[6][4];
  PpuElasticSpan elasticSpans[6][4][8];
  uint8_t insetLeft[4], insetRight[4];
  uint8_t windowExpansion;      // bits 0-5: windows that reach into the margins
  uint8_t windowExpansionMode;  // bit 0 window 1, bit 1 window 2
};

struct PpuRenderState {
  // Margins: extra columns drawn left and right of the picture, and the
  // extra columns per side of an output row.
  uint16_t extraLeft;
  uint16_t extraRight;
  uint16_t extraSpace;
  uint8_t sideSpaceAux;  // stored, read by nothing

  // HUD and sprite settings.
  uint8_t hudSplitLine;  // bits 0-6: BG3 split below this line; bit 7: HUD always visible
  uint8_t hudLeft, hudRight;
  uint8_t hudOamFirst, hudOamCount, hudOamLine;
  uint8_t hudOamFirst2, hudOamCount2;
  uint8_t bg3WidenLine;  // first line on which BG3 reaches the margins (0: never)
  uint8_t wsLayerMask;   // bits 0-3: layers allowed into the margins (0: all)
  // Mode-2 layer capture: 0 off, 1 BG1, 2 BG2; row r belongs to line r + 1.
  uint8_t mode2Capture;
  uint8_t captureColor[224][256];       // palette x 16 + pixel, 0 where clear
  uint8_t captureBg1Palette[224][256];  // BG1's palette x 16 inside its spans
  uint8_t leftHintsOn, rightHintsOn;
  uint8_t leftHints[16], rightHints[16];  // bit i of byte i / 8: sprite i

  PpuWsPolicies policies;

  // Compositor state.
  uint8_t mosaicCache;      // mosaic size the mosaic table was built for
  uint8_t brightnessCache;  // brightness entries 0-126 were built for
  uint8_t objOnLine;        // the last drawn line had sprite pixels
  // Line buffers that hold nothing but the backdrop over the fill range of
  // margins cleanExtra (bit 0 objLine, bit 1 mainLine): lines that draw
  // nothing into them need not fill them again.
  uint8_t linesClean;
  uint16_t cleanExtra;
  uint32_t renderFlags;     // PpuRenderFlags
  uint16_t mainLine[kPpuLineEntries];
  uint16_t subLine[kPpuLineEntries];
  uint16_t objLine[kPpuLineEntries];

  // Extra objects.
  const PpuExtraObject *extraObjects;
  uint32_t extraObjectCount;
  uint16_t extraColor[kPpuLineEntries];  // bit 15: an extra object won here
  uint64_t extraKeys[kPpuLineEntries];   // depth keys, all ones = nothing

  // Capture lines: one per BG layer, then the sprite capture line (slot 4).
  uint16_t bgCaptureLine[4][kPpuLineEntries];
  uint16_t captureLine[kPpuLineEntries];
  PpuOverlayCapture overlayCaptures[kPpuOverlaySlots];

  // Host bindings (kept by ppu_reset).
  uint32_t outputPitch;   // bytes per output row
  uint8_t *outputBuffer;  // 32-bit pixels
  uint32_t *m7hdPixels;   // optional mode 7 HD surface
  uint64_t m7hdPitch;
  uint32_t m7hdWidth;
  uint32_t m7hdHeight;
  uint32_t m7hdScale;
  uint32_t overlayPitch[kPpuOverlaySlots];
  uint32_t *overlaySurface[kPpuOverlaySlots];

  // 0-31 brightness, 32-62 saturation, 63-126 halved sums, 127-382 mosaic.
  uint8_t colorTable[kPpuColorTableSize];

  PpuLineEnhancerFn lineEnhancer;
  uint64_t lineEnhancerUser;
};

// Whether overlay slot `slot` is bound and its capture covers output row
// `row` (picture line row + 1).
inline bool PpuOverlaySlotLive(const PpuRenderState &r, int slot, int row) {
  const PpuOverlayCapture &c = r.overlayCaptures[slot];
  return r.overlaySurface[slot] && r.overlayPitch[slot] && c.x0 < c.x1 && c.y0 < c.y1 &&
         row >= c.y0 && row < c.y1;
}

// Line-buffer entries [*from, *to) a line fills for the current margins, in
// whole groups of four.
inline void PpuLineFillRange(const PpuRenderState &r, int *from, int *to) {
  const int e = r.extraSpace > int(kPpuMaxExtra) ? int(kPpuMaxExtra) : int(r.extraSpace);
  *from = (kPpuLineOrigin - e) & ~3;
  *to = (e + 531) & ~3;
}

// Mode 7 helpers: a 13-bit register value sign-extended, and a scroll
// difference cut to the plane (-1024.. when bit 13 is set, else 0..1023).
inline int PpuM7Sign13(uint16_t v) { return int16_t(uint16_t(v << 3)) >> 3; }
inline int PpuM7Clip(int d) { return (d & 0x2000) ? (d | -1024) : (d & 1023); }

// Whether a clip-to-black or prevent-math mode (CGWSEL bits 6-7 or 4-5:
// 0 never, 1 outside, 2 inside, 3 always) applies at a column inside or
// outside the colour window.
inline bool PpuWindowModeApplies(int mode, bool inside) {
  return mode == 3 || (mode == 1 && !inside) || (mode == 2 && inside);
}

// Process-wide debug layer mask: bit n clear hides layer n (0-3 BG1-BG4,
// 4 sprites). 255 until TARVEX_LAYER_MASK says otherwise.
extern uint8_t g_snes_ppu_dbg_layer_mask;

// Clears the render state for ppu_reset: everything but the frame-buffer
// binding (buffer, pitch, render flags), the mode 7 HD surface and the
// overlay surface bindings.
void PpuRenderStateReset(PpuRenderState *r);

// Binding, called by the host before every frame.
void PpuBeginDrawing(Ppu *ppu, void *buffer, size_t pitch, uint32_t renderFlags);
void PpuSetExtraSpace(Ppu *ppu, uint16_t extra);
void PpuSetExtraObjects(Ppu *ppu, const PpuExtraObject *objects, uint32_t count);

// Draws picture line `line` (1..224); line 0 only prepares the frame.
void ppu_runLine(Ppu *ppu, int line);

// The per-pixel renderer, drawn instead of the compositor when the render
// flags' line-compositor bit is clear. Picture line 1-224 into row line - 1.
void ppu_draw_whole_line_legacy(Ppu *ppu, int line);
// One pixel of the main (screen 0) or sub (1) screen: returns the layer that
// supplied it (0-3 backgrounds, 4 a sprite of palettes 4-7, 6 one of palettes
// 0-3, 5 the backdrop) and stores its 5-bit channels.
int ppu_resolve_pixel(Ppu *ppu, int column, int line, int screen, int *red, int *green, int *blue);
// 1 when the column lies inside layer's (0-5) combined window.
int ppu_window_contains(Ppu *ppu, int layer, int column);
// The BG3 tilemap word at BG3's scroll plus tile column and row (offset-per-tile).
int ppu_read_offset(Ppu *ppu, int column, int row);

// Mode 7 HD surface: scale x scale pixels per frame-buffer pixel. Null pixels
// unbind (1); a binding out of range is refused (0) and the old one kept.
int PpuBindMode7HdSurface(Ppu *ppu, uint32_t *pixels, uint64_t size, uint64_t pitch, uint32_t width,
                          uint32_t height, uint32_t scale);
// Fills the surface rows of picture line `line` (1..height); run after each line.
void PpuDrawMode7HdLine(Ppu *ppu, int line);

// Compositor steps shared with the layer drawers.
void PpuDrawSprites(Ppu *ppu, int line, int sub, int copy);
void PpuWindows_Clear(PpuWindowSpans *spans, Ppu *ppu, int layer, int line);
// The margin policies of background layer 0-3 on one line.
struct PpuWsLineTerms {
  bool margins;         // extraLeft or extraRight non-zero
  bool eligible;        // the widescreen layer mask allows the layer
  bool modeBit;         // in the clamp, mirror or repeat set
  bool mirrorOrRepeat;  // in the mirror or repeat set
  bool inClamp, inRepeat, inStretch;  // the layer's bands hold the line
  bool bg3Narrow;       // BG3 before its widen line
};
PpuWsLineTerms PpuWsLineTermsOf(const Ppu *ppu, int layer, int line);
// Whether background layer 0-3 reaches into the margins on this line (not
// kept inside the picture by the widescreen layer mask, the clamp, mirror or
// repeat sets, a clamp, repeat or stretch band, or BG3's widen line).
bool PpuBgLayerWidened(const Ppu *ppu, int layer, int line);
void PpuWindows_CalcWithExtra(PpuWindowSpans *spans, Ppu *ppu, int layer, int line,
                              int extraLeft, int extraRight);
int PpuComposeExtraObjects(const PpuExtraObject *objects, uint32_t count, int row,
                           int firstColumn, int columnLimit, int orderBase,
                           uint16_t *objLine, uint16_t *extraColor, uint64_t *extraKeys);
void PpuWriteOverlayRenderLine(Ppu *ppu, int slot, int line);

// Background layer drawers. dst is an 800-entry line buffer; zHigh and zLow
// are the depth values of tiles with and without the priority bit.
void PpuDrawBackgrounds(Ppu *ppu, int line, int sub);
void PpuDrawBackground_2bpp(Ppu *ppu, uint16_t *dst, int line, int sub, int layer,
                            uint16_t zHigh, uint16_t zLow);
void PpuDrawBackground_4bpp(Ppu *ppu, uint16_t *dst, int line, int sub, int layer,
                            uint16_t zHigh, uint16_t zLow);
void PpuDrawBackground_2bpp_mosaic(Ppu *ppu, uint16_t *dst, int line, int sub, int layer,
                                   uint16_t zHigh, uint16_t zLow);
void PpuDrawBackground_4bpp_mosaic(Ppu *ppu, uint16_t *dst, int line, int sub, int layer,
                                   uint16_t zHigh, uint16_t zLow);
void PpuDrawBackgroundBig(Ppu *ppu, uint16_t *dst, int line, int sub, int layer, int bpp,
                          uint16_t zHigh, uint16_t zLow, int mosaic);
void PpuDrawBackground_4bpp_policy(Ppu *ppu, uint16_t *dst, int line, int sub, int layer,
                                   uint16_t zHigh, uint16_t zLow, int mosaic);
void PpuDrawBackground_2bpp_policy(Ppu *ppu, uint16_t *dst, int line, int sub, int layer,
                                   uint16_t zHigh, uint16_t zLow, int mosaic);
void PpuDrawBackground_4bpp_opt(Ppu *ppu, int line, int sub, int layer, uint16_t zHigh,
                                uint16_t zLow);
// The mode-2 layer capture of a BG mode 1 layer (0 or 1); draws nothing.
void PpuCaptureBackground_4bpp(Ppu *ppu, int line, int sub, int layer);
