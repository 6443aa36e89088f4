#!/usr/bin/env bash
# Runs a Windows program built here under Wine, headless and quiet:
#
#   wine-run.sh program.exe [args...]    (with no arguments it only readies the prefix)
#
# The Wine prefix is TENSORSTEP_WINEPREFIX, else out/wine of the checkout; it is made on first
# use (some seconds: call this with no arguments first where a caller times the program, as
# GoogleTest's listing of tests does), and made again if that was interrupted. One wineserver serves all programs of the prefix and stays up for
# TENSORSTEP_WINESERVER_PERSIST seconds after the last one ends (default 30; empty: until
# `wineserver -k`), so that programs started one after another never meet a server that is
# shutting down.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export WINEPREFIX="${TENSORSTEP_WINEPREFIX:-$root/out/wine}"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko install prompts, no desktop integration, no display.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  ready="$WINEPREFIX/.tensorstep-ready"
  if [ ! -f "$ready" ]; then
    wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
    wineserver -w 9>&-
    if [ -f "$WINEPREFIX/system.reg" ]; then touch "$ready"; fi
  fi
  # Starts the server unless one runs already for this prefix. A new server also gets Wine's
  # own background processes started here, away from the output of the program run next: a
  # program that started them would hand them its output, and whoever reads it (ctest,
  # GoogleTest's discovery) would wait for them too. Nothing started here keeps the lock.
  if wineserver "-p${TENSORSTEP_WINESERVER_PERSIST-30}" >/dev/null 2>&1 9>&-; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$WINEPREFIX.lock"
[ $# -eq 0 ] && exit 0
exec wine "$@"
