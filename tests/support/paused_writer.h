// Two writers of one shared settings file interleaved: the first runs on a
// thread of the test and is held by the write hook at one step of its
// atomic write (after it read the file, before its rename) while the second
// runs in a child process, which has its own lock descriptor and its own
// copy of the program's state, as a second instance or the launcher would.
// The first goes on once the child has ended or is seen waiting for the
// file's lock. Header only; Linux (/proc tells what the child holds open).
#pragma once

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_lock.h"
#include "support/write_fault.h"

struct InterleaveResult {
  bool paused = false;        // the first writer was held at the step
  bool child_waited = false;  // the child was seen waiting for the lock (false: it ended first)
  int child_exit = -1;        // the child's exit code (its writer's failure when nonzero), or 128 + signal
};

// The descriptors of process `pid` (0: this one) open on `path`.
inline std::vector<int> descriptors_on(pid_t pid, const std::string &path) {
  const std::string dir = pid ? "/proc/" + std::to_string(pid) + "/fd" : "/proc/self/fd";
  std::vector<int> fds;
  DIR *d = opendir(dir.c_str());
  if (!d) return fds;
  char link[4096];
  while (dirent *e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const ssize_t n = readlink((dir + "/" + e->d_name).c_str(), link, sizeof link - 1);
    if (n <= 0) continue;
    link[n] = 0;
    if (path == link) fds.push_back(atoi(e->d_name));
  }
  closedir(d);
  return fds;
}

// `first` is held at `step` of its first write of `target` (any later
// write of it and every write in the child go through); `second` runs in a
// child process and its result is the child's exit code.
inline InterleaveResult run_interleaved(const std::string &target, PlatformWriteStep step,
                                        const std::function<void()> &first, const std::function<int()> &second) {
  struct Pause {
    std::mutex m;
    std::condition_variable cv;
    bool paused = false, released = false;
    pid_t owner = getpid();
  } pause;
  InterleaveResult r;
  ScopedWriteHook hook(std::filesystem::path(target).filename().string(),
                       [&pause, step](PlatformWriteStep s, const std::string &, const std::string &) {
                         if (getpid() != pause.owner || s != step) return true;
                         std::unique_lock<std::mutex> hold(pause.m);
                         if (pause.paused) return true;
                         pause.paused = true;
                         pause.cv.notify_all();
                         pause.cv.wait(hold, [&] { return pause.released; });
                         return true;
                       });
  std::thread writer(first);
  {
    std::unique_lock<std::mutex> hold(pause.m);
    r.paused = pause.cv.wait_for(hold, std::chrono::seconds(10), [&] { return pause.paused; });
  }
  // The lock file, named as /proc names it.
  const std::filesystem::path lock = std::filesystem::absolute(platform_lock_path_for(target));
  auto lock_name = [&] {
    std::error_code ec;
    const std::filesystem::path named = std::filesystem::weakly_canonical(lock, ec);
    return ec ? lock.string() : named.string();
  };
  int ready[2] = {-1, -1};
  const pid_t child = pipe(ready) == 0 ? fork() : -1;
  if (child == 0) {
    alarm(20);
    // The held writer's lock descriptor came along with the fork: a second
    // program has none of it. Only then may the test look for the child's
    // own.
    for (int fd : descriptors_on(0, lock_name())) close(fd);
    close(ready[0]);
    const char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(125);
    close(ready[1]);
    _exit(second());
  }
  if (ready[1] >= 0) close(ready[1]);
  char byte = 0;
  if (child > 0 && read(ready[0], &byte, 1) != 1) byte = 0;
  if (ready[0] >= 0) close(ready[0]);
  int status = 0;
  bool ended = false;
  for (int i = 0; child > 0 && i < 10000 && !ended; i++) {
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended && !descriptors_on(child, lock_name()).empty()) {
      r.child_waited = true;
      break;
    }
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  {
    std::lock_guard<std::mutex> hold(pause.m);
    pause.released = true;
  }
  pause.cv.notify_all();
  writer.join();
  if (child > 0 && !ended) waitpid(child, &status, 0);
  if (child > 0) r.child_exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}
