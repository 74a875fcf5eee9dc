// The Mods page's package and feature views over Dear ImGui 1.86. Provider
// records are fetched afresh every frame; the page keeps only the search,
// the selections and the status line in the model. Package texts reach
// the screen through TextUnformatted or the draw list: labels with such a
// text are drawn over an item whose id is fixed or made from integers.
// Hosts: hosts that hand a mod provider (this title only once its mod runtime started for a recognised ROM).
//
// Sections, in file order: Options; Packages; Features.
#include "launcher/ui/pages/launcher_mods_page.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include <imgui_internal.h>

#include "launcher/model/launcher_mod_visibility.h"
#include "launcher/model/launcher_model.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/platform/launcher_url_open.h"
#include "launcher/ui/pages/launcher_mods_resources.h"
#include "launcher/ui/launcher_pick.h"
#include "launcher/ui/launcher_widgets.h"


namespace {

// The prefix must stay the same as the one draw_mod_packages hands to ui_items_forget before it
// draws, or marks from earlier frames would not be dropped with the rest.
void note_item(const std::string &name) { ui_item_mark(("mods/package/" + name).c_str()); }

// Fallback of mod_set_provider_error, used when the provider has no error callback or its text is
// null or empty. The two texts below go into the same mod_error field, so success and failure
// share one status line.
const char *const kFailed = "The mod operation failed.";
const char *const kInstalled = "Package installed. Changes apply when you press PLAY.";
const char *const kAllDisabled = "All mod features disabled. Changes apply on PLAY.";

// Taking the array by reference lets the compiler supply N, so a plain pointer does not compile
// here. Shorter texts are unaffected; a field filled to the brim loses its last character, so four
// bytes holding "abcd" read as "abc".
template <size_t N>
void term(char (&field)[N]) {
  field[N - 1] = 0;
}

// A provider's records are cut to their size; a missing NUL is put back so
// that no read runs past a field.
void terminate(RecompLauncherCModPackage &p) {
  term(p.id), term(p.version), term(p.display_name), term(p.author), term(p.description), term(p.license);
  term(p.source_label), term(p.source_url), term(p.status);
  // Goes over the whole array and not just author_link_count entries, because that count comes
  // from the provider as well.
  for (RecompLauncherCModAuthorLink &l : p.author_links) term(l.name), term(l.url);
}
void terminate(RecompLauncherCModFeature &f) {
  term(f.id), term(f.package_id), term(f.version), term(f.package_name), term(f.display_name), term(f.author);
  term(f.description), term(f.source_label), term(f.source_url), term(f.group), term(f.status);
  for (RecompLauncherCModAuthorLink &l : f.author_links) term(l.name), term(l.url);
}
void terminate(RecompLauncherCModOption &o) {
  term(o.id), term(o.label), term(o.description), term(o.group), term(o.value), term(o.default_value);
}
void terminate(RecompLauncherCModChoice &c) { term(c.value), term(c.label); }
void terminate(RecompLauncherCModDiagnostic &d) {
  term(d.key), term(d.message), term(d.related_package), term(d.related_feature);
}
void terminate(RecompLauncherCModVersion &v) { term(v.version); }

// Bounded copy into a fixed field: null becomes an empty string, and a longer text is cut to N - 1
// characters plus the NUL. The text is passed as an argument to "%s", so percent signs in it have
// no effect.
template <size_t N>
void put(char (&field)[N], const char *text) {
  snprintf(field, N, "%s", text ? text : "");
}

void text_in(const LauncherColor &c, const char *text) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(c));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

// A null colour keeps the current text colour. A wrap_x of 0 wraps at the right edge of the window
// or child; a positive value is an x position in the window, which the auto-resizing remove dialog
// needs because it has no settled width of its own.
void wrapped_in(const LauncherColor *c, const char *text, float wrap_x = 0.0f) {
  if (c) ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(*c));
  ImGui::PushTextWrapPos(wrap_x);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  if (c) ImGui::PopStyleColor();
}

// Here a wrap of 0 means no wrapping at all, unlike in wrapped_in. Longer descriptions are
// therefore passed with 420, while short tips leave it out.
void tooltip_text(const char *text, float wrap = 0.0f) {
  ImGui::BeginTooltip();
  if (wrap > 0) ImGui::PushTextWrapPos(wrap);
  ImGui::TextUnformatted(text);
  if (wrap > 0) ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

// Untrusted text over the last item, clipped to it.
void text_over_item(ImVec2 at, const char *text, const ImVec4 &colour) {
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const ImVec2 max = ImGui::GetItemRectMax();
  dl->PushClipRect(ImGui::GetItemRectMin(), max, true);
  dl->AddText(at, ImGui::GetColorU32(colour), text);
  dl->PopClipRect();
}

// A selectable whose label is untrusted text: the item's id is fixed (the
// caller scopes it) and the text is drawn over it.
bool text_selectable(const char *text, bool selected, float height) {
  // The position is taken before Selectable, which moves the cursor on to the next line.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // A height of 0 or less is replaced by the measured height of the text, so a label with line
  // breaks gets room for all its lines.
  const float h = height > 0 ? height : ImGui::CalcTextSize(text).y;
  // The id is the same for each row, so callers must push an id of their own around the call;
  // otherwise rows in one window would share hover and click state.
  const bool pressed = ImGui::Selectable("##item", selected, 0, ImVec2(0, h));
  text_over_item(at, text, ImGui::GetStyleColorVec4(ImGuiCol_Text));
  return pressed;
}

// A combo whose preview is untrusted text: the frame is drawn with an
// empty preview and the text is added to the same draw list after it,
// clipped before the arrow.
bool begin_text_combo(const char *id, const char *preview, float width) {
  // Returns true while the popup is open, and then the caller must call EndCombo. Position and
  // draw list are both fetched before BeginCombo: once the popup opens it becomes the current
  // window, and asking later would put the preview text into the popup instead of the frame.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList *dl = ImGui::GetWindowDrawList();
  ImGui::SetNextItemWidth(width);
  const bool open = ImGui::BeginCombo(id, "");
  const ImGuiStyle &s = ImGui::GetStyle();
  const float h = ImGui::GetFrameHeight();
  // The arrow is a square as wide as the frame is high, so the text ends there: with a width of
  // 230 and a frame height of 20, the preview gets the first 210 pixels.
  dl->PushClipRect(at, ImVec2(at.x + width - h, at.y + h), true);
  dl->AddText(ImVec2(at.x + s.FramePadding.x, at.y + s.FramePadding.y), ImGui::GetColorU32(ImGuiCol_Text), preview);
  dl->PopClipRect();
  return open;
}

// A collapsing header headed by untrusted text, scoped by the caller.
bool text_header(const char *text, bool force_open) {
  // Set on each frame while a search is active, so that matches are not hidden in a collapsed
  // group. Without it the header keeps the state the user left it in, open at first.
  if (force_open) ImGui::SetNextItemOpen(true);
  const bool open = ImGui::CollapsingHeader("###header", ImGuiTreeNodeFlags_DefaultOpen);
  const ImGuiStyle &s = ImGui::GetStyle();
  const ImVec2 min = ImGui::GetItemRectMin();
  // Moves the text past the header's arrow: with a 13 pixel font and 4 pixels of padding it starts
  // 25 pixels from the left edge.
  text_over_item(ImVec2(min.x + ImGui::GetFontSize() + s.FramePadding.x * 3, min.y + s.FramePadding.y), text,
                 s.Colors[ImGuiCol_Text]);
  return open;
}

// Looks for the query as one unbroken piece, so "cam fix" does not find "fix cam". Both sides are
// copied and lowered byte by byte; the cast to unsigned char is required because tolower is
// undefined for negative values, which bytes above 127 can be where char is signed.
bool lowered_contains(const std::string &haystack, const char *query) {
  std::string h = haystack, q = query;
  for (char &c : h) c = (char)std::tolower((unsigned char)c);
  for (char &c : q) c = (char)std::tolower((unsigned char)c);
  return h.find(q) != std::string::npos;
}

// Texts are kept untranslated and go through T where they are drawn. The warn flag selects the
// colour in tier_colour.
struct Tier {
  const char *badge, *name, *description;
  bool warn;
};
// Maps maturity 1 to the first entry and 2 to the second. Other values, negative ones included,
// give null, which callers take as no badge, no description and no extra search word.
const Tier *tier_of(int32_t tier) {
  static const Tier kTiers[2] = {
      {"EXP", "EXPERIMENTAL",
       "Works, but has not been validated on this game. Expect rough edges, and turn it off if something looks "
       "wrong.",
       true},
      {"DEV", "DEVELOPER",
       "A work-in-progress instrument rather than a player feature. Released builds do not include it -- you are "
       "seeing it because this is a local build.",
       false},
  };
  return tier == 1 || tier == 2 ? &kTiers[tier - 1] : nullptr;
}
// Returns a reference into the theme and not a copy, so that draw_feature_detail can take its
// address for wrapped_in.
const LauncherColor &tier_colour(const Tier &t, const LauncherTheme *theme) { return t.warn ? theme->warn : theme->heading; }

// A null or empty extension falls back to the default. The result includes the dot, since
// start_install puts only "*" before it to form a pattern such as "*.brenvoxmod".
const char *extension_of(const RecompLauncherCModProvider *mp) {
  return mp->archive_extension && *mp->archive_extension ? mp->archive_extension : ".brenvoxmod";
}
const char *filter_label_of(const RecompLauncherCModProvider *mp) {
  return mp->archive_filter_label && *mp->archive_filter_label ? mp->archive_filter_label
                                                               : "Brenvox mod package (.brenvoxmod)";
}

// The install flow of both views: the feature view translates the success
// message, the package view the picker's title.
void start_install(LauncherModel *m, bool feature_view) {
  // The callback captures m and mp as plain pointers, so both must remain valid until the picker
  // has called it.
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  const std::string pattern = std::string("*") + extension_of(mp);
  ui_pick_file(m, feature_view ? "Install Mod Package" : T("Install Mod Package"), {pattern}, filter_label_of(mp),
               [m, mp, feature_view](const char *path) {
                 // A null path ends the flow without touching the status line, so an earlier
                 // message stays up.
                 if (!path) return;
                 // A provider without an install callback takes the same failure path as one that
                 // refuses the package.
                 if (mp->install && mp->install(mp->user, path))
                   put(m->mod_error, feature_view ? T(kInstalled) : kInstalled);
                 else mod_set_provider_error(m);
               });
}

bool install_button(LauncherModel *m, const char *label, bool feature_view) {
  // The press is held in a variable so that the item is marked directly after the button on each
  // frame, before start_install does anything else.
  const bool pressed = ImGui::Button(label);
  ui_item_mark("mods/install");
  if (pressed) start_install(m, feature_view);
  return pressed;
}

// The record is cleared first, so fields the provider leaves alone read as zero or empty.
// Termination runs only after success; on false the caller must not use the contents. package_get
// is called unchecked, which relies on the guard at the top of draw_mod_packages.
bool fetch_package(const RecompLauncherCModProvider *mp, int index, RecompLauncherCModPackage *out) {
  *out = RecompLauncherCModPackage{};
  if (!mp->package_get(mp->user, index, out)) return false;
  terminate(*out);
  return true;
}

// Same contract as fetch_package. feature_get is not tested here, so callers must have checked it,
// either through mod_feature_mode or with their own guard.
bool fetch_feature(const RecompLauncherCModProvider *mp, int index, RecompLauncherCModFeature *out) {
  *out = RecompLauncherCModFeature{};
  if (!mp->feature_get(mp->user, index, out)) return false;
  terminate(*out);
  return true;
}

// ---- Options ----

struct IntegerEdit {
  int64_t value = 0;
  std::string text;
};
// Id of the text field whose edit lives in s_text_edit, or 0 when there is none. One buffer is
// enough because ImGui has at most one active text field at a time.
ImGuiID s_text_owner = 0;
char s_text_edit[128];
// Keyed by ImGui id, which depends on the ids pushed around the field, so options with equal names
// in different features have separate entries. An entry outlasts the frames in which its field is
// drawn; the text comparison brings it up to date on return.
std::unordered_map<ImGuiID, IntegerEdit> s_integer_edits;

// A range whose maximum lies below its minimum counts as the single value min, so the result is
// defined for any limits a provider sends.
int64_t clamp_to(int64_t v, int64_t min, int64_t max) {
  if (max < min) return min;
  return v < min ? min : v > max ? max : v;
}

// Accepts the text only if strtoll consumes all of it: "12" gives 12, while "12x", an empty text
// and a number beyond 64 bits give the fallback. errno is cleared first because strtoll does not
// reset it on success, and an old ERANGE would reject a good number.
int64_t parse_or(const char *text, int64_t fallback) {
  if (!text || !*text) return fallback;
  errno = 0;
  char *end = nullptr;
  const long long v = strtoll(text, &end, 10);
  if (errno == ERANGE || end == text || *end) return fallback;
  return (int64_t)v;
}

void label_then_control(const char *label) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  // A fixed column lines up the controls of the options below one another, whatever the width of
  // their labels.
  ImGui::SameLine(260);
}

// Draws an option of either interface; `choice_at` fetches its choices.
template <typename ChoiceFn>
bool draw_option_control(const RecompLauncherCModOption &o, char *value, ChoiceFn choice_at) {
  // The value buffer must hold at least 128 bytes, the size the writes below assume. The caller
  // must have pushed an id for the option, since the control ids are fixed. The result is true
  // only on the frame in which the user settles on a new value; the caller then passes the buffer
  // to the provider.
  bool changed = false;
  switch (o.type) {
    case 0: {
      // Only the exact text "true" ticks the box; "1" or "TRUE" shows as off.
      bool on = strcmp(value, "true") == 0;
      if (ImGui::Checkbox("##boolean", &on)) {
        snprintf(value, 128, "%s", on ? "true" : "false");
        changed = true;
      }
      // Read before the label is drawn, because the label then becomes ImGui's last item. The
      // tooltip therefore belongs to the box alone.
      const bool hovered = ImGui::IsItemHovered();
      ImGui::SameLine();
      ImGui::TextUnformatted(o.label);
      if (hovered && o.description[0]) tooltip_text(o.description, 420);
      return changed;
    }
    case 1: {
      label_then_control(o.label);
      // Starts as the raw value, so a value that none of the choices carries is still shown
      // instead of a blank frame.
      std::string preview = value;
      for (int i = 0; i < o.choice_count; ++i) {
        RecompLauncherCModChoice c{};
        if (!choice_at(i, &c)) continue;
        terminate(c);
        if (strcmp(c.value, value) == 0) {
          // A choice with an empty label is previewed by its value.
          preview = c.label[0] ? c.label : c.value;
          break;
        }
      }
      const bool open = begin_text_combo("##choice", preview.c_str(), 230);
      // With the popup open, ImGui's last item no longer stands for the closed frame, so the hover
      // test is limited to the closed state.
      const bool hovered = !open && ImGui::IsItemHovered();
      if (open) {
        for (int i = 0; i < o.choice_count; ++i) {
          RecompLauncherCModChoice c{};
          if (!choice_at(i, &c)) continue;
          terminate(c);
          const bool current = strcmp(c.value, value) == 0;
          // The index serves as id, so two choices with the same label remain separate items.
          ImGui::PushID(i);
          if (text_selectable(c.label, current, 0)) {
            snprintf(value, 128, "%s", c.value);
            changed = true;
          }
          if (current) ImGui::SetItemDefaultFocus();
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
      if (hovered && o.description[0]) tooltip_text(o.description, 420);
      return changed;
    }
    case 3: changed = draw_mod_text_option(o, value); break;
    default: changed = draw_mod_integer_option(o, value); break;
  }
  // Serves the text and integer cases only, as the other two return earlier. It works because
  // their last item is the input field or the group around the number and its buttons.
  if (ImGui::IsItemHovered() && o.description[0]) tooltip_text(o.description, 420);
  return changed;
}

// A running group heading over a list of options.
void option_group_heading(std::string &running, const char *group, const char *empty_heading,
                          const LauncherTheme *t) {
  // Compares only with the option drawn just before, so a provider should list the options of a
  // group together: groups A, A, B, A produce the headings A, B, A.
  if (running == group) return;
  running = group;
  ImGui::Spacing();
  text_in(t->accent, group[0] ? group : empty_heading);
  ImGui::Separator();
}

// ---- Packages ----

void draw_package_options(LauncherModel *m, const LauncherTheme *t, const RecompLauncherCModPackage &pkg) {
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  if (!mp->option_get) return;
  std::string group;
  for (int j = 0; j < pkg.option_count; ++j) {
    RecompLauncherCModOption o{};
    if (!mp->option_get(mp->user, pkg.id, j, &o)) continue;
    terminate(o);
    if (m->mod_search[0]) {
      // Reuses the package search for options: in a copy of the package record, the name and
      // description are replaced by those of the option and its group. The id and author stay
      // those of the package, so a query that hits either one keeps all options visible.
      auto probe = std::make_unique<RecompLauncherCModPackage>(pkg);
      put(probe->display_name, o.label);
      put(probe->description, (std::string(o.description) + " " + o.group).c_str());
      if (!mod_text_matches(m->mod_search, *probe)) continue;
    }
    option_group_heading(group, o.group, "General", t);
    mod_push_text_id(o.id);
    char value[128];
    // The control works on this copy; the provider's stored value changes only through set_option.
    put(value, o.value);
    const bool changed = draw_option_control(o, value, [&](int i, RecompLauncherCModChoice *c) {
      return mp->choice_get && mp->choice_get(mp->user, pkg.id, o.id, i, c);
    });
    // A missing set_option counts as a refusal. As the option is fetched again on the next frame,
    // the control then shows the provider's value once more.
    if (changed && !(mp->set_option && mp->set_option(mp->user, pkg.id, o.id, value))) mod_set_provider_error(m);
    ImGui::PopID();
  }
}

void draw_remove_modal(LauncherModel *m, const RecompLauncherCModPackage &pkg) {
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  // The title doubles as the popup's id: it must equal the string draw_package_detail gives to
  // OpenPopup, and both calls must run under the same id stack, or the dialog will not appear.
  if (!ImGui::BeginPopupModal("Remove mod package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  char text[256];
  snprintf(text, sizeof text, "Remove %s %s from this installation?", pkg.display_name, pkg.version);
  wrapped_in(nullptr, text, 420);
  if (ImGui::Button(T("Cancel"), ImVec2(110, 0))) ImGui::CloseCurrentPopup();
  ImGui::SameLine();
  const bool confirmed = ImGui::Button("Remove", ImVec2(110, 0));
  note_item("remove confirm");
  if (confirmed) {
    // Removes the version on display, by id and version. The record is the caller's own copy, so
    // it stays readable after the provider has dropped the package.
    if (mp->remove && mp->remove(mp->user, pkg.id, pkg.version)) {
      // Moves the selection to the entry before the removed one, for example from 3 to 2; index 0
      // stays. If that entry is not listed, draw_mod_packages picks the first listed one on the
      // next frame.
      if (m->mod_package_selected > 0) m->mod_package_selected--;
    } else {
      mod_set_provider_error(m);
    }
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void draw_package_detail(LauncherModel *m, const LauncherTheme *t, bool feature_mode) {
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  // Allocated on the heap, as the other whole package and feature records are, which keeps these
  // structures with their many text fields off the stack.
  auto pkg = std::make_unique<RecompLauncherCModPackage>();
  // Also covers an index the provider no longer knows and a package that is not to be listed, so
  // the pane never shows details of either.
  if (!fetch_package(mp, m->mod_package_selected, pkg.get()) || !launcher_mod_package_listed(mp, pkg->id)) {
    text_in(t->text_muted, "Install or select a package to configure it.");
    return;
  }
  const RecompLauncherCModPackage &p = *pkg;
  text_in(t->heading, p.display_name);
  ImGui::SameLine();
  text_in(t->text_muted, p.version);
  if (p.author[0]) draw_linkified_mod_author(p.author, p.author_links, p.author_link_count, t);
  if (p.description[0]) wrapped_in(nullptr, p.description);
  if (p.source_url[0]) {
    text_in(t->text_muted, "Source: ");
    ImGui::SameLine(0, 0);
    draw_mod_link(p.source_label[0] ? p.source_label : "Project page", p.source_url, t);
  }
  if (p.license[0]) {
    char line[96];
    snprintf(line, sizeof line, "License: %s", p.license);
    text_in(t->text_muted, line);
  }
  ImGui::Spacing();
  // Tells whether a control already stands on this line. Each of the following is optional, and
  // SameLine without a predecessor here would attach it to the text above.
  bool row = false;
  // When the provider offers the feature interface, switching on and off happens per feature, so
  // the package's own checkbox and, further down, its options are left out.
  if (!feature_mode) {
    bool on = p.enabled != 0;
    const bool changed = ImGui::Checkbox(T("Enabled"), &on);
    note_item("enabled");
    if (changed && !(mp->enable && mp->enable(mp->user, p.id, on ? 1 : 0))) mod_set_provider_error(m);
    row = true;
  }
  // The combo needs all three callbacks and more than one installed version, since a single
  // version leaves nothing to choose.
  if (mp->version_count && mp->version_get && mp->select && mp->version_count(mp->user, p.id) > 1) {
    if (row) ImGui::SameLine();
    const int n = mp->version_count(mp->user, p.id);
    const bool open = begin_text_combo("##mod_version", p.version, 170);
    // Marks the frame only while closed; with the popup open, the entries inside are marked
    // instead, by index.
    if (!open) note_item("version");
    const bool hovered = !open && ImGui::IsItemHovered();
    if (open) {
      for (int i = 0; i < n; ++i) {
        RecompLauncherCModVersion v{};
        if (!mp->version_get(mp->user, p.id, i, &v)) continue;
        terminate(v);
        ImGui::PushID(i);
        const bool chosen = text_selectable(v.version, v.selected != 0, 0);
        note_item("version " + std::to_string(i));
        if (chosen && !mp->select(mp->user, p.id, v.version)) mod_set_provider_error(m);
        if (v.selected) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    if (hovered) tooltip_text(T("Select an installed version (rollback)"));
    row = true;
  }
  if (p.removable) {
    if (row) ImGui::SameLine();
    const bool remove = ImGui::Button("Remove");
    note_item("remove");
    if (remove) ImGui::OpenPopup("Remove mod package?");
    // Called on each frame and not just on the click, because an ImGui popup stays open only as
    // long as it keeps being submitted.
    draw_remove_modal(m, p);
  }
  ImGui::Separator();
  if (!feature_mode && p.option_count > 0) draw_package_options(m, t, p);
}

// ---- Features ----

void draw_feature_row(LauncherModel *m, const LauncherTheme *t, const ModFeatureListItem &row, bool first) {
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  const RecompLauncherCModFeature &f = row.feature;
  // Both ids go on the stack, as two packages may contain features with the same id. The two PopID
  // calls at the end must match.
  mod_push_text_id(f.package_id);
  mod_push_text_id(f.id);
  bool on = f.enabled != 0;
  if (ImGui::Checkbox("##enabled", &on)) {
    // feature_enable needs no null test, because draw_mod_features returns early unless
    // mod_feature_mode holds. Missing resources are asked for only after a successful switch on,
    // not after a refusal or a switch off.
    if (!mp->feature_enable(mp->user, f.package_id, f.id, on ? 1 : 0)) mod_set_provider_error(m);
    else if (on) prompt_missing_mod_resources(m, f.package_id, f.id, 0);
  }
  if (first) {
    ui_item_mark("mods/first_enable");
  }
  if (ImGui::IsItemHovered()) {
    char tip[192];
    snprintf(tip, sizeof tip, "%s %s", T(f.enabled ? "Disable" : "Enable"), f.display_name);
    tooltip_text(tip);
  }
  ImGui::SameLine();
  if (f.needs_attention) {
    text_in(t->warn, "!");
    if (ImGui::IsItemHovered() && f.status[0]) tooltip_text(f.status);
    ImGui::SameLine();
  }
  if (const Tier *tier = tier_of(f.maturity)) {
    text_in(tier_colour(*tier, t), T(tier->badge));
    if (ImGui::IsItemHovered()) {
      char tip[512];
      snprintf(tip, sizeof tip, "%s\n%s", T(tier->name), T(tier->description));
      tooltip_text(tip, 420);
    }
    ImGui::SameLine();
  }
  // Two lines in one item: the feature's name, then its package and version, as in "Free Camera",
  // below it "Camera Pack  1.2". Without a package name the package id stands in, and without a
  // version the two spaces go too.
  char label[320];
  snprintf(label, sizeof label, "%s\n%s%s%s", f.display_name, f.package_name[0] ? f.package_name : f.package_id,
           f.version[0] ? "  " : "", f.version);
  // Stores the provider's index carried in the row and not the position in the list, as the rows
  // are sorted and filtered.
  if (text_selectable(label, row.index == m->mod_feature_selected, 44)) m->mod_feature_selected = row.index;
  ImGui::PopID();
  ImGui::PopID();
}

void draw_feature_list(LauncherModel *m, const LauncherTheme *t, const ModFeatureList &list) {
  if (list.rows.empty()) {
    // The listed count ignores the search, so it separates a search without hits from an
    // installation without features.
    text_in(t->text_muted, T(list.listed ? "No matching features." : "No mod features installed."));
    return;
  }
  size_t i = 0;
  bool first = true;
  while (i < list.rows.size()) {
    // Relies on the order from mod_feature_less, which sorts by group first: the rows of a group
    // are adjacent, and [i, end) covers exactly one group. In another order a group would get
    // several headers with the same id.
    const char *group = list.rows[i].feature.group;
    size_t end = i;
    while (end < list.rows.size() && strcmp(list.rows[end].feature.group, group) == 0) ++end;
    // The nameless group gets a fixed id text instead of its translated heading, so its open state
    // does not depend on the language.
    mod_push_text_id(group[0] ? group : "##general");
    if (text_header(group[0] ? group : T("General"), m->mod_search[0] != 0)) {
      for (size_t r = i; r < end; ++r) {
        draw_feature_row(m, t, list.rows[r], first);
        // Cleared only once a row has been drawn, so if the first group is collapsed the mark goes
        // to the first row of the next open one.
        first = false;
      }
    }
    ImGui::PopID();
    i = end;
  }
}

void draw_findings(LauncherModel *m, const LauncherTheme *t, const RecompLauncherCModFeature &f) {
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  // Diagnostics are optional for a provider; without both callbacks, or with no entries, the
  // section and its heading are left out.
  if (!mp->diagnostic_count || !mp->diagnostic_get) return;
  const int n = mp->diagnostic_count(mp->user, f.package_id, f.id);
  if (n <= 0) return;
  ImGui::Spacing();
  text_in(t->accent, "Validation");
  ImGui::Separator();
  for (int i = 0; i < n; ++i) {
    auto d = std::make_unique<RecompLauncherCModDiagnostic>();
    if (!mp->diagnostic_get(mp->user, f.package_id, f.id, i, d.get())) continue;
    terminate(*d);
    ImGui::PushID(i);
    wrapped_in(d->kind == 2 ? &t->warn : &t->text_muted, d->message);
    if (d->key[0]) {
      char line[224];
      snprintf(line, sizeof line, "Resource: %s", d->key);
      wrapped_in(&t->text_muted, line);
    }
    // The related package is mentioned only together with a related feature, in the form "package
    // / feature"; without a package, the feature stands alone.
    if (d->related_feature[0]) {
      char line[224];
      snprintf(line, sizeof line, "Also involved: %s%s%s", d->related_package, d->related_package[0] ? " / " : "",
               d->related_feature);
      wrapped_in(&t->text_muted, line);
    }
    ImGui::PopID();
  }
}

void draw_feature_detail(LauncherModel *m, const LauncherTheme *t, const ModFeatureList &list) {
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  auto rec = std::make_unique<RecompLauncherCModFeature>();
  // The index has already been brought into range by mod_feature_list_build in this frame. The
  // record is nevertheless fetched and tested again, since the selected feature may be hidden by
  // the search and so have no row in the list.
  if (!list.listed || !fetch_feature(mp, m->mod_feature_selected, rec.get()) ||
      !launcher_mod_feature_listed(mp, rec.get())) {
    text_in(t->text_muted, T("Install or select a feature to configure it."));
    return;
  }
  const RecompLauncherCModFeature &f = *rec;
  const Tier *tier = tier_of(f.maturity);
  text_in(t->heading, f.display_name);
  if (tier) {
    ImGui::SameLine();
    text_in(tier_colour(*tier, t), T(tier->name));
  }
  if (f.group[0]) {
    ImGui::SameLine();
    text_in(t->text_muted, f.group);
  }
  char from[256];
  snprintf(from, sizeof from, "%s %s%s%s", T("From"), f.package_name[0] ? f.package_name : f.package_id,
           f.version[0] ? " " : "", f.version);
  text_in(t->text_muted, from);
  if (f.author[0]) draw_linkified_mod_author(f.author, f.author_links, f.author_link_count, t);
  if (f.source_url[0]) {
    text_in(t->text_muted, T("Source: "));
    ImGui::SameLine(0, 0);
    draw_mod_link(f.source_label[0] ? f.source_label : T("Project page"), f.source_url, t);
  }
  if (tier) {
    wrapped_in(&tier_colour(*tier, t), T(tier->description));
    ImGui::Spacing();
  }
  if (f.description[0]) wrapped_in(nullptr, f.description);
  ImGui::Spacing();
  // The button to the bindings is offered only while the feature is enabled; otherwise a hint says
  // what enabling it will add.
  if (f.camera_input) {
    ImGui::Separator();
    ImGui::Spacing();
    text_in(t->accent, T("3D camera controls"));
    if (f.enabled) {
      wrapped_in(nullptr, T("This mod adds live camera input. Review the current right-stick and keyboard bindings "
                            "before playing."));
      if (ImGui::Button(T("Review Camera Bindings"))) launcher_model_open_config(m, 0);
    } else {
      wrapped_in(nullptr, T("Enable this feature to expose its camera bindings on the Controller page."));
    }
    ImGui::Spacing();
  }
  // All three callbacks are required, including the one that sets a path.
  if (mp->feature_resource_count && mp->feature_resource_get && mp->feature_resource_set_path &&
      mp->feature_resource_count(mp->user, f.package_id, f.id) > 0)
    draw_mod_feature_resources(m, t, f.package_id, f.id);
  if (f.status[0]) {
    ImGui::Spacing();
    wrapped_in(f.needs_attention ? &t->warn : &t->text_muted, f.status);
  }
  draw_findings(m, t, f);
  // feature_option_get is used without a test here, as it belongs to the set mod_feature_mode
  // demands.
  if (f.option_count > 0) {
    ImGui::Spacing();
    ImGui::Separator();
    std::string group;
    for (int j = 0; j < f.option_count; ++j) {
      RecompLauncherCModOption o{};
      if (!mp->feature_option_get(mp->user, f.package_id, f.id, j, &o)) continue;
      terminate(o);
      option_group_heading(group, o.group, T("Configuration"), t);
      draw_mod_feature_option(m, f, o);
    }
  }
}

}  // namespace

// Hashes the bytes itself instead of passing the string to PushID, where "###" inside a text
// restarts the hash: "a###x" and "b###x" would then get the same id. The text must not be null,
// and each call needs a matching PopID.
void mod_push_text_id(const char *text) { ImGui::PushID((int)ImHashData(text, strlen(text), 0)); }

// Should be called straight after the failed call, before another provider call can replace the
// error text. It copes with a missing provider and a missing error callback.
void mod_set_provider_error(LauncherModel *m) {
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  const char *e = mp && mp->error ? mp->error(mp->user) : nullptr;
  put(m->mod_error, e && *e ? e : kFailed);
}

// All five callbacks must be present. The feature view leans on this and calls them without
// further tests, so a callback it comes to require has to be added here too.
bool mod_feature_mode(const RecompLauncherCModProvider *mp) {
  return mp && mp->feature_count && mp->feature_get && mp->feature_option_get && mp->feature_enable &&
         mp->feature_set_option;
}

// An empty query matches everything. The fields are joined with spaces into one text, so a query
// may also match across the border between two neighbouring fields.
bool mod_text_matches(const char *query, const RecompLauncherCModPackage &p) {
  if (!query || !*query) return true;
  const std::string hay =
      std::string(p.display_name) + " " + p.id + " " + p.author + " " + p.description;
  return lowered_contains(hay, query);
}

bool mod_feature_text_matches(const char *query, const RecompLauncherCModFeature &f) {
  if (!query || !*query) return true;
  std::string hay = std::string(f.display_name) + " " + f.id + " " + f.group + " " + f.author + " " + f.description +
                    " " + f.package_name + " " + f.package_id + " " + f.status;
  // The tier name is added in its translated form, so the word shown in the detail pane can be
  // typed as a search, such as "developer" for maturity 2.
  if (const Tier *tier = tier_of(f.maturity)) hay += std::string(" ") + T(tier->name);
  return lowered_contains(hay, query);
}

// Group comes first because draw_feature_list cuts the sorted rows into groups. Package id and id
// settle ties between equal names. The comparison is by bytes, so capitals sort before small
// letters.
bool mod_feature_less(const RecompLauncherCModFeature &a, const RecompLauncherCModFeature &b) {
  const std::pair<const char *, const char *> fields[] = {
      {a.group, b.group}, {a.display_name, b.display_name}, {a.package_id, b.package_id}, {a.id, b.id}};
  for (const auto &f : fields) {
    const int c = strcmp(f.first, f.second);
    if (c != 0) return c < 0;
  }
  // Records equal in all four fields must give false, since the sort requires that nothing is less
  // than itself.
  return false;
}

void mod_feature_list_build(LauncherModel *m, ModFeatureList *out) {
  *out = ModFeatureList{};
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  if (!mp || !mp->feature_count || !mp->feature_get) return;
  const int n = mp->feature_count(mp->user);
  if (n <= 0) {
    m->mod_feature_selected = 0;
    return;
  }
  // Pulls an index past the end back to the last feature: with three left, a selection of 5
  // becomes 2.
  if (m->mod_feature_selected >= n) m->mod_feature_selected = n - 1;
  bool selection_listed = false;
  out->rows.reserve((size_t)n);
  auto rec = std::make_unique<RecompLauncherCModFeature>();
  for (int i = 0; i < n; ++i) {
    if (!fetch_feature(mp, i, rec.get()) || launcher_mod_feature_listed(mp, rec.get()) != 1) continue;
    if (out->first_listed < 0) out->first_listed = i;
    // Noted before the search is applied, so typing a query that hides the selected feature does
    // not move the selection.
    if (m->mod_feature_selected == i) selection_listed = true;
    out->listed++;
    // The row stores the provider's index with its own copy of the record, as rec is overwritten
    // in the next round.
    if (mod_feature_text_matches(m->mod_search, *rec)) out->rows.push_back({i, *rec});
  }
  std::stable_sort(out->rows.begin(), out->rows.end(),
                   [](const ModFeatureListItem &a, const ModFeatureListItem &b) {
                     return mod_feature_less(a.feature, b.feature);
                   });
  // Runs only when the selected feature is not listed. The replacement is the top row after
  // sorting, or, if the search leaves no rows, the first listed feature in provider order.
  if (out->listed > 0 && !selection_listed)
    m->mod_feature_selected = out->rows.empty() ? out->first_listed : out->rows.front().index;
}

void mod_disable_all(LauncherModel *m) {
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  if (!mp || !mp->feature_count || !mp->feature_get || !mp->feature_enable) return;
  const int n = mp->feature_count(mp->user);
  if (n <= 0) {
    put(m->mod_error, kAllDisabled);
    return;
  }
  // Reads every record before changing anything, so a failed fetch ends the operation with nothing
  // switched. The vector is not resized afterwards, which keeps the pointers in switched valid.
  std::vector<RecompLauncherCModFeature> all((size_t)n);
  for (int i = 0; i < n; ++i)
    if (!fetch_feature(mp, i, &all[(size_t)i])) {
      mod_set_provider_error(m);
      return;
    }
  std::vector<const RecompLauncherCModFeature *> switched;
  for (const RecompLauncherCModFeature &f : all) {
    // Concealed features are skipped and keep their state, as are those already off.
    if (!f.enabled || launcher_mod_feature_concealed(mp, &f)) continue;
    if (mp->feature_enable(mp->user, f.package_id, f.id, 0)) {
      switched.push_back(&f);
      continue;
    }
    // The error is copied before the features are switched back on, because those calls go to the
    // same provider and may replace its text.
    const char *e = mp->error ? mp->error(mp->user) : nullptr;
    const std::string kept = e ? e : "";
    // Undoes the work in reverse order: if A and B are off and C refuses, B is enabled again and
    // then A. Refusals during this step are not reported; the status line keeps the original
    // error.
    for (auto it = switched.rbegin(); it != switched.rend(); ++it)
      mp->feature_enable(mp->user, (*it)->package_id, (*it)->id, 1);
    if (!kept.empty()) put(m->mod_error, kept.c_str());
    else mod_set_provider_error(m);
    return;
  }
  put(m->mod_error, kAllDisabled);
}

void draw_mod_link(const char *label, const char *url, const LauncherTheme *t) {
  const bool openable = launcher_link_openable(url);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = ImGui::CalcTextSize(label);
  // The number of links drawn so far in this frame is the id: 0 for the first, 1 for the next.
  // Links with the same label thus stay apart, provided draw_mod_views has emptied the list first
  // and each link adds its entry below.
  ImGui::PushID((int)ui_items("mods/links").size());
  // An invisible button must not have a size of zero, which an empty label would give it.
  const bool pressed = ImGui::InvisibleButton("##link", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  ImDrawList *dl = ImGui::GetWindowDrawList();
  // A link that will not open is drawn as plain text.
  const ImU32 colour = theme_u32(openable ? t->accent : t->text_muted);
  dl->AddText(at, colour, label);
  if (openable && hovered) {
    dl->AddLine(ImVec2(at.x, at.y + size.y), ImVec2(at.x + size.x, at.y + size.y), colour);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    tooltip_text(url);
  }
  // Added for links that cannot be opened as well, since the length of this list supplies the next
  // link's id.
  ui_items("mods/links").push_back(UiItem{url ? url : "", ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), openable ? "openable" : ""});
  if (pressed && openable) launcher_open_link(url);
}

void draw_linkified_mod_author(const char *author, const RecompLauncherCModAuthorLink *links, int count,
                               const LauncherTheme *t) {
  if (!author || !*author) return;
  text_in(t->text_muted, "by: ");
  ImGui::SameLine(0, 0);
  const std::string text = author;
  if (count < 1 || !links) {
    text_in(t->text_muted, author);
    return;
  }
  // Limits the loop to eight links even if the record claims more.
  count = std::min(count, 8);
  // Each round finds the nearest linked name at or after p, draws the text before it plainly and
  // then the link. For "Red, Blue" with links for both, the first round links "Red" and sets p to
  // 3; the second draws ", " and links "Blue" at 5, and p reaches 9, the end.
  size_t p = 0;
  while (p < text.size()) {
    size_t best = std::string::npos;
    int which = -1;
    for (int i = 0; i < count; ++i) {
      // Measured with strnlen, so a name that fills its field without a NUL is not read beyond it.
      std::string name(links[i].name, strnlen(links[i].name, sizeof links[i].name));
      if (name.empty() || !links[i].url[0]) continue;
      const size_t at = text.find(name, p);
      // Only a strictly earlier hit replaces the current one, so if two names start at the same
      // place, the link listed first wins.
      if (at != std::string::npos && (best == std::string::npos || at < best)) best = at, which = i;
    }
    if (which < 0) {
      text_in(t->text_muted, text.c_str() + p);
      return;
    }
    if (best > p) {
      const std::string piece = text.substr(p, best - p);
      text_in(t->text_muted, piece.c_str());
      ImGui::SameLine(0, 0);
    }
    const std::string name(links[which].name, strnlen(links[which].name, sizeof links[which].name));
    const std::string url(links[which].url, strnlen(links[which].url, sizeof links[which].url));
    draw_mod_link(name.c_str(), url.c_str(), t);
    // Names chosen above are not empty, so p moves forward in each round and the loop ends.
    p = best + name.size();
    if (p < text.size()) ImGui::SameLine(0, 0);
  }
}

// Clamps, then rounds down to a whole number of steps from min, so the result lies on the grid
// min, min + step and so on, within the range. With 5 to 20 in steps of 4, 16 becomes 13, and 30
// is first clamped to 20 and then becomes 17. A step of 0 or less counts as 1.
int64_t mod_integer_commit_value(int64_t value, int64_t min, int64_t max, int64_t step) {
  const int64_t v = clamp_to(value, min, max);
  if (step <= 0) step = 1;
  // The distance from min in unsigned arithmetic: max - min may exceed int64.
  const uint64_t off = (uint64_t)v - (uint64_t)min;
  return (int64_t)((uint64_t)v - off % (uint64_t)step);
}

bool draw_mod_text_option(const RecompLauncherCModOption &o, char *value) {
  label_then_control(o.label);
  ImGui::SetNextItemWidth(230);
  // Computes the same id InputText will use under the current id stack; this tells before drawing
  // whether this field owns the shared buffer.
  const ImGuiID id = ImGui::GetID("##text");
  // The shared buffer belongs to the field being edited; the others show
  // their value.
  char shown[128];
  char *buf = s_text_owner == id ? s_text_edit : shown;
  if (buf == shown) put(shown, value);
  ImGui::InputText("##text", buf, 128);
  // On the frame of activation the field still worked on the local copy. Its contents move to the
  // shared buffer, which survives until the next frame.
  if (ImGui::IsItemActivated()) {
    s_text_owner = id;
    put(s_text_edit, buf);
  }
  bool changed = false;
  // The value is written only when the field is left after an edit, not on each keystroke. The
  // owner test keeps a field from committing text that belongs to another.
  if (ImGui::IsItemDeactivatedAfterEdit() && s_text_owner == id) {
    snprintf(value, 128, "%s", s_text_edit);
    changed = true;
  }
  // Must follow the commit above, which still needs the owner. Leaving without an edit frees the
  // buffer as well.
  if (ImGui::IsItemDeactivated() && s_text_owner == id) s_text_owner = 0;
  return changed;
}

bool draw_mod_integer_option(const RecompLauncherCModOption &o, char *value) {
  label_then_control(o.label);
  const ImGuiID id = ImGui::GetID("##integer");
  const int64_t parsed = parse_or(value, o.minimum);
  IntegerEdit &e = s_integer_edits[id];
  // While the user types, the option's text stays the same and the typed number survives. It is
  // loaded again only when the provider's text differs; a text that is not a number then shows the
  // minimum.
  if (e.text != value) {
    e.value = clamp_to(parsed, o.minimum, o.maximum);
    e.text = value;
  }
  const int64_t step = o.step > 0 ? o.step : 1;
  // The field with its own step buttons: 1.86's stepped InputScalar trips
  // its edit bookkeeping when its text is typed into, so the buttons are
  // drawn beside a plain field, as wide together as that would be.
  const ImGuiStyle &s = ImGui::GetStyle();
  const float b = ImGui::GetFrameHeight();
  ImGui::BeginGroup();  // hovering any part shows the option's description
  // Leaves room for two square buttons and their gaps: with a frame height of 20 and a spacing of
  // 4, the field is 182 of the 230 pixels wide.
  ImGui::SetNextItemWidth(std::max(1.0f, 230 - (b + s.ItemInnerSpacing.x) * 2));
  ImGui::InputScalar("##integer", ImGuiDataType_S64, &e.value, nullptr, nullptr, nullptr);
  // A typed number is committed when the field is left, whereas the buttons commit at once, also
  // on each repeat while held down.
  bool commit = ImGui::IsItemDeactivatedAfterEdit();
  ImGui::PushButtonRepeat(true);
  ImGui::SameLine(0, s.ItemInnerSpacing.x);
  if (ImGui::Button("-", ImVec2(b, b))) {
    // The limit is tested before the subtraction, since signed overflow is undefined. The plus
    // button does the same at the upper end.
    e.value = e.value < INT64_MIN + step ? INT64_MIN : e.value - step;
    commit = true;
  }
  ImGui::SameLine(0, s.ItemInnerSpacing.x);
  if (ImGui::Button("+", ImVec2(b, b))) {
    e.value = e.value > INT64_MAX - step ? INT64_MAX : e.value + step;
    commit = true;
  }
  ImGui::PopButtonRepeat();
  ImGui::EndGroup();
  if (!commit) return false;
  // Brings the number into range and onto the step grid after typing and buttons alike: in a range
  // of 0 to 10 with step 5, pressing plus at 10 gives 15, which returns to 10.
  e.value = mod_integer_commit_value(e.value, o.minimum, o.maximum, o.step);
  snprintf(value, 128, "%lld", (long long)e.value);
  // Remembers the text just written. If the provider accepts it, the next frame finds the same
  // text and keeps the number; if it refuses, its old text differs and the number is loaded from
  // that again.
  e.text = value;
  return true;
}

void draw_mod_feature_option(LauncherModel *m, const RecompLauncherCModFeature &f, const RecompLauncherCModOption &o) {
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  mod_push_text_id(o.id);
  char value[128];
  put(value, o.value);
  if (o.locked) ImGui::BeginDisabled();
  const bool changed = draw_option_control(o, value, [&](int i, RecompLauncherCModChoice *c) {
    return mp->feature_choice_get && mp->feature_choice_get(mp->user, f.package_id, f.id, o.id, i, c);
  });
  if (o.locked) ImGui::EndDisabled();
  // A locked option is drawn disabled, and its value is withheld here as well, so no change to it
  // goes to the provider from this control.
  if (!o.locked && changed && !mp->feature_set_option(mp->user, f.package_id, f.id, o.id, value))
    mod_set_provider_error(m);
  ImGui::PopID();
}

namespace {

// The list and detail panes fill the page's rest, but never shrink below a
// usable height: on a short window the page scrolls instead.
float mod_pane_height() { return std::max(240.0f, ImGui::GetContentRegionAvail().y); }

}  // namespace

void draw_mod_packages(LauncherModel *m, const LauncherTheme *t) {
  if (!m || !m->host.mod_provider || !m->host.mod_provider->package_count || !m->host.mod_provider->package_get) return;
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  const bool feature_mode = mod_feature_mode(mp);
  // Comes before the first item of the view, as the marks under this prefix are set anew while
  // drawing.
  ui_items_forget("mods/package/");
  char install[96];
  snprintf(install, sizeof install, "%s %s", T("Install"), extension_of(mp));
  install_button(m, install, false);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(300);
  // Uses the same buffer as the search field of the feature view, so a query carries over when the
  // user switches views.
  ImGui::InputTextWithHint("##mod_search", "Search mods and options...", m->mod_search, sizeof m->mod_search);
  if (m->mod_error[0]) {
    ImGui::SameLine();
    text_in(t->warn, m->mod_error);
  }
  ImGui::Spacing();

  const float pane_h = mod_pane_height();
  ImGui::BeginChild("##mod_list", ImVec2(300, pane_h), true);
  const int n = mp->package_count(mp->user);
  if (n < 1) {
    text_in(t->text_muted, "No matching packages.");
  } else {
    int first_listed = -1, rows = 0;
    bool selection_listed = false;
    auto rec = std::make_unique<RecompLauncherCModPackage>();
    for (int j = 0; j < n; ++j) {
      if (!fetch_package(mp, j, rec.get()) || !launcher_mod_package_listed(mp, rec->id)) continue;
      if (first_listed < 0) first_listed = j;
      // Tested before the search filter, so a selected package that the query hides stays selected
      // and its details remain on screen.
      if (m->mod_package_selected == j) selection_listed = true;
      if (!mod_text_matches(m->mod_search, *rec)) continue;
      char label[196];
      // In feature mode the package's own enabled state is left out of the row, just as the detail
      // pane leaves out its checkbox.
      if (feature_mode) snprintf(label, sizeof label, "%s\n%s", rec->display_name, rec->version);
      else
        snprintf(label, sizeof label, "%s\n%s  %s", rec->display_name, rec->version,
                 rec->enabled ? "[enabled]" : "[disabled]");
      ImGui::PushID(j);
      if (text_selectable(label, j == m->mod_package_selected, 52)) m->mod_package_selected = j;
      if (rec->needs_attention) wrapped_in(&t->warn, rec->status);
      ImGui::PopID();
      rows++;
    }
    if (rows == 0) text_in(t->text_muted, "No matching packages.");
    // Corrected before the detail pane is drawn, so that pane shows the new selection in the same
    // frame.
    if (first_listed >= 0 && !selection_listed) m->mod_package_selected = first_listed;
  }
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("##mod_detail", ImVec2(0, pane_h), true);
  draw_package_detail(m, t, feature_mode);
  ImGui::EndChild();
}

void draw_mod_features(LauncherModel *m, const LauncherTheme *t) {
  if (!m || !mod_feature_mode(m->host.mod_provider)) return;
  char install[96];
  snprintf(install, sizeof install, "Install %s", extension_of(m->host.mod_provider));
  install_button(m, install, true);
  ImGui::SameLine();
  // Handled before the list is built below, so the rows of this frame already show the new states.
  if (ImGui::Button(T("Disable all"))) mod_disable_all(m);
  if (ImGui::IsItemHovered()) tooltip_text(T("Disable every installed mod feature"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(300);
  ImGui::InputTextWithHint("##mod_search", T("Search features, groups, packages..."), m->mod_search,
                           sizeof m->mod_search);
  if (m->mod_error[0]) wrapped_in(&t->warn, m->mod_error);
  ImGui::Spacing();

  ModFeatureList list;
  // Must precede both panes: it supplies the rows for the list and corrects the selected index the
  // detail pane reads.
  mod_feature_list_build(m, &list);
  const float pane_h = mod_pane_height();
  ImGui::BeginChild("##mod_feature_list", ImVec2(330, pane_h), true);
  draw_feature_list(m, t, list);
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("##mod_feature_detail", ImVec2(0, pane_h), true);
  draw_feature_detail(m, t, list);
  ImGui::EndChild();
}

void draw_mod_views(LauncherModel *m, const LauncherTheme *t) {
  if (!m || !m->host.mod_provider) return;
  // Emptied once per frame ahead of both views, because draw_mod_link takes its ids from the
  // length of this list; without this the ids would change from frame to frame and clicks would
  // not register.
  ui_items("mods/links").clear();
  if (mod_feature_mode(m->host.mod_provider)) {
    if (ImGui::RadioButton(T("Features"), !m->mod_show_packages)) m->mod_show_packages = 0;
    ImGui::SameLine();
    if (ImGui::RadioButton(T("Installed packages"), m->mod_show_packages != 0)) m->mod_show_packages = 1;
    ImGui::Spacing();
  } else {
    // Without the full feature interface, only the package view can work, so the stored choice is
    // overridden and no switch is shown.
    m->mod_show_packages = 1;
  }
  if (m->mod_show_packages) draw_mod_packages(m, t);
  else draw_mod_features(m, t);
}
