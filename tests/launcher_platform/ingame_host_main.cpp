// A test program that runs the in-game launcher end to end: this title's
// descriptor with the in-game launcher switched on, which presses the open
// launcher hotkey (Ctrl+L) by itself after KVL_TEST_INGAME_AT frames and
// reports where the game stood before and after the launcher ran.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "services/common_rtl.h"
#include "support/sdl_key_press.h"
#include "title/host_contract.h"

namespace {

uint32_t s_open_at = 0, s_opened_frame = 0;
uint64_t s_opened_generation = 0;
bool s_reported = false;

// The launcher's debug script is read again when the in-game launcher
// opens: the second run gets a script of its own.
void frame_stats(const DesktopFrameStats *stats) {
  if (stats->frame == s_open_at) {
    if (const char *script = getenv("KVL_TEST_INGAME_SCRIPT")) setenv("RUR_SCRIPT", script, 1);
    s_opened_frame = stats->frame;
    s_opened_generation = RtlStateGeneration();
    fprintf(stderr, "[ingame-test] open at frame %u generation %llu\n", stats->frame,
            (unsigned long long)s_opened_generation);
    push_ctrl_l();
  } else if (s_opened_frame && !s_reported) {
    s_reported = true;
    fprintf(stderr, "[ingame-test] next frame %u generation %llu\n", stats->frame,
            (unsigned long long)RtlStateGeneration());
  }
}

}  // namespace

int main(int argc, char **argv) {
  const char *at = getenv("KVL_TEST_INGAME_AT");
  s_open_at = at ? (uint32_t)strtoul(at, nullptr, 10) : 30;
  static DesktopGameDescriptor game = kGameHost;
  game.in_game_launcher = 1;
  game.frame_stats_hook = frame_stats;
  return tarvex_desktop_main(&game, argc, argv);
}
