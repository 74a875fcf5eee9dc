// Registers the generated program as the module "main", and its tables as
// the built-in ones, before main() runs. The program links this library
// whole, so nothing needs to name this file to keep it in.
#include "runtime/dispatch.h"
#include "runtime/program_module.h"

#ifndef KVL_GENERATED_ROM_SHA256
// SHA-256 of the ROM image the program was generated from, as 64 hex digits;
// set at configure time (-DKVL_GENERATED_ROM_SHA256=...).
#define KVL_GENERATED_ROM_SHA256 ""
#endif

static int hex_nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static SnesProgramModule g_program_module = {
    "main", "", g_dispatch_table, 0, g_ram_routine_guards, 0, 0x200000, {}, "", "",
};

__attribute__((constructor)) static void snes_program_module_register_generated() {
  cpu_set_builtin_program(g_dispatch_table, g_dispatch_table_count, g_ram_routine_guards,
                          g_ram_routine_guard_count);
  g_program_module.dispatch_count = g_dispatch_table_count;
  g_program_module.guard_count = g_ram_routine_guard_count;
  const char *hex = KVL_GENERATED_ROM_SHA256;
  for (int i = 0; i < 32; ++i) {
    int hi = hex_nibble(hex[i * 2]);
    int lo = hi < 0 ? -1 : hex_nibble(hex[i * 2 + 1]);
    if (hi < 0 || lo < 0)
      break;
    g_program_module.rom_digest[i] = (uint8_t)(hi << 4 | lo);
  }
  snes_program_module_register(&g_program_module);
}
