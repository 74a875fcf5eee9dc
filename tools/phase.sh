#!/usr/bin/env bash
# Runs one phase of a README command (packages, configure, build, tests) and
# prints its wall time, so every log shows where the time went. With
# KVL_PHASE_LOG set, the phase's line is also appended to that file (.ci/run
# prints the lines again as a summary at its end).
#   tools/phase.sh NAME COMMAND [ARG...]
# Ends with the command's exit status.
set -uo pipefail
if [ $# -lt 2 ]; then
  echo "usage: tools/phase.sh NAME COMMAND [ARG...]" >&2
  exit 2
fi
name=$1
shift
start=$(date +%s%N)
status=0
"$@" || status=$?
end=$(date +%s%N)
ms=$(( (end - start) / 1000000 ))
line=$(printf '%-10s %4d min %02d.%01d s  (%d ms, exit %d)' "$name" $((ms / 60000)) $((ms % 60000 / 1000)) \
  $((ms % 1000 / 100)) "$ms" "$status")
echo "[phase] $line"
if [ -n "${KVL_PHASE_LOG:-}" ]; then
  echo "$line" >>"$KVL_PHASE_LOG"
fi
exit "$status"
