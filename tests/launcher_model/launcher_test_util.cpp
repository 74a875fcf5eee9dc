// Shared fixtures of the launcher tests.
#include "launcher_test_util.h"

#include <cstring>

RecompLauncherCConfig snes_config() {
  RecompLauncherCConfig c;
  memset(&c, 0, sizeof c);
  c.system_name = "SUPER NINTENDO";
  return c;
}

void build_model(LauncherModel *m, const RecompLauncherCConfig &c, const LauncherSettings *s, const char *rom) {
  LauncherSettings zero;
  memset(&zero, 0, sizeof zero);
  launcher_model_init(m, s ? s : &zero, &c, rom);
}
