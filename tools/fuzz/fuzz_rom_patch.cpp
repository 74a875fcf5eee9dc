// IPS and BPS patches against a small source. The first byte picks the form:
// a raw patch, or a BPS body whose three checksums are filled in here so that
// mutations reach the actions instead of stopping at the patch's own CRC-32.
// Every result must respect the limit; every failure must leave no buffer.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/crc32.h"
#include "services/rom_patch.h"

#include "fuzz_patch_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const uint8_t *const source = fuzz_patch_source();
  const uint8_t mode = data[0];
  const size_t source_length = (size_t)data[1] * 16;  // 0 to 4080
  const size_t limit = (mode & 0x80) ? (1u << 16) : (16u << 20);
  std::vector<uint8_t> patch;
  if (mode & 1) {
    patch.assign(data + 2, data + size);
  } else {
    patch.assign({'B', 'P', 'S', '1'});
    patch.insert(patch.end(), data + 2, data + size);
    fuzz_put_le32(&patch, crc32_compute(source, source_length));
    // The target's checksum cannot be known ahead; take it from the input's
    // last bytes half of the time so that 3 and 0 are both reached.
    uint32_t target_crc = 0;
    if (size >= 6 && (mode & 2)) memcpy(&target_crc, data + size - 4, 4);
    fuzz_put_le32(&patch, target_crc);
    fuzz_put_le32(&patch, crc32_compute(patch.data(), patch.size()));
  }
  uint8_t *out = nullptr;
  size_t out_length = 0;
  int status = snes_rom_patch_apply(source, source_length, patch.data(), patch.size(), limit, &out, &out_length);
  if (status == 0) {
    if (!out || out_length > limit) abort();
    fuzz_touch_all(out, out_length);
    free(out);
  } else if (out || out_length || status < 1 || status > 5) {
    abort();
  }
  return 0;
}
