// ROM loading (header scoring, copier headers, power-of-two fill, boards,
// save-RAM sizing, refusals) and the cartridge's address mapping.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "snes/cart.h"
#include "snes/sa1.h"
#include "support/rom_builder.h"
#include "tests/machine/machine_doubles.h"

namespace {

// Fixture for the loader and mapping tests. It drives the machine from the base class, so a second
// load in the same test replaces the board of the first, and the cart must be read again after it.
class CartTest : public MachineTest {
 protected:
  // Loads an image and hands back what the loader printed.
  bool load(const std::vector<uint8_t> &img, std::string *out = nullptr) {
    ::testing::internal::CaptureStdout();
    bool ok = snes_loadRom(snes_, img.data(), img.size());
    // Pushes stdio's buffered text out while stdout is still redirected, so that it lands in the
    // captured string.
    fflush(stdout);
    std::string text = ::testing::internal::GetCapturedStdout();
    if (out) *out = text;
    return ok;
  }
  Cart *cart() { return snes_->cart; }
};

// Fills the image with a position pattern outside the header and vectors.
void pattern(TestRomImage &img, uint32_t seed) {
  // The offset is compared with raw indices into the file, so it counts the copier header when
  // there is one.
  const long h = img.header_offset();
  const size_t base = img.romspec.copier_header ? 512 : 0;
  for (size_t i = base; i < img.bytes.size(); i++) {
    // Skips 0x40 bytes: the 32-byte header and the 32 bytes of vectors behind it. Overwriting them
    // would change the score and so the board that the loader picks.
    if ((long)i >= h && (long)i < h + 0x40) continue;
    // The index is taken from the end of the copier header, so the ROM content is the same with
    // and without one. The top byte of the product is used because it depends on the whole index,
    // not just on its low bits.
    uint32_t x = (uint32_t)(i - base) * 2654435761u + seed;
    img.bytes[i] = (uint8_t)(x >> 24);
  }
  img.finish();
}

// 32767 is one byte below the smallest size that loads, which the next test covers. The message
// has to carry the exact length.
TEST_F(CartTest, TooSmallImagesAreRefused) {
  struct {
    size_t len;
    const char *message;
  } rows[] = {{32767, "Failed to load rom: rom to small (32767 bytes)\n"},
              {0, "Failed to load rom: rom to small (0 bytes)\n"},
              {1, "Failed to load rom: rom to small (1 bytes)\n"}};
  for (auto &r : rows) {
    // The empty row starts as one byte and is then shrunk. Shrinking keeps the allocation, so the
    // refusal is tested on the length and not on a missing buffer.
    std::vector<uint8_t> img(r.len ? r.len : 1, 0xEA);
    img.resize(r.len);
    std::string out;
    EXPECT_FALSE(load(img, &out));
    EXPECT_EQ(out, r.message);
  }
}

// The chipset byte 0x02 prints as its two nibbles, coproc=0 and chips=2. The RAM byte 3 means 1024
// << 3 = 8192 bytes of save RAM. The title is padded to 21 characters before the separating space.
TEST_F(CartTest, SmallestImageLoadsWholeWithItsBoardLine) {
  RomSpec s;
  s.size = 32768;
  s.cart_type = 0x02;
  s.sram_size_byte = 3;
  TestRomImage img = build_rom(s);
  std::string out;
  ASSERT_TRUE(load(img.bytes, &out));
  EXPECT_EQ(out, "[snes_load] name=KVL TEST CART         coproc=0 chips=2 maker=00 -> cartType=1\n");
  EXPECT_EQ(cart()->type, kCartLoRom);
  EXPECT_EQ(cart()->romSize, 32768u);
  EXPECT_EQ(cart()->romLoadedSize, 32768u);
  EXPECT_EQ(cart()->sramSize, 8192u);
  EXPECT_EQ(memcmp(cart()->rom, img.bytes.data(), 32768), 0);
}

struct FillCase {
  uint32_t length;
  uint32_t padded;
};

class FillTable : public CartTest, public ::testing::WithParamInterface<FillCase> {};

// Checks the fill against a second, slower implementation. The pattern matters here: with a
// uniform image, a copy from the wrong place would look right.
TEST_P(FillTable, PadsToAPowerOfTwoByMirroringTheTail) {
  const FillCase c = GetParam();
  RomSpec s;
  s.size = c.length;
  TestRomImage img = build_rom(s);
  pattern(img, c.length);
  ASSERT_TRUE(load(img.bytes));
  ASSERT_EQ(cart()->romSize, c.padded);
  EXPECT_EQ(cart()->romLoadedSize, c.length);
  const uint8_t *rom = cart()->rom;
  EXPECT_EQ(memcmp(rom, img.bytes.data(), c.length), 0);
  // Reference fill: the same doubling of the lowest set bit, byte by byte.
  std::vector<uint8_t> ref(img.bytes);
  ref.resize(c.padded);
  uint32_t p = c.length;
  // Works like adding the lowest set bit until a single bit is left. For 0x280000, the 0x80000
  // bytes at 0x200000 are copied to 0x280000, p becomes 0x300000, then the 0x100000 bytes at
  // 0x200000 are copied to 0x300000 and p reaches 0x400000. Bits that are clear in p are passed
  // over.
  for (uint32_t b = 1; p < c.padded; b <<= 1)
    if (p & b) {
      // The source is the block of b bytes that ends at p, so source and target do not overlap.
      for (uint32_t i = 0; i < b; i++) ref[p + i] = ref[p - b + i];
      p += b;
    }
  EXPECT_EQ(memcmp(rom, ref.data(), c.padded), 0);
}

// 0x8000 is already a power of two and gets no fill. 0x8001 is the extreme: its last byte is
// doubled fifteen times, so the byte at 0x8000 fills the whole upper half. 0x280000 needs two
// copies of different sizes.
INSTANTIATE_TEST_SUITE_P(Cases, FillTable,
                         ::testing::Values(FillCase{0x8000, 0x8000}, FillCase{0x8001, 0x10000},
                                           FillCase{0x18000, 0x20000}, FillCase{0x180000, 0x200000},
                                           FillCase{0x280000, 0x400000}, FillCase{0x300000, 0x400000}));

// The same rule with its numbers written out, independent of the reference loop: the lowest set
// bit of 0x180000 is 0x80000, so the block at 0x100000 appears again at 0x180000.
TEST_F(CartTest, OneAndAHalfMebibytesRepeatTheLastHalf) {
  RomSpec s;
  s.size = 0x180000;
  TestRomImage img = build_rom(s);
  pattern(img, 99);
  ASSERT_TRUE(load(img.bytes));
  ASSERT_EQ(cart()->romSize, 0x200000u);
  EXPECT_EQ(memcmp(cart()->rom + 0x180000, img.bytes.data() + 0x100000, 0x80000), 0);
}

// The file is 0x80000 + 512 bytes. Both sizes must be those of the ROM alone; if the 512 bytes
// were kept, the fill would double the ROM to 0x100000.
TEST_F(CartTest, CopierHeaderIsDropped) {
  RomSpec s;
  s.size = 0x80000;
  s.copier_header = true;
  TestRomImage img = build_rom(s);
  pattern(img, 5);
  ASSERT_EQ(img.bytes.size(), 0x80200u);
  ASSERT_TRUE(load(img.bytes));
  EXPECT_EQ(cart()->type, kCartLoRom);
  EXPECT_EQ(cart()->romLoadedSize, 0x80000u);
  EXPECT_EQ(cart()->romSize, 0x80000u);
  EXPECT_EQ(memcmp(cart()->rom, img.bytes.data() + 512, 0x80000), 0);
}

// The HiROM header is at 0xFFC0 in the ROM, and 512 bytes of copier header move it to 0x101C0 in
// the file. Finding the title's first letter at 0xFFC0 after the load shows that the shift was
// undone.
TEST_F(CartTest, HiRomWithCopierHeaderScoresBestAt101C0) {
  RomSpec s;
  s.map = RomMap::HiROM;
  s.size = 0x20000;
  s.copier_header = true;
  TestRomImage img = build_rom(s);
  ASSERT_TRUE(load(img.bytes));
  EXPECT_EQ(cart()->type, kCartHiRom);
  EXPECT_EQ(cart()->romLoadedSize, 0x20000u);
  EXPECT_EQ(cart()->rom[0xFFC0], 'K');
}

TEST_F(CartTest, EqualScoresChooseTheFirstCandidate) {
  RomSpec s;
  s.size = 0x10000;
  TestRomImage img = build_rom(s);
  // The same header, vectors and first opcode at $FFC0 as at $7FC0.
  memcpy(img.bytes.data() + 0xFFC0, img.bytes.data() + 0x7FC0, 0x40);
  // CPU address $00:8000 is ROM offset 0 on LoROM but 0x8000 on HiROM, so the opcode has to exist
  // at both places for the two candidates to tie.
  img.bytes[0x8000] = img.bytes[0x0000];
  std::string out;
  ASSERT_TRUE(load(img.bytes, &out));
  EXPECT_EQ(cart()->type, kCartLoRom);
}

// The image is long enough to hold a header at 0x101C0, so the copier-header candidates are in
// reach too. Had one of them won, 512 bytes would be gone and the loaded size would be 0x10200.
TEST_F(CartTest, NegativeScoresEverywhereChooseTheFirstCandidate) {
  for (uint8_t fill : {0x00, 0xFF}) {
    std::vector<uint8_t> img(0x10400, fill);
    ASSERT_TRUE(load(img)) << (int)fill;
    EXPECT_EQ(cart()->type, kCartLoRom);
    EXPECT_EQ(cart()->romLoadedSize, 0x10400u);  // no copier header taken
  }
}

TEST_F(CartTest, ImagesOverTheCapAreRefused) {
  const size_t max = 16u * 1024 * 1024;
  // 513 bytes over the cap is too much even if 512 of them were taken for a copier header.
  std::vector<uint8_t> img(max + 513, 0xFF);
  std::string out;
  EXPECT_FALSE(load(img, &out));
  EXPECT_EQ(out, "Failed to load rom: rom too large (16777729 bytes)\n");
  // 16 MiB plus a header that is not recognised as a copier header is still
  // more than 16 MiB of ROM.
  img.resize(max + 512);
  EXPECT_FALSE(load(img, &out));
  EXPECT_EQ(out, "Failed to load rom: rom too large (16777728 bytes)\n");
  // The cap itself is allowed, so the limit is inclusive.
  img.resize(max);
  EXPECT_TRUE(load(img));
  EXPECT_EQ(cart()->romSize, max);
}

// One header and the outcome it must lead to: the bytes that choose the board, the board or a
// refusal, and the text that the loader prints.
struct BoardCase {
  const char *title;
  uint8_t map_byte;
  uint8_t chipset;
  uint8_t maker;
  uint8_t sub_type;  // written at h-1; also clears the title's 21st byte (kind 2)
  int expect;        // CartType, or -1 refused
  const char *line;  // expected start of the output
};

class BoardTable : public CartTest, public ::testing::WithParamInterface<BoardCase> {};

TEST_P(BoardTable, ChosenFromTheHeader) {
  const BoardCase c = GetParam();
  RomSpec s;
  s.size = 0x8000;
  s.title = c.title;
  TestRomImage img = build_rom(s);
  long h = img.header_offset();
  // Offsets from the start of the header: 21 is the map mode, 22 the chipset and 26 the maker
  // code. They are patched after the build so that a row can combine values freely.
  img.bytes[h + 21] = c.map_byte;
  img.bytes[h + 22] = c.chipset;
  img.bytes[h + 26] = c.maker;
  if (c.sub_type) {
    img.bytes[h - 1] = c.sub_type;
    if (c.maker != 0x33) img.bytes[h + 20] = 0;
  }
  img.finish();
  std::string out;
  bool ok = load(img.bytes, &out);
  EXPECT_EQ(ok, c.expect >= 0);
  // After a refusal the cart's type says nothing about this image, so it is compared just for
  // images that loaded.
  if (ok) {
    EXPECT_EQ(cart()->type, c.expect);
  }
  // Compares a prefix, because the row for the unknown chip gives the warning and just the
  // beginning of the board line after it.
  EXPECT_EQ(out.compare(0, strlen(c.line), c.line), 0) << out;
}

// The chipset's high nibble names the coprocessor and the low nibble the chips, so 0xF3 prints as
// 15 and 3. Some rows differ in a single input: map 0x31 with chipset 0x05 is refused unless the
// title matches, and the S-DD1 chipset with maker 01 falls back to LoROM. Three titles select
// board 8 although their chipset names no coprocessor. Control characters in a title print as
// dots.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoardTable,
    ::testing::Values(
        BoardCase{"PLAIN LOROM", 0x20, 0x00, 0x00, 0, 1, "[snes_load] name=PLAIN LOROM           coproc=0 chips=0 maker=00 -> cartType=1\n"},
        BoardCase{"FX GAME", 0x20, 0x13, 0x33, 0, 3, "[snes_load] name=FX GAME               coproc=1 chips=3 maker=33 -> cartType=3\n"},
        BoardCase{"SA1 GAME", 0x23, 0x35, 0x33, 0, 7, "[snes_load] name=SA1 GAME              coproc=3 chips=5 maker=33 -> cartType=7\n"},
        BoardCase{"CX4 GAME", 0x20, 0xF3, 0x33, 0x10, 4, "[snes_load] name=CX4 GAME              coproc=15 chips=3 maker=33 -> cartType=4\n"},
        BoardCase{"ODD CHIP", 0x20, 0xF3, 0x33, 0x02, 1,
                  "Warning! Unmodelled custom coprocessor ($FFBF sub-type 02) \xE2\x80\x94 its register window is "
                  "unbacked; expect off-rails reads.\n[snes_load] name=ODD CHIP"},
        BoardCase{"DSP GAME", 0x20, 0x03, 0x00, 0, 5, "[snes_load] name=DSP GAME              coproc=0 chips=3 maker=00 -> cartType=5\n"},
        BoardCase{"SUPER MARIO KART     ", 0x31, 0x05, 0x00, 0, 6, "[snes_load] name=SUPER MARIO KART      coproc=0 chips=5 maker=00 -> cartType=6\n"},
        BoardCase{"DSP HIROM", 0x31, 0x05, 0x00, 0, -1, "Failed to load rom: unsupported NEC DSP board (map=31, cartridge type=05)\n"},
        BoardCase{"DSP FAST", 0x30, 0x03, 0x00, 0, -1, "Failed to load rom: unsupported NEC DSP board (map=30, cartridge type=03)\n"},
        BoardCase{"SDD1 GAME", 0x22, 0x43, 0x33, 0, 8, "[snes_load] name=SDD1 GAME             coproc=4 chips=3 maker=33 -> cartType=8\n"},
        BoardCase{"SDD1 NOT 33", 0x22, 0x43, 0x01, 0, 1, "[snes_load] name=SDD1 NOT 33           coproc=4 chips=3 maker=01 -> cartType=1\n"},
        BoardCase{"STAR OCEAN", 0x20, 0x02, 0x00, 0, 8, "[snes_load] name=STAR OCEAN            coproc=0 chips=2 maker=00 -> cartType=8\n"},
        BoardCase{"STREET FIGHTER ZERO2", 0x20, 0x02, 0x00, 0, 8, "[snes_load] name=STREET FIGHTER ZERO2  coproc=0 chips=2 maker=00 -> cartType=8\n"},
        BoardCase{"STREET FIGHTER ALPHA2", 0x20, 0x02, 0x00, 0, 8, "[snes_load] name=STREET FIGHTER ALPHA2 coproc=0 chips=2 maker=00 -> cartType=8\n"},
        BoardCase{"TITLE\x01WITH\x7F", 0x20, 0x00, 0x00, 0, 1, "[snes_load] name=TITLE.WITH.           coproc=0 chips=0 maker=00 -> cartType=1\n"}));

// A header and a plugin size with the save RAM, in bytes, that must come out of them.
struct SramCase {
  const char *what;
  RomMap map;
  uint8_t chipset;
  uint8_t ram_byte;
  uint8_t maker;
  uint32_t plugin;
  uint32_t expect;
};

class SramTable : public CartTest, public ::testing::WithParamInterface<SramCase> {};

TEST_P(SramTable, SizedByBoard) {
  const SramCase c = GetParam();
  RomSpec s;
  s.map = c.map;
  // A HiROM header ends at 0xFFFF, so that image needs 64 KiB. A LoROM header ends at 0x7FFF and
  // fits in 32 KiB.
  s.size = c.map == RomMap::HiROM ? 0x10000 : 0x8000;
  s.cart_type = c.chipset;
  s.sram_size_byte = c.ram_byte;
  TestRomImage img = build_rom(s);
  img.bytes[img.header_offset() + 26] = c.maker;
  if (c.chipset >> 4 == 0xF) img.bytes[img.header_offset() - 1] = 0x10;  // Cx4 sub-type
  img.finish();
  // Must be set before the load, since the loader sizes the save RAM from it.
  g_test_plugin_sram_size = c.plugin;
  ASSERT_TRUE(load(img.bytes)) << c.what;
  EXPECT_EQ(cart()->sramSize, c.expect) << c.what;
  // A board without save RAM has a null pointer, not an empty buffer.
  EXPECT_EQ(cart()->sram != nullptr, c.expect != 0) << c.what;
  // Samples one byte per 4 KiB to see that fresh save RAM is zero; sizes up to 4 KiB are checked
  // at their first byte.
  for (uint32_t i = 0; i < cart()->sramSize; i += 4096) ASSERT_EQ(cart()->sram[i], 0) << c.what;
}

// A RAM byte n stands for 1024 << n bytes, so 3 gives 8192. 22 gives 2^32, which is 0 in 32 bits,
// and the plugin's size takes over. Plain boards are capped at 512 KiB and SA-1 at 256 KiB, where
// byte 10 asks for 1 MiB. Byte 0 differs by board: 1 KiB on LoROM with a RAM chip, 64 KiB on
// SuperFX, the plugin's size on SA-1 and DSP-1. Cx4 ignores the header's RAM byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, SramTable,
    ::testing::Values(SramCase{"lorom ram", RomMap::LoROM, 0x02, 3, 0, 0, 8192},
                      SramCase{"lorom byte 0", RomMap::LoROM, 0x02, 0, 0, 0, 1024},
                      SramCase{"lorom no ram chip", RomMap::LoROM, 0x00, 3, 0, 0, 0},
                      SramCase{"lorom plugin", RomMap::LoROM, 0x00, 3, 0, 4096, 4096},
                      SramCase{"byte 22 wraps to 0", RomMap::LoROM, 0x02, 22, 0, 2048, 2048},
                      SramCase{"4 MiB capped", RomMap::LoROM, 0x02, 12, 0, 0, 512 * 1024},
                      SramCase{"2 GiB capped", RomMap::LoROM, 0x02, 21, 0, 0, 512 * 1024},
                      SramCase{"hirom ram", RomMap::HiROM, 0x02, 5, 0, 0, 32768},
                      SramCase{"superfx small", RomMap::LoROM, 0x15, 0, 0, 0, 65536},
                      SramCase{"superfx header", RomMap::LoROM, 0x15, 5, 0, 0, 32768},
                      SramCase{"sa1 capped", RomMap::LoROM, 0x35, 10, 0, 0, 256 * 1024},
                      SramCase{"sa1 plugin", RomMap::LoROM, 0x35, 0, 0, 8192, 8192},
                      SramCase{"dsp1 header", RomMap::LoROM, 0x03, 1, 0, 0, 2048},
                      SramCase{"dsp1 plugin", RomMap::LoROM, 0x03, 0, 0, 1024, 1024},
                      SramCase{"cx4 plugin only", RomMap::LoROM, 0xF3, 3, 0x33, 0, 0}));

TEST_F(CartTest, SuperFxUsesTheExpansionRamOfAnExtendedHeader) {
  RomSpec s;
  s.size = 0x8000;
  s.cart_type = 0x15;
  TestRomImage img = build_rom(s);
  long h = img.header_offset();
  // Maker 0x33 marks the extended header, which makes the bytes in front of the title meaningful,
  // the expansion RAM size at h - 3 among them.
  img.bytes[h + 26] = 0x33;
  img.bytes[h - 3] = 6;  // 64 KiB
  img.finish();
  ASSERT_TRUE(load(img.bytes));
  EXPECT_EQ(cart()->type, kCartSuperFx);
  EXPECT_EQ(cart()->sramSize, 65536u);
  // 64 KiB is also what a SuperFX board gets for a RAM byte of 0, so the second size is needed to
  // show that the value really comes from the expansion byte.
  img.bytes[h - 3] = 7;  // 128 KiB
  img.finish();
  ASSERT_TRUE(load(img.bytes));
  EXPECT_EQ(cart()->sramSize, 131072u);
}

// ---------------------------------------------------------------------------
// Mapping.

class MapTest : public CartTest {
 protected:
  // Goes straight to cart_load, without header scoring, so a test can pair a board with any sizes
  // it wants. A failed assertion here leaves just this helper; the calling test runs on.
  void load_board(CartType type, uint32_t rom_size, uint32_t sram_size) {
    std::vector<uint8_t> rom(rom_size);
    // i * 31 repeats after 256 bytes, so on its own it would make the 32 KiB banks identical.
    // Adding the bank number tells them apart: offset 0 holds 0 and offset 0x8000 holds 1.
    for (uint32_t i = 0; i < rom_size; i++) rom[i] = (uint8_t)(i * 31 + (i >> 15));
    ASSERT_TRUE(cart_load(cart(), type, rom.data(), rom_size, sram_size));
    rom_ = rom;
  }
  // The image as it was passed in, kept apart from the cart's buffer, so that it still gives the
  // expected bytes after writes that should be dropped.
  std::vector<uint8_t> rom_;
};

TEST_F(MapTest, LoRomSaveRamWindowAndMirrors) {
  load_board(kCartLoRom, 0x100000, 8192);
  // The save-RAM offset is the bank's low four bits times $8000 plus the address, wrapped to the
  // RAM size. With 8 KiB, $70:0000, $F0:0000, $71:0000 and $70:2000 therefore meet in byte 0, and
  // $FF:1FFF is the last byte.
  cart_write(cart(), 0x70, 0x0000, 0x5A);
  EXPECT_EQ(cart()->sram[0], 0x5A);
  EXPECT_EQ(cart_read(cart(), 0xF0, 0x0000), 0x5A);
  EXPECT_EQ(cart_read(cart(), 0x71, 0x0000), 0x5A);  // offset $8000 within 8 KiB
  EXPECT_EQ(cart_read(cart(), 0x70, 0x2000), 0x5A);
  cart_write(cart(), 0xFF, 0x1FFF, 0x77);
  EXPECT_EQ(cart()->sram[0x1FFF], 0x77);
  // The upper half of the same bank is still ROM: 0x70 << 15 is 0x380000, which wraps to 0x80000
  // in 1 MiB.
  EXPECT_EQ(cart_read(cart(), 0x70, 0x8000), rom_[(0x70 << 15) & 0xFFFFF]);
  EXPECT_EQ(cart_getRomPtr(cart(), 0x70, 0x0000), nullptr);
  // Not in the window: no save RAM, and ROM writes are dropped.
  cart_write(cart(), 0x00, 0x8000, 0x99);
  EXPECT_EQ(cart()->rom[0], rom_[0]);
  // $7E belongs to work RAM although $FE is in the window. If the write were taken, it would wrap
  // to byte 0 and replace the 0x5A.
  cart_write(cart(), 0x7E, 0x0000, 0x11);
  EXPECT_EQ(cart()->sram[0], 0x5A);
}

// With no save RAM the window falls through to ROM, and address bit 15 is ignored: $70:0000 gives
// offset 0x380000, the same as $70:8000. Writes there are still dropped.
TEST_F(MapTest, LoRomWithoutSaveRamReadsRomInTheWindow) {
  load_board(kCartLoRom, 0x400000, 0);
  const uint32_t l = (0x70u << 15) & 0x3FFFFF;
  EXPECT_EQ(cart_read(cart(), 0x70, 0x0000), rom_[l]);
  EXPECT_EQ(cart_getRomPtr(cart(), 0x70, 0x0000), cart()->rom + l);
  cart_write(cart(), 0x70, 0x0000, 0x12);
  EXPECT_EQ(cart()->rom[l], rom_[l]);
}

// A CPU address on a 2 MiB board and the ROM offset its pointer must have. The offset is signed
// and wide so that -1 can mean no pointer.
struct RomRuleCase {
  CartType type;
  uint8_t bank;
  uint16_t addr;
  int64_t offset;  // -1: not ROM
};

class RomRuleTable : public MapTest, public ::testing::WithParamInterface<RomRuleCase> {};

TEST_P(RomRuleTable, PointerAndRead) {
  const RomRuleCase c = GetParam();
  load_board(c.type, 0x200000, 8192);
  uint8_t *p = cart_getRomPtr(cart(), c.bank, c.addr);
  if (c.offset < 0) {
    EXPECT_EQ(p, nullptr);
  } else {
    EXPECT_EQ(p, cart()->rom + c.offset);
    // On the other boards a read goes through the chip's own handling, so here the byte is
    // compared on the two plain boards alone.
    if (c.type == kCartLoRom || c.type == kCartHiRom) {
      EXPECT_EQ(cart_read(cart(), c.bank, c.addr), rom_[c.offset]);
    }
  }
}

// LoROM drops address bit 15 and uses 32 KiB banks: $40:1234 is 0x201234, which wraps to 0x1234 in
// 2 MiB. HiROM uses 64 KiB banks and the bank's low six bits: $C1:0010 is 0x10010, and $3F:FFFF
// wraps from 0x3FFFFF to 0x1FFFFF. SuperFX hands out no pointer even for $00:8000.
INSTANTIATE_TEST_SUITE_P(
    Cases, RomRuleTable,
    ::testing::Values(RomRuleCase{kCartLoRom, 0x00, 0x8000, 0}, RomRuleCase{kCartLoRom, 0x80, 0xFFFF, 0x7FFF},
                      RomRuleCase{kCartLoRom, 0x01, 0x8000, 0x8000}, RomRuleCase{kCartLoRom, 0x00, 0x6000, -1},
                      RomRuleCase{kCartLoRom, 0x40, 0x1234, 0x1234},  // $200000 mirrored onto 2 MiB
                      RomRuleCase{kCartLoRom, 0x7D, 0x8000, (0x7D << 15) & 0x1FFFFF},
                      RomRuleCase{kCartLoRom, 0xC0, 0x0000, 0},  // mirrored by the ROM size
                      RomRuleCase{kCartLoRom, 0x7E, 0x8000, -1}, RomRuleCase{kCartLoRom, 0x7F, 0xFFFF, -1},
                      RomRuleCase{kCartHiRom, 0x00, 0x8000, 0x8000}, RomRuleCase{kCartHiRom, 0x00, 0x7FFF, -1},
                      RomRuleCase{kCartHiRom, 0x40, 0x6000, 0x6000}, RomRuleCase{kCartHiRom, 0xC1, 0x0010, 0x10010},
                      RomRuleCase{kCartHiRom, 0x3F, 0xFFFF, 0x1FFFFF}, RomRuleCase{kCartHiRom, 0x7E, 0x0000, -1},
                      RomRuleCase{kCartCx4, 0x00, 0x6000, -1}, RomRuleCase{kCartCx4, 0x00, 0x8000, 0},
                      RomRuleCase{kCartDsp1, 0x00, 0x6000, -1}, RomRuleCase{kCartDsp1, 0x70, 0x0000, 0x70 << 15 & 0x1FFFFF},
                      RomRuleCase{kCartDsp1HiRom, 0xC0, 0x0000, 0}, RomRuleCase{kCartSuperFx, 0x00, 0x8000, -1},
                      RomRuleCase{kCartSa1, 0x00, 0x8000, 0},  // the chip decides: its LoROM view
                      RomRuleCase{kCartSdd1, 0x00, 0x4800, -1}, RomRuleCase{kCartSdd1, 0x00, 0x8000, 0},
                      RomRuleCase{kCartSdd1, 0xC0, 0x0000, 0},
                      RomRuleCase{kCartSdd1, 0xD0, 0x1234, 0x1234},  // windows all 0 until the first reset
                      RomRuleCase{kCartNone, 0x00, 0x8000, -1}));

// cart_rom_page against cart_getRomPtr asked for every byte of every page,
// on each board, with image sizes that are powers of two, that end inside a
// page (0x1800) and that are other multiples of one (0x9000, 0x300000), with
// and without save RAM.
TEST_F(MapTest, RomPageIsExactlyWherePointersRunOnThroughThePage) {
  struct Board {
    CartType type;
    uint32_t rom_size, sram_size;
  } boards[] = {{kCartLoRom, 0x100000, 8192},  {kCartLoRom, 0x100000, 0},      {kCartLoRom, 0x1800, 0},
                {kCartLoRom, 0x9000, 2048},    {kCartLoRom, 0x300000, 0},      {kCartHiRom, 0x400000, 8192},
                {kCartHiRom, 0x9000, 0},       {kCartHiRom, 0x280000, 0},      {kCartDsp1HiRom, 0x180000, 2048},
                {kCartCx4, 0x8000, 0},         {kCartDsp1, 0xC000, 2048},      {kCartSdd1, 0x200000, 8192},
                {kCartSa1, 0x100000, 8192},    {kCartSuperFx, 0x100000, 0},    {kCartNone, 0x100000, 0}};
  for (const Board &b : boards) {
    load_board(b.type, b.rom_size, b.sram_size);
    int plain = 0;
    for (uint32_t bank = 0; bank < 0x100; bank++) {
      for (uint32_t first = 0; first < 0x10000; first += 0x1000) {
        const uint8_t *want = cart_getRomPtr(cart(), (uint8_t)bank, (uint16_t)first);
        // Brute force for the expected answer: the page counts as plain if the pointer for byte i
        // is the first pointer plus i throughout. One gap or wrap makes it null, which also ends
        // the loop.
        for (uint32_t i = 1; want && i < 0x1000; i++) {
          if (cart_getRomPtr(cart(), (uint8_t)bank, (uint16_t)(first + i)) != want + i) want = nullptr;
        }
        plain += want != nullptr;
        ASSERT_EQ(cart_rom_page(cart(), (uint8_t)bank, (uint16_t)first), want)
            << "board " << (int)b.type << " size " << b.rom_size << " at " << bank << ":" << first;
      }
    }
    // The cases are not all of one answer: the clean sizes of the plain
    // boards have plain pages, the others none.
    if (b.type == kCartLoRom || b.type == kCartHiRom) {
      // Guards against a comparison of nothing but nulls. Of the plain boards' sizes, 0x1800 is
      // the one that is not a multiple of 4 KiB, and it must have no plain page.
      EXPECT_EQ(plain > 0, (b.rom_size & 0xFFF) == 0) << b.rom_size;
    }
  }
  // An address that is not the start of a page gets null, even inside a page that is plain.
  EXPECT_EQ(cart_rom_page(cart(), 0x00, 0x8001), nullptr);
}

TEST_F(MapTest, BanksOfWorkRamAreNeverRomOnAnyBoard) {
  for (int t = 0; t <= 8; t++) {
    load_board((CartType)t, 0x40000, 2048);
    for (uint32_t a : {0x0000u, 0x6000u, 0x8000u, 0xFFFFu}) {
      EXPECT_EQ(cart_getRomPtr(cart(), 0x7E, (uint16_t)a), nullptr) << t;
      EXPECT_EQ(cart_getRomPtr(cart(), 0x7F, (uint16_t)a), nullptr) << t;
    }
  }
  EXPECT_EQ(cart_getRomPtr(nullptr, 0, 0x8000), nullptr);
}

TEST_F(MapTest, HiRomSaveRamWindow) {
  load_board(kCartHiRom, 0x200000, 8192);
  cart_write(cart(), 0x20, 0x6000, 0x42);
  // Bank $20 starts at 0x20 << 13 = 0x40000 in save RAM, which wraps to 0 in 8 KiB. The larger
  // board at the end of the test shows the same offset without the wrap.
  EXPECT_EQ(cart()->sram[0x40000 & 0x1FFF], 0x42);
  EXPECT_EQ(cart_read(cart(), 0xA0, 0x6000), 0x42);
  cart_write(cart(), 0x00, 0x7FFF, 0x43);
  EXPECT_EQ(cart()->sram[0x1FFF], 0x43);
  // Banks from $40 have no save-RAM window at $6000; the same address is ROM there.
  EXPECT_EQ(cart_read(cart(), 0x40, 0x6000), rom_[0x6000]);
  cart_write(cart(), 0x40, 0x6000, 0x44);  // ROM: dropped
  EXPECT_EQ(cart()->rom[0x6000], rom_[0x6000]);
  load_board(kCartHiRom, 0x200000, 0x80000);
  cart_write(cart(), 0x20, 0x6000, 0x45);
  EXPECT_EQ(cart()->sram[0x40000], 0x45);
}

// The bus leaves cart_write out where cart_write_reaches says it does
// nothing: on the plain boards exactly the save-RAM windows take a byte.
TEST_F(MapTest, WriteReachesExactlyWhereAPlainBoardStoresTheByte) {
  // Both edges of the regions that matter to the two boards: the 8 KiB steps, the HiROM window at
  // $6000-$7FFF and the start of the ROM half at $8000.
  const uint16_t addrs[] = {0x0000, 0x1FFF, 0x2000, 0x5FFF, 0x6000, 0x7FFF, 0x8000, 0xFFFF};
  for (CartType type : {kCartLoRom, kCartHiRom}) {
    for (uint32_t sram : {0u, 8192u}) {
      load_board(type, 0x8000, sram);
      for (int bank = 0; bank < 256; bank++) {
        for (uint16_t a : addrs) {
          const bool reaches = cart_write_reaches(cart(), (uint8_t)bank, a);
          // Of $00 and $FF at least one changes a byte that takes the write.
          bool changed = false;
          for (uint8_t v : {0x00, 0xFF}) {
            // The whole save RAM is copied before each write and compared after it, so a byte
            // stored at an unexpected offset counts as well. With no save RAM the copy is empty
            // and the comparison is skipped, which keeps null pointers out of memcmp.
            const std::vector<uint8_t> before(cart()->sram, cart()->sram + cart()->sramSize);
            cart_write(cart(), (uint8_t)bank, a, v);
            changed |= !before.empty() && memcmp(before.data(), cart()->sram, before.size()) != 0;
          }
          EXPECT_EQ(reaches, changed) << "type " << (int)type << " sram " << sram << " at $" << std::hex
                                      << bank << ":" << a;
        }
      }
      EXPECT_EQ(memcmp(rom_.data(), cart()->rom, rom_.size()), 0) << (int)type;
    }
  }
}

// On a board with a coprocessor the bus must pass writes on even where there is no save RAM, such
// as $7E:0000, because the chip decides what to do with them. A null cart and an empty slot take
// none.
TEST_F(MapTest, WriteReachesEveryAddressOfTheCoprocessorBoards) {
  EXPECT_FALSE(cart_write_reaches(nullptr, 0x70, 0x0000));
  load_board(kCartNone, 0x8000, 2048);
  EXPECT_FALSE(cart_write_reaches(cart(), 0x70, 0x0000));
  for (CartType type : {kCartSuperFx, kCartCx4, kCartDsp1, kCartDsp1HiRom, kCartSa1, kCartSdd1}) {
    load_board(type, 0x40000, 2048);
    for (uint32_t at : {0x000000u, 0x7E0000u, 0x008000u, 0x3F6000u, 0xC01234u, 0xFFFFFFu})
      EXPECT_TRUE(cart_write_reaches(cart(), (uint8_t)(at >> 16), (uint16_t)at)) << (int)type;
  }
}

TEST_F(MapTest, UnmappedReadsGiveZero) {
  load_board(kCartHiRom, 0x100000, 0);
  EXPECT_EQ(cart_read(cart(), 0x00, 0x6000), 0);  // no save RAM
  EXPECT_EQ(cart_read(cart(), 0x00, 0x5000), 0);
  load_board(kCartNone, 0x8000, 0);
  EXPECT_EQ(cart_read(cart(), 0x00, 0x8000), 0);
}

TEST_F(MapTest, AbsentCoprocessorsAnswerAsOpenWindows) {
  ::testing::internal::CaptureStderr();
  // Stderr is captured around this load, so whatever it prints stays out of the test log.
  load_board(kCartDsp1, 0x100000, 2048);
  ::testing::internal::GetCapturedStderr();
  ASSERT_NE(cart()->dsp1, nullptr);
  EXPECT_EQ(cart_read(cart(), 0x00, 0x6000), 0);     // data register: nothing to send
  EXPECT_EQ(cart_read(cart(), 0x00, 0x7000), 0x84);  // status register: RQM, 8-bit transfers
  // $20:6001 is 0x40001, which wraps to byte 1 in 2 KiB. The two windows of this board lead to the
  // same RAM.
  cart_write(cart(), 0x20, 0x6001, 0x3C);          // DSP-1 save-RAM window
  EXPECT_EQ(cart()->sram[1], 0x3C);
  EXPECT_EQ(cart_read(cart(), 0xA0, 0x6001), 0x3C);
  cart_write(cart(), 0x70, 0x0002, 0x3D);          // and the LoROM window
  EXPECT_EQ(cart()->sram[2], 0x3D);

  load_board(kCartSa1, 0x100000, 2048);
  EXPECT_EQ(cart_read(cart(), 0x00, 0x8000), rom_[0]);
  EXPECT_EQ(cart_read(cart(), 0x00, 0x2300), 0x00) << "the chip's status";
  EXPECT_EQ(cart_read(cart(), 0x00, 0x2301), 0xFF) << "the SA-1's own register: open bus";
  load_board(kCartSuperFx, 0x100000, 2048);
  EXPECT_EQ(cart_read(cart(), 0x00, 0x8000), 0);
  EXPECT_EQ(cart_read(cart(), 0x00, 0x3030), 0);
  load_board(kCartCx4, 0x100000, 0);
  EXPECT_EQ(cart_read(cart(), 0x00, 0x7F5E), 0);
  EXPECT_EQ(cart_read(cart(), 0x00, 0x8000), rom_[0]);
  load_board(kCartSdd1, 0x100000, 0);
  EXPECT_EQ(cart_read(cart(), 0x00, 0x4800), 0);
  // Offset 1 holds 31, so a correct read differs from the zero of an unmapped address.
  EXPECT_EQ(cart_read(cart(), 0x00, 0x8001), rom_[1]);
}

TEST_F(MapTest, WordLoadAtTheLastRomByteStaysInTheBuffer) {
  load_board(kCartLoRom, 0x8000, 0);
  const uint8_t *p = cart_getRomPtr(cart(), 0x00, 0xFFFF);
  ASSERT_EQ(p, cart()->rom + 0x7FFF);
  uint16_t w;
  memcpy(&w, p, 2);  // under ASan this faults if the buffer ends at the byte
  // The byte after the ROM must repeat its first byte, as if the address had wrapped. Here 0x7FFF
  // holds 0xE1 and offset 0 holds 0, so a little-endian load gives 0x00E1.
  EXPECT_EQ(w, rom_[0x7FFF] | rom_[0] << 8);
}

TEST_F(MapTest, NoteCpuBusAndClockSource) {
  cart_note_cpu_bus(cart(), 0x12, 0x3456);
  EXPECT_EQ(cart()->cpuBusAddress, 0x123456u);
  // The calls with a null cart have no result to check; they pass by returning.
  cart_note_cpu_bus(nullptr, 0x12, 0x3456);
  EXPECT_EQ(cart()->clockSource, &snes_->masterClock);
  uint64_t other = 0;
  cart_set_master_clock_source(cart(), &other);
  // The cart keeps the address of the counter, not its value, so the counter has to outlive its
  // use.
  EXPECT_EQ(cart()->clockSource, &other);
  cart_set_master_clock_source(nullptr, &other);
  cart_sync_coprocessors(nullptr, 0);
}

// 1 to 8 are the board types with names, so 0 and 9 test both sides of the range.
TEST(CartNames, ByType) {
  EXPECT_STREQ(cart_type_name(kCartLoRom), "lorom");
  EXPECT_STREQ(cart_type_name(kCartDsp1HiRom), "dsp1_hirom");
  EXPECT_STREQ(cart_type_name(kCartSdd1), "sdd1");
  EXPECT_STREQ(cart_type_name(0), "unknown");
  EXPECT_STREQ(cart_type_name(9), "unknown");
}

// ---------------------------------------------------------------------------
// Random and truncated images: the loader and the mapping must never fault.

TEST_F(CartTest, RandomAndTruncatedImagesNeverFault) {
  // A fixed seed, and plain remainders instead of library distributions, give the same images on
  // each run, so the image number in a failure is enough to find it again.
  std::mt19937 rng(0x4B564C);
  std::vector<std::vector<uint8_t>> seeds;
  for (RomMap m : {RomMap::LoROM, RomMap::HiROM}) {
    for (bool copier : {false, true}) {
      RomSpec s;
      s.map = m;
      s.size = 0x20000;
      s.copier_header = copier;
      s.cart_type = 0x02;
      s.sram_size_byte = 3;
      seeds.push_back(build_rom(s).bytes);
    }
  }
  int loaded = 0;
  std::string fault;  // first broken invariant, reported once the loader's output is released
  ::testing::internal::CaptureStdout();
  // Faults are stored in a string instead of asserted, because an assertion that left the test
  // here would leave stdout captured.
  for (int iter = 0; iter < 3000 && fault.empty(); iter++) {
    std::vector<uint8_t> img;
    if (iter % 3 == 0) {
      // Pure noise of a random length around the candidate thresholds.
      size_t len = rng() % 0x10400;
      // Odd rounds are at least 0x8000 bytes long and so pass the minimum size; even rounds may
      // fall below it and test the refusal.
      if (iter % 2) len += 0x8000;
      img.resize(len);
      for (size_t i = 0; i < len; i += 4) {
        uint32_t r = rng();
        // The last copy is cut to the bytes that are left when the length is not a multiple of
        // four.
        memcpy(img.data() + i, &r, len - i < 4 ? len - i : 4);
      }
    } else {
      // A valid image, truncated and with random bytes in and around its headers.
      img = seeds[rng() % seeds.size()];
      // The + 1 lets the full length come up, along with 0.
      img.resize(rng() % (img.size() + 1));
      for (int k = 0; k < 24 && !img.empty(); k++) {
        // Twelve edits fall in 0x7FA0-0x81FF and twelve in 0xFFA0-0x101FF. These ranges hold the
        // header positions of both maps, with and without 512 bytes in front. One edit in four is
        // then moved to a random place.
        size_t at = (k < 12 ? 0x7FA0 : 0xFFA0) + rng() % 0x260;
        if (rng() % 4 == 0) at = rng() % img.size();
        // A position picked near a header can lie beyond the truncated end.
        if (at < img.size()) img[at] = (uint8_t)rng();
      }
    }
    // One round in five offers a plugin size from 1 KiB to 128 KiB; the others set it back to 0 so
    // that it does not carry over.
    g_test_plugin_sram_size = (iter % 5 == 0) ? 1024u << (rng() % 8) : 0;
    // A refusal is a valid outcome for a damaged image. The checks below apply to boards that did
    // load.
    if (!snes_loadRom(snes_, img.data(), img.size())) continue;
    loaded++;
    Cart *c = cart();
    const std::string at = " (image " + std::to_string(iter) + ", " + std::to_string(img.size()) + " bytes)";
    // A power of two shares no bit with its predecessor: 0x8000 & 0x7FFF is 0, while 0x18000 &
    // 0x17FFF is 0x10000.
    if (c->romSize < 32768 || (c->romSize & (c->romSize - 1)) != 0) fault = "ROM size not a power of two" + at;
    if (c->romSize < c->romLoadedSize) fault = "ROM smaller than the image" + at;
    if (c->sramSize > kCartSramMax) fault = "save RAM over the cap" + at;
    if (c->type > 8) fault = "board type out of range" + at;
    for (int k = 0; k < 64 && fault.empty(); k++) {
      uint8_t bank = (uint8_t)rng();
      uint16_t addr = (uint16_t)rng();
      uint8_t *p = cart_getRomPtr(c, bank, addr);
      // The SA-1 also hands out its I-RAM and the BW-RAM window.
      const bool in_rom = p >= c->rom && p < c->rom + c->romSize;
      const bool in_sa1_ram = c->sa1 && ((p >= c->sa1->iram && p < c->sa1->iram + kSa1IramSize) ||
                                         (c->sram && p >= c->sram && p < c->sram + c->sramSize));
      if (p && !in_rom && !in_sa1_ram) fault = "ROM pointer outside the ROM" + at;
      // The values are dropped; these accesses are made to see that random addresses do not fault,
      // both directly on the cart and through the machine's bus.
      cart_read(c, bank, addr);
      snes_read(snes_, (uint32_t)bank << 16 | addr);
      cart_write(c, bank, addr, (uint8_t)k);
    }
  }
  fflush(stdout);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(fault, "");
  // Without a minimum, the test would also pass if the loader refused everything and no mapping
  // check ever ran.
  EXPECT_GT(loaded, 1000);
}

}  // namespace
