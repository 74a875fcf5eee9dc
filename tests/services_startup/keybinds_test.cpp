// keybinds.ini: defaults, parsing rules, writing back, pad bits and the
// scancode bound.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/file_lock.h"
#include "platform/ini_lines.h"
#include "services/keybinds.h"
#include "support/paused_writer.h"
#include "support/test_files.h"

namespace {

const char kHeader[] =
    "# SNES Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

const char kDefaultSectionBody[] =
    "a       = X\n"
    "b       = Z\n"
    "x       = S\n"
    "y       = A\n"
    "l       = C\n"
    "r       = V\n"
    "start   = Return\n"
    "select  = Right Shift\n"
    "up      = Up\n"
    "down    = Down\n"
    "left    = Left\n"
    "right   = Right\n"
    "\n";

enum { A, B, X, Y, L, R, START, SELECT, UP, DOWN, LEFT, RIGHT };

class Keybinds : public ::testing::Test {
 protected:
  TempDir tmp;
  std::string program;
  std::string file;
  void SetUp() override {
    program = tmp.path + "/korvalen";
    file = tmp.path + "/keybinds.ini";
  }
  std::string init(const std::string &content) {
    EXPECT_TRUE(write_text_file(file, content));
    testing::internal::CaptureStdout();
    keybinds_init(program.c_str());
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(Keybinds, MissingFileIsCreatedWithTheDefaults) {
  testing::internal::CaptureStdout();
  keybinds_init(program.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Wrote " + file + "\n");
  EXPECT_EQ(read_text_file(file), std::string(kHeader) + "[player1]\n" + kDefaultSectionBody + "[player2]\n" +
                                      kDefaultSectionBody);
  const int32_t kDefaults[12] = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79};
  for (int row = 0; row < 12; row++) {
    EXPECT_EQ(keybinds_get_button(1, row), kDefaults[row]);
    EXPECT_EQ(keybinds_get_button(2, row), kDefaults[row]);
    for (int p = 3; p <= 8; p++)
      EXPECT_EQ(keybinds_get_button(p, row), 0);
  }
}

// A keybinds.ini that exists but cannot be read (over the size cap, a FIFO,
// a folder) is the player's: the run plays on the default keys, and neither
// the start nor a later save writes over it.
TEST_F(Keybinds, AFileThatCannotBeReadIsNeverReplaced) {
  struct Case {
    const char *name;
    void (*make)(const std::string &path);
  };
  const Case kCases[] = {
      {"over the cap",
       [](const std::string &path) {
         ASSERT_TRUE(write_text_file(path, "[player1]\na = Q\n" + std::string(kKeybindsFileCap, '#')));
       }},
      {"fifo", [](const std::string &path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"folder", [](const std::string &path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string prog = dir.path + "/korvalen";
    const std::string path = dir.path + "/keybinds.ini";
    c.make(path);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    const std::string bytes = S_ISREG(before.st_mode) ? read_text_file(path) : "";

    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    keybinds_init(prog.c_str());
    EXPECT_EQ(keybinds_set_button(1, A, 30), 1);
    keybinds_save();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[Keybinds] Could not read " + path), std::string::npos) << err;
    EXPECT_NE(err.find("[Keybinds] Not writing " + path), std::string::npos) << err;
    EXPECT_EQ(keybinds_get_button(2, A), 27);  // the defaults serve this run

    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (S_ISREG(before.st_mode)) {
      EXPECT_TRUE(read_text_file(path) == bytes);
    }
  }
  // A file that reads again lifts the block.
  ASSERT_TRUE(write_text_file(file, "[player1]\na = Q\n"));
  testing::internal::CaptureStdout();
  keybinds_init(program.c_str());
  keybinds_save();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("[Keybinds] Wrote " + file), std::string::npos);
}

TEST_F(Keybinds, ParsingRules) {
  std::string out = init(
      "a = F1\n"  // before any section: ignored
      "[player1]\n"
      "  A = x  \n"           // key matched in lower case, SDL name in any case
      "start = enter\n"       // alias
      "select = None\n"       // unbinds
      "up =\n"                // empty value unbinds
      "down = Space ; note\n"  // trailing text makes an unknown name
      "left=lshift\n"
      "bogus = Q\n"
      "; comment = F2\n"
      "# comment = F3\n"
      "[Player3]\n"           // not a player section
      "a = F4\n"
      "[player2] trailing text\n"
      "b = Escape\n"
      "x = esc\n"
      "[other]\n"              // closes player 2's section
      "y = F5\n"
      "[player8]\n"
      "r = Keypad Enter\n"
      "[player9]\n"
      "l = F6\n");
  EXPECT_EQ(out, "[Keybinds] Loaded " + file + "\n");
  struct Case {
    int player, row;
    int32_t scancode;
  };
  const Case kCases[] = {
      {1, A, 27},    {1, START, 40}, {1, SELECT, 0}, {1, UP, 0},      {1, DOWN, 0},
      {1, LEFT, 225}, {1, B, 29},    {1, L, 6},      {2, B, 41},      {2, X, 41},
      {2, Y, 4},     {3, A, 0},      {8, R, 88},     {8, L, 0},       {1, RIGHT, 79},
  };
  for (const Case &c : kCases)
    EXPECT_EQ(keybinds_get_button(c.player, c.row), c.scancode) << "player " << c.player << " row " << c.row;
}

TEST_F(Keybinds, AliasTable) {
  struct Case {
    const char *value;
    int32_t scancode;
  };
  const Case kCases[] = {
      {"enter", 40},  {"RETURN", 40},    {"tab", 43},       {"space", 44}, {"lshift", 225},
      {"rshift", 229}, {"LCtrl", 224},   {"rctrl", 228},    {"backslash", 49}, {"escape", 41},
      {"esc", 41},    {"backspace", 42}, {"Left Shift", 225}, {"F12", 69},  {"nonsense", 0},
  };
  for (const Case &c : kCases) {
    init(std::string("[player1]\nstart = ") + c.value + "\n");
    EXPECT_EQ(keybinds_get_button(1, START), c.scancode) << c.value;
  }
}

// A key name SDL does not know is named on standard error with its line, so
// a misspelt bind does not leave a button dead in silence; "None" and an
// empty value unbind without a word.
TEST_F(Keybinds, UnknownKeyNamesAreNamedOnStandardError) {
  testing::internal::CaptureStderr();
  init("[player1]\na = Enterr\nb = None\nx =\ny = NONE\n[player2]\nstart = F13x\nl = Q\n");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[Keybinds] " + file + ":2: unknown key name 'Enterr' for player 1 a; the button is unbound\n" +
                     "[Keybinds] " + file + ":7: unknown key name 'F13x' for player 2 start; the button is unbound\n");
  EXPECT_EQ(keybinds_get_button(1, A), 0);
  EXPECT_EQ(keybinds_get_button(2, L), 20);
}

// The file is read through a 256-byte line buffer as C strings: a line ends
// at a NUL, a longer line goes on as lines of their own (counted as such in
// the line numbers), and a section name stands as written up to its ']'.
TEST_F(Keybinds, LinesAsALineBufferReadsThem) {
  testing::internal::CaptureStderr();
  using namespace std::string_literals;
  const std::string text = "[player1]\nup = W\0junk\ndown\0 = S\nselect = \0Nope\n"s + "#" + std::string(299, 'x') +
                           "\nleft = Nope\n" + std::string(255, ' ') + "right = Q\n[ player2 ]\na = F1\n" +
                           "[player2\nb = F2\n";
  init(text);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[Keybinds] " + file + ":7: unknown key name 'Nope' for player 1 left; the button is unbound\n");
  EXPECT_EQ(keybinds_get_button(1, UP), 26);      // "W", the rest of the line after the NUL unread
  EXPECT_EQ(keybinds_get_button(1, DOWN), 81);    // "down" with no '=' before its NUL: not read
  EXPECT_EQ(keybinds_get_button(1, SELECT), 0);   // an empty value, unbound without a word
  EXPECT_EQ(keybinds_get_button(1, RIGHT), 20);   // the piece after 255 blanks
  EXPECT_EQ(keybinds_get_button(1, A), 27);       // "[ player2 ]" is no player's section
  EXPECT_EQ(keybinds_get_button(2, A), 27);
  EXPECT_EQ(keybinds_get_button(2, B), 59);       // "[player2" without ']' is player 2's
}

TEST_F(Keybinds, SaveRoundTripsEveryPlayer) {
  init("[player5]\na = None\nb = None\nx = None\ny = None\nl = None\nr = None\nstart = None\n"
       "select = None\nup = None\ndown = None\nleft = None\nright = None\n");
  // Player 5 was named (all unbound), player 7 gets a binding, players 3, 4,
  // 6 and 8 stay unnamed and unbound.
  EXPECT_EQ(keybinds_set_button(7, SELECT, 225), 1);
  EXPECT_EQ(keybinds_set_button(2, A, 30), 1);
  EXPECT_EQ(keybinds_set_button(1, RIGHT, 0), 1);
  testing::internal::CaptureStdout();
  keybinds_save();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Wrote " + file + "\n");
  std::string text = read_text_file(file);
  EXPECT_EQ(text.rfind(kHeader, 0), 0u);
  EXPECT_NE(text.find("[player5]\na       = None\n"), std::string::npos);
  EXPECT_NE(text.find("[player7]\n"), std::string::npos);
  EXPECT_NE(text.find("select  = Left Shift\n"), std::string::npos);
  EXPECT_NE(text.find("right   = None\n"), std::string::npos);
  for (const char *absent : {"[player3]", "[player4]", "[player6]", "[player8]"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;

  KeybindsPlayer before[kKeybindsPlayers];
  memcpy(before, keybinds_get(), sizeof(before));
  testing::internal::CaptureStdout();
  keybinds_init(program.c_str());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(memcmp(before, keybinds_get(), sizeof(before)), 0);
  // Saving the reloaded table gives the same file.
  testing::internal::CaptureStdout();
  keybinds_save();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(read_text_file(file), text);
}

TEST_F(Keybinds, ScancodesOutsideSdlsRangeAreRefused) {
  init("[player1]\n");
  struct Case {
    int32_t scancode;
    int stored;
  };
  const Case kCases[] = {{-1, 0}, {512, 0}, {0x7FFFFFFF, 0}, {511, 1}, {0, 1}, {4, 1}};
  for (const Case &c : kCases) {
    keybinds_reset_player(1);
    EXPECT_EQ(keybinds_set_button(1, A, c.scancode), c.stored) << c.scancode;
    EXPECT_EQ(keybinds_get_button(1, A), c.stored ? c.scancode : 27) << c.scancode;
  }
  // Rows past the table are ignored.
  EXPECT_EQ(keybinds_set_button(1, 12, 4), 0);
  EXPECT_EQ(keybinds_get_button(1, 12), 0);
  EXPECT_EQ(keybinds_get_button(1, -1), 0);
  EXPECT_STREQ(keybinds_button_name(12), "?");
  EXPECT_STREQ(keybinds_button_name(7), "select");
  EXPECT_EQ(keybinds_button_count(), 12);
  // The highest valid scancode reads the last entry of SDL's state array.
  uint8_t keys[kKeybindsMaxScancode] = {0};
  keys[511] = 1;
  EXPECT_EQ(keybinds_set_button(1, R, 511), 1);
  EXPECT_EQ(keybinds_read_player_runner(keys, 1), 1u << 11);
}

TEST_F(Keybinds, PadBitsInBothOrders) {
  init("[player1]\n");
  uint8_t keys[kKeybindsMaxScancode] = {0};
  EXPECT_EQ(keybinds_read_player_runner(nullptr, 1), 0u);
  EXPECT_EQ(keybinds_read_player(nullptr, 1), 0u);
  struct Case {
    int scancode;
    uint32_t runner, serial;
  };
  const Case kCases[] = {
      {29, 0x001, 0x800},   // Z: B
      {4, 0x002, 0x400},    // A: Y
      {229, 0x004, 0x200},  // Right Shift: Select
      {40, 0x008, 0x100},   // Return: Start
      {82, 0x010, 0x080},   // Up
      {81, 0x020, 0x040},   // Down
      {80, 0x040, 0x020},   // Left
      {79, 0x080, 0x010},   // Right
      {27, 0x100, 0x008},   // X: A
      {22, 0x200, 0x004},   // S: X
      {6, 0x400, 0x002},    // C: L
      {25, 0x800, 0x001},   // V: R
  };
  for (const Case &c : kCases) {
    memset(keys, 0, sizeof(keys));
    keys[c.scancode] = 1;
    EXPECT_EQ(keybinds_read_player_runner(keys, 1), c.runner) << c.scancode;
    EXPECT_EQ(keybinds_read_player(keys, 1), c.serial) << c.scancode;
  }
  // Opposite directions are not cancelled here; an unbound button never reads
  // scancode 0's entry.
  memset(keys, 1, sizeof(keys));
  EXPECT_EQ(keybinds_read_player_runner(keys, 1), 0xFFFu);
  EXPECT_EQ(keybinds_read_player_runner(keys, 3), 0u);
}

TEST_F(Keybinds, PlayerNumbersOutsideTwoToEightMeanPlayerOne) {
  init("[player1]\n");
  EXPECT_EQ(keybinds_set_button(0, A, 30), 1);
  EXPECT_EQ(keybinds_get_button(1, A), 30);
  EXPECT_EQ(keybinds_set_button(9, B, 31), 1);
  EXPECT_EQ(keybinds_get_button(1, B), 31);
  EXPECT_EQ(keybinds_get_button(-5, A), 30);
  EXPECT_EQ(keybinds_get_button(2, A), 27);
  const KeybindsPlayer *p = keybinds_reset_player(0);
  EXPECT_EQ(p, &keybinds_get()[0]);
  EXPECT_EQ(p->scancode[A], 27);
  EXPECT_EQ(keybinds_reset_player(5), &keybinds_get()[4]);
}

TEST_F(Keybinds, AFailedWriteIsReported) {
  // The directory of the program does not exist: the default file cannot be
  // written, and the player is told instead of finding no file.
  const std::string dir = tmp.path + "/no/such/dir";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  keybinds_init((dir + "/korvalen").c_str());
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(err, "[Keybinds] Could not write " + dir + "/keybinds.ini: its lock " + dir +
                     "/keybinds.ini.lock could not be taken: No such file or directory\n");
  EXPECT_EQ(out.find("[Keybinds] Wrote"), std::string::npos) << out;
  EXPECT_EQ(keybinds_get_button(1, A), 27) << "the defaults apply all the same";
}

// Two instances of the game save their keys into one keybinds.ini: one is
// held between its read and its rename while the other (a child process,
// which read the file before the first one's save landed) binds another
// button and saves. The second waits for the lock, re-reads, and both
// buttons are in the file, as are the rows and sections another store
// keeps there.
TEST_F(Keybinds, TwoInstancesSavingInterleavedKeepBothButtons) {
  const std::string foreign_row = "l2      = W\n";  // the launcher's row
  const std::string foreign_section = "[camera]\nlook_up = Keypad 8\n";
  auto body_with = [](const char *from, const char *to) {
    std::string body = kDefaultSectionBody;
    body.replace(body.find(from), strlen(from), to);
    return body;
  };
  auto file_of = [&](const std::string &p1, const std::string &p2) {
    std::string p1_body = p1;
    p1_body.insert(p1_body.size() - 1, foreign_row);
    return std::string(kHeader) + "[player1]\n" + p1_body + "[player2]\n" + p2 + foreign_section;
  };
  const std::string before = file_of(kDefaultSectionBody, kDefaultSectionBody);
  const std::string after = file_of(body_with("a       = X", "a       = J"), body_with("b       = Z", "b       = K"));
  for (const PlatformWriteStep step : {PlatformWriteStep::kCreate, PlatformWriteStep::kPublish}) {
    SCOPED_TRACE(step == PlatformWriteStep::kCreate ? "held before its temporary file" : "held before its rename");
    ASSERT_TRUE(write_text_file(file, before));
    testing::internal::CaptureStdout();
    keybinds_init(program.c_str());
    int held = -1;
    const InterleaveResult r = run_interleaved(
        file, step,
        [&] {
          keybinds_set_button(1, A, 13);  // J
          held = keybinds_save();
        },
        [&] {
          keybinds_init(program.c_str());  // the file as it was before either save
          keybinds_set_button(2, B, 14);   // K
          return keybinds_save() == 1 ? 0 : 1;
        });
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(r.paused);
    EXPECT_TRUE(r.child_waited);
    EXPECT_EQ(held, 1);
    EXPECT_EQ(r.child_exit, 0);
    EXPECT_EQ(read_text_file(file), after);
    EXPECT_TRUE(temp_files_left(file).empty());
  }
}

// The lock held by another writer for the whole wait: a save and the first
// start's default file report failure with the reason and write nothing.
TEST_F(Keybinds, AWriterThatCannotTakeTheLockWritesNothingAndSaysWhy) {
  ini_set_lock_wait_ms(20);
  PlatformFileLock held;
  ASSERT_EQ(platform_lock(platform_lock_path_for(file), PlatformLockMode::kExclusive, kLockTryOnce, &held),
            PlatformLockResult::kTaken);
  const std::string why = "another program is writing it (its lock " + file + ".lock stayed taken for 20 ms)";
  init("[player1]\na = Q\n");
  EXPECT_EQ(keybinds_set_button(1, B, 30), 1);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(keybinds_save(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Keybinds] Could not write " + file + ": " + why + "\n");
  EXPECT_EQ(read_text_file(file), "[player1]\na = Q\n");

  ASSERT_EQ(unlink(file.c_str()), 0);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  keybinds_init(program.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Keybinds] Could not write " + file + ": " + why + "\n");
  EXPECT_FALSE(file_exists(file));
  EXPECT_EQ(keybinds_get_button(1, A), 27);  // the defaults serve this run
  ini_set_lock_wait_ms(-1);
}

TEST_F(Keybinds, FileLocation) {
  CwdGuard guard;
  std::string work = tmp.path + "/work";
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  ASSERT_EQ(chdir(work.c_str()), 0);
  struct Case {
    std::string program;
    std::string path;
  };
  std::string long_dir = tmp.path + "/" + std::string(510 - 12 - 1 - tmp.path.size() - 1, 'k');
  const Case kCases[] = {
      {program, file},
      {"korvalen", "keybinds.ini"},
      {"", "keybinds.ini"},
      {long_dir + "/korvalen", long_dir + "/keybinds.ini"},           // 510 characters: fits
      {long_dir + "k/korvalen", "keybinds.ini"},                      // 511: working directory
  };
  for (const Case &c : kCases) {
    testing::internal::CaptureStdout();
    keybinds_init(c.program.c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(keybinds_path()), c.path) << c.program;
  }
  EXPECT_TRUE(file_exists(work + "/keybinds.ini"));
}

}  // namespace
