# The C++ tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
b="$TENSORSTEP_OUT/sanitize"
cmake -S "$TENSORSTEP_ROOT" -B "$b" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTENSORSTEP_SANITIZE=ON \
  -DTENSORSTEP_BENCH=OFF
cmake --build "$b" -j "$TENSORSTEP_JOBS"
# Allocations beyond what the machine has (the tests of memory a call cannot get) come back empty,
# as they do from the system, instead of stopping the test.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$b" --output-on-failure -j "$TENSORSTEP_JOBS" -LE large
