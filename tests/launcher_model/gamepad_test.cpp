// The gamepad poll over SDL's virtual joysticks under the dummy video
// driver: listing with the GUID, the at-rest threshold, button masks and
// closing pads that left.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "launcher/platform/launcher_input.h"
#include "launcher_test_util.h"

namespace {

// SDL is started and shut down around each test, so no pad or open controller carries over into
// the next one.
class GamepadPoll : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be set before SDL starts video, because SDL reads the variable when it picks a driver.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR), 0) << SDL_GetError();
  }
  void TearDown() override {
    // Goes first, while the pads are still attached and SDL is still running.
    launcher_input_shutdown();
    // Counts down because detaching a device moves the later ones to lower indexes. Pads that are
    // not virtual are left alone.
    for (int i = SDL_NumJoysticks() - 1; i >= 0; i--)
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    SDL_Quit();
  }
  // Returns the device index, which is not the instance id that the poll reports in `id`.
  int attach(const char *name) {
    const int d = attach_virtual_pad(name);
    EXPECT_GE(d, 0) << SDL_GetError();
    return d;
  }
};

TEST_F(GamepadPoll, ListsAVirtualPadWithItsGuid) {
  const int d = attach("kvl launcher pad");
  char guid[40];
  // SDL's GUID text is 32 hex digits and a terminator, so 40 bytes hold it uncut.
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(d), guid, sizeof guid);
  LauncherPadInfo pads[8];
  testing::internal::CaptureStderr();
  const int n = launcher_input_poll(pads, 8, false);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(n, 1);
  EXPECT_STREQ(pads[0].name, "kvl launcher pad");
  EXPECT_STREQ(pads[0].guid, guid);
  EXPECT_NE(err.find("[launcher] gamepad opened: id="), std::string::npos) << err;
  EXPECT_NE(err.find(std::string("guid=") + guid), std::string::npos) << err;
  // A null list or a capacity of zero reports no pads, even with one attached.
  EXPECT_EQ(launcher_input_poll(nullptr, 8, false), 0);
  EXPECT_EQ(launcher_input_poll(pads, 0, false), 0);
}

TEST_F(GamepadPoll, AtRestThresholdAndButtons) {
  attach("kvl launcher pad");
  LauncherPadInfo pads[8];
  ASSERT_EQ(launcher_input_poll(pads, 8, false), 1);
  const uint32_t id = pads[0].id;
  // SDL finds a joystick by instance id only while it is open, so a non-null result shows that the
  // poll left the pad open.
  SDL_Joystick *joy = SDL_JoystickFromInstanceID((SDL_JoystickID)id);
  ASSERT_NE(joy, nullptr);
  const struct {
    Sint16 value;
    // The limit is 8000 in both directions: 7999 still counts as rest, 8000 does not. The closing
    // 0 centres the stick again, so that only the button can break the rest check further down.
    int at_rest;
  } kAxes[] = {{7999, 1}, {-7999, 1}, {8000, 0}, {-8000, 0}, {0, 1}};
  for (const auto &a : kAxes) {
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, a.value);
    // Values set on a virtual pad reach the controller state only with an update.
    SDL_GameControllerUpdate();
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), a.at_rest) << a.value;
  }
  SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_START, 1);
  SDL_GameControllerUpdate();
  EXPECT_EQ(launcher_input_gamepad_button_mask(id), 1u << SDL_CONTROLLER_BUTTON_START);
  EXPECT_EQ(launcher_input_gamepad_at_rest(id), 0);
  // An id that no pad has reads as no buttons held and at rest.
  EXPECT_EQ(launcher_input_gamepad_button_mask(id + 1000), 0u);
  EXPECT_EQ(launcher_input_gamepad_at_rest(id + 1000), 1);
}

TEST_F(GamepadPoll, CapacityLimitsTheListAndClosesTheRest) {
  attach("pad one");
  attach("pad two");
  attach("pad three");
  LauncherPadInfo pads[8];
  testing::internal::CaptureStderr();
  ASSERT_EQ(launcher_input_poll(pads, 8, false), 3);
  // Taken from the full list, because the next poll has room for only two pads and no longer
  // reports this one.
  const uint32_t third = pads[2].id;
  EXPECT_EQ(launcher_input_poll(pads, 2, false), 2);
  testing::internal::GetCapturedStderr();
  SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID((SDL_JoystickID)third), 0, 1);
  SDL_GameControllerUpdate();
  EXPECT_EQ(launcher_input_gamepad_button_mask(third), 0u);  // its slot was closed
}

}  // namespace

namespace {

// The ninth pad must be neither listed nor opened. The listing shows in the return value, the
// opening only in the log, so the test counts the log lines.
TEST_F(GamepadPoll, NinePadsListEightAndOpenEight) {
  for (int i = 0; i < 9; i++) attach("pad");
  LauncherPadInfo pads[8];
  testing::internal::CaptureStderr();
  EXPECT_EQ(launcher_input_poll(pads, 8, false), 8);
  const std::string err = testing::internal::GetCapturedStderr();
  size_t opened = 0;
  // Searching on from one past the last hit keeps the same line from being counted twice.
  for (size_t at = err.find("gamepad opened"); at != std::string::npos; at = err.find("gamepad opened", at + 1)) opened++;
  EXPECT_EQ(opened, 8u);
}

}  // namespace
