// Rollback blobs: a snapshot plus the timing residue a snapshot leaves out.
#include "services/rollback.h"

#include <cstring>
#include <vector>

#include "platform/byte_order.h"
#include "platform/state_stream.h"
#include "runtime/apu_pacing.h"
#include "runtime/beam_frame_driver.h"
#include "runtime/cpu_state.h"
#include "runtime/generic_frame_driver.h"
#include "runtime/interp_bridge.h"
#include "runtime/program_module.h"
#include "runtime/watchdog.h"
#include "services/snapshot.h"
#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/bus_globals.h"
#include "snes/cart.h"
#include "snes/coproc.h"
#include "snes/dma.h"
#include "snes/dsp.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"

static_assert(kRbOffPortSchedule + sizeof(ApuPortSchedule) <= 16504, "port schedule fits its field");
static_assert(sizeof(InterpBridgeState) == 584, "bridge state fits its field");
static_assert(sizeof(PpuRbResidue) == 920, "PPU residue fits its field");
static_assert(kRbOffApuFrameClock + 32 == kRtlRollbackResidueSize, "APU frame clock ends the residue");
static_assert(offsetof(CpuState, ram) + sizeof(uint8_t *) <= kRbCpuBytes, "work-RAM pointer inside the copy");
static_assert(sizeof(CpuState) == kRbCpuBytes, "the whole CPU record fits its field");

namespace {

const RtlGameInfo *game() { return g_rtl_game_info; }

bool residue_head_ok(const uint8_t *r, uint32_t version) {
  return le_get32(r + kRbOffTag) == kRtlRollbackResidueTag && le_get32(r + kRbOffVersion) == version;
}

// The parts of a residue that the chips would refuse, checked before the
// machine is touched, so a refused residue never leaves a half-applied state.
bool residue_acceptable(const uint8_t *r) {
  if (!apu_port_sched_valid_bytes(r + kRbOffPortSchedule)) return false;
  if (!interp_bridge_rb_state_valid(r + kRbOffBridge)) return false;
  return r[kRbOffFrameTimeValid] <= 1 && r[kRbOffApuDriving] <= 1 && r[kRbOffBeamWai] <= 1 &&
         host_get<uint32_t>(r, kRbOffBeamResume) <= 0xFFFFFF && host_get<uint32_t>(r, kRbOffGenericResume) <= 0xFFFFFF;
}

// Live S-DSP output ring kept across a rollback load or a blanked save.
uint8_t s_saved_ring[kDspOutputRingBlobSize];

Dsp *live_dsp() { return (g_snes && g_snes->apu) ? g_snes->apu->dsp : nullptr; }

void blank_ring_locked() {
  Dsp *dsp = live_dsp();
  if (!dsp) return;
  dsp_output_ring_save(dsp, s_saved_ring);
  static const uint8_t kSilent[kDspOutputRingBlobSize] = {};
  dsp_output_ring_restore(dsp, kSilent);
}

void unblank_ring_locked() {
  if (Dsp *dsp = live_dsp()) dsp_output_ring_restore(dsp, s_saved_ring);
}

// Pending execution state.
RtlRollbackResidue s_pending;
bool s_pending_valid = false;
bool s_pending_keeps_clock = false;

Cx4 *live_cx4() { return (g_snes && g_snes->cart) ? g_snes->cart->cx4 : nullptr; }

}  // namespace

namespace {

void zero_between(uint8_t *r, size_t from, size_t to) { memset(r + from, 0, to - from); }

constexpr size_t kRbPortScheduleEnd = kRbOffPortSchedule + sizeof(ApuPortSchedule);
static_assert(kRbOffCpu + kRbCpuBytes == kRbOffPortSchedule && kRbOffBridge + sizeof(InterpBridgeState) == kRbOffBeamResume &&
                  kRbOffPpu + sizeof(PpuRbResidue) == kRbOffApuFrameClock,
              "the residue's wide fields meet their neighbours");

}  // namespace

void rtl_rb_residue_capture(uint8_t *r) {
  // Every byte is written, the gaps between the fields as zeros, so that
  // nothing of what the bytes held before is left; only the port queue is
  // compared first (a blob buffer holds the queue of a frame or two ago).
  le_put32(r + kRbOffTag, kRtlRollbackResidueTag);
  le_put32(r + kRbOffVersion, kRtlRollbackResidueVersion);
  // The work-RAM pointer is a host address: never stored.
  CpuState cpu = g_cpu;
  cpu.ram = nullptr;
  memcpy(r + kRbOffCpu, &cpu, kRbCpuBytes);
  if (g_snes && g_snes->apu)
    apu_port_sched_save_bytes(g_snes->apu, r + kRbOffPortSchedule);
  else
    zero_between(r, kRbOffPortSchedule, kRbPortScheduleEnd);
  zero_between(r, kRbPortScheduleEnd, kRbOffMasterClock);
  host_put(r, kRbOffMasterClock, g_snes ? g_snes->masterClock : uint64_t(0));
  host_put(r, kRbOffPaceEstimate, g_apu_pace_cycles_estimate);
  const ApuPacingSaved pacing = rtl_apu_pacing_saved();
  host_put(r, kRbOffLastSyncCycles, pacing.last_sync_cycles);
  host_put(r, kRbOffLastSyncMaster, pacing.last_sync_master);
  host_put(r, kRbOffFrameStartMaster, pacing.frame_start_master);
  host_put(r, kRbOffMainCpuEstimate, g_main_cpu_cycles_estimate);
  host_put(r, kRbOffFrameCounter, snes_frame_counter);
  r[kRbOffFrameTimeValid] = pacing.frame_time_valid;
  zero_between(r, kRbOffFrameTimeValid + 1, kRbOffBridge);
  interp_bridge_rb_state_save(r + kRbOffBridge);
  host_put(r, kRbOffBeamResume, snes_beam_frame_driver_resume_pc());
  r[kRbOffBeamWai] = snes_beam_frame_driver_wai_halted() ? 1 : 0;
  zero_between(r, kRbOffBeamWai + 1, kRbOffGenericResume);
  host_put(r, kRbOffGenericResume, snes_generic_frame_driver_resume_pc());
  zero_between(r, kRbOffReserved, kRbOffMemsel);
  r[kRbOffMemsel] = g_memsel;
  r[kRbOffLastHdmaen] = g_tarvex_last_hdmaen;
  r[kRbOffApuDriving] = g_interp_apu_driving ? 1 : 0;
  zero_between(r, kRbOffApuDriving + 1, kRbOffRefreshPhase);
  uint64_t phase = 0, charged = 0;
  snes_refresh_state_get(&phase, &charged);
  host_put(r, kRbOffRefreshPhase, phase);
  host_put(r, kRbOffRefreshCharged, charged);
  r[kRbOffHdmaPending] = g_snes && g_snes->dma ? dma_hdma_pending_init_get(g_snes->dma) : 0;
  zero_between(r, kRbOffHdmaPending + 1, kRbOffPpu);
  PpuRbResidue ppu;
  memset(&ppu, 0, sizeof ppu);
  if (g_snes && g_snes->ppu) ppu_rb_residue_get(g_snes->ppu, &ppu);
  memcpy(r + kRbOffPpu, &ppu, sizeof ppu);
  memcpy(r + kRbOffApuFrameClock, pacing.frame_clock, sizeof pacing.frame_clock);
}

void rtl_rb_residue_apply(const uint8_t *r) {
  uint8_t *const ram = g_cpu.ram;
  memcpy(&g_cpu, r + kRbOffCpu, kRbCpuBytes);
  g_cpu.ram = ram;
  if (g_snes && g_snes->apu) apu_port_sched_restore_bytes(g_snes->apu, r + kRbOffPortSchedule);
  if (g_snes) g_snes->masterClock = host_get<uint64_t>(r, kRbOffMasterClock);
  g_apu_pace_cycles_estimate = host_get<uint64_t>(r, kRbOffPaceEstimate);
  ApuPacingSaved pacing;
  pacing.last_sync_cycles = host_get<uint64_t>(r, kRbOffLastSyncCycles);
  pacing.last_sync_master = host_get<uint64_t>(r, kRbOffLastSyncMaster);
  pacing.frame_start_master = host_get<uint64_t>(r, kRbOffFrameStartMaster);
  pacing.frame_time_valid = r[kRbOffFrameTimeValid] ? 1 : 0;
  memcpy(pacing.frame_clock, r + kRbOffApuFrameClock, sizeof pacing.frame_clock);
  rtl_apu_pacing_load(pacing);
  g_main_cpu_cycles_estimate = host_get<uint64_t>(r, kRbOffMainCpuEstimate);
  snes_frame_counter = host_get<int32_t>(r, kRbOffFrameCounter);
  g_memsel = r[kRbOffMemsel];
  g_tarvex_last_hdmaen = r[kRbOffLastHdmaen];
  g_interp_apu_driving = r[kRbOffApuDriving] ? 1 : 0;
  snes_refresh_state_set(host_get<uint64_t>(r, kRbOffRefreshPhase), host_get<uint64_t>(r, kRbOffRefreshCharged));
  interp_bridge_rb_state_load(r + kRbOffBridge);
  snes_beam_frame_driver_rb_set(host_get<uint32_t>(r, kRbOffBeamResume), r[kRbOffBeamWai]);
  snes_generic_frame_driver_set_resume_pc(host_get<uint32_t>(r, kRbOffGenericResume));
  if (g_snes && g_snes->dma) dma_hdma_pending_init_set(g_snes->dma, r[kRbOffHdmaPending]);
  if (g_snes && g_snes->ppu) {
    PpuRbResidue ppu;
    memcpy(&ppu, r + kRbOffPpu, sizeof ppu);
    ppu_rb_residue_set(g_snes->ppu, &ppu);
  }
}

size_t RtlRollbackSnapshotBound() {
  const RtlGameInfo *g = game();
  size_t extra = (g && g->rollback_extra_size) ? g->rollback_extra_size() : 0;
  return kRtlRollbackSnapshotBase + extra;
}

namespace {

// The live output ring's bytes and cursors, which a ringless blob holds as
// zeros: [begin, end) of host memory.
const uint8_t *s_hole_begin = nullptr;
const uint8_t *s_hole_end = nullptr;

void set_hole() {
  Dsp *dsp = live_dsp();
  s_hole_begin = dsp ? reinterpret_cast<const uint8_t *>(dsp->ring) : nullptr;
  s_hole_end = dsp ? reinterpret_cast<const uint8_t *>(&dsp->ringRead + 1) : nullptr;
}

// Splits a transfer's source range at the hole: fn(offset, length, in_hole)
// for each piece, in order.
template <typename Fn>
void split_at_hole(const uint8_t *data, size_t n, Fn fn) {
  const uint8_t *end = data + n;
  if (!s_hole_begin || end <= s_hole_begin || data >= s_hole_end) {
    fn(size_t(0), n, false);
    return;
  }
  const uint8_t *a = data < s_hole_begin ? s_hole_begin : data;
  const uint8_t *b = end > s_hole_end ? s_hole_end : end;
  if (a > data) fn(size_t(0), (size_t)(a - data), false);
  fn((size_t)(a - data), (size_t)(b - a), true);
  if (end > b) fn((size_t)(b - data), (size_t)(end - b), false);
}

bool stream_room(RtlStateStream *st, size_t n) {
  if (st->failed) return false;
  if (st->position + n < st->position || st->position + n > st->size) {
    st->failed = 1;
    return false;
  }
  return true;
}

// A memory writer that writes the hole as zeros. Run-ahead saves into the
// buffer that held its previous blob, so only the blocks that changed since
// are written.
void ringless_write(RtlStateStream *st, void *data, size_t n) {
  if (!stream_room(st, n)) return;
  const uint8_t *src = static_cast<const uint8_t *>(data);
  uint8_t *dst = st->buffer + st->position;
  split_at_hole(src, n, [&](size_t off, size_t len, bool hole) {
    if (hole)
      rtl_zero_changed(dst + off, len);
    else
      rtl_copy_changed(dst + off, src + off, len);
  });
  st->position += n;
}

// A "writer" over an existing blob that fails at the first byte that differs
// from it (the hole's bytes are not looked at: a ringless blob has zeros
// there).
void ringless_compare(RtlStateStream *st, void *data, size_t n) {
  if (!stream_room(st, n)) return;
  const uint8_t *src = static_cast<const uint8_t *>(data);
  const uint8_t *ref = st->buffer + st->position;
  bool same = true;
  split_at_hole(src, n, [&](size_t off, size_t len, bool hole) {
    if (same && !hole && memcmp(ref + off, src + off, len) != 0) same = false;
  });
  if (!same) {
    st->failed = 1;
    return;
  }
  st->position += n;
}

// RtlRollbackSaveToMemory's blob, the snapshot's sections moved by transfer.
size_t rollback_save(uint8_t *buffer, size_t capacity, RtlStateTransferFn transfer) {
  if (!buffer || !g_snes) return 0;
  const size_t s = transfer == memory_sli_func ? RtlSaveSnapshotToMemory(buffer, capacity)
                                               : rtl_snapshot_save_for_rollback(buffer, capacity, transfer);
  if (s == 0 || capacity < s || capacity - s < kRtlRollbackTail) return 0;
  const RtlGameInfo *g = game();
  size_t e = 0;
  if (g && g->rollback_extra_save) {
    e = g->rollback_extra_save(buffer + s, capacity - s - kRtlRollbackTail);
    if (e == 0 || e > capacity - s - kRtlRollbackTail || e > UINT32_MAX) return 0;
  }
  le_put32(buffer + s + e, (uint32_t)e);
  RtlApuLock();
  rtl_rb_residue_capture(buffer + s + e + 4);
  RtlApuUnlock();
  return s + e + kRtlRollbackTail;
}

}  // namespace

size_t RtlRollbackSaveToMemory(uint8_t *buffer, size_t capacity) {
  return rollback_save(buffer, capacity, memory_sli_func);
}

size_t RtlRollbackSaveRingless(uint8_t *buffer, size_t capacity) {
  RtlApuLock();
  set_hole();
  const size_t n = rollback_save(buffer, capacity, ringless_write);
  s_hole_begin = s_hole_end = nullptr;
  RtlApuUnlock();
  return n;
}

int RtlRollbackMatchesRingless(const uint8_t *blob, size_t length) {
  if (!blob || !g_snes || length <= kRtlRollbackTail) return 0;
  const uint64_t e = le_get32(blob + length - kRtlRollbackTail);
  if (e > length - kRtlRollbackTail) return 0;
  const size_t s = length - kRtlRollbackTail - (size_t)e;
  RtlApuLock();
  // Captured where the previous comparison's capture lies: its port queue
  // is mostly the same.
  static RtlRollbackResidue residue;
  rtl_rb_residue_capture(residue.bytes);
  bool same = memcmp(residue.bytes, blob + length - kRtlRollbackResidueSize, kRtlRollbackResidueSize) == 0;
  const RtlGameInfo *g = game();
  if (same && (e != 0) != (g && g->rollback_extra_save)) same = false;
  if (same && e != 0) {
    std::vector<uint8_t> extra(e);
    same = g->rollback_extra_save(extra.data(), extra.size()) == e && memcmp(extra.data(), blob + s, e) == 0;
  }
  if (same) {
    // The comparing stream writes nothing into the blob; the header and the
    // guard written around it are the bytes already there.
    set_hole();
    same = rtl_snapshot_save_for_rollback(const_cast<uint8_t *>(blob), s, ringless_compare) == s;
    s_hole_begin = s_hole_end = nullptr;
  }
  RtlApuUnlock();
  return same ? 1 : 0;
}

int RtlRollbackLoadFromMemory(const uint8_t *buffer, size_t length) {
  if (!buffer || !g_snes || length <= kRtlRollbackTail) return 0;
  // The residue is read where it lies: the buffer stays as it is.
  const uint8_t *residue = buffer + length - kRtlRollbackResidueSize;
  if (!residue_head_ok(residue, kRtlRollbackResidueVersion)) return 0;
  if (!residue_acceptable(residue)) return 0;
  const uint64_t e = le_get32(buffer + length - kRtlRollbackTail);
  if (e > length - kRtlRollbackTail) return 0;
  const size_t s = length - kRtlRollbackTail - (size_t)e;
  const RtlGameInfo *g = game();
  // An extra nobody can read back is refused before anything is loaded.
  if (e != 0 && !(g && g->rollback_extra_load)) return 0;

  // A title extra that refuses after the machine was loaded: the machine
  // goes back to the live state kept here.
  std::vector<uint8_t> live;
  if (e != 0) {
    live.resize(RtlRollbackSnapshotBound());
    const size_t n = RtlRollbackSaveToMemory(live.data(), live.size());
    if (n == 0) return 0;
    live.resize(n);
  }

  uint8_t ring[kDspOutputRingBlobSize];
  RtlApuLock();
  if (Dsp *dsp = live_dsp()) dsp_output_ring_save(dsp, ring);
  RtlApuUnlock();

  bool ok = rtl_snapshot_load_for_rollback(buffer, s) != 0;
  if (ok && e != 0 && !g->rollback_extra_load(buffer + s, (size_t)e)) {
    ok = false;
    // The kept copy carries the live extra and residue; putting it back
    // cannot meet the same refusal.
    const size_t ls = live.size() - kRtlRollbackTail - le_get32(live.data() + live.size() - kRtlRollbackTail);
    rtl_snapshot_load_for_rollback(live.data(), ls);
    g->rollback_extra_load(live.data() + ls, live.size() - kRtlRollbackTail - ls);
    RtlApuLock();
    rtl_rb_residue_apply(live.data() + live.size() - kRtlRollbackResidueSize);
    RtlApuUnlock();
  }
  RtlApuLock();
  if (Dsp *dsp = live_dsp()) dsp_output_ring_restore(dsp, ring);
  if (ok) rtl_rb_residue_apply(residue);
  RtlApuUnlock();
  return ok ? 1 : 0;
}

int RtlRollbackLoadWithFallback(const uint8_t *buffer, size_t length, const uint8_t *fallback,
                                size_t fallback_length) {
  const RtlGameInfo *g = game();
  if (!fallback || (g && (g->rollback_extra_save || g->rollback_extra_load)))
    return RtlRollbackLoadFromMemory(buffer, length);
  if (!buffer || !g_snes || length <= kRtlRollbackTail) return 0;
  const uint8_t *residue = buffer + length - kRtlRollbackResidueSize;
  if (!residue_head_ok(residue, kRtlRollbackResidueVersion) || !residue_acceptable(residue)) return 0;
  if (le_get32(buffer + length - kRtlRollbackTail) != 0) return 0;
  const size_t s = length - kRtlRollbackTail;

  // The live ring stays; of its bytes only the frames queued and not yet
  // consumed can ever be read (the rest is written before it is read), so
  // only they are kept across the load.
  static int16_t queued[2 * kDspRingFrames];  // interleaved
  RtlApuLock();
  Dsp *dsp = live_dsp();
  const uint32_t read = dsp ? dsp->ringRead : 0, write = dsp ? dsp->ringWrite : 0;
  const uint32_t count = write - read <= kDspRingFrames ? write - read : 0;
  if (dsp) dsp_copy_frames(dsp, read, count, queued);
  const bool ok = rtl_snapshot_load_for_rollback_unkept(buffer, s) != 0;
  if (dsp) {
    dsp_put_frames(dsp, read, count, queued);
    dsp->ringRead = read;
    dsp->ringWrite = write;
  }
  if (ok) rtl_rb_residue_apply(residue);
  RtlApuUnlock();
  if (ok) return 1;
  // Whatever part was read goes: the fallback replaces all of it.
  RtlRollbackLoadFromMemory(fallback, fallback_length);
  return 0;
}

size_t RtlNetplaySnapshotToMemory(uint8_t *buffer, size_t capacity) {
  RtlApuLock();
  blank_ring_locked();
  RtlApuUnlock();
  const size_t n = RtlRollbackSaveToMemory(buffer, capacity);
  RtlApuLock();
  unblank_ring_locked();
  RtlApuUnlock();
  return n;
}

size_t RtlNetplaySnapshotHashedBytes(size_t blob_length) {
  return blob_length > kRtlRollbackResidueSize ? blob_length - kRtlRollbackResidueSize : 0;
}

int RtlSaveSnapshotRingBlanked(const char *path) {
  RtlApuLock();
  blank_ring_locked();
  RtlApuUnlock();
  const int r = RtlSaveSnapshot(path);
  RtlApuLock();
  unblank_ring_locked();
  RtlApuUnlock();
  return r;
}

void RtlSaveExecutionState(RtlStateStream *stream) {
  if (!stream) return;
  RtlRollbackResidue residue{};
  RtlApuLock();
  rtl_rb_residue_capture(residue.bytes);
  RtlApuUnlock();
  uint32_t length = (uint32_t)kRtlRollbackResidueSize;
  rtl_sl(stream, length);
  stream->transfer(stream, residue.bytes, kRtlRollbackResidueSize);
  if (Cx4 *cx4 = live_cx4()) {
    cx4_saveload_clock(cx4, stream);
  } else {
    uint64_t clock = 0;
    rtl_sl(stream, clock);
  }
}

int RtlLoadExecutionState(RtlStateStream *stream) {
  s_pending_valid = false;
  if (!stream) return 0;
  uint32_t length = 0;
  rtl_sl(stream, length);
  if (stream->failed || (length != kRtlRollbackResidueOldSize && length != kRtlRollbackResidueSize)) return 0;
  memset(s_pending.bytes, 0, sizeof s_pending.bytes);
  stream->transfer(stream, s_pending.bytes, length);
  if (Cx4 *cx4 = live_cx4()) {
    cx4_saveload_clock(cx4, stream);
  } else {
    uint64_t clock = 0;
    rtl_sl(stream, clock);
  }
  if (stream->failed) return 0;
  s_pending_keeps_clock = length == kRtlRollbackResidueOldSize;
  const uint32_t version = s_pending_keeps_clock ? kRtlRollbackResidueOldVersion : kRtlRollbackResidueVersion;
  s_pending_valid = residue_head_ok(s_pending.bytes, version) && residue_acceptable(s_pending.bytes);
  return s_pending_valid ? 1 : 0;
}

void RtlApplyExecutionState() {
  if (!s_pending_valid) return;
  s_pending_valid = false;
  RtlApuLock();
  if (s_pending_keeps_clock) memcpy(s_pending.bytes + kRbOffApuFrameClock, apu_pacing().g_apu_frame_clock, sizeof apu_pacing().g_apu_frame_clock);
  rtl_rb_residue_apply(s_pending.bytes);
  RtlApuUnlock();
}
