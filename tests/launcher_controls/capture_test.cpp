// Capture routing with SDL events pushed into SDL's queue and SDL2 virtual
// joysticks (dummy video driver): key, hotkey and pad captures write the
// stores' files, the axis threshold, Escape and Backspace, and what reaches
// the pages while a capture waits.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/binds/keybinds.h"
#include "launcher/binds/launcher_binds.h"
#include "launcher/model/launcher_capture.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_model.h"
#include "launcher/binds/launcher_pad_map.h"
#include "support/test_files.h"
#include "../launcher_model/launcher_test_util.h"

namespace {

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    ASSERT_EQ(chdir(dir_.path.c_str()), 0);
    recompui_keybinds_reset_player(1);
    recompui_keybinds_reset_player(2);
    model_ = std::make_unique<LauncherModel>();
    build_model(model_.get(), snes_config());
    testing::internal::CaptureStdout();
    launcher_binds_load(model_.get(), config_.c_str(), nullptr);
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    launcher_input_shutdown();
    for (int i = SDL_NumJoysticks() - 1; i >= 0; i--)
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    SDL_Quit();
  }
  LauncherModel *m() { return model_.get(); }
  // Attaches a virtual gamepad and lists it; its instance id.
  uint32_t attach(const char *name) {
    // Another vendor id for each pad gives each its own GUID.
    EXPECT_GE(attach_virtual_pad(name, (uint16_t)(0x1200 + pad_count_)), 0) << SDL_GetError();
    pad_count_ = launcher_input_poll(pads_, 8, false);
    EXPECT_GT(pad_count_, 0);
    return pads_[pad_count_ - 1].id;
  }
  SDL_Joystick *joystick(uint32_t id) { return SDL_JoystickFromInstanceID((SDL_JoystickID)id); }
  // Routes every queued event; the number the pages would have seen.
  int pump() {
    SDL_GameControllerUpdate();
    int reached = 0;
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (!launcher_capture_route_event(m(), e, false, pads_, pad_count_)) reached++;
    return reached;
  }
  void push_key(SDL_Scancode sc, SDL_Keycode sym, uint16_t mod = 0, bool repeat = false) {
    SDL_Event e{};
    e.key.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  void push_axis(uint32_t pad, int axis, int value) {
    SDL_Event e{};
    e.caxis.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = (SDL_JoystickID)pad;
    e.caxis.axis = (Uint8)axis;
    e.caxis.value = (Sint16)value;
    SDL_PushEvent(&e);
  }
  void push_mouse(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEWHEEL) {
      e.wheel.y = 1;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = 40;
      e.button.y = 40;
    }
    SDL_PushEvent(&e);
  }
  std::string config() { return read_text_file(config_); }
  std::string keys() { return read_text_file(dir_.path + "/keybinds.ini"); }

  TempDir dir_{"lc_capture"};
  CwdGuard cwd_;
  std::string config_ = dir_.path + "/config.ini";
  std::unique_ptr<LauncherModel> model_;
  LauncherPadInfo pads_[8] = {};
  int pad_count_ = 0;
};

TEST_F(Capture, AKeyCaptureWritesTheKeyBindsFile) {
  m()->config_tab = 0;
  ASSERT_EQ(launcher_model_begin_capture(m(), 4), 1);  // SNES A
  push_mouse(SDL_MOUSEBUTTONDOWN);
  push_mouse(SDL_MOUSEBUTTONUP);
  push_mouse(SDL_MOUSEWHEEL);
  EXPECT_EQ(pump(), 0);  // nothing reaches the pages, nothing is bound
  EXPECT_TRUE(m()->capture_active);
  push_key(SDL_SCANCODE_J, SDLK_j);
  EXPECT_EQ(pump(), 0);
  EXPECT_FALSE(m()->capture_active);
  EXPECT_NE(keys().find("[player1]\na       = J\n"), std::string::npos) << keys();
  EXPECT_STREQ(m()->key_labels[0][4], "J");
  // With no capture the events go to the pages.
  push_mouse(SDL_MOUSEBUTTONDOWN);
  push_key(SDL_SCANCODE_K, SDLK_k);
  EXPECT_EQ(pump(), 2);
  // A close request during a capture is kept from the pages.
  launcher_model_begin_capture(m(), 0);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_TRUE(launcher_capture_route_event(m(), quit, true, pads_, pad_count_));
  launcher_model_cancel_capture(m());
  EXPECT_FALSE(launcher_capture_route_event(m(), quit, true, pads_, pad_count_));
}

TEST_F(Capture, EscapeBindsNothingAndBackspaceUnbinds) {
  m()->config_tab = 1;
  launcher_model_begin_capture(m(), 10);  // player 2's Start
  push_key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  pump();
  EXPECT_FALSE(m()->capture_active);
  EXPECT_STREQ(m()->key_labels[1][10], "Return");
  launcher_model_begin_capture(m(), 10);
  push_key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  pump();
  EXPECT_FALSE(m()->capture_active);
  EXPECT_STREQ(m()->key_labels[1][10], "(unbound)");
  const std::string file = keys();
  EXPECT_NE(file.find("start   = None\n", file.find("[player2]")), std::string::npos) << file;
  // A repeating Backspace is a key like any other.
  launcher_model_begin_capture(m(), 10);
  push_key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, true);
  pump();
  EXPECT_STREQ(m()->key_labels[1][10], "Backspace");
}

TEST_F(Capture, AHotkeyWaitsThroughModifiersAlone) {
  launcher_model_begin_hk_capture(m(), 4);
  push_key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL);
  push_key(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_LCTRL | KMOD_RSHIFT);
  push_mouse(SDL_MOUSEBUTTONDOWN);
  EXPECT_EQ(pump(), 0);
  EXPECT_TRUE(m()->hotkey_capture);
  push_key(SDL_SCANCODE_F5, SDLK_F5, KMOD_LCTRL);
  pump();
  EXPECT_FALSE(m()->hotkey_capture);
  EXPECT_NE(config().find("[KeyMap]\nTurbo = Ctrl+F5\n"), std::string::npos) << config();
  EXPECT_STREQ(m()->hotkey_labels[4], "Ctrl+F5");

  launcher_model_begin_hk_capture(m(), 1);
  push_key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  pump();
  EXPECT_FALSE(m()->hotkey_capture);
  EXPECT_STREQ(m()->hotkey_labels[1], "Ctrl+R");
  launcher_model_begin_hk_capture(m(), 1);
  push_key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  pump();
  EXPECT_NE(config().find("Reset = None\n"), std::string::npos) << config();
  EXPECT_STREQ(m()->hotkey_labels[1], "(unbound)");
}

TEST_F(Capture, APadCaptureWritesControlsP2) {
  const uint32_t other = attach("kvl pad one");
  const uint32_t mine = attach("kvl pad two");
  ASSERT_EQ(pad_count_, 2);
  m()->config_tab = 1;
  launcher_model_set_source(m(), 1, 2, (int)mine, pads_[1].name, pads_[1].guid);
  launcher_model_begin_pad_capture(m(), 8);  // player 2's SNES L
  // Another pad's press does not count, nor do keys.
  SDL_JoystickSetVirtualButton(joystick(other), SDL_CONTROLLER_BUTTON_X, 1);
  push_key(SDL_SCANCODE_J, SDLK_j);
  EXPECT_EQ(pump(), 0);
  EXPECT_TRUE(m()->capture_active);
  SDL_JoystickSetVirtualButton(joystick(mine), SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1);
  pump();  // the joystick-level event of the same press may follow the bind
  EXPECT_FALSE(m()->capture_active);
  EXPECT_NE(config().find("[GamepadMap]\nControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, "
                          "Y, X, Lb, Rb\n"),
            std::string::npos)
      << config();
  EXPECT_STREQ(m()->pad_labels[1][8], "L1");

  launcher_model_begin_pad_capture(m(), 4);  // SNES A on the north button
  SDL_JoystickSetVirtualButton(joystick(mine), SDL_CONTROLLER_BUTTON_Y, 1);
  pump();
  EXPECT_EQ(snes_gamepad_read_config_order(config_.c_str(), 1).token[6], "Y");
  EXPECT_TRUE(config().find("\nControls =") == std::string::npos) << "player 1's line is not written";
}

TEST_F(Capture, AnAxisBindsFromTwentyThousand) {
  const uint32_t pad = attach("kvl pad");
  m()->config_tab = 1;
  launcher_model_set_source(m(), 1, 2, (int)pad, pads_[0].name, pads_[0].guid);
  // Through the facade: below 20000 in size the capture keeps waiting; from
  // 20000 either way it ends, and the pad map takes only a trigger's
  // positive direction (a stick or a negative direction changes nothing).
  const struct {
    int axis, value;
    bool binds;
    const char *token, *label;  // SNES R of player 2 afterwards ("Rb" is the default)
  } facade[] = {{SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 19999, false, "Rb", "R1"},
                {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -19999, false, "Rb", "R1"},
                {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -20000, true, "Rb", "R1"},
                {SDL_CONTROLLER_AXIS_LEFTX, -20000, true, "Rb", "R1"},
                {SDL_CONTROLLER_AXIS_LEFTX, 20000, true, "Rb", "R1"},
                {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000, true, "R2", "R2"}};
  for (const auto &c : facade) {
    SCOPED_TRACE(testing::Message() << "axis " << c.axis << " at " << c.value);
    launcher_model_begin_pad_capture(m(), 9);  // SNES R
    push_axis(pad, c.axis, c.value);
    pump();
    EXPECT_EQ(m()->capture_active != 0, !c.binds);
    EXPECT_EQ(snes_gamepad_read_config_order(config_.c_str(), 1).token[11], c.token);
    EXPECT_STREQ(m()->pad_labels[1][9], c.label);
    // Nothing is written until a direction the pad map takes.
    EXPECT_EQ(file_exists(config_), !strcmp(c.token, "R2"));
    launcher_model_cancel_capture(m());
  }

  // Host-kept bindings store the axis and its direction: -20000 and +20000
  // bind, -19999 does not.
  m()->host_owns_inputs = 1;
  m()->assist_count = 2;
  const struct {
    int axis, value, stored;  // 0: still waiting
  } cases[] = {{1, -19999, 0}, {1, -20000, 102}, {1, 20000, 103}, {0, 32767, 101}, {0, 19999, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    m()->settings.assist_pad_binds[1] = 0;
    launcher_model_begin_assist_capture(m(), 1, 1);
    push_axis(pad, c.axis, c.value);
    pump();
    EXPECT_EQ(m()->settings.assist_pad_binds[1], c.stored);
    EXPECT_EQ(m()->capture_active != 0, c.stored == 0);
    launcher_model_cancel_capture(m());
  }
}

TEST_F(Capture, APlayerWithoutAPadBindsAnyPad) {
  const uint32_t pad = attach("kvl pad");
  m()->config_tab = 0;  // player 1 stays on the keyboard
  launcher_model_begin_pad_capture(m(), 5);  // SNES B
  SDL_JoystickSetVirtualButton(joystick(pad), SDL_CONTROLLER_BUTTON_B, 1);
  pump();
  EXPECT_FALSE(m()->capture_active);
  EXPECT_EQ(snes_gamepad_read_config_order(config_.c_str(), 0).token[7], "B");
}

TEST_F(Capture, AWaitForReleaseEndsWhenThePadRests) {
  const uint32_t pad = attach("kvl pad");
  m()->config_tab = 0;
  launcher_model_set_source(m(), 0, 2, (int)pad, pads_[0].name, pads_[0].guid);
  SDL_JoystickSetVirtualButton(joystick(pad), SDL_CONTROLLER_BUTTON_A, 1);
  pump();
  launcher_model_begin_pad_capture(m(), 0);
  m()->capture_wait_release = 1;
  launcher_capture_poll(m(), pads_, pad_count_);
  EXPECT_TRUE(m()->capture_wait_release);  // still held
  SDL_JoystickSetVirtualButton(joystick(pad), SDL_CONTROLLER_BUTTON_A, 0);
  pump();  // the release event itself runs the check
  EXPECT_FALSE(m()->capture_wait_release);
  EXPECT_TRUE(m()->capture_active);
  EXPECT_FALSE(file_exists(config_));
}

}  // namespace
