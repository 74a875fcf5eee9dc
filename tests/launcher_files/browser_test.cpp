// Pick requests and the built-in browser without a window: which road a
// request takes, the listing with its matching and sorting, the start
// folder, and the finish rules of the three kinds, including the
// overwrite confirmation.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/ui/launcher_browser.h"
#include "launcher/ui/launcher_pick.h"
#include "support/test_files.h"
#include "fake_pickers.h"

namespace {

class Pick : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_pickers_reset();
    g_native_picker_failed = false;
    g_picker = BuiltinPickerState{};
  }
  void TearDown() override {
    ui_pick_set_platform(nullptr);
    g_picker = BuiltinPickerState{};
    g_native_picker_failed = false;
  }
  // A request whose answers are recorded.
  PickRequest request(int kind) {
    PickRequest r;
    r.kind = kind;
    r.done = [this](const char *p) { answers.push_back(p ? p : "(null)"); };
    return r;
  }
  std::vector<std::string> answers;
  TempDir dir{"picker"};
};

TEST_F(Pick, TheDesktopDialogAnswersAtOnceAndACancelGivesNull) {
  g_fake.result = 1;
  g_fake.answer = "/roms/game.sfc";
  PickRequest r = request(kPickOpen);
  r.patterns = {"*.sfc", "*.smc"};
  r.filter_label = "SNES ROMs";
  ui_pick(nullptr, std::move(r));
  g_fake.result = 0;
  ui_pick(nullptr, request(kPickSave));
  ASSERT_EQ(answers, (std::vector<std::string>{"/roms/game.sfc", "(null)"}));
  ASSERT_EQ(g_fake.calls.size(), 2u);
  EXPECT_EQ(g_fake.calls[0], "file|(null)|*.sfc,*.smc|SNES ROMs");
  EXPECT_EQ(g_fake.calls[1], "save|(null)||(null)");
  EXPECT_FALSE(g_picker.open);
  EXPECT_FALSE(g_native_picker_failed);
  // An empty completion is valid; a folder request passes no patterns.
  PickRequest folder = request(kPickFolder);
  folder.done = nullptr;
  folder.title = "Music folder";
  folder.patterns = {"*.pcm"};
  folder.filter_label = "ignored";
  ui_pick(nullptr, std::move(folder));
  EXPECT_EQ(g_fake.calls[2], "folder|Music folder");
  ui_pick_file(nullptr, nullptr, {}, nullptr, nullptr);
  EXPECT_EQ(g_fake.calls[3], "file|(null)||(null)");
}

TEST_F(Pick, KindFiveReachesTheBrowserWithTheFailedFlag) {
  ui_pick(nullptr, request(5));
  EXPECT_TRUE(g_fake.calls.empty());  // no dialog serves kind 5
  EXPECT_TRUE(g_native_picker_failed);
  ASSERT_TRUE(g_picker.open);
  EXPECT_STREQ(g_picker.title, "Select file");  // treated as an open
  EXPECT_STREQ(builtin_picker_finish_label(), "Use selected file");
  EXPECT_TRUE(answers.empty());
  // After a failure the next request still tries the desktop first.
  g_fake.result = 1;
  g_fake.answer = "/x.sfc";
  ui_pick(nullptr, request(kPickOpen));
  EXPECT_EQ(g_fake.calls.size(), 1u);
  // A dialog that cannot run hands the request on as well.
  g_fake.result = -1;
  ui_pick(nullptr, request(kPickOpen));
  EXPECT_TRUE(g_picker.open);
  // Cancel gives null and closes the browser.
  builtin_picker_finish(nullptr);
  EXPECT_FALSE(g_picker.open);
  EXPECT_EQ(answers, (std::vector<std::string>{"/x.sfc", "(null)"}));
}

TEST_F(Pick, WithoutDesktopDialogsEveryRequestGoesToTheBrowser) {
  g_fake.available = 0;
  ui_pick(nullptr, request(kPickFolder));
  EXPECT_TRUE(g_fake.calls.empty());
  EXPECT_TRUE(g_picker.open);
  EXPECT_FALSE(g_native_picker_failed);
  EXPECT_STREQ(g_picker.title, "Select folder");
  // A second request replaces the first, whose completion is never called.
  ui_pick(nullptr, request(kPickSave));
  EXPECT_STREQ(g_picker.title, "Save file");
  builtin_picker_finish("/saves/a.srm");
  EXPECT_EQ(answers, (std::vector<std::string>{"/saves/a.srm"}));
}

TEST_F(Pick, ACompletionMayOpenTheNextRequestAtOnce) {
  g_fake.available = 0;
  PickRequest first = request(kPickOpen);
  first.done = [this](const char *) {
    PickRequest next = request(kPickFolder);
    next.title = "Second";
    ui_pick(nullptr, std::move(next));
  };
  ui_pick(nullptr, std::move(first));
  builtin_picker_finish(nullptr);
  EXPECT_TRUE(g_picker.open);
  EXPECT_STREQ(g_picker.title, "Second");
}

TEST_F(Pick, MatchingFollowsThePatternTable) {
  struct Case {
    std::vector<std::string> patterns;
    const char *name;
    bool match;
  } cases[] = {
      {{}, "anything.bin", true},
      {{"*.sfc"}, "Game.SFC", true},
      {{"*.sfc"}, "x.sfc", true},
      {{"*.sfc"}, "game.sfc.bak", false},
      {{"*.SFC", "*.smc"}, "game.smc", true},
      {{"*.tar.gz"}, "pack.TAR.GZ", true},
      {{"*.tar.gz"}, "pack.gz", false},
      {{"*"}, "README", true},
      {{"*.*"}, "README", true},
      {{""}, "any", true},
      {{"GAME.SFC"}, "game.sfc", true},
      {{"GAME.SFC"}, "other.sfc", false},
      {{"g?me.sfc"}, "game.sfc", false},
      {{"g*.sfc"}, "game.sfc", false},
      {{"g*.sfc"}, "g*.sfc", true},
  };
  for (const Case &c : cases) {
    g_picker.patterns = c.patterns;
    EXPECT_EQ(builtin_picker_matches(std::string("/some/dir/") + c.name), c.match) << c.name;
  }
}

TEST_F(Pick, TheListingKeepsFoldersFirstAndSortsByLoweredNames) {
  for (const char *f : {"Beta.sfc", "alpha2.sfc", "notes.txt", "Zed.SMC", ".hidden.sfc"})
    ASSERT_TRUE(write_text_file(dir.path + "/" + f, "x"));
  for (const char *d : {"zfolder", "Afolder", "beta"}) ASSERT_EQ(mkdir((dir.path + "/" + d).c_str(), 0755), 0);
  ASSERT_EQ(symlink((dir.path + "/nowhere.sfc").c_str(), (dir.path + "/broken.sfc").c_str()), 0);
  ASSERT_EQ(symlink((dir.path + "/Beta.sfc").c_str(), (dir.path + "/link.sfc").c_str()), 0);
  ASSERT_EQ(symlink((dir.path + "/beta").c_str(), (dir.path + "/linkdir").c_str()), 0);
  g_fake.available = 0;
  PickRequest r = request(kPickOpen);
  r.patterns = {"*.sfc", "*.smc"};
  r.start_path = dir.path;
  ui_pick(nullptr, std::move(r));
  std::vector<std::string> names;
  for (const PickerEntry &e : builtin_picker_list())
    names.push_back((e.is_folder ? "[D]" : "") + e.path.substr(dir.path.size() + 1));
  EXPECT_EQ(names, (std::vector<std::string>{"[D]Afolder", "[D]beta", "[D]linkdir", "[D]zfolder", ".hidden.sfc",
                                             "alpha2.sfc", "Beta.sfc", "link.sfc", "Zed.SMC"}));
  EXPECT_STREQ(g_picker.error, "");
  // Folder mode keeps only folders; a folder that cannot be opened shows an
  // empty list with a message, and Enter on it says it does not exist.
  g_picker.kind = kPickFolder;
  EXPECT_EQ(builtin_picker_list().size(), 4u);
  snprintf(g_picker.folder, sizeof g_picker.folder, "%s/missing", dir.path.c_str());
  EXPECT_TRUE(builtin_picker_list().empty());
  EXPECT_STREQ(g_picker.error, "Unable to open this folder.");
  builtin_picker_folder_entered();
  EXPECT_STREQ(g_picker.error, "That folder does not exist or cannot be opened.");
  snprintf(g_picker.folder, sizeof g_picker.folder, "%s", dir.path.c_str());
  builtin_picker_list();
  EXPECT_STREQ(g_picker.error, "That folder does not exist or cannot be opened.");  // stays until an action
  builtin_picker_folder_entered();
  EXPECT_STREQ(g_picker.error, "");
}

// Folders that cannot be opened: the list is empty with a message and the
// browser stays usable. The test may run as root, which reads any folder,
// so the failures come from paths that are not folders at all; a folder
// without read permission shows an empty list without a message, checked
// where the permission is really refused.
TEST_F(Pick, AFolderThatCannotBeOpenedShowsAnEmptyListAndAMessage) {
  ASSERT_TRUE(write_text_file(dir.path + "/game.sfc", "x"));
  ASSERT_EQ(symlink((dir.path + "/gone").c_str(), (dir.path + "/dangling").c_str()), 0);
  ASSERT_EQ(symlink((dir.path + "/game.sfc").c_str(), (dir.path + "/to_a_file").c_str()), 0);
  g_fake.available = 0;
  PickRequest r = request(kPickOpen);
  r.patterns = {"*.sfc"};
  r.start_path = dir.path;
  ui_pick(nullptr, std::move(r));
  for (const char *name : {"game.sfc", "dangling", "to_a_file", "dangling/inner"}) {
    snprintf(g_picker.folder, sizeof g_picker.folder, "%s/%s", dir.path.c_str(), name);
    g_picker.error[0] = 0;
    EXPECT_TRUE(builtin_picker_list().empty()) << name;
    EXPECT_STREQ(g_picker.error, "Unable to open this folder.") << name;
    builtin_picker_folder_entered();
    EXPECT_STREQ(g_picker.error, "That folder does not exist or cannot be opened.") << name;
    EXPECT_TRUE(g_picker.open) << name;
  }
  // Back in a readable folder the list returns; the message stays until an
  // action clears it.
  snprintf(g_picker.folder, sizeof g_picker.folder, "%s", dir.path.c_str());
  ASSERT_EQ(builtin_picker_list().size(), 1u);
  EXPECT_STREQ(g_picker.error, "That folder does not exist or cannot be opened.");
  const std::string locked = dir.path + "/locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  ASSERT_TRUE(write_text_file(locked + "/inside.sfc", "x"));
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  if (access(locked.c_str(), R_OK) != 0) {
    snprintf(g_picker.folder, sizeof g_picker.folder, "%s", locked.c_str());
    g_picker.error[0] = 0;
    EXPECT_TRUE(builtin_picker_list().empty());
    EXPECT_STREQ(g_picker.error, "");
  }
  chmod(locked.c_str(), 0755);
}

TEST_F(Pick, UpAndHomeMoveTheFolderAndClearTheName) {
  ScopedEnv env("HOME", dir.path.c_str());
  env.Set("RECOMP_APPIMAGE_PATH", nullptr);
  g_fake.available = 0;
  ui_pick(nullptr, request(kPickSave));
  EXPECT_EQ(std::string(g_picker.folder), dir.path);  // no start path, no model: HOME
  struct Case {
    const char *folder, *after;
  } cases[] = {{"/a/b", "/a"}, {"/a/b/", "/a/b"}, {"/", "/"}, {"relative", "relative"}};
  for (const Case &c : cases) {
    snprintf(g_picker.folder, sizeof g_picker.folder, "%s", c.folder);
    snprintf(g_picker.selected, sizeof g_picker.selected, "%s", "name.srm");
    builtin_picker_up();
    EXPECT_STREQ(g_picker.folder, c.after) << c.folder;
    EXPECT_STREQ(g_picker.selected, strcmp(c.folder, "relative") ? "" : "name.srm") << c.folder;
  }
  snprintf(g_picker.selected, sizeof g_picker.selected, "%s", "x");
  builtin_picker_home();
  EXPECT_EQ(std::string(g_picker.folder), dir.path);
  EXPECT_STREQ(g_picker.selected, "");
  env.Set("HOME", nullptr);
  snprintf(g_picker.folder, sizeof g_picker.folder, "%s", "/");
  builtin_picker_home();
  EXPECT_STREQ(g_picker.folder, "/");
}

TEST_F(Pick, TheStartFolderComesFromTheRequestThenTheRomThenTheEnvironment) {
  const std::string rom = dir.path + "/game.sfc";
  ASSERT_TRUE(write_text_file(rom, "rom"));
  ASSERT_EQ(mkdir((dir.path + "/app").c_str(), 0755), 0);
  auto model = std::make_unique<LauncherModel>();
  memset(model.get(), 0, sizeof *model);
  snprintf(model->rom_path, sizeof model->rom_path, "%s", rom.c_str());
  ScopedEnv env("RECOMP_APPIMAGE_PATH", (dir.path + "/app/Korvalen.AppImage").c_str());
  ASSERT_EQ(mkdir((dir.path + "/home").c_str(), 0755), 0);
  env.Set("HOME", (dir.path + "/home").c_str());
  g_fake.available = 0;
  open_builtin_picker(model.get(), request(kPickOpen));
  EXPECT_EQ(std::string(g_picker.folder), dir.path);
  EXPECT_STREQ(g_picker.selected, "");  // the ROM's folder, but not the ROM as the file asked for
  EXPECT_TRUE(g_picker.focus_name);
  PickRequest named = request(kPickOpen);
  named.start_path = rom;  // the ROM picker names the ROM itself
  open_builtin_picker(model.get(), std::move(named));
  EXPECT_EQ(std::string(g_picker.folder), dir.path);
  EXPECT_EQ(std::string(g_picker.selected), rom);  // the file is already in the name field
  open_builtin_picker(model.get(), request(kPickFolder));
  EXPECT_STREQ(g_picker.selected, "");  // folders never preselect a file
  model->rom_path[0] = 0;
  open_builtin_picker(model.get(), request(kPickOpen));
  EXPECT_EQ(std::string(g_picker.folder), dir.path + "/app");
  env.Set("RECOMP_APPIMAGE_PATH", nullptr);
  open_builtin_picker(model.get(), request(kPickOpen));
  EXPECT_EQ(std::string(g_picker.folder), dir.path + "/home");
  env.Set("HOME", "/no/such/home");  // a candidate that is no folder: the working folder
  open_builtin_picker(model.get(), request(kPickOpen));
  EXPECT_EQ(std::string(g_picker.folder), current_dir());
  PickRequest r = request(kPickOpen);
  r.start_path = dir.path + "/app";
  open_builtin_picker(model.get(), std::move(r));
  EXPECT_EQ(std::string(g_picker.folder), dir.path + "/app");
}

TEST_F(Pick, ASaveNameThatExistsAsksOverwriteAndASecondPressConfirms) {
  ASSERT_TRUE(write_text_file(dir.path + "/card.mcd", "old"));
  g_fake.available = 0;
  PickRequest r = request(kPickSave);
  r.start_path = dir.path;
  ui_pick(nullptr, std::move(r));
  struct Step {
    const char *name;
    bool edit;
    const char *error;
    const char *label;
  } steps[] = {
      {"", false, "Type a file name to save as.", "Save here"},
      {"sub/", false, "Type a file name to save as.", "Save here"},
      {"nosuch/new.mcd", false, "That folder does not exist.", "Save here"},
      {"card.mcd", false, "That file already exists. Press Overwrite to replace it.", "Overwrite"},
      {"card.mcd", true, "That file already exists. Press Overwrite to replace it.", "Overwrite"},  // edited: asks again
  };
  for (const Step &s : steps) {
    snprintf(g_picker.selected, sizeof g_picker.selected, "%s", s.name);
    if (s.edit) builtin_picker_name_edited();
    builtin_picker_press_finish(false);
    EXPECT_STREQ(g_picker.error, s.error) << s.name;
    EXPECT_STREQ(builtin_picker_finish_label(), s.label) << s.name;
    EXPECT_TRUE(answers.empty());
  }
  builtin_picker_press_finish(false);  // the second press
  EXPECT_EQ(answers, (std::vector<std::string>{dir.path + "/card.mcd"}));
  EXPECT_FALSE(g_picker.open);
  EXPECT_EQ(read_text_file(dir.path + "/card.mcd"), "old");  // the browser writes nothing itself
}

TEST_F(Pick, OpenAndFolderFinishNeedWhatTheyName) {
  const std::string rom = dir.path + "/game.sfc";
  ASSERT_TRUE(write_text_file(rom, "rom"));
  ASSERT_TRUE(write_text_file(dir.path + "/notes.txt", "x"));
  g_fake.available = 0;
  struct Case {
    const char *label;
    const char *selected;
    const char *error;
  } cases[] = {
      {"SNES ROMs", "/no/such.sfc", "Select an existing file matching: SNES ROMs"},
      {"", "notes.txt", "Select an existing file of the right type."},
      {"SNES ROMs", "/notes.txt", "Select an existing file matching: SNES ROMs"},
  };
  for (const Case &c : cases) {
    PickRequest r = request(kPickOpen);
    r.patterns = {"*.sfc"};
    r.filter_label = c.label;
    ui_pick(nullptr, std::move(r));
    const std::string sel = c.selected[0] == '/' && strstr(c.selected, "notes") ? dir.path + c.selected : c.selected;
    snprintf(g_picker.selected, sizeof g_picker.selected, "%s", sel.c_str());
    builtin_picker_press_finish(false);
    EXPECT_STREQ(g_picker.error, c.error) << c.selected;
    EXPECT_TRUE(g_picker.open);
  }
  builtin_picker_click({rom, false});
  EXPECT_STREQ(g_picker.error, "");
  builtin_picker_press_finish(false);
  EXPECT_EQ(answers, (std::vector<std::string>{rom}));
  // A name typed into "File" is the shown folder's, as in Save mode.
  struct Typed {
    const char *name;
    const char *error;  // "" when it is answered
  } typed[] = {
      {"game.sfc", ""},
      {"notes.txt", "Select an existing file matching: SNES ROMs"},
      {"gone.sfc", "Select an existing file matching: SNES ROMs"},
      {"", "Select an existing file matching: SNES ROMs"},
  };
  for (const Typed &t : typed) {
    answers.clear();
    PickRequest r = request(kPickOpen);
    r.patterns = {"*.sfc"};
    r.filter_label = "SNES ROMs";
    ui_pick(nullptr, std::move(r));
    snprintf(g_picker.folder, sizeof g_picker.folder, "%s", dir.path.c_str());
    snprintf(g_picker.selected, sizeof g_picker.selected, "%s", t.name);
    builtin_picker_press_finish(false);
    EXPECT_STREQ(g_picker.error, t.error) << t.name;
    if (!t.error[0]) {
      EXPECT_EQ(answers, (std::vector<std::string>{rom})) << t.name;
    } else {
      EXPECT_TRUE(answers.empty()) << t.name;
      builtin_picker_finish(nullptr);
    }
  }
  answers.clear();
  // Folder mode answers the folder shown, not a clicked row.
  ui_pick(nullptr, request(kPickFolder));
  snprintf(g_picker.folder, sizeof g_picker.folder, "%s/gone", dir.path.c_str());
  builtin_picker_press_finish(false);
  EXPECT_STREQ(g_picker.error, "Open an existing folder first.");
  builtin_picker_click({dir.path, true});
  builtin_picker_press_finish(false);
  EXPECT_EQ(answers.back(), dir.path);
}

}  // namespace
