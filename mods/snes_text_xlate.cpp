// The text translation runtime: loading a table, the language chain, glyph
// encoding, the per-frame ROM, RAM and VRAM passes, and the debug reply.
#include "mods/snes_text_xlate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mods/snes_text_xlate_internal.h"
#include "snes/bus_globals.h"
#include "snes/cart.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"

namespace Tarvex::xlate {

State &state() {
  static State s;  // a function-local static: its creation is thread-safe
  return s;
}

namespace {

constexpr size_t kChainMax = 8;
constexpr uint32_t kWramSize = 0x20000;
constexpr uint32_t kVramBytes = 0x10000;

void reset() { state() = State{}; }

std::vector<std::string> language_chain(const State &st, const std::string &language) {
  std::vector<std::string> chain;
  std::string cur = language.empty() ? st.default_lang : language;
  while (chain.size() < kChainMax) {
    if (cur.empty() || cur == "off" || std::find(chain.begin(), chain.end(), cur) != chain.end()) break;
    chain.push_back(cur);
    const auto next = st.fallbacks.find(cur);
    if (next == st.fallbacks.end()) break;
    cur = next->second;
  }
  return chain;
}

size_t utf8_length(const std::string &text, size_t at) {
  const unsigned char lead = (unsigned char)text[at];
  size_t n = 1;
  if ((lead & 0xE0) == 0xC0) n = 2;
  else if ((lead & 0xF0) == 0xE0) n = 3;
  else if ((lead & 0xF8) == 0xF0) n = 4;
  return at + n <= text.size() ? n : 1;
}

bool encode_text(const State &st, const std::string &text, Bytes *out, std::string *error) {
  out->clear();
  for (size_t at = 0; at < text.size();) {
    const size_t n = utf8_length(text, at);
    const std::string ch = text.substr(at, n);
    const Glyph *glyph = nullptr;
    for (const Glyph &g : st.glyphs)
      if (g.text == ch) {
        glyph = &g;
        break;
      }
    if (glyph) {
      out->insert(out->end(), glyph->bytes.begin(), glyph->bytes.end());
    } else if (n == 1 && (unsigned char)ch[0] < 0x80) {
      out->push_back((uint8_t)ch[0]);
    } else {
      if (error) *error = "missing glyph mapping for '" + ch + "'";
      return false;
    }
    at += n;
  }
  return true;
}

// The patch's bytes for the language's chain, or null.
const Bytes *patch_native_target(State &st, const Patch &p, const std::string &language, Bytes *scratch) {
  if (language.empty() || language == "off") return nullptr;
  for (const std::string &lang : language_chain(st, language)) {
    const auto hex = p.hex_targets.find(lang);
    if (hex != p.hex_targets.end()) return &hex->second;
    const auto text = p.text_targets.find(lang);
    if (text == p.text_targets.end()) continue;
    std::string error;
    if (encode_text(st, text->second, scratch, &error)) return scratch;
    st.last_error = error;
  }
  return nullptr;
}

bool same(const uint8_t *mem, size_t length, const Bytes &bytes) {
  return bytes.size() == length && (length == 0 || memcmp(mem, bytes.data(), length) == 0);
}

// The region holds the patch's own source or one of its replacements.
bool patch_matches_any_target(const State &st, const Patch &p, const uint8_t *mem, size_t length) {
  if (same(mem, length, p.source)) return true;
  for (const auto &[lang, bytes] : p.hex_targets)
    if (same(mem, length, bytes)) return true;
  Bytes encoded;
  for (const auto &[lang, text] : p.text_targets)
    if (encode_text(st, text, &encoded, nullptr) && same(mem, length, encoded)) return true;
  return false;
}

const std::string &pass_language(const State &st) { return st.language.empty() ? st.default_lang : st.language; }

void rom_pass(State &st) {
  for (const Patch &p : st.rom_patches) {
    if (!g_snes) break;
    Cart *cart = g_snes->cart;
    if (!cart || !cart->rom) continue;
    const size_t len = p.source.size();
    if (!len || (uint64_t)p.address + len > cart->romSize) continue;
    Bytes scratch;
    const Bytes *target = patch_native_target(st, p, pass_language(st), &scratch);
    const Bytes &bytes = target ? *target : p.source;  // no target: the untranslated bytes go back
    if (bytes.size() != len) continue;
    uint8_t *at = cart->rom + p.address;
    if (patch_matches_any_target(st, p, at, len) && !same(at, len, bytes)) {
      memcpy(at, bytes.data(), len);
      st.rom_applies++;
    }
  }
  st.rom_pending = false;
}

void ram_pass(State &st) {
  for (const Patch &p : st.ram_patches) {
    if (!g_snes) break;
    uint8_t *wram = g_snes->wram;
    const size_t len = p.source.size();
    if (!wram || !len) continue;
    const uint32_t offset = p.address >= 0x7E0000 && p.address <= 0x7FFFFF ? p.address & 0x1FFFF : p.address;
    if ((uint64_t)offset + len > kWramSize) continue;
    Bytes scratch;
    const Bytes *target = patch_native_target(st, p, pass_language(st), &scratch);
    if (!target || target->size() != len) continue;
    uint8_t *at = wram + offset;
    if (patch_matches_any_target(st, p, at, len) && !same(at, len, *target)) {
      memcpy(at, target->data(), len);
      st.ram_applies++;
    }
  }
}

// VRAM byte a is the low byte of word a >> 1 when a is even, the high one
// when it is odd.
uint8_t vram_byte(const Ppu *ppu, uint32_t a) {
  const uint16_t w = ppu->vram[(a >> 1) & 0x7FFF];
  return (a & 1) ? (uint8_t)(w >> 8) : (uint8_t)w;
}

void vram_set_byte(Ppu *ppu, uint32_t a, uint8_t v) {
  uint16_t &w = ppu->vram[(a >> 1) & 0x7FFF];
  w = (a & 1) ? (uint16_t)((w & 0x00FF) | v << 8) : (uint16_t)((w & 0xFF00) | v);
}

Bytes vram_read(const Ppu *ppu, uint32_t address, size_t length) {
  Bytes out(length);
  for (size_t k = 0; k < length; k++) out[k] = vram_byte(ppu, address + (uint32_t)k);
  return out;
}

void vram_pass(State &st) {
  for (const Patch &p : st.vram_patches) {
    Ppu *ppu = g_ppu;
    if (!ppu) break;
    const size_t len = p.source.size();
    if (!len || (uint64_t)p.address + len > kVramBytes) continue;
    Bytes scratch;
    const Bytes *target = patch_native_target(st, p, pass_language(st), &scratch);
    if (!target || target->size() != len) continue;
    const Bytes current = vram_read(ppu, p.address, len);
    bool ok;
    if (p.guard.empty()) {
      ok = patch_matches_any_target(st, p, current.data(), len);
    } else {
      ok = (uint64_t)p.guard_address + p.guard.size() <= kVramBytes &&
           vram_read(ppu, p.guard_address, p.guard.size()) == p.guard;
    }
    if (!ok || current == *target) continue;
    for (size_t k = 0; k < len; k++) vram_set_byte(ppu, p.address + (uint32_t)k, (*target)[k]);
    st.vram_applies++;
  }
  st.vram_pending = false;
}

// Quotes and backslashes escaped, tab, line feed and carriage return by
// letter, other control bytes as \u00XX so the reply stays valid JSON.
std::string json_escape(const std::string &text) {
  std::string out;
  for (char ch : text) {
    const unsigned char u = (unsigned char)ch;
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (ch == '\t') {
      out += "\\t";
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (u < 0x20) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04X", u);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

}  // namespace Tarvex::xlate

using namespace Tarvex::xlate;

int snes_text_xlate_init_c(const char *table_path, const char *language) {
  reset();
  State &st = state();
  if (!table_path || !table_path[0]) {
    st.last_error = "missing translation table path";
    return 0;
  }
  st.table_path = table_path;
  st.language = language && language[0] ? language : "off";
  if (!parse_table(st.table_path, st, &st.last_error)) return 0;
  st.active = true;
  st.vram_pending = true;
  return 1;
}

void snes_text_xlate_set_language_c(const char *language) {
  State &st = state();
  st.language = language && language[0] ? language : "off";
  st.rom_pending = true;
  st.vram_pending = true;
}

void snes_text_xlate_identity_c(char *out, int capacity) {
  if (!out || capacity <= 0) return;
  const State &st = state();
  const std::string &lang = st.active && !st.language.empty() ? st.language : std::string("off");
  const size_t n = std::min(lang.size(), (size_t)capacity - 1);
  memcpy(out, lang.data(), n);
  out[n] = 0;
}

const char *snes_text_xlate_last_error_c() { return state().last_error.c_str(); }

void snes_text_xlate_shutdown_c() { reset(); }

int snes_text_xlate_active_c() { return state().active ? 1 : 0; }

void snes_text_xlate_on_vram_write_c() {
  State &st = state();
  if (st.active) st.vram_pending = true;
}

void snes_text_xlate_on_frame_c() {
  State &st = state();
  if (!st.active) return;
  if (st.rom_pending) rom_pass(st);
  ram_pass(st);
  if (st.vram_pending) vram_pass(st);
}

int snes_text_xlate_debug_json_c(const char *command, char *out, int capacity) {
  if (!out || capacity <= 0) return 0;
  if (command && strcmp(command, "stats") != 0) {
    snprintf(out, (size_t)capacity, "%s", "{\"ok\":false,\"error\":\"unsupported xlate command\"}");
    return 48;
  }
  const State &st = state();
  const std::vector<std::string> chain = language_chain(st, st.language);
  const std::string effective = !chain.empty() ? chain.back() : !st.language.empty() ? st.language : st.default_lang;
  const int n = snprintf(out, (size_t)capacity,
                         "{\"ok\":true,\"language\":\"%s\",\"effective_language\":\"%s\",\"table\":\"%s\","
                         "\"rom_patches\":%zu,\"ram_patches\":%zu,\"vram_patches\":%zu,\"glyphs\":%zu,"
                         "\"language_fallbacks\":%zu,\"rom_applies\":%llu,\"ram_applies\":%llu,"
                         "\"vram_applies\":%llu}",
                         json_escape(st.language).c_str(), json_escape(effective).c_str(),
                         json_escape(st.table_path).c_str(), st.rom_patches.size(), st.ram_patches.size(),
                         st.vram_patches.size(), st.glyphs.size(), st.fallbacks.size(),
                         (unsigned long long)st.rom_applies, (unsigned long long)st.ram_applies,
                         (unsigned long long)st.vram_applies);
  return n;
}
