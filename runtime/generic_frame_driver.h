// The generic frame driver, for content variants without a title binding of
// their own: a fixed 357368 master clocks per frame in at most 64 slices, an
// optional boot policy (memory pokes and an entry override on the first
// frame), and a draw with the runtime's simplified per-line HDMA and an IRQ
// at the VTIME line.
#pragma once

#include <cstdint>

struct RtlGameInfo;

constexpr int kGenericDriverMaxPasses = 64;
constexpr int kBootPolicyMaxPokes = 8;

struct FrameDriverBootPoke {
  uint32_t addr;  // 24 bits used
  uint8_t value;
};

struct FrameDriverBootPolicy {
  FrameDriverBootPoke pokes[kBootPolicyMaxPokes];
  uint32_t poke_count;  // at most 8
  uint32_t entry;       // 24-bit entry override; 0 = the reset vector
};

void snes_generic_frame_driver_run_frame();
void snes_generic_frame_driver_draw_ppu_frame();
void snes_generic_frame_driver_reset();
// Copies the policy (count clamped to 8); null clears it.
void snes_generic_frame_driver_set_boot_policy(const FrameDriverBootPolicy *policy);
const FrameDriverBootPolicy *snes_generic_frame_driver_boot_policy();
// variant: a record that starts with its name (a text pointer), or null.
const RtlGameInfo *snes_generic_frame_driver_game_info(const void *variant);

uint32_t snes_generic_frame_driver_resume_pc();
// Rollback: where the next frame resumes (0: the reset vector).
void snes_generic_frame_driver_set_resume_pc(uint32_t pc);
