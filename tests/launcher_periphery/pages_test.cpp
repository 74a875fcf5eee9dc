// The pages other hosts and profiles reach, as state tables: the setup
// wizard's family and disc decisions, the progress modal's status, the
// system section's BIOS rows, the light sensor's full-sun value and the
// assist table's controller column and button texts.
//
// Sections, in file order: The set-up wizard's helpers and measured text; The
// system section and the solar panel; Assist tools; The wizard and the
// panels; The wizard's pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_jobs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/ui/launcher_frame.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/launcher_browser.h"
#include "launcher/ui/pages/launcher_controls_page.h"
#include "launcher/ui/pages/launcher_dashboard_periphery.h"
#include "../launcher_model/launcher_test_util.h"
#include "support/launcher_frames.h"

namespace {

// Checks the launcher's page decisions in two ways: tables of states that fill a new LauncherModel
// and compare what a helper returns, and fixtures that draw real panels in a Dear ImGui frame and
// compare the labels recorded under "periphery". ModelBox builds such a model. Measured keeps one
// frame open for the length of a test; Wizard and Panels end that frame after a draw and open the
// next, so the window state and labels can be read. The pad list in launcher_frame() and g_picker
// outlive a test, so the tests that change them reset the pad count and the picker.
struct ModelBox {
  std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
  LauncherSystemProfile profile{};
  // With an id, the model points at this box's own profile member, so the box must outlive the
  // model's use and must not be moved. Without one, the model keeps the profile pointer it was
  // created with, and the system has to be told from the host's fields.
  explicit ModelBox(const char *profile_id = nullptr) {
    if (profile_id) {
      profile.id = profile_id;
      m->profile = &profile;
    }
  }
};

// ---- The set-up wizard's helpers and measured text ----

TEST(SetupWizard, TheSystemFamilyComesFromTheNameInAnyCase) {
  // A family is recognised by part of the name: "my psx port" by its middle word, "the GbA" by its
  // last. "Game Boy" without "Advance" is kOther, and so are an empty and a null name.
  const struct {
    const char *name;
    SetupFamily family;
  } cases[] = {
      {"Sony PlayStation", SetupFamily::kPlayStation}, {"PLAYSTATION", SetupFamily::kPlayStation},
      {"my psx port", SetupFamily::kPlayStation},      {"PS1", SetupFamily::kPlayStation},
      {"Game Boy Advance", SetupFamily::kGameBoyAdvance}, {"the GbA", SetupFamily::kGameBoyAdvance},
      {"SUPER NINTENDO", SetupFamily::kSuperNintendo}, {"Snes", SetupFamily::kSuperNintendo},
      {"Game Boy", SetupFamily::kOther},               {"Genesis", SetupFamily::kOther},
      {"", SetupFamily::kOther},                       {nullptr, SetupFamily::kOther},
      // The tests run in order: PlayStation before the others.
      {"PlayStation SNES", SetupFamily::kPlayStation},
  };
  for (const auto &c : cases) EXPECT_EQ(setup_family(c.name), c.family) << (c.name ? c.name : "(null)");
}

TEST(SetupWizard, FindOtherDiscsNeedsSomeButNotAllDiscsLocated) {
  // Enabled exactly when 0 < located < total. With 1 of 3 there is a disc to start from and two to
  // find; with 3 of 3 nothing is left, and 0 of 0 and 1 of 1 fail the same test.
  const struct {
    int located, total;
    bool enabled;
  } cases[] = {{0, 3, false}, {1, 3, true}, {2, 3, true}, {3, 3, false}, {0, 0, false}, {1, 1, false}};
  for (const auto &c : cases)
    EXPECT_EQ(setup_find_discs_enabled(c.located, c.total), c.enabled) << c.located << " of " << c.total;
}

TEST(SetupProgress, WarningsAreKnownByTheirWords) {
  // Letter case matters here, unlike in the family names: "Do not" within a sentence and "DO NOT"
  // count, "do not" does not. The last row shows that the bare word WARNING, without a colon and
  // away from the start, is not enough.
  const struct {
    const char *status;
    bool warning;
  } cases[] = {{"WARNING: low disk space", true}, {"Copying. Do not close the launcher.", true},
               {"DO NOT unplug the drive", true},  {"do not close", false},
               {"Working…", false},                {"A WARNING later", false}};
  for (const auto &c : cases) EXPECT_EQ(progress_status_is_warning(c.status), c.warning) << c.status;
}

// A Dear ImGui frame of the launcher frame fixture, held open for measuring
// wrapped text and drawing panels into.
class Measured : public ::testing::Test {
 protected:
  // frames_ is constructed before SetUp runs. No platform backend feeds the io here, so the
  // display size and a positive frame time are set by hand, and before NewFrame, which reads both.
  void SetUp() override {
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
  }
  // Closes the frame that SetUp opened or, in the derived fixtures, the one that the last draw
  // left open. A helper that ends a frame must therefore start another before it returns.
  void TearDown() override { ImGui::EndFrame(); }
  launcher_frames::LauncherFrames frames_{"snes"};
  // Room for n lines with their spacing, plus one for rounding. With a 16 pixel font and a spacing
  // of 4, lines(2) is 41: two lines measure 32 and fit, three measure 48 and do not.
  float lines(int n) { return n * ImGui::GetTextLineHeightWithSpacing() + 1; }
  // Passing false measures the whole string, so a "##" in it would count as text too. A positive
  // wrap breaks lines at that width, and y is then the height of all the lines together.
  float height(const std::string &s, float wrap) { return ImGui::CalcTextSize(s.c_str(), nullptr, false, wrap).y; }
};

TEST_F(Measured, AStatusOfThreeLinesIsCutToTwoEndingInAnEllipsis) {
  const float wrap = 200;
  const std::string shortish = "Copying track 2 of 9";
  EXPECT_EQ(progress_status_fit(shortish.c_str(), wrap, lines(2)), shortish);
  std::string longer;
  // Ten phrases of 16 characters and two of 17 make 194 characters, enough to need more than two
  // lines at a width of 200.
  for (int i = 0; i < 12; ++i) longer += "track " + std::to_string(i) + " copied; ";
  // The premise of the checks below: if a different font let the text fit, nothing would be cut
  // and the ellipsis checks would fail for the wrong reason.
  ASSERT_GT(height(longer, wrap), lines(2));
  const std::string cut = progress_status_fit(longer.c_str(), wrap, lines(2));
  // An ASSERT, because the size is unsigned: with fewer than three bytes, size() - 3 would wrap
  // round and the substr below would throw.
  ASSERT_GE(cut.size(), 3u);
  // The ellipsis is one character but three bytes in UTF-8, which is why 3 is taken off wherever
  // the text before it is wanted.
  EXPECT_EQ(cut.substr(cut.size() - 3), "…");
  // The source text is plain ASCII, so one byte is one character here and the check of one more
  // character can simply lengthen the prefix by one.
  EXPECT_EQ(longer.compare(0, cut.size() - 3, cut, 0, cut.size() - 3), 0);  // a prefix
  EXPECT_LE(height(cut, wrap), lines(2));
  // One more character would not fit.
  EXPECT_GT(height(longer.substr(0, cut.size() - 3 + 1) + "…", wrap), lines(2));
}

TEST_F(Measured, AWarningThatFitsIsShownInFull) {
  const std::string status = "Copying the tracks. Do not close the launcher.";
  // The text counts as a warning through its "Do not", so the next check covers the fitting of a
  // warning and not of an ordinary status.
  ASSERT_TRUE(progress_status_is_warning(status.c_str()));
  EXPECT_EQ(progress_status_fit(status.c_str(), 400, lines(2)), status);
}

TEST_F(Measured, TheCutNeverSplitsAUtf8Sequence) {
  std::string text;
  // Each round adds four characters in six bytes, since "é" and "ü" take two bytes each. Sixty
  // rounds give 360 bytes, and in every six of them two offsets would split a letter.
  for (int i = 0; i < 60; ++i) text += "é ü ";
  const std::string cut = progress_status_fit(text.c_str(), 120, lines(2));
  const std::string body = cut.substr(0, cut.size() - 3);
  // Every "é" and "ü" stays whole: the body ends on a sequence boundary.
  ASSERT_FALSE(body.empty());
  // The top two bits tell the bytes apart: 11 starts a sequence, 10 continues one, and a leading 0
  // is ASCII. "é" is C3 A9, so a body cut after C3 would end in a byte with both bits set.
  EXPECT_NE((unsigned char)body.back() & 0xC0, 0xC0);  // not a lone lead byte
  EXPECT_EQ(text.compare(0, body.size(), body), 0);
  // The same boundary seen from the other side: had the cut split C3 A9, the next source byte
  // would be A9, a continuation byte. If the body were the whole text, the index would reach the
  // terminating zero, which std::string allows.
  EXPECT_NE(((unsigned char)text[body.size()] & 0xC0), 0x80);  // the cut falls before a lead byte
}

// One row of the BIOS table. The fields before "Expected:" are written into the model, those after
// it are compared with the returned BiosRowState. The rows are filled by position, so a field
// added or moved here means editing every row.
struct BiosCase {
  const char *what;
  const char *profile;
  const char *bios_name;
  const char *path;
  int ok, note_warn;
  const char *note;
  // Expected:
  const char *file;
  bool muted;
  const char *button;
  const char *status;
  bool status_ok;
  bool clear;
  // Shown and enabled are separate: on psx the button is there in both rows but works only once a
  // path is chosen, because without one OpenBIOS is already in use. The tooltip changes with it.
  bool openbios_shown, openbios_enabled;
  const char *openbios_tip;
};

// ---- The system section and the solar panel ----

TEST(SystemSection, TheBiosRowsFollowTheHostAndTheProfile) {
  // A chosen path is shown as it is; without one the text depends on the host's BIOS name, on
  // bios_ok and on the profile. A warning note replaces the status and clears status_ok even
  // though bios_ok is 1. The psx row with a path has no clear button, as its OpenBIOS button does
  // that work.
  const BiosCase cases[] = {
      {"named, found on its own", nullptr, "SCPH-7502", "", 1, 0, "", "Found automatically", true,
       "Select BIOS...", "SCPH-7502 OK", true, false, false, false, ""},
      {"named, nothing found", nullptr, "SCPH-7502", "", 0, 0, "", "Not selected", true, "Select BIOS...",
       "SCPH-7502 required", false, false, false, false, ""},
      {"named, chosen with a warning", nullptr, "SCPH-7502", "/b/x.bin", 1, 1, "Region differs", "/b/x.bin", false,
       "Select BIOS...", "Region differs", false, true, false, false, ""},
      {"psx, OpenBIOS", "psx", nullptr, "", 0, 0, "", "OpenBIOS", true, "Browse", "", false, false, true, false,
       "OpenBIOS is already selected."},
      {"psx, a retail dump", "psx", nullptr, "/b/scph1001.bin", 1, 0, "", "/b/scph1001.bin", false, "Browse", "",
       false, false, true, true, "Switch to bundled OpenBIOS (no rebuild)."},
      {"gba, none", "gba", nullptr, "", 0, 0, "", "Retail GBA BIOS required", true, "Browse", "", false, false, false,
       false, ""},
      {"gba, chosen", "gba", nullptr, "/b/gba_bios.bin", 1, 0, "", "/b/gba_bios.bin", false, "Browse", "", false, true,
       false, false, ""},
  };
  for (const BiosCase &c : cases) {
    ModelBox box(c.profile);
    LauncherModel *m = box.m.get();
    m->host.bios_name = c.bios_name;
    snprintf(m->settings.bios_path, sizeof m->settings.bios_path, "%s", c.path);
    m->bios_ok = (uint8_t)c.ok;
    m->bios_note_warn = (uint8_t)c.note_warn;
    snprintf(m->bios_note, sizeof m->bios_note, "%s", c.note);
    const BiosRowState r = system_bios_row(m, 500, 8);
    EXPECT_EQ(r.file, c.file) << c.what;
    EXPECT_EQ(r.file_muted, c.muted) << c.what;
    EXPECT_STREQ(r.button, c.button) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.status_ok, c.status_ok) << c.what;
    EXPECT_EQ(r.clear_shown, c.clear) << c.what;
    EXPECT_EQ(r.use_openbios_shown, c.openbios_shown) << c.what;
    EXPECT_EQ(r.use_openbios_enabled, c.openbios_enabled) << c.what;
    EXPECT_STREQ(r.use_openbios_tooltip, c.openbios_tip) << c.what;
    // The file text gets what the button and the gap leave of the 500: 500 - 120 - 8 = 372 beside
    // "Select BIOS...", and 500 - 96 - 8 = 396 beside the shorter "Browse".
    EXPECT_FLOAT_EQ(r.file_width, 500 - (c.bios_name ? 120 : 96) - 8) << c.what;
  }
}

TEST(SystemSection, PickerTitlesAndANarrowPanel) {
  ModelBox named;
  named.m->host.bios_name = "SCPH-7502";
  EXPECT_EQ(system_bios_row(named.m.get(), 100, 8).picker_title, "Select SCPH-7502");
  // The subtraction would give 100 - 120 - 8 = -28, so the width stops at its floor of 50. The gba
  // row below meets the same floor from 60 - 96 - 8 = -44.
  EXPECT_FLOAT_EQ(system_bios_row(named.m.get(), 100, 8).file_width, 50);
  ModelBox gba("gba"), other("nes");
  EXPECT_EQ(system_bios_row(gba.m.get(), 60, 8).picker_title, "Select Game Boy Advance BIOS (gba_bios.bin)");
  EXPECT_FLOAT_EQ(system_bios_row(gba.m.get(), 60, 8).file_width, 50);
  EXPECT_EQ(system_bios_row(other.m.get(), 300, 8).picker_title, "Select BIOS file");
  // A profile other than psx and gba, with no path and no BIOS name from the host, gets the same
  // "OpenBIOS" text as psx; the "required" text belongs to gba.
  EXPECT_EQ(system_bios_row(other.m.get(), 300, 8).file, "OpenBIOS");
}

TEST(SystemSection, TheOptimiseButtonWaitsForADiscAndForTheJob) {
  // A disc counts when rom_loaded is set and the size label is not "--": the third row has the
  // flag but not the size, and is still asked for a disc. The running job is reported when a disc
  // is present.
  const struct {
    int loaded;
    const char *size;
    int running;
    bool enabled;
    const char *tip;
  } cases[] = {
      {1, "650 MB", 0, true, "Instrument → play intro (~3 min) → rebuild with PGO. Uses existing generated C (no setup wizard)."},
      {0, "", 0, false, "Select a disc image first."},
      {1, "--", 0, false, "Select a disc image first."},
      {1, "650 MB", 1, false, "A build job is already running."},
  };
  for (const auto &c : cases) {
    ModelBox box("psx");
    box.m->rom_loaded = (uint8_t)c.loaded;
    snprintf(box.m->rom_size_label, sizeof box.m->rom_size_label, "%s", c.size);
    box.m->job_running = (uint8_t)c.running;
    // Starts as null so that a call that left the tip unwritten would fail the string comparison.
    // The tip is expected in the enabled case as well.
    const char *tip = nullptr;
    EXPECT_EQ(system_pgo_enabled(box.m.get(), &tip), c.enabled) << c.tip;
    EXPECT_STREQ(tip, c.tip);
  }
}

TEST(SolarPanel, AFullSunOfZeroShowsNineHundred) {
  // Zero and negative values are shown as 900, while a positive value is shown unchanged, here up
  // to 1200.
  const struct {
    int stored, shown;
  } cases[] = {{0, 900}, {-20, 900}, {300, 300}, {750, 750}, {1200, 1200}};
  for (const auto &c : cases) EXPECT_EQ(solar_full_sun_shown(c.stored), c.shown) << c.stored;
}

// ---- Assist tools ----

std::string pad_label(int code) {
  // The label is written into a local buffer, and returning std::string copies it out before the
  // buffer goes.
  char b[96];
  settings_pad_label(code, b, sizeof b);
  return b;
}

TEST(AssistTools, SingleButtonsOnPsxAreShownWithSelect) {
  ModelBox psx("psx"), snes("snes");
  // The prefix depends on the profile and on the kind of code. On psx, 3 and 150 are single
  // buttons and get it; 1005 is a chord and 0 is no button, so they do not. The same 3 on snes has
  // no prefix.
  const struct {
    LauncherModel *m;
    int code;
    std::string text;
  } cases[] = {
      {psx.m.get(), 3, "select + " + pad_label(3)},
      {psx.m.get(), 150, "select + " + pad_label(150)},
      {psx.m.get(), 1000 + 0x5, pad_label(1000 + 0x5)},  // a chord: no prefix
      {psx.m.get(), 0, pad_label(0)},
      {snes.m.get(), 3, pad_label(3)},
  };
  for (const auto &c : cases) EXPECT_EQ(assist_pad_text(c.m, c.code), c.text) << c.code;
  // A single button's code is its index plus one, which leaves 0 free for "unbound": code 3 is
  // labelled as button 2.
  EXPECT_EQ(pad_label(3), settings_pad_button_label(2));
}

TEST(AssistTools, TheControllerColumnOnPsxNeedsPlayerOnesConnectedPad) {
  // A null model, and below it a model without a profile, count as available: the pad is demanded
  // on psx, so anything not known to be psx keeps its column.
  EXPECT_TRUE(assist_pad_column_available(nullptr));
  ModelBox snes("snes"), bare;
  EXPECT_TRUE(assist_pad_column_available(snes.m.get()));
  EXPECT_TRUE(assist_pad_column_available(bare.m.get()));
  ModelBox psx("psx");
  LauncherModel *m = psx.m.get();
  m->settings.player_source[0] = 1;  // keyboard
  EXPECT_FALSE(assist_pad_column_available(m));
  // Source 2 gets past the keyboard check, but the column also needs a connected pad that matches
  // the player's choice, which the steps below add one at a time.
  m->settings.player_source[0] = 2;
  // launcher_frame() hands out state that lasts beyond this test, so the count is set here and not
  // assumed to be zero.
  launcher_frame().pad_count = 0;
  EXPECT_FALSE(assist_pad_column_available(m));  // no pad connected
  launcher_frame().pads[0] = LauncherPadInfo{};
  launcher_frame().pads[0].id = 7;
  snprintf(launcher_frame().pads[0].guid, sizeof launcher_frame().pads[0].guid, "%s", "0300aa");
  launcher_frame().pad_count = 1;
  // The player's pad is matched by its id first: 7 is the id of pads[0]. Changing it to 9 breaks
  // the match, as no GUID has been stored yet to fall back on.
  m->pad_device[0] = 7;
  EXPECT_TRUE(assist_pad_column_available(m));
  m->pad_device[0] = 9;
  EXPECT_FALSE(assist_pad_column_available(m));
  snprintf(m->settings.pad_guid[0], sizeof m->settings.pad_guid[0], "%s", "0300aa");
  EXPECT_TRUE(assist_pad_column_available(m));  // the same pad by its GUID
  // Hides the made-up pad from the tests that run later in this process.
  launcher_frame().pad_count = 0;
}

TEST(AssistTools, TheChordHintNeedsASingleButtonOnPsx) {
  ModelBox psx("psx"), snes("snes");
  // Both boxes get a chord (1003) and an unbound slot, so neither has a single button yet. Their
  // binds stay alike up to the comparison, which leaves the profile as the one difference between
  // true and false.
  for (ModelBox *b : {&psx, &snes}) {
    b->m->assist_count = 2;
    b->m->settings.assist_pad_binds[0] = 1000 + 3;
    b->m->settings.assist_pad_binds[1] = 0;
  }
  EXPECT_FALSE(assist_chord_hint_shown(psx.m.get()));
  psx.m->settings.assist_pad_binds[1] = 4;
  snes.m->settings.assist_pad_binds[1] = 4;
  EXPECT_TRUE(assist_chord_hint_shown(psx.m.get()));
  EXPECT_FALSE(assist_chord_hint_shown(snes.m.get()));
  psx.m->assist_count = 1;  // the single button lies past the host's actions
  EXPECT_FALSE(assist_chord_hint_shown(psx.m.get()));
}

}  // namespace

namespace {

class Wizard : public Measured {
 protected:
  // Draws the wizard for one frame and opens the next. NewFrame moves each window's Active flag
  // into WasActive and clears Active, so WasActive tells whether the wizard was drawn in the frame
  // just ended. The result is null if no window of that name has been created.
  ImGuiWindow *frame(LauncherModel *m) {
    LauncherTheme theme{};
    launcher_theme_for_system(&theme, "psx");
    draw_setup_wizard_modal(m, theme);
    ImGui::EndFrame();
    ImGui::NewFrame();
    return ImGui::FindWindowByName("First-run setup");
  }
};

// ---- The wizard and the panels ----

TEST_F(Wizard, ItOpensOnlyForAHostThatRunsSetup) {
  ModelBox box("psx");
  LauncherModel *m = box.m.get();
  m->host.system_name = "PlayStation";
  m->setup_open = 1;
  ImGuiWindow *w = frame(m);
  EXPECT_TRUE(w == nullptr || !w->Active);  // setup_enabled clear
  m->setup_enabled = 1;
  w = frame(m);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->WasActive);
  EXPECT_FLOAT_EQ(w->Size.x, 640);
  // Nothing was clicked, so drawing the wizard must not by itself leave an action for the launcher
  // to carry out.
  EXPECT_EQ(m->action, kActionNone);
}

TEST_F(Wizard, ARunningJobLeavesItsPlaceToTheProgressModal) {
  ModelBox box("psx");
  LauncherModel *m = box.m.get();
  m->setup_enabled = 1;
  m->setup_open = 1;
  // Both setup flags are set above, so the running job is the one thing that can keep the wizard
  // away.
  m->job_running = 1;
  ImGuiWindow *w = frame(m);
  EXPECT_TRUE(w == nullptr || !w->WasActive);
}

}  // namespace

namespace {

TEST_F(Wizard, WithTheBrowserInsideItIsWiderAndShowsOnlyTheBrowser) {
  ModelBox box("psx");
  LauncherModel *m = box.m.get();
  m->setup_enabled = 1;
  m->setup_open = 1;
  // g_picker is a global, so it is first put into its default state. The wizard widens from 640 to
  // 720 for a browser that is both open and embedded.
  g_picker = BuiltinPickerState{};
  g_picker.open = true;
  g_picker.embed = true;
  ImGuiWindow *w = frame(m);
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->Size.x, 720);
  // Does two jobs: it shows that the width returns to 640 once the browser is gone, and it leaves
  // no open browser behind for later tests.
  g_picker = BuiltinPickerState{};
  w = frame(m);
  EXPECT_FLOAT_EQ(w->Size.x, 640);
}

}  // namespace

namespace {

class Panels : public Measured {
 protected:
  // Runs one panel function inside a plain window, then ends the frame and opens another for
  // TearDown. The labels that the panel recorded can still be read after the frame has ended, and
  // they are those of the latest draw.
  void draw(void (*panel)(LauncherModel *, const LauncherTheme *), LauncherModel *m) {
    LauncherTheme theme{};
    launcher_theme_for_system(&theme, "psx");
    ImGui::Begin("page");
    panel(m, &theme);
    ImGui::End();
    ImGui::EndFrame();
    ImGui::NewFrame();
  }
};

TEST_F(Panels, TheInputPanelGapsOnlyBetweenItsSwitches) {
  // The analog hack is offered with the multitap unless the host's pads are
  // digital only (default pad mode 2) and it offers no analog.
  const struct {
    int players, stylus, pad_mode;
    // The labels in drawing order, with a "gap" recorded between two switches: three switches give
    // two gaps, one switch gives none, and a panel without switches records nothing at all.
    std::vector<std::string> rows;
  } cases[] = {
      {1, 1, 2, {"Virtual Stylus"}},
      {4, 0, 2, {"Multitap"}},
      {4, 1, 2, {"Multitap", "gap", "Virtual Stylus"}},
      {4, 1, 0, {"Multitap", "gap", "Multitap analog (hack)", "gap", "Virtual Stylus"}},
      {1, 0, 0, {}},
  };
  for (const auto &c : cases) {
    ModelBox box("psx");
    box.m->default_pad_mode = c.pad_mode;
    box.m->player_count = c.players;
    box.m->offers_virtual_stylus = (uint8_t)c.stylus;
    draw(panel_input_draw, box.m.get());
    EXPECT_EQ(ui_item_labels("periphery"), c.rows) << c.players << " players, stylus " << c.stylus << ", mode " << c.pad_mode;
  }
}

TEST_F(Panels, AnEmptyPostalCodeWarnsAndKeepsEditAndZeroFullSunShowsNineHundred) {
  ModelBox box("gb");
  LauncherModel *m = box.m.get();
  m->settings.solar_source = 0;
  m->settings.solar_full_sun = 0;
  draw(panel_solar_draw, m);
  // An empty postal code shows the warning in the place of the code and keeps its "Edit" button.
  // The second button is "Edit##cc" because Dear ImGui hides what follows "##" but uses it for the
  // ID, so two buttons can both read "Edit". The slider's label carries the value shown, here 900
  // for a stored 0.
  EXPECT_EQ(ui_item_labels("periphery"), (std::vector<std::string>{"(not set — sensor stays dark)", "Edit", "us", "Edit##cc",
                                                         "##solarfullsun=900"}));
  snprintf(m->settings.solar_zip, sizeof m->settings.solar_zip, "%s", "10115");
  m->settings.solar_full_sun = 640;
  draw(panel_solar_draw, m);
  EXPECT_EQ(ui_item_labels("periphery")[0], "10115");
  EXPECT_EQ(ui_item_labels("periphery").back(), "##solarfullsun=640");
}

}  // namespace

namespace {

// At namespace scope, so that it outlives the models that refer to it. Its length must cover the
// assist_count of 2 set in the test below.
const char *const kActions[] = {"Fast-forward", "Rewind"};

TEST_F(Panels, TheAssistPageFollowsTheSpeedRangeAndTheHostsInputs) {
  // Two independent choices: the speed row appears when the minimum and maximum differ, the
  // shortcut table when the host owns the inputs. On psx a keyboard player 1 reduces the table to
  // two columns and adds the notice; on snes the same source changes nothing.
  const struct {
    const char *what;
    const char *profile;
    int speed_min, speed_max, owns_inputs, source;
    std::vector<std::string> rows;
  } cases[] = {
      {"equal speed bounds, host keeps no inputs", "snes", 2, 2, 0, 1, {}},
      {"a speed range, host keeps no inputs", "snes", 1, 8, 0, 1, {"FAST-FORWARD SPEED"}},
      {"snes shortcuts", "snes", 2, 2, 1, 1,
       {"HOST SHORTCUTS", "columns=3", "F1", "select", "F2", "(unbound)"}},
      {"psx with player 1 on the keyboard", "psx", 2, 2, 1, 1,
       {"HOST SHORTCUTS", "columns=2", "F1", "F2",
        "Controller shortcuts hidden: set Player 1's input source to a gamepad."}},
  };
  for (const auto &c : cases) {
    ModelBox box(c.profile);
    LauncherModel *m = box.m.get();
    m->assist_speed_min = c.speed_min;
    m->assist_speed_max = c.speed_max;
    m->host_owns_inputs = (uint8_t)c.owns_inputs;
    m->assist_count = 2;
    m->host.assist_names = kActions;
    m->settings.player_source[0] = c.source;
    m->settings.assist_key_binds[0] = SDL_SCANCODE_F1;
    m->settings.assist_key_binds[1] = SDL_SCANCODE_F2;
    // One single button and one unbound slot. In the three-column table each action gives its key
    // and then its pad text, so the cells run F1, pad, F2, pad; the two-column table has the keys
    // alone.
    m->settings.assist_pad_binds[0] = 5;
    m->settings.assist_pad_binds[1] = 0;
    draw(draw_assist_tools, m);
    // A copy, as the case is const: "select" and "(unbound)" in the table are placeholders for the
    // labels of codes 5 and 0.
    std::vector<std::string> want = c.rows;
    // The pad labels come from the controller page's own labelling.
    for (std::string &w : want)
      if (w == "select") w = pad_label(5);
      else if (w == "(unbound)") w = pad_label(0);
    EXPECT_EQ(ui_item_labels("periphery"), want) << c.what;
  }
}

}  // namespace

namespace {

// ---- The wizard's pages ----

TEST(SetupWizard, TheToolchainPageFollowsTheOfferedUpdate) {
  const struct {
    const char *what;
    // An update is offered when it is known, available and not skipped. The third row meets all
    // three, the fourth is not yet known and the fifth was skipped, so those two fall back to the
    // plain "Build tools" page.
    int known, available, skipped, auto_dl;
    // The versions line appears in the rows where the update check is known. A latest version that
    // is still empty is shown there as a dash, as in "Installed: v1.2   Latest: —".
    const char *installed, *latest, *zip;
    // Expected:
    const char *title, *versions, *checkbox, *next;
    // Next needs something to install: a picked zip or the download box ticked. The first and last
    // rows have neither and are disabled. Skip goes with an offered update, so it is absent from a
    // page where there is nothing to skip.
    bool next_enabled, skip;
  } cases[] = {
      {"nothing installed", 0, 0, 0, 0, "", "", "", "Build tools", "", "Download latest portable toolchain##tc",
       "Next##tc_next", false, false},
      {"a zip picked", 0, 0, 0, 0, "", "", "/z/pack.zip", "Build tools", "", "Download latest portable toolchain##tc",
       "Next##tc_next", true, false},
      {"an update offered", 1, 1, 0, 1, "v1.2", "", "", "Toolchain update", "Installed: v1.2   Latest: —",
       "Download toolchain update##tc", "Update##tc_next", true, true},
      {"an update not yet known", 0, 1, 0, 1, "", "", "", "Build tools", "",
       "Download latest portable toolchain##tc", "Next##tc_next", true, false},
      {"an update skipped", 1, 1, 1, 0, "v1.2", "v1.3", "", "Build tools", "Installed: v1.2   Latest: v1.3",
       "Download latest portable toolchain##tc", "Next##tc_next", false, false},
  };
  for (const auto &c : cases) {
    ModelBox box("snes");
    LauncherModel *m = box.m.get();
    m->title = "Korvalen";
    m->toolchain_step = 1;
    m->toolchain_update_known = (uint8_t)c.known;
    m->toolchain_update_available = (uint8_t)c.available;
    m->toolchain_update_skipped = (uint8_t)c.skipped;
    m->toolchain_auto_download = (uint8_t)c.auto_dl;
    snprintf(m->toolchain_installed_version, sizeof m->toolchain_installed_version, "%s", c.installed);
    snprintf(m->toolchain_latest_version, sizeof m->toolchain_latest_version, "%s", c.latest);
    snprintf(m->toolchain_zip, sizeof m->toolchain_zip, "%s", c.zip);
    const SetupToolchainPage p = setup_toolchain_page(m);
    EXPECT_EQ(p.title, c.title) << c.what;
    EXPECT_EQ(p.versions, c.versions) << c.what;
    EXPECT_STREQ(p.checkbox, c.checkbox) << c.what;
    EXPECT_STREQ(p.next, c.next) << c.what;
    EXPECT_EQ(p.next_enabled, c.next_enabled) << c.what;
    EXPECT_EQ(p.skip_shown, c.skip) << c.what;
    // The space after the title checks that it is worked into a sentence of the body, in every
    // variant of the page.
    EXPECT_NE(p.body.find("Korvalen "), std::string::npos) << c.what;
  }
}

TEST(SetupWizard, TheDiscStepFollowsTheHostsJobsAndTexts) {
  // A lambda without captures converts to the plain function pointer that the host fields take.
  // Here it serves to make generate and rebuild non-null.
  static const LauncherPathStepFn kJob = [](const char *, char *, size_t, char *, size_t, LauncherProgressFn,
                                            void *) { return 1; };
  const struct {
    const char *what, *system;
    // The step needs both a generate job and preparation_required; "confirm only" has the job
    // alone and shows nothing. The step's number follows uses_bios: 3 when a BIOS step comes
    // before it, otherwise 2.
    int jobs, bios, required, from_loaded, loaded;
    // Null means the default text. A host title has its own number replaced: "2. Generate C
    // sources & rebuild" becomes 3 behind a BIOS step, and a bare "Generate" becomes "2.
    // Generate". A host's button text also wins over the "Generate & rebuild…" that an offered
    // rebuild would give.
    const char *host_title, *host_note, *host_button;
    int rebuild;
    // Expected:
    bool shown;
    const char *headline, *note_starts, *button;
    // Disabled when the step works from the loaded disc and none is loaded, as in the last row;
    // the tooltip then gives the reason.
    bool enabled;
    const char *tooltip;
  } cases[] = {
      {"no disc jobs", "PlayStation", 0, 1, 1, 0, 0, nullptr, nullptr, nullptr, 0, false, "", "", "", true, ""},
      {"confirm only", "PlayStation", 1, 1, 0, 0, 0, nullptr, nullptr, nullptr, 0, false, "", "", "", true, ""},
      {"PlayStation with a BIOS", "PlayStation", 1, 1, 1, 0, 0, nullptr, nullptr, nullptr, 0, true,
       "3. Generate from disc", "Uses the selected disc image", "Prepare disc…", true, ""},
      {"another system, no BIOS", "Genesis", 1, 0, 1, 0, 0, nullptr, nullptr, nullptr, 0, true,
       "2. Convert raw dump (optional)", "If your disc image is a raw dump", "Convert raw dump…", true, ""},
      {"a rebuild after the job", "Genesis", 1, 0, 1, 0, 0, nullptr, nullptr, nullptr, 1, true,
       "2. Convert raw dump (optional)", "If your disc image", "Generate & rebuild…", true, ""},
      {"the host's numbered title and texts", "Super Nintendo", 1, 1, 1, 1, 1, "2. Generate C sources & rebuild",
       "Regenerates sources.", "Generate sources…", 1, true, "3. Generate C sources & rebuild",
       "Regenerates sources.", "Generate sources…", true, ""},
      {"an unnumbered host title", "Super Nintendo", 1, 0, 1, 0, 0, "Generate", nullptr, nullptr, 0, true,
       "2. Generate", "If your disc image", "Convert raw dump…", true, ""},
      {"from the loaded disc, none loaded", "PlayStation", 1, 0, 1, 1, 0, nullptr, nullptr, nullptr, 0, true,
       "2. Generate from disc", "Uses", "Prepare disc…", false, "Select a verified ROM first"},
  };
  for (const auto &c : cases) {
    // No profile is given, so the PlayStation wording in these rows comes from the host's
    // system_name.
    ModelBox box;
    LauncherModel *m = box.m.get();
    m->setup_enabled = 1;
    m->host.system_name = c.system;
    m->host.generate = c.jobs ? kJob : nullptr;
    m->uses_bios = (uint8_t)c.bios;
    m->preparation_required = (uint8_t)c.required;
    m->prepare_from_loaded_disc = (uint8_t)c.from_loaded;
    m->rom_loaded = (uint8_t)c.loaded;
    // The label is set along with the flag because "--" stands for no size, and a loaded flag
    // beside it would describe a half-filled state.
    snprintf(m->rom_size_label, sizeof m->rom_size_label, "%s", c.loaded ? "2 MB" : "--");
    m->host.generate_title = c.host_title;
    m->host.rebuild_note = c.host_note;
    m->host.rebuild_label = c.host_button;
    m->rebuild_offered = (uint8_t)c.rebuild;
    m->host.rebuild = c.rebuild ? kJob : nullptr;
    const SetupDiscStep st = setup_disc_step(m);
    EXPECT_EQ(st.shown, c.shown) << c.what;
    // The empty strings in the hidden rows are fillers, so nothing past the shown flag is compared
    // for them.
    if (!c.shown) continue;
    EXPECT_EQ(st.headline, c.headline) << c.what;
    // rfind with position 0 looks for a match at the very start and nowhere else, so this is a
    // test for a prefix; the rest of the note is left open.
    EXPECT_EQ(st.note.rfind(c.note_starts, 0), 0u) << c.what << ": " << st.note;
    EXPECT_EQ(st.button, c.button) << c.what;
    EXPECT_EQ(st.from_loaded, c.from_loaded != 0) << c.what;
    EXPECT_EQ(st.enabled, c.enabled) << c.what;
    EXPECT_EQ(st.tooltip, c.tooltip) << c.what;
  }
}

TEST(SetupWizard, TheFinishTooltipIsTheFirstBlockerThatApplies) {
  const struct {
    const char *what;
    // Each blocked row clears the blockers before its own and leaves the later ones standing, so
    // the table fixes their order: file, job, BIOS rebuild, BIOS check, track layout. The first
    // row has every blocker at once and must still name the file.
    int loaded, running, bios, bios_ok, rebuild, netplay, tracks_ok;
    const char *tip;  // null: none
  } cases[] = {
      {"no file", 0, 1, 1, 0, 1, 1, 0, "Select a ROM first"},
      {"a job", 1, 1, 1, 0, 1, 1, 0, "Wait for the current job to finish"},
      {"a BIOS to rebuild", 1, 0, 1, 0, 1, 1, 0, "Generate & rebuild with this BIOS first, or switch to OpenBIOS"},
      {"a BIOS not accepted", 1, 0, 1, 0, 0, 1, 0, "BIOS check required"},
      {"netplay and a bad track layout", 1, 0, 1, 1, 0, 1, 0, "Disc mount / track layout not accepted"},
      {"without netplay the layout waits", 1, 0, 1, 1, 0, 0, 0, nullptr},
      {"all well", 1, 0, 0, 0, 0, 1, 1, nullptr},
  };
  for (const auto &c : cases) {
    ModelBox box("psx");
    // The model points at the box's profile, so setting the field here reaches the model. The
    // track layout then blocks with netplay enabled and not without it.
    box.profile.disc_verdict_ui = 1;
    LauncherModel *m = box.m.get();
    m->rom_loaded = (uint8_t)c.loaded;
    m->job_running = (uint8_t)c.running;
    m->uses_bios = (uint8_t)c.bios;
    m->bios_ok = (uint8_t)c.bios_ok;
    m->bios_needs_rebuild = (uint8_t)c.rebuild;
    m->netplay_enabled = (uint8_t)c.netplay;
    m->disc.tracks_ok = c.tracks_ok;
    // The caller lends the space for the text, so the buffer must live until the comparison. A
    // null result means that nothing blocks finishing.
    char buf[96];
    const char *tip = setup_finish_blocker(m, buf, sizeof buf);
    if (c.tip) {
      EXPECT_STREQ(tip, c.tip) << c.what;
    }
    else EXPECT_EQ(tip, nullptr) << c.what;
  }
}

TEST(SetupWizard, APickedTrackImageOnPlayStationAsksForTheCue) {
  // Only the last extension of the last path part counts: "game.bin.cue" is a cue sheet, and the
  // dot in "/d.bin/game" belongs to a folder. The extension is matched in any case but quoted as
  // it was written, so ".BIN" stays in capitals.
  const struct {
    const char *system, *path, *warning;
  } cases[] = {
      {"PlayStation", "/d/Game (Track 1).BIN", "You picked a track image (.BIN). Prefer the matching .cue in the same "
                                                "folder so multitrack discs are handled correctly."},
      {"PlayStation", "/d/game.img", "You picked a track image (.img). Prefer the matching .cue in the same folder "
                                     "so multitrack discs are handled correctly."},
      {"PlayStation", "/d/game.cue", ""},
      {"PlayStation", "/d/game.bin.cue", ""},
      {"PlayStation", "/d.bin/game", ""},
      {"PlayStation", "", ""},
      {"Genesis", "/d/game.bin", ""},
  };
  for (const auto &c : cases) {
    ModelBox box;
    box.m->host.system_name = c.system;
    snprintf(box.m->rom_path, sizeof box.m->rom_path, "%s", c.path);
    EXPECT_EQ(setup_track_warning(box.m.get()), c.warning) << c.system << " " << c.path;
  }
}

TEST_F(Wizard, TheToolchainPageComesFirstAndBackReturnsToIt) {
  ModelBox box("snes");
  LauncherModel *m = box.m.get();
  m->setup_enabled = 1;
  m->setup_open = 1;
  m->host.system_name = "Super Nintendo";
  m->toolchain_step = 1;
  // Filled in beforehand so that the later check can show that going back clears the old status.
  snprintf(m->status_text, sizeof m->status_text, "%s", "Toolchain ready.");
  frame(m);
  frame(m);
  EXPECT_EQ(ui_item_labels("periphery"), (std::vector<std::string>{"Build tools", "Download latest portable toolchain##tc",
                                                         "Next##tc_next", "Quit"}));
  // Marking the step done and the update skipped takes away both reasons for the toolchain page.
  // The next page has no BIOS or disc step to offer in this model, so "Continue to launcher" and
  // "Quit" are what remains.
  m->toolchain_step_done = 1;
  m->toolchain_update_skipped = 1;
  frame(m);
  EXPECT_EQ(ui_item_labels("periphery"), (std::vector<std::string>{"Continue to launcher", "Quit"}));
  // Undoes both marks. Clearing the skip as well lets an update that was passed over be offered
  // again.
  setup_back(m);
  EXPECT_EQ(m->toolchain_step_done, 0);
  EXPECT_EQ(m->toolchain_update_skipped, 0);
  EXPECT_STREQ(m->status_text, "");
  frame(m);
  EXPECT_EQ(ui_item_labels("periphery").front(), "Build tools");
  // The zip pick's completion takes the path and clears the error; a null path changes nothing.
  snprintf(m->error_text, sizeof m->error_text, "%s", "Select a zip");
  setup_take_toolchain_zip(m, nullptr);
  EXPECT_STREQ(m->error_text, "Select a zip");
  setup_take_toolchain_zip(m, "/z/cmake-clang-v1-linux.zip");
  EXPECT_STREQ(m->toolchain_zip, "/z/cmake-clang-v1-linux.zip");
  EXPECT_STREQ(m->error_text, "");
}

// The toolchain page is left out only when it would offer nothing: tools
// that are ready keep it while their update is offered there.
TEST(SetupWizard, TheToolchainPageIsSkippedOnlyWhenItOffersNothing) {
  // The page shows when the host has a toolchain step and either the tools are not ready or an
  // update is known, available and not skipped. In the last row the update is available but not
  // known, so it does not count.
  const struct {
    const char *what;
    int step, done, known, available, skipped;
    bool shown;
  } cases[] = {
      {"no toolchain step", 0, 0, 1, 1, 0, false},
      {"tools not ready", 1, 0, 0, 0, 0, true},
      {"tools ready, no update", 1, 1, 1, 0, 0, false},
      {"tools ready, an update offered", 1, 1, 1, 1, 0, true},
      {"tools ready, the update skipped", 1, 1, 1, 1, 1, false},
      {"tools ready, no update check", 1, 1, 0, 1, 0, false},
  };
  for (const auto &c : cases) {
    ModelBox box("snes");
    LauncherModel *m = box.m.get();
    m->toolchain_step = (uint8_t)c.step;
    m->toolchain_step_done = (uint8_t)c.done;
    m->toolchain_update_known = (uint8_t)c.known;
    m->toolchain_update_available = (uint8_t)c.available;
    m->toolchain_update_skipped = (uint8_t)c.skipped;
    EXPECT_EQ(setup_shows_toolchain_page(m), c.shown) << c.what;
  }
}

// Ready tools with an update: the wizard opens on the update, and its skip
// goes on to the media page.
TEST_F(Wizard, ReadyToolsWithAnUpdateOfferItFirst) {
  ModelBox box("snes");
  LauncherModel *m = box.m.get();
  m->setup_enabled = 1;
  m->setup_open = 1;
  m->host.system_name = "Super Nintendo";
  m->toolchain_step = 1;
  m->toolchain_step_done = 1;
  m->toolchain_update_known = 1;
  m->toolchain_update_available = 1;
  snprintf(m->toolchain_installed_version, sizeof m->toolchain_installed_version, "%s", "v1.2");
  frame(m);
  frame(m);
  const std::vector<std::string> shown = ui_item_labels("periphery");
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "Toolchain update");
  // The skip button is looked up by its full label, with the hidden part after "##", because that
  // is the form in which labels are recorded.
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Skip for now##tc_skip"), shown.end());
  // The tools are already marked ready, so the offered update was the page's one reason to show.
  // Once it is skipped, the next frame goes on to the media page.
  launcher_model_skip_toolchain_update(m);
  frame(m);
  EXPECT_EQ(ui_item_labels("periphery"), (std::vector<std::string>{"Continue to launcher", "Quit"}));
}

TEST_F(Wizard, ABiosToRebuildWithoutDiscJobsOffersTheRebuildPair) {
  ModelBox box("psx");
  LauncherModel *m = box.m.get();
  m->setup_enabled = 1;
  m->setup_open = 1;
  m->host.system_name = "PlayStation";
  m->uses_bios = 1;
  snprintf(m->settings.bios_path, sizeof m->settings.bios_path, "%s", "/b/scph.bin");
  // The chosen path is written to the settings and to the model's own field, so the two agree as
  // the same chosen BIOS.
  snprintf(m->bios_path, sizeof m->bios_path, "%s", "/b/scph.bin");
  m->bios_needs_rebuild = 1;
  EXPECT_TRUE(setup_offers_bios_rebuild_pair(m));
  frame(m);
  frame(m);
  // "Continue to launcher" gives way to "Generate & rebuild" while the rebuild is pending; it
  // comes back below, once the host has a generate job.
  EXPECT_EQ(ui_item_labels("periphery"), (std::vector<std::string>{"Generate & rebuild", "Quit"}));
  // A host that prepares discs rebuilds through the disc step instead.
  m->host.generate = [](const char *, char *, size_t, char *, size_t, LauncherProgressFn, void *) { return 1; };
  EXPECT_FALSE(setup_offers_bios_rebuild_pair(m));
  frame(m);
  EXPECT_EQ(ui_item_labels("periphery"), (std::vector<std::string>{"Prepare disc…", "Continue to launcher", "Quit"}));
}

}  // namespace

namespace {

// The full-sun slider moved with the mouse: the model stores the value in
// 300..1200, the launcher hands it back in its settings, and a launcher
// started from those settings shows it again.
TEST_F(Panels, TheFullSunSliderStoresItsValueAndReadsItBack) {
  RecompLauncherCConfig config = snes_config();
  config.solar_offered = 1;
  // Starts from an unset full sun, so the first frames show the default of 900 that the drag is
  // measured against.
  LauncherSettings stored{};
  stored.solar_source = 0;
  stored.solar_full_sun = 0;
  auto m = std::make_unique<LauncherModel>();
  build_model(m.get(), config, &stored);
  LauncherTheme theme{};
  launcher_theme_for_system(&theme, "gb");
  ImRect child;
  // Position and size are fixed in each frame and no saved settings are used, so the rectangle
  // read in one frame still holds for the mouse position in the next. The captured theme and child
  // must outlive the calls.
  const auto frame = [&](LauncherModel *model) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(520, 400));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoSavedSettings);
    panel_solar_draw(model, &theme);
    child = GImGui->LastItemData.Rect;  // the panel's child
    ImGui::End();
    ImGui::EndFrame();
    ImGui::NewFrame();
  };
  // Dear ImGui lays out from sizes measured in earlier frames, so a few frames run before the
  // rectangle is used.
  for (int i = 0; i < 3; ++i) frame(m.get());
  ASSERT_EQ(ui_item_labels("periphery").back(), "##solarfullsun=900");
  // The slider is the last row, right-aligned: press near its right end.
  const ImGuiStyle &st = ImGui::GetStyle();
  ImGuiIO &io = ImGui::GetIO();
  // Three pixels inside the right padding and half a row above the bottom padding, which is the
  // middle of the last row's height. A change to the panel's padding or to the order of its rows
  // moves the slider away from this point.
  io.MousePos = ImVec2(child.Max.x - st.WindowPadding.x - 3,
                       child.Max.y - st.WindowPadding.y - ImGui::GetFrameHeight() / 2);
  // The mouse first rests on the slider without a press, so that the item is already hovered when
  // the button goes down.
  frame(m.get());
  // The input is read by the NewFrame at the end of the lambda, so the first frame below still
  // draws without the press and the second one acts on it. Dropping either would release the
  // button before the slider had moved.
  io.MouseDown[0] = true;
  frame(m.get());
  frame(m.get());
  io.MouseDown[0] = false;
  frame(m.get());
  const int moved = m->settings.solar_full_sun;
  // The press near the right end must land above the 900 it started from and stay within the
  // slider's maximum of 1200. The exact value depends on the layout, so it is kept in moved and
  // not spelled out.
  EXPECT_GT(moved, 900);
  EXPECT_LE(moved, 1200);
  LauncherSettings handed{};
  // The way back out: the commit copies the model's value into the settings, from which a second
  // model is then built. A field missed in either direction would bring back 900.
  launcher_model_commit(m.get(), &handed);
  EXPECT_EQ(handed.solar_full_sun, moved);
  auto again = std::make_unique<LauncherModel>();
  build_model(again.get(), config, &handed);
  // Moves the mouse outside the window, so that the second model's slider is drawn without being
  // touched.
  io.MousePos = ImVec2(-1, -1);
  frame(again.get());
  EXPECT_EQ(ui_item_labels("periphery").back(), "##solarfullsun=" + std::to_string(moved));
}

}  // namespace
