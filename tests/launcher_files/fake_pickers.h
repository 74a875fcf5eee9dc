// A stand-in for the desktop dialogs: each call is recorded as a line and
// answered with the result and path the test sets.
#pragma once

#include <string>
#include <vector>

struct FakePickers {
  int available = 1;
  int result = 0;
  std::string answer;
  std::vector<std::string> calls;  // "file|title|patterns|label", "save|...", "folder|title"
};
extern FakePickers g_fake;
// Resets the record and installs the stand-in.
void fake_pickers_reset();
