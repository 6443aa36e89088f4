# Checks that Linux plug-ins need no glibc symbol version newer than a given one, so that they
# load with the glibc of older distributions:
#
#   cmake -DOBJDUMP=<objdump> -DMAX_VERSION=2.17 -DPLUGINS=<file|file|...> [-DMEX_DIR=<dir>]
#         -P check_glibc_versions.cmake
#
# Checks each file of PLUGINS (which must exist) and every *.mexa64 in MEX_DIR, reading the
# symbol versions from `objdump -T`. GLIBC_PRIVATE counts as too new.
cmake_minimum_required(VERSION 3.18)

foreach(_v OBJDUMP MAX_VERSION PLUGINS)
  if(NOT DEFINED ${_v})
    message(FATAL_ERROR "check_glibc_versions.cmake: ${_v} not given")
  endif()
endforeach()

string(REPLACE "|" ";" _files "${PLUGINS}")
if(MEX_DIR)
  file(GLOB _found "${MEX_DIR}/*.mexa64")
  list(APPEND _files ${_found})
endif()
list(REMOVE_DUPLICATES _files)
if(NOT _files)
  message(FATAL_ERROR "No plug-in to check")
endif()

set(_errors)
foreach(_f IN LISTS _files)
  if(NOT EXISTS "${_f}")
    list(APPEND _errors "${_f}: not built")
    continue()
  endif()
  execute_process(COMMAND ${OBJDUMP} -T "${_f}" OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    list(APPEND _errors "${_f}: ${OBJDUMP} -T failed")
    continue()
  endif()
  string(REPLACE "\n" ";" _lines "${_dump}")
  set(_newest 0)
  set(_too_new)
  foreach(_l IN LISTS _lines)
    # "<value> <flags> <section> <size> [(]GLIBC_<version>[)] <name>"
    if(_l MATCHES "[ (]GLIBC_([0-9.]+|PRIVATE)\\)?[ \t]+([^ \t]+)$")
      set(_ver "${CMAKE_MATCH_1}")
      set(_sym "${CMAKE_MATCH_2}")
      if(_ver STREQUAL "PRIVATE" OR _ver VERSION_GREATER MAX_VERSION)
        list(APPEND _too_new "${_sym}@GLIBC_${_ver}")
      elseif(_ver VERSION_GREATER _newest)
        set(_newest "${_ver}")
      endif()
    endif()
  endforeach()
  if(_too_new)
    list(REMOVE_DUPLICATES _too_new)
    list(JOIN _too_new ", " _list)
    list(APPEND _errors "${_f} needs glibc newer than ${MAX_VERSION}: ${_list}")
  else()
    message(STATUS "${_f}: newest glibc symbol version GLIBC_${_newest}")
  endif()
endforeach()

if(_errors)
  list(JOIN _errors "\n  " _msg)
  message(FATAL_ERROR "Plug-ins that would not load with glibc ${MAX_VERSION}:\n  ${_msg}\n"
    "Map the symbols in cmake/GlibcCompat.cmake and platform/linux/glibc_compat.cpp.")
endif()
