// A test program for the in-game launcher's restart without a display: this
// title's descriptor with the in-game launcher switched on, whose launcher
// window is a stand-in that answers PLAY at once with nothing changed (so
// TARVEX_INGAME_LAUNCHER_SELFTEST_RESTART makes the host restart the game
// from a resume state). Its frame hook presses the open-launcher hotkey
// (Ctrl+L) once, at frame KVL_TEST_RESTART_AT, and empties that variable, so
// the restarted game, which inherits the environment, plays on by itself.
// With the whole launcher entry set defined here, the launcher layer's own
// window is not linked in.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "launcher/launcher_entry.h"
#include "support/sdl_key_press.h"
#include "title/host_contract.h"

int recomp_launcher_run_window(const char *, LauncherSettings *, RecompLauncherCConfig *, const char *, const char *,
                               char *rom_out, size_t rom_out_size) {
  if (rom_out && rom_out_size) rom_out[0] = 0;  // the running ROM
  fprintf(stderr, "[restart-test] launcher window stand-in: PLAY\n");
  return 0;
}

void recomp_launcher_set_preserve_sdl(int) {}

int recomp_launcher_relaunch_exe(char *, size_t) { return 0; }

namespace {

uint32_t s_open_at = 0;

void frame_stats(const DesktopFrameStats *stats) {
  if (!s_open_at || stats->frame != s_open_at) return;
  s_open_at = 0;
  setenv("KVL_TEST_RESTART_AT", "", 1);
  fprintf(stderr, "[restart-test] opening the in-game launcher at frame %u\n", stats->frame);
  push_ctrl_l();
}

}  // namespace

int main(int argc, char **argv) {
  const char *at = getenv("KVL_TEST_RESTART_AT");
  s_open_at = at && *at ? (uint32_t)strtoul(at, nullptr, 10) : 0;
  static DesktopGameDescriptor game = kGameHost;
  game.in_game_launcher = 1;
  game.frame_stats_hook = frame_stats;
  return tarvex_desktop_main(&game, argc, argv);
}
