// Start-up's own rules: the descriptor check and defaults, the expected ROM
// identity, the configuration search above the working directory, the window
// size, the settings brought into range, and the machine hooks start-up
// installs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/desktop_api.h"
#include "host/host_main_internal.h"
#include "host/config_file.h"
#include "host_main_fixture.h"
#include "mods/snes_text_xlate.h"
#include "runtime/program_module.h"
#include "services/host_paths.h"
#include "services/host_report.h"
#include "snes/bus_globals.h"
#include "snes/video/ppu.h"
#include "support/rom_builder.h"

using namespace kvl_host_test;

namespace {

const RtlGameInfo kInfo = {};

DesktopGameDescriptor Descriptor() {
  DesktopGameDescriptor d;
  memset(&d, 0, sizeof d);
  d.display_name = "Game";
  d.game_info = &kInfo;
  return d;
}

TEST(StartUp, DescriptorNeedsNameAndGameInfo) {
  DesktopGameDescriptor no_name = Descriptor();
  no_name.display_name = nullptr;
  DesktopGameDescriptor no_info = Descriptor();
  no_info.game_info = nullptr;
  const DesktopGameDescriptor *cases[] = {nullptr, &no_name, &no_info};
  const uint32_t crumbs = host_report_write_count();
  for (const DesktopGameDescriptor *d : cases) {
    char arg0[] = "korvalen";
    char *argv[] = {arg0, nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(tarvex_desktop_main(d, 1, argv), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tarvex_desktop_main: descriptor needs display_name and game_info\n");
  }
  EXPECT_EQ(host_report_write_count(), crumbs);  // nothing else happened
  EXPECT_EQ(g_game, nullptr);
}

// Runs start-up as far as --help in a child process and prints what step 2
// made of the descriptor.
void HelpRunAndPrint(const DesktopGameDescriptor *d, const std::string &dir) {
  if (chdir(dir.c_str()) != 0) exit(9);
  char arg0[] = "korvalen", arg1[] = "--help";
  char *argv[] = {arg0, arg1, nullptr};
  int code = tarvex_desktop_main(d, 2, argv);
  fprintf(stderr, "code=%d|title=%s|launcher=%s|w=%d|h=%d|hz=%.9f|\n", code, HostWindowTitle(),
          desktop_run().g_launcher_title, g_snes_width, g_snes_height, g_simulation_hz);
  exit(0);
}

class StartUpDefaults : public ScratchDirTest {};

TEST_F(StartUpDefaults, TitlesFrameSizeAndRate) {
  struct Case {
    const char *window_title;
    const char *launcher_title;
    int width, height;
    double hz;
    const char *expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, 0, 0, 0.0,
       "code=0\\|title=Game \\(Recompiled\\)\\|launcher=Game \xE2\x80\x94 Launcher\\|w=256\\|h=224\\|hz=60\\.098811862\\|"},
      {"", "", -5, -1, -30.0,
       "code=0\\|title=Game \\(Recompiled\\)\\|launcher=Game \xE2\x80\x94 Launcher\\|w=256\\|h=224\\|hz=60\\.098811862\\|"},
      {"Win", "Launch", 320, 239, 50.0, "code=0\\|title=Win\\|launcher=Launch\\|w=320\\|h=239\\|hz=50\\.000000000\\|"},
  };
  for (const Case &c : cases) {
    DesktopGameDescriptor d = Descriptor();
    d.window_title = c.window_title;
    d.launcher_title = c.launcher_title;
    d.frame_width = c.width;
    d.frame_height = c.height;
    d.simulation_hz = c.hz;
    EXPECT_EXIT(HelpRunAndPrint(&d, tmp_.path), ::testing::ExitedWithCode(0), c.expected);
  }
}

TEST(StartUp, RomIdentity) {
  const std::string sha(64, 'a');
  struct Case {
    std::string sha;
    const char *crc;
    bool valid;
    uint32_t crc_value;
    uint8_t first_byte;
  };
  const Case cases[] = {
      {"0123456789abcdefABCDEF" + std::string(42, '0'), "1A2b3C4d", true, 0x1A2B3C4Du, 0x01},
      {sha, "00000000", true, 0u, 0xAA},
      {sha.substr(0, 63), "00000000", false, 0, 0},  // 63 characters
      {sha + "0", "00000000", false, 0, 0},
      {"g" + sha.substr(1), "00000000", false, 0, 0},
      {sha, "1234567", false, 0, 0},
      {sha, "1234567x", false, 0, 0},
      {"", "", false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sha + " / " + c.crc);
    DesktopGameDescriptor d = Descriptor();
    d.rom_sha256 = c.sha.c_str();
    d.rom_crc32 = c.crc;
    // The opposite of the expected outcome first, so the parse is seen to change it.
    if (c.valid) {
      desktop_run_clear_rom_identity();
    } else {
      const uint8_t other[32] = {};
      desktop_run_set_rom_identity(other, 0);
    }
    HostParseRomIdentity(&d);
    EXPECT_EQ(desktop_run().g_rom_identity_ok, c.valid);
    if (c.valid) {
      EXPECT_EQ(desktop_run().g_rom_crc32, c.crc_value);
      EXPECT_EQ(desktop_run().g_rom_sha256[0], c.first_byte);
    }
  }
  DesktopGameDescriptor none = Descriptor();
  HostParseRomIdentity(&none);
  EXPECT_FALSE(desktop_run().g_rom_identity_ok);
}

class ConfigSearchTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    old_cwd_ = current_dir();
    ASSERT_FALSE(old_cwd_.empty());
    std::filesystem::create_directories(Path("a/b/c"));
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
    ScratchDirTest::TearDown();
  }
  std::string old_cwd_;
};

TEST_F(ConfigSearchTest, TwoLevelsUpIsFoundThreeIsNot) {
  const std::string real = std::filesystem::canonical(tmp_.path).string();
  struct Case {
    const char *config_in;  // where config.ini lies, below the scratch directory
    const char *start;
    const char *ends_in;    // working directory afterwards
    bool message;
  };
  const Case cases[] = {
      {"a/b/c", "a/b/c", "a/b/c", false},
      {"a/b", "a/b/c", "a/b", true},
      {"a", "a/b/c", "a", true},
      {"", "a/b/c", "a/b/c", false},  // three levels above: not found
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.config_in);
    const std::string config = real + (c.config_in[0] ? "/" + std::string(c.config_in) : "") + "/config.ini";
    write_text_file(config, "[General]\n");
    ASSERT_EQ(chdir((real + "/" + c.start).c_str()), 0);
    testing::internal::CaptureStdout();
    HostSearchConfigUpward();
    fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(current_dir(), real + "/" + c.ends_in);
    EXPECT_EQ(out, c.message ? "Found config.ini in " + real + "/" + c.ends_in + "\n" : "");
    std::filesystem::remove(config);
  }
}

int WidthFn(int frame_width) { return frame_width + 44; }
int32_t HeightFn() { return 230; }

TEST(StartUp, WindowSize) {
  const HostConfig saved = g_config;
  DesktopGameDescriptor plain = Descriptor();
  DesktopGameDescriptor hooked = Descriptor();
  hooked.window_width = WidthFn;
  hooked.window_height = HeightFn;
  DesktopGameDescriptor width_only = Descriptor();
  width_only.window_width = WidthFn;
  struct Case {
    const DesktopGameDescriptor *game;
    int scale, aspect, integer, set_w, set_h;
    int w, h;
  };
  const Case cases[] = {
      {&plain, 2, 0, 1, 0, 0, 598, 448},   // this title: 4:3 on 224 lines
      {&plain, 2, 1, 1, 0, 0, 512, 448},   // 8:7
      {&plain, 2, 2, 1, 0, 0, 448, 448},   // 1:1
      {&plain, 3, 9, 1, 0, 0, 897, 672},   // unknown aspect reads as 4:3
      {&plain, 2, 0, 0, 0, 0, 640, 480},   // without integer scaling: 5/4 on 240 lines
      {&hooked, 2, 0, 1, 0, 0, 600, 460},
      {&width_only, 2, 0, 0, 0, 0, 600, 480},
      {&width_only, 1, 0, 1, 0, 0, 300, 224},
      {&plain, 2, 0, 1, 1000, 700, 1000, 700},  // WindowSize wins
      {&plain, 2, 0, 1, 1000, 0, 598, 448},     // both must be set
  };
  for (const Case &c : cases) {
    g_current_window_scale = (uint8_t)c.scale;
    g_snes_width = 256;
    g_config.DisplayAspect = (uint8_t)c.aspect;
    g_config.IntegerScale = c.integer != 0;
    g_config.WindowSize = {c.set_w, c.set_h};
    int w = 0, h = 0;
    HostStartWindowSize(c.game, &w, &h);
    EXPECT_EQ(w, c.w) << c.scale << " " << c.aspect << " " << c.integer;
    EXPECT_EQ(h, c.h) << c.scale << " " << c.aspect << " " << c.integer;
  }
  g_config = saved;
}

TEST(StartUp, SettingsBroughtIntoRange) {
  const HostConfig saved = g_config;
  struct Case {
    int freq, channels, samples, scale;
    int want_freq, want_channels, want_samples, want_scale;
  };
  const Case cases[] = {
      {8000, 6, 1000, 0, 44100, 2, 2048, 2},
      {11025, 1, 256, 25, 11025, 1, 256, 10},
      {48000, 2, 4096, 10, 48000, 2, 4096, 10},
      {48001, 0, 0, 1, 44100, 2, 2048, 1},
  };
  for (const Case &c : cases) {
    g_config.AudioFreq = (uint16_t)c.freq;
    g_config.AudioChannels = (uint8_t)c.channels;
    g_config.AudioSamples = (uint16_t)c.samples;
    g_config.WindowScale = (uint8_t)c.scale;
    HostClampStartupSettings();
    EXPECT_EQ(g_config.AudioFreq, c.want_freq) << c.freq;
    EXPECT_EQ(g_config.AudioChannels, c.want_channels) << c.channels;
    EXPECT_EQ(g_config.AudioSamples, c.want_samples) << c.samples;
    EXPECT_EQ(g_current_window_scale, c.want_scale) << c.scale;
  }
  g_config = saved;
}

// Writes one VRAM word through the PPU's data ports ($2116-$2119).
void PortWrite(uint16_t word, uint16_t value) {
  ppu_write(g_ppu, 0x15, 0x80);  // increment after the high byte
  ppu_write(g_ppu, 0x16, (uint8_t)word);
  ppu_write(g_ppu, 0x17, (uint8_t)(word >> 8));
  ppu_write(g_ppu, 0x18, (uint8_t)value);
  ppu_write(g_ppu, 0x19, (uint8_t)(value >> 8));
}

// A translation table with one VRAM patch on word $2800 is loaded on a halt
// cartridge, its first pass applied, and the word cleared behind the
// layer's back; then one write through the data ports and a frame pass.
// Prints whether that write brought the patch back ("3412") or not ("0000").
uint16_t VramWordAfterPortWrite(const std::string &table) {
  RomSpec spec;
  spec.reset = 0;  // the halt loop
  const TestRomImage rom = build_rom(spec);
  if (!SnesInit(rom.bytes.data(), rom.bytes.size())) exit(8);
  if (!snes_text_xlate_init_c(table.c_str(), "en")) exit(7);
  snes_text_xlate_on_frame_c();
  if (g_ppu->vram[0x2800] != 0x3412) exit(6);
  g_ppu->vram[0x2800] = 0;
  PortWrite(0x2800, 0x0000);
  snes_text_xlate_on_frame_c();
  const uint16_t word = g_ppu->vram[0x2800];
  snes_text_xlate_shutdown_c();
  return word;
}

// Before start-up nothing listens on the VRAM data ports; start-up (here
// stopped by a ROM that is not there) points them at the translation layer.
void VramHookRunAndPrint(const std::string &dir) {
  if (chdir(dir.c_str()) != 0) exit(9);
  const std::string table = dir + "/table.txt";
  if (!write_text_file(table, "[[vram_patch]]\naddress = 0x5000\nsrc_hex = \"0000\"\nen_hex = \"1234\"\n")) exit(9);
  const uint16_t before = VramWordAfterPortWrite(table);
  // The program "lives" in the scratch directory, so the run's files
  // (config.ini, keybinds.ini, the report) are made there.
  tarvex_exe_path_override((dir + "/korvalen").c_str());
  DesktopGameDescriptor d = Descriptor();
  // Headless, so that the refused ROM opens no box under a display.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  char arg0[] = "korvalen", arg1[] = "--no-launcher", arg2[] = "missing.sfc";
  char *argv[] = {arg0, arg1, arg2, nullptr};
  const int code = tarvex_desktop_main(&d, 3, argv);
  const uint16_t after = VramWordAfterPortWrite(table);
  fprintf(stderr, "code=%d|before=%04X|after=%04X|\n", code, before, after);
  exit(0);
}

class StartUpHooks : public ScratchDirTest {};

TEST_F(StartUpHooks, VramDataPortWritesReachTheTranslationLayer) {
  EXPECT_EXIT(VramHookRunAndPrint(tmp_.path), ::testing::ExitedWithCode(0), "code=1\\|before=0000\\|after=3412\\|");
}

}  // namespace
