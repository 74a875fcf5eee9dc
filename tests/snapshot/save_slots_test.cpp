// Save directory, slot files, the quick slot and save RAM with its .tmp/.bak
// rotation, fallback and legacy migration.
//
// Sections, in file order:
//   fixture: titles, a file size limit, the save-slot machine
//   save root and slot paths: the save root, slot names, path lengths
//   slot files: slots and the quick slot: save, load, failed writes, caps
//   save RAM: save.srm: .bak, fallback, wrong sizes, legacy migration
//   battery flush: write-back while the game runs, shut-down, owned folders
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <ostream>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/env_switches.h"
#include "platform/file_lock.h"
#include "platform/platform.h"
#include "runtime/program_module.h"
#include "runtime/rtl_io.h"
#include "services/host_report.h"
#include "services/save_slots.h"
#include "services/snapshot.h"
#include "snapshot_fixture.h"
#include "support/test_files.h"
#include "support/write_fault.h"

namespace fs = std::filesystem;

namespace {

// ---- fixture --------------------------------------------------------------

const RtlGameInfo kTitleOnly = [] {
  RtlGameInfo g = kSnapshotTestTitle;
  g.title = "korvalen";
  g.save_prefix = nullptr;
  return g;
}();

const RtlGameInfo kNoNames = [] {
  RtlGameInfo g = kSnapshotTestTitle;
  g.title = nullptr;
  g.save_prefix = "";
  return g;
}();

const RtlGameInfo kKorvalen = [] {
  RtlGameInfo g = kSnapshotTestTitle;
  g.title = "korvalen";
  return g;
}();

// Makes every file this process writes stop at a size limit, as a full disk
// would, until it goes out of scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit r = old_;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_;
  void (*old_handler_)(int);
};

std::vector<uint8_t> file(const std::string &path) { return read_file_bytes(path); }

class SaveSlotsTest : public SnapshotMachineTest {
 protected:
  void TearDown() override {
    use_title(&kSnapshotTestTitle);
    SnapshotMachineTest::TearDown();
  }
  std::string slot_path(int slot) {
    char buf[256];
    RtlSaveSlotPath(slot, buf, sizeof(buf));
    return buf;
  }
  void fill_sram(uint8_t v) { memset(g_sram, v, (size_t)g_sram_size); }
  std::string last_breadcrumb() {
    char text[256] = {};
    uint32_t t = 0;
    const uint32_t n = host_report_write_count();
    if (n == 0 || !host_report_get_breadcrumb(n - 1, &t, text, sizeof(text))) return "";
    return text;
  }
};

// ---- save root and slot paths ---------------------------------------------

struct RootCase {
  const char *given;
  const char *root;
};

void PrintTo(const RootCase &c, std::ostream *os) { *os << '"' << (c.given ? c.given : "(null)") << '"'; }


class SaveRootTable : public SaveSlotsTest, public ::testing::WithParamInterface<RootCase> {};

TEST_P(SaveRootTable, TrailingSeparatorsGo) {
  const RootCase c = GetParam();
  EXPECT_EQ(RtlSetSaveRoot(c.given), 1);
  EXPECT_STREQ(RtlSaveRoot(), c.root);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveRootTable,
                         ::testing::Values(RootCase{"saves///", "saves"}, RootCase{"/", "/"},
                                           RootCase{"//", "/"}, RootCase{"", "saves"},
                                           RootCase{nullptr, "saves"}, RootCase{"a\\b\\/", "a\\b"},
                                           RootCase{"saves/x", "saves/x"}));

TEST_F(SaveSlotsTest, OverlongRootIsRefusedNotCut) {
  const std::string ok(kRtlSaveRootMax, 'r');
  EXPECT_EQ(RtlSetSaveRoot(ok.c_str()), 1);
  EXPECT_EQ(std::string(RtlSaveRoot()), ok);
  const std::string too_long(kRtlSaveRootMax + 1, 'r');
  EXPECT_EQ(RtlSetSaveRoot(too_long.c_str()), 0);
  EXPECT_EQ(std::string(RtlSaveRoot()), ok);
  EXPECT_EQ(RtlSetQuickSaveRoot(too_long.c_str()), 0);
  EXPECT_STREQ(RtlQuickSaveRoot(), "");
}

struct PathCase {
  const RtlGameInfo *title;
  const char *quick_root;
  int slot;
  const char *path;
};

void PrintTo(const PathCase &c, std::ostream *os) {
  const char *names = !c.title                                           ? "no title"
                      : c.title->save_prefix && c.title->save_prefix[0] ? "prefix"
                      : c.title->title                                   ? "title"
                                                                         : "no names";
  *os << c.path << " (" << names << (c.quick_root ? ", quick root" : "") << ")";
}


class SlotPathTable : public SaveSlotsTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(SlotPathTable, NamesFollowPrefixTitleAndRoots) {
  const PathCase c = GetParam();
  use_title(c.title);
  RtlSetQuickSaveRoot(c.quick_root);
  EXPECT_EQ(slot_path(c.slot), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlotPathTable,
    ::testing::Values(PathCase{&kSnapshotTestTitle, nullptr, 3, "saves/save3.sav"},
                      PathCase{&kSnapshotTestTitle, nullptr, 0, "saves/save0.sav"},
                      PathCase{&kSnapshotTestTitle, nullptr, 11, "saves/save11.sav"},
                      PathCase{&kSnapshotTestTitle, nullptr, 12, "saves/savequick.sav"},
                      PathCase{&kSnapshotTestTitle, nullptr, 40, "saves/save40.sav"},
                      PathCase{&kSnapshotTestTitle, "qs", 12, "qs/savequick.sav"},
                      PathCase{&kSnapshotTestTitle, "qs", 3, "saves/save3.sav"},
                      PathCase{&kTitleOnly, nullptr, 3, "saves/korvalen_save3.sav"},
                      PathCase{&kTitleOnly, nullptr, 12, "saves/korvalen_quick.sav"},
                      PathCase{&kNoNames, nullptr, 3, "saves/save3.sav"},
                      PathCase{&kNoNames, nullptr, 12, "saves/quick.sav"},
                      PathCase{nullptr, nullptr, 7, "saves/save7.sav"},
                      PathCase{nullptr, nullptr, 12, "saves/quick.sav"}));

TEST_F(SaveSlotsTest, PathLengthIsReportedWhenCut) {
  char small[5];
  EXPECT_EQ(RtlSaveSlotPath(3, small, sizeof(small)), 15);
  EXPECT_STREQ(small, "save");
  char sram[64];
  EXPECT_EQ(RtlSramFilePath(sram, sizeof(sram)), 14);
  EXPECT_STREQ(sram, "saves/save.srm");
}

TEST_F(SaveSlotsTest, EnsureSaveDirMakesOneParentLevel) {
  RtlSetSaveRoot("saves/x");
  RtlSetQuickSaveRoot("saves/q");
  EXPECT_EQ(RtlEnsureSaveDir(), 0);
  EXPECT_TRUE(platform_is_directory("saves/x"));
  EXPECT_TRUE(platform_is_directory("saves/q"));
  EXPECT_EQ(RtlEnsureSaveDir(), 0);  // existing directories are no error
  RtlSetSaveRoot("deep/a/b");
  EXPECT_EQ(RtlEnsureSaveDir(), 0);  // the quick root came last
  EXPECT_FALSE(platform_is_directory("deep/a/b"));
}

// ---- slot files -----------------------------------------------------------

TEST_F(SaveSlotsTest, SaveAndLoadASlot) {
  run_frames(3);
  testing::internal::CaptureStdout();
  ASSERT_EQ(RtlSaveLoad(1, 3), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** Saving slot 3: saves/save3.sav\n");
  EXPECT_EQ(last_breadcrumb(), "savestate save: saves/save3.sav");
  const std::vector<uint8_t> saved = file("saves/save3.sav");
  EXPECT_EQ(saved, save());
  EXPECT_TRUE(temp_files_left("saves/save3.sav").empty());

  run_frames(2);
  testing::internal::CaptureStdout();
  ASSERT_EQ(RtlSaveLoad(0, 3), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** Loading slot 3: saves/save3.sav\n");
  EXPECT_EQ(last_breadcrumb(), "savestate load: saves/save3.sav");
  EXPECT_EQ(save(), saved);
  EXPECT_EQ(RtlSaveLoad(0, 4), 0);  // no such file
}

TEST_F(SaveSlotsTest, QuickSlotInItsOwnDirectory) {
  RtlSetQuickSaveRoot("quick");
  ASSERT_EQ(RtlSaveLoad(1, kRtlQuickSlot), 1);
  EXPECT_TRUE(platform_file_exists("quick/savequick.sav"));
  EXPECT_FALSE(platform_file_exists("saves/savequick.sav"));
  EXPECT_EQ(RtlSaveLoad(0, kRtlQuickSlot), 1);
}

TEST_F(SaveSlotsTest, OverlongSlotPathFailsInsteadOfCutting) {
  const std::string root = "saves/" + std::string(kRtlSaveRootMax - 6, 'd');
  ASSERT_EQ(RtlSetSaveRoot(root.c_str()), 1);  // fits as a root ...
  ASSERT_EQ(RtlSetQuickSaveRoot(root.c_str()), 1);
  ASSERT_EQ(RtlEnsureSaveDir(), 0);
  // ... and still fits with a short name, but not with a long prefix.
  static const RtlGameInfo long_prefix = [] {
    RtlGameInfo g = kSnapshotTestTitle;
    g.save_prefix = "a-rather-long-save-file-prefix-";
    return g;
  }();
  use_title(&long_prefix);
  EXPECT_EQ(RtlSaveLoad(1, 2), 0);
  std::vector<std::string> names;
  ASSERT_TRUE(platform_list_dir(root, &names));
  EXPECT_TRUE(names.empty());
}

// A slot write that cannot complete leaves the previous file as it was.
TEST_F(SaveSlotsTest, FailedSlotWritesKeepThePreviousFile) {
  ASSERT_EQ(RtlSaveLoad(1, 5), 1);
  const std::vector<uint8_t> previous = file("saves/save5.sav");
  run_frames(4);
  {
    FileSizeLimit full(64 * 1024);  // the disk fills up part-way
    testing::internal::CaptureStdout();
    EXPECT_EQ(RtlSaveLoad(1, 5), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "*** Saving slot 5: saves/save5.sav\nSave write error: saves/save5.sav: File too large\n");
  }
  EXPECT_EQ(file("saves/save5.sav"), previous);
  EXPECT_TRUE(temp_files_left("saves/save5.sav").empty());

  // The temporary file cannot be created, or cannot take the file's place.
  for (PlatformWriteStep failing : {PlatformWriteStep::kCreate, PlatformWriteStep::kPublish}) {
    ScopedWriteHook fault("save5.sav", [failing](PlatformWriteStep step, const std::string &, const std::string &) {
      return FailStep(failing, step);
    });
    EXPECT_EQ(RtlSaveLoad(1, 5), 0);
    EXPECT_EQ(file("saves/save5.sav"), previous);
    EXPECT_TRUE(temp_files_left("saves/save5.sav").empty());
  }
  // A load of the intact file still works.
  EXPECT_EQ(RtlSaveLoad(0, 5), 1);
}

TEST_F(SaveSlotsTest, SnapshotFilesAboveTheCapAreRefused) {
  // Guarded files are read whole; one above 64 MiB is refused unread.
  FILE *f = fopen("big.sav", "wb");
  ASSERT_NE(f, nullptr);
  fwrite("RSGUARD\x01", 1, 8, f);
  fclose(f);
  ASSERT_EQ(truncate("big.sav", (off_t)kRtlSnapshotFileCap + 1), 0);  // sparse
  const LiveMachine before = capture();
  EXPECT_EQ(RtlLoadSnapshot("big.sav"), 0);
  expect_unchanged(before, "file above the cap");
}

TEST_F(SaveSlotsTest, BadHeaderFileIsRefusedWithItsMessage) {
  for (uint32_t version : {5u, 11u}) {
    std::vector<uint8_t> snap = save();
    snap[4] = (uint8_t)version;
    ASSERT_TRUE(write_file_bytes("old.sav", snap));
    const LiveMachine before = capture();
    testing::internal::CaptureStdout();
    EXPECT_EQ(RtlLoadSnapshot("old.sav"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Save file old.sav: bad magic/version (legacy state-recorder format no longer supported)\n");
    expect_unchanged(before, "bad version file");
  }
}

// ---- save RAM --------------------------------------------------------------

TEST_F(SaveSlotsTest, WriteRotatesThePreviousImageToBak) {
  fill_sram(0x11);
  ASSERT_EQ(RtlWriteSram(), 1);
  EXPECT_EQ(file("saves/save.srm"), std::vector<uint8_t>(8192, 0x11));
  EXPECT_FALSE(platform_file_exists("saves/save.srm.bak"));
  fill_sram(0x22);
  ASSERT_EQ(RtlTryWriteSram(), 1);
  EXPECT_EQ(file("saves/save.srm"), std::vector<uint8_t>(8192, 0x22));
  EXPECT_EQ(file("saves/save.srm.bak"), std::vector<uint8_t>(8192, 0x11));
  EXPECT_TRUE(temp_files_left("saves/save.srm").empty());
}

TEST_F(SaveSlotsTest, ReadLoadsTheFile) {
  fs::create_directories("saves");
  std::vector<uint8_t> img(8192);
  for (size_t i = 0; i < img.size(); i++) img[i] = (uint8_t)(i * 7);
  ASSERT_TRUE(write_file_bytes("saves/save.srm", img));
  fill_sram(0);
  RtlReadSram();
  EXPECT_EQ(std::vector<uint8_t>(g_sram, g_sram + 8192), img);
}

TEST_F(SaveSlotsTest, MissingFilesLeaveSaveRamAlone) {
  fill_sram(0x5A);
  RtlReadSram();
  EXPECT_EQ(std::vector<uint8_t>(g_sram, g_sram + 8192), std::vector<uint8_t>(8192, 0x5A));
}

TEST_F(SaveSlotsTest, MissingMainFileFallsBackToBak) {
  fs::create_directories("saves");
  ASSERT_TRUE(write_file_bytes("saves/save.srm.bak", std::vector<uint8_t>(8192, 0x3C)));
  fill_sram(0);
  testing::internal::CaptureStderr();
  RtlReadSram();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("read saves/save.srm.bak"), std::string::npos);
  EXPECT_EQ(std::vector<uint8_t>(g_sram, g_sram + 8192), std::vector<uint8_t>(8192, 0x3C));
  // The next write publishes the image and keeps the .bak until then.
  g_sram[0] = 0x01;
  ASSERT_EQ(RtlWriteSram(), 1);
  EXPECT_EQ(file("saves/save.srm")[0], 0x01);
}

// A save.srm that is a link keeps its ".bak" beside the file it names: when
// that file is lost, its ".bak" there is what is read (and the next write
// makes the file again where the link points, the link kept).
TEST_F(SaveSlotsTest, ALinkedSaveFileFallsBackToTheBakBesideTheFileItNames) {
  fs::create_directories("saves");
  fs::create_directories("cloud");
  ASSERT_EQ(symlink("../cloud/save.srm", "saves/save.srm"), 0);
  ASSERT_TRUE(write_file_bytes("cloud/save.srm.bak", std::vector<uint8_t>(8192, 0x3C)));
  fill_sram(0);
  testing::internal::CaptureStderr();
  RtlReadSram();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[saves] saves/save.srm is missing; read "), std::string::npos) << err;
  EXPECT_NE(err.find("/cloud/save.srm.bak\n"), std::string::npos) << err;
  EXPECT_EQ(std::vector<uint8_t>(g_sram, g_sram + 8192), std::vector<uint8_t>(8192, 0x3C));
  g_sram[0] = 0x01;
  ASSERT_EQ(RtlWriteSram(), 1);
  EXPECT_TRUE(fs::is_symlink("saves/save.srm"));
  EXPECT_EQ(file("cloud/save.srm")[0], 0x01);
  EXPECT_EQ(file("cloud/save.srm.bak"), std::vector<uint8_t>(8192, 0x3C));
  EXPECT_FALSE(fs::exists(fs::symlink_status("saves/save.srm.bak")));
}

// A saves that is no folder (a file of that name, a link to nothing) is
// said once at start-up, and each write that cannot be made there says so
// once, in the player's words; what stands there is left alone.
TEST_F(SaveSlotsTest, ASavesThatIsNoFolderIsSaidAtStartUpAndByEveryWrite) {
  struct Case {
    const char *what;
    std::function<void()> make;
    const char *why;
  };
  const Case cases[] = {
      {"a file", [] { ASSERT_TRUE(write_text_file("saves", "not a folder")); },
       "saves is not a folder (a file of that name is there)"},
      {"a link to nothing", [] { ASSERT_EQ(symlink("gone/saves", "saves"), 0); },
       "saves is not a folder (it is a link to gone/saves, which does not exist)"},
  };
  const std::string cannot = "; battery saves and save states cannot be written there\n";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    rtl_save_slots_reset_state();
    fs::remove_all("saves");
    c.make();
    testing::internal::CaptureStderr();
    EXPECT_EQ(RtlClaimSaveDir(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("[saves] ") + c.why + cannot);
    EXPECT_STREQ(RtlSaveDirScreenNotice(), "No saves: saves/ is not a folder");
    fill_sram(0x10);
    testing::internal::CaptureStderr();
    RtlReadSram();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // nothing there to read, and no error
    fill_sram(0x42);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RtlWriteSram(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("[saves] saves/save.srm not written: ") + c.why + cannot);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(RtlSaveLoad(1, 3), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("[saves] slot 3 not saved: ") + c.why + cannot);
    // The write-back during play: one line for each try.
    testing::internal::CaptureStderr();
    RtlSramFlushTick(0);
    EXPECT_EQ(RtlSramFlushTick(kRtlSramQuietMs), 1);
    RtlSramFlushWait();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, std::string("[saves] saves/save.srm not written: ") + c.why + cannot), 1u) << err;
    EXPECT_EQ(err.find("Unable to"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_symlink("saves") || read_text_file("saves") == "not a folder");
  }
  fs::remove("saves");
}

TEST_F(SaveSlotsTest, ShortFileKeepsWhatWasRead) {
  fs::create_directories("saves");
  ASSERT_TRUE(write_file_bytes("saves/save.srm", std::vector<uint8_t>(100, 0x77)));
  fill_sram(0x01);
  testing::internal::CaptureStderr();
  RtlReadSram();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error reading saves/save.srm\n"
            "[saves] saves/save.srm holds 100 bytes, the cartridge's save RAM 8192; loaded the first 100 "
            "and kept the file as it was in saves/save.srm.orig\n");
  EXPECT_EQ(g_sram[99], 0x77);
  EXPECT_EQ(g_sram[100], 0x01);
  EXPECT_EQ(RtlWriteSram(), 1);  // the short file's bytes are in the new image
  EXPECT_EQ(file("saves/save.srm").size(), 8192u);
}

// A save file of the wrong size loads as far as it fits, and survives as it
// was beside the new one however many writes rotate it away.
TEST_F(SaveSlotsTest, WrongSizeFileIsKeptAsItWas) {
  struct Case {
    const char *what;
    size_t size;
    size_t loaded;
  };
  const Case cases[] = {{"longer", 8192 + 300, 8192}, {"shorter", 5000, 5000}, {"empty", 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("saves");
    fs::create_directories("saves");
    std::vector<uint8_t> original(c.size);
    for (size_t i = 0; i < original.size(); i++) original[i] = (uint8_t)(i * 13 + 5);
    ASSERT_TRUE(write_file_bytes("saves/save.srm", original));
    rtl_save_slots_reset_state();
    fill_sram(0xEE);
    testing::internal::CaptureStderr();
    RtlReadSram();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[saves] saves/save.srm holds " + std::to_string(c.size) +
                       " bytes, the cartridge's save RAM 8192; loaded the first " + std::to_string(c.loaded) +
                       " and kept the file as it was in saves/save.srm.orig\n"),
              std::string::npos)
        << err;
    for (size_t i = 0; i < 8192; i++) {
      ASSERT_EQ(g_sram[i], i < c.loaded ? original[i] : 0xEE) << i;
    }
    EXPECT_EQ(file("saves/save.srm.orig"), original);
    for (int run = 0; run < 3; run++) {
      g_sram[0] = (uint8_t)run;
      ASSERT_EQ(RtlWriteSram(), 1);
    }
    EXPECT_EQ(file("saves/save.srm").size(), 8192u);
    EXPECT_EQ(file("saves/save.srm.orig"), original);  // the tail is still there
    // The next start finds a file of the right size and copies nothing more.
    testing::internal::CaptureStderr();
    RtlReadSram();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fs::exists("saves/save.srm.orig2"));
  }
}

TEST_F(SaveSlotsTest, WrongSizeCopyNeverReplacesAnEarlierOne) {
  fs::create_directories("saves");
  const std::vector<uint8_t> earlier(9000, 0x01), now(9100, 0x02);
  ASSERT_TRUE(write_file_bytes("saves/save.srm.orig", earlier));
  ASSERT_TRUE(write_file_bytes("saves/save.srm", now));
  testing::internal::CaptureStderr();
  RtlReadSram();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("kept the file as it was in saves/save.srm.orig2\n"),
            std::string::npos);
  EXPECT_EQ(file("saves/save.srm.orig"), earlier);
  EXPECT_EQ(file("saves/save.srm.orig2"), now);
  // The same file read again (no write in between) is not copied twice.
  testing::internal::CaptureStderr();
  RtlReadSram();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("kept the file as it was in saves/save.srm.orig2\n"),
            std::string::npos);
  EXPECT_FALSE(fs::exists("saves/save.srm.orig3"));
}

TEST_F(SaveSlotsTest, WrongSizeFileWithoutACopyIsNeverOverwritten) {
  fs::create_directories("saves");
  const std::vector<uint8_t> original(9000, 0x33);
  ASSERT_TRUE(write_file_bytes("saves/save.srm", original));
  // No copy can be made: every name it could take is a directory.
  fs::create_directories("saves/save.srm.orig/x");
  for (int n = 2; n <= 99; n++) fs::create_directories("saves/save.srm.orig" + std::to_string(n) + "/x");
  testing::internal::CaptureStderr();
  RtlReadSram();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no copy of it could be kept"), std::string::npos);
  EXPECT_EQ(g_sram[0], 0x33);
  testing::internal::CaptureStderr();
  EXPECT_EQ(RtlWriteSram(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[saves] saves/save.srm has the wrong size and no copy of it was kept; it is not overwritten\n");
  EXPECT_EQ(file("saves/save.srm"), original);
  EXPECT_FALSE(fs::exists("saves/save.srm.bak"));
}

// A file far larger than any save RAM is not read at all, and kept.
TEST_F(SaveSlotsTest, FileAboveTheCapIsNeitherReadNorOverwritten) {
  fs::create_directories("saves");
  ASSERT_TRUE(write_file_bytes("saves/save.srm", std::vector<uint8_t>(16, 0x44)));
  ASSERT_EQ(truncate("saves/save.srm", (off_t)64 * 1024 * 1024), 0);  // sparse
  fill_sram(0x01);
  testing::internal::CaptureStderr();
  RtlReadSram();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error reading saves/save.srm\n");
  EXPECT_EQ(g_sram[0], 0x01);
  EXPECT_EQ(RtlWriteSram(), 0);
  EXPECT_EQ(fs::file_size("saves/save.srm"), 64u * 1024 * 1024);
}

TEST_F(SaveSlotsTest, UnreadableFileIsNeverOverwritten) {
  // A name the system cannot read as a file (a directory here; a file with
  // bad sectors or without permission alike).
  fs::create_directories("saves/save.srm/inside");
  fill_sram(0x42);
  testing::internal::CaptureStderr();
  RtlReadSram();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Error reading saves/save.srm"), std::string::npos);
  EXPECT_EQ(RtlWriteSram(), 0);
  EXPECT_TRUE(platform_is_directory("saves/save.srm/inside"));
  EXPECT_TRUE(temp_files_left("saves/save.srm").empty());
  EXPECT_FALSE(fs::exists("saves/save.srm.bak"));
}

TEST_F(SaveSlotsTest, FailedSaveRamWritesKeepTheFile) {
  fill_sram(0x11);
  ASSERT_EQ(RtlWriteSram(), 1);
  fill_sram(0x22);
  {
    FileSizeLimit full(4096);  // 8 KiB do not fit
    testing::internal::CaptureStderr();
    EXPECT_EQ(RtlWriteSram(), 0);
    // The message names the write's own temporary file and the reason.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Unable to write saves/save.srm.tmp-", 0), 0u) << err;
    EXPECT_NE(err.find(": File too large\n"), std::string::npos) << err;
  }
  EXPECT_EQ(file("saves/save.srm"), std::vector<uint8_t>(8192, 0x11));
  EXPECT_TRUE(temp_files_left("saves/save.srm").empty());
  EXPECT_EQ(g_sram[0], 0x22);  // memory is never changed by a failed write

  // Each failed step says what failed and the system's reason.
  for (PlatformWriteStep failing : {PlatformWriteStep::kCreate, PlatformWriteStep::kPublish}) {
    ScopedWriteHook fault("save.srm", [failing](PlatformWriteStep step, const std::string &, const std::string &) {
      return FailStep(failing, step);
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(RtlWriteSram(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    if (failing == PlatformWriteStep::kCreate) {
      EXPECT_EQ(err.rfind("Unable to write saves/save.srm.tmp-", 0), 0u) << err;
      EXPECT_NE(err.find(": Input/output error\n"), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "Unable to publish saves/save.srm: Input/output error\n");
    }
    EXPECT_EQ(file("saves/save.srm"), std::vector<uint8_t>(8192, 0x11));
    EXPECT_TRUE(temp_files_left("saves/save.srm").empty());
  }

  // The previous copy's name is taken by a directory: the rotation fails and
  // the file stays in place.
  fs::create_directories("saves/save.srm.bak/blocker");
  testing::internal::CaptureStderr();
  EXPECT_EQ(RtlWriteSram(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unable to rotate saves/save.srm to saves/save.srm.bak: Is a directory\n");
  EXPECT_EQ(file("saves/save.srm"), std::vector<uint8_t>(8192, 0x11));
  EXPECT_TRUE(temp_files_left("saves/save.srm").empty());
  EXPECT_TRUE(temp_files_left("saves/save.srm.bak").empty());
}

TEST_F(SaveSlotsTest, NoSaveRamTouchesNoFile) {
  const int32_t size = g_sram_size;
  g_sram_size = 0;
  EXPECT_EQ(RtlWriteSram(), 1);
  RtlReadSram();
  g_sram_size = size;
  EXPECT_FALSE(fs::exists("saves"));
}

TEST_F(SaveSlotsTest, LegacyFileMigratesOnce) {
  use_title(&kKorvalen);
  fs::create_directories("saves");
  ASSERT_TRUE(write_file_bytes("saves/korvalen.srm", std::vector<uint8_t>(8192, 0x6D)));
  fill_sram(0);
  testing::internal::CaptureStderr();
  RtlReadSram();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[saves] migrated legacy saves/korvalen.srm -> saves/save.srm\n");
  EXPECT_EQ(file("saves/save.srm"), std::vector<uint8_t>(8192, 0x6D));
  EXPECT_EQ(g_sram[100], 0x6D);
  EXPECT_TRUE(platform_file_exists("saves/korvalen.srm"));  // never deleted

  // A second start finds save.srm and reads it, nothing more.
  g_sram[0] = 0x01;
  ASSERT_EQ(RtlWriteSram(), 1);
  testing::internal::CaptureStderr();
  RtlReadSram();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(g_sram[0], 0x01);
}

TEST_F(SaveSlotsTest, LegacyFileNeverReplacesABak) {
  // save.srm went missing (a write cut short), its .bak holds the newest
  // image: the old legacy file must not come back in its place.
  use_title(&kKorvalen);
  fs::create_directories("saves");
  ASSERT_TRUE(write_file_bytes("saves/korvalen.srm", std::vector<uint8_t>(8192, 0x6D)));
  ASSERT_TRUE(write_file_bytes("saves/save.srm.bak", std::vector<uint8_t>(8192, 0x3C)));
  EXPECT_EQ(RtlMigrateLegacySram("korvalen"), 0);
  RtlReadSram();
  EXPECT_EQ(g_sram[0], 0x3C);
  EXPECT_FALSE(platform_file_exists("saves/save.srm"));
}

TEST_F(SaveSlotsTest, LegacyMigrationConditions) {
  fs::create_directories("saves");
  ASSERT_TRUE(write_file_bytes("saves/korvalen.srm", std::vector<uint8_t>(16, 1)));
  EXPECT_EQ(RtlMigrateLegacySram(""), 0);
  EXPECT_EQ(RtlMigrateLegacySram(nullptr), 0);
  EXPECT_EQ(RtlMigrateLegacySram("other"), 0);  // no such legacy file
  EXPECT_EQ(RtlMigrateLegacySram("save"), 0);   // the same name as save.srm
  RtlSetSaveRoot("saves/variant");
  EXPECT_EQ(RtlMigrateLegacySram("korvalen"), 0);  // only for the first root
  RtlSetSaveRoot(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(RtlMigrateLegacySram("korvalen"), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(RtlMigrateLegacySram("korvalen"), 0);
}

}  // namespace

// ---- battery flush --------------------------------------------------------

namespace {

// The write-back while the game runs, ticked once a frame on an injected
// clock in milliseconds.
class SramFlushTest : public SaveSlotsTest {
 protected:
  static constexpr uint64_t kFrameMs = 16;
  void SetUp() override {
    SaveSlotsTest::SetUp();
    fill_sram(0);
    RtlReadSram();  // no file: the image it starts from is save RAM as it is
  }
  // Ticks every frame in [from, to), with the guest's frame before each tick;
  // the times the tick handed a write to the writer thread. Each such write
  // is waited for before the next frame, so that the clock, which is the
  // test's, does not run ahead of the disk.
  std::vector<uint64_t> play(uint64_t from, uint64_t to, const std::function<void(uint64_t)> &frame = nullptr) {
    std::vector<uint64_t> wrote;
    for (uint64_t t = from; t < to; t += kFrameMs) {
      if (frame) frame(t);
      if (RtlSramFlushTick(t)) {
        wrote.push_back(t);
        RtlSramFlushWait();
      }
    }
    return wrote;
  }
  std::vector<uint8_t> sram() const { return std::vector<uint8_t>(g_sram, g_sram + g_sram_size); }
};

TEST_F(SramFlushTest, UnchangedSaveRamWritesNothing) {
  // The guest stores into save RAM on every frame, always the same bytes.
  EXPECT_TRUE(play(0, 60000, [](uint64_t) { g_sram[5] = 0; }).empty());
  EXPECT_FALSE(fs::exists("saves/save.srm"));
  EXPECT_EQ(RtlSramFlushCount(), 0u);
  // Changed and changed back before it settled: nothing either.
  g_sram[1] = 0x99;
  RtlSramFlushTick(60000);
  g_sram[1] = 0;
  EXPECT_TRUE(play(60016, 70000).empty());
  EXPECT_FALSE(fs::exists("saves/save.srm"));
}

TEST_F(SramFlushTest, AChangeIsWrittenOnceItHasSettled) {
  play(0, 2000);
  const uint64_t changed = 2000;
  const std::vector<uint64_t> wrote = play(changed, 30000, [&](uint64_t t) {
    if (t == changed) memset(g_sram + 100, 0xA5, 16);  // a save point stores 16 bytes
  });
  ASSERT_EQ(wrote.size(), 1u);
  EXPECT_GE(wrote[0], changed + kRtlSramQuietMs);
  EXPECT_LT(wrote[0], changed + kRtlSramQuietMs + kFrameMs);
  EXPECT_EQ(file("saves/save.srm"), sram());
  EXPECT_TRUE(temp_files_left("saves/save.srm").empty());
  EXPECT_EQ(RtlSramFlushCount(), 1u);
  EXPECT_NE(last_breadcrumb().find("save RAM written during play: on disk "), std::string::npos) << last_breadcrumb();
  // The next change goes through the same writer: the previous image is the .bak.
  const std::vector<uint8_t> first = sram();
  g_sram[0] = 0x01;
  ASSERT_EQ(play(30000, 40000).size(), 1u);
  EXPECT_EQ(file("saves/save.srm"), sram());
  EXPECT_EQ(file("saves/save.srm.bak"), first);
}

TEST_F(SramFlushTest, WritesStayAGapApartWhileItKeepsChanging) {
  struct Case {
    const char *what;
    uint64_t every;  // the guest changes save RAM every this many ms
  };
  const Case cases[] = {{"every frame", kFrameMs}, {"every 1.5 s", 1504}, {"every 0.5 s", 496}};
  uint64_t start = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint64_t> changes;
    const std::vector<uint64_t> wrote = play(start, start + 60000, [&](uint64_t t) {
      if ((t - start) % c.every == 0) {
        g_sram[16]++;
        changes.push_back(t);
      }
    });
    ASSERT_GE(wrote.size(), 2u);
    for (size_t i = 1; i < wrote.size(); i++) EXPECT_GE(wrote[i] - wrote[i - 1], kRtlSramGapMs) << i;
    // A change waits at most the gap (and a frame) for the write that takes it.
    size_t w = 0;
    for (const uint64_t change : changes) {
      while (w < wrote.size() && wrote[w] < change) w++;
      if (w == wrote.size()) break;
      EXPECT_LE(wrote[w] - change, kRtlSramGapMs + kFrameMs) << change;
    }
    EXPECT_LE(wrote.size(), 60000 / kRtlSramGapMs);
    // One more change and then none: it is written within the gap.
    g_sram[17]++;
    const std::vector<uint64_t> last = play(start + 60000, start + 70000);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_LE(last[0] - (start + 60000), kRtlSramGapMs + kFrameMs);
    EXPECT_EQ(file("saves/save.srm"), sram());
    start += 70000;
  }
}

TEST_F(SramFlushTest, AFailedWriteIsTriedAgainAfterTheRetryTime) {
  auto fault = std::make_unique<ScopedWriteHook>(  // the writer's temporary file cannot be made
      "save.srm", [](PlatformWriteStep step, const std::string &, const std::string &) {
        return FailStep(PlatformWriteStep::kCreate, step);
      });
  g_sram[0] = 0x11;
  testing::internal::CaptureStderr();
  // One try in the retry time, and the writer's message names the file.
  const std::vector<uint64_t> tried = play(0, kRtlSramRetryMs);
  ASSERT_EQ(tried.size(), 1u);
  EXPECT_LT(tried[0], kRtlSramQuietMs + kFrameMs);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string failed = "save RAM write during play FAILED";
  ASSERT_NE(err.find(failed), std::string::npos) << err;
  EXPECT_EQ(err.find(failed), err.rfind(failed)) << err;
  EXPECT_NE(err.find("Unable to write saves/save.srm"), std::string::npos) << err;
  EXPECT_EQ(RtlSramFlushCount(), 0u);
  EXPECT_FALSE(fs::exists("saves/save.srm"));
  fault.reset();
  const std::vector<uint64_t> wrote = play(kRtlSramRetryMs, 2 * kRtlSramRetryMs);
  ASSERT_EQ(wrote.size(), 1u);
  EXPECT_GE(wrote[0], kRtlSramQuietMs + kRtlSramRetryMs);
  EXPECT_EQ(file("saves/save.srm")[0], 0x11);
}

TEST_F(SramFlushTest, AFileThatMustNotBeOverwrittenIsLeftToShutDown) {
  fs::create_directories("saves/save.srm/inside");  // there, but no file that can be read
  testing::internal::CaptureStderr();
  RtlReadSram();
  g_sram[0] = 0x42;
  EXPECT_TRUE(play(0, 30000).empty());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("it is not overwritten"), std::string::npos) << "shut-down says so, once";
  EXPECT_TRUE(platform_is_directory("saves/save.srm/inside"));
  EXPECT_FALSE(fs::exists("saves/save.srm.bak"));
}

// Between every two steps of a write a whole save.srm is there, holding the
// image before the write until the one rename puts the new one in place, and
// the ".bak" is whole too.
TEST_F(SramFlushTest, AWholeFileIsThereBetweenEveryTwoStepsOfAWrite) {
  g_sram[0] = 0x11;
  ASSERT_EQ(RtlWriteSram(), 1);
  const std::vector<uint8_t> first = sram();
  g_sram[0] = 0x22;
  std::vector<std::string> seen;
  {
    ScopedWriteHook watch("save.srm", [&](PlatformWriteStep step, const std::string &, const std::string &) {
      const char *name = step == PlatformWriteStep::kCreate ? "create" : step == PlatformWriteStep::kBackup ? "backup" : "publish";
      seen.push_back(std::string(name) + (file("saves/save.srm") == first ? ": whole" : ": NOT WHOLE"));
      return true;
    });
    ASSERT_EQ(RtlWriteSram(), 1);
    const std::vector<uint8_t> second = sram();
    g_sram[0] = 0x33;
    // The third write: the ".bak" (the first image) stays whole until the
    // second image replaces it.
    ScopedWriteHook bak("save.srm", [&](PlatformWriteStep, const std::string &, const std::string &) {
      seen.push_back(std::string("bak") + (file("saves/save.srm.bak") == first ? ": whole" : ": NOT WHOLE"));
      return true;
    });
    ASSERT_EQ(RtlWriteSram(), 1);
    EXPECT_EQ(file("saves/save.srm.bak"), second);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"create: whole", "backup: whole", "publish: whole", "bak: whole",
                                            "bak: whole", "bak: whole"}));
  EXPECT_EQ(file("saves/save.srm"), sram());
  EXPECT_TRUE(temp_files_left("saves/save.srm").empty());
  EXPECT_TRUE(temp_files_left("saves/save.srm.bak").empty());
}

// Shut-down writes only what changed since the file was read or last written,
// so after a run the ".bak" still holds the image before the last change.
TEST_F(SramFlushTest, ShutDownWritesOnlyWhatChanged) {
  fs::create_directories("saves");
  const std::vector<uint8_t> before(8192, 0x31);
  ASSERT_TRUE(write_file_bytes("saves/save.srm", before));
  RtlReadSram();
  struct stat st0;
  ASSERT_EQ(stat("saves/save.srm", &st0), 0);
  EXPECT_EQ(RtlWriteSramChanges(), 1);  // nothing changed: nothing written
  struct stat st1;
  ASSERT_EQ(stat("saves/save.srm", &st1), 0);
  EXPECT_EQ(st1.st_ino, st0.st_ino);
  EXPECT_FALSE(fs::exists("saves/save.srm.bak"));

  g_sram[3] = 0x99;  // the guest saves once during play
  ASSERT_EQ(play(0, 5000).size(), 1u);
  const std::vector<uint8_t> saved = sram();
  EXPECT_EQ(RtlWriteSramChanges(), 1);
  EXPECT_EQ(file("saves/save.srm"), saved);
  EXPECT_EQ(file("saves/save.srm.bak"), before) << "shut-down rewrote an unchanged image over the .bak";

  g_sram[4] = 0x98;  // changed after the last write: shut-down writes it
  EXPECT_EQ(RtlWriteSramChanges(), 1);
  EXPECT_EQ(file("saves/save.srm"), sram());
  EXPECT_EQ(file("saves/save.srm.bak"), saved);
}

// Holds every write of save.srm at its first step until it is opened (for
// at most two seconds: a write made on the test's own thread would wait for
// nothing else), and records the thread that wrote and each image published.
class SramWriteGate {
 public:
  SramWriteGate() = default;
  ~SramWriteGate() { open(); }
  // True once a write waits at the gate (bounded wait).
  bool holding() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(2), [&] { return held_ > 0; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
  }
  std::vector<std::vector<uint8_t>> published() {
    std::lock_guard<std::mutex> lock(mutex_);
    return published_;
  }
  std::thread::id writer() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writer_;
  }
  bool timed_out() {
    std::lock_guard<std::mutex> lock(mutex_);
    return timed_out_;
  }

 private:
  bool at(PlatformWriteStep step, const std::string &temp) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (step == PlatformWriteStep::kPublish) published_.push_back(read_file_bytes(temp));
    if (step != PlatformWriteStep::kCreate) return true;
    writer_ = std::this_thread::get_id();
    held_++;
    changed_.notify_all();
    if (!changed_.wait_for(lock, std::chrono::seconds(2), [&] { return open_; })) {
      timed_out_ = true;
      open_ = true;  // the next ones pass
    }
    held_--;
    return true;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false, timed_out_ = false;
  int held_ = 0;
  std::thread::id writer_;
  std::vector<std::vector<uint8_t>> published_;
  ScopedWriteHook hook_{"save.srm", [this](PlatformWriteStep step, const std::string &, const std::string &temp) {
                          return at(step, temp);
                        }};
};

// The tick hands the write to another thread and returns while that thread
// still writes: the frame never waits for the disk.
TEST_F(SramFlushTest, TheTickReturnsWhileItsWriteIsHeld) {
  SramWriteGate gate;
  g_sram[0] = 0x11;
  RtlSramFlushTick(0);
  ASSERT_EQ(RtlSramFlushTick(kRtlSramQuietMs), 1);
  EXPECT_TRUE(gate.holding()) << "the tick returned only once its write was done";
  EXPECT_FALSE(gate.timed_out());
  EXPECT_NE(gate.writer(), std::this_thread::get_id());
  EXPECT_FALSE(fs::exists("saves/save.srm"));
  EXPECT_EQ(RtlSramFlushCount(), 0u);  // not written yet
  // The game goes on meanwhile: the next ticks neither wait nor write again.
  EXPECT_TRUE(play(kRtlSramQuietMs + kFrameMs, kRtlSramQuietMs + kRtlSramGapMs).empty());
  gate.open();
  RtlSramFlushWait();
  EXPECT_EQ(file("saves/save.srm"), sram());
  EXPECT_EQ(RtlSramFlushCount(), 1u);
  EXPECT_NE(last_breadcrumb().find("save RAM written during play: on disk "), std::string::npos) << last_breadcrumb();
}

// Writes land in the order they were handed over; a newer image waiting
// takes the place of one not yet started (only the latest matters).
TEST_F(SramFlushTest, WritesLandInOrderAndTheNewestWaitingOneReplacesAnOlder) {
  SramWriteGate gate;
  g_sram[0] = 0x01;
  RtlSramFlushTick(0);
  ASSERT_EQ(RtlSramFlushTick(kRtlSramQuietMs), 1);
  ASSERT_TRUE(gate.holding());
  const std::vector<uint8_t> first = sram();
  uint64_t t = kRtlSramQuietMs;
  for (uint8_t v : {0x02, 0x03}) {  // the disk is slow: two more writes fall due meanwhile
    g_sram[0] = v;
    RtlSramFlushTick(t + kFrameMs);
    t += kRtlSramGapMs;
    ASSERT_EQ(RtlSramFlushTick(t), 1) << (int)v;
  }
  const std::vector<uint8_t> last = sram();
  gate.open();
  RtlSramFlushWait();
  EXPECT_FALSE(gate.timed_out());
  EXPECT_EQ(gate.published(), (std::vector<std::vector<uint8_t>>{first, last}));
  EXPECT_EQ(file("saves/save.srm"), last);
  EXPECT_EQ(file("saves/save.srm.bak"), first);
  EXPECT_EQ(RtlSramFlushCount(), 2u);
  EXPECT_TRUE(temp_files_left("saves/save.srm").empty());
}

// Shut-down waits for the write under way, then writes itself only when
// save RAM changed after that write was handed over; and a reset (another
// cartridge, a test's end) waits for the write under way and drops one not
// yet started.
TEST_F(SramFlushTest, ShutDownAndResetWaitForTheWriteUnderWay) {
  struct Case {
    const char *what;
    bool changed_after;  // save RAM changed after the write was handed over
    bool reset;          // a reset instead of shut-down
  };
  const Case cases[] = {{"shut-down, nothing changed since", false, false},
                        {"shut-down, changed since", true, false},
                        {"reset", true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    rtl_save_slots_reset_state();
    fs::remove_all("saves");
    fill_sram(0);
    RtlReadSram();
    SramWriteGate gate;
    g_sram[0] = 0x01;
    RtlSramFlushTick(0);
    ASSERT_EQ(RtlSramFlushTick(kRtlSramQuietMs), 1);
    ASSERT_TRUE(gate.holding());
    const std::vector<uint8_t> handed = sram();
    if (c.changed_after) {
      g_sram[0] = 0x02;
      RtlSramFlushTick(kRtlSramQuietMs + kFrameMs);
      if (c.reset) {
        ASSERT_EQ(RtlSramFlushTick(kRtlSramQuietMs + kRtlSramGapMs), 1);  // waiting behind the held one
      }
    }
    // The write held at the gate goes on a little later, from elsewhere.
    std::thread opener([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      gate.open();
    });
    if (c.reset)
      rtl_save_slots_reset_state();
    else
      EXPECT_EQ(RtlWriteSramChanges(), 1);
    opener.join();
    EXPECT_FALSE(gate.timed_out());
    const std::vector<uint8_t> now = sram();
    if (c.reset) {
      EXPECT_EQ(gate.published(), std::vector<std::vector<uint8_t>>{handed});
      EXPECT_EQ(file("saves/save.srm"), handed);
    } else if (c.changed_after) {
      EXPECT_EQ(gate.published(), (std::vector<std::vector<uint8_t>>{handed, now}));
      EXPECT_EQ(file("saves/save.srm"), now);
    } else {
      EXPECT_EQ(gate.published(), std::vector<std::vector<uint8_t>>{handed}) << "written twice";
      EXPECT_EQ(file("saves/save.srm"), now);
    }
  }
}

// A second instance on the same saves folder: the first holds the folder's
// lock (here the test, as the other process would); this one plays on, loads
// what is there, and writes no save RAM, save state or copy.
TEST_F(SramFlushTest, AFolderAnotherInstanceOwnsIsNeverWritten) {
  fs::create_directories("saves");
  const std::vector<uint8_t> theirs(8192, 0x44);
  ASSERT_TRUE(write_file_bytes("saves/save.srm", theirs));
  PlatformFileLock other;
  ASSERT_EQ(platform_lock("saves", PlatformLockMode::kExclusive, kLockTryOnce, &other), PlatformLockResult::kTaken);
  testing::internal::CaptureStderr();
  EXPECT_EQ(RtlClaimSaveDir(), 0);
  const std::string notice = testing::internal::GetCapturedStderr();
  EXPECT_EQ(notice.rfind("another instance is using saves/; this run's battery saves and save states are not "
                         "written\n", 0), 0u) << notice;
  EXPECT_STREQ(RtlSaveDirScreenNotice(), "No saves: another instance uses saves/");
  RtlReadSram();
  EXPECT_EQ(sram(), theirs);  // loading still works
  g_sram[0] = 0x55;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_TRUE(play(0, 10000).empty());
  EXPECT_EQ(RtlWriteSram(), 0);
  EXPECT_EQ(RtlWriteSramChanges(), 0);
  EXPECT_EQ(RtlSaveLoad(1, 3), 0);
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[saves] saves/save.srm not written: another instance is using saves/"), std::string::npos)
      << err;
  EXPECT_EQ(file("saves/save.srm"), theirs);
  std::vector<std::string> names;
  platform_list_dir("saves", &names);
  EXPECT_EQ(names, std::vector<std::string>{"save.srm"}) << "wrote into the other instance's folder";

  // Once the other instance has ended, the folder is this one's.
  platform_unlock(&other);
  EXPECT_EQ(RtlClaimSaveDir(), 1);
  EXPECT_EQ(RtlSaveDirWritable(), 1);
  EXPECT_EQ(RtlWriteSram(), 1);
  EXPECT_EQ(file("saves/save.srm"), sram());
  // And a third claimant finds it held.
  PlatformFileLock third;
  EXPECT_EQ(platform_lock("saves", PlatformLockMode::kExclusive, kLockTryOnce, &third), PlatformLockResult::kBusy);
}

// The lock a restart hands on (its descriptor named by TARVEX_SAVES_LOCK_FD,
// shared with the process that held it): taken over only when it is a held
// lock on the save root itself; anything else is let go, and the folder is
// claimed as without one. The name never outlives the claim.
TEST_F(SramFlushTest, AHandedLockIsTakenOverOnlyWhenItHoldsTheSaveRoot) {
  fs::create_directories("saves");
  fs::create_directories("elsewhere");
  const char *const name = "TARVEX_SAVES_LOCK_FD";
  struct Case {
    const char *what;
    int claim;          // RtlClaimSaveDir's answer
    bool taken_over;    // the handed descriptor is this run's lock
    bool handed_open;   // the handed descriptor is still open afterwards
  };
  const Case cases[] = {
      {"the held lock on saves/", 1, true, true},
      {"a descriptor of another folder", 1, false, false},
      {"saves/ while another instance holds it", 0, false, false},
      {"a descriptor that is no folder", 1, false, true},
      {"no such descriptor", 1, false, false},
      {"not a number", 1, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    rtl_save_slots_reset_state();
    PlatformFileLock parent, other;
    int handed = -1;
    std::string text;
    if (!strcmp(c.what, "the held lock on saves/")) {
      ASSERT_EQ(platform_lock("saves", PlatformLockMode::kExclusive, kLockTryOnce, &parent), PlatformLockResult::kTaken);
      handed = dup(parent.fd);
    } else if (!strcmp(c.what, "a descriptor of another folder")) {
      handed = open("elsewhere", O_RDONLY | O_DIRECTORY);
    } else if (!strcmp(c.what, "saves/ while another instance holds it")) {
      ASSERT_EQ(platform_lock("saves", PlatformLockMode::kExclusive, kLockTryOnce, &other), PlatformLockResult::kTaken);
      handed = open("saves", O_RDONLY | O_DIRECTORY);
    } else if (!strcmp(c.what, "a descriptor that is no folder")) {
      ASSERT_TRUE(write_file_bytes("plain.bin", {1, 2, 3}));
      handed = open("plain.bin", O_RDONLY);
    } else if (!strcmp(c.what, "no such descriptor")) {
      text = "999";
    } else {
      text = "3x";
    }
    if (handed >= 0) {
      // Numbered high, so that a descriptor the claim opens itself never
      // reuses the number of one it let go.
      const int high = fcntl(handed, F_DUPFD, 500);
      close(handed);
      handed = high;
      text = std::to_string(handed);
    }
    platform_setenv(name, text.c_str());
    env_switch_forget(kEnvSavesLockFd);
    platform_unlock(&parent);  // the process that handed it on ends
    testing::internal::CaptureStderr();
    EXPECT_EQ(RtlClaimSaveDir(), c.claim);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(platform_getenv(name), nullptr);
    EXPECT_EQ(RtlSaveDirLockFd() == handed && handed >= 0, c.taken_over) << err;
    if (handed >= 0) {
      EXPECT_EQ(fcntl(handed, F_GETFD) >= 0, c.handed_open) << err;
      if (c.handed_open && !c.taken_over) close(handed);
    }
    if (c.claim) {
      PlatformFileLock third;
      EXPECT_EQ(platform_lock("saves", PlatformLockMode::kExclusive, kLockTryOnce, &third), PlatformLockResult::kBusy);
    }
    if (c.taken_over) {
      EXPECT_EQ(fcntl(handed, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    }
  }
  rtl_save_slots_reset_state();
}

}  // namespace
