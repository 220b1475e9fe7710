#!/usr/bin/env bash
# Builds an optimised tree and runs every benchmark (or those named).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}

"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF
find "$build/bench" -type f -executable -name 'bench_*' | sort | while read -r b; do
  if [ $# -gt 0 ]; then
    case " $* " in *" $(basename "$b") "*) ;; *) continue;; esac
  fi
  echo "== $(basename "$b")"
  "$b"
done
