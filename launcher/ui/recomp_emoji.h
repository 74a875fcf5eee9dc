// Emoji in the launcher's text: the flag sheet, a PNG of 26 x 26 equal cells
// holding one national flag per pair of letters (row: the first letter,
// column: the second; a cell whose pixels are all transparent holds none),
// and the colour emoji back end. The system renderer is a Windows one: on
// this platform there is none, so only flags from the sheet can render.
#pragma once

extern "C" {
// Loads the sheet (1) or refuses it (0: no path, not a PNG, a side below 26
// or not a multiple of 26); a refused sheet keeps the one loaded before.
int recomp_emoji_flags_load(const char *path);
int recomp_emoji_flags_available();
// Whether the sheet holds the flag of the two letters (either case); 0 for
// any other character or without a sheet.
int recomp_emoji_flags_has(int first, int second);
// "none" when no system renderer works (always on this platform).
const char *recomp_emoji_backend_name();
int recomp_emoji_backend_available();
}
