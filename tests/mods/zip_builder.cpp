// The tests' archive and stream builders (see zip_builder.h).
#include "zip_builder.h"

#include <zlib.h>

#include <stdexcept>

#include "platform/crc32.h"

// Builds test input byte by byte: ZIP archives from a list of entries, and DEFLATE streams either
// through zlib or bit by bit. The entry makers fill a RawEntry, and build_zip lays out local
// headers with payloads, then the central directory, then the end record, using computed values
// unless the entry or archive overrides them. For hand-made streams, BitWriter collects the bits,
// canonical_codes turns code lengths into codes, and the header functions return a writer to which
// the caller appends the block's remaining bits.
std::vector<uint8_t> bytes_of(const std::string &text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> zlib_deflate(const std::vector<uint8_t> &plain, int level, int strategy) {
  z_stream z{};
  // Negative window bits select raw DEFLATE, without the zlib header and checksum, which is the
  // form a ZIP payload needs.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
  // With room for the worst case, one Z_FINISH call can complete the stream, so any result but
  // Z_STREAM_END counts as failure.
  std::vector<uint8_t> out(deflateBound(&z, plain.size()) + 16);
  z.next_in = const_cast<uint8_t *>(plain.data());
  z.avail_in = (uInt)plain.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

RawEntry stored_entry(const std::string &name, const std::vector<uint8_t> &plain) {
  RawEntry e;
  e.name = name;
  e.plain = plain;
  e.payload = plain;
  return e;
}

// The plain bytes stay in the entry beside the payload because the CRC and the uncompressed size
// are computed from them.
RawEntry deflated_entry(const std::string &name, const std::vector<uint8_t> &plain, int level) {
  RawEntry e = stored_entry(name, plain);
  e.method = 8;
  e.payload = zlib_deflate(plain, level, Z_DEFAULT_STRATEGY);
  return e;
}

RawEntry directory_entry(const std::string &name) { return stored_entry(name, {}); }

namespace {

void put16(std::vector<uint8_t> &o, uint32_t v) {
  o.push_back((uint8_t)v);
  o.push_back((uint8_t)(v >> 8));
}

void put32(std::vector<uint8_t> &o, uint32_t v) {
  put16(o, v & 0xFFFF);
  put16(o, v >> 16);
}

// The fields a local header and a central entry share, from flags to the
// uncompressed size.
void put_common(std::vector<uint8_t> &o, const RawEntry &e) {
  put16(o, e.flags);
  put16(o, e.method);
  put32(o, 0);  // time and date
  put32(o, e.crc.value_or(crc32_compute(e.plain.data(), e.plain.size())));
  put32(o, e.compressed_size.value_or((uint32_t)e.payload.size()));
  put32(o, e.uncompressed_size.value_or((uint32_t)e.plain.size()));
}

}  // namespace

std::vector<uint8_t> build_zip(const RawArchive &a) {
  std::vector<uint8_t> o;
  std::vector<uint32_t> offsets;
  for (const RawEntry &e : a.entries) {
    // Taken before the header is written, since the central entry must point at the local header's
    // first byte.
    offsets.push_back((uint32_t)o.size());
    put32(o, e.local_magic);
    put16(o, 20);
    put_common(o, e);
    put16(o, (uint32_t)e.name.size());
    put16(o, 0);
    o.insert(o.end(), e.name.begin(), e.name.end());
    o.insert(o.end(), e.payload.begin(), e.payload.end());
  }
  const uint32_t dir_offset = (uint32_t)o.size();
  for (size_t i = 0; i < a.entries.size(); i++) {
    const RawEntry &e = a.entries[i];
    put32(o, e.central_magic);
    put16(o, 20);
    put16(o, 20);
    put_common(o, e);
    // The override affects only this field: the local header and the name bytes below keep the
    // real length.
    put16(o, e.name_length.value_or((uint16_t)e.name.size()));
    put16(o, 0);
    put16(o, 0);
    put16(o, 0);
    put16(o, 0);
    put32(o, 0);
    put32(o, e.local_offset.value_or(offsets[i]));
    o.insert(o.end(), e.name.begin(), e.name.end());
  }
  const uint32_t dir_size = (uint32_t)o.size() - dir_offset;
  put32(o, 0x06054B50);
  put16(o, 0);
  put16(o, 0);
  put16(o, a.count.value_or((uint16_t)a.entries.size()));
  put16(o, a.count.value_or((uint16_t)a.entries.size()));
  put32(o, a.dir_size.value_or(dir_size));
  put32(o, a.dir_offset.value_or(dir_offset));
  put16(o, (uint32_t)a.comment.size());
  o.insert(o.end(), a.comment.begin(), a.comment.end());
  o.insert(o.end(), a.trailer.begin(), a.trailer.end());
  return o;
}

void BitWriter::put(uint32_t value, int count) {
  for (int i = 0; i < count; i++) {
    // A byte is added only when a bit arrives for it, so a stream ending on a byte boundary gets
    // no empty byte. For example, put(1, 1) then put(2, 2) gives 0x05.
    if (used == 0) bytes.push_back(0);
    bytes.back() |= (uint8_t)(((value >> i) & 1) << used);
    used = (used + 1) % 8;
  }
}

void BitWriter::code(uint32_t code, int length) {
  for (int i = length - 1; i >= 0; i--) put((code >> i) & 1, 1);
}

// The skipped bits are already zero, and on a byte boundary this changes nothing.
void BitWriter::align() { used = 0; }

// Lengths must be 0 to 15, and 0 marks an unused symbol, whose code stays 0. For example, lengths
// 2, 1, 3, 3 give codes 2, 0, 6, 7.
std::vector<uint32_t> canonical_codes(const std::vector<uint8_t> &lengths) {
  uint32_t count[16] = {}, next[16] = {};
  for (uint8_t l : lengths) count[l]++;
  // Otherwise unused symbols would shift the first code of every length.
  count[0] = 0;
  uint32_t code = 0;
  for (int bits = 1; bits < 16; bits++) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); s++)
    if (lengths[s]) codes[s] = next[lengths[s]]++;
  return codes;
}

void fixed_literal(BitWriter &w, int s) {
  if (s < 144) w.code(0x30 + s, 8);
  else if (s < 256) w.code(0x190 + s - 144, 9);
  else if (s < 280) w.code(s - 256, 7);
  else w.code(0xC0 + s - 280, 8);
}

const int kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

BitWriter dynamic_header(int hlit, int hdist, const std::vector<uint8_t> &cl_in_order) {
  BitWriter w;
  w.put(1, 1);
  w.put(2, 2);
  w.put((uint32_t)hlit, 5);
  w.put((uint32_t)hdist, 5);
  // The field holds the count less 4, so the list needs 4 to 19 lengths.
  w.put((uint32_t)cl_in_order.size() - 4, 4);
  for (uint8_t l : cl_in_order) w.put(l, 3);
  return w;
}

BitWriter two_symbol_header(int a, int b, std::vector<uint32_t> &codes) {
  std::vector<uint8_t> cl(19, 0), in_order;
  cl[a] = cl[b] = 1;
  // Leaves out the last symbol in the order, 15, so neither a nor b may be 15.
  for (int i = 0; i < 18; i++) in_order.push_back(cl[kCodeLengthOrder[i]]);
  codes = canonical_codes(cl);
  return dynamic_header(0, 0, in_order);
}
