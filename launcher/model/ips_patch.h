// The launcher's patcher: IPS, IPS32 (32-bit offsets) and BPS patches
// applied to a ROM image in memory. Patches are outside input: every record
// is bounds-checked, sizes are computed in 64 bits, and no result is grown
// or allocated beyond kLauncherPatchMaxOutput.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest result any apply produces (and so allocates).
constexpr uint64_t kLauncherPatchMaxOutput = 16ull << 20;

// 0 not a patch, 1 IPS, 2 IPS32, 3 BPS.
int ips_detect_format(const uint8_t *patch, size_t size);

// Each answers 1 and hands out a new allocation (release with free) with its
// length; on 0 nothing is allocated and the outputs are untouched. The
// source is never modified.
int ips_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size,
              uint8_t **out_data, size_t *out_size);
int bps_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size,
              uint8_t **out_data, size_t *out_size);
// Picks the format by its header: BPS for "BPS1", else IPS or IPS32.
int rom_patch_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size,
                    uint8_t **out_data, size_t *out_size);
