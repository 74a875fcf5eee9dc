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
// PLAY's preparation of the game file: 1 when it is ready to start (no
// patch wanted, or the patched copy was published in the host's cache
// folder and is what the game loads); 0 when a wanted patch could not be
// prepared, with the reason in rom_patch_status. A null model answers 1.
int launcher_model_prepare_rom_patch(LauncherModel *m);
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
