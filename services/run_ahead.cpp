// Run-ahead: the real frame, frames ahead with the same input, then a roll back.
#include "services/run_ahead.h"

#include <cstdio>
#include <cstdlib>

#include "platform/env_switches.h"
#include "runtime/apu_pacing.h"
#include "runtime/program_module.h"
#include "services/audio_output.h"
#include "services/common_rtl.h"
#include "services/rollback.h"
#include "snes/bus_globals.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"

namespace {

int s_frames = 0;
RunaheadCaptureFn s_capture = nullptr;
void *s_capture_context = nullptr;
uint8_t *s_blob = nullptr;
size_t s_capacity = 0;
int s_unrewindable = 0;
bool s_warned = false;

int clamp_depth(long long n) { return n < 0 ? 0 : n > kRunaheadMaxFrames ? kRunaheadMaxFrames : (int)n; }

void apply_depth(long long n) {
  const int d = clamp_depth(n);
  if (d == s_frames) return;
  s_frames = d;
  fprintf(stderr, "[runahead] %d frame(s)%s\n", d, n > 0 ? "" : " (off)");
}

void capture(int final) { s_capture(s_capture_context, final); }

// The real frame's draw: its picture is never shown, so its lines keep their
// bookkeeping (the replayed register writes, HDMA, the sprite flags) and
// write no pixels.
void capture_unshown() {
  Ppu *ppu = g_snes->ppu;
  const uint32_t flags = ppu ? ppu->render.renderFlags : 0;
  if (ppu) ppu->render.renderFlags = flags | kPpuRenderNoPixels;
  capture(0);
  if (ppu) ppu->render.renderFlags = (ppu->render.renderFlags & ~kPpuRenderNoPixels) | (flags & kPpuRenderNoPixels);
}

}  // namespace

void snes_runahead_set_frames(int n) { apply_depth(n); }

void snes_runahead_configure() {
  const char *v = env_switch_text(kEnvRunahead);
  if (!v || !*v) return;
  apply_depth(strtoll(v, nullptr, 10));
}

int snes_runahead_frames() { return s_frames; }

bool snes_runahead_active() { return s_frames > 0 && g_snes != nullptr; }

// APU pacing asks whether frames are run ahead; in place before main runs,
// so every program with run-ahead linked in answers from the start.
__attribute__((constructor)) static void runahead_install_pacing_probe() {
  rtl_apu_pacing_set_runahead_probe(snes_runahead_active);
}

void snes_runahead_set_capture(RunaheadCaptureFn fn, void *context) {
  s_capture = fn;
  s_capture_context = context;
}

void snes_runahead_shutdown() {
  free(s_blob);
  s_blob = nullptr;
  s_capacity = 0;
}

int snes_runahead_run_frame(uint32_t input) {
  if (s_frames <= 0 || !g_snes) return 0;
  if (!s_capture) {
    if (!s_warned) fprintf(stderr, "[runahead] host provided no frame capture; disabling run-ahead\n");
    s_warned = true;
    s_frames = 0;
    return 0;
  }

  RtlRunFrame(input);

  const RtlGameInfo *g = g_rtl_game_info;
  if (g && g->rollback_extra_size && g->rollback_extra_size() == 0) {
    if (++s_unrewindable >= kRunaheadUnrewindableLimit) {
      fprintf(stderr, "[runahead] this build cannot rewind the game's execution position; disabling run-ahead\n");
      s_frames = 0;
      s_unrewindable = 0;
    }
    capture(1);
    return 1;
  }
  s_unrewindable = 0;

  const size_t bound = RtlRollbackSnapshotBound();
  if (!s_blob || s_capacity < bound) {
    free(s_blob);
    s_blob = static_cast<uint8_t *>(malloc(bound));
    s_capacity = s_blob ? bound : 0;
    if (s_blob) fprintf(stderr, "[runahead] snapshot buffer is %zu bytes\n", bound);
  }
  if (!s_blob) {
    if (!s_warned) fprintf(stderr, "[runahead] no snapshot buffer; running normally\n");
    s_warned = true;
    capture(1);
    return 1;
  }

  capture_unshown();
  const size_t length = RtlRollbackSaveToMemory(s_blob, s_capacity);
  if (length == 0) {
    capture(1);
    return 1;
  }

  const uint8_t hidden = g_snes->hiddenFrame;
  const int32_t frame_counter = snes_frame_counter;
  const uint32_t producer = RtlAudioProducerCursor();
  RtlSetSpeculativeFrame(1);
  for (int i = 1; i <= s_frames; i++) {
    g_snes->hiddenFrame = i < s_frames ? 1 : 0;
    RtlRunFrame(input);
  }
  g_snes->hiddenFrame = hidden;
  capture(1);
  RtlSetSpeculativeFrame(0);
  RtlAudioRewindProducer(producer);

  if (!RtlRollbackLoadFromMemory(s_blob, length)) {
    fprintf(stderr,
            "[runahead] rollback load FAILED; disabling run-ahead (the guest has advanced %d extra frame(s))\n",
            s_frames);
    s_frames = 0;
  }
  snes_frame_counter = frame_counter;
  g_snes->hiddenFrame = hidden;
  return 1;
}
