// Package export, digest and blob install: the stored ZIP's exact bytes and
// order, determinism, symbolic links left out, the digest memo, export's
// refusals, and blob installs checked against their digest, the host's set
// and the player's consent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "mods/mod_archive.h"
#include "mods/mod_netplay.h"
#include "mods/mod_provider_edit.h"
#include "mods_fixture.h"
#include "platform/sha256.h"
#include "support/bounded_child.h"
#include "zip_builder.h"

using namespace Tarvex;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> pack(const std::string &dir) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(zip_store_tree(dir, out, &error)) << error;
  return out;
}

std::vector<std::string> names_in(const std::vector<uint8_t> &archive) {
  std::vector<ArchiveEntry> entries;
  std::string error;
  std::vector<std::string> out;
  if (!read_archive(archive, entries, &error)) out.push_back("unreadable: " + error);
  for (const ArchiveEntry &e : entries) out.push_back(e.name);
  return out;
}

bool has_transients(const std::string &root) {
  std::error_code ec;
  for (const auto &e : fs::directory_iterator(root, ec)) {
    const std::string n = e.path().filename().string();
    if (n.rfind(".staging-", 0) == 0 || n.rfind(".incoming-", 0) == 0 || n.rfind(".replaced-", 0) == 0) return true;
  }
  return false;
}

TEST(Pack, ExactBytesOfAStoredArchive) {
  TempDir dir("pack");
  write_text_file(dir.path + "/m", "x");
  // The raw builder writes the same fixed fields: version 20, no flags, no
  // times, no extras or comments.
  EXPECT_EQ(pack(dir.path), build_zip(RawArchive{{stored_entry("m", bytes_of("x"))}}));
}

TEST(Pack, DeterministicOrderAndContents) {
  TempDir dir("pack");
  fs::create_directories(dir.path + "/a");
  fs::create_directories(dir.path + "/sub/empty");
  write_text_file(dir.path + "/a/b", "inside a");
  write_text_file(dir.path + "/a-b", "beside a");
  write_text_file(dir.path + "/manifest.toml", "m");
  write_text_file(dir.path + "/zero", "");
  const std::vector<uint8_t> first = pack(dir.path);
  // a/b sorts before a-b: the element a precedes a-b.
  EXPECT_EQ(names_in(first), (std::vector<std::string>{"a/b", "a-b", "manifest.toml", "zero"}));
  std::vector<ArchiveEntry> entries;
  ASSERT_TRUE(read_archive(first, entries, nullptr));
  EXPECT_EQ(entries[3].uncompressed_size, 0u);
  EXPECT_EQ(entries[3].crc32, 0u);
  EXPECT_EQ(pack(dir.path), first);
  fs::last_write_time(dir.path + "/a-b", fs::file_time_type::clock::now() - std::chrono::hours(30));
  EXPECT_EQ(pack(dir.path), first);
  write_text_file(dir.path + "/a-b", "beside b");
  const std::vector<uint8_t> changed = pack(dir.path);
  EXPECT_NE(sha256_hex_of(changed.data(), changed.size()), sha256_hex_of(first.data(), first.size()));
  fs::rename(dir.path + "/zero", dir.path + "/zero2");
  const std::vector<uint8_t> renamed = pack(dir.path);
  EXPECT_NE(renamed, changed);
}

TEST(Pack, SymbolicLinksAreNotExported) {
  TempDir dir("pack"), outside("outside");
  write_text_file(outside.path + "/secret", "private");
  write_text_file(dir.path + "/manifest.toml", "m");
  fs::create_symlink(outside.path + "/secret", dir.path + "/link");
  fs::create_directory_symlink(outside.path, dir.path + "/dirlink");
  EXPECT_EQ(names_in(pack(dir.path)), (std::vector<std::string>{"manifest.toml"}));
}

TEST(Pack, Refusals) {
  TempDir dir("pack");
  fs::create_directories(dir.path + "/only/empty/dirs");
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(zip_store_tree(dir.path, out, &error));
  EXPECT_EQ(error, "package directory is empty");
  EXPECT_FALSE(zip_store_tree(dir.path + "/missing", out, &error));
  EXPECT_EQ(error, "package directory is empty");
  for (int i = 0; i < 4097; i++) write_text_file(dir.path + "/f" + std::to_string(i), "");
  EXPECT_FALSE(zip_store_tree(dir.path, out, &error));
  EXPECT_EQ(error, "package has too many files");
  TempDir odd("pack");
  write_text_file(odd.path + "/tab\there", "x");
  EXPECT_FALSE(zip_store_tree(odd.path, out, &error));
  EXPECT_EQ(error, "unsafe path in package: tab\there");
}

class Share : public testing::Test {
 protected:
  void SetUp() override {
    state() = Runtime{};
    mods.add("demo.pack", "1.0", manifest_head("demo.pack", "1.0"));
    write_text_file(mods.root() + "/packages/demo.pack/1.0/data.bin", "data");
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(mods.root(), kGameId, target_sha256(), &error)) << error;
  }
  void TearDown() override { state() = Runtime{}; }
  std::string dir(const std::string &id, const std::string &v) { return mods.root() + "/packages/" + id + "/" + v; }
  // A package tree outside the root, packed as a peer would send it.
  std::vector<uint8_t> peer_blob(const std::string &id, const std::string &version, const std::string &extra) {
    const std::string d = mods.dir.path + "/peer/" + id + version + std::to_string(extra.size());
    fs::create_directories(d);
    write_text_file(d + "/manifest.toml", manifest_head(id, version));
    write_text_file(d + "/extra.txt", extra);
    return pack(d);
  }
  int install(const std::vector<uint8_t> &blob, const std::string &digest, int consent = 0) {
    id[0] = version[0] = error[0] = 'x';
    return snes_mod_runtime_install_blob_consent_c(blob.data(), blob.size(), digest.c_str(), consent, id, sizeof id,
                                                   version, sizeof version, error, sizeof error);
  }
  static std::string digest_of(const std::vector<uint8_t> &b) { return sha256_hex_of(b.data(), b.size()); }
  ModsRoot mods;
  char id[96], version[32], error[256];
};

TEST_F(Share, DigestIsTheHashOfThePackedVersionAndIsRemembered) {
  const std::vector<uint8_t> archive = pack(dir("demo.pack", "1.0"));
  char out[65];
  ASSERT_EQ(snes_mod_runtime_package_digest_c("demo.pack", nullptr, out, sizeof out), 1);
  EXPECT_EQ(out, digest_of(archive));
  EXPECT_EQ(snes_mod_runtime_package_digest_c("demo.pack", "", nullptr, 0), 1);
  EXPECT_EQ(snes_mod_runtime_package_digest_c("demo.pack", "1.0", out, 64), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(snes_mod_runtime_package_digest_c("demo.pack", "9.9", out, sizeof out), 0);
  EXPECT_EQ(snes_mod_runtime_package_digest_c(nullptr, nullptr, out, sizeof out), 0);
  // The memo answers until the version's directory is replaced.
  write_text_file(dir("demo.pack", "1.0") + "/data.bin", "changed");
  ASSERT_EQ(snes_mod_runtime_package_digest_c("demo.pack", "1.0", out, sizeof out), 1);
  EXPECT_EQ(out, digest_of(archive));
  // A failed attempt stays failed, even once the files are there, until the
  // version is installed through the archive reader.
  std::string d;
  EXPECT_FALSE(package_digest(state(), "later.pack", "1.0", d));
  mods.add("later.pack", "1.0", manifest_head("later.pack", "1.0"));
  ASSERT_TRUE(scan(state(), nullptr));
  EXPECT_FALSE(package_digest(state(), "later.pack", "1.0", d));
  const std::string later = mods.file("later.tarvexmod", pack(dir("later.pack", "1.0")));
  fs::remove_all(dir("later.pack", "1.0"));
  ASSERT_TRUE(scan(state(), nullptr));
  ASSERT_EQ(provider_install(nullptr, later.c_str()), 1) << state().last_error;
  EXPECT_TRUE(package_digest(state(), "later.pack", "1.0", d));
}

TEST_F(Share, Export) {
  uint8_t *blob = nullptr;
  int length = -1;
  char digest[65], err[128];
  auto run = [&](const char *pkg, const char *ver, char *dg, unsigned dg_size) {
    return snes_mod_runtime_export_package_c(pkg, ver, &blob, &length, dg, dg_size, err, sizeof err);
  };
  EXPECT_EQ(snes_mod_runtime_export_package_c("demo.pack", "1.0", nullptr, &length, digest, 65, err, sizeof err), 0);
  EXPECT_STREQ(err, "bad arguments");
  EXPECT_EQ(run("ghost.pack", "1.0", digest, 65), 0);
  EXPECT_STREQ(err, "not installed: ghost.pack");
  EXPECT_EQ(run("demo.pack", "2.0", digest, 65), 0);
  EXPECT_STREQ(err, "demo.pack is not installed at version 2.0");
  EXPECT_EQ(run(kBuiltinPackageId, kBuiltinPackageVersion, digest, 65), 0);
  EXPECT_STREQ(err, "package directory is empty");
  EXPECT_EQ(run("demo.pack", "1.0", digest, 64), 0);
  EXPECT_STREQ(err, "digest buffer too small");
  EXPECT_EQ(blob, nullptr);
  ASSERT_EQ(run("demo.pack", "1.0", nullptr, 0), 1);
  const std::vector<uint8_t> archive = pack(dir("demo.pack", "1.0"));
  ASSERT_EQ(length, (int)archive.size());
  EXPECT_EQ(std::vector<uint8_t>(blob, blob + length), archive);
  snes_mod_runtime_free_blob_c(blob);
  ASSERT_EQ(run("demo.pack", "1.0", digest, 65), 1);
  EXPECT_EQ(digest, digest_of(archive));
  EXPECT_STREQ(err, "");
  snes_mod_runtime_free_blob_c(blob);
  snes_mod_runtime_free_blob_c(nullptr);
  state().initialized = false;
  EXPECT_EQ(run("demo.pack", "1.0", digest, 65), 0);
  EXPECT_STREQ(err, "mod runtime is not initialized");
}

TEST_F(Share, BlobRefusalsInstallNothing) {
  const std::vector<uint8_t> blob = peer_blob("other.pack", "2.0", "one");
  const std::string digest = digest_of(blob);
  snes_mod_runtime_check_set_c("other.pack@2.0/music\n", nullptr, 0);
  std::string upper = digest;
  for (char &c : upper) c = (char)toupper(c);
  const std::vector<uint8_t> junk = bytes_of("not an archive at all, but long enough");
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    std::string digest;
    const char *expected;
  } cases[] = {
      {"nothing", {}, digest, "nothing was received"},
      {"no digest", blob, "", "refusing to install without a digest to check against"},
      {"another digest", blob, digest_of(junk),
       "the package that arrived is not the one the host sent (digest mismatch); nothing was installed"},
      {"digest with spaces", blob, " " + digest + " ",
       "the package that arrived is not the one the host sent (digest mismatch); nothing was installed"},
      {"short digest", blob, digest.substr(1),
       "the package that arrived is not the one the host sent (digest mismatch); nothing was installed"},
      {"not an archive", junk, digest_of(junk), "ZIP end record is missing"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(install(c.bytes, c.digest), 0);
    EXPECT_STREQ(error, c.expected);
    EXPECT_STREQ(id, "");
    EXPECT_FALSE(fs::exists(mods.root() + "/packages/other.pack"));
    EXPECT_FALSE(has_transients(mods.root()));
  }
  // Upper-case hexadecimal is the same digest.
  ASSERT_EQ(install(blob, upper), 1) << error;
  EXPECT_STREQ(id, "other.pack");
  EXPECT_STREQ(version, "2.0");
  EXPECT_STREQ(error, "");
  EXPECT_EQ(read_text_file(dir("other.pack", "2.0") + "/extra.txt"), "one");
  EXPECT_EQ(state().selections["other.pack"].version, "2.0");
  EXPECT_NE(selected_package(state(), "other.pack"), nullptr);
  EXPECT_FALSE(has_transients(mods.root()));
  state().initialized = false;
  EXPECT_EQ(install(blob, digest), 0);
  EXPECT_STREQ(error, "mod runtime is not initialized");
}

TEST_F(Share, BlobOnlyForThePackagesTheHostNames) {
  const std::vector<uint8_t> blob = peer_blob("other.pack", "2.0", "one");
  EXPECT_EQ(install(blob, digest_of(blob)), 0);
  EXPECT_STREQ(error, "other.pack 2.0 is not in the host's mod set; nothing was installed");
  snes_mod_runtime_check_set_c("other.pack@1.0/music\n", nullptr, 0);
  EXPECT_EQ(install(blob, digest_of(blob)), 0);
  EXPECT_FALSE(fs::exists(mods.root() + "/packages/other.pack"));
  EXPECT_FALSE(has_transients(mods.root()));
}

TEST_F(Share, AnInstalledCopyWithOtherContentsNeedsConsent) {
  snes_mod_runtime_check_set_c("demo.pack@1.0/music\n", nullptr, 0);
  const std::string before = read_text_file(dir("demo.pack", "1.0") + "/data.bin");
  const std::vector<uint8_t> theirs = peer_blob("demo.pack", "1.0", "theirs");
  EXPECT_EQ(install(theirs, digest_of(theirs)), 0);
  EXPECT_STREQ(error, "demo.pack 1.0 is installed here with other contents; replacing it needs the player's consent");
  EXPECT_EQ(read_text_file(dir("demo.pack", "1.0") + "/data.bin"), before);
  EXPECT_FALSE(has_transients(mods.root()));
  // The same contents replace without asking; other contents with consent.
  const std::vector<uint8_t> ours = pack(dir("demo.pack", "1.0"));
  EXPECT_EQ(install(ours, digest_of(ours)), 1) << error;
  char digest[65];
  ASSERT_EQ(snes_mod_runtime_package_digest_c("demo.pack", "1.0", digest, sizeof digest), 1);
  EXPECT_EQ(install(theirs, digest_of(theirs), 1), 1) << error;
  EXPECT_FALSE(fs::exists(dir("demo.pack", "1.0") + "/data.bin"));
  EXPECT_EQ(read_text_file(dir("demo.pack", "1.0") + "/extra.txt"), "theirs");
  // The digest follows the new contents.
  ASSERT_EQ(snes_mod_runtime_package_digest_c("demo.pack", "1.0", digest, sizeof digest), 1);
  EXPECT_EQ(digest, digest_of(theirs));
  EXPECT_FALSE(has_transients(mods.root()));
}

// A received package is installed and the catalog read again while the
// install still holds the root's lock: that scan must not wait for its own
// lock, however long a scan may wait for another holder.
TEST_F(Share, AnInstallThatRescansDoesNotWaitForItsOwnLock) {
  const std::vector<uint8_t> blob = peer_blob("other.pack", "2.0", "one");
  snes_mod_runtime_check_set_c("other.pack@2.0/music\n", nullptr, 0);
  const int rc = run_in_bounded_child(
      [&] {
        set_scan_lock_wait_ms(60000);
        if (install(blob, digest_of(blob)) != 1) return 11;
        return state().packages.count("other.pack") == 1 && state().packages.count("demo.pack") == 1 ? 0 : 12;
      },
      10);
  EXPECT_EQ(rc, 0) << "the install waited for itself";
  EXPECT_EQ(read_text_file(dir("other.pack", "2.0") + "/extra.txt"), "one");
  EXPECT_FALSE(has_transients(mods.root()));
}

}  // namespace
