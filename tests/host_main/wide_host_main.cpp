// A test program that runs the host's widescreen path end to end: this
// title's descriptor with the widescreen flag and a frame size that follows
// [Graphics] Widescreen and TARVEX_WS_EXTRA (the title itself keeps the
// game's 256-column picture).
#include "host/config_file.h"
#include "host/sdl_presenter.h"
#include "snes/video/ppu_widescreen.h"
#include "title/host_contract.h"
#include "wide_host.h"

namespace {

int extra_columns() {
  if (!g_config.Widescreen) return 0;
  const int32_t override_columns = PpuWsExtraOverride();
  return override_columns >= 0 ? override_columns : kWideHostDefaultExtra;
}

void frame_size(int, int, int *width, int *) {
  const int extra = extra_columns();
  if (extra > 0) *width = 256 + 2 * extra;
}

// The window opens at the wide frame's width before the first frame is sized.
int32_t window_width(int frame_width) {
  const int extra = extra_columns();
  int width = 0, height = 0;
  WindowBaseSizeFor(nullptr, extra > 0 ? 256 + 2 * extra : frame_width, &width, &height);
  return width;
}

}  // namespace

int main(int argc, char **argv) {
  static DesktopGameDescriptor game = kGameHost;
  game.widescreen = 1;
  game.frame_size = frame_size;
  game.window_width = window_width;
  return tarvex_desktop_main(&game, argc, argv);
}
