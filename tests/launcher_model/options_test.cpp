// Option cyclers, toggles and labels: each step within the values the
// launcher offers, the gates, and the label of each value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher_test_util.h"

namespace {

// Checks the launcher model's option functions by writing raw values into a model's settings,
// calling one operation and comparing the resulting field or label text. The fixture gives each
// test a fresh zeroed model with a set of options switched on, and a test then changes the flags,
// masks, lists or callbacks its case needs. Long runs of similar cases are tables walked by one
// loop, and the rows of a table share that model, so what one row leaves behind is still there for
// the next. The quality tests reach the model through plain callbacks that talk to the test
// through globals, which outlive a single test.
class Options : public ::testing::Test {
 protected:
  void SetUp() override {
    // Zeroing leaves the host's masks at 0 and its lists and callbacks null, so a test that needs
    // one has to set it itself. The model must stay a plain struct for this to be valid.
    memset(&m, 0, sizeof m);
    m.profile = &kSystemProfileSnes;
    // The renderer, widescreen and adaptive view flags are not set here and stay 0; the tests
    // about them set their own.
    m.offers_rewind = m.offers_vsync = m.offers_run_ahead = m.offers_frame_blend = 1;
    m.offers_fmv_filter = m.offers_scanlines = m.offers_shaders = 1;
  }
  LauncherModel m;
};

struct Step {
  const char *name;
  // A pointer to member lets one loop drive different settings, provided the setting is an
  // int32_t.
  int32_t LauncherSettings::*field;
  void (*op)(LauncherModel *);
  int from, to;
};

// Step::op takes a function that returns void and has the model as its one parameter; these
// wrappers have exactly that shape.
void cycle_scale(LauncherModel *m) { launcher_model_cycle_scale(m); }
void cycle_fullscreen(LauncherModel *m) { launcher_model_cycle_fullscreen(m); }
void cycle_screen(LauncherModel *m) { launcher_model_cycle_screen_kind(m); }
void cycle_deadzone(LauncherModel *m) { launcher_model_cycle_deadzone_pct(m); }

// Rows cover a plain step, the wrap from the last value, and values off the list. The last kind
// has no single rule: interval 7 goes to 30 as 15 does, depth 75 goes to 100, width 1000 goes up
// to 1280, but 3 AA samples go to 0.
TEST_F(Options, CyclersStepAndCatchOddValues) {
  const Step kSteps[] = {
      {"interval 30 wraps", &LauncherSettings::rewind_interval, launcher_model_cycle_rewind_interval, 30, 1},
      {"interval 15", &LauncherSettings::rewind_interval, launcher_model_cycle_rewind_interval, 15, 30},
      {"interval 7", &LauncherSettings::rewind_interval, launcher_model_cycle_rewind_interval, 7, 30},
      {"depth 200", &LauncherSettings::rewind_depth, launcher_model_cycle_rewind_depth, 200, 50},
      {"depth 75", &LauncherSettings::rewind_depth, launcher_model_cycle_rewind_depth, 75, 100},
      {"freq 22050", &LauncherSettings::audio_freq, launcher_model_cycle_freq, 22050, 32000},
      {"freq 32040", &LauncherSettings::audio_freq, launcher_model_cycle_freq, 32040, 32000},
      {"freq 44100", &LauncherSettings::audio_freq, launcher_model_cycle_freq, 44100, 48000},
      {"interp 100", &LauncherSettings::interp_fps, launcher_model_cycle_interp_fps, 100, 90},
      {"interp 240", &LauncherSettings::interp_fps, launcher_model_cycle_interp_fps, 240, 0},
      {"ss 0", &LauncherSettings::supersampling, launcher_model_cycle_supersampling, 0, 2},
      {"ss 4", &LauncherSettings::supersampling, launcher_model_cycle_supersampling, 4, 1},
      {"ss 9", &LauncherSettings::supersampling, launcher_model_cycle_supersampling, 9, 1},
      {"aa 8", &LauncherSettings::aa_samples, launcher_model_cycle_aa, 8, 0},
      {"aa 3", &LauncherSettings::aa_samples, launcher_model_cycle_aa, 3, 0},
      {"fmv 4", &LauncherSettings::fmv_filter, launcher_model_cycle_fmv_filter, 4, 1},
      {"fmv 0", &LauncherSettings::fmv_filter, launcher_model_cycle_fmv_filter, 0, 1},
      {"vsync off->on", &LauncherSettings::vsync, launcher_model_toggle_vsync, 2, 1},
      {"vsync adaptive->off", &LauncherSettings::vsync, launcher_model_toggle_vsync, 3, 2},
      {"vsync cycle 7", &LauncherSettings::vsync, launcher_model_cycle_vsync, 7, 2},
      {"vsync cycle 3", &LauncherSettings::vsync, launcher_model_cycle_vsync, 3, 1},
      {"width 1920", &LauncherSettings::window_width, launcher_model_cycle_window_size, 1920, 960},
      {"width 1000", &LauncherSettings::window_width, launcher_model_cycle_window_size, 1000, 1280},
      {"scale 5", &LauncherSettings::window_scale, cycle_scale, 5, 6},
      {"scale 6", &LauncherSettings::window_scale, cycle_scale, 6, 1},
      {"fullscreen -1", &LauncherSettings::fullscreen, cycle_fullscreen, -1, 1},
      {"fullscreen 2", &LauncherSettings::fullscreen, cycle_fullscreen, 2, 0},
      {"screen kind 3", &LauncherSettings::screen_kind, cycle_screen, 3, 0},
      {"screen kind 9", &LauncherSettings::screen_kind, cycle_screen, 9, 0},
  };
  for (const Step &s : kSteps) {
    // Written straight into the field, not through a setter, so that values a setter might refuse,
    // such as screen kind 9, reach the cycler.
    m.settings.*s.field = s.from;
    s.op(&m);
    EXPECT_EQ(m.settings.*s.field, s.to) << s.name;
  }
  // The step is 5 percent and lands on a multiple of 5: 48 gives 50 and 13 gives 15. From 50 it
  // wraps to 0, and -4 counts as 0 and so gives 5.
  const int kDeadzones[][2] = {{48, 50}, {50, 0}, {13, 15}, {-4, 5}};
  for (const auto &d : kDeadzones) {
    m.settings.player_deadzone[0] = d[0];
    cycle_deadzone(&m);
    EXPECT_EQ(m.settings.player_deadzone[0], d[1]) << d[0];
    // Only player 0's value was written, so a match here shows that one cycle gives both players
    // the same dead zone.
    EXPECT_EQ(m.settings.player_deadzone[1], d[1]) << d[0];
  }
}

TEST_F(Options, LabelsOfValues) {
  struct Label {
    int32_t LauncherSettings::*field;
    int value;
    const char *(*label)(const LauncherModel *);
    const char *text;
  };
  // An unlisted value shows the text of an offered one. Interval 7 reads "15", which agrees with
  // the cycler taking 7 to 30, the value after 15; depth 75 reads "50" and likewise steps to 100.
  const Label kLabels[] = {
      {&LauncherSettings::rewind_interval, 30, launcher_model_rewind_interval_label, "30"},
      {&LauncherSettings::rewind_interval, 7, launcher_model_rewind_interval_label, "15"},
      {&LauncherSettings::rewind_depth, 150, launcher_model_rewind_depth_label, "150"},
      {&LauncherSettings::rewind_depth, 75, launcher_model_rewind_depth_label, "50"},
      {&LauncherSettings::interp_fps, 0, launcher_model_interp_fps_label, "Display refresh"},
      {&LauncherSettings::interp_fps, 144, launcher_model_interp_fps_label, "144 fps"},
      {&LauncherSettings::supersampling, 9, launcher_model_supersampling_label, "4x"},
      {&LauncherSettings::supersampling, 0, launcher_model_supersampling_label, "1x"},
      {&LauncherSettings::aa_samples, 3, launcher_model_aa_label, "On"},
      {&LauncherSettings::aa_samples, 0, launcher_model_aa_label, "Off"},
      {&LauncherSettings::fmv_filter, 3, launcher_model_fmv_filter_label, "Sharp"},
      {&LauncherSettings::fmv_filter, 9, launcher_model_fmv_filter_label, "Bicubic"},
      {&LauncherSettings::vsync, 2, launcher_model_vsync_label, "Off"},
      {&LauncherSettings::vsync, 3, launcher_model_vsync_label, "Adaptive"},
      {&LauncherSettings::vsync, 0, launcher_model_vsync_label, "On"},
      {&LauncherSettings::fullscreen, 7, launcher_model_fullscreen_label, "Exclusive"},
      {&LauncherSettings::display_aspect, 5, launcher_model_aspect_label, "21:9 (Ultrawide)"},
      {&LauncherSettings::screen_kind, 1, launcher_model_screen_kind_label, "CRT"},
      {&LauncherSettings::audio_freq, 48000, launcher_model_freq_label, "48000 Hz"},
      {&LauncherSettings::window_scale, 0, launcher_model_scale_label, "1x"},
  };
  for (const Label &l : kLabels) {
    m.settings.*l.field = l.value;
    EXPECT_STREQ(l.label(&m), l.text) << l.text;
  }
  // The height follows from width and aspect: 1280 at 16:9 is 1280 * 9 / 16 = 720. The two escapes
  // are the UTF-8 multiplication sign, and the space after them ends the hex escape, which would
  // otherwise swallow the digits of 720.
  m.settings.window_width = 1280;
  m.settings.display_aspect = 1;
  EXPECT_STREQ(launcher_model_window_size_label(&m), "1280 \xC3\x97 720");
  // A width of 0 falls back to 960, and aspect 0 is 4:3 here: 960 * 3 / 4 = 720.
  m.settings.window_width = 0;
  m.settings.display_aspect = 0;
  EXPECT_STREQ(launcher_model_window_size_label(&m), "960 \xC3\x97 720");
  // Null models give the fall-back texts.
  EXPECT_STREQ(launcher_model_vsync_label(nullptr), "On");
  EXPECT_STREQ(launcher_model_fmv_filter_label(nullptr), "Bicubic");
  EXPECT_STREQ(launcher_model_rewind_interval_label(nullptr), "15");
  EXPECT_EQ(launcher_model_scanline_strength_pct(nullptr), 50);
}

// With its flag at 0 an operation must leave the setting as it was. The starting values are ones a
// call would otherwise move: vsync 2 would toggle to 1, and run-ahead 1 would become 3.
TEST_F(Options, GatesLeaveUnofferedOptionsAlone) {
  m.offers_rewind = m.offers_vsync = m.offers_run_ahead = m.offers_frame_blend = m.offers_shaders = 0;
  m.settings.rewind_interval = 4;
  m.settings.vsync = 2;
  m.settings.run_ahead = 1;
  launcher_model_cycle_rewind_interval(&m);
  launcher_model_toggle_vsync(&m);
  launcher_model_set_vsync(&m, 3);
  launcher_model_set_run_ahead(&m, 3);
  launcher_model_toggle_frame_blend(&m);
  launcher_model_set_shader_path(&m, "crt.glslp");
  EXPECT_EQ(m.settings.rewind_interval, 4);
  EXPECT_EQ(m.settings.vsync, 2);
  EXPECT_EQ(m.settings.run_ahead, 1);
  EXPECT_EQ(m.settings.frame_blend, 0);
  EXPECT_STREQ(m.settings.shader_path, "");
}

// Scale is held to 1..6, run-ahead to at most 4 and volume to at most 100.
TEST_F(Options, ClampsOfSetters) {
  launcher_model_set_scale(&m, 8);
  EXPECT_EQ(m.settings.window_scale, 6);
  launcher_model_set_scale(&m, 0);
  EXPECT_EQ(m.settings.window_scale, 1);
  launcher_model_set_run_ahead(&m, 9);
  EXPECT_EQ(m.settings.run_ahead, 4);
  // Unlike scale, a vsync value past the end is not pulled back to the nearest one: after 4 the
  // setting reads 0, not 3.
  launcher_model_set_vsync(&m, 4);
  EXPECT_EQ(m.settings.vsync, 0);
  launcher_model_set_vsync(&m, 3);
  EXPECT_EQ(m.settings.vsync, 3);
  launcher_model_volume_delta(&m, 150);
  EXPECT_EQ(m.settings.volume, 100);
  // The strength starts at 0, meaning off; switching on gives 50, the same figure a null model
  // reports.
  launcher_model_toggle_scanlines(&m);
  EXPECT_EQ(m.settings.scanline_strength, 50);
}

// Bit n of the mask allows display_aspect n, and 0 stays reachable without a bit of its own. Mask
// 4 is 1 << 2, so the cycle runs 0, 2, 0 and skips 1.
TEST_F(Options, AspectMaskWithoutSixteenNine) {
  m.host.aspect_mask = 4;  // 21:9 only
  m.settings.display_aspect = 0;
  launcher_model_cycle_aspect(&m);
  EXPECT_EQ(m.settings.display_aspect, 2);
  launcher_model_cycle_aspect(&m);
  EXPECT_EQ(m.settings.display_aspect, 0);
  // 6 is bits 1 and 2, so the step from 0 now stops at 1.
  m.host.aspect_mask = 6;
  launcher_model_cycle_aspect(&m);
  EXPECT_EQ(m.settings.display_aspect, 1);
}

TEST_F(Options, ShaderPathSwitchesTheRenderer) {
  const char *ids[2] = {"soft", "gl33"};
  m.host.renderer_ids = ids;
  m.renderer_count = 2;
  m.settings.output_method = 0;
  // An empty path must not touch the output method; this has to run before the real path, which
  // moves it to 2.
  launcher_model_set_shader_path(&m, "");
  EXPECT_EQ(m.settings.output_method, 0);
  launcher_model_set_shader_path(&m, "crt.glslp");
  EXPECT_EQ(m.settings.output_method, 2);
  // Index and id must move together: "gl33" is entry 1 of the host's id list. The renderer flag is
  // still 0 here, so the switch does not depend on it.
  EXPECT_EQ(m.settings.renderer_index, 1);
  EXPECT_STREQ(m.settings.renderer_id, "gl33");
}

TEST_F(Options, RendererLabelsWithoutIdsKeepTheIdEmpty) {
  const char *labels[3] = {"Software", "OpenGL 3.3", "Vulkan"};
  m.offers_renderer = 1;
  m.host.renderer_labels = labels;
  m.renderer_count = 3;
  // 7 lies beyond the three labels, which makes the apply step choose a renderer itself.
  m.settings.renderer_index = 7;
  launcher_model_apply_renderer_settings(&m);
  EXPECT_EQ(m.settings.renderer_index, 1);  // the first label naming OpenGL
  // A direct choice beyond the end is clamped to the last entry, 3 - 1 = 2, instead of going back
  // to OpenGL.
  launcher_model_set_renderer(&m, 9);
  EXPECT_EQ(m.settings.renderer_index, 2);
  EXPECT_STREQ(m.settings.renderer_id, "");
  EXPECT_STREQ(launcher_model_renderer_label(&m), "Vulkan");
}

// Three things must hold together: the flag, a non-null id list and a count above 0. Labels are
// optional, as the row with one id and no labels shows.
TEST_F(Options, TheRendererChoiceNeedsTheFlagAndAnIdList) {
  const char *ids[2] = {"soft", "gl33"};
  const char *labels[2] = {"Software", "OpenGL"};
  const struct {
    int flag;
    const char **ids, **labels;
    int count, offered;
  } cases[] = {
      {1, nullptr, nullptr, 0, 0},  // the flag alone, as this title's host sets it
      {1, nullptr, labels, 2, 0},   // labels without ids
      {1, ids, nullptr, 0, 0},      // an empty id list
      {1, ids, labels, 2, 1},       {1, ids, nullptr, 1, 1}, {0, ids, labels, 2, 0},
  };
  for (const auto &c : cases) {
    m.offers_renderer = c.flag;
    m.host.renderer_ids = c.ids;
    m.host.renderer_labels = c.labels;
    m.renderer_count = c.count;
    // The id list is printed as a null test, since streaming the pointer itself would give a
    // meaningless address.
    EXPECT_EQ(launcher_model_renderer_offered(&m), c.offered) << c.flag << " " << (c.ids != nullptr) << " " << c.count;
  }
  EXPECT_EQ(launcher_model_renderer_offered(nullptr), 0);
}

// The callback has no context argument, so it reports the preset it was given through this global.
int g_applied;
void apply_preset(int p, LauncherSettings *s) {
  g_applied = p;
  // Gives the preset a visible effect on a real setting: preset 2 sets 4 samples.
  s->aa_samples = p * 2;
}

// Bit p - 1 of the mask allows preset p, so 0xF allows 1 to 4. Volume is not part of a preset, so
// tracking after a volume change keeps 2; tracking after an AA change turns it to 5, Custom, while
// quality_base still remembers 2.
TEST_F(Options, QualityPresetTurnsCustomOnATrackedChangeOnly) {
  m.host.quality_mask = 0xF;
  m.host.quality_apply = apply_preset;
  launcher_model_quality_select(&m, 2);
  EXPECT_EQ(g_applied, 2);
  EXPECT_EQ(m.settings.quality_preset, 2);
  launcher_model_volume_delta(&m, 5);
  launcher_model_quality_track(&m);
  EXPECT_EQ(m.settings.quality_preset, 2);
  launcher_model_cycle_aa(&m);
  launcher_model_quality_track(&m);
  EXPECT_EQ(m.settings.quality_preset, 5);
  EXPECT_STREQ(launcher_model_quality_label(m.settings.quality_preset), "Custom");
  EXPECT_EQ(m.settings.quality_base, 2);
}


// The view mode steps through native, 16:9 fixed and adaptive, or through
// the aspect mask's indexes or the host's aspect list, then adaptive when it
// is offered: each row lists the states of successive steps from the start.
TEST_F(Options, ViewModeCycles) {
  // With a list, display_aspect is an index into it, so 1 means 16:10 in the first list and 16:9
  // in the second.
  static const char *const kTwo[] = {"4:3", "16:10"};
  static const char *const kThree[] = {"4:3", "16:9", "21:9"};
  const struct {
    const char *name;
    uint8_t widescreen, adaptive;
    int32_t mask;
    const char *const *list;
    int32_t count;
    // The first entry is the state after one step, not the start, which is "0 0 0". With mask 0x4
    // and adaptive, the steps go to aspect 2, then adaptive with aspect 2 kept, then back to
    // native.
    std::vector<std::string> states;  // "aspect widescreen adaptive" after each step
  } cases[] = {
      {"widescreen and adaptive", 1, 1, 0, nullptr, 0, {"0 1 0", "0 0 1", "0 0 0", "0 1 0"}},
      {"widescreen only", 1, 0, 0, nullptr, 0, {"0 1 0", "0 0 0", "0 1 0"}},
      {"adaptive only", 0, 1, 0, nullptr, 0, {"0 0 1", "0 0 0", "0 0 1"}},
      {"nothing offered", 0, 0, 0, nullptr, 0, {"0 0 0", "0 0 0"}},
      {"mask 21:9 with adaptive", 0, 1, 0x4, nullptr, 0, {"2 0 0", "2 0 1", "0 0 0", "2 0 0"}},
      {"mask 16:9 and 21:9", 0, 0, 0x6, nullptr, 0, {"1 0 0", "2 0 0", "0 0 0"}},
      {"list of three", 0, 0, 0, kThree, 3, {"1 0 0", "2 0 0", "0 0 0"}},
      {"list of two with adaptive", 0, 1, 0, kTwo, 2, {"1 0 0", "1 0 1", "0 0 0", "1 0 0"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Restarts the row from native; the offers, mask, list and count below are overwritten by each
    // row, so nothing of the previous row steers the cycle.
    memset(&m.settings, 0, sizeof m.settings);
    m.widescreen_offered = c.widescreen;
    m.offers_adaptive_view = c.adaptive;
    m.host.aspect_mask = c.mask;
    m.host.aspect_list = c.list;
    m.aspect_choice_count = c.count;
    std::vector<std::string> got;
    for (size_t i = 0; i < c.states.size(); i++) {
      launcher_model_cycle_view_mode(&m);
      got.push_back(std::to_string(m.settings.display_aspect) + " " + std::to_string(m.settings.widescreen) + " " +
                    std::to_string(m.settings.adaptive_view));
    }
    EXPECT_EQ(got, c.states);
  }
  // The label follows the state.
  memset(&m.settings, 0, sizeof m.settings);
  // The last row left a list of two behind, which would make the cycle step through its entries
  // instead of the widescreen mode.
  m.host.aspect_mask = 0, m.host.aspect_list = nullptr, m.aspect_choice_count = 0;
  m.widescreen_offered = 1, m.offers_adaptive_view = 1;
  EXPECT_STREQ(launcher_model_view_mode_label(&m), "Native");
  launcher_model_cycle_view_mode(&m);
  EXPECT_STREQ(launcher_model_view_mode_label(&m), "16:9 fixed");
  launcher_model_cycle_view_mode(&m);
  EXPECT_STREQ(launcher_model_view_mode_label(&m), "Adaptive");
  launcher_model_cycle_view_mode(nullptr);  // no model: nothing
}

int g_detected = 0;
int detect_preset(LauncherModel *) { return g_detected; }

// Re-detect asks the host's detection and selects its answer when the mask
// allows it; an answer outside 1..4 changes nothing.
TEST_F(Options, QualityRedetectSelectsTheDetectedPresetWhenAllowed) {
  m.host.quality_mask = 0x5;  // presets 1 and 3
  m.host.quality_apply = apply_preset;
  launcher_model_quality_redetect(&m);  // no detection callback: nothing
  EXPECT_EQ(m.host.quality_detected, 0);
  m.host.quality_detect = detect_preset;
  // Order matters, because a refused answer is judged by what the rows before it left. 2 is
  // recorded as detected, but its mask bit is missing, so preset 3 stays; 0 and 5 are not even
  // recorded, so detected stays 2.
  const struct {
    int answer, detected, preset;
  } cases[] = {{3, 3, 3}, {2, 2, 3}, {0, 2, 3}, {5, 2, 3}, {1, 1, 1}};
  // The global may still hold a preset from another test in the same run.
  g_applied = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer);
    g_detected = c.answer;
    launcher_model_quality_redetect(&m);
    EXPECT_EQ(m.host.quality_detected, c.detected);
    EXPECT_EQ(m.settings.quality_preset, c.preset);
    // The callback runs when a preset is selected, so after a refused answer this still holds the
    // last accepted one.
    EXPECT_EQ(g_applied, c.preset);
  }
  // Without presets on offer nothing is asked.
  m.host.quality_mask = 0;
  // 3 differs from the recorded 1, so an unchanged 1 shows that the answer was not taken.
  g_detected = 3;
  launcher_model_quality_redetect(&m);
  EXPECT_EQ(m.host.quality_detected, 1);
}

}  // namespace
