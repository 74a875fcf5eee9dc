// The text translation layer's hook on every VRAM data-port byte. Null is
// its resting form: no translation table is active, so there are no text
// patches to mark pending. The mod runtime sets it when it starts. The
// shadow world's neighbour is in snes/video/ws_shadow.cpp.
#include "snes/video/ppu.h"

static PpuTextXlateHook s_text_xlate_hook = nullptr;

void ppu_set_text_xlate_hook(PpuTextXlateHook hook) { s_text_xlate_hook = hook; }

bool ppu_text_xlate_listening() { return s_text_xlate_hook != nullptr; }

void ppu_text_xlate_on_vram_write() {
  if (s_text_xlate_hook) s_text_xlate_hook();
}
