# tensorstep_glibc_compat(<target>)
#
# Keeps the Linux plug-in <target> loadable with glibc 2.17 and up when it is built against a
# newer glibc and uses C++ threads (the C++ runtime is linked in statically): the references of
# the C++ runtime to C library symbols that newer glibc versions versioned anew, or added, are
# sent with -Wl,--wrap to platform/linux/glibc_compat.cpp, which calls the first version of each
# or answers the call itself. Unused code is dropped from the link (--gc-sections), so that what
# the plug-in does not call needs nothing. The plug-in also names libpthread.so.0, where glibc
# before 2.34 keeps the thread functions (since 2.34 an empty stand-in).
#
# The test `mexa64_glibc_versions` (tests/linux/) fails when a .mexa64 still needs a symbol
# version newer than GLIBC_2.17; a symbol it reports goes into the list below, with its wrapper
# in glibc_compat.cpp.
#
# x86-64 Linux with glibc only; elsewhere this does nothing.
set(TENSORSTEP_GLIBC_WRAPPED
  pthread_create pthread_join pthread_once __pthread_key_create
  __libc_single_threaded _dl_find_object)
set(TENSORSTEP_GLIBC_MAX_VERSION 2.17)

function(tensorstep_glibc_compat target)
  # The wrappers' object library exists where they apply (platform/CMakeLists.txt).
  if(NOT TARGET tensorstep_glibc_wrappers)
    return()
  endif()
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:tensorstep_glibc_wrappers>)
  set(_wraps)
  foreach(_s IN LISTS TENSORSTEP_GLIBC_WRAPPED)
    list(APPEND _wraps "LINKER:--wrap=${_s}")
  endforeach()
  target_link_options(${target} PRIVATE ${_wraps} "LINKER:--gc-sections"
    "LINKER:--push-state,--no-as-needed,-l:libpthread.so.0,--pop-state")
endfunction()
