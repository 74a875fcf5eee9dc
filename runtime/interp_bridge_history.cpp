// History of the interpreter bridge: the three process-wide rings (recent
// steps, control-transfer edges, resume-PC changes) with their accessors and
// text dumps, a run's bail report, the interpreter target list, the
// pre-opcode hooks and the switches of the run loop's trace lines. The rings
// are fixed arrays indexed by a count modulo a power of two, so recording
// never allocates.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env_switches.h"
#include "platform/platform.h"
#include "platform/safe_writer.h"
#include "runtime/interp_bridge.h"
#include "runtime/rtl_io.h"

// ---- Rings ----

InterpHistoryRings g_interp_history;

// Slots are found by masking the running count with capacity minus one, which equals the remainder
// only for a power of two. With a capacity of 8, entry 13 lands in slot 13 & 7 = 5; with 6 the
// mask would skip slots.
static_assert((kInterpRecentCapacity & (kInterpRecentCapacity - 1)) == 0, "power of two");
static_assert((kInterpEdgeCapacity & (kInterpEdgeCapacity - 1)) == 0, "power of two");
static_assert((kInterpResumeCapacity & (kInterpResumeCapacity - 1)) == 0, "power of two");

// Sorts a 65816 opcode by how it moves the program counter. It is constexpr so that the table
// below can be filled at compile time.
static constexpr uint8_t edge_kind_of(int op) {
  switch (op) {
    case 0x10: case 0x30: case 0x50: case 0x70: case 0x90: case 0xB0: case 0xD0: case 0xF0:
    case 0x80: case 0x82:
      return kEdgeBranch;
    case 0x4C: case 0x5C: case 0x6C: case 0x7C: case 0xDC:
      return kEdgeJump;
    case 0x20: case 0x22: case 0xFC:
      return kEdgeCall;
    case 0x40: case 0x60: case 0x6B:
      return kEdgeReturn;
    // BRK and COP enter their handlers through a vector, so the target is not in the instruction
    // itself.
    case 0x00: case 0x02:
      return kEdgeVector;
    default:
      // An opcode that does not transfer control cannot explain a jump in the PC, so such a change
      // counts as coming from outside the instruction stream.
      return kEdgeExternal;
  }
}

// The row macros must stay in ascending order, because an entry's position is its opcode: 0x4C is
// the thirteenth entry of the fifth row and holds kEdgeJump.
const uint8_t k_interp_edge_kind_of_op[256] = {
#define K(i) edge_kind_of(i)
#define K16(r) K(r), K(r + 1), K(r + 2), K(r + 3), K(r + 4), K(r + 5), K(r + 6), K(r + 7), \
               K(r + 8), K(r + 9), K(r + 10), K(r + 11), K(r + 12), K(r + 13), K(r + 14), K(r + 15)
    K16(0x00), K16(0x10), K16(0x20), K16(0x30), K16(0x40), K16(0x50), K16(0x60), K16(0x70),
    K16(0x80), K16(0x90), K16(0xA0), K16(0xB0), K16(0xC0), K16(0xD0), K16(0xE0), K16(0xF0),
#undef K16
#undef K
};

// Overwrites the oldest entry once the ring is full. The count keeps growing past the capacity, so
// it serves both as the total ever recorded and as the absolute index that the accessors take.
void resume_ring_note(uint8_t site, uint8_t kind, uint32_t from24, uint32_t to24, uint16_t sp) {
  InterpResumeEntry &e = g_interp_history.g_resume_ring[g_interp_history.g_resume_ring_n & (kInterpResumeCapacity - 1)];
  e.from = from24 & 0xFFFFFF;
  e.to = to24 & 0xFFFFFF;
  e.frame = snes_frame_counter;
  e.sp = sp;
  e.site = site;
  e.kind = kind;
  // Both depths are kept in 8 bits, so a depth of 256 would be recorded as 0.
  e.depth = (uint8_t)interp_bridge_depth();
  e.sched = (uint8_t)interp_bridge_sched_depth();
  g_interp_history.g_resume_ring_n++;
}

// The index of the entry the last note merged into or added. An entry is
// added only when none within the window matches, so the window never holds
// two entries of one edge: where this one is still in the window and
// matches, the scan would have found it too.
InterpHistoryHot g_interp_history_hot = {UINT64_MAX, UINT64_MAX, g_interp_history.g_interp_edges, 0};

// UINT64_MAX until the first edge is noted, a value no real index reaches.
uint64_t interp_bridge_edge_last() { return g_interp_history_hot.edge_last; }

// The slow half of noting an edge, used once the quick test against the last touched entry has
// failed. It folds a repeat into a recent entry of the same from, to and kind, so a loop cycling
// through a few edges raises their counts instead of pushing older history out of the ring.
void interp_edge_merge_or_append(uint32_t from24, uint32_t to24, uint8_t kind, uint8_t opcode, uint16_t sp) {
  to24 &= 0xFFFFFF;
  const uint32_t frame = (uint32_t)snes_frame_counter;
  const uint64_t n = g_interp_history.g_interp_edges_n, last = g_interp_history_hot.edge_last;
  // The scan covers at most the entries that exist, so n - k cannot go below zero. The window must
  // not exceed the ring's capacity, or the scan would meet the same slot under two indexes.
  const uint64_t look = n < (uint64_t)kInterpEdgeMergeWindow ? n : (uint64_t)kInterpEdgeMergeWindow;
  for (uint64_t k = 1; k <= look; k++) {
    if (n - k == last) continue;  // the note tested it by its key
    InterpEdge &e = g_interp_history.g_interp_edges[(n - k) & (kInterpEdgeCapacity - 1)];
    if (e.to == to24 && e.from == from24 && e.kind == kind) {
      // Only the count and the last frame move. The stack pointer, the opcode and the first frame
      // remain those of the first transfer, and the entry keeps its place in the ring.
      e.count++;
      e.last_frame = frame;
      // Makes the merged entry the last touched one, so an immediate repeat of this edge is met by
      // the quick test and needs no scan.
      interp_edge_touched(n - k, interp_edge_key(from24, to24, kind));
      return;
    }
  }
  interp_edge_touched(n, interp_edge_key(from24, to24, kind));
  InterpEdge &e = g_interp_history.g_interp_edges[n & (kInterpEdgeCapacity - 1)];
  e.from = from24;
  e.to = to24;
  e.first_frame = frame;
  e.last_frame = frame;
  e.count = 1;
  e.sp = sp;
  e.kind = kind;
  e.opcode = opcode;
  // Raised only after the fields are filled, since readers take every index below this total as a
  // recorded entry.
  g_interp_history.g_interp_edges_n = n + 1;
}

// ---- Accessors ----

static const char *const k_resume_site_names[] = {
    "irq_pending", "deadline",       "d9_irq",       "d9_deadline",     "quiescent",
    "stable_poll", "joypad_wait",    "nested_handoff", "yield_flag",    "wai",
    "deadline_unwind", "yield_unwind", "yield_primitive", "step_cap",   "external",
    "rollback",
};
// The order must follow the numeric kinds stored in the entries, and the accessor's literal bound
// must match this table's length.
static const char *const k_resume_kind_names[] = {"set", "unwind_arm", "unwind_consume", "restore"};
static const char *const k_edge_kind_names[] = {"?",      "branch",   "jump",     "call",    "return",
                                                "vector", "external", "aot_call", "entry"};

// True while an absolute index is still in its ring. With capacity 8 and total 20, indexes 12 to
// 19 are held: 20 - 12 = 8 passes, 20 - 11 = 9 does not. Testing index < total first keeps the
// unsigned subtraction from wrapping.
static bool held(uint64_t index, uint64_t total, uint32_t capacity) {
  return index < total && total - index <= capacity;
}

// The index of the newest frame mark at or before recent step i among
// those kept, or -1 where none is.
static int64_t recent_frame_mark(uint64_t i) {
  const uint64_t total = g_interp_history.g_recent_frames_n;
  // The search starts at the oldest mark kept, as the slots of earlier ones now hold newer marks
  // and would break the ascending order.
  uint64_t lo = total > kInterpRecentFrameCapacity ? total - kInterpRecentFrameCapacity : 0, hi = total;
  // The marks' first steps grow with their index: the last one at or before i.
  while (lo < hi) {
    // The loop ends with lo just past the answer. For marks starting at steps 0, 100 and 250 and i
    // = 120: mid 1 passes, so lo = 2; mid 2 fails, so hi = 2; the result is mark 1.
    const uint64_t mid = lo + (hi - lo) / 2;
    if (g_interp_history.g_recent_frames[mid & (kInterpRecentFrameCapacity - 1)].from <= i)
      lo = mid + 1;
    else
      hi = mid;
  }
  // Computed again because lo has moved. If lo never left the oldest kept mark, even that one
  // starts after step i and the step's frame is not known.
  const uint64_t first = total > kInterpRecentFrameCapacity ? total - kInterpRecentFrameCapacity : 0;
  return lo > first ? (int64_t)lo - 1 : -1;
}

int32_t interp_recent_frame_of(uint64_t i) {
  const int64_t k = recent_frame_mark(i);
  // Frame 0 stands for an unknown frame as well as for the real frame 0, so a caller cannot tell
  // them apart from this value.
  return k < 0 ? 0 : g_interp_history.g_recent_frames[(uint64_t)k & (kInterpRecentFrameCapacity - 1)].frame;
}

uint64_t interp_bridge_resume_total() { return g_interp_history.g_resume_ring_n; }
uint32_t interp_bridge_resume_capacity() { return kInterpResumeCapacity; }

// Takes an absolute index, not a slot, and copies the entry out. Returns 0 and leaves out
// untouched when the index is not yet recorded or already overwritten, so a reader that fell
// behind can detect the gap.
int interp_bridge_resume_get(uint64_t index, InterpResumeEntry *out) {
  if (!out || !held(index, g_interp_history.g_resume_ring_n, kInterpResumeCapacity)) return 0;
  *out = g_interp_history.g_resume_ring[index & (kInterpResumeCapacity - 1)];
  return 1;
}

const char *interp_bridge_resume_site_name(unsigned index) {
  // The bound is the length of the site table; a name added there stays unreachable until this
  // number grows with it.
  return index < 16 ? k_resume_site_names[index] : "?";
}

const char *interp_bridge_resume_kind_name(unsigned index) {
  return index < 4 ? k_resume_kind_names[index] : "?";
}

uint64_t interp_bridge_edge_total() { return g_interp_history.g_interp_edges_n; }
uint32_t interp_bridge_edge_capacity() { return kInterpEdgeCapacity; }

// The copy is a snapshot: an entry inside the merge window can still gain counts and a later last
// frame after it has been read.
int interp_bridge_edge_get(uint64_t index, InterpEdge *out) {
  if (!out || !held(index, g_interp_history.g_interp_edges_n, kInterpEdgeCapacity)) return 0;
  *out = g_interp_history.g_interp_edges[index & (kInterpEdgeCapacity - 1)];
  return 1;
}

const char *interp_bridge_edge_kind_name(unsigned kind) {
  // Kind 0 has no meaning of its own and shares the question mark with numbers beyond the table.
  return kind >= 1 && kind <= 8 ? k_edge_kind_names[kind] : "?";
}

// ---- Dumps ----

// Entries to print: all the ring holds, or count when it is in 1..that.
static uint64_t dump_count(int count, uint64_t total, uint32_t capacity) {
  uint64_t n = total < capacity ? total : capacity;
  // Zero, negative and too large counts all fall through to everything held. With 40 entries held,
  // count 10 gives 10, while 0, -1 and 100 each give 40.
  if (count >= 1 && (uint64_t)count <= n) n = (uint64_t)count;
  return n;
}

// Each dump is a list of lines formatted without the C library (the crash
// path prints and keeps them); the stream forms print those lines.
namespace {

// Hands over one finished line, without a newline, and restarts the writer for the next. The text
// lies in the writer's own buffer, so a callback that wants to keep it must copy it before
// returning.
void emit(SafeWriter *w, InterpLineFn fn, void *user) {
  fn(user, w->buf, w->len);
  sw_init_capture(w);
}

// Builds a title such as "[interp_edges] last 12 control transfers (of 340 recorded):", where the
// first number is what follows and the second what was ever recorded.
void header(SafeWriter *w, const char *tag, uint64_t n, const char *what, uint64_t total, const char *tail) {
  sw_text(w, tag);
  sw_text(w, " last ");
  sw_i64(w, (int)n);
  sw_char(w, ' ');
  sw_text(w, what);
  sw_text(w, " (of ");
  sw_u64(w, total);
  sw_char(w, ' ');
  sw_text(w, tail);
  sw_text(w, "):");
}

void pc24(SafeWriter *w, uint32_t pc) {
  sw_char(w, '$');
  sw_hex(w, pc, 6);
}

}  // namespace

// Steps do not store their own frame; it is recovered from the frame marks. One binary search
// finds the mark of the oldest printed step, and from there the marks are walked forward alongside
// the steps, which avoids a search per line.
void interp_bridge_recent_step_lines(int count, InterpLineFn fn, void *user) {
  if (!fn) return;
  const uint64_t total = g_interp_history.g_itrace_recent_n;
  uint64_t n = total < kInterpRecentCapacity ? total : kInterpRecentCapacity;
  if (count > 0 && (uint64_t)count < n) n = (uint64_t)count;
  SafeWriter w;
  sw_init_capture(&w);
  header(&w, "[interp_recent]", n, "interp steps", total, "total");
  emit(&w, fn, user);
  // The frame marks from the first step's on, in step with the steps.
  int64_t mark = recent_frame_mark(total - n);
  const uint64_t marks = g_interp_history.g_recent_frames_n;
  for (uint64_t i = total - n; i < total; i++) {
    const InterpRecentStep &e = g_interp_history.g_itrace_recent[i & (kInterpRecentCapacity - 1)];
    // A loop rather than a single test, since several marks may start at or before the same step;
    // the last of them gives the frame. From mark = -1 it also picks up the first mark once the
    // steps reach it.
    while ((uint64_t)(mark + 1) < marks &&
           g_interp_history.g_recent_frames[(uint64_t)(mark + 1) & (kInterpRecentFrameCapacity - 1)].from <= i)
      mark++;
    const int32_t frame =
        mark < 0 ? 0 : g_interp_history.g_recent_frames[(uint64_t)mark & (kInterpRecentFrameCapacity - 1)].frame;
    sw_text(&w, "  f");
    sw_i64_left(&w, frame, 6);
    sw_char(&w, ' ');
    pc24(&w, e.pc);
    sw_text(&w, " op=");
    sw_hex(&w, e.opcode, 2);
    sw_text(&w, " sp=");
    sw_hex(&w, e.sp, 4);
    emit(&w, fn, user);
  }
}

// Goes from oldest to newest by when each edge was first added. A merged edge stays at its
// original place, so the last line need not be the latest transfer; the second frame number shows
// when it last ran.
void interp_bridge_recent_edge_lines(int count, InterpLineFn fn, void *user) {
  if (!fn) return;
  const uint64_t total = g_interp_history.g_interp_edges_n;
  const uint64_t n = dump_count(count, total, kInterpEdgeCapacity);
  SafeWriter w;
  sw_init_capture(&w);
  header(&w, "[interp_edges]", n, "control transfers", total, "recorded");
  emit(&w, fn, user);
  for (uint64_t i = total - n; i < total; i++) {
    const InterpEdge &e = g_interp_history.g_interp_edges[i & (kInterpEdgeCapacity - 1)];
    sw_text(&w, "  f");
    sw_i64_left(&w, (int)e.first_frame, 6);
    sw_text(&w, "..");
    sw_i64_left(&w, (int)e.last_frame, 6);
    sw_char(&w, ' ');
    sw_text_left(&w, interp_bridge_edge_kind_name(e.kind), 8);
    sw_char(&w, ' ');
    pc24(&w, e.from);
    sw_text(&w, " -> ");
    pc24(&w, e.to);
    sw_text(&w, " op=");
    sw_hex(&w, e.opcode, 2);
    sw_text(&w, " sp=");
    sw_hex(&w, e.sp, 4);
    sw_text(&w, " x");
    sw_u64(&w, e.count);
    emit(&w, fn, user);
  }
}

// Prints oldest first, with unknown site and kind numbers shown as a question mark rather than
// dropped, so the line count matches the title.
void interp_bridge_resume_lines(int count, InterpLineFn fn, void *user) {
  if (!fn) return;
  const uint64_t total = g_interp_history.g_resume_ring_n;
  const uint64_t n = dump_count(count, total, kInterpResumeCapacity);
  SafeWriter w;
  sw_init_capture(&w);
  header(&w, "[interp_resume]", n, "resume-PC writes", total, "total");
  emit(&w, fn, user);
  for (uint64_t i = total - n; i < total; i++) {
    const InterpResumeEntry &e = g_interp_history.g_resume_ring[i & (kInterpResumeCapacity - 1)];
    sw_text(&w, "  f");
    sw_i64_left(&w, e.frame, 6);
    sw_char(&w, ' ');
    sw_text_left(&w, interp_bridge_resume_site_name(e.site), 15);
    sw_char(&w, ' ');
    sw_text_left(&w, interp_bridge_resume_kind_name(e.kind), 14);
    sw_char(&w, ' ');
    pc24(&w, e.from);
    sw_text(&w, " -> ");
    pc24(&w, e.to);
    sw_text(&w, " sp=");
    sw_hex(&w, e.sp, 4);
    sw_text(&w, " depth=");
    sw_i64(&w, e.depth);
    sw_text(&w, " sched=");
    sw_i64(&w, e.sched);
    emit(&w, fn, user);
  }
}

void interp_bridge_recent_lines(int count, InterpLineFn fn, void *user) {
  interp_bridge_recent_step_lines(count, fn, user);
  // Edges get a quarter of the step count: 100 steps bring 25 edges. Counts below 4 are passed on
  // as they are, because 3 / 4 would give 0, and 0 asks for the whole ring.
  interp_bridge_recent_edge_lines(count < 4 ? count : count / 4, fn, user);
  interp_bridge_resume_lines(64, fn, user);
}

namespace {

// Carries the stream through the callback's user pointer. The result is that of the latest line:
// its length plus the newline, or -1 if the newline could not be written.
struct StreamLines {
  FILE *f;
  int result;
};

void stream_line(void *user, const char *line, size_t len) {
  StreamLines *s = (StreamLines *)user;
  fwrite(line, 1, len, s->f);
  s->result = fputc('\n', s->f) == EOF ? -1 : (int)len + 1;
}

// Adapts any of the line producers to a stdio stream, with a null stream meaning stderr. The
// result starts at 0, which is what comes back if no line is produced.
int to_stream(void (*lines)(int, InterpLineFn, void *), int count, FILE *f) {
  StreamLines s{f ? f : stderr, 0};
  lines(count, stream_line, &s);
  return s.result;
}

}  // namespace

int interp_bridge_dump_recent_steps(int count, FILE *f) { return to_stream(interp_bridge_recent_step_lines, count, f); }

int interp_bridge_dump_recent_edges(int count, FILE *f) { return to_stream(interp_bridge_recent_edge_lines, count, f); }

int interp_bridge_dump_resume_ring(int count, FILE *f) { return to_stream(interp_bridge_resume_lines, count, f); }

int interp_bridge_dump_recent(int count, FILE *f) { return to_stream(interp_bridge_recent_lines, count, f); }

// Prints the last n steps of a run on the current line, without a newline. The ring must be
// indexed by the run's own step number; n is cut to the steps taken and to the ring's size. For 10
// steps and n = 4 it prints steps 6 to 9.
void itrace_print_prior(FILE *f, const InterpTracePair *ring, uint64_t run_steps, uint64_t n) {
  if (n > run_steps) n = run_steps;
  if (n > (uint64_t)kInterpTraceRing) n = kInterpTraceRing;
  for (uint64_t k = run_steps - n; k < run_steps; k++) {
    const InterpTracePair &p = ring[k & (kInterpTraceRing - 1)];
    fprintf(f, " $%06X/%02X", p.pc, p.opcode);
  }
}

// Reports how a run began and how it ended, because the ring alone has lost the entry path by the
// time a long spin gives up. Either array may be null, and its part then has no entries.
void itrace_dump(uint32_t start_pc24, const InterpTracePair *head, int head_count,
                 const InterpTracePair *ring, long total_steps) {
  fprintf(stderr, "[interp_trace] BAIL entry=$%06X total_steps=%ld\n", start_pc24, total_steps);
  fprintf(stderr, "[interp_trace] entry path:\n");
  if (head_count > kInterpRunHead) head_count = kInterpRunHead;
  for (int i = 0; head && i < head_count; i++)
    fprintf(stderr, "    [%d] $%06X op=$%02X\n", i, head[i].pc, head[i].opcode);
  // A run shorter than 48 steps prints just what it has, so the loop below never starts from a
  // negative step.
  long last = total_steps < 48 ? total_steps : 48;
  if (last < 0 || !ring) last = 0;
  fprintf(stderr, "[interp_trace] last %ld steps (the spin):\n", last);
  for (long k = total_steps - last; k < total_steps; k++) {
    const InterpTracePair &p = ring[(uint64_t)k & (kInterpTraceRing - 1)];
    fprintf(stderr, "    $%06X op=$%02X\n", p.pc, p.opcode);
  }
}

// ---- Interpreter target list ----

// Lines longer than this are cut: only their first piece counts.
constexpr size_t kTargetLineMax = 63;
// Doubling from 256 reaches the maximum exactly, after 12 steps (256 * 4096 = 1048576), so the
// room never overshoots the bound. A different start should also be a power of two.
constexpr uint32_t kTargetFirstRoom = 256;
// Every 24-bit address once is far below this; it bounds what a runaway file
// can make the process hold.
constexpr uint32_t kTargetMax = 1u << 20;

// Owned here, sorted ascending, and null unless a load found at least one address. The count and
// the pointer are set together.
static uint32_t *s_interp_file_targets;
static uint32_t s_interp_file_count;
static int s_interp_file_loaded;

// Compares instead of subtracting, since the difference of two unsigned values may not fit an int.
// Sorting and searching both use it, which keeps their order the same.
int interp_file_target_cmp(const void *a, const void *b) {
  uint32_t x = *(const uint32_t *)a, y = *(const uint32_t *)b;
  return x < y ? -1 : x > y ? 1 : 0;
}

// The leading hexadecimal number of a line (white space skipped, 0x taken);
// false when the line starts with none.
static bool parse_target_line(const char *line, uint32_t *out) {
  // A newline is not skipped as white space, so a blank line ends with no digits and is passed
  // over. "  0x8012AB ; note" gives 0x8012AB: reading stops at the first character that is not a
  // hexadecimal digit.
  const char *p = line;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f') p++;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  uint32_t v = 0;
  const char *digits = p;
  for (; *p; p++) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    else break;
    // Higher digits are shifted out or masked off at the end: "1008000" becomes 0x008000.
    v = v << 4 | (uint32_t)d;  // only the low 24 bits are kept
  }
  if (p == digits) {
    // "0x" with no digit after it still began with the number 0.
    if (digits - line >= 2 && (digits[-1] == 'x' || digits[-1] == 'X') && digits[-2] == '0') {
      *out = 0;
      return true;
    }
    return false;
  }
  *out = v & 0xFFFFFF;
  return true;
}

void ensure_interp_file_targets_loaded() {
  if (s_interp_file_loaded) return;
  // Set before anything can fail, so a missing or unreadable file is tried once and not again at
  // every lookup until a reset.
  s_interp_file_loaded = 1;
  const char *path = env_switch_text(kEnvLleInterpTargetFile);
  if (!path || !path[0]) return;
  // Only a regular file: a named pipe would hold start-up until a writer
  // came, and a device could feed lines for ever.
  FILE *f = platform_fopen_regular(path);
  if (!f) {
    // A file that does not exist is an ordinary case and stays silent; other failures are
    // reported.
    if (errno != ENOENT)
      fprintf(stderr, "[interp_bridge] interpreter target file %s: not a readable regular file, ignored\n", path);
    return;
  }
  uint32_t room = kTargetFirstRoom;
  uint32_t *list = (uint32_t *)malloc(room * sizeof(uint32_t));
  if (!list) {
    fclose(f);
    return;
  }
  uint32_t count = 0;
  char line[kTargetLineMax + 1];
  bool continuation = false;  // inside the rest of an over-long line
  while (fgets(line, sizeof line, f)) {
    const size_t len = strlen(line);
    const bool whole = len > 0 && line[len - 1] == '\n';
    // Taken before the flag is updated, since it tells about the previous piece. A line of 100
    // characters comes as 63 and then 37 plus the newline: the first piece is parsed and sets the
    // flag, the second is skipped and clears it.
    const bool skip = continuation;
    // A last line without a newline is complete too, hence the end-of-file test.
    continuation = !whole && !feof(f);
    // The rest of a cut line is that line's comment, not an address of its own.
    if (skip) continue;
    uint32_t v;
    if (!parse_target_line(line, &v)) continue;
    if (count == room) {
      if (room >= kTargetMax) {
        fprintf(stderr, "[interp_bridge] interpreter target file %s: more than %u entries, the rest ignored\n",
                path, kTargetMax);
        break;
      }
      uint32_t *grown = (uint32_t *)realloc(list, (size_t)room * 2 * sizeof(uint32_t));
      // On failure realloc leaves the old block valid, so the list is still sorted and used below.
      if (!grown) break;  // keep what was read
      list = grown;
      room *= 2;
    }
    list[count++] = v;
  }
  fclose(f);
  if (!count) {
    free(list);
    return;
  }
  // The binary search needs this order. Duplicates may stay, as a lookup only asks whether an
  // address is present.
  qsort(list, count, sizeof(uint32_t), interp_file_target_cmp);
  s_interp_file_targets = list;
  s_interp_file_count = count;
}

// Tells whether an address is in the file's list, loading the list on first use. All 24 bits count
// here, unlike in the hook table below: listing $008000 does not cover $808000.
int rtl_aot_node_denied(uint32_t pc24) {
  ensure_interp_file_targets_loaded();
  if (!s_interp_file_count) return 0;
  uint32_t key = pc24 & 0xFFFFFF;
  return bsearch(&key, s_interp_file_targets, s_interp_file_count, sizeof(uint32_t),
                 interp_file_target_cmp) != nullptr;
}

// Does not load the file itself, so it gives null and 0 before the first load. The pointer is
// borrowed and dies with the next reset.
const uint32_t *interp_file_targets(uint32_t *count) {
  if (count) *count = s_interp_file_count;
  return s_interp_file_targets;
}

// Returns to the unloaded state, and also forgets the cached path so that the next lookup can pick
// up a different file. Pointers handed out earlier become invalid.
void interp_file_targets_reset() {
  free(s_interp_file_targets);
  s_interp_file_targets = nullptr;
  s_interp_file_count = 0;
  s_interp_file_loaded = 0;
  env_switch_forget(kEnvLleInterpTargetFile);
}

// ---- Pre-opcode hooks ----

static PreOpcodeHook s_pre_opcode_hooks[kPreOpcodeHookMax];
// The channel from a running hook back to the hook runner: the flag says whether the address
// beside it was set by the current hook.
static int s_pre_opcode_redirect_valid;
static uint32_t s_pre_opcode_redirect_pc24;
static int s_pre_opcode_full_warned;

// Allows several different hooks on one address, which run in the order added. Adding the same
// pair again succeeds without a second entry; a null hook or a full table gives 0.
int interp_bridge_add_pre_opcode_hook(uint32_t pc24, PreOpcodeHookFn hook) {
  if (!hook) return 0;
  // Dropping the top bank bit makes mirrored banks share hooks: $808000 and $008000 both become
  // $008000.
  const uint32_t a = pc24 & 0x7FFFFF;
  for (int i = 0; i < g_interp_history_hot.pre_opcode_hook_count; i++)
    if (s_pre_opcode_hooks[i].address == a && s_pre_opcode_hooks[i].hook == hook) return 1;
  if (g_interp_history_hot.pre_opcode_hook_count >= kPreOpcodeHookMax) return 0;
  s_pre_opcode_hooks[g_interp_history_hot.pre_opcode_hook_count++] = {a, hook};
  return 1;
}

// Unlike adding, this replaces the first hook found at the address. A null hook empties the whole
// table, whatever address is given.
void interp_bridge_set_pre_opcode_hook(uint32_t pc24, PreOpcodeHookFn hook) {
  if (!hook) {
    g_interp_history_hot.pre_opcode_hook_count = 0;
    return;
  }
  const uint32_t a = pc24 & 0x7FFFFF;
  for (int i = 0; i < g_interp_history_hot.pre_opcode_hook_count; i++) {
    if (s_pre_opcode_hooks[i].address == a) {
      s_pre_opcode_hooks[i].hook = hook;
      return;
    }
  }
  if (g_interp_history_hot.pre_opcode_hook_count >= kPreOpcodeHookMax) {
    // The message appears once per process, and emptying the table does not bring it back.
    if (!s_pre_opcode_full_warned) {
      s_pre_opcode_full_warned = 1;
      fprintf(stderr, "[interp_bridge] pre-opcode hook table full (%d); pc=$%06X ignored\n",
              kPreOpcodeHookMax, pc24);
    }
    return;
  }
  s_pre_opcode_hooks[g_interp_history_hot.pre_opcode_hook_count++] = {a, hook};
}

// Takes effect only when called from inside a hook, because the runner clears the flag before each
// one. If a hook calls it twice, the last address wins.
void interp_bridge_pre_opcode_redirect(uint32_t pc24) {
  s_pre_opcode_redirect_valid = 1;
  s_pre_opcode_redirect_pc24 = pc24 & 0xFFFFFF;
}

int interp816_opcode_hook() { return 0; }

// Returns 0 if no hook matched, 1 if hooks ran and execution goes on at the same address, and 2 if
// one asked for a redirect. The target is written only in the last case.
int interp_bridge_run_pre_opcode_hooks(CpuState *cpu, uint32_t pc24, uint32_t *redirect24) {
  const uint32_t a = pc24 & 0x7FFFFF;
  int ran = 0;
  // A hook may change the table; the count is read afresh each pass.
  for (int i = 0; i < g_interp_history_hot.pre_opcode_hook_count; i++) {
    if (s_pre_opcode_hooks[i].address != a) continue;
    s_pre_opcode_redirect_valid = 0;
    // Matching ignores the top bank bit, but the hook receives the full address and can tell the
    // mirrored banks apart.
    s_pre_opcode_hooks[i].hook(cpu, pc24 & 0xFFFFFF);
    ran = 1;
    if (s_pre_opcode_redirect_valid) {
      s_pre_opcode_redirect_valid = 0;
      if (redirect24) *redirect24 = s_pre_opcode_redirect_pc24;
      // The first redirect ends the pass, so later hooks on this address do not run; the order of
      // adding decides which one gets its way.
      return 2;
    }
  }
  return ran;
}

// ---- Trace switches ----

static InterpTraceSwitches s_trace_switches;
static int s_trace_switches_loaded;
// -1 means not read yet; afterwards 0 or 1.
static int s_deadline_diag = -1;

// The switches this module reads; a reload forgets them so the next query
// reads the environment again.
static const EnvSwitchId kTraceSwitchIds[] = {
    kEnvInterpTrace, kEnvInterpDtrace, kEnvXceTrace, kEnvC2watch, kEnvTrapBadpb,
    kEnvVffLog, kEnvYieldDiag, kEnvInterpPctrace, kEnvCycWatch, kEnvIbrwatch,
    kEnvIbrwatchFrame, kEnvDeadlineDiag};

static const char *switch_name(EnvSwitchId id) { return env_switch_info(id).name; }

// "lo-hi" in hexadecimal; a value that does not parse is reported and ignored.
static bool parse_range(EnvSwitchId id, uint32_t *lo, uint32_t *hi) {
  const char *v = env_switch_text(id);
  if (!v) return false;
  unsigned long a, b;
  char tail;
  // The extra %c catches trailing text: "8000-80FF" converts two fields and is taken, "8000-80FFz"
  // converts three and is refused, "8000" only one.
  if (sscanf(v, "%lx-%lx%c", &a, &b, &tail) == 2 && v[0] != '-' && v[0] != '+') {
    *lo = (uint32_t)a;
    *hi = (uint32_t)b;
    return true;
  }
  fprintf(stderr, "[interp_bridge] ignoring %s='%s' (expected lo-hi in hexadecimal)\n",
          switch_name(id), v);
  return false;
}

static long parse_number(EnvSwitchId id, int base, long unset, const char *expected) {
  const char *v = env_switch_text(id);
  if (!v) return unset;
  char *end = nullptr;
  // strtol leaves errno alone on success, so an old ERANGE would otherwise make a good number look
  // out of range.
  errno = 0;
  long n = strtol(v, &end, base);
  while (end && (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')) end++;
  if (end == v || !end || *end || errno == ERANGE) {
    fprintf(stderr, "[interp_bridge] ignoring %s='%s' (expected %s)\n", switch_name(id), v,
            expected);
    return unset;
  }
  return n;
}

// Reads the environment once and then returns the same static object, so callers may ask often. A
// reference held across a reload sees its values change at the next query.
__attribute__((hot)) const InterpTraceSwitches &interp_trace_switches() {
  if (s_trace_switches_loaded) return s_trace_switches;
  s_trace_switches_loaded = 1;
  InterpTraceSwitches &s = s_trace_switches;
  // Clears what an earlier load left, so a range that is now unset or does not parse keeps no old
  // bounds.
  s = InterpTraceSwitches{};
  s.trace = env_switch_on(kEnvInterpTrace);
  s.dtrace = env_switch_on(kEnvInterpDtrace);
  s.xce = env_switch_on(kEnvXceTrace);
  s.c2watch = env_switch_on(kEnvC2watch);
  s.trap_badpb = env_switch_on(kEnvTrapBadpb);
  s.vff_log = env_switch_on(kEnvVffLog);
  s.yield_diag = env_switch_on(kEnvYieldDiag);
  long n = parse_number(kEnvInterpPctrace, 10, 0, "a decimal step interval");
  // Zero and negative intervals both mean off, which lets the test below treat the interval as a
  // flag.
  s.pctrace = n > 0 ? n : 0;
  s.cyc_watch = parse_range(kEnvCycWatch, &s.cyc_lo, &s.cyc_hi);
  s.ibrwatch = parse_range(kEnvIbrwatch, &s.ibr_lo, &s.ibr_hi);
  // Base 0 also takes a 0x prefix, and reads a leading 0 as octal. Without a watched range the
  // frame is not read at all, and -1 stands for none given.
  s.ibr_frame = s.ibrwatch ? parse_number(kEnvIbrwatchFrame, 0, -1, "a frame number") : -1;
  // One combined flag for the switches that need work at each step. A new switch of that sort must
  // be added here, or its trace stays silent when it is the only one on.
  s.per_step = s.trace || s.dtrace || s.xce || s.c2watch || s.trap_badpb || s.cyc_watch ||
               s.pctrace || s.ibrwatch;
  return s;
}

void interp_trace_switches_reload() {
  // The cached texts must go as well as the loaded flags, or the next query would be answered with
  // the old values.
  for (EnvSwitchId id : kTraceSwitchIds) env_switch_forget(id);
  s_trace_switches_loaded = 0;
  s_deadline_diag = -1;
}

// Kept apart from the other switches, so asking for it does not load and parse them; the reload
// above resets both.
int interp_deadline_diag_on() {
  if (s_deadline_diag < 0) s_deadline_diag = env_switch_on(kEnvDeadlineDiag) ? 1 : 0;
  return s_deadline_diag;
}

// ---- Start-up ----

// The process's recent-history dump, in place before main runs so that a
// halt or a crash at any point can print it.
__attribute__((constructor)) static void itrace_install_dump_hook() {
  // The bridge's hook takes a stream, while the one set next hands out single lines by pointer and
  // length, for a caller that cannot rely on stdio.
  g_interp_bridge.g_interp_recent_dump_hook = interp_bridge_dump_recent;
  interp_set_recent_lines_hook(interp_bridge_recent_lines);
}
