// Runs the self-test cartridge (tests/roms/interp_selftest.s) in the
// interpreter over a flat bus and compares every recorded result with the
// value the 65C816 (and the core's deliberate departures) give.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "snes/interp816.h"
#include "support/interp_selftest_expect.h"
#include "support/rom_builder.h"
#include "support/test_files.h"

namespace {

constexpr uint32_t kDoorbell = 0x004000;
using interp_selftest::kDone;
using interp_selftest::kResults;

// Flat 16 MiB with the cartridge at $00:8000 and its mirror at $80:8000, and
// the doorbell that lets the program ask for interrupts.
struct CartBus {
  std::vector<uint8_t> mem = std::vector<uint8_t>(0x1000000, 0);
  Interp816 *core = nullptr;
  int bad_addresses = 0;

  void ring(uint8_t v) {
    if (v == 1)
      core->nmi_pending = 1;
    else if (v == 2)
      core->irq_line = 1;
    else if (v == 0)
      core->irq_line = 0;
  }
};

uint8_t cart_read(void *u, uint32_t a) {
  CartBus *b = (CartBus *)u;
  if (a > 0xFFFFFF) {
    b->bad_addresses++;
    return 0;
  }
  return b->mem[a];
}

void cart_write(void *u, uint32_t a, uint8_t v) {
  CartBus *b = (CartBus *)u;
  if (a > 0xFFFFFF) {
    b->bad_addresses++;
    return;
  }
  b->mem[a] = v;
  if (a == kDoorbell)
    b->ring(v);
}

bool cart_read_word(void *u, uint32_t lo, uint32_t hi, uint16_t *out) {
  CartBus *b = (CartBus *)u;
  if (lo > 0xFFFFFF || hi > 0xFFFFFF) {
    b->bad_addresses++;
    return false;
  }
  *out = (uint16_t)(b->mem[lo] | b->mem[hi] << 8);
  return true;
}

bool cart_write_word(void *u, uint32_t lo, uint32_t hi, uint16_t v, bool) {
  CartBus *b = (CartBus *)u;
  if (lo > 0xFFFFFF || hi > 0xFFFFFF) {
    b->bad_addresses++;
    return false;
  }
  if (lo == kDoorbell || hi == kDoorbell)
    return false;  // the byte path rings the doorbell
  b->mem[lo] = (uint8_t)v;
  b->mem[hi] = (uint8_t)(v >> 8);
  return true;
}

// Views of every page but the doorbell's: plain memory there.
const uint8_t *cart_view_page(void *u, uint32_t a) {
  CartBus *b = (CartBus *)u;
  if (a > 0xFFFFFF || (a | 0xFFF) == (kDoorbell | 0xFFF))
    return nullptr;
  return &b->mem[a & 0xFFF000];
}

using interp_selftest::Expect;
using interp_selftest::kExpected;

void run_cartridge(bool word_callbacks) {
  std::vector<uint8_t> rom = read_file_bytes(test_rom_path("interp_selftest"));
  ASSERT_EQ(rom.size(), 0x8000u);
  CartBus bus;
  memcpy(&bus.mem[0x008000], rom.data(), rom.size());
  memcpy(&bus.mem[0x808000], rom.data(), rom.size());

  Interp816 *core = interp816_init(&bus, cart_read, cart_write);
  ASSERT_NE(core, nullptr);
  bus.core = core;
  if (word_callbacks) {
    core->read_word = cart_read_word;
    core->write_word = cart_write_word;
  }
  interp816_set_brk_hook_enabled(core, false);
  interp816_reset(core);

  int steps = 0;
  while (!core->stopped && steps < 200000) {
    interp816_runOpcode(core);
    steps++;
  }
  EXPECT_TRUE(core->stopped) << "program did not finish, PC $" << std::hex << (int)core->PB
                             << ":" << core->PC;
  EXPECT_EQ(std::string((const char *)&bus.mem[kDone], 2), "OK");
  EXPECT_EQ(bus.bad_addresses, 0);

  std::set<int> slots;
  for (const Expect &e : kExpected) {
    SCOPED_TRACE(testing::Message() << "slot " << e.slot << ": " << e.what);
    slots.insert(e.slot);
    const uint8_t *r = &bus.mem[kResults + e.slot * 4];
    ASSERT_EQ(r[3], 0xA5) << "not recorded";
    EXPECT_EQ((uint16_t)(r[0] | r[1] << 8), e.value);
    EXPECT_EQ(r[2], e.p);
  }
  // Every slot the program wrote is in the table.
  for (int slot = 0; slot < 256; slot++) {
    if (bus.mem[kResults + slot * 4 + 3] == 0xA5) {
      EXPECT_TRUE(slots.count(slot)) << "slot " << slot << " has no expectation";
    }
  }
  interp816_free(core);
}

TEST(Interp816Cartridge, SelfTestWithByteCallbacks) { run_cartridge(false); }

// A multi-step run takes the same steps as one call per step: over the whole
// self-test (interrupts, WAI, block moves), with and without views, the
// stretches give the same cycles, and the registers and memory agree after
// each one.
TEST(Interp816Cartridge, MultiStepRunMatchesSingleSteps) {
  std::vector<uint8_t> rom = read_file_bytes(test_rom_path("interp_selftest"));
  ASSERT_EQ(rom.size(), 0x8000u);
  for (bool views : {false, true}) {
    SCOPED_TRACE(views ? "with views" : "without views");
    CartBus single, multi;
    Interp816 *cores[2] = {};
    CartBus *buses[2] = {&single, &multi};
    for (int i = 0; i < 2; i++) {
      memcpy(&buses[i]->mem[0x008000], rom.data(), rom.size());
      memcpy(&buses[i]->mem[0x808000], rom.data(), rom.size());
      cores[i] = interp816_init(buses[i], cart_read, cart_write);
      ASSERT_NE(cores[i], nullptr);
      buses[i]->core = cores[i];
      if (views) cores[i]->view_page = cart_view_page;
      interp816_set_brk_hook_enabled(cores[i], false);
      interp816_reset(cores[i]);
    }
    Interp816 *a = cores[0], *b = cores[1];
    const uint64_t stretches[] = {1, 7, 64, 1000};
    uint64_t total = 0;
    for (int i = 0; !a->stopped && total < 400000; i++) {
      const uint64_t n = stretches[i % 4];
      uint64_t cycles = 0;
      for (uint64_t k = 0; k < n; k++) cycles += (uint64_t)interp816_runOpcode(a);
      ASSERT_EQ(interp816_run(b, n), cycles) << "after " << total << " steps";
      total += n;
      ASSERT_EQ(a->PB << 16 | a->PC, b->PB << 16 | b->PC) << "after " << total << " steps";
      ASSERT_EQ(a->A, b->A);
      ASSERT_EQ(a->X, b->X);
      ASSERT_EQ(a->Y, b->Y);
      ASSERT_EQ(a->S, b->S);
      ASSERT_EQ(a->D, b->D);
      ASSERT_EQ(a->DB, b->DB);
      ASSERT_EQ(interp816_getFlags(a), interp816_getFlags(b));
      ASSERT_EQ(a->e_flag, b->e_flag);
      ASSERT_EQ(a->waiting, b->waiting);
      ASSERT_EQ(a->stopped, b->stopped);
    }
    EXPECT_TRUE(a->stopped);
    EXPECT_EQ(std::string((const char *)&multi.mem[kDone], 2), "OK");
    EXPECT_TRUE(single.mem == multi.mem);
    EXPECT_EQ(single.bad_addresses + multi.bad_addresses, 0);
    interp816_free(a);
    interp816_free(b);
  }
}

TEST(Interp816Cartridge, SelfTestWithWordCallbacks) { run_cartridge(true); }

}  // namespace
