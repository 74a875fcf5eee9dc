// Guarded patches: a short run of host bytes (1 to 256) replaced only while
// it holds the bytes the patch expects, and restored with the same check.
// Registered patches can be lifted together (suspend, nesting) and put back
// (resume), or all reverted at once. The record belongs to the caller; the
// registry holds pointers only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kGuardedPatchMaxBytes = 256;
constexpr int kGuardedPatchRegistryMax = 64;

enum GuardedPatchStatus : uint32_t {
  kPatchOk = 0,
  kPatchAlreadyApplied = 1,
  kPatchNotApplied = 2,
  kPatchExpectedMismatch = 3,
  kPatchPatchMismatch = 4,
  kPatchInvalid = 5,
  kPatchRegistryFull = 6,
};

struct GuardedPatch {
  const char *name;  // "guarded_patch" when none was given
  uint8_t *target;
  uint64_t length;  // 1 to 256
  uint8_t expected[kGuardedPatchMaxBytes];
  uint8_t patch[kGuardedPatchMaxBytes];
  uint32_t applied;
  uint32_t suspended;  // applied, but lifted by a suspension
  uint32_t apply_count;
  uint32_t mismatch_count;
  uint32_t last_status;
};

uint32_t guarded_patch_init(GuardedPatch *p, const char *name, void *target, size_t length,
                            const void *expected, const void *patch);
uint32_t guarded_patch_apply(GuardedPatch *p);
uint32_t guarded_patch_revert(GuardedPatch *p);
uint32_t guarded_patch_verify(GuardedPatch *p);

uint32_t guarded_patch_register(GuardedPatch *p);
void guarded_patch_unregister(GuardedPatch *p);
int guarded_patch_registered_count();
GuardedPatch *guarded_patch_registered_at(int index);

uint32_t guarded_patch_suspend_all();
uint32_t guarded_patch_resume_all();
uint32_t guarded_patch_revert_all();
int guarded_patch_suspend_depth();

const char *guarded_patch_status_name(uint32_t status);
