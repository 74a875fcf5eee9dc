// The table of configuration keys and the table of sections: what each key
// of config.ini is, fills, defaults to and looks like in a new file.
#include "host/config_keys.h"

#define KVL_FIELD(f) .offset = offsetof(HostConfig, f), .size = sizeof(((HostConfig *)nullptr)->f)

namespace {

const ConfigWord kAspectWords[] = {
    {"4:3", 0}, {"CRT", 0}, {"0", 0}, {"8:7", 1}, {"SquarePixels", 1}, {"1", 1},
    {"1:1", 2}, {"SquareFrame", 2}, {"2", 2},
};
const ConfigWord kOutputWords[] = {{"SDL", 0}, {"SDL-Software", 1}, {"OpenGL", 2}};
const ConfigWord kVSyncWords[] = {{"0", 0}, {"1", 1}, {"adaptive", 2}, {"2", 2}};

// The per-player keys: the name followed by the player's digit 1..8.
const char kEnableGamepad[] = "EnableGamepad";
const char kSourceP[] = "SourceP";

}  // namespace

#define KVL_WORDS(w) .words = w, .word_count = sizeof(w) / sizeof(w[0])
#define KVL_PAD(p, on)                                                                        \
  {.section = kIniSection_GamepadMap, .key = kEnableGamepad, .player = p, .type = kCfgBoolWord, \
   KVL_FIELD(EnableGamepad[p - 1]), .has_reset = true, .reset = on, .write = kCfgWriteSeat}
#define KVL_SOURCE(p, source)                                                                    \
  {.section = kIniSection_Controller, .key = kSourceP, .player = p, .type = kCfgIntInRange,      \
   KVL_FIELD(SourceP[p - 1]), .min = 0, .max = 2, .has_reset = true, .reset = source,            \
   .marks_player = true, .write = kCfgWriteSeat}

// The writer's rows come first, in the order it adds keys that a file lacks
// (each at the end of its section, missing sections at the end of the file
// in the order their first row stands here); the keys it never writes
// follow. The [KeyMap] rows the key migrations write are the binding
// table's (host/key_bindings.cpp) and come after all of these.
const ConfigKey kConfigKeys[] = {
    {.section = kIniSection_Graphics, .key = "WindowScale", .type = kCfgInt, KVL_FIELD(WindowScale), .min = 0, .max = 10,
     .write = kCfgWriteAlways, .update = kConfigUpdate_WindowScale, .zero_text = "3", .new_file_rank = 3,
     .new_file_value = "3", .new_file_comment = "\n# Window scale (1=100%, 2=200%, 3=300%, etc.)\n"},
    {.section = kIniSection_Graphics, .key = "Fullscreen", .type = kCfgInt, KVL_FIELD(Fullscreen), .min = 0, .max = 2,
     .write = kCfgWriteAlways, .update = kConfigUpdate_Fullscreen, .new_file_rank = 2, .new_file_value = "0",
     .new_file_comment = "\n# Fullscreen mode (0=windowed, 1=desktop fullscreen, 2=fullscreen w/mode change)\n"},
    {.section = kIniSection_Graphics, .key = "DisplayAspect", .type = kCfgWords, KVL_FIELD(DisplayAspect),
     .min = 0, .max = 2, KVL_WORDS(kAspectWords), .has_reset = true, .reset = 0, .write = kCfgWriteAlways,
     .update = kConfigUpdate_DisplayAspect},
    {.section = kIniSection_Graphics, .key = "OutputMethod", .type = kCfgWordsOrZero, KVL_FIELD(OutputMethod),
     .min = 0, .max = 2, KVL_WORDS(kOutputWords), .write = kCfgWriteAlways, .has_fallback = true, .fallback = 0},
    {.section = kIniSection_Graphics, .key = "LinearFiltering", .type = kCfgBool, KVL_FIELD(LinearFiltering),
     .write = kCfgWriteAlways, .update = kConfigUpdate_LinearFiltering, .old_section = kIniSection_Video,
     .old_key = "LinearFilter"},
    {.section = kIniSection_Graphics, .key = "IntegerScale", .type = kCfgBool, KVL_FIELD(IntegerScale),
     .write = kCfgWriteAlways, .update = kConfigUpdate_IntegerScale, .new_file_rank = 6, .new_file_value = "1",
     .new_file_comment = "\n# Whole-number zoom keeps every pixel sharp\n"},
    {.section = kIniSection_Graphics, .key = "Shader", .type = kCfgShader, KVL_FIELD(Shader),
     .write = kCfgWriteAlways, .update = kConfigUpdate_Shader},
    {.section = kIniSection_Graphics, .key = "Widescreen", .type = kCfgBool, KVL_FIELD(Widescreen),
     .write = kCfgWriteAlways},
    {.section = kIniSection_Sound, .key = "EnableAudio", .type = kCfgBool, KVL_FIELD(EnableAudio),
     .has_reset = true, .reset = 1, .write = kCfgWriteAlways, .update = kConfigUpdate_EnableAudio,
     .new_file_rank = 1, .new_file_value = "1", .new_file_comment = ""},
    {.section = kIniSection_Sound, .key = "AudioFreq", .type = kCfgInt, KVL_FIELD(AudioFreq), .min = 11025,
     .max = 48000, .has_reset = true,
     .reset = 32040, .write = kCfgWriteAlways, .new_file_rank = 3, .new_file_value = "32000",
     .new_file_comment = "", .has_fallback = true, .fallback = 44100},
    {.section = kIniSection_GamepadMap, .key = kEnableGamepad, .player = 1, .type = kCfgBoolWord,
     KVL_FIELD(EnableGamepad[0]), .has_reset = true, .reset = 1, .launcher_owned = true, .write = kCfgWriteSeat, .new_file_rank = 1,
     .new_file_value = "true",
     .new_file_comment = "# Enable each player's gamepad slot. SDL_GameController-compatible\n"
                         "# controllers (Xbox, PlayStation, Switch Pro, etc.) auto-detect\n"
                         "# when plugged in. Set to false to force keyboard-only.\n"},
    {.section = kIniSection_GamepadMap, .key = kEnableGamepad, .player = 2, .type = kCfgBoolWord,
     KVL_FIELD(EnableGamepad[1]), .has_reset = true, .reset = 1, .launcher_owned = true, .write = kCfgWriteSeat, .new_file_rank = 2,
     .new_file_value = "true", .new_file_comment = ""},
    {.section = kIniSection_General, .key = "SkipLauncher", .type = kCfgBool, KVL_FIELD(SkipLauncher),
     .has_reset = true, .reset = 0, .write = kCfgWriteAlways},
    // 10000 (30%) was the old default; 3277 (10%) replaces it.
    {.section = kIniSection_GamepadMap, .key = "GamepadDeadzone", .type = kCfgInt, KVL_FIELD(GamepadDeadzone),
     .min = 0, .max = 32767, .has_reset = true, .reset = 3277, .launcher_owned = true, .write = kCfgWriteAlways,
     .migrates = true, .migrate_from = 10000, .migrate_to = 3277},
    {.section = kIniSection_Netplay, .key = "PlayerName", .type = kCfgText, KVL_FIELD(PlayerName),
     .write = kCfgWriteAlways},
    {.section = kIniSection_Graphics, .key = "FrameBlend", .type = kCfgBool, KVL_FIELD(FrameBlend),
     .write = kCfgWriteAlways, .update = kConfigUpdate_FrameBlend, .old_section = kIniSection_Video},
    {.section = kIniSection_Graphics, .key = "VSync", .type = kCfgWordsOrBool, KVL_FIELD(VSync),
     .min = 0, .max = 2, KVL_WORDS(kVSyncWords), .has_reset = true, .reset = 1, .write = kCfgWriteAlways,
     .update = kConfigUpdate_VSync, .old_section = kIniSection_Video},
    {.section = kIniSection_Graphics, .key = "Renderer", .type = kCfgText, KVL_FIELD(Renderer),
     .write = kCfgWriteAlways, .update = kConfigUpdate_Renderer, .zero_text = "auto",
     .old_section = kIniSection_Video},
    {.section = kIniSection_General, .key = "RunAhead", .type = kCfgInt, KVL_FIELD(RunAhead), .min = 0, .max = 4,
     .write = kCfgWriteAlways, .update = kConfigUpdate_RunAhead, .old_section = kIniSection_Video},
    {.section = kIniSection_Sound, .key = "Volume", .type = kCfgIntClamped, KVL_FIELD(Volume), .min = 0,
     .max = 100, .has_reset = true, .reset = 100, .write = kCfgWriteAlways, .update = kConfigUpdate_Volume,
     .new_file_rank = 2, .new_file_value = "100",
     .new_file_comment = "# 0..100; VolumeUp / VolumeDown move it in 5% steps and show a bar.\n"},
    KVL_SOURCE(1, 1),
    KVL_SOURCE(2, 0),
    KVL_PAD(3, 0), KVL_SOURCE(3, 0),
    KVL_PAD(4, 0), KVL_SOURCE(4, 0),
    KVL_PAD(5, 0), KVL_SOURCE(5, 0),
    KVL_PAD(6, 0), KVL_SOURCE(6, 0),
    KVL_PAD(7, 0), KVL_SOURCE(7, 0),
    KVL_PAD(8, 0), KVL_SOURCE(8, 0),
    {.section = kIniSection_Rewind, .key = "Enabled", .type = kCfgBool, KVL_FIELD(Enabled), .has_reset = true,
     .reset = 1, .write = kCfgWriteRewindKeys, .update = kConfigUpdate_Rewind},
    {.section = kIniSection_Rewind, .key = "Depth", .type = kCfgInt, KVL_FIELD(Depth), .min = 1, .max = 600,
     .has_reset = true,
     .reset = 60, .write = kCfgWriteRewindKeys, .update = kConfigUpdate_Rewind},
    {.section = kIniSection_Rewind, .key = "Interval", .type = kCfgInt, KVL_FIELD(Interval), .min = 1, .max = 60,
     .has_reset = true,
     .reset = 6, .write = kCfgWriteRewindKeys, .update = kConfigUpdate_Rewind},

    // MSU-1 settings are no longer kept.
    {.section = kIniSection_Sound, .key = "Msu1Enabled", .write = kCfgWriteDropped},
    {.section = kIniSection_Sound, .key = "Msu1Dir", .write = kCfgWriteDropped},

    // Read only.
    {.section = kIniSection_General, .key = "Autosave", .type = kCfgIntNonzero, KVL_FIELD(Autosave),
     .new_file_rank = 1, .new_file_value = "0",
     .new_file_comment = "# Automatically save state on quit and reload on start\n"},
    {.section = kIniSection_General, .key = "DisableFrameDelay", .type = kCfgBool, KVL_FIELD(DisableFrameDelay),
     .new_file_rank = 2, .new_file_value = "0",
     .new_file_comment = "\n# Disable the SDL_Delay that happens each frame (slightly better\n"
                         "# perf if your display is set to exactly 60hz)\n"},
    {.section = kIniSection_General, .key = "DisplayPerfInTitle", .type = kCfgBool,
     KVL_FIELD(DisplayPerfInTitle)},
    {.section = kIniSection_General, .key = "EnableReferenceOracle", .type = kCfgBoolIgnored},
    {.section = kIniSection_Graphics, .key = "WindowSize", .type = kCfgWindowSize, KVL_FIELD(WindowSize),
     .new_file_rank = 1, .new_file_value = "Auto", .new_file_comment = "# Window size (Auto or WidthxHeight)\n"},
    {.section = kIniSection_Graphics, .key = "NewRenderer", .type = kCfgBool, KVL_FIELD(NewRenderer),
     .new_file_rank = 4, .new_file_value = "1",
     .new_file_comment = "\n# Use the optimized SNES PPU implementation\n"},
    {.section = kIniSection_Graphics, .key = "IgnoreAspectRatio", .type = kCfgBool, KVL_FIELD(IgnoreAspectRatio),
     .new_file_rank = 5, .new_file_value = "0", .new_file_comment = "\n# Don't keep the aspect ratio\n"},
    {.section = kIniSection_Graphics, .key = "NoSpriteLimits", .type = kCfgBool, KVL_FIELD(NoSpriteLimits),
     .new_file_rank = 7, .new_file_value = "1", .new_file_comment = "\n# Remove the sprite limits per scan line\n"},
    // "raw", "crt", "composite" or "trinitron".
    {.section = kIniSection_Graphics, .key = "ScreenStyle", .type = kCfgScreenStyle, KVL_FIELD(ScreenStyle),
     .has_reset = true, .reset = -1},
    {.section = kIniSection_Sound, .key = "AudioChannels", .type = kCfgInt, KVL_FIELD(AudioChannels),
     .min = 1, .max = 2, .has_reset = true, .reset = 2, .new_file_rank = 4, .new_file_value = "2", .new_file_comment = "",
     .has_fallback = true, .fallback = 2},
    {.section = kIniSection_Sound, .key = "AudioSamples", .type = kCfgInt, KVL_FIELD(AudioSamples),
     .has_reset = true, .reset = 512, .new_file_rank = 5, .new_file_value = "512", .new_file_comment = ""},
    {.section = kIniSection_Controller, .key = "RewindGesture", .type = kCfgText, KVL_FIELD(RewindGesture)},
    {.section = kIniSection_Controller, .key = "LauncherGesture", .type = kCfgText, KVL_FIELD(LauncherGesture)},
    {.section = kIniSection_Diagnostics, .key = "ExposeCoverageMod", .type = kCfgBool,
     KVL_FIELD(ExposeCoverageMod)},
    {.section = kIniSection_Diagnostics, .key = "CoverageCapture", .type = kCfgBoolInt, KVL_FIELD(CoverageCapture),
     .has_reset = true, .reset = -1},
};
const int kConfigKeyCount = (int)(sizeof(kConfigKeys) / sizeof(kConfigKeys[0]));

// A new file has the sections marked, in this order.
const ConfigSection kConfigSections[] = {
    {"General", kIniSection_General, false, true},
    {"Graphics", kIniSection_Graphics, false, true},
    {"Sound", kIniSection_Sound, false, true},
    {"KeyMap", kIniSection_KeyMap, false, true},
    {"GamepadMap", kIniSection_GamepadMap, false, true},
    {"Features", kIniSection_Features, false, false},  // this title handles no key in it
    {"Netplay", kIniSection_Netplay, false, false},
    {"Controller", kIniSection_Controller, true, false},
    {"Controller.", kIniSection_ControllerProfile, true, false},  // any name after the dot
    {"Video", kIniSection_Video, true, false},  // older names of a few [Graphics] keys
    {"Emulation", kIniSection_Video, true, false},
    {"Rewind", kIniSection_Rewind, true, false},
    {"Diagnostics", kIniSection_Diagnostics, false, false},
};
const int kConfigSectionCount = (int)(sizeof(kConfigSections) / sizeof(kConfigSections[0]));

const char *ConfigSectionName(int section) {
  for (const ConfigSection &s : kConfigSections)
    if (s.number == section) return s.name;
  return "";
}
