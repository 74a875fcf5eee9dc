// The model operations the job module calls, reduced to what the job tests
// observe, for the small ThreadSanitizer build of the job tests (which
// leaves the rest of the launcher out). The worker never reaches them: they
// run on the test's thread inside the poll.
#include <cstdio>

#include "launcher/launcher_files.h"
#include "launcher/launcher_model.h"

void launcher_model_set_rom(LauncherModel *m, const char *path) {
  m->error_text[0] = 0;
  m->rom_loaded = path && *path;
  snprintf(m->rom_path, sizeof m->rom_path, "%s", path ? path : "");
}

int lm_persist_setup_sidecars(LauncherModel *) { return 0; }
void launcher_model_refresh_bios_status(LauncherModel *) {}
void lm_set_program_dir(const char *) {}
