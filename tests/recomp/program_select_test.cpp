// The generated program is chosen by the digest of the loaded image: the
// reconstructed guest image selects the module "main", any other image (a
// test cartridge) runs interpreter-only.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sha256.h"
#include "runtime/dispatch.h"
#include "runtime/program_module.h"
#include "snes/snes.h"

namespace {

// Returns an empty vector when the file can't be opened, so callers check the size or emptiness
// before they use the bytes.
std::vector<uint8_t> read_file(const std::string &path) {
  std::vector<uint8_t> data;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return data;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}

class ProgramSelectTest : public ::testing::Test {
 protected:
  // SnesInit leaves both a selected module and g_snes behind, and both outlive a test. Clearing
  // them here keeps one test's choice out of the next; the null check covers the test that never
  // calls SnesInit.
  void TearDown() override {
    snes_program_module_select(nullptr);
    if (g_snes) {
      snes_free(g_snes);
      g_snes = nullptr;
    }
  }
};

TEST_F(ProgramSelectTest, TheModuleCarriesTheDigestOfTheImageItWasGeneratedFrom) {
  const SnesProgramModule *m = snes_program_module_find("main");
  ASSERT_NE(m, nullptr);
  std::vector<uint8_t> image = read_file(KVL_GUEST_IMAGE);
  ASSERT_EQ(image.size(), 0x200000u);
  EXPECT_EQ(m->rom_size, 0x200000u);
  uint8_t digest[32];
  sha256_compute(image.data(), image.size(), digest);
  // rom_digest holds 32 raw bytes, hence memcmp; the two digests below are text, 64 characters
  // each.
  EXPECT_EQ(memcmp(digest, m->rom_digest, 32), 0);
  EXPECT_EQ(strlen(m->program_digest), 64u);
  EXPECT_EQ(strlen(m->generation_digest), 64u);
  EXPECT_STREQ(m->second_text, "");
  // The count includes the sentinel, so 1 means that the table has no other entry.
  EXPECT_EQ(m->guard_count, 1u);
  EXPECT_EQ(m->guards[0].addr, 0xFFFFFFFFu) << "the guard table is its sentinel";
  // Strictly ascending: a duplicate address fails as well as one out of order.
  for (uint32_t i = 1; i < m->dispatch_count; i++)
    EXPECT_LT(m->dispatch[i - 1].addr, m->dispatch[i].addr);
}

TEST_F(ProgramSelectTest, AMatchingImageSelectsTheNativeProgram) {
  std::vector<uint8_t> image = read_file(KVL_GUEST_IMAGE);
  ASSERT_FALSE(image.empty());
  // No select call is made here: SnesInit itself matches the image and activates the module.
  ASSERT_NE(SnesInit(image.data(), image.size()), nullptr);
  EXPECT_EQ(snes_program_module_active(), snes_program_module_find("main"));
}

TEST_F(ProgramSelectTest, AnotherImageRunsInterpreterOnly) {
  std::vector<uint8_t> cart = read_file(std::string(KVL_TEST_ROM_DIR) + "/io_cart.sfc");
  ASSERT_FALSE(cart.empty());
  testing::internal::CaptureStderr();
  // A mismatch is no failure: SnesInit still returns a machine, reports the refusal on stderr and
  // leaves no module active.
  ASSERT_NE(SnesInit(cart.data(), cart.size()), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(snes_program_module_active(), nullptr);
  EXPECT_NE(err.find("does not match module 'main'"), std::string::npos) << err;

  // The same bytes padded to the module's size still differ by digest.
  std::vector<uint8_t> padded = cart;
  padded.resize(0x200000, 0);
  EXPECT_EQ(snes_program_module_rom_matches(snes_program_module_find("main"), padded.data(),
                                            padded.size()),
            0);
}

}  // namespace
