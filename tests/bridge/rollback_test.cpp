// The bridge's rollback blob.

#include <cstring>
#include <vector>

#include "bridge_fixture.h"
#include "runtime/rtl_io.h"

class RollbackTest : public BridgeTest {};

static std::vector<uint8_t> save_blob() {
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
  EXPECT_EQ(b[4] | b[5] | b[6] | b[7], 0);
}

TEST_F(RollbackTest, BlobRoundTripsTheStateAGuestRunChanged) {
  // A loop of writes and watched reads fills the epochs and the cache; the
  // deadline leaves interpreted time pending and sets the resume PC.
  Asm816 a(0x008000);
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
  EXPECT_EQ(st.lle_resume_pc24 & 0xFFFF00u, 0x008000u);
  EXPECT_GT(st.write_epoch, 0u);
  EXPECT_GT(st.continuous_read_epoch, 0u);
  EXPECT_GT(st.dynamic_progress_epoch, 0u);
  EXPECT_EQ(st.lle_master_deadline, interp_bridge_master_deadline());
  const BridgeDynamicValue &slot = st.dynamic_values[bridge_dynamic_slot(0x000012)];
  EXPECT_EQ(slot.valid, 1);
  EXPECT_EQ(slot.addr, 0x000012u);
  EXPECT_EQ(slot.value, g_ram[0x12]);

  // Run on, then roll back.
  interp_bridge_set_master_deadline(g_cpu.master_clock + 5000);
  interp_bridge_run_until_quiescent(&g_cpu, 0x008000);
  interp_bridge_set_master_deadline(0);
  EXPECT_NE(save_blob(), snap);
  EXPECT_EQ(interp_bridge_rb_state_load(snap.data()), 1);
  EXPECT_EQ(save_blob(), snap);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), st.lle_resume_pc24);
  EXPECT_EQ(interp_bridge_apu_pending(), st.apu_pending_master);
  unsetenv("TARVEX_LLE_APU_FLUSH_THRESH");
}

TEST_F(RollbackTest, LoadRestoresPendingApuTimeAndTheResumePc) {
  boot();
  InterpBridgeState st;
  interp_bridge_rb_state_save(&st);
  st.apu_pending_master = 777;
  st.lle_resume_pc24 = 0x01A234;
  st.lle_wai_yield = 1;
  EXPECT_EQ(interp_bridge_rb_state_load(&st), 1);
  EXPECT_EQ(interp_bridge_apu_pending(), 777u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x01A234u);
  EXPECT_EQ(interp_bridge_lle_took_wai(), 1);
}

struct BadBlobCase {
  const char *name;
  void (*spoil)(InterpBridgeState *st);
};

TEST_F(RollbackTest, BlobWithAnotherMagicOrAFieldOutOfRangeIsRefused) {
  const BadBlobCase cases[] = {
      {"another magic", [](InterpBridgeState *st) { st->magic = 0x49425254; }},
      {"no magic", [](InterpBridgeState *st) { st->magic = 0; }},
      {"resume PC beyond 24 bits", [](InterpBridgeState *st) { st->lle_resume_pc24 = 0x1008000; }},
      {"WAI flag 2", [](InterpBridgeState *st) { st->lle_wai_yield = 2; }},
      {"bus timing flag 2", [](InterpBridgeState *st) { st->bus_timing_active = 2; }},
      {"bus access count 100000", [](InterpBridgeState *st) { st->bus_cycles = 100000; }},
      {"cache entry valid 2", [](InterpBridgeState *st) { st->dynamic_values[5].valid = 2; }},
      {"cache entry in a slot its address does not hash to",
       [](InterpBridgeState *st) {
         st->dynamic_values[5] = {0x000010, 0x12, 1, {0, 0}};  // hashes to slot 16
       }},
      {"cache address beyond 24 bits",
       [](InterpBridgeState *st) { st->dynamic_values[0] = {0x1000000, 0, 1, {0, 0}}; }},
  };
  boot();
  interp_bridge_set_lle_resume_pc(0x00ABCD);
  std::vector<uint8_t> live = save_blob();
  for (const BadBlobCase &c : cases) {
    SCOPED_TRACE(c.name);
    InterpBridgeState st;
    memcpy(&st, live.data(), sizeof(st));
    st.lle_resume_pc24 = 0x001234;
    st.apu_pending_master = 777;
    c.spoil(&st);
    EXPECT_EQ(interp_bridge_rb_state_load(&st), 0);
    EXPECT_EQ(save_blob(), live) << "nothing changed";
  }
  EXPECT_EQ(interp_bridge_rb_state_load(nullptr), 0);
  interp_bridge_rb_state_save(nullptr);  // does nothing
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x00ABCDu);
}
