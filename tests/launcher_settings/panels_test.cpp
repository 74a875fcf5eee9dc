// The Settings page's DISPLAY and audio panels drawn by Dear ImGui frames
// with fonts and no renderer: the rows a host gets, what they show, and what
// a click on them stores; the shader row over a preset folder of the test's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

#include "launcher/model/launcher_model.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/pages/launcher_settings_audio.h"
#include "launcher/ui/pages/launcher_settings_display.h"
#include "launcher/ui/launcher_shell.h"
#include "launcher/ui/launcher_widgets.h"
#include "support/launcher_frames.h"
#include "support/test_files.h"
#include "../launcher_model/launcher_test_util.h"

namespace {

// The descriptor of this title's host: a save path, integer scaling, frame
// blending, run-ahead, vsync and the renderer flag without an id list.
RecompLauncherCConfig title_host() {
  RecompLauncherCConfig c = snes_config();
  c.save_path = "saves/save.srm";
  c.integer_scale_offered = 1;
  c.frame_blend_offered = 1;
  c.run_ahead_offered = 1;
  c.vsync_offered = 1;
  c.renderer_choice = 1;
  return c;
}

std::vector<std::string> labels(const std::vector<SettingsItem> &items, bool entries = false) {
  std::vector<std::string> out;
  for (const SettingsItem &i : items) {
    const bool entry = i.label.find('/') != std::string::npos;
    if (i.label != "##panel" && entry == entries) out.push_back(i.label);
  }
  return out;
}

const SettingsItem *find(const std::vector<SettingsItem> &items, const std::string &label) {
  for (const SettingsItem &i : items)
    if (i.label == label) return &i;
  return nullptr;
}

class Panels : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_pickers_ = g_settings_pickers;
    g_settings_pickers.file = [this](LauncherModel *, const char *title, std::vector<std::string> patterns,
                                     const char *label, std::function<void(const char *)> done) {
      asked_ = std::string(title) + "|" + label;
      for (const std::string &p : patterns) asked_ += "|" + p;
      done(answer_.empty() ? nullptr : answer_.c_str());
    };
    g_settings_pickers.folder = [this](LauncherModel *, const char *title, std::function<void(const char *)> done) {
      asked_ = title;
      done(answer_.empty() ? nullptr : answer_.c_str());
    };
    g_settings_pickers.open_folder = [this](const std::string &path) { opened_ = path; };
    shader_presets_use_root(root_.c_str());
    ASSERT_TRUE(getcwd(cwd_, sizeof cwd_));
    // The shader row's stored paths are relative: read from the folder above them.
    ASSERT_EQ(chdir(tmp_.path.c_str()), 0);
    model_ = std::make_unique<LauncherModel>();
  }
  void TearDown() override {
    EXPECT_EQ(chdir(cwd_), 0);
    shader_presets_use_root(nullptr);
    g_settings_pickers = saved_pickers_;
  }
  void build(const RecompLauncherCConfig &c, const LauncherSettings *s = nullptr) {
    build_model(model_.get(), c, s);
    model_->view = kViewSettings;
  }
  void frame() { frames_.frame([&] { draw_ui(model_.get(), &theme_, 1100); }, 1100, height_); }
  // A click in the middle of a control of the last frame, then a frame to
  // show its effect.
  void click(const std::vector<SettingsItem> &items, const std::string &label, float dx = -1) {
    // The nested panels size themselves from their last frames' content (and
    // a page taller than the window grows a scroll bar): settle the layout,
    // then aim at where the control now is.
    for (int n = 0; n < 3; ++n) frame();
    const SettingsItem *i = find(items, label);
    ASSERT_NE(i, nullptr) << label;
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = ImVec2(dx >= 0 ? i->min.x + dx : (i->min.x + i->max.x) / 2, (i->min.y + i->max.y) / 2);
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();  // the click
    frame();  // what it changed
  }
  std::string shows(const std::vector<SettingsItem> &items, const std::string &label) {
    const SettingsItem *i = find(items, label);
    return i ? i->shows : "(no row)";
  }
  void put_preset(const std::string &rel) {
    std::filesystem::create_directories(std::filesystem::path(root_ + "/" + rel).parent_path());
    ASSERT_TRUE(write_text_file(root_ + "/" + rel, "#ifdef FRAGMENT\n#endif\n"));
  }
  launcher_frames::LauncherFrames frames_{nullptr};
  LauncherTheme &theme_ = frames_.theme;
  TempDir tmp_{"settings_panels"};
  std::string root_ = tmp_.path + "/assets/shaders";
  std::unique_ptr<LauncherModel> model_;
  SettingsPickers saved_pickers_;
  std::string asked_, answer_, opened_;
  char cwd_[4096] = "";
  float height_ = 880;
};

TEST_F(Panels, ThisTitlesHostGetsTheCompactRowsAndSampleRateWithVolume) {
  build(title_host());
  frame();
  frame();
  EXPECT_EQ(labels(ui_items("display")),
            (std::vector<std::string>{"Window scale", "Fullscreen", "Integer scaling", "Smooth pixels (blurry)",
                                      "Frame blending", "Run-ahead", "VSync"}));
  EXPECT_EQ(labels(ui_items("audio")), (std::vector<std::string>{"Sample rate", "Volume"}));
  // The controls end at the panel's right edge.
  const SettingsItem *panel = find(ui_items("display"), "##panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_NEAR(find(ui_items("display"), "Window scale")->max.x, panel->max.x - ImGui::GetStyle().WindowPadding.x, 1.0f);
}

TEST_F(Panels, StoredValuesAreShownAndClampedAsTheRowsDrawThem) {
  struct Case {
    const char *row;
    int LauncherSettings::*field;
    int stored, kept;
    const char *first, *then;
  } cases[] = {
      {"Window scale", &LauncherSettings::window_scale, 8, 6, "", "6x"},
      {"Window scale", &LauncherSettings::window_scale, 0, 1, "1x", "1x"},
      {"Window scale", &LauncherSettings::window_scale, 3, 3, "3x", "3x"},
      {"Fullscreen", &LauncherSettings::fullscreen, 5, 2, "", "Exclusive"},
      {"Fullscreen", &LauncherSettings::fullscreen, 1, 1, "Borderless", "Borderless"},
      {"Run-ahead", &LauncherSettings::run_ahead, 9, 4, "", "4 frames"},
  };
  for (const Case &c : cases) {
    build(title_host());
    model_->settings.*c.field = c.stored;
    frame();
    EXPECT_EQ(shows(ui_items("display"), c.row), c.first) << c.row << " " << c.stored;
    EXPECT_EQ(model_->settings.*c.field, c.kept) << c.row << " " << c.stored;
    frame();
    EXPECT_EQ(shows(ui_items("display"), c.row), c.then) << c.row << " " << c.stored;
  }
}

TEST_F(Panels, AdaptiveVsyncShowsTickedAndAClickTurnsItOff) {
  build(title_host());
  model_->settings.vsync = 3;
  frame();
  EXPECT_EQ(shows(ui_items("display"), "VSync"), "on");
  click(ui_items("display"), "VSync");
  EXPECT_EQ(model_->settings.vsync, 2);
  EXPECT_EQ(shows(ui_items("display"), "VSync"), "off");
  click(ui_items("display"), "VSync");
  EXPECT_EQ(model_->settings.vsync, 1);
}

TEST_F(Panels, AListEntryStoresItsValue) {
  build(title_host());
  model_->settings.window_scale = 2;
  frame();
  EXPECT_TRUE(labels(ui_items("display"), true).empty());
  click(ui_items("display"), "Window scale");
  EXPECT_EQ(labels(ui_items("display"), true),
            (std::vector<std::string>{"##window_scale/1x", "##window_scale/2x", "##window_scale/3x", "##window_scale/4x",
                                      "##window_scale/5x", "##window_scale/6x"}));
  click(ui_items("display"), "##window_scale/5x");
  EXPECT_EQ(model_->settings.window_scale, 5);
  EXPECT_EQ(shows(ui_items("display"), "Window scale"), "5x");
  click(ui_items("display"), "Frame blending");
  EXPECT_EQ(model_->settings.frame_blend, 1);
}

TEST_F(Panels, TheVolumeStepsByFiveWithinItsRange) {
  struct Case {
    int stored;
    bool plus;
    int want;
  } cases[] = {{98, true, 100}, {0, false, 0}, {75, false, 70}, {3, false, 0}, {100, true, 100}};
  for (const Case &c : cases) {
    build(title_host());
    model_->settings.volume = c.stored;
    frame();
    EXPECT_EQ(shows(ui_items("audio"), "Volume"), std::to_string(c.stored) + "%");
    // "-" is the group's first 32 pixels, "+" its last.
    click(ui_items("audio"), "Volume", c.plus ? 134 : 10);
    EXPECT_EQ(model_->settings.volume, c.want) << c.stored;
    EXPECT_EQ(shows(ui_items("audio"), "Volume"), std::to_string(c.want) + "%");
  }
}

TEST_F(Panels, TheSampleRateCyclesThroughTheOfferedRates) {
  build(title_host());
  model_->settings.audio_freq = 22050;
  frame();
  EXPECT_EQ(shows(ui_items("audio"), "Sample rate"), "22050 Hz");
  for (const char *want : {"32000 Hz", "44100 Hz", "48000 Hz", "32040 Hz", "32000 Hz"}) {
    click(ui_items("audio"), "Sample rate");
    EXPECT_EQ(shows(ui_items("audio"), "Sample rate"), want);
  }
}

TEST_F(Panels, AProfileThatHidesTheSampleRateAndAHostWithListsAndSwitches) {
  static const char *const kDevices[] = {"Speakers", "", "Headphones"};
  static const char *const kLanguages[] = {"English"};
  RecompLauncherCConfig c = title_host();
  c.audio_devices = kDevices;
  c.audio_device_count = 3;
  c.languages = kLanguages;
  c.language_count = 1;
  c.msu1_offered = 1;
  build(c);
  model_->offers_hq_spu = 1;
  frame();
  frame();
  EXPECT_EQ(labels(ui_items("audio")), (std::vector<std::string>{"Sample rate", "Volume", "Output device",
                                                             "High-quality SPU", "Enable MSU-1 music", "Language"}));
  EXPECT_EQ(shows(ui_items("audio"), "Output device"), "(system default)");
  EXPECT_EQ(shows(ui_items("audio"), "Enable MSU-1 music"), "(not set)");
  EXPECT_EQ(shows(ui_items("audio"), "Language"), "English");
  click(ui_items("audio"), "Language");
  EXPECT_EQ(shows(ui_items("audio"), "Language"), "English");  // one language cycles to itself
  click(ui_items("audio"), "Output device");
  // Empty host names are left out.
  EXPECT_EQ(labels(ui_items("audio"), true), (std::vector<std::string>{"##audiodev/Speakers", "##audiodev/Headphones"}));
  click(ui_items("audio"), "##audiodev/Headphones");
  EXPECT_STREQ(model_->settings.audio_device, "Headphones");
  click(ui_items("audio"), "High-quality SPU");
  EXPECT_EQ(model_->settings.spu_hq, 1);
  answer_ = "/music/pack";
  // The Browse button sits at the row's right edge.
  const SettingsItem *panel = find(ui_items("audio"), "##panel");
  const SettingsItem *msu = find(ui_items("audio"), "Enable MSU-1 music");
  ASSERT_TRUE(panel && msu);
  click(ui_items("audio"), "Enable MSU-1 music", panel->max.x - ImGui::GetStyle().WindowPadding.x - 20 - msu->min.x);
  EXPECT_EQ(asked_, "Select MSU-1 music folder");
  EXPECT_STREQ(model_->settings.msu1_dir, "/music/pack");

  static LauncherSystemProfile nes = kSystemProfileSnes;
  nes.hide_sample_rate = 1;
  model_->profile = &nes;
  frame();
  EXPECT_EQ(find(ui_items("audio"), "Sample rate"), nullptr);
}

TEST_F(Panels, TheShaderRowListsThePresetFolder) {
  for (const char *f : {"crt/crt-geom.glslp", "scanlines_soft.glsl", "_wip/test.glsl", "a.glsl.bak"})
    put_preset(f);
  RecompLauncherCConfig c = title_host();
  c.shader_presets_offered = 1;
  build(c);
  frame();
  EXPECT_EQ(shows(ui_items("display"), "Shader"), "None");
  click(ui_items("display"), "Shader");
  EXPECT_EQ(labels(ui_items("display"), true),
            (std::vector<std::string>{"##shader_preset/None", "##shader_preset/Crt Crt Geom",
                                      "##shader_preset/Scanlines Soft"}));
  click(ui_items("display"), "##shader_preset/Crt Crt Geom");
  EXPECT_STREQ(model_->settings.shader_path, "assets/shaders/crt/crt-geom.glslp");
  EXPECT_EQ(model_->settings.output_method, 2);  // a preset needs the OpenGL presenter
  EXPECT_EQ(shows(ui_items("display"), "Shader"), "Crt Crt Geom");

  // A file outside the folder reads as Custom, with its disabled entry last.
  ASSERT_TRUE(write_text_file(tmp_.path + "/mine.glsl", "x"));
  snprintf(model_->settings.shader_path, sizeof model_->settings.shader_path, "%s/mine.glsl", tmp_.path.c_str());
  frame();
  EXPECT_EQ(shows(ui_items("display"), "Shader"), "Custom");
  click(ui_items("display"), "Shader");
  EXPECT_EQ(labels(ui_items("display"), true).back(), "##shader_preset/Custom");
  click(ui_items("display"), "##shader_preset/None");
  EXPECT_STREQ(model_->settings.shader_path, "");

  // A preset named Custom that matches also gets the disabled entry.
  put_preset("custom.glsl");
  snprintf(model_->settings.shader_path, sizeof model_->settings.shader_path, "assets/shaders/custom.glsl");
  frame();
  EXPECT_EQ(shows(ui_items("display"), "Shader"), "Custom");
  click(ui_items("display"), "Shader");
  EXPECT_EQ(labels(ui_items("display"), true).back(), "##shader_preset/Custom");
}

TEST_F(Panels, BrowseFolderAndClearOfTheShaderRow) {
  RecompLauncherCConfig c = title_host();
  c.shader_presets_offered = 1;
  build(c);
  frame();
  const SettingsItem *combo = find(ui_items("display"), "Shader");
  ASSERT_NE(combo, nullptr);
  const float sp = theme_.item_spacing, w = combo->max.x - combo->min.x;
  // Browse, Folder and Clear follow the list, 78, 72 and 64 wide.
  const float browse = w + sp + 39, folder = w + sp + 78 + sp + 36, clear = w + sp + 78 + sp + 72 + sp + 32;
  answer_ = "";
  click(ui_items("display"), "Shader", browse);  // cancelled: nothing changes
  EXPECT_EQ(asked_, "Select GLSL shader|GLSL shader (.glsl .glslp)|*.glsl|*.glslp");
  EXPECT_STREQ(model_->settings.shader_path, "");
  answer_ = "/elsewhere/look.glslp";
  click(ui_items("display"), "Shader", browse);
  EXPECT_STREQ(model_->settings.shader_path, "/elsewhere/look.glslp");
  EXPECT_EQ(shows(ui_items("display"), "Shader"), "Custom");
  click(ui_items("display"), "Shader", clear);
  EXPECT_STREQ(model_->settings.shader_path, "");
  click(ui_items("display"), "Shader", clear);  // disabled now
  EXPECT_STREQ(model_->settings.shader_path, "");
  // Without the folder the list holds only None; Folder makes it and opens it.
  ASSERT_FALSE(std::filesystem::exists(root_));
  click(ui_items("display"), "Shader");
  EXPECT_EQ(labels(ui_items("display"), true), (std::vector<std::string>{"##shader_preset/None"}));
  click(ui_items("display"), "##shader_preset/None");
  click(ui_items("display"), "Shader", folder);
  EXPECT_TRUE(std::filesystem::is_directory(root_));
  EXPECT_EQ(opened_, root_);
}

TEST_F(Panels, HostsWithRendererLevelOptionsGetTheExtendedLayout) {
  height_ = 1700;  // every row in view
  static const char *const kIds[] = {"soft", "gl"};
  RecompLauncherCConfig c = title_host();
  c.renderer_ids = kIds;
  c.renderer_count = 2;
  c.window_size_offered = 1;
  c.rewind_offered = 1;
  c.fmv_filter_offered = 1;
  c.scanlines_offered = 1;
  c.frame_interp_offered = 1;
  c.hd_pack_offered = 1;
  c.shader_presets_offered = 1;
  build(c);
  model_->offers_antialiasing = 1;
  model_->offers_dynamic_resolution = 1;
  model_->offers_skip_fmv = 1;
  model_->settings.renderer_index = 0;
  model_->settings.aa_samples = 0;
  model_->settings.rewind_enabled = 1;
  model_->settings.dynamic_resolution = 1;
  model_->settings.dynamic_resolution_floor = 900;
  frame();
  frame();
  EXPECT_EQ(labels(ui_items("display")),
            (std::vector<std::string>{"Window size", "Integer scaling", "Renderer", "Fullscreen",
                                      "Smooth pixels (blurry)", "Frame blending", "Antialiasing", "FMV filtering",
                                      "Shader", "Scanlines", "VSync", "Skip FMVs", "Rewind", "Rewind buffer",
                                      "Rewind interval", "Run-ahead", "HD textures"}));
  // Renderer 0: no frame interpolation; anti-aliasing off: hard FMV pixels.
  EXPECT_EQ(shows(ui_items("display"), "FMV filtering"), "Nearest (disabled)");
  EXPECT_EQ(shows(ui_items("display"), "HD textures"), "(none selected)");
  EXPECT_EQ(shows(ui_items("display"), "VSync"), "On");

  model_->settings.renderer_index = 1;
  model_->settings.internal_resolution = 2;
  model_->settings.aa_samples = 4;
  snprintf(model_->settings.hd_pack_dir, sizeof model_->settings.hd_pack_dir, "/packs/hd/");
  frame();
  EXPECT_EQ(shows(ui_items("display"), "Lowest resolution"), "720p");  // 900 is no floor of the list
  EXPECT_NE(find(ui_items("display"), "Frame interpolation"), nullptr);
  EXPECT_EQ(shows(ui_items("display"), "FMV filtering"), "Bicubic");
  EXPECT_EQ(shows(ui_items("display"), "HD textures"), "hd/");
  click(ui_items("display"), "VSync");
  EXPECT_EQ(labels(ui_items("display"), true),
            (std::vector<std::string>{"##vsync_mode/Off", "##vsync_mode/On", "##vsync_mode/Adaptive"}));
  click(ui_items("display"), "##vsync_mode/Adaptive");
  EXPECT_EQ(model_->settings.vsync, 3);
  click(ui_items("display"), "Rewind");
  EXPECT_EQ(model_->settings.rewind_enabled, 0);
  // The compact layout of the same folder text keeps it whole.
  RecompLauncherCConfig compact = title_host();
  compact.hd_pack_offered = 1;
  build(compact);
  frame();
  EXPECT_EQ(shows(ui_items("display"), "HD texture pack"), "(not set)");
  EXPECT_EQ(labels(ui_items("display")).back(), "HD texture pack");
}

TEST_F(Panels, TheGraphicsPresetBlockLeadsTheSection) {
  RecompLauncherCConfig c = title_host();
  c.quality_mask = 0x6;  // Medium and High
  c.quality_detected = 3;
  c.quality_apply = [](int preset, LauncherSettings *s) { s->linear_filtering = preset == 3; };
  build(c);
  frame();
  ASSERT_FALSE(labels(ui_items("display")).empty());
  EXPECT_EQ(labels(ui_items("display")).front(), "Graphics preset");
  EXPECT_EQ(shows(ui_items("display"), "Graphics preset"), "Detected");
  click(ui_items("display"), "Graphics preset");
  EXPECT_EQ(labels(ui_items("display"), true),
            (std::vector<std::string>{"##quality_preset/Medium", "##quality_preset/High"}));
  click(ui_items("display"), "##quality_preset/High");
  EXPECT_EQ(model_->settings.quality_preset, 3);
  EXPECT_EQ(model_->settings.linear_filtering, 1);
  EXPECT_EQ(shows(ui_items("display"), "Graphics preset"), "High");
}

}  // namespace
