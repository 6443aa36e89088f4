# Octave build of the plug-ins: the same objects, with our adapter for the 32-bit dimension calls,
# linked against Octave's interpreter libraries and named <name>.mex.
set(TENSORSTEP_OCTAVE_ENABLED OFF)
if(NOT TENSORSTEP_OCTAVE STREQUAL "OFF" AND NOT TENSORSTEP_SANITIZE AND NOT TENSORSTEP_TSAN)
  find_program(TENSORSTEP_MKOCTFILE mkoctfile)
  if(TENSORSTEP_MKOCTFILE)
    execute_process(COMMAND ${TENSORSTEP_MKOCTFILE} -p OCTINCLUDEDIR
      OUTPUT_VARIABLE _oct_inc OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${TENSORSTEP_MKOCTFILE} -p OCTLIBDIR
      OUTPUT_VARIABLE _oct_lib OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(EXISTS "${_oct_inc}/mex.h")
      set(TENSORSTEP_OCTAVE_ENABLED ON)
      set(TENSORSTEP_OCTAVE_INCLUDE_DIRS "${_oct_inc}")
      find_library(TENSORSTEP_OCTINTERP octinterp HINTS "${_oct_lib}" REQUIRED)
      find_library(TENSORSTEP_OCTAVE_LIB octave HINTS "${_oct_lib}" REQUIRED)
      find_program(TENSORSTEP_OCTAVE_CLI octave-cli)
    endif()
  endif()
  if(NOT TENSORSTEP_OCTAVE_ENABLED AND TENSORSTEP_OCTAVE STREQUAL "ON")
    message(FATAL_ERROR "TENSORSTEP_OCTAVE=ON but Octave's development files (mkoctfile, mex.h) "
      "were not found: apt-get install octave-dev")
  endif()
endif()
message(STATUS "Octave plug-ins: ${TENSORSTEP_OCTAVE_ENABLED}")

function(tensorstep_add_octave_plugin name)
  cmake_parse_arguments(P "" "" "LIBRARIES" ${ARGN})
  add_library(${name}_octave MODULE)
  target_link_libraries(${name}_octave PRIVATE ${P_LIBRARIES} tensorstep_octave_adapter
    ${TENSORSTEP_OCTINTERP} ${TENSORSTEP_OCTAVE_LIB})
  set_target_properties(${name}_octave PROPERTIES
    OUTPUT_NAME ${name}
    PREFIX ""
    SUFFIX ".mex"
    LIBRARY_OUTPUT_DIRECTORY ${TENSORSTEP_OCTAVE_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name}_octave PRIVATE
    "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/mexFunction.map" -Wl,-Bsymbolic)
endfunction()
