// Guest call stack and native return protocol.
//
// Native routines call each other on the host stack in the guest's JSR/JSL
// nesting. The guest does not always return the way it was called, so every
// native frame is recorded here with the guest S at its entry; a return that
// belongs to an ancestor is turned into a skip count that unwinds exactly the
// native frames above that ancestor.

#include "runtime/common_cpu_infra.h"

#include <cstdlib>
#include <cstring>

#include "platform/env_switches.h"
#include "platform/platform.h"
#include "platform/safe_writer.h"
#include "runtime/cpu_state.h"
#include "runtime/rtl_io.h"

NativeCallState g_native_call;
// Frames pushed past kRecompStackMax and not yet popped. While it is non-zero, the recorded top is
// not the frame that is really running, so the code that edits or matches the top frame checks it
// first.
static uint32_t s_recomp_stack_overflow;

uint32_t recomp_stack_overflow() { return s_recomp_stack_overflow; }
void native_probe_set(const NativeProbe *probe) { g_native_call.probe = probe; }
void native_tail_depth_set(uint32_t depth) { g_native_call.tail_depth = depth; }

static UnresolvedAbandons s_abandons;

const UnresolvedAbandons &unresolved_abandons() { return s_abandons; }
void unresolved_abandons_reset() { s_abandons = UnresolvedAbandons{}; }

// Stack slot of the open per-routine write-log scope, -1 when none.
static int s_wlog_scope_slot = -1;
// Keeps the hrv==1 message to one per process; unresolved_abandons_reset does not clear it.
static bool s_legacy_hrv_warned;

static const char kNone[] = "(none)";

// ---- Switches ----

static bool stack_cap_abort() { return env_switch_on(kEnvStackCapAbort); }

constexpr int kTrapFragmentMax = 32;
constexpr int kTrapFragmentLen = 63;

static int s_trap_state = -1;       // -1 unread, 0 off, 1 on
static uint32_t s_trap_generation;  // switch setting the state was read from
// Each row has one byte beyond the kept length, so a fragment cut to 63 characters still has its
// terminator.
static char s_trap_fragments[kTrapFragmentMax][kTrapFragmentLen + 1];
static int s_trap_fragment_count;
static int s_trap_frame_lo, s_trap_frame_hi;  // hi == 0: every frame

// Parses the comma-separated name fragments and the optional frame range. The state stays 0 until
// a fragment has been stored, so an unset or empty list leaves the trap off. Storing the
// generation lets trap_report notice a later switch change and parse again.
static void trap_configure() {
  s_trap_state = 0;
  s_trap_generation = g_env_switch_generation;
  s_trap_fragment_count = 0;
  s_trap_frame_lo = s_trap_frame_hi = 0;
  const char *list = env_switch_text(kEnvTrapAncestor);
  if (!list) return;
  const char *p = list;
  while (*p && s_trap_fragment_count < kTrapFragmentMax) {
    const char *end = strchr(p, ',');
    size_t len = end ? (size_t)(end - p) : strlen(p);
    // Empty items are skipped: "foo,,bar" gives two fragments. This matters because strstr finds
    // an empty fragment in every name, which would make the trap fire on any named frame.
    if (len > 0) {
      size_t keep = len < (size_t)kTrapFragmentLen ? len : (size_t)kTrapFragmentLen;
      memcpy(s_trap_fragments[s_trap_fragment_count], p, keep);
      s_trap_fragments[s_trap_fragment_count][keep] = 0;
      s_trap_fragment_count++;
    }
    if (!end) break;
    p = end + 1;
  }
  if (s_trap_fragment_count == 0) return;
  const char *frames = env_switch_text(kEnvTrapAncestorFrames);
  int lo = 0, hi = 0;
  // The range takes effect only when both numbers parse and the upper one is non-zero: "100-200"
  // limits the trap to frames 100 through 200, both included, while "100" alone leaves every frame
  // eligible.
  if (frames && sscanf(frames, "%d-%d", &lo, &hi) == 2 && hi != 0) {
    s_trap_frame_lo = lo;
    s_trap_frame_hi = hi;
  }
  s_trap_state = 1;
}

// True when any recorded name, the innermost included, contains one of the fragments as a
// case-sensitive substring. The caller must pass a top that lies within the array.
static bool trap_matches_stack(int top) {
  if (s_trap_frame_hi != 0 &&
      (snes_frame_counter < s_trap_frame_lo || snes_frame_counter > s_trap_frame_hi))
    return false;
  for (int i = 0; i < top; i++) {
    const char *name = g_native_call.g_recomp_stack[i];
    if (!name) continue;
    for (int k = 0; k < s_trap_fragment_count; k++)
      if (strstr(name, s_trap_fragments[k])) return true;
  }
  return false;
}

static void trap_report(uint16_t s, int top, int result) {
  if (s_trap_state < 0 || s_trap_generation != g_env_switch_generation) trap_configure();
  if (s_trap_state == 0 || !trap_matches_stack(top)) return;
  fprintf(stderr, "[trap-anc] f%d ret_s=$%04X top=%d -> skip=%d\n", snes_frame_counter, s, top,
          result);
  recomp_dump_frame_array(stderr, s);
}

// ---- Push and pop ----

static inline int recorded_top() {
  int top = g_native_call.g_recomp_stack_top;
  // The clamp keeps readers inside the arrays even if the raw top, a field of the shared record,
  // is negative or above the cap.
  if (top < 0) return 0;
  return top > kRecompStackMax ? kRecompStackMax : top;
}

// Called instead of recording a frame. With the abort switch on it dumps the stack and ends the
// process; otherwise the run goes on and only the count and the last function name change.
static void stack_full(const char *name) {
  if (stack_cap_abort()) {
    fprintf(stderr, "\n[recomp-stack-cap] next=%s depth=%d\n", name ? name : "(null)",
            g_native_call.g_recomp_stack_top);
    RecompStackDump();
    fflush(stderr);
    abort();
  }
  // Counted so that the matching pop leaves the recorded frames in step.
  s_recomp_stack_overflow++;
  g_native_call.g_last_recomp_func = name;
}

// Records a frame in the parallel arrays, writing every per-slot field so that nothing of an
// earlier frame in the slot survives. The name is kept as a pointer, so its text must outlive the
// frame. s_valid 0 hides the frame from the ancestor search.
static inline void push_frame(const char *name, uint8_t s_valid) {
  int top = g_native_call.g_recomp_stack_top;
  // The overflow count is tested too because pops take uncounted-for frames off first: recording a
  // frame while some are outstanding would break the last-in, first-out pairing.
  if (top >= kRecompStackMax || s_recomp_stack_overflow) {
    stack_full(name);
    return;
  }
  if (top < 0) top = 0;
  g_native_call.g_recomp_stack[top] = name;
  g_native_call.g_recomp_stack_top = top + 1;
  // Only the outermost matching frame opens the scope. Nested matches find the slot taken, so the
  // scope ends when that first frame is popped.
  if (s_wlog_scope_slot < 0 && g_cpu_hooks.g_wlog_func_configured != 0 && wlog_scope_available() &&
      wlog_scope_name_matches(name)) {
    s_wlog_scope_slot = top;
    wlog_scope_enter(name);
  }
  uint8_t hrv = g_cpu.host_return_valid;
  g_native_call.g_cpu_entry_s[top] = g_cpu.S;
  // 2 and 3 are the bytes a JSR and a JSL push as return address. Any other value is stored as 0,
  // which makes the post-return match for this frame the same as the entry S match.
  g_native_call.g_cpu_entry_return_frame[top] = (hrv == 2 || hrv == 3) ? hrv : 0;
  g_native_call.g_cpu_entry_s_valid[top] = s_valid;
  g_native_call.g_cpu_entry_tailcall[top] = 0;
  g_native_call.g_last_recomp_func = name;
}

void RecompStackPush(const char *name) { push_frame(name, 1); }

void RecompStackPushInterpreter(const char *text) { push_frame(text, 0); }

// Undoes one push and returns the name of the frame now on top, or kNone when the stack is empty.
// An extra pop on an empty stack is harmless to the record: the top is just set to 0.
static const char *pop_frame() {
  if (s_recomp_stack_overflow) {
    // The frame being left was never recorded; the recorded top stays.
    s_recomp_stack_overflow--;
    int top = recorded_top();
    g_native_call.g_last_recomp_func = top > 0 ? g_native_call.g_recomp_stack[top - 1] : kNone;
    return g_native_call.g_last_recomp_func;
  }
  int top = recorded_top();
  if (top == 0) {
    g_native_call.g_recomp_stack_top = 0;
    g_native_call.g_last_recomp_func = kNone;
    return kNone;
  }
  // The frame being popped sits at top - 1, so this holds when it opened the scope. With no scope
  // open the right side is 0, which top cannot be here.
  if (top == s_wlog_scope_slot + 1) {
    wlog_scope_exit();
    s_wlog_scope_slot = -1;
  }
  top--;
  g_native_call.g_recomp_stack_top = top;
  g_native_call.g_last_recomp_func = top > 0 ? g_native_call.g_recomp_stack[top - 1] : kNone;
  return g_native_call.g_last_recomp_func;
}

const char *RecompStackPop() { return pop_frame(); }

const char *RecompStackPopYield() { return pop_frame(); }

// Replaces the S that ancestor matching uses for the running frame. With overflow outstanding the
// call does nothing, since it would alter an older frame.
void recomp_stack_set_entry_s(uint16_t entry_s) {
  int top = recorded_top();
  if (top > 0 && !s_recomp_stack_overflow) g_native_call.g_cpu_entry_s[top - 1] = entry_s;
}

void recomp_stack_reset() {
  // The scope must be closed here, as the pop that would have closed it will not come once the top
  // is cleared.
  if (s_wlog_scope_slot >= 0) {
    wlog_scope_exit();
    s_wlog_scope_slot = -1;
  }
  g_native_call.g_recomp_stack_top = 0;
  s_recomp_stack_overflow = 0;
  g_native_call.g_tailcall_context_valid = 0;
  g_native_call.g_interrupt_context_depth = 0;
  g_native_call.tail_depth = 0;
}

// ---- Tail-call return context ----

void cpu_tailcall_inherit_return_context(uint16_t entry_s, uint8_t hrv) {
  // There is a single pending slot: a second call before the context is taken overwrites the
  // first.
  g_native_call.g_tailcall_context_valid = 1;
  g_native_call.g_tailcall_entry_s = entry_s;
  g_native_call.g_tailcall_hrv = hrv;
}

int cpu_take_tailcall_return_context(uint16_t *entry_s, uint8_t *hrv) {
  // With frames beyond the cap the top frame is not a recorded one.
  int top = s_recomp_stack_overflow ? 0 : recorded_top();
  if (entry_s) {
    // Nothing pending: the outputs are left unwritten, so the caller must test the result before
    // using them.
    if (!g_native_call.g_tailcall_context_valid) return 0;
    *entry_s = g_native_call.g_tailcall_entry_s;
    if (hrv) *hrv = g_native_call.g_tailcall_hrv;
    g_native_call.g_tailcall_context_valid = 0;
    // The flag makes resolve_skip leave this frame out of its count when it lies between the
    // returning frame and the matched ancestor.
    if (top > 0) g_native_call.g_cpu_entry_tailcall[top - 1] = 1;
    return 1;
  }
  // Yield-unwind path: the top frame may no longer be matched.
  if (top > 0) g_native_call.g_cpu_entry_s_valid[top - 1] = 0;
  if (!g_native_call.g_tailcall_context_valid) return 0;
  if (hrv) *hrv = g_native_call.g_tailcall_hrv;
  g_native_call.g_tailcall_context_valid = 0;
  return 1;
}

// Copies the pending context without consuming it; restoring the copy brings it back even if it
// was taken in between.
void cpu_tailcall_context_save(TailcallContextSnapshot *out) {
  if (!out) return;
  out->valid = g_native_call.g_tailcall_context_valid;
  out->entry_s = g_native_call.g_tailcall_entry_s;
  out->hrv = g_native_call.g_tailcall_hrv;
}

void cpu_tailcall_context_restore(const TailcallContextSnapshot *in) {
  if (!in) return;
  g_native_call.g_tailcall_context_valid = in->valid;
  g_native_call.g_tailcall_entry_s = in->entry_s;
  g_native_call.g_tailcall_hrv = in->hrv;
}

// ---- Interrupt context ----

void cpu_interrupt_context_enter() { g_native_call.g_interrupt_context_depth++; }

// Returns the depth still open, and stays at 0 when there was no matching enter.
uint32_t cpu_interrupt_context_leave() {
  if (g_native_call.g_interrupt_context_depth > 0) g_native_call.g_interrupt_context_depth--;
  return g_native_call.g_interrupt_context_depth;
}

int cpu_interrupt_context_active() { return g_native_call.g_interrupt_context_depth != 0 ? 1 : 0; }

// ---- Skip arithmetic ----

// post_return: match (entry S + return size) against s instead of entry S.
static int resolve_skip(uint16_t s, bool post_return) {
  int top = g_native_call.g_recomp_stack_top;
  // Unrecorded frames above the cap make the count unknowable.
  if (top < 2 || top > kRecompStackMax || s_recomp_stack_overflow) return -1;
  int result = -1;
  // The search starts at the caller, since the top frame is the one returning, and goes outward,
  // so the innermost match wins if several frames share an S.
  for (int n = top - 2; n >= 0; n--) {
    if (!g_native_call.g_cpu_entry_s_valid[n]) continue;
    // For example, a frame entered by JSR with S=$01F0 matches s=$01F0 before its return address
    // is pulled and $01F2 after. The sum wraps at 16 bits, like S.
    uint16_t want = post_return ? (uint16_t)(g_native_call.g_cpu_entry_s[n] + g_native_call.g_cpu_entry_return_frame[n])
                                : g_native_call.g_cpu_entry_s[n];
    if (want != s) continue;
    // The frame just above the match always counts as one; those above it count unless they are
    // tail calls. With top=5 and a match at n=1, frames 3 and 4 are examined: the result is 3, or
    // 2 if one of them is a tail call.
    result = 1;
    for (int j = n + 2; j <= top - 1; j++)
      if (!g_native_call.g_cpu_entry_tailcall[j]) result++;
    break;
  }
  // Failed searches are reported as well, with skip=-1, but not calls refused by the check at the
  // top.
  trap_report(s, top, result);
  return result;
}

int cpu_resolve_ancestor_skip(uint16_t ret_s) { return resolve_skip(ret_s, false); }

int cpu_resolve_post_return_skip(uint16_t s) { return resolve_skip(s, true); }

// ---- Unresolved abandons ----

uint32_t cpu_unresolved_abandon_balanced(CpuState *cpu, uint32_t site24, uint16_t entry_s,
                                         uint8_t hrv) {
  uint32_t site = site24 & 0xFFFFFF;
  uint8_t size = hrv;
  if (hrv == 1) {
    if (!s_legacy_hrv_warned) {
      s_legacy_hrv_warned = true;
      fprintf(stderr,
              "[abandon_balanced] LEGACY hrv==1 seen at $%06X (S=$%04X entry_s=$%04X) — a "
              "host_return_valid setter still writes boolean 1; frame size unknown, restoring "
              "entry baseline only\n",
              site, cpu->S, entry_s);
    }
    size = 0;
  }
  // S as it stands once the return address is pulled: entry_s=$01F0 with hrv 3 gives $01F3.
  uint16_t new_s = (uint16_t)(entry_s + size);
  s_abandons.total++;
  UnresolvedAbandonSite *row = nullptr;
  for (int i = 0; i < s_abandons.count; i++) {
    if (s_abandons.sites[i].site == site) {
      row = &s_abandons.sites[i];
      break;
    }
  }
  if (!row) {
    // When the table is full, a new site gets no row and no message; each of its hits adds to
    // total and overflow only. Sites already listed go on counting.
    if (s_abandons.count < kUnresolvedAbandonMax) {
      row = &s_abandons.sites[s_abandons.count++];
      row->site = site;
      row->hits = 0;
      row->first_frame = snes_frame_counter;
      fprintf(stderr,
              "[unresolved-abandon] first hit site=$%06X frame=%d entry_s=$%04X hrv=%u (handler "
              "side effects SKIPPED — authorize this dispatch)\n",
              site, snes_frame_counter, entry_s, (unsigned)size);
    } else {
      s_abandons.overflow++;
    }
  }
  if (row) {
    row->hits++;
    row->last_frame = snes_frame_counter;
    row->last_hrv = size;
  }
  // S is the only CPU field changed. It is set after the messages, which print the S found on
  // entry.
  cpu->S = new_s;
  return 0;
}

// ---- Dumps ----

void RecompStackDumpTo(SafeWriter *w) {
  const int top = recorded_top();
  sw_text(w, "Recomp call stack (");
  sw_i64(w, top);
  sw_text(w, " deep):\n");
  if (s_recomp_stack_overflow) {
    sw_text(w, "  (+");
    sw_u64(w, s_recomp_stack_overflow);
    sw_text(w, " frames beyond the ");
    sw_i64(w, kRecompStackMax);
    sw_text(w, "-frame cap, not recorded)\n");
  }
  // Innermost first, numbered from 0, whereas recomp_dump_frame_array prints array slots: with
  // three frames the innermost is [0] here and [2] there.
  for (int i = 0; i < top; i++) {
    const char *name = g_native_call.g_recomp_stack[top - 1 - i];
    sw_text(w, "  [");
    sw_i64(w, i);
    sw_text(w, "] ");
    sw_text(w, name ? name : "(null)");
    sw_char(w, '\n');
  }
}

void RecompStackDump() {
  SafeWriter w;
  sw_init_file(&w, stderr);
  RecompStackDumpTo(&w);
  sw_flush(&w);
}

// Prints the recorded frames, innermost first, and marks each whose entry S equals mark_s. A
// mark_s of 0 turns marking off.
void recomp_dump_frame_array(FILE *f, uint16_t mark_s) {
  int top = recorded_top();
  for (int slot = top - 1; slot >= 0; slot--) {
    const char *name = g_native_call.g_recomp_stack[slot];
    fprintf(f, "    [%2d] entry_s=$%04X hrv=%u %s%s%s%s\n", slot, g_native_call.g_cpu_entry_s[slot],
            (unsigned)g_native_call.g_cpu_entry_return_frame[slot], name ? name : "?",
            g_native_call.g_cpu_entry_tailcall[slot] ? " (tail)" : "", slot == top - 1 ? "   <- innermost" : "",
            (mark_s != 0 && mark_s == g_native_call.g_cpu_entry_s[slot]) ? "   <== MATCH" : "");
  }
  fflush(f);
}

// Writes one member of a larger JSON object. The trailing comma means the caller must supply the
// enclosing braces and a further member after it.
void CpuUnresolvedAbandonDumpJsonTo(SafeWriter *w) {
  sw_text(w, "  \"unresolved_abandons\": {\n    \"total_hits\": ");
  sw_u64(w, s_abandons.total);
  sw_text(w, ",\n    \"distinct_sites\": ");
  sw_i64(w, s_abandons.count);
  sw_text(w, ",\n    \"overflowed_hits\": ");
  sw_u64(w, s_abandons.overflow);
  sw_text(w, ",\n    \"sites\": [");
  for (int i = 0; i < s_abandons.count; i++) {
    const UnresolvedAbandonSite &r = s_abandons.sites[i];
    sw_text(w, i == 0 ? "\n      {\"site\": \"0x" : ",\n      {\"site\": \"0x");
    sw_hex(w, r.site, 6);
    sw_text(w, "\", \"hits\": ");
    sw_u64(w, r.hits);
    sw_text(w, ", \"first_frame\": ");
    sw_i64(w, r.first_frame);
    sw_text(w, ", \"last_frame\": ");
    sw_i64(w, r.last_frame);
    sw_text(w, ", \"last_hrv\": ");
    sw_u64(w, (unsigned)r.last_hrv);
    sw_char(w, '}');
  }
  sw_text(w, "\n    ]\n  },\n");
}

void CpuUnresolvedAbandonDumpJson(FILE *f) {
  SafeWriter w;
  sw_init_file(&w, f);
  CpuUnresolvedAbandonDumpJsonTo(&w);
  sw_flush(&w);
}

void RecompStackBalDumpStderr() {
  fprintf(stderr, "=== stack-balance auditor: disabled ===\n");
  fflush(stderr);
}

// Emits fixed members, so readers of the report still find the keys; the trailing comma again
// needs a member to follow.
void RecompStackBalDumpJsonTo(SafeWriter *w) {
  sw_text(w, "  \"stack_balance\": [],\n");
  sw_text(w, "  \"stack_balance_disabled\": true,\n");
}

void RecompStackBalDumpJson(FILE *f) {
  SafeWriter w;
  sw_init_file(&w, f);
  RecompStackBalDumpJsonTo(&w);
  sw_flush(&w);
}

void CpuDispatchLogDumpJsonTo(SafeWriter *w) {
  sw_text(w, "  \"dispatch_log\": {\"disabled\":true,\"total\":0,\"shown\":0,\"events\":[]},\n");
}

void CpuDispatchLogDumpJson(FILE *f) {
  SafeWriter w;
  sw_init_file(&w, f);
  CpuDispatchLogDumpJsonTo(&w);
  sw_flush(&w);
}

int recomp_snap_lookup() { return 0; }
