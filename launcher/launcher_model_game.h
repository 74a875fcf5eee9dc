// Model operations of the game card: the ROM patch selection, the disc
// selector and the MSU-1 patch offer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct LauncherModel;

void launcher_model_set_rom_patch(LauncherModel *m, const char *path);
void launcher_model_clear_rom_patch(LauncherModel *m);
void launcher_model_toggle_rom_patch(LauncherModel *m);
void launcher_model_select_disc(LauncherModel *m, int index);
// Patches a copy of the verified game file with the host's MSU-1 patch,
// writes it beside the game file as "<name>.msu1<ext>" and loads it; the
// original is never modified. A failure leaves the offer and says why.
void launcher_model_apply_msu1_patch(LauncherModel *m);
void launcher_model_skip_msu1_patch(LauncherModel *m);

// Applies an IPS patch (with its optional truncation) to a copy of the
// data; false for a malformed patch or an output above the 16 MiB cap.
bool launcher_ips_apply(const std::vector<uint8_t> &data, const std::vector<uint8_t> &patch,
                        std::vector<uint8_t> *out);
