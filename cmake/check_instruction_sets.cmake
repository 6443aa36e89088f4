# Checks the instructions of a plug-in's objects, as objdump disassembles them:
#
#   cmake -DOBJDUMP=<objdump> (-DOBJECTS=<a.o|b.o|...> | -DFOLDER=<dir>) [-DBASELINE=ON]
#         -P check_instruction_sets.cmake
#
# OBJECTS lists the objects ('|' between them); FOLDER takes every *.o and *.obj below it.
# - No object holds a fused multiply-add: every product is rounded on its own, also where the
#   compiler may use FMA (-march=native), which -ffp-contract=off forbids it to.
# - With BASELINE=ON, an object that is not an AVX2 source's (a name with _avx2) holds no
#   VEX- or EVEX-encoded instruction: the baseline paths run on any x86-64 processor, and only
#   code entered after the run-time AVX2 check may use AVX. (Off for builds that target one
#   processor, such as -march=native.)
cmake_minimum_required(VERSION 3.18)

if(NOT DEFINED OBJDUMP)
  message(FATAL_ERROR "check_instruction_sets.cmake: OBJDUMP not given")
endif()
if(DEFINED FOLDER)
  file(GLOB_RECURSE _objects "${FOLDER}/*.o" "${FOLDER}/*.obj")
elseif(DEFINED OBJECTS)
  string(REPLACE "|" ";" _objects "${OBJECTS}")
else()
  message(FATAL_ERROR "check_instruction_sets.cmake: OBJECTS or FOLDER not given")
endif()
if(NOT _objects)
  message(FATAL_ERROR "check_instruction_sets.cmake: no objects to check")
endif()

set(_failed 0)
foreach(_o IN LISTS _objects)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn "${_o}"
    OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -d ${_o} failed")
  endif()
  get_filename_component(_name "${_o}" NAME)
  string(REGEX MATCH "\tvf(n)?m(add|sub|addsub|subadd)[0-9]+[a-z]+[^\n]*" _fma "${_dump}")
  if(_fma)
    message(SEND_ERROR "${_name}: a fused multiply-add: ${_fma}")
    set(_failed 1)
  endif()
  if(BASELINE AND NOT _name MATCHES "_avx2")
    string(REGEX MATCH "\tv[a-z0-9]+[ \t]+[^\n]*%[xyz]mm[^\n]*" _vex "${_dump}")
    if(_vex)
      message(SEND_ERROR "${_name}: an AVX instruction in a baseline object: ${_vex}")
      set(_failed 1)
    endif()
  endif()
endforeach()
list(LENGTH _objects _count)
if(NOT _failed)
  message(STATUS "${_count} objects: no fused multiply-add; baseline check ${BASELINE}")
endif()
