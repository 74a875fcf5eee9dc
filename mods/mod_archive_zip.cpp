// The ZIP side of mod archives: safe member names, the end record and the
// central directory walked under the archive limits, and one entry's bytes
// taken from its local header, stored or inflated, and checked by CRC-32.
#include "mods/mod_archive.h"
#include "platform/crc32.h"

namespace Tarvex {

namespace {

uint32_t get16(const std::vector<uint8_t> &b, uint64_t at) { return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8; }
uint32_t get32(const std::vector<uint8_t> &b, uint64_t at) { return get16(b, at) | get16(b, at + 2) << 16; }

constexpr uint32_t kEndMagic = 0x06054B50;
constexpr uint32_t kCentralMagic = 0x02014B50;
constexpr uint32_t kLocalMagic = 0x04034B50;
constexpr uint64_t kEndSearch = 65557;  // the end record plus the longest comment

bool fail(std::string *error, const std::string &text) {
  if (error) *error = text;
  return false;
}

// The name as a message may show it: control bytes become '?'.
std::string shown(const std::string &name) {
  std::string out = name;
  for (char &c : out)
    if ((unsigned char)c < 0x20 || c == 0x7F) c = '?';
  return out;
}

// The elements of the lexically normalised name; false when the name climbs
// out, ends in a dot element or cancels down to nothing.
bool normal_elements(const std::string &name, std::vector<std::string> &out) {
  out.clear();
  std::vector<std::string> parts(1);
  for (char c : name) {
    if (c == '/' || c == '\\') parts.emplace_back();
    else parts.back().push_back(c);
  }
  // A name ending in a separator or a dot element leaves an empty element.
  const std::string &last = parts.back();
  if (last.empty() || last == "." || last == "..") return false;
  for (const std::string &p : parts) {
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      if (out.empty()) return false;
      out.pop_back();
      continue;
    }
    out.push_back(p);
  }
  return !out.empty();
}

}  // namespace

bool safe_archive_name(const std::string &name) {
  if (name.empty() || name.size() > kArchiveNameMax) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return false;  // NUL and control bytes never name a file
  if (name[0] == '/' || name[0] == '\\') return false;
  const unsigned char c0 = (unsigned char)name[0];
  if (name.size() >= 2 && name[1] == ':' && ((c0 >= 'a' && c0 <= 'z') || (c0 >= 'A' && c0 <= 'Z'))) return false;
  std::vector<std::string> elements;
  return normal_elements(name, elements);
}

std::string normal_archive_name(const std::string &name) {
  std::vector<std::string> elements;
  if (!normal_elements(name, elements)) return std::string();
  std::string out;
  for (const std::string &e : elements) out += (out.empty() ? "" : "/") + e;
  return out;
}

bool read_archive(const std::vector<uint8_t> &archive, std::vector<ArchiveEntry> &entries, std::string *error) {
  entries.clear();
  const uint64_t size = archive.size();
  if (size < 22) return fail(error, "not a ZIP archive");
  uint64_t end = size - 22;
  if (get32(archive, end) != kEndMagic) {
    const uint64_t lowest = size > kEndSearch ? size - kEndSearch : 0;
    bool found = false;
    for (uint64_t at = size - 23 + 1; at-- > lowest;) {
      if (at + 4 <= size && get32(archive, at) == kEndMagic) {
        end = at;
        found = true;
        break;
      }
    }
    if (!found) return fail(error, "ZIP end record is missing");
  }
  // The end record's fields must lie inside the file too.
  if (end + 22 > size) return fail(error, "ZIP end record is missing");
  const uint64_t count = get16(archive, end + 10);
  const uint64_t dir_size = get32(archive, end + 12);
  const uint64_t dir_offset = get32(archive, end + 16);
  if (count > kArchiveMaxEntries || dir_offset + dir_size > size) return fail(error, "ZIP central directory is invalid");
  uint64_t at = dir_offset, expanded = 0;
  for (uint64_t i = 0; i < count; i++) {
    if (size - at < 46 || get32(archive, at) != kCentralMagic) return fail(error, "ZIP entry record is invalid");
    ArchiveEntry e;
    const uint32_t flags = get16(archive, at + 8);
    e.method = (uint16_t)get16(archive, at + 10);
    if (flags & 1) return fail(error, "encrypted ZIP entries are not supported");
    if (e.method != 0 && e.method != 8) return fail(error, "ZIP compression method is not supported");
    e.crc32 = get32(archive, at + 16);
    e.compressed_size = get32(archive, at + 20);
    e.uncompressed_size = get32(archive, at + 24);
    const uint64_t name_len = get16(archive, at + 28), extra_len = get16(archive, at + 30),
                   comment_len = get16(archive, at + 32);
    e.local_offset = get32(archive, at + 42);
    if (at + 46 + name_len + extra_len + comment_len > size) return fail(error, "ZIP entry name is truncated");
    std::string name(archive.begin() + (long)(at + 46), archive.begin() + (long)(at + 46 + name_len));
    for (char &c : name)
      if (c == '\\') c = '/';
    const std::string with_slashes = name;
    if (!name.empty() && name.back() == '/') {
      name.pop_back();
      e.directory = true;
    }
    if (!safe_archive_name(name)) return fail(error, "unsafe ZIP path: " + shown(with_slashes));
    expanded += e.uncompressed_size;
    if (expanded > kArchiveMaxExpanded) return fail(error, "expanded archive exceeds the size limit");
    e.name = name;
    entries.push_back(e);
    at += 46 + name_len + extra_len + comment_len;
  }
  for (const ArchiveEntry &e : entries)
    if (!e.directory && e.name == "manifest.toml") return true;
  entries.clear();
  return fail(error, "archive has no root manifest.toml");
}

bool extract_entry(const std::vector<uint8_t> &archive, const ArchiveEntry &entry, std::vector<uint8_t> &data,
                   std::string *error) {
  data.clear();
  const uint64_t size = archive.size(), local = entry.local_offset;
  if (local + 30 > size || get32(archive, local) != kLocalMagic) return fail(error, "ZIP local entry is invalid");
  const uint64_t start = local + 30 + get16(archive, local + 26) + get16(archive, local + 28);
  if (start > size || size - start < entry.compressed_size) return fail(error, "ZIP entry payload is invalid");
  const uint8_t *payload = archive.data() + start;
  if (entry.method == 0) {
    if (entry.compressed_size != entry.uncompressed_size) return fail(error, "stored ZIP entry has inconsistent size");
    data.assign(payload, payload + entry.compressed_size);
  } else if (!inflate_deflate(payload, entry.compressed_size, entry.uncompressed_size, data)) {
    return fail(error, "cannot inflate ZIP entry: " + entry.name);
  }
  if (crc32_compute(data.data(), data.size()) != entry.crc32) return fail(error, "ZIP entry checksum failed: " + entry.name);
  return true;
}

}  // namespace Tarvex
