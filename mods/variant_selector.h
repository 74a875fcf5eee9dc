// The in-game variant selector: while the active content variant's work-RAM
// byte holds its selector value, pad 1 browses the variants of its selector
// group, a banner shows the highlighted one, and Start or A leaves a pending
// switch for the host to carry out with snes_variant_prepare (then
// snes_variant_selector_sync). Main thread only.
#pragma once

#include <cstdint>

struct SnesVariant;

// Pad-1 buttons of the input word (bits 0-11).
constexpr uint32_t kSelB = 0x001, kSelY = 0x002, kSelSelect = 0x004, kSelStart = 0x008;
constexpr uint32_t kSelUp = 0x010, kSelDown = 0x020, kSelLeft = 0x040, kSelRight = 0x080;
constexpr uint32_t kSelA = 0x100, kSelX = 0x200, kSelL = 0x400, kSelR = 0x800;
constexpr uint32_t kSelPadBits = 0xFFF;
// Every pad-1 button but Select, L and R: what the game does not see while
// another variant than the playing one is highlighted.
constexpr uint32_t kSelOwnButtons = 0x3FB;

// Once per frame, before the input reaches the game; wram is the 128 KiB
// work RAM (or null). Returns the input without the buttons the selector
// consumed.
uint32_t snes_variant_selector_filter_input(uint32_t input, const uint8_t *wram);
// Draws the banner into ARGB pixels when the selector is open.
void snes_variant_selector_draw(uint32_t *pixels, int pitch_bytes, int width, int height);
// 1 and the pending switch (clearing it), or 0 when none waits. Either
// output may be null.
int snes_variant_selector_take_switch(const SnesVariant **variant_out, int *profile_out);
// Realigns the highlight and profile with the active variant, drops a
// pending switch and forgets consumed buttons.
void snes_variant_selector_sync();
int snes_variant_selector_visible();
int snes_variant_selector_highlight_index();
int snes_variant_selector_highlight_profile();
