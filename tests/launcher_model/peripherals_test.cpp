// Peripherals and extras: memory-card images and block counts, save RAM
// import (only an image of the cartridge's save RAM size) and clear behind a
// verified backup, through a linked save and while the saves folder is
// another instance's, multitap, transfer paks, the
// solar sensor clamps and the game password record.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/launcher_jobs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_model_game.h"
#include "launcher/model/launcher_model_setup.h"
#include "launcher/model/memcard_format.h"
#include "launcher_test_util.h"
#include "services/rom_image_verify.h"
#include "services/save_slots.h"
#include "snes/bus_globals.h"
#include "support/read_only_folder.h"
#include "support/rom_builder.h"
#include "support/test_files.h"
#include "support/write_fault.h"

namespace {

TEST(LauncherMemcard, BlankImageFrames) {
  TempDir dir("lm_card");
  const std::string path = dir.path + "/card.mcr";
  ASSERT_EQ(recompui_memcard_format_file(path.c_str()), 0);
  const std::vector<uint8_t> img = read_file_bytes(path);
  ASSERT_EQ(img.size(), 131072u);
  EXPECT_EQ(img[0], 'M');
  EXPECT_EQ(img[1], 'C');
  EXPECT_EQ(img[0x7F], 0x0E);
  for (int f = 0; f < 64; f++) {
    uint8_t x = 0;
    for (int i = 0; i < 128; i++) x ^= img[f * 128 + i];
    EXPECT_EQ(x, 0) << "frame " << f;
  }
  EXPECT_EQ(img[0x80], 0xA0);
  EXPECT_EQ(img[0x88], 0xFF);
  EXPECT_EQ(img[0x8A], 0x00);
  EXPECT_EQ(img[0x800], 0xFF);
  EXPECT_EQ(img[0x804], 0x00);
  EXPECT_EQ(img[0x1200], 0x00);
  EXPECT_EQ(0, memcmp(img.data() + 0x1F80, img.data(), 128));
  for (size_t i = 0x2000; i < img.size(); i++) ASSERT_EQ(img[i], 0xFF) << i;
  EXPECT_EQ(recompui_memcard_format_file((dir.path + "/no/such/dir/card.mcr").c_str()), -1);
  EXPECT_FALSE(file_exists(dir.path + "/no"));
  EXPECT_EQ(recompui_memcard_format_file(""), -1);
}

TEST(LauncherMemcard, BlockCountsBeforeAndAfterANewCard) {
  TempDir dir("lm_card2");
  LauncherModel m;
  memset(&m, 0, sizeof m);
  m.profile = &kSystemProfilePsx;
  EXPECT_EQ(launcher_model_memcard_blocks_used(&m, 0), 37u);
  EXPECT_EQ(launcher_model_memcard_blocks_used(&m, 1), 9u);
  launcher_model_new_memcard(&m, 0, (dir.path + "/new.mcr").c_str());
  EXPECT_EQ(launcher_model_memcard_blocks_used(&m, 0), 0u);
  EXPECT_EQ(m.memcard_fresh[0], 1);
  EXPECT_EQ(std::string(m.settings.memcard_path[0]), dir.path + "/new.mcr");
  launcher_model_new_memcard(&m, 1, (dir.path + "/none/x.mcr").c_str());  // fails: nothing changes
  EXPECT_STREQ(m.settings.memcard_path[1], "");
  EXPECT_EQ(launcher_model_memcard_blocks_used(&m, 2), 0u);
}

class SaveRam : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&m, 0, sizeof m);
    save = dir.path + "/game.srm";
    m.host.save_path = save.c_str();
    // A cartridge of 8 bytes of save RAM, the size of the saves here.
    m.host.sram_size = [](const char *, uint32_t *size, char *, size_t) {
      *size = 8;
      return 1;
    };
    m.rom_loaded = 1;
    snprintf(m.rom_path, sizeof m.rom_path, "%s", "game.sfc");
    ASSERT_TRUE(write_text_file(save, "old save"));
  }
  TempDir dir{"lm_sram"};
  std::string save;
  LauncherModel m;
};

TEST_F(SaveRam, ClearKeepsAVerifiedBackup) {
  EXPECT_EQ(launcher_model_clear_sram(&m), 1);
  EXPECT_FALSE(file_exists(save));
  EXPECT_EQ(read_text_file(save + ".bak"), "old save");
}

// A cleared save stays cleared: the game's next start finds save.srm gone
// and its verified .bak beside it, and starts without a save instead of
// taking the .bak back as a lost save's (which it still does for a save.srm
// removed by hand). The first write of save RAM takes the mark away.
TEST(SaveRamCleared, TheNextStartDoesNotTakeTheBakBack) {
  TempDir dir{"lm_cleared"};
  const std::string root = dir.path + "/saves";
  const std::string save = root + "/save.srm";
  ASSERT_TRUE(platform_make_dir(root));
  LauncherModel m;
  memset(&m, 0, sizeof m);
  m.host.save_path = save.c_str();
  uint8_t sram[8];
  uint8_t *const sram_before = g_sram;
  const int32_t size_before = g_sram_size;
  g_sram = sram;
  g_sram_size = sizeof sram;
  ASSERT_EQ(RtlSetSaveRoot(root.c_str()), 1);
  struct Case {
    const char *what;
    bool by_launcher;      // Clear, else a removal by hand
    const char *loaded;    // what save RAM holds after the next start
  } cases[] = {
      {"cleared in the launcher", true, "\xA5\xA5\xA5\xA5\xA5\xA5\xA5\xA5"},
      {"removed by hand", false, "old save"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_text_file(save, "old save"));
    if (c.by_launcher) {
      ASSERT_EQ(launcher_model_clear_sram(&m), 1) << m.error_text;
    } else {
      ASSERT_TRUE(write_text_file(save + ".bak", "old save"));
      ASSERT_EQ(unlink(save.c_str()), 0);
    }
    EXPECT_FALSE(file_exists(save));
    EXPECT_EQ(read_text_file(save + ".bak"), "old save");
    memset(sram, 0xA5, sizeof sram);
    testing::internal::CaptureStderr();
    RtlReadSram();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string((const char *)sram, sizeof sram), std::string(c.loaded, 8));
    EXPECT_EQ(told.find("was cleared in the launcher") != std::string::npos, c.by_launcher) << told;
    EXPECT_EQ(file_exists(save + kRtlSramClearedSuffix), c.by_launcher);
    // The game writes its save RAM: the mark is gone, and a start after it
    // reads the new save.
    memcpy(sram, "new save", 8);
    ASSERT_EQ(RtlWriteSram(), 1);
    EXPECT_FALSE(file_exists(save + kRtlSramClearedSuffix));
    EXPECT_EQ(read_text_file(save), "new save");
    rtl_save_slots_reset_state();
    std::remove((save + ".bak").c_str());
  }
  RtlSetSaveRoot(nullptr);
  g_sram = sram_before;
  g_sram_size = size_before;
}

// The backup cannot be written (its temporary file cannot be made, as on a
// full disk): the save stays and the model says so.
TEST_F(SaveRam, ClearWithAnUnwritableBackupKeepsTheSave) {
  ScopedWriteHook fault(".bak", [](PlatformWriteStep step, const std::string &, const std::string &) {
    return FailStep(PlatformWriteStep::kCreate, step);
  });
  EXPECT_EQ(launcher_model_clear_sram(&m), 0);
  EXPECT_EQ(read_text_file(save), "old save");
  EXPECT_STREQ(m.error_text, "The save file could not be backed up; it was kept unchanged.");
}

// Also as the superuser (a read-only mount of the folder, or an
// unprivileged user): the backup cannot be written, so nothing is deleted.
TEST_F(SaveRam, ClearWithAReadOnlyFolderKeepsTheSave) {
  {
    ReadOnlyFolder read_only(dir.path, dir.path);
    if (!read_only.ready()) GTEST_SKIP() << "the folder cannot be made read-only: " << read_only.reason();
    EXPECT_EQ(launcher_model_clear_sram(&m), 0) << "read-only by " << read_only.how();
  }
  EXPECT_EQ(read_text_file(save), "old save");
  EXPECT_FALSE(file_exists(save + ".bak"));
  EXPECT_NE(std::string(m.error_text).find("kept"), std::string::npos);
}

TEST_F(SaveRam, ImportBacksUpThenReplacesWhole) {
  const std::string chosen = dir.path + "/other.srm";
  ASSERT_TRUE(write_text_file(chosen, "imported"));
  EXPECT_EQ(launcher_model_import_sram(&m, chosen.c_str()), 1);
  EXPECT_EQ(read_text_file(save), "imported");
  EXPECT_EQ(read_text_file(save + ".bak"), "old save");
  EXPECT_FALSE(file_exists(save + ".tmp"));
  EXPECT_EQ(launcher_model_import_sram(&m, (dir.path + "/missing.srm").c_str()), 0);
  EXPECT_EQ(read_text_file(save), "imported");
}

// Import and Clear against the cartridge the card shows: a synthetic LoROM
// with 8 KiB of battery RAM, whose size the ROM loader itself gives (the
// host's callback), and a player's save with an older .bak beside it.
class SaveRamImport : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&m, 0, sizeof m);
    rom = dir.path + "/game.sfc";
    ASSERT_TRUE(write_file_bytes(rom, rom_with_sram(3).bytes));  // 1 KiB << 3
    ASSERT_EQ(mkdir((dir.path + "/saves").c_str(), 0755), 0);
    save = dir.path + "/saves/save.srm";
    m.host.save_path = save.c_str();
    m.host.sram_size = tarvex_rom_loader_sram_size;
    m.rom_loaded = 1;
    snprintf(m.rom_path, sizeof m.rom_path, "%s", rom.c_str());
    PutSaves(Image(1), Image(2));
  }
  static TestRomImage rom_with_sram(uint8_t size_byte) {
    RomSpec spec;
    spec.cart_type = size_byte ? 0x02 : 0x00;
    spec.sram_size_byte = size_byte;
    return build_rom(spec);
  }
  static std::string Image(int seed, size_t size = kSize) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; i++) s[i] = (char)(i * 13 + seed * 71 + 1);
    return s;
  }
  void PutSaves(const std::string &now, const std::string &before) {
    ASSERT_TRUE(write_text_file(save, now));
    ASSERT_TRUE(write_text_file(save + ".bak", before));
  }
  std::string Import(const std::string &bytes, int *result) {
    const std::string chosen = dir.path + "/chosen.srm";
    EXPECT_TRUE(write_text_file(chosen, bytes));
    *result = launcher_model_import_sram(&m, chosen.c_str());
    return m.error_text;
  }
  static constexpr size_t kSize = 8192;
  TempDir dir{"lm_import"};
  std::string rom, save;
  LauncherModel m;
};

// One and two imports of the same file: only an image of the cartridge's
// size replaces the save, and an image equal to the save changes nothing,
// so the .bak keeps the save before it (two imports of an empty file once
// left save.srm and save.srm.bak both empty).
TEST_F(SaveRamImport, OnlyAnImageOfTheCartridgesSizeReplacesTheSave) {
  const std::string current = Image(1), older = Image(2), real = Image(3);
  const char *const kSizes = "bytes, but this cartridge's save RAM is 8192 bytes. The current save was kept.";
  struct Case {
    const char *name;
    std::string chosen;
    int result;
    std::string says;  // the refusal; empty: none
    std::string save_after_one, bak_after_one, save_after_two, bak_after_two;
  };
  const Case cases[] = {
      {"0 bytes", "", 0, std::string("Import refused: the chosen file holds 0 ") + kSizes, current, older, current,
       older},
      {"one byte short", Image(3, kSize - 1), 0, std::string("Import refused: the chosen file holds 8191 ") + kSizes,
       current, older, current, older},
      {"twice the size", Image(3, 2 * kSize), 0, std::string("Import refused: the chosen file holds 16384 ") + kSizes,
       current, older, current, older},
      {"equal to the current save", current, 1, "", current, older, current, older},
      {"a real save", real, 1, "", real, current, real, current},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PutSaves(current, older);
    int result = -1;
    EXPECT_EQ(Import(c.chosen, &result), c.says);
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(read_text_file(save) == c.save_after_one);
    EXPECT_TRUE(read_text_file(save + ".bak") == c.bak_after_one);
    EXPECT_EQ(Import(c.chosen, &result), c.says);
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(read_text_file(save) == c.save_after_two);
    EXPECT_TRUE(read_text_file(save + ".bak") == c.bak_after_two);
    EXPECT_TRUE(temp_files_left(save).empty());
    EXPECT_TRUE(temp_files_left(save + ".bak").empty());
  }
}

// Without the size of a cartridge's save RAM nothing can be checked, so
// nothing is imported: no ROM on the card, a ROM whose cartridge has none,
// a file the ROM loader refuses, a host that does not tell.
TEST_F(SaveRamImport, WithoutTheCartridgesSaveRamSizeNothingIsImported) {
  const std::string no_ram = dir.path + "/no_ram.sfc", tiny = dir.path + "/tiny.sfc";
  ASSERT_TRUE(write_file_bytes(no_ram, rom_with_sram(0).bytes));
  ASSERT_TRUE(write_text_file(tiny, std::string(100, 'x')));
  uint32_t size = 1;
  char why[160] = "";
  ASSERT_EQ(tarvex_rom_loader_sram_size(rom.c_str(), &size, why, sizeof why), 1);
  EXPECT_EQ(size, kSize);
  EXPECT_EQ(tarvex_rom_loader_sram_size(test_rom_path("sram_writer").c_str(), &size, why, sizeof why), 1);
  EXPECT_EQ(size, kSize);
  struct Case {
    const char *name;
    bool loaded;
    std::string rom;
    bool host_tells;
    const char *says;
  };
  const Case cases[] = {
      {"no ROM loaded", false, "", true,
       "Import refused: no ROM is loaded, so the cartridge's save RAM size is not known. The current save was kept."},
      {"no save RAM", true, no_ram, true,
       "Import refused: this ROM's cartridge has no save RAM. The current save was kept."},
      {"refused by the loader", true, tiny, true,
       "Import refused: Failed to load rom: rom to small (100 bytes). The current save was kept."},
      {"the host does not tell", true, rom, false,
       "Import refused: the cartridge's save RAM size is not known. The current save was kept."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m.rom_loaded = c.loaded;
    snprintf(m.rom_path, sizeof m.rom_path, "%s", c.rom.c_str());
    m.host.sram_size = c.host_tells ? tarvex_rom_loader_sram_size : nullptr;
    int result = -1;
    EXPECT_EQ(Import(Image(3), &result), c.says);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(read_text_file(save) == Image(1));
    EXPECT_TRUE(read_text_file(save + ".bak") == Image(2));
  }
}

// While another instance owns the saves folder (the host says so), Import
// and Clear are refused with its reason and the files stay.
TEST_F(SaveRamImport, ImportAndClearWaitForTheSavesFolder) {
  static int s_asked;
  s_asked = 0;
  m.host.save_dir_claim = [](char *why, size_t cap) {
    s_asked++;
    snprintf(why, cap, "%s", "another instance is using saves/");
    return 0;
  };
  int result = -1;
  EXPECT_EQ(Import(Image(3), &result), "Import refused: another instance is using saves/. The current save was kept.");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(launcher_model_clear_sram(&m), 0);
  EXPECT_STREQ(m.error_text, "Clear refused: another instance is using saves/. The save was kept.");
  EXPECT_EQ(s_asked, 2);
  // A file that could never be imported is refused before the folder is asked for.
  EXPECT_EQ(Import("", &result), "Import refused: the chosen file holds 0 bytes, but this cartridge's save RAM is "
                                 "8192 bytes. The current save was kept.");
  EXPECT_EQ(s_asked, 2);
  EXPECT_TRUE(read_text_file(save) == Image(1));
  EXPECT_TRUE(read_text_file(save + ".bak") == Image(2));
  m.host.save_dir_claim = [](char *, size_t) { return 1; };
  EXPECT_EQ(Import(Image(3), &result), "");
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(read_text_file(save) == Image(3));
}

// A save.srm that is a link to the player's file elsewhere: Import replaces
// that file (its .bak beside it) and Clear removes it after a verified .bak;
// the link stays, even when it names a file not made yet.
TEST_F(SaveRamImport, ALinkedSaveIsWrittenThroughAndTheLinkStays) {
  ASSERT_EQ(mkdir((dir.path + "/elsewhere").c_str(), 0755), 0);
  const std::string real = dir.path + "/elsewhere/real.srm";
  ASSERT_TRUE(write_text_file(real, Image(1)));
  ASSERT_EQ(unlink(save.c_str()), 0);
  ASSERT_EQ(unlink((save + ".bak").c_str()), 0);
  ASSERT_EQ(symlink("../elsewhere/real.srm", save.c_str()), 0);
  auto is_link = [&] {
    struct stat st;
    return lstat(save.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  };
  int result = -1;
  EXPECT_EQ(Import(Image(3), &result), "");
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(is_link());
  EXPECT_TRUE(read_text_file(real) == Image(3));
  EXPECT_TRUE(read_text_file(real + ".bak") == Image(1));
  EXPECT_FALSE(file_exists(save + ".bak"));
  EXPECT_TRUE(temp_files_left(real).empty());

  EXPECT_EQ(launcher_model_clear_sram(&m), 1) << m.error_text;
  EXPECT_TRUE(is_link());
  EXPECT_FALSE(file_exists(real));
  EXPECT_TRUE(read_text_file(real + ".bak") == Image(3));
  EXPECT_FALSE(file_exists(save + ".bak"));

  // The link now names no file: an import makes it, through the link.
  EXPECT_EQ(Import(Image(4), &result), "");
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(is_link());
  EXPECT_TRUE(read_text_file(real) == Image(4));
  EXPECT_TRUE(read_text_file(real + ".bak") == Image(3));
}

TEST(LauncherPeripherals, MultitapPullsTheTabBack) {
  LauncherModel m;
  memset(&m, 0, sizeof m);
  m.profile = &kSystemProfilePsx;
  m.player_count = 8;
  launcher_model_toggle_multitap(&m);
  EXPECT_EQ(launcher_model_multitap_enabled(&m), 1);
  EXPECT_EQ(launcher_model_visible_player_count(&m), 8);
  m.config_tab = 3;
  launcher_model_toggle_multitap(&m);
  EXPECT_EQ(m.config_tab, 1);
  EXPECT_EQ(launcher_model_visible_player_count(&m), 2);
  m.profile = &kSystemProfileSnes;
  EXPECT_EQ(launcher_model_multitap_available(&m), 0);
  EXPECT_EQ(launcher_model_pak_ports(&m), 0);
}

// The multitap's analog switch is there when analog pads are possible: the
// host allows analog, or the host's default pad mode is not 2 (digital).
// The profile's own default does not decide it.
TEST(LauncherPeripherals, MultitapAnalogAvailability) {
  const struct {
    const LauncherSystemProfile *profile;
    int players;
    uint8_t analog_allowed;
    int host_mode, profile_mode;
    int available;
  } cases[] = {
      {&kSystemProfilePsx, 4, 0, 2, 0, 0},  // digital host, analog profile default
      {&kSystemProfilePsx, 4, 0, 1, 2, 1},  // analog host, digital profile default
      {&kSystemProfilePsx, 4, 0, 0, 2, 1},
      {&kSystemProfilePsx, 4, 1, 2, 2, 1},  // analog allowed
      {&kSystemProfilePsx, 2, 1, 1, 1, 0},  // no multitap with two players
      {&kSystemProfilePsx, 3, 0, 1, 1, 1},
      {&kSystemProfileSnes, 4, 1, 1, 1, 0},
  };
  for (const auto &c : cases) {
    LauncherSystemProfile profile = *c.profile;
    profile.default_pad_mode = c.profile_mode;
    LauncherModel m;
    memset(&m, 0, sizeof m);
    m.profile = &profile;
    m.player_count = c.players;
    m.analog_offered = c.analog_allowed;
    m.default_pad_mode = c.host_mode;
    m.settings.multitap_analog = 1;
    SCOPED_TRACE(testing::Message() << profile.id << ", " << c.players << " players, analog " << (int)c.analog_allowed
                                    << ", host mode " << c.host_mode << ", profile mode " << c.profile_mode);
    EXPECT_EQ(launcher_model_multitap_analog_available(&m), c.available);
    EXPECT_EQ(launcher_model_multitap_analog_enabled(&m), c.available);
    launcher_model_toggle_multitap_analog(&m);
    EXPECT_EQ(m.settings.multitap_analog, c.available ? 0 : 1);  // flipped only when available
  }
}

TEST(LauncherPeripherals, TransferPakSwitchAndSolarClamps) {
  LauncherModel m;
  memset(&m, 0, sizeof m);
  m.profile = &kSystemProfileN64;
  m.player_count = 4;
  m.accessory_port_limit = 4;
  launcher_model_set_tpak_rom(&m, 0, "pokemon.gb");
  EXPECT_EQ(m.settings.tpak_port[0], 1);
  m.settings.tpak_port[0] = 0;
  EXPECT_EQ(launcher_model_tpak_enabled(&m, 0), 1);
  launcher_model_toggle_tpak(&m, 0);
  EXPECT_EQ(m.settings.tpak_port[0], -1);
  m.offers_solar = 1;
  launcher_model_set_solar_full_sun(&m, 200);
  EXPECT_EQ(m.settings.solar_full_sun, 300);
  launcher_model_set_solar_full_sun(&m, 5000);
  EXPECT_EQ(m.settings.solar_full_sun, 1200);
  launcher_model_set_solar_zip(&m, "  12345 \t");
  EXPECT_STREQ(m.settings.solar_zip, "12345");
  EXPECT_STREQ(launcher_model_audio_device_label(&m), "(system default)");
}

// A path of exactly `length` bytes under `root` whose folders exist, so that a
// setter that writes there (a new memory card) could write it.
std::string path_of_length(const std::string &root, size_t length) {
  std::string path = root;
  while (path.size() + 1 + 200 + 1 + 8 < length) {
    path += "/" + std::string(200, 'd');
    ::mkdir(path.c_str(), 0755);
  }
  path += "/";
  return path + std::string(length - path.size(), 'f');
}

// The host's simple BIOS check: a retail BIOS to be compiled in first.
int bios_needs_rebuild(const char *, LauncherBiosCheck *out, int) {
  out->usable = 1;
  out->needs_regeneration = 1;
  return 1;
}

// Every path setter of the model at the limit (511 bytes: stored whole), one
// over and far over: refused with the reason, and nothing stored, switched or
// written; a cut path would name another file or folder.
TEST(LauncherPeripherals, PathSettersRefuseWhatDoesNotFit) {
  TempDir dir("lm_paths");
  CwdGuard cwd;
  ASSERT_EQ(chdir(dir.path.c_str()), 0);  // where bios.cfg would be written
  struct Setter {
    const char *name;
    void (*set)(LauncherModel *, const char *);
    char *(*field)(LauncherModel &);
  };
  const Setter setters[] = {
      {"memory card 1", [](LauncherModel *m, const char *p) { launcher_model_set_memcard_path(m, 0, p); },
       [](LauncherModel &m) { return m.settings.memcard_path[0]; }},
      {"memory card 2", [](LauncherModel *m, const char *p) { launcher_model_set_memcard_path(m, 1, p); },
       [](LauncherModel &m) { return m.settings.memcard_path[1]; }},
      {"new memory card", [](LauncherModel *m, const char *p) { launcher_model_new_memcard(m, 0, p); },
       [](LauncherModel &m) { return m.settings.memcard_path[0]; }},
      {"transfer pak ROM", [](LauncherModel *m, const char *p) { launcher_model_set_tpak_rom(m, 1, p); },
       [](LauncherModel &m) { return m.settings.tpak_rom_path[1]; }},
      {"transfer pak save", [](LauncherModel *m, const char *p) { launcher_model_set_tpak_save(m, 1, p); },
       [](LauncherModel &m) { return m.settings.tpak_save_path[1]; }},
      {"MSU-1 folder", [](LauncherModel *m, const char *p) { launcher_model_set_msu1_dir(m, p); },
       [](LauncherModel &m) { return m.settings.msu1_dir; }},
      {"HD pack folder", [](LauncherModel *m, const char *p) { launcher_model_set_hdpack_dir(m, p); },
       [](LauncherModel &m) { return m.settings.hd_pack_dir; }},
      {"shader", [](LauncherModel *m, const char *p) { launcher_model_set_shader_path(m, p); },
       [](LauncherModel &m) { return m.settings.shader_path; }},
      {"ROM patch", [](LauncherModel *m, const char *p) { launcher_model_set_rom_patch(m, p); },
       [](LauncherModel &m) { return m.settings.rom_patch_path; }},
      {"toolchain zip", [](LauncherModel *m, const char *p) { launcher_model_set_toolchain_zip(m, p); },
       [](LauncherModel &m) { return m.toolchain_zip; }},
      {"BIOS", [](LauncherModel *m, const char *p) { launcher_model_set_bios_path(m, p); },
       [](LauncherModel &m) { return m.settings.bios_path; }},
      // Asked for without a host check: taken as it is.
      {"BIOS asked for", [](LauncherModel *m, const char *p) { launcher_model_request_bios_path(m, p); },
       [](LauncherModel &m) { return m.settings.bios_path; }},
      // Asked for where it must be compiled in: the confirmation offers it.
      {"BIOS to confirm",
       [](LauncherModel *m, const char *p) {
         m->host.bios_check = bios_needs_rebuild;
         launcher_model_request_bios_path(m, p);
       },
       [](LauncherModel &m) { return m.bios_confirm_path; }},
  };
  for (const Setter &setter : setters) {
    for (const size_t length : {(size_t)511, (size_t)512, (size_t)4096}) {
      SCOPED_TRACE(std::string(setter.name) + ", " + std::to_string(length) + " bytes");
      LauncherModel m;
      memset(&m, 0, sizeof m);
      m.profile = &kSystemProfileN64;
      m.player_count = 4;
      m.accessory_port_limit = 4;
      m.offers_shaders = m.rom_patch_offered = m.uses_bios = 1;
      strcpy(setter.field(m), "before");
      m.memcard_fresh[0] = m.memcard_fresh[1] = 1;
      unlink("bios.cfg");
      const std::string path = path_of_length(dir.path, length);
      ASSERT_EQ(path.size(), length);
      setter.set(&m, path.c_str());
      if (length <= 511) {
        EXPECT_EQ(std::string(setter.field(m)), path);
        EXPECT_STREQ(m.error_text, "");
      } else {
        EXPECT_STREQ(setter.field(m), "before");
        EXPECT_EQ(std::string(m.error_text), "path too long (" + std::to_string(length) + " bytes, at most 511)");
        EXPECT_EQ(m.memcard_fresh[0] + m.memcard_fresh[1], 2);  // no card flag cleared
        EXPECT_EQ(m.settings.tpak_port[1], 0);                   // no pak switched on
        EXPECT_FALSE(file_exists(path));                          // no card image written
        EXPECT_EQ(m.settings.output_method, 0);                  // no shader pipeline switched on
        EXPECT_EQ(m.settings.rom_patch_enabled, 0);              // no patching switched on
        EXPECT_STREQ(m.bios_path, "");
        EXPECT_EQ(m.bios_confirm_open, 0);                       // nothing offered to confirm
        EXPECT_FALSE(file_exists("bios.cfg"));                   // no BIOS choice written
      }
    }
  }
}

TEST(LauncherPeripherals, PasswordRecordRoundTrip) {
  TempDir dir("lm_pass");
  const std::string save = dir.path + "/game.sav";
  LauncherModel m;
  memset(&m, 0, sizeof m);
  m.host.password_save = save.c_str();
  m.host.password_offset = 1;
  launcher_model_password_commit(&m, "1234-5678-1234");
  const std::vector<uint8_t> bytes = read_file_bytes(save);
  ASSERT_EQ(bytes.size(), 2048u);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(0, memcmp(bytes.data() + 1, "ZQLPASS", 8));
  EXPECT_STREQ(m.password_text, "1234-5678-1234");
  for (const char *bad : {"1234-5678-1239", "1234-5678-123", "1234-5678-12340"}) {
    launcher_model_password_commit(&m, bad);
    EXPECT_EQ(read_file_bytes(save), bytes) << bad;
  }
}

}  // namespace

namespace {

int inspect_card(const char *path, LauncherMemcardInfo *out) {
  out->ok = strstr(path, "good") != nullptr;
  out->block_used[0] = out->block_used[2] = 1;
  return 1;
}

TEST(LauncherPeripherals, ModelBuildInspectsTheCards) {
  RecompLauncherCConfig cfg = snes_config();
  cfg.memcard_inspect = inspect_card;
  LauncherSettings s{};
  strcpy(s.memcard_path[0], "good.mcr");
  s.memcard_enabled[1] = -1;
  LauncherModel m;
  build_model(&m, cfg, &s);
  EXPECT_EQ(launcher_model_memcard_blocks_used(&m, 0), 5u);
  EXPECT_EQ(m.memcard_ok[0], 1);
  EXPECT_STREQ(m.settings.memcard_path[0], "good.mcr");
  EXPECT_EQ(launcher_model_memcard_blocks_used(&m, 1), 0u);  // never counted, but the host inspects
  EXPECT_EQ(m.settings.memcard_enabled[0], 1);
  EXPECT_EQ(m.settings.memcard_enabled[1], 0);
}

}  // namespace

#include "launcher/binds/launcher_binds.h"

namespace {

TEST(LauncherPeripherals, LightGunTogglesReachTheStoreOrTheHost) {
  TempDir dir("lm_zapper");
  const std::string binds = dir.path + "/keybinds.ini";
  ASSERT_TRUE(write_text_file(binds, "[player1]\na = X\n"));
  launcher_binds_set_keybinds_path(binds.c_str());
  LauncherModel m;
  memset(&m, 0, sizeof m);
  m.zapper_enabled = 1;
  launcher_model_toggle_zapper_mouse(&m);
  EXPECT_EQ(read_text_file(binds), "[player1]\na = X\n\n[zapper]\nmouse = true\ncrosshair = false\n");
  m.host_owns_inputs = 1;
  launcher_model_toggle_zapper_crosshair(&m);
  EXPECT_EQ(m.settings.zapper_crosshair_override, 1);
  launcher_model_toggle_zapper_mouse(&m);
  EXPECT_EQ(m.settings.zapper_mouse_override, -1);
  EXPECT_EQ(read_text_file(binds), "[player1]\na = X\n\n[zapper]\nmouse = true\ncrosshair = false\n");
  launcher_binds_set_keybinds_path(nullptr);
}

}  // namespace
