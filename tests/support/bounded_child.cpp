/*
 * Forks, runs the callback in the child under an alarm, and turns the child's wait status into one
 * result, with -1 if forking or waiting fails.
 */
#include "support/bounded_child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int run_in_bounded_child(const std::function<int()> &fn, unsigned seconds) {
  // Text still buffered at the fork would be copied into the child and printed twice.
  fflush(stdout);
  fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    alarm(seconds);
    const int rc = fn();
    fflush(stdout);
    fflush(stderr);
    // _exit skips the exit handlers inherited from the parent and does not flush stdio, hence the
    // flushes before it.
    _exit(rc);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}
