// The netplay and lobby pages' state, one record the model holds: the
// player's name and the lobby's, addresses and ports, the session numbers,
// the status line, which online modal is asked for, the report being
// written, the local addresses, and the chat fields with what they have
// shown. The pages change it through the operations of launcher_netplay.h
// and launcher_lobby.h; what they keep of their own is selection indexes.
// Plain fields: the model is cleared whole before it is set up.
#pragma once

#include <cstdint>

#include "launcher/model/launcher_records.h"

struct NetplayState {
  char name_editor[64];
  char host_lobby_name[96];
  uint8_t lobby_name_set;
  char lobby_url[256];
  char preferred_port[16];
  char host_address[64];
  char direct_address[64];
  char direct_port[16];
  int32_t input_delay;
  int32_t prediction;
  int32_t rollback;
  int32_t selected_lobby;
  int32_t host_max_players;
  int32_t room_max_players;
  uint8_t netplay_page_open;
  int32_t netplay_mode;           // 0 not chosen, 1 LAN / Direct IP, 2 online
  char netplay_status[160];
  uint8_t lan_room, lobby_list_requested;
  uint8_t name_modal_request, name_prompt_done;
  char name_error[128];
  char lobby_name_error[128];
  uint8_t host_modal_request, network_modal_request, join_password_request, join_direct_open;
  uint8_t moderation_modal_request, report_modal_request, automatch_modal_request, match_offer_open;
  char report_message_id[40];
  char report_name[64];
  int32_t report_reason;
  char report_note[512];
  char report_error[160];
  char host_password[64];
  uint8_t host_as_lan;
  char preferred_address[64];
  int32_t local_address_count;
  NetplayLocalAddress local_addresses[8];
  char lan_lobby_endpoint[96];
  char join_password[64];
  uint8_t lobby_settings_open, lobby_mods_open, delay_manual, prediction_manual;
  char public_address[64];
  uint8_t public_address_fetched;
  char match_relay_text[200];
  char lobby_chat_input[256];
  char server_chat_input[256];
  unsigned lobby_chat_seen, server_chat_seen;
  uint8_t lobby_chat_refocus, server_chat_refocus;
};
