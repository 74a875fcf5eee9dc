// Blank, formatted memory-card images in the raw 128 KiB card format.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kMemcardImageSize = 131072;

// Builds the image into a buffer of kMemcardImageSize bytes.
void memcard_build_image(uint8_t *image);
// Writes a blank card at the path (replacing a file there, atomically);
// 0 when the whole image was written and committed, -1 otherwise.
int recompui_memcard_format_file(const char *path);
