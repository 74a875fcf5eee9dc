// A test program: this title's host with a catalog target taken from
// KVL_MODS_TARGET, so that the mod runtime serves a test cartridge.
#include <cstdlib>

#include "title/host_contract.h"

int main(int argc, char **argv) {
  static DesktopGameDescriptor game = kGameHost;
  game.rom_sha256 = getenv("KVL_MODS_TARGET");
  return tarvex_desktop_main(&game, argc, argv);
}
