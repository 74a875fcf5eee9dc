// The launcher's mod provider: one constant table of plain functions over
// the mod runtime, filling the launcher's fixed-size records. Every read
// rebuilds its list from the runtime, so it reflects the latest edit.
#include "mods/mod_provider.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mods/mod_provider_edit.h"
#include "mods/mod_runtime.h"
#include "runtime/tier2_capture.h"

namespace Tarvex {
namespace {

// Taking the array by reference lets the compiler supply its size, so a plain pointer does not
// compile here. Longer text is cut to N - 1 characters plus the terminator: "Installed" in a field
// of 8 becomes "Install". The "%s" format keeps a percent sign in a mod's text from being read as
// a format.
template <size_t N>
void put(char (&field)[N], const std::string &text) {
  snprintf(field, N, "%s", text.c_str());
}

// A null feat matches a finding on whichever feature of the package, which marks the package row;
// a given feat narrows the match to that feature's row.
bool finding_names(const Runtime &rt, const std::string &pkg, const std::string *feat) {
  for (const Diagnostic &d : rt.validation.diagnostics)
    if (d.package_id == pkg && (!feat || d.feature_id == *feat))
      return true;
  return false;
}

bool any_enabled(Runtime &rt, const Package &p) {
  bool on = false;
  // The call must stay to the left of ||. The other way round, evaluation would stop at the first
  // enabled feature and the later ones would not get their default recorded. This also means that
  // merely reading a package row can change the runtime.
  for (const Feature &f : p.features)
    on = feature_enabled(rt, p, f) || on;  // every feature gets its default recorded
  return on;
}

// Looks in the selected version alone, so a feature that exists just in another installed version
// is not found. *package is written only when the feature is found; callers start it at null and
// must test the returned pointer before using it.
const Feature *selected_feature(const char *pkg, const char *feat, const Package **package) {
  if (!pkg || !feat)
    return nullptr;
  const Package *p = selected_package(state(), pkg);
  const Feature *f = p ? find_feature(*p, feat) : nullptr;
  if (f)
    *package = p;
  return f;
}

// Keeps the order of the package's own list, which gives each index its meaning. The pointers lead
// into p, so they must not be kept past a change to the catalog; the callers here use them within
// one call.
std::vector<const Option *> feature_options(const Package &p, const std::string &feat) {
  std::vector<const Option *> out;
  for (const Option &o : p.options)
    if (o.feature == feat)
      out.push_back(&o);
  return out;
}

std::vector<const Resource *> feature_resources(const Package &p, const std::string &feat) {
  std::vector<const Resource *> out;
  for (const Resource &r : p.resources)
    if (r.feature == feat)
      out.push_back(&r);
  return out;
}

// Both names are compared as strings, so neither pointer may be null; the two callers check that
// first. The feature must match exactly, so a finding with an empty feature id turns up only when
// feat is empty too.
std::vector<const Diagnostic *> findings(const char *pkg, const char *feat) {
  std::vector<const Diagnostic *> out;
  for (const Diagnostic &d : state().validation.diagnostics)
    if (d.package_id == pkg && d.feature_id == feat)
      out.push_back(&d);
  return out;
}

// Byte order is not numeric order: "1.10.0" comes before "1.9.0". An unknown package gives an
// empty list, which the callers report as a count of 0.
std::vector<std::string> versions_of(const std::string &pkg) {
  std::vector<std::string> out;
  auto it = state().packages.find(pkg);
  if (it != state().packages.end())
    for (const auto &v : it->second)
      out.push_back(v.first);  // std::map: byte-wise ascending
  return out;
}

int provider_package_count(void *) { return (int)visible_packages(state()).size(); }

// The pattern of the indexed readers: reject a null record or negative index, rebuild the list,
// check the upper bound, clear the record, fill it. The negative test must precede the cast to
// size_t. If the list shrinks from 3 to 2 rows after the launcher has counted, index 2 returns 0
// and leaves the record untouched.
int provider_package_get(void *, int index, RecompLauncherCModPackage *out) {
  if (!out || index < 0)
    return 0;
  Runtime &rt = state();
  std::vector<const Package *> list = visible_packages(rt);
  if ((size_t)index >= list.size())
    return 0;
  const Package &p = *list[(size_t)index];
  *out = RecompLauncherCModPackage{};
  put(out->id, p.id);
  put(out->version, p.version);
  put(out->display_name, p.name);
  put(out->author, p.author);
  put(out->description, p.description);
  put(out->license, p.license);
  bool enabled = any_enabled(rt, p);
  bool attention = finding_names(rt, p.id, nullptr);
  // A finding outranks the enabled state in this text; the enabled field below still carries that
  // state.
  put(out->status, attention ? "Needs attention" : enabled ? "Enabled" : "Installed");
  out->enabled = enabled;
  out->option_count = (int32_t)p.options.size();
  out->removable = !p.builtin;
  out->needs_attention = attention;
  return 1;
}

// Options and choices are served per feature by provider_feature_option_get and
// provider_feature_choice_get. These package-level slots return 0 for each index, the same answer
// as for an index past the end.
int provider_option_get(void *, const char *, int, RecompLauncherCModOption *) { return 0; }
int provider_choice_get(void *, const char *, const char *, int, RecompLauncherCModChoice *) { return 0; }

int provider_version_count(void *, const char *pkg) { return pkg ? (int)versions_of(pkg).size() : 0; }

int provider_version_get(void *, const char *pkg, int index, RecompLauncherCModVersion *out) {
  if (!pkg || !out || index < 0)
    return 0;
  std::vector<std::string> versions = versions_of(pkg);
  if ((size_t)index >= versions.size())
    return 0;
  Runtime &rt = state();
  const Package *selected = selected_package(rt, pkg);
  *out = RecompLauncherCModVersion{};
  const std::string &v = versions[(size_t)index];
  put(out->version, v);
  out->selected = selected && selected->version == v;
  // The selected version can be removed only once all its features are off; a version that is not
  // selected has no such condition. When selected is null, out->selected is false and the pointer
  // is not followed.
  out->removable = out->selected ? !any_enabled(rt, *selected) : 1;
  return 1;
}

// The pointer leads into the runtime's own string, so it holds only until last_error next changes;
// a caller that needs the text longer must copy it.
const char *provider_error(void *) { return state().last_error.c_str(); }

int provider_feature_count(void *) { return (int)selected_features(state()).size(); }

int provider_feature_get(void *, int index, RecompLauncherCModFeature *out) {
  if (!out || index < 0)
    return 0;
  Runtime &rt = state();
  auto list = selected_features(rt);
  if ((size_t)index >= list.size())
    return 0;
  const Package &p = *list[(size_t)index].first;
  const Feature &f = *list[(size_t)index].second;
  *out = RecompLauncherCModFeature{};
  put(out->id, f.id);
  put(out->package_id, p.id);
  put(out->version, p.version);
  put(out->package_name, p.name);
  put(out->display_name, f.name);
  put(out->author, p.author);
  put(out->description, f.description);
  put(out->group, f.group);
  bool enabled = feature_enabled(rt, p, f);
  bool attention = finding_names(rt, p.id, &f.id);
  std::string status = attention ? "Needs attention" : enabled ? "Enabled" : "Disabled";
  // For a built-in package this replaces the whole status, "Needs attention" included, and adds
  // where the capture setting comes from. A finding on such a feature still shows through
  // needs_attention.
  if (p.builtin)
    status = std::string(enabled ? "Capturing" : "Disabled") + " (" + tier2_capture_setting_source() + ")";
  put(out->status, status);
  out->enabled = enabled;
  out->option_count = (int32_t)feature_options(p, f.id).size();
  out->needs_attention = attention;
  // Hidden rows keep their place in the list and in provider_feature_count, so the indices of the
  // other rows do not shift; the launcher is left to act on the flag.
  out->hidden = p.builtin && !tier2_capture_exposed();
  return 1;
}

int provider_feature_option_get(void *, const char *pkg, const char *feat, int index, RecompLauncherCModOption *out) {
  const Package *p = nullptr;
  const Feature *f = selected_feature(pkg, feat, &p);
  if (!f || !out || index < 0)
    return 0;
  std::vector<const Option *> opts = feature_options(*p, f->id);
  if ((size_t)index >= opts.size())
    return 0;
  const Option &o = *opts[(size_t)index];
  *out = RecompLauncherCModOption{};
  put(out->id, o.id);
  put(out->label, o.label);
  put(out->description, o.description);
  put(out->group, o.group);
  put(out->value, option_value(state(), *p, *f, o));
  put(out->default_value, o.default_value);
  // Types other than boolean and choice all become 2.
  out->type = o.type == kOptionBoolean ? 0u : o.type == kOptionChoice ? 1u : 2u;
  out->minimum = o.min;
  out->maximum = o.max;
  out->step = o.step;
  out->choice_count = (int32_t)o.choices.size();
  return 1;
}

int provider_feature_choice_get(void *, const char *pkg, const char *feat, const char *opt, int index,
                                RecompLauncherCModChoice *out) {
  const Package *p = nullptr;
  const Feature *f = selected_feature(pkg, feat, &p);
  // find_option is reached only with a found feature and a non-null opt, so p is set by the time
  // it is dereferenced. A null o then ends the next test before its choices are looked at.
  const Option *o = (f && opt) ? find_option(*p, feat, opt) : nullptr;
  if (!o || !out || index < 0 || (size_t)index >= o->choices.size())
    return 0;
  *out = RecompLauncherCModChoice{};
  put(out->value, o->choices[(size_t)index].value);
  put(out->label, o->choices[(size_t)index].label);
  return 1;
}

int provider_diagnostic_count(void *, const char *pkg, const char *feat) {
  return (pkg && feat) ? (int)findings(pkg, feat).size() : 0;
}

int provider_diagnostic_get(void *, const char *pkg, const char *feat, int index, RecompLauncherCModDiagnostic *out) {
  if (!pkg || !feat || !out || index < 0)
    return 0;
  std::vector<const Diagnostic *> list = findings(pkg, feat);
  if ((size_t)index >= list.size())
    return 0;
  const Diagnostic &d = *list[(size_t)index];
  *out = RecompLauncherCModDiagnostic{};
  out->kind = 2;
  put(out->key, d.key);
  put(out->message, d.message);
  put(out->related_package, d.related_package_id);
  put(out->related_feature, d.related_feature_id);
  return 1;
}

int provider_feature_resource_count(void *, const char *pkg, const char *feat) {
  const Package *p = nullptr;
  const Feature *f = selected_feature(pkg, feat, &p);
  return f ? (int)feature_resources(*p, f->id).size() : 0;
}

int provider_feature_resource_get(void *, const char *pkg, const char *feat, int index,
                                  RecompLauncherCModResource *out) {
  const Package *p = nullptr;
  const Feature *f = selected_feature(pkg, feat, &p);
  if (!f || !out || index < 0)
    return 0;
  std::vector<const Resource *> list = feature_resources(*p, f->id);
  if ((size_t)index >= list.size())
    return 0;
  const Resource &r = *list[(size_t)index];
  *out = RecompLauncherCModResource{};
  put(out->id, r.id);
  put(out->label, r.label);
  put(out->description, r.description);
  const std::string path = resource_path(state(), *p, *f, r);
  put(out->path, path);
  std::string status;
  // The file is checked again at each read and not remembered, so valid and status describe the
  // path chosen at this moment. The same call supplies the status text.
  out->valid = validate_resource_file(r, path, &status);
  put(out->status, status);
  put(out->patterns, r.file_patterns);
  put(out->file_description, r.file_description);
  out->required = r.required;
  put(out->format, r.format);
  return 1;
}

// The package versions that the latest scan (at start-up, or the rescan after
// an install or a removal) skipped, in scan order: the manifest as the key,
// the reason as the message.
int provider_load_problem_count(void *) { return (int)state().load_failures.size(); }

int provider_load_problem_get(void *, int index, RecompLauncherCModDiagnostic *out) {
  // Bound by reference, so nothing is copied; the list lives in the runtime and is already in the
  // order shown.
  const std::vector<LoadFailure> &failures = state().load_failures;
  if (!out || index < 0 || (size_t)index >= failures.size())
    return 0;
  const LoadFailure &f = failures[(size_t)index];
  *out = RecompLauncherCModDiagnostic{};
  out->kind = 2;
  put(out->key, f.manifest_path);
  put(out->message, f.message);
  return 1;
}

// The initialisers are matched by position, so a new entry must stand exactly where the launcher's
// struct declares it; one slot off could pair a function with the wrong operation. The readers
// above ignore their void pointer and work on the shared runtime, which is why the table needs no
// state of its own.
const RecompLauncherCModProvider provider = {
    nullptr,
    provider_package_count,
    provider_package_get,
    provider_option_get,
    provider_choice_get,
    provider_version_count,
    provider_version_get,
    provider_install,
    provider_remove,
    provider_enable,
    provider_select,
    provider_set_option,
    provider_commit,
    provider_error,
    provider_feature_count,
    provider_feature_get,
    provider_feature_option_get,
    provider_feature_choice_get,
    provider_feature_enable,
    provider_feature_set_option,
    provider_diagnostic_count,
    provider_diagnostic_get,
    ".tarvexmod",
    "Tarvex mod package (.tarvexmod)",
    nullptr,  // netplay_match
    provider_feature_resource_count,
    provider_feature_resource_get,
    provider_feature_resource_set_path,
    provider_load_problem_count,
    provider_load_problem_get,
    {0, 0},
    nullptr,
    nullptr,
    {nullptr, nullptr, nullptr},
};

}  // namespace

// The table is constant and lasts as long as the program, so the caller may keep the pointer and
// must not free it.
const RecompLauncherCModProvider *mod_runtime_launcher_provider() { return &provider; }

}  // namespace Tarvex

// A null result is not remembered: each call looks at the initialized flag again, so callers must
// test the pointer every time.
const RecompLauncherCModProvider *snes_mod_runtime_launcher_provider_c() {
  // The first use builds the runtime; the table is handed out only once it
  // has initialised.
  return Tarvex::state().initialized ? Tarvex::mod_runtime_launcher_provider() : nullptr;
}
