// Run-ahead: the real frame, frames ahead with the same input, then a roll
// back. At depth 1 the frame run ahead is kept, and the next iteration takes
// it for its real frame when it would run the same frame again.
#include "services/run_ahead.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/env_switches.h"
#include "platform/printable.h"
#include "runtime/apu_pacing.h"
#include "runtime/program_module.h"
#include "runtime/watchdog.h"
#include "services/audio_output.h"
#include "services/common_rtl.h"
#include "services/rollback.h"
#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/bus_globals.h"
#include "snes/dsp.h"
#include "snes/msu1.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"

namespace {

int s_frames = 0;
RunaheadCaptureFn s_capture = nullptr;
void *s_capture_context = nullptr;
int s_unrewindable = 0;
bool s_warned = false;

// Two snapshot buffers of s_capacity bytes: the real frame's end state that
// each iteration rolls back to, and the frame kept from the last iteration.
// Each has the raster record's copy beside it (and one more copy for the
// comparison before the kept frame is taken).
size_t s_capacity = 0;
uint8_t *s_blob = nullptr;
uint8_t *s_kept_blob = nullptr;
size_t s_length = 0;
std::vector<uint8_t> s_raster_real, s_raster_kept, s_raster_check;
size_t s_raster_real_length = 0;

// The first frame run ahead, kept when it may become the next real frame: its
// end state before the frame tick and the draw, the input it ran on, and the
// sound it produced.
struct KeptFrame {
  size_t length = 0;  // 0: nothing kept
  size_t raster_length = 0;
  uint32_t input = 0;
  uint64_t generation = 0;
  const RtlGameInfo *game = nullptr;
  std::vector<int16_t> sound;  // stereo frames, interleaved
};
KeptFrame s_kept;
uint64_t s_kept_taken = 0;
bool s_keep_enabled = true;

int clamp_depth(long long n) { return n < 0 ? 0 : n > kRunaheadMaxFrames ? kRunaheadMaxFrames : (int)n; }

void apply_depth(long long n) {
  const int d = clamp_depth(n);
  if (d == s_frames) return;
  s_frames = d;
  s_kept.length = 0;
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

void free_buffers() {
  free(s_blob);
  free(s_kept_blob);
  s_blob = s_kept_blob = nullptr;
  s_capacity = 0;
  s_length = 0;
  s_kept.length = 0;
}

bool ensure_buffers(size_t bound) {
  if (s_blob && s_capacity >= bound) return true;
  free_buffers();
  // Zeroed: each save writes only the blocks that differ from the buffer's.
  s_blob = static_cast<uint8_t *>(calloc(1, bound));
  s_kept_blob = static_cast<uint8_t *>(calloc(1, bound));
  if (!s_blob || !s_kept_blob) {
    free_buffers();
    return false;
  }
  s_capacity = bound;
  const size_t raster = ppu_rasterCopyBound();
  for (std::vector<uint8_t> *v : {&s_raster_real, &s_raster_kept, &s_raster_check}) v->resize(raster);
  fprintf(stderr, "[runahead] snapshot buffer is %zu bytes\n", bound);
  return true;
}

Dsp *live_dsp() { return g_snes->apu ? g_snes->apu->dsp : nullptr; }

// Blobs leave the output ring out (as zeros), so that two blobs of one
// machine state are equal whatever the audio thread consumed meanwhile;
// loads keep the live ring in any case.
size_t save_machine(uint8_t *buffer) { return RtlRollbackSaveRingless(buffer, s_capacity); }

// The lock is held across the whole load, so that the audio thread never
// sees a half-loaded machine. fallback: a blob to load should this one fail
// half-way (null: the load keeps a copy of the live state itself).
bool load_machine(const uint8_t *buffer, size_t length, const uint8_t *fallback = nullptr,
                  size_t fallback_length = 0) {
  RtlApuLock();
  const bool ok = RtlRollbackLoadWithFallback(buffer, length, fallback, fallback_length) != 0;
  RtlApuUnlock();
  return ok;
}

// Whether the first frame run ahead may be kept at all.
bool keeping_possible() {
  if (!s_keep_enabled || s_frames != 1 || !live_dsp() || msu1_enabled() || !RtlFrameKeepable()) return false;
  const RtlGameInfo *g = g_rtl_game_info;
  return !(g && g->rollback_extra_size && g->rollback_extra_size() == 0);
}

// Appends the kept frame's sound as the frame's own S-DSP would have: a full
// ring drops the new frames.
void append_sound(const std::vector<int16_t> &sound) {
  RtlApuLock();
  if (Dsp *dsp = live_dsp()) dsp_queue_outputs(dsp, sound.data(), (uint32_t)(sound.size() / 2));
  RtlApuUnlock();
}

// The frame run ahead that may be kept: as a real frame up to its frame tick
// (the APU's frame-boundary sync included), then its end state and the
// sound it added to the ring are kept. A frame the watchdog abandoned, or one
// whose sound may have met a full ring, is not kept.
void run_keepable(uint32_t input) {
  s_kept.length = 0;
  Dsp *dsp = live_dsp();
  RtlApuLock();
  const uint32_t w0 = dsp->ringWrite, r0 = dsp->ringRead;
  RtlApuUnlock();
  RtlSetKeepableFrame(1);
  RtlRunFrame(input);
  RtlSetKeepableFrame(0);
  if (g_watchdog.g_watchdog_tripped) return;
  RtlApuLock();
  const uint32_t w1 = dsp->ringWrite;
  const bool whole = (int32_t)(w1 - w0) >= 0 && w1 - r0 < kDspRingFrames;
  if (whole) {
    s_kept.sound.resize((size_t)(w1 - w0) * 2);
    dsp_copy_frames(dsp, w0, w1 - w0, s_kept.sound.data());
  }
  RtlApuUnlock();
  if (!whole) return;
  const size_t n = save_machine(s_kept_blob);
  if (n == 0) return;
  s_kept.raster_length = ppu_rasterCopySave(s_raster_kept.data());
  s_kept.input = input;
  s_kept.game = g_rtl_game_info;
  s_kept.length = n;
}

// The real frame from the kept one, when this iteration's frame would be it:
// the same input, the same title, no load or reset since, and the machine
// byte for byte the one the kept frame started from (the host may have
// changed it between iterations: a poke, pads 3 to 8, a plug-in's frame
// callback). The kept state is loaded, its sound played, and the frame tick
// run in the real frame's place.
bool take_kept_frame(uint32_t input) {
  if (s_kept.length == 0) return false;
  bool same = input == s_kept.input && g_snes->hiddenFrame == 0 && g_rtl_game_info == s_kept.game &&
              RtlStateGeneration() == s_kept.generation && s_capacity >= RtlRollbackSnapshotBound() &&
              keeping_possible();
  if (same) {
    const size_t raster = ppu_rasterCopySave(s_raster_check.data());
    same = raster == s_raster_real_length && memcmp(s_raster_check.data(), s_raster_real.data(), raster) == 0;
  }
  if (same) same = RtlRollbackMatchesRingless(s_blob, s_length) != 0;
  // The live machine is the blob rolled back to: a failed load goes back to it.
  if (same) same = load_machine(s_kept_blob, s_kept.length, s_blob, s_length);
  s_kept.length = 0;
  if (!same) return false;
  ppu_rasterCopyLoad(s_raster_kept.data());
  append_sound(s_kept.sound);
  s_kept_taken++;
  RtlRunFrameTick();
  return true;
}

}  // namespace

void snes_runahead_set_frames(int n) { apply_depth(n); }

void snes_runahead_configure() {
  const char *v = env_switch_text(kEnvRunahead);
  if (!v || !*v) return;
  char *end = nullptr;
  const long long n = strtoll(v, &end, 10);
  // A value the depth cannot take is said, not quietly changed.
  if (end == v || *end)
    fprintf(stderr, "[runahead] TARVEX_RUNAHEAD=%s is not a number; using 0 (off)\n", printable(v).c_str());
  else if (n != clamp_depth(n))
    fprintf(stderr, "[runahead] TARVEX_RUNAHEAD=%s is outside 0-%d; using %d\n", v, kRunaheadMaxFrames, clamp_depth(n));
  apply_depth(end == v || *end ? 0 : n);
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

void snes_runahead_shutdown() { free_buffers(); }

uint64_t snes_runahead_frames_kept() { return s_kept_taken; }

void snes_runahead_set_keeping(bool on) {
  s_keep_enabled = on;
  if (!on) s_kept.length = 0;
}

int snes_runahead_run_frame(uint32_t input) {
  if (s_frames <= 0 || !g_snes) return 0;
  if (!s_capture) {
    if (!s_warned) fprintf(stderr, "[runahead] host provided no frame capture; disabling run-ahead\n");
    s_warned = true;
    s_frames = 0;
    return 0;
  }

  // Taken or not, the kept frame is gone: a new one is kept below.
  if (!take_kept_frame(input)) RtlRunFrame(input);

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

  if (!ensure_buffers(RtlRollbackSnapshotBound())) {
    if (!s_warned) fprintf(stderr, "[runahead] no snapshot buffer; running normally\n");
    s_warned = true;
    capture(1);
    return 1;
  }

  capture_unshown();
  s_length = save_machine(s_blob);
  if (s_length == 0) {
    capture(1);
    return 1;
  }
  s_raster_real_length = ppu_rasterCopySave(s_raster_real.data());

  const uint8_t hidden = g_snes->hiddenFrame;
  const int32_t frame_counter = snes_frame_counter;
  const uint32_t producer = RtlAudioProducerCursor();
  const bool keep = hidden == 0 && keeping_possible();
  RtlSetSpeculativeFrame(1);
  for (int i = 1; i <= s_frames; i++) {
    g_snes->hiddenFrame = i < s_frames ? 1 : 0;
    if (i == 1 && keep)
      run_keepable(input);
    else
      RtlRunFrame(input);
  }
  g_snes->hiddenFrame = hidden;
  capture(1);
  RtlSetSpeculativeFrame(0);
  RtlAudioRewindProducer(producer);

  // With a frame kept, a load that fails half-way leaves the machine where
  // the frame run ahead ended (before its draw), much as a refused load
  // leaves it.
  const bool loaded = s_kept.length ? load_machine(s_blob, s_length, s_kept_blob, s_kept.length)
                                    : load_machine(s_blob, s_length);
  if (!loaded) {
    fprintf(stderr,
            "[runahead] rollback load FAILED; disabling run-ahead (the guest has advanced %d extra frame(s))\n",
            s_frames);
    s_frames = 0;
    s_kept.length = 0;
  } else {
    ppu_rasterCopyLoad(s_raster_real.data());
  }
  snes_frame_counter = frame_counter;
  g_snes->hiddenFrame = hidden;
  s_kept.generation = RtlStateGeneration();
  return 1;
}
