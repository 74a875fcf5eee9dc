// The mod runtime: installed mod packages and their manifests, the catalog
// and the player's selection, validation, the selection file, initialisation
// and commit, and the plug-in registry. The flat entries that the host and
// the lower layers reach are in mod_runtime_entry.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mods/mod_runtime_entry.h"

namespace Tarvex {

// ---- Package model ----

struct PackageTarget {
  std::string game_id;
  std::string rom_sha256;
};

struct Feature {
  std::string id;
  std::string name;
  std::string description;
  std::string group = "General";
  bool default_enabled = false;
  bool presentation_only = false;
  std::vector<std::string> plugins;
};

struct OptionChoice {
  std::string value;
  std::string label;
};

enum : int32_t { kOptionBoolean = 0, kOptionChoice = 1, kOptionInteger = 2 };

struct Option {
  std::string feature;
  std::string id;
  std::string label;
  std::string description;
  std::string group;
  int32_t type = kOptionBoolean;
  std::string default_value = "false";  // the manifest's `default`
  int64_t min = 0;
  int64_t max = 1;
  int64_t step = 1;
  std::vector<OptionChoice> choices;
};

struct Resource {
  std::string feature;
  std::string id;
  std::string label;
  std::string description;
  std::string format;
  std::string identity;
  std::string normalized_sha1;
  std::string normalized_sha256;
  std::string shared_key;
  std::string file_patterns;
  std::string file_description;
  int64_t size = 0;
  bool required = true;
  std::string sha256;
};

struct BootPoke {
  uint32_t address = 0;
  uint8_t value = 0;
};

constexpr size_t kMaxBootPokes = 8;

struct PackageVariant {
  std::string feature;
  std::string id;
  std::string display_name;
  std::string module;
  std::string save_namespace;
  std::string selector_group;
  int64_t selector_order = 0;
  bool has_selector_wram = false;
  uint32_t selector_wram_address = 0;
  uint8_t selector_wram_value = 0;
  std::string source_rom;
  std::string patch;
  std::vector<BootPoke> boot_pokes;
  uint32_t boot_entry = 0;
};

struct PackagePatch {
  std::string feature;
  std::string id;
  std::string file;
  std::string target_sha256;
};

struct Package {
  bool builtin = false;
  int32_t format_version = 0;
  std::string id;
  std::string version;
  std::string name;
  std::string author;
  std::string description;
  std::string license;
  std::filesystem::path root;
  std::vector<PackageTarget> targets;
  std::vector<Feature> features;
  std::vector<Option> options;
  std::vector<Resource> resources;
  std::vector<PackageVariant> variants;
  std::vector<PackagePatch> patches;
};

// The id rule: 1 to 96 bytes of a-z 0-9 - . _, neither first nor last '.'.
bool valid_id(const std::string &text);
// A version names a directory: 1 to 31 bytes of A-Z a-z 0-9 . _ + -, not
// starting with '.' (so neither "." nor "..").
bool valid_version(const std::string &text);
// Exactly `length` characters of 0-9 a-f.
bool lower_hex(const std::string &text, size_t length);

const Feature *find_feature(const Package &package, const std::string &feature_id);
const Option *find_option(const Package &package, const std::string &feature_id, const std::string &option_id);
const Resource *find_resource(const Package &package, const std::string &feature_id, const std::string &resource_id);
bool resource_is_directory(const Resource &resource);

// ---- Manifest reader and the shared value readers ----

bool read_manifest(const std::filesystem::path &path, Package &package, std::string *error);
std::string trim(const std::string &text);
bool parse_string(const std::string &text, std::string &out);
bool parse_bool(const std::string &text, bool &out);
bool parse_int(const std::string &text, int64_t &out);
bool parse_hex_u32(const std::string &text, uint32_t &out);
bool validate_option_value(const Option &option, const std::string &value, std::string *error);
// The text before a '#' met outside double quotes (a backslash inside quotes
// skips the character after it).
std::string cut_comment(const std::string &line);

// ---- Runtime ----

struct FeatureSelection {
  bool enabled = false;
  bool explicit_choice = false;  // `explicit`
  std::map<std::string, std::string> values;
  std::map<std::string, std::string> resources;
};

struct PackageSelection {
  std::string version;
  std::map<std::string, FeatureSelection> features;
};

struct Diagnostic {
  std::string package_id;
  std::string feature_id;
  std::string related_package_id;
  std::string related_feature_id;
  std::string key;
  std::string message;
};

struct ResolvedPlugin {
  std::string plugin_id;
  std::string package_id;
  std::string feature_id;
  ModActivateFn activate = nullptr;
};

struct ValidationResult {
  bool ok = true;
  std::vector<Diagnostic> diagnostics;
  std::vector<ResolvedPlugin> plugins;
};

// A package version the scan could not take, and why.
struct LoadFailure {
  std::string manifest_path;
  std::string message;
};

using SelectionMap = std::map<std::string, PackageSelection>;

struct Runtime {
  std::filesystem::path root;
  std::string game_id;
  std::string rom_sha256;
  std::map<std::string, std::map<std::string, Package>> packages;
  SelectionMap selections;
  SelectionMap saved_selections;
  bool temporary = false;
  std::map<std::string, std::string> shared_resources;
  ValidationResult validation;
  ValidationResult applied;
  std::string last_error;
  bool initialized = false;
  std::string cosmetic_allow;
  std::map<std::string, std::string> digest_memo;
  std::map<std::string, bool> presentation_memo;
  // Package versions skipped by the last scan; one bad manifest does not
  // take the others down with it.
  std::vector<LoadFailure> load_failures;
  // The host's mod set as last checked or adopted: a received package is
  // installed only when this set names its id and version.
  std::string peer_set;
  // The package versions ("id@version") the last commit left off because
  // none of their targets is this game and ROM; their selections stay.
  std::vector<std::string> left_off;
  // Why the last commit refused its plan, one line a finding (empty when it
  // went through).
  std::vector<std::string> refusal;
};

constexpr const char *kBuiltinPackageId = "tarvex.diagnostics.coverage";
constexpr const char *kBuiltinPackageVersion = "1.0.0";
constexpr const char *kMsu1PackIdentity = "snes.msu1.pack";

struct ModsRootLock;

Runtime &state();
// Lists the installed package versions. An install or a removal of another
// start or thread holds the root's lock: the scan waits for it (a shared
// lock) for at most the scan's wait, and when that runs out lists a version
// a replace moved aside in place of its empty folder, so a package being
// replaced is seen old or new, never gone. A caller that itself holds the
// lock passes it (`held`): the scan then neither waits nor repairs.
bool scan(Runtime &runtime, std::string *error, const ModsRootLock *held = nullptr);
// How long a scan waits for another holder of the root's lock; the process
// keeps one setting (tests shorten it). A negative value counts as 0.
constexpr int kScanLockWaitMs = 3000;
void set_scan_lock_wait_ms(int ms);

// ---- Selection queries ----

// The package's selection entry (its version text set to the package's
// when empty) and a feature's entry in it, inserted when missing.
PackageSelection &ensure_package(Runtime &runtime, const Package &package);
FeatureSelection &ensure_feature(Runtime &runtime, const Package &package, const std::string &feature_id);
const Package *selected_package(const Runtime &runtime, const std::string &package_id);
std::vector<const Package *> selected_packages(const Runtime &runtime);
std::vector<std::pair<const Package *, const Feature *>> selected_features(const Runtime &runtime);
std::vector<const Package *> visible_packages(const Runtime &runtime);
bool feature_enabled(Runtime &runtime, const Package &package, const Feature &feature);
std::string option_value(Runtime &runtime, const Package &package, const Feature &feature, const Option &option);
std::string resource_path(Runtime &runtime, const Package &package, const Feature &feature, const Resource &resource);
void deselect_plugin_rivals(Runtime &runtime, const Package &package, const Feature &feature);

// ---- Validation ----

ValidationResult validate(Runtime &runtime);
void refresh_validation();
bool validate_resource_file(const Resource &resource, const std::string &path, std::string *status);
bool sha256_file(const std::filesystem::path &path, std::string &out, std::string *error);
bool read_file(const std::filesystem::path &path, std::vector<uint8_t> &out, std::string *error);

// ---- Selection file ----

// Writes state.toml through a temporary file of its own and one rename,
// under the root's lock (taken here unless the caller passes the one it
// holds). On failure state.toml is as it was.
bool save_state(Runtime &runtime, std::string *error, const ModsRootLock *held = nullptr);
// The text save_state writes.
std::string state_text(const Runtime &runtime);
std::string quote_toml(const std::string &text);
// The largest selection file read: far past any real one.
constexpr size_t kStateFileMax = 16u << 20;
// Reads <root>/state.toml into the (emptied) selections; false (with the
// reason in `error` when given) only when the file exists and cannot be
// read as a regular file within its cap.
bool load_state(Runtime &runtime, std::string *error = nullptr);
// The line reader itself, over the file's text.
void load_state_text(Runtime &runtime, const std::string &text);

// ---- Initialisation and commit ----

bool mod_runtime_initialize(const std::filesystem::path &root, const std::string &game_id,
                            const std::string &rom_sha256, std::string *error);
bool mod_runtime_commit(const std::filesystem::path &rom_path, std::string *error);
void publish_variants(Runtime &runtime);

// ---- Launcher provider ----

// The launcher's table of mod operations (mods/mod_provider.h), whether or
// not the runtime has initialised.
const RecompLauncherCModProvider *mod_runtime_launcher_provider();

// ---- Plug-ins ----

struct RegisteredPlugin {
  ModActivateFn activate = nullptr;
  bool presentation = false;
};

const std::map<std::string, RegisteredPlugin> &registered_plugins();
// The registered activation function for the id, null when none.
ModActivateFn find_plugin(const std::string &plugin_id);
void mod_runtime_activate_plugins();

}  // namespace Tarvex
