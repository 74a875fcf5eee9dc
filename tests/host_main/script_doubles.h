// What the script's neighbour stand-ins recorded.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ScriptDoubleLog {
  std::vector<int> resets;                        // RtlReset flags
  std::vector<std::pair<int, int>> save_loads;    // RtlSaveLoad (operation, slot)
  std::vector<std::string> osd;                   // snes_osd_push texts
  void Clear() {
    resets.clear();
    save_loads.clear();
    osd.clear();
  }
};
extern ScriptDoubleLog g_script_double_log;
