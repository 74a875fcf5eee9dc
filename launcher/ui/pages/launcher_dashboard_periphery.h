// The pages that other hosts and profiles reach: the system section (BIOS
// row and picker), the identity, input and light-sensor panels, the assist
// tools page and the first-run setup wizard. Each draw reads
// the model every frame; the decisions behind them are pure functions so
// that they can be checked without a frame.
//
// The first-run setup wizard (draw_setup_wizard_modal,
// launcher_setup_page.cpp) is the page shell's first modal: the toolchain
// page for hosts that build game code, until its step is done; then the media
// page: BIOS step, game file or disc set with "Find other discs", the disc
// preparation step, "Back" to the toolchain page, the BIOS rebuild pair or
// the finish button and its blockers. It is 720 wide with the built-in
// browser inside, which it then shows alone; a job started from it hands its
// place to "Setup progress" in the same frame. The system section has the PGO
// rebuild beside the BIOS rows (request_bios_picker), and the controller
// page's closing assist-shortcuts section is drawn here too. The wizard's
// decisions (system family, "Find other discs", the progress modal's status
// cut to two lines with "…") are pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <imgui.h>

struct LauncherModel;
struct LauncherTheme;

// The setup wizard's system family, from the host's system name.
enum class SetupFamily { kPlayStation, kGameBoyAdvance, kSuperNintendo, kOther };
SetupFamily setup_family(const char *system_name);
// "Find other discs": some but not all discs located.
bool setup_find_discs_enabled(int located, int total);

// The media page's disc preparation step: shown (not confirm-only, and the
// host prepares discs), its headline, note and button, and whether the
// button takes the loaded file or asks for one.
struct SetupDiscStep {
  bool shown = false;
  std::string headline, note, button;
  bool from_loaded = false;
  bool enabled = true;
  std::string tooltip;  // while disabled
};
bool setup_disc_jobs(const LauncherModel *model);
SetupDiscStep setup_disc_step(const LauncherModel *model);
// The toolchain page (hosts that build game code): shown until the
// toolchain step is done, and after it while an update is offered there
// (known, available and not skipped); an update offered, its texts and its
// buttons.
struct SetupToolchainPage {
  bool update = false;
  std::string title, body;
  std::string versions;  // "Installed: …   Latest: …", empty when not shown
  const char *checkbox = "";
  const char *next = "";
  bool next_enabled = false;
  bool skip_shown = false;
};
bool setup_shows_toolchain_page(const LauncherModel *model);
SetupToolchainPage setup_toolchain_page(const LauncherModel *model);
// "Back" on the media page: the toolchain page returns.
void setup_back(LauncherModel *model);
// The toolchain zip pick's completion (a null path is ignored, one too long
// for the field refused with the reason).
void setup_take_toolchain_zip(LauncherModel *model, const char *path);
// The BIOS rebuild pair stands in for the finish button when the chosen
// BIOS needs a rebuild and the host cannot prepare discs.
bool setup_offers_bios_rebuild_pair(const LauncherModel *model);
// PlayStation: the warning for a picked .bin or .img track, else empty.
std::string setup_track_warning(const LauncherModel *model);
// The finish button's tooltip while it is disabled: the first that applies.
const char *setup_finish_blocker(const LauncherModel *model, char *buf, size_t size);

// The progress modal's status: a warning starts with "WARNING" or contains
// "Do not close" or "DO NOT".
bool progress_status_is_warning(const char *status);
// The status cut at a character boundary to the longest prefix that, with
// "…", fits `max_height` when wrapped at `wrap_width` (Dear ImGui's current
// font measures it); unchanged when it fits.
std::string progress_status_fit(const char *status, float wrap_width, float max_height);

// The system section's BIOS rows as they are drawn.
struct BiosRowState {
  std::string file;          // the file column's text (before elision)
  bool file_muted = false;   // no path: the placeholder in text_muted
  float file_width = 0;      // the width it is elided to (at least 50)
  const char *button = "";   // "Select BIOS..." or "Browse"
  std::string picker_title;  // the title the button opens the picker with
  std::string status;        // host-named BIOS: the status line
  bool status_ok = false;
  bool clear_shown = false;
  std::string clear_tooltip;
  bool use_openbios_shown = false;  // PlayStation
  bool use_openbios_enabled = false;
  const char *use_openbios_tooltip = "";
};
BiosRowState system_bios_row(const LauncherModel *model, float content_width, float item_spacing);
// The PGO button of the PlayStation profile: enabled, or why not.
bool system_pgo_enabled(const LauncherModel *model, const char **tooltip);

// The full-sun slider's value: the stored one, 900 when it is 0 or less.
int solar_full_sun_shown(int stored);

// The assist table's "Controller" column and a pad code's button text.
bool assist_pad_column_available(const LauncherModel *model);
std::string assist_pad_text(const LauncherModel *model, int code);
bool assist_chord_hint_shown(const LauncherModel *model);

// What the input and solar panels, the assist page and the setup wizard drew in the last frame, in order: each
// control's label (or the text shown in place of a value) and "gap" for a
// spacing row: the item registry's list "periphery"; tests and scripts read it.

void request_bios_picker(LauncherModel *model, const char *title, bool in_wizard);
void draw_system_controls(LauncherModel *model, const LauncherTheme &theme);
void panel_system_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_identity_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_input_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_solar_draw(LauncherModel *model, const LauncherTheme *theme);
void draw_assist_tools(LauncherModel *model, const LauncherTheme *theme);
void draw_assist_pad_chord_hint(LauncherModel *model, const LauncherTheme *theme);
// The controller page's closing section: the host's shortcut actions with
// their key and pad buttons filling the columns (no reset button); drawn
// only when the host has actions with names.
bool controller_assist_binds_offered(const LauncherModel *model);
void draw_controller_assist_binds(LauncherModel *model, const LauncherTheme *theme);
// What that section drew in the last frame is the registry's list
// "controller_assist" (its title, note and button texts in order), and its
// buttons are the items "controller_assist/key/<action>" and
// "controller_assist/pad/<action>".
// The first-run setup wizard, the page shell's first modal: nothing unless
// the host runs a setup and the wizard is open (or a job runs, when the
// shell's frame hook draws "Setup progress" in its place). 720 wide while the
// built-in browser is open inside it, else 640. The toolchain page comes
// first for a host that needs build tools, then the media page.
void draw_setup_wizard_modal(LauncherModel *model, const LauncherTheme &theme);
