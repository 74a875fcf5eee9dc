// The bridge's rollback blob.

#include <algorithm>
#include <cstring>
#include <vector>

#include "bridge_fixture.h"
#include "runtime/rtl_io.h"

// Checks the bridge's saved state at the level of its bytes: what a save writes, which blobs a
// load takes or refuses, and what the resets leave standing. A typical test boots, saves a blob,
// edits it or lets the live state move on, loads, and compares a fresh save with the bytes it
// expects. Bridge state can outlast a test, so some tests save a blob first and give it to restore
// at the end.
class RollbackTest : public BridgeTest {};

static std::vector<uint8_t> save_blob() {
  // The 0xCC fill makes a byte that the save leaves unwritten stand out in the comparisons, where
  // a zero fill would hide it.
  std::vector<uint8_t> b(interp_bridge_rb_state_size(), 0xCC);
  interp_bridge_rb_state_save(b.data());
  return b;
}

TEST_F(RollbackTest, BlobIs584BytesStartingWithSRBI) {
  boot();
  EXPECT_EQ(interp_bridge_rb_state_size(), 584u);
  std::vector<uint8_t> b = save_blob();
  ASSERT_EQ(b.size(), 584u);
  EXPECT_EQ(memcmp(b.data(), "SRBI", 4), 0);
  // The OR is zero only when all four bytes are, so one leftover 0xCC fails the test. The next
  // field starts at offset 8.
  EXPECT_EQ(b[4] | b[5] | b[6] | b[7], 0);
}

TEST_F(RollbackTest, BlobRoundTripsTheStateAGuestRunChanged) {
  // A loop of writes and watched reads fills the epochs and the cache; the
  // deadline leaves interpreted time pending and sets the resume PC.
  Asm816 a(0x008000);
  // LDA $0010, INC $0012, LDA $0012, BRA. The INC gives the last read a new value on each pass,
  // which is what moves the progress epoch; $0010 keeps its value.
  a.label("loop").op16(0xAD, 0x0010).op16(0xEE, 0x0012).op16(0xAD, 0x0012).bra("loop");
  place(a);
  boot();
  setenv("TARVEX_LLE_APU_FLUSH_THRESH", "1000000", 1);
  interp_bridge_reload_switches();
  interp_bridge_set_master_deadline(g_cpu.master_clock + 5000);
  EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x008000), 1u);
  std::vector<uint8_t> snap = save_blob();
  InterpBridgeState st;
  memcpy(&st, snap.data(), sizeof(st));
  // The deadline can stop the loop at any of its instructions, $8000 to $8009, so the low byte is
  // masked off.
  EXPECT_EQ(st.carried.lle_resume_pc24 & 0xFFFF00u, 0x008000u);
  EXPECT_GT(st.carried.write_epoch, 0u);
  EXPECT_GT(st.carried.continuous_read_epoch, 0u);
  EXPECT_GT(st.carried.dynamic_progress_epoch, 0u);
  EXPECT_EQ(st.carried.lle_master_deadline, interp_bridge_master_deadline());
  const BridgeDynamicValue &slot = st.carried.dynamic_values[bridge_dynamic_slot(0x000012)];
  EXPECT_EQ(slot.valid, 1);
  EXPECT_EQ(slot.addr, 0x000012u);
  EXPECT_EQ(slot.value, g_ram[0x12]);

  // Run on, then roll back.
  interp_bridge_set_master_deadline(g_cpu.master_clock + 5000);
  interp_bridge_run_until_quiescent(&g_cpu, 0x008000);
  interp_bridge_set_master_deadline(0);
  EXPECT_NE(save_blob(), snap);
  // The blob carries the deadline too, so this load must also undo the 0 set just above for the
  // full comparison that follows to hold.
  EXPECT_EQ(interp_bridge_rb_state_load(snap.data()), 1);
  EXPECT_EQ(save_blob(), snap);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), st.carried.lle_resume_pc24);
  EXPECT_EQ(interp_bridge_apu_pending(), st.carried.apu_pending_master);
  unsetenv("TARVEX_LLE_APU_FLUSH_THRESH");
}

TEST_F(RollbackTest, LoadRestoresPendingApuTimeAndTheResumePc) {
  boot();
  InterpBridgeState st;
  // Starting from a saved state supplies the magic and in-range fields, so the edits below still
  // make a blob that loads.
  interp_bridge_rb_state_save(&st);
  st.carried.apu_pending_master = 777;
  st.carried.lle_resume_pc24 = 0x01A234;
  st.carried.lle_wai_yield = 1;
  EXPECT_EQ(interp_bridge_rb_state_load(&st), 1);
  EXPECT_EQ(interp_bridge_apu_pending(), 777u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x01A234u);
  EXPECT_EQ(interp_bridge_lle_took_wai(), 1);
}

// One way to spoil a state that would otherwise load. The lambdas capture nothing, which lets them
// convert to this plain function pointer.
struct BadBlobCase {
  const char *name;
  void (*spoil)(InterpBridgeState *st);
};

TEST_F(RollbackTest, BlobWithAnotherMagicOrAFieldOutOfRangeIsRefused) {
  const BadBlobCase cases[] = {
      {"another magic", [](InterpBridgeState *st) { st->magic = 0x49425254; }},
      {"no magic", [](InterpBridgeState *st) { st->magic = 0; }},
      {"resume PC beyond 24 bits",
       [](InterpBridgeState *st) { st->carried.lle_resume_pc24 = 0x1008000; }},
      {"WAI flag 2", [](InterpBridgeState *st) { st->carried.lle_wai_yield = 2; }},
      {"bus timing flag 2", [](InterpBridgeState *st) { st->carried.bus_timing_active = 2; }},
      {"bus access count 100000",
       [](InterpBridgeState *st) { st->carried.bus_cycles = 100000; }},
      {"cache entry valid 2",
       [](InterpBridgeState *st) { st->carried.dynamic_values[5].valid = 2; }},
      {"cache entry in a slot its address does not hash to",
       [](InterpBridgeState *st) {
         st->carried.dynamic_values[5] = {0x000010, 0x12, 1, {0, 0}};  // hashes to slot 16
       }},
      {"cache address beyond 24 bits",
       [](InterpBridgeState *st) { st->carried.dynamic_values[0] = {0x1000000, 0, 1, {0, 0}}; }},
  };
  boot();
  interp_bridge_set_lle_resume_pc(0x00ABCD);
  std::vector<uint8_t> live = save_blob();
  for (const BadBlobCase &c : cases) {
    SCOPED_TRACE(c.name);
    InterpBridgeState st;
    memcpy(&st, live.data(), sizeof(st));
    // Both edits are in range and differ from the live state. A load that copied fields before it
    // finished checking would leave one of them behind and fail the comparison below.
    st.carried.lle_resume_pc24 = 0x001234;
    st.carried.apu_pending_master = 777;
    c.spoil(&st);
    EXPECT_EQ(interp_bridge_rb_state_load(&st), 0);
    EXPECT_EQ(save_blob(), live) << "nothing changed";
  }
  EXPECT_EQ(interp_bridge_rb_state_load(nullptr), 0);
  interp_bridge_rb_state_save(nullptr);  // does nothing
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x00ABCDu);
}

// Little-endian fields of the blob at their offsets, as blobs written by
// earlier builds hold them.
static void put_le(std::vector<uint8_t> &b, size_t at, uint64_t v, int bytes) {
  // Lowest byte first, whatever the host's order: 0x01A234 at offset 56 with 4 bytes becomes 34 A2
  // 01 00.
  for (int i = 0; i < bytes; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}

// The deadline at 64 takes 8 bytes, so the cache starts at 72; 64 entries of 8 bytes are 512, and
// 72 + 512 = 584, the blob size.
constexpr size_t kBlobCacheAt = 72;  // the 64 cache entries, 8 bytes each

TEST_F(RollbackTest, AKnownStateSavesToTheSameBytesAsEver) {
  boot();
  bridge_apu_flush(&g_cpu);  // nothing pending
  g_ram[0x10] = 0x5A;
  g_ram[0x11] = 0xA5;
  interp_bridge_set_lle_resume_pc(0x01A234);
  interp_bridge_set_master_deadline(0x0123456789ABull);
  bridge_bus_timing_begin();  // left running: the blob says so
  bridge_bus_read(&g_cpu, 0x000010);
  bridge_bus_write(&g_cpu, 0x000012, 0x34);
  bridge_bus_read(&g_cpu, 0x000011);
  bridge_bus_read(&g_cpu, 0x000010);  // the same value again: no progress

  std::vector<uint8_t> want(584, 0);
  memcpy(want.data(), "SRBI", 4);
  put_le(want, 8, 0, 8);                  // APU time pending
  put_le(want, 16, 1, 8);                 // write epoch
  put_le(want, 24, 3, 8);                 // continuous reads
  // The first reads of $0010 and $0011 count as progress. The second read of $0010 finds 0x5A
  // already cached, and the write adds nothing here.
  put_le(want, 32, 2, 8);                 // progress
  put_le(want, 40, 4 * 8, 8);             // bus master clocks: four slow accesses
  put_le(want, 48, 4, 4);                 // bus accesses
  put_le(want, 52, 1, 4);                 // bus timing on
  put_le(want, 56, 0x01A234, 4);          // resume PC
  put_le(want, 60, 0, 4);                 // WAI
  put_le(want, 64, 0x0123456789ABull, 8); // deadline
  // An entry is a 4-byte address, the value, the valid flag and two spare bytes. The write to
  // $0012 fills no entry, so slot 18 stays zero in the expected blob.
  const uint8_t e10[8] = {0x10, 0, 0, 0, 0x5A, 1, 0, 0};
  const uint8_t e11[8] = {0x11, 0, 0, 0, 0xA5, 1, 0, 0};
  memcpy(&want[kBlobCacheAt + 8 * 16], e10, 8);
  memcpy(&want[kBlobCacheAt + 8 * 17], e11, 8);
  EXPECT_EQ(save_blob(), want);
  bridge_bus_timing_end();
}

// A valid blob with a distinct value in every field and every cache entry
// filled (odd slots valid).
static std::vector<uint8_t> full_blob() {
  std::vector<uint8_t> b(584, 0);
  memcpy(b.data(), "SRBI", 4);
  put_le(b, 8, 0xABCD, 8);
  put_le(b, 16, 0x0102030405060708ull, 8);
  put_le(b, 24, 0x1112131415161718ull, 8);
  put_le(b, 32, 0x2122232425262728ull, 8);
  put_le(b, 40, 0x3132333435363738ull, 8);
  // Fields that the load checks need values in range: a small access count, flags of 1 at 52 and
  // 60, and a resume PC within 24 bits.
  put_le(b, 48, 200, 4);
  put_le(b, 52, 1, 4);
  put_le(b, 56, 0x7EBEEF, 4);
  put_le(b, 60, 1, 4);
  put_le(b, 64, 0x4142434445464748ull, 8);
  for (uint32_t i = 0; i < (uint32_t)kBridgeDynamicSlots; i++) {
    // XORing with $3E, the low six bits of bank $7E, gives each slot its own address: slot 0 gets
    // $7E003E, slot 5 gets $7E003B. A load refuses an entry in the wrong slot.
    const uint32_t addr = 0x7E0000u | (i ^ 0x3Eu);  // hashes to slot i
    put_le(b, kBlobCacheAt + 8 * i, addr, 4);
    b[kBlobCacheAt + 8 * i + 4] = (uint8_t)(0x80 + i);
    b[kBlobCacheAt + 8 * i + 5] = (uint8_t)(i & 1);
    // The spare bytes are filled as well, and even slots hold data though not valid, so a round
    // trip must carry the whole entry and not just the meaningful part.
    b[kBlobCacheAt + 8 * i + 6] = (uint8_t)i;
    b[kBlobCacheAt + 8 * i + 7] = (uint8_t)(0xFF - i);
  }
  return b;
}

// Puts the state back to what before holds, for the tests after this one.
static void restore(const std::vector<uint8_t> &before) {
  bridge_bus_timing_end();
  interp_bridge_set_master_deadline(0);
  interp_bridge_lle_took_wai();
  // Loading last lets the saved values win over whatever the calls above changed. State outside
  // the blob, such as the volatile read epoch, does not come back.
  EXPECT_EQ(interp_bridge_rb_state_load(before.data()), 1);
}

TEST_F(RollbackTest, EveryFieldOfABlobLoadsAndSavesBackUnchanged) {
  boot();
  const std::vector<uint8_t> before = save_blob();
  std::vector<uint8_t> b = full_blob();
  for (uint32_t i = 0; i < (uint32_t)kBridgeDynamicSlots; i++) {
    uint32_t addr;
    memcpy(&addr, &b[kBlobCacheAt + 8 * i], 4);
    ASSERT_EQ(bridge_dynamic_slot(addr), i);
  }
  // Taken before the load, as the baseline for the one epoch that the load must leave alone.
  const BridgeEpochs was = [] {
    BridgeEpochs e;
    bridge_epochs(&e);
    return e;
  }();
  EXPECT_EQ(interp_bridge_rb_state_valid(b.data()), 1);
  EXPECT_EQ(interp_bridge_rb_state_load(b.data()), 1);

  EXPECT_EQ(interp_bridge_apu_pending(), 0xABCDu);
  BridgeEpochs e;
  bridge_epochs(&e);
  EXPECT_EQ(e.write, 0x0102030405060708ull);
  EXPECT_EQ(e.continuous_read, 0x1112131415161718ull);
  EXPECT_EQ(e.progress, 0x2122232425262728ull);
  EXPECT_EQ(e.volatile_read, was.volatile_read) << "not carried";
  uint32_t accesses = 0;
  uint64_t clocks = 0;
  bridge_bus_timing_totals(&accesses, &clocks);
  EXPECT_EQ(accesses, 200u);
  EXPECT_EQ(clocks, 0x3132333435363738ull);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x7EBEEFu);
  // This check must leave the flag set, because the full comparison below still expects 1 at
  // offset 60.
  EXPECT_EQ(interp_bridge_lle_wai_pending(), 1);
  EXPECT_EQ(interp_bridge_master_deadline(), 0x4142434445464748ull);
  EXPECT_EQ(memcmp(bridge_dynamic_values(), &b[kBlobCacheAt], 8 * kBridgeDynamicSlots), 0);
  EXPECT_EQ(save_blob(), b);
  restore(before);
}

// What each reset clears, seen in the blob: the frame reset drops the bus
// timing and the deadline and keeps the rest; the cache reset drops the
// cache and the epochs and keeps the rest.
TEST_F(RollbackTest, EachResetClearsItsOwnFieldsOfTheBlobAndKeepsTheOthers) {
  struct ResetCase {
    const char *name;
    void (*reset)();
    std::vector<std::pair<size_t, size_t>> cleared;  // byte ranges [from, to)
  };
  // Ranges use the put_le offsets. 52 to 56 is the bus timing flag alone, so the clocks at 40 and
  // the count at 48 must survive a frame reset; 16 to 40 spans the three epochs.
  const ResetCase cases[] = {
      {"frame reset", interp_bridge_frame_reset, {{52, 56}, {64, 72}}},
      {"cache reset", interp_bridge_reset_dynamic_cache, {{16, 40}, {kBlobCacheAt, 584}}},
  };
  boot();
  const uint32_t excluded[2] = {0x009300, 0x009500};
  // The exclusions are not part of the blob, so they are checked by their count after the loop.
  interp_bridge_set_lle_bounce_exclusions(excluded, 2);
  const std::vector<uint8_t> before = save_blob();
  for (const ResetCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> want = full_blob();
    // Each case loads the full blob again, so what the previous reset cleared cannot hide a field
    // this one should keep.
    ASSERT_EQ(interp_bridge_rb_state_load(want.data()), 1);
    c.reset();
    for (const auto &r : c.cleared) std::fill(want.begin() + r.first, want.begin() + r.second, 0);
    EXPECT_EQ(save_blob(), want);
  }
  EXPECT_EQ(interp_bridge_lle_bounce_exclusion_count(), 2) << "neither reset drops the exclusions";
  restore(before);
  // Read after restore on purpose: the load leaves the volatile epoch alone, so the 0 from the
  // cache reset, the last case, is still there.
  BridgeEpochs e;
  bridge_epochs(&e);
  EXPECT_EQ(e.volatile_read, 0u) << "the cache reset clears the volatile reads too";
}

TEST_F(RollbackTest, LoadNotesAChangedResumePcInTheResumeRing) {
  boot();
  const std::vector<uint8_t> before = save_blob();
  interp_bridge_set_lle_resume_pc(0x00ABCD);
  std::vector<uint8_t> b = save_blob();
  put_le(b, 56, 0x01A234, 4);
  // Read after the resume PC is set, so only the load can add to it. The total is also the index
  // of the next entry: with n entries noted, the load's own is entry n.
  uint64_t n = interp_bridge_resume_total();
  ASSERT_EQ(interp_bridge_rb_state_load(b.data()), 1);
  ASSERT_EQ(interp_bridge_resume_total(), n + 1);
  InterpResumeEntry e;
  ASSERT_EQ(interp_bridge_resume_get(n, &e), 1);
  EXPECT_EQ(e.site, kResumeSiteRollback);
  EXPECT_EQ(e.kind, kResumeKindRestore);
  EXPECT_EQ(e.from, 0x00ABCDu);
  EXPECT_EQ(e.to, 0x01A234u);
  ASSERT_EQ(interp_bridge_rb_state_load(b.data()), 1);
  EXPECT_EQ(interp_bridge_resume_total(), n + 1) << "the same resume PC notes nothing";
  restore(before);
}
