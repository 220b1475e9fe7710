#!/usr/bin/env bash
# scripts/wine-run.sh [--expect <code>] <program.exe> [args...]
# Runs one windowed test program; with --expect the test passes when the
# program ends with exactly that exit code. scripts/test.sh prepares the
# display and the Wine prefix before ctest starts; without them the test is
# skipped (exit 77) instead of creating a prefix from inside ctest.
# The program writes into a file, not into ctest's pipe: Wine's helper
# processes (the desktop among them) inherit its output and outlive it, and
# ctest would wait for them.
expect=""
if [ "${1:-}" = "--expect" ]; then
  expect=$2
  shift 2
fi
if [ -z "${DISPLAY:-}" ] || [ -z "${WINEPREFIX:-}" ] || [ ! -f "$WINEPREFIX/.wine-env-ready" ]; then
  echo "wine-run: no prepared display and Wine prefix (run scripts/test.sh); skipped"
  exit 77
fi
export WINEDEBUG=${WINEDEBUG:--all}
log=$(mktemp)
"$@" </dev/null >"$log" 2>&1
code=$?
cat "$log"
rm -f "$log"
if [ -z "$expect" ]; then
  exit "$code"
fi
if [ "$code" -ne "$expect" ]; then
  echo "wine-run: $(basename "$1") ended with exit code $code, expected $expect"
  exit 1
fi
echo "wine-run: $(basename "$1") ended with exit code $code as expected"
exit 0
