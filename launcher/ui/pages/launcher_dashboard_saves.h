// The game's save data on the launcher pages: the save row (battery save
// with Import and Clear, the game password), the "save" panel with its
// memory-card slots, and the transfer-pak cards with their kind picker.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/platform/launcher_platform_sdl.h"

struct LauncherModel;
struct LauncherTheme;

struct PakKind {
  int kind;
  const char *name;
  void (*body)(LauncherModel *model, const LauncherTheme &theme, int port);
};
extern const PakKind kPakKinds[2];
// The kind of pak in a port (`launcher_model_tpak_enabled` indexes the
// table): its name and the body its card draws (null: no body).
const PakKind &pak_kind_at(const LauncherModel *model, int port);

// The pak pictures the frame loop loads for profiles with pak ports: the
// empty, red, blue, yellow and green cartridges under "assets/img/", and
// the transfer pak ("tpak_empty.tga"). Id 0 draws as an empty box.
extern const char *const kCartFiles[5];

// What the save line shows: the save file's name and size (-1 when the
// path is empty or the file does not open).
struct SaveLine {
  std::string file_name;
  int64_t size;
};
SaveLine save_line(const LauncherModel *model);
// The name cut at its end with "…" to fit the width (Dear ImGui metrics).
std::string shorten_right(const std::string &text, float width);
// The row's actions: Import asks for a file through a pick request, Clear
// goes to the model.
void save_row_import(LauncherModel *model);
bool save_row_clear_enabled(const LauncherModel *model);

// The save row's Clear button in the last frame: its centre and whether it
// was enabled (read by tests).

// The transfer-pak card's Remove: the cartridge goes, the pak stays in.
void pak_remove(LauncherModel *model, int port);

void draw_save_row(LauncherModel *model, const LauncherTheme &theme);
void panel_save_draw(LauncherModel *model, const LauncherTheme *theme);
void draw_memcard_slot(LauncherModel *model, const LauncherTheme &theme, int card);
void panel_tpak_draw(LauncherModel *model, const LauncherTheme *theme);
void draw_pak_card(LauncherModel *model, const LauncherTheme &theme, int port, float width);
void pak_kind_picker(LauncherModel *model, int port, float width);
void pak_body_transfer(LauncherModel *model, const LauncherTheme &theme, int port);
// Used memory-card blocks: the set bits 0..14 of the model's mask.
int memcard_used_blocks(unsigned mask);
