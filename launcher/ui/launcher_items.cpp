// The item registry (see launcher_items.h).
#include "launcher/ui/launcher_items.h"

#include <map>

namespace {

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
  auto it = r.items.find(id);
  if (it != r.items.end()) return &it->second;
  for (auto &l : r.lists)
    for (const UiItem &i : l.second)
      if (i.label == id) return &i;
  return nullptr;
}
