#!/usr/bin/env bash
# Runs a Windows program built here under Wine, headless and quiet:
#
#   wine-run.sh program.exe [args...]    (with no arguments it only makes the prefix)
#
# The Wine prefix is TENSORSTEP_WINEPREFIX, else out/wine of the checkout; it is made on first
# use.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export WINEPREFIX="${TENSORSTEP_WINEPREFIX:-$root/out/wine}"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko install prompts, no desktop integration, no display.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot --init >/dev/null 2>&1 || true
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi
[ $# -eq 0 ] && exit 0
exec wine "$@"
