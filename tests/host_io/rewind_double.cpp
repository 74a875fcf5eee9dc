// The rewind strip's entries that the host's input and presenter call, as
// weak stand-ins for their tests: a test's own counting stand-ins (listed
// first) take their place, and with the whole set defined the real strip is
// not linked in. Here the strip never opens: its keys go nowhere and it has
// no picture.
#include "services/rewind.h"

__attribute__((weak)) void snes_rewind_commit() {}
__attribute__((weak)) void snes_rewind_close() {}
__attribute__((weak)) void snes_rewind_step(int) {}
__attribute__((weak)) int snes_rewind_overlay_image(const uint32_t **, int *, int *) { return 0; }
