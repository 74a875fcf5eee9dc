// What the interpreter's translation units share (interp816.cpp,
// interp816_step.cpp, interp816_ops_*.cpp, interp816_run*.cpp): the step
// record, bus access, flags, addressing modes, operations, the opcode bodies
// and the multi-step run, all inline. The interpreter is split so that its
// units compile side by side: the single step's two opcode tables, the
// multi-step run's inline leg, and the record's life cycle each build on
// their own, from these same bodies.
//
// The single step's common path (its opcode table for the code view's page
// and the tests before it) is interp816_step_at in interp816.h, which the
// bridge's lean steps call with the PC they hold, so that such a step makes
// one call, the opcode's. interp816.cpp holds the record's life cycle and the
// entries for callers outside a step; interp816_step.cpp the single step's
// two opcode tables (in the code view's page, and fetched), its out-of-line
// steps and the profiling switches, the tables' opcode functions being built
// an eighth of the map per unit (interp816_ops_00.cpp ... _E0.cpp);
// interp816_run.cpp and interp816_run_leg.cpp the multi-step runs (see The
// multi-step run below).
//
// A data read from a page with no view is remembered per slot of address bits
// 12-14 (direct page, stack, PPU, CPU registers and save RAM each keep
// theirs), so a loop that reads low RAM and registers in turn asks the owner
// once per page, and the byte of the latest view read travels with its
// address, so the bridge leaves it on the bus without finding its view. In
// the single step a long-addressed read-only instruction is first tried
// through the views alone and, where a read needs the owner, run again in
// full, and a load's or store's last access that needs the owner ends the
// step (PC, cycles, counts) before its callback, a load handing its value to
// the rest of the operation in an out-of-line tail that the step jumps to,
// so those callbacks keep nothing of the step but its cycles.
//
// Sections, in file order: Process-wide counters and switches; Bus access;
// Flags; Addressing modes; Operations; Interrupts; The opcodes; The single
// step; The multi-step run.
#pragma once

#include "snes/interp816.h"
#include "snes/interp816_ops.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// A sanitized build instruments each inlined body on its own, which takes
// the compiler far too long for 256 bodies in one function: there the
// multi-step run takes each step through the single step's opcode function
// (see run_leg_outlined), and the loads keep one path to their last read (last_rd8).
// GCC names AddressSanitizer with a macro, clang with a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define KVL_INTERP_OUTLINED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVL_INTERP_OUTLINED 1
#endif
#endif

// The bodies' parts (bus access, flags, addressing modes, operations) are
// inlined into every opcode function, so that each one keeps its step in
// registers. A sanitized build leaves the choice to the compiler: forced
// into each of the 256 bodies, twice over (in and out of the code view's
// page), the instrumented parts made the opcode units five times the
// compile and three times the code, most of the sanitized build's time in
// the machine layer.
#if defined(KVL_INTERP_OUTLINED)
#define KVL_INLINE static inline
#else
#define KVL_INLINE static inline __attribute__((always_inline))
#endif

// ---------------------------------------------------------------------------
// Process-wide counters and switches (shared by every core; never run at the
// same time), defined in interp816.cpp and interp816_step.cpp.

// The BRK note on standard error (a few per process).
void interp816_brk_report(const Interp816 *c, uint16_t pc);

// ---------------------------------------------------------------------------
// Bus access.

// What the step in progress keeps in registers while the callbacks run:
// PB's bank and the PC its operands come from, the cycles charged so far,
// and the reads through the views that the record does not show yet.
// No callback reads the core's PC or cycles, so the step stores them back
// once, when it ends; the view reads go to the record before every callback,
// where the owner takes them.
struct Step {
  uint32_t bank;
  uint16_t pc;
  uint8_t cycles;
  uint32_t code_reads;
  uint32_t data_reads;
  uint32_t view_last;
  // Set where the whole instruction lies in the code view's page: its
  // operands are then the bytes after the opcode there, read with no page
  // test. Every instruction fetches its operands before any other bus
  // access, so no callback can move the view first.
  bool in_page = false;
  const uint8_t *code = nullptr;
  // The address of the byte at code: in the page, PB:PC and its next bytes
  // are consecutive 24-bit addresses (no 16-bit wrap before the page ends).
  uint32_t code_at = 0;
  // Set by an immediate operand in such a page: the next read is of the
  // operand at code.
  bool imm = false;
  // Set where the step has not published its opcode's address yet: it does
  // so, op_pc, before any callback.
  bool lazy_pc = false;
  uint32_t op_pc = 0;
  // The register widths and emulation mode where the step's caller knows
  // them for the whole instruction (0 or 1), or -1 where the record says.
  // A known width folds every width test of the body away.
  int8_t m8 = -1;
  int8_t x8 = -1;
  int8_t emu = -1;
  // The byte of the latest view read (at view_last). A step that starts
  // with its opcode read through the code view sets it to the opcode.
  uint8_t view_byte = 0;
  // Set for a try at an instruction that only reads, or whose one access
  // is its store: a read that would go to a callback sets missed instead
  // and yields 0, the operations leave the record alone once missed is set,
  // and a store that the store view would not take sets missed and stores
  // nothing, so the whole try stays in this record and the step is run
  // again in full (read_only_op, store_try_op).
  bool view_only = false;
  bool missed = false;
  // Set for that step again after a store's try: the store view did not
  // take its store, and nothing has called the owner since, so the store
  // goes the owner's way without a second look.
  bool past_store_view = false;
  // Set by a single step whose record the step alone ends (end_pc24 its
  // opcode's address): a load's or store's last access, where it needs the
  // owner, then stores the step's PC and counts before the callback
  // (last set by the operation just before that access; ended once done),
  // so that the callback leaves nothing of the step to keep but its
  // cycles. No callback looks at the PC, the cycles or the counts.
  bool end_at_last = false;
  bool last = false;
  bool ended = false;
  uint32_t end_pc24 = 0;
  // Set where a load's last read or a store's write went to the owner from
  // an out-of-line tail (last_read_tail, last_write_tail), which ran the
  // rest of the operation: the step returns tail_cycles, what the tail
  // returned, so that the tail's call is the step's last act.
  bool tailed = false;
  int tail_cycles = 0;
};

// Whether the try above gave up: its record is then dropped.
KVL_INLINE bool view_missed(const Step &s) { return s.view_only && s.missed; }

KVL_INLINE bool narrow_m(const Interp816 *c, const Step &s) { return s.m8 >= 0 ? s.m8 != 0 : c->m_flag != 0; }
KVL_INLINE bool narrow_x(const Interp816 *c, const Step &s) { return s.x8 >= 0 ? s.x8 != 0 : c->x_flag != 0; }
KVL_INLINE bool emulation(const Interp816 *c, const Step &s) { return s.emu >= 0 ? s.emu != 0 : c->e_flag != 0; }

KVL_INLINE Step step_of(const Interp816 *c) {
  return {(uint32_t)c->PB << 16, c->PC, c->step_cycles, 0, 0, 0};
}

// The latest read's address and byte are left at 0 once shown: the next
// read through a view sets them again, and with nothing kept the compiler
// need not hold them across the callback that follows.
KVL_INLINE void show_view_reads(Interp816 *c, Step &s) {
  if (s.code_reads | s.data_reads) {
    c->code_reads += s.code_reads;
    c->data_reads += s.data_reads;
    c->view_last = s.view_last;
    c->view_byte = s.view_byte;
    s.code_reads = 0;
    s.data_reads = 0;
    s.view_last = 0;
    s.view_byte = 0;
  }
}

// Before any callback: the owner sees the reads and the opcode's address.
KVL_INLINE void before_callback(Interp816 *c, Step &s) {
  show_view_reads(c, s);
  if (s.lazy_pc)
    g_interp816_cur_pc = s.op_pc;
}

// Stores what the step kept back, for a step run outside the opcode table.
KVL_INLINE void step_end(Interp816 *c, Step &s) {
  c->PC = s.pc;
  c->step_cycles = s.cycles;
  show_view_reads(c, s);
}

// Counts a finished instruction and returns its cycles.
KVL_INLINE int count_step(uint8_t cyc, uint32_t pc24) {
  uint32_t page = pc24 >> 8;
  g_interp816_hot.page_counts.insns[page]++;
  g_interp816_hot.page_counts.cycles[page] += cyc;
  return cyc;
}

// Before a callback: where it is the step's last access, the step ends
// first (end_at_last above).
KVL_INLINE void end_before_last_callback(Interp816 *c, Step &s) {
  if (s.end_at_last && s.last && !s.ended) {
    c->PC = s.pc;
    count_step(s.cycles, s.end_pc24);
    s.ended = true;
  }
}

KVL_INLINE uint32_t page_end(uint32_t a) { return a | 0xFFF; }
KVL_INLINE bool in_code_view(const Interp816 *c, uint32_t a) { return page_end(a) == c->code_view_end; }
KVL_INLINE bool in_data_view(const Interp816 *c, uint32_t a) { return page_end(a) == c->data_view_end; }

// A read through a view: counted in reads, its address kept in last and its
// byte in byte (the step's counts, or the record's for the out-of-line
// paths).
KVL_INLINE uint8_t view_read(const uint8_t *view, uint32_t &reads, uint32_t &last, uint8_t &byte,
                             uint32_t a) {
  reads++;
  last = a;
  byte = view[a & 0xFFF];
  return byte;
}

KVL_INLINE uint8_t code_view_read(Interp816 *c, Step &s, uint32_t a) {
  return view_read(c->code_view, s.code_reads, s.view_last, s.view_byte, a);
}

KVL_INLINE uint8_t data_view_read(Interp816 *c, Step &s, uint32_t a) {
  return view_read(c->data_view, s.data_reads, s.view_last, s.view_byte, a);
}

// A data read from a page neither view shows, nor a blind page (its caller
// has tested both): the owner is asked for a view of it, and the read goes
// through the new view or, where there is none, the callback, with the page
// blind from then on. The record shows it at once. The page's end is worked
// out again after the view callback, so that only the address and the core
// wait across it.
static inline __attribute__((noinline)) uint8_t read_other_page(Interp816 *c, uint32_t a) {
  if (const uint8_t *view = c->view_page(c->user, a)) {
    c->data_view = view;
    c->data_view_end = page_end(a);
    c->data_reads++;
    c->view_last = a;
    c->view_byte = view[a & 0xFFF];
    return c->view_byte;
  }
  const uint32_t end = page_end(a);
  c->data_blind_end[interp816_blind_slot(a)] = end;
  c->data_blind_latest = end;
  return c->read(c->user, a);
}

// The callback side of a data read: the step has shown its view reads.
// The blind page read latest is tested first, then the one of its slot.
// (Without a view callback no page is ever blind, so that the callback is
// looked for only where neither test found the page; the owners with views
// read such pages again and again.)
KVL_INLINE uint8_t read_past_views(Interp816 *c, uint32_t a) {
  const uint32_t end = page_end(a);
  if (end != c->data_blind_latest) {
    if (end == c->data_blind_end[interp816_blind_slot(a)])
      c->data_blind_latest = end;
    else if (c->view_page)
      return read_other_page(c, a);
  }
  return c->read(c->user, a);
}

KVL_INLINE uint8_t rd8(Interp816 *c, Step &s, uint32_t a) {
  if (s.imm) {
    s.imm = false;
    s.code_reads++;
    s.view_last = a;
    s.view_byte = *s.code;
    return s.view_byte;
  }
  if (in_code_view(c, a))
    return code_view_read(c, s, a);
  if (in_data_view(c, a))
    return data_view_read(c, s, a);
  if (s.view_only) {
    s.missed = true;
    return 0;
  }
  before_callback(c, s);
  end_before_last_callback(c, s);
  return read_past_views(c, a);
}
// rd8, rd16, wr8 and wr16 end the step before a last access through the
// owner in any case: the tails are only for the optimised build's
// registers, so a sanitized build, where each copy of a tail costs build
// time, leaves them out.
#if defined(KVL_INTERP_OUTLINED)
constexpr bool kLastReadPath = false;
#else
constexpr bool kLastReadPath = true;
#endif

// call(k) with the step's cycles as the constant k::value where they are
// one of a load's or store's usual counts, else with -1. Where the compiler
// knows the cycles (most bodies), the choice folds away.
template <class Call>
KVL_INLINE int with_cycles(uint32_t cycles, Call call) {
  switch (cycles) {
    case 2: return call(std::integral_constant<int, 2>{});
    case 3: return call(std::integral_constant<int, 3>{});
    case 4: return call(std::integral_constant<int, 4>{});
    case 5: return call(std::integral_constant<int, 5>{});
    case 6: return call(std::integral_constant<int, 6>{});
    case 7: return call(std::integral_constant<int, 7>{});
    default: return call(std::integral_constant<int, -1>{});
  }
}

// Whether a load's last read or a store's write that needs the owner goes
// through a tail (last_read_tail, last_write_tail): a single step that ends
// at it (its operation set last, and nothing ended the step before).
KVL_INLINE bool tail_access(const Step &s) {
  return s.end_at_last && !s.view_only && !s.imm && s.last && !s.ended;
}

// The step's end before such a tail: what end_before_last_callback stores,
// the count left to the tail, and what before_callback shows.
KVL_INLINE void end_for_tail(Interp816 *c, Step &s) {
  before_callback(c, s);
  c->PC = s.pc;
  s.ended = true;
  s.tailed = true;
}

// Stores through a store view, in the single step (end_at_last: the
// multi-step run leaves every store to the owner's callbacks, so that its
// inline bodies stay as they were). A store goes there where its page is the
// view's and the owner's gate is open with the code view in its memory: it
// moves the owner's fields the gate names at once and leaves its address and
// byte as the latest view access's. Any other store goes the owner's way,
// which may hand the core the view of its page for the next.
KVL_INLINE bool in_store_view(const Interp816 *c, uint32_t a) {
  if (page_end(a) != c->store_view_end[interp816_blind_slot(a)]) return false;
  return c->code_in_gate && *c->store_gate->open;
}

// The byte at a in its store view (in_store_view holds).
KVL_INLINE uint8_t *store_view_at(const Interp816 *c, uint32_t a) {
  return c->store_view[interp816_blind_slot(a)] + (a & 0xFFF);
}

// What n stores through the view move, the last at last of byte v: the
// owner's fields, and the latest view access, the step's and, where the step
// has no reads to show (which would show it), the record's, so that
// whichever reads the owner takes after it, the step's shown or the
// record's own, leave the store's last.
KVL_INLINE void view_stores_count(Interp816 *c, Step &s, uint32_t n, uint32_t last, uint8_t v) {
  s.view_last = last;
  s.view_byte = v;
  if (!(s.code_reads | s.data_reads)) {
    c->view_last = last;
    c->view_byte = v;
  }
  const Interp816StoreGate *g = c->store_gate;
  *g->counts[0] += n;
  *g->counts[1] += n;
  *g->clocks += (uint64_t)n * g->clocks_each;
  *g->epoch += n;
  *g->last_address = last;
  *g->last_byte = v;
}

// A word's store through the owner, once the step has shown its reads: as
// one word where the owner takes it, else as two bytes, low then high (a
// read-modify-write's high then low).
KVL_INLINE void write_word_to_owner(Interp816 *c, uint32_t lo, uint32_t hi, uint16_t v, bool rmw) {
  if (c->write_word && c->write_word(c->user, lo, hi, v, rmw))
    return;
  if (rmw) {
    c->write(c->user, hi, (uint8_t)(v >> 8));
    c->write(c->user, lo, (uint8_t)v);
  } else {
    c->write(c->user, lo, (uint8_t)v);
    c->write(c->user, hi, (uint8_t)(v >> 8));
  }
}

// A store's write through the owner, out of line as the loads' tails below
// are: the step jumps to it as its last act.
template <int kCycles>
static __attribute__((noinline)) int last_write_tail(Interp816 *c, uint32_t a, uint8_t v, uint32_t cycles,
                                                     uint32_t pc24) {
  const uint32_t n = kCycles >= 0 ? (uint32_t)kCycles : cycles;
  count_step((uint8_t)n, pc24);
  c->write(c->user, a, v);
  return (int)n;
}
template <int kCycles, bool kRmw>
static __attribute__((noinline)) int last_write16_tail(Interp816 *c, uint32_t lo, uint32_t hi, uint16_t v,
                                                       uint32_t cycles, uint32_t pc24) {
  const uint32_t n = kCycles >= 0 ? (uint32_t)kCycles : cycles;
  count_step((uint8_t)n, pc24);
  write_word_to_owner(c, lo, hi, v, kRmw);
  return (int)n;
}

KVL_INLINE void wr8(Interp816 *c, Step &s, uint32_t a, uint8_t v) {
  if (s.end_at_last && !s.past_store_view && in_store_view(c, a)) {
    uint8_t *const at = store_view_at(c, a);
    view_stores_count(c, s, 1, a, v);
    *at = v;
    return;
  }
  if (s.view_only) {
    s.missed = true;
    return;
  }
  if constexpr (kLastReadPath) {
    if (tail_access(s)) {
      end_for_tail(c, s);
      s.tail_cycles = with_cycles(s.cycles, [&](auto k) __attribute__((always_inline)) {
        return last_write_tail<decltype(k)::value>(c, a, v, s.cycles, s.end_pc24);
      });
      return;
    }
  }
  before_callback(c, s);
  end_before_last_callback(c, s);
  c->write(c->user, a, v);
}

// A read the record shows at once, for the out-of-line paths, which the step
// calls after showing its own.
KVL_INLINE uint8_t record_read(Interp816 *c, uint32_t a) {
  if (in_code_view(c, a))
    return view_read(c->code_view, c->code_reads, c->view_last, c->view_byte, a);
  if (in_data_view(c, a))
    return view_read(c->data_view, c->data_reads, c->view_last, c->view_byte, a);
  return read_past_views(c, a);
}

// A word whose low byte neither view shows: the owner's word read, or two
// byte reads.
KVL_INLINE uint16_t word_outside_views(Interp816 *c, uint32_t lo, uint32_t hi) {
  if (c->read_word) {
    uint16_t v;
    if (c->read_word(c->user, lo, hi, &v))
      return v;
  }
  uint8_t l = read_past_views(c, lo);
  return (uint16_t)(l | record_read(c, hi) << 8);
}
static inline __attribute__((noinline)) uint16_t rd16_outside_views(Interp816 *c, uint32_t lo, uint32_t hi) {
  return word_outside_views(c, lo, hi);
}

// A word whose low byte lies in view (counted in reads). A viewed page is
// plain memory: a word there is two byte reads, taken at once where both
// lie in the page. Every mode's high address is the low one plus 1 with the
// mode's 16- or 24-bit wrap, and either wrap starts at a page's last byte:
// below it, the high byte is the next one of the page (lo + 1), and from it
// the high byte lies in another page.
KVL_INLINE uint16_t view_word(Interp816 *c, Step &s, const uint8_t *view, uint32_t &reads, uint32_t lo,
                              uint32_t hi) {
  if ((lo & 0xFFF) == 0xFFF) {
    // A try gives up on such a word (one in 4096), so that it keeps nothing
    // for the high byte's read ready.
    if (s.view_only) {
      s.missed = true;
      return 0;
    }
    uint8_t l = view_read(view, reads, s.view_last, s.view_byte, lo);
    return (uint16_t)(l | rd8(c, s, hi) << 8);
  }
  uint16_t w;
  memcpy(&w, view + (lo & 0xFFF), 2);
  reads += 2;
  s.view_last = lo + 1;
  s.view_byte = (uint8_t)(w >> 8);
  return w;
}

KVL_INLINE uint16_t rd16(Interp816 *c, Step &s, uint32_t lo, uint32_t hi) {
  if (s.imm) {
    s.imm = false;
    s.code_reads += 2;
    s.view_last = hi;
    s.view_byte = s.code[1];
    return (uint16_t)(s.code[0] | s.view_byte << 8);
  }
  const uint32_t end = page_end(lo);
  if (end == c->code_view_end)
    return view_word(c, s, c->code_view, s.code_reads, lo, hi);
  if (end == c->data_view_end)
    return view_word(c, s, c->data_view, s.data_reads, lo, hi);
  if (s.view_only) {
    s.missed = true;
    return 0;
  }
  before_callback(c, s);
  end_before_last_callback(c, s);
  return rd16_outside_views(c, lo, hi);
}

// A load's last read, its value handed to done with the core: where the
// read needs the owner and the step may end before it (end_at_last), the
// step ends first and done runs in a tail of its own (tail_access), so that
// nothing of the step but its cycles waits across the callback. (The core
// is done's argument rather than its capture, so that a tail gets it once.)

// The owner's side of such a read and the rest of the operation, out of
// line: the step jumps to it as its last act (it returns the step's
// cycles), so that the step keeps nothing across the callback and saves no
// register for it. The step has stored its PC and cycles and shown its
// reads (end_for_tail); the tail counts the instruction (opcode at pc24).
// Each is built for the step's cycles as a constant kCycles (with_cycles),
// so that it keeps only the core across the callback, or for cycles as
// given (kCycles -1).
template <int kCycles, class Done>
static __attribute__((noinline)) int last_read_tail(Interp816 *c, uint32_t a, Done done, uint32_t cycles,
                                                    uint32_t pc24) {
  const uint32_t n = kCycles >= 0 ? (uint32_t)kCycles : cycles;
  count_step((uint8_t)n, pc24);
  done(c, read_past_views(c, a));
  return (int)n;
}
template <int kCycles, class Done>
static __attribute__((noinline)) int last_read16_tail(Interp816 *c, uint32_t lo, uint32_t hi, Done done,
                                                      uint32_t cycles, uint32_t pc24) {
  const uint32_t n = kCycles >= 0 ? (uint32_t)kCycles : cycles;
  count_step((uint8_t)n, pc24);
  // The word's read inline: the tail keeps what its fallback to two byte
  // reads needs across the owner's word read, as the call's own function
  // would, and saves the call.
  done(c, word_outside_views(c, lo, hi));
  return (int)n;
}
// A word whose low byte l was read through a view at its page's last byte:
// the high byte, from another page, as rd8 would read it with the step's
// reads shown.
template <int kCycles, class Done>
static __attribute__((noinline)) int last_read_high_tail(Interp816 *c, uint32_t hi, uint8_t l, Done done,
                                                         uint32_t cycles, uint32_t pc24) {
  const uint32_t n = kCycles >= 0 ? (uint32_t)kCycles : cycles;
  count_step((uint8_t)n, pc24);
  done(c, (uint16_t)(l | record_read(c, hi) << 8));
  return (int)n;
}

template <class Done>
KVL_INLINE void last_rd8(Interp816 *c, Step &s, uint32_t a, Done done) {
  if constexpr (kLastReadPath) {
    if (tail_access(s) && !in_code_view(c, a) && !in_data_view(c, a)) {
      end_for_tail(c, s);
      s.tail_cycles = with_cycles(s.cycles, [&](auto k) __attribute__((always_inline)) {
        return last_read_tail<decltype(k)::value>(c, a, done, s.cycles, s.end_pc24);
      });
      return;
    }
  }
  uint8_t v = rd8(c, s, a);
  if (!view_missed(s))
    done(c, v);
}

template <class Done>
KVL_INLINE void last_rd16(Interp816 *c, Step &s, uint32_t lo, uint32_t hi, Done done) {
  if constexpr (kLastReadPath) {
    if (tail_access(s) && page_end(lo) != c->code_view_end && page_end(lo) != c->data_view_end) {
      end_for_tail(c, s);
      s.tail_cycles = with_cycles(s.cycles, [&](auto k) __attribute__((always_inline)) {
        return last_read16_tail<decltype(k)::value>(c, lo, hi, done, s.cycles, s.end_pc24);
      });
      return;
    }
  }
  // A low byte in view at its page's last byte: the high byte may need the
  // owner, so it is read from a tail too (a high byte through a view leaves
  // the record as the step's own end would).
  if constexpr (kLastReadPath) {
    if (tail_access(s) && (lo & 0xFFF) == 0xFFF) {
      const bool code = page_end(lo) == c->code_view_end;
      const uint8_t l = code ? code_view_read(c, s, lo) : data_view_read(c, s, lo);
      end_for_tail(c, s);
      s.tail_cycles = with_cycles(s.cycles, [&](auto k) __attribute__((always_inline)) {
        return last_read_high_tail<decltype(k)::value>(c, hi, l, done, s.cycles, s.end_pc24);
      });
      return;
    }
  }
  uint16_t v = rd16(c, s, lo, hi);
  if (!view_missed(s))
    done(c, v);
}

// Stores write low then high; read-modify-writes high then low.
KVL_INLINE void wr16(Interp816 *c, Step &s, uint32_t lo, uint32_t hi, uint16_t v, bool rmw) {
  // Both bytes in the store view's page (below its last byte, the high one
  // is the next: see view_word), the second's address and byte left last.
  if (s.end_at_last && !s.past_store_view && (lo & 0xFFF) != 0xFFF && in_store_view(c, lo)) {
    uint8_t *const at = store_view_at(c, lo);
    if (rmw)
      view_stores_count(c, s, 2, lo, (uint8_t)v);
    else
      view_stores_count(c, s, 2, lo + 1, (uint8_t)(v >> 8));
    memcpy(at, &v, 2);
    return;
  }
  if (s.view_only) {
    s.missed = true;
    return;
  }
  if constexpr (kLastReadPath) {
    if (tail_access(s)) {
      end_for_tail(c, s);
      s.tail_cycles = with_cycles(s.cycles, [&](auto k) __attribute__((always_inline)) {
        return rmw ? last_write16_tail<decltype(k)::value, true>(c, lo, hi, v, s.cycles, s.end_pc24)
                   : last_write16_tail<decltype(k)::value, false>(c, lo, hi, v, s.cycles, s.end_pc24);
      });
      return;
    }
  }
  before_callback(c, s);
  end_before_last_callback(c, s);
  write_word_to_owner(c, lo, hi, v, rmw);
}

KVL_INLINE void take_prior_code_view(Interp816 *c) {
  // Each view's end and gate byte move as one 8-byte word.
  unsigned char *const at = reinterpret_cast<unsigned char *>(c);
  const uint8_t *prior = c->code_view_prior;
  uint64_t prior_end, end;
  memcpy(&prior_end, at + offsetof(Interp816, code_view_prior_end), 8);
  memcpy(&end, at + offsetof(Interp816, code_view_end), 8);
  c->code_view_prior = c->code_view;
  memcpy(at + offsetof(Interp816, code_view_prior_end), &end, 8);
  c->code_view = prior;
  memcpy(at + offsetof(Interp816, code_view_end), &prior_end, 8);
}

// A program byte from another page than the code view's: the view before,
// a new view, or the callback where the owner has none.
static inline __attribute__((noinline)) uint8_t fetch_outside_view(Interp816 *c, uint32_t a) {
  uint32_t end = page_end(a);
  if (end == c->code_view_prior_end) {
    take_prior_code_view(c);
    return record_read(c, a);
  }
  if (c->view_page && end != c->code_blind_end) {
    if (const uint8_t *view = c->view_page(c->user, a)) {
      c->code_view_prior = c->code_view;
      c->code_view_prior_end = c->code_view_end;
      c->code_view = view;
      c->code_view_end = end;
      c->code_prior_in_gate = c->code_in_gate;
      c->code_in_gate = interp816_code_in_gate(c, view);
      return record_read(c, a);
    }
    c->code_blind_end = end;
  }
  return c->read(c->user, a);
}

KVL_INLINE uint8_t fetch_at(Interp816 *c, Step &s, uint32_t a) {
  if (__builtin_expect(in_code_view(c, a), 1))
    return code_view_read(c, s, a);
  before_callback(c, s);
  return fetch_outside_view(c, a);
}

KVL_INLINE uint8_t fetch8(Interp816 *c, Step &s) {
  if (s.in_page) {
    s.code_reads++;
    s.view_last = s.code_at++;
    s.pc++;
    s.view_byte = *s.code++;
    return s.view_byte;
  }
  uint8_t v = fetch_at(c, s, s.bank | s.pc);
  s.pc++;
  return v;
}

KVL_INLINE uint16_t fetch16(Interp816 *c, Step &s) {
  uint8_t l = fetch8(c, s);
  return (uint16_t)(l | fetch8(c, s) << 8);
}

KVL_INLINE uint32_t fetch24(Interp816 *c, Step &s) {
  // In the page, the three bytes in one load with the byte before them (the
  // opcode's or an earlier operand's, in the view too): a load of the three
  // alone would be two, and the byte after them may lie past the page.
  if (std::endian::native == std::endian::little && s.in_page) {
    uint32_t w;
    memcpy(&w, s.code - 1, 4);
    s.code_reads += 3;
    s.view_last = s.code_at + 2;
    s.view_byte = (uint8_t)(w >> 24);
    s.code += 3;
    s.code_at += 3;
    s.pc = (uint16_t)(s.pc + 3);
    return w >> 8;
  }
  uint16_t w = fetch16(c, s);
  return w | (uint32_t)fetch8(c, s) << 16;
}

// Stack: page-1 wrap in emulation mode, 16-bit wrap otherwise.
KVL_INLINE void push8(Interp816 *c, Step &s, uint8_t v) {
  wr8(c, s, c->S, v);
  c->S = emulation(c, s) ? (uint16_t)(0x0100 | ((c->S - 1) & 0xFF)) : (uint16_t)(c->S - 1);
}

KVL_INLINE uint8_t pull8(Interp816 *c, Step &s) {
  c->S = emulation(c, s) ? (uint16_t)(0x0100 | ((c->S + 1) & 0xFF)) : (uint16_t)(c->S + 1);
  return rd8(c, s, c->S);
}

KVL_INLINE void push16(Interp816 *c, Step &s, uint16_t v) {
  push8(c, s, (uint8_t)(v >> 8));
  push8(c, s, (uint8_t)v);
}

KVL_INLINE uint16_t pull16(Interp816 *c, Step &s) {
  uint8_t l = pull8(c, s);
  return (uint16_t)(l | pull8(c, s) << 8);
}

// ---------------------------------------------------------------------------
// Flags.

// An 8-bit register write: the low byte alone, stored as one byte where the
// host keeps it first, so that the high byte need not be read and merged.
KVL_INLINE void set_low(uint16_t &reg, uint8_t v) {
  if constexpr (std::endian::native == std::endian::little)
    memcpy(&reg, &v, 1);
  else
    reg = (uint16_t)((reg & 0xFF00) | v);
}

KVL_INLINE void zn8(Interp816 *c, uint8_t v) {
  c->z_flag = v == 0;
  c->n_flag = v >> 7;
}

KVL_INLINE void zn16(Interp816 *c, uint16_t v) {
  c->z_flag = v == 0;
  c->n_flag = v >> 15;
}

KVL_INLINE void width_rule(Interp816 *c) {
  if (c->e_flag) {
    c->m_flag = 1;
    c->x_flag = 1;
    c->S = (uint16_t)(0x0100 | (c->S & 0xFF));
  }
  if (c->x_flag) {
    c->X &= 0xFF;
    c->Y &= 0xFF;
  }
}

// The eight flag bytes in record order (C Z V N I D X M) for each P, so
// that unpacking is one copy: eight shifted byte stores come out as one
// long chain of shifts and ORs.
struct FlagBytes {
  uint8_t b[8];
};

static constexpr std::array<FlagBytes, 256> flag_bytes_table() {
  std::array<FlagBytes, 256> t{};
  for (int p = 0; p < 256; p++) {
    const int bit[8] = {0, 1, 6, 7, 2, 3, 4, 5};
    for (int i = 0; i < 8; i++)
      t[p].b[i] = (uint8_t)((p >> bit[i]) & 1);
  }
  return t;
}

static constexpr std::array<FlagBytes, 256> kFlagBytes = flag_bytes_table();

KVL_INLINE void unpack_flags(Interp816 *c, uint8_t p) {
  memcpy(&c->c_flag, kFlagBytes[p].b, 8);
  width_rule(c);
}

// The flags but X and M of a SEP or REP operand.
KVL_INLINE void change_other_flags(Interp816 *c, uint8_t bits, uint8_t to) {
  if (bits & 0x01) c->c_flag = to;
  if (bits & 0x02) c->z_flag = to;
  if (bits & 0x04) c->i_flag = to;
  if (bits & 0x08) c->d_flag = to;
  if (bits & 0x40) c->v_flag = to;
  if (bits & 0x80) c->n_flag = to;
}

// SEP and REP: only the flags the operand names change. Most operands name
// M or X alone, so one test passes over the other six.
KVL_INLINE void change_flags(Interp816 *c, uint8_t bits, uint8_t to) {
  if (__builtin_expect(bits & 0xCF, 0))
    change_other_flags(c, bits, to);
  if (bits & 0x10) c->x_flag = to;
  if (bits & 0x20) c->m_flag = to;
  width_rule(c);
}

// ---------------------------------------------------------------------------
// Addressing modes. Each returns the high address (second byte of a 16-bit
// operand) and stores the low address.

KVL_INLINE uint32_t wrap24(uint32_t a) { return a & 0xFFFFFF; }

KVL_INLINE void dp_cycle(Interp816 *c, Step &s) {
  if (c->D & 0xFF)
    s.cycles++;
}

KVL_INLINE uint32_t adr_imm(Interp816 *c, Step &s, uint32_t *low, bool wide) {
  uint32_t hi;
  if (s.in_page) {
    *low = s.code_at;
    hi = s.code_at + 1;
  } else {
    *low = s.bank | s.pc;
    hi = s.bank | (uint16_t)(s.pc + 1);
  }
  s.imm = s.in_page;
  s.pc = (uint16_t)(s.pc + (wide ? 2 : 1));
  return hi;
}

KVL_INLINE uint32_t adr_dp(Interp816 *c, Step &s, uint32_t *low) {
  uint8_t off = fetch8(c, s);
  dp_cycle(c, s);
  uint16_t a = (uint16_t)(c->D + off);
  *low = a;
  return (uint16_t)(a + 1);
}

KVL_INLINE uint32_t adr_dpi(Interp816 *c, Step &s, uint32_t *low, uint16_t index) {
  uint8_t off = fetch8(c, s);
  dp_cycle(c, s);
  uint16_t a = (uint16_t)(c->D + off + index);
  *low = a;
  return (uint16_t)(a + 1);
}

KVL_INLINE uint32_t adr_sr(Interp816 *c, Step &s, uint32_t *low) {
  uint8_t off = fetch8(c, s);
  uint16_t a = (uint16_t)(c->S + off);
  *low = a;
  return (uint16_t)(a + 1);
}

KVL_INLINE uint32_t adr_abs(Interp816 *c, Step &s, uint32_t *low) {
  uint16_t op = fetch16(c, s);
  uint32_t a = (uint32_t)c->DB << 16 | op;
  *low = a;
  return wrap24(a + 1);
}

KVL_INLINE uint32_t adr_abl(Interp816 *c, Step &s, uint32_t *low) {
  uint32_t a = fetch24(c, s);
  *low = a;
  return wrap24(a + 1);
}

KVL_INLINE uint32_t adr_alx(Interp816 *c, Step &s, uint32_t *low) {
  uint32_t a = wrap24(fetch24(c, s) + c->X);
  *low = a;
  return wrap24(a + 1);
}

KVL_INLINE uint32_t adr_abi(Interp816 *c, Step &s, uint32_t *low, uint16_t index, int write) {
  uint16_t op = fetch16(c, s);
  if (!write && (((op + index) >> 8) != (op >> 8) || !narrow_x(c, s)))
    s.cycles++;
  uint32_t a = wrap24(((uint32_t)c->DB << 16) + op + index);
  *low = a;
  return wrap24(a + 1);
}

// Reads a 16-bit pointer at a direct-page (bank 0) address.
KVL_INLINE uint16_t dp_pointer(Interp816 *c, Step &s, uint16_t a) { return rd16(c, s, a, (uint16_t)(a + 1)); }

KVL_INLINE uint32_t adr_idp(Interp816 *c, Step &s, uint32_t *low) {
  uint8_t off = fetch8(c, s);
  dp_cycle(c, s);
  uint16_t ptr = dp_pointer(c, s, (uint16_t)(c->D + off));
  uint32_t a = (uint32_t)c->DB << 16 | ptr;
  *low = a;
  return wrap24(a + 1);
}

KVL_INLINE uint32_t adr_idx(Interp816 *c, Step &s, uint32_t *low) {
  uint8_t off = fetch8(c, s);
  dp_cycle(c, s);
  uint16_t ptr = dp_pointer(c, s, (uint16_t)(c->D + off + c->X));
  uint32_t a = (uint32_t)c->DB << 16 | ptr;
  *low = a;
  return wrap24(a + 1);
}

KVL_INLINE uint32_t adr_idy(Interp816 *c, Step &s, uint32_t *low, int write) {
  uint8_t off = fetch8(c, s);
  dp_cycle(c, s);
  uint16_t ptr = dp_pointer(c, s, (uint16_t)(c->D + off));
  if (!write && (((ptr + c->Y) >> 8) != (ptr >> 8) || !narrow_x(c, s)))
    s.cycles++;
  uint32_t a = wrap24(((uint32_t)c->DB << 16) + ptr + c->Y);
  *low = a;
  return wrap24(a + 1);
}

KVL_INLINE uint32_t long_pointer(Interp816 *c, Step &s, uint16_t a) {
  uint16_t w = rd16(c, s, a, (uint16_t)(a + 1));
  return w | (uint32_t)rd8(c, s, (uint16_t)(a + 2)) << 16;
}

KVL_INLINE uint32_t adr_idl(Interp816 *c, Step &s, uint32_t *low) {
  uint8_t off = fetch8(c, s);
  dp_cycle(c, s);
  uint32_t a = long_pointer(c, s, (uint16_t)(c->D + off));
  *low = a;
  return wrap24(a + 1);
}

KVL_INLINE uint32_t adr_ily(Interp816 *c, Step &s, uint32_t *low) {
  uint8_t off = fetch8(c, s);
  dp_cycle(c, s);
  uint32_t a = wrap24(long_pointer(c, s, (uint16_t)(c->D + off)) + c->Y);
  *low = a;
  return wrap24(a + 1);
}

KVL_INLINE uint32_t adr_isy(Interp816 *c, Step &s, uint32_t *low) {
  uint8_t off = fetch8(c, s);
  uint16_t ptr = dp_pointer(c, s, (uint16_t)(c->S + off));
  uint32_t a = wrap24(((uint32_t)c->DB << 16) + ptr + c->Y);
  *low = a;
  return wrap24(a + 1);
}

KVL_INLINE uint16_t adr_iax(Interp816 *c, Step &s) {
  uint16_t op = fetch16(c, s);
  uint16_t a = (uint16_t)(op + c->X);
  return rd16(c, s, s.bank | a, s.bank | (uint16_t)(a + 1));
}

// ---------------------------------------------------------------------------
// Operations.

KVL_INLINE void op_lda(Interp816 *c, Step &s, uint32_t lo, uint32_t hi) {
  s.last = true;
  if (narrow_m(c, s)) {
    last_rd8(c, s, lo, [](Interp816 *c, uint8_t v) {
      set_low(c->A, v);
      zn8(c, v);
    });
  } else {
    s.cycles++;
    last_rd16(c, s, lo, hi, [](Interp816 *c, uint16_t v) {
      c->A = v;
      zn16(c, v);
    });
  }
}

KVL_INLINE void load_index(Interp816 *c, Step &s, uint16_t *reg, uint32_t lo, uint32_t hi) {
  s.last = true;
  if (narrow_x(c, s)) {
    last_rd8(c, s, lo, [reg](Interp816 *c, uint8_t v) {
      *reg = v;
      zn8(c, v);
    });
  } else {
    s.cycles++;
    last_rd16(c, s, lo, hi, [reg](Interp816 *c, uint16_t v) {
      *reg = v;
      zn16(c, v);
    });
  }
}

KVL_INLINE void store_acc(Interp816 *c, Step &s, uint16_t v, uint32_t lo, uint32_t hi) {
  s.last = true;
  if (narrow_m(c, s)) {
    wr8(c, s, lo, (uint8_t)v);
  } else {
    s.cycles++;
    wr16(c, s, lo, hi, v, false);
  }
}

KVL_INLINE void store_index(Interp816 *c, Step &s, uint16_t v, uint32_t lo, uint32_t hi) {
  s.last = true;
  if (narrow_x(c, s)) {
    wr8(c, s, lo, (uint8_t)v);
  } else {
    s.cycles++;
    wr16(c, s, lo, hi, v, false);
  }
}

enum LogicOp { kLogicAnd, kLogicOra, kLogicEor };

KVL_INLINE void op_logic(Interp816 *c, Step &s, uint32_t lo, uint32_t hi, LogicOp op) {
  s.last = true;
  if (narrow_m(c, s)) {
    last_rd8(c, s, lo, [op](Interp816 *c, uint8_t v) {
      uint8_t a = (uint8_t)c->A;
      uint8_t r = op == kLogicAnd ? (uint8_t)(a & v) : op == kLogicOra ? (uint8_t)(a | v) : (uint8_t)(a ^ v);
      set_low(c->A, r);
      zn8(c, r);
    });
  } else {
    s.cycles++;
    last_rd16(c, s, lo, hi, [op](Interp816 *c, uint16_t v) {
      uint16_t r = op == kLogicAnd ? (uint16_t)(c->A & v)
                   : op == kLogicOra ? (uint16_t)(c->A | v)
                                     : (uint16_t)(c->A ^ v);
      c->A = r;
      zn16(c, r);
    });
  }
}

KVL_INLINE void op_bit(Interp816 *c, Step &s, uint32_t lo, uint32_t hi) {
  s.last = true;
  if (narrow_m(c, s)) {
    last_rd8(c, s, lo, [](Interp816 *c, uint8_t v) {
      c->z_flag = (v & (uint8_t)c->A) == 0;
      c->n_flag = v >> 7;
      c->v_flag = (v >> 6) & 1;
    });
  } else {
    s.cycles++;
    last_rd16(c, s, lo, hi, [](Interp816 *c, uint16_t v) {
      c->z_flag = (v & c->A) == 0;
      c->n_flag = v >> 15;
      c->v_flag = (v >> 14) & 1;
    });
  }
}

KVL_INLINE void compare(Interp816 *c, Step &s, uint16_t reg, bool narrow, uint32_t lo, uint32_t hi) {
  s.last = true;
  if (narrow) {
    uint8_t r = (uint8_t)reg;
    last_rd8(c, s, lo, [r](Interp816 *c, uint8_t v) {
      c->c_flag = r >= v;
      c->z_flag = r == v;
      c->n_flag = (uint8_t)(r - v) >> 7;
    });
  } else {
    s.cycles++;
    last_rd16(c, s, lo, hi, [reg](Interp816 *c, uint16_t v) {
      c->c_flag = reg >= v;
      c->z_flag = reg == v;
      c->n_flag = (uint16_t)(reg - v) >> 15;
    });
  }
}

// Decimal-mode ADC and SBC, out of line: the game seldom sets D, and their
// digit arithmetic would crowd the binary forms' registers. Each sets V and
// C and returns the sum; w is the subtrahend's complement for SBC.
static inline __attribute__((noinline)) int adc_decimal8(Interp816 *c, int a, int v) {
  int p = (a & 0x0F) + (v & 0x0F) + c->c_flag;
  if (p >= 0x0A)
    p = ((p + 0x06) & 0x0F) + 0x10;
  int r = (a & 0xF0) + (v & 0xF0) + p;
  c->v_flag = ((~(a ^ v)) & (v ^ r) & 0x80) ? 1 : 0;
  if (r > 0x9F)
    r += 0x60;
  c->c_flag = r > 0xFF;
  return r;
}

static inline __attribute__((noinline)) int adc_decimal16(Interp816 *c, int a, int v) {
  int p = (a & 0x000F) + (v & 0x000F) + c->c_flag;
  if (p >= 0x000A)
    p = ((p + 0x0006) & 0x000F) + 0x0010;
  p = (a & 0x00F0) + (v & 0x00F0) + p;
  if (p >= 0x00A0)
    p = ((p + 0x0060) & 0x00FF) + 0x0100;
  p = (a & 0x0F00) + (v & 0x0F00) + p;
  if (p >= 0x0A00)
    p = ((p + 0x0600) & 0x0FFF) + 0x1000;
  int r = (a & 0xF000) + (v & 0xF000) + p;
  c->v_flag = ((~(a ^ v)) & (v ^ r) & 0x8000) ? 1 : 0;
  if (r > 0x9FFF)
    r += 0x6000;
  c->c_flag = r > 0xFFFF;
  return r;
}

static inline __attribute__((noinline)) int sbc_decimal8(Interp816 *c, int a, int w) {
  int p = (a & 0x0F) + (w & 0x0F) + c->c_flag;
  if (p <= 0x0F)
    p = (p - 0x06) & (p <= 0x05 ? 0x0F : 0x1F);
  int r = (a & 0xF0) + (w & 0xF0) + p;
  c->v_flag = ((~(a ^ w)) & (w ^ r) & 0x80) ? 1 : 0;
  if (r < 0x100)
    r -= 0x60;
  c->c_flag = r > 0xFF;
  return r;
}

static inline __attribute__((noinline)) int sbc_decimal16(Interp816 *c, int a, int w) {
  int p = (a & 0x000F) + (w & 0x000F) + c->c_flag;
  if (p <= 0x000F)
    p = (p - 0x0006) & (p <= 0x0005 ? 0x000F : 0x001F);
  p = (a & 0x00F0) + (w & 0x00F0) + p;
  if (p <= 0x00FF)
    p = (p - 0x0060) & (p <= 0x005F ? 0x00FF : 0x01FF);
  p = (a & 0x0F00) + (w & 0x0F00) + p;
  if (p <= 0x0FFF)
    p = (p - 0x0600) & (p <= 0x05FF ? 0x0FFF : 0x1FFF);
  int r = (a & 0xF000) + (w & 0xF000) + p;
  c->v_flag = ((~(a ^ w)) & (w ^ r) & 0x8000) ? 1 : 0;
  if (r < 0x10000)
    r -= 0x6000;
  c->c_flag = r > 0xFFFF;
  return r;
}

// The binary sum and its V and C; SBC adds the complement.
KVL_INLINE int add_binary(Interp816 *c, int a, int v, int top) {
  int r = a + v + c->c_flag;
  c->v_flag = ((~(a ^ v)) & (v ^ r) & top) ? 1 : 0;
  c->c_flag = r > (top << 1) - 1;
  return r;
}

KVL_INLINE void op_adc(Interp816 *c, Step &s, uint32_t lo, uint32_t hi) {
  s.last = true;
  if (narrow_m(c, s)) {
    int a = c->A & 0xFF;
    last_rd8(c, s, lo, [a](Interp816 *c, int v) {
      int r = c->d_flag ? adc_decimal8(c, a, v) : add_binary(c, a, v, 0x80);
      set_low(c->A, (uint8_t)r);
      zn8(c, (uint8_t)r);
    });
  } else {
    s.cycles++;
    int a = c->A;
    last_rd16(c, s, lo, hi, [a](Interp816 *c, int v) {
      int r = c->d_flag ? adc_decimal16(c, a, v) : add_binary(c, a, v, 0x8000);
      c->A = (uint16_t)r;
      zn16(c, c->A);
    });
  }
}

KVL_INLINE void op_sbc(Interp816 *c, Step &s, uint32_t lo, uint32_t hi) {
  s.last = true;
  if (narrow_m(c, s)) {
    int a = c->A & 0xFF;
    last_rd8(c, s, lo, [a](Interp816 *c, int v) {
      int w = v ^ 0xFF;
      int r = c->d_flag ? sbc_decimal8(c, a, w) : add_binary(c, a, w, 0x80);
      set_low(c->A, (uint8_t)r);
      zn8(c, (uint8_t)r);
    });
  } else {
    s.cycles++;
    int a = c->A;
    last_rd16(c, s, lo, hi, [a](Interp816 *c, int v) {
      int w = v ^ 0xFFFF;
      int r = c->d_flag ? sbc_decimal16(c, a, w) : add_binary(c, a, w, 0x8000);
      c->A = (uint16_t)r;
      zn16(c, c->A);
    });
  }
}

// Read-modify-write on memory.
enum RmwOp { kRmwTsb, kRmwTrb, kRmwAsl, kRmwLsr, kRmwRol, kRmwRor, kRmwInc, kRmwDec };

KVL_INLINE void op_rmw(Interp816 *c, Step &s, uint32_t lo, uint32_t hi, RmwOp op) {
  if (narrow_m(c, s)) {
    uint8_t v = rd8(c, s, lo);
    uint8_t a = (uint8_t)c->A;
    uint8_t r;
    switch (op) {
      case kRmwTsb: c->z_flag = (v & a) == 0; wr8(c, s, lo, (uint8_t)(v | a)); return;
      case kRmwTrb: c->z_flag = (v & a) == 0; wr8(c, s, lo, (uint8_t)(v & ~a)); return;
      case kRmwAsl: c->c_flag = v >> 7; r = (uint8_t)(v << 1); break;
      case kRmwLsr: c->c_flag = v & 1; r = (uint8_t)(v >> 1); break;
      case kRmwRol: r = (uint8_t)(v << 1 | c->c_flag); c->c_flag = v >> 7; break;
      case kRmwRor: r = (uint8_t)(c->c_flag << 7 | v >> 1); c->c_flag = v & 1; break;
      case kRmwInc: r = (uint8_t)(v + 1); break;
      default: r = (uint8_t)(v - 1); break;
    }
    zn8(c, r);
    wr8(c, s, lo, r);
  } else {
    s.cycles += 2;
    uint16_t v = rd16(c, s, lo, hi);
    uint16_t r;
    switch (op) {
      case kRmwTsb: c->z_flag = (v & c->A) == 0; wr16(c, s, lo, hi, (uint16_t)(v | c->A), true); return;
      case kRmwTrb: c->z_flag = (v & c->A) == 0; wr16(c, s, lo, hi, (uint16_t)(v & ~c->A), true); return;
      case kRmwAsl: c->c_flag = v >> 15; r = (uint16_t)(v << 1); break;
      case kRmwLsr: c->c_flag = v & 1; r = (uint16_t)(v >> 1); break;
      case kRmwRol: r = (uint16_t)(v << 1 | c->c_flag); c->c_flag = v >> 15; break;
      case kRmwRor: r = (uint16_t)(c->c_flag << 15 | v >> 1); c->c_flag = v & 1; break;
      case kRmwInc: r = (uint16_t)(v + 1); break;
      default: r = (uint16_t)(v - 1); break;
    }
    zn16(c, r);
    wr16(c, s, lo, hi, r, true);
  }
}

// ---------------------------------------------------------------------------
// Interrupts. NMI, IRQ, COP and BRK all build the same four-byte frame
// (PB, PC high, PC low, P) so that RTI, which always pulls four bytes, returns
// correctly in either mode.

KVL_INLINE void push_frame(Interp816 *c, Step &s, uint16_t pc) {
  push8(c, s, c->PB);
  push8(c, s, (uint8_t)(pc >> 8));
  push8(c, s, (uint8_t)pc);
  push8(c, s, interp816_getFlags(c));
}

// Returns the new PC.
KVL_INLINE uint16_t vector_to(Interp816 *c, Step &s, uint16_t vec) {
  c->PB = 0;
  c->i_flag = 1;
  c->d_flag = 0;
  return rd16(c, s, vec, (uint32_t)vec + 1);
}

// ---------------------------------------------------------------------------
// The opcodes.

KVL_INLINE void branch_if(Interp816 *c, Step &s, bool take) {
  int8_t off = (int8_t)fetch8(c, s);
  if (take) {
    s.pc = (uint16_t)(s.pc + off);
    s.cycles++;
  }
}

KVL_INLINE void block_move(Interp816 *c, Step &s, int step) {
  uint8_t dst = fetch8(c, s);
  uint8_t src = fetch8(c, s);
  c->DB = dst;
  uint8_t v = rd8(c, s, (uint32_t)src << 16 | c->X);
  wr8(c, s, (uint32_t)dst << 16 | c->Y, v);
  c->X = (uint16_t)(c->X + step);
  c->Y = (uint16_t)(c->Y + step);
  if (narrow_x(c, s)) {
    c->X &= 0xFF;
    c->Y &= 0xFF;
  }
  c->A--;
  if (c->A != 0xFFFF)
    s.pc = (uint16_t)(s.pc - 3);
}

KVL_INLINE void transfer_to_acc(Interp816 *c, const Step &s, uint16_t v) {
  if (narrow_m(c, s)) {
    set_low(c->A, (uint8_t)v);
    zn8(c, (uint8_t)v);
  } else {
    c->A = v;
    zn16(c, v);
  }
}

KVL_INLINE void transfer_to_index(Interp816 *c, const Step &s, uint16_t *reg, uint16_t v) {
  if (narrow_x(c, s)) {
    *reg = v & 0xFF;
    zn8(c, (uint8_t)v);
  } else {
    *reg = v;
    zn16(c, v);
  }
}

KVL_INLINE void step_index(Interp816 *c, const Step &s, uint16_t *reg, int delta) {
  if (narrow_x(c, s)) {
    *reg = (uint16_t)((*reg + delta) & 0xFF);
    zn8(c, (uint8_t)*reg);
  } else {
    *reg = (uint16_t)(*reg + delta);
    zn16(c, *reg);
  }
}

// Accumulator shifts and INC A / DEC A.
KVL_INLINE void acc_op(Interp816 *c, const Step &s, RmwOp op) {
  if (narrow_m(c, s)) {
    uint8_t v = (uint8_t)c->A;
    uint8_t r;
    switch (op) {
      case kRmwAsl: c->c_flag = v >> 7; r = (uint8_t)(v << 1); break;
      case kRmwLsr: c->c_flag = v & 1; r = (uint8_t)(v >> 1); break;
      case kRmwRol: r = (uint8_t)(v << 1 | c->c_flag); c->c_flag = v >> 7; break;
      case kRmwRor: r = (uint8_t)(c->c_flag << 7 | v >> 1); c->c_flag = v & 1; break;
      case kRmwInc: r = (uint8_t)(v + 1); break;
      default: r = (uint8_t)(v - 1); break;
    }
    set_low(c->A, r);
    zn8(c, r);
  } else {
    uint16_t v = c->A;
    uint16_t r;
    switch (op) {
      case kRmwAsl: c->c_flag = v >> 15; r = (uint16_t)(v << 1); break;
      case kRmwLsr: c->c_flag = v & 1; r = (uint16_t)(v >> 1); break;
      case kRmwRol: r = (uint16_t)(v << 1 | c->c_flag); c->c_flag = v >> 15; break;
      case kRmwRor: r = (uint16_t)(c->c_flag << 15 | v >> 1); c->c_flag = v & 1; break;
      case kRmwInc: r = (uint16_t)(v + 1); break;
      default: r = (uint16_t)(v - 1); break;
    }
    c->A = r;
    zn16(c, r);
  }
}

// The body of opcode kOp, chosen at compile time.
#define KVL_OP(op) if constexpr (kOp == (op))

// One body per addressing mode of the seven read families (ORA AND EOR ADC
// LDA CMP SBC), in the column pattern of the opcode map.
#define KVL_READ_FAMILY(base, OP) \
  KVL_OP((base) + 0x01) { hi = adr_idx(c, s, &lo); OP; }                  \
  KVL_OP((base) + 0x03) { hi = adr_sr(c, s, &lo); OP; }                   \
  KVL_OP((base) + 0x05) { hi = adr_dp(c, s, &lo); OP; }                   \
  KVL_OP((base) + 0x07) { hi = adr_idl(c, s, &lo); OP; }                  \
  KVL_OP((base) + 0x09) { hi = adr_imm(c, s, &lo, !narrow_m(c, s)); OP; }      \
  KVL_OP((base) + 0x0D) { hi = adr_abs(c, s, &lo); OP; }                  \
  KVL_OP((base) + 0x0F) { hi = adr_abl(c, s, &lo); OP; }                  \
  KVL_OP((base) + 0x11) { hi = adr_idy(c, s, &lo, 0); OP; }               \
  KVL_OP((base) + 0x12) { hi = adr_idp(c, s, &lo); OP; }                  \
  KVL_OP((base) + 0x13) { hi = adr_isy(c, s, &lo); OP; }                  \
  KVL_OP((base) + 0x15) { hi = adr_dpi(c, s, &lo, c->X); OP; }            \
  KVL_OP((base) + 0x17) { hi = adr_ily(c, s, &lo); OP; }                  \
  KVL_OP((base) + 0x19) { hi = adr_abi(c, s, &lo, c->Y, 0); OP; }         \
  KVL_OP((base) + 0x1D) { hi = adr_abi(c, s, &lo, c->X, 0); OP; }         \
  KVL_OP((base) + 0x1F) { hi = adr_alx(c, s, &lo); OP; }

// The four memory forms of a shift or INC/DEC column: dp, abs, dp,X, abs,X.
#define KVL_RMW_FAMILY(dp_op, KIND)                                              \
  KVL_OP((dp_op)) { hi = adr_dp(c, s, &lo); op_rmw(c, s, lo, hi, KIND); }             \
  KVL_OP((dp_op) + 0x08) { hi = adr_abs(c, s, &lo); op_rmw(c, s, lo, hi, KIND); }     \
  KVL_OP((dp_op) + 0x10) { hi = adr_dpi(c, s, &lo, c->X); op_rmw(c, s, lo, hi, KIND); } \
  KVL_OP((dp_op) + 0x18) { hi = adr_abi(c, s, &lo, c->X, 1); op_rmw(c, s, lo, hi, KIND); }

template <int kOp>
KVL_INLINE void execute(Interp816 *c, Step &s) {
  [[maybe_unused]] uint32_t lo, hi;
  KVL_READ_FAMILY(0x00, op_logic(c, s, lo, hi, kLogicOra))
  KVL_READ_FAMILY(0x20, op_logic(c, s, lo, hi, kLogicAnd))
  KVL_READ_FAMILY(0x40, op_logic(c, s, lo, hi, kLogicEor))
  KVL_READ_FAMILY(0x60, op_adc(c, s, lo, hi))
  KVL_READ_FAMILY(0xA0, op_lda(c, s, lo, hi))
  KVL_READ_FAMILY(0xC0, compare(c, s, c->A, narrow_m(c, s), lo, hi))
  KVL_READ_FAMILY(0xE0, op_sbc(c, s, lo, hi))

  // STA: the read family's pattern without immediate; indexed forms are
  // writes (no index cycle).
  KVL_OP(0x81) { hi = adr_idx(c, s, &lo); store_acc(c, s, c->A, lo, hi); }
  KVL_OP(0x83) { hi = adr_sr(c, s, &lo); store_acc(c, s, c->A, lo, hi); }
  KVL_OP(0x85) { hi = adr_dp(c, s, &lo); store_acc(c, s, c->A, lo, hi); }
  KVL_OP(0x87) { hi = adr_idl(c, s, &lo); store_acc(c, s, c->A, lo, hi); }
  KVL_OP(0x8D) { hi = adr_abs(c, s, &lo); store_acc(c, s, c->A, lo, hi); }
  KVL_OP(0x8F) { hi = adr_abl(c, s, &lo); store_acc(c, s, c->A, lo, hi); }
  KVL_OP(0x91) { hi = adr_idy(c, s, &lo, 1); store_acc(c, s, c->A, lo, hi); }
  KVL_OP(0x92) { hi = adr_idp(c, s, &lo); store_acc(c, s, c->A, lo, hi); }
  KVL_OP(0x93) { hi = adr_isy(c, s, &lo); store_acc(c, s, c->A, lo, hi); }
  KVL_OP(0x95) { hi = adr_dpi(c, s, &lo, c->X); store_acc(c, s, c->A, lo, hi); }
  KVL_OP(0x97) { hi = adr_ily(c, s, &lo); store_acc(c, s, c->A, lo, hi); }
  KVL_OP(0x99) { hi = adr_abi(c, s, &lo, c->Y, 1); store_acc(c, s, c->A, lo, hi); }
  KVL_OP(0x9D) { hi = adr_abi(c, s, &lo, c->X, 1); store_acc(c, s, c->A, lo, hi); }
  KVL_OP(0x9F) { hi = adr_alx(c, s, &lo); store_acc(c, s, c->A, lo, hi); }

  // LDX, LDY.
  KVL_OP(0xA2) { hi = adr_imm(c, s, &lo, !narrow_x(c, s)); load_index(c, s, &c->X, lo, hi); }
  KVL_OP(0xA6) { hi = adr_dp(c, s, &lo); load_index(c, s, &c->X, lo, hi); }
  KVL_OP(0xAE) { hi = adr_abs(c, s, &lo); load_index(c, s, &c->X, lo, hi); }
  KVL_OP(0xB6) { hi = adr_dpi(c, s, &lo, c->Y); load_index(c, s, &c->X, lo, hi); }
  KVL_OP(0xBE) { hi = adr_abi(c, s, &lo, c->Y, 0); load_index(c, s, &c->X, lo, hi); }
  KVL_OP(0xA0) { hi = adr_imm(c, s, &lo, !narrow_x(c, s)); load_index(c, s, &c->Y, lo, hi); }
  KVL_OP(0xA4) { hi = adr_dp(c, s, &lo); load_index(c, s, &c->Y, lo, hi); }
  KVL_OP(0xAC) { hi = adr_abs(c, s, &lo); load_index(c, s, &c->Y, lo, hi); }
  KVL_OP(0xB4) { hi = adr_dpi(c, s, &lo, c->X); load_index(c, s, &c->Y, lo, hi); }
  KVL_OP(0xBC) { hi = adr_abi(c, s, &lo, c->X, 0); load_index(c, s, &c->Y, lo, hi); }

  // STX, STY, STZ.
  KVL_OP(0x86) { hi = adr_dp(c, s, &lo); store_index(c, s, c->X, lo, hi); }
  KVL_OP(0x8E) { hi = adr_abs(c, s, &lo); store_index(c, s, c->X, lo, hi); }
  KVL_OP(0x96) { hi = adr_dpi(c, s, &lo, c->Y); store_index(c, s, c->X, lo, hi); }
  KVL_OP(0x84) { hi = adr_dp(c, s, &lo); store_index(c, s, c->Y, lo, hi); }
  KVL_OP(0x8C) { hi = adr_abs(c, s, &lo); store_index(c, s, c->Y, lo, hi); }
  KVL_OP(0x94) { hi = adr_dpi(c, s, &lo, c->X); store_index(c, s, c->Y, lo, hi); }
  KVL_OP(0x64) { hi = adr_dp(c, s, &lo); store_acc(c, s, 0, lo, hi); }
  KVL_OP(0x74) { hi = adr_dpi(c, s, &lo, c->X); store_acc(c, s, 0, lo, hi); }
  KVL_OP(0x9C) { hi = adr_abs(c, s, &lo); store_acc(c, s, 0, lo, hi); }
  KVL_OP(0x9E) { hi = adr_abi(c, s, &lo, c->X, 1); store_acc(c, s, 0, lo, hi); }

  // CPX, CPY.
  KVL_OP(0xE0) { hi = adr_imm(c, s, &lo, !narrow_x(c, s)); compare(c, s, c->X, narrow_x(c, s), lo, hi); }
  KVL_OP(0xE4) { hi = adr_dp(c, s, &lo); compare(c, s, c->X, narrow_x(c, s), lo, hi); }
  KVL_OP(0xEC) { hi = adr_abs(c, s, &lo); compare(c, s, c->X, narrow_x(c, s), lo, hi); }
  KVL_OP(0xC0) { hi = adr_imm(c, s, &lo, !narrow_x(c, s)); compare(c, s, c->Y, narrow_x(c, s), lo, hi); }
  KVL_OP(0xC4) { hi = adr_dp(c, s, &lo); compare(c, s, c->Y, narrow_x(c, s), lo, hi); }
  KVL_OP(0xCC) { hi = adr_abs(c, s, &lo); compare(c, s, c->Y, narrow_x(c, s), lo, hi); }

  // BIT.
  KVL_OP(0x24) { hi = adr_dp(c, s, &lo); op_bit(c, s, lo, hi); }
  KVL_OP(0x2C) { hi = adr_abs(c, s, &lo); op_bit(c, s, lo, hi); }
  KVL_OP(0x34) { hi = adr_dpi(c, s, &lo, c->X); op_bit(c, s, lo, hi); }
  KVL_OP(0x3C) { hi = adr_abi(c, s, &lo, c->X, 0); op_bit(c, s, lo, hi); }
  if constexpr (kOp == 0x89) {  // immediate: Z only
    hi = adr_imm(c, s, &lo, !narrow_m(c, s));
    if (narrow_m(c, s)) {
      c->z_flag = (rd8(c, s, lo) & (uint8_t)c->A) == 0;
    } else {
      s.cycles++;
      c->z_flag = (rd16(c, s, lo, hi) & c->A) == 0;
    }
  }

  // TSB, TRB.
  KVL_OP(0x04) { hi = adr_dp(c, s, &lo); op_rmw(c, s, lo, hi, kRmwTsb); }
  KVL_OP(0x0C) { hi = adr_abs(c, s, &lo); op_rmw(c, s, lo, hi, kRmwTsb); }
  KVL_OP(0x14) { hi = adr_dp(c, s, &lo); op_rmw(c, s, lo, hi, kRmwTrb); }
  KVL_OP(0x1C) { hi = adr_abs(c, s, &lo); op_rmw(c, s, lo, hi, kRmwTrb); }

  // Shifts, rotates, INC, DEC on memory.
  KVL_RMW_FAMILY(0x06, kRmwAsl)
  KVL_RMW_FAMILY(0x26, kRmwRol)
  KVL_RMW_FAMILY(0x46, kRmwLsr)
  KVL_RMW_FAMILY(0x66, kRmwRor)
  KVL_RMW_FAMILY(0xC6, kRmwDec)
  KVL_RMW_FAMILY(0xE6, kRmwInc)

  // Accumulator forms and index steps.
  KVL_OP(0x0A) { acc_op(c, s, kRmwAsl); }
  KVL_OP(0x2A) { acc_op(c, s, kRmwRol); }
  KVL_OP(0x4A) { acc_op(c, s, kRmwLsr); }
  KVL_OP(0x6A) { acc_op(c, s, kRmwRor); }
  KVL_OP(0x1A) { acc_op(c, s, kRmwInc); }
  KVL_OP(0x3A) { acc_op(c, s, kRmwDec); }
  KVL_OP(0xE8) { step_index(c, s, &c->X, 1); }
  KVL_OP(0xC8) { step_index(c, s, &c->Y, 1); }
  KVL_OP(0xCA) { step_index(c, s, &c->X, -1); }
  KVL_OP(0x88) { step_index(c, s, &c->Y, -1); }

  // Branches.
  KVL_OP(0x10) { branch_if(c, s, !c->n_flag); }
  KVL_OP(0x30) { branch_if(c, s, c->n_flag); }
  KVL_OP(0x50) { branch_if(c, s, !c->v_flag); }
  KVL_OP(0x70) { branch_if(c, s, c->v_flag); }
  KVL_OP(0x90) { branch_if(c, s, !c->c_flag); }
  KVL_OP(0xB0) { branch_if(c, s, c->c_flag); }
  KVL_OP(0xD0) { branch_if(c, s, !c->z_flag); }
  KVL_OP(0xF0) { branch_if(c, s, c->z_flag); }
  if constexpr (kOp == 0x80) {
    int8_t off = (int8_t)fetch8(c, s);
    s.pc = (uint16_t)(s.pc + off);
  }
  if constexpr (kOp == 0x82) {
    uint16_t off = fetch16(c, s);
    s.pc = (uint16_t)(s.pc + off);
  }

  // Jumps and calls.
  KVL_OP(0x4C) { s.pc = fetch16(c, s); }
  if constexpr (kOp == 0x5C) {
    uint32_t t = fetch24(c, s);
    s.pc = (uint16_t)t;
    c->PB = (uint8_t)(t >> 16);
  }
  if constexpr (kOp == 0x6C) {
    uint16_t a = fetch16(c, s);
    s.pc = rd16(c, s, a, (uint16_t)(a + 1));
  }
  KVL_OP(0x7C) { s.pc = adr_iax(c, s); }
  if constexpr (kOp == 0xDC) {
    uint16_t a = fetch16(c, s);
    uint32_t t = long_pointer(c, s, a);
    s.pc = (uint16_t)t;
    c->PB = (uint8_t)(t >> 16);
  }
  if constexpr (kOp == 0x20) {
    uint16_t t = fetch16(c, s);
    push16(c, s, (uint16_t)(s.pc - 1));
    s.pc = t;
  }
  if constexpr (kOp == 0xFC) {
    uint16_t t = adr_iax(c, s);
    push16(c, s, (uint16_t)(s.pc - 1));
    s.pc = t;
  }
  if constexpr (kOp == 0x22) {
    uint32_t t = fetch24(c, s);
    push8(c, s, c->PB);
    push16(c, s, (uint16_t)(s.pc - 1));
    s.pc = (uint16_t)t;
    c->PB = (uint8_t)(t >> 16);
  }
  KVL_OP(0x60) { s.pc = (uint16_t)(pull16(c, s) + 1); }
  if constexpr (kOp == 0x6B) {
    s.pc = (uint16_t)(pull16(c, s) + 1);
    c->PB = pull8(c, s);
  }
  if constexpr (kOp == 0x40) {
    unpack_flags(c, pull8(c, s));
    s.cycles++;
    s.pc = pull16(c, s);
    c->PB = pull8(c, s);
  }

  // Flags.
  KVL_OP(0x18) { c->c_flag = 0; }
  KVL_OP(0x38) { c->c_flag = 1; }
  KVL_OP(0x58) { c->i_flag = 0; }
  KVL_OP(0x78) { c->i_flag = 1; }
  KVL_OP(0xB8) { c->v_flag = 0; }
  KVL_OP(0xD8) { c->d_flag = 0; }
  KVL_OP(0xF8) { c->d_flag = 1; }
  if constexpr (kOp == 0xC2) {
    change_flags(c, fetch8(c, s), 0);
  }
  if constexpr (kOp == 0xE2) {
    change_flags(c, fetch8(c, s), 1);
  }
  if constexpr (kOp == 0xFB) {
    uint8_t t = c->c_flag;
    c->c_flag = c->e_flag;
    c->e_flag = t;
    width_rule(c);
  }

  // Transfers.
  KVL_OP(0xAA) { transfer_to_index(c, s, &c->X, c->A); }
  KVL_OP(0xA8) { transfer_to_index(c, s, &c->Y, c->A); }
  KVL_OP(0x8A) { transfer_to_acc(c, s, c->X); }
  KVL_OP(0x98) { transfer_to_acc(c, s, c->Y); }
  KVL_OP(0x9B) { transfer_to_index(c, s, &c->Y, c->X); }
  KVL_OP(0xBB) { transfer_to_index(c, s, &c->X, c->Y); }
  KVL_OP(0xBA) { transfer_to_index(c, s, &c->X, c->S); }
  // TXS: all 16 bits, in emulation mode too.
  KVL_OP(0x9A) { c->S = c->X; }
  KVL_OP(0x1B) { c->S = c->A; }
  KVL_OP(0x5B) { c->D = c->A; zn16(c, c->D); }
  KVL_OP(0x7B) { c->A = c->D; zn16(c, c->A); }
  KVL_OP(0x3B) { c->A = c->S; zn16(c, c->A); }
  if constexpr (kOp == 0xEB) {
    c->A = (uint16_t)(c->A >> 8 | c->A << 8);
    zn8(c, (uint8_t)c->A);
  }

  // Stack.
  if constexpr (kOp == 0x48) {
    if (narrow_m(c, s)) {
      push8(c, s, (uint8_t)c->A);
    } else {
      s.cycles++;
      push16(c, s, c->A);
    }
  }
  if constexpr (kOp == 0x68) {
    if (narrow_m(c, s)) {
      uint8_t v = pull8(c, s);
      set_low(c->A, v);
      zn8(c, v);
    } else {
      s.cycles++;
      c->A = pull16(c, s);
      zn16(c, c->A);
    }
  }
  if constexpr (kOp == 0xDA || kOp == 0x5A) {
    uint16_t v = kOp == 0xDA ? c->X : c->Y;
    if (narrow_x(c, s)) {
      push8(c, s, (uint8_t)v);
    } else {
      s.cycles++;
      push16(c, s, v);
    }
  }
  if constexpr (kOp == 0xFA || kOp == 0x7A) {
    uint16_t *reg = kOp == 0xFA ? &c->X : &c->Y;
    if (narrow_x(c, s)) {
      *reg = pull8(c, s);
      zn8(c, (uint8_t)*reg);
    } else {
      s.cycles++;
      *reg = pull16(c, s);
      zn16(c, *reg);
    }
  }
  KVL_OP(0x08) { push8(c, s, interp816_getFlags(c)); }
  KVL_OP(0x28) { unpack_flags(c, pull8(c, s)); }
  KVL_OP(0x8B) { push8(c, s, c->DB); }
  KVL_OP(0xAB) { c->DB = pull8(c, s); zn8(c, c->DB); }
  KVL_OP(0x0B) { push16(c, s, c->D); }
  KVL_OP(0x2B) { c->D = pull16(c, s); zn16(c, c->D); }
  KVL_OP(0x4B) { push8(c, s, c->PB); }
  if constexpr (kOp == 0xF4) {
    uint16_t v = fetch16(c, s);
    // The game relies on this operand clearing Y before the push.
    if (v == 0xC2AE)
      c->Y = 0;
    push16(c, s, v);
  }
  if constexpr (kOp == 0xD4) {
    uint8_t off = fetch8(c, s);
    dp_cycle(c, s);
    push16(c, s, dp_pointer(c, s, (uint16_t)(c->D + off)));
  }
  if constexpr (kOp == 0x62) {
    uint16_t off = fetch16(c, s);
    push16(c, s, (uint16_t)(s.pc + off));
  }

  // Block moves: one byte per step, re-running the instruction until A
  // wraps to $FFFF.
  KVL_OP(0x54) { block_move(c, s, 1); }
  KVL_OP(0x44) { block_move(c, s, -1); }

  // Control.
  if constexpr (kOp == 0x00) {
    interp816_brk_report(c, s.pc);
    fetch8(c, s);
    push_frame(c, s, s.pc);
    s.pc = vector_to(c, s, c->e_flag ? 0xFFFE : 0xFFE6);
  }
  if constexpr (kOp == 0x02) {
    fetch8(c, s);
    push_frame(c, s, s.pc);
    s.cycles++;
    s.pc = vector_to(c, s, 0xFFE4);
  }
  KVL_OP(0xCB) { c->waiting = 1; }
  KVL_OP(0xDB) { c->stopped = 1; }
  KVL_OP(0xEA) {}
  KVL_OP(0x42) { fetch8(c, s); }
}
// ---------------------------------------------------------------------------
// The single step (interp816_step.cpp, its opcode functions in
// interp816_ops_00.cpp to interp816_ops_E0.cpp).

// Every opcode, as FN(opcode, arg).
#define KVL_OPS_ROW(FN, arg, h)                                                                      \
  FN(0x##h##0, arg) FN(0x##h##1, arg) FN(0x##h##2, arg) FN(0x##h##3, arg) FN(0x##h##4, arg) FN(0x##h##5, arg) \
  FN(0x##h##6, arg) FN(0x##h##7, arg) FN(0x##h##8, arg) FN(0x##h##9, arg) FN(0x##h##A, arg) FN(0x##h##B, arg) \
  FN(0x##h##C, arg) FN(0x##h##D, arg) FN(0x##h##E, arg) FN(0x##h##F, arg)
#define KVL_OPS(FN, arg)                                                                              \
  KVL_OPS_ROW(FN, arg, 0) KVL_OPS_ROW(FN, arg, 1) KVL_OPS_ROW(FN, arg, 2) KVL_OPS_ROW(FN, arg, 3)         \
  KVL_OPS_ROW(FN, arg, 4) KVL_OPS_ROW(FN, arg, 5) KVL_OPS_ROW(FN, arg, 6) KVL_OPS_ROW(FN, arg, 7)         \
  KVL_OPS_ROW(FN, arg, 8) KVL_OPS_ROW(FN, arg, 9) KVL_OPS_ROW(FN, arg, A) KVL_OPS_ROW(FN, arg, B)         \
  KVL_OPS_ROW(FN, arg, C) KVL_OPS_ROW(FN, arg, D) KVL_OPS_ROW(FN, arg, E) KVL_OPS_ROW(FN, arg, F)


// The opcodes of one eighth of the map ($00-$1F as h = 0, 1).
#define KVL_OPS_EIGHTH(FN, arg, h0, h1) KVL_OPS_ROW(FN, arg, h0) KVL_OPS_ROW(FN, arg, h1)

// The conditional branches, which take one cycle more where they branch.
static constexpr bool conditional_branch(int op) { return kOp816[op].mode == kOp816_rel && op != 0x80; }

// count_step for a finished kOp: a conditional branch's two ends apart, each
// with its cycles as a constant (as one, both ends put theirs in registers).
template <int kOp>
KVL_INLINE int count_op_step(uint8_t cycles, uint32_t pc24) {
  if constexpr (conditional_branch(kOp)) {
    constexpr uint8_t kNotTaken = kOp816[kOp].cycles;
    if (cycles == kNotTaken)
      return count_step(kNotTaken, pc24);
    return count_step(kNotTaken + 1, pc24);
  }
  return count_step(cycles, pc24);
}

// One function per opcode, so its base cycles are a constant and it saves
// only the registers it needs. The opcode at pc24 has been fetched and its
// address published; at is where the code view holds it, or null where it
// came through the callbacks (so the record shows it already). kInPage says
// the instruction's longest form ends inside that page. Each eighth of the
// opcodes is instantiated in a unit of its own (interp816_ops_*.cpp), so the
// eight build side by side; the tables name them as extern instantiations.
// kPastStoreView: a store's try found the store view would not take it.
// kM8 and kX8: the widths where the caller knows them (0 or 1), else -1.
template <int kOp, bool kInPage, bool kViewOnly, int8_t kM8 = -1, bool kPastStoreView = false, int8_t kX8 = -1>
KVL_INLINE int run_fetched_step(Interp816 *c, uint32_t pc24, const uint8_t *at) {
  // The base cycles from the constant table, so that they fold into the body.
  Step s{pc24 & 0xFF0000, (uint16_t)(pc24 + 1), kOp816[kOp].cycles, kInPage || at != nullptr, 0, pc24};
  s.view_byte = (uint8_t)kOp;
  if constexpr (kInPage) {
    s.in_page = true;
    s.code = at + 1;
    s.code_at = pc24 + 1;
  }
  s.view_only = kViewOnly;
  s.past_store_view = kPastStoreView;
  s.m8 = kM8;
  s.x8 = kX8;
  s.end_at_last = true;
  s.end_pc24 = pc24;
  execute<kOp>(c, s);
  if (view_missed(s))
    return -1;
  if (s.tailed)
    return s.tail_cycles;
  if (s.ended)
    return s.cycles;
  // The cycles are the step's result: the record gets them from its caller
  // (interp816_step_at, the runs), so that a caller that keeps them (the
  // bridge's run) pays no store.
  c->PC = s.pc;
  show_view_reads(c, s);
  return count_op_step<kOp>(s.cycles, pc24);
}

// The instructions that read memory and write none (the loads, the logic
// and arithmetic reads, the compares and BIT) with a long address: each
// reads before it changes the record, so a try through the views alone
// can give up at its first read that would call the owner with nothing
// done. Only the long forms: the direct-page and absolute forms read bank
// 0's low RAM and registers nearly always, which the owner gives no view
// of, so their try would give up and cost a second start every time.
static constexpr bool read_only_op(int op) {
  const Op816Info &i = kOp816[op];
  if (i.mode != kOp816_long && i.mode != kOp816_longx)
    return false;
  for (std::string_view m : {"ORA", "AND", "EOR", "ADC", "SBC", "LDA", "CMP", "LDX", "LDY", "CPX", "CPY", "BIT"})
    if (i.mnem == m)
      return true;
  return false;
}

// The accumulator operations with a long address (all but the jumps):
// their one width is M's.
static constexpr bool long_form(int op) {
  const Op816Info &i = kOp816[op];
  if (i.mode != kOp816_long && i.mode != kOp816_longx)
    return false;
  for (std::string_view m : {"ORA", "AND", "EOR", "ADC", "SBC", "LDA", "CMP", "STA"})
    if (i.mnem == m)
      return true;
  return false;
}
static constexpr bool long_forms_look_at_m_alone() {
  for (int op = 0; op < 256; op++)
    if ((long_form(op) && kOp816[op].wide_x != 0) || (read_only_op(op) && !long_form(op)))
      return false;
  return true;
}
static_assert(long_forms_look_at_m_alone(), "the views' try knows M alone: each read-only instruction it takes is a long form of the accumulator");

// The accumulator's stores (and STZ) whose one bus access past their
// operands is the store, to an address the operands and registers give:
// the direct-page, absolute and long forms. Such a step is first tried
// through the store view alone, which then has none of the owner's way to
// keep ready; a store the view would not take runs the step again in full,
// which goes to the owner at once. The second start costs a store to the
// registers about what keeping the owner's way ready cost it, and each store
// the view takes (low RAM, work RAM) much less.
static constexpr bool store_try_op(int op) {
  const Op816Info &i = kOp816[op];
  if (i.mnem != "STA" && i.mnem != "STZ")
    return false;
  return i.mode == kOp816_dp || i.mode == kOp816_dpx || i.mode == kOp816_long || i.mode == kOp816_longx ||
         i.mode == kOp816_abs || i.mode == kOp816_absx || i.mode == kOp816_absy;
}
static constexpr bool store_tries_know_m_alone() {
  for (int op = 0; op < 256; op++)
    if (store_try_op(op) && (kOp816[op].wide_m == 0 || kOp816[op].wide_x != 0))
      return false;
  return true;
}
static_assert(store_tries_know_m_alone(), "a store's try is built for M alone: each store it takes is the accumulator's");

// The instructions whose one width is M's (their cycles say so, or their
// result: the accumulator's shifts, INC A, DEC A and the transfers to it)
// and that leave M alone: a step of one may know M for the whole
// instruction.
static constexpr bool m_width_alone(int op) {
  const Op816Info &i = kOp816[op];
  if (op == 0x0A || op == 0x2A || op == 0x4A || op == 0x6A || op == 0x1A || op == 0x3A || op == 0x8A ||
      op == 0x98)
    return true;
  return i.wide_m != 0 && i.wide_x == 0;
}

// The instructions whose one width is X's (their cycles say so, or their
// result: the index steps and the transfers to an index register) and that
// leave X alone, the index registers' loads, stores, compares, pushes and
// pulls: a step of one may know X for the whole instruction.
static constexpr bool x_width_alone(int op) {
  const Op816Info &i = kOp816[op];
  if (op == 0xE8 || op == 0xC8 || op == 0xCA || op == 0x88 || op == 0xAA || op == 0xA8 || op == 0x9B ||
      op == 0xBB || op == 0xBA)
    return true;
  return i.wide_x != 0 && i.wide_m == 0;
}

// The reads whose widths are M's and X's (the indexed forms whose index
// cycle X's width sets): a step of one may know both.
static constexpr bool both_widths(int op) {
  const Op816Info &i = kOp816[op];
  return i.wide_m != 0 && i.wide_x != 0;
}

// (Without the passes named, the compiler adds a step's two view-read counts
// through a vector register, four instructions where two adds do, and loads
// a count that each of a step's ends adds to before the first test, adding
// in a register and storing again where one add to memory does.)
#if defined(__clang__)
#define KVL_STEP_PASSES
#else
#define KVL_STEP_PASSES __attribute__((optimize("no-tree-slp-vectorize", "no-code-hoisting")))
#endif

// The full step of such an instruction, after a try that gave up.
template <int kOp>
static KVL_STEP_PASSES __attribute__((noinline)) int run_in_page_with_callbacks(Interp816 *c, uint32_t pc24, const uint8_t *at) {
  return run_fetched_step<kOp, true, false>(c, pc24, at);
}

// A try through the views alone at one width (kM8), and kFull, the full
// step, where it gave up: the try's record is dropped and the step starts
// again.
template <int kOp, int8_t kM8, int (*kFull)(Interp816 *, uint32_t, const uint8_t *)>
KVL_INLINE int try_then(Interp816 *c, uint32_t pc24, const uint8_t *at) {
  int cycles = run_fetched_step<kOp, true, true, kM8>(c, pc24, at);
  if (__builtin_expect(cycles >= 0, 1))
    return cycles;
  return kFull(c, pc24, at);
}

// A store's full step after its try, at the try's width: the store goes
// the owner's way.
template <int kOp, int8_t kM8>
static KVL_STEP_PASSES __attribute__((noinline)) int store_past_view_at_width(Interp816 *c, uint32_t pc24,
                                                                             const uint8_t *at) {
  return run_fetched_step<kOp, true, false, kM8, true>(c, pc24, at);
}

// The stores whose try the view often refuses: the unindexed absolute
// forms, which write the PPU's and the CPU's registers as often as memory.
// Their full step builds into the try's function, as a separate one would
// work out the address again; the other stores' tries nearly always
// succeed, and a full step beside them would cost their path more saved
// registers.
static constexpr bool store_try_often_misses(int op) { return kOp816[op].mode == kOp816_abs; }

// The widths an instruction's step in the code view's page is built for, as
// the bits of a width index (1: M, 2: X; a set bit an 8-bit register): M's
// for the tries (the reads' and the stores') and the instructions of M's
// width alone, X's for those of X's alone, both for the reads of both; 0
// where one step serves every width, reading them from the record.
static constexpr int in_page_widths(int op) {
  if (read_only_op(op) || store_try_op(op) || m_width_alone(op))
    return 1;
  if (x_width_alone(op))
    return 2;
  return both_widths(op) ? 3 : 0;
}

// The step of an instruction in the code view's page at the widths kMX
// names, for the widths in_page_widths gives it: a read-only instruction's
// try through the views alone (then it calls nothing and keeps nothing
// across a call, and only a read that needs the owner takes the full step,
// from the start), a store's try through the store view (the full step
// where the view would not take it), or the step itself. Built for each
// width, each keeps only its own path's values (the 8-bit loads none across
// a call) and has its cycles as a constant and tails of its own. A class
// member, so that each unit builds its opcodes' steps by instantiating the
// class for every kMX and gets one only where kMX names no width the step
// reads from the record: each builds once, and both the opcode functions
// and the width table (interp816_width_table.cpp) name it.
template <int kOp, int kMX>
struct InPageAtWidths {
  static KVL_STEP_PASSES __attribute__((noinline)) int run(Interp816 *c, uint32_t pc24, const uint8_t *at)
    requires(in_page_widths(kOp) != 0 && (kMX & ~in_page_widths(kOp)) == 0);
};

template <int kOp, bool kInPage>
KVL_STEP_PASSES int interp816_run_fetched(Interp816 *c, uint32_t pc24, const uint8_t *at);

// The width table's unit (interp816_width_table.cpp) names the steps the
// opcode units build, and so sees no definition that it would build again.
#if !defined(KVL_INTERP816_WIDTH_TABLE_UNIT)
template <int kOp, int kMX>
KVL_STEP_PASSES __attribute__((noinline)) int InPageAtWidths<kOp, kMX>::run(Interp816 *c, uint32_t pc24,
                                                                         const uint8_t *at)
  requires(in_page_widths(kOp) != 0 && (kMX & ~in_page_widths(kOp)) == 0)
{
  constexpr int kWidths = in_page_widths(kOp);
  constexpr int8_t kM8 = kWidths & 1 ? kMX & 1 : -1;
  constexpr int8_t kX8 = kWidths & 2 ? kMX >> 1 : -1;
  if constexpr (read_only_op(kOp))
    return try_then<kOp, kM8, run_in_page_with_callbacks<kOp>>(c, pc24, at);
  else if constexpr (store_try_op(kOp) && store_try_often_misses(kOp)) {
    // The full step in the same function, where the address the try worked
    // out serves it again.
    int cycles = run_fetched_step<kOp, true, true, kM8>(c, pc24, at);
    if (__builtin_expect(cycles >= 0, 1))
      return cycles;
    return run_fetched_step<kOp, true, false, kM8, true>(c, pc24, at);
  } else if constexpr (store_try_op(kOp))
    return try_then<kOp, kM8, store_past_view_at_width<kOp, kM8>>(c, pc24, at);
  else
    return run_fetched_step<kOp, true, false, kM8, false, kX8>(c, pc24, at);
}

// An instruction in the code view's page whose step is built per width
// jumps to the one for the record's widths: each in a function of its own,
// as in one the registers the wider path needs were saved and restored on
// the narrow path as well.
template <int kOp, bool kInPage>
KVL_STEP_PASSES int interp816_run_fetched(Interp816 *c, uint32_t pc24, const uint8_t *at) {
  constexpr int kWidths = kInPage ? in_page_widths(kOp) : 0;
  if constexpr (kWidths == 1) {
    return c->m_flag ? InPageAtWidths<kOp, 1>::run(c, pc24, at) : InPageAtWidths<kOp, 0>::run(c, pc24, at);
  } else if constexpr (kWidths == 2) {
    return c->x_flag ? InPageAtWidths<kOp, 2>::run(c, pc24, at) : InPageAtWidths<kOp, 0>::run(c, pc24, at);
  } else if constexpr (kWidths == 3) {
    if (c->m_flag)
      return c->x_flag ? InPageAtWidths<kOp, 3>::run(c, pc24, at) : InPageAtWidths<kOp, 1>::run(c, pc24, at);
    return c->x_flag ? InPageAtWidths<kOp, 2>::run(c, pc24, at) : InPageAtWidths<kOp, 0>::run(c, pc24, at);
  } else {
    return run_fetched_step<kOp, kInPage, false>(c, pc24, at);
  }
}
#endif

// An opcode's functions for the width table's indices (kMX's bits are the
// index's, 1: M, 2: X): those the opcode's step does not look at fall away.
template <int kOp>
constexpr std::array<Interp816RunFetchedFn, 4> in_page_at_widths_entries() {
  constexpr int kWidths = in_page_widths(kOp);
  if constexpr (kWidths == 0) {
    constexpr Interp816RunFetchedFn f = &interp816_run_fetched<kOp, true>;
    return {f, f, f, f};
  } else if constexpr (kWidths == 1) {
    return {&InPageAtWidths<kOp, 0>::run, &InPageAtWidths<kOp, 1>::run, &InPageAtWidths<kOp, 0>::run,
            &InPageAtWidths<kOp, 1>::run};
  } else if constexpr (kWidths == 2) {
    return {&InPageAtWidths<kOp, 0>::run, &InPageAtWidths<kOp, 0>::run, &InPageAtWidths<kOp, 2>::run,
            &InPageAtWidths<kOp, 2>::run};
  } else {
    return {&InPageAtWidths<kOp, 0>::run, &InPageAtWidths<kOp, 1>::run, &InPageAtWidths<kOp, 2>::run,
            &InPageAtWidths<kOp, 3>::run};
  }
}

// What one interp816_ops_*.cpp unit builds: the opcode functions of an
// eighth of the map (rows h0 and h1), in and out of the code view's page.
#define KVL_RUN_INSTANCE(op, in_page) \
  template int interp816_run_fetched<op, in_page>(Interp816 *, uint32_t, const uint8_t *);
#define KVL_AT_WIDTHS_INSTANCE(op, mx) template struct InPageAtWidths<op, mx>;
#define KVL_INTERP816_OPS_EIGHTH(h0, h1)             \
  KVL_OPS_EIGHTH(KVL_RUN_INSTANCE, true, h0, h1)     \
  KVL_OPS_EIGHTH(KVL_RUN_INSTANCE, false, h0, h1)    \
  KVL_OPS_EIGHTH(KVL_AT_WIDTHS_INSTANCE, 0, h0, h1)  \
  KVL_OPS_EIGHTH(KVL_AT_WIDTHS_INSTANCE, 1, h0, h1)  \
  KVL_OPS_EIGHTH(KVL_AT_WIDTHS_INSTANCE, 2, h0, h1)  \
  KVL_OPS_EIGHTH(KVL_AT_WIDTHS_INSTANCE, 3, h0, h1)

typedef Interp816RunFetchedFn RunFetchedFn;

// interp816_run_fetched per opcode where it may not end inside the code
// view's page (interp816_step.cpp; the other table is in interp816.h).
extern const RunFetchedFn g_interp816_run_fetched[256];

KVL_INLINE int run_one(Interp816 *c) { return interp816_step_at(c, (uint32_t)c->PB << 16 | c->PC); }

// ---------------------------------------------------------------------------
// The multi-step run (interp816_run.cpp, interp816_run_leg.cpp).

// The opcodes that change PB.
static constexpr bool changes_pb(int op) {
  return op == 0x00 || op == 0x02 || op == 0x22 || op == 0x40 || op == 0x5C || op == 0x6B || op == 0xDC;
}

// The opcodes that may change M, X or E: after them the run looks at the
// widths again.
static constexpr bool changes_widths(int op) {
  return op == 0x28 || op == 0x40 || op == 0xC2 || op == 0xE2 || op == 0xFB;
}

// The widths the multi-step run's inline bodies are built for: native mode
// with 16-bit index registers under each M, where the game's code runs
// nearly all the time. Both sets build in one function (the inline leg), so
// that a REP or SEP between them costs a table change and no call. Every
// other state (8-bit index registers, emulation mode) and the run with a
// cycle limit, which no owner takes in a hot loop, take each step through
// the single step's opcode function (the outlined leg), which reads the
// widths from the record: a set of bodies per state would build each body
// again for little gain.
struct RunWidths {
  int8_t m8, x8, emu;
};
static constexpr RunWidths kRunWidths[] = {{0, 0, 0}, {1, 0, 0}};
// The set of the record's widths, or kRunOutlined for none. X clear implies
// native mode.
constexpr int kRunOutlined = 2;
KVL_INLINE int run_widths_of(const Interp816 *c) { return c->x_flag ? kRunOutlined : c->m_flag; }

// A sanitized build instruments each inlined body on its own (256 labels of
// one function, each with its own calls, took the sanitizer minutes to
// build): there every step takes the outlined leg.
#if defined(KVL_INTERP_OUTLINED)
constexpr bool kRunInlineLeg = false;
#else
constexpr bool kRunInlineLeg = true;
#endif

// (Without the two passes named, the compiler keeps the view reads of
// neighbouring bodies in vector registers and a zero it has proved in a
// stack slot, each costing more than it saves.)
#if defined(__clang__)
#define KVL_RUN_STEPS_PASSES
#else
#define KVL_RUN_STEPS_PASSES __attribute__((optimize("no-tree-slp-vectorize", "no-tree-dominator-opts")))
#endif

// Where a leg takes up the run: after an inline body (the next step's state
// is looked at first), or at the start or after a step of run_one's (the
// switches too).
struct RunLeg {
  uint64_t steps;  // steps left
  uint64_t total;  // cycles so far
  bool after_body;
  bool done;       // the run ended (steps or cycles used up)
};

// The common step's tests, as run_one's. First no state byte set (else
// run_one takes an interrupt entry or a wait, which leave the latest opcode
// address published as it is).
KVL_INLINE bool run_state_unusual(const Interp816 *c) {
  uint32_t state;
  memcpy(&state, &c->irq_line, sizeof(state));
  return __builtin_expect(state != 0, 0);
}
// Then the whole instruction at pc24 in the code view's page: at becomes
// where the opcode lies there, else the leg goes to fail for a step of
// run_one's. A return to the page before is taken as run_near_page_end
// takes it. A macro, so that each failed test jumps to fail at once (the
// legs build without the pass that would thread a returned null into the
// jump).
#define KVL_LEG_VIEW_AT(at, pc24, fail)                                        \
  {                                                                            \
    uint32_t off = (pc24) + 0xFFF - c->code_view_end;                          \
    if (__builtin_expect(off > 0xFFC, 0)) {                                    \
      if (page_end(pc24) != c->code_view_prior_end || ((pc24) & 0xFFF) > 0xFFC) \
        goto fail;                                                             \
      take_prior_code_view(c);                                                 \
      off = (pc24) & 0xFFF;                                                    \
    }                                                                          \
    at = c->code_view + off;                                                   \
  }

// A step of run_one's in a leg, which keeps PB's bank, the PC and the
// latest opcode address (the one run_one is about to fetch outside the
// view, which it publishes before fetching) in locals: returns its cycles.
KVL_INLINE int leg_run_one(Interp816 *c, uint32_t &bank, uint16_t &pc, uint32_t &pc24) {
  c->PC = pc;
  g_interp816_cur_pc = pc24;
  const int cycles = run_one(c);
  pc24 = g_interp816_cur_pc;
  pc = c->PC;
  bank = (uint32_t)c->PB << 16;
  return cycles;
}

// A leg's end: the record and the run get back what the leg kept.
KVL_INLINE void leg_leave(Interp816 *c, RunLeg &leg, uint16_t pc, uint32_t pc24, uint64_t total, uint64_t steps) {
  c->PC = pc;
  g_interp816_cur_pc = pc24;
  leg.total = total;
  leg.steps = steps;
}

// The outlined leg: each common step through the single step's opcode
// function, which stores the PC, the cycles and the view reads and counts
// the instruction itself; others through run_one. Without a cycle limit
// (kLeaves) it ends once the widths belong to an inline set, so that the
// run goes on in the inline leg.
template <bool kCycleLimit, bool kLeaves>
static __attribute__((noinline)) void run_leg_outlined(Interp816 *c, RunLeg &leg, uint64_t limit) {
  uint64_t total = leg.total;
  uint64_t steps = leg.steps;
  uint32_t bank = (uint32_t)c->PB << 16;
  uint16_t pc = c->PC;
  uint32_t pc24 = g_interp816_cur_pc;
  const uint8_t *at;
  if (leg.after_body)
    goto first;
  if (g_interp816_hot.step_extras)
    goto one_step;
  goto limit_checked;
first:
  if (kCycleLimit && total >= limit)
    goto done;
limit_checked:
  if (run_state_unusual(c))
    goto one_step;
  pc24 = bank | pc;
  KVL_LEG_VIEW_AT(at, pc24, one_step)
  {
    const uint8_t op = *at;
    c->PC = pc;
    g_interp816_cur_pc = pc24;
    const int cycles = g_interp816_run_in_page[op](c, pc24, at);
    c->step_cycles = (uint8_t)cycles;
    total += (uint64_t)cycles;
    pc = c->PC;
    if (changes_pb(op))
      bank = (uint32_t)c->PB << 16;
    if (__builtin_expect(--steps == 0, 0))
      goto done;
    if (kLeaves && changes_widths(op) && run_widths_of(c) != kRunOutlined) {
      leg.after_body = true;
      goto leave;
    }
    goto first;
  }
one_step:
  total += (uint64_t)leg_run_one(c, bank, pc, pc24);
  if (--steps == 0 || (kCycleLimit && total >= limit))
    goto done;
  if (kLeaves && run_widths_of(c) != kRunOutlined) {
    leg.after_body = false;
    goto leave;
  }
  if (g_interp816_hot.step_extras)
    goto one_step;
  goto limit_checked;
done:
  leg.done = true;
leave:
  leg_leave(c, leg, pc, pc24, total, steps);
}

// The inline leg (interp816_run_leg.cpp), without a cycle limit: the common
// step runs its opcode's body inline, as interp816_run_fetched would, and
// keeps only PB's bank and the PC in locals between steps; the record gets
// them back before run_one takes a step and when the leg ends, and the
// step's cycles only then too (run_one stores its own), as no callback may
// look at them. A callback may set a state byte or move a view, so each
// step looks at them again. Each body builds once per inline set, with the
// set's widths as constants, and the steps dispatch through the set's
// table; only the core's own instructions change the widths during a run,
// so after those that may and after a step of run_one's (an interrupt among
// them) the leg picks the set again, and ends where the widths belong to
// none, so that the run goes on in the outlined leg.
KVL_RUN_STEPS_PASSES __attribute__((noinline)) void run_leg_inline(Interp816 *c, RunLeg &leg)
#if defined(KVL_INTERP816_RUN_LEG_UNIT) && !defined(KVL_INTERP_OUTLINED)
{
#define KVL_BODY_ADDRESS(op, w) &&body_##op##_##w,
#define KVL_BODY_TABLE(w) {KVL_OPS(KVL_BODY_ADDRESS, w)},
  static const void *const kBodies[][256] = {KVL_BODY_TABLE(0) KVL_BODY_TABLE(1)};
#undef KVL_BODY_TABLE
#undef KVL_BODY_ADDRESS
  uint64_t total = leg.total;
  uint64_t steps = leg.steps;
  uint32_t bank = (uint32_t)c->PB << 16;
  uint16_t pc = c->PC;
  // The latest opcode address, published before callbacks, run_one and the
  // end.
  uint32_t pc24 = g_interp816_cur_pc;
  const uint8_t *at;
  const void *const *bodies = kBodies[run_widths_of(c)];

  // The switches are read at the start and again after each step taken
  // outside the loop (the only steps that change them), so the common step
  // tests the state bytes alone.
  if (!leg.after_body && g_interp816_hot.step_extras)
    goto one_step;
limit_checked:
  if (run_state_unusual(c))
    goto one_step;
  pc24 = bank | pc;
  KVL_LEG_VIEW_AT(at, pc24, one_step)
  goto *bodies[*at];

  // Each body's step record is its own, which the compiler keeps in
  // registers.
#define KVL_BODY(op, w)                                                                                    \
  body_##op##_##w : {                                                                                      \
    Step s{bank, (uint16_t)(pc + 1), (uint8_t)kOp816[op].cycles, 1, 0, pc24, true, at + 1, pc24 + 1, false, \
           true, pc24, kRunWidths[w].m8, kRunWidths[w].x8, kRunWidths[w].emu, (uint8_t)op};                \
    execute<op>(c, s);                                                                                     \
    show_view_reads(c, s);                                                                                 \
    pc = s.pc;                                                                                             \
    if constexpr (changes_pb(op))                                                                          \
      bank = (uint32_t)c->PB << 16;                                                                        \
    if constexpr (conditional_branch(op)) {                                                                \
      /* Each end with its cycles as a constant: count_op_step's rule, */                                  \
      /* written out, as through it the leg takes 0.1 % more. */                                           \
      if (s.cycles == kOp816[op].cycles)                                                                   \
        total += count_step(kOp816[op].cycles, pc24);                                                      \
      else                                                                                                 \
        total += count_step(kOp816[op].cycles + 1, pc24);                                                  \
    } else {                                                                                               \
      total += count_step(s.cycles, pc24);                                                                 \
    }                                                                                                      \
    if (__builtin_expect(--steps == 0, 0)) {                                                               \
      c->step_cycles = s.cycles;                                                                           \
      goto done;                                                                                           \
    }                                                                                                      \
    if constexpr (changes_widths(op)) {                                                                    \
      const int widths = run_widths_of(c);                                                                 \
      if (widths == kRunOutlined) {                                                                        \
        leg.after_body = true;                                                                             \
        goto leave;                                                                                        \
      }                                                                                                    \
      bodies = kBodies[widths];                                                                            \
    }                                                                                                      \
    goto limit_checked;                                                                                    \
  }
  KVL_OPS(KVL_BODY, 0)
  KVL_OPS(KVL_BODY, 1)
#undef KVL_BODY

one_step:
  total += (uint64_t)leg_run_one(c, bank, pc, pc24);
  if (--steps == 0)
    goto done;
  {
    const int widths = run_widths_of(c);
    if (widths == kRunOutlined) {
      leg.after_body = false;
      goto leave;
    }
    bodies = kBodies[widths];
  }
  if (g_interp816_hot.step_extras)
    goto one_step;
  goto limit_checked;

done:
  leg.done = true;
leave:
  leg_leave(c, leg, pc, pc24, total, steps);
}
#else
    ;
#endif

// The run: its legs, one after the other, until its steps or cycles are
// used up.
template <bool kCycleLimit>
static uint64_t run_steps(Interp816 *c, uint64_t steps, uint64_t limit) {
  if (steps == 0 || (kCycleLimit && limit == 0))
    return 0;
  RunLeg leg{steps, 0, false, false};
  constexpr bool kInline = kRunInlineLeg && !kCycleLimit;
  while (!leg.done) {
    if constexpr (kInline) {
      if (run_widths_of(c) != kRunOutlined) {
        run_leg_inline(c, leg);
        continue;
      }
    }
    run_leg_outlined<kCycleLimit, kInline>(c, leg, limit);
  }
  return leg.total;
}

#undef KVL_LEG_VIEW_AT
#undef KVL_RUN_STEPS_PASSES

