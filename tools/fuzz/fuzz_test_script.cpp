// Test scripts (--script): every command line, number and hexadecimal run
// parsed into steps.
#include "fuzz_support.h"
#include "host/test_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  LoadScript(fuzz_write_file("test.script", data, size).c_str());
  ScriptClear();
  return 0;
}
