// The desktop host's in-game menu: the one standard menu model with the
// host rows and the title's rows, its callbacks, live re-application of
// changed settings, the modal loop that freezes the guest, and the
// offscreen ImGui renderer it draws with (the software renderer when no
// OpenGL context can be had). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/runtime_ui.h"

struct HostConfig;
struct HostLoop;

// The menu (g_rtui in runtime_menu.cpp), null before RtEnsureMenu.
RecompRuntimeUi *RtMenu();
// The menu's save-state slot, g_rt_state_slot (1..10).
void RtSetStateSlot(int32_t slot);
// g_rt_quit_armed: the SDL tick of the first "Close game" press plus 1, 0
// when not armed.
uint64_t RtQuitArmed();

// Builds the menu on first use; 1 when it exists.
int RtEnsureMenu();
// Destroys the menu and shuts the offscreen renderer down (shut-down).
void RtMenuShutdown();
// 1 while the menu draws through the offscreen ImGui renderer, 0 when it
// fell back to the software renderer.
int RtMenuUsesImGui();

int RtGetValue(void *user, const RecompRuntimeUiItem *row, int32_t *out);
int RtSetValue(void *user, const RecompRuntimeUiItem *row, int32_t value);
int RtRunAction(void *user, const RecompRuntimeUiItem *row);
int RtIsEnabled(void *user, const RecompRuntimeUiItem *row);
// Writes what the menu changed since the last save into the active
// configuration file, in place; a failed write keeps the old file and
// replaces the "Saved" status with "Unable to write config file".
void RtSave(void *user);
void RtVisibility(void *user, int open);
// One "Close game" press at SDL tick `now`: 1 when it confirms a press
// armed at most 2999 ms before, else 0 with the arm set to this press.
int RtQuitPress(uint64_t now);

// Brings the running host in line with g_config after settings changed;
// `previous` is the configuration as it was before.
void ApplyLiveSettings(const HostConfig *previous);
// Subsystems that re-configure themselves on a settings change (presenter
// swap interval, frame blend, run-ahead, rewind) register here; hooks run in
// registration order at their place in ApplyLiveSettings. 1 when taken (at
// most 8 hooks; a hook registered twice is kept once).
typedef void (*LiveSettingsHook)(const HostConfig *previous, const HostConfig *current);
int RtRegisterLiveSettingsHook(LiveSettingsHook hook);
void RtClearLiveSettingsHooks();

// The modal loop; clears *running on a quit event.
void RunRuntimeMenuLoop(bool *running);
// The main loop's menu steps (gestures, hotkey, the self-test frame). 1
// when the menu ran, so the iteration ends; the loop then ends when running
// was cleared.
int RuntimeMenuMainLoopStep(HostLoop *loop);

// The dump's picture file, where the player names it (relative paths from
// the working directory): 1 for a path under 4096 bytes whose last part is a
// file name (not empty, "." or "..").
int RuntimeMenuDumpPathOk(const char *path);
// Navigation word number `index` of a comma-separated script: the event
// code, or -1 when the word is none of the six or the list ends first.
int RuntimeMenuScriptEvent(const char *script, unsigned index);
// The composed picture the dump writes: the menu's ARGB pixels over the
// frozen frame sampled nearest-neighbour (black without one), as RGB bytes.
void RuntimeMenuComposeRgb(const uint32_t *menu, int width, int height, const uint32_t *frozen, int frozen_w,
                           int frozen_h, uint8_t *rgb);

// ---- Offscreen ImGui renderer ----
int snes_rtmenu_gl_init();
const uint32_t *snes_rtmenu_gl_render(RecompRuntimeUi *ui, int width, int height);
void snes_rtmenu_gl_shutdown();
void snes_rtmenu_gl_mouse_pos(float x, float y);
void snes_rtmenu_gl_mouse_button(int button, int down);
// 1 while mouse changes wait for the renders that take them (one button
// change a render), so the loop renders until they are taken.
int snes_rtmenu_gl_input_pending();
// Where the last render drew a clickable widget (overlay pixels): "Resume",
// a row by its id, a range row's buttons as "<id>:-" and "<id>:+", a section
// as "section:<name>"; also the menu window ("##menu-window") and the
// footer's texts ("##footer-hint", "##footer-hint-2" for hints on its second
// line, "##footer-status"). 1 when
// that frame drew it.
int snes_rtmenu_gl_hit_rect(const char *key, float *x0, float *y0, float *x1, float *y1);
void recomp_runtime_ui_render_imgui(RecompRuntimeUi *ui);
// Read-back RGBA rows (bottom row first) to ARGB rows top first, undoing
// the premultiplied blend for alphas 1..254.
void snes_rtmenu_unpremultiply(const uint8_t *rgba, uint32_t *argb, int width, int height);
