// A plain slice's quiet steps over decoded runs against single full steps.
// The same program runs as a frame driver's slice twice: once as it comes
// (lean steps, and quiet steps over the runs decoded from its code), once
// with a pre-opcode hook at an address no program reaches, which makes every
// step a full one, decoding nothing. Each case puts something a decoded run
// must not hide inside the runs: the clock, the registers and flags, the
// step where the run stops and the history it leaves must be the same.
//
// Sections, in file order: what a run leaves; the case table; the fixture;
// the table's test; a profiling switch.

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "platform/env_switches.h"
#include "runtime/cpu_state.h"
#include "snes/bus_globals.h"
#include "snes/snes.h"

// A namespace of its own: the unit is built together with the other tests.
namespace decoded_run_cases {

// ---- what a run leaves ----------------------------------------------------

struct RecentStep {
  uint32_t pc;
  uint16_t sp;
  uint8_t opcode;
  bool operator==(const RecentStep &) const = default;
};

struct DecodedRunOutcome {
  uint32_t result;
  uint64_t steps, cycles, master_clock, machine_clock;
  uint32_t resume_pc;
  int quiescent, wai;
  uint16_t a, x, y, s, d;
  uint8_t db, pb, p;
  uint64_t apu_pending;
  // The bus timing a rollback carries: the last step's totals, and off.
  uint64_t bus_master;
  uint32_t bus_cycles, bus_timing_active;
  uint64_t edges, resumes;
  // The transfers the run counted into the edge ring, repeats and merges
  // into held edges among them.
  uint64_t edge_hits;
  InterpEdge last_edge;
  InterpResumeEntry last_resume;
  // The run's last steps as the recent-step ring holds them.
  std::vector<RecentStep> recent;
  std::vector<uint8_t> ram;  // $7E:0000-$7E:7FFF
  uint64_t quiet_steps;
  // The PC the interpreter's callbacks last saw as the running one.
  uint32_t cur_pc;
};

// What a faulty decoded run would change.
void expect_same(const DecodedRunOutcome &runs, const DecodedRunOutcome &steps) {
  EXPECT_EQ(runs.result, steps.result);
  EXPECT_EQ(runs.steps, steps.steps);
  EXPECT_EQ(runs.cycles, steps.cycles);
  EXPECT_EQ(runs.master_clock, steps.master_clock);
  EXPECT_EQ(runs.machine_clock, steps.machine_clock);
  EXPECT_EQ(runs.resume_pc, steps.resume_pc);
  EXPECT_EQ(runs.quiescent, steps.quiescent);
  EXPECT_EQ(runs.wai, steps.wai);
  EXPECT_EQ(runs.a, steps.a);
  EXPECT_EQ(runs.x, steps.x);
  EXPECT_EQ(runs.y, steps.y);
  EXPECT_EQ(runs.s, steps.s);
  EXPECT_EQ(runs.d, steps.d);
  EXPECT_EQ(runs.db, steps.db);
  EXPECT_EQ(runs.pb, steps.pb);
  EXPECT_EQ(runs.p, steps.p);
  EXPECT_EQ(runs.apu_pending, steps.apu_pending);
  EXPECT_EQ(runs.bus_master, steps.bus_master);
  EXPECT_EQ(runs.bus_cycles, steps.bus_cycles);
  EXPECT_EQ(runs.bus_timing_active, steps.bus_timing_active);
  // The edges and resumes the run added (the newest edge's count also
  // holds the runs before).
  EXPECT_EQ(runs.edges, steps.edges);
  EXPECT_EQ(runs.resumes, steps.resumes);
  EXPECT_EQ(runs.edge_hits, steps.edge_hits);
  EXPECT_EQ(runs.last_edge.from, steps.last_edge.from);
  EXPECT_EQ(runs.last_edge.to, steps.last_edge.to);
  EXPECT_EQ(runs.last_edge.kind, steps.last_edge.kind);
  EXPECT_EQ(runs.last_resume.to, steps.last_resume.to);
  EXPECT_EQ(runs.last_resume.site, steps.last_resume.site);
  EXPECT_EQ(runs.last_resume.sp, steps.last_resume.sp);
  EXPECT_TRUE(runs.recent == steps.recent);
  EXPECT_TRUE(runs.ram == steps.ram);
  EXPECT_EQ(runs.cur_pc, steps.cur_pc);
}

int never_reached_hook(CpuState *, uint32_t) { return 0; }

// The counts of every edge the ring holds, summed.
uint64_t edge_count_sum() {
  const uint64_t total = interp_bridge_edge_total();
  uint64_t sum = 0;
  for (uint64_t i = total > kInterpEdgeCapacity ? total - kInterpEdgeCapacity : 0; i < total; i++) {
    InterpEdge e{};
    if (interp_bridge_edge_get(i, &e)) sum += e.count;
  }
  return sum;
}

// ---- the case table -------------------------------------------------------

struct DecodedRunCase {
  const char *name;
  uint32_t pc;  // where the slice starts
  // Code placed in ROM at rom_at, and in work RAM at $7E:0000 + ram_at.
  uint32_t rom_at;
  std::vector<uint8_t> rom;
  uint32_t ram_at;
  std::vector<uint8_t> ram;
  uint64_t deadline;  // master clocks after the start
  uint8_t ends_at;    // the resume site the run ends with
  // The least share of the steps, in percent, that the runs take as quiet
  // steps: where the loop lies in decoded runs, the steps after calm calls,
  // stores and crossings go on quietly.
  uint8_t quiet_percent = 0;
};

// $7E:2000 in work RAM (run with DB = $7E): SEP #$30 / PHK / PLB / LDX #0,
// then a loop that stores INC A or DEC A by X's low bit into $201A, two
// instructions ahead of where it runs, counts $0020 with it and goes round.
const std::vector<uint8_t> kSelfModifying = {
    0xE2, 0x30,              // 2000 SEP #$30
    0x4B, 0xAB,              // 2002 PHK / PLB
    0xA2, 0x00,              // 2004 LDX #0
    0xEA,                    // 2006 NOP
    0x8A,                    // 2007 TXA
    0x29, 0x01,              // 2008 AND #1
    0xF0, 0x04,              // 200A BEQ $2010
    0xA9, 0x1A,              // 200C LDA #$1A (INC A)
    0x80, 0x02,              // 200E BRA $2012
    0xA9, 0x3A,              // 2010 LDA #$3A (DEC A)
    0x8D, 0x1A, 0x20,        // 2012 STA $201A
    0xEA,                    // 2015 NOP
    0xEA,                    // 2016 NOP
    0xAD, 0x20, 0x00,        // 2017 LDA $0020
    0x1A,                    // 201A INC A or DEC A, as stored
    0x8D, 0x20, 0x00,        // 201B STA $0020
    0xE8,                    // 201E INX
    0x80, 0xE6,              // 201F BRA $2007
};

// $7E:3000 in work RAM: SEP #$30 / PHK / PLB / LDX #0, then a loop that
// stores X's bit 5 as the operand of a SEP ahead of where it runs (the
// opcode stays), so that the LDA immediate after it is a word in some
// rounds and a byte and a NOP in the others, stores A in $0020 and goes
// round: the widths a decoded SEP leaves come from its operand.
const std::vector<uint8_t> kOperandStore = {
    0xE2, 0x30,              // 3000 SEP #$30
    0x4B,                    // 3002 PHK
    0xAB,                    // 3003 PLB
    0xA2, 0x00,              // 3004 LDX #0
    0x8A,                    // 3006 TXA
    0x29, 0x20,              // 3007 AND #$20
    0x8D, 0x10, 0x30,        // 3009 STA $3010 (the SEP's operand)
    0xC2, 0x20,              // 300C REP #$20
    0xEA,                    // 300E NOP
    0xE2, 0x00,              // 300F SEP #$00 or #$20, as stored
    0xA9, 0xEA, 0xEA,        // 3011 LDA #$EAEA, or LDA #$EA / NOP
    0x1A,                    // 3014 INC A
    0x8D, 0x20, 0x00,        // 3015 STA $0020
    0xE2, 0x20,              // 3018 SEP #$20
    0xE8,                    // 301A INX
    0x80, 0xE9,              // 301B BRA $3006
};

const DecodedRunCase kRunCases[] = {
    {"a store into the running code", 0x7E2000, 0, {}, 0x2000, kSelfModifying, 120000, kResumeSiteDeadline},
    {"a store into a SEP's operand in the running code", 0x7E3000, 0, {}, 0x3000, kOperandStore, 120000,
     kResumeSiteDeadline},
    // REP #$30 / LDX #0, then INX / TXA / AND #3 / BNE into the middle of
    // INC A x3 / ASL A / STA $7E2000,X / BRA: the three INCs are decoded
    // from their start and entered at the ASL.
    {"a branch into a run's middle",
     0x008000,
     0x008000,
     {0xC2, 0x30, 0xA2, 0x00, 0x00, 0xE8, 0x8A, 0x29, 0x03, 0x00, 0xD0, 0x03, 0x1A, 0x1A, 0x1A, 0x0A,
      0x9F, 0x00, 0x20, 0x7E, 0x80, 0xEF},
     0,
     {},
     150000, kResumeSiteDeadline, 99},
    // CLC / XCE, then a loop of immediates of either width between REP,
    // SEP, PHP / PLP and XCE into emulation and back, REP #$30 / STA
    // $7E2000 / SEP #$10 / LDX #5 / REP #$10 / LDX #$1234 / BRA.
    {"widths changed inside runs",
     0x008000,
     0x008000,
     {0x18, 0xFB, 0xC2, 0x30, 0xA9, 0x34, 0x12, 0xE2, 0x20, 0xA9, 0x56, 0x08, 0xC2, 0x20, 0xA9, 0x78,
      0x9A, 0x28, 0xA9, 0x11, 0x38, 0xFB, 0xA9, 0x22, 0x18, 0xFB, 0xC2, 0x30, 0x8F, 0x00, 0x20, 0x7E,
      0xE2, 0x10, 0xA2, 0x05, 0xC2, 0x10, 0xA2, 0x34, 0x12, 0x80, 0xD9},
     0,
     {},
     150000, kResumeSiteDeadline},
    // CLC / XCE / SEP #$30 / JSR, then SEC / XCE / JSR / BRA back: the
    // routine NOP / REP #$30 / LDA #$EAEA / NOP / INC A / STA $7E2000 /
    // SEP #$30 / RTS, its run decoded from the REP on, runs under
    // M and X set both in native mode, where the REP makes the immediate a
    // word, and in emulation, where it leaves the widths as they are and
    // the immediate's second byte is a NOP: one start under the same M and
    // X decoded twice, since the widths a REP leaves depend on E.
    {"a REP inside a run in native mode and in emulation",
     0x008000,
     0x008000,
     {0x18, 0xFB, 0xE2, 0x30, 0x20, 0x10, 0x80, 0x38, 0xFB, 0x20, 0x10, 0x80, 0x80, 0xF2, 0xEA, 0xEA,
      0xEA, 0xC2, 0x30, 0xA9, 0xEA, 0xEA, 0xEA, 0x1A, 0x8F, 0x00, 0x20, 0x7E, 0xE2, 0x30, 0x60},
     0,
     {},
     150000, kResumeSiteDeadline},
    // SEI / REP #$10 / SEP #$20 / LDX #$200, then INC A / NOP / STA $0012
    // / DEX / BNE among runs, then the vertical IRQ at line 150 on, CLI
    // and INC A / NOP / STA $0012 / BRA: the raster IRQ keeps the beam
    // from being held, so the runs hand over to lean steps before it is due.
    {"an IRQ due after runs",
     0x008000,
     0x008000,
     {0x78, 0xC2, 0x10, 0xE2, 0x20, 0xA2, 0x00, 0x02, 0x1A, 0xEA, 0x8D, 0x12, 0x00, 0xCA, 0xD0, 0xF8,
      0xA9, 0x96, 0x8D, 0x09, 0x42, 0x9C, 0x0A, 0x42, 0xA9, 0x20, 0x8D, 0x00, 0x42, 0x58, 0x1A, 0xEA,
      0x8D, 0x12, 0x00, 0x80, 0xF9},
     0,
     {},
     700000, kResumeSiteIrqPending},
    // REP #$10 / LDX #0, then REP #$20 / INC A / SEP #$20 / STA
    // $7E2000,X / SEP #$08 / ADC #$19 / REP #$08 / STA $0012 / INX / CPX
    // #$0100 / BNE back, LDX #0 / BRA back: quiet steps after REPs and
    // SEPs that leave I alone, the instructions after each decoded in the
    // same run under the widths it left, decimal mode taken up between them.
    {"REP and SEP followed by quiet steps",
     0x008000,
     0x008000,
     {0xC2, 0x10, 0xA2, 0x00, 0x00, 0xC2, 0x20, 0x1A, 0xE2, 0x20, 0x9F, 0x00, 0x20, 0x7E, 0xE2, 0x08,
      0x69, 0x19, 0xC2, 0x08, 0x8D, 0x12, 0x00, 0xE8, 0xE0, 0x00, 0x01, 0xD0, 0xE8, 0xA2, 0x00, 0x00,
      0x80, 0xE3},
     0,
     {},
     150000, kResumeSiteDeadline, 99},
    // SEP #$20 / LDA #$80 / STA $4200 (the NMI on) / REP #$10 / LDX #0,
    // then INX x3 / LDA $4210 / STA $7E2000,X / NOP / BRA over more than a
    // frame: the NMI falls due (and its flag is read) among runs.
    {"an NMI due inside runs",
     0x008000,
     0x008000,
     {0xE2, 0x20, 0xA9, 0x80, 0x8D, 0x00, 0x42, 0xC2, 0x10, 0xA2, 0x00, 0x00, 0xE8, 0xE8, 0xE8, 0xAD,
      0x10, 0x42, 0x9F, 0x00, 0x20, 0x7E, 0xEA, 0x80, 0xF3},
     0,
     {},
     400000, kResumeSiteDeadline},
    // REP #$10 / LDX #$0100, then DEX / NOP / BNE back, then WAI.
    {"WAI after runs", 0x008000, 0x008000, {0xC2, 0x10, 0xA2, 0x00, 0x01, 0xCA, 0xEA, 0xD0, 0xFC, 0xCB}, 0, {},
     400000, kResumeSiteWai},
    // The same with STP.
    {"STP after runs", 0x008000, 0x008000, {0xC2, 0x10, 0xA2, 0x00, 0x01, 0xCA, 0xEA, 0xD0, 0xFC, 0xDB}, 0, {},
     400000, kResumeSiteWai},
    // SEP #$20 / REP #$10 / LDX #0, then LDA $00:4212 / AND #$80 / CLC /
    // ADC $00:0010 / INX / LDA $00:0011 / NOP / CPX #$0100 / BNE back, STA
    // $00:0010 / LDX #0 / BRA back: calm reads (HVBJOY, the low mirror of
    // work RAM) followed by quiet steps, a store now and then.
    {"calm reads inside runs",
     0x008000,
     0x008000,
     {0xE2, 0x20, 0xC2, 0x10, 0xA2, 0x00, 0x00, 0xAF, 0x12, 0x42, 0x00, 0x29, 0x80, 0x18, 0x6F, 0x10,
      0x00, 0x00, 0xE8, 0xAF, 0x11, 0x00, 0x00, 0xEA, 0xE0, 0x00, 0x01, 0xD0, 0xEA, 0x8F, 0x10, 0x00,
      0x00, 0xA2, 0x00, 0x00, 0x80, 0xE1},
     0,
     {},
     300000, kResumeSiteDeadline, 99},
    // SEP #$20 / REP #$10 / PHK / PLB / LDX #0, then LDA $4212 / AND #$80
    // / CLC / ADC $10 / INX / CPX #$0100 / BNE back, STA $10 / LDX #0 /
    // BRA back: HVBJOY read through the data bank, an I/O bank.
    {"HVBJOY read through the data bank",
     0x008000,
     0x008000,
     {0xE2, 0x20, 0xC2, 0x10, 0x4B, 0xAB, 0xA2, 0x00, 0x00, 0xAD, 0x12, 0x42, 0x29, 0x80, 0x18, 0x65,
      0x10, 0xE8, 0xE0, 0x00, 0x01, 0xD0, 0xF2, 0x85, 0x10, 0xA2, 0x00, 0x00, 0x80, 0xEB},
     0,
     {},
     300000, kResumeSiteDeadline, 90},
    // The same loop with the data bank set by LDA # / PHA / PLB first: $80,
    // the I/O bank's mirror, and $7E, where $4212 is work RAM.
    {"HVBJOY read through the data bank $80",
     0x008000,
     0x008000,
     {0xE2, 0x20, 0xC2, 0x10, 0xA9, 0x80, 0x48, 0xAB, 0xA2, 0x00, 0x00, 0xAD, 0x12, 0x42, 0x29, 0x80,
      0x18, 0x65, 0x10, 0xE8, 0xE0, 0x00, 0x01, 0xD0, 0xF2, 0x85, 0x10, 0xA2, 0x00, 0x00, 0x80, 0xEB},
     0,
     {},
     300000, kResumeSiteDeadline, 90},
    // (Reading no register, the loop makes no progress: the step cap ends it.)
    {"work RAM at $7E:4212 read as LDA $4212",
     0x008000,
     0x008000,
     {0xE2, 0x20, 0xC2, 0x10, 0xA9, 0x7E, 0x48, 0xAB, 0xA2, 0x00, 0x00, 0xAD, 0x12, 0x42, 0x29, 0x80,
      0x18, 0x65, 0x10, 0xE8, 0xE0, 0x00, 0x01, 0xD0, 0xF2, 0x85, 0x10, 0xA2, 0x00, 0x00, 0x80, 0xEB},
     0,
     {},
     300000, kResumeSiteStepCap, 90},
    // SEP #$20 / REP #$10 / PHK / PLB / LDX #0, then TXA / STA $4202 / LDA
    // #5 / STA $4203 / four NOPs / LDA $4216 / BMI over INC $13 / STA $10 /
    // LDA #5 / STA $4204 / STZ $4205 / TXA / STA $4206 / four NOPs / LDA
    // $4214 / BEQ over INC $14 / STA $12 / LDA $4217 / STA $11 / INX / CPX
    // #$0100 / BNE back, LDX #0 / BRA back: the multiplier's and divider's
    // stores and results through the data bank, an I/O bank, the results'
    // flags counted.
    {"multiplier and divider through the data bank",
     0x008000,
     0x008000,
     {
      0xE2, 0x20, 0xC2, 0x10, 0x4B, 0xAB, 0xA2, 0x00, 0x00, 0x8A, 0x8D, 0x02, 0x42, 0xA9, 0x05, 0x8D,
      0x03, 0x42, 0xEA, 0xEA, 0xEA, 0xEA, 0xAD, 0x16, 0x42, 0x30, 0x02, 0xE6, 0x13, 0x85, 0x10, 0xA9,
      0x05, 0x8D, 0x04, 0x42, 0x9C, 0x05, 0x42, 0x8A, 0x8D, 0x06, 0x42, 0xEA, 0xEA, 0xEA, 0xEA, 0xAD,
      0x14, 0x42, 0xF0, 0x02, 0xE6, 0x14, 0x85, 0x12, 0xAD, 0x17, 0x42, 0x85, 0x11, 0xE8, 0xE0, 0x00,
      0x01, 0xD0, 0xC6, 0xA2, 0x00, 0x00, 0x80, 0xC1},
     0,
     {},
     300000, kResumeSiteDeadline, 90},
    // The same loop with the data bank set by LDA # / PHA / PLB first: $80,
    // the I/O bank's mirror, and $7E, where $4202-$4217 are work RAM.
    {"multiplier and divider through the data bank $80",
     0x008000,
     0x008000,
     {
      0xE2, 0x20, 0xC2, 0x10, 0xA9, 0x80, 0x48, 0xAB, 0xA2, 0x00, 0x00, 0x8A, 0x8D, 0x02, 0x42, 0xA9,
      0x05, 0x8D, 0x03, 0x42, 0xEA, 0xEA, 0xEA, 0xEA, 0xAD, 0x16, 0x42, 0x30, 0x02, 0xE6, 0x13, 0x85,
      0x10, 0xA9, 0x05, 0x8D, 0x04, 0x42, 0x9C, 0x05, 0x42, 0x8A, 0x8D, 0x06, 0x42, 0xEA, 0xEA, 0xEA,
      0xEA, 0xAD, 0x14, 0x42, 0xF0, 0x02, 0xE6, 0x14, 0x85, 0x12, 0xAD, 0x17, 0x42, 0x85, 0x11, 0xE8,
      0xE0, 0x00, 0x01, 0xD0, 0xC6, 0xA2, 0x00, 0x00, 0x80, 0xC1},
     0,
     {},
     300000, kResumeSiteDeadline, 90},
    {"work RAM at $7E:4202-$4217 stored and read as the multiplier",
     0x008000,
     0x008000,
     {
      0xE2, 0x20, 0xC2, 0x10, 0xA9, 0x7E, 0x48, 0xAB, 0xA2, 0x00, 0x00, 0x8A, 0x8D, 0x02, 0x42, 0xA9,
      0x05, 0x8D, 0x03, 0x42, 0xEA, 0xEA, 0xEA, 0xEA, 0xAD, 0x16, 0x42, 0x30, 0x02, 0xE6, 0x13, 0x85,
      0x10, 0xA9, 0x05, 0x8D, 0x04, 0x42, 0x9C, 0x05, 0x42, 0x8A, 0x8D, 0x06, 0x42, 0xEA, 0xEA, 0xEA,
      0xEA, 0xAD, 0x14, 0x42, 0xF0, 0x02, 0xE6, 0x14, 0x85, 0x12, 0xAD, 0x17, 0x42, 0x85, 0x11, 0xE8,
      0xE0, 0x00, 0x01, 0xD0, 0xC6, 0xA2, 0x00, 0x00, 0x80, 0xC1},
     0,
     {},
     300000, kResumeSiteDeadline, 90},
    // At $80:8000: PHK / PLB / SEP #$20 / LDA #1 / STA $420D (FastROM) /
    // REP #$10 / LDX #0, then INX / TXA / AND #$0F / BNE over a NOP / CPX
    // #$0100 / BNE back, LDX #0 / BRA back: instructions that call nothing,
    // their code reads of a fast page.
    {"register and immediate instructions under FastROM",
     0x808000,
     0x008000,
     {0x4B, 0xAB, 0xE2, 0x20, 0xA9, 0x01, 0x8D, 0x0D, 0x42, 0xC2, 0x10, 0xA2, 0x00, 0x00, 0xE8, 0x8A,
      0x29, 0x0F, 0xD0, 0x01, 0xEA, 0xE0, 0x00, 0x01, 0xD0, 0xF4, 0xA2, 0x00, 0x00, 0x80, 0xEF},
     0,
     {},
     150000, kResumeSiteStepCap, 90},
    // LDA $00:0010 / NOP / BRA back: the registers come round every pass,
    // and only the read epoch, moved by a calm read, keeps the loop from
    // being quiescent until the step cap ends it.
    {"a calm read every pass", 0x008000, 0x008000, {0xAF, 0x10, 0x00, 0x00, 0xEA, 0x80, 0xF9}, 0, {}, 150000,
     kResumeSiteStepCap, 99},
    // REP #$10 / LDX #0, then INX / CPX #$40 / BEQ forward / BRL back,
    // and past the BEQ LDX #0 / BRA back: a run goes on along the BRL and
    // along the BEQ's way on, so its steps past a transfer take the edge
    // from the decode, and the BEQ taken leaves the run.
    {"transfers followed inside a run",
     0x008000,
     0x008000,
     {0xC2, 0x10, 0xA2, 0x00, 0x00, 0xE8, 0xE0, 0x40, 0x00, 0xF0, 0x03, 0x82, 0xF7, 0xFF, 0xA2, 0x00,
      0x00, 0x80, 0xF2},
     0,
     {},
     150000, kResumeSiteStepCap},
    // SEP #$20 / REP #$10 / LDX #$40, then DEX / BNE back, LDA #5 / STA
    // $10, then NOP / BRA back: the idle loop's first pass follows a store
    // (a lean step after the head's, a quiet one after a calm store), and
    // the quiescence test must find the loop come round at the same step
    // either way, the store's new write epoch taken.
    {"an idle loop after a store",
     0x008000,
     0x008000,
     {0xE2, 0x20, 0xC2, 0x10, 0xA2, 0x40, 0x00, 0xCA, 0xD0, 0xFD, 0xA9, 0x05, 0x85, 0x10, 0xEA, 0x80, 0xFD},
     0,
     {},
     150000, kResumeSiteQuiescent},
    // REP #$30 / LDX #0, then INC A / STA $7E:2000,X / STA $10 / ADC $10
    // / INX / INX / CPX #$40 / BNE back, SEP #$20 / STA $4202 / REP #$20 /
    // LDX #0 / BRA back: stores to work RAM and a read of a word of its low
    // mirror inside runs in ROM, followed by quiet steps, and now and then
    // a store to the multiplier, a calm call too while the beam is held.
    {"stores inside runs",
     0x008000,
     0x008000,
     {0xC2, 0x30, 0xA2, 0x00, 0x00, 0x1A, 0x9F, 0x00, 0x20, 0x7E, 0x85, 0x10, 0x65, 0x10, 0xE8, 0xE8,
      0xE0, 0x40, 0x00, 0xD0, 0xF0, 0xE2, 0x20, 0x8D, 0x02, 0x42, 0xC2, 0x20, 0xA2, 0x00, 0x00, 0x80,
      0xE4},
     0,
     {},
     150000, kResumeSiteDeadline, 99},
    // REP #$30 / LDX #0, then LDA $10 / ADC #$0123 / STA $10 / STA
    // $7E4000,X / INX / INX / CPX #$2000 / BNE back, LDX #0 / BRA back
    // past the deadline: calm steps cross the refresh lines and the APU's
    // threshold while the beam is held, and quiet steps follow them.
    {"refresh lines and APU hand-overs crossed inside runs",
     0x008000,
     0x008000,
     {0xC2, 0x30, 0xA2, 0x00, 0x00, 0xA5, 0x10, 0x69, 0x23, 0x01, 0x85, 0x10, 0x9F, 0x00, 0x40, 0x7E,
      0xE8, 0xE8, 0xE0, 0x00, 0x20, 0xD0, 0xEE, 0xA2, 0x00, 0x00, 0x80, 0xE9},
     0,
     {},
     400000, kResumeSiteDeadline, 99},
    // REP #$30 / LDX #0, then LDA $8000,X / INC A / ADC $10 / STA $10 /
    // STA $7E4000,X / INX / INX / CPX #$1000 / BNE back, LDX #0 / BRA back
    // past the deadline: each read of ROM is followed by a lean step, and
    // one of those that crosses the calm limit with the beam held still,
    // or holds it again after a sync, by quiet steps.
    {"lean steps across the calm limit between reads of ROM",
     0x008000,
     0x008000,
     {0xC2, 0x30, 0xA2, 0x00, 0x00, 0xBD, 0x00, 0x80, 0x1A, 0x65, 0x10, 0x85, 0x10, 0x9F, 0x00, 0x40,
      0x7E, 0xE8, 0xE8, 0xE0, 0x00, 0x10, 0xD0, 0xED, 0xA2, 0x00, 0x00, 0x80, 0xE8},
     0,
     {},
     400000, kResumeSiteDeadline, 99},
    // SEP #$20 / REP #$10, the work-RAM port at $7E:0100, HDMA channel 0
    // on to it from the table at $8040 (two rows of 16 lines, a byte each
    // line), LDX #0, then LDA $0100,X / STA $7E2000,X / INX / CPX #$0400
    // / BNE back, LDX #0 / BRA back past the deadline: the beam's syncs at
    // the held stretches' ends write work RAM inside runs in ROM, the loop
    // reads it through the low mirror, and the hold begun again after each
    // sync is followed by quiet steps.
    {"HDMA into work RAM at the syncs inside runs",
     0x008000,
     0x008000,
     {0xE2, 0x20, 0xC2, 0x10, 0xA2, 0x00, 0x01, 0x8E, 0x81, 0x21, 0x9C, 0x83, 0x21, 0x9C, 0x00, 0x43,
      0xA9, 0x80, 0x8D, 0x01, 0x43, 0xA2, 0x40, 0x80, 0x8E, 0x02, 0x43, 0x9C, 0x04, 0x43, 0xA9, 0x01,
      0x8D, 0x0C, 0x42, 0xA2, 0x00, 0x00, 0xBD, 0x00, 0x01, 0x9F, 0x00, 0x20, 0x7E, 0xE8, 0xE0, 0x00,
      0x04, 0xD0, 0xF3, 0xA2, 0x00, 0x00, 0x80, 0xEE, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA,
      0x90, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
      0x10, 0x90, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E,
      0x2F, 0x30, 0x00},
     0,
     {},
     800000, kResumeSiteDeadline, 99},
    // INX x9 / NOP to the end of bank $01, the PC wrapping to $01:0000 (the
    // low mirror of work RAM): INY / JML $01:FFF6.
    {"a run over the end of a bank",
     0x01FFF6,
     0x01FFF6,
     {0xE8, 0xE8, 0xE8, 0xE8, 0xE8, 0xE8, 0xE8, 0xE8, 0xE8, 0xEA},
     0x0000,
     {0xC8, 0x5C, 0xF6, 0xFF, 0x01},
     150000, kResumeSiteStepCap},
};

// ---- the fixture ----------------------------------------------------------

class DecodedRunTest : public BridgeTest {
 protected:
  DecodedRunOutcome run_case(const DecodedRunCase &c, bool full_steps) {
    if (!c.rom.empty()) place_bytes(c.rom_at, c.rom);
    boot();
    std::copy(c.ram.begin(), c.ram.end(), g_ram + c.ram_at);
    InterpBridgeState clean{};
    clean.magic = kInterpBridgeStateMagic;
    interp_bridge_rb_state_load(&clean);
    const uint64_t start_edges = interp_bridge_edge_total();
    const uint64_t start_edge_hits = edge_count_sum();
    const uint64_t start_resumes = interp_bridge_resume_total();
    const uint64_t start_recent = g_interp_history.g_itrace_recent_n;
    const uint64_t start_quiet = interp_bridge_run_counts().quiet_steps;
    if (full_steps) interp_bridge_add_pre_opcode_hook(0x7FFFFF, never_reached_hook);
    const uint64_t start_steps = g_interp_bridge.g_interp_bridge_steps;
    const uint64_t start_cycles = g_cpu.cycles;
    interp_bridge_set_master_deadline(g_cpu.master_clock + c.deadline);
    StderrCapture quiet;
    DecodedRunOutcome o{};
    o.result = interp_bridge_run_until_quiescent(&g_cpu, c.pc);
    quiet.take();
    interp_bridge_set_master_deadline(0);
    interp_bridge_set_pre_opcode_hook(0, nullptr);
    o.quiet_steps = interp_bridge_run_counts().quiet_steps - start_quiet;
    o.steps = g_interp_bridge.g_interp_bridge_steps - start_steps;
    o.cycles = g_cpu.cycles - start_cycles;
    o.master_clock = g_cpu.master_clock;
    o.machine_clock = g_snes->masterClock;
    o.resume_pc = interp_bridge_lle_resume_pc();
    o.cur_pc = g_interp816_cur_pc;
    o.quiescent = interp_bridge_lle_took_quiescent();
    o.wai = interp_bridge_lle_took_wai();
    o.a = g_cpu.A;
    o.x = g_cpu.X;
    o.y = g_cpu.Y;
    o.s = g_cpu.S;
    o.d = g_cpu.D;
    o.db = g_cpu.DB;
    o.pb = g_cpu.PB;
    o.p = g_cpu.P;
    InterpBridgeState after{};
    interp_bridge_rb_state_save(&after);
    o.apu_pending = after.carried.apu_pending_master;
    o.bus_master = after.carried.bus_master;
    o.bus_cycles = after.carried.bus_cycles;
    o.bus_timing_active = after.carried.bus_timing_active;
    const uint64_t edges = interp_bridge_edge_total(), resumes = interp_bridge_resume_total();
    o.edges = edges - start_edges;
    o.edge_hits = edge_count_sum() - start_edge_hits;
    o.resumes = resumes - start_resumes;
    if (edges) interp_bridge_edge_get(edges - 1, &o.last_edge);
    if (resumes) interp_bridge_resume_get(resumes - 1, &o.last_resume);
    const uint64_t n = g_interp_history.g_itrace_recent_n;
    for (uint64_t i = n > start_recent + 256 ? n - 256 : start_recent; i < n; i++) {
      const InterpRecentStep &e = g_interp_history.g_itrace_recent[i & (kInterpRecentCapacity - 1)];
      o.recent.push_back({e.pc, e.sp, e.opcode});
    }
    o.ram.assign(g_ram, g_ram + 0x8000);
    return o;
  }
};

// ---- the table's test -----------------------------------------------------

TEST_F(DecodedRunTest, EveryCaseEndsWhereSingleFullStepsEndIt) {
  for (const DecodedRunCase &c : kRunCases) {
    SCOPED_TRACE(c.name);
    const auto [steps, runs] = warmed_pair([&](bool full) { return run_case(c, full); });
    expect_same(runs, steps);
    // The case reaches decoded runs, and the full steps none.
    EXPECT_GT(runs.quiet_steps, 0u);
    EXPECT_EQ(steps.quiet_steps, 0u);
    EXPECT_GE(runs.steps, 100u);
    EXPECT_GE(runs.quiet_steps * 100, runs.steps * c.quiet_percent);
    // The case reaches the event it names.
    EXPECT_EQ(steps.last_resume.site, c.ends_at);
  }
}

}  // namespace decoded_run_cases

namespace decoded_run_cases {

// The opcode histogram's samples since the last dump (the dump clears them).
static unsigned hist_samples() {
  testing::internal::CaptureStderr();
  interp816_opcode_hist_dump();
  const std::string text = testing::internal::GetCapturedStderr();
  unsigned samples = 0;
  EXPECT_EQ(sscanf(text.c_str(), "[opcode_hist] samples=%u", &samples), 1) << text;
  return samples;
}

// With a profiling switch on, every step is a full one, which takes the
// interpreter's profiled path: the histogram samples one step in 64 of the
// runs as of the full steps, and the runs end where the full steps end them.
TEST_F(DecodedRunTest, AProfilingSwitchLeavesEveryStepToTheProfiledPath) {
  env_switch_set(kEnvInterpOpcodeHist, "1");
  interp816_switches_reload();
  const DecodedRunCase &c =
      *std::find_if(std::begin(kRunCases), std::end(kRunCases),
                    [](const DecodedRunCase &k) { return std::string(k.name) == "stores inside runs"; });
  hist_samples();
  const auto [steps, runs] = warmed_pair([&](bool full) {
    hist_samples();
    DecodedRunOutcome o = run_case(c, full);
    return std::pair{o, hist_samples()};
  });
  env_switch_set(kEnvInterpOpcodeHist, nullptr);
  interp816_switches_reload();
  expect_same(runs.first, steps.first);
  EXPECT_EQ(runs.first.quiet_steps, 0u);
  ASSERT_GE(runs.first.steps, 3200u);
  for (const auto &[o, samples] : {steps, runs}) {
    EXPECT_GE(samples, o.steps / 64);
    EXPECT_LE(samples, o.steps / 64 + 1);
  }
}

}  // namespace decoded_run_cases
