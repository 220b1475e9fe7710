#!/usr/bin/env bash
# ps/printer-setup.sh <build-dir>
# Makes the program's own Wine prefix ready for printing, once: creates the
# prefix quietly (Wine's first-start messages go to a log in the prefix,
# not to the terminal) and adds the project's PostScript printer on the
# port "FILE:" as the default printer, so Print and Print Preview work on a
# machine without a printer. Printing then asks for the name of the
# PostScript file to write. The prefix is the one WINEPREFIX names, else
# <build-dir>/wineprefix-run (never the user's own ~/.wine unless
# WINEPREFIX says so). Prints the prefix used on its last line.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 <build-dir>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${WINEPREFIX:-$build/wineprefix-run}
tool="$build/winelib/bin/testprinter.exe"
ppd="$root/ps/testprinter.ppd"
marker="$prefix/.printer-ready"
if [ ! -f "$marker" ]; then
  if [ ! -x "$tool" ] || [ ! -f "$ppd" ]; then
    echo "printer-setup: $tool or $ppd is missing; printing needs a printer added by hand" >&2
    exit 1
  fi
  mkdir -p "$prefix"
  log="$prefix/setup.log"
  export WINEPREFIX="$prefix" WINEDEBUG=-all
  # No offer to install Mono or Gecko while the prefix is made: the
  # program needs neither, and the offer is a window waiting for an answer.
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i </dev/null >"$log" 2>&1 || true
  if ! "$tool" "$ppd" </dev/null >>"$log" 2>&1; then
    echo "printer-setup: the PostScript printer was not added (see $log)" >&2
    exit 1
  fi
  touch "$marker"
fi
# Wine's own fonts, also for a prefix made before they were installed.
"$root/scripts/wine-fonts.sh" "$prefix" >&2 || echo "printer-setup: Wine's fonts were not added to $prefix" >&2
echo "$prefix"
