// Preparation jobs: one joinable worker thread running one host callback at
// a time, the job record under a statically initialised lock, the start
// operations and the per-frame poll that turns a result into the next step.
#include "launcher/model/launcher_jobs.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "launcher/model/launcher_files.h"
#include "launcher/model/launcher_model.h"

// A start function checks the model and hands over to start_job, which fills this record, copies
// the host's callbacks and launches prep_thread_main. The worker runs the callback for the job's
// kind, while prep_progress_cb leaves reports in the record. launcher_model_poll_prepare_disc
// copies those reports into the model and, once done is set, releases the record, joins the thread
// and passes local copies of the result to the finish function for that kind. A finished prepare
// may start a rebuild from inside that same poll. A pending BIOS swap stays open across such a
// chain and is confirmed or undone by the step that ends it.
LauncherPrepJob g_prep_job;
bool g_prep_thread_refuse = false;

namespace {

// The callbacks of the job being run, copied at its start so that the
// worker never reads the model.
struct JobCallbacks {
  LauncherPathStepFn prepare, plain_prepare, rebuild, optimise, video_timing, bios_prepare;
  LauncherToolchainInstallFn toolchain_install;
};

std::mutex g_prep_lock;  // constant-initialised: usable before any thread starts
// Destroying or assigning over a std::thread that is still joinable ends the program, so the
// worker has to be joined before the next start and before the process exits, even when its
// function has already returned.
std::thread g_prep_thread;
// Read by the worker without the lock. That holds because start_job writes it only after the
// previous worker was joined and before the next one is created.
JobCallbacks g_job_fns;
float g_spinner = 0;

// Cuts a text that is too long and turns null into an empty string. Source and destination must
// not overlap, because snprintf does not allow it.
void put(char *dst, size_t cap, const char *src) { snprintf(dst, cap, "%s", src ? src : ""); }
const char *or_text(const char *text, const char *fallback) { return text && *text ? text : fallback; }

void join_worker() {
  if (g_prep_thread.joinable()) g_prep_thread.join();
}

// The shared start once the operation's own checks passed. A null title
// leaves the model's job title as it is.
int start_job(LauncherModel *m, int kind, const char *input, const char *title, const char *status,
              int toolchain_mode = 0, const char *toolchain_zip = nullptr) {
  // Must come before the record is cleared, since a live worker would still be writing to it. If
  // one is still running, this blocks until its host callback returns.
  join_worker();  // a finished worker whose result was taken
  // Also resets done and progress_updated, so the poll cannot take an earlier job's result for
  // this one. The input must therefore not point into the record, as it would be wiped here before
  // being copied.
  memset(&g_prep_job, 0, sizeof g_prep_job);
  g_prep_job.owner = m;
  g_prep_job.kind = kind;
  // Zero would read as a real 0 % after the memset; a negative value means no fraction has been
  // reported yet.
  g_prep_job.progress = -1.0f;
  put(g_prep_job.input, sizeof g_prep_job.input, input);
  g_prep_job.toolchain_mode = toolchain_mode;
  put(g_prep_job.toolchain_zip, sizeof g_prep_job.toolchain_zip, toolchain_zip);
  // The values are matched to the fields by position: prepare receives host.generate and
  // plain_prepare receives host.prepare. The first six share one type, so the compiler would not
  // notice two of them swapped.
  g_job_fns = JobCallbacks{m->host.generate, m->host.prepare, m->host.rebuild, m->host.optimise, m->host.video_timing, m->host.bios_prepare,
                           m->host.toolchain_install};
  // Set before the thread exists, and taken back below if it cannot be created. The start
  // functions test this flag to keep a second job out.
  m->job_running = 1;
  g_spinner = 0;
  m->job_progress = -1.0f;
  m->job_step_progress = -1.0f;  // these jobs report no step progress of their own
  m->error_text[0] = 0;
  if (title) put(m->job_title, sizeof m->job_title, title);
  put(m->status_text, sizeof m->status_text, status);
  try {
    // Throws the same exception type std::thread uses when the system has no thread to give, so
    // the test hook runs through the real failure path below.
    if (g_prep_thread_refuse) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    g_prep_thread = std::thread(prep_thread_main, &g_prep_job);
  } catch (const std::system_error &) {
    // No worker will set done, so the record is released and the model is marked idle; otherwise
    // it would wait for a result that cannot come.
    g_prep_job.owner = nullptr;
    m->job_running = 0;
    m->status_text[0] = 0;
    put(m->error_text, sizeof m->error_text, "Failed to start prepare thread.");
    return 0;
  }
  return 1;
}

// Makes the newly chosen BIOS final by forgetting the path to go back to. Without a pending swap
// it does nothing, so the finish functions can call it after any successful job.
void confirm_bios_swap(LauncherModel *m) {
  if (!m->bios_swap_pending) return;
  m->bios_swap_pending = 0;
  m->bios_previous_path[0] = 0;
  m->bios_confirm_path[0] = 0;
  lm_persist_setup_sidecars(m);
}

void undo_bios_swap(LauncherModel *m) {
  if (!m->bios_swap_pending) return;
  // Both copies of the path, the model's and the settings', go back together. This has to happen
  // before bios_previous_path is emptied below.
  put(m->bios_path, sizeof m->bios_path, m->bios_previous_path);
  put(m->settings.bios_path, sizeof m->settings.bios_path, m->bios_previous_path);
  m->bios_swap_pending = 0;
  m->bios_previous_path[0] = 0;
  m->bios_confirm_path[0] = 0;
  launcher_model_refresh_bios_status(m);
  lm_persist_setup_sidecars(m);
}

// Brings the player back to setup step 1 if the job came from the wizard or the game still needs
// preparing. The wizard flag serves one job and is cleared in either case.
void wizard_step(LauncherModel *m) {
  if (m->bios_regen_from_wizard || m->preparation_required) {
    m->setup_open = 1;
    m->setup_step = 1;
  }
  m->bios_regen_from_wizard = 0;
}

void fail(LauncherModel *m, const char *error, const char *fallback) {
  m->status_text[0] = 0;
  put(m->error_text, sizeof m->error_text, or_text(error, fallback));
}

void finish_prepare(LauncherModel *m, bool ok, const char *output, const char *error) {
  if (!ok) {
    // Undo comes before fail, so the failure text is written last and nothing done while restoring
    // the old BIOS can replace it.
    undo_bios_swap(m);
    fail(m, error, "Disc prepare failed.");
    wizard_step(m);
    return;
  }
  launcher_model_set_rom(m, output);
  m->error_text[0] = 0;
  // The prepare is only the first half here. The BIOS swap and the wizard flag are deliberately
  // left as they are, so that finish_build can confirm the swap, or undo it and reopen the wizard
  // if the rebuild fails.
  if (m->rebuild_offered && m->host.rebuild) {
    launcher_model_begin_rebuild_locked(m);
    return;
  }
  confirm_bios_swap(m);
  m->bios_regen_from_wizard = 0;
  m->prepared = 1;
  put(m->status_text, sizeof m->status_text, or_text(m->host.generate_done_status, "Disc ready."));
}

void finish_build(LauncherModel *m, int kind, bool ok, const char *output, const char *error) {
  static const char *const kDone[] = {"Build complete.", "FMV optimize complete.", "FMV timing applied."};
  static const char *const kRestart[] = {"Build complete — restarting…", "FMV optimize complete — restarting…",
                                         "FMV timing applied — restarting…"};
  static const char *const kFailed[] = {"Rebuild failed.", "FMV optimize failed.", "FMV timing apply failed."};
  // Index into the three text tables, whose order must match: rebuild 0, optimise 1, video timing
  // 2. A failed optimise without an error text of its own thus shows "FMV optimize failed."
  const int i = kind == kPrepRebuild ? 0 : kind == kPrepOptimise ? 1 : 2;
  if (!ok) {
    undo_bios_swap(m);
    fail(m, error, kFailed[i]);
    wizard_step(m);
    return;
  }
  const char *done_text = i == 0 ? m->host.rebuild_exit_status : i == 1 ? m->host.optimise_done_status
                                                                   : m->host.video_timing_done_status;
  put(m->prepared_output, sizeof m->prepared_output, output);
  if (kind == kPrepRebuild) m->toolchain_step_done = 1;  // the build just ran with these tools
  confirm_bios_swap(m);
  m->bios_regen_from_wizard = 0;
  lm_persist_setup_sidecars(m);
  m->prepared = 1;
  put(m->status_text, sizeof m->status_text, or_text(done_text, kDone[i]));
  m->error_text[0] = 0;
  // A relaunch replaces the status set just above, so the host's own completion text stays visible
  // only when the launcher remains open.
  if (m->rebuild_relaunches) {
    put(m->status_text, sizeof m->status_text, kRestart[i]);
    m->action = kActionRelaunch;
  }
}

void finish_toolchain(LauncherModel *m, bool ok, const char *error) {
  m->job_title[0] = 0;
  if (!ok) {
    fail(m, error, "Toolchain install failed.");
    return;
  }
  // A skip applied to the update that was on offer. Clearing it with the offer lets a later update
  // count as pending again.
  m->toolchain_update_skipped = 0;
  m->toolchain_step_done = 1;
  m->toolchain_update_available = 0;
  put(m->status_text, sizeof m->status_text, "Build tools ready — continue with BIOS and disc.");
  m->setup_step = 1;
  m->error_text[0] = 0;
}

void finish_bios(LauncherModel *m, bool ok, const char *error) {
  m->job_title[0] = 0;
  if (ok) {
    // The swap is settled before the status is refreshed; the failure branch needs no refresh here
    // because undo_bios_swap does one when it restores a path.
    confirm_bios_swap(m);
    launcher_model_refresh_bios_status(m);
    m->error_text[0] = 0;
    put(m->status_text, sizeof m->status_text, or_text(m->host.bios_ready_text, "BIOS ready."));
  } else {
    undo_bios_swap(m);
    fail(m, error, "BIOS prepare failed.");
  }
  wizard_step(m);
}

void use_existing_toolchain(LauncherModel *m) {
  m->toolchain_step_done = 1;
  m->setup_step = 1;
  put(m->status_text, sizeof m->status_text, "Using existing portable toolchain.");
  m->error_text[0] = 0;
}

}  // namespace

void prep_progress_cb(void *job, float fraction, const char *text) {
  auto *j = static_cast<LauncherPrepJob *>(job);
  // plain_prepare is run with a null callback and a null job, so a report without a job is simply
  // dropped.
  if (!j) return;
  std::lock_guard<std::mutex> hold(g_prep_lock);
  // A log line (negative fraction) keeps the last fraction, so a report the
  // poll has not seen yet is not lost under it.
  if (fraction >= 0) j->progress = fraction;
  if (text && *text) put(j->progress_text, sizeof j->progress_text, text);
  j->progress_updated = 1;
}

int prep_thread_main(LauncherPrepJob *job) {
  job->output[0] = 0;
  job->error[0] = 0;
  job->succeeded = 0;
  const JobCallbacks &f = g_job_fns;  // written before the thread started
  // A kind outside 0 to 5 is run as a prepare, which matches the default branch of the poll.
  const int kind = job->kind >= kPrepPrepare && job->kind <= kPrepBios ? job->kind : kPrepPrepare;
  char *out = job->output, *err = job->error;
  int ok = 0;
  const char *missing = nullptr;
  switch (kind) {
    case kPrepPrepare:
      if (f.prepare) ok = f.prepare(job->input, out, 512, err, 256, prep_progress_cb, job);
      else if (f.plain_prepare) ok = f.plain_prepare(job->input, out, 512, err, 256, nullptr, nullptr);
      else missing = "No prepare callback.";
      break;
    case kPrepRebuild:
      if (f.rebuild) ok = f.rebuild(job->input, out, 512, err, 256, prep_progress_cb, job);
      else missing = "No rebuild callback.";
      break;
    case kPrepToolchain:
      // An empty zip path is passed as null, and there is no output buffer: success is marked by
      // the "ok" written at the end.
      if (f.toolchain_install)
        ok = f.toolchain_install(job->toolchain_mode, job->toolchain_zip[0] ? job->toolchain_zip : nullptr, err, 256,
                                 prep_progress_cb, job);
      else missing = "No toolchain ensure callback.";
      break;
    case kPrepOptimise:
      if (f.optimise) ok = f.optimise(job->input, out, 512, err, 256, prep_progress_cb, job);
      else missing = "No PGO optimize callback.";
      break;
    case kPrepVideoTiming:
      if (f.video_timing) ok = f.video_timing(job->input, out, 512, err, 256, prep_progress_cb, job);
      else missing = "No FMV timing optimize callback.";
      break;
    default:
      if (f.bios_prepare) ok = f.bios_prepare(job->input, out, 512, err, 256, prep_progress_cb, job);
      else missing = "No BIOS prepare callback.";
      break;
  }
  // A callback may fill its buffer to the last byte without a terminator; the poll later reads
  // both fields as C strings. The sizes 512 and 256 passed above must stay equal to the record's
  // arrays.
  job->output[511] = 0;
  job->error[255] = 0;
  if (missing) put(err, 256, missing);
  // The output and error were written without the lock. Taking it for done makes them visible to
  // the poll, which reads them only after seeing done under the same lock.
  std::lock_guard<std::mutex> hold(g_prep_lock);
  job->succeeded = ok != 0;
  if (job->succeeded && (kind == kPrepToolchain || kind == kPrepBios)) put(out, 512, "ok");
  job->done = 1;  // published after every result field, under the lock
  return 0;
}

// Does no checks of its own: the caller makes sure that no job runs and that the host has a
// rebuild callback. The null title keeps the model's current one. Despite its name, it neither
// takes nor expects g_prep_lock.
int launcher_model_begin_rebuild_locked(LauncherModel *m) {
  return start_job(m, kPrepRebuild, m->rom_path, nullptr, or_text(m->host.rebuild_status, "Building game…"));
}

void launcher_model_start_rebuild(LauncherModel *m) {
  if (!m || m->job_running || !m->host.rebuild) return;
  if (!m->rom_path[0]) {
    put(m->error_text, sizeof m->error_text, "Select a ROM before rebuilding.");
    return;
  }
  m->job_title[0] = 0;
  launcher_model_begin_rebuild_locked(m);
}

void launcher_model_start_prepare_disc(LauncherModel *m, const char *path) {
  if (!m || m->job_running || (!m->host.generate && !m->host.prepare) || !path || !*path) return;
  // Choosing the file that is already loaded skips the reload; any other path becomes the model's
  // ROM first, so the refusal checks below judge the file about to be prepared.
  if (strcmp(path, m->rom_path) != 0) launcher_model_set_rom(m, path);
  // A file the loader refuses is neither cached nor handed to the generator,
  // and nor is one the generator itself would refuse (its check asked anew:
  // the file may have changed since it was chosen).
  if (m->rom_loaded && m->rom_refused) {
    put(m->error_text, sizeof m->error_text, m->rom_refusal);
    return;
  }
  if (!lm_generate_accepts(m)) {
    put(m->error_text, sizeof m->error_text, m->generate_refusal);
    return;
  }
  lm_persist_setup_sidecars(m);
  start_job(m, kPrepPrepare, path, "", or_text(m->host.generate_status, "Preparing disc image…"));
}

// The optimise and video-timing rebuilds: a confirmation, then the job on
// the ROM path.
namespace {

// Describes one confirmed build through pointers to members, so the same three functions serve
// both kinds. The model and host are supplied at the call, as in m->*b.open_flag.
struct ConfirmedBuild {
  uint8_t LauncherModel::*open_flag;
  LauncherPathStepFn RecompLauncherCConfig::*callback;  // the host's step
  int kind;
  const char *no_rom, *title;
  const char *RecompLauncherCConfig::*status;  // the host's text
  const char *default_status;
};
const ConfirmedBuild kPgo = {&LauncherModel::pgo_confirm_open, &RecompLauncherCConfig::optimise, kPrepOptimise,
                             "Select a disc image before optimizing FMV.", "Optimize FMV Playback",
                             &RecompLauncherCConfig::optimise_status, "Optimizing FMV (instrument → train → rebuild)…"};
const ConfirmedBuild kFmvTiming = {&LauncherModel::fmv_timing_confirm_open, &RecompLauncherCConfig::video_timing,
                                   kPrepVideoTiming, "Select a disc image before applying FMV timing.",
                                   "Apply FMV Timing Opt", &RecompLauncherCConfig::video_timing_status,
                                   "Regenerating sources and rebuilding…"};

void confirm_request(LauncherModel *m, const ConfirmedBuild &b) {
  if (m && !m->job_running && m->host.*b.callback) m->*b.open_flag = 1;
}
void confirm_cancel(LauncherModel *m, const ConfirmedBuild &b) {
  if (m) m->*b.open_flag = 0;
}
void confirm_accept(LauncherModel *m, const ConfirmedBuild &b) {
  if (!m) return;
  // The dialog closes before any check, so a refusal leaves its error text on the page rather than
  // behind an open question. The checks are repeated because the state may have changed since the
  // dialog opened.
  m->*b.open_flag = 0;
  if (m->job_running || !(m->host.*b.callback)) return;
  if (!m->rom_path[0]) {
    put(m->error_text, sizeof m->error_text, b.no_rom);
    return;
  }
  start_job(m, b.kind, m->rom_path, b.title, or_text(m->host.*b.status, b.default_status));
}

}  // namespace

void launcher_model_request_pgo_optimize(LauncherModel *m) { confirm_request(m, kPgo); }
void launcher_model_pgo_confirm_cancel(LauncherModel *m) { confirm_cancel(m, kPgo); }
void launcher_model_pgo_confirm_accept(LauncherModel *m) { confirm_accept(m, kPgo); }
void launcher_model_request_fmv_timing_optimize(LauncherModel *m) { confirm_request(m, kFmvTiming); }
void launcher_model_fmv_timing_confirm_cancel(LauncherModel *m) { confirm_cancel(m, kFmvTiming); }
void launcher_model_fmv_timing_confirm_accept(LauncherModel *m) { confirm_accept(m, kFmvTiming); }

void launcher_model_begin_bios_prepare(LauncherModel *m) {
  if (!m || m->job_running || !m->host.bios_prepare || !m->bios_path[0]) return;
  start_job(m, kPrepBios, m->bios_path, or_text(m->host.bios_prepare_title, "Prepare this BIOS"),
            or_text(m->host.bios_prepare_status, "Compiling your BIOS for this build…"));
}

int launcher_model_can_advance_toolchain(const LauncherModel *m) {
  if (!m || !m->toolchain_step) return 1;
  if (m->job_running) return 0;
  // An offered update counts until the player skips it or an install succeeds. While it is
  // pending, a finished toolchain step alone is not enough to move on.
  const bool pending = m->toolchain_update_available && !m->toolchain_update_skipped;
  if (!pending && m->toolchain_step_done) return 1;
  // A toolchain that is ready already needs neither a download nor a zip.
  if (!pending && m->host.toolchain_ready && m->host.toolchain_ready()) return 1;
  // What remains needs an install, so a source must exist. With an update pending, automatic
  // download off and no zip, the result is 0; skipping the update makes it 1 if the step was
  // already done.
  return m->toolchain_auto_download || m->toolchain_zip[0] ? 1 : 0;
}

void launcher_model_set_toolchain_zip(LauncherModel *m, const char *path) {
  if (!m || !path || !lm_path_fits(m, path)) return;
  put(m->toolchain_zip, sizeof m->toolchain_zip, path);
  m->error_text[0] = 0;
}

void launcher_model_skip_toolchain_update(LauncherModel *m) {
  // Skipping is possible only when a finished toolchain is there to fall back on; a first install
  // cannot be skipped this way.
  if (!m || !m->toolchain_step || !m->toolchain_step_done || !m->toolchain_update_available) return;
  m->toolchain_update_skipped = 1;
  m->setup_step = 1;
  put(m->status_text, sizeof m->status_text, "Keeping current toolchain — continue with BIOS and disc.");
  m->error_text[0] = 0;
}

void launcher_model_start_ensure_toolchain(LauncherModel *m) {
  if (!m || m->job_running) return;
  if (!m->toolchain_step) {
    m->toolchain_step_done = 1;
    m->setup_step = 1;
    return;
  }
  const bool pending = m->toolchain_update_available && !m->toolchain_update_skipped;
  if (!pending && m->toolchain_step_done) {
    use_existing_toolchain(m);
    return;
  }
  // Asks the host whether tools are already in place, so a first run with a usable toolchain needs
  // no job. A pending update still goes on to the install.
  if (!m->toolchain_step_done && m->host.toolchain_ready && m->host.toolchain_ready() && !pending) {
    use_existing_toolchain(m);
    return;
  }
  if (!m->host.toolchain_install) {
    put(m->error_text, sizeof m->error_text, "Toolchain install is not available in this build.");
    return;
  }
  if (!m->toolchain_auto_download && !m->toolchain_zip[0]) {
    put(m->error_text, sizeof m->error_text, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
    return;
  }
  const char *title = pending ? "Updating build tools…" : "Installing build tools…";
  const char *status = !m->toolchain_auto_download ? "Installing toolchain from zip…"
                       : pending                   ? "Downloading toolchain update…"
                                                   : "Downloading portable cmake/clang…";
  // Automatic download gives 2 for a pending update and 1 for a first install. With it off the
  // mode is 0 even for an update, since the chosen zip is then the source.
  const int mode = m->toolchain_auto_download ? (pending ? 2 : 1) : 0;
  // A zip chosen earlier is withheld when downloading is on, so the worker passes null instead of
  // a leftover path.
  start_job(m, kPrepToolchain, "", title, status, mode, m->toolchain_auto_download ? "" : m->toolchain_zip);
}

void launcher_model_poll_prepare_disc(LauncherModel *m) {
  if (!m || !m->job_running) return;
  // Moves one fiftieth of a turn per poll, so the spinner's speed follows the frame rate and it
  // stands still while no job runs.
  g_spinner += 0.02f;
  if (g_spinner > 1.0f) g_spinner = 0;
  int kind = 0, ok = 0;
  char output[512], error[256];
  {
    std::lock_guard<std::mutex> hold(g_prep_lock);
    // The record may have been released by launcher_job_join or belong to another model; its
    // result is then not this model's to take.
    if (g_prep_job.owner != m) return;
    if (g_prep_job.progress_updated) {
      if (g_prep_job.progress >= 0) m->job_progress = g_prep_job.progress;
      if (g_prep_job.progress_text[0]) put(m->status_text, sizeof m->status_text, g_prep_job.progress_text);
      g_prep_job.progress_updated = 0;
    }
    if (!g_prep_job.done) return;
    kind = g_prep_job.kind;
    ok = g_prep_job.succeeded;
    // Copied out because a finish function may start the next job, which clears the record while
    // these texts are still in use.
    put(output, sizeof output, g_prep_job.output);
    put(error, sizeof error, g_prep_job.error);
    g_prep_job.owner = nullptr;
  }
  join_worker();  // done is its last act: the join returns at once
  // Reset before the finish functions run: a chained rebuild sets job_running again, and clearing
  // it afterwards would stop that job from being polled.
  m->job_running = 0;
  m->job_progress = -1.0f;
  // Kinds that produce a file succeed only if they also name it. A rebuild returning 1 with an
  // empty output is therefore handled as failed.
  const bool with_output = ok && output[0];
  switch (kind) {
    case kPrepRebuild:
    case kPrepOptimise:
    case kPrepVideoTiming: finish_build(m, kind, with_output, output, error); break;
    case kPrepToolchain: finish_toolchain(m, ok, error); break;
    case kPrepBios: finish_bios(m, ok, error); break;
    default: finish_prepare(m, with_output, output, error); break;
  }
}

float launcher_job_spinner() { return g_spinner; }

bool launcher_job_thread_alive() { return g_prep_thread.joinable(); }

void launcher_job_join() {
  // Joined before taking the lock, because the worker needs that lock for its last step; waiting
  // while holding it would deadlock. Nothing cancels the host callback, so closing waits for it to
  // return.
  join_worker();
  std::lock_guard<std::mutex> hold(g_prep_lock);
  g_prep_job.owner = nullptr;  // a result nobody polled belongs to no model
}
