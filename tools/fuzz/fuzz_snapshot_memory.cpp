// Save states from memory (the form rollback, rewind and run-ahead use)
// loaded into a running test cartridge; a loaded one runs a few bounded
// frames, then the booted machine is put back for the next input.
#include "fuzz_support.h"
#include "services/snapshot.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_boot_cartridge(10);
  fuzz_keep_booted_state();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (RtlLoadSnapshotFromMemory(data, size)) {
    fuzz_run_frames(kFuzzFramesAfterLoad);
    fuzz_restore_booted_state();
  }
  return 0;
}
