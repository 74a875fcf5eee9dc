// keybinds.ini beside the program: player sections, button keys and key
// names or scancodes.
#include "fuzz_support.h"
#include "services/keybinds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_write_file("keybinds.ini", data, size);
  keybinds_init((fuzz_scratch_dir() + "/korvalen").c_str());
  return 0;
}
