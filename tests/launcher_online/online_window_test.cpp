// The online page and the lobby room in a real window (Xvfb and Mesa),
// drawn by the page shell from a fake netplay table and kept as pictures
// in the test's build folder: launcher_online_page.png and
// launcher_lobby_room.png.
#include <gtest/gtest.h>
#include <SDL.h>
#include <dlfcn.h>
#include <stb/stb_image.h>

#include <filesystem>
#include <string>

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include "launcher/platform/launcher_debug.h"
#include "launcher/platform/launcher_gl.h"
#include "launcher/platform/launcher_platform_sdl.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/online/launcher_lobby.h"
#include "launcher/online/launcher_online_state.h"
#include "launcher/online/launcher_netplay.h"
#include "launcher/ui/launcher_shell.h"
#include "launcher/ui/launcher_widgets.h"
#include "launcher/online/launcher_emoji_text.h"
#include "../launcher_platform/x_window_fixture.h"
#include "fake_netplay.h"

// As in the launcher's other window tests: D-Bus (loaded by SDL) and Mesa's
// software driver keep allocations past exit that the leak checker cannot
// attribute; the driver is held loaded so that its own stay attributable.
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:swrast_dri.so\n"; }

namespace {

[[maybe_unused]] void *const s_mesa_driver =
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);

constexpr int kWidth = 1100, kHeight = 720;

class OnlineWindow : public LauncherXTest {
 protected:
  // Draws `frames` frames of the shell and keeps the last as `name` in the
  // working directory; the picture's pixels close to the theme's heading
  // colour are counted into *heading.
  void shoot(LauncherModel *m, const char *name, size_t *heading) {
    LauncherPlatform p{};
    ASSERT_EQ(launcher_platform_open(&p, "online", kWidth, kHeight), 1);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplSDL2_InitForOpenGL(p.window, p.gl_context);
    ImGui_ImplOpenGL3_Init("#version 330");
    LauncherTheme theme{};
    launcher_theme_for_system(&theme, "snes");
    g_th = &theme;
    apply_scale(&theme, 1, nullptr, nullptr, nullptr, nullptr);
    const std::string shot = (std::filesystem::current_path() / name).string();
    for (int frame = 0; frame < 4; ++frame) {
      if (emoji_cache().atlas_dirty) apply_scale(&theme, 1, nullptr, nullptr, nullptr, nullptr);
      launcher_platform_refresh_metrics(&p);
      ImGui_ImplOpenGL3_NewFrame();
      ImGui_ImplSDL2_NewFrame();
      ImGui::NewFrame();
      draw_ui(m, &theme, p.logical_width);
      ImGui::Render();
      const LauncherGl *gl = launcher_gl();
      gl->glViewport(0, 0, p.pixel_width, p.pixel_height);
      gl->glClearColor(theme.window_bg.r, theme.window_bg.g, theme.window_bg.b, 1);
      gl->glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      if (frame == 3) {
        ASSERT_EQ(launcher_capture_png(shot.c_str(), p.pixel_width, p.pixel_height), 1);
      }
      launcher_platform_present(&p);
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    g_th = nullptr;
    launcher_platform_close(&p);
    int w = 0, h = 0, n = 0;
    unsigned char *img = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(img, nullptr) << shot;
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    const int hr = (int)(theme.heading.r * 255), hg = (int)(theme.heading.g * 255), hb = (int)(theme.heading.b * 255);
    *heading = 0;
    for (int i = 0; i < w * h; ++i) {
      const unsigned char *q = img + i * 3;
      *heading += abs(q[0] - hr) < 24 && abs(q[1] - hg) < 24 && abs(q[2] - hb) < 24;
    }
    stbi_image_free(img);
  }
};

TEST_F(OnlineWindow, TheOnlinePageIsKeptAsAPicture) {
  NetModel nm;
  CwdGuard cwd;
  const std::string shots = std::filesystem::current_path().string();
  std::filesystem::current_path(nm.tmp.path);  // the settings file goes there
  np_network_settings_reset();
  np_set(nm.m->settings.netplay_name, "Ann");
  nm.m->netplay.netplay_mode = 2;
  nm.net.connected = 1;
  nm.net.lobbies = {lobby("a1", "Evening race", 1, 2), lobby("a2", "Speedrun practice", 2, 4, 1),
                    lobby("lan:10.0.0.9:7790", "Living room", 1, 2)};
  NetplayOnlinePlayer p{};
  np_set(p.name, "Zed");
  np_set(p.account_id, "acct-z");
  p.in_lobby = 1;
  p.hosting = 1;
  nm.net.online = {p};
  NetplayChatMessage msg{};
  np_set(msg.author, "Zed");
  np_set(msg.text, "anyone up for a race?");
  msg.serial = 1;
  nm.net.server_chat = {msg};
  launcher_model_set_view(nm.m.get(), kViewNetplay);
  std::filesystem::current_path(shots);
  size_t heading = 0;
  shoot(nm.m.get(), "launcher_online_page.png", &heading);
  np_network_settings_reset();
  EXPECT_EQ(online_state().np_frame.lobby_rows, 3);
  EXPECT_TRUE(online_state().np_frame.players_column);
  EXPECT_TRUE(online_state().np_frame.server_chat);
  EXPECT_GT(heading, 100u);  // "LOBBIES", "PLAYERS ONLINE", "SERVER CHAT"
}

TEST_F(OnlineWindow, TheLobbyRoomIsKeptAsAPicture) {
  NetModel nm(true);  // a verified game file: no "Game ROM needed" over the room
  nm.net.in_room = 1;
  nm.net.is_host = 1;
  nm.net.room_size = 4;
  nm.net.members = {member(0, "Ann", 1, 1, 1), member(1, "Bo", 0, 0, 0, 42), member(2, "Cy", 1, 0, 0, 87)};
  NetplayChatMessage msg{};
  np_set(msg.author, "Bo");
  np_set(msg.text, "picking my copy now");
  msg.serial = 1;
  nm.net.lobby_chat = {msg};
  launcher_model_set_view(nm.m.get(), kViewLobby);
  size_t heading = 0;
  shoot(nm.m.get(), "launcher_lobby_room.png", &heading);
  EXPECT_EQ(online_state().lobby_frame.seat_rows, 4);
  EXPECT_FALSE(online_state().lobby_frame.play_enabled);
  EXPECT_EQ(online_state().lobby_frame.play_tooltip,
            "Waiting for every player to be ready (their copy of the game, or this lobby's mods)");
  EXPECT_GT(heading, 100u);  // "PLAYERS", "CHAT", the header line
}

}  // namespace
