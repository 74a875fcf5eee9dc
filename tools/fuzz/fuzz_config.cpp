// config.ini: the reader (sections, keys, values, includes) and the rewrite
// that keeps every line it does not own.
#include "fuzz_support.h"
#include "host/config_file.h"
#include "host/key_bindings.h"

namespace {
// More than 1024 gamepad bindings end the program through Die by design;
// with the 96 default ones, an input of this size cannot bind that many
// (every binding takes at least two bytes).
constexpr size_t kMaxInput = 1536;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > kMaxInput) return -1;
  const std::string path = fuzz_write_file("config.ini", data, size);
  ParseConfigFile(path.c_str());
  WriteConfigFile(path.c_str());
  // The program reads its configuration once; here every input starts from
  // empty tables again.
  ConfigReleaseFileTexts();
  ConfigClearKeyMap();
  ConfigClearGamepadMap();
  return 0;
}
