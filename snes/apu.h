// The sound unit as one record (snes/apu_record.h): 64 KiB of audio RAM, the SPC700, the S-DSP,
// the SPC700's I/O registers at $00F0-$00FF with three timers, the four ports
// in each direction and a queue of CPU port writes stamped with the APU clock
// at which each takes effect.
//
// Time is counted in APU clocks (one SPC700 clock). A guest frame is 17088
// APU clocks, 534 S-DSP output frames. The SPC700 performs a whole
// instruction at the first clock of its cycle count and idles for the rest.
//
// Every function except apu_init, apu_reset and apu_free runs on the
// emulation thread with the APU lock held (snes/apu_lock.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "snes/apu_bus.h"
#include "snes/apu_record.h"

struct RtlStateStream;

#pragma pack(push, 1)
// Rollback copy of the port queue, its indices, apuCycle and the anchor:
// 16433 bytes.
struct ApuPortSchedule {
  ApuPortWrite entries[kApuPortQueueSize];
  uint32_t queueHead;
  uint32_t queueTail;
  uint64_t apuCycle;
  uint64_t anchorGuest;
  uint64_t anchorApu;
  uint64_t lastGuest;
  uint64_t lastDue;
  uint8_t anchored;
};
#pragma pack(pop)
static_assert(sizeof(ApuPortSchedule) == 16433, "ApuPortSchedule layout");

Apu *apu_init();
void apu_free(Apu *apu);
void apu_reset(Apu *apu);

// Advances the whole unit by one APU clock.
void apu_cycle(Apu *apu);
// Advances it by n clocks, exactly as n calls of apu_cycle would.
void apu_cycles(Apu *apu, uint64_t n);

// Queues a CPU port write for the APU clock the guest time maps to. False
// when the queue already holds 1024 entries (the record is then unchanged).
bool apu_schedulePortWrite(Apu *apu, uint8_t port, uint8_t value, uint64_t guestTime);
// Stores a CPU-to-APU port byte at once.
void apu_writePortNow(Apu *apu, uint8_t port, uint8_t value);

// Runs to the clock the guest time maps to (nothing without an anchor or for
// a time before it); false only when the budget ran out first.
bool apu_runToGuestCycle(Apu *apu, uint64_t guestTime, int budget);
// Runs until every queued write was applied; false when the budget ran out.
bool apu_runUntilPortQueueEmpty(Apu *apu, int budget);
// Drops every queued write and the anchor; apuCycle stays.
void apu_clearPortQueue(Apu *apu);

// Upload handshakes with the boot program.
bool apu_waitForTransferReady(Apu *apu, uint8_t port, uint8_t value, int budget);
bool apu_finishHleTransfer(Apu *apu, uint16_t startAddress, int budget);

uint32_t apu_portQueueDepth(const Apu *apu);

// APU block, then the S-DSP block, then the SPC700 block. A load that finds
// an out-of-range value fails the stream and leaves the record unchanged.
void apu_saveload(Apu *apu, RtlStateStream *stream);

// Rollback copy of the port schedule. Either pointer null: nothing happens.
// Restore refuses (false, record unchanged) a copy whose indices or ports are
// out of range.
void apu_port_sched_save(const Apu *apu, ApuPortSchedule *dst);
bool apu_port_sched_restore(Apu *apu, const ApuPortSchedule *src);
// Whether restore would accept the copy.
bool apu_port_sched_valid(const ApuPortSchedule *src);
// The same over the copy's bytes wherever they lie (a rollback blob's
// residue), in ApuPortSchedule's layout. The save writes only the queue's
// blocks that differ from what dst holds and the restore only those that
// differ from the live queue: a blob saved or loaded a frame apart holds
// nearly the same queue.
void apu_port_sched_save_bytes(const Apu *apu, uint8_t *dst);
bool apu_port_sched_restore_bytes(Apu *apu, const uint8_t *src);
bool apu_port_sched_valid_bytes(const uint8_t *src);
