#!/usr/bin/env bash
# Builds an optimised tree and runs every benchmark (or those named).
# Windowed benchmarks (Winelib) run under Xvfb with a private Wine prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}

"$root/scripts/deps.sh"
# The peers some benchmarks time beside the system (scikit-learn): for the
# benchmarks only, so the tests and CI go without them.
"$root/scripts/deps.sh" "$root/scripts/packages/bench"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF

# wanted <name> [names asked for...]: with no names asked for, every one.
wanted() {
  local name=$1
  shift
  [ $# -eq 0 ] && return 0
  case " $* " in *" $name "*) return 0;; esac
  return 1
}

find "$build/bin" -type f -executable -name 'bench_*' | sort | while read -r b; do
  wanted "$(basename "$b")" "$@" || continue
  echo "== $(basename "$b")"
  "$b"
done

if compgen -G "$build/winelib/bin/wbench_*.exe" >/dev/null; then
  . "$root/scripts/wine-env.sh"
  trap wine_env_stop EXIT
  wine_env_start "$build"
  for b in "$build"/winelib/bin/wbench_*.exe; do
    name=$(basename "$b" .exe)
    wanted "$name" "$@" || continue
    echo "== $name"
    "$b" </dev/null
  done
fi
