// The launcher's controller pages: the dashboard's controller panel with
// its player tabs and player cards (pad picture, pad modes, input source,
// Configure, the connection indicator and the pak picker, with the pak
// card beside or below it), and the controller configuration page (input
// source with the pad profile buttons, dead zone, controller pak, the
// binding grid with capture, auto map and reset).
#pragma once

#include <string>

struct LauncherModel;
struct LauncherTheme;
struct LauncherPadInfo;
struct LauncherTexture;

// A bordered section child whose height follows its content.
bool begin_section(const char *id, float width = 0);
void end_section();

// Opens a binding grid's cell for `input`: the next table column, the
// input's ID pushed, its name muted and the cursor past a name column of
// width w.
void begin_bind_cell(const LauncherTheme *t, int input, const char *name, float w);
// The key buttons' width in a grid of `cols` columns, each a name column of
// `name_w` and `slots` buttons (6 apart) and 16 pixels to the next column:
// `wanted`, or narrower (not below 72) so that every column fits the width
// left on the line with its cell padding.
float bind_button_width(float wanted, float name_w, int slots, int cols);
// A waiting button's words, or "[ press... ]" where a button of `width`
// has no room for them.
const char *bind_waiting_label(const char *words, float width);

// One entry of the gamepad part of the source list.
struct SourceCandidate {
  std::string guid;
  std::string name;
  int id = 0;
  bool connected = false;
};
// The gamepad entries the source list offers player p: the player's
// current pad, then every connected pad with a GUID, each GUID once, at
// most 32; "Gamepad" or an empty name reads "Controller".
int source_candidates(const LauncherModel *model, int player, SourceCandidate out[32]);
// True when another visible player has a gamepad source with that GUID.
bool source_taken_by_other(const LauncherModel *model, int player, const std::string &guid);

// The player card's title: "PLAYER %d"; for player 1 while netplay is on,
// "PLAYER %d / NETPLAY" with the local player's seat number (translated).
std::string player_card_title(const LauncherModel *model, int player);
// The local player's seat + 1 from the host's netplay table: the accepted
// launch record's seat, else the seat (or list index when negative) of the
// room member named as the local player; 1 when neither answers.
int netplay_seat_number(const LauncherModel *model);

void panel_controller_draw(LauncherModel *model, const LauncherTheme *theme);
void draw_player_panel(LauncherModel *model, const LauncherTheme *theme, int player, float width);
void draw_source_selectables(LauncherModel *model, int player);

void panel_controller_config_draw(LauncherModel *model, const LauncherTheme *theme);
void draw_controller_config_view(LauncherModel *model, const LauncherTheme *theme);

// Labels of host-kept pad codes: SDL's button string with "back" as
// "select" and the stick and shoulder names shortened; 1..99 buttons,
// 100..999 axes with a sign, 1000+ chords of buttons joined by " + ".
std::string settings_pad_button_label(int button);
void settings_pad_label(int code, char *out, size_t size);
// The motion meter's output for a gyro rate (rad/s) and a sensitivity:
// -128 x rate x sensitivity, within -1536..1536.
float gyro_meter_output(float rate, float sensitivity);
// An auto map of the binding grid is running (pad navigation stays off),
// the grid row it waits on, its start for a player (0-based) and its end.
bool controller_automap_running();
int controller_automap_index();
void controller_automap_start(int player);
void controller_automap_stop();
