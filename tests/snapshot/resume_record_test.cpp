// The resume record a snapshot carries after the machine sections: on the
// busy cartridge under the title's binding, every frame after a load (the
// first one included) computes the work RAM, picture and sound of the frames
// after the save, through memory and slot files; a snapshot without the
// record still loads; damaged records are refused and leave the live state,
// the CPU record and the frame drivers' resume points as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "../rollback/busy_machine.h"
#include "platform/byte_order.h"
#include "platform/crc32.h"
#include "runtime/beam_frame_driver.h"
#include "runtime/cpu_state.h"
#include "runtime/generic_frame_driver.h"
#include "runtime/program_module.h"
#include "runtime/resume_record.h"
#include "services/save_slots.h"
#include "services/snapshot.h"
#include "snapshot_fixture.h"
#include "support/test_files.h"
#include "title/host_contract.h"

namespace {

// ---- the busy cartridge under the title's binding ---------------------------

class BusyResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path.empty());
    ASSERT_EQ(chdir(tmp_.path.c_str()), 0);
    RtlSetSaveRoot(nullptr);
    RtlSetQuickSaveRoot(nullptr);
    ASSERT_TRUE(m_.Boot());
  }
  void TearDown() override {
    RtlSetSaveRoot(nullptr);
    snes_saveload_set_version(0);
  }
  std::vector<FrameCrc> Frames(int from, int n) {
    std::vector<FrameCrc> out;
    for (int f = from; f < from + n; f++) out.push_back(m_.Frame(busy_test_input(f)));
    return out;
  }
  std::vector<uint8_t> Save() {
    const size_t n = RtlSaveSnapshotToMemory(nullptr, 0);
    std::vector<uint8_t> b(n);
    EXPECT_GT(n, 0u);
    EXPECT_EQ(RtlSaveSnapshotToMemory(b.data(), b.size()), n);
    return b;
  }
  TempDir tmp_{"resume"};
  CwdGuard cwd_;
  BusyMachine m_;
};

constexpr int kBefore = 45, kAfter = 24, kWander = 13;

TEST_F(BusyResumeTest, EveryFrameAfterALoadMatchesTheFramesAfterTheSave) {
  struct Road {
    const char *what;
    bool file;
  } const roads[] = {{"memory", false}, {"slot file", true}};
  for (const Road &road : roads) {
    SCOPED_TRACE(road.what);
    ASSERT_TRUE(m_.Boot());
    Frames(0, kBefore);
    std::vector<uint8_t> snap;
    if (road.file) {
      ASSERT_EQ(RtlSaveLoad(1, 3), 1);
    } else {
      snap = Save();
    }
    const std::vector<FrameCrc> after_save = Frames(kBefore, kAfter);
    // The live session moves on: another resume point, other registers.
    Frames(kBefore + kAfter, kWander);
    if (road.file) {
      ASSERT_EQ(RtlSaveLoad(0, 3), 1);
    } else {
      ASSERT_EQ(RtlLoadSnapshotFromMemory(snap.data(), snap.size()), 1);
    }
    const std::vector<FrameCrc> after_load = Frames(kBefore, kAfter);
    for (int k = 0; k < kAfter; k++) {
      ASSERT_EQ(after_load[k].wram, after_save[k].wram) << "work RAM differs in frame " << k << " after the load";
      ASSERT_EQ(after_load[k].frame, after_save[k].frame) << "the picture differs in frame " << k;
      ASSERT_EQ(after_load[k].audio, after_save[k].audio) << "the sound differs in frame " << k;
    }
  }
}

TEST_F(BusyResumeTest, TheRecordEndsTheSnapshotAndAddsItsBytes) {
  Frames(0, 20);
  const std::vector<uint8_t> snap = Save();
  ASSERT_EQ(snap.size(), RtlSnapshotGuestSize(nullptr) + kRtlResumeRecordSize);
  const uint8_t *rec = snap.data() + snap.size() - kRtlResumeRecordSize;
  EXPECT_EQ(0, memcmp(rec, "RSUM", 4));
  RtlResumeRecord r;
  ASSERT_TRUE(rtl_resume_record_decode(rec, kRtlResumeRecordSize, &r));
  EXPECT_EQ(r.beam_resume_pc, snes_beam_frame_driver_resume_pc());
  EXPECT_NE(r.beam_resume_pc, 0u) << "the game is running";
  EXPECT_EQ(r.beam_wai_halted, snes_beam_frame_driver_wai_halted());
  EXPECT_EQ(r.A, g_cpu.A);
  EXPECT_EQ(r.S, g_cpu.S);
  EXPECT_EQ(r.PB, g_cpu.PB);
}

TEST_F(BusyResumeTest, ASnapshotWithoutTheRecordLoadsTheMachineAndKeepsTheLiveResumePoint) {
  Frames(0, 30);
  std::vector<uint8_t> snap = Save();
  ASSERT_GT(snap.size(), kRtlResumeRecordSize);
  snap.erase(snap.end() - (long)kRtlResumeRecordSize, snap.end());
  const std::vector<uint8_t> wram_at_save(g_ram, g_ram + sizeof g_ram);
  Frames(30, 7);
  const uint32_t live_pc = snes_beam_frame_driver_resume_pc();
  const uint16_t live_s = g_cpu.S;
  ASSERT_EQ(RtlLoadSnapshotFromMemory(snap.data(), snap.size()), 1);
  EXPECT_TRUE(std::vector<uint8_t>(g_ram, g_ram + sizeof g_ram) == wram_at_save);
  EXPECT_EQ(snes_beam_frame_driver_resume_pc(), live_pc);
  EXPECT_EQ(g_cpu.S, live_s);
  Frames(30, 3);  // and runs on
}

// ---- the record on the snapshot cartridge ---------------------------------

const RtlGameInfo kRecordTitle = [] {
  RtlGameInfo g = kSnapshotTestTitle;
  g.save_extra = rtl_resume_record_save;
  g.load_extra = rtl_resume_record_load;
  return g;
}();

struct DriverState {
  uint32_t beam, generic;
  int wai;
  bool operator==(const DriverState &o) const { return beam == o.beam && generic == o.generic && wai == o.wai; }
};
DriverState drivers() {
  return {snes_beam_frame_driver_resume_pc(), snes_generic_frame_driver_resume_pc(),
          snes_beam_frame_driver_wai_halted()};
}

class ResumeRecordTest : public SnapshotMachineTest {
 protected:
  void SetUp() override {
    SnapshotMachineTest::SetUp();
    use_title(&kRecordTitle);
  }
  void TearDown() override {
    use_title(&kSnapshotTestTitle);
    SnapshotMachineTest::TearDown();
  }
  // A snapshot whose record is this one (its CRC made right).
  static std::vector<uint8_t> with_record(std::vector<uint8_t> snap, const RtlResumeRecord &r) {
    rtl_resume_record_encode(&r, snap.data() + snap.size() - kRtlResumeRecordSize);
    return snap;
  }
  static RtlResumeRecord record_of(const std::vector<uint8_t> &snap) {
    RtlResumeRecord r{};
    EXPECT_TRUE(rtl_resume_record_decode(snap.data() + snap.size() - kRtlResumeRecordSize, kRtlResumeRecordSize, &r));
    return r;
  }
};

TEST_F(ResumeRecordTest, ALoadPutsBackRegistersAndResumePointsButKeepsTheClocks) {
  run_frames(6);
  snes_generic_frame_driver_set_resume_pc(0x00ABCD);
  const std::vector<uint8_t> snap = save();
  const CpuState at_save = g_cpu;
  const DriverState drivers_at_save = drivers();
  run_frames(3);
  // Live values the load must replace.
  g_cpu.A = 0x1234;
  g_cpu.D = 0x0100;
  g_cpu.DB = 0x7E;
  g_cpu.c_flag = !at_save.c_flag;
  g_cpu.open_bus = (uint8_t)~at_save.open_bus;
  snes_beam_frame_driver_rb_set(0x123456, 1);
  snes_generic_frame_driver_set_resume_pc(0x00F000);
  const uint64_t clock = g_cpu.master_clock, cycles = g_cpu.cycles, block = g_cpu.block_master_clock;
  uint8_t *const ram = g_cpu.ram;
  ASSERT_GT(clock, at_save.master_clock);

  ASSERT_EQ(RtlLoadSnapshotFromMemory(snap.data(), snap.size()), 1);
  EXPECT_EQ(g_cpu.A, at_save.A);
  EXPECT_EQ(g_cpu.X, at_save.X);
  EXPECT_EQ(g_cpu.Y, at_save.Y);
  EXPECT_EQ(g_cpu.S, at_save.S);
  EXPECT_EQ(g_cpu.D, at_save.D);
  EXPECT_EQ(g_cpu.DB, at_save.DB);
  EXPECT_EQ(g_cpu.PB, at_save.PB);
  EXPECT_EQ(g_cpu.P, at_save.P);
  EXPECT_EQ(g_cpu.c_flag, at_save.c_flag);
  EXPECT_EQ(g_cpu.e_flag, at_save.e_flag);
  EXPECT_EQ(g_cpu.open_bus, at_save.open_bus);
  EXPECT_TRUE(drivers() == drivers_at_save);
  // The machine carries on on the live clock.
  EXPECT_EQ(g_cpu.master_clock, clock);
  EXPECT_EQ(g_cpu.cycles, cycles);
  EXPECT_EQ(g_cpu.block_master_clock, block);
  EXPECT_EQ(g_cpu.ram, ram);
  EXPECT_EQ(g_snes->masterClock, clock);
  // And the cartridge goes on counting from the saved frame.
  const uint16_t count = le_get16(g_ram + kCartFrameCount);
  run_frames(2);
  EXPECT_EQ(le_get16(g_ram + kCartFrameCount), count + 2);
}

TEST_F(ResumeRecordTest, DamagedRecordsAreRefusedAndLeaveTheLiveState) {
  run_frames(6);
  const std::vector<uint8_t> snap = save();
  ASSERT_EQ(snap.size(), RtlSnapshotGuestSize(nullptr) + kRtlResumeRecordSize);
  const size_t at = snap.size() - kRtlResumeRecordSize;
  const RtlResumeRecord good = record_of(snap);
  run_frames(3);
  snes_beam_frame_driver_rb_set(0x00C0DE, 1);  // live points apart from the saved ones
  snes_generic_frame_driver_set_resume_pc(0x00BEEF);
  const LiveMachine before = capture();
  const DriverState live = drivers();

  auto edited = [&](auto change) {
    RtlResumeRecord r = good;
    change(r);
    std::vector<uint8_t> b = snap;
    // Encoded without the validity check, so the loader meets the bad field.
    rtl_resume_record_encode(&r, b.data() + at);
    return b;
  };
  auto poked = [&](size_t off, uint8_t v, bool fix_crc) {
    std::vector<uint8_t> b = snap;
    b[at + off] = v;
    if (fix_crc) {
      const size_t body = kRtlResumeRecordHead + kRtlResumeRecordPayload;
      le_put32(b.data() + at + body, crc32_compute(b.data() + at, body));
    }
    return b;
  };
  std::vector<uint8_t> trailing = snap;
  trailing.push_back(0);
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
  } const cases[] = {
      {"wrong tag", poked(0, 'X', true)},
      {"wrong version", poked(4, 2, true)},
      {"wrong payload length", poked(8, (uint8_t)(kRtlResumeRecordPayload + 1), true)},
      {"bad CRC", poked(kRtlResumeRecordHead + 8, (uint8_t)(snap[at + kRtlResumeRecordHead + 8] ^ 1), false)},
      {"short by one", std::vector<uint8_t>(snap.begin(), snap.end() - 1)},
      {"head only", std::vector<uint8_t>(snap.begin(), snap.begin() + (long)(at + kRtlResumeRecordHead))},
      {"one byte of it", std::vector<uint8_t>(snap.begin(), snap.begin() + (long)at + 1)},
      {"a byte after it", trailing},
      {"beam PC past 24 bits", edited([](RtlResumeRecord &r) { r.beam_resume_pc = 0x01000000; })},
      {"generic PC past 24 bits", edited([](RtlResumeRecord &r) { r.generic_resume_pc = 0xFF008000; })},
      {"WAI flag 2", edited([](RtlResumeRecord &r) { r.beam_wai_halted = 2; })},
      {"carry flag 2", edited([](RtlResumeRecord &r) { r.c_flag = 2; })},
      {"decimal flag 0xFF", edited([](RtlResumeRecord &r) { r.d_flag = 0xFF; })},
      {"emulation with 16-bit A", edited([](RtlResumeRecord &r) {
         r.e_flag = 1;
         r.x_flag = 1;
         r.m_flag = 0;
         r.X &= 0xFF;
         r.Y &= 0xFF;
       })},
      {"8-bit X with a high byte", edited([](RtlResumeRecord &r) {
         r.e_flag = 0;
         r.x_flag = 1;
         r.X = 0x1200;
       })},
      {"return size 1", edited([](RtlResumeRecord &r) { r.host_return_valid = 1; })},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RtlLoadSnapshotFromMemory(c.bytes.data(), c.bytes.size()), 0);
    expect_unchanged(before, c.what);
    EXPECT_TRUE(drivers() == live);
    // The same bytes through the file road.
    ASSERT_TRUE(write_file_bytes("damaged.sav", c.bytes));
    testing::internal::CaptureStdout();
    EXPECT_EQ(RtlLoadSnapshot("damaged.sav"), 0);
    testing::internal::GetCapturedStdout();
    expect_unchanged(before, c.what);
    EXPECT_TRUE(drivers() == live);
  }
  // The good record loads on both roads.
  ASSERT_EQ(RtlLoadSnapshotFromMemory(snap.data(), snap.size()), 1);
  EXPECT_EQ(snes_beam_frame_driver_resume_pc(), good.beam_resume_pc);
  snes_beam_frame_driver_rb_set(0x00C0DE, 1);
  ASSERT_TRUE(write_file_bytes("good.sav", snap));
  ASSERT_EQ(RtlLoadSnapshot("good.sav"), 1);
  EXPECT_EQ(snes_beam_frame_driver_resume_pc(), good.beam_resume_pc);
  EXPECT_EQ(snes_beam_frame_driver_wai_halted(), good.beam_wai_halted);
}

TEST_F(ResumeRecordTest, EveryValidityRuleOnItsOwn) {
  RtlResumeRecord base{};
  base.beam_resume_pc = 0xFFFFFF;
  base.generic_resume_pc = 0;
  base.S = 0x01FF;
  base.e_flag = base.m_flag = base.x_flag = 1;
  base.host_return_valid = 3;
  ASSERT_TRUE(rtl_resume_record_valid(&base));
  struct Case {
    const char *what;
    void (*change)(RtlResumeRecord &);
    bool valid;
  } const cases[] = {
      {"native, 16-bit, high bytes", [](RtlResumeRecord &r) { r.e_flag = r.m_flag = r.x_flag = 0, r.X = r.Y = 0xFFFF; }, true},
      {"return size 2", [](RtlResumeRecord &r) { r.host_return_valid = 2; }, true},
      {"return size 0", [](RtlResumeRecord &r) { r.host_return_valid = 0; }, true},
      {"return size 4", [](RtlResumeRecord &r) { r.host_return_valid = 4; }, false},
      {"beam PC 0x1000000", [](RtlResumeRecord &r) { r.beam_resume_pc = 0x1000000; }, false},
      {"8-bit Y with a high byte", [](RtlResumeRecord &r) { r.Y = 0x0100; }, false},
      {"emulation with 16-bit X", [](RtlResumeRecord &r) { r.x_flag = 0; }, false},
      {"negative flag 2", [](RtlResumeRecord &r) { r.n_flag = 2; }, false},
      {"interrupt flag 2", [](RtlResumeRecord &r) { r.i_flag = 2; }, false},
      {"emulation flag 2", [](RtlResumeRecord &r) { r.e_flag = 2; }, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RtlResumeRecord r = base;
    c.change(r);
    EXPECT_EQ(rtl_resume_record_valid(&r), c.valid);
    uint8_t bytes[kRtlResumeRecordSize];
    rtl_resume_record_encode(&r, bytes);
    RtlResumeRecord out{};
    out.A = 0x5A5A;
    EXPECT_EQ(rtl_resume_record_decode(bytes, sizeof bytes, &out), c.valid);
    if (c.valid) {
      uint8_t again[kRtlResumeRecordSize];
      rtl_resume_record_encode(&out, again);
      EXPECT_EQ(0, memcmp(again, bytes, sizeof bytes)) << "the round trip keeps every field";
    } else {
      EXPECT_EQ(out.A, 0x5A5A) << "a refused record writes nothing";
    }
  }
}

}  // namespace
