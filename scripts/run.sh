#!/usr/bin/env bash
# Installs what is missing, builds an optimised tree and starts the
# tree-analysis program with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release

if [ -x "$build/bin/mswqz" ]; then
  exec "$build/bin/mswqz" "$@"
fi
echo "run: the libraries are built in $build/bin; the program mswqz is not part of the build yet,"
echo "run: so there is nothing to start (it would be: $build/bin/mswqz $*)"
