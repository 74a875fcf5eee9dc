"""Block cutting stage: where blocks end, their order and their charge."""

import unittest

from recomp_fixture import make_run, routine
from kvlrecomp.blocks import cut_blocks, next_key
from kvlrecomp.trace import Body, trace


def blocks_of(code, toml, entry=0x008000, variant="M1X0"):
    run = make_run(code, toml)
    body = Body(run, run.config.entries[entry], variant)
    trace(body)
    assert run.errors == [], run.errors
    return run, body, cut_blocks(body)


def shape(blocks):
    return [(b.addr & 0xFFFF, [i.addr & 0xFFFF for i in b.insts], b.cycles) for b in blocks]


class Cutting(unittest.TestCase):
    def test_blocks_end_at_transfers_and_at_the_next_block_start(self):
        # $8000 LDA #$01 / $8002 BNE $8006 / $8004 INC A / $8005 NOP /
        # $8006 JSR $8010 / $8009 CLC / $800A RTS
        code = [0xA9, 0x01, 0xD0, 0x02, 0x1A, 0xEA, 0x20, 0x10, 0x80, 0x18, 0x60]
        run, body, blocks = blocks_of({0x8000: code, 0x8010: [0x60]}, routine(0x8000) + routine(0x8010))
        self.assertEqual(shape(blocks), [(0x8000, [0x8000, 0x8002], 4),    # 2 + untaken branch 2
                                         (0x8004, [0x8004, 0x8005], 4),    # runs on into $8006
                                         (0x8006, [0x8006], 6),            # a JSR's own cycles
                                         (0x8009, [0x8009, 0x800A], 8)])   # the return point

    def test_the_entry_block_comes_first_and_a_cycle_exception_replaces_the_sum(self):
        # $8010 entry: BRA $8000 ; $8000 DEX / RTS
        code = {0x8000: [0xCA, 0x60], 0x8010: [0x80, 0xEE]}
        toml = routine(0x8010, extra="[[entry.cycles]]\nblock = 0x008000\nn = 40")
        run, body, blocks = blocks_of(code, toml, entry=0x008010)
        self.assertEqual(shape(blocks), [(0x8010, [0x8010], 3), (0x8000, [0x8000, 0x8001], 40)])
        self.assertIn(("cycles", 0x8010, 0x8000), run.used)

    def test_code_the_body_does_not_hold_has_no_next_state(self):
        # $8000 NOP / $8001 (outside)
        run, body, blocks = blocks_of({0x8000: [0xEA, 0xEA]}, routine(0x8000, extra="outside = [0x008001]"))
        self.assertEqual(shape(blocks), [(0x8000, [0x8000], 2)])
        self.assertIsNone(next_key(body, blocks[0].insts[0]))
        # A REP's fall-through is the state under the new flags.
        run, body, blocks = blocks_of({0x8000: [0xC2, 0x30, 0x60]}, routine(0x8000))
        self.assertEqual(next_key(body, blocks[0].insts[0]), (0x8002, 0, 0))


if __name__ == "__main__":
    unittest.main()
