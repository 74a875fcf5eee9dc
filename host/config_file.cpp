// Reads config.ini (with config.local.ini and includes) into g_config,
// composes the text of a new file, rewrites the file in place and writes the
// migrations back, all by walking the key table (host/config_keys.cpp).
//
// Sections, in file order: The key table's fields; Reading; Writing;
// Migrations written back; The text of a new file.
#include "host/config_file.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/config_keys.h"
#include "host/desktop_api.h"  // Die
#include "host/key_bindings.h"
#include "host/text_scan.h"
#include "platform/env_switches.h"
#include "platform/ini_lines.h"
#include "platform/platform.h"
#include "platform/printable.h"
#include "snes/video/color_lut.h"

HostConfig g_config;

// config.ini's comments: '#' lines and the rest of a line from a '#'; a ';'
// is text like any other.
static const IniRules kConfigIniRules{.semicolon_comments = false, .inline_comments = true};

static int s_pad_seats = 2;
static bool s_player_src_seen[8];
static bool s_value_migrated;
static bool s_rewind_keys;

// A file text that Shader points into stays alive for good; other texts
// are freed once read.
static char **s_texts;
static size_t s_text_count;

static void RetainText(char *text) {
  if ((s_text_count & 15) == 0) {
    char **grown = (char **)realloc(s_texts, (s_text_count + 16) * sizeof(char *));
    if (!grown) Die("realloc failure");
    s_texts = grown;
  }
  s_texts[s_text_count++] = text;
}

// ---------------------------------------------------------------------------
// The key table's fields

// A file name or text from outside as the terminal shows it: a line break
// or an escape sequence in it cannot start a line of its own.
static std::string Shown(const char *text) { return printable(text ? text : ""); }

static void *FieldOf(const ConfigKey &k) { return (char *)&g_config + k.offset; }

// Stores v kept in the field's width (bool fields get only 0 or 1).
static void StoreInt(const ConfigKey &k, long v) {
  void *field = FieldOf(k);
  if (k.size == 1) {
    uint8_t b = (uint8_t)v;
    memcpy(field, &b, 1);
  } else if (k.size == 2) {
    uint16_t h = (uint16_t)v;
    memcpy(field, &h, 2);
  } else {
    int32_t w = (int32_t)v;
    memcpy(field, &w, 4);
  }
}

// A value the field cannot hold would wrap into one that looks valid (96000
// into a 16-bit field reads as 30464): it takes the key's own out-of-range
// rule instead, as start-up would give it, else the field's nearest value.
static long FitField(const ConfigKey &k, long v) {
  const long top = k.size == 1 ? 0xFF : k.size == 2 ? 0xFFFF : INT32_MAX;
  const long bottom = k.size == 4 ? INT32_MIN : 0;
  if (v >= bottom && v <= top) return v;
  if (k.min < k.max) return k.has_fallback ? k.fallback : v < k.min ? k.min : k.max;
  return v < bottom ? bottom : top;
}

static int32_t LoadInt(const ConfigKey &k) {
  const void *field = FieldOf(k);
  if (k.size == 1) return *(const uint8_t *)field;
  if (k.size == 2) return *(const uint16_t *)field;
  int32_t w;
  memcpy(&w, field, 4);
  return w;
}

// The key as it is written: the name and, for a per-player key, the digit.
static std::string KeyName(const ConfigKey &k) {
  std::string name = k.key;
  if (k.player) name += (char)('0' + k.player);
  return name;
}

static bool KeyMatches(const ConfigKey &k, const char *name, const char *key) {
  if (!k.player) return StringEqualsNoCase(key, name);
  const char *rest = StringStartsWithNoCase(key, name);
  return rest && rest[0] == '0' + k.player && rest[1] == 0;
}

static const ConfigKey *FindConfigKey(int section, const char *key) {
  for (int i = 0; i < kConfigKeyCount; i++) {
    const ConfigKey &k = kConfigKeys[i];
    if (k.write == kCfgWriteDropped) continue;
    if (k.section == section && KeyMatches(k, k.key, key)) return &k;
    if (k.old_section == section && KeyMatches(k, k.old_key ? k.old_key : k.key, key)) return &k;
  }
  return nullptr;
}

static bool SectionKeepsUnknown(int section) {
  for (int i = 0; i < kConfigSectionCount; i++)
    if (kConfigSections[i].number == section) return kConfigSections[i].keeps_unknown;
  return false;
}

static void ResetConfigValues() {
  for (int i = 0; i < kConfigKeyCount; i++)
    if (kConfigKeys[i].has_reset) StoreInt(kConfigKeys[i], kConfigKeys[i].reset);
  memset(s_player_src_seen, 0, sizeof(s_player_src_seen));
}

static bool ParseWindowSize(const char *value) {
  if (StringEqualsNoCase(value, "Auto")) {
    g_config.WindowSize.width = 0;
    g_config.WindowSize.height = 0;
    return true;
  }
  char *end;
  long w = strtol(value, &end, 10);
  if (end == value || *end != 'x') return false;
  const char *second = end + 1;
  long h = strtol(second, &end, 10);
  if (end == second) return false;
  g_config.WindowSize.width = (int32_t)w;
  g_config.WindowSize.height = (int32_t)h;
  return true;
}

static bool ParseScreenStyle(const char *value) {
  char lower[16];
  size_t n = 0;
  for (; value[n] && n + 1 < sizeof lower; n++)
    lower[n] = (char)(value[n] >= 'A' && value[n] <= 'Z' ? value[n] + 32 : value[n]);
  lower[n] = 0;
  int style;
  if (value[n] || !snes_color_lut_kind_from_name(lower, &style)) {
    fprintf(stderr, "[config] unknown ScreenStyle '%s' (raw, crt, composite or trinitron); it is ignored\n",
            Shown(value).c_str());
    return false;
  }
  g_config.ScreenStyle = style;
  return true;
}

// Reads one value into its field; false when it is refused.
static bool ReadConfigValue(const ConfigKey &k, char *value) {
  switch (k.type) {
    case kCfgBool:
    case kCfgBoolWord:
      return ParseBool(value, (bool *)FieldOf(k));
    case kCfgBoolInt:
    case kCfgBoolIgnored: {
      bool on;
      if (!ParseBool(value, &on)) return false;
      if (k.type == kCfgBoolInt) StoreInt(k, on ? 1 : 0);
      return true;
    }
    case kCfgInt: {
      long v = strtol(value, nullptr, 10);
      if (k.migrates && (int32_t)v == k.migrate_from) {
        v = k.migrate_to;
        s_value_migrated = true;
      }
      StoreInt(k, FitField(k, v));
      return true;
    }
    case kCfgIntNonzero:
      StoreInt(k, (int32_t)strtol(value, nullptr, 10) != 0);
      return true;
    case kCfgIntClamped: {
      long v = strtol(value, nullptr, 10);
      StoreInt(k, v < k.min ? k.min : v > k.max ? k.max : v);
      return true;
    }
    case kCfgIntInRange: {
      long v = strtol(value, nullptr, 10);
      if (v < k.min || v > k.max) return false;
      StoreInt(k, v);
      if (k.marks_player) s_player_src_seen[k.player - 1] = true;
      return true;
    }
    case kCfgWords:
    case kCfgWordsOrZero:
    case kCfgWordsOrBool:
      for (int i = 0; i < k.word_count; i++) {
        if (StringEqualsNoCase(value, k.words[i].word)) {
          StoreInt(k, k.words[i].value);
          return true;
        }
      }
      if (k.type == kCfgWordsOrZero) {
        StoreInt(k, 0);
        return true;
      }
      if (k.type == kCfgWordsOrBool) {
        bool on;
        if (!ParseBool(value, &on)) return false;
        StoreInt(k, on ? 1 : 0);
        return true;
      }
      return false;
    case kCfgText:
      snprintf((char *)FieldOf(k), k.size, "%s", value);
      return true;
    case kCfgShader:
      g_config.Shader = *value ? value : nullptr;
      return true;
    case kCfgWindowSize:
      return ParseWindowSize(value);
    case kCfgScreenStyle:
      return ParseScreenStyle(value);
  }
  return false;
}

// The value text the writer gives a key.
static std::string ConfigValueText(const ConfigKey &k) {
  switch (k.type) {
    case kCfgBoolWord:
      return *(const bool *)FieldOf(k) ? "true" : "false";
    case kCfgWords:
    case kCfgWordsOrZero:
    case kCfgWordsOrBool: {
      // A value without a word is written as the reset value.
      const int32_t v = LoadInt(k);
      for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < k.word_count; i++)
          if (k.words[i].value == (pass == 0 ? v : k.reset)) return k.words[i].word;
      return "";
    }
    case kCfgText: {
      const char *text = (const char *)FieldOf(k);
      return *text || !k.zero_text ? text : k.zero_text;
    }
    case kCfgShader:
      return g_config.Shader ? g_config.Shader : "";
    default: {
      const int32_t v = LoadInt(k);
      if (v == 0 && k.zero_text) return k.zero_text;
      return std::to_string(v);
    }
  }
}

bool ConfigReloadSkips(int section, const char *key) {
  const ConfigKey *k = FindConfigKey(section, key);
  return k && k->launcher_owned;
}

const char *ConfigKeyNameOf(const void *field) {
  const ptrdiff_t at = (const char *)field - (const char *)&g_config;
  for (int i = 0; i < kConfigKeyCount; i++)
    if (kConfigKeys[i].size && kConfigKeys[i].offset == at && !kConfigKeys[i].player) return kConfigKeys[i].key;
  return "";
}

// ---------------------------------------------------------------------------
// Reading

bool ConfigDeadzoneMigrated() { return s_value_migrated; }

void ConfigSetPadSeats(int n) { s_pad_seats = n < 2 ? 2 : n > 8 ? 8 : n; }

int ConfigPadSeats() { return s_pad_seats; }

bool ConfigHasPlayerSource(int p) { return p >= 0 && p < 8 && s_player_src_seen[p]; }

void ConfigEnableRewindKeys() { s_rewind_keys = true; }

void ConfigReleaseFileTexts() {
  ResetConfigValues();
  g_config.Shader = nullptr;  // the one field pointing into a text
  for (size_t i = 0; i < s_text_count; i++) free(s_texts[i]);
  free(s_texts);
  s_texts = nullptr;
  s_text_count = 0;
}

int HandleIniConfig(int section, const char *key, char *value) {
  if (const ConfigKey *k = FindConfigKey(section, key)) return ReadConfigValue(*k, value);
  if (section == kIniSection_KeyMap || section == kIniSection_GamepadMap) {
    int row = FindKeyNameRow(key);
    if (row >= 0) {
      if (section == kIniSection_KeyMap)
        BindKeyList(row, value);
      else
        BindGamepadList(row, value);
      return 1;
    }
  }
  return SectionKeepsUnknown(section);
}

// Section number of a header line (trimmed, its comment cut), or -1: the
// name as written between the brackets, or a "Controller." name.
static int LookupSection(std::string_view line) {
  if (line.empty() || line[0] != '[') return -1;
  const size_t n = line.size();
  for (int i = 0; i < kConfigSectionCount; i++) {
    const char *name = kConfigSections[i].name;
    const size_t len = strlen(name);
    if (name[len - 1] == '.') {
      if (n > len && strncasecmp(line.data() + 1, name, len) == 0) return kConfigSections[i].number;
    } else if (n == len + 2 && strncasecmp(line.data() + 1, name, len) == 0 && line[n - 1] == ']') {
      return kConfigSections[i].number;
    }
  }
  return -1;
}

enum { kNoSection = -2, kInvalidSection = -1 };

// The files of the include chain being read (top first) by identity, and
// what the current read has taken so far.
struct ConfigFileId {
  dev_t dev;
  ino_t ino;
};
static ConfigFileId s_include_chain[kConfigMaxIncludeDepth + 1];
static int s_files_read;
static size_t s_bytes_read;
static bool s_read_limit_hit;  // said once; later files of the read are skipped quietly

enum ConfigReadResult { kConfigRead, kConfigUnreadable, kConfigRefused };

// The text of one file of a read, within the read's limits (files, bytes,
// include loops); kConfigRead with the text (the caller's to free) and its
// file on the include chain at depth.
static ConfigReadResult LoadConfigText(const char *path, int depth, char **text_out, size_t *length_out) {
  // Only regular files: a FIFO or a device would block or never end.
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return kConfigUnreadable;
  for (int i = 0; i < depth; i++) {
    if (s_include_chain[i].dev == st.st_dev && s_include_chain[i].ino == st.st_ino) {
      fprintf(stderr, "Warning: Not including %s: it is already being read (include loop)\n", Shown(path).c_str());
      return kConfigRefused;
    }
  }
  if (s_read_limit_hit) return kConfigRefused;
  if (s_files_read >= kConfigMaxFilesRead) {
    fprintf(stderr, "Warning: Not reading %s: more than %d configuration files in one read\n", Shown(path).c_str(),
            kConfigMaxFilesRead);
    s_read_limit_hit = true;
    return kConfigRefused;
  }
  size_t length = 0;
  char *text = nullptr;
  if ((uint64_t)st.st_size <= kConfigMaxBytesRead - s_bytes_read) {
    text = (char *)ReadWholeFile(path, &length);
    if (!text) return kConfigUnreadable;
  }
  if (!text || length > kConfigMaxBytesRead - s_bytes_read) {  // too big, or grew since the stat
    free(text);
    fprintf(stderr, "Warning: Not reading %s: the configuration files of one read would pass %zu bytes\n",
            Shown(path).c_str(), kConfigMaxBytesRead);
    s_read_limit_hit = true;
    return kConfigRefused;
  }
  s_files_read++;
  s_bytes_read += length;
  s_include_chain[depth] = {st.st_dev, st.st_ino};
  *text_out = text;
  *length_out = length;
  return kConfigRead;
}

static ConfigReadResult ReadConfigFileAt(const char *path, int depth) {
  if (depth == 0) {
    s_files_read = 0;
    s_bytes_read = 0;
    s_read_limit_hit = false;
  }
  char *text = nullptr;
  size_t length = 0;
  const ConfigReadResult loaded = LoadConfigText(path, depth, &text, &length);
  if (loaded != kConfigRead) return loaded;
  // The text is scanned in place: a key and a value the reader takes are cut
  // with a NUL inside their own line, so a Shader value can point into it.
  int section = kNoSection;
  int lineno = 0;
  const std::string_view all(text, length);
  auto at = [&](std::string_view part) { return text + (part.data() - text); };
  ini_scan(all, kConfigIniRules, [&](const IniLine &line, std::string_view raw, std::string_view) {
    lineno++;
    // A NUL byte would end the key or the value early: its line is skipped
    // like any line the reader cannot take, and reading goes on.
    if (raw.find('\0') != std::string_view::npos) {
      fprintf(stderr, "%s:%d: Skipping a line that holds a NUL byte\n", Shown(path).c_str(), lineno);
      const std::string_view t = ini_trim(raw);
      if (!t.empty() && t[0] == '[') section = kInvalidSection;  // a broken header: its keys go with it
      return;
    }
    if (line.kind == kIniBlank || line.kind == kIniComment || line.text.empty()) return;
    if (line.kind == kIniSection) {
      section = LookupSection(line.text);
      if (section < 0) {
        fprintf(stderr, "%s:%d: Invalid .ini section %s\n", Shown(path).c_str(), lineno,
                Shown(std::string(line.text).c_str()).c_str());
        section = kInvalidSection;
      }
      return;
    }
    if (line.text.substr(0, 9) == "!include ") {
      char *name_cursor = at(line.text.substr(9));
      name_cursor[line.text.size() - 9] = 0;
      char *name = NextPossiblyQuotedString(&name_cursor);
      char *resolved = ReplaceFilenameWithNewPath(path, name);
      if (!resolved) Die("malloc failed");
      if (depth >= kConfigMaxIncludeDepth || ReadConfigFileAt(resolved, depth + 1) == kConfigUnreadable)
        fprintf(stderr, "Warning: Unable to read %s\n", Shown(resolved).c_str());
      free(resolved);
      return;
    }
    if (section == kNoSection) {
      fprintf(stderr, "%s:%d: Expecting [section]\n", Shown(path).c_str(), lineno);
      return;
    }
    if (line.kind != kIniKey) {
      fprintf(stderr, "%s:%d: Expecting 'key=value'\n", Shown(path).c_str(), lineno);
      return;
    }
    if (section == kInvalidSection) return;
    char *key = at(line.key), *value = at(line.value);
    key[line.key.size()] = 0;
    value[line.value.size()] = 0;
    if (!HandleIniConfig(section, key, value))
      fprintf(stderr, "%s:%d: Can't parse '%s'\n", Shown(path).c_str(), lineno, Shown(key).c_str());
  });
  const uintptr_t shader = (uintptr_t)g_config.Shader;
  if (shader >= (uintptr_t)text && shader <= (uintptr_t)text + length)
    RetainText(text);
  else
    free(text);
  return kConfigRead;
}

int ParseOneConfigFile(const char *path, int depth) { return ReadConfigFileAt(path, depth) == kConfigRead; }

// Feeds the lines of one section of `path` and of "config.local.ini" to
// HandleIniConfig again, read by the same line rules as the whole file; no
// includes, no messages, only regular files within the read bound.
static void ReloadSection(const char *path, int section) {
  const std::string header = std::string("[") + ConfigSectionName(section) + "]";
  const char *files[2] = {path ? path : "config.ini", "config.local.ini"};
  for (const char *file : files) {
    std::vector<uint8_t> bytes;
    if (!platform_read_file(file, &bytes, kConfigMaxBytesRead)) continue;
    const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    bool counting = false;
    ini_scan(text, kConfigIniRules, [&](const IniLine &line, std::string_view raw, std::string_view) {
      if (line.kind == kIniSection) {
        counting = ini_equal(line.text, header);
        return;
      }
      // A NUL byte would end the key or the value early, as in the whole read.
      if (!counting || line.kind != kIniKey || raw.find('\0') != std::string_view::npos) return;
      const std::string key(line.key);
      std::string value(line.value);
      if (ConfigReloadSkips(section, key.c_str())) return;
      HandleIniConfig(section, key.c_str(), value.data());
    });
  }
}

void ConfigReloadKeyMap(const char *path) {
  ConfigClearKeyMap();
  ReloadSection(path, kIniSection_KeyMap);
  AddDefaultKeyBindings();
}

void ConfigReloadGamepadMap(const char *path) {
  ConfigClearGamepadMap();
  ReloadSection(path, kIniSection_GamepadMap);
  AddDefaultGamepadControls(ConfigPadSeats());
}

static void ReadTopConfigFile(const char *file) {
  if (!ParseOneConfigFile(file, 0)) fprintf(stderr, "Warning: Unable to read config file %s\n", Shown(file).c_str());
  AddDefaultKeyBindings();
  AddDefaultGamepadControls(ConfigPadSeats());
}

// TARVEX_SCREEN goes over ScreenStyle; a name it does not know would leave
// the configured style in silence.
static void WarnUnknownScreenSwitch() {
  static bool s_warned;
  const char *v = env_switch_text(kEnvScreen);
  int style;
  if (s_warned || !v || !v[0] || snes_color_lut_kind_from_name(v, &style)) return;
  s_warned = true;
  fprintf(stderr, "[config] unknown TARVEX_SCREEN '%s' (raw, crt, composite or trinitron); it is ignored\n",
          Shown(v).c_str());
}

void ParseConfigFile(const char *path) {
  ResetConfigValues();
  ReadTopConfigFile(path ? path : "config.ini");
  WarnUnknownScreenSwitch();
}

void ParseConfigOverlayFile(const char *path) { ReadTopConfigFile(path ? path : "config.local.ini"); }

// ---------------------------------------------------------------------------
// Writing

namespace {

// One key the writer owns: where it goes, its line's key and value, and
// whether it has been written (or is left alone).
struct CfgRow {
  const char *section;
  std::string key;
  std::string value;
  bool done;
  uint32_t update;
};
using CfgRows = std::vector<CfgRow>;

struct CfgBuf {
  char *data;
  size_t size;
  size_t capacity;
};

}  // namespace

static void CfgBuf_Append(CfgBuf *buf, const char *data, size_t length) {
  // An empty line appends nothing; the buffer may not exist yet.
  if (length == 0) return;
  if (buf->size + length > buf->capacity) {
    size_t cap = buf->capacity + buf->capacity / 2 + 256;
    if (cap < buf->size + length) cap = buf->size + length;
    char *grown = (char *)realloc(buf->data, cap);
    if (!grown) Die("realloc failure");
    buf->data = grown;
    buf->capacity = cap;
  }
  memcpy(buf->data + buf->size, data, length);
  buf->size += length;
}

static void CfgBuf_AppendStr(CfgBuf *buf, const char *s) { CfgBuf_Append(buf, s, strlen(s)); }

// Ends a last line that had no line break before anything is added after it.
static void CfgBuf_StartLine(CfgBuf *buf, const char *eol) {
  if (buf->size && buf->data[buf->size - 1] != '\n') CfgBuf_AppendStr(buf, eol);
}

static void CfgBuf_EmitKV(CfgBuf *buf, CfgRow *row, const char *eol, size_t eol_length) {
  CfgBuf_StartLine(buf, eol_length ? eol : "\n");
  CfgBuf_AppendStr(buf, row->key.c_str());
  CfgBuf_AppendStr(buf, " = ");
  CfgBuf_AppendStr(buf, row->value.c_str());
  CfgBuf_Append(buf, eol, eol_length);
  row->done = true;
}

static void CfgEmitSectionRest(CfgBuf *buf, CfgRows &rows, const char *section, const char *eol) {
  for (size_t i = 0; i < rows.size(); i++)
    if (!rows[i].done && StringEqualsNoCase(rows[i].section, section))
      CfgBuf_EmitKV(buf, &rows[i], eol, strlen(eol));
}

// True when the line (optionally commented out with one '#', unless
// `active_only`) sets `key`.
static bool LineSetsKey(std::string_view line, const char *key, bool active_only = false) {
  return ini_equal(ini_key_of(line, false), key) || (!active_only && ini_equal(ini_key_of(line, true), key));
}

// True when the line (optionally commented out) sets a key of `section`
// that is no longer kept.
static bool LineSetsDroppedKey(std::string_view line, const char *section) {
  for (int i = 0; i < kConfigKeyCount; i++) {
    const ConfigKey &k = kConfigKeys[i];
    if (k.write == kCfgWriteDropped && StringEqualsNoCase(section, ConfigSectionName(k.section)) &&
        LineSetsKey(line, k.key))
      return true;
  }
  return false;
}

// The rows of every key the writer owns, in table order, then the [KeyMap]
// rows of the key migrations; rows the writer leaves alone are done.
static CfgRows WriterRows() {
  CfgRows rows;
  for (int i = 0; i < kConfigKeyCount; i++) {
    const ConfigKey &k = kConfigKeys[i];
    if (k.write == kCfgWriteNever || k.write == kCfgWriteDropped) continue;
    CfgRow row = {ConfigSectionName(k.section), KeyName(k), ConfigValueText(k), false, k.update};
    // A line break inside a value would start a line of its own in the file.
    row.value.erase(std::min(row.value.size(), row.value.find_first_of("\r\n")));
    if (k.write == kCfgWriteSeat) row.done = k.player > s_pad_seats;
    if (k.write == kCfgWriteRewindKeys) row.done = !s_rewind_keys;
    rows.push_back(row);
  }
  for (int r = 0; r < kKeyNameIdCount; r++)
    if (kKeyNameId[r].old_keys)
      rows.push_back({ConfigSectionName(kIniSection_KeyMap), kKeyNameId[r].name, kKeyNameId[r].new_file_keys,
                      !ConfigKeyMapMigrated(), 0});
  return rows;
}

// Builds the new file text from the old one. A full rewrite ends every line
// with LF, drops the MSU-1 lines and turns a commented-out key line into the
// active one; with `verbatim` only active key lines are replaced, every other
// line keeps its bytes and its own line end, and added lines take the file's
// first line end.
static void BuildConfigText(CfgBuf *out, CfgRows &rows, const char *text, size_t length, bool verbatim) {
  const char *eol = "\n";
  if (verbatim && length) {
    const char *first_nl = (const char *)memchr(text, '\n', length);
    if (first_nl && first_nl > text && first_nl[-1] == '\r') eol = "\r\n";
  }
  char section[64] = "";
  std::string held;
  const std::string_view all(text, length);
  // Only '#' lines are comments here, and a key line is matched whole.
  ini_scan(all, IniRules{.semicolon_comments = false, .inline_comments = false},
           [&](const IniLine &line, std::string_view raw, std::string_view) {
    const std::string_view end = ini_line_end(all, raw);
    // The line end a replaced or copied line gets.
    const char *line_eol = verbatim ? end.data() : "\n";
    const size_t line_eol_length = verbatim ? end.size() : 1;
    // In place, a key added to a section goes after its last line that is
    // not blank: the blank lines before the next section are held back.
    if (verbatim && section[0] && line.kind == kIniBlank) {
      held.append(raw.data(), raw.size() + end.size());
      return;
    }
    if (line.kind == kIniSection) {
      if (section[0]) CfgEmitSectionRest(out, rows, section, eol);
      CfgBuf_Append(out, held.data(), held.size());
      held.clear();
      // The name as written up to its ']' (or the line's end), blanks kept.
      std::string_view name = raw.substr(raw.find('[') + 1);
      name = name.substr(0, name.find(']'));
      const size_t n = std::min(name.size(), sizeof(section) - 1);
      memcpy(section, name.data(), n);
      section[n] = 0;
    } else if (section[0]) {
      CfgBuf_Append(out, held.data(), held.size());
      held.clear();
      for (size_t i = 0; i < rows.size(); i++) {
        if (rows[i].done || !StringEqualsNoCase(rows[i].section, section)) continue;
        if (LineSetsKey(raw, rows[i].key.c_str(), verbatim)) {
          CfgBuf_EmitKV(out, &rows[i], line_eol, line_eol_length);
          return;
        }
      }
      if (!verbatim && LineSetsDroppedKey(raw, section)) return;
    }
    CfgBuf_Append(out, raw.data(), raw.size());
    CfgBuf_Append(out, line_eol, line_eol_length);
  });
  if (section[0]) CfgEmitSectionRest(out, rows, section, eol);
  CfgBuf_Append(out, held.data(), held.size());
  for (size_t i = 0; i < rows.size(); i++) {
    if (rows[i].done) continue;
    CfgBuf_StartLine(out, eol);
    CfgBuf_AppendStr(out, eol);
    CfgBuf_AppendStr(out, "[");
    CfgBuf_AppendStr(out, rows[i].section);
    CfgBuf_AppendStr(out, "]");
    CfgBuf_AppendStr(out, eol);
    CfgEmitSectionRest(out, rows, rows[i].section, eol);
  }
}

// The read-change-replace of a configuration file under its lock
// (ini_replace_locked): `change` gets the file's bytes as they are now
// (none for a missing file), so it applies only this writer's keys to what
// another writer may just have written. A file that is there but cannot be
// read is left alone. False, with the reason on standard error, when the
// file was not written; *wrote tells whether a changed text was.
static bool ReplaceConfigFile(const char *file, const std::function<void(std::string *text)> &change,
                              bool *wrote = nullptr) {
  const IniReplaceResult r = ini_replace_locked(file, kTextFileCap, [&](std::string *text, bool) {
    change(text);
    return true;
  });
  if (wrote) *wrote = r.status == kIniReplaceWritten;
  if (r.ok()) return true;
  fprintf(stderr, "Warning: unable to write config file %s: %s\n", Shown(file).c_str(), r.why.c_str());
  return false;
}

// The text BuildConfigText makes of `text` with the rows.
static void RebuildConfigText(std::string *text, CfgRows rows, bool verbatim) {
  CfgBuf out = {nullptr, 0, 0};
  BuildConfigText(&out, rows, text->data(), text->size(), verbatim);
  text->assign(out.data ? out.data : "", out.size);
  free(out.data);
}

// Rewrites the file from g_config; `only` picks rows by their update bits
// (0: every row the writer owns), `verbatim` as in BuildConfigText.
static bool RewriteConfigFile(const char *path, uint32_t only, bool verbatim) {
  const char *file = path ? path : "config.ini";
  CfgRows rows = WriterRows();
  if (only)
    for (CfgRow &row : rows)
      if (!(row.update & only)) row.done = true;
  return ReplaceConfigFile(file, [&](std::string *text) { RebuildConfigText(text, rows, verbatim); });
}

void WriteConfigFile(const char *path) { RewriteConfigFile(path, 0, false); }

// Whether the key's field holds another value in g_config than in `before`.
static bool KeyChanged(const ConfigKey &k, const HostConfig &before) {
  const char *now = (const char *)&g_config + k.offset, *then = (const char *)&before + k.offset;
  if (k.type == kCfgShader) {
    const char *a = g_config.Shader ? g_config.Shader : "", *b = before.Shader ? before.Shader : "";
    return strcmp(a, b) != 0;
  }
  if (k.type == kCfgText) return strncmp(now, then, k.size) != 0;
  return memcmp(now, then, k.size) != 0;
}

int WriteConfigChanges(const char *path, const HostConfig &before) {
  CfgRows rows;
  for (int i = 0; i < kConfigKeyCount; i++) {
    const ConfigKey &k = kConfigKeys[i];
    if (k.write == kCfgWriteDropped || !k.size || !KeyChanged(k, before)) continue;
    CfgRow row = {ConfigSectionName(k.section), KeyName(k), ConfigValueText(k), false, k.update};
    row.value.erase(std::min(row.value.size(), row.value.find_first_of("\r\n")));
    rows.push_back(row);
  }
  if (rows.empty()) return 1;
  return ReplaceConfigFile(path ? path : "config.ini", [&](std::string *text) { RebuildConfigText(text, rows, true); })
             ? 1
             : 0;
}

const ConfigKey *ConfigKeyOfField(const void *field) {
  const ptrdiff_t at = (const char *)field - (const char *)&g_config;
  for (int i = 0; i < kConfigKeyCount; i++)
    if (kConfigKeys[i].size && kConfigKeys[i].offset == at && kConfigKeys[i].write != kCfgWriteDropped)
      return &kConfigKeys[i];
  return nullptr;
}

int32_t ConfigKeyLimit(const void *field, long v) {
  const ConfigKey *k = ConfigKeyOfField(field);
  if (!k || k->min >= k->max || (v >= k->min && v <= k->max)) return (int32_t)v;
  if (k->has_fallback) return k->fallback;
  return v < k->min ? k->min : k->max;
}

int UpdateConfigFile(const char *path, uint32_t which) {
  bool chosen = false;
  for (int i = 0; i < kConfigKeyCount; i++) chosen |= (kConfigKeys[i].update & which) != 0;
  return chosen ? (RewriteConfigFile(path, which, true) ? 1 : 0) : 1;
}

// ---------------------------------------------------------------------------
// Migrations written back

// Appends the line (its bytes `raw`, then `end`) with each migrated value
// replaced; true when it changed. `line` is the line as the reader sees it.
static bool MigrateCfgLine(CfgBuf *out, const char *section, const IniLine &line, std::string_view raw,
                           std::string_view end) {
  if (line.kind != kIniKey || line.text[0] == '!') {
    CfgBuf_Append(out, raw.data(), raw.size() + end.size());
    return false;
  }
  // Spans of the value to replace, in order.
  struct Span {
    const char *from, *to;
    std::string with;
  };
  std::vector<Span> spans;
  for (int i = 0; i < kConfigKeyCount && s_value_migrated; i++) {
    const ConfigKey &k = kConfigKeys[i];
    if (!k.migrates || !StringEqualsNoCase(section, ConfigSectionName(k.section)) ||
        !ini_equal(line.key, KeyName(k)))
      continue;
    std::string value(line.value);
    char *stop;
    if ((int32_t)strtol(value.c_str(), &stop, 10) == k.migrate_from)
      spans.push_back({line.value.data(), line.value.data() + (stop - value.c_str()), std::to_string(k.migrate_to)});
  }
  for (int r = 0; r < kKeyNameIdCount && ConfigKeyMapMigrated(); r++) {
    if (!kKeyNameId[r].old_keys || !StringEqualsNoCase(section, ConfigSectionName(kIniSection_KeyMap)) ||
        !ini_equal(line.key, kKeyNameId[r].name))
      continue;
    // Items as the key list reader splits them: at commas, blanks before each.
    const char *const value_end = line.value.data() + line.value.size();
    for (const char *item = line.value.data(); item < value_end;) {
      while (item < value_end && (*item == ' ' || *item == '\t')) item++;
      const char *comma = (const char *)memchr(item, ',', (size_t)(value_end - item));
      const char *item_end = comma ? comma : value_end;
      if (KeyItemIsOld(r, std::string(item, item_end).c_str()))
        spans.push_back({item, item_end, kKeyNameId[r].new_file_keys});
      item = comma ? comma + 1 : value_end;
    }
  }
  const char *at = raw.data();
  for (const Span &s : spans) {
    CfgBuf_Append(out, at, (size_t)(s.from - at));
    CfgBuf_AppendStr(out, s.with.c_str());
    at = s.to;
  }
  CfgBuf_Append(out, at, (size_t)(end.data() + end.size() - at));
  return !spans.empty();
}

// The text with every migrated value replaced (ini_scan's lines, each with
// its own line end).
static std::string MigratedConfigText(const std::string &text) {
  CfgBuf out = {nullptr, 0, 0};
  char section[64] = "";
  const std::string_view all(text);
  ini_scan(all, kConfigIniRules, [&](const IniLine &line, std::string_view raw, std::string_view) {
    const std::string_view end = ini_line_end(all, raw);
    if (line.kind == kIniSection) {
      // The name as written up to its ']' (or the line's end).
      std::string_view name = raw.substr(raw.find('[') + 1);
      name = name.substr(0, std::min(name.find(']'), name.find('\r')));
      const size_t n = std::min(name.size(), sizeof(section) - 1);
      memcpy(section, name.data(), n);
      section[n] = 0;
      CfgBuf_Append(&out, raw.data(), raw.size() + end.size());
      return;
    }
    MigrateCfgLine(&out, section, line, raw, end);
  });
  std::string migrated(out.data ? out.data : "", out.size);
  free(out.data);
  return migrated;
}

int WriteConfigMigrations(const char *path) {
  const char *file = path ? path : "config.ini";
  if (!s_value_migrated && !ConfigKeyMapMigrated()) return 0;
  if (access(file, F_OK) != 0) return 0;  // the old values came from another file
  // The values are migrated in the file as it is under the lock: one that
  // another writer migrated (or removed) in between is left as it is.
  bool wrote = false;
  if (!ReplaceConfigFile(file, [](std::string *text) { *text = MigratedConfigText(*text); }, &wrote)) return -1;
  return wrote ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The text of a new file

// Each section a new file has, in the section table's order: its keys by
// rank, each under its comment, then the comment of its bindings and their
// lines (the single-command keys before the slot lists).
static std::string ComposeNewFileText(bool state_menu) {
  std::string out;
  for (int s = 0; s < kConfigSectionCount; s++) {
    const ConfigSection &section = kConfigSections[s];
    if (!section.in_new_file) continue;
    if (!out.empty()) out += "\n";
    out += std::string("[") + section.name + "]\n";
    for (int rank = 1;; rank++) {
      const ConfigKey *key = nullptr;
      for (int i = 0; i < kConfigKeyCount && !key; i++)
        if (kConfigKeys[i].section == section.number && kConfigKeys[i].new_file_rank == rank) key = &kConfigKeys[i];
      if (!key) break;
      if (key->new_file_comment) out += key->new_file_comment;
      out += KeyName(*key) + " = " + key->new_file_value + "\n";
    }
    if (section.number == kIniSection_KeyMap) {
      out += kNewFileKeyMapComment;
      for (int slots = 0; slots < 2; slots++) {
        for (int r = 0; r < kKeyNameIdCount; r++) {
          const KeyNameId &row = kKeyNameId[r];
          if (!row.new_file_keys || (row.count > 1) != (slots == 1)) continue;
          const char *keys = state_menu && row.state_menu_keys ? row.state_menu_keys : row.new_file_keys;
          out += std::string(row.name) + " = " + keys + "\n";
        }
      }
    } else if (section.number == kIniSection_GamepadMap) {
      out += kNewFileGamepadMapComment;
      for (int r = 0; r < kKeyNameIdCount; r++)
        if (kKeyNameId[r].new_file_buttons)
          out += std::string(kKeyNameId[r].name) + " = " + kKeyNameId[r].new_file_buttons + "\n";
    }
  }
  return out;
}

static const std::string &NewFileText(bool state_menu) {
  static const std::string kText[2] = {ComposeNewFileText(false), ComposeNewFileText(true)};
  return kText[state_menu];
}

const char *const kDefaultConfigIniContent = NewFileText(false).c_str();

int ConfigGenerateDefaultFile(const char *path, const char *text) {
  if (!text) text = kDefaultConfigIniContent;
  // Any file there, readable or not, is the player's: one another writer
  // made while this one waited for the lock too.
  if (access(path, F_OK) == 0) return 0;
  const IniReplaceResult r = ini_replace_locked(path, kTextFileCap, [&](std::string *current, bool exists) {
    if (!exists) current->assign(text);
    return true;
  });
  if (r.status == kIniReplaceWritten) return 1;
  if (r.ok() || r.status == kIniReplaceUnreadable) return 0;
  fprintf(stderr, "Warning: unable to write config file %s: %s\n", Shown(path).c_str(), r.why.c_str());
  return -1;
}

size_t ConfigComposeStateMenuDefaultText(char *out, size_t size) {
  const std::string &text = NewFileText(true);
  if (text.size() + 1 > size) return 0;
  memcpy(out, text.c_str(), text.size() + 1);
  return text.size();
}
