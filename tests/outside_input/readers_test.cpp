// Every reader of a file from outside, given a named pipe or an endless
// device where its file belongs: each returns at once and refuses it, and
// what the player put there is left in place. Each case runs in a child
// process an alarm ends, so a reader that blocks fails instead of hanging.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/sdl_compat.h"
#include "host/test_script.h"
#include "host/config_file.h"
#include "host/host_main_internal.h"
#include "host/text_scan.h"
#include "mods/content_variant.h"
#include "mods/mod_archive.h"
#include "mods/mod_runtime.h"
#include "mods/snes_text_xlate.h"
#include "platform/platform.h"
#include "services/keybinds.h"
#include "services/rom_image_verify.h"
#include "runtime/rtl_io.h"
#include "services/save_slots.h"
#include "services/snapshot.h"
#include "support/bounded_child.h"
#include "support/test_files.h"
#include "title/host_contract.h"

namespace {

// Uses lstat, so a link is judged as itself and not by what it points to: the planted link to
// /dev/zero counts as special, as does a pipe. A regular file written in its place gives false,
// and so does a path where nothing is left, which is how a replaced or removed file shows.
bool is_special(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// One row of the table. refuses runs inside the child process, so the working directory, save root
// and globals it changes are gone before the next row starts.
struct Reader {
  const char *what;
  const char *name;  // the file it reads, inside the directory
  // True when the reader refused the file; dir is its directory.
  std::function<bool(const std::string &dir, const std::string &path)> refuses;
};

const std::string kOutsideSha(64, 'a');

// Some rows hand the reader the full path. Others pass only a folder and let the reader build the
// file name, so name must match the name that reader looks for, or the planted file is never met.
const Reader kReaders[] = {
    {"mod selection", "state.toml",
     [](const std::string &dir, const std::string &) {
       std::string error;
       // The whole message is compared, so a start that fails for another reason, such as the id
       // or the hash, does not pass as a refusal.
       return !Tarvex::mod_runtime_initialize(dir, "korvalen-usa", kOutsideSha, &error) &&
              error == "cannot read mod state " + dir + "/state.toml: not a regular file";
     }},
    {"mod manifest", "manifest.toml",
     [](const std::string &, const std::string &path) {
       Tarvex::Package pkg;
       std::string error;
       return !Tarvex::read_manifest(path, pkg, &error) && error == "cannot open manifest: " + path;
     }},
    {"mod archive", "pack.tarvexmod",
     [](const std::string &dir, const std::string &path) {
       Tarvex::Runtime rt;
       rt.root = dir + "/mods";
       std::string id, version, error;
       return !Tarvex::install_archive(rt, path, id, version, &error, false) && error == "cannot open " + path;
     }},
    {"last variant selection", "saves/variants/last-selection.txt",
     [](const std::string &dir, const std::string &) {
       char id[64];
       int profile = 0;
       return snes_variant_load_last_selection((dir + "/saves").c_str(), id, sizeof id, &profile) == 0;
     }},
    {"translation table", "table.txt",
     [](const std::string &, const std::string &path) {
       return snes_text_xlate_init_c(path.c_str(), "en") == 0 &&
              std::string(snes_text_xlate_last_error_c()) == "cannot open translation table: " + path;
     }},
    {"platform reader", "file.bin",
     [](const std::string &, const std::string &path) {
       std::vector<uint8_t> bytes;
       return !platform_read_file(path, &bytes, 1u << 20) && bytes.empty();
     }},
    {"ROM image (host)", "rom.sfc",
     [](const std::string &, const std::string &path) {
       size_t n = 0;
       return ReadWholeFile(path.c_str(), &n, kRomImageMaxFileSize) == nullptr;
     }},
    {"ROM image (launcher)", "rom.sfc",
     [](const std::string &, const std::string &path) {
       RomImage image;
       // Two entry points read the same image, and the row passes only if both refuse it.
       return rom_image_load(path.c_str(), &image) == 0 && tarvex_rom_is_readable(path.c_str()) == 0;
     }},
    {"snapshot", "save1.sav",
     [](const std::string &, const std::string &path) { return RtlLoadSnapshot(path.c_str()) == 0; }},
    {"configuration", "config.ini",
     [](const std::string &, const std::string &path) { return ParseOneConfigFile(path.c_str(), 0) == 0; }},
    {"test script", "run.script",
     [](const std::string &, const std::string &path) {
       LoadScript(path.c_str());
       // The call's outcome is judged by the script count: zero entries means nothing was taken
       // from the file.
       return script_run().g_script_count == 0;
     }},
    {"gamepad mappings", "gamecontrollerdb.txt",
     [](const std::string &, const std::string &path) { return SDL_AddGamepadMappingsFromFile(path.c_str()) < 0; }},
    {"key binds", "keybinds.ini",
     [](const std::string &dir, const std::string &path) {
       keybinds_init((dir + "/korvalen").c_str());
       return is_special(path);  // not replaced by the defaults
     }},
    {"options", "korvalen.ini",
     [](const std::string &dir, const std::string &) { return chdir(dir.c_str()) == 0 && KvlUiLoad() == 0; }},
    {"save RAM", "saves/save.srm",
     [](const std::string &dir, const std::string &path) {
       // Static because g_sram still points at the buffer after this lambda returns.
       static uint8_t sram[2048];
       g_sram = sram;
       g_sram_size = (int32_t)sizeof sram;
       // The buffer, its size and the save root are set before the read, which takes no arguments
       // and depends on them.
       RtlSetSaveRoot((dir + "/saves").c_str());
       RtlReadSram();
       return RtlWriteSram() == 0 && is_special(path);  // never written over
     }},
    // A file the program writes: the report every run leaves behind.
    {"post-mortem report", "last_run_report.json",
     [](const std::string &dir, const std::string &path) {
       // The dump is given no path, so the child first moves into the folder where the pipe or
       // link waits under the report's name.
       if (chdir(dir.c_str()) != 0) return false;
       recomp_post_mortem_dump("atexit", nullptr);
       return is_special(path);  // not written into, not replaced
     }},
};

TEST(OutsideReaders, PipesAndDevicesAreRefusedWithoutWaiting) {
  const char *const kinds[] = {"named pipe", "endless device"};
  for (const char *kind : kinds) {
    for (const Reader &r : kReaders) {
      SCOPED_TRACE(std::string(r.what) + ", given: " + kind);
      TempDir tmp("outside_input");
      ASSERT_FALSE(tmp.path.empty());
      const std::string path = tmp.path + "/" + r.name;
      std::error_code made;
      // Names such as "saves/save.srm" need their parent folder first. The error_code overload
      // reports a failure as a value, and a folder that already exists is no error.
      std::filesystem::create_directories(std::filesystem::path(path).parent_path(), made);
      ASSERT_FALSE(made) << made.message();
      // Compares pointers, not text; this holds because kind is copied straight from the kinds
      // array.
      if (kind == kinds[0]) {
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      } else {
        // A link stands in for the device, since making a device node normally needs privileges. A
        // reader that opens the path through the link gets a stream of zeros with no end.
        ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
      }
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      const int rc = run_in_bounded_child([&] { return r.refuses(tmp.path, path) ? 0 : 1; });
      testing::internal::GetCapturedStdout();
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(rc, 0) << "exit code (128 + 14: it blocked or kept reading)";
      // Checked again in the parent once the child has ended, which covers the rows that do not
      // look at the file themselves.
      EXPECT_TRUE(is_special(path));
    }
  }
}

// Files far past any real one of their kind, sparse so they cost no disk:
// refused by their cap at once, with the file and the cap named, and left
// as they are.
TEST(OutsideReaders, OversizedModFilesAreRefusedByTheirCap) {
  struct Oversized {
    const char *what, *name, *cap;
    // Returns the reader's error, or an empty string if it accepted the file. The empty string
    // contains neither path nor cap, so acceptance fails the check below.
    std::function<std::string(const std::string &dir, const std::string &path)> error_of;
  };
  const Oversized cases[] = {
      {"mod selection", "state.toml", "16 MiB",
       [](const std::string &dir, const std::string &) {
         std::string error;
         return Tarvex::mod_runtime_initialize(dir, "korvalen-usa", kOutsideSha, &error) ? std::string() : error;
       }},
      {"mod manifest", "manifest.toml", "16 MiB",
       [](const std::string &, const std::string &path) {
         Tarvex::Package pkg;
         std::string error;
         return Tarvex::read_manifest(path, pkg, &error) ? std::string() : error;
       }},
      {"translation table", "table.txt", "64 MiB",
       [](const std::string &, const std::string &path) {
         return snes_text_xlate_init_c(path.c_str(), "en") ? std::string() : std::string(snes_text_xlate_last_error_c());
       }},
  };
  // The cast comes before the shift, since 2 << 30 is 2147483648, one more than a 32-bit int
  // holds. That is 128 times the 16 MiB cap and 32 times the 64 MiB one.
  const off_t kSize = (off_t)2 << 30;
  for (const Oversized &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp("outside_input");
    const std::string path = tmp.path + "/" + c.name;
    ASSERT_TRUE(write_text_file(path, "format_version = 1\n"));
    // Growing the file keeps the text line at its start and leaves a hole after it that reads as
    // zeros.
    ASSERT_EQ(truncate(path.c_str(), kSize), 0);
    testing::internal::CaptureStderr();
    const int rc = run_in_bounded_child([&] {
      const std::string error = c.error_of(tmp.path, path);
      // Both parts are required: a plain "cannot open" message would name the path but not the
      // cap.
      const bool named = error.find(path) != std::string::npos && error.find(c.cap) != std::string::npos;
      // Only an exit code comes back from the child, so the actual message travels through the
      // captured stderr and is shown if the check on rc fails.
      if (!named) fprintf(stderr, "error: '%s'\n", error.c_str());
      return named ? 0 : 1;
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 0) << err;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, kSize);
    EXPECT_TRUE(S_ISREG(st.st_mode));
  }
}

}  // namespace
