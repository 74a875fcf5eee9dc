// The launcher's entry: the picker self-test, the netplay hand-off, or one
// launcher run (window, settings, model, bindings, front end, commit and
// write-back) mapped to the result the host acts on.
#include "launcher/launcher_entry.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "launcher/launcher_backend.h"
#include "launcher/binds/launcher_binds.h"
#include "launcher/platform/launcher_boot_timing.h"
#include "launcher/launcher_entry_files.h"
#include "launcher/model/launcher_model.h"
#include "launcher/platform/launcher_pickers.h"
#include "launcher/platform/launcher_platform_sdl.h"
#include "launcher/model/launcher_records.h"
#include "launcher/model/launcher_settings_bridge.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/launcher_font_cache.h"
#include "mods/mod_provider.h"
#include "platform/platform.h"
#include "services/host_args.h"
#include "services/host_paths.h"

namespace {

// Carries one launcher call from the host to a result code. After the picker self-test, a launch
// record named in the environment goes through the host's netplay table. Otherwise a window opens,
// a model is built from the host's settings, the front end runs on it, and the edits are committed
// before the action becomes a number. The snapshot taken when the model opens must reach the close
// step, which passes it to the save beside the final values. The relaunch path sits in a
// file-level buffer so that the host can ask for it after the run has returned.
char g_last_relaunch_exe[512];

// Netplay table slots the hand-off calls.
constexpr int kSlotLaunchAccepted = 26, kSlotSessionFetch = 27, kSlotMatchError = 30, kSlotParseRecord = 118;

// A null buffer or zero size is skipped and a null text is written as an empty string. Text that
// does not fit is cut but still ends in a zero byte.
void write_out(char *out, size_t size, const char *text) {
  if (out && size)
    snprintf(out, size, "%s", text ? text : "");
}

// A null table gives a null callable, so one test at the caller covers both a missing table and an
// empty slot. The cast checks nothing: Fn must be the signature the host stored at n.
template <typename Fn>
Fn slot(const RecompLauncherCNetplayCallbacks *t, int n) {
  return t ? reinterpret_cast<Fn>(t->slots[n]) : nullptr;
}

// The hand-off of a launch record the host negotiated elsewhere: 0 handed
// off, 1 failed (no window opens either way). A record path longer than the
// host keeps any path is refused whole, with no status file: one written
// beside a cut path would land beside another file.
int netplay_handoff(const char *env_value, LauncherSettings *settings, RecompLauncherCConfig *config,
                    const char *rom, char *out, size_t out_size) {
  // The value belongs to the environment, so it is copied before the variable is cleared and the
  // pointer is not used again.
  const std::string path = env_value;
  // A program started later must not inherit the hand-off.
  platform_setenv("RECOMP_NETPLAY_LAUNCH", nullptr);
  // The size includes the ending zero byte: with 1024, a path of 1023 bytes passes and one of 1024
  // is refused.
  if (path.size() >= (size_t)kHostArgsPathSize) {
    fprintf(stderr, "netplay handoff: RECOMP_NETPLAY_LAUNCH: path too long (%zu bytes, at most %d)\n", path.size(),
            kHostArgsPathSize - 1);
    return 1;
  }
  std::string message, record;
  const RecompLauncherCNetplayCallbacks *t = config ? config->netplay : nullptr;
  using ParseFn = int (*)(void *, const char *, char *, size_t);
  using FetchFn = int (*)(void *, LauncherNetplaySession *);
  using TextFn = const char *(*)(void *);
  using AcceptFn = void (*)(void *);
  // Parsing and fetching are required. The slots for the error text and the acceptance are looked
  // up where they are used and may be empty.
  ParseFn parse = slot<ParseFn>(t, kSlotParseRecord);
  FetchFn fetch = slot<FetchFn>(t, kSlotSessionFetch);
  LauncherNetplaySession session{};
  bool ok = false;
  // The body runs once. Each break leaves ok false with the message set, so every refusal in it
  // shares the one exit below that logs, writes the status file and returns 1.
  do {
    if (!parse || !fetch) {
      message = "this build of the game cannot start a match it did not negotiate itself; update the game";
      break;
    }
    if (!launcher_read_launch_record(path, &record, &message))
      break;
    char host_msg[512] = "";
    // Zero means success here, while zero from fetch below means failure. The buffer starts empty,
    // so a refusal without text gets the general sentence.
    if (parse(t->user_data, record.c_str(), host_msg, sizeof host_msg) != 0) {
      message = host_msg[0] ? host_msg : "the game refused the launch record";
      break;
    }
    if (fetch(t->user_data, &session) == 0 || session.settled == 0) {
      TextFn why = slot<TextFn>(t, kSlotMatchError);
      const char *w = why ? why(t->user_data) : nullptr;
      message = std::string("the game could not settle the match") + ((w && *w) ? ": " : "") + ((w && *w) ? w : "");
      break;
    }
    // config cannot be null here: the table came from it, and a null table has already stopped at
    // the test of parse and fetch.
    const RecompLauncherCModProvider *mods = config->mod_provider;
    if (mods && mods->netplay_match && mods->netplay_match(mods->user, rom ? rom : "") == 0) {
      message = "the game's mods could not be cleared for the match";
      break;
    }
    ok = true;
  } while (false);
  if (!ok) {
    fprintf(stderr, "netplay handoff: %s\n", message.c_str());
    launcher_netplay_status_write(path, false, message);
    return 1;
  }
  // Called only when no later step can refuse the match, so the host is not told of an acceptance
  // that is then withdrawn.
  if (AcceptFn accepted = slot<AcceptFn>(t, kSlotLaunchAccepted))
    accepted(t->user_data);
  if (settings)
    settings->netplay_launch = session;
  write_out(out, out_size, rom);
  fprintf(stderr, "netplay handoff: %s -> session %u, slot %d\n", path.c_str(), session.session_number,
          session.local_slot);
  // Written last, when the session and the ROM path are already in the caller's hands.
  launcher_netplay_status_write(path, true, "");
  return 0;
}

bool names_snes(const char *name) { return name && strcasecmp(name, "SUPER NINTENDO") == 0; }

}  // namespace

// The order matters: the bridge fills the settings block first because the model is initialised
// from it, and the bindings need an initialised model to put their labels in. The caller owns the
// result and frees it with delete.
LauncherModel *launcher_entry_open_model(LauncherSettings *settings, const RecompLauncherCConfig *config,
                                         const char *rom, LauncherSettings *snapshot) {
  if (config && !config->in_game && settings && launcher_settings_supported(config))
    launcher_settings_load(settings, config);
  // The model is large: it lives on the heap rather than the stack.
  auto *model = new LauncherModel{};
  launcher_model_init(model, settings, config, rom);
  model->is_snes = config && names_snes(config->system_name);
  launcher_binds_load(model, config ? config->config_path : nullptr, config ? config->keybinds_path : nullptr);
  // Taken from the model rather than from the host's block, so it also holds usable values when
  // settings is null.
  if (snapshot)
    *snapshot = model->settings;
  return model;
}

// The snapshot goes to the save together with the model's settings, giving the bridge the values
// from before and after the player's edits. A null settings or config skips only its own step.
void launcher_entry_close_model(LauncherModel *model, LauncherSettings *settings, const RecompLauncherCConfig *config,
                                const LauncherSettings &snapshot) {
  if (settings)
    launcher_model_commit(model, settings);
  if (config)
    launcher_settings_save(&model->settings, &snapshot, config);
}

int recomp_launcher_run_window(const char *title, LauncherSettings *settings, RecompLauncherCConfig *config,
                               const char *, const char *rom, char *out, size_t out_size) {
  // Cleared ahead of every return, so a run that ends in another way cannot report the path of an
  // earlier rebuild.
  g_last_relaunch_exe[0] = '\0';
  if (launcher_file_picker_selftest())
    return 2;
  const char *launch = platform_getenv("RECOMP_NETPLAY_LAUNCH");
  if (launch && *launch)
    return netplay_handoff(launch, settings, config, rom, out, out_size);
  launcher_boot_timing_mark("rui:run_window:enter");
  launcher_font_cache_set_dir("");  // the font atlas from the user's cache folder when it holds this one

  std::string size_file = config ? launcher_window_file_path(config->config_path) : "";
  // Without a configuration path size_file is still empty here. If no run directory path is found
  // either, it stays empty: the default size is used and nothing is saved at close.
  if (config && !(config->config_path && *config->config_path)) {
    // No --config: config.ini is the run directory's, and so is this file.
    char beside[1024];
    if (tarvex_run_file_path("launcher-window.ini", beside, sizeof beside)) size_file = beside;
  }
  int width = kLauncherDefaultWidth, height = kLauncherDefaultHeight;
  launcher_window_file_read(size_file, &width, &height);

  LauncherPlatform platform;
  // The window opens before the settings are read or the model exists, so a failure needs no
  // clean-up and leaves the host's settings alone.
  if (!launcher_platform_open(&platform, title ? title : "Launcher", width, height))
    return 2;
  if (config)
    launcher_platform_set_icon(&platform, config->icon_path);
  LauncherSettings snapshot{};
  LauncherModel *model = launcher_entry_open_model(settings, config, rom, &snapshot);
  launcher_boot_timing_mark("rui:model+binds_ready");

  LauncherTheme theme;
  launcher_theme_for_system(&theme, config ? config->system_id : nullptr);
  int action = launcher_backend_run(&platform, model, &theme);

  if (!size_file.empty())
    launcher_window_file_write(size_file, platform.logical_width, platform.logical_height);
  launcher_platform_close(&platform);
  launcher_boot_timing_mark("rui:platform_closed");
  // Runs whatever action ended the window, so closing the launcher keeps the player's edits as
  // well.
  launcher_entry_close_model(model, settings, config, snapshot);

  int result = 1;
  if (action == kActionPlay || action == kActionRelaunch) {
    // The ROM path and the relaunch path are read from the model, which is why it is deleted only
    // after both are copied out.
    const char *path = launcher_model_effective_rom_path(model);
    write_out(out, out_size, (path && *path) ? path : rom);
    if (action == kActionRelaunch)
      snprintf(g_last_relaunch_exe, sizeof g_last_relaunch_exe, "%s", model->prepared_output);
    result = action == kActionPlay ? 0 : 3;
  } else if (settings) {
    // Any other action starts no game, so no session may remain. This follows the commit because
    // the commit writes to the same block.
    settings->netplay_launch = LauncherNetplaySession{};
  }
  delete model;
  return result;
}

// Reading does not clear the path, so repeated calls give the same answer until the next run
// starts.
int recomp_launcher_relaunch_exe(char *buffer, size_t capacity) {
  if (!buffer || !capacity || !g_last_relaunch_exe[0])
    return 0;
  snprintf(buffer, capacity, "%s", g_last_relaunch_exe);
  return 1;
}

void recomp_launcher_set_preserve_sdl(int preserve) { launcher_platform_set_quit_sdl(!preserve); }
