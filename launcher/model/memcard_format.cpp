// Blank memory-card images: header frame, fifteen free directory frames, the
// broken-frame list and the write-test copy of the header in block 0.
#include "launcher/model/memcard_format.h"

#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace {

void seal(uint8_t *frame) {
  uint8_t x = 0;
  for (int i = 0; i < 127; i++) x ^= frame[i];
  frame[127] = x;
}

}  // namespace

void memcard_build_image(uint8_t *image) {
  memset(image, 0xFF, kMemcardImageSize);
  memset(image, 0, 0x2000);
  image[0] = 'M';
  image[1] = 'C';
  seal(image);
  for (int f = 1; f <= 15; f++) {
    uint8_t *frame = image + f * 128;
    frame[0] = 0xA0;
    frame[8] = frame[9] = 0xFF;
    seal(frame);
  }
  for (int f = 16; f <= 35; f++) {
    uint8_t *frame = image + f * 128;
    memset(frame, 0xFF, 4);
    frame[8] = frame[9] = 0xFF;
    seal(frame);
  }
  memcpy(image + 63 * 128, image, 128);
}

int recompui_memcard_format_file(const char *path) {
  if (!path || !path[0]) return -1;
  std::vector<uint8_t> image(kMemcardImageSize);
  memcard_build_image(image.data());
  return platform_atomic_write(path, image.data(), image.size()) ? 0 : -1;
}
