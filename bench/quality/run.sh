#!/usr/bin/env bash
# Makes the quality table of the README: PSNR and SSIM of the noisy volume, the best Gaussian
# blur, the tuned peer filter (curvature anisotropic diffusion, itk_peer/), the former and the
# present defaults of tensor3_ced and tensor3_ced tuned, on the brain MRI (Gaussian 0.03 and
# 0.06, Rician 0.06), the shells (0.3) and the tubes (0.2), everything on one thread of one core
# (TENSORSTEP_BENCH_CORE, default 1). Then the check of the defaults over every volume and level
# (check_defaults.m). Takes about half an hour.
#   bench/quality/run.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="${TENSORSTEP_OUT:-$root/out}"
core="${TENSORSTEP_BENCH_CORE:-1}"
"$root/scripts/install-deps.sh"
missing=()
for p in $(sed -e 's/#.*//' "$root/bench/quality/packages.txt"); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Install first: sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi
cmake -S "$root" -B "$out/gcc" -DCMAKE_BUILD_TYPE=Release -DTENSORSTEP_OCTAVE=ON >/dev/null
cmake --build "$out/gcc" -j 4 >/dev/null
cmake -S "$root/bench/quality/itk_peer" -B "$out/itk_peer" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out/itk_peer" -j 4 >/dev/null
# The former defaults: tensor3_ced as of the commit before the noise-adaptive defaults.
mkdir -p "$out/quality"
git -C "$root" show e28af1a:matlab/tensor3_ced.m |
  sed 's/^function \[v, info\] = tensor3_ced(u, varargin)/function [v, info] = tensor3_ced_before(u, varargin)/' \
  >"$out/quality/tensor3_ced_before.m"
cd "$out/quality"
TENSORSTEP_NUM_THREADS=1 taskset -c "$core" "$root/scripts/octave-run.sh" --no-gui --norc --eval "
  addpath('$out/gcc/octave-native'); addpath('$root/demo'); addpath('$root/bench/quality');
  addpath('$out/quality');
  quality_table([], '$out/itk_peer/curvature_diffusion', '$out/quality');
  check_defaults();"
