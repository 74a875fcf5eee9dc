// The frame record: what the frame loop hands the pages for one frame (the
// images it loaded, the pads it polled, the running preparation job, the
// key edges it saw) and the layout facts the shell finds while it lays the
// page out. Pages read it through launcher_frame() and never reach into the
// loop.
#pragma once

#include "launcher/platform/launcher_input.h"
#include "launcher/platform/launcher_platform_sdl.h"

struct LauncherModCommitJob;

struct LauncherFrame {
  int page_width = 0;
  // Images loaded when the loop starts (gl_name 0 when the file is missing).
  LauncherTexture boxart{}, pad{}, pad_analog{}, pad_digital{}, brand{}, about_image{}, wordmark{}, memcard{};
  LauncherTexture verdict_ok{}, verdict_warn{}, verdict_bad{}, verdict_none{}, tpak{};
  LauncherTexture cart[5]{};
  // The pads polled this frame.
  LauncherPadInfo pads[kLauncherMaxPads]{};
  int pad_count = 0;
  // The loop's launch preparation job (null outside the loop: PLAY then
  // commits at once).
  LauncherModCommitJob *job = nullptr;
  // Return went down this frame (cleared once PLAY or a modal took it); the
  // key that moves the focus to the footer's buttons went down.
  bool enter_pressed = false;
  bool focus_key_pressed = false;
  // Escape or Backspace went down (a page with "< Back" is left); Tab went
  // down, with Shift for the way back (the cursor moves one control).
  bool back_pressed = false;
  bool tab_pressed = false, tab_backward = false;
  // Layout facts: the game card fills the column (with its visible height),
  // the save panel fills the rest, the Settings page has two columns.
  bool game_fill_h = false;
  float game_visible_h = 0;
  bool save_fill_h = false;
  bool settings_two_col = false;
};

// The record of the frame being drawn: the one draw_ui was handed, or the
// shell's own between loop frames (frames drawn without the loop, as tests
// draw them).
LauncherFrame &launcher_frame();
