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
    LIBRARY_OUTPUT_DIRECTORY ${TENSORSTEP_OCTAVE_DIR})
  target_link_options(${name}_octave PRIVATE
    "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/mexFunction.map" -Wl,-Bsymbolic)
endfunction()

# tensorstep_add_octave_native(<name> RECORD <record> LIBRARIES <object libraries...>)
#
# The native Octave function <name>.oct in TENSORSTEP_OCTAVE_NATIVE_DIR: the plug-in's objects
# with its DEFUN_DLD entry (platform/octave/native_entry.cc.in around the plug-in record <record>)
# and the native host of the gateways, its help text made from matlab/<name>.m. It returns its
# outputs without the copy Octave makes of a MEX file's.
set(TENSORSTEP_OCTAVE_NATIVE_DIR "${CMAKE_BINARY_DIR}/octave-native" CACHE PATH
  "Output folder of the native Octave functions")
function(tensorstep_add_octave_native name)
  if(NOT TENSORSTEP_OCTAVE_ENABLED)
    return()
  endif()
  cmake_parse_arguments(P "" "RECORD" "LIBRARIES" ${ARGN})
  if(NOT P_RECORD)
    message(FATAL_ERROR "tensorstep_add_octave_native(${name}): no RECORD; a plug-in is made "
      "from its row in package/functions.txt (cmake/Plugins.cmake)")
  endif()
  set(NAME ${name})
  set(RECORD ${P_RECORD})
  set(_entry "${CMAKE_BINARY_DIR}/entries/${name}.cc")
  configure_file("${PROJECT_SOURCE_DIR}/platform/octave/native_entry.cc.in" "${_entry}" @ONLY)
  set(_help_m "${PROJECT_SOURCE_DIR}/matlab/${name}.m")
  set(_help_dir "${CMAKE_CURRENT_BINARY_DIR}/${name}_native_help")
  set(_help_h "${_help_dir}/${name}_help.h")
  add_custom_command(OUTPUT ${_help_h}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_help_dir}
    COMMAND ${CMAKE_COMMAND} -DIN=${_help_m} -DOUT=${_help_h}
      -P ${PROJECT_SOURCE_DIR}/cmake/help_docstring.cmake
    DEPENDS ${_help_m} ${PROJECT_SOURCE_DIR}/cmake/help_docstring.cmake
    COMMENT "Help text of ${name}.oct"
    VERBATIM)
  add_library(${name}_oct MODULE ${_entry} ${_help_h})
  target_include_directories(${name}_oct PRIVATE ${_help_dir})
  target_link_libraries(${name}_oct PRIVATE ${P_LIBRARIES} tensorstep_octave_native
    ${TENSORSTEP_OCTINTERP} ${TENSORSTEP_OCTAVE_LIB})
  set_target_properties(${name}_oct PROPERTIES
    OUTPUT_NAME ${name}
    PREFIX ""
    SUFFIX ".oct"
    LIBRARY_OUTPUT_DIRECTORY ${TENSORSTEP_OCTAVE_NATIVE_DIR}
    # Octave finds the function through the installer DEFUN_DLD defines, which Octave's headers
    # leave unmarked where Octave was built without visibility flags (Debian's): the entry is
    # compiled with default visibility, the objects it links stay hidden.
    CXX_VISIBILITY_PRESET default
    VISIBILITY_INLINES_HIDDEN OFF)
  target_link_options(${name}_oct PRIVATE -Wl,-Bsymbolic)
  if(EXISTS "${_help_m}")
    configure_file("${_help_m}" "${TENSORSTEP_OCTAVE_NATIVE_DIR}/${name}.m" COPYONLY)
  endif()
endfunction()
