#!/usr/bin/env bash
# tests/ui/run_script.sh <build-dir> <script>
# Runs the program mswqz of the build under the prepared display and Wine
# prefix (scripts/wine-run.sh skips without them), driven by a test-hook
# script. The script's lines "# args: ..." and "# expect: N" give the
# command line and the exit code ("# log-has: TEXT" a text the log must
# hold, "# env: NAME=VALUE" a variable the program runs with, "# setup:
# COMMAND" a shell command run in the scratch folder before it starts,
# "# desktop: WIDTHxHEIGHT" a virtual desktop of that size of its own to
# run in, which does not hand back the exit code: the script must then
# reach its end with no check failed, as its log shows,
# "# check: COMMAND" one run there after it has ended, which must succeed);
# in its steps, args, env, setup and check lines @WORK@ is a scratch
# folder, @DATA@ the test data folder, in setup and check lines @TESTS@ the
# tests' folder, and in its steps @ART@ the artefact folder. The
# program runs in the build folder, with DENDRAVA pointing there
# (catalogues, pixmaps, examples).
set -u
build=$(cd "$1" && pwd)
script=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../scratch_dir.sh
. "$root/tests/scratch_dir.sh"
scratch_dir_new run_script || exit 1
work=$scratch_dir
art="$build/winelib/artefacts"
mkdir -p "$art"
sed -e "s|@WORK@|$work|g" -e "s|@ART@|$art|g" -e "s|@DATA@|$root/tests/data|g" "$script" >"$work/script"
args=$(sed -n "s/^# args: *//p" "$script" | sed -e "s|@WORK@|$work|g" -e "s|@DATA@|$root/tests/data|g")
expect=$(sed -n 's/^# expect: *//p' "$script")
export DENDRAVA="$build"
while IFS= read -r setting; do
  [ -n "$setting" ] && export "${setting?}"
done < <(sed -n 's/^# env: *//p' "$script" | sed -e "s|@WORK@|$work|g" -e "s|@DATA@|$root/tests/data|g")
while IFS= read -r command; do
  if [ -n "$command" ] && ! (cd "$work" && bash -c "$command"); then
    echo "run_script: setup failed: $command"
    scratch_dir_remove "$work"
    exit 1
  fi
done < <(sed -n 's/^# setup: *//p' "$script" | sed -e "s|@WORK@|$work|g" -e "s|@DATA@|$root/tests/data|g" \
  -e "s|@TESTS@|$root/tests|g")
export MSWQZ_TEST_SCRIPT="$work/script"
export MSWQZ_TEST_LOG="$work/log"
cd "$build"
desktop=$(sed -n 's/^# desktop: *//p' "$script")
if [ -n "$desktop" ]; then
  # shellcheck disable=SC2086
  "$root/scripts/wine-run.sh" wine explorer "/desktop=qzs$$,$desktop" "Z:$build/winelib/bin/mswqz.exe.so" $args
  code=1
  [ "$(tail -n 1 "$work/log" 2>/dev/null)" = "end: 0 failures" ] && code=0
else
  # shellcheck disable=SC2086
  "$root/scripts/wine-run.sh" --expect "${expect:-0}" "$build/winelib/bin/mswqz.exe" $args
  code=$?
fi
[ -f "$work/log" ] && cat "$work/log"
# Lines "# log-has: TEXT": texts the log must hold (boxes shown before the
# script could run, such as the usage box, write their text there).
while IFS= read -r text; do
  if ! grep -qF -- "$text" "$work/log" 2>/dev/null; then
    echo "run_script: the log lacks: $text"
    code=1
  fi
done < <(sed -n 's/^# log-has: //p' "$script")
# Lines "# check: COMMAND": what the program left behind, checked by
# another program.
while IFS= read -r command; do
  if [ -n "$command" ] && ! (cd "$work" && bash -c "$command"); then
    echo "run_script: the check failed: $command"
    code=1
  fi
done < <(sed -n 's/^# check: *//p' "$script" | sed -e "s|@WORK@|$work|g" -e "s|@DATA@|$root/tests/data|g" \
  -e "s|@TESTS@|$root/tests|g")
scratch_dir_remove "$work"
exit $code
