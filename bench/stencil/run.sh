#!/usr/bin/env bash
# Builds and runs the stencil benchmarks once, on one core: random 128^3 and 256^3 volumes.
#   bench/stencil/run.sh [build folder, default build-bench]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
b="${1:-$root/build-bench}"
cmake -S "$root" -B "$b" -DCMAKE_BUILD_TYPE=Release -DTENSORSTEP_TESTS=OFF >/dev/null
cmake --build "$b" --target bench_stencil_nonneg bench_stencil_jacobi -j "$(nproc)" >/dev/null
for s in nonneg jacobi; do
  taskset -c 0 "$b/bench/stencil/bench_stencil_$s" --benchmark_repetitions=1
done
