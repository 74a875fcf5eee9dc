// End to end under a virtual X server: the debug script rebinds SNES A of
// player 1 on the controller page and presses PLAY; the pad echo cartridge
// then sees A while the new key is held (the X server's test extension
// presses it in the game window). A scripted run of the game with the same
// key binds checks the pad state in work RAM with `until`.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "../host_io/program_harness.h"
#include "support/program_dir.h"
#include "support/rom_builder.h"
#include "support/test_files.h"

// Last: Xlib's macros (None, Status, Bool ...) would rename what the
// headers above declare.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

const std::string kCart = test_rom_path("pad_echo");

// Holds a key down in the game's window through the test extension of the
// X server, once the program maps a window, until the program ends.
class KeyHolder {
 public:
  explicit KeyHolder(const std::string &display) : dpy_(XOpenDisplay(display.c_str())) {
    // A window that goes away between two requests is no failure here.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
  }
  ~KeyHolder() {
    if (!dpy_) return;
    if (held_) {
      XTestFakeKeyEvent(dpy_, held_, False, CurrentTime);
      XFlush(dpy_);
    }
    XCloseDisplay(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }
  // Waits for the child's mapped window (the hidden launcher window never is)
  // and presses the key in it; false when the child ended first.
  bool HoldInWindow(const ChildRun &run, KeySym key) {
    while (ChildRunning(run)) {
      Window w = mapped_window();
      if (w) {
        XWindowAttributes a;
        XGetWindowAttributes(dpy_, w, &a);
        XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), a.x + a.width / 2, a.y + a.height / 2, CurrentTime);
        XSetInputFocus(dpy_, w, RevertToPointerRoot, CurrentTime);
        held_ = XKeysymToKeycode(dpy_, key);
        XTestFakeKeyEvent(dpy_, held_, True, CurrentTime);
        XFlush(dpy_);
        return true;
      }
      usleep(20000);
    }
    return false;
  }

 private:
  Window mapped_window() {
    Window root = DefaultRootWindow(dpy_), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(dpy_, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; i++) {
      XWindowAttributes a;
      if (XGetWindowAttributes(dpy_, children[i], &a) && a.map_state == IsViewable && a.width > 64) found = children[i];
    }
    if (children) XFree(children);
    return found;
  }
  Display *dpy_;
  KeyCode held_ = 0;
};

std::map<std::string, std::string> base_env(const XServer &x) {
  return {{"DISPLAY", x.display()},       {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"},
          {"ASAN_OPTIONS", "detect_leaks=0"}, {"RUR_TEST_HIDDEN", "1"}};
}

TEST(ControlsProgram, AKeyReboundOnTheControllerPageIsTheKeyTheGameAnswersTo) {
  XServer x(1600, 1200);
  if (x.display().empty()) GTEST_SKIP() << "no X server can be started: " << x.why();
  ProgramDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(write_text_file(dir.Path("config.ini"),
                              "[Graphics]\nOutputMethod = OpenGL\n[Sound]\nEnableAudio = 0\n[Controller]\nSourceP1 = 1\n"));

  // The launcher: SNES A (input 4) of player 1 captured as J, then PLAY.
  const std::string dump = dir.Path("present.ppm");
  auto env = base_env(x);
  env["RUR_SCRIPT"] = "wait:2;view:controller;player:0;wait:1;capbtn:4;wait:1;key:j;wait:2;view:dashboard;wait:1;"
                      "key:return;wait:100";
  env["TARVEX_RUN_FRAMES"] = "400";
  env["TARVEX_PRESENT_DUMP"] = dump;
  env["TARVEX_PRESENT_DUMP_FRAME"] = "390";
  {
    ChildRun run = dir.Start({dir.exe(), "--launcher", kCart}, env);
    ASSERT_GT(run.pid, 0);
    KeyHolder keys(x.display());
    ASSERT_TRUE(keys.ok());
    EXPECT_TRUE(keys.HoldInWindow(run, XK_j)) << read_text_file(run.err_path);
    EXPECT_EQ(WaitChild(run), 0) << read_text_file(run.err_path);
  }
  const std::string binds = read_text_file(dir.Path("keybinds.ini"));
  EXPECT_NE(binds.find("[player1]\na       = J\n"), std::string::npos) << binds;
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(ReadPpm(dump, &w, &h, &pixels)) << "the game presented no frame after PLAY";
  const uint32_t centre = pixels[(size_t)(h / 2) * (size_t)w + (size_t)(w / 2)];
  EXPECT_GT((centre >> 8) & 0xFF, 0xC0u) << std::hex << centre << ": the cartridge never saw A";
  EXPECT_LT((centre >> 16) & 0xFF, 0x40u) << std::hex << centre;
  EXPECT_LT(centre & 0xFF, 0x40u) << std::hex << centre;

  // The game alone, scripted: with J held, $7E:0010 reads A ($80).
  const std::string script = dir.Path("pad.script");
  ASSERT_TRUE(write_text_file(script, "until 0 == 1 600\nuntil 10 == 80 3000\nquit\n"));
  env.erase("RUR_SCRIPT");
  env.erase("TARVEX_PRESENT_DUMP");
  env.erase("TARVEX_RUN_FRAMES");
  ChildRun run = dir.Start({dir.exe(), "--script", script, kCart}, env);
  ASSERT_GT(run.pid, 0);
  std::string err;
  {
    KeyHolder keys(x.display());
    ASSERT_TRUE(keys.ok());
    EXPECT_TRUE(keys.HoldInWindow(run, XK_j));
    EXPECT_EQ(WaitChild(run), 0) << read_text_file(run.err_path);
    err = read_text_file(run.err_path);
  }
  EXPECT_NE(err.find("until 00010 ok"), std::string::npos) << err;
}

}  // namespace
