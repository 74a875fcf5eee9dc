// What the launcher entry and model use of the binding stores: loading
// them for the model's console and refreshing the model's binding labels.
#pragma once

struct LauncherModel;

// Remembers the configuration path (null or empty: "config.ini") and the
// key-binds path, loads the console's store (the generic key binds store
// for "snes" and every console without one of its own), and fills the
// model's key, camera and hotkey labels.
void launcher_binds_load(LauncherModel *model, const char *config_path, const char *keybinds_path);
// The configuration path launcher_binds_load remembered.
const char *launcher_binds_config_path();
