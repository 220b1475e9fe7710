#!/usr/bin/env bash
# tests/tools/wine_run_profile_test.sh
# scripts/wine-run.sh gives every windowed test a user profile of its own:
# a program run without HALCYRA_PROFILE sees a fresh file in a temporary
# folder (never $HOME/.config/halcyra/win.ini), which is gone afterwards;
# a profile the caller names is kept as it is. No Wine is needed: the
# "program" is a shell command, the prepared environment a marker file.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/wine_run_profile.XXXXXX")
fail() {
  echo "wine_run_profile_test: $*"
  exit 1
}
mkdir -p "$work/home" "$work/prefix"
touch "$work/prefix/.wine-env-ready"
program='printf "[Recent File List]\nFile1=C:\\\\s\\\\StudyDoc.hcs\n" >"$HALCYRA_PROFILE" && echo "$HALCYRA_PROFILE"'

seen=$(env -u HALCYRA_PROFILE HOME="$work/home" DISPLAY=:0 WINEPREFIX="$work/prefix" \
  "$root/scripts/wine-run.sh" sh -c "$program") || fail "the program failed: $seen"
case "$seen" in
  "$work/home"/*) fail "the profile is in the user's home: $seen" ;;
  */win.ini) ;;
  *) fail "no profile given: '$seen'" ;;
esac
[ ! -e "$seen" ] || fail "the test's profile stayed: $seen"
[ ! -d "$(dirname "$seen")" ] || fail "the profile's folder stayed: $(dirname "$seen")"
[ ! -e "$work/home/.config/halcyra/win.ini" ] || fail "the user's profile was written"

# Two runs: two different profiles.
other=$(env -u HALCYRA_PROFILE HOME="$work/home" DISPLAY=:0 WINEPREFIX="$work/prefix" \
  "$root/scripts/wine-run.sh" sh -c "$program")
[ "$other" != "$seen" ] || fail "two runs shared the profile $seen"

# A profile the caller names is the one the program gets, and it stays.
named=$(HALCYRA_PROFILE="$work/named.ini" HOME="$work/home" DISPLAY=:0 WINEPREFIX="$work/prefix" \
  "$root/scripts/wine-run.sh" sh -c "$program")
[ "$named" = "$work/named.ini" ] || fail "the named profile was replaced by $named"
grep -q "File1=" "$work/named.ini" || fail "the named profile lost what was written"

# Only what this test made.
rm -f "$work/named.ini" "$work/prefix/.wine-env-ready"
rmdir "$work/prefix" "$work/home" "$work"
echo "wine_run_profile_test: ok"
