// The widescreen view at program level. The korvalen program keeps the
// game's 256-column picture whatever [Graphics] Widescreen and
// TARVEX_WS_EXTRA say. A program whose descriptor asks for widescreen
// (wide_host_main.cpp) presents and dumps the ppu_mode1 cartridge's frame
// 256 + 2 x the extra columns wide, the side columns showing the layer's own
// plane (its 32-tile map repeats every 256 columns); with the setting off,
// its frame stays the 256-column picture whatever the width override says.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "program_run.h"
#include "support/rom_builder.h"
#include "support/test_carts.h"
#include "support/test_files.h"
#include "wide_host.h"

namespace {

uint32_t Le32(const std::string &f, size_t at) {
  return uint32_t(uint8_t(f[at])) | uint32_t(uint8_t(f[at + 1])) << 8 | uint32_t(uint8_t(f[at + 2])) << 16 |
         uint32_t(uint8_t(f[at + 3])) << 24;
}

// Checks a dumped BMP against the cartridge's picture with `extra` columns
// on each side.
void ExpectWidePicture(const std::string &bmp, int extra) {
  const int width = 256 + 2 * extra;
  ASSERT_EQ(bmp.size(), 54u + size_t(width) * 224 * 4);
  EXPECT_EQ(int32_t(Le32(bmp, 18)), width);
  EXPECT_EQ(int32_t(Le32(bmp, 22)), -224);
  int mismatches = 0;
  for (int line = 1; line <= 224; line++)
    for (int x = -extra; x < 256 + extra; x++) {
      const uint32_t got = Le32(bmp, 54 + (size_t(line - 1) * width + size_t(x + extra)) * 4) & 0xFFFFFF;
      const uint32_t want = mode1_pixel(line, (x + 256) & 255);
      if (got != want && mismatches++ < 5)
        ADD_FAILURE() << "line " << line << " column " << x << ": 0x" << std::hex << got << " want 0x" << want;
    }
  EXPECT_EQ(mismatches, 0);
}

struct WideCase {
  const char *config;
  const char *ws_extra;  // TARVEX_WS_EXTRA, null: unset
  int extra;             // columns per side of the dumped frame
};

class WidescreenProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(std::string(KVL_BINARY_DIR) + "/korvalen"));
    ASSERT_TRUE(box_.ok());
  }
  // Runs 5 frames with frame 3 dumped by --framedump and by TARVEX_FRAME_BMP.
  ProgramRun Run(const std::string &config, const char *ws_extra, std::string *framedump, std::string *single) {
    write_text_file(box_.Path("config.ini"), config);
    const std::string dir = box_.Path("frames" + std::to_string(runs_));
    const std::string one = box_.Path("one" + std::to_string(runs_++) + ".bmp");
    std::map<std::string, std::string> env = {{"TARVEX_FRAMEDUMP_PIXELS", "1"}, {"TARVEX_FRAMEDUMP_START", "3"},
                                              {"TARVEX_FRAMEDUMP_END", "3"},    {"TARVEX_RUN_FRAMES", "5"},
                                              {"TARVEX_FRAME_BMP", one},        {"TARVEX_FRAME_BMP_FRAME", "3"}};
    if (ws_extra) env["TARVEX_WS_EXTRA"] = ws_extra;
    ProgramRun r = box_.Run({box_.exe(), "--framedump", dir, test_rom_path("ppu_mode1")}, env);
    *framedump = read_text_file(dir + "/frame_000003.bmp");
    *single = read_text_file(one);
    return r;
  }
  // Each configuration's frame 3, dumped both ways, with its extra columns.
  void ExpectCases(const std::vector<WideCase> &cases) {
    for (const WideCase &c : cases) {
      SCOPED_TRACE(std::string(c.config) + " extra " + (c.ws_extra ? c.ws_extra : "unset"));
      std::string framedump, single;
      const ProgramRun r = Run(c.config, c.ws_extra, &framedump, &single);
      ASSERT_EQ(r.exit_code, 0) << r.err;
      ExpectWidePicture(framedump, c.extra);
      ExpectWidePicture(single, c.extra);
    }
  }
  // The sandbox's program becomes the widescreen test program.
  void UseWideHost() {
    std::error_code ec;
    std::filesystem::remove(box_.exe(), ec);
    std::filesystem::create_hard_link(KVL_WIDE_HOST, box_.exe(), ec);
    if (ec) std::filesystem::copy_file(KVL_WIDE_HOST, box_.exe(), ec);
    ASSERT_FALSE(ec) << ec.message();
  }
  ProgramSandbox box_;
  int runs_ = 0;
};

TEST_F(WidescreenProgramTest, TitleFrameStays256WideWhateverTheSetting) {
  ExpectCases({
      {"[Graphics]\nWidescreen = 1\n", "32", 0},
      {"[Graphics]\nWidescreen = 1\n", nullptr, 0},
      {"[Graphics]\nWidescreen = 1\nNewRenderer = 0\n", "272", 0},
  });
}

TEST_F(WidescreenProgramTest, WideDescriptorFrameIsDumpedAtItsFullWidth) {
  UseWideHost();
  ExpectCases({
      {"[Graphics]\nWidescreen = 1\n", "32", 32},
      {"[Graphics]\nWidescreen = 1\n", nullptr, kWideHostDefaultExtra},
      {"[Graphics]\nWidescreen = 1\n", "400", 272},  // the override's bound
      {"[Graphics]\nWidescreen = 1\nNewRenderer = 0\n", "16", 16},  // the compositor draws wide frames
      {"[Graphics]\nWidescreen = 0\n", "32", 0},
      {"", nullptr, 0},
  });
}

}  // namespace
