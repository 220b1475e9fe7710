#!/usr/bin/env bash
# The whole test suite from a fresh clone: installs what is missing, builds
# with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
# Each step's time is printed as it ends ("time: <step> <seconds> s"); the
# tests' own time is ctest's closing "Total Test time".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-test}

step() {
  local name=$1
  shift
  local start=$SECONDS
  "$@"
  echo "time: $name $((SECONDS - start)) s"
}

step install "$root/scripts/deps.sh"
# Debug information as line tables only (enough for the sanitizers' reports
# and back traces, and much less to compile and link), and -Og: sanitized
# code then runs several times faster and compiles no slower than at -O0.
# The benchmarks are run by scripts/bench.sh from an optimised tree; here they
# are only compiled, as a check that they still build, and only on a machine
# with four or more processors: on two they would add a tenth to the build.
bench=ON
if [ "$(nproc)" -lt 4 ]; then
  bench=OFF
fi
step build "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON \
  "-DCMAKE_C_FLAGS_DEBUG=-g1 -Og" "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -Og" "-DBUILD_BENCH=$bench"

# Every include stays inside the house's boundaries (tools/layers.txt).
layer_trees=("$build")
if [ -f "$build/winelib/compile_commands.json" ]; then
  layer_trees+=("$build/winelib")
fi
step layers python3 "$root/tools/check_layers.py" "${layer_trees[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Windowed tests run under Xvfb with a private Wine prefix in the build tree.
. "$root/scripts/wine-env.sh"
trap wine_env_stop EXIT
step display wine_env_start "$build"

# Many tests spend their time waiting (on the display, on timers, on child
# processes): on a small machine twice as many as its processors run at once.
jobs=$(nproc)
if [ "$jobs" -lt 4 ]; then
  jobs=$((jobs * 2))
fi
cd "$build"
ctest --output-on-failure --timeout 600 -j "$jobs"
