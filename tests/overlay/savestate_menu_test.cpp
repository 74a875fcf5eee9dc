// The save-state menu on a running test cartridge: opening on the Select+R
// edge, pad navigation with its repeat timings (injected times), keys, the
// input guard, saving with a thumbnail, loading, the empty slot, bad
// thumbnail files, failures and the panel.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "services/osd.h"
#include "services/overlay_draw.h"
#include "services/save_slots.h"
#include "services/savestate_menu.h"
#include "services/snapshot.h"
#include "snapshot/snapshot_fixture.h"
#include "support/browser_view.h"
#include "support/test_files.h"
#include "support/write_fault.h"

namespace {

constexpr uint32_t kB = 1u << 0, kSelect = 1u << 2, kUp = 1u << 4, kDown = 1u << 5, kA = 1u << 8, kX = 1u << 9,
                   kR = 1u << 11;

// The host's composed frame: 256 x 224 with a pattern the thumbnail samples.
int ComposePattern(uint32_t *dst, size_t capacity, int *w, int *h) {
  if (capacity < 256u * 224u) return 0;
  for (int y = 0; y < 224; ++y)
    for (int x = 0; x < 256; ++x) dst[y * 256 + x] = 0x00000000u | (uint32_t)x << 8 | (uint32_t)y;
  *w = 256;
  *h = 224;
  return 1;
}

int ComposeFails(uint32_t *, size_t, int *, int *) { return 0; }

int ComposeTooBig(uint32_t *, size_t, int *w, int *h) {
  *w = 1024;
  *h = 1024;
  return 1;
}

class MenuTest : public SnapshotMachineTest {
 protected:
  void SetUp() override {
    SnapshotMachineTest::SetUp();
    snes_savestate_menu_reset();
    snes_osd_reset();
  }
  void TearDown() override {
    snes_savestate_menu_reset();
    snes_osd_reset();
    SnapshotMachineTest::TearDown();
  }
  // Opens with the chord and lets it go.
  void open() {
    snes_savestate_menu_poll_open(0);
    ASSERT_EQ(snes_savestate_menu_poll_open(kSelect | kR), 1);
    snes_savestate_menu_poll_nav(0, t_);
  }
  // Presses and releases buttons through pad navigation.
  void tap(uint32_t buttons) {
    snes_savestate_menu_poll_nav(buttons, t_ += 10);
    snes_savestate_menu_poll_nav(0, t_ += 10);
  }
  std::string slot_path(int slot) {
    char buf[256];
    RtlSaveSlotPath(slot, buf, sizeof buf);
    return buf;
  }
  std::string thumb_path(int slot) { return slot_path(slot) + ".thumb"; }
  uint32_t panel_at(int x, int y) {
    const uint32_t *px = nullptr;
    int w = 0, h = 0;
    EXPECT_EQ(snes_savestate_menu_overlay_image(&px, &w, &h), 1);
    return px ? px[y * w + x] : 0;
  }
  uint32_t t_ = 5000;
};

TEST_F(MenuTest, OpensOnceOnTheChordEdge) {
  EXPECT_EQ(snes_savestate_menu_poll_open(kR), 0);
  EXPECT_EQ(snes_savestate_menu_poll_open(kR | kSelect), 1);
  EXPECT_EQ(snes_savestate_menu_is_open(), 1);
  EXPECT_EQ(snes_savestate_menu_poll_open(kR | kSelect), 0);  // already open
  snes_savestate_menu_close();
  // Both still held: no second opening until one is released.
  EXPECT_EQ(snes_savestate_menu_poll_open(kR | kSelect), 0);
  EXPECT_EQ(snes_savestate_menu_poll_open(kR), 0);
  EXPECT_EQ(snes_savestate_menu_poll_open(kR | kSelect), 1);
}

TEST_F(MenuTest, CloseByBOrTheChord) {
  open();
  tap(kB);
  EXPECT_EQ(snes_savestate_menu_is_open(), 0);
  open();
  snes_savestate_menu_poll_nav(kR, t_ += 10);  // R alone does nothing
  EXPECT_EQ(snes_savestate_menu_is_open(), 1);
  snes_savestate_menu_poll_nav(kR | kSelect, t_ += 10);
  EXPECT_EQ(snes_savestate_menu_is_open(), 0);
}

TEST_F(MenuTest, SelectionWrapsThroughTheQuickSlot) {
  open();
  EXPECT_EQ(snes_savestate_menu_selected(), 0);
  tap(kUp);
  EXPECT_EQ(snes_savestate_menu_selected(), kRtlQuickSlot);
  tap(kDown);
  EXPECT_EQ(snes_savestate_menu_selected(), 0);
  tap(kDown | kUp);  // Down wins
  EXPECT_EQ(snes_savestate_menu_selected(), 1);
}

TEST_F(MenuTest, HeldDownRepeatsAfter350ThenEvery90) {
  open();
  struct Step {
    uint32_t pad, at;
    int selected;
  } steps[] = {
      {kDown, 1000, 1},  // at once
      {kDown, 1200, 1}, {kDown, 1349, 1},
      {kDown, 1350, 2},  // 350 ms
      {kDown, 1439, 2},
      {kDown, 1440, 3},  // then every 90 ms
      {kDown, 1530, 4}, {kDown, 1600, 4},
      {kUp, 1610, 3},  // a new direction moves at once
      {kUp, 1959, 3}, {kUp, 1960, 2},
      {0, 1970, 2},      // released
      {kUp, 1980, 1},    // pressed again: at once
      {kUp, 2100, 1},
  };
  for (const Step &s : steps) {
    snes_savestate_menu_poll_nav(s.pad, s.at);
    EXPECT_EQ(snes_savestate_menu_selected(), s.selected) << "at " << s.at;
  }
}

TEST_F(MenuTest, RepeatTimesSurviveTheMillisecondWrap) {
  open();
  snes_savestate_menu_poll_nav(kDown, 0xFFFFFF00u);
  EXPECT_EQ(snes_savestate_menu_selected(), 1);
  snes_savestate_menu_poll_nav(kDown, 0x00000010u);  // 272 ms later
  EXPECT_EQ(snes_savestate_menu_selected(), 1);
  snes_savestate_menu_poll_nav(kDown, 0x0000005Eu);  // 350 ms later
  EXPECT_EQ(snes_savestate_menu_selected(), 2);
}

TEST_F(MenuTest, Keys) {
  open();
  struct Key {
    int key, repeat, selected;
  } keys[] = {{'=', 0, 11}, {'-', 0, 10}, {'Q', 0, 10}, {'q', 0, 12}, {'1', 0, 0}, {'9', 0, 8},
              {'0', 0, 9},  {'5', 1, 9},  {'x', 0, 9},  {'3', 0, 2}};
  for (const Key &k : keys) {
    snes_savestate_menu_handle_key(k.key, k.repeat);
    EXPECT_EQ(snes_savestate_menu_selected(), k.selected) << (char)k.key;
  }
  snes_savestate_menu_handle_key(27, 1);  // a repeat of Esc is ignored too
  EXPECT_EQ(snes_savestate_menu_is_open(), 1);
  snes_savestate_menu_handle_key(8, 0);
  EXPECT_EQ(snes_savestate_menu_is_open(), 0);
  snes_savestate_menu_handle_key('4', 0);  // closed: ignored
  EXPECT_EQ(snes_savestate_menu_selected(), 2);
  open();
  snes_savestate_menu_handle_key(27, 0);
  EXPECT_EQ(snes_savestate_menu_is_open(), 0);
}

TEST_F(MenuTest, ButtonsHeldAtCloseAreWithheldUntilReleased) {
  open();
  snes_savestate_menu_poll_nav(kB | kA, t_ += 10);  // B closes while A and B are held
  ASSERT_EQ(snes_savestate_menu_is_open(), 0);
  EXPECT_EQ(snes_savestate_menu_filter_guest_input(kB | kA | kDown), kDown);
  EXPECT_EQ(snes_savestate_menu_filter_guest_input(kA), 0u);  // B released, A still held
  EXPECT_EQ(snes_savestate_menu_filter_guest_input(kA | kB), kB);  // B pressed again
  EXPECT_EQ(snes_savestate_menu_filter_guest_input(0), 0u);
  EXPECT_EQ(snes_savestate_menu_filter_guest_input(kA), kA);
}

TEST_F(MenuTest, LoadingAnEmptySlotSaysSoAndStaysOpen) {
  open();
  snes_savestate_menu_handle_key('3', 0);
  const std::vector<uint8_t> before = save();
  tap(kA);
  EXPECT_STREQ(snes_savestate_menu_status(), "SLOT 03 IS EMPTY");
  EXPECT_STREQ(snes_osd_message_text(), "Slot 3 empty");
  EXPECT_EQ(snes_savestate_menu_is_open(), 1);
  EXPECT_EQ(save(), before);
  // An empty file counts as empty too.
  RtlEnsureSaveDir();
  ASSERT_TRUE(write_text_file(slot_path(2), ""));
  tap(kA);
  EXPECT_STREQ(snes_savestate_menu_status(), "SLOT 03 IS EMPTY");
  snes_savestate_menu_handle_key('q', 0);
  tap(kA);
  EXPECT_STREQ(snes_savestate_menu_status(), "QUICK SLOT IS EMPTY");
  EXPECT_STREQ(snes_osd_message_text(), "Quick slot is empty");
}

TEST_F(MenuTest, SaveWritesTheThumbnailAndLoadRestoresTheMachine) {
  snes_savestate_menu_set_compose(ComposePattern);
  run_frames(3);
  open();
  tap(kX);
  EXPECT_STREQ(snes_savestate_menu_status(), "SAVED SLOT 01");
  EXPECT_STREQ(snes_osd_message_text(), "Slot 1 saved");
  EXPECT_EQ(snes_savestate_menu_is_open(), 1);  // stays open after a save
  const std::vector<uint8_t> saved = save();
  EXPECT_EQ(read_file_bytes(slot_path(0)), saved);

  const std::vector<uint8_t> thumb = read_file_bytes(thumb_path(0));
  ASSERT_EQ(thumb.size(), kStateThumbFileSize);
  ASSERT_EQ(thumb.size(), 57356u);
  EXPECT_EQ(0, memcmp(thumb.data(), "STHB", 4));
  auto le32 = [&](size_t off) {
    return (uint32_t)thumb[off] | (uint32_t)thumb[off + 1] << 8 | (uint32_t)thumb[off + 2] << 16 |
           (uint32_t)thumb[off + 3] << 24;
  };
  EXPECT_EQ(le32(4), 128u);
  EXPECT_EQ(le32(8), 112u);
  // Point samples of the composed frame, alpha forced to 0xFF.
  for (int y : {0, 1, 55, 111})
    for (int x : {0, 1, 64, 127}) {
      const uint32_t want = 0xFF000000u | (uint32_t)(x * 256 / 128) << 8 | (uint32_t)(y * 224 / 112);
      EXPECT_EQ(le32(12 + 4 * (size_t)(y * 128 + x)), want) << x << "," << y;
    }
  EXPECT_TRUE(temp_files_left(thumb_path(0)).empty());

  run_frames(4);
  ASSERT_NE(save(), saved);
  tap(kA);
  EXPECT_EQ(save(), saved);
  EXPECT_EQ(snes_savestate_menu_is_open(), 0);  // a load closes the menu
  EXPECT_STREQ(snes_osd_message_text(), "Slot 1 loaded");
}

TEST_F(MenuTest, QuickSlotMessages) {
  open();
  snes_savestate_menu_handle_key('q', 0);
  tap(kX);
  EXPECT_STREQ(snes_savestate_menu_status(), "QUICK STATE SAVED");
  EXPECT_STREQ(snes_osd_message_text(), "Quick state saved");
  tap(kA);
  EXPECT_STREQ(snes_osd_message_text(), "Quick state loaded");
  EXPECT_EQ(snes_savestate_menu_is_open(), 0);
}

TEST_F(MenuTest, WithoutAComposedFrameTheNotedFrameIsTheThumbnail) {
  struct Case {
    SaveStateComposeFn fn;
  } cases[] = {{nullptr}, {ComposeFails}, {ComposeTooBig}};
  std::vector<uint32_t> frame(256 * 224, 0x00336699u);
  for (const Case &c : cases) {
    snes_savestate_menu_reset();
    snes_savestate_menu_set_compose(c.fn);
    snes_savestate_menu_note_frame(frame.data(), 256, 224);
    open();
    // Frames noted while the menu is open are ignored.
    std::vector<uint32_t> other(256 * 224, 0x00FF0000u);
    snes_savestate_menu_note_frame(other.data(), 256, 224);
    tap(kX);
    uint32_t px[kStateThumbPixels];
    ASSERT_EQ(snes_state_thumbnail_read(0, px), 1);
    EXPECT_EQ(px[0], 0xFF336699u);
    EXPECT_EQ(px[kStateThumbPixels - 1], 0xFF336699u);
    snes_savestate_menu_close();
  }
  // With no picture at all no thumbnail file is written.
  snes_savestate_menu_reset();
  ASSERT_EQ(0, remove(thumb_path(0).c_str()));
  open();
  tap(kX);
  EXPECT_STREQ(snes_savestate_menu_status(), "SAVED SLOT 01");
  EXPECT_FALSE(platform_file_exists(thumb_path(0)));
}

TEST_F(MenuTest, BadThumbnailFilesCountAsAbsentAndTheSlotStillLoads) {
  snes_savestate_menu_set_compose(ComposePattern);
  open();
  tap(kX);  // slot 01 with a good thumbnail
  const std::vector<uint8_t> saved = save();
  const std::vector<uint8_t> good = read_file_bytes(thumb_path(0));
  ASSERT_EQ(good.size(), kStateThumbFileSize);
  // Row 0 shows slot 01: its picture box starts at (108, 55).
  snes_savestate_menu_close();
  open();
  // Box pixel (2, 2) -> thumbnail (2, 2) -> composed frame (4, 4).
  EXPECT_EQ(panel_at(110, 57), 0xFF000404u);
  auto header = [](uint32_t magic, uint32_t w, uint32_t h, size_t pixels) {
    std::vector<uint8_t> b(12 + 4 * pixels, 0x7F);
    for (int i = 0; i < 4; ++i) {
      b[i] = (uint8_t)(magic >> (8 * i));
      b[4 + i] = (uint8_t)(w >> (8 * i));
      b[8 + i] = (uint8_t)(h >> (8 * i));
    }
    return b;
  };
  struct Bad {
    const char *what;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"64 x 56 header", header(kStateThumbMagic, 64, 56, 64 * 56)},
      {"wrong magic", header(0x42485454u, 128, 112, kStateThumbPixels)},
      {"short pixels", header(kStateThumbMagic, 128, 112, kStateThumbPixels - 1)},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
      {"empty", {}},
  };
  for (const Bad &b : bad) {
    SCOPED_TRACE(b.what);
    ASSERT_TRUE(write_file_bytes(thumb_path(0), b.bytes));
    uint32_t px[kStateThumbPixels];
    EXPECT_EQ(snes_state_thumbnail_read(0, px), 0);
    snes_savestate_menu_close();
    open();
    EXPECT_EQ(panel_at(110, 57), 0xFF242A35u);  // the empty picture box with "SAVED"
  }
  // A directory in the thumbnail's place is no file.
  ASSERT_EQ(0, remove(thumb_path(0).c_str()));
  ASSERT_EQ(0, mkdir(thumb_path(0).c_str(), 0755));
  uint32_t px[kStateThumbPixels];
  EXPECT_EQ(snes_state_thumbnail_read(0, px), 0);
  run_frames(2);
  tap(kA);
  EXPECT_EQ(save(), saved);
  EXPECT_STREQ(snes_osd_message_text(), "Slot 1 loaded");
}

// The slot file is new, so the old picture shows what it no longer holds.
TEST_F(MenuTest, AFailedThumbnailWriteRemovesTheOldPicture) {
  snes_savestate_menu_set_compose(ComposePattern);
  open();
  tap(kX);
  ASSERT_TRUE(platform_file_exists(thumb_path(0)));
  // The picture's temporary file cannot be made.
  std::vector<uint32_t> frame(256 * 224, 0x00FFFFFFu);
  snes_savestate_menu_set_compose(nullptr);
  snes_savestate_menu_close();
  snes_savestate_menu_note_frame(frame.data(), 256, 224);
  open();
  {
    ScopedWriteHook fault(thumb_path(0), [](PlatformWriteStep step, const std::string &, const std::string &) {
      return FailStep(PlatformWriteStep::kCreate, step);
    });
    tap(kX);
  }
  EXPECT_STREQ(snes_savestate_menu_status(), "SAVED SLOT 01");
  EXPECT_FALSE(platform_file_exists(thumb_path(0)));
  snes_savestate_menu_close();
  const BrowserBox box = BrowserPictureBox(0);
  ASSERT_TRUE(box.open);
  EXPECT_EQ(box.pixel, kBrowserNoPicture);
}

// Every road that writes a slot file, over a slot that holds an older
// picture: afterwards the browser shows the frame of the new save, or no
// picture when none could be written, never the old one.
TEST_F(MenuTest, EverySlotWriteLeavesThePictureOfWhatTheSlotHolds) {
  struct Road {
    const char *what;
    std::function<bool(int slot)> save;
  };
  const Road roads[] = {
      {"the browser's X", [&](int slot) {
         snes_savestate_menu_poll_open(0);
         snes_savestate_menu_poll_open(kSelect | kR);
         snes_savestate_menu_handle_key(slot == kRtlQuickSlot ? 'q' : '1' + slot, 0);
         tap(kX);
         snes_savestate_menu_close();
         snes_savestate_menu_filter_guest_input(0);
         return platform_file_exists(slot_path(slot));
       }},
      {"a save outside the browser", [](int slot) { return snes_savestate_menu_save_slot(slot) == 1; }},
      {"a slot saved elsewhere, then noted", [](int slot) {
         if (!RtlSaveLoad(1, slot)) return false;
         snes_savestate_menu_note_slot_saved(slot);
         return true;
       }},
  };
  enum Picture { kLive, kNone, kUnwritable };
  const char *const kPictureWhat[] = {"with a live picture", "without one", "with one that cannot be written"};
  const std::vector<uint32_t> old_picture(kStateThumbPixels, 0xFF0000FFu);
  const std::vector<uint32_t> frame(256 * 224, 0x00CC2211u);
  for (const Road &road : roads) {
    for (const Picture picture : {kLive, kNone, kUnwritable}) {
      for (const int slot : {2, kRtlQuickSlot}) {
        SCOPED_TRACE(std::string(road.what) + " " + kPictureWhat[picture] + ", slot " + std::to_string(slot));
        snes_savestate_menu_reset();
        RtlEnsureSaveDir();
        ASSERT_TRUE(write_text_file(slot_path(slot), "an older save"));
        ASSERT_EQ(snes_state_thumbnail_write(slot, old_picture.data()), 1);
        ASSERT_EQ(BrowserPictureBox(slot).pixel, 0xFF0000FFu);
        if (picture != kNone) snes_savestate_menu_note_frame(frame.data(), 256, 224);
        std::unique_ptr<ScopedWriteHook> fault;
        if (picture == kUnwritable)
          fault = std::make_unique<ScopedWriteHook>(
              thumb_path(slot), [](PlatformWriteStep step, const std::string &, const std::string &) {
                return FailStep(PlatformWriteStep::kCreate, step);
              });
        ASSERT_TRUE(road.save(slot));
        fault.reset();
        EXPECT_NE(read_text_file(slot_path(slot)), "an older save");
        const BrowserBox box = BrowserPictureBox(slot);
        ASSERT_TRUE(box.open);
        EXPECT_EQ(box.pixel, picture == kLive ? 0xFFCC2211u : kBrowserNoPicture);
        EXPECT_EQ(platform_file_exists(thumb_path(slot)), picture == kLive);
      }
    }
  }
}

// A slot file written again by a run that was killed before its picture
// step: the older picture beside it is not shown.
TEST_F(MenuTest, APictureOlderThanItsSlotFileIsNotShown) {
  std::vector<uint32_t> frame(256 * 224, 0x00CC2211u);
  snes_savestate_menu_note_frame(frame.data(), 256, 224);
  ASSERT_EQ(snes_savestate_menu_save_slot(3), 1);
  ASSERT_EQ(BrowserPictureBox(3).pixel, 0xFFCC2211u);
  ASSERT_EQ(RtlSaveLoad(1, 3), 1);  // the slot file alone, as a write cut off after it
  struct stat st;
  ASSERT_EQ(stat(thumb_path(3).c_str(), &st), 0);
  const struct timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 2, st.st_mtim.tv_nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, slot_path(3).c_str(), times, 0), 0);
  uint32_t px[kStateThumbPixels];
  EXPECT_EQ(snes_state_thumbnail_read(3, px), 0);
  EXPECT_EQ(BrowserPictureBox(3).pixel, kBrowserNoPicture);
  // The next save of the slot brings its picture back.
  ASSERT_EQ(snes_savestate_menu_save_slot(3), 1);
  EXPECT_EQ(BrowserPictureBox(3).pixel, 0xFFCC2211u);
}

TEST_F(MenuTest, SaveFailureIsReportedOnTheStatusLine) {
  ASSERT_TRUE(write_text_file("blocked", "a file where the save directory should be"));
  ASSERT_EQ(RtlSetSaveRoot("blocked/saves"), 1);
  open();
  tap(kX);
  EXPECT_STREQ(snes_savestate_menu_status(), "SAVE FAILED: SLOT 01");
  snes_savestate_menu_handle_key('q', 0);
  tap(kX);
  EXPECT_STREQ(snes_savestate_menu_status(), "QUICK SAVE FAILED");
  // A slot file that is no snapshot fails to load and leaves the machine.
  ASSERT_EQ(RtlSetSaveRoot("saves"), 1);
  RtlEnsureSaveDir();
  ASSERT_TRUE(write_text_file(slot_path(4), "not a snapshot"));
  snes_savestate_menu_handle_key('5', 0);
  const std::vector<uint8_t> before = save();
  tap(kA);
  EXPECT_STREQ(snes_savestate_menu_status(), "LOAD FAILED: SLOT 05");
  EXPECT_EQ(snes_savestate_menu_is_open(), 1);
  EXPECT_EQ(save(), before);
}

// A slot holding a state of another cartridge (its cartridge record names
// another image) says so on the status line and leaves the game as it was.
TEST_F(MenuTest, AnotherGamesStateIsNamedOnTheStatusLine) {
  std::vector<uint8_t> other = save();
  other[12] ^= 0x5A;  // the image's CRC-32
  RtlEnsureSaveDir();
  ASSERT_TRUE(write_file_bytes(slot_path(6), other));
  run_frames(2);
  open();
  snes_savestate_menu_handle_key('7', 0);
  const std::vector<uint8_t> before = save();
  testing::internal::CaptureStdout();
  tap(kA);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_STREQ(snes_savestate_menu_status(), "THIS STATE WAS SAVED BY ANOTHER GAME");
  EXPECT_NE(out.find("Save file " + slot_path(6) + ": this state was saved by another game\n"), std::string::npos)
      << out;
  EXPECT_EQ(snes_savestate_menu_is_open(), 1);
  EXPECT_EQ(save(), before);
}

TEST_F(MenuTest, PanelLayout) {
  const uint32_t *px = nullptr;
  int w = 1, h = 1;
  EXPECT_EQ(snes_savestate_menu_overlay_image(&px, &w, &h), 0);
  EXPECT_EQ(px, nullptr);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  open();
  ASSERT_EQ(snes_savestate_menu_overlay_image(&px, &w, &h), 1);
  ASSERT_EQ(w, 512);
  ASSERT_EQ(h, 448);
  EXPECT_EQ(panel_at(0, 0), 0xFF171B25u);     // title band
  EXPECT_EQ(panel_at(5, 45), 0xFF0F1118u);    // background
  EXPECT_EQ(panel_at(20, 52), 0xFFFFD24Du);   // selected row's outline
  EXPECT_EQ(panel_at(25, 60), 0xFF2B2830u);   // selected row
  EXPECT_EQ(panel_at(25, 170), 0xFF191D27u);  // the next row
  EXPECT_EQ(panel_at(20, 164), 0xFF303746u);
  EXPECT_EQ(panel_at(110, 57), 0xFF242A35u);  // no picture yet
  EXPECT_EQ(panel_at(5, 400), 0xFF171B25u);   // footer
  EXPECT_EQ(panel_at(29, 398), 0xFF6BE06Bu);  // the A button's ring
  EXPECT_EQ(panel_at(29, 400), kOvlButtonInner);
  // "SAVE STATES" at scale 2 in the title colour: 'S' top row 0x1E -> x 22..29.
  EXPECT_EQ(panel_at(22, 12), 0xFFFFD24Du);
  EXPECT_EQ(panel_at(20, 12), 0xFF171B25u);
  // Moving to the last rows shows 11..13.
  snes_savestate_menu_handle_key('q', 0);
  EXPECT_EQ(panel_at(25, 52 + 2 * 112 + 8), 0xFF2B2830u);  // quick slot in the third row
}

TEST_F(MenuTest, ViewportIsTheLargestCentredFourByThree) {
  struct Case {
    int w, h, x, y, vw, vh;
  } cases[] = {{1024, 768, 0, 0, 1024, 768}, {1920, 1080, 240, 0, 1440, 1080}, {640, 800, 0, 160, 640, 480},
               {0, 100, 0, 0, 0, 0},          {100, -1, 0, 0, 0, 0}};
  for (const Case &c : cases) {
    int x = -1, y = -1, vw = -1, vh = -1;
    snes_savestate_menu_viewport(c.w, c.h, &x, &y, &vw, &vh);
    EXPECT_EQ(x, c.x) << c.w << "x" << c.h;
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(vw, c.vw);
    EXPECT_EQ(vh, c.vh);
  }
  snes_savestate_menu_viewport(10, 10, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(MenuTest, NetplayModeIsNeverEnteredWithoutAnEngine) {
  snes_savestate_menu_handle_key('q', 0);  // closed: ignored
  EXPECT_EQ(snes_savestate_menu_netplay_show(), 0);  // no guest mirror
  EXPECT_EQ(snes_savestate_menu_is_open(), 1);
  EXPECT_STREQ(snes_savestate_menu_status(), "");
  snes_savestate_menu_netplay_cursor(12);  // out of the netplay range
  EXPECT_EQ(snes_savestate_menu_selected(), 0);
  snes_savestate_menu_netplay_cursor(5);
  EXPECT_EQ(snes_savestate_menu_selected(), 5);
  snes_savestate_menu_netplay_status("SAVING SLOT %02d ON EVERY PEER", 5);
  EXPECT_STREQ(snes_savestate_menu_status(), "SAVING SLOT 06 ON EVERY PEER");
  EXPECT_EQ(snes_savestate_menu_netplay_write_slot(12), 0);
  EXPECT_EQ(snes_savestate_menu_netplay_write_slot(1), 1);
  EXPECT_TRUE(platform_file_exists(slot_path(1)));
  EXPECT_EQ(snes_savestate_menu_netplay_hide(), 1);
  EXPECT_EQ(snes_savestate_menu_netplay_hide(), 0);
}

}  // namespace
