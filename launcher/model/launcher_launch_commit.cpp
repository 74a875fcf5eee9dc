// The launch preparation job: a mod provider's commit of the player's
// selection for the chosen game file, run on a worker thread while the
// launcher keeps drawing, then collected; and the check that arms it.
#include "launcher/model/launcher_launch_commit.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_text.h"
#include "mods/mod_provider.h"

namespace {

const char kModFailed[] = "The mod operation failed.";

// Bounded copy: at most cap - 1 characters, always terminated.
// A text cut to fit its field (a commit's error is longer than the page's).
void put(char *dst, size_t cap, const char *src) { lm_copy(dst, cap, src); }

void commit_worker(LauncherModCommitJob *job) {
  try {
    job->ok = job->commit(job->user, job->rom_path.c_str()) != 0;
    if (!job->ok) {
      const char *e = job->last_error ? job->last_error(job->user) : nullptr;
      put(job->error, sizeof job->error, e && *e ? e : kModFailed);
    }
  } catch (...) {
    job->ok = false;
    launch_commit_caught(job->error, sizeof job->error, "The mod operation raised an exception.");
  }
  job->done.store(true, std::memory_order_release);
}

}  // namespace

const char *launch_commit_provider_error(const RecompLauncherCModProvider *mp) {
  const char *e = mp && mp->error ? mp->error(mp->user) : nullptr;
  return e && *e ? e : kModFailed;
}

void launch_commit_caught(char *dst, size_t cap, const char *other) {
  try {
    throw;
  } catch (const std::exception &ex) {
    put(dst, cap, *ex.what() ? ex.what() : kModFailed);
  } catch (...) {
    put(dst, cap, other);
  }
}

void launch_commit_arm(LauncherModCommitJob *job, const RecompLauncherCModProvider *mp, const char *rom,
                       bool start_requested) {
  job->rom_path = rom ? rom : "";
  job->user = mp->user;
  job->commit = mp->commit;
  job->last_error = mp->error;
  job->error[0] = 0;
  job->ok = false;
  job->done.store(false, std::memory_order_relaxed);
  job->active = true;
  job->start_requested = start_requested;
}

void launch_commit_start(LauncherModCommitJob *job) {
  job->start_requested = false;
  try {
    job->thread = std::thread(commit_worker, job);
  } catch (...) {
    job->ok = false;
    launch_commit_caught(job->error, sizeof job->error, kModFailed);
    job->done.store(true, std::memory_order_release);
  }
}

void launch_commit_show_failure(LauncherModCommitJob *job, LauncherModel *m) {
  put(m->mod_error, sizeof m->mod_error, job->check_error[0] ? job->check_error : job->error);
  launcher_model_set_view(m, kViewMods);
}

bool launch_commit_collect(LauncherModCommitJob *job, LauncherModel *m, uint8_t *close_requested) {
  if (job->thread.joinable()) job->thread.join();
  job->active = false;
  if (job->close_when_done || *close_requested) {
    *close_requested = 1;
    return true;
  }
  if (!job->ok) {
    put(m->mod_error, sizeof m->mod_error, job->error);
    launcher_model_set_view(m, kViewMods);
  } else {
    m->mod_error[0] = 0;
    if (job->launch_when_done) {
      m->action = kActionPlay;
      return true;
    }
  }
  return *close_requested || m->action != kActionNone;
}

bool launch_commit_check(LauncherModCommitJob *job, LauncherModel *m) {
  const char *rom = launcher_model_effective_rom_path(m);
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  if (m->opened_in_game || !mp || !mp->flags.async_commit || !mp->commit || !mp->commit_status ||
      !mp->commit_generation || !rom || !*rom)
    return false;
  // A failed check is not repeated until the game file or the provider
  // changes.
  if (job->check_failed && job->check_valid && job->check_provider == mp && job->check_rom_path == rom)
    return false;
  bool generation_read = false;
  try {
    const uint64_t g = mp->commit_generation(mp->user);
    generation_read = true;
    if (job->check_valid && job->check_provider == mp && job->check_rom_path == rom && job->check_generation == g)
      return false;
    job->check_rom_path = rom;
    job->check_provider = mp;
    job->check_failed = false;
    job->check_error[0] = 0;
    job->check_generation = g;
    job->check_valid = true;
    const int status = mp->commit_status(mp->user, rom);
    if (status == 1) {
      m->mod_error[0] = 0;
      return false;
    }
    if (status == 0) {
      job->launch_when_done = false;
      launch_commit_arm(job, mp, rom, false);
      return true;
    }
    put(job->check_error, sizeof job->check_error, launch_commit_provider_error(mp));
  } catch (...) {
    launch_commit_caught(job->check_error, sizeof job->check_error,
                         "The mod preparation callback raised an exception.");
    job->check_failed = true;
  }
  if (job->check_failed && !generation_read) {
    job->check_rom_path = rom;
    job->check_provider = mp;
    job->check_generation = 0;
    job->check_valid = true;
  }
  launch_commit_show_failure(job, m);
  return false;
}

namespace {

// The host's check at PLAY: false when the game cannot start, with its
// reason shown (the launcher stays open).
bool host_lets_play(LauncherModel *m, const char *rom) {
  if (!m->host.play_check) return true;
  char why[sizeof m->play_refusal] = "";
  try {
    if (m->host.play_check(rom, why, sizeof why)) {
      m->play_refusal[0] = 0;
      m->play_refusal_open = 0;
      return true;
    }
    put(m->play_refusal, sizeof m->play_refusal, why[0] ? why : "The game cannot start.");
  } catch (...) {
    launch_commit_caught(m->play_refusal, sizeof m->play_refusal, "The start check raised an exception.");
  }
  m->play_refusal_open = 1;
  return false;
}

}  // namespace

void launch_commit_close_in_game(LauncherModel *m) {
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  if (mp && mp->commit) {
    const char *rom = launcher_model_effective_rom_path(m);
    try {
      if (!mp->commit(mp->user, rom ? rom : "")) put(m->mod_error, sizeof m->mod_error, launch_commit_provider_error(mp));
    } catch (...) {
      launch_commit_caught(m->mod_error, sizeof m->mod_error, "The mod operation raised an exception.");
    }
  }
  m->action = kActionPlay;  // the game resumes whatever the commit gave
}

// PLAY: without a mod provider (this title) the launcher ends and the game
// starts, once the host's own check (its mod plan) lets it; a refusal keeps
// the launcher open with the reason. A provider first commits the player's
// mod selection: here at once
// when it is synchronous (or the launcher runs in game), else as the frame
// loop's preparation job; a failure keeps the launcher open on the Mods page
// with the provider's text. Outside the frame loop (no job record) the
// commit runs here and a failure only leaves its text.
void launch_commit_play(LauncherModel *m, LauncherModCommitJob *job) {
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  const char *r = launcher_model_effective_rom_path(m);
  const char *rom = r ? r : "";
  if (job && job->active) return;
  if (job) {
    job->check_failed = false;
    job->check_error[0] = 0;
  }
  if (!mp || !mp->commit) {
    m->mod_error[0] = 0;
    if (host_lets_play(m, rom)) m->action = kActionPlay;
    return;
  }
  char *err = job ? job->check_error : m->mod_error;
  const size_t cap = job ? sizeof job->check_error : sizeof m->mod_error;
  try {
    if (!job || m->opened_in_game || !mp->flags.async_commit) {
      if (mp->commit(mp->user, rom)) {
        m->mod_error[0] = 0;
        m->action = kActionPlay;
        return;
      }
      snprintf(err, cap, "%s", launch_commit_provider_error(mp));
    } else if (!mp->commit_status || !mp->commit_generation) {
      job->launch_when_done = true;
      launch_commit_arm(job, mp, rom, true);
      return;
    } else {
      const uint64_t g = mp->commit_generation(mp->user);
      job->check_rom_path = rom;
      job->check_provider = mp;
      job->check_generation = g;
      job->check_valid = true;
      const int status = mp->commit_status(mp->user, rom);
      if (status == 1) {
        m->mod_error[0] = 0;
        m->action = kActionPlay;
        return;
      }
      if (status == 0) {
        job->launch_when_done = true;
        launch_commit_arm(job, mp, rom, true);
        return;
      }
      snprintf(err, cap, "%s", launch_commit_provider_error(mp));
    }
  } catch (...) {
    launch_commit_caught(err, cap, "The mod preparation callback raised an exception.");
    if (job) job->check_failed = true;
  }
  if (job) launch_commit_show_failure(job, m);
}
