// The first-run setup wizard: the toolchain page for hosts that build game
// code, the media page (BIOS, game file or disc set, disc preparation, the
// BIOS rebuild pair) over the model's setup chain, and the progress modal in
// its place while a preparation job runs.
// Hosts: hosts that enable the first-run setup (a BIOS, a disc set, or a toolchain their rebuild needs).
#include "launcher/ui/pages/launcher_dashboard_periphery.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>

#include <strings.h>

#include <imgui.h>

#include "launcher/model/launcher_jobs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_model_setup.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/platform/launcher_url_open.h"
#include "launcher/ui/launcher_browser.h"
#include "launcher/ui/pages/launcher_dashboard_game.h"
#include "launcher/ui/pages/launcher_dashboard_jobs.h"
#include "launcher/ui/launcher_pick.h"
#include "launcher/ui/launcher_widgets.h"

namespace {

// Runs the first-run wizard as one popup whose contents are chosen anew each frame: the embedded
// file picker, the toolchain page or the media page. The pages keep no state of their own; they
// read the model, partly through plain step and page descriptions computed apart from the drawing,
// and send clicks and picked files back to it. A click may start a job in the middle of a frame,
// so the pages stop early when they see one and the popup yields to the progress modal. Drawn
// controls are recorded in the "periphery" list, which is emptied before a page is drawn.
const char *const kDiscPatterns[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};

// A wrap position of 0 wraps at the right edge of the window's content. The text goes through "%s"
// so that a percent sign in a path or a host's note is not read as a format.
void wrapped(const ImVec4 &colour, const char *text) {
  ImGui::PushTextWrapPos(0);
  ImGui::TextColored(colour, "%s", text);
  ImGui::PopTextWrapPos();
}

// Null and empty both fall back, so the result can go straight into a "%s".
const char *noun_of(const LauncherModel *m) { return m->media_noun && *m->media_noun ? m->media_noun : "ROM"; }
const char *title_of(const LauncherModel *m) { return m->title && *m->title ? m->title : "this game"; }

// A loaded file whose size label is still "--" does not count as usable. The single-file badge and
// the disc step's button both depend on this.
bool rom_usable(const LauncherModel *m) { return m->rom_loaded && strcmp(m->rom_size_label, "--") != 0; }

// The two PlayStation help texts: the disc set's "(?)" and the single disc's note.
const char kDiscSetHelp[] =
    "brenvox games require a .cue + .bin dump of the disc, a .chd compressed dump, or an official re-release image "
    "(.car, such as the files of the digital re-release on current consoles). Multitrack discs are usually "
    "Redump-style dumps: one .cue beside one .bin per track. You can make one from your own disc with the redumper "
    "tool. A single-track .bin or .iso cannot be converted to multitrack. Point Generate at the .cue when one "
    "exists.";
const char kDiscNote[] =
    "NOTE: brenvox games require a .cue + .bin dump of the disc, a .chd compressed dump, or an official re-release "
    "image (.car, such as the files of the digital re-release on current consoles). Multitrack discs are usually "
    "Redump-style dumps; you can make one from your own disc with redumper. A single-track .bin or .iso cannot be "
    "converted to multitrack.";
const char kRedumperUrl[] = "https://github.com/superg/redumper";
const char kToolchainRepoUrl[] = "https://github.com/velmora-dev/velmora-toolchains";
const char kToolchainReleasesUrl[] = "https://github.com/velmora-dev/velmora-toolchains/releases";

void record(const char *text) { ui_items("periphery").push_back(UiItem{text, {}, {}, text}); }

// A link: accent text that opens its address, shown as its tooltip.
void link(const LauncherTheme &t, const char *label, const char *url) {
  ImGui::TextColored(theme_colour(t.accent), "%s", label);
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    launcher_tooltip("%s", url);
  }
  // Plain text has no button behaviour of its own, but it is still an ImGui item, so hover and
  // click can be asked of it right after it is drawn.
  if (ImGui::IsItemClicked()) launcher_open_link(url);
}

// A click that started a job: the wizard gives its place to the progress
// modal in the same frame.
bool job_started(const LauncherModel *m) { return m->job_running != 0; }

// Status and error are independent, and both can show at once. The closing gap is added even when
// neither is set, which keeps the buttons below at a distance from the steps.
void draw_status(const LauncherModel *m, const LauncherTheme &t) {
  if (m->status_text[0]) {
    ImGui::Dummy(ImVec2(0, 8));
    wrapped(theme_colour(t.ok), m->status_text);
  }
  if (m->error_text[0]) {
    ImGui::Dummy(ImVec2(0, 6));
    wrapped(theme_colour(t.warn), m->error_text);
  }
  ImGui::Dummy(ImVec2(0, 14));
}

// Draws the generate or convert step from the description setup_disc_step computes. A press either
// starts the job on the file already loaded or asks for one first, so the job may begin in this
// frame or after the picker's answer.
void draw_disc_step(LauncherModel *m, const LauncherTheme &t) {
  const SetupDiscStep step = setup_disc_step(m);
  if (!step.shown) return;
  ImGui::Dummy(ImVec2(0, 12));
  ImGui::TextUnformatted(step.headline.c_str());
  wrapped(theme_colour(t.text_muted), step.note.c_str());
  ImGui::BeginDisabled(!step.enabled);
  const bool pressed = ImGui::Button(step.button.c_str(), ImVec2(240, 32));
  ImGui::EndDisabled();
  // EndDisabled adds no item, so the hover test still refers to the button. Without
  // AllowWhenDisabled, ImGui reports a disabled item as not hovered and the reason would stay
  // hidden.
  if (!step.enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    launcher_tooltip("%s", step.tooltip.c_str());
  // Recorded before the early return below, so the button is listed in frames without a press too.
  record(step.button.c_str());
  if (!pressed) return;
  // No picker is needed here: the button could be pressed only if rom_usable held, as
  // setup_disc_step disables it otherwise.
  if (step.from_loaded) {
    launcher_model_start_prepare_disc(m, m->rom_path);
    return;
  }
  const bool psx = setup_family(m->host.system_name) == SetupFamily::kPlayStation;
  PickRequest r;
  r.title = psx ? "Select disc (.cue/.bin/.car)" : "Select raw disc dump to convert";
  if (psx) r.patterns = {"*.cue", "*.bin", "*.car"};
  else r.patterns = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
  r.filter_label = psx ? "PlayStation disc (.cue/.bin/.car)" : "Disc dump";
  r.embed = true;
  // The answer may come in a later frame, so the callback holds the model pointer and the model
  // must outlive the request. A null path means the question was cancelled, and no job starts.
  r.done = [m](const char *path) {
    if (path) launcher_model_start_prepare_disc(m, path);
  };
  ui_pick(m, std::move(r));
}

// Draws step 1, shown when the host uses a BIOS. The family changes the wording and, for
// PlayStation, adds the way back to the bundled OpenBIOS, for which an empty path stands.
void draw_bios_step(LauncherModel *m, const LauncherTheme &t, SetupFamily fam) {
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
  // The badge follows bios_ok and not the path, so it can read OK while no file is selected, as
  // when the bundled OpenBIOS is in use.
  if (m->bios_ok) ImGui::TextColored(theme_colour(t.ok), "%s", T("OK"));
  else ImGui::TextColored(theme_colour(t.warn), "%s", T("Needed"));
  ImGui::SameLine();
  const bool has = m->settings.bios_path[0] != 0;
  char shown[192];
  elide_left(has ? m->settings.bios_path : T(empty), 300, shown, sizeof shown);
  ImGui::TextColored(theme_colour(has ? t.text : t.text_muted), "%s", shown);
  ImGui::SameLine();
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
  if (ImGui::Button(T("Browse BIOS##setup"), ImVec2(120, 32))) request_bios_picker(m, picker, true);
  if (fam == SetupFamily::kPlayStation) {
    ImGui::SameLine();
    // Without a chosen path OpenBIOS is already selected, so the button has nothing to switch; the
    // tooltip explains either state.
    ImGui::BeginDisabled(!has);
    if (ImGui::Button(T("Use OpenBIOS##setup"), ImVec2(128, 32))) launcher_model_request_bios_path(m, "");
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      launcher_tooltip("%s", T(has ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected."));
  }
  // Undoes the frame padding pushed before the Browse button. It stands outside the family branch
  // so that push and pop match for consoles without the second button.
  ImGui::PopStyleVar();
  if (m->bios_note[0])
    wrapped(theme_colour(m->bios_error || m->bios_needs_rebuild ? t.warn : t.text_muted), m->bios_note);
  ImGui::Dummy(ImVec2(0, 12));
}

// Continues the line of the item drawn before it, so it has to be called directly after the text
// it explains. The tooltip is built by hand to give the long help text its own wrap width.
void help_marker(const LauncherTheme &t, const char *text) {
  ImGui::SameLine();
  ImGui::TextColored(theme_colour(t.text_muted), "(?)");
  if (!ImGui::IsItemHovered()) return;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(launcher_tooltip_wrap());
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

void draw_disc_set(LauncherModel *m, const LauncherTheme &t, int step, int count) {
  // The cap applies to the located count, the heading, the frame height and the rows alike, so
  // these agree with each other.
  count = std::min(count, 8);
  int located = 0;
  // Adds 1 for a slot whose path readable_file accepts. A slot with a path that fails the test
  // counts as missing, and the count is taken again each frame.
  for (int i = 0; i < count; ++i) located += readable_file(launcher_model_disc_path(m, i));
  char line[160];
  snprintf(line, sizeof line, T("%s. Disc images (%d)"), std::to_string(step).c_str(), count);
  ImGui::TextUnformatted(line);
  snprintf(line, sizeof line, T("%d of %d located"), located, count);
  ImGui::TextColored(theme_colour(located < count ? t.warn : t.ok), "%s", line);
  ImGui::SameLine();
  ImGui::TextColored(theme_colour(t.text_muted), "%s", T("- all discs are required."));
  help_marker(t, T(kDiscSetHelp));
  const ImGuiStyle &st = ImGui::GetStyle();
  // The child is sized to hold its rows exactly, which is why it needs no scrollbar: with a
  // padding of 8 and rows of 23, four discs give 16 + 92 = 108.
  ImGui::BeginChild("##setup_discs", ImVec2(0, 2 * st.WindowPadding.y + count * ImGui::GetFrameHeightWithSpacing()),
                    true, ImGuiWindowFlags_NoScrollbar);
  for (int i = 0; i < count; ++i) {
    ImGui::PushID(i);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_colour(t.text), "%s", launcher_model_disc_label(m, i));
    ImGui::SameLine(72);
    // Leaves room for the 88 wide Browse button and a gap of 12, but no less than 40: an available
    // width of 400 gives 300, while 120 would give 20 and is raised to 40.
    const float w = std::max(40.0f, ImGui::GetContentRegionAvail().x - 88 - 12);
    char shown[192];
    const char *path = launcher_model_disc_path(m, i);
    const char *suggested = launcher_model_disc_suggested_name(m, i);
    // A readable path wins, then the suggested file name, then the placeholder. A path that is set
    // but not readable is therefore not shown; the row returns to telling the user what to look
    // for.
    if (readable_file(path)) {
      elide_left(path, w, shown, sizeof shown);
      ImGui::TextColored(theme_colour(t.text), "%s", shown);
      if (ImGui::IsItemHovered()) launcher_tooltip("%s", path);
    } else if (suggested && *suggested) {
      elide_left(suggested, w, shown, sizeof shown);
      ImGui::TextColored(theme_colour(t.text_muted), "%s", shown);
      if (ImGui::IsItemHovered()) launcher_tooltip(T("Look for a file named:\n%s"), suggested);
    } else {
      ImGui::TextColored(theme_colour(t.text_muted), "%s", T("(not selected)"));
    }
    // Counts from the content's right edge, so the buttons line up there whatever the length of
    // the path text.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 88);
    if (ImGui::Button(T("Browse"), ImVec2(88, 0))) {
      char title[128];
      snprintf(title, sizeof title, T("Select %s (.cue/.bin/.car/.chd)"), launcher_model_disc_label(m, i));
      PickRequest r;
      r.title = title;
      r.patterns.assign(std::begin(kDiscPatterns), std::end(kDiscPatterns));
      r.filter_label = "Disc image (.cue .bin .img .iso .car .chd)";
      r.embed = true;
      // The slot index is captured by value because the answer can arrive after this loop has
      // moved on or ended.
      r.done = [m, i](const char *chosen) {
        if (chosen) launcher_model_set_disc_path(m, i, chosen);
      };
      ui_pick(m, std::move(r));
    }
    ImGui::PopID();
  }
  ImGui::EndChild();
  const bool can = setup_find_discs_enabled(located, count);
  ImGui::BeginDisabled(!can);
  if (ImGui::Button(T("Find other discs"), ImVec2(150, 28))) {
    // The outcome goes into status_text, which draw_status shows further down the same page, so
    // the message appears in the frame of the click unless a job takes over.
    const int found = launcher_model_autofill_sibling_discs(m);
    if (found > 0) snprintf(m->status_text, sizeof m->status_text, T("Located %d more disc image(s)."), found);
    else
      snprintf(m->status_text, sizeof m->status_text, "%s",
               T("No sibling disc images found next to the one you picked -- browse for them."));
  }
  ImGui::EndDisabled();
  // The hint fits just one reason for the disabled button, that no disc is located yet; in other
  // cases it stays without a tooltip.
  if (!can && located == 0 && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    launcher_tooltip("%s", T("Pick one disc first, then this looks for the rest."));
}

// Draws the file step for hosts with one disc or a ROM. Its badge combines the loaded state with
// the disc verdict, so a file can be chosen and still read as needed.
void draw_single_file(LauncherModel *m, const LauncherTheme &t, SetupFamily fam, int step) {
  char line[160];
  snprintf(line, sizeof line, T("%s. %s image"), std::to_string(step).c_str(), noun_of(m));
  ImGui::TextUnformatted(line);
  const char *note = fam == SetupFamily::kGameBoyAdvance ? "Select your verified Game Boy Advance ROM (.gba)."
                     : fam == SetupFamily::kSuperNintendo ? "Select your Super Nintendo ROM (.sfc / .smc)."
                                                          : "Select your game ROM file.";
  if (fam == SetupFamily::kPlayStation) {
    wrapped(theme_colour(t.text_muted), T(kDiscNote));
    link(t, T("Open redumper"), kRedumperUrl);
  } else {
    wrapped(theme_colour(t.text_muted), T(note));
  }
  ImGui::AlignTextToFramePadding();
  const bool verdict = m->profile && m->profile->disc_verdict_ui;
  // The verdict matters just for profiles that show it. A usable file with verdict 3 reads
  // "Needed" under such a profile and "OK" under one without the flag.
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
  // ImGui hides the part after "##" but uses it in the button's ID, which keeps this button apart
  // from others with the same visible text.
  snprintf(button, sizeof button, T("Browse %s##setup"), noun_of(m));
  snprintf(title, sizeof title, T(fam == SetupFamily::kPlayStation ? "Select %s (.cue/.bin/.car/.chd)" : "Select %s"),
           noun_of(m));
  if (ImGui::Button(button, ImVec2(128, 32))) {
    // The host's patterns are used when there is both a list and a positive count; otherwise the
    // picker is asked with no patterns at all.
    if (m->host.rom_patterns && m->host_rom_pattern_count > 0)
      request_rom_picker(m, title, m->host.rom_patterns, m->host_rom_pattern_count, m->host.rom_filter_label, true);
    else
      request_rom_picker(m, title, nullptr, 0, nullptr, true);
  }
  ImGui::PopStyleVar();
  // Drawn after the padding is popped, so the block keeps the normal frame size.
  if (verdict) draw_verdict_block(m, t, ImGui::GetContentRegionAvail().x);
  const std::string track = setup_track_warning(m);
  if (!track.empty()) wrapped(theme_colour(t.warn), track.c_str());
}

// Chooses the heading from three states (confirm, BIOS rebuild, first setup), then draws the steps
// in number order, the messages, and one of three endings: the rebuild pair, the automatic finish
// or the finish button.
void draw_media_page(LauncherModel *m, const LauncherTheme &t) {
  const SetupFamily fam = setup_family(m->host.system_name);
  const bool bios = m->uses_bios != 0;
  // A pending BIOS rebuild overrides the confirm wording. setup_disc_step uses the same test to
  // hide the disc step, so the two must change together.
  const bool confirm = launcher_model_setup_media_confirm_only(m) && !launcher_model_setup_needs_bios_regen(m);
  char head[160], body[512];
  const char *noun = noun_of(m), *game = title_of(m);
  if (confirm) {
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
    // A host that can prepare the BIOS itself supplies its own title and note; the generic text
    // asks for a disc and names OpenBIOS as the alternative.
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
    // Every variant, translations included, must take two strings in the same order, game title
    // and then media noun, because the one snprintf below passes both.
    const char *fmt = "%s needs a playable %s before you can launch. Pick your file below (you must legally own this "
                      "dump).";
    // The Super Nintendo text does not depend on the BIOS flag, while the other special texts do;
    // a PlayStation or Game Boy Advance host without a BIOS keeps the general wording.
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
  // The number follows the BIOS step when there is one. setup_disc_step continues the count with 3
  // or 2 on the same flag.
  const int step = bios ? 2 : 1;
  const int discs = launcher_model_disc_count(m);
  if (discs > 1) draw_disc_set(m, t, step, discs);
  else draw_single_file(m, t, fam, step);
  draw_disc_step(m, t);
  // Keeps the finish controls, and above all the automatic finish, from running in the frame in
  // which the disc step started a job.
  if (job_started(m)) return;
  draw_status(m, t);
  if (m->toolchain_step) {
    if (ImGui::Button(T("Back"), ImVec2(100, 34))) setup_back(m);
    ImGui::SameLine();
  }
  // The pair replaces the finish button while the BIOS needs a rebuild and the host has no disc
  // jobs; with disc jobs, the disc step above already offers its own button.
  if (setup_offers_bios_rebuild_pair(m)) {
    // Null means the rebuild can start; otherwise the text is the reason, shown as the tooltip of
    // the disabled button.
    const char *blocker = launcher_model_setup_bios_regen_blocker(m);
    const char *label =
        launcher_model_bios_prepare_available(m) ? launcher_model_bios_prepare_button(m) : "Generate & rebuild";
    ImGui::BeginDisabled(blocker != nullptr);
    if (ImGui::Button(T(label), ImVec2(220, 34))) launcher_model_setup_start_bios_regen(m);
    ImGui::EndDisabled();
    if (blocker && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) launcher_tooltip("%s", T(blocker));
    ImGui::SameLine();
    if (ImGui::Button(T("Use OpenBIOS"), ImVec2(130, 34))) launcher_model_request_bios_path(m, "");
    if (ImGui::IsItemHovered()) launcher_tooltip("%s", T("Play now with the bundled OpenBIOS (no rebuild)."));
    ImGui::SameLine();
    record(label);
    if (job_started(m)) return;
  } else if (m->setup_auto_finish) {
    // There is no button in this mode: the test runs each frame the page is drawn, and setup ends
    // in the first one where the model allows it. A relaunch that is already requested is left to
    // happen first.
    if (launcher_model_can_finish_setup(m) && m->action != kActionRelaunch) launcher_model_finish_setup(m);
  } else {
    char label[64];
    if (confirm) snprintf(label, sizeof label, T(bios ? "Confirm BIOS and %s" : "Confirm %s"), noun);
    else snprintf(label, sizeof label, "%s", T("Continue to launcher"));
    const bool can = launcher_model_can_finish_setup(m) != 0;
    ImGui::BeginDisabled(!can);
    if (ImGui::Button(label, ImVec2(220, 34))) {
      launcher_model_finish_setup(m);
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
    // The blocker text may be written into this buffer, so it has to live until the tooltip below
    // has used it.
    char tip[96];
    const char *why = can ? nullptr : setup_finish_blocker(m, tip, sizeof tip);
    if (why && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) launcher_tooltip("%s", why);
    // Leaves the line open so that the modal's Quit button, drawn after the page returns, lands
    // beside this one.
    ImGui::SameLine();
    record(label);
  }
}

// Draws the page that comes before the media page. Its Next button does not turn the page itself:
// it starts the toolchain job, and setup_shows_toolchain_page decides afterwards which page is
// due.
void draw_toolchain_page(LauncherModel *m, const LauncherTheme &t) {
  const SetupToolchainPage page = setup_toolchain_page(m);
  record(page.title.c_str());
  ImGui::TextColored(theme_colour(t.accent), "%s", page.title.c_str());
  wrapped(theme_colour(t.text_muted), page.body.c_str());
  ImGui::Dummy(ImVec2(0, 12));
  ImGui::TextUnformatted(T("1. Portable toolchain"));
  wrapped(theme_colour(t.text_muted),
          T("Automatic download pulls the latest cmake-clang-v1 release and caches it for reuse across titles (no "
            "per-game version pin). Uncheck to browse a local zip instead (for offline machines, grab a release "
            "asset from the repo below)."));
  if (!page.versions.empty()) {
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::TextColored(theme_colour(page.update ? t.warn : t.ok), "%s", page.versions.c_str());
  }
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::TextColored(theme_colour(t.text_muted), "%s", T("Source / manual download:"));
  ImGui::SameLine();
  link(t, kToolchainRepoUrl, kToolchainRepoUrl);
  ImGui::Dummy(ImVec2(0, 6));
  // Checkbox needs a bool to write to, so the model's flag is copied and stored back when the box
  // is toggled. The zip rows below test the copy and so react in the same frame.
  bool auto_dl = m->toolchain_auto_download != 0;
  if (ImGui::Checkbox(page.checkbox, &auto_dl)) {
    m->toolchain_auto_download = auto_dl;
    // Drops the old message on a toggle, since it may concern the source just switched away from.
    m->error_text[0] = 0;
  }
  record(page.checkbox);
  if (!auto_dl) {
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::TextUnformatted(T("Toolchain zip"));
    wrapped(theme_colour(t.text_muted),
            T("Download a cmake-clang-v1-*.zip asset from the velmora-toolchains releases on a connected machine, "
              "then select it here."));
    link(t, T("Open velmora-toolchains releases"), kToolchainReleasesUrl);
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::AlignTextToFramePadding();
    const bool has = m->toolchain_zip[0] != 0;
    if (has) ImGui::TextColored(theme_colour(t.ok), "%s", T("OK"));
    else ImGui::TextColored(theme_colour(t.warn), "%s", T("Needed"));
    ImGui::SameLine();
    char zip[384];
    elide_left(has ? m->toolchain_zip : T("(none selected)"), 320, zip, sizeof zip);
    ImGui::TextColored(theme_colour(has ? t.text : t.text_muted), "%s", zip);
    ImGui::SameLine();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
    if (ImGui::Button(T("Browse zip…##tc"), ImVec2(128, 32))) {
      PickRequest r;
      r.title = "Select cmake-clang-v1 toolchain zip";
      r.patterns = {"*.zip"};
      r.filter_label = "Toolchain zip archives";
      // Hands the current zip to the picker as its starting point; the path is empty until one has
      // been chosen.
      r.start_path = m->toolchain_zip;
      r.embed = true;
      r.done = [m](const char *path) { setup_take_toolchain_zip(m, path); };
      ui_pick(m, std::move(r));
    }
    ImGui::PopStyleVar();
  }
  draw_status(m, t);
  ImGui::BeginDisabled(!page.next_enabled);
  if (ImGui::Button(page.next, ImVec2(140, 34))) launcher_model_start_ensure_toolchain(m);
  ImGui::EndDisabled();
  if (!page.next_enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    launcher_tooltip("%s", T("Enable automatic download or select a toolchain zip"));
  record(page.next);
  // A started job ends the page here, before Skip can be drawn beside it.
  if (job_started(m)) return;
  ImGui::SameLine();
  if (page.skip_shown) {
    if (ImGui::Button(T("Skip for now##tc_skip"), ImVec2(140, 34))) launcher_model_skip_toolchain_update(m);
    if (ImGui::IsItemHovered()) launcher_tooltip("%s", T("Keep the installed toolchain for this session."));
    record("Skip for now##tc_skip");
    ImGui::SameLine();
  }
}

}  // namespace

// Either callback is enough. A null model gives false, which lets callers ask without a check of
// their own.
bool setup_disc_jobs(const LauncherModel *m) { return m && (m->host.prepare || m->host.generate); }

// Describes the disc step without drawing it: whether it shows, its texts, and whether its button
// works on the loaded file. Texts from the host come first, with defaults by console family.
SetupDiscStep setup_disc_step(const LauncherModel *m) {
  SetupDiscStep st;
  const bool confirm = launcher_model_setup_media_confirm_only(m) && !launcher_model_setup_needs_bios_regen(m);
  if (!m || !setup_disc_jobs(m) || confirm) return st;
  st.shown = true;
  const bool psx = setup_family(m->host.system_name) == SetupFamily::kPlayStation;
  const char *number = m->uses_bios ? "3" : "2";
  // The host's step title may carry its own number; the wizard numbers its steps.
  const char *title = m->host.generate_title ? m->host.generate_title : "";
  while (*title >= '0' && *title <= '9') ++title;
  // "2. Generate" loses its digits and then ". ", leaving "Generate". "3D scan" loses the 3 but
  // has no ". " after it, so the else branch restores the whole title. A title that starts with ".
  // " without digits is kept as well.
  if (title != m->host.generate_title && title[0] == '.' && title[1] == ' ') title += 2;
  else title = m->host.generate_title ? m->host.generate_title : "";
  st.headline = std::string(number) + ". " +
                (*title ? title : T(psx ? "Generate from disc" : "Convert raw dump (optional)"));
  st.note = m->host.rebuild_note && *m->host.rebuild_note
                ? m->host.rebuild_note
                : T(psx ? "Uses the selected disc image (.cue + track .bin files, or a single-file .bin/.car) with the "
                          "local SDK, then verifies digests against the game identity. Always point Generate at the "
                          ".cue when one exists."
                        : "If your disc image is a raw dump that this game cannot boot directly, convert it here. "
                          "Output is written next to the game.");
  // The host's own label wins. "Generate & rebuild" needs both the model's offer and a rebuild
  // callback; otherwise the label names just the preparation or conversion.
  if (m->host.rebuild_label && *m->host.rebuild_label) st.button = m->host.rebuild_label;
  else if (m->rebuild_offered && m->host.rebuild) st.button = T("Generate & rebuild…");
  else st.button = T(psx ? "Prepare disc…" : "Convert raw dump…");
  st.from_loaded = m->prepare_from_loaded_disc != 0;
  // Applies when the job takes the loaded file. When a picker will ask for the dump, nothing has
  // to be loaded beforehand and the button stays usable.
  if (st.from_loaded && !rom_usable(m)) {
    st.enabled = false;
    char tip[96];
    snprintf(tip, sizeof tip, T("Select a verified %s first"), noun_of(m));
    st.tooltip = tip;
  }
  return st;
}

// Collects the page's texts and switches so that the drawing code has no decisions to repeat. One
// flag, update, selects between the first install and the offer of a newer pack.
SetupToolchainPage setup_toolchain_page(const LauncherModel *m) {
  SetupToolchainPage p;
  // An update counts when the check has finished, found one, and the user has not skipped it.
  // Skipping thus turns the page back into the plain install form, which a completed step no
  // longer shows.
  p.update = m->toolchain_update_known && m->toolchain_update_available && !m->toolchain_update_skipped;
  char body[320];
  if (p.update) {
    p.title = T("Toolchain update");
    snprintf(body, sizeof body,
             T("%s found a newer portable cmake/clang pack. Update now (recommended), keep your current install for "
               "this session, or install from an offline zip."),
             title_of(m));
  } else {
    p.title = T("Build tools");
    snprintf(body, sizeof body,
             T("%s builds game sources on your machine. Install the portable cmake/clang pack (cmake-clang-v1), or "
               "provide a matching zip for offline setup."),
             title_of(m));
  }
  p.body = body;
  // With neither version known and no update the line stays empty and the page leaves it out. If
  // just one is known, a dash fills the other: "Installed: 1.2   Latest: —".
  if (p.update || m->toolchain_installed_version[0] || m->toolchain_latest_version[0]) {
    char line[160];
    snprintf(line, sizeof line, "Installed: %s   Latest: %s",
             m->toolchain_installed_version[0] ? m->toolchain_installed_version : "—",
             m->toolchain_latest_version[0] ? m->toolchain_latest_version : "—");
    p.versions = line;
  }
  p.checkbox = p.update ? "Download toolchain update##tc" : "Download latest portable toolchain##tc";
  p.next = p.update ? "Update##tc_next" : "Next##tc_next";
  p.next_enabled = launcher_model_can_advance_toolchain(m) != 0;
  p.skip_shown = p.update;
  return p;
}

// Tools that are ready still have the page while it offers their update.
bool setup_shows_toolchain_page(const LauncherModel *m) {
  return m && m->toolchain_step && (!m->toolchain_step_done || setup_toolchain_page(m).update);
}

// Makes the toolchain page due again by reopening its step. Clearing the skip as well brings back
// an update that was declined, and the old messages go because they belong to the page being left.
void setup_back(LauncherModel *m) {
  if (!m) return;
  m->toolchain_step_done = 0;
  m->toolchain_update_skipped = 0;
  m->status_text[0] = 0;
  m->error_text[0] = 0;
}

void setup_take_toolchain_zip(LauncherModel *m, const char *path) { launcher_model_set_toolchain_zip(m, path); }

// Hosts with disc jobs are excluded because their disc step stays visible while a rebuild is
// needed and carries the rebuild button.
bool setup_offers_bios_rebuild_pair(const LauncherModel *m) {
  return m && launcher_model_setup_needs_bios_regen(m) && !setup_disc_jobs(m);
}

// Returns an empty string when there is nothing to warn about, which the caller tests before
// drawing.
std::string setup_track_warning(const LauncherModel *m) {
  if (!m || setup_family(m->host.system_name) != SetupFamily::kPlayStation || !m->rom_path[0]) return "";
  const char *dot = strrchr(m->rom_path, '.');
  // The comparison ignores case and looks at what follows the last dot: "game.track01.BIN" warns
  // and is named as ".BIN" in the message, while "game.cue" does not.
  if (!dot || (strcasecmp(dot + 1, "bin") != 0 && strcasecmp(dot + 1, "img") != 0)) return "";
  char line[256];
  snprintf(line, sizeof line,
           T("You picked a track image (%s). Prefer the matching .cue in the same folder so multitrack discs are "
             "handled correctly."),
           dot);
  return line;
}

// Reports the first obstacle in the order the user would clear them: file, running job, BIOS, disc
// layout. The result points either into buf or to a translated text, so buf must outlive its use.
// Null means that none of these reasons applies.
const char *setup_finish_blocker(const LauncherModel *m, char *buf, size_t size) {
  if (!m->rom_loaded) {
    snprintf(buf, size, T("Select a %s first"), noun_of(m));
    return buf;
  }
  if (m->job_running) return T("Wait for the current job to finish");
  if (m->uses_bios && m->bios_needs_rebuild)
    return T(launcher_model_bios_prepare_available(m) ? "Prepare this BIOS first, or switch to OpenBIOS"
                                                      : "Generate & rebuild with this BIOS first, or switch to OpenBIOS");
  if (m->uses_bios && !m->bios_ok) return T("BIOS check required");
  if (m->netplay_enabled && m->profile && m->profile->disc_verdict_ui && !m->disc.tracks_ok)
    return T("Disc mount / track layout not accepted");
  return nullptr;
}

void draw_setup_wizard_modal(LauncherModel *m, const LauncherTheme &t) {
  if (!m || !m->setup_enabled || !(m->setup_open || m->job_running)) return;
  // While a job runs the page shell's frame hook (launcher_files_frame) has
  // polled it and draws "Setup progress" in the wizard's place.
  if (m->job_running) return;
  const char *id = "First-run setup";
  // Since this is tested each frame, the wizard comes back by itself after a job's progress modal
  // has replaced it, as long as setup_open is still set.
  if (m->setup_open && !ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  // An embedded picker is drawn inside this popup instead of a page, and the window widens from
  // 640 to 720 for it.
  const bool browsing = g_picker.open && g_picker.embed;
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(browsing ? 720.0f : 640.0f, 0));
  // The height fits the content up to 92 percent of the viewport: at 1000 high the limit is 920,
  // and longer pages scroll.
  ImGui::SetNextWindowSizeConstraints(ImVec2(520, 0), ImVec2(FLT_MAX, vp->Size.y * 0.92f));
  if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize)) return;
  // Cleared after the popup has begun, so frames that return above leave the list as it was.
  ui_items("periphery").clear();
  if (browsing) draw_builtin_rom_picker_contents(m, t, true);
  else if (setup_shows_toolchain_page(m)) draw_toolchain_page(m, t);
  else draw_media_page(m, t);
  // Checked again because the page just drawn may have started a job; the test at the top saw the
  // state before any click.
  if (m->job_running) {
    // A job started by a click: the progress modal takes the wizard's place now.
    ImGui::CloseCurrentPopup();
    // The wizard's popup must be ended before the progress modal is drawn, or that modal would be
    // nested inside it.
    ImGui::EndPopup();
    draw_setup_progress_modal(m, t);
    return;
  }
  // Quit is left out while browsing, when the popup belongs to the picker. Otherwise it continues
  // the row that the page left open.
  if (!browsing) {
    if (ImGui::Button(T("Quit"), ImVec2(100, 34))) m->action = kActionQuit;
    record("Quit");
  }
  if (!m->setup_open) ImGui::CloseCurrentPopup();  // finished, or handed to the model's next step
  ImGui::EndPopup();
}
