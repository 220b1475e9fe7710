#!/usr/bin/env bash
# scripts/build.sh <build-dir> [cmake options...]
# Configures (once) and builds the tree with Ninja: everything, or only the
# targets named in BUILD_TARGETS (space-separated).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?build directory}
shift
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
targets=()
for t in ${BUILD_TARGETS:-}; do
  targets+=(--target "$t")
done
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
