# The normal build (GCC, optimised): C++ tests against the MATLAB build, Octave tests against
# the Octave build.
set -euo pipefail
b="$TENSORSTEP_OUT/gcc"
cmake -S "$TENSORSTEP_ROOT" -B "$b" -DCMAKE_BUILD_TYPE=Release -DTENSORSTEP_OCTAVE=ON
cmake --build "$b" -j "$TENSORSTEP_JOBS"
ctest --test-dir "$b" --output-on-failure -j "$TENSORSTEP_JOBS" -LE large
