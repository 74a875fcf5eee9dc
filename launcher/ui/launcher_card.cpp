// Bordered cards of content height over the widget kit's auto-height child.
#include "launcher/ui/launcher_card.h"

#include <imgui.h>

#include "launcher/ui/launcher_widgets.h"

bool begin_card_auto_y(const char *id, float width) {
  return begin_child_auto_y(id, width, ImGuiWindowFlags_AlwaysUseWindowPadding);
}

void end_card_auto_y() {
  end_child_auto_y();
  const ImGuiStyle &s = ImGui::GetStyle();
  ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                      ImGui::GetColorU32(ImGuiCol_Border), s.ChildRounding, 0, s.ChildBorderSize);
}
