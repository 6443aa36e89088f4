# tensorstep_add_plugin(<name> LIBRARIES <object libraries...>)
#
# Makes the MATLAB build of plug-in <name> (<name>.mexa64 in TENSORSTEP_MEX_DIR) from the object
# libraries that hold its code, and the Octave build (<name>.mex in TENSORSTEP_OCTAVE_DIR) when
# Octave's development files are present. The MATLAB build links by name against libmx and
# libmex, so that MATLAB's own libraries serve it; here the test host stands in for them.
function(tensorstep_add_plugin name)
  cmake_parse_arguments(P "" "" "LIBRARIES" ${ARGN})

  add_library(${name}_matlab MODULE)
  target_link_libraries(${name}_matlab PRIVATE ${P_LIBRARIES} mx mex)
  set_target_properties(${name}_matlab PROPERTIES
    OUTPUT_NAME ${name}
    PREFIX ""
    SUFFIX ".mexa64"
    LIBRARY_OUTPUT_DIRECTORY ${TENSORSTEP_MEX_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    SKIP_BUILD_RPATH ON)
  # mexFunction is the only exported symbol; the C++ runtime is linked in so that the plug-in
  # does not depend on the version of libstdc++ that the host ships.
  target_link_options(${name}_matlab PRIVATE
    "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/mexFunction.map")
  if(NOT TENSORSTEP_SANITIZE)
    target_link_options(${name}_matlab PRIVATE -Wl,--no-undefined -static-libstdc++ -static-libgcc)
  endif()

  # The help text sits beside the binary, so that `help <name>` answers in MATLAB and Octave.
  set(_help "${PROJECT_SOURCE_DIR}/matlab/${name}.m")
  if(EXISTS "${_help}")
    configure_file("${_help}" "${TENSORSTEP_MEX_DIR}/${name}.m" COPYONLY)
  endif()

  if(TENSORSTEP_OCTAVE_ENABLED)
    tensorstep_add_octave_plugin(${name} LIBRARIES ${P_LIBRARIES})
    if(EXISTS "${_help}")
      configure_file("${_help}" "${TENSORSTEP_OCTAVE_DIR}/${name}.m" COPYONLY)
    endif()
  endif()
endfunction()
