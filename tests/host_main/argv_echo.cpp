// Stands in for the program in the relaunch tests: writes every argument it
// received, each followed by a NUL, into the file named by KVL_ARGV_ECHO_OUT.
// With KVL_ARGV_ECHO_LOCK set it also writes, into that file, what it got of
// a handed saves lock: TARVEX_SAVES_LOCK_FD, the folder its descriptor 3
// names, whether that descriptor holds the folder's lock (it can take it
// again at once) and whether a descriptor of its own finds the folder held.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int report_lock(const char *out) {
  // Before any file of its own takes descriptor 3.
  const char *named = getenv("TARVEX_SAVES_LOCK_FD");
  char folder[4096] = "";
  const ssize_t n = readlink("/proc/self/fd/3", folder, sizeof folder - 1);
  if (n > 0) folder[n] = 0;
  const bool holds = n > 0 && flock(3, LOCK_EX | LOCK_NB) == 0;
  bool held_for_others = false;
  if (n > 0) {
    const int own = open(folder, O_RDONLY | O_DIRECTORY);
    held_for_others = own >= 0 && flock(own, LOCK_EX | LOCK_NB) != 0;
    if (own >= 0) close(own);
  }
  FILE *f = fopen(out, "w");
  if (!f) return 5;
  fprintf(f, "env=%s\nfd3=%s\nholds=%d\nheld_for_others=%d\n", named ? named : "(none)", folder, holds ? 1 : 0,
          held_for_others ? 1 : 0);
  return fclose(f) == 0 ? 0 : 6;
}

}  // namespace

int main(int argc, char **argv) {
  const char *out = getenv("KVL_ARGV_ECHO_OUT");
  if (!out || !*out) return 2;
  FILE *f = fopen(out, "wb");
  if (!f) return 3;
  for (int i = 0; i < argc; i++) fwrite(argv[i], 1, strlen(argv[i]) + 1, f);
  if (fclose(f) != 0) return 4;
  const char *lock_out = getenv("KVL_ARGV_ECHO_LOCK");
  return lock_out && *lock_out ? report_lock(lock_out) : 0;
}
