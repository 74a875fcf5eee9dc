// The in-place INI key writer: which line it replaces, where it adds one,
// what it keeps, and that a file it cannot read stays as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "launcher/binds/launcher_binds_ini.h"
#include "platform/file_lock.h"
#include "platform/ini_lines.h"
#include "support/paused_writer.h"
#include "support/test_files.h"
#include "support/write_fault.h"

namespace {

struct Case {
  const char *name;
  const char *before;  // null: no file
  const char *section, *key, *value;
  const char *after;
};

TEST(IniKeyWriter, Table) {
  const Case kCases[] = {
      {"replaces only the exact key", "[GamepadMap]\nControls = a\nControlsP2 = b\n", "GamepadMap", "ControlsP2", "c",
       "[GamepadMap]\nControls = a\nControlsP2 = c\n"},
      {"case-blind header and key, indentation dropped", "[keymap]\n  fullscreen=Alt+Return\n", "KeyMap",
       "Fullscreen", "F11", "[keymap]\nFullscreen = F11\n"},
      {"an active line wins over a commented one", "[GamepadMap]\n# Deadzone = 1\nDeadzone = 2\n", "GamepadMap",
       "Deadzone", "3", "[GamepadMap]\n# Deadzone = 1\nDeadzone = 3\n"},
      {"a commented line comes back", "[GamepadMap]\n#  Deadzone = 1\n", "GamepadMap", "Deadzone", "3",
       "[GamepadMap]\nDeadzone = 3\n"},
      {"a semicolon line is not a comment of the key", "[S]\n;K = 1\n", "S", "K", "2", "[S]\n;K = 1\nK = 2\n"},
      {"only the first section of a name", "[S]\na = 1\n[T]\n[S]\nk = 1\n", "S", "k", "2",
       "[S]\na = 1\nk = 2\n[T]\n[S]\nk = 1\n"},
      {"before the section's trailing blanks", "[S]\na = 1\n\n\n[T]\n", "S", "b", "2", "[S]\na = 1\nb = 2\n\n\n[T]\n"},
      {"empty body: after the header", "[S]\n\n[T]\n", "S", "b", "2", "[S]\nb = 2\n\n[T]\n"},
      {"a headerless file without newline", "k = 1", "S", "x", "y", "k = 1\n\n[S]\nx = y\n"},
      {"CRLF lines come out as LF", "[S]\r\na = 1\r\n", "S", "a", "2", "[S]\na = 2\n"},
      {"a missing file", nullptr, "S", "k", "v", "[S]\nk = v\n"},
      {"a null value", "[S]\n", "S", "k", nullptr, "[S]\nk = \n"},
  };
  TempDir dir("lm_ini");
  for (const Case &c : kCases) {
    const std::string path = dir.path + "/t.ini";
    remove(path.c_str());
    if (c.before) {
      ASSERT_TRUE(write_text_file(path, c.before));
    }
    EXPECT_TRUE(launcher_ini_kv_write(path.c_str(), c.section, c.key, c.value)) << c.name;
    EXPECT_EQ(read_text_file(path), c.after) << c.name;
    EXPECT_TRUE(temp_files_left(path).empty()) << c.name;
  }
}

TEST(IniKeyWriter, LineBreaksInAValueAreRefused) {
  TempDir dir("lm_ini3");
  const std::string path = dir.path + "/t.ini";
  ASSERT_TRUE(write_text_file(path, "[S]\nk = 1\n"));
  EXPECT_FALSE(launcher_ini_kv_write(path.c_str(), "S", "k", "2\n[Other]\nx = 1"));
  EXPECT_FALSE(launcher_ini_kv_write(path.c_str(), "S\r", "k", "2"));
  EXPECT_EQ(read_text_file(path), "[S]\nk = 1\n");
}

TEST(IniKeyWriter, UnreadableFileIsNotReplaced) {
  TempDir dir("lm_ini2");
  const std::string path = dir.path + "/dir.ini";
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);  // a folder where the file should be
  EXPECT_FALSE(launcher_ini_kv_write(path.c_str(), "S", "k", "v"));
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

// The locked read-change-replace under every writer of a shared settings
// file: what each outcome leaves and the reason a failure gives.
TEST(IniLockedReplace, OutcomesAndReasons) {
  TempDir dir("lm_ini_locked");
  const std::string path = dir.path + "/t.ini";
  auto append = [](std::string *text, bool) {
    *text += "k = 2\n";
    return true;
  };
  struct Case {
    const char *name;
    const char *before;  // null: no file; "/": a folder
    IniChange change;
    bool fail_create;  // the temporary file cannot be made
    IniReplaceStatus status;
    const char *why;
    const char *after;   // null: as before
  };
  const Case cases[] = {
      {"a missing file is made", nullptr, append, false, kIniReplaceWritten, "", "k = 2\n"},
      {"the change gets the text as it is", "[S]\n", append, false, kIniReplaceWritten, "", "[S]\nk = 2\n"},
      {"an unchanged text is not written", "[S]\n", [](std::string *, bool) { return true; }, false,
       kIniReplaceUnchanged, "", nullptr},
      {"a refused change leaves the file", "[S]\n", [](std::string *t, bool) { return !t->assign("x").empty() && false; },
       false, kIniReplaceRefused, "the change was refused", nullptr},
      {"a folder in the file's place", "/", append, false, kIniReplaceUnreadable, "it is a folder", nullptr},
      {"no temporary file", "[S]\n", append, true, kIniReplaceNotWritten,
       "the temporary file could not be made: Input/output error", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(path);
    if (c.before && std::string(c.before) == "/") {
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    } else if (c.before) {
      ASSERT_TRUE(write_text_file(path, c.before));
    }
    struct stat st_before {};
    const bool existed = stat(path.c_str(), &st_before) == 0;
    IniReplaceResult r;
    {
      ScopedWriteHook hook("t.ini", [&c](PlatformWriteStep step, const std::string &, const std::string &) {
        return !c.fail_create || FailStep(PlatformWriteStep::kCreate, step);
      });
      r = ini_replace_locked(path, 1u << 20, c.change);
    }
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.why, c.why);
    EXPECT_EQ(r.ok(), c.status == kIniReplaceWritten || c.status == kIniReplaceUnchanged);
    if (c.after) {
      EXPECT_EQ(read_text_file(path), c.after);
    } else if (existed && S_ISREG(st_before.st_mode)) {
      struct stat st_after {};
      ASSERT_EQ(stat(path.c_str(), &st_after), 0);
      EXPECT_EQ(st_after.st_ino, st_before.st_ino) << "replaced";
      EXPECT_EQ(read_text_file(path), c.before);
    }
    EXPECT_TRUE(temp_files_left(path).empty());
  }
  // Another holder of the lock for the whole wait: the change is not even asked.
  ASSERT_TRUE(write_text_file(path, "[S]\n"));
  ini_set_lock_wait_ms(20);
  PlatformFileLock held;
  ASSERT_EQ(platform_lock(path + ".lock", PlatformLockMode::kExclusive, kLockTryOnce, &held),
            PlatformLockResult::kTaken);
  bool asked = false;
  const IniReplaceResult busy = ini_replace_locked(path, 1u << 20, [&](std::string *, bool) { return asked = true; });
  ini_set_lock_wait_ms(-1);
  EXPECT_EQ(busy.status, kIniReplaceBusy);
  EXPECT_EQ(busy.why, "another program is writing it (its lock " + path + ".lock stayed taken for 20 ms)");
  EXPECT_FALSE(asked);
  EXPECT_EQ(read_text_file(path), "[S]\n");
  platform_unlock(&held);
  // A second writer of a key while the first holds the file between its
  // read and its rename (the second in another process): both keys land.
  ASSERT_TRUE(write_text_file(path, "[S]\na = 1\nb = 1\n"));
  bool first_ok = false;
  const InterleaveResult two = run_interleaved(
      path, PlatformWriteStep::kPublish, [&] { first_ok = ini_write_key(path.c_str(), "S", "a", "2"); },
      [&] { return ini_write_key(path.c_str(), "S", "b", "3") ? 0 : 1; });
  EXPECT_TRUE(two.paused);
  EXPECT_TRUE(two.child_waited);
  EXPECT_TRUE(first_ok);
  EXPECT_EQ(two.child_exit, 0);
  EXPECT_EQ(read_text_file(path), "[S]\na = 2\nb = 3\n");
}

}  // namespace

// The line scanner the writer, the host and the stores share: each line's
// kind, name, key and value under the comment rules a file keeps.
TEST(IniLineScanner, KindsAndCommentRules) {
  const struct {
    const char *line;
    IniRules rules;
    IniLineKind kind;
    const char *name_or_key, *value;
  } kCases[] = {
      {"", IniRules{}, kIniBlank, "", ""},
      {" \t\r", IniRules{}, kIniBlank, "", ""},
      {"# a note", IniRules{}, kIniComment, "", ""},
      {"; a note", IniRules{}, kIniComment, "", ""},
      {"; a = 1", IniRules{false, false}, kIniKey, "; a", "1"},
      {"  [ KeyMap ]  ", IniRules{}, kIniSection, "KeyMap", ""},
      {"[open", IniRules{}, kIniSection, "open", ""},
      {"Shader = crt.glslp # keep", IniRules{}, kIniKey, "Shader", "crt.glslp # keep"},
      {"Volume = 30 # loud", IniRules{true, true}, kIniKey, "Volume", "30"},
      {"Volume = 30 ; loud", IniRules{false, true}, kIniKey, "Volume", "30 ; loud"},
      // An inline comment ends the line before it is told apart.
      {"Volume # = 30", IniRules{false, true}, kIniOther, "", ""},
      {"[Sound] # the audio", IniRules{false, true}, kIniSection, "Sound", ""},
      {"a=b=c", IniRules{}, kIniKey, "a", "b=c"},
      {"no equals sign", IniRules{}, kIniOther, "", ""},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.line);
    const IniLine l = ini_parse_line(c.line, c.rules);
    EXPECT_EQ(l.kind, c.kind);
    EXPECT_EQ(std::string(l.kind == kIniSection ? l.name : l.key), c.name_or_key);
    EXPECT_EQ(std::string(l.value), c.value);
  }
  // A scan reports each line with the section it stands in; CRs are cut.
  std::string seen;
  ini_scan("a = 1\r\n[S]\r\nb = 2\n\n", IniRules{}, [&](const IniLine &l, std::string_view raw, std::string_view s) {
    seen += std::to_string(l.kind) + ":" + std::string(s) + ":" + std::string(raw) + "|";
  });
  EXPECT_EQ(seen, "3::a = 1|2:S:[S]|3:S:b = 2|0:S:|");
  // The text a line is told apart by, and the line end after each line.
  EXPECT_EQ(ini_parse_line("  Volume = 30 # loud ", IniRules{false, true}).text, "Volume = 30");
  EXPECT_EQ(ini_parse_line("  [S] # x ", IniRules{false, false}).text, "[S] # x");
  const std::string_view text = "a\r\nb\nc\r";
  std::string ends;
  ini_scan(text, IniRules{}, [&](const IniLine &, std::string_view raw, std::string_view) {
    ends += std::string(raw) + "<" + std::string(ini_line_end(text, raw)) + ">";
  });
  EXPECT_EQ(ends, "a<\r\n>b<\n>c<\r>");
}

// The key a line sets, active or commented out with one '#'.
TEST(IniLineScanner, KeyOfActiveAndCommentedLines) {
  const struct {
    const char *line;
    const char *active, *commented;
  } kCases[] = {
      {"  Volume = 30", "Volume", ""},
      {"# Volume = 30", "", "Volume"},
      {"#Shader=crt.glslp", "", "Shader"},
      {"## Volume = 30", "", "# Volume"},
      {"Volume", "", ""},
      {"", "", ""},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(std::string(ini_key_of(c.line, false)), c.active);
    EXPECT_EQ(std::string(ini_key_of(c.line, true)), c.commented);
  }
}
