# Build with Clang instead of GCC (Debian: clang), same flags otherwise:
#
#   cmake -S . -B build-clang -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-clang.cmake
find_program(TENSORSTEP_CLANG clang REQUIRED)
find_program(TENSORSTEP_CLANGXX clang++ REQUIRED)
set(CMAKE_C_COMPILER ${TENSORSTEP_CLANG})
set(CMAKE_CXX_COMPILER ${TENSORSTEP_CLANGXX})
