// The 65816 interpreter floor: record life cycle, addressing modes, ALU,
// stack, interrupt entry, the opcode switch with its cycle model, and the
// process-wide profiling counters. Everything the core touches goes through
// its owner's callbacks, so the main CPU and the SA-1 can each run one.
#include "snes/interp816.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <time.h>

#include "platform/env_switches.h"
#include "platform/platform.h"
#include "platform/record_fields.h"
#include "platform/state_stream.h"

#define KVL_INLINE static inline __attribute__((always_inline))

// The step reads these four bytes as one word.
static_assert(offsetof(Interp816, nmi_pending) == offsetof(Interp816, irq_line) + 1 &&
                  offsetof(Interp816, waiting) == offsetof(Interp816, irq_line) + 2 &&
                  offsetof(Interp816, stopped) == offsetof(Interp816, irq_line) + 3,
              "IRQ line, NMI pending, waiting and stopped must be adjacent");

uint32_t g_interp816_cur_pc;

// Published base cycles: 8-bit registers, D low byte zero, no page crossing,
// emulation-mode figures for BRK, COP and RTI.
const uint32_t cyclesPerOpcode[256] = {
    // x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF
    7, 6, 7, 4, 5, 3, 5, 6, 3, 2, 2, 4, 6, 4, 6, 5,  // 0x
    2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 2, 2, 6, 4, 7, 5,  // 1x
    6, 6, 8, 4, 3, 3, 5, 6, 4, 2, 2, 5, 4, 4, 6, 5,  // 2x
    2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 2, 2, 4, 4, 7, 5,  // 3x
    6, 6, 2, 4, 7, 3, 5, 6, 3, 2, 2, 3, 3, 4, 6, 5,  // 4x
    2, 5, 5, 7, 7, 4, 6, 6, 2, 4, 3, 2, 4, 4, 7, 5,  // 5x
    6, 6, 6, 4, 3, 3, 5, 6, 4, 2, 2, 6, 5, 4, 6, 5,  // 6x
    2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 4, 2, 6, 4, 7, 5,  // 7x
    3, 6, 4, 4, 3, 3, 3, 6, 2, 2, 2, 3, 4, 4, 4, 5,  // 8x
    2, 6, 5, 7, 4, 4, 4, 6, 2, 5, 2, 2, 4, 5, 5, 5,  // 9x
    2, 6, 2, 4, 3, 3, 3, 6, 2, 2, 2, 4, 4, 4, 4, 5,  // Ax
    2, 5, 5, 7, 4, 4, 4, 6, 2, 4, 2, 2, 4, 4, 4, 5,  // Bx
    2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5,  // Cx
    2, 5, 5, 7, 6, 4, 6, 6, 2, 4, 3, 3, 6, 4, 7, 5,  // Dx
    2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5,  // Ex
    2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 4, 2, 8, 4, 7, 5,  // Fx
};

// ---------------------------------------------------------------------------
// Process-wide counters and switches (shared by every core; never run at the
// same time).

static uint64_t s_insns_total;
static uint64_t s_cycles_total;
// Per page: instructions, then cycles (side by side: one cache line per step).
static uint64_t s_page_counts[65536][2];

static int s_pc_profile = -1;  // -1: switch not read yet
static uint32_t s_pc_step_counter;
static uint32_t s_pc_hits[4096];
static uint32_t s_pc_addrs[4096];
static uint32_t s_pc_total;

static int s_opcode_hist = -1;  // -1: switch not read yet
static uint32_t s_hist_counter;
static uint32_t s_hist_count[256];
static uint32_t s_hist_ns[256];

// Non-zero while either switch above is on or not read yet: such steps take
// the out-of-line path, so the common step tests one byte for both.
static uint8_t s_step_extras = 1;

void interp816_switches_reload() {
  s_pc_profile = -1;
  s_pc_step_counter = 0;
  s_opcode_hist = -1;
  s_hist_counter = 0;
  s_step_extras = 1;
}

static uint32_t s_brk_reports;
static const uint32_t kBrkReportLimit = 8;

static int s_clock_state = -1;  // -1 unknown, 0 no clock, 1 usable

uint64_t tarvex_host_now_ns() {
  if (s_clock_state < 0) {
    // The monotonic clock counts nanoseconds directly; without it there is
    // no time at all rather than a wrong one.
    timespec res;
    s_clock_state = (clock_getres(CLOCK_MONOTONIC, &res) == 0) ? 1 : 0;
  }
  if (!s_clock_state)
    return 0;
  timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
    return 0;
  return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

uint64_t interp816_insns_total() { return s_insns_total; }
uint64_t interp816_cycles_total() { return s_cycles_total; }
uint64_t interp816_page_insns(uint32_t index) { return index > 0xFFFF ? 0 : s_page_counts[index][0]; }
uint64_t interp816_page_cycles(uint32_t index) { return index > 0xFFFF ? 0 : s_page_counts[index][1]; }
uint32_t interp816_page_count() { return 65536; }

// Indices 0..n-1 in descending order of key[index]. Insertion sort keeps
// equal keys in index order; the tables are small and the dumps run only on
// request.
template <typename Index, typename Key>
static void order_descending(Index *order, int n, const Key *key) {
  for (int i = 0; i < n; i++)
    order[i] = (Index)i;
  for (int i = 1; i < n; i++) {
    Index b = order[i];
    int j = i - 1;
    while (j >= 0 && key[order[j]] < key[b]) {
      order[j + 1] = order[j];
      j--;
    }
    order[j + 1] = b;
  }
}

void interp816_perf_dump() {
  static uint16_t order[4096];
  order_descending(order, 4096, s_pc_hits);
  fprintf(stderr, "[phase] top interp PCs (sampled %u):\n", s_pc_total);
  for (int i = 0; i < 16; i++) {
    uint32_t n = s_pc_hits[order[i]];
    if (!n)
      break;
    fprintf(stderr, "  $%06X  %u (%.1f%%)\n", s_pc_addrs[order[i]], n,
            (double)n * 100.0 / (double)s_pc_total);
  }
  memset(s_pc_hits, 0, sizeof(s_pc_hits));
  memset(s_pc_addrs, 0, sizeof(s_pc_addrs));
  s_pc_total = 0;
}

void interp816_opcode_hist_dump() {
  uint64_t grand = 0;
  uint32_t samples = 0;
  for (int i = 0; i < 256; i++) {
    grand += s_hist_ns[i];
    samples += s_hist_count[i];
  }
  uint8_t order[256];
  order_descending(order, 256, s_hist_ns);
  fprintf(stderr, "[opcode_hist] samples=%d totalhost_ns=%llu\n", (int)samples,
          (unsigned long long)grand);
  for (int i = 0; i < 24; i++) {
    uint8_t op = order[i];
    uint32_t n = s_hist_count[op];
    if (!n)
      break;
    uint32_t tot = s_hist_ns[op];
    double pct = grand ? (double)tot * 100.0 / (double)grand : 0.0;
    fprintf(stderr, "  op=%02X cnt=%u tot_ns=%u avg=%llu (%.1f%%)\n", op, n, tot,
            (unsigned long long)(tot / n), pct);
  }
  memset(s_hist_count, 0, sizeof(s_hist_count));
  memset(s_hist_ns, 0, sizeof(s_hist_ns));
}

// ---------------------------------------------------------------------------
// Bus access.

KVL_INLINE uint8_t rd8(Interp816 *c, uint32_t a) { return c->read(c->user, a); }
KVL_INLINE void wr8(Interp816 *c, uint32_t a, uint8_t v) { c->write(c->user, a, v); }

KVL_INLINE uint16_t rd16(Interp816 *c, uint32_t lo, uint32_t hi) {
  if (c->read_word) {
    uint16_t v;
    if (c->read_word(c->user, lo, hi, &v))
      return v;
  }
  uint8_t l = rd8(c, lo);
  return (uint16_t)(l | rd8(c, hi) << 8);
}

// Stores write low then high; read-modify-writes high then low.
KVL_INLINE void wr16(Interp816 *c, uint32_t lo, uint32_t hi, uint16_t v, bool rmw) {
  if (c->write_word && c->write_word(c->user, lo, hi, v, rmw))
    return;
  if (rmw) {
    wr8(c, hi, (uint8_t)(v >> 8));
    wr8(c, lo, (uint8_t)v);
  } else {
    wr8(c, lo, (uint8_t)v);
    wr8(c, hi, (uint8_t)(v >> 8));
  }
}

KVL_INLINE uint8_t fetch8(Interp816 *c) {
  uint8_t v = rd8(c, (uint32_t)c->PB << 16 | c->PC);
  c->PC++;
  return v;
}

KVL_INLINE uint16_t fetch16(Interp816 *c) {
  uint8_t l = fetch8(c);
  return (uint16_t)(l | fetch8(c) << 8);
}

KVL_INLINE uint32_t fetch24(Interp816 *c) {
  uint16_t w = fetch16(c);
  return w | (uint32_t)fetch8(c) << 16;
}

// Stack: page-1 wrap in emulation mode, 16-bit wrap otherwise.
KVL_INLINE void push8(Interp816 *c, uint8_t v) {
  wr8(c, c->S, v);
  c->S = c->e_flag ? (uint16_t)(0x0100 | ((c->S - 1) & 0xFF)) : (uint16_t)(c->S - 1);
}

KVL_INLINE uint8_t pull8(Interp816 *c) {
  c->S = c->e_flag ? (uint16_t)(0x0100 | ((c->S + 1) & 0xFF)) : (uint16_t)(c->S + 1);
  return rd8(c, c->S);
}

KVL_INLINE void push16(Interp816 *c, uint16_t v) {
  push8(c, (uint8_t)(v >> 8));
  push8(c, (uint8_t)v);
}

KVL_INLINE uint16_t pull16(Interp816 *c) {
  uint8_t l = pull8(c);
  return (uint16_t)(l | pull8(c) << 8);
}

// ---------------------------------------------------------------------------
// Flags.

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

KVL_INLINE void unpack_flags(Interp816 *c, uint8_t p) {
  c->c_flag = p & 1;
  c->z_flag = (p >> 1) & 1;
  c->i_flag = (p >> 2) & 1;
  c->d_flag = (p >> 3) & 1;
  c->x_flag = (p >> 4) & 1;
  c->m_flag = (p >> 5) & 1;
  c->v_flag = (p >> 6) & 1;
  c->n_flag = p >> 7;
  width_rule(c);
}

void interp816_setFlags(Interp816 *core, uint8_t p) { unpack_flags(core, p); }

// ---------------------------------------------------------------------------
// Life cycle.

Interp816 *interp816_init(void *user, Interp816ReadFn read, Interp816WriteFn write) {
  Interp816 *c = (Interp816 *)calloc(1, sizeof(Interp816));
  if (!c)
    return nullptr;
  c->user = user;
  c->read = read;
  c->write = write;
  c->brk_report = 1;
  return c;
}

void interp816_free(Interp816 *core) { free(core); }

void interp816_reset(Interp816 *c) {
  c->A = c->X = c->Y = 0;
  c->S = 0x0100;
  c->D = 0;
  c->PB = c->DB = 0;
  c->c_flag = c->z_flag = c->v_flag = c->n_flag = c->d_flag = 0;
  c->i_flag = c->x_flag = c->m_flag = c->e_flag = 1;
  c->irq_line = c->nmi_pending = c->waiting = c->stopped = 0;
  c->step_cycles = 0;
  uint8_t lo = rd8(c, 0x00FFFC);
  c->PC = (uint16_t)(lo | rd8(c, 0x00FFFD) << 8);
}

void interp816_set_brk_hook_enabled(Interp816 *core, bool enabled) {
  if (core)
    core->brk_report = enabled ? 1 : 0;
}

void interp816_saveload(Interp816 *c, RtlStateStream *s) {
  uint8_t b[kInterp816StateSize];
  if (s->is_write) {
    RecordPack pack{b};
    interp816_fields(*c, pack);
    s->transfer(s, b, sizeof(b));
    return;
  }
  memset(b, 0, sizeof(b));
  s->transfer(s, b, sizeof(b));
  // A short read must not leave half a block in the core.
  if (s->failed)
    return;
  Interp816 staged = *c;
  RecordUnpack unpack{b};
  interp816_fields(staged, unpack);
  const uint8_t flags[] = {staged.c_flag,  staged.z_flag,   staged.v_flag,      staged.n_flag,
                           staged.i_flag,  staged.d_flag,   staged.x_flag,      staged.m_flag,
                           staged.e_flag,  staged.irq_line, staged.nmi_pending, staged.waiting,
                           staged.stopped, staged.brk_report};
  for (uint8_t f : flags) {
    if (f > 1) {
      RtlStateStreamFail(s);
      return;
    }
  }
  // States the core can never be in: emulation mode with a 16-bit register,
  // or 8-bit index registers with a high byte set.
  if ((staged.e_flag && (!staged.m_flag || !staged.x_flag)) ||
      (staged.x_flag && ((staged.X | staged.Y) & 0xFF00))) {
    RtlStateStreamFail(s);
    return;
  }
  *c = staged;
}

// ---------------------------------------------------------------------------
// Addressing modes. Each returns the high address (second byte of a 16-bit
// operand) and stores the low address.

KVL_INLINE uint32_t wrap24(uint32_t a) { return a & 0xFFFFFF; }

KVL_INLINE void dp_cycle(Interp816 *c) {
  if (c->D & 0xFF)
    c->step_cycles++;
}

KVL_INLINE uint32_t adr_imm(Interp816 *c, uint32_t *low, bool wide) {
  uint32_t bank = (uint32_t)c->PB << 16;
  *low = bank | c->PC;
  uint32_t hi = bank | (uint16_t)(c->PC + 1);
  c->PC = (uint16_t)(c->PC + (wide ? 2 : 1));
  return hi;
}

KVL_INLINE uint32_t adr_dp(Interp816 *c, uint32_t *low) {
  uint8_t off = fetch8(c);
  dp_cycle(c);
  uint16_t a = (uint16_t)(c->D + off);
  *low = a;
  return (uint16_t)(a + 1);
}

KVL_INLINE uint32_t adr_dpi(Interp816 *c, uint32_t *low, uint16_t index) {
  uint8_t off = fetch8(c);
  dp_cycle(c);
  uint16_t a = (uint16_t)(c->D + off + index);
  *low = a;
  return (uint16_t)(a + 1);
}

KVL_INLINE uint32_t adr_sr(Interp816 *c, uint32_t *low) {
  uint8_t off = fetch8(c);
  uint16_t a = (uint16_t)(c->S + off);
  *low = a;
  return (uint16_t)(a + 1);
}

KVL_INLINE uint32_t adr_abs(Interp816 *c, uint32_t *low) {
  uint16_t op = fetch16(c);
  uint32_t a = (uint32_t)c->DB << 16 | op;
  *low = a;
  return wrap24(a + 1);
}

KVL_INLINE uint32_t adr_abl(Interp816 *c, uint32_t *low) {
  uint32_t a = fetch24(c);
  *low = a;
  return wrap24(a + 1);
}

KVL_INLINE uint32_t adr_alx(Interp816 *c, uint32_t *low) {
  uint32_t a = wrap24(fetch24(c) + c->X);
  *low = a;
  return wrap24(a + 1);
}

KVL_INLINE uint32_t adr_abi(Interp816 *c, uint32_t *low, uint16_t index, int write) {
  uint16_t op = fetch16(c);
  if (!write && (((op + index) >> 8) != (op >> 8) || !c->x_flag))
    c->step_cycles++;
  uint32_t a = wrap24(((uint32_t)c->DB << 16) + op + index);
  *low = a;
  return wrap24(a + 1);
}

// Reads a 16-bit pointer at a direct-page (bank 0) address.
KVL_INLINE uint16_t dp_pointer(Interp816 *c, uint16_t a) { return rd16(c, a, (uint16_t)(a + 1)); }

KVL_INLINE uint32_t adr_idp(Interp816 *c, uint32_t *low) {
  uint8_t off = fetch8(c);
  dp_cycle(c);
  uint16_t ptr = dp_pointer(c, (uint16_t)(c->D + off));
  uint32_t a = (uint32_t)c->DB << 16 | ptr;
  *low = a;
  return wrap24(a + 1);
}

KVL_INLINE uint32_t adr_idx(Interp816 *c, uint32_t *low) {
  uint8_t off = fetch8(c);
  dp_cycle(c);
  uint16_t ptr = dp_pointer(c, (uint16_t)(c->D + off + c->X));
  uint32_t a = (uint32_t)c->DB << 16 | ptr;
  *low = a;
  return wrap24(a + 1);
}

KVL_INLINE uint32_t adr_idy(Interp816 *c, uint32_t *low, int write) {
  uint8_t off = fetch8(c);
  dp_cycle(c);
  uint16_t ptr = dp_pointer(c, (uint16_t)(c->D + off));
  if (!write && (((ptr + c->Y) >> 8) != (ptr >> 8) || !c->x_flag))
    c->step_cycles++;
  uint32_t a = wrap24(((uint32_t)c->DB << 16) + ptr + c->Y);
  *low = a;
  return wrap24(a + 1);
}

KVL_INLINE uint32_t long_pointer(Interp816 *c, uint16_t a) {
  uint16_t w = rd16(c, a, (uint16_t)(a + 1));
  return w | (uint32_t)rd8(c, (uint16_t)(a + 2)) << 16;
}

KVL_INLINE uint32_t adr_idl(Interp816 *c, uint32_t *low) {
  uint8_t off = fetch8(c);
  dp_cycle(c);
  uint32_t a = long_pointer(c, (uint16_t)(c->D + off));
  *low = a;
  return wrap24(a + 1);
}

KVL_INLINE uint32_t adr_ily(Interp816 *c, uint32_t *low) {
  uint8_t off = fetch8(c);
  dp_cycle(c);
  uint32_t a = wrap24(long_pointer(c, (uint16_t)(c->D + off)) + c->Y);
  *low = a;
  return wrap24(a + 1);
}

KVL_INLINE uint32_t adr_isy(Interp816 *c, uint32_t *low) {
  uint8_t off = fetch8(c);
  uint16_t ptr = dp_pointer(c, (uint16_t)(c->S + off));
  uint32_t a = wrap24(((uint32_t)c->DB << 16) + ptr + c->Y);
  *low = a;
  return wrap24(a + 1);
}

KVL_INLINE uint16_t adr_iax(Interp816 *c) {
  uint16_t op = fetch16(c);
  uint32_t bank = (uint32_t)c->PB << 16;
  uint16_t a = (uint16_t)(op + c->X);
  return rd16(c, bank | a, bank | (uint16_t)(a + 1));
}

uint32_t interp816_adrAbl(Interp816 *core, uint32_t *low) { return adr_abl(core, low); }
uint32_t interp816_adrAlx(Interp816 *core, uint32_t *low) { return adr_alx(core, low); }
uint32_t interp816_adrAbx(Interp816 *core, uint32_t *low, int write) {
  return adr_abi(core, low, core->X, write);
}
uint32_t interp816_adrAby(Interp816 *core, uint32_t *low, int write) {
  return adr_abi(core, low, core->Y, write);
}
uint32_t interp816_adrIdp(Interp816 *core, uint32_t *low) { return adr_idp(core, low); }
uint32_t interp816_adrIdx(Interp816 *core, uint32_t *low) { return adr_idx(core, low); }
uint32_t interp816_adrIdy(Interp816 *core, uint32_t *low, int write) {
  return adr_idy(core, low, write);
}
uint32_t interp816_adrIdl(Interp816 *core, uint32_t *low) { return adr_idl(core, low); }
uint32_t interp816_adrIly(Interp816 *core, uint32_t *low) { return adr_ily(core, low); }
uint32_t interp816_adrIsy(Interp816 *core, uint32_t *low) { return adr_isy(core, low); }
uint16_t interp816_adrIax(Interp816 *core) { return adr_iax(core); }

// ---------------------------------------------------------------------------
// Operations.

KVL_INLINE void op_lda(Interp816 *c, uint32_t lo, uint32_t hi) {
  if (c->m_flag) {
    uint8_t v = rd8(c, lo);
    c->A = (uint16_t)((c->A & 0xFF00) | v);
    zn8(c, v);
  } else {
    c->step_cycles++;
    c->A = rd16(c, lo, hi);
    zn16(c, c->A);
  }
}

KVL_INLINE void load_index(Interp816 *c, uint16_t *reg, uint32_t lo, uint32_t hi) {
  if (c->x_flag) {
    uint8_t v = rd8(c, lo);
    *reg = v;
    zn8(c, v);
  } else {
    c->step_cycles++;
    *reg = rd16(c, lo, hi);
    zn16(c, *reg);
  }
}

KVL_INLINE void store_acc(Interp816 *c, uint16_t v, uint32_t lo, uint32_t hi) {
  if (c->m_flag) {
    wr8(c, lo, (uint8_t)v);
  } else {
    c->step_cycles++;
    wr16(c, lo, hi, v, false);
  }
}

KVL_INLINE void store_index(Interp816 *c, uint16_t v, uint32_t lo, uint32_t hi) {
  if (c->x_flag) {
    wr8(c, lo, (uint8_t)v);
  } else {
    c->step_cycles++;
    wr16(c, lo, hi, v, false);
  }
}

enum LogicOp { kLogicAnd, kLogicOra, kLogicEor };

KVL_INLINE void op_logic(Interp816 *c, uint32_t lo, uint32_t hi, LogicOp op) {
  if (c->m_flag) {
    uint8_t v = rd8(c, lo);
    uint8_t a = (uint8_t)c->A;
    uint8_t r = op == kLogicAnd ? (uint8_t)(a & v) : op == kLogicOra ? (uint8_t)(a | v) : (uint8_t)(a ^ v);
    c->A = (uint16_t)((c->A & 0xFF00) | r);
    zn8(c, r);
  } else {
    c->step_cycles++;
    uint16_t v = rd16(c, lo, hi);
    uint16_t r = op == kLogicAnd ? (uint16_t)(c->A & v)
                 : op == kLogicOra ? (uint16_t)(c->A | v)
                                   : (uint16_t)(c->A ^ v);
    c->A = r;
    zn16(c, r);
  }
}

KVL_INLINE void op_bit(Interp816 *c, uint32_t lo, uint32_t hi) {
  if (c->m_flag) {
    uint8_t v = rd8(c, lo);
    c->z_flag = (v & (uint8_t)c->A) == 0;
    c->n_flag = v >> 7;
    c->v_flag = (v >> 6) & 1;
  } else {
    c->step_cycles++;
    uint16_t v = rd16(c, lo, hi);
    c->z_flag = (v & c->A) == 0;
    c->n_flag = v >> 15;
    c->v_flag = (v >> 14) & 1;
  }
}

KVL_INLINE void compare(Interp816 *c, uint16_t reg, bool narrow, uint32_t lo, uint32_t hi) {
  if (narrow) {
    uint8_t r = (uint8_t)reg;
    uint8_t v = rd8(c, lo);
    c->c_flag = r >= v;
    c->z_flag = r == v;
    c->n_flag = (uint8_t)(r - v) >> 7;
  } else {
    c->step_cycles++;
    uint16_t v = rd16(c, lo, hi);
    c->c_flag = reg >= v;
    c->z_flag = reg == v;
    c->n_flag = (uint16_t)(reg - v) >> 15;
  }
}

static void op_adc(Interp816 *c, uint32_t lo, uint32_t hi) {
  if (c->m_flag) {
    int a = c->A & 0xFF;
    int v = rd8(c, lo);
    int r;
    if (c->d_flag) {
      int p = (a & 0x0F) + (v & 0x0F) + c->c_flag;
      if (p >= 0x0A)
        p = ((p + 0x06) & 0x0F) + 0x10;
      r = (a & 0xF0) + (v & 0xF0) + p;
    } else {
      r = a + v + c->c_flag;
    }
    c->v_flag = ((~(a ^ v)) & (v ^ r) & 0x80) ? 1 : 0;
    if (c->d_flag && r > 0x9F)
      r += 0x60;
    c->c_flag = r > 0xFF;
    c->A = (uint16_t)((c->A & 0xFF00) | (r & 0xFF));
    zn8(c, (uint8_t)r);
  } else {
    c->step_cycles++;
    int a = c->A;
    int v = rd16(c, lo, hi);
    int r;
    if (c->d_flag) {
      int p = (a & 0x000F) + (v & 0x000F) + c->c_flag;
      if (p >= 0x000A)
        p = ((p + 0x0006) & 0x000F) + 0x0010;
      p = (a & 0x00F0) + (v & 0x00F0) + p;
      if (p >= 0x00A0)
        p = ((p + 0x0060) & 0x00FF) + 0x0100;
      p = (a & 0x0F00) + (v & 0x0F00) + p;
      if (p >= 0x0A00)
        p = ((p + 0x0600) & 0x0FFF) + 0x1000;
      r = (a & 0xF000) + (v & 0xF000) + p;
    } else {
      r = a + v + c->c_flag;
    }
    c->v_flag = ((~(a ^ v)) & (v ^ r) & 0x8000) ? 1 : 0;
    if (c->d_flag && r > 0x9FFF)
      r += 0x6000;
    c->c_flag = r > 0xFFFF;
    c->A = (uint16_t)r;
    zn16(c, c->A);
  }
}

static void op_sbc(Interp816 *c, uint32_t lo, uint32_t hi) {
  if (c->m_flag) {
    int a = c->A & 0xFF;
    int w = rd8(c, lo) ^ 0xFF;
    int r;
    if (c->d_flag) {
      int p = (a & 0x0F) + (w & 0x0F) + c->c_flag;
      if (p <= 0x0F)
        p = (p - 0x06) & (p <= 0x05 ? 0x0F : 0x1F);
      r = (a & 0xF0) + (w & 0xF0) + p;
    } else {
      r = a + w + c->c_flag;
    }
    c->v_flag = ((~(a ^ w)) & (w ^ r) & 0x80) ? 1 : 0;
    if (c->d_flag && r < 0x100)
      r -= 0x60;
    c->c_flag = r > 0xFF;
    c->A = (uint16_t)((c->A & 0xFF00) | (r & 0xFF));
    zn8(c, (uint8_t)r);
  } else {
    c->step_cycles++;
    int a = c->A;
    int w = rd16(c, lo, hi) ^ 0xFFFF;
    int r;
    if (c->d_flag) {
      int p = (a & 0x000F) + (w & 0x000F) + c->c_flag;
      if (p <= 0x000F)
        p = (p - 0x0006) & (p <= 0x0005 ? 0x000F : 0x001F);
      p = (a & 0x00F0) + (w & 0x00F0) + p;
      if (p <= 0x00FF)
        p = (p - 0x0060) & (p <= 0x005F ? 0x00FF : 0x01FF);
      p = (a & 0x0F00) + (w & 0x0F00) + p;
      if (p <= 0x0FFF)
        p = (p - 0x0600) & (p <= 0x05FF ? 0x0FFF : 0x1FFF);
      r = (a & 0xF000) + (w & 0xF000) + p;
    } else {
      r = a + w + c->c_flag;
    }
    c->v_flag = ((~(a ^ w)) & (w ^ r) & 0x8000) ? 1 : 0;
    if (c->d_flag && r < 0x10000)
      r -= 0x6000;
    c->c_flag = r > 0xFFFF;
    c->A = (uint16_t)r;
    zn16(c, c->A);
  }
}

// Read-modify-write on memory.
enum RmwOp { kRmwTsb, kRmwTrb, kRmwAsl, kRmwLsr, kRmwRol, kRmwRor, kRmwInc, kRmwDec };

KVL_INLINE void op_rmw(Interp816 *c, uint32_t lo, uint32_t hi, RmwOp op) {
  if (c->m_flag) {
    uint8_t v = rd8(c, lo);
    uint8_t a = (uint8_t)c->A;
    uint8_t r;
    switch (op) {
      case kRmwTsb: c->z_flag = (v & a) == 0; wr8(c, lo, (uint8_t)(v | a)); return;
      case kRmwTrb: c->z_flag = (v & a) == 0; wr8(c, lo, (uint8_t)(v & ~a)); return;
      case kRmwAsl: c->c_flag = v >> 7; r = (uint8_t)(v << 1); break;
      case kRmwLsr: c->c_flag = v & 1; r = (uint8_t)(v >> 1); break;
      case kRmwRol: r = (uint8_t)(v << 1 | c->c_flag); c->c_flag = v >> 7; break;
      case kRmwRor: r = (uint8_t)(c->c_flag << 7 | v >> 1); c->c_flag = v & 1; break;
      case kRmwInc: r = (uint8_t)(v + 1); break;
      default: r = (uint8_t)(v - 1); break;
    }
    zn8(c, r);
    wr8(c, lo, r);
  } else {
    c->step_cycles += 2;
    uint16_t v = rd16(c, lo, hi);
    uint16_t r;
    switch (op) {
      case kRmwTsb: c->z_flag = (v & c->A) == 0; wr16(c, lo, hi, (uint16_t)(v | c->A), true); return;
      case kRmwTrb: c->z_flag = (v & c->A) == 0; wr16(c, lo, hi, (uint16_t)(v & ~c->A), true); return;
      case kRmwAsl: c->c_flag = v >> 15; r = (uint16_t)(v << 1); break;
      case kRmwLsr: c->c_flag = v & 1; r = (uint16_t)(v >> 1); break;
      case kRmwRol: r = (uint16_t)(v << 1 | c->c_flag); c->c_flag = v >> 15; break;
      case kRmwRor: r = (uint16_t)(c->c_flag << 15 | v >> 1); c->c_flag = v & 1; break;
      case kRmwInc: r = (uint16_t)(v + 1); break;
      default: r = (uint16_t)(v - 1); break;
    }
    zn16(c, r);
    wr16(c, lo, hi, r, true);
  }
}

void interp816_lda(Interp816 *core, uint32_t low, uint32_t high) { op_lda(core, low, high); }
void interp816_ldx(Interp816 *core, uint32_t low, uint32_t high) { load_index(core, &core->X, low, high); }
void interp816_ldy(Interp816 *core, uint32_t low, uint32_t high) { load_index(core, &core->Y, low, high); }
void interp816_sta(Interp816 *core, uint32_t low, uint32_t high) { store_acc(core, core->A, low, high); }
void interp816_stx(Interp816 *core, uint32_t low, uint32_t high) { store_index(core, core->X, low, high); }
void interp816_sty(Interp816 *core, uint32_t low, uint32_t high) { store_index(core, core->Y, low, high); }
void interp816_stz(Interp816 *core, uint32_t low, uint32_t high) { store_acc(core, 0, low, high); }
void interp816_and(Interp816 *core, uint32_t low, uint32_t high) { op_logic(core, low, high, kLogicAnd); }
void interp816_ora(Interp816 *core, uint32_t low, uint32_t high) { op_logic(core, low, high, kLogicOra); }
void interp816_eor(Interp816 *core, uint32_t low, uint32_t high) { op_logic(core, low, high, kLogicEor); }
void interp816_bit(Interp816 *core, uint32_t low, uint32_t high) { op_bit(core, low, high); }
void interp816_cmp(Interp816 *core, uint32_t low, uint32_t high) {
  compare(core, core->A, core->m_flag, low, high);
}
void interp816_cpx(Interp816 *core, uint32_t low, uint32_t high) {
  compare(core, core->X, core->x_flag, low, high);
}
void interp816_cpy(Interp816 *core, uint32_t low, uint32_t high) {
  compare(core, core->Y, core->x_flag, low, high);
}
void interp816_adc(Interp816 *core, uint32_t low, uint32_t high) { op_adc(core, low, high); }
void interp816_sbc(Interp816 *core, uint32_t low, uint32_t high) { op_sbc(core, low, high); }
void interp816_tsb(Interp816 *core, uint32_t low, uint32_t high) { op_rmw(core, low, high, kRmwTsb); }
void interp816_trb(Interp816 *core, uint32_t low, uint32_t high) { op_rmw(core, low, high, kRmwTrb); }
void interp816_asl(Interp816 *core, uint32_t low, uint32_t high) { op_rmw(core, low, high, kRmwAsl); }
void interp816_lsr(Interp816 *core, uint32_t low, uint32_t high) { op_rmw(core, low, high, kRmwLsr); }
void interp816_rol(Interp816 *core, uint32_t low, uint32_t high) { op_rmw(core, low, high, kRmwRol); }
void interp816_ror(Interp816 *core, uint32_t low, uint32_t high) { op_rmw(core, low, high, kRmwRor); }
void interp816_inc(Interp816 *core, uint32_t low, uint32_t high) { op_rmw(core, low, high, kRmwInc); }
void interp816_dec(Interp816 *core, uint32_t low, uint32_t high) { op_rmw(core, low, high, kRmwDec); }

// ---------------------------------------------------------------------------
// Interrupts. NMI, IRQ, COP and BRK all build the same four-byte frame
// (PB, PC high, PC low, P) so that RTI, which always pulls four bytes, returns
// correctly in either mode.

KVL_INLINE void push_frame(Interp816 *c) {
  push8(c, c->PB);
  push8(c, (uint8_t)(c->PC >> 8));
  push8(c, (uint8_t)c->PC);
  push8(c, interp816_getFlags(c));
}

KVL_INLINE void vector_to(Interp816 *c, uint16_t vec) {
  c->PB = 0;
  c->i_flag = 1;
  c->d_flag = 0;
  c->PC = rd16(c, vec, (uint32_t)vec + 1);
}

// The emulation-mode vectors are never used here: the frame is the native
// one, so are the vectors.
void interp816_doInterrupt(Interp816 *c, bool irq) {
  push_frame(c);
  c->step_cycles++;
  vector_to(c, irq ? 0xFFEE : 0xFFEA);
}

static void brk_report(Interp816 *c) {
  if (!c->brk_report || s_brk_reports >= kBrkReportLimit)
    return;
  fprintf(stderr,
          "[brk] architectural BRK at $%02X:%04X (m=%d x=%d e=%d sp=$%04X) -- vectoring; a guest "
          "that reaches BRK is off the rails\n",
          c->PB, (uint16_t)(c->PC - 1), c->m_flag, c->x_flag, c->e_flag, c->S);
  s_brk_reports++;
}

// ---------------------------------------------------------------------------
// The opcode switch.

KVL_INLINE void branch_if(Interp816 *c, bool take) {
  int8_t off = (int8_t)fetch8(c);
  if (take) {
    c->PC = (uint16_t)(c->PC + off);
    c->step_cycles++;
  }
}

KVL_INLINE void block_move(Interp816 *c, int step) {
  uint8_t dst = fetch8(c);
  uint8_t src = fetch8(c);
  c->DB = dst;
  uint8_t v = rd8(c, (uint32_t)src << 16 | c->X);
  wr8(c, (uint32_t)dst << 16 | c->Y, v);
  c->X = (uint16_t)(c->X + step);
  c->Y = (uint16_t)(c->Y + step);
  if (c->x_flag) {
    c->X &= 0xFF;
    c->Y &= 0xFF;
  }
  c->A--;
  if (c->A != 0xFFFF)
    c->PC = (uint16_t)(c->PC - 3);
}

KVL_INLINE void transfer_to_acc(Interp816 *c, uint16_t v) {
  if (c->m_flag) {
    c->A = (uint16_t)((c->A & 0xFF00) | (v & 0xFF));
    zn8(c, (uint8_t)v);
  } else {
    c->A = v;
    zn16(c, v);
  }
}

KVL_INLINE void transfer_to_index(Interp816 *c, uint16_t *reg, uint16_t v) {
  if (c->x_flag) {
    *reg = v & 0xFF;
    zn8(c, (uint8_t)v);
  } else {
    *reg = v;
    zn16(c, v);
  }
}

KVL_INLINE void step_index(Interp816 *c, uint16_t *reg, int delta) {
  if (c->x_flag) {
    *reg = (uint16_t)((*reg + delta) & 0xFF);
    zn8(c, (uint8_t)*reg);
  } else {
    *reg = (uint16_t)(*reg + delta);
    zn16(c, *reg);
  }
}

// Accumulator shifts and INC A / DEC A.
KVL_INLINE void acc_op(Interp816 *c, RmwOp op) {
  if (c->m_flag) {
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
    c->A = (uint16_t)((c->A & 0xFF00) | r);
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

// One case per addressing mode of the seven read families (ORA AND EOR ADC
// LDA CMP SBC), in the column pattern of the opcode map.
#define KVL_READ_FAMILY(base, OP)                                       \
  case (base) + 0x01: hi = adr_idx(c, &lo); OP; break;                  \
  case (base) + 0x03: hi = adr_sr(c, &lo); OP; break;                   \
  case (base) + 0x05: hi = adr_dp(c, &lo); OP; break;                   \
  case (base) + 0x07: hi = adr_idl(c, &lo); OP; break;                  \
  case (base) + 0x09: hi = adr_imm(c, &lo, !c->m_flag); OP; break;      \
  case (base) + 0x0D: hi = adr_abs(c, &lo); OP; break;                  \
  case (base) + 0x0F: hi = adr_abl(c, &lo); OP; break;                  \
  case (base) + 0x11: hi = adr_idy(c, &lo, 0); OP; break;               \
  case (base) + 0x12: hi = adr_idp(c, &lo); OP; break;                  \
  case (base) + 0x13: hi = adr_isy(c, &lo); OP; break;                  \
  case (base) + 0x15: hi = adr_dpi(c, &lo, c->X); OP; break;            \
  case (base) + 0x17: hi = adr_ily(c, &lo); OP; break;                  \
  case (base) + 0x19: hi = adr_abi(c, &lo, c->Y, 0); OP; break;         \
  case (base) + 0x1D: hi = adr_abi(c, &lo, c->X, 0); OP; break;         \
  case (base) + 0x1F: hi = adr_alx(c, &lo); OP; break;

// The four memory forms of a shift or INC/DEC column: dp, abs, dp,X, abs,X.
#define KVL_RMW_FAMILY(dp_op, KIND)                                              \
  case (dp_op): hi = adr_dp(c, &lo); op_rmw(c, lo, hi, KIND); break;             \
  case (dp_op) + 0x08: hi = adr_abs(c, &lo); op_rmw(c, lo, hi, KIND); break;     \
  case (dp_op) + 0x10: hi = adr_dpi(c, &lo, c->X); op_rmw(c, lo, hi, KIND); break; \
  case (dp_op) + 0x18: hi = adr_abi(c, &lo, c->X, 1); op_rmw(c, lo, hi, KIND); break;

KVL_INLINE void execute(Interp816 *c, uint8_t opcode) {
  uint32_t lo, hi;
  switch (opcode) {
    KVL_READ_FAMILY(0x00, op_logic(c, lo, hi, kLogicOra))
    KVL_READ_FAMILY(0x20, op_logic(c, lo, hi, kLogicAnd))
    KVL_READ_FAMILY(0x40, op_logic(c, lo, hi, kLogicEor))
    KVL_READ_FAMILY(0x60, op_adc(c, lo, hi))
    KVL_READ_FAMILY(0xA0, op_lda(c, lo, hi))
    KVL_READ_FAMILY(0xC0, compare(c, c->A, c->m_flag, lo, hi))
    KVL_READ_FAMILY(0xE0, op_sbc(c, lo, hi))

    // STA: the read family's pattern without immediate; indexed forms are
    // writes (no index cycle).
    case 0x81: hi = adr_idx(c, &lo); store_acc(c, c->A, lo, hi); break;
    case 0x83: hi = adr_sr(c, &lo); store_acc(c, c->A, lo, hi); break;
    case 0x85: hi = adr_dp(c, &lo); store_acc(c, c->A, lo, hi); break;
    case 0x87: hi = adr_idl(c, &lo); store_acc(c, c->A, lo, hi); break;
    case 0x8D: hi = adr_abs(c, &lo); store_acc(c, c->A, lo, hi); break;
    case 0x8F: hi = adr_abl(c, &lo); store_acc(c, c->A, lo, hi); break;
    case 0x91: hi = adr_idy(c, &lo, 1); store_acc(c, c->A, lo, hi); break;
    case 0x92: hi = adr_idp(c, &lo); store_acc(c, c->A, lo, hi); break;
    case 0x93: hi = adr_isy(c, &lo); store_acc(c, c->A, lo, hi); break;
    case 0x95: hi = adr_dpi(c, &lo, c->X); store_acc(c, c->A, lo, hi); break;
    case 0x97: hi = adr_ily(c, &lo); store_acc(c, c->A, lo, hi); break;
    case 0x99: hi = adr_abi(c, &lo, c->Y, 1); store_acc(c, c->A, lo, hi); break;
    case 0x9D: hi = adr_abi(c, &lo, c->X, 1); store_acc(c, c->A, lo, hi); break;
    case 0x9F: hi = adr_alx(c, &lo); store_acc(c, c->A, lo, hi); break;

    // LDX, LDY.
    case 0xA2: hi = adr_imm(c, &lo, !c->x_flag); load_index(c, &c->X, lo, hi); break;
    case 0xA6: hi = adr_dp(c, &lo); load_index(c, &c->X, lo, hi); break;
    case 0xAE: hi = adr_abs(c, &lo); load_index(c, &c->X, lo, hi); break;
    case 0xB6: hi = adr_dpi(c, &lo, c->Y); load_index(c, &c->X, lo, hi); break;
    case 0xBE: hi = adr_abi(c, &lo, c->Y, 0); load_index(c, &c->X, lo, hi); break;
    case 0xA0: hi = adr_imm(c, &lo, !c->x_flag); load_index(c, &c->Y, lo, hi); break;
    case 0xA4: hi = adr_dp(c, &lo); load_index(c, &c->Y, lo, hi); break;
    case 0xAC: hi = adr_abs(c, &lo); load_index(c, &c->Y, lo, hi); break;
    case 0xB4: hi = adr_dpi(c, &lo, c->X); load_index(c, &c->Y, lo, hi); break;
    case 0xBC: hi = adr_abi(c, &lo, c->X, 0); load_index(c, &c->Y, lo, hi); break;

    // STX, STY, STZ.
    case 0x86: hi = adr_dp(c, &lo); store_index(c, c->X, lo, hi); break;
    case 0x8E: hi = adr_abs(c, &lo); store_index(c, c->X, lo, hi); break;
    case 0x96: hi = adr_dpi(c, &lo, c->Y); store_index(c, c->X, lo, hi); break;
    case 0x84: hi = adr_dp(c, &lo); store_index(c, c->Y, lo, hi); break;
    case 0x8C: hi = adr_abs(c, &lo); store_index(c, c->Y, lo, hi); break;
    case 0x94: hi = adr_dpi(c, &lo, c->X); store_index(c, c->Y, lo, hi); break;
    case 0x64: hi = adr_dp(c, &lo); store_acc(c, 0, lo, hi); break;
    case 0x74: hi = adr_dpi(c, &lo, c->X); store_acc(c, 0, lo, hi); break;
    case 0x9C: hi = adr_abs(c, &lo); store_acc(c, 0, lo, hi); break;
    case 0x9E: hi = adr_abi(c, &lo, c->X, 1); store_acc(c, 0, lo, hi); break;

    // CPX, CPY.
    case 0xE0: hi = adr_imm(c, &lo, !c->x_flag); compare(c, c->X, c->x_flag, lo, hi); break;
    case 0xE4: hi = adr_dp(c, &lo); compare(c, c->X, c->x_flag, lo, hi); break;
    case 0xEC: hi = adr_abs(c, &lo); compare(c, c->X, c->x_flag, lo, hi); break;
    case 0xC0: hi = adr_imm(c, &lo, !c->x_flag); compare(c, c->Y, c->x_flag, lo, hi); break;
    case 0xC4: hi = adr_dp(c, &lo); compare(c, c->Y, c->x_flag, lo, hi); break;
    case 0xCC: hi = adr_abs(c, &lo); compare(c, c->Y, c->x_flag, lo, hi); break;

    // BIT.
    case 0x24: hi = adr_dp(c, &lo); op_bit(c, lo, hi); break;
    case 0x2C: hi = adr_abs(c, &lo); op_bit(c, lo, hi); break;
    case 0x34: hi = adr_dpi(c, &lo, c->X); op_bit(c, lo, hi); break;
    case 0x3C: hi = adr_abi(c, &lo, c->X, 0); op_bit(c, lo, hi); break;
    case 0x89: {  // immediate: Z only
      hi = adr_imm(c, &lo, !c->m_flag);
      if (c->m_flag) {
        c->z_flag = (rd8(c, lo) & (uint8_t)c->A) == 0;
      } else {
        c->step_cycles++;
        c->z_flag = (rd16(c, lo, hi) & c->A) == 0;
      }
      break;
    }

    // TSB, TRB.
    case 0x04: hi = adr_dp(c, &lo); op_rmw(c, lo, hi, kRmwTsb); break;
    case 0x0C: hi = adr_abs(c, &lo); op_rmw(c, lo, hi, kRmwTsb); break;
    case 0x14: hi = adr_dp(c, &lo); op_rmw(c, lo, hi, kRmwTrb); break;
    case 0x1C: hi = adr_abs(c, &lo); op_rmw(c, lo, hi, kRmwTrb); break;

    // Shifts, rotates, INC, DEC on memory.
    KVL_RMW_FAMILY(0x06, kRmwAsl)
    KVL_RMW_FAMILY(0x26, kRmwRol)
    KVL_RMW_FAMILY(0x46, kRmwLsr)
    KVL_RMW_FAMILY(0x66, kRmwRor)
    KVL_RMW_FAMILY(0xC6, kRmwDec)
    KVL_RMW_FAMILY(0xE6, kRmwInc)

    // Accumulator forms and index steps.
    case 0x0A: acc_op(c, kRmwAsl); break;
    case 0x2A: acc_op(c, kRmwRol); break;
    case 0x4A: acc_op(c, kRmwLsr); break;
    case 0x6A: acc_op(c, kRmwRor); break;
    case 0x1A: acc_op(c, kRmwInc); break;
    case 0x3A: acc_op(c, kRmwDec); break;
    case 0xE8: step_index(c, &c->X, 1); break;
    case 0xC8: step_index(c, &c->Y, 1); break;
    case 0xCA: step_index(c, &c->X, -1); break;
    case 0x88: step_index(c, &c->Y, -1); break;

    // Branches.
    case 0x10: branch_if(c, !c->n_flag); break;
    case 0x30: branch_if(c, c->n_flag); break;
    case 0x50: branch_if(c, !c->v_flag); break;
    case 0x70: branch_if(c, c->v_flag); break;
    case 0x90: branch_if(c, !c->c_flag); break;
    case 0xB0: branch_if(c, c->c_flag); break;
    case 0xD0: branch_if(c, !c->z_flag); break;
    case 0xF0: branch_if(c, c->z_flag); break;
    case 0x80: {
      int8_t off = (int8_t)fetch8(c);
      c->PC = (uint16_t)(c->PC + off);
      break;
    }
    case 0x82: {
      uint16_t off = fetch16(c);
      c->PC = (uint16_t)(c->PC + off);
      break;
    }

    // Jumps and calls.
    case 0x4C: c->PC = fetch16(c); break;
    case 0x5C: {
      uint32_t t = fetch24(c);
      c->PC = (uint16_t)t;
      c->PB = (uint8_t)(t >> 16);
      break;
    }
    case 0x6C: {
      uint16_t a = fetch16(c);
      c->PC = rd16(c, a, (uint16_t)(a + 1));
      break;
    }
    case 0x7C: c->PC = adr_iax(c); break;
    case 0xDC: {
      uint16_t a = fetch16(c);
      uint32_t t = long_pointer(c, a);
      c->PC = (uint16_t)t;
      c->PB = (uint8_t)(t >> 16);
      break;
    }
    case 0x20: {
      uint16_t t = fetch16(c);
      push16(c, (uint16_t)(c->PC - 1));
      c->PC = t;
      break;
    }
    case 0xFC: {
      uint16_t t = adr_iax(c);
      push16(c, (uint16_t)(c->PC - 1));
      c->PC = t;
      break;
    }
    case 0x22: {
      uint32_t t = fetch24(c);
      push8(c, c->PB);
      push16(c, (uint16_t)(c->PC - 1));
      c->PC = (uint16_t)t;
      c->PB = (uint8_t)(t >> 16);
      break;
    }
    case 0x60: c->PC = (uint16_t)(pull16(c) + 1); break;
    case 0x6B:
      c->PC = (uint16_t)(pull16(c) + 1);
      c->PB = pull8(c);
      break;
    case 0x40: {
      unpack_flags(c, pull8(c));
      c->step_cycles++;
      c->PC = pull16(c);
      c->PB = pull8(c);
      break;
    }

    // Flags.
    case 0x18: c->c_flag = 0; break;
    case 0x38: c->c_flag = 1; break;
    case 0x58: c->i_flag = 0; break;
    case 0x78: c->i_flag = 1; break;
    case 0xB8: c->v_flag = 0; break;
    case 0xD8: c->d_flag = 0; break;
    case 0xF8: c->d_flag = 1; break;
    case 0xC2: {
      uint8_t v = fetch8(c);
      unpack_flags(c, (uint8_t)(interp816_getFlags(c) & ~v));
      break;
    }
    case 0xE2: {
      uint8_t v = fetch8(c);
      unpack_flags(c, (uint8_t)(interp816_getFlags(c) | v));
      break;
    }
    case 0xFB: {
      uint8_t t = c->c_flag;
      c->c_flag = c->e_flag;
      c->e_flag = t;
      width_rule(c);
      break;
    }

    // Transfers.
    case 0xAA: transfer_to_index(c, &c->X, c->A); break;
    case 0xA8: transfer_to_index(c, &c->Y, c->A); break;
    case 0x8A: transfer_to_acc(c, c->X); break;
    case 0x98: transfer_to_acc(c, c->Y); break;
    case 0x9B: transfer_to_index(c, &c->Y, c->X); break;
    case 0xBB: transfer_to_index(c, &c->X, c->Y); break;
    case 0xBA: transfer_to_index(c, &c->X, c->S); break;
    case 0x9A: c->S = c->X; break;  // all 16 bits, in emulation mode too
    case 0x1B: c->S = c->A; break;
    case 0x5B: c->D = c->A; zn16(c, c->D); break;
    case 0x7B: c->A = c->D; zn16(c, c->A); break;
    case 0x3B: c->A = c->S; zn16(c, c->A); break;
    case 0xEB:
      c->A = (uint16_t)(c->A >> 8 | c->A << 8);
      zn8(c, (uint8_t)c->A);
      break;

    // Stack.
    case 0x48:
      if (c->m_flag) {
        push8(c, (uint8_t)c->A);
      } else {
        c->step_cycles++;
        push16(c, c->A);
      }
      break;
    case 0x68:
      if (c->m_flag) {
        uint8_t v = pull8(c);
        c->A = (uint16_t)((c->A & 0xFF00) | v);
        zn8(c, v);
      } else {
        c->step_cycles++;
        c->A = pull16(c);
        zn16(c, c->A);
      }
      break;
    case 0xDA:
    case 0x5A: {
      uint16_t v = opcode == 0xDA ? c->X : c->Y;
      if (c->x_flag) {
        push8(c, (uint8_t)v);
      } else {
        c->step_cycles++;
        push16(c, v);
      }
      break;
    }
    case 0xFA:
    case 0x7A: {
      uint16_t *reg = opcode == 0xFA ? &c->X : &c->Y;
      if (c->x_flag) {
        *reg = pull8(c);
        zn8(c, (uint8_t)*reg);
      } else {
        c->step_cycles++;
        *reg = pull16(c);
        zn16(c, *reg);
      }
      break;
    }
    case 0x08: push8(c, interp816_getFlags(c)); break;
    case 0x28: unpack_flags(c, pull8(c)); break;
    case 0x8B: push8(c, c->DB); break;
    case 0xAB: c->DB = pull8(c); zn8(c, c->DB); break;
    case 0x0B: push16(c, c->D); break;
    case 0x2B: c->D = pull16(c); zn16(c, c->D); break;
    case 0x4B: push8(c, c->PB); break;
    case 0xF4: {
      uint16_t v = fetch16(c);
      // The game relies on this operand clearing Y before the push.
      if (v == 0xC2AE)
        c->Y = 0;
      push16(c, v);
      break;
    }
    case 0xD4: {
      uint8_t off = fetch8(c);
      dp_cycle(c);
      push16(c, dp_pointer(c, (uint16_t)(c->D + off)));
      break;
    }
    case 0x62: {
      uint16_t off = fetch16(c);
      push16(c, (uint16_t)(c->PC + off));
      break;
    }

    // Block moves: one byte per step, re-running the instruction until A
    // wraps to $FFFF.
    case 0x54: block_move(c, 1); break;
    case 0x44: block_move(c, -1); break;

    // Control.
    case 0x00:
      brk_report(c);
      fetch8(c);
      push_frame(c);
      vector_to(c, c->e_flag ? 0xFFFE : 0xFFE6);
      break;
    case 0x02:
      fetch8(c);
      push_frame(c);
      c->step_cycles++;
      vector_to(c, 0xFFE4);
      break;
    case 0xCB: c->waiting = 1; break;
    case 0xDB: c->stopped = 1; break;
    case 0xEA: break;
    case 0x42: fetch8(c); break;
  }
}

void interp816_doOpcode(Interp816 *core, uint8_t opcode) { execute(core, opcode); }

// Counts a finished instruction and returns its cycles.
KVL_INLINE int count_step(Interp816 *c, uint32_t pc24) {
  uint8_t cyc = c->step_cycles;
  s_insns_total++;
  s_cycles_total += cyc;
  uint32_t page = pc24 >> 8;
  s_page_counts[page][0]++;
  s_page_counts[page][1] += cyc;
  return cyc;
}

// A step with a state byte set (interrupt, WAI, STP) or with a profiling
// switch on or unread.
static __attribute__((noinline)) int run_opcode_slow(Interp816 *c) {
  c->step_cycles = 0;
  if (__builtin_expect(s_pc_profile != 0, 0)) {
    if (s_pc_profile < 0)
      s_pc_profile = env_switch_text(kEnvPhaseMs) ? 1 : 0;
    if (s_pc_profile && (++s_pc_step_counter & 7) == 0) {
      uint32_t a = (uint32_t)c->PB << 16 | c->PC;
      uint32_t bucket = (uint32_t)(a * 0x9E3779B1u) >> 20;
      s_pc_hits[bucket]++;
      s_pc_addrs[bucket] = a;
      s_pc_total++;
    }
  }
  uint32_t state;
  memcpy(&state, &c->irq_line, sizeof(state));
  if (state != 0) {
    if (c->stopped) {
      c->step_cycles = 1;
      return 1;
    }
    if (c->nmi_pending) {
      c->waiting = 0;
      c->nmi_pending = 0;
      c->step_cycles = 7;
      interp816_doInterrupt(c, false);
      return c->step_cycles;
    }
    if (c->irq_line) {
      c->waiting = 0;
      if (!c->i_flag) {
        c->irq_line = 0;
        c->step_cycles = 7;
        interp816_doInterrupt(c, true);
        return c->step_cycles;
      }
      // With I set the line only releases a WAI; execution goes on.
    } else if (c->waiting) {
      c->step_cycles = 1;
      return 1;
    }
  }

  uint32_t pc24 = (uint32_t)c->PB << 16 | c->PC;
  uint8_t opcode = rd8(c, pc24);
  c->PC++;
  g_interp816_cur_pc = pc24;
  c->step_cycles = (uint8_t)cyclesPerOpcode[opcode];

  if (s_opcode_hist != 0) {
    if (s_opcode_hist < 0)
      s_opcode_hist = env_switch_on(kEnvInterpOpcodeHist) ? 1 : 0;
    if (s_opcode_hist && (s_hist_counter++ & 63) == 0) {
      uint64_t t0 = tarvex_host_now_ns();
      interp816_doOpcode(c, opcode);
      uint64_t dt = tarvex_host_now_ns() - t0;
      s_hist_count[opcode]++;
      s_hist_ns[opcode] += (uint32_t)(dt > 0xFFFFFFFFull ? 0xFFFFFFFFull : dt);
      s_step_extras = s_pc_profile != 0 || s_opcode_hist != 0;
      return count_step(c, pc24);
    }
  }
  s_step_extras = s_pc_profile != 0 || s_opcode_hist != 0;
  interp816_doOpcode(c, opcode);
  return count_step(c, pc24);
}

int interp816_runOpcode(Interp816 *c) {
  // One test covers the four state bytes and the switches in the common
  // case where all are 0.
  uint32_t state;
  memcpy(&state, &c->irq_line, sizeof(state));
  if (__builtin_expect((state | s_step_extras) != 0, 0))
    return run_opcode_slow(c);

  uint32_t pc24 = (uint32_t)c->PB << 16 | c->PC;
  uint8_t opcode = rd8(c, pc24);
  c->PC++;
  g_interp816_cur_pc = pc24;
  c->step_cycles = (uint8_t)cyclesPerOpcode[opcode];
  execute(c, opcode);
  return count_step(c, pc24);
}
