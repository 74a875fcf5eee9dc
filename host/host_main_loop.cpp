// The main loop: one iteration polls events, paces the guest to the frame
// clock, runs one guest frame with the packed pad input, draws it into the
// host frame buffer and presents it. HostMainLoop runs host_frame until the
// loop stops; host_frame is the list of the iteration's steps, each a
// function of the loop record below that says whether the iteration goes on.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/audio_stream.h"
#include "host/desktop_api.h"
#include "host/host_clock.h"
#include "host/host_main_internal.h"
#include "host/host_profile.h"
#include "host/input.h"
#include "host/launcher_handover.h"
#include "host/rewind_host.h"
#include "host/run_record.h"
#include "host/savestate_modal.h"

#include "host/runtime_menu.h"
#include "host/sdl_compat.h"
#include "host/sdl_presenter.h"
#include "host/test_script.h"
#include "host/config_file.h"
#include "platform/crc32.h"
#include "runtime/apu_pacing.h"
#include "runtime/cpu_state.h"
#include "runtime/program_module.h"
#include "runtime/rtl_io.h"
#include "services/common_rtl.h"
#include "services/host_report.h"
#include "services/keybinds.h"
#include "services/osd.h"
#include "services/run_ahead.h"
#include "services/save_slots.h"
#include "services/savestate_menu.h"
#include "snes/apu_lock.h"
#include "snes/snes.h"

namespace {

void sdl_sleep(void *, uint32_t ms) { SDL_Delay(ms); }

double now_fn(void *) { return HostNowSeconds(); }

// VOLUME_DEMO: once, at its frame, the volume steps down by 5.
struct FrameDiag {
  bool read;
  long volume_demo;  // -1: off
};
FrameDiag s_diag = {false, -1};

long frame_variable(const char *name) {
  const char *v = HostGetenv(name);
  if (!v) return -1;
  char *end = nullptr;
  long n = strtol(v, &end, 10);
  return (end != v && n >= 0) ? n : -1;
}

void frame_diagnostics(uint32_t frame) {
  if (!s_diag.read) {
    s_diag.read = true;
    s_diag.volume_demo = frame_variable("VOLUME_DEMO");
  }
  if (s_diag.volume_demo >= 0 && frame == (uint32_t)s_diag.volume_demo) {
    s_diag.volume_demo = -1;
    HandleVolumeAdjustment(-1);
  }
}

void read_keyboard_seats() {
  const uint8_t *keys = SDL_GetKeyboardState(nullptr);
  uint32_t word = 0;
  const int src1 = g_config.SourceP[0];
  const bool one_player = g_game->players <= 1;
  if (src1 == 1 || (one_player && src1 == 2)) word |= keybinds_read_player_runner(keys, 1);
  if (g_config.SourceP[1] == 1) word |= keybinds_read_player_runner(keys, 2) << 12;
  g_input_state = word;
  for (int seat = 2; seat < kGamepadSlots; seat++)
    InputSetSeatKeys(seat, g_config.SourceP[seat] == 1 ? (uint16_t)keybinds_read_player_runner(keys, seat + 1) : 0);
}

void write_state_trace(FILE *f, uint32_t frame) {
  fprintf(f, "%u,%08x,%04x,%04x,%04x,%04x,%04x,%02x,%02x,%02x\n", frame, crc32_compute(g_ram, sizeof g_ram), g_cpu.A,
          g_cpu.X, g_cpu.Y, g_cpu.S, g_cpu.D, g_cpu.DB, g_cpu.PB, g_cpu.P);
}

// Stage timing while profiling is active.
double prof_now() { return HostProfiling() ? HostNowSeconds() : 0.0; }
void prof_note(int stage, double since, uint32_t frame) {
  if (HostProfiling()) HostProfileNote(stage, HostNowSeconds() - since, frame);
}

void host_draw(uint32_t frame) {
  PreparePpuFrame();
  if (g_game->before_draw_hook) g_game->before_draw_hook(frame);
  if (g_rtl_game_info && g_rtl_game_info->draw_ppu_frame) g_rtl_game_info->draw_ppu_frame();
  if (g_game->after_draw_hook) g_game->after_draw_hook(g_my_pixels, frame);
}

// Presents the host frame at the interpolation point alpha.
void present(HostLoop *loop, double alpha, double now) {
  PresenterSetAlpha(alpha);
  DrawPpuFrameWithPerf();
  loop->presentations++;
  if (loop->presentations == 1) host_report_breadcrumb("first frame presented");
  snes_host_clock_presentation_done(&loop->clock, now);
}

// Runs the guest frame; true when run-ahead ran and drew it.
bool HostRunGuestFrame(uint32_t word, bool turbo) {
  if (!turbo && snes_runahead_run_frame(word)) return true;
  RtlRunFrame(word);
  return false;
}

// What one iteration's steps hand on to the next ones.
struct FrameStep {
  double now;             // the clock reading the pacing used
  bool pacing;            // frames wait for the frame clock (no turbo, no disabled delay)
  bool interpolate;       // presentations run between frames at the display rate
  uint32_t filtered;      // held pad word after the save-state browser's filter
  uint32_t slot1_stick;   // the second pad's stick, as pad 2's d-pad
  uint32_t word;          // the guest's input word
  double frame_start;
  bool drawn_ahead;       // run-ahead ran and drew the frame
  bool hidden;            // turbo hides this frame
  double waited;          // seconds the deadline wait took (while profiling)
  bool held;              // paused, or a modal screen held the game
};

// Profiling starts at its frame; a reset or a snapshot load drops the
// queued audio (it belongs to the old timeline) and restarts the rewind
// history; save RAM the guest changed reaches its file while the game runs
// (also while paused; the modal screens tick it in their own loops).
void begin_iteration(HostLoop *loop) {
  if (loop->profile_enabled && !HostProfiling() && loop->frames + 1 >= loop->profile_start_frame) {
    HostProfileStart();
    loop->profile_start_seconds = HostNowSeconds();
  }
  const uint64_t generation = RtlStateGeneration();
  if (generation != loop->state_generation) {
    AudioStreamFlush();
    HostRewindRestart();
    loop->state_generation = generation;
  }
  host_report_crash_test_tick();
  HostSramFlushTick();
}

// Devices first, then the host's own keys and window events; false when a
// quit ended the loop.
bool poll_events(HostLoop *loop) {
  const double t = prof_now();
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    if (HandleDeviceEvent(&ev)) continue;
    if (HandleHostEvent(&ev)) {
      loop->running = false;
      loop->exit_reason = "SDL_QUIT event";
    }
  }
  prof_note(kProfStage_EventPump, t, loop->frames);
  if (!loop->running) return false;
  frame_diagnostics(loop->frames);
  return true;
}

// The audio device follows the pause; a paused game idles unless a modal
// screen was asked for (false: the iteration ends).
bool follow_pause(HostLoop *loop) {
  const bool paused = HostPaused() != 0;
  if (paused != loop->last_paused) {
    if (paused)
      AudioStreamPause();
    else
      AudioStreamResume();
    loop->last_paused = paused;
  }
  if (paused && !HostModalRequestPending()) {
    snes_host_clock_reset(&loop->clock, HostNowSeconds(), g_simulation_hz, loop->presentation_hz);
    SDL_Delay(16);
    return false;
  }
  return true;
}

// The frame clock: the display rate followed every quarter second, a stall
// between two readings or a reset request re-bases the clock. A frame not
// yet due presents between frames when interpolating, then waits (false:
// the iteration ends).
bool pace(HostLoop *loop, FrameStep *step) {
  const DesktopGameDescriptor *game = g_game;
  // A keyboard direction takes over from the stick.
  if (g_input_state & 0xF0u) g_gamepad[0].stick_dpad = 0;
  if (g_input_state & 0xF0000u) g_gamepad[1].stick_dpad = 0;
  double now = HostNowSeconds();
  const double again = HostNowSeconds();
  if (again - now > 0.05) g_reset_clock = true;
  now = again;
  step->now = now;
  step->pacing = !g_turbo && !g_config.DisableFrameDelay;
  step->interpolate = step->pacing && game->presentation_rate && game->presentation_rate(0.0) > 0.0;
  if (now >= loop->next_display_check) {
    double target = game->presentation_rate ? game->presentation_rate(HostDisplayRate()) : 0.0;
    if (!(target > 0.0)) target = g_simulation_hz;
    if (target != loop->presentation_hz) {
      loop->presentation_hz = target;
      loop->clock.presentation_hz = target;
      loop->clock.next_presentation_deadline = now;
    }
    loop->next_display_check = now + 0.25;
  }
  if (g_reset_clock) {
    snes_host_clock_reset(&loop->clock, now, g_simulation_hz, loop->presentation_hz);
    g_reset_clock = false;
  }
  if (!step->pacing || snes_host_clock_simulation_due(&loop->clock, now)) return true;
  if (step->interpolate && snes_host_clock_presentation_due(&loop->clock, now))
    present(loop, loop->clock.presentation_hz == loop->clock.simulation_hz ? 1.0
                                                                            : snes_host_clock_alpha(&loop->clock, now),
            now);
  const double deadline =
      step->interpolate ? snes_host_clock_next_deadline(&loop->clock) : loop->clock.next_simulation_deadline;
  const double t = prof_now();
  snes_host_clock_wait_until(deadline, now, now_fn, sdl_sleep, nullptr);
  prof_note(kProfStage_DeadlineWait, t, loop->frames);
  if (HostProfiling()) step->waited = HostNowSeconds() - t;
  return false;
}

// The pad drill, the keyboard seats and the held pad word the guest may
// see (the release mask withholds buttons held through a modal screen until
// they are let go).
void read_guest_input(HostLoop *loop, FrameStep *step) {
  // The self-test pad acts in iterations that run a frame, so a button it
  // holds is seen by the gestures before it lets go.
  HostOverlaySelftestFrame(loop->frames);
  read_keyboard_seats();
  step->filtered = snes_savestate_menu_filter_guest_input(HostHeldPadWord());
  OverlayReleaseKeep(step->filtered);
  step->slot1_stick = g_gamepad[1].stick_dpad;
  SaveStateBrowserDiagnostics(loop->frames);
}

// The in-game menu, the in-game launcher, the rewind strip and the
// save-state browser, each on its gesture or hotkey; false when one ran
// (the iteration ends) or the loop stopped.
bool run_modal_steps(HostLoop *loop, const FrameStep *step) {
  if (RuntimeMenuMainLoopStep(loop)) return false;
  if (HostInGameLauncherTick(&loop->running, &loop->exit_reason)) return false;
  if (HostRewindRequest(loop, false)) return false;
  if (SaveStateBrowserStep(loop, step->filtered & ~OverlayReleaseMask())) return false;
  return true;
}

// The test script's buttons join the word, with the pads' connected bits;
// false when the script ended the run.
bool build_input_word(HostLoop *loop, FrameStep *step) {
  const uint32_t script_bits = TickScript();
  if (script_run().g_script_quit) {
    loop->exit_reason = ScriptExitReason();
    loop->running = false;
    return false;
  }
  uint32_t word = (step->slot1_stick << 12) | (step->filtered & ~OverlayReleaseMask()) | script_bits;
  const bool one_player = g_game->players <= 1;
  const int src1 = g_config.SourceP[0];
  if ((one_player ? src1 != 0 : src1 == 1) || g_gamepad[0].instance_id >= 0 || (script_run().g_script_controllers & 1))
    word |= 1u << 30;
  if (g_config.SourceP[1] == 1 || g_gamepad[1].instance_id >= 0 || (script_run().g_script_controllers & 2))
    word |= 1u << 31;
  step->word = word;
  return true;
}

// Seats 3 and up, as many as the machine has pads for.
void feed_other_seats() {
  int seats = HostPlayerSeats();
  int machine_seats = RtlPlayerCount();
  if (machine_seats < 2) machine_seats = 2;
  if (machine_seats < seats) seats = machine_seats;
  for (int i = 2; i < seats; i++)
    RtlSetPadState(i, InputSeatWord(i));
}

// One guest frame (run ahead when run-ahead is on and turbo is off), with
// the replay record's input and the script's forced pokes after it.
void run_guest_frame(HostLoop *loop, FrameStep *step) {
  const DesktopGameDescriptor *game = g_game;
  if (game->before_frame_hook) game->before_frame_hook();
  step->frame_start = HostNowSeconds();
  RtlApuSetProducerActive(step->pacing && audio_stream_state().g_audio_device != 0);
  const double t = prof_now();
  step->word = run_record_input(loop->frames + 1, step->word);
  step->drawn_ahead = HostRunGuestFrame(step->word, g_turbo != 0);
  prof_note(kProfStage_Guest, t, loop->frames + 1);
  run_record_frame(loop->frames + 1, step->word);
  ScriptApplyForcePokes();
  snes_osd_note_frame();
}

// The frame counters, the title's statistics hook and the report's
// breadcrumbs.
void count_frame(HostLoop *loop, const FrameStep *step) {
  const DesktopGameDescriptor *game = g_game;
  loop->frames++;
  PresenterSetFrame(loop->frames);
  if (game->frame_stats_hook) {
    const double t = prof_now();
    DesktopFrameStats stats = {loop->frames, HostNowSeconds() - loop->start_seconds,
                               HostNowSeconds() - step->frame_start, loop->audio_output_rate};
    game->frame_stats_hook(&stats);
    prof_note(kProfStage_GameHook, t, loop->frames);
  }
  if (loop->frames == 1) host_report_breadcrumb("first frame simulated");
  if (loop->frames % 3600 == 0) host_report_breadcrumb("heartbeat: frame=%u", loop->frames);
}

// Every frame is drawn (turbo shows one in sixteen), then the rewind ring
// and the browser's thumbnail take it, and the state trace its line.
void draw_frame(HostLoop *loop, FrameStep *step) {
  step->hidden = g_turbo && (loop->frames % 16) != 0;
  if (g_snes) g_snes->hiddenFrame = step->hidden ? 1 : 0;
  snes_osd_set_turbo(g_turbo);
  double t = prof_now();
  if (!step->drawn_ahead) host_draw(loop->frames);
  SaveStateBrowserNoteFrame();
  HostRewindAfterFrame();
  RtlApuSetProducerActive(false);
  prof_note(kProfStage_RasterCapture, t, loop->frames);
  if (loop->state_trace) {
    t = prof_now();
    write_state_trace(loop->state_trace, loop->frames);
    prof_note(kProfStage_StateTrace, t, loop->frames);
  }
}

// The frame clock takes the frame; a shown frame is presented when the
// display is due (always at the run's frame limit, which ends the loop).
void clock_and_present(HostLoop *loop, const FrameStep *step) {
  const DesktopGameDescriptor *game = g_game;
  const double now = HostNowSeconds();
  if (step->pacing) {
    const bool on_time = game->frame_on_time && game->frame_on_time() != 0;
    snes_host_clock_simulation_done(&loop->clock, now, on_time, RtlLastFramePeriods());
  } else {
    snes_host_clock_reset(&loop->clock, now, g_simulation_hz, loop->presentation_hz);
  }
  const bool limit_reached = loop->run_frames && loop->frames >= loop->run_frames;
  if (!step->hidden) {
    if (!step->interpolate)
      present(loop, 1.0, now);
    else if (snes_host_clock_presentation_due(&loop->clock, now) || limit_reached || loop->pause_after_first)
      present(loop,
              loop->clock.presentation_hz != loop->clock.simulation_hz ? snes_host_clock_alpha(&loop->clock, now) : 1.0,
              now);
  }
  if (loop->pause_after_first) {
    loop->pause_after_first = false;
    HostSetPaused(1);
  }
  if (limit_reached) {
    loop->exit_reason = "RUN_FRAMES reached";
    loop->running = false;
  }
}

// The steps of one iteration of the main loop.
void run_iteration(HostLoop *loop, FrameStep *step) {
  begin_iteration(loop);
  if (!poll_events(loop)) return;
  if (!follow_pause(loop)) {
    step->held = true;
    return;
  }
  if (!pace(loop, step)) return;
  read_guest_input(loop, step);
  if (!run_modal_steps(loop, step)) {
    step->held = true;
    return;
  }
  if (!build_input_word(loop, step)) return;
  feed_other_seats();
  run_guest_frame(loop, step);
  count_frame(loop, step);
  draw_frame(loop, step);
  clock_and_present(loop, step);
}

// One iteration of the main loop; while profiling, how long it kept the
// loop busy (its deadline wait left out).
void host_frame(HostLoop *loop) {
  FrameStep step = {};
  const double start = prof_now();
  run_iteration(loop, &step);
  if (start > 0.0 && !step.held) HostProfileNoteIteration(HostNowSeconds() - start - step.waited, loop->frames);
}

}  // namespace

void HostSramFlushTick() { RtlSramFlushTick((uint64_t)(HostNowSeconds() * 1000.0)); }

void HostProfileSetup(HostLoop *loop) {
  if (const char *path = HostGetenv("FRAME_TIMING")) {
    if (FrameTimingBegin()) {
      loop->frame_timing_path = path;
      loop->profile_enabled = true;
    }
  }
  if (const char *v = HostGetenv("HOST_PROFILE"))
    if (strtol(v, nullptr, 0) != 0) loop->profile_enabled = true;
  long start = 1;
  if (const char *v = HostGetenv("HOST_PROFILE_START_FRAME")) start = strtol(v, nullptr, 0);
  loop->profile_start_frame = start <= 0 ? 1 : (uint32_t)start;
}

void HostProfileFinish(HostLoop *loop) {
  uint32_t rows = 0;
  if (const FrameTimingRow *timing = FrameTimingRows(&rows)) {
    if (FILE *f = fopen(loop->frame_timing_path, "w")) {
      fprintf(f, "frame,present_seconds,guest_periods,guest_ms,raster_ms,acquire_ms,compose_ms,present_ms,trace_ms,"
                 "hook_ms,events_ms,wait_ms\n");
      for (uint32_t i = 0; i < rows; i++) {
        const FrameTimingRow &row = timing[i];
        fprintf(f, "%u,%.9f,%.6f", row.frame, row.seconds - loop->profile_start_seconds, row.periods);
        for (int s = 0; s < kProfStage_Count; s++) fprintf(f, ",%.6f", row.stage_ms[s]);
        fputc('\n', f);
      }
      fclose(f);
    } else {
      host_report_breadcrumb("could not write frame timing file: %s", loop->frame_timing_path);
    }
    FrameTimingEnd();
  }
}

void HostProfileSummary(const HostLoop *loop) {
  if (loop->profile_start_seconds <= 0.0) return;  // profiling never became active
  host_report_breadcrumb("video profile window: first=%u last=%u seconds=%.6f presentations=%u",
                         loop->profile_start_frame, loop->frames, HostNowSeconds() - loop->profile_start_seconds,
                         HostProfileStages()[kProfStage_UploadPresent].count);
  for (int s = 0; s < kProfStage_Count; s++) {
    const HostProfileStage &st = HostProfileStages()[s];
    host_report_breadcrumb("video profile: stage=%s count=%u total_ms=%.3f mean_ms=%.3f max_ms=%.3f max_frame=%u",
                           kProfStageNames[s], st.count, st.total * 1000.0, st.count ? st.total * 1000.0 / st.count : 0.0,
                           st.max * 1000.0, st.max_frame);
  }
  const HostProfileIterations &it = *HostProfileIterationTimes();
  host_report_breadcrumb("main loop profile: iterations=%u longest_ms=%.3f longest_frame=%u (deadline waits left out)",
                         it.count, it.max * 1000.0, it.max_frame);
}

void HostMainLoop(HostLoop *loop) {
  host_report_set_die(Die);
  while (loop->running) host_frame(loop);
}
