// Every writer of a player's file, as the player may keep that file: a
// plain file, a symbolic link to a file in another folder (a synced
// folder), a link whose file is not there yet, and a file of mode 600. The
// new bytes reach the file the link names, the link stays a link, the
// temporary file and the ".bak" lie beside the linked file, and a replaced
// file keeps its permission bits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "../snapshot/snapshot_fixture.h"
#include "host/config_file.h"
#include "launcher/binds/keybinds.h"
#include "mods/mod_runtime.h"
#include "runtime/rtl_io.h"
#include "services/host_paths.h"
#include "services/keybinds.h"
#include "services/save_slots.h"
#include "services/snapshot.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

// Where the player keeps the file.
enum class Kept { kPlain, kLinked, kLinkedNotYet, kMode600 };

const char *kept_name(Kept k) {
  switch (k) {
    case Kept::kPlain: return "a plain file";
    case Kept::kLinked: return "a link to a file in another folder";
    case Kept::kLinkedNotYet: return "a link to a file not there yet";
    case Kept::kMode600: return "a file of mode 600";
  }
  return "?";
}

// One writer: the file it writes (relative to the test's folder, one folder
// deep), the file's text before, the write itself and what the file holds
// after it.
struct PlayerFileWriter {
  const char *what;
  const char *path;
  std::string before;
  std::function<bool()> write;
  // The file that was written (the link's one); `existed`: it held `before`.
  std::function<bool(const std::string &file, bool existed)> holds_new;
  bool keeps_bak;                                           // the old image becomes "<file>.bak"
};

constexpr size_t kSramBytes = 8192;
// A section of the player's own in a keybinds.ini, which the stores keep.
const char kForeign[] = "[mine]\nkey = 1\n";
bool kept_foreign(const std::string &file) { return read_text_file(file).find(kForeign) != std::string::npos; }
// The key each store write binds: another one every write, so that no write
// finds its key bound already (the stores keep their table between reads).
int s_key = 30;

class PlayerFilesTest : public SnapshotMachineTest {
 protected:
  void SetUp() override {
    SnapshotMachineTest::SetUp();
    ASSERT_EQ(g_sram_size, (int32_t)kSramBytes);
  }
  void TearDown() override {
    tarvex_run_dir_set(nullptr);
    SnapshotMachineTest::TearDown();
  }
  static std::string sram_text(char fill) { return std::string(kSramBytes, fill); }
  void check(const PlayerFileWriter &w, Kept kept, mode_t mask);

  std::vector<PlayerFileWriter> writers() {
    std::vector<PlayerFileWriter> w;
    // Save RAM at shut-down (or any direct write), and the write-back while
    // the game runs.
    auto sram_holds_new = [](const std::string &f, bool) { return read_text_file(f) == sram_text('\x22'); };
    w.push_back({"save RAM (RtlWriteSram)", "saves/save.srm", sram_text('\x11'),
                 [] {
                   memset(g_sram, 0x11, kSramBytes);
                   RtlReadSram();
                   memset(g_sram, 0x22, kSramBytes);
                   return RtlWriteSram() == 1;
                 },
                 sram_holds_new, true});
    w.push_back({"save RAM (written during play)", "saves/save.srm", sram_text('\x11'),
                 [] {
                   memset(g_sram, 0x11, kSramBytes);
                   RtlReadSram();
                   memset(g_sram, 0x22, kSramBytes);
                   RtlSramFlushTick(1000);
                   if (!RtlSramFlushTick(1000 + kRtlSramQuietMs)) return false;
                   RtlSramFlushWait();
                   return RtlSramFlushCount() == 1;
                 },
                 sram_holds_new, true});
    w.push_back({"save-state slot", "saves/save3.sav", "an older state",
                 [] { return RtlSaveLoad(1, 3) == 1; },
                 [](const std::string &f, bool) {
                   const std::string t = read_text_file(f);
                   uint32_t magic = 0;
                   if (t.size() < 64) return false;
                   memcpy(&magic, t.data(), 4);
                   return magic == kRtlSnapshotMagic && RtlLoadSnapshot(f.c_str()) == 1;
                 },
                 false});
    w.push_back({"config.ini (the host's in-place writer)", "here/config.ini", "[Sound]\nVolume = 80\n# mine\n",
                 [] {
                   g_config.Volume = 37;
                   return UpdateConfigFile("here/config.ini", kConfigUpdate_Volume) == 1;
                 },
                 [](const std::string &f, bool existed) {
                   const std::string t = read_text_file(f);
                   return existed ? t == "[Sound]\nVolume = 37\n# mine\n" : t.find("Volume = 37\n") != std::string::npos;
                 },
                 false});
    // The keyboard stores: a key changed and saved, then the file the link
    // names read back by a store of its own folder.
    w.push_back({"keybinds.ini (the host's store)", "here/keybinds.ini", kForeign,
                 [] {
                   keybinds_init("here/korvalen");
                   if (!keybinds_set_button(1, 0, ++s_key)) return false;
                   return keybinds_save() == 1;
                 },
                 [](const std::string &f, bool existed) {
                   const std::string program = fs::path(f).parent_path().string() + "/korvalen";
                   keybinds_init(program.c_str());
                   return keybinds_get_button(1, 0) == s_key && (!existed || kept_foreign(f));
                 },
                 false});
    w.push_back({"keybinds.ini (the launcher's store)", "here/keybinds.ini", kForeign,
                 [] {
                   recompui_keybinds_init("here/korvalen");
                   recompui_keybinds_set_button(0, 0, (uint32_t)++s_key);
                   return recompui_keybinds_save() == 1;
                 },
                 [](const std::string &f, bool existed) {
                   const std::string program = fs::path(f).parent_path().string() + "/korvalen";
                   recompui_keybinds_init(program.c_str());
                   return recompui_keybinds_get_button(0, 0) == (uint32_t)s_key && (!existed || kept_foreign(f));
                 },
                 false});
    w.push_back({"rom.cfg", "here/rom.cfg", "/old/game.sfc\n",
                 [] {
                   tarvex_run_dir_set("here");
                   return tarvex_rom_cache_write("/new/game.sfc") == 1;
                 },
                 [](const std::string &f, bool) { return read_text_file(f) == "/new/game.sfc\n"; }, false});
    w.push_back({"state.toml", "here/state.toml", "# an older selection\n",
                 [] {
                   Tarvex::Runtime runtime;
                   runtime.root = "here";
                   std::string error;
                   return Tarvex::save_state(runtime, &error);
                 },
                 [](const std::string &f, bool) {
                   Tarvex::Runtime runtime;
                   return read_text_file(f) == Tarvex::state_text(runtime);
                 },
                 false});
    return w;
  }
};

// One writer and one way of keeping its file (a failed check ends only this case).
void PlayerFilesTest::check(const PlayerFileWriter &w, Kept kept, mode_t mask) {
  SCOPED_TRACE(std::string(w.what) + " to " + kept_name(kept));
  rtl_save_slots_reset_state();
  for (const char *dir : {"saves", "here", "cloud"}) fs::remove_all(dir);
  for (const char *dir : {"saves", "here", "cloud"}) fs::create_directories(dir);
  const std::string path = w.path;
  const std::string name = fs::path(path).filename().string();
  const std::string link_text = "../cloud/" + name;
  const bool linked = kept == Kept::kLinked || kept == Kept::kLinkedNotYet;
  const std::string file = linked ? "cloud/" + name : path;
  if (kept != Kept::kLinkedNotYet) {
    ASSERT_TRUE(write_text_file(file, w.before));
  }
  if (linked) {
    ASSERT_EQ(symlink(link_text.c_str(), path.c_str()), 0);
  }
  // A linked file of mode 640: the mode is kept through the link too.
  const mode_t mode = kept == Kept::kMode600 ? 0600 : kept == Kept::kLinked ? 0640 : 0644;
  if (kept != Kept::kLinkedNotYet) {
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
  }

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const bool wrote = w.write();
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(wrote) << err;

  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  if (linked) {
    ASSERT_TRUE(S_ISLNK(st.st_mode)) << "the link became a file of its own";
    char text[256] = {};
    ASSERT_GT(readlink(path.c_str(), text, sizeof text - 1), 0);
    EXPECT_STREQ(text, link_text.c_str()) << "the link points elsewhere now";
  } else {
    EXPECT_TRUE(S_ISREG(st.st_mode));
  }
  EXPECT_TRUE(w.holds_new(file, kept != Kept::kLinkedNotYet))
      << "the new bytes did not reach " << file << ":\n" << read_text_file(file);
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  const mode_t made = kept == Kept::kLinkedNotYet ? (0644 & ~mask) : mode;  // a new file: as every new one
  EXPECT_EQ(st.st_mode & 07777, made) << std::oct << (st.st_mode & 07777);
  // Nothing of the write is left in either folder, and the old image,
  // where the writer keeps one, lies beside the file it was.
  EXPECT_TRUE(temp_files_left(path).empty());
  EXPECT_TRUE(temp_files_left(file).empty());
  EXPECT_TRUE(temp_files_left(file + ".bak").empty());
  if (linked) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".bak"))) << "a .bak beside the link";
  }
  if (w.keeps_bak && kept != Kept::kLinkedNotYet) {
    EXPECT_EQ(read_text_file(file + ".bak"), w.before);
    ASSERT_EQ(stat((file + ".bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

TEST_F(PlayerFilesTest, EveryWriterWritesThroughALinkAndKeepsTheMode) {
  const mode_t mask = umask(022);
  umask(mask);
  for (const PlayerFileWriter &w : writers())
    for (const Kept kept : {Kept::kPlain, Kept::kLinked, Kept::kLinkedNotYet, Kept::kMode600}) check(w, kept, mask);
}

}  // namespace
