// The korvalen program end to end under the headless SDL drivers: scripted
// runs with state dumps, frame dumps, the configuration file around start-up,
// and the exits of start-up.
//
// Sections, in file order: Scripts and frame dumps; The configuration file at
// start-up; The ROM line and the exit codes; Die, autosave and the resume
// state; Diagnostics and crash drills; Turbo, a paused start and coverage
// capture.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/config_file.h"
#include "platform/crc32.h"
#include "platform/platform.h"
#include "program_run.h"
#include "services/save_slots.h"
#include "services/savestate_menu.h"
#include "support/browser_view.h"
#include "support/asm816.h"
#include "support/rom_builder.h"
#include "support/test_files.h"

namespace {

constexpr uint32_t kPadSeen = 0x7E0014;  // OR of every pad word the cartridge read

// A cartridge that shows a red backdrop, reads pad 1 every V-blank after the
// automatic read and keeps, in work RAM:
//   $0000-$0003 "KVL2"
//   $0010-$0011 the pad word of the last frame ($4218)
//   $0012-$0013 V-blanks seen
//   $0014-$0015 every pad bit seen so far
std::vector<uint8_t> PadCartridge(uint8_t sram_size_byte = 0) {
  Asm816 a(0x008000);
  a.label("reset").sei().clc().xce().rep(0x30).ldx16(0x1FFF).txs();
  a.sep(0x20);
  a.stz_abs(0x2121).lda8(0x1F).sta_abs(0x2122).lda8(0x00).sta_abs(0x2122);  // colour 0: red
  a.stz_abs(0x212C).stz_abs(0x212D);                                        // backdrop only
  a.rep(0x20).lda16(0x0000);
  a.sta_long(0x7E0010).sta_long(0x7E0012).sta_long(0x7E0014);
  a.lda16(0x564B).sta_long(0x7E0000).lda16(0x324C).sta_long(0x7E0002);
  a.sep(0x20).lda8(0x0F).sta_abs(0x2100);  // display on
  a.lda8(0x81).sta_abs(0x4200);            // NMI and the automatic pad read
  a.label("idle").wai().bra("idle");
  a.label("nmi").rep(0x20).pha().sep(0x20);
  a.label("busy").lda_abs(0x4212).op8(0x29, 0x01).bne("busy");  // wait for the automatic read
  a.rep(0x20).lda_abs(0x4218).sta_long(0x7E0010);
  a.op24(0x0F, 0x7E0014).sta_long(0x7E0014);  // ORA long
  a.lda_long(0x7E0012).inc_a().sta_long(0x7E0012);
  a.pla().rti();
  a.finish();
  RomSpec romspec;
  romspec.reset = 0x8000;
  romspec.nmi = (uint16_t)a.addr("nmi");
  if (sram_size_byte) {
    romspec.cart_type = 0x02;  // ROM + RAM + battery
    romspec.sram_size_byte = sram_size_byte;
  }
  TestRomImage rom = build_rom(romspec);
  rom.put(0x008000, a.bytes);
  return rom.bytes;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(std::string(KVL_BINARY_DIR) + "/korvalen"));
    ASSERT_TRUE(box_.ok());
    rom_ = box_.Path("pads.sfc");
    ASSERT_TRUE(write_file_bytes(rom_, PadCartridge()));
  }
  void Write(const std::string &name, const std::string &text) { write_text_file(box_.Path(name), text); }
  ProgramRun RunScript(const std::string &script, std::map<std::string, std::string> env = {}) {
    Write("run.script", script);
    return box_.Run({box_.exe(), "--no-launcher", "--script", box_.Path("run.script"), rom_}, env);
  }

  ProgramSandbox box_;
  std::string rom_;
};

std::string Diagnose(const ProgramRun &r) { return "exit " + std::to_string(r.exit_code) + "\n--- stderr:\n" + r.err; }

// ---- Scripts and frame dumps ----

TEST_F(ProgramTest, ScriptPressesButtonsAndDumpsTheState) {
  std::filesystem::create_directories(box_.Path("dumps"));
  const ProgramRun r = RunScript(
      "# wait for the cartridge, press A, wait until it saw A, dump, quit\n"
      "until 0 == 4B 600\n"
      "press a 4\n"
      "until 14 != 0 600\n"
      "dump seen_a\n"
      "quit\n",
      {{"TARVEX_DUMP_DIR", box_.Path("dumps")}});
  ASSERT_EQ(r.exit_code, 0) << Diagnose(r);
  EXPECT_NE(r.err.find("script: loaded 5 entries"), std::string::npos);
  EXPECT_NE(r.err.find("dump seen_a ok\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" quit\n"), std::string::npos);

  const std::string base = box_.Path("dumps/seen_a");
  const std::string wram = read_text_file(base + ".wram.bin");
  ASSERT_EQ(wram.size(), 131072u);
  EXPECT_EQ(wram.substr(0, 4), "KVL2");
  EXPECT_EQ((uint8_t)wram[0x14] & 0x80, 0x80);  // A, as the cartridge read it from $4218
  EXPECT_EQ(read_text_file(base + ".vram.bin").size(), 65536u);

  const std::string bmp = read_text_file(base + ".fb.bmp");
  ASSERT_EQ(bmp.size(), 54u + 224u * 768u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // The backdrop is red: every dumped pixel has red and no green or blue.
  for (size_t at : {size_t(54), size_t(54 + 100 * 768 + 3 * 128), bmp.size() - 3}) {
    EXPECT_EQ((uint8_t)bmp[at + 0], 0) << at;
    EXPECT_EQ((uint8_t)bmp[at + 1], 0) << at;
    EXPECT_GE((uint8_t)bmp[at + 2], 0xF0) << at;
  }
  const std::string info = read_text_file(base + ".info.json");
  EXPECT_EQ(info.rfind("{\"frame\": ", 0), 0u) << info;
  EXPECT_NE(info.find("\"fb_width\": 256, \"fb_height\": 224, \"pixel_format\": \"BGRX8888\", \"source\": \"tarvex\""),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("\"sram_size\": 0,"), std::string::npos);
}

// A script that cannot be read or holds a line it cannot run fails the run
// rather than running less than it says (or, without a script, for ever): a
// check that is dropped would report a failure as a pass. Each failure has
// its own message, exit code 3 and an exit reason that names it.
TEST_F(ProgramTest, FailedScriptsExitWithThree) {
  struct Case {
    const char *script;  // null: the script file is missing
    std::string message;
    std::string reason;  // the exit breadcrumb's reason
  };
  const Case cases[] = {
      {"until 20 == 99 30\n", "until 00020 timed out after 30 frames\n", "script line 1: until 00020 timed out"},
      {"turbo maybe\npress a\n", "script: expected 'turbo on' or 'turbo off': turbo maybe\n",
       "script line 1: expected 'turbo on' or 'turbo off'"},
      {"jump 3\nquit\n", "script: unknown command 'jump'\n", "script line 1: unknown command 'jump'"},
      {"press a+jump 2\nquit\n", "script: unknown button 'jump'\n", "script line 1: unknown button 'jump'"},
      {"wait 2\nloadstate 7\nquit\n", " loadstate 7 failed\n", "script line 2: loadstate 7 failed"},
      {nullptr, "script: cannot open '" + box_.Path("missing.script") + "'\n",
       "script cannot be read: '" + box_.Path("missing.script") + "'"},
      // Lines whose check or step cannot be read end the run before its
      // first frame, whatever follows them.
      {"until 12 = 1 30\nquit\n", "script: bad until line: until 12 = 1 30\n",
       "script line 1: until operator '=' is neither == nor !="},
      {"# typo in the timeout\nuntil 12 == 1 3O\nquit\n", "script: bad until line: until 12 == 1 3O\n",
       "script line 2: until timeout '3O' is not a decimal number"},
      {"wait x\nquit\n", "script: bad wait line: wait x\n", "script line 1: wait frames 'x' is not a decimal number"},
      {"poke 12 zz\nquit\n", "script: bad poke line: poke 12 zz\n",
       "script line 1: poke bytes 'zz' are not pairs of hexadecimal digits"},
      {"loadstate 16\nquit\n", "script: bad loadstate line: loadstate 16\n",
       "script line 1: loadstate slot 16 is outside 0-15"},
      {"loadstate one\nquit\n", "script: bad loadstate line: loadstate one\n",
       "script line 1: loadstate slot 'one' is not a number (0-15)"},
      // Lines that are not whole: a number left out, a word too many, a
      // button list with a name left out, a dump name that is a path.
      {"wait\nquit\n", "script: bad wait line: wait\n", "script line 1: wait needs N"},
      {"reset 5\nquit\n", "script: bad reset line: reset 5\n",
       "script line 1: reset takes no words; '5' is a word too many"},
      {"press a+ 2\nquit\n", "script: bad press line: press a+ 2\n",
       "script line 1: press buttons 'a+' leave a name out (a separator at an end or two in a row)"},
      {"dump ../x\nquit\n", "script: bad dump line: dump ../x\n",
       "script line 1: dump name '../x' is a path; a dump is named by a file name"},
      // A dump that is not written whole (its directory does not exist).
      {"dump d\nquit\n", " dump d partial\n",
       "script line 1: dump d could not be written whole into '" + box_.Path("no-dumps") + "'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script ? c.script : "(missing)");
    const ProgramRun r = c.script ? RunScript(c.script, {{"TARVEX_DUMP_DIR", box_.Path("no-dumps")}})
                                  : box_.Run({box_.exe(), "--no-launcher", "--script", box_.Path("missing.script"), rom_});
    EXPECT_EQ(r.exit_code, 3) << Diagnose(r);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("exit: " + c.reason + " after "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(" quit\n"), std::string::npos) << r.err;
  }
}

// Every command in its whole forms runs to the script's end: the pokes reach
// work RAM for the waits that follow them, and the run ends with exit code 0.
TEST_F(ProgramTest, WholeLinesOfEveryCommandRun) {
  std::filesystem::create_directories(box_.Path("dumps"));
  const ProgramRun r = RunScript(
      "wait 2\n"
      "turbo on\n"
      "turbo off # back\n"
      "poke 100 01\n"
      "pokefor 0x100 02 2\n"
      "forcepoke 104 0304\n"
      "until 100 == 2 10\n"
      "until16 104 == 0403\n"
      "until 100 != 1 5\n"
      "press a+p2:b 2\n"
      "\tpress  start \r\n"
      "dump whole.1\n"
      "reset\n"
      "until16 104 != 0 30\n"
      "quit\n",
      {{"TARVEX_DUMP_DIR", box_.Path("dumps")}});
  ASSERT_EQ(r.exit_code, 0) << Diagnose(r);
  EXPECT_NE(r.err.find("script: loaded 14 entries"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" dump whole.1 ok\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("exit: script quit after "), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::exists(box_.Path("dumps/whole.1.wram.bin")));
}

TEST_F(ProgramTest, FramedumpWritesEachFrameInRange) {
  const std::string dir = box_.Path("frames");
  const ProgramRun r = box_.Run({box_.exe(), "--framedump", dir, rom_},
                                {{"TARVEX_FRAMEDUMP_PIXELS", "1"},
                                 {"TARVEX_FRAMEDUMP_START", "2"},
                                 {"TARVEX_FRAMEDUMP_END", "5"},
                                 {"TARVEX_RUN_FRAMES", "8"}});
  ASSERT_EQ(r.exit_code, 0) << Diagnose(r);
  EXPECT_NE(r.err.find("framedump: writing to '" + dir + "' frames 2..5\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("exit: RUN_FRAMES reached after 8 frames"), std::string::npos) << r.err;
  for (unsigned frame = 0; frame < 8; frame++) {
    char name[64];
    snprintf(name, sizeof name, "/frame_%06u", frame);
    const bool in_range = frame >= 2 && frame <= 5;
    const std::string json = read_text_file(dir + name + ".json");
    const std::string wram = read_text_file(dir + name + "_wram.bin");
    EXPECT_EQ(!json.empty(), in_range) << frame;
    const std::string bmp = read_text_file(dir + name + ".bmp");
    EXPECT_EQ(bmp.size(), in_range ? 229430u : 0u) << frame;  // the presented 256 x 224 picture
    EXPECT_FALSE(std::filesystem::exists(dir + name + "_vram.bin"));  // video files were not asked for
    if (!in_range) continue;
    ASSERT_EQ(wram.size(), 131072u);
    char expected[160];
    snprintf(expected, sizeof expected, "{\n  \"frame\": %u,\n  \"wram_size\": 131072,\n  \"crc32_wram\": \"0x%08X\"\n}\n",
             frame, crc32_compute((const uint8_t *)wram.data(), wram.size()));
    EXPECT_EQ(json, expected);
  }
  // The V-blank counter moves from frame to frame.
  EXPECT_NE(read_text_file(dir + "/frame_000002_wram.bin").substr(0x12, 2),
            read_text_file(dir + "/frame_000005_wram.bin").substr(0x12, 2));
}

// The screen style of config.ini maps the presented picture: the red
// backdrop (red 31) comes out as the CRT style's red; the per-pixel renderer
// (NewRenderer = 0) presents the same picture as the line compositor.
TEST_F(ProgramTest, ScreenStyleFromConfigShowsInTheFrameDump) {
  struct Case {
    const char *config;
    const char *screen_env;  // TARVEX_SCREEN, null: unset
    uint32_t pixel;          // 0x00RRGGBB
  };
  const Case cases[] = {
      {"[Graphics]\nNewRenderer = 1\n", nullptr, 0xFF0000},
      {"[Graphics]\nNewRenderer = 0\n", nullptr, 0xFF0000},
      {"[Graphics]\nScreenStyle = crt\n", nullptr, 0xEF270D},
      {"[Graphics]\nScreenStyle = CRT\nNewRenderer = 0\n", nullptr, 0xEF270D},
      {"[Graphics]\nScreenStyle = crt\n", "raw", 0xEF270D},  // "raw" keeps the configured style
      {"[Graphics]\nScreenStyle = raw\n", nullptr, 0xFF0000},
      {"", "trinitron", 0},                                  // trinitron's red: red 255
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.config) + (c.screen_env ? c.screen_env : ""));
    Write("config.ini", c.config);
    const std::string dir = box_.Path("frames" + std::to_string(n++));
    std::map<std::string, std::string> env = {
        {"TARVEX_FRAMEDUMP_PIXELS", "1"}, {"TARVEX_FRAMEDUMP_START", "3"}, {"TARVEX_FRAMEDUMP_END", "3"},
        {"TARVEX_RUN_FRAMES", "5"}};
    if (c.screen_env) env["TARVEX_SCREEN"] = c.screen_env;
    const ProgramRun r = box_.Run({box_.exe(), "--framedump", dir, rom_}, env);
    ASSERT_EQ(r.exit_code, 0) << Diagnose(r);
    EXPECT_EQ((r.out + r.err).find("Can't parse"), std::string::npos) << r.out << r.err;
    const std::string bmp = read_text_file(dir + "/frame_000003.bmp");
    ASSERT_EQ(bmp.size(), 229430u);
    for (size_t at = 54; at < bmp.size(); at += 4 * 997) {
      const uint32_t px = uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 |
                          uint32_t(uint8_t(bmp[at + 2])) << 16;
      if (c.pixel) {
        ASSERT_EQ(px, c.pixel) << at;
      } else {
        ASSERT_EQ(px >> 16, 0xFFu) << at;
      }
    }
  }
}

// ---- The configuration file at start-up ----

TEST_F(ProgramTest, MissingConfigIsGeneratedAndReportWritten) {
  ASSERT_FALSE(std::filesystem::exists(box_.Path("config.ini")));
  const ProgramRun r = box_.Run({box_.exe(), "--no-launcher", rom_}, {{"TARVEX_RUN_FRAMES", "2"}});
  ASSERT_EQ(r.exit_code, 0) << Diagnose(r);
  EXPECT_NE(r.out.find("[config.ini] Generated config.ini in the anchored directory\n"), std::string::npos) << r.out;
  EXPECT_EQ(read_text_file(box_.Path("config.ini")), kDefaultConfigIniContent);
  const std::string report = read_text_file(box_.Path("last_run_report.json"));
  EXPECT_NE(report.find("\"reason\": \"atexit\""), std::string::npos) << report;
  EXPECT_NE(report.find("\"seh\": null"), std::string::npos);
  EXPECT_EQ(report.find("\"fatal\""), std::string::npos);
  for (const auto &e : std::filesystem::directory_iterator(box_.dir()))
    EXPECT_EQ(e.path().filename().string().rfind("crash_report_", 0), std::string::npos);
  // A second run finds the file and leaves it alone.
  const ProgramRun again = box_.Run({box_.exe(), "--no-launcher", rom_}, {{"TARVEX_RUN_FRAMES", "1"}});
  ASSERT_EQ(again.exit_code, 0) << Diagnose(again);
  EXPECT_EQ(again.out.find("[config.ini] Generated"), std::string::npos);
}

TEST_F(ProgramTest, LocalConfigOverridesAndMigrationKeepsTheRest) {
  const std::string config =
      "# my settings\n"
      "[Sound]\n"
      "AudioFreq = 32000\n"
      "MyOwnKey = kept\n"
      "\n"
      "[GamepadMap]\n"
      "# the old default, migrated on start\n"
      "GamepadDeadzone = 10000\n"
      "[Unknown]\n"
      "Anything = 1\n";
  Write("config.ini", config);
  Write("config.local.ini", "[Sound]\nAudioFreq = 22050\n");
  const ProgramRun r = box_.Run({box_.exe(), "--no-launcher", rom_}, {{"TARVEX_RUN_FRAMES", "1"}});
  ASSERT_EQ(r.exit_code, 0) << Diagnose(r);
  EXPECT_NE(r.err.find("freq=22050 "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("config: GamepadDeadzone moved from the former default 10000 (30%) to 3277 (10%)"),
            std::string::npos)
      << r.err;
  // The rewrite replaced the migrated key in place; comments, unknown keys
  // and sections stay, in their order.
  const std::string rewritten = read_text_file(box_.Path("config.ini"));
  const char *in_order[] = {"# my settings\n", "[Sound]\n", "MyOwnKey = kept\n", "[GamepadMap]\n",
                            "# the old default, migrated on start\nGamepadDeadzone = 3277\n", "[Unknown]\n",
                            "Anything = 1\n"};
  size_t at = 0;
  for (const char *line : in_order) {
    size_t found = rewritten.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << rewritten;
    at = found + strlen(line);
  }
  EXPECT_EQ(rewritten.find("10000"), std::string::npos);
}

TEST_F(ProgramTest, LocalConfigLeavesTheMainFilesValuesAndMigrationItsBytes) {
  static const char kNul[] = "PlayerName = Ada\0Lovelace\n";  // last: the reader skips the line with the NUL
  const std::string config = std::string(
                                 "# mine\r\n"
                                 "[Sound]\r\n"
                                 "Volume = 30\r\n"
                                 "AudioFreq = 48000\n"
                                 "EnableAudio = 0\n"
                                 "[Graphics]\n"
                                 "WindowScale = 3x\n"
                                 "[GamepadMap]\n"
                                 "EnableGamepad1 = false\n"
                                 "GamepadDeadzone = 10000 # old\n"
                                 "[Netplay]\n") +
                             std::string(kNul, sizeof kNul - 1);
  Write("config.ini", config);
  Write("config.local.ini", "[Sound]\nAudioSamples = 1024\n");
  const ProgramRun r = box_.Run({box_.exe(), "--no-launcher", rom_}, {{"TARVEX_RUN_FRAMES", "1"}});
  ASSERT_EQ(r.exit_code, 0) << Diagnose(r);
  // config.ini's values hold under the local file, which adds its own.
  EXPECT_NE(r.err.find("audio=0 freq=48000 samples=1024"), std::string::npos) << r.err;
  std::string want = config;
  want.replace(want.find("10000"), 5, "3277");
  EXPECT_EQ(read_text_file(box_.Path("config.ini")), want);
}

TEST_F(ProgramTest, IncludesNestOnlyToTheLimit) {
  // config.ini includes inc1.ini, which includes inc2.ini, ... Each level
  // sets the volume to its depth; the levels past the limit are refused.
  Write("config.ini", "[Sound]\nAudioFreq = 11025\n!include inc1.ini\n");
  for (int depth = 1; depth <= 13; depth++) {
    std::string text = "[Sound]\nAudioFreq = " + std::to_string(11025 + depth) + "\n";
    if (depth < 13) text += "!include inc" + std::to_string(depth + 1) + ".ini\n";
    Write("inc" + std::to_string(depth) + ".ini", text);
  }
  const ProgramRun r = box_.Run({box_.exe(), "--no-launcher", rom_}, {{"TARVEX_RUN_FRAMES", "1"}});
  ASSERT_EQ(r.exit_code, 0) << Diagnose(r);
  EXPECT_NE(r.err.find("freq=" + std::to_string(11025 + kConfigMaxIncludeDepth) + " "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Warning: Unable to read inc12.ini\n"), std::string::npos) << r.err;
}

// A named pipe or an endless device where the program reads a file whole:
// start-up neither waits on it nor reads forever, says so, and leaves the
// pipe in place. (A hang ends at the run's safety limit and fails.)
TEST_F(ProgramTest, PipesAndDevicesInPlaceOfFilesDoNotHangStartUp) {
  ASSERT_TRUE(write_file_bytes(rom_, PadCartridge(3)));  // 8 KiB of save RAM
  ASSERT_EQ(mkfifo(box_.Path("pipe.sfc").c_str(), 0644), 0);
  ASSERT_TRUE(std::filesystem::create_directories(box_.Path("saves")));
  ASSERT_EQ(mkfifo(box_.Path("saves/save.srm").c_str(), 0644), 0);
  struct Case {
    const char *what;
    std::vector<std::string> args;
    int exit_code;
    const char *message;
  };
  const Case cases[] = {
      {"ROM", {box_.exe(), "--no-launcher", box_.Path("pipe.sfc")}, 1, "unable to load rom"},
      {"save RAM", {box_.exe(), "--no-launcher", rom_}, 0, "Error reading saves/save.srm\n"},
      {"script", {box_.exe(), "--no-launcher", "--script", "/dev/zero", rom_}, 3, "script: cannot open '/dev/zero'\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun r = box_.Run(c.args, {{"TARVEX_RUN_FRAMES", "2"}});
    EXPECT_EQ(r.exit_code, c.exit_code) << Diagnose(r);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << Diagnose(r);
  }
  struct stat st;
  ASSERT_EQ(lstat(box_.Path("saves/save.srm").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));  // never written over
}

TEST_F(ProgramTest, AudioAndWindowSettingsAreBroughtIntoRange) {
  struct Case {
    const char *config;
    const char *expect;  // part of a breadcrumb
  };
  const Case cases[] = {
      {"[Sound]\nAudioFreq = 8000\n", "(want 44100)"},
      {"[Sound]\nAudioSamples = 1000\n", " samples=2048 "},
      {"[Graphics]\nWindowScale = 0\n", "window created: 598x448"},
      {"[Graphics]\nWindowScale = 25\n", "window created: 2990x2240"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.config);
    Write("config.ini", c.config);
    const ProgramRun r = box_.Run({box_.exe(), "--no-launcher", rom_}, {{"TARVEX_RUN_FRAMES", "1"}});
    ASSERT_EQ(r.exit_code, 0) << Diagnose(r);
    EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
  }
}

TEST_F(ProgramTest, WithConfigNothingIsAnchoredOrGenerated) {
  const std::string work = box_.Path("work");
  std::filesystem::create_directories(work);
  write_text_file(work + "/mine.ini", "[Sound]\nAudioFreq = 24000\n");
  const ProgramRun r =
      box_.Run({box_.exe(), "--config", work + "/mine.ini", "--no-launcher", rom_}, {{"TARVEX_RUN_FRAMES", "1"}}, work);
  ASSERT_EQ(r.exit_code, 0) << Diagnose(r);
  EXPECT_NE(r.err.find("freq=24000 "), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(work + "/config.ini"));
  EXPECT_FALSE(std::filesystem::exists(box_.Path("config.ini")));
  EXPECT_EQ(r.err.find("config dir anchored"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(work + "/last_run_report.json"));  // the working directory stayed
}

// --config naming nothing, a folder, a device or a file in a missing folder:
// exit code 2 and the reason, and no run's file is written, there, in the
// folder above or in the working directory (not even the run's report).
TEST_F(ProgramTest, ConfigThatIsNoFileEndsBeforeAnythingIsWritten) {
  const std::string work = box_.Path("work"), folder = work + "/cfg";
  std::filesystem::create_directories(folder);
  const std::pair<std::string, std::string> cases[] = {
      {"", "--config: an empty path names no configuration file\n"},
      {folder, "--config " + folder + ": is a directory, not a configuration file\n"},
      {"/dev/zero", "--config /dev/zero: is not a regular file\n"},
      {work + "/none/config.ini", "--config " + work + "/none/config.ini: no such file, and its folder " + work +
                                      "/none does not exist\n"},
  };
  for (const auto &[config, message] : cases) {
    SCOPED_TRACE(config);
    const ProgramRun r = box_.Run({box_.exe(), "--config", config, "--no-launcher", rom_}, {{"TARVEX_RUN_FRAMES", "1"}}, work);
    EXPECT_EQ(r.exit_code, 2) << Diagnose(r);
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    for (const std::string &dir : {work, folder, box_.Path(""), std::string("/dev")})
      for (const char *name : {"config.ini", "keybinds.ini", "saves", "rom.cfg", "last_run_report.json"})
        EXPECT_FALSE(std::filesystem::exists(dir + "/" + name)) << dir << "/" << name;
  }
}

// A ROM or resume-state path the host cannot keep whole (1023 bytes at
// most) ends start-up with exit code 2 and the reason, where a cut path
// would name another file ("not found" for a ROM that exists); at the limit
// the run goes on with the whole path.
TEST_F(ProgramTest, PathsLongerThanTheHostKeepsEndStartUp) {
  // A file of the given path length, in folders that exist.
  auto file_of_length = [this](const char *folder, size_t length, const std::vector<uint8_t> &bytes) {
    std::string path = box_.Path(folder);
    while (path.size() + 1 + 200 + 1 + 8 < length) path += "/" + std::string(200, 'd');
    std::filesystem::create_directories(path);
    path += "/";
    path += std::string(length - path.size(), 'f');
    EXPECT_TRUE(write_file_bytes(path, bytes));
    return path;
  };
  for (const size_t length : {(size_t)1023, (size_t)1100}) {
    SCOPED_TRACE(length);
    const std::string rom = file_of_length("long", length, PadCartridge());
    const ProgramRun r = box_.Run({box_.exe(), "--no-launcher", rom}, {{"TARVEX_RUN_FRAMES", "1"}});
    if (length <= 1023) {
      EXPECT_EQ(r.exit_code, 0) << Diagnose(r);
      EXPECT_EQ(read_text_file(box_.Path("rom.cfg")), rom + "\n");  // the whole path was played
    } else {
      EXPECT_EQ(r.exit_code, 2) << Diagnose(r);
      EXPECT_NE(r.err.find("ROM: path too long (1100 bytes, at most 1023)\n"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("not found"), std::string::npos) << r.err;
    }
    const std::string state = file_of_length("state", length, {'x'});
    const ProgramRun s =
        box_.Run({box_.exe(), "--no-launcher", "--resume-state", state, rom_}, {{"TARVEX_RUN_FRAMES", "1"}});
    if (length <= 1023) {
      EXPECT_EQ(s.exit_code, 0) << Diagnose(s);
    } else {
      EXPECT_EQ(s.exit_code, 2) << Diagnose(s);
      EXPECT_NE(s.err.find("--resume-state: path too long (1100 bytes, at most 1023)\n"), std::string::npos) << s.err;
      EXPECT_TRUE(std::filesystem::exists(state));
    }
  }
}

// A ROM named relative to a working directory so long that its absolute path
// does not fit ends start-up with the reason: kept as given, the name would
// be read beside the program once start-up moves there, and the pads.sfc
// there played instead. At the limit the file in the working directory plays.
TEST_F(ProgramTest, ARelativeRomFromALongWorkingDirectoryIsMeasuredWhole) {
  for (const size_t length : {(size_t)1023, (size_t)1100}) {
    SCOPED_TRACE(length);
    std::string dir = box_.Path("deep");
    while (dir.size() + 1 + 200 + 10 < length) dir += "/" + std::string(200, 'd');
    dir += "/" + std::string(length - dir.size() - 1 - 9, 'w');  // dir + "/pads.sfc" is `length` bytes
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(write_file_bytes(dir + "/pads.sfc", PadCartridge()));
    std::filesystem::remove(box_.Path("rom.cfg"));
    const ProgramRun r = box_.Run({box_.exe(), "--no-launcher", "pads.sfc"}, {{"TARVEX_RUN_FRAMES", "1"}}, dir);
    if (length <= 1023) {
      EXPECT_EQ(r.exit_code, 0) << Diagnose(r);
      EXPECT_EQ(read_text_file(box_.Path("rom.cfg")), dir + "/pads.sfc\n");
    } else {
      EXPECT_EQ(r.exit_code, 2) << Diagnose(r);
      EXPECT_NE(r.err.find("ROM: path too long (1100 bytes, at most 1023)\n"), std::string::npos) << r.err;
      EXPECT_FALSE(std::filesystem::exists(box_.Path("rom.cfg")));  // nothing was played
    }
  }
}

// ---- The ROM line and the exit codes ----

// A rom.cfg whose first line holds binary bytes: the start-up's lines name
// the path escaped, as the resolver's own line does, never the raw bytes.
TEST_F(ProgramTest, RomResolvedLineEscapesABinaryRomCfg) {
  write_text_file(box_.Path("rom.cfg"), "\x1b[31mred\x07\xff.sfc\n");
  const ProgramRun r = box_.Run({box_.exe(), "--no-launcher"}, {{"TARVEX_RUN_FRAMES", "1"}});
  EXPECT_NE(r.err.find("rom resolved: \\x1B[31mred\\x07\\xFF.sfc\n"), std::string::npos) << r.err;
  // Nor do the lines that refuse it.
  EXPECT_NE(r.err.find("[rom] '\\x1B[31mred\\x07\\xFF.sfc' not found\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
}

TEST(ProgramStartUp, Exits) {
  // Each case in a sandbox of its own: a resolved ROM is cached for the next
  // start, which would change what the following case sees.
  struct Case {
    std::vector<std::string> args;  // "@rom" and "@junk" stand for files in the sandbox
    int code;
    const char *message;            // on standard error or output
  };
  const Case cases[] = {
      {{"--no-launcher", "@junk"}, 1, "Error: unable to load rom\n"},
      {{"--no-launcher", "@dir"}, 1, "Error: unable to load rom\n"},
      {{"--no-launcher"}, 1, " [options] [<rom>]\n\n"},  // the usage text
      {{"--no-launcher"}, 1, "\nYou must legally own a copy of Korvalen.\n"},
      {{"--help"}, 0, "--framedump"},
      {{"--no-launcher", "--bogus", "@rom"}, 2, "unknown option"},
      {{"--script"}, 2, ""},
  };
  for (const Case &c : cases) {
    ProgramSandbox box;
    ASSERT_TRUE(box.ok());
    ASSERT_TRUE(write_file_bytes(box.Path("pads.sfc"), PadCartridge()));
    write_text_file(box.Path("junk.sfc"), "not a cartridge");
    std::filesystem::create_directories(box.Path("adir.sfc"));
    std::vector<std::string> argv = {box.exe()};
    for (const std::string &a : c.args)
      argv.push_back(a == "@rom" ? box.Path("pads.sfc")
                                 : a == "@junk" ? box.Path("junk.sfc") : a == "@dir" ? box.Path("adir.sfc") : a);
    SCOPED_TRACE(argv.back());
    const ProgramRun r = box.Run(argv);
    EXPECT_EQ(r.exit_code, c.code) << Diagnose(r);
    EXPECT_NE((r.err + r.out).find(c.message), std::string::npos) << r.err << r.out;
  }
}

// ---- Die, autosave and the resume state ----

// (A file too short for a ROM is refused without a crash report: the
// first-run tests hold that.)
TEST_F(ProgramTest, DieLeavesTheFatalMessageInTheReport) {
  write_text_file(box_.Path("config.ini"), "[General]\nDisableFrameDelay = 1\n");
  const ProgramRun r = box_.Run({box_.exe(), "--no-launcher", rom_}, {{"TARVEX_CRASH_TEST", "die"}});
  ASSERT_EQ(r.exit_code, 1) << Diagnose(r);
  const std::string report = read_text_file(box_.Path("last_run_report.json"));
  EXPECT_NE(report.find("\"fatal\": \"TARVEX_CRASH_TEST=die drill\""), std::string::npos) << report;
  bool copy = false;
  for (const auto &e : std::filesystem::directory_iterator(box_.dir()))
    copy |= e.path().filename().string().rfind("crash_report_", 0) == 0;
  EXPECT_TRUE(copy);
}

}  // namespace

namespace {

// Files of a directory whose names end in the suffix.
std::vector<std::string> FilesEndingIn(const std::string &dir, const std::string &suffix) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      out.push_back(e.path().string());
  }
  return out;
}

uint16_t WramWord(const std::string &wram, size_t at) {
  return (uint16_t)((uint8_t)wram[at] | (uint8_t)wram[at + 1] << 8);
}

TEST_F(ProgramTest, AutosaveCarriesTheGameIntoTheNextRun) {
  Write("config.ini", "[General]\nAutosave = 1\n");
  const ProgramRun first = box_.Run({box_.exe(), "--no-launcher", rom_}, {{"TARVEX_RUN_FRAMES", "40"}});
  ASSERT_EQ(first.exit_code, 0) << Diagnose(first);
  const std::vector<std::string> slots = FilesEndingIn(box_.Path("saves"), ".sav");
  ASSERT_EQ(slots.size(), 1u) << first.err;

  // The next run starts from the saved state: its V-blank counter is already
  // past the 40 frames of the first run when its first frame is dumped.
  std::filesystem::create_directories(box_.Path("dumps"));
  const ProgramRun second = RunScript("dump early\nquit\n", {{"TARVEX_DUMP_DIR", box_.Path("dumps")}});
  ASSERT_EQ(second.exit_code, 0) << Diagnose(second);
  const std::string wram = read_text_file(box_.Path("dumps/early.wram.bin"));
  ASSERT_EQ(wram.size(), 131072u);
  EXPECT_GE(WramWord(wram, 0x12), 30);

  // Without autosave a run starts from power-on.
  Write("config.ini", "[General]\nAutosave = 0\n");
  const ProgramRun third = RunScript("dump cold\nquit\n", {{"TARVEX_DUMP_DIR", box_.Path("dumps")}});
  ASSERT_EQ(third.exit_code, 0) << Diagnose(third);
  EXPECT_LT(WramWord(read_text_file(box_.Path("dumps/cold.wram.bin")), 0x12), 2);
}

// The autosave overwrites slot 0, which is also the browser's first slot:
// the picture of the older save there goes, and the browser shows the frame
// the run ended on (the cartridge's red backdrop).
TEST_F(ProgramTest, AutosaveLeavesThePictureOfTheFrameItSaved) {
  Write("config.ini", "[General]\nAutosave = 1\n");
  std::filesystem::create_directories(box_.Path("saves"));
  ASSERT_EQ(RtlSetSaveRoot(box_.Path("saves").c_str()), 1);
  snes_savestate_menu_reset();
  Write("saves/save0.sav", "an older save");  // no state this game loads: it starts from power-on
  const std::vector<uint32_t> old_picture(kStateThumbPixels, 0xFF0000FFu);
  ASSERT_EQ(snes_state_thumbnail_write(0, old_picture.data()), 1);
  ASSERT_EQ(BrowserPictureBox(0).pixel, 0xFF0000FFu);
  const ProgramRun r = box_.Run({box_.exe(), "--no-launcher", rom_}, {{"TARVEX_RUN_FRAMES", "40"}});
  ASSERT_EQ(r.exit_code, 0) << Diagnose(r);
  EXPECT_NE(read_text_file(box_.Path("saves/save0.sav")), "an older save");
  const BrowserBox box = BrowserPictureBox(0, 58, 50);
  RtlSetSaveRoot(nullptr);
  ASSERT_TRUE(box.open);
  EXPECT_GE((box.pixel >> 16) & 0xFFu, 0xF0u) << std::hex << box.pixel;
  EXPECT_EQ(box.pixel & 0xFFFFu, 0u) << std::hex << box.pixel;
}

// Only the restart's own file is deleted once it loaded; a slot save named
// with --resume-state is the player's and stays.
TEST_F(ProgramTest, ResumeStateIsDeletedOnlyWhenItIsTheRestartsOwnFile) {
  Write("config.ini", "[General]\nAutosave = 1\n");
  const ProgramRun first = box_.Run({box_.exe(), "--no-launcher", rom_}, {{"TARVEX_RUN_FRAMES", "20"}});
  ASSERT_EQ(first.exit_code, 0) << Diagnose(first);
  const std::vector<std::string> slots = FilesEndingIn(box_.Path("saves"), ".sav");
  ASSERT_EQ(slots.size(), 1u);
  Write("config.ini", "[General]\nAutosave = 0\n");
  std::filesystem::copy_file(slots[0], box_.Path("saves/resume.sav"));
  std::filesystem::copy_file(slots[0], box_.Path("outside.sav"));
  Write("saves/junk.sav", "not a snapshot");

  struct Case {
    std::string path;
    const char *breadcrumb;
    bool kept;
  };
  const Case cases[] = {
      {slots[0], "loaded", true},  // the autosave slot
      {box_.Path("saves/resume.sav"), "loaded", false},
      {box_.Path("outside.sav"), "loaded", true},  // loaded, but not in the save directory
      {box_.Path("saves/junk.sav"), "FAILED to load (kept)", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    const ProgramRun r =
        box_.Run({box_.exe(), "--no-launcher", "--resume-state", c.path, rom_}, {{"TARVEX_RUN_FRAMES", "1"}});
    ASSERT_EQ(r.exit_code, 0) << Diagnose(r);
    EXPECT_NE(r.err.find(std::string("resume state ") + c.breadcrumb + ": " + c.path), std::string::npos) << r.err;
    EXPECT_EQ(std::filesystem::exists(c.path), c.kept);
  }
}

// A state saved by another cartridge is refused, by a script's loadstate
// (a failed line: exit code 3, the reason named) and by --resume-state
// (which keeps the file and plays on), with the file's path and the words
// the player sees; a state of the same cartridge loads.
TEST_F(ProgramTest, AnotherCartridgesStateIsRefused) {
  const std::string pad_echo = test_rom_path("pad_echo");
  const std::string io_cart = test_rom_path("io_cart");
  Write("config.ini", "[General]\nAutosave = 1\n");
  const ProgramRun saved = box_.Run({box_.exe(), "--no-launcher", pad_echo}, {{"TARVEX_RUN_FRAMES", "20"}});
  ASSERT_EQ(saved.exit_code, 0) << Diagnose(saved);
  Write("config.ini", "[General]\nAutosave = 0\n");
  const std::vector<std::string> slots = FilesEndingIn(box_.Path("saves"), ".sav");
  ASSERT_EQ(slots.size(), 1u) << saved.err;
  std::filesystem::copy_file(slots[0], box_.Path("saves/save3.sav"));
  std::filesystem::copy_file(slots[0], box_.Path("pad_echo.sav"));
  Write("run.script", "wait 2\nloadstate 3\nquit\n");
  const std::vector<std::string> script = {box_.exe(), "--no-launcher", "--script", box_.Path("run.script")};

  std::vector<std::string> args = script;
  args.push_back(io_cart);
  const ProgramRun other = box_.Run(args);
  EXPECT_EQ(other.exit_code, 3) << Diagnose(other);
  EXPECT_NE(other.out.find("Save file saves/save3.sav: this state was saved by another game\n"), std::string::npos)
      << other.out;
  EXPECT_NE(other.err.find("exit: script line 2: loadstate 3 failed: this state was saved by another game after "),
            std::string::npos)
      << other.err;
  EXPECT_EQ(other.err.find(" quit\n"), std::string::npos) << other.err;

  args = script;
  args.push_back(pad_echo);
  const ProgramRun same = box_.Run(args);
  EXPECT_EQ(same.exit_code, 0) << Diagnose(same);
  EXPECT_EQ(same.out.find("another game"), std::string::npos) << same.out;
  EXPECT_NE(same.err.find("exit: script quit after "), std::string::npos) << same.err;

  const ProgramRun resumed = box_.Run({box_.exe(), "--no-launcher", "--resume-state", box_.Path("pad_echo.sav"), io_cart},
                                      {{"TARVEX_RUN_FRAMES", "1"}});
  EXPECT_EQ(resumed.exit_code, 0) << Diagnose(resumed);
  EXPECT_NE(resumed.out.find("Save file " + box_.Path("pad_echo.sav") + ": this state was saved by another game\n"),
            std::string::npos)
      << resumed.out;
  EXPECT_NE(resumed.err.find("resume state FAILED to load (kept): " + box_.Path("pad_echo.sav")), std::string::npos)
      << resumed.err;
  EXPECT_TRUE(std::filesystem::exists(box_.Path("pad_echo.sav")));
}

// ---- Diagnostics and crash drills ----

TEST_F(ProgramTest, Diagnostics) {
  Write("config.ini", "[Sound]\nVolume = 50\n");
  const std::string trace = box_.Path("state.csv");
  const std::string timing = box_.Path("timing.csv");
  const ProgramRun r = box_.Run({box_.exe(), "--no-launcher", rom_}, {{"TARVEX_RUN_FRAMES", "4"},
                                                                      {"TARVEX_STATE_TRACE", trace},
                                                                      {"TARVEX_FRAME_TIMING", timing},
                                                                      {"TARVEX_KEYMAP_DUMP", "1"},
                                                                      {"TARVEX_VOLUME_DEMO", "2"}});
  ASSERT_EQ(r.exit_code, 0) << Diagnose(r);

  // One state line per frame: frame, CRC-32 of work RAM, registers.
  const std::string lines = read_text_file(trace);
  int count = 0;
  for (size_t at = 0; at < lines.size(); count++) {
    size_t end = lines.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = lines.substr(at, end - at);
    EXPECT_EQ(line.rfind(std::to_string(count + 1) + ",", 0), 0u) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 9) << line;
    at = end + 1;
  }
  EXPECT_EQ(count, 4);

  // The frame-timing table: the header and one row per presentation.
  const std::string table = read_text_file(timing);
  EXPECT_EQ(table.rfind("frame,present_seconds,guest_periods,guest_ms,raster_ms,acquire_ms,compose_ms,present_ms,"
                        "trace_ms,hook_ms,events_ms,wait_ms\n",
                        0),
            0u)
      << table;
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 5);
  EXPECT_NE(r.err.find("video profile: stage=guest count=4 "), std::string::npos) << r.err;

  // The key-map probe names each probed host command.
  for (const char *cmd : {"VolumeUp", "VolumeDown", "SaveStateMenu", "Rewind", "Screenshot", "DisplayPerf", "Pause",
                          "Reset", "OpenLauncher"})
    EXPECT_NE(r.err.find(std::string("[keymap] ") + cmd + " = "), std::string::npos) << cmd;
  EXPECT_NE(r.err.find("[keymap] VolumeUp = Keypad +\n"), std::string::npos) << r.err;

  // The volume demo lowered the volume, so shut-down rewrote the file.
  EXPECT_NE(read_text_file(box_.Path("config.ini")).find("Volume = 45\n"), std::string::npos)
      << read_text_file(box_.Path("config.ini"));
}

}  // namespace

namespace {

TEST(ProgramCrash, DrillsLeaveAReportAndACopy) {
  struct Case {
    const char *mode;
    int code;
    const char *message;
    const char *reason;
  };
  const Case cases[] = {
      {"die", 1, "Error: TARVEX_CRASH_TEST=die drill\n", "\"reason\": \"atexit\""},
      {"segv", 128 + 11, "\n*** SEH CRASH code=0x0000000B at ", "\"reason\": \"seh\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    ProgramSandbox box;
    ASSERT_TRUE(box.ok());
    ASSERT_TRUE(write_file_bytes(box.Path("pads.sfc"), PadCartridge()));
    // No pacing: the drill's iterations come quickly.
    write_text_file(box.Path("config.ini"), "[General]\nDisableFrameDelay = 1\n");
    const ProgramRun r = box.Run({box.exe(), "--no-launcher", box.Path("pads.sfc")}, {{"TARVEX_CRASH_TEST", c.mode}});
    EXPECT_EQ(r.exit_code, c.code) << Diagnose(r);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    const std::string report = read_text_file(box.Path("last_run_report.json"));
    EXPECT_NE(report.find(c.reason), std::string::npos) << report;
    EXPECT_NE(report.find("TARVEX_CRASH_TEST firing (mode="), std::string::npos);  // the breadcrumbs
    EXPECT_EQ(report.substr(report.size() - 2), "}\n");
    if (c.code != 1) {
      // A crash prints the interpreter's recent history and keeps it in the report.
      for (const char *header : {"[interp_recent] last ", "[interp_edges] last ", "[interp_resume] last "})
        EXPECT_NE(r.err.find(header), std::string::npos) << header << "\n" << r.err;
      EXPECT_EQ(r.err.find("[interp_recent] last 0 "), std::string::npos) << "the cartridge ran interpreted";
      EXPECT_NE(r.err.find(" entry    $000000 -> $"), std::string::npos) << r.err;
      EXPECT_NE(report.find("\"interp_history\": [\n    \"[interp_recent] last "), std::string::npos) << report;
      EXPECT_NE(report.find("\"  f"), std::string::npos) << report;
    } else {
      EXPECT_EQ(r.err.find("[interp_recent]"), std::string::npos) << "no history without a crash";
    }
    bool copy = false;
    for (const auto &e : std::filesystem::directory_iterator(box.dir()))
      copy |= e.path().filename().string().rfind("crash_report_", 0) == 0;
    EXPECT_TRUE(copy);
  }
}

}  // namespace

namespace {

// ---- Turbo, a paused start and coverage capture ----

TEST_F(ProgramTest, TurboPresentsOneFrameInSixteen) {
  const std::string dir = box_.Path("frames");
  Write("run.script", "turbo on\nwait 40\nquit\n");
  const ProgramRun r = box_.Run({box_.exe(), "--no-launcher", "--script", box_.Path("run.script"), "--framedump", dir,
                                 rom_},
                                {{"TARVEX_FRAMEDUMP_PIXELS", "1"}});
  ASSERT_EQ(r.exit_code, 0) << Diagnose(r);
  std::vector<unsigned> presented;
  for (unsigned frame = 0; frame < 40; frame++) {
    char name[64];
    snprintf(name, sizeof name, "/frame_%06u", frame);
    EXPECT_TRUE(std::filesystem::exists(dir + name + ".json")) << frame;  // every frame ran
    if (std::filesystem::exists(dir + name + ".bmp")) presented.push_back(frame);
  }
  // Guest frames 16 and 32 (dump indices 15 and 31) were shown.
  EXPECT_EQ(presented, (std::vector<unsigned>{15, 31}));
}

// --paused starts the game paused on its first frame: that frame runs and
// is shown (no empty window), the next one never runs (RUN_FRAMES = 2 would
// end the run by itself), and the run ends when it is closed (SIGTERM, as
// Ctrl+C does).
TEST_F(ProgramTest, PausedStartShowsTheFirstFrameAndRunsNoOther) {
  const ChildRun child = box_.Start({box_.exe(), "--paused", rom_}, {{"SDL_VIDEODRIVER", "dummy"},
                                                                    {"SDL_AUDIODRIVER", "dummy"},
                                                                    {"TARVEX_RUN_FRAMES", "2"}});
  ASSERT_GT(child.pid, 0);
  // Until the first frame is shown; a run that ends by itself ran its
  // frames. (A start that never gets there is cut off at the runs' safety
  // limit.)
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  while (read_text_file(child.err_path).find("first frame presented") == std::string::npos) {
    const pid_t ended = waitpid((pid_t)child.pid, nullptr, WNOHANG);
    if (ended == 0 && std::chrono::steady_clock::now() > limit) kill((pid_t)child.pid, SIGKILL);
    ASSERT_EQ(ended, 0) << "the run ended by itself:\n" << read_text_file(child.err_path);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(kill((pid_t)child.pid, SIGTERM), 0);
  const int code = WaitChild(child);
  const std::string err = read_text_file(child.err_path);
  EXPECT_EQ(code, 0) << err;
  EXPECT_NE(err.find("started paused (--paused)"), std::string::npos) << err;
  EXPECT_NE(err.find("first frame simulated"), std::string::npos) << err;
  EXPECT_NE(err.find("exit: SDL_QUIT event after 1 frames"), std::string::npos) << err;
}

TEST_F(ProgramTest, CoverageCaptureLeavesAManifestAtExit) {
  const std::string cov = box_.Path("cov");
  const ProgramRun r = RunScript("wait 20\nquit\n", {{"TARVEX_TIER2", "1"}, {"TARVEX_COVERAGE_DIR", cov}});
  ASSERT_EQ(r.exit_code, 0) << Diagnose(r);
  EXPECT_NE(r.err.find("[coverage] enabled (environment); export: " + cov + "/"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("does not record"), std::string::npos);
  std::vector<std::string> manifests;
  for (const auto &e : std::filesystem::recursive_directory_iterator(cov))
    if (e.path().extension() == ".json") manifests.push_back(e.path().string());
  ASSERT_EQ(manifests.size(), 1u);
  const std::string doc = read_text_file(manifests[0]);
  ASSERT_GT(doc.size(), 29u);
  EXPECT_EQ(doc.substr(doc.size() - 29), ",\"checkpoint_complete\":true}\n");
  // The cartridge runs in the interpreter: its reset code has costs.
  EXPECT_NE(doc.find("\"processor\":\"snes_cpu\",\"target_pc24\":\"0x008000\""), std::string::npos);
  std::string out;
  EXPECT_EQ(platform_run_capture({"python3", "-m", "json.tool", manifests[0]}, &out), 0) << doc.substr(0, 2000);
}

}  // namespace
