// Archives and DEFLATE streams made by the tests: a raw ZIP builder whose
// every header field can be set wrong on purpose, raw DEFLATE from zlib (the
// tests' oracle, never part of the program), and a bit writer for
// hand-made streams with canonical Huffman codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

std::vector<uint8_t> bytes_of(const std::string &text);

// Raw DEFLATE (no zlib header) of the bytes at a zlib level and strategy.
std::vector<uint8_t> zlib_deflate(const std::vector<uint8_t> &plain, int level, int strategy);

struct RawEntry {
  std::string name;
  std::vector<uint8_t> plain;    // the uncompressed bytes
  std::vector<uint8_t> payload;  // what the archive carries (plain when stored)
  uint16_t method = 0;
  uint16_t flags = 0;
  std::optional<uint32_t> crc, compressed_size, uncompressed_size, local_offset;
  std::optional<uint16_t> name_length;  // in the central entry
  uint32_t central_magic = 0x02014B50;
  uint32_t local_magic = 0x04034B50;
};

RawEntry stored_entry(const std::string &name, const std::vector<uint8_t> &plain);
RawEntry deflated_entry(const std::string &name, const std::vector<uint8_t> &plain, int level = 6);
RawEntry directory_entry(const std::string &name);  // name ends in '/'

struct RawArchive {
  std::vector<RawEntry> entries;
  std::optional<uint16_t> count;
  std::optional<uint32_t> dir_size, dir_offset;
  std::vector<uint8_t> comment;  // after the end record, its length in the record
  std::vector<uint8_t> trailer;  // after the comment, not counted anywhere
};

std::vector<uint8_t> build_zip(const RawArchive &archive);

// Bits least significant first; Huffman codes most significant bit first.
struct BitWriter {
  std::vector<uint8_t> bytes;
  int used = 0;  // bits used in the last byte
  void put(uint32_t value, int count);
  void code(uint32_t code, int length);
  void align();
};

// Canonical codes for code lengths (RFC 1951 section 3.2.2).
std::vector<uint32_t> canonical_codes(const std::vector<uint8_t> &lengths);
// Writes a symbol of the fixed literal/length code.
void fixed_literal(BitWriter &w, int symbol);

// The order in which a dynamic block header lists the code-length code's
// lengths (RFC 1951 section 3.2.7).
extern const int kCodeLengthOrder[19];
// The start of a final dynamic block: HLIT, HDIST and the code-length code
// lengths given in the transmission order.
BitWriter dynamic_header(int hlit, int hdist, const std::vector<uint8_t> &cl_in_order);
// A dynamic header (HLIT and HDIST 0) whose code-length code gives the two
// symbols one bit each; `codes` receives that code.
BitWriter two_symbol_header(int a, int b, std::vector<uint32_t> &codes);
