#!/usr/bin/env bash
# Installs what is missing, builds an optimised tree and starts the
# tree-analysis program mswqz on the user's X display. Without arguments it
# opens the example examples/titanic.csv. DENDRAVA points the program at
# its library folder in the build tree (catalogues lib/<language>/,
# pixmaps/, examples/). "--no-build" as the first argument starts the
# program of an existing build (BUILD_DIR) without installing or building.
# Wine's own messages never reach the terminal: the prefix is made quietly
# (ps/printer-setup.sh keeps Wine's first-start output in a log) and the
# program runs with Wine's debug channels off.
# "HALCYRA" as the first program argument starts the mining workbench
# instead, with the study archive named after it (a Unix path, handed over
# in DOS form) or without a study, in the user's own folder of the
# workbench (scripts/halcyra-home.sh), never in the build tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

if [ "${1:-}" = "--no-build" ]; then
  shift
else
  "$root/scripts/deps.sh"
  # Only what the programs need: no tests, no benchmarks. The workbench's
  # compute server and transfer program come along (bin/hcserver,
  # bin/hcxfer).
  BUILD_TARGETS="mswqz_run hcserver hcxfer" "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTS=OFF -DBUILD_BENCH=OFF
fi

name=mswqz
if [ "${1:-}" = "HALCYRA" ]; then
  name=HALCYRA
  shift
fi
program="$build/winelib/bin/$name.exe"
if [ ! -x "$program" ]; then
  echo "run: $program was not built (is wineg++ installed?)"
  exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "run: there is no X display (DISPLAY is not set); start $name from a desktop session"
  exit 1
fi
export DENDRAVA="$build"
# The program's own Wine prefix, with the project's PostScript printer on
# FILE: as its default printer (ps/printer-setup.sh, once).
export WINEPREFIX="$(WINEPREFIX=${WINEPREFIX:-} "$root/ps/printer-setup.sh" "$build" | tail -n1)"
export WINEDEBUG=${WINEDEBUG:--all}
cd "$build"
if [ "$name" = HALCYRA ]; then
  # The user's work lives outside the build tree: the application
  # directory (settings, recent studies) is the user's own folder, named in
  # the user profile unless the user named another, and new studies are
  # proposed in its "Studies" (scripts/halcyra-home.sh).
  home_dir=$("$root/scripts/halcyra-home.sh")
  if [ $# -gt 0 ]; then
    set -- "$(winepath -w "$(realpath "$1")" 2>/dev/null)"
  fi
  # The application directory's default, "C:\Halcyra", exists too, for a
  # profile that names none.
  mkdir -p "$WINEPREFIX/drive_c/Halcyra"
  cd "$home_dir/Studies"
  exec "$program" "$@"
fi
if [ $# -eq 0 ]; then
  set -- examples/titanic.csv
fi
exec "$program" "$@"
