// A test program: this title's host as a build made from a player's ROM is,
// declaring as its supported ROM the one its program module was generated
// from (the identity a regeneration writes into the build), so that any
// other ROM is one the build was not made from. It leaves the mod runtime
// out: its lines are not what the tests of this program read.
#include <cstdio>

#include "platform/sha256.h"
#include "runtime/program_module.h"
#include "title/host_contract.h"

int main(int argc, char **argv) {
  static DesktopGameDescriptor game = kGameHost;
  static char sha[65] = "";
  const SnesProgramModule *module = snes_program_module_find("main");
  if (!module) {
    fprintf(stderr, "own_rom_host: no program module to take the identity from\n");
    return 4;
  }
  rom_digest_hex(module->rom_digest, sha);
  game.rom_sha256 = sha;
  // The CRC-32 only completes the identity; the start without the launcher
  // checks the SHA-256.
  game.rom_crc32 = "00000000";
  game.game_id = nullptr;
  return tarvex_desktop_main(&game, argc, argv);
}
