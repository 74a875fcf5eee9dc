// BIOS confirmation and the setup wizard: asking for a BIOS path through
// the host's check, the confirmation and its swap, the setup chain's next
// step, and the gates for finishing setup, PLAY and netplay.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_model_setup.h"
#include "launcher_test_util.h"
#include "support/test_files.h"

namespace {

// The host's simple BIOS check, answering what the test sets.
struct FakeCheck {
  // The defaults describe a check that ran and found a usable BIOS with nothing to regenerate. ran
  // becomes the return value, and the other two go into the result block.
  int ran = 1, usable = 1, regen = 0;
  const char *status = "";
  // Lets a test show that a request ended before the check was reached.
  int calls = 0;
} g_check;

// The path is ignored, so the answer depends on g_check alone and stays the same for both BIOS
// files until a test changes it.
int fake_check(const char *, LauncherBiosCheck *out, int) {
  g_check.calls++;
  out->usable = g_check.usable;
  out->needs_regeneration = g_check.regen;
  snprintf(out->status, sizeof out->status, "%s", g_check.status);
  return g_check.ran;
}

int g_toolchain_ready = 0;
int toolchain_ready() { return g_toolchain_ready; }

// A prepare callback that must never run in these tests.
int never_step(const char *, char *, size_t, char *, size_t, LauncherProgressFn, void *) {
  // This marks the test as failed without ending it, and the 0 then goes back to the model as the
  // callback's result.
  ADD_FAILURE() << "a preparation started";
  return 0;
}

// Tests adjust cfg_, call build() to set up the model from it, and then change model fields
// directly to reach the state they need. The check and toolchain answers are globals, because the
// host callbacks are plain functions.
class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chdir(dir_.path.c_str()), 0);
    // The globals outlive a test, so they are reset here to keep one test's answers out of the
    // next.
    g_check = FakeCheck{};
    g_toolchain_ready = 0;
    bios_a_ = dir_.path + "/Bios_A.bin";
    bios_b_ = dir_.path + "/retail.bin";
    ASSERT_TRUE(write_text_file(bios_a_, "a"));
    ASSERT_TRUE(write_text_file(bios_b_, "b"));
    cfg_.system_name = "PLAYSTATION";
    cfg_.bios_needed = 1;
    cfg_.bios_check = fake_check;
  }
  // Call it again after changing cfg_, and set fields or host callbacks on the model after it. Of
  // the fake check only the call count is reset, so answers such as regen = 1 carry over into the
  // rebuilt model.
  void build() {
    build_model(m_.get(), cfg_, nullptr, nullptr);
    launcher_model_set_rom(m_.get(), "");
    g_check.calls = 0;
  }
  // A loaded, accepted disc with a usable BIOS: every gate open.
  void open_all() {
    // The fields are written directly instead of loading a disc, so each gate can be tested by
    // undoing one condition at a time.
    build();
    LauncherModel &m = *m_;
    m.rom_loaded = 1;
    snprintf(m.rom_path, sizeof m.rom_path, "%s", "/games/quest.cue");
    snprintf(m.rom_size_label, sizeof m.rom_size_label, "%s", "600.00 MB (4800 Mbit)");
    // Verdict 1 is an accepted disc. The cases use 0 for not recognised, 2 for accepted with
    // warnings and 3 for refused.
    m.disc.verdict = 1;
    m.disc.tracks_ok = 1;
    snprintf(m.disc.identity, sizeof m.disc.identity, "%s", "SLUS-00001");
    m.uses_bios = 1;
    m.bios_ok = 1;
    m.bios_needs_rebuild = 0;
    m.host.bios_name = nullptr;
    snprintf(m.bios_path, sizeof m.bios_path, "%s", bios_a_.c_str());
    m.netplay_enabled = 1;
    m.setup_enabled = 1;
    m.job_running = 0;
  }
  TempDir dir_{"setup"};
  // Declared after dir_, so it is destroyed before the temporary directory is.
  CwdGuard cwd_;
  std::string bios_a_, bios_b_;
  RecompLauncherCConfig cfg_ = snes_config();
  std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};

// The four gates weigh the same state differently. A BIOS that needs regeneration sets the
// blocking flag, yet can_launch still answers 1. An unknown size stops PLAY but not finishing
// setup. Disc warnings stop netplay alone, and failed tracks hold up setup only while netplay is
// enabled.
TEST_F(Setup, TheGatesForPlayFinishingSetupAndNetplay) {
  TempDir set("setup_set");
  const std::string one = set.path + "/one.cue";
  ASSERT_TRUE(write_text_file(one, "disc"));
  // Static storage lets the capture-free lambdas below name the array.
  static LauncherDiscRow rows[2];
  // The row borrows the buffer of one, which therefore has to outlive the calls that read the
  // table. The second row names a file that does not exist, which keeps the set incomplete.
  rows[0] = {1, nullptr, one.c_str()};
  rows[1] = {2, nullptr, "/no/such/two.cue"};
  struct Case {
    const char *name;
    std::function<void(LauncherModel &)> change;
    // Expected answers, in the order the loop asks: can_launch, bios_blocks_play,
    // can_finish_setup, netplay_disc_ok.
    int launch, blocks, finish, netplay;
  } cases[] = {
      {"all open", [](LauncherModel &) {}, 1, 0, 1, 1},
      {"a job runs", [](LauncherModel &m) { m.job_running = 1; }, 0, 0, 0, 1},
      {"nothing loaded", [](LauncherModel &m) { m.rom_loaded = 0; m.rom_path[0] = 0; }, 0, 0, 0, 0},
      {"size unknown", [](LauncherModel &m) { snprintf(m.rom_size_label, 8, "--"); }, 0, 0, 1, 1},
      {"disc refused", [](LauncherModel &m) { m.disc.verdict = 3; }, 0, 0, 0, 0},
      {"disc not recognised", [](LauncherModel &m) { m.disc.verdict = 0; }, 0, 0, 0, 0},
      {"disc with warnings", [](LauncherModel &m) { m.disc.verdict = 2; }, 1, 0, 1, 0},
      {"tracks off, netplay on", [](LauncherModel &m) { m.disc.tracks_ok = 0; }, 1, 0, 0, 0},
      {"tracks off, netplay off", [](LauncherModel &m) { m.disc.tracks_ok = 0; m.netplay_enabled = 0; }, 1, 0, 1, 0},
      {"no disc identity", [](LauncherModel &m) { m.disc.identity[0] = 0; }, 1, 0, 1, 0},
      {"BIOS not usable", [](LauncherModel &m) { m.bios_ok = 0; }, 0, 1, 0, 1},
      {"BIOS needs regeneration", [](LauncherModel &m) { m.bios_needs_rebuild = 1; }, 1, 1, 1, 1},
      {"named BIOS not usable", [](LauncherModel &m) { m.bios_ok = 0; m.host.bios_name = "scph1001.bin"; }, 0, 0, 0, 1},
      {"OpenBIOS not usable", [](LauncherModel &m) { m.bios_ok = 0; m.bios_path[0] = 0; }, 0, 0, 0, 1},
      {"no BIOS used", [](LauncherModel &m) { m.uses_bios = 0; m.bios_ok = 0; }, 1, 0, 1, 1},
      {"preparation outstanding", [](LauncherModel &m) { m.preparation_required = 1; }, 1, 0, 0, 1},
      {"preparation done", [](LauncherModel &m) { m.preparation_required = 1; m.prepared = 1; }, 1, 0, 1, 1},
      {"patch on without a file",
       [](LauncherModel &m) { m.rom_patch_offered = 1; m.settings.rom_patch_enabled = 1; }, 0, 0, 1, 1},
      {"a set not complete", [](LauncherModel &m) { m.disc_table = rows; m.disc_count = 2; }, 1, 0, 0, 1},
      {"cartridge unverified",
       [](LauncherModel &m) { m.profile = &kSystemProfileSnes; m.crc32_declared = 1; m.disc.verdict = 0; }, 0, 0, 1, 1},
      {"cartridge, nothing declared", [](LauncherModel &m) { m.profile = &kSystemProfileSnes; m.disc.verdict = 0; }, 1, 0,
       1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilding for each case stops one case's change from leaking into the next.
    open_all();
    c.change(*m_);
    EXPECT_EQ(launcher_model_can_launch(m_.get()), c.launch);
    EXPECT_EQ(launcher_model_bios_blocks_play(m_.get()), c.blocks);
    EXPECT_EQ(launcher_model_can_finish_setup(m_.get()), c.finish);
    EXPECT_EQ(launcher_model_netplay_disc_ok(m_.get()), c.netplay);
  }
  open_all();
  m_->netplay_enabled = 0;
  // Even a fully accepted disc gives 0 while netplay is switched off.
  EXPECT_EQ(launcher_model_netplay_disc_ok(m_.get()), 0);
  EXPECT_EQ(launcher_model_can_launch(nullptr), 0);
  EXPECT_EQ(launcher_model_can_finish_setup(nullptr), 0);
  // Finishing closes the wizard and clears its messages.
  open_all();
  m_->setup_open = 1;
  snprintf(m_->status_text, sizeof m_->status_text, "%s", "Preparing…");
  snprintf(m_->error_text, sizeof m_->error_text, "%s", "old");
  launcher_model_finish_setup(m_.get());
  EXPECT_EQ(m_->setup_open, 0);
  EXPECT_STREQ(m_->status_text, "");
  EXPECT_STREQ(m_->error_text, "");
  // Refused, it leaves the wizard open.
  open_all();
  m_->setup_open = 1;
  m_->bios_ok = 0;
  // Finishing applies the same gate as can_finish_setup, which answers 0 for an unusable BIOS, so
  // the call changes nothing about the open wizard.
  launcher_model_finish_setup(m_.get());
  EXPECT_EQ(m_->setup_open, 1);
}

// A null blocker has two meanings: regeneration is ready to start, or there is nothing to offer.
// can_start tells them apart, which is why each case checks both calls.
TEST_F(Setup, WhatBlocksRegeneratingABios) {
  TempDir set("setup_set");
  const std::string one = set.path + "/one.cue";
  ASSERT_TRUE(write_text_file(one, "disc"));
  static LauncherDiscRow rows[2];
  rows[0] = {1, nullptr, one.c_str()};
  rows[1] = {2, nullptr, "/no/such/two.cue"};
  struct Case {
    const char *name;
    std::function<void(LauncherModel &)> change;
    const char *blocker;  // null: none
    int can_start;
  } cases[] = {
      {"not needed", [](LauncherModel &m) { m.bios_needs_rebuild = 0; }, nullptr, 0},
      {"setup not offered", [](LauncherModel &m) { m.setup_enabled = 0; }, nullptr, 0},
      {"ready", [](LauncherModel &) {}, nullptr, 1},
      {"a job runs", [](LauncherModel &m) { m.job_running = 1; }, "Wait for the current job to finish", 0},
      {"the host prepares BIOSes", [](LauncherModel &m) { m.host.bios_prepare = never_step; m.host.prepare = nullptr; },
       nullptr, 1},
      {"no prepare callback", [](LauncherModel &m) { m.host.prepare = nullptr; },
       "Generate is unavailable (project/SDK not found)", 0},
      {"size unknown", [](LauncherModel &m) { snprintf(m.rom_size_label, 8, "--"); }, "Select a disc image first", 0},
      {"set incomplete", [](LauncherModel &m) { m.disc_table = rows; m.disc_count = 2; },
       "Locate every disc of the set first", 0},
      {"disc refused", [](LauncherModel &m) { m.disc.verdict = 3; }, "Disc image not accepted", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    open_all();
    m_->bios_needs_rebuild = 1;
    // Set before the case's change so that a case can take the callback away again. Either prepare
    // or bios_prepare is enough to start.
    m_->host.prepare = never_step;
    c.change(*m_);
    const char *got = launcher_model_setup_bios_regen_blocker(m_.get());
    // Null is turned into a word so that a mismatch prints readable text on both sides.
    EXPECT_STREQ(got ? got : "(none)", c.blocker ? c.blocker : "(none)");
    EXPECT_EQ(launcher_model_can_start_bios_regen(m_.get()), c.can_start);
  }
  open_all();
  EXPECT_EQ(launcher_model_setup_media_confirm_only(m_.get()), 0);  // no prepare callback
  // A generate callback alone makes the media step confirm-only; required preparation turns that
  // off again below.
  m_->host.generate = never_step;
  EXPECT_EQ(launcher_model_setup_media_confirm_only(m_.get()), 1);
  m_->preparation_required = 1;
  EXPECT_EQ(launcher_model_setup_media_confirm_only(m_.get()), 0);
  // The button text has a default even without a model.
  EXPECT_STREQ(launcher_model_bios_prepare_button(nullptr), "Prepare BIOS");
  EXPECT_STREQ(launcher_model_bios_prepare_title(m_.get()), "Prepare this BIOS");
}

// A request passes through several early exits before the path changes: same path, OpenBIOS, no
// check, refused file, confirmation needed. set_bios_path is used to put a starting path in place
// without that routing.
TEST_F(Setup, RequestingABiosPath) {
  // The same path again, in another letter case, does nothing.
  build();
  launcher_model_set_bios_path(m_.get(), bios_a_.c_str());
  // Clears the calls counted while the starting path was set, so that the zero expected below
  // belongs to the request alone.
  g_check = FakeCheck{};
  g_check.usable = 0;
  std::string upper = bios_a_;
  // The last 10 characters are exactly "Bios_A.bin", so the directory part keeps its case.
  upper.replace(upper.size() - 10, 10, "BIOS_A.BIN");
  launcher_model_request_bios_path(m_.get(), upper.c_str());
  EXPECT_EQ(g_check.calls, 0);
  EXPECT_EQ(std::string(m_->bios_path), bios_a_);
  // OpenBIOS while OpenBIOS is in use does nothing; with a BIOS set it
  // switches even when the check fails.
  build();
  launcher_model_request_bios_path(m_.get(), "");
  EXPECT_EQ(g_check.calls, 0);
  launcher_model_set_bios_path(m_.get(), bios_a_.c_str());
  g_check = FakeCheck{};
  g_check.ran = 0;
  launcher_model_request_bios_path(m_.get(), "");
  EXPECT_STREQ(m_->bios_path, "");
  // The choice is kept twice, in the model and in the settings, and both must be cleared.
  EXPECT_STREQ(m_->settings.bios_path, "");
  // A file that is not a BIOS is refused with the reason; the path stays.
  g_check = FakeCheck{};
  launcher_model_set_bios_path(m_.get(), bios_a_.c_str());
  g_check.usable = 0;
  // Here the check ran and said no, which is a firm refusal: no confirmation opens.
  launcher_model_request_bios_path(m_.get(), bios_b_.c_str());
  EXPECT_EQ(std::string(m_->bios_path), bios_a_);
  EXPECT_STREQ(m_->bios_note, "That file is not a usable BIOS.");
  EXPECT_EQ(m_->bios_confirm_open, 0);
  // A set candidate whose check fails is treated as needing regeneration.
  g_check.ran = 0;
  launcher_model_request_bios_path(m_.get(), bios_b_.c_str());
  // The check did not run this time, so its unusable answer does not count and the user is asked
  // instead of refused.
  EXPECT_EQ(m_->bios_confirm_open, 1);
  EXPECT_STREQ(m_->bios_note, "BIOS verification failed.");
  // A usable one is taken.
  g_check = FakeCheck{};
  // The rebuild gives the usable file a fresh model, without the confirmation opened just above.
  build();
  launcher_model_request_bios_path(m_.get(), bios_b_.c_str());
  EXPECT_EQ(std::string(m_->bios_path), bios_b_);
  // Without any check only the path is stored.
  cfg_.bios_check = nullptr;
  build();
  launcher_model_request_bios_path(m_.get(), bios_a_.c_str());
  EXPECT_EQ(std::string(m_->bios_path), bios_a_);
}

// A usable BIOS that needs regeneration is not simply taken. With the wizard closed it waits in
// bios_confirm_path; with the wizard open it goes in at once, and bios_previous_path keeps the way
// back.
TEST_F(Setup, ARetailBiosIsConfirmedBeforeItIsSwappedIn) {
  static const char kRegen[] =
      "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use OpenBIOS).";
  // Wizard closed: only the confirmation opens; the path is untouched.
  build();
  launcher_model_set_bios_path(m_.get(), bios_a_.c_str());
  g_check.regen = 1;
  launcher_model_request_bios_path(m_.get(), bios_b_.c_str());
  EXPECT_EQ(m_->bios_confirm_open, 1);
  EXPECT_EQ(std::string(m_->bios_confirm_path), bios_b_);
  EXPECT_EQ(std::string(m_->bios_path), bios_a_);
  EXPECT_STREQ(m_->bios_note, kRegen);
  // Accepted where nothing can prepare it (setup not offered): the swap is
  // given back.
  launcher_model_bios_confirm_accept(m_.get());
  EXPECT_EQ(m_->bios_confirm_open, 0);
  EXPECT_EQ(std::string(m_->bios_path), bios_a_);
  // Giving the swap back also ends it, so no pending swap is left over for later.
  EXPECT_EQ(m_->bios_swap_pending, 0);
  // Wizard open: the candidate goes in place with the previous path kept.
  build();
  launcher_model_set_bios_path(m_.get(), bios_a_.c_str());
  // g_check.regen is still 1 from the first part, so the open wizard is what sends this request
  // down the other route.
  m_->setup_open = 1;
  launcher_model_request_bios_path(m_.get(), bios_b_.c_str());
  EXPECT_EQ(m_->bios_confirm_open, 0);
  EXPECT_EQ(std::string(m_->bios_path), bios_b_);
  EXPECT_EQ(std::string(m_->bios_previous_path), bios_a_);
  EXPECT_EQ(m_->bios_swap_pending, 1);
  EXPECT_STREQ(m_->bios_note, kRegen);  // the refresh left no text of its own
  // Cancelling a regeneration the wizard asked for reopens the wizard.
  build();
  m_->setup_open = 0;
  // The confirmation state is set by hand, because a request made with the wizard closed would not
  // mark it as coming from the wizard.
  m_->bios_confirm_open = 1;
  m_->bios_regen_from_wizard = 1;
  snprintf(m_->bios_confirm_path, sizeof m_->bios_confirm_path, "%s", bios_b_.c_str());
  launcher_model_bios_confirm_cancel(m_.get());
  EXPECT_EQ(m_->setup_open, 1);
  EXPECT_EQ(m_->bios_regen_from_wizard, 0);
  EXPECT_EQ(m_->bios_confirm_open, 0);
  EXPECT_STREQ(m_->bios_confirm_path, "");
}

// Accepting the confirmation swaps the BIOS in and then picks the next setup step. The swap
// survives only when the toolchain is missing and preparation is required, since the wizard then
// opens at step 0 to supply what is needed. In the other three cases the old path returns.
TEST_F(Setup, TheSetupChainsNextStep) {
  struct Case {
    const char *name;
    int toolchain_step, ready, required;
    // A step of -1 means the wizard stays closed and its step is not compared.
    int open, step, swap_kept;
  } cases[] = {
      // The toolchain is missing and preparation is required: its step.
      {"toolchain missing, required", 1, 0, 1, 1, 0, 1},
      // The toolchain is missing otherwise: the swap is given back.
      {"toolchain missing", 1, 0, 0, 0, -1, 0},
      // Nothing to prepare with: the swap is given back, the media step.
      {"no toolchain step", 0, 0, 0, 1, 1, 0},
      {"toolchain ready", 1, 1, 0, 1, 1, 0},
  };
  cfg_.setup_required = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    g_check = FakeCheck{};
    // The three answers that differ between cases are set before build(), which reads the
    // configuration.
    cfg_.toolchain_services = c.toolchain_step;
    cfg_.setup_required_again = c.required;
    g_toolchain_ready = c.ready;
    build();
    m_->host.toolchain_ready = toolchain_ready;
    m_->toolchain_step_done = 0;
    // setup_required is on, so the wizard is closed explicitly; open, it would skip the
    // confirmation this test accepts.
    m_->setup_open = 0;
    launcher_model_set_bios_path(m_.get(), bios_a_.c_str());
    g_check.regen = 1;
    launcher_model_request_bios_path(m_.get(), bios_b_.c_str());
    ASSERT_EQ(m_->bios_confirm_open, 1);
    launcher_model_bios_confirm_accept(m_.get());
    EXPECT_EQ(m_->bios_confirm_open, 0);
    EXPECT_EQ(m_->setup_open, c.open);
    if (c.step >= 0) {
      EXPECT_EQ(m_->setup_step, c.step);
    }
    // The step counts as done only if the toolchain reported ready, not because the host has no
    // such step: the third case ends with 0.
    EXPECT_EQ(m_->toolchain_step_done, c.ready);
    EXPECT_EQ(std::string(m_->bios_path), c.swap_kept ? bios_b_ : bios_a_);
    // None of the four routes may start a job by itself.
    EXPECT_EQ(m_->job_running, 0);
  }
}

}  // namespace
