// The configuration tests' start: a fresh working directory and the
// start-up state of the configuration, an all-zero record and empty key and
// gamepad tables.
#pragma once

#include <cstring>

#include "host/config_file.h"
#include "host/key_bindings.h"
#include "temp_dir.h"

class ConfigDirTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    memset(&g_config, 0, sizeof(g_config));
    ConfigClearKeyMap();
    ConfigClearGamepadMap();
  }
};
