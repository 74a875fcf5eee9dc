// The SNES pad map of players 1 and 2 ([GamepadMap] Controls / ControlsP2
// of config.ini, the lists the game reads when it starts) and the pad
// profiles kept per pad GUID in [Controller.<GUID>]. Only the "snes"
// profile reaches them; every operation re-reads the file and writes each
// change at once.
#pragma once

#include <string>

struct LauncherModel;
struct LauncherPadInfo;

constexpr int kSnesPadButtons = 12;
constexpr int kSnesTokenMax = 47;
// UI index (Up Down Left Right A B X Y L R Start Select) -> list position.
extern const int kSnesUiToGamepadConfig[kSnesPadButtons];
// The list-order default tokens.
extern const char *const kSnesGamepadDefaultControls[kSnesPadButtons];

struct SnesPadList {
  std::string token[kSnesPadButtons];
};

// The display label of a token ("DpadUp" -> "D-Pad Up", "Lb" -> "L1", ...).
std::string snes_gamepad_label(const std::string &token);
// Player index 0 or 1: the defaults, overridden from the file.
SnesPadList snes_gamepad_read_config_order(const char *config_path, int player_index);
void snes_gamepad_write_config_order(const char *config_path, int player_index, const SnesPadList &list);
void snes_gamepad_reset_player(const char *config_path, int player_index);
// Binds one button (kind 0 clear, 1 pad button, 2 axis) and updates the
// player's pad label of that UI index.
void snes_gamepad_set_button(LauncherModel *model, const char *config_path, int player_index, int ui_index, int kind,
                             int code, int value);
// One key of the pad's profile section: 1 when the value is non-empty.
int snes_profile_get(const char *config_path, const char *guid, const char *key, char *out, size_t out_size);
// The player's pad labels (UI order) from the pad map.
void snes_gamepad_fill_labels(LauncherModel *model, const char *config_path, int player_index);

// Players are 1 or 2; every other player, or a profile other than "snes",
// does nothing.
int launcher_binds_snes_profile_exists(LauncherModel *model, int player);
void launcher_binds_save_snes_gamepad(LauncherModel *model, int player);
void launcher_binds_rename_snes_gamepad(LauncherModel *model, int player, const char *name);
void launcher_binds_delete_snes_gamepad(LauncherModel *model, int player);
void launcher_binds_apply_snes_pad_profile(LauncherModel *model, int player);
// Gives gamepad players without a pad a connected one and fills the pad
// names; `pads` may be null.
void launcher_binds_hydrate_snes_pad_names(LauncherModel *model, const LauncherPadInfo *pads, int count);
