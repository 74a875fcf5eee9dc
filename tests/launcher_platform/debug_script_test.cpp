// The debug script without a window: splitting RUR_SCRIPT, the commands
// that change the model, waiting, the end of the script, and the pending
// step that leaves model commands for a frame with the model.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "launcher/platform/launcher_debug.h"
#include "launcher/model/launcher_model.h"
#include "support/test_files.h"

namespace {

struct Script {
  ScopedEnv env;
  std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
  std::string err;
  explicit Script(const std::string &text) {
    env.Set("RUR_SCRIPT", text.c_str());
    testing::internal::CaptureStderr();
    launcher_debug_init();
    err = testing::internal::GetCapturedStderr();
  }
  // Steps until the script sets the model's action; the number of steps.
  int run_to_end(int limit = 200) {
    for (int i = 1; i <= limit; ++i) {
      launcher_debug_step(nullptr, model.get());
      if (model->action != kActionNone)
        return i;
    }
    return -1;
  }
};

TEST(LauncherDebugScript, SplitAndCommandLimit) {
  {
    Script s("");
    EXPECT_EQ(launcher_debug_active(), 0);
    EXPECT_EQ(s.err, "");
  }
  {
    Script s(" ; ;;wait:1;  quit;");
    EXPECT_EQ(launcher_debug_active(), 1);
    EXPECT_EQ(s.err, "[dbg] script: 2 commands\n");
    EXPECT_EQ(s.run_to_end(), 3);  // wait, one waiting frame, quit
    EXPECT_EQ(s.model->action, kActionQuit);
  }
  std::string seventy;
  for (int i = 0; i < 70; ++i)
    seventy += "wait:0;";
  Script s(seventy);
  EXPECT_EQ(s.err, "[dbg] script: 64 commands\n");
  EXPECT_EQ(s.run_to_end(), 65);  // the end of the list quits
}

TEST(LauncherDebugScript, ModelCommands) {
  Script s("view:settings;player:12;view:nowhere;player:-3;view:game;quit");
  launcher_debug_step(nullptr, s.model.get());
  EXPECT_EQ(s.model->view, 1);
  launcher_debug_step(nullptr, s.model.get());
  EXPECT_EQ(s.model->config_tab, 7);
  launcher_debug_step(nullptr, s.model.get());
  EXPECT_EQ(s.model->view, 1);  // an unknown page changes nothing
  launcher_debug_step(nullptr, s.model.get());
  EXPECT_EQ(s.model->config_tab, 0);
  launcher_debug_step(nullptr, s.model.get());
  EXPECT_EQ(s.model->view, 10);
  launcher_debug_step(nullptr, s.model.get());
  EXPECT_EQ(s.model->action, kActionQuit);
  // A model whose action is already set is not stepped.
  Script t("view:settings");
  t.model->action = kActionPlay;
  launcher_debug_step(nullptr, t.model.get());
  EXPECT_EQ(t.model->view, 0);
}

TEST(LauncherDebugScript, PendingStepsLeaveModelCommandsWaiting) {
  Script s("wait:1;view:credits;quit");
  EXPECT_EQ(launcher_debug_step_pending(nullptr), 0);  // wait runs
  EXPECT_EQ(launcher_debug_step_pending(nullptr), 0);  // the waiting frame
  EXPECT_EQ(launcher_debug_step_pending(nullptr), 0);  // view needs the model: stays next
  EXPECT_EQ(launcher_debug_step_pending(nullptr), 0);
  launcher_debug_step(nullptr, s.model.get());
  EXPECT_EQ(s.model->view, 6);
  EXPECT_EQ(launcher_debug_step_pending(nullptr), 1);  // quit needs no model
}

}  // namespace
