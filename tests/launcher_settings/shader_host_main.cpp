// A test program: the korvalen host with the launcher's shader row offered.
#include "shader_host.h"

int main(int argc, char **argv) {
  static const DesktopGameDescriptor game = shader_host_game();
  return tarvex_desktop_main(&game, argc, argv);
}
