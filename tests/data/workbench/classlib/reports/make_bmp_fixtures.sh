#!/usr/bin/env bash
# Remakes the committed bitmap fixtures of the GIF converter's tests: a plain
# PPM picture per depth (the pixels the tests expect) and the Windows bitmap
# netpbm's ppmtobmp writes from it at 1, 4, 8 and 24 bits per pixel. Needs
# netpbm locally; the build and the tests never do.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# make <name> <width> <height> <bpp> <colour> ... : pixel (x, y) takes colour
# number (3x + 5y) mod n.
make() {
  local name=$1 w=$2 h=$3 bpp=$4
  shift 4
  local colours=("$@") n=$#
  {
    printf 'P3\n%d %d\n255\n' "$w" "$h"
    for ((y = 0; y < h; y++)); do
      for ((x = 0; x < w; x++)); do
        printf '%s\n' "${colours[$(((3 * x + 5 * y) % n))]}"
      done
    done
  } > "$here/$name.ppm"
  ppmtobmp -windows -bpp="$bpp" "$here/$name.ppm" > "$here/$name.bmp" 2>/dev/null
}

make pic1 13 3 1 "0 0 128" "255 255 0"
make pic4 7 5 4 "255 0 0" "0 255 0" "0 0 255" "255 255 255" "0 0 0" "10 20 30" \
  "200 100 50" "7 77 177" "128 128 0"
make pic8 9 4 8 "1 2 3" "4 5 6" "7 8 9" "10 11 12" "13 14 15" "16 17 18" "19 20 21" \
  "22 23 24" "25 26 27" "28 29 30" "31 32 33" "34 35 36" "37 38 39" "40 41 42" \
  "43 44 45" "46 47 48" "49 50 51" "52 53 54" "55 56 57" "58 59 60"
make pic24 5 3 24 "255 0 0" "0 255 0" "0 0 255" "250 240 230" "0 0 0" "10 20 30" "99 88 77"
