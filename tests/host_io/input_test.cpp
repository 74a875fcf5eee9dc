// Input as tables of events -> pad bits or commands: keyboard keys and their
// host commands, gamepad buttons, chords, sticks and triggers, device events,
// hot-plug through a virtual SDL joystick, pad gestures and test-script
// button lists.
//
// Sections, in file order: Pad commands; Keyboard; Gamepad buttons, chords,
// sticks, triggers; Gestures; Test-script button lists; Hot-plug through
// SDL's virtual joysticks.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/audio_stream.h"
#include "host/desktop_api.h"
#include "host/input.h"
#include "host/sdl_compat.h"
#include "host/sdl_presenter.h"
#include "host/config_file.h"
#include "host/key_bindings.h"
#include "runtime/program_module.h"
#include "runtime/rtl_io.h"
#include "services/common_rtl.h"
#include "services/save_slots.h"
#include "services/savestate_menu.h"
#include "snes/snes.h"
#include "support/browser_view.h"
#include "support/rom_builder.h"

// Rewind strip stand-ins (a later module).
static int s_rewind_commits, s_rewind_closes, s_rewind_steps_sum, s_rewind_steps;
// Weak definitions give way to strong ones of the same name at link time. The RewindKeys test
// reads its results from these counters, so it depends on these versions being the ones linked.
__attribute__((weak)) void snes_rewind_commit() { s_rewind_commits++; }
__attribute__((weak)) void snes_rewind_close() { s_rewind_closes++; }
__attribute__((weak)) void snes_rewind_step(int d) {
  s_rewind_steps++;
  s_rewind_steps_sum += d;
}

namespace {

int s_reset_hook_calls;
void ResetHook() { s_reset_hook_calls++; }

// The descriptor starts zeroed, so what is not set here stays 0 or null. Tests that need another
// player count or a launcher build their own and point g_game at it, which means that descriptor
// has to outlive the calls that use it.
DesktopGameDescriptor MakeGame(int players, int in_game_launcher) {
  DesktopGameDescriptor d{};
  d.display_name = "Input Test";
  d.players = players;
  d.in_game_launcher = in_game_launcher;
  d.reset_hook = ResetHook;
  return d;
}
DesktopGameDescriptor s_game2 = MakeGame(2, 0);

// A [KeyMap] row is a list by position, and an empty entry keeps its place: b in ControlsP3 is
// still the twelfth entry and ends up on bit 0x800. In the chords the button before the plus is
// the modifier, so L1 has to be down when R1 is pressed.
const char kConfig[] =
    "[KeyMap]\n"
    "ControlsP2 = i, k, j, l, 7, 8, 9, 0, u, o, y, h\n"
    "ControlsP3 = t, g, , , , , , , , , , b\n"
    "[GamepadMap]\n"
    "Turbo = L1+R1\n"
    "Rewind = Back+Start\n"
    "Pause = L2\n"
    "SaveStateMenu = R2\n";

class InputTest : public ::testing::Test {
 protected:
  // Runs once for InputTest and again for VirtualPadTest, which inherits it. The second run parses
  // the configuration again and points dir_ at a fresh directory, while the machine is built only
  // if none exists yet.
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/kvl_host_io_input_XXXXXX";
    // mkdtemp writes the final name into its argument, so the template has to be a writable array
    // and not a pointer to a literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::ofstream(dir_ + "/config.ini") << kConfig;
    ConfigSetPadSeats(3);
    ParseConfigFile((dir_ + "/config.ini").c_str());
    // A machine for the slot and reset commands, saving into the temp dir.
    if (!g_snes) {
      TestRomImage rom = build_rom(RomSpec{});
      ASSERT_NE(SnesInit(rom.bytes.data(), rom.bytes.size()), nullptr);
    }
    ASSERT_EQ(RtlSetSaveRoot((dir_ + "/saves").c_str()), 1);
    ASSERT_EQ(RtlEnsureSaveDir(), 0);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the tear-down.
    std::filesystem::remove_all(dir_, ec);
  }
  void SetUp() override {
    InputInit();
    g_game = &s_game2;
    g_config.Volume = 100;
    // The stick test's edge values are worked out for this dead zone; a change here moves them.
    g_config.GamepadDeadzone = 3277;
    g_config.EnableGamepad[0] = g_config.EnableGamepad[1] = true;
    // Pause, turbo, requests and the modal flag are globals that outlive a test, so they are put
    // back here, where a test that stopped half way cannot pass them on.
    HostSetPaused(0);
    g_turbo = 0;
    for (HostRequestId r :
         {kHostRequest_SaveStateMenu, kHostRequest_Rewind, kHostRequest_OpenLauncher, kHostRequest_RuntimeMenu})
      HostRequestSet(r, 0);
    HostClearConfigChanges();
    OverlayModalSet(0);
    g_reset_clock = false;
    s_reset_hook_calls = 0;
    // This has to follow InputInit, which empties the slots. The ids 100 to 102 are what the
    // events of PadButton and PadAxis carry to reach slots 0 to 2; no SDL device is open behind
    // them.
    for (int i = 0; i < 3; i++) {
      g_gamepad[i].instance_id = 100 + i;  // three devices in slots 0-2
      g_gamepad[i].player = (uint8_t)i;
    }
  }
  // A test may have pointed g_game at a descriptor on its own stack, which is gone by now, so the
  // pointer is dropped.
  void TearDown() override { g_game = nullptr; }

  // The events are built by hand and passed straight to the handler, so no key is really down.
  // Modifiers that matter to a binding have to be given in mod, and an auto-repeat has to be
  // marked as one.
  static SDL_Event Key(bool down, SDL_Keycode sym, uint16_t mod = 0, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
  }
  static SDL_Event PadButton(int which, int button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = which;
    e.cbutton.button = (uint8_t)button;
    return e;
  }
  static SDL_Event PadAxis(int which, int axis, int value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = which;
    e.caxis.axis = (uint8_t)axis;
    // SDL's axis values are 16 bits wide, so a value outside -32768 to 32767 would change in the
    // cast.
    e.caxis.value = (int16_t)value;
    return e;
  }
  static std::string dir_;
};
std::string InputTest::dir_;

// ---- Pad commands -------------------------------------------------------------

TEST_F(InputTest, PadCommandsSetAndClearTheirBits) {
  // Ids 1 to 12 set the low twelve bits and 13 to 24 the same buttons shifted left by 12: id 20 is
  // the eighth button of its group, so 0x1 becomes 0x1000. From 81 on, seats 2 and up take twelve
  // ids each and have words of their own. Seat 7 starts at 81 + 5 * 12 = 141, which makes 152 its
  // twelfth id, with bit 0x800.
  const struct {
    uint32_t id;
    uint32_t input_state;  // g_input_state after the press
    int seat;              // -1: none
    uint16_t seat_bits;
  } cases[] = {
      {1, 0x10, -1, 0},        {2, 0x20, -1, 0},        {3, 0x40, -1, 0},     {4, 0x80, -1, 0},
      {5, 0x4, -1, 0},         {6, 0x8, -1, 0},         {7, 0x100, -1, 0},    {8, 0x1, -1, 0},
      {9, 0x200, -1, 0},       {10, 0x2, -1, 0},        {11, 0x400, -1, 0},   {12, 0x800, -1, 0},
      {13, 0x10000, -1, 0},    {20, 0x1000, -1, 0},     {24, 0x800000, -1, 0},
      {81, 0, 2, 0x10},        {92, 0, 2, 0x800},       {93, 0, 3, 0x10},     {152, 0, 7, 0x800},
  };
  for (const auto &c : cases) {
    InputInit();
    HandleCommand(c.id, true);
    EXPECT_EQ(g_input_state, c.input_state) << "id " << c.id;
    if (c.seat >= 0) {
      EXPECT_EQ(InputSeatKeymap(c.seat), c.seat_bits) << "id " << c.id;
    }
    HandleCommand(c.id, false);
    EXPECT_EQ(g_input_state, 0u) << "id " << c.id;
    // After the release all seats are looked at, not just the one under test, so a bit left behind
    // in a neighbouring seat shows too.
    for (int s = 0; s < kGamepadSlots; s++)
      EXPECT_EQ(InputSeatKeymap(s), 0) << "id " << c.id;
  }
}

// ---- Keyboard -------------------------------------------------------------------

TEST_F(InputTest, KeysDriveThePadWordsThroughTheKeyMap) {
  // No row of kConfig binds the first six keys, so they show the default bindings. The keys i and
  // h come from ControlsP2 and appear in the upper half of g_input_state; t and b come from
  // ControlsP3 and appear in seat 2's word, leaving g_input_state at 0.
  const struct {
    SDL_Keycode sym;
    uint16_t mod;
    uint32_t input_state;
    uint16_t seat2;
  } cases[] = {
      {SDLK_UP, 0, 0x10, 0},           {SDLK_x, 0, 0x100, 0},      {SDLK_z, 0, 0x1, 0},
      {SDLK_RETURN, 0, 0x8, 0},        {SDLK_RSHIFT, KMOD_RSHIFT, 0x4, 0},  // its own modifier ignored
      {SDLK_v, 0, 0x800, 0},           {SDLK_i, 0, 0x10000, 0},    {SDLK_h, 0, 0x800000, 0},
      {SDLK_t, 0, 0, 0x10},            {SDLK_b, 0, 0, 0x800},
  };
  for (const auto &c : cases) {
    InputInit();
    SDL_Event down = Key(true, c.sym, c.mod);
    EXPECT_EQ(HandleHostEvent(&down), 0);
    EXPECT_EQ(g_input_state, c.input_state) << SDL_GetKeyName(c.sym);
    EXPECT_EQ(InputSeatKeymap(2), c.seat2) << SDL_GetKeyName(c.sym);
    SDL_Event up = Key(false, c.sym, c.mod);
    HandleHostEvent(&up);
    EXPECT_EQ(g_input_state, 0u) << SDL_GetKeyName(c.sym);
    EXPECT_EQ(InputSeatKeymap(2), 0) << SDL_GetKeyName(c.sym);
  }
}

TEST_F(InputTest, EscapeOpensTheMenuOnlyOnTheFirstPress) {
  // The repeat is sent before the real press. In the other order the request would already be
  // pending and a wrongly accepted repeat would go unnoticed.
  SDL_Event rep = Key(true, SDLK_ESCAPE, 0, true);
  HandleHostEvent(&rep);
  EXPECT_EQ(HostRequestPending(kHostRequest_RuntimeMenu), 0u);
  SDL_Event esc = Key(true, SDLK_ESCAPE);
  HandleHostEvent(&esc);
  EXPECT_EQ(HostRequestPending(kHostRequest_RuntimeMenu), 1u);
  EXPECT_EQ(g_input_state, 0u);
}

static std::string SlotPath(int slot) {
  char path[256];
  RtlSaveSlotPath(slot, path, sizeof path);
  return path;
}

// The steps build on one another: the load reads the slot that the first step saved, and the reset
// hook's count runs on from step to step.
TEST_F(InputTest, HostKeysRunTheirCommands) {
  // Default bindings of the host rows: Shift+F3 saves slot 2, F3 loads it.
  std::filesystem::remove(SlotPath(2));
  g_ram[0x123] = 0x5A;
  SDL_Event e = Key(true, SDLK_F3, KMOD_LSHIFT);
  HandleHostEvent(&e);
  EXPECT_TRUE(std::filesystem::exists(SlotPath(2)));
  EXPECT_EQ(s_reset_hook_calls, 0) << "a save resets nothing";
  EXPECT_FALSE(g_reset_clock);

  // Overwritten between the save and the load, so that 0x5A can come back only from the slot.
  g_ram[0x123] = 0x00;
  uint64_t gen = RtlStateGeneration();
  e = Key(true, SDLK_F3);
  HandleHostEvent(&e);
  EXPECT_EQ(g_ram[0x123], 0x5A) << "the slot was loaded";
  EXPECT_EQ(RtlStateGeneration(), gen + 1);
  EXPECT_EQ(s_reset_hook_calls, 1) << "a load is followed by the game reset";
  EXPECT_TRUE(g_reset_clock);

  // Turbo lasts as long as its key is held, so here the release matters, unlike for the pause
  // toggle below.
  e = Key(true, SDLK_TAB);
  HandleHostEvent(&e);
  EXPECT_EQ(g_turbo, 1);
  e = Key(false, SDLK_TAB);
  HandleHostEvent(&e);
  EXPECT_EQ(g_turbo, 0);

  e = Key(true, SDLK_p, KMOD_RSHIFT);
  HandleHostEvent(&e);
  EXPECT_EQ(HostPaused(), 1);
  // Auto-repeat of a held toggle does not toggle again.
  e = Key(true, SDLK_p, KMOD_RSHIFT, true);
  HandleHostEvent(&e);
  EXPECT_EQ(HostPaused(), 1);
  e = Key(false, SDLK_p, KMOD_RSHIFT);
  HandleHostEvent(&e);
  EXPECT_EQ(HostPaused(), 1) << "the release does nothing";

  e = Key(true, SDLK_F11);
  HandleHostEvent(&e);
  EXPECT_EQ(HostRequestPending(kHostRequest_SaveStateMenu), 1u);
  e = Key(true, SDLK_F12);
  HandleHostEvent(&e);
  EXPECT_EQ(HostRequestPending(kHostRequest_Rewind), 1u);

  gen = RtlStateGeneration();
  // The load above already set this flag and moved the generation on, so both are taken afresh;
  // otherwise the checks below would pass without the console reset doing anything.
  g_reset_clock = false;
  e = Key(true, SDLK_r, KMOD_LCTRL);
  HandleHostEvent(&e);
  EXPECT_EQ(RtlStateGeneration(), gen + 1) << "console reset";
  EXPECT_EQ(s_reset_hook_calls, 2);
  EXPECT_TRUE(g_reset_clock);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // A result of 1 tells the caller to quit; key events return 0.
  EXPECT_EQ(HandleHostEvent(&quit), 1);
}

// Shift+F3 saves slot 2, the browser's third slot, which holds an older
// picture: afterwards the browser shows the frame of the new save, or no
// picture when the host has drawn none, never the old one.
TEST_F(InputTest, ASlotSavedByItsKeyTakesItsPictureAlong) {
  const std::vector<uint32_t> old_picture(kStateThumbPixels, 0xFF0000FFu);
  // The top byte is 0 here but 0xFF in the picture expected below: 0x00CC2211 goes in as a frame
  // and 0xFFCC2211 is shown.
  const std::vector<uint32_t> frame(256 * 224, 0x00CC2211u);
  for (const bool drawn : {true, false}) {
    SCOPED_TRACE(drawn ? "after a drawn frame" : "before any frame was drawn");
    // The reset also has to forget the frame noted in the pass before. If it stayed, the second
    // pass would find a picture where it expects none.
    snes_savestate_menu_reset();
    ASSERT_EQ(snes_state_thumbnail_write(2, old_picture.data()), 1);
    // Makes sure the old picture is really on show first; without this the test could pass with a
    // thumbnail that was never written.
    ASSERT_EQ(BrowserPictureBox(2).pixel, 0xFF0000FFu);
    if (drawn) snes_savestate_menu_note_frame(frame.data(), 256, 224);
    // Removed so that the file found afterwards must come from this key press and not from an
    // earlier test.
    std::filesystem::remove(SlotPath(2));
    SDL_Event e = Key(true, SDLK_F3, KMOD_LSHIFT);
    testing::internal::CaptureStdout();
    HandleHostEvent(&e);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::filesystem::exists(SlotPath(2)));
    const BrowserBox box = BrowserPictureBox(2);
    ASSERT_TRUE(box.open);
    EXPECT_EQ(box.pixel, drawn ? 0xFFCC2211u : kBrowserNoPicture);
  }
  snes_savestate_menu_reset();
}

TEST_F(InputTest, ASlotThatDoesNotLoadSaysSoAndLeavesTheGameAsItWas) {
  // F5 loads slot 4: once with no file there, once with a file that is no
  // save state.
  struct Case {
    const char *content;  // null: no file
    const char *snapshot_message;
  };
  const Case cases[] = {{nullptr, ""}, {"not a save state", "bad magic/version"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(no file)");
    std::filesystem::remove(SlotPath(4));
    if (c.content) std::ofstream(SlotPath(4)) << c.content;
    g_ram[0x123] = 0x77;
    const uint64_t gen = RtlStateGeneration();
    testing::internal::CaptureStdout();
    SDL_Event e = Key(true, SDLK_F5);
    HandleHostEvent(&e);
    const std::string out = testing::internal::GetCapturedStdout();
    const size_t loading = out.find("*** Loading slot 4: " + SlotPath(4) + "\n");
    ASSERT_NE(loading, std::string::npos) << out;
    // Both searches start at the loading line, so the messages have to come after it; the same
    // text printed earlier would not count.
    EXPECT_NE(out.find(c.snapshot_message, loading), std::string::npos) << out;
    EXPECT_NE(out.find("*** Loading slot 4 failed: ", loading), std::string::npos) << out;
    EXPECT_EQ(g_ram[0x123], 0x77);
    EXPECT_EQ(RtlStateGeneration(), gen);
    EXPECT_EQ(s_reset_hook_calls, 0) << "no game reset after a failed load";
    EXPECT_FALSE(g_reset_clock);
  }
  // The second case leaves a file that is no save state, which must not stay for another test to
  // load.
  std::filesystem::remove(SlotPath(4));
}

TEST_F(InputTest, VolumeStepsClampAndSetTheMixerGain) {
  // A step is 5, clamped to 0 to 100, and the gain is volume * 128 / 100 rounded to the nearest
  // whole number. 100 down to 95 gives 121.6, so 122; 50 up to 55 gives 70.4, so 70. 3 - 5 is
  // clamped to 0 and 97 + 5 to 100.
  const struct {
    int start, step, volume, mixer;
  } cases[] = {
      {100, 1, 100, 128}, {100, -1, 95, 122}, {50, 1, 55, 70}, {3, -1, 0, 0}, {0, 1, 5, 6}, {97, 1, 100, 128},
  };
  for (const auto &c : cases) {
    g_config.Volume = c.start;
    HostClearConfigChanges();
    HandleCommand(c.step > 0 ? kKeys_VolumeUp : kKeys_VolumeDown, true);
    EXPECT_EQ(g_config.Volume, c.volume) << c.start << " " << c.step;
    EXPECT_EQ(audio_stream_state().g_sdl_audio_mixer_volume, c.mixer) << c.start << " " << c.step;
    // The change is reported even when the volume was already at its limit and did not move, as in
    // the first row.
    EXPECT_EQ(HostConfigChanges() & kConfigUpdate_Volume, (uint32_t)kConfigUpdate_Volume);
  }
  // The gain is shared with the audio stream, so it goes back to 128, which leaves samples
  // unscaled.
  AudioStreamTestSetMixerVolume(128);
}

TEST_F(InputTest, ToggleCommandsFlipTheirState) {
  int flags = g_ppu_render_flags;
  testing::internal::CaptureStdout();
  HandleCommand(kKeys_ToggleRenderer, true);
  HandleCommand(kKeys_ToggleWidescreen, true);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_ppu_render_flags & 1, (flags & 1) ^ 1);
  EXPECT_EQ(PresenterNewPpu(), (uint8_t)(g_ppu_render_flags & 1));
  EXPECT_NE(out.find("New renderer = "), std::string::npos);
  EXPECT_NE(out.find("Widescreen is a per-title presentation setting; see the launcher's Mods page."),
            std::string::npos);
  // Put back because the render flags are global and SetUp does not touch them.
  g_ppu_render_flags = flags;

  uint32_t win = g_win_flags;
  uint8_t cursor = PresenterCursorShown();
  HandleCommand(kKeys_Fullscreen, true);
  EXPECT_EQ(g_win_flags & 1, (win & 1) ^ 1);
  EXPECT_EQ(PresenterCursorShown(), cursor ^ 1);
  EXPECT_EQ(g_config.Fullscreen, g_win_flags & 1);
  EXPECT_EQ(HostConfigChanges() & kConfigUpdate_Fullscreen, (uint32_t)kConfigUpdate_Fullscreen);
  // The second toggle must restore the whole flag word, whereas the check above looks at bit 0
  // alone. It also leaves the window state as the test found it.
  HandleCommand(kKeys_Fullscreen, true);
  EXPECT_EQ(g_win_flags, win);
  EXPECT_EQ(PresenterCursorShown(), cursor);

  HandleCommand(kKeys_OpenLauncher, true);
  EXPECT_EQ(HostRequestPending(kHostRequest_OpenLauncher), 0u) << "this title has no in-game launcher";
  DesktopGameDescriptor with_launcher = MakeGame(2, 1);
  g_game = &with_launcher;
  HandleCommand(kKeys_OpenLauncher, true);
  EXPECT_EQ(HostRequestPending(kHostRequest_OpenLauncher), 1u);
}

// ---- Gamepad buttons, chords, sticks, triggers ------------------------------------------

TEST_F(InputTest, DefaultPadLayoutOfEachSeat) {
  // The face buttons cross over: the pad's A gives 0x1, the bit that ParseButtonMask names b, and
  // the pad's B gives 0x100, named a. Y gives 0x200 in the same way, which is named x.
  const struct {
    int button;
    uint32_t bit;
  } cases[] = {
      {kPadBtn_DpadUp, 0x10}, {kPadBtn_DpadDown, 0x20}, {kPadBtn_DpadLeft, 0x40}, {kPadBtn_DpadRight, 0x80},
      {kPadBtn_Back, 0x4},    {kPadBtn_Start, 0x8},     {kPadBtn_B, 0x100},       {kPadBtn_A, 0x1},
      {kPadBtn_Y, 0x200},     {kPadBtn_X, 0x2},         {kPadBtn_L1, 0x400},      {kPadBtn_R1, 0x800},
  };
  for (const auto &c : cases) {
    for (int slot = 0; slot < 3; slot++) {
      InputInit();
      // InputInit has just reset the slot, so its player number has to be given again; without it
      // the press would not go to the expected seat.
      g_gamepad[slot].player = (uint8_t)slot;
      HandleGamepadInput(&g_gamepad[slot], c.button, true);
      // The first two seats share g_pad_buttons, twelve bits each, so Back on slot 1 is 0x4 << 12
      // = 0x4000. Slot 2 leaves that word at 0 and writes to its own seat's word.
      uint32_t pads = slot == 0 ? c.bit : slot == 1 ? c.bit << 12 : 0;
      EXPECT_EQ(g_pad_buttons, pads) << "slot " << slot << " button " << c.button;
      EXPECT_EQ(InputSeatPad(2), slot == 2 ? c.bit : 0) << "slot " << slot << " button " << c.button;
      HandleGamepadInput(&g_gamepad[slot], c.button, false);
      EXPECT_EQ(g_pad_buttons, 0u);
      EXPECT_EQ(InputSeatPad(2), 0);
    }
  }
}

// A seat's held word joins its key binds, its [KeyMap] bits, its gamepad
// and its stick, and clearing the gamepads' seat words keeps the rest.
TEST_F(InputTest, ASeatsWordJoinsItsKeysKeyMapPadAndStick) {
  // The four sources set four different bits, so a missing or doubled source can be told from the
  // sum: 0x200 + 0x800 + 0x1 + 0x20 = 0xA21.
  InputSetSeatKeys(2, 0x200);
  HandleCommand(92, true);                          // [KeyMap] seat 2: R
  HandleGamepadInput(&g_gamepad[2], kPadBtn_A, true);  // seat 2's pad: B
  g_gamepad[2].stick_dpad = 0x20;
  EXPECT_EQ(InputSeatWord(2), 0x200 | 0x800 | 0x1 | 0x20);
  EXPECT_EQ(InputSeatWord(3), 0) << "nothing reaches the next seat";
  // This drops 0x1 alone. The stick's 0x20 is kept in the gamepad's slot and not in the seat's pad
  // word, so it survives.
  InputClearSeatPads();
  EXPECT_EQ(InputSeatPad(2), 0);
  EXPECT_EQ(InputSeatWord(2), 0x200 | 0x800 | 0x20);
  // The sources are let go one by one, and the final check shows that none of them leaves a bit
  // behind.
  g_gamepad[2].stick_dpad = 0;
  HandleCommand(92, false);
  InputSetSeatKeys(2, 0);
  EXPECT_EQ(InputSeatWord(2), 0);
}

// A one-shot request is taken once; the save-state browser, rewind and
// launcher requests hold a paused loop, the menu's does not.
TEST_F(InputTest, RequestsAreTakenOnceAndOnlyModalOnesHoldAPausedLoop) {
  const struct {
    HostRequestId id;
    bool modal;
  } cases[] = {
      {kHostRequest_SaveStateMenu, true},
      {kHostRequest_Rewind, true},
      {kHostRequest_OpenLauncher, true},
      {kHostRequest_RuntimeMenu, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "request " << c.id);
    EXPECT_FALSE(HostModalRequestPending());
    HostRequestSet(c.id, 1);
    EXPECT_EQ(HostModalRequestPending(), c.modal);
    // Setting one request must not raise another, so all four are looked at.
    for (const auto &other : cases)
      EXPECT_EQ(HostRequestPending(other.id), other.id == c.id ? 1u : 0u);
    // Taking a request clears it. The second take therefore finds nothing, and a modal request
    // stops holding the loop.
    EXPECT_TRUE(HostRequestTake(c.id));
    EXPECT_FALSE(HostRequestTake(c.id));
    EXPECT_FALSE(HostModalRequestPending());
  }
}

// The release mask takes what is held when an overlay closes and lets each
// bit go once it is released.
TEST_F(InputTest, TheReleaseMaskKeepsOnlyBitsStillHeld) {
  OverlayReleaseMaskSet(0);
  // One button from each of three sources, keyboard, pad and stick, to show that the mask gathers
  // them all.
  g_input_state = kSnesPad_A;
  g_pad_buttons = kSnesPad_B;
  g_gamepad[0].stick_dpad = kSnesPad_Up;
  OverlayReleaseHeld();
  EXPECT_EQ(OverlayReleaseMask(), (uint32_t)(kSnesPad_A | kSnesPad_B | kSnesPad_Up));
  // Keeping is an intersection: A and Up are no longer held and drop out, B stays, and X is not
  // added although it is held, because it was not down when the overlay closed.
  OverlayReleaseKeep(kSnesPad_B | kSnesPad_X);
  EXPECT_EQ(OverlayReleaseMask(), (uint32_t)kSnesPad_B);
  OverlayReleaseKeep(0);
  EXPECT_EQ(OverlayReleaseMask(), 0u);
  g_gamepad[0].stick_dpad = 0;
}

TEST_F(InputTest, AChordRunsOnlyWithItsModifierHeldAndReleasesWhatItPressed) {
  GamepadSlot *s = &g_gamepad[0];
  // Start alone: the pad's Start.
  HandleGamepadInput(s, kPadBtn_Start, true);
  EXPECT_EQ(g_pad_buttons, 0x8u);
  EXPECT_EQ(HostRequestPending(kHostRequest_Rewind), 0u);
  HandleGamepadInput(s, kPadBtn_Start, false);
  // Back then Start: the chord (Rewind) instead of Start.
  HandleGamepadInput(s, kPadBtn_Back, true);
  HandleGamepadInput(s, kPadBtn_Start, true);
  EXPECT_EQ(HostRequestPending(kHostRequest_Rewind), 1u);
  EXPECT_EQ(g_pad_buttons, 0x4u) << "Back is still Select";
  HandleGamepadInput(s, kPadBtn_Back, false);
  // The press of Start ran the chord and never set 0x8, so its release has no pad bit to clear,
  // even though Back is already up.
  HandleGamepadInput(s, kPadBtn_Start, false);
  EXPECT_EQ(g_pad_buttons, 0u);

  // L1 held, then R1: turbo. Releasing L1 first still ends turbo on R1's
  // release, because each release uses the command cached at its press.
  HandleGamepadInput(s, kPadBtn_L1, true);
  HandleGamepadInput(s, kPadBtn_R1, true);
  EXPECT_EQ(g_turbo, 1);
  EXPECT_EQ(g_pad_buttons, 0x400u) << "L1 pressed alone first: the pad's L";
  HandleGamepadInput(s, kPadBtn_L1, false);
  EXPECT_EQ(g_turbo, 1);
  EXPECT_EQ(g_pad_buttons, 0u);
  HandleGamepadInput(s, kPadBtn_R1, false);
  EXPECT_EQ(g_turbo, 0);
}

TEST_F(InputTest, RepeatedStatesAndModalOverlaysAreFiltered) {
  GamepadSlot *s = &g_gamepad[0];
  HandleGamepadInput(s, kPadBtn_Start, true);
  HandleGamepadInput(s, kPadBtn_Start, true);
  // The held word has one bit per button number. A second press or release that changes nothing in
  // it is dropped, so a command cannot run twice for one push.
  EXPECT_EQ(s->held, 1u << kPadBtn_Start);
  HandleGamepadInput(s, kPadBtn_Start, false);
  HandleGamepadInput(s, kPadBtn_Start, false);
  EXPECT_EQ(s->held, 0u);
  // While a modal overlay holds the guest, host commands of buttons are
  // ignored but pad buttons still reach the pad word (the overlay reads it).
  OverlayModalSet(1);
  HandleGamepadInput(s, kPadBtn_Back, true);
  HandleGamepadInput(s, kPadBtn_Start, true);
  EXPECT_EQ(HostRequestPending(kHostRequest_Rewind), 0u);
  // Back and Start still resolve to the Rewind chord, which the overlay blocks. Start's own bit
  // 0x8 does not appear in its place.
  EXPECT_EQ(g_pad_buttons, 0x4u);
  // L1 is not down, so this is no chord: the pad's R, 0x800, joins the 0x4 of Back.
  HandleGamepadInput(s, kPadBtn_R1, true);
  EXPECT_EQ(g_pad_buttons, 0x804u);
}

TEST_F(InputTest, LeftStickQuantisesToEightDirectionsOutsideTheDeadZone) {
  // The dead zone is round and its edge counts as outside. For 2318,2318 the squares add up to
  // 10746248, not less than 3277 * 3277 = 10738729, so the push registers; 2317,2317 gives
  // 10736978 and does not. Negative y is up. Beside 20000 on the other axis, 7000 is too little
  // for a diagonal, while 8000 on x and 9000 on y are enough.
  const struct {
    int x, y;
    uint8_t dpad;
  } cases[] = {
      {20000, -20000, 0x90}, {0, 3000, 0x00},   {0, -20000, 0x10},   {20000, 0, 0x80},    {0, 20000, 0x20},
      {-20000, 0, 0x40},     {20000, 20000, 0xA0}, {-20000, 20000, 0x60}, {-20000, -20000, 0x50},
      {20000, -7000, 0x80},  {20000, -9000, 0x90}, {7000, -20000, 0x10}, {8000, -20000, 0x90},
      {3277, 0, 0x80},       {3276, 0, 0x00},      {2318, 2318, 0xA0},   {2317, 2317, 0x00},
      {-20000, -1, 0x40},    {-20000, 1, 0x40},
  };
  for (const auto &c : cases) {
    // The two axes arrive as separate events, and the direction is worked out from both stored
    // values. After the first call the slot still has y from the row before, so the result is read
    // only after the second.
    HandleGamepadAxisInput(&g_gamepad[0], SDL_CONTROLLER_AXIS_LEFTX, c.x);
    HandleGamepadAxisInput(&g_gamepad[0], SDL_CONTROLLER_AXIS_LEFTY, c.y);
    EXPECT_EQ(g_gamepad[0].stick_dpad, c.dpad) << c.x << "," << c.y;
    EXPECT_EQ(g_gamepad[0].stick_x, c.x);
    EXPECT_EQ(g_gamepad[0].stick_y, c.y);
  }
  // A larger dead zone swallows a small push.
  g_config.GamepadDeadzone = 10000;
  HandleGamepadAxisInput(&g_gamepad[0], SDL_CONTROLLER_AXIS_LEFTX, 9000);
  HandleGamepadAxisInput(&g_gamepad[0], SDL_CONTROLLER_AXIS_LEFTY, 0);
  EXPECT_EQ(g_gamepad[0].stick_dpad, 0);
  // The right stick is ignored.
  HandleGamepadAxisInput(&g_gamepad[0], SDL_CONTROLLER_AXIS_RIGHTX, 30000);
  EXPECT_EQ(g_gamepad[0].stick_dpad, 0);
}

TEST_F(InputTest, TriggersPressAt16000AndReleaseBelow12000) {
  const struct {
    int value;
    uint8_t paused;  // L2 is bound to Pause: it toggles on each press
  } seq[] = {{0, 0}, {13000, 0}, {17000, 1}, {13000, 1}, {11000, 1}, {16000, 0}, {12000, 0}, {11999, 0}};
  // The gap between the two thresholds keeps a trembling trigger from pressing repeatedly. 13000
  // does nothing on the way up, 17000 presses, 13000 then still holds and 11000 releases. 16000
  // presses again, 12000 holds and 11999 releases. Pause changes on the two presses alone, so the
  // releases can be seen only in the held bit.
  bool held_expect[] = {false, false, true, true, false, true, true, false};
  for (size_t i = 0; i < sizeof seq / sizeof seq[0]; i++) {
    HandleGamepadAxisInput(&g_gamepad[0], SDL_CONTROLLER_AXIS_TRIGGERLEFT, seq[i].value);
    EXPECT_EQ(HostPaused(), seq[i].paused) << "step " << i;
    EXPECT_EQ((g_gamepad[0].held >> kPadBtn_L2) & 1, held_expect[i] ? 1u : 0u) << "step " << i;
  }
  HandleGamepadAxisInput(&g_gamepad[0], SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000);
  EXPECT_EQ(HostRequestPending(kHostRequest_SaveStateMenu), 1u);
}

TEST_F(InputTest, DeviceEventsReachOnlyTheirSlot) {
  SDL_Event e = PadButton(100, kPadBtn_Start, true);
  // The result tells whether the event was a device event at all, even if it had no effect; the
  // mouse event at the end returns 0.
  EXPECT_EQ(HandleDeviceEvent(&e), 1);
  EXPECT_EQ(g_pad_buttons, 0x8u);
  e = PadButton(101, kPadBtn_Start, true);
  HandleDeviceEvent(&e);
  EXPECT_EQ(g_pad_buttons, 0x8008u) << "slot 1 is pad 2";
  e = PadButton(555, kPadBtn_Back, true);
  EXPECT_EQ(HandleDeviceEvent(&e), 1) << "an unknown device's event is consumed";
  EXPECT_EQ(g_pad_buttons, 0x8008u);
  e = PadButton(100, 15, true);
  HandleDeviceEvent(&e);
  EXPECT_EQ(g_gamepad[0].held & (1u << 15), 0u) << "button events carry buttons 0-14 only";
  e = PadAxis(100, SDL_CONTROLLER_AXIS_LEFTX, -20000);
  HandleDeviceEvent(&e);
  EXPECT_EQ(g_gamepad[0].stick_dpad, 0x40);

  // Joystick events reach only raw-joystick slots.
  SDL_Event j{};
  j.type = SDL_JOYBUTTONDOWN;
  j.jbutton.which = 100;
  j.jbutton.button = kPadBtn_A;
  // SDL can report a game controller's button as a joystick event as well. For a slot that is not
  // raw the joystick event is consumed without effect, or one push would be handled twice.
  EXPECT_EQ(HandleDeviceEvent(&j), 1);
  EXPECT_EQ(g_pad_buttons & 0x1, 0u);
  g_gamepad[2].raw = 1;
  j.jbutton.which = 102;
  HandleDeviceEvent(&j);
  EXPECT_EQ(InputSeatPad(2), 0x1);

  SDL_Event other{};
  other.type = SDL_MOUSEMOTION;
  EXPECT_EQ(HandleDeviceEvent(&other), 0);
}

TEST_F(InputTest, RemovingADeviceReleasesWhatItHeld) {
  HandleGamepadInput(&g_gamepad[0], kPadBtn_Start, true);
  HandleGamepadInput(&g_gamepad[0], kPadBtn_L1, true);
  HandleGamepadInput(&g_gamepad[0], kPadBtn_R1, true);  // turbo chord
  EXPECT_EQ(g_turbo, 1);
  SDL_Event e{};
  e.type = SDL_CONTROLLERDEVICEREMOVED;
  // For a removal SDL puts the instance id here, while the matching added event carries a device
  // index.
  e.cdevice.which = 100;
  EXPECT_EQ(HandleDeviceEvent(&e), 1);
  // Removal has to undo what the presses did: the turbo that R1 started through the chord, and the
  // bits of Start and L1 in the pad word.
  EXPECT_EQ(g_turbo, 0);
  EXPECT_EQ(g_pad_buttons, 0u);
  EXPECT_EQ(g_gamepad[0].instance_id, -1);
  EXPECT_EQ(g_gamepad[0].held, 0u);
}

// ---- Gestures ------------------------------------------------------------------

TEST_F(InputTest, GestureTextsParseOrFallBack) {
  // Buttons with a bit in the pad word go into mask, and the stick clicks, which have none, into
  // extra: L3 is 0x80 and R3 0x100. Names are matched without regard to case and parted by plus
  // signs or spaces, so start and select give 0x8 + 0x4 = 0xC. A lone button or an unknown name
  // falls back to the default gesture with a message, while none switches the gesture off.
  const struct {
    const char *text;
    bool configured;
    uint32_t mask, extra;
    const char *message;  // expected on standard error, or null
  } cases[] = {
      {"Select+R3", true, 0x4, 0x100, nullptr},
      {"", true, 0x4, 0x100, nullptr},
      {"start select", true, 0xC, 0, nullptr},
      {"L + R+Start", true, 0xC08, 0, nullptr},
      {"back+l3", true, 0x4, 0x80, nullptr},
      {"Select", true, 0x4, 0x100, "[rewind] \"select\" is not a usable gesture; using Select+R3\n"},
      {"select+bogus", true, 0x4, 0x100, "[rewind] unknown button \"bogus\" in [Controller] RewindGesture\n"},
      {"none", false, 0, 0, "[rewind] pad gesture disabled ([Controller] RewindGesture = none)\n"},
      {"NoNe", false, 0, 0, "[rewind] pad gesture disabled ([Controller] RewindGesture = none)\n"},
  };
  for (const auto &c : cases) {
    PadGesture g;
    // Set beforehand to show that configuring clears it. A leftover value would make the next tick
    // take the gesture for one that is already held.
    g.held = 1;
    testing::internal::CaptureStderr();
    PadGestureConfigure(&g, c.text, "Select+R3", "rewind", "RewindGesture");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.configured != 0, c.configured) << c.text;
    EXPECT_EQ(g.mask, c.mask) << c.text;
    EXPECT_EQ(g.extra, c.extra) << c.text;
    EXPECT_EQ(g.held, 0) << c.text;
    if (c.message) {
      EXPECT_NE(err.find(c.message), std::string::npos) << c.text << ": " << err;
    } else {
      EXPECT_EQ(err, "") << c.text;
    }
  }
  uint32_t mask = 0, extra = 0;
  // The return value is the number of buttons read, or -1 when a name cannot be used.
  EXPECT_EQ(PadGestureParse("select r3 a", &mask, &extra, "t", "K"), 3);
  EXPECT_EQ(PadGestureParse("averyveryverylongbuttonname", &mask, &extra, "t", "K"), -1);
}

TEST_F(InputTest, GestureActsOnceOnItsRisingEdge) {
  PadGesture g;
  PadGestureConfigure(&g, "Select+R3", "Select+R3", "rewind", "RewindGesture");
  EXPECT_EQ(PadGestureTick(&g), 0);
  // The gesture's buttons may come from different devices: Select is held on the keyboard here and
  // R3 on a pad.
  HandleCommand(5, true);  // Select from the keyboard
  EXPECT_EQ(PadGestureTick(&g), 0) << "R3 is not held";
  HandleGamepadInput(&g_gamepad[0], kPadBtn_R3, true);
  EXPECT_EQ(PadGestureTick(&g), 1);
  EXPECT_EQ(PadGestureTick(&g), 0) << "still held: no second action";
  HandleGamepadInput(&g_gamepad[0], kPadBtn_R3, false);
  // A tick with R3 up arms the gesture again, so the next press fires although Select stayed down
  // all the time.
  EXPECT_EQ(PadGestureTick(&g), 0);
  HandleGamepadInput(&g_gamepad[0], kPadBtn_R3, true);
  EXPECT_EQ(PadGestureTick(&g), 1);

  // The stick's direction counts as pad bits.
  PadGestureConfigure(&g, "up+start", "Select+R3", "menu", "MenuGesture");
  // Select and R3 are still held from above. They do not hinder the new gesture, which asks only
  // that its own buttons be down.
  HandleCommand(6, true);
  HandleGamepadAxisInput(&g_gamepad[0], SDL_CONTROLLER_AXIS_LEFTY, -20000);
  EXPECT_EQ(PadGestureTick(&g), 1);

  // With Select and R3 still down the default gesture would fire here, so the 0 shows that none
  // does not fall back to it.
  PadGestureConfigure(&g, "none", "Select+R3", "rewind", "RewindGesture");
  EXPECT_EQ(PadGestureTick(&g), 0) << "a disabled gesture never fires";
}

// ---- Test-script button lists ----------------------------------------------------------

TEST(ParseButtonMask, ListsAndPrefixes) {
  // A prefix covers just the name it stands on: in p2:a+b the a becomes 0x100 << 12 = 0x100000
  // while b stays player 1's 0x1. Plus, comma and bar all separate names. One separator at the end
  // is allowed, but an empty, unknown or overlong name inside the list makes the whole result 0,
  // even after a valid a. Unlike in gestures, capitals are not accepted.
  const struct {
    const char *text;
    uint32_t mask;
  } cases[] = {
      {"start", 0x8},        {"select", 0x4},       {"a", 0x100},          {"b", 0x1},
      {"p1:x", 0x200},       {"p2:l", 0x400000},    {"p2:a+b", 0x100001},  {"a++b", 0},
      {"a+", 0x100},         {"a,b|x", 0x301},      {"up+down", 0x30},     {"A", 0},
      {"", 0},               {"+a", 0},             {"a+b,", 0x101},
      {"a+abcdefghijabcdefghijabcdefghijab", 0},
  };
  for (const auto &c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ParseButtonMask(c.text), c.mask) << "'" << c.text << "'";
    testing::internal::GetCapturedStderr();
  }
  testing::internal::CaptureStderr();
  ParseButtonMask("jump");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "script: unknown button 'jump'\n");
}

TEST(RewindKeys, KeysOfTheRewindStrip) {
  // The counters belong to the whole program and no fixture clears them.
  s_rewind_commits = s_rewind_closes = s_rewind_steps = s_rewind_steps_sum = 0;
  RewindKeyDown(SDLK_RETURN);
  RewindKeyDown(SDLK_SPACE);
  RewindKeyDown(SDLK_ESCAPE);
  RewindKeyDown(SDLK_RIGHT);
  RewindKeyDown(SDLK_RIGHT);
  RewindKeyDown(SDLK_LEFT);
  RewindKeyDown(SDLK_a);
  EXPECT_EQ(s_rewind_commits, 2);
  EXPECT_EQ(s_rewind_closes, 1);
  EXPECT_EQ(s_rewind_steps, 3);
  // Two steps right and one left add up to 1 + 1 - 1 = 1. Return and Space both commit, and the
  // letter a does nothing.
  EXPECT_EQ(s_rewind_steps_sum, 1);
}

// ---- Hot-plug through SDL's virtual joysticks ------------------------------------------

class VirtualPadTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    InputInit();  // no pretend devices here
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    SDL_GameControllerEventState(SDL_ENABLE);
    // Drains device events that are already queued, so that a test starts from the pads it
    // attaches itself.
    Pump();
  }
  // Device indices shift down when a lower one goes: detach from the top.
  void DetachAll() {
    for (auto it = devices_.rbegin(); it != devices_.rend(); ++it)
      SDL_DetachVirtualJoystick(*it);
    devices_.clear();
  }
  // The order matters: the removal events that follow the detaching have to reach the device
  // handler while the subsystem is still up, so that the slots give up their devices before SDL
  // closes.
  void TearDown() override {
    DetachAll();
    Pump();
    InputInit();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    InputTest::TearDown();
  }
  // Feeds every pending event through the device handler.
  void Pump() {
    SDL_Event e;
    // Button and axis values set on a virtual joystick turn into events at the next joystick
    // update, so tests pump after setting them and before checking.
    SDL_PumpEvents();
    while (SDL_PollEvent(&e))
      HandleDeviceEvent(&e);
  }
  // Returns the device index and records it for DetachAll. A test that detaches a pad itself must
  // also clear devices_, or the same index would be detached twice.
  int Attach(const char *name) {
    int d = SDL_AttachVirtualJoystick(6, 15, 0, name);
    EXPECT_GE(d, 0) << SDL_GetError();
    devices_.push_back(d);
    return d;
  }
  std::vector<int> devices_;
};

TEST_F(VirtualPadTest, APluggedPadTakesASlotAndDrivesThePad) {
  testing::internal::CaptureStdout();
  int d = Attach("kvl virtual pad");
  Pump();
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(SDL_IsGamepad(d));
  EXPECT_NE(out.find("Found controller 'kvl virtual pad' assigning to player 1"), std::string::npos) << out;
  ASSERT_GE(g_gamepad[0].instance_id, 0);
  // SDL finds a joystick by instance id only while it is open, so a result here also shows that
  // the handler opened the device.
  SDL_Joystick *joy = SDL_GetJoystickFromID(g_gamepad[0].instance_id);
  ASSERT_NE(joy, nullptr);

  SDL_SetJoystickVirtualButton(joy, SDL_CONTROLLER_BUTTON_START, true);
  Pump();
  EXPECT_EQ(g_pad_buttons, 0x8u);
  SDL_SetJoystickVirtualButton(joy, SDL_CONTROLLER_BUTTON_START, false);
  SDL_SetJoystickVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, 20000);
  SDL_SetJoystickVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTY, -20000);
  Pump();
  // Start is up again, and the stick does not enter the pad word: right and up, 0x80 | 0x10, are
  // found in the slot's stick_dpad.
  EXPECT_EQ(g_pad_buttons, 0u);
  EXPECT_EQ(g_gamepad[0].stick_dpad, 0x90);

  SDL_SetJoystickVirtualButton(joy, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  Pump();
  EXPECT_EQ(g_pad_buttons, 0x40u);
  // Unplugged while held: the slot empties and the button is released.
  SDL_DetachVirtualJoystick(d);
  devices_.clear();
  Pump();
  EXPECT_EQ(g_gamepad[0].instance_id, -1);
  EXPECT_EQ(g_pad_buttons, 0u);
}

TEST_F(VirtualPadTest, SlotsFollowTheEnableSettingsAndThePlayerCount) {
  // The third pad gets a slot only if its setting is on and the game has three players. The first
  // two are filled even in a game for one. A pad without a slot is reported as player 0.
  const struct {
    int players;
    bool enable3;
    int third_slot;  // -1: none
  } cases[] = {{3, false, -1}, {3, true, 2}, {1, true, -1}};
  for (const auto &c : cases) {
    DesktopGameDescriptor game = MakeGame(c.players, 0);
    g_game = &game;
    g_config.EnableGamepad[2] = c.enable3;
    testing::internal::CaptureStdout();
    Attach("pad one");
    Attach("pad two");
    Attach("pad three");
    Pump();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GE(g_gamepad[0].instance_id, 0) << c.players;
    EXPECT_GE(g_gamepad[1].instance_id, 0) << c.players;
    if (c.third_slot < 0) {
      EXPECT_EQ(g_gamepad[2].instance_id, -1) << c.players << " " << c.enable3;
      EXPECT_NE(out.find("assigning to player 0"), std::string::npos) << out;
    } else {
      EXPECT_GE(g_gamepad[2].instance_id, 0);
      EXPECT_NE(out.find("assigning to player 3"), std::string::npos) << out;
    }
    // The next pass attaches three new pads, so the slots have to be empty again, which takes both
    // the detaching and the pump that delivers the removals.
    DetachAll();
    Pump();
    for (int i = 0; i < 3; i++)
      EXPECT_EQ(g_gamepad[i].instance_id, -1);
  }
  // SetUp sets the first two entries only, so the third is put back by hand; the start-up report
  // in the next test expects it to be off.
  g_config.EnableGamepad[2] = false;
}

TEST_F(VirtualPadTest, OpenAllReportsTheDevicesAtStartUp) {
  testing::internal::CaptureStdout();
  OpenAllGamepads();
  std::string none = testing::internal::GetCapturedStdout();
  EXPECT_NE(none.find("[Gamepad] SDL reports 0 joystick(s). enable_gamepad=[1,1,0,0,0]"), std::string::npos)
      << none;
  EXPECT_NE(none.find("[Gamepad] No joysticks detected."), std::string::npos);

  Attach("startup pad");
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // start-up opens before the event loop runs
  testing::internal::CaptureStdout();
  OpenAllGamepads();
  std::string one = testing::internal::GetCapturedStdout();
  EXPECT_NE(one.find("[Gamepad]   #0 name=startup pad is_game_controller=1"), std::string::npos) << one;
  EXPECT_GE(g_gamepad[0].instance_id, 0);
  // The device's own "added" event arriving later does not take a second slot.
  SDL_Event e{};
  e.type = SDL_CONTROLLERDEVICEADDED;
  // An added event carries a device index, here the only pad's 0. The handler has to notice that
  // this device already has a slot although the slot stores an instance id.
  e.cdevice.which = 0;
  HandleDeviceEvent(&e);
  EXPECT_EQ(g_gamepad[1].instance_id, -1);
}

TEST_F(VirtualPadTest, SelfTestPadDrivesItsButtonsByPump) {
  ASSERT_EQ(OverlaySelftestPadAttach(), 1);
  OverlaySelftest()->phase = 1;
  OverlaySelftest()->opened = 0;
  OverlaySelftest()->failed = 0;
  // A virtual button's new state can be read only after an update, so one is made before each
  // reading.
  auto button = [](int b) {
    SDL_JoystickUpdate();
    return SDL_JoystickGetButton(OverlaySelftest()->pad, b);
  };
  // The tick number alone decides what the drill presses, so the test can jump between ticks: 6
  // presses Down, 9 lets it go, 14 presses A, and going back to 2 lets A go.
  OverlaySelftestPadTick(0);
  EXPECT_EQ(OverlaySelftest()->opened, 1);
  OverlaySelftestPadTick(6);
  EXPECT_EQ(button(kPadBtn_DpadDown), 1);
  OverlaySelftestPadTick(9);
  EXPECT_EQ(button(kPadBtn_DpadDown), 0);
  OverlaySelftestPadTick(14);
  EXPECT_EQ(button(kPadBtn_A), 1);
  OverlaySelftestPadTick(2);
  EXPECT_EQ(button(kPadBtn_A), 0);
  snes_savestate_menu_reset();
  // This poll sees nothing held, so the next one counts as a fresh press of Select and R, 0x4 |
  // 0x800.
  snes_savestate_menu_poll_open(0);
  ASSERT_EQ(snes_savestate_menu_poll_open(0x0804), 1);  // the browser is up
  testing::internal::CaptureStderr();
  // The browser was opened by hand and is still up at pump 40, the drill's limit, so this tick has
  // to report the failure.
  OverlaySelftestPadTick(40);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[overlay_selftest_pad] FAIL: save-state browser did not close from the pad within 40 pumps\n");
  EXPECT_EQ(OverlaySelftest()->failed, 1);
  EXPECT_EQ(snes_savestate_menu_is_open(), 0) << "the drill closes it";
  snes_savestate_menu_reset();
  OverlaySelftest()->phase = 2;
  // The same tick number presses Left in this phase, where phase 1 pressed Down.
  OverlaySelftestPadTick(6);
  EXPECT_EQ(button(kPadBtn_DpadLeft), 1);
  // The drill's state is global, so the phase, the joystick handle and its id are cleared here and
  // no later test sees a closed handle.
  OverlaySelftest()->phase = 0;
  SDL_CloseJoystick(OverlaySelftest()->pad);
  OverlaySelftest()->pad = nullptr;
  OverlaySelftest()->pad_id = -1;
}

}  // namespace
