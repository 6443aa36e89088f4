#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages/*.txt that are missing.
# As root it installs them with apt-get; otherwise it names the command to run.
# Each package is listed once, in the list of what first needs it; a package named in two lists
# is reported and nothing is installed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# "package list.txt", one line per entry.
entries="$(for f in "$here"/packages/*.txt; do
  sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' -e "s|\$| ${f##*/}|" "$f"
done)"
repeated="$(awk '{ lists[$1] = lists[$1] " " $2; n[$1]++ }
  END { for (p in n) if (n[p] > 1) print "  " p ":" lists[p] }' <<<"$entries" | sort)"
if [ -n "$repeated" ]; then
  echo "scripts/packages: these packages are listed more than once; keep each in one list:" >&2
  echo "$repeated" >&2
  exit 1
fi
mapfile -t wanted < <(cut -d' ' -f1 <<<"$entries" | sort)
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
