// The guard wrapper that ties a snapshot to the title's identity.
#include "services/snapshot_guard.h"

#include <cstring>

#include "platform/byte_order.h"
#include "platform/crc32.h"

namespace {

void put_le64(uint8_t *p, uint64_t v) {
  for (int i = 0; i < 8; i++) p[i] = (uint8_t)(v >> (8 * i));
}

uint64_t get_le64(const uint8_t *p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; i++) v |= (uint64_t)p[i] << (8 * i);
  return v;
}

// The identity field as stored: its characters, then NUL bytes.
void identity_field(const char *identity, uint8_t out[kSnapshotGuardIdentitySize]) {
  memset(out, 0, kSnapshotGuardIdentitySize);
  memcpy(out, identity, strnlen(identity, kSnapshotGuardIdentitySize));
}

}  // namespace

int snes_snapshot_guard_identity_valid(const char *identity) {
  if (!identity) return 0;
  const size_t n = strnlen(identity, kSnapshotGuardIdentitySize);
  return n >= 1 && n < kSnapshotGuardIdentitySize ? 1 : 0;
}

uint64_t snes_snapshot_guard_finish(uint8_t *buffer, uint64_t capacity, uint64_t payload_length,
                                    const char *identity) {
  if (!snes_snapshot_guard_identity_valid(identity)) return 0;
  if (payload_length > UINT64_MAX - kSnapshotGuardOverhead) return 0;
  const uint64_t total = payload_length + kSnapshotGuardOverhead;
  if (!buffer) return total;
  if (capacity < total) return 0;
  put_le64(buffer, kSnapshotGuardMagic);
  put_le64(buffer + 8, payload_length);
  identity_field(identity, buffer + 16);
  const uint64_t covered = kSnapshotGuardHeaderSize + payload_length;
  const uint32_t crc = crc32_compute(buffer, (size_t)covered);
  le_put32(buffer + covered, crc);
  return total;
}

int snes_snapshot_guard_open(const uint8_t *buffer, uint64_t length, const char *identity,
                             const uint8_t **payload, uint64_t *payload_length) {
  if (!buffer || !payload || !payload_length) return 0;
  if (length >= 8 && get_le64(buffer) == kSnapshotGuardMagic) {
    if (!identity || !identity[0]) return 0;  // a guarded snapshot needs an identity
    if (!snes_snapshot_guard_identity_valid(identity)) return 0;
    if (length < kSnapshotGuardOverhead) return 0;
    if (get_le64(buffer + 8) != length - kSnapshotGuardOverhead) return 0;
    uint8_t expected[kSnapshotGuardIdentitySize];
    identity_field(identity, expected);
    if (memcmp(buffer + 16, expected, sizeof(expected)) != 0) return 0;
    if (crc32_compute(buffer, (size_t)(length - 4)) != le_get32(buffer + length - 4)) return 0;
    *payload = buffer + kSnapshotGuardHeaderSize;
    *payload_length = length - kSnapshotGuardOverhead;
    return 1;
  }
  // A plain snapshot is accepted only while the title names no identity.
  if (identity) return 0;
  *payload = buffer;
  *payload_length = length;
  return 1;
}
