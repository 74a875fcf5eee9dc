// Values the routines of bank 00 $C000-$CFFF form on the way, against what
// their descriptions state, on every seed of every case line: masks of the
// record fields, the bits the turn sets in its flag bytes, the table
// indices, the length of a block move and the flags (D, I, V) that width
// switches leave alone. The interpreted run of each case line stops at the
// listed addresses (the instruction after the one that forms the value) and
// checks the state there; a wrong immediate in the image runs the same in
// both engines of the differential runs, so only a check against the
// description tells it. Every probe must be reached by some run.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "snes/bus_globals.h"

namespace gamecode::range_C000_probes {
namespace {

// A byte through DB (the records' absolute operands) and through the
// direct page (bank 0).
uint8_t Abs(uint16_t addr) { return cpu_read8(&g_cpu, g_cpu.DB, addr); }
uint8_t Direct(uint8_t offset) { return g_ram[(uint16_t)(g_cpu.D + offset) & 0x1FFF]; }
uint8_t A8() { return (uint8_t)g_cpu.A; }

// One check: at guest address pc (bank 0) the state must satisfy ok. A
// check may keep a byte for a later probe of the same run (s_kept).
struct Probe {
  uint16_t pc;
  const char *what;
  bool (*ok)();
};

uint8_t s_kept = 0;        // a byte one probe keeps for a later one
uint8_t s_entry_dec = 0;   // D at the run's entry
uint8_t s_entry_i = 0;     // I at the run's entry
std::vector<std::string> *s_failures = nullptr;
const std::vector<Probe> *s_probes = nullptr;
std::vector<int> s_hits;  // per probe, over all runs

void OnStep(uint32_t pc24, uint8_t, uint8_t) {
  if (pc24 >> 16 != 0) return;
  for (size_t k = 0; k < s_probes->size(); ++k) {
    const Probe &p = (*s_probes)[k];
    if (p.pc != (uint16_t)pc24) continue;
    ++s_hits[k];
    if (!p.ok() && s_failures->size() < 8) {
      char text[160];
      snprintf(text, sizeof text, "at $00:%04X: %s (A=$%04X X=$%04X D=$%04X DB=$%02X)", p.pc, p.what,
               g_cpu.A, g_cpu.X, g_cpu.D, g_cpu.DB);
      s_failures->push_back(text);
    }
  }
}

// Runs every case line of the entries interpreted with the probes; a probe
// that no run reaches fails (it would check nothing).
void RunProbes(std::initializer_list<std::pair<uint32_t, const char *>> entries,
               const std::vector<Probe> &probes) {
  s_hits.assign(probes.size(), 0);
  s_probes = &probes;
  for (const auto &e : entries) {
    int run = 0;
    for (const GuestState &st : CaseStates(e.first, e.second, true)) {
      ++run;
      std::vector<std::string> failures;
      s_failures = &failures;
      s_entry_dec = st.dec;
      s_entry_i = st.i;
      g_interp_bridge.g_interp_bridge_pc_hook = OnStep;
      RunInterpreted(e.first, st);
      g_interp_bridge.g_interp_bridge_pc_hook = nullptr;
      for (const std::string &f : failures)
        ADD_FAILURE() << "entry $" << std::hex << std::uppercase << e.first << " run " << std::dec << run
                      << ": " << f;
      Shutdown();
    }
  }
  for (size_t k = 0; k < probes.size(); ++k)
    EXPECT_GT(s_hits[k], 0) << "no case line reaches $00:" << std::hex << std::uppercase << probes[k].pc;
}

const std::initializer_list<std::pair<uint32_t, const char *>> kTurnEntries = {
    {0x00C14B, "M1X0"}, {0x00C246, "M1X0"}, {0x00C255, "M1X0"}, {0x00C26D, "M1X0"},
    {0x00C5A4, "M1X0"}, {0x00C6F9, "M1X0"}, {0x00C83E, "M1X0"}};

// The turn of $C14B with its handlers $C246, $C255, $C26D, the record pass
// $C5A4, the poster $C6F9 and the slot filter $C83E.
const std::vector<Probe> kTurnProbes = {
    // $0963 receives bit 5 of the result byte that went to $0863.
    {0xC1C1, "$0963 = $0863 AND $20", [] { return Abs(0x0963) == (uint8_t)(g_ram[0x0863] & 0x20); }},
    // X = $0861 AND $0F, high byte 0.
    {0xC1CC, "X = $0861 AND $0F", [] { return g_cpu.X == (uint16_t)(g_ram[0x0861] & 0x0F); }},
    // Counted out on the first pass: $0863 keeps its high nibble and gains
    // bit 7.
    {0xC20A, "(keep $0863)", [] { return s_kept = Direct(0x63), true; }},
    {0xC212, "$0863 = its high nibble OR $80", [] { return Direct(0x63) == (uint8_t)((s_kept & 0xF0) | 0x80); }},
    // TSB $09DB with 1 sets bit 0 alone.
    {0xC232, "(keep $09DB)", [] { return s_kept = Abs(0x09DB), true; }},
    {0xC237, "$09DB gains bit 0 alone", [] { return Abs(0x09DB) == (uint8_t)(s_kept | 0x01); }},
    // The path choices: direct page $60 AND $0F AND $0938 ($C255, and $C26D
    // after its count) or AND $092A ($C26D first).
    {0xC266, "A = $60 AND $0F AND $0938", [] { return A8() == (Direct(0x60) & 0x0F & Abs(0x0938)); }},
    {0xC27B, "A = $60 AND $0F AND $092A", [] { return A8() == (Direct(0x60) & 0x0F & Abs(0x092A)); }},
    {0xC28A, "A = $60 AND $0F AND $0938", [] { return A8() == (Direct(0x60) & 0x0F & Abs(0x0938)); }},
    // The long way's record index: $00D3 = bits 2-3 of $0861 shifted to
    // bits 1-2.
    {0xC3A7, "$00D3 = ($0861 AND $0C) >> 1", [] { return Abs(0x00D3) == (uint8_t)((Abs(0x0861) & 0x0C) >> 1); }},
    // 1 when X is even, 0 when it is odd, for $098C, $088C (both passes).
    // (at the EOR #$01 that turns X's bit 0 into the result).
    {0xC2D1, "A = X AND 1", [] { return A8() == (uint8_t)(g_cpu.X & 1); }},
    {0xC4D6, "A = X AND 1", [] { return A8() == (uint8_t)(g_cpu.X & 1); }},
    {0xC644, "A = X AND 1", [] { return A8() == (uint8_t)(g_cpu.X & 1); }},
    // X = $0961 AND $1F in the second pass, the record's byte $19 AND $1F
    // in $C5A4.
    {0xC432, "X = $0961 AND $1F", [] { return g_cpu.X == (uint16_t)(g_ram[0x0961] & 0x1F); }},
    {0xC5E0, "X = byte $19 AND $1F", [] { return g_cpu.X == (uint16_t)(Direct(0x19) & 0x1F); }},
    // The bits of the merged $0963 that pick $0B73 or $0B74.
    {0xC44E, "A = $0963 AND $06", [] { return A8() == (Direct(0x63) & 0x06); }},
    {0xC459, "A = $0963 AND $08", [] { return A8() == (Direct(0x63) & 0x08); }},
    // The table indices X AND 3 (A holds it before the TAX).
    {0xC470, "A = X AND 3", [] { return A8() == (uint8_t)(g_cpu.X & 3); }},
    {0xC4AB, "A = X AND 3", [] { return A8() == (uint8_t)(g_cpu.X & 3); }},
    {0xC4E7, "A = X AND 3", [] { return A8() == (uint8_t)(g_cpu.X & 3); }},
    {0xC625, "A = X AND 3", [] { return A8() == (uint8_t)(g_cpu.X & 3); }},
    {0xC65E, "A = X AND 3", [] { return A8() == (uint8_t)(g_cpu.X & 3); }},
    // TSB $08DB with 1 sets bit 0 alone.
    {0xC481, "(keep $08DB)", [] { return s_kept = Abs(0x08DB), true; }},
    {0xC486, "$08DB gains bit 0 alone", [] { return Abs(0x08DB) == (uint8_t)(s_kept | 0x01); }},
    // The turn end's tests of bit 2 of $08DB and of $09DB, and of bit 1 of
    // either.
    {0xC51B, "A = $08DB AND $04", [] { return A8() == (Abs(0x08DB) & 0x04); }},
    {0xC521, "A = $09DB AND $04", [] { return A8() == (Direct(0xDB) & 0x04); }},
    {0xC54F, "A = ($09DB OR $08DB) AND $02", [] { return A8() == ((Direct(0xDB) | Abs(0x08DB)) & 0x02); }},
    // $C6F9: (X AND $0E) shifted left, the carry clear for the add.
    {0xC70B, "A = (X AND $0E) << 1, carry clear",
     [] { return A8() == (uint8_t)((g_cpu.X & 0x0E) << 1) && !g_cpu.c_flag; }},
    // $C83E: the derived mask A AND $06.
    {0xC83E, "(keep A)", [] { return s_kept = A8(), true; }},
    {0xC840, "A = A AND $06", [] { return A8() == (uint8_t)(s_kept & 0x06); }},
};

TEST(RangeC000Probes, TurnFormsTheMasksAndIndicesItsDescriptionGives) {
  RunProbes(kTurnEntries, kTurnProbes);
}

// $CD42: the unchanged value's AND #$FF keeps A and sets N from its bit 7.
const std::vector<Probe> kSlotProbes = {
    {0xCD46, "(keep A)", [] { return s_kept = A8(), true; }},
    {0xCD48, "A unchanged, N = its bit 7",
     [] { return A8() == s_kept && (g_cpu.n_flag != 0) == ((s_kept & 0x80) != 0); }},
};

TEST(RangeC000Probes, SlotUpdateKeepsTheUnchangedValue) {
  RunProbes({{0x00CD42, "M1X1"}, {0x00CCFE, "M1X0"}, {0x00CCD5, "M1X0"}}, kSlotProbes);
}

// $CD65: its width switches (REP #$20, SEP #$10, SEP #$31) leave the
// decimal and interrupt-disable flags alone, so its own code and its
// callees between the PHP and the PLP run under the D and I it was entered
// with.
bool FlagsAsAtEntry() {
  return (g_cpu.d_flag != 0) == (s_entry_dec != 0) && (g_cpu.i_flag != 0) == (s_entry_i != 0);
}
const std::vector<Probe> kStepProbes = {
    {0xCD8C, "D and I as at entry", FlagsAsAtEntry}, {0xCD94, "D and I as at entry", FlagsAsAtEntry},
    {0xCD9E, "D and I as at entry", FlagsAsAtEntry}, {0xCDB9, "D and I as at entry", FlagsAsAtEntry},
    {0xCDBA, "D and I as at entry", FlagsAsAtEntry}, {0xCDC9, "D and I as at entry", FlagsAsAtEntry},
};

TEST(RangeC000Probes, RecordStepKeepsTheDecimalAndInterruptFlagsForItsCallees) {
  RunProbes({{0x00CD65, "M1X0"}}, kStepProbes);
}

// $CB8A clears bit 2 of $0980 and no other bit before its call of $CA91.
const std::vector<Probe> kHeldProbes = {
    {0xCB8A, "(keep $0980)", [] { return s_kept = Abs(0x0980), true; }},
    {0xCB8F, "$0980 loses bit 2 alone", [] { return Abs(0x0980) == (uint8_t)(s_kept & ~0x04); }},
};

TEST(RangeC000Probes, HeldTransferSetUpClearsOneBit) {
  RunProbes({{0x00CB8A, "M1X0"}}, kHeldProbes);
}

// $CF51: the masks of the state byte update: bit 7 of $0875 dropped for the
// count in Y, bit 1 of $0876 tested, and bit 3 of the pad byte $0091
// tested (AND #$08, or BIT $0091 with A = $08 after the STZ $EC).
bool PadBitThree() { return (g_cpu.z_flag != 0) == ((Abs(0x0091) & 0x08) == 0); }
const std::vector<Probe> kStateProbes = {
    {0xCF3E, "A = $0091 AND $08", [] { return A8() == (Abs(0x0091) & 0x08); }},
    {0xCF60, "A = $75 AND $7F", [] { return A8() == (Direct(0x75) & 0x7F); }},
    {0xCF67, "Z = bit 1 of A clear", [] { return (g_cpu.z_flag != 0) == ((A8() & 0x02) == 0); }},
    {0xCFAF, "Z = bit 1 of A clear", [] { return (g_cpu.z_flag != 0) == ((A8() & 0x02) == 0); }},
    {0xCFC0, "Z = bit 3 of $0091 clear", PadBitThree},
};
const std::initializer_list<std::pair<uint32_t, const char *>> kStateEntries = {{0x00CF51, "M1X1"},
                                                                                  {0x00CFDA, "M1X1"}};

TEST(RangeC000Probes, StateUpdateTestsTheBitsItsDescriptionGives) {
  RunProbes(kStateEntries, kStateProbes);
}

// $C053 (and $C045, which runs into it): its REP #$20 and SEP #$20 around
// the block moves keep V, and the first move copies 64 bytes, $00:8295-$82D4
// to $00:0400-$043F, so that X and Y stand after them when it ends.
const std::vector<Probe> kPaletteProbes = {
    {0xC053, "(keep V)", [] { return s_kept = g_cpu.v_flag != 0, true; }},
    {0xC05E, "V as at $C053", [] { return (g_cpu.v_flag != 0) == (s_kept != 0); }},
    {0xC06A, "X = $82D5 and Y = $0440 after the first move",
     [] { return g_cpu.X == 0x82D5 && g_cpu.Y == 0x0440; }},
    {0xC078, "V as at $C053", [] { return (g_cpu.v_flag != 0) == (s_kept != 0); }},
};

TEST(RangeC000Probes, PaletteSetUpMovesItsBlocksAndKeepsTheOverflowFlag) {
  RunProbes({{0x00C053, "M1X0"}, {0x00C045, "M1X0"}}, kPaletteProbes);
}

}  // namespace
}  // namespace gamecode::range_C000_probes
