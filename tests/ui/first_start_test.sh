#!/usr/bin/env bash
# tests/ui/first_start_test.sh <native-build-dir>
# The program's first start as scripts/run.sh makes it (--no-build: the
# build's own program) on a fresh Wine prefix, then a second start on the
# same prefix: the terminal shows nothing but what the program itself
# prints. Under a test script that prints nothing (the version box's text
# goes to the script's log, which must hold it), so stdout and stderr must
# both stay empty and the exit code be 0. Skips (77) without the windowed
# build, Wine or a display.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/fresh_prefix.sh"
fresh_prefix_begin first_start_test "$1" mswqz.exe
echo "exit 0" >"$work/script"
# One start: run.sh as a user calls it, with nothing of the test set-up's
# Wine settings in the environment.
start() {
  env -u WINEDEBUG -u WINEDLLOVERRIDES WINEPREFIX="$prefix" BUILD_DIR="$build" \
    MSWQZ_TEST_SCRIPT="$work/script" MSWQZ_TEST_LOG="$work/log" \
    "$root/scripts/run.sh" --no-build -v </dev/null >"$work/stdout" 2>"$work/stderr"
}
for run in first second; do
  rm -f "$work/log"
  start
  rc=$?
  [ $rc = 0 ] || fail "$run start ended with code $rc"
  if [ -s "$work/stdout" ] || [ -s "$work/stderr" ]; then
    fail "$run start printed:"
    cat "$work/stdout" "$work/stderr"
  fi
  grep -q "Dendrava version" "$work/log" 2>/dev/null || fail "$run start: the log lacks the version box"
  [ -d "$prefix/drive_c" ] || fail "$run start made no Wine prefix in $prefix"
done
fresh_prefix_end
