// Emoji in a real window (Xvfb and Mesa): the launcher's notes on standard
// error with and without a flag sheet, and a label whose flag, emoji and
// joined family are drawn from the font atlas's sprite glyphs, kept as a
// picture.
#include <gtest/gtest.h>
#include <SDL.h>
#include <dlfcn.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <filesystem>
#include <string>
#include <vector>

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include "launcher/platform/launcher_debug.h"
#include "launcher/launcher_entry.h"
#include "launcher/platform/launcher_gl.h"
#include "launcher/platform/launcher_platform_sdl.h"
#include "launcher/model/launcher_records.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/online/launcher_emoji_text.h"
#include "launcher/ui/launcher_widgets.h"
#include "launcher/online/recomp_emoji.h"
#include "support/test_files.h"
#include "../launcher_platform/x_window_fixture.h"

// As in the launcher's other window tests: D-Bus (loaded by SDL) and Mesa's
// software driver keep allocations past exit that the leak checker cannot
// attribute; the driver is held loaded so that its own stay attributable.
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:swrast_dri.so\n"; }

namespace {

[[maybe_unused]] void *const s_mesa_driver =
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);

// A sheet whose "SE" cell is a blue flag with a yellow cross.
void write_se_sheet(const std::string &path) {
  const int cw = 12, ch = 8, w = 26 * cw, h = 26 * ch;
  std::vector<uint8_t> px((size_t)w * h * 4, 0);
  const int r = 'S' - 'A', c = 'E' - 'A';
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      uint8_t *q = &px[((size_t)(r * ch + y) * w + (c * cw + x)) * 4];
      const bool cross = (x >= 3 && x <= 4) || (y >= 3 && y <= 4);
      q[0] = cross ? 250 : 0, q[1] = cross ? 210 : 80, q[2] = cross ? 0 : 200, q[3] = 255;
    }
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4);
}

class EmojiWindow : public LauncherXTest {};

TEST_F(EmojiWindow, TheLauncherNamesTheFlagSheetOnStandardError) {
  const std::string sheet = asset("assets/img/flags.png");
  TempDir tmp("emoji_run");
  const std::string config_path = tmp.path + "/config.ini";
  write_text_file(config_path, "[General]\n");
  RecompLauncherCConfig config{};
  config.system_name = "Super Nintendo";
  config.system_id = "snes";
  config.config_path = config_path.c_str();
  env_.Set("RUR_TEST_HIDDEN", "1");
  env_.Set("RUR_SCRIPT", "wait:2;quit");
  auto run = [&] {
    LauncherSettings settings{};
    char out[64] = "";
    testing::internal::CaptureStderr();
    recomp_launcher_run_window("Korvalen", &settings, &config, ".", "", out, sizeof out);
    return testing::internal::GetCapturedStderr();
  };
  // With a sheet beside the program: the backend note (once per process)
  // names it.
  write_se_sheet(sheet);
  std::string err = run();
  EXPECT_EQ(err.find("[rui] no flag sheet"), std::string::npos) << err;
  const std::string backend = recomp_emoji_backend_available() ? "freetype" : "none";
  EXPECT_NE(err.find("[rui] color emoji backend: " + backend + "; flags: bundled sheet\n"), std::string::npos) << err;
  // Without one: the launcher says so.
  std::filesystem::remove(sheet);
  err = run();
  EXPECT_NE(err.find("[rui] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n"),
            std::string::npos)
      << err;
}

TEST_F(EmojiWindow, ALabelShowsAFlagAnEmojiAndAFamily) {
  TempDir tmp("emoji_shot");
  write_se_sheet(tmp.path + "/flags.png");
  ASSERT_EQ(recomp_emoji_flags_load((tmp.path + "/flags.png").c_str()), 1);
  LauncherPlatform p{};
  ASSERT_EQ(launcher_platform_open(&p, "emoji", 440, 120), 1);
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui_ImplSDL2_InitForOpenGL(p.window, p.gl_context);
  ImGui_ImplOpenGL3_Init("#version 330");
  LauncherTheme theme{};
  launcher_theme_for_system(&theme, "snes");
  theme.font_size = 32;  // large enough to tell the sprites' colours apart
  g_th = &theme;
  apply_scale(&theme, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_GT(emoji_cache().px, 0);
  // A flag, a grinning face and a family (man, joiner, woman, joiner, girl).
  const std::string label = std::string("Flag \xF0\x9F\x87\xB8\xF0\x9F\x87\xAA and \xF0\x9F\x98\x80 "
                                        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
  const bool colour_font = recomp_emoji_backend_available();
  const std::string shot = (std::filesystem::current_path() / "launcher_emoji_label.png").string();
  for (int frame = 0; frame < 3; ++frame) {
    if (emoji_cache().atlas_dirty) apply_scale(&theme, 1, nullptr, nullptr, nullptr, nullptr);
    launcher_platform_refresh_metrics(&p);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(440, 120));
    ImGui::Begin("emoji", nullptr, ImGuiWindowFlags_NoDecoration);
    char shown[128];
    emoji_display(label.c_str(), shown, sizeof shown);
    // A grey text colour: the sprites keep their own colours.
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.6f, 0.6f, 0.6f, 1));
    ImGui::TextUnformatted(shown);
    ImGui::PopStyleColor();
    ImGui::End();
    ImGui::Render();
    const LauncherGl *gl = launcher_gl();
    gl->glViewport(0, 0, p.pixel_width, p.pixel_height);
    gl->glClearColor(0.1f, 0.1f, 0.1f, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (frame == 2) {
      ASSERT_EQ(launcher_capture_png(shot.c_str(), p.pixel_width, p.pixel_height), 1);
    }
    launcher_platform_present(&p);
  }
  ASSERT_EQ(emoji_cache().sprites.size(), 3u);
  EXPECT_TRUE(emoji_cache().sprites[0].rendered);  // the flag, from the sheet
  EXPECT_EQ(emoji_cache().sprites[1].rendered, colour_font);
  EXPECT_EQ(emoji_cache().sprites[2].rendered, colour_font);
  // The family is the font's one glyph for it, as wide as the face.
  if (colour_font) {
    EXPECT_NEAR(emoji_cache().sprites[2].width, emoji_cache().sprites[1].width, 2);
  }
  int w = 0, h = 0, n = 0;
  unsigned char *img = stbi_load(shot.c_str(), &w, &h, &n, 3);
  ASSERT_NE(img, nullptr);
  size_t flag_blue = 0, face_yellow = 0;
  for (int i = 0; i < w * h; ++i) {
    const unsigned char *q = img + i * 3;
    flag_blue += q[0] < 30 && q[1] > 60 && q[1] < 100 && q[2] > 180;
    face_yellow += q[0] > 200 && q[1] > 150 && q[2] < 90 && !(q[0] >= 245 && q[1] >= 205 && q[1] <= 215);
  }
  stbi_image_free(img);
  EXPECT_GT(flag_blue, 50u) << shot;
  if (colour_font) {
    EXPECT_GT(face_yellow, 50u) << shot;
  }
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  launcher_platform_close(&p);
  if (!colour_font) GTEST_SKIP() << "no colour emoji font is installed: only the flag was drawn";
}

}  // namespace
