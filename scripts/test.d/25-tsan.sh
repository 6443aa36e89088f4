# ThreadSanitizer (Clang): the tests labelled `threads`, then every other C++ test with
# TENSORSTEP_NUM_THREADS=auto, so that every call through the test host runs on as many threads
# as the machine offers. A data race between the threads of a call, or between them and the
# calling thread, ends the test with a report (halt_on_error), and the stage fails.
set -euo pipefail
b="$TENSORSTEP_OUT/tsan"
cmake -S "$TENSORSTEP_ROOT" -B "$b" -DCMAKE_TOOLCHAIN_FILE="$TENSORSTEP_ROOT/cmake/toolchain-clang.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTENSORSTEP_TSAN=ON -DTENSORSTEP_OCTAVE=OFF \
  -DTENSORSTEP_BENCH=OFF
cmake --build "$b" -j "$TENSORSTEP_JOBS"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
ctest --test-dir "$b" --output-on-failure --no-tests=error -j "$TENSORSTEP_JOBS" -L threads
# Left out: the test of an allocation larger than any machine has, which ThreadSanitizer's
# allocator ends the process for where the C++ runtime throws std::bad_alloc (it runs in every
# other stage).
TENSORSTEP_NUM_THREADS=auto \
  ctest --test-dir "$b" --output-on-failure -j "$TENSORSTEP_JOBS" -LE 'large|threads' \
    -E 'ReportsMemoryItCannotGet'
