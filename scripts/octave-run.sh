#!/usr/bin/env bash
# Runs octave-cli with the given arguments and ends with its exit status:
#
#   scripts/octave-run.sh [octave-cli arguments...]
#
# The program is TENSORSTEP_OCTAVE_CLI, else octave-cli on the PATH. Octave 7.3 prints
#   error: ignoring const execution_exception& while preparing to exit
# on its error output at every exit on some systems, also after a run that went well; that line
# alone is dropped. Everything else, other error lines included, passes through unchanged (the
# standard output untouched, the error output line by line).
set -uo pipefail
octave="${TENSORSTEP_OCTAVE_CLI:-octave-cli}"
exit_line='error: ignoring const execution_exception& while preparing to exit'
{
  "$octave" "$@" 2>&1 >&3 3>&- | grep --line-buffered -v -x -F -e "$exit_line" >&2 3>&-
  status=${PIPESTATUS[0]}
} 3>&1
exit "$status"
