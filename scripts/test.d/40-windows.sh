# The Windows x64 build (MinGW-w64 cross compiler): the .mexw64 plug-ins, the test host as
# libmx.dll and libmex.dll, and the C++ tests as Windows programs, run headless under Wine.
# Built with the README's line, from an empty build folder and a Wine prefix made for this run,
# as on a fresh clone of a machine where Wine never ran.
set -euo pipefail
b="$TENSORSTEP_OUT/windows"
rm -rf "$b"
mkdir -p "$TENSORSTEP_OUT"
prefix_dir="$(mktemp -d "$TENSORSTEP_OUT/wine.XXXXXX")"
export TENSORSTEP_WINEPREFIX="$prefix_dir/wine"
export WINEPREFIX="$TENSORSTEP_WINEPREFIX" WINEDEBUG=-all
# One wineserver for the whole stage, stopped at its end with the prefix removed.
export TENSORSTEP_WINESERVER_PERSIST=
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$prefix_dir"
}
trap stop_wine EXIT
cd "$TENSORSTEP_ROOT"
# The README's line, with the build folder under out/ and the job count of the run.
cmake -S . -B "$b" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake &&
  cmake --build "$b" -j "$TENSORSTEP_JOBS"
ctest --test-dir "$b" --output-on-failure -j "$TENSORSTEP_JOBS" -LE large
