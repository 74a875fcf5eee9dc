// ROM loader: header candidates and their scores, board choice, copier
// headers, power-of-two fill and save-RAM sizing.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "snes/cart.h"
#include "snes/rom_loader.h"
#include "snes/snes.h"

// Mod runtime: save-RAM size a plug-in asked for, or 0.
static SnesSyntheticSramSizeHook s_synthetic_sram_size_hook;

void snes_set_synthetic_sram_size_hook(SnesSyntheticSramSizeHook hook) { s_synthetic_sram_size_hook = hook; }

namespace {

// Header titles that select a board.
const char kTitleMarioKart[] = "SUPER MARIO KART     ";  // 21 characters
const char *const kSdd1TitlePrefixes[] = {"STAR OCEAN", "STREET FIGHTER ALPHA2", "STREET FIGHTER ZERO2"};

const uint32_t kHeaderBases[4] = {0x7FC0, 0x81C0, 0xFFC0, 0x101C0};
const uint32_t kHeaderMinLength[4] = {0, 0x8200, 0x10000, 0x10200};

struct CartHeader {
  int kind;  // 1 plain, 2 with a sub-type byte, 3 extended
  char title[22];
  uint8_t mapByte;
  uint8_t mapNibble;
  uint8_t mapMode;
  uint8_t coprocNibble;
  uint8_t chipNibble;
  uint32_t romSize;
  uint32_t ramSize;
  uint8_t region;
  uint8_t maker;
  uint8_t version;
  uint16_t checksumComplement;
  uint16_t checksum;
  char makerCode[3];
  char gameCode[5];
  uint32_t flashSize;
  uint32_t expRamSize;
  uint8_t variant;
  uint8_t subType;
  int16_t score;
  bool pal;
  CartType guess;
};

char filter_char(uint8_t c) {
  return (c >= 0x20 && c <= 0x7E) ? (char)c : '.';
}

uint32_t kib_shift(uint8_t n) {
  return (uint32_t)1024u << (n % 32);
}

void read_header(const uint8_t *d, size_t len, uint32_t h, CartHeader *hdr) {
  memset(hdr, 0, sizeof(*hdr));
  for (int i = 0; i < 21; i++) hdr->title[i] = filter_char(d[h + i]);
  hdr->title[21] = 0;
  hdr->mapByte = d[h + 21];
  hdr->mapNibble = hdr->mapByte >> 4;
  hdr->mapMode = hdr->mapByte & 15;
  hdr->coprocNibble = d[h + 22] >> 4;
  hdr->chipNibble = d[h + 22] & 15;
  hdr->romSize = kib_shift(d[h + 23]);
  hdr->ramSize = kib_shift(d[h + 24]);
  hdr->region = d[h + 25];
  hdr->maker = d[h + 26];
  hdr->version = d[h + 27];
  hdr->checksumComplement = (uint16_t)(d[h + 28] | d[h + 29] << 8);
  hdr->checksum = (uint16_t)(d[h + 30] | d[h + 31] << 8);
  if (hdr->maker == 0x33)
    hdr->kind = 3;
  else if (d[h + 20] == 0)
    hdr->kind = 2;
  else
    hdr->kind = 1;
  if (hdr->kind == 3) {
    hdr->makerCode[0] = filter_char(d[h - 16]);
    hdr->makerCode[1] = filter_char(d[h - 15]);
    for (int i = 0; i < 4; i++) hdr->gameCode[i] = filter_char(d[h - 14 + i]);
    hdr->flashSize = kib_shift(d[h - 4]);
    hdr->expRamSize = kib_shift(d[h - 3]);
    hdr->variant = d[h - 2];
  }
  if (hdr->kind >= 2) hdr->subType = d[h - 1];
  hdr->pal = (hdr->region >= 2 && hdr->region <= 12) || hdr->region == 17;
  hdr->guess = h < 0x9000 ? kCartLoRom : kCartHiRom;

  int score = 0;
  if ((hdr->mapMode & 0xC) == 0 || hdr->mapMode == 5)
    score += (hdr->mapNibble == 2 || hdr->mapNibble == 3) ? 10 : 1;
  else
    score += (hdr->mapNibble == 2 || hdr->mapNibble == 3) ? 3 : -6;
  score += 8;
  if (hdr->region < 21) score += 7;
  if (hdr->coprocNibble >= 6 && hdr->coprocNibble <= 13) score -= 7;
  switch (hdr->chipNibble) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 9: case 10:
      break;
    default:
      score -= 7;
  }
  score += ((uint32_t)hdr->checksum + hdr->checksumComplement == 0xFFFF) ? 8 : -6;
  uint16_t reset = (uint16_t)(d[h + 60] | d[h + 61] << 8);
  score += reset >= 0x8000 ? 8 : -20;
  size_t o = (size_t)h - 0x7FC0 + (reset & 0x7FFF);
  if (o >= len) {
    score -= 20;
  } else {
    switch (d[o]) {
      case 0x78: case 0x18: score += 6; break;  // SEI, CLC
      case 0x4C: case 0x5C: case 0x9C: score += 3; break;  // JMP, JML, STZ
      case 0x00: case 0xFF: case 0xDB: score -= 6; break;  // BRK, SBC long, STP
      default: break;
    }
  }
  hdr->score = (int16_t)score;
}

uint32_t plugin_sram_size() {
  return s_synthetic_sram_size_hook ? s_synthetic_sram_size_hook() : 0;
}

uint32_t sram_size_for(CartType board, const CartHeader &h) {
  uint32_t size = 0;
  switch (board) {
    case kCartSuperFx:
      if (h.kind == 3 && h.expRamSize >= 1025 && h.expRamSize <= 262144)
        size = h.expRamSize;
      else
        size = h.ramSize < 1025 ? 65536 : h.ramSize;
      break;
    case kCartCx4:
      size = plugin_sram_size();
      break;
    case kCartDsp1:
    case kCartDsp1HiRom:
    case kCartSa1:
    case kCartSdd1:
      size = h.ramSize > 1024 ? h.ramSize : plugin_sram_size();
      break;
    default:
      if (h.chipNibble == 0)
        size = plugin_sram_size();
      else
        size = h.ramSize != 0 ? h.ramSize : plugin_sram_size();
      break;
  }
  // A header cannot ask for more save RAM than any board carries.
  uint32_t cap = board == kCartSa1 ? kCartSa1BwramMax : kCartSramMax;
  return size > cap ? cap : size;
}

}  // namespace

namespace {

// What the loader makes of an image before it takes it: the chosen header,
// the board, and the bytes past a copier header. False with the refusal (the
// loader's own words, no newline) when the image cannot be loaded.
struct BoardChoice {
  CartHeader header;
  CartType board;
  const uint8_t *data;
  size_t length;
  bool dsp_board;
  bool unmodelled_coproc;  // a custom coprocessor whose window stays unbacked
};

bool choose_board(const uint8_t *data, size_t length, BoardChoice *out, char *why, size_t why_size) {
  if (length < 32768) {
    snprintf(why, why_size, "Failed to load rom: rom to small (%d bytes)", (int)length);
    return false;
  }
  if (length > kSnesRomMaxImage) {
    snprintf(why, why_size, "Failed to load rom: rom too large (%zu bytes)", length);
    return false;
  }

  CartHeader headers[4];
  int best = 0;
  int best_score = 0;
  for (int i = 0; i < 4; i++) {
    if (length >= kHeaderMinLength[i]) {
      read_header(data, length, kHeaderBases[i], &headers[i]);
    } else {
      memset(&headers[i], 0, sizeof(headers[i]));
      headers[i].score = -50;
    }
    int s = headers[i].score;
    if (i == 0) {
      best_score = s < 0 ? 0 : s;
    } else if (s > best_score) {
      best = i;
      best_score = s;
    }
  }
  const CartHeader &h = headers[best];
  if (best == 1 || best == 3) {
    // The image carries a 512-byte copier header.
    data += 512;
    length -= 512;
  }
  if (length > kSnesRomMaxImage - 512) {
    snprintf(why, why_size, "Failed to load rom: rom too large (%zu bytes)", length);
    return false;
  }

  CartType board = h.guess;
  bool sdd1_mark = false;
  bool dsp_board = false;
  bool unmodelled = false;
  const uint8_t c = h.coprocNibble, k = h.chipNibble;
  if (c == 1) {
    board = kCartSuperFx;
  } else if (c == 3) {
    board = kCartSa1;
  } else if (c == 0xF) {
    if (h.subType == 0x10)
      board = kCartCx4;
    else
      unmodelled = true;
  } else if (c == 0 && (k == 3 || k == 5)) {
    dsp_board = true;
    if (h.mapNibble == 2 && k == 3 && h.mapMode == 0) {
      board = kCartDsp1;
    } else if (strcmp(h.title, kTitleMarioKart) == 0 && h.mapNibble == 3 && h.mapMode == 1 && k == 5) {
      board = kCartDsp1HiRom;
    } else {
      snprintf(why, why_size, "Failed to load rom: unsupported NEC DSP board (map=%x, cartridge type=%02x)",
               h.mapByte, k);
      return false;
    }
  } else if (c == 4 && (k == 3 || k == 5) && h.maker == 0x33) {
    sdd1_mark = true;
  }
  for (const char *prefix : kSdd1TitlePrefixes)
    if (strncmp(h.title, prefix, strlen(prefix)) == 0) sdd1_mark = true;
  if (sdd1_mark) board = kCartSdd1;
  *out = BoardChoice{h, board, data, length, dsp_board, unmodelled};
  return true;
}

}  // namespace

bool snes_rom_refusal(const uint8_t *data, size_t length, char *why, size_t why_size) {
  char own[160];
  if (!why || why_size == 0) {
    why = own;
    why_size = sizeof own;
  }
  why[0] = 0;
  BoardChoice choice;
  if (!data && length) length = 0;
  return !choose_board(data, length, &choice, why, why_size);
}

bool snes_rom_sram_size(const uint8_t *data, size_t length, uint32_t *size, char *why, size_t why_size) {
  char own[160];
  if (!why || why_size == 0) {
    why = own;
    why_size = sizeof own;
  }
  why[0] = 0;
  if (size) *size = 0;
  BoardChoice choice;
  if (!data && length) length = 0;
  if (!choose_board(data, length, &choice, why, why_size)) return false;
  if (size) *size = sram_size_for(choice.board, choice.header);
  return true;
}

bool snes_loadRom(Snes *snes, const uint8_t *data, size_t length) {
  if (!snes || !snes->cart || !data) return false;
  BoardChoice choice;
  char why[160];
  if (!choose_board(data, length, &choice, why, sizeof why)) {
    printf("%s\n", why);
    return false;
  }
  const CartHeader &h = choice.header;
  const CartType board = choice.board;
  data = choice.data;
  length = choice.length;
  if (choice.unmodelled_coproc)
    printf("Warning! Unmodelled custom coprocessor ($FFBF sub-type %02x) \xE2\x80\x94 its register "
           "window is unbacked; expect off-rails reads.\n",
           h.subType);
  printf("[snes_load] name=%s coproc=%d chips=%d maker=%02x -> cartType=%d\n", h.title,
         choice.dsp_board ? 0 : h.coprocNibble, h.chipNibble, h.maker, board);

  // Pad to a power of two, filling the rest by mirroring the image's tail.
  uint32_t padded = 32768;
  while (padded < length) padded *= 2;
  uint8_t *buf = (uint8_t *)malloc(padded);
  if (!buf) {
    printf("Failed to load rom: out of memory (%u bytes)\n", padded);
    return false;
  }
  memcpy(buf, data, length);
  uint32_t p = (uint32_t)length;
  for (uint32_t b = 1; p < padded; b <<= 1) {
    if (p & b) {
      memcpy(buf + p, buf + p - b, b);
      p += b;
    }
  }

  uint32_t sram = sram_size_for(board, h);
  bool ok = cart_load(snes->cart, board, buf, padded, sram, (uint32_t)length);
  free(buf);
  if (!ok) {
    printf("Failed to load rom: out of memory (%u bytes of ROM, %u bytes of save RAM)\n", padded, sram);
    return false;
  }
  return true;
}
