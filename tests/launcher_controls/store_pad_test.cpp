// The gamepad-profile store over fixture input.ini files: the input line
// rule, dead zones, names, the d-pad repair, the older-layout rewrite, the
// kept foreign sections, labels, the pad list and the slot and store limits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "launcher/binds/launcher_store_pad.h"
#include "support/test_files.h"

namespace {

// Checks the gamepad profiles: which button or axis drives each console input, per known pad and
// in the shared [mapping] section. A RuiPadSpec selects the console layout, and an input is a
// number in its key order, so for the PlayStation 0 is up, 4 triangle and 6 cross. load writes the
// fixture and lets rui_pad_binds_init read it, which may already rewrite the file. label and the
// other getters then show the result, and the setters are judged by the text they leave. An empty
// GUID asks for [mapping].
const char kGuid[] = "03000000aabb0000";

class PadStore : public ::testing::Test {
 protected:
  std::string label(const RuiPadSpec *pad_layout, const char *guid, int input) {
    char out[48];
    rui_pad_binds_label(pad_layout, path_.c_str(), guid, input, out, sizeof out);
    return out;
  }
  void load(const RuiPadSpec *pad_layout, const std::string &text) {
    ASSERT_TRUE(write_text_file(path_, text));
    rui_pad_binds_init(pad_layout, path_.c_str());
  }
  TempDir dir_{"pad_store"};
  std::string path_ = dir_.path + "/input.ini";
};

TEST_F(PadStore, InputLinesTakeTheFirstListedSourceLowered) {
  // Keys match whatever their letter case, and of "A, B" the first is taken in lower case. The
  // ls_up line matters too: without it init would take this for the older PlayStation layout and
  // rewrite it before the checks.
  load(&kPsxPadSpec, "[mapping]\nCross = A, B\nl2 = Disabled\nls_up = lefty-\nsquare=  DpLeft \n");
  EXPECT_EQ(label(&kPsxPadSpec, "", 6), "a");
  EXPECT_EQ(label(&kPsxPadSpec, "", 7), "dpleft");
  // An unbound l2 falls back to the default for its label...
  EXPECT_EQ(label(&kPsxPadSpec, "", 9), "lefttrigger");
  // ...and is written back as "none".
  rui_pad_binds_remember(&kPsxPadSpec, path_.c_str(), kGuid, "Pad", -1);
  const std::string text = read_text_file(path_);
  EXPECT_NE(text.find("[mapping]\nup        = dpup\n"), std::string::npos) << text;
  EXPECT_NE(text.find("l2        = none\n"), std::string::npos) << text;
  EXPECT_NE(text.find("cross     = a\n"), std::string::npos) << text;
}

TEST_F(PadStore, DeviceSectionsDeadZonesAndNames) {
  // Dead zones are held to 0..100: 150 becomes 100 and -5 becomes 0, and a section without the
  // line gets 10. A nonzero name_custom counts as 1. A name in [gamepads] wins over the section's
  // own, whichever comes first in the file.
  struct Case {
    const char *lines;
    int deadzone;
    const char *name;
    int custom;
  } cases[] = {
      {"[Mapping.03000000AABB0000]\ndeadzone = 150\n", 100, "", 0},
      {"[Mapping.03000000AABB0000]\ndeadzone = -5\n", 0, "", 0},
      {"[mapping.03000000aabb0000]\nname = Own\nname_custom = 7\n", 10, "Own", 1},
      {"[gamepads]\n03000000AABB0000 = Listed\n[mapping.03000000aabb0000]\nname = Later\n", 10, "Listed", 0},
      {"[mapping.03000000aabb0000]\nname = First\n[gamepads]\n03000000aabb0000 = Listed\n", 10, "Listed", 0},
  };
  for (const Case &c : cases) {
    load(&kPsxPadSpec, c.lines);
    char name[64];
    rui_pad_binds_name(&kPsxPadSpec, path_.c_str(), kGuid, name, sizeof name);
    // A device section alone is enough to know a pad, and where [gamepads] lists the same GUID, in
    // whatever letter case, the two count once.
    EXPECT_EQ(rui_pad_binds_known_count(&kPsxPadSpec, path_.c_str()), 1) << c.lines;
    EXPECT_EQ(rui_pad_binds_deadzone(&kPsxPadSpec, path_.c_str(), kGuid), c.deadzone) << c.lines;
    EXPECT_STREQ(name, c.name) << c.lines;
    EXPECT_EQ(rui_pad_binds_name_is_custom(&kPsxPadSpec, path_.c_str(), kGuid), c.custom) << c.lines;
  }
  EXPECT_EQ(rui_pad_binds_deadzone(&kPsxPadSpec, path_.c_str(), "ffff"), 10);  // not remembered
}

TEST_F(PadStore, DpadRepairRewritesOnlyWhenItChangesSomething) {
  const std::string tail = "ls_up = lefty-\n";
  // When up and down share dpdown, up goes back to its own default dpup. Swapped directions use no
  // source twice, and x in place of dpup clashes with nothing, so those two files must keep their
  // bytes.
  struct Case {
    const char *map;
    bool rewritten;
    const char *up;
    const char *down;
  } cases[] = {
      {"[mapping]\nup = dpdown\ndown = dpdown\n", true, "dpup", "dpdown"},
      {"[mapping]\nup = dpdown\ndown = dpup\n", false, "dpdown", "dpup"},
      {"[mapping]\nup = x\n", false, "x", "dpdown"},
  };
  for (const Case &c : cases) {
    const std::string before = std::string("; mine\n") + c.map + tail;
    load(&kPsxPadSpec, before);
    EXPECT_EQ(read_text_file(path_) != before, c.rewritten) << c.map;
    EXPECT_EQ(label(&kPsxPadSpec, "", 0), c.up) << c.map;
    EXPECT_EQ(label(&kPsxPadSpec, "", 1), c.down) << c.map;
  }
  // The repair runs over each device's map too, from the N64 layout's first
  // cardinal (input 4).
  load(&kN64PadSpec, "[mapping.abcd]\ndpad_left = dpright\ndpad_right = dpright\n");
  EXPECT_EQ(label(&kN64PadSpec, "abcd", 6), "dpleft");
  EXPECT_NE(read_text_file(path_).find("dpad_left   = dpleft\n"), std::string::npos) << read_text_file(path_);
}

TEST_F(PadStore, OlderPlayStationLayoutIsRewrittenButOtherConsolesAreNot) {
  const std::string old = "[mapping]\nup = dpup\ncross = a\n";
  // The file lacks the stick inputs, so init writes the full layout with defaults such as rightx+
  // for rs_right.
  load(&kPsxPadSpec, old);
  const std::string text = read_text_file(path_);
  EXPECT_NE(text, old);
  EXPECT_NE(text.find("rs_right  = rightx+\n"), std::string::npos) << text;
  // This mapping is just as incomplete, but for the SNES and N64 layouts a short file is left
  // alone to the byte.
  load(&kSnesPadSpec, "[mapping]\nup = dpup\n");
  EXPECT_EQ(read_text_file(path_), "[mapping]\nup = dpup\n");
  load(&kN64PadSpec, "[mapping]\na = a\n");
  EXPECT_EQ(read_text_file(path_), "[mapping]\na = a\n");
}

TEST_F(PadStore, RewriteKeepsForeignSectionsDropsEmptyLinesAndSeedsOnlyWhenNothingIsLeft) {
  // The leading comment, [controller] with its carriage return, and [other] survive the rewrite.
  // The blank lines and the unknown key stale go, and "old = X" stays because it reads as a known
  // pad with the GUID old.
  load(&kPsxPadSpec,
       "; top\n\n[controller]\r\nenabled = true\n\n[mapping]\nls_up = lefty-\nstale = 1\n[gamepads]\nold = X\n"
       "[other]\nk = v\n");
  // This pad was not known before; setting an input adds it, with the dead zone 10 and a full map
  // of its own. Having no name, it gets no line in [gamepads].
  rui_pad_binds_set(&kPsxPadSpec, path_.c_str(), kGuid, 6, 1, 1, 0);  // cross on button 1 ("b")
  const std::string text = read_text_file(path_);
  EXPECT_EQ(text.rfind("; top\n[controller]\r\nenabled = true\n[other]\nk = v\n[gamepads]\nold = X\n\n[mapping]\n", 0),
            0u)
      << text;
  EXPECT_EQ(text.find("stale"), std::string::npos);
  EXPECT_NE(text.find("[mapping.03000000aabb0000]\ndeadzone  = 10\nname_custom = 0\nup        = dpup\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(label(&kPsxPadSpec, kGuid, 6), "b");

  // Only the store's own sections: the seed comes back.
  load(&kSnesPadSpec, "[mapping]\nup = dpup\n\n[gamepads]\n");
  rui_pad_binds_remember(&kSnesPadSpec, path_.c_str(), kGuid, "Pad", 20);
  const std::string seeded = read_text_file(path_);
  EXPECT_EQ(seeded.rfind("; tarvex input mapping.", 0), 0u) << seeded;
  // Keys are padded to twelve columns here, against ten in the PlayStation layout.
  EXPECT_NE(seeded.find("[gamepads]\n03000000aabb0000 = Pad\n\n[mapping]\nup          = dpup\n"), std::string::npos)
      << seeded;
  EXPECT_NE(seeded.find("deadzone    = 20\n"), std::string::npos) << seeded;
}

TEST_F(PadStore, MissingFileIsCreatedWithTheSeedAndAnUnreadableOneIsNeverWritten) {
  rui_pad_binds_init(&kPsxPadSpec, path_.c_str());
  const std::string text = read_text_file(path_);
  EXPECT_EQ(text.rfind("; Brenvox input mapping.", 0), 0u);
  EXPECT_NE(text.find("[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n\n[mapping]\n"), std::string::npos);

  // A directory at the path exists but cannot be read as a file. init must tell that apart from a
  // missing file, or it would put the seed over something it could not read.
  const std::string dir_in_place = dir_.path + "/blocked.ini";
  ASSERT_EQ(mkdir(dir_in_place.c_str(), 0755), 0);  // there, but no readable file
  rui_pad_binds_init(&kPsxPadSpec, dir_in_place.c_str());
  rui_pad_binds_rename(&kPsxPadSpec, dir_in_place.c_str(), kGuid, "Mine");
  struct stat st{};
  ASSERT_EQ(stat(dir_in_place.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(temp_files_left(dir_in_place).empty());
  char name[64];
  rui_pad_binds_name(&kPsxPadSpec, dir_in_place.c_str(), kGuid, name, sizeof name);
  EXPECT_STREQ(name, "Mine");  // kept in memory only
}

TEST_F(PadStore, LabelsFallBackFromDeviceToMappingToDefault) {
  load(&kPsxPadSpec, "[mapping]\nls_up = lefty-\ncircle = x\ntriangle = none\n[mapping.abcd]\ncircle = none\n");
  EXPECT_EQ(label(&kPsxPadSpec, "abcd", 5), "x");          // device none -> [mapping]
  EXPECT_EQ(label(&kPsxPadSpec, "abcd", 4), "y");          // both none -> default
  EXPECT_EQ(label(&kPsxPadSpec, "abcd", 24), "(unbound)");  // no such input
  // Four bytes hold three characters and the terminator, so "(unbound)" is cut to "(un".
  char small[4];
  rui_pad_binds_label(&kPsxPadSpec, path_.c_str(), "abcd", 30, small, sizeof small);
  EXPECT_STREQ(small, "(un");
}

TEST_F(PadStore, SettingButtonsAndAxes) {
  load(&kPsxPadSpec, "[mapping]\nls_up = lefty-\n");
  // Kind 1 is a button, 2 an axis whose sign gives the + or -, and 0 unbinds. Axis 77 has no name
  // and shows as "axis+". The text triangle-default is not a label but a marker that the loop
  // turns into y.
  struct Case {
    int kind, code, sign;
    const char *shown;
  } cases[] = {{1, 0, 0, "a"}, {2, 1, -1, "lefty-"}, {2, 4, 1, "lefttrigger+"}, {2, 77, 1, "axis+"},
               {0, 3, 0, "triangle-default"}};
  for (const Case &c : cases) {
    rui_pad_binds_set(&kPsxPadSpec, path_.c_str(), kGuid, 4, c.kind, c.code, c.sign);
    const std::string expect = std::string(c.shown) == "triangle-default" ? "y" : c.shown;
    EXPECT_EQ(label(&kPsxPadSpec, kGuid, 4), expect) << c.kind << " " << c.code;
  }
  // The last case unbound triangle: the file says none even though the label just read y, the
  // default it falls back to.
  EXPECT_NE(read_text_file(path_).find("triangle  = none\n"), std::string::npos);
}

TEST_F(PadStore, PadListNamesAndRememberRules) {
  load(&kPsxPadSpec, "[mapping]\nls_up = lefty-\n");
  // The name Gamepad is replaced in the list by Controller and the last eight characters of the
  // GUID; abc below is shorter than that and gets no suffix.
  rui_pad_binds_remember(&kPsxPadSpec, path_.c_str(), "0123456789abcdef", "Gamepad", -1);
  rui_pad_binds_remember(&kPsxPadSpec, path_.c_str(), "abc", "", 250);
  char guid[40], name[64];
  ASSERT_EQ(rui_pad_binds_known_at(&kPsxPadSpec, path_.c_str(), 0, guid, sizeof guid, name, sizeof name), 1);
  EXPECT_STREQ(name, "Controller …89abcdef");
  ASSERT_EQ(rui_pad_binds_known_at(&kPsxPadSpec, path_.c_str(), 1, guid, sizeof guid, name, sizeof name), 1);
  EXPECT_STREQ(guid, "abc");
  EXPECT_STREQ(name, "Controller");
  EXPECT_EQ(rui_pad_binds_deadzone(&kPsxPadSpec, path_.c_str(), "abc"), 100);
  EXPECT_EQ(rui_pad_binds_known_at(&kPsxPadSpec, path_.c_str(), 2, guid, sizeof guid, name, sizeof name), 0);
  EXPECT_EQ(rui_pad_binds_known_at(&kPsxPadSpec, path_.c_str(), -1, guid, sizeof guid, name, sizeof name), 0);

  // A custom name stays, unless the pad has none.
  rui_pad_binds_rename(&kPsxPadSpec, path_.c_str(), "abc", "Mine");
  rui_pad_binds_remember(&kPsxPadSpec, path_.c_str(), "abc", "Its Own", -1);
  rui_pad_binds_name(&kPsxPadSpec, path_.c_str(), "abc", name, sizeof name);
  EXPECT_STREQ(name, "Mine");
  // The custom flag is set but there is no name to protect, so the reported one must fill in.
  load(&kPsxPadSpec, "[mapping]\nls_up = lefty-\n[mapping.abc]\nname_custom = 1\n");
  rui_pad_binds_remember(&kPsxPadSpec, path_.c_str(), "abc", "Its Own", -1);
  rui_pad_binds_name(&kPsxPadSpec, path_.c_str(), "abc", name, sizeof name);
  EXPECT_STREQ(name, "Its Own");

  // Deleting forgets the pad; an unknown GUID writes nothing.
  rui_pad_binds_delete(&kPsxPadSpec, path_.c_str(), "abc");
  EXPECT_EQ(rui_pad_binds_known_count(&kPsxPadSpec, path_.c_str()), 0);
  const std::string before = read_text_file(path_);
  rui_pad_binds_delete(&kPsxPadSpec, path_.c_str(), "zzz");
  EXPECT_EQ(read_text_file(path_), before);
}

TEST_F(PadStore, TheSeventeenthPadIsRefused) {
  std::string text = "[mapping]\nls_up = lefty-\n[gamepads]\n";
  for (int i = 0; i < 16; i++) text += "guid" + std::to_string(i) + " = Pad " + std::to_string(i) + "\n";
  load(&kPsxPadSpec, text);
  EXPECT_EQ(rui_pad_binds_known_count(&kPsxPadSpec, path_.c_str()), 16);
  // Three calls that would otherwise add an unknown pad; with the sixteen places taken they change
  // neither the count nor the file.
  rui_pad_binds_remember(&kPsxPadSpec, path_.c_str(), "guid16", "Late", -1);
  rui_pad_binds_set(&kPsxPadSpec, path_.c_str(), "guid16", 0, 1, 0, 0);
  rui_pad_binds_rename(&kPsxPadSpec, path_.c_str(), "guid16", "Late");
  EXPECT_EQ(rui_pad_binds_known_count(&kPsxPadSpec, path_.c_str()), 16);
  EXPECT_EQ(read_text_file(path_).find("guid16"), std::string::npos);
  // A seventeenth entry read from the file is lost as well.
  load(&kPsxPadSpec, text + "guid16 = Late\n");
  EXPECT_EQ(rui_pad_binds_known_count(&kPsxPadSpec, path_.c_str()), 16);
}

TEST_F(PadStore, AFifthSpecHasNoStore) {
  static const char *const kKeys[1] = {"k"};
  static const char *const kDefaults[1] = {"a"};
  // The fifth value is the dead zone a spec answers with when nothing is stored: 33 here and 44
  // for kFifth, which the test looks for below.
  static const RuiPadSpec kFourth = {kKeys, kDefaults, 1, 0, 33, 0, nullptr, nullptr, 0};
  static const RuiPadSpec kFifth = {kKeys, kDefaults, 1, 0, 44, 0, nullptr, nullptr, 0};
  // Stores go by spec, not by path, so these three calls on one path and kFourth use up the four
  // there are. Taking them here makes the outcome independent of which tests ran before.
  rui_pad_binds_init(&kPsxPadSpec, path_.c_str());
  rui_pad_binds_init(&kSnesPadSpec, path_.c_str());
  rui_pad_binds_init(&kN64PadSpec, path_.c_str());
  rui_pad_binds_init(&kFourth, (dir_.path + "/fourth.ini").c_str());
  EXPECT_TRUE(file_exists(dir_.path + "/fourth.ini"));
  const std::string fifth = dir_.path + "/fifth.ini";
  // Both refused calls fall inside the capture and print one line each, hence the count of 2
  // below.
  testing::internal::CaptureStderr();
  rui_pad_binds_remember(&kFifth, fifth.c_str(), kGuid, "Pad", 5);
  // Without a store the 5 just given is not kept, and the answer is the spec's own 44.
  const int dz = rui_pad_binds_deadzone(&kFifth, fifth.c_str(), kGuid);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(dz, 44);
  EXPECT_FALSE(file_exists(fifth));
  EXPECT_EQ(count_of(err, "[pad_binds] no free store for spec "), 2u) << err;
}

TEST(PadStorePaths, SiblingPathsAndSnesExtras) {
  // The part after the last separator, slash or backslash, is replaced. A base without one, or a
  // null base, gives the bare name, and an empty name gives an empty result.
  struct Case {
    const char *base, *name, *out;
  } cases[] = {{"cfg\\sub/keybinds.ini", "input.ini", "cfg\\sub/input.ini"},
               {"cfg/sub\\keybinds.ini", "input.ini", "cfg/sub\\input.ini"},
               {"keybinds.ini", "input.ini", "input.ini"},
               {nullptr, "input.ini", "input.ini"},
               {"a/b", "", ""}};
  for (const Case &c : cases) {
    // Starts as "x" so that the empty result in the last case has to be written by the call.
    char out[64] = "x";
    rui_pad_binds_sibling_path(c.base, c.name, out, sizeof out);
    EXPECT_STREQ(out, c.out) << (c.base ? c.base : "(null)");
  }
  char small[6];
  // With six bytes the path is cut to five characters and still ends in a terminator.
  rui_n64_pad_binds_path("dir/input.cfg", small, sizeof small);
  EXPECT_STREQ(small, "dir/i");
  EXPECT_STREQ(rui_snes_pad_binds_legacy_token("LB"), "leftshoulder");
  EXPECT_EQ(rui_snes_pad_binds_legacy_token("nothing"), nullptr);
  EXPECT_EQ(rui_snes_pad_binds_legacy_token("dpadupdpadupdpadupdpadup"), nullptr);
  // Input numbers of the UI differ from the store's, 10 being 5 here; 12 has no counterpart and
  // gives -1.
  EXPECT_EQ(rui_snes_pad_binds_index_from_ui(10), 5);
  EXPECT_EQ(rui_snes_pad_binds_index_from_ui(12), -1);
}

}  // namespace
