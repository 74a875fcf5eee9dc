// Stops or fails the platform's atomic writes between their steps, for the
// tests of what a writer leaves when a step fails or another process acts
// in between. Header only: the tests that include it link the platform.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "platform/platform.h"

// While in scope, every atomic write whose target ends with `suffix` asks
// `at_step` before each step; a false answer fails that step.
class ScopedWriteHook {
 public:
  using Fn = std::function<bool(PlatformWriteStep step, const std::string &target, const std::string &temp)>;
  ScopedWriteHook(std::string suffix, Fn at_step) {
    std::lock_guard<std::mutex> hold(Mutex());
    Suffix() = std::move(suffix);
    Hook() = std::move(at_step);
    platform_set_write_hook(&Call);
  }
  ~ScopedWriteHook() {
    platform_set_write_hook(nullptr);
    std::lock_guard<std::mutex> hold(Mutex());
    Hook() = nullptr;
  }
  ScopedWriteHook(const ScopedWriteHook &) = delete;
  ScopedWriteHook &operator=(const ScopedWriteHook &) = delete;

 private:
  static std::mutex &Mutex() {
    static std::mutex m;
    return m;
  }
  static std::string &Suffix() {
    static std::string s;
    return s;
  }
  static Fn &Hook() {
    static Fn f;
    return f;
  }
  static bool Call(PlatformWriteStep step, const std::string &target, const std::string &temp) {
    Fn fn;
    {
      std::lock_guard<std::mutex> hold(Mutex());
      const std::string &suffix = Suffix();
      if (!Hook() || target.size() < suffix.size() ||
          target.compare(target.size() - suffix.size(), suffix.size(), suffix) != 0)
        return true;
      fn = Hook();
    }
    return fn(step, target, temp);
  }
};

// Fails one step of the writes of targets ending with `suffix`.
inline bool FailStep(PlatformWriteStep failing, PlatformWriteStep step) { return step != failing; }
