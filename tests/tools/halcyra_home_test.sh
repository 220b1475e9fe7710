#!/usr/bin/env bash
# tests/tools/halcyra_home_test.sh
# scripts/halcyra-home.sh: the workbench's folder under the user's data
# folder (not a build tree), its "Studies", and "HC Directory" added to the
# user profile only where it is missing: a new profile, one with another
# section, one whose [Halcyra] section lacks it, and one that has it.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/halcyra_home.XXXXXX")
fail() {
  echo "halcyra_home_test: $*"
  exit 1
}
run() { HOME="$work/home" XDG_DATA_HOME= HALCYRA_PROFILE="$1" "$root/scripts/halcyra-home.sh"; }
mkdir -p "$work/home"
want_dir="$work/home/.local/share/halcyra"
want_dos="Z:$(printf '%s' "$want_dir" | tr '/' '\\')"

out=$(run "$work/new.ini") || fail "new profile: $out"
[ "$out" = "$want_dir" ] || fail "folder: $out"
[ -d "$want_dir/Studies" ] || fail "no Studies folder"
[ "$(cat "$work/new.ini")" = "$(printf '[Halcyra]\nHC Directory=%s' "$want_dos")" ] ||
  fail "new profile holds: $(cat "$work/new.ini")"

printf '[Other]\nx=1\n' >"$work/other.ini"
run "$work/other.ini" >/dev/null || fail "profile with another section"
[ "$(cat "$work/other.ini")" = "$(printf '[Other]\nx=1\n[Halcyra]\nHC Directory=%s' "$want_dos")" ] ||
  fail "other section: $(cat "$work/other.ini")"

printf '[halcyra]\nLog File=/tmp/e.log\n[Other]\nx=1\n' >"$work/section.ini"
run "$work/section.ini" >/dev/null || fail "profile with the section"
[ "$(cat "$work/section.ini")" = "$(printf '[halcyra]\nHC Directory=%s\nLog File=/tmp/e.log\n[Other]\nx=1' "$want_dos")" ] ||
  fail "section: $(cat "$work/section.ini")"

printf '[Halcyra]\n hc directory = C:\\Mine\n' >"$work/kept.ini"
before=$(cat "$work/kept.ini")
run "$work/kept.ini" >/dev/null || fail "profile with the entry"
[ "$(cat "$work/kept.ini")" = "$before" ] || fail "the user's entry changed: $(cat "$work/kept.ini")"
# Twice: nothing more added.
run "$work/new.ini" >/dev/null
[ "$(grep -c 'HC Directory' "$work/new.ini")" = 1 ] || fail "added twice"

# Only what this test made.
rm -f "$work/new.ini" "$work/other.ini" "$work/section.ini" "$work/kept.ini"
rmdir "$want_dir/Studies" "$want_dir" "$work/home/.local/share" "$work/home/.local" "$work/home" "$work"
echo "halcyra_home_test: ok"
