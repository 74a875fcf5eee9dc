// Content identity on synthetic images (header skips, tiny and huge files,
// the three verdicts) and the cache files rom.cfg / disc.cfg / bios.cfg.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/launcher_checksums.h"
#include "launcher/model/launcher_files.h"
#include "launcher/model/launcher_model.h"
#include "launcher_test_util.h"
#include "support/test_files.h"

namespace {

// Byte i is i * 7 + seed modulo 256, so seed 3 starts 3, 10, 17. The sequence repeats every 256
// bytes, so a body behind a 512-byte header begins like the whole file and differs from it only in
// length.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = (uint8_t)(i * 7 + seed);
  return v;
}

// Each test works inside its own temporary directory, so cache files written under relative names
// land there. Members are destroyed in reverse order, so `cwd` goes before `dir`.
class Identity : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion here keeps the test body from running, so it cannot write cache files
    // into some other directory.
    ASSERT_FALSE(dir.path.empty());
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    cfg = snes_config();
    build_model(&m, cfg);
  }
  // Declares the CRC-32 and SHA-256 of `body` as the game's identity.
  void declare(const std::vector<uint8_t> &body) {
    // Only sets the expectation. The verdict flags change at the next launcher_model_set_rom(), so
    // call this before loading, or load again afterwards.
    m.host.expected_crc32 = recompui_crc32_compute(body.data(), body.size());
    m.crc32_declared = 1;
    recompui_sha256_compute(body.data(), body.size(), digest[0]);
    // The model gets a pointer into the fixture, not bytes of its own here, so a second declare()
    // overwrites the digest the model sees.
    m.sha256_list = digest;
    m.sha256_count = 1;
  }
  std::string put(const char *name, const std::vector<uint8_t> &bytes) {
    const std::string p = dir.path + "/" + name;
    EXPECT_TRUE(write_file_bytes(p, bytes));
    return p;
  }
  TempDir dir{"lm_identity"};
  CwdGuard cwd;
  RecompLauncherCConfig cfg;
  LauncherModel m;
  uint8_t digest[1][32];
};

// A file of 1 MiB + 512 bytes loses its first 512. The iNES file has 1536 bytes, also 512 over a
// multiple of 1024, but its magic wins and only 16 are skipped. With nothing behind the 16-byte
// header, nothing is skipped. A file of exactly 512 bytes is all header, so the identity is that
// of an empty body.
TEST_F(Identity, HeaderSkipTable) {
  std::vector<uint8_t> nes = pattern(1024 + 512, 3);
  memcpy(nes.data(), "NES\x1a", 4);
  std::vector<uint8_t> nes16 = pattern(16, 5);
  memcpy(nes16.data(), "NES\x1a", 4);
  const struct {
    const char *name;
    std::vector<uint8_t> file;
    size_t skip;
  } kCases[] = {
      {"header.smc", pattern((1u << 20) + 512, 1), 512},
      {"plain.sfc", pattern(1u << 20, 2), 0},
      {"ines.nes", nes, 16},
      {"ines16.nes", nes16, 0},
      {"tiny511.sfc", pattern(511, 4), 0},
      {"tiny512.sfc", pattern(512, 6), 512},
  };
  for (const auto &c : kCases) {
    const std::string path = put(c.name, c.file);
    // The identity covers only the bytes behind the expected skip, so a match proves the model
    // skipped exactly that many.
    declare(std::vector<uint8_t>(c.file.begin() + (long)c.skip, c.file.end()));
    launcher_model_set_rom(&m, path.c_str());
    EXPECT_EQ(m.crc32_matched, 1) << c.name;
    EXPECT_EQ(m.sha256_matched, 1) << c.name;
    EXPECT_EQ(launcher_model_rom_verified(&m), 1) << c.name;
    EXPECT_STREQ(m.rom_file_name, c.name);
  }
  launcher_model_set_rom(&m, (dir.path + "/header.smc").c_str());
  // 1,048,576 bytes are 1.00 MB, and eight times that is 8 Mbit. The extra 512 bytes are too few
  // to show in either figure.
  EXPECT_STREQ(m.rom_size_label, "1.00 MB (8 Mbit)");
  launcher_model_set_rom(&m, (dir.path + "/tiny511.sfc").c_str());
  EXPECT_STREQ(m.rom_size_label, "0.00 MB (0 Mbit)");
}

TEST_F(Identity, EmptyAndUnreadableFilesShowDashes) {
  // Declares the checksums of no data, which an empty file would match if it were hashed. The
  // flags below must still be 0, so an empty file gets no verdict at all.
  declare({});
  const std::string empty = put("empty.sfc", {});
  launcher_model_set_rom(&m, empty.c_str());
  // An empty file still counts as loaded; only its size and verdicts are withheld.
  EXPECT_EQ(m.rom_loaded, 1);
  EXPECT_STREQ(m.rom_size_label, "--");
  EXPECT_EQ(m.crc32_matched + m.sha256_matched + m.sha1_matched, 0);
  launcher_model_set_rom(&m, (dir.path + "/missing.sfc").c_str());
  EXPECT_STREQ(m.rom_file_name, "missing.sfc");
  EXPECT_STREQ(m.rom_size_label, "--");
  launcher_model_set_rom(&m, "");
  EXPECT_EQ(m.rom_loaded, 0);
  EXPECT_STREQ(m.rom_file_name, "(none)");
  EXPECT_STREQ(m.rom_size_label, "--");
  EXPECT_EQ(launcher_model_rom_verified(&m), 0);
}

// One size is a single byte over the cap. The other is 2 GiB + 1 = 2147483649, which no longer
// fits a signed 32-bit integer. Both files load, but without a size label or a match.
TEST_F(Identity, FilesAboveTheCapGetNoSizeAndNoVerdict) {
  // Sparse files: the size is there, no bytes are.
  for (uint64_t size : {uint64_t(kLauncherIdentityMaxBytes + 1), uint64_t((2ull << 30) + 1)}) {
    const std::string path = dir.path + "/huge.sfc";
    // Opening for writing creates the file, or on the second pass cuts the previous size back to
    // zero.
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    ASSERT_EQ(truncate(path.c_str(), (off_t)size), 0);
    declare(std::vector<uint8_t>(16, 0));
    launcher_model_set_rom(&m, path.c_str());
    EXPECT_EQ(m.rom_loaded, 1);
    EXPECT_STREQ(m.rom_size_label, "--") << size;
    EXPECT_EQ(m.crc32_matched, 0);
    EXPECT_EQ(launcher_model_rom_verified(&m), 0);
  }
}

// An entry must equal the whole digest, with letter case ignored. The count decides how far the
// list is read, so the same three entries fail with a count of 2 and match with 3.
TEST_F(Identity, Sha1EntriesMatchCaseBlindAndWhole) {
  const std::vector<uint8_t> body = pattern(4096, 9);
  const std::string path = put("game.sfc", body);
  uint8_t d[20];
  recompui_sha1_compute(body.data(), body.size(), d);
  char hex[41];
  recompui_sha1_hex(d, hex);
  std::string upper = hex;
  for (char &c : upper) c = (char)toupper((unsigned char)c);
  // Its first 40 characters are the right digest, so a comparison that stopped there would wrongly
  // accept it.
  const std::string longer = std::string(hex) + "0";
  const char *entries[3] = {nullptr, longer.c_str(), upper.c_str()};
  m.host.sha1_list = entries;
  m.sha1_count = 2;  // the null and the 41-character entry
  launcher_model_set_rom(&m, path.c_str());
  EXPECT_STREQ(m.rom_sha1, hex);
  EXPECT_EQ(m.sha1_matched, 0);
  m.sha1_count = 3;
  launcher_model_set_rom(&m, path.c_str());
  EXPECT_EQ(m.sha1_matched, 1);
  // This test never calls declare(), so the SHA-1 match is the one it arranges for the verdict.
  EXPECT_EQ(launcher_model_rom_verified(&m), 1);
}

// The same message covers two refusals: no game is loaded, or one is loaded but there is no
// resolver. In the second case the loaded path must survive.
TEST_F(Identity, SbiWithoutADiscTouchesNothingElse) {
  launcher_model_set_rom(&m, "track.SBI");
  EXPECT_STREQ(m.error_text, "Select a supported disc first, then select its matching SBI file.");
  EXPECT_EQ(m.rom_loaded, 0);
  EXPECT_STREQ(m.rom_path, "");
  const std::string path = put("game.sfc", pattern(64, 1));
  launcher_model_set_rom(&m, path.c_str());
  launcher_model_set_rom(&m, "track.sbi");  // loaded, but the host resolves no SBI files
  EXPECT_STREQ(m.error_text, "Select a supported disc first, then select its matching SBI file.");
  EXPECT_EQ(std::string(m.rom_path), path);
  EXPECT_EQ(m.disc_selected, -1);
}

// The offer is worked out while loading. The first load has no declared CRC to match, so the same
// path is loaded again after declare(), and that repeat must not be skipped.
TEST_F(Identity, Msu1OfferNeedsAMatchedCrc) {
  const std::vector<uint8_t> body = pattern(2048, 2);
  const std::string path = put("game.sfc", body);
  m.offers_msu1 = 1;
  m.host.msu1_patch_file = "msu1.bps";
  launcher_model_set_rom(&m, path.c_str());
  EXPECT_EQ(m.msu1_offer, 0);
  declare(body);
  launcher_model_set_rom(&m, path.c_str());
  EXPECT_EQ(m.msu1_offer, 1);
}

TEST_F(Identity, VerifiedRomIsCachedAsItsFullPathAndReadBack) {
  const std::vector<uint8_t> body = pattern(4096, 7);
  const std::string path = put("game.sfc", body);
  declare(body);
  // Loaded by its relative name on purpose: the cache must hold the full path, which stays valid
  // when the next start has another working directory.
  launcher_model_set_rom(&m, "game.sfc");
  ASSERT_EQ(launcher_model_rom_verified(&m), 1);
  launcher_model_commit(&m, nullptr);
  EXPECT_EQ(read_text_file(dir.path + "/rom.cfg"), path + "\n");
  EXPECT_EQ(read_text_file(lm_program_dir() + "/rom.cfg"), path + "\n");  // and beside the program
  // With this copy gone, the read below can only be served by the one in the working directory.
  remove((lm_program_dir() + "/rom.cfg").c_str());
  char out[1024];
  ASSERT_EQ(lm_try_cached_rom_name("rom.cfg", out, sizeof out), 1);
  EXPECT_EQ(std::string(out), path);
  // The model build falls back to the cache when the argument is missing.
  LauncherModel again;
  build_model(&again, cfg, nullptr, "gone.sfc");
  EXPECT_EQ(std::string(again.rom_path), path);
}

// The declared identity belongs to a different 10-byte body, so the file loads but stays
// unverified, and the commit must leave no rom.cfg behind.
TEST_F(Identity, UnverifiedRomIsNotCached) {
  const std::string path = put("game.sfc", pattern(4096, 7));
  declare(pattern(10, 1));
  launcher_model_set_rom(&m, path.c_str());
  launcher_model_commit(&m, nullptr);
  EXPECT_FALSE(file_exists(dir.path + "/rom.cfg"));
}

// The reader drops a trailing CR LF as well as a plain newline, and refuses a cached path whose
// file no longer exists. The model build then goes on to disc.cfg instead of giving up.
TEST_F(Identity, CacheReaderRules) {
  const std::string game = put("game.sfc", pattern(16, 1));
  ASSERT_TRUE(write_text_file("rom.cfg", game + "\r\n"));
  char out[1024];
  ASSERT_EQ(lm_try_cached_rom_name("rom.cfg", out, sizeof out), 1);
  EXPECT_EQ(std::string(out), game);
  ASSERT_TRUE(write_text_file("rom.cfg", dir.path + "/moved.sfc\n"));
  EXPECT_EQ(lm_try_cached_rom_name("rom.cfg", out, sizeof out), 0);
  ASSERT_TRUE(write_text_file("disc.cfg", game + "\n"));
  LauncherModel fresh;
  build_model(&fresh, cfg, nullptr, nullptr);
  EXPECT_EQ(std::string(fresh.rom_path), game);  // rom.cfg failed, disc.cfg served
  // Names are compared without their directory and without regard to case. An empty name equals
  // nothing.
  EXPECT_EQ(lm_same_cache_name("a/ROM.CFG", "rom.cfg"), 1);
  EXPECT_EQ(lm_same_cache_name("", "rom.cfg"), 0);
}

// A name that already has a directory, or a drive with something after the colon, is used as it
// stands; others are joined to the directory. A bare "C:" has nothing after the colon, so it is
// joined like an ordinary name.
TEST(LauncherFiles, CandidatePathsAndStems) {
  char buf[64];
  EXPECT_EQ(lm_cache_candidate_path("dir", "C:", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "dir/C:");
  EXPECT_EQ(lm_cache_candidate_path("dir", "C:x", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "C:x");
  EXPECT_EQ(lm_cache_candidate_path("dir", "a/b.cfg", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "a/b.cfg");
  EXPECT_EQ(lm_cache_candidate_path(nullptr, "rom.cfg", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "rom.cfg");
  EXPECT_EQ(lm_cache_candidate_path("dir", "", buf, sizeof buf), 0);
  // 70 characters, a slash and "rom.cfg" make 78, too many for the 64-byte buffer, so the call
  // fails instead of handing back a cut path.
  EXPECT_EQ(lm_cache_candidate_path(std::string(70, 'd').c_str(), "rom.cfg", buf, sizeof buf), 0);
  char stem[128];
  const struct {
    const char *path;
    const char *stem;
  } kStems[] = {{"x/Game.Disc1.cue", "game.disc1"}, {".hidden", ".hidden"}, {"a\\b/Game (Disc 2).BIN", "game (disc 2)"},
                {"dir/", ""}};
  // The stem is lower-cased, starts after the last slash or backslash, and loses only its last
  // extension: "Game.Disc1.cue" keeps ".disc1". A leading dot starts a name rather than an
  // extension, and a path ending in a slash has an empty stem.
  for (const auto &s : kStems) {
    lm_path_stem(s.path, stem);
    EXPECT_STREQ(stem, s.stem) << s.path;
  }
}

// d2.cue is never created, yet the first write lists both rows, so one disc that opens is enough
// to write the set. The discs go to disc.cfg and the game path to rom.cfg.
TEST(LauncherFiles, SetupWriterDiscText) {
  TempDir dir("lm_setup");
  CwdGuard cwd;
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  ASSERT_TRUE(write_text_file("d1.cue", "x"));
  LauncherModel m;
  // The model is zeroed rather than built, so the writer sees only the fields set here. No BIOS
  // path is set, hence no bios.cfg.
  memset(&m, 0, sizeof m);
  m.disc_count = 2;
  const LauncherDiscRow rows[2] = {{1, nullptr, "d1.cue"}, {2, nullptr, "d2.cue"}};
  m.disc_table = rows;
  strcpy(m.rom_path, "d1.cue");
  lm_persist_setup_sidecars(&m);
  EXPECT_EQ(read_text_file("disc.cfg"), "d1.cue\nd2.cue\n");
  EXPECT_EQ(read_text_file(lm_program_dir() + "/disc.cfg"), "d1.cue\nd2.cue\n");
  EXPECT_EQ(read_text_file("rom.cfg"), "d1.cue\n");
  EXPECT_FALSE(file_exists("bios.cfg"));
  remove("d1.cue");
  lm_persist_setup_sidecars(&m);
  EXPECT_EQ(read_text_file("disc.cfg"), "d1.cue\n");  // no disc opens: the game path
}

}  // namespace

namespace {

// Counts the resolver's calls: a model that passed the answer back to the resolver would push it
// past 1.
int g_resolves;
// A host resolver that names another SBI file: the model must not follow it.
int resolve_to_sbi(const char *, const char *, char *out, size_t cap, char *, size_t) {
  g_resolves++;
  snprintf(out, cap, "%s", "again.sbi");
  return 1;
}

// A disc is loaded first, because an SBI without one is refused before this case can arise. The
// disc's path must still be there afterwards.
TEST_F(Identity, SbiResolvedToAnotherSbiIsNotFollowed) {
  const std::string path = put("disc.cue", pattern(64, 1));
  launcher_model_set_rom(&m, path.c_str());
  m.host.sbi_resolve = resolve_to_sbi;
  launcher_model_set_rom(&m, "track.sbi");
  EXPECT_EQ(g_resolves, 1);
  EXPECT_EQ(std::string(m.rom_path), path);
}

// The zeroed model has no host callback to judge a BIOS, so only the file's existence counts. No
// path means OpenBIOS, which is fine; an existing file is stored and cached under its full path; a
// named file that is missing is an error and does not fall back to OpenBIOS.
TEST(LauncherBios, FileAloneDecidesWithoutAHostCheck) {
  TempDir dir("lm_bios");
  CwdGuard cwd;
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  LauncherModel m;
  memset(&m, 0, sizeof m);
  m.uses_bios = 1;
  launcher_model_refresh_bios_status(&m);
  EXPECT_EQ(m.bios_ok, 1);
  EXPECT_STREQ(m.bios_note, "Using OpenBIOS.");
  ASSERT_TRUE(write_text_file("scph.bin", "bios"));
  launcher_model_set_bios_path(&m, "scph.bin");
  EXPECT_EQ(m.bios_ok, 1);
  EXPECT_EQ(std::string(m.bios_path), dir.path + "/scph.bin");
  EXPECT_EQ(read_text_file("bios.cfg"), dir.path + "/scph.bin\n");
  launcher_model_set_bios_path(&m, "missing.bin");
  EXPECT_EQ(m.bios_ok, 0);
  EXPECT_STREQ(m.bios_note, "BIOS file not found.");
  EXPECT_EQ(launcher_model_bios_missing(&m), 1);
  launcher_model_set_bios_path(&m, "");
  EXPECT_FALSE(file_exists("bios.cfg"));  // OpenBIOS: the cache file goes
}

}  // namespace

#include "services/host_paths.h"

namespace {

// Without an override the second home of rom.cfg is the run's directory,
// so the host's own reader finds the launcher's cache.
TEST_F(Identity, HostReadsTheCachedRomFromTheRunDirectory) {
  TempDir run("lm_rundir");
  tarvex_run_dir_set(run.path.c_str());
  // Copied into a string before the override is cleared, so that it can be put back at the end.
  const std::string saved = lm_program_dir();
  lm_set_program_dir(nullptr);
  EXPECT_EQ(lm_program_dir(), run.path);
  // 512 + 32768 bytes make the first 512 a skipped header, so the identity is declared from the
  // rest. Without a match the commit would write no cache for the host to read.
  const std::vector<uint8_t> body = pattern(512 + 32768, 3);
  const std::string path = put("game.smc", body);
  declare(std::vector<uint8_t>(body.begin() + 512, body.end()));
  launcher_model_set_rom(&m, path.c_str());
  launcher_model_commit(&m, nullptr);
  char got[1024];
  ASSERT_EQ(tarvex_rom_cache_read(got, sizeof got), 1);
  EXPECT_EQ(std::string(got), path);
  // A buffer too short for the line gets no cut path (that would name
  // another file); one that fits the path without its newline gets it.
  std::vector<char> tight(path.size());
  // The buffer has exactly as many bytes as the path has characters, which leaves no room for the
  // terminator.
  EXPECT_EQ(tarvex_rom_cache_read(tight.data(), tight.size()), 0);
  EXPECT_STREQ(tight.data(), "");
  std::vector<char> exact(path.size() + 1);
  ASSERT_EQ(tarvex_rom_cache_read(exact.data(), exact.size()), 1);
  EXPECT_EQ(std::string(exact.data()), path);
  // Both directories outlive this test, so they are put back for the tests that run after it.
  lm_set_program_dir(saved.c_str());
  tarvex_run_dir_set(nullptr);
}

}  // namespace

namespace {

// The name alone is 604 characters. The path is refused whole rather than cut, since a cut path
// would name another file. Unlike a missing file, whose name is still shown, it leaves the model
// as if nothing had been chosen.
TEST_F(Identity, APathTooLongForTheModelLoadsNothing) {
  const std::string path = dir.path + "/" + std::string(600, 'g') + ".sfc";
  launcher_model_set_rom(&m, path.c_str());
  EXPECT_EQ(m.rom_loaded, 0);
  EXPECT_STREQ(m.rom_path, "");
  EXPECT_STREQ(m.rom_file_name, "(none)");
  EXPECT_STREQ(m.error_text, "That file's path is too long to load.");
}

}  // namespace
