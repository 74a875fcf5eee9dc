// The host's configuration file (config.ini, config.local.ini over it, and
// the files they include) and the parsed record g_config: reading, the text
// of a new file, writing in place and the migrations written back. Which
// keys there are, what they fill and how they are written is the key table
// (host/config_keys.h); the [KeyMap] and [GamepadMap] bindings are
// host/key_bindings.h. Everything here runs on the main thread.
//
// WriteConfigChanges writes only the keys whose values changed: it is the one
// writer of the launcher's settings, so a key the player did not change keeps
// its line byte for byte and a key the launcher never showed is never added.
// Every write is a read-change-replace under the file's lock,
// config.ini.lock, applied to the file as it is then, so another program's
// changes stay.
#pragma once

#include <cstddef>
#include <cstdint>

struct HostWindowSize {
  int32_t width;   // 0 with height 0: automatic
  int32_t height;
};

// Fields in declared order; each is named after the key that sets it (the
// key table, host/config_keys.cpp, says which key fills which field).
struct HostConfig {
  HostWindowSize WindowSize;
  bool NewRenderer;
  bool IgnoreAspectRatio;
  uint8_t DisplayAspect;       // 0 4:3, 1 8:7, 2 1:1
  uint8_t Fullscreen;          // 0 windowed, 1 desktop, 2 with mode change
  uint8_t WindowScale;
  bool EnableAudio;
  bool LinearFiltering;
  bool IntegerScale;
  uint8_t OutputMethod;        // 0 SDL, 1 SDL software, 2 OpenGL
  uint16_t AudioFreq;
  uint8_t AudioChannels;
  uint16_t AudioSamples;
  bool Autosave;
  bool NoSpriteLimits;
  bool Widescreen;
  bool DisplayPerfInTitle;
  bool DisableFrameDelay;
  bool SkipLauncher;
  bool ExposeCoverageMod;
  int32_t CoverageCapture;     // -1 not set, 0 off, 1 on
  char PlayerName[64];
  char RewindGesture[64];
  char LauncherGesture[64];
  bool FrameBlend;
  uint8_t VSync;               // 0 off, 1 on, 2 adaptive
  bool Enabled;                // rewind on
  int32_t Depth;               // rewind snapshots
  int32_t Interval;            // frames between rewind snapshots
  int32_t RunAhead;
  char Renderer[32];           // empty: automatic
  int32_t Volume;              // 0..100
  const char *Shader;          // points into the text of the file that set it
  bool EnableGamepad[8];       // per player
  int32_t SourceP[8];          // per player: 0 none, 1 keyboard, 2 gamepad
  int32_t GamepadDeadzone;     // stick units, 32767 full scale
  int32_t ScreenStyle;         // -1 not set, else a screen style
};

extern HostConfig g_config;

// Built-in text of a new config.ini, composed from the key and binding
// tables.
extern const char *const kDefaultConfigIniContent;

// Section numbers of HandleIniConfig.
enum {
  kIniSection_KeyMap = 0,
  kIniSection_Graphics = 1,
  kIniSection_Sound = 2,
  kIniSection_General = 3,
  kIniSection_Features = 4,
  kIniSection_GamepadMap = 5,
  kIniSection_Netplay = 6,
  kIniSection_Controller = 7,
  kIniSection_ControllerProfile = 8,
  kIniSection_Video = 9,        // [Video] or [Emulation]
  kIniSection_Rewind = 10,
  kIniSection_Diagnostics = 11,
};

// Include lines nest this deep below the top file (depth 0).
constexpr int kConfigMaxIncludeDepth = 11;
// One read of a file with its includes takes at most this many files and
// bytes: the first file past either is refused with a warning and the rest
// of that read's includes are skipped, so includes that repeat files cannot
// grow without end.
constexpr int kConfigMaxFilesRead = 64;
constexpr size_t kConfigMaxBytesRead = 1u << 20;

// Restores the reset values, reads the file (null: "config.ini") and its
// includes, then adds the default bindings of every row and seat the tables
// do not cover yet.
void ParseConfigFile(const char *path);

// Reads a file (null: "config.local.ini") over what is set already:
// only the keys it names change, nothing is reset. Then the default bindings
// as ParseConfigFile adds them.
void ParseConfigOverlayFile(const char *path);

// Restores the reset values, drops the Shader pointer and frees the texts of
// every file read so far. For programs that read many
// configurations in one process (the fuzz entry point).
void ConfigReleaseFileTexts();

// Reads one file at an include depth; 1 when it was read, 0 when it could not
// be opened, is no regular file, is already being read further up the
// include chain, or would go past the limits above. Depth 0 starts a new
// count of files and bytes.
int ParseOneConfigFile(const char *path, int depth);

// Applies one key of a section; nonzero when the key was accepted. The value
// text must stay alive when the key is Shader (the field points into it).
int HandleIniConfig(int section, const char *key, char *value);

// Reread only [KeyMap] / [GamepadMap] of the file (null: "config.ini") and
// of "config.local.ini", after emptying the table, then add the defaults.
void ConfigReloadKeyMap(const char *path);
void ConfigReloadGamepadMap(const char *path);

// Every writer below re-reads the file under its lock (platform/ini_lines.h
// ini_replace_locked) and applies its keys to the file as it is then, so a
// change another program (the launcher, a second instance) wrote in
// between stays; the file is replaced atomically, and a writer that cannot
// take the lock, read the file or write it says why on standard error and
// reports failure.

// Rewrites the file (null: "config.ini") from g_config, replacing only the
// lines of the keys it owns and keeping every other line as it was. A file
// that exists but cannot be read is left alone.
void WriteConfigFile(const char *path);

// Writes into the file (null: "config.ini") every key whose value in
// g_config differs from `before`, each in place of its active line or added
// to its section as UpdateConfigFile does; every other byte stays as it was
// and a file with no changed key is not touched. For the settings the
// launcher hands back. 1 when written (or nothing changed), 0 when the file
// could not be locked, read or written.
int WriteConfigChanges(const char *path, const HostConfig &before);

struct ConfigKey;
// The key-table row that fills a field of g_config, or null.
const ConfigKey *ConfigKeyOfField(const void *field);
// `v` taken into the range the key table gives the field: unchanged inside
// it (or when the key has none), else the key's fallback, else the nearer
// end.
int32_t ConfigKeyLimit(const void *field, long v);

// Settings that UpdateConfigFile can write on their own; each bit picks
// the keys whose row of the key table (host/config_keys.cpp) carries it.
enum : uint32_t {
  kConfigUpdate_Volume = 1u << 0,
  kConfigUpdate_Fullscreen = 1u << 1,
  // What the in-game menu and its live settings change.
  kConfigUpdate_WindowScale = 1u << 2,
  kConfigUpdate_IntegerScale = 1u << 3,
  kConfigUpdate_LinearFiltering = 1u << 4,
  kConfigUpdate_EnableAudio = 1u << 5,
  kConfigUpdate_FrameBlend = 1u << 6,
  kConfigUpdate_VSync = 1u << 7,
  kConfigUpdate_RunAhead = 1u << 8,
  kConfigUpdate_Rewind = 1u << 9,
  kConfigUpdate_DisplayAspect = 1u << 10,
  kConfigUpdate_Renderer = 1u << 11,
  kConfigUpdate_Shader = 1u << 12,
};

// Writes only the chosen settings from g_config into the file (null:
// "config.ini"): each replaces its active line in place, or is added to its
// section (or a new section at the end) when the file has none; comment
// lines stay comments. Every other byte of the file stays as it was.
// Shut-down uses it for what the player changed while playing, the in-game
// menu after every change. 1 when written (or nothing was chosen), 0 when the
// file could not be locked, read or written (it is then left as it was).
int UpdateConfigFile(const char *path, uint32_t which);

// Rewrites in the file (null: "config.ini") only the values that the
// migrations of this read replaced: a [GamepadMap] GamepadDeadzone of 10000
// becomes 3277, a [KeyMap] VolumeUp item Shift+= becomes "Keypad +" and a
// VolumeDown item Shift+- "Keypad -", in the file as it is under the lock.
// Every other byte stays; a file with nothing to migrate is not written. 1
// when it wrote, 0 when there was nothing to change, -1 when the file could
// not be locked, read or written.
int WriteConfigMigrations(const char *path);

// Writes `text` (null: kDefaultConfigIniContent) to `path` when there is no
// file there, looked at again under the file's lock. 1 when it wrote the
// file, 0 when a file was there already, -1 when it could not be written.
int ConfigGenerateDefaultFile(const char *path, const char *text);

// The default text with the save-state-menu keys (SaveStateMenu, Rewind and
// Load on F7, F8 and F11/F12). Returns the length, or 0 when `size` is too
// small for it.
size_t ConfigComposeStateMenuDefaultText(char *out, size_t size);

// True when the [GamepadMap] reload leaves the key alone: a setting the
// launcher hands back itself, not a binding.
bool ConfigReloadSkips(int section, const char *key);

// The key that fills a field of g_config (a field that is not per player),
// for messages; "" for any other address.
const char *ConfigKeyNameOf(const void *field);

bool ConfigDeadzoneMigrated();
void ConfigSetPadSeats(int n);   // clamped to 2..8
int ConfigPadSeats();
bool ConfigHasPlayerSource(int p);   // SourceP(p+1) occurred, p in 0..7
void ConfigEnableRewindKeys();
