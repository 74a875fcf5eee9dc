// Translation tables: loaded, applied for a few frames to a running test
// cartridge in the table's language and with the language switched, and
// reported; the reply must always be whole JSON of the length it claims.
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "mods/snes_text_xlate.h"
#include "services/common_rtl.h"

namespace {

void require(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool booted = false;
  if (!booted) {
    fuzz_boot_cartridge(1);
    booted = true;
  }
  const std::string path = fuzz_write_file("table.txt", data, size);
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
