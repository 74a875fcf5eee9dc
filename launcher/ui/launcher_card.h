// Bordered cards that size their height to their content: Dear ImGui 1.86
// has no auto-resizing child, so these wrap begin_child_auto_y with the
// window padding of a bordered child and draw the border after it.
#pragma once

bool begin_card_auto_y(const char *id, float width);
void end_card_auto_y();
