#!/usr/bin/env bash
# scripts/build.sh <build-dir> [cmake options...]
# Configures (once) and builds the whole tree with Ninja.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?build directory}
shift
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
