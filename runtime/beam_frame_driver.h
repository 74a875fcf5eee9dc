// The beam frame driver: one guest frame ends when the beam reaches line 225
// on the master clock. It enters the reset vector on the first frame after a
// reset and the NMI at the start of every later frame (when enabled), hands
// the guest to the interpreter bridge in the longest slices no interrupt can
// cut, enters timer and coprocessor IRQs as they become due, and fast-
// forwards a CPU halted in WAI. Its draw replays the register writes
// recorded per line with HDMA into the bound frame buffer.
#pragma once

#include <cstdint>

struct Ppu;

constexpr int kBeamDriverMaxPasses = 1024;
constexpr int kBeamDriverFinishCalls = 1200;

void snes_beam_frame_driver_run_frame();
void snes_beam_frame_driver_draw_ppu_frame();
// The draw with an observer called after each picture line 1..224.
typedef void (*BeamDrawObserver)(Ppu *ppu, int line, uint64_t user);
void snes_beam_frame_driver_draw_ppu_frame_observed(BeamDrawObserver observer, uint64_t user);
// The next frame starts from the reset vector again.
void snes_beam_frame_driver_reset();

// Read-only views for tools and tests.
uint32_t snes_beam_frame_driver_resume_pc();
int snes_beam_frame_driver_wai_halted();
// Passes the last frame took (at most kBeamDriverMaxPasses).
int snes_beam_frame_driver_last_passes();
// Where the next frame resumes and whether the CPU is halted in WAI: frame
// state between frames that a rollback must carry.
void snes_beam_frame_driver_rb_set(uint32_t resume_pc, int wai_halted);

// Pushes an interrupt frame for the given resume PC (bank in native mode,
// PC high, PC low, P), sets I and clears D; the frame both drivers build.
void frame_driver_push_interrupt_frame(uint32_t resume_pc24);
// Reads a 16-bit vector from bank $00 through the machine's bus.
uint16_t frame_driver_read_vector(uint16_t addr);
// Delivers one interrupt for both drivers: pushes the frame for *resume_pc24,
// runs the handler at the vector with the master-clock deadline, and takes
// the resume PC the run left (when it left one) into *resume_pc24.
void frame_driver_run_interrupt(uint32_t *resume_pc24, uint16_t vector, uint64_t deadline);
