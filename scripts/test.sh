#!/usr/bin/env bash
# Builds everything and runs every test: installs what is missing, then runs each stage of
# scripts/test.d in order. Build trees go to out/ (override with TENSORSTEP_OUT).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export TENSORSTEP_ROOT="$root"
export TENSORSTEP_OUT="${TENSORSTEP_OUT:-$root/out}"
export TENSORSTEP_JOBS="${TENSORSTEP_JOBS:-$(nproc)}"
"$root/scripts/install-deps.sh"
for stage in "$root"/scripts/test.d/*.sh; do
  echo "=== $(basename "$stage")"
  start=$SECONDS
  bash "$stage"
  echo "=== $(basename "$stage") passed in $((SECONDS - start)) s"
done
echo "=== all stages passed"
