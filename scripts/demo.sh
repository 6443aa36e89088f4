#!/usr/bin/env bash
# Builds the plug-ins and runs the demo in Octave, with the native functions (the ones the Octave
# package installs). The images go to out/demo (or to the folder given as the first argument).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${TENSORSTEP_OUT:-$root/out}"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$out/gcc" -DCMAKE_BUILD_TYPE=Release -DTENSORSTEP_OCTAVE=ON >/dev/null
cmake --build "$out/gcc" -j "$(nproc)" >/dev/null
dest="$(mkdir -p "${1:-$out/demo}" && cd "${1:-$out/demo}" && pwd)"
cd "$root"
"$root/scripts/octave-run.sh" --no-gui --norc --eval "addpath('$out/gcc/octave-native'); addpath('$root/demo'); tensorstep_demo('$dest');"
