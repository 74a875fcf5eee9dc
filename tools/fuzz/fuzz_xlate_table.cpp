// Translation tables: loaded, applied for a few frames to a machine built
// around a halt-loop cartridge, in the table's language and with the
// language switched off, and reported; the reply must always be whole JSON
// of the length it claims. Needs only the layers up to mods.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/snes_text_xlate.h"
#include "runtime/program_module.h"

namespace {

void require(bool ok) {
  if (!ok) abort();
}

// A 32 KiB LoROM image: a header, every vector at a BRA -2 at $FFA0.
std::vector<uint8_t> halt_cartridge() {
  std::vector<uint8_t> rom(0x8000, 0xFF);
  const char title[] = "XLATE FUZZ           ";
  memcpy(&rom[0x7FC0], title, 21);
  rom[0x7FD5] = 0x20;
  rom[0x7FD6] = 0x00;
  rom[0x7FD7] = 0x05;
  rom[0x7FD8] = 0x00;
  rom[0x7FA0] = 0x80;
  rom[0x7FA1] = 0xFE;
  for (size_t v = 0x7FE0; v < 0x8000; v += 2) {
    rom[v] = 0xA0;
    rom[v + 1] = 0xFF;
  }
  return rom;
}

// The table file lives in a scratch directory of its own, removed with its
// file when the run ends, so repeated runs leave nothing in /tmp.
const std::string &scratch_table() {
  static const std::string path = [] {
    const char *tmp = getenv("TMPDIR");
    static std::string dir = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/kvl_fuzz_xlate_XXXXXX";
    require(mkdtemp(dir.data()) != nullptr);
    atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
    return dir + "/table.txt";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool booted = [] {
    const std::vector<uint8_t> rom = halt_cartridge();
    return SnesInit(rom.data(), rom.size()) != nullptr;
  }();
  require(booted);
  const std::string &path = scratch_table();
  FILE *f = fopen(path.c_str(), "wb");
  require(f && fwrite(data, 1, size, f) == size && fclose(f) == 0);
  // The language is the input's first line up to 15 bytes, so that tables
  // naming their own languages reach their targets.
  char language[16] = {0};
  for (size_t i = 0; i < size && i < sizeof language - 1 && data[i] != '\n'; i++) language[i] = (char)data[i];
  const int loaded = snes_text_xlate_init_c(path.c_str(), size % 2 ? language : "en");
  require(loaded || snes_text_xlate_last_error_c()[0] != 0);
  for (int frame = 0; frame < 2; frame++) {
    snes_text_xlate_on_frame_c();
    snes_text_xlate_on_vram_write_c();
  }
  snes_text_xlate_set_language_c(nullptr);
  snes_text_xlate_on_frame_c();
  char reply[4096];
  const int n = snes_text_xlate_debug_json_c("stats", reply, sizeof reply);
  require(n > 0 && (size_t)n < sizeof reply && strlen(reply) == (size_t)n && reply[0] == '{' && reply[n - 1] == '}');
  for (int i = 0; i < n; i++) require((unsigned char)reply[i] >= 0x20);
  char small[8];
  require(snes_text_xlate_debug_json_c(nullptr, small, sizeof small) == n && strlen(small) == sizeof small - 1);
  snes_text_xlate_shutdown_c();
  return 0;
}
