// Snapshots: the whole machine plus the title's extra state as one byte
// string, in files and in memory.
//
//   0  4  magic "SLTR" (0x52544C53)
//   4  4  format version: 10 written, 6 to 10 read
//   8 16  the cartridge record (below); snapshots written before it existed
//         go straight on to the machine sections
//  24  .. the machine sections (snes_saveload) in that version's layout
//   .. .. the title's extra state, running to the end (may be empty); this
//         title's is the 49-byte resume record (runtime/resume_record.h)
//
// The cartridge record names the image the machine ran:
//   0  4  tag "CART" (0x54524143)
//   4  4  CRC-32 of the image as loaded (Cart::romCrc32)
//   8  4  the image's length as loaded (Cart::romLoadedSize)
//  12  4  the tag inverted
// Its last bytes lie where an older snapshot keeps the carry and zero flags
// of the CPU block (0 or 1 each), so no older snapshot reads as one. A
// snapshot naming another image is refused before anything changes ("this
// state was saved by another game"); one without the record loads
// unchecked.
//
// When the title names a snapshot identity the whole string is the payload
// of a guard wrapper (services/snapshot_guard.h).
//
// A load first keeps the live machine (and the title's extra state) in
// memory and puts it back when anything fails, so a refused or damaged
// snapshot never leaves a half-loaded machine. Saves to a file go through
// the atomic replace: a failed save leaves the previous file intact.
//
// Emulation thread only, between frames. Machine reads and writes happen
// under the APU lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/state_stream.h"

constexpr uint32_t kRtlSnapshotMagic = 0x52544C53u;  // "SLTR"
constexpr uint32_t kRtlSnapshotVersion = 10;
constexpr uint32_t kRtlSnapshotOldestVersion = 6;
constexpr size_t kRtlSnapshotHeaderSize = 8;
constexpr uint32_t kRtlSnapshotCartTag = 0x54524143u;  // "CART"
constexpr size_t kRtlSnapshotCartRecordSize = 16;
// What a load of another cartridge's snapshot says (after "Save file <path>: "
// for a file).
constexpr const char *kRtlSnapshotOtherGame = "this state was saved by another game";
// Largest snapshot file read whole into memory.
constexpr uint64_t kRtlSnapshotFileCap = 64ull * 1024 * 1024;

// Header, cartridge record and machine sections at version 10 (no extra
// state, no guard); 0 when counting failed. Writes 10 to *version when it is not null. Leaves
// the machine as it was.
size_t RtlSnapshotGuestSize(uint32_t *version);

// Length of the snapshot written (guard included), or 0 on failure. A null
// buffer only counts and returns the length a save needs.
size_t RtlSaveSnapshotToMemory(uint8_t *buffer, size_t capacity);

// 1 when the file was written completely and put in place, else 0.
int RtlSaveSnapshot(const char *path);

// 1 when the snapshot was loaded, else 0 (and the machine is as it was).
int RtlLoadSnapshotFromMemory(const uint8_t *buffer, size_t length);
int RtlLoadSnapshot(const char *path);

// Why the latest load (of any kind) failed, when it was refused for a reason
// the player should be told: kRtlSnapshotOtherGame. Null after a load that
// succeeded or failed otherwise.
const char *rtl_snapshot_load_refusal();

// The memory load for rollback: the host's audio output and mod voices are
// not restarted and the state generation stays, since the host keeps playing
// the same timeline.
int rtl_snapshot_load_for_rollback(const uint8_t *buffer, size_t length);
// The same without the copy of the live state that a failed load puts back:
// a refusal before the sections are read changes nothing, a failure while
// they are read leaves a mixture, which the caller must replace (it holds a
// blob of its own to load).
int rtl_snapshot_load_for_rollback_unkept(const uint8_t *buffer, size_t length);
// RtlSaveSnapshotToMemory with the sections moved by the transfer given (a
// memory writer's stream: buffer, size and position as it keeps them). The
// header and the guard are written into the buffer directly, the same bytes
// every time.
size_t rtl_snapshot_save_for_rollback(uint8_t *buffer, size_t capacity, RtlStateTransferFn transfer);
