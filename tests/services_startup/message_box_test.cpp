// The message box: when one may open (an owner window or a desktop run, no
// script, a driver that shows windows) with the box itself stood in for,
// the Wrong ROM check through those rules, and the X11 box in a virtual X
// server: its title and class as window tools read them, its place as the
// owner's dialog or a dialog of its own, and the ways it closes.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "../host_io/program_harness.h"
#include "platform/sha256.h"
#include "services/message_box.h"
#include "services/rom_image_verify.h"
#include "support/test_files.h"

// SDL's D-Bus and the X client libraries keep allocations past exit that
// the leak checker cannot attribute; ours are still checked.
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libX11.so\n"; }

namespace {

struct Shown {
  MessageBoxKind kind;
  std::string title, text;
  SDL_Window *owner;
};
std::vector<Shown> g_shown;

bool record_box(MessageBoxKind kind, const char *title, const char *text, SDL_Window *owner) {
  g_shown.push_back({kind, title, text, owner});
  return true;
}

// The rules' state, as each test leaves it for the next: no owner, not
// scripted, no desktop run, the real box.
class MessageBoxRules : public testing::Test {
 protected:
  void SetUp() override {
    g_shown.clear();
    message_box_set_show_hook(record_box);
  }
  void TearDown() override {
    message_box_set_show_hook(nullptr);
    message_box_set_owner(nullptr);
    message_box_set_scripted(false);
    message_box_set_desktop_run(false);
  }
  // Never looked into: the rules only compare it with null.
  SDL_Window *const window_ = reinterpret_cast<SDL_Window *>(&g_shown);
};

TEST_F(MessageBoxRules, OpensForAPlayerWhoCanAnswerItAndNeverInAScriptedOrHeadlessRun) {
  struct Case {
    const char *what;
    bool owner, scripted, desktop;
    const char *display, *wayland, *driver;  // the environment (null: unset)
    bool opens;
  } cases[] = {
      {"no window of the program's own", false, false, false, ":5", nullptr, nullptr, false},
      {"no window, scripted", false, true, false, ":5", nullptr, nullptr, false},
      {"a window, scripted", true, true, false, ":5", nullptr, nullptr, false},
      {"a window the player drives", true, false, false, ":5", nullptr, nullptr, true},
      {"a window, the dummy driver asked for", true, false, false, ":5", nullptr, "dummy", false},
      {"a desktop run before any window", false, false, true, ":5", nullptr, nullptr, true},
      {"a desktop run on Wayland", false, false, true, nullptr, "wayland-0", nullptr, true},
      {"a desktop run with a driver named", false, false, true, ":5", nullptr, "x11", true},
      {"a desktop run, scripted", false, true, true, ":5", nullptr, nullptr, false},
      {"a desktop run without a display", false, false, true, nullptr, nullptr, nullptr, false},
      {"a desktop run with an empty DISPLAY", false, false, true, "", "", nullptr, false},
      {"the dummy driver", false, false, true, ":5", nullptr, "dummy", false},
      {"the offscreen driver", false, false, true, ":5", nullptr, "OFFSCREEN", false},
      {"the dummy driver first of a list", false, false, true, ":5", nullptr, "dummy,x11", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    g_shown.clear();
    ScopedEnv env;
    env.Set("DISPLAY", c.display);
    env.Set("WAYLAND_DISPLAY", c.wayland);
    env.Set("SDL_VIDEODRIVER", c.driver);
    message_box_set_owner(c.owner ? window_ : nullptr);
    message_box_set_scripted(c.scripted);
    message_box_set_desktop_run(c.desktop);
    EXPECT_EQ(message_box_may_open(), c.opens);
    EXPECT_EQ(message_box_show(MessageBoxKind::kError, "Title", "Text"), c.opens);
    ASSERT_EQ(g_shown.size(), c.opens ? 1u : 0u);
    if (c.opens) {
      EXPECT_EQ(g_shown[0].kind, MessageBoxKind::kError);
      EXPECT_EQ(g_shown[0].title, "Title");
      EXPECT_EQ(g_shown[0].text, "Text");
      EXPECT_EQ(g_shown[0].owner, c.owner ? window_ : nullptr);
    }
  }
  message_box_set_desktop_run(false);
  // No title and no text still make a box.
  message_box_set_owner(window_);
  message_box_set_scripted(false);
  g_shown.clear();
  EXPECT_TRUE(message_box_show(MessageBoxKind::kInformation, nullptr, nullptr));
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].title, "Message");
  EXPECT_EQ(g_shown[0].text, "");
}

// A mismatch of the ROM's identity is told on standard error in every case,
// and in a box only where one may open: over the program's window, or on a
// desktop run before it has one; never in a scripted run.
TEST_F(MessageBoxRules, WrongRomIsOnStandardErrorAndInABoxOnlyWhereOneMayOpen) {
  TempDir tmp("message_box_rom");
  const std::string rom = tmp.path + "/other.sfc";
  ASSERT_TRUE(write_file_bytes(rom, std::vector<uint8_t>(0x8000, 0x5A)));
  const std::vector<uint8_t> expected(32, 0x11);
  ScopedEnv env;
  env.Set("DISPLAY", ":5");
  env.Set("SDL_VIDEODRIVER", nullptr);
  struct Case {
    const char *what;
    bool owner, scripted, desktop, box;
  } cases[] = {
      {"no window, outside the program's run", false, false, false, false},
      {"a desktop run before any window", false, false, true, true},
      {"a scripted desktop run", false, true, true, false},
      {"a scripted run with a window", true, true, false, false},
      {"over the program's window", true, false, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    g_shown.clear();
    message_box_set_owner(c.owner ? window_ : nullptr);
    message_box_set_scripted(c.scripted);
    message_box_set_desktop_run(c.desktop);
    for (int check = 0; check < 2; check++) {
      testing::internal::CaptureStderr();
      const int r = check == 0 ? tarvex_rom_verify_sha256(rom.c_str(), expected.data())
                               : tarvex_rom_verify_crc32(rom.c_str(), 0x12345678u);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(r, 0);
      EXPECT_NE(err.find(check == 0 ? "ROM SHA-256 mismatch." : "ROM CRC32 mismatch."), std::string::npos) << err;
    }
    ASSERT_EQ(g_shown.size(), c.box ? 2u : 0u);
    for (const Shown &s : g_shown) {
      EXPECT_EQ(s.kind, MessageBoxKind::kWarning);
      EXPECT_EQ(s.title, "Wrong ROM");
    }
    if (c.box) {
      EXPECT_EQ(g_shown[0].text.rfind("ROM SHA-256 mismatch.", 0), 0u) << g_shown[0].text;
      EXPECT_EQ(g_shown[1].text.rfind("ROM CRC32 mismatch.", 0), 0u) << g_shown[1].text;
    }
  }
}

// The start-up's check of a ROM named on the command line says nothing and
// hands the Wrong ROM text back; told once the ROM has loaded, it is one
// line (none when another line said it) and then the box.
TEST_F(MessageBoxRules, StartUpHandsTheMismatchBackAndTellsItOnce) {
  TempDir tmp("message_box_startup");
  const std::string rom = tmp.path + "/other.sfc";
  ASSERT_TRUE(write_file_bytes(rom, std::vector<uint8_t>(0x8000, 0x5A)));
  const std::vector<uint8_t> expected(32, 0x11);
  ScopedEnv env;
  env.Set("DISPLAY", ":5");
  env.Set("SDL_VIDEODRIVER", nullptr);
  message_box_set_desktop_run(true);
  char dest[1024], wrong[512];
  bool verified = true;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(tarvex_resolve_rom_for_startup("kvl", rom.c_str(), expected.data(), "Korvalen", dest, sizeof dest,
                                           &verified, wrong, sizeof wrong),
            0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::string(dest), rom);
  EXPECT_FALSE(verified);
  EXPECT_EQ(std::string(wrong).rfind("ROM SHA-256 mismatch.\n\nExpected:\n" + std::string(64, '1'), 0), 0u) << wrong;
  EXPECT_TRUE(g_shown.empty());

  for (bool already : {false, true}) {
    SCOPED_TRACE(already ? "another line said it" : "nothing said it yet");
    g_shown.clear();
    testing::internal::CaptureStderr();
    tarvex_rom_tell_wrong_rom(dest, wrong, already);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              already ? "" : "[Launcher] Warning: SHA-256 mismatch for '" + rom + "' - continuing anyway\n");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].title, "Wrong ROM");
    EXPECT_EQ(g_shown[0].text, wrong);
  }

  // A ROM that matches, and one that cannot be read, hand back nothing.
  std::vector<uint8_t> digest(32);
  sha256_compute(std::vector<uint8_t>(0x8000, 0x5A).data(), 0x8000, digest.data());
  for (const std::string &path : {rom, tmp.path + "/missing.sfc"}) {
    SCOPED_TRACE(path);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(tarvex_resolve_rom_for_startup("kvl", path.c_str(), path == rom ? digest.data() : expected.data(),
                                             "Korvalen", dest, sizeof dest, &verified, wrong, sizeof wrong),
              0);
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(verified, path == rom);
    EXPECT_STREQ(wrong, "");
    EXPECT_EQ(err.find("mismatch"), std::string::npos) << err;
  }
  g_shown.clear();
  tarvex_rom_tell_wrong_rom(dest, wrong, false);
  EXPECT_TRUE(g_shown.empty());
}

// ---- The X11 box ----

std::string utf8_property(Display *d, Window w, const char *name, std::string *type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  type->clear();
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, AnyPropertyType, &actual, &format,
                         &count, &after, &data) != Success)
    return "";
  std::string value;
  if (actual != 0) {
    char *t = XGetAtomName(d, actual);
    *type = t ? t : "";
    XFree(t);
  }
  if (data && format == 8)
    value.assign(reinterpret_cast<char *>(data), count);
  if (data)
    XFree(data);
  return value;
}

long long cardinal_property(Display *d, Window w, const char *name, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  long long value = -1;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data && format == 32 && count == 1)
    value = (long long)*reinterpret_cast<unsigned long *>(data);
  if (data)
    XFree(data);
  return value;
}

// The top-level window transient for `owner`, 0 while there is none.
Window dialog_of(Display *d, Window owner) {
  Window root_return, parent_return, *children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent_return, &children, &n))
    return 0;
  for (unsigned int i = 0; i < n && !found; i++) {
    Window for_window = 0;
    if (XGetTransientForHint(d, children[i], &for_window) && for_window == owner)
      found = children[i];
  }
  if (children)
    XFree(children);
  return found;
}

std::pair<std::string, std::string> class_of(Display *d, Window w) {
  XClassHint hint{};
  if (!XGetClassHint(d, w, &hint))
    return {"", ""};
  std::pair<std::string, std::string> r{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
  XFree(hint.res_name);
  XFree(hint.res_class);
  return r;
}

class MessageBoxX11 : public testing::Test {
 protected:
  static void SetUpTestSuite() { s_x = new XServer(1024, 768); }
  static void TearDownTestSuite() {
    delete s_x;
    s_x = nullptr;
  }
  void SetUp() override {
    if (s_x->display().empty())
      GTEST_SKIP() << "no X server can be started: " << s_x->why();
    env_.Set("DISPLAY", s_x->display().c_str());
    env_.Set("SDL_VIDEODRIVER", "x11");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("Korvalen", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(window_, &info), SDL_TRUE) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    owner_ = info.info.x11.window;
    display_ = XOpenDisplay(s_x->display().c_str());
    ASSERT_NE(display_, nullptr);
    message_box_set_owner(window_);
  }
  void TearDown() override {
    message_box_set_owner(nullptr);
    message_box_set_desktop_run(false);
    if (display_)
      XCloseDisplay(display_);
    if (window_)
      SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  // Waits (bounded) for the box over the owner; 0 when none came.
  Window WaitForBox() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
      if (Window w = dialog_of(display_, owner_)) {
        // Mapped, so that it takes the key events sent to it.
        XWindowAttributes a;
        if (XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable)
          return w;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  static inline XServer *s_x = nullptr;
  ScopedEnv env_;
  SDL_Window *window_ = nullptr;
  Window owner_ = 0;
  Display *display_ = nullptr;
};

// The test runs in the C locale of a bare session: the UTF-8 title must
// arrive as UTF-8 all the same.
TEST_F(MessageBoxX11, TitleAndClassReachWindowToolsAndEachWayOfClosingEndsIt) {
  const char *title = "Wrong ROM \xE2\x80\x94 Korvalen";
  const auto owner_class = class_of(display_, owner_);
  ASSERT_FALSE(owner_class.first.empty());
  struct Case {
    const char *how;
    KeySym key;  // NoSymbol: the window manager's close
  } cases[] = {{"the window manager's close", NoSymbol}, {"Return", XK_Return}, {"Escape", XK_Escape}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.how);
    auto shown = std::async(std::launch::async, [&] {
      return message_box_show(MessageBoxKind::kWarning, title, "ROM SHA-256 mismatch.\n\nPlease select the correct ROM file.");
    });
    const Window box = WaitForBox();
    ASSERT_NE(box, 0u) << "no box over the owner window";
    std::string type;
    EXPECT_EQ(utf8_property(display_, box, "WM_NAME", &type), title);
    EXPECT_EQ(type, "UTF8_STRING");
    EXPECT_EQ(utf8_property(display_, box, "_NET_WM_NAME", &type), title);
    EXPECT_EQ(type, "UTF8_STRING");
    EXPECT_EQ(class_of(display_, box), owner_class);
    EXPECT_EQ(cardinal_property(display_, box, "_NET_WM_WINDOW_TYPE", XA_ATOM),
              (long long)XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", False));
    const long long pid = cardinal_property(display_, box, "_NET_WM_PID", XA_CARDINAL);
    EXPECT_GT(pid, 0);

    XEvent e{};
    if (c.key == NoSymbol) {
      e.xclient.type = ClientMessage;
      e.xclient.window = box;
      e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
      e.xclient.format = 32;
      e.xclient.data.l[0] = (long)XInternAtom(display_, "WM_DELETE_WINDOW", False);
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(display_, box, False, NoEventMask, &e);
    } else {
      e.xkey.type = KeyPress;
      e.xkey.display = display_;
      e.xkey.window = box;
      e.xkey.root = DefaultRootWindow(display_);
      e.xkey.same_screen = True;
      e.xkey.keycode = XKeysymToKeycode(display_, c.key);
      XSendEvent(display_, box, False, KeyPressMask, &e);
    }
    XFlush(display_);
    const bool closed = shown.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!closed && pid > 0)
      kill((pid_t)pid, SIGKILL);  // the box's own process: the test goes on instead of hanging
    EXPECT_TRUE(closed);
    EXPECT_TRUE(shown.get());
    XSync(display_, False);
    EXPECT_EQ(dialog_of(display_, owner_), 0u);
  }
}

// A desktop run's box before the program has a window: a dialog of its
// own on the display DISPLAY names, centred on the screen, with the
// program's name as its class and no owner to be transient for; it closes
// as the owned one does.
TEST_F(MessageBoxX11, ADesktopRunWithoutAWindowHasABoxOfItsOwn) {
  message_box_set_owner(nullptr);
  message_box_set_desktop_run(true);
  const char *title = "Korvalen";
  auto shown = std::async(std::launch::async, [&] {
    return message_box_show(MessageBoxKind::kError, title, "unable to load rom\n\n'/x/empty.sfc' is empty, not a ROM image");
  });
  Window box = 0;
  long long pid = -1;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!box && std::chrono::steady_clock::now() < limit) {
    Window root_return, parent_return, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent_return, &children, &n)) {
      for (unsigned int i = 0; i < n && !box; i++) {
        std::string type;
        XWindowAttributes a;
        if (children[i] != owner_ && utf8_property(display_, children[i], "_NET_WM_NAME", &type) == title &&
            XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable)
          box = children[i];
      }
      if (children)
        XFree(children);
    }
    if (!box)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(box, 0u) << "no box on the display";
  std::string type;
  EXPECT_EQ(utf8_property(display_, box, "WM_NAME", &type), title);
  EXPECT_EQ(type, "UTF8_STRING");
  EXPECT_EQ(cardinal_property(display_, box, "_NET_WM_WINDOW_TYPE", XA_ATOM),
            (long long)XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", False));
  EXPECT_EQ(class_of(display_, box).first, program_invocation_short_name);
  Window for_window = 0;
  EXPECT_FALSE(XGetTransientForHint(display_, box, &for_window));
  pid = cardinal_property(display_, box, "_NET_WM_PID", XA_CARDINAL);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = box;
  e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(display_, "WM_DELETE_WINDOW", False);
  XSendEvent(display_, box, False, NoEventMask, &e);
  XFlush(display_);
  const bool closed = shown.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!closed && pid > 0)
    kill((pid_t)pid, SIGKILL);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(shown.get());
  message_box_set_desktop_run(false);
}

// A desktop run whose display does not answer takes no box, at once.
TEST_F(MessageBoxX11, ADisplayThatDoesNotAnswerTakesNoBox) {
  const std::string gone = ":" + std::to_string(4000 + getpid() % 1000);
  if (file_exists("/tmp/.X11-unix/X" + gone.substr(1))) GTEST_SKIP() << gone << " is in use";
  message_box_set_owner(nullptr);
  message_box_set_desktop_run(true);
  env_.Set("DISPLAY", gone.c_str());
  env_.Set("WAYLAND_DISPLAY", nullptr);
  auto shown = std::async(std::launch::async, [] { return message_box_show(MessageBoxKind::kError, "Korvalen", "Text"); });
  if (shown.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the box waits on a display that does not answer";
    _exit(1);  // the waiting thread cannot be ended: no hang
  }
  EXPECT_FALSE(shown.get());
  message_box_set_desktop_run(false);
}

}  // namespace
