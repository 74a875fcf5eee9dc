// The save-state browser and the on-screen display in the running program:
// the browser's drill saves a slot with its "STHB" thumbnail and a later
// load from the browser puts the machine back; under Xvfb, screenshots of
// the window with the browser open and with a slot message shown match the
// presenter's own read-back, at window scale 3 the browser fills the
// window as the game's picture does, the message of a save from the browser
// leaves its title alone at two window scales, and a shader preset shades
// the frozen game but not the browser or the message.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "program_harness.h"
#include "support/rom_builder.h"
#include "support/test_files.h"

namespace {

// The saves directory's thumbnail files.
std::vector<std::string> Thumbnails(const std::string &dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto &e : std::filesystem::recursive_directory_iterator(dir, ec))
    if (e.path().extension() == ".thumb") found.push_back(e.path().string());
  return found;
}

uint32_t Le32(const std::string &b, size_t at) {
  return (uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 | (uint32_t)(uint8_t)b[at + 2] << 16 |
         (uint32_t)(uint8_t)b[at + 3] << 24;
}

// The state-trace line of a frame without its frame number.
std::string TraceOf(const std::string &trace, unsigned frame) {
  for (const std::string &line : lines_of(trace))
    if (line.rfind(std::to_string(frame) + ",", 0) == 0) return line.substr(line.find(','));
  return "";
}

TEST(OverlayProgram, TheBrowserSavesWithAThumbnailAndLoadsTheMachineBack) {
  ProgramDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(write_text_file(dir.Path("config.ini"), "[Sound]\nEnableAudio = 0\n"));
  const std::string trace = dir.Path("trace.csv");
  ChildRun run = dir.Start({dir.exe(), "--no-launcher", test_rom_path("frame_busy")},
                           {{"SDL_VIDEODRIVER", "dummy"},
                            {"SDL_AUDIODRIVER", "dummy"},
                            {"TARVEX_RUN_FRAMES", "16"},
                            {"TARVEX_STATE_TRACE", trace},
                            {"TARVEX_OVERLAY_SELFTEST", "5"},
                            {"TARVEX_OVERLAY_SELFTEST_SAVEONLY", "1"},
                            {"TARVEX_OVERLAY_SELFTEST_LOADAT", "12"}});
  ASSERT_GT(run.pid, 0);
  const int code = WaitChild(run);
  const std::string err = read_text_file(run.err_path);
  ASSERT_EQ(code, 0) << err;
  for (const char *line : {"[overlay_selftest] opening save-state browser at frame 5\n",
                           "[overlay_selftest] pad X (save) only\n",
                           "[overlay_selftest] pumped 30 present passes, closed: ok\n",
                           "[overlay_selftest] loading the state saved earlier, at frame 12\n",
                           "[overlay_selftest] load issued\n"})
    EXPECT_NE(err.find(line), std::string::npos) << line << err;

  // Slot 01's thumbnail beside its slot file.
  const std::vector<std::string> thumbs = Thumbnails(dir.Path("saves"));
  ASSERT_EQ(thumbs.size(), 1u) << err;
  const std::string slot = thumbs[0].substr(0, thumbs[0].size() - 6);
  EXPECT_TRUE(std::filesystem::exists(slot)) << slot;
  EXPECT_NE(slot.find("0.sav"), std::string::npos) << slot;
  const std::string t = read_text_file(thumbs[0]);
  ASSERT_EQ(t.size(), 12u + 4u * 128u * 112u);
  EXPECT_EQ(t.substr(0, 4), "STHB");
  EXPECT_EQ(Le32(t, 4), 128u);
  EXPECT_EQ(Le32(t, 8), 112u);
  for (size_t i = 12; i < t.size(); i += 4) ASSERT_EQ((uint8_t)t[i + 3], 0xFF) << "alpha at " << i;
  EXPECT_FALSE(std::filesystem::exists(thumbs[0] + ".tmp"));

  // Frames 13 on ran from the state saved after frame 5: they repeat frames
  // 6 on, work RAM and registers, from the first frame after the load.
  const std::string lines = read_text_file(trace);
  ASSERT_FALSE(TraceOf(lines, 6).empty()) << lines;
  for (unsigned f = 13; f <= 16; f++) EXPECT_EQ(TraceOf(lines, f), TraceOf(lines, f - 7)) << f << "\n" << lines;
  EXPECT_NE(TraceOf(lines, 12), TraceOf(lines, 5)) << "the machine moves on between frames";
}

TEST(OverlayProgram, SaveThenLoadInOneVisitClosesTheBrowser) {
  ProgramDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(write_text_file(dir.Path("config.ini"), "[Sound]\nEnableAudio = 0\n"));
  ChildRun run = dir.Start({dir.exe(), "--no-launcher", test_rom_path("io_cart")},
                           {{"SDL_VIDEODRIVER", "dummy"},
                            {"SDL_AUDIODRIVER", "dummy"},
                            {"TARVEX_RUN_FRAMES", "8"},
                            {"TARVEX_OVERLAY_SELFTEST", "3"},
                            {"TARVEX_OVERLAY_SELFTEST_SAVELOAD", "1"}});
  ASSERT_GT(run.pid, 0);
  ASSERT_EQ(WaitChild(run), 0) << read_text_file(run.err_path);
  const std::string err = read_text_file(run.err_path);
  EXPECT_NE(err.find("[overlay_selftest] pad X (save)...\n[overlay_selftest] pad A (load)...\n"
                     "[overlay_selftest] after load, menu is closed\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("save-state browser"), std::string::npos);
  EXPECT_EQ(Thumbnails(dir.Path("saves")).size(), 1u);
}

bool WaitForFile(const std::string &path, const ChildRun &run) {
  for (int i = 0; i < 6000 && ChildRunning(run); i++) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::filesystem::exists(path);
}

// Where the read-back (the window's content) lies on the screen: the offset
// at which every pixel matches, or false.
bool FindWindow(const std::vector<uint32_t> &screen, int sw, int sh, const std::vector<uint32_t> &win, int ww,
                int wh, int *ox, int *oy) {
  for (int y0 = 0; y0 + wh <= sh; y0++)
    for (int x0 = 0; x0 + ww <= sw; x0++) {
      bool same = true;
      for (int y = 0; same && y < wh; y++)
        for (int x = 0; x < ww; x++)
          if (screen[(size_t)(y0 + y) * sw + x0 + x] != win[(size_t)y * ww + x]) {
            same = false;
            break;
          }
      if (same) {
        *ox = x0;
        *oy = y0;
        return true;
      }
    }
  return false;
}

struct Shot {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
};

// Screenshots until two in a row agree (the X server has drawn the held
// picture), at most 50 tries.
bool StableShot(const std::string &display, const std::string &scratch, Shot *shot, std::string *why) {
  Shot last;
  for (int i = 0; i < 50; i++) {
    if (!XScreenshot(display, scratch, &shot->w, &shot->h, &shot->px, why)) return false;
    if (i > 0 && shot->px == last.px) return true;
    last = *shot;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return true;
}

size_t Count(const std::vector<uint32_t> &px, uint32_t rgb) {
  size_t n = 0;
  for (uint32_t p : px) n += (p & 0xFFFFFF) == rgb;
  return n;
}

// The program in a window of `x` at the window scale, its browser drill
// saving a slot and holding the "menu" and "osd" pictures at `hold`.
// `graphics` adds lines to the [Graphics] section.
ChildRun StartHeldBrowser(const XServer &x, const ProgramDir &dir, int scale, const std::string &hold,
                          const std::string &graphics = "") {
  if (!write_text_file(dir.Path("config.ini"), "[Graphics]\nWindowScale = " + std::to_string(scale) +
                                                   "\nIntegerScale = 1\n" + graphics +
                                                   "[Sound]\nEnableAudio = 0\n"))
    return ChildRun{};
  return dir.Start({dir.exe(), "--no-launcher", test_rom_path("io_cart")},
                   {{"DISPLAY", x.display()},
                    {"SDL_VIDEODRIVER", "x11"},
                    {"SDL_AUDIODRIVER", "dummy"},
                    {"ASAN_OPTIONS", "detect_leaks=0"},
                    {"TARVEX_RUN_FRAMES", "30"},
                    {"TARVEX_OVERLAY_SELFTEST", "10"},
                    {"TARVEX_OVERLAY_SELFTEST_SAVEONLY", "1"},
                    {"TARVEX_OVERLAY_SELFTEST_HOLD", hold}});
}

TEST(OverlayWindow, ScreenshotsOfTheBrowserAndOfAMessageMatchTheReadBack) {
  XServer x(1024, 768);
  if (x.display().empty()) GTEST_SKIP() << "no X server can be started: " << x.why();
  ProgramDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string hold = dir.Path("hold");
  ChildRun run = StartHeldBrowser(x, dir, 2, hold);
  ASSERT_GT(run.pid, 0);
  struct Phase {
    const char *what;
    Shot shot;
    bool shot_ok = false;
    std::string why;
  } phases[] = {{"menu"}, {"osd"}};
  for (Phase &p : phases) {
    const std::string marker = hold + "." + p.what;
    if (!WaitForFile(marker, run)) break;
    p.shot_ok = StableShot(x.display(), dir.Path("screen.xwd"), &p.shot, &p.why);
    std::filesystem::remove(marker);
  }
  const int code = WaitChild(run);
  const std::string err = read_text_file(run.err_path);
  ASSERT_EQ(code, 0) << err;

  for (Phase &p : phases) {
    SCOPED_TRACE(p.what);
    ASSERT_TRUE(p.shot_ok) << p.why << err;
    int ww = 0, wh = 0;
    std::vector<uint32_t> win;
    ASSERT_TRUE(ReadPpm(hold + "." + p.what + ".ppm", &ww, &wh, &win)) << err;
    EXPECT_EQ(ww, 598);
    EXPECT_EQ(wh, 448);
    int ox = -1, oy = -1;
    EXPECT_TRUE(FindWindow(p.shot.px, p.shot.w, p.shot.h, win, ww, wh, &ox, &oy))
        << "the screen does not show the presenter's read-back";
    if (std::string(p.what) == "menu") {
      // The browser's panel covers the picture: title and footer bands,
      // the highlighted row and the gold title text.
      EXPECT_GT(Count(win, 0x171B25), 20000u);
      EXPECT_GT(Count(win, 0x2B2830), 20000u);
      EXPECT_GT(Count(win, 0xFFD24D), 500u);
      EXPECT_EQ(Count(win, 0xFF0000) + Count(win, 0x0000FF), 0u);
    } else {
      // The picture with the "Slot 1 saved" message box at the top left.
      size_t box = 0, white = 0;
      for (int y = 0; y < 40; y++)
        for (int xx = 0; xx < 240; xx++) {
          const uint32_t p2 = win[(size_t)y * ww + xx] & 0xFFFFFF;
          box += p2 == 0x202020;
          white += p2 == 0xFFFFFF;
        }
      EXPECT_GT(box, 2000u);
      EXPECT_GT(white, 300u);
      size_t red = 0;
      for (uint32_t p2 : win) red += (p2 >> 16 & 0xFF) > 200 && (p2 >> 8 & 0xFF) < 60 && (p2 & 0xFF) < 60;
      EXPECT_GT(red, 50000u);
      EXPECT_EQ(Count(win, 0x171B25), 0u) << "the browser is closed";
    }
  }
}

// At window scale 3 (the default) the browser covers the game's picture
// where it was, as it does at scale 2 and 4: no frame of black around a
// picture drawn at twice the frame's size.
TEST(OverlayWindow, AtWindowScaleThreeTheBrowserFillsTheWindow) {
  XServer x(1280, 1024);
  if (x.display().empty()) GTEST_SKIP() << "no X server can be started: " << x.why();
  ProgramDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string hold = dir.Path("hold");
  ChildRun run = StartHeldBrowser(x, dir, 3, hold);
  ASSERT_GT(run.pid, 0);
  const bool held = WaitForFile(hold + ".menu", run);
  std::filesystem::remove(hold + ".menu");
  if (held && WaitForFile(hold + ".osd", run)) std::filesystem::remove(hold + ".osd");
  const int code = WaitChild(run);
  const std::string err = read_text_file(run.err_path);
  ASSERT_EQ(code, 0) << err;
  ASSERT_TRUE(held) << err;
  int ww = 0, wh = 0;
  std::vector<uint32_t> win;
  ASSERT_TRUE(ReadPpm(hold + ".menu.ppm", &ww, &wh, &win)) << err;
  ASSERT_EQ(ww, 897);
  ASSERT_EQ(wh, 672);
  // The game's 896 x 672 picture leaves one column; the browser takes the rest.
  EXPECT_LE(Count(win, 0x000000), (size_t)wh + 200);
  EXPECT_GT(Count(win, 0x2B2830), 45000u) << "the highlighted row at three times its size";
}

// A picture the presenter read back.
struct ReadBackPicture {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  bool ok = false;
  uint32_t At(int x, int y) const { return px[(size_t)y * w + x] & 0xFFFFFF; }
};

// The browser drill's read-backs of one run: the browser as it opens
// ("menu"), right after its save ("saved") and, closed, the frozen picture
// with the save's message ("osd"). The held pictures are let go as soon as
// they are read back; nothing here looks at the screen.
struct BrowserPictures {
  int code = -1;
  std::string err;
  ReadBackPicture menu, saved, osd;
};

BrowserPictures RunBrowserDrill(int scale, const std::string &graphics = "",
                                const std::vector<std::pair<std::string, std::string>> &files = {}) {
  BrowserPictures r;
  XServer x(1280, 1024);
  if (x.display().empty()) {
    r.err = "no X server can be started: " + x.why();
    return r;
  }
  ProgramDir dir;
  if (!dir.ok()) return r;
  for (const auto &f : files)
    if (!write_text_file(dir.Path(f.first), f.second)) return r;
  const std::string hold = dir.Path("hold");
  ChildRun run = StartHeldBrowser(x, dir, scale, hold, graphics);
  if (run.pid <= 0) return r;
  for (const char *what : {"menu", "osd"})
    if (WaitForFile(hold + "." + what, run)) std::filesystem::remove(hold + "." + what);
  r.code = WaitChild(run);
  r.err = read_text_file(run.err_path);
  for (auto [pic, what] : {std::pair{&r.menu, "menu"}, {&r.saved, "saved"}, {&r.osd, "osd"}})
    pic->ok = ReadPpm(hold + "." + what + ".ppm", &pic->w, &pic->h, &pic->px);
  return r;
}

bool Reddish(uint32_t p) { return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) < 60 && (p & 0xFF) < 60; }
bool Cyanish(uint32_t p) { return (p >> 16 & 0xFF) < 60 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) > 200; }
size_t CountIf(const std::vector<uint32_t> &px, bool (*pred)(uint32_t)) {
  size_t n = 0;
  for (uint32_t p : px) n += pred(p & 0xFFFFFF);
  return n;
}

// "Slot 1 saved", pushed while the browser is still open, goes where the
// panel has no text: the title ("SAVE STATES") and the hint at the right of
// the title band look as they did before the save, at window scales 2 and 3.
TEST(OverlayWindow, TheSaveMessageLeavesTheBrowsersTitleAlone) {
  for (int scale : {2, 3}) {
    SCOPED_TRACE("window scale " + std::to_string(scale));
    BrowserPictures r = RunBrowserDrill(scale);
    if (r.code == -1 && r.err.rfind("no X server", 0) == 0) GTEST_SKIP() << r.err;
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_TRUE(r.menu.ok && r.saved.ok) << r.err;
    ASSERT_EQ(r.saved.w, r.menu.w);
    ASSERT_EQ(r.saved.h, r.menu.h);
    const int w = r.menu.w, h = r.menu.h;
    // The panel (512 x 448) fills the window; its pixels in window pixels.
    auto wx = [&](int x) { return (int)((int64_t)x * w / 512); };
    auto wy = [&](int y) { return (int)((int64_t)y * h / 448); };
    const struct {
      const char *what;
      int x0, y0, x1, y1;
    } texts[] = {{"the title", 16, 8, 200, 32}, {"the hint", 380, 12, 492, 28}};
    for (const auto &t : texts) {
      int differ = 0, gold = 0;
      for (int y = wy(t.y0); y < wy(t.y1); y++)
        for (int x = wx(t.x0); x < wx(t.x1); x++) {
          differ += r.saved.At(x, y) != r.menu.At(x, y);
          gold += r.menu.At(x, y) == 0xFFD24D || r.menu.At(x, y) == 0xB8BDC8;
        }
      EXPECT_GT(gold, 100) << t.what << " is drawn there";
      EXPECT_EQ(differ, 0) << t.what << " is covered after the save";
    }
    // The message is shown, all of it on the title band between the two.
    size_t box = 0, outside = 0;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        if (r.saved.At(x, y) == 0x202020) {
          box++;
          outside += y >= wy(40) || x <= wx(196) || x >= wx(384);
        }
    EXPECT_GT(box, 300u) << "the message is on the window";
    EXPECT_EQ(outside, 0u);
    EXPECT_EQ(Count(r.menu.px, 0x202020), 0u) << "no message before the save";
  }
}

// With a shader preset that inverts the picture, only the frozen game goes
// through it (OpenGL): the browser's panel and slot 1's new thumbnail (the
// red and blue picture) keep their colours, the message's box keeps its
// grey, and the frozen picture itself comes out inverted (cyan).
TEST(OverlayWindow, TheShaderShadesTheFrozenGameButNotTheBrowserOrTheMessage) {
  const std::string invert =
      "#ifdef VERTEX\n"
      "in vec2 VertexCoord; in vec2 TexCoord; uniform mat4 MVPMatrix; out vec2 uv;\n"
      "void main() { gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0); uv = TexCoord; }\n"
      "#endif\n"
      "#ifdef FRAGMENT\n"
      "in vec2 uv; uniform sampler2D Texture; out vec4 color;\n"
      "void main() { color = vec4(vec3(1.0) - texture(Texture, uv).rgb, 1.0); }\n"
      "#endif\n";
  BrowserPictures r = RunBrowserDrill(2, "OutputMethod = OpenGL\nShader = invert.glslp\n",
                                      {{"invert.glslp", "shaders = 1\nshader0 = invert.glsl\n"},
                                       {"invert.glsl", invert}});
  if (r.code == -1 && r.err.rfind("no X server", 0) == 0) GTEST_SKIP() << r.err;
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_NE(r.err.find("[video] shader preset '"), std::string::npos) << r.err;
  ASSERT_EQ(r.err.find("OpenGL 3.3 core profile unavailable"), std::string::npos) << r.err;
  ASSERT_TRUE(r.menu.ok && r.saved.ok && r.osd.ok) << r.err;
  // The panel: title and footer bands, the gold title; nothing inverted.
  EXPECT_GT(Count(r.menu.px, 0x171B25), 20000u);
  EXPECT_GT(Count(r.menu.px, 0xFFD24D), 500u);
  EXPECT_EQ(Count(r.menu.px, ~0x171B25u & 0xFFFFFF), 0u);
  // Slot 1's thumbnail shows the game as it was saved, red on the left.
  EXPECT_GT(CountIf(r.saved.px, Reddish), 2000u);
  EXPECT_EQ(CountIf(r.saved.px, Cyanish), 0u);
  // Closed: the frozen game inverted, the message's box as drawn.
  EXPECT_GT(CountIf(r.osd.px, Cyanish), 50000u);
  EXPECT_EQ(CountIf(r.osd.px, Reddish), 0u);
  EXPECT_GT(Count(r.osd.px, 0x202020), 2000u);
  EXPECT_EQ(Count(r.osd.px, 0xDFDFDF), 0u);
}

}  // namespace
