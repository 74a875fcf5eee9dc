// The X11 message box: a window of this program's own rather than SDL's,
// whose box writes WM_NAME in the locale's encoding (type "UTF-8", which
// Xlib's text readers do not know) and leaves WM_CLASS out, so that window
// managers and window tools (xdotool, xprop) find neither its title nor the
// program it belongs to. Like SDL's, it runs in a child process: its
// locale switch for the UTF-8 font set touches no thread of the program,
// and a display that goes away (or a client kill of the box) ends the child
// rather than the program. In its own file because Xlib's headers define
// short macros (None, Bool, Status).
#include "services/message_box_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <langinfo.h>
#include <signal.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kPad = 16;
constexpr int kMinWidth = 260;
constexpr int kButtonMinWidth = 80;
const char kButtonText[] = "OK";
// The child's exit codes.
constexpr int kClosed = 0;
constexpr int kNoBox = 2;  // no window or font on the display

// The text's font: a font set for UTF-8 where the display has one, else
// the core font "fixed" that every X server has.
struct BoxFont {
  XFontSet set = nullptr;
  XFontStruct *core = nullptr;
  int ascent = 0, descent = 0;
};

bool open_font(Display *d, BoxFont *f) {
  char **missing = nullptr;
  int missing_count = 0;
  char *fallback = nullptr;
  if (XSupportsLocale())
    f->set = XCreateFontSet(d,
                            "-misc-fixed-medium-r-normal--13-*-*-*-*-*-*-*,"
                            "-*-*-medium-r-normal--*-120-*-*-*-*-*-*,fixed",
                            &missing, &missing_count, &fallback);
  if (missing)
    XFreeStringList(missing);
  if (f->set) {
    XFontSetExtents *e = XExtentsOfFontSet(f->set);
    f->ascent = -e->max_logical_extent.y;
    f->descent = e->max_logical_extent.height - f->ascent;
    return true;
  }
  f->core = XLoadQueryFont(d, "fixed");
  if (!f->core)
    return false;
  f->ascent = f->core->ascent;
  f->descent = f->core->descent;
  return true;
}

void close_font(Display *d, BoxFont *f) {
  if (f->set)
    XFreeFontSet(d, f->set);
  if (f->core)
    XFreeFont(d, f->core);
}

int text_width(const BoxFont &f, const char *s, int n) {
  if (f.set) {
    XRectangle ink, logical;
    Xutf8TextExtents(f.set, s, n, &ink, &logical);
    return logical.width;
  }
  return XTextWidth(f.core, s, n);
}

void draw_text(Display *d, Window w, GC gc, const BoxFont &f, int x, int y, const char *s, int n) {
  if (f.set)
    Xutf8DrawString(d, w, f.set, gc, x, y, s, n);
  else
    XDrawString(d, w, gc, x, y, s, n);
}

struct Line {
  const char *text;
  int length;
};

std::vector<Line> split_lines(const char *text) {
  std::vector<Line> lines;
  for (const char *p = text;;) {
    const char *end = strchr(p, '\n');
    int n = end ? (int)(end - p) : (int)strlen(p);
    if (n > 0 && p[n - 1] == '\r')
      n--;
    lines.push_back({p, n});
    if (!end)
      break;
    p = end + 1;
  }
  return lines;
}

// A property holding one atom, and one holding UTF-8 text.
void set_atoms(Display *d, Window w, const char *name, const char *value) {
  const Atom v = XInternAtom(d, value, False);
  XChangeProperty(d, w, XInternAtom(d, name, False), XA_ATOM, 32, PropModeReplace, (const unsigned char *)&v, 1);
}

void set_utf8(Display *d, Window w, Atom name, const char *text) {
  XChangeProperty(d, w, name, XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace, (const unsigned char *)text,
                  (int)strlen(text));
}

int ignore_x_error(Display *, XErrorEvent *) { return 0; }

// The owner's WM_CLASS names, so that a window manager groups the box with
// it; without an owner (or class) the program's own name.
void owner_class_names(Display *d, Window parent, std::string *res_name, std::string *res_class) {
  XClassHint owner_class{};
  if (parent && XGetClassHint(d, parent, &owner_class)) {
    *res_name = owner_class.res_name ? owner_class.res_name : "";
    *res_class = owner_class.res_class ? owner_class.res_class : "";
    if (owner_class.res_name)
      XFree(owner_class.res_name);
    if (owner_class.res_class)
      XFree(owner_class.res_class);
  }
  if (res_name->empty())
    *res_name = program_invocation_short_name;
  if (res_class->empty())
    *res_class = *res_name;
}

// The box's size, its text lines and its button, and where it stands:
// centred over the owner (a third from its top), on the screen.
struct BoxLayout {
  std::vector<Line> lines;
  int line_h, label_w;
  int width, height;
  int button_x, button_y, button_w, button_h;
  int x, y;
};

BoxLayout box_layout(Display *d, int screen, Window root, Window parent, const BoxFont &font, const char *text) {
  BoxLayout b;
  b.lines = split_lines(text);
  b.line_h = font.ascent + font.descent + 2;
  int widest = 0;
  for (const Line &l : b.lines)
    widest = std::max(widest, text_width(font, l.text, l.length));
  b.label_w = text_width(font, kButtonText, (int)strlen(kButtonText));
  b.button_w = std::max(kButtonMinWidth, b.label_w + 2 * kPad);
  b.button_h = b.line_h + 12;
  b.width = std::min(std::max({kMinWidth, widest + 2 * kPad, b.button_w + 2 * kPad}),
                     std::max(kMinWidth, DisplayWidth(d, screen) - 2 * kPad));
  const int text_h = (int)b.lines.size() * b.line_h;
  b.height = kPad + text_h + kPad + b.button_h + kPad;
  b.button_x = (b.width - b.button_w) / 2;
  b.button_y = b.height - kPad - b.button_h;

  b.x = (DisplayWidth(d, screen) - b.width) / 2;
  b.y = (DisplayHeight(d, screen) - b.height) / 3;
  XWindowAttributes pa;
  Window child;
  int px = 0, py = 0;
  if (parent && XGetWindowAttributes(d, parent, &pa) && XTranslateCoordinates(d, parent, root, 0, 0, &px, &py, &child)) {
    b.x = px + (pa.width - b.width) / 2;
    b.y = py + (pa.height - b.height) / 3;
  }
  b.x = std::max(0, std::min(b.x, DisplayWidth(d, screen) - b.width));
  b.y = std::max(0, std::min(b.y, DisplayHeight(d, screen) - b.height));
  return b;
}

// The box's window with its properties: fixed size, WM_CLASS, the hints,
// the names as UTF-8, a dialog (modal and transient for the owner when there
// is one), its process id and the close protocol `wm_delete`.
Window create_box_window(Display *d, int screen, Window root, Window parent, const BoxLayout &b, const char *title,
                         std::string &res_name, std::string &res_class, Atom *wm_delete) {
  const Window w = XCreateSimpleWindow(d, root, b.x, b.y, (unsigned)b.width, (unsigned)b.height, 0,
                                       BlackPixel(d, screen), WhitePixel(d, screen));
  XSizeHints *size = XAllocSizeHints();
  XWMHints *hints = XAllocWMHints();
  XClassHint *cls = XAllocClassHint();
  if (size) {
    size->flags = USPosition | PPosition | PSize | PMinSize | PMaxSize;
    size->x = b.x;
    size->y = b.y;
    size->width = size->min_width = size->max_width = b.width;
    size->height = size->min_height = size->max_height = b.height;
  }
  if (hints) {
    hints->flags = InputHint | StateHint;
    hints->input = True;
    hints->initial_state = NormalState;
  }
  if (cls) {
    cls->res_name = const_cast<char *>(res_name.c_str());
    cls->res_class = const_cast<char *>(res_class.c_str());
  }
  // WM_CLASS, the hints and WM_CLIENT_MACHINE; the names follow as UTF-8.
  XSetWMProperties(d, w, nullptr, nullptr, nullptr, 0, size, hints, cls);
  XFree(size);
  XFree(hints);
  XFree(cls);
  set_utf8(d, w, XA_WM_NAME, title);
  set_utf8(d, w, XInternAtom(d, "_NET_WM_NAME", False), title);
  set_utf8(d, w, XA_WM_ICON_NAME, title);
  set_utf8(d, w, XInternAtom(d, "_NET_WM_ICON_NAME", False), title);
  set_atoms(d, w, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG");
  if (parent) {
    XSetTransientForHint(d, w, parent);
    set_atoms(d, w, "_NET_WM_STATE", "_NET_WM_STATE_MODAL");
  }
  const long pid = (long)getpid();
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  (const unsigned char *)&pid, 1);
  *wm_delete = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, w, wm_delete, 1);
  return w;
}

// Draws the box on each last expose and waits until Return, Enter, Escape
// or Space, a click on the button, the close protocol or the window's end.
void run_box_events(Display *d, Window w, GC gc, const BoxFont &font, const BoxLayout &b, Atom wm_delete) {
  auto on_button = [&](int ex, int ey) {
    return ex >= b.button_x && ex < b.button_x + b.button_w && ey >= b.button_y && ey < b.button_y + b.button_h;
  };
  bool open = true, pressed = false;
  while (open) {
    XEvent e;
    XNextEvent(d, &e);
    switch (e.type) {
      case Expose:
        if (e.xexpose.count == 0) {
          XClearWindow(d, w);
          for (size_t i = 0; i < b.lines.size(); i++)
            draw_text(d, w, gc, font, kPad, kPad + font.ascent + (int)i * b.line_h, b.lines[i].text,
                      b.lines[i].length);
          XDrawRectangle(d, w, gc, b.button_x, b.button_y, (unsigned)b.button_w - 1, (unsigned)b.button_h - 1);
          XDrawRectangle(d, w, gc, b.button_x + 2, b.button_y + 2, (unsigned)b.button_w - 5,
                         (unsigned)b.button_h - 5);
          draw_text(d, w, gc, font, b.button_x + (b.button_w - b.label_w) / 2,
                    b.button_y + (b.button_h - b.line_h) / 2 + font.ascent + 1, kButtonText,
                    (int)strlen(kButtonText));
        }
        break;
      case KeyPress: {
        const KeySym k = XLookupKeysym(&e.xkey, 0);
        if (k == XK_Return || k == XK_KP_Enter || k == XK_Escape || k == XK_space)
          open = false;
        break;
      }
      case ButtonPress:
        pressed = e.xbutton.button == Button1 && on_button(e.xbutton.x, e.xbutton.y);
        break;
      case ButtonRelease:
        if (pressed && e.xbutton.button == Button1 && on_button(e.xbutton.x, e.xbutton.y))
          open = false;
        pressed = false;
        break;
      case ClientMessage:
        if ((Atom)e.xclient.data.l[0] == wm_delete)
          open = false;
        break;
      case DestroyNotify:
        if (e.xdestroywindow.window == w)
          open = false;
        break;
      default:
        break;
    }
  }
}

// The box on `display_name`, transient for `parent` (none: a box of its
// own, centred on the screen), until it is closed: kClosed, or kNoBox when
// the display does not answer or takes no window or no font.
int run_box(const std::string &display_name, Window parent, const char *title, const char *text) {
  Display *d = XOpenDisplay(display_name.c_str());
  if (!d)
    return kNoBox;
  XSetErrorHandler(ignore_x_error);  // a parent gone meanwhile is no reason to fail
  BoxFont font;
  if (!open_font(d, &font)) {
    XCloseDisplay(d);
    return kNoBox;
  }
  const int screen = DefaultScreen(d);
  const Window root = RootWindow(d, screen);
  std::string res_name, res_class;
  owner_class_names(d, parent, &res_name, &res_class);
  const BoxLayout b = box_layout(d, screen, root, parent, font, text);
  Atom wm_delete;
  const Window w = create_box_window(d, screen, root, parent, b, title, res_name, res_class, &wm_delete);

  GC gc = XCreateGC(d, w, 0, nullptr);
  XSetForeground(d, gc, BlackPixel(d, screen));
  XSetBackground(d, gc, WhitePixel(d, screen));
  if (font.core)
    XSetFont(d, gc, font.core->fid);
  XSelectInput(d, w, ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
  XMapRaised(d, w);
  run_box_events(d, w, gc, font, b, wm_delete);
  XFreeGC(d, gc);
  XDestroyWindow(d, w);
  close_font(d, &font);
  XCloseDisplay(d);
  return kClosed;
}

}  // namespace

bool message_box_x11_show(const char *title, const char *text, SDL_Window *owner) {
  if (!title || !text)
    return false;
  std::string display_name;
  Window parent = 0;
  if (owner) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(owner, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
      return false;
    display_name = DisplayString(info.info.x11.display);
    parent = info.info.x11.window;
    XFlush(info.info.x11.display);  // the owner's title and class are on the server before the box reads them
  } else {
    // No window of the program's: the display the session names.
    const char *named = getenv("DISPLAY");
    if (!named || !*named)
      return false;
    display_name = named;
  }
  const pid_t program = getpid();
  const pid_t pid = fork();
  if (pid < 0)
    return false;
  if (pid == 0) {
    // The program's handlers are not the box's: SDL's SIGTERM and SIGINT
    // would keep it open when told to end (by the program's own end, too),
    // and the crash hooks would file the box's fault as the game's.
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
      signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The box goes with the program.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != program)
      _exit(kNoBox);
    // A UTF-8 character type for the font set, whatever the program's locale.
    const char *codeset = nl_langinfo(CODESET);
    if (!(codeset && (!strcasecmp(codeset, "UTF-8") || !strcasecmp(codeset, "utf8"))))
      setlocale(LC_CTYPE, "C.UTF-8");
    _exit(run_box(display_name, parent, title, text));
  }
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  // Only a box that never opened lets SDL's try; one that was closed or
  // killed (or a child reaped by another waiter) has been shown.
  return !(r == pid && WIFEXITED(status) && WEXITSTATUS(status) == kNoBox);
}

#else

bool message_box_x11_show(const char *, const char *, SDL_Window *) { return false; }

#endif
