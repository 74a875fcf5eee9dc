// The words a case state is drawn from (harness.cpp's MakeState).
#pragma once

#include <cstddef>
#include <cstdint>

namespace gamecode {

// The first n words of std::mt19937 seeded with seed, in order.
void RandomWords(uint32_t seed, uint32_t *out, size_t n);

}  // namespace gamecode
