// The standard in-game menu of the desktop host: its rows, the callbacks
// that answer them from g_config and live host state (handing unknown rows
// to the title), the configuration write-back and live re-application.
#include "host/runtime_menu.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/desktop_api.h"
#include "host/frame_blend.h"
#include "host/gl_presenter.h"
#include "host/input.h"
#include "host/audio_stream.h"
#include "host/sdl_compat.h"
#include "host/sdl_presenter.h"
#include "host/config_file.h"
#include "host/key_bindings.h"
#include "services/common_rtl.h"
#include "services/host_report.h"
#include "services/keybinds.h"
#include "services/osd.h"
#include "services/rewind.h"
#include "services/run_ahead.h"
#include "services/save_slots.h"
#include "services/savestate_menu.h"
#include "services/snapshot.h"

static RecompRuntimeUi *g_rtui;
static int32_t g_rt_state_slot = 1;   // 1..10
static uint64_t g_rt_quit_armed;      // SDL tick of the first "Close game" press plus 1, 0 when not armed

RecompRuntimeUi *RtMenu() { return g_rtui; }
void RtSetStateSlot(int32_t slot) { g_rt_state_slot = slot; }
uint64_t RtQuitArmed() { return g_rt_quit_armed; }

namespace {

constexpr size_t kRtItemCapacity = 64;
constexpr size_t kRtTitleRowMax = 56;

RecompRuntimeUiItem g_rt_items[kRtItemCapacity];
size_t g_rt_item_count;

bool s_uses_imgui;
// The configuration as last written by the menu, so a save writes only
// what changed, and as last applied, so the live hooks see each change.
HostConfig s_saved;
HostConfig s_applied;

LiveSettingsHook s_hooks[8];
int s_hook_count;

// The title's own row for a menu row: by address, or by equal id.
const RecompRuntimeUiItem *title_row(const RecompRuntimeUiItem *row) {
  if (!g_game || !g_game->menu_items || !row) return nullptr;
  const RecompRuntimeUiItem *items = g_game->menu_items;
  const uint64_t n = g_game->menu_item_count;
  if (row >= items && row < items + n) return row;
  if (!row->id) return nullptr;
  for (uint64_t i = 0; i < n; i++)
    if (items[i].id && strcmp(items[i].id, row->id) == 0) return &items[i];
  return nullptr;
}

const GameMenuCallbacks *title_callbacks() { return g_game ? g_game->menu_callbacks : nullptr; }

uint32_t window_flags() { return g_window ? SDL_GetWindowFlags(g_window) : 0; }

bool window_fixed() {
  return (window_flags() & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) != 0;
}

void set_fullscreen(bool on) {
  if (on)
    g_win_flags |= SDL_WINDOW_FULLSCREEN;
  else
    g_win_flags &= ~(uint32_t)SDL_WINDOW_FULLSCREEN;
  if (g_window) SdlSetWindowFullscreen(g_window, on);
}

int32_t clamp32(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

void mixer_volume_from_config() {
  g_config.Volume = clamp32(g_config.Volume, 0, 100);
  AudioStreamSetVolume(g_config.Volume);
}

// The keys the menu may have changed, by the field that sets each.
uint32_t changed_keys(const HostConfig &a, const HostConfig &b) {
  uint32_t w = 0;
  if (a.Fullscreen != b.Fullscreen) w |= kConfigUpdate_Fullscreen;
  if (a.Volume != b.Volume) w |= kConfigUpdate_Volume;
  if (a.WindowScale != b.WindowScale) w |= kConfigUpdate_WindowScale;
  if (a.IntegerScale != b.IntegerScale) w |= kConfigUpdate_IntegerScale;
  if (a.LinearFiltering != b.LinearFiltering) w |= kConfigUpdate_LinearFiltering;
  if (a.EnableAudio != b.EnableAudio) w |= kConfigUpdate_EnableAudio;
  if (a.FrameBlend != b.FrameBlend) w |= kConfigUpdate_FrameBlend;
  if (a.VSync != b.VSync) w |= kConfigUpdate_VSync;
  if (a.RunAhead != b.RunAhead) w |= kConfigUpdate_RunAhead;
  if (a.Enabled != b.Enabled || a.Depth != b.Depth || a.Interval != b.Interval) w |= kConfigUpdate_Rewind;
  if (a.DisplayAspect != b.DisplayAspect) w |= kConfigUpdate_DisplayAspect;
  if (strcmp(a.Renderer, b.Renderer) != 0) w |= kConfigUpdate_Renderer;
  if ((a.Shader == nullptr) != (b.Shader == nullptr) || (a.Shader && b.Shader && strcmp(a.Shader, b.Shader) != 0))
    w |= kConfigUpdate_Shader;
  return w;
}

// ---- The host's rows ----------------------------------------------------------

int32_t get_fullscreen() { return g_config.Fullscreen; }
void set_fullscreen_row(int32_t value) {
  g_config.Fullscreen = (uint8_t)clamp32(value, 0, 2);
  set_fullscreen(g_config.Fullscreen != 0);
  HostMarkConfigChanged(kConfigUpdate_Fullscreen);
}
// The scale follows the window's size, which a window manager may have
// changed since the last scale step: the whole multiple of the base size the
// window holds, counted as WindowLargestScale counts the screen's room.
void follow_window_size() {
  if (!g_window || (window_flags() & SDL_WINDOW_FULLSCREEN)) return;
  int w = 0, h = 0, bw = 0, bh = 0;
  SDL_GetWindowSize(g_window, &w, &h);
  WindowBaseSize(g_snes_width, &bw, &bh);
  if (w <= 0 || h <= 0 || bw <= 0 || bh <= 0) return;
  const int sx = (w + bw / 4) / bw, sy = (h + bh / 4) / bh;
  g_current_window_scale = (uint8_t)clamp32(sx < sy ? sx : sy, 1, 10);
}
int32_t get_window_scale() {
  follow_window_size();
  return (int32_t)g_current_window_scale;
}
void set_window_scale(int32_t value) {
  follow_window_size();
  if (g_window && !window_fixed()) ChangeWindowScale(clamp32(value, 1, 10) - (int)g_current_window_scale);
  g_config.WindowScale = g_current_window_scale;
}
bool window_scale_enabled() { return g_config.Fullscreen == 0; }
int32_t get_integer_scale() { return g_config.IntegerScale ? 1 : 0; }
void set_integer_scale(int32_t value) { g_config.IntegerScale = value != 0; }
int32_t get_linear_filter() { return g_config.LinearFiltering ? 1 : 0; }
void set_linear_filter(int32_t value) {
  g_config.LinearFiltering = value != 0;
  if (SDL_Texture *texture = SdlRenderer_Texture())
    SDL_SetTextureScaleMode(texture, g_config.LinearFiltering ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}
int32_t get_audio_enabled() { return g_config.EnableAudio ? 1 : 0; }
void set_audio_enabled(int32_t value) {
  g_config.EnableAudio = value != 0;
  mixer_volume_from_config();
}
int32_t get_volume() { return g_config.Volume; }
void set_volume(int32_t value) {
  g_config.Volume = clamp32(value, 0, 100);
  mixer_volume_from_config();
  HostMarkConfigChanged(kConfigUpdate_Volume);
}
int32_t get_state_slot() { return g_rt_state_slot; }
void set_state_slot(int32_t value) { g_rt_state_slot = clamp32(value, 1, 10); }

int act_resume() {
  recomp_runtime_ui_close(g_rtui);
  return 1;
}
int act_save_state() {
  snes_savestate_menu_save_slot(g_rt_state_slot - 1);
  recomp_runtime_ui_set_status(g_rtui, "State saved");
  return 0;
}
int act_load_state() {
  // A refused state leaves the game as it was; one of another game says so
  // on screen once the menu is closed.
  if (!RtlSaveLoad(0, g_rt_state_slot - 1))
    if (const char *why = rtl_snapshot_load_refusal()) snes_osd_push(why, 0);
  recomp_runtime_ui_close(g_rtui);
  return 1;
}
int act_reset() {
  host_report_breadcrumb("console reset");
  RtlReset(1);
  GameReset();
  recomp_runtime_ui_close(g_rtui);
  return 1;
}
int act_quit() {
  if (RtQuitPress(SDL_GetTicks64())) {
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    return 1;
  }
  recomp_runtime_ui_set_status(g_rtui, "Press again to quit");
  return 0;
}
bool never() { return false; }

// Where a row of the host's own stands: before the title's rows or after.
enum HostRowPlace { kStandardRow, kBeforeTitle, kAfterTitle };

// One row of the host's menu and what answers it. A standard row takes its
// text and range from the standard rows by its bit; a row of the host's
// own carries them in item. A row without a get, set or act hands that
// question to the title, as a row the host does not know does.
struct HostMenuRow {
  RecompRuntimeUiItem item;  // item.id keys the row
  HostRowPlace place;
  int standard_bit;
  int32_t (*get)();
  void (*set)(int32_t value);
  int (*act)();       // 1 when the menu closes
  bool (*enabled)();  // null: enabled
};

constexpr RecompRuntimeUiItem standard(const char *id) { return {id, nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr}; }
constexpr RecompRuntimeUiItem own(const char *id, const char *section, const char *label, const char *help) {
  return {id, section, label, help, kUiKindAction, 0, 0, 0, nullptr, 0, nullptr, nullptr};
}

const HostMenuRow kHostMenuRows[] = {
    {standard("display.fullscreen"), kStandardRow, 0, get_fullscreen, set_fullscreen_row, nullptr, nullptr},
    {standard("display.window_scale"), kStandardRow, 1, get_window_scale, set_window_scale, nullptr,
     window_scale_enabled},
    {standard("graphics.integer_scale"), kStandardRow, 4, get_integer_scale, set_integer_scale, nullptr, nullptr},
    {standard("graphics.linear_filter"), kStandardRow, 5, get_linear_filter, set_linear_filter, nullptr, nullptr},
    {standard("audio.enabled"), kStandardRow, 10, get_audio_enabled, set_audio_enabled, nullptr, nullptr},
    {standard("audio.volume"), kStandardRow, 11, get_volume, set_volume, nullptr, nullptr},
    {standard("system.resume"), kStandardRow, 12, nullptr, nullptr, act_resume, nullptr},
    {standard("system.save_state"), kStandardRow, 13, nullptr, nullptr, act_save_state, nullptr},
    {standard("system.load_state"), kStandardRow, 14, nullptr, nullptr, act_load_state, nullptr},
    {standard("system.reset"), kStandardRow, 15, nullptr, nullptr, act_reset, nullptr},
    {standard("system.state_slot"), kStandardRow, 21, get_state_slot, set_state_slot, nullptr, nullptr},
    {own("snes.hint.menu", "Controls", "Open this menu",
         "Esc on the keyboard. On a controller: the Guide / Home button, or Select + left stick click."),
     kBeforeTitle, -1, nullptr, nullptr, nullptr, never},
    {own("snes.hint.state", "Controls", "Quick save and load", "Shift + F1 to F10 saves, F1 to F10 loads (ten slots)."),
     kBeforeTitle, -1, nullptr, nullptr, nullptr, never},
    {own("snes.hint.reset", "Controls", "Reset", "Ctrl + R."), kBeforeTitle, -1, nullptr, nullptr, nullptr, never},
    {own("snes.hint.fullscreen", "Controls", "Fullscreen", "Alt + Enter."), kBeforeTitle, -1, nullptr, nullptr, nullptr,
     never},
    {own("snes.hint.turbo", "Controls", "Fast forward", "Hold Tab."), kBeforeTitle, -1, nullptr, nullptr, nullptr,
     never},
    {own("snes.hint.rewind", "Controls", "Rewind", "F12 (controller: Select + right stick click)."), kBeforeTitle, -1,
     nullptr, nullptr, nullptr, never},
    {own("snes.hint.pause", "Controls", "Pause", "Shift + P."), kBeforeTitle, -1, nullptr, nullptr, nullptr, never},
    {own("snes.quit", "System", "Close game", "Closes the game window. Press twice to confirm."), kAfterTitle, -1,
     nullptr, nullptr, act_quit, nullptr},
};

// ---- The Controls hints ---------------------------------------------------------
// The hints of the Controls page name the keys bound now, written in the
// catalogue's style above, so that the keys the catalogue names give its
// text byte for byte. A command with several keys lists them ("Ctrl + T or
// F5"); one with none says so and where a key is set. Plain Esc is left out:
// it opens this menu before any binding is looked up. The rewind hint names
// the pad gesture as configured ([Controller] RewindGesture); the menu's own
// gestures (Guide, Select + left stick click) and Esc have no setting, so the
// "Open this menu" hint keeps its text.

constexpr uint16_t kEscapeCode = 0x1b;  // SDLK_ESCAPE without modifiers
constexpr uint16_t kKeyModBits = kKeyMod_Alt | kKeyMod_Shift | kKeyMod_Ctrl;
constexpr int kStateSlotKeys = kKeys_Load_Last - kKeys_Load + 1;  // slots a Load or Save key can name

std::vector<uint16_t> keys_of(int cmd) {
  uint16_t codes[16];
  const int n = KeysBoundToCmd(cmd, codes, 16);
  std::vector<uint16_t> keys;
  for (int i = 0; i < n && i < 16; i++)
    if (codes[i] != kEscapeCode) keys.push_back(codes[i]);
  return keys;
}

// "A", "A or B", "A, B or C".
std::string key_list(const std::vector<uint16_t> &keys) {
  std::string text;
  for (size_t i = 0; i < keys.size(); i++) {
    if (i) text += i + 1 == keys.size() ? " or " : ", ";
    text += KeyCodeHintName(keys[i]);
  }
  return text;
}

std::string no_key(const char *key_row) {
  return std::string("No key bound (") + key_row + " in config.ini's [KeyMap]).";
}

// A pad gesture as the catalogue writes one ("Select + right stick click"),
// or "" when it is off.
std::string gesture_text(const PadGesture &g) {
  if (!g.configured) return "";
  static const struct {
    uint32_t bit;
    const char *name;
  } kButtons[] = {{kSnesPad_Select, "Select"}, {kSnesPad_Start, "Start"}, {kSnesPad_L, "L"},
                  {kSnesPad_R, "R"},           {kSnesPad_A, "A"},         {kSnesPad_B, "B"},
                  {kSnesPad_X, "X"},           {kSnesPad_Y, "Y"},         {kSnesPad_Up, "Up"},
                  {kSnesPad_Down, "Down"},     {kSnesPad_Left, "Left"},   {kSnesPad_Right, "Right"}};
  std::string text;
  auto add = [&text](const char *name) { text += (text.empty() ? "" : " + ") + std::string(name); };
  for (const auto &b : kButtons)
    if (g.mask & b.bit) add(b.name);
  if (g.extra & 0x80) add("left stick click");
  if (g.extra & 0x100) add("right stick click");
  if (g.extra & 0x20) add("Guide");
  return text;
}

// One kind of state key (Load or Save) over its slots: the slots in runs,
// each run a stretch of slots whose single keys follow one another with the
// same modifiers ("Shift + F1 to F10"), or one slot with its keys.
struct SlotRun {
  int first_slot, last_slot;  // 1-based
  std::string keys;
};
struct SlotKeys {
  std::vector<SlotRun> runs;
  int bound = 0;         // slots with a key
  bool regular = false;  // slots 1..bound have one key each, the rest none
};

SlotKeys slot_keys(int first_cmd) {
  std::vector<uint16_t> keys[kStateSlotKeys];
  SlotKeys out;
  int last_bound = 0;
  bool single = true;
  for (int s = 0; s < kStateSlotKeys; s++) {
    keys[s] = keys_of(first_cmd + s);
    if (keys[s].empty()) continue;
    out.bound++;
    last_bound = s + 1;
    single = single && keys[s].size() == 1;
  }
  out.regular = out.bound > 0 && out.bound == last_bound && single;
  for (int s = 0; s < kStateSlotKeys;) {
    if (keys[s].empty()) {
      s++;
      continue;
    }
    int end = s + 1;  // one past the run
    if (keys[s].size() == 1)
      while (end < kStateSlotKeys && keys[end].size() == 1 && keys[end][0] == keys[end - 1][0] + 1 &&
             (keys[end][0] & kKeyModBits) == (keys[s][0] & kKeyModBits))
        end++;
    std::string text;
    if (end - s >= 3) {
      text = KeyCodeHintName(keys[s][0]) + " to " + KeyCodeHintName(keys[end - 1][0] & ~kKeyModBits);
    } else {
      for (int k = s; k < end; k++) text += (k > s ? ", " : "") + key_list(keys[k]);
    }
    out.runs.push_back({s + 1, end, text});
    s = end;
  }
  return out;
}

std::string count_word(int n) {
  static const char *const kWords[] = {"zero",    "one",     "two",       "three",    "four",
                                       "five",    "six",     "seven",     "eight",    "nine",
                                       "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                       "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty"};
  return n >= 0 && n <= 20 ? kWords[n] : std::to_string(n);
}

// "Shift + F1 to F3 (slots 1 to 3), Ctrl + 5 (slot 5)".
std::string slot_runs_with_slots(const SlotKeys &k) {
  std::string text;
  for (const SlotRun &r : k.runs) {
    if (!text.empty()) text += ", ";
    text += r.keys;
    if (r.first_slot == r.last_slot)
      text += " (slot " + std::to_string(r.first_slot) + ")";
    else
      text += " (slots " + std::to_string(r.first_slot) + " to " + std::to_string(r.last_slot) + ")";
  }
  return text;
}

std::string state_hint() {
  const SlotKeys save = slot_keys(kKeys_Save), load = slot_keys(kKeys_Load);
  if (!save.bound && !load.bound) return "No keys bound (Save and Load in config.ini's [KeyMap]).";
  if (save.regular && load.regular && save.bound == load.bound) {
    // One key a slot from slot 1 on: the catalogue's form.
    auto keys = [](const SlotKeys &k) {
      std::string text;
      for (const SlotRun &r : k.runs) text += (text.empty() ? "" : ", ") + r.keys;
      return text;
    };
    return keys(save) + " saves, " + keys(load) + " loads (" + count_word(save.bound) +
           (save.bound == 1 ? " slot)." : " slots).");
  }
  return "Saves: " + (save.bound ? slot_runs_with_slots(save) : std::string("no key")) +
         ". Loads: " + (load.bound ? slot_runs_with_slots(load) : std::string("no key")) + ".";
}

std::string rewind_hint() {
  const std::vector<uint16_t> keys = keys_of(kKeys_Rewind);
  const std::string pad = gesture_text(*HostGesture(kHostGesture_Rewind));
  if (!keys.empty()) return key_list(keys) + (pad.empty() ? "." : " (controller: " + pad + ").");
  if (!pad.empty()) return "Controller: " + pad + ". " + no_key("Rewind");
  return "No key or controller gesture bound (Rewind in config.ini's [KeyMap], RewindGesture in [Controller]).";
}

// The hints whose keys can be rebound, by row id: either a command with
// the text before and after its keys, or a text of their own.
struct ControlHint {
  const char *id;
  int cmd;
  const char *key_row;  // its [KeyMap] name
  const char *before, *after;
  std::string (*text)();  // set for the hints of several commands or a gesture
};
const ControlHint kControlHints[] = {
    {"snes.hint.state", 0, nullptr, nullptr, nullptr, state_hint},
    {"snes.hint.reset", kKeys_Reset, "Reset", "", ".", nullptr},
    {"snes.hint.fullscreen", kKeys_Fullscreen, "Fullscreen", "", ".", nullptr},
    {"snes.hint.turbo", kKeys_Turbo, "Turbo", "Hold ", ".", nullptr},
    {"snes.hint.rewind", 0, nullptr, nullptr, nullptr, rewind_hint},
    {"snes.hint.pause", kKeys_Pause, "Pause", "", ".", nullptr},
};
constexpr size_t kControlHintCount = sizeof kControlHints / sizeof kControlHints[0];
// The texts the menu's rows point at, rewritten in place whenever the menu
// opens (a launcher hand-over may rebind keys while the game runs).
char s_control_hint_text[kControlHintCount][320];

std::string control_hint_text(const ControlHint &h) {
  if (h.text) return h.text();
  const std::vector<uint16_t> keys = keys_of(h.cmd);
  return keys.empty() ? no_key(h.key_row) : h.before + key_list(keys) + h.after;
}

void refresh_control_hints() {
  for (size_t i = 0; i < kControlHintCount; i++)
    snprintf(s_control_hint_text[i], sizeof s_control_hint_text[i], "%s",
             control_hint_text(kControlHints[i]).c_str());
}

// The row's help as the menu shows it: the text kept current for a hint
// that names keys, else the row's own.
const char *shown_help(const RecompRuntimeUiItem &item) {
  for (size_t i = 0; i < kControlHintCount; i++)
    if (strcmp(item.id, kControlHints[i].id) == 0) return s_control_hint_text[i];
  return item.help;
}

// The standard rows the host shows.
uint64_t host_standard_rows() {
  uint64_t bits = 0;
  for (const HostMenuRow &r : kHostMenuRows)
    if (r.place == kStandardRow) bits |= 1ull << r.standard_bit;
  return bits;
}

const HostMenuRow *host_row(const RecompRuntimeUiItem *row) {
  if (!row || !row->id) return nullptr;
  for (const HostMenuRow &r : kHostMenuRows)
    if (strcmp(r.item.id, row->id) == 0) return &r;
  return nullptr;
}

}  // namespace

int RtMenuUsesImGui() { return s_uses_imgui ? 1 : 0; }

int RtRegisterLiveSettingsHook(LiveSettingsHook hook) {
  if (!hook) return 0;
  for (int i = 0; i < s_hook_count; i++)
    if (s_hooks[i] == hook) return 1;
  if (s_hook_count >= (int)(sizeof s_hooks / sizeof s_hooks[0])) return 0;
  s_hooks[s_hook_count++] = hook;
  return 1;
}

void RtClearLiveSettingsHooks() { s_hook_count = 0; }

int RtEnsureMenu() {
  if (g_rtui) return 1;
  // The ImGui renderer needs an OpenGL context; without one (the dummy
  // video driver, no GL) the menu still opens, drawn by the software
  // renderer.
  s_uses_imgui = snes_rtmenu_gl_init() != 0;
  if (!s_uses_imgui) host_report_breadcrumb("in-game menu: no offscreen OpenGL renderer, using the software renderer");
  size_t n = 0;
  refresh_control_hints();
  for (const HostMenuRow &r : kHostMenuRows)
    if (r.place == kBeforeTitle) {
      g_rt_items[n] = r.item;
      g_rt_items[n++].help = shown_help(r.item);
    }
  if (g_game && g_game->menu_items)
    for (uint64_t i = 0; i < g_game->menu_item_count && i < kRtTitleRowMax; i++) g_rt_items[n++] = g_game->menu_items[i];
  for (const HostMenuRow &r : kHostMenuRows)
    if (r.place == kAfterTitle) g_rt_items[n++] = r.item;
  g_rt_item_count = n;

  RecompRuntimeUiDesc desc = {};
  desc.base.title = g_game ? g_game->display_name : nullptr;
  desc.base.subtitle = "SUPER NINTENDO";
  desc.base.theme_name = "snes";
  desc.base.accept_hint = "Enter / A";
  desc.base.back_hint = "Backspace / B";
  desc.base.get_value = RtGetValue;
  desc.base.set_value = RtSetValue;
  desc.base.run_action = RtRunAction;
  desc.base.is_enabled = RtIsEnabled;
  desc.base.save = RtSave;
  desc.base.visibility = RtVisibility;
  desc.standard_rows = host_standard_rows();
  desc.window_scale_max = 10;
  desc.state_slot_count = 10;
  desc.extra_rows = g_rt_items;
  desc.extra_row_count = g_rt_item_count;
  g_rtui = recomp_runtime_ui_create_standard(&desc);
  if (!g_rtui) {
    fprintf(stderr, "[menu] the in-game menu could not be created\n");
    snes_rtmenu_gl_shutdown();
    s_uses_imgui = false;
    return 0;
  }
  s_saved = g_config;
  s_applied = g_config;
  PadGestureConfigure(HostGesture(kHostGesture_MenuPad), nullptr, "Select+L3", "menu", "MenuGesture");
  *HostGesture(kHostGesture_MenuGuide) = PadGesture{0, 0x20, 1, 0};
  return 1;
}

void RtMenuShutdown() {
  recomp_runtime_ui_destroy(g_rtui);
  g_rtui = nullptr;
  snes_rtmenu_gl_shutdown();
  s_uses_imgui = false;
}

int RtGetValue(void *, const RecompRuntimeUiItem *row, int32_t *out) {
  if (!row || !out) return 0;
  if (const HostMenuRow *r = host_row(row); r && r->get) {
    *out = r->get();
    return 1;
  }
  const RecompRuntimeUiItem *t = title_row(row);
  const GameMenuCallbacks *cb = title_callbacks();
  return t && cb && cb->get_value ? cb->get_value(cb->user, t, out) : 0;
}

int RtSetValue(void *, const RecompRuntimeUiItem *row, int32_t value) {
  if (!row) return 0;
  if (const HostMenuRow *r = host_row(row); r && r->set) {
    r->set(value);
    return 1;
  }
  const RecompRuntimeUiItem *t = title_row(row);
  const GameMenuCallbacks *cb = title_callbacks();
  return t && cb && cb->set_value ? cb->set_value(cb->user, t, value) : 0;
}

int RtRunAction(void *, const RecompRuntimeUiItem *row) {
  if (!row) return 0;
  if (const HostMenuRow *r = host_row(row); r && r->act) return r->act();
  const RecompRuntimeUiItem *t = title_row(row);
  const GameMenuCallbacks *cb = title_callbacks();
  return t && cb && cb->run_action ? cb->run_action(cb->user, t) : 0;
}

int RtIsEnabled(void *, const RecompRuntimeUiItem *row) {
  if (!row) return 1;
  if (const HostMenuRow *r = host_row(row); r && r->enabled) return r->enabled() ? 1 : 0;
  const RecompRuntimeUiItem *t = title_row(row);
  const GameMenuCallbacks *cb = title_callbacks();
  if (t && cb && cb->is_enabled) return cb->is_enabled(cb->user, t) ? 1 : 0;
  return 1;
}

void RtSave(void *) {
  // Subsystems that re-configure on a change (their hooks) act at once.
  const HostConfig previous = s_applied;
  ApplyLiveSettings(&previous);
  if (OverlayModal()) SDL_ShowCursor();  // the menu keeps its pointer
  const uint32_t which = changed_keys(s_saved, g_config);
  if (!which) return;
  if (UpdateConfigFile(desktop_run().g_active_config_file, which)) {
    s_saved = g_config;
    return;
  }
  // The old file stays as it was; the next change tries again.
  recomp_runtime_ui_set_status(g_rtui, "Unable to write config file");
}

// The arm keeps the press's tick plus one, so a press in SDL's first
// millisecond (tick 0) arms too and the elapsed time never wraps.
int RtQuitPress(uint64_t now) {
  if (g_rt_quit_armed && now + 1 - g_rt_quit_armed <= 2999) return 1;
  g_rt_quit_armed = now + 1;
  return 0;
}

void RtVisibility(void *, int open) {
  g_rt_quit_armed = 0;
  if (open) refresh_control_hints();
}

void ApplyLiveSettings(const HostConfig *previous) {
  if (!previous) return;
  const HostConfig &now = g_config;
  s_applied = now;
  // 1. Fullscreen mode, and the cursor with it.
  if (now.Fullscreen != previous->Fullscreen) {
    set_fullscreen(now.Fullscreen != 0);
    PresenterShowCursor(now.Fullscreen ? 0 : 1);
  }
  // 2. Window size follows the scale while the size is automatic.
  const bool automatic = now.WindowSize.width == 0 || now.WindowSize.height == 0;
  if (automatic && !(window_flags() & SDL_WINDOW_FULLSCREEN) &&
      (now.WindowScale != previous->WindowScale || now.DisplayAspect != previous->DisplayAspect ||
       now.Fullscreen != previous->Fullscreen)) {
    if (now.WindowScale) g_current_window_scale = now.WindowScale > 10 ? 10 : now.WindowScale;
    if (g_window && !window_fixed()) ChangeWindowScale(0);
  }
  // 3. Swap interval, then the presenter takes the new settings.
  tarvex_opengl_set_vsync(OpenGlStartupSwapInterval(g_game));
  if (g_renderer_funcs.Reconfigure) g_renderer_funcs.Reconfigure();
  // 4-6. Frame blend, run-ahead and rewind.
  if (now.FrameBlend != previous->FrameBlend) FrameBlendConfigure();
  if (now.RunAhead != previous->RunAhead) snes_runahead_set_frames(now.RunAhead);
  if (g_game && g_game->rewind &&
      (now.Enabled != previous->Enabled || now.Depth != previous->Depth || now.Interval != previous->Interval)) {
    snes_rewind_set_defaults(now.Enabled, now.Depth, now.Interval);
    snes_rewind_shutdown();
    snes_rewind_configure();
  }
  // Anything else that follows a setting registers here.
  for (int i = 0; i < s_hook_count; i++) s_hooks[i](previous, &now);
  // 7. Key binds.
  KeybindsLoadForRun();
  // 8. Pads again when their seats or enables changed.
  bool pads = false;
  for (int i = 0; i < 8; i++)
    pads = pads || now.SourceP[i] != previous->SourceP[i] || now.EnableGamepad[i] != previous->EnableGamepad[i];
  if (!pads) return;
  for (GamepadSlot &s : g_gamepad) {
    if (s.gamepad) SDL_GameControllerClose(s.gamepad);
    else if (s.raw_joystick) SDL_JoystickClose(s.raw_joystick);
  }
  for (int i = 0; i < kGamepadSlots; i++) {
    g_gamepad[i] = GamepadSlot{};
    g_gamepad[i].instance_id = -1;
    g_gamepad[i].player = (uint8_t)i;
  }
  g_pad_buttons = 0;
  InputClearSeatPads();
  OpenAllGamepads();
}
