// The launcher settings bridge: the kSettings table between config.ini keys
// and the settings block, its own line reader and the key-by-key write-back.
#include "launcher/model/launcher_settings_bridge.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_lines.h"
#include "launcher/model/launcher_records.h"
#include "launcher/model/launcher_text.h"
#include "platform/platform.h"

// Moves settings between config.ini and a LauncherSettings block through one table, so loading and
// saving share keys, offsets, ranges and gates. Loading follows the current section while it scans
// the file and hands each key line to apply_line, which stores a value only after the matching
// row's checks. Saving walks the same table, compares an edited block with a snapshot and writes
// the keys whose fields differ, so the snapshot must hold the values from before the edit. Both
// directions do nothing unless launcher_settings_supported accepts the config.
#define LS_FIELD(f) offsetof(LauncherSettings, f)
#define LS_GATE(f) (long)offsetof(RecompLauncherCConfig, f)

// Rows of every type but kSettingText are read and written as an int32_t, so the field behind them
// must be one. Text rows keep min and max at 0 because nothing compares them. Fewer rows than
// kSettingsRows would still compile and leave zeroed ones at the end, so table and count change
// together.
const LauncherSettingRow kSettings[kSettingsRows] = {
    {"Graphics", "WindowScale", LS_FIELD(window_scale), 4, -1, kSettingInt, 1, 8},
    {"Graphics", "Fullscreen", LS_FIELD(fullscreen), 4, -1, kSettingInt, 0, 2},
    {"Graphics", "IgnoreAspectRatio", LS_FIELD(ignore_aspect_ratio), 4, -1, kSettingBool, 0, 1},
    {"Graphics", "LinearFiltering", LS_FIELD(linear_filtering), 4, -1, kSettingBool, 0, 1},
    {"Graphics", "OutputMethod", LS_FIELD(output_method), 4, -1, kSettingOutput, 0, 2},
    {"Graphics", "Shader", LS_FIELD(shader_path), 512, LS_GATE(shader_presets_offered), kSettingText, 0, 0},
    {"Graphics", "DisplayAspect", LS_FIELD(display_aspect), 4, LS_GATE(display_aspect_offered), kSettingAspect, 0, 2},
    {"Graphics", "FrameBlend", LS_FIELD(frame_blend), 4, LS_GATE(frame_blend_offered), kSettingBool, 0, 1},
    {"Graphics", "VSync", LS_FIELD(vsync), 4, LS_GATE(vsync_offered), kSettingVsync, 1, 3},
    {"Graphics", "Renderer", LS_FIELD(renderer_id), 64, LS_GATE(renderer_choice), kSettingText, 0, 0},
    {"Sound", "EnableAudio", LS_FIELD(audio_enabled), 4, -1, kSettingBool, 0, 1},
    {"Sound", "AudioFreq", LS_FIELD(audio_freq), 4, -1, kSettingInt, 8000, 96000},
    {"Sound", "Volume", LS_FIELD(volume), 4, -1, kSettingInt, 0, 100},
    {"Sound", "Msu1Enabled", LS_FIELD(msu1_enabled), 4, LS_GATE(msu1_offered), kSettingBool, 0, 1},
    {"Sound", "Msu1Dir", LS_FIELD(msu1_dir), 512, LS_GATE(msu1_offered), kSettingText, 0, 0},
    {"General", "SkipLauncher", LS_FIELD(skip_launcher), 4, -1, kSettingBool, 0, 1},
    {"General", "RunAhead", LS_FIELD(run_ahead), 4, LS_GATE(run_ahead_offered), kSettingInt, 0, 4},
    {"Rewind", "Enabled", LS_FIELD(rewind_enabled), 4, LS_GATE(rewind_offered), kSettingBool, 0, 1},
    {"Rewind", "Depth", LS_FIELD(rewind_depth), 4, LS_GATE(rewind_offered), kSettingInt, 1, 600},
    {"Rewind", "Interval", LS_FIELD(rewind_interval), 4, LS_GATE(rewind_offered), kSettingInt, 1, 60},
    {"Controller", "SourceP1", LS_FIELD(player_source[0]), 4, -1, kSettingInt, 0, 2},
    {"Controller", "SourceP2", LS_FIELD(player_source[1]), 4, -1, kSettingInt, 0, 2},
    {"GamepadMap", "Deadzone", LS_FIELD(player_deadzone[0]), 4, -1, kSettingInt, 0, 100},
    {"GamepadMap", "DeadzoneP2", LS_FIELD(player_deadzone[1]), 4, -1, kSettingInt, 0, 100},
    {"Controller", "GuidP1", LS_FIELD(pad_guid[0]), 40, -1, kSettingText, 0, 0},
    {"Controller", "GuidP2", LS_FIELD(pad_guid[1]), 40, -1, kSettingText, 0, 0},
};

namespace {

// The enumerated names, first spelling written; -1 ends a value's list.
struct EnumName {
  const char *name;
  int value;
};
const EnumName kOutputNames[] = {{"SDL", 0}, {"SDL-Software", 1}, {"OpenGL", 2}, {nullptr, -1}};
// The field holds 1 for on, 2 for off and 3 for adaptive, so a 0 in the file is stored as 2. A
// field of 0 lies outside the row's range of 1 to 3 and is not written back.
const EnumName kVsyncNames[] = {{"1", 1}, {"true", 1}, {"0", 2}, {"false", 2}, {"adaptive", 3}, {nullptr, -1}};
const EnumName kAspectNames[] = {{"4:3", 0}, {"CRT", 0}, {"0", 0}, {"8:7", 1}, {"SquarePixels", 1}, {"1", 1},
                                 {"1:1", 2}, {"SquareFrame", 2}, {"2", 2}, {nullptr, -1}};

const EnumName *names_of(int type) {
  return type == kSettingOutput ? kOutputNames : type == kSettingVsync ? kVsyncNames : kAspectNames;
}

// ASCII case-blind equality (file-local helper of the reader).
int equal(const char *a, const char *b) { return lps_streq_ci(a, b); }

const char *config_path(const RecompLauncherCConfig *c) {
  return c->config_path && c->config_path[0] ? c->config_path : "config.ini";
}

bool gate_open(const LauncherSettingRow &row, const RecompLauncherCConfig *c) {
  if (row.gate < 0) return true;
  int32_t flag;
  // Four bytes are copied from the offset, so a gate has to name a 32-bit flag.
  memcpy(&flag, reinterpret_cast<const char *>(c) + row.gate, sizeof flag);
  return flag != 0;
}

int32_t *int_field(LauncherSettings *s, const LauncherSettingRow &row) {
  return reinterpret_cast<int32_t *>(reinterpret_cast<char *>(s) + row.field);
}
const int32_t *int_field(const LauncherSettings *s, const LauncherSettingRow &row) {
  return reinterpret_cast<const int32_t *>(reinterpret_cast<const char *>(s) + row.field);
}
const char *text_field(const LauncherSettings *s, const LauncherSettingRow &row) {
  return reinterpret_cast<const char *>(s) + row.field;
}

std::string strip(const std::string &s) {
  size_t a = 0, b = s.size();
  while (a < b && isspace((unsigned char)s[a])) a++;
  while (b > a && isspace((unsigned char)s[b - 1])) b--;
  return s.substr(a, b - a);
}

// Accepts a decimal number only when it uses up the string: "60" gives 60, while "60x" stops at
// the x and is refused. On failure out stays unwritten.
bool parse_int(const std::string &v, long *out) {
  if (v.empty()) return false;
  // strtol sets errno on overflow but does not clear it, so an old ERANGE would refuse a good
  // number.
  errno = 0;
  char *end = nullptr;
  const long n = strtol(v.c_str(), &end, 10);
  if (errno == ERANGE || end == v.c_str() || *end) return false;
  *out = n;
  return true;
}

// The first row with this section, this key and an open gate decides the line; a value it refuses
// leaves the field as it was.
void apply_line(LauncherSettings *s, const RecompLauncherCConfig *c, const std::string &section,
                const std::string &key, const std::string &value) {
  for (const LauncherSettingRow &row : kSettings) {
    if (!equal(row.section, section.c_str()) || !equal(row.key, key.c_str()) || !gate_open(row, c)) continue;
    if (row.type == kSettingText) {
      // The terminator needs a byte as well: a capacity of 40 takes 39 characters, and longer text
      // is ignored rather than cut. Text is stored before the comment cut below, so # and ; stay
      // part of it.
      if (value.size() < row.capacity)
        memcpy(reinterpret_cast<char *>(s) + row.field, value.c_str(), value.size() + 1);
      return;
    }
    // "3 ; large" becomes "3 " here and "3" after the strip, which parse_int then accepts.
    std::string v = value.substr(0, value.find_first_of("#;"));
    v = strip(v);
    long n;
    if (row.type == kSettingInt || row.type == kSettingBool) {
      if (row.type == kSettingBool && equal(v.c_str(), "true")) n = 1;
      else if (row.type == kSettingBool && equal(v.c_str(), "false")) n = 0;
      else if (!parse_int(v, &n) || n < row.min || n > row.max) return;
    } else {
      n = -1;
      // "Adaptive" finds 3 for VSync, but "2" matches no name there and is refused, although 2 is
      // a value the field can hold.
      for (const EnumName *e = names_of(row.type); e->name; e++)
        if (equal(e->name, v.c_str())) {
          n = e->value;
          break;
        }
      if (n < 0) return;
    }
    *int_field(s, row) = (int32_t)n;
    return;
  }
}

}  // namespace

int launcher_settings_supported(const RecompLauncherCConfig *c) {
  return c && c->settings_from_file && c->system_name && equal(c->system_name, "SUPER NINTENDO");
}

// The block needs its defaults beforehand, since a missing file, key or valid value leaves the
// field alone. When a key occurs twice, the later valid line wins.
void launcher_settings_load(LauncherSettings *s, const RecompLauncherCConfig *c) {
  if (!s || !launcher_settings_supported(c)) return;
  std::vector<uint8_t> bytes;
  if (!platform_read_file(config_path(c), &bytes, 1u << 20)) return;
  const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
  std::string section;
  ini_scan(text, IniRules{}, [&](const IniLine &line, std::string_view raw, std::string_view) {
    // A line longer than the reader's 2048-byte buffer is skipped whole.
    if (raw.size() >= 2047) return;
    if (line.kind == kIniSection) {
      // A header without its closing bracket clears the section, so the keys under it are skipped
      // instead of landing in the section before.
      section = raw.find(']') == std::string_view::npos ? "" : std::string(line.name.substr(0, 63));
      return;
    }
    if (line.kind != kIniKey || section.empty()) return;
    apply_line(s, c, section, std::string(line.key), std::string(line.value));
  });
}

void launcher_settings_save(const LauncherSettings *edited, const LauncherSettings *snap,
                            const RecompLauncherCConfig *c) {
  if (!edited || !snap || !launcher_settings_supported(c)) return;
  const char *path = config_path(c);
  for (const LauncherSettingRow &row : kSettings) {
    if (!gate_open(row, c)) continue;
    char value[600];
    if (row.type == kSettingText) {
      const char *a = text_field(edited, row), *b = text_field(snap, row);
      // A field without a terminator inside its capacity would send strcmp past its end, so the
      // row is skipped.
      if (strnlen(a, row.capacity) == row.capacity || strnlen(b, row.capacity) == row.capacity) continue;
      // A line break in the value would start a new line in the file.
      if (!strcmp(a, b) || strpbrk(a, "\r\n")) continue;
      snprintf(value, sizeof value, "%s", a);
    } else {
      const int32_t a = *int_field(edited, row), b = *int_field(snap, row);
      // An edited value outside the row's range is left out, so the key in the file keeps its old
      // value.
      if (a == b || a < row.min || a > row.max) continue;
      if (row.type == kSettingOutput || row.type == kSettingAspect) {
        const char *name = "";
        for (const EnumName *e = names_of(row.type); e->name; e++)
          if (e->value == a) {
            name = e->name;
            break;
          }
        snprintf(value, sizeof value, "%s", name);
      } else if (row.type == kSettingVsync) {
        snprintf(value, sizeof value, "%s", a == 2 ? "0" : a == 3 ? "adaptive" : "1");
      } else {
        snprintf(value, sizeof value, "%d", a);
      }
    }
    ini_write_key(path, row.section, row.key, value);
  }
  // Older readers of the file look at the gamepad switches.
  for (int p = 0; p < 2; p++)
    if (edited->player_source[p] != snap->player_source[p])
      ini_write_key(path, "GamepadMap", p == 0 ? "EnableGamepad1" : "EnableGamepad2",
                            edited->player_source[p] == 2 ? "true" : "false");
}
