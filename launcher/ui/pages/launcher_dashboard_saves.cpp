// Saves, memory cards and paks: the save row with its Import (through a
// pick request, then a temporary file and a rename in the model) and Clear
// (after a verified .bak), the password editor, the "save" and "tpak"
// panels, memory-card slots and transfer-pak cards.
// Hosts: hosts whose system profile keeps a save file, memory cards or paks (the cards and paks: other consoles).
#include "launcher/ui/pages/launcher_dashboard_saves.h"
#include "launcher/ui/launcher_frame.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/platform/launcher_platform_sdl.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/launcher_card.h"
#include "launcher/ui/launcher_pick.h"
#include "launcher/ui/launcher_shell.h"
#include "launcher/ui/launcher_widgets.h"

// Five names for the five cart pictures: pak_body_transfer picks its picture by an index from 0 to
// 4, with 0 standing for an empty slot or a cartridge that has no colour of its own.
const char *const kCartFiles[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                   "cart_green.tga"};

namespace {
// The password editor, shared by every save row.
}  // namespace

// The index is the enabled flag of the port (0 or 1), so the order must stay as it is. A null body
// marks a kind without a card: panel_tpak_draw leaves such ports out.
const PakKind kPakKinds[2] = {{0, "None", nullptr}, {1, "Transfer Pak", pak_body_transfer}};

const PakKind &pak_kind_at(const LauncherModel *m, int port) {
  return kPakKinds[launcher_model_tpak_enabled(m, port) ? 1 : 0];
}

namespace {

// The later of the last slash and the last backslash wins, so "C:\saves/a.srm" gives "a.srm"; a
// path with neither comes back whole. The result points into `path` and lives no longer than it
// does.
const char *file_part(const char *path) {
  const char *s = path, *a = strrchr(s, '/'), *b = strrchr(s, '\\');
  const char *last = a > b ? a : b;
  return last ? last + 1 : s;
}

// The size check also keeps picture_box and draw_memcard_slot from dividing by a zero width or
// height.
bool texture_ok(const LauncherTexture &t) { return t.gl_name && t.width > 0 && t.height > 0; }

ImTextureID tex_id(const LauncherTexture &t) { return (ImTextureID)(intptr_t)t.gl_name; }

// An image of its own aspect in a box, or an empty box of the same size.
void picture_box(const LauncherTexture &t, float w, float h) {
  if (texture_ok(t)) {
    // The smaller ratio makes both sides fit: a 64x32 image in an 88x112 box is scaled by 1.375 to
    // 88x44. The item can thus be smaller than the box, so callers place what follows from a saved
    // origin, not from the cursor.
    const float s = std::min(w / t.width, h / t.height);
    ImGui::Image(tex_id(t), ImVec2(t.width * s, t.height * s));
  } else {
    ImGui::Dummy(ImVec2(w, h));
  }
}

// Bytes outside a to z pass unchanged, so the UTF-8 sequences of a translated title stay intact,
// though their letters are not raised.
std::string upper_ascii(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  return s;
}

// The callback holds the model pointer and the port by value, so it does not depend on this call's
// locals; the model must outlive the pick. A null path leaves the port as it was.
void pick_into_port(LauncherModel *m, int port, const char *title, std::vector<std::string> patterns,
                    const char *label, void (*to)(LauncherModel *, int, const char *)) {
  ui_pick_file(m, title, std::move(patterns), label, [m, port, to](const char *path) {
    if (path) to(m, port, path);
  });
}

}  // namespace

// Counts bits 0 to 14, one for each block, and ignores higher ones: 0x8003 gives 2.
int memcard_used_blocks(unsigned mask) {
  int n = 0;
  for (int i = 0; i < 15; ++i) n += (mask >> i) & 1u;
  return n;
}

// A size of -1 means no path, no file that opens, or a length that can't be read. An empty file
// has size 0 and so counts as a save. The name is filled in even when the file does not exist.
SaveLine save_line(const LauncherModel *m) {
  SaveLine line{"", -1};
  if (!m || !m->host.save_path || !m->host.save_path[0]) return line;
  line.file_name = file_part(m->host.save_path);
  if (FILE *f = fopen(m->host.save_path, "rb")) {
    if (fseeko(f, 0, SEEK_END) == 0) line.size = (int64_t)ftello(f);
    fclose(f);
  }
  return line;
}

// Drops text from the end until the rest plus "…" fits; a width too small for any text still gives
// "…". It measures with the current ImGui font, so it needs a running frame.
std::string shorten_right(const std::string &text, float width) {
  if (ImGui::CalcTextSize(text.c_str()).x <= width) return text;
  std::string s = text;
  while (!s.empty()) {
    s.pop_back();
    while (!s.empty() && ((unsigned char)s.back() & 0xC0) == 0x80) s.pop_back();  // whole characters only
    if (ImGui::CalcTextSize((s + "…").c_str()).x <= width) return s + "…";
  }
  return "…";
}

void save_row_import(LauncherModel *m) {
  ui_pick_file(m, "Import SRAM save", {"*.srm", "*.sav"}, "Battery save (.srm .sav)", [m](const char *path) {
    if (path) launcher_model_import_sram(m, path);
  });
}

// The same test draw_save_row makes for its Clear button: a zero-length file can be cleared, a
// missing one can't.
bool save_row_clear_enabled(const LauncherModel *m) { return save_line(m).size >= 0; }

// Draws up to two rows: the password row when the host has a password file or password save, then
// the save row when the model has a save path. Either may appear alone.
void draw_save_row(LauncherModel *m, const LauncherTheme &t) {
  const float spacing = t.item_spacing;
  if (m->host.password_file || m->host.password_save) {
    // The save label goes before the file label, and an empty label counts as missing.
    // T("Password") is the last resort.
    const char *label = m->host.password_save_label && *m->host.password_save_label   ? m->host.password_save_label
                        : m->host.password_file_label && *m->host.password_file_label ? m->host.password_file_label
                                                                            : T("Password");
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_colour(t.text_muted), "%s", label);
    ImGui::SameLine(0, t.gap_wide);
    ImGui::PushID("password");
    LauncherTextEdit &pw = m->edits.password;
    if (pw.editing) {
      // Leaves room for two 84-wide buttons and the spacing before each: with 400 available and a
      // spacing of 8 the field gets 216. It never goes below 80.
      const float w = std::max(80.0f, ImGui::GetContentRegionAvail().x - 168 - 2 * spacing);
      ImGui::SetNextItemWidth(w);
      ImGui::InputText("##pwedit", pw.text, sizeof pw.text);
      ImGui::SameLine(0, spacing);
      if (ImGui::Button(T("Save"), ImVec2(84, 30))) {
        // The commit reads pw.text, so it comes before the edit is ended. Cancel ends the edit
        // without a commit, which leaves the model's password alone.
        launcher_model_password_commit(m, pw.text);
        launcher_text_edit_end(&pw);
      }
      ImGui::SameLine(0, spacing);
      if (ImGui::Button(T("Cancel"), ImVec2(84, 30))) launcher_text_edit_end(&pw);
    } else {
      if (m->password_text[0]) ImGui::TextUnformatted(m->password_text);
      else ImGui::TextColored(theme_colour(t.text_muted), "%s", T("(Not set)"));
      ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 84);
      if (ImGui::Button(T("Edit"), ImVec2(84, 30))) {
        launcher_text_edit_begin(&pw, m->password_text, sizeof pw.text);
      }
    }
    ImGui::PopID();
    // Returns after PopID, so the ID stack is balanced on this path too.
    if (!m->has_save_path) return;
    ImGui::Dummy(ImVec2(0, 4));
  }
  if (!m->has_save_path) return;
  // Opens the file again on every draw, so the row follows a save that appears or disappears while
  // the page is open.
  const SaveLine line = save_line(m);
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(theme_colour(t.text_muted), "%s", T("Save"));
  ImGui::SameLine(76);
  if (line.size < 0) {
    ImGui::TextColored(theme_colour(t.text_muted), "%s", T("no save yet"));
  } else {
    // What is left of the line after the two buttons, their spacing and a gap. When nothing is
    // left the name is drawn uncut instead of as a bare "…".
    const float room = ImGui::GetContentRegionAvail().x - spacing - 168 - t.label_gap;
    const std::string name = room > 0 ? shorten_right(line.file_name, room) : line.file_name;
    ImGui::TextUnformatted(name.c_str());
  }
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - (168 + spacing));
  ImGui::PushID("save_row");
  if (ImGui::Button("Import", ImVec2(84, 30))) save_row_import(m);
  ui_item_mark("save/import");
  ImGui::SameLine(0, spacing);
  // Fixed before the button is drawn, so that BeginDisabled and EndDisabled stay paired even if
  // the click removes the file.
  const bool can_clear = line.size >= 0;
  if (!can_clear) ImGui::BeginDisabled();
  if (ImGui::Button(T("Clear"), ImVec2(84, 30))) launcher_model_clear_sram(m);
  if (!can_clear) ImGui::EndDisabled();
  ui_item_mark("save/clear", can_clear ? "enabled" : "disabled");
  ImGui::PopID();
}

// Draws one card from saved positions: picture at the left, checkbox, name and block count beside
// it, then the row of blocks and the two buttons. The ID pushed from `c` keeps the equal labels of
// two cards apart.
void draw_memcard_slot(LauncherModel *m, const LauncherTheme &t, int c) {
  ImGui::PushID(c);
  const unsigned mask = launcher_model_memcard_blocks_used(m, c);
  const int used = memcard_used_blocks(mask);
  const bool tall = launcher_frame().save_fill_h;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // The default box has the 37:41 shape used below: 108 * 37 / 41 is 97.46.
  float box_h = 108, box_w = 97.46f;
  if (tall) {
    // Aims at a picture half the available width, while 110 of the height is held back for the
    // rows below. With 276x400 available the height is 152.9 and the width 138; the limits are 92
    // and 200.
    box_h = std::clamp(std::min(avail.x * 0.5f * 41 / 37, avail.y - 110), 92.0f, 200.0f);
    box_w = box_h * 37 / 41;
  }
  const ImVec2 top = ImGui::GetCursorPos();
  if (texture_ok(launcher_frame().memcard)) {
    // With a texture the width follows its own aspect, so 37:41 shapes just the empty placeholder.
    box_w = box_h * launcher_frame().memcard.width / launcher_frame().memcard.height;
    ImGui::Image(tex_id(launcher_frame().memcard), ImVec2(box_w, box_h));
  } else {
    ImGui::Dummy(ImVec2(box_w, box_h));
  }
  const float x = top.x + box_w + 14;
  ImGui::SetCursorPos(ImVec2(x, top.y));
  // The checkbox works on a local copy; the setting changes through the model's toggle, called on
  // the frame of the click.
  bool on = m->settings.memcard_enabled[c] != 0;
  if (ImGui::Checkbox(T("Enabled"), &on)) launcher_model_toggle_memcard(m, c);
  ImGui::SetCursorPos(ImVec2(x, top.y + ImGui::GetFrameHeight() + 10));
  char name[40];
  if (m->settings.memcard_path[c][0]) snprintf(name, sizeof name, "%s", file_part(m->settings.memcard_path[c]));
  else snprintf(name, sizeof name, "%s %d", T("Memory Card"), c + 1);
  ImGui::TextColored(theme_colour(m->settings.memcard_enabled[c] ? t.accent : t.text_muted), "%s", name);
  ImGui::SetCursorPos(ImVec2(x, ImGui::GetCursorPosY() + 6));
  ImGui::TextColored(theme_colour(t.text_muted), "%d / 15", used);
  ImGui::SetCursorPos(ImVec2(top.x, top.y + box_h + 14));
  // Fifteen squares with fourteen gaps of 4 take 15 * s + 56. At a width of 276 each square is
  // 14.67; at 56 or less `s` is not positive and the loop draws nothing.
  const float s = std::min(18.0f, (ImGui::GetContentRegionAvail().x - 56) / 15);
  const float alpha = m->settings.memcard_enabled[c] ? 1.0f : 0.4f * ImGui::GetStyle().Alpha;
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  for (int i = 0; i < 15 && s > 0; ++i) {
    const ImVec2 a(p.x + i * (s + 4), p.y), b(a.x + s, a.y + s);
    dl->AddRectFilled(a, b, theme_u32((mask >> i) & 1u ? t.accent : t.control, alpha), 3);
    dl->AddRect(a, b, theme_u32(t.border, alpha), 3);
  }
  // Draw-list shapes take no layout space, so this item reserves the row they cover.
  ImGui::Dummy(ImVec2(std::max(0.0f, 15 * s + 56), std::max(0.0f, s)));
  // In a tall card the filler takes all the remaining height but the 32 of the buttons, which puts
  // them at the bottom edge; it is at least 16.
  ImGui::Dummy(ImVec2(0, tall ? std::max(16.0f, ImGui::GetContentRegionAvail().y - 32) : 16));
  const float bw = (ImGui::GetContentRegionAvail().x - t.item_spacing) / 2;
  if (ImGui::Button(T("Browse"), ImVec2(bw, 32)))
    pick_into_port(m, c, "Select memory card image", {"*.mcd", "*.mcr", "*.mc"}, "PS1 memory card (.mcd .mcr .mc)",
                   launcher_model_set_memcard_path);
  ImGui::SameLine(0, t.item_spacing);
  if (ImGui::Button(T("New"), ImVec2(bw, 32))) {
    PickRequest r;
    r.kind = kPickSave;
    r.title = "Create new memory card";
    r.patterns = {"*.mcd", "*.mcr", "*.mc"};
    r.filter_label = "PS1 memory card (.mcd)";
    // Captures by value, because the request is moved away and this function's locals are gone
    // once it returns.
    r.done = [m, c](const char *path) {
      if (path) launcher_model_new_memcard(m, c, path);
    };
    ui_pick(m, std::move(r));
  }
  ImGui::PopID();
}

// A profile with save_kind 2 gets memory-card slots; any other, or no profile, gets one card with
// the save row.
void panel_save_draw(LauncherModel *m, const LauncherTheme *tp) {
  const LauncherTheme &t = *tp;
  if (!m->profile || m->profile->save_kind != 2) {
    if (begin_card_auto_y("save", 0)) {
      eyebrow_tracked(T("SAVES"));
      draw_save_row(m, t);
    }
    // Runs whatever begin_card_auto_y returned; a false result skips just the contents.
    end_card_auto_y();
    return;
  }
  const int cards = m->profile->memcard_count == 1 ? 1 : 2;
  const float W = ImGui::GetContentRegionAvail().x, gap = t.item_spacing;
  // Counts 300-wide cards with a gap between them. With a gap of 8, a width of 620 gives 2 and the
  // cards stand side by side; 600 gives 1 and the second goes below the first.
  const int fit = (int)((W + gap) / (300 + gap));
  float card_w = 300;
  bool side_by_side = true;
  if (fit <= 1 || cards == 1) {
    card_w = std::min(W, 300.0f);
    side_by_side = cards == 2 && 2 * card_w + gap <= W;
  }
  // The flag asks for cards that fill the height, and is dropped when 180 or less is left. The
  // result is written back because draw_memcard_slot reads the same flag.
  if (launcher_frame().save_fill_h) launcher_frame().save_fill_h = ImGui::GetContentRegionAvail().y > 180;
  const bool tall = launcher_frame().save_fill_h;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  for (int c = 0; c < cards; ++c) {
    if (c == 1) {
      if (side_by_side) ImGui::SameLine(0, gap);
      else ImGui::Dummy(ImVec2(0, gap));
    }
    char outer[16], inner[16];
    snprintf(outer, sizeof outer, "mcc%d", c);
    snprintf(inner, sizeof inner, "mcp%d", c);
    if (tall) {
      ImGui::BeginChild(outer, ImVec2(card_w, ImGui::GetContentRegionAvail().y), false, kLayoutChild);
      ImGui::BeginChild(inner, ImVec2(0, 0), true,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | kLayoutChild);
      draw_memcard_slot(m, t, c);
      ImGui::EndChild();
      ImGui::EndChild();
    } else {
      begin_child_auto_y(outer, card_w);
      begin_card_auto_y(inner, 0);
      draw_memcard_slot(m, t, c);
      end_card_auto_y();
      end_child_auto_y();
    }
  }
  ImGui::PopStyleColor();
  // The request holds for one draw, so it has to be set again before the next.
  launcher_frame().save_fill_h = false;
}

// The model offers a toggle, not a setter, so choosing the entry already current must do nothing;
// otherwise it would switch the pak to the other kind.
void pak_kind_picker(LauncherModel *m, int port, float width) {
  ImGui::PushID("pak");
  const int cur = launcher_model_tpak_enabled(m, port) ? 1 : 0;
  ImGui::SetNextItemWidth(width);
  if (ImGui::BeginCombo("##pakkind", T(kPakKinds[cur].name))) {
    for (int k = 0; k < 2; ++k)
      if (ImGui::Selectable(T(kPakKinds[k].name), k == cur) && k != cur) launcher_model_toggle_tpak(m, port);
    ImGui::EndCombo();
  }
  ImGui::PopID();
}

// Takes the cartridge out but keeps the pak. The check follows the clear, so a pak left disabled
// by it is switched on again and its card stays on the page, now empty.
void pak_remove(LauncherModel *m, int p) {
  launcher_model_clear_tpak(m, p);
  if (!launcher_model_tpak_enabled(m, p)) launcher_model_toggle_tpak(m, p);
}

// Everything is placed relative to the origin `o`, since picture_box may advance the cursor by
// less than its box. A port is in one of three states: no cartridge, a path whose cartridge is not
// valid, or a valid one.
void pak_body_transfer(LauncherModel *m, const LauncherTheme &t, int p) {
  const ImVec2 o = ImGui::GetCursorPos();
  picture_box(launcher_frame().tpak, 88, 112);
  const float x = o.x + 100;
  const bool has_cart = m->settings.tpak_rom_path[p][0] != 0;
  const bool valid = has_cart && m->tpak[p].valid;
  ImGui::SetCursorPos(ImVec2(x, o.y));
  // Kinds 1 to 4 select a coloured picture; an invalid cartridge or another kind falls back to 0.
  const int colour = valid && m->tpak[p].info.kind >= 1 && m->tpak[p].info.kind <= 4 ? m->tpak[p].info.kind : 0;
  picture_box(launcher_frame().cart[colour], 28, 28);
  // Adding the cursor's offset gives the width counted from `o.x`, wherever the cursor stands,
  // capped at 420. For 350 the button column `c` is 250 and the text, 32 further in, gets 218.
  const float b = std::min(420.0f, ImGui::GetContentRegionAvail().x + (ImGui::GetCursorPosX() - o.x));
  const float c = std::max(80.0f, b - 100), tw = c - 32;
  char line1[384], line2[384];
  char top[160], bottom[160];
  if (has_cart) {
    // The file name stands in when the cartridge is not valid or carries no title.
    const char *title = valid && m->tpak[p].info.title[0] ? m->tpak[p].info.title : file_part(m->settings.tpak_rom_path[p]);
    snprintf(top, sizeof top, "%s", title);
    if (!valid) snprintf(bottom, sizeof bottom, "%s", T("No save data"));
    else if (m->tpak[p].info.id[0])
      snprintf(bottom, sizeof bottom, "%s  ·  ID %s", m->tpak[p].info.save_summary, m->tpak[p].info.id);
    else snprintf(bottom, sizeof bottom, "%s", m->tpak[p].info.save_summary);
  } else {
    snprintf(top, sizeof top, "%s", T("Empty"));
    snprintf(bottom, sizeof bottom, "%s", T("No cartridge"));
  }
  elide_left(top, tw, line1, sizeof line1);
  elide_left(bottom, tw, line2, sizeof line2);
  const ImVec4 col = theme_colour(has_cart ? t.text : t.text_muted);
  ImGui::SetCursorPos(ImVec2(x + 32, o.y + 2));
  ImGui::TextColored(col, "%s", line1);
  ImGui::SetCursorPos(ImVec2(x + 32, o.y + 2 + ImGui::GetTextLineHeight() + 4));
  ImGui::TextColored(has_cart ? theme_colour(t.text) : col, "%s", line2);
  ImGui::SetCursorPos(ImVec2(x, o.y + 48));
  if (ImGui::Button(T(has_cart ? "Change cartridge..." : "Insert cartridge..."), ImVec2(c, 28)))
    pick_into_port(m, p, "Select Game Boy cartridge", {"*.gb", "*.gbc"}, "Game Boy cartridge (.gb .gbc)",
                   launcher_model_set_tpak_rom);
  if (has_cart) {
    ImGui::SetCursorPos(ImVec2(x, o.y + 80));
    if (ImGui::Button(T("Remove"), ImVec2(c, 26))) pak_remove(m, p);
  }
  // Moves below the 112-high picture and the buttons beside it, so the card keeps this height with
  // or without a cartridge. The save rows after it need a cartridge.
  ImGui::SetCursorPos(ImVec2(o.x, o.y + 122));
  if (!has_cart) return;
  ImGui::TextColored(theme_colour(t.text_muted), "%s", T("Battery save"));
  char save[384];
  elide_left(m->settings.tpak_save_path[p][0] ? file_part(m->settings.tpak_save_path[p]) : T("Default (runtime chooses)"),
             b, save, sizeof save);
  ImGui::TextUnformatted(save);
  const float bw = (b - t.item_spacing) / 2;
  if (ImGui::Button(T("Browse save..."), ImVec2(bw, 26)))
    pick_into_port(m, p, "Select battery save", {"*.srm"}, "Game Boy battery save (.srm)",
                   launcher_model_set_tpak_save);
  ImGui::SameLine(0, t.item_spacing);
  if (ImGui::Button(T("Use default"), ImVec2(bw, 26))) launcher_model_set_tpak_save(m, p, "");
}

void draw_pak_card(LauncherModel *m, const LauncherTheme &t, int p, float w) {
  // Refers to the constant table, so it stays usable when a button in the body changes the port's
  // pak during this draw.
  const PakKind &kind = pak_kind_at(m, p);
  char outer[16], inner[16];
  snprintf(outer, sizeof outer, "pk%d", p);
  snprintf(inner, sizeof inner, "pak%d", p);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  begin_child_auto_y(outer, w);
  // Popped once the outer child has begun, so the transparent background does not reach the card
  // inside it.
  ImGui::PopStyleColor();
  begin_card_auto_y(inner, w);
  ImGui::PushID(p);
  char title[96];
  // Ports count from 0 and players from 1: untranslated, port 0 reads "PLAYER 1 - TRANSFER PAK"
  // after upper_ascii.
  snprintf(title, sizeof title, "%s %d - %s", T("PLAYER"), p + 1, T(kind.name));
  eyebrow_tracked(upper_ascii(title).c_str());
  if (kind.body) kind.body(m, t, p);
  ImGui::PopID();
  end_card_auto_y();
  end_child_auto_y();
}

void panel_tpak_draw(LauncherModel *m, const LauncherTheme *tp) {
  const LauncherTheme &t = *tp;
  const int ports = launcher_model_pak_ports(m);
  if (ports <= 0) return;
  // The ports to show are gathered before any card is drawn, so a pak switched off by a card does
  // not shift this frame's columns.
  int list[4], n = 0;
  for (int p = 0; p < ports && p < 4 && n < 4; ++p)
    if (pak_kind_at(m, p).body) list[n++] = p;
  if (!n) return;
  const float W = ImGui::GetContentRegionAvail().x, gap = t.label_gap;
  // The return above ensures n is at least 1, which std::clamp needs for its upper limit. With a
  // width of 620 and a gap of 8, three cards get 2 columns of 306 and the third starts a new row;
  // a width of 200 still gives 1 column.
  const int cols = std::clamp((int)((W + gap) / (300 + gap)), 1, n);
  float w = (W - (cols - 1) * gap) / cols;
  if (w < 1) w = W;
  for (int i = 0; i < n; ++i) {
    if (i % cols) ImGui::SameLine(0, gap);
    else if (i) ImGui::Dummy(ImVec2(0, gap));
    draw_pak_card(m, t, list[i], w);
  }
}
