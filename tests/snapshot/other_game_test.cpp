// Snapshots name the cartridge image they were saved from: a state of
// another cartridge is refused by every way of loading one, before anything
// changes, with the same words each time; a state of this cartridge, and one
// written before snapshots named their cartridge, still load.
#include <cstring>
#include <string>
#include <vector>

#include "platform/crc32.h"
#include "platform/platform.h"
#include "runtime/beam_frame_driver.h"
#include "runtime/program_module.h"
#include "runtime/rtl_io.h"
#include "services/common_rtl.h"
#include "services/rollback.h"
#include "services/save_slots.h"
#include "services/snapshot.h"
#include "snapshot_fixture.h"
#include "snes/cart.h"
#include "snes/snes.h"
#include "support/rom_builder.h"
#include "support/test_files.h"

namespace {

bool accept_all(const uint8_t *, size_t, int) { return true; }

// A title with an acceptance rule: its files are read whole and loaded from
// memory, which must still name the file in its message.
const RtlGameInfo kJudgingTitle = [] {
  RtlGameInfo g = kSnapshotTestTitle;
  g.load_accept = accept_all;
  return g;
}();

std::vector<uint8_t> rom_file(const char *name) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(platform_read_file(test_rom_path(name), &bytes, 1 << 20)) << name;
  return bytes;
}

// The fixture's cartridge (8 KiB of save RAM) or a test cartridge by name.
std::vector<uint8_t> cartridge(const std::string &name) {
  return name == "snapshot cartridge" ? snapshot_test_cartridge() : rom_file(name.c_str());
}

// Work RAM and the CPU registers as one number, for the messages.
uint32_t ram_and_registers_digest() {
  uint32_t crc = crc32_update(0xFFFFFFFFu, g_ram, sizeof(g_ram));
  const SnesCpu &c = *g_snes->cpuRegs;
  const uint16_t regs[] = {c.A, c.X, c.Y, c.S, c.PC, c.D, c.PB, c.DB};
  return ~crc32_update(crc, regs, sizeof(regs));
}

class OtherGameTest : public SnapshotMachineTest {
 protected:
  void TearDown() override {
    use_title(&kSnapshotTestTitle);
    SnapshotMachineTest::TearDown();
  }
  // A fresh machine on the cartridge, run for some frames.
  void boot(const std::vector<uint8_t> &rom, int frames) {
    rom_ = rom;
    testing::internal::CaptureStdout();
    Snes *snes = SnesInit(rom_.data(), rom_.size());
    testing::internal::GetCapturedStdout();
    ASSERT_NE(snes, nullptr);
    snes_beam_frame_driver_reset();
    run_frames(frames);
  }
  // A rollback blob of the live machine.
  std::vector<uint8_t> rollback_blob() {
    std::vector<uint8_t> blob(RtlRollbackSnapshotBound());
    const size_t n = RtlRollbackSaveToMemory(blob.data(), blob.size());
    EXPECT_GT(n, 0u);
    blob.resize(n);
    return blob;
  }
};

struct Pair {
  const char *saved_on;
  const char *loaded_into;
};

// Each way of loading a state: its result and what it printed.
struct Attempt {
  const char *what;
  int (*load)(const std::vector<uint8_t> &snap, const std::vector<uint8_t> &blob);
  const char *printed;  // standard output, exactly
};

TEST_F(OtherGameTest, AnotherCartridgesStateIsRefusedAndChangesNothing) {
  const Pair pairs[] = {
      {"pad_echo", "io_cart"},             // the same sizes: without the record it would load
      {"snapshot cartridge", "pad_echo"},  // save RAM in the state, none in the machine
      {"pad_echo", "snapshot cartridge"},
  };
  const Attempt attempts[] = {
      {"memory", [](const std::vector<uint8_t> &s, const std::vector<uint8_t> &) {
         return RtlLoadSnapshotFromMemory(s.data(), s.size());
       },
       "[snapshot] this state was saved by another game\n"},
      {"file", [](const std::vector<uint8_t> &, const std::vector<uint8_t> &) { return RtlLoadSnapshot("other.sav"); },
       "Save file other.sav: this state was saved by another game\n"},
      {"slot", [](const std::vector<uint8_t> &, const std::vector<uint8_t> &) { return RtlSaveLoad(0, 3); },
       "*** Loading slot 3: saves/save3.sav\nSave file saves/save3.sav: this state was saved by another game\n"},
      {"file read whole", [](const std::vector<uint8_t> &, const std::vector<uint8_t> &) {
         g_rtl_game_info = &kJudgingTitle;
         const int r = RtlLoadSnapshot("other.sav");
         g_rtl_game_info = &kSnapshotTestTitle;
         return r;
       },
       "Save file other.sav: this state was saved by another game\n"},
      {"rollback", [](const std::vector<uint8_t> &, const std::vector<uint8_t> &b) {
         return RtlRollbackLoadFromMemory(b.data(), b.size());
       },
       "[snapshot] this state was saved by another game\n"},
      {"rollback unkept", [](const std::vector<uint8_t> &, const std::vector<uint8_t> &b) {
         return rtl_snapshot_load_for_rollback_unkept(b.data(), b.size() - kRtlRollbackTail);
       },
       "[snapshot] this state was saved by another game\n"},
  };
  for (const Pair &p : pairs) {
    SCOPED_TRACE(std::string(p.saved_on) + " into " + p.loaded_into);
    boot(cartridge(p.saved_on), 5);
    const std::vector<uint8_t> snap = save();
    const std::vector<uint8_t> blob = rollback_blob();
    ASSERT_TRUE(write_file_bytes("other.sav", snap));
    testing::internal::CaptureStdout();
    const int slot_saved = RtlSaveLoad(1, 3);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(slot_saved, 1);

    boot(cartridge(p.loaded_into), 3);
    uint32_t saved_crc = 0;
    memcpy(&saved_crc, snap.data() + 12, 4);
    ASSERT_NE(saved_crc, g_snes->cart->romCrc32);
    for (const Attempt &a : attempts) {
      SCOPED_TRACE(a.what);
      run_frames(1);
      const LiveMachine before = capture();
      const uint32_t digest = ram_and_registers_digest();
      testing::internal::CaptureStdout();
      const int loaded = a.load(snap, blob);
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(loaded, 0);
      EXPECT_EQ(out, a.printed);
      EXPECT_STREQ(rtl_snapshot_load_refusal(), kRtlSnapshotOtherGame);
      EXPECT_EQ(ram_and_registers_digest(), digest);
      expect_unchanged(before, a.what);
    }
    // The machine plays on from where it was.
    const std::vector<uint8_t> own = save();
    ASSERT_EQ(RtlLoadSnapshotFromMemory(own.data(), own.size()), 1);
    EXPECT_EQ(rtl_snapshot_load_refusal(), nullptr);
  }
}

// A state of the cartridge the machine runs loads in every way, also into a
// machine started afresh, and so does one without the cartridge record (as
// every snapshot was written before the record existed).
TEST_F(OtherGameTest, ThisCartridgesStatesAndOlderOnesLoad) {
  for (const char *name : {"pad_echo", "io_cart", "snapshot cartridge"}) {
    SCOPED_TRACE(name);
    boot(cartridge(name), 6);
    const std::vector<uint8_t> snap = save();
    ASSERT_EQ(memcmp(snap.data() + 8, "CART", 4), 0);
    std::vector<uint8_t> older = snap;
    older.erase(older.begin() + 8, older.begin() + 8 + kRtlSnapshotCartRecordSize);
    ASSERT_TRUE(write_file_bytes("this.sav", snap));
    ASSERT_TRUE(write_file_bytes("older.sav", older));

    boot(cartridge(name), 2);
    ASSERT_EQ(RtlLoadSnapshotFromMemory(snap.data(), snap.size()), 1);
    EXPECT_EQ(save(), snap);
    run_frames(2);
    testing::internal::CaptureStdout();
    EXPECT_EQ(RtlLoadSnapshot("this.sav"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(save(), snap);
    for (const char *how : {"memory", "file"}) {
      SCOPED_TRACE(how);
      run_frames(2);
      const int loaded = strcmp(how, "memory") == 0 ? RtlLoadSnapshotFromMemory(older.data(), older.size())
                                                    : RtlLoadSnapshot("older.sav");
      ASSERT_EQ(loaded, 1);
      EXPECT_EQ(save(), snap) << "the older state is the same machine";
    }
  }
}

}  // namespace
