// Temporary files that a writer ended by a kill, a crash or a power cut
// left beside a player's file. Every writer names its temporary file
// "<file>.tmp-<pid>-<n>" (platform_temp_path_for; the previous image it
// keeps for ".bak" is staged as "<file>.bak.tmp-<pid>-<n>"), so a name of
// that shape whose process no longer runs can only be such a leftover.
// Start-up removes those, before it writes anything, and nothing else: not
// a running process's file (this one's, another instance's), not a link, a
// folder, a pipe or anything but a regular file, not a name that merely
// looks like one.
#pragma once

#include <string>
#include <vector>

// What a sweep did.
struct PlatformStaleTemps {
  std::vector<std::string> removed;  // the paths removed
  std::vector<std::string> failed;   // "<path>: <why>" for each leftover that could not be removed
};

// The process id in a writer's temporary name ("<file>.tmp-<pid>-<n>", both
// numbers written as the writer writes them: decimal, no sign, no leading
// zero, pid above 0), or 0 for any other name. With `file` set, only that
// file's own temporary names count ("<file>.tmp-..." and "<file>.bak.tmp-...").
long platform_temp_name_pid(const std::string &name, const std::string &file = "");

// False only when no process of that id runs (kill(pid, 0) fails with
// ESRCH); a process of another user runs too.
bool platform_process_runs(long pid);

// Removes from `dir` the regular files whose name is a writer's temporary
// name of a process that no longer runs; with `file` set, only that file's
// own ones. A folder that cannot be read is passed over.
void platform_remove_stale_temps(const std::string &dir, PlatformStaleTemps *out, const std::string &file = "");

// The same for each folder, and for each symbolic link in one of them (a
// player's file kept in another folder, which writers replace through the
// link) only the temporary names of the file it names, in that file's
// folder, at every step of a chain of links.
void platform_remove_stale_temps_in(const std::vector<std::string> &dirs, PlatformStaleTemps *out);

// One line that says what a sweep removed and what it could not remove
// (no line feed); empty when it found nothing.
std::string platform_stale_temps_summary(const PlatformStaleTemps &sweep);
