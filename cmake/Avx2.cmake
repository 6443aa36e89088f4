# tensorstep_avx2_sources(<source>...)
#
# Compiles the given sources of the calling directory with AVX2 enabled: -mavx2 (GCC, Clang) or
# /arch:AVX2 (MSVC). AVX2 alone, never FMA: every product is rounded on its own. Only a source
# whose code runs after the run-time AVX2 check may be listed; the rest of a plug-in must run on
# any x86-64 processor.
function(tensorstep_avx2_sources)
  if(MSVC)
    set(_flag /arch:AVX2)
  else()
    set(_flag -mavx2)
  endif()
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${_flag})
endfunction()
