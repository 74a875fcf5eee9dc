// The launcher's debug script (RUR_SCRIPT) and its screenshots.
#pragma once

// Writes the current frame buffer, width x height pixels read from 0,0, as
// an RGB PNG with the top row first: 1 when written.
int launcher_capture_png(const char *path, int width, int height);
