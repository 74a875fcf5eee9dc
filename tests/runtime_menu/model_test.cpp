// The in-game menu model: sections and folders from row paths, navigation
// with wrap, folder depth and path limits, value changes through callbacks,
// two-press confirmations with their lapse, the status timings, and the
// lists' scrolling (the fit that keeps the selection shown, the wheel).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/runtime_ui.h"

namespace {

// Values by row id, with the calls the model made.
struct Values {
  std::map<std::string, int32_t> v;
  std::vector<std::string> actions;
  std::vector<int> visibility;
  int saves = 0;
  std::string disabled;          // id of the one disabled row
  std::string own_status_action;  // an action that sets its own status and returns 0
  RecompRuntimeUi *ui = nullptr;
};

int get_value(void *u, const RecompRuntimeUiItem *row, int32_t *out) {
  auto *vals = (Values *)u;
  auto it = vals->v.find(row->id ? row->id : "");
  if (it == vals->v.end()) return 0;
  *out = it->second;
  return 1;
}
int set_value(void *u, const RecompRuntimeUiItem *row, int32_t value) {
  ((Values *)u)->v[row->id ? row->id : ""] = value;
  return 1;
}
int run_action(void *u, const RecompRuntimeUiItem *row) {
  auto *vals = (Values *)u;
  vals->actions.push_back(row->id ? row->id : "");
  if (vals->own_status_action == (row->id ? row->id : "")) {
    recomp_runtime_ui_set_status(vals->ui, "Own text");
    return 0;
  }
  return 1;
}
int is_enabled(void *u, const RecompRuntimeUiItem *row) {
  return ((Values *)u)->disabled != (row->id ? row->id : "");
}
void save(void *u) { ((Values *)u)->saves++; }
void visibility(void *u, int open) { ((Values *)u)->visibility.push_back(open); }

RecompRuntimeUiItem Row(const char *id, const char *section, int32_t kind, int32_t mn = 0, int32_t mx = 1,
                        int32_t step = 1) {
  return {id, section, id, nullptr, kind, mn, mx, step, nullptr, 0, nullptr, nullptr};
}

class ModelTest : public ::testing::Test {
 protected:
  void Make(std::vector<RecompRuntimeUiItem> rows) {
    rows_ = std::move(rows);
    RecompRuntimeUiConfig c = {};
    c.items = rows_.data();
    c.item_count = rows_.size();
    c.user = &vals_;
    c.get_value = get_value;
    c.set_value = set_value;
    c.run_action = run_action;
    c.is_enabled = is_enabled;
    c.save = save;
    c.visibility = visibility;
    ui_ = recomp_runtime_ui_create(&c);
    ASSERT_NE(ui_, nullptr);
    vals_.ui = ui_;
  }
  void TearDown() override { recomp_runtime_ui_destroy(ui_); }
  void Send(int event, int repeat = 0) { recomp_runtime_ui_handle_input(ui_, event, 1, repeat); }
  std::vector<std::string> Sections() const {
    std::vector<std::string> s;
    for (uint64_t i = 0; i < ui_->section_count; i++) s.push_back(ui_->sections[i]);
    return s;
  }
  // The page as "row id" or "[folder]" texts.
  std::vector<std::string> Page() const {
    std::vector<std::string> out;
    for (uint64_t i = 0; i < recomp_runtime_ui_page_entry_count(ui_); i++) {
      char name[64];
      const RecompRuntimeUiItem *r = recomp_runtime_ui_page_entry(ui_, i, name, sizeof name);
      out.push_back(r ? std::string(r->id) : "[" + std::string(name) + "]");
    }
    return out;
  }
  std::string Title() const {
    char t[128];
    recomp_runtime_ui_page_title(ui_, t, sizeof t);
    return t;
  }
  // Counts the status down as the software renderer does, one frame a call.
  void Frames(int n) {
    std::vector<uint32_t> px(256 * 224);
    for (int i = 0; i < n; i++) recomp_runtime_ui_render_argb8888(ui_, px.data(), 256, 224, 256 * 4);
  }

  std::vector<RecompRuntimeUiItem> rows_;
  Values vals_;
  RecompRuntimeUi *ui_ = nullptr;
};

TEST(ModelCreate, RefusesMissingRows) {
  EXPECT_EQ(recomp_runtime_ui_create(nullptr), nullptr);
  RecompRuntimeUiConfig c = {};
  EXPECT_EQ(recomp_runtime_ui_create(&c), nullptr);
  RecompRuntimeUiItem row = Row("a", "S", kUiKindToggle);
  c.items = &row;
  EXPECT_EQ(recomp_runtime_ui_create(&c), nullptr);  // zero rows
  // A null model is taken everywhere and does nothing.
  EXPECT_EQ(recomp_runtime_ui_handle_input(nullptr, 0, 1, 0), 0);
  EXPECT_EQ(recomp_runtime_ui_page_entry_count(nullptr), 0u);
  recomp_runtime_ui_open(nullptr);
  recomp_runtime_ui_render_argb8888(nullptr, nullptr, 0, 0, 0);
  recomp_runtime_ui_destroy(nullptr);
}

TEST_F(ModelTest, SectionsAndFoldersFoldFromPaths) {
  Make({Row("d1", "Display", kUiKindToggle), Row("adv1", "Display/Advanced", kUiKindToggle),
        Row("more1", "Display/Advanced/More", kUiKindToggle), Row("d2", "Display", kUiKindToggle),
        Row("adv2", "Display/Advanced", kUiKindToggle), Row("a1", "Audio", kUiKindToggle),
        Row("s1", nullptr, kUiKindToggle), Row("bad1", "/Display", kUiKindToggle),
        Row("bad2", "Display//Advanced", kUiKindToggle), Row("bad3", "Display/", kUiKindToggle),
        Row("near", "DisplayX", kUiKindToggle)});
  EXPECT_EQ(Sections(), (std::vector<std::string>{"Display", "Audio", "Settings", "DisplayX"}));
  recomp_runtime_ui_open(ui_);
  recomp_runtime_ui_enter_section(ui_, 0);
  EXPECT_EQ(Page(), (std::vector<std::string>{"d1", "[Advanced]", "d2"}));
  EXPECT_EQ(Title(), "Display");
  ASSERT_EQ(recomp_runtime_ui_enter_folder(ui_, 0), 0);  // an item is no folder
  ASSERT_EQ(recomp_runtime_ui_enter_folder(ui_, 1), 1);
  EXPECT_EQ(Page(), (std::vector<std::string>{"adv1", "[More]", "adv2"}));
  EXPECT_EQ(Title(), "Display > Advanced");
  recomp_runtime_ui_enter_section(ui_, 2);
  EXPECT_EQ(Page(), (std::vector<std::string>{"s1"}));
  EXPECT_EQ(recomp_runtime_ui_section_item_count(ui_, 0), 2u);
  EXPECT_EQ(recomp_runtime_ui_section_item(ui_, 0, 1), &rows_[3]);
}

TEST_F(ModelTest, PageTitleKeepsRoomForItsEnd) {
  Make({Row("x", "Display/Advanced", kUiKindToggle)});
  recomp_runtime_ui_enter_section(ui_, 0);
  recomp_runtime_ui_enter_folder(ui_, 0);
  char out[12];
  recomp_runtime_ui_page_title(ui_, out, sizeof out);
  EXPECT_STREQ(out, "Display > ");  // a character only while 5 bytes of room remain
  recomp_runtime_ui_page_title(ui_, out, 4);
  EXPECT_STREQ(out, "");
}

// One navigation script and the state it must leave.
struct NavCase {
  const char *name;
  std::vector<int> events;  // negative: that event repeated
  int open;
  int in_section;
  uint64_t section;
  uint64_t cursor;
  const char *folder;
};

class Navigation : public ModelTest, public ::testing::WithParamInterface<NavCase> {};

TEST_P(Navigation, EndsInItsState) {
  // Display: d1, [Advanced], d2; Display/Advanced: [More], adv1; Audio: a1;
  // One: e2 alone (the row "One/" has an invalid path).
  Make({Row("d1", "Display", kUiKindToggle), Row("adv0", "Display/Advanced/More", kUiKindToggle),
        Row("adv1", "Display/Advanced", kUiKindToggle), Row("d2", "Display", kUiKindToggle),
        Row("a1", "Audio", kUiKindToggle), Row("e1", "One/", kUiKindToggle), Row("e2", "One", kUiKindToggle)});
  recomp_runtime_ui_handle_input(ui_, kRuntimeUiMenu, 1, 0);
  for (int e : GetParam().events) Send(e < 0 ? -e : e, e < 0 ? 1 : 0);
  EXPECT_EQ(ui_->open, GetParam().open);
  EXPECT_EQ(ui_->in_section, GetParam().in_section);
  EXPECT_EQ(ui_->section_index, GetParam().section);
  EXPECT_EQ(ui_->cursor, GetParam().cursor);
  EXPECT_STREQ(ui_->folder_path, GetParam().folder);
}

constexpr int kB = kRuntimeUiBack, kU = kRuntimeUiUp, kD = kRuntimeUiDown, kA = kRuntimeUiAccept;
INSTANTIATE_TEST_SUITE_P(
    Table, Navigation,
    ::testing::Values(
        NavCase{"OpensOnTheSectionList", {}, 1, 0, 0, 0, ""},
        NavCase{"SectionsWrapDown", {kD, kD, kD}, 1, 0, 0, 0, ""},
        NavCase{"SectionsWrapUp", {kU}, 1, 0, 2, 0, ""},
        NavCase{"RepeatedAcceptDoesNotEnter", {-kA}, 1, 0, 0, 0, ""},
        NavCase{"AcceptEnters", {kD, kA}, 1, 1, 1, 0, ""},
        NavCase{"PageWrapsDown", {kA, kD, kD, kD}, 1, 1, 0, 0, ""},
        NavCase{"PageWrapsUp", {kA, kU}, 1, 1, 0, 2, ""},
        NavCase{"HeldDownRepeats", {kA, -kD, -kD}, 1, 1, 0, 2, ""},
        NavCase{"FolderEntered", {kA, kD, kA}, 1, 1, 0, 0, "Advanced"},
        NavCase{"NestedFolder", {kA, kD, kA, kA}, 1, 1, 0, 0, "Advanced/More"},
        NavCase{"BackRestoresTheCursor", {kA, kD, kA, kB}, 1, 1, 0, 1, ""},
        NavCase{"BackTwiceToTheSectionTop", {kA, kD, kA, kA, kB, kB}, 1, 1, 0, 1, ""},
        NavCase{"BackAtTopKeepsTheSection", {kD, kA, kB}, 1, 0, 1, 0, ""},
        NavCase{"BackOnTheListCloses", {kD, kA, kB, kB}, 0, 0, 1, 0, ""},
        NavCase{"RepeatedBackIsIgnored", {kA, -kB}, 1, 1, 0, 0, ""},
        NavCase{"OneEntryPageStays", {kD, kD, kA, kD, kU}, 1, 1, 2, 0, ""},
        NavCase{"MenuEventCloses", {kA, kD, kRuntimeUiMenu}, 0, 0, 0, 1, ""}),
    [](const ::testing::TestParamInfo<NavCase> &info) { return std::string(info.param.name); });

TEST_F(ModelTest, OpenAndCloseTellTheOwner) {
  Make({Row("a", "S", kUiKindToggle)});
  EXPECT_EQ(recomp_runtime_ui_handle_input(ui_, kRuntimeUiDown, 1, 0), 0);  // closed: only the menu event
  EXPECT_EQ(recomp_runtime_ui_handle_input(ui_, kRuntimeUiMenu, 1, 1), 0);  // not repeated
  EXPECT_EQ(recomp_runtime_ui_handle_input(ui_, kRuntimeUiMenu, 1, 0), 1);
  EXPECT_EQ(recomp_runtime_ui_handle_input(ui_, kRuntimeUiDown, 0, 0), 1);  // a release is taken and ignored
  EXPECT_EQ(recomp_runtime_ui_handle_input(ui_, 99, 1, 0), 1);
  recomp_runtime_ui_open(ui_);  // already open: no second notice
  recomp_runtime_ui_close(ui_);
  recomp_runtime_ui_close(ui_);
  EXPECT_EQ(vals_.visibility, (std::vector<int>{1, 0}));
}

TEST_F(ModelTest, FolderDepthAndPathLengthAreBounded) {
  // Nine nested folders: the ninth is refused.
  std::string path = "S";
  for (int i = 1; i <= 9; i++) path += "/F" + std::to_string(i);
  // 191 characters of folder path fit; 192 do not.
  std::string fits = "L/" + std::string(191, 'a');
  std::string over = "M/" + std::string(192, 'b');
  Make({Row("deep", path.c_str(), kUiKindToggle), Row("fits", fits.c_str(), kUiKindToggle),
        Row("over", over.c_str(), kUiKindToggle)});
  recomp_runtime_ui_enter_section(ui_, 0);
  for (int i = 0; i < 8; i++) ASSERT_EQ(recomp_runtime_ui_enter_folder(ui_, 0), 1) << i;
  EXPECT_EQ(ui_->folder_depth, 8u);
  EXPECT_EQ(recomp_runtime_ui_enter_folder(ui_, 0), 0);
  recomp_runtime_ui_adjust_current(ui_, 1, 1, 0);  // the model's own accept is refused too
  EXPECT_EQ(ui_->folder_depth, 8u);
  recomp_runtime_ui_enter_section(ui_, 1);
  EXPECT_EQ(recomp_runtime_ui_enter_folder(ui_, 0), 1);
  EXPECT_EQ(strlen(ui_->folder_path), 191u);
  recomp_runtime_ui_enter_section(ui_, 2);
  EXPECT_EQ(recomp_runtime_ui_enter_folder(ui_, 0), 0);
  EXPECT_STREQ(ui_->folder_path, "");
}

TEST_F(ModelTest, TogglesFlipOnceRangesStepAndClamp) {
  RecompRuntimeUiItem zero_step = Row("r0", "S", kUiKindRange, 0, 10, 0);
  Make({Row("t", "S", kUiKindToggle), Row("r", "S", kUiKindRange, 0, 100, 10), zero_step});
  vals_.v = {{"t", 1}, {"r", 95}, {"r0", 3}};
  recomp_runtime_ui_open(ui_);
  recomp_runtime_ui_enter_section(ui_, 0);
  Send(kRuntimeUiLeft);
  EXPECT_EQ(vals_.v["t"], 0);
  Send(kRuntimeUiRight);
  EXPECT_EQ(vals_.v["t"], 1);
  Send(kRuntimeUiLeft, 1);  // held: a toggle does not flip
  EXPECT_EQ(vals_.v["t"], 1);
  Send(kRuntimeUiDown);
  Send(kRuntimeUiRight);
  EXPECT_EQ(vals_.v["r"], 100);
  const int saves = vals_.saves;
  Send(kRuntimeUiRight, 1);  // at the top: no change, no save
  EXPECT_EQ(vals_.v["r"], 100);
  EXPECT_EQ(vals_.saves, saves);
  Send(kRuntimeUiLeft, 1);  // held: a range steps
  EXPECT_EQ(vals_.v["r"], 90);
  Send(kRuntimeUiDown);
  Send(kRuntimeUiRight);
  EXPECT_EQ(vals_.v["r0"], 4);
  EXPECT_STREQ(ui_->status_text, "Saved");
  EXPECT_EQ(ui_->status_frames, kRuntimeUiDoneFrames);
}

TEST_F(ModelTest, ChoicesWrapByTheirValueTable) {
  static const int32_t kValues[3] = {1, 2, 4};
  static const char *const kLabels[3] = {"one", "two", "four"};
  RecompRuntimeUiItem table = Row("c", "S", kUiKindChoice, 0, 0);
  table.choice_labels = kLabels;
  table.choice_values = kValues;
  table.choice_count = 3;
  RecompRuntimeUiItem plain = Row("p", "S", kUiKindChoice, 5, 7);
  Make({table, plain});
  recomp_runtime_ui_open(ui_);
  recomp_runtime_ui_enter_section(ui_, 0);
  vals_.v = {{"c", 3}, {"p", 7}};
  Send(kRuntimeUiRight);
  EXPECT_EQ(vals_.v["c"], 2);
  vals_.v["c"] = 3;
  Send(kRuntimeUiLeft);
  EXPECT_EQ(vals_.v["c"], 4);
  Send(kRuntimeUiRight);
  EXPECT_EQ(vals_.v["c"], 1);
  Send(kRuntimeUiDown);
  Send(kRuntimeUiRight);
  EXPECT_EQ(vals_.v["p"], 5);
  Send(kRuntimeUiLeft);
  EXPECT_EQ(vals_.v["p"], 7);
}

TEST_F(ModelTest, DisabledAndUnreadableRowsDoNothing) {
  Make({Row("off", "S", kUiKindToggle), Row("gone", "S", kUiKindToggle), Row("act", "S", kUiKindAction)});
  vals_.disabled = "off";
  vals_.v = {{"off", 0}};
  recomp_runtime_ui_open(ui_);
  recomp_runtime_ui_enter_section(ui_, 0);
  Send(kRuntimeUiRight);
  Send(kRuntimeUiAccept);
  EXPECT_EQ(vals_.v["off"], 0);
  Send(kRuntimeUiDown);  // the disabled row still takes and gives up the cursor
  EXPECT_EQ(ui_->cursor, 1u);
  Send(kRuntimeUiAccept);  // no value to read: nothing is set
  EXPECT_EQ(vals_.v.count("gone"), 0u);
  EXPECT_EQ(vals_.saves, 0);
  Send(kRuntimeUiDown);
  Send(kRuntimeUiRight);  // an action needs accept
  EXPECT_TRUE(vals_.actions.empty());
  Send(kRuntimeUiAccept, 1);  // and no repeat
  EXPECT_TRUE(vals_.actions.empty());
  Send(kRuntimeUiAccept);
  EXPECT_EQ(vals_.actions, (std::vector<std::string>{"act"}));
  EXPECT_STREQ(ui_->status_text, "Done");
  EXPECT_EQ(ui_->status_frames, kRuntimeUiDoneFrames);
}

TEST_F(ModelTest, ActionWithItsOwnStatusKeepsIt) {
  Make({Row("own", "S", kUiKindAction)});
  vals_.own_status_action = "own";
  recomp_runtime_ui_open(ui_);
  recomp_runtime_ui_enter_section(ui_, 0);
  Send(kRuntimeUiAccept);
  EXPECT_STREQ(ui_->status_text, "Own text");
  EXPECT_EQ(ui_->status_frames, kRuntimeUiConfirmFrames);
}

TEST_F(ModelTest, ConfirmationsNeedTwoPressesWithinTheStatusLifetime) {
  Make({Row("quit", "S", kUiKindAction), Row("launch", "S", kUiKindAction)});
  static const char *confirm[2] = {"Press again to quit", "Press again for the launcher"};
  ui_->confirm_texts = (const char **)malloc(sizeof confirm);
  memcpy((void *)ui_->confirm_texts, confirm, sizeof confirm);
  recomp_runtime_ui_open(ui_);
  recomp_runtime_ui_enter_section(ui_, 0);
  Send(kRuntimeUiAccept);
  EXPECT_TRUE(vals_.actions.empty());
  EXPECT_STREQ(ui_->status_text, "Press again to quit");
  Frames(179);  // one frame of the 180 left
  Send(kRuntimeUiAccept);
  EXPECT_EQ(vals_.actions, (std::vector<std::string>{"quit"}));
  // Pressing another confirmed row starts over there.
  Send(kRuntimeUiAccept);
  Send(kRuntimeUiDown);
  Send(kRuntimeUiAccept);
  EXPECT_EQ(vals_.actions.size(), 1u);
  EXPECT_STREQ(ui_->status_text, "Press again for the launcher");
  Send(kRuntimeUiUp);
  Send(kRuntimeUiAccept);
  EXPECT_EQ(vals_.actions.size(), 1u);
  // After the status lapses (180 frames) the next press asks again.
  Frames(180);
  EXPECT_EQ(ui_->status_frames, 0);
  Send(kRuntimeUiAccept);
  EXPECT_EQ(vals_.actions.size(), 1u);
  EXPECT_EQ(ui_->pending_confirm, &rows_[0]);
  // Closing drops a pending confirmation with its status.
  recomp_runtime_ui_close(ui_);
  EXPECT_EQ(ui_->pending_confirm, nullptr);
  EXPECT_STREQ(ui_->status_text, "");
}

TEST_F(ModelTest, StatusTimingsCountRenderedFrames) {
  Make({Row("t", "S", kUiKindToggle)});
  recomp_runtime_ui_open(ui_);
  recomp_runtime_ui_set_status(ui_, "A status longer than forty-seven characters in all, cut");
  EXPECT_EQ(strlen(ui_->status_text), 47u);
  Frames(179);
  EXPECT_EQ(ui_->status_frames, 1);
  Frames(1);
  EXPECT_EQ(ui_->status_frames, 0);
  recomp_runtime_ui_set_status(ui_, "");
  EXPECT_EQ(ui_->status_frames, 0);
  // "Saved" lasts 90 frames.
  vals_.v["t"] = 0;
  recomp_runtime_ui_enter_section(ui_, 0);
  Send(kRuntimeUiAccept);
  Frames(89);
  EXPECT_EQ(ui_->status_frames, 1);
  Frames(1);
  EXPECT_EQ(ui_->status_frames, 0);
  // A closed menu counts nothing.
  recomp_runtime_ui_set_status(ui_, "x");
  recomp_runtime_ui_close(ui_);
  Frames(5);
  EXPECT_EQ(ui_->status_frames, kRuntimeUiConfirmFrames);
}

TEST_F(ModelTest, ToastAndBackdropAreBounded) {
  Make({Row("t", "S", kUiKindToggle)});
  EXPECT_EQ(recomp_runtime_ui_toast_visible(ui_), 0);
  recomp_runtime_ui_set_toast(ui_, std::string(200, 't').c_str(), nullptr);
  EXPECT_EQ(strlen(ui_->toast_title), 95u);
  EXPECT_EQ(recomp_runtime_ui_toast_visible(ui_), 1);
  recomp_runtime_ui_set_toast(ui_, nullptr, nullptr);
  EXPECT_EQ(recomp_runtime_ui_toast_visible(ui_), 0);
  recomp_runtime_ui_set_backdrop(ui_, 2.0f, -1.0f);
  EXPECT_EQ(ui_->backdrop_dim, 1.0f);
  EXPECT_EQ(ui_->panel_opacity, 0.0f);
}

TEST_F(ModelTest, ConfirmHelperMatchesRowsById) {
  RecompRuntimeUiItem a = Row("same", "S", kUiKindAction), b = Row("same", "S", kUiKindAction);
  Make({a, b, Row(nullptr, "S", kUiKindAction)});
  EXPECT_EQ(recomp_runtime_ui_confirm(ui_, &rows_[0], nullptr), 0);
  EXPECT_STREQ(ui_->status_text, "Press again to confirm");
  EXPECT_EQ(recomp_runtime_ui_confirm(ui_, &rows_[1], nullptr), 1);  // same id, other row
  EXPECT_EQ(recomp_runtime_ui_confirm(ui_, &rows_[2], "p"), 0);
  EXPECT_EQ(recomp_runtime_ui_confirm(ui_, &rows_[0], "p"), 0);  // a null id against a present one
}

// Entry heights by index for the fit: 10 each unless the table says.
float FitHeight(void *user, uint64_t i) {
  const std::map<uint64_t, float> &tall = *(const std::map<uint64_t, float> *)user;
  auto it = tall.find(i);
  return it == tall.end() ? 10.0f : it->second;
}

// Three entries of 10 with gaps of 2 fill a room of 34 exactly: the first
// entry moves only when the selection would leave the three, by the least
// that shows it, and Up does not pull the list back until it has to.
TEST_F(ModelTest, FitMovesTheFirstEntryTheLeastThatShowsTheSelection) {
  std::vector<RecompRuntimeUiItem> rows;
  for (int i = 0; i < 10; i++) rows.push_back(Row("r", "S", kUiKindToggle));
  Make(rows);
  recomp_runtime_ui_open(ui_);
  recomp_runtime_ui_enter_section(ui_, 0);
  std::map<uint64_t, float> tall;
  struct Step {
    int event;  // -1: none
    uint64_t cursor, first;
  };
  const Step steps[] = {{-1, 0, 0}, {kRuntimeUiDown, 1, 0}, {kRuntimeUiDown, 2, 0}, {kRuntimeUiDown, 3, 1},
                        {kRuntimeUiDown, 4, 2}, {kRuntimeUiDown, 5, 3}, {kRuntimeUiUp, 4, 3},  {kRuntimeUiUp, 3, 3},
                        {kRuntimeUiUp, 2, 2},   {kRuntimeUiUp, 1, 1},   {kRuntimeUiUp, 0, 0},  {kRuntimeUiUp, 9, 7},
                        {kRuntimeUiDown, 0, 0}};
  for (const Step &st : steps) {
    if (st.event >= 0) Send(st.event);
    ASSERT_EQ(ui_->cursor, st.cursor);
    EXPECT_EQ(recomp_runtime_ui_fit_list(ui_, kRuntimeUiPageList, 34.0f, 2.0f, FitHeight, &tall), 3u) << st.cursor;
    EXPECT_EQ(ui_->list_first[kRuntimeUiPageList], st.first) << st.cursor;
    EXPECT_EQ(ui_->list_shown[kRuntimeUiPageList], 3u);
  }
  // A room just short of three shows two; one taller than the room is shown
  // alone from its top.
  ui_->cursor = 5;
  EXPECT_EQ(recomp_runtime_ui_fit_list(ui_, kRuntimeUiPageList, 33.9f, 2.0f, FitHeight, &tall), 2u);
  EXPECT_EQ(ui_->list_first[kRuntimeUiPageList], 4u);
  tall[6] = 50.0f;
  ui_->cursor = 6;
  EXPECT_EQ(recomp_runtime_ui_fit_list(ui_, kRuntimeUiPageList, 34.0f, 2.0f, FitHeight, &tall), 1u);
  EXPECT_EQ(ui_->list_first[kRuntimeUiPageList], 6u);
  // Room left below the last entry pulls the list back up: entries 7-9 fill
  // the room after the cursor went back to 8, and a room for all shows all.
  tall.clear();
  ui_->cursor = 8;
  ui_->list_first[kRuntimeUiPageList] = 9;
  EXPECT_EQ(recomp_runtime_ui_fit_list(ui_, kRuntimeUiPageList, 34.0f, 2.0f, FitHeight, &tall), 3u);
  EXPECT_EQ(ui_->list_first[kRuntimeUiPageList], 7u);
  EXPECT_EQ(recomp_runtime_ui_fit_list(ui_, kRuntimeUiPageList, 1000.0f, 2.0f, FitHeight, &tall), 10u);
  EXPECT_EQ(ui_->list_first[kRuntimeUiPageList], 0u);
  // The section list follows the current section the same way.
  EXPECT_EQ(recomp_runtime_ui_fit_list(ui_, kRuntimeUiSectionList, 34.0f, 2.0f, FitHeight, &tall), 1u);
  EXPECT_EQ(recomp_runtime_ui_fit_list(nullptr, kRuntimeUiPageList, 34.0f, 2.0f, FitHeight, &tall), 0u);
  EXPECT_EQ(recomp_runtime_ui_fit_list(ui_, 2, 34.0f, 2.0f, FitHeight, &tall), 0u);
}

// The wheel moves a list by rows within its length as last shown and drags
// the selection along so that it stays shown; a section reached so opens as
// the pointer's does. Each list starts from its top when its page changes.
TEST_F(ModelTest, TheWheelScrollsAListAndTheSelectionStaysShown) {
  std::vector<RecompRuntimeUiItem> rows;
  static const char *const kSections[] = {"A", "B", "C", "D", "E", "F"};
  for (const char *sec : kSections)
    for (int i = 0; i < 8; i++) rows.push_back(Row("r", sec, kUiKindToggle));
  Make(rows);
  std::map<uint64_t, float> tall;
  recomp_runtime_ui_open(ui_);
  recomp_runtime_ui_enter_section(ui_, 1);
  recomp_runtime_ui_fit_list(ui_, kRuntimeUiPageList, 34.0f, 2.0f, FitHeight, &tall);  // rows 0-2 of 8
  struct Step {
    int64_t rows;
    uint64_t first, cursor;
  };
  const Step steps[] = {{1, 1, 1}, {2, 3, 3}, {10, 5, 5}, {-1, 4, 5}, {-10, 0, 2}, {0, 0, 2}};
  for (const Step &st : steps) {
    recomp_runtime_ui_scroll_list(ui_, kRuntimeUiPageList, st.rows);
    EXPECT_EQ(ui_->list_first[kRuntimeUiPageList], st.first) << st.rows;
    EXPECT_EQ(ui_->cursor, st.cursor) << st.rows;
  }
  // The section list with the focus on it: the current section is dragged.
  recomp_runtime_ui_leave_section(ui_);
  ui_->section_index = 0;
  recomp_runtime_ui_fit_list(ui_, kRuntimeUiSectionList, 22.0f, 2.0f, FitHeight, &tall);  // sections 0-1 of 6
  ui_->list_first[kRuntimeUiPageList] = 3;
  recomp_runtime_ui_scroll_list(ui_, kRuntimeUiSectionList, 3);
  EXPECT_EQ(ui_->list_first[kRuntimeUiSectionList], 3u);
  EXPECT_EQ(ui_->section_index, 3u);
  EXPECT_EQ(ui_->in_section, 0);
  EXPECT_EQ(ui_->list_first[kRuntimeUiPageList], 0u) << "the rows beside start at the top";
  // With the focus on a page beside it, the page follows the section.
  recomp_runtime_ui_enter_section(ui_, 3);
  ui_->cursor = 4;
  recomp_runtime_ui_scroll_list(ui_, kRuntimeUiSectionList, 10);
  EXPECT_EQ(ui_->section_index, 4u);
  EXPECT_EQ(ui_->list_first[kRuntimeUiSectionList], 4u);
  EXPECT_EQ(ui_->in_section, 1);
  EXPECT_EQ(ui_->cursor, 0u);
  // The lists restart at the top: a page on entering, both on opening.
  ui_->list_first[kRuntimeUiPageList] = 5;
  recomp_runtime_ui_enter_section(ui_, 2);
  EXPECT_EQ(ui_->list_first[kRuntimeUiPageList], 0u);
  recomp_runtime_ui_open(ui_);
  EXPECT_EQ(ui_->list_first[kRuntimeUiSectionList], 0u);
  recomp_runtime_ui_scroll_list(nullptr, kRuntimeUiPageList, 1);
  recomp_runtime_ui_scroll_list(ui_, 7, 1);
}

TEST_F(ModelTest, TheListUnderAPointIsTheOneLastDrawnThere) {
  Make({Row("t", "S", kUiKindToggle)});
  EXPECT_EQ(recomp_runtime_ui_list_at(ui_, 5, 5), -1);
  recomp_runtime_ui_note_list_rect(ui_, kRuntimeUiSectionList, 0, 0, 10, 20);
  recomp_runtime_ui_note_list_rect(ui_, kRuntimeUiPageList, 10, 0, 30, 20);
  const struct {
    float x, y;
    int list;
  } points[] = {{0, 0, 0}, {9.5f, 19.5f, 0}, {10, 0, 1}, {29.9f, 5, 1}, {30, 5, -1}, {5, 20, -1}, {-1, 5, -1}};
  for (const auto &p : points) EXPECT_EQ(recomp_runtime_ui_list_at(ui_, p.x, p.y), p.list) << p.x << "," << p.y;
  recomp_runtime_ui_forget_lists(ui_);
  EXPECT_EQ(recomp_runtime_ui_list_at(ui_, 5, 5), -1);
  EXPECT_EQ(recomp_runtime_ui_list_at(nullptr, 5, 5), -1);
}

}  // namespace
