// The manifest reader: manifest.toml (a small line-based format, not TOML)
// into a Package with every check, and the value readers that state.toml
// shares.
#include <cerrno>
#include <unordered_map>
#include <unordered_set>

#include "mods/mod_runtime.h"
#include "platform/platform.h"
#include "platform/printable.h"
#include "platform/text_trim.h"

namespace Tarvex {

namespace {

// The error for an oversized file prints this cap as kManifestFileMax >> 20, so a cap that is not
// a whole number of MiB would be reported rounded down.
constexpr size_t kManifestFileMax = 16u << 20;  // far past any real manifest
// Far above any real package; each start reads every manifest.
constexpr size_t kManifestMaxFeatures = 65536;
// Counted over the whole package, not per feature. Targets, choices, resources, variants and
// patches have no cap of their own; the file size alone bounds them.
constexpr size_t kManifestMaxOptions = 65536;

// A null error is allowed and drops the text. A later call overwrites an earlier one.
void set_error(std::string *error, const std::string &text) {
  if (error) *error = text;
}

// Unsigned digits in the given base into a 64-bit value; false on overflow,
// a foreign character or no digit.
bool read_unsigned(const std::string &digits, unsigned base, uint64_t &out) {
  // This refuses a lone sign, or "0x" with nothing after it, once the callers have stripped the
  // prefix.
  if (digits.empty()) return false;
  uint64_t v = 0;
  for (char c : digits) {
    unsigned d;
    if (c >= '0' && c <= '9') d = (unsigned)(c - '0');
    else if (c >= 'a' && c <= 'f') d = (unsigned)(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = (unsigned)(c - 'A' + 10);
    else return false;
    // Letters are decoded whatever the base, so this is the test that refuses 'a' in a decimal
    // number or '8' in an octal one.
    if (d >= base) return false;
    // The limit is tested before multiplying, because a wrapped product could look valid. In base
    // 10 with v = 1844674407370955161, the digit 5 still fits and gives UINT64_MAX; with 6 the
    // limit drops to 1844674407370955160 and the number is refused.
    if (v > (UINT64_MAX - d) / base) return false;
    v = v * base + d;
  }
  // Written only on success, so a refused number leaves the caller's variable as it was.
  out = v;
  return true;
}

// kTop holds from the start of the file to the first section header. No header leads back to it,
// so the package's own keys must stand above the first section.
enum class Section { kTop, kTarget, kFeature, kOption, kChoice, kPlugin, kResource, kVariant, kPatch };

// One "address = value" pair of selector_wram and boot_pokes.
bool parse_pair(const std::string &text, uint32_t max_address, uint32_t &address, uint8_t &value) {
  // Each side goes through parse_hex_u32, which trims it and picks the base by prefix: "0x10 = 5"
  // gives address 16 and value 5. Both outputs stay untouched unless the whole pair is good.
  size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  uint32_t a, v;
  if (!parse_hex_u32(text.substr(0, eq), a) || !parse_hex_u32(text.substr(eq + 1), v)) return false;
  if (a > max_address || v > 0xFF) return false;
  address = a;
  value = (uint8_t)v;
  return true;
}

// Reads a comma-separated list of pairs. Empty pieces are skipped, so "0x10=1,,0x11=2," gives two
// pokes and an empty text gives none. On failure the list keeps the pairs read before the bad one.
bool parse_boot_pokes(const std::string &text, std::vector<BootPoke> &pokes) {
  pokes.clear();
  size_t start = 0;
  // start may equal the size after a trailing comma; substr then returns an empty piece and the
  // search finds no further comma, which ends the loop.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string piece = trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!piece.empty()) {
      BootPoke p;
      // The count is tested only for a non-empty piece and before the push, so exactly
      // kMaxBootPokes pairs are accepted and stray commas do not count.
      if (pokes.size() >= kMaxBootPokes || !parse_pair(piece, 0xFFFFFF, p.address, p.value)) return false;
      pokes.push_back(p);
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

// The reader's state: which section is open and where its fields go.
struct ManifestReader {
  // The caller's package, filled in place; it must outlive the reader.
  Package &pkg;
  Section section = Section::kTop;
  // A plug-in has no entry of its own in the package. Its two keys may come in either order, so
  // they wait here until finish_plugin can attach the id to its feature.
  std::string plugin_feature, plugin_id;
  // The first feature of each id, for the plug-in sections; features are
  // added as they are closed (a plug-in section closes every one before it).
  std::unordered_map<std::string, size_t> feature_index;
  // How many features are already in feature_index. It only moves forward, so many plug-in
  // sections do not index the same features again.
  size_t indexed = 0;

  explicit ManifestReader(Package &p) : pkg(p) {}

  // Closes a pending plug-in; read_manifest calls it before opening a section and once at the end
  // of the file. With both texts empty nothing is pending, which is the usual case after other
  // sections.
  bool finish_plugin(std::string *error) {
    if (plugin_feature.empty() && plugin_id.empty()) return true;
    // The index holds a copy of the id, so a feature may be added only once its section is closed.
    // emplace keeps the first of two equal ids; check_package refuses the duplicate later.
    for (; indexed < pkg.features.size(); indexed++) feature_index.emplace(pkg.features[indexed].id, indexed);
    const auto it = feature_index.find(plugin_feature);
    // Only features read so far can be found, so a plug-in section must stand below the feature it
    // names.
    if (it != feature_index.end() && valid_id(plugin_id)) {
      pkg.features[it->second].plugins.push_back(plugin_id);
      // Without clearing, the next call would attach the same plug-in again.
      plugin_feature.clear();
      plugin_id.clear();
      return true;
    }
    set_error(error, "plugin has an invalid feature or id");
    return false;
  }

  // Appends an empty entry and makes it the target of the keys that follow. The caller must run
  // finish_plugin first, since opening a plug-in section clears the pending pair.
  bool open_section(const std::string &name, std::string *error) {
    if (name == "target") {
      section = Section::kTarget;
      pkg.targets.emplace_back();
    } else if (name == "feature") {
      if (pkg.features.size() >= kManifestMaxFeatures) {
        set_error(error, "manifest declares more than " + std::to_string(kManifestMaxFeatures) + " features");
        return false;
      }
      section = Section::kFeature;
      pkg.features.emplace_back();
    } else if (name == "option") {
      if (pkg.options.size() >= kManifestMaxOptions) {
        set_error(error, "manifest declares more than " + std::to_string(kManifestMaxOptions) + " options");
        return false;
      }
      section = Section::kOption;
      pkg.options.emplace_back();
    } else if (name == "option.choice") {
      // A choice belongs to the last option opened, even when other sections stand between them.
      // Without this test back() would be called on an empty list.
      if (pkg.options.empty()) {
        set_error(error, "option.choice appears before option");
        return false;
      }
      section = Section::kChoice;
      pkg.options.back().choices.emplace_back();
    } else if (name == "plugin") {
      section = Section::kPlugin;
      plugin_feature.clear();
      plugin_id.clear();
    } else if (name == "resource" || name == "external_rom") {
      // Both headers fill the same list, and which one was used is not kept.
      section = Section::kResource;
      pkg.resources.emplace_back();
    } else if (name == "variant") {
      section = Section::kVariant;
      pkg.variants.emplace_back();
    } else if (name == "patch") {
      section = Section::kPatch;
      pkg.patches.emplace_back();
    } else {
      set_error(error, "unsupported manifest section [[" + printable(name) + "]]");
      return false;
    }
    return true;
  }

  // One key of the open section; false when the key is unknown here or the
  // value is refused.
  bool set_field(const std::string &key, const std::string &value) {
    // String values are parsed into s first and then copied, so a refused value leaves its field
    // unchanged. A string key given twice in a section keeps the last value.
    std::string s;
    auto str = [&](std::string &field) {
      if (!parse_string(value, s)) return false;
      field = s;
      return true;
    };
    auto boolean = [&](bool &field) { return parse_bool(value, field); };
    auto integer = [&](int64_t &field) { return parse_int(value, field); };
    switch (section) {
      case Section::kTop: {
        if (key == "format_version") {
          int64_t v;
          // A missing format_version is not noticed here; check_package compares the stored number
          // with 1 again.
          if (!parse_int(value, v) || v != 1) return false;
          pkg.format_version = 1;
          return true;
        }
        if (key == "id") return str(pkg.id);
        if (key == "version") return str(pkg.version);
        if (key == "name") return str(pkg.name);
        if (key == "author") return str(pkg.author);
        if (key == "description") return str(pkg.description);
        if (key == "license") return str(pkg.license);
        // This key and the next are checked but not stored: resolver must be "declarative", while
        // save_compatibility may be any well-formed quoted string.
        if (key == "resolver") return parse_string(value, s) && s == "declarative";
        if (key == "save_compatibility") return parse_string(value, s);
        return false;
      }
      case Section::kTarget: {
        // back() is valid here and in the cases below because open_section appends the entry
        // whenever it selects the section.
        PackageTarget &t = pkg.targets.back();
        if (key == "game_id") return str(t.game_id);
        if (key == "rom_sha256") return str(t.rom_sha256);
        return false;
      }
      case Section::kFeature: {
        Feature &f = pkg.features.back();
        if (key == "id") return str(f.id);
        if (key == "name") return str(f.name);
        if (key == "description") return str(f.description);
        if (key == "group") return str(f.group);
        if (key == "default_enabled") return boolean(f.default_enabled);
        if (key == "presentation_only") return boolean(f.presentation_only);
        return false;
      }
      case Section::kOption: {
        Option &o = pkg.options.back();
        if (key == "feature") return str(o.feature);
        if (key == "id") return str(o.id);
        if (key == "label") return str(o.label);
        if (key == "description") return str(o.description);
        if (key == "group") return str(o.group);
        if (key == "type") {
          if (!parse_string(value, s)) return false;
          if (s == "boolean") o.type = kOptionBoolean;
          else if (s == "choice") o.type = kOptionChoice;
          else if (s == "integer") o.type = kOptionInteger;
          else return false;
          return true;
        }
        // The default may be quoted, a bare boolean or a bare integer, and is kept as text: a bare
        // +007 becomes "7", a quoted "007" stays as written. It is not matched to the type here,
        // because type, min, max and the choices may follow later in the section or file.
        if (key == "default") {
          bool b;
          int64_t i;
          if (parse_string(value, s)) o.default_value = s;
          else if (parse_bool(value, b)) o.default_value = b ? "true" : "false";
          else if (parse_int(value, i)) o.default_value = std::to_string(i);
          else return false;
          return true;
        }
        if (key == "min") return integer(o.min);
        if (key == "max") return integer(o.max);
        if (key == "step") return integer(o.step);
        return false;
      }
      case Section::kChoice: {
        OptionChoice &c = pkg.options.back().choices.back();
        if (key == "value") return str(c.value);
        if (key == "label") return str(c.label);
        return false;
      }
      case Section::kPlugin:
        if (key == "feature") return str(plugin_feature);
        if (key == "id") return str(plugin_id);
        return false;
      case Section::kResource: {
        Resource &r = pkg.resources.back();
        // Maps the text keys to their fields, so a new text key needs only a row here. Keys that
        // are not plain text are handled after the loop.
        const std::pair<const char *, std::string *> texts[] = {
            {"feature", &r.feature},
            {"id", &r.id},
            {"label", &r.label},
            {"description", &r.description},
            {"format", &r.format},
            {"identity", &r.identity},
            {"normalized_sha1", &r.normalized_sha1},
            {"sha256", &r.sha256},
            {"normalized_sha256", &r.normalized_sha256},
            {"shared_key", &r.shared_key},
            {"file_patterns", &r.file_patterns},
            {"file_description", &r.file_description},
        };
        for (const auto &t : texts)
          if (key == t.first) return str(*t.second);
        if (key == "size") {
          int64_t v;
          // Zero and negative sizes are refused, so a size that was written is at least 1.
          if (!parse_int(value, v) || v <= 0) return false;
          r.size = v;
          return true;
        }
        if (key == "required") return boolean(r.required);
        return false;
      }
      case Section::kVariant: {
        PackageVariant &v = pkg.variants.back();
        const std::pair<const char *, std::string *> texts[] = {
            {"feature", &v.feature},     {"id", &v.id},
            {"display_name", &v.display_name}, {"module", &v.module},
            {"save_namespace", &v.save_namespace}, {"selector_group", &v.selector_group},
            {"source_rom", &v.source_rom}, {"patch", &v.patch},
        };
        for (const auto &t : texts)
          if (key == t.first) return str(*t.second);
        if (key == "selector_order") return integer(v.selector_order);
        if (key == "selector_wram") {
          uint32_t a;
          uint8_t b;
          // The pair must be quoted, and its address may not exceed 0x1FFFF, a tighter limit than
          // the 0xFFFFFF of boot pokes. The flag below is needed because address 0 with value 0 is
          // a valid pair and cannot mean "not set".
          if (!parse_string(value, s) || !parse_pair(s, 0x1FFFF, a, b)) return false;
          v.has_selector_wram = true;
          v.selector_wram_address = a;
          v.selector_wram_value = b;
          return true;
        }
        if (key == "boot_pokes") return parse_string(value, s) && parse_boot_pokes(s, v.boot_pokes);
        if (key == "boot_entry") {
          uint32_t a;
          // The raw value goes straight to parse_hex_u32, so boot_entry may be quoted or bare,
          // unlike selector_wram and boot_pokes.
          if (!parse_hex_u32(value, a) || a > 0xFFFFFF) return false;
          v.boot_entry = a;
          return true;
        }
        return false;
      }
      case Section::kPatch: {
        PackagePatch &p = pkg.patches.back();
        if (key == "feature") return str(p.feature);
        if (key == "id") return str(p.id);
        if (key == "file") return str(p.file);
        if (key == "target_sha256") return str(p.target_sha256);
        return false;
      }
    }
    return false;
  }
};

// For optional digests: an empty text counts as not given, anything else must satisfy lower_hex at
// the full length.
bool empty_or_hex(const std::string &text, size_t length) { return text.empty() || lower_hex(text, length); }

// The checks at the end of the file, in their order; the first failure is
// the error.
// A key of two ids that no id can forge (ids hold no NUL byte).
std::string pair_key(const std::string &a, const std::string &b) { return a + '\0' + b; }

// Besides checking, this fills in defaults for resources and variants, hence the non-const
// package. The order matters: features come first because the other entries name them, and
// resources and patches come before the variants that refer to them.
bool check_package(Package &pkg, std::string *error) {
  if (pkg.format_version != 1 || !valid_id(pkg.id) || pkg.version.empty() || pkg.name.empty() ||
      pkg.targets.empty() || pkg.features.empty()) {
    set_error(error, "manifest is missing required package fields");
    return false;
  }
  // The version names the package's directory: nothing that climbs out.
  if (!valid_version(pkg.version)) {
    set_error(error, "manifest has an invalid version");
    return false;
  }
  for (const PackageTarget &t : pkg.targets) {
    // Unlike the digests of resources and patches, a target's digest is required.
    if (t.game_id.empty() || !lower_hex(t.rom_sha256, 64)) {
      set_error(error, "manifest has an invalid target");
      return false;
    }
  }
  // Every look-up below goes through these sets, so the checks stay linear
  // in the number of entries.
  std::unordered_set<std::string> feature_ids, option_keys, resource_keys, patch_keys, variant_ids;
  auto has_feature = [&](const std::string &id) { return feature_ids.count(id) != 0; };
  for (const Feature &f : pkg.features) {
    // insert reports false in its second member when the id was already there, so one call both
    // records the id and finds the duplicate.
    const bool dup = !feature_ids.insert(f.id).second;
    if (!valid_id(f.id) || f.name.empty() || dup) {
      set_error(error, "manifest has an invalid or duplicate feature");
      return false;
    }
  }
  for (const Option &o : pkg.options) {
    // The key joins feature and id, so two features may each have an option of the same id, but
    // one feature may not repeat it. Resources and patches follow the same rule.
    const bool dup = !option_keys.insert(pair_key(o.feature, o.id)).second;
    if (!has_feature(o.feature) || !valid_id(o.id) || o.label.empty() || dup) {
      set_error(error, "manifest has an invalid option");
      return false;
    }
    std::string message;
    // The default must be a value the option itself would accept: one of its choices, a boolean,
    // or an integer within range and on a step.
    if (!validate_option_value(o, o.default_value, &message)) {
      set_error(error, message);
      return false;
    }
    if (o.type == kOptionChoice) {
      bool good = !o.choices.empty();
      for (const OptionChoice &c : o.choices) good &= !c.value.empty() && !c.label.empty();
      if (!good) {
        set_error(error, "choice option has no valid choices");
        return false;
      }
    }
  }
  for (size_t i = 0; i < pkg.resources.size(); i++) {
    Resource &r = pkg.resources[i];
    if ((!r.shared_key.empty() && !valid_id(r.shared_key)) || !empty_or_hex(r.normalized_sha256, 64)) {
      set_error(error, "manifest has an invalid shared resource key or sha256");
      return false;
    }
    const bool dup = !resource_keys.insert(pair_key(r.feature, r.id)).second;
    if (!has_feature(r.feature) || !valid_id(r.id) || r.label.empty() || dup) {
      set_error(error, "manifest has an invalid resource");
      return false;
    }
    if (!empty_or_hex(r.normalized_sha1, 40)) {
      set_error(error, "manifest has an invalid resource sha1");
      return false;
    }
    if (!empty_or_hex(r.sha256, 64)) {
      set_error(error, "manifest has an invalid resource sha256");
      return false;
    }
    // These defaults must come before the general ones below, which fill only what is still empty;
    // the other way round an n64 resource would get "*". Patterns written in the manifest are kept
    // in both cases.
    if (r.format == "n64") {
      if (r.file_patterns.empty()) r.file_patterns = "*.z64,*.v64,*.n64";
      if (r.file_description.empty()) r.file_description = "Nintendo 64 ROM";
    }
    // A directory resource gets no default pattern or description from this step.
    if (!resource_is_directory(r)) {
      if (r.file_patterns.empty()) r.file_patterns = "*";
      if (r.file_description.empty()) r.file_description = "Owner resource";
    }
  }
  for (const PackagePatch &p : pkg.patches) {
    const bool dup = !patch_keys.insert(pair_key(p.feature, p.id)).second;
    // Only a relative path with no drive letter passes. Two dots are refused anywhere, even inside
    // a name such as "a..b". The emptiness test comes first so that file[0] has a character to
    // look at.
    bool file_ok = !p.file.empty() && p.file.find("..") == std::string::npos && p.file[0] != '/' &&
                   p.file[0] != '\\' && p.file.find(':') == std::string::npos;
    if (!file_ok || !has_feature(p.feature) || !valid_id(p.id) || dup) {
      set_error(error, "manifest has an invalid patch");
      return false;
    }
    if (!empty_or_hex(p.target_sha256, 64)) {
      set_error(error, "manifest has an invalid patch target_sha256");
      return false;
    }
  }
  for (PackageVariant &v : pkg.variants) {
    // Variant ids are unique across the whole package, not just within a feature as option,
    // resource and patch ids are.
    const bool dup = !variant_ids.insert(v.id).second;
    if (!has_feature(v.feature) || !valid_id(v.id) || v.module.empty() || dup) {
      set_error(error, "manifest has an invalid or duplicate variant");
      return false;
    }
    // Filled in after the id has passed valid_id, so the namespace check below can fail only on a
    // namespace the manifest wrote itself.
    if (v.display_name.empty()) v.display_name = v.id;
    if (v.save_namespace.empty()) v.save_namespace = v.id;
    // The namespace becomes a directory under the save root.
    if (!valid_id(v.save_namespace)) {
      set_error(error, "variant '" + v.id + "' has an invalid save_namespace");
      return false;
    }
    // The look-up uses the variant's own feature, so a resource of the same id under another
    // feature does not count. The patch check below works the same way.
    if (!v.source_rom.empty() && !resource_keys.count(pair_key(v.feature, v.source_rom))) {
      set_error(error, "variant '" + v.id + "' names a source_rom that is not an external_rom of its feature");
      return false;
    }
    if (!v.patch.empty()) {
      if (!patch_keys.count(pair_key(v.feature, v.patch))) {
        set_error(error, "variant '" + v.id + "' names a patch that is not declared by its feature");
        return false;
      }
    }
  }
  return true;
}

}  // namespace

std::string trim(const std::string &text) { return text_trimmed(text); }

// Works on a trimmed copy, so out may be the same string as text. After a failed escape out holds
// the part read so far; callers must not use it then.
bool parse_string(const std::string &text, std::string &out) {
  const std::string t = trim(text);
  // The length test refuses a lone quote, which would otherwise serve as both the opening and the
  // closing one.
  if (t.size() < 2 || t.front() != '"' || t.back() != '"') return false;
  out.clear();
  const size_t end = t.size() - 1;
  for (size_t i = 1; i < end; i++) {
    char c = t[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // A backslash right before the closing quote would escape it and leave the string open, so it
    // is refused.
    if (i + 1 >= end) return false;
    switch (t[++i]) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      default: return false;
    }
  }
  return true;
}

bool parse_bool(const std::string &text, bool &out) {
  const std::string t = trim(text);
  if (t == "true") out = true;
  else if (t == "false") out = false;
  else return false;
  return true;
}

// Always decimal, with an optional sign: "010" is 10 here but 8 in parse_hex_u32. A space between
// the sign and the digits is refused.
bool parse_int(const std::string &text, int64_t &out) {
  const std::string t = trim(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  uint64_t magnitude;
  if (!read_unsigned(t.substr(i), 10, magnitude)) return false;
  if (negative) {
    // The negative range reaches one further than the positive. The magnitude 9223372036854775808
    // is INT64_MIN, which cannot be had by negating an int64_t, so the next line treats it apart.
    if (magnitude > (uint64_t)INT64_MAX + 1) return false;
    out = magnitude == (uint64_t)INT64_MAX + 1 ? INT64_MIN : -(int64_t)magnitude;
  } else {
    if (magnitude > (uint64_t)INT64_MAX) return false;
    out = (int64_t)magnitude;
  }
  return true;
}

// The prefix picks the base, whatever the name suggests: "0x10" is 16, "010" is 8 and "10" is 10.
// Quotes around the number are optional.
bool parse_hex_u32(const std::string &text, uint32_t &out) {
  std::string t = trim(text);
  if (t.size() > 1 && (t[0] == '"' || t[0] == '\'')) {
    std::string inner;
    if (!parse_string(t, inner)) return false;
    t = trim(inner);
  }
  if (t.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
  const std::string body = t.substr(i);
  uint64_t v;
  bool ok;
  // A plain "0" is too short for the two prefix cases and is read as decimal. "0x" alone has no
  // digits left and "08" has a digit foreign to octal, so both are refused.
  if (body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) ok = read_unsigned(body.substr(2), 16, v);
  else if (body.size() >= 2 && body[0] == '0') ok = read_unsigned(body.substr(1), 8, v);
  else ok = read_unsigned(body, 10, v);
  if (!ok) return false;
  // A minus sign is accepted only in front of zero.
  if (negative && v != 0) return false;
  if (v > 0xFFFFFFFFull) return false;
  out = (uint32_t)v;
  return true;
}

// Tests a value without changing it. Booleans and choices are compared exactly, without trimming;
// the type falls to integer when it is neither of those.
bool validate_option_value(const Option &option, const std::string &value, std::string *error) {
  if (option.type == kOptionBoolean) {
    if (value == "true" || value == "false") return true;
    set_error(error, option.label + " must be true or false");
    return false;
  }
  if (option.type == kOptionChoice) {
    for (const OptionChoice &c : option.choices)
      if (c.value == value) return true;
    set_error(error, option.label + " has an unknown choice");
    return false;
  }
  // Steps count from min, not from zero: with min -10, max 10 and step 4, the value 2 is 12 above
  // min and passes, while 3 is 13 above and fails. step > 0 is tested before the modulo, so a zero
  // step is refused instead of dividing by zero.
  int64_t v;
  // (value - min) in unsigned arithmetic: exact for min <= value.
  if (parse_int(value, v) && option.min <= v && v <= option.max && option.step > 0 &&
      ((uint64_t)v - (uint64_t)option.min) % (uint64_t)option.step == 0)
    return true;
  set_error(error, option.label + " is outside its allowed range");
  return false;
}

// Cuts at the first '#' outside double quotes. Inside quotes a backslash skips the next character,
// so an escaped quote does not end the string: "a\"#b" keeps its '#'. The state starts afresh with
// each line, so a string cannot run over a line break.
std::string cut_comment(const std::string &line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); i++) {
    char c = line[i];
    if (quoted && c == '\\') {
      i++;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == '#' && !quoted) {
      return line.substr(0, i);
    }
  }
  return line;
}

// Pass a fresh package: entries are appended and old ones are not cleared. After a false return it
// may be partly filled and must not be used.
bool read_manifest(const std::filesystem::path &path, Package &package, std::string *error) {
  // A regular file only (a pipe or a device in its place is never waited
  // on), and never more than the cap.
  std::vector<uint8_t> bytes;
  if (!platform_read_file(path.string(), &bytes, kManifestFileMax)) {
    // errno is read before the message is built, since the calls that build it could change it.
    set_error(error, errno == EFBIG ? "manifest " + printable(path.string()) + " is larger than " +
                                          std::to_string(kManifestFileMax >> 20) + " MiB"
                                    : "cannot open manifest: " + path.string());
    return false;
  }
  const std::string text(bytes.begin(), bytes.end());
  ManifestReader reader(package);
  std::string raw;
  uint64_t line_no = 0;
  // A byte-order mark, as some editors write one, is no part of the first key.
  const size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  // Line ends are searched from at, and a last line without a line feed ends at the text's size;
  // at then passes the size and the loop stops.
  for (size_t at = start; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    raw.assign(text, at, end - at);
    at = end + 1;
    line_no++;
    const std::string line = trim(cut_comment(raw));
    if (line.empty()) continue;
    // Four characters at least, so that size() - 4 cannot wrap round. "[[]]" gives an empty name,
    // which open_section refuses as unsupported.
    if (line.size() > 3 && line.compare(0, 2, "[[") == 0 && line.compare(line.size() - 2, 2, "]]") == 0) {
      // This must come before open_section: a new plug-in section would wipe the pending pair, and
      // a new feature would be indexed while its id is still empty.
      if (!reader.finish_plugin(error)) return false;
      if (!reader.open_section(trim(line.substr(2, line.size() - 4)), error)) return false;
      continue;
    }
    // Only the first '=' separates key and value, so a value such as "0x10=1" keeps its own.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      set_error(error, "invalid manifest line " + std::to_string(line_no));
      return false;
    }
    const std::string key = trim(line.substr(0, eq));
    if (!reader.set_field(key, trim(line.substr(eq + 1)))) {
      // set_field gives no reason, so an unknown key and a refused value share this message.
      set_error(error,
                "invalid or unsupported manifest field '" + printable(key) + "' on line " + std::to_string(line_no));
      return false;
    }
  }
  // No header follows the last section, so a plug-in there is still pending.
  if (!reader.finish_plugin(error)) return false;
  // The cross-checks wait for the whole file, so a feature may stand below the options, resources,
  // patches and variants that name it; only plug-ins need it above them.
  return check_package(package, error);
}

}  // namespace Tarvex
