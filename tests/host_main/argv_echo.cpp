// Stands in for the program in the relaunch tests: writes every argument it
// received, each followed by a NUL, into the file named by KVL_ARGV_ECHO_OUT.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
  const char *out = getenv("KVL_ARGV_ECHO_OUT");
  if (!out || !*out) return 2;
  FILE *f = fopen(out, "wb");
  if (!f) return 3;
  for (int i = 0; i < argc; i++) fwrite(argv[i], 1, strlen(argv[i]) + 1, f);
  return fclose(f) == 0 ? 0 : 4;
}
