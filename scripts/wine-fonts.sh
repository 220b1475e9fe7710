#!/usr/bin/env bash
# scripts/wine-fonts.sh <prefix>
# Gives a Wine prefix Wine's own fonts (Debian's fonts-wine: Marlett, with
# which Wine draws the caption buttons, scroll arrows and check marks of its
# controls, and Tahoma, its dialog font). Debian's Wine does not look in the
# package's folder, so the fonts are copied into the prefix's
# C:\windows\Fonts, which it does search. Only missing files are added;
# nothing is overwritten or removed. Quiet when the package is missing.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 <prefix>" >&2
  exit 2
fi
src=/usr/share/wine/fonts
dest="$1/drive_c/windows/Fonts"
[ -d "$src" ] || exit 0
mkdir -p "$dest"
for f in "$src"/*.ttf "$src"/*.fon "$src"/*.ttc; do
  [ -f "$f" ] || continue
  name=$(basename "$f")
  # Windows names are case-blind: a font the prefix has in another case counts.
  if [ -z "$(find "$dest" -maxdepth 1 -iname "$name" -print -quit)" ]; then
    cp "$f" "$dest/$name.tmp$$" && mv "$dest/$name.tmp$$" "$dest/$name"
  fi
done
