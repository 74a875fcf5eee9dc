// The program's menu drill under the dummy video driver: the offscreen
// ImGui renderer cannot start there, so the menu opens drawn by the
// software renderer, runs its self-test and closes; the dump shows the
// panel at its rectangle for the output size.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "host_main/program_run.h"
#include "runtime_menu/blue_cartridge.h"
#include "support/test_files.h"

namespace {

TEST(HeadlessMenuDrill, SoftwareRendererDrawsTheMenu) {
  ProgramSandbox box;
  ASSERT_TRUE(box.ok());
  ASSERT_TRUE(std::filesystem::exists(std::string(KVL_BINARY_DIR) + "/korvalen"));
  const std::string rom = box.Path("blue.sfc");
  ASSERT_TRUE(write_file_bytes(rom, BlueCartridge()));
  write_text_file(box.Path("config.ini"), "[Graphics]\nWindowScale = 2\n[Sound]\nEnableAudio = 0\n");
  // The picture goes where the path names it, here a folder of its own.
  ASSERT_TRUE(std::filesystem::create_directories(box.Path("pictures")));
  const std::string picture = box.Path("pictures/menu.ppm");
  const ProgramRun r = box.Run({box.exe(), "--no-launcher", rom}, {{"TARVEX_RUN_FRAMES", "6"},
                                                                 {"TARVEX_RUNTIME_MENU_SELFTEST", "2"},
                                                                 {"TARVEX_RUNTIME_MENU_DUMP", picture}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("runtime menu: no hidden window: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("using the software renderer"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("in-game menu CLOSED after 46 pumps - guest resuming"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("exit: RUN_FRAMES reached after 6 frames"), std::string::npos) << r.err;

  const std::string ppm = read_text_file(picture);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(ppm, m, std::regex("^P6\n([0-9]+) ([0-9]+)\n255\n"))) << ppm.substr(0, 32);
  const int w = std::stoi(m[1]), h = std::stoi(m[2]);
  ASSERT_EQ(ppm.size(), m[0].length() + (size_t)w * h * 3);
  ASSERT_GE(h, 224);
  // The panel's top-left corner in the accent colour at scale h / 224.
  const int s = h / 224;
  const int pw = std::min(244 * s, w - 12 * s), px = (w - pw) / 2;
  const unsigned char *rgb = (const unsigned char *)ppm.data() + m[0].length();
  const unsigned char *corner = rgb + ((size_t)(6 * s) * w + px) * 3;
  EXPECT_EQ(corner[0], 0x9A);
  EXPECT_EQ(corner[1], 0x5C);
  EXPECT_EQ(corner[2], 0xFF);
  const unsigned char *outside = rgb + ((size_t)(6 * s) * w + px - 1) * 3;
  EXPECT_NE(outside[0], 0x9A);
}

}  // namespace
