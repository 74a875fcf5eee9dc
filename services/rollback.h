// Rollback blobs: a snapshot plus what a snapshot leaves out of the
// emulation's timing (CPU record, APU port schedule and pacing clocks, the
// interpreter bridge's deadlines, the refresh phase, the PPU's sprite
// history, the APU frame clock), so that frames run again after a load are
// the frames first run. Run-ahead is the caller.
//
// Blob layout (little-endian; S snapshot length, E title extra length):
//   0        S      RtlSnapshot (guarded when the title names an identity)
//   S        E      the title's rollback extra
//   S+E      4      E
//   S+E+4    18568  RtlRollbackResidue ("RBRS", version 7)
//
// Emulation thread only, between frames.
#pragma once

#include <cstddef>
#include <cstdint>

struct RtlStateStream;

constexpr uint32_t kRtlRollbackResidueTag = 0x53524252u;  // "RBRS"
constexpr uint32_t kRtlRollbackResidueVersion = 7;
constexpr uint32_t kRtlRollbackResidueOldVersion = 6;
constexpr size_t kRtlRollbackResidueSize = 18568;
constexpr size_t kRtlRollbackResidueOldSize = 18536;
// Residue plus the 4-byte extra length.
constexpr size_t kRtlRollbackTail = kRtlRollbackResidueSize + 4;
constexpr size_t kRtlRollbackSnapshotBase = (1u << 20) + kRtlRollbackTail;  // 1067148

// Field offsets inside the residue.
enum : size_t {
  kRbOffTag = 0,
  kRbOffVersion = 4,
  kRbOffCpu = 8,               // 56 bytes: the whole CpuState
  kRbCpuBytes = 56,
  kRbOffPortSchedule = 64,     // ApuPortSchedule, 16433 bytes
  kRbOffMasterClock = 16504,
  kRbOffPaceEstimate = 16512,
  kRbOffLastSyncCycles = 16520,
  kRbOffLastSyncMaster = 16528,
  kRbOffFrameStartMaster = 16536,
  kRbOffMainCpuEstimate = 16544,
  kRbOffFrameCounter = 16552,
  kRbOffFrameTimeValid = 16556,
  kRbOffBridge = 16560,        // InterpBridgeState, 584 bytes
  // The frame drivers' resume points, in the first bytes of the reserved
  // block: the guest resumes where the frame run first left it.
  kRbOffBeamResume = 17144,    // 4
  kRbOffBeamWai = 17148,       // 1
  kRbOffGenericResume = 17152, // 4
  kRbOffReserved = 17156,      // zero up to kRbOffMemsel
  kRbOffMemsel = 17584,
  kRbOffLastHdmaen = 17585,
  kRbOffApuDriving = 17586,
  kRbOffRefreshPhase = 17592,
  kRbOffRefreshCharged = 17600,
  kRbOffHdmaPending = 17608,
  kRbOffPpu = 17616,           // PpuRbResidue, 920 bytes
  kRbOffApuFrameClock = 18536, // 4 x uint64
};

struct RtlRollbackResidue {
  uint8_t bytes[kRtlRollbackResidueSize];
};

// Fill kRtlRollbackResidueSize bytes from / write them back into the live
// state, wherever the bytes lie; the caller holds the APU lock. Capture
// makes every byte what it captures, writing of the port queue only the
// blocks that differ (bytes that held an earlier residue need few). Apply
// keeps the live work-RAM pointer; the captured copy of it is always 0.
void rtl_rb_residue_capture(uint8_t *residue);
void rtl_rb_residue_apply(const uint8_t *residue);

// Blob length, or 0 (null buffer, no machine, too small, a failed save).
size_t RtlRollbackSaveToMemory(uint8_t *buffer, size_t capacity);
// 1 when loaded. A refusal before the snapshot is read changes nothing; a
// refused snapshot or title extra leaves the live state as it was.
int RtlRollbackLoadFromMemory(const uint8_t *buffer, size_t length);
size_t RtlRollbackSnapshotBound();
// RtlRollbackLoadFromMemory without keeping a copy of the live state first,
// for a caller that holds another blob to fall back to: a load that fails
// half-way loads the fallback instead (and returns 0). Titles with a
// rollback extra take the kept load.
int RtlRollbackLoadWithFallback(const uint8_t *buffer, size_t length, const uint8_t *fallback,
                                size_t fallback_length);
// The blob with the S-DSP output ring's bytes and cursors as zeros (the
// bytes of RtlNetplaySnapshotToMemory), made without touching the live ring,
// so that two blobs of one machine are equal whatever sound was buffered or
// played meanwhile; rollback loads keep the live ring in any case.
size_t RtlRollbackSaveRingless(uint8_t *buffer, size_t capacity);
// 1 when RtlRollbackSaveRingless would now give exactly these bytes; reads
// the machine and the blob once, writes nothing.
int RtlRollbackMatchesRingless(const uint8_t *blob, size_t length);

// The same blob with the S-DSP output ring blanked, so peers compare the
// same bytes whatever sound their hosts buffered.
size_t RtlNetplaySnapshotToMemory(uint8_t *buffer, size_t capacity);
size_t RtlNetplaySnapshotHashedBytes(size_t blob_length);
int RtlSaveSnapshotRingBlanked(const char *path);

// Execution-state record inside a caller's stream: residue length, residue
// (work-RAM pointer zero), Cx4 clock.
void RtlSaveExecutionState(RtlStateStream *stream);
int RtlLoadExecutionState(RtlStateStream *stream);
void RtlApplyExecutionState();
