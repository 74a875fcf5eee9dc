// End to end under a virtual X server: the shader host program opens its
// launcher, the debug script picks a window scale and a shipped shader
// preset on the Settings page and presses PLAY, and the game then runs at
// that scale through that preset on the OpenGL presenter (its window size,
// the presenter's line and its picture). Where the script clicks comes from
// the same page drawn here, without a window, for the same host; the
// screenshots of the DISPLAY and AUDIO panels are kept in the test's build
// directory (settings_shots/). This title's own program and host: its
// launcher's compact DISPLAY rows, integer scaling chosen there reaching the
// game's window, and the game's rewind keys left as config.ini had them.
#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "../host_io/program_harness.h"
#include "host/config_file.h"
#include "host/launcher_handover.h"
#include "launcher/model/launcher_model.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/pages/launcher_settings_display.h"
#include "launcher/ui/launcher_shell.h"
#include "launcher/ui/launcher_widgets.h"
#include "shader_host.h"
#include "support/launcher_frames.h"
#include "support/rom_builder.h"
#include "support/test_files.h"

// The X client libraries and Mesa keep allocations to process exit.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }

namespace {

namespace fs = std::filesystem;

const std::string kCart = test_rom_path("io_cart");
const char kConfig[] =
    "[Graphics]\nOutputMethod = OpenGL\nWindowScale = 2\nIntegerScale = 0\n[Sound]\nEnableAudio = 0\n";
constexpr int kWidth = 1100, kHeight = 880;  // the launcher window's first size

// The first font of each slot the front end finds when the program's folder
// has no assets/fonts (the scratch folder has none).
std::string system_font(std::initializer_list<const char *> paths) {
  for (const char *p : paths)
    if (fs::exists(p)) return p;
  return "";
}

struct Point {
  int x = -1, y = -1;
};

Point middle(const std::vector<SettingsItem> &items, const std::string &label) {
  for (const SettingsItem &i : items)
    if (i.label == label) return {(int)((i.min.x + i.max.x) / 2), (int)((i.min.y + i.max.y) / 2)};
  return {};
}

// The Settings page of the shader host as its launcher draws it at the
// launcher's first size: where the script's clicks land.
struct Layout {
  Point scale, scale_3x, shader, preset;
  SettingsItem display_panel, audio_panel;
};

// The launcher's records and settings come from the real host hand-over for
// `game`, which read the configuration file.
class LayoutPage {
 public:
  LayoutPage(const std::string &config_path, const DesktopGameDescriptor &game) : config_path_(config_path) {
    game_ = game;
    g_game = &game_;
    ParseConfigFile(config_path.c_str());
    PrepareLauncherSettings(&settings_, &config_, config_path.c_str(), 0);
    model_ = new LauncherModel{};
    launcher_model_init(model_, &settings_, &config_, kCart.c_str());
    model_->view = kViewSettings;
    frames_.emplace(config_.system_id,
                    system_font({"/usr/share/fonts/truetype/lato/Lato-Regular.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"})
                        .c_str(),
                    system_font({"/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf"}).c_str(),
                    system_font({"/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"})
                        .c_str());
  }
  ~LayoutPage() {
    frames_.reset();
    delete model_;
    g_game = nullptr;
  }
  void frame() { frames_->frame([&] { draw_ui(model_, &frames_->theme, kWidth); }, kWidth, kHeight); }
  void click(Point p) {
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = ImVec2((float)p.x, (float)p.y);
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    for (int n = 0; n < 5; ++n) frame();
  }
  LauncherModel *model() { return model_; }
  // The end of a launcher run that plays: the launcher hands its settings
  // back, then the host takes them and writes what changed.
  void commit() {
    launcher_model_commit(model_, &settings_);
    ApplyLauncherSettings(&settings_, config_path_.c_str());
  }

 private:
  std::string config_path_;
  DesktopGameDescriptor game_;
  LauncherSettings settings_{};
  RecompLauncherCConfig config_{};
  LauncherModel *model_ = nullptr;
  // Built once the hand-over named the system: its theme, the page's fonts.
  std::optional<launcher_frames::LauncherFrames> frames_;
};

SettingsItem panel(const std::vector<SettingsItem> &items) {
  for (const SettingsItem &i : items)
    if (i.label == "##panel") return i;
  return {};
}

Layout PredictLayout(const std::string &config_path, const std::string &preset_name) {
  Layout l;
  LayoutPage page(config_path, shader_host_game());
  for (int n = 0; n < 5; ++n) page.frame();  // the nested panels settle their heights, as after the script's wait
  l.scale = middle(ui_items("display"), "Window scale");
  l.shader = middle(ui_items("display"), "Shader");
  l.display_panel = panel(ui_items("display"));
  l.audio_panel = panel(ui_items("audio"));
  page.click(l.scale);
  l.scale_3x = middle(ui_items("display"), "##window_scale/3x");
  page.click(l.scale_3x);
  EXPECT_EQ(page.model()->settings.window_scale, 3) << "the predicted clicks miss the rows";
  page.click(l.shader);
  l.preset = middle(ui_items("display"), "##shader_preset/" + preset_name);
  return l;
}

// Cuts a rectangle of a PNG into a PNG of its own.
bool Crop(const std::string &from, const SettingsItem &r, const std::string &to) {
  int w = 0, h = 0, n = 0;
  unsigned char *img = stbi_load(from.c_str(), &w, &h, &n, 3);
  if (!img) return false;
  const int x0 = std::max(0, (int)r.min.x), y0 = std::max(0, (int)r.min.y);
  const int x1 = std::min(w, (int)r.max.x), y1 = std::min(h, (int)r.max.y);
  bool ok = x1 > x0 && y1 > y0 &&
            stbi_write_png(to.c_str(), x1 - x0, y1 - y0, 3, img + ((size_t)y0 * w + x0) * 3, w * 3) != 0;
  stbi_image_free(img);
  return ok;
}

// The row labels of a panel (not its frame, not the entries of an open list).
std::vector<std::string> rows(const std::vector<SettingsItem> &items) {
  std::vector<std::string> out;
  for (const SettingsItem &i : items)
    if (i.label != "##panel" && i.label.find('/') == std::string::npos) out.push_back(i.label);
  return out;
}

std::string shown(const std::vector<SettingsItem> &items, const std::string &label) {
  for (const SettingsItem &i : items)
    if (i.label == label) return i.shows;
  return "(no row)";
}

// The lines of one section of an INI text, from its heading to the next.
std::string section_text(const std::string &text, const std::string &name) {
  const size_t at = text.find("[" + name + "]");
  if (at == std::string::npos) return "";
  const size_t next = text.find("\n[", at);
  return text.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

const std::vector<std::string> kCompactRows = {"Window scale",   "Fullscreen", "Integer scaling",
                                               "Smooth pixels (blurry)", "Frame blending", "Run-ahead",
                                               "VSync"};

// The game's own rewind ring values: not among the launcher's choices
// (50/100/150/200 snapshots, 1/4/8/12/15 frames apart), which it would round to.
const char kTitleConfig[] =
    "[Graphics]\nOutputMethod = OpenGL\nWindowScale = 3\nIntegerScale = 0\n[Sound]\nEnableAudio = 0\n"
    "[Rewind]\nEnabled = 1\nDepth = 60\nInterval = 6\n";

TEST(SettingsLayout, ThisTitlesHostShowsTheCompactRowsAndSampleRateWithVolume) {
  TempDir scratch("settings_title_rows");
  const std::string config = scratch.path + "/config.ini";
  ASSERT_TRUE(write_text_file(config, kTitleConfig));
  LayoutPage page(config, kGameHost);
  for (int n = 0; n < 5; ++n) page.frame();
  EXPECT_EQ(rows(ui_items("display")), kCompactRows);
  EXPECT_EQ(rows(ui_items("audio")), (std::vector<std::string>{"Sample rate", "Volume"}));
  // VSync is the compact layout's checkbox, not the extended layout's list.
  EXPECT_EQ(shown(ui_items("display"), "VSync"), "on");
  EXPECT_EQ(shown(ui_items("display"), "Integer scaling"), "off");
}

TEST(SettingsLayout, ALauncherCommitKeepsTheRewindKeysAndHandsIntegerScalingToTheGame) {
  TempDir scratch("settings_title_commit");
  const std::string config = scratch.path + "/config.ini";
  ASSERT_TRUE(write_text_file(config, kTitleConfig));
  ConfigEnableRewindKeys();  // as start-up does for a title with the rewind flag
  const std::string rewind_before = section_text(kTitleConfig, "Rewind");
  {
    LayoutPage page(config, kGameHost);
    for (int n = 0; n < 5; ++n) page.frame();
    page.click(middle(ui_items("display"), "Integer scaling"));
    EXPECT_EQ(page.model()->settings.integer_scale, 1);
    page.commit();
  }
  const std::string written = read_text_file(config);
  EXPECT_EQ(section_text(written, "Rewind"), rewind_before) << written;
  EXPECT_NE(written.find("IntegerScale = 1"), std::string::npos) << written;
  EXPECT_TRUE(g_config.IntegerScale);
  g_config.IntegerScale = false;
  ParseConfigFile(config.c_str());  // what the game reads
  EXPECT_TRUE(g_config.IntegerScale);
  EXPECT_TRUE(g_config.Enabled);
  EXPECT_EQ(g_config.Depth, 60);
  EXPECT_EQ(g_config.Interval, 6);
}

bool Near(uint32_t p, uint32_t want) {
  for (int sh = 0; sh < 24; sh += 8)
    if (std::abs((int)(p >> sh & 0xFF) - (int)(want >> sh & 0xFF)) > 60) return false;
  return true;
}

TEST(SettingsProgram, APresetAndAWindowScaleChosenInTheLauncherReachTheGame) {
  XServer x(1600, 1200);
  if (x.display().empty()) GTEST_SKIP() << "no X server can be started: " << x.why();
  ProgramDir dir;
  ASSERT_TRUE(dir.ok());
  // The shader host in place of the program, with the shipped presets beside it.
  fs::remove(dir.exe());
  fs::copy_file(KVL_SHADER_HOST, dir.exe());
  fs::permissions(dir.exe(), fs::perms::owner_all);
  fs::create_directories(dir.Path("assets"));
  fs::copy(std::string(KVL_BINARY_DIR) + "/assets/shaders", dir.Path("assets/shaders"), fs::copy_options::recursive);
  ASSERT_TRUE(write_text_file(dir.Path("config.ini"), kConfig));

  // The presets in the order the list shows them.
  const std::vector<ShaderPresetEntry> shipped = shader_presets_scan(dir.Path("assets/shaders"));
  std::vector<std::string> names;
  for (const ShaderPresetEntry &e : shipped) names.push_back(e.name);
  ASSERT_EQ(names, (std::vector<std::string>{"Channel Swap", "Invert", "Invert Swap"}));

  TempDir scratch("settings_layout");
  const std::string layout_config = scratch.path + "/config.ini";
  ASSERT_TRUE(write_text_file(layout_config, kConfig));
  shader_presets_use_root(dir.Path("assets/shaders").c_str());
  const Layout l = PredictLayout(layout_config, "Invert Swap");
  shader_presets_use_root(nullptr);
  ASSERT_GE(l.preset.x, 0) << "no preset entry in the predicted list";

  const std::string shot = dir.Path("settings.png"), dump = dir.Path("present.ppm");
  char script[1024];
  snprintf(script, sizeof script,
           "view:settings;wait:5;click:%d,%d;wait:5;click:%d,%d;wait:5;click:%d,%d;wait:5;click:%d,%d;wait:5;"
           "shot:%s;key:return;wait:200",
           l.scale.x, l.scale.y, l.scale_3x.x, l.scale_3x.y, l.shader.x, l.shader.y, l.preset.x, l.preset.y,
           shot.c_str());
  std::map<std::string, std::string> env = {{"DISPLAY", x.display()},
                                            {"SDL_VIDEODRIVER", "x11"},
                                            {"SDL_AUDIODRIVER", "dummy"},
                                            {"ASAN_OPTIONS", "detect_leaks=0"},
                                            {"RUR_SCRIPT", script},
                                            {"RUR_TEST_HIDDEN", "1"},
                                            {"TARVEX_RUN_FRAMES", "60"},
                                            {"TARVEX_PRESENT_DUMP", dump},
                                            {"TARVEX_PRESENT_DUMP_FRAME", "20"}};
  ChildRun run = dir.Start({dir.exe(), "--launcher", kCart}, env);
  ASSERT_GT(run.pid, 0);
  const int code = WaitChild(run);
  const std::string err = read_text_file(run.err_path), out = read_text_file(run.out_path);
  ASSERT_EQ(code, 0) << out << err;

  // Kept: the page and its two panels.
  const std::string keep = std::string(KVL_TEST_BINARY_DIR) + "/settings_shots";
  fs::create_directories(keep);
  ASSERT_TRUE(fs::exists(shot)) << err;
  fs::copy_file(shot, keep + "/settings_page.png", fs::copy_options::overwrite_existing);
  EXPECT_TRUE(Crop(shot, l.display_panel, keep + "/settings_display.png"));
  EXPECT_TRUE(Crop(shot, l.audio_panel, keep + "/settings_audio.png"));

  // The launcher wrote both choices into config.ini.
  const std::string config = read_text_file(dir.Path("config.ini"));
  EXPECT_NE(config.find("WindowScale = 3"), std::string::npos) << config;
  EXPECT_NE(config.find("Shader = assets/shaders/invert-swap.glslp"), std::string::npos) << config;
  // The game window at 3 x 320 x 240, presented through the two passes.
  EXPECT_NE(err.find("window created: 960x720"), std::string::npos) << err;
  EXPECT_NE(err.find("[video] shader preset 'assets/shaders/invert-swap.glslp': 2 passes\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find("renderer initialized: opengl"), std::string::npos) << err;
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(ReadPpm(dump, &w, &h, &px)) << err;
  EXPECT_EQ(w, 960);
  EXPECT_EQ(h, 720);
  // io_cart's red and blue halves, inverted and then red and blue swapped:
  // yellow and cyan.
  EXPECT_TRUE(Near(px[(size_t)(h / 2) * w + w / 4], 0xFFFF00)) << std::hex << px[(size_t)(h / 2) * w + w / 4];
  EXPECT_TRUE(Near(px[(size_t)(h / 2) * w + 3 * w / 4], 0x00FFFF)) << std::hex << px[(size_t)(h / 2) * w + 3 * w / 4];
}


// This title's own program: its launcher shows the compact DISPLAY rows;
// integer scaling ticked there reaches the game's window, while the game's
// rewind ring keeps config.ini's values through the launcher's commit.
TEST(SettingsProgram, ThisTitlesIntegerScalingReachesTheGameAndItsRewindKeysStay) {
  XServer x(1600, 1200);
  if (x.display().empty()) GTEST_SKIP() << "no X server can be started: " << x.why();
  ProgramDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(write_text_file(dir.Path("config.ini"), kTitleConfig));

  TempDir scratch("settings_title_layout");
  const std::string layout_config = scratch.path + "/config.ini";
  ASSERT_TRUE(write_text_file(layout_config, kTitleConfig));
  Point integer;
  SettingsItem display_panel, audio_panel;
  {
    LayoutPage page(layout_config, kGameHost);
    for (int n = 0; n < 5; ++n) page.frame();
    ASSERT_EQ(rows(ui_items("display")), kCompactRows);
    integer = middle(ui_items("display"), "Integer scaling");
    display_panel = panel(ui_items("display"));
    audio_panel = panel(ui_items("audio"));
    page.click(integer);
    ASSERT_EQ(page.model()->settings.integer_scale, 1) << "the predicted click misses the row";
  }

  const std::string shot = dir.Path("settings.png");
  char script[1024];
  snprintf(script, sizeof script, "view:settings;wait:5;click:%d,%d;wait:5;shot:%s;key:return;wait:200", integer.x,
           integer.y, shot.c_str());
  std::map<std::string, std::string> env = {{"DISPLAY", x.display()},
                                            {"SDL_VIDEODRIVER", "x11"},
                                            {"SDL_AUDIODRIVER", "dummy"},
                                            {"ASAN_OPTIONS", "detect_leaks=0"},
                                            {"RUR_SCRIPT", script},
                                            {"RUR_TEST_HIDDEN", "1"},
                                            {"TARVEX_RUN_FRAMES", "60"}};
  ChildRun run = dir.Start({dir.exe(), "--launcher", kCart}, env);
  ASSERT_GT(run.pid, 0);
  const int code = WaitChild(run);
  const std::string err = read_text_file(run.err_path), out = read_text_file(run.out_path);
  ASSERT_EQ(code, 0) << out << err;

  const std::string keep = std::string(KVL_TEST_BINARY_DIR) + "/settings_shots";
  fs::create_directories(keep);
  ASSERT_TRUE(fs::exists(shot)) << err;
  fs::copy_file(shot, keep + "/title_settings_page.png", fs::copy_options::overwrite_existing);
  EXPECT_TRUE(Crop(shot, display_panel, keep + "/title_settings_display.png"));
  EXPECT_TRUE(Crop(shot, audio_panel, keep + "/title_settings_audio.png"));

  const std::string config = read_text_file(dir.Path("config.ini"));
  EXPECT_NE(config.find("IntegerScale = 1"), std::string::npos) << config;
  EXPECT_EQ(section_text(config, "Rewind"), section_text(kTitleConfig, "Rewind")) << config;
  // Scale 3 of the integer-scaled 4:3 picture: 3 x 299 by 3 x 224 (320 by
  // 240 per scale step without integer scaling).
  EXPECT_NE(err.find("window created: 897x672"), std::string::npos) << err;
  // The game's ring from config.ini's values.
  EXPECT_NE(err.find("[snes_rewind] 60 snapshots every 6 frames"), std::string::npos) << err;
}

}  // namespace
