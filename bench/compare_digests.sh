#!/bin/bash
# Compares what two builds show of the test cartridges: every frame_bench
# --every-picture digest line (pictures, sound, RAM, the master clock, the
# 65816 instruction count, the run core's runs) of every cartridge, and
# every rollback_bench digest line (states included) of each mode, plain
# and with a varied pad on two cartridges. Timing lines are left out. Prints each difference
# and ends non-zero when there is one.
#
#   bench/compare_digests.sh BASE_BUILD NEW_BUILD [ROMS_DIR] [FRAMES]
#
# BASE_BUILD and NEW_BUILD are build dirs holding bench/frame_bench and
# bench/rollback_bench. ROMS_DIR holds the *.sfc test cartridges (default:
# NEW_BUILD/tests/roms); both sides run the same files. FRAMES: 600.
set -u

if [ $# -lt 2 ] || [ $# -gt 4 ]; then
  echo "usage: $0 BASE_BUILD NEW_BUILD [ROMS_DIR] [FRAMES]" >&2
  exit 2
fi
base=$1
new=$2
roms=${3:-$new/tests/roms}
frames=${4:-600}
for b in "$base" "$new"; do
  for p in frame_bench rollback_bench; do
    if [ ! -x "$b/bench/$p" ]; then
      echo "$0: no $b/bench/$p" >&2
      exit 2
    fi
  done
done
shopt -s nullglob
carts=("$roms"/*.sfc)
if [ ${#carts[@]} -eq 0 ]; then
  echo "$0: no *.sfc in $roms" >&2
  exit 2
fi
case $frames in
  '' | *[!0-9]*) echo "$0: FRAMES must be a number" >&2; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# rollback_bench finds its cartridges beside its own folder
# (bench/../tests/roms), so each side's copy runs from a folder of its own
# whose tests/roms is ROMS_DIR.
stage() {
  mkdir -p "$work/$1/bench" "$work/$1/tests"
  cp "$2/bench/rollback_bench" "$work/$1/bench/"
  ln -s "$(cd "$roms" && pwd)" "$work/$1/tests/roms"
}
stage base "$base"
stage new "$new"

# Digest lines only: the rates and times differ from run to run.
digests() {
  grep -E 'digest|instructions|runs|audio frames|real frames' | sed -E 's/ in [0-9.]+ s \([0-9.]+ s CPU\)//; s/[0-9.]+ emulated frames per second.*//; s/, [0-9.]+x .*//; s/[0-9]+ frames: [0-9.]+ fps \([^)]*\)//'
}

run_side() {
  local side=$1 build=$2
  {
    for cart in "${carts[@]}"; do
      echo "== frame_bench $(basename "$cart")"
      "$build/bench/frame_bench" --every-picture "$cart" "$frames" 2>/dev/null | digests
      echo "   exit ${PIPESTATUS[0]}"
    done
    for mode in off runahead rewind1 rewind6; do
      for extra in "" varied "varied rom=pad_echo.sfc"; do
        echo "== rollback_bench $mode $extra"
        # shellcheck disable=SC2086
        "$work/$side/bench/rollback_bench" $mode "$frames" digest $extra 2>/dev/null | digests
        echo "   exit ${PIPESTATUS[0]}"
      done
    done
  } >"$work/$side.txt"
}
run_side base "$base"
run_side new "$new"

lines=$(grep -vc '^==\|exit' "$work/base.txt")
if diff -u "$work/base.txt" "$work/new.txt" >"$work/diff.txt"; then
  echo "compare_digests: ${#carts[@]} cartridges, $lines digest lines: all the same"
  exit 0
fi
cat "$work/diff.txt"
echo "compare_digests: the builds differ (above)"
exit 1
