#include "launcher/ui/launcher_modal_queue.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

namespace {

struct Waiting {
  std::string name;
  ImGuiID id;      // its popup id, as the asking window names it
  int last_frame;  // the frame it last asked
};
std::vector<Waiting> s_queue;

// A popup at this level that the queue does not hold, still drawn: it
// keeps the screen until it closes.
bool other_popup_showing(ImGuiID self) {
  ImGuiContext &g = *GImGui;
  const int level = g.BeginPopupStack.Size;
  if (g.OpenPopupStack.Size <= level) return false;
  const ImGuiPopupData &p = g.OpenPopupStack[level];
  if (p.PopupId == self) return false;
  for (const Waiting &w : s_queue)
    if (w.id == p.PopupId) return false;
  // Opened this frame or the last, or its window drawn: alive. A popup
  // nobody begins any more is left to Dear ImGui.
  if (p.OpenFrameCount >= g.FrameCount - 1) return true;
  return p.Window && (p.Window->Active || p.Window->WasActive);
}

}  // namespace

bool modal_turn(const char *name, bool wanted) {
  const int frame = ImGui::GetFrameCount();
  // Whoever did not ask in the last frame nor in this one has gone (and a
  // frame count from the future is from an earlier Dear ImGui context).
  s_queue.erase(std::remove_if(s_queue.begin(), s_queue.end(),
                               [frame](const Waiting &w) { return w.last_frame < frame - 1 || w.last_frame > frame; }),
                s_queue.end());
  auto it = std::find_if(s_queue.begin(), s_queue.end(), [name](const Waiting &w) { return w.name == name; });
  if (!wanted) {
    if (it != s_queue.end()) s_queue.erase(it);
    return false;
  }
  if (it == s_queue.end()) {
    s_queue.push_back({name, 0, frame});
    it = s_queue.end() - 1;
  }
  it->id = ImGui::GetID(name);
  it->last_frame = frame;
  if (it != s_queue.begin()) return false;
  return !other_popup_showing(it->id);
}

std::vector<std::string> modal_queue_names() {
  std::vector<std::string> out;
  for (const Waiting &w : s_queue) out.push_back(w.name);
  return out;
}

void modal_queue_reset() { s_queue.clear(); }
