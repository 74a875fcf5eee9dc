// Save-state files loaded into a running test cartridge: header, guard and
// every machine section as the file stream reads them. A refused file must
// leave the machine as it was (the loader checks that itself); a loaded one
// runs a few bounded frames from where it resumes (its resume PC, its
// interrupt state, an SA-1's vectors with KVL_FUZZ_CART=sa1_cart.sfc), and
// then the booted machine is put back for the next input.
#include "fuzz_support.h"
#include "services/snapshot.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_boot_cartridge(10);
  fuzz_keep_booted_state();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (RtlLoadSnapshot(fuzz_write_file("state.sav", data, size).c_str())) {
    fuzz_run_frames(kFuzzFramesAfterLoad);
    fuzz_restore_booted_state();
  }
  return 0;
}
