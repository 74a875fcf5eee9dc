// The busy workload cartridge run the way bench/frame_bench runs it, with
// per-frame CRCs of work RAM, the drawn frame and the sound drained from the
// output ring.
#pragma once

#include <cstdint>
#include <vector>

struct FrameCrc {
  uint32_t wram, frame, audio;
  bool operator==(const FrameCrc &o) const { return wram == o.wram && frame == o.frame && audio == o.audio; }
};

class BusyMachine {
 public:
  // Boots the cartridge; false when it could not be read or started.
  bool Boot();
  // Points the PPU at the frame buffer (before each frame, as the host does).
  void BeginDrawing();
  void Draw();
  // Drains the output ring and takes the three CRCs.
  FrameCrc Take();
  // One plain frame: begin, run, draw, take.
  FrameCrc Frame(uint32_t input);
  uint32_t FrameBufferCrc() const;
  std::vector<uint32_t> fb = std::vector<uint32_t>(256 * 240, 0);
};

// The input word of frame f in the tests that vary the pad (pad 1 present).
uint32_t busy_test_input(int f);
