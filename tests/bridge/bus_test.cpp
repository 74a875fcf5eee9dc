// The bridge's bus callbacks: epochs, the watched-value cache, the word
// paths, bus timing, the APU hand-over and the state transfer.
//
// Sections, in file order:
//   fixture: the bridge machine for bus callbacks
//   epochs and the watched-value cache: what counts as progress
//   word paths: word reads and writes, work-RAM words, read-modify-writes
//   the APU hand-over: port writes, flushes, a reloaded APU switch
//   bus timing: accesses counted while active, work-RAM store speed
//   state transfer: registers copied, P rebuilt
//   ROM pages: mapping changes, multiplier observers, code fetched from views
//   held catch-ups: the same APU run, the lock released at the end, timelines
//   speed maps: reads and accesses after viewed code under either MEMSEL
//   internal registers: $4200-$421F reads and stores against the general path,
//     and the held ways of the multiplier, divider and HVBJOY
//   work-RAM stores and low reads: against the accessors and two byte reads
//   the store view: the core's stores of work RAM against the owner's

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bridge_fixture.h"
#include "platform/env_switches.h"
#include "platform/record_fields.h"
#include "runtime/apu_pacing.h"
#include "runtime/interp_bridge_internal.h"
#include "snes/interp816.h"
#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/audio_trace.h"
#include "snes/bus_globals.h"
#include "snes/cart.h"
#include "snes/snes.h"

// ---- fixture --------------------------------------------------------------

class BusTest : public BridgeTest {
 protected:
  // Interpreted time not yet handed to the APU, set through a rollback blob.
  void set_pending(uint64_t clocks) {
    InterpBridgeState st;
    interp_bridge_rb_state_save(&st);
    st.carried.apu_pending_master = clocks;
    ASSERT_EQ(interp_bridge_rb_state_load(&st), 1);
  }
  static BridgeEpochs epochs() {
    BridgeEpochs e;
    bridge_epochs(&e);
    return e;
  }
  // A booted machine whose interpreter drives the APU in a timeline mode:
  // 0.25 clocks owed, the anchor (when anchored) putting the CPU's position
  // 500 clocks ahead of the APU, so that the run to it is more than the owed
  // clocks. Returns the APU.
  Apu *boot_in_timeline_mode(uint8_t timeline, uint8_t extended, uint8_t anchored) {
    boot();
    Apu *apu = g_snes->apu;
    g_snes->apuOwed = 0.25;
    g_interp_apu_driving = 1;
    g_apu_pacing.g_apu_frame_time_valid = timeline;
    g_apu_pacing.g_extended_frame_timing = extended;
    apu->anchored = anchored;
    apu->anchorGuest = 0;
    apu->anchorApu = apu->apuCycle + 500;
    apu->lastDue = 0;
    return apu;
  }
  // A routine the timing tables run from bank $80 ($80:8000): the code with
  // an RTS after it, placed and booted with FastROM as given, an 8-bit
  // accumulator and the stack at `stack` (0 keeps the boot's), and the
  // return address the RTS takes pushed. Returns the code as placed.
  std::vector<uint8_t> place_routine_at_bank80(const std::vector<uint8_t> &body, uint8_t fast,
                                                uint16_t stack = 0) {
    std::vector<uint8_t> code = body;
    code.push_back(0x60);  // RTS
    place_bytes(0x8000, code);
    boot();
    g_memsel = fast;
    g_cpu.m_flag = 1;
    if (stack) g_cpu.S = stack;
    push_return(0x9000);
    return code;
  }
};

// ---- epochs and the watched-value cache -----------------------------------

struct EpochCase {
  const char *name;
  bool sdd1;
  uint32_t addr;
  uint64_t d_volatile, d_continuous, d_progress;  // first read, empty cache
};

TEST_F(BusTest, ByteReadsTouchTheEpochsOfTheirReadClass) {
  const EpochCase cases[] = {
      {"work RAM $7E", false, 0x7E0010, 0, 0, 0},
      {"low work-RAM mirror", false, 0x000010, 0, 1, 1},
      {"low mirror in bank $80", false, 0x800010, 0, 1, 1},
      {"ROM", false, 0x008000, 0, 0, 0},
      {"ROM through bank $80", false, 0x808000, 0, 0, 0},
      {"ROM in bank $40", false, 0x408000, 0, 0, 0},
      {"DMA register", false, 0x004300, 1, 0, 0},
      {"HVBJOY", false, 0x004212, 1, 1, 1},
      {"joypad serial port", false, 0x004016, 1, 1, 1},
      {"PPU counter latch", false, 0x002137, 1, 1, 1},
      {"open expansion area", false, 0x006000, 1, 0, 0},
      {"S-DD1: work RAM $7E", true, 0x7E0010, 0, 1, 1},
      {"S-DD1: bank $C0", true, 0xC08000, 1, 1, 1},
      {"S-DD1: ROM through bank $80", true, 0x808000, 0, 0, 0},
  };
  for (const EpochCase &c : cases) {
    SCOPED_TRACE(c.name);
    boot();
    if (c.sdd1) g_snes->cart->type = kCartSdd1;
    BridgeEpochs before = epochs();
    bridge_bus_read(&g_cpu, c.addr);
    BridgeEpochs mid = epochs();
    EXPECT_EQ(mid.write - before.write, 0u);
    EXPECT_EQ(mid.volatile_read - before.volatile_read, c.d_volatile);
    EXPECT_EQ(mid.continuous_read - before.continuous_read, c.d_continuous);
    EXPECT_EQ(mid.progress - before.progress, c.d_progress);
    if (c.d_continuous && c.addr != 0x004212 && c.addr != 0x002137 && c.addr != 0x004016) {
      // The same value again: counted as a watched read, but no progress.
      bridge_bus_read(&g_cpu, c.addr);
      BridgeEpochs after = epochs();
      EXPECT_EQ(after.continuous_read - mid.continuous_read, 1u);
      EXPECT_EQ(after.progress - mid.progress, 0u);
      const BridgeDynamicValue &e = bridge_dynamic_values()[bridge_dynamic_slot(c.addr)];
      EXPECT_EQ(e.valid, 1);
      EXPECT_EQ(e.addr, c.addr);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(BusTest, WatchedValueChangesAndSlotSharersCountAsProgress) {
  boot();
  // $00:0000 and $00:0101 share slot 0.
  ASSERT_EQ(bridge_dynamic_slot(0x000000), bridge_dynamic_slot(0x000101));
  bridge_bus_read(&g_cpu, 0x000000);
  BridgeEpochs before = epochs();
  for (int i = 0; i < 4; i++) {
    bridge_bus_read(&g_cpu, 0x000101);
    bridge_bus_read(&g_cpu, 0x000000);
  }
  EXPECT_EQ(epochs().progress - before.progress, 8u);

  // A changed value at the same address is progress too.
  before = epochs();
  g_ram[0x0000] = 0x99;
  bridge_bus_read(&g_cpu, 0x000000);
  EXPECT_EQ(epochs().progress - before.progress, 1u);
}

TEST_F(BusTest, WritesCountOnceEachAndWordWritesOnce) {
  boot();
  BridgeEpochs before = epochs();
  bridge_bus_write(&g_cpu, 0x7E0200, 1);
  bridge_bus_write(&g_cpu, 0x000201, 2);
  EXPECT_EQ(epochs().write - before.write, 2u);
  EXPECT_EQ(g_ram[0x0200], 1);
  EXPECT_EQ(g_ram[0x0201], 2);
  before = epochs();
  EXPECT_TRUE(bridge_bus_write_word(&g_cpu, 0x004304, 0x004305, 0xBEEF, false));
  EXPECT_EQ(epochs().write - before.write, 1u);
  EXPECT_EQ(bridge_bus_read(&g_cpu, 0x004304), 0xEF);
  EXPECT_EQ(bridge_bus_read(&g_cpu, 0x004305), 0xBE);
}

// ---- word paths -----------------------------------------------------------

struct WordReadCase {
  const char *name;
  uint32_t lo, hi;
  bool performed;
  uint64_t d_continuous;
  bool flushes;
};

TEST_F(BusTest, WordReadsTakeTheRegisterWindowAsOneAccess) {
  const WordReadCase cases[] = {
      {"$213F/$2140: watched, no flush", 0x00213F, 0x002140, true, 1, false},
      {"APU port pair flushes", 0x002140, 0x002141, true, 1, true},
      {"APU port pair in bank $80", 0x802142, 0x802143, true, 1, true},
      {"high byte is HVBJOY", 0x004211, 0x004212, true, 1, false},
      {"joypad words are not watched", 0x004218, 0x004219, true, 0, false},
      {"below the window", 0x001FFE, 0x001FFF, false, 0, false},
      {"last word of the window", 0x005FFE, 0x005FFF, true, 0, false},
      {"straddling its end", 0x005FFF, 0x006000, false, 0, false},
      {"not an I/O bank", 0x402140, 0x402141, false, 0, false},
      {"bytes not adjacent", 0x002140, 0x002142, false, 0, false},
  };
  for (const WordReadCase &c : cases) {
    SCOPED_TRACE(c.name);
    boot();
    set_pending(5000);
    BridgeEpochs before = epochs();
    uint16_t w = 0x5555;
    bool done = bridge_bus_read_word(&g_cpu, c.lo, c.hi, &w);
    BridgeEpochs after = epochs();
    EXPECT_EQ(done, c.performed);
    if (!c.performed) {
      EXPECT_EQ(w, 0x5555);
      EXPECT_EQ(after.volatile_read, before.volatile_read);
    } else {
      EXPECT_EQ(after.volatile_read - before.volatile_read, 1u);
    }
    EXPECT_EQ(after.continuous_read - before.continuous_read, c.d_continuous);
    EXPECT_EQ(interp_bridge_apu_pending(), c.flushes ? 0u : 5000u);
    TearDown();
    SetUp();
  }
}

TEST_F(BusTest, WordReadOfAnApuPortPairCachesBothBytes) {
  boot();
  g_snes->apu->portToCpu[0] = 0xAA;
  g_snes->apu->portToCpu[1] = 0xBB;
  uint16_t w = 0;
  ASSERT_TRUE(bridge_bus_read_word(&g_cpu, 0x002140, 0x002141, &w));
  EXPECT_EQ(w, 0xBBAA);
  const BridgeDynamicValue *v = bridge_dynamic_values();
  EXPECT_EQ(v[bridge_dynamic_slot(0x002140)].value, 0xAA);
  EXPECT_EQ(v[bridge_dynamic_slot(0x002141)].value, 0xBB);
  EXPECT_EQ(v[bridge_dynamic_slot(0x002141)].addr, 0x002141u);
}

TEST_F(BusTest, WordWriteAt217FFlushesWritesBothBytesAndSynchronisesTheApu) {
  boot();
  set_pending(5000);
  g_snes->wramPortAddress = 0x0500;  // $2180 is WMDATA
  BridgeEpochs before = epochs();
  EXPECT_TRUE(bridge_bus_write_word(&g_cpu, 0x00217F, 0x002180, 0xAB12, false));
  EXPECT_EQ(epochs().write - before.write, 1u);
  EXPECT_EQ(interp_bridge_apu_pending(), 0u);
  EXPECT_EQ(g_snes->apu->portFromCpu[3], 0x12);
  EXPECT_EQ(g_ram[0x0500], 0xAB);
}

TEST_F(BusTest, WordWritesDeclineReadModifyWritesAndAddressesOutsideTheWindow) {
  boot();
  BridgeEpochs before = epochs();
  // A read-modify-write in the I/O area, ROM, the expansion area and a word
  // that leaves the low work-RAM mirror for the I/O area.
  EXPECT_FALSE(bridge_bus_write_word(&g_cpu, 0x004304, 0x004305, 0x1234, true));
  EXPECT_FALSE(bridge_bus_write_word(&g_cpu, 0x008000, 0x008001, 0x1234, false));
  EXPECT_FALSE(bridge_bus_write_word(&g_cpu, 0x006000, 0x006001, 0x1234, false));
  EXPECT_FALSE(bridge_bus_write_word(&g_cpu, 0x001FFF, 0x002000, 0x1234, false));
  EXPECT_EQ(epochs().write, before.write);
  EXPECT_EQ(g_ram[0x1FFF], 0);
}

struct WramWordCase {
  const char *name;
  uint32_t lo, hi;
  bool high_first;
  bool timing;  // inside a step's bus timing
};

// A word store into work RAM is taken as one call but must leave what the two
// byte stores the interpreter would otherwise make leave: the bytes, the
// write epoch, the open bus, the cartridge's last bus address, the bus time.
TEST_F(BusTest, WordStoresIntoWorkRamLeaveWhatTheirTwoByteStoresLeave) {
  const WramWordCase cases[] = {
      {"low mirror", 0x000300, 0x000301, false, true},
      {"bank $7E at the APU ports' offset", 0x7E2140, 0x7E2141, false, true},
      {"over the end of bank $7E", 0x7EFFFF, 0x7F0000, false, true},
      {"read-modify-write, high byte first", 0x7E0010, 0x7E0011, true, true},
      {"low mirror in bank $80", 0x801FFE, 0x801FFF, false, false},
      {"over a page edge of bank $7F", 0x7F0FFF, 0x7F1000, false, true},
      {"over a page edge of the low mirror, high byte first", 0x3F0FFF, 0x3F1000, true, true},
      {"into the register range's offsets of bank $7E", 0x7E20FF, 0x7E2100, false, true},
      {"out of the register range's offsets of bank $7F", 0x7F43FF, 0x7F4400, true, true},
      {"over the end of bank $7F into bank $80's low mirror", 0x7FFFFF, 0x800000, false, true},
      {"over the end of bank $7F, high byte first", 0x7FFFFF, 0x800000, true, false},
      {"the two bytes apart", 0x7E0010, 0x7E0020, false, true},
      {"the first word of bank $7E, high byte first", 0x7E0000, 0x7E0001, true, true},
      {"the last word of bank $7F", 0x7FFFFE, 0x7FFFFF, false, true},
      {"over the end of bank $7E, high byte first", 0x7EFFFF, 0x7F0000, true, true},
      {"bank $7F, the high byte before the low", 0x7F0011, 0x7F0010, false, true},
      {"bank $7E's last byte and bank $7F's first out of order", 0x7F0000, 0x7EFFFF, false, true},
  };
  struct Seen {
    uint8_t lo, hi, open_bus;
    uint64_t write_epoch;
    uint32_t bus_address, accesses;
    uint64_t bus_master;
  };
  auto store = [&](const WramWordCase &c, bool as_word) {
    boot();
    if (c.timing) bridge_bus_timing_begin();
    if (as_word) {
      EXPECT_TRUE(bridge_bus_write_word(&g_cpu, c.lo, c.hi, 0xA55A, c.high_first));
    } else if (c.high_first) {
      bridge_bus_write(&g_cpu, c.hi, 0xA5);
      bridge_bus_write(&g_cpu, c.lo, 0x5A);
    } else {
      bridge_bus_write(&g_cpu, c.lo, 0x5A);
      bridge_bus_write(&g_cpu, c.hi, 0xA5);
    }
    Seen s{};
    bridge_bus_timing_totals(&s.accesses, &s.bus_master);
    if (c.timing) bridge_bus_timing_end();
    const auto off = [](uint32_t a) {
      const uint8_t bank = (uint8_t)(a >> 16);
      return (uint8_t)(bank - 0x7E) < 2 ? (a - 0x7E0000) & 0x1FFFF : a & 0x1FFF;
    };
    s.lo = g_ram[off(c.lo)];
    s.hi = g_ram[off(c.hi)];
    s.open_bus = g_cpu.open_bus;
    s.write_epoch = epochs().write;
    s.bus_address = g_snes->cart->cpuBusAddress;
    return s;
  };
  for (const WramWordCase &c : cases) {
    SCOPED_TRACE(c.name);
    const Seen bytes = store(c, false);
    const Seen word = store(c, true);
    EXPECT_EQ(word.lo, 0x5A);
    EXPECT_EQ(word.hi, 0xA5);
    EXPECT_EQ(word.lo, bytes.lo);
    EXPECT_EQ(word.hi, bytes.hi);
    EXPECT_EQ(word.open_bus, bytes.open_bus);
    EXPECT_EQ(word.write_epoch, bytes.write_epoch);
    EXPECT_EQ(word.bus_address, bytes.bus_address);
    EXPECT_EQ(word.accesses, bytes.accesses);
    EXPECT_EQ(word.bus_master, bytes.bus_master);
  }
}

// With the "[regwrite]" lines on, a word into work RAM one of whose bytes
// lies at $2100-$43FF of its bank is declined, so that its two byte stores
// print their lines; any other is taken as one.
TEST_F(BusTest, WorkRamWordsAtTheRegisterOffsetsAreDeclinedWhileTheirLinesPrint) {
  struct Case {
    uint32_t lo;
    bool performed_with_lines;
  };
  const Case cases[] = {
      {0x7E20FE, true},  {0x7E20FF, false}, {0x7E2100, false}, {0x7F3000, false},
      {0x7E43FE, false}, {0x7E43FF, false}, {0x7E4400, true},  {0x001FFE, true},
      {0x7F20FE, true},  {0x7F20FF, false}, {0x7F43FF, false}, {0x7F4400, true},
      {0x7EFFFF, true},  {0x7FFFFE, true},  {0x7E0000, true},
  };
  for (bool lines : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << "$" << std::hex << c.lo << (lines ? " with lines" : ""));
      boot();
      if (lines) setenv("TARVEX_REGWRITE_DIAG", "1", 1);
      interp_bridge_reload_switches();
      StderrCapture cap;
      const bool performed = bridge_bus_write_word(&g_cpu, c.lo, c.lo + 1, 0x1234, false);
      const std::string err = cap.take();
      unsetenv("TARVEX_REGWRITE_DIAG");
      interp_bridge_reload_switches();
      EXPECT_EQ(performed, lines ? c.performed_with_lines : true);
      EXPECT_EQ(err.find("[regwrite]"), std::string::npos) << err;
      TearDown();
      SetUp();
    }
  }
}

struct RmwCase {
  const char *name;
  std::vector<uint8_t> op;  // on $4304 with a 16-bit accumulator of $0001
  uint64_t d_write;
  const char *first_line, *second_line;  // byte writes in order; null = none
};

TEST_F(BusTest, SixteenBitReadModifyWriteOnARegisterIsTwoByteWritesHighFirst) {
  const RmwCase cases[] = {
      {"INC abs", {0xEE, 0x04, 0x43}, 2, "[regwrite] -> $4305 = 12", "[regwrite] -> $4304 = 35"},
      {"TSB abs", {0x0C, 0x04, 0x43}, 2, "[regwrite] -> $4305 = 12", "[regwrite] -> $4304 = 35"},
      // A plain 16-bit store takes the word path: one access, no byte lines.
      {"STA abs", {0x8D, 0x04, 0x43}, 1, nullptr, nullptr},
  };
  for (const RmwCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> code = {0xC2, 0x20, 0xA9, 0x01, 0x00};  // REP #$20 / LDA #$0001
    for (uint8_t b : c.op) code.push_back(b);
    for (uint8_t b : {0xE2, 0x20, 0x60}) code.push_back(b);  // SEP #$20 / RTS
    place_bytes(0x008000, code);
    boot();
    bridge_bus_write(&g_cpu, 0x004304, 0x34);
    bridge_bus_write(&g_cpu, 0x004305, 0x12);
    setenv("TARVEX_REGWRITE_DIAG", "1", 1);
    interp_bridge_reload_switches();
    push_return(0x8200);
    BridgeEpochs before = epochs();
    StderrCapture cap;
    EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008000), 1u);
    std::string err = cap.take();
    unsetenv("TARVEX_REGWRITE_DIAG");
    interp_bridge_reload_switches();
    EXPECT_EQ(epochs().write - before.write, c.d_write);
    if (c.first_line) {
      size_t first = err.find(c.first_line);
      size_t second = err.find(c.second_line);
      EXPECT_NE(first, std::string::npos) << err;
      EXPECT_NE(second, std::string::npos) << err;
      EXPECT_LT(first, second) << "high byte first";
    } else {
      EXPECT_EQ(err.find("[regwrite]"), std::string::npos) << err;
      EXPECT_EQ(bridge_bus_read(&g_cpu, 0x004304), 0x01);
      EXPECT_EQ(bridge_bus_read(&g_cpu, 0x004305), 0x00);
    }
    TearDown();
    SetUp();
  }
}

// ---- the APU hand-over ----------------------------------------------------

struct NoApuCase {
  const char *name;
  bool noapu;
  bool expect_apu_ran;
};

TEST_F(BusTest, PortWritesSynchroniseTheApuAndNoApuDropsPendingTime) {
  const NoApuCase cases[] = {
      {"pending time runs the APU", false, true},
      {"TARVEX_INTERP_NOAPU drops it", true, false},
  };
  for (const NoApuCase &c : cases) {
    SCOPED_TRACE(c.name);
    boot();
    if (c.noapu) setenv("TARVEX_INTERP_NOAPU", "", 1);
    interp_bridge_reload_switches();
    g_snes->apuOwed = 0;
    set_pending(357368);  // one frame: 17088 APU clocks owed
    uint64_t apu_before = g_snes->apu->apuCycle;
    // As inside a run: the interpreter, not the pacing estimate, drives the APU.
    g_interp_apu_driving = 1;
    bridge_bus_write(&g_cpu, 0x002141, 0x5A);
    g_interp_apu_driving = 0;
    EXPECT_EQ(interp_bridge_apu_pending(), 0u);
    EXPECT_EQ(g_snes->apu->portFromCpu[1], 0x5A);
    uint64_t ran = g_snes->apu->apuCycle - apu_before;
    if (c.expect_apu_ran) {
      EXPECT_GE(ran, 10000u) << "the catch-up runs the owed clocks (at most 10000 per call)";
    } else {
      EXPECT_EQ(ran, 0u);
    }
    EXPECT_EQ(RtlApuLockDepth(), 0) << "the lock is released again";
    TearDown();
    SetUp();
  }
}

// A held lock leaves the switch to the next flush: read again after a
// reload, it still decides whether the time runs the APU or is dropped.
TEST_F(BusTest, HeldFlushesReadTheApuSwitchAgainAfterAReload) {
  for (const bool noapu : {false, true}) {
    SCOPED_TRACE(noapu ? "switched off" : "left on");
    boot();
    Apu *apu = g_snes->apu;
    g_snes->apuOwed = 0;
    g_interp_apu_driving = 1;
    bridge_apu_hold(true);
    set_pending(1024);
    bridge_apu_flush(&g_cpu);
    ASSERT_EQ(RtlApuLockDepth(), 1);
    if (noapu) setenv("TARVEX_INTERP_NOAPU", "", 1);
    interp_bridge_reload_switches();
    const uint64_t before = apu->apuCycle;
    const double owed = g_snes->apuOwed;
    set_pending(357368 / 16);
    bridge_apu_flush(&g_cpu);
    EXPECT_EQ(interp_bridge_apu_pending(), 0u);
    if (noapu) {
      EXPECT_EQ(apu->apuCycle, before);
      EXPECT_EQ(g_snes->apuOwed, owed);
    } else {
      EXPECT_EQ(apu->apuCycle - before, (uint64_t)(owed + (double)(357368 / 16) * 17088.0 / 357368.0));
    }
    bridge_apu_hold(false);
    g_interp_apu_driving = 0;
    TearDown();
    SetUp();
  }
}

// Outermost releases of the APU lock (the producer wait's look at the ring
// marks each).
static int s_outer_releases = 0;
static int count_outer_release() {
  s_outer_releases++;
  return 0;
}

// A read of an APU port leaves what the flush and the register read after
// it leave, the APU's run to the CPU's clock, the lock's outermost releases,
// the catch-up estimate's charge and the trace's counts included: where the
// flush has left the APU where the read's catch-up would take it (time
// handed over on a frame timeline, the lock held from flush to flush), and
// where it has not: the lock taken per flush, no timeline, no time pending
// though the clock moved, the APU switched off, a run to the CPU's clock
// that gives up with its budget spent.
TEST_F(BusTest, ApuPortReadsLeaveWhatTheFlushAndTheRegisterReadLeave) {
  struct Case {
    const char *name;
    uint8_t timeline, extended, anchored;
    bool held, pending, noapu, far;
  };
  const Case cases[] = {
      {"anchored timeline, lock held", 1, 1, 1, true, true, false, false},
      {"timeline without an anchor, lock held", 1, 1, 0, true, true, false, false},
      {"anchored timeline, standard timing, lock held", 1, 0, 1, true, true, false, false},
      {"anchored timeline, lock per flush", 1, 1, 1, false, true, false, false},
      {"no timeline, lock held", 0, 0, 0, true, true, false, false},
      {"no time pending, the clock moved", 1, 1, 1, true, false, false, false},
      {"APU switched off", 1, 1, 1, true, true, true, false},
      {"the run to the CPU's clock gives up", 1, 1, 1, true, true, false, true},
  };
  struct Seen {
    uint64_t apu_cycle, main_estimate, pace_estimate, catchups, catchup_clocks, sync_port_cycles, reads_logged,
        timeouts;
    double owed;
    uint32_t bus_address;
    uint8_t value, open_bus;
    int producer, depth, releases;
    bool operator==(const Seen &) const = default;
  };
  static const ApuThrottleHooks kHooks = {count_outer_release, nullptr, nullptr};
  const uint8_t valid0 = g_apu_pacing.g_apu_frame_time_valid, extended0 = g_apu_pacing.g_extended_frame_timing;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Seen seen[2];
    for (int bridge = 0; bridge < 2; bridge++) {
      SCOPED_TRACE(bridge ? "the bridge's read" : "flush, then the register read");
      Apu *apu = boot_in_timeline_mode(c.timeline, c.extended, c.anchored);
      ApuThrottleSetHooks(&kHooks);
      RtlApuSetProducerActive(true);
      bridge_apu_hold(c.held);
      // A first flush reads the switch and, held, keeps the lock, which a
      // switch turned off later leaves held.
      g_cpu.master_clock += 64;
      set_pending(64);
      bridge_apu_flush(&g_cpu);
      if (c.noapu) {
        setenv("TARVEX_INTERP_NOAPU", "", 1);
        interp_bridge_reload_switches();
      }
      if (c.far) apu->anchorApu += 0x180000;
      apu->portToCpu[2] = 0xC3;
      g_cpu.master_clock += 900;
      if (c.pending) set_pending(900);
      s_outer_releases = 0;
      audio_trace_reset();  // the port reads it logged before, the other arm's among them
      uint64_t calls0, clocks0, calls1, clocks1;
      AudioTraceStats trace0, trace1;
      snes_catchup_stats(&calls0, &clocks0);
      audio_trace_get_stats(&trace0);
      const uint64_t main0 = g_main_cpu_cycles_estimate, pace0 = g_apu_pace_cycles_estimate;
      const uint64_t timeouts0 = g_apu_pacing.g_apu_sync_timeouts;
      uint8_t v;
      if (bridge) {
        v = bridge_bus_read(&g_cpu, 0x802142);
      } else {
        bridge_apu_flush(&g_cpu);
        v = cpu_read8(&g_cpu, 0x80, 0x2142);
      }
      snes_catchup_stats(&calls1, &clocks1);
      audio_trace_get_stats(&trace1);
      seen[bridge] = {apu->apuCycle,
                      g_main_cpu_cycles_estimate - main0,
                      g_apu_pace_cycles_estimate - pace0,
                      calls1 - calls0,
                      clocks1 - clocks0,
                      trace1.sync_port_cycles - trace0.sync_port_cycles,
                      trace1.cpu_port_reads_logged - trace0.cpu_port_reads_logged,
                      g_apu_pacing.g_apu_sync_timeouts - timeouts0,
                      g_snes->apuOwed,
                      g_snes->cart->cpuBusAddress,
                      v,
                      g_cpu.open_bus,
                      audio_trace_producer(),
                      RtlApuLockDepth(),
                      s_outer_releases};
      EXPECT_EQ(v, 0xC3);
      bridge_apu_hold(false);
      ApuThrottleSetHooks(nullptr);
      RtlApuSetProducerActive(false);
      g_interp_apu_driving = 0;
      g_apu_pacing.g_apu_frame_time_valid = valid0;
      g_apu_pacing.g_extended_frame_timing = extended0;
      TearDown();
      SetUp();
    }
    const Seen &f = seen[0], &b = seen[1];
    EXPECT_EQ(b.apu_cycle, f.apu_cycle);
    EXPECT_EQ(b.main_estimate, f.main_estimate);
    EXPECT_EQ(b.pace_estimate, f.pace_estimate);
    EXPECT_EQ(b.catchups, f.catchups);
    EXPECT_EQ(b.catchup_clocks, f.catchup_clocks);
    EXPECT_EQ(b.sync_port_cycles, f.sync_port_cycles);
    EXPECT_EQ(b.reads_logged, f.reads_logged);
    EXPECT_EQ(b.timeouts, f.timeouts);
    EXPECT_EQ(b.owed, f.owed);
    EXPECT_EQ(b.bus_address, f.bus_address);
    EXPECT_EQ(b.open_bus, f.open_bus);
    EXPECT_EQ(b.producer, f.producer);
    EXPECT_EQ(b.depth, f.depth);
    EXPECT_EQ(b.releases, f.releases);
    EXPECT_EQ(b.timeouts, c.far ? 1u : 0u) << "the flush's run gives up, the read's goes on from there";
  }
}

// ---- bus timing -----------------------------------------------------------

TEST_F(BusTest, BusTimingCountsAccessesOnlyWhileActive) {
  boot();
  bridge_bus_timing_begin();
  bridge_bus_read(&g_cpu, 0x008000);   // ROM, 8 clocks
  bridge_bus_read(&g_cpu, 0x000010);   // work RAM, 8 clocks
  bridge_bus_write(&g_cpu, 0x002100, 0x80);  // $2100, 6 clocks
  uint16_t w;
  bridge_bus_read_word(&g_cpu, 0x004016, 0x004017, &w);  // 12 + 12
  bridge_bus_timing_end();
  bridge_bus_read(&g_cpu, 0x008000);  // not counted
  uint32_t accesses;
  uint64_t master;
  bridge_bus_timing_totals(&accesses, &master);
  EXPECT_EQ(accesses, 5u);
  EXPECT_EQ(master, 8u + 8u + 6u + 12u + 12u);
  bridge_bus_timing_begin();
  bridge_bus_timing_totals(&accesses, &master);
  EXPECT_EQ(accesses, 0u);
  EXPECT_EQ(master, 0u);
  bridge_bus_timing_end();
}

// Runs check(a) for every address with FastROM off and on ($420D bit 0),
// naming both in the trace, and puts the setting back.
template <size_t N, class Check>
void ForEachAddressUnderEitherMemsel(const uint32_t (&addrs)[N], Check check) {
  const uint8_t memsel = g_memsel;
  for (uint8_t fast = 0; fast < 2; fast++) {
    g_memsel = fast;
    for (uint32_t a : addrs) {
      SCOPED_TRACE(::testing::Message() << "memsel " << (int)fast << " at $" << std::hex << a);
      check(a);
    }
  }
  g_memsel = memsel;
}

// Stores into work RAM and the low mirrors cost what the machine's speed map
// says, FastROM on or off, as a byte and as a word.
TEST_F(BusTest, WorkRamStoresCostTheSpeedMapsClocksUnderEitherMemsel) {
  const uint32_t addrs[] = {0x000010, 0x001FFE, 0x3F0100, 0x800200, 0xBF1FFE, 0x7E1234, 0x7FFFFE};
  boot();
  ForEachAddressUnderEitherMemsel(addrs, [](uint32_t a) {
    uint32_t accesses;
    uint64_t master;
    bridge_bus_timing_begin();
    bridge_bus_write(&g_cpu, a, 0x11);
    bridge_bus_timing_totals(&accesses, &master);
    EXPECT_EQ(accesses, 1u);
    EXPECT_EQ(master, (uint64_t)cpu_region_speed(a));
    bridge_bus_timing_begin();
    EXPECT_TRUE(bridge_bus_write_word(&g_cpu, a, a + 1, 0x2233, false));
    bridge_bus_timing_totals(&accesses, &master);
    bridge_bus_timing_end();
    EXPECT_EQ(accesses, 2u);
    EXPECT_EQ(master, (uint64_t)cpu_region_speed(a) + cpu_region_speed(a + 1));
  });
}

// ---- state transfer -------------------------------------------------------

TEST_F(BusTest, StateTransferCopiesRegistersAndRebuildsP) {
  struct FlagCase {
    uint8_t c, z, i, d, x, m, v, n;
    uint8_t p;
  };
  const FlagCase cases[] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0x00}, {1, 0, 0, 0, 0, 0, 0, 0, 0x01},
      {0, 1, 0, 0, 0, 0, 0, 0, 0x02}, {0, 0, 1, 0, 0, 0, 0, 0, 0x04},
      {0, 0, 0, 1, 0, 0, 0, 0, 0x08}, {0, 0, 0, 0, 1, 0, 0, 0, 0x10},
      {0, 0, 0, 0, 0, 1, 0, 0, 0x20}, {0, 0, 0, 0, 0, 0, 1, 0, 0x40},
      {0, 0, 0, 0, 0, 0, 0, 1, 0x80}, {1, 1, 1, 1, 1, 1, 1, 1, 0xFF},
  };
  for (const FlagCase &f : cases) {
    Interp816 c;
    memset(&c, 0, sizeof(c));
    c.A = 0x1234;
    c.X = 0x5678;
    c.Y = 0x9ABC;
    c.S = 0x01F3;
    c.D = 0x0300;
    c.DB = 0x7E;
    c.PB = 0x81;
    c.c_flag = f.c;
    c.z_flag = f.z;
    c.i_flag = f.i;
    c.d_flag = f.d;
    c.x_flag = f.x;
    c.m_flag = f.m;
    c.v_flag = f.v;
    c.n_flag = f.n;
    c.e_flag = 1;
    CpuState cpu = {};
    cpu.host_return_valid = 3;
    cpu.open_bus = 0x42;
    cpu.cycles = 11;
    cpu.master_clock = 22;
    sync_interp_to_cpu(&c, &cpu);
    EXPECT_EQ(cpu.P, f.p);
    EXPECT_EQ(cpu.A, 0x1234);
    EXPECT_EQ(cpu.X, 0x5678);
    EXPECT_EQ(cpu.Y, 0x9ABC);
    EXPECT_EQ(cpu.S, 0x01F3);
    EXPECT_EQ(cpu.D, 0x0300);
    EXPECT_EQ(cpu.DB, 0x7E);
    EXPECT_EQ(cpu.PB, 0x81);
    EXPECT_EQ(cpu.e_flag, 1);
    EXPECT_EQ(cpu.m_flag, f.m);
    EXPECT_EQ(cpu.host_return_valid, 3);
    EXPECT_EQ(cpu.open_bus, 0x42);
    EXPECT_EQ(cpu.cycles, 11u);
    EXPECT_EQ(cpu.master_clock, 22u);
  }
}

// ---- ROM pages ------------------------------------------------------------

// ROM reads keep one pointer per 4 KiB page; every change of the cartridge's
// image or save-RAM mapping must be seen by the next read.
TEST_F(BusTest, RomReadsFollowTheCartridgeWhenItsMappingChanges) {
  boot();
  Cart *cart = g_snes->cart;
  const uint32_t rom_size = 0x20000;
  std::vector<uint8_t> image(rom_size);
  for (uint32_t i = 0; i < rom_size; i++) image[i] = (uint8_t)(i * 13 + (i >> 9));
  // What the machine's bring-up does after loading a cartridge.
  auto sync_sram = [&] {
    g_sram = cart->sram;
    g_sram_size = (int32_t)cart->sramSize;
  };
  auto lorom = [&](uint32_t addr24) {
    return image[(((addr24 >> 16) & 0x7F) * 0x8000u + (addr24 & 0x7FFF)) & (rom_size - 1)];
  };

  ASSERT_TRUE(cart_load(cart, kCartLoRom, image.data(), rom_size, 0));
  sync_sram();
  EXPECT_EQ(bridge_bus_read(&g_cpu, 0x008123), lorom(0x008123));
  EXPECT_EQ(bridge_bus_read(&g_cpu, 0x818FFF), lorom(0x818FFF));
  // Bank $70 below $8000 is ROM while the board has no save RAM.
  EXPECT_EQ(bridge_bus_read(&g_cpu, 0x700010), lorom(0x700010));
  // The page answers a ROM byte changed in place (a guarded patch).
  cart_getRomPtr(cart, 0x00, 0x8123)[0] ^= 0xFF;
  EXPECT_EQ(bridge_bus_read(&g_cpu, 0x008123), (uint8_t)(lorom(0x008123) ^ 0xFF));
  EXPECT_EQ(g_cpu.open_bus, (uint8_t)(lorom(0x008123) ^ 0xFF));

  // A new image with save RAM: bank $70 is save RAM now, ROM bytes are new.
  for (uint8_t &b : image) b = (uint8_t)(b * 3 + 1);
  ASSERT_TRUE(cart_load(cart, kCartLoRom, image.data(), rom_size, 0x2000));
  sync_sram();
  cart->sram[0x10] = 0x5A;
  EXPECT_EQ(bridge_bus_read(&g_cpu, 0x700010), 0x5A);
  EXPECT_EQ(bridge_bus_read(&g_cpu, 0x008123), lorom(0x008123));
  EXPECT_EQ(bridge_bus_read(&g_cpu, 0x818FFF), lorom(0x818FFF));

  // HiROM: bank $C0 maps the image linearly, the LoROM pages are gone.
  ASSERT_TRUE(cart_load(cart, kCartHiRom, image.data(), rom_size, 0));
  sync_sram();
  EXPECT_EQ(bridge_bus_read(&g_cpu, 0xC01234), image[0x1234]);
  EXPECT_EQ(bridge_bus_read(&g_cpu, 0x008123), image[0x8123]);
}

// The multiplier's stores keep the plain-ROM pages where nothing sees them;
// one a register-write observer sees may move the mapping (here: a new image
// with save RAM over bank $70), and the next read of a page taken before it
// must find what the cartridge maps now.
static Cart *s_remap_cart = nullptr;
static void remap_on_multiply(uint8_t, uint16_t addr, uint16_t, int) {
  if (addr != 0x4203 || !s_remap_cart || s_remap_cart->sramSize) return;
  Cart *cart = s_remap_cart;
  std::vector<uint8_t> image(cart->rom, cart->rom + cart->romSize);
  ASSERT_TRUE(cart_load(cart, kCartLoRom, image.data(), (uint32_t)image.size(), 0x2000));
  g_sram = cart->sram;
  g_sram_size = (int32_t)cart->sramSize;
  cart->sram[0x10] = 0x5A;
}

TEST_F(BusTest, AMultiplierStoreAnObserverSeesMayMoveTheRomPages) {
  boot();
  Cart *cart = g_snes->cart;
  const uint32_t rom_size = 0x20000;
  std::vector<uint8_t> image(rom_size, 0xEA);
  // $70:0010 is image byte $10 while the board has no save RAM.
  image[0x10] = 0xA7;
  const std::vector<uint8_t> code = {
      0xAF, 0x10, 0x00, 0x70,  // LDA $700010: the ROM byte, its page taken
      0x8F, 0x01, 0x00, 0x7E,  // STA $7E0001
      0xA9, 0x03,              // LDA #3
      0x8D, 0x02, 0x42,        // STA $4202
      0x8D, 0x03, 0x42,        // STA $4203: the observer moves the mapping
      0xAD, 0x16, 0x42,        // LDA $4216
      0x8F, 0x02, 0x00, 0x7E,  // STA $7E0002
      0xAF, 0x10, 0x00, 0x70,  // LDA $700010: save RAM now
      0x8F, 0x00, 0x00, 0x7E,  // STA $7E0000
      0x60,                    // RTS
  };
  std::copy(code.begin(), code.end(), image.begin() + 0x100);
  for (bool observed : {false, true}) {
    SCOPED_TRACE(observed ? "observed" : "unobserved");
    ASSERT_TRUE(cart_load(cart, kCartLoRom, image.data(), rom_size, 0));
    g_sram = cart->sram;
    g_sram_size = (int32_t)cart->sramSize;
    s_remap_cart = cart;
    cpu_set_reg_write_observer(observed ? remap_on_multiply : nullptr);
    g_cpu.m_flag = 1;
    push_return(0x8200);
    EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008100), 1u);
    cpu_set_reg_write_observer(nullptr);
    s_remap_cart = nullptr;
    EXPECT_EQ(ram(0x00001), 0xA7);
    EXPECT_EQ(ram(0x00002), 9);
    EXPECT_EQ(ram(0x00000), observed ? 0x5A : 0xA7);
  }
}

// The core reads the ROM page it runs from itself; the bridge charges those
// reads before its next callback, so an open-bus read sees the operand byte
// fetched just before it and the bus time is that of one access per byte.
TEST_F(BusTest, CodeFetchedFromTheRomViewLeavesItsByteOnTheBusAndItsTime) {
  place_bytes(0x008000, {
                            0xAD, 0x00, 0x60,        // LDA $6000: open bus, the $60 just fetched
                            0x8F, 0x00, 0x00, 0x7E,  // STA $7E:0000
                            0x60,                    // RTS
                        });
  boot();
  g_cpu.m_flag = 1;
  push_return(0x8200);
  const uint64_t before = g_cpu.master_clock;
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008000), 1u);
  EXPECT_EQ(ram(0x00000), 0x60);
  // Slow ROM, work RAM and the open area all take 8 clocks an access; RTS
  // adds three internal cycles of 6.
  EXPECT_EQ(g_cpu.master_clock - before, 4u * 8 + 5u * 8 + 3u * 8 + 3u * 6);
}

// ---- held catch-ups -------------------------------------------------------

// The flush under way and the flushes at which the lock's outermost release
// came (the producer wait's look at the ring marks each).
static int s_flush_at = 0;
static std::vector<int> s_released_at;
static int note_release() {
  s_released_at.push_back(s_flush_at);
  return 0;
}

// Catch-ups that keep the lock from one to the next run the APU exactly as
// catch-ups that take it each time, hold it only while the hold is on, hand
// it back to the audio side every kBridgeApuHeldFlushes of them, and hand it
// back when the hold ends.
TEST_F(BusTest, HeldCatchUpsRunTheSameApuAndReleaseTheLockAtTheEnd) {
  static const ApuThrottleHooks kHooks = {note_release, nullptr, nullptr};
  uint64_t apu_cycles[2];
  double owed[2];
  for (int held = 0; held < 2; held++) {
    SCOPED_TRACE(held ? "held" : "per catch-up");
    boot();
    g_snes->apuOwed = 0;
    g_interp_apu_driving = 1;
    ApuThrottleSetHooks(&kHooks);
    RtlApuSetProducerActive(true);
    s_released_at.clear();
    EXPECT_FALSE(bridge_apu_hold(held != 0));
    std::vector<int> expected;
    const int flushes = 3 * kBridgeApuHeldFlushes + 5;
    for (int i = 0; i < flushes; i++) {
      s_flush_at = i;
      if (!held || (i > 0 && i % kBridgeApuHeldFlushes == 0)) expected.push_back(i);
      set_pending(1024 + 7 * (uint64_t)i);
      bridge_apu_flush(&g_cpu);
      ASSERT_EQ(RtlApuLockDepth(), held) << "catch-up " << i;
    }
    EXPECT_EQ(s_released_at, expected);
    s_flush_at = flushes;
    EXPECT_EQ(bridge_apu_hold(false), held != 0);
    if (held) expected.push_back(flushes);
    EXPECT_EQ(s_released_at, expected);
    RtlApuSetProducerActive(false);
    ApuThrottleSetHooks(nullptr);
    g_interp_apu_driving = 0;
    EXPECT_EQ(RtlApuLockDepth(), 0) << "the end of the hold releases the lock";
    apu_cycles[held] = g_snes->apu->apuCycle;
    owed[held] = g_snes->apuOwed;
    TearDown();
    SetUp();
  }
  EXPECT_EQ(apu_cycles[0], apu_cycles[1]);
  EXPECT_EQ(owed[0], owed[1]);
}

// A flush hands its time over by the machine's mode. Without a frame
// timeline, or with one that has no anchor yet, the time becomes owed APU
// clocks (17088 per 357368 master clocks, in double precision, the fraction
// carried from one flush to the next) and the whole ones run at once, the
// untimed sync catching up once more; with an anchored timeline under
// extended frame timing the owed clocks stay and the APU runs to the CPU's
// position instead; anchored under standard timing, it does both, the owed
// clocks first. The lock held from one flush to the next (the lean steps'
// flush) changes none of it. Whatever runs, runs with the producer mark set,
// which ends cleared, and the port-sync count takes the clocks of the run to
// the CPU's position.
TEST_F(BusTest, FlushesHandTheirTimeOverByTheTimelineMode) {
  struct Mode {
    const char *name;
    uint8_t timeline, extended, anchored;
    uint64_t catchups_per_flush;
  };
  const uint8_t valid0 = g_apu_pacing.g_apu_frame_time_valid, extended0 = g_apu_pacing.g_extended_frame_timing;
  for (const bool held : {false, true})
    for (const Mode m : {Mode{"no timeline", 0, 0, 0, 2}, Mode{"timeline, no anchor", 1, 1, 0, 1},
                         Mode{"anchored timeline", 1, 1, 1, 0},
                         Mode{"anchored timeline, standard timing", 1, 0, 1, 1}}) {
      SCOPED_TRACE(m.name);
      SCOPED_TRACE(held ? "lock held" : "lock per flush");
      Apu *apu = boot_in_timeline_mode(m.timeline, m.extended, m.anchored);
      bridge_apu_hold(held);
      double owed = 0.25;
      for (uint64_t p : {1u, 20u, 333u, 1024u, 4099u, 188220u}) {
        SCOPED_TRACE(p);
        g_cpu.master_clock += p;
        set_pending(p);
        const uint64_t before = apu->apuCycle;
        uint64_t calls0, clocks0, calls1, clocks1;
        AudioTraceStats trace0, trace1;
        audio_trace_get_stats(&trace0);
        snes_catchup_stats(&calls0, &clocks0);
        bridge_apu_flush(&g_cpu);
        snes_catchup_stats(&calls1, &clocks1);
        audio_trace_get_stats(&trace1);
        EXPECT_EQ(interp_bridge_apu_pending(), 0u);
        EXPECT_EQ(g_apu_pacing.g_apu_last_sync_master, g_cpu.master_clock);
        EXPECT_EQ(calls1 - calls0, m.catchups_per_flush);
        EXPECT_EQ(RtlApuLockDepth(), held ? 1 : 0);
        EXPECT_EQ(audio_trace_producer(), 0);
        EXPECT_EQ(trace1.prod_cpu - trace0.prod_cpu, trace1.produced - trace0.produced)
            << "every S-DSP frame of the run is the CPU side's";
        uint64_t whole = 0;
        if (m.catchups_per_flush == 0) {
          EXPECT_EQ(g_snes->apuOwed, 0.25);
        } else {
          owed += (double)p * 17088.0 / 357368.0;
          whole = (uint64_t)owed;
          owed -= (double)whole;
          EXPECT_EQ(clocks1 - clocks0, whole);
          EXPECT_EQ(g_snes->apuOwed, owed);
        }
        uint64_t synced = 0;
        if (m.anchored) {
          uint64_t target = rtl_apu_target_for_master(g_cpu.master_clock) + apu->anchorApu;
          if (target < before + whole) target = before + whole;
          EXPECT_EQ(apu->apuCycle, target);
          synced = target - (before + whole);
        } else {
          EXPECT_EQ(apu->apuCycle - before, whole);
        }
        EXPECT_EQ(trace1.sync_port_cycles - trace0.sync_port_cycles, synced);
      }
      bridge_apu_hold(false);
      EXPECT_EQ(RtlApuLockDepth(), 0);
      g_interp_apu_driving = 0;
      g_apu_pacing.g_apu_frame_time_valid = valid0;
      g_apu_pacing.g_extended_frame_timing = extended0;
      TearDown();
      SetUp();
    }
}

// What a lean step's flush leaves for later (bridge_apu_flush_at_step) is
// the APU's run alone: the time owed, the last sync's clock and the debt
// stand at once as a flush leaves them, and whatever looks at the APU next
// (a settle, a port read or write on the B bus, the next flush) finds it
// where flushes at every step would have it, anchor and catch-up counts
// included, in every timeline mode. Where the step puts the run off, the
// APU has not moved before that look since the first step, which reads the
// APU switch and so flushes.
TEST_F(BusTest, StepFlushesLeaveTheApuWhereFlushesDoOnceSomethingLooks) {
  struct Mode {
    const char *name;
    uint8_t timeline, extended, anchored;
    bool put_off;
  };
  enum Look { kSettle, kPortRead, kPortWrite, kNextFlush };
  struct Seen {
    uint64_t apu_cycle, anchor_apu, last_sync, pending, catchups, catchup_clocks;
    double owed;
    uint8_t anchored, port0;
    bool operator==(const Seen &) const = default;
  };
  const uint8_t valid0 = g_apu_pacing.g_apu_frame_time_valid, extended0 = g_apu_pacing.g_extended_frame_timing;
  for (const Mode m : {Mode{"no timeline", 0, 0, 0, false}, Mode{"timeline, no anchor", 1, 1, 0, true},
                       Mode{"anchored timeline", 1, 1, 1, true},
                       Mode{"anchored timeline, standard timing", 1, 0, 1, false},
                       Mode{"anchored under extended timing, no timeline", 0, 1, 1, false}})
    for (const Look look : {kSettle, kPortRead, kPortWrite, kNextFlush}) {
      SCOPED_TRACE(m.name);
      SCOPED_TRACE(look);
      Seen seen[2];
      for (int step = 0; step < 2; step++) {
        SCOPED_TRACE(step ? "step flushes" : "flushes");
        Apu *apu = boot_in_timeline_mode(m.timeline, m.extended, m.anchored);
        uint64_t calls0, clocks0;
        snes_catchup_stats(&calls0, &clocks0);
        uint64_t after_first = 0;
        bridge_apu_hold(true);
        for (uint64_t p : {1u, 20u, 333u, 1024u, 4099u}) {
          g_cpu.master_clock += p;
          g_bridge_bus.carried.apu_pending_master = p;
          const double owed_before = g_snes->apuOwed;
          if (step)
            bridge_apu_flush_at_step(&g_cpu);
          else
            bridge_apu_flush(&g_cpu);
          EXPECT_EQ(interp_bridge_apu_pending(), 0u);
          EXPECT_EQ(g_apu_pacing.g_apu_last_sync_master, g_cpu.master_clock);
          if (m.timeline && !m.anchored) {
            double owed = owed_before + (double)p * 17088.0 / 357368.0;
            EXPECT_EQ(g_snes->apuOwed, owed - (double)(uint64_t)owed);
          }
          if (p == 1) after_first = apu->apuCycle;
        }
        bridge_apu_hold(false);
        if (step && m.put_off) {
          EXPECT_EQ(apu->apuCycle, after_first) << "the run is put off";
        }
        g_cpu.master_clock += 40;
        switch (look) {
          case kSettle:
            bridge_apu_settle();
            break;
          case kPortRead:
            snes_readBBusPorts(g_snes, 0x40);
            break;
          case kPortWrite:
            snes_writeBBus(g_snes, 0x41, 0x5A);
            break;
          case kNextFlush:
            g_bridge_bus.carried.apu_pending_master = 40;
            bridge_apu_flush(&g_cpu);
            break;
        }
        EXPECT_EQ(RtlApuLockDepth(), 0);
        uint64_t calls1, clocks1;
        snes_catchup_stats(&calls1, &clocks1);
        seen[step] = {apu->apuCycle, apu->anchorApu, g_apu_pacing.g_apu_last_sync_master,
                      interp_bridge_apu_pending(), calls1 - calls0, clocks1 - clocks0, g_snes->apuOwed,
                      apu->anchored, apu->portToCpu[0]};
        g_interp_apu_driving = 0;
        g_apu_pacing.g_apu_frame_time_valid = valid0;
        g_apu_pacing.g_extended_frame_timing = extended0;
        TearDown();
        SetUp();
      }
      EXPECT_TRUE(seen[0] == seen[1]) << "APU clock " << seen[0].apu_cycle << " / " << seen[1].apu_cycle
                                      << ", anchor " << seen[0].anchor_apu << " / " << seen[1].anchor_apu
                                      << ", owed " << seen[0].owed << " / " << seen[1].owed;
      EXPECT_GT(seen[0].apu_cycle, 0u);
    }
}

// A step's time of 2^63 master clocks or more, whose top bit a signed
// conversion would read as a sign, is handed over as a flush hands it over
// (a debt above 10000 clocks: 10000 run, the rest dropped), in the mode where
// a step puts the run off otherwise.
TEST_F(BusTest, StepFlushesOfTimeWithTheTopBitSetHandItOverAsFlushesDo) {
  struct Seen {
    uint64_t apu_cycle, last_sync, pending, catchups, catchup_clocks;
    double owed;
    bool operator==(const Seen &) const = default;
  };
  const uint8_t valid0 = g_apu_pacing.g_apu_frame_time_valid, extended0 = g_apu_pacing.g_extended_frame_timing;
  for (const uint64_t p : {uint64_t{1} << 63, (uint64_t{1} << 63) + 4099, ~uint64_t{0}}) {
    SCOPED_TRACE(p);
    Seen seen[2];
    for (int step = 0; step < 2; step++) {
      Apu *apu = boot_in_timeline_mode(1, 1, 0);
      bridge_apu_hold(true);
      // A first flush reads the APU switch.
      g_bridge_bus.carried.apu_pending_master = 20;
      bridge_apu_flush(&g_cpu);
      const uint64_t before = apu->apuCycle;
      uint64_t calls0, clocks0, calls1, clocks1;
      snes_catchup_stats(&calls0, &clocks0);
      g_cpu.master_clock += 40;
      g_bridge_bus.carried.apu_pending_master = p;
      if (step)
        bridge_apu_flush_at_step(&g_cpu);
      else
        bridge_apu_flush(&g_cpu);
      bridge_apu_hold(false);
      bridge_apu_settle();
      snes_catchup_stats(&calls1, &clocks1);
      seen[step] = {apu->apuCycle - before, g_apu_pacing.g_apu_last_sync_master, interp_bridge_apu_pending(),
                    calls1 - calls0, clocks1 - clocks0, g_snes->apuOwed};
      g_interp_apu_driving = 0;
      g_apu_pacing.g_apu_frame_time_valid = valid0;
      g_apu_pacing.g_extended_frame_timing = extended0;
      TearDown();
      SetUp();
    }
    EXPECT_EQ(seen[0].apu_cycle, 10000u);
    EXPECT_EQ(seen[0].owed, 0.0);
    EXPECT_TRUE(seen[0] == seen[1]) << "APU clocks " << seen[0].apu_cycle << " / " << seen[1].apu_cycle
                                    << ", owed " << seen[0].owed << " / " << seen[1].owed;
  }
}

// ---- speed maps -----------------------------------------------------------

// Reads of low work RAM through the I/O banks and of the status and
// arithmetic registers cost what the machine's speed map says, FastROM on or
// off, and count as one access each.
TEST_F(BusTest, ReadsCostTheSpeedMapsClocksUnderEitherMemsel) {
  const uint32_t addrs[] = {0x000010, 0x001FFF, 0x3F0100, 0x800200, 0xBF1FFE, 0x004210, 0x004212,
                            0x004216, 0x3F4217, 0x804211, 0xBF4214, 0x7E1234, 0x808000, 0x004218};
  boot();
  ForEachAddressUnderEitherMemsel(addrs, [](uint32_t a) {
    uint32_t accesses;
    uint64_t master;
    bridge_bus_timing_begin();
    bridge_bus_read(&g_cpu, a);
    bridge_bus_timing_totals(&accesses, &master);
    bridge_bus_timing_end();
    EXPECT_EQ(accesses, 1u);
    EXPECT_EQ(master, (uint64_t)cpu_region_speed(a));
  });
}

// An instruction's own accesses right after the reads of its bytes through
// the ROM view (code in bank $80, fast under FastROM) cost what the speed
// map says, FastROM on or off: the short paths that take only the views'
// time must add up what the views' reads and the access cost one by one.
// Each row: the bytes before the RTS that ends the run, the accesses they
// make after their fetch, and their internal cycles.
TEST_F(BusTest, AccessesAfterViewedCodeCostTheSpeedMapsClocks) {
  struct Case {
    const char *name;
    std::vector<uint8_t> code;
    std::vector<uint32_t> accesses;
    uint32_t internal;
  };
  const Case cases[] = {
      {"LDA dp: low work RAM", {0xA5, 0x10}, {0x000010}, 0},
      {"STA dp: low work RAM", {0x85, 0x12}, {0x000012}, 0},
      {"STA long: bank $7E", {0x8F, 0x00, 0x20, 0x7E}, {0x7E2000}, 0},
      {"REP #$20 / STA long: a word into bank $7F", {0xC2, 0x20, 0x8F, 0x00, 0x20, 0x7F}, {0x7F2000, 0x7F2001}, 1},
      {"REP #$20 / STA dp: a word into the low mirror", {0xC2, 0x20, 0x85, 0x20}, {0x000020, 0x000021}, 1},
      {"REP #$20 / STA long: a word over the end of bank $7E", {0xC2, 0x20, 0x8F, 0xFF, 0xFF, 0x7E},
       {0x7EFFFF, 0x7F0000}, 1},
      {"REP #$20 / STA long: the last word of bank $7F", {0xC2, 0x20, 0x8F, 0xFE, 0xFF, 0x7F},
       {0x7FFFFE, 0x7FFFFF}, 1},
      {"REP #$20 / LDA long: a word of bank $7E", {0xC2, 0x20, 0xAF, 0x00, 0x20, 0x7E}, {0x7E2000, 0x7E2001}, 1},
      {"REP #$20 / LDA long: a word over a page edge of bank $7F", {0xC2, 0x20, 0xAF, 0xFF, 0x2F, 0x7F},
       {0x7F2FFF, 0x7F3000}, 1},
      {"REP #$20 / LDA long twice: a word of a page the data view holds", {0xC2, 0x20, 0xAF, 0x00, 0x20, 0x7E,
       0xAF, 0x10, 0x20, 0x7E}, {0x7E2000, 0x7E2001, 0x7E2010, 0x7E2011}, 1},
      {"LDA $4214: quotient", {0xAD, 0x14, 0x42}, {0x004214}, 0},
      {"LDA $4217: product", {0xAD, 0x17, 0x42}, {0x004217}, 0},
      {"LDA $4212: HVBJOY", {0xAD, 0x12, 0x42}, {0x004212}, 0},
      {"STA $4202: multiplicand", {0x8D, 0x02, 0x42}, {0x004202}, 0},
  };
  constexpr uint32_t kCode = 0x808000;
  const uint8_t memsel = g_memsel;
  for (const Case &c : cases)
    for (uint8_t fast = 0; fast < 2; fast++) {
      SCOPED_TRACE(testing::Message() << c.name << (fast ? ", FastROM" : ", slow ROM"));
      const std::vector<uint8_t> code = place_routine_at_bank80(c.code, fast);
      // The RTS: its fetch, two stack pulls from the low mirror, three
      // internal cycles.
      uint64_t expected = (uint64_t)code.size() * cpu_region_speed(kCode) + 2 * cpu_region_speed(g_cpu.S) +
                          (3 + c.internal) * 6;
      for (uint32_t a : c.accesses) expected += cpu_region_speed(a);
      const uint64_t before = g_cpu.master_clock;
      EXPECT_EQ(interp_bridge_run(&g_cpu, kCode), 1u);
      EXPECT_EQ(g_cpu.master_clock - before, expected);
      TearDown();
      SetUp();
    }
  g_memsel = memsel;
}

// ---- internal registers ---------------------------------------------------

// Every internal register $4200-$421F in the banks that map them, low and
// high, for the fast paths' comparisons with the general ones.
template <typename Fn>
static void each_internal_register(Fn &&fn) {
  for (uint8_t bank : {0x00, 0x3F, 0x80, 0xBF})
    for (uint16_t a = 0x4200; a < 0x4220; a++) {
      SCOPED_TRACE(testing::Message() << "$" << std::hex << (int)bank << ":" << a);
      fn(bank, a);
    }
}

// Reads of the internal registers $4200-$421F from an I/O bank take the short
// way through the bridge: value, open bus and side effects (the NMI and IRQ
// flags a read clears, the estimate it charges) match the general read.
TEST_F(BusTest, InternalRegisterReadsMatchTheGeneralPath) {
  struct Seen {
    uint8_t value, open_bus, nmi, irq;
    uint64_t estimate;
  };
  auto read_with = [&](bool bridge, uint8_t bank, uint16_t a) {
    boot();
    g_snes->nmiFlag = 1;
    g_snes->irqFlag = 1;
    g_snes->mulResult = 0xBEEF;
    g_snes->divResult = 0x1234;
    g_cpu.open_bus = 0x5C;
    const uint64_t estimate = g_main_cpu_cycles_estimate;
    const uint8_t v = bridge ? bridge_bus_read(&g_cpu, (uint32_t)bank << 16 | a) : cpu_read8_slow(&g_cpu, bank, a);
    Seen s{v, g_cpu.open_bus, g_snes->nmiFlag, g_snes->irqFlag, g_main_cpu_cycles_estimate - estimate};
    TearDown();
    SetUp();
    return s;
  };
  each_internal_register([&](uint8_t bank, uint16_t a) {
    const Seen fast = read_with(true, bank, a), general = read_with(false, bank, a);
    EXPECT_EQ(fast.value, general.value);
    EXPECT_EQ(fast.open_bus, general.open_bus);
    EXPECT_EQ(fast.nmi, general.nmi);
    EXPECT_EQ(fast.irq, general.irq);
    EXPECT_EQ(fast.estimate, general.estimate);
  });
}

// What a register store is seen doing, besides the register itself.
struct RegStoreLog {
  std::vector<uint32_t> stores;  // bank << 16 | address, one per observed store
};
static RegStoreLog s_reg_stores;
static void note_reg_store(uint8_t bank, uint16_t addr, uint16_t value, int width) {
  s_reg_stores.stores.push_back((uint32_t)bank << 16 | addr);
}

// A store to an internal register through the bridge changes the machine as
// the accessor's general path does (the beam synced first, the shadows of
// HDMAEN and MEMSEL, the register), and leaves the same byte on the bus,
// address with the cartridge, estimate and observer call; it counts as one
// write of the register window's speed.
TEST_F(BusTest, InternalRegisterStoresMatchTheGeneralPath) {
  struct Seen {
    uint8_t block[kMachineBlockSize];
    uint8_t open_bus, memsel, hdmaen;
    uint32_t bus_address;
    uint64_t estimate, master_clock;
    std::vector<uint32_t> observed;
  };
  const uint8_t memsel = g_memsel, hdmaen = g_tarvex_last_hdmaen;
  auto store_with = [&](bool bridge, uint8_t bank, uint16_t a, uint8_t v) {
    boot();
    g_memsel = 0;
    g_tarvex_last_hdmaen = 0;
    g_snes->mulA = 0x9C;
    g_snes->dividend = 0x7531;
    g_cpu.master_clock = g_snes->masterClock + 700;  // the beam is behind the CPU
    g_cpu.open_bus = 0x5C;
    s_reg_stores.stores.clear();
    cpu_set_reg_write_observer(note_reg_store);
    const uint64_t estimate = g_main_cpu_cycles_estimate;
    const BridgeEpochs before = epochs();
    uint32_t accesses = 0;
    uint64_t clocks = 0;
    if (bridge) {
      bridge_bus_timing_begin();
      bridge_bus_write(&g_cpu, (uint32_t)bank << 16 | a, v);
      bridge_bus_timing_totals(&accesses, &clocks);
      bridge_bus_timing_end();
      EXPECT_EQ(epochs().write - before.write, 1u);
      EXPECT_EQ(accesses, 1u);
      EXPECT_EQ(clocks, (uint64_t)cpu_region_speed((uint32_t)bank << 16 | a));
    } else {
      cpu_write8_slow(&g_cpu, bank, a, v);
    }
    cpu_set_reg_write_observer(nullptr);
    Seen s{};
    RecordPack pack{s.block};
    snes_machine_fields(*g_snes, pack);
    s.open_bus = g_cpu.open_bus;
    s.memsel = g_memsel;
    s.hdmaen = g_tarvex_last_hdmaen;
    s.bus_address = g_snes->cart->cpuBusAddress;
    s.estimate = g_main_cpu_cycles_estimate - estimate;
    s.master_clock = g_snes->masterClock;
    s.observed = s_reg_stores.stores;
    TearDown();
    SetUp();
    return s;
  };
  each_internal_register([&](uint8_t bank, uint16_t a) {
    // No general DMA: the byte starts none.
    const uint8_t v = a == 0x420B ? 0x00 : (uint8_t)(0x35 + a);
    const Seen fast = store_with(true, bank, a, v), general = store_with(false, bank, a, v);
    EXPECT_EQ(memcmp(fast.block, general.block, sizeof fast.block), 0);
    EXPECT_EQ(fast.open_bus, v);
    EXPECT_EQ(fast.open_bus, general.open_bus);
    EXPECT_EQ(fast.memsel, general.memsel);
    EXPECT_EQ(fast.hdmaen, general.hdmaen);
    EXPECT_EQ(fast.bus_address, general.bus_address);
    EXPECT_EQ(fast.estimate, general.estimate);
    EXPECT_EQ(fast.master_clock, general.master_clock);
    EXPECT_EQ(fast.observed, general.observed);
    EXPECT_EQ(fast.observed.size(), 1u);
  });
  g_memsel = memsel;
  g_tarvex_last_hdmaen = hdmaen;
}

// Stores to the multiplier and divider and reads of their results and of
// HVBJOY, made while lean steps hold the beam behind the CPU (a sync would
// only count), take the held ways: each leaves the machine, once the beam is
// brought up, the value, the byte on the bus, the address with the cartridge
// and the estimate that the accessor leaves after the catch-up the general
// way makes. Each is a calm call that leaves the beam held and the plain-ROM
// key fresh, charges the reads of the running core's views before it and
// its own access by the speed map, and moves the epochs of its class. Each
// row: the access, the beam (clock, line, auto-read time left) and how far
// the CPU runs ahead of it; HVBJOY's rows put that advance on either side of
// H-blank, in V-blank and across the end of the auto-read.
TEST_F(BusTest, HeldRegisterAccessesLeaveWhatTheAccessorsLeave) {
  struct Case {
    const char *name;
    uint32_t addr;
    int store;  // the byte stored, or -1 for a read
    uint16_t clock, line, busy;
    uint32_t ahead;
  };
  const Case cases[] = {
      {"STA $4202", 0x004202, 0xA7, 200, 50, 0, 40},
      {"STA $4203: the product", 0x804203, 0xB3, 200, 50, 0, 40},
      {"STA $4204", 0x3F4204, 0x2E, 500, 120, 0, 300},
      {"STA $4205", 0xBF4205, 0xD1, 1100, 10, 0, 200},
      {"STA $4206: quotient and remainder", 0x004206, 0x07, 200, 230, 0, 900},
      {"STA $4206 of 0", 0x804206, 0x00, 200, 50, 0, 40},
      {"LDA $4214", 0x004214, -1, 200, 50, 0, 40},
      {"LDA $4215", 0x3F4215, -1, 200, 50, 0, 40},
      {"LDA $4216", 0x804216, -1, 1300, 240, 0, 50},
      {"LDA $4217", 0xBF4217, -1, 200, 50, 0, 40},
      {"LDA $4212 short of H-blank", 0x004212, -1, 1000, 100, 0, 23},
      {"LDA $4212 in H-blank", 0x804212, -1, 1100, 100, 0, 30},
      {"LDA $4212 in V-blank", 0x3F4212, -1, 300, 230, 0, 10},
      {"LDA $4212 in V-blank's H-blank, auto-read on", 0xBF4212, -1, 1200, 240, 100, 40},
      {"LDA $4212 as the auto-read ends", 0x004212, -1, 1200, 240, 40, 40},
  };
  struct Seen {
    uint8_t value, open_bus;
    uint8_t block[kMachineBlockSize];
    uint64_t master_clock, estimate;
    uint32_t bus_address;
  };
  const uint8_t memsel = g_memsel;
  Interp816 *const core_before = g_bridge_bus.view_core;
  // The machine with the beam at the row's place and the CPU ahead of it.
  auto prepare = [&](const Case &c, uint8_t fast) {
    boot();
    g_memsel = fast;
    g_interp_apu_driving = 1;
    // The "[regwrite]" switch read and the write log's gate settled, as a
    // run's first stores leave them.
    (void)env_switch_on(kEnvRegwriteDiag);
    cpu_write8_slow(&g_cpu, 0x7E, 0xF000, 0x00);
    Snes *const s = g_snes;
    s->beamClock = c.clock;
    s->beamLine = c.line;
    s->vblankFlag = c.line > 224;
    s->autoReadBusy = c.busy;
    s->hIrqEnable = s->vIrqEnable = 0;
    s->mulA = 0x9C;
    s->dividend = 0x7531;
    s->mulResult = 0xBEEF;
    s->divResult = 0x1234;
    g_cpu.open_bus = 0x5C;
    g_cpu.master_clock = s->masterClock + c.ahead;
    return g_main_cpu_cycles_estimate;
  };
  auto finish = [&](uint8_t v, uint64_t estimate) {
    Seen s{};
    s.value = v;
    s.open_bus = g_cpu.open_bus;
    RecordPack pack{s.block};
    snes_machine_fields(*g_snes, pack);
    s.master_clock = g_snes->masterClock;
    s.estimate = g_main_cpu_cycles_estimate - estimate;
    s.bus_address = g_snes->cart->cpuBusAddress;
    g_interp_apu_driving = 0;
    g_memsel = memsel;
    TearDown();
    SetUp();
    return s;
  };
  for (const Case &c : cases)
    for (uint8_t fast = 0; fast < 2; fast++) {
      SCOPED_TRACE(testing::Message() << c.name << (fast ? ", FastROM" : ", slow ROM"));
      const uint8_t bank = (uint8_t)(c.addr >> 16);
      const uint16_t a = (uint16_t)c.addr;
      const bool hvbjoy = a == 0x4212;

      uint64_t estimate = prepare(c, fast);
      bridge_beam_follow(g_snes, g_cpu.master_clock);
      ASSERT_TRUE(bridge_beam_held_for(g_cpu.master_clock));
      // Two code reads in bank $80 and a data read in bank $7E through the
      // views before the access.
      Interp816 core{};
      core.user = &g_cpu;
      core.code_reads = 2;
      core.data_reads = 1;
      core.code_view_end = 0x80CFFF;
      core.data_view_end = 0x7E2FFF;
      core.view_last = 0x7E2345;
      core.view_byte = 0x77;
      g_bridge_bus.view_core = &core;
      g_bridge_bus.rom_key_fresh = true;
      const uint32_t calm = g_bridge_bus.calm_cycles;
      const BridgeDynamicValue entry = bridge_dynamic_values()[bridge_dynamic_slot(c.addr)];
      const BridgeEpochs before = epochs();
      uint32_t accesses = 0;
      uint64_t clocks = 0;
      bridge_bus_timing_begin();
      uint8_t v = (uint8_t)c.store;
      if (c.store < 0)
        v = bridge_bus_read(&g_cpu, c.addr);
      else
        bridge_bus_write(&g_cpu, c.addr, v);
      bridge_bus_timing_totals(&accesses, &clocks);
      bridge_bus_timing_end();
      g_bridge_bus.view_core = core_before;
      const BridgeEpochs after = epochs();
      EXPECT_TRUE(bridge_beam_held_for(g_cpu.master_clock));
      EXPECT_TRUE(g_bridge_bus.rom_key_fresh);
      EXPECT_EQ(core.code_reads + core.data_reads, 0u);
      EXPECT_EQ(accesses, 4u);
      EXPECT_EQ(clocks, 2 * cpu_region_speed(0x80C000) + cpu_region_speed(0x7E2000) + cpu_region_speed(c.addr));
      EXPECT_EQ(g_bridge_bus.calm_cycles - calm, accesses);
      EXPECT_EQ(after.write - before.write, c.store < 0 ? 0u : 1u);
      EXPECT_EQ(after.volatile_read - before.volatile_read, c.store < 0 ? 1u : 0u);
      EXPECT_EQ(after.continuous_read - before.continuous_read, hvbjoy ? 1u : 0u);
      const bool noted = entry.valid && entry.addr == c.addr && entry.value == v;
      EXPECT_EQ(after.progress - before.progress, hvbjoy && !noted ? 1u : 0u);
      if (hvbjoy) {
        const BridgeDynamicValue &e = bridge_dynamic_values()[bridge_dynamic_slot(c.addr)];
        EXPECT_EQ(e.valid, 1);
        EXPECT_EQ(e.addr, c.addr);
        EXPECT_EQ(e.value, v);
      }
      bridge_beam_catch_up(&g_cpu);
      const Seen held = finish(v, estimate);

      // The accessor after the catch-up.
      estimate = prepare(c, fast);
      snes_sync_master_clock(g_snes, g_cpu.master_clock);
      if (c.store < 0)
        v = cpu_read8_slow(&g_cpu, bank, a);
      else
        cpu_write8_slow(&g_cpu, bank, a, v);
      const Seen general = finish(v, estimate);

      EXPECT_EQ(held.value, general.value);
      EXPECT_EQ(held.open_bus, general.open_bus);
      EXPECT_EQ(held.open_bus, held.value);
      EXPECT_EQ(memcmp(held.block, general.block, sizeof held.block), 0);
      EXPECT_EQ(held.master_clock, general.master_clock);
      EXPECT_EQ(held.estimate, general.estimate);
      EXPECT_EQ(held.bus_address, general.bus_address);
      EXPECT_EQ(held.bus_address, c.addr);
    }
}

// Every way a hold of the beam ends, the machine's own hold taken among
// them (which first brings the beam to the CPU), leaves it not held: once an IRQ
// enable (stored after the catch-up a register store makes) leaves no room
// for a count-only sync, the next follow syncs the machine rather than
// taking a stale limit for a hold.
TEST_F(BusTest, AHoldThatEndsLeavesTheNextFollowToSync) {
  struct Case {
    const char *name;
    void (*end)();
  };
  const Case cases[] = {
      {"catch-up", [] { bridge_beam_catch_up(&g_cpu); }},
      {"frame reset", [] { interp_bridge_frame_reset(); }},
      {"the machine's own hold, taken and let go", [] {
         snes_beam_hold(1);
         EXPECT_EQ(g_snes->masterClock, g_cpu.master_clock);
         snes_beam_hold(0);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    boot();
    Snes *const s = g_snes;
    s->beamClock = 200;
    s->beamLine = 50;
    s->vblankFlag = false;
    s->hIrqEnable = s->vIrqEnable = 0;
    g_cpu.master_clock = s->masterClock + 40;
    bridge_beam_follow(s, g_cpu.master_clock);
    ASSERT_TRUE(bridge_beam_held_for(g_cpu.master_clock));
    ASSERT_LT(s->masterClock, g_cpu.master_clock);
    c.end();
    EXPECT_FALSE(bridge_beam_held_for(g_cpu.master_clock));
    s->hIrqEnable = 1;
    ASSERT_EQ(snes_count_only_room(s), 0u);
    g_cpu.master_clock += 8;
    bridge_beam_follow(s, g_cpu.master_clock);
    EXPECT_EQ(s->masterClock, g_cpu.master_clock);
    TearDown();
    SetUp();
  }
}

// ---- work-RAM stores and low reads ----------------------------------------

static std::vector<uint32_t> s_stage_stores;
static void note_stage_store(uint32_t wram_offset, uint32_t pc24) { s_stage_stores.push_back(wram_offset); }

// Work-RAM stores through the bridge, a byte or a word, with or without a
// hook to see them, leave what the accessors leave: the bytes, the byte on
// the bus, the address with the cartridge, and the hook's calls.
TEST_F(BusTest, WorkRamStoresLeaveWhatTheAccessorsLeave) {
  struct Case {
    const char *name;
    uint32_t lo;
    bool word, hooked;
  };
  const Case cases[] = {
      {"byte, bank $7E", 0x7E1E72, false, false},  {"byte, bank $7E, hooked", 0x7E1E72, false, true},
      {"byte, low mirror", 0x801E73, false, false}, {"byte, low mirror, hooked", 0x801E73, false, true},
      {"word, bank $7F", 0x7F1E74, true, false},    {"word, bank $7E, hooked", 0x7E1E74, true, true},
      {"word, low mirror", 0x001E76, true, false},  {"word, low mirror, hooked", 0x3F1E76, true, true},
  };
  struct Seen {
    uint8_t lo, hi, open_bus;
    uint32_t bus_address;
    std::vector<uint32_t> hooked;
  };
  const CpuStageWindow window{0x1E72, 8, 0};
  auto store_with = [&](const Case &c, bool bridge) {
    boot();
    s_stage_stores.clear();
    if (c.hooked) {
      cpu_set_stage_window(&window);
      cpu_set_stage_window_store_hook(note_stage_store);
    }
    const uint8_t bank = (uint8_t)(c.lo >> 16);
    const uint16_t a = (uint16_t)c.lo;
    if (bridge && c.word) {
      EXPECT_TRUE(bridge_bus_write_word(&g_cpu, c.lo, c.lo + 1, 0xC3A5, false));
    } else if (bridge) {
      bridge_bus_write(&g_cpu, c.lo, 0xA5);
    } else if (c.word) {
      // The interpreter's two byte stores, low then high.
      cpu_write8(&g_cpu, bank, a, 0xA5);
      cpu_write8(&g_cpu, bank, (uint16_t)(a + 1), 0xC3);
    } else {
      cpu_write8(&g_cpu, bank, a, 0xA5);
    }
    cpu_set_stage_window_store_hook(nullptr);
    cpu_set_stage_window(nullptr);
    const uint32_t off = (uint8_t)(bank - 0x7E) < 2 ? (uint32_t)(bank & 1) << 16 | a : a;
    Seen s{g_ram[off], g_ram[off + 1], g_cpu.open_bus, g_snes->cart->cpuBusAddress, s_stage_stores};
    TearDown();
    SetUp();
    return s;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Seen fast = store_with(c, true), general = store_with(c, false);
    EXPECT_EQ(fast.lo, 0xA5);
    EXPECT_EQ(fast.lo, general.lo);
    EXPECT_EQ(fast.hi, general.hi);
    EXPECT_EQ(fast.open_bus, general.open_bus);
    EXPECT_EQ(fast.bus_address, general.bus_address);
    EXPECT_EQ(fast.hooked, general.hooked);
    EXPECT_EQ(fast.hooked.size(), c.hooked ? (c.word ? 2u : 1u) : 0u);
  }
}

// A 16-bit read of the next two bytes of low work RAM that the interpreter
// makes in a step leaves what its two byte reads leave, low then high: the
// value, each byte noted in the watched-value cache in that order (a later
// note of a shared slot wins), one continuous-read epoch and one access of
// the speed map's clocks each, under either FastROM setting. Each row: the
// bytes before the RTS that ends the run (code in bank $80), the RAM they
// read, the register it lands in, the data accesses in order and the
// internal cycles. The RTS's two pulls from the low mirror follow them.
TEST_F(BusTest, WordReadsOfLowWorkRamLeaveWhatTheirTwoByteReadsLeave) {
  struct Poke {
    uint16_t addr;
    uint8_t value;
  };
  struct Case {
    const char *name;
    std::vector<uint8_t> code;
    std::vector<Poke> ram;
    char reg;  // 'A' or 'X'
    uint16_t expected;
    std::vector<uint32_t> accesses;
    uint32_t internal;
  };
  const Case cases[] = {
      {"REP #$20 / LDA dp", {0xC2, 0x20, 0xA5, 0x10}, {{0x0010, 0x5A}, {0x0011, 0xA5}}, 'A', 0xA55A,
       {0x000010, 0x000011}, 1},
      {"REP #$20 / LDA abs over a 4 KiB page edge", {0xC2, 0x20, 0xAD, 0xFF, 0x0F},
       {{0x0FFF, 0x12}, {0x1000, 0x34}}, 'A', 0x3412, {0x000FFF, 0x001000}, 1},
      {"REP #$20 / LDA abs: the mirror's last two bytes", {0xC2, 0x20, 0xAD, 0xFE, 0x1F},
       {{0x1FFE, 0x01}, {0x1FFF, 0x80}}, 'A', 0x8001, {0x001FFE, 0x001FFF}, 1},
      {"REP #$20 / LDA abs twice: the second finds the cache's bytes", {0xC2, 0x20, 0xAD, 0x20, 0x00, 0xAD, 0x20, 0x00},
       {{0x0020, 0x61}, {0x0021, 0x16}}, 'A', 0x1661, {0x000020, 0x000021, 0x000020, 0x000021}, 1},
      {"REP #$20 / LDY #$0010 / LDA abs,Y", {0xC2, 0x20, 0xA0, 0x10, 0x00, 0xB9, 0x00, 0x01},
       {{0x0110, 0x0F}, {0x0111, 0xF0}}, 'A', 0xF00F, {0x000110, 0x000111}, 2},
      {"LDX abs, 16-bit index", {0xAE, 0x22, 0x00}, {{0x0022, 0xCD}, {0x0023, 0xAB}}, 'X', 0xABCD,
       {0x000022, 0x000023}, 0},
      {"REP #$20 / LDA long in the bank $80 mirror", {0xC2, 0x20, 0xAF, 0x40, 0x00, 0x80},
       {{0x0040, 0xEF}, {0x0041, 0xBE}}, 'A', 0xBEEF, {0x800040, 0x800041}, 1},
      {"8-bit LDA (dp),Y: the pointer as one word", {0xA0, 0x02, 0x00, 0xB1, 0x30},
       {{0x0030, 0x40}, {0x0031, 0x00}, {0x0042, 0x77}}, 'A', 0x0077, {0x000030, 0x000031, 0x000042}, 1},
      {"SEC / XCE / LDA (dp),Y in emulation mode / CLC / XCE", {0x38, 0xFB, 0xA0, 0x01, 0xB1, 0x30, 0x18, 0xFB},
       {{0x0030, 0x44}, {0x0031, 0x00}, {0x0045, 0x3C}}, 'A', 0x003C, {0x000030, 0x000031, 0x000045}, 4},
  };
  constexpr uint32_t kCode = 0x808000;
  constexpr uint16_t kStack = 0x01F0;  // page 1, for the emulation-mode row
  const uint8_t memsel = g_memsel;
  for (const Case &c : cases)
    for (uint8_t fast = 0; fast < 2; fast++) {
      SCOPED_TRACE(testing::Message() << c.name << (fast ? ", FastROM" : ", slow ROM"));
      const std::vector<uint8_t> code = place_routine_at_bank80(c.code, fast, kStack);
      for (const Poke &p : c.ram) g_ram[p.addr] = p.value;
      // What the reads leave, replayed byte by byte from the cache as it
      // stands: the accesses, then the RTS's pulls.
      std::vector<uint32_t> reads = c.accesses;
      reads.push_back(kStack - 1);
      reads.push_back(kStack);
      const BridgeDynamicValue *cache = bridge_dynamic_values();
      std::vector<BridgeDynamicValue> expected(cache, cache + kBridgeDynamicSlots);
      uint64_t progress = 0, continuous = 0;
      for (uint32_t a : reads) {
        if ((a & 0x40E000) != 0) continue;  // only low work RAM here
        const uint8_t v = g_ram[a & 0x1FFF];
        BridgeDynamicValue &e = expected[bridge_dynamic_slot(a)];
        continuous++;
        if (e.valid && e.addr == a && e.value == v) continue;
        progress++;
        e.addr = a;
        e.value = v;
        e.valid = 1;
      }
      uint64_t clocks = (uint64_t)code.size() * cpu_region_speed(kCode) + (3 + c.internal) * 6;
      for (uint32_t a : reads) clocks += cpu_region_speed(a);
      const BridgeEpochs before = epochs();
      const uint64_t master = g_cpu.master_clock;
      EXPECT_EQ(interp_bridge_run(&g_cpu, kCode), 1u);
      const BridgeEpochs after = epochs();
      EXPECT_EQ(c.reg == 'X' ? g_cpu.X : g_cpu.A, c.expected);
      EXPECT_EQ(g_cpu.master_clock - master, clocks);
      EXPECT_EQ(after.continuous_read - before.continuous_read, continuous);
      EXPECT_EQ(after.progress - before.progress, progress);
      for (uint32_t a : reads) {
        if ((a & 0x40E000) != 0) continue;
        const uint32_t slot = bridge_dynamic_slot(a);
        SCOPED_TRACE(testing::Message() << "slot of $" << std::hex << a);
        EXPECT_EQ(cache[slot].valid, expected[slot].valid);
        EXPECT_EQ(cache[slot].addr, expected[slot].addr);
        EXPECT_EQ(cache[slot].value, expected[slot].value);
      }
      TearDown();
      SetUp();
    }
  g_memsel = memsel;
}

// ---- the store view -------------------------------------------------------

// The bridge's store callbacks, counted; where s_refuse_views is set, each
// gives back the store view the bridge may have handed the core, so that
// every store goes the owner's way, as before the core had store views.
static uint32_t s_owner_stores;
static bool s_refuse_views;
static void counted_write(void *user, uint32_t addr24, uint8_t value) {
  s_owner_stores++;
  bridge_bus_write(user, addr24, value);
  if (s_refuse_views) interp816_forget_store_view(g_bridge_bus.view_core);
}
static bool counted_write_word(void *user, uint32_t lo24, uint32_t hi24, uint16_t value, bool high_first) {
  s_owner_stores++;
  const bool taken = bridge_bus_write_word(user, lo24, hi24, value, high_first);
  if (s_refuse_views) interp816_forget_store_view(g_bridge_bus.view_core);
  return taken;
}

// What a step leaves of what its stores move, as the run core's step sees
// it: its accesses and their calm verdict before the views' reads are taken,
// the accesses and bus clocks after, and the write epoch, the open bus, the
// cartridge's bus address and work RAM once they are.
struct StoreStep {
  uint32_t accesses;
  bool calm;
  uint32_t accesses_taken;
  uint64_t clocks_taken;
  uint64_t write_epoch;
  uint8_t open_bus;
  uint32_t bus_address;
  uint32_t ram_crc;
};

// The work-RAM offsets a stage-window hook saw, and the register-write
// observer that switches the hook on over all of work RAM from inside a store
// to the multiplier.
static std::vector<uint32_t> s_hooked_stores;
static void note_hooked_store(uint32_t wram_offset, uint32_t) { s_hooked_stores.push_back(wram_offset); }
static void hook_on_at_multiplier(uint8_t, uint16_t addr, uint16_t, int) {
  static const CpuStageWindow kAllOfRam = {0, 0x20000, 0};
  if (addr != 0x4202) return;
  cpu_set_stage_window(&kAllOfRam);
  cpu_set_stage_window_store_hook(note_hooked_store);
}

static uint32_t ram_crc() {
  uint32_t h = 2166136261u;
  for (uint32_t i = 0; i < 0x20000; i++) h = (h ^ g_ram[i]) * 16777619u;
  return h;
}

// Stores of work RAM through the core's store view leave, step by step, what
// the owner's store leaves: the RAM, the write epoch, the open bus, the bus
// address, the bus time (FastROM's data reads beside them included) and the
// calm verdict, which holds for stores only while the code runs from ROM,
// where the view takes them, and not from work RAM, where it must not; and a
// hook switched on by a store in the middle of the run sees every store
// after it. Each case runs as the run core steps it, once with the store
// views the bridge hands the core and once with store callbacks that give
// them back.
TEST_F(BusTest, StoresThroughTheStoreViewLeaveWhatTheOwnersStoresLeave) {
  struct Case {
    const char *name;
    uint32_t pc;  // where it runs: $00:8000 or $80:8000 (ROM), or $7E:8000 (the code copied there)
    std::vector<uint8_t> code;
    size_t end;  // the offset of the code where the run stops
    std::vector<uint8_t> data;  // at $00:9000 in ROM
    uint8_t memsel;
    bool observer;  // hook_on_at_multiplier
    bool viewed;    // whether the view takes any of its stores
    std::vector<uint8_t> ram = {};  // code also copied to $7E:9000
  };
  const std::vector<uint8_t> words = {
      0xC2, 0x30,              // REP #$30
      0xA9, 0x34, 0x12,        // LDA #$1234
      0x8F, 0x10, 0x50, 0x7E,  // STA $7E:5010
      0x85, 0x10,              // STA $10
      0x1A,                    // INC A
      0x8F, 0xFE, 0x5F, 0x7F,  // STA $7F:5FFE
      0x8D, 0x40, 0x01,        // STA $0140
      0x48,                    // PHA
      0xE6, 0x10,              // INC $10 (a word)
      0x68,                    // PLA
      0x20, 0x80, 0x80,        // JSR $8080 (an RTS placed there)
      0xAF, 0x10, 0x50, 0x7E,  // LDA $7E:5010
  };
  std::vector<uint8_t> words_rts = words;
  words_rts.resize(0x80, 0xEA);
  words_rts.push_back(0x60);  // $8080: RTS
  const std::vector<uint8_t> bytes = {0xE2, 0x20, 0xA9, 0x5A, 0x8F, 0x10, 0x50, 0x7E, 0x8D, 0x20, 0x01, 0x48,
                                      0xE6, 0x10, 0x68, 0x9C, 0x22, 0x01, 0x8F, 0x00, 0x20, 0x7E};
  const std::vector<uint8_t> edges = {0xC2, 0x20, 0xA9, 0xEF, 0xBE, 0x8F, 0xFF, 0x2F, 0x7E, 0x8F, 0x00,
                                      0x30, 0x7E, 0x8F, 0xFF, 0xFF, 0x7E, 0x8F, 0x01, 0x30, 0x7E};
  // REP #$30 / LDA #3 / LDX #$9000 / LDY #$2000 / MVN $7E,$80 / NOP: four
  // bytes from FastROM to work RAM, a read of a fast page and a store of
  // work RAM in each step.
  const std::vector<uint8_t> move = {0xC2, 0x30, 0xA9, 0x03, 0x00, 0xA2, 0x00, 0x90,
                                     0xA0, 0x00, 0x20, 0x54, 0x7E, 0x80, 0xEA};
  // SEP #$20 / LDA #1 / STA $7E:5010 / STA $10 / STA $7E:5011 / STA $11
  // (through the views the first two left) / STA $4202 (the hook comes) /
  // STA $7E:5012 / STA $12 / REP #$20 / STA $7E:5014 / PHA / PLA.
  const std::vector<uint8_t> hooked_on = {0xE2, 0x20, 0xA9, 0x01, 0x8F, 0x10, 0x50, 0x7E, 0x85, 0x10, 0x8F,
                                          0x11, 0x50, 0x7E, 0x85, 0x11, 0x8D, 0x02, 0x42, 0x8F, 0x12, 0x50,
                                          0x7E, 0x85, 0x12, 0xC2, 0x20, 0x8F, 0x14, 0x50, 0x7E, 0x48, 0x68};
  // From ROM: REP #$20 / LDA #$1234 / STA $7E:5010 / STA $7E:5012 / JSL
  // $7E:9000 / STA $7E:5014 / STA $7E:5016; in work RAM: STA $7E:5020 /
  // STA $10 / STA $7E:5022 / RTL. The view takes the stores in ROM on both
  // sides of the call and none of those in work RAM.
  const std::vector<uint8_t> calls_ram = {0xC2, 0x20, 0xA9, 0x34, 0x12, 0x8F, 0x10, 0x50, 0x7E,
                                          0x8F, 0x12, 0x50, 0x7E, 0x22, 0x00, 0x90, 0x7E, 0x8F,
                                          0x14, 0x50, 0x7E, 0x8F, 0x16, 0x50, 0x7E};
  const std::vector<uint8_t> called_in_ram = {0x8F, 0x20, 0x50, 0x7E, 0x85, 0x10, 0x8F, 0x22, 0x50, 0x7E, 0x6B};
  const Case cases[] = {
      {"words into banks $7E, $7F and the low mirror, code in ROM", 0x008000, words_rts, words.size(), {}, 0,
       false, true},
      {"the same from FastROM", 0x808000, words_rts, words.size(), {}, 1, false, true},
      {"bytes, a push and a read-modify-write, code in ROM", 0x008000, bytes, bytes.size(), {}, 0, false, true},
      {"words over the last byte of a page and of bank $7E", 0x008000, edges, edges.size(), {}, 0, false, true},
      {"MVN from FastROM into work RAM", 0x808000, move, move.size(), {0x11, 0x22, 0x33, 0x44}, 1, false, true},
      {"words from code in work RAM", 0x7E8000, words_rts, words.size(), {}, 0, false, false},
      {"a hook switched on by a store to the multiplier", 0x008000, hooked_on, hooked_on.size(), {}, 0, true,
       true},
      {"a call from ROM into work RAM and back", 0x008000, calls_ram, calls_ram.size(), {}, 0, false, true,
       called_in_ram},
  };
  const uint8_t memsel = g_memsel;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const bool in_ram = (c.pc >> 16) == 0x7E;
    std::vector<StoreStep> seen[2];
    std::vector<uint32_t> hooked[2];
    uint32_t owner_stores[2] = {0, 0};
    int steps = 0;
    for (int owner = 0; owner < 2; owner++) {
      if (!in_ram) place_bytes(0x8000, c.code);
      if (!c.data.empty()) place_bytes(0x9000, c.data);
      boot();
      if (in_ram) std::copy(c.code.begin(), c.code.end(), g_ram + 0x8000);
      std::copy(c.ram.begin(), c.ram.end(), g_ram + 0x9000);
      g_memsel = c.memsel;
      env_switch_on(kEnvRegwriteDiag);  // read: off
      // The write log configures itself at the process's first CPU store,
      // which every store until then is watched for: made here.
      cpu_write8(&g_cpu, 0x7E, 0x0000, g_ram[0]);
      s_hooked_stores.clear();
      if (c.observer) cpu_set_reg_write_observer(hook_on_at_multiplier);
      Interp816 *core = interp816_init(&g_cpu, bridge_bus_read, counted_write);
      ASSERT_NE(core, nullptr);
      core->read_word = bridge_bus_read_word;
      core->write_word = counted_write_word;
      s_owner_stores = 0;
      core->view_page = bridge_view_page;
      s_refuse_views = owner != 0;
      core->m_flag = 1;
      core->S = 0x1FF0;
      core->PB = (uint8_t)(c.pc >> 16);
      core->PC = (uint16_t)c.pc;
      BridgeBusState &b = g_bridge_bus;
      b.rom_key_fresh = false;
      // The run core's step: the key checked, the bus timing on, the core
      // the running one, and the views' reads taken after it.
      const uint32_t end_pc = c.pc + (uint32_t)c.end;
      for (steps = 0; ((uint32_t)core->PB << 16 | core->PC) != end_pc && steps < 64; steps++) {
        b.in_step = true;
        if (!b.rom_key_fresh) bridge_check_rom_key(g_snes->cart);
        bridge_timing_on();
        b.calm_cycles = 0;
        b.view_core = core;
        interp816_step_at(core, (uint32_t)core->PB << 16 | core->PC);
        StoreStep st{};
        st.accesses = b.carried.bus_cycles;
        st.calm = st.accesses == b.calm_cycles;
        uint32_t accesses = st.accesses;
        uint64_t clocks = b.carried.bus_master;
        if (core->code_reads | core->data_reads)
          bridge_take_view_reads_into<true>(core, &g_cpu, g_snes, accesses, clocks);
        b.view_core = nullptr;
        b.in_step = false;
        bridge_timing_off();
        st.accesses_taken = accesses;
        st.clocks_taken = clocks;
        st.write_epoch = epochs().write;
        st.open_bus = g_cpu.open_bus;
        st.bus_address = g_snes->cart->cpuBusAddress;
        st.ram_crc = ram_crc();
        seen[owner].push_back(st);
      }
      hooked[owner] = s_hooked_stores;
      owner_stores[owner] = s_owner_stores;
      interp816_free(core);
      cpu_set_reg_write_observer(nullptr);
      cpu_set_stage_window_store_hook(nullptr);
      cpu_set_stage_window(nullptr);
      g_memsel = memsel;
      TearDown();
      SetUp();
    }
    ASSERT_EQ(seen[0].size(), seen[1].size());
    for (size_t i = 0; i < seen[0].size(); i++) {
      SCOPED_TRACE(testing::Message() << "step " << i);
      EXPECT_EQ(seen[0][i].accesses_taken, seen[1][i].accesses_taken);
      EXPECT_EQ(seen[0][i].clocks_taken, seen[1][i].clocks_taken);
      EXPECT_EQ(seen[0][i].calm, seen[1][i].calm);
      EXPECT_EQ(seen[0][i].accesses != 0, seen[1][i].accesses != 0);
      EXPECT_EQ(seen[0][i].write_epoch, seen[1][i].write_epoch);
      EXPECT_EQ(seen[0][i].open_bus, seen[1][i].open_bus);
      EXPECT_EQ(seen[0][i].bus_address, seen[1][i].bus_address);
      EXPECT_EQ(seen[0][i].ram_crc, seen[1][i].ram_crc);
    }
    EXPECT_EQ(hooked[0], hooked[1]);
    // The case reaches the store view, or keeps away from it.
    if (c.viewed) {
      EXPECT_LT(owner_stores[0], owner_stores[1]);
    } else {
      EXPECT_EQ(owner_stores[0], owner_stores[1]);
    }
    if (c.observer) {
      EXPECT_GE(hooked[0].size(), 6u);
    }
    EXPECT_GE(steps, 6);
  }
}
