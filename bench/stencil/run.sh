#!/usr/bin/env bash
# Builds and runs the stencil benchmarks on one core: random 128^3 and 256^3 volumes. The
# summary takes the median of the repetitions; pick a quiet core, other builds disturb the floor.
#   bench/stencil/run.sh [build folder, default build-bench] [core, default 0] [repetitions, default 5]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
b="${1:-$root/build-bench}"
core="${2:-0}"
reps="${3:-5}"
cmake -S "$root" -B "$b" -DCMAKE_BUILD_TYPE=Release -DTENSORSTEP_TESTS=OFF >/dev/null
cmake --build "$b" --target bench_stencil_nonneg bench_stencil_jacobi -j "$(nproc)" >/dev/null
for s in nonneg jacobi; do
  taskset -c "$core" "$b/bench/stencil/bench_stencil_$s" --benchmark_repetitions="$reps" \
    --benchmark_report_aggregates_only=true
done
