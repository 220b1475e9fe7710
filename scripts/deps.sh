#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages/*.txt (or in the
# lists of the folder given) that are not installed yet. Safe to run again:
# with nothing missing it changes nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# The lists of a folder given (scripts/packages/bench: the benchmarks' peers),
# else the lists the build and the tests need.
lists=${1:-$here/packages}
wanted=$(cat "$lists"/*.txt | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
missing=()
for pkg in $wanted; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: all packages present"
  exit 0
fi

echo "deps: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Wait for another install that holds the package lock rather than failing.
lock=(-o DPkg::Lock::Timeout=600)
$sudo apt-get "${lock[@]}" update -qq
$sudo apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
