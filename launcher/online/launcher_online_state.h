// The online pages' state between frames, in one record: the sign-in waits,
// the host-create status line, the lobby's dismissed game-file note, and
// what the last frames of the netplay and lobby pages drew (read by tests).
// The pages keep only their selection indexes of their own.
#pragma once

#include "launcher/online/launcher_lobby.h"
#include "launcher/online/launcher_netplay.h"

struct OnlineState {
  double quiet_signin_since = 0;    // a silent sign-in began (ImGui time), 0 none
  double signin_waiting_since = 0;  // the sign-in page has waited since, 0 none
  char host_create_status[160] = "";
  bool lobby_rom_dismissed = false;  // the lobby's "choose your game file" note was closed
  NpFrameInfo np_frame{};
  LobbyFrameInfo lobby_frame{};
};

// The one record of this run.
OnlineState &online_state();
// Back to a fresh record (a new launcher run, a test).
void online_state_reset();
