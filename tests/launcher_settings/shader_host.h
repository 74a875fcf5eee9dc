// This title's host with the shader presets offered: the test program that
// reaches the launcher's shader row (the title itself leaves it off) and the
// layout test that predicts where its rows are drawn share it.
#pragma once

#include "title/host_contract.h"

inline DesktopGameDescriptor shader_host_game() {
  DesktopGameDescriptor game = kGameHost;
  game.launcher_shader = 1;
  return game;
}
