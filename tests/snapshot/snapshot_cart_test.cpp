// Snapshots of a machine running the test cartridge: the cartridge carries
// on identically after a load, and damaged snapshots (every truncation
// point, random corruption) fail without changing the live machine.
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/beam_frame_driver.h"
#include "runtime/program_module.h"
#include "runtime/rtl_io.h"
#include "services/snapshot.h"
#include "services/snapshot_guard.h"
#include "snapshot_fixture.h"
#include "snes/apu.h"
#include "snes/dsp.h"
#include "snes/snes.h"
#include "snes/spc.h"
#include "snes/video/ppu.h"
#include "support/test_files.h"

namespace {

const uint8_t *guard_identity() { return (const uint8_t *)"korvalen-test"; }

const RtlGameInfo kGuardedTitle = [] {
  RtlGameInfo g = kSnapshotTestTitle;
  g.snapshot_identity = guard_identity;
  return g;
}();

// The pad word of frame i of a scripted run.
uint32_t pad_of(int i) { return (uint32_t)((i * 0x2B5) & 0xFFF); }

// Section boundaries of a version-10 snapshot of this board.
std::vector<size_t> section_boundaries() {
  std::vector<size_t> b;
  size_t at = 0;
  auto next = [&](size_t n) {
    b.push_back(at);
    at += n;
  };
  next(8);                                          // header
  next(16);                                         // cartridge record
  next(24);                                         // CPU registers
  next(kApuSnapshotBlockSize);                      // APU
  next(kDspSnapshotBlockSize);                      // S-DSP
  next(kSpcSnapshotBlockSize);                      // SPC700
  next(222);                                        // DMA
  next(8);                                          // "PPU0" and length
  next(kPpuSnapshotBlockSize - 8);                  // PPU registers and memories
  next(8192);                                       // save RAM
  next(96);                                         // machine block
  next(131072);                                     // work RAM
  next(4);                                          // work-RAM port
  for (size_t n : {1, 1, 1, 2, 2}) next(n);         // joypad fields
  next(58);                                         // joypad block
  next(1);                                          // NMI flag
  b.push_back(at);
  return b;
}

// Byte ranges that hold fields (not bulk memory), where a damaged value
// reaches the chips' range checks.
std::vector<std::pair<size_t, size_t>> field_ranges() {
  const std::vector<size_t> b = section_boundaries();
  return {
      {b[1], b[2]},                                                  // cartridge record
      {b[2], b[3]},                                                  // CPU
      {b[3] + 65536, b[4]},                                          // APU registers and timers
      {b[4], b[4] + 900},                                            // S-DSP registers and voices
      {b[5] - 16, b[5]},                                             // S-DSP ring counters
      {b[5], b[6]},                                                  // SPC700
      {b[6], b[7]},                                                  // DMA
      {b[7], b[8] + 64},                                             // PPU tag and registers
      {b[10], b[11]},                                                // machine block
      {b[12], b[b.size() - 1]},                                      // port, joypads, NMI
  };
}

class SnapshotCartTest : public SnapshotMachineTest {
 protected:
  void TearDown() override {
    use_title(&kSnapshotTestTitle);
    SnapshotMachineTest::TearDown();
  }
  int load(const uint8_t *p, size_t n) { return RtlLoadSnapshotFromMemory(p, n); }
  // What the cartridge has produced: work RAM, save RAM, VRAM.
  std::vector<uint8_t> outputs() const {
    std::vector<uint8_t> o = wram();
    o.insert(o.end(), g_sram, g_sram + g_sram_size);
    const uint8_t *vram = (const uint8_t *)g_snes->ppu->vram;
    o.insert(o.end(), vram, vram + sizeof(g_snes->ppu->vram));
    return o;
  }
  void run_script(int from, int n) {
    for (int i = 0; i < n; i++) run_frames(1, pad_of(from + i));
  }
  bool same_as(const LiveMachine &before) {
    const LiveMachine now = capture();
    return now.snapshot == before.snapshot && now.saveload_version == before.saveload_version &&
           now.emulation == before.emulation && now.hdma_pending == before.hdma_pending &&
           now.ppu_residue == before.ppu_residue && now.cpu_state == before.cpu_state &&
           now.master_clock == before.master_clock && now.generation == before.generation;
  }
};

TEST_F(SnapshotCartTest, CartridgeRuns) {
  run_script(0, 12);
  // Reset frame, then one NMI per frame.
  EXPECT_EQ(g_ram[kCartFrameCount], 11);
  EXPECT_NE(g_ram[kCartLfsr] | g_ram[kCartLfsr + 1], 0);
  EXPECT_NE(g_ram[kCartPadSum] | g_ram[kCartPadSum + 1], 0);
  EXPECT_EQ(memcmp(g_sram, g_ram + 0x0200, 0x200), 0);
}

TEST_F(SnapshotCartTest, ReplayFromAnOlderSnapshotIsIdentical) {
  run_script(0, 10);
  const std::vector<uint8_t> snap = save();
  run_script(10, 20);
  const std::vector<uint8_t> first = outputs();
  const std::vector<uint8_t> later = save();
  ASSERT_EQ(load(snap.data(), snap.size()), 1);
  EXPECT_EQ(save(), snap);
  run_script(10, 20);
  EXPECT_TRUE(outputs() == first) << "the cartridge diverged after the load";
  EXPECT_EQ(g_ram[kCartFrameCount], 29);
  // The whole machine, sound unit included, is where the first run left it.
  EXPECT_TRUE(save() == later);
}

TEST_F(SnapshotCartTest, SaveAndLoadMidRunMatchesARunWithout) {
  run_script(0, 10);
  const std::vector<uint8_t> snap = save();
  ASSERT_EQ(load(snap.data(), snap.size()), 1);
  run_script(10, 15);
  const std::vector<uint8_t> with_load = outputs();
  const std::vector<uint8_t> with_load_snap = save();

  // The same script on a freshly started machine, without the snapshot.
  ASSERT_NE(SnesInit(rom_.data(), rom_.size()), nullptr);
  snes_beam_frame_driver_reset();
  run_script(0, 25);
  EXPECT_TRUE(outputs() == with_load) << "work RAM, save RAM or VRAM differ";
  EXPECT_TRUE(save() == with_load_snap) << "machine sections differ";
}

TEST_F(SnapshotCartTest, EveryTruncationFailsAndLeavesTheMachine) {
  run_script(0, 6);
  const std::vector<uint8_t> snap = save();
  run_script(6, 3);
  const LiveMachine before = capture();

  // Every length within 16 bytes of a section boundary, a stride of 257
  // elsewhere: about 1800 loads instead of 300000.
  std::vector<size_t> lengths;
  const std::vector<size_t> b = section_boundaries();
  ASSERT_EQ(b.back(), snap.size());
  for (size_t edge : b)
    for (size_t d = edge >= 16 ? edge - 16 : 0; d <= edge + 16; d++)
      if (d < snap.size()) lengths.push_back(d);
  for (size_t n = 0; n < snap.size(); n += 257) lengths.push_back(n);

  int checked = 0;
  for (size_t n : lengths) {
    ASSERT_EQ(load(snap.data(), n), 0) << "length " << n;
    if (!same_as(before)) {
      ADD_FAILURE() << "a load truncated to " << n << " bytes changed the machine";
      break;
    }
    checked++;
  }
  EXPECT_GT(checked, 1500);
  // And the machine still runs as it would have.
  const std::vector<uint8_t> live = save();
  run_script(9, 4);
  const std::vector<uint8_t> expected = outputs();
  ASSERT_EQ(load(live.data(), live.size()), 1);
  run_script(9, 4);
  EXPECT_TRUE(outputs() == expected);
}

TEST_F(SnapshotCartTest, TruncatedFilesFailAndLeaveTheMachine) {
  run_script(0, 4);
  const std::vector<uint8_t> snap = save();
  run_script(4, 2);
  const LiveMachine before = capture();
  for (size_t edge : section_boundaries()) {
    if (edge == 0 || edge >= snap.size()) continue;
    for (size_t n : {edge - 1, edge + 1}) {
      if (n >= snap.size()) continue;
      ASSERT_TRUE(write_file_bytes("cut.sav", std::vector<uint8_t>(snap.begin(), snap.begin() + n)));
      testing::internal::CaptureStdout();
      const int loaded = RtlLoadSnapshot("cut.sav");
      const std::string out = testing::internal::GetCapturedStdout();
      ASSERT_EQ(loaded, 0) << n;
      if (n >= 8) {
        EXPECT_EQ(out, "Save read error: cut.sav\n") << n;
      } else {
        EXPECT_NE(out.find("bad magic/version"), std::string::npos) << n;
      }
      ASSERT_TRUE(same_as(before)) << "file cut to " << n << " bytes";
    }
  }
}

TEST_F(SnapshotCartTest, RandomCorruptionOfAGuardedSnapshotIsRefused) {
  use_title(&kGuardedTitle);
  run_script(0, 5);
  std::vector<uint8_t> guarded(RtlSaveSnapshotToMemory(nullptr, 0));
  ASSERT_EQ(RtlSaveSnapshotToMemory(guarded.data(), guarded.size()), guarded.size());
  run_script(5, 2);
  const LiveMachine before = capture();

  std::mt19937 rng(20240611);
  const int kRounds = 2000;
  for (int round = 0; round < kRounds; round++) {
    std::vector<uint8_t> bad = guarded;
    const unsigned kind = rng() % 10;
    if (kind < 6) {  // a few bytes anywhere
      for (unsigned k = 0, n = 1 + rng() % 4; k < n; k++) bad[rng() % bad.size()] ^= (uint8_t)(1 + rng() % 255);
    } else if (kind < 8) {  // the wrapper header or trailer
      const size_t at = rng() % 2 ? rng() % kSnapshotGuardHeaderSize : bad.size() - 1 - rng() % 4;
      bad[at] ^= (uint8_t)(1 + rng() % 255);
    } else if (kind == 8) {  // cut short
      bad.resize(rng() % bad.size());
    } else {  // grown
      for (unsigned k = 0, n = 1 + rng() % 8; k < n; k++) bad.push_back((uint8_t)rng());
    }
    ASSERT_EQ(load(bad.data(), bad.size()), 0) << "round " << round << " kind " << kind;
    if (round % 250 == 0) {
      ASSERT_TRUE(same_as(before)) << "round " << round;
    }
  }
  EXPECT_TRUE(same_as(before));
  EXPECT_EQ(load(guarded.data(), guarded.size()), 1);
}

TEST_F(SnapshotCartTest, DamagedFieldsNeverBreakTheMachine) {
  // Plain snapshots carry no checksum: a damaged field either loads (and the
  // machine must still run) or is refused by a range check (and the machine
  // must be as it was).
  run_script(0, 5);
  const std::vector<uint8_t> snap = save();
  const auto ranges = field_ranges();
  std::mt19937 rng(7);
  int refused = 0, loaded = 0;
  for (int round = 0; round < 400; round++) {
    std::vector<uint8_t> bad = snap;
    for (unsigned k = 0, n = 1 + rng() % 3; k < n; k++) {
      const auto &r = ranges[rng() % ranges.size()];
      bad[r.first + rng() % (r.second - r.first)] ^= (uint8_t)(1 + rng() % 255);
    }
    const LiveMachine before = capture();
    if (load(bad.data(), bad.size())) {
      loaded++;
      run_frames(1, pad_of(round));  // under the sanitizers: no access out of range
      ASSERT_EQ(load(snap.data(), snap.size()), 1);
    } else {
      refused++;
      ASSERT_TRUE(same_as(before)) << "round " << round;
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0);
}

}  // namespace
