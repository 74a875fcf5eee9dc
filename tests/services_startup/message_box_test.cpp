// The message box: when one may open (an owner window, no script) with the
// box itself stood in for, the Wrong ROM check through those rules, and the
// X11 box in a virtual X server: its title and class as window tools read
// them, its place as the owner's dialog, and the ways it closes.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "../host_io/program_harness.h"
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
// scripted, the real box.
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
  }
  // Never looked into: the rules only compare it with null.
  SDL_Window *const window_ = reinterpret_cast<SDL_Window *>(&g_shown);
};

TEST_F(MessageBoxRules, OpensOnlyOverAnOwnerWindowAndNeverInAScriptedRun) {
  struct Case {
    const char *what;
    bool owner, scripted, opens;
  } cases[] = {
      {"no window of the program's own", false, false, false},
      {"no window, scripted", false, true, false},
      {"a window, scripted", true, true, false},
      {"a window the player drives", true, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    g_shown.clear();
    message_box_set_owner(c.owner ? window_ : nullptr);
    message_box_set_scripted(c.scripted);
    EXPECT_EQ(message_box_may_open(), c.opens);
    EXPECT_EQ(message_box_show(MessageBoxKind::kError, "Title", "Text"), c.opens);
    ASSERT_EQ(g_shown.size(), c.opens ? 1u : 0u);
    if (c.opens) {
      EXPECT_EQ(g_shown[0].kind, MessageBoxKind::kError);
      EXPECT_EQ(g_shown[0].title, "Title");
      EXPECT_EQ(g_shown[0].text, "Text");
      EXPECT_EQ(g_shown[0].owner, window_);
    }
  }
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
// and in a box only over a window of the program's own outside a script:
// start-up, which checks before any window, never opens one.
TEST_F(MessageBoxRules, WrongRomIsOnStandardErrorAndInABoxOnlyWhereOneMayOpen) {
  TempDir tmp("message_box_rom");
  const std::string rom = tmp.path + "/other.sfc";
  ASSERT_TRUE(write_file_bytes(rom, std::vector<uint8_t>(0x8000, 0x5A)));
  const std::vector<uint8_t> expected(32, 0x11);
  struct Case {
    const char *what;
    bool owner, scripted, box;
  } cases[] = {
      {"start-up: no window yet", false, false, false},
      {"a scripted run", true, true, false},
      {"over the program's window", true, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    g_shown.clear();
    message_box_set_owner(c.owner ? window_ : nullptr);
    message_box_set_scripted(c.scripted);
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

}  // namespace
