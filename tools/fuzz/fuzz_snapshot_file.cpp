// Save-state files loaded into a running test cartridge: header, guard and
// every machine section as the file stream reads them. A refused file must
// leave the machine as it was (the loader checks that itself).
#include "fuzz_support.h"
#include "services/snapshot.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_boot_cartridge(10);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  RtlLoadSnapshot(fuzz_write_file("state.sav", data, size).c_str());
  return 0;
}
