// The gamepad-profile store: input.ini with [mapping], [mapping.<guid>] and
// [gamepads], four console stores of sixteen remembered pads each.
#include "launcher/binds/launcher_store_pad.h"

#include <SDL.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/binds/launcher_store_text.h"

namespace {

// Maps console inputs to controller sources, with one base map per spec and a separate map for
// each remembered pad. The public functions reach their store through ensure_init, which finds it
// by the spec's address, loads the file when needed and repairs direction bindings. Changes are
// made to a pad's slot in memory, and write_ini then rebuilds the file around the lines that
// belong to others. alloc_map creates a slot for a pad not seen before, whereas find_device only
// looks, so plain queries never add a pad. An empty source string means unbound in memory and is
// "none" in the file.
constexpr int kMaxInputs = 24;
constexpr int kSourceCap = 48;  // 47 characters

// One remembered pad. A slot counts only while used is set, and clearing the whole struct frees
// it. The guid holds at most 39 characters. name_custom protects a name the user chose from being
// replaced by rui_pad_binds_remember.
struct RuiPadDevice {
  char guid[40];
  char name[64];
  int name_custom;
  int deadzone;
  char map[kMaxInputs][kSourceCap];
  int used;
};

// One store per spec, recognised by the pad_layout pointer and not by its contents, so callers
// must pass the same spec object each time. base_map is the [mapping] section, from which new pads
// take their bindings; a null pad_layout marks a free store.
struct RuiPadStore {
  const RuiPadSpec *pad_layout;
  char base_map[kMaxInputs][kSourceCap];
  RuiPadDevice devices[RUI_PAD_MAX_DEVICES];
  int loaded;
  char path[1024];
  // The file is there but could not be read: it is never written over.
  int blocked;
};

RuiPadStore s_stores[RUI_PAD_MAX_STORES];

// Copies at most cap - 1 bytes and always ends the text with a zero when cap is not 0. A null
// source counts as empty. The source must not overlap the target, because of memcpy.
void copy_cut(char *dst, size_t cap, const char *src) {
  if (!cap) return;
  size_t n = src ? strlen(src) : 0;
  if (n > cap - 1) n = cap - 1;
  if (n) memcpy(dst, src, n);
  dst[n] = 0;
}

// Bounds the loops over inputs by the arrays, whatever input_count says: 30 becomes 24 and a
// negative count becomes 0.
int used_inputs(const RuiPadSpec *pad_layout) { return std::clamp(pad_layout->input_count, 0, kMaxInputs); }

const char *default_of(const RuiPadSpec *pad_layout, int i) {
  return pad_layout->default_sources && pad_layout->default_sources[i] ? pad_layout->default_sources[i] : "";
}

RuiPadDevice *find_device(RuiPadStore *st, const char *guid) {
  if (!guid || !guid[0]) return nullptr;
  // The comparison is exact, while guids read from the file are lowered, so callers need to pass
  // them in lower case.
  for (RuiPadDevice &d : st->devices)
    if (d.used && !strcmp(d.guid, guid)) return &d;
  return nullptr;
}

// The slot rule: the pad's device, or the first free slot made ready.
RuiPadDevice *alloc_map(RuiPadStore *st, const char *guid) {
  if (!guid || !guid[0]) return nullptr;
  // Cut to the stored length before the lookup; an overlong guid would otherwise miss its own slot
  // and take a new one on each call.
  char cut[40];
  copy_cut(cut, sizeof cut, guid);
  if (RuiPadDevice *d = find_device(st, cut)) return d;
  for (RuiPadDevice &d : st->devices) {
    if (d.used) continue;
    d = RuiPadDevice{};
    d.used = 1;
    d.deadzone = st->pad_layout->default_deadzone;
    copy_cut(d.guid, sizeof d.guid, cut);
    // A new pad starts from the base map as it is now, and where that has no source, from the
    // spec's default. Later changes to base_map don't reach it.
    for (int i = 0; i < used_inputs(st->pad_layout); i++)
      copy_cut(d.map[i], kSourceCap, st->base_map[i][0] ? st->base_map[i] : default_of(st->pad_layout, i));
    return &d;
  }
  // No slot is free. Existing pads are not evicted, so callers must expect null here.
  return nullptr;
}

// Puts the d-pad cardinals back where one took another's untouched default.
bool heal_cardinals(const RuiPadSpec *pad_layout, char (*map)[kSourceCap]) {
  const int first = std::max(pad_layout->first_cardinal, 0);
  // The cardinal range is cut to the inputs that exist and to the array size, so a spec that
  // promises too many can't index past the map.
  const int end = std::min({first + pad_layout->cardinal_count, pad_layout->input_count, kMaxInputs});
  bool changed = false;
  for (int i = first; i < end; i++) {
    const char *di = default_of(pad_layout, i);
    // Unbound directions and those on their own default need no repair.
    if (!map[i][0] || !strcmp(map[i], di)) continue;
    for (int j = first; j < end; j++) {
      if (j == i) continue;
      const char *dj = default_of(pad_layout, j);
      // A repair needs a real clash. If up and down both have "dpdown", up goes back to "dpup"; if
      // the two were swapped on purpose, down no longer holds its default and both stay as they
      // are.
      if (!strcmp(map[i], dj) && !strcmp(map[j], dj)) {
        copy_cut(map[i], kSourceCap, di);
        changed = true;
        break;
      }
    }
  }
  return changed;
}

// Decides which sections ini_text drops and writes again, so a section that ini_text starts to
// write must be added here too, or it would be duplicated on each save.
bool store_section(const std::string &name) {
  return name == "mapping" || name == "gamepads" || name.compare(0, 8, "mapping.") == 0;
}

// A section name as the store keeps it: lowered, 95 bytes at most.
std::string section_name(std::string_view name) { return store_lower(std::string(name.substr(0, 95))); }

// The section name of a header line (after '[' up to ']'), lowered, 95 max.
std::string header_name(const std::string &line, size_t open) {
  size_t close = line.find(']', open + 1);
  // A header without its closing bracket is taken to run to the end of the line.
  if (close == std::string::npos) close = line.size();
  return section_name(std::string_view(line).substr(open + 1, close - open - 1));
}

// The input line rule: key lowered to a used key name, first listed source.
void input_line(const RuiPadSpec *pad_layout, char (*map)[kSourceCap], const std::string &key, const std::string &value) {
  std::string k = store_lower(key.substr(0, 31));
  for (int i = 0; i < used_inputs(pad_layout); i++) {
    // Only the file's key is lowered, so the spec's key names must be in lower case to be found.
    if (!pad_layout->key_names[i] || k != pad_layout->key_names[i]) continue;
    std::string v = value.substr(0, 47);
    const size_t comma = v.find(',');
    // One source per input is kept: "a, b" becomes "a", and the next save writes just that.
    if (comma != std::string::npos) v.resize(comma);
    v = store_lower(store_trim(v));
    // Unbound is stored as an empty string, which write_map turns back into "none".
    if (v == "none" || v == "disabled") v.clear();
    copy_cut(map[i], kSourceCap, v.c_str());
    return;
  }
}

void parse(RuiPadStore *st, const std::string &text) {
  std::string section;
  ini_scan(text, kStoreIniRules, [&](const IniLine &line, std::string_view, std::string_view) {
    if (line.kind == kIniSection) {
      section = section_name(line.name);
      // The header alone creates the pad, so a section with no lines under it still counts as a
      // remembered pad. The 8 is the length of "mapping.".
      if (section.compare(0, 8, "mapping.") == 0 && section.size() > 8) alloc_map(st, section.c_str() + 8);
      return;
    }
    if (line.kind != kIniKey) return;
    const std::string key(line.key), value(line.value);
    if (section == "mapping") {
      input_line(st->pad_layout, st->base_map, key, value);
    } else if (section.compare(0, 8, "mapping.") == 0 && section.size() > 8) {
      char guid[40];
      copy_cut(guid, sizeof guid, section.c_str() + 8);
      RuiPadDevice *d = find_device(st, guid);
      // Reached when the slots ran out at the header; the section's lines are then ignored.
      if (!d) return;
      const std::string k = store_lower(key.substr(0, 31));
      if (k == "deadzone") {
        d->deadzone = std::clamp(store_atoi(value), 0, 100);
      } else if (k == "name_custom") {
        d->name_custom = store_atoi(value) != 0;
      } else if (k == "name") {
        // Only fills a gap: a name already taken from [gamepads] wins. Since ini_text writes names
        // only under [gamepads], a name read here moves there with the next save.
        if (!d->name[0]) copy_cut(d->name, sizeof d->name, value.c_str());
      } else {
        input_line(st->pad_layout, d->map, key, value);
      }
    } else if (section == "gamepads") {
      const std::string guid = store_lower(key.substr(0, 39));
      // This section may name a pad before its [mapping.<guid>] section appears, so the slot is
      // made here if needed and filled in later.
      if (RuiPadDevice *d = alloc_map(st, guid.c_str())) copy_cut(d->name, sizeof d->name, value.c_str());
    }
  });
}

int key_width(const RuiPadSpec *pad_layout) {
  if (pad_layout->key_width > 0) return pad_layout->key_width;
  // 11 is the length of "name_custom", the longest fixed key in a pad section, so the equals signs
  // line up even when the input names are short.
  int w = 11;
  for (int i = 0; i < used_inputs(pad_layout); i++)
    if (pad_layout->key_names[i]) w = std::max(w, (int)strlen(pad_layout->key_names[i]));
  return w;
}

// The attribute lets the compiler check the arguments against the format, which is parameter 2
// with its values from 3 on.
void append_f(std::string *out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void append_f(std::string *out, const char *fmt, ...) {
  char buf[1200];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  *out += buf;
}

// Unbound inputs are written out as "none". Leaving the line away would bring the default back at
// the next load, because the maps are filled with defaults before the file is read.
void write_map(std::string *out, const RuiPadSpec *pad_layout, int width, const char (*map)[kSourceCap]) {
  for (int i = 0; i < used_inputs(pad_layout); i++)
    append_f(out, "%-*s = %s\n", width, pad_layout->key_names[i], map[i][0] ? map[i] : "none");
}

// The file's text with the store's sections set from the store.
std::string ini_text(const RuiPadStore *st, const std::string &old) {
  std::string text;
  // Keep every line outside the store's sections, in order; empty lines
  // vanish in the split.
  bool dropping = false;
  size_t at = 0;
  while (at < old.size()) {
    size_t end = old.find('\n', at);
    if (end == std::string::npos) end = old.size();
    const std::string line = old.substr(at, end - at);
    at = end + 1;
    // Blank lines go because each section written below adds its own; kept ones would grow in
    // number with every save.
    if (line.empty()) continue;
    const size_t open = line.find_first_not_of(" \t");
    // A header switches dropping on or off for the lines after it, itself included, so the store's
    // old sections vanish wherever they stood and reappear at the end.
    if (open != std::string::npos && line[open] == '[') dropping = store_section(header_name(line, open));
    if (dropping) continue;
    text += line;
    text += '\n';
  }
  const RuiPadSpec *pad_layout = st->pad_layout;
  // The seed is used when nothing foreign is left, as with a file that doesn't exist yet.
  if (text.empty() && pad_layout->seed) text = pad_layout->seed;
  bool named = false;
  // The [gamepads] header is written only if at least one pad has a name; pads without one still
  // get their mapping section.
  for (const RuiPadDevice &d : st->devices) named |= d.used && d.name[0];
  if (named) {
    text += "[gamepads]\n";
    for (const RuiPadDevice &d : st->devices)
      if (d.used && d.name[0]) append_f(&text, "%s = %s\n", d.guid, d.name);
    text += "\n";
  }
  const int width = key_width(pad_layout);
  text += "[mapping]\n";
  write_map(&text, pad_layout, width, st->base_map);
  text += "\n";
  for (const RuiPadDevice &d : st->devices) {
    if (!d.used) continue;
    append_f(&text, "[mapping.%s]\n", d.guid);
    append_f(&text, "%-*s = %d\n", width, "deadzone", std::clamp(d.deadzone, 0, 100));
    append_f(&text, "%-*s = %d\n", width, "name_custom", d.name_custom ? 1 : 0);
    write_map(&text, pad_layout, width, d.map);
    text += "\n";
  }
  return text;
}

// Written over the file as it is under its lock: the lines outside the
// store's sections come from the file as another writer may just have left
// it.
void write_ini(RuiPadStore *st) {
  if (st->blocked) return;
  // The text handed in is the file's current content, not the text read at load time, and ini_text
  // takes only foreign lines from it. The store's own sections come from memory.
  store_replace_file(st->path, [st](std::string *text, bool) {
    *text = ini_text(st, *text);
    return true;
  });
}

// True if some line, leading blanks aside, begins with one of the spec's probe strings. The list
// ends with a null pointer and must itself not be null; ensure_init checks that first.
bool has_probe(const RuiPadSpec *pad_layout, const std::string &text) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = store_ltrim(text.substr(at, end - at));
    at = end + 1;
    for (const char *const *p = pad_layout->current_probes; *p; p++)
      if (line.compare(0, strlen(*p), *p) == 0) return true;
  }
  return false;
}

// Returns the loaded store for the spec, or null if there is no spec or no store is free. A store
// stays tied to its spec once assigned, so the number of different specs is limited to
// RUI_PAD_MAX_STORES.
RuiPadStore *ensure_init(const RuiPadSpec *pad_layout, const char *path) {
  if (!pad_layout) return nullptr;
  RuiPadStore *st = nullptr;
  for (RuiPadStore &s : s_stores)
    if (s.pad_layout == pad_layout) st = &s;
  if (!st) {
    for (RuiPadStore &s : s_stores)
      if (!s.pad_layout) {
        st = &s;
        break;
      }
    if (!st) {
      fprintf(stderr, "[pad_binds] no free store for spec %p — raise RUI_PAD_MAX_STORES\n", (const void *)pad_layout);
      return nullptr;
    }
    *st = RuiPadStore{};
    st->pad_layout = pad_layout;
  }
  // The usual way out: the same path as last time costs no file access. Another path loads that
  // file into the same store, and a null path, which stands for input.ini, is read again on each
  // call.
  if (st->loaded && path && st->path[0] && !strcmp(st->path, path)) return st;
  copy_cut(st->path, sizeof st->path, path ? path : "input.ini");
  // The base map and the pads are reset before parsing, so nothing from a file loaded earlier can
  // mix with the new one.
  for (int i = 0; i < kMaxInputs; i++)
    copy_cut(st->base_map[i], kSourceCap, i < used_inputs(pad_layout) ? default_of(pad_layout, i) : "");
  for (RuiPadDevice &d : st->devices) d = RuiPadDevice{};
  std::string text;
  const StoreRead read = store_read_file(st->path, &text);
  st->blocked = read == kStoreReadUnreadable;
  if (read == kStoreReadOk) parse(st, text);
  // Repairs run after the whole file is read, since a clash shows only once both directions are
  // known. The |= below still calls the repair for each used pad after one has already changed.
  bool changed = heal_cardinals(pad_layout, st->base_map);
  for (RuiPadDevice &d : st->devices)
    if (d.used) changed |= heal_cardinals(pad_layout, d.map);
  const bool old_layout = read == kStoreReadOk && pad_layout->current_probes && !has_probe(pad_layout, text);
  // Saves at once if the file is missing, a binding was repaired, or no probe matched, which marks
  // an older layout. An unreadable file gets this far too, but write_ini refuses it.
  if (read == kStoreReadMissing || changed || old_layout) write_ini(st);
  st->loaded = 1;
  return st;
}

int input_ok(const RuiPadSpec *pad_layout, int input) { return input >= 0 && input < used_inputs(pad_layout); }

void fallback_name(const char *guid, char *out, int size) {
  const size_t n = strlen(guid);
  // Shows the last 8 characters of the guid, enough to tell unnamed pads apart in a list; a
  // shorter guid gives just "Controller".
  if (n >= 8)
    snprintf(out, (size_t)size, "Controller …%s", guid + n - 8);
  else
    snprintf(out, (size_t)size, "Controller");
}

}  // namespace

void rui_pad_binds_init(const RuiPadSpec *pad_layout, const char *path) {
  // Clearing loaded makes ensure_init read the file again even when the path is the same, which
  // picks up changes made by others.
  for (RuiPadStore &s : s_stores)
    if (pad_layout && s.pad_layout == pad_layout) s.loaded = 0;
  ensure_init(pad_layout, path);
}

void rui_pad_binds_label(const RuiPadSpec *pad_layout, const char *path, const char *guid, int input, char *out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  RuiPadStore *st = ensure_init(pad_layout, path);
  const char *shown = nullptr;
  if (st && input_ok(pad_layout, input)) {
    const RuiPadDevice *d = find_device(st, guid);
    // Looks for a source in the pad's map, then the base map, then the spec's default. An unknown
    // pad therefore shows the bindings of the base map, and "(unbound)" appears only if each of
    // these is empty.
    if (d && d->map[input][0])
      shown = d->map[input];
    else if (st->base_map[input][0])
      shown = st->base_map[input];
    else if (default_of(pad_layout, input)[0])
      shown = default_of(pad_layout, input);
  }
  if (shown)
    copy_cut(out, (size_t)size, shown);
  else
    copy_cut(out, (size_t)std::min(size, 10), "(unbound)");
}

void rui_pad_binds_set(const RuiPadSpec *pad_layout, const char *path, const char *guid, int input, int kind, int code,
                       int sign) {
  // The spec is checked here because input_ok reads through it before ensure_init can refuse a
  // null one.
  if (!guid || !guid[0] || !pad_layout || !input_ok(pad_layout, input)) return;
  RuiPadStore *st = ensure_init(pad_layout, path);
  RuiPadDevice *d = st ? alloc_map(st, guid) : nullptr;
  if (!d) return;
  char *entry = d->map[input];
  // Cleared first, so a kind other than 1 or 2 leaves the input unbound.
  entry[0] = 0;
  if (kind == 1) {
    const char *s = SDL_GameControllerGetStringForButton((SDL_GameControllerButton)code);
    copy_cut(entry, kSourceCap, s ? s : "");
  } else if (kind == 2) {
    const char *s = SDL_GameControllerGetStringForAxis((SDL_GameControllerAxis)code);
    // The sign becomes a suffix: axis 0 with sign -1 gives "leftx-". A zero sign counts as
    // positive.
    snprintf(entry, 32, "%s%c", s && s[0] ? s : "axis", sign < 0 ? '-' : '+');
  }
  write_ini(st);
}

void rui_pad_binds_reset(const RuiPadSpec *pad_layout, const char *path, const char *guid) {
  if (!guid || !guid[0]) return;
  RuiPadStore *st = ensure_init(pad_layout, path);
  RuiPadDevice *d = st ? alloc_map(st, guid) : nullptr;
  if (!d) return;
  // Goes back to the spec's defaults, not to the base map. The pad's name and deadzone are left as
  // they are.
  for (int i = 0; i < used_inputs(pad_layout); i++) copy_cut(d->map[i], kSourceCap, default_of(pad_layout, i));
  write_ini(st);
}

void rui_pad_binds_remember(const RuiPadSpec *pad_layout, const char *path, const char *guid, const char *name,
                            int deadzone) {
  if (!guid || !guid[0]) return;
  RuiPadStore *st = ensure_init(pad_layout, path);
  RuiPadDevice *d = st ? alloc_map(st, guid) : nullptr;
  if (!d) return;
  // The generic name "Gamepad" is never stored, and a custom name is replaced only if it is empty.
  if (name && name[0] && strcmp(name, "Gamepad") && (!d->name_custom || !d->name[0]))
    copy_cut(d->name, sizeof d->name, name);
  // A negative deadzone means none is given and keeps the stored one; values above 100 are cut to
  // 100.
  if (deadzone >= 0) d->deadzone = std::min(deadzone, 100);
  write_ini(st);
}

void rui_pad_binds_save_profile(const RuiPadSpec *pad_layout, const char *path, const char *guid, const char *name,
                                int custom, int deadzone) {
  if (!guid || !guid[0]) return;
  RuiPadStore *st = ensure_init(pad_layout, path);
  RuiPadDevice *d = st ? alloc_map(st, guid) : nullptr;
  if (!d) return;
  if (name && name[0]) copy_cut(d->name, sizeof d->name, name);
  d->name_custom = custom != 0;
  // Unlike in rui_pad_binds_remember, a negative deadzone here goes back to the spec's default.
  d->deadzone = std::clamp(deadzone < 0 ? pad_layout->default_deadzone : deadzone, 0, 100);
  write_ini(st);
}

void rui_pad_binds_rename(const RuiPadSpec *pad_layout, const char *path, const char *guid, const char *name) {
  if (!guid || !guid[0] || !name || !name[0]) return;
  RuiPadStore *st = ensure_init(pad_layout, path);
  RuiPadDevice *d = st ? alloc_map(st, guid) : nullptr;
  if (!d) return;
  copy_cut(d->name, sizeof d->name, name);
  // Marks the name as chosen, so the next rui_pad_binds_remember doesn't put the device's own name
  // back.
  d->name_custom = 1;
  write_ini(st);
}

void rui_pad_binds_delete(const RuiPadSpec *pad_layout, const char *path, const char *guid) {
  if (!guid || !guid[0]) return;
  RuiPadStore *st = ensure_init(pad_layout, path);
  // Looks up without creating, so deleting an unknown pad neither takes a slot nor writes the
  // file.
  RuiPadDevice *d = st ? find_device(st, guid) : nullptr;
  if (!d) return;
  *d = RuiPadDevice{};
  write_ini(st);
}

int rui_pad_binds_known_count(const RuiPadSpec *pad_layout, const char *path) {
  RuiPadStore *st = ensure_init(pad_layout, path);
  int n = 0;
  if (st)
    for (const RuiPadDevice &d : st->devices) n += d.used != 0;
  return n;
}

int rui_pad_binds_known_at(const RuiPadSpec *pad_layout, const char *path, int index, char *guid_out, int guid_size,
                           char *name_out, int name_size) {
  RuiPadStore *st = ensure_init(pad_layout, path);
  if (!st || index < 0) return 0;
  int n = 0;
  for (const RuiPadDevice &d : st->devices) {
    // The index counts used slots only. With slots 0 and 2 in use, index 1 skips slot 0 and raises
    // n to 1, passes the free slot 1 without counting it, and returns slot 2.
    if (!d.used || n++ != index) continue;
    if (guid_out && guid_size > 0) copy_cut(guid_out, (size_t)guid_size, d.guid);
    if (name_out && name_size > 0) {
      if (d.name[0] && strcmp(d.name, "Gamepad"))
        copy_cut(name_out, (size_t)name_size, d.name);
      else
        fallback_name(d.guid, name_out, name_size);
    }
    return 1;
  }
  return 0;
}

void rui_pad_binds_name(const RuiPadSpec *pad_layout, const char *path, const char *guid, char *out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  RuiPadStore *st = ensure_init(pad_layout, path);
  const RuiPadDevice *d = st ? find_device(st, guid) : nullptr;
  // Gives the stored name as it is, or an empty string for an unknown or unnamed pad; the
  // "Controller" fallback belongs to rui_pad_binds_known_at.
  if (d) copy_cut(out, (size_t)size, d->name);
}

int rui_pad_binds_name_is_custom(const RuiPadSpec *pad_layout, const char *path, const char *guid) {
  RuiPadStore *st = ensure_init(pad_layout, path);
  const RuiPadDevice *d = st ? find_device(st, guid) : nullptr;
  return d && d->name_custom ? 1 : 0;
}

int rui_pad_binds_deadzone(const RuiPadSpec *pad_layout, const char *path, const char *guid) {
  RuiPadStore *st = ensure_init(pad_layout, path);
  const RuiPadDevice *d = st ? find_device(st, guid) : nullptr;
  if (d) return std::clamp(d->deadzone, 0, 100);
  // A pad not remembered gets the spec's default, and without a spec the answer is 0.
  return pad_layout ? pad_layout->default_deadzone : 0;
}

void rui_pad_binds_sibling_path(const char *base, const char *name, char *out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  if (!name || !name[0]) return;
  std::string result = name;
  if (base) {
    const std::string b = base;
    // Accepts both kinds of slash and keeps the separator: base "cfg/keys.ini" with name
    // "input.ini" gives "cfg/input.ini". A base without a separator gives the name alone.
    const size_t cut = b.find_last_of("/\\");
    if (cut != std::string::npos) result = b.substr(0, cut + 1) + name;
  }
  copy_cut(out, (size_t)size, result.c_str());
}
