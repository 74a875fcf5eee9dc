// The start-up's mods step: the runtime on mods/preloaded, and the plan for
// the chosen ROM with its one-line outcome, at PLAY or after the resolution.
#include "host/host_mods.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host/desktop_api.h"
#include "mods/mod_runtime_entry.h"
#include "platform/printable.h"
#include "services/host_paths.h"

namespace {

// The ROM whose plan was committed (at PLAY), so that start-up does not
// commit it a second time once the launcher has closed.
std::string s_committed_rom;

// The reason a plan was refused, for a player who has no page that
// highlights the findings: each finding (else the runtime's own text) and
// the folder that holds the packages.
void refusal_text(char *why, size_t cap) {
  if (!why || !cap) return;
  std::string text = "The mod plan was refused:";
  char findings[4096];
  if (snes_mod_runtime_refusal_c(findings, sizeof findings) > 0)
    text += std::string("\n") + findings;
  else
    text += std::string(" ") + snes_mod_runtime_last_error_c();
  // The selection file lies in the mods root, beside its packages folder.
  const std::string state = desktop_run().g_mod_state_path;
  const size_t slash = state.rfind('/');
  if (slash != std::string::npos)
    text += "\nThe packages are in " + printable(state.substr(0, slash)) +
            "/packages: fix or remove the one named, then press PLAY again.";
  snprintf(why, cap, "%s", text.c_str());
}

}  // namespace

void HostStartMods(const DesktopGameDescriptor *game) {
  // The frame tick, the APU-port filter and the save-RAM size are live even
  // without mods: compiled-in plug-ins may register before start-up.
  snes_mod_runtime_install_hooks_c();
  s_committed_rom.clear();
  if (!game->game_id || !*game->game_id) return;
  char root[1024];
  if (!tarvex_run_file_path("mods/preloaded", root, sizeof root)) {
    fprintf(stderr, "mods: unavailable: the run's directory has no room for the path of mods/preloaded\n");
    return;
  }
  if (snes_mod_runtime_initialize_c(root, game->game_id, game->rom_sha256 ? game->rom_sha256 : "")) {
    desktop_run_set_mods(root);
  } else {
    fprintf(stderr, "mods: unavailable: %s\n", snes_mod_runtime_last_error_c());
  }
}

// The mods serve the ROM the catalog targets: another ROM (an own-ROM build
// started with a test cartridge, say) plays without them, as without a
// catalog, rather than ending the start.
bool HostCommitMods(const char *rom_path, char *why, size_t why_cap) {
  if (why && why_cap) why[0] = 0;
  const DesktopRun &run = desktop_run();
  if (!run.g_mods_ready) return true;
  const char *rom = rom_path ? rom_path : "";
  if (*rom && s_committed_rom == rom) return true;
  char digest[65];
  if (snes_mod_runtime_rom_is_target_c(rom, digest, sizeof digest) == 0) {
    fprintf(stderr, "mods: off for this ROM: its SHA-256 %s is not %s, the ROM the mods here are for\n", digest,
            g_game && g_game->rom_sha256 ? g_game->rom_sha256 : "");
    snes_mod_runtime_turn_off_c();
    desktop_run_set_mods(nullptr);
    return true;
  }
  if (!snes_mod_runtime_commit_c(rom)) {
    fprintf(stderr, "mods: plan rejected: %s\n", snes_mod_runtime_last_error_c());
    refusal_text(why, why_cap);
    return false;
  }
  s_committed_rom = rom;
  char summary[512];
  snes_mod_runtime_summary_c(summary, sizeof summary);
  fprintf(stderr, "mods: %s\n", summary);
  return true;
}

int HostModsPlayCheck(const char *rom_path, char *why, size_t why_cap) {
  return HostCommitMods(rom_path, why, why_cap) ? 1 : 0;
}
