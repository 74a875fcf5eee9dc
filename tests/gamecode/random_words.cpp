// The generator behind the case states, optimised as the libraries are
// (tests/gamecode/CMakeLists.txt): every run of the differential and image
// tests draws a state of eight thousand words, and unoptimised, the
// generator's seeding and draws were a tenth of the image frames' run. The
// words are the same either way.
#include "random_words.h"

#include <random>

namespace gamecode {

void RandomWords(uint32_t seed, uint32_t *out, size_t n) {
  std::mt19937 rng(seed);
  for (size_t i = 0; i < n; ++i) out[i] = (uint32_t)rng();
}

}  // namespace gamecode
