// The snapshot container on a machine with the test cartridge: sizes, the
// header, versions, the title's callbacks, guarded snapshots and files.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/state_stream.h"
#include "runtime/cpu_state.h"
#include "runtime/program_module.h"
#include "runtime/rtl_io.h"
#include "services/common_rtl.h"
#include "services/snapshot.h"
#include "services/snapshot_guard.h"
#include "snapshot_fixture.h"
#include "snes/apu.h"
#include "snes/dma.h"
#include "snes/dsp.h"
#include "snes/snes.h"
#include "snes/spc.h"
#include "snes/video/ppu.h"
#include "support/test_files.h"

namespace {

// Header and cartridge record, then the machine sections of a version-10
// snapshot of this board, in order.
constexpr size_t kLead = 8 + kRtlSnapshotCartRecordSize;
constexpr size_t kCpuBlock = 24;
constexpr size_t kApuSection = kApuSnapshotBlockSize + kDspSnapshotBlockSize + kSpcSnapshotBlockSize;
constexpr size_t kDmaBlock = 222;
constexpr size_t kSram = 8192;
constexpr size_t kMachineBlock = 96;
constexpr size_t kWram = 131072;
constexpr size_t kV10Size = kLead + kCpuBlock + kApuSection + kDmaBlock + kPpuSnapshotBlockSize + kSram +
                            kMachineBlock + kWram + 4 + 7 + 58 + 1;

uint32_t le32(const uint8_t *p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
void put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// ---- title variants ----------------------------------------------------------

const uint8_t *guard_identity() { return (const uint8_t *)"korvalen-test"; }
const uint8_t *long_identity() { return (const uint8_t *)"0123456789abcdef0123456789abcdef"; }

const RtlGameInfo kGuardedTitle = [] {
  RtlGameInfo g = kSnapshotTestTitle;
  g.snapshot_identity = guard_identity;
  return g;
}();

const RtlGameInfo kLongIdentityTitle = [] {
  RtlGameInfo g = kSnapshotTestTitle;
  g.snapshot_identity = long_identity;
  return g;
}();

// Extra state: 16 bytes the title keeps, loaded byte by byte straight into
// place (so a short read leaves it half-changed unless the loader undoes it).
uint8_t s_extra[16];
int s_extra_loads;
uint32_t s_extra_load_version;
int s_after_loads;
uint32_t s_after_load_version;

void save_extra(RtlStateStream *s) { s->transfer(s, s_extra, sizeof(s_extra)); }
void load_extra(RtlStateStream *s, uint32_t version) {
  s_extra_loads++;
  s_extra_load_version = version;
  for (uint8_t &b : s_extra) s->transfer(s, &b, 1);
}
void after_load(uint32_t version) {
  s_after_loads++;
  s_after_load_version = version;
}

const RtlGameInfo kExtraTitle = [] {
  RtlGameInfo g = kSnapshotTestTitle;
  g.save_extra = save_extra;
  g.load_extra = load_extra;
  g.after_load = after_load;
  return g;
}();

const RtlGameInfo kLoadOnlyExtraTitle = [] {
  RtlGameInfo g = kSnapshotTestTitle;
  g.load_extra = load_extra;
  return g;
}();

// Pre-check and acceptance recorders.
bool s_precheck_answer = true;
std::vector<std::string> s_precheck_calls;
bool precheck(const char *path, const uint8_t *buffer, size_t length) {
  s_precheck_calls.push_back(path ? std::string("path:") + path
                                  : std::string(buffer ? "buffer:" : "null:") + std::to_string(length));
  return s_precheck_answer;
}
bool s_accept_answer = true;
size_t s_accept_length;
int s_accept_flag;
bool accept(const uint8_t *payload, size_t length, int flag) {
  s_accept_length = length;
  s_accept_flag = flag;
  return payload && s_accept_answer;
}

const RtlGameInfo kCheckingTitle = [] {
  RtlGameInfo g = kSnapshotTestTitle;
  g.save_load_precheck = precheck;
  g.load_accept = accept;
  return g;
}();

const RtlGameInfo kMinimumEightTitle = [] {
  RtlGameInfo g = kSnapshotTestTitle;
  g.min_snapshot_version = 8;
  return g;
}();

class SnapshotFormatTest : public SnapshotMachineTest {
 protected:
  void SetUp() override {
    SnapshotMachineTest::SetUp();
    memset(s_extra, 0, sizeof(s_extra));
    s_extra_loads = s_after_loads = 0;
    s_precheck_answer = s_accept_answer = true;
    s_precheck_calls.clear();
  }
  void TearDown() override {
    use_title(&kSnapshotTestTitle);
    SnapshotMachineTest::TearDown();
  }
  int load(const std::vector<uint8_t> &b) { return RtlLoadSnapshotFromMemory(b.data(), b.size()); }
};

TEST_F(SnapshotFormatTest, VersionTenSizeOfThisBoard) {
  const std::vector<uint8_t> snap = save();
  EXPECT_EQ(snap.size(), kV10Size);
  EXPECT_EQ(le32(snap.data()), kRtlSnapshotMagic);
  EXPECT_EQ(memcmp(snap.data(), "SLTR", 4), 0);
  EXPECT_EQ(le32(snap.data() + 4), 10u);
  EXPECT_EQ(memcmp(snap.data() + 8, "CART", 4), 0);
  EXPECT_EQ(le32(snap.data() + 12), g_snes->cart->romCrc32);
  EXPECT_EQ(le32(snap.data() + 16), rom_.size());
  EXPECT_EQ(le32(snap.data() + 20), ~kRtlSnapshotCartTag);
  EXPECT_EQ(memcmp(snap.data() + kLead + kCpuBlock + kApuSection + kDmaBlock, "PPU0", 4), 0);
  uint32_t version = 0;
  EXPECT_EQ(RtlSnapshotGuestSize(&version), kV10Size);
  EXPECT_EQ(version, 10u);
  EXPECT_EQ(RtlSnapshotGuestSize(nullptr), kV10Size);
}

TEST_F(SnapshotFormatTest, CountingLeavesVersionAndEmulationFlag) {
  snes_saveload_set_version(7);
  g_snes->cpuRegs->e = 1;
  EXPECT_EQ(RtlSnapshotGuestSize(nullptr), kV10Size);
  EXPECT_EQ(snes_saveload_get_version(), 7);
  EXPECT_EQ(g_snes->cpuRegs->e, 1);
}

TEST_F(SnapshotFormatTest, ExactCapacitySucceedsOneLessFails) {
  const size_t n = RtlSaveSnapshotToMemory(nullptr, 0);
  ASSERT_EQ(n, kV10Size);
  std::vector<uint8_t> buf(n);
  EXPECT_EQ(RtlSaveSnapshotToMemory(buf.data(), n), n);
  EXPECT_EQ(RtlSaveSnapshotToMemory(buf.data(), n - 1), 0u);
}

TEST_F(SnapshotFormatTest, TooSmallBuffersWriteNothing) {
  uint8_t small[56];
  memset(small, 0xA5, sizeof(small));
  // Nor does one that holds the header but not the cartridge record.
  for (size_t cap : {7u, 8u, 23u}) EXPECT_EQ(RtlSaveSnapshotToMemory(small, cap), 0u) << cap;
  for (uint8_t b : small) ASSERT_EQ(b, 0xA5);

  // Guarded: a capacity under 48 is refused before the machine is read (the
  // save would clear the emulation flag).
  use_title(&kGuardedTitle);
  g_snes->cpuRegs->e = 1;
  for (size_t cap : {0u, 1u, 47u}) {
    EXPECT_EQ(RtlSaveSnapshotToMemory(small, cap), 0u) << cap;
    EXPECT_EQ(g_snes->cpuRegs->e, 1) << cap;
  }
  EXPECT_EQ(RtlSaveSnapshotToMemory(small, 55), 0u);
  for (uint8_t b : small) ASSERT_EQ(b, 0xA5);
}

TEST_F(SnapshotFormatTest, SaveLoadSaveIsByteIdentical) {
  run_frames(5);
  const std::vector<uint8_t> first = save();
  run_frames(3);
  ASSERT_NE(save(), first);
  ASSERT_EQ(load(first), 1);
  EXPECT_EQ(save(), first);
}

TEST_F(SnapshotFormatTest, SavingClearsTheEmulationFlagAndSetsVersionTen) {
  snes_saveload_set_version(6);
  g_snes->cpuRegs->e = 1;
  save();
  EXPECT_EQ(g_snes->cpuRegs->e, 0);
  EXPECT_EQ(snes_saveload_get_version(), 10);
}

// A version-7 stream as an older build wrote it: no cartridge record, the
// 216-byte DMA block, the 40-byte machine block, the joypad fields, and
// neither the joypad block nor the NMI flag.
std::vector<uint8_t> hand_built_v7(const std::vector<uint8_t> &v10) {
  const uint8_t *s = v10.data() + kLead;
  std::vector<uint8_t> out = {'S', 'L', 'T', 'R', 7, 0, 0, 0};
  out.insert(out.end(), s, s + kCpuBlock + kApuSection);
  s += kCpuBlock + kApuSection;
  std::vector<uint8_t> dma(216, 0);
  memcpy(dma.data(), s, 208);          // channel records
  memcpy(dma.data() + 208, s + 210, 4);  // waitCounter
  dma[212] = s[214];                   // busy
  dma[26 * 5 + 0] = 0x22;              // channel 5 bAdr
  dma[26 * 5 + 16] = 4;                // channel 5 mode
  out.insert(out.end(), dma.begin(), dma.end());
  s += kDmaBlock;
  out.insert(out.end(), s, s + kPpuSnapshotBlockSize + kSram);
  s += kPpuSnapshotBlockSize + kSram;
  std::vector<uint8_t> machine(40, 0);
  memcpy(machine.data(), s, 26);  // beam, owed, enables, htime/vtime, flags
  machine[0] = 0x20;              // beamClock 0x120
  machine[1] = 0x01;
  machine[2] = 100;  // beamLine 100
  machine[3] = 0;
  machine[26] = 1;     // vblankFlag
  machine[32] = 0x34;  // mulResult
  machine[33] = 0x12;
  out.insert(out.end(), machine.begin(), machine.end());
  s += kMachineBlock;
  out.insert(out.end(), s, s + kWram + 4);
  s += kWram + 4;
  const uint8_t pads[7] = {1, 3, 4, 0x21, 0x03, 0x65, 0x04};
  out.insert(out.end(), pads, pads + 7);
  return out;
}

TEST_F(SnapshotFormatTest, HandBuiltVersionSevenLoads) {
  run_frames(4);
  std::vector<uint8_t> v10 = save();
  std::vector<uint8_t> v7 = hand_built_v7(v10);
  // Work RAM of the older stream carries a marker.
  const size_t wram_at = v7.size() - 7 - 4 - kWram;
  v7[wram_at + 0x1234] = 0x5C;
  g_snes->dma->hdmaPendingInit = 0x81;
  g_snes->nmiFlag = 1;
  g_snes->mulA = 0x77;
  const uint64_t gen = RtlStateGeneration();
  ASSERT_EQ(load(v7), 1);
  EXPECT_EQ(snes_saveload_get_version(), 7);
  EXPECT_EQ(RtlStateGeneration(), gen + 1);
  EXPECT_EQ(g_ram[0x1234], 0x5C);
  EXPECT_EQ(g_snes->dma->hdmaPendingInit, 0);
  EXPECT_EQ(g_snes->dma->channels[5].bAdr, 0x22);
  EXPECT_EQ(g_snes->dma->channels[5].mode, 4);
  EXPECT_EQ(g_snes->beamClock, 0x120);
  EXPECT_EQ(g_snes->beamLine, 100);
  EXPECT_EQ(g_snes->vblankFlag, 1);
  EXPECT_EQ(g_snes->mulResult, 0x1234);
  EXPECT_EQ(g_snes->mulA, 0);
  EXPECT_EQ(g_snes->nmiFlag, 0);
  EXPECT_EQ(g_snes->padStrobe, 1);
  EXPECT_EQ(g_snes->padReadCount[0], 3);
  EXPECT_EQ(g_snes->padLatch[1], 0x0465);
  // The next save is a version-10 snapshot again.
  const std::vector<uint8_t> again = save();
  EXPECT_EQ(le32(again.data() + 4), 10u);
  EXPECT_EQ(again.size(), kV10Size);
  EXPECT_EQ(snes_saveload_get_version(), 10);
}

TEST_F(SnapshotFormatTest, FailedOlderLoadKeepsWhatLiesOutsideTheSnapshot) {
  // An older stream cut short in its work RAM: the DMA block (which clears
  // the HDMA pending set) and the 40-byte machine block were already read.
  run_frames(3);
  std::vector<uint8_t> v7 = hand_built_v7(save());
  const size_t cut = 7 + 4 + kWram / 2;
  ASSERT_GT(v7.size(), cut);
  v7.erase(v7.end() - (std::ptrdiff_t)cut, v7.end());
  snes_saveload_set_version(6);
  g_snes->dma->hdmaPendingInit = 0x81;
  const LiveMachine before = capture();
  EXPECT_EQ(load(v7), 0);
  expect_unchanged(before, "older stream cut short");
  EXPECT_EQ(snes_saveload_get_version(), 6);
  EXPECT_EQ(g_snes->dma->hdmaPendingInit, 0x81);
}

TEST_F(SnapshotFormatTest, VersionSixLeavesVersionSixAndZeroesPadFields) {
  // A version-6 stream: the header and the version-10 sections up to the
  // port address.
  std::vector<uint8_t> v10 = save();
  std::vector<uint8_t> v6(v10.begin(), v10.end() - (7 + 58 + 1));
  v6.erase(v6.begin() + 8, v6.begin() + kLead);
  v6[4] = 6;
  g_snes->padStrobe = 1;
  g_snes->padLatch[0] = 0x0FFF;
  g_snes->nmiFlag = 1;
  ASSERT_EQ(load(v6), 1);
  EXPECT_EQ(snes_saveload_get_version(), 6);
  EXPECT_EQ(g_snes->padStrobe, 0);
  EXPECT_EQ(g_snes->padLatch[0], 0);
  EXPECT_EQ(g_snes->nmiFlag, 0);
  EXPECT_EQ(le32(save().data() + 4), 10u);
}

struct HeaderCase {
  const char *what;
  size_t at;
  uint32_t value;
};

void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.what; }


class HeaderTable : public SnapshotFormatTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderTable, RefusedBeforeTheMachineIsTouched) {
  const HeaderCase c = GetParam();
  run_frames(2);
  std::vector<uint8_t> snap = save();
  put32(snap.data() + c.at, c.value);
  run_frames(1);
  const LiveMachine before = capture();
  EXPECT_EQ(load(snap), 0) << c.what;
  expect_unchanged(before, c.what);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderTable,
                         ::testing::Values(HeaderCase{"magic", 0, 0x52544C54},
                                           HeaderCase{"version 5", 4, 5},
                                           HeaderCase{"version 11", 4, 11},
                                           HeaderCase{"version 0", 4, 0},
                                           HeaderCase{"version 0xFFFFFFFF", 4, 0xFFFFFFFFu}));

TEST_F(SnapshotFormatTest, TinyBuffersAreRefused) {
  const uint8_t seven[7] = {'S', 'L', 'T', 'R', 10, 0, 0};
  EXPECT_EQ(RtlLoadSnapshotFromMemory(seven, sizeof(seven)), 0);
  EXPECT_EQ(RtlLoadSnapshotFromMemory(nullptr, 0), 0);
}

TEST_F(SnapshotFormatTest, MinimumVersionOfTheTitle) {
  std::vector<uint8_t> v10 = save();
  std::vector<uint8_t> v7 = hand_built_v7(v10);
  use_title(&kMinimumEightTitle);
  const LiveMachine before = capture();
  EXPECT_EQ(load(v7), 0);
  expect_unchanged(before, "version below the minimum");
  EXPECT_EQ(load(v10), 1);
}

TEST_F(SnapshotFormatTest, TwoLoadsAdvanceTheGenerationByTwo) {
  const std::vector<uint8_t> snap = save();
  const uint64_t gen = RtlStateGeneration();
  ASSERT_EQ(load(snap), 1);
  ASSERT_EQ(load(snap), 1);
  EXPECT_EQ(RtlStateGeneration(), gen + 2);
}

TEST_F(SnapshotFormatTest, LoadResyncsTheMachineClockToTheCpu) {
  run_frames(2);
  const std::vector<uint8_t> snap = save();
  g_snes->masterClock = 12345;
  ASSERT_EQ(load(snap), 1);
  EXPECT_EQ(g_snes->masterClock, g_cpu.master_clock);
}

TEST_F(SnapshotFormatTest, ExtraStateTravelsAfterTheSections) {
  use_title(&kExtraTitle);
  for (int i = 0; i < 16; i++) s_extra[i] = (uint8_t)(0x40 + i);
  const std::vector<uint8_t> snap = save();
  ASSERT_EQ(snap.size(), kV10Size + 16);
  EXPECT_EQ(snap.back(), 0x4F);
  memset(s_extra, 0, sizeof(s_extra));
  ASSERT_EQ(load(snap), 1);
  EXPECT_EQ(s_extra[15], 0x4F);
  EXPECT_EQ(s_extra_loads, 1);
  EXPECT_EQ(s_extra_load_version, 10u);
  EXPECT_EQ(s_after_loads, 1);
  EXPECT_EQ(s_after_load_version, 10u);
}

TEST_F(SnapshotFormatTest, NoExtraLoadWhenTheSnapshotEndsAfterTheSections) {
  const std::vector<uint8_t> snap = save();  // a title without extra state
  use_title(&kLoadOnlyExtraTitle);
  ASSERT_EQ(load(snap), 1);
  EXPECT_EQ(s_extra_loads, 0);
}

TEST_F(SnapshotFormatTest, ShortExtraStateFailsAndPutsTheTitleStateBack) {
  use_title(&kExtraTitle);
  for (int i = 0; i < 16; i++) s_extra[i] = (uint8_t)(0x40 + i);
  std::vector<uint8_t> snap = save();
  ASSERT_EQ(snap.size(), kV10Size + 16);
  snap.erase(snap.end() - 5, snap.end());  // the title reads 11 of its 16 bytes
  run_frames(2);
  for (int i = 0; i < 16; i++) s_extra[i] = (uint8_t)(0x90 + i);
  const LiveMachine before = capture();
  EXPECT_EQ(load(snap), 0);
  expect_unchanged(before, "short extra state");
  for (int i = 0; i < 16; i++) EXPECT_EQ(s_extra[i], 0x90 + i) << i;
  EXPECT_EQ(s_after_loads, 0);
}

TEST_F(SnapshotFormatTest, PrecheckAndAcceptance) {
  const std::vector<uint8_t> snap = save();
  use_title(&kCheckingTitle);
  s_precheck_answer = false;
  EXPECT_EQ(RtlSaveSnapshotToMemory(nullptr, 0), 0u);
  EXPECT_EQ(load(snap), 0);
  EXPECT_EQ(RtlSaveSnapshot("x.sav"), 0);
  EXPECT_EQ(RtlLoadSnapshot("x.sav"), 0);
  EXPECT_FALSE(platform_file_exists("x.sav"));
  ASSERT_EQ(s_precheck_calls.size(), 4u);
  EXPECT_EQ(s_precheck_calls[0], "null:0");
  EXPECT_EQ(s_precheck_calls[1], "buffer:" + std::to_string(snap.size()));
  EXPECT_EQ(s_precheck_calls[2], "path:x.sav");

  s_precheck_answer = true;
  s_accept_answer = false;
  const LiveMachine before = capture();
  EXPECT_EQ(load(snap), 0);
  EXPECT_EQ(s_accept_length, snap.size());
  EXPECT_EQ(s_accept_flag, 1);
  expect_unchanged(before, "acceptance refused");
  s_accept_answer = true;
  EXPECT_EQ(load(snap), 1);
}

TEST_F(SnapshotFormatTest, GuardedSnapshotsRoundTrip) {
  const std::vector<uint8_t> plain = save();
  use_title(&kGuardedTitle);
  const size_t n = RtlSaveSnapshotToMemory(nullptr, 0);
  ASSERT_EQ(n, plain.size() + kSnapshotGuardOverhead);
  std::vector<uint8_t> guarded(n);
  ASSERT_EQ(RtlSaveSnapshotToMemory(guarded.data(), n), n);
  EXPECT_EQ(memcmp(guarded.data(), "RSGUARD\x01", 8), 0);
  EXPECT_EQ(memcmp(guarded.data() + 16, "korvalen-test", 13), 0);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), guarded.begin() + 48));
  EXPECT_EQ(load(guarded), 1);
  EXPECT_EQ(load(plain), 0);  // a plain snapshot once the title names an identity
  use_title(&kSnapshotTestTitle);
  EXPECT_EQ(load(guarded), 0);  // a guarded snapshot without an identity
  EXPECT_EQ(load(plain), 1);
}

TEST_F(SnapshotFormatTest, GuardedAndJudgedFilesAreReadWhole) {
  use_title(&kGuardedTitle);
  run_frames(2);
  ASSERT_EQ(RtlSaveSnapshot("g.sav"), 1);
  const std::vector<uint8_t> bytes = read_file_bytes("g.sav");
  EXPECT_EQ(memcmp(bytes.data(), "RSGUARD\x01", 8), 0);
  run_frames(2);
  ASSERT_EQ(RtlLoadSnapshot("g.sav"), 1);
  EXPECT_EQ(RtlSaveSnapshotToMemory(nullptr, 0), bytes.size());

  // A title with an acceptance rule sees the whole payload of a plain file.
  use_title(&kSnapshotTestTitle);
  ASSERT_EQ(RtlSaveSnapshot("p.sav"), 1);
  use_title(&kCheckingTitle);
  s_accept_length = 0;
  ASSERT_EQ(RtlLoadSnapshot("p.sav"), 1);
  EXPECT_EQ(s_accept_length, kV10Size);
}

TEST_F(SnapshotFormatTest, BlobsCarryNoHostPointer) {
  run_frames(3);
  const std::vector<uint8_t> snap = save();
  const void *live[] = {g_snes,         g_snes->apu, g_snes->ppu, g_snes->dma, g_snes->cart,
                        g_snes->cpuRegs, g_ram,      g_sram,      g_rom,       &g_cpu,
                        g_cpu.ram};
  for (const void *p : live) {
    const uintptr_t v = (uintptr_t)p;
    for (size_t i = 0; i + sizeof(v) <= snap.size(); i++)
      ASSERT_NE(memcmp(snap.data() + i, &v, sizeof(v)), 0) << "pointer " << p << " at " << i;
  }
}

TEST_F(SnapshotFormatTest, ThirtyTwoCharacterIdentityRefusesBoth) {
  use_title(&kGuardedTitle);
  std::vector<uint8_t> guarded(RtlSaveSnapshotToMemory(nullptr, 0));
  ASSERT_GT(guarded.size(), 0u);
  ASSERT_EQ(RtlSaveSnapshotToMemory(guarded.data(), guarded.size()), guarded.size());
  use_title(&kLongIdentityTitle);
  EXPECT_EQ(RtlSaveSnapshotToMemory(nullptr, 0), 0u);
  EXPECT_EQ(load(guarded), 0);
}

TEST_F(SnapshotFormatTest, DamagedPpuBlockTagFailsTheLoad) {
  run_frames(2);
  std::vector<uint8_t> snap = save();
  const size_t ppu = kLead + kCpuBlock + kApuSection + kDmaBlock;
  for (size_t at : {ppu, ppu + 4}) {
    std::vector<uint8_t> bad = snap;
    bad[at] ^= 0x01;
    const LiveMachine before = capture();
    EXPECT_EQ(load(bad), 0) << at - ppu;
    expect_unchanged(before, "PPU block tag");
  }
}

}  // namespace
