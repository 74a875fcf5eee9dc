// Installing .tarvexmod archives: one case per refusal text (archives made
// by the raw builder with broken headers), each leaving nothing behind under
// the mods root; safe member names; the end-record search and the entry
// limit; and a good archive landing where its normalised names point.
//
// Sections, in file order: Installs cut short; A second start beside a live
// install, and removals cut short; A scan beside a live replace.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "mods/mod_archive.h"
#include "mods/mod_provider.h"
#include "platform/platform.h"
#include "support/read_only_folder.h"
#include "mods_fixture.h"
#include "support/bounded_child.h"
#include "zip_builder.h"

using namespace Tarvex;
namespace fs = std::filesystem;

namespace {

const std::string kManifest = manifest_head("demo.pack", "1.0.0");

RawEntry manifest_entry() { return deflated_entry("manifest.toml", bytes_of(kManifest)); }

// A method-8 entry carrying the given DEFLATE stream for the plain bytes.
RawEntry deflate_stream_entry(const std::string &name, const std::vector<uint8_t> &plain, const std::vector<uint8_t> &stream) {
  RawEntry e = stored_entry(name, plain);
  e.method = 8;
  e.payload = stream;
  return e;
}

// A dynamic block whose code-length code gives three symbols one bit each.
std::vector<uint8_t> over_subscribed_stream() {
  BitWriter w = dynamic_header(0, 0, {1, 1, 1, 0});
  w.put(0, 32);
  return w.bytes;
}

// A fixed block: 'a', then a copy of 3 from distance 2 with one byte out.
std::vector<uint8_t> distance_past_output_stream() {
  BitWriter w;
  w.put(1, 1);
  w.put(1, 2);
  fixed_literal(w, 'a');
  fixed_literal(w, 257);
  w.code(1, 5);
  fixed_literal(w, 256);
  return w.bytes;
}

// A dynamic block whose first code length is a repeat (16) of nothing.
std::vector<uint8_t> repeat_first_stream() {
  std::vector<uint32_t> c;
  BitWriter w = two_symbol_header(16, 1, c);
  w.code(c[16], 1);
  w.put(0, 2);
  w.put(0, 32);
  return w.bytes;
}

RawArchive with_manifest(std::vector<RawEntry> more) {
  RawArchive a;
  a.entries.push_back(manifest_entry());
  for (RawEntry &e : more) a.entries.push_back(e);
  return a;
}

// Everything under the root that is neither packages/ nor in it.
std::vector<std::string> leftovers(const std::string &root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (name.rfind(".staging-", 0) == 0 || name.rfind(".incoming-", 0) == 0 || name.rfind(".replaced-", 0) == 0 ||
        name.rfind(".removing-", 0) == 0)
      out.push_back(it->path().string());
  }
  return out;
}

// Sets a 16- or 32-bit field of the local header of entry `index`, the
// headers lying one after another from the start of the archive.
std::vector<uint8_t> with_local_field(std::vector<uint8_t> zip, size_t index, size_t field, uint32_t value, int width) {
  size_t at = 0;
  auto le = [&](size_t p, int w) {
    uint32_t v = 0;
    for (int i = 0; i < w; i++) v |= (uint32_t)zip[p + i] << (8 * i);
    return v;
  };
  for (size_t i = 0; i < index; i++) at += 30 + le(at + 26, 2) + le(at + 28, 2) + le(at + 18, 4);
  for (int i = 0; i < width; i++) zip[at + field + i] = (uint8_t)(value >> (8 * i));
  return zip;
}

// The archive with a ZIP64 end record and its locator put right before the
// classic end record (which keeps its sound values, the end record of a
// ZIP with no comment being its last 22 bytes).
std::vector<uint8_t> with_zip64_records(std::vector<uint8_t> zip) {
  const size_t end = zip.size() - 22;
  auto le = [](std::vector<uint8_t> &o, uint64_t v, int width) {
    for (int i = 0; i < width; i++) o.push_back((uint8_t)(v >> (8 * i)));
  };
  const uint64_t entries = zip[end + 10] | (uint64_t)zip[end + 11] << 8;
  uint64_t dir_size = 0, dir_offset = 0;
  for (int i = 0; i < 4; i++) {
    dir_size |= (uint64_t)zip[end + 12 + i] << (8 * i);
    dir_offset |= (uint64_t)zip[end + 16 + i] << (8 * i);
  }
  std::vector<uint8_t> records;
  le(records, 0x06064B50, 4);  // ZIP64 end of central directory record
  le(records, 44, 8);
  le(records, 45, 2);
  le(records, 45, 2);
  le(records, 0, 4);
  le(records, 0, 4);
  le(records, entries, 8);
  le(records, entries, 8);
  le(records, dir_size, 8);
  le(records, dir_offset, 8);
  le(records, 0x07064B50, 4);  // its locator
  le(records, 0, 4);
  le(records, end, 8);
  le(records, 1, 4);
  zip.insert(zip.begin() + (long)end, records.begin(), records.end());
  return zip;
}

// The overlapping form: entry "a" carries the local header and data of "b"
// as its own data, so one stream is read by both.
std::vector<uint8_t> overlapping_archive() {
  const std::vector<uint8_t> inner(1000, 'z');
  std::vector<uint8_t> b_record = build_zip(RawArchive{{stored_entry("b", inner)}});
  b_record.resize(30 + 1 + inner.size());
  RawEntry b = stored_entry("b", inner);
  b.local_offset = 30 + 1;  // inside a's data
  return build_zip(RawArchive{{stored_entry("a", b_record), b, manifest_entry()}});
}

class Archive : public testing::Test {
 protected:
  void SetUp() override {
    state() = Runtime{};
    rt().root = mods.root();
  }
  void TearDown() override { state() = Runtime{}; }
  Runtime &rt() { return state(); }
  std::string write(const std::vector<uint8_t> &bytes, const std::string &name = "pack.tarvexmod") {
    return mods.file(name, bytes);
  }
  bool install(const std::string &path, std::string &error, bool replace = false) {
    std::string id, version;
    error.clear();
    return install_archive(rt(), path, id, version, &error, replace);
  }
  ModsRoot mods;
};

TEST(ArchiveNames, SafeNames) {
  for (const char *ok : {"a", "a/b", "sub/file.bin", "a/../b", "a/./b", "a//b", "1:y", "a/c:d", "é.txt"})
    EXPECT_TRUE(safe_archive_name(ok)) << ok;
  const std::string dotdot_nul("..\0/x", 5), inner_nul("a\0b", 3);
  for (const std::string &bad : {std::string(), std::string("/abs"), std::string("\\abs"), std::string("C:x"),
                                 std::string("c:/x"), std::string("../x"), std::string("a/../../x"), std::string("."),
                                 std::string(".."), std::string("a/."), std::string("a/.."), std::string("a/b/.."),
                                 std::string("a/"), dotdot_nul, inner_nul, std::string("a\tb"), std::string(513, 'a')})
    EXPECT_FALSE(safe_archive_name(bad)) << bad;
  EXPECT_TRUE(safe_archive_name(std::string(512, 'a')));
  EXPECT_EQ(normal_archive_name("a/../b"), "b");
  EXPECT_EQ(normal_archive_name("x/./y//z"), "x/y/z");
}

TEST_F(Archive, EveryRefusalTextLeavesNothingBehind) {
  const std::vector<uint8_t> data = bytes_of("payload bytes payload bytes");
  auto archive = [](RawArchive a) { return build_zip(a); };
  struct Case {
    const char *what;
    std::function<std::vector<uint8_t>()> bytes;
    std::string expected;  // exact, or a prefix when it ends with ": "
    std::function<void()> prepare = nullptr;
    const char *file = "pack.tarvexmod";
    bool absent = false;  // the archive file is not written
  };
  const std::string missing = mods.dir.path + "/missing.tarvexmod";
  std::vector<Case> cases = {
      {"wrong extension", [&] { return archive(with_manifest({})); }, "SNES mod archives must use the .tarvexmod extension",
       nullptr, "pack.zip"},
      {"extension in capitals", [&] { return archive(with_manifest({})); },
       "SNES mod archives must use the .tarvexmod extension", nullptr, "pack.TARVEXMOD"},
      {"missing archive", nullptr, "cannot open " + missing, nullptr, "missing.tarvexmod", true},
      {"short file", [&] { return std::vector<uint8_t>(21, 0); }, "not a ZIP archive"},
      {"no end record", [&] { return std::vector<uint8_t>(300, 'x'); }, "ZIP end record is missing"},
      {"end record behind a comment over 65535 bytes",
       [&] {
         RawArchive a = with_manifest({});
         a.trailer.assign(65536, 'c');
         return archive(a);
       },
       "ZIP end record is missing"},
      {"4097 entries",
       [&] {
         RawArchive a = with_manifest({});
         a.count = 4097;
         return archive(a);
       },
       "ZIP central directory is invalid"},
      {"directory past the end",
       [&] {
         RawArchive a = with_manifest({});
         a.dir_size = 100000;
         return archive(a);
       },
       "ZIP central directory is invalid"},
      {"ZIP64 end record fields",
       [&] {
         RawArchive a = with_manifest({});
         a.count = 0xFFFF;
         a.dir_offset = 0xFFFFFFFF;
         a.dir_size = 0xFFFFFFFF;
         return archive(a);
       },
       "ZIP64 archives are not supported"},
      {"ZIP64 directory offset alone",
       [&] {
         RawArchive a = with_manifest({});
         a.dir_offset = 0xFFFFFFFF;
         return archive(a);
       },
       "ZIP64 archives are not supported"},
      {"ZIP64 records before a sound end record", [&] { return with_zip64_records(archive(with_manifest({stored_entry("x", data)}))); },
       "ZIP64 archives are not supported"},
      {"central magic",
       [&] {
         RawArchive a = with_manifest({stored_entry("x", data)});
         a.entries[1].central_magic = 0x02014B51;
         return archive(a);
       },
       "ZIP entry record is invalid"},
      {"entry count beyond the directory",
       [&] {
         RawArchive a = with_manifest({});
         a.count = 2;
         return archive(a);
       },
       "ZIP entry record is invalid"},
      {"encrypted",
       [&] {
         RawArchive a = with_manifest({stored_entry("x", data)});
         a.entries[1].flags = 1;
         return archive(a);
       },
       "encrypted ZIP entries are not supported"},
      {"bzip2 method",
       [&] {
         RawArchive a = with_manifest({stored_entry("x", data)});
         a.entries[1].method = 12;
         return archive(a);
       },
       "ZIP compression method is not supported"},
      {"name past the end",
       [&] {
         RawArchive a = with_manifest({stored_entry("x", data)});
         a.entries[1].name_length = 60000;
         return archive(a);
       },
       "ZIP entry name is truncated"},
      {"parent step", [&] { return archive(with_manifest({stored_entry("../evil", data)})); }, "unsafe ZIP path: ../evil"},
      {"absolute", [&] { return archive(with_manifest({stored_entry("/etc/evil", data)})); }, "unsafe ZIP path: /etc/evil"},
      {"backslash absolute", [&] { return archive(with_manifest({stored_entry("\\evil", data)})); }, "unsafe ZIP path: /evil"},
      {"drive letter", [&] { return archive(with_manifest({stored_entry("C:evil", data)})); }, "unsafe ZIP path: C:evil"},
      {"backslash climb", [&] { return archive(with_manifest({stored_entry("a\\..\\..\\evil", data)})); },
       "unsafe ZIP path: a/../../evil"},
      {"trailing dot element", [&] { return archive(with_manifest({stored_entry("a/.", data)})); }, "unsafe ZIP path: a/."},
      {"NUL inside a parent step", [&] { return archive(with_manifest({stored_entry(std::string("..\0/x", 5), data)})); },
       "unsafe ZIP path: ..?/x"},
      {"expanded past 256 MiB",
       [&] {
         RawArchive a = with_manifest({stored_entry("big", data), stored_entry("big2", data)});
         a.entries[1].uncompressed_size = 0x80000000u;
         a.entries[2].uncompressed_size = 0x80000000u;
         return archive(a);
       },
       "expanded archive exceeds the size limit"},
      {"ZIP64 entry sizes",
       [&] {
         RawArchive a = with_manifest({stored_entry("big", data)});
         a.entries[1].compressed_size = a.entries[1].uncompressed_size = 0xFFFFFFFF;
         return archive(a);
       },
       "ZIP64 archives are not supported"},
      {"ZIP64 entry offset",
       [&] {
         RawArchive a = with_manifest({stored_entry("x", data)});
         a.entries[1].local_offset = 0xFFFFFFFF;
         return archive(a);
       },
       "ZIP64 archives are not supported"},
      {"ZIP64 sizes in a local header only",
       [&] {
         std::vector<uint8_t> zip = archive(with_manifest({stored_entry("x", data)}));
         zip = with_local_field(zip, 1, 18, 0xFFFFFFFF, 4);
         return with_local_field(zip, 1, 22, 0xFFFFFFFF, 4);
       },
       "ZIP64 archives are not supported"},
      // The staging folder is gone when the player reads this: the archive is named.
      {"manifest above 16 MiB",
       [&] {
         return archive(RawArchive{{deflated_entry("manifest.toml", std::vector<uint8_t>((16u << 20) + 1, ' '))}});
       },
       "the manifest.toml in " + mods.dir.path + "/pack.tarvexmod is larger than 16 MiB"},
      {"manifest only in a sub-folder", [&] { return archive(RawArchive{{stored_entry("sub/manifest.toml", bytes_of(kManifest))}}); },
       "archive has no root manifest.toml"},
      {"manifest as a directory entry", [&] { return archive(RawArchive{{directory_entry("manifest.toml/")}}); },
       "archive has no root manifest.toml"},
      {"no entries", [&] { return archive(RawArchive{}); }, "archive has no root manifest.toml"},
      {"mods root is a file", [&] { return archive(with_manifest({})); }, "cannot create staging directory: ",
       [&] { write_text_file(mods.root(), "not a directory"); }},
      {"directory entry over a file",
       [&] { return archive(with_manifest({stored_entry("a", data), directory_entry("a/")})); },
       "cannot create archive directory: "},
      {"local magic",
       [&] {
         RawArchive a = with_manifest({stored_entry("x", data)});
         a.entries[1].local_magic = 0;
         return archive(a);
       },
       "ZIP local entry is invalid"},
      {"local header past the end",
       [&] {
         RawArchive a = with_manifest({stored_entry("x", data)});
         a.entries[1].local_offset = 0xFFFFFFF0u;
         return archive(a);
       },
       "ZIP local entry is invalid"},
      {"payload past the end",
       [&] {
         RawArchive a = with_manifest({stored_entry("x", data)});
         a.entries[1].compressed_size = a.entries[1].uncompressed_size = 100000;
         return archive(a);
       },
       "ZIP entry payload is invalid"},
      {"stored sizes differ",
       [&] {
         RawArchive a = with_manifest({stored_entry("x", data)});
         a.entries[1].uncompressed_size = 3;
         return archive(a);
       },
       "stored ZIP entry has inconsistent size"},
      {"inflated size differs",
       [&] {
         RawArchive a = with_manifest({deflated_entry("x", data)});
         a.entries[1].uncompressed_size = (uint32_t)data.size() - 1;
         return archive(a);
       },
       "cannot inflate ZIP entry: x"},
      {"not a DEFLATE stream",
       [&] {
         RawArchive a = with_manifest({deflated_entry("x", data)});
         a.entries[1].payload.assign(a.entries[1].payload.size(), 0xFF);
         return archive(a);
       },
       "cannot inflate ZIP entry: x"},
      {"over-subscribed code",
       [&] { return archive(with_manifest({deflate_stream_entry("x", data, over_subscribed_stream())})); },
       "cannot inflate ZIP entry: x"},
      {"distance past the output",
       [&] { return archive(with_manifest({deflate_stream_entry("x", bytes_of("aaaa"), distance_past_output_stream())})); },
       "cannot inflate ZIP entry: x"},
      {"repeat (16) as the first code length",
       [&] { return archive(with_manifest({deflate_stream_entry("x", data, repeat_first_stream())})); },
       "cannot inflate ZIP entry: x"},
      {"checksum",
       [&] {
         RawArchive a = with_manifest({stored_entry("x", data)});
         a.entries[1].crc = 1234;
         return archive(a);
       },
       "ZIP entry checksum failed: x"},
      {"file entry under a file", [&] { return archive(with_manifest({stored_entry("a", data), stored_entry("a/b", data)})); },
       "cannot create archive parent directory: "},
      {"file entry over a directory",
       [&] { return archive(with_manifest({directory_entry("d/"), stored_entry("d", data)})); },
       "cannot extract archive entry: d: "},
      {"bad manifest",
       [&] { return archive(RawArchive{{stored_entry("manifest.toml", bytes_of("id = \"demo.pack\"\n"))}}); },
       "manifest is missing required package fields"},
      {"version climbing out of packages",
       [&] {
         return archive(RawArchive{{stored_entry("manifest.toml", bytes_of(manifest_head("demo.pack", "../../evil")))}});
       },
       "manifest has an invalid version"},
      {"already installed", [&] { return archive(with_manifest({})); }, "demo.pack 1.0.0 is already installed",
       [&] { mods.add("demo.pack", "1.0.0", kManifest); }},
      {"package folder is a file", [&] { return archive(with_manifest({})); }, "cannot publish installed package: ",
       [&] {
         fs::create_directories(mods.root() + "/packages");
         write_text_file(mods.root() + "/packages/demo.pack", "x");
       }},
      {"two manifests",
       [&] {
         return archive(RawArchive{{stored_entry("manifest.toml", bytes_of(kManifest)),
                                    stored_entry("manifest.toml", bytes_of(manifest_head("other.pack", "1.0.0")))}});
       },
       "ZIP entry name appears twice: manifest.toml"},
      {"a manifest by another path",
       [&] { return archive(with_manifest({stored_entry("x/../manifest.toml", bytes_of(manifest_head("other.pack")))})); },
       "ZIP entry name appears twice: x/../manifest.toml"},
      {"a file twice", [&] { return archive(with_manifest({stored_entry("d/f", data), deflated_entry("d/f", data)})); },
       "ZIP entry name appears twice: d/f"},
      {"a folder twice", [&] { return archive(with_manifest({directory_entry("d/"), directory_entry("d/")})); },
       "ZIP entry name appears twice: d"},
      {"names that differ only in case",
       [&] { return archive(with_manifest({stored_entry("Sub/Readme.txt", data), stored_entry("sub/README.txt", data)})); },
       "ZIP entry names differ only in case: Sub/Readme.txt and sub/README.txt"},
      {"local header names another file",
       [&] { return with_local_field(archive(with_manifest({stored_entry("x", data)})), 1, 30, 'y', 1); },
       "ZIP local header disagrees with the central directory: x"},
      {"local header gives another method",
       [&] { return with_local_field(archive(with_manifest({stored_entry("x", data)})), 1, 8, 8, 2); },
       "ZIP local header disagrees with the central directory: x"},
      {"local header gives another size",
       [&] { return with_local_field(archive(with_manifest({stored_entry("x", data)})), 1, 22, 5, 4); },
       "ZIP local header disagrees with the central directory: x"},
      {"end record one entry short",
       [&] {
         RawArchive a = with_manifest({stored_entry("x", data)});
         a.count = 1;
         return archive(a);
       },
       "ZIP entry count disagrees with the central directory"},
      {"entries over one stream", [&] { return overlapping_archive(); }, "ZIP entries overlap: a"},
      {"engine-owned id",
       [&] {
         return archive(RawArchive{{stored_entry("manifest.toml", bytes_of(manifest_head(kBuiltinPackageId, "1.0.0")))}});
       },
       "Coverage Capture is an engine-owned mod; it cannot be replaced by a package."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(mods.root());
    if (c.prepare) c.prepare();
    const std::string path = c.absent ? mods.dir.path + "/" + c.file : write(c.bytes(), c.file);
    if (c.absent) {
      ASSERT_FALSE(fs::exists(path));
    }
    std::string error;
    EXPECT_FALSE(install(path, error));
    if (c.expected.size() > 2 && c.expected.compare(c.expected.size() - 2, 2, ": ") == 0) {
      EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
      EXPECT_GT(error.size(), c.expected.size()) << "the system's text follows";
    } else {
      EXPECT_EQ(error, c.expected);
    }
    EXPECT_TRUE(leftovers(mods.root()).empty());
    EXPECT_FALSE(fs::exists(mods.dir.path + "/evil"));
    EXPECT_FALSE(fs::exists(mods.root() + "/evil"));
    EXPECT_FALSE(fs::exists("/etc/evil"));
    if (c.prepare == nullptr) {
      EXPECT_FALSE(fs::exists(mods.root() + "/packages/demo.pack/1.0.0"));
    }
  }
}

TEST_F(Archive, ReplacingRefusedWhenTheOldVersionCannotMove) {
  mods.add("demo.pack", "1.0.0", kManifest);
  const std::string archive = write(build_zip(with_manifest({})));
  std::string error;
  {
    // Read-only for the superuser too: a read-only mount of the folder, or
    // an unprivileged user.
    ReadOnlyFolder read_only(mods.root() + "/packages/demo.pack", mods.dir.path);
    if (!read_only.ready()) GTEST_SKIP() << "the package folder cannot be made read-only: " << read_only.reason();
    EXPECT_FALSE(install(archive, error, true)) << "read-only by " << read_only.how();
  }
  EXPECT_EQ(error.rfind("cannot replace the installed package: ", 0), 0u) << error;
  EXPECT_TRUE(fs::exists(mods.root() + "/packages/demo.pack/1.0.0/manifest.toml"));
  EXPECT_TRUE(leftovers(mods.root()).empty());
}

// The same refusal for any user: the package folder is a link up the tree,
// so the installed version holds the mods root, and no rename moves a
// directory into itself.
TEST_F(Archive, ReplacingRefusedWhenTheOldVersionHoldsTheRoot) {
  const std::string old = mods.dir.path + "/tree/1.0.0", root = old + "/mods";
  fs::create_directories(root + "/packages");
  ASSERT_TRUE(write_text_file(old + "/manifest.toml", kManifest));
  fs::create_directory_symlink(mods.dir.path + "/tree", root + "/packages/demo.pack");
  rt().root = root;
  std::string error;
  EXPECT_FALSE(install(write(build_zip(with_manifest({stored_entry("new.txt", bytes_of("new"))}))), error, true));
  EXPECT_EQ(error.rfind("cannot replace the installed package: ", 0), 0u) << error;
  EXPECT_GT(error.size(), std::string("cannot replace the installed package: ").size()) << "the system's text follows";
  EXPECT_EQ(read_text_file(root + "/packages/demo.pack/1.0.0/manifest.toml"), kManifest);
  EXPECT_FALSE(fs::exists(old + "/new.txt"));
  EXPECT_TRUE(fs::is_symlink(root + "/packages/demo.pack"));
  EXPECT_TRUE(leftovers(root).empty());
}

TEST_F(Archive, GoodArchiveLandsWhereItsNamesPoint) {
  const std::vector<uint8_t> big(70000, 0x5A);
  RawArchive a = with_manifest({deflated_entry("sub\\deep\\file.bin", big, 9), stored_entry("x/../top.txt", bytes_of("top")),
                                directory_entry("empty/"), stored_entry("zero", {})});
  a.comment.assign(100, 'c');  // the backward search finds the end record
  std::string id, version, error;
  ASSERT_TRUE(install_archive(rt(), write(build_zip(a)), id, version, &error, false)) << error;
  EXPECT_EQ(id, "demo.pack");
  EXPECT_EQ(version, "1.0.0");
  const std::string dir = mods.root() + "/packages/demo.pack/1.0.0";
  EXPECT_EQ(read_text_file(dir + "/manifest.toml"), kManifest);
  EXPECT_EQ(read_file_bytes(dir + "/sub/deep/file.bin"), big);
  EXPECT_EQ(read_text_file(dir + "/top.txt"), "top");
  EXPECT_FALSE(fs::exists(dir + "/x"));
  EXPECT_TRUE(fs::is_directory(dir + "/empty"));
  EXPECT_EQ(fs::file_size(dir + "/zero"), 0u);
  EXPECT_TRUE(leftovers(mods.root()).empty());
  // The installer does not touch the catalog; its callers rescan.
  EXPECT_TRUE(rt().packages.empty());
  // Replacing swaps the whole tree.
  RawArchive b = with_manifest({stored_entry("new.txt", bytes_of("new"))});
  ASSERT_TRUE(install_archive(rt(), write(build_zip(b), "b.tarvexmod"), id, version, &error, true)) << error;
  EXPECT_TRUE(fs::exists(dir + "/new.txt"));
  EXPECT_FALSE(fs::exists(dir + "/top.txt"));
  EXPECT_TRUE(leftovers(mods.root()).empty());
}

TEST_F(Archive, EntryCountLimit) {
  RawArchive a = with_manifest({});
  for (int i = 1; i < 4096; i++) a.entries.push_back(directory_entry("d/" + std::to_string(i) + "/"));
  std::string error;
  EXPECT_TRUE(install(write(build_zip(a)), error)) << error;
  fs::remove_all(mods.root());
  a.entries.push_back(directory_entry("one-more/"));
  EXPECT_FALSE(install(write(build_zip(a)), error));
  EXPECT_EQ(error, "ZIP central directory is invalid");
}

// ---- Installs cut short ----

// The step at which the child process is killed, counted from 1.
int g_archive_kill_at = 0, g_archive_steps_seen = 0;

void archive_kill_at_step(InstallStep, const fs::path &) {
  if (++g_archive_steps_seen == g_archive_kill_at) kill(getpid(), SIGKILL);
}

// A kill before each step that changes the disk (each rename, each removal,
// each folder and file made), in a child process; the next start must list
// the package whole, old or new, with no hidden folder left. A plain install
// cut short leaves the package absent or whole.
TEST_F(Archive, AKillAtAnyStepLeavesThePackageWholeAtTheNextStart) {
  const std::string dir = mods.root() + "/packages/demo.pack/1.0.0";
  const std::string older = write(
      build_zip(with_manifest({stored_entry("which.txt", bytes_of("old")), stored_entry("sub/old.bin", bytes_of("o"))})),
      "old.tarvexmod");
  const std::string newer = write(
      build_zip(with_manifest({stored_entry("which.txt", bytes_of("new")), deflated_entry("sub/new.bin", bytes_of("n"))})),
      "new.tarvexmod");
  for (const bool replace : {false, true}) {
    int kills = 0;
    for (int k = 1;; k++) {
      SCOPED_TRACE(std::string(replace ? "replace" : "install") + ", killed at step " + std::to_string(k));
      ASSERT_LT(k, 100);
      fs::remove_all(mods.root());
      std::string error;
      if (replace) {
        ASSERT_TRUE(install(older, error)) << error;
      }
      g_archive_kill_at = k;
      g_archive_steps_seen = 0;
      const int rc = run_in_bounded_child([&] {
        set_install_step_hook(archive_kill_at_step);
        std::string e;
        return install(newer, e, replace) ? 0 : 1;
      });
      ASSERT_TRUE(rc == 0 || rc == 128 + SIGKILL) << rc;
      ASSERT_TRUE(mod_runtime_initialize(mods.root(), kGameId, target_sha256(), &error)) << error;
      const auto it = state().packages.find("demo.pack");
      const bool listed = it != state().packages.end() && it->second.count("1.0.0") == 1;
      if (replace || rc == 0) {
        EXPECT_TRUE(listed);
      }
      if (listed) {
        const std::string which = read_text_file(dir + "/which.txt");
        EXPECT_TRUE(which == "old" || which == "new") << which;
        EXPECT_EQ(fs::exists(dir + "/sub/old.bin"), which == "old");
        EXPECT_EQ(fs::exists(dir + "/sub/new.bin"), which == "new");
        EXPECT_EQ(read_text_file(dir + "/manifest.toml"), kManifest);
        if (rc == 0) {
          EXPECT_EQ(which, "new");
        }
      } else {
        EXPECT_FALSE(fs::exists(dir));
      }
      EXPECT_TRUE(leftovers(mods.root()).empty());
      if (rc == 0) break;
      kills++;
    }
    EXPECT_GE(kills, replace ? 8 : 4) << "every step was reached";
  }
}

// A write that fails past a size limit, as on a full disk: the refusal
// names the entry and gives the system's reason.
TEST_F(Archive, AFailedWriteNamesTheEntryAndTheReason) {
  const std::string path = write(build_zip(with_manifest({stored_entry("d/f20", std::vector<uint8_t>(4096, 'b'))})));
  const int rc = run_in_bounded_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {1024, 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    std::string error;
    if (install(path, error)) return 11;
    return error == "cannot extract archive entry: d/f20: File too large" ? 0 : 12;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(leftovers(mods.root()).empty());
}

// What an earlier build left: a replaced version named only by its number
// whose place is empty goes back; an empty one, a staging folder, an
// incoming archive and a version moved out for removal go.
TEST_F(Archive, TheScanPutsBackAVersionLeftAside) {
  const std::string aside = mods.root() + "/.replaced-123";
  fs::create_directories(aside + "/sub");
  ASSERT_TRUE(write_text_file(aside + "/manifest.toml", kManifest));
  ASSERT_TRUE(write_text_file(aside + "/sub/data.bin", "kept"));
  fs::create_directories(mods.root() + "/.replaced-124");
  fs::create_directories(mods.root() + "/.removing-127-demo.pack@0.9/sub");
  ASSERT_TRUE(write_text_file(mods.root() + "/.removing-127-demo.pack@0.9/sub/data.bin", "going"));
  fs::create_directories(mods.root() + "/.staging-125/d");
  ASSERT_TRUE(write_text_file(mods.root() + "/.staging-125/d/f", "half"));
  ASSERT_TRUE(write_text_file(mods.root() + "/.incoming-126.tarvexmod", "PK"));
  std::string error;
  ASSERT_TRUE(mod_runtime_initialize(mods.root(), kGameId, target_sha256(), &error)) << error;
  EXPECT_EQ(state().packages.count("demo.pack"), 1u);
  EXPECT_EQ(read_text_file(mods.root() + "/packages/demo.pack/1.0.0/sub/data.bin"), "kept");
  EXPECT_TRUE(leftovers(mods.root()).empty());
}

// ---- A second start beside a live install, and removals cut short ----

// The files under a directory, by name relative to it, with their bytes.
std::map<std::string, std::string> tree_files(const std::string &dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file()) out[fs::relative(it->path(), dir).string()] = read_text_file(it->path().string());
  return out;
}

// The scan's wait for the root's lock for a scope.
struct ScanWait {
  explicit ScanWait(int ms) { set_scan_lock_wait_ms(ms); }
  ~ScanWait() { set_scan_lock_wait_ms(kScanLockWaitMs); }
};

// The step at which the install waits (counted from 1): it tells the test
// through one pipe and goes on when the test writes to the other.
int g_pause_at = 0, g_pause_steps = 0, g_paused_fd = -1, g_resume_fd = -1;

void pause_at_step(InstallStep, const fs::path &) {
  if (++g_pause_steps != g_pause_at) return;
  char c = 'p';
  if (write(g_paused_fd, &c, 1) != 1) _exit(20);
  if (read(g_resume_fd, &c, 1) != 1) _exit(21);
}

// One start installs an archive of 25 files whose manifest comes last and
// waits at a step (each step in turn, before each entry, rename and
// removal); meanwhile a second start (this process) initialises the
// runtime over the same root, then the first goes on. What the second saw,
// and what the next start lists, is the old version or the new one whole,
// or nothing; never part of one.
TEST_F(Archive, ASecondStartBesideALiveInstallSeesItWholeOrNotAtAll) {
  const std::string dir = mods.root() + "/packages/demo.pack/1.0.0";
  RawArchive fresh;
  std::map<std::string, std::string> new_files;
  for (int i = 0; i < 24; i++) {
    const std::string name = "f/" + std::to_string(i / 8) + "/" + std::to_string(i) + ".txt";
    const std::string text = "new " + std::to_string(i);
    fresh.entries.push_back(i % 2 ? deflated_entry(name, bytes_of(text)) : stored_entry(name, bytes_of(text)));
    new_files[name] = text;
  }
  fresh.entries.push_back(manifest_entry());
  new_files["manifest.toml"] = kManifest;
  const std::string newer = write(build_zip(fresh), "new.tarvexmod");
  const std::string older =
      write(build_zip(with_manifest({stored_entry("which.txt", bytes_of("old")), stored_entry("sub/old.bin", bytes_of("o"))})),
            "old.tarvexmod");
  const std::map<std::string, std::string> old_files = {
      {"manifest.toml", kManifest}, {"which.txt", "old"}, {"sub/old.bin", "o"}};
  // Read where the listed version lies: between a replace's two renames
  // that is the folder the old one was moved to.
  auto whole = [&](bool replace) {
    const auto it = state().packages.find("demo.pack");
    const bool listed = it != state().packages.end() && it->second.count("1.0.0") == 1;
    if (!listed) return std::string(fs::exists(dir) ? "unlisted but present" : "none");
    const auto files = tree_files(it->second.at("1.0.0").root.string());
    if (files == new_files) return std::string("new");
    if (replace && files == old_files) return std::string("old");
    return "part of one: " + std::to_string(files.size()) + " files";
  };
  // The install waits for this start, which holds it up: the second start
  // does not wait for the root's lock either.
  ScanWait no_wait(0);
  for (const bool replace : {false, true}) {
    int pauses = 0;
    for (int k = 1;; k++) {
      SCOPED_TRACE(std::string(replace ? "replace" : "install") + ", waiting at step " + std::to_string(k));
      ASSERT_LT(k, 200);
      fs::remove_all(mods.root());
      std::string error;
      if (replace) {
        ASSERT_TRUE(install(older, error)) << error;
      }
      int paused[2], resume[2];
      ASSERT_EQ(pipe(paused), 0);
      ASSERT_EQ(pipe(resume), 0);
      fflush(stdout);
      fflush(stderr);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        alarm(20);
        close(paused[0]);
        close(resume[1]);
        g_pause_at = k;
        g_pause_steps = 0;
        g_paused_fd = paused[1];
        g_resume_fd = resume[0];
        set_install_step_hook(pause_at_step);
        std::string e;
        const bool ok = install(newer, e, replace);
        fflush(stderr);
        _exit(ok ? 0 : 1);
      }
      close(paused[1]);
      close(resume[0]);
      char c = 0;
      const bool waiting = read(paused[0], &c, 1) == 1;  // 0: it ended without reaching step k
      if (waiting) {
        pauses++;
        ASSERT_TRUE(mod_runtime_initialize(mods.root(), kGameId, target_sha256(), &error)) << error;
        const std::string seen = whole(replace);
        EXPECT_TRUE(seen == "none" || seen == "old" || seen == "new") << "the second start saw " << seen;
        if (replace) {
          EXPECT_NE(seen, "none") << "a package being replaced is never gone";
        }
        EXPECT_EQ(::write(resume[1], "g", 1), 1);
      }
      close(paused[0]);
      close(resume[1]);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      const int rc = WEXITSTATUS(status);
      ASSERT_TRUE(rc == 0 || rc == 1) << rc;
      ASSERT_TRUE(mod_runtime_initialize(mods.root(), kGameId, target_sha256(), &error)) << error;
      const std::string after = whole(replace);
      if (rc == 0) {
        EXPECT_EQ(after, "new");
      } else {
        EXPECT_EQ(after, replace ? "old" : "none") << "a refused install leaves what was there";
      }
      EXPECT_TRUE(leftovers(mods.root()).empty());
      if (!waiting) break;
    }
    // Making the staging folder, 25 entries, the publish; for a replace also
    // the move aside and the five removals of the old tree.
    EXPECT_GE(pauses, replace ? 33 : 27) << "every step was reached";
  }
}

// Another program removes the staging folder while the archive is being
// unpacked (and, in the second form, makes an empty one of the same name):
// the install says so, publishes nothing, and leaves the other program's
// folder alone; the next start clears it.
std::string g_drop_root;
int g_drop_at = 0, g_drop_steps = 0;
bool g_drop_and_remake = false;

void drop_staging_at_step(InstallStep s, const fs::path &) {
  if (s != InstallStep::kWriteEntry || ++g_drop_steps != g_drop_at) return;
  std::vector<fs::path> staging;
  for (const auto &e : fs::directory_iterator(g_drop_root))
    if (e.path().filename().string().rfind(".staging-", 0) == 0) staging.push_back(e.path());
  for (const fs::path &p : staging) {
    fs::remove_all(p);
    if (g_drop_and_remake) fs::create_directory(p);
  }
}

TEST_F(Archive, AnInstallWhoseStagingIsRemovedSaysSoAndPublishesNothing) {
  RawArchive a;
  for (int i = 0; i < 20; i++) a.entries.push_back(stored_entry("d/" + std::to_string(i), bytes_of("x")));
  a.entries.push_back(manifest_entry());
  const std::string path = write(build_zip(a));
  const std::string tail = " was removed while the archive was being unpacked; nothing was installed";
  for (const bool remake : {false, true}) {
    for (const int at : {1, 10, 21}) {  // the first entry, one midway, the manifest (the last)
      SCOPED_TRACE(std::string(remake ? "removed and made again" : "removed") + " at entry " + std::to_string(at));
      fs::remove_all(mods.root());
      g_drop_root = mods.root();
      g_drop_at = at;
      g_drop_steps = 0;
      g_drop_and_remake = remake;
      set_install_step_hook(drop_staging_at_step);
      std::string error;
      const bool ok = install(path, error);
      set_install_step_hook(nullptr);
      EXPECT_FALSE(ok);
      const std::string head = "the staging directory " + mods.root() + "/.staging-";
      EXPECT_EQ(error.rfind(head, 0), 0u) << error;
      EXPECT_TRUE(error.size() > tail.size() && error.compare(error.size() - tail.size(), tail.size(), tail) == 0) << error;
      EXPECT_FALSE(fs::exists(mods.root() + "/packages/demo.pack"));
      EXPECT_EQ(leftovers(mods.root()).size(), remake ? 1u : 0u) << "the other program's folder stays";
      ASSERT_TRUE(mod_runtime_initialize(mods.root(), kGameId, target_sha256(), &error)) << error;
      EXPECT_EQ(state().packages.count("demo.pack"), 0u);
      EXPECT_TRUE(leftovers(mods.root()).empty());
    }
  }
}

// A kill before each step of a removal through the launcher's provider (the
// move out of the scanned tree, then each file and folder deleted): the
// next start lists the version whole or not at all, with nothing hidden
// left behind.
TEST_F(Archive, AKillAtAnyStepOfARemovalLeavesTheVersionWholeOrGone) {
  const std::string dir = mods.root() + "/packages/demo.pack/1.0.0";
  RawArchive a = with_manifest({});
  for (int i = 0; i < 12; i++) a.entries.push_back(stored_entry("s/" + std::to_string(i % 3) + "/" + std::to_string(i), bytes_of("b")));
  const std::string path = write(build_zip(a));
  int kills = 0;
  for (int k = 1;; k++) {
    SCOPED_TRACE("killed at step " + std::to_string(k));
    ASSERT_LT(k, 100);
    fs::remove_all(mods.root());
    std::string error;
    ASSERT_TRUE(install(path, error)) << error;
    const auto files = tree_files(dir);
    ASSERT_EQ(files.size(), 13u);
    ASSERT_TRUE(mod_runtime_initialize(mods.root(), kGameId, target_sha256(), &error)) << error;
    g_archive_kill_at = k;
    g_archive_steps_seen = 0;
    const int rc = run_in_bounded_child([&] {
      set_install_step_hook(archive_kill_at_step);
      const RecompLauncherCModProvider *p = mod_runtime_launcher_provider();
      return p && p->remove(nullptr, "demo.pack", "1.0.0") == 1 ? 0 : 1;
    });
    ASSERT_TRUE(rc == 0 || rc == 128 + SIGKILL) << rc;
    ASSERT_TRUE(mod_runtime_initialize(mods.root(), kGameId, target_sha256(), &error)) << error;
    const auto it = state().packages.find("demo.pack");
    const bool listed = it != state().packages.end() && it->second.count("1.0.0") == 1;
    if (listed) {
      EXPECT_EQ(tree_files(dir), files);
    } else {
      EXPECT_FALSE(fs::exists(dir));
    }
    if (rc == 0) {
      EXPECT_FALSE(listed);
    }
    EXPECT_TRUE(leftovers(mods.root()).empty());
    if (rc == 0) break;
    kills++;
  }
  // The move, then 13 files, 4 folders and the version folder deleted.
  EXPECT_GE(kills, 1 + 13 + 4 + 1) << "the move and every deletion were reached";
}

// ---- A scan beside a live replace ----

// A replace in another thread (its own runtime record, its own lock
// descriptor) stops between its two renames: the old version moved aside,
// the new one not yet published. A scan of the same root meanwhile lists
// the package: the old version when its wait runs out first, the new one
// when the replace goes on during the wait. Never nothing.
std::atomic<bool> g_publish_reached{false}, g_scan_started{false}, g_publish_go{false};

void hold_at_publish(InstallStep s, const fs::path &) {
  if (s != InstallStep::kPublish) return;
  g_publish_reached = true;
  // Bounded: a scan that never comes does not hang the test.
  for (int i = 0; i < 10000 && !g_publish_go; i++) {
    if (g_scan_started) {
      platform_sleep_ms(20);  // the scan has met the held lock by now
      return;
    }
    platform_sleep_ms(1);
  }
}

TEST_F(Archive, AScanDuringAReplaceListsThePackageOldOrNew) {
  const std::string older = write(build_zip(with_manifest({stored_entry("which.txt", bytes_of("old"))})), "old.tarvexmod");
  const std::string newer = write(build_zip(with_manifest({stored_entry("which.txt", bytes_of("new"))})), "new.tarvexmod");
  struct Case {
    const char *what;
    int wait_ms;
    bool replace_goes_on;  // during the scan's wait
    const char *listed;
  } cases[] = {
      {"the wait runs out", 0, false, "old"},
      {"the replace ends during the wait", kScanLockWaitMs, true, "new"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(mods.root());
    std::string error;
    ASSERT_TRUE(install(older, error)) << error;
    g_publish_reached = g_scan_started = g_publish_go = false;
    set_install_step_hook(hold_at_publish);
    bool replaced = false;
    std::thread installer([&] {
      Runtime other;
      other.root = mods.root();
      std::string id, version, e;
      replaced = install_archive(other, newer, id, version, &e, true);
    });
    for (int i = 0; i < 10000 && !g_publish_reached; i++) platform_sleep_ms(1);
    EXPECT_TRUE(g_publish_reached) << "the replace never reached its publish";
    EXPECT_FALSE(fs::exists(mods.root() + "/packages/demo.pack/1.0.0"));
    Runtime seen;
    seen.root = mods.root();
    std::string listed = "nothing";
    {
      ScanWait wait(c.wait_ms);
      if (c.replace_goes_on) g_scan_started = true;
      EXPECT_TRUE(scan(seen, &error)) << error;
      const auto it = seen.packages.find("demo.pack");
      if (it != seen.packages.end() && it->second.count("1.0.0"))
        listed = read_text_file((it->second.at("1.0.0").root / "which.txt").string());
    }
    g_publish_go = true;
    installer.join();
    set_install_step_hook(nullptr);
    EXPECT_EQ(listed, c.listed);
    EXPECT_TRUE(replaced);
    ASSERT_TRUE(mod_runtime_initialize(mods.root(), kGameId, target_sha256(), &error)) << error;
    EXPECT_EQ(read_text_file(mods.root() + "/packages/demo.pack/1.0.0/which.txt"), "new");
    EXPECT_TRUE(leftovers(mods.root()).empty());
  }
}

}  // namespace
