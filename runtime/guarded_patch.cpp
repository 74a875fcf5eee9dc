// Guarded patches and their registry.

#include "runtime/guarded_patch.h"

#include <cstring>

namespace {

GuardedPatch *s_registry[kGuardedPatchRegistryMax];
int s_registry_count;
int s_suspend_depth;

bool valid(const GuardedPatch *p) {
  return p && p->target && p->length >= 1 && p->length <= kGuardedPatchMaxBytes;
}

bool holds(const GuardedPatch *p, const uint8_t *bytes) {
  return memcmp(p->target, bytes, (size_t)p->length) == 0;
}

void put(GuardedPatch *p, const uint8_t *bytes) { memcpy(p->target, bytes, (size_t)p->length); }

uint32_t done(GuardedPatch *p, uint32_t status) {
  p->last_status = status;
  return status;
}

// Checks the target against `bytes`; a difference is counted and reported as
// `mismatch`.
uint32_t check(GuardedPatch *p, const uint8_t *bytes, uint32_t mismatch) {
  if (holds(p, bytes)) return kPatchOk;
  p->mismatch_count++;
  return mismatch;
}

}  // namespace

uint32_t guarded_patch_init(GuardedPatch *p, const char *name, void *target, size_t length,
                            const void *expected, const void *patch) {
  if (!p) return kPatchInvalid;
  memset(p, 0, sizeof(*p));
  if (!target || !expected || !patch || length < 1 || length > kGuardedPatchMaxBytes)
    return done(p, kPatchInvalid);
  p->name = name ? name : "guarded_patch";
  p->target = (uint8_t *)target;
  p->length = length;
  memcpy(p->expected, expected, length);
  memcpy(p->patch, patch, length);
  return done(p, kPatchOk);
}

uint32_t guarded_patch_apply(GuardedPatch *p) {
  if (!valid(p)) return p ? done(p, kPatchInvalid) : kPatchInvalid;
  if (p->applied && !p->suspended) return done(p, kPatchAlreadyApplied);
  if (check(p, p->expected, kPatchExpectedMismatch) != kPatchOk)
    return done(p, kPatchExpectedMismatch);
  put(p, p->patch);
  p->apply_count++;
  p->applied = 1;
  p->suspended = 0;
  return done(p, kPatchOk);
}

uint32_t guarded_patch_revert(GuardedPatch *p) {
  if (!valid(p)) return p ? done(p, kPatchInvalid) : kPatchInvalid;
  if (!p->applied || p->suspended) return done(p, kPatchNotApplied);
  uint32_t st = check(p, p->patch, kPatchPatchMismatch);
  // Restored even over foreign bytes: the caller asked for the original back.
  put(p, p->expected);
  p->applied = 0;
  p->suspended = 0;
  return done(p, st);
}

uint32_t guarded_patch_verify(GuardedPatch *p) {
  if (!valid(p)) return p ? done(p, kPatchInvalid) : kPatchInvalid;
  if (p->applied && !p->suspended) return done(p, check(p, p->patch, kPatchPatchMismatch));
  return done(p, check(p, p->expected, kPatchExpectedMismatch));
}

uint32_t guarded_patch_register(GuardedPatch *p) {
  if (!valid(p)) return p ? done(p, kPatchInvalid) : kPatchInvalid;
  for (int i = 0; i < s_registry_count; i++)
    if (s_registry[i] == p) return kPatchOk;
  if (s_registry_count >= kGuardedPatchRegistryMax) return kPatchRegistryFull;
  s_registry[s_registry_count++] = p;
  return kPatchOk;
}

void guarded_patch_unregister(GuardedPatch *p) {
  for (int i = 0; i < s_registry_count; i++) {
    if (s_registry[i] != p) continue;
    s_registry[i] = s_registry[--s_registry_count];
    s_registry[s_registry_count] = nullptr;
    return;
  }
}

int guarded_patch_registered_count() { return s_registry_count; }

GuardedPatch *guarded_patch_registered_at(int index) {
  return index >= 0 && index < s_registry_count ? s_registry[index] : nullptr;
}

uint32_t guarded_patch_suspend_all() {
  if (s_suspend_depth++ != 0) return kPatchOk;
  for (int i = 0; i < s_registry_count; i++) {
    GuardedPatch *p = s_registry[i];
    if (!valid(p) || !p->applied || p->suspended) continue;
    if (check(p, p->patch, kPatchPatchMismatch) != kPatchOk) p->last_status = kPatchPatchMismatch;
    put(p, p->expected);
    p->suspended = 1;
  }
  return kPatchOk;
}

uint32_t guarded_patch_resume_all() {
  if (s_suspend_depth == 0) return kPatchOk;
  if (--s_suspend_depth != 0) return kPatchOk;
  for (int i = 0; i < s_registry_count; i++) {
    GuardedPatch *p = s_registry[i];
    if (!valid(p) || !p->applied || !p->suspended) continue;
    if (check(p, p->expected, kPatchExpectedMismatch) != kPatchOk) {
      // Something else owns those bytes now: the patch is abandoned.
      p->last_status = kPatchExpectedMismatch;
      p->applied = 0;
      p->suspended = 0;
      continue;
    }
    put(p, p->patch);
    p->suspended = 0;
    p->last_status = kPatchOk;
  }
  return kPatchOk;
}

uint32_t guarded_patch_revert_all() {
  for (int i = 0; i < s_registry_count; i++) {
    GuardedPatch *p = s_registry[i];
    if (!p) continue;
    if (valid(p) && p->applied && !p->suspended) {
      p->last_status = check(p, p->patch, kPatchPatchMismatch);
      put(p, p->expected);
    }
    p->applied = 0;
    p->suspended = 0;
  }
  s_suspend_depth = 0;
  return kPatchOk;
}

int guarded_patch_suspend_depth() { return s_suspend_depth; }

const char *guarded_patch_status_name(uint32_t status) {
  static const char *const kNames[] = {"ok",           "already-applied", "not-applied",
                                       "expected-mismatch", "patch-mismatch", "invalid",
                                       "registry-full"};
  return status < 7 ? kNames[status] : "unknown";
}
