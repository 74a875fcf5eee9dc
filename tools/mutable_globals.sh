#!/bin/bash
# Usage: tools/mutable_globals.sh FILE   (a layer's archive or one object file)
# Lists its external mutable globals, one a line, sorted: every defined data
# symbol of external or unique linkage in a writable section - .data, .bss
# and their per-symbol sections (relro excluded), the thread-local .tdata and
# .tbss, and common symbols. C++ inline variables, static members and the
# function-local statics of inline functions are "unique" symbols (nm class
# u, or weak V - W for a thread-local - under -fno-gnu-unique), each in a
# section of its own. Left out:
# compiler artefacts - guard variables of dynamic initialisation (_ZGV),
# the exception personality pointer (DW.ref.), the sanitizers' globals.
# Exits 1 when the file cannot be read.
if [ $# -ne 1 ]; then
  echo "usage: $0 ARCHIVE-OR-OBJECT" >&2
  exit 2
fi
symbols=$(nm --format=sysv "$1" 2>/dev/null) || { echo "$0: cannot read symbols of $1" >&2; exit 1; }
printf '%s\n' "$symbols" | awk -F'|' '
  NF >= 7 {
    n = $1; gsub(/ +$/, "", n); c = $3; gsub(/ /, "", c); s = $7; gsub(/ /, "", s)
    if (c != "D" && c != "B" && c != "u" && c != "V" && c != "W" && c != "C") next
    if (s ~ /rel\.ro/) next
    if (c == "C" || s ~ /^\.(data|bss|tdata|tbss)(\.|$)/) print n
  }' | grep -v '^__odr_asan\|^__asan\|^__ubsan\|_GLOBAL__\|^_ZGV\|^DW\.ref\.\|^\.' | sort -u
exit 0
