// Differential runs of generated routines: one guest state, run once by the
// interpreter alone and once through the routine's native wrapper, each on a
// machine as the reconstructed guest image boots it, and the two end states
// compared.
//
// The harness boots a machine once and puts its boot image back for every
// later run. It stops a native run that passes a bound of guest cycles or
// sound-port reads (a long jump from its native probe at a block start),
// failing the test with the entry named; a test's own direct calls go through
// the same bound (CallUnderBound, CallAliasUnderBound), and a run that stops
// at a watched store runs under a master-clock deadline in case the store
// never comes. The interpreter run of a case goes on at the address a stray
// return pops, as the processor and the native side's rewritten return do.
// The range tests' write-log checks (CaseStates, RunThroughRow, WriteLog)
// compare the register stores of each case line of an entry with the values
// its routine stores. The flip tools of tools/recomp read the end-state
// digests (EndStateDigest, EndStateDigestBeyondReturn) the differential test
// writes into the file KVL_GAMECODE_END_STATES names.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"

namespace gamecode {

// One I/O register store as the CPU made it (a word store split into bytes,
// low byte first, so a run that stores the bytes one by one compares equal).
struct RegWrite {
  uint8_t bank;
  uint16_t addr;
  uint8_t value;
  bool operator==(const RegWrite &o) const {
    return bank == o.bank && addr == o.addr && value == o.value;
  }
};
// "$00:2100=80", so a failed comparison of two write logs names the stores.
void PrintTo(const RegWrite &w, std::ostream *os);

// What a run starts from. RAM is the whole 128 KiB of work RAM.
struct GuestState {
  uint16_t a = 0, x = 0, y = 0, d = 0;
  uint8_t db = 0;
  uint8_t m = 1, xf = 0;  // the variant's flags
  uint8_t n = 0, v = 0, dec = 0, z = 0, c = 0;
  uint8_t i = 1;  // interrupts disabled, as a caller in the game's frame code has them
  std::vector<uint16_t> pushes;  // words pushed after the return address
  std::vector<uint8_t> ram;
  uint8_t call_size = 2;  // 2: entered after a JSR; 3: after a JSL from bank 0
  // Bytes pushed on top of the return address (after the words) by the
  // routine this entry continues: the native run takes over that routine's
  // entry S, as a tail transfer into the entry would hand it on.
  std::vector<uint8_t> push_bytes;
  // The sound unit at entry (kApuEcho and the like) and audio-RAM bytes stored
  // before the run.
  uint8_t apu = 0;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> apu_pokes;
  // S before the caller's return address is pushed: below the top when the
  // routine writes the work RAM the stack would lie in.
  uint16_t stack_top = 0x1FF0;
  // Entered as an interrupt handler: the interrupt's frame (PB, the return
  // PC, P) stands where the return address would, no return address counts
  // (host_return_valid 0), the interpreter run is an interrupt dispatch that
  // ends at the RTI and the native run sits inside the interrupt context.
  bool irq = false;
  // Save-RAM bytes (bank $70 offsets) stored through the bus before the run.
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> sram_pokes;
  // Nonzero: the frame responder also stands for what counts the fade
  // counter $0C10 down, clearing it at this frame wait (store to $0044) of
  // the run.
  uint8_t fade_frames = 0;
};

// The sound unit at entry. kApuEcho: the image's sound program started at
// $0400 (what the boot leaves running), its port 0 showing the state's
// $0330 as acknowledged. kApuIpl: the boot ROM waiting with $AA, $BB on
// ports 0 and 1. With either the unit runs a fixed number of its clocks at
// every CPU read of a port, not on the master clock, so both runs of a case
// see the same answers. kApuCold: the machine's unit as reset, on the
// runtime's own catch-up.
constexpr uint8_t kApuEcho = 0, kApuIpl = 1, kApuCold = 2;

// The sound program of the reconstructed image (bank 02 from $8200), run at
// the sound processor's $0400: it acknowledges every port-0 value and logs
// each message at $2000 on (pointer at $10-$11), port 3 answering the byte
// at $13.
constexpr uint16_t kSoundProgramAddr = 0x0400;
constexpr uint16_t kSoundLogStart = 0x2000;

// What a run ends in.
struct RunResult {
  uint32_t result = 0;
  uint16_t a = 0, x = 0, y = 0, s = 0, d = 0;
  uint8_t db = 0, pb = 0;
  uint8_t n = 0, v = 0, m = 0, xf = 0, dec = 0, i = 0, z = 0, c = 0, e = 0;
  uint64_t cycles = 0;        // charged during the run
  uint64_t master_clocks = 0;  // advanced during the run
  int32_t stack_depth = 0;     // guest call stack depth afterwards
  std::vector<uint8_t> ram;
  std::vector<uint8_t> sram;  // the cartridge's save RAM afterwards
  std::vector<RegWrite> writes;
  uint16_t s_at_entry = 0;  // S when the routine was entered
  int tier_calls = 0;       // interpreter runs the native code started
  uint64_t run_ns = 0;      // host time of the run alone (boot and entry not counted)
  uint32_t video = 0;       // CRC-32 of VRAM, CGRAM and OAM (both tables) afterwards
  bool returned = true;     // a native run returned within its bounds (see RunNative)
};

// One CRC-32 over what a run's end state holds: the result, registers,
// flags, work RAM, save RAM, VRAM, CGRAM, OAM and the ordered register
// write log (not the clocks). Two runs whose digests differ ended apart.
uint32_t EndStateDigest(const RunResult &r);
// The same over what a return leaves its caller to replace: without A, X,
// Y and the N, V, Z and C flags, and without the free stack (the
// kFreeStackBytes bytes up to the final S, where the run's own pushes and
// return addresses lie dead). Two runs whose full digests differ but whose
// digests here agree ended apart only in values a caller that sets them
// again before use never sees; the mutation check asks a written reason for
// such a flip.
constexpr uint16_t kFreeStackBytes = 0x80;
uint32_t EndStateDigestBeyondReturn(const RunResult &r);

// The reconstructed guest image (loaded once).
const std::vector<uint8_t> &GuestImage();
// A byte and a little-endian word of that image at a LoROM address ($8000-
// $FFFF of a bank, the banks from $80 on mirroring those below).
inline uint8_t ImageByteAt(uint32_t addr24) {
  return GuestImage()[(addr24 >> 16 & 0x7F) * 0x8000 + (addr24 & 0x7FFF)];
}
inline uint16_t ImageWordAt(uint32_t addr24) {
  return (uint16_t)(ImageByteAt(addr24) | ImageByteAt((addr24 & 0xFF0000) | (uint16_t)(addr24 + 1)) << 8);
}

// The state most range tests start from: M1X0, every register and the whole
// work RAM zero.
GuestState PlainState();

// The dispatch row of a guest entry, or null when the table has none.
const DispatchEntry *DispatchRow(uint32_t addr24);

// How many dispatch rows have their entry in first24..last24.
uint32_t DispatchRowsIn(uint32_t first24, uint32_t last24);

// Whether the entry's row holds fn in the variant slot (index as in
// VariantName) and nothing in the other three, with no inline argument bytes.
::testing::AssertionResult RowHoldsOnly(uint32_t addr24, int slot, RecompFn fn);

// Runs interpreted caller code under the frame scheduler with the frame
// deadline set by the nth store to the work-RAM offset cell (the first by
// default), so the next group start of the native code it reaches yields.
// Boots the native program, enters st, copies code to caller24 (in work RAM)
// and runs from there with no return address valid; place() may then lay out
// more of the machine. Returns 1 when the run yielded; the deadline is
// cleared afterwards.
uint32_t RunCallerWithDeadlineAtStore(const GuestState &st, uint32_t caller24,
                                      const std::vector<uint8_t> &code, uint32_t cell,
                                      void (*place)() = nullptr, uint32_t nth = 1);
// The usual caller: JSL entry24 from $7F:0000, then a spin.
uint32_t RunWithDeadlineAtStore(uint32_t entry24, const GuestState &st, uint32_t cell,
                                uint32_t nth = 1);
// interp_bridge_run_until_quiescent(&g_cpu, pc24) under a bound: the run
// core's step cap counts only steps without progress, so an interpreted run
// that keeps storing (an altered image's endless loop) would never end. The
// run is stopped after kQuiescentRunStepBound instructions, or at the native
// run watch's bounds, with a test failure; returns what the run returned, 0
// when it was stopped.
uint32_t RunUntilQuiescentBounded(uint32_t pc24);
// The stores to the cell the last of those runs saw, up to its end (also
// after the one that set the deadline).
uint32_t DeadlineCellStores();

// Interpreted code at $7F:0000 calls entry24 by JSL (then WAI) with the
// deadline delta master clocks ahead: small deltas fall inside the JSL, so
// the first test of native code finds the deadline reached.
struct FarYield {
  uint32_t result, resume;
  uint16_t s;
  int32_t depth;
  uint64_t bounces;  // runs of native code the interpreter started
};
FarYield CallFarWithDeadline(uint32_t entry24, const GuestState &st, uint64_t delta);
// Work RAM as the state had it, but for the far return address and the
// caller's code of CallFarWithDeadline.
bool OnlyTheCallTouchedRam(const GuestState &st);

// The return address the harness's caller pushes: the routine returns to
// kReturn16 in bank 0; kCallSite is that caller's JSR.
constexpr uint16_t kReturn16 = 0xFF10;
constexpr uint32_t kCallSite = 0x00FF0D;
constexpr uint16_t kStackTop = 0x1FF0;

// Runs entry24 entered as after a JSR with the state, in the interpreter
// alone (no native program selected) or through fn with the generated
// program selected.
RunResult RunInterpreted(uint32_t entry24, const GuestState &st);
// prep, when given, runs once the state is entered and before the native
// run starts, for what a state cannot say (a patched image byte, a PPU
// register); the run's boot undoes it for the next run.
RunResult RunNative(uint32_t entry24, RecompFn fn, const GuestState &st, void (*prep)() = nullptr);
// Whether RunNative runs under its bounds (on unless a caller turns it off).
// The bounds are a probe at every native block start, which the program's
// own native runs do not have: a caller that times native code against the
// interpreter, and has seen a line return under the bounds, runs it again
// without them. Returns the previous setting.
bool SetNativeRunBounds(bool on);
// Calls fn on the machine as it stands (a test's own boot and state) under
// RunNative's bounds (guest cycles, sound-port reads): false, with a test failure naming the
// block where it stopped, when the call did not return within it (result 0).
bool CallUnderBound(RecompFn fn, uint32_t *result);
// The same for a test's own call of an entry's alias.
bool CallAliasUnderBound(void (*alias)(CpuState *));
// The clocks the booted machine's sound unit has run (the harness runs it
// at each sound-port read a run makes, up to the read bound).
uint64_t SoundUnitClocks();
// Replaces bytes of the booted machine's copy of the image (in a run's
// prep; the next boot puts the image back); false when an address is not
// image.
bool PatchImage(uint32_t addr24, std::initializer_list<uint8_t> bytes);

// Until the next boot, calls fn with the work-RAM offset of every store in
// first..first+count-1 (a word store by its low offset), the frame responder
// still answering. Call it once the machine is booted (in a run's prep).
void WatchStores(uint32_t first, uint32_t count, void (*fn)(uint32_t offset));

// Until the next boot, notes the list offset (the A input) of every run of
// the cell-list writer $01:D1FC, in order (a store watch: call it in a
// run's prep, read CellListOffsets after the run).
void WatchCellLists();
const std::vector<uint8_t> &CellListOffsets();

// The stores the frame responder answered in the last run: work-RAM offset
// ($44 or $49) and the value stored, in order.
const std::vector<std::pair<uint32_t, uint8_t>> &ResponderLog();

// Builds the machine with the generated program selected (native) or none
// selected, with the harness's hooks, and enters the state as after a JSR.
// The first boot of a machine keeps an image of it (snapshot, top record,
// processor record); every later boot puts that image back, which a run
// cannot tell from a fresh boot and costs a small part of one.
void BootNative();
void BootInterpreter();
void EnterState(const GuestState &st);

// Releases the harness's hooks. The machine stays, so the next boot puts
// back its boot image rather than building it again.
void Shutdown();

// Shutdown, and the machine freed: the next boot builds a fresh one.
void ReleaseMachine();

// The four flag states by dispatch-row index: M = i >> 1, X = i & 1.
const char *VariantName(int index);

// Per-entry settings of the differential runs, read from the ".cases" files
// beside the range configurations. Lines: "<entry> <variant> key=value ...";
// keys: seeds=N, a= x= y= d= (hex words), db= (hex byte), dec=0|1, c=0|1
// (the carry at entry), push=XXXX
// (repeatable), poke=BBAAAA:HEX..., time=off, stack=abandon, call=jsl (the
// routine is entered after a JSL, for routines that return by RTL), pushb=XX...
// (one or more bytes, pushed first byte first, up to 16 in all; repeatable;
// see GuestState::push_bytes), irq=1 (see GuestState::irq), s=XXXX (the
// stack top, see GuestState::stack_top), apu=echo|ipl|cold
// (see kApuEcho), apuram=AAAA:HEX... (audio-RAM bytes stored after the apu set-up),
// sram=AAAA:HEX... (save-RAM bytes at $70:AAAA, see GuestState::sram_pokes),
// fade=N (1 to 255, see GuestState::fade_frames), result=N (0 to 255: the
// result both runs must end with; nonzero where the routine's code returns
// past its caller's frame, as a stray return does), expect=BBAAAA:HEX...
// (work-RAM bytes both runs must end with; repeatable), ec=0|1 (the carry
// both runs must end with), ed=0|1, ei=0|1 and ev=0|1 (the decimal, the
// interrupt-disable and the overflow flag both runs must end with),
// i=0|1 (the interrupt-disable flag at entry, 1 unless given), v=0|1 (the
// overflow flag at entry).
struct CaseSpec {
  uint32_t entry = 0;
  std::string variant;
  int seeds = 3;
  int has_a = 0, has_x = 0, has_y = 0, has_d = 0, has_db = 0, has_dec = 0;
  uint8_t dec = 0;  // the decimal flag, when pinned
  int has_carry = 0;
  uint8_t carry = 0;  // the carry flag, when pinned (c=0|1)
  uint16_t a = 0, x = 0, y = 0, d = 0;
  uint8_t db = 0;
  std::vector<uint16_t> pushes;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pokes;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> expects;  // end bytes (expect=)
  int end_carry = -1;                                               // ec=: 0 or 1, -1 unchecked
  int end_dec = -1, end_i = -1, end_v = -1;                         // ed=, ei=, ev=: the same for D, I, V
  uint8_t i = 1;                                                    // i=: I at entry
  int v = -1;                                                       // v=: V at entry, -1 from the seed
  bool compare_time = true;
  bool stack_abandon = false;  // the native run ends in an unresolved abandon
  int line = 0;
  uint8_t call_size = 2;
  std::vector<uint8_t> push_bytes;
  // The sound unit: kApuEcho (the default, as the game runs after its
  // boot), kApuIpl or kApuCold (see below).
  uint8_t apu = 0;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> apu_pokes;
  uint16_t stack_top = 0x1FF0;
  bool irq = false;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> sram_pokes;
  uint8_t fade_frames = 0;
  uint32_t result = 0;
};
// Every case line of the directory's *.cases files; a malformed line fails
// with its file and line in *error.
bool LoadCases(const std::string &dir, std::vector<CaseSpec> *out, std::string *error);
// The directory of the range configurations and their .cases files:
// KVL_GAMECODE_CONFIG when set (the mutation check runs a copy), else the
// source tree's.
const char *CaseConfigDir();

// A state for the case line: registers and low work RAM randomised from seed,
// then the line's pins and pokes.
GuestState MakeState(const CaseSpec &setting, int variant_index, uint32_t seed);

// The states of an entry's case lines for the variant ("M1X0"), in file
// order, each as the differential run's first seed builds it (every_seed:
// each of the line's seeds); empty (and a test failure naming the entry) when
// the case files have no such line.
std::vector<GuestState> CaseStates(uint32_t entry24, const std::string &variant, bool every_seed = false);

// Runs st natively through the variant of the entry's dispatch row that
// st's flags select; false, with a test failure, when the row has none.
bool RunThroughRow(uint32_t entry24, const GuestState &st, RunResult *r);

// Register stores with their bank, in the order a run makes them: a
// routine's expected write log is built from these.
struct WriteLog {
  uint8_t bank = 0x00;
  std::vector<RegWrite> writes;
  void Byte(uint16_t addr, uint8_t value) { writes.push_back({bank, addr, value}); }
  // A 16-bit store, low byte first, as the harness logs it.
  void Word(uint16_t addr, uint16_t value) {
    Byte(addr, (uint8_t)value);
    Byte((uint16_t)(addr + 1), (uint8_t)(value >> 8));
  }
  void Bytes(std::initializer_list<std::pair<uint16_t, uint8_t>> list) {
    for (const auto &w : list) Byte(w.first, w.second);
  }
};
// A store at D + dp is a register write where that lands in the I/O area
// (D = $2100 in the set-up routines; another D stores into work RAM).
inline void DirectByte(WriteLog *w, uint16_t d, uint8_t dp, uint8_t value) {
  const uint16_t at = (uint16_t)(d + dp);
  if ((at >= 0x2100 && at <= 0x21FF) || (at >= 0x4200 && at <= 0x43FF)) w->Byte(at, value);
}
inline void DirectWord(WriteLog *w, uint16_t d, uint8_t dp, uint16_t value) {
  DirectByte(w, d, dp, (uint8_t)value);
  DirectByte(w, d, (uint8_t)(dp + 1), (uint8_t)(value >> 8));
}
// The stores of bank 01's guarded multiply $D314 of a by b: NMITIMEN 0
// before the operands and $81 after them while the byte at $0046 is clear.
inline void GuardedMultiplyWrites(const GuestState &st, uint8_t a, uint8_t b, WriteLog *w) {
  const bool guarded = st.ram[0x0046] == 0;
  if (guarded) w->Byte(0x4200, 0x00);
  w->Byte(0x4202, a);
  w->Byte(0x4203, b);
  if (guarded) w->Byte(0x4200, 0x81);
}

// The multiply of bank 01's block index $A27E: $50 times ([$089D] XOR 3)
// minus 1 (8-bit), through $D314.
inline void BlockIndexWrites(const GuestState &st, WriteLog *w) {
  GuardedMultiplyWrites(st, 0x50, (uint8_t)((st.ram[0x089D] ^ 3) - 1), w);
}
// Bank 01's word-by-byte multiply $A6F6: the word's low byte, then its high
// byte, each times the byte (the byte in A, the word's byte in B).
inline void WordTimesByteWrites(const GuestState &st, uint16_t word, uint8_t byte, WriteLog *w) {
  GuardedMultiplyWrites(st, byte, (uint8_t)word, w);
  GuardedMultiplyWrites(st, byte, (uint8_t)(word >> 8), w);
}
// A 16-bit ADC with the carry clear, digit by digit when decimal (the
// processor's rule, also for digits above 9).
inline uint16_t AddWord(uint16_t a, uint16_t b, bool decimal) {
  if (!decimal) return (uint16_t)(a + b);
  uint16_t r = 0;
  unsigned carry = 0;
  for (int shift = 0; shift < 16; shift += 4) {
    unsigned t = (a >> shift & 0xF) + (b >> shift & 0xF) + carry;
    carry = t > 9;
    if (carry) t += 6;
    r = (uint16_t)(r | (t & 0xF) << shift);
  }
  return r;
}
// Bank 01's $A75A: the word at $00D3 (from 0) gets the ROM words at
// $01:B086, $B088 and $B08A added as many times as the bytes at $0995-$0997
// say (each addition an ADC with the carry clear), and the sum goes through
// $A6F6 with the byte at $0B9F.
inline void WeightedSumWrites(const GuestState &st, WriteLog *w) {
  uint16_t sum = 0;
  for (int i = 0; i < 3; ++i)
    for (int n = 0; n < st.ram[0x0995 + i]; ++n) sum = AddWord(sum, ImageWordAt(0x01B086 + 2 * i), st.dec);
  WordTimesByteWrites(st, sum, st.ram[0x0B9F], w);
}
// Bank 01's row builder $A0E7 marks row r = [D+$0B] of the word table
// through $A077 ($40 times r on $D314) when bit r of $0994 is clear (always
// when r is 8 or more).
inline void RowMarkWrites(const GuestState &st, uint16_t d, WriteLog *w) {
  const uint8_t r = st.ram[(uint16_t)(d + 0x0B)];
  if (r >= 8 || !(st.ram[0x0994] >> r & 1)) GuardedMultiplyWrites(st, 0x40, r, w);
}

// The stores of bank 01's VRAM uploads over channel 0 ($D774-$D7B7): the
// source word (none when source < 0: the channel keeps its own), VMADD,
// VMAIN $80, DMAP0/BBAD0 $1801, bank $7E, $0800 bytes and the start.
inline void VramUploadWrites(WriteLog *w, int source, uint16_t vram) {
  if (source >= 0) w->Word(0x4302, (uint16_t)source);
  w->Word(0x2116, vram);
  w->Byte(0x2115, 0x80);
  w->Word(0x4300, 0x1801);
  w->Byte(0x4304, 0x7E);
  w->Word(0x4305, 0x0800);
  w->Byte(0x420B, 0x01);
}

// The register stores of the PPU record loader $00:9CCA through D for the
// 26 record bytes it reads (through DB): VMAIN, INIDISP and BGMODE, the six
// BG and tile base bytes, then TM/TS and CGWSEL/CGADSUB as words.
void PpuRecordWrites(uint16_t d, const uint8_t *record, WriteLog *w);

// The register stores expected of an entry's case lines: each line's state
// (its first seed) is run natively through the dispatch row and the run's
// write log compared with what expect builds for that state (null: no
// register store).
struct EntryWrites {
  uint32_t entry;
  void (*expect)(const GuestState &, WriteLog *);
  const char *variant = "M1X0";
  bool first_only = false;   // the entry's first case line alone
  bool binary_only = false;  // lines with the decimal flag set are left out
};
void CheckEntryWrites(std::initializer_list<EntryWrites> cases);
// The same for each entry's first case line alone.
inline void CheckFirstCaseWrites(std::initializer_list<EntryWrites> cases) {
  for (EntryWrites c : cases) {
    c.first_only = true;
    CheckEntryWrites({c});
  }
}

// The byte count the far-call slot $01:8006 leaves in X for the set whose
// table entry is bank:entry, run on its own (entered by JSL with D, DB
// and the decimal flag as the caller has them: the count is a subtraction).
// The slot $01:97FD takes bank:entry as the packed block's header itself.
// The run starts from base's memory where one is given (the unpacker's work
// bytes are the caller's), with nothing of base's caller frame above the
// slot's own return address.
uint16_t UnpackedCount(uint8_t bank, uint16_t entry, uint16_t d, uint8_t db, uint8_t dec = 0,
                       uint32_t slot = 0x018006, const GuestState *base = nullptr);
// The bytes that run leaves at $7F:8000 (as many as the count it returns).
std::vector<uint8_t> UnpackedBytes(uint8_t bank, uint16_t entry, uint16_t d, uint8_t db, uint8_t dec = 0);
// VRAM from word `word` on holds bytes as words, low byte first, as far as
// the first `limit` bytes (a test failure per word that differs).
void ExpectVramHoldsBytes(uint16_t word, const std::vector<uint8_t> &bytes, size_t limit = SIZE_MAX);

// The register stores of the graphics set loaders $00:9BD8 (the set at
// $0F:$8000 + 2(m + 1) for m = DB:$0601, sent to VRAM $1000 unless DB:$0046
// queues it, then m x $C0 on the multiplier) and $00:9B4F (the set at $10,
// or $11 from n = 8, : $8000 + 2(n AND 7) for n = DB:$0600, to VRAM $6000,
// then n x $20), with the unpacker's count for the set.
void GraphicsSetLoaderWrites(uint32_t entry24, const GuestState &st, WriteLog *w);

// Bank 01's map buffer uploads $D774 and $D79C: the halves at $7E:5000 and
// $7E:5800 to VRAM $5000 and $5800 (through DB = $01).
inline void BothHalvesUploaded(const GuestState &, WriteLog *w) {
  w->bank = 0x01;
  VramUploadWrites(w, 0x5000, 0x5000);
  VramUploadWrites(w, 0x5800, 0x5800);
}
// The record look-up $01:AD3A (through $01:AD52): the record number times
// $80 on the guarded multiply, none for record 0.
inline void RecordLookUp(const GuestState &st, uint8_t record, WriteLog *w) {
  if (record != 0) GuardedMultiplyWrites(st, 0x80, record, w);
}
// $01:DA44: DMAP0/BBAD0 $1801 and VMADD $3000, then two transfers from
// $7F:8000 through $01:DA68: $0600 bytes, then the count that the slot $97FD
// leaves for the block at $0F:$8000 (run with the state's D and DB).
inline void TileBlocksUploaded(const GuestState &st, WriteLog *w) {
  w->Word(0x4300, 0x1801);
  w->Word(0x2116, 0x3000);
  for (uint16_t count : {(uint16_t)0x0600, UnpackedCount(0x0F, 0x8000, st.d, st.db, st.dec, 0x0197FD, &st)}) {
    w->Word(0x4302, 0x8000);
    w->Byte(0x4304, 0x7F);
    w->Word(0x4305, count);
    w->Byte(0x420B, 0x01);
  }
}
// The screen set-up $01:C711 under the dispatch chain (D = $0C00, DB = $01):
// the two uploads of $01:DA44, then the gateway slot $00:FF90's graphics set
// load $00:9BD8 (the multiplier alone while $0046 queues the set). Its fills
// keep to work RAM.
inline void ScreenSetUpWrites(const GuestState &st, WriteLog *w) {
  GuestState chain = st;
  chain.d = 0x0C00;
  chain.db = 0x01;
  TileBlocksUploaded(chain, w);
  GraphicsSetLoaderWrites(0x009BD8, chain, w);
}
// A save-RAM byte ($70:offset) as the case line leaves it: its own bytes,
// zero elsewhere (the machine boots with save RAM clear).
inline uint8_t SramByte(const GuestState &st, uint16_t offset) {
  uint8_t v = 0;
  for (const auto &p : st.sram_pokes)
    if (offset >= p.first && (size_t)(offset - p.first) < p.second.size()) v = p.second[offset - p.first];
  return v;
}
// The record composer $01:D39B looks up the record at $0608 through
// $01:D47F; with direct page $07 zero it first runs $08:8023, which returns at
// once while $005B is nonzero (the cases' start states have it so).
inline void ComposerWrites(const GuestState &st, WriteLog *w) {
  ASSERT_TRUE(st.ram[(uint16_t)(st.d + 0x07)] != 0 || st.ram[0x005B] != 0);
  RecordLookUp(st, st.ram[0x0608], w);
}
// The eight-pass loop of $01:BA06 and $01:BA92 over the record at base: pass
// k (8 down to 1) takes the entry X = base + [$70:base + 4 + k] ($01:D3DD)
// and draws it through $01:D47F, which looks up the record [$70:X + 1], or
// through $01:D4D1 when bit 7 of that byte is set.
inline void RowPassWrites(const GuestState &st, uint16_t base, WriteLog *w) {
  for (int k = 8; k >= 1; --k) {
    const uint16_t x = (uint16_t)(base + SramByte(st, (uint16_t)(base + 4 + k)));
    const uint8_t record = SramByte(st, (uint16_t)(x + 1));
    if (!(record & 0x80)) RecordLookUp(st, record, w);
  }
}
// The record pass $01:BA06 (through DB): ($12 - 1) x $80 for the byte at
// direct page $12, the composer, the record at $0600 + $80 x [$0600] through
// $01:AD52, the eight passes over it.
inline void RecordPassBA06Writes(const GuestState &st, WriteLog *w) {
  GuardedMultiplyWrites(st, 0x80, (uint8_t)(st.ram[(uint16_t)(st.d + 0x12)] - 1), w);
  ComposerWrites(st, w);
  const uint8_t m = st.ram[0x0600];
  RecordLookUp(st, m, w);
  RowPassWrites(st, (uint16_t)(0x0600 + 0x80 * m), w);
}
// $01:BA60: $01:D52B's look-up of $0608, then $05 x [$0600]; the record at
// $0600 + $80 x [$0600].
inline void RecordPassBA60Writes(const GuestState &st, WriteLog *w) {
  RecordLookUp(st, st.ram[0x0608], w);
  GuardedMultiplyWrites(st, 0x05, st.ram[0x0600], w);
  RecordLookUp(st, st.ram[0x0600], w);
}

// The slot $00:FF99 for m = [$0601]: with $0046 set it queues its upload and
// multiplies ((m x 4) mod 256) OR [$0C50] by $20; with $0046 clear it sets
// VMADD $6000 and DMAP0/BBAD0 $1801, sends $0800 bytes after each of its
// first three unpacks, sets VMADD $7000 and sends the fourth one's count
// ($10 or, from m = 2, $11 : $8000 + 8 x (m AND 1) + 6), then multiplies
// (m x 4) mod 256 by $20.
inline void SlotFF99Writes(const GuestState &st, WriteLog *w) {
  const uint8_t m = st.ram[0x0601];
  if (st.ram[0x0046] != 0) {
    w->Bytes({{0x4202, (uint8_t)((m * 4) | st.ram[0x0C50])}, {0x4203, 0x20}});
    return;
  }
  w->Word(0x2116, 0x6000);
  w->Word(0x4300, 0x1801);
  const uint16_t last =
      UnpackedCount(m >= 2 ? 0x11 : 0x10, (uint16_t)(0x8000 + 8 * (m & 1) + 6), st.d, st.db, st.dec);
  for (int piece = 0; piece < 4; ++piece) {
    if (piece == 3) w->Word(0x2116, 0x7000);
    w->Word(0x4302, 0x8000);
    w->Byte(0x4304, 0x7F);
    w->Word(0x4305, piece == 3 ? last : 0x0800);
    w->Byte(0x420B, 0x01);
  }
  w->Bytes({{0x4202, (uint8_t)(m * 4)}, {0x4203, 0x20}});
}

// An entry's register stores on its first case line alone, as above.
struct FirstCaseStores {
  uint32_t entry;
  const char *variant;
  void (*expect)(const GuestState &st, WriteLog *w);
};
void CheckFirstCaseStores(std::initializer_list<FirstCaseStores> table);

// Work-RAM offset of a 24-bit address in banks $00-$3F low RAM or $7E-$7F;
// -1 elsewhere.
int32_t WramOffset(uint32_t addr24);

// A byte of the guest image at a LoROM address (banks $00-$7D, $8000 up).
inline uint8_t ImageByte(uint32_t addr24) {
  return GuestImage()[(addr24 >> 16 & 0x7F) * 0x8000 + (addr24 & 0x7FFF)];
}

// Bytes and little-endian words laid into a state's work RAM at an offset,
// and a word read back from a run's work RAM.
inline void Put(GuestState *st, uint32_t at, const std::vector<uint8_t> &bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) st->ram[at + i] = bytes[i];
}
inline void PutWord(GuestState *st, uint32_t at, uint16_t w) { Put(st, at, {(uint8_t)w, (uint8_t)(w >> 8)}); }
inline uint16_t Word(const RunResult &r, uint32_t at) { return (uint16_t)(r.ram[at] | r.ram[at + 1] << 8); }

// What the two-row expansion $01:CBA8 makes of the map entry w: the entry
// it stores in w's place (the one below gets that plus $10); an entry whose
// character is $022F it leaves alone, and one whose character is $00FF it
// first rewrites to its palette and priority bits plus $00EF.
inline bool ExpansionSkips(uint16_t w) { return (w & 0x03FF) == 0x022F; }
inline uint16_t ExpandedUpper(uint16_t w) {
  if ((w & 0x03FF) == 0x00FF) w = (uint16_t)((w & 0x3C00) + 0x00EF);
  return (uint16_t)(2 * (w & 0x03F0) + 0x0060 + (w & 0x3C0F));
}
// Whether the run left at `at` the expansion of w and below it that plus
// $10 (or w itself, for an entry the expansion leaves alone).
inline ::testing::AssertionResult HoldsExpansion(const RunResult &r, uint32_t at, uint16_t w) {
  const uint16_t up = ExpansionSkips(w) ? w : ExpandedUpper(w), now = Word(r, at), below = Word(r, at + 0x40);
  if (now == up && (ExpansionSkips(w) || below == (uint16_t)(up + 0x10))) return ::testing::AssertionSuccess();
  char text[80];
  snprintf(text, sizeof text, "at $%05X from $%04X: $%04X over $%04X, want $%04X", (unsigned)at, w, now, below, up);
  return ::testing::AssertionFailure() << text;
}

// A ranked list of the record walks of bank 01 in save RAM at R: a
// five-byte list (items of 7 bytes from R+$10, position k holding the item
// whose most significant value byte is k) or a six-byte one (items of 8
// bytes, position k's top byte 12 - k); the positions' item offsets at R+5.
inline void LayList(GuestState *st, uint16_t r, bool six) {
  std::vector<uint8_t> offs, items;
  int size = six ? 8 : 7;
  for (int k = 1; k <= 11; ++k) {
    offs.push_back((uint8_t)(0x10 + size * (k - 1)));
    for (int i = 0; i < size - 1; ++i) items.push_back(i == 0 ? 0x01 : 0x00);
    items.push_back((uint8_t)(six ? 12 - k : k));
  }
  st->sram_pokes.push_back({(uint16_t)(r + 5), offs});
  st->sram_pokes.push_back({(uint16_t)(r + 0x10), items});
}

// The common start of bank 01's OAM strip writers: D = dp, X = the first
// entry's offset from $0180, Y = $4321, [$F0] = count, [$E6] = e6 and
// [$E8] = e8 (entries so far, unfinished group), [$F2]w = x_pos; the OAM
// image at $0180-$02FF holds $55 and the high table at $0308-$031F $77, so
// every byte a writer leaves alone shows.
inline GuestState OamStripState(uint16_t dp, uint16_t x, uint8_t count, uint8_t e6, uint8_t e8,
                                uint16_t x_pos) {
  GuestState st = PlainState();
  st.d = dp;
  st.x = x;
  st.y = 0x4321;
  st.ram[dp + 0xF0] = count;
  st.ram[dp + 0xE6] = e6;
  st.ram[dp + 0xE8] = e8;
  PutWord(&st, dp + 0xF2, x_pos);
  for (uint32_t a = 0x0180; a < 0x0300; ++a) st.ram[a] = 0x55;
  for (uint32_t a = 0x0308; a < 0x0320; ++a) st.ram[a] = 0x77;
  return st;
}

}  // namespace gamecode
