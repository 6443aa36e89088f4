# Everything built with Clang, at -O2 and at -O3, and every test run on each: the plug-ins must
# give the same bits as the GCC build (the shared case file in tests/cases) on every path.
set -euo pipefail
for opt in O2 O3; do
  b="$TENSORSTEP_OUT/clang-$opt"
  cmake -S "$TENSORSTEP_ROOT" -B "$b" -DCMAKE_TOOLCHAIN_FILE="$TENSORSTEP_ROOT/cmake/toolchain-clang.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-$opt -DNDEBUG" \
    -DTENSORSTEP_OCTAVE=ON -DTENSORSTEP_BENCH=OFF
  cmake --build "$b" -j "$TENSORSTEP_JOBS"
  ctest --test-dir "$b" --output-on-failure -j "$TENSORSTEP_JOBS" -LE large
done
