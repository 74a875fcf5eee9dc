// Widescreen settings: the margin widths, the HUD and sprite settings, the
// per-layer margin policies, the overlay slots and the line enhancer, and the
// span split and merges the layer drawers use to fill the margins. Every
// setter runs on the emulation thread between frames or lines; a layer or
// slot out of range makes a setter do nothing. The policies live in
// PpuRenderState (snes/video/ppu_render.h).
#pragma once

#include <cstdint>

#include "snes/video/ppu_render.h"

// Margin widths.
void PpuSetExtraSpaceCentered(Ppu *ppu, uint16_t extra);
void PpuSetExtraSideSpace(Ppu *ppu, int32_t left, int32_t right, int32_t aux);
// TARVEX_WS_EXTRA, read once: -1 when unset or empty, else its value (at most 272).
int32_t PpuWsExtraOverride();

// HUD and sprites.
void PpuSetWidescreenHudSplit(Ppu *ppu, uint8_t line, uint8_t left, uint8_t right);
void PpuSetWidescreenHudAlwaysVisible(Ppu *ppu, int flag);
void PpuSetWsHudOamBand(Ppu *ppu, uint8_t line, uint8_t left, uint8_t right);
void PpuSetWsHudOamShift(Ppu *ppu, uint8_t count);
void PpuSetWsHudOamShiftRange(Ppu *ppu, uint8_t first, uint8_t count);
void PpuSetWsHudOamShiftRange2(Ppu *ppu, uint8_t first, uint8_t count);
void PpuWsSetOamLeftHints(Ppu *ppu, const uint8_t *hints16);
void PpuWsSetOamRightHints(Ppu *ppu, const uint8_t *hints16);

// Per-layer policies.
void PpuSetWidescreenBg3Widen(Ppu *ppu, uint8_t line);
void PpuSetWidescreenLayerMask(Ppu *ppu, uint32_t mask);
void PpuSetWidescreenLayerClamp(Ppu *ppu, uint8_t mask);
void PpuSetWidescreenLayerMirror(Ppu *ppu, uint8_t mask);
void PpuSetWidescreenLayerRepeat(Ppu *ppu, uint8_t mask);
void PpuSetWidescreenWindowExpansion(Ppu *ppu, uint32_t bits, uint32_t mode);
void PpuSetWidescreenLayerClampBand(Ppu *ppu, uint32_t layer, uint8_t start, uint8_t end);
void PpuSetWidescreenLayerRepeatBand(Ppu *ppu, uint32_t layer, uint8_t start, uint8_t end);
void PpuSetWidescreenLayerStretchBand(Ppu *ppu, uint32_t layer, uint8_t start, uint8_t end);
void PpuSetWidescreenLayerAnchorBand(Ppu *ppu, uint32_t layer, uint8_t start, uint8_t end, uint8_t left,
                                     uint8_t right);
void PpuSetWidescreenLayerAnchorBandSlot(Ppu *ppu, uint32_t slot, uint32_t layer, uint8_t start, uint8_t end,
                                         uint8_t left, uint8_t right);
void PpuSetWidescreenLayerMarginGap(Ppu *ppu, uint32_t layer, uint8_t left, uint8_t right);
void PpuSetWidescreenLayerViewportInset(Ppu *ppu, uint32_t layer, uint8_t left, uint8_t right);
void PpuSetWidescreenLayerWorldMirrorBand(Ppu *ppu, uint32_t layer, uint8_t start, uint8_t end, uint16_t x0,
                                          uint16_t x1);
void PpuSetWidescreenLayerWorldMirrorBandSlot(Ppu *ppu, uint32_t slot, uint32_t layer, uint8_t start,
                                              uint8_t end, uint16_t x0, uint16_t x1);
void PpuSetWidescreenLayerElasticBand(Ppu *ppu, uint32_t layer, uint8_t start, uint8_t end,
                                      const PpuElasticSpan *spans, uint8_t count);
void PpuSetWidescreenLayerElasticBandSlot(Ppu *ppu, uint32_t slot, uint32_t layer, uint8_t start, uint8_t end,
                                          const PpuElasticSpan *spans, uint8_t count);
int PpuSetWidescreenLayerElasticSplitBandSlot(Ppu *ppu, uint32_t slot, uint32_t layer, uint8_t start,
                                              uint8_t end, uint16_t a, uint16_t b, uint16_t c, uint16_t d);

// Overlay slots (0-3 BG1-BG4, 4 sprites) and the line enhancer. 1 on
// success, 0 on refusal (nothing changes).
void PpuClearOverlayCaptures(Ppu *ppu);
void PpuClearOverlayBindings(Ppu *ppu);
int PpuBindOverlaySurface(Ppu *ppu, uint32_t slot, uint32_t *pixels, uint64_t pitch);
int PpuSetOverlayCapture(Ppu *ppu, uint32_t slot, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags);
int PpuSetOverlayOamRange(Ppu *ppu, uint8_t first, uint8_t count);
int PpuSetWidescreenLineEnhancer(Ppu *ppu, PpuLineEnhancerFn fn, uint64_t user);

// Mode-2 layer capture: layer 0 (BG1) or 1 (BG2), anything else off; returns
// the stored value (layer + 1, or 0). The planes are 224 rows of 256 bytes.
int PpuSetMode2LayerCapture(Ppu *ppu, uint32_t layer);
// The captured colour indices while the capture is on, else null.
const uint8_t *PpuGetMode2LayerCapture(const Ppu *ppu);
// The captured BG1 palette bases (always).
const uint8_t *PpuGetMode2Bg1Palette(const Ppu *ppu);

// Used by the layer drawers. offsets holds one source offset per span.
void PpuWindowsSplit(PpuWindowSpans *spans, int16_t *offsets, int x);
void PpuApplyMarginGap(Ppu *ppu, int layer, PpuWindowSpans *spans, int16_t *offsets);
// dst and src are 800-entry line buffers (column + 272); a dst entry is
// written only when the src entry it copies is larger.
void PpuMergePaddedBackground(Ppu *ppu, uint16_t *dst, const uint16_t *src, int repeat, int useSpace);
void PpuMergeWorldMirroredBackground(Ppu *ppu, uint16_t *dst, const uint16_t *src, int x0, int x1, int hofs);
void PpuMergeElasticBackground(Ppu *ppu, uint16_t *dst, const uint16_t *src, const PpuElasticSpan *spans,
                               int count);

// Tests: TARVEX_WS_EXTRA is read again on the next PpuWsExtraOverride.
void PpuWsExtraOverrideReset();
