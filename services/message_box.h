// The program's message box: modal, one OK button, for a player who can
// answer it. It opens over a window of this program that the player drives
// (the owner, registered by whoever opens it) or, in the program's own run
// on a desktop (message_box_set_desktop_run), with no window of the
// program's at all: a start-up failure before the game's window, or after
// the launcher's closed, is shown all the same. It never opens in a
// scripted run or with a video driver that shows nothing ("dummy",
// "offscreen", in SDL_VIDEODRIVER or as the driver SDL chose): a test, or a
// run that a script drives, says what it has to say on standard error alone
// (the callers print it there first, whether or not a box opens), so
// nothing ever waits on a window nobody sees.
//
// On X11 the box is a window of its own (services/message_box_x11.cpp):
// its title is UTF-8 in WM_NAME and _NET_WM_NAME of type UTF8_STRING, it is
// a dialog, with the owner's WM_CLASS and transient for it when there is
// one. On another video driver SDL's own box serves.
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

// The program's own run (its start-up calls this once the command line is
// read, and again with false when it ends): a box may then open with no
// owner window, on the display DISPLAY or WAYLAND_DISPLAY names. Outside it
// (a library's caller, a test) a box needs an owner.
void message_box_set_desktop_run(bool desktop);

// Whether a box would open now: not scripted, a video driver that shows
// windows, and an owner window or a desktop run with a display named. A
// display that does not answer still takes no box (message_box_show then
// returns false).
bool message_box_may_open();

// Shows the box when message_box_may_open() and returns once it is closed:
// true when a box was shown. Prints nothing.
bool message_box_show(MessageBoxKind kind, const char *title, const char *text);

// Tests: stands in for the box itself (the rules above still decide whether
// it is called); null puts the real box back. True from it counts as shown.
// `owner` is null for a box of a desktop run with no window.
using MessageBoxShowHook = bool (*)(MessageBoxKind kind, const char *title, const char *text, SDL_Window *owner);
void message_box_set_show_hook(MessageBoxShowHook hook);
