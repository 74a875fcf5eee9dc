// The mod archives' DEFLATE decoder: the first three bytes give the expected
// output length, the rest is the raw stream. A success must give exactly
// that many bytes.
#include <cstdlib>

#include "mods/mod_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  const uint64_t expected = (uint64_t)data[0] | (uint64_t)data[1] << 8 | (uint64_t)data[2] << 16;
  std::vector<uint8_t> out;
  if (Tarvex::inflate_deflate(data + 3, size - 3, expected, out) && out.size() != expected) abort();
  return 0;
}
