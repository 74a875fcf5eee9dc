// What the launcher's window tests share: one virtual X server per suite,
// SDL pointed at it, and the launcher's own variables cleared for each test.
#pragma once

#include <gtest/gtest.h>

#include "../host_io/program_harness.h"
#include "support/test_files.h"

class LauncherXTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_x = new XServer(1600, 1200); }
  static void TearDownTestSuite() {
    delete s_x;
    s_x = nullptr;
  }
  void SetUp() override {
    if (s_x->display().empty())
      GTEST_SKIP() << "no X server can be started: " << s_x->why();
    env_.Set("DISPLAY", s_x->display().c_str());
    env_.Set("SDL_VIDEODRIVER", "x11");
    for (const char *name : {"RUR_FORCE_SCALE", "RUR_FORCE_USABLE_BOUNDS", "RUR_SCRIPT", "RUR_TEST_HIDDEN",
                             "RUR_SMOKE_FRAMES", "RUR_NAV_ALWAYS", "RECOMP_NETPLAY_LAUNCH"})
      env_.Set(name, nullptr);
  }
  static inline XServer *s_x = nullptr;
  ScopedEnv env_;
};
