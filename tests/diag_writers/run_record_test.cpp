// The host's recordings without the program: setting names as single path
// components, and the ROM patch at load with every way it can be refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/run_record.h"
#include "platform/crc32.h"
#include "services/rom_patch.h"
#include "support/switch_guard.h"
#include "support/test_files.h"

namespace {

TEST(RunRecord, NamesAreSingleComponentsInsideTheDirectory) {
  struct {
    const char *dir;
    const char *name;
    bool ok;
    const char *path;
  } rows[] = {
      {"/d", "rec.kvr", true, "/d/rec.kvr"},
      {"", "rec.kvr", true, "./rec.kvr"},
      {nullptr, "t", true, "./t"},
      {"/d", "", false, ""},
      {"/d", nullptr, false, ""},
      {"/d", "../rec", false, ""},
      {"/d", "a/b", false, ""},
      {"/d", "/abs", false, ""},
      {"/d", "a\\b", false, ""},
      {"/d", ".", false, ""},
      {"/d", "..", false, ""},
      {"/d", "..rec", true, "/d/..rec"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.name ? r.name : "(null)");
    std::string path, why;
    EXPECT_EQ(run_record_path(r.dir, r.name, 64, &path, &why), r.ok) << why;
    if (r.ok) {
      EXPECT_EQ(path, r.path);
    } else {
      EXPECT_FALSE(why.empty());
    }
  }
  std::string path, why;
  EXPECT_FALSE(run_record_path("/d", std::string(61, 'n').c_str(), 64, &path, &why));  // 64 with "/d/"
  EXPECT_TRUE(run_record_path("/d", std::string(60, 'n').c_str(), 64, &path, &why));
}

// A check and a replay in one run: a replay that would write over the
// recording being checked (by the same name, another name of the same file,
// or a side file of the replay) is refused with a line and the check runs
// on the recording as it was; a replay of its own name is written.
TEST(RunRecord, ReplayNeverWritesOverTheRecordingItChecks) {
  enum Alias { kNone, kSymlink, kHardLink };
  const struct {
    const char *name;
    const char *replay, *check;
    Alias alias;  // the replay's name made another name of the recording
    bool refused;
  } rows[] = {
      {"the same name", "rec.kvr", "rec.kvr", kNone, true},
      {"a symbolic link to the recording", "link.kvr", "rec.kvr", kSymlink, true},
      {"a hard link to the recording", "hard.kvr", "rec.kvr", kHardLink, true},
      {"the recording is the replay's snapshot file", "rec", "rec.sav", kNone, true},
      {"the recording is the replay's configuration copy", "rec", "rec.config.ini", kNone, true},
      {"names of their own", "new.kvr", "rec.kvr", kNone, false},
  };
  const std::string recording =
      "KORVALEN-REPLAY 1\nrom abc\nI 1 40000000\nH 1 00000001 00000002 00000003 00000004\n";
  for (const auto &r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir("run_record");
    const std::string check = dir.path + "/" + r.check, replay = dir.path + "/" + r.replay;
    ASSERT_TRUE(write_text_file(check, recording));
    if (r.alias == kSymlink) {
      ASSERT_EQ(symlink(r.check, replay.c_str()), 0);
    }
    if (r.alias == kHardLink) {
      ASSERT_EQ(link(check.c_str(), replay.c_str()), 0);
    }
    ScopedSwitch in(kEnvDumpDir, dir.path.c_str());
    ScopedSwitch name(kEnvReplayName, r.replay);
    ScopedSwitch checked(kEnvReplayCheck, r.check);
    testing::internal::CaptureStderr();
    run_record_start("abc", nullptr);
    EXPECT_EQ(run_record_stop(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("[replay] TARVEX_REPLAY_NAME and TARVEX_REPLAY_CHECK name the same file " + check +
                       "; no replay, the recording is only checked\n") != std::string::npos,
              r.refused)
        << err;
    EXPECT_NE(err.find("[replay] check: 0 of 0 frames match\n"), std::string::npos) << err;
    EXPECT_EQ(read_text_file(check), recording);
    if (!r.refused) {
      EXPECT_EQ(read_text_file(replay).rfind("KORVALEN-REPLAY 1\nrom abc\n", 0), 0u);
    }
  }
}

// A ROM file as the loader holds it: malloc'd bytes.
struct LoadedRom {
  explicit LoadedRom(const std::vector<uint8_t> &bytes) : size(bytes.size()) {
    data = (uint8_t *)malloc(size);
    memcpy(data, bytes.data(), size);
  }
  ~LoadedRom() { free(data); }
  std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(data, data + size); }
  uint8_t *data;
  size_t size;
};

std::vector<uint8_t> ips_setting_byte(uint32_t offset, uint8_t value) {
  return {'P', 'A', 'T', 'C', 'H', (uint8_t)(offset >> 16), (uint8_t)(offset >> 8), (uint8_t)offset, 0, 1, value,
          'E', 'O', 'F'};
}

TEST(RunRecord, PatchAtLoadReplacesTheImage) {
  TempDir dir("run_record");
  const std::string patch = dir.path + "/p.ips";
  ASSERT_TRUE(write_file_bytes(patch, ips_setting_byte(3, 0xEE)));
  ScopedSwitch on(kEnvRomPatch, patch.c_str());
  std::vector<uint8_t> rom(1024, 0x11);
  LoadedRom loaded(rom);
  EXPECT_EQ(run_record_patch_rom(&loaded.data, &loaded.size), kRomPatchOk);
  rom[3] = 0xEE;
  EXPECT_EQ(loaded.bytes(), rom);
}

TEST(RunRecord, PatchSkipsACopierHeader) {
  TempDir dir("run_record");
  const std::string patch = dir.path + "/p.ips";
  ASSERT_TRUE(write_file_bytes(patch, ips_setting_byte(0, 0xAB)));
  ScopedSwitch on(kEnvRomPatch, patch.c_str());
  std::vector<uint8_t> file(512 + 1024, 0x22);
  LoadedRom loaded(file);
  EXPECT_EQ(run_record_patch_rom(&loaded.data, &loaded.size), kRomPatchOk);
  std::vector<uint8_t> want(1024, 0x22);
  want[0] = 0xAB;
  EXPECT_EQ(loaded.bytes(), want);
}

// A BPS patch of a 10-byte source into a 1-byte target, checksums right.
std::vector<uint8_t> bps_for_ten_bytes() {
  std::vector<uint8_t> p = {'B', 'P', 'S', '1', 0x8A, 0x81, 0x80, 0x80};  // sizes 10, 1, 0; one source read
  const uint8_t source[10] = {0};
  const uint8_t target[1] = {0};
  for (uint32_t crc : {crc32_compute(source, 10), crc32_compute(target, 1)})
    for (int i = 0; i < 4; ++i) p.push_back((uint8_t)(crc >> (8 * i)));
  uint32_t own = crc32_compute(p.data(), p.size());
  for (int i = 0; i < 4; ++i) p.push_back((uint8_t)(own >> (8 * i)));
  return p;
}

TEST(RunRecord, RefusedPatchesLeaveTheRomAsLoaded) {
  TempDir dir("run_record");
  const std::vector<uint8_t> rom(2048, 0x33);
  struct {
    const char *name;
    std::vector<uint8_t> patch;
    int status;
  } rows[] = {
      {"truncated", {'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 9, 1}, kRomPatchInvalid},
      {"not a patch", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, kRomPatchInvalid},
      // A record at 16 MiB - 1 of 2 bytes ends beyond the result limit.
      {"beyond the limit", {'P', 'A', 'T', 'C', 'H', 0xFF, 0xFF, 0xFF, 0, 2, 1, 2, 'E', 'O', 'F'}, kRomPatchTooLarge},
      {"made for another source", bps_for_ten_bytes(), kRomPatchWrongSource},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = dir.path + "/bad.bin";
    ASSERT_TRUE(write_file_bytes(path, r.patch));
    ScopedSwitch on(kEnvRomPatch, path.c_str());
    LoadedRom loaded(rom);
    uint8_t *before = loaded.data;
    EXPECT_EQ(run_record_patch_rom(&loaded.data, &loaded.size), r.status);
    EXPECT_EQ(loaded.data, before);
    EXPECT_EQ(loaded.bytes(), rom);
  }
  ScopedSwitch missing(kEnvRomPatch, (dir.path + "/none.ips").c_str());
  LoadedRom loaded(rom);
  EXPECT_EQ(run_record_patch_rom(&loaded.data, &loaded.size), kRomPatchInvalid);
  EXPECT_EQ(loaded.bytes(), rom);
}

TEST(RunRecord, NoPatchSetting) {
  ScopedSwitch off(kEnvRomPatch, nullptr);
  LoadedRom loaded(std::vector<uint8_t>(16, 1));
  EXPECT_EQ(run_record_patch_rom(&loaded.data, &loaded.size), -1);
}

}  // namespace
