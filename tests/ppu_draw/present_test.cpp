// Frame presentation: row copy and the BMP frame dumps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/rtl_io.h"
#include "snes/video/frame_present.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

const char *const kSwitches[] = {"TARVEX_FRAME_BMP",       "TARVEX_FRAME_BMP_FRAME",
                                 "TARVEX_FRAME_BMP_DIR",   "TARVEX_FRAME_BMP_START",
                                 "TARVEX_FRAME_BMP_END",   "TARVEX_FRAME_BMP_STEP"};

uint32_t Le32(const std::vector<uint8_t> &b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

class PresentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *n : kSwitches) unsetenv(n);
    ASSERT_FALSE(tmp_.path.empty());
    dir = tmp_.path;
    frame.resize(256 * 224);
    for (size_t i = 0; i < frame.size(); i++) frame[i] = uint32_t(i * 2654435761u) & 0x00FFFFFF;
    surface.assign(256 * 224, 0);
    snes_frame_counter = 0;
    RtlFrameDumpReload();
  }
  void TearDown() override {
    for (const char *n : kSwitches) unsetenv(n);
    RtlFrameDumpReload();
  }
  void Present() { RtlWidescreenPresent(surface.data(), 1024, frame.data(), 256, 224); }
  std::vector<uint8_t> Read(const fs::path &p) {
    std::vector<uint8_t> b;
    EXPECT_TRUE(platform_read_file(p.string(), &b, 1 << 20)) << p;
    return b;
  }
  std::vector<std::string> Listing() {
    std::vector<std::string> names;
    platform_list_dir(dir.string(), &names);
    return names;
  }

  TempDir tmp_{"present"};
  fs::path dir;
  std::vector<uint32_t> frame, surface;
};

TEST_F(PresentTest, CopiesRowsToThePitch) {
  const uint32_t src[3 * 2] = {1, 2, 3, 4, 5, 6};
  uint32_t dst[5 * 2];
  for (auto &d : dst) d = 0xEEEEEEEE;
  RtlWidescreenPresent(dst, 5 * 4, src, 3, 2);
  const uint32_t want[5 * 2] = {1, 2, 3, 0xEEEEEEEE, 0xEEEEEEEE, 4, 5, 6, 0xEEEEEEEE, 0xEEEEEEEE};
  EXPECT_EQ(0, memcmp(dst, want, sizeof want));
  EXPECT_TRUE(Listing().empty());
}

TEST_F(PresentTest, SingleFileFirstWrittenAtSixtiethFrame) {
  const fs::path out = dir / "frame.bmp";
  setenv("TARVEX_FRAME_BMP", out.c_str(), 1);
  for (int i = 0; i < 59; i++) Present();
  EXPECT_FALSE(fs::exists(out));
  Present();
  ASSERT_TRUE(fs::exists(out));
  EXPECT_EQ(0, memcmp(surface.data(), frame.data(), frame.size() * 4));

  const std::vector<uint8_t> b = Read(out);
  ASSERT_EQ(b.size(), 229430u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(Le32(b, 2), 229430u);
  EXPECT_EQ(Le32(b, 6), 0u);
  EXPECT_EQ(Le32(b, 10), 54u);
  EXPECT_EQ(Le32(b, 14), 40u);
  EXPECT_EQ(Le32(b, 18), 256u);
  EXPECT_EQ(int32_t(Le32(b, 22)), -224);
  EXPECT_EQ(b[26] | b[27] << 8, 1);
  EXPECT_EQ(b[28] | b[29] << 8, 32);
  EXPECT_EQ(Le32(b, 30), 0u);
  EXPECT_EQ(Le32(b, 34), 256u * 224 * 4);
  for (int i = 38; i < 54; i++) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(0, memcmp(b.data() + 54, frame.data(), frame.size() * 4));
  EXPECT_EQ(b[54 + 3], 0);  // the fourth byte of a pixel
  EXPECT_EQ(b[54 + 4 * 1000 + 3], 0);

  // Rewritten with the current frame at the 120th.
  frame[0] = 0x00123456;
  for (int i = 0; i < 59; i++) Present();
  EXPECT_NE(Read(out)[54], 0x56);
  Present();
  EXPECT_EQ(Read(out)[54], 0x56);
}

TEST_F(PresentTest, TargetFrameWrittenOnce) {
  const fs::path out = dir / "target.bmp";
  setenv("TARVEX_FRAME_BMP", out.c_str(), 1);
  setenv("TARVEX_FRAME_BMP_FRAME", "5", 1);
  snes_frame_counter = 4;
  for (int i = 0; i < 60; i++) Present();  // no periodic write with a target
  EXPECT_FALSE(fs::exists(out));
  snes_frame_counter = 7;  // the first call at or past the target
  Present();
  ASSERT_TRUE(fs::exists(out));
  fs::remove(out);
  snes_frame_counter = 8;
  Present();
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(PresentTest, TargetFrameFailureIsNotRetried) {
  const fs::path out = dir / "missing" / "target.bmp";
  setenv("TARVEX_FRAME_BMP", out.c_str(), 1);
  setenv("TARVEX_FRAME_BMP_FRAME", "0", 1);
  Present();  // the directory does not exist: skipped silently
  fs::create_directories(dir / "missing");
  Present();
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(PresentTest, DirectoryDumpsEveryStep) {
  setenv("TARVEX_FRAME_BMP_DIR", dir.c_str(), 1);
  for (int f = 0; f <= 130; f++) {
    snes_frame_counter = f;
    Present();
  }
  EXPECT_EQ(Listing(),
            (std::vector<std::string>{"frame_000000.bmp", "frame_000060.bmp", "frame_000120.bmp"}));
  EXPECT_EQ(Read(dir / "frame_000060.bmp").size(), 229430u);
}

TEST_F(PresentTest, DirectoryCatchesUpEveryDueFrame) {
  setenv("TARVEX_FRAME_BMP_DIR", dir.c_str(), 1);
  setenv("TARVEX_FRAME_BMP_START", "10", 1);
  setenv("TARVEX_FRAME_BMP_END", "40", 1);
  setenv("TARVEX_FRAME_BMP_STEP", "10", 1);
  snes_frame_counter = 5;
  Present();
  EXPECT_TRUE(Listing().empty());
  snes_frame_counter = 35;
  Present();
  EXPECT_EQ(Listing(),
            (std::vector<std::string>{"frame_000010.bmp", "frame_000020.bmp", "frame_000030.bmp"}));
  snes_frame_counter = 100;
  Present();
  EXPECT_EQ(Listing().size(), 4u);  // 40 is the last
}

class PresentStepTest : public PresentTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(PresentStepTest, NonPositiveStepMeansSixty) {
  setenv("TARVEX_FRAME_BMP_DIR", dir.c_str(), 1);
  setenv("TARVEX_FRAME_BMP_STEP", GetParam(), 1);
  for (int f = 0; f <= 61; f++) {
    snes_frame_counter = f;
    Present();
  }
  EXPECT_EQ(Listing(), (std::vector<std::string>{"frame_000000.bmp", "frame_000060.bmp"}));
}

INSTANTIATE_TEST_SUITE_P(Steps, PresentStepTest, ::testing::Values("0", "-5", "", "60"));

TEST_F(PresentTest, WriteBmpRefusesBadArguments) {
  const uint32_t px[4] = {};
  EXPECT_FALSE(RtlWriteFrameBmp((dir / "a.bmp").c_str(), px, 0, 2));
  EXPECT_FALSE(RtlWriteFrameBmp((dir / "a.bmp").c_str(), nullptr, 2, 2));
  EXPECT_FALSE(RtlWriteFrameBmp((dir / "no" / "a.bmp").c_str(), px, 2, 2));
  EXPECT_TRUE(RtlWriteFrameBmp((dir / "a.bmp").c_str(), px, 2, 2));
  EXPECT_EQ(Read(dir / "a.bmp").size(), 54u + 16u);
}

}  // namespace
