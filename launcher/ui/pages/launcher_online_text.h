// The text pieces the online pages share: muted, coloured and wrapped lines,
// and text from outside (a peer, the server) in display form.
#pragma once

#include <cstring>
#include <string>

#include <imgui.h>

#include "launcher/online/launcher_emoji_text.h"
#include "launcher/ui/launcher_theme.h"

namespace online_text {

inline void muted(const LauncherTheme *t, const char *text) {
  ImGui::TextColored(theme_colour(t->text_muted), "%s", text);
}
inline void coloured(const LauncherColor &c, const char *text) { ImGui::TextColored(theme_colour(c), "%s", text); }
// Wrapped `wrap_at` pixels from the cursor, or at the window's edge when 0.
inline void wrapped_in(const LauncherColor &c, const char *text, float wrap_at) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(c));
  ImGui::PushTextWrapPos(wrap_at > 0 ? ImGui::GetCursorPosX() + wrap_at : 0);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}
// Text from outside in display form, cut to `capacity` bytes.
inline std::string shown(const char *text, size_t capacity) {
  std::string buf(capacity, '\0');
  emoji_display(text ? text : "", buf.data(), capacity);
  buf.resize(strlen(buf.c_str()));
  return buf;
}

}  // namespace online_text
