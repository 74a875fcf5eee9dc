// The program's message box: modal, one OK button, over a window of this
// program that the player drives. A box opens only over such a window (the
// owner, registered by whoever opens it) and never in a scripted run: a
// start before any window, a test, or a run that a script drives says what
// it has to say on standard error alone (the callers print it there
// whether or not a box opens), so nothing ever waits on a window nobody
// sees.
//
// On X11 the box is a window of its own (services/message_box_x11.cpp):
// its title is UTF-8 in WM_NAME and _NET_WM_NAME of type UTF8_STRING,
// WM_CLASS is the owner's, and it is a dialog transient for the owner. On
// another video driver SDL's own box serves.
#pragma once

struct SDL_Window;

enum class MessageBoxKind { kError, kWarning, kInformation };

// The window boxes open over; null when the program has none open. A
// window's opener registers it once it shows and, before it goes, puts back
// the one it found.
void message_box_set_owner(SDL_Window *window);
SDL_Window *message_box_owner();

// A run driven by a script (--script): no box opens in it.
void message_box_set_scripted(bool scripted);

// Whether a box would open now: an owner window, not scripted, and a video
// driver that shows windows (not "dummy" or "offscreen").
bool message_box_may_open();

// Shows the box when message_box_may_open() and returns once it is closed:
// true when a box was shown. Prints nothing.
bool message_box_show(MessageBoxKind kind, const char *title, const char *text);

// Tests: stands in for the box itself (the rules above still decide whether
// it is called); null puts the real box back. True from it counts as shown.
using MessageBoxShowHook = bool (*)(MessageBoxKind kind, const char *title, const char *text, SDL_Window *owner);
void message_box_set_show_hook(MessageBoxShowHook hook);
