/*
 * Watches a child process while looking for its dialog windows through one X connection. WatchRun
 * alternates a non-blocking wait for the child with a window search, notes the title and standard
 * error at the first box, and sends a close request to a box with the wanted title. The connection
 * is opened in the constructor and closed in the destructor. When it cannot be opened, searches
 * return 0 and close requests do nothing, so a run is still timed and reaped but reports no box.
 */
#include "box_watch.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "support/test_files.h"

namespace {

std::string utf8_title(Display *d, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  std::string title;
  for (const char *name : {"_NET_WM_NAME", "WM_NAME"}) {
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 8)
      title.assign(reinterpret_cast<char *>(data), count);
    if (data)
      XFree(data);
    // Cleared after the free, so that a failed lookup of the second name cannot read or free the
    // old pointer again.
    data = nullptr;
    if (!title.empty())
      break;
  }
  return title;
}

bool is_dialog(Display *d, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  bool dialog = false;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), 0, 16, False, XA_ATOM, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 32) {
    const Atom want = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    // Xlib returns format 32 items as an array of C longs, even where a long has 64 bits, hence
    // the cast. A window may list several types; one match is enough.
    for (unsigned long i = 0; i < count; i++)
      dialog = dialog || reinterpret_cast<unsigned long *>(data)[i] == want;
  }
  if (data)
    XFree(data);
  return dialog;
}

int ignore_x_error(Display *, XErrorEvent *) { return 0; }  // a window gone while it is looked at

}  // namespace

BoxWatch::BoxWatch(const std::string &display) {
  // Xlib's default handler ends the process on an error, and the handler is process-wide.
  XSetErrorHandler(ignore_x_error);
  display_ = XOpenDisplay(display.c_str());
}

BoxWatch::~BoxWatch() {
  if (display_)
    XCloseDisplay(display_);
}

unsigned long BoxWatch::Find(const std::string &title) {
  if (!display_)
    return 0;
  Display *d = display_;
  XSync(d, False);
  Window root_return, parent_return, *children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent_return, &children, &n))
    return 0;
  for (unsigned int i = 0; i < n && !found; i++) {
    XWindowAttributes a;
    // A window can vanish after the tree was read; its attribute query then fails and it is
    // skipped.
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || !is_dialog(d, children[i]))
      continue;
    if (title.empty() || utf8_title(d, children[i]) == title)
      found = children[i];
  }
  if (children)
    XFree(children);
  return found;
}

std::string BoxWatch::Title(unsigned long window) { return display_ && window ? utf8_title(display_, window) : ""; }

void BoxWatch::Close(unsigned long window) {
  if (!display_ || !window)
    return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(display_, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &e);
  // XSendEvent only queues the request; without the flush it could sit in the client's buffer.
  XFlush(display_);
}

WatchedRun WatchRun(BoxWatch &watch, const ChildRun &run, const std::string &close_title,
                    std::chrono::seconds limit) {
  WatchedRun r;
  // waitpid gives 0 and negative ids a wider meaning, such as any child, so these return at once
  // with exit code -1.
  if (run.pid <= 0)
    return r;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + limit;
  Clock::time_point closed_at{};
  int status = 0;
  for (;;) {
    const pid_t w = waitpid((pid_t)run.pid, &status, WNOHANG);
    if (w == (pid_t)run.pid)
      break;
    if (w < 0)
      return r;
    if (const unsigned long box = watch.Find("")) {
      if (!r.box_seen) {
        r.box_seen = true;
        r.box_title = watch.Title(box);
        r.err_at_box = read_text_file(run.err_path);
      }
      // Closed once; one still there a second later (the close lost) is
      // closed again.
      const unsigned long titled = close_title.empty() ? 0 : watch.Find(close_title);
      if (titled && (!r.closed_it || Clock::now() - closed_at > std::chrono::seconds(1))) {
        watch.Close(titled);
        closed_at = Clock::now();
        r.closed_it = true;
      }
    }
    if (Clock::now() > end) {
      kill((pid_t)run.pid, SIGKILL);
      // Blocks until the killed child is reaped, so that no zombie stays behind.
      waitpid((pid_t)run.pid, &status, 0);
      r.exit_code = -2;
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status))
    r.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    r.exit_code = 128 + WTERMSIG(status);
  return r;
}
