// A unit of eleven lines whose opening comment says what it is, but not
// where its parts are: over a ten-line limit the check refuses it.
#include <cstdint>

// First part.
static int first() { return 1; }

// Second part.
static int second() { return 2; }

int both() { return first() + second(); }
