// The netplay interface without an engine: every operation answers that no netplay game runs.
#include "services/netplay.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env_switches.h"

namespace {

bool s_return_to_lobby;

// The text of a set, non-empty variable, else null.
const char *EnvText(EnvSwitchId id) {
  const char *v = env_switch_text(id);
  return v && v[0] ? v : nullptr;
}

// A decimal number; a text with no digits or out of range leaves the field.
void ReadSigned(EnvSwitchId id, int32_t *field) {
  const char *v = EnvText(id);
  if (!v) return;
  char *end = nullptr;
  errno = 0;
  long long n = strtoll(v, &end, 10);
  if (end == v || errno == ERANGE || n < INT32_MIN || n > INT32_MAX) return;
  *field = static_cast<int32_t>(n);
}

void ReadUnsigned(EnvSwitchId id, uint32_t *field) {
  const char *v = EnvText(id);
  if (!v) return;
  char *end = nullptr;
  errno = 0;
  unsigned long long n = strtoull(v, &end, 10);
  if (end == v || errno == ERANGE || n > UINT32_MAX || v[strspn(v, " \t")] == '-') return;
  *field = static_cast<uint32_t>(n);
}

// Addresses are cut to 63 characters.
void ReadAddress(EnvSwitchId id, char (&field)[64]) {
  if (const char *v = EnvText(id)) snprintf(field, sizeof field, "%s", v);
}

}  // namespace

void snes_netplay_config_defaults(NetplaySettings *settings) {
  if (!settings) return;
  memset(settings, 0, sizeof *settings);
  settings->slot_count = 2;
  settings->input_player = -1;
  settings->input_delay = 2;
  settings->rollback_mode = 1;
  settings->game_id = 1;
  snprintf(settings->bind_address, sizeof settings->bind_address, "%s", "0.0.0.0:7777");
  snprintf(settings->peer_address, sizeof settings->peer_address, "%s", "127.0.0.1:7778");
}

void snes_netplay_apply_env(NetplaySettings *settings) {
  if (!settings) return;
  if (env_switch_on(kEnvSnesNetplay)) settings->enabled = 1;
  ReadSigned(kEnvSnesNetSlot, &settings->local_slot);
  ReadSigned(kEnvSnesNetSlots, &settings->slot_count);
  ReadSigned(kEnvSnesNetInputPlayer, &settings->input_player);
  ReadSigned(kEnvSnesNetDelay, &settings->input_delay);
  ReadUnsigned(kEnvSnesNetSessionId, &settings->game_id);
  ReadAddress(kEnvSnesNetBind, settings->bind_address);
  ReadAddress(kEnvSnesNetPeer, settings->peer_address);
  ReadSigned(kEnvSnesRbPrediction, &settings->rollback_prediction);
  if (const char *m = EnvText(kEnvSnesNetMode))
    settings->rollback_mode = strcmp(m, "rollback") == 0 || strcmp(m, "rb") == 0 ? 1 : 0;
  if (const char *t = EnvText(kEnvSnesNetTransport)) {
    if (strcmp(t, "ice") == 0 || strcmp(t, "ICE") == 0)
      settings->transport = 1;
    else if (strcmp(t, "lan") == 0 || strcmp(t, "LAN") == 0)
      settings->transport = 2;
  }
}

void snes_netplay_request_return_to_lobby() { s_return_to_lobby = true; }
int snes_netplay_return_to_lobby_requested() { return s_return_to_lobby ? 1 : 0; }
void snes_netplay_clear_return_to_lobby() { s_return_to_lobby = false; }

// No engine in this program: no game is ever running.
int snes_netplay_active() { return 0; }
int snes_netplay_is_running() { return 0; }
int snes_netplay_rollback_active() { return 0; }
int snes_netplay_quiesced() { return 0; }
int snes_netplay_draining() { return 0; }
int snes_netplay_is_host() { return 0; }
int snes_netplay_is_spectator() { return 0; }
int snes_netplay_ice_failed() { return 0; }
int snes_netplay_refusal() { return 0; }
const char *snes_netplay_transport_name() { return "none"; }
int snes_netplay_local_slot() { return -1; }
int snes_netplay_slot_count() { return 2; }
int snes_netplay_input_player() { return 0; }
uint32_t snes_netplay_sim_tick() { return 0; }
uint32_t snes_netplay_frames_finished() { return 0; }
int snes_netplay_remote_lead() { return 0; }
uint32_t snes_netplay_published_inputs() { return 0; }
uint32_t snes_netplay_active_mask() { return 0; }
int snes_netplay_input_delay() { return 2; }
int snes_netplay_start(const NetplaySettings *) { return -1; }
int snes_netplay_connect_timed_out() { return 0; }
int snes_netplay_needs_local_sample() { return 0; }
int snes_netplay_input_desync() { return 0; }
int snes_netplay_peer_disconnected() { return 0; }
int snes_netplay_poll_admit() { return 1; }
int snes_netplay_menu_open() { return 0; }
int snes_netplay_menu_paused() { return 0; }
int snes_netplay_menu_ready() { return 0; }
int snes_netplay_menu_idle() { return 0; }
int snes_netplay_menu_save(int) { return 0; }
int snes_netplay_menu_load(int) { return 0; }
int snes_netplay_menu_close() { return 0; }
int snes_netplay_request_save(int) { return 0; }
int snes_netplay_request_load(int) { return 0; }
int snes_netplay_state_barrier() { return 0; }
void snes_netplay_set_sync_byte_hooks(uint8_t (*)(void *), void (*)(void *, uint8_t), void *) {}
void snes_netplay_shutdown() {}
void snes_netplay_connect_wait_reset() {}
void snes_netplay_stage_local(uint32_t) {}
void snes_netplay_pump() {}
void snes_netplay_apply_host_sync() {}
void snes_netplay_finish_frame() {}
void snes_netplay_menu_cursor(int) {}
void snes_netplay_diag_tick(uint32_t) {}
void snes_netplay_log_peer_disconnect() {}
void snes_netplay_note_slow_operation(const char *, double) {}
