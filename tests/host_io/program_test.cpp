// The korvalen program end to end through the host's input and output: a
// window under Xvfb showing the cartridge's picture scaled as configured
// (checked on an xwd screenshot and on the presenter's own read-back), the
// cartridge's tone on SDL's disk audio driver with the producer held within
// 4096 frames of a slow device, and start-up ending when no audio device
// opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "program_harness.h"
#include "support/rom_builder.h"
#include "support/test_files.h"

namespace {

const std::string kCart = test_rom_path("io_cart");

bool IsRed(uint32_t p) { return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) < 60 && (p & 0xFF) < 60; }
bool IsBlue(uint32_t p) { return (p >> 16 & 0xFF) < 60 && (p >> 8 & 0xFF) < 60 && (p & 0xFF) > 200; }

// "key=value" out of the child's breadcrumb line, -1 when absent.
long long Field(const std::string &text, const std::string &line_start, const std::string &key) {
  size_t at = text.find(line_start);
  if (at == std::string::npos)
    return -1;
  size_t end = text.find('\n', at);
  std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  size_t k = line.find(" " + key + "=");
  if (k == std::string::npos)
    return -1;
  return atoll(line.c_str() + k + key.size() + 2);
}

// Red and blue pixels of a screenshot.
std::pair<size_t, size_t> PictureCounts(const std::vector<uint32_t> &screen) {
  size_t red = 0, blue = 0;
  for (uint32_t p : screen) {
    red += IsRed(p);
    blue += IsBlue(p);
  }
  return {red, blue};
}

// Screenshots while the program runs, until two in a row show the same
// picture with both of its halves (at most 100 tries); the last one taken.
bool ShotOfStablePicture(const std::string &display, const std::string &scratch, const ChildRun &run,
                         int *sw, int *sh, std::vector<uint32_t> *screen, std::string *why) {
  bool shot = false;
  std::pair<size_t, size_t> last{0, 0};
  for (int i = 0; i < 100 && ChildRunning(run); i++) {
    shot = XScreenshot(display, scratch, sw, sh, screen, why);
    if (!shot)
      return false;
    std::pair<size_t, size_t> now = PictureCounts(*screen);
    if (now.first > 0 && now.second > 0 && now == last)
      return true;
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return shot;
}

TEST(ProgramWindow, ThePictureFillsTheWindowScaledAsConfigured) {
  XServer x(1280, 1024);
  if (x.display().empty())
    GTEST_SKIP() << "no X server can be started: " << x.why();
  ProgramDir dir;
  ASSERT_TRUE(dir.ok());
  // Scale 2 with integer scaling at 4:3: a 598 x 448 window, the picture
  // 597 x 448 at its left edge.
  ASSERT_TRUE(write_text_file(dir.Path("config.ini"),
                              "[Graphics]\nWindowScale = 2\nIntegerScale = 1\n[Sound]\nEnableAudio = 0\n"));
  std::string dump = dir.Path("present.ppm");
  ChildRun run = dir.Start({dir.exe(), "--no-launcher", kCart},
                           {{"DISPLAY", x.display()},
                            {"SDL_VIDEODRIVER", "x11"},
                            {"SDL_AUDIODRIVER", "dummy"},
                            {"TARVEX_RUN_FRAMES", "120"},
                            // The X client libraries' own leaks (dbus,
                            // the GL driver) are not the program's.
                            {"ASAN_OPTIONS", "detect_leaks=0"},
                            {"TARVEX_PRESENT_DUMP", dump},
                            {"TARVEX_PRESENT_DUMP_FRAME", "20"}});
  ASSERT_GT(run.pid, 0);
  // The read-back is written once the picture has been presented; the
  // cartridge's picture stays the same from then on, so the screen shows it
  // as soon as the X server has drawn it.
  for (int i = 0; i < 6000 && !std::filesystem::exists(dump) && ChildRunning(run); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int sw = 0, sh = 0;
  std::vector<uint32_t> screen;
  std::string why;
  bool shot = ShotOfStablePicture(x.display(), dir.Path("screen.xwd"), run, &sw, &sh, &screen, &why);
  int code = WaitChild(run);
  std::string err = read_text_file(run.err_path), out = read_text_file(run.out_path);
  ASSERT_EQ(code, 0) << out << err;
  ASSERT_TRUE(shot) << why;

  // The picture on the screen: red left half, blue right half.
  int x0 = sw, y0 = sh, x1 = -1, y1 = -1;
  for (int y = 0; y < sh; y++)
    for (int xx = 0; xx < sw; xx++) {
      uint32_t p = screen[(size_t)y * sw + xx];
      if (IsRed(p) || IsBlue(p)) {
        x0 = std::min(x0, xx);
        y0 = std::min(y0, y);
        x1 = std::max(x1, xx);
        y1 = std::max(y1, y);
      }
    }
  ASSERT_GE(x1, 0) << "no picture on the screen";
  EXPECT_EQ(x1 - x0 + 1, 597);
  EXPECT_EQ(y1 - y0 + 1, 448);
  auto at = [&](int dx, int dy) { return screen[(size_t)(y0 + dy) * sw + x0 + dx]; };
  EXPECT_TRUE(IsRed(at(0, 0)));
  EXPECT_TRUE(IsRed(at(295, 224)));
  EXPECT_TRUE(IsBlue(at(301, 224)));
  EXPECT_TRUE(IsBlue(at(596, 447)));
  EXPECT_FALSE(IsBlue(at(597, 100)) || IsRed(at(597, 100))) << "integer scaling leaves the last column";

  // The presenter's own read-back shows the same window content.
  int dw = 0, dh = 0;
  std::vector<uint32_t> present;
  ASSERT_TRUE(ReadPpm(dump, &dw, &dh, &present));
  EXPECT_EQ(dw, 598);
  EXPECT_EQ(dh, 448);
  int differ = 0;
  for (int y = 0; y < std::min(dh, 448); y++)
    for (int xx = 0; xx < std::min(dw, 597); xx++)
      if (present[(size_t)y * dw + xx] != at(xx, y))
        differ++;
  EXPECT_EQ(differ, 0);
}

struct Tone {
  size_t onset = 0;     // first non-silent frame
  double period = 0.0;  // median rise-to-rise distance, in output frames
  int amplitude = 0;
};

Tone Analyse(const std::string &raw) {
  Tone t;
  const int16_t *s = (const int16_t *)raw.data();
  size_t frames = raw.size() / 4;
  while (t.onset < frames && s[2 * t.onset] == 0)
    t.onset++;
  size_t begin = t.onset + 2000, end = frames > 1000 ? frames - 1000 : 0;
  std::vector<size_t> rises;
  for (size_t i = begin; i + 1 < end; i++) {
    if (s[2 * i] < 0 && s[2 * i + 2] >= 0)
      rises.push_back(i);
    t.amplitude = std::max(t.amplitude, std::abs((int)s[2 * i]));
  }
  // The median is immune to the odd gap a loaded machine may leave.
  std::vector<size_t> gaps;
  for (size_t i = 1; i < rises.size(); i++)
    gaps.push_back(rises[i] - rises[i - 1]);
  if (!gaps.empty()) {
    std::sort(gaps.begin(), gaps.end());
    t.period = (double)gaps[gaps.size() / 2];
  }
  return t;
}

TEST(ProgramAudio, TheDiskDeviceGetsTheToneAndTheProducerStaysWithin4096Frames) {
  ProgramDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(write_text_file(dir.Path("config.ini"),
                              "[Sound]\nEnableAudio = 1\nAudioFreq = 48000\nAudioSamples = 512\n"));
  std::string raw_path = dir.Path("audio.raw");
  // The disk device takes 512 frames every 48 ms instead of every 10: it
  // plays slower than the game produces, so the producer must wait for it.
  ChildRun run = dir.Start({dir.exe(), "--no-launcher", kCart},
                           {{"SDL_VIDEODRIVER", "dummy"},
                            {"SDL_AUDIODRIVER", "disk"},
                            {"SDL_DISKAUDIOFILE", raw_path},
                            {"SDL_DISKAUDIODELAY", "48"},
                            {"TARVEX_RUN_FRAMES", "60"}});
  ASSERT_GT(run.pid, 0);
  int code = WaitChild(run);
  std::string err = read_text_file(run.err_path), out = read_text_file(run.out_path);
  ASSERT_EQ(code, 0) << out << err;

  Tone t = Analyse(read_text_file(raw_path));
  // 16 S-DSP samples per period at 32040 Hz, heard at 48000 Hz.
  EXPECT_NEAR(t.period, 48000.0 * 16 / 32040.0, 1.0);
  EXPECT_GT(t.amplitude, 3000);

  const std::string line = "audio stream closed:";
  ASSERT_NE(err.find(line), std::string::npos) << err;
  EXPECT_GT(Field(err, line, "callbacks"), 0);
  EXPECT_GT(Field(err, line, "producer_waits"), 0) << "a slow device makes the producer wait";
  EXPECT_EQ(Field(err, line, "producer_stalls"), 0);
  long long after = Field(err, line, "peak_after_wait");
  EXPECT_GE(after, 0);
  EXPECT_LE(after, 4096) << "the producer never leaves a frame with more than 4096 frames queued";
  EXPECT_LT(Field(err, line, "peak_queued"), 8192) << "the ring never overflowed";
}

TEST(ProgramAudio, NoAudioDeviceEndsStartUpWithCode1) {
  ProgramDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(write_text_file(dir.Path("config.ini"), "[Sound]\nEnableAudio = 1\n"));
  ChildRun run = dir.Start({dir.exe(), "--no-launcher", kCart},
                           {{"SDL_VIDEODRIVER", "dummy"},
                            {"SDL_AUDIODRIVER", "disk"},
                            {"SDL_DISKAUDIOFILE", dir.Path("missing/dir/audio.raw")},
                            {"TARVEX_RUN_FRAMES", "5"}});
  int code = WaitChild(run);
  std::string out = read_text_file(run.out_path);
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find("Failed to open audio device: "), std::string::npos) << out << read_text_file(run.err_path);
  // The next line tells how to play on without sound.
  EXPECT_NE(out.find("\nTo play without sound, set EnableAudio = 0 in the [Sound] section of " + dir.Path("config.ini") +
                     "\n"),
            std::string::npos)
      << out;
}

// A screen style name that is not one of the four, in config.ini or in
// TARVEX_SCREEN, is named on standard error; the picture stays raw.
TEST(ProgramStart, UnknownScreenStyleNamesAreNamed) {
  const struct {
    const char *config, *env, *want;
  } cases[] = {
      {"[Graphics]\nScreenStyle = tv\n", nullptr, "[config] unknown ScreenStyle 'tv' (raw, crt, composite or trinitron)"},
      {"", "Sepia", "[config] unknown TARVEX_SCREEN 'Sepia' (raw, crt, composite or trinitron)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.want);
    ProgramDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_text_file(dir.Path("config.ini"), std::string(c.config) + "[Sound]\nEnableAudio = 0\n"));
    std::map<std::string, std::string> env = {
        {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"TARVEX_RUN_FRAMES", "2"}};
    if (c.env) env["TARVEX_SCREEN"] = c.env;
    ChildRun run = dir.Start({dir.exe(), "--no-launcher", kCart}, env);
    ASSERT_GT(run.pid, 0);
    EXPECT_EQ(WaitChild(run), 0);
    const std::string err = read_text_file(run.err_path);
    EXPECT_NE(err.find(c.want), std::string::npos) << err;
  }
}

// Without a display SDL falls back to a driver with no window: the program
// says so, and a run that asked for the dummy driver by name is not told.
TEST(ProgramStart, WithoutADisplayItSaysThereIsNoWindow) {
  const char kNote[] = "[video] No display could be opened";
  const struct {
    const char *driver;  // SDL_VIDEODRIVER, null: unset
    bool told;
  } cases[] = {{nullptr, true}, {"dummy", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.driver ? c.driver : "no driver named");
    ProgramDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_text_file(dir.Path("config.ini"), "[Sound]\nEnableAudio = 0\n"));
    // SDL's fallback draws through Mesa, whose allocations outlive the run
    // (as in the window tests).
    std::map<std::string, std::string> env = {
        {"SDL_AUDIODRIVER", "dummy"}, {"TARVEX_RUN_FRAMES", "2"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    if (c.driver) env["SDL_VIDEODRIVER"] = c.driver;
    ChildRun run = dir.Start({dir.exe(), "--no-launcher", kCart}, env);
    ASSERT_GT(run.pid, 0);
    const int code = WaitChild(run);
    const std::string err = read_text_file(run.err_path);
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(err.find(kNote) != std::string::npos, c.told) << err;
  }
}

}  // namespace
