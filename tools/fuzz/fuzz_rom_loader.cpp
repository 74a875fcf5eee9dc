// ROM images: the bytes as the host hands them to the machine (header and
// board detection, padding, save-RAM sizing), a few frames of the loaded
// cartridge running interpreter-only (vectors, coprocessors, the frame
// driver's bounds), and the same bytes as a file read by the launcher's
// loader (copier header) and its checksums.
#include "fuzz_support.h"
#include "platform/crc32.h"
#include "services/rom_image_verify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (fuzz_load_image(data, size)) fuzz_run_frames(kFuzzFramesAfterLoad);
  const std::string path = fuzz_write_file("rom.sfc", data, size);
  RomImage image;
  if (rom_image_load(path.c_str(), &image)) {
    crc32_compute(image.data, (size_t)image.length);
    rom_image_free(&image);
  }
  return 0;
}
