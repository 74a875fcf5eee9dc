// Replay recordings as a check reads them back: header and snapshot lines
// passed over, every input and hash line parsed strictly, frames in order;
// each record the reader keeps is then found again by its frame number.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "services/replay_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ReplayRecording recording;
  std::string why;
  if (!replay_recording_read(fuzz_write_file("run.kvr", data, size).c_str(), &recording, &why)) {
    if (why.empty()) abort();  // a refusal always says why
    return 0;
  }
  uint32_t previous = 0;
  for (size_t i = 0; i < recording.frames.size(); i++) {
    const ReplayFrameRecord &r = recording.frames[i];
    if ((i > 0 && r.frame <= previous) || (!r.has_input && !r.has_hashes)) abort();
    if (replay_recording_find(recording, r.frame) != &r) abort();
    if (r.frame > 0 && (i == 0 || previous != r.frame - 1) && replay_recording_find(recording, r.frame - 1)) abort();
    previous = r.frame;
  }
  return 0;
}
