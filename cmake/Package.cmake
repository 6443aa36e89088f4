# The release packages, made by scripts/package.sh from the functions in package/functions.txt:
#
#   cmake --build <build> --target octave_package
#       <build>/package/tensorstep-<version>.tar.gz, the Octave package (pkg install compiles it
#       with mkoctfile; it needs nothing built here)
#   cmake --build <build> --target matlab_toolbox
#       <build>/package/tensorstep-<version>-matlab.zip: this build's .mexa64 plug-ins and the
#       .mexw64 plug-ins of the MinGW-w64 cross-build configured in TENSORSTEP_WINDOWS_BUILD_DIR
#       (built up to date first)
find_program(TENSORSTEP_BASH bash)
if(NOT TENSORSTEP_BASH OR CMAKE_CROSSCOMPILING)
  return()
endif()
set(_package_dir "${CMAKE_BINARY_DIR}/package")
add_custom_target(octave_package
  COMMAND ${TENSORSTEP_BASH} ${PROJECT_SOURCE_DIR}/scripts/package.sh octave ${_package_dir}
  COMMENT "Octave package tensorstep-${PROJECT_VERSION}.tar.gz"
  VERBATIM)

if(NOT (CMAKE_SYSTEM_NAME STREQUAL "Linux") OR TENSORSTEP_MATLAB)
  return()
endif()
set(TENSORSTEP_WINDOWS_BUILD_DIR "${PROJECT_SOURCE_DIR}/build-win" CACHE PATH
  "The MinGW-w64 cross-build whose .mexw64 plug-ins go into the MATLAB toolbox")
get_property(_names GLOBAL PROPERTY TENSORSTEP_PLUGINS)
list(TRANSFORM _names APPEND _matlab OUTPUT_VARIABLE _plugins)
add_custom_target(matlab_toolbox
  COMMAND ${CMAKE_COMMAND} --build ${TENSORSTEP_WINDOWS_BUILD_DIR} --target ${_plugins}
  COMMAND ${TENSORSTEP_BASH} ${PROJECT_SOURCE_DIR}/scripts/package.sh matlab ${CMAKE_BINARY_DIR}
    ${TENSORSTEP_WINDOWS_BUILD_DIR} ${_package_dir}
  COMMENT "MATLAB toolbox tensorstep-${PROJECT_VERSION}-matlab.zip"
  VERBATIM)
add_dependencies(matlab_toolbox ${_plugins})
