#!/usr/bin/env bash
# Ctrl-C during a native call: octave-cli reads its commands as typed at the prompt; the third
# line starts a tensor3_ced_field call that takes many seconds on one thread (wide Gaussians on
# 224^3) and is sent SIGINT half a second in. The last line runs only once the prompt is back:
# the call must have stopped within 3 s of the signal (it would run on for over ten) and have
# freed its six outputs and two working volumes (400 MiB).
#
#   tests/octave/test_interrupt_native.sh <folder of the native functions>
set -euo pipefail
native="$1"
here="$(cd "$(dirname "$0")" && pwd)"
octave="${TENSORSTEP_OCTAVE_CLI:-octave-cli}"
export TENSORSTEP_NUM_THREADS=1
commands="addpath('$native'); addpath('$here');
u = rand(224, 224, 224, 'single');
interrupt_call(0.5, @tensor3_ced_field, u, 74, 74, 0.01, 1e-4)
[delay, left] = interrupt_report(); printf('RESULT %.3f %.0f\n', delay, left / 2^20);"
out="$("$octave" --no-gui --norc --quiet --no-window-system --interactive <<<"$commands" 2>&1)" ||
  true
line="$(grep -o 'RESULT [^ ]* [^ ]*' <<<"$out" | tail -1)" || true
if [[ -z "$line" ]]; then
  echo "the prompt did not come back after the interrupt:"
  echo "$out"
  exit 1
fi
read -r _ delay left_mib <<<"$line"
echo "prompt back ${delay} s after the signal; ${left_mib} MiB left beyond the inputs"
awk -v d="$delay" -v m="$left_mib" 'BEGIN { exit !(d < 3 && m < 64) }' || {
  echo "FAIL: the call did not stop within 3 s, or did not free its memory"
  exit 1
}
