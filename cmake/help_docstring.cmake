# Turns the help comment of a MATLAB-language file (its leading block of % lines) into a C
# string literal, the help text of a native Octave function:
#
#   cmake -DIN=<name>.m -DOUT=<header> -P help_docstring.cmake
#
# The header defines TENSORSTEP_HELP.
file(STRINGS "${IN}" _lines)
set(_body "")
foreach(_l IN LISTS _lines)
  if(NOT _l MATCHES "^%")
    break()
  endif()
  string(REGEX REPLACE "^%" "" _l "${_l}")
  string(REPLACE "\\" "\\\\" _l "${_l}")
  string(REPLACE "\"" "\\\"" _l "${_l}")
  string(APPEND _body "    \"${_l}\\n\" \\\n")
endforeach()
file(WRITE "${OUT}.tmp" "// Made from the help comment of ${IN}; do not edit.\n#define TENSORSTEP_HELP \\\n${_body}    \"\"\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
