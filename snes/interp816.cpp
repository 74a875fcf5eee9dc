// The 65816 interpreter floor: record life cycle, the addressing modes and
// operations for callers outside a step, interrupt entry and the
// process-wide profiling counters. The opcode bodies and the runs live in
// interp816_internal.h and build in interp816_step*.cpp and
// interp816_run*.cpp. Everything the core touches goes through its owner's
// callbacks (or, for reads, the page views its owner offers), so the main
// CPU and the SA-1 can each run one.
#include "snes/interp816_internal.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <time.h>

#include "platform/platform.h"
#include "platform/record_fields.h"
#include "platform/state_stream.h"

// The step reads these four bytes as one word.
static_assert(offsetof(Interp816, nmi_pending) == offsetof(Interp816, irq_line) + 1 &&
                  offsetof(Interp816, waiting) == offsetof(Interp816, irq_line) + 2 &&
                  offsetof(Interp816, stopped) == offsetof(Interp816, irq_line) + 3,
              "IRQ line, NMI pending, waiting and stopped must be adjacent");

uint32_t g_interp816_cur_pc;

// Base cycles per opcode, from the opcode table (its lines are in opcode
// order; interp816_ops.h asserts that).
const uint32_t cyclesPerOpcode[256] = {
#define KVL_OP816(op, mnem, mode, cycles, native, wide_m, wide_x) cycles,
#define KVL_MODE816(mode, bytes)
#include "snes/op816_table.def"
#undef KVL_OP816
#undef KVL_MODE816
};

// ---------------------------------------------------------------------------
// Process-wide counters (shared by every core; never run at the same time).

Interp816Hot g_interp816_hot;
// step_extras starts at 1 (the switches not read yet), set before main runs
// so that the record stays in zero-filled memory.
__attribute__((constructor)) static void interp816_hot_init() { g_interp816_hot.step_extras = 1; }
static uint64_t (&s_page_insns)[65536] = g_interp816_hot.page_counts.insns;
static uint64_t (&s_page_cycles)[65536] = g_interp816_hot.page_counts.cycles;

static uint32_t s_brk_reports;
static const uint32_t kBrkReportLimit = 8;

void interp816_brk_report(const Interp816 *c, uint16_t pc) {
  if (!c->brk_report || s_brk_reports >= kBrkReportLimit)
    return;
  fprintf(stderr,
          "[brk] architectural BRK at $%02X:%04X (m=%d x=%d e=%d sp=$%04X) -- vectoring; a guest "
          "that reaches BRK is off the rails\n",
          c->PB, (uint16_t)(pc - 1), c->m_flag, c->x_flag, c->e_flag, c->S);
  s_brk_reports++;
}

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

// Four sums side by side, so that the adds need not wait for each other.
static uint64_t page_counts_sum(const uint64_t (&counts)[65536]) {
  uint64_t sum[4] = {};
  for (size_t i = 0; i < 65536; i += 4)
    for (size_t k = 0; k < 4; k++)
      sum[k] += counts[i + k];
  return sum[0] + sum[1] + sum[2] + sum[3];
}

uint64_t interp816_insns_total() { return page_counts_sum(s_page_insns); }
uint64_t interp816_cycles_total() { return page_counts_sum(s_page_cycles); }
uint64_t interp816_page_insns(uint32_t index) { return index > 0xFFFF ? 0 : s_page_insns[index]; }
uint64_t interp816_page_cycles(uint32_t index) { return index > 0xFFFF ? 0 : s_page_cycles[index]; }
uint32_t interp816_page_count() { return 65536; }

void interp816_setFlags(Interp816 *core, uint8_t p) { unpack_flags(core, p); }

__attribute__((hot)) bool interp816_at_self_branch(const Interp816 *c) {
  if (interp816_step_is_unusual(c))
    return false;
  const uint32_t pc24 = (uint32_t)c->PB << 16 | c->PC;
  // Both bytes in the code view's page, as the in-page step reads them.
  if (page_end(pc24) != c->code_view_end || (pc24 & 0xFFF) > 0xFFC)
    return false;
  const uint8_t *at = c->code_view + (pc24 & 0xFFF);
  return at[0] == 0x80 && at[1] == 0xFE;
}

void interp816_repeat_steps(Interp816 *c, uint8_t cycles, uint64_t n) {
  if (!n)
    return;
  const uint32_t pc24 = (uint32_t)c->PB << 16 | c->PC;
  const uint32_t page = pc24 >> 8;
  s_page_insns[page] += n;
  s_page_cycles[page] += n * cycles;
  // Each step reads its opcode and operand through the view.
  c->code_reads += (uint32_t)(2 * n);
  c->view_last = pc24 + 1;
  c->view_byte = c->code_view[(pc24 + 1) & 0xFFF];
  c->step_cycles = cycles;
  g_interp816_cur_pc = pc24;
}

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
  Step s = step_of(c);
  uint8_t lo = rd8(c, s, 0x00FFFC);
  uint16_t pc = (uint16_t)(lo | rd8(c, s, 0x00FFFD) << 8);
  step_end(c, s);
  c->PC = pc;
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

// The addressing modes for callers outside a step: each runs as a step of
// its own, so its cycles, PC and view reads land in the record.
#define KVL_ADR_ENTRY(type, name, params, ...) \
  type name params {                           \
    Step s = step_of(core);                    \
    type r = __VA_ARGS__;                      \
    step_end(core, s);                         \
    return r;                                  \
  }
KVL_ADR_ENTRY(uint32_t, interp816_adrAbl, (Interp816 *core, uint32_t *low), adr_abl(core, s, low))
KVL_ADR_ENTRY(uint32_t, interp816_adrAlx, (Interp816 *core, uint32_t *low), adr_alx(core, s, low))
KVL_ADR_ENTRY(uint32_t, interp816_adrAbx, (Interp816 *core, uint32_t *low, int write),
              adr_abi(core, s, low, core->X, write))
KVL_ADR_ENTRY(uint32_t, interp816_adrAby, (Interp816 *core, uint32_t *low, int write),
              adr_abi(core, s, low, core->Y, write))
KVL_ADR_ENTRY(uint32_t, interp816_adrIdp, (Interp816 *core, uint32_t *low), adr_idp(core, s, low))
KVL_ADR_ENTRY(uint32_t, interp816_adrIdx, (Interp816 *core, uint32_t *low), adr_idx(core, s, low))
KVL_ADR_ENTRY(uint32_t, interp816_adrIdy, (Interp816 *core, uint32_t *low, int write),
              adr_idy(core, s, low, write))
KVL_ADR_ENTRY(uint32_t, interp816_adrIdl, (Interp816 *core, uint32_t *low), adr_idl(core, s, low))
KVL_ADR_ENTRY(uint32_t, interp816_adrIly, (Interp816 *core, uint32_t *low), adr_ily(core, s, low))
KVL_ADR_ENTRY(uint32_t, interp816_adrIsy, (Interp816 *core, uint32_t *low), adr_isy(core, s, low))
KVL_ADR_ENTRY(uint16_t, interp816_adrIax, (Interp816 *core), adr_iax(core, s))
#undef KVL_ADR_ENTRY

// The operations for callers outside a step, on the data at (low, high):
// each runs as a step of its own.
#define KVL_OP_ENTRY(name, ...)                               \
  void name(Interp816 *core, uint32_t low, uint32_t high) { \
    Step s = step_of(core);                                 \
    __VA_ARGS__;                                            \
    step_end(core, s);                                      \
  }
KVL_OP_ENTRY(interp816_lda, op_lda(core, s, low, high))
KVL_OP_ENTRY(interp816_ldx, load_index(core, s, &core->X, low, high))
KVL_OP_ENTRY(interp816_ldy, load_index(core, s, &core->Y, low, high))
KVL_OP_ENTRY(interp816_sta, store_acc(core, s, core->A, low, high))
KVL_OP_ENTRY(interp816_stx, store_index(core, s, core->X, low, high))
KVL_OP_ENTRY(interp816_sty, store_index(core, s, core->Y, low, high))
KVL_OP_ENTRY(interp816_stz, store_acc(core, s, 0, low, high))
KVL_OP_ENTRY(interp816_and, op_logic(core, s, low, high, kLogicAnd))
KVL_OP_ENTRY(interp816_ora, op_logic(core, s, low, high, kLogicOra))
KVL_OP_ENTRY(interp816_eor, op_logic(core, s, low, high, kLogicEor))
KVL_OP_ENTRY(interp816_bit, op_bit(core, s, low, high))
KVL_OP_ENTRY(interp816_cmp, compare(core, s, core->A, narrow_m(core, s), low, high))
KVL_OP_ENTRY(interp816_cpx, compare(core, s, core->X, narrow_x(core, s), low, high))
KVL_OP_ENTRY(interp816_cpy, compare(core, s, core->Y, narrow_x(core, s), low, high))
KVL_OP_ENTRY(interp816_adc, op_adc(core, s, low, high))
KVL_OP_ENTRY(interp816_sbc, op_sbc(core, s, low, high))
KVL_OP_ENTRY(interp816_tsb, op_rmw(core, s, low, high, kRmwTsb))
KVL_OP_ENTRY(interp816_trb, op_rmw(core, s, low, high, kRmwTrb))
KVL_OP_ENTRY(interp816_asl, op_rmw(core, s, low, high, kRmwAsl))
KVL_OP_ENTRY(interp816_lsr, op_rmw(core, s, low, high, kRmwLsr))
KVL_OP_ENTRY(interp816_rol, op_rmw(core, s, low, high, kRmwRol))
KVL_OP_ENTRY(interp816_ror, op_rmw(core, s, low, high, kRmwRor))
KVL_OP_ENTRY(interp816_inc, op_rmw(core, s, low, high, kRmwInc))
KVL_OP_ENTRY(interp816_dec, op_rmw(core, s, low, high, kRmwDec))
#undef KVL_OP_ENTRY

// ---------------------------------------------------------------------------
// Interrupts.

// The emulation-mode vectors are never used here: the frame is the native
// one, so are the vectors.
void interp816_doInterrupt(Interp816 *c, bool irq) {
  Step s = step_of(c);
  push_frame(c, s, c->PC);
  s.cycles++;
  s.pc = vector_to(c, s, irq ? 0xFFEE : 0xFFEA);
  step_end(c, s);
}
