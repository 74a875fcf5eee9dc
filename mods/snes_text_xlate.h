// Text translation: a translation table names regions of the cartridge ROM,
// work RAM and VRAM that hold the game's text, their untranslated bytes and
// each language's replacement; once per frame the layer writes the chosen
// language's bytes wherever a region holds text it recognises. The PPU
// calls snes_text_xlate_on_vram_write_c on every VRAM data-port byte.
// Emulation thread only; no locks.
#pragma once

// 1 when the table at path loaded (the layer is then active), 0 otherwise
// with the reason in snes_text_xlate_last_error_c. Null or empty language
// means "off".
int snes_text_xlate_init_c(const char *table_path, const char *language);
void snes_text_xlate_set_language_c(const char *language);
// The active language, or "off", cut to capacity - 1 and terminated.
void snes_text_xlate_identity_c(char *out, int capacity);
const char *snes_text_xlate_last_error_c();
void snes_text_xlate_shutdown_c();
// 1 while a table is loaded.
int snes_text_xlate_active_c();
void snes_text_xlate_on_vram_write_c();
void snes_text_xlate_on_frame_c();
// "stats" (or null) gives the statistics reply; anything else the
// unsupported reply. Returns the full reply length (0 for no buffer).
int snes_text_xlate_debug_json_c(const char *command, char *out, int capacity);
