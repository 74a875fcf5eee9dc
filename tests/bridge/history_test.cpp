// The bridge's history: the recent-step, edge and resume rings with their
// accessors and dumps, the interpreter target file, the pre-opcode hooks,
// the bad-bank trap and the trace lines of the run loop.
//
// Sections, in file order:
//   fixture: edge helpers and the history fixture
//   fall-through PCs: each opcode's fall-through PC under every M and X
//   the edge ring: edges noted per transfer, their kinds and merges
//   the resume ring: wrap and accessor of the resume-PC ring
//   the interpreter target file: listed targets and what is no address
//   pre-opcode hooks: the hook table, redirects
//   Switches read once: each case in a fresh copy of the test program

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "snes/interp816_ops.h"
#include "runtime_core/test_util.h"
#include "support/bounded_child.h"
#include "support/test_files.h"

namespace {

// ---- fixture --------------------------------------------------------------

// Eight distinct transfers, so that nothing noted before can merge with the
// edges a test expects.
void flush_edge_window() {
  for (uint32_t i = 0; i < (uint32_t)kInterpEdgeMergeWindow; i++)
    interp_edge_note(0x7D0000 + i, 0x7D1000, kEdgeExternal, 0xEA, 0);
}

InterpEdge newest_edge(uint64_t back = 1) {
  InterpEdge e = {};
  EXPECT_EQ(interp_bridge_edge_get(interp_bridge_edge_total() - back, &e), 1);
  return e;
}

}  // namespace

class HistoryTest : public BridgeTest {
 protected:
  void TearDown() override {
    interp_bridge_set_pre_opcode_hook(0, nullptr);
    BridgeTest::TearDown();
    snes_frame_counter = 0;
  }
  // $8000: LDX #passes+1 (16-bit X) / loop: DEX / BNE loop / RTS.
  void place_branch_loop(uint16_t passes) {
    Asm816 a(0x008000);
    a.ldx16((uint16_t)(passes + 1)).label("loop").dex().bne("loop").rts();
    place(a);
  }
};

// ---- fall-through PCs -----------------------------------------------------

// The fall-through PC of every opcode under every M and X is the opcode
// table's length on from it, wrapping inside the bank.
TEST(HistoryNextPc, EveryOpcodeFallsThroughByItsTableLengthUnderEveryMAndX) {
  int mismatches = 0;
  for (int op = 0; op < 256; op++) {
    for (uint8_t m = 0; m < 2; m++) {
      for (uint8_t x = 0; x < 2; x++) {
        const int len = op816_length((uint8_t)op, m != 0, x != 0);
        if (interp_next_pc(0x12FFFE, (uint8_t)op, m, x) != (0x120000u | ((0xFFFEu + len) & 0xFFFF)))
          mismatches++;
        if (interp_next_pc(0x808000, (uint8_t)op, m, x) != 0x808000u + (uint32_t)len) mismatches++;
        // The word form, the flag bytes as one word (X low, M high).
        if (interp_next_pc_xm(0x12FFFE, (uint8_t)op, (uint16_t)(x | m << 8)) !=
            (0x120000u | ((0xFFFEu + len) & 0xFFFF)))
          mismatches++;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The widths the flags add: LDA immediate and LDX immediate.
  EXPECT_EQ(interp_next_pc(0x008000, 0xA9, 0, 1), 0x008003u);
  EXPECT_EQ(interp_next_pc(0x008000, 0xA9, 1, 0), 0x008002u);
  EXPECT_EQ(interp_next_pc(0x008000, 0xA2, 1, 0), 0x008003u);
  EXPECT_EQ(interp_next_pc(0x008000, 0xA2, 0, 1), 0x008002u);
}

// ---- the edge ring --------------------------------------------------------

static int hook_never_reached(CpuState *, uint32_t) { return 0; }

// Straight-line flow notes no edge and each transfer exactly one, in lean
// and in full steps: the run takes where an instruction leads from what the
// core left unless the instruction may transfer control, so a block move
// that repeats itself, a branch or jump to its own successor, immediates
// around width changes and a WAI that a plain run steps over all have to
// come out as the opcode table says.
TEST_F(HistoryTest, TransfersNoteOneEdgeEachAndStraightFlowNone) {
  struct Expect {
    const char *from, *to;  // labels
    uint8_t kind;
    uint32_t count;
  };
  struct Row {
    const char *name;
    void (*code)(Asm816 &);
    std::vector<Expect> edges;  // after the run's entry edge
  };
  const Row rows[] = {
      {"block move repeats itself",
       [](Asm816 &a) {
         a.rep(0x30).lda16(0x0002).ldx16(0x0100).ldy16(0x0200).label("mvn").mvn(0x00, 0x00).rts();
       },
       {{"mvn", "mvn", kEdgeExternal, 2}}},
      {"immediates across width changes",
       [](Asm816 &a) {
         a.rep(0x30).lda16(0x1234).ldx16(0x5678).sep(0x30).lda8(0x12).ldy8(0x34).rep(0x20).lda16(0xABCD);
         a.rep(0x10).ldy16(0x9ABC).rts();
       },
       {}},
      {"branch not taken, then taken over one byte",
       [](Asm816 &a) {
         a.sep(0x20).lda8(0x00).bne("over").label("beq").beq("over").nop().label("over").rts();
       },
       {{"beq", "over", kEdgeBranch, 1}}},
      {"jump to its own successor, then away",
       [](Asm816 &a) {
         a.jmp("next").label("next").label("jmp").jmp("far").nop().label("far").rts();
       },
       {{"jmp", "far", kEdgeJump, 1}}},
      {"block move backwards with one byte, then a return",
       [](Asm816 &a) { a.rep(0x30).lda16(0x0000).ldx16(0x0100).ldy16(0x0200).mvp(0x00, 0x00).rts(); },
       {}},
      {"WAI in a plain run goes on",
       [](Asm816 &a) { a.wai().nop().rts(); },
       {}},
      // Six steps, then DEX / BNE: the first back edge is the first step
      // past the head, the second repeats it.
      {"back edge right after the head, then repeated",
       [](Asm816 &a) {
         a.rep(0x30).ldx16(0x0003).nop().nop().nop().nop().label("loop").dex().label("bne").bne("loop").rts();
       },
       {{"bne", "loop", kEdgeBranch, 2}}},
      {"call and its return",
       [](Asm816 &a) { a.label("jsr").jsr("sub").label("back").nop().rts().label("sub").label("ret").rts(); },
       {{"jsr", "sub", kEdgeCall, 1}, {"ret", "back", kEdgeReturn, 1}}},
  };
  for (const Row &row : rows) {
    for (bool full_steps : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (full_steps ? " (full steps)" : " (lean steps)"));
      Asm816 a(0x008000);
      row.code(a);
      a.finish();
      place(a);
      boot();
      if (full_steps) interp_bridge_add_pre_opcode_hook(0x7FFFFF, hook_never_reached);
      flush_edge_window();
      const uint64_t edges0 = interp_bridge_edge_total();
      push_return(0x9000);
      const uint16_t s = g_cpu.S;
      EXPECT_EQ(interp_bridge_run_nested(&g_cpu, 0x008000, s, nullptr, nullptr, 0), 1u);
      interp_bridge_set_pre_opcode_hook(0, nullptr);
      ASSERT_EQ(interp_bridge_edge_total() - edges0, 1 + row.edges.size());
      const InterpEdge entry = newest_edge(1 + row.edges.size());
      EXPECT_EQ(entry.kind, kEdgeEntry);
      EXPECT_EQ(entry.to, 0x008000u);
      for (size_t i = 0; i < row.edges.size(); i++) {
        const InterpEdge e = newest_edge(row.edges.size() - i);
        EXPECT_EQ(e.from, a.addr(row.edges[i].from));
        EXPECT_EQ(e.to, a.addr(row.edges[i].to));
        EXPECT_EQ(e.kind, row.edges[i].kind);
        EXPECT_EQ(e.count, row.edges[i].count);
      }
    }
  }
}

TEST_F(HistoryTest, RepeatedBranchLeavesOneMergedEdgeAndEveryStepInTheRecentRing) {
  place_branch_loop(5000);
  boot();
  setenv("TARVEX_INTERP_STEP_CAP", "100000", 1);
  interp_bridge_reload_switches();
  flush_edge_window();
  const uint64_t edges0 = interp_bridge_edge_total();
  const uint64_t steps0 = g_interp_history.g_itrace_recent_n;
  // Two runs in different frames, 5000 taken branches each.
  for (int frame : {3, 4}) {
    snes_frame_counter = frame;
    push_return(0x9000);
    const uint16_t s = g_cpu.S;
    EXPECT_EQ(interp_bridge_run_nested(&g_cpu, 0x008000, s, nullptr, nullptr, 0), 1u);
  }
  // LDX, 5001 x (DEX, BNE), RTS per run.
  EXPECT_EQ(g_interp_history.g_itrace_recent_n - steps0, 2u * 10004u);
  const InterpRecentStep &last = g_interp_history.g_itrace_recent[(g_interp_history.g_itrace_recent_n - 1) % kInterpRecentCapacity];
  EXPECT_EQ(last.pc, 0x008006u);
  EXPECT_EQ(last.opcode, 0x60);
  EXPECT_EQ(interp_recent_frame_of(g_interp_history.g_itrace_recent_n - 1), 4);
  EXPECT_EQ(last.sp, (uint16_t)(kStackTop - 2));
  // One entry edge (the second run's merged into the first's) and one branch
  // edge: a wrong length for the 16-bit LDX would add a stray edge.
  ASSERT_EQ(interp_bridge_edge_total() - edges0, 2u);
  InterpEdge entry = newest_edge(2), branch = newest_edge(1);
  EXPECT_EQ(entry.kind, kEdgeEntry);
  EXPECT_EQ(entry.from, 0u);
  EXPECT_EQ(entry.to, 0x008000u);
  EXPECT_EQ(entry.count, 2u);
  EXPECT_EQ(branch.kind, kEdgeBranch);
  EXPECT_EQ(branch.from, 0x008004u);
  EXPECT_EQ(branch.to, 0x008003u);
  EXPECT_EQ(branch.opcode, 0xD0);
  EXPECT_EQ(branch.count, 10000u);
  EXPECT_EQ(branch.first_frame, 3u);
  EXPECT_EQ(branch.last_frame, 4u);
  EXPECT_EQ(branch.sp, (uint16_t)(kStackTop - 2));
  EXPECT_STREQ(interp_bridge_edge_kind_name(branch.kind), "branch");

  // More than the ring holds: the dump prints the 8192 newest.
  std::string dump = capture_stream([](FILE *f) { interp_bridge_dump_recent_steps(100000, f); });
  std::vector<std::string> lines = lines_of(dump);
  ASSERT_EQ(lines.size(), 8193u);
  EXPECT_EQ(lines[0], "[interp_recent] last 8192 interp steps (of " +
                          std::to_string(g_interp_history.g_itrace_recent_n) + " total):");
  EXPECT_EQ(lines.back(), "  f4      $008006 op=60 sp=1FEE");
  std::string few = capture_stream([](FILE *f) { interp_bridge_dump_recent_steps(2, f); });
  EXPECT_EQ(few, "[interp_recent] last 2 interp steps (of " + std::to_string(g_interp_history.g_itrace_recent_n) +
                     " total):\n  f4      $008004 op=D0 sp=1FEE\n  f4      $008006 op=60 sp=1FEE\n");
  std::string edges = capture_stream([](FILE *f) { interp_bridge_dump_recent_edges(1, f); });
  EXPECT_EQ(edges, "[interp_edges] last 1 control transfers (of " +
                       std::to_string(interp_bridge_edge_total()) +
                       " recorded):\n  f3     ..4      branch   $008004 -> $008003 op=D0 sp=1FEE x10000\n");
}

// The recent steps keep no frame of their own: each run notes the frame
// counter once, and a step's frame is the newest mark at or before it. A
// frame that no step took leaves no mark, frames may go back (a loaded
// state), and the marks outlive the steps that wrap the ring.
TEST_F(HistoryTest, EveryRecentStepKeepsTheFrameItsRunRanIn) {
  place_branch_loop(0);  // LDX #1, DEX, BNE (not taken), RTS: four steps a run
  boot();
  auto run_in = [&](int frame) {
    snes_frame_counter = frame;
    push_return(0x9000);
    const uint16_t s = g_cpu.S;
    EXPECT_EQ(interp_bridge_run_nested(&g_cpu, 0x008000, s, nullptr, nullptr, 0), 1u);
  };
  std::vector<int> frames;  // per step from here on
  const uint64_t steps0 = g_interp_history.g_itrace_recent_n;
  for (int frame : {7, 7, 8, 3, 3, 9}) {
    if (frame == 9) {
      // Frames no step took: their marks are taken over, not added.
      const uint64_t marks = g_interp_history.g_recent_frames_n;
      itrace_recent_frame(20);
      itrace_recent_frame(21);
      EXPECT_EQ(g_interp_history.g_recent_frames_n, marks + 1);
    }
    run_in(frame);
    frames.insert(frames.end(), 4, frame);
  }
  ASSERT_EQ(g_interp_history.g_itrace_recent_n - steps0, frames.size());
  for (size_t i = 0; i < frames.size(); i++)
    EXPECT_EQ(interp_recent_frame_of(steps0 + i), frames[i]) << "step " << i;
  std::string dump = capture_stream([](FILE *f) { interp_bridge_dump_recent_steps(9, f); });
  std::vector<std::string> lines = lines_of(dump);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[1], "  f3      $008006 op=60 sp=1FEE");
  for (int k = 2; k <= 5; k++) EXPECT_EQ(lines[(size_t)k].substr(0, 4), "  f3") << k;
  for (int k = 6; k <= 9; k++) EXPECT_EQ(lines[(size_t)k].substr(0, 4), "  f9") << k;

  // More frames than the marks hold, each run in a frame of its own: every
  // step the ring still holds finds its own.
  const int runs = (int)(kInterpRecentFrameCapacity + 100);
  for (int i = 0; i < runs; i++) run_in(1000 + i);
  const uint64_t total = g_interp_history.g_itrace_recent_n;
  int wrong = 0;
  for (uint64_t i = total - kInterpRecentCapacity; i < total; i++)
    if (interp_recent_frame_of(i) != 1000 + runs - 1 - (int)((total - 1 - i) / 4)) wrong++;
  EXPECT_EQ(wrong, 0);
  const std::string newest = capture_stream([](FILE *f) { interp_bridge_dump_recent_steps(1, f); });
  EXPECT_NE(newest.find("  f" + std::to_string(1000 + runs - 1) + " "), std::string::npos) << newest;
}

TEST_F(HistoryTest, EdgesMergeOnlyWithTheSameTransferAmongTheEightNewest) {
  struct Note {
    uint32_t from, to;
    uint8_t kind;
    bool appends;
  } notes[] = {
      {0x018000, 0x018010, kEdgeBranch, true},
      {0x018000, 0x018010, kEdgeJump, true},    // another kind
      {0x018000, 0x018020, kEdgeBranch, true},  // another target
      {0x018004, 0x018010, kEdgeBranch, true},  // another source
      {0x018000, 0x018010, kEdgeBranch, false},
      {0x018000, 0xFF018010, kEdgeBranch, false},  // the target is taken as 24 bits
  };
  flush_edge_window();
  for (const Note &n : notes) {
    SCOPED_TRACE(n.to);
    uint64_t before = interp_bridge_edge_total();
    interp_edge_note(n.from, n.to, n.kind, 0x80, 0x1234);
    EXPECT_EQ(interp_bridge_edge_total() - before, n.appends ? 1u : 0u);
  }
  EXPECT_EQ(newest_edge(4).count, 3u);
  // Eight other transfers push the first out of reach: it starts anew.
  for (uint32_t i = 0; i < 8; i++) interp_edge_note(0x020000 + i, 0x030000, kEdgeJump, 0x4C, 0);
  uint64_t before = interp_bridge_edge_total();
  interp_edge_note(0x018000, 0x018010, kEdgeBranch, 0x80, 0);
  EXPECT_EQ(interp_bridge_edge_total() - before, 1u);
  EXPECT_EQ(newest_edge().count, 1u);
}

TEST_F(HistoryTest, InterleavedTransfersEachMergeIntoTheirOwnEntry) {
  // A loop of three transfers: after the first round every note merges into
  // the entry of its own transfer, not into the one noted just before.
  const struct {
    uint32_t from, to;
    uint8_t kind;
  } loop[] = {{0x018010, 0x018000, kEdgeBranch},
              {0x018000, 0x019000, kEdgeCall},
              {0x019004, 0x018003, kEdgeReturn}};
  flush_edge_window();
  const uint64_t before = interp_bridge_edge_total();
  for (int round = 0; round < 5; round++)
    for (const auto &t : loop) interp_edge_note(t.from, t.to, t.kind, 0x80, 0);
  ASSERT_EQ(interp_bridge_edge_total() - before, 3u);
  for (uint64_t back = 1; back <= 3; back++) {
    const InterpEdge e = newest_edge(back);
    const auto &t = loop[3 - back];
    EXPECT_EQ(e.from, t.from);
    EXPECT_EQ(e.to, t.to);
    EXPECT_EQ(e.kind, t.kind);
    EXPECT_EQ(e.count, 5u);
  }
}

TEST_F(HistoryTest, TheRepeatTestCountsOnlyTheLastTouchedEdgeAndTheScanMovesIt) {
  // Three transfers A, B, C noted in turn; then each row in order: which edge
  // is noted, whether the repeat test alone takes it, and the counts of A, B
  // and C afterwards (entries 3, 2 and 1 back).
  const struct {
    uint32_t from, to;
  } edge[] = {{0x018000, 0x018100}, {0x018200, 0x018300}, {0x018400, 0x018500}};
  const struct {
    int noted;
    bool repeat;
    uint32_t counts[3];
  } rows[] = {
      {2, true, {1, 1, 2}},   // C was the last added
      {0, false, {2, 1, 2}},  // A, found by the scan, becomes the last touched
      {0, true, {3, 1, 2}},
      {1, false, {3, 2, 2}},
      {2, false, {3, 2, 3}},  // C is no longer the last touched
  };
  flush_edge_window();
  const uint64_t before = interp_bridge_edge_total();
  for (const auto &e : edge) interp_edge_note(e.from, e.to, kEdgeJump, 0x4C, 0);
  for (const auto &row : rows) {
    SCOPED_TRACE(row.noted);
    const auto &e = edge[row.noted];
    const bool repeat = interp_edge_count_repeat(interp_edge_key(e.from, e.to, kEdgeJump));
    EXPECT_EQ(repeat, row.repeat);
    if (!repeat) interp_edge_merge_or_append(e.from, e.to, kEdgeJump, 0x4C, 0);
    ASSERT_EQ(interp_bridge_edge_total() - before, 3u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(newest_edge(3 - i).count, row.counts[i]);
  }
  // A repeat through a 32-bit target is the same edge; another kind is not.
  EXPECT_TRUE(interp_edge_count_repeat(interp_edge_key(edge[2].from, 0xFF000000 | edge[2].to, kEdgeJump)));
  EXPECT_FALSE(interp_edge_count_repeat(interp_edge_key(edge[2].from, edge[2].to, kEdgeCall)));
  EXPECT_EQ(newest_edge().count, 4u);
}

// Every note against a model of the merge rule: an edge among the eight
// newest entries counts there and becomes the last touched, any other is
// added. The sequences repeat, alternate, differ in one field, push an edge
// out of the window and run past the ring's wrap, so that the last touched
// edge a repeat is told by moves every way it can.
TEST_F(HistoryTest, NotesFollowTheMergeRuleWhereverTheLastTouchedEdgeMoves) {
  struct Edge {
    uint32_t from, to;
    uint8_t kind;
  };
  auto edge_of = [](char c) -> Edge {
    switch (c) {
      case 'A': return {0x018000, 0x018010, kEdgeBranch};
      case 'B': return {0x018200, 0x018300, kEdgeJump};
      case 'C': return {0x018400, 0x018000, kEdgeReturn};
      case 'k': return {0x018000, 0x018010, kEdgeJump};                // A's kind differs
      case 't': return {0x018000, 0xFF018010, kEdgeBranch};            // A with a 32-bit target
      case 'f': return {0x01018000, 0x018010, kEdgeBranch};            // A's source above 24 bits
      default: return {0, 0, 0};
    }
  };
  // '*': eight other edges (the window moves past the rest); '#': a ring's
  // worth of them (every index is written again).
  const char *const rows[] = {"AAAA", "ABAB", "ABCABCA", "AkAk", "AtAt", "AfAf", "A*A", "AB*BA", "A#A", "AB#AB"};
  for (const char *row : rows) {
    SCOPED_TRACE(row);
    flush_edge_window();
    const uint64_t base = interp_bridge_edge_total();
    struct Entry {
      uint32_t from, to;
      uint8_t kind;
      uint32_t count;
    };
    std::vector<Entry> model;
    uint64_t model_last = 0;
    uint32_t filler = 0;
    auto note = [&](uint32_t from, uint32_t to, uint8_t kind) {
      interp_edge_note(from, to, kind, 0x80, 0);
      to &= 0xFFFFFF;
      const size_t n = model.size(), look = n < 8 ? n : 8;
      for (size_t k = 1; k <= look; k++) {
        Entry &e = model[n - k];
        if (e.from == from && e.to == to && e.kind == kind) {
          e.count++;
          model_last = n - k;
          return;
        }
      }
      model.push_back({from, to, kind, 1});
      model_last = n;
    };
    for (const char *c = row; *c; c++) {
      if (*c == '*' || *c == '#') {
        const uint32_t count = *c == '*' ? 8 : kInterpEdgeCapacity;
        for (uint32_t i = 0; i < count; i++, filler++) note(0x7E0000 + filler, 0x7E8000, kEdgeExternal);
      } else {
        const Edge e = edge_of(*c);
        note(e.from, e.to, e.kind);
      }
      ASSERT_EQ(interp_bridge_edge_total() - base, model.size()) << "after " << *c;
      EXPECT_EQ(interp_bridge_edge_last() - base, model_last) << "after " << *c;
      const size_t n = model.size();
      for (size_t i = n < 8 ? 0 : n - 8; i < n; i++) {
        InterpEdge got = {};
        ASSERT_EQ(interp_bridge_edge_get(base + i, &got), 1);
        EXPECT_EQ(got.from, model[i].from);
        EXPECT_EQ(got.to, model[i].to);
        EXPECT_EQ(got.kind, model[i].kind);
        EXPECT_EQ(got.count, model[i].count) << "entry " << i << " after " << *c;
      }
    }
  }
}

TEST_F(HistoryTest, AnEdgeBesideTheLastTouchedMergesOnlyWithinTheWindow) {
  // Two transfers A and B added in turn, then four others, so that both lie
  // deep in the window; each row notes one edge and gives the entries added
  // and the counts of A and B (entries 6 and 5 back from the newest) after it.
  const struct {
    uint32_t from, to;
    uint8_t kind;
  } a = {0x018000, 0x018100, kEdgeBranch}, b = {0x018104, 0x018000, kEdgeBranch};
  const struct {
    const char *noted;
    uint32_t from, to;
    uint8_t kind;
    uint64_t added;
    uint32_t count_a, count_b;
  } rows[] = {
      {"A, found by the scan", a.from, a.to, a.kind, 0, 2, 1},
      {"B, after the last touched", b.from, b.to, b.kind, 0, 2, 2},
      {"A, before the last touched", a.from, a.to, a.kind, 0, 3, 2},
      {"B again", b.from, b.to, b.kind, 0, 3, 3},
      {"A's source and target under another kind", a.from, a.to, kEdgeJump, 1, 3, 3},
  };
  flush_edge_window();
  interp_edge_note(a.from, a.to, a.kind, 0x80, 0);
  interp_edge_note(b.from, b.to, b.kind, 0x80, 0);
  for (uint32_t i = 0; i < 4; i++) interp_edge_note(0x020000 + i, 0x030000, kEdgeJump, 0x4C, 0);
  for (const auto &row : rows) {
    SCOPED_TRACE(row.noted);
    const uint64_t before = interp_bridge_edge_total();
    interp_edge_note(row.from, row.to, row.kind, 0x80, 0);
    ASSERT_EQ(interp_bridge_edge_total() - before, row.added);
    const uint64_t back = 6 + (interp_bridge_edge_total() - before);
    EXPECT_EQ(newest_edge(back).count, row.count_a);
    EXPECT_EQ(newest_edge(back - 1).count, row.count_b);
  }

  // The entry before the last touched one, once out of the window, is not
  // merged into: P and Q added, seven others after them, Q touched by the
  // scan (the oldest in the window), then P starts anew.
  flush_edge_window();
  interp_edge_note(0x018200, 0x018300, kEdgeBranch, 0x80, 0);  // P
  interp_edge_note(0x018300, 0x018200, kEdgeBranch, 0x80, 0);  // Q
  for (uint32_t i = 0; i < 7; i++) interp_edge_note(0x020000 + i, 0x030000, kEdgeCall, 0x20, 0);
  uint64_t total = interp_bridge_edge_total();
  interp_edge_note(0x018300, 0x018200, kEdgeBranch, 0x80, 0);
  ASSERT_EQ(interp_bridge_edge_total(), total);
  EXPECT_EQ(newest_edge(8).count, 2u);
  interp_edge_note(0x018200, 0x018300, kEdgeBranch, 0x80, 0);
  ASSERT_EQ(interp_bridge_edge_total(), total + 1);
  EXPECT_EQ(newest_edge().count, 1u);
  EXPECT_EQ(newest_edge(10).count, 1u);  // P's old entry, out of reach
}

TEST_F(HistoryTest, CallsJumpsAndReturnsGetTheirKindsAndABounceLeavesNoReturnEdge) {
  // $8000: JSR sub / JMP next / next: RTS; sub: RTS (interpreted).
  Asm816 a(0x008000);
  a.jsr("sub").jmp("next").nop().label("next").rts().label("sub").rts();
  place(a);
  boot();
  push_return(0x9000);
  flush_edge_window();
  uint64_t before = interp_bridge_edge_total();
  EXPECT_EQ(interp_bridge_run_nested(&g_cpu, 0x008000, g_cpu.S, nullptr, nullptr, 0), 1u);
  ASSERT_EQ(interp_bridge_edge_total() - before, 4u);
  const struct {
    uint8_t kind;
    uint32_t from, to;
    uint8_t op;
  } expect[] = {{kEdgeEntry, 0, 0x008000, 0},
                {kEdgeCall, 0x008000, 0x008008, 0x20},
                {kEdgeReturn, 0x008008, 0x008003, 0x60},
                {kEdgeJump, 0x008003, 0x008007, 0x4C}};
  for (int i = 0; i < 4; i++) {
    InterpEdge e = newest_edge(4 - i);
    EXPECT_EQ(e.kind, expect[i].kind) << i;
    EXPECT_EQ(e.from, expect[i].from) << i;
    EXPECT_EQ(e.to, expect[i].to) << i;
    EXPECT_EQ(e.opcode, expect[i].op) << i;
  }
}

// ---- the resume ring ------------------------------------------------------

TEST_F(HistoryTest, ResumeRingWrapsAndItsAccessorAnswersOnlyForHeldEntries) {
  boot();
  snes_frame_counter = 9;
  const uint64_t base = interp_bridge_resume_total();
  interp_bridge_set_lle_resume_pc(0);
  for (uint32_t i = 1; i <= 1100; i++) interp_bridge_set_lle_resume_pc(0xFF000000u | (0x010000 + i));
  const uint64_t total = interp_bridge_resume_total();
  EXPECT_EQ(total - base, 1101u);
  EXPECT_EQ(interp_bridge_resume_capacity(), 1024u);
  InterpResumeEntry e = {};
  ASSERT_EQ(interp_bridge_resume_get(total - 1024, &e), 1);
  // Entry total-1024 is the change to $010000 + 77.
  EXPECT_EQ(e.to, 0x010000u + 77);
  EXPECT_EQ(e.from, 0x010000u + 76);
  EXPECT_EQ(interp_bridge_resume_get(total - 1025, &e), 0);
  EXPECT_EQ(interp_bridge_resume_get(total, &e), 0);
  EXPECT_EQ(interp_bridge_resume_get(total - 1, nullptr), 0);
  ASSERT_EQ(interp_bridge_resume_get(total - 1, &e), 1);
  EXPECT_EQ(e.to, 0x010000u + 1100);
  EXPECT_EQ(e.site, kResumeSiteExternal);
  EXPECT_EQ(e.kind, kResumeKindSet);
  EXPECT_EQ(e.sp, 0);
  EXPECT_EQ(e.frame, 9);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x010000u + 1100);
  EXPECT_STREQ(interp_bridge_resume_site_name(e.site), "external");
  EXPECT_STREQ(interp_bridge_resume_site_name(15), "rollback");
  EXPECT_STREQ(interp_bridge_resume_site_name(16), "?");
  EXPECT_STREQ(interp_bridge_resume_kind_name(3), "restore");
  EXPECT_STREQ(interp_bridge_resume_kind_name(4), "?");
  EXPECT_STREQ(interp_bridge_edge_kind_name(0), "?");
  EXPECT_STREQ(interp_bridge_edge_kind_name(8), "entry");
  EXPECT_STREQ(interp_bridge_edge_kind_name(9), "?");

  std::string two = capture_stream([](FILE *f) { interp_bridge_dump_resume_ring(2, f); });
  EXPECT_EQ(two, "[interp_resume] last 2 resume-PC writes (of " + std::to_string(total) +
                     " total):\n"
                     "  f9      external        set            $01044A -> $01044B sp=0000 depth=0 sched=0\n"
                     "  f9      external        set            $01044B -> $01044C sp=0000 depth=0 sched=0\n");
  // Zero or a negative count: everything the ring holds.
  for (int count : {0, -5, 5000}) {
    std::string all = capture_stream([count](FILE *f) { interp_bridge_dump_resume_ring(count, f); });
    EXPECT_EQ(lines_of(all).size(), 1025u) << count;
  }
}

// ---- the interpreter target file ------------------------------------------

TEST_F(HistoryTest, TargetFileListsItsAddressesAndSkipsWhatIsNoAddress) {
  TempDir dir("targets");
  const std::string path = dir.path + "/targets.txt";
  struct Case {
    const char *name;
    std::string text;
    std::vector<uint32_t> expect;
  } cases[] = {
      {"bank-qualified address with a comment word", "C08000 start_of_game\n", {0xC08000}},
      {"bare 7-digit address", "1C08000\n", {0xC08000}},
      {"comment line", "; C0FFEE is skipped\n", {}},
      {"empty file", "", {}},
      {"junk, blanks and prefixes", "zz12\n\n  0x7e1234\tram\n0X00ABCD\n-5\n8000", {0x008000, 0x00ABCD, 0x7E1234}},
      // The rest of a cut line is no address of its own.
      {"over-long line", "00A000 " + std::string(70, 'a') + "\n00B000\n", {0x00A000, 0x00B000}},
      {"no newline at the end", "D0000", {0x0D0000}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_text_file(path, c.text));
    ScopedEnv env("TARVEX_LLE_INTERP_TARGET_FILE", path.c_str());
    interp_file_targets_reset();
    uint32_t n = 99;
    rtl_aot_node_denied(0xC08000);
    const uint32_t *list = interp_file_targets(&n);
    ASSERT_EQ(n, c.expect.size());
    EXPECT_EQ(list == nullptr, c.expect.empty());
    for (uint32_t i = 0; i < n; i++) EXPECT_EQ(list[i], c.expect[i]) << i;
    for (uint32_t v : c.expect) {
      EXPECT_EQ(rtl_aot_node_denied(v), 1);
      EXPECT_EQ(rtl_aot_node_denied(0xFF000000u | v), 1);  // masked to 24 bits
    }
    EXPECT_EQ(rtl_aot_node_denied(0x008001), 0);
  }

  // No list: a missing file or an unset or empty variable in silence; what
  // is no regular file refused at once with a line (a named pipe would hold
  // start-up until a writer came, a device feeds lines for ever). Each case
  // runs in a child that an alarm ends, so a read that blocks fails.
  enum Make { kNothing, kPipe, kDevice, kDirectory };
  const struct {
    const char *name;
    Make make;
    const char *value;  // the variable, when no file is made
    bool says;
  } no_list[] = {
      {"missing file", kNothing, "/nonexistent/kvl_targets.txt", false},
      {"empty variable", kNothing, "", false},
      {"unset variable", kNothing, nullptr, false},
      {"named pipe", kPipe, nullptr, true},
      {"endless device", kDevice, nullptr, true},
      {"directory", kDirectory, nullptr, true},
  };
  for (const auto &c : no_list) {
    SCOPED_TRACE(c.name);
    const std::string special = dir.path + "/special";
    switch (c.make) {
      case kNothing: break;
      case kPipe: ASSERT_EQ(mkfifo(special.c_str(), 0600), 0); break;
      case kDevice: ASSERT_EQ(symlink("/dev/zero", special.c_str()), 0); break;
      case kDirectory: ASSERT_EQ(mkdir(special.c_str(), 0700), 0); break;
    }
    ScopedEnv env("TARVEX_LLE_INTERP_TARGET_FILE", c.make == kNothing ? c.value : special.c_str());
    interp_file_targets_reset();
    const int rc = run_in_bounded_child(
        [&] {
          StderrCapture cap;
          const int denied = rtl_aot_node_denied(0xC08000);
          uint32_t n = 0;
          interp_file_targets(&n);
          const bool said = cap.take().find("not a readable regular file, ignored") != std::string::npos;
          return denied || n ? 1 : said != c.says ? 2 : 0;
        },
        10);
    EXPECT_EQ(rc, 0) << "1: a list, 2: the line was not as expected, 142: the read blocked or never ended";
    if (c.make == kDirectory) rmdir(special.c_str());
    else if (c.make != kNothing) unlink(special.c_str());
  }

  // More entries than the first array holds: it grows, the list is sorted.
  std::string many;
  for (int i = 999; i >= 0; i--) many += std::to_string(100000 + i) + "\n";
  ASSERT_TRUE(write_text_file(path, many));
  ScopedEnv env("TARVEX_LLE_INTERP_TARGET_FILE", path.c_str());
  interp_file_targets_reset();
  uint32_t n = 0;
  EXPECT_EQ(rtl_aot_node_denied(0x100999), 1);
  const uint32_t *list = interp_file_targets(&n);
  ASSERT_EQ(n, 1000u);
  for (uint32_t i = 1; i < n; i++) EXPECT_LT(list[i - 1], list[i]);
  // Loaded once: a changed file is not read again.
  ASSERT_TRUE(write_text_file(path, "C08000\n"));
  EXPECT_EQ(rtl_aot_node_denied(0xC08000), 0);
  interp_file_targets_reset();
}

TEST_F(HistoryTest, ListedTargetStaysInTheInterpreter) {
  TempDir dir("targets");
  const std::string path = dir.path + "/targets.txt";
  ASSERT_TRUE(write_text_file(path, "009000 the sub\n"));
  ScopedEnv env("TARVEX_LLE_INTERP_TARGET_FILE", path.c_str());
  interp_file_targets_reset();
  interp_bridge_reload_switches();
  Asm816 a(0x008000);
  a.jsr_abs(0x9000).rts();
  place(a);
  Asm816 sub(0x009000);
  sub.lda8(0x01).sta_abs(kMarkA).rts();
  place(sub);
  static int native_calls;
  native_calls = 0;
  boot({row_all(0x009000, [](CpuState *) -> uint32_t {
    native_calls++;
    return 0;
  })});
  push_return(0x9100);
  EXPECT_EQ(interp_bridge_run_nested(&g_cpu, 0x008000, g_cpu.S, nullptr, nullptr, 0), 1u);
  EXPECT_EQ(native_calls, 0);
  EXPECT_EQ(ram(kMarkA), 0x01);
  interp_file_targets_reset();
}

// ---- pre-opcode hooks -----------------------------------------------------

namespace {

int s_hook_calls[3];
uint32_t s_hook_pc;
int hook_a(CpuState *, uint32_t pc) {
  s_hook_calls[0]++;
  s_hook_pc = pc;
  return 0;
}
int hook_redirect(CpuState *cpu, uint32_t) {
  s_hook_calls[1]++;
  cpu->Y = 0x4242;  // the run goes on with the hook's registers
  interp_bridge_pre_opcode_redirect(0xFF00800A);
  return 0;
}
int hook_late(CpuState *, uint32_t) {
  s_hook_calls[2]++;
  return 0;
}

}  // namespace

TEST_F(HistoryTest, PreOpcodeHookTable) {
  interp_bridge_set_pre_opcode_hook(0, nullptr);
  EXPECT_EQ(interp_bridge_add_pre_opcode_hook(0x808000, nullptr), 0);
  EXPECT_EQ(interp_bridge_add_pre_opcode_hook(0x808000, hook_a), 1);
  EXPECT_EQ(interp_bridge_add_pre_opcode_hook(0x008000, hook_a), 1);  // the same address
  EXPECT_EQ(interp_bridge_pre_opcode_hook_count(), 1);
  EXPECT_EQ(interp_bridge_add_pre_opcode_hook(0x008000, hook_late), 1);
  EXPECT_EQ(interp_bridge_pre_opcode_hook_count(), 2);
  interp_bridge_set_pre_opcode_hook(0x808000, hook_redirect);  // replaces the first
  uint32_t r = 0;
  s_hook_calls[0] = s_hook_calls[1] = s_hook_calls[2] = 0;
  EXPECT_EQ(interp_bridge_run_pre_opcode_hooks(&g_cpu, 0x008000, &r), 2);
  EXPECT_EQ(s_hook_calls[0], 0);
  EXPECT_EQ(s_hook_calls[1], 1);
  EXPECT_EQ(s_hook_calls[2], 0);
  EXPECT_EQ(r, 0x00800Au);
  interp_bridge_set_pre_opcode_hook(0x123456, nullptr);  // null empties the table
  EXPECT_EQ(interp_bridge_pre_opcode_hook_count(), 0);
  EXPECT_EQ(interp_bridge_run_pre_opcode_hooks(&g_cpu, 0x008000, &r), 0);

  // A full table: add refuses silently, set says so once.
  for (uint32_t i = 0; i < (uint32_t)kPreOpcodeHookMax; i++)
    ASSERT_EQ(interp_bridge_add_pre_opcode_hook(0x010000 + i, hook_a), 1);
  StderrCapture cap;
  EXPECT_EQ(interp_bridge_add_pre_opcode_hook(0x020000, hook_a), 0);
  interp_bridge_set_pre_opcode_hook(0x020000, hook_a);
  interp_bridge_set_pre_opcode_hook(0x020001, hook_a);
  interp_bridge_set_pre_opcode_hook(0x010005, hook_late);  // an existing address still changes
  EXPECT_EQ(cap.take(), "[interp_bridge] pre-opcode hook table full (192); pc=$020000 ignored\n");
  EXPECT_EQ(interp_bridge_pre_opcode_hook_count(), kPreOpcodeHookMax);
  EXPECT_EQ(interp_bridge_run_pre_opcode_hooks(&g_cpu, 0x010005, &r), 1);
  EXPECT_EQ(s_hook_calls[2], 1);
  interp_bridge_set_pre_opcode_hook(0, nullptr);
  EXPECT_EQ(interp816_opcode_hook(), 0);
}

TEST_F(HistoryTest, HookRedirectSkipsTheHookedInstructionAndLaterHooks) {
  // $8000: LDA #1 / STA A / $8005: LDA #2 / STA B / $800A: STY C / RTS.
  Asm816 a(0x008000);
  a.lda8(0x01).sta_abs(kMarkA).lda8(0x02).sta_abs(kMarkB).sty_abs(kMarkC).rts();
  place(a);
  boot();
  s_hook_calls[0] = s_hook_calls[1] = s_hook_calls[2] = 0;
  ASSERT_EQ(interp_bridge_add_pre_opcode_hook(0x008000, hook_a), 1);
  ASSERT_EQ(interp_bridge_add_pre_opcode_hook(0x808005, hook_redirect), 1);
  ASSERT_EQ(interp_bridge_add_pre_opcode_hook(0x008005, hook_late), 1);
  push_return(0x9000);
  EXPECT_EQ(interp_bridge_run_nested(&g_cpu, 0x008000, g_cpu.S, nullptr, nullptr, 0), 1u);
  EXPECT_EQ(ram(kMarkA), 0x01);
  EXPECT_EQ(ram(kMarkB), 0x00) << "the hooked instruction must not run";
  EXPECT_EQ(ram(kMarkC), 0x42) << "the hook's Y must reach the guest";
  EXPECT_EQ(s_hook_calls[0], 1);
  EXPECT_EQ(s_hook_pc, 0x008000u);
  EXPECT_EQ(s_hook_calls[1], 1);
  EXPECT_EQ(s_hook_calls[2], 0);
}

// ---- Switches read once: each case in a fresh copy of the test program ----

class HistoryChildTest : public HistoryTest {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    HistoryTest::SetUp();
  }
};

TEST_F(HistoryChildTest, BadProgramBankTrapEndsTheProcessWith43) {
  // $8000: JML $C08000 — a bank outside the program banks.
  Asm816 a(0x008000);
  a.nop().jml_long(0xC08000);
  place(a);
  boot();
  EXPECT_EXIT(
      {
        alarm(30);
        fprintf(stderr, "start\n");
        setenv("TARVEX_TRAP_BADPB", "", 1);
        interp_bridge_reload_switches();
        snes_frame_counter = 7;
        interp_bridge_run(&g_cpu, 0x008000);
        exit(0);
      },
      testing::ExitedWithCode(43),
      "start\n\\[trap-badpb\\] interp entered PB=\\$C0 at pc=\\$C08000 op=\\$EA frame=7 sp=\\$1FF0 "
      "\xE2\x80\x94 corrupted control transfer\n"
      "\\[interp_trace\\] BAIL entry=\\$008000 total_steps=0\n"
      "\\[interp_trace\\] entry path:\n"
      "    \\[0\\] \\$008000 op=\\$EA\n"
      "    \\[1\\] \\$008001 op=\\$5C\n"
      "    \\[2\\] \\$C08000 op=\\$EA\n"
      "\\[interp_trace\\] last 0 steps \\(the spin\\):\n"
      "\\[interp_recent\\] last [0-9]+ interp steps .*"
      "  f7      \\$C08000 op=EA sp=1FF0\n"
      "\\[interp_edges\\] last [0-9]+ control transfers .*"
      "jump     \\$008001 -> \\$C08000 op=5C sp=1FF0 x1\n"
      "\\[interp_resume\\] last [0-9]+ resume-PC writes .*$");
}

TEST_F(HistoryChildTest, EmptyRingsDumpTheirHeadersOnly) {
  EXPECT_EXIT(
      {
        alarm(30);
        fprintf(stderr, "start\n");
        interp_bridge_dump_recent(0, stderr);
        exit(0);
      },
      testing::ExitedWithCode(0),
      "start\n\\[interp_recent\\] last 0 interp steps \\(of 0 total\\):\n"
      "\\[interp_edges\\] last 0 control transfers \\(of 0 recorded\\):\n"
      "\\[interp_resume\\] last 0 resume-PC writes \\(of 0 total\\):\n$");
}

TEST_F(HistoryChildTest, TracingPrintsLowExecutionLinesWithinTheirBudget) {
  // $8123: JMP $0300; work RAM $0300: RTS.
  Asm816 a(0x008123);
  a.jmp_abs(0x0300);
  place(a);
  boot();
  EXPECT_EXIT(
      {
        alarm(30);
        fprintf(stderr, "start\n");
        setenv("TARVEX_INTERP_TRACE", "", 1);
        interp_bridge_reload_switches();
        for (int i = 0; i < 9; i++) {
          g_ram[0x0300] = 0x60;
          g_cpu.S = kStackTop;
          push_return(0x9000);
          interp_bridge_run_nested(&g_cpu, 0x008123, g_cpu.S, nullptr, nullptr, 0);
        }
        fprintf(stderr, "done\n");
        exit(0);
      },
      testing::ExitedWithCode(0),
      "start\n(\\[interp_low_exec\\] from=\\$008123/4C to=\\$000300 m=1 x=0 db=\\$00 sp=\\$1FEE "
      "a=\\$0000 prior: \\$008123/4C\n){8}done\n$");
}

TEST_F(HistoryChildTest, StepCapReportsEntryHeadAndEdges) {
  Asm816 a(0x008000);
  a.nop().label("spin").bra("spin");
  place(a);
  boot();
  EXPECT_EXIT(
      {
        alarm(30);
        fprintf(stderr, "start\n");
        interp_bridge_run(&g_cpu, 0x008000);
        exit(0);
      },
      testing::ExitedWithCode(0),
      "start\n\\[interp_cap\\] entry=\\$008000 last=\\$008001 op=\\$80 m=1 x=0 db=\\$00 sp=\\$1FF0 "
      "a=\\$0000 flag=\\$00\n"
      "\\[interp_cap\\] head: \\$008000/EA( \\$008001/80){7}\n"
      "\\[interp_cap\\] edges: \\$000000>\\$008000\\(entry x1\\) \\$008001>\\$008001\\(branch x998\\)\n");
}

TEST_F(HistoryChildTest, TraceSwitchesPrintTheirLines) {
  // $8000: CLC / XCE / REP #$20 / LDA #$1234 / $8007: TCD (D changes) / SEP #$20 / RTS.
  Asm816 a(0x008000);
  a.clc().xce().rep(0x20).lda16(0x1234).tcd().sep(0x20).rts();
  place(a);
  boot();
  EXPECT_EXIT(
      {
        alarm(30);
        fprintf(stderr, "start\n");
        setenv("TARVEX_XCE_TRACE", "1", 1);
        setenv("TARVEX_INTERP_DTRACE", "", 1);
        setenv("TARVEX_CYC_WATCH", "8007-8007", 1);
        setenv("TARVEX_INTERP_PCTRACE", "junk", 1);
        interp_bridge_reload_switches();
        snes_frame_counter = 2;
        push_return(0x9000);
        interp_bridge_run_nested(&g_cpu, 0x008000, g_cpu.S, nullptr, nullptr, 0);
        exit(0);
      },
      testing::ExitedWithCode(0),
      "start\n\\[interp_bridge\\] ignoring TARVEX_INTERP_PCTRACE='junk' \\(expected a decimal step interval\\)\n"
      "\\[xce\\] f=2 pc=\\$008001 e=0->0 sp=\\$1FEE\n"
      "\\[interp_d\\] f=2 pc=\\$008007 op=\\$5B D=\\$0000->\\$1234 S=\\$1FEE->\\$1FEE\n"
      "\\[cyc\\] f=2 pc=\\$008007 op=\\$5B cyc=[0-9]+ bus_xfers=[0-9]+ bus_master=[0-9]+ "
      "internal=[0-9]+ master_delta=[0-9]+\n$");
}
