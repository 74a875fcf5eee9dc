// Initialisation (bind the catalog to a mods root, a game and its ROM, scan,
// read the selection, validate) and commit (check the chosen ROM, save the
// selection, take the plan over, export the MSU-1 pack, publish the declared
// variants), with their flat entries.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/content_variant.h"
#include "mods/mod_archive.h"
#include "mods/mod_runtime.h"
#include "platform/env_switches.h"
#include "platform/printable.h"

namespace Tarvex {

namespace fs = std::filesystem;

namespace {

bool fail(Runtime &rt, std::string *error, const std::string &text) {
  rt.last_error = text;
  if (error) *error = text;
  return false;
}

bool succeed(Runtime &rt) {
  rt.last_error.clear();
  return true;
}

template <size_t N>
void copy_cut(char (&dst)[N], const std::string &src) {
  size_t n = src.size() < N - 1 ? src.size() : N - 1;
  memcpy(dst, src.data(), n);
  dst[n] = 0;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes a 64-character digest pairwise; stops at the first foreign digit
// and then leaves the present flag clear.
void decode_digest(const std::string &text, uint8_t out[32], uint32_t &present) {
  if (text.size() != 64) return;
  for (size_t i = 0; i < 32; i++) {
    int hi = hex_digit(text[2 * i]), lo = hex_digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return;
    out[i] = (uint8_t)(hi << 4 | lo);
  }
  present = 1;
}

// The MSU-1 code reads TARVEX_MSU1 through the switch table: drop its cached
// value so the next reader sees the new one.
bool export_msu1(const std::string &pack) {
  const bool ok = pack.empty() ? unsetenv("TARVEX_MSU1") == 0 : setenv("TARVEX_MSU1", pack.c_str(), 1) == 0;
  env_switch_forget(kEnvMsu1);
  return ok;
}

// A finding as one line: package, feature, subject and, for a resource,
// the file or folder chosen for it.
std::string describe(Runtime &rt, const Diagnostic &d) {
  std::string line = d.package_id + "/" + d.feature_id + ": " + d.key;
  const Package *p = selected_package(rt, d.package_id);
  const Feature *f = p ? find_feature(*p, d.feature_id) : nullptr;
  const Resource *r = f && d.key.rfind("resource:", 0) == 0 ? find_resource(*p, f->id, d.key.substr(9)) : nullptr;
  if (r) {
    const std::string path = resource_path(rt, *p, *f, *r);
    line += path.empty() ? std::string(" (none chosen)") : " ('" + path + "')";
  }
  return printable(line + ": " + d.message);
}

// The first enabled MSU-1 pack's path (empty when none); every one found
// is checked, and a failed check fails the commit with its text.
bool find_msu1_pack(Runtime &rt, std::string &pack, std::string *error) {
  pack.clear();
  for (const Package *pp : selected_packages(rt)) {
    for (const Feature &f : pp->features) {
      if (!feature_enabled(rt, *pp, f)) continue;
      for (const Resource &r : pp->resources) {
        if (r.feature != f.id || r.identity != kMsu1PackIdentity) continue;
        const std::string path = resource_path(rt, *pp, f, r);
        std::string status;
        if (!validate_resource_file(r, path, &status)) {
          const std::string line = pp->id + "/" + f.id + ": MSU-1 pack '" + printable(path) + "': " + status;
          fprintf(stderr, "mods: %s\n", line.c_str());
          rt.refusal.assign(1, line);
          return fail(rt, error, status);
        }
        if (pack.empty()) pack = path;
      }
    }
  }
  return true;
}

// The selection file could not be written (a full disk, say). When it
// already holds this selection nothing is lost; otherwise the game runs with
// the selection it holds, as the next start will. False when that selection
// cannot be played either.
bool keep_saved_selection(Runtime &rt, const std::string &reason) {
  const fs::path path = rt.root / "state.toml";
  std::vector<uint8_t> saved;
  std::string read_error;
  const bool have = read_file(path, saved, &read_error);
  std::error_code ec;
  const bool saved_before = fs::exists(fs::symlink_status(path, ec));
  if (have && std::string(saved.begin(), saved.end()) == state_text(rt)) {
    fprintf(stderr, "mods: %s; %s already holds this selection and is kept\n", reason.c_str(),
            printable(path.string()).c_str());
    return true;
  }
  if (rt.temporary) return false;
  // What the player chose stays in memory when the saved selection cannot
  // be played either.
  const SelectionMap chosen = rt.selections;
  const std::map<std::string, std::string> shared = rt.shared_resources;
  const ValidationResult checked = rt.validation;
  if (!load_state(rt) || !(rt.validation = validate(rt)).ok) {
    rt.selections = chosen;
    rt.shared_resources = shared;
    rt.validation = checked;
    return false;
  }
  if (saved_before)
    fprintf(stderr, "mods: %s; the changed mod selection is not saved, and the game runs with the one saved before\n",
            reason.c_str());
  else
    fprintf(stderr,
            "mods: %s; the changed mod selection is not saved, and as none was saved before the game runs with the "
            "packages' defaults\n",
            reason.c_str());
  return true;
}

using Catalog = std::map<std::string, std::map<std::string, Package>>;

// The mods folder as it is now: a package copied in (or taken out) while the
// launcher was open counts at Play. When the folder cannot be read again,
// the packages found at start stay.
void scan_again(Runtime &rt) {
  Catalog before = rt.packages;
  std::vector<LoadFailure> reported = rt.load_failures;
  std::string why;
  if (!scan(rt, &why)) {
    fprintf(stderr, "mods: %s; the packages found at start are used\n", why.c_str());
    rt.packages = std::move(before);
    rt.load_failures = std::move(reported);
    return;
  }
  for (const LoadFailure &f : rt.load_failures) {
    bool seen = false;
    for (const LoadFailure &r : reported) seen |= r.manifest_path == f.manifest_path && r.message == f.message;
    if (!seen) fprintf(stderr, "mods: skipped %s: %s\n", printable(f.manifest_path).c_str(), f.message.c_str());
  }
}

bool serves_this_rom(const Runtime &rt, const Package &p) {
  for (const PackageTarget &t : p.targets)
    if (t.game_id == rt.game_id && t.rom_sha256 == rt.rom_sha256) return true;
  return false;
}

// The games and ROMs a package is made for, as the player reads them.
std::string targets_text(const Package &p) {
  std::string text;
  for (const PackageTarget &t : p.targets)
    text += (text.empty() ? "" : "; or ") + t.game_id + ", ROM SHA-256 " + t.rom_sha256;
  return printable(text);
}

// A package made for another game or ROM does not stop the others: one with
// a feature on goes out of this run's catalog, with one line naming it and
// its target. Its selection stays, so state.toml keeps it on for when that
// ROM (or a version of the package made for this one) is back. Returns what
// went out, for a refused plan to put back.
Catalog leave_off_other_roms(Runtime &rt) {
  std::vector<std::string> off;
  for (const Package *pp : selected_packages(rt)) {
    if (pp->builtin || serves_this_rom(rt, *pp)) continue;
    bool on = false;
    for (const Feature &f : pp->features) on = feature_enabled(rt, *pp, f) || on;
    if (!on) continue;
    fprintf(stderr, "mods: left off %s@%s for this run: it is made for %s\n", pp->id.c_str(), pp->version.c_str(),
            targets_text(*pp).c_str());
    rt.left_off.push_back(pp->id + "@" + pp->version);
    off.push_back(pp->id);
  }
  Catalog aside;
  for (const std::string &id : off) {
    auto it = rt.packages.find(id);
    aside[id] = std::move(it->second);
    rt.packages.erase(it);
  }
  return aside;
}

// Commit's steps from the validation on, over this run's catalog.
bool commit_plan(Runtime &rt, std::string *error) {
  rt.validation = validate(rt);
  if (!rt.validation.ok) {
    // Headless nothing is highlighted: each finding gets a line of its own.
    for (const Diagnostic &d : rt.validation.diagnostics) {
      rt.refusal.push_back(describe(rt, d));
      fprintf(stderr, "mods: %s\n", rt.refusal.back().c_str());
    }
    return fail(rt, error, "Resolve the highlighted mod conflicts before Play.");
  }
  // The MSU-1 pack is checked before anything is saved or taken over, so a
  // commit that fails here leaves state.toml and the applied plan as they were.
  std::string pack;
  if (!find_msu1_pack(rt, pack, error)) return false;
  // The write and, when it fails, the read of what stays saved happen under
  // the root's lock: another start's commit can neither take the file away
  // in between nor change what this one reports as saved.
  std::string save_error;
  ModsRootLock lock;
  const bool locked = lock_mods_root(rt.root, lock, &save_error);
  if (!locked || !save_state(rt, &save_error, &lock)) {
    if (!keep_saved_selection(rt, save_error)) return fail(rt, error, save_error);
    if (!find_msu1_pack(rt, pack, error)) return false;
  }
  rt.applied = rt.validation;
  if (!export_msu1(pack))
    return fail(rt, error, pack.empty() ? "cannot clear MSU-1 resource environment" : "cannot set MSU-1 resource environment");
  publish_variants(rt);
  return succeed(rt);
}

}  // namespace

void publish_variants(Runtime &runtime) {
  snes_variant_clear_declared();
  for (const Package *pp : selected_packages(runtime)) {
    const Package &p = *pp;
    for (const PackageVariant &v : p.variants) {
      SnesDeclaredVariant d;
      memset(&d, 0, sizeof d);
      copy_cut(d.id, v.id);
      copy_cut(d.display_name, v.display_name);
      copy_cut(d.module, v.module);
      copy_cut(d.save_namespace, v.save_namespace);
      copy_cut(d.selector_group, v.selector_group);
      d.selector_order = (int32_t)(uint32_t)(uint64_t)v.selector_order;
      d.selector_wram_check = v.has_selector_wram ? 1 : 0;
      d.selector_wram_address = v.selector_wram_address;
      d.selector_wram_value = v.selector_wram_value;
      copy_cut(d.package_id, p.id);
      copy_cut(d.feature_id, v.feature);
      copy_cut(d.source_rom_resource, v.source_rom);
      if (!v.source_rom.empty())
        if (const Resource *r = find_resource(p, v.feature, v.source_rom))
          decode_digest(r->sha256, d.source_sha256, d.source_sha256_present);
      if (!v.patch.empty()) {
        for (const PackagePatch &patch : p.patches) {
          if (patch.feature != v.feature || patch.id != v.patch) continue;
          copy_cut(d.patch_path, (p.root / patch.file).string());
          memset(d.patched_sha256, 0, sizeof d.patched_sha256);
          d.patched_sha256_present = 0;
          decode_digest(patch.target_sha256, d.patched_sha256, d.patched_sha256_present);
        }
      }
      d.boot.poke_count = (uint32_t)(v.boot_pokes.size() < kMaxBootPokes ? v.boot_pokes.size() : kMaxBootPokes);
      for (uint32_t i = 0; i < d.boot.poke_count; i++) {
        d.boot.pokes[i].addr = v.boot_pokes[i].address;
        d.boot.pokes[i].value = v.boot_pokes[i].value;
      }
      d.boot.entry = v.boot_entry;
      snes_variant_register_declared(&d);
    }
  }
}

bool mod_runtime_initialize(const fs::path &root, const std::string &game_id, const std::string &rom_sha256,
                            std::string *error) {
  Runtime &rt = state();
  rt = Runtime{};
  rt.root = root;
  rt.game_id = game_id;
  rt.rom_sha256 = rom_sha256;
  if (game_id.empty() || !lower_hex(rom_sha256, 64)) return fail(rt, error, "invalid SNES mod target identity");
  std::string scan_error;
  if (!scan(rt, &scan_error)) return fail(rt, error, scan_error);
  for (const LoadFailure &f : rt.load_failures)
    fprintf(stderr, "mods: skipped %s: %s\n", printable(f.manifest_path).c_str(), f.message.c_str());
  std::string state_error;
  if (!load_state(rt, &state_error)) return fail(rt, error, state_error);
  rt.validation = validate(rt);
  publish_variants(rt);
  rt.initialized = true;
  return succeed(rt);
}

bool mod_runtime_commit(const fs::path &rom_path, std::string *error) {
  Runtime &rt = state();
  if (!rt.initialized) return true;
  rt.left_off.clear();
  rt.refusal.clear();
  if (!rom_path.empty()) {
    std::string digest, reason;
    if (!sha256_file(rom_path, digest, &reason)) return fail(rt, error, reason);
    if (digest != rt.rom_sha256) return fail(rt, error, "The selected ROM does not match this mod catalog target.");
  }
  scan_again(rt);
  Catalog aside = leave_off_other_roms(rt);
  if (commit_plan(rt, error)) return true;
  // A refused plan leaves the catalog whole, as the launcher's pages list it.
  for (auto &entry : aside) rt.packages[entry.first] = std::move(entry.second);
  return false;
}

}  // namespace Tarvex

int snes_mod_runtime_initialize_c(const char *mods_root, const char *game_id, const char *rom_sha256_hex) {
  return Tarvex::mod_runtime_initialize(mods_root ? mods_root : "mods", game_id ? game_id : "",
                                        rom_sha256_hex ? rom_sha256_hex : "", nullptr)
             ? 1
             : 0;
}

int snes_mod_runtime_commit_c(const char *rom_path) {
  return Tarvex::mod_runtime_commit(rom_path ? rom_path : "", nullptr) ? 1 : 0;
}

int snes_mod_runtime_refusal_c(char *out, unsigned size) {
  if (out && size) out[0] = 0;
  const std::vector<std::string> &lines = Tarvex::state().refusal;
  std::string text;
  for (const std::string &line : lines) text += (text.empty() ? "" : "\n") + line;
  if (out && size) snprintf(out, size, "%s", text.c_str());
  return (int)lines.size();
}

int snes_mod_runtime_rom_is_target_c(const char *rom_path, char *digest, unsigned size) {
  if (digest && size) digest[0] = 0;
  Tarvex::Runtime &rt = Tarvex::state();
  if (!rt.initialized || !rom_path || !*rom_path) return -1;
  std::string hex;
  if (!Tarvex::sha256_file(rom_path, hex, nullptr)) return -1;
  if (hex == rt.rom_sha256) return 1;
  if (digest && size) snprintf(digest, size, "%s", hex.c_str());
  return 0;
}

void snes_mod_runtime_turn_off_c() {
  Tarvex::state() = Tarvex::Runtime{};
  snes_variant_clear_declared();
}
