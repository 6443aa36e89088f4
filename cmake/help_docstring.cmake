# Turns the help comment of a MATLAB-language file (its leading block of % lines) into a C
# string literal, the help text of a native Octave function:
#
#   cmake -DIN=<name>.m -DOUT=<header> -P help_docstring.cmake
#
# The header defines TENSORSTEP_HELP. The text is split into lines by hand: a CMake list would
# also split at semicolons and join lines across square brackets, which help texts hold.
file(READ "${IN}" _text)
string(REPLACE ";" "@SEMICOLON@" _text "${_text}")
string(REPLACE "[" "@OPEN@" _text "${_text}")
string(REPLACE "]" "@CLOSE@" _text "${_text}")
string(REPLACE "\r" "" _text "${_text}")
string(REPLACE "\n" ";" _lines "${_text}")
set(_body "")
foreach(_l IN LISTS _lines)
  if(NOT _l MATCHES "^%")
    break()
  endif()
  string(REGEX REPLACE "^%" "" _l "${_l}")
  string(REPLACE "\\" "\\\\" _l "${_l}")
  string(REPLACE "\"" "\\\"" _l "${_l}")
  string(REPLACE "@SEMICOLON@" ";" _l "${_l}")
  string(REPLACE "@OPEN@" "[" _l "${_l}")
  string(REPLACE "@CLOSE@" "]" _l "${_l}")
  string(APPEND _body "    \"${_l}\\n\" \\\n")
endforeach()
file(WRITE "${OUT}.tmp" "// Made from the help comment of ${IN}; do not edit.\n#define TENSORSTEP_HELP \\\n${_body}    \"\"\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
