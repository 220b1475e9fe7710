#!/usr/bin/env bash
# scripts/wine-run.sh [--expect <code>] <program.exe> [args...]
# Runs one windowed test program; with --expect the test passes when the
# program ends with exactly that exit code. scripts/test.sh prepares the
# display and the Wine prefix before ctest starts; without them the test is
# skipped (exit 77) instead of creating a prefix from inside ctest.
# Without HALCYRA_PROFILE set, the program gets a fresh user profile in a
# temporary folder of its own, removed afterwards.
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
# Every test has a user profile of its own: nothing it writes (recent
# files, log paths, settings) reaches the real ~/.config/halcyra/win.ini
# or another test's. A test that names its own keeps it.
profile_dir=""
if [ -z "${HALCYRA_PROFILE:-}" ]; then
  profile_dir=$(mktemp -d "${TMPDIR:-/tmp}/wine-run-profile.XXXXXX")
  export HALCYRA_PROFILE="$profile_dir/win.ini"
fi
log=$(mktemp)
"$@" </dev/null >"$log" 2>&1
code=$?
cat "$log"
rm -f "$log"
if [ -n "$profile_dir" ]; then
  # Only what the profile writer makes: the file and its temporary copies.
  rm -f "$profile_dir/win.ini" "$profile_dir"/win.ini.??????
  rmdir "$profile_dir" 2>/dev/null || true
fi
if [ -z "$expect" ]; then
  exit "$code"
fi
if [ "$code" -ne "$expect" ]; then
  echo "wine-run: $(basename "$1") ended with exit code $code, expected $expect"
  exit 1
fi
echo "wine-run: $(basename "$1") ended with exit code $code as expected"
exit 0
