#!/usr/bin/env bash
# Tests scripts/octave-run.sh: it drops Octave's exit line and nothing else, passes its arguments
# through as given, and ends with the exit status of octave-cli.
#
#   octave_run_test.sh <octave-run.sh> [<octave-cli>]
#
# The first cases run a stand-in for octave-cli that prints given lines; with <octave-cli> the
# last ones run the real program.
set -uo pipefail
run="$1"
real="${2:-}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0

exit_line='error: ignoring const execution_exception& while preparing to exit'

# The stand-in: prints its arguments, one per line in brackets, to the standard output, then
# $FAKE_STDERR to the error output, and exits with $FAKE_STATUS.
cat >"$tmp/fake-octave" <<'FAKE'
#!/usr/bin/env bash
for a in "$@"; do printf '[%s]\n' "$a"; done
printf '%s' "$FAKE_STDERR" >&2
exit "$FAKE_STATUS"
FAKE
chmod +x "$tmp/fake-octave"

# check <name> <expected status> <expected stdout> <expected stderr> <command...>
check() {
  local name="$1" want_status="$2" want_out="$3" want_err="$4"
  shift 4
  "$@" >"$tmp/out" 2>"$tmp/err"
  local status=$?
  local out err
  out="$(cat "$tmp/out")"
  err="$(cat "$tmp/err")"
  if [ "$status" != "$want_status" ] || [ "$out" != "$want_out" ] || [ "$err" != "$want_err" ]; then
    echo "FAIL $name"
    echo "  status $status, expected $want_status"
    echo "  stdout: $(printf '%q' "$out"), expected $(printf '%q' "$want_out")"
    echo "  stderr: $(printf '%q' "$err"), expected $(printf '%q' "$want_err")"
    failures=$((failures + 1))
  else
    echo "PASS $name"
  fi
}

fake() {
  FAKE_STDERR="$1" FAKE_STATUS="$2" TENSORSTEP_OCTAVE_CLI="$tmp/fake-octave" "$run" "${@:3}"
}

# Lines like the exit line but not it, and other error output: all kept.
kept="error: boom
error: ignoring const execution_exception& while preparing to exit (and more)
 error: ignoring const execution_exception& while preparing to exit
warning: something
error: ignoring const execution_exception&"

check "exit line alone dropped, status 0" 0 "" "" fake "$exit_line"$'\n' 0
check "status kept with nothing left to print" 3 "" "" fake "$exit_line"$'\n' 3
mixed="$(sed "2i $exit_line" <<<"$kept")"$'\n'"$exit_line"$'\n'
check "other lines kept, in order, status 1" 1 "[--eval]" "$kept" fake "$mixed" 1 --eval
check "arguments passed as given" 0 "[a b]"$'\n'"['c']"$'\n'"[]" "" fake "" 0 "a b" "'c'" ""
check "last line without a newline" 2 "" "error: last" fake "$exit_line"$'\n'"error: last" 2

if [ -n "$real" ]; then
  export TENSORSTEP_OCTAVE_CLI="$real"
  q=(--no-gui --norc --quiet --no-window-system)
  check "octave-cli: a run that went well prints nothing" 0 "" "" "$run" "${q[@]}" --eval "x=1;"
  check "octave-cli: exit status" 3 "" "" "$run" "${q[@]}" --eval "exit(3)"
  check "octave-cli: an error is shown" 1 "" "error: boom" "$run" "${q[@]}" --eval "error('boom')"
  check "octave-cli: output kept" 0 "x = 1" "" "$run" "${q[@]}" --eval "x=1"
fi

[ "$failures" -eq 0 ]
