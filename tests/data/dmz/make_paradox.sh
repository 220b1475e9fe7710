#!/usr/bin/env bash
# Remakes the committed Paradox test tables (tests/dmz/corpus/paradox/) and
# the texts their values must read as (tests/data/dmz/paradox/) with an
# independent table library. Needs pxlib-dev locally; the build and the
# tests never do.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
# shellcheck source=../../scratch_dir.sh
. "$root/tests/scratch_dir.sh"
scratch_dir_new make_paradox
work=$scratch_dir
trap 'scratch_dir_remove "$work"' EXIT
cc -std=gnu99 -O1 -o "$work/paradox_gen" "$here/paradox_gen.c" $(pkg-config --cflags --libs pxlib)
"$work/paradox_gen" "$work"
mkdir -p "$root/tests/dmz/corpus/paradox" "$here/paradox"
for t in people tiny; do
  cp "$work/$t.db" "$root/tests/dmz/corpus/paradox/$t.db"
  cp "$work/$t.txt" "$here/paradox/$t.txt"
done
