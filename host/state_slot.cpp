// Loading a state slot on the player's or the test script's request.
#include <cstdio>

#include "host/desktop_api.h"
#include "services/host_report.h"
#include "services/osd.h"
#include "services/save_slots.h"
#include "services/snapshot.h"

int LoadStateSlot(int slot) {
  if (RtlSaveLoad(2, slot)) {
    GameReset();
    return 1;
  }
  // The line before names the file; the snapshot functions have said what
  // was wrong with one they could open, a missing one they pass over. A
  // state of another game is also said on screen: the player chose it.
  if (const char *why = rtl_snapshot_load_refusal()) snes_osd_push(why, 0);
  printf("*** Loading slot %d failed: no save state there that this game can load; the game goes on unchanged\n",
         slot);
  fflush(stdout);
  host_report_breadcrumb("savestate load FAILED: slot %d", slot);
  return 0;
}
