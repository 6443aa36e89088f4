# tensorstep_add_plugin(<name> LIBRARIES <object libraries...> [OUTPUT_DIRECTORY <dir>] [NO_OCTAVE])
#
# Makes the MATLAB build of plug-in <name> (target <name>_matlab, in TENSORSTEP_MEX_DIR) from the
# object libraries that hold its code, and the Octave build (<name>.mex in TENSORSTEP_OCTAVE_DIR)
# when Octave's development files are present. A test fixture names its own OUTPUT_DIRECTORY
# (for the MATLAB build) and NO_OCTAVE, so that it stays out of the folders that ship.
#
#   Linux    <name>.mexa64     links by name against libmx.so and libmex.so (here the test host);
#                              needs no glibc symbol newer than GLIBC_2.17, C++ threads included
#                              (cmake/GlibcCompat.cmake)
#   Windows  <name>.mexw64     imports from libmx.dll and libmex.dll through import libraries
#                              made from platform/windows/*.def; MinGW runtime linked statically
#   macOS    <name>.mexmaci64  a bundle whose MEX calls MATLAB resolves when it loads it
#                              (x86-64: configure with -DCMAKE_OSX_ARCHITECTURES=x86_64 on an
#                              Apple-silicon Mac)
#
# Each exports mexFunction and nothing else. Every MATLAB build is listed in the property
# TENSORSTEP_PLUGIN_FILES of the target tensorstep_plugins (generator expressions of the files),
# which also builds them all.
#
# With -DTENSORSTEP_MATLAB=ON the plug-ins are built with CMake's FindMatlab against the libmx
# and libmex of an installed MATLAB (Matlab_ROOT_DIR selects one) instead of the stand-ins.
option(TENSORSTEP_MATLAB "Build the MATLAB plug-ins against an installed MATLAB (FindMatlab)" OFF)
if(TENSORSTEP_MATLAB)
  find_package(Matlab REQUIRED COMPONENTS MX_LIBRARY)
  message(STATUS "MATLAB plug-ins built against ${Matlab_ROOT_DIR}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/GlibcCompat.cmake)
add_custom_target(tensorstep_plugins)

function(tensorstep_add_plugin name)
  cmake_parse_arguments(P "NO_OCTAVE" "OUTPUT_DIRECTORY" "LIBRARIES" ${ARGN})
  set(_dir "${TENSORSTEP_MEX_DIR}")
  if(P_OUTPUT_DIRECTORY)
    set(_dir "${P_OUTPUT_DIRECTORY}")
  endif()

  if(TENSORSTEP_MATLAB)
    # matlab_add_mex picks the suffix, the libraries and the export rules of the platform; R2017b
    # keeps the 32-bit array-dimension API that the plug-ins call.
    matlab_add_mex(NAME ${name}_matlab MODULE R2017b OUTPUT_NAME ${name} LINK_TO ${P_LIBRARIES})
    set_target_properties(${name}_matlab PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${_dir}
      RUNTIME_OUTPUT_DIRECTORY ${_dir})
  else()
    add_library(${name}_matlab MODULE)
    target_link_libraries(${name}_matlab PRIVATE ${P_LIBRARIES})
    set_target_properties(${name}_matlab PROPERTIES
      OUTPUT_NAME ${name}
      PREFIX ""
      LIBRARY_OUTPUT_DIRECTORY ${_dir}
      SKIP_BUILD_RPATH ON)
    if(WIN32)
      # A DLL that imports the MEX calls from libmx.dll and libmex.dll and exports mexFunction
      # alone (the .def file); the compiler's runtime is linked in, so that MATLAB needs no
      # MinGW DLLs beside it.
      set_target_properties(${name}_matlab PROPERTIES SUFFIX ".mexw64")
      target_sources(${name}_matlab PRIVATE "${PROJECT_SOURCE_DIR}/platform/windows/mexFunction.def")
      target_link_libraries(${name}_matlab PRIVATE tensorstep_libmx_import tensorstep_libmex_import)
      add_dependencies(${name}_matlab tensorstep_import_libs)
      if(MINGW)
        target_link_options(${name}_matlab PRIVATE -static -static-libgcc -static-libstdc++)
      endif()
    elseif(APPLE)
      # The MEX calls stay unresolved in the bundle; MATLAB's libmx and libmex provide them when
      # MATLAB loads it.
      set(_exports "${CMAKE_BINARY_DIR}/mexFunction.exports")
      if(NOT EXISTS "${_exports}")
        file(WRITE "${_exports}" "_mexFunction\n")
      endif()
      set_target_properties(${name}_matlab PROPERTIES SUFFIX ".mexmaci64")
      target_link_options(${name}_matlab PRIVATE "LINKER:-undefined,dynamic_lookup"
        "LINKER:-exported_symbols_list,${_exports}")
    else()
      # mexFunction is the only exported symbol; the C++ runtime is linked in so that the
      # plug-in does not depend on the version of libstdc++ that the host ships, and its
      # references to newer glibc symbols are mapped to old ones, so that it loads with the
      # glibc of older distributions.
      set_target_properties(${name}_matlab PROPERTIES SUFFIX ".mexa64")
      target_link_libraries(${name}_matlab PRIVATE mx mex)
      target_link_options(${name}_matlab PRIVATE
        "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/mexFunction.map")
      # A sanitized plug-in leaves the sanitizer's calls for the test program to resolve.
      if(NOT TENSORSTEP_SANITIZE AND NOT TENSORSTEP_TSAN)
        target_link_options(${name}_matlab PRIVATE -Wl,--no-undefined -static-libstdc++
          -static-libgcc)
        tensorstep_glibc_compat(${name}_matlab)
      endif()
    endif()
  endif()

  add_dependencies(tensorstep_plugins ${name}_matlab)
  set_property(TARGET tensorstep_plugins APPEND PROPERTY TENSORSTEP_PLUGIN_FILES
    "$<TARGET_FILE:${name}_matlab>")

  # The help text sits beside the binary, so that `help <name>` answers in MATLAB and Octave.
  set(_help "${PROJECT_SOURCE_DIR}/matlab/${name}.m")
  if(EXISTS "${_help}")
    configure_file("${_help}" "${_dir}/${name}.m" COPYONLY)
  endif()

  if(TENSORSTEP_OCTAVE_ENABLED AND NOT P_NO_OCTAVE)
    tensorstep_add_octave_plugin(${name} LIBRARIES ${P_LIBRARIES})
    if(EXISTS "${_help}")
      configure_file("${_help}" "${TENSORSTEP_OCTAVE_DIR}/${name}.m" COPYONLY)
    endif()
  endif()
endfunction()
