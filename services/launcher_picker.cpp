// The open-file picker for a ROM: zenity or kdialog by argument vector, else a message.
#include "services/launcher_picker.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

int tarvex_rom_picker_available() {
  std::string program;
  return platform_find_program("zenity", &program) || platform_find_program("kdialog", &program) ? 1 : 0;
}

int tarvex_pick_rom_file(char *dest, size_t size) {
  if (!dest || size == 0)
    return 0;
  dest[0] = 0;

  std::vector<std::string> argv;
  std::string program;
  if (platform_find_program("zenity", &program)) {
    argv = {program,
            "--file-selection",
            "--title=Select SNES ROM",
            "--file-filter=SNES ROMs (*.sfc;*.smc) | *.sfc *.smc",
            "--file-filter=All Files (*.*) | *"};
  } else if (platform_find_program("kdialog", &program)) {
    argv = {program, "--title", "Select SNES ROM", "--getopenfilename", ".",
            "*.sfc *.smc|SNES ROMs (*.sfc;*.smc)\n*|All Files (*.*)"};
  } else {
    fprintf(stderr,
            "[Launcher] No file picker is available (install zenity or kdialog); "
            "name the ROM on the command line instead.\n");
    return 0;
  }

  std::string picked;
  // Exit code 0 is a pick; 1 is a cancel; anything else is a failure.
  if (platform_run_capture(argv, &picked) != 0)
    return 0;
  // The dialog prints the path and a line feed; only the first line counts.
  size_t eol = picked.find_first_of("\r\n");
  if (eol != std::string::npos)
    picked.resize(eol);
  if (picked.empty() || picked.size() >= size)
    return 0;
  // The dialog only offers existing files; a path that is not one is not a pick.
  if (!platform_file_exists(picked))
    return 0;
  memcpy(dest, picked.c_str(), picked.size() + 1);
  return 1;
}
