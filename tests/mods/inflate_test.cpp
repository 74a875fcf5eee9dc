// The archive reader's DEFLATE decoder: a corpus compressed by zlib at
// several levels and strategies inflates byte-exact, and hand-made streams
// cover stored blocks, overlapping copies, incomplete and over-subscribed
// codes, and every way a stream can be malformed.
#include <gtest/gtest.h>
#include <zlib.h>

#include "mods/mod_archive.h"
#include "zip_builder.h"

using namespace Tarvex;

namespace {

std::vector<uint8_t> lcg_bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  for (uint8_t &b : out) {
    seed = seed * 1103515245u + 12345u;
    b = (uint8_t)(seed >> 16);
  }
  return out;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> corpus() {
  std::string text;
  for (int i = 0; text.size() < 100000; i++) text += "line " + std::to_string(i % 97) + ": the quick brown fox\n";
  std::vector<uint8_t> mixed = lcg_bytes(40000, 7);
  for (size_t i = 0; i < mixed.size(); i += 3) mixed[i] = (uint8_t)(i / 977);
  return {{"empty", {}},
          {"one byte", {0x41}},
          {"text", bytes_of(text)},
          {"random", lcg_bytes(70000, 1)},
          {"zeros", std::vector<uint8_t>(300000, 0)},
          {"mixed", mixed}};
}

bool inflates(const std::vector<uint8_t> &stream, uint64_t expected, std::vector<uint8_t> *out = nullptr) {
  std::vector<uint8_t> data;
  const bool ok = inflate_deflate(stream.data(), stream.size(), expected, data);
  if (out) *out = data;
  return ok;
}

TEST(Inflate, ZlibCorpusInflatesByteExact) {
  const struct {
    int level, strategy;
  } modes[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY},
               {9, Z_DEFAULT_STRATEGY}, {6, Z_HUFFMAN_ONLY},     {6, Z_FIXED}};
  for (const auto &[name, plain] : corpus()) {
    for (const auto &m : modes) {
      SCOPED_TRACE(name + " level " + std::to_string(m.level) + " strategy " + std::to_string(m.strategy));
      const std::vector<uint8_t> stream = zlib_deflate(plain, m.level, m.strategy);
      std::vector<uint8_t> out;
      ASSERT_TRUE(inflates(stream, plain.size(), &out));
      EXPECT_TRUE(out == plain);
      // The declared length must be the decoded one, in both directions.
      EXPECT_FALSE(inflates(stream, plain.size() + 1));
      if (!plain.empty()) {
        EXPECT_FALSE(inflates(stream, plain.size() - 1));
      }
      // A stream cut short never succeeds.
      if (stream.size() > 1) {
        EXPECT_FALSE(inflates({stream.begin(), stream.end() - 1}, plain.size()));
      }
    }
  }
}

// A stored block of the bytes with the given NLEN.
std::vector<uint8_t> stored_block(const std::vector<uint8_t> &data, uint16_t nlen, bool final_block = true) {
  BitWriter w;
  w.put(final_block, 1);
  w.put(0, 2);
  w.align();
  w.put((uint32_t)data.size(), 16);
  w.put(nlen, 16);
  w.bytes.insert(w.bytes.end(), data.begin(), data.end());
  return w.bytes;
}

TEST(Inflate, StoredBlocks) {
  EXPECT_TRUE(inflates(stored_block({}, 0xFFFF), 0));
  std::vector<uint8_t> out;
  const std::vector<uint8_t> abc = bytes_of("abc");
  EXPECT_TRUE(inflates(stored_block(abc, (uint16_t)~3u), 3, &out));
  EXPECT_EQ(out, abc);
  EXPECT_FALSE(inflates(stored_block(abc, 0xFFFF), 3));  // NLEN is not the complement
  // Two blocks, only the second final.
  std::vector<uint8_t> two = stored_block(abc, (uint16_t)~3u, false);
  const std::vector<uint8_t> second = stored_block(bytes_of("de"), (uint16_t)~2u);
  two.insert(two.end(), second.begin(), second.end());
  EXPECT_TRUE(inflates(two, 5, &out));
  EXPECT_EQ(out, bytes_of("abcde"));
  EXPECT_FALSE(inflates(stored_block(abc, (uint16_t)~3u), 2));  // more than declared
}

TEST(Inflate, FixedBlockRepeatsAnOverlappingCopy) {
  BitWriter w;
  w.put(1, 1);
  w.put(1, 2);
  fixed_literal(w, 'a');
  fixed_literal(w, 285);  // length 258
  w.code(0, 5);           // distance 1
  fixed_literal(w, 256);
  std::vector<uint8_t> out;
  ASSERT_TRUE(inflates(w.bytes, 259, &out));
  EXPECT_EQ(out, std::vector<uint8_t>(259, 'a'));
}

// Fixed blocks that go wrong at their first symbols.
TEST(Inflate, MalformedFixedBlocks) {
  struct Case {
    const char *what;
    std::vector<int> symbols;  // literal/length symbols; -N is distance code N-1
    uint64_t expected;
  } cases[] = {
      {"distance past the output", {'a', 257, -2 /* distance 2 */, 256}, 4},
      {"copy past the expected length", {'a', 258, -1, 256}, 3},
      {"literal past the expected length", {'a', 'b', 256}, 1},
      {"literal/length symbol 286", {286, -1, 256}, 3},
      {"distance symbol 30", {'a', 257, -31, 256}, 4},
      {"no end of block", {'a'}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    for (int s : c.symbols) {
      if (s < 0) w.code((uint32_t)(-s - 1), 5);
      else fixed_literal(w, s);
    }
    EXPECT_FALSE(inflates(w.bytes, c.expected));
  }
  EXPECT_FALSE(inflates({0x07}, 0));  // block type 3
  EXPECT_FALSE(inflates({}, 0));      // no block at all
}

TEST(Inflate, DynamicBlockWithAnIncompleteLiteralCode) {
  // Code-length code: symbols 0, 1, 2 and 18 with two bits each.
  std::vector<uint8_t> cl(19, 0), in_order;
  cl[0] = cl[1] = cl[2] = cl[18] = 2;
  for (int i = 0; i < 18; i++) in_order.push_back(cl[kCodeLengthOrder[i]]);
  BitWriter w = dynamic_header(0, 0, in_order);
  const std::vector<uint32_t> clc = canonical_codes(cl);
  // 257 literal/length lengths: 'a' 1 bit, end of block 2 bits (incomplete),
  // then one distance code of 1 bit.
  w.code(clc[18], 2), w.put(97 - 11, 7);
  w.code(clc[1], 2);
  w.code(clc[18], 2), w.put(138 - 11, 7);
  w.code(clc[18], 2), w.put(20 - 11, 7);
  w.code(clc[2], 2);
  w.code(clc[1], 2);
  std::vector<uint8_t> lit(257, 0);
  lit['a'] = 1;
  lit[256] = 2;
  const std::vector<uint32_t> lc = canonical_codes(lit);
  w.code(lc['a'], 1);
  w.code(lc['a'], 1);
  w.code(lc[256], 2);
  std::vector<uint8_t> out;
  ASSERT_TRUE(inflates(w.bytes, 2, &out));
  EXPECT_EQ(out, bytes_of("aa"));
}

TEST(Inflate, MalformedDynamicBlocks) {
  {
    SCOPED_TRACE("over-subscribed code-length code");
    BitWriter w = dynamic_header(0, 0, {1, 1, 1, 0});
    w.put(0, 32);
    EXPECT_FALSE(inflates(w.bytes, 0));
  }
  {
    SCOPED_TRACE("a repeat (16) before any length");
    std::vector<uint32_t> c;
    BitWriter w = two_symbol_header(16, 1, c);
    w.code(c[16], 1);
    w.put(0, 2);
    w.put(0, 32);
    EXPECT_FALSE(inflates(w.bytes, 0));
  }
  {
    SCOPED_TRACE("a zero run past the total");
    std::vector<uint32_t> c;
    BitWriter w = two_symbol_header(18, 1, c);
    w.code(c[18], 1), w.put(127, 7);  // 138
    w.code(c[18], 1), w.put(127, 7);  // 276 > 258
    w.put(0, 32);
    EXPECT_FALSE(inflates(w.bytes, 0));
  }
}

TEST(Inflate, BuildHuffmanTables) {
  DeflateHuffman t;
  EXPECT_FALSE(build_huffman({}, t));
  EXPECT_FALSE(build_huffman({0, 0, 0}, t));
  EXPECT_FALSE(build_huffman({1, 1, 1}, t));  // over-subscribed
  EXPECT_FALSE(build_huffman({16, 1}, t));
  EXPECT_TRUE(build_huffman({1}, t));  // incomplete is fine
  ASSERT_TRUE(build_huffman({2, 1, 3, 3}, t));
  EXPECT_EQ(t.counts[1], 1);
  EXPECT_EQ(t.counts[2], 1);
  EXPECT_EQ(t.counts[3], 2);
  EXPECT_EQ(t.symbols, (std::vector<uint16_t>{1, 0, 2, 3}));
  // Codes 0, 10, 110, 111 decode to 1, 0, 2, 3; a bit short fails.
  BitWriter w;
  w.code(0b110, 3);
  w.code(0b10, 2);
  DeflateBits bits{w.bytes.data(), w.bytes.data() + w.bytes.size()};
  uint16_t s = 99;
  ASSERT_TRUE(decode_symbol(bits, t, s));
  EXPECT_EQ(s, 2);
  ASSERT_TRUE(decode_symbol(bits, t, s));
  EXPECT_EQ(s, 0);
  DeflateBits none{w.bytes.data(), w.bytes.data()};
  EXPECT_FALSE(decode_symbol(none, t, s));
}

}  // namespace
