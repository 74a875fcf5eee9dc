#include "platform/printable.h"

#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at text[at] (shortest form, no
// surrogates, at most U+10FFFF), or 0.
size_t utf8_length(const std::string &text, size_t at) {
  const unsigned char c = (unsigned char)text[at];
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
  else return 0;
  if (at + n > text.size()) return 0;
  for (size_t i = 1; i < n; i++) {
    const unsigned char b = (unsigned char)text[at + i];
    if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return 0;
  }
  return n;
}

}  // namespace

std::string printable(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = (unsigned char)text[i];
    if (c >= 0x20 && c < 0x7F) {
      out.push_back((char)c);
      i++;
      continue;
    }
    const size_t n = c >= 0x80 ? utf8_length(text, i) : 0;
    if (n) {
      out.append(text, i, n);
      i += n;
      continue;
    }
    char esc[5];
    snprintf(esc, sizeof esc, "\\x%02X", c);
    out += esc;
    i++;
  }
  return out;
}

size_t utf8_cut_length(const char *text, size_t max_bytes) {
  if (!text) return 0;
  size_t n = 0;
  while (n < max_bytes && text[n]) n++;
  if (!text[n]) return n;  // the whole text fits
  // Back off over continuation bytes: the cut lands before a lead byte.
  while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
  return n;
}
