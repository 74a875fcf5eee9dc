// Gives one environment switch a value for a scope, then reads it from the
// environment again.
#pragma once

#include "platform/env_switches.h"

class ScopedSwitch {
 public:
  ScopedSwitch(EnvSwitchId id, const char *value) : id_(id) { env_switch_set(id, value); }
  ~ScopedSwitch() { env_switch_forget(id_); }
  ScopedSwitch(const ScopedSwitch &) = delete;
  ScopedSwitch &operator=(const ScopedSwitch &) = delete;

 private:
  EnvSwitchId id_;
};
