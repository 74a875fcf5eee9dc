// Snapshots of the whole machine and the title's extra state, in files and in memory.
#include "services/snapshot.h"

#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/byte_order.h"
#include "platform/platform.h"
#include "platform/state_stream.h"
#include "runtime/cpu_state.h"
#include "runtime/program_module.h"
#include "services/audio_output.h"
#include "services/common_rtl.h"
#include "services/mod_audio.h"
#include "services/snapshot_guard.h"
#include "snes/apu_lock.h"
#include "snes/cart.h"
#include "snes/dma.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"

namespace {

// ---- the title's callbacks -------------------------------------------------

const RtlGameInfo *game() { return g_rtl_game_info; }

bool precheck(const char *path, const uint8_t *buffer, size_t length) {
  const RtlGameInfo *g = game();
  if (!g || !g->save_load_precheck) return true;
  return g->save_load_precheck(path, buffer, length);
}

const char *identity() {
  const RtlGameInfo *g = game();
  if (!g || !g->snapshot_identity) return nullptr;
  return reinterpret_cast<const char *>(g->snapshot_identity());
}

uint32_t min_version() {
  const RtlGameInfo *g = game();
  return g ? g->min_snapshot_version : 0;
}

void write_header(uint8_t *at) {
  le_put32(at, kRtlSnapshotMagic);
  le_put32(at + 4, kRtlSnapshotVersion);
}

// ---- the cartridge record ----------------------------------------------------

// Header and cartridge record: what every save writes before the sections.
constexpr size_t kLeadSize = kRtlSnapshotHeaderSize + kRtlSnapshotCartRecordSize;

// The live image's identity (0 and 0 with no cartridge image).
void live_cart(uint32_t *crc, uint32_t *length) {
  const Cart *c = g_snes ? g_snes->cart : nullptr;
  const bool image = c && c->rom;
  *crc = image ? c->romCrc32 : 0;
  *length = image ? c->romLoadedSize : 0;
}

void write_cart_record(uint8_t *at) {
  uint32_t crc = 0, length = 0;
  live_cart(&crc, &length);
  le_put32(at, kRtlSnapshotCartTag);
  le_put32(at + 4, crc);
  le_put32(at + 8, length);
  le_put32(at + 12, ~kRtlSnapshotCartTag);
}

enum class CartRecord { kAbsent, kThisGame, kOtherGame };

// The bytes after the header (`available` of them), judged against the live
// cartridge.
CartRecord judge_cart_record(const uint8_t *at, uint64_t available) {
  if (available < kRtlSnapshotCartRecordSize || le_get32(at) != kRtlSnapshotCartTag ||
      le_get32(at + 12) != ~kRtlSnapshotCartTag)
    return CartRecord::kAbsent;
  uint32_t crc = 0, length = 0;
  live_cart(&crc, &length);
  return le_get32(at + 4) == crc && le_get32(at + 8) == length ? CartRecord::kThisGame : CartRecord::kOtherGame;
}

// The reason of the latest failed load that the player should hear.
const char *s_refusal = nullptr;

void refuse_other_game(const char *path) {
  s_refusal = kRtlSnapshotOtherGame;
  if (path)
    printf("Save file %s: %s\n", path, kRtlSnapshotOtherGame);
  else
    printf("[snapshot] %s\n", kRtlSnapshotOtherGame);
}

// Magic, version range and the title's minimum.
bool header_acceptable(const uint8_t *head, uint32_t *version) {
  if (le_get32(head) != kRtlSnapshotMagic) return false;
  const uint32_t v = le_get32(head + 4);
  if (v < kRtlSnapshotOldestVersion || v > kRtlSnapshotVersion || v < min_version()) return false;
  *version = v;
  return true;
}

// The machine sections and the title's extra state at version 10. The caller
// holds the APU lock.
void save_sections(RtlStateStream *s) {
  snes_saveload_set_version((int)kRtlSnapshotVersion);
  snes_saveload(g_snes, s);
  const RtlGameInfo *g = game();
  if (g && g->save_extra) g->save_extra(s);
}

bool bytes_remain(RtlStateStream *s) {
  if (s->transfer == memory_sli_func) return s->position < s->size;
  return RtlStateBytesRemaining(s) > 0;
}

// ---- keeping the live state across a load ----------------------------------
//
// A load writes into the live records section by section, so a snapshot that
// turns out short or out of range half-way would leave a mixture. Before
// loading, the live machine is saved into this buffer (grown once, reused by
// every later load: run-ahead loads once per frame), together with what a
// load touches outside the sections; a failed load puts it all back.

struct LiveCopy {
  uint64_t length;
  int version;
  uint8_t emulation;
  uint8_t hdma_pending;
  PpuRbResidue ppu;
};

uint8_t *s_keep = nullptr;
uint64_t s_keep_capacity = 0;
LiveCopy s_live;

bool keep_live_state() {
  s_live.version = snes_saveload_get_version();
  s_live.emulation = g_snes->cpuRegs->e;
  s_live.hdma_pending = dma_hdma_pending_init_get(g_snes->dma);
  ppu_rb_residue_get(g_snes->ppu, &s_live.ppu);

  RtlStateStream w = rtl_stream_memory_writer(s_keep, s_keep_capacity);
  if (s_keep) save_sections(&w);
  if (!s_keep || w.failed) {
    RtlStateStream c = rtl_stream_counter();
    save_sections(&c);
    uint8_t *grown = c.failed ? nullptr : static_cast<uint8_t *>(realloc(s_keep, c.position));
    if (grown) {
      s_keep = grown;
      s_keep_capacity = c.position;
      w = rtl_stream_memory_writer(s_keep, s_keep_capacity);
      save_sections(&w);
    } else {
      w.failed = 1;
    }
  }
  if (!w.failed) s_live.length = w.position;
  // The save set its own section layout and cleared the emulation byte.
  snes_saveload_set_version(s_live.version);
  g_snes->cpuRegs->e = s_live.emulation;
  return !w.failed;
}

void restore_live_state() {
  RtlStateStream r = rtl_stream_memory_reader(s_keep, s_live.length);
  snes_saveload_set_version((int)kRtlSnapshotVersion);
  snes_saveload(g_snes, &r);
  const RtlGameInfo *g = game();
  if (g && g->load_extra && !r.failed && r.position < r.size) g->load_extra(&r, kRtlSnapshotVersion);
  snes_saveload_set_version(s_live.version);
  g_snes->cpuRegs->e = s_live.emulation;
  dma_hdma_pending_init_set(g_snes->dma, s_live.hdma_pending);
  ppu_rb_residue_set(g_snes->ppu, &s_live.ppu);
  if (r.failed) fprintf(stderr, "[snapshot] the live state could not be put back after a failed load\n");
}

// Reads the sections of a snapshot of the given version from a stream that
// stands just past the header. On failure the live state is put back and the
// stream is left failed.
bool load_sections(RtlStateStream *s, uint32_t version, bool rollback, bool keep = true) {
  RtlApuLock();
  if (keep && !keep_live_state()) {
    RtlApuUnlock();
    RtlStateStreamFail(s);
    return false;
  }
  snes_saveload_set_version((int)version);
  snes_saveload(g_snes, s);
  const RtlGameInfo *g = game();
  if (g && g->load_extra && !s->failed && bytes_remain(s)) g->load_extra(s, version);
  if (s->failed && keep)
    restore_live_state();
  else if (!rollback)
    rtl_audio_output_restart();
  RtlApuUnlock();
  return !s->failed;
}

// The host side after a successful load.
// A rollback load (run-ahead, once per frame) leaves the host's sound alone
// and is no new state for the host.
void finish_load(uint32_t version, bool rollback) {
  g_snes->masterClock = g_cpu.master_clock;
  if (!rollback) snes_mod_audio_stop_all();  // voices of the old timeline
  PpuResetWidescreenOamHistory(g_snes->ppu);
  // The raster record's fields hold the registers and writes of the old
  // timeline: the next draw would start from them and hand them back to the
  // guest over the loaded registers. The next frame records afresh from the
  // loaded ones (run-ahead puts back its own copy after its loads).
  ppu_rasterReset();
  const RtlGameInfo *g = game();
  if (g && g->after_load) g->after_load(version);
  if (!rollback) rtl_note_state_loaded();
}

// Writes a snapshot into the buffer (null: counts) through the transfer
// given (the memory writer unless a caller moves bytes its own way). No
// pre-check.
size_t save_to_memory(uint8_t *buffer, size_t capacity, RtlStateTransferFn transfer = memory_sli_func) {
  if (!g_snes) return 0;
  const char *id = identity();
  size_t start = 0;
  if (id) {
    if (!snes_snapshot_guard_identity_valid(id)) return 0;
    if (buffer && capacity < kSnapshotGuardHeaderSize) return 0;
    start = kSnapshotGuardHeaderSize;
  }
  RtlStateStream s = rtl_stream_memory_writer(buffer, capacity);
  s.transfer = transfer;
  s.position = start + kLeadSize;
  if (buffer) {
    if (capacity < start + kLeadSize) {
      s.failed = 1;
    } else {
      write_header(buffer + start);
      write_cart_record(buffer + start + kRtlSnapshotHeaderSize);
    }
  }
  if (!s.failed) {
    RtlApuLock();
    save_sections(&s);
    RtlApuUnlock();
  }
  if (s.failed) return 0;
  if (id) return (size_t)snes_snapshot_guard_finish(buffer, capacity, s.position - kSnapshotGuardHeaderSize, id);
  return (size_t)s.position;
}

}  // namespace

size_t RtlSnapshotGuestSize(uint32_t *version) {
  if (version) *version = kRtlSnapshotVersion;
  if (!g_snes) return 0;
  RtlStateStream c = rtl_stream_counter();
  c.position = kLeadSize;
  RtlApuLock();
  const int saved_version = snes_saveload_get_version();
  const uint8_t emulation = g_snes->cpuRegs->e;
  snes_saveload_set_version((int)kRtlSnapshotVersion);
  snes_saveload(g_snes, &c);
  snes_saveload_set_version(saved_version);
  g_snes->cpuRegs->e = emulation;
  RtlApuUnlock();
  return c.failed ? 0 : (size_t)c.position;
}

size_t RtlSaveSnapshotToMemory(uint8_t *buffer, size_t capacity) {
  if (!precheck(nullptr, buffer, buffer ? capacity : 0)) return 0;
  return save_to_memory(buffer, capacity);
}

int RtlSaveSnapshot(const char *path) {
  if (!path || !precheck(path, nullptr, 0)) return 0;
  const bool plain = identity() == nullptr;
  // The whole snapshot is made in memory and then put in place atomically:
  // a failed save never leaves a partial file over the previous one.
  const size_t need = save_to_memory(nullptr, 0);
  uint8_t *bytes = need ? static_cast<uint8_t *>(malloc(need)) : nullptr;
  const size_t made = bytes ? save_to_memory(bytes, need) : 0;
  if (made == 0) {
    if (plain) printf("Save write error: %s\n", path);
    free(bytes);
    return 0;
  }
  const bool written = platform_atomic_write(path, bytes, made);
  const int why = errno;
  free(bytes);
  if (!written) {
    if (plain) printf("Save write error: %s: %s\n", path, strerror(why));
    return 0;
  }
  return 1;
}

namespace {

// `path` names the file the bytes were read from (null for a memory load),
// for the refusal's message.
int load_from_memory(const uint8_t *buffer, size_t length, bool rollback, bool keep = true,
                     const char *path = nullptr) {
  s_refusal = nullptr;
  if (!precheck(nullptr, buffer, length)) return 0;
  const uint8_t *payload = nullptr;
  uint64_t payload_length = 0;
  if (!snes_snapshot_guard_open(buffer, length, identity(), &payload, &payload_length)) return 0;
  uint32_t version = 0;
  if (!payload || payload_length <= 7 || !header_acceptable(payload, &version)) return 0;
  const RtlGameInfo *g = game();
  if (g && g->load_accept && !g->load_accept(payload, (size_t)payload_length, 1)) return 0;
  if (!g_snes) return 0;
  const CartRecord cart = judge_cart_record(payload + kRtlSnapshotHeaderSize, payload_length - kRtlSnapshotHeaderSize);
  if (cart == CartRecord::kOtherGame) {
    refuse_other_game(path);
    return 0;
  }
  RtlStateStream s = rtl_stream_memory_reader(payload, payload_length);
  s.position = cart == CartRecord::kThisGame ? kLeadSize : kRtlSnapshotHeaderSize;
  // A rollback blob was saved from this machine a frame or two ago: most of
  // its blocks are the live bytes already.
  s.changed_only = rollback ? 1 : 0;
  if (!load_sections(&s, version, rollback, keep)) return 0;
  finish_load(version, rollback);
  return 1;
}

}  // namespace

int RtlLoadSnapshotFromMemory(const uint8_t *buffer, size_t length) { return load_from_memory(buffer, length, false); }

const char *rtl_snapshot_load_refusal() { return s_refusal; }

size_t rtl_snapshot_save_for_rollback(uint8_t *buffer, size_t capacity, RtlStateTransferFn transfer) {
  if (!buffer || !precheck(nullptr, buffer, capacity)) return 0;
  return save_to_memory(buffer, capacity, transfer);
}

int rtl_snapshot_load_for_rollback(const uint8_t *buffer, size_t length) {
  return load_from_memory(buffer, length, true);
}

int rtl_snapshot_load_for_rollback_unkept(const uint8_t *buffer, size_t length) {
  return load_from_memory(buffer, length, true, false);
}

int RtlLoadSnapshot(const char *path) {
  s_refusal = nullptr;
  if (!path || !precheck(path, nullptr, 0)) return 0;
  // A pipe or device in a slot's place is refused unread, and a file above
  // the cap is no snapshot of ours.
  uint64_t file_size = 0;
  FILE *f = platform_fopen_regular(path, &file_size);
  if (!f) return 0;
  if (file_size > kRtlSnapshotFileCap) {
    fclose(f);
    return 0;
  }
  uint8_t head[kRtlSnapshotHeaderSize];
  const size_t got = fread(head, 1, sizeof(head), f);
  if (fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return 0;
  }
  uint64_t magic64 = 0;
  if (got == sizeof(head)) memcpy(&magic64, head, 8);
  const RtlGameInfo *g = game();
  if ((got == sizeof(head) && magic64 == kSnapshotGuardMagic) ||
      (g && (g->snapshot_identity || g->load_accept))) {
    // Guarded snapshots and titles that judge the payload need it whole;
    // empty files and files above the cap are refused.
    fclose(f);
    std::vector<uint8_t> bytes;
    if (!platform_read_file(path, &bytes, kRtlSnapshotFileCap) || bytes.empty()) return 0;
    return load_from_memory(bytes.data(), bytes.size(), false, true, path);
  }

  uint32_t version = 0;
  if (fread(head, 1, sizeof(head), f) != sizeof(head) || !header_acceptable(head, &version)) {
    printf("Save file %s: bad magic/version (legacy state-recorder format no longer supported)\n", path);
    fclose(f);
    return 0;
  }
  if (!g_snes) {
    fclose(f);
    return 0;
  }
  // The cartridge record, where the file has one; a file without it goes on
  // from the header.
  uint8_t record[kRtlSnapshotCartRecordSize];
  const size_t record_got = fread(record, 1, sizeof(record), f);
  const CartRecord cart = judge_cart_record(record, record_got);
  if (cart == CartRecord::kOtherGame) {
    refuse_other_game(path);
    fclose(f);
    return 0;
  }
  if (cart == CartRecord::kAbsent && fseek(f, (long)kRtlSnapshotHeaderSize, SEEK_SET) != 0) {
    printf("Save read error: %s\n", path);
    fclose(f);
    return 0;
  }
  RtlStateStream s = rtl_stream_file(f, false);
  const bool loaded = load_sections(&s, version, false);
  fclose(f);
  if (!loaded) {
    printf("Save read error: %s\n", path);
    return 0;
  }
  finish_load(version, false);
  return 1;
}
