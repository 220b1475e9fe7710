#!/usr/bin/env bash
# scripts/wine-run.sh <program.exe> [args...]
# Runs one windowed test program. scripts/test.sh prepares the display and
# the Wine prefix before ctest starts; without them the test is skipped
# (exit 77) instead of creating a prefix from inside ctest, whose helper
# processes would hold ctest's output pipe open.
if [ -z "${DISPLAY:-}" ] || [ -z "${WINEPREFIX:-}" ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine-run: no prepared display and Wine prefix (run scripts/test.sh); skipped"
  exit 77
fi
export WINEDEBUG=${WINEDEBUG:--all}
exec "$@"
