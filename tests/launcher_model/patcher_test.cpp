// The launcher's patcher: format detection, IPS and IPS32 records and runs,
// BPS actions and checksums, and the output cap that refuses a patch
// declaring a huge result before anything that size is allocated.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/ips_patch.h"
#include "launcher/model/launcher_checksums.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's allocation hooks (its allocator_interface.h).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, size_t),
                                                         void (*free_hook)(const volatile void *));
#endif

namespace {

using Bytes = std::vector<uint8_t>;

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// The largest heap block allocated while armed (under AddressSanitizer,
// whose hooks see every malloc and realloc).
size_t g_largest = 0;
size_t g_count = 0;
bool g_armed = false;
#if defined(__SANITIZE_ADDRESS__)
void on_malloc(const volatile void *, size_t size) {
  if (!g_armed) return;
  g_count++;
  if (size > g_largest) g_largest = size;
}
void on_free(const volatile void *) {}
#endif

long max_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct Applied {
  int ok;
  Bytes out;
  size_t largest;  // largest allocation during the apply (0 when not measured)
  size_t count;
  long rss_growth_kib;
};

Applied patch_with(const Bytes &src, const Bytes &patch) {
#if defined(__SANITIZE_ADDRESS__)
  static const bool hooked = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
  EXPECT_TRUE(hooked);
#endif
  uint8_t *out = nullptr;
  size_t len = 7777;
  const long rss = max_rss_kib();
  g_largest = g_count = 0;
  g_armed = true;
  const int ok = rom_patch_apply(src.data(), src.size(), patch.data(), patch.size(), &out, &len);
  g_armed = false;
  Applied a{ok, {}, g_largest, g_count, max_rss_kib() - rss};
  if (ok) {
    a.out.assign(out, out + len);
    free(out);
  } else {
    EXPECT_EQ(out, nullptr);  // untouched on failure
    EXPECT_EQ(len, 7777u);
  }
  return a;
}

void be(Bytes *o, uint64_t v, int n) {
  for (int i = n - 1; i >= 0; i--) o->push_back((uint8_t)(v >> (8 * i)));
}

void le32(Bytes *o, uint32_t v) {
  for (int i = 0; i < 4; i++) o->push_back((uint8_t)(v >> (8 * i)));
}

// IPS (3-byte offsets) or IPS32 (4-byte offsets) from records; `end` false
// leaves the end marker off.
struct Rec {
  uint64_t offset;
  std::string data;  // empty: a run
  uint16_t count;
  uint8_t fill;
};
Bytes ips(bool wide, std::initializer_list<Rec> recs, bool end = true) {
  Bytes o = text(wide ? "IPS32" : "PATCH");
  for (const Rec &r : recs) {
    be(&o, r.offset, wide ? 4 : 3);
    be(&o, r.data.size(), 2);
    if (r.data.empty()) {
      be(&o, r.count, 2);
      o.push_back(r.fill);
    } else {
      o.insert(o.end(), r.data.begin(), r.data.end());
    }
  }
  if (end) {
    const Bytes m = text(wide ? "EEOF" : "EOF");
    o.insert(o.end(), m.begin(), m.end());
  }
  return o;
}

// BPS's number encoding.
void num(Bytes *o, uint64_t v) {
  for (;;) {
    const uint8_t x = v & 0x7F;
    v >>= 7;
    if (!v) {
      o->push_back(0x80 | x);
      return;
    }
    o->push_back(x);
    v--;
  }
}

// A BPS patch from its body (after the three header numbers), with the
// source and target checksums given and the patch's own computed.
Bytes bps(uint64_t source_size, uint64_t target_size, const Bytes &body, uint32_t source_crc, uint32_t target_crc) {
  Bytes o = text("BPS1");
  num(&o, source_size);
  num(&o, target_size);
  num(&o, 0);
  o.insert(o.end(), body.begin(), body.end());
  le32(&o, source_crc);
  le32(&o, target_crc);
  le32(&o, recompui_crc32_compute(o.data(), o.size()));
  return o;
}

uint32_t crc(const Bytes &b) { return recompui_crc32_compute(b.data(), b.size()); }

void action(Bytes *o, int kind, uint64_t len) { num(o, (len - 1) << 2 | (uint64_t)kind); }
void rel(Bytes *o, int64_t d) { num(o, (uint64_t)(d < 0 ? -d : d) << 1 | (d < 0 ? 1 : 0)); }

TEST(LauncherPatcher, DetectsTheFormatByItsHeader) {
  struct Case {
    std::string head;
    int want;
  } cases[] = {{"PATCH", 1}, {"IPS32", 2}, {"BPS1", 3}, {"BPS1x", 3}, {"PATC", 0}, {"IPS3", 0}, {"BPS", 0},
               {"XPATCH", 0}};
  for (const Case &c : cases) EXPECT_EQ(ips_detect_format((const uint8_t *)c.head.data(), c.head.size()), c.want) << c.head;
  EXPECT_EQ(ips_detect_format(nullptr, 5), 0);
}

TEST(LauncherPatcher, IpsAndIps32RecordsAndRuns) {
  const Bytes src = text("abcdefgh");
  struct Case {
    const char *name;
    Bytes patch;
    int ok;
    std::string out;
  } cases[] = {
      {"a record", ips(false, {{2, "XY", 0, 0}}), 1, "abXYefgh"},
      {"no end marker", ips(false, {{0, "Q", 0, 0}}, false), 1, "Qbcdefgh"},
      {"grows and zero-fills", ips(false, {{10, "Z", 0, 0}}), 1, std::string("abcdefgh\0\0Z", 11)},
      {"a run", ips(false, {{1, "", 3, '-'}}), 1, "a---efgh"},
      {"a run of 0 extends", ips(false, {{11, "", 0, '!'}}), 1, std::string("abcdefgh\0\0\0", 11)},
      {"IPS32 record", ips(true, {{0x00000003, "W", 0, 0}}), 1, "abcWefgh"},
      {"IPS32 no marker", ips(true, {{0, "V", 0, 0}}, false), 1, "Vbcdefgh"},
      {"record cut short", text(std::string("PATCH\0\0\0\0\x05QEOF", 14)), 0, ""},
      {"size cut short", text(std::string("PATCH\0\0\0\0", 9)), 0, ""},
      {"run cut short", text(std::string("PATCH\0\0\0\0\0\0", 11)), 0, ""},
      {"IPS too short", text("PATCHEO"), 0, ""},
      {"IPS32 too short", text("IPS32EEO"), 0, ""},
      {"unknown header", text("PATCX\0\0\0\0\x01QEOF"), 0, ""},
  };
  for (const Case &c : cases) {
    const Applied a = patch_with(src, c.patch);
    EXPECT_EQ(a.ok, c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(std::string(a.out.begin(), a.out.end()), c.out) << c.name;
    }
  }
  // An empty source starts from an empty result.
  const Applied a = patch_with({}, ips(false, {{1, "x", 0, 0}}));
  ASSERT_EQ(a.ok, 1);
  EXPECT_EQ(a.out, (Bytes{0, 'x'}));
}

TEST(LauncherPatcher, TheOutputCapHoldsBeforeAnythingGrows) {
  const Bytes src(64, 0x11);
  const uint64_t cap = kLauncherPatchMaxOutput;
  struct Case {
    const char *name;
    Bytes patch;
  } cases[] = {
      {"IPS32 offset 0xFFFFFFF0", ips(true, {{0xFFFFFFF0u, "0123456789abcdef", 0, 0}})},
      {"IPS32 one past the cap", ips(true, {{cap - 1, "AB", 0, 0}})},
      {"IPS32 run past the cap", ips(true, {{cap, "", 1, 'r'}})},
      {"BPS target of 2^40", bps(64, 1ull << 40, {}, crc(src), 0)},
      {"BPS target one past the cap", bps(64, cap + 1, {}, crc(src), 0)},
  };
  for (const Case &c : cases) {
    const Applied a = patch_with(src, c.patch);
    EXPECT_EQ(a.ok, 0) << c.name;
    // Nothing near the declared size was allocated.
    EXPECT_LE(a.largest, 4096u) << c.name;
    EXPECT_LT(a.rss_growth_kib, 8 * 1024) << c.name;
  }
  // IPS32 writes up to the cap exactly (an IPS record cannot reach it).
  const Applied at_cap = patch_with(src, ips(true, {{cap - 2, "AB", 0, 0}}));
  ASSERT_EQ(at_cap.ok, 1);
  EXPECT_EQ(at_cap.out.size(), cap);
  EXPECT_EQ(at_cap.out[cap - 1], 'B');
  EXPECT_EQ(at_cap.out[64], 0);
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(at_cap.largest, cap);  // the measure sees the patcher's blocks
#endif
}

TEST(LauncherPatcher, BpsActionsChecksumsAndCopies) {
  const Bytes src = text("0123456789");
  // Target "01ABAB9": source read 2, target read "AB", target copy of 2 from
  // the target's start, source copy of 1 from +9.
  Bytes body;
  action(&body, 0, 2);
  action(&body, 1, 2);
  body.push_back('A');
  body.push_back('B');
  action(&body, 3, 2);
  rel(&body, 2);
  action(&body, 2, 1);
  rel(&body, 9);
  const Bytes want = text("01ABAB9");
  const Applied ok = patch_with(src, bps(10, 7, body, crc(src), crc(want)));
  ASSERT_EQ(ok.ok, 1);
  EXPECT_EQ(ok.out, want);
  // An overlapping target copy reads the byte just written: "ABABA".
  Bytes run;
  action(&run, 1, 2);
  run.push_back('A');
  run.push_back('B');
  action(&run, 3, 3);
  rel(&run, 0);
  const Applied overlap = patch_with(src, bps(10, 5, run, crc(src), crc(text("ABABA"))));
  ASSERT_EQ(overlap.ok, 1);
  EXPECT_EQ(overlap.out, text("ABABA"));
  // Reading the byte it is about to write fails.
  Bytes ahead;
  action(&ahead, 1, 2);
  ahead.push_back('A');
  ahead.push_back('B');
  action(&ahead, 3, 1);
  rel(&ahead, 2);
  EXPECT_EQ(patch_with(src, bps(10, 3, ahead, crc(src), crc(text("ABA")))).ok, 0);
  // A source copy moved before the start fails.
  Bytes before;
  action(&before, 2, 1);
  rel(&before, -1);
  EXPECT_EQ(patch_with(src, bps(10, 1, before, crc(src), crc(text("0")))).ok, 0);
  // A wrong source checksum fails before anything is allocated.
  const Applied wrong = patch_with(src, bps(10, 7, body, crc(src) ^ 1, crc(want)));
  EXPECT_EQ(wrong.ok, 0);
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(wrong.count, 0u);
#endif
  // The target's checksum, the source size, actions past the target and a
  // patch corrupted after its checksum was taken.
  EXPECT_EQ(patch_with(src, bps(10, 7, body, crc(src), crc(want) ^ 1)).ok, 0);
  EXPECT_EQ(patch_with(text("012345678"), bps(10, 7, body, crc(text("012345678")), crc(want))).ok, 0);
  Bytes extra = body;
  action(&extra, 0, 1);
  EXPECT_EQ(patch_with(src, bps(10, 7, extra, crc(src), crc(want))).ok, 0);
  Bytes corrupt = bps(10, 7, body, crc(src), crc(want));
  corrupt[8] ^= 0x40;
  EXPECT_EQ(patch_with(src, corrupt).ok, 0);
  // A target of 0 succeeds only without actions and with the empty checksum.
  const Applied empty = patch_with(src, bps(10, 0, {}, crc(src), 0));
  EXPECT_EQ(empty.ok, 1);
  EXPECT_TRUE(empty.out.empty());
  EXPECT_EQ(patch_with(src, bps(10, 0, {0x80}, crc(src), 0)).ok, 0);
  // A header number longer than 10 bytes fails.
  Bytes longnum = text("BPS1");
  for (int i = 0; i < 11; i++) longnum.push_back(0x00);
  longnum.push_back(0x80);
  longnum.push_back(0x80);
  le32(&longnum, crc(src));
  le32(&longnum, 0);
  le32(&longnum, recompui_crc32_compute(longnum.data(), longnum.size()));
  EXPECT_EQ(patch_with(src, longnum).ok, 0);
}

}  // namespace
