// The launcher's IPS, IPS32 and BPS patcher against a small source. The
// first byte picks the form: a raw patch through the format-detecting
// apply, an IPS32 or IPS body behind its header, or a BPS body whose three
// checksums are filled in here so that mutations reach the actions instead
// of stopping at the patch's own CRC-32. Every result must respect the
// 16 MiB cap; every failure must leave the outputs untouched.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "launcher/model/ips_patch.h"
#include "launcher/model/launcher_checksums.h"

#include "fuzz_patch_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const uint8_t *const source = fuzz_patch_source();
  const uint8_t mode = data[0];
  const size_t source_length = (size_t)data[1] * 16;  // 0 to 4080
  std::vector<uint8_t> patch;
  int (*apply)(const uint8_t *, size_t, const uint8_t *, size_t, uint8_t **, size_t *) = rom_patch_apply;
  switch (mode & 3) {
    case 0: patch.assign(data + 2, data + size); break;
    case 1:
    case 2:
      patch.assign({'I', 'P', 'S', '3', '2'});
      if ((mode & 3) == 2) memcpy(patch.data(), "PATCH", 5);
      patch.insert(patch.end(), data + 2, data + size);
      apply = ips_apply;
      break;
    default: {
      patch.assign({'B', 'P', 'S', '1'});
      patch.insert(patch.end(), data + 2, data + size);
      fuzz_put_le32(&patch, recompui_crc32_compute(source, source_length));
      // The target's checksum cannot be known ahead; take it from the
      // input's last bytes half of the time so that both outcomes occur.
      uint32_t target_crc = 0;
      if (size >= 6 && (mode & 4)) memcpy(&target_crc, data + size - 4, 4);
      fuzz_put_le32(&patch, target_crc);
      fuzz_put_le32(&patch, recompui_crc32_compute(patch.data(), patch.size()));
      apply = bps_apply;
      break;
    }
  }
  uint8_t *out = reinterpret_cast<uint8_t *>(&patch);  // a marker the apply must not change on failure
  size_t out_length = 12345;
  const int ok = apply(source, source_length, patch.data(), patch.size(), &out, &out_length);
  if (ok == 1) {
    if (!out || out_length > kLauncherPatchMaxOutput) abort();
    fuzz_touch_all(out, out_length);
    free(out);
  } else if (ok != 0 || out != reinterpret_cast<uint8_t *>(&patch) || out_length != 12345) {
    abort();
  }
  return 0;
}
