#!/usr/bin/env bash
# scripts/halcyra-home.sh
# The user's own folder of the mining workbench, outside any build tree:
# ${XDG_DATA_HOME:-$HOME/.local/share}/halcyra, with "Studies" inside it.
# Makes both when missing and, when the user profile (HALCYRA_PROFILE, else
# $HOME/.config/halcyra/win.ini) names no application directory yet, adds
# "HC Directory" (the folder in DOS form, drive Z: being the Unix root) to
# its section [Halcyra]: the settings halcyra.app and the recent-file list
# Halcyra.ini then live there. An entry the user already has is kept.
# Prints the folder.
set -euo pipefail
home_dir=${XDG_DATA_HOME:-$HOME/.local/share}/halcyra
profile=${HALCYRA_PROFILE:-$HOME/.config/halcyra/win.ini}
mkdir -p "$home_dir/Studies" "$(dirname "$profile")"
dos="Z:$(printf '%s' "$home_dir" | tr '/' '\\')"
if [ ! -f "$profile" ]; then
  printf '[Halcyra]\nHC Directory=%s\n' "$dos" >"$profile"
elif ! awk 'BEGIN { s = 0; f = 1 }
     /^[ \t]*\[/ { s = tolower($0) ~ /^[ \t]*\[halcyra\][ \t]*$/ }
     s && tolower($0) ~ /^[ \t]*hc directory[ \t]*=/ { f = 0 }
     END { exit f }' "$profile"; then
  # Into the section when there is one, else a new section at the end;
  # written beside the profile and renamed over it.
  tmp=$(mktemp "$profile.XXXXXX")
  # The line through the environment: awk -v would read its backslashes.
  HC_LINE="HC Directory=$dos" awk '
    BEGIN { line = ENVIRON["HC_LINE"] }
    { print }
    !done && tolower($0) ~ /^[ \t]*\[halcyra\][ \t]*$/ { print line; done = 1 }
    END { if (!done) { print "[Halcyra]"; print line } }' "$profile" >"$tmp"
  chmod --reference="$profile" "$tmp" 2>/dev/null || true
  mv "$tmp" "$profile"
fi
printf '%s\n' "$home_dir"
