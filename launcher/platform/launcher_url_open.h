// Opening links and folders in the desktop's own programs: the platform's
// opener (xdg-open) started by argument vector, never through a shell.
// Links that mod packages carry open only when they are http(s) URLs.
#pragma once

#include <string>
#include <vector>

// True for an "http://" or "https://" URL (scheme in any case) with
// something after the "//" and no blank, control or DEL byte.
bool launcher_link_openable(const char *url);

// Hands the URL to the opener: true when it was started; otherwise false
// with the reason in `error` (may stay empty).
bool launcher_open_url(const char *url, std::string *error);
// Opens a link only when launcher_link_openable accepts it.
bool launcher_open_link(const char *url);

// The starter behind launcher_open_url: it receives the argument vector
// ({"xdg-open", url}) and returns whether the program started. Null
// restores the platform spawn (tests hand in a recorder).
typedef bool (*LauncherOpenerFn)(const std::vector<std::string> &argv, std::string *error);
void launcher_set_url_opener(LauncherOpenerFn fn);
