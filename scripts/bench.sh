#!/usr/bin/env bash
# Builds the benchmarks and runs them once, pinned to one core: the plain reference, the shipped
# computation and (for the stencils) the streaming floor of each plug-in and of the tensor field, with ns per voxel and
# their ratios, and the tensor field pass by pass against the floor of each pass; then each split
# between 1, 2, 4, 8 and all threads on every core (the field's passes again on all of them).
# Extra arguments go to every benchmark (e.g. --benchmark_filter=256); the core is
# TENSORSTEP_BENCH_CORE (default 0), the stencils' repetitions TENSORSTEP_BENCH_REPETITIONS (5).
#   scripts/bench.sh [benchmark options...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
b="${TENSORSTEP_OUT:-$root/out}/bench"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$b" -DCMAKE_BUILD_TYPE=Release -DTENSORSTEP_TESTS=OFF -DTENSORSTEP_OCTAVE=OFF >/dev/null
cmake --build "$b" --target bench_kernel_update bench_stencil bench_ced_field \
  -j "$(nproc)" >/dev/null
core="${TENSORSTEP_BENCH_CORE:-0}"
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), core $core"
reps="${TENSORSTEP_BENCH_REPETITIONS:-5}"
taskset -c "$core" "$b/bench/kernel_update/bench_kernel_update" "$@"
taskset -c "$core" "$b/bench/ced_field/bench_ced_field" "$@"
# The stencil steps are short: their summary is the median of several repetitions.
taskset -c "$core" "$b/bench/stencil/bench_stencil" --benchmark_repetitions="$reps" \
  --benchmark_report_aggregates_only=true "$@"
# Every plug-in split between 1, 2, 4, 8 and all threads, on every core the process may use.
echo "Load before the scaling runs: $(uptime)"
"$b/bench/kernel_update/bench_kernel_update" --benchmark_filter=BM_Threads "$@"
"$b/bench/ced_field/bench_ced_field" --scaling "$@"
"$b/bench/stencil/bench_stencil" --scaling --benchmark_repetitions="$reps" \
  --benchmark_report_aggregates_only=true "$@"
