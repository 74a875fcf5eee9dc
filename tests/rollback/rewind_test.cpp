// The rewind ring: when snapshots are taken, the ring's wrap, opening,
// stepping, committing, the settings' ranges, the thumbnails, the strip's
// time label and cells and its drawing, and a rewind of 120 frames replayed
// with the recorded input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "busy_machine.h"
#include "platform/crc32.h"
#include "platform/env_switches.h"
#include "platform/state_stream.h"
#include "services/common_rtl.h"
#include "services/rewind.h"
#include "services/rewind_strip.h"
#include "snes/bus_globals.h"
#include "runtime/program_module.h"
#include "title/host_contract.h"

namespace {

class RewindTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_.Boot()); }
  void TearDown() override {
    snes_rewind_shutdown();
    snes_rewind_set_defaults(1, kRewindDefaultDepth, kRewindDefaultInterval);
    env_switches_reset();
  }
  // Configures with the given settings; returns what it printed.
  static std::string Configure(int enabled, int depth, int interval) {
    snes_rewind_shutdown();
    snes_rewind_set_defaults(enabled, depth, interval);
    testing::internal::CaptureStderr();
    snes_rewind_configure();
    return testing::internal::GetCapturedStderr();
  }
  // One frame as the host runs it: run, draw, thumbnail, note.
  FrameCrc Frame(uint32_t input) {
    const FrameCrc c = m_.Frame(input);
    snes_rewind_note_framebuffer(m_.fb.data(), 256, 224);
    snes_rewind_note_frame();
    return c;
  }
  BusyMachine m_;
};

TEST_F(RewindTest, FirstSnapshotOnTheIntervalthFrameThenEveryInterval) {
  EXPECT_EQ(Configure(1, 60, 6), "[snes_rewind] 60 snapshots every 6 frames (6.0s of history)\n");
  for (int f = 1; f <= 5; f++) Frame(0x40000000u);
  EXPECT_EQ(snes_rewind_view().count, 0);
  testing::internal::CaptureStderr();
  Frame(0x40000000u);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(snes_rewind_view().count, 1);
  EXPECT_EQ(err.rfind("[snes_rewind] snapshot is ", 0), 0u) << err;
  EXPECT_GT(snes_rewind_view().snapshot_size, 0u);
  for (int f = 7; f <= 17; f++) Frame(0x40000000u);
  EXPECT_EQ(snes_rewind_view().count, 2);
  Frame(0x40000000u);
  EXPECT_EQ(snes_rewind_view().count, 3);
}

// The size the ring prints is what its slots take once they hold snapshots:
// the blob's room and the slot's record with its thumbnail, not the bare
// snapshot.
TEST_F(RewindTest, PrintedSlotSizeIsWhatTheRingAllocates) {
  constexpr int kDepth = 4;
  Configure(1, kDepth, 1);
  testing::internal::CaptureStderr();
  Frame(0x40000000u);
  const std::string err = testing::internal::GetCapturedStderr();
  for (int f = 1; f < kDepth + 2; f++) Frame(0x40000000u);  // every slot filled, one again
  const RewindView v = snes_rewind_view();
  ASSERT_EQ(v.count, kDepth);
  size_t snapshot = 0;
  double kib = 0, mib = 0;
  unsigned long long slot = 0, room = 0;
  size_t record = 0;
  ASSERT_EQ(sscanf(err.c_str(),
                   "[snes_rewind] snapshot is %zu bytes; a slot takes %lf KiB (%llu bytes: snapshot room %llu, "
                   "thumbnail and record %zu); ring is %lf MiB",
                   &snapshot, &kib, &slot, &room, &record, &mib),
            6)
      << err;
  EXPECT_EQ(snapshot, v.snapshot_size);
  EXPECT_EQ(slot, v.slot_bytes);
  EXPECT_EQ(slot, room + record);
  EXPECT_EQ(kDepth * slot, v.allocated_bytes);  // the records and every blob as allocated
  EXPECT_GE(room, snapshot);
  EXPECT_GE(record, sizeof(uint32_t) * kRewindThumbWidth * kRewindThumbHeight);
  EXPECT_NEAR(kib, double(slot) / 1024.0, 0.05);
  EXPECT_NEAR(mib, double(v.allocated_bytes) / (1024.0 * 1024.0), 0.05);
}

TEST_F(RewindTest, RingWrapsAtItsDepth) {
  Configure(1, 4, 1);
  for (int f = 0; f < 5; f++) Frame(0x40000000u);
  const RewindView v = snes_rewind_view();
  EXPECT_EQ(v.count, 4);
  EXPECT_EQ(v.head, 1);  // the oldest slot was written again
  EXPECT_EQ(snes_rewind_slot_of(0), 0);
  EXPECT_EQ(snes_rewind_slot_of(3), 1);
  EXPECT_EQ(snes_rewind_slot_of(4), -1);
}

TEST_F(RewindTest, OpenNeedsTwoSnapshotsAndStepsStayInside) {
  Configure(1, 10, 1);
  EXPECT_EQ(snes_rewind_open(), 0);
  Frame(0x40000000u);
  EXPECT_EQ(snes_rewind_open(), 0);  // one stored snapshot
  Frame(0x40000000u);
  Frame(0x40000000u);
  ASSERT_EQ(snes_rewind_open(), 1);
  EXPECT_EQ(snes_rewind_is_open(), 1);
  snes_rewind_step(1);  // newer than the newest
  EXPECT_EQ(snes_rewind_view().selection, 0);
  snes_rewind_step(-1);
  snes_rewind_step(-1);
  snes_rewind_step(-1);  // older than the oldest
  EXPECT_EQ(snes_rewind_view().selection, 2);
  EXPECT_FLOAT_EQ(snes_rewind_selected_seconds(), 2.0f / 60.0f);
  // While open nothing is collected.
  const int count = snes_rewind_view().count;
  Frame(0x40000000u);
  EXPECT_EQ(snes_rewind_view().count, count);
  snes_rewind_close();
  EXPECT_EQ(snes_rewind_is_open(), 0);
  EXPECT_EQ(snes_rewind_view().selection, 0);
  uint32_t const *px = reinterpret_cast<const uint32_t *>(1);
  int w = 1, h = 1;
  EXPECT_EQ(snes_rewind_overlay_image(&px, &w, &h), 0);
  EXPECT_EQ(px, nullptr);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST_F(RewindTest, CommitSelectionTwoOfTenLeavesEightAndTheLoadedOneNewest) {
  Configure(1, 20, 1);
  std::vector<uint32_t> wram_at;  // work RAM CRC at each snapshot
  for (int f = 0; f < 10; f++) wram_at.push_back(Frame(busy_test_input(f)).wram);
  ASSERT_EQ(snes_rewind_view().count, 10);
  const uint64_t generation = RtlStateGeneration();
  ASSERT_EQ(snes_rewind_open(), 1);
  snes_rewind_step(-1);
  snes_rewind_step(-1);
  snes_rewind_commit();
  EXPECT_EQ(snes_rewind_is_open(), 0);
  const RewindView v = snes_rewind_view();
  EXPECT_EQ(v.count, 8);
  EXPECT_EQ(v.selection, 0);
  EXPECT_EQ(v.tick, 0);
  EXPECT_EQ(crc32_compute(g_ram, sizeof g_ram), wram_at[7]);
  EXPECT_EQ(RtlStateGeneration(), generation + 1);  // the host takes it as current
  // The loaded snapshot is selection 0 now: committing it changes nothing.
  ASSERT_EQ(snes_rewind_open(), 1);
  snes_rewind_commit();
  EXPECT_EQ(snes_rewind_view().count, 8);
  EXPECT_EQ(crc32_compute(g_ram, sizeof g_ram), wram_at[7]);
}

bool refuse_loads(const uint8_t *, size_t, int) { return false; }

TEST_F(RewindTest, RefusedSnapshotLeavesTheGameAndTheRing) {
  Configure(1, 10, 1);
  for (int f = 0; f < 4; f++) Frame(busy_test_input(f));
  const uint32_t now = crc32_compute(g_ram, sizeof g_ram);
  RtlGameInfo info = kGameInfo;
  info.load_accept = refuse_loads;
  RtlRegisterGame(&info);
  ASSERT_EQ(snes_rewind_open(), 1);
  snes_rewind_step(-1);
  testing::internal::CaptureStderr();
  snes_rewind_commit();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[snes_rewind] snapshot 1 refused; staying put\n");
  RtlRegisterGame(&kGameInfo);
  EXPECT_EQ(snes_rewind_is_open(), 0);
  EXPECT_EQ(crc32_compute(g_ram, sizeof g_ram), now);
  EXPECT_EQ(snes_rewind_view().count, 4);
  EXPECT_EQ(snes_rewind_view().head, 4);
}

// A title extra that grows the snapshot past its slot's headroom.
size_t s_extra_bytes = 0;
void grow_extra(RtlStateStream *stream) {
  std::vector<uint8_t> bytes(s_extra_bytes, 0xA5);
  if (!bytes.empty()) stream->transfer(stream, bytes.data(), bytes.size());
}

TEST_F(RewindTest, SnapshotThatOutgrowsItsSlotIsSkippedNotReallocated) {
  RtlGameInfo info = kGameInfo;
  info.save_extra = grow_extra;
  RtlRegisterGame(&info);
  Configure(1, 10, 1);
  s_extra_bytes = 0;
  for (int f = 0; f < 3; f++) Frame(0x40000000u);
  const RewindView before = snes_rewind_view();
  ASSERT_EQ(before.count, 3);
  s_extra_bytes = before.snapshot_size / 4;  // beyond the eighth plus 4096 of headroom
  Frame(0x40000000u);
  EXPECT_EQ(snes_rewind_view().count, 3);
  EXPECT_EQ(snes_rewind_view().head, before.head);
  s_extra_bytes = 0;
  Frame(0x40000000u);
  EXPECT_EQ(snes_rewind_view().count, 4);
  RtlRegisterGame(&kGameInfo);
}

TEST_F(RewindTest, SettingsAreClampedToTheirRanges) {
  struct Case {
    int depth, interval;
    const char *env_depth, *env_interval;
    int want_depth, want_interval;
  } const cases[] = {
      {0, 0, nullptr, nullptr, 60, 6},      // defaults
      {0, 0, "1000", nullptr, 240, 6},
      {0, 0, "2", "0", 4, 1},
      {0, 0, "", "", 60, 6},                // empty means unset
      {30, 2, nullptr, "600", 30, 60},
      {100000, 1000, nullptr, nullptr, 240, 60},  // the configuration too
      {1, 0, nullptr, nullptr, 4, 6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.depth << " " << c.interval);
    env_switch_set(kEnvRewindDepth, c.env_depth);
    env_switch_set(kEnvRewindInterval, c.env_interval);
    snes_rewind_set_defaults(1, 0, 0);  // keeps the last positive values
    Configure(1, c.depth, c.interval);
    const RewindView v = snes_rewind_view();
    EXPECT_EQ(v.depth, c.want_depth);
    EXPECT_EQ(v.interval, c.want_interval);
    EXPECT_EQ(snes_rewind_enabled(), 1);
    snes_rewind_shutdown();
    snes_rewind_set_defaults(1, kRewindDefaultDepth, kRewindDefaultInterval);
  }
}

TEST_F(RewindTest, SwitchedOffByConfigurationOrEnvironment) {
  EXPECT_EQ(Configure(0, 60, 6), "");
  EXPECT_EQ(snes_rewind_enabled(), 0);
  Frame(0x40000000u);
  EXPECT_EQ(snes_rewind_view().count, 0);
  env_switch_set(kEnvRewind, "0");
  Configure(1, 60, 6);
  EXPECT_EQ(snes_rewind_enabled(), 0);
  env_switch_set(kEnvRewind, "1");
  Configure(1, 60, 6);
  EXPECT_EQ(snes_rewind_enabled(), 1);
  // A second configure does nothing until a shutdown.
  testing::internal::CaptureStderr();
  snes_rewind_configure();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(RewindTest, ThumbnailSamplesTheFrameWithOpaqueAlpha) {
  Configure(1, 4, 1);
  std::vector<uint32_t> src(256 * 224);
  for (int y = 0; y < 224; y++)
    for (int x = 0; x < 256; x++) src[y * 256 + x] = (uint32_t)(y << 8 | x);
  snes_rewind_note_framebuffer(src.data(), 256, 224);
  snes_rewind_note_frame();
  snes_rewind_note_frame();
  snes_rewind_note_framebuffer(nullptr, 256, 224);  // ignored
  snes_rewind_note_framebuffer(src.data(), 0, 224);
  ASSERT_EQ(snes_rewind_open(), 1);
  const uint32_t *px = nullptr;
  int w = 0, h = 0;
  ASSERT_EQ(snes_rewind_overlay_image(&px, &w, &h), 1);
  ASSERT_EQ(w, 512);
  ASSERT_EQ(h, 176);
  // Cell 5 (the newest) at x0 = 401: picture pixel (x, y) sits at
  // (402 + x, 42 + y) and comes from thumbnail (x * 128 / 72, y * 112 / 63),
  // which came from source (tx * 256 / 128, ty * 224 / 112).
  for (int y : {2, 30, 60}) {
    for (int x : {2, 40, 69}) {
      const int tx = x * 128 / 72, ty = y * 112 / 63;
      const uint32_t want = 0xFF000000u | src[(ty * 224 / 112) * 256 + tx * 256 / 128];
      EXPECT_EQ(px[(42 + y) * 512 + 402 + x], want) << x << "," << y;
    }
  }
}

TEST(RewindStrip, TimeLabels) {
  struct Case {
    int selection, interval;
    const char *label;
  } const cases[] = {
      {0, 6, "-0.0S"}, {10, 6, "-1.0S"}, {58, 1, "-1.0S"}, {3, 6, "-0.3S"}, {59, 60, "-59.0S"}, {25, 6, "-2.5S"},
  };
  for (const Case &c : cases) {
    char out[32];
    snes_rewind_time_label(c.selection, c.interval, out, sizeof out);
    EXPECT_STREQ(out, c.label) << c.selection << " " << c.interval;
  }
}

TEST(RewindStrip, CellsShowTheSixAroundTheSelectionNewestOnTheRight) {
  struct Case {
    int selection, count;
    int cells[6];
  } const cases[] = {
      {0, 3, {-1, -1, -1, 2, 1, 0}},
      {0, 10, {5, 4, 3, 2, 1, 0}},
      {5, 10, {7, 6, 5, 4, 3, 2}},
      {9, 10, {9, 8, 7, 6, 5, 4}},
      {1, 2, {-1, -1, -1, -1, 1, 0}},
  };
  for (const Case &c : cases)
    for (int k = 0; k < 6; k++)
      EXPECT_EQ(rewind_strip_cell_selection(c.selection, c.count, k), c.cells[k])
          << c.selection << "/" << c.count << " cell " << k;
}

// Pixels of the drawn strip that tell its parts apart.
TEST(RewindStrip, DrawsBackgroundBarCellsAndTheSelectedFrame) {
  std::vector<uint32_t> thumb(kRewindThumbWidth * kRewindThumbHeight, 0xFF00FF00u);
  static const uint32_t *s_thumb;
  s_thumb = thumb.data();
  RewindStripInput in = {};
  in.selection = 1;
  in.count = 3;
  in.interval = 6;
  in.thumbnail_of = [](int selection) -> const uint32_t * { return selection == 2 ? nullptr : s_thumb; };
  std::vector<uint32_t> px(512 * 176, 0);
  rewind_strip_draw(&in, px.data());
  auto at = [&](int x, int y) { return px[y * 512 + x]; };
  EXPECT_EQ(at(3, 3), 0xE0101014u);     // background
  EXPECT_EQ(at(5, 140), 0xFF171B25u);   // bottom band
  EXPECT_EQ(at(12, 31), 0xFFE0E0E0u);   // bar: selection 1 of 3 fills to 499 - 244
  EXPECT_EQ(at(255, 31), 0xFFE0E0E0u);
  EXPECT_EQ(at(256, 31), 0xFF303030u);
  // Cells 0-2 empty; cell 3 selection 2 (no picture), 4 selection 1
  // (selected), 5 selection 0.
  EXPECT_EQ(at(11 + 78 * 1 + 30, 70), 0xE0101014u);
  const int x3 = 11 + 78 * 3, x4 = 11 + 78 * 4, x5 = 11 + 78 * 5;
  EXPECT_EQ(at(x3 + 30, 70), 0xFF202028u);
  EXPECT_EQ(at(x3, 41), 0xFF404048u);
  EXPECT_EQ(at(x3 + 1, 42), 0xFF202028u);  // a thin frame leaves the picture
  EXPECT_EQ(at(x4, 41), 0xFFFFFFFFu);
  EXPECT_EQ(at(x4 + 1, 42), 0xFFFFFFFFu);  // the wide frame covers its outer pixels
  EXPECT_EQ(at(x4 + 73, 105), 0xFFFFFFFFu);
  EXPECT_EQ(at(x4 + 30, 70), 0xFF00FF00u);
  EXPECT_EQ(at(x5 + 73, 105), 0xFF404048u);
  EXPECT_EQ(at(x5 + 30, 70), 0xFF00FF00u);
  // "REWIND" in its colour somewhere in its box, the label right-aligned.
  bool title = false, label = false;
  for (int y = 10; y < 26; y++)
    for (int x = 12; x < 12 + 6 * 16; x++) title |= at(x, y) == 0xFFFFD24Du;
  for (int y = 10; y < 26; y++)
    for (int x = 500 - 16 * 5; x < 500; x++) label |= at(x, y) == 0xFFE2E5EBu;
  EXPECT_TRUE(title);
  EXPECT_TRUE(label);
}

// Rewinding 120 frames and playing the recorded input again gives the same
// frames.
TEST_F(RewindTest, RewindOneHundredTwentyFramesAndReplay) {
  Configure(1, 60, 6);
  std::vector<FrameCrc> first;
  for (int f = 0; f < 300; f++) first.push_back(Frame(busy_test_input(f)));
  ASSERT_EQ(snes_rewind_view().count, 50);
  ASSERT_EQ(snes_rewind_open(), 1);
  for (int i = 0; i < 20; i++) snes_rewind_step(-1);
  ASSERT_FLOAT_EQ(snes_rewind_selected_seconds(), 2.0f);
  snes_rewind_commit();
  ASSERT_EQ(snes_rewind_view().count, 30);
  // Back at the end of frame 180 (index 179).
  ASSERT_EQ(crc32_compute(g_ram, sizeof g_ram), first[179].wram);
  for (int f = 180; f < 300; f++) {
    const FrameCrc again = Frame(busy_test_input(f));
    ASSERT_EQ(again.wram, first[f].wram) << f;
    ASSERT_EQ(again.frame, first[f].frame) << f;
    ASSERT_EQ(again.audio, first[f].audio) << f;
  }
  EXPECT_EQ(snes_rewind_view().count, 50);
}

}  // namespace
