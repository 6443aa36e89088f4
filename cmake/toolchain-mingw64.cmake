# Cross-build for Windows x64 with MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix):
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
#
# makes <build>/mex/*.mexw64, the test host as libmx.dll and libmex.dll, and the C++ tests as
# Windows executables. ctest runs them under Wine (see platform/windows/wine-run.sh).
#
# One thread model throughout, posix; the compiler's runtime (libgcc, libstdc++, winpthread) is
# linked statically into every binary, so nothing needs the MinGW runtime DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TENSORSTEP_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TENSORSTEP_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TENSORSTEP_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TENSORSTEP_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${TENSORSTEP_MINGW_PREFIX}-dlltool)
set(CMAKE_OBJDUMP ${TENSORSTEP_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${TENSORSTEP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC on Win64 keeps the stack 16-byte aligned but may spill 32-byte AVX values with aligned
# moves; assembling every aligned vector move as its unaligned twin (same operation, same
# result) keeps the AVX2 paths from faulting on a misaligned spill slot.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# Static compiler runtime for every executable and DLL (plug-ins, test host, tests).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Executables built here run under Wine: ctest and GoogleTest's discovery go through this.
find_program(TENSORSTEP_WINE NAMES wine wine64)
if(TENSORSTEP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../platform/windows/wine-run.sh")
endif()

# Octave's development files on the build machine are for Linux, not for this target.
set(TENSORSTEP_OCTAVE OFF CACHE STRING "Build the Octave plug-ins: ON, OFF or AUTO")
