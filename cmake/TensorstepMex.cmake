# tensorstep_add_plugin(<name> LIBRARIES <object libraries...>)
#
# Makes the MATLAB build of plug-in <name> (target <name>_matlab, in TENSORSTEP_MEX_DIR) from the
# object libraries that hold its code, and the Octave build (<name>.mex in TENSORSTEP_OCTAVE_DIR)
# when Octave's development files are present.
#
#   Linux    <name>.mexa64     links by name against libmx.so and libmex.so (here the test host)
#   Windows  <name>.mexw64     imports from libmx.dll and libmex.dll through import libraries
#                              made from platform/windows/*.def; MinGW runtime linked statically
#   macOS    <name>.mexmaci64  a bundle whose MEX calls MATLAB resolves when it loads it
#                              (x86-64: configure with -DCMAKE_OSX_ARCHITECTURES=x86_64 on an
#                              Apple-silicon Mac)
#
# Each exports mexFunction and nothing else.
#
# With -DTENSORSTEP_MATLAB=ON the plug-ins are built with CMake's FindMatlab against the libmx
# and libmex of an installed MATLAB (Matlab_ROOT_DIR selects one) instead of the stand-ins.
option(TENSORSTEP_MATLAB "Build the MATLAB plug-ins against an installed MATLAB (FindMatlab)" OFF)
if(TENSORSTEP_MATLAB)
  find_package(Matlab REQUIRED COMPONENTS MX_LIBRARY)
  message(STATUS "MATLAB plug-ins built against ${Matlab_ROOT_DIR}")
endif()

function(tensorstep_add_plugin name)
  cmake_parse_arguments(P "" "" "LIBRARIES" ${ARGN})

  if(TENSORSTEP_MATLAB)
    # matlab_add_mex picks the suffix, the libraries and the export rules of the platform; R2017b
    # keeps the 32-bit array-dimension API that the plug-ins call.
    matlab_add_mex(NAME ${name}_matlab MODULE R2017b OUTPUT_NAME ${name} LINK_TO ${P_LIBRARIES})
    set_target_properties(${name}_matlab PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${TENSORSTEP_MEX_DIR}
      RUNTIME_OUTPUT_DIRECTORY ${TENSORSTEP_MEX_DIR}
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON)
  else()
    add_library(${name}_matlab MODULE)
    target_link_libraries(${name}_matlab PRIVATE ${P_LIBRARIES})
    set_target_properties(${name}_matlab PROPERTIES
      OUTPUT_NAME ${name}
      PREFIX ""
      LIBRARY_OUTPUT_DIRECTORY ${TENSORSTEP_MEX_DIR}
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON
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
      # plug-in does not depend on the version of libstdc++ that the host ships.
      set_target_properties(${name}_matlab PROPERTIES SUFFIX ".mexa64")
      target_link_libraries(${name}_matlab PRIVATE mx mex)
      target_link_options(${name}_matlab PRIVATE
        "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/mexFunction.map")
      # A sanitized plug-in leaves the sanitizer's calls for the test program to resolve.
      if(NOT TENSORSTEP_SANITIZE AND NOT TENSORSTEP_TSAN)
        target_link_options(${name}_matlab PRIVATE -Wl,--no-undefined -static-libstdc++
          -static-libgcc)
      endif()
    endif()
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
