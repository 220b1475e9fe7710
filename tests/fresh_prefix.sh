# Sourced by the tests that start from a fresh Wine prefix of their own
# (tests/ps/printer_setup_test.sh, tests/ui/first_start_test.sh).
#   fresh_prefix_begin NAME BUILD PROGRAM  skips (exit 77) without PROGRAM
#                         (a path under BUILD's winelib/bin), Wine or a
#                         display; else sets build, work (a new scratch
#                         folder), prefix (not yet made inside it) and code
#   fail TEXT...          reports a failure and marks the test failed
#   fresh_prefix_end      stops the prefix's Wine server, removes the
#                         scratch folder and exits with the test's result
# shellcheck source=scratch_dir.sh
. "$(dirname "${BASH_SOURCE[0]}")/scratch_dir.sh"

fresh_prefix_begin() {
  fresh_prefix_name=$1
  build=$(cd "$2" && pwd)
  [ -x "$build/winelib/bin/$3" ] && command -v wine >/dev/null && [ -n "${DISPLAY:-}" ] || {
    echo "$fresh_prefix_name: no windowed build, Wine or display; skipped"
    exit 77
  }
  scratch_dir_new fresh_prefix || exit 1
  work=$scratch_dir
  prefix="$work/prefix"
  code=0
}

fail() {
  echo "$fresh_prefix_name: $*"
  code=1
}

fresh_prefix_end() {
  WINEPREFIX="$prefix" wineserver -k </dev/null >/dev/null 2>&1 || true
  scratch_dir_remove "$work"
  [ "$code" = 0 ] && echo "$fresh_prefix_name: passed"
  exit "$code"
}
