// PLAY's preparation of a patched game file: the no-patch path, a patch
// published in the host's cache folder under the two digests' name, and
// every refusal with its reason.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_checksums.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_model_game.h"
#include "launcher_test_util.h"
#include "support/test_files.h"

namespace {

std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = (uint8_t)(i * 13 + 5);
  return v;
}

// "AB" at offset 0x10.
std::vector<uint8_t> ips_patch() {
  return {'P', 'A', 'T', 'C', 'H', 0x00, 0x00, 0x10, 0x00, 0x02, 'A', 'B', 'E', 'O', 'F'};
}

std::string sha1_of(const std::vector<uint8_t> &v) {
  uint8_t d[20];
  char hex[41];
  recompui_sha1_compute(v.data(), v.size(), d);
  recompui_sha1_hex(d, hex);
  return hex;
}

class RomPatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path.empty());
    cache_ = dir_.path + "/cache";
    ASSERT_EQ(mkdir(cache_.c_str(), 0755), 0);
    patch_path_ = dir_.path + "/fix.ips";
    reset();
  }
  // A host that offers patching into the cache folder and declares the
  // ROM's CRC-32 and SHA-1 (a patch needs the source's SHA-1 for its cache
  // name), with the IPS patch on disk.
  void reset() {
    ASSERT_TRUE(write_file_bytes(patch_path_, ips_patch()));
    cfg_ = snes_config();
    cfg_.rom_patch_offered = 1;
    cfg_.rom_patch_cache_dir = cache_.c_str();
    cfg_.expected_crc32 = recompui_crc32_compute(rom_.data(), rom_.size());
    cfg_.crc32_declared = 1;
    rom_sha1_ = sha1_of(rom_);
    sha1_entry_ = rom_sha1_.c_str();
    cfg_.sha1_list = &sha1_entry_;
    cfg_.sha1_count = 1;
  }
  std::vector<uint8_t> patched() const {
    std::vector<uint8_t> v = rom_;
    v[0x10] = 'A';
    v[0x11] = 'B';
    return v;
  }
  // A model with the ROM file `name` of the scratch folder loaded and the
  // patch chosen.
  void load(const std::string &name = "game.smc") {
    rom_path_ = dir_.path + "/" + name;
    ASSERT_TRUE(write_file_bytes(rom_path_, rom_));
    build_model(m_.get(), cfg_, nullptr, rom_path_.c_str());
    launcher_model_set_rom_patch(m_.get(), patch_path_.c_str());
  }
  TempDir dir_{"rom_patch"};
  std::string cache_, patch_path_, rom_path_, rom_sha1_;
  const char *sha1_entry_ = nullptr;
  std::vector<uint8_t> rom_ = pattern(32768);
  RecompLauncherCConfig cfg_ = snes_config();
  std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};

TEST_F(RomPatch, WithoutAPatchTheGameFileIsReady) {
  struct Case {
    bool offered, enabled;
  } cases[] = {{false, true}, {true, false}};
  for (const Case &c : cases) {
    cfg_.rom_patch_offered = c.offered;
    load();
    m_->settings.rom_patch_enabled = c.enabled;
    EXPECT_EQ(launcher_model_prepare_rom_patch(m_.get()), 1);
    EXPECT_STREQ(m_->prepared_rom, "");
    EXPECT_EQ(std::string(launcher_model_effective_rom_path(m_.get())), rom_path_);
    EXPECT_EQ(std::string(m_->settings.source_rom_path), rom_path_);
    EXPECT_STREQ(m_->settings.patched_sha1, "");
  }
  EXPECT_EQ(launcher_model_prepare_rom_patch(nullptr), 1);
}

TEST_F(RomPatch, APatchIsPublishedInTheCacheUnderItsDigests) {
  load();
  ASSERT_TRUE(launcher_model_rom_verified(m_.get()));
  ASSERT_EQ(launcher_model_prepare_rom_patch(m_.get()), 1) << m_->rom_patch_status;
  const std::vector<uint8_t> want = patched();
  EXPECT_EQ(std::string(m_->rom_sha1), rom_sha1_);
  const std::string name = cache_ + "/" + rom_sha1_ + "-" + sha1_of(ips_patch()) + ".smc";
  EXPECT_EQ(std::string(m_->prepared_rom), name);
  EXPECT_EQ(std::string(launcher_model_effective_rom_path(m_.get())), name);
  EXPECT_EQ(read_file_bytes(name), want);
  EXPECT_FALSE(file_exists(name + ".tmp"));
  EXPECT_STREQ(m_->rom_patch_status, "Patch prepared and checksum-verified.");
  EXPECT_EQ(std::string(m_->settings.patched_sha1), sha1_of(want));
  char crc[9];
  snprintf(crc, sizeof crc, "%08x", recompui_crc32_compute(want.data(), want.size()));
  EXPECT_STREQ(m_->settings.patched_crc32, crc);
  EXPECT_EQ(std::string(m_->settings.source_rom_path), rom_path_);
  EXPECT_EQ(read_file_bytes(rom_path_), rom_);  // the source is never changed
}

TEST_F(RomPatch, TheCacheNameKeepsShortExtensions) {
  struct Case {
    const char *file, *ext;
  } cases[] = {{"game.smc", ".smc"},
               {"game", ".rom"},
               {"game.abcdefghijk", ".abcdefghijk"},   // 12 characters with the dot
               {"game.abcdefghijkl", ".rom"}};         // 13
  const std::string slashed = cache_ + "/";  // a folder ending in '/' gets no second one
  cfg_.rom_patch_cache_dir = slashed.c_str();
  for (const Case &c : cases) {
    load(c.file);
    ASSERT_EQ(launcher_model_prepare_rom_patch(m_.get()), 1) << c.file << ": " << m_->rom_patch_status;
    EXPECT_EQ(std::string(m_->prepared_rom), slashed + m_->rom_sha1 + "-" + sha1_of(ips_patch()) + c.ext) << c.file;
  }
}

TEST_F(RomPatch, ARefusedPatchSaysWhyAndKeepsTheGameFile) {
  const std::string missing_dir = dir_.path + "/no/such/folder";
  const std::string long_dir = dir_.path + "/" + std::string(480, 'd');
  struct Case {
    const char *name;
    int what;
    const char *why;
  } cases[] = {
      {"unverified source", 0, "The source ROM must verify before applying a patch."},
      {"no cache folder", 1, "Patch file or cache directory is unavailable."},
      {"unreadable patch", 2, "Could not read the source ROM or patch file."},
      {"not a patch", 3, "Patch rejected: wrong source, invalid data, or checksum failure."},
      {"another release", 4, "This executable was built for a different patch release."},
      {"cache path too long", 5, "The patched-ROM cache path is too long."},
      {"cache not writable", 6, "Could not write the patched-ROM cache."},
      {"cache name taken by a folder", 7, "Could not publish the patched-ROM cache."},
  };
  // Another release's digest, in upper case as a host may write it.
  std::string other = sha1_of(rom_);
  for (char &ch : other) ch = (char)toupper((unsigned char)ch);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    cfg_.rom_patch_cache_dir = c.what == 1 ? nullptr : c.what == 5 ? long_dir.c_str()
                               : c.what == 6 ? missing_dir.c_str() : cache_.c_str();
    if (c.what == 0) cfg_.expected_crc32 ^= 1;  // the SHA-1 still matches
    cfg_.rom_patch_expected_sha1 = c.what == 4 ? other.c_str() : nullptr;
    load();
    if (c.what == 2) launcher_model_set_rom_patch(m_.get(), (dir_.path + "/gone.ips").c_str());
    if (c.what == 3) {
      ASSERT_TRUE(write_text_file(patch_path_, "NOT A PATCH AT ALL"));
    }
    std::string taken;
    if (c.what == 7) {
      // The cache file's name is a folder with something in it: the
      // temporary file is written and cannot be renamed over it.
      taken = cache_ + "/" + m_->rom_sha1 + "-" + sha1_of(ips_patch()) + ".smc";
      std::filesystem::create_directories(taken + "/inside");
    }
    EXPECT_EQ(launcher_model_prepare_rom_patch(m_.get()), 0);
    EXPECT_STREQ(m_->rom_patch_status, c.why);
    EXPECT_STREQ(m_->prepared_rom, "");
    EXPECT_EQ(std::string(launcher_model_effective_rom_path(m_.get())), rom_path_);
    if (!taken.empty()) {
      EXPECT_FALSE(file_exists(taken + ".tmp"));
      std::filesystem::remove_all(taken);
    }
  }
  // The right digest is accepted in either case: hex digits compare
  // without regard to case.
  const std::string lower = sha1_of(patched());
  std::string upper = lower;
  for (char &ch : upper) ch = (char)toupper((unsigned char)ch);
  for (const std::string &want : {lower, upper}) {
    reset();
    cfg_.rom_patch_expected_sha1 = want.c_str();
    load();
    EXPECT_EQ(launcher_model_prepare_rom_patch(m_.get()), 1) << want << ": " << m_->rom_patch_status;
    EXPECT_EQ(std::string(m_->prepared_sha1), lower);
  }
}

}  // namespace
