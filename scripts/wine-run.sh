#!/usr/bin/env bash
# scripts/wine-run.sh [--expect <code>] <program.exe> [args...]
# Runs one windowed test program; with --expect the test passes when the
# program ends with exactly that exit code. scripts/test.sh prepares the
# display and the Wine prefix before ctest starts; without them the test is
# skipped (exit 77) instead of creating a prefix from inside ctest, whose
# helper processes would hold ctest's output pipe open.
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
if [ -z "$expect" ]; then
  exec "$@"
fi
"$@"
code=$?
if [ "$code" -ne "$expect" ]; then
  echo "wine-run: $(basename "$1") ended with exit code $code, expected $expect"
  exit 1
fi
echo "wine-run: $(basename "$1") ended with exit code $code as expected"
exit 0
