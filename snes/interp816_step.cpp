// The interpreter's single step: the tables of opcode functions (for an
// instruction that lies in the code view's page, and for one fetched
// otherwise), the out-of-line steps (interrupts, WAI, STP, profiling
// switches, page ends) and the profiling switches' sampling and dumps.
#include "snes/interp816_internal.h"

#include <cstdio>
#include <cstring>

#include "platform/env_switches.h"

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
void interp816_switches_reload() {
  s_pc_profile = -1;
  s_pc_step_counter = 0;
  s_opcode_hist = -1;
  s_hist_counter = 0;
  g_interp816_hot.step_extras = 1;
}

// Each switch read where it is unread, and the byte the common step tests.
static void read_pc_profile() {
  if (s_pc_profile < 0) s_pc_profile = env_switch_text(kEnvPhaseMs) ? 1 : 0;
}
static void read_opcode_hist() {
  if (s_opcode_hist < 0) s_opcode_hist = env_switch_on(kEnvInterpOpcodeHist) ? 1 : 0;
}
static void set_step_extras() { g_interp816_hot.step_extras = s_pc_profile != 0 || s_opcode_hist != 0; }

void interp816_switches_read() {
  read_pc_profile();
  read_opcode_hist();
  set_step_extras();
}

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

// The opcode functions are built in interp816_ops_*.cpp.
#define KVL_RUN_EXTERN(op, in_page) \
  extern template int interp816_run_fetched<op, in_page>(Interp816 *, uint32_t, const uint8_t *);
KVL_OPS(KVL_RUN_EXTERN, true)
KVL_OPS(KVL_RUN_EXTERN, false)
#undef KVL_RUN_EXTERN

#define KVL_RUN_ENTRY(op, in_page) &interp816_run_fetched<op, in_page>,
const RunFetchedFn g_interp816_run_in_page[256] = {KVL_OPS(KVL_RUN_ENTRY, true)};
const RunFetchedFn g_interp816_run_fetched[256] = {KVL_OPS(KVL_RUN_ENTRY, false)};
#undef KVL_RUN_ENTRY

// record at once.
static __attribute__((hot, noinline)) uint8_t fetch_opcode(Interp816 *c, uint32_t pc24) {
  Step s = step_of(c);
  uint8_t opcode = fetch_at(c, s, pc24);
  show_view_reads(c, s);
  return opcode;
}

// A step whose opcode lies outside the code view.
static __attribute__((hot, noinline)) int run_outside_view(Interp816 *c, uint32_t pc24) {
  g_interp816_cur_pc = pc24;
  uint8_t opcode = fetch_opcode(c, pc24);
  return g_interp816_run_fetched[opcode](c, pc24, nullptr);
}

// A step with a state byte set (interrupt, WAI, STP) or with a profiling
// switch on or unread.
__attribute__((noinline)) int interp816_run_opcode_slow(Interp816 *c) {
  c->step_cycles = 0;
  if (__builtin_expect(s_pc_profile != 0, 0)) {
    read_pc_profile();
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
  g_interp816_cur_pc = pc24;
  uint8_t opcode = fetch_opcode(c, pc24);

  if (s_opcode_hist != 0) {
    read_opcode_hist();
    if (s_opcode_hist && (s_hist_counter++ & 63) == 0) {
      uint64_t t0 = tarvex_host_now_ns();
      int cyc = g_interp816_run_fetched[opcode](c, pc24, nullptr);
      uint64_t dt = tarvex_host_now_ns() - t0;
      s_hist_count[opcode]++;
      s_hist_ns[opcode] += (uint32_t)(dt > 0xFFFFFFFFull ? 0xFFFFFFFFull : dt);
      set_step_extras();
      return cyc;
    }
  }
  set_step_extras();
  return g_interp816_run_fetched[opcode](c, pc24, nullptr);
}

// A step whose opcode lies outside the code view, or in its last three
// bytes. A return to the page before is common enough to take here.
__attribute__((hot, noinline)) int interp816_run_near_page_end(Interp816 *c, uint32_t pc24) {
  if (!in_code_view(c, pc24)) {
    if (page_end(pc24) != c->code_view_prior_end)
      return run_outside_view(c, pc24);
    take_prior_code_view(c);
  }
  const uint8_t *at = c->code_view + (pc24 & 0xFFF);
  g_interp816_cur_pc = pc24;
  if ((pc24 & 0xFFF) <= 0xFFC)
    return g_interp816_run_in_page[*at](c, pc24, at);
  return g_interp816_run_fetched[*at](c, pc24, at);
}


int interp816_runOpcode(Interp816 *c) { return run_one(c); }
