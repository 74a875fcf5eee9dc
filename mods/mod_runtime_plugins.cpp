// The registry of compiled-in plug-ins, their activation, and the hooks the
// machine calls: the frame tick, the APU-port write filter and the synthetic
// save-RAM size.
#include <algorithm>

#include "mods/mod_runtime.h"
#include "mods/snes_text_xlate.h"
#include "runtime/rtl_io.h"
#include "services/common_rtl.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"

namespace Tarvex {

namespace {

std::vector<ModFrameFn> &frame_callbacks() {
  static std::vector<ModFrameFn> v;
  return v;
}
std::vector<ModResetFn> &reset_callbacks() {
  static std::vector<ModResetFn> v;
  return v;
}
std::vector<ModApuWriteFn> &apu_write_callbacks() {
  static std::vector<ModApuWriteFn> v;
  return v;
}
std::map<std::string, RegisteredPlugin> &plugin_map() {
  static std::map<std::string, RegisteredPlugin> m;
  return m;
}
uint32_t &synthetic_sram_size() {
  static uint32_t size = 0;
  return size;
}

// A callback may register another callback of the list it is called from,
// which can reallocate the list: walk by index over the entries present when
// the walk began (a new callback runs from the next walk on), re-reading the
// list at each step. An activation during the walk may also shorten it.
template <typename Fn, typename Call>
bool walk_until(const std::vector<Fn> &list, Call call) {
  const size_t count = list.size();
  for (size_t i = 0; i < count && i < list.size(); i++) {
    const Fn fn = list[i];
    if (fn && call(fn)) return true;
  }
  return false;
}

template <typename Fn>
int add_once(std::vector<Fn> &list, Fn fn) {
  if (!fn) return 0;
  if (std::find(list.begin(), list.end(), fn) == list.end()) list.push_back(fn);
  return 1;
}

}  // namespace

const std::map<std::string, RegisteredPlugin> &registered_plugins() { return plugin_map(); }

ModActivateFn find_plugin(const std::string &plugin_id) {
  auto it = plugin_map().find(plugin_id);
  return it == plugin_map().end() ? nullptr : it->second.activate;
}

void mod_runtime_activate_plugins() {
  Runtime &rt = state();
  if (!rt.initialized) return;
  frame_callbacks().clear();
  apu_write_callbacks().clear();
  synthetic_sram_size() = 0;
  walk_until(reset_callbacks(), [](ModResetFn fn) {
    fn();
    return false;
  });
  // A copy: an activation function may register more plug-ins.
  const std::vector<ResolvedPlugin> plugins = rt.applied.plugins;
  for (const ResolvedPlugin &p : plugins)
    if (p.activate) p.activate();
}

}  // namespace Tarvex

using namespace Tarvex;

int snes_mod_register_activation_plugin(const char *id, ModActivateFn fn) {
  if (!id || !fn || !valid_id(id)) return 0;
  auto it = plugin_map().find(id);
  if (it == plugin_map().end()) {
    plugin_map()[id] = RegisteredPlugin{fn, false};
    return 1;
  }
  return it->second.activate == fn ? 1 : 0;
}

int snes_mod_register_presentation_plugin(const char *id, ModActivateFn fn) {
  if (!snes_mod_register_activation_plugin(id, fn)) return 0;
  plugin_map()[id].presentation = true;
  return 1;
}

int snes_mod_register_apu_write_callback(ModApuWriteFn fn) { return add_once(apu_write_callbacks(), fn); }
int snes_mod_register_reset_callback(ModResetFn fn) { return add_once(reset_callbacks(), fn); }
int snes_mod_register_frame_callback(ModFrameFn fn) { return add_once(frame_callbacks(), fn); }

int snes_mod_request_synthetic_sram_c(unsigned size) {
  const bool power_of_two = size && (size & (size - 1)) == 0;
  if (!power_of_two || size < 0x400 || size > 0x20000) return 0;
  uint32_t &stored = synthetic_sram_size();
  if (stored != 0 && stored != size) return 0;
  stored = size;
  return 1;
}

uint32_t snes_mod_runtime_synthetic_sram_size_c() { return synthetic_sram_size(); }

void snes_mod_runtime_activate_plugins_c() { mod_runtime_activate_plugins(); }

void snes_mod_runtime_frame_tick_c() {
  walk_until(frame_callbacks(), [](ModFrameFn fn) {
    fn();
    return false;
  });
}

int snes_mod_runtime_filter_apu_write_c(uint16_t addr, uint8_t value) {
  return walk_until(apu_write_callbacks(), [addr, value](ModApuWriteFn fn) { return fn(addr, value) != 0; }) ? 1 : 0;
}

// Plug-ins that see the guest's sound writes, and the text layer that
// follows its VRAM writes, watch each frame from inside: run-ahead may not
// stand a frame it ran ahead in for the real one while they are on.
static int frame_keep_veto() { return !apu_write_callbacks().empty() || snes_text_xlate_active_c(); }

void snes_mod_runtime_install_hooks_c() {
  RtlSetFrameTickHook(snes_mod_runtime_frame_tick_c);
  RtlSetFrameKeepVeto(frame_keep_veto);
  rtl_set_apu_write_filter(snes_mod_runtime_filter_apu_write_c);
  snes_set_synthetic_sram_size_hook(snes_mod_runtime_synthetic_sram_size_c);
  // With no table loaded the hook returns at once.
  ppu_set_text_xlate_hook(snes_text_xlate_on_vram_write_c);
}

const char *snes_mod_runtime_last_error_c() { return state().last_error.c_str(); }
