// File pickers through a stand-in dialog helper on PATH: what the helper is
// given, the extension check, buffers, no helper at all, and the self-test.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "../host_io/program_harness.h"
#include "launcher/platform/launcher_pickers.h"
#include "services/message_box.h"
#include "support/bounded_child.h"
#include "support/test_files.h"

namespace {

// A folder on PATH holding a stand-in "zenity" that records its arguments,
// one per line, and answers with the text in `answer` (exit 1 when the file
// is empty: cancelled).
struct HelperOnPath {
  TempDir dir{"launcher_picker"};
  ScopedEnv env;
  std::string args_file, answer_file;
  explicit HelperOnPath(const char *name = "zenity") {
    args_file = dir.path + "/args";
    answer_file = dir.path + "/answer";
    std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args_file +
                         "'\n[ -s '" + answer_file + "' ] || exit 1\n/bin/cat '" + answer_file + "'\n";
    std::string path = dir.path + "/" + name;
    write_text_file(path, script);
    chmod(path.c_str(), 0755);
    env.Set("PATH", dir.path.c_str());  // no real dialog helper can answer instead
  }
  void answer(const std::string &path) { write_text_file(answer_file, path.empty() ? "" : path + "\n"); }
  std::vector<std::string> args() { return lines_of(read_text_file(args_file)); }
};

TEST(LauncherPickers, TheHelperGetsTitleAndPatternsUnchanged) {
  HelperOnPath h;
  h.answer("/games/Disc One.CUE");
  const char *patterns[] = {"*.cue", "*.bin"};
  char buf[256];
  const char *title = "Pick \"it\"; $HOME `x`";
  EXPECT_EQ(launcher_try_pick_file(title, patterns, 2, "Disc $images; \"all\"", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "/games/Disc One.CUE");
  std::vector<std::string> want = {"--file-selection", std::string("--title=") + title,
                                   "--file-filter=Disc $images; \"all\" | *.cue *.bin"};
  EXPECT_EQ(h.args(), want);

  EXPECT_EQ(launcher_try_pick_save_file(nullptr, nullptr, 0, nullptr, buf, sizeof buf), 1);
  want = {"--file-selection", "--title=Save file", "--save", "--confirm-overwrite"};
  EXPECT_EQ(h.args(), want);
  h.answer("/saves");
  EXPECT_EQ(launcher_try_pick_folder("", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "/saves");
  want = {"--file-selection", "--title=Select folder", "--directory"};
  EXPECT_EQ(h.args(), want);
}

TEST(LauncherPickers, KdialogWhenZenityIsMissing) {
  HelperOnPath h("kdialog");
  h.answer("/roms/game.sfc");
  const char *patterns[] = {"*.sfc", "*.smc"};
  char buf[64];
  EXPECT_EQ(launcher_native_file_picker_available(), 1);
  EXPECT_EQ(launcher_try_pick_file("Select game file", patterns, 2, "SNES games", buf, sizeof buf), 1);
  std::vector<std::string> want = {"--title", "Select game file", "--getopenfilename", ".", "*.sfc *.smc|SNES games"};
  EXPECT_EQ(h.args(), want);
}

TEST(LauncherPickers, ExtensionCheckAndBuffers) {
  HelperOnPath h;
  const char *cue_bin[] = {"*.cue", "*.bin"};
  char buf[16];
  // A refused type: a warning, an empty buffer and 0.
  h.answer("/games/disc.iso");
  testing::internal::CaptureStderr();
  EXPECT_EQ(launcher_try_pick_file("Disc", cue_bin, 2, nullptr, buf, sizeof buf), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(buf, "");
  EXPECT_NE(err.find("That file type is not allowed for this picker."), std::string::npos) << err;
  EXPECT_EQ(launcher_pick_file("Disc", cue_bin, 2, nullptr, buf, sizeof buf), 0);
  // A long path is cut to the buffer and still chosen; a save dialog does
  // not check the type.
  h.answer("/a/very/long/folder/disc.iso");
  EXPECT_EQ(launcher_try_pick_save_file("Disc", cue_bin, 2, nullptr, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "/a/very/long/fo");
  // Bad buffers open no dialog.
  h.answer("/x.cue");
  remove(h.args_file.c_str());
  EXPECT_EQ(launcher_try_pick_file("Disc", cue_bin, 2, nullptr, buf, 0), -1);
  EXPECT_EQ(launcher_try_pick_folder("Disc", nullptr, 16), -1);
  EXPECT_EQ(launcher_pick_file("Disc", cue_bin, 2, nullptr, buf, 0), 0);
  EXPECT_FALSE(file_exists(h.args_file));
  // Cancelled (the helper answers nothing).
  h.answer("");
  strcpy(buf, "old");
  EXPECT_EQ(launcher_try_pick_file("Disc", cue_bin, -3, nullptr, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
}

// The refused type's warning is a box over the launcher's window, and
// nothing else: without that window (as in this test program, and under a
// display at that) it is the line on standard error alone, and the call
// returns at once instead of waiting on a box nobody sees.
struct PickerBox {
  std::string title, text;
  int count = 0;
};
PickerBox g_picker_box;

bool stand_in_box(MessageBoxKind, const char *title, const char *text, SDL_Window *) {
  g_picker_box.title = title;
  g_picker_box.text = text;
  g_picker_box.count++;
  return true;
}

TEST(LauncherPickers, RefusedTypeOpensABoxOnlyOverTheLaunchersWindow) {
  XServer x(640, 480);  // before the stand-in's PATH hides Xvfb
  if (x.display().empty()) GTEST_SKIP() << "no X server can be started: " << x.why();
  HelperOnPath h;
  h.answer("/games/disc.iso");
  const char *cue_bin[] = {"*.cue", "*.bin"};
  char buf[32];
  {
    ScopedEnv display("DISPLAY", x.display().c_str());
    ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    const int rc = run_in_bounded_child([&] {
      return launcher_try_pick_file("Disc", cue_bin, 2, nullptr, buf, sizeof buf) == 0 && buf[0] == 0 ? 0 : 1;
    });
    EXPECT_EQ(rc, 0) << "128 + SIGALRM (142): the warning waited on a box";
  }
  // Over the launcher's window: the box, with the picker's title.
  g_picker_box = PickerBox{};
  message_box_set_show_hook(stand_in_box);
  int owner = 0;
  message_box_set_owner(reinterpret_cast<SDL_Window *>(&owner));
  testing::internal::CaptureStderr();
  EXPECT_EQ(launcher_try_pick_file("Disc", cue_bin, 2, nullptr, buf, sizeof buf), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  message_box_set_owner(nullptr);
  message_box_set_show_hook(nullptr);
  EXPECT_EQ(g_picker_box.count, 1);
  EXPECT_EQ(g_picker_box.title, "Disc");
  EXPECT_EQ(g_picker_box.text.rfind("That file type is not allowed for this picker.", 0), 0u) << g_picker_box.text;
  EXPECT_NE(err.find("launcher: Disc: That file type is not allowed"), std::string::npos) << err;
}

TEST(LauncherPickers, ExtensionRules) {
  const char *cue[] = {"*.cue"};
  const char *any[] = {"", nullptr, "*.*"};
  const char *star[] = {"*"};
  const char *odd[] = {"cue", "*.", "*"};
  struct Case {
    const char *path;
    const char *const *patterns;
    int count;
    bool ok;
  } cases[] = {
      {"/g/DISC.CUE", cue, 1, true},   {"/g/disc.cue2", cue, 1, false}, {"/g/disc", cue, 1, false},
      {"C:\\g\\Disc.Cue", cue, 1, true}, {"/g.cue/disc", cue, 1, false}, {"/g.cue/disc", any, 3, true},
      {"/g.cue/disc", star, 1, true},  {"/g/disc.iso", odd, 2, false},  {"/g/disc.iso", odd, 3, true},
      {"/g\\x/a.b.cue", cue, 1, true}, {"a/b\\c.cue", cue, 1, true},    {"/g/.cue", cue, 1, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(launcher_picker_extension_ok(c.path, c.patterns, c.count), c.ok) << c.path;
}

TEST(LauncherPickers, NoHelperMeansUnavailableAndTheSelfTestSaysSo) {
  TempDir empty("launcher_nopicker");
  ScopedEnv env("PATH", empty.path.c_str());
  char buf[32] = "old";
  EXPECT_EQ(launcher_native_file_picker_available(), 0);
  EXPECT_EQ(launcher_try_pick_file(nullptr, nullptr, 0, nullptr, buf, sizeof buf), -1);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(launcher_pick_rom(buf, sizeof buf), 0);

  for (const char *off : {"", "0", "false"}) {
    ScopedEnv e("RECOMP_UI_PICKER_SELFTEST", off);
    EXPECT_EQ(launcher_file_picker_selftest(), 0) << off;
  }
  ScopedEnv on("RECOMP_UI_PICKER_SELFTEST", "1");
  testing::internal::CaptureStdout();
  EXPECT_EQ(launcher_file_picker_selftest(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[picker-selftest] native_available=0\n[picker-selftest] result=0 path=[]\n"
            "[picker-selftest] builtin_fallback=yes\n");
}

TEST(LauncherPickers, SelfTestWithAHelper) {
  HelperOnPath h;
  h.answer("/roms/Game (U).sfc");
  ScopedEnv on("RECOMP_UI_PICKER_SELFTEST", "yes");
  testing::internal::CaptureStdout();
  EXPECT_EQ(launcher_file_picker_selftest(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[picker-selftest] native_available=1\n[picker-selftest] result=1 path=[/roms/Game (U).sfc]\n"
            "[picker-selftest] builtin_fallback=no\n");
  std::vector<std::string> want = {"--file-selection", "--title=Select game file"};
  EXPECT_EQ(h.args(), want);
}

// A helper that is installed but cannot answer: it does not start, or it
// ends with an error code, is a failure of the desktop dialog (-1, so the
// built-in browser serves); only exit 1 is the player's cancel.
TEST(LauncherPickers, AHelperThatFailsIsNotACancel) {
  struct Case {
    const char *name;
    const char *script;  // the stand-in zenity's text
    int mode;            // its permissions
    int result;
  } cases[] = {
      {"exits 2", "#!/bin/sh\nexit 2\n", 0755, -1},
      {"reports an error (-1)", "#!/bin/sh\nexit 255\n", 0755, -1},
      {"times out", "#!/bin/sh\nexit 5\n", 0755, -1},
      {"killed", "#!/bin/sh\nkill -TERM $$\n", 0755, -1},
      {"has no interpreter", "#!/no/such/interpreter\n", 0755, -1},
      {"is not executable", "#!/bin/sh\necho /roms/game.sfc\n", 0644, -1},
      {"cancelled", "#!/bin/sh\nexit 1\n", 0755, 0},
      {"cancelled after printing", "#!/bin/sh\necho /roms/game.sfc\nexit 1\n", 0755, 0},
      {"answered nothing", "#!/bin/sh\nexit 0\n", 0755, 0},
      {"answered", "#!/bin/sh\necho /roms/game.sfc\n", 0755, 1},
  };
  TempDir dir("launcher_broken_picker");
  ScopedEnv env("PATH", dir.path.c_str());
  const std::string helper = dir.path + "/zenity";
  for (const Case &c : cases) {
    ASSERT_TRUE(write_text_file(helper, c.script));
    ASSERT_EQ(chmod(helper.c_str(), c.mode), 0);
    char buf[64] = "old";
    EXPECT_EQ(launcher_try_pick_file("Select game file", nullptr, 0, nullptr, buf, sizeof buf), c.result) << c.name;
    EXPECT_STREQ(buf, c.result == 1 ? "/roms/game.sfc" : "") << c.name;
    EXPECT_EQ(launcher_try_pick_save_file("Save", nullptr, 0, nullptr, buf, sizeof buf), c.result) << c.name;
    EXPECT_EQ(launcher_try_pick_folder("Folder", buf, sizeof buf), c.result) << c.name;
  }
}

}  // namespace
