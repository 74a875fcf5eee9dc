// The test script: parsing, the per-frame stepping of TickScript, and what
// each step does to work RAM, the pads, the console and the run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/desktop_api.h"
#include "host/input.h"
#include "host/test_script.h"
#include "host_main_fixture.h"
#include "platform/env_switches.h"
#include "runtime/rtl_io.h"
#include "script_doubles.h"

using namespace kvl_host_test;

namespace {

int s_reset_hook_calls = 0;
void count_reset_hook() { s_reset_hook_calls++; }

class ScriptTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    env_switches_reset();  // each test's TARVEX_DUMP_DIR is read afresh
    ScriptClear();
    g_script_double_log.Clear();
    memset(g_ram, 0, sizeof g_ram);
    g_turbo = 0;
    g_reset_clock = false;
    snes_frame_counter = 0;
    memset(&game_, 0, sizeof game_);
    game_.display_name = "Script test";
    game_.reset_hook = count_reset_hook;
    saved_game_ = g_game;
    g_game = &game_;
    s_reset_hook_calls = 0;
  }
  void TearDown() override {
    ScriptClear();
    g_game = saved_game_;
    ScratchDirTest::TearDown();
  }

  // Loads the text as a script and returns what was printed.
  std::string Load(const std::string &text) {
    const std::string path = Path("test.script");
    write_text_file(path, text);
    testing::internal::CaptureStderr();
    LoadScript(path.c_str());
    return testing::internal::GetCapturedStderr();
  }

  // Loads text and expects the run failed at load: message on standard
  // error, `steps` steps read, the quit and failure flags set.
  void ExpectRefusedAtLoad(const char *text, const char *message, int steps) {
    ScriptClear();
    const std::string err = Load(text);
    EXPECT_NE(err.find(message), std::string::npos) << err;
    EXPECT_EQ(script_run().g_script_count, steps);
    EXPECT_TRUE(script_run().g_script_quit);
    EXPECT_TRUE(script_run().g_script_failed);
  }

  // Runs frames and returns the pad bits of each; stops early on quit.
  std::vector<uint32_t> Run(int frames, std::string *messages = nullptr) {
    std::vector<uint32_t> out;
    testing::internal::CaptureStderr();
    for (int i = 0; i < frames && !script_run().g_script_quit; i++) {
      out.push_back(TickScript());
      snes_frame_counter++;
    }
    std::string err = testing::internal::GetCapturedStderr();
    if (messages) *messages = err;
    return out;
  }

  DesktopGameDescriptor game_;
  const DesktopGameDescriptor *saved_game_ = nullptr;
};

TEST_F(ScriptTest, PressAfterWait) {
  Load("wait 10\npress a 3\n");
  ASSERT_EQ(script_run().g_script_count, 1);
  std::vector<uint32_t> bits = Run(14);
  for (int f = 0; f < 10; f++) EXPECT_EQ(bits[f], 0u) << "frame " << f + 1;
  for (int f = 10; f < 13; f++) EXPECT_EQ(bits[f], 0x100u) << "frame " << f + 1;
  EXPECT_EQ(bits[13], 0u);
  EXPECT_EQ(script_run().g_script_index, 1);  // the step is done after frame 14
  EXPECT_EQ(script_run().g_script_controllers, 1u);
}

TEST_F(ScriptTest, PressHoldCounts) {
  struct Case {
    const char *line;
    int pressed_frames;  // frames returning the bits, from the first
    uint32_t bits;
    uint32_t controllers;
  };
  const Case cases[] = {
      {"press b\n", 1, 0x1, 1},                 // no number: one frame
      {"press p2:start 2\n", 2, 0x8000, 2},     // pad 2
      {"press a+p2:b 2\n", 2, 0x1100, 3},
      {"press x 0\n", 0, 0x200, 1},             // no frame
      {"press y -4\n", 0, 0x2, 1},
      {"press x,y|l 1\n", 1, 0x602, 1},        // every separator
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    ScriptClear();
    Load(c.line);
    ASSERT_EQ(script_run().g_script_count, 1);
    std::vector<uint32_t> bits = Run(c.pressed_frames + 2);
    for (int f = 0; f < c.pressed_frames; f++) EXPECT_EQ(bits[f], c.bits) << f;
    EXPECT_EQ(bits[c.pressed_frames], 0u);
    EXPECT_EQ(script_run().g_script_index, 1);
    EXPECT_EQ(script_run().g_script_controllers, c.controllers);
    EXPECT_FALSE(script_run().g_script_failed);
  }
}

// A line naming what the script language does not know fails the run at
// load, before its first frame; every bad name is reported and the other
// lines are still read.
TEST_F(ScriptTest, UnknownCommandsAndButtonsFailTheRun) {
  struct Case {
    const char *text;
    const char *message;
    int steps;
  };
  const Case cases[] = {
      {"jump 3\npress a\n", "script: unknown command 'jump'\n", 1},
      {"press nosuch 2\nquit\n", "script: unknown button 'nosuch'\n", 2},
      {"press a+p2:jump\n", "script: unknown button 'jump'\n", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ExpectRefusedAtLoad(c.text, c.message, c.steps);
  }
  ScriptClear();
  Load("press a+b 2\nwait 3\nquit\n");
  EXPECT_FALSE(script_run().g_script_quit);
  EXPECT_FALSE(script_run().g_script_failed);
}

// Every line that cannot be read as its command fails the run at load with
// its own message, whatever the lines around it do, and the exit reason
// names the line and what is wrong in it. The good lines are still read.
TEST_F(ScriptTest, BadLinesFailTheRunWithTheirReason) {
  struct Case {
    const char *text;
    const char *message;  // printed at load
    const char *reason;   // ScriptExitReason()
    int steps;            // steps made of the other lines
  };
  const Case cases[] = {
      {"until 12 = 1 30\nquit\n", "script: bad until line: until 12 = 1 30\n",
       "script line 1: until operator '=' is neither == nor !=", 1},
      {"press a\nuntil 12 == 1 3O\n", "script: bad until line: until 12 == 1 3O\n",
       "script line 2: until timeout '3O' is not a decimal number", 1},
      {"until 100 ==\n", "script: bad until line: until 100 ==\n", "script line 1: until needs ADDR, OP and VALUE", 0},
      {"until zz == 1\n", "script: bad until line: until zz == 1\n",
       "script line 1: until address 'zz' is not a hexadecimal number", 0},
      {"until 10 == 1x\n", "script: bad until line: until 10 == 1x\n",
       "script line 1: until value '1x' is not a hexadecimal number", 0},
      {"until16 1FFFF == 0\n", "script: bad until16 line: until16 1FFFF == 0\n",
       "script line 1: until16 address 1FFFF lies outside work RAM (0-1FFFE)", 0},
      {"wait x\npress a\n", "script: bad wait line: wait x\n", "script line 1: wait frames 'x' is not a decimal number", 1},
      {"wait 3f\n", "script: bad wait line: wait 3f\n", "script line 1: wait frames '3f' is not a decimal number", 0},
      {"poke 12 zz\n", "script: bad poke line: poke 12 zz\n",
       "script line 1: poke bytes 'zz' are not pairs of hexadecimal digits", 0},
      {"poke 20 123\n", "script: bad poke line: poke 20 123\n",
       "script line 1: poke bytes '123' are not pairs of hexadecimal digits", 0},
      {"poke 20\n", "script: bad poke line: poke 20\n", "script line 1: poke needs ADDR and HEX", 0},
      {"forcepoke g0 00\n", "script: bad forcepoke line: forcepoke g0 00\n",
       "script line 1: forcepoke address 'g0' is not a hexadecimal number", 0},
      {"poke 1FFFF 0102\n", "script: bad poke line: poke 1FFFF 0102\n",
       "script line 1: poke of 2 bytes at 1FFFF runs past work RAM (0-1FFFF)", 0},
      {"pokefor 200 FF x\n", "script: bad pokefor line: pokefor 200 FF x\n",
       "script line 1: pokefor frames 'x' is not a decimal number", 0},
      {"loadstate 16\n", "script: bad loadstate line: loadstate 16\n", "script line 1: loadstate slot 16 is outside 0-15",
       0},
      {"loadstate -1\n", "script: bad loadstate line: loadstate -1\n", "script line 1: loadstate slot -1 is outside 0-15",
       0},
      {"loadstate one\n", "script: bad loadstate line: loadstate one\n",
       "script line 1: loadstate slot 'one' is not a number (0-15)", 0},
      {"press a 2x\n", "script: bad press line: press a 2x\n", "script line 1: press frames '2x' is not a decimal number",
       0},
      {"wait -1\n", "script: bad wait line: wait -1\n",
       "script line 1: wait frames -1 are negative; a wait is 0 frames or more", 0},
      {"until 12 == 5 -5\n", "script: bad until line: until 12 == 5 -5\n",
       "script line 1: until timeout -5 is negative; a timeout is 0 frames or more", 0},
      {"until16 12 != 5 -1\n", "script: bad until16 line: until16 12 != 5 -1\n",
       "script line 1: until16 timeout -1 is negative; a timeout is 0 frames or more", 0},
      // The first failure is the reason; every bad line is still named.
      {"wait 1\n\njump\nwait x\n", "script: bad wait line: wait x\n", "script line 3: unknown command 'jump'", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ExpectRefusedAtLoad(c.text, c.message, c.steps);
    EXPECT_STREQ(ScriptExitReason(), c.reason);
    EXPECT_EQ(Run(3), std::vector<uint32_t>{}) << "the run ends before its first frame";
  }
  // Lines at their limits are good ones.
  ScriptClear();
  Load("loadstate\nloadstate 15\nwait 0\npokefor 200 FF -1\npress a -1\nuntil 1FFFF == FF 0\n"
       "press a 0\npokefor 200 FF 0\nuntil16 1FFFE != FFFF 0\n");
  EXPECT_EQ(script_run().g_script_count, 8);
  EXPECT_FALSE(script_run().g_script_failed);
  EXPECT_STREQ(ScriptExitReason(), "script quit");
  EXPECT_EQ(script_run().g_script_entries[0].kind_buttons, kScriptLoadState | 0u);
  EXPECT_EQ(script_run().g_script_entries[1].kind_buttons, kScriptLoadState | 15u);
}

// A line is read whole: a word its command needs left out, a word it does
// not take, a button list that leaves a name out, a dump name that is a
// path or too long, and words past the 255 characters read of a line each
// fail the run at load with the line and its reason (exit code 3).
TEST_F(ScriptTest, LinesThatAreNotWholeFailTheRun) {
  struct Case {
    std::string text;
    std::string message;  // printed at load
    std::string reason;   // ScriptExitReason()
  };
  const std::string long_name(64, 'n');
  const std::string long_poke = "poke 100 " + std::string(300, '0');
  const Case cases[] = {
      {"wait\n", "script: bad wait line: wait\n", "script line 1: wait needs N"},
      {"wait 2 3\n", "script: bad wait line: wait 2 3\n", "script line 1: wait takes N; '3' is a word too many"},
      {"until 12 == 0 5 extra\n", "script: bad until line: until 12 == 0 5 extra\n",
       "script line 1: until takes ADDR OP VALUE [TIMEOUT]; 'extra' is a word too many"},
      {"until16 12 != 0 5 6\n", "script: bad until16 line: until16 12 != 0 5 6\n",
       "script line 1: until16 takes ADDR OP VALUE [TIMEOUT]; '6' is a word too many"},
      {"forcepoke 12 01 5\n", "script: bad forcepoke line: forcepoke 12 01 5\n",
       "script line 1: forcepoke takes ADDR HEX; '5' is a word too many"},
      {"poke 12 01 5\n", "script: bad poke line: poke 12 01 5\n",
       "script line 1: poke takes ADDR HEX; '5' is a word too many"},
      {"pokefor 12 01 5 6\n", "script: bad pokefor line: pokefor 12 01 5 6\n",
       "script line 1: pokefor takes ADDR HEX [N]; '6' is a word too many"},
      {"poke\n", "script: bad poke line: poke\n", "script line 1: poke needs ADDR and HEX"},
      {"pokefor 12\n", "script: bad pokefor line: pokefor 12\n", "script line 1: pokefor needs ADDR and HEX"},
      {"reset 5\n", "script: bad reset line: reset 5\n", "script line 1: reset takes no words; '5' is a word too many"},
      {"quit now\n", "script: bad quit line: quit now\n", "script line 1: quit takes no words; 'now' is a word too many"},
      {"loadstate 3 4\n", "script: bad loadstate line: loadstate 3 4\n",
       "script line 1: loadstate takes [N]; '4' is a word too many"},
      {"turbo\n", "script: expected 'turbo on' or 'turbo off': turbo\n",
       "script line 1: expected 'turbo on' or 'turbo off'"},
      {"turbo on now\n", "script: expected 'turbo on' or 'turbo off': turbo on now\n",
       "script line 1: expected 'turbo on' or 'turbo off'"},
      {"press\n", "script: bad press line: press\n", "script line 1: press needs BUTTONS"},
      {"press a 2 3\n", "script: bad press line: press a 2 3\n",
       "script line 1: press takes BUTTONS [N]; '3' is a word too many"},
      {"press a+ 2\n", "script: bad press line: press a+ 2\n",
       "script line 1: press buttons 'a+' leave a name out (a separator at an end or two in a row)"},
      {"press a++b\n", "script: bad press line: press a++b\n",
       "script line 1: press buttons 'a++b' leave a name out (a separator at an end or two in a row)"},
      {"press |start\n", "script: bad press line: press |start\n",
       "script line 1: press buttons '|start' leave a name out (a separator at an end or two in a row)"},
      {"press x,|y 2\n", "script: bad press line: press x,|y 2\n",
       "script line 1: press buttons 'x,|y' leave a name out (a separator at an end or two in a row)"},
      {"dump\n", "script: bad dump line: dump\n", "script line 1: dump needs NAME"},
      {"dump a b\n", "script: bad dump line: dump a b\n", "script line 1: dump takes NAME; 'b' is a word too many"},
      {"dump ../x\n", "script: bad dump line: dump ../x\n",
       "script line 1: dump name '../x' is a path; a dump is named by a file name"},
      {"dump a\\b\n", "script: bad dump line: dump a\\b\n",
       "script line 1: dump name 'a\\b' is a path; a dump is named by a file name"},
      {"dump ..\n", "script: bad dump line: dump ..\n",
       "script line 1: dump name '..' is a path; a dump is named by a file name"},
      {"dump " + long_name + "\n", "script: bad dump line: dump " + long_name + "\n",
       "script line 1: dump name '" + long_name + "' is longer than 63 characters"},
      {long_poke + "\n", "script: bad poke line: " + long_poke.substr(0, 255) + "\n",
       "script line 1: the line runs past 255 characters"},
      {"press a\nwait 1 # one frame\nquit 0\n", "script: bad quit line: quit 0\n",
       "script line 3: quit takes no words; '0' is a word too many"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ScriptClear();
    const std::string err = Load(c.text);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_TRUE(script_run().g_script_quit);
    EXPECT_TRUE(script_run().g_script_failed);
    EXPECT_EQ(ScriptExitReason(), c.reason);
    EXPECT_EQ(Run(3), std::vector<uint32_t>{}) << "the run ends before its first frame";
  }
}

// Beside them, every command in each of its whole forms is a good line and
// makes the step it says.
TEST_F(ScriptTest, WholeLinesOfEveryCommandAreAccepted) {
  const std::string name63(63, 'd');
  const std::string text = "wait 3\n"
                           "turbo on\n"
                           "turbo off # back\n"
                           "loadstate\n"
                           "loadstate 15\n"
                           "reset\n"
                           "poke 10 01\n"
                           "pokefor 0x10 02\n"
                           "pokefor 10 03 4\n"
                           "forcepoke 12 0405\n"
                           "until 10 == 3\n"
                           "until 10 != 3 40\n"
                           "until16 12 == 0504\n"
                           "until16 12 != 0x504 7\n"
                           "dump " + name63 + "\n"
                           "dump d.1\n"
                           "press a\n"
                           "press p2:start+b,y|x 2\n"
                           "\tpress \t b   3 \r\n"
                           "press a # then 5\n"
                           "   \n"
                           "quit\n";
  const std::string err = Load(text);
  EXPECT_FALSE(script_run().g_script_failed) << err;
  EXPECT_EQ(err.find("script: bad"), std::string::npos) << err;
  const uint32_t kinds[] = {kScriptTurbo | 1, kScriptTurbo, kScriptLoadState, kScriptLoadState | 15, kScriptReset,
                            kScriptPoke, kScriptPoke, kScriptPoke, kScriptForcePoke, kScriptUntil, kScriptUntil,
                            kScriptUntil, kScriptUntil, kScriptDump, kScriptDump, 0x100, 0x8000 | 0x1 | 0x2 | 0x200,
                            0x1, 0x100, kScriptQuit};
  ASSERT_EQ(script_run().g_script_count, (int)(sizeof kinds / sizeof kinds[0]));
  for (int i = 0; i < script_run().g_script_count; i++)
    EXPECT_EQ(script_run().g_script_entries[i].kind_buttons, kinds[i]) << "step " << i;
  const ScriptEntry *e = script_run().g_script_entries;
  EXPECT_EQ(e[0].wait_frames, 3);
  EXPECT_EQ(e[6].hold_frames, 1);
  EXPECT_EQ(e[7].hold_frames, 4);
  EXPECT_EQ(e[10].timeout, 40);
  EXPECT_EQ(e[12].value, 0x504);
  EXPECT_EQ(e[12].timeout, 7);
  EXPECT_STREQ(e[13].dump_name, name63.c_str());
  EXPECT_EQ(e[16].hold_frames, 2);
  EXPECT_EQ(e[17].hold_frames, 3);
  EXPECT_EQ(e[18].hold_frames, 1);
}

// The failures found while the script runs name their line too.
TEST_F(ScriptTest, RunTimeFailuresNameTheirLine) {
  Load("# first\npress a\nuntil 10 != 0 0\n");
  Run(5);
  EXPECT_TRUE(script_run().g_script_failed);
  EXPECT_STREQ(ScriptExitReason(), "script line 3: until 00010 timed out");
}

TEST_F(ScriptTest, WaitsAddUp) {
  Load("wait 5\nwait 7\nwait 0\npress start\n");
  ASSERT_EQ(script_run().g_script_count, 1);
  EXPECT_EQ(script_run().g_script_entries[0].wait_frames, 12);
  std::vector<uint32_t> bits = Run(14);
  for (int f = 0; f < 12; f++) EXPECT_EQ(bits[f], 0u) << f;
  EXPECT_EQ(bits[12], 0x8u);
  EXPECT_EQ(bits[13], 0u);
}

TEST_F(ScriptTest, UntilLineValidation) {
  struct Case {
    const char *line;
    bool accepted;
    uint32_t address;
    uint8_t width;
  };
  const Case cases[] = {
      {"until 7E0100 == 5", false, 0, 0},  // beyond work RAM
      {"until 100 == 5", true, 0x100, 1},
      {"until 0x1FFFF != 0", true, 0x1FFFF, 1},
      {"until16 1FFFF == 0", false, 0, 0},
      {"until16 1FFFE == 0", true, 0x1FFFE, 2},
      {"until 100 = 5", false, 0, 0},      // unknown operator
      {"until 100 ==", false, 0, 0},       // fewer than three values
      {"until zz == 1", false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    ScriptClear();
    std::string err = Load(std::string(c.line) + "\n");
    EXPECT_EQ(script_run().g_script_count, c.accepted ? 1 : 0);
    if (c.accepted) {
      EXPECT_EQ(script_run().g_script_entries[0].address, c.address);
      EXPECT_EQ(script_run().g_script_entries[0].width, c.width);
      EXPECT_EQ(script_run().g_script_entries[0].timeout, 36000);
      EXPECT_FALSE(script_run().g_script_failed);
    } else {
      const std::string cmd = std::string(c.line).substr(0, std::string(c.line).find(' '));
      EXPECT_NE(err.find("script: bad " + cmd + " line: " + c.line + "\n"), std::string::npos) << err;
      EXPECT_TRUE(script_run().g_script_failed);  // a wait that cannot be read is no pass
    }
  }
}

TEST_F(ScriptTest, UntilWaitsThenCompletes) {
  Load("until16 200 == 1234 50\npress a\n");
  ASSERT_EQ(script_run().g_script_count, 2);
  std::string err;
  std::vector<uint32_t> bits = Run(3, &err);
  EXPECT_EQ(bits, (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(script_run().g_script_entries[0].frames_waited, 3);
  g_ram[0x200] = 0x34;
  g_ram[0x201] = 0x12;
  bits = Run(1, &err);
  // The condition holds: the step is done and the press acts on this frame.
  EXPECT_EQ(bits[0], 0x100u);
  EXPECT_NE(err.find("script f=3 until 00200 ok after 3 frames\n"), std::string::npos) << err;
  EXPECT_FALSE(script_run().g_script_quit);
}

TEST_F(ScriptTest, UntilTimesOutAndFailsTheRun) {
  Load("until 10 != 0 0\n");
  std::string err;
  std::vector<uint32_t> bits = Run(5, &err);
  EXPECT_EQ(bits.size(), 1u);  // the first frame already ends the run
  EXPECT_TRUE(script_run().g_script_quit);
  EXPECT_TRUE(script_run().g_script_failed);
  EXPECT_NE(err.find("script f=0 until 00010 timed out after 0 frames\n"), std::string::npos) << err;
}

// A value must fit the width it is compared at: one that does not would make
// "==" a certain timeout and "!=" a certain pass (or compare its low bits
// only), so the line is a bad one; values up to each width's limit check
// exactly what they say against memory holding FF at 300 and 1234 at 400.
TEST_F(ScriptTest, UntilValuesMustFitTheirWidth) {
  struct Case {
    const char *line;
    const char *reason;  // null: a good line
    bool passes;         // a good line: the check holds on the first frame
  };
  const Case cases[] = {
      {"until 300 == FF 0", nullptr, true},
      {"until 300 != FF 0", nullptr, false},
      {"until 300 == FE 0", nullptr, false},
      {"until 300 != FE 0", nullptr, true},
      {"until 300 == 100 5", "script line 1: until value 100 does not fit a byte (0-FF)", false},
      {"until 300 != 100 5", "script line 1: until value 100 does not fit a byte (0-FF)", false},
      {"until 300 == 1FF 5", "script line 1: until value 1FF does not fit a byte (0-FF)", false},
      {"until 300 == 10034", "script line 1: until value 10034 does not fit a byte (0-FF)", false},
      {"until16 400 == 1234 0", nullptr, true},
      {"until16 400 != 1234 0", nullptr, false},
      {"until16 400 == FFFF 0", nullptr, false},
      {"until16 400 != FFFF 0", nullptr, true},
      {"until16 400 == 10000 5", "script line 1: until16 value 10000 does not fit a word (0-FFFF)", false},
      {"until16 400 != 10000 5", "script line 1: until16 value 10000 does not fit a word (0-FFFF)", false},
      {"until16 400 == 11234 5", "script line 1: until16 value 11234 does not fit a word (0-FFFF)", false},
      {"until16 400 == 0x123456789", "script line 1: until16 value 0x123456789 does not fit a word (0-FFFF)", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    ScriptClear();
    memset(g_ram, 0, sizeof g_ram);
    g_ram[0x300] = 0xFF;
    g_ram[0x400] = 0x34;
    g_ram[0x401] = 0x12;
    const std::string err = Load(std::string(c.line) + "\n");
    if (c.reason) {
      const std::string cmd = std::string(c.line).substr(0, std::string(c.line).find(' '));
      EXPECT_NE(err.find("script: bad " + cmd + " line: " + c.line + "\n"), std::string::npos) << err;
      EXPECT_STREQ(ScriptExitReason(), c.reason);
      EXPECT_TRUE(script_run().g_script_failed);
      EXPECT_EQ(Run(3), std::vector<uint32_t>{}) << "the run ends before its first frame";
      continue;
    }
    ASSERT_EQ(script_run().g_script_count, 1);
    Run(1);
    EXPECT_EQ(script_run().g_script_index, c.passes ? 1 : 0);
    EXPECT_EQ(script_run().g_script_failed, !c.passes);  // a timeout of 0: the first miss fails
  }
}

TEST_F(ScriptTest, PokesAndBounds) {
  Load("poke 40 0a0B0c\npokefor 200 FF 0\npokefor 210 EE 3\n");
  ASSERT_EQ(script_run().g_script_count, 3);
  ASSERT_FALSE(script_run().g_script_failed);
  // Each poke step acts on its frames and then spends one frame doing nothing.
  Run(1);
  EXPECT_EQ(g_ram[0x40], 0x0A);
  EXPECT_EQ(g_ram[0x41], 0x0B);
  EXPECT_EQ(g_ram[0x42], 0x0C);
  g_ram[0x40] = 0;
  Run(1);  // the poke's empty frame
  EXPECT_EQ(g_ram[0x40], 0);
  Run(1);
  EXPECT_EQ(g_ram[0x200], 0xFF);  // pokefor 0 writes once
  g_ram[0x200] = 0;
  Run(1);
  EXPECT_EQ(g_ram[0x200], 0);
  int written = 0;
  for (int f = 0; f < 5; f++) {
    g_ram[0x210] = 0;
    Run(1);
    written += g_ram[0x210] == 0xEE;
  }
  EXPECT_EQ(written, 3);
}

TEST_F(ScriptTest, ForcePokeHoldsEveryFrame) {
  Load("forcepoke 1FFFE ABCD\nwait 2\nquit\n");
  ASSERT_EQ(script_run().g_script_count, 2);
  Run(1);
  EXPECT_EQ(script_run().g_script_force_poke_count, 1);
  for (int f = 0; f < 2; f++) {
    g_ram[0x1FFFE] = 0;
    g_ram[0x1FFFF] = 0;
    Run(1);
    EXPECT_EQ(g_ram[0x1FFFE], 0xAB);
    EXPECT_EQ(g_ram[0x1FFFF], 0xCD);
  }
  // The main loop applies the list after the frame as well.
  g_ram[0x1FFFE] = 0;
  ScriptApplyForcePokes();
  EXPECT_EQ(g_ram[0x1FFFE], 0xAB);
}

TEST_F(ScriptTest, ParseHexBytesCases) {
  struct Case {
    uint32_t address;
    const char *text;
    int32_t length;  // 0: refused
    uint8_t first;
  };
  const Case cases[] = {
      {0, "00", 1, 0x00},          {0x100, "fF10", 2, 0xFF},    {0x1FFFF, "01", 1, 0x01},
      {0x1FFFF, "0102", 0, 0},     {0x20000, "00", 0, 0},       {0, "", 0, 0},
      {0, "1", 0, 0},              {0, "0g", 0, 0},             {0, "12 34", 0, 0},
      {0xFFFFFFFFu, "00", 0, 0},   {0, "-1", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.address));
    int32_t length = -7;
    uint8_t *bytes = ParseHexBytes(c.address, c.text, &length);
    if (c.length == 0) {
      EXPECT_EQ(bytes, nullptr);
      EXPECT_EQ(length, 0);
    } else {
      ASSERT_NE(bytes, nullptr);
      EXPECT_EQ(length, c.length);
      EXPECT_EQ(bytes[0], c.first);
    }
    free(bytes);
  }
}

TEST_F(ScriptTest, LoadStateAndResetAreStateJumps) {
  Load("loadstate 3\nreset\n");
  ASSERT_EQ(script_run().g_script_count, 2);
  Run(1);
  ASSERT_EQ(g_script_double_log.save_loads.size(), 1u);
  EXPECT_EQ(g_script_double_log.save_loads[0], std::make_pair(2, 3));
  EXPECT_EQ(s_reset_hook_calls, 1);
  EXPECT_TRUE(g_reset_clock);
  g_reset_clock = false;
  std::string err;
  Run(3, &err);
  ASSERT_EQ(g_script_double_log.resets.size(), 1u);
  EXPECT_EQ(g_script_double_log.resets[0], 1);  // save RAM stays
  EXPECT_EQ(s_reset_hook_calls, 2);
  EXPECT_TRUE(g_reset_clock);
  EXPECT_EQ(script_run().g_script_index, 2);
}

// A state slot that does not load fails the run; one of another game says
// so in the reason and on screen.
TEST_F(ScriptTest, FailedLoadStateNamesWhy) {
  Load("loadstate 9\npress a\n");
  std::string err;
  EXPECT_EQ(Run(3, &err), (std::vector<uint32_t>{0}));
  EXPECT_TRUE(script_run().g_script_failed);
  EXPECT_STREQ(ScriptExitReason(), "script line 1: loadstate 9 failed: this state was saved by another game");
  EXPECT_NE(err.find("script f=0 loadstate 9 failed: this state was saved by another game\n"), std::string::npos)
      << err;
  EXPECT_EQ(g_script_double_log.osd, (std::vector<std::string>{"this state was saved by another game"}));
}

TEST_F(ScriptTest, TurboDumpAndQuitActOnOneFrame) {
  env_.Set("TARVEX_DUMP_DIR", tmp_.path.c_str());
  Load("turbo on\ndump first\npress r\n");
  std::string err;
  std::vector<uint32_t> bits = Run(1, &err);
  EXPECT_EQ(g_turbo, 1);
  EXPECT_EQ(bits[0], 0x800u);  // the press follows on the same frame
  EXPECT_NE(err.find("script f=0 turbo on\n"), std::string::npos) << err;
  EXPECT_NE(err.find("script f=0 dump first ok\n"), std::string::npos) << err;
  EXPECT_TRUE(file_exists(Path("first.wram.bin")));
  EXPECT_TRUE(file_exists(Path("first.info.json")));

  ScriptClear();
  Load("turbo off\nquit\npress a\n");
  g_turbo = 1;
  bits = Run(3, &err);
  EXPECT_EQ(bits, (std::vector<uint32_t>{0}));
  EXPECT_EQ(g_turbo, 0);
  EXPECT_TRUE(script_run().g_script_quit);
  EXPECT_FALSE(script_run().g_script_failed);
  EXPECT_NE(err.find("script f=1 quit\n"), std::string::npos) << err;
}

// A dump that is not written whole fails the run: the check it was for
// cannot be made.
TEST_F(ScriptTest, DumpIntoMissingDirectoryFailsTheRun) {
  env_.Set("TARVEX_DUMP_DIR", Path("missing").c_str());
  Load("wait 1\ndump d\npress a\n");
  std::string err;
  const std::vector<uint32_t> bits = Run(5, &err);
  EXPECT_NE(err.find("script f=1 dump d partial\n"), std::string::npos) << err;
  EXPECT_EQ(bits, (std::vector<uint32_t>{0, 0})) << "the press after it never runs";
  EXPECT_TRUE(script_run().g_script_quit);
  EXPECT_TRUE(script_run().g_script_failed);
  EXPECT_EQ(ScriptExitReason(), "script line 2: dump d could not be written whole into '" + Path("missing") + "'");
}

TEST_F(ScriptTest, BadTurboEndsTheRunAtLoad) {
  std::string err = Load("turbo maybe\npress a\n");
  EXPECT_NE(err.find("script: expected 'turbo on' or 'turbo off': turbo maybe\n"), std::string::npos) << err;
  EXPECT_TRUE(script_run().g_script_quit);
  EXPECT_TRUE(script_run().g_script_failed);
}

TEST_F(ScriptTest, CommentsBlankLinesAndUnknownCommands) {
  std::string err = Load("# only a comment\n   \n\t# another\n");
  EXPECT_EQ(script_run().g_script_count, 0);
  EXPECT_EQ(err.find("loaded"), std::string::npos);
  EXPECT_EQ(Run(3), (std::vector<uint32_t>{0, 0, 0}));

  ScriptClear();
  err = Load("jump 3\npress a # trailing comment 5\n");
  EXPECT_NE(err.find("script: unknown command 'jump'\n"), std::string::npos);
  ASSERT_EQ(script_run().g_script_count, 1);
  EXPECT_EQ(script_run().g_script_entries[0].hold_frames, 1);
  EXPECT_NE(err.find("script: loaded 1 entries from '" + Path("test.script") + "'\n"), std::string::npos) << err;
}

TEST_F(ScriptTest, OverlongLineTailIsNotACommand) {
  // The tail past 255 characters would read as "quit" if it were a line.
  std::string line = "# " + std::string(253, 'x') + " quit\n";
  ASSERT_GT(line.size(), 256u);
  std::string err = Load(line + "press b\n");
  ASSERT_EQ(script_run().g_script_count, 1);
  EXPECT_EQ(script_run().g_script_entries[0].kind_buttons, 0x1u);
}

// Waits add up saturating at the largest count, whatever their values.
TEST_F(ScriptTest, WaitSumsSaturate) {
  struct Case {
    const char *text;
    int32_t wait;
  };
  const Case cases[] = {
      {"wait 2147483647\nwait 2147483647\npress a\n", 0x7FFFFFFF},
      {"wait 2147483000\nwait 9223372036854775807\npress a\n", 0x7FFFFFFF},
      {"wait 9223372036854775807\nwait 9223372036854775807\nwait 1\npress a\n", 0x7FFFFFFF},
      {"wait 2147483646\nwait 1\npress a\n", 0x7FFFFFFF},
      {"wait 2147483645\nwait 1\npress a\n", 0x7FFFFFFE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ScriptClear();
    Load(c.text);
    ASSERT_EQ(script_run().g_script_count, 1);
    EXPECT_EQ(script_run().g_script_entries[0].wait_frames, c.wait);
  }
}

// A script larger than the cap is not read, and nothing of it runs.
TEST_F(ScriptTest, FileAboveTheCapIsRefused) {
  std::string text = "press a\n";
  text += std::string(kScriptFileCap, '#');
  const std::string err = Load(text);
  EXPECT_NE(err.find("script: cannot open '" + Path("test.script") + "'\n"), std::string::npos) << err;
  EXPECT_EQ(script_run().g_script_count, 0);
}

TEST_F(ScriptTest, MissingFile) {
  testing::internal::CaptureStderr();
  LoadScript(Path("nope.script").c_str());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("script: cannot open '" + Path("nope.script") + "'\n"), std::string::npos);
  EXPECT_EQ(script_run().g_script_count, 0);
  EXPECT_EQ(TickScript(), 0u);
  // The run ends at once, failed: not a run without its script.
  EXPECT_TRUE(script_run().g_script_quit);
  EXPECT_TRUE(script_run().g_script_failed);
  EXPECT_EQ(ScriptExitReason(), "script cannot be read: '" + Path("nope.script") + "'");
}

}  // namespace
