// The interface of a rollback netplay engine without the engine: every
// operation gives the inert answer that means no netplay game is running, so
// the save-state menu always behaves as a single-player menu. The settings
// record and its environment reader are complete.
#pragma once

#include <cstdint>

struct NetplaySettings {
  int32_t enabled;
  int32_t local_slot;
  int32_t slot_count;
  int32_t reserved0[2];
  int32_t input_player;
  int32_t input_delay;          // frames
  int32_t rollback_prediction;
  int32_t rollback_mode;        // truth value
  uint32_t game_id;
  char bind_address[64];
  char peer_address[64];
  int32_t transport;            // 0 none, 1 ICE, 2 LAN
  uint8_t reserved1[16];
};

// Clears the record and sets the defaults; null is ignored.
void snes_netplay_config_defaults(NetplaySettings *settings);
// Applies SNES_NETPLAY, SNES_NET_SLOT, SNES_NET_SLOTS, SNES_NET_INPUT_PLAYER,
// SNES_NET_DELAY, SNES_NET_SESSION_ID, SNES_NET_BIND, SNES_NET_PEER,
// SNES_RB_PREDICTION, SNES_NET_MODE and SNES_NET_TRANSPORT in that order; an
// unset or empty variable leaves its field. Null is ignored.
void snes_netplay_apply_env(NetplaySettings *settings);

void snes_netplay_request_return_to_lobby();
int snes_netplay_return_to_lobby_requested();
void snes_netplay_clear_return_to_lobby();

// Engine operations (inert).
int snes_netplay_active();
int snes_netplay_is_running();
int snes_netplay_rollback_active();
int snes_netplay_quiesced();
int snes_netplay_draining();
int snes_netplay_is_host();
int snes_netplay_is_spectator();
int snes_netplay_ice_failed();
int snes_netplay_refusal();
const char *snes_netplay_transport_name();
int snes_netplay_local_slot();
int snes_netplay_slot_count();
int snes_netplay_input_player();
uint32_t snes_netplay_sim_tick();
uint32_t snes_netplay_frames_finished();
int snes_netplay_remote_lead();
uint32_t snes_netplay_published_inputs();
uint32_t snes_netplay_active_mask();
int snes_netplay_input_delay();
int snes_netplay_start(const NetplaySettings *settings);
int snes_netplay_connect_timed_out();
int snes_netplay_needs_local_sample();
int snes_netplay_input_desync();
int snes_netplay_peer_disconnected();
int snes_netplay_poll_admit();
int snes_netplay_menu_open();
int snes_netplay_menu_paused();
int snes_netplay_menu_ready();
int snes_netplay_menu_idle();
int snes_netplay_menu_save(int slot);
int snes_netplay_menu_load(int slot);
int snes_netplay_menu_close();
int snes_netplay_request_save(int slot);
int snes_netplay_request_load(int slot);
int snes_netplay_state_barrier();
void snes_netplay_set_sync_byte_hooks(uint8_t (*read)(void *context), void (*write)(void *context, uint8_t value),
                                      void *context);
void snes_netplay_shutdown();
void snes_netplay_connect_wait_reset();
void snes_netplay_stage_local(uint32_t pad);
void snes_netplay_pump();
void snes_netplay_apply_host_sync();
void snes_netplay_finish_frame();
void snes_netplay_menu_cursor(int slot);
void snes_netplay_diag_tick(uint32_t frame);
void snes_netplay_log_peer_disconnect();
void snes_netplay_note_slow_operation(const char *what, double milliseconds);
