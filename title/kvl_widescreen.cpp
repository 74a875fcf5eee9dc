// The widescreen view of this title: off unless config.ini's [Graphics]
// Widescreen is on; then the frame is 256 columns plus the extra columns on
// each side (TARVEX_WS_EXTRA when set, else a 16:9 picture at the default
// 4:3 display aspect). The host derives the PPU's margins and the frame
// buffer's pitch from the width, and the window its width.
#include "host/sdl_presenter.h"
#include "host/config_file.h"
#include "snes/video/ppu_widescreen.h"
#include "title/host_contract.h"

int KvlWidescreenExtra() {
  if (!g_config.Widescreen) return 0;
  const int32_t override_columns = PpuWsExtraOverride();
  if (override_columns >= 0) return override_columns;
  return kKvlWidescreenDefaultExtra;
}

void KvlFrameSize(int drawable_w, int drawable_h, int *width, int *height) {
  (void)drawable_w;
  (void)drawable_h;
  (void)height;
  const int extra = KvlWidescreenExtra();
  if (extra > 0) *width = 256 + 2 * extra;
}

int32_t KvlWindowWidth(int frame_width) {
  // The window opens at the wide frame's width before the first frame has
  // been sized; with the view off the host's own rule is unchanged.
  const int extra = KvlWidescreenExtra();
  int width = 0, height = 0;
  WindowBaseSizeFor(nullptr, extra > 0 ? 256 + 2 * extra : frame_width, &width, &height);
  return width;
}
