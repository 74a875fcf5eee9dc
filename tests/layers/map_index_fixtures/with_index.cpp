// A unit of eleven lines whose opening comment lists its parts.
//
// Sections, in file order: First part; Second part.
#include <cstdint>

// First part.
static int first() { return 1; }

// Second part.
static int second() { return 2; }
int both() { return first() + second(); }
