// The online pages' record between frames.
#include "launcher/online/launcher_online_state.h"

OnlineState &online_state() {
  static OnlineState s_state;
  return s_state;
}

void online_state_reset() { online_state() = OnlineState{}; }
