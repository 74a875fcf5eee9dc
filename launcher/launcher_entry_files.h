// The small files of a launcher run: the window-size file beside the
// configuration file, and the netplay launch record with its status file.
#pragma once

#include <string>

constexpr int kLauncherDefaultWidth = 1100;
constexpr int kLauncherDefaultHeight = 880;

// A dimension of launcher-window.ini: the decimal number at the start of the
// text (leading white space allowed) within 200..16384 with nothing but
// tabs, spaces and line ends after it; 0 otherwise.
int launcher_window_dimension(const char *text);
// "launcher-window.ini" beside the configuration file (in the working
// directory for a bare file name); empty when there is none: no or an empty
// configuration path, or a directory part too long.
std::string launcher_window_file_path(const char *config_path);
// The remembered size, 1100x880 when the file cannot be read or either
// dimension is missing or invalid.
void launcher_window_file_read(const std::string &path, int *width, int *height);
// Rewrites the file with the size at close (only sizes within 200..16384);
// false when it was not written.
bool launcher_window_file_write(const std::string &path, int width, int height);

// Reads a launch record of 1..4194304 bytes; false with the message to show.
bool launcher_read_launch_record(const std::string &path, std::string *text, std::string *message);
// The status line: {"ok":true} or {"ok":false,"why":"..."} and a line feed,
// control bytes as spaces, quotes and backslashes escaped.
std::string launcher_netplay_status_line(bool ok, const std::string &message);
// Writes "<record>.status"; nothing when it cannot be opened.
void launcher_netplay_status_write(const std::string &record_path, bool ok, const std::string &message);
