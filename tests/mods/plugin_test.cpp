// The plug-in registry and the game hooks: a compiled-in test plug-in,
// bound through a package and activated after the machine is built, sees
// every frame tick, consumes an APU-port write, and asks for synthetic save
// RAM that the cartridge loader then gives.
#include <gtest/gtest.h>

#include <utility>

#include "../frame/frame_fixture.h"
#include "mods/mod_runtime.h"
#include "mods_fixture.h"
#include "runtime/rtl_io.h"
#include "services/common_rtl.h"
#include "snes/apu.h"
#include "snes/bus_globals.h"
#include "snes/cart.h"
#include "snes/snes.h"

using namespace Tarvex;

namespace {

struct Seen {
  int frames = 0;
  int resets = 0;
  int activations = 0;
  std::vector<std::pair<uint16_t, uint8_t>> first, second;
} g_seen;

void on_frame() { g_seen.frames++; }
void on_reset() { g_seen.resets++; }
// Consumes writes to port 1 ($2141 and its mirrors).
int consume_port1(uint16_t addr, uint8_t value) {
  g_seen.first.emplace_back(addr, value);
  return (addr & 3) == 1;
}
int watch_ports(uint16_t addr, uint8_t value) {
  g_seen.second.emplace_back(addr, value);
  return 0;
}
void activate_test_plugin() {
  g_seen.activations++;
  snes_mod_register_frame_callback(on_frame);
  snes_mod_register_frame_callback(on_frame);  // once only
  snes_mod_register_apu_write_callback(consume_port1);
  snes_mod_register_apu_write_callback(watch_ports);
}
void other_fn() {}

void title_frame() {
  WriteReg(0x2141, 0x5A);
  WriteReg(0x2174, 0x11);  // port 0 through a mirror
}

class Plugins : public FrameTest {
 protected:
  void SetUp() override {
    g_seen = Seen{};
    snes_mod_runtime_install_hooks_c();
  }
  void TearDown() override {
    state() = Runtime{};
    RtlSetFrameTickHook(nullptr);
    RtlSetFrameKeepVeto(nullptr);
    rtl_set_apu_write_filter(nullptr);
    snes_set_synthetic_sram_size_hook(nullptr);
    FrameTest::TearDown();
  }
  ModsRoot mods;
};

TEST(PluginRegistry, RegistrationRules) {
  EXPECT_EQ(snes_mod_register_activation_plugin("reg.one", other_fn), 1);
  EXPECT_EQ(snes_mod_register_activation_plugin("reg.one", other_fn), 1);
  EXPECT_EQ(snes_mod_register_activation_plugin("reg.one", activate_test_plugin), 0);
  EXPECT_EQ(find_plugin("reg.one"), &other_fn);
  EXPECT_FALSE(registered_plugins().at("reg.one").presentation);
  EXPECT_EQ(snes_mod_register_presentation_plugin("reg.one", activate_test_plugin), 0);
  EXPECT_FALSE(registered_plugins().at("reg.one").presentation);
  EXPECT_EQ(snes_mod_register_presentation_plugin("reg.one", other_fn), 1);
  EXPECT_TRUE(registered_plugins().at("reg.one").presentation);
  for (const std::string &bad : {std::string(97, 'a'), std::string("Reg"), std::string(".reg"), std::string("reg.")})
    EXPECT_EQ(snes_mod_register_activation_plugin(bad.c_str(), other_fn), 0) << bad;
  EXPECT_EQ(snes_mod_register_activation_plugin(nullptr, other_fn), 0);
  EXPECT_EQ(snes_mod_register_activation_plugin("reg.two", nullptr), 0);
  EXPECT_EQ(snes_mod_register_frame_callback(nullptr), 0);
  EXPECT_EQ(snes_mod_register_apu_write_callback(nullptr), 0);
  EXPECT_EQ(snes_mod_register_reset_callback(nullptr), 0);
}

TEST(PluginRegistry, SyntheticSaveRamSizeRules) {
  // Activation of an uninitialised runtime changes nothing, so the stored
  // size is cleared by initialising and activating.
  state() = Runtime{};
  state().initialized = true;
  mod_runtime_activate_plugins();
  struct Case {
    unsigned size;
    int accepted;
  };
  for (const Case &c : std::vector<Case>{{512, 0}, {3000, 0}, {262144, 0}, {0, 0}, {8192, 1}, {8192, 1}, {16384, 0}, {1024, 0}})
    EXPECT_EQ(snes_mod_request_synthetic_sram_c(c.size), c.accepted) << c.size;
  EXPECT_EQ(snes_mod_runtime_synthetic_sram_size_c(), 8192u);
  for (unsigned size : {1024u, 131072u}) {
    mod_runtime_activate_plugins();
    EXPECT_EQ(snes_mod_request_synthetic_sram_c(size), 1) << size;
    EXPECT_EQ(snes_mod_runtime_synthetic_sram_size_c(), size);
  }
  state() = Runtime{};
  EXPECT_EQ(snes_mod_request_synthetic_sram_c(131072), 1);
  mod_runtime_activate_plugins();  // not initialised: nothing cleared
  EXPECT_EQ(snes_mod_runtime_synthetic_sram_size_c(), 131072u);
  state().initialized = true;
  mod_runtime_activate_plugins();
  EXPECT_EQ(snes_mod_runtime_synthetic_sram_size_c(), 0u);
  state() = Runtime{};
}

TEST_F(Plugins, TestPluginSeesTicksWritesAndGetsSaveRam) {
  ASSERT_EQ(snes_mod_register_activation_plugin("test.hooks", activate_test_plugin), 1);
  ASSERT_EQ(snes_mod_register_reset_callback(on_reset), 1);
  mods.add("hooks.pack", "1.0", manifest_head("hooks.pack", "1.0") + "default_enabled = true\n" +
                                    "[[plugin]]\nfeature = \"music\"\nid = \"test.hooks\"\n");
  std::string error;
  ASSERT_TRUE(mod_runtime_initialize(mods.root(), kGameId, target_sha256(), &error)) << error;
  ASSERT_TRUE(mod_runtime_commit("", &error)) << error;
  ASSERT_EQ(state().applied.plugins.size(), 1u);

  // A request before the ROM loads reaches the cartridge loader.
  ASSERT_EQ(snes_mod_request_synthetic_sram_c(8192), 1);
  frame_boot(frame_halt_image(0));
  EXPECT_EQ(g_snes->cart->sramSize, 8192u);
  RtlGameInfo info = {};
  info.title = "plugin-test";
  info.run_frame = title_frame;
  RtlRegisterGame(&info);

  snes_mod_runtime_activate_plugins_c();
  EXPECT_EQ(g_seen.activations, 1);
  EXPECT_EQ(g_seen.resets, 1);
  EXPECT_EQ(snes_mod_runtime_synthetic_sram_size_c(), 0u);  // activation starts the run afresh

  const uint32_t queued = g_snes->apu->queueTail;
  for (int i = 0; i < 3; i++) RtlRunFrame(0);
  EXPECT_EQ(g_seen.frames, 3);
  // Port 1 is consumed by the first callback (the second never sees it);
  // port 0 passes both and reaches the APU's queue.
  ASSERT_EQ(g_seen.first.size(), 6u);
  EXPECT_EQ(g_seen.first[0], (std::pair<uint16_t, uint8_t>{0x2141, 0x5A}));
  EXPECT_EQ(g_seen.first[1], (std::pair<uint16_t, uint8_t>{0x2174, 0x11}));
  ASSERT_EQ(g_seen.second.size(), 3u);
  EXPECT_EQ(g_seen.second[0], (std::pair<uint16_t, uint8_t>{0x2174, 0x11}));
  EXPECT_EQ(g_snes->apu->queueTail - queued, 3u);

  // Activating again: the per-run lists start empty and are rebuilt once;
  // the reset callbacks stay and run again.
  snes_mod_runtime_activate_plugins_c();
  EXPECT_EQ(g_seen.resets, 2);
  g_seen.frames = 0;
  RtlRunFrame(0);
  EXPECT_EQ(g_seen.frames, 1);
  EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2145, 1), 1);
  EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2146, 1), 0);

  // A speculative (run-ahead) frame does not tick.
  RtlSetSpeculativeFrame(1);
  RtlRunFrame(0);
  RtlSetSpeculativeFrame(0);
  EXPECT_EQ(g_seen.frames, 1);

  // A plug-in that sees the sound writes watches every frame from inside:
  // run-ahead may not stand a frame it ran ahead for the real one.
  EXPECT_EQ(RtlFrameKeepable(), 0);
}

TEST_F(Plugins, WithoutPluginsRunAheadMayKeepFrames) {
  // Activation starts the per-run callback lists empty.
  state().initialized = true;
  mod_runtime_activate_plugins();
  frame_boot(frame_halt_image(0));
  RtlGameInfo info = {};
  info.title = "plugin-test";
  info.run_frame = title_frame;
  RtlRegisterGame(&info);
  RtlRunFrame(0);  // reads the dump switches
  EXPECT_EQ(RtlFrameKeepable(), 1);
  ASSERT_EQ(snes_mod_register_apu_write_callback(watch_ports), 1);
  EXPECT_EQ(RtlFrameKeepable(), 0);
}

}  // namespace

// Callbacks that register more callbacks of their own list while the list is
// being walked. Each registration may grow (and so move) the list under the
// walk; the new callbacks run from the next walk on.
namespace growing_walks {

constexpr int kExtra = 48;  // more than any capacity the list had before
int g_extra_frames[kExtra];
int g_extra_writes[kExtra];
int g_extra_resets[kExtra];
int g_grower_frames = 0;
int g_grower_resets = 0;
// Registered after the growers, so each walk goes on past a grower.
int g_after_frames = 0, g_after_writes = 0, g_after_resets = 0;
void after_frame() { g_after_frames++; }
int after_write(uint16_t, uint8_t) {
  g_after_writes++;
  return 0;
}
void after_reset() { g_after_resets++; }

template <int N>
void extra_frame() { g_extra_frames[N]++; }
template <int N>
int extra_write(uint16_t, uint8_t) {
  g_extra_writes[N]++;
  return 0;
}
template <int N>
void extra_reset() { g_extra_resets[N]++; }

template <int... N>
void register_extras(std::integer_sequence<int, N...>, int list) {
  if (list == 0) (snes_mod_register_frame_callback(extra_frame<N>), ...);
  if (list == 1) (snes_mod_register_apu_write_callback(extra_write<N>), ...);
  if (list == 2) (snes_mod_register_reset_callback(extra_reset<N>), ...);
}

void growing_frame() {
  g_grower_frames++;
  register_extras(std::make_integer_sequence<int, kExtra>{}, 0);
}
int growing_write(uint16_t, uint8_t) {
  register_extras(std::make_integer_sequence<int, kExtra>{}, 1);
  return 0;
}
void growing_reset() {
  g_grower_resets++;
  register_extras(std::make_integer_sequence<int, kExtra>{}, 2);
}
void activate_growing() {
  snes_mod_register_frame_callback(growing_frame);
  snes_mod_register_frame_callback(after_frame);
  snes_mod_register_apu_write_callback(growing_write);
  snes_mod_register_apu_write_callback(after_write);
}
// A frame callback that activates again (emptying the list it is called
// from) in the middle of the walk.
int g_reactivations = 0;
void reactivating_frame() {
  if (g_reactivations++ == 0) mod_runtime_activate_plugins();
}
void activate_reactivating() {
  snes_mod_register_frame_callback(reactivating_frame);
  snes_mod_register_frame_callback(growing_frame);
}

int count(const int (&seen)[kExtra], int value) {
  int n = 0;
  for (int v : seen) n += v == value;
  return n;
}

TEST(PluginHookWalks, CallbacksRegisteredDuringAWalkRunFromTheNextWalkOn) {
  state() = Runtime{};
  state().initialized = true;
  state().applied.plugins = {ResolvedPlugin{"grow.hooks", "grow.pack", "music", activate_growing}};
  ASSERT_EQ(snes_mod_register_reset_callback(growing_reset), 1);
  ASSERT_EQ(snes_mod_register_reset_callback(after_reset), 1);
  mod_runtime_activate_plugins();
  // The reset walk met only the callbacks present when it began, and went
  // on past the one that grew the list.
  EXPECT_EQ(g_grower_resets, 1);
  EXPECT_EQ(g_after_resets, 1);
  EXPECT_EQ(count(g_extra_resets, 0), kExtra);

  snes_mod_runtime_frame_tick_c();
  EXPECT_EQ(g_grower_frames, 1);
  EXPECT_EQ(g_after_frames, 1);
  EXPECT_EQ(count(g_extra_frames, 0), kExtra) << "a callback registered during the walk ran in it";
  snes_mod_runtime_frame_tick_c();
  EXPECT_EQ(g_grower_frames, 2);
  EXPECT_EQ(count(g_extra_frames, 1), kExtra);  // each once: registration stays once-only

  EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2140, 7), 0);
  EXPECT_EQ(g_after_writes, 1);
  EXPECT_EQ(count(g_extra_writes, 0), kExtra);
  EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2140, 7), 0);
  EXPECT_EQ(count(g_extra_writes, 1), kExtra);

  mod_runtime_activate_plugins();
  EXPECT_EQ(g_grower_resets, 2);
  EXPECT_EQ(count(g_extra_resets, 1), kExtra);

  // Activation from inside the frame walk empties the list under it: the
  // walk ends with the entries that are left, and the next tick sees the
  // rebuilt list.
  state().applied.plugins = {ResolvedPlugin{"grow.again", "grow.pack", "music", activate_reactivating}};
  mod_runtime_activate_plugins();
  const int frames_before = g_grower_frames;
  snes_mod_runtime_frame_tick_c();
  EXPECT_EQ(g_reactivations, 1);
  snes_mod_runtime_frame_tick_c();
  EXPECT_EQ(g_reactivations, 2);
  EXPECT_GE(g_grower_frames, frames_before + 1);
  // Leave the per-run lists empty for whatever runs next.
  state().applied.plugins.clear();
  mod_runtime_activate_plugins();
  state() = Runtime{};
}

}  // namespace growing_walks
