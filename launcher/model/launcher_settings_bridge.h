// The launcher settings bridge: fills the host's settings block from
// config.ini before the model is built and writes the changed keys back one
// by one after the launcher closed. Active only for "SUPER NINTENDO" and a
// host that asks for it (the descriptor's settings_from_file): a host that
// writes config.ini itself gets its handed values back and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

struct LauncherSettings;
struct RecompLauncherCConfig;

enum LauncherSettingType {
  kSettingInt = 0, kSettingBool = 1, kSettingText = 2, kSettingOutput = 3, kSettingVsync = 4, kSettingAspect = 5,
};

struct LauncherSettingRow {
  const char *section;
  const char *key;
  size_t field;     // offset into LauncherSettings
  size_t capacity;  // text capacity, 4 for the others
  long gate;        // offset of a RecompLauncherCConfig flag, -1 none
  int type;
  int min, max;
};

constexpr int kSettingsRows = 26;
extern const LauncherSettingRow kSettings[kSettingsRows];

void launcher_settings_load(LauncherSettings *settings, const RecompLauncherCConfig *config);
void launcher_settings_save(const LauncherSettings *edited, const LauncherSettings *snapshot,
                            const RecompLauncherCConfig *config);
int launcher_settings_supported(const RecompLauncherCConfig *config);
