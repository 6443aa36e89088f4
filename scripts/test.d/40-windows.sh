# The Windows x64 build (MinGW-w64 cross compiler): the .mexw64 plug-ins, the test host as
# libmx.dll and libmex.dll, and the C++ tests as Windows programs, run headless under Wine.
set -euo pipefail
b="$TENSORSTEP_OUT/windows"
export TENSORSTEP_WINEPREFIX="$TENSORSTEP_OUT/wine"
export WINEPREFIX="$TENSORSTEP_WINEPREFIX" WINEDEBUG=-all
# One wineserver for the whole stage, stopped at its end.
export TENSORSTEP_WINESERVER_PERSIST=
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
"$TENSORSTEP_ROOT/platform/windows/wine-run.sh"
cmake -S "$TENSORSTEP_ROOT" -B "$b" -DCMAKE_TOOLCHAIN_FILE="$TENSORSTEP_ROOT/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTENSORSTEP_OCTAVE=OFF -DTENSORSTEP_BENCH=OFF
cmake --build "$b" -j "$TENSORSTEP_JOBS"
ctest --test-dir "$b" --output-on-failure -j "$TENSORSTEP_JOBS" -LE large
