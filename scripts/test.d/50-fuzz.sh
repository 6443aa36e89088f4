# Generated calls of every plug-in's gateway under libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer (Clang). Replays the checked-in corpus first, then fuzzes each
# plug-in for TENSORSTEP_FUZZ_SECONDS (default 60), the plug-ins side by side. What the run finds
# (new corpus entries, crash reproducers, logs) lands in $TENSORSTEP_OUT/fuzz/run; the checked-in
# corpus is only read.
#
# A long run, an hour per plug-in:
#   TENSORSTEP_ROOT=$PWD TENSORSTEP_OUT=$PWD/out TENSORSTEP_JOBS=$(nproc) \
#     TENSORSTEP_FUZZ_SECONDS=3600 bash scripts/test.d/50-fuzz.sh
# Folding what a run found into the checked-in corpus (edges only, to keep it to a few KB):
#   out/fuzz/tests/fuzz/fuzz_NAME -merge=1 -use_counters=0 tests/fuzz/corpus/NAME out/fuzz/run/NAME
# Replaying one input with the call it decodes to:
#   TENSORSTEP_FUZZ_VERBOSE=1 out/fuzz/tests/fuzz/fuzz_NAME FILE
set -euo pipefail
b="$TENSORSTEP_OUT/fuzz"
secs="${TENSORSTEP_FUZZ_SECONDS:-60}"
corpus="$TENSORSTEP_ROOT/tests/fuzz/corpus"
cmake -S "$TENSORSTEP_ROOT" -B "$b" -DCMAKE_TOOLCHAIN_FILE="$TENSORSTEP_ROOT/cmake/toolchain-clang.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTENSORSTEP_SANITIZE=ON -DTENSORSTEP_BENCH=OFF -DTENSORSTEP_OCTAVE=OFF \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
cmake --build "$b" --target fuzz_all -j "$TENSORSTEP_JOBS"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
ctest --test-dir "$b" --output-on-failure -L fuzz

run="$b/run"
rm -rf "$run"
fuzzers=()
for fuzzer in "$b"/tests/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] && fuzzers+=("$fuzzer")
done
# A call may take 10 s of a core; the fuzzers share the cores, so on fewer cores than fuzzers a
# call is given as many times 10 s as fuzzers share a core.
share=$(((${#fuzzers[@]} + TENSORSTEP_JOBS - 1) / TENSORSTEP_JOBS))
timeout=$((10 * (share > 1 ? share : 1)))
names=()
pids=()
for fuzzer in "${fuzzers[@]}"; do
  name="${fuzzer##*/fuzz_}"
  mkdir -p "$run/$name"
  seeds=()
  [ -d "$corpus/$name" ] && seeds=("$corpus/$name")
  "$fuzzer" -max_total_time="$secs" -max_len=256 -timeout="$timeout" -print_final_stats=1 \
    -artifact_prefix="$run/$name/" "$run/$name" "${seeds[@]}" >"$run/$name.log" 2>&1 &
  names+=("$name")
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "${names[$i]}: $(grep -E '^Done [0-9]+ runs' "$run/${names[$i]}.log" || true)"
  else
    echo "${names[$i]}: FAILED, reproducer and log in $run/${names[$i]}*"
    tail -n 60 "$run/${names[$i]}.log"
    failed=1
  fi
done
exit "$failed"
