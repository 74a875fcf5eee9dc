// Input source and capture state: sources and their labels, pad modes, the
// capture state machine with map-all, assist, hotkey and camera captures.
#include <gtest/gtest.h>

#include <cstring>

#include "launcher/model/launcher_model.h"

namespace {

// Each test gets its own model, zeroed and on the SNES profile, so a 0 read back later means
// nothing was stored there. The memset relies on LauncherModel staying plain data; a member with a
// constructor would be overwritten.
class InputState : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&m, 0, sizeof m);
    m.profile = &kSystemProfileSnes;
  }
  LauncherModel m;
};

TEST_F(InputState, SourcesAndLabels) {
  // The pad index is stored one higher than given, 4 becoming 5. With no name, pad_name falls back
  // to "Gamepad", yet the label prefers the GUID to that generic name.
  launcher_model_set_source(&m, 1, 2, 4, nullptr, "03000000abcd");
  EXPECT_EQ(m.settings.player_source[1], 2);
  EXPECT_EQ(m.settings.pad_index[1], 5);
  EXPECT_STREQ(m.pad_name[1], "Gamepad");
  EXPECT_STREQ(launcher_model_player_src_label(&m, 1), "03000000abcd");
  launcher_model_set_source(&m, 1, 2, 4, "Pad Pro", "g");
  EXPECT_STREQ(launcher_model_player_src_label(&m, 1), "Pad Pro");
  // Source 1 is the keyboard, so the pad name and GUID passed along are not kept.
  launcher_model_set_source(&m, 1, 1, 4, "Pad Pro", "g");
  EXPECT_STREQ(m.settings.pad_guid[1], "");
  EXPECT_STREQ(launcher_model_player_src_label(&m, 1), "Keyboard");
  launcher_model_set_source(&m, 9, -1, 0, nullptr, nullptr);
  EXPECT_STREQ(launcher_model_player_src_label(&m, 7), "None");
  m.mouse_offered = 1;
  launcher_model_set_mouse_source(&m, 1);
  EXPECT_STREQ(launcher_model_player_src_label(&m, 0), "Keyboard + Mouse");
  // Out-of-range settings are clamped rather than refused: mouse sensitivity to 0.01 and 0.5, gyro
  // sensitivity to 4 at the top, the deadzone to 100.
  launcher_model_set_mouse_sensitivity(&m, 0.0f);
  EXPECT_FLOAT_EQ(m.settings.mouse_sensitivity, 0.01f);
  launcher_model_set_mouse_sensitivity(&m, 2.0f);
  EXPECT_FLOAT_EQ(m.settings.mouse_sensitivity, 0.5f);
  m.motion_offered = 1;
  launcher_model_set_gyro_sensitivity(&m, 10.0f);
  EXPECT_FLOAT_EQ(m.settings.gyro_sensitivity, 4.0f);
  launcher_model_set_deadzone(&m, 0, 140);
  EXPECT_EQ(m.settings.player_deadzone[0], 100);
}

TEST_F(InputState, CaptureStartsOnlyInRange) {
  // The 12 is the out-of-range result, not an echo of the argument: asking for button 40 further
  // down returns 12 as well.
  EXPECT_EQ(launcher_model_begin_capture(&m, 12), 12);
  EXPECT_EQ(m.capture_active, 0);
  EXPECT_EQ(launcher_model_begin_capture_slot(&m, 3, 1), 1);
  EXPECT_EQ(m.capture_active, 1);
  EXPECT_EQ(m.capture_slot, 1);
  EXPECT_EQ(m.capture_mouse, 1);
  m.config_tab = 1;
  // Storing a key leaves the capture open on button 3, which is why the pad code further down
  // still lands in column 3.
  launcher_model_set_captured_key(&m, 44);
  EXPECT_EQ(m.settings.host_key_binds[1][3], 44);
  launcher_model_set_captured_pad(&m, 7);  // not a pad capture
  EXPECT_EQ(m.settings.host_pad_binds[1][3], 0);
  EXPECT_EQ(launcher_model_begin_pad_capture(&m, 40), 12);  // out of range: the active capture turns to pad
  EXPECT_EQ(m.capture_pad, 1);
  launcher_model_set_captured_pad(&m, 7);
  EXPECT_EQ(m.settings.host_pad_binds[1][3], 7);
  // Only one kind of capture runs at a time: starting a hotkey capture ends the button capture,
  // and starting a camera capture ends the hotkey one.
  launcher_model_begin_hk_capture(&m, 17);
  EXPECT_EQ(m.capture_active, 0);
  EXPECT_EQ(m.hotkey_capture, 1);
  launcher_model_begin_camera_capture(&m, 11);
  EXPECT_EQ(m.hotkey_capture, 0);
  EXPECT_EQ(m.camera_capture_index, 11);
  launcher_model_cancel_capture(&m);
  EXPECT_EQ(m.camera_capture, 1);  // camera capture has its own cancel
  launcher_model_cancel_camera_capture(&m);
  EXPECT_EQ(m.camera_capture, 0);
}

TEST_F(InputState, MapAllWalksTheOrderAndEnds) {
  m.profile = &kSystemProfilePsx;
  launcher_model_begin_map_all(&m);
  ASSERT_EQ(m.capture_map_all, 1);
  EXPECT_EQ(m.capture_button, 0);
  // The walk follows an order table, not button numbers: after 0, 1, 2 and 3 comes 16.
  const int expect[4] = {1, 2, 3, 16};
  for (int i = 0; i < 4; i++) {
    launcher_model_map_all_advance(&m);
    EXPECT_EQ(m.capture_button, expect[i]) << i;
    EXPECT_EQ(m.capture_pad, 0);
  }
  // Four advances reached step 4 and these 19 reach step 23, the last of 24; one more ends the
  // walk and the capture with it.
  for (int i = 5; i <= 23; i++) launcher_model_map_all_advance(&m);
  EXPECT_EQ(m.capture_map_all, 1);
  launcher_model_map_all_advance(&m);
  EXPECT_EQ(m.capture_map_all, 0);
  EXPECT_EQ(m.capture_active, 0);
  m.profile = &kSystemProfileSnes;
  launcher_model_begin_map_all(&m);  // not on this profile
  EXPECT_EQ(m.capture_map_all, 0);
}

TEST_F(InputState, MapAllStepOutOfRangeKeepsTheState) {
  // A local copy lets the button count shrink without touching the shared profile. With 12
  // buttons, step 4's button 16 cannot be captured, so the capture stays active on button 3.
  LauncherSystemProfile psx12 = kSystemProfilePsx;
  psx12.button_count = 12;
  m.profile = &psx12;
  launcher_model_begin_map_all(&m);
  for (int i = 0; i < 4; i++) launcher_model_map_all_advance(&m);  // step 4 is button 16
  EXPECT_EQ(m.capture_button, 3);
  EXPECT_EQ(m.capture_active, 1);
}

TEST_F(InputState, AssistPadBindingCodes) {
  m.assist_count = 3;
  m.assist_mask_row = 1;
  // An ordinary row stores the button plus one, 3 giving 4, which leaves 0 for a button that
  // cannot be bound, such as 32. The row named by assist_mask_row uses separate codes, 1008 for
  // the same button.
  EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(&m, 1, 3), 1008);
  EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(&m, 0, 3), 4);
  EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(&m, 0, 32), 0);
  launcher_model_begin_assist_capture(&m, 2, 1);
  launcher_model_set_captured_pad(&m, 1008);
  EXPECT_EQ(m.settings.assist_pad_binds[2], 1008);
  // With three rows the last index is 2, so the earlier capture's row stays in capture_button.
  launcher_model_begin_assist_capture(&m, 3, 0);  // beyond the rows: unchanged
  EXPECT_EQ(m.capture_button, 2);
}

TEST_F(InputState, SkipLauncherConfirmation) {
  // Turning the skip on only opens the confirmation, and the setting changes once confirmed;
  // turning it off takes effect at once.
  launcher_model_request_skip_toggle(&m);
  EXPECT_EQ(m.skip_confirm_open, 1);
  EXPECT_EQ(m.settings.skip_launcher, 0);
  launcher_model_skip_confirm(&m);
  EXPECT_EQ(m.settings.skip_launcher, 1);
  launcher_model_request_skip_toggle(&m);
  EXPECT_EQ(m.settings.skip_launcher, 0);
  EXPECT_STREQ(launcher_hotkey_name(17), "Fast-forward toggle");
  EXPECT_STREQ(launcher_view_name(8), "?");
  EXPECT_STREQ(launcher_button_name(11), "Select");
  // An unknown relay code gives null, unlike the "?" of an unknown view, so the result needs a
  // null check before use as text.
  EXPECT_EQ(launcher_model_relay_error_text("nope", 0), nullptr);
}

}  // namespace
