// The game panel and game-file verification: the card's art, file state,
// region and file rows, the desktop and built-in browse buttons, the BIOS
// and picker notices, the error line, the MSU-1 offer, the build section,
// the save row, the disc verdict block and the ROM patch section.
// Hosts: every host, this title included (the dashboard).
#include "launcher/ui/pages/launcher_dashboard_game.h"
#include "launcher/ui/launcher_frame.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "launcher/model/launcher_files.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_model_game.h"
#include "launcher/platform/launcher_platform_sdl.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/launcher_browser.h"
#include "launcher/ui/launcher_card.h"
#include "launcher/ui/pages/launcher_dashboard_jobs.h"
#include "launcher/ui/pages/launcher_dashboard_saves.h"
#include "launcher/ui/launcher_shell.h"
#include "launcher/ui/launcher_widgets.h"


// Rewritten each time the browse buttons are drawn: null while a desktop picker can be used, else
// one of two string literals. It holds the untranslated text, so whoever displays it passes it
// through T(); while the panel is not drawn it keeps its last value.
const char *g_picker_notice;

namespace {

// A null or empty media_noun reads "ROM". The word comes back untranslated: the button labels pass
// it through T(), the picker titles and the state line use it as it is.
const char *noun(const LauncherModel *m) { return m->media_noun && *m->media_noun ? m->media_noun : "ROM"; }

// The error_code overload turns a failed lookup into false instead of an exception, so a stale
// path or an unreadable folder counts as no file. Null and empty are answered before the file
// system is asked.
bool is_regular(const char *p) {
  std::error_code ec;
  return p && *p && std::filesystem::is_regular_file(p, ec);
}

// The size tests matter as much as the texture name: draw_art divides by the height, and by the
// width when the picture is too wide.
bool texture_ok(const LauncherTexture &t) { return t.gl_name && t.width > 0 && t.height > 0; }

// The dummy is an ordinary item, so the layout adds ItemSpacing.y after it: gap(10) moves the next
// item down by more than 10 pixels.
void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

// Wraps at the window-local x position `at`, where 0 means the right edge of the content. Callers
// that want a width therefore pass the cursor's x plus that width. The text goes through "%s", so
// a percent sign in a note or path is printed as it stands.
void wrapped(const ImVec4 &colour, const char *text, float at = 0) {
  ImGui::PushTextWrapPos(at);
  ImGui::TextColored(colour, "%s", text);
  ImGui::PopTextWrapPos();
}

// The pattern list of the game-file pickers: the host's, else the profile's.
struct Patterns {
  // Borrowed pointers into the host's or the profile's tables; nothing is copied here. The default
  // value, a null list with count 0, adds no patterns to a pick request.
  const char *const *list = nullptr;
  int count = 0;
  const char *label = nullptr;
};
Patterns rom_patterns(const LauncherModel *m) {
  // The host's list wins as a whole, its label included, so a list is not shown under the other
  // source's label. A null list or a count of 0 falls through to the profile.
  if (m->host.rom_patterns && m->host_rom_pattern_count > 0)
    return {m->host.rom_patterns, m->host_rom_pattern_count, m->host.rom_filter_label};
  if (m->profile && m->profile->rom_patterns && m->profile->rom_pattern_count > 0)
    return {m->profile->rom_patterns, m->profile->rom_pattern_count, m->profile->rom_filter_label};
  return {};
}

// 0 stands for "no number worth showing", which is the answer for a game of one disc or none; the
// browse button and the picker title then leave the number out.
int selected_disc_number(LauncherModel *m) {
  if (launcher_model_disc_count(m) <= 1) return 0;
  return launcher_model_disc_number(m, launcher_model_disc_selected(m));
}

// The height the rebuild section took when last drawn: its note and status
// wrap, so the card counts what it drew (a fixed guess the first time).
float s_build_section_h = 0;
// Compact: the card's controls in their roomy layout (without the art) did
// not fit its visible height last frame, so the art is left out, the gaps
// narrow, the built-in browse button stands beside the desktop one and the
// rebuild section draws compact.
// The roomy height is measured in either form (the compact one adds back
// what it saved), so the choice does not flip from frame to frame.
bool s_compact = false;
// Compact: the height the card's messages (the error, the build status)
// had room for last frame, their spacing included: the card's visible
// height less what the rest of it took. Longer messages are cut there.
float s_message_room = 0;

// The art height the card has room for (below 96 no art is drawn).
float art_height(const LauncherModel *m, float W, bool picker_notice) {
  // Adds up fixed guesses for everything on the card but the art, since the art is drawn first and
  // the rest has not been laid out yet. With 640 pixels inside the padding and a save path, 198 +
  // 96 = 294 leaves 346 for the art; with 380 pixels only 86 would be left, below the 96 limit, so
  // none is drawn.
  float est = m->profile && m->profile->disc_verdict_ui == 1 ? 318 : 198;
  if (launcher_model_disc_count(m) > 1) est += 62;
  if (m->has_save_path) est += 96;
  if (m->host.password_file || m->host.password_save) est += 96;
  if (m->host.bios_name && launcher_model_bios_missing(m)) est += 110;
  if (m->msu1_offer) est += 198;
  if (picker_notice) est += 84;
  if (build_section_offered(m)) est += s_build_section_h > 0 ? s_build_section_h : 96;
  // The error is measured with the wrap width W because its length varies from one line to many;
  // the other parts count with a fixed or remembered height.
  if (m->error_text[0]) est += ImGui::CalcTextSize(m->error_text, nullptr, false, W).y + ImGui::GetStyle().ItemSpacing.y;
  const float h = launcher_frame().game_visible_h - 2 * ImGui::GetStyle().WindowPadding.y - est;
  // The result can be negative on a short card. That needs no clamp, as the caller compares it
  // with 96 before drawing.
  return std::min(h, 368.0f);
}

void draw_cartridge(const LauncherTheme &t, float w, float h) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImDrawList *dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(p, ImVec2(p.x + w, p.y + h), theme_u32(t.card), 6);
  dl->AddRect(p, ImVec2(p.x + w, p.y + h), theme_u32(t.border), 6);
  const float I = 0.52f * w, J = 1.04f * I;
  const float left = p.x + (w - I) / 2, top = p.y + (h - J) / 2, right = left + I, bottom = top + J;
  dl->AddRectFilled(ImVec2(left, top), ImVec2(right, bottom), theme_u32(t.accent_deep), 0.1f * I);
  for (int k = 0; k < 3; ++k) {
    // The three contacts start at 0.20, 0.44 and 0.68 of the body's width and are 0.12 wide, so
    // the last ends at 0.80 and the margins on both sides match.
    const float x = left + (0.2f + 0.24f * k) * I;
    dl->AddRectFilled(ImVec2(x, top - 0.05f * J), ImVec2(x + 0.12f * I, top + 0.1f * J), theme_u32(t.accent), 0.03f * I);
  }
  dl->AddRectFilled(ImVec2(left + 0.16f * I, top + 0.3f * J), ImVec2(right - 0.16f * I, bottom - 0.16f * J),
                    theme_u32(t.surface), 0.04f * I);
  ImGui::Dummy(ImVec2(w, h));
}

// Fits the picture to the height h first and to the width W when that comes out too wide. A 600 x
// 400 picture at h = 300 would be 450 wide; in a card of W = 400 it becomes 400 x 267. The dummy
// reserves the reduced height, so the caller's measurement of the art sees what was really drawn.
void draw_art(const LauncherTheme &t, float W, float h) {
  if (texture_ok(launcher_frame().boxart)) {
    float w = h * launcher_frame().boxart.width / launcher_frame().boxart.height, ah = h;
    if (w > W) {
      w = W;
      ah = W * launcher_frame().boxart.height / launcher_frame().boxart.width;
    }
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (W - w) / 2);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList *dl = ImGui::GetWindowDrawList();
    dl->AddImageRounded((ImTextureID)(intptr_t)launcher_frame().boxart.gl_name, p, ImVec2(p.x + w, p.y + ah), ImVec2(0, 0),
                        ImVec2(1, 1), IM_COL32_WHITE, 4);
    dl->AddRect(p, ImVec2(p.x + w, p.y + ah), theme_u32(t.border), 4);
    ImGui::Dummy(ImVec2(w, ah));
  } else {
    const float w = std::min(W, 0.72f * h);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (W - w) / 2);
    draw_cartridge(t, w, h);
  }
  gap(10);
}

void draw_state_line(const LauncherModel *m, const LauncherTheme &t, float W, float after) {
  const GameFileState s = game_file_state(m);
  ui_item("game/state").shows = s.text;
  const float lh = ImGui::GetTextLineHeight();
  // The state mark is counted as a square one text line high, followed by the same 6 pixels that
  // SameLine puts between mark and text; changing one without the other moves the line off centre.
  // When the line is wider than the card, the max keeps it at the left edge.
  const float line_w = lh + 6 + ImGui::CalcTextSize(s.text).x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (W - line_w) / 2));
  state_mark(s.ok, &t);
  ImGui::SameLine(0, 6);
  // A loader's reason can be wider than the card: it wraps at the edge.
  if (line_w > W) ImGui::PushTextWrapPos(0.0f);
  ImGui::TextColored(theme_colour(s.ok ? t.ok : t.warn), "%s", s.text);
  ui_item_mark("game/state", s.text);
  if (line_w > W) ImGui::PopTextWrapPos();
  gap(after);
}

// Returns the height the compact form (the region and the file on one row)
// saved.
float draw_meta(const LauncherModel *m, const LauncherTheme &t, bool verdict_mode, float after, bool compact) {
  // In verdict mode the checklist already has a region row, so it is left out here. Without a
  // region there is one row in either form, and the compact table is skipped because it would save
  // nothing.
  const bool region = !verdict_mode && m->region && *m->region;
  const char *file = m->rom_file_name[0] ? m->rom_file_name : "(none)";
  if (compact && region) {
    float saved = 0;
    // The two middle columns get their text's width plus one item spacing, so the stretch column
    // keeps the rest of the row for the file name, the value most likely to need shortening.
    const float key_w = ImGui::CalcTextSize(T("File")).x + ImGui::GetStyle().ItemSpacing.x;
    const float region_w = ImGui::CalcTextSize(m->region).x + ImGui::GetStyle().ItemSpacing.x;
    if (ImGui::BeginTable("meta_compact", 4, ImGuiTableFlags_SizingFixedFit)) {
      ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76);
      ImGui::TableSetupColumn("r", ImGuiTableColumnFlags_WidthFixed, region_w);
      ImGui::TableSetupColumn("f", ImGuiTableColumnFlags_WidthFixed, key_w);
      ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextColored(theme_colour(t.text_muted), "%s", T("Region"));
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(m->region);
      ImGui::TableNextColumn();
      ImGui::TextColored(theme_colour(t.text_muted), "%s", T("File"));
      ImGui::TableNextColumn();
      const std::string shown = shorten_right(file, ImGui::GetContentRegionAvail().x);
      ImGui::TextUnformatted(shown.c_str());
      if (shown != file && ImGui::IsItemHovered()) launcher_tooltip("%s", file);
      // Has to be read before EndTable, after which the last item is the table itself. Its bottom
      // less this top, plus the cell padding, is taken as the height of the row that the compact
      // form avoids.
      const float row_top = ImGui::GetItemRectMin().y;
      ImGui::EndTable();
      saved = ImGui::GetItemRectMax().y - row_top + ImGui::GetStyle().CellPadding.y;  // the second row
    }
    // Reached even when BeginTable declined to draw; the saved height is then still 0.
    gap(after);
    return saved;
  }
  if (ImGui::BeginTable("meta", 2, ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    // Keys are translated, values are not: a region or file name is shown exactly as the model
    // holds it.
    auto row = [&](const char *key, const char *value) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextColored(theme_colour(t.text_muted), "%s", T(key));
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(value);
    };
    if (region) row("Region", m->region);
    row("File", file);
    ImGui::EndTable();
  }
  gap(after);
  return 0;
}

// Returns the height the compact form saved.
float draw_browse_buttons(LauncherModel *m, const LauncherTheme &t, float W, bool picker_notice, bool compact) {
  const int disc = selected_disc_number(m);
  const Patterns pats = rom_patterns(m);
  char label[48];
  if (disc > 0) snprintf(label, sizeof label, "%s %s %d", T("Browse For"), T(noun(m)), disc);
  else snprintf(label, sizeof label, "%s %s", T("Browse For"), T(noun(m)));
  // The third argument is the space left less one for the terminator, so a long translated label
  // is cut at 47 characters of char size instead of running past the buffer.
  if (m->host.sbi_resolve) strncat(label, " / SBI", sizeof label - strlen(label) - 1);
  char builtin[64];
  snprintf(builtin, sizeof builtin, "%s %s (built-in)", T("Browse For"), T(noun(m)));
  // Side by side (with a narrower frame padding), the desktop one as wide
  // as its label needs and the built-in one the rest of the row, when both
  // labels fit the card's width (a scroll bar left over from the roomy
  // layout goes once this fits).
  const float pad_x = 8, pad = 2 * pad_x, spacing = ImGui::GetStyle().ItemSpacing.x;
  const float native_w = ImGui::CalcTextSize(label).x + pad;
  const float builtin_w = W - native_w - spacing;
  const float card_w = ImGui::GetWindowWidth() - 2 * ImGui::GetStyle().WindowPadding.x;
  // Measured against the card's full inner width, not W, which shrinks while a scroll bar shows.
  // With card_w 400, a desktop button of 180 and spacing 8, the built-in label and its padding may
  // take up to 212.
  const bool beside =
      compact && picker_notice && ImGui::CalcTextSize(builtin).x + pad <= card_w - native_w - spacing;
  // Pushed for both buttons and popped after the second. The early return for a missing notice
  // lies between them, and it cannot skip the pop because `beside` already requires picker_notice.
  if (beside) ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(pad_x, ImGui::GetStyle().FramePadding.y));
  const bool pressed = ImGui::Button(label, ImVec2(beside ? native_w : W, 34));
  ui_item_mark("game/browse");
  if (pressed) {
    char title[64];
    if (disc > 0) snprintf(title, sizeof title, "Select %s %d", noun(m), disc);
    else snprintf(title, sizeof title, "Select %s%s", noun(m), m->host.sbi_resolve ? " / SBI" : "");
    request_rom_picker(m, title, pats.list, pats.count, pats.label, false);
  }
  g_picker_notice = nullptr;
  if (!picker_notice) return 0;
  g_picker_notice = g_native_picker_failed ? "The desktop file picker could not run."
                                           : "No desktop file picker (zenity/kdialog) found.";
  // Compact, the notice is the built-in button's tooltip.
  float saved = compact ? ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y : 0;
  bool open_builtin;
  if (beside) {
    ImGui::SameLine();
    open_builtin = ImGui::Button(builtin, ImVec2(builtin_w, 34));
    ui_item_mark("game/browse/builtin");
    ImGui::PopStyleVar();
    // The built-in button's own row in the roomy form, 28 high plus spacing, is what standing
    // beside the desktop button saves; the hidden notice line was counted above.
    saved += 28 + ImGui::GetStyle().ItemSpacing.y;
  } else {
    if (!compact) ImGui::TextColored(theme_colour(t.text_muted), "%s", T(g_picker_notice));
    open_builtin = ImGui::Button(builtin, ImVec2(W, 28));
    ui_item_mark("game/browse/builtin");
  }
  // IsItemHovered asks about the last item submitted, so this test must stay behind the built-in
  // button with no other widget in between.
  if (compact && ImGui::IsItemHovered()) launcher_tooltip("%s", T(g_picker_notice));
  if (open_builtin) {
    char title[64];
    snprintf(title, sizeof title, "Select %s", noun(m));
    // Goes straight to the built-in picker instead of through ui_pick, but with the same patterns,
    // start path and completion as the desktop button. The callback keeps the bare model pointer,
    // so the model must outlive the open request.
    PickRequest r = rom_pick_request(m, title, pats.list, pats.count, pats.label, false);
    r.done = [m](const char *path) { game_file_chosen(m, path); };
    open_builtin_picker(m, std::move(r));
  }
  return saved;
}

// The two colours stay pushed until the card has ended, and the card is ended whether or not its
// content was drawn. The model call behind each button decides what happens to the offer; this
// function changes nothing else.
void draw_msu1_offer(LauncherModel *m, const LauncherTheme &t, float W) {
  gap(10);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, theme_colour(t.card));
  ImGui::PushStyleColor(ImGuiCol_Border, theme_colour(t.warn));
  if (begin_card_auto_y("msu1_patch_block", W)) {
    ImGui::TextColored(theme_colour(t.warn), "%s", T("MSU-1 patch available"));
    wrapped(theme_colour(t.text_muted),
            m->msu1_offer_text[0] ? m->msu1_offer_text
                                  : T("An MSU-1 patch exists for this game. Patch a copy beside your ROM (the "
                                      "original is never modified)?"));
    gap(8);
    if (ImGui::Button(T("Patch ROM"), ImVec2(-FLT_MIN, 32))) launcher_model_apply_msu1_patch(m);
    gap(t.gap_small);
    if (ImGui::Button(T("Skip (Play Unpatched)"), ImVec2(-FLT_MIN, 32))) launcher_model_skip_msu1_patch(m);
  }
  end_card_auto_y();
  ImGui::PopStyleColor(2);
}

// `mark` has three meanings: negative leaves the third cell empty for "not applicable", 0 draws
// the bad mark and any other value the good one.
void checklist_row(const LauncherTheme &t, const char *key, const char *value, int mark) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::TextColored(theme_colour(t.text_muted), "%s", T(key));
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(value);
  ImGui::TableNextColumn();
  if (mark >= 0) state_mark(mark != 0, &t);
}

}  // namespace

// A refusal comes before verification, so the loader's reason replaces the generic wording. `ok`
// starts out false and can become true in one branch alone, that of a loaded file that was not
// refused.
GameFileState game_file_state(const LauncherModel *m) {
  GameFileState s{};
  if (m->rom_loaded && m->rom_refused) {
    snprintf(s.text, sizeof s.text, "%s", m->rom_refusal);  // the loader's own words
  } else if (m->rom_loaded) {
    s.ok = launcher_model_rom_verified(m) != 0;
    // A host that declares an identity and still plays another file the
    // loader takes (one that could be read) says how it plays that one.
    const bool asked = m->crc32_declared || m->sha256_count || m->sha1_count;
    const bool plays_unrecognized =
        asked && m->host.unrecognized_rom_plays && strcmp(m->rom_size_label, "--") != 0;
    // The chosen text is itself the format string, so each translation of these three must keep
    // exactly one %s for the noun.
    const char *format = s.ok                 ? T("%s verified")
                         : plays_unrecognized ? T("%s not recognized: plays without native code or mods")
                                              : T("%s not recognized");
    snprintf(s.text, sizeof s.text, format, noun(m));
  } else {
    snprintf(s.text, sizeof s.text, T("No %s loaded"), noun(m));
  }
  return s;
}

// The common end of the desktop, built-in and wizard-style picks. A null path leaves the model as
// it was. Setting the file comes first because the persist step takes the model's state, not the
// path.
void game_file_chosen(LauncherModel *m, const char *path) {
  if (!m || !path) return;
  launcher_model_set_rom(m, path);
  lm_persist_cart_rom(m);  // writes rom.cfg only for a file that passed its identity checks
}

// Fills in everything but the completion callback, which the caller must add. Null entries in the
// pattern list are skipped, and a null list gives no patterns whatever the count says.
PickRequest rom_pick_request(LauncherModel *m, const char *title, const char *const *patterns, int count,
                             const char *filter_label, bool in_wizard) {
  PickRequest r;
  r.kind = kPickOpen;
  r.title = title && *title ? title : "Select game file";
  for (int i = 0; patterns && i < count; ++i)
    if (patterns[i]) r.patterns.push_back(patterns[i]);
  if (filter_label) r.filter_label = filter_label;
  r.embed = in_wizard;
  // The file already chosen is the first choice for where the picker starts, and the environment
  // variable the second. Each must exist as a regular file; otherwise start_path stays empty.
  const char *hint = getenv("RECOMP_DISC_HINT");
  if (m && m->rom_path[0] && is_regular(m->rom_path)) r.start_path = m->rom_path;
  else if (hint && is_regular(hint)) r.start_path = hint;
  return r;
}

void request_rom_picker(LauncherModel *m, const char *title, const char *const *patterns, int count,
                        const char *filter_label, bool in_wizard) {
  PickRequest r = rom_pick_request(m, title, patterns, count, filter_label, in_wizard);
  r.done = [m](const char *path) { game_file_chosen(m, path); };
  ui_pick(m, std::move(r));
}

void panel_game_draw(LauncherModel *m, const LauncherTheme *t) { draw_game_panel(m, *t, launcher_frame().game_fill_h); }

// Draws the card from top to bottom while keeping two sums: `saved`, what the compact form left
// out, and `messages_h`, what the messages took. At the end they decide the form and the message
// room for the next frame, so a change in content can take a frame to settle. A gap that differs
// between the forms must have its difference added to `saved`.
void draw_game_panel(LauncherModel *m, const LauncherTheme &t, bool fill) {
  bool open;
  if (fill) {
    open = ImGui::BeginChild("game", ImVec2(0, 0), true, kLayoutChild);
  } else {
    open = begin_card_auto_y("game", 0);
  }
  if (open) {
    const float W = ImGui::GetContentRegionAvail().x;
    const bool verdict_mode = m->profile && m->profile->disc_verdict_ui == 1;
    // Asked once a frame: the platform looks for its dialog helper each time.
    const bool picker_notice = g_native_picker_failed || !ui_pick_native_available();
    const float h = art_height(m, W, picker_notice);
    // A copy for the whole frame, since s_compact is reassigned near the end and every part must
    // be drawn and counted in the same form.
    const bool compact = s_compact;
    float saved = 0, art_h = 0;
    const float top = ImGui::GetCursorPosY();
    // art_h is taken from the cursor, so it includes the gap and spacing around the picture and
    // can be subtracted whole from the card's height below.
    if (h >= 96 && !compact) {  // the art goes first when room is short
      draw_art(t, W, h);
      art_h = ImGui::GetCursorPosY() - top;
    }
    if (verdict_mode) {
      draw_verdict_block(m, t, W);
      gap(10);
    } else {
      draw_state_line(m, t, W, compact ? 4 : 10);
      if (compact) saved += 6;
    }
    saved += draw_meta(m, t, verdict_mode, compact ? 6 : 12, compact);
    if (compact) saved += 6;
    saved += draw_browse_buttons(m, t, W, picker_notice, compact);
    if (m->host.bios_name && launcher_model_bios_missing(m)) {
      gap(10);
      char line[192];
      snprintf(line, sizeof line, "%s %s", m->host.bios_name, T("required"));
      wrapped(theme_colour(t.warn), line, ImGui::GetCursorPosX() + W);
      if (m->bios_note[0]) wrapped(theme_colour(t.text_muted), m->bios_note, ImGui::GetCursorPosX() + W);
      wrapped(theme_colour(t.text_muted), T("Select it in Settings > System."), ImGui::GetCursorPosX() + W);
    }
    // The messages: whole in the roomy form; compact, cut to the room the
    // rest of the card leaves them (the error keeps a line for the status).
    const float line = ImGui::GetTextLineHeight(), spacing = ImGui::GetStyle().ItemSpacing.y;
    // Foretells whether the build section will show a status line, because the error is drawn
    // first and must leave space for it.
    const bool status = build_section_offered(m) && !m->job_running && m->status_text[0];
    float messages_h = 0;
    if (m->error_text[0]) {
      const float y0 = ImGui::GetCursorPosY();
      // With a room of 120, spacing 8 and a line of 16, the error gets 120 - 8 = 112, or 88 when a
      // status line has to follow. The roomy form sets no limit.
      const float room = compact ? s_message_room - spacing - (status ? line + spacing : 0) : FLT_MAX;
      saved += draw_card_message(theme_colour(t.warn), m->error_text, room, "game/error");
      messages_h += ImGui::GetCursorPosY() - y0;
    }
    if (m->msu1_offer) draw_msu1_offer(m, t, W);
    const float build_top = ImGui::GetCursorPosY();
    float status_h = 0;
    // The status gets what the error left of the message room. The height it used comes back
    // separately, so that it can be counted with the messages and not with the rest of the card.
    saved += draw_build_section(m, t, compact, compact ? s_message_room - messages_h - spacing : FLT_MAX, &status_h);
    messages_h += status_h;
    // Feeds the art estimate of the next frame, which runs before this section is laid out.
    if (build_section_offered(m)) s_build_section_h = ImGui::GetCursorPosY() - build_top;
    if (m->has_save_path || m->host.password_file || m->host.password_save) {
      gap(compact ? 2 : 8);
      const ImVec2 p = ImGui::GetCursorScreenPos();
      ImGui::GetWindowDrawList()->AddLine(p, ImVec2(p.x + W, p.y), theme_u32(t.border));
      gap(compact ? 2 : 6);
      // The two narrowed gaps around the line: 8 - 2 = 6 above it and 6 - 2 = 4 below.
      if (compact) saved += 6 + 4;
      draw_save_row(m, t);
    }
    // What the roomy layout needs without the art, against what the card shows.
    const float visible = launcher_frame().game_visible_h - 2 * ImGui::GetStyle().WindowPadding.y;
    // A compact card 500 high that saved 60 counts as 560, so with 540 visible it stays compact.
    // Comparing the bare 500 would switch it back to roomy, which would not fit, and the card
    // would alternate between the two.
    const float roomy = ImGui::GetCursorPosY() - top - art_h + saved;
    s_compact = roomy > visible;
    // The content ends one item spacing above the cursor.
    s_message_room = visible - (ImGui::GetCursorPosY() - spacing - top - art_h - messages_h);
    // The card's rectangle, inside which every control must lie.
    UiItem &card = ui_item("game/card");
    card.min = ImGui::GetWindowPos();
    card.max = ImVec2(card.min.x + ImGui::GetWindowSize().x, card.min.y + ImGui::GetWindowSize().y);
    card.shows = compact ? "compact" : "roomy";
    card.frame = ImGui::GetFrameCount();
    ui_item("game/card/scroll").shows = ImGui::GetScrollMaxY() > 0 ? "scrolls" : "fits";
  }
  // ImGui wants EndChild after each BeginChild, even one that returned false, so the closing call
  // follows `fill` and not `open`.
  if (fill) ImGui::EndChild();
  else end_card_auto_y();
}

// Headline with icon, disc choice when there are several, then the checklist. The headline stays
// an English key until the verdict is known and is translated once, before its width is measured
// for centring.
void draw_verdict_block(LauncherModel *m, const LauncherTheme &t, float X) {
  const bool loaded = m->rom_loaded != 0;
  const char *headline = "No disc selected";
  const LauncherTexture *icon = &launcher_frame().verdict_none;
  ImVec4 colour = theme_colour(t.text_muted);
  if (loaded) {
    // Verdicts 1, 2 and 3 have their own headline; any other value on a loaded disc, 0 included,
    // reads as not recognized.
    switch (m->disc.verdict) {
      case 1: headline = "Disc verified", icon = &launcher_frame().verdict_ok, colour = theme_colour(t.ok); break;
      case 2: headline = "Disc verified (warnings)", icon = &launcher_frame().verdict_warn, colour = theme_colour(t.warn); break;
      case 3: headline = "Disc verification failed", icon = &launcher_frame().verdict_bad, colour = ImVec4(0.945f, 0.322f, 0.322f, 1); break;
      default: headline = "Disc not recognized", icon = &launcher_frame().verdict_none, colour = theme_colour(t.warn); break;
    }
  }
  headline = T(headline);
  const float ih = 1.35f * ImGui::GetTextLineHeight();
  // Without a usable texture the icon's place is a square of the same height, filled by a state
  // mark for a loaded disc and by empty space otherwise, so the centring sum holds in each case.
  // The height test also guards the division below.
  const bool has_icon = icon->gl_name && icon->height > 0;
  const float iw = has_icon ? ih * icon->width / icon->height : ih;
  const float line_w = iw + 6 + ImGui::CalcTextSize(headline).x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (X - line_w) / 2));
  if (has_icon) ImGui::Image((ImTextureID)(intptr_t)icon->gl_name, ImVec2(iw, ih));
  else if (loaded) state_mark(m->disc.verdict == 1, &t);
  else ImGui::Dummy(ImVec2(iw, ih));
  ImGui::SameLine(0, 6);
  ImGui::TextColored(colour, "%s", headline);
  gap(8);
  const int discs = launcher_model_disc_count(m);
  if (discs > 1) {
    ImGui::TextColored(theme_colour(t.text_muted), "%s", T("Disc Selection"));
    gap(4);
    const int sel = launcher_model_disc_selected(m);
    ImGui::SetNextItemWidth(X);
    // A negative selection shows an empty preview instead of asking the model for the label of a
    // disc that does not exist.
    if (ImGui::BeginCombo("##disc_selection", sel >= 0 ? launcher_model_disc_label(m, sel) : "")) {
      for (int i = 0; i < discs; ++i) {
        // Two discs may carry the same label; the index in the ID keeps their entries apart.
        ImGui::PushID(i);
        if (ImGui::Selectable(launcher_model_disc_label(m, i), i == sel)) launcher_model_select_disc(m, i);
        if (i == sel) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    gap(10);
  }
  if (ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed,
                            std::max(96.0f, ImGui::CalcTextSize(T("ISO header")).x + 18));
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28);
    const char *dash = "—";
    // With no disc the same four rows are drawn, with a dash and no mark, so the block keeps its
    // shape when a disc is loaded.
    if (!loaded) {
      for (const char *k : {"Serial", "Region", "ISO header", "SBI File"}) checklist_row(t, k, dash, -1);
    } else {
      checklist_row(t, "Serial", m->disc.serial[0] ? m->disc.serial : dash, m->disc.serial[0] != 0);
      checklist_row(t, "Region", m->disc.region[0] ? m->disc.region : dash, m->disc.region[0] != 0);
      checklist_row(t, "ISO header", m->disc.header_matches ? "OK" : "Mismatch", m->disc.header_matches != 0);
      const int sbi = m->disc.sbi_state;
      // State 2 reads "OK" with the good mark, 1 "Missing" with the bad one, and 0 "N/A" without a
      // mark, as a disc that needs no such file has not failed anything.
      checklist_row(t, "SBI File", sbi == 2 ? "OK" : sbi == 1 ? "Missing" : "N/A", sbi == 0 ? -1 : sbi == 2);
      // Tracks matter here while netplay is enabled. A known count is shown as a number; without
      // one the row appears with a dash if there is a note, and not at all otherwise.
      if (m->netplay_enabled) {
        char count[16];
        snprintf(count, sizeof count, "%d", m->disc.track_count);
        if (m->disc.track_count > 0) checklist_row(t, "Tracks", count, m->disc.tracks_ok != 0);
        else if (m->disc.note[0]) checklist_row(t, "Tracks", dash, m->disc.tracks_ok != 0);
      }
    }
    ImGui::EndTable();
  }
  if (m->netplay_enabled && loaded && m->disc.note[0] && !m->disc.tracks_ok) {
    gap(4);
    wrapped(theme_colour(t.warn), m->disc.note, ImGui::GetCursorPosX() + X);
  }
}

void draw_rom_patch(LauncherModel *m, const LauncherTheme &t) {
  // Runs before the early return, so entries recorded under this prefix do not linger once the
  // patch is no longer offered.
  ui_items_forget("game/patch/");
  if (!m || !m->rom_patch_offered) return;
  // 170 high, or taller when the note and the status wrap to more: the
  // height it held last frame is kept in the page's storage.
  ImGuiStorage *storage = ImGui::GetStateStorage();
  // The storage and this ID are taken in the parent window, before BeginChild; inside the child
  // both would belong to the child, and the value could not be read before it is opened.
  const ImGuiID held = ImGui::GetID("##rom_patch_held");
  float content = 0;
  // Last frame's content sets this frame's height: 150 gives the minimum of 170, 210 gives 210. A
  // note that grows is therefore given its full height one frame later.
  if (ImGui::BeginChild("##rom_patch", ImVec2(0, std::max(170.0f, storage->GetFloat(held, 0))), true)) {
    eyebrow_tracked(T("ROM PATCH"));
    bool on = m->settings.rom_patch_enabled != 0;
    if (ImGui::Checkbox(T("Enable ROM patch"), &on)) launcher_model_toggle_rom_patch(m);
    // Right-aligns the two buttons: 95 and 70 are their widths and 8 the space between them, so
    // these numbers must change together with the buttons.
    ImGui::SameLine(ImGui::GetContentRegionMax().x - 95 - 70 - 8);
    if (ImGui::Button(T("Browse..."), ImVec2(95, 28)))
      ui_pick_file(m, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, "ROM patches", [m](const char *path) {
        if (path) launcher_model_set_rom_patch(m, path);
      });
    ImGui::SameLine(0, 8);
    // Read once before the Clear button, which may empty the path in the middle of the frame.
    // Testing the path again for EndDisabled could leave it without its BeginDisabled.
    const bool has_path = m->settings.rom_patch_path[0] != 0;
    if (!has_path) ImGui::BeginDisabled();
    if (ImGui::Button(T("Clear"), ImVec2(70, 28))) launcher_model_clear_rom_patch(m);
    if (!has_path) ImGui::EndDisabled();
    char shown[384];
    elide_left(has_path ? m->settings.rom_patch_path : T("No patch selected"), ImGui::GetContentRegionAvail().x, shown,
               sizeof shown);
    ImGui::TextColored(theme_colour(t.text_muted), "%s", shown);
    if (has_path && ImGui::IsItemHovered()) launcher_tooltip("%s", m->settings.rom_patch_path);
    if (m->host.rom_patch_note && m->host.rom_patch_note[0]) {
      ImGui::TextWrapped("%s", T(m->host.rom_patch_note));
      ui_item_mark("game/patch/note", m->host.rom_patch_note);
    }
    if (m->rom_patch_status[0]) {
      ImGui::TextColored(theme_colour(t.accent), "%s", T(m->rom_patch_status));
      ui_item_mark("game/patch/status", m->rom_patch_status);
    }
    UiItem &section = ui_item("game/patch/section");
    section.min = ImGui::GetWindowPos();
    section.max = ImVec2(section.min.x + ImGui::GetWindowSize().x, section.min.y + ImGui::GetWindowSize().y);
    // The cursor stands one item spacing below the last item, so that is taken off and the bottom
    // padding added: 220 with spacing 8 and padding 12 gives 224.
    content = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + ImGui::GetStyle().WindowPadding.y;
  }
  ImGui::EndChild();
  storage->SetFloat(held, content);
}
