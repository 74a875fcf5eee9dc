// IPS and BPS patches: one table of patches against small sources, the
// format's edge cases, each checksum, and refusals of every out-of-range
// offset and size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/crc32.h"
#include "services/rom_patch.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes be24(uint32_t v) { return {(uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v}; }
Bytes be16(uint32_t v) { return {(uint8_t)(v >> 8), (uint8_t)v}; }
Bytes le32(uint32_t v) { return {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)}; }

Bytes ips_data(uint32_t offset, const Bytes &data) { return cat({be24(offset), be16((uint32_t)data.size()), data}); }
Bytes ips_run(uint32_t offset, uint32_t count, uint8_t fill) { return cat({be24(offset), be16(0), be16(count), {fill}}); }
Bytes ips(std::initializer_list<Bytes> records, const Bytes &tail = text("EOF")) {
  Bytes out = text("PATCH");
  for (const Bytes &r : records) out.insert(out.end(), r.begin(), r.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// BPS numbers: 7 bits a byte, top bit on the last, each further byte adding
// one unit of its place.
Bytes num(uint64_t v) {
  Bytes out;
  for (;;) {
    uint8_t x = v & 0x7F;
    v >>= 7;
    if (v == 0) {
      out.push_back(0x80 | x);
      return out;
    }
    out.push_back(x);
    v--;
  }
}
Bytes act(int command, uint64_t length) { return num((length - 1) << 2 | (uint64_t)command); }
Bytes rel(int64_t offset) { return num((uint64_t)(offset < 0 ? -offset : offset) << 1 | (offset < 0 ? 1 : 0)); }

struct BpsParts {
  uint64_t source_size;
  uint64_t target_size;
  Bytes meta;
  Bytes actions;
  uint32_t source_crc;
  uint32_t target_crc;
};
Bytes bps_from(const BpsParts &p) {
  Bytes out = cat({text("BPS1"), num(p.source_size), num(p.target_size), num(p.meta.size()), p.meta, p.actions,
                   le32(p.source_crc), le32(p.target_crc)});
  Bytes c = le32(crc32_compute(out.data(), out.size()));
  out.insert(out.end(), c.begin(), c.end());
  return out;
}
// A patch whose body after "BPS1" is given as is.
Bytes bps_raw(const Bytes &body, const Bytes &source, uint32_t target_crc) {
  Bytes out = cat({text("BPS1"), body, le32(crc32_compute(source.data(), source.size())), le32(target_crc)});
  Bytes c = le32(crc32_compute(out.data(), out.size()));
  out.insert(out.end(), c.begin(), c.end());
  return out;
}
Bytes bps(const Bytes &source, const Bytes &target, const Bytes &actions, const Bytes &meta = {}) {
  return bps_from({source.size(), target.size(), meta, actions, crc32_compute(source.data(), source.size()),
                   crc32_compute(target.data(), target.size())});
}

const Bytes kSource = text("ABCDEFGHIJ");

struct PatchCase {
  const char *name;
  Bytes source;
  Bytes patch;
  size_t limit;
  int status;
  Bytes result;  // when status is 0
};

std::vector<PatchCase> cases() {
  const Bytes src = kSource;
  std::vector<PatchCase> t;
  // IPS.
  t.push_back({"ips_eof_only_copies", src, ips({}), 1 << 20, 0, src});
  t.push_back({"ips_data_record", src, ips({ips_data(2, text("xy"))}), 1 << 20, 0, text("ABxyEFGHIJ")});
  t.push_back({"ips_rle_run", src, ips({ips_run(1, 4, '*')}), 1 << 20, 0, text("A****FGHIJ")});
  t.push_back({"ips_truncate_smaller", src, ips({}, cat({text("EOF"), be24(4)})), 1 << 20, 0, text("ABCD")});
  t.push_back({"ips_truncate_larger_keeps", src, ips({}, cat({text("EOF"), be24(100)})), 1 << 20, 0, src});
  t.push_back({"ips_truncate_after_growth", src, ips({ips_data(12, text("Z"))}, cat({text("EOF"), be24(11)})),
               1 << 20, 0, cat({src, {0}})});
  t.push_back({"ips_eof_1_trailing", src, ips({}, text("EOF\x01")), 1 << 20, 1, {}});
  t.push_back({"ips_eof_2_trailing", src, ips({}, text("EOF\x01\x02")), 1 << 20, 1, {}});
  t.push_back({"ips_eof_4_trailing", src, ips({}, text("EOF\x01\x02\x03\x04")), 1 << 20, 1, {}});
  t.push_back({"ips_grows_with_zero_gap", src, ips({ips_data(13, text("Z"))}), 1 << 20, 0,
               cat({src, {0, 0, 0}, text("Z")})});
  t.push_back({"ips_run_grows_past_capacity", src, ips({ips_run(40000, 2, 7)}), 1 << 20, 0, [&] {
                 Bytes r(40002, 0);
                 std::copy(src.begin(), src.end(), r.begin());
                 r[40000] = r[40001] = 7;
                 return r;
               }()});
  t.push_back({"ips_end_beyond_limit", src, ips({ips_data(10, text("Z"))}), 10, 4, {}});
  t.push_back({"ips_end_at_limit", src, ips({ips_data(10, text("Z"))}), 11, 0, cat({src, text("Z")})});
  t.push_back({"ips_limit_below_source", src, ips({}), 9, 4, {}});
  // A record at offset 0x454F46 cannot be told from the end marker: its
  // size bytes and first data byte become the truncation length.
  t.push_back({"ips_offset_reading_eof_is_marker", src, ips({}, cat({text("EOF"), be16(1), text("Q")})), 1 << 20, 0,
               src});
  t.push_back({"ips_offset_reading_eof_then_more", src, ips({}, cat({text("EOF"), be16(2), text("QQ")})), 1 << 20,
               1, {}});
  t.push_back({"ips_missing_eof", src, ips({ips_data(0, text("a"))}, {}), 1 << 20, 1, {}});
  t.push_back({"ips_missing_eof_two_left", src, ips({ips_data(0, text("a"))}, text("xx")), 1 << 20, 1, {}});
  t.push_back({"ips_short_header", src, ips({}, text("\x00\x00\x01\x00")), 1 << 20, 1, {}});
  t.push_back({"ips_data_past_patch_end", src, cat({text("PATCH"), be24(0), be16(20), text("abc")}), 1 << 20, 1, {}});
  t.push_back({"ips_run_header_cut", src, cat({text("PATCH"), be24(0), be16(0), be16(3)}), 1 << 20, 1, {}});
  t.push_back({"ips_run_of_zero", src, ips({ips_run(0, 0, 1)}), 1 << 20, 1, {}});
  t.push_back({"ips_empty_source", Bytes{}, ips({ips_data(2, text("q"))}), 1 << 20, 0, Bytes{0, 0, 'q'}});
  t.push_back({"ips_max_offset_and_size_beyond_limit", src, ips({ips_data(0xFFFFFF, Bytes(0xFFFF, 1))}), 1 << 24, 4,
               {}});

  // BPS.
  // Source read, patch bytes, a source copy 2 ahead, then a target copy that
  // starts one byte behind the output and so repeats the "D".
  const Bytes good_actions = cat({act(0, 4), act(1, 2), text("XY"), act(2, 2), rel(2), act(3, 4), rel(7)});
  t.push_back({"bps_every_command", src, bps(src, text("ABCDXYCDDDDD"), good_actions), 1 << 20, 0,
               text("ABCDXYCDDDDD")});
  t.push_back({"bps_target_copy_one_behind_repeats", src,
               bps(src, text("AAAAAA"), cat({act(0, 1), act(3, 5), rel(0)})), 1 << 20, 0, text("AAAAAA")});
  t.push_back({"bps_metadata_skipped", src, bps(src, text("ABC"), act(0, 3), text("meta")), 1 << 20, 0,
               text("ABC")});
  t.push_back({"bps_source_size_differs", text("ABCDEFGHI"), bps(src, text("AB"), act(0, 2)), 1 << 20, 2, {}});
  t.push_back({"bps_source_crc_differs", text("ABCDEFGHIK"), bps(src, text("AB"), act(0, 2)), 1 << 20, 2, {}});
  t.push_back({"bps_target_crc_differs", src,
               bps_from({10, 2, {}, act(0, 2), crc32_compute(src.data(), 10), 0x12345678}), 1 << 20, 3, {}});
  t.push_back({"bps_target_beyond_limit", src, bps(src, text("ABC"), act(0, 3)), 2, 4, {}});
  t.push_back({"bps_huge_declared_target", src,
               bps_from({10, 1ull << 40, {}, act(0, 3), crc32_compute(src.data(), 10), 0}), 16u << 20, 4, {}});
  t.push_back({"bps_source_read_past_source", src,
               bps(src, Bytes(12, 'A'), act(0, 12)), 1 << 20, 1, {}});
  t.push_back({"bps_target_read_past_footer", src,
               bps_from({10, 4, {}, cat({act(1, 4), text("ab")}), crc32_compute(src.data(), 10), 0}), 1 << 20, 1,
               {}});
  t.push_back({"bps_source_copy_negative", src, bps(src, text("AB"), cat({act(2, 2), rel(-1)})), 1 << 20, 1, {}});
  t.push_back({"bps_source_copy_past_end", src, bps(src, text("JJ"), cat({act(2, 2), rel(9)})), 1 << 20, 1, {}});
  t.push_back({"bps_target_copy_at_output", src, bps(src, text("AA"), cat({act(0, 1), act(3, 1), rel(1)})),
               1 << 20, 1, {}});
  t.push_back({"bps_target_copy_first_byte", src, bps(src, text("A"), cat({act(3, 1), rel(0)})), 1 << 20, 1, {}});
  t.push_back({"bps_target_copy_negative", src, bps(src, text("AA"), cat({act(0, 1), act(3, 1), rel(-1)})),
               1 << 20, 1, {}});
  t.push_back({"bps_action_beyond_target", src, bps(src, text("AB"), act(0, 3)), 1 << 20, 1, {}});
  t.push_back({"bps_output_short_of_target", src,
               bps_from({10, 3, {}, act(0, 2), crc32_compute(src.data(), 10), 0}), 1 << 20, 1, {}});
  t.push_back({"bps_metadata_past_footer", src, bps_raw(cat({num(10), num(2), num(50), text("meta")}), src, 0),
               1 << 20, 1, {}});
  t.push_back({"bps_header_number_into_footer", src, bps_raw(cat({num(10), Bytes{0x00}}), src, 0), 1 << 20, 1, {}});
  t.push_back({"bps_nine_byte_number_invalid", src,
               [&] {
                 Bytes actions = Bytes(9, 0x00);  // nine bytes, none with the top bit
                 return bps_from({10, 2, {}, actions, crc32_compute(src.data(), 10), 0});
               }(),
               1 << 20, 1, {}});
  t.push_back({"bps_too_short", src, cat({text("BPS1"), Bytes(12, 0)}), 1 << 20, 1, {}});
  // Every command in one patch, with metadata and a target copy that repeats
  // the byte it has just written, against an 11-byte source; then that
  // patch's refusals.
  {
    const Bytes hello = text("HELLO WORLD"), target = text("HELLO aaaaa WORLD!");
    const Bytes actions = cat({act(0, 6), act(1, 1), text("a"), act(3, 4), rel(6), act(1, 1), text(" "), act(2, 5),
                               rel(6), act(1, 1), text("!")});
    auto patch = [&](uint64_t target_size, const Bytes &crc_source) {
      return bps_from({hello.size(), target_size, text("met"), actions,
                       crc32_compute(crc_source.data(), crc_source.size()),
                       crc32_compute(target.data(), target.size())});
    };
    const Bytes good = patch(18, hello), longer = cat({hello, text("!")});
    t.push_back({"bps_all_four_actions", hello, good, 1 << 20, 0, target});
    t.push_back({"bps_all_four_longer_source", longer, good, 1 << 20, 2, {}});
    t.push_back({"bps_all_four_size_differs_crc_fits", longer, patch(18, longer), 1 << 20, 2, {}});
    t.push_back({"bps_all_four_other_source", text("JELLO WORLD"), good, 1 << 20, 2, {}});
    Bytes bad_crc = good, bad_magic = good;
    bad_crc[10] ^= 1;
    bad_magic[3] = '2';
    // A flipped byte fails the patch's own checksum before anything is applied.
    t.push_back({"bps_all_four_patch_byte_flipped", hello, bad_crc, 1 << 20, 1, {}});
    t.push_back({"bps_all_four_magic_broken", hello, bad_magic, 1 << 20, 1, {}});
    t.push_back({"bps_all_four_target_one_longer", hello, patch(19, hello), 1 << 20, 1, {}});
    t.push_back({"bps_all_four_target_one_shorter", hello, patch(17, hello), 1 << 20, 1, {}});
    t.push_back({"bps_source_copy_over_source_end", hello, bps(hello, Bytes{'L', 'D', 0, 0}, cat({act(2, 4), rel(9)})),
                 1 << 20, 1, {}});
    t.push_back({"bps_target_copy_before_output", hello, bps(hello, Bytes(4, 0), cat({act(3, 4), rel(0)})), 1 << 20,
                 1, {}});
    t.push_back({"bps_source_read_over_source_end", hello, bps(hello, Bytes(20, 0), act(0, 20)), 1 << 20, 1, {}});
    t.push_back({"bps_magic_alone", hello, text("BPS1"), 1 << 20, 1, {}});
  }
  // Common checks.
  t.push_back({"unknown_magic", src, text("NOTAPATCH"), 1 << 20, 1, {}});
  t.push_back({"patch_of_seven_bytes", src, text("PATCHEO"), 1 << 20, 1, {}});
  t.push_back({"limit_zero", src, ips({}), 0, 1, {}});
  t.push_back({"short_bps_magic", src, text("BPS1abcdefg"), 1 << 20, 1, {}});
  return t;
}

TEST(RomPatch, TableOfCases) {
  for (const PatchCase &c : cases()) {
    SCOPED_TRACE(c.name);
    Bytes source = c.source, patch = c.patch;
    uint8_t *out = (uint8_t *)1;
    size_t out_len = 99;
    static const uint8_t kNothing = 0;  // an empty source is still given
    int status = snes_rom_patch_apply(source.empty() ? &kNothing : source.data(), source.size(), patch.data(),
                                      patch.size(), c.limit, &out, &out_len);
    EXPECT_EQ(status, c.status) << snes_rom_patch_status_text(status);
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(patch, c.patch);
    if (status == 0) {
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(Bytes(out, out + out_len), c.result);
      EXPECT_NE(out, source.data());
      free(out);
    } else {
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(out_len, 0u);
    }
  }
}

TEST(RomPatch, MissingArgumentsAreInvalid) {
  Bytes src = kSource, patch = ips({});
  uint8_t *out = (uint8_t *)1;
  size_t len = 7;
  EXPECT_EQ(snes_rom_patch_apply(src.data(), src.size(), patch.data(), patch.size(), 100, &out, nullptr), 1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(snes_rom_patch_apply(nullptr, 0, patch.data(), patch.size(), 100, &out, &len), 1);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(snes_rom_patch_apply(src.data(), src.size(), nullptr, 8, 100, &out, &len), 1);
  EXPECT_EQ(snes_rom_patch_apply(src.data(), src.size(), patch.data(), patch.size(), 100, nullptr, &len), 1);
}

// One flipped bit anywhere in a BPS patch breaks its own checksum first.
TEST(RomPatch, BpsFlippedByteFailsOwnChecksum) {
  const Bytes src = kSource;
  const Bytes good = bps(src, text("ABCDXY"), cat({act(0, 4), act(1, 2), text("XY")}), text("m"));
  for (size_t i = 0; i < good.size(); ++i) {
    Bytes p = good;
    p[i] ^= 0x01;
    uint8_t *out = nullptr;
    size_t len = 0;
    int status = snes_rom_patch_apply(src.data(), src.size(), p.data(), p.size(), 1 << 20, &out, &len);
    EXPECT_EQ(status, 1) << "byte " << i;
    EXPECT_EQ(out, nullptr);
  }
}

TEST(RomPatch, DetectsKinds) {
  struct {
    Bytes patch;
    int kind;
  } rows[] = {
      {text("PATCHEOF"), 1}, {text("PATCHEO"), 0},          {cat({text("BPS1"), Bytes(12, 0)}), 2},
      {cat({text("BPS1"), Bytes(11, 0)}), 0}, {text("IPS32EOF"), 0}, {Bytes{}, 0},
  };
  for (auto &r : rows) EXPECT_EQ(snes_rom_patch_detect(r.patch.data(), r.patch.size()), r.kind);
  EXPECT_EQ(snes_rom_patch_detect(nullptr, 100), 0);
}

TEST(RomPatch, StatusTexts) {
  EXPECT_STREQ(snes_rom_patch_status_text(0), "ok");
  EXPECT_STREQ(snes_rom_patch_status_text(1), "patch is not a valid IPS or BPS file");
  EXPECT_STREQ(snes_rom_patch_status_text(2), "patch was made for a different source ROM");
  EXPECT_STREQ(snes_rom_patch_status_text(3), "patched result failed its own checksum");
  EXPECT_STREQ(snes_rom_patch_status_text(4), "patched result exceeds the size limit");
  EXPECT_STREQ(snes_rom_patch_status_text(5), "out of memory");
  EXPECT_STREQ(snes_rom_patch_status_text(6), "unknown patch error");
  EXPECT_STREQ(snes_rom_patch_status_text(-1), "unknown patch error");
}

}  // namespace
