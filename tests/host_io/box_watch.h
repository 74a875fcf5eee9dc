// The program's message boxes on a virtual X display, as a test sees them:
// found by title among the top-level dialog windows, closed as a player
// closes them, and the program run watched to its end with bounded waits
// only, so that a box nobody expected fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <string>

#include "support/program_dir.h"

struct _XDisplay;

class BoxWatch {
 public:
  explicit BoxWatch(const std::string &display);
  ~BoxWatch();
  BoxWatch(const BoxWatch &) = delete;
  BoxWatch &operator=(const BoxWatch &) = delete;
  bool ok() const { return display_ != nullptr; }
  // A mapped top-level dialog window (_NET_WM_WINDOW_TYPE_DIALOG) titled
  // `title` (any title when empty), 0 when there is none now.
  unsigned long Find(const std::string &title);
  // Its title (_NET_WM_NAME, else WM_NAME).
  std::string Title(unsigned long window);
  // The window manager's close (WM_DELETE_WINDOW), as the title bar's
  // button sends it.
  void Close(unsigned long window);

 private:
  _XDisplay *display_ = nullptr;
};

// What a watched run did.
struct WatchedRun {
  int exit_code = -1;      // -2 when it was killed at the limit
  bool box_seen = false;   // a dialog window showed (any title)
  std::string box_title;   // the first one's title
  std::string err_at_box;  // standard error as it was when that box showed
  bool closed_it = false;  // the watch closed a box of close_title
};

// Watches `run` until it ends or `limit` passes. Every dialog window that
// shows is noted; with `close_title` set (non-empty), a box of that title
// is closed once it shows. A run still going at the limit is killed (its
// box goes with it) and reported with exit code -2.
WatchedRun WatchRun(BoxWatch &watch, const ChildRun &run, const std::string &close_title,
                    std::chrono::seconds limit = std::chrono::seconds(90));
