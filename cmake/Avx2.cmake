# tensorstep_avx2_sources(<source>...)
#
# Marks the given sources of the calling directory as the AVX2 sources: compiled with AVX2
# enabled, -mavx2 (GCC, Clang) or /arch:AVX2 (MSVC), and with TENSORSTEP_ISA_AVX2 defined. The
# macro, not what the compiler enables, gives a source its role: common/lanes.h puts its code in
# the avx2 namespace and offers the eight-lane type there alone, so that a build with
# -march=native (or -mavx2) on every source still compiles each baseline source as the baseline
# path. AVX2 alone, never FMA: every product is rounded on its own. Only a source whose code runs
# after the run-time AVX2 check may be listed; the rest of a plug-in must run on any x86-64
# processor (unless the whole build targets one, as -march=native does).
function(tensorstep_avx2_sources)
  if(MSVC)
    set(_flag /arch:AVX2)
  else()
    set(_flag -mavx2)
  endif()
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${_flag})
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_DEFINITIONS TENSORSTEP_ISA_AVX2)
endfunction()
