// Loads the binding store of the launcher's console and the model's labels.
#include "launcher/launcher_binds.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#include "launcher/keybinds.h"
#include "launcher/launcher_binds_ini.h"
#include "launcher/launcher_model.h"

namespace {
std::string s_config_path = "config.ini";
}  // namespace

const char *launcher_binds_config_path() { return s_config_path.c_str(); }

void launcher_binds_load(LauncherModel *m, const char *config_path, const char *keybinds_path) {
  s_config_path = (config_path && *config_path) ? config_path : "config.ini";
  launcher_binds_set_file(keybinds_path);
  // This console has no store of its own: the generic store beside the
  // program, with its default file.
  recompui_keybinds_init(nullptr);
  if (!m)
    return;
  int rows = recompui_keybinds_button_count();
  for (int p = 0; p < kLauncherPlayers; ++p)
    for (int r = 0; r < kLauncherButtons; ++r) {
      const char *name = "";
      if (r < rows) {
        uint32_t sc = recompui_keybinds_get_button(p, r);
        name = sc ? SDL_GetScancodeName((SDL_Scancode)sc) : "";
      }
      snprintf(m->key_labels[p][r], sizeof m->key_labels[p][r], "%s", name);
    }
  for (int i = 0; i < 18; ++i)
    snprintf(m->hotkey_labels[i], sizeof m->hotkey_labels[i], "%s", launcher_hotkey_name(i));
}
