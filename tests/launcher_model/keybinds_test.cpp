// The key binds store: the file it creates in an empty folder, reading it
// back, its line rules, the pad word it reads from a keyboard state, and
// the files it cannot read, which it never replaces.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "launcher/binds/keybinds.h"
#include "launcher/binds/launcher_binds.h"
#include "support/test_files.h"

namespace {

const char kPlayerBlock[] =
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
    "l2      = Q\n"
    "r2      = E\n"
    "l3      = None\n"
    "r3      = None\n"
    "\n";

class Keybinds : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    recompui_keybinds_reset_player(1);
    recompui_keybinds_reset_player(2);
  }
  TempDir dir{"lm_keys"};
  CwdGuard cwd;
};

TEST_F(Keybinds, CreatesTheDefaultFileAndReadsItBack) {
  EXPECT_EQ(std::string(kKeybindsHeader).size(), 638u);
  testing::internal::CaptureStdout();
  ASSERT_EQ(recompui_keybinds_init(nullptr), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "[Keybinds] Wrote keybinds.ini\n");
  const std::string want =
      std::string(kKeybindsHeader) + "[player1]\n" + kPlayerBlock + "[player2]\n" + kPlayerBlock;
  EXPECT_EQ(read_text_file("keybinds.ini"), want);
  recompui_keybinds_set_button(1, 0, 0);
  testing::internal::CaptureStdout();
  recompui_keybinds_init(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Loaded keybinds.ini\n");
  EXPECT_EQ(recompui_keybinds_get_button(1, 0), 27u);
  EXPECT_EQ(recompui_keybinds_get_button(2, 7), 229u);
  EXPECT_EQ(recompui_keybinds_get_button(1, 16), 0u);
}

TEST_F(Keybinds, LineRules) {
  ASSERT_TRUE(write_text_file("keybinds.ini",
                              "[player1]\n  A = x\nStart = enter\nselect = None\nbogus = Q\n"
                              "[Player1]\nb = Q\n[player2]\nl = esc\nr =\n"));
  testing::internal::CaptureStdout();
  // The file beside the configuration; that folder does not exist, so
  // nothing is read or written there.
  EXPECT_EQ(recompui_keybinds_init("some/dir/config.ini"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_STREQ(recompui_keybinds_path(), "some/dir/keybinds.ini");
  testing::internal::CaptureStdout();
  recompui_keybinds_init(nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(recompui_keybinds_get_button(1, 0), 27u);   // "x" is SDL's X
  EXPECT_EQ(recompui_keybinds_get_button(1, 6), 40u);   // short name
  EXPECT_EQ(recompui_keybinds_get_button(1, 7), 0u);    // None unbinds
  EXPECT_EQ(recompui_keybinds_get_button(1, 1), 29u);   // [Player1] selects nobody
  EXPECT_EQ(recompui_keybinds_get_button(2, 4), 41u);
  EXPECT_EQ(recompui_keybinds_get_button(2, 5), 0u);    // empty value
}

// A line is read in a 256-byte buffer: a longer one keeps its first 255
// bytes, and what follows them on that line is never read as a line.
TEST_F(Keybinds, ALongLineKeepsItsFirst255Bytes) {
  const std::string comment = "# " + std::string(253, 'x') + "b = Q\n";
  const std::string row = "a = Q" + std::string(250, ' ') + "junk\n";
  ASSERT_TRUE(write_text_file("keybinds.ini", "[player1]\n" + comment + row + "start = enter\n"));
  testing::internal::CaptureStdout();
  recompui_keybinds_init(nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(recompui_keybinds_get_button(1, 1), 29u);  // b keeps its default: the comment's rest is dropped
  EXPECT_EQ(recompui_keybinds_get_button(1, 0), 20u);  // "Q": the junk past byte 255 is gone
  EXPECT_EQ(recompui_keybinds_get_button(1, 6), 40u);  // the next line is read
}

TEST_F(Keybinds, ReadPlayerBits) {
  uint8_t state[512] = {};
  state[40] = 1;  // Return: start
  EXPECT_EQ(recompui_keybinds_read_player(state, 1), 0x100);
  state[29] = 1;  // Z: b
  EXPECT_EQ(recompui_keybinds_read_player(state, 1), 0x900);
  EXPECT_EQ(recompui_keybinds_read_player(nullptr, 1), 0);
}

// keybinds.ini is shared with the game, which keeps players 3 to 8 in it:
// a save rewrites only the rows of [player1] and [player2] whose binding
// changed, adds the rows and sections it lacks, and keeps every other
// section, line, comment and line end byte for byte.
TEST_F(Keybinds, SaveKeepsEverythingItDoesNotOwn) {
  std::string others;
  for (int p = 3; p <= 8; p++)
    others += "[player" + std::to_string(p) + "]\n# seat " + std::to_string(p) + "\na       = " +
              std::string(1, (char)('F' + p)) + "\nstart   = None\n\n";
  const std::string head = "# my own notes\n; and a semicolon comment\n\n";
  const std::string p1_before =
      "[player1]\n"
      "a       = X\n"
      "# a comment in the section\n"
      "b = z\n"        // the same binding in another spelling: kept as written
      "turbo   = T\n"  // a key no store knows
      "\n";
  const std::string p2 = "[player2]\na       = X\n";
  const std::string tail = "\n[Other]\nfoo = bar";  // no line end at the end
  struct Case {
    const char *what;
    std::string file;     // with "\n" line ends; turned into CRLF for the second run
    std::string expect;
  };
  const std::string p1_after = "[player1]\na       = J\n# a comment in the section\nb = z\nturbo   = T\n\n";
  const Case cases[] = {
      {"players 3 to 8 and comments", head + p1_before + p2 + "\n" + others + tail,
       head + p1_after + p2 + "l2      = W\n\n" + others + tail},
      // Rows of player 1 bound twice: the last line is the one that counts.
      {"a row bound twice", "[player1]\na = K\na = X\n[player2]\n",
       "[player1]\na = K\na       = J\n[player2]\nl2      = W\n"},
  };
  for (const bool crlf : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (crlf ? ", CRLF" : ", LF"));
      auto ends = [&](std::string text) {
        if (!crlf) return text;
        std::string out;
        for (char ch : text) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        return out;
      };
      ASSERT_TRUE(write_text_file("keybinds.ini", ends(c.file)));
      recompui_keybinds_reset_player(1);
      recompui_keybinds_reset_player(2);
      testing::internal::CaptureStdout();
      ASSERT_EQ(recompui_keybinds_init(nullptr), 1);
      // The controller page binds player 1's SNES A to J and saves at once.
      launcher_binds_set_button(nullptr, 1, 4, 13);
      recompui_keybinds_set_button(2, 12, 26);  // player 2's l2 on W, a row the file lacks
      EXPECT_EQ(recompui_keybinds_save(), 1);
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(read_text_file("keybinds.ini"), ends(c.expect));
      // Read back, the file gives the same bindings.
      testing::internal::CaptureStdout();
      recompui_keybinds_init(nullptr);
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(recompui_keybinds_get_button(1, 0), 13u);
      EXPECT_EQ(recompui_keybinds_get_button(2, 12), 26u);
      EXPECT_EQ(recompui_keybinds_get_button(1, 1), 29u);
    }
  }
  // A file without the two players' sections gets them added at its end.
  ASSERT_TRUE(write_text_file("keybinds.ini", others));
  recompui_keybinds_reset_player(1);
  recompui_keybinds_reset_player(2);
  testing::internal::CaptureStdout();
  ASSERT_EQ(recompui_keybinds_init(nullptr), 1);
  EXPECT_EQ(recompui_keybinds_save(), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(read_text_file("keybinds.ini"), others + "[player1]\n" + kPlayerBlock + "[player2]\n" + kPlayerBlock);
}

// A keybinds.ini that is there but cannot be read (over the size limit, a
// FIFO, a folder) is the player's: neither the load nor a later set and
// save replaces it; the defaults are used meanwhile.
TEST_F(Keybinds, AFileThatCannotBeReadIsNeverReplaced) {
  const std::string big = "[player1]\na       = J\n" + std::string(2u << 20, '#') + "\n";
  ASSERT_GT(big.size(), kRecompuiKeybindsFileCap);
  enum Kind { kBig, kFifo, kFolder };
  const char *const kWhat[] = {"over the size limit", "a FIFO", "a folder"};
  for (const Kind kind : {kBig, kFifo, kFolder}) {
    SCOPED_TRACE(kWhat[kind]);
    unlink("keybinds.ini");
    rmdir("keybinds.ini");
    switch (kind) {
      case kBig:
        ASSERT_TRUE(write_text_file("keybinds.ini", big));
        break;
      case kFifo:
        ASSERT_EQ(mkfifo("keybinds.ini", 0644), 0);
        break;
      case kFolder:
        ASSERT_EQ(mkdir("keybinds.ini", 0755), 0);
        break;
    }
    // The same file, untouched: same inode, same kind, same bytes.
    auto unchanged = [&](const struct stat &before) {
      struct stat now;
      ASSERT_EQ(stat("keybinds.ini", &now), 0);
      EXPECT_EQ(now.st_ino, before.st_ino) << "replaced";
      EXPECT_EQ(now.st_mode & S_IFMT, before.st_mode & S_IFMT);
      if (kind == kBig) {
        EXPECT_TRUE(read_text_file("keybinds.ini") == big) << "changed";
      }
    };
    struct stat before;
    ASSERT_EQ(stat("keybinds.ini", &before), 0);
    recompui_keybinds_set_button(1, 0, 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(recompui_keybinds_init(nullptr), 0);
    EXPECT_EQ(recompui_keybinds_get_button(1, 0), 27u) << "the default X";
    unchanged(before);
    // A set through the binding facade saves at once: refused.
    launcher_binds_set_button(nullptr, 1, 4, 13);  // SNES A of player 1 to J
    EXPECT_EQ(recompui_keybinds_get_button(1, 0), 13u);
    EXPECT_EQ(recompui_keybinds_save(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("keybinds.ini"), std::string::npos);
    unchanged(before);
  }
  // Once the file is gone the next load writes the defaults, and saves work.
  rmdir("keybinds.ini");
  testing::internal::CaptureStdout();
  EXPECT_EQ(recompui_keybinds_init(nullptr), 1);
  recompui_keybinds_set_button(1, 0, 13);
  EXPECT_EQ(recompui_keybinds_save(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Wrote keybinds.ini\n[Keybinds] Wrote keybinds.ini\n");
  EXPECT_NE(read_text_file("keybinds.ini").find("[player1]\na       = J\n"), std::string::npos);
}

}  // namespace
