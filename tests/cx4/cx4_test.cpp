// The Cx4 on its own: the computed data ROM and the optional file check, the
// CPU's window onto RAM and registers, the HG51B instructions (hand-encoded
// programs in a test ROM), the cache pages, DMA and its lock, the clock ratio
// and the snapshot blocks.
//
// Sections, in file order: data ROM; the CPU's window; the processor; cache
// loads and DMA; clock; snapshot.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/env_switches.h"
#include "platform/state_stream.h"
#include "snes/cart.h"
#include "snes/cx4.h"
#include "support/test_files.h"

namespace {

// The data ROM as a 3072-byte file: 1024 little-endian 24-bit entries.
std::vector<uint8_t> data_file_of(const Cx4 *c) {
  std::vector<uint8_t> f(3072);
  for (int i = 0; i < 1024; i++) {
    f[3 * i] = (uint8_t)c->dataRom[i];
    f[3 * i + 1] = (uint8_t)(c->dataRom[i] >> 8);
    f[3 * i + 2] = (uint8_t)(c->dataRom[i] >> 16);
  }
  return f;
}

class Cx4Test : public testing::Test {
 protected:
  void SetUp() override {
    env_switch_set(kEnvCx4Rom, nullptr);
    rom_.assign(0x10000, 0);
    sram_.assign(8192, 0);
    chip_ = cx4_create(rom_.data(), (uint32_t)rom_.size(), sram_.data(), (uint32_t)sram_.size());
    ASSERT_NE(chip_, nullptr);
    cx4_synthesize_data_rom(chip_);
  }
  void TearDown() override {
    cx4_destroy(chip_);
    env_switch_forget(kEnvCx4Rom);
  }

  void w(uint16_t addr, uint8_t v) { cx4_write(chip_, addr, v); }
  uint8_t r(uint16_t addr) { return cx4_read(chip_, addr); }
  void w24(uint16_t addr, uint32_t v) {
    w(addr, (uint8_t)v);
    w(addr + 1, (uint8_t)(v >> 8));
    w(addr + 2, (uint8_t)(v >> 16));
  }
  // Words at a ROM offset (the chip reads ROM offset 0 at $00:8000 with the
  // LoROM configuration).
  void put_words(uint32_t offset, const std::vector<uint16_t> &words) {
    for (size_t i = 0; i < words.size(); i++) {
      rom_[offset + 2 * i] = (uint8_t)words[i];
      rom_[offset + 2 * i + 1] = (uint8_t)(words[i] >> 8);
    }
  }
  // Starts the processor on page `page` of the program at $00:8000.
  void start(uint8_t pc = 0, uint16_t page = 0) {
    w(0x7F52, 0);
    w24(0x7F49, 0x008000);
    w(0x7F4D, (uint8_t)page);
    w(0x7F4E, (uint8_t)(page >> 8));
    w(0x7F4F, pc);
  }
  void run(uint64_t master = 2000000) {
    t_ += master;
    cx4_sync(chip_, t_);
  }

  std::vector<uint8_t> rom_, sram_;
  Cx4 *chip_ = nullptr;
  uint64_t t_ = 0;
};

// ---- data ROM -------------------------------------------------------------------

TEST_F(Cx4Test, DataRomHoldsTheTellingRows) {
  struct Row {
    int index;
    uint32_t value;
  };
  const Row rows[] = {
      {0, 0xFFFFFF},    {1, 0x800000},    {3, 2796202},  {255, 0x8080},   {256, 0},
      {257, 0x100000},  {260, 0x200000},  {511, 16744415}, {512, 0},      {576, 11863283},
      {640, 0},         {704, 2796202},   {768, 0},      {769, 804},      {832, 0x010000},
      {896, 0xFFFFFF},  {960, 11863283},
  };
  for (const Row &row : rows) EXPECT_EQ(chip_->dataRom[row.index], row.value) << "entry " << row.index;
  for (int i = 0; i < 1024; i++) ASSERT_LE(chip_->dataRom[i], 0xFFFFFFu) << i;
  // Entry 832 is set although the floating value floors one lower.
  EXPECT_EQ((uint32_t)std::floor(std::tan(64 * 3.14159265358979323846 / 256) * 65536.0), 65535u);
  EXPECT_EQ(cx4_firmware_loaded(chip_), 1);
}

TEST_F(Cx4Test, RdromBeforeTheDataRomWarnsOnceAndReadsZero) {
  Cx4 *bare = cx4_create(rom_.data(), (uint32_t)rom_.size(), nullptr, 0);
  ASSERT_NE(bare, nullptr);
  put_words(0, {0x7403, 0x7403, 0x7600, 0xFC00});
  Cx4 *keep = chip_;
  chip_ = bare;
  testing::internal::CaptureStderr();
  start();
  run();
  const std::string err = testing::internal::GetCapturedStderr();
  chip_ = keep;
  EXPECT_EQ(count_of(err, "[cx4] RDROM executed before the HG51B S169 data ROM was initialized"), 1u) << err;
  EXPECT_EQ(bare->r.rom, 0u);
  EXPECT_EQ(cx4_rdrom_hits(bare), 3u);
  EXPECT_EQ(cx4_rdrom_distinct(bare), 2u);
  EXPECT_EQ(cx4_rdrom_block_hits(bare, 0), 2u);
  EXPECT_EQ(cx4_rdrom_block_hits(bare, 2), 1u);
  EXPECT_EQ(cx4_rdrom_block_hits(bare, 4), 0u);
  uint32_t lo = 9, hi = 9;
  cx4_rdrom_index_range(bare, &lo, &hi);
  EXPECT_EQ(lo, 3u);
  EXPECT_EQ(hi, 0x200u);
  cx4_destroy(bare);
}

class Cx4FileTest : public Cx4Test {
 protected:
  void SetUp() override {
    Cx4Test::SetUp();
    ASSERT_FALSE(dir_.path.empty());
    ASSERT_EQ(chdir(dir_.path.c_str()), 0);
    good_ = data_file_of(chip_);
  }
  // Loads with the given ROM path and returns standard error.
  std::string load(const char *rom_path = nullptr) {
    memset(chip_->dataRom, 0, sizeof chip_->dataRom);
    chip_->dataRomReady = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(cx4_load_firmware(chip_, rom_path), 1);
    return testing::internal::GetCapturedStderr();
  }
  CwdGuard cwd_;
  TempDir dir_{"cx4"};
  std::vector<uint8_t> good_;
};

TEST_F(Cx4FileTest, WithoutAFileTheTableIsComputed) {
  const std::string err = load();
  EXPECT_NE(err.find("[cx4] data ROM synthesized from closed forms (no cx4.rom present to cross-check "
                     "against; none is required)\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(data_file_of(chip_), good_);
  EXPECT_EQ(cx4_load_firmware(nullptr, nullptr), 0);
}

TEST_F(Cx4FileTest, A3071ByteFileIsIgnoredAndTheComputedTableStays) {
  std::vector<uint8_t> shortf(good_.begin(), good_.end() - 1);
  shortf[0] = 0x12;
  ASSERT_TRUE(write_file_bytes("cx4.rom", shortf));
  const std::string err = load();
  EXPECT_NE(err.find("[cx4] cx4.rom is 3071 bytes, expected 3072 \xE2\x80\x94 ignoring\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find("synthesized from closed forms"), std::string::npos) << err;
  EXPECT_EQ(data_file_of(chip_), good_);
}

TEST_F(Cx4FileTest, AnEqualFileIsVerified) {
  ASSERT_TRUE(write_file_bytes("cx4.rom", good_));
  const std::string err = load();
  EXPECT_EQ(err, "[cx4] data ROM synthesis VERIFIED bit-exact against cx4.rom (1024/1024)\n");
}

TEST_F(Cx4FileTest, AFileDifferingInOneEntryIsReportedAndUsed) {
  std::vector<uint8_t> f = good_;
  f[3 * 100] ^= 0x01;
  ASSERT_TRUE(write_file_bytes("cx4.rom", f));
  const std::string err = load();
  EXPECT_NE(err.find("1 of 1024 entries differ from cx4.rom"), std::string::npos) << err;
  EXPECT_NE(err.find("index 100"), std::string::npos) << err;
  EXPECT_EQ(chip_->dataRom[100], (0x800000u / 100) ^ 1u);
  EXPECT_EQ(data_file_of(chip_), f);
}

TEST_F(Cx4FileTest, CandidatesAreTriedInOrder) {
  std::vector<uint8_t> marked = good_;
  marked[3 * 7] ^= 0x40;
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(mkdir("firmware", 0755), 0);
  struct Case {
    const char *what;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    const char *env;
    const char *rom_path;
    bool marked_used;
    const char *mentioned;
  };
  const std::vector<uint8_t> wrong(100, 0);
  const Case cases[] = {
      {"environment first", {{"sub/mine.bin", marked}, {"cx4.rom", good_}}, "sub/mine.bin", nullptr, true,
       "sub/mine.bin"},
      {"empty environment skipped", {{"cx4.rom", marked}}, "", nullptr, true, "differ from cx4.rom"},
      {"wrong size falls through", {{"cx4.rom", wrong}, {"cx4.data.rom", marked}}, nullptr, nullptr, true,
       "cx4.rom is 100 bytes"},
      {"firmware directory", {{"firmware/cx4.rom", marked}}, nullptr, nullptr, true, "firmware/cx4.rom"},
      {"beside the ROM", {{"sub/cx4.rom", marked}}, nullptr, "sub/game.sfc", true, "sub/cx4.rom"},
      {"ROM path too long", {{"sub/cx4.rom", marked}}, nullptr, nullptr, false, "synthesized"},
  };
  const std::string long_path = "sub/" + std::string(1004, 'x');  // 1008 characters
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const char *f : {"cx4.rom", "cx4.data.rom", "firmware/cx4.rom", "sub/cx4.rom", "sub/mine.bin"})
      unlink(f);
    for (const auto &f : c.files) ASSERT_TRUE(write_file_bytes(f.first, f.second));
    env_switch_set(kEnvCx4Rom, c.env);
    const bool too_long = std::string(c.what) == "ROM path too long";
    const std::string err = load(too_long ? long_path.c_str() : c.rom_path);
    EXPECT_NE(err.find(c.mentioned), std::string::npos) << err;
    EXPECT_EQ(data_file_of(chip_) == marked, c.marked_used) << err;
  }
}

TEST_F(Cx4FileTest, ADirectoryInTheFilesPlaceIsSkipped) {
  ASSERT_EQ(mkdir("cx4.rom", 0755), 0);
  const std::string err = load();
  EXPECT_NE(err.find("[cx4] cx4.rom cannot be read"), std::string::npos) << err;
  EXPECT_NE(err.find("synthesized from closed forms"), std::string::npos) << err;
  EXPECT_EQ(data_file_of(chip_), good_);
}

// ---- the CPU's window ---------------------------------------------------------------

TEST_F(Cx4Test, RamIsSharedAtBothWindowsAndEndsAt3072) {
  w(0x6000, 0x11);
  EXPECT_EQ(r(0x7000), 0x11);
  w(0x7BFF, 0x22);
  EXPECT_EQ(r(0x6BFF), 0x22);
  EXPECT_EQ(chip_->ram[0xBFF], 0x22);
  EXPECT_EQ(cx4_ram_ptr(chip_, 0x6123), &chip_->ram[0x123]);
  EXPECT_EQ(cx4_ram_ptr(chip_, 0x7123), &chip_->ram[0x123]);
  EXPECT_EQ(cx4_ram_ptr(chip_, 0x6C00), nullptr);
  EXPECT_EQ(cx4_ram_ptr(chip_, 0x5FFF), nullptr);
  EXPECT_EQ(cx4_ram_ptr(chip_, 0x8000), nullptr);
  EXPECT_EQ(r(0x5FFF), 0);
  EXPECT_EQ(r(0x8000), 0);
}

TEST_F(Cx4Test, WindowAliasesReachTheSameRegisters) {
  w(0x6F40, 0x5A);  // DMA source byte 0
  EXPECT_EQ(r(0x7F40), 0x5A);
  EXPECT_EQ(chip_->io.dmaSource & 0xFF, 0x5Au);
  w(0x7F80, 0x01);  // GPR0 byte 0
  w(0x7FC1, 0x02);  // GPR0 byte 1 through the repeat
  w(0x7F85, 0x03);  // GPR1 byte 2
  EXPECT_EQ(chip_->r.gpr[0], 0x0201u);
  EXPECT_EQ(chip_->r.gpr[1], 0x030000u);
  EXPECT_EQ(r(0x7FC5), 0x03);
  EXPECT_EQ(r(0x6F81), 0x02);
}

TEST_F(Cx4Test, WindowFieldsReadBackAsWritten) {
  struct Field {
    uint16_t addr;
    uint8_t write, read;
  };
  const Field fields[] = {
      {0x7F43, 0x34, 0x34}, {0x7F44, 0x12, 0x12}, {0x7F4C, 0xFF, 0x03}, {0x7F4E, 0xFF, 0x7F},
      {0x7F50, 0xFF, 0x77}, {0x7F52, 0xFE, 0x00}, {0x7F60, 0x9C, 0x9C}, {0x7F7F, 0x9D, 0x9D},
      {0x7F58, 0xAA, 0x00}, {0x7F5A, 0xAA, 0x00}, {0x7FB0, 0x44, 0x00}, {0x7C00, 0x44, 0x00},
  };
  for (const Field &f : fields) {
    w(f.addr, f.write);
    EXPECT_EQ(r(f.addr), f.read) << std::hex << f.addr;
  }
  EXPECT_EQ(chip_->io.dmaLength, 0x1234);
  EXPECT_EQ(chip_->io.ramWait, 7);
  EXPECT_EQ(chip_->io.romWait, 7);
}

TEST_F(Cx4Test, CreatedAndResetHalted) {
  EXPECT_EQ(chip_->io.halt, 1);
  EXPECT_EQ(chip_->io.romConfig, 1);
  EXPECT_EQ(r(0x7F50), 0x33);
  EXPECT_EQ(r(0x7F53), 0x00);  // status: halted, idle
  chip_->ram[5] = 9;
  chip_->r.a = 7;
  chip_->irqLine = 1;
  w(0x7F52, 0);
  cx4_reset(chip_);
  EXPECT_EQ(chip_->ram[5], 0);
  EXPECT_EQ(chip_->r.a, 0u);
  EXPECT_EQ(chip_->irqLine, 0);
  EXPECT_EQ(chip_->io.romConfig, 1);
  EXPECT_EQ(chip_->dataRom[3], 2796202u);  // the data ROM stays
}

TEST_F(Cx4Test, IFlagAndIrqLineClearDifferently) {
  put_words(0, {0xFC00});
  start();
  run();
  ASSERT_EQ(cx4_irq_pending(chip_), 1);
  EXPECT_EQ(r(0x7F5E) & 0x02, 0x02);  // $7F5E reads the status
  EXPECT_EQ(r(0x7F5E), r(0x7F53));
  w(0x7F5E, 0);
  EXPECT_EQ(r(0x7F5E) & 0x02, 0);
  EXPECT_EQ(cx4_irq_pending(chip_), 1);  // the line stays
  chip_->r.i = 1;
  w(0x7F51, 0x01);
  EXPECT_EQ(chip_->r.i, 0);
  EXPECT_EQ(cx4_irq_pending(chip_), 0);
  // With IRQ disabled a halt raises nothing.
  start();
  run();
  EXPECT_EQ(cx4_irq_pending(chip_), 0);
  EXPECT_EQ(cx4_irq_pending(nullptr), 0);
}

TEST_F(Cx4Test, SuspendShowsInTheStatusAndEnds) {
  w(0x7F55, 0);
  EXPECT_EQ(r(0x7F53) & 0x01, 0x01);
  run(100);
  EXPECT_EQ(r(0x7F53) & 0x01, 0x01);  // no duration: stays until ended
  w(0x7F5D, 0);
  EXPECT_EQ(r(0x7F53) & 0x01, 0);
  w(0x7F57, 0);  // 64 cycles
  EXPECT_EQ(chip_->io.suspendDuration, 64u);
  run(100);
  EXPECT_EQ(chip_->io.suspendEnable, 0);
}

// ---- the processor ----------------------------------------------------------------

struct InsnCase {
  const char *what;
  std::vector<uint16_t> words;  // a halt follows
  uint32_t a;
  int n, z, c, v;  // -1: not checked
};

class Cx4InsnTable : public Cx4Test, public testing::WithParamInterface<InsnCase> {};

TEST_P(Cx4InsnTable, ComputesTheAccumulator) {
  const InsnCase &k = GetParam();
  std::vector<uint16_t> words = k.words;
  words.push_back(0xFC00);
  put_words(0, words);
  start();
  run();
  ASSERT_EQ(chip_->io.halt, 1) << k.what;
  EXPECT_EQ(chip_->r.a, k.a) << k.what << std::hex << " got " << chip_->r.a;
  if (k.n >= 0) {
    EXPECT_EQ(chip_->r.n, k.n) << k.what;
  }
  if (k.z >= 0) {
    EXPECT_EQ(chip_->r.z, k.z) << k.what;
  }
  if (k.c >= 0) {
    EXPECT_EQ(chip_->r.c, k.c) << k.what;
  }
  if (k.v >= 0) {
    EXPECT_EQ(chip_->r.v, k.v) << k.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cx4InsnTable,
    testing::Values(
        InsnCase{"load immediate", {0x6412}, 0x12, -1, -1, -1, -1},
        InsnCase{"add wraps with carry", {0x6051, 0x8401}, 0, 0, 1, 1, 0},
        InsnCase{"add overflows", {0x6057, 0x8401}, 0x800000, 1, 0, 0, 1},
        InsnCase{"imm minus A borrows", {0x6405, 0x8C03}, 0xFFFFFE, 1, 0, 0, 1},
        InsnCase{"A shifted by 8 minus imm", {0x6401, 0x9602}, 0xFE, 0, 0, 1, 0},
        InsnCase{"register minus A", {0x6401, 0x8851}, 0xFFFFFE, 1, 0, 1, -1},
        InsnCase{"compare leaves A", {0x6405, 0x5405}, 5, 0, 1, 1, 0},
        InsnCase{"compare register", {0x6405, 0x4858}, 5, 0, 0, 1, -1},
        InsnCase{"sign extend from bit 7", {0x6480, 0x5900}, 0xFFFF80, 1, 0, -1, -1},
        InsnCase{"sign extend from bit 15", {0x6058, 0x5A00}, 0xFF8000, 1, 0, -1, -1},
        InsnCase{"xnor immediate", {0x640F, 0xA4F0}, 0xFFFF00, 1, 0, -1, -1},
        InsnCase{"and immediate", {0x6051, 0xB4F0}, 0xF0, 0, 0, -1, -1},
        InsnCase{"or immediate", {0x6410, 0xBC01}, 0x11, -1, -1, -1, -1},
        InsnCase{"xor register", {0x64FF, 0xA853}, 0xFF00FF, 1, 0, -1, -1},
        InsnCase{"logic keeps the carry", {0x6051, 0x8401, 0xBC01}, 1, 0, 0, 1, -1},
        InsnCase{"shift right", {0x6480, 0xC404}, 8, -1, -1, -1, -1},
        InsnCase{"shift right by 25 is none", {0x6480, 0xC419}, 0x80, -1, -1, -1, -1},
        InsnCase{"arithmetic shift", {0x6056, 0xCC04}, 0xF80000, 1, 0, -1, -1},
        InsnCase{"arithmetic shift by 24", {0x6056, 0xCC18}, 0xFFFFFF, -1, -1, -1, -1},
        InsnCase{"arithmetic shift by 25 is none", {0x6056, 0xCC19}, 0x800000, -1, -1, -1, -1},
        InsnCase{"rotate right", {0x6401, 0xD401}, 0x800000, 1, -1, -1, -1},
        InsnCase{"rotate by 24 is none", {0x6401, 0xD418}, 1, -1, -1, -1, -1},
        InsnCase{"shift left", {0x6401, 0xDC17}, 0x800000, 1, 0, -1, -1},
        InsnCase{"shift left by 25 is none", {0x6401, 0xDC19}, 1, -1, -1, -1, -1},
        InsnCase{"shift left by register", {0x6403, 0xE060, 0x6401, 0xD860}, 8, -1, -1, -1, -1},
        InsnCase{"multiply immediate signed, high", {0x6051, 0x9C05, 0x6001}, 0xFFFFFF, -1, -1, -1, -1},
        InsnCase{"multiply immediate signed, low", {0x6051, 0x9C05, 0x6002}, 0xFFFFFB, -1, -1, -1, -1},
        InsnCase{"multiply register", {0x6057, 0x9857, 0x6001}, 0x3FFFFF, -1, -1, -1, -1},
        InsnCase{"exchange with a GPR", {0x6407, 0xF003}, 0, -1, -1, -1, -1},
        InsnCase{"exchange back", {0x6407, 0xF003, 0x6409, 0xF003}, 7, -1, -1, -1, -1},
        InsnCase{"clear", {0x6407, 0xF800}, 0, -1, -1, -1, -1},
        InsnCase{"jump", {0x6401, 0x0805, 0x6402, 0x6403, 0x6404, 0x8401}, 2, -1, -1, -1, -1},
        InsnCase{"jump if zero taken", {0x6401, 0x5401, 0x0C06, 0x6402, 0x6403, 0x6404, 0x8401}, 2, -1, -1, -1, -1},
        InsnCase{"jump if zero not taken", {0x6401, 0x5402, 0x0C06, 0x6402, 0x6403, 0x6404, 0x8401}, 5, -1, -1,
                 -1, -1},
        InsnCase{"skip when Z is 1", {0x6401, 0x5401, 0x2601, 0x6409, 0x8401}, 2, -1, -1, -1, -1},
        InsnCase{"no skip when the flag differs", {0x6401, 0x5401, 0x2600, 0x6409, 0x8401}, 10, -1, -1, -1, -1},
        InsnCase{"call and return", {0x6401, 0x2805, 0x8401, 0xFC00, 0x0000, 0x8410, 0x3C00}, 0x12, -1, -1,
                 -1, -1},
        InsnCase{"RAM bytes through the RAM register",
                 {0x6412, 0xE00C, 0x6405, 0xE800, 0xF800, 0x6405, 0x6900, 0x600C}, 0x1200, -1, -1, -1, -1},
        InsnCase{"RDROM immediate", {0x7403, 0x6008}, 2796202, -1, -1, -1, -1},
        InsnCase{"RDROM by A", {0x6401, 0x7000, 0x6008}, 0x800000, -1, -1, -1, -1},
        InsnCase{"page register halves", {0x7C34, 0x7D12, 0x6028}, 0x1234, -1, -1, -1, -1},
        InsnCase{"page register from a GPR", {0x6455, 0xE061, 0x6301, 0x6028}, 0x55, -1, -1, -1, -1},
        InsnCase{"MAR increments", {0x6607, 0x4000, 0x6013}, 8, -1, -1, -1, -1},
        InsnCase{"constants", {0x605E}, 0x000100, -1, -1, -1, -1}),
    [](const testing::TestParamInfo<InsnCase> &info) {
      std::string s;
      for (const char *p = info.param.what; *p; p++) s += isalnum((unsigned char)*p) ? *p : '_';
      return s;
    });

TEST_F(Cx4Test, BusReadFindsTheRomByte) {
  rom_[0x1F0] = 0xA5;
  put_words(0, {0x6481, 0xDC08, 0x84F0, 0xE013, 0x602E, 0x1C00, 0x6003, 0xFC00});
  start();
  run();
  EXPECT_EQ(chip_->r.a, 0xA5u);
  EXPECT_EQ(chip_->r.mdr, 0xA5u);
}

TEST_F(Cx4Test, BusWriteReachesSaveRam) {
  // MAR = $700010, MDR = $99, a write through register $2F, then wait.
  put_words(0, {0x6470, 0xDC10, 0x8410, 0xE013, 0x6599, 0xE02F, 0x1C00, 0xFC00});
  start();
  run();
  EXPECT_EQ(sram_[0x10], 0x99);
}

TEST_F(Cx4Test, ChipRamIndicesAbove3071WrapDown) {
  // RAM register = $77; A = $C05; chip RAM[A] = low byte; then the DPR form.
  put_words(0, {0x6477, 0xE00C, 0x640C, 0xDC08, 0x8405, 0xE800, 0x6433, 0xE00C, 0x6410, 0xE01C, 0xEC05,
                0xFC00});
  start();
  run();
  EXPECT_EQ(chip_->ram[0x805], 0x77);
  EXPECT_EQ(chip_->ram[0x15], 0x33);
  EXPECT_EQ(r(0x6015), 0x33);
}

TEST_F(Cx4Test, RunningOffPageZeroContinuesOnThePageRegistersPage) {
  // From PC $FD: P = 1, A = 7, A += 1; then page 1 of the program: A += 1, halt.
  std::vector<uint16_t> page0(256, 0);
  page0[0xFD] = 0x6701;
  page0[0xFE] = 0x6407;
  page0[0xFF] = 0x8401;
  put_words(0, page0);
  put_words(0x200, {0x8401, 0xFC00});
  w(0x7F48, 1);  // page 1 current, so the first load fills page 0
  start(0xFD);
  run();
  EXPECT_EQ(chip_->io.halt, 1);
  EXPECT_EQ(chip_->r.a, 9u);
  EXPECT_EQ(chip_->r.pb, 1);
  EXPECT_EQ(cx4_irq_pending(chip_), 1);
}

TEST_F(Cx4Test, RunningOffPageZeroHaltsWhenPageOneIsLocked) {
  std::vector<uint16_t> page0(256, 0);
  page0[0xFE] = 0x6407;
  page0[0xFF] = 0x8401;
  put_words(0, page0);
  w(0x7F4C, 0x02);
  start(0xFE);
  run();
  EXPECT_EQ(chip_->io.halt, 1);
  EXPECT_EQ(chip_->r.a, 8u);
  EXPECT_EQ(cx4_irq_pending(chip_), 1);
  EXPECT_EQ(chip_->r.i, 1);
}

TEST_F(Cx4Test, BothPagesLockedAndMissingHalts) {
  put_words(0x400, {0x6407, 0xFC00});
  w(0x7F4C, 0x03);
  start(0, 2);  // page 2 is in neither cache page
  run();
  EXPECT_EQ(chip_->io.halt, 1);
  EXPECT_EQ(chip_->r.a, 0u);
  EXPECT_EQ(cx4_irq_pending(chip_), 1);
  EXPECT_EQ(cx4_instructions_executed(chip_), 0u);
}

TEST_F(Cx4Test, FarCallReachesThePageRegistersPageAndReturnBringsPbBack) {
  // Page 0: P = 1, far call to PC 3, halt. Page 1: A = 5, return.
  put_words(0, {0x6701, 0x2A03, 0xFC00});
  put_words(0x200, {0x0000, 0x0000, 0x0000, 0x6405, 0x3C00});
  start();
  run();
  EXPECT_EQ(chip_->io.halt, 1);
  EXPECT_EQ(chip_->r.a, 5u);
  EXPECT_EQ(chip_->r.pb, 0);
  EXPECT_EQ(chip_->r.pc, 3);  // past the halt
  EXPECT_EQ(chip_->stack[0], 0u);
  EXPECT_EQ(cx4_instructions_executed(chip_), 5u);
}

TEST_F(Cx4Test, TheRunRingKeepsTheNewest4096) {
  put_words(0, {0xFC00});
  for (int i = 0; i < kCx4RunRingSize + 1; i++) {
    start((uint8_t)(i & 0xFF), 0);
    run(2000);
  }
  std::vector<Cx4RunRecord> out(kCx4RunRingSize + 10);
  ASSERT_EQ(cx4_run_ring_copy(chip_, out.data(), (uint32_t)out.size()), (uint32_t)kCx4RunRingSize);
  EXPECT_EQ(out[0].run, 1u);
  EXPECT_EQ(out[0].pc, 1);
  EXPECT_EQ(out[kCx4RunRingSize - 1].run, (uint32_t)kCx4RunRingSize);
}

TEST_F(Cx4Test, RunsAreRecordedInTheRing) {
  put_words(0, {0xFC00});
  for (int i = 0; i < 3; i++) {
    start((uint8_t)0, (uint16_t)0);
    run();
  }
  EXPECT_EQ(cx4_run_ring_count(chip_), 3u);
  Cx4RunRecord out[2];
  ASSERT_EQ(cx4_run_ring_copy(chip_, out, 2), 2u);
  EXPECT_EQ(out[0].run, 1u);
  EXPECT_EQ(out[1].run, 2u);
  EXPECT_EQ(out[1].base, 0x008000u);
  EXPECT_EQ(cx4_run_ring_copy(chip_, nullptr, 2), 0u);
}

// ---- cache loads and DMA ----------------------------------------------------------------

TEST_F(Cx4Test, CacheLoadFromTheCpuFillsTheOtherPage) {
  put_words(0, {0x1234, 0x5678});
  w(0x7F52, 0);
  w24(0x7F49, 0x008000);
  w(0x7F48, 0);  // page 0 current; the load fills page 1
  EXPECT_TRUE(cx4_owns_bus(chip_));
  EXPECT_EQ(r(0x7F53) & 0xC0, 0xC0);
  run();
  EXPECT_FALSE(cx4_owns_bus(chip_));
  EXPECT_EQ(chip_->cache[1][0], 0x1234);
  EXPECT_EQ(chip_->cache[1][1], 0x5678);
  EXPECT_EQ(chip_->io.pageAddr[1], 0x008000u);
  EXPECT_EQ(r(0x7F48), 1);
}

TEST_F(Cx4Test, DmaCopiesRomIntoChipRam) {
  for (int i = 0; i < 16; i++) rom_[0x300 + i] = (uint8_t)(0xC0 + i);
  w(0x7F52, 0);
  w24(0x7F40, 0x008300);
  w(0x7F43, 16);
  w(0x7F44, 0);
  w24(0x7F45, 0x006020);
  EXPECT_TRUE(cx4_owns_bus(chip_));
  EXPECT_EQ(r(0x7F53) & 0xC0, 0xC0);
  run();
  for (int i = 0; i < 16; i++) EXPECT_EQ(chip_->ram[0x20 + i], 0xC0 + i) << i;
  EXPECT_EQ(chip_->ram[0x30], 0);
  EXPECT_FALSE(cx4_owns_bus(chip_));
  EXPECT_EQ(r(0x7F53) & 0xC0, 0);
}

TEST_F(Cx4Test, DmaWithinRomLocksTheChip) {
  w(0x7F52, 0);
  w24(0x7F40, 0x008300);
  w(0x7F43, 4);
  w(0x7F44, 0);
  w24(0x7F45, 0x008400);
  run();
  EXPECT_EQ(cx4_locked(chip_), 1);
  EXPECT_EQ(r(0x7F53) & 0x80, 0x80);  // busy: the DMA stays pending
  EXPECT_TRUE(cx4_owns_bus(chip_));
  run();
  EXPECT_EQ(cx4_locked(chip_), 1);  // only counts cycles
  EXPECT_EQ(chip_->owed, 0);
  w(0x7F53, 0);
  EXPECT_EQ(cx4_locked(chip_), 0);
  run();
  EXPECT_EQ(cx4_locked(chip_), 0);
  EXPECT_FALSE(cx4_owns_bus(chip_));
}

TEST_F(Cx4Test, DmaWithinSaveRamLocksTheChip) {
  w(0x7F52, 0);
  w24(0x7F40, 0x700000);
  w(0x7F43, 1);
  w24(0x7F45, 0x700100);
  run();
  EXPECT_EQ(cx4_locked(chip_), 1);
}

TEST_F(Cx4Test, VectorsComeFromTheChipWhileItOwnsTheBus) {
  Cart *cart = cart_init(nullptr);
  ASSERT_NE(cart, nullptr);
  std::vector<uint8_t> image(0x8000, 0);
  image[0x7FEA] = 0x11;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(cart_load(cart, kCartCx4, image.data(), (uint32_t)image.size(), 0));
  testing::internal::GetCapturedStderr();
  ASSERT_NE(cart->cx4, nullptr);
  EXPECT_EQ(cart->cx4->dataRom[3], 2796202u);
  cart_write(cart, 0x00, 0x7F6A, 0x77);  // vector byte $0A
  EXPECT_EQ(cart_read(cart, 0x00, 0xFFEA), 0x11);
  // A DMA within ROM keeps the bus.
  cart_write(cart, 0x00, 0x7F52, 0);
  cart_write(cart, 0x00, 0x6F40, 0x00);
  cart_write(cart, 0x00, 0x7F41, 0x80);
  cart_write(cart, 0x00, 0x7F43, 1);
  cart_write(cart, 0x00, 0x7F46, 0x90);
  cart_write(cart, 0x00, 0x7F47, 0x00);
  ASSERT_TRUE(cx4_owns_bus(cart->cx4));
  EXPECT_EQ(cart_read(cart, 0x00, 0xFFEA), 0x77);
  EXPECT_EQ(cart_read(cart, 0x80, 0xFFEA), 0x77);
  EXPECT_EQ(cart_read(cart, 0x00, 0xFFD3), cart_read(cart, 0x00, 0x7F53));
  EXPECT_EQ(cart_read(cart, 0x00, 0xFFD3) & 0xC0, 0xC0);
  EXPECT_EQ(cart_read(cart, 0x00, 0xFFC0), 0);
  EXPECT_EQ(cart_read(cart, 0x00, 0xFFD8), 0);
  EXPECT_EQ(cart_read(cart, 0x01, 0xFFEA), 0x11);  // only banks $00 and $80
  // $6F40 and $7F40 are one register from the CPU's side too.
  cart_write(cart, 0x00, 0x6F40, 0x3C);
  EXPECT_EQ(cart_read(cart, 0x00, 0x7F40), 0x3C);
  EXPECT_EQ(cart_read(cart, 0x80, 0x6F40), 0x3C);
  cart_free(cart);
}

// ---- clock ------------------------------------------------------------------------------

TEST_F(Cx4Test, TwentyMillionCyclesPerMasterSecond) {
  // A jump to itself: 3 cycles per instruction.
  put_words(0, {0x0800});
  start();
  // 1/8 s of master clock is exactly 2,500,000 chip cycles.
  const uint64_t eighth = kCx4MasterHz / 8;
  uint64_t t = 0;
  for (int i = 1; i <= 8; i++) {
    t = eighth * (uint64_t)i / 8;  // uneven pieces leave remainders
    cx4_sync(chip_, t);
  }
  EXPECT_EQ(chip_->remainder, 0u);
  // The first cache fill: 512 ROM bytes at 4 cycles.
  const int64_t cycles = 2048 + (int64_t)cx4_instructions_executed(chip_) * 3 + chip_->owed;
  EXPECT_EQ(cycles, 2500000);
  EXPECT_GT(chip_->owed, -3);
  EXPECT_LE(chip_->owed, 0);
  // A single master cycle owes nothing yet but keeps the remainder.
  cx4_sync(chip_, t + 1);
  EXPECT_EQ(chip_->remainder, 20000000u);
  // Time going back only moves the clock.
  cx4_sync(chip_, 5);
  EXPECT_EQ(chip_->clock, 5u);
}

TEST_F(Cx4Test, HaltedChipDropsTheOwedCycles) {
  run(1000000);
  EXPECT_EQ(chip_->owed, 0);
  EXPECT_EQ(cx4_instructions_executed(chip_), 0u);
}

// ---- snapshot ---------------------------------------------------------------------------

std::vector<uint8_t> save_of(Cx4 *c) {
  RtlStateStream n = rtl_stream_counter();
  cx4_saveload(c, &n);
  std::vector<uint8_t> out(n.position);
  RtlStateStream s = rtl_stream_memory_writer(out.data(), out.size());
  cx4_saveload(c, &s);
  EXPECT_FALSE(s.failed);
  return out;
}

bool load_into(Cx4 *c, const std::vector<uint8_t> &b) {
  RtlStateStream s = rtl_stream_memory_reader(b.data(), b.size());
  cx4_saveload(c, &s);
  return !s.failed;
}

// A chip in the middle of things: cache filled, registers set, a bus access
// and a DMA pending, an IRQ raised.
void busy_chip(Cx4Test *t, Cx4 *c) {
  (void)t;
  c->r.a = 0x123456;
  c->r.mul = 0xABCDEF012345ull;
  c->r.gpr[15] = 0xFEDCBA;
  c->r.pb = 0x7FFF;
  c->stack[0] = 0x7FFFFF;
  c->stack[7] = 0x000102;
  c->io.dmaPending = 1;
  c->io.dmaLength = 0xFFFF;
  c->io.busPending = 1;
  c->io.busCountdown = 8;
  c->io.busAddress = 0xFFFFFF;
  c->io.suspendDuration = 224;
  c->io.vectors[31] = 0xEE;
  c->irqLine = 1;
  c->owed = -1000;
  c->remainder = 21477271;
  c->cache[1][255] = 0xBEEF;
  c->ram[3071] = 0x42;
}

TEST_F(Cx4Test, SnapshotBlockIs4337BytesAndSavesLoadSaveIdentically) {
  put_words(0, {0x6412, 0xE00C, 0xFC00});
  start();
  run();
  busy_chip(this, chip_);
  const std::vector<uint8_t> a = save_of(chip_);
  ASSERT_EQ(a.size(), kCx4SnapshotBlockSize);
  ASSERT_EQ(a.size(), 4337u);
  // Layout spot checks: RAM after the cache, the register and I/O blocks.
  EXPECT_EQ(a[1024 + 3071], 0x42);
  EXPECT_EQ(a[1024 + 3072 + 8], 0x56);
  EXPECT_EQ(a[1024 + 3072 + 16], 0x45);
  EXPECT_EQ(a[1024 + 3072 + 112 + 63], 1);  // DMA pending
  EXPECT_EQ(a[4096 + 112 + 84 + 32], 1);    // IRQ line

  Cx4 *other = cx4_create(rom_.data(), (uint32_t)rom_.size(), sram_.data(), (uint32_t)sram_.size());
  ASSERT_TRUE(load_into(other, a));
  EXPECT_EQ(save_of(other), a);
  EXPECT_EQ(other->r.mul, 0xABCDEF012345ull);
  EXPECT_EQ(other->owed, -1000);
  cx4_destroy(other);

  // The clock travels on its own.
  chip_->clock = 0x0102030405060708ull;
  RtlStateStream n = rtl_stream_counter();
  cx4_saveload_clock(chip_, &n);
  EXPECT_EQ(n.position, 8u);
  uint8_t clock[8];
  RtlStateStream s = rtl_stream_memory_writer(clock, 8);
  cx4_saveload_clock(chip_, &s);
  chip_->clock = 0;
  RtlStateStream l = rtl_stream_memory_reader(clock, 8);
  cx4_saveload_clock(chip_, &l);
  EXPECT_EQ(chip_->clock, 0x0102030405060708ull);
  cx4_saveload(nullptr, &l);
  cx4_saveload(chip_, nullptr);
}

TEST_F(Cx4Test, OutOfRangeSnapshotFieldsFailTheLoadAndChangeNothing) {
  busy_chip(this, chip_);
  const std::vector<uint8_t> good = save_of(chip_);
  const size_t regs = 4096, io = 4096 + 112, stack = 4096 + 112 + 84, irq = stack + 32, owed = irq + 1,
               rem = owed + 8;
  struct Bad {
    const char *what;
    size_t at;
    std::vector<uint8_t> bytes;
  };
  const Bad bads[] = {
      {"PB of 16 bits", regs + 1, {0x80}},
      {"N flag 2", regs + 3, {2}},
      {"A of 25 bits", regs + 11, {1}},
      {"P of 16 bits", regs + 13, {0x80}},
      {"MUL of 49 bits", regs + 22, {0x01}},
      {"GPR15 of 25 bits", regs + 44 + 60 + 3, {1}},
      {"lock 2", io + 0, {2}},
      {"ROM wait 8", io + 36, {8}},
      {"suspend 225", io + 40, {225}},
      {"cache page 2", io + 45, {2}},
      {"page address of 25 bits", io + 51, {1}},
      {"page number of 16 bits", io + 61, {0x80}},
      {"bus countdown 9", io + 77, {9}},
      {"DMA target of 25 bits", io + 71, {1}},
      {"stack entry of 24 bits", stack + 2, {0x80}},
      {"IRQ line 2", irq, {2}},
      {"owed far ahead", owed + 4, {0x00, 0x01, 0, 0}},
      {"owed far behind", owed + 4, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"remainder at the divisor", rem, {0x98, 0xB8, 0x47, 0x01}},
  };
  Cx4 *target = cx4_create(rom_.data(), (uint32_t)rom_.size(), sram_.data(), (uint32_t)sram_.size());
  target->r.a = 0x777;
  const std::vector<uint8_t> before = save_of(target);
  for (const Bad &b : bads) {
    std::vector<uint8_t> s = good;
    for (size_t i = 0; i < b.bytes.size(); i++) s[b.at + i] = b.bytes[i];
    EXPECT_FALSE(load_into(target, s)) << b.what;
    EXPECT_EQ(save_of(target), before) << b.what;
  }
  // Every truncation fails and leaves the chip as it was.
  for (size_t cut : {size_t(0), size_t(1023), size_t(4095), size_t(4336)}) {
    std::vector<uint8_t> s(good.begin(), good.begin() + cut);
    EXPECT_FALSE(load_into(target, s)) << cut;
    EXPECT_EQ(save_of(target), before) << cut;
  }
  EXPECT_TRUE(load_into(target, good));
  cx4_destroy(target);
}

}  // namespace
