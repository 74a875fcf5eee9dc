// The message box as an X11 window of its own (see services/message_box.h).
#pragma once

struct SDL_Window;

// Shows the box over `owner`, an SDL window on the X11 driver, on the
// owner's display; with no owner, centred on the display DISPLAY names.
// Returns once it is closed (OK, Return, Escape, Space or the window
// manager's close): true. False, with nothing shown, when the owner is no
// X11 window, no display is named, or the display does not answer or takes
// neither a window nor a font.
bool message_box_x11_show(const char *title, const char *text, SDL_Window *owner);
