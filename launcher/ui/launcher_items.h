// The item registry: what the pages drew, by id, with its rectangle and the
// text it showed. Single widgets (PLAY, the header's page buttons, a browse
// or clear button) are items by id; a page's rows are a list of items in the
// order it drew them ("display", "audio", "hotkeys"). The debug script
// (RUR_SCRIPT's "item:<id>") and the tests find widgets through it.
#pragma once

#include <string>
#include <vector>

#include <imgui.h>

struct ImGuiWindow;

struct UiItem {
  std::string label;  // the id, or the row's label in a list
  ImVec2 min, max;
  std::string shows;  // the text it showed: a closed list, a button, "on"/"off", "enabled"/"disabled"
  int frame = -1;     // Dear ImGui's frame count when ui_item_mark recorded it
};

// The item of an id (made empty, a zero rectangle, when it was never drawn),
// and the one of an id with an index ("header/3").
UiItem &ui_item(const char *id);
UiItem &ui_item(const char *id, int index);
// Records the last drawn Dear ImGui item under an id.
void ui_item_mark(const char *id, const char *shows = "");
// The middle of an item's rectangle.
ImVec2 ui_item_middle(const char *id);
// Forgets every item whose id begins with `prefix` ("" forgets them all).
void ui_items_forget(const char *prefix);
// A list of items, refilled by the page that draws it.
std::vector<UiItem> &ui_items(const char *list);
// A list's labels, and its items' middles, in drawing order.
std::vector<std::string> ui_item_labels(const char *list);
std::vector<ImVec2> ui_item_middles(const char *list);
// An item by id or, in any list, by its label; null when none was drawn.
const UiItem *ui_find(const std::string &id);
// Records under `id` whether the window `body` (a page's body, or a modal)
// and the child windows and tables drawn inside it show all they hold:
// "fits", else each window that scrolls ("scrolls: <name> (<n> px)",
// "scrolls sideways: ..."), hides what runs past its edge without a scroll
// bar ("cut at the right: ...", "cut at the bottom: ...", also a table
// column's "<window> table column <n>"), or stands past the display's edge
// ("past the window's edge: ..."), joined by "; ". The item's rectangle is
// the body's visible part. A null body records nothing shown ("").
void ui_item_record_fit(const char *id, ImGuiWindow *body);
