// Preparation jobs with fake host callbacks on the real worker thread:
// progress reaches the poll, failures show their text, a prepare chains the
// rebuild within one poll and ends with the relaunch action, and a second
// start while a job runs is refused. Also built with ThreadSanitizer.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "launcher/model/launcher_files.h"
#include "launcher/model/launcher_jobs.h"
#include "launcher/model/launcher_model.h"

namespace {

// A gate the fake callbacks report to and wait at, so that each test step
// sees a known state of the worker without any timing.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool reported = false, open = false;
  int calls = 0;
  std::string input;
  void report() {
    std::lock_guard<std::mutex> l(mu);
    reported = true;
    cv.notify_all();
  }
  void wait_reported() {
    std::unique_lock<std::mutex> l(mu);
    cv.wait(l, [this] { return reported; });
  }
  void release() {
    std::lock_guard<std::mutex> l(mu);
    open = true;
    cv.notify_all();
  }
  void wait_open() {
    std::unique_lock<std::mutex> l(mu);
    cv.wait(l, [this] { return open; });
  }
};
Gate *g_gate;

int fake_generate(const char *in, char *out, size_t cap, char *, size_t, LauncherProgressFn progress, void *job) {
  {
    std::lock_guard<std::mutex> l(g_gate->mu);
    g_gate->calls++;
    g_gate->input = in;
  }
  progress(job, 0.5f, "Generating bank 02");
  progress(job, -1.0f, nullptr);  // a log line: no progress, no text
  g_gate->report();
  g_gate->wait_open();
  snprintf(out, cap, "%s", in);
  return 1;
}

int fake_rebuild(const char *, char *out, size_t cap, char *, size_t, LauncherProgressFn progress, void *job) {
  progress(job, 1.0f, "Exiting so the rebuild can run");
  snprintf(out, cap, "%s", "/build/recomp_deferred_rebuild.sh");
  return 1;
}

int fake_fail(const char *, char *, size_t, char *err, size_t cap, LauncherProgressFn, void *) {
  snprintf(err, cap, "%s", "ROM verification failed (wrong dump).");
  return 0;
}

int fake_empty_success(const char *, char *, size_t, char *, size_t, LauncherProgressFn, void *) { return 1; }
int fake_empty_failure_of_bios(const char *, char *, size_t, char *, size_t, LauncherProgressFn, void *) { return 0; }

int fake_toolchain(int mode, const char *zip, char *, size_t, LauncherProgressFn, void *) {
  char text[64];
  snprintf(text, sizeof text, "mode %d zip %s", mode, zip ? zip : "(none)");
  std::lock_guard<std::mutex> l(g_gate->mu);
  g_gate->input = text;
  return 1;
}

class Jobs : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kvl_jobs_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_NE(getcwd(saved_cwd_, sizeof saved_cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);  // the setup cache files land here
    lm_set_program_dir(dir_.c_str());
    m_ = std::make_unique<LauncherModel>();
    memset(m_.get(), 0, sizeof *m_);
    snprintf(m_->rom_path, sizeof m_->rom_path, "%s/game.sfc", dir_.c_str());
    m_->rom_loaded = 1;
    m_->job_host = 1;
    gate_ = std::make_unique<Gate>();
    g_gate = gate_.get();
  }
  void TearDown() override {
    launcher_job_join();
    lm_set_program_dir(nullptr);
    ASSERT_EQ(chdir(saved_cwd_), 0);
    const std::string rm = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(rm.c_str()), 0);
  }
  // Polls until the running job's result was taken.
  void poll_until_idle() {
    while (m_->job_running) launcher_model_poll_prepare_disc(m_.get());
  }
  std::string dir_;
  char saved_cwd_[1024];
  std::unique_ptr<LauncherModel> m_;
  std::unique_ptr<Gate> gate_;
};

TEST_F(Jobs, ProgressReachesThePollAndASecondStartIsRefused) {
  m_->host.generate = fake_generate;
  m_->host.generate_status = "Generating sources…";
  m_->host.generate_done_status = "Sources generated. Rebuild manually, then relaunch.";
  launcher_model_start_prepare_disc(m_.get(), m_->rom_path);
  ASSERT_TRUE(m_->job_running);
  EXPECT_STREQ(m_->status_text, "Generating sources…");
  EXPECT_LT(m_->job_progress, 0.0f);
  gate_->wait_reported();
  launcher_model_poll_prepare_disc(m_.get());
  EXPECT_FLOAT_EQ(m_->job_progress, 0.5f);  // the later -1 left the bar as it was
  EXPECT_STREQ(m_->status_text, "Generating bank 02");
  EXPECT_TRUE(m_->job_running);
  // Every start while the job runs does nothing.
  m_->host.rebuild = fake_rebuild;
  m_->toolchain_step = 1;
  m_->host.toolchain_install = fake_toolchain;
  m_->toolchain_auto_download = 1;
  launcher_model_start_rebuild(m_.get());
  launcher_model_start_prepare_disc(m_.get(), m_->rom_path);
  launcher_model_start_ensure_toolchain(m_.get());
  EXPECT_STREQ(m_->status_text, "Generating bank 02");
  gate_->release();
  poll_until_idle();
  EXPECT_EQ(gate_->calls, 1);
  EXPECT_EQ(gate_->input, m_->rom_path);
  EXPECT_EQ(m_->prepared, 1);
  EXPECT_STREQ(m_->status_text, "Sources generated. Rebuild manually, then relaunch.");
  EXPECT_EQ(m_->action, kActionNone);
  EXPECT_FALSE(launcher_job_thread_alive());
}

TEST_F(Jobs, APrepareChainsTheRebuildInOnePollAndEndsWithRelaunch) {
  m_->host.generate = fake_generate;
  m_->host.rebuild = fake_rebuild;
  m_->rebuild_offered = 1;
  m_->rebuild_relaunches = 1;
  m_->host.rebuild_status = "Scheduling rebuild…";
  gate_->release();
  launcher_model_start_prepare_disc(m_.get(), m_->rom_path);
  gate_->wait_reported();
  // Poll until the prepare's result is taken: the same poll starts the rebuild.
  while (m_->job_running && !strstr(m_->status_text, "Scheduling")) launcher_model_poll_prepare_disc(m_.get());
  ASSERT_TRUE(m_->job_running);
  EXPECT_STREQ(m_->status_text, "Scheduling rebuild…");
  EXPECT_EQ(m_->prepared, 0);
  poll_until_idle();
  EXPECT_EQ(m_->action, kActionRelaunch);
  EXPECT_STREQ(m_->status_text, "Build complete — restarting…");
  EXPECT_STREQ(m_->prepared_output, "/build/recomp_deferred_rebuild.sh");
  EXPECT_EQ(m_->prepared, 1);
  EXPECT_STREQ(m_->error_text, "");
}

TEST_F(Jobs, FailuresShowTheirTextOrTheDefault) {
  struct Case {
    LauncherPathStepFn generate, rebuild;
    bool start_rebuild;
    const char *error;
  } cases[] = {
      {fake_fail, nullptr, false, "ROM verification failed (wrong dump)."},
      {fake_empty_success, nullptr, false, "Disc prepare failed."},  // success without an output
      {nullptr, fake_empty_success, true, "Rebuild failed."},
      {nullptr, fake_fail, true, "ROM verification failed (wrong dump)."},
  };
  for (const Case &c : cases) {
    m_->host.generate = c.generate;
    m_->host.rebuild = c.rebuild;
    m_->host.prepare = nullptr;
    snprintf(m_->status_text, sizeof m_->status_text, "%s", "stale");
    if (c.start_rebuild) launcher_model_start_rebuild(m_.get());
    else launcher_model_start_prepare_disc(m_.get(), m_->rom_path);
    ASSERT_TRUE(m_->job_running) << c.error;
    poll_until_idle();
    EXPECT_STREQ(m_->error_text, c.error);
    EXPECT_STREQ(m_->status_text, "");
    EXPECT_EQ(m_->prepared, 0);
    EXPECT_EQ(m_->action, kActionNone);
  }
}

TEST_F(Jobs, StartChecksAndTheToolchainStep) {
  // No rebuild callback: nothing starts. An empty ROM path says why.
  launcher_model_start_rebuild(m_.get());
  EXPECT_FALSE(m_->job_running);
  m_->host.rebuild = fake_rebuild;
  m_->rom_path[0] = 0;
  launcher_model_start_rebuild(m_.get());
  EXPECT_FALSE(m_->job_running);
  EXPECT_STREQ(m_->error_text, "Select a ROM before rebuilding.");
  // A refused thread leaves no job running.
  snprintf(m_->rom_path, sizeof m_->rom_path, "%s", "/roms/game.sfc");
  g_prep_thread_refuse = true;
  launcher_model_start_rebuild(m_.get());
  g_prep_thread_refuse = false;
  EXPECT_FALSE(m_->job_running);
  EXPECT_STREQ(m_->error_text, "Failed to start prepare thread.");
  // The toolchain: without download or zip it asks for one; with a pending
  // update it downloads in mode 2 and the step ends ready.
  m_->toolchain_step = 1;
  m_->host.toolchain_install = fake_toolchain;
  EXPECT_EQ(launcher_model_can_advance_toolchain(m_.get()), 0);
  launcher_model_start_ensure_toolchain(m_.get());
  EXPECT_STREQ(m_->error_text, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
  // A toolchain that is ready already lets the page go on, unless an update waits.
  m_->host.toolchain_ready = [] { return 1; };
  EXPECT_EQ(launcher_model_can_advance_toolchain(m_.get()), 1);
  m_->toolchain_update_available = 1;
  EXPECT_EQ(launcher_model_can_advance_toolchain(m_.get()), 0);
  m_->toolchain_update_available = 0;
  m_->host.toolchain_ready = nullptr;
  m_->toolchain_step_done = 1;
  m_->toolchain_update_available = 1;
  m_->toolchain_auto_download = 1;
  launcher_model_start_ensure_toolchain(m_.get());
  ASSERT_TRUE(m_->job_running);
  EXPECT_STREQ(m_->job_title, "Updating build tools…");
  poll_until_idle();
  EXPECT_EQ(gate_->input, "mode 2 zip (none)");
  EXPECT_STREQ(m_->status_text, "Build tools ready — continue with BIOS and disc.");
  EXPECT_EQ(m_->toolchain_update_available, 0);
  EXPECT_EQ(m_->setup_step, 1);
  // Ready and nothing pending: the existing toolchain is used without a job.
  launcher_model_start_ensure_toolchain(m_.get());
  EXPECT_FALSE(m_->job_running);
  EXPECT_STREQ(m_->status_text, "Using existing portable toolchain.");
  // A zip install passes mode 0 and the zip to the host.
  m_->toolchain_step_done = 0;
  m_->toolchain_auto_download = 0;
  snprintf(m_->toolchain_zip, sizeof m_->toolchain_zip, "%s", "/dl/pack.zip");
  launcher_model_start_ensure_toolchain(m_.get());
  ASSERT_TRUE(m_->job_running);
  EXPECT_STREQ(m_->status_text, "Installing toolchain from zip…");
  poll_until_idle();
  EXPECT_EQ(gate_->input, "mode 0 zip /dl/pack.zip");
}

TEST_F(Jobs, AResultIsTakenOnlyByTheModelThatStartedIt) {
  m_->host.generate = fake_generate;
  launcher_model_start_prepare_disc(m_.get(), m_->rom_path);
  gate_->release();
  LauncherModel other;
  memset(&other, 0, sizeof other);
  other.job_running = 1;
  launcher_model_poll_prepare_disc(&other);
  EXPECT_TRUE(other.job_running);  // not its job
  poll_until_idle();
  EXPECT_EQ(m_->prepared, 1);
}

TEST_F(Jobs, TheSpinnerStepsAndWrapsPastOne) {
  m_->host.generate = fake_generate;
  launcher_model_start_prepare_disc(m_.get(), m_->rom_path);
  EXPECT_FLOAT_EQ(launcher_job_spinner(), 0.0f);
  float last = 0;
  int polls = 0;
  while (launcher_job_spinner() >= last) {
    last = launcher_job_spinner();
    launcher_model_poll_prepare_disc(m_.get());
    ++polls;
  }
  // 50 steps of 0.02 reach 1.0 (give or take a rounding); the next passes it.
  EXPECT_GE(polls, 50);
  EXPECT_LE(polls, 51);
  EXPECT_FLOAT_EQ(launcher_job_spinner(), 0.0f);
  gate_->release();
  poll_until_idle();
}

TEST_F(Jobs, TheOptimiseAndVideoTimingRebuildsAskFirst) {
  struct Case {
    LauncherPathStepFn RecompLauncherCConfig::*callback;
    uint8_t LauncherModel::*open_flag;
    void (*request)(LauncherModel *);
    void (*accept)(LauncherModel *);
    const char *no_rom, *title, *status, *done;
  } cases[] = {
      {&RecompLauncherCConfig::optimise, &LauncherModel::pgo_confirm_open, launcher_model_request_pgo_optimize,
       launcher_model_pgo_confirm_accept, "Select a disc image before optimizing FMV.", "Optimize FMV Playback",
       "Optimizing FMV (instrument → train → rebuild)…", "FMV optimize complete."},
      {&RecompLauncherCConfig::video_timing, &LauncherModel::fmv_timing_confirm_open,
       launcher_model_request_fmv_timing_optimize, launcher_model_fmv_timing_confirm_accept,
       "Select a disc image before applying FMV timing.", "Apply FMV Timing Opt",
       "Regenerating sources and rebuilding…", "FMV timing applied."},
  };
  LauncherModel &m = *m_;
  for (const Case &c : cases) {
    m.host.*c.callback = nullptr;
    c.request(m_.get());
    EXPECT_EQ(m.*c.open_flag, 0);  // not offered
    m.host.*c.callback = fake_rebuild;
    c.request(m_.get());
    EXPECT_EQ(m.*c.open_flag, 1);
    const std::string rom = m_->rom_path;
    m_->rom_path[0] = 0;
    c.accept(m_.get());
    EXPECT_EQ(m.*c.open_flag, 0);
    EXPECT_STREQ(m_->error_text, c.no_rom);
    EXPECT_FALSE(m_->job_running);
    snprintf(m_->rom_path, sizeof m_->rom_path, "%s", rom.c_str());
    c.accept(m_.get());
    ASSERT_TRUE(m_->job_running);
    EXPECT_STREQ(m_->job_title, c.title);
    EXPECT_STREQ(m_->status_text, c.status);
    poll_until_idle();
    EXPECT_STREQ(m_->status_text, c.done);
    EXPECT_EQ(m_->action, kActionNone);
  }
}


int fake_bios_ok(const char *in, char *out, size_t cap, char *, size_t, LauncherProgressFn, void *) {
  {
    std::lock_guard<std::mutex> l(g_gate->mu);
    g_gate->input = in;
  }
  snprintf(out, cap, "%s", in);
  return 1;
}

// The BIOS-prepare job: the host's callback gets the BIOS path; success
// keeps a pending swap and says "BIOS ready." (or the host's text), failure
// puts the previous BIOS back and says the host's reason or "BIOS prepare
// failed."; either way a wizard that asked for it opens again on step 1.
TEST_F(Jobs, TheBiosPrepareJobEndsReadyOrFailed) {
  struct Case {
    LauncherPathStepFn fn;
    const char *ready_text;
    const char *status, *error, *bios_after;
  } cases[] = {
      {fake_bios_ok, nullptr, "BIOS ready.", "", "/bios/new.bin"},
      {fake_bios_ok, "Your BIOS is ready.", "Your BIOS is ready.", "", "/bios/new.bin"},
      {fake_fail, nullptr, "", "ROM verification failed (wrong dump).", "/bios/old.bin"},
      {fake_empty_failure_of_bios, nullptr, "", "BIOS prepare failed.", "/bios/old.bin"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.status[0] ? c.status : c.error);
    m_->host.bios_prepare = c.fn;
    m_->host.bios_ready_text = c.ready_text;
    snprintf(m_->bios_path, sizeof m_->bios_path, "%s", "/bios/new.bin");
    snprintf(m_->bios_previous_path, sizeof m_->bios_previous_path, "%s", "/bios/old.bin");
    m_->bios_swap_pending = 1;
    m_->bios_regen_from_wizard = 1;
    m_->setup_open = 0;
    m_->error_text[0] = 0;
    gate_->input.clear();
    launcher_model_begin_bios_prepare(m_.get());
    ASSERT_TRUE(m_->job_running);
    EXPECT_STREQ(m_->job_title, "Prepare this BIOS");
    EXPECT_STREQ(m_->status_text, "Compiling your BIOS for this build…");
    poll_until_idle();
    EXPECT_STREQ(m_->status_text, c.status);
    EXPECT_STREQ(m_->error_text, c.error);
    EXPECT_STREQ(m_->job_title, "");
    EXPECT_STREQ(m_->bios_path, c.bios_after);
    EXPECT_EQ(m_->bios_swap_pending, 0);
    EXPECT_EQ(m_->setup_open, 1);
    EXPECT_EQ(m_->setup_step, 1);
    EXPECT_EQ(m_->bios_regen_from_wizard, 0);
    if (c.fn == fake_bios_ok) {
      EXPECT_EQ(gate_->input, "/bios/new.bin");
    }
  }
  // Without a callback or a BIOS path nothing starts.
  m_->host.bios_prepare = nullptr;
  launcher_model_begin_bios_prepare(m_.get());
  EXPECT_FALSE(m_->job_running);
  m_->host.bios_prepare = fake_bios_ok;
  m_->bios_path[0] = 0;
  launcher_model_begin_bios_prepare(m_.get());
  EXPECT_FALSE(m_->job_running);
}

// Skipping a toolchain update: only with the step offered, the toolchain
// ready and an update waiting; the setup goes on to its next step.
TEST_F(Jobs, SkippingAToolchainUpdate) {
  const struct {
    uint8_t step, done, update;
    bool skipped;
  } cases[] = {{1, 1, 1, true}, {0, 1, 1, false}, {1, 0, 1, false}, {1, 1, 0, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << (int)c.step << (int)c.done << (int)c.update);
    m_->toolchain_step = c.step;
    m_->toolchain_step_done = c.done;
    m_->toolchain_update_available = c.update;
    m_->toolchain_update_skipped = 0;
    m_->setup_step = 0;
    snprintf(m_->error_text, sizeof m_->error_text, "%s", "old");
    snprintf(m_->status_text, sizeof m_->status_text, "%s", "old");
    launcher_model_skip_toolchain_update(m_.get());
    EXPECT_EQ(m_->toolchain_update_skipped, c.skipped ? 1 : 0);
    EXPECT_EQ(m_->setup_step, c.skipped ? 1 : 0);
    EXPECT_STREQ(m_->status_text, c.skipped ? "Keeping current toolchain — continue with BIOS and disc." : "old");
    EXPECT_STREQ(m_->error_text, c.skipped ? "" : "old");
  }
  // A skipped update no longer holds the step back.
  m_->toolchain_step = m_->toolchain_step_done = m_->toolchain_update_available = 1;
  m_->toolchain_update_skipped = 0;
  EXPECT_EQ(launcher_model_can_advance_toolchain(m_.get()), 0);
  launcher_model_skip_toolchain_update(m_.get());
  EXPECT_EQ(launcher_model_can_advance_toolchain(m_.get()), 1);
  launcher_model_skip_toolchain_update(nullptr);
}

}  // namespace
