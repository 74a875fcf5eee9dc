// The open-file picker for a ROM: a dialog program (zenity or kdialog) when
// one is installed, otherwise a message asking for the ROM on the command line.
#pragma once

#include <cstddef>

// Empties dest and shows the picker. 1 when the player picked a file (its
// full path in dest), 0 when cancelled, unavailable, or dest/size invalid.
int tarvex_pick_rom_file(char *dest, size_t size);
// 1 when a dialog program for the picker is installed: without one the
// picker shows nothing and only says so on standard error.
int tarvex_rom_picker_available();
