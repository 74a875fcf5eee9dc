// A unit of eleven lines whose list of parts comes after its first line of
// code, so it is no opening comment's index.
#include <cstdint>
// Sections, in file order: First part; Second part.

// First part.
static int first() { return 1; }

// Second part.
static int second() { return 2; }
int both() { return first() + second(); }
