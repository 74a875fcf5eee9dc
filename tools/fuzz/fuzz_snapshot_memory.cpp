// Save states from memory (the form rollback, rewind and run-ahead use)
// loaded into a running test cartridge.
#include "fuzz_support.h"
#include "services/snapshot.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_boot_cartridge(10);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  RtlLoadSnapshotFromMemory(data, size);
  return 0;
}
