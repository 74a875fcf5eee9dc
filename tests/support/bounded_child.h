// Runs a piece of a test in a forked child that an alarm ends, so that a call
// which would block forever (a read from a pipe, an endless device) fails the
// test instead of hanging the suite.
#pragma once

#include <functional>

// The child's exit code (fn's result), or 128 + the signal that ended it
// (128 + SIGALRM when it was still running after `seconds`).
int run_in_bounded_child(const std::function<int()> &fn, unsigned seconds = 20);
