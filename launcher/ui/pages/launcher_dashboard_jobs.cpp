// The job pages: the game card's build section with the toolchain step, the
// progress modal with title, status and a progress bar or spinner, and the
// frame hook that polls the job every frame.
// Hosts: hosts that wire the rebuild or a preparation job (this title when it runs inside its source tree).
#include "launcher/ui/pages/launcher_dashboard_jobs.h"
#include "launcher/ui/pages/launcher_dashboard_periphery.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "launcher/model/launcher_jobs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/launcher_browser.h"
#include "launcher/ui/launcher_pick.h"
#include "launcher/ui/launcher_widgets.h"

namespace {

// Draws the native build section of the game card and the modal shown while a job runs, and
// decides whether a build may start. The state sits in LauncherModel: buttons call launcher_model
// functions to start work, the frame hook polls the job, and the drawing code reads the running
// flag, status, error and progress fields. build_blocker is the one gate for the rebuild button
// and gives both its enabled state and its tooltip. The poll comes before the modal in a frame, so
// the modal shows what that poll left in the model. A host that declares no checksums accepts any
// loaded file here.
bool identity_ok(const LauncherModel *m) {
  const bool asked = m->crc32_declared || m->sha256_count || m->sha1_count;
  return !asked || launcher_model_rom_verified(m);
}

// Wrap position 0 stands for the right edge of the content region. The text goes through "%s", so
// a percent sign in it is not read as a format.
void wrapped(const ImVec4 &colour, const char *text) {
  ImGui::PushTextWrapPos(0);
  ImGui::TextColored(colour, "%s", text);
  ImGui::PopTextWrapPos();
}

// A skipped update counts as no update, which lets the tools be ready again without installing it.
bool update_pending(const LauncherModel *m) { return m->toolchain_update_available && !m->toolchain_update_skipped; }

// A finished step is not enough: an update that was not skipped opens the step again.
bool tools_ready(const LauncherModel *m) { return m->toolchain_step_done && !update_pending(m); }

// A pending update is named before missing tools, so with the step not done and an update on offer
// the text speaks of the update. It comes back untranslated because draw_tools_state also records
// it in the item registry.
const char *tools_state_text(const LauncherModel *m) {
  return tools_ready(m) ? "Build tools ready" : update_pending(m) ? "A build tools update is available"
                                                                  : "Build tools needed";
}

// The tools' state line ("Build tools ready" in ok, else in warn).
void draw_tools_state(const LauncherModel *m, const LauncherTheme &t) {
  const char *text = tools_state_text(m);
  ImGui::TextColored(theme_colour(tools_ready(m) ? t.ok : t.warn), "%s", T(text));
  ui_item_mark("game/tools", text);
}

// "Set up build tools" (or "Update"), disabled with its reason.
void draw_tools_button(LauncherModel *m, float width) {
  const bool pending = update_pending(m);
  // Asked once, before the button. The click may change the model, and BeginDisabled and
  // EndDisabled must still pair up.
  const bool can = launcher_model_can_advance_toolchain(m) != 0;
  if (!can) ImGui::BeginDisabled();
  if (ImGui::Button(pending ? "Update##tc_next" : "Set up build tools##tc_next", ImVec2(width, 32)))
    launcher_model_start_ensure_toolchain(m);
  if (!can) ImGui::EndDisabled();
  ui_item_mark("game/tools/setup", can ? "enabled" : "disabled");
  // ImGui reports no hover for a disabled item unless this flag is given, and the reason is needed
  // just then.
  if (!can && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    launcher_tooltip("%s", T("Enable automatic download or select a toolchain zip"));
}

// The toolchain step: its state and, while the tools are not ready, the
// download switch, the zip when it is off, and the set-up button, with
// "Skip for now" for an update.
void draw_toolchain_step(LauncherModel *m, const LauncherTheme &t) {
  draw_tools_state(m, t);
  if (tools_ready(m)) return;
  const bool pending = update_pending(m);
  // One known version is enough for the line; the other shows as a dash.
  if (m->toolchain_installed_version[0] || m->toolchain_latest_version[0]) {
    char line[160];
    snprintf(line, sizeof line, "Installed: %s   Latest: %s",
             m->toolchain_installed_version[0] ? m->toolchain_installed_version : "—",
             m->toolchain_latest_version[0] ? m->toolchain_latest_version : "—");
    ImGui::TextColored(theme_colour(pending ? t.warn : t.ok), "%s", line);
  }
  // The checkbox works on a copy, and the model is written when the user changes it. That also
  // clears error_text, so an earlier message does not outlast the new choice.
  bool auto_dl = m->toolchain_auto_download != 0;
  if (ImGui::Checkbox(pending ? "Download toolchain update##tc" : "Download latest portable toolchain##tc", &auto_dl)) {
    m->toolchain_auto_download = auto_dl;
    m->error_text[0] = 0;
  }
  if (!auto_dl) {
    char zip[384];
    const float button_w = 128;
    // The path gets at most 240 and leaves room for the button. With 300 available and a spacing
    // of 8 it gets 300 - 128 - 8 = 164; with 600 it stays at 240.
    elide_left(m->toolchain_zip[0] ? m->toolchain_zip : T("(none selected)"),
               std::min(240.0f, ImGui::GetContentRegionAvail().x - button_w - ImGui::GetStyle().ItemSpacing.x), zip,
               sizeof zip);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_colour(m->toolchain_zip[0] ? t.text : t.text_muted), "%s", zip);
    ImGui::SameLine();
    if (ImGui::Button("Browse zip…##tc", ImVec2(button_w, 32))) {
      PickRequest r;
      r.title = "Select cmake-clang-v1 toolchain zip";
      r.patterns = {"*.zip"};
      r.filter_label = "Toolchain zip archives";
      r.start_path = m->toolchain_zip;
      // The callback keeps the raw model pointer, so the model must outlive the open picker.
      r.done = [m](const char *path) { launcher_model_set_toolchain_zip(m, path); };
      ui_pick(m, std::move(r));
    }
    ui_item_mark("game/tools/zip");
  }
  draw_tools_button(m, 180);
  // An update can wait when the step was done before. Without that there are no tools to go on
  // with, so no skip is offered.
  if (pending && m->toolchain_step_done) {
    ImGui::SameLine();
    if (ImGui::Button("Skip for now##tc_skip", ImVec2(140, 32))) launcher_model_skip_toolchain_update(m);
  }
}

// The height the step's rows below the state take while the tools are not
// ready, as draw_toolchain_step draws them.
float toolchain_rows_h(const LauncherModel *m) {
  // Must change together with draw_toolchain_step: a row added there and not here makes the
  // compact card misjudge its saving. With a frame height of 20 and a spacing of 8 the base is 20
  // + 8 + 32 + 8 = 68, and the zip row adds 40.
  if (tools_ready(m)) return 0;
  const ImGuiStyle &s = ImGui::GetStyle();
  float h = ImGui::GetFrameHeight() + s.ItemSpacing.y + 32 + s.ItemSpacing.y;  // the switch, the set-up button
  if (m->toolchain_installed_version[0] || m->toolchain_latest_version[0]) h += ImGui::GetTextLineHeightWithSpacing();
  if (!m->toolchain_auto_download) h += 32 + s.ItemSpacing.y;  // the zip and its Browse button
  return h;
}

// A "(?)" whose tooltip is the text.
void help_mark(const char *text) {
  ImGui::TextDisabled("(?)");
  if (ImGui::IsItemHovered()) launcher_tooltip("%s", text);
}

}  // namespace

// Accepts a null model. The host needs the job support plus at least one of the two hooks,
// generate or prepare.
bool build_section_offered(const LauncherModel *m) { return m && m->job_host && (m->host.generate || m->host.prepare); }

bool build_can_start(const LauncherModel *m) { return build_section_offered(m) && !build_blocker(m); }

// The first reason that applies wins, so a running job hides any complaint about the file, and a
// specific refusal comes before the general request for a ROM. The refusal texts are returned as
// the model's own pointers, which draw_build_section relies on to tell them from the fixed texts.
const char *build_blocker(const LauncherModel *m) {
  if (!m) return "Select a verified ROM first";
  if (m->job_running) return "Wait for the current job to finish";
  if (m->rom_loaded && m->rom_refused) return m->rom_refusal;  // the loader's own words, as on the card
  if (m->rom_loaded && m->generate_refused) return m->generate_refusal;  // the generator's own words
  // A loaded ROM without a path is blocked too, because the job is started with rom_path.
  if (!m->rom_loaded || !m->rom_path[0] || !identity_ok(m)) return "Select a verified ROM first";
  return nullptr;
}

// Measures the whole text first, then draws either it or a cut copy. Five lines of 16 are 80 high;
// with 40 of room two lines are drawn and 80 - 32 = 48 is returned. A text that fits returns 0.
float draw_card_message(const ImVec4 &colour, const char *text, float max_height, const char *id) {
  const float width = ImGui::GetContentRegionAvail().x;
  const float full = ImGui::CalcTextSize(text, nullptr, false, width).y;
  // A zero or negative limit still leaves one line.
  const float room = std::max(max_height, ImGui::GetTextLineHeight());
  const std::string shown = full > room ? progress_status_fit(text, width, room) : std::string(text);
  wrapped(colour, shown.c_str());
  ui_item_mark(id, shown.c_str());
  if (full > room && ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(launcher_tooltip_wrap());
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
  // Reads the size of the last item, so no other item may be drawn in this window between the
  // message and this line.
  return full - ImGui::GetItemRectSize().y;
}

// The saving is added up, not measured: each compact branch adds the height of what the roomy form
// would have drawn there. A change to the roomy layout therefore needs the matching sum changed as
// well.
float draw_build_section(LauncherModel *m, const LauncherTheme &t, bool compact, float status_room, float *status_h) {
  if (status_h) *status_h = 0;
  if (!build_section_offered(m)) return 0;
  float saved = 0;
  if (compact) saved += 8 + ImGui::GetStyle().ItemSpacing.y;  // no gap above the heading
  else ImGui::Dummy(ImVec2(0, 8));
  // An empty note is treated like a missing one, so the tests below need to check for null alone.
  const char *note = m->host.rebuild_note && *m->host.rebuild_note ? m->host.rebuild_note : nullptr;
  const float W = ImGui::GetContentRegionAvail().x;
  eyebrow_tracked(T("NATIVE BUILD"));
  if (compact) {
    // The heading's line holds the note's "(?)" and, right-aligned, the tools' state.
    // A state too long for the rest of that line stands on the next.
    const float heading_x = ImGui::GetItemRectMin().x, heading_y = ImGui::GetItemRectMin().y;
    float line_end = ImGui::GetItemRectMax().x, next_y = heading_y + ImGui::GetTextLineHeightWithSpacing();
    if (note) {
      ImGui::SetCursorScreenPos(ImVec2(line_end + 6, heading_y));
      help_mark(note);
      ui_item_mark("game/build/help");
      line_end = ImGui::GetItemRectMax().x;
      // The roomy form draws the note as wrapped text over the full width, so that height is what
      // the "(?)" saves.
      saved += ImGui::CalcTextSize(note, nullptr, false, W).y + ImGui::GetStyle().ItemSpacing.y;
    }
    if (m->toolchain_step) {
      const float tw = ImGui::CalcTextSize(T(tools_state_text(m))).x;
      const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x - tw;
      // For a window at 100 with its content ending at 400 and a text 120 wide, the state would
      // start at 380. With a spacing of 8 it fits if the heading and its "(?)" end at 372 or
      // before; otherwise it takes its own line and saves nothing.
      if (right >= line_end + ImGui::GetStyle().ItemSpacing.x) {
        ImGui::SetCursorScreenPos(ImVec2(right, heading_y));
        saved += ImGui::GetTextLineHeightWithSpacing();
      } else {
        ImGui::SetCursorScreenPos(ImVec2(heading_x, next_y));
        next_y += ImGui::GetTextLineHeightWithSpacing();
      }
      draw_tools_state(m, t);
    }
    // The heading's own spacing below it is left out.
    ImGui::SetCursorScreenPos(ImVec2(heading_x, next_y));
    saved += ImGui::GetStyle().ItemSpacing.y;
  }
  if (m->toolchain_step && !compact) draw_toolchain_step(m, t);
  if (note && !compact) wrapped(theme_colour(t.text_muted), note);
  // Asked once, so the button's state, its registry mark and its tooltip agree within the frame.
  const char *blocker = build_blocker(m);
  const bool can = !blocker;
  // Compact, the step's controls open in a popup from a button beside the
  // rebuild button.
  const char *popup = "Build tools##tc_popup";
  if (compact && m->toolchain_step && !tools_ready(m)) {
    // Half the width less half the gap: 400 with a spacing of 8 gives 196, and the rebuild button
    // fills the rest of the line.
    if (ImGui::Button("Build tools…##tc_open", ImVec2((W - ImGui::GetStyle().ItemSpacing.x) / 2, 32)))
      ImGui::OpenPopup(popup);
    ui_item_mark("game/tools/open");
    ImGui::SameLine();
    saved += toolchain_rows_h(m);
  }
  // Stands outside the button's condition so that a popup still open when the tools become ready
  // reaches the close call below.
  if (ImGui::BeginPopup(popup)) {
    draw_toolchain_step(m, t);
    if (m->job_running || tools_ready(m)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  if (!can) ImGui::BeginDisabled();
  const char *label = m->host.rebuild_label && *m->host.rebuild_label ? m->host.rebuild_label : "Generate & rebuild…";
  // A width of -FLT_MIN stretches the button to the right edge.
  if (ImGui::Button(T(label), ImVec2(-FLT_MIN, 32))) launcher_model_start_prepare_disc(m, m->rom_path);
  if (!can) ImGui::EndDisabled();
  ui_item_mark("game/rebuild", can ? "enabled" : "disabled");
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    // Compares addresses, not text. The loader's and generator's words are shown as they are,
    // while the fixed reasons are passed through T.
    const bool own_words = blocker == m->rom_refusal || blocker == m->generate_refusal;
    if (!can) launcher_tooltip("%s", own_words ? blocker : T(blocker));
    else if (compact && note) launcher_tooltip("%s", note);
  }
  // While a job runs the modal shows the status, so the card leaves it out.
  if (!m->job_running && m->status_text[0]) {
    const float y0 = ImGui::GetCursorPosY();
    saved += draw_card_message(theme_colour(t.accent), m->status_text, status_room, "game/status");
    if (status_h) *status_h = ImGui::GetCursorPosY() - y0;
  }
  return saved;
}

// Runs each frame and makes the popup follow job_running, opening it when a job has started and
// closing it when the job is over.
void draw_setup_progress_modal(LauncherModel *m, const LauncherTheme &t) {
  const char *id = "Setup progress";
  if (!m->job_running) {
    // CloseCurrentPopup acts on the popup being drawn, so the modal is begun once more just to
    // close it.
    if (ImGui::IsPopupOpen(id) && ImGui::BeginPopupModal(id)) {
      ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    }
    return;
  }
  if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  // Set each frame with the pivot at the middle, so the modal stays centred when its height or the
  // main window changes.
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(480, 0), ImVec2(480, FLT_MAX));
  // EndPopup must not be called when this returns false, hence the plain return.
  if (!ImGui::BeginPopupModal(id, nullptr,
                              ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                  ImGuiWindowFlags_AlwaysAutoResize))
    return;
  const char *title = m->job_title[0]                        ? m->job_title
                      : m->host.rebuild_label && *m->host.rebuild_label ? m->host.rebuild_label
                                                              : T("Setup");
  ImGui::TextColored(theme_colour(t.accent), "%s", title);
  char line[256];
  // The translated text is itself the format, so a translation must keep exactly one %s.
  snprintf(line, sizeof line, T("Please wait — %s is working. Do not close this window."),
           m->title && *m->title ? m->title : "this game");
  wrapped(theme_colour(t.text_muted), line);
  ImGui::Dummy(ImVec2(0, 14));
  const char *status = m->status_text[0] ? m->status_text : T("Working…");
  const bool warning = progress_status_is_warning(status);
  // Exactly two lines: a longer status is cut and ends in "…".
  const float area = 2 * ImGui::GetTextLineHeightWithSpacing() + 1;
  const float y0 = ImGui::GetCursorPosY();
  const std::string shown = progress_status_fit(status, ImGui::GetContentRegionAvail().x, area);
  wrapped(theme_colour(warning ? t.warn : t.accent), shown.c_str());
  // Moves to the end of the two-line area whatever the status took, so the auto-sized modal does
  // not jump between short and long messages.
  ImGui::SetCursorPosY(y0 + area);
  ImGui::Dummy(ImVec2(0, 8));
  // A negative value means unknown. The step's progress goes first: -1 with a job progress of 0.4
  // shows 40 percent, and two negative values lead to the sweeping block.
  const float fraction = m->job_step_progress >= 0 ? m->job_step_progress : m->job_progress;
  if (fraction >= 0) {
    ImGui::ProgressBar(fraction > 1 ? 1 : fraction, ImVec2(-FLT_MIN, 14), "");
  } else {
    // Unknown progress: a spinner, a block that sweeps across the bar.
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x, s = launcher_job_spinner();
    ImDrawList *dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, ImVec2(p.x + w, p.y + 14), theme_u32(t.control), 3);
    // The cosine turns the spinner value into a smooth way there and back. In a bar 400 wide the
    // block is 100 wide and travels 300: at 0 it is at the left, at 0.5 at the right, at 1 at the
    // left again.
    const float x = p.x + (w - w * 0.25f) * (0.5f - 0.5f * std::cos(s * 6.2831853f));
    dl->AddRectFilled(ImVec2(x, p.y), ImVec2(x + w * 0.25f, p.y + 14), theme_u32(t.accent), 3);
    // Shapes in the draw list take no layout space, so the bar's height is reserved here.
    ImGui::Dummy(ImVec2(w, 14));
  }
  if (m->error_text[0]) {
    ImGui::Dummy(ImVec2(0, 8));
    wrapped(theme_colour(t.warn), m->error_text);
  }
  ImGui::EndPopup();
}

void launcher_files_frame(LauncherModel *m, const LauncherTheme &t) {
  launcher_model_poll_prepare_disc(m);
  draw_setup_progress_modal(m, t);
}

bool launcher_job_refuse_close(LauncherModel *m) {
  if (!m || !m->job_running) return false;
  // The modal is open during a job and shows error_text, so the refusal appears there. A null
  // model refuses nothing.
  snprintf(m->error_text, sizeof m->error_text, "%s",
           "A preparation job is still running. Wait for it to finish before closing the launcher.");
  return true;
}

void launcher_files_end() {
  // Resetting the picker drops its waiting callback, which holds a model pointer. The join then
  // blocks until the job is over, so the model must stay alive until this returns.
  g_picker = BuiltinPickerState{};
  launcher_job_join();
}
