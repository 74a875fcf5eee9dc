// The first-run setup wizard: the media page (BIOS, game file or disc set,
// disc preparation) over the model's setup chain, and the progress modal in
// its place while a preparation job runs.
#include "launcher/ui/launcher_periphery.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>

#include <imgui.h>

#include "launcher/launcher_entry.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_setup.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_browser.h"
#include "launcher/ui/launcher_game_panel.h"
#include "launcher/ui/launcher_pick.h"
#include "launcher/ui/launcher_widgets.h"

namespace {

// Draws the first-run setup as one modal, laid out anew from the model each frame: an opening
// text, the BIOS step when the game uses one, then a disc set or a single file, and the button
// that finishes. The drawing functions keep no state of their own; choices reach the model through
// picker requests and launcher_model calls, and later drawing shows the result. The system's
// family selects the wording and the BIOS options. While an embedded picker is open, the built-in
// browser takes the page's place inside the same popup.
const char *T(const char *s) { return launcher_i18n_text(s); }

const char *const kDiscPatterns[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};

void wrapped(const ImVec4 &colour, const char *text) {
  // Zero wraps at the right edge of the window's content. The text goes through "%s", so a percent
  // sign in a note or path prints as it is.
  ImGui::PushTextWrapPos(0);
  ImGui::TextColored(colour, "%s", text);
  ImGui::PopTextWrapPos();
}

// Opens the file instead of only looking for it, so a path that exists but cannot be read counts
// as missing. The disc set calls this twice per disc and frame, once for the count and once for
// the row, so it should stay cheap.
bool readable(const char *path) {
  if (!path || !*path) return false;
  FILE *f = fopen(path, "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

// Null and empty both fall back, so the formats below can insert the result without a test.
const char *noun_of(const LauncherModel *m) { return m->media_noun && *m->media_noun ? m->media_noun : "ROM"; }
const char *title_of(const LauncherModel *m) { return m->title && *m->title ? m->title : "this game"; }

// A loaded file whose size label is still "--" does not count as usable.
bool rom_usable(const LauncherModel *m) { return m->rom_loaded && strcmp(m->rom_size_label, "--") != 0; }

void draw_bios_step(LauncherModel *m, const LauncherTheme &t, SetupFamily fam) {
  // These defaults serve the families without a branch below; a branch replaces only the texts
  // that differ, so the Game Boy Advance keeps "(none selected)".
  const char *label = "1. BIOS", *help = "Browse for a BIOS image required by this console.",
             *empty = "(none selected)", *picker = "Select BIOS file";
  if (fam == SetupFamily::kGameBoyAdvance) {
    label = "1. GBA BIOS (required)";
    help = "Browse for your gba_bios.bin dump (16 KB, SHA-1 300c20df… — dumped from a Game Boy Advance). Setup "
           "packages do not ship a redistributable GBA BIOS.";
    picker = "Select GBA BIOS (gba_bios.bin)";
  } else if (fam == SetupFamily::kPlayStation) {
    label = "1. PlayStation BIOS (optional)";
    help = "Optional — OpenBIOS is used unless you browse for a retail dump (exactly 512 KB).";
    empty = "OpenBIOS";
    picker = "Select PlayStation BIOS (SCPH1001.BIN)";
  }
  ImGui::TextUnformatted(T(label));
  wrapped(theme_colour(t.text_muted), T(help));
  ImGui::AlignTextToFramePadding();
  if (m->bios_ok) ImGui::TextColored(theme_colour(t.ok), "%s", T("OK"));
  else ImGui::TextColored(theme_colour(t.warn), "%s", T("Needed"));
  ImGui::SameLine();
  // An empty path means no file was chosen, which the PlayStation step shows as OpenBIOS and not
  // as a gap.
  const bool has = m->settings.bios_path[0] != 0;
  char shown[192];
  elide_left(has ? m->settings.bios_path : T(empty), 300, shown, sizeof shown);
  ImGui::TextColored(theme_colour(has ? t.text : t.text_muted), "%s", shown);
  ImGui::SameLine();
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
  // What follows "##" is not drawn but is part of the widget's id, so a translation of this string
  // has to keep it. The last argument asks for the browser inside the wizard.
  if (ImGui::Button(T("Browse BIOS##setup"), ImVec2(120, 32))) request_bios_picker(m, picker, true);
  if (fam == SetupFamily::kPlayStation) {
    ImGui::SameLine();
    ImGui::BeginDisabled(!has);
    // The empty path is how the step goes back to OpenBIOS, so the button is disabled while the
    // path is already empty.
    if (ImGui::Button(T("Use OpenBIOS##setup"), ImVec2(128, 32))) launcher_model_request_bios_path(m, "");
    ImGui::EndDisabled();
    // A disabled item normally reports no hover; the flag lets the tooltip explain the greyed
    // button too.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s", T(has ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected."));
  }
  ImGui::PopStyleVar();
  // The note takes the warning colour for an error or a needed rebuild; otherwise it is plain
  // muted information.
  if (m->bios_note[0])
    wrapped(theme_colour(m->bios_error || m->bios_needs_rebuild ? t.warn : t.text_muted), m->bios_note);
  ImGui::Dummy(ImVec2(0, 12));
}

void draw_disc_set(LauncherModel *m, const LauncherTheme &t, int step, int count) {
  int located = 0;
  // Each readable path adds one, so two good paths out of three give "2 of 3 located" in the
  // warning colour.
  for (int i = 0; i < count && i < 8; ++i) located += readable(m->disc_paths[i]);
  char line[160];
  snprintf(line, sizeof line, T("%s. Disc images (%d)"), std::to_string(step).c_str(), count);
  ImGui::TextUnformatted(line);
  snprintf(line, sizeof line, T("%d of %d located"), located, count);
  ImGui::TextColored(theme_colour(located < count ? t.warn : t.ok), "%s", line);
  ImGui::SameLine();
  ImGui::TextColored(theme_colour(t.text_muted), "%s", T("- all discs are required."));
  const ImGuiStyle &st = ImGui::GetStyle();
  // Tall enough for one row per disc plus the padding above and below, since the list has no
  // scroll bar: with padding 8 and rows of 30, three discs need 2 * 8 + 3 * 30 = 106.
  ImGui::BeginChild("##setup_discs", ImVec2(0, 2 * st.WindowPadding.y + count * ImGui::GetFrameHeightWithSpacing()),
                    true, ImGuiWindowFlags_NoScrollbar);
  for (int i = 0; i < count && i < 8; ++i) {
    // Every row has a button with the same label; the pushed index keeps their ids apart.
    ImGui::PushID(i);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_colour(t.text), "%s", m->disc_labels[i]);
    ImGui::SameLine(72);
    // Leaves room for the 88 wide button and a gap of 12: 400 available gives the path 300. The
    // floor of 40 keeps the width positive in a narrow window.
    const float w = std::max(40.0f, ImGui::GetContentRegionAvail().x - 88 - 12);
    char shown[192];
    if (readable(m->disc_paths[i])) {
      elide_left(m->disc_paths[i], w, shown, sizeof shown);
      ImGui::TextColored(theme_colour(t.text), "%s", shown);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", m->disc_paths[i]);
    } else {
      ImGui::TextColored(theme_colour(t.text_muted), "%s", T("(not selected)"));
    }
    // Measured back from the right edge, so the buttons line up whatever the length of the paths.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 88);
    if (ImGui::Button(T("Browse"), ImVec2(88, 0))) {
      char title[128];
      snprintf(title, sizeof title, T("Select %s (.cue/.bin/.car/.chd)"), m->disc_labels[i]);
      PickRequest r;
      r.title = title;
      r.patterns.assign(std::begin(kDiscPatterns), std::end(kDiscPatterns));
      r.filter_label = "Disc image (.cue .bin .img .iso .car .chd)";
      r.embed = true;
      // The built-in browser may answer in a later frame, after this row's locals are gone, so the
      // model pointer and the index are captured by value. A null path is a cancel and leaves the
      // disc's earlier path alone.
      r.done = [m, i](const char *path) {
        if (path) launcher_model_set_disc_path(m, i, path);
      };
      ui_pick(m, std::move(r));
    }
    ImGui::PopID();
  }
  ImGui::EndChild();
  const bool can = setup_find_discs_enabled(located, count);
  ImGui::BeginDisabled(!can);
  if (ImGui::Button(T("Find other discs"), ImVec2(150, 28))) {
    // The outcome goes into status_text, which draw_media_page prints below the steps, so the
    // message appears in the same frame as the click.
    const int found = launcher_model_autofill_sibling_discs(m);
    if (found > 0) snprintf(m->status_text, sizeof m->status_text, T("Located %d more disc image(s)."), found);
    else
      snprintf(m->status_text, sizeof m->status_text, "%s",
               T("No sibling disc images found next to the one you picked -- browse for them."));
  }
  ImGui::EndDisabled();
  // The button can be disabled for more than one reason; the hint is shown only while no disc is
  // located, the case it describes.
  if (!can && located == 0 && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", T("Pick one disc first, then this looks for the rest."));
}

void draw_single_file(LauncherModel *m, const LauncherTheme &t, SetupFamily fam, int step) {
  char line[160];
  snprintf(line, sizeof line, T("%s. %s image"), std::to_string(step).c_str(), noun_of(m));
  ImGui::TextUnformatted(line);
  const char *note = fam == SetupFamily::kGameBoyAdvance ? "Select your verified Game Boy Advance ROM (.gba)."
                     : fam == SetupFamily::kSuperNintendo ? "Select your Super Nintendo ROM (.sfc / .smc)."
                                                          : "Select your game ROM file.";
  // The PlayStation gets no note here, so the generic text in the last arm is never shown for it.
  if (fam != SetupFamily::kPlayStation) wrapped(theme_colour(t.text_muted), T(note));
  ImGui::AlignTextToFramePadding();
  const bool verdict = m->profile && m->profile->disc_verdict_ui;
  // With disc_verdict_ui set, a usable file still reads as "Needed" while the verdict is 0 or 3.
  // Without it the verdict is ignored and a usable file is enough.
  const bool needed = !rom_usable(m) || (verdict && (m->disc.verdict == 0 || m->disc.verdict == 3));
  if (needed) ImGui::TextColored(theme_colour(t.warn), "%s", T("Needed"));
  else ImGui::TextColored(theme_colour(t.ok), "%s", T("OK"));
  ImGui::SameLine();
  char shown[192];
  elide_left(m->rom_path[0] ? m->rom_path : T("(none selected)"), 360, shown, sizeof shown);
  ImGui::TextColored(theme_colour(t.text), "%s", shown);
  ImGui::SameLine();
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
  char button[96], title[96];
  snprintf(button, sizeof button, T("Browse %s##setup"), noun_of(m));
  snprintf(title, sizeof title, T(fam == SetupFamily::kPlayStation ? "Select %s (.cue/.bin/.car/.chd)" : "Select %s"),
           noun_of(m));
  if (ImGui::Button(button, ImVec2(128, 32))) {
    // The host's patterns are used only when both the pointer and the count are set; otherwise
    // null and 0 leave the choice to request_rom_picker.
    if (m->host_rom_patterns && m->host_rom_pattern_count > 0)
      request_rom_picker(m, title, m->host_rom_patterns, m->host_rom_pattern_count, m->host_rom_filter_label, true);
    else
      request_rom_picker(m, title, nullptr, 0, nullptr, true);
  }
  ImGui::PopStyleVar();
  if (verdict) draw_verdict_block(m, t, ImGui::GetContentRegionAvail().x);
}

// The finish button's tooltip while it is disabled: the first that applies.
const char *finish_blocker(const LauncherModel *m, char *buf, size_t size) {
  // The file comes first because it is the first thing the player can put right. Only this message
  // needs buf, for its noun; the others return their translated text directly, and null means that
  // no reason here applies.
  if (!rom_usable(m)) {
    snprintf(buf, size, T("Select a %s first"), noun_of(m));
    return buf;
  }
  if (m->job_running) return T("Wait for the current job to finish");
  if (m->bios_needs_rebuild)
    return T(launcher_model_bios_prepare_available(m) ? "Prepare this BIOS first, or switch to OpenBIOS"
                                                      : "Generate & rebuild with this BIOS first, or switch to OpenBIOS");
  if (m->uses_bios && !m->bios_ok) return T("BIOS check required");
  return nullptr;
}

void draw_media_page(LauncherModel *m, const LauncherTheme &t) {
  const SetupFamily fam = setup_family(m->system_name);
  const bool bios = m->uses_bios != 0;
  // A needed BIOS rebuild outranks a mere confirmation, so a build with both conditions gets the
  // rebuild text and the ordinary finish button.
  const bool confirm = launcher_model_setup_media_confirm_only(m) && !launcher_model_setup_needs_bios_regen(m);
  char head[160], body[512];
  const char *noun = noun_of(m), *game = title_of(m);
  if (confirm) {
    // Both variants take exactly one "%s", so the noun fits either; a translation must keep that.
    snprintf(head, sizeof head, T(bios ? "Confirm BIOS and %s" : "Confirm %s"), noun);
    if (bios && fam == SetupFamily::kPlayStation)
      snprintf(body, sizeof body,
               T("This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a Redump-style "
                 ".cue with sibling .bin tracks so %s can launch. Your previous disc/BIOS picks were cleared from "
                 "settings."),
               game);
    else if (bios)
      snprintf(body, sizeof body,
               T("This build is already ready. Confirm a BIOS image and a playable %s below — previous picks were "
                 "cleared from settings."),
               noun);
    else
      snprintf(body, sizeof body,
               T("This build is already ready. Confirm a playable %s below — the previous pick was cleared from "
                 "settings."),
               noun);
  } else if (launcher_model_setup_needs_bios_regen(m)) {
    // When the model can prepare the BIOS itself, it supplies both the title and the note;
    // otherwise the player is told to rebuild or to switch back.
    if (launcher_model_bios_prepare_available(m)) {
      snprintf(head, sizeof head, "%s", launcher_model_bios_prepare_title(m));
      snprintf(body, sizeof body, "%s", launcher_model_bios_prepare_note(m));
    } else {
      snprintf(head, sizeof head, "%s", T("Rebuild required for this BIOS"));
      snprintf(body, sizeof body,
               T("%s was built against a different BIOS. Keep your selection below and choose Generate & rebuild to "
                 "compile this one in (you need a disc image for that), or switch back to OpenBIOS to play now."),
               game);
    }
  } else {
    snprintf(head, sizeof head, "%s", T("Setup required"));
    // Every variant takes the game and then the noun, so one snprintf below serves them all. A
    // family that matches no branch keeps this text, for example a PlayStation game that uses no
    // BIOS.
    const char *fmt = "%s needs a playable %s before you can launch. Pick your file below (you must legally own this "
                      "dump).";
    if (fam == SetupFamily::kPlayStation && bios) fmt = "%s needs a %s to launch. You must legally own the dumps.";
    else if (fam == SetupFamily::kGameBoyAdvance && bios)
      fmt = "%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. Pick both below (you must "
            "legally own these dumps).";
    else if (fam == SetupFamily::kSuperNintendo)
      fmt = "%s needs a playable Super Nintendo %s before you can launch. Pick your file below (you must legally own "
            "this dump).";
    else if (fam == SetupFamily::kOther && bios)
      fmt = "%s needs a BIOS image and a playable %s before you can launch. Pick both below (you must legally own "
            "these dumps).";
    snprintf(body, sizeof body, T(fmt), game, noun);
  }
  ImGui::TextColored(theme_colour(t.accent), "%s", head);
  wrapped(theme_colour(t.text_muted), body);
  ImGui::Dummy(ImVec2(0, 10));
  if (bios) draw_bios_step(m, t, fam);
  // The BIOS step prints its own "1.", so the media step is 2 after it and 1 when it is left out.
  const int step = bios ? 2 : 1;
  const int discs = launcher_model_disc_count(m);
  if (discs > 1) draw_disc_set(m, t, step, discs);
  else draw_single_file(m, t, fam, step);
  // Drawn after the steps, so a message set by a click above is visible in this same frame.
  if (m->status_text[0]) {
    ImGui::Dummy(ImVec2(0, 8));
    wrapped(theme_colour(t.ok), m->status_text);
  }
  if (m->error_text[0]) {
    ImGui::Dummy(ImVec2(0, 6));
    wrapped(theme_colour(t.warn), m->error_text);
  }
  ImGui::Dummy(ImVec2(0, 14));
  // In this mode there is no finish button: setup completes in the first frame the model allows
  // it. The test on the action keeps a relaunch already asked for from being followed by another
  // finish.
  if (m->setup_auto_finish) {
    if (launcher_model_can_finish_setup(m) && m->action != kActionRelaunch) launcher_model_finish_setup(m);
  } else {
    char label[96];
    if (confirm) snprintf(label, sizeof label, T(bios ? "Confirm BIOS and %s" : "Confirm %s"), noun);
    else snprintf(label, sizeof label, "%s", T("Continue to launcher"));
    const bool can = launcher_model_can_finish_setup(m) != 0;
    ImGui::BeginDisabled(!can);
    if (ImGui::Button(label, ImVec2(220, 34))) {
      launcher_model_finish_setup(m);
      // Closes the popup at once, but draw_setup_wizard_modal opens it again in a later frame if
      // setup_open is still set.
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
    // Declared outside the hover test because finish_blocker may return a pointer into it, which
    // has to last until the tooltip is set.
    char tip[96];
    const char *why = can ? nullptr : finish_blocker(m, tip, sizeof tip);
    if (why && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", why);
    // Puts the caller's Quit button beside this one; with automatic finishing Quit stands on a
    // line of its own.
    ImGui::SameLine();
  }
}

}  // namespace

void draw_setup_wizard_modal(LauncherModel *m, const LauncherTheme &t) {
  if (!m || !m->setup_enabled || !(m->setup_open || m->job_running)) return;
  // While a job runs the page shell's frame hook (launcher_files_frame) has
  // polled it and draws "Setup progress" in the wizard's place.
  if (m->job_running) return;
  // Query, open and begin must all use this same string at the same id level, or Dear ImGui treats
  // them as different popups.
  const char *id = "First-run setup";
  // Opened only when it is not open yet, so the request is made once and not on every frame the
  // wizard stays up.
  if (m->setup_open && !ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  // A browser opened without embed does not replace the page.
  const bool browsing = g_picker.open && g_picker.embed;
  // Set every frame with a centred pivot, so the modal stays in the middle when its height or
  // width changes.
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(browsing ? 720.0f : 640.0f, 0));
  // The zero height above means fit to content; this caps it at 92% of the viewport, 920 out of
  // 1000, and keeps the width at 520 or more.
  ImGui::SetNextWindowSizeConstraints(ImVec2(520, 0), ImVec2(FLT_MAX, vp->Size.y * 0.92f));
  // EndPopup belongs only to a begin that returned true, hence the return without it.
  if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize)) return;
  if (browsing) {
    draw_builtin_rom_picker_contents(m, t, true);
  } else {
    draw_media_page(m, t);
    // Only records the wish in the model; the popup itself is not closed here. The button is
    // absent while the embedded browser is shown.
    if (ImGui::Button(T("Quit"), ImVec2(100, 34))) m->action = kActionQuit;
  }
  ImGui::EndPopup();
}
