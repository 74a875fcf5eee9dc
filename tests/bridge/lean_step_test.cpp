// The run loop's lean steps against its full step. With no trace switch,
// write-log state, PC hook, coverage capture or pre-opcode hook, the loop
// takes lean steps that leave those tests out; a pre-opcode hook at an
// address no program reaches makes every step a full one and changes nothing
// else. Each event that falls inside a run of lean steps (a deadline, an IRQ
// the CPU takes, quiescence, the step cap, APU port writes and the APU
// flush threshold, a fast-ROM switch, a PC hook coming and going) must end
// the run, or be seen, at exactly the step and master clock the full step
// gives.
//
// Sections, in file order:
//   what a run leaves: RunOutcome, what a faulty lean step would change
//   the event table: LeanCase: one event inside lean steps per case
//   fixture: a case run with lean and with full steps
//   events inside lean steps: the table's events, the short bus paths
//   deadlines and refresh points: at every clock; the polled HVBJOY cache
//   the table's reach: each case reaches the event it names
//   slices: an IRQ pending as a slice begins

#include <algorithm>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "runtime/cpu_state.h"
#include "runtime/watchdog.h"
#include "snes/apu.h"
#include "snes/bus_globals.h"
#include "snes/cart.h"
#include "snes/snes.h"

namespace {

// ---- what a run leaves ----------------------------------------------------

// What a run leaves that a faulty lean step would change.
struct RunOutcome {
  uint32_t result;
  uint64_t steps, cycles, master_clock, machine_clock;
  uint32_t resume_pc;
  int quiescent, wai;
  uint16_t a, x, y, s, d;
  uint8_t db, pb, p;
  uint16_t beam_line, beam_clock;
  uint64_t apu_cycle;
  uint8_t open_bus;
  // The cartridge's last CPU bus address and the last step's bus timing,
  // which the step's view reads are charged to.
  uint32_t bus_address;
  uint32_t bus_accesses;
  uint64_t bus_clocks;
  // The refresh line's phase and the clock charged up to, as the run leaves
  // them.
  uint64_t refresh_phase, refresh_charged;
  uint64_t edges, resumes;
  InterpEdge last_edge;
  InterpResumeEntry last_resume;
  uint32_t ram_crc;
  std::vector<std::pair<uint32_t, uint64_t>> pc_hook_calls;  // (PC, master clock)
  // What a store hook saw of the CPU record and the machine at each store.
  std::vector<std::vector<uint64_t>> store_hook_seen;
};

uint32_t crc_of(const uint8_t *p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
  return h;
}

// A PC hook that comes during a run (from the store hook below) and goes
// again after a number of calls.
std::vector<std::pair<uint32_t, uint64_t>> s_pc_calls;
int s_pc_calls_left;

void recording_pc_hook(uint32_t pc24, uint8_t, uint8_t) {
  s_pc_calls.push_back({pc24, g_cpu.master_clock});
  if (--s_pc_calls_left == 0) g_interp_bridge.g_interp_bridge_pc_hook = nullptr;
}

// Installs the PC hook on the store of the counter's high byte's first
// change, i.e. in the middle of a run.
void install_on_store(uint32_t wram_offset, uint32_t) {
  if ((wram_offset == 0x0004 || wram_offset == 0x0005) && g_ram[0x0005] == 0x01 &&
      g_ram[0x0004] == 0x00 &&
      !g_interp_bridge.g_interp_bridge_pc_hook && s_pc_calls_left > 0)
    g_interp_bridge.g_interp_bridge_pc_hook = recording_pc_hook;
}

// A store hook that looks at the CPU record and the beam in the middle of a
// step, where a lean step may have left them behind.
std::vector<std::vector<uint64_t>> s_store_seen;

void record_on_store(uint32_t wram_offset, uint32_t pc24) {
  s_store_seen.push_back({wram_offset, pc24, g_cpu.A, g_cpu.X, g_cpu.Y, g_cpu.S, g_cpu.D, g_cpu.DB,
                          g_cpu.PB, g_cpu.P, g_cpu.master_clock, g_snes->masterClock,
                          (uint64_t)g_snes->beamLine << 16 | g_snes->beamClock});
}

int never_reached(CpuState *, uint32_t) { return 0; }

enum class Kind { kQuiescent, kInterrupt, kPlain };

// ---- the event table ------------------------------------------------------

struct LeanCase {
  const char *name;
  uint32_t pc;  // where the run starts
  std::vector<uint8_t> code;
  Kind kind;
  uint64_t deadline;  // master clocks after the start, 0 = none
  bool pc_hook_mid_run;
  bool store_hook = false;  // record_on_store over $0004-$0005
  std::vector<uint8_t> data = {};  // placed at $00:9000
  // Clocks of the refresh line already elapsed as the run starts (-1: as
  // the boot leaves them).
  int64_t refresh_phase = -1;
};

// HDMA channel 0's table at $00:9000: 100 one-line entries, each writing one
// byte ($10, $11, ...) to the work-RAM port, then the end.
std::vector<uint8_t> hdma_table() {
  std::vector<uint8_t> t;
  for (int i = 0; i < 100; i++) {
    t.push_back(0x01);
    t.push_back((uint8_t)(0x10 + i));
  }
  t.push_back(0x00);
  return t;
}

// $8000 REP #$30 / $8002 LDA $7E0004 / INC A / STA $7E0004 / BRA $8002: the
// counter of the CPU-bound cartridge.
const std::vector<uint8_t> kCounter = {0xC2, 0x30, 0xAF, 0x04, 0x00, 0x7E, 0x1A,
                                       0x8F, 0x04, 0x00, 0x7E, 0x80, 0xF5};

const LeanCase kCases[] = {
    {"deadline inside a counting loop", 0x008000, kCounter, Kind::kQuiescent, 150000, false},
    {"deadline ends an interrupt run", 0x008000, kCounter, Kind::kInterrupt, 20001, false},
    {"quiescence in an idle loop", 0x008000, {0xEA, 0xEA, 0xEA, 0x80, 0xFB}, Kind::kQuiescent,
     400000, false},
    // SEP #$20 / LDA #100 / STA $4209 / STZ $420A / LDA #$20 / STA $4200 / CLI
    // / INC $0010 / BRA: the vertical IRQ at line 100 ends the slice.
    {"IRQ raised inside the loop",
     0x008000,
     {0xE2, 0x20, 0xA9, 0x64, 0x8D, 0x09, 0x42, 0x9C, 0x0A, 0x42, 0xA9, 0x20, 0x8D, 0x00, 0x42,
      0x58, 0xEE, 0x10, 0x00, 0x80, 0xFB},
     Kind::kQuiescent,
     357366,
     false},
    // A watched read each pass and no progress: the step cap.
    {"step cap", 0x008000, {0xAD, 0x10, 0x00, 0x80, 0xFB}, Kind::kQuiescent, 400000, false},
    // SEP #$20 / STA $2140 / INC A / BRA: a port write flushes the APU each pass.
    {"APU port writes", 0x008000, {0xE2, 0x20, 0x8D, 0x40, 0x21, 0x1A, 0x80, 0xFA},
     Kind::kQuiescent, 120000, false},
    // LDA $7E0004 / INC A / STA / LDA $7E0006 / INC A / STA / BRA in 16-bit A:
    // long loops with no write to the APU, flushed by the threshold alone.
    {"APU flush threshold",
     0x008000,
     {0xC2, 0x30, 0xAF, 0x04, 0x00, 0x7E, 0x1A, 0x8F, 0x04, 0x00, 0x7E, 0xAF, 0x06, 0x00, 0x7E,
      0x3A, 0x8F, 0x06, 0x00, 0x7E, 0x80, 0xEC},
     Kind::kPlain,
     0,
     false},
    // In bank $80: SEP #$20 / LDA #1 / STA $420D, then the counter from fast ROM.
    {"fast ROM switched on inside the run",
     0x808000,
     {0xE2, 0x20, 0xA9, 0x01, 0x8D, 0x0D, 0x42, 0xC2, 0x30, 0xAF, 0x04, 0x00, 0x7E, 0x1A, 0x8F,
      0x04, 0x00, 0x7E, 0x80, 0xF5},
     Kind::kQuiescent,
     150000,
     false},
    {"PC hook coming and going inside the run", 0x008000, kCounter, Kind::kQuiescent, 150000,
     true},
    // Lean steps hold the beam back while each advance would only count, and
    // leave the registers for the CPU record until something looks: each
    // case below puts such a look, or the end of a stretch, inside them.
    // SEP #$20 / REP #$10 / LDX #0, then NOP x3 / LDA $2137 / LDA $213C /
    // STA $7E2000,X / LDA $213D / STA $7E3000,X / INX / BRA: the latched
    // beam counters, pass by pass.
    {"beam counters latched between held-back advances",
     0x008000,
     {0xE2, 0x20, 0xC2, 0x10, 0xA2, 0x00, 0x00, 0xEA, 0xEA, 0xEA, 0xAD, 0x37, 0x21, 0xAD, 0x3C,
      0x21, 0x9F, 0x00, 0x20, 0x7E, 0xAD, 0x3D, 0x21, 0x9F, 0x00, 0x30, 0x7E, 0xE8, 0x80, 0xE9},
     Kind::kQuiescent,
     200000,
     false},
    // REP #$30 / LDX #0, then the counter / SEP #$20 / LDA $4210 /
    // STA $7E2000,X / LDA $4212 / STA $7E3000,X / INX / REP #$20 / BRA over
    // more than a frame: the H-blank point, the NMI line and the frame's end
    // each fall between held-back advances.
    {"H-blank, NMI and frame edges under held-back advances",
     0x008000,
     {0xC2, 0x30, 0xA2, 0x00, 0x00, 0xAF, 0x04, 0x00, 0x7E, 0x1A, 0x8F, 0x04, 0x00, 0x7E, 0xE2,
      0x20, 0xAD, 0x10, 0x42, 0x9F, 0x00, 0x20, 0x7E, 0xAD, 0x12, 0x42, 0x9F, 0x00, 0x30, 0x7E,
      0xE8, 0xC2, 0x20, 0x80, 0xE2},
     Kind::kQuiescent,
     400000,
     false},
    // REP #$30, then LDA $000010 / INC A / STA $000010 (the low mirror) /
    // INC $20 (a read-modify-write, high byte first) / STA $7EFFFE /
    // STA $7EFFFF (a word over the bank's end) / BRA.
    {"word and read-modify-write stores into work RAM",
     0x008000,
     {0xC2, 0x30, 0xAF, 0x10, 0x00, 0x00, 0x1A, 0x8F, 0x10, 0x00, 0x00, 0xE6, 0x20, 0x8F, 0xFE,
      0xFF, 0x7E, 0x8F, 0xFF, 0xFF, 0x7E, 0x80, 0xEB},
     Kind::kQuiescent,
     150000,
     false},
    {"registers and beam seen by a store hook inside lean steps", 0x008000, kCounter,
     Kind::kQuiescent, 150000, false, true},
    // SEP #$20 / WMADD = $7E:4000 / HDMA channel 0, direct, one byte to
    // $2180 from $00:9000 / HDMAEN = 1 / REP #$20, then the counter over more
    // than a frame: from the next frame on, each line's HDMA stores a byte
    // into work RAM between held-back advances.
    {"HDMA into work RAM between held-back advances",
     0x008000,
     {0xE2, 0x20, 0xA9, 0x00, 0x8D, 0x81, 0x21, 0xA9, 0x40, 0x8D, 0x82, 0x21, 0x9C, 0x83,
      0x21, 0x9C, 0x00, 0x43, 0xA9, 0x80, 0x8D, 0x01, 0x43, 0x9C, 0x02, 0x43, 0xA9, 0x90,
      0x8D, 0x03, 0x43, 0x9C, 0x04, 0x43, 0xA9, 0x01, 0x8D, 0x0C, 0x42, 0xC2, 0x20, 0xAF,
      0x04, 0x00, 0x7E, 0x1A, 0x8F, 0x04, 0x00, 0x7E, 0x80, 0xF5},
     Kind::kQuiescent,
     500000,
     false,
     false,
     hdma_table()},
    // REP #$30 / LDX #40 / DEX / BNE back / NOP / BRA back: a loop with no
    // store or watched read, longer than the newest few steps the scan
    // looks at one by one, then an idle loop.
    {"store-free delay loop, then an idle loop",
     0x008000,
     {0xC2, 0x30, 0xA2, 0x28, 0x00, 0xCA, 0xD0, 0xFD, 0xEA, 0x80, 0xFD},
     Kind::kQuiescent,
     400000,
     false},
    // SEP #$20 / REP #$10 / LDX #0, then TXA / STA $4202 / INC A /
    // STA $4203 / NOP x2 / LDA $4216 / STA $7E2000,X / LDA $4217 /
    // STA $7E3000,X / STA $4204 / STZ $4205 / LDA #7 / STA $4206 /
    // LDA $4214 / STA $7E4000,X / LDA $4212 / STA $7E5000,X / INX / BRA:
    // the multiplier's and divider's stores and results between held-back
    // advances, and HVBJOY after them.
    {"multiplier and divider between held-back advances",
     0x008000,
     {0xE2, 0x20, 0xC2, 0x10, 0xA2, 0x00, 0x00, 0x8A, 0x8D, 0x02, 0x42, 0x1A, 0x8D, 0x03, 0x42,
      0xEA, 0xEA, 0xAD, 0x16, 0x42, 0x9F, 0x00, 0x20, 0x7E, 0xAD, 0x17, 0x42, 0x9F, 0x00, 0x30,
      0x7E, 0x8D, 0x04, 0x42, 0x9C, 0x05, 0x42, 0xA9, 0x07, 0x8D, 0x06, 0x42, 0xAD, 0x14, 0x42,
      0x9F, 0x00, 0x40, 0x7E, 0xAD, 0x12, 0x42, 0x9F, 0x00, 0x50, 0x7E, 0xE8, 0x80, 0xCC},
     Kind::kQuiescent,
     400000,
     false},
    // REP #$30, then LDA $20 / INC A / STA $20 (a direct-page word in the
    // low mirror) / STA $0FFF (a word over a 4 KiB page edge) /
    // LDA $7E0FFF / STA $7E20FF (a word into the register range's offsets)
    // / INC $1FFE (a read-modify-write at the mirror's end) / LDA $1FFE /
    // STA $7EFFFF (a word over the end of bank $7E) / STA $7FFFFF (over the
    // end of bank $7F, into the low mirror of bank $80) / BRA.
    {"words over page and bank edges of work RAM",
     0x008000,
     {0xC2, 0x30, 0xA5, 0x20, 0x1A, 0x85, 0x20, 0x8D, 0xFF, 0x0F, 0xAF, 0xFF, 0x0F, 0x7E, 0x8F,
      0xFF, 0x20, 0x7E, 0xEE, 0xFE, 0x1F, 0xAD, 0xFE, 0x1F, 0x8F, 0xFF, 0xFF, 0x7E, 0x8F, 0xFF,
      0xFF, 0x7F, 0x80, 0xE0},
     Kind::kQuiescent,
     150000,
     false},
    // SEP #$20 / REP #$10 / LDX #0 / LDA #1 / STA $4200 (the auto-joypad
    // read), then LDA $4212 / STA $7E2000,X / INX / NOP / BRA over more than
    // a frame: HVBJOY between held-back advances, through V-blank and the
    // auto-read's busy time.
    {"HVBJOY polled through V-blank and the auto-joypad read",
     0x008000,
     {0xE2, 0x20, 0xC2, 0x10, 0xA2, 0x00, 0x00, 0xA9, 0x01, 0x8D, 0x00, 0x42, 0xAD, 0x12, 0x42,
      0x9F, 0x00, 0x20, 0x7E, 0xE8, 0xEA, 0x80, 0xF5},
     Kind::kQuiescent,
     400000,
     false},
    // SEP #$20 / REP #$10 / LDX #0, then LDA $BF4212 / STA $7E2000,X / INX /
    // BRA: HVBJOY polled through a bank other than $00 between held-back
    // advances.
    {"HVBJOY polled through bank $BF",
     0x008000,
     {0xE2, 0x20, 0xC2, 0x10, 0xA2, 0x00, 0x00, 0xAF, 0x12, 0x42, 0xBF, 0x9F, 0x00, 0x20, 0x7E, 0xE8, 0x80,
      0xF5},
     Kind::kQuiescent,
     400000,
     false},
    // In bank $80: SEP #$20 / LDA #1 / STA $420D (fast ROM) / REP #$10 /
    // LDX #0 / LDA #1 / STA $4200 (the auto-joypad read), then LDA $4212 /
    // STA $7E2000,X / INX / BRA over more than a frame: HVBJOY polled from
    // fast ROM, whose views' reads take less time, between held-back
    // advances.
    {"HVBJOY polled from fast ROM",
     0x808000,
     {0xE2, 0x20, 0xA9, 0x01, 0x8D, 0x0D, 0x42, 0xC2, 0x10, 0xA2, 0x00, 0x00, 0xA9, 0x01, 0x8D, 0x00, 0x42,
      0xAD, 0x12, 0x42, 0x9F, 0x00, 0x20, 0x7E, 0xE8, 0x80, 0xF6},
     Kind::kQuiescent,
     400000,
     false},
};

// ---- fixture --------------------------------------------------------------

class LeanStepTest : public BridgeTest {
 protected:
  // inert_hook: a store hook over a window no case stores to, which sends
  // every work-RAM store down the watched path and sees nothing.
  RunOutcome run_case(const LeanCase &c, bool full_steps, bool inert_hook = false) {
    std::vector<uint8_t> code = c.code;
    if (c.kind == Kind::kPlain) {
      // A plain run ends at the RTS after the loop's 100 passes: LDY #100
      // goes first and the loop's BRA becomes DEY / BNE, then RTS.
      code.pop_back();
      code.pop_back();
      const int back = -(int)(code.size() + 3 - 2);
      code.insert(code.begin(), {0xA0, 0x64, 0x00});  // LDY #100
      code.push_back(0x88);
      code.push_back(0xD0);
      code.push_back((uint8_t)(int8_t)back);
      code.push_back(0x60);
    }
    place_bytes(c.pc & 0x00FFFF, code);
    if (!c.data.empty()) place_bytes(0x9000, c.data);
    boot();
    // The bridge's carried state from a clean blob: no APU time owed, the
    // epochs and the watched-value cache at rest.
    InterpBridgeState clean{};
    clean.magic = kInterpBridgeStateMagic;
    interp_bridge_rb_state_load(&clean);
    if (c.refresh_phase >= 0) snes_refresh_state_set((uint64_t)c.refresh_phase, g_cpu.master_clock);
    const uint64_t start_edges = interp_bridge_edge_total();
    const uint64_t start_resumes = interp_bridge_resume_total();
    s_pc_calls.clear();
    s_pc_calls_left = c.pc_hook_mid_run ? 40 : 0;
    s_store_seen.clear();
    cpu_set_stage_window_store_hook(c.pc_hook_mid_run ? install_on_store
                                    : c.store_hook    ? record_on_store
                                    : inert_hook      ? record_on_store
                                                      : nullptr);
    static const CpuStageWindow kWindow = {0x0004, 2, 0};
    static const CpuStageWindow kUnstoredWindow = {0x1FFF0, 4, 0};
    cpu_set_stage_window(c.pc_hook_mid_run || c.store_hook ? &kWindow
                         : inert_hook                      ? &kUnstoredWindow
                                                           : nullptr);
    if (full_steps) interp_bridge_add_pre_opcode_hook(0x7FFFFF, never_reached);
    const uint64_t start_steps = g_interp_bridge.g_interp_bridge_steps;
    const uint64_t start_cycles = g_cpu.cycles;
    if (c.deadline) interp_bridge_set_master_deadline(g_cpu.master_clock + c.deadline);
    StderrCapture quiet;
    RunOutcome o{};
    switch (c.kind) {
      case Kind::kQuiescent:
        o.result = interp_bridge_run_until_quiescent(&g_cpu, c.pc);
        break;
      case Kind::kInterrupt:
        o.result = interp_bridge_run_interrupt(&g_cpu, c.pc);
        break;
      case Kind::kPlain:
        push_return(0x9000);
        o.result = interp_bridge_run(&g_cpu, c.pc);
        break;
    }
    quiet.take();
    interp_bridge_set_master_deadline(0);
    interp_bridge_set_pre_opcode_hook(0, nullptr);
    cpu_set_stage_window_store_hook(nullptr);
    cpu_set_stage_window(nullptr);
    g_interp_bridge.g_interp_bridge_pc_hook = nullptr;
    o.steps = g_interp_bridge.g_interp_bridge_steps - start_steps;
    o.cycles = g_cpu.cycles - start_cycles;
    o.master_clock = g_cpu.master_clock;
    o.machine_clock = g_snes->masterClock;
    o.resume_pc = interp_bridge_lle_resume_pc();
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
    o.beam_line = g_snes->beamLine;
    o.beam_clock = g_snes->beamClock;
    o.apu_cycle = g_snes->apu->apuCycle;
    o.open_bus = g_cpu.open_bus;
    o.bus_address = g_snes->cart ? g_snes->cart->cpuBusAddress : 0xFFFFFFFFu;
    bridge_bus_timing_totals(&o.bus_accesses, &o.bus_clocks);
    snes_refresh_state_get(&o.refresh_phase, &o.refresh_charged);
    const uint64_t edges = interp_bridge_edge_total(), resumes = interp_bridge_resume_total();
    o.edges = edges - start_edges;
    o.resumes = resumes - start_resumes;
    if (edges) interp_bridge_edge_get(edges - 1, &o.last_edge);
    if (resumes) interp_bridge_resume_get(resumes - 1, &o.last_resume);
    o.ram_crc = crc_of(g_ram, 0x20000);
    o.pc_hook_calls = s_pc_calls;
    o.store_hook_seen = s_store_seen;
    g_memsel = 0;
    return o;
  }
};

void expect_same(const RunOutcome &lean, const RunOutcome &full) {
  EXPECT_EQ(lean.result, full.result);
  EXPECT_EQ(lean.steps, full.steps);
  EXPECT_EQ(lean.cycles, full.cycles);
  EXPECT_EQ(lean.master_clock, full.master_clock);
  EXPECT_EQ(lean.machine_clock, full.machine_clock);
  EXPECT_EQ(lean.resume_pc, full.resume_pc);
  EXPECT_EQ(lean.quiescent, full.quiescent);
  EXPECT_EQ(lean.wai, full.wai);
  EXPECT_EQ(lean.a, full.a);
  EXPECT_EQ(lean.x, full.x);
  EXPECT_EQ(lean.y, full.y);
  EXPECT_EQ(lean.s, full.s);
  EXPECT_EQ(lean.d, full.d);
  EXPECT_EQ(lean.db, full.db);
  EXPECT_EQ(lean.pb, full.pb);
  EXPECT_EQ(lean.p, full.p);
  EXPECT_EQ(lean.beam_line, full.beam_line);
  EXPECT_EQ(lean.beam_clock, full.beam_clock);
  EXPECT_EQ(lean.apu_cycle, full.apu_cycle);
  EXPECT_EQ(lean.open_bus, full.open_bus);
  EXPECT_EQ(lean.bus_address, full.bus_address);
  EXPECT_EQ(lean.bus_accesses, full.bus_accesses);
  EXPECT_EQ(lean.bus_clocks, full.bus_clocks);
  EXPECT_EQ(lean.refresh_phase, full.refresh_phase);
  EXPECT_EQ(lean.refresh_charged, full.refresh_charged);
  EXPECT_EQ(lean.edges, full.edges);
  EXPECT_EQ(lean.resumes, full.resumes);
  // The newest edge; its counts and frames also hold the runs before.
  EXPECT_EQ(lean.last_edge.from, full.last_edge.from);
  EXPECT_EQ(lean.last_edge.to, full.last_edge.to);
  EXPECT_EQ(lean.last_edge.kind, full.last_edge.kind);
  EXPECT_EQ(lean.last_edge.opcode, full.last_edge.opcode);
  EXPECT_EQ(lean.last_edge.sp, full.last_edge.sp);
  EXPECT_EQ(lean.last_resume.to, full.last_resume.to);
  EXPECT_EQ(lean.last_resume.site, full.last_resume.site);
  EXPECT_EQ(lean.last_resume.sp, full.last_resume.sp);
  EXPECT_EQ(lean.ram_crc, full.ram_crc);
  EXPECT_EQ(lean.pc_hook_calls, full.pc_hook_calls);
  EXPECT_EQ(lean.store_hook_seen, full.store_hook_seen);
}

// ---- events inside lean steps ---------------------------------------------

TEST_F(LeanStepTest, EveryEventInsideLeanStepsLandsWhereTheFullStepPutsIt) {
  for (const LeanCase &c : kCases) {
    SCOPED_TRACE(c.name);
    const auto [full, lean] = warmed_pair([&](bool full_steps) { return run_case(c, full_steps); });
    expect_same(lean, full);
    EXPECT_GE(lean.steps, 8u);
    switch (c.kind) {
      case Kind::kQuiescent:
        EXPECT_EQ(lean.result, std::string(c.name) == "step cap" ? 0u : 1u);
        break;
      case Kind::kInterrupt:
        EXPECT_EQ(lean.last_resume.site, kResumeSiteDeadline);
        break;
      case Kind::kPlain:
        EXPECT_EQ(lean.result, 1u);
        break;
    }
  }
}

// The bus callbacks take work-RAM stores no hook watches, and stores to and
// reads of the multiplier and divider while the beam is held, a short way
// (the views' reads they follow charged by their time alone, the beam left
// held): a hook that watches every work-RAM store and sees none sends them
// down the general paths, which must leave the same run.
TEST_F(LeanStepTest, ShortBusPathsLeaveWhatTheWatchedPathsLeave) {
  for (const LeanCase &c : kCases) {
    if (c.store_hook || c.pc_hook_mid_run) continue;
    SCOPED_TRACE(c.name);
    for (int warm = 0; warm < 2; warm++) {
      run_case(c, false, true);
      TearDown();
      SetUp();
    }
    const RunOutcome watched = run_case(c, false, true);
    TearDown();
    SetUp();
    const RunOutcome shortway = run_case(c, false);
    TearDown();
    SetUp();
    expect_same(shortway, watched);
    EXPECT_TRUE(watched.store_hook_seen.empty());
  }
}

// ---- deadlines and refresh points -----------------------------------------

// The lean and full runs of one case, each after the warm runs that leave
// the process-wide history as both find it.
struct LeanAndFull {
  RunOutcome lean, full;
};

// A deadline one master clock apart at a time, so that it falls at every
// point of a few instructions (inside a step as well as exactly at its end),
// in a slice and in an interrupt run; and the refresh line's phase likewise,
// so that every refresh point of the run falls at every point of a step.
// Each must stop the run or charge the refresh at the step and clock the
// full step gives, and a later deadline never stops a run earlier.
TEST_F(LeanStepTest, DeadlinesAndRefreshPointsAtEveryClockLandWhereTheFullStepPutsThem) {
  const auto both = [&](const LeanCase &c) {
    LeanAndFull o;
    for (int warm = 0; warm < 2; warm++) {
      run_case(c, true);
      TearDown();
      SetUp();
    }
    o.full = run_case(c, true);
    TearDown();
    SetUp();
    o.lean = run_case(c, false);
    TearDown();
    SetUp();
    return o;
  };
  for (const Kind kind : {Kind::kQuiescent, Kind::kInterrupt}) {
    uint64_t first_steps = 0, last_steps = 0, last_clock = 0;
    for (uint64_t deadline = 20001; deadline < 20001 + 48; deadline++) {
      SCOPED_TRACE((kind == Kind::kQuiescent ? "slice, deadline " : "interrupt run, deadline ") +
                   std::to_string(deadline));
      const LeanCase c = {"deadline sweep", 0x008000, kCounter, kind, deadline, false};
      const LeanAndFull o = both(c);
      expect_same(o.lean, o.full);
      EXPECT_EQ(o.lean.last_resume.site, kResumeSiteDeadline);
      EXPECT_GE(o.lean.steps, last_steps);
      EXPECT_GE(o.lean.master_clock, last_clock);
      if (deadline == 20001) first_steps = o.lean.steps;
      last_steps = o.lean.steps;
      last_clock = o.lean.master_clock;
    }
    // The sweep spans more than one instruction: the stopping step moves.
    EXPECT_GT(last_steps, first_steps);
  }
  // The counter in a slice and in a plain run's long loops, each refresh
  // point moved a clock at a time over more than a step.
  std::vector<uint64_t> phases_after;
  for (int64_t phase = 0; phase < 48; phase++) {
    for (const LeanCase &base : {kCases[0], kCases[6]}) {
      SCOPED_TRACE(std::string(base.name) + ", refresh phase " + std::to_string(phase));
      LeanCase c = base;
      c.refresh_phase = phase;
      const LeanAndFull o = both(c);
      expect_same(o.lean, o.full);
      phases_after.push_back(o.lean.refresh_phase);
    }
  }
  // The phase the runs start from moves the refresh points: the phases they
  // end at differ.
  std::sort(phases_after.begin(), phases_after.end());
  EXPECT_GT(std::unique(phases_after.begin(), phases_after.end()) - phases_after.begin(), 40);
}

// A polled HVBJOY read leaves the value it read in the watched-value cache
// under its address's slot, the bank's bits included, on the lean steps'
// short way and on the full steps' general one alike.
TEST_F(LeanStepTest, PolledHvbjoyLeavesItsValueInItsCacheSlot) {
  const LeanCase &c = kCases[18];
  constexpr uint32_t kHvbjoy = 0xBF4212;
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full steps" : "lean steps");
    const RunOutcome o = run_case(c, full);
    ASSERT_GT(o.x, 100u);
    const BridgeDynamicValue *values = bridge_dynamic_values();
    const uint32_t slot = bridge_dynamic_slot(kHvbjoy);
    for (uint32_t i = 0; i < (uint32_t)kBridgeDynamicSlots; i++) {
      if (i != slot) {
        EXPECT_NE(values[i].addr, kHvbjoy) << "slot " << i;
      }
    }
    const BridgeDynamicValue &e = values[slot];
    EXPECT_EQ(e.addr, kHvbjoy);
    EXPECT_EQ(e.valid, 1);
    // The last pass's read: A after its store.
    EXPECT_EQ(e.value, (uint8_t)o.a);
    TearDown();
    SetUp();
  }
}

// ---- the table's reach ----------------------------------------------------

// The events themselves, so that the table above compares runs that reach
// them and not two runs that both stop early.
TEST_F(LeanStepTest, TheTableReachesTheEventsItNames) {
  {
    const RunOutcome o = run_case(kCases[2], false);  // idle loop
    EXPECT_EQ(o.quiescent, 1);
    EXPECT_EQ(o.resume_pc, 0x008000u);
  }
  TearDown();
  SetUp();
  {
    const RunOutcome o = run_case(kCases[3], false);  // IRQ at line 100
    EXPECT_EQ(o.quiescent, 0);
    EXPECT_EQ(o.beam_line, 100);
    EXPECT_EQ(o.last_resume.site, kResumeSiteIrqPending);
  }
  TearDown();
  SetUp();
  {
    const RunOutcome o = run_case(kCases[0], false);  // deadline
    EXPECT_EQ(o.last_resume.site, kResumeSiteDeadline);
    EXPECT_GT(o.ram_crc, 0u);
  }
  TearDown();
  SetUp();
  {
    const RunOutcome o = run_case(kCases[4], false);  // step cap
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.steps, 1000u);
  }
  TearDown();
  SetUp();
  {
    const RunOutcome o = run_case(kCases[8], false);  // PC hook mid-run
    ASSERT_EQ(o.pc_hook_calls.size(), 40u);
    EXPECT_GT(o.steps, 40u * 8);
    for (size_t i = 1; i < o.pc_hook_calls.size(); i++)
      EXPECT_GT(o.pc_hook_calls[i].second, o.pc_hook_calls[i - 1].second);
  }
  TearDown();
  SetUp();
  {
    const RunOutcome o = run_case(kCases[9], false);  // beam counters
    // The samples move with the beam: not all passes (ten steps each after
    // the three of the set-up) read the same line.
    const uint64_t passes = (o.steps - 3) / 10;
    ASSERT_GT(passes, 2u);
    bool moved = false;
    for (uint64_t i = 1; i < passes; i++) moved |= ram(0x3000 + (uint32_t)i) != ram(0x3000);
    EXPECT_TRUE(moved);
  }
  TearDown();
  SetUp();
  {
    const RunOutcome o = run_case(kCases[10], false);  // H-blank, NMI, frame edge
    EXPECT_EQ(o.last_resume.site, kResumeSiteDeadline);
    EXPECT_GT(o.master_clock, kSnesClocksPerFrame);
    // Some passes read $4212 in H-blank (bit 6) and some in V-blank (bit 7).
    bool hblank = false, vblank = false;
    for (uint32_t i = 0; i < 0x1000; i++) {
      hblank |= (ram(0x3000 + i) & 0x40) != 0;
      vblank |= (ram(0x3000 + i) & 0x80) != 0;
    }
    EXPECT_TRUE(hblank);
    EXPECT_TRUE(vblank);
  }
  TearDown();
  SetUp();
  {
    const RunOutcome o = run_case(kCases[11], false);  // word stores
    EXPECT_EQ(o.last_resume.site, kResumeSiteDeadline);
    // The counter at $0010, the read-modify-write at $0020 and the word over
    // the bank's end all moved.
    EXPECT_NE(ram(0x0010) | ram(0x0011) << 8, 0);
    EXPECT_NE(ram(0x0020) | ram(0x0021) << 8, 0);
    EXPECT_EQ(ram(0xFFFF), ram(0x0010));
  }
  TearDown();
  SetUp();
  {
    const RunOutcome o = run_case(kCases[12], false);  // store hook
    ASSERT_GT(o.store_hook_seen.size(), 16u);
    // The hook sees the step's own registers: A after INC at the STA.
    for (const auto &seen : o.store_hook_seen) EXPECT_EQ(seen[11], seen[10]);
  }
  TearDown();
  SetUp();
  {
    const RunOutcome o = run_case(kCases[13], false);  // HDMA into work RAM
    EXPECT_EQ(o.last_resume.site, kResumeSiteDeadline);
    // The frame after HDMAEN ran the table: its bytes in order from $7E:4000.
    for (uint32_t i = 0; i < 100; i++) EXPECT_EQ(ram(0x4000 + i), 0x10 + i) << i;
  }
  TearDown();
  SetUp();
  {
    const RunOutcome o = run_case(kCases[14], false);  // delay loop, then idle
    EXPECT_EQ(o.quiescent, 1);
    EXPECT_EQ(o.resume_pc, 0x008008u);
    // REP and LDX, the 40 passes of DEX / BNE, then two idle passes of NOP /
    // BRA: the third visit of the NOP is the third identical state.
    EXPECT_EQ(o.steps, 2u + 2u * 40 + 2u * 2);
  }
  TearDown();
  SetUp();
  {
    run_case(kCases[15], false);  // multiplier and divider
    // Pass x stores x * (x + 1), then its high byte divided by 7.
    for (uint32_t x = 0; x < 200; x++) {
      const uint32_t product = x * (x + 1) & 0xFFFF;
      EXPECT_EQ(ram(0x2000 + x), product & 0xFF) << x;
      EXPECT_EQ(ram(0x3000 + x), product >> 8) << x;
      EXPECT_EQ(ram(0x4000 + x), (product >> 8) / 7) << x;
    }
  }
  TearDown();
  SetUp();
  {
    const RunOutcome o = run_case(kCases[16], false);  // words over edges
    const uint16_t passes = (uint16_t)(ram(0x0020) | ram(0x0021) << 8);
    EXPECT_GT(passes, 100);
    // Each pass's words, the deadline falling anywhere in the last one: the
    // counter at $0FFF, $7E:0FFF (the same byte pair as the mirror) at
    // $7E:20FF, and INC $1FFE's count at $7E:FFFF and $7F:0000, and at
    // $7F:FFFF and $80:0000 (work-RAM offset 0).
    const auto behind = [&](uint32_t lo, uint32_t hi) { return passes - (ram(lo) | ram(hi) << 8); };
    EXPECT_LE(behind(0x0FFF, 0x1000), 1u);
    EXPECT_LE(behind(0x20FF, 0x2100), 1u);
    EXPECT_LE(behind(0x1FFE, 0x1FFF), 1u);
    EXPECT_LE(behind(0xFFFF, 0x10000), 1u);
    EXPECT_LE(behind(0x1FFFF, 0x00000), 1u);
    EXPECT_EQ(o.quiescent, 0);
  }
  TearDown();
  SetUp();
  {
    // HVBJOY polled from slow and from fast ROM: the passes saw H-blank,
    // V-blank and the auto-read busy, and busy ending inside V-blank.
    for (const int i : {17, 19}) {
      SCOPED_TRACE(kCases[i].name);
      const RunOutcome o = run_case(kCases[i], false);
      const uint32_t passes = o.x;
      ASSERT_GT(passes, 1000u);
      bool hblank = false, vblank = false, busy = false, busy_ended = false;
      for (uint32_t p = 0; p < passes; p++) {
        const uint8_t v = ram(0x2000 + p);
        hblank |= (v & 0x40) != 0;
        vblank |= (v & 0x80) != 0;
        if (v & 0x01) busy = true;
        if (busy && (v & 0x81) == 0x80) busy_ended = true;
      }
      EXPECT_TRUE(hblank);
      EXPECT_TRUE(vblank);
      EXPECT_TRUE(busy);
      EXPECT_TRUE(busy_ended);
      TearDown();
      SetUp();
    }
  }
}

// ---- slices ---------------------------------------------------------------

// An IRQ the CPU would take ends a slice before any step but its first: a
// slice that begins with one pending runs that step and stops at the next,
// with lean steps as with full ones; with I set it runs on to its idle loop.
TEST_F(LeanStepTest, AnIrqPendingAsASliceBeginsStopsItAfterItsFirstStep) {
  const struct {
    const char *name;
    uint8_t i_flag;
    uint32_t result;
    uint64_t steps_at_most;  // 0: exactly one
    uint32_t resume_pc;
    uint8_t site;
  } rows[] = {
      {"I clear", 0, 1, 0, 0x008001, kResumeSiteIrqPending},
      {"I set", 1, 1, 100, 0x008000, kResumeSiteQuiescent},
  };
  for (const auto &row : rows) {
    for (const bool full_steps : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (full_steps ? ", full steps" : ", lean steps"));
      place_bytes(0x8000, {0xEA, 0xEA, 0xEA, 0x80, 0xFB});  // NOP x3 / BRA back
      boot();
      if (full_steps) interp_bridge_add_pre_opcode_hook(0x7FFFFF, never_reached);
      g_cpu.i_flag = row.i_flag;
      g_snes->irqFlag = 1;
      const uint64_t start_steps = g_interp_bridge.g_interp_bridge_steps;
      const uint64_t start_resumes = interp_bridge_resume_total();
      const uint32_t result = interp_bridge_run_until_quiescent(&g_cpu, 0x008000);
      const uint64_t steps = g_interp_bridge.g_interp_bridge_steps - start_steps;
      interp_bridge_set_pre_opcode_hook(0, nullptr);
      EXPECT_EQ(result, row.result);
      if (row.steps_at_most) {
        EXPECT_GT(steps, 1u);
        EXPECT_LE(steps, row.steps_at_most);
      } else {
        EXPECT_EQ(steps, 1u);
      }
      EXPECT_EQ(interp_bridge_lle_resume_pc(), row.resume_pc);
      InterpResumeEntry last{};
      ASSERT_EQ(interp_bridge_resume_get(interp_bridge_resume_total() - 1, &last), 1);
      EXPECT_GT(interp_bridge_resume_total(), start_resumes);
      EXPECT_EQ(last.site, row.site);
      TearDown();
      SetUp();
    }
  }
}

}  // namespace
