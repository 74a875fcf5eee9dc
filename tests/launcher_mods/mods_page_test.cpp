// The launcher's Mods page over the mod runtime's own provider table (the
// runtime over a scratch mods root), drawn by Dear ImGui frames with a
// built font atlas and no renderer: the feature order and search, Disable
// all, integer options, the prompt chain for required files, folder URLs,
// author links and package texts that look like formats or ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "launcher/model/launcher_model.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/platform/launcher_url_open.h"
#include "launcher/ui/pages/launcher_mods_resources.h"
#include "launcher/ui/pages/launcher_mods_page.h"
#include "launcher/ui/launcher_pick.h"
#include "launcher/ui/launcher_shell.h"
#include "launcher/ui/launcher_widgets.h"
#include "mods/mod_provider.h"
#include "mods/mod_runtime.h"
#include "mods/mod_runtime_entry.h"
#include "../mods/mods_fixture.h"
#include "../mods/zip_builder.h"
#include "support/launcher_frames.h"

using namespace Tarvex;

namespace {

// The glyphs every window drew in the last frame, window by window in
// drawing order (blanks draw nothing, so "No matching" reads "Nomatching").
std::string drawn_text() { return launcher_frames::all_drawn_text(""); }

// Desktop dialogs answered from a queue: a path, or "" for Cancel.
struct QueuedPicks {
  // Used up from the front, one entry for each file or folder dialog that opens, so a test lists
  // its answers in the order the dialogs are expected.
  std::deque<std::string> answers;
  std::vector<std::string> asked;  // "file|title|patterns|label" or "folder|title"
};
QueuedPicks g_picks;

// Follows the picker's convention as the two dialog lambdas below use it: 1 with the path in out,
// or 0 for no choice. An entry of "" is popped and cancels one dialog, while an empty queue goes
// on cancelling, so an unexpected dialog cannot block a test and still shows up in g_picks.asked.
int queued_answer(char *out, size_t size) {
  if (g_picks.answers.empty()) return 0;
  const std::string a = g_picks.answers.front();
  g_picks.answers.pop_front();
  if (a.empty()) return 0;
  snprintf(out, size, "%s", a.c_str());
  return 1;
}

// The lambdas capture nothing, so they can serve as plain function pointers; what they share with
// the tests goes through g_picks. The third entry records nothing and answers -1.
const PickerPlatform kQueued = {
    [] { return 1; },
    [](const char *title, const char *const *patterns, int n, const char *label, char *out, size_t size) {
      std::string list;
      // Joined by a bare comma, with the patterns left as they came: "*.bin" and " *.dat" are
      // recorded as "*.bin, *.dat", where the blank belongs to the second pattern.
      for (int i = 0; i < n; ++i) list += (i ? "," : "") + std::string(patterns[i]);
      g_picks.asked.push_back(std::string("file|") + title + "|" + list + "|" + (label ? label : "(none)"));
      return queued_answer(out, size);
    },
    [](const char *, const char *const *, int, const char *, char *, size_t) { return -1; },
    [](const char *title, char *out, size_t size) {
      g_picks.asked.push_back(std::string("folder|") + title);
      return queued_answer(out, size);
    },
};

// What the opener was asked to start.
std::vector<std::vector<std::string>> g_opened;
// Reports success without starting a process, so a test sees the program and its arguments as
// separate strings and no browser opens.
bool record_opener(const std::vector<std::string> &argv, std::string *) {
  g_opened.push_back(argv);
  return true;
}

// Each line ends in a newline, so sections can be appended to a manifest one after another. The
// texts go between the quotes unescaped, so they must not hold a quote or a backslash.
std::string feature_section(const std::string &id, const std::string &name, const std::string &group,
                            bool on = false) {
  return "[[feature]]\nid = \"" + id + "\"\nname = \"" + name + "\"\ngroup = \"" + group + "\"\n" +
         (on ? "default_enabled = true\n" : "");
}

// The fixture owns the scratch root, the theme and the model, but much of what it sets up is
// global: the runtime's state(), g_th, the picker, the URL opener and the ImGui context. SetUp and
// TearDown must therefore stay in step. A test writes its packages to mods_ first, calls start(),
// and then draws frames.
class ModsPage : public testing::Test {
 protected:
  void SetUp() override {
    // The runtime is one object for the whole process, so packages and choices left by an earlier
    // test would otherwise be seen here.
    state() = Runtime{};
    ImGui::CreateContext();
    // Without a file name ImGui neither reads nor writes its settings file, so no window layout
    // passes from one run to the next.
    ImGui::GetIO().IniFilename = nullptr;
    // Gives Enter the index 13 in KeysDown, which the integer option test presses; an unmapped key
    // is not seen by ImGui's widgets.
    ImGui::GetIO().KeyMap[ImGuiKey_Enter] = 13;
    launcher_theme_for_system(&theme_, "snes");
    g_th = &theme_;
    apply_scale(&theme_, 1.0f, "", "", "", "", false);
    model_ = std::make_unique<LauncherModel>();
    g_picks = QueuedPicks{};
    ui_pick_set_platform(&kQueued);
    g_opened.clear();
    launcher_set_url_opener(record_opener);
  }
  void TearDown() override {
    launcher_set_url_opener(nullptr);
    ui_pick_set_platform(nullptr);
    ImGui::DestroyContext();
    // theme_ dies with the fixture, so the global pointer to it must not outlive the test.
    g_th = nullptr;
    state() = Runtime{};
  }
  // The runtime over the packages written so far, its table on the model.
  void start() {
    // The packages are read from disk here, so mods_.add() has to come before this call. A load
    // failure counts as a test failure, which is why the test with a broken manifest initializes
    // the runtime itself.
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(mods_.root(), kGameId, target_sha256(), &error)) << error;
    for (const LoadFailure &f : state().load_failures) ADD_FAILURE() << f.manifest_path << ": " << f.message;
    model_->host.mod_provider = mod_runtime_launcher_provider();
  }
  // The five features of the order and search cases, in the provider's
  // order a/music, b/music, b/art, c/x, z/zed.
  void five_features() {
    // manifest_head ends inside its own [[feature]] table, so the lines appended here describe
    // that feature, "music".
    mods_.add("a.pack", "1.0",
              manifest_head("a.pack", "1.0") + "group = \"Sound\"\ndescription = \"New tunes\"\ndefault_enabled = true\n");
    // The group line must stand before feature_section: after the new [[feature]] header it would
    // belong to "art" and "music" would have no group.
    mods_.add("b.pack", "1.0", manifest_head("b.pack", "1.0") + "group = \"Sound\"\n" + feature_section("art", "Art", "Sound"));
    // The head is cut off where its [[feature]] table begins, so that c.pack, and z.pack below it,
    // carry just the feature appended here and no "music".
    std::string c = manifest_head("c.pack", "1.0");
    mods_.add("c.pack", "1.0", c.substr(0, c.find("[[feature]]")) + feature_section("x", "Extra", ""));
    std::string z = manifest_head("z.pack", "1.0");
    mods_.add("z.pack", "1.0", z.substr(0, z.find("[[feature]]")) + feature_section("zed", "Zed", "Art"));
    start();
  }
  // One frame of `draw` in a full-screen window.
  template <typename Fn>
  void frame(Fn draw) {
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1000, 700);
    // ImGui expects a positive time step; a fixed one also keeps the frames the same on a slow
    // machine.
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    // The integer option test finds the window by this name and works out where to click from its
    // padding, which relies on there being no title bar above the first row.
    ImGui::Begin("mods", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings);
    // An ASSERT that fails inside draw returns from the lambda alone, so End and Render still run
    // and the ImGui frame is closed properly.
    draw();
    ImGui::End();
    ImGui::Render();
  }
  void page() {
    frame([&] { draw_mod_views(model_.get(), &theme_); });
  }
  // A left click at p: hovered for a frame, pressed, released.
  template <typename Fn>
  void click(ImVec2 p, Fn draw) {
    // ImGui compares the button with its state in the frame before, so press and release each need
    // a frame of their own; set and cleared between two frames, the click would go unseen.
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = p;
    frame(draw);
    io.MouseDown[0] = true;
    frame(draw);
    io.MouseDown[0] = false;
    frame(draw);
    // Outside the window, which starts at (0, 0), so the frames that follow do not hover the item
    // just clicked.
    io.MousePos = ImVec2(-1, -1);
  }
  static ImVec2 centre(ImVec2 a, ImVec2 b) { return ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2); }
  // Builds the list straight from the model and its current mod_search, without a frame, so a test
  // can change the search and read the rows at once. The keys are in display order, as
  // "package/feature".
  std::vector<std::string> row_keys() {
    ModFeatureList list;
    mod_feature_list_build(model_.get(), &list);
    std::vector<std::string> out;
    for (const ModFeatureListItem &r : list.rows) out.push_back(std::string(r.feature.package_id) + "/" + r.feature.id);
    return out;
  }
  // Asks the runtime itself rather than the page or the provider table, so it still tells the real
  // state when a test has put a changed table on the model.
  bool on(const char *pkg, const char *feat) { return snes_mod_runtime_feature_enabled_c(pkg, feat) == 1; }

  ModsRoot mods_;
  LauncherTheme theme_{};
  std::unique_ptr<LauncherModel> model_;
};

TEST_F(ModsPage, FeaturesListByGroupThenNameThenPackageAndId) {
  five_features();
  // By group, "" comes before "Art" and "Art" before "Sound". Within "Sound" the name "Art"
  // precedes "Music", and the two features named "Music" are told apart by package, a.pack before
  // b.pack.
  EXPECT_EQ(row_keys(), (std::vector<std::string>{"c.pack/x", "z.pack/zed", "b.pack/art", "a.pack/music", "b.pack/music"}));
  // As drawn: the empty group is headed "General" and comes first.
  page();
  const std::string text = drawn_text();
  // The group "Art" is located by its one row, "Zed", since "Art" is also the name of a feature
  // under "Sound".
  const size_t general = text.find("General"), art = text.find("Zed"), sound = text.find("Sound");
  ASSERT_NE(general, std::string::npos) << text;
  EXPECT_LT(general, art);
  EXPECT_LT(art, sound);
  // Records equal in all four keys are neither less: the stable sort keeps
  // the provider's order.
  RecompLauncherCModFeature a{}, b{};
  strcpy(a.group, "G"), strcpy(b.group, "G");
  // The status texts differ while the four keys are equal, which shows that the status takes no
  // part in the order.
  strcpy(a.status, "first"), strcpy(b.status, "second");
  EXPECT_FALSE(mod_feature_less(a, b));
  EXPECT_FALSE(mod_feature_less(b, a));
  strcpy(b.id, "a");
  EXPECT_TRUE(mod_feature_less(a, b));  // the empty text compares lowest
}

TEST_F(ModsPage, SearchFindsFeaturesByTheirTextsStatusAndPackage) {
  five_features();
  const struct {
    const char *query;
    std::vector<std::string> rows;
  } cases[] = {
      {"", {"c.pack/x", "z.pack/zed", "b.pack/art", "a.pack/music", "b.pack/music"}},
      {"SOUND", {"b.pack/art", "a.pack/music", "b.pack/music"}},
      {"z.pack", {"z.pack/zed"}},
      {"new TUNES", {"a.pack/music"}},
      {"tunes new", {}},
      {"enabled", {"a.pack/music"}},  // the status line: "Enabled", not "Disabled"
  };
  // The query is looked for as one run of characters with case ignored: "new TUNES" is found in
  // the description "New tunes", while "tunes new" has the same words in another order and finds
  // nothing.
  for (const auto &c : cases) {
    snprintf(model_->mod_search, sizeof model_->mod_search, "%s", c.query);
    EXPECT_EQ(row_keys(), c.rows) << c.query;
  }
  // A search that hides every feature keeps the selection and says so.
  model_->mod_feature_selected = 3;
  snprintf(model_->mod_search, sizeof model_->mod_search, "qqq");
  page();
  // The selection is an index in the provider's order, a/music 0, b/music 1, b/art 2, c/x 3, and
  // not a row on the screen, where 3 would be a.pack/music. That is why a search can hide rows
  // without moving it.
  EXPECT_EQ(model_->mod_feature_selected, 3);
  EXPECT_NE(drawn_text().find("Nomatchingfeatures."), std::string::npos);
  EXPECT_NE(drawn_text().find("Extra"), std::string::npos);  // the detail pane still shows c.pack/x

  // The tier's name is searched too, and the package search is case-blind.
  RecompLauncherCModFeature f{};
  // No other text is filled in, so a hit on "xperim" or "DEVELOPER" can come from the maturity
  // number alone.
  strcpy(f.display_name, "Fog");
  EXPECT_FALSE(mod_feature_text_matches("xperim", f));
  f.maturity = 1;
  EXPECT_TRUE(mod_feature_text_matches("xperim", f));
  f.maturity = 2;
  EXPECT_TRUE(mod_feature_text_matches("DEVELOPER", f));
  RecompLauncherCModPackage p{};
  strcpy(p.display_name, "Music Swap"), strcpy(p.id, "a.pack"), strcpy(p.author, "Ann");
  EXPECT_TRUE(mod_text_matches("MUSIC swap", p));
  // Name, id and author are searched as one text joined by single blanks, so a query may run
  // across them; the doubled blank in the next query matches nothing.
  EXPECT_TRUE(mod_text_matches("swap a.pack ann", p));
  EXPECT_FALSE(mod_text_matches("swap  a.pack", p));
}

// The runtime's table with feature_enable refusing to switch one feature
// off, as a provider may.
const RecompLauncherCModProvider *g_real = nullptr;
// A global, because refusing_enable is a plain function pointer and can carry no state of its own.
std::string g_refused_error;
// Refuses just the one switch-off. Switching on is passed to the real table, so the page can still
// undo what it did before the refusal, and on() reads true runtime state throughout.
int refusing_enable(void *user, const char *pkg, const char *feat, int on) {
  if (!on && strcmp(pkg, "b.pack") == 0 && strcmp(feat, "art") == 0) {
    state().last_error = g_refused_error;
    return 0;
  }
  return g_real->feature_enable(user, pkg, feat, on);
}

TEST_F(ModsPage, DisableAllIsAllOrNothing) {
  mods_.add("a.pack", "1.0", manifest_head("a.pack", "1.0") + "default_enabled = true\n");
  mods_.add("b.pack", "1.0", manifest_head("b.pack", "1.0") + "default_enabled = true\n" +
                                 feature_section("art", "Art", "", true) + feature_section("fog", "Fog", ""));
  mods_.add("c.pack", "1.0", manifest_head("c.pack", "1.0") + "default_enabled = true\n");
  start();
  g_real = model_->host.mod_provider;
  // A copy, so that replacing one entry leaves the runtime's own table as it was for the calls
  // through g_real.
  RecompLauncherCModProvider refusing = *g_real;
  refusing.feature_enable = refusing_enable;
  model_->host.mod_provider = &refusing;
  // The second round can start from the same state because the first one was rolled back. Its
  // empty error text brings out the page's general message.
  for (const char *error : {"Art cannot be switched off.", ""}) {
    g_refused_error = error;
    mod_disable_all(model_.get());
    // a.pack/music and b.pack/music were switched off before b.pack/art
    // refused; both are back on, and c.pack/music was never reached.
    EXPECT_TRUE(on("a.pack", "music") && on("b.pack", "music") && on("b.pack", "art") && on("c.pack", "music"));
    // "fog" was off before the call, so a rollback that simply switched everything on would fail
    // here.
    EXPECT_FALSE(on("b.pack", "fog"));
    EXPECT_STREQ(model_->mod_error, *error ? error : "The mod operation failed.");
  }
  model_->host.mod_provider = g_real;
  mod_disable_all(model_.get());
  EXPECT_FALSE(on("a.pack", "music") || on("b.pack", "music") || on("b.pack", "art") || on("c.pack", "music"));
  // mod_error is the page's status line and carries good news as well as failures, so a text in it
  // does not mean that the operation failed.
  EXPECT_STREQ(model_->mod_error, "All mod features disabled. Changes apply on PLAY.");
}

TEST(ModsIntegerOption, ClampedThenSnappedDownToTheStepGrid) {
  // The value is first brought into min..max and then lowered to the nearest min + k * step. So 42
  // in 0..10 by 3 becomes 10 and then 9, and 10 itself also gives 9: a maximum that is off the
  // grid is never stored.
  const struct {
    int64_t value, min, max, step, stored;
  } cases[] = {
      {7, 0, 10, 3, 6},    {42, 0, 10, 3, 9},  {10, 0, 10, 3, 9}, {-5, 0, 10, 3, 0},
      {5, 0, 10, 0, 5},    // no step: every integer
      {5, 8, 2, 3, 8},     // max below min: min wins
      {12, 2, 20, 5, 12},  // the grid counts from min: 2, 7, 12, 17
      {INT64_MAX, INT64_MIN, INT64_MAX, 2, INT64_MAX - 1},  // a range wider than int64 counts without overflow
  };
  for (const auto &c : cases)
    EXPECT_EQ(mod_integer_commit_value(c.value, c.min, c.max, c.step), c.stored) << c.value << " in " << c.min << ".." << c.max;
}

TEST_F(ModsPage, AnIntegerOptionStoresTheSnappedValue) {
  mods_.add("a.pack", "1.0",
            manifest_head("a.pack", "1.0") + "[[option]]\nfeature = \"music\"\nid = \"vol\"\nlabel = \"Volume\"\n"
                                             "type = \"integer\"\ndefault = 3\nmin = 0\nmax = 10\nstep = 3\n");
  start();
  const RecompLauncherCModProvider *p = model_->host.mod_provider;
  // Reads the feature and the option from the provider again in every frame, so the number drawn
  // is the stored one and not a copy from before the edit.
  auto draw = [&] {
    RecompLauncherCModFeature f{};
    ASSERT_TRUE(p->feature_get(nullptr, 0, &f));
    RecompLauncherCModOption o{};
    ASSERT_TRUE(p->feature_option_get(nullptr, "a.pack", "music", 0, &o));
    draw_mod_feature_option(model_.get(), f, o);
  };
  frame(draw);
  EXPECT_NE(drawn_text().find("Volume3"), std::string::npos) << drawn_text();
  ImGuiWindow *w = ImGui::FindWindowByName("mods");
  // The field starts at x = 260; its text box is left of the step buttons.
  const ImVec2 field(w->Pos.x + 280, w->Pos.y + ImGui::GetStyle().WindowPadding.y + ImGui::GetFrameHeight() / 2);
  // With min 0, max 10 and step 3, a typed 7 drops to 6, and 42 is clamped to 10 and then drops to
  // 9.
  for (const auto &[typed, stored] : std::vector<std::pair<std::string, std::string>>{{"7", "6"}, {"42", "9"}}) {
    click(field, draw);  // the whole text is selected on activation
    for (char ch : typed) ImGui::GetIO().AddInputCharacter((unsigned)ch);
    frame(draw);
    ImGui::GetIO().KeysDown[13] = true;
    frame(draw);
    // Enter has to come up again, or the next round's Enter would be a key still held and not a
    // new press.
    ImGui::GetIO().KeysDown[13] = false;
    frame(draw);
    char value[16] = "";
    ASSERT_EQ(snes_mod_runtime_feature_option_value_c("a.pack", "music", "vol", value, sizeof value), 1);
    EXPECT_STREQ(value, stored.c_str()) << typed;
    EXPECT_STREQ(model_->mod_error, "");
    frame(draw);
    EXPECT_NE(drawn_text().find("Volume" + stored), std::string::npos) << drawn_text();
  }
}

TEST_F(ModsPage, EnablingAFeatureAsksForItsMissingRequiredFilesInTurn) {
  std::string resources;
  for (const char *id : {"one", "two", "three"})
    resources += std::string("[[resource]]\nfeature = \"music\"\nid = \"") + id + "\"\nlabel = \"File " + id +
                 "\"\nfile_patterns = \",*.bin,, *.dat\"\n";
  mods_.add("a.pack", "1.0", manifest_head("a.pack", "1.0") + resources);
  const std::string f1 = mods_.file("f1.bin", {1}), f2 = mods_.file("f2.bin", {2}), f3 = mods_.file("f3.bin", {3});
  struct Case {
    std::deque<std::string> answers;
    std::vector<std::string> asked;
    std::string one, three, message;
  };
  const Case cases[] = {
      {{f1, f3}, {"file|File one|*.bin, *.dat|Owner resource", "file|File three|*.bin, *.dat|Owner resource"}, f1, f3,
       "File three verified. Changes apply on PLAY."},
      {{""}, {"file|File one|*.bin, *.dat|Owner resource"}, "", "",
       "File one not selected. Select it under Files before PLAY."},
  };
  for (const Case &c : cases) {
    // The package stays on disk, but the switched-on feature and the chosen files live in the
    // runtime, so each case starts without them.
    state() = Runtime{};
    start();
    const RecompLauncherCModProvider *p = model_->host.mod_provider;
    // "two" already has its file, so the chain must pass over it: the first case is asked for
    // "one" and then straight for "three".
    ASSERT_EQ(p->feature_resource_set_path(nullptr, "a.pack", "music", "two", f2.c_str()), 1);
    g_picks = QueuedPicks{};
    g_picks.answers = c.answers;
    // The model is shared by both cases, and the first one's message would still be standing in
    // the second.
    model_->mod_error[0] = 0;
    page();
    // The button's rectangle is recorded while the page is drawn, so page() must run before it is
    // read.
    click(centre(ui_item("mods/first_enable").min, ui_item("mods/first_enable").max), [&] { draw_mod_views(model_.get(), &theme_); });
    EXPECT_TRUE(on("a.pack", "music"));
    // In the second case cancelling "one" ends the chain: "three" is not asked for, although it
    // has no file either. The feature stays on all the same, as the check above shows.
    EXPECT_EQ(g_picks.asked, c.asked);
    char path[512];
    for (const auto &[id, want] : {std::pair<const char *, std::string>{"one", c.one}, {"two", f2}, {"three", c.three}}) {
      // Cleared so that a file left unset compares as "" and not as the path read in the round
      // before.
      path[0] = 0;
      snes_mod_runtime_resource_path_c("a.pack", "music", id, path, sizeof path);
      EXPECT_EQ(path, want) << id;
    }
    EXPECT_EQ(model_->mod_error, c.message);
  }
}

TEST(ModsResources, PatternsAndFolderKinds) {
  // Split at the commas with empty pieces dropped, but blanks are kept: " *.fig" keeps its leading
  // one.
  EXPECT_EQ(mod_resource_patterns(",*.sfc,,*.smc, *.fig,"), (std::vector<std::string>{"*.sfc", "*.smc", " *.fig"}));
  EXPECT_TRUE(mod_resource_patterns("").empty());
  RecompLauncherCModResource r{};
  for (const auto &[kind, folder] :
       std::vector<std::pair<const char *, bool>>{{"directory", true}, {"folder", true}, {"Folder", false}, {"", false}}) {
    strcpy(r.format, kind);
    // The kind is compared with its case, so "Folder" is not taken for a folder.
    EXPECT_EQ(mod_resource_is_folder(r), folder) << kind;
  }
}

TEST(ModsResources, FolderUrls) {
  // Backslashes become slashes, a drive path gets a leading slash, and the server of a share takes
  // the host's place in the URL. "#" and "?" have to be escaped, since in a URL they would begin a
  // fragment or a query, and the two UTF-8 bytes of the accented letter are escaped one by one.
  const struct {
    const char *path, *url;
  } cases[] = {
      {"/home/u/My Mods", "file:///home/u/My%20Mods"},
      {"C:\\Games\\My Mods", "file:///C:/Games/My%20Mods"},
      {"\\\\server\\share", "file://server/share"},
      {"//server/share", "file://server/share"},
      {"/tmp/caf\xC3\xA9/a#b?c", "file:///tmp/caf%C3%A9/a%23b%3Fc"},
      {"/a/./b/../c", "file:///a/c"},
  };
  for (const auto &c : cases) EXPECT_EQ(launcher_directory_path_url(c.path), c.url) << c.path;

  TempDir dir("folder_url");
  const std::string folder = dir.path + "/My Mods";
  std::filesystem::create_directories(folder);
  std::string url, error;
  ASSERT_TRUE(launcher_directory_url(folder.c_str(), &url, &error)) << error;
  EXPECT_EQ(url, launcher_directory_path_url(folder));
  EXPECT_EQ(url.substr(url.size() - 10), "/My%20Mods");
  EXPECT_FALSE(launcher_directory_url((dir.path + "/gone").c_str(), &url, &error));
  EXPECT_EQ(error, "The selected folder does not exist.");
  // url still held the first folder's address before this call, so a failure is seen to clear it.
  EXPECT_EQ(url, "");
  EXPECT_FALSE(launcher_directory_url("", &url, &error));
  EXPECT_EQ(error, "No folder selected.");
}

TEST(ModsLinks, OnlyHttpLinksAreOpenable) {
  const struct {
    const char *url;
    bool ok;
  } cases[] = {
      {"https://example.org/ann", true}, {"HTTP://example.org", true}, {"http://", false},
      {"javascript:alert(1)", false},    {"file:///etc/passwd", false}, {"https://a b", false},
      {"https://a\n", false},            {" https://a", false},         {"httpx://a", false},
      {"", false},
  };
  for (const auto &c : cases) EXPECT_EQ(launcher_link_openable(c.url), c.ok) << c.url;
  EXPECT_FALSE(launcher_link_openable(nullptr));
}

TEST_F(ModsPage, AuthorLinksFollowTheTextAndOnlyHttpOpens) {
  RecompLauncherCModAuthorLink links[4] = {};
  const char *names[] = {"Cy", "Bob", "Ann", "Dee"};
  const char *urls[] = {"https://example.org/cy", "javascript:alert(1)", "file:///etc/passwd", "https://example.org/dee"};
  for (int i = 0; i < 4; ++i) strcpy(links[i].name, names[i]), strcpy(links[i].url, urls[i]);
  auto draw = [&] {
    // Drawing appends to this list, so it is emptied in each frame to hold the links of the last
    // frame alone.
    ui_items("mods/links").clear();
    draw_linkified_mod_author("Ann, Bob and Cy", links, 4, &theme_);
  };
  frame(draw);
  EXPECT_NE(drawn_text().find("by:Ann,BobandCy"), std::string::npos) << drawn_text();
  ASSERT_EQ(ui_items("mods/links").size(), 3u);  // in the text's order; Dee is not in it
  // The text names Ann, Bob and Cy, which are entries 2, 1 and 0 of the table, so the URLs come
  // out in reverse of the order they were given in.
  EXPECT_EQ(ui_items("mods/links")[0].label, urls[2]);
  EXPECT_EQ(ui_items("mods/links")[1].label, urls[1]);
  EXPECT_EQ(ui_items("mods/links")[2].label, urls[0]);
  // A copy, because every click draws frames that clear and refill the list the loop would be
  // walking.
  const std::vector<UiItem> drawn = ui_items("mods/links");
  for (const UiItem &l : drawn) click(centre(l.min, l.max), draw);
  // Three links are clicked and one is opened: those of Ann and Bob are drawn as links too, but
  // their schemes are refused at the click.
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0], (std::vector<std::string>{"xdg-open", "https://example.org/cy"}));
}

TEST_F(ModsPage, PackageTextsAreShownAsTheyStand) {
  // Used as a format, "%s" or "%n" would reach for an argument that was not passed; used as an
  // ImGui label, the text from "##" on would be hidden. Finding the texts whole in the frame shows
  // that neither happened.
  std::string head = manifest_head("a.pack", "1.0");
  head.replace(head.find("name = \"Demo\""), 13, "name = \"Pack %s%n##x\"");
  head.replace(head.find("name = \"Music\""), 14, "name = \"Tune %s%n##y\"\ndescription = \"%d%x ###z\"");
  mods_.add("a.pack", "1.0", head);
  start();
  page();
  const std::string features = drawn_text();
  EXPECT_NE(features.find("Tune%s%n##yPack%s%n##x1.0"), std::string::npos) << features;  // the list row
  EXPECT_NE(features.find("FromPack%s%n##x1.0"), std::string::npos) << features;
  EXPECT_NE(features.find("%d%x###z"), std::string::npos) << features;
  model_->mod_show_packages = 1;
  page();
  EXPECT_NE(drawn_text().find("Pack%s%n##x1.0"), std::string::npos) << drawn_text();
}

TEST_F(ModsPage, InstallingFromThePickedArchive) {
  mods_.add("a.pack", "1.0", manifest_head("a.pack", "1.0"));
  start();
  const std::string archive =
      mods_.file("b.tarvexmod", build_zip(RawArchive{{stored_entry("manifest.toml", bytes_of(manifest_head("b.pack", "2.0")))}}));
  g_picks.answers = {archive};
  page();
  click(centre(ui_item("mods/install").min, ui_item("mods/install").max), [&] { draw_mod_views(model_.get(), &theme_); });
  EXPECT_EQ(g_picks.asked, (std::vector<std::string>{"file|Install Mod Package|*.tarvexmod|Tarvex mod package (.tarvexmod)"}));
  EXPECT_STREQ(model_->mod_error, "Package installed. Changes apply when you press PLAY.");
  // The new package is in the list at once, without the runtime being started again.
  EXPECT_EQ(row_keys(), (std::vector<std::string>{"a.pack/music", "b.pack/music"}));
  // The same archive again: the provider's refusal is the status line.
  g_picks.answers = {archive};
  click(centre(ui_item("mods/install").min, ui_item("mods/install").max), [&] { draw_mod_views(model_.get(), &theme_); });
  EXPECT_STREQ(model_->mod_error, "b.pack 2.0 is already installed");
}

TEST_F(ModsPage, PackagesAreSearchedRolledBackAndRemoved) {
  mods_.add("a.pack", "1.0", manifest_head("a.pack", "1.0"));
  mods_.add("a.pack", "2.0", manifest_head("a.pack", "2.0"));
  std::string b = manifest_head("b.pack", "1.0");
  b.replace(b.find("name = \"Demo\""), 13, "name = \"Bee\"");
  mods_.add("b.pack", "1.0", b);
  start();
  model_->mod_show_packages = 1;
  auto draw = [&] { draw_mod_views(model_.get(), &theme_); };
  auto click_item = [&](const std::string &name) {
    page();  // a popup is placed once its size is known, a frame after it opens
    // Checked before the pointer is used, so an item that was not drawn is reported by name.
    ASSERT_TRUE(ui_find("mods/package/" + name)) << name;
    click(centre(ui_find("mods/package/" + name)->min, ui_find("mods/package/" + name)->max), draw);
  };
  page();
  EXPECT_NE(drawn_text().find("Demo2.0Bee1.0"), std::string::npos) << drawn_text();  // the rows, in feature mode
  snprintf(model_->mod_search, sizeof model_->mod_search, "B.PACK");
  page();
  EXPECT_EQ(drawn_text().find("Demo2.0Bee"), std::string::npos);
  EXPECT_NE(drawn_text().find("Bee1.0"), std::string::npos);
  // With the search still in place a.pack would stay out of the list, and its versions are needed
  // next.
  model_->mod_search[0] = 0;

  // Rollback: the version combo lists both, the older one is chosen.
  page();
  click_item("version");
  click_item("version 0");
  EXPECT_EQ(selected_package(state(), "a.pack")->version, "1.0");
  EXPECT_STREQ(model_->mod_error, "");

  // Removing a package whose feature is on is refused with the provider's
  // reason; once it is off the package goes and the selection moves up.
  model_->mod_package_selected = 1;
  ASSERT_EQ(model_->host.mod_provider->feature_enable(nullptr, "b.pack", "music", 1), 1);
  page();
  click_item("remove");
  // Removal takes two clicks: the first opens the popup and the second confirms. The package is
  // still whole in between.
  click_item("remove confirm");
  EXPECT_STREQ(model_->mod_error, "Disable this package's features before removing it.");
  EXPECT_TRUE(std::filesystem::exists(mods_.root() + "/packages/b.pack/1.0"));
  ASSERT_EQ(model_->host.mod_provider->feature_enable(nullptr, "b.pack", "music", 0), 1);
  page();
  click_item("remove");
  click_item("remove confirm");
  EXPECT_FALSE(std::filesystem::exists(mods_.root() + "/packages/b.pack/1.0"));
  // Packages are counted by id, so a.pack is one although both its versions are still on disk.
  EXPECT_EQ(model_->host.mod_provider->package_count(nullptr), 1);
  // The selection was 1, a row that went with b.pack, so it has to move to one that exists.
  EXPECT_EQ(model_->mod_package_selected, 0);
  page();
  EXPECT_EQ(drawn_text().find("Bee"), std::string::npos);
}

// A package whose manifest cannot be read is shown at the head of the Mods
// page as the page shell draws it, with its reason and its manifest.
TEST_F(ModsPage, ThePackageThatCouldNotLoadIsListedOnThePage) {
  mods_.add("a.pack", "1.0", manifest_head("a.pack", "1.0"));
  mods_.add("broken.pack", "1.0", "this is not a manifest\n");
  std::string error;
  // One unreadable manifest does not fail the start as a whole: the call succeeds and the package
  // ends up in load_failures.
  ASSERT_TRUE(mod_runtime_initialize(mods_.root(), kGameId, target_sha256(), &error)) << error;
  ASSERT_EQ(state().load_failures.size(), 1u);
  model_->host.mod_provider = mod_runtime_launcher_provider();
  launcher_model_set_view(model_.get(), kViewMods);
  ImGuiIO &io = ImGui::GetIO();
  io.DisplaySize = ImVec2(1000, 700);
  io.DeltaTime = 1.0f / 60;
  ImGui::NewFrame();
  // Called without frame(), since the whole shell is drawn here and not one page inside a test
  // window.
  draw_ui(model_.get(), &theme_, 1000);
  ImGui::Render();
  // The drawn text holds no blanks, so the runtime's message has to lose its own before the two
  // can be compared.
  auto squeezed = [](std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
  };
  const std::string text = drawn_text();
  EXPECT_NE(text.find("1modpackagecouldnotbeloaded"), std::string::npos) << text;
  EXPECT_NE(text.find(squeezed(state().load_failures[0].message)), std::string::npos) << text;
  EXPECT_NE(text.find("broken.pack/1.0/manifest.toml"), std::string::npos) << text;
  EXPECT_NE(text.find("Demo"), std::string::npos) << text;  // the good package is listed below
}

TEST_F(ModsPage, WithoutTheFeatureInterfacePackagesAreSwitchedOnAsAWhole) {
  mods_.add("a.pack", "1.0", manifest_head("a.pack", "1.0") + feature_section("art", "Art", ""));
  start();
  RecompLauncherCModProvider packages_only = *model_->host.mod_provider;
  // This single missing entry is enough for the page to give up the feature list and set
  // mod_show_packages itself.
  packages_only.feature_set_option = nullptr;
  model_->host.mod_provider = &packages_only;
  page();
  EXPECT_EQ(model_->mod_show_packages, 1);
  EXPECT_NE(drawn_text().find("Demo1.0[disabled]"), std::string::npos) << drawn_text();
  ASSERT_TRUE(ui_find("mods/package/enabled"));
  click(centre(ui_find("mods/package/enabled")->min, ui_find("mods/package/enabled")->max),
        [&] { draw_mod_views(model_.get(), &theme_); });
  // One click on the package switches on both of its features, "music" from the manifest head and
  // the appended "art".
  EXPECT_TRUE(on("a.pack", "music") && on("a.pack", "art"));
  page();
  EXPECT_NE(drawn_text().find("Demo1.0[enabled]"), std::string::npos) << drawn_text();
}

}  // namespace
