// The DEFLATE decoder of mod archives (RFC 1951): stored, fixed and dynamic
// blocks through a bit-at-a-time canonical Huffman decoder, with the output
// held to exactly the length the archive declares.
#include "mods/mod_archive.h"

namespace Tarvex {

namespace {

const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The most a DEFLATE stream can expand per input byte (two 1-bit codes per
// 258-byte copy), so a tiny stream never reserves a huge declared size.
constexpr uint64_t kMaxRatio = 1032;

// Least significant bit first; bytes are loaded only while too few bits are
// buffered for the field.
bool get_bits(DeflateBits &bits, int n, uint32_t &value) {
  while (bits.count < n) {
    if (bits.next == bits.end) return false;
    bits.buffer |= (uint64_t)*bits.next++ << bits.count;
    bits.count += 8;
  }
  value = (uint32_t)(bits.buffer & ((1ull << n) - 1));
  bits.buffer >>= n;
  bits.count -= n;
  return true;
}

bool stored_block(DeflateBits &bits, uint64_t expected, std::vector<uint8_t> &out) {
  bits.buffer >>= bits.count % 8;  // the rest of the current byte
  bits.count -= bits.count % 8;
  uint32_t len, nlen;
  if (!get_bits(bits, 16, len) || !get_bits(bits, 16, nlen)) return false;
  if (len + nlen != 0xFFFF) return false;
  if ((uint64_t)out.size() + len > expected) return false;
  for (uint32_t i = 0; i < len; i++) {
    uint32_t byte;
    if (bits.count >= 8) {
      get_bits(bits, 8, byte);
    } else {
      if (bits.next == bits.end) return false;
      byte = *bits.next++;
    }
    out.push_back((uint8_t)byte);
  }
  return true;
}

bool fixed_tables(DeflateHuffman &lit, DeflateHuffman &dist) {
  std::vector<uint8_t> lengths(288);
  for (int i = 0; i < 288; i++) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  std::vector<uint8_t> distances(32, 5);
  return build_huffman(lengths, lit) && build_huffman(distances, dist);
}

bool dynamic_tables(DeflateBits &bits, DeflateHuffman &lit, DeflateHuffman &dist) {
  uint32_t hlit, hdist, hclen;
  if (!get_bits(bits, 5, hlit) || !get_bits(bits, 5, hdist) || !get_bits(bits, 4, hclen)) return false;
  const size_t nlit = hlit + 257, ndist = hdist + 1;
  std::vector<uint8_t> cl(19, 0);
  for (uint32_t i = 0; i < hclen + 4; i++) {
    uint32_t v;
    if (!get_bits(bits, 3, v)) return false;
    cl[kOrder[i]] = (uint8_t)v;
  }
  DeflateHuffman cl_table;
  if (!build_huffman(cl, cl_table)) return false;
  std::vector<uint8_t> lengths;
  const size_t total = nlit + ndist;
  lengths.reserve(total);
  while (lengths.size() < total) {
    uint16_t sym;
    if (!decode_symbol(bits, cl_table, sym)) return false;
    if (sym < 16) {
      lengths.push_back((uint8_t)sym);
      continue;
    }
    uint32_t extra, repeat;
    uint8_t value = 0;
    if (sym == 16) {
      if (lengths.empty() || !get_bits(bits, 2, extra)) return false;
      value = lengths.back();
      repeat = 3 + extra;
    } else if (sym == 17) {
      if (!get_bits(bits, 3, extra)) return false;
      repeat = 3 + extra;
    } else {
      if (!get_bits(bits, 7, extra)) return false;
      repeat = 11 + extra;
    }
    if (lengths.size() + repeat > total) return false;
    lengths.insert(lengths.end(), repeat, value);
  }
  std::vector<uint8_t> lit_lengths(lengths.begin(), lengths.begin() + (long)nlit);
  std::vector<uint8_t> dist_lengths(lengths.begin() + (long)nlit, lengths.end());
  return build_huffman(lit_lengths, lit) && build_huffman(dist_lengths, dist);
}

bool compressed_block(DeflateBits &bits, const DeflateHuffman &lit, const DeflateHuffman &dist, uint64_t expected,
                      std::vector<uint8_t> &out) {
  for (;;) {
    uint16_t sym;
    if (!decode_symbol(bits, lit, sym)) return false;
    if (sym < 256) {
      if (out.size() >= expected) return false;
      out.push_back((uint8_t)sym);
      continue;
    }
    if (sym == 256) return true;
    if (sym > 285) return false;
    uint32_t extra;
    if (!get_bits(bits, kLengthExtra[sym - 257], extra)) return false;
    const uint64_t length = kLengthBase[sym - 257] + extra;
    uint16_t dsym;
    if (!decode_symbol(bits, dist, dsym) || dsym > 29) return false;
    if (!get_bits(bits, kDistanceExtra[dsym], extra)) return false;
    const uint64_t distance = kDistanceBase[dsym] + extra;
    if (distance > out.size() || out.size() + length > expected) return false;
    // Byte by byte: an overlapping copy repeats the pattern.
    size_t from = out.size() - (size_t)distance;
    for (uint64_t i = 0; i < length; i++) out.push_back(out[from + i]);
  }
}

}  // namespace

bool build_huffman(const std::vector<uint8_t> &lengths, DeflateHuffman &table) {
  for (uint16_t &c : table.counts) c = 0;
  table.symbols.clear();
  for (uint8_t len : lengths) {
    if (len > 15) return false;
    table.counts[len]++;
  }
  if (table.counts[0] == lengths.size()) return false;  // no codes at all (or no lengths)
  int64_t left = 1;
  for (int len = 1; len <= 15; len++) {
    left <<= 1;
    left -= table.counts[len];
    if (left < 0) return false;  // over-subscribed; incomplete codes are fine
  }
  uint32_t offsets[16] = {};
  for (int len = 1; len < 15; len++) offsets[len + 1] = offsets[len] + table.counts[len];
  table.symbols.resize(offsets[15] + table.counts[15]);
  for (size_t sym = 0; sym < lengths.size(); sym++)
    if (lengths[sym]) table.symbols[offsets[lengths[sym]]++] = (uint16_t)sym;
  return true;
}

bool decode_symbol(DeflateBits &bits, const DeflateHuffman &table, uint16_t &symbol) {
  int64_t code = 0, first = 0, index = 0;
  for (int len = 1; len <= 15; len++) {
    uint32_t bit;
    if (!get_bits(bits, 1, bit)) return false;
    code |= bit;
    const int64_t count = table.counts[len];
    if (code - first < count) {
      const int64_t at = index + (code - first);
      if (at >= (int64_t)table.symbols.size()) return false;
      symbol = table.symbols[(size_t)at];
      return true;
    }
    index += count;
    first += count;
    first <<= 1;
    code <<= 1;
  }
  return false;
}

bool inflate_deflate(const uint8_t *input, size_t length, uint64_t expected, std::vector<uint8_t> &output) {
  output.clear();
  const uint64_t bound = (uint64_t)length * kMaxRatio + 1024;
  output.reserve((size_t)(expected < bound ? expected : bound));
  DeflateBits bits;
  bits.next = input;
  bits.end = input + length;
  for (;;) {
    uint32_t final_block, type;
    if (!get_bits(bits, 1, final_block) || !get_bits(bits, 2, type)) return false;
    if (type == 0) {
      if (!stored_block(bits, expected, output)) return false;
    } else if (type == 1 || type == 2) {
      // The fixed tables are built anew for each fixed block.
      DeflateHuffman lit, dist;
      if (!(type == 1 ? fixed_tables(lit, dist) : dynamic_tables(bits, lit, dist))) return false;
      if (!compressed_block(bits, lit, dist, expected, output)) return false;
    } else {
      return false;
    }
    if (final_block) break;
  }
  return output.size() == expected;
}

}  // namespace Tarvex
