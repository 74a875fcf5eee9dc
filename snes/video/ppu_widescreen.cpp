// Widescreen settings: margins, HUD and sprite settings, layer policies, span splits.
#include "snes/video/ppu_widescreen.h"

#include <cstdlib>
#include <cstring>

#include "platform/env_switches.h"
#include "snes/video/ppu.h"

namespace {

// Holds the widescreen settings inside ppu->render and fills the side margins of line buffers from
// them. Setters clamp, mask or reject their arguments and store plain values, and the merge
// functions at the end read the margin widths when a line is built. PpuSetExtraSpaceCentered comes
// first, since it bounds what PpuSetExtraSideSpace accepts and wipes the policies that the
// per-layer setters fill in. The override width is kept outside the PPU, cached here after its
// first read.
int32_t s_ov = -2;  // -2 before the first read

// The larger entry wins and a tie keeps dst, so the order in which source columns are merged does
// not change the result. Adding kPpuLineOrigin lets x and j be negative for left margin columns.
inline void max_merge(uint16_t *dst, const uint16_t *src, int x, int j) {
  const uint16_t v = src[j + kPpuLineOrigin];
  uint16_t &d = dst[x + kPpuLineOrigin];
  if (v > d) d = v;
}

// The slot validation shared by the elastic setters: the slot holds the
// spans when accepted, else nothing.
void store_elastic(PpuWsPolicies &p, uint32_t slot, uint32_t layer, uint8_t start, uint8_t end,
                   const PpuElasticSpan *spans, uint8_t count) {
  // A failed check here also stops the loop from running, so a null spans pointer is not read.
  bool ok = count >= 1 && count <= 8 && spans && start < end;
  for (int i = 0; ok && i < count; i++) {
    const PpuElasticSpan &s = spans[i];
    // Source columns stay within 0 to 256, and destinations run left to right without overlap,
    // though gaps are allowed. Destinations have no outer limit here because
    // PpuMergeElasticBackground clips them.
    ok = s.srcStart < s.srcEnd && s.srcStart >= 0 && s.srcEnd <= 256 && s.dstStart < s.dstEnd &&
         (i == 0 || s.dstStart >= spans[i - 1].dstEnd);
  }
  // Clearing first leaves zeros behind the last span when the new list is shorter. It also means
  // spans must not point into this same slot.
  memset(p.elasticSpans[slot][layer], 0, sizeof p.elasticSpans[slot][layer]);
  if (!ok) {
    // A refused list also removes the band that was stored before it.
    p.elasticBandStart[slot][layer] = p.elasticBandEnd[slot][layer] = p.elasticCount[slot][layer] = 0;
    return;
  }
  p.elasticBandStart[slot][layer] = start;
  p.elasticBandEnd[slot][layer] = end;
  p.elasticCount[slot][layer] = count;
  memcpy(p.elasticSpans[slot][layer], spans, sizeof(PpuElasticSpan) * count);
}

}  // namespace

// Zeroes both side widths and the policies, so these have to be set again after each call. HUD,
// sprite and overlay settings lie outside policies and survive.
void PpuSetExtraSpaceCentered(Ppu *ppu, uint16_t extra) {
  if (!ppu) return;
  PpuRenderState &r = ppu->render;
  r.extraSpace = extra > kPpuMaxExtra ? uint16_t(kPpuMaxExtra) : extra;
  r.extraLeft = r.extraRight = 0;
  memset(&r.policies, 0, sizeof r.policies);
}

// Each side is limited to the current extraSpace: with 64, a left of 80 becomes 64 and a right of
// -5 becomes 0.
void PpuSetExtraSideSpace(Ppu *ppu, int32_t left, int32_t right, int32_t aux) {
  if (!ppu) return;
  PpuRenderState &r = ppu->render;
  auto clampTo = [](int32_t v, int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; };
  r.extraLeft = uint16_t(clampTo(left, r.extraSpace));
  r.extraRight = uint16_t(clampTo(right, r.extraSpace));
  r.sideSpaceAux = uint8_t(clampTo(aux, 16));
}

int32_t PpuWsExtraOverride() {
  if (s_ov == -2) {
    const char *v = env_switch_text(kEnvWsExtra);
    if (!v || !v[0]) {
      s_ov = -1;
    } else {
      // Text that does not start with a number gives 0, which callers can tell from the -1 for
      // unset.
      s_ov = atoi(v);
      if (s_ov > int32_t(kPpuMaxExtra)) s_ov = kPpuMaxExtra;
    }
  }
  return s_ov;
}

// Resetting s_ov alone would just send the next call back to env_switch_text, so the switch is
// told to forget its text too.
void PpuWsExtraOverrideReset() {
  s_ov = -2;
  env_switch_forget(kEnvWsExtra);
}

void PpuSetWidescreenHudSplit(Ppu *ppu, uint8_t line, uint8_t left, uint8_t right) {
  if (!ppu) return;
  PpuRenderState &r = ppu->render;
  const bool on = left != 0 && left < right;
  r.hudSplitLine = uint8_t((r.hudSplitLine & 0x80) | (on ? line & 0x7F : 0));
  r.hudOamLine = on ? uint8_t(line & 0x7F) : 0;
  r.hudLeft = left;
  r.hudRight = right;
}

// Only bit 0 of flag counts, so a flag of 2 clears the bit. The split line in the low bits is
// untouched.
void PpuSetWidescreenHudAlwaysVisible(Ppu *ppu, int flag) {
  if (!ppu) return;
  ppu->render.hudSplitLine = uint8_t((ppu->render.hudSplitLine & 0x7F) | ((flag & 1) << 7));
}

// Writes the same sprite line and edges as PpuSetWidescreenHudSplit, so the later call wins, but
// leaves hudSplitLine alone. The line keeps its full eight bits here.
void PpuSetWsHudOamBand(Ppu *ppu, uint8_t line, uint8_t left, uint8_t right) {
  if (!ppu) return;
  PpuRenderState &r = ppu->render;
  r.hudOamLine = left != 0 && left < right ? line : 0;
  r.hudLeft = left;
  r.hudRight = right;
}

// Shares its fields with PpuSetWsHudOamShiftRange, so each replaces the other's range.
void PpuSetWsHudOamShift(Ppu *ppu, uint8_t count) {
  if (!ppu) return;
  ppu->render.hudOamFirst = 0;
  ppu->render.hudOamCount = count > 128 ? 128 : count;
}

// Cuts the range at the last of the 128 sprites: first 120 with count 20 gives 8. A start past the
// end or a zero count is stored as 0, 0.
static void set_oam_range(uint8_t *first_out, uint8_t *count_out, uint8_t first, uint8_t count) {
  if (first >= 128 || count == 0) {
    *first_out = *count_out = 0;
    return;
  }
  *first_out = first;
  *count_out = count > 128 - first ? uint8_t(128 - first) : count;
}

void PpuSetWsHudOamShiftRange(Ppu *ppu, uint8_t first, uint8_t count) {
  if (ppu) set_oam_range(&ppu->render.hudOamFirst, &ppu->render.hudOamCount, first, count);
}

// A second range, independent of the first; neither setter checks for overlap between them.
void PpuSetWsHudOamShiftRange2(Ppu *ppu, uint8_t first, uint8_t count) {
  if (ppu) set_oam_range(&ppu->render.hudOamFirst2, &ppu->render.hudOamCount2, first, count);
}

// A non-null hints16 must point to at least 16 readable bytes, which are copied.
void PpuWsSetOamLeftHints(Ppu *ppu, const uint8_t *hints16) {
  if (!ppu) return;
  if (hints16) memcpy(ppu->render.leftHints, hints16, 16);
  else memset(ppu->render.leftHints, 0, 16);
  // The separate flag tells sixteen zero hints apart from no hints at all.
  ppu->render.leftHintsOn = hints16 ? 1 : 0;
}

void PpuWsSetOamRightHints(Ppu *ppu, const uint8_t *hints16) {
  if (!ppu) return;
  if (hints16) memcpy(ppu->render.rightHints, hints16, 16);
  else memset(ppu->render.rightHints, 0, 16);
  ppu->render.rightHintsOn = hints16 ? 1 : 0;
}

void PpuSetWidescreenBg3Widen(Ppu *ppu, uint8_t line) {
  if (ppu) ppu->render.bg3WidenLine = line;
}
// This mask sits outside policies, so PpuSetExtraSpaceCentered leaves it alone, while the clamp,
// mirror and repeat masks below are wiped by it.
void PpuSetWidescreenLayerMask(Ppu *ppu, uint32_t mask) {
  if (ppu) ppu->render.wsLayerMask = uint8_t(mask & 15);
}
void PpuSetWidescreenLayerClamp(Ppu *ppu, uint8_t mask) {
  if (ppu) ppu->render.policies.wsClampMask = mask;
}
void PpuSetWidescreenLayerMirror(Ppu *ppu, uint8_t mask) {
  if (ppu) ppu->render.policies.wsMirrorMask = mask;
}
void PpuSetWidescreenLayerRepeat(Ppu *ppu, uint8_t mask) {
  if (ppu) ppu->render.policies.wsRepeatMask = mask;
}
// Excess bits are dropped rather than refused: a mode of 5 is stored as 1.
void PpuSetWidescreenWindowExpansion(Ppu *ppu, uint32_t bits, uint32_t mode) {
  if (!ppu) return;
  ppu->render.policies.windowExpansion = uint8_t(bits & 0x3F);
  ppu->render.policies.windowExpansionMode = uint8_t(mode & 3);
}

// The per-layer policy setters store a pair of bytes for one of the four
// layers; a missing PPU or a layer beyond BG4 is ignored.
using LayerBytes = uint8_t (PpuWsPolicies::*)[4];
// Member pointers pick the two arrays, so one bounds check serves several setters. The bytes are
// not compared with each other, so a start at or after its end is stored as given.
static void SetLayerPair(Ppu *ppu, uint32_t layer, LayerBytes first, LayerBytes second, uint8_t a, uint8_t b) {
  if (!ppu || layer > 3) return;
  (ppu->render.policies.*first)[layer] = a;
  (ppu->render.policies.*second)[layer] = b;
}

void PpuSetWidescreenLayerClampBand(Ppu *ppu, uint32_t layer, uint8_t start, uint8_t end) {
  SetLayerPair(ppu, layer, &PpuWsPolicies::clampBandStart, &PpuWsPolicies::clampBandEnd, start, end);
}
void PpuSetWidescreenLayerRepeatBand(Ppu *ppu, uint32_t layer, uint8_t start, uint8_t end) {
  SetLayerPair(ppu, layer, &PpuWsPolicies::repeatBandStart, &PpuWsPolicies::repeatBandEnd, start, end);
}
void PpuSetWidescreenLayerStretchBand(Ppu *ppu, uint32_t layer, uint8_t start, uint8_t end) {
  SetLayerPair(ppu, layer, &PpuWsPolicies::stretchBandStart, &PpuWsPolicies::stretchBandEnd, start, end);
}

// An empty band, a left of 0 or a left not below right clears all four values, which turns off an
// earlier anchor in that slot. A bad slot or layer changes nothing.
void PpuSetWidescreenLayerAnchorBandSlot(Ppu *ppu, uint32_t slot, uint32_t layer, uint8_t start, uint8_t end,
                                         uint8_t left, uint8_t right) {
  if (!ppu || slot > 1 || layer > 3) return;
  PpuWsPolicies &p = ppu->render.policies;
  const bool ok = left != 0 && left < right && start < end;
  p.anchorBandStart[slot][layer] = ok ? start : 0;
  p.anchorBandEnd[slot][layer] = ok ? end : 0;
  p.anchorLeft[slot][layer] = ok ? left : 0;
  p.anchorRight[slot][layer] = ok ? right : 0;
}
void PpuSetWidescreenLayerAnchorBand(Ppu *ppu, uint32_t layer, uint8_t start, uint8_t end, uint8_t left,
                                     uint8_t right) {
  PpuSetWidescreenLayerAnchorBandSlot(ppu, 0, layer, start, end, left, right);
}

// PpuApplyMarginGap reads these as pixel distances, subtracting left in the left margin and adding
// right in the right one.
void PpuSetWidescreenLayerMarginGap(Ppu *ppu, uint32_t layer, uint8_t left, uint8_t right) {
  SetLayerPair(ppu, layer, &PpuWsPolicies::marginGapLeft, &PpuWsPolicies::marginGapRight, left, right);
}
void PpuSetWidescreenLayerViewportInset(Ppu *ppu, uint32_t layer, uint8_t left, uint8_t right) {
  SetLayerPair(ppu, layer, &PpuWsPolicies::insetLeft, &PpuWsPolicies::insetRight, left, right);
}

// Takes two slots per layer. An empty line band or an empty x range zeroes the whole slot.
void PpuSetWidescreenLayerWorldMirrorBandSlot(Ppu *ppu, uint32_t slot, uint32_t layer, uint8_t start,
                                              uint8_t end, uint16_t x0, uint16_t x1) {
  if (!ppu || slot > 1 || layer > 3) return;
  PpuWsPolicies &p = ppu->render.policies;
  const bool ok = start < end && x0 < x1;
  p.mirrorBandStart[slot][layer] = ok ? start : 0;
  p.mirrorBandEnd[slot][layer] = ok ? end : 0;
  p.mirrorBandX0[slot][layer] = ok ? x0 : 0;
  p.mirrorBandX1[slot][layer] = ok ? x1 : 0;
}
void PpuSetWidescreenLayerWorldMirrorBand(Ppu *ppu, uint32_t layer, uint8_t start, uint8_t end, uint16_t x0,
                                          uint16_t x1) {
  PpuSetWidescreenLayerWorldMirrorBandSlot(ppu, 0, layer, start, end, x0, x1);
}

void PpuSetWidescreenLayerElasticBandSlot(Ppu *ppu, uint32_t slot, uint32_t layer, uint8_t start, uint8_t end,
                                          const PpuElasticSpan *spans, uint8_t count) {
  if (!ppu || slot > 5 || layer > 3) return;
  store_elastic(ppu->render.policies, slot, layer, start, end, spans, count);
}
void PpuSetWidescreenLayerElasticBand(Ppu *ppu, uint32_t layer, uint8_t start, uint8_t end,
                                      const PpuElasticSpan *spans, uint8_t count) {
  PpuSetWidescreenLayerElasticBandSlot(ppu, 0, layer, start, end, spans, count);
}

// Builds up to five spans that stretch a..b over the left margin and c..d over the right one,
// while the middle stays put. With both margins 48 and cuts 64, 96, 160, 192, source 0-64 goes to
// -48..16, 64-96 to 16..96, 96-160 stays, 160-192 goes to 160..240 and 192-256 to 240..304. The
// margin widths are baked in, so set them first and call again when they change.
int PpuSetWidescreenLayerElasticSplitBandSlot(Ppu *ppu, uint32_t slot, uint32_t layer, uint8_t start,
                                              uint8_t end, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  if (!ppu || slot > 5 || layer > 3) return 0;
  PpuWsPolicies &p = ppu->render.policies;
  // With both stretch ranges empty, the picture maps onto itself and the margins receive nothing
  // from it.
  if (a >= b && c >= d) {
    const PpuElasticSpan whole = {0, 256, 0, 256};
    store_elastic(p, slot, layer, start, end, &whole, 1);
    return p.elasticCount[slot][layer] == 1;
  }
  // Cuts out of order clear the slot. Passing this test also means the cuts fit in int16_t.
  if (!(a < b && b <= c && c < d && d <= 256)) {
    store_elastic(p, slot, layer, 0, 0, nullptr, 0);
    return 0;
  }
  const int16_t EL = int16_t(ppu->render.extraLeft), ER = int16_t(ppu->render.extraRight);
  const int16_t A = int16_t(a), B = int16_t(b), C = int16_t(c), D = int16_t(d);
  PpuElasticSpan spans[5];
  int n = 0;
  // Empty pieces are left out because store_elastic refuses the whole list if one span has no
  // width.
  if (A > 0) spans[n++] = {0, A, int16_t(-EL), int16_t(A - EL)};
  spans[n++] = {A, B, int16_t(A - EL), B};
  if (B < C) spans[n++] = {B, C, B, C};
  spans[n++] = {C, D, C, int16_t(D + ER)};
  if (D < 256) spans[n++] = {D, 256, int16_t(D + ER), int16_t(256 + ER)};
  store_elastic(p, slot, layer, start, end, spans, uint8_t(n));
  // The counts differ when start is not below end, since store_elastic then stores nothing.
  return p.elasticCount[slot][layer] == n;
}

void PpuClearOverlayCaptures(Ppu *ppu) {
  if (ppu) memset(ppu->render.overlayCaptures, 0, sizeof ppu->render.overlayCaptures);
}

void PpuClearOverlayBindings(Ppu *ppu) {
  if (!ppu) return;
  PpuClearOverlayCaptures(ppu);
  memset(ppu->render.overlaySurface, 0, sizeof ppu->render.overlaySurface);
  memset(ppu->render.overlayPitch, 0, sizeof ppu->render.overlayPitch);
}

// The pointer is kept, not the pixels, so the caller's buffer must outlive the binding. Null
// unbinds the slot, drops its capture rectangle and counts as success.
int PpuBindOverlaySurface(Ppu *ppu, uint32_t slot, uint32_t *pixels, uint64_t pitch) {
  if (!ppu || slot > 4) return 0;
  PpuRenderState &r = ppu->render;
  if (!pixels) {
    r.overlaySurface[slot] = nullptr;
    r.overlayPitch[slot] = 0;
    memset(&r.overlayCaptures[slot], 0, sizeof r.overlayCaptures[slot]);
    return 1;
  }
  // The pitch is in bytes: 1024 is 256 four-byte pixels and 3200 is 800. A refused pitch leaves
  // the earlier binding in place.
  if (pitch < 1024 || pitch > 3200 || (pitch & 3)) return 0;
  r.overlaySurface[slot] = pixels;
  r.overlayPitch[slot] = uint32_t(pitch);
  return 1;
}

int PpuSetOverlayCapture(Ppu *ppu, uint32_t slot, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags) {
  if (!ppu || w <= 0 || h <= 0 || slot > 4) return 0;
  // 64-bit sums: x + w and y + h cannot wrap.
  const int64_t x0 = x < -272 ? -272 : x, x1 = int64_t(x) + w > 528 ? 528 : int64_t(x) + w;
  const int64_t y0 = y < 0 ? 0 : y, y1 = int64_t(y) + h > 240 ? 240 : int64_t(y) + h;
  if (!(x0 < x1 && y0 < y1)) return 0;
  PpuOverlayCapture &c = ppu->render.overlayCaptures[slot];
  c.x0 = int16_t(x0), c.x1 = int16_t(x1), c.y0 = int16_t(y0), c.y1 = int16_t(y1);
  c.cut = uint8_t(flags & 1);
  c.oamFirst = 0;
  // Each new sprite capture starts with all 128 sprites, so PpuSetOverlayOamRange has to be called
  // after this.
  c.oamCount = slot == 4 ? 128 : 0;
  return 1;
}

// An overlong range is refused here, not shortened as in set_oam_range.
int PpuSetOverlayOamRange(Ppu *ppu, uint8_t first, uint8_t count) {
  if (!ppu || first >= 128 || count == 0 || count > 128 - first) return 0;
  PpuOverlayCapture &c = ppu->render.overlayCaptures[4];
  // A sprite range needs a non-empty rectangle already set for slot 4.
  if (!(c.x0 < c.x1 && c.y0 < c.y1)) return 0;
  c.oamFirst = first;
  c.oamCount = count;
  return 1;
}

int PpuSetWidescreenLineEnhancer(Ppu *ppu, PpuLineEnhancerFn fn, uint64_t user) {
  if (!ppu) return 0;
  ppu->render.lineEnhancer = fn;
  // Removing the function also drops its user value.
  ppu->render.lineEnhancerUser = fn ? user : 0;
  return 0;
}

int PpuSetMode2LayerCapture(Ppu *ppu, uint32_t layer) {
  if (!ppu) return 0;
  // Storing layer + 1 leaves 0 free to mean off.
  ppu->render.mode2Capture = layer <= 1 ? uint8_t(layer + 1) : 0;
  return ppu->render.mode2Capture;
}

const uint8_t *PpuGetMode2LayerCapture(const Ppu *ppu) {
  return ppu && ppu->render.mode2Capture ? &ppu->render.captureColor[0][0] : nullptr;
}

const uint8_t *PpuGetMode2Bg1Palette(const Ppu *ppu) { return ppu ? &ppu->render.captureBg1Palette[0][0] : nullptr; }

// Cuts the span that strictly contains x in two, and both halves keep its bit and offset. An x on
// an edge or outside the list changes nothing. offsets needs room for eight entries, as the shift
// below can write index 7.
void PpuWindowsSplit(PpuWindowSpans *spans, int16_t *offsets, int x) {
  if (!spans) return;
  int i = -1;
  for (int k = 0; k < spans->n; k++)
    if (spans->edges[k] < x && x < spans->edges[k + 1]) {
      i = k;
      break;
    }
  // Eight edges at most: a full list is left as it is.
  if (i < 0 || spans->n >= 7) return;
  // Runs from the end down so that no entry is overwritten before it has moved.
  for (int k = spans->n; k > i; k--) {
    spans->edges[k + 1] = spans->edges[k];
    if (offsets) offsets[k + 1] = offsets[k];
  }
  spans->edges[i + 1] = int16_t(x);
  if (offsets) offsets[i + 1] = offsets[i];
  // Bits 0 to i stay, bit i is doubled into i + 1, and the rest move up one. With i = 1, bits 110
  // become 1110.
  const uint8_t low = uint8_t(spans->bits & ((2u << i) - 1));
  const uint8_t high = uint8_t(spans->bits & ~((2u << i) - 1));
  const uint8_t copy = uint8_t(((spans->bits >> i) & 1) << (i + 1));
  spans->bits = uint8_t(low | copy | (high << 1));
  spans->n++;
}

void PpuApplyMarginGap(Ppu *ppu, int layer, PpuWindowSpans *spans, int16_t *offsets) {
  if (!ppu || !spans || !offsets || layer < 0 || layer > 3) return;
  const PpuRenderState &r = ppu->render;
  const int gl = r.policies.marginGapLeft[layer], gr = r.policies.marginGapRight[layer];
  if ((gl == 0 && gr == 0) || (r.extraLeft == 0 && r.extraRight == 0)) return;
  // After these cuts a span lies wholly in a margin or wholly on the 256-column screen. One still
  // straddling an edge, because the list was full, is not shifted.
  PpuWindowsSplit(spans, offsets, 0);
  PpuWindowsSplit(spans, offsets, 256);
  for (int i = 0; i < spans->n; i++) {
    if (spans->edges[i + 1] <= 0)
      offsets[i] = int16_t(offsets[i] - gl);
    else if (spans->edges[i] >= 256)
      offsets[i] = int16_t(offsets[i] + gr);
  }
}

void PpuMergePaddedBackground(Ppu *ppu, uint16_t *dst, const uint16_t *src, int repeat, int useSpace) {
  if (!ppu || !dst || !src) return;
  const PpuRenderState &r = ppu->render;
  const int L = useSpace ? r.extraSpace : r.extraLeft, R = useSpace ? r.extraSpace : r.extraRight;
  for (int x = 0; x < 256; x++) max_merge(dst, src, x, x);
  // Mirroring skips the edge column: -1 reads column 1 and 256 reads 254. Repeating wraps instead,
  // so -1 reads 255.
  for (int x = -L; x < 0; x++) max_merge(dst, src, x, repeat ? x + 256 : -x);
  for (int x = 256; x < 256 + R; x++) max_merge(dst, src, x, repeat ? x - 256 : 510 - x);
}

// Draws columns x0 to x1, less hofs, as they are and reflects them outward at both ends.
void PpuMergeWorldMirroredBackground(Ppu *ppu, uint16_t *dst, const uint16_t *src, int x0, int x1, int hofs) {
  if (!ppu || !dst || !src) return;
  const int a = x0 - hofs, b = x1 - hofs;
  const int left = -int(ppu->render.extraLeft), right = 255 + int(ppu->render.extraRight);
  // a can lie beyond the right margin, so the first loop must stop at whichever comes first.
  const int stop = a < right + 1 ? a : right + 1;
  int x = left;
  for (; x < stop; x++) {
    // The edge column is doubled: a - 1 reads a, and a - 2 reads a + 1. Sources beyond the range
    // or the drawn columns are skipped.
    const int j = 2 * a - 1 - x;
    if (a <= j && j < b && j <= right) max_merge(dst, src, x, j);
  }
  for (; x <= right; x++) {
    if (x < b) {
      if (x >= left) max_merge(dst, src, x, x);
      continue;
    }
    // With b = 200, column 200 reads 199 and column 210 reads 189.
    const int j = 2 * b - 1 - x;
    if (a <= j && j < b && j >= left && j <= right) max_merge(dst, src, x, j);
  }
}

void PpuMergeElasticBackground(Ppu *ppu, uint16_t *dst, const uint16_t *src, const PpuElasticSpan *spans,
                               int count) {
  if (!ppu || !dst || !src || !spans) return;
  const int left = -int(ppu->render.extraLeft), end = 256 + int(ppu->render.extraRight);
  for (int s = 0; s < count; s++) {
    const PpuElasticSpan &e = spans[s];
    // An empty destination would make dw zero and the division below fail.
    if (e.srcEnd <= e.srcStart || e.dstEnd <= e.dstStart) continue;
    // Clipping moves only the loop bounds; sampling still counts from dstStart, so the picture
    // does not slide.
    const int from = e.dstStart > left ? e.dstStart : left;
    const int to = e.dstEnd < end ? e.dstEnd : end;
    const int64_t sw = e.srcEnd - e.srcStart, dw = e.dstEnd - e.dstStart;
    for (int x = from; x < to; x++) {
      // Samples at the centre of each destination pixel. Stretching 64-96 over 16..96, column 16
      // reads 64 and column 95 reads 95.
      const int64_t j = e.srcStart + (2 * int64_t(x - e.dstStart) + 1) * sw / (2 * dw);
      if (j >= 0 && j <= 255) max_merge(dst, src, x, int(j));
    }
  }
}
