// What the fuzz entry points share: a private scratch directory for inputs
// written as files, and a running machine of a test cartridge for the
// snapshot inputs. The working directory is left alone: libFuzzer reads its
// corpus and writes crash files relative to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RtlGameInfo;

// Makes a fresh directory under $TMPDIR (or /tmp) once per process, removed
// at exit; returns its absolute path. Ends the process when it cannot.
const std::string &fuzz_scratch_dir();

// Writes the bytes as the file `name` inside the scratch directory (making
// its parent directory) and returns the file's path; ends the process when
// it cannot.
std::string fuzz_write_file(const std::string &name, const uint8_t *data, size_t size);

// The test cartridge's image (KVL_FUZZ_CART, else io_cart.sfc from the built
// test cartridges); ends the process when it cannot be read.
std::vector<uint8_t> fuzz_cartridge_image();

// The game record of the snapshot inputs: the generic frame driver, no
// snapshot identity, so that plain snapshot files stream section by section.
const RtlGameInfo *fuzz_game_info();

// Registers fuzz_game_info and hands the image to the machine, to run
// interpreter-only from its reset vector; false when the machine refuses it.
bool fuzz_load_image(const uint8_t *data, size_t size);

// Registers fuzz_game_info, loads the cartridge, runs it interpreter-only for
// `frames` frames; ends the process when the cartridge does not load.
void fuzz_boot_cartridge(int frames);
// The same for a given image (io_cart's when empty).
void fuzz_boot_image(const std::vector<uint8_t> &rom, int frames);

// Frames a fuzz input runs after it loaded: enough for the NMI and IRQ
// paths, the resumed guest and a draw to run, few enough to stay fast.
constexpr int kFuzzFramesAfterLoad = 3;
// The interpreter's step cap while fuzzing: far above the steps of a whole
// frame (357368 master clocks at 6 or more per cycle), so it never cuts a
// frame that keeps to its master-clock deadline, but it ends an interrupt
// run that has no deadline (the draw's V-IRQ) long before a time-out.
constexpr const char *kFuzzStepCap = "200000";

// Runs the loaded machine interpreter-only for `frames` frames with a fixed
// input word, drawing each. Every frame is bounded by the frame driver: each
// slice and each interrupt run ends at the frame's master-clock deadline, at
// most 64 slices run, and every interpreter run stops at the step cap above.
// The first call sets that cap.
void fuzz_run_frames(int frames);

// The machine as booted, kept once in memory, and put back after an input
// ran frames, so that every input starts from the same machine. Either ends
// the process when the state cannot be saved or loaded again.
void fuzz_keep_booted_state();
void fuzz_restore_booted_state();
