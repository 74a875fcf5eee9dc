#!/bin/bash
# What the 65816 run core costs in host instructions per guest instruction:
# frame_bench runs each cartridge's frames under callgrind (counting from
# RtlRunFrame on), and the line gives the program's total, the run core's
# inclusive cost (_interp_run_core), the APU hand-over (bridge_apu_flush)
# and the APU's own run (apu_cycles, wherever it is called), over the 65816
# instructions frame_bench reports: core - flush and core - APU run.
#
#   bench/run_core_cost.sh BUILD [FRAMES] [CART.sfc ...]
#
# BUILD holds bench/frame_bench and tests/roms/; the cartridges default to
# frame_busy, minimal and pad_echo, the frames to 60. Needs valgrind.
set -u

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD [FRAMES] [CART.sfc ...]" >&2
  exit 2
fi
build=$1
frames=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
carts=("$@")
if [ ${#carts[@]} -eq 0 ]; then
  carts=("$build/tests/roms/frame_busy.sfc" "$build/tests/roms/minimal.sfc" "$build/tests/roms/pad_echo.sfc")
fi
if [ ! -x "$build/bench/frame_bench" ]; then
  echo "$0: no $build/bench/frame_bench" >&2
  exit 2
fi
command -v valgrind >/dev/null && command -v callgrind_annotate >/dev/null ||
  { echo "$0: valgrind is not installed" >&2; exit 2; }

out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
for cart in "${carts[@]}"; do
  log=$(valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='RtlRunFrame*' \
        "$build/bench/frame_bench" "$cart" "$frames" 2>&1)
  guest=$(sed -n 's/.*65816 instructions \([0-9]*\).*/\1/p' <<<"$log")
  # Every function listed (the default threshold leaves out those under 1 %
  # of the total, which would read as a cost of 0).
  ann=$(callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null)
  # The first figure of the line that names each function, commas dropped.
  cost() { grep -m1 "$1" <<<"$ann" | awk '{print $1}' | tr -d ,; }
  total=$(cost "PROGRAM TOTALS")
  core=$(cost "_interp_run_core")
  flush=$(cost ":bridge_apu_flush(")
  apu=$(cost ":apu_cycles(")
  if [ -z "$guest" ] || [ -z "$total" ] || [ -z "$core" ]; then
    echo "$(basename "$cart"): no figures (frame_bench or callgrind failed)" >&2
    status=1
    continue
  fi
  awk -v n="$(basename "$cart")" -v g="$guest" -v t="$total" -v c="$core" -v f="${flush:-0}" -v a="${apu:-0}" \
    'BEGIN { printf "%s: total %d, guest %d, run core %d, apu flush %d, apu run %d; per guest instruction: core-flush %.1f, core-apu run %.1f, total %.1f\n", n, t, g, c, f, a, (c - f) / g, (c - a) / g, t / g }'
done
exit $status
