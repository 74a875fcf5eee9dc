// config.ini: the reader (sections, keys, values, includes) and the rewrite
// that keeps every line it does not own.
#include "fuzz_support.h"
#include "host/zql_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzz_write_file("config.ini", data, size);
  ParseConfigFile(path.c_str());
  WriteConfigFile(path.c_str());
  ConfigReleaseFileTexts();
  return 0;
}
