// The differential harness's machine: the boot of the reconstructed image,
// the register log and responders, the sound CPU stand-in, the run of one
// guest state by the interpreter and through a native wrapper under the
// watchdog, deadlines, and the case lines and the states made from them.
//
// Sections, in file order: The register log, the responders and the cold
// boot; The sound CPU stand-in; Entering a state and finishing a run; The run
// watchdog; Digests, the image and the dispatch rows; Deadlines at stores and
// cell lists; Interpreted and native runs; Shut-down, names and offsets; Case
// lines; Write checks and unpacked sets; Loading cases and making states; Far
// calls under a deadline.
#include "harness.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/crc32.h"
#include "platform/platform.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "runtime/apu_pacing.h"
#include "runtime/program_module.h"
#include "services/snapshot.h"
#include "snes/apu.h"
#include "snes/bus_globals.h"
#include "snes/cart.h"
#include "snes/snes.h"
#include "snes/spc.h"
#include "snes/video/ppu.h"
#include "support/bridge_reset.h"
#include "support/test_files.h"
#include "random_words.h"

namespace gamecode {

namespace {

// All mutable state of the harness between and during runs.
struct HarnessState {
  std::vector<RegWrite> *log;  // the register stores of the run in progress, or null
  // The stores the frame responder answered since the last boot.
  std::vector<std::pair<uint32_t, uint8_t>> responder_log;
  // The frame wait at which the responder clears the fade counter (0: never),
  // and the frame waits answered since the state was entered.
  uint8_t fade_frames;
  uint32_t frame_waits;
  bool apu_read_driven;  // the port-read observer below is installed
  // The work-RAM cell whose store sets the deadline, and the stage window
  // that reports it.
  uint32_t deadline_cell;
  CpuStageWindow deadline_window;
  uint32_t deadline_nth;     // the store to the cell that sets the deadline
  uint32_t deadline_stores;  // the stores to the cell so far
  // The machine as its boot left it, taken once per machine: a boot hashes
  // the whole image to choose the program, which under the sanitizers costs
  // more than most routines do, so later runs put this back instead.
  Snes *booted;  // the machine the image belongs to, or null
  std::vector<uint8_t> boot_snapshot;
  CpuState boot_cpu;
  Snes boot_machine;  // the top record, with what the snapshot leaves out (pad input, statistics)
  // A test's store watch beside the frame responder (WatchStores).
  uint32_t watch_first, watch_count;
  void (*watch_fn)(uint32_t);
  CpuStageWindow watch_window;
};

HarnessState s_harness;

// ---- The register log, the responders and the cold boot ----

void note_reg_write(uint8_t bank, uint16_t addr, uint16_t value, int width) {
  std::vector<RegWrite> *log = s_harness.log;
  if (!log) return;
  log->push_back({bank, addr, (uint8_t)value});
  if (width == 2) log->push_back({bank, (uint16_t)(addr + 1), (uint8_t)(value >> 8)});
}

// The frame interrupt and the interrupt-side request handling, as far as the
// waits of these routines see them: the frame-wait byte $0044 and the
// request byte $0049 read back 0 right after any store. With a fade count
// set, the fade counter $0C10 is cleared at that frame wait.
void frame_responder(uint32_t wram_offset, uint32_t) {
  if (wram_offset == 0x44 || wram_offset == 0x49) {
    s_harness.responder_log.push_back({wram_offset, g_ram[wram_offset]});
    g_ram[wram_offset] = 0;
  }
  if (wram_offset == 0x44 && s_harness.fade_frames && ++s_harness.frame_waits == s_harness.fade_frames)
    g_ram[0x0C10] = 0;
}

// A stage window from first over count bytes that holds $0043-$0049. The
// interpreter stores a word as two bytes, native code as one word reported
// by its low offset: a word at $0043 or $0048 is reported by its high
// offset, so the responder sees the $0044 or $0049 it writes either way.
CpuStageWindow responder_window(uint32_t first, uint32_t count) {
  uint32_t mask = 0;
  for (uint32_t low : {0x43u, 0x48u})
    if (low - first < 32) mask |= 1u << (low - first);
  return {first, count, mask};
}

// The responder and a test's store watch, over one window that spans both.
void responder_and_watch(uint32_t wram_offset, uint32_t pc24) {
  frame_responder(wram_offset, pc24);
  if (s_harness.watch_fn && wram_offset - s_harness.watch_first < s_harness.watch_count)
    s_harness.watch_fn(wram_offset);
}

// A fresh machine with the guest image (SnesInit replaces any machine), its
// boot image kept.
void cold_boot() {
  const std::vector<uint8_t> &img = GuestImage();
  s_harness.booted = nullptr;
  if (!SnesInit(img.data(), img.size())) {
    fprintf(stderr, "gamecode harness: the guest image did not load\n");
    abort();
  }
  std::vector<uint8_t> &snap = s_harness.boot_snapshot;
  snap.resize(RtlSaveSnapshotToMemory(nullptr, 0));
  if (snap.empty() || RtlSaveSnapshotToMemory(snap.data(), snap.size()) != snap.size()) {
    fprintf(stderr, "gamecode harness: the boot image could not be taken\n");
    abort();
  }
  s_harness.boot_cpu = g_cpu;
  s_harness.boot_machine = *g_snes;
  s_harness.booted = g_snes;
}

// The machine back as its boot left it: the snapshot, the machine's top
// record and the processor record (each partly outside the snapshot) and the
// pacing a boot starts.
bool restore_boot() {
  if (!g_snes || g_snes != s_harness.booted) return false;
  // A test may patch the machine's copy of the image; the snapshot leaves
  // ROM out, so the image is put back here as a fresh boot would load it.
  const std::vector<uint8_t> &img = GuestImage();
  Cart *cart = g_snes->cart;
  if (!cart || !cart->rom || cart->romSize < img.size()) return false;
  if (memcmp(cart->rom, img.data(), img.size()) != 0) memcpy(cart->rom, img.data(), img.size());
  const std::vector<uint8_t> &snap = s_harness.boot_snapshot;
  if (!rtl_snapshot_load_for_rollback(snap.data(), snap.size())) return false;
  *g_snes = s_harness.boot_machine;
  g_cpu = s_harness.boot_cpu;
  g_snes->masterClock = g_cpu.master_clock;
  rtl_reset_host_pacing();
  return true;
}

uint64_t s_port_reads = 0;  // sound-port reads answered so far, for the run watchdog
// The run watchdog's bound of sound-port reads (see below).
constexpr uint64_t kRunPortReadBound = 100000;
// The reads of a run (native or interpreted) the sound unit clocks for: the
// run watchdog's read bound past the run's start. A run past it has failed
// (a native run is stopped at its next block start); its further reads are
// answered without clocks, so a DMA that reads the ports (up to 524,288
// reads a start, 128 clocks each) ends soon instead of running the sound
// unit for minutes before the watchdog can look.
uint64_t s_port_clock_stop = ~0ull;

void boot(const DispatchEntry *table, uint32_t count, const RamRoutineGuard *guards,
          uint32_t guard_count) {
  if (!restore_boot()) cold_boot();
  static const DispatchEntry kNoRows[1] = {};
  cpu_select_program(count ? table : kNoRows, count, guards, guard_count);
  testsupport::ResetBridgeRunState();
  static const CpuStageWindow kWindow = responder_window(0x43, 7);
  cpu_set_stage_window(&kWindow);
  cpu_set_stage_window_store_hook(frame_responder);
  cpu_set_reg_write_observer(note_reg_write);
  s_harness.responder_log.clear();
  s_harness.watch_fn = nullptr;
  s_port_clock_stop = s_port_reads + kRunPortReadBound;
}

// The sound unit for the sound-port routines (case key apu=). It does not
// follow the master clock, which the interpreter and the template charge
// differently: it runs a fixed number of clocks at every CPU read of a
// port, so two runs that make the same accesses see the same answers.
constexpr int kApuClocksPerPortRead = 128;


// ---- The sound CPU stand-in ----

int apu_read_step(uint16_t addr, uint8_t *value) {
  if (!g_snes || !g_snes->apu) return 0;
  ++s_port_reads;
  // One run of the clocks a read stands for: the same steps as one clock at a time.
  if (s_port_reads <= s_port_clock_stop) apu_cycles(g_snes->apu, kApuClocksPerPortRead);
  *value = g_snes->apu->portToCpu[addr & 3];
  return 1;
}

void release_apu() {
  if (s_harness.apu_read_driven) RtlRemoveApuPortReadObserver(apu_read_step);
  s_harness.apu_read_driven = false;
  g_apu_pacing.g_apu_frame_time_valid = 0;
  g_apu_pacing.g_extended_frame_timing = 0;
}

void prepare_apu(const GuestState &st) {
  release_apu();
  if (st.apu == kApuCold || !g_snes || !g_snes->apu) return;
  Apu *apu = g_snes->apu;
  for (int i = 0; i < 1000000 && !(apu->portToCpu[0] == 0xAA && apu->portToCpu[1] == 0xBB); ++i)
    apu_cycle(apu);
  if (st.apu == kApuEcho) {
    // What the boot leaves running: the program the stream carried.
    const std::vector<uint8_t> &img = GuestImage();
    const size_t from = 2 * 0x8000 + 0x0200, size = 0x80;
    if (img.size() >= from + size) memcpy(apu->audioRam + kSoundProgramAddr, img.data() + from, size);
    apu->audioRam[0x04] = apu->portFromCpu[0];
    apu->portToCpu[0] = g_ram[0x330];
    apu->spc->pc = kSoundProgramAddr;
  }
  for (const auto &p : st.apu_pokes)
    for (size_t i = 0; i < p.second.size(); ++i) apu->audioRam[(uint16_t)(p.first + i)] = p.second[i];
  // A frame timeline that never moves: the port accesses alone drive the
  // unit (a write is applied at the next read, which then runs on).
  g_apu_pacing.g_extended_frame_timing = 1;
  g_apu_pacing.g_apu_frame_time_valid = 1;
  g_apu_pacing.g_apu_frame_clock[0] = UINT64_MAX;
  g_apu_pacing.g_apu_frame_clock[1] = apu->apuCycle;
  apu->anchored = 1;
  apu->anchorGuest = apu->anchorApu = apu->lastGuest = apu->lastDue = apu->apuCycle;
  RtlAddApuPortReadObserver(apu_read_step);
  s_harness.apu_read_driven = true;
}

// ---- Entering a state and finishing a run ----

void enter_state(const GuestState &st) {
  memcpy(g_ram, st.ram.data(), std::min(st.ram.size(), sizeof(g_ram)));
  g_cpu.e_flag = 0;
  g_cpu.m_flag = st.m;
  g_cpu.x_flag = st.xf;
  g_cpu.i_flag = st.i;
  g_cpu.n_flag = st.n;
  g_cpu.v_flag = st.v;
  g_cpu.d_flag = st.dec;
  g_cpu.z_flag = st.z;
  g_cpu.c_flag = st.c;
  g_cpu.P = cpu_packed_p(&g_cpu);
  g_cpu.A = st.a;
  g_cpu.X = st.xf ? (uint16_t)(st.x & 0xFF) : st.x;
  g_cpu.Y = st.xf ? (uint16_t)(st.y & 0xFF) : st.y;
  g_cpu.D = st.d;
  g_cpu.DB = st.db;
  g_cpu.PB = 0;
  g_cpu.S = st.stack_top;
  if (st.irq) {
    // The interrupt's frame: PB, the interrupted PC, then P.
    g_ram[g_cpu.S--] = 0x00;
    g_ram[g_cpu.S--] = (uint8_t)(kReturn16 >> 8);
    g_ram[g_cpu.S--] = (uint8_t)kReturn16;
    g_ram[g_cpu.S--] = g_cpu.P;
  } else {
    // The caller's JSR (or JSL): its return address, then what the routine
    // expects on top of it.
    if (st.call_size == 3) g_ram[g_cpu.S--] = 0x00;
    uint16_t ret = (uint16_t)(kReturn16 - 1);
    g_ram[g_cpu.S--] = (uint8_t)(ret >> 8);
    g_ram[g_cpu.S--] = (uint8_t)ret;
  }
  for (uint16_t w : st.pushes) {
    g_ram[g_cpu.S--] = (uint8_t)(w >> 8);
    g_ram[g_cpu.S--] = (uint8_t)w;
  }
  for (uint8_t b : st.push_bytes) g_ram[g_cpu.S--] = b;
  g_cpu.host_return_valid = st.irq ? 0 : st.call_size;
  for (const auto &p : st.sram_pokes)
    for (size_t i = 0; i < p.second.size(); ++i) cpu_write8(&g_cpu, 0x70, (uint16_t)(p.first + i), p.second[i]);
  s_harness.fade_frames = st.fade_frames;
  s_harness.frame_waits = 0;
  prepare_apu(st);
}

RunResult finish(uint32_t result, uint16_t s_entry, uint64_t cyc0, uint64_t mc0) {
  RunResult r;
  r.result = result;
  r.a = g_cpu.A;
  r.x = g_cpu.X;
  r.y = g_cpu.Y;
  r.s = g_cpu.S;
  r.d = g_cpu.D;
  r.db = g_cpu.DB;
  r.pb = g_cpu.PB;
  r.n = g_cpu.n_flag != 0;
  r.v = g_cpu.v_flag != 0;
  r.m = g_cpu.m_flag != 0;
  r.xf = g_cpu.x_flag != 0;
  r.dec = g_cpu.d_flag != 0;
  r.i = g_cpu.i_flag != 0;
  r.z = g_cpu.z_flag != 0;
  r.c = g_cpu.c_flag != 0;
  r.e = g_cpu.e_flag != 0;
  r.cycles = g_cpu.cycles - cyc0;
  r.master_clocks = g_cpu.master_clock - mc0;
  r.stack_depth = g_native_call.g_recomp_stack_top;
  r.ram.assign(g_ram, g_ram + sizeof(g_ram));
  if (g_snes && g_snes->cart && g_snes->cart->sram)
    r.sram.assign(g_snes->cart->sram, g_snes->cart->sram + g_snes->cart->sramSize);
  r.s_at_entry = s_entry;
  if (g_snes && g_snes->ppu) {
    const Ppu *ppu = g_snes->ppu;
    uint32_t c = crc32_update(0xFFFFFFFFu, ppu->vram, sizeof ppu->vram);
    c = crc32_update(c, ppu->cgram, sizeof ppu->cgram);
    c = crc32_update(c, ppu->oam, sizeof ppu->oam);
    r.video = crc32_update(c, ppu->highOam, sizeof ppu->highOam) ^ 0xFFFFFFFFu;
  }
  return r;
}

// ---- The run watchdog ----
// A routine that never returns (an altered image's endless loop, say) must
// fail its test rather than hold the test program for ever. A native run is
// stopped once it has charged kRunCycleBound guest cycles or
// kRunMasterBound master clocks, or made kRunPortReadBound reads of the
// sound ports (a wait for an answer that never comes: each read runs the
// sound unit, so such a loop is slow per cycle): a probe on every native
// block start (loops included) long-jumps back into RunNative, and the
// nesting state is cleared as the frame runner does after its own
// watchdog. The master clocks bound a run that has lost its way into the
// DMA registers: a DMA's time is master clocks the CPU's cycle count does
// not hold, and a loop that starts 512 KiB transfers again and again is
// slow per cycle too (one start is about 4.2 x 10^6 master clocks). The
// largest native run of the suite charges about 1.2 x 10^7 cycles and
// 9.1 x 10^7 master clocks and makes 1999 port reads; a spinning block
// reaches the master bound in under a second under the sanitizers, a port
// wait the read bound in under one. An interpreted run needs no bound of
// its own: the run core's step cap (2 x 10^6 instructions a run) ends it
// where it stands and names its entry on stderr ("[interp_cap] entry="),
// and the interpreted runs that native code starts count towards the native
// run's bounds.
constexpr uint64_t kRunCycleBound = 250000000;
constexpr uint64_t kRunMasterBound = 250000000;
// (kRunPortReadBound stands with the sound-port reads, above.)
// The runs that stop at a watched store: the largest of the suite takes
// about 2.2 x 10^7 master cycles to the store; an interpreted spin reaches
// the bound in about four seconds under the sanitizers.
constexpr uint64_t kDeadlineRunMasterBound = 250000000;

struct RunWatch {
  const NativeProbe *inner;  // a test's own probe, still called
  uint64_t limit;            // g_cpu.cycles at which the run is stopped
  uint64_t master_limit;     // g_cpu.master_clock at which the run is stopped
  uint64_t read_limit;       // s_port_reads at which the run is stopped
  uint32_t block;            // the block start that found a bound passed
  jmp_buf jmp;
};
RunWatch s_watch;

void watch_entry(uint32_t entry24) {
  if (s_watch.inner && s_watch.inner->entry) s_watch.inner->entry(entry24);
}
void watch_block(uint32_t block24, uint32_t cycles) {
  if (s_watch.inner && s_watch.inner->block) s_watch.inner->block(block24, cycles);
  if (g_cpu.cycles >= s_watch.limit || g_cpu.master_clock >= s_watch.master_limit ||
      s_port_reads >= s_watch.read_limit) {
    s_watch.block = block24;
    longjmp(s_watch.jmp, 1);
  }
}
const NativeProbe kWatchProbe = {watch_entry, watch_block};

// fn run under the bound; false when it was stopped. Out of line, so that
// nothing of the caller's frame lives across the long jump.
__attribute__((noinline)) bool run_watched(RecompFn fn, uint32_t *result) {
  if (setjmp(s_watch.jmp) != 0) return false;
  *result = fn(&g_cpu);
  return true;
}

// fn run under the watch's bounds; false, with a test failure naming the
// entry (none for a test's own call) and the block where it stopped, when it
// did not return within them.
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

// The watch's bounds armed from here, a test's own probe kept beside it;
// returns the watch to put back with disarm_watch.
RunWatch arm_watch() {
  const RunWatch outer = s_watch;
  s_watch.inner = native_probe();
  s_watch.limit = g_cpu.cycles + kRunCycleBound;
  s_watch.master_limit = g_cpu.master_clock + kRunMasterBound;
  s_watch.read_limit = s_port_reads + kRunPortReadBound;
  s_watch.block = 0;
  native_probe_set(&kWatchProbe);
  return outer;
}
void disarm_watch(const RunWatch &outer) {
  native_probe_set(s_watch.inner);
  s_watch = outer;
}
// What the frame runner clears after its watchdog's jump: the routine
// stack, the tail-call and interrupt depths, the bridge's nesting.
void clear_after_watch_stop() {
  bridge_apu_hold(false);
  recomp_stack_reset();
  interp_bridge_frame_reset();
}

bool call_under_bound(RecompFn fn, uint32_t *result, uint32_t entry24) {
  const RunWatch outer = arm_watch();
  *result = 0;
  const bool returned = run_watched(fn, result);
  const uint32_t stopped_at = s_watch.block;
  disarm_watch(outer);
  if (!returned) {
    clear_after_watch_stop();
    char who[40] = "the native call";
    if (entry24 != kNoEntry) snprintf(who, sizeof who, "entry $%06X: the native run", (unsigned)entry24);
    char text[240];
    snprintf(text, sizeof text,
             "%s did not return within %llu guest cycles, %llu master clocks or %llu sound-port reads "
             "(stopped at the block $%06X)",
             who, (unsigned long long)kRunCycleBound, (unsigned long long)kRunMasterBound,
             (unsigned long long)kRunPortReadBound,
             (unsigned)stopped_at);
    ADD_FAILURE() << text;
  }
  return returned;
}

}  // namespace

// ---- Digests, the image and the dispatch rows ----

namespace {

// The CRC of the registers taken, work RAM as given, then the run's save
// RAM and register write log.
template <size_t N>
uint32_t digest_with(const uint32_t (&regs)[N], const std::vector<uint8_t> &ram, const RunResult &r) {
  uint32_t c = crc32_update(0xFFFFFFFFu, regs, sizeof regs);
  c = crc32_update(c, ram.data(), ram.size());
  c = crc32_update(c, r.sram.data(), r.sram.size());
  for (const RegWrite &w : r.writes) {
    const uint8_t b[4] = {w.bank, (uint8_t)w.addr, (uint8_t)(w.addr >> 8), w.value};
    c = crc32_update(c, b, sizeof b);
  }
  return c ^ 0xFFFFFFFFu;
}

}  // namespace

uint32_t EndStateDigest(const RunResult &r) {
  const uint32_t regs[] = {r.result, r.a, r.x, r.y, r.s, r.d, r.db, r.pb, r.n, r.v, r.m, r.xf, r.dec,
                           r.i, r.z, r.c, r.e, (uint32_t)r.stack_depth, r.video};
  return digest_with(regs, r.ram, r);
}

uint32_t EndStateDigestBeyondReturn(const RunResult &r) {
  const uint32_t regs[] = {r.result, r.s, r.d, r.db, r.pb, r.m, r.xf, r.dec, r.i, r.e, (uint32_t)r.stack_depth, r.video};
  std::vector<uint8_t> ram = r.ram;
  for (uint32_t i = 0; i < kFreeStackBytes; ++i) {
    uint32_t at = (uint16_t)(r.s - i);  // bank 0: work RAM below $2000
    if (at < 0x2000 && at < ram.size()) ram[at] = 0;
  }
  return digest_with(regs, ram, r);
}

const std::vector<std::pair<uint32_t, uint8_t>> &ResponderLog() { return s_harness.responder_log; }

void BootNative() {
  boot(g_dispatch_table, g_dispatch_table_count, g_ram_routine_guards, g_ram_routine_guard_count);
}
void BootInterpreter() { boot(nullptr, 0, nullptr, 0); }
void EnterState(const GuestState &st) { enter_state(st); }

// KVL_GAMECODE_IMAGE names another image to run (the mutation check links
// private programs against altered images and runs them side by side).
const std::vector<uint8_t> &GuestImage() {
  static std::vector<uint8_t> image = [] {
    const char *other = getenv("KVL_GAMECODE_IMAGE");
    return read_file_bytes(other && *other ? other : KVL_GUEST_IMAGE_PATH);
  }();
  return image;
}

GuestState PlainState() {
  GuestState st;
  st.ram.assign(sizeof(g_ram), 0);
  return st;
}

const DispatchEntry *DispatchRow(uint32_t addr24) {
  for (uint32_t i = 0; i < g_dispatch_table_count; ++i)
    if (g_dispatch_table[i].addr == addr24) return &g_dispatch_table[i];
  return nullptr;
}

uint32_t DispatchRowsIn(uint32_t first24, uint32_t last24) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < g_dispatch_table_count; ++i)
    n += g_dispatch_table[i].addr >= first24 && g_dispatch_table[i].addr <= last24;
  return n;
}

::testing::AssertionResult RowHoldsOnly(uint32_t addr24, int slot, RecompFn fn) {
  const DispatchEntry *row = DispatchRow(addr24);
  if (!row) return ::testing::AssertionFailure() << "no row for $" << std::hex << addr24;
  for (int v = 0; v < 4; ++v)
    if (row->fn[v] != (v == slot ? fn : nullptr))
      return ::testing::AssertionFailure() << "row $" << std::hex << addr24 << " slot " << VariantName(v);
  if (row->inline_arg_bytes != 0)
    return ::testing::AssertionFailure() << "row $" << std::hex << addr24 << " has inline bytes";
  return ::testing::AssertionSuccess();
}

// ---- Deadlines at stores and cell lists ----

static void deadline_on_store(uint32_t off, uint32_t) {
  if (off != s_harness.deadline_cell) return;
  if (++s_harness.deadline_stores == s_harness.deadline_nth)
    interp_bridge_set_master_deadline(g_cpu.master_clock);
}

uint32_t DeadlineCellStores() { return s_harness.deadline_stores; }

void WatchStores(uint32_t first, uint32_t count, void (*fn)(uint32_t)) {
  s_harness.watch_first = first;
  s_harness.watch_count = count;
  s_harness.watch_fn = fn;
  const uint32_t lo = std::min<uint32_t>(first, 0x43), hi = std::max<uint32_t>(first + count, 0x4A);
  s_harness.watch_window = responder_window(lo, hi - lo);
  cpu_set_stage_window(&s_harness.watch_window);
  cpu_set_stage_window_store_hook(responder_and_watch);
}

// The cell-list writer $01:D1FC first stores its list offset (a word below
// $100) at $00D4 and then the word the list table (its address at
// $0D:802A) holds at that offset: a store pair no other routine makes.
static std::vector<uint8_t> s_cell_list_offsets;
static uint32_t s_cell_list_prev = 0x10000;

static uint16_t image_word(uint32_t addr24) {
  const std::vector<uint8_t> &img = GuestImage();
  const size_t at = (addr24 >> 16 & 0x7F) * 0x8000 + (addr24 & 0x7FFF);
  return at + 1 < img.size() ? (uint16_t)(img[at] | img[at + 1] << 8) : 0;
}

static void note_cell_list(uint32_t) {
  const uint16_t v = (uint16_t)(g_ram[0x00D4] | g_ram[0x00D5] << 8);
  if (s_cell_list_prev < 0x100 &&
      v == image_word(0x0D0000 | (uint16_t)(image_word(0x0D802A) + s_cell_list_prev)))
    s_cell_list_offsets.push_back((uint8_t)s_cell_list_prev);
  s_cell_list_prev = v;
}

void WatchCellLists() {
  s_cell_list_offsets.clear();
  s_cell_list_prev = 0x10000;
  WatchStores(0x00D4, 1, note_cell_list);
}

const std::vector<uint8_t> &CellListOffsets() { return s_cell_list_offsets; }

uint32_t RunCallerWithDeadlineAtStore(const GuestState &st, uint32_t caller24,
                                      const std::vector<uint8_t> &code, uint32_t cell,
                                      void (*place)(), uint32_t nth) {
  BootNative();
  EnterState(st);
  const int32_t at = WramOffset(caller24);
  if (at < 0 || at + (int64_t)code.size() > (int64_t)sizeof(g_ram)) return 0;
  memcpy(g_ram + at, code.data(), code.size());
  if (place) place();
  g_cpu.S = kStackTop;
  g_cpu.host_return_valid = 0;
  s_harness.deadline_cell = cell;
  s_harness.deadline_nth = nth;
  s_harness.deadline_stores = 0;
  s_harness.deadline_window = {cell, 1, 0};
  cpu_set_stage_window(&s_harness.deadline_window);
  cpu_set_stage_window_store_hook(deadline_on_store);
  // The run watchdog of these runs: a routine that neither makes the
  // watched store nor returns (an altered image's endless loop) stops at a
  // bound of master cycles instead of holding the test program for ever.
  const uint64_t bound = g_cpu.master_clock + kDeadlineRunMasterBound;
  interp_bridge_set_master_deadline(bound);
  uint32_t r = interp_bridge_run_until_quiescent(&g_cpu, caller24);
  interp_bridge_set_master_deadline(0);
  if (s_harness.deadline_stores < nth && g_cpu.master_clock >= bound)
    ADD_FAILURE() << "entry $" << std::hex << std::uppercase << caller24
                  << ": the run neither made the watched store nor returned within "
                  << std::dec << kDeadlineRunMasterBound << " master cycles";
  return r;
}

namespace {
// 2 x 10^7 instructions: the largest run of the suite through it ends at the
// run core's own cap of 2 x 10^6 steps without progress; a loop that stores
// on every pass reaches the bound in about a second here.
constexpr uint64_t kQuiescentRunStepBound = 20000000;
uint64_t s_bounded_steps_left;
InterpBridgePcHook s_bounded_outer_hook;
void bounded_step(uint32_t pc24, uint8_t m, uint8_t x) {
  if (s_bounded_outer_hook) s_bounded_outer_hook(pc24, m, x);
  if (s_bounded_steps_left-- == 0) longjmp(s_watch.jmp, 1);
}
__attribute__((noinline)) bool run_quiescent_watched(uint32_t pc24, uint32_t *result) {
  if (setjmp(s_watch.jmp) != 0) return false;
  *result = interp_bridge_run_until_quiescent(&g_cpu, pc24);
  return true;
}
}  // namespace

uint32_t RunUntilQuiescentBounded(uint32_t pc24) {
  const RunWatch outer = arm_watch();
  s_bounded_outer_hook = g_interp_bridge.g_interp_bridge_pc_hook;
  s_bounded_steps_left = kQuiescentRunStepBound;
  g_interp_bridge.g_interp_bridge_pc_hook = bounded_step;
  uint32_t result = 0;
  const bool returned = run_quiescent_watched(pc24, &result);
  g_interp_bridge.g_interp_bridge_pc_hook = s_bounded_outer_hook;
  disarm_watch(outer);
  if (!returned) {
    clear_after_watch_stop();
    ADD_FAILURE() << "the run from $" << std::hex << std::uppercase << pc24
                  << " did not come to rest within " << std::dec << kQuiescentRunStepBound
                  << " interpreted instructions or the native run bounds";
  }
  return returned ? result : 0;
}

uint32_t RunWithDeadlineAtStore(uint32_t entry24, const GuestState &st, uint32_t cell, uint32_t nth) {
  const std::vector<uint8_t> jsl = {0x22, (uint8_t)entry24, (uint8_t)(entry24 >> 8),
                                    (uint8_t)(entry24 >> 16), 0x80, 0xFE};
  return RunCallerWithDeadlineAtStore(st, 0x7F0000, jsl, cell, nullptr, nth);
}

// ---- Interpreted and native runs ----

RunResult RunInterpreted(uint32_t entry24, const GuestState &st) {
  boot(nullptr, 0, nullptr, 0);
  enter_state(st);
  std::vector<RegWrite> log;
  s_harness.log = &log;
  uint16_t s_entry = g_cpu.S;
  uint64_t cyc0 = g_cpu.cycles, mc0 = g_cpu.master_clock;
  uint32_t res;
  const uint64_t t0 = platform_now_ns();
  if (st.irq) {
    res = interp_tier_dispatch_interrupt(&g_cpu, entry24);
  } else if (st.pushes.empty() && st.push_bytes.empty()) {
    uint32_t went = 0;
    res = interp_tier_run_call_frame(&g_cpu, entry24, kCallSite, st.call_size, &went);
    // A return that popped past the caller's return address, or short of
    // it, to another address: the processor goes on there, and so does the
    // native side (its rewritten-return path), so the run does too.
    const uint16_t balanced = (uint16_t)(s_entry + st.call_size);
    if (went && went != kReturn16 && g_cpu.S != balanced)
      res = interp_tier_dispatch_rewritten_return(&g_cpu, went, kCallSite);
  } else {
    // The words on top of the return address were pushed by the routine
    // this entry continues: run it as that routine's rest, judged against
    // the S it was entered with.
    uint16_t routine_s = (uint16_t)(g_cpu.S + 2 * st.pushes.size() + st.push_bytes.size());
    res = interp_tier_dispatch_tail(&g_cpu, entry24, kCallSite, routine_s, st.call_size);
  }
  const uint64_t run_ns = platform_now_ns() - t0;
  s_harness.log = nullptr;
  RunResult r = finish(res, s_entry, cyc0, mc0);
  r.run_ns = run_ns;
  r.writes = std::move(log);
  return r;
}

bool PatchImage(uint32_t addr24, std::initializer_list<uint8_t> bytes) {
  uint16_t a = (uint16_t)addr24;
  for (uint8_t b : bytes) {
    uint8_t *p = cart_getRomPtr(g_snes->cart, (uint8_t)(addr24 >> 16), a++);
    if (!p) return false;
    *p = b;
  }
  return true;
}

namespace {
bool s_native_run_bounds = true;

// fn called as the program calls native code; out of line so that a profiler
// can single out the run (as call_under_bound for a bounded one).
__attribute__((noinline)) uint32_t run_unbounded(RecompFn fn) { return fn(&g_cpu); }
}  // namespace

bool SetNativeRunBounds(bool on) {
  const bool was = s_native_run_bounds;
  s_native_run_bounds = on;
  return was;
}

RunResult RunNative(uint32_t entry24, RecompFn fn, const GuestState &st, void (*prep)()) {
  boot(g_dispatch_table, g_dispatch_table_count, g_ram_routine_guards, g_ram_routine_guard_count);
  enter_state(st);
  if (prep) prep();
  std::vector<RegWrite> log;
  s_harness.log = &log;
  uint16_t s_entry = g_cpu.S;
  uint64_t cyc0 = g_cpu.cycles, mc0 = g_cpu.master_clock;
  // A JSR or JSL into the routine's bank left PB there, as the interpreter
  // run's call does.
  g_cpu.PB = (uint8_t)(entry24 >> 16);
  if (!st.push_bytes.empty() && !st.irq)
    cpu_tailcall_inherit_return_context(
        (uint16_t)(g_cpu.S + 2 * st.pushes.size() + st.push_bytes.size()), st.call_size);
  interp_tier_reset_hit_count();
  // An interrupt entry runs inside the interrupt context, as the handler's
  // alias brackets it.
  const uint64_t t0 = platform_now_ns();
  if (st.irq) cpu_interrupt_context_enter();
  uint32_t res = 0;
  const bool returned = s_native_run_bounds ? call_under_bound(fn, &res, entry24) : (res = run_unbounded(fn), true);
  if (returned && st.irq) cpu_interrupt_context_leave();
  const uint64_t run_ns = platform_now_ns() - t0;
  // A native JSL puts the caller's PB back itself (the RTL does not).
  if (st.call_size == 3) g_cpu.PB = 0;
  s_harness.log = nullptr;
  RunResult r = finish(res, s_entry, cyc0, mc0);
  r.run_ns = run_ns;
  r.returned = returned;
  r.tier_calls = interp_tier_hit_count();
  r.writes = std::move(log);
  return r;
}

uint64_t SoundUnitClocks() { return g_snes && g_snes->apu ? g_snes->apu->apuCycle : 0; }

bool CallUnderBound(RecompFn fn, uint32_t *result) {
  return call_under_bound(fn, result, kNoEntry);
}

namespace {
void (*s_alias_under_bound)(CpuState *) = nullptr;
uint32_t call_alias_under_bound(CpuState *cpu) {
  s_alias_under_bound(cpu);
  return 0;
}
}  // namespace

bool CallAliasUnderBound(void (*alias)(CpuState *)) {
  void (*const outer)(CpuState *) = s_alias_under_bound;
  s_alias_under_bound = alias;
  uint32_t result = 0;
  const bool returned = call_under_bound(call_alias_under_bound, &result, kNoEntry);
  s_alias_under_bound = outer;
  return returned;
}

// ---- Shut-down, names and offsets ----

void Shutdown() {
  release_apu();
  cpu_set_reg_write_observer(nullptr);
  cpu_set_stage_window_store_hook(nullptr);
  cpu_set_stage_window(nullptr);
  cpu_select_program(nullptr, 0, nullptr, 0);
  interp_bridge_frame_reset();
  recomp_stack_reset();
}

void ReleaseMachine() {
  Shutdown();
  s_harness.booted = nullptr;
  if (g_snes) {
    snes_free(g_snes);
    g_snes = nullptr;
  }
}

const char *VariantName(int index) {
  static const char *kNames[4] = {"M0X0", "M0X1", "M1X0", "M1X1"};
  return kNames[index & 3];
}

int32_t WramOffset(uint32_t addr24) {
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t addr = (uint16_t)addr24;
  if (bank == 0x7E || bank == 0x7F) return (int32_t)((uint32_t)(bank & 1) << 16 | addr);
  if (((bank & 0x7F) < 0x40) && addr < 0x2000) return addr;
  return -1;
}

// ---- Case lines ----

static bool parse_hex(const std::string &s, uint32_t max, uint32_t *out) {
  if (s.empty() || s.size() > 8) return false;
  char *end = nullptr;
  unsigned long v = strtoul(s.c_str(), &end, 16);
  if (*end || v > max) return false;
  *out = (uint32_t)v;
  return true;
}

static bool parse_line(const std::string &text, CaseSpec *c, std::string *why) {
  std::istringstream in(text);
  std::string entry, variant, item;
  in >> entry >> variant;
  uint32_t v = 0;
  if (!parse_hex(entry, 0xFFFFFF, &v)) return *why = "bad entry address", false;
  c->entry = v;
  if (variant != "M0X0" && variant != "M0X1" && variant != "M1X0" && variant != "M1X1")
    return *why = "bad variant", false;
  c->variant = variant;
  while (in >> item) {
    size_t eq = item.find('=');
    if (eq == std::string::npos) return *why = "item without '='", false;
    std::string key = item.substr(0, eq), val = item.substr(eq + 1);
    uint32_t n = 0;
    if (key == "seeds") {
      char *end = nullptr;
      long s = strtol(val.c_str(), &end, 10);
      if (*end || s < 1 || s > 64) return *why = "seeds out of 1..64", false;
      c->seeds = (int)s;
    } else if (key == "a" || key == "x" || key == "y" || key == "d") {
      if (!parse_hex(val, 0xFFFF, &n)) return *why = "bad register value", false;
      if (key == "a") c->a = (uint16_t)n, c->has_a = 1;
      if (key == "x") c->x = (uint16_t)n, c->has_x = 1;
      if (key == "y") c->y = (uint16_t)n, c->has_y = 1;
      if (key == "d") c->d = (uint16_t)n, c->has_d = 1;
    } else if (key == "db") {
      if (!parse_hex(val, 0xFF, &n)) return *why = "bad data bank", false;
      c->db = (uint8_t)n, c->has_db = 1;
    } else if (key == "dec") {
      if (val != "0" && val != "1") return *why = "dec is 0 or 1", false;
      c->dec = val == "1", c->has_dec = 1;
    } else if (key == "i" || key == "v") {
      if (val != "0" && val != "1") return *why = key + " is 0 or 1", false;
      if (key == "i") c->i = val == "1";
      if (key == "v") c->v = val == "1";
    } else if (key == "ec" || key == "ed" || key == "ei" || key == "ev") {
      if (val != "0" && val != "1") return *why = key + " is 0 or 1", false;
      (key == "ec" ? c->end_carry : key == "ed" ? c->end_dec : key == "ei" ? c->end_i : c->end_v) = val == "1";
    } else if (key == "c") {
      if (val != "0" && val != "1") return *why = "c is 0 or 1", false;
      c->carry = val == "1", c->has_carry = 1;
    } else if (key == "push") {
      if (!parse_hex(val, 0xFFFF, &n)) return *why = "bad pushed word", false;
      if (c->pushes.size() >= 8) return *why = "more than 8 pushed words", false;
      c->pushes.push_back((uint16_t)n);
    } else if (key == "poke" || key == "expect") {
      size_t colon = val.find(':');
      std::string hex = colon == std::string::npos ? "" : val.substr(colon + 1);
      if (colon == std::string::npos || !parse_hex(val.substr(0, colon), 0xFFFFFF, &n) ||
          hex.empty() || hex.size() % 2 || hex.size() > 512)
        return *why = "bad " + key, false;
      std::vector<uint8_t> bytes;
      for (size_t i = 0; i < hex.size(); i += 2) {
        uint32_t b = 0;
        if (!parse_hex(hex.substr(i, 2), 0xFF, &b)) return *why = "bad " + key + " byte", false;
        bytes.push_back((uint8_t)b);
      }
      // Every byte must land in work RAM, in one bank.
      int32_t first = WramOffset(n), last = WramOffset(n + (uint32_t)bytes.size() - 1);
      if (first < 0 || last < 0 || last - first != (int32_t)bytes.size() - 1)
        return *why = key + " outside work RAM", false;
      (key == "poke" ? c->pokes : c->expects).push_back({n, bytes});
    } else if (key == "time" && val == "off") {
      c->compare_time = false;
    } else if (key == "stack" && val == "abandon") {
      c->stack_abandon = true;
    } else if (key == "pushb") {
      // One or more bytes, pushed in the order written (an interrupt
      // frame's nine bytes fit one item).
      if (val.empty() || val.size() % 2) return *why = "bad pushed byte", false;
      for (size_t i = 0; i < val.size(); i += 2) {
        if (!parse_hex(val.substr(i, 2), 0xFF, &n)) return *why = "bad pushed byte", false;
        if (c->push_bytes.size() >= 16) return *why = "more than 16 pushed bytes", false;
        c->push_bytes.push_back((uint8_t)n);
      }
    } else if (key == "irq") {
      // Entered as an interrupt handler (GuestState::irq).
      if (val != "1") return *why = "irq is 1", false;
      c->irq = true;
    } else if (key == "call" && (val == "jsl" || val == "jsr")) {
      c->call_size = val == "jsl" ? 3 : 2;
    } else if (key == "apu" && (val == "ipl" || val == "echo" || val == "cold")) {
      // The sound unit for the sound-port routines.
      c->apu = val == "ipl" ? kApuIpl : val == "cold" ? kApuCold : kApuEcho;
    } else if (key == "apuram") {
      size_t colon = val.find(':');
      std::string hex = colon == std::string::npos ? "" : val.substr(colon + 1);
      if (colon == std::string::npos || !parse_hex(val.substr(0, colon), 0xFFFF, &n) || hex.empty() ||
          hex.size() % 2 || hex.size() > 512)
        return *why = "bad apuram", false;
      std::vector<uint8_t> bytes;
      for (size_t i = 0; i < hex.size(); i += 2) {
        uint32_t b = 0;
        if (!parse_hex(hex.substr(i, 2), 0xFF, &b)) return *why = "bad apuram byte", false;
        bytes.push_back((uint8_t)b);
      }
      c->apu_pokes.push_back({(uint16_t)n, bytes});
    } else if (key == "sram") {
      // Save-RAM bytes at $70:AAAA, inside the image's 8 KiB.
      size_t colon = val.find(':');
      std::string hex = colon == std::string::npos ? "" : val.substr(colon + 1);
      if (colon == std::string::npos || !parse_hex(val.substr(0, colon), 0x1FFF, &n) || hex.empty() ||
          hex.size() % 2 || hex.size() > 512 || n + hex.size() / 2 > 0x2000)
        return *why = "bad sram", false;
      std::vector<uint8_t> bytes;
      for (size_t i = 0; i < hex.size(); i += 2) {
        uint32_t b = 0;
        if (!parse_hex(hex.substr(i, 2), 0xFF, &b)) return *why = "bad sram byte", false;
        bytes.push_back((uint8_t)b);
      }
      c->sram_pokes.push_back({(uint16_t)n, bytes});
    } else if (key == "fade") {
      // The frame wait at which the fade counter reads 0.
      char *end = nullptr;
      long f = strtol(val.c_str(), &end, 10);
      if (val.empty() || *end || f < 1 || f > 255) return *why = "fade out of 1..255", false;
      c->fade_frames = (uint8_t)f;
    } else if (key == "result") {
      char *end = nullptr;
      long v = strtol(val.c_str(), &end, 10);
      if (val.empty() || *end || v < 0 || v > 255) return *why = "result out of 0..255", false;
      c->result = (uint32_t)v;
    } else if (key == "s") {
      // A stack top away from work RAM the routine fills.
      if (!parse_hex(val, 0x1FFF, &n) || n < 0x0100) return *why = "bad stack top", false;
      c->stack_top = (uint16_t)n;
    } else {
      return *why = "unknown item " + key, false;
    }
  }
  return true;
}

void PrintTo(const RegWrite &w, std::ostream *os) {
  char text[16];
  snprintf(text, sizeof text, "$%02X:%04X=%02X", w.bank, w.addr, w.value);
  *os << text;
}

const char *CaseConfigDir() {
  static const char *dir = [] {
    const char *other = getenv("KVL_GAMECODE_CONFIG");
    return other && *other ? other : KVL_GAMECODE_CONFIG_DIR;
  }();
  return dir;
}

std::vector<GuestState> CaseStates(uint32_t entry24, const std::string &variant, bool every_seed) {
  static std::vector<CaseSpec> cases;
  static std::string error;
  static bool loaded = LoadCases(CaseConfigDir(), &cases, &error);
  std::vector<GuestState> out;
  if (!loaded) {
    ADD_FAILURE() << error;
    return out;
  }
  for (const CaseSpec &c : cases) {
    if (c.entry != entry24 || c.variant != variant) continue;
    for (int vi = 0; vi < 4; ++vi)
      if (variant == VariantName(vi))
        for (int seed = 0; seed < (every_seed ? c.seeds : 1); ++seed) out.push_back(MakeState(c, vi, (uint32_t)seed));
  }
  if (out.empty()) ADD_FAILURE() << "no case line for " << std::hex << entry24 << " " << variant;
  return out;
}

bool RunThroughRow(uint32_t entry24, const GuestState &st, RunResult *r) {
  const DispatchEntry *row = DispatchRow(entry24);
  const int vi = st.m << 1 | st.xf;
  if (!row || !row->fn[vi]) {
    ADD_FAILURE() << "no native " << VariantName(vi) << " for " << std::hex << entry24;
    return false;
  }
  *r = RunNative(entry24, row->fn[vi], st);
  return true;
}

// ---- Write checks and unpacked sets ----

void CheckEntryWrites(std::initializer_list<EntryWrites> cases) {
  for (const EntryWrites &c : cases) {
    int line = 0;
    for (const GuestState &st : CaseStates(c.entry, c.variant)) {
      ++line;
      if (c.first_only && line > 1) break;
      if (c.binary_only && st.dec) continue;
      RunResult r;
      if (!RunThroughRow(c.entry, st, &r)) break;
      WriteLog w;
      if (c.expect) c.expect(st, &w);
      EXPECT_EQ(r.writes, w.writes) << std::hex << c.entry << " " << c.variant << std::dec << ", case " << line;
      Shutdown();
    }
  }
}

void CheckFirstCaseStores(std::initializer_list<FirstCaseStores> table) {
  for (const FirstCaseStores &c : table) CheckEntryWrites({{c.entry, c.expect, c.variant, true}});
}

namespace {
// The unpacker's far-call slot run on its own (see UnpackedCount); false,
// with a test failure, when the slot has no M1X0 row.
bool run_unpacker(uint8_t bank, uint16_t entry, uint16_t d, uint8_t db, uint8_t dec, uint32_t slot,
                  const GuestState *base, RunResult *r) {
  GuestState st = base ? *base : PlainState();
  // The slot is entered by its own JSL: nothing of the base's caller frame
  // lies above the return address, or its RTL would return into that frame.
  st.pushes.clear();
  st.push_bytes.clear();
  st.irq = false;
  st.dec = dec;
  st.a = bank;
  st.x = entry;
  st.d = d;
  st.db = db;
  st.call_size = 3;
  const DispatchEntry *row = DispatchRow(slot);
  if (!row || !row->fn[2]) {
    ADD_FAILURE() << "no M1X0 row for the far-call slot " << std::hex << slot;
    return false;
  }
  *r = RunNative(slot, row->fn[2], st);
  Shutdown();
  return true;
}
}  // namespace

uint16_t UnpackedCount(uint8_t bank, uint16_t entry, uint16_t d, uint8_t db, uint8_t dec, uint32_t slot,
                       const GuestState *base) {
  RunResult r;
  return run_unpacker(bank, entry, d, db, dec, slot, base, &r) ? r.x : 0;
}

std::vector<uint8_t> UnpackedBytes(uint8_t bank, uint16_t entry, uint16_t d, uint8_t db, uint8_t dec) {
  RunResult r;
  if (!run_unpacker(bank, entry, d, db, dec, 0x018006, nullptr, &r)) return {};
  return std::vector<uint8_t>(r.ram.begin() + 0x18000, r.ram.begin() + 0x18000 + std::min<size_t>(r.x, 0x8000));
}

void ExpectVramHoldsBytes(uint16_t word, const std::vector<uint8_t> &bytes, size_t limit) {
  const uint16_t *vram = g_snes->ppu->vram;
  for (size_t i = 0; i + 1 < bytes.size() && i < limit; i += 2)
    EXPECT_EQ(vram[(uint16_t)(word + i / 2)], (uint16_t)(bytes[i] | bytes[i + 1] << 8)) << "byte " << i;
}

void GraphicsSetLoaderWrites(uint32_t entry24, const GuestState &st, WriteLog *w) {
  const bool by_0601 = entry24 == 0x009BD8;
  const uint8_t sel = st.ram[by_0601 ? 0x0601 : 0x0600];
  const uint8_t bank = by_0601 ? 0x0F : (sel >= 8 ? 0x11 : 0x10);
  const uint16_t entry = (uint16_t)(0x8000 + (by_0601 ? ((2 * (sel + 1)) & 0xFF) : 2 * (sel & 7)));
  if (!by_0601 || !st.ram[0x0046]) {
    w->Word(0x2116, by_0601 ? 0x1000 : 0x6000);
    w->Word(0x4300, 0x1801);
    w->Word(0x4302, 0x8000);
    w->Byte(0x4304, 0x7F);
    w->Word(0x4305, UnpackedCount(bank, entry, st.d, st.db, st.dec));
    w->Byte(0x420B, 0x01);
  }
  w->Bytes({{0x4202, sel}, {0x4203, (uint8_t)(by_0601 ? 0xC0 : 0x20)}});
}

void PpuRecordWrites(uint16_t d, const uint8_t *record, WriteLog *w) {
  auto rec = [&](int i) { return record[i]; };
  DirectByte(w, d, 0x15, rec(0));
  DirectByte(w, d, 0x01, rec(1));
  DirectByte(w, d, 0x05, rec(2));
  for (int i = 0; i < 6; ++i) DirectByte(w, d, (uint8_t)(0x07 + i), rec(3 + i));
  DirectWord(w, d, 0x2C, (uint16_t)(rec(22) | rec(23) << 8));
  DirectWord(w, d, 0x30, (uint16_t)(rec(24) | rec(25) << 8));
}

// ---- Loading cases and making states ----

bool LoadCases(const std::string &dir, std::vector<CaseSpec> *out, std::string *error) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto &de : std::filesystem::directory_iterator(dir, ec))
    if (de.path().extension() == ".cases") files.push_back(de.path());
  if (ec) return *error = dir + ": " + ec.message(), false;
  std::sort(files.begin(), files.end());
  for (const auto &p : files) {
    std::ifstream f(p);
    std::string text;
    int line = 0;
    while (std::getline(f, text)) {
      ++line;
      size_t hash = text.find('#');
      if (hash != std::string::npos) text.resize(hash);
      if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
      CaseSpec c;
      c.line = line;
      std::string why;
      if (!parse_line(text, &c, &why)) {
        *error = p.string() + ":" + std::to_string(line) + ": " + why;
        return false;
      }
      out->push_back(std::move(c));
    }
  }
  return true;
}

GuestState MakeState(const CaseSpec &setting, int variant_index, uint32_t seed) {
  // A, X, Y, the flags, then the first 8 KiB of work RAM.
  constexpr size_t kLowRam = 0x2000;
  std::vector<uint32_t> words(4 + kLowRam);
  RandomWords(seed * 2654435761u + setting.entry, words.data(), words.size());
  GuestState st;
  st.m = (uint8_t)(variant_index >> 1 & 1);
  st.xf = (uint8_t)(variant_index & 1);
  st.a = (uint16_t)words[0];
  st.x = (uint16_t)words[1];
  st.y = (uint16_t)words[2];
  uint32_t f = words[3];
  st.n = f & 1;
  st.v = f >> 1 & 1;
  st.dec = f >> 2 & 1;
  st.z = f >> 3 & 1;
  st.c = f >> 4 & 1;
  if (setting.has_dec) st.dec = setting.dec;
  if (setting.has_carry) st.c = setting.carry;
  st.i = setting.i;
  if (setting.v >= 0) st.v = (uint8_t)setting.v;
  st.d = setting.has_d ? setting.d : 0;
  st.db = setting.has_db ? setting.db : 0;
  if (setting.has_a) st.a = setting.a;
  if (setting.has_x) st.x = setting.x;
  if (setting.has_y) st.y = setting.y;
  st.pushes = setting.pushes;
  st.call_size = setting.call_size;
  st.push_bytes = setting.push_bytes;
  st.apu = setting.apu;
  st.apu_pokes = setting.apu_pokes;
  st.stack_top = setting.stack_top;
  st.irq = setting.irq;
  st.sram_pokes = setting.sram_pokes;
  st.fade_frames = setting.fade_frames;
  st.ram.assign(sizeof(g_ram), 0);
  for (size_t i = 0; i < kLowRam; ++i) st.ram[i] = (uint8_t)words[4 + i];
  for (const auto &p : setting.pokes) {
    int32_t off = WramOffset(p.first);
    for (size_t i = 0; i < p.second.size(); ++i) st.ram[(size_t)off + i] = p.second[i];
  }
  return st;
}

// ---- Far calls under a deadline ----

FarYield CallFarWithDeadline(uint32_t entry24, const GuestState &st, uint64_t delta) {
  BootNative();
  EnterState(st);
  const uint8_t caller[] = {0x22, (uint8_t)entry24, (uint8_t)(entry24 >> 8), (uint8_t)(entry24 >> 16), 0xCB};
  memcpy(g_ram + 0x10000, caller, sizeof caller);
  g_cpu.S = kStackTop;
  g_cpu.host_return_valid = 0;
  const uint64_t bounces = g_interp_bridge.g_interp_bridge_bounces;
  interp_bridge_set_master_deadline(g_cpu.master_clock + delta);
  FarYield y;
  y.result = interp_bridge_run_until_quiescent(&g_cpu, 0x7F0000);
  interp_bridge_set_master_deadline(0);
  y.resume = interp_bridge_lle_resume_pc();
  y.s = g_cpu.S;
  y.depth = g_native_call.g_recomp_stack_top;
  y.bounces = g_interp_bridge.g_interp_bridge_bounces - bounces;
  return y;
}

bool OnlyTheCallTouchedRam(const GuestState &st) {
  for (uint32_t i = 0; i < sizeof(g_ram); ++i) {
    bool call = (i >= kStackTop - 2 && i <= kStackTop) || (i >= 0x10000 && i < 0x10005);
    if (!call && g_ram[i] != st.ram[i]) return false;
  }
  return true;
}

}  // namespace gamecode
