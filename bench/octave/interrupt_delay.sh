#!/usr/bin/env bash
# How soon the native functions give the prompt back after Ctrl-C: each is called on a large
# volume and sent SIGINT while it runs (tests/octave/interrupt_call.m); printed are the seconds
# from the signal to the next prompt and the memory the call left behind, on one thread and on
# `auto`. The steps run at 512^3 (their tensor components are u itself, so that a call holds two
# volumes), the field at 512x512x192 (it holds nine).
#
#   bench/octave/interrupt_delay.sh <folder of the native functions>
set -euo pipefail
native="$1"
root="$(cd "$(dirname "$0")/../.." && pwd)"
octave="${TENSORSTEP_OCTAVE_CLI:-octave-cli}"
setup="u = rand(512, 512, 512, 'single'); K3 = repmat({rand(3, 3, 3, 'single') / 27}, 1, 3);
K5 = repmat({rand(5, 5, 5, 'single') / 125}, 1, 6);"
calls=(
  "tensorconv3_step|1.0|@tensorconv3_step, u, u, u, u, u, u, u, K3{:}, K5{:}, single(1e-3)"
  "tensor3_nonneg_step|0.25|@tensor3_nonneg_step, u, u, u, u, u, u, u, 0.01"
  "tensor3_jacobi_step|0.25|@tensor3_jacobi_step, u, u, u, u, u, u, u, 0.01"
  "tensor3_ced_field|1.0|@tensor3_ced_field, u(:, :, 1:192), 1, 2, 0.01, 1e-4"
)
printf '%-22s %-8s %-32s %s\n' function threads "prompt back after (s)" "MiB left"
for threads in 1 auto; do
  for c in "${calls[@]}"; do
    IFS='|' read -r name delay args <<<"$c"
    # On every core a call ends sooner: the signal comes sooner too.
    [[ "$threads" == auto ]] && delay="$(awk -v d="$delay" 'BEGIN { print d / 5 }')"
    commands="addpath('$native'); addpath('$root/tests/octave'); $setup
setenv('TENSORSTEP_NUM_THREADS', '$threads');
interrupt_call($delay, $args)
[d, left] = interrupt_report(); printf('RESULT %.3f %.0f\n', d, left / 2^20);"
    out="$("$octave" --no-gui --norc --quiet --no-window-system --interactive <<<"$commands" 2>&1)" ||
      true
    # No result: the call ended before the signal, which then interrupted the report.
    line="$(grep -o 'RESULT [^ ]* [^ ]*' <<<"$out" | tail -1)" ||
      line="RESULT (ended-before-the-signal) -"
    read -r _ d m <<<"$line"
    printf '%-22s %-8s %-32s %s\n' "$name" "$threads" "$d" "$m"
  done
done
