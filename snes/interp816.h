// The 65816 interpreter floor: one plain record per core, with bus callbacks
// supplied by its owner (the interpreter bridge for the main CPU, the SA-1 for
// its own program). The core knows nothing of any memory map; every access
// goes through the callbacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct RtlStateStream;

// Byte access at a 24-bit address (bank in bits 16-23).
typedef uint8_t (*Interp816ReadFn)(void *user, uint32_t addr);
typedef void (*Interp816WriteFn)(void *user, uint32_t addr, uint8_t value);
// Optional 16-bit access as one bus transaction. Returning false makes the
// core fall back to two byte accesses (reads low then high; writes low then
// high, or high then low when high_first is set).
typedef bool (*Interp816ReadWordFn)(void *user, uint32_t lo, uint32_t hi, uint16_t *out);
typedef bool (*Interp816WriteWordFn)(void *user, uint32_t lo, uint32_t hi, uint16_t value,
                                     bool high_first);
// Optional direct views of memory, one 4 KiB page at a time: the 4096 bytes
// of the page holding addr when each can be read straight from memory with
// no side effect (writes to the page, which go through the write callback
// as ever, show in the view), else null. The core keeps two: the code view,
// of the page the program runs from, and the data view, of the latest other
// page it read. Reads in either skip the read and read_word callbacks; the
// core counts them for the owner instead.
typedef const uint8_t *(*Interp816ViewPageFn)(void *user, uint32_t addr);
// Optional store views, one 4 KiB page of memory each, which the owner hands
// the core (interp816_give_store_view) for pages where a store does nothing
// but put its byte in memory, report its address and leave its byte on the
// bus: a store there skips the write and write_word callbacks while the
// owner's gate (Interp816StoreGate) lets it.
// What the owner keeps for its core's store view: a word that is nonzero
// while no one watches stores and what the view does is what the owner's
// store does (open points at it); the memory the code view must lie in for a
// store to go through the view (code_lo on, code_len bytes: the core looks
// where it takes a code or store view, so the owner that moves them forgets
// the views); and what each such store moves at once, as the owner's store
// would: two counters (one each, the bridge's step accesses and its calm
// ones), a clock total (clocks_each a byte), an epoch (one), and where the
// latest access's address and byte go (the bus address the cartridge sees,
// the open bus).
struct Interp816StoreGate {
  const uint32_t *open;
  uintptr_t code_lo;
  uintptr_t code_len;
  uint32_t *counts[2];
  uint64_t *clocks;
  uint64_t *epoch;
  uint32_t *last_address;
  uint8_t *last_byte;
  uint32_t clocks_each;
};

struct Interp816 {
  void *user;  // first argument of every callback
  Interp816ReadFn read;
  Interp816WriteFn write;
  Interp816ReadWordFn read_word;    // may be null
  Interp816WriteWordFn write_word;  // may be null
  uint16_t A;
  uint16_t X;
  uint16_t Y;
  uint16_t S;
  uint16_t PC;  // within PB
  uint16_t D;   // direct-page register
  uint8_t PB;
  uint8_t DB;
  // Flag bytes, 0 or 1 each. x_flag = 1 means 8-bit X and Y; m_flag = 1
  // means 8-bit A.
  uint8_t c_flag;
  uint8_t z_flag;
  uint8_t v_flag;
  uint8_t n_flag;
  uint8_t i_flag;
  uint8_t d_flag;
  uint8_t x_flag;
  uint8_t m_flag;
  uint8_t e_flag;
  uint8_t irq_line;     // level set by the owner; cleared when the IRQ is taken
  uint8_t nmi_pending;  // set by the owner; cleared when the NMI is taken
  uint8_t waiting;      // WAI until an NMI or any IRQ line
  uint8_t stopped;      // STP until reset
  uint8_t brk_report;   // whether an executed BRK prints its diagnostic line
  // Cycles of the last step (interp816_runOpcode, interp816_step_at and the
  // runs store them; an opcode table's function only returns them). A step
  // keeps its PC and cycles to itself until it ends, so callbacks must not
  // look at PC or step_cycles here.
  uint8_t step_cycles;
  // The views (unused while view_page is null). Pages are named by their
  // last address (addr | $FFF), so 0 names none and a zeroed record has
  // none. Reads through a view are bus reads the owner has not seen:
  // code_reads and data_reads count them per view, view_last holds the
  // latest one's address and view_byte its byte, the value left on the bus
  // (also in the view whose page holds it). The owner takes them (and
  // zeroes the counts) first thing in each of its callbacks and after each
  // step; the core shows them in time for both.
  Interp816ViewPageFn view_page;  // may be null
  const uint8_t *code_view;  // the bytes of page code_view_end
  uint32_t code_view_end;
  // Whether the code view (code_prior_in_gate: the one before) lies in the
  // store gate's memory, worked out where either view or the gate changes,
  // so that a store tests one byte; a zero only sends a store the owner's
  // way. Each sits in the 8 bytes from its view's end, which a call's return
  // swaps as one.
  uint8_t code_in_gate;
  const uint8_t *code_view_prior;  // the code view before, kept for a call's return
  uint32_t code_view_prior_end;
  uint8_t code_prior_in_gate;
  uint32_t code_blind_end;  // the last page of code the owner had no view of
  const uint8_t *data_view;  // the bytes of page data_view_end
  uint32_t data_view_end;
  // Pages of data the owner had no view of, one slot per value of the
  // address's bits 12-14 (interp816_blind_slot), so that the low RAM, the
  // stack and the registers a loop reads in turn stay known apart.
  uint32_t data_blind_end[8];
  uint32_t data_blind_latest;  // the one of them read latest, tested first
  uint32_t code_reads;
  uint32_t data_reads;
  uint32_t view_last;
  uint8_t view_byte;
  // The store views (unused while store_gate is null), one per value of
  // interp816_blind_slot, so that stores to the low RAM, the stack and the
  // upper work RAM in turn each keep theirs. A store through one moves the
  // owner's fields the gate names at once, and leaves its address and byte
  // as the latest view access's (view_last, view_byte), which a later take
  // of view reads reports again.
  const Interp816StoreGate *store_gate;  // set with the first store view
  uint8_t *store_view[8];                // the bytes of page store_view_end[slot]
  uint32_t store_view_end[8];
};
static_assert(offsetof(Interp816, code_in_gate) < offsetof(Interp816, code_view_end) + 8 &&
                  offsetof(Interp816, code_view_prior) == offsetof(Interp816, code_view_end) + 8 &&
                  offsetof(Interp816, code_prior_in_gate) < offsetof(Interp816, code_view_prior_end) + 8 &&
                  offsetof(Interp816, code_blind_end) >= offsetof(Interp816, code_view_prior_end) + 8,
              "each code view's end and gate byte must lie in 8 bytes of their own");

// C to M lie in this order, eight bytes in a row: the core unpacks P into
// them and the bridge hashes them as one block.
static_assert(offsetof(Interp816, z_flag) == offsetof(Interp816, c_flag) + 1 &&
                  offsetof(Interp816, v_flag) == offsetof(Interp816, c_flag) + 2 &&
                  offsetof(Interp816, n_flag) == offsetof(Interp816, c_flag) + 3 &&
                  offsetof(Interp816, i_flag) == offsetof(Interp816, c_flag) + 4 &&
                  offsetof(Interp816, d_flag) == offsetof(Interp816, c_flag) + 5 &&
                  offsetof(Interp816, x_flag) == offsetof(Interp816, c_flag) + 6 &&
                  offsetof(Interp816, m_flag) == offsetof(Interp816, c_flag) + 7,
              "the flag bytes C Z V N I D X M must lie in a row in that order");

// The slot of data_blind_end that may name the page holding addr.
inline uint32_t interp816_blind_slot(uint32_t addr) { return addr >> 12 & 7; }

// Whether the code view bytes at lie in the memory of c's store gate.
inline bool interp816_code_in_gate(const Interp816 *c, const uint8_t *at) {
  const Interp816StoreGate *g = c->store_gate;
  return g && (uintptr_t)at - g->code_lo < g->code_len;
}

// Hands the core the store view of the page holding addr (page: its first
// byte), under gate g.
inline void interp816_give_store_view(Interp816 *c, const Interp816StoreGate *g, uint32_t addr, uint8_t *page) {
  const uint32_t slot = interp816_blind_slot(addr);
  c->store_gate = g;
  c->code_in_gate = interp816_code_in_gate(c, c->code_view);
  c->code_prior_in_gate = interp816_code_in_gate(c, c->code_view_prior);
  c->store_view[slot] = page;
  c->store_view_end[slot] = addr | 0xFFF;
}

// Forgets the store views, for when the owner's reasons for them may have
// changed.
inline void interp816_forget_store_view(Interp816 *c) {
  for (uint32_t &end : c->store_view_end)
    end = 0;
}

// Forgets every view, for when the memory behind them may have moved. The
// owner takes the views' reads first.
inline void interp816_forget_views(Interp816 *c) {
  c->code_view_end = 0;
  c->code_blind_end = 0;
  c->code_view_prior_end = 0;
  c->data_view_end = 0;
  for (uint32_t &end : c->data_blind_end)
    end = 0;
  c->data_blind_latest = 0;
  interp816_forget_store_view(c);
}

// Size of the snapshot block written by interp816_saveload.
constexpr unsigned kInterp816StateSize = 28;

// The block's fields and their image offsets (see platform/record_fields.h);
// interp816_reset, not this list, sets the power-on state.
template <class R, class Op>
void interp816_fields(R &c, Op &op) {
  op.kept(0, c.A);
  op.kept(2, c.X);
  op.kept(4, c.Y);
  op.kept(6, c.S);
  op.kept(8, c.PC);
  op.kept(10, c.D);
  op.kept(12, c.PB);
  op.kept(13, c.DB);
  op.kept(14, c.c_flag);
  op.kept(15, c.z_flag);
  op.kept(16, c.v_flag);
  op.kept(17, c.n_flag);
  op.kept(18, c.i_flag);
  op.kept(19, c.d_flag);
  op.kept(20, c.x_flag);
  op.kept(21, c.m_flag);
  op.kept(22, c.e_flag);
  op.kept(23, c.irq_line);
  op.kept(24, c.nmi_pending);
  op.kept(25, c.waiting);
  op.kept(26, c.stopped);
  op.kept(27, c.brk_report);
}

// Life cycle. interp816_init returns null when allocation fails; registers
// are meaningful only after interp816_reset.
Interp816 *interp816_init(void *user, Interp816ReadFn read, Interp816WriteFn write);
void interp816_free(Interp816 *core);
void interp816_reset(Interp816 *core);
void interp816_set_brk_hook_enabled(Interp816 *core, bool enabled);
// Saves or loads the 28-byte block by the stream's direction. A short or
// failed stream sets its failed flag; a block that fails to load, or whose
// flag bytes are not a state the core can be in, leaves the core untouched
// (and marks the stream failed).
void interp816_saveload(Interp816 *core, RtlStateStream *stream);

// P packed as N V M X D I Z C (bit 7 to bit 0); E and B are never packed.
// The core keeps each flag at 0 or 1, so shifts pack them.
inline uint8_t interp816_getFlags(const Interp816 *c) {
  return (uint8_t)(c->n_flag << 7 | c->v_flag << 6 | c->m_flag << 5 | c->x_flag << 4 |
                   c->d_flag << 3 | c->i_flag << 2 | c->z_flag << 1 | c->c_flag);
}
// Unpacks P and applies the width rule (E = 1 forces M = X = 1 and S into
// page 1; X = 1 clears the high bytes of X and Y).
void interp816_setFlags(Interp816 *core, uint8_t p);

// Addressing modes: fetch the operand from PB:PC, store the effective low
// address in *low and return the address of the second byte. The abs,X,
// abs,Y and (dp),Y forms take write = 1 for writes and read-modify-writes
// (no index cycle), 0 for reads.
uint32_t interp816_adrAbl(Interp816 *core, uint32_t *low);  // long
uint32_t interp816_adrAlx(Interp816 *core, uint32_t *low);  // long,X
uint32_t interp816_adrAbx(Interp816 *core, uint32_t *low, int write);
uint32_t interp816_adrAby(Interp816 *core, uint32_t *low, int write);
uint32_t interp816_adrIdp(Interp816 *core, uint32_t *low);  // (dp)
uint32_t interp816_adrIdx(Interp816 *core, uint32_t *low);  // (dp,X)
uint32_t interp816_adrIdy(Interp816 *core, uint32_t *low, int write);  // (dp),Y
uint32_t interp816_adrIdl(Interp816 *core, uint32_t *low);  // [dp]
uint32_t interp816_adrIly(Interp816 *core, uint32_t *low);  // [dp],Y
uint32_t interp816_adrIsy(Interp816 *core, uint32_t *low);  // (sr,S),Y
// (abs,X) jump: returns the 16-bit target read in bank PB.
uint16_t interp816_adrIax(Interp816 *core);

// Operations on the data at (low, high); the width comes from M or X.
void interp816_lda(Interp816 *core, uint32_t low, uint32_t high);
void interp816_ldx(Interp816 *core, uint32_t low, uint32_t high);
void interp816_ldy(Interp816 *core, uint32_t low, uint32_t high);
void interp816_sta(Interp816 *core, uint32_t low, uint32_t high);
void interp816_stx(Interp816 *core, uint32_t low, uint32_t high);
void interp816_sty(Interp816 *core, uint32_t low, uint32_t high);
void interp816_stz(Interp816 *core, uint32_t low, uint32_t high);
void interp816_and(Interp816 *core, uint32_t low, uint32_t high);
void interp816_ora(Interp816 *core, uint32_t low, uint32_t high);
void interp816_eor(Interp816 *core, uint32_t low, uint32_t high);
void interp816_bit(Interp816 *core, uint32_t low, uint32_t high);
void interp816_cmp(Interp816 *core, uint32_t low, uint32_t high);
void interp816_cpx(Interp816 *core, uint32_t low, uint32_t high);
void interp816_cpy(Interp816 *core, uint32_t low, uint32_t high);
void interp816_adc(Interp816 *core, uint32_t low, uint32_t high);
void interp816_sbc(Interp816 *core, uint32_t low, uint32_t high);
void interp816_tsb(Interp816 *core, uint32_t low, uint32_t high);
void interp816_trb(Interp816 *core, uint32_t low, uint32_t high);
void interp816_asl(Interp816 *core, uint32_t low, uint32_t high);
void interp816_lsr(Interp816 *core, uint32_t low, uint32_t high);
void interp816_rol(Interp816 *core, uint32_t low, uint32_t high);
void interp816_ror(Interp816 *core, uint32_t low, uint32_t high);
void interp816_inc(Interp816 *core, uint32_t low, uint32_t high);
void interp816_dec(Interp816 *core, uint32_t low, uint32_t high);

// Enters an NMI (irq = false) or an IRQ (irq = true). Always builds the
// four-byte native frame and uses the native vectors.
void interp816_doInterrupt(Interp816 *core, bool irq);

// Base cycles per opcode: 8-bit registers, D low byte zero, no page
// crossing, and the emulation-mode figure for BRK, COP and RTI (the column
// of snes/op816_table.def).
extern const uint32_t cyclesPerOpcode[256];

// 24-bit address of the opcode being executed by whichever core is stepping,
// from its fetch on (an interrupt entry or a wait step leaves it). Keeps its
// last value between runs.
extern uint32_t g_interp816_cur_pc;

// One step: an interrupt entry, an idle wait or stop step, or one
// instruction. Returns the cycles it took (1 to 255).
int interp816_runOpcode(Interp816 *core);

// The pieces of the same step inline (interp816_step_at below).

// Per page of the opcode address: instructions and cycles. The totals are
// their sums, taken when asked for. (Two arrays rather than pairs: a pair
// invites the compiler to add both through a vector register. A cache line
// apart besides the arrays' length, so that a page's two counters do not
// share their low address bits and the second's load need not wait for
// the first's store.)
struct Interp816PageCounts {
  uint64_t insns[65536];
  uint64_t apart[8];
  uint64_t cycles[65536];
};

// What every core's step reads or counts inline, process-wide (the cores
// never run at the same time): the page counts (read through
// interp816_page_insns and the totals) and step_extras, non-zero while a
// profiling switch is on or not read yet: such steps take the out-of-line
// path, so the common step tests one byte for both.
struct Interp816Hot {
  Interp816PageCounts page_counts;
  uint8_t step_extras;
};
extern Interp816Hot g_interp816_hot;

// One opcode's step with the opcode at `at` in the code view, per opcode:
// where the instruction's longest form ends inside the view's page
// (interp816_step.cpp).
typedef int (*Interp816RunFetchedFn)(Interp816 *, uint32_t, const uint8_t *);
extern const Interp816RunFetchedFn g_interp816_run_in_page[256];
// The same step per opcode and widths, at index
// op | (m_flag != 0) << 8 | (x_flag != 0) << 9 (interp816_width_table.cpp):
// the function for the opcode's step built for those widths where it has
// one per width, else g_interp816_run_in_page[op]. Call it only while the
// core's M and X are the index's (in emulation mode, 1 and 1): it reads no
// width it was built for from the record.
extern const Interp816RunFetchedFn g_interp816_run_in_page_mx[1024];

// The out-of-line steps (interp816_step.cpp): a state byte set or a
// switch on, and an opcode outside the view or in its page's last bytes.
__attribute__((noinline)) int interp816_run_opcode_slow(Interp816 *c);
__attribute__((noinline)) int interp816_run_near_page_end(Interp816 *c, uint32_t pc24);

// One test covers the four state bytes and the switches in the common case
// where all are 0.
inline bool interp816_step_is_unusual(const Interp816 *c) {
  uint32_t state;
  memcpy(&state, &c->irq_line, sizeof(state));
  return (state | g_interp816_hot.step_extras) != 0;
}

// interp816_runOpcode's step inline, for an owner that keeps the core's
// PB:PC at hand (pc24), so that a step in the code view's page costs the
// owner no call besides the opcode's own.
inline int interp816_step_at(Interp816 *c, uint32_t pc24) {
  int cycles;
  if (__builtin_expect(interp816_step_is_unusual(c), 0)) {
    cycles = interp816_run_opcode_slow(c);
  } else {
    // One compare for both tests: the opcode lies in the code view's page,
    // at most at $FFC of it (four bytes at most, so from $FFD on an operand
    // may cross the page). Without a view the end is 0 and the offset is
    // large.
    uint32_t off = pc24 + 0xFFF - c->code_view_end;
    if (__builtin_expect(off <= 0xFFC, 1)) {
      const uint8_t *at = c->code_view + off;
      g_interp816_cur_pc = pc24;
      cycles = g_interp816_run_in_page[*at](c, pc24, at);
    } else {
      cycles = interp816_run_near_page_end(c, pc24);
    }
  }
  c->step_cycles = (uint8_t)cycles;
  return cycles;
}

// interp816_runOpcode's steps, steps of them in a row, as for an owner with nothing to do
// between them: returns the sum of their cycles.
uint64_t interp816_run(Interp816 *core, uint64_t steps);
// The same, ending also before a step once the sum has reached cycles (so
// no step at all for 0).
uint64_t interp816_run_cycles(Interp816 *core, uint64_t steps, uint64_t cycles);

// Whether the core's next step is an instruction that branches to itself
// (BRA -2) whose bytes lie in its code view, with no interrupt, wait or stop
// state and no profiling switch on: every such step does the same thing,
// so an owner may take n of them at once with interp816_repeat_steps.
bool interp816_at_self_branch(const Interp816 *core);
// Takes n steps of the self-branch interp816_at_self_branch found, each of
// cycles cycles (what one such step returned): the counters and the view
// reads move as n steps would move them; the registers stay.
void interp816_repeat_steps(Interp816 *core, uint8_t cycles, uint64_t n);

// Host monotonic time in nanoseconds; 0 when no clock is available.
uint64_t tarvex_host_now_ns();

// Process-wide counters over executed instructions (every core shares them).
uint64_t interp816_insns_total();
uint64_t interp816_cycles_total();
// Per 256-byte page of the opcode address; 0 for an index above $FFFF.
uint64_t interp816_page_insns(uint32_t index);
uint64_t interp816_page_cycles(uint32_t index);
uint32_t interp816_page_count();

// Print the sampled PC profile ("TARVEX_PHASE_MS") and the opcode histogram
// ("TARVEX_INTERP_OPCODE_HIST") to standard error, then clear them.
void interp816_perf_dump();
void interp816_opcode_hist_dump();
// Forgets the profile and histogram switches' cached values, so the next step
// reads them again from the switch table, and restarts the sampling counters.
void interp816_switches_reload();
// Reads the profile and histogram switches where they are unread and sets
// the profiling byte (step_extras) from them, as the first profiled step
// would: a caller that takes steps which never test the byte reads them
// first.
void interp816_switches_read();
