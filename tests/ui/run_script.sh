#!/usr/bin/env bash
# tests/ui/run_script.sh <build-dir> <script>
# Runs the program mswqz of the build under the prepared display and Wine
# prefix (scripts/wine-run.sh skips without them), driven by a test-hook
# script. The script's lines "# args: ..." and "# expect: N" give the
# command line and the exit code ("# log-has: TEXT" a text the log must
# hold, "# env: NAME=VALUE" a variable the program runs with); in its steps @WORK@ is a scratch folder
# and @ART@ the artefact folder, @DATA@ the test data folder. The program runs in the build folder, with
# DENDRAVA pointing there (catalogues, pixmaps, examples).
set -u
build=$(cd "$1" && pwd)
script=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
art="$build/winelib/artefacts"
mkdir -p "$art"
sed -e "s|@WORK@|$work|g" -e "s|@ART@|$art|g" -e "s|@DATA@|$root/tests/data|g" "$script" >"$work/script"
args=$(sed -n "s/^# args: *//p" "$script" | sed -e "s|@WORK@|$work|g" -e "s|@DATA@|$root/tests/data|g")
expect=$(sed -n 's/^# expect: *//p' "$script")
export DENDRAVA="$build"
while IFS= read -r setting; do
  [ -n "$setting" ] && export "${setting?}"
done < <(sed -n 's/^# env: *//p' "$script")
export MSWQZ_TEST_SCRIPT="$work/script"
export MSWQZ_TEST_LOG="$work/log"
cd "$build"
# shellcheck disable=SC2086
"$root/scripts/wine-run.sh" --expect "${expect:-0}" "$build/winelib/bin/mswqz.exe" $args
code=$?
[ -f "$work/log" ] && cat "$work/log"
# Lines "# log-has: TEXT": texts the log must hold (boxes shown before the
# script could run, such as the usage box, write their text there).
while IFS= read -r text; do
  if ! grep -qF -- "$text" "$work/log" 2>/dev/null; then
    echo "run_script: the log lacks: $text"
    code=1
  fi
done < <(sed -n 's/^# log-has: //p' "$script")
rm -rf "$work"
exit $code
