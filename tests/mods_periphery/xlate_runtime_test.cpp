// The text translation runtime on a machine built around a test cartridge:
// loading, the language chain, glyph encoding, the ROM, RAM and VRAM passes
// (each changing exactly the bytes its table names), the PPU's VRAM
// data-port hook, and the entries' texts and debug reply.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../frame/frame_fixture.h"
#include "mods/mod_runtime_entry.h"
#include "mods/snes_text_xlate.h"
#include "snes/bus_globals.h"
#include "snes/cart.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"

namespace {

std::string identity(int capacity) {
  std::vector<char> buf((size_t)capacity + 4, '#');
  snes_text_xlate_identity_c(buf.data(), capacity);
  return std::string(buf.data(), strnlen(buf.data(), buf.size()));
}

std::string stats() {
  char buf[1024];
  snes_text_xlate_debug_json_c("stats", buf, sizeof buf);
  return buf;
}

// Everything the layer may write: the ROM image, work RAM and VRAM.
struct Memory {
  std::vector<uint8_t> rom, wram;
  std::vector<uint16_t> vram;
  static Memory take() {
    Memory m;
    m.rom.assign(g_snes->cart->rom, g_snes->cart->rom + g_snes->cart->romSize);
    m.wram.assign(g_snes->wram, g_snes->wram + 0x20000);
    m.vram.assign(g_ppu->vram, g_ppu->vram + 0x8000);
    return m;
  }
};

class Xlate : public FrameTest {
 protected:
  void SetUp() override {
    frame_boot(frame_halt_image());
    table_ = dir_.path + "/table.txt";
  }
  void TearDown() override {
    snes_text_xlate_shutdown_c();
    FrameTest::TearDown();
  }
  int load(const std::string &text, const char *language) {
    EXPECT_TRUE(write_text_file(table_, text));
    return snes_text_xlate_init_c(table_.c_str(), language);
  }
  TempDir dir_{"xlate_rt"};
  std::string table_;
};

TEST_F(Xlate, BeforeAnyLoadNothingHappens) {
  EXPECT_EQ(identity(16), "off");
  EXPECT_STREQ(snes_text_xlate_last_error_c(), "");
  const Memory before = Memory::take();
  snes_text_xlate_on_vram_write_c();
  snes_text_xlate_on_frame_c();
  const Memory after = Memory::take();
  EXPECT_TRUE(before.rom == after.rom && before.wram == after.wram && before.vram == after.vram);
  EXPECT_EQ(snes_text_xlate_init_c(nullptr, "en"), 0);
  EXPECT_STREQ(snes_text_xlate_last_error_c(), "missing translation table path");
  EXPECT_EQ(snes_text_xlate_init_c("", "en"), 0);
  EXPECT_EQ(identity(16), "off");
  EXPECT_EQ(snes_text_xlate_active_c(), 0);
}

TEST_F(Xlate, IdentityIsCutToTheCapacity) {
  ASSERT_EQ(load("", "abcde"), 1);
  // A loaded table follows VRAM writes frame by frame (run-ahead asks).
  EXPECT_EQ(snes_text_xlate_active_c(), 1);
  EXPECT_EQ(identity(16), "abcde");
  EXPECT_EQ(identity(3), "ab");
  EXPECT_EQ(identity(1), "");
  char untouched[4] = "xyz";
  snes_text_xlate_identity_c(untouched, 0);
  snes_text_xlate_identity_c(nullptr, 8);
  EXPECT_STREQ(untouched, "xyz");
  snes_text_xlate_set_language_c("");
  EXPECT_EQ(identity(16), "off");
}

TEST_F(Xlate, PassesChangeExactlyTheBytesTheTableNames) {
  g_ppu->vram[0x1000] = 0x0034;  // VRAM bytes $2000-$2001
  g_ppu->vram[0x1800] = 0x7777;  // $3000-$3001: neither source nor target
  g_ppu->vram[0x1880] = 0x0099;  // the guard byte at $3100
  g_ppu->vram[0x2000] = 0x7777;  // $4000: unknown content, no guard
  const Memory before = Memory::take();
  ASSERT_EQ(memcmp(before.rom.data() + 0x7FC0, "KVL", 3), 0);
  const std::string table =
      "[[glyph]]\nchar = \"é\"\nhex = \"8A\"\n"
      "[[rom_patch]]\naddress = 0x7FC0\nsrc_hex = \"4B564C\"\nen_hex = \"414243\"\n"
      "[[rom_patch]]\naddress = 0x7FC3\nsrc_hex = \"20\"\nen_hex = \"2121\"\n"  // one byte too long
      "[[rom_patch]]\naddress = 0x7FFF\nsrc_hex = \"0000\"\nen_hex = \"1111\"\n"  // past the image
      "[[ram_patch]]\naddr = 0x7E0100\nsrc_hex = \"000000\"\nen = \"hé!\"\n"
      "[[ram_patch]]\naddr = 0x7E0200\nsrc_hex = \"0000\"\nen_hex = \"1111\"\n"
      "[[entry]]\naddr = 0x200\nsrc_hex = \"1111\"\nen_hex = \"2222\"\n"  // the same bytes as a plain offset
      "[[ram_patch]]\naddr = 0x7FFFFF\nsrc_hex = \"0000\"\nen_hex = \"FFFF\"\n"  // runs past bank $7F
      "[[ram_patch]]\naddr = 0x300\nsrc_hex = \"0000\"\nen_hex = \"01\"\n"  // one byte short
      "[[vram_patch]]\naddress = 0x2001\nsrc_hex = \"00\"\nen_hex = \"AB\"\n"
      "[[vram_patch]]\naddress = 0x3000\nsrc_hex = \"0000\"\nen_hex = \"5566\"\n"
      "guard_address = 0x3100\nguard_hex = \"99\"\n"
      "[[vram_patch]]\naddress = 0x4000\nsrc_hex = \"0000\"\nen_hex = \"5566\"\n"
      "[[vram_patch]]\naddress = 0xFFFF\nsrc_hex = \"0000\"\nen_hex = \"5566\"\n";  // past VRAM
  ASSERT_EQ(load(table, "en"), 1) << snes_text_xlate_last_error_c();
  snes_text_xlate_on_frame_c();
  snes_text_xlate_on_frame_c();  // a second frame finds everything in place
  Memory want = before;
  memcpy(want.rom.data() + 0x7FC0, "ABC", 3);
  want.wram[0x100] = 'h';
  want.wram[0x101] = 0x8A;
  want.wram[0x102] = '!';
  want.wram[0x200] = want.wram[0x201] = 0x22;
  want.vram[0x1000] = 0xAB34;  // the odd byte is the high half; the low one stays
  want.vram[0x1800] = 0x6655;  // the guard matched, whatever the region held
  const Memory after = Memory::take();
  EXPECT_TRUE(after.rom == want.rom);
  EXPECT_TRUE(after.wram == want.wram);
  EXPECT_TRUE(after.vram == want.vram);
  const std::string s = stats();
  EXPECT_NE(s.find("\"rom_applies\":1,\"ram_applies\":3,\"vram_applies\":2}"), std::string::npos) << s;

  // "off" puts the ROM's untranslated bytes back on the next frame; RAM and
  // VRAM keep what was last written.
  snes_text_xlate_set_language_c(nullptr);
  EXPECT_EQ(identity(8), "off");
  snes_text_xlate_on_frame_c();
  const Memory off = Memory::take();
  EXPECT_TRUE(off.rom == before.rom);
  EXPECT_TRUE(off.wram == want.wram);
  EXPECT_TRUE(off.vram == want.vram);
}

TEST_F(Xlate, LanguageChainsAndEncoding) {
  // One RAM patch per case, two bytes each from $1000 on; the target of each
  // lives in one language only.
  std::string table =
      "default_lang = \"l1\"\n"
      "fallback_a = \"b\"\nb_fallback = \"a\"\n"  // a cycle
      "fallback_xx = \"yy\"\n";
  for (int i = 1; i < 10; i++) table += "fallback_l" + std::to_string(i) + " = \"l" + std::to_string(i + 1) + "\"\n";
  table += "[[glyph]]\nchar = \"a\"\nhex = \"01\"\n";  // glyphs win over the ASCII pass-through
  auto patch = [&](int slot, const std::string &target_line) {
    table += "[[ram_patch]]\naddr = " + std::to_string(0x1000 + 2 * slot) + "\nsrc_hex = \"0000\"\n" + target_line + "\n";
  };
  patch(0, "l8_hex = \"0808\"");   // the eighth of the chain from l1: reached
  patch(1, "l9_hex = \"0909\"");   // the ninth: the chain stops before it
  patch(2, "c_hex = \"0C0C\"");    // not in the cycle's chain
  patch(3, "xx = \"\xC3\xB1!\"\nyy_hex = \"AAAA\"");  // no glyph for the first: the fallback's bytes
  patch(4, "l1 = \"ab\"");         // 'a' remapped, 'b' passed through
  patch(5, "b_hex = \"0B0B\"");    // reached from a through the cycle
  ASSERT_EQ(load(table, "l1"), 1) << snes_text_xlate_last_error_c();
  snes_text_xlate_on_frame_c();
  const uint8_t *w = g_snes->wram + 0x1000;
  EXPECT_EQ(w[0], 0x08);
  EXPECT_EQ(w[2], 0x00);
  EXPECT_EQ(w[8], 0x01);
  EXPECT_EQ(w[9], 'b');
  EXPECT_NE(stats().find("\"language\":\"l1\",\"effective_language\":\"l8\""), std::string::npos) << stats();

  snes_text_xlate_set_language_c("a");
  snes_text_xlate_on_frame_c();
  EXPECT_EQ(w[4], 0x00);
  EXPECT_EQ(w[10], 0x0B);
  EXPECT_NE(stats().find("\"language\":\"a\",\"effective_language\":\"b\""), std::string::npos);

  snes_text_xlate_set_language_c("xx");
  snes_text_xlate_on_frame_c();
  EXPECT_EQ(w[6], 0xAA);
  EXPECT_EQ(w[7], 0xAA);
  EXPECT_STREQ(snes_text_xlate_last_error_c(), "missing glyph mapping for '\xC3\xB1'");
}

// One VRAM patch per row over the two bytes at $2000 (word $1000), which
// hold the source; the guard rows put unknown bytes there instead, so only
// the guard can let the patch write. A guard must lie wholly inside the
// 64 KiB of VRAM: the bytes a wrapped read would find are set to match.
TEST_F(Xlate, VramPassSkipsOtherLengthsAndGuardsPastVram) {
  struct Case {
    const char *what;
    const char *lines;
    uint16_t region;  // word $1000 before the pass
    bool written;
  };
  const Case cases[] = {
      {"a target of the source's length", "en_hex = \"1234\"\n", 0x0000, true},
      {"a target one byte longer", "en_hex = \"123456\"\n", 0x0000, false},
      {"a target one byte shorter", "en_hex = \"12\"\n", 0x0000, false},
      {"a text target of another length", "en = \"abc\"\n", 0x0000, false},
      {"a longer target even with a matching guard", "en_hex = \"123456\"\nguard_address = 0xFFFF\nguard_hex = \"99\"\n",
       0x7777, false},
      {"a guard ending at 0x10000", "en_hex = \"1234\"\nguard_address = 0xFFFF\nguard_hex = \"99\"\n", 0x7777, true},
      {"a guard one byte past 0x10000", "en_hex = \"1234\"\nguard_address = 0xFFFF\nguard_hex = \"9977\"\n", 0x7777,
       false},
      {"a guard starting at 0x10000", "en_hex = \"1234\"\nguard_address = 0x10000\nguard_hex = \"77\"\n", 0x7777,
       false},
      {"a guard at the largest address", "en_hex = \"1234\"\nguard_address = 0xFFFFFFFF\nguard_hex = \"9977\"\n",
       0x7777, false},
  };
  for (const Case &c : cases) {
    g_ppu->vram[0x1000] = c.region;
    g_ppu->vram[0x7FFF] = 0x9900;  // byte $FFFF
    g_ppu->vram[0x0000] = 0x0077;  // byte $0000, where $10000 would wrap to
    const Memory before = Memory::take();
    ASSERT_EQ(load(std::string("[[vram_patch]]\naddress = 0x2000\nsrc_hex = \"0000\"\n") + c.lines, "en"), 1) << c.what;
    snes_text_xlate_on_frame_c();
    Memory want = before;
    if (c.written) want.vram[0x1000] = 0x3412;
    EXPECT_TRUE(Memory::take().vram == want.vram) << c.what;
    EXPECT_NE(stats().find(c.written ? "\"vram_applies\":1}" : "\"vram_applies\":0}"), std::string::npos) << c.what;
    snes_text_xlate_shutdown_c();
  }
}

TEST_F(Xlate, VramPortWritesBringTheVramPassBack) {
  snes_mod_runtime_install_hooks_c();
  auto port_write = [](uint16_t word, uint16_t value) {
    ppu_write(g_ppu, 0x15, 0x80);  // increment after the high byte
    ppu_write(g_ppu, 0x16, (uint8_t)word);
    ppu_write(g_ppu, 0x17, (uint8_t)(word >> 8));
    ppu_write(g_ppu, 0x18, (uint8_t)value);
    ppu_write(g_ppu, 0x19, (uint8_t)(value >> 8));
  };
  // With no table the hook changes nothing.
  port_write(0x2800, 0x0000);
  EXPECT_EQ(identity(8), "off");
  snes_text_xlate_on_frame_c();
  EXPECT_EQ(g_ppu->vram[0x2800], 0x0000);

  ASSERT_EQ(load("[[vram_patch]]\naddress = 0x5000\nsrc_hex = \"0000\"\nen_hex = \"1234\"\n", "en"), 1);
  snes_text_xlate_on_frame_c();
  EXPECT_EQ(g_ppu->vram[0x2800], 0x3412);
  // The game writes the untranslated text again, outside the ports: no pass.
  g_ppu->vram[0x2800] = 0;
  snes_text_xlate_on_frame_c();
  EXPECT_EQ(g_ppu->vram[0x2800], 0x0000);
  // Through the data ports: the next frame's pass puts the text back.
  port_write(0x2800, 0x0000);
  snes_text_xlate_on_frame_c();
  EXPECT_EQ(g_ppu->vram[0x2800], 0x3412);
  EXPECT_NE(stats().find("\"vram_applies\":2}"), std::string::npos) << stats();
}

TEST_F(Xlate, DebugReply) {
  // A table path with characters JSON must escape.
  const std::string odd = dir_.path + "/t\"a\\b\tc\x01.txt";
  ASSERT_TRUE(write_text_file(odd, "[[glyph]]\nchar = \"a\"\nhex = \"01\"\n[[rom_patch]]\n[[ram_patch]]\nbroken\n"));
  EXPECT_EQ(snes_text_xlate_init_c(odd.c_str(), "off"), 0);
  EXPECT_STREQ(snes_text_xlate_last_error_c(), "invalid translation line 6");
  const std::string s = stats();
  const std::string path_json = dir_.path + "/t\\\"a\\\\b\\tc\\u0001.txt";
  // The failed read's records still count; "off" stays the effective language.
  EXPECT_EQ(s, "{\"ok\":true,\"language\":\"off\",\"effective_language\":\"off\",\"table\":\"" + path_json +
                   "\",\"rom_patches\":1,\"ram_patches\":1,\"vram_patches\":0,\"glyphs\":1,"
                   "\"language_fallbacks\":0,\"rom_applies\":0,\"ram_applies\":0,\"vram_applies\":0}");

  char small[16];
  memset(small, '#', sizeof small);
  EXPECT_EQ(snes_text_xlate_debug_json_c(nullptr, small, 16), (int)s.size());
  EXPECT_EQ(std::string(small), s.substr(0, 15));
  const char unsupported[] = "{\"ok\":false,\"error\":\"unsupported xlate command\"}";
  for (const char *cmd : {"", "stat", "Stats", "stats "}) {
    char buf[64];
    EXPECT_EQ(snes_text_xlate_debug_json_c(cmd, buf, sizeof buf), 48) << cmd;
    EXPECT_STREQ(buf, unsupported);
    EXPECT_EQ(snes_text_xlate_debug_json_c(cmd, buf, 5), 48);
    EXPECT_STREQ(buf, "{\"ok");
  }
  EXPECT_EQ(snes_text_xlate_debug_json_c("stats", nullptr, 64), 0);
  EXPECT_EQ(snes_text_xlate_debug_json_c("stats", small, 0), 0);
}

}  // namespace
