// The item registry (see launcher_items.h).
#include "launcher/ui/launcher_items.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include <imgui_internal.h>

namespace {

// Holds a process-wide record of widgets in two maps, single items by id and row lists by list
// name, which drawing code fills and lookups read back. ui_item_mark and ui_item_record_fit store
// the current frame's rectangle and text through ui_item, so ui_item_mark has to follow its widget
// directly, before another one is drawn. Lookups through ui_item or ui_items create what they do
// not find, while ui_find only reads. A rectangle stays until it is overwritten or forgotten, so
// an item's frame number tells how old it is.
struct Registry {
  std::map<std::string, UiItem> items;
  std::map<std::string, std::vector<UiItem>> lists;
};

Registry &registry() {
  static Registry r;
  return r;
}

}  // namespace

UiItem &ui_item(const char *id) {
  // A map keeps its nodes in place, so the returned reference survives later insertions and ends
  // only when ui_items_forget erases the item.
  UiItem &item = registry().items[id ? id : ""];
  if (item.label.empty() && id) item.label = id;
  return item;
}

UiItem &ui_item(const char *id, int index) {
  const std::string key = std::string(id ? id : "") + "/" + std::to_string(index);
  return ui_item(key.c_str());
}

void ui_item_mark(const char *id, const char *shows) {
  UiItem &item = ui_item(id);
  item.min = ImGui::GetItemRectMin();
  item.max = ImGui::GetItemRectMax();
  item.shows = shows ? shows : "";
  item.frame = ImGui::GetFrameCount();
}

void ui_items_forget(const char *prefix) {
  const std::string p = prefix ? prefix : "";
  auto &items = registry().items;
  // Keys are sorted, so those sharing the prefix lie together from lower_bound on: "header/" takes
  // "header/1" and "header/3" and stops at the first other key.
  for (auto it = items.lower_bound(p); it != items.end() && it->first.compare(0, p.size(), p) == 0;)
    it = items.erase(it);
}

ImVec2 ui_item_middle(const char *id) {
  const UiItem &item = ui_item(id);
  return ImVec2((item.min.x + item.max.x) / 2, (item.min.y + item.max.y) / 2);
}

std::vector<UiItem> &ui_items(const char *list) { return registry().lists[list ? list : ""]; }

std::vector<std::string> ui_item_labels(const char *list) {
  std::vector<std::string> out;
  for (const UiItem &i : ui_items(list)) out.push_back(i.label);
  return out;
}

std::vector<ImVec2> ui_item_middles(const char *list) {
  std::vector<ImVec2> out;
  for (const UiItem &i : ui_items(list)) out.emplace_back((i.min.x + i.max.x) / 2, (i.min.y + i.max.y) / 2);
  return out;
}

const UiItem *ui_find(const std::string &id) {
  Registry &r = registry();
  // Ids win over row labels; among equal labels the first row of the first list by name is
  // returned.
  auto it = r.items.find(id);
  if (it != r.items.end()) return &it->second;
  for (auto &l : r.lists)
    for (const UiItem &i : l.second)
      if (i.label == id) return &i;
  return nullptr;
}

namespace {

bool inside(const ImGuiWindow *w, const ImGuiWindow *body) {
  for (; w; w = w->ParentWindow) {
    if (w == body) return true;
    // A popup or tooltip opened from the body also has a parent window but stands on its own, so
    // the walk ends there.
    if (!(w->Flags & ImGuiWindowFlags_ChildWindow) || (w->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)))
      return false;
  }
  return false;
}

// A child's name is its parent's path, "/", its own id, "_" and its hash in
// eight hexadecimal digits.
std::string short_name(const ImGuiWindow *w) {
  const char *slash = strrchr(w->Name, '/');
  if (!slash) return w->Name;
  const std::string s = slash + 1;
  const size_t cut = s.rfind('_');
  // Nine is the underscore plus eight digits: "rows_1A2B3C4D" becomes "rows", while "a_b" stays
  // whole.
  return cut != std::string::npos && s.size() - cut == 9 ? s.substr(0, cut) : s;
}

}  // namespace

void ui_item_record_fit(const char *id, ImGuiWindow *body) {
  UiItem &item = ui_item(id);
  // Cleared before the null test, so a missing body cannot leave an earlier frame's verdict
  // behind.
  item.shows.clear();
  item.frame = ImGui::GetFrameCount();
  if (!body) return;
  item.min = body->InnerRect.Min;
  item.max = body->InnerRect.Max;
  std::string out;
  auto add = [&out](const char *what, const std::string &where, float by) {
    char more[32];
    snprintf(more, sizeof more, " (%.0f px)", by);
    out += (out.empty() ? "" : "; ") + std::string(what) + where + more;
  };
  ImGuiContext &g = *GImGui;
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  const ImRect r = body->Rect();
  // The largest overhang of the four edges, negative when all are inside: a right edge at 1290 in
  // a 1280 wide viewport gives 10.
  const float past = std::max({vp->Pos.x - r.Min.x, vp->Pos.y - r.Min.y, r.Max.x - vp->Pos.x - vp->Size.x,
                               r.Max.y - vp->Pos.y - vp->Size.y});
  if (past > 0.5f) add("past the window's edge: ", short_name(body), past);
  // Content past a window's edge is reachable through its scroll bar, and
  // cut where the window has none. Half a pixel of slack: sizes are
  // rounded to whole pixels.
  for (ImGuiWindow *w : g.Windows) {
    // A child wholly out of sight lays nothing out: its sizes are stale.
    if (!w->Active || w->SkipItems || !inside(w, body)) continue;
    if (w->ScrollMax.x > 0.5f)
      add(w->ScrollbarX ? "scrolls sideways: " : "cut at the right: ", short_name(w), w->ScrollMax.x);
    if (w->ScrollMax.y > 0.5f) add(w->ScrollbarY ? "scrolls: " : "cut at the bottom: ", short_name(w), w->ScrollMax.y);
  }
  // A table's column clips what runs past it, with no scroll bar.
  for (int n = 0; n < g.Tables.GetMapSize(); n++) {
    ImGuiTable *t = g.Tables.TryGetMapData(n);
    if (!t || t->LastFrameActive != g.FrameCount || !inside(t->OuterWindow, body)) continue;
    for (int c = 0; c < t->ColumnsCount; c++) {
      const ImGuiTableColumn &col = t->Columns[c];
      // The window may be narrower than the column's own clip, so the nearer edge counts.
      const float right = std::min(col.ClipRect.Max.x, t->OuterWindow->InnerClipRect.Max.x);
      // Frozen and unfrozen rows measure their content separately.
      const float content = std::max(col.ContentMaxXUnfrozen, col.ContentMaxXFrozen);
      if (col.IsEnabled && content > right + 0.5f)
        add("cut at the right: ", short_name(t->OuterWindow) + " table column " + std::to_string(c + 1),
            content - right);
    }
  }
  item.shows = out.empty() ? "fits" : out;
}
