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

// Registers fuzz_game_info, loads the cartridge, runs it interpreter-only for
// `frames` frames; ends the process when the cartridge does not load.
void fuzz_boot_cartridge(int frames);
