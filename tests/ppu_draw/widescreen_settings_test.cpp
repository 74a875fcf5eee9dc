// Widescreen settings: the setters' ranges, the overlay slots, the elastic
// and split bands, the span split, the margin gap and the margin merges.
#include <vector>

#include "platform/env_switches.h"
#include "ppu_draw_fixture.h"
#include "snes/video/ppu_widescreen.h"

using namespace ppu_test;

namespace {

// Fixture for two kinds of test: those that call a setter and read the stored value back from
// ppu->render, and those that pass the src and dst line buffers straight to a merge function
// without drawing a line.
class WidescreenSettingsTest : public PpuDrawTest {
 protected:
  // Line buffers: src holds value (column + 1000) at every column.
  void SetUp() override {
    PpuDrawTest::SetUp();
    // Both buffers start at 0, the value Shown() takes as an empty entry.
    src.assign(kPpuLineEntries, 0);
    dst.assign(kPpuLineEntries, 0);
    // Columns -272 to 527 are the 256 picture columns plus 272 on either side. Adding 1000 keeps
    // each value above 0, so column 0 (1000) and column -272 (728) can't be mistaken for an empty
    // entry.
    for (int x = -272; x < 528; x++) src[x + kPpuLineOrigin] = uint16_t(x + 1000);
  }
  // Turns a merged entry back into the source column it came from: 1254 gives 254. An entry of 0
  // gives -9999, which lies outside the source columns and so can't match a real one.
  int Shown(int x) const { return dst[x + kPpuLineOrigin] ? dst[x + kPpuLineOrigin] - 1000 : -9999; }
  std::vector<uint16_t> src, dst;
};

// One PPU goes through the whole sequence, so the later expectations rely on what the earlier
// calls left behind.
TEST_F(WidescreenSettingsTest, MarginWidths) {
  PpuSetExtraSpace(ppu, 64);
  // The requested margins are limited to the extra space set just before: -5 becomes 0 and 400
  // becomes 64. The third value has a limit of its own, so 20 is stored as 16.
  PpuSetExtraSideSpace(ppu, -5, 400, 20);
  EXPECT_EQ(ppu->render.extraLeft, 0);
  EXPECT_EQ(ppu->render.extraRight, 64);
  EXPECT_EQ(ppu->render.sideSpaceAux, 16);
  // Gives the clamp mask a value beforehand, so that reading 0 after the centred call shows the
  // policies were reset.
  PpuSetWidescreenLayerClamp(ppu, 0xFF);
  PpuSetWidescreenHudSplit(ppu, 40, 16, 240);
  // The space is capped at 272, and both drawn margins go to 0 even though the right one was 64.
  PpuSetExtraSpaceCentered(ppu, 300);
  EXPECT_EQ(ppu->render.extraSpace, 272);
  EXPECT_EQ(ppu->render.extraLeft, 0);
  EXPECT_EQ(ppu->render.extraRight, 0);
  EXPECT_EQ(ppu->render.policies.wsClampMask, 0);  // policies cleared
  EXPECT_EQ(ppu->render.hudSplitLine, 40);         // HUD settings kept
  PpuSetWidescreenLayerMirror(ppu, 3);
  // The plain setter resets the policies as well, here the mirror mask of 3, while the third
  // side-space value of 16 survives both calls.
  PpuSetExtraSpace(ppu, 8);
  EXPECT_EQ(ppu->render.policies.wsMirrorMask, 0);
  EXPECT_EQ(ppu->render.sideSpaceAux, 16);
}

// The override is read once and then kept until it is reset. 300 is capped at 272, a negative
// number such as -5 passes through, and an unset switch gives -1.
TEST_F(WidescreenSettingsTest, WidthOverride) {
  struct Case {
    const char *value;
    int32_t result;
  };
  const Case cases[] = {{"300", 272}, {"-5", -5}, {nullptr, -1}, {"", -1}, {"40", 40}};
  for (const Case &c : cases) {
    // Without this reset the second case would still get the 272 kept from the first.
    PpuWsExtraOverrideReset();
    env_switch_set(kEnvWsExtra, c.value);
    EXPECT_EQ(PpuWsExtraOverride(), c.result) << (c.value ? c.value : "(unset)");
    env_switch_set(kEnvWsExtra, "12");
    EXPECT_EQ(PpuWsExtraOverride(), c.result);  // later changes are not seen
  }
  // Drops the value kept from the last case, so a later reader in the same process starts afresh.
  PpuWsExtraOverrideReset();
}

TEST_F(WidescreenSettingsTest, HudAndSpriteRanges) {
  PpuSetWidescreenHudAlwaysVisible(ppu, 1);
  // 0xC8 is 200. The line keeps its low seven bits, 0x48 (72), and bit 0x80 of hudSplitLine holds
  // the always-visible flag set above. hudOamLine takes the line without the flag.
  PpuSetWidescreenHudSplit(ppu, 0xC8, 16, 240);
  EXPECT_EQ(ppu->render.hudSplitLine, 0x80 | 0x48);
  EXPECT_EQ(ppu->render.hudOamLine, 0x48);
  // Only the line number drops to 0: the flag bit stays, and the left column is stored as given.
  PpuSetWidescreenHudSplit(ppu, 40, 200, 100);  // left >= right: off
  EXPECT_EQ(ppu->render.hudSplitLine, 0x80);
  EXPECT_EQ(ppu->render.hudLeft, 200);
  // There are 128 sprites, so a range starting at 100 has room for 28, not 50.
  PpuSetWsHudOamShiftRange(ppu, 100, 50);
  EXPECT_EQ(ppu->render.hudOamFirst, 100);
  EXPECT_EQ(ppu->render.hudOamCount, 28);
  // Sprite 128 doesn't exist, so the start goes back to 0 along with the count.
  PpuSetWsHudOamShiftRange(ppu, 128, 5);
  EXPECT_EQ(ppu->render.hudOamFirst, 0);
  EXPECT_EQ(ppu->render.hudOamCount, 0);
  PpuSetWsHudOamShift(ppu, 200);
  EXPECT_EQ(ppu->render.hudOamCount, 128);
  // 16 bytes hold one bit for each of the 128 sprites. Passing null later both switches the hints
  // off and zeroes the stored bytes.
  const uint8_t hints[16] = {1, 2, 3};
  PpuWsSetOamLeftHints(ppu, hints);
  EXPECT_EQ(ppu->render.leftHintsOn, 1);
  EXPECT_EQ(ppu->render.leftHints[2], 3);
  PpuWsSetOamLeftHints(ppu, nullptr);
  EXPECT_EQ(ppu->render.leftHintsOn, 0);
  EXPECT_EQ(ppu->render.leftHints[2], 0);
}

TEST_F(WidescreenSettingsTest, OverlaySlots) {
  // The far edges come from the unclipped origin: -300 + 100 = -200 and -5 + 10 = 5. The near
  // edges are then clipped to -272 and 0, so the rectangle shrinks to 72 by 5 rather than keeping
  // its size and moving.
  ASSERT_EQ(PpuSetOverlayCapture(ppu, 1, -300, -5, 100, 10, 1), 1);
  // A reference, not a copy: the checks on c further down see what the later calls do to slot 1.
  const PpuOverlayCapture &c = ppu->render.overlayCaptures[1];
  EXPECT_EQ(c.x0, -272);
  EXPECT_EQ(c.x1, -200);
  EXPECT_EQ(c.y0, 0);
  EXPECT_EQ(c.y1, 5);
  EXPECT_EQ(c.cut, 1);
  // Columns -400 to -301 lie wholly outside the widest line, so the call is refused and the
  // earlier rectangle stays.
  EXPECT_EQ(PpuSetOverlayCapture(ppu, 1, -400, 0, 100, 10, 0), 0);
  EXPECT_EQ(c.x1, -200);  // unchanged
  EXPECT_EQ(PpuSetOverlayCapture(ppu, 5, 0, 0, 10, 10, 0), 0);
  EXPECT_EQ(PpuSetOverlayCapture(ppu, 0, 0, 0, 0, 10, 0), 0);
  // Start plus width doesn't fit in 32 bits here; the request is refused rather than wrapping to a
  // negative edge.
  EXPECT_EQ(PpuSetOverlayCapture(ppu, 0, INT32_MAX, 0, INT32_MAX, 10, 0), 0);

  // 800 pixels is the widest row, 256 + 2 * 272, which makes a pitch of 3200 bytes.
  std::vector<uint32_t> surface(800 * 240);
  // Pitches are in bytes at 4 per pixel: 1020 is 255 pixels, one short of the picture, 1026 is not
  // a whole number of pixels, and 3204 is 801, one past the widest row.
  for (uint64_t pitch : {1020ull, 1026ull, 3204ull}) EXPECT_EQ(PpuBindOverlaySurface(ppu, 1, surface.data(), pitch), 0) << pitch;
  for (uint64_t pitch : {1024ull, 3200ull}) EXPECT_EQ(PpuBindOverlaySurface(ppu, 1, surface.data(), pitch), 1) << pitch;
  EXPECT_EQ(PpuBindOverlaySurface(ppu, 5, surface.data(), 1024), 0);
  // A null surface unbinds the slot and is accepted with a pitch of 0, which would be too small
  // for a real surface.
  EXPECT_EQ(PpuBindOverlaySurface(ppu, 1, nullptr, 0), 1);
  EXPECT_EQ(ppu->render.overlaySurface[1], nullptr);
  EXPECT_EQ(c.x1, 0);  // binding null clears the rectangle too

  EXPECT_EQ(PpuSetOverlayOamRange(ppu, 120, 8), 0);  // slot 4 has no rectangle yet
  // Setting the rectangle also gives slot 4 the full range of 128 sprites, so a narrower range has
  // to be set after it.
  ASSERT_EQ(PpuSetOverlayCapture(ppu, 4, 0, 0, 256, 224, 0), 1);
  EXPECT_EQ(ppu->render.overlayCaptures[4].oamCount, 128);
  EXPECT_EQ(PpuSetOverlayOamRange(ppu, 120, 8), 1);
  // 120 + 9 = 129 runs past the last sprite. The call is refused, not shortened as the HUD range
  // setter does, and the range from the call above remains.
  EXPECT_EQ(PpuSetOverlayOamRange(ppu, 120, 9), 0);
  EXPECT_EQ(ppu->render.overlayCaptures[4].oamFirst, 120);
  PpuClearOverlayBindings(ppu);
  EXPECT_EQ(ppu->render.overlayCaptures[4].x1, 0);
}

// The band arrays are indexed by slot first and layer second. The setters without a slot argument
// write slot 0, and an end line of 0 marks a cleared band.
TEST_F(WidescreenSettingsTest, BandSetters) {
  PpuSetWidescreenLayerAnchorBand(ppu, 2, 10, 20, 32, 224);
  EXPECT_EQ(ppu->render.policies.anchorRight[0][2], 224);
  PpuSetWidescreenLayerAnchorBandSlot(ppu, 1, 2, 10, 20, 0, 224);  // left 0: cleared
  EXPECT_EQ(ppu->render.policies.anchorBandEnd[1][2], 0);
  PpuSetWidescreenLayerAnchorBandSlot(ppu, 2, 0, 10, 20, 32, 224);  // slot out of range
  PpuSetWidescreenLayerWorldMirrorBand(ppu, 1, 5, 9, 300, 200);    // x0 >= x1: cleared
  EXPECT_EQ(ppu->render.policies.mirrorBandEnd[0][1], 0);
  // The right edge may lie past the picture's 256 columns: 300 is stored unchanged.
  PpuSetWidescreenLayerWorldMirrorBand(ppu, 1, 5, 9, 100, 300);
  EXPECT_EQ(ppu->render.policies.mirrorBandX1[0][1], 300);
  PpuSetWidescreenLayerClampBand(ppu, 0, 30, 10);  // kept as given, never active
  EXPECT_EQ(ppu->render.policies.clampBandStart[0], 30);
  PpuSetWidescreenLayerClampBand(ppu, 4, 1, 2);  // layer out of range: nothing
  PpuSetWidescreenLayerMask(ppu, 0xF3);
  EXPECT_EQ(ppu->render.wsLayerMask, 3);
  // Both arguments are cut to their field widths: six bits of mask (0xFF to 0x3F) and two bits of
  // mode (7 to 3).
  PpuSetWidescreenWindowExpansion(ppu, 0xFF, 7);
  EXPECT_EQ(ppu->render.policies.windowExpansion, 0x3F);
  EXPECT_EQ(ppu->render.policies.windowExpansionMode, 3);
}

TEST_F(WidescreenSettingsTest, ElasticSlots) {
  // Each span gives a source range and the output range it fills. These two meet at output column
  // 128 without overlapping, which is what makes the list acceptable.
  const PpuElasticSpan good[2] = {{0, 128, -16, 128}, {128, 256, 128, 272}};
  PpuSetWidescreenLayerElasticBandSlot(ppu, 3, 1, 10, 20, good, 2);
  EXPECT_EQ(ppu->render.policies.elasticCount[3][1], 2);
  EXPECT_EQ(ppu->render.policies.elasticSpans[3][1][1].dstEnd, 272);
  // The first span now ends at output column 130 while the second starts at 128. The bad list
  // empties the slot, so the spans stored just before it don't stay in force.
  const PpuElasticSpan overlap[2] = {{0, 128, -16, 130}, {128, 256, 128, 272}};
  PpuSetWidescreenLayerElasticBandSlot(ppu, 3, 1, 10, 20, overlap, 2);
  EXPECT_EQ(ppu->render.policies.elasticCount[3][1], 0);
  EXPECT_EQ(ppu->render.policies.elasticBandEnd[3][1], 0);
  EXPECT_EQ(ppu->render.policies.elasticSpans[3][1][0].dstEnd, 0);
  // The array holds two spans but the count says 9, so this call depends on the count being
  // refused before the spans are read.
  PpuSetWidescreenLayerElasticBandSlot(ppu, 3, 1, 10, 20, good, 9);  // more than 8
  EXPECT_EQ(ppu->render.policies.elasticCount[3][1], 0);

  // The split setter builds its spans from the margins in force when it is called, so the 16
  // columns have to be set first.
  PpuSetExtraSpace(ppu, 16);
  ASSERT_EQ(PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 0, 0, 1, 225, 0, 32, 224, 256), 1);
  EXPECT_EQ(ppu->render.policies.elasticCount[0][0], 3);
  // The outer 32 source columns on each side spread over 48 output columns, taking in the
  // 16-column margin, while columns 32 to 223 stay in place.
  const PpuElasticSpan want[3] = {{0, 32, -16, 32}, {32, 224, 32, 224}, {224, 256, 224, 272}};
  for (int i = 0; i < 3; i++) {
    const PpuElasticSpan &s = ppu->render.policies.elasticSpans[0][0][i];
    EXPECT_EQ(s.srcStart, want[i].srcStart) << i;
    EXPECT_EQ(s.srcEnd, want[i].srcEnd) << i;
    EXPECT_EQ(s.dstStart, want[i].dstStart) << i;
    EXPECT_EQ(s.dstEnd, want[i].dstEnd) << i;
  }
  EXPECT_EQ(PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 0, 0, 5, 5, 0, 32, 224, 256), 0);  // start = end
  // Split columns that leave nothing to widen still succeed: the slot gets one span that maps
  // 0-256 onto itself.
  EXPECT_EQ(PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 0, 0, 1, 9, 40, 32, 30, 20), 1);  // whole picture
  EXPECT_EQ(ppu->render.policies.elasticSpans[0][0][0].dstEnd, 256);
  // A refused split also empties the slot, removing the single span from the call above.
  EXPECT_EQ(PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 0, 0, 1, 9, 10, 50, 40, 60), 0);  // b > c
  EXPECT_EQ(ppu->render.policies.elasticCount[0][0], 0);
  EXPECT_EQ(PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 6, 0, 1, 9, 0, 32, 224, 256), 0);
  // Five spans when the split leaves room on both sides.
  EXPECT_EQ(PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 1, 2, 1, 9, 8, 32, 200, 240), 1);
  // The spans cover source columns 0-8, 8-32, 32-200, 200-240 and 240-256. Columns outside a and d
  // move without stretching, and those between a-b and c-d stretch.
  EXPECT_EQ(ppu->render.policies.elasticCount[1][2], 5);
}

TEST_F(WidescreenSettingsTest, SpanSplitKeepsOffsetAndVisibility) {
  // Three spans need four edges, and bit i of the mask belongs to span i, so 0b010 marks the one
  // from 40 to 100.
  PpuWindowSpans spans = {{-16, 40, 100, 272}, 3, 0b010};
  int16_t offsets[8] = {1, 2, 3};
  // Column 60 falls inside span 1, giving 40-60 and 60-100. Both halves keep offset 2 and the set
  // bit, and what was span 2 moves up one place with its offset 3, so the bits become 0b0110.
  PpuWindowsSplit(&spans, offsets, 60);
  ASSERT_EQ(spans.n, 4);
  EXPECT_EQ(spans.edges[1], 40);
  EXPECT_EQ(spans.edges[2], 60);
  EXPECT_EQ(spans.edges[3], 100);
  EXPECT_EQ(spans.edges[4], 272);
  EXPECT_EQ(spans.bits, 0b0110);
  EXPECT_EQ(offsets[1], 2);
  EXPECT_EQ(offsets[2], 2);
  EXPECT_EQ(offsets[3], 3);
  PpuWindowsSplit(&spans, offsets, 40);  // on an edge: unchanged
  EXPECT_EQ(spans.n, 4);
  // Seven spans already use the eight edges, so there is no room for another.
  PpuWindowSpans full = {{0, 1, 2, 3, 4, 5, 6, 300}, 7, 0};
  PpuWindowsSplit(&full, nullptr, 100);  // a full list is left alone
  EXPECT_EQ(full.n, 7);
}

TEST_F(WidescreenSettingsTest, MarginGapShiftsTheMarginSpans) {
  PpuSetExtraSpace(ppu, 16);
  PpuSetWidescreenLayerMarginGap(ppu, 0, 5, 7);
  PpuWindowSpans spans = {{-16, 272}, 1, 0};
  int16_t offsets[8] = {0};
  // The single span is first cut at the picture's edges, 0 and 256, so that only the margins get
  // an offset. The offset is added to the output column: -1 then shows -6, and 256 shows 263.
  PpuApplyMarginGap(ppu, 0, &spans, offsets);
  ASSERT_EQ(spans.n, 3);
  EXPECT_EQ(spans.edges[1], 0);
  EXPECT_EQ(spans.edges[2], 256);
  EXPECT_EQ(offsets[0], -5);
  EXPECT_EQ(offsets[1], 0);
  EXPECT_EQ(offsets[2], 7);
}

TEST_F(WidescreenSettingsTest, PaddedMerges) {
  PpuSetExtraSpace(ppu, 4);
  // The drawn margins, 2 and 1, are narrower than the space of 4, so the two calls below can tell
  // one from the other.
  PpuSetExtraSideSpace(ppu, 2, 1, 0);
  // Mirrors within the drawn margins. The reflection doesn't repeat the edge column: -1 shows 1,
  // not 0, and 256 shows 254, not 255.
  PpuMergePaddedBackground(ppu, dst.data(), src.data(), 0, 0);
  EXPECT_EQ(Shown(-1), 1);
  EXPECT_EQ(Shown(-2), 2);
  EXPECT_EQ(Shown(-3), -9999);  // beyond extraLeft
  EXPECT_EQ(Shown(256), 254);
  EXPECT_EQ(Shown(257), -9999);
  EXPECT_EQ(Shown(100), 100);
  dst.assign(kPpuLineEntries, 0);
  // The last argument makes the merge ignore the drawn margins and fill all 4 columns, so -4 shows
  // 252 and 259 shows 3.
  PpuMergePaddedBackground(ppu, dst.data(), src.data(), 1, 1);  // repeat over the whole space
  EXPECT_EQ(Shown(-1), 255);
  EXPECT_EQ(Shown(-4), 252);
  EXPECT_EQ(Shown(256), 0);
  EXPECT_EQ(Shown(259), 3);
  // Max-merge: a larger entry already there stays.
  dst.assign(kPpuLineEntries, 0xFFFF);
  PpuMergePaddedBackground(ppu, dst.data(), src.data(), 1, 1);
  EXPECT_EQ(dst[10 + kPpuLineOrigin], 0xFFFF);
}

TEST_F(WidescreenSettingsTest, WorldMirrorAndElasticMerges) {
  PpuSetExtraSpace(ppu, 16);
  // The scroll of 20 is taken off the band's edges. Outside the band a column x reflects to 2a - 1
  // - x on the left and 2b - 1 - x on the right, so the edge column is repeated: 9 shows 10, and
  // 100 shows 99.
  PpuMergeWorldMirroredBackground(ppu, dst.data(), src.data(), 30, 120, 20);  // a = 10, b = 100
  EXPECT_EQ(Shown(9), 10);
  EXPECT_EQ(Shown(8), 11);
  EXPECT_EQ(Shown(50), 50);
  EXPECT_EQ(Shown(100), 99);
  EXPECT_EQ(Shown(101), 98);
  EXPECT_EQ(Shown(-16), 35);
  dst.assign(kPpuLineEntries, 0);
  PpuMergeWorldMirroredBackground(ppu, dst.data(), src.data(), 30, 40, 20);  // a = 10, b = 20
  EXPECT_EQ(Shown(-5), -9999);  // its reflection (24) leaves the band
  // 2 * 20 - 1 - 25 = 14, which lies inside the band of 10 to 19.
  EXPECT_EQ(Shown(25), 14);

  dst.assign(kPpuLineEntries, 0);
  // 256 source columns fill 288 output columns, sampled at pixel centres: output 0 is the 17th,
  // and 16.5 * 256 / 288 = 14.67 gives column 14.
  const PpuElasticSpan span = {0, 256, -16, 272};
  PpuMergeElasticBackground(ppu, dst.data(), src.data(), &span, 1);
  EXPECT_EQ(Shown(-16), 0);
  EXPECT_EQ(Shown(0), 14);
  EXPECT_EQ(Shown(271), 255);
  dst.assign(kPpuLineEntries, 0);
  PpuMergeElasticBackground(ppu, dst.data(), src.data(), &span, 0);  // count 0: nothing
  EXPECT_EQ(Shown(0), -9999);
}

// The per-pixel renderer pins the anchored columns to the edges.
TEST_F(WidescreenSettingsTest, PerPixelAnchorBands) {
  BindWide(8);
  Layout(1);
  // Entry i holds i + 1, which lands in the red component, so the colour lambda gets the index
  // back as r - 1.
  for (int i = 0; i < 16; i++) ppu->cgram[i] = uint16_t(i + 1);
  // BG1 shows tile column t with colour t % 15 + 1.
  for (int t = 0; t < 32; t++) {
    // The modulo keeps colours within 1 to 15, because colour 0 would be transparent and look like
    // the gap.
    Solid(0, t + 1, 4, uint8_t(t % 15 + 1));
    SetMap(0, t, 0, MapEntry(t + 1));
  }
  ppu->tm = 0x01;
  PpuSetWidescreenLayerAnchorBand(ppu, 0, 1, 2, 16, 240);
  int r, g, b;
  auto colour = [&](int x) {
    // A result of 5 means the backdrop won, so the layer has nothing in this column.
    if (ppu_resolve_pixel(ppu, x, 1, 0, &r, &g, &b) == 5) return -1;
    return r - 1;  // the colour index
  };
  EXPECT_EQ(colour(-8), 1);   // picture column 0 (tile 0) pinned left
  EXPECT_EQ(colour(7), 2);    // picture column 15 (tile 1)
  EXPECT_EQ(colour(8), -1);   // the opened gap
  EXPECT_EQ(colour(15), -1);
  EXPECT_EQ(colour(16), 3);   // in place
  // 239 / 8 is tile 29, which gives colour 15. It is the last column that stays in place.
  EXPECT_EQ(colour(239), 29 % 15 + 1);
  EXPECT_EQ(colour(240), -1);
  EXPECT_EQ(colour(248), 30 % 15 + 1);  // picture column 240 pinned right
  // Outside the band's lines, nothing moves.
  EXPECT_EQ(ppu_resolve_pixel(ppu, 8, 2, 0, &r, &g, &b), 0);
}

}  // namespace

namespace {

// The margin policies on a drawn line: BG1 shows picture column c as colour
// index (c / 8 % 8) * 16 + c % 8 + 1, so nearby columns are told apart.
class MarginPolicyTest : public PpuDrawTest {
 protected:
  void Scene() {
    BindWide(8);  // clears the policies: the tests set theirs after it
    Layout(1);
    Columns(0, 1, 4, {1, 2, 3, 4, 5, 6, 7, 8});
    for (int t = 0; t < 64; t++) SetMap(0, t % 32, 0, MapEntry(1, (t % 32) % 8));
    ppu->tm = 0x01;
  }
  int At(int x) const { return Main(x) == kPpuBackdropEntry ? -1 : Main(x) & 0xFF; }
  // Column 100 is in tile 12, palette 4, pixel 4: 4 * 16 + 4 + 1 = 69. There is no wrapping, so
  // callers pass picture columns from 0 to 255.
  static int Col(int c) { return (c / 8 % 8) * 16 + c % 8 + 1; }
};

TEST_F(MarginPolicyTest, DirectLayerReachesIntoTheMargins) {
  Scene();
  Draw(1);
  EXPECT_EQ(At(-1), Col(255));  // the plane continues left of the picture (column 511 = 255)
  EXPECT_EQ(At(256), Col(0));
  EXPECT_EQ(At(100), Col(100));
}

TEST_F(MarginPolicyTest, ClampMirrorRepeatAndBands) {
  struct Case {
    const char *what;
    void (*set)(Ppu *);
    int left1, left2, right0, right1;  // columns -1, -2, 256, 257 (-1: backdrop)
    int mid = Col(100);                 // column 100
  };
  // The tilemap is 256 pixels wide and wraps, so repeating the picture shows the same margin
  // columns as drawing the layer straight through. That is why the repeat rows match the band that
  // lies on other lines.
  const Case cases[] = {
      {"clamp", [](Ppu *p) { PpuSetWidescreenLayerClamp(p, 1); }, -1, -1, -1, -1},
      {"mirror", [](Ppu *p) { PpuSetWidescreenLayerMirror(p, 1); }, Col(1), Col(2), Col(254), Col(253)},
      {"repeat", [](Ppu *p) { PpuSetWidescreenLayerRepeat(p, 1); }, Col(255), Col(254), Col(0), Col(1)},
      {"clamp band", [](Ppu *p) { PpuSetWidescreenLayerClampBand(p, 0, 1, 2); }, -1, -1, -1, -1},
      {"clamp band elsewhere", [](Ppu *p) { PpuSetWidescreenLayerClampBand(p, 0, 5, 9); }, Col(255), Col(254),
       Col(0), Col(1)},
      {"repeat band", [](Ppu *p) { PpuSetWidescreenLayerRepeatBand(p, 0, 1, 2); }, Col(255), Col(254), Col(0),
       Col(1)},
      {"not eligible", [](Ppu *p) { PpuSetWidescreenLayerMask(p, 2); }, -1, -1, -1, -1},
      {"elastic", [](Ppu *p) {
         // The stretch also moves the middle: output 100 is the 109th of 272 columns, and 108.5 *
         // 256 / 272 = 102.1, so column 102 shows there.
         const PpuElasticSpan span = {0, 256, -8, 264};
         PpuSetWidescreenLayerElasticBand(p, 0, 1, 2, &span, 1);
       }, Col(7), Col(6), Col(248), Col(249), Col(102)},  // the source column under each centre
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new PPU, so that one policy can't carry over into the next. The policy is
    // set after Scene(), which would clear it.
    TearDown();
    SetUp();
    Scene();
    c.set(ppu);
    Draw(1);
    EXPECT_EQ(At(-1), c.left1);
    EXPECT_EQ(At(-2), c.left2);
    EXPECT_EQ(At(256), c.right0);
    EXPECT_EQ(At(257), c.right1);
    EXPECT_EQ(At(100), c.mid);
  }
}

TEST_F(MarginPolicyTest, StretchSpreadsThePictureOverTheWideLine) {
  Scene();
  PpuSetWidescreenLayerStretchBand(ppu, 0, 1, 2);
  Draw(1);
  // Column i - 8 of the 272-wide line shows picture column 256 i / 272.
  for (int i : {0, 1, 17, 136, 271}) EXPECT_EQ(At(i - 8), Col(256 * i / 272)) << i;
}

TEST_F(MarginPolicyTest, Bg3StaysInThePictureUntilItsWidenLine) {
  BindWide(8);
  Layout(1);
  // No pixel is transparent, so a backdrop entry can only mean that the layer wasn't drawn there.
  Columns(2, 1, 2, {1, 2, 3, 1, 2, 3, 1, 2});
  FillLayer(2, MapEntry(1));
  ppu->tm = 0x04;
  Draw(5);
  EXPECT_EQ(Main(-1), kPpuBackdropEntry);
  EXPECT_NE(Main(0), kPpuBackdropEntry);
  PpuSetWidescreenBg3Widen(ppu, 5);
  Draw(5);
  EXPECT_NE(Main(-1), kPpuBackdropEntry);
  Draw(4);  // above the widen line
  EXPECT_EQ(Main(-1), kPpuBackdropEntry);
}

TEST_F(MarginPolicyTest, WindowExpansionReachesIntoTheMargins) {
  Scene();
  ppu->wh[0] = 0, ppu->wh[1] = 9;  // window 1 over columns 0-9 hides BG1 there
  // This enables window 1 for BG1, and bit 0 of tmw applies it to the main screen. Both are needed
  // for the window to hide anything.
  ppu->wsel[0] = 0x02;
  ppu->tmw = 0x01;
  Draw(1);
  EXPECT_EQ(At(-8), -1);   // a window touching the edge already reaches across
  EXPECT_EQ(At(12), Col(12));
  // The window now covers 2 to 9, so columns 0 and 1 and the left margin show the layer again.
  ppu->wh[0] = 2;          // no longer touching the edge
  Draw(1);
  EXPECT_EQ(At(-8), Col(248));
  EXPECT_EQ(At(1), Col(1));
  PpuSetWidescreenWindowExpansion(ppu, 0x01, 1);
  Draw(1);
  EXPECT_EQ(At(-5), -1);   // grown left by extraLeft: 2 - 8 = -6
  // One column outside the grown window, whose left edge is -6, so the layer shows: -7 wraps to
  // 249.
  EXPECT_EQ(At(-7), Col(249));
  EXPECT_EQ(At(17), -1);   // and right: 9 + 8 = 17
  EXPECT_EQ(At(18), Col(18));
}

}  // namespace

namespace {

// The setters' edge cases as one table: each row sets, then reads back.
TEST(WidescreenSetterTable, EdgeCases) {
  // Lambdas without captures convert to these plain function pointers. Rows with the same setter
  // call repeat it in full, because each row reads a single field from its own PPU.
  struct Row {
    const char *what;
    int (*run)(Ppu *);  // the setter's result, or 0 for one without
    int result;
    int (*read)(const Ppu *);
    int value;
  };
  const Row rows[] = {
      {"side space -5/400/20 with 64: left", [](Ppu *p) { PpuSetExtraSpace(p, 64); PpuSetExtraSideSpace(p, -5, 400, 20); return 0; },
       0, [](const Ppu *p) { return int(p->render.extraLeft); }, 0},
      {"side space: right", [](Ppu *p) { PpuSetExtraSpace(p, 64); PpuSetExtraSideSpace(p, -5, 400, 20); return 0; },
       0, [](const Ppu *p) { return int(p->render.extraRight); }, 64},
      {"side space: aux", [](Ppu *p) { PpuSetExtraSpace(p, 64); PpuSetExtraSideSpace(p, -5, 400, 20); return 0; },
       0, [](const Ppu *p) { return int(p->render.sideSpaceAux); }, 16},
      {"centred 300: space", [](Ppu *p) { PpuSetExtraSpaceCentered(p, 300); return 0; },
       0, [](const Ppu *p) { return int(p->render.extraSpace); }, 272},
      {"centred 300: drawn left", [](Ppu *p) { PpuSetExtraSpaceCentered(p, 300); return 0; },
       0, [](const Ppu *p) { return int(p->render.extraLeft + p->render.extraRight); }, 0},
      {"extra space 300", [](Ppu *p) { PpuSetExtraSpace(p, 300); return 0; },
       0, [](const Ppu *p) { return int(p->render.extraSpace); }, 272},
      {"capture -300/-5/100/10: x0", [](Ppu *p) { return PpuSetOverlayCapture(p, 1, -300, -5, 100, 10, 1); },
       1, [](const Ppu *p) { return int(p->render.overlayCaptures[1].x0); }, -272},
      {"capture: x1", [](Ppu *p) { return PpuSetOverlayCapture(p, 1, -300, -5, 100, 10, 1); },
       1, [](const Ppu *p) { return int(p->render.overlayCaptures[1].x1); }, -200},
      {"capture: y1", [](Ppu *p) { return PpuSetOverlayCapture(p, 1, -300, -5, 100, 10, 1); },
       1, [](const Ppu *p) { return int(p->render.overlayCaptures[1].y1); }, 5},
      {"capture -400/100 refused", [](Ppu *p) { return PpuSetOverlayCapture(p, 1, -400, 0, 100, 10, 0); },
       0, [](const Ppu *p) { return int(p->render.overlayCaptures[1].x1); }, 0},
      {"capture past line 240", [](Ppu *p) { return PpuSetOverlayCapture(p, 2, 0, 230, 10, 50, 0); },
       1, [](const Ppu *p) { return int(p->render.overlayCaptures[2].y1); }, 240},
      {"pitch 1020", [](Ppu *p) { static uint32_t s[800 * 240]; return PpuBindOverlaySurface(p, 0, s, 1020); },
       0, [](const Ppu *p) { return int(p->render.overlayPitch[0]); }, 0},
      {"pitch 1026", [](Ppu *p) { static uint32_t s[800 * 240]; return PpuBindOverlaySurface(p, 0, s, 1026); },
       0, [](const Ppu *p) { return int(p->render.overlayPitch[0]); }, 0},
      {"pitch 3204", [](Ppu *p) { static uint32_t s[800 * 240]; return PpuBindOverlaySurface(p, 0, s, 3204); },
       0, [](const Ppu *p) { return int(p->render.overlayPitch[0]); }, 0},
      {"pitch 1024", [](Ppu *p) { static uint32_t s[800 * 240]; return PpuBindOverlaySurface(p, 0, s, 1024); },
       1, [](const Ppu *p) { return int(p->render.overlayPitch[0]); }, 1024},
      {"pitch 3200", [](Ppu *p) { static uint32_t s[800 * 240]; return PpuBindOverlaySurface(p, 0, s, 3200); },
       1, [](const Ppu *p) { return int(p->render.overlayPitch[0]); }, 3200},
      {"OAM range 120/8", [](Ppu *p) { PpuSetOverlayCapture(p, 4, 0, 0, 8, 8, 0); return PpuSetOverlayOamRange(p, 120, 8); },
       1, [](const Ppu *p) { return int(p->render.overlayCaptures[4].oamCount); }, 8},
      {"OAM range 120/9", [](Ppu *p) { PpuSetOverlayCapture(p, 4, 0, 0, 8, 8, 0); return PpuSetOverlayOamRange(p, 120, 9); },
       0, [](const Ppu *p) { return int(p->render.overlayCaptures[4].oamCount); }, 128},
      {"HUD range 100/50", [](Ppu *p) { PpuSetWsHudOamShiftRange(p, 100, 50); return 0; },
       0, [](const Ppu *p) { return p->render.hudOamFirst * 1000 + p->render.hudOamCount; }, 100028},
      {"HUD range 128/5", [](Ppu *p) { PpuSetWsHudOamShiftRange(p, 100, 50); PpuSetWsHudOamShiftRange(p, 128, 5); return 0; },
       0, [](const Ppu *p) { return p->render.hudOamFirst * 1000 + p->render.hudOamCount; }, 0},
      {"HUD range2 0/200", [](Ppu *p) { PpuSetWsHudOamShiftRange2(p, 0, 200); return 0; },
       0, [](const Ppu *p) { return int(p->render.hudOamCount2); }, 128},
      {"layer mask 0xF3", [](Ppu *p) { PpuSetWidescreenLayerMask(p, 0xF3); return 0; },
       0, [](const Ppu *p) { return int(p->render.wsLayerMask); }, 3},
      {"mode-2 capture 1", [](Ppu *p) { return PpuSetMode2LayerCapture(p, 1); },
       2, [](const Ppu *p) { return int(p->render.mode2Capture); }, 2},
      {"mode-2 capture 2", [](Ppu *p) { return PpuSetMode2LayerCapture(p, 2); },
       0, [](const Ppu *p) { return int(p->render.mode2Capture); }, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    // A new PPU for each row means a refused call reads back the initial value, such as 0 for the
    // rectangle that was never set.
    Ppu *p = ppu_init();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(r.run(p), r.result);
    EXPECT_EQ(r.read(p), r.value);
    ppu_free(p);
  }
}

// The split band as a table: the spans built from the four split columns
// with the drawn margins at the time of the call.
TEST(WidescreenSetterTable, SplitBand) {
  // a to d are the split columns, extra is the margin width, and start and end are the band's
  // lines. A refused row has an empty span list.
  struct Row {
    int a, b, c, d, extra, start, end;
    int result;
    std::vector<PpuElasticSpan> spans;
  };
  // In the five-span row, 0-8 moves 16 to the left unstretched, 8-32 widens from 24 to 40 columns,
  // and the right side does the same in reverse, so neighbouring spans still meet.
  const Row rows[] = {
      {0, 32, 224, 256, 16, 1, 225, 1, {{0, 32, -16, 32}, {32, 224, 32, 224}, {224, 256, 224, 272}}},
      {0, 32, 224, 256, 16, 5, 5, 0, {}},  // no lines: refused
      {8, 32, 200, 240, 16, 1, 9, 1,
       {{0, 8, -16, -8}, {8, 32, -8, 32}, {32, 200, 32, 200}, {200, 240, 200, 256}, {240, 256, 256, 272}}},
      {0, 128, 128, 256, 8, 1, 9, 1, {{0, 128, -8, 128}, {128, 256, 128, 264}}},  // b = c: no middle span
      {40, 32, 30, 20, 16, 1, 9, 1, {{0, 256, 0, 256}}},  // nothing to widen: the picture in place
      {10, 50, 40, 60, 16, 1, 9, 0, {}},                  // b > c
      {0, 32, 224, 300, 16, 1, 9, 0, {}},                 // d past the picture
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.a << " " << r.b << " " << r.c << " " << r.d);
    Ppu *p = ppu_init();
    ASSERT_NE(p, nullptr);
    PpuSetExtraSpace(p, uint16_t(r.extra));
    // Slot 2 and layer 1 differ, so reading back [2][1] also checks the order of the two indices.
    EXPECT_EQ(PpuSetWidescreenLayerElasticSplitBandSlot(p, 2, 1, uint8_t(r.start), uint8_t(r.end), uint16_t(r.a),
                                                         uint16_t(r.b), uint16_t(r.c), uint16_t(r.d)),
              r.result);
    const PpuWsPolicies &w = p->render.policies;
    // This must stop the test on a mismatch, because the loop below goes by the expected number of
    // spans.
    ASSERT_EQ(w.elasticCount[2][1], r.spans.size());
    for (size_t i = 0; i < r.spans.size(); i++) {
      const PpuElasticSpan &s = w.elasticSpans[2][1][i];
      EXPECT_EQ(s.srcStart, r.spans[i].srcStart) << i;
      EXPECT_EQ(s.srcEnd, r.spans[i].srcEnd) << i;
      EXPECT_EQ(s.dstStart, r.spans[i].dstStart) << i;
      EXPECT_EQ(s.dstEnd, r.spans[i].dstEnd) << i;
    }
    ppu_free(p);
  }
}

}  // namespace
