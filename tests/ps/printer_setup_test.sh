#!/usr/bin/env bash
# tests/ps/printer_setup_test.sh <native-build-dir>
# ps/printer-setup.sh on a fresh Wine prefix: it prints only the prefix it
# made ready, the prefix's default printer is then the project's PostScript
# printer on "FILE:", it has Wine's own fonts, and a second run changes
# nothing and stays quiet.
# Skips (77) without the windowed build, Wine or a display.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/fresh_prefix.sh"
fresh_prefix_begin printer_setup_test "$1" testprinter.exe
out=$(WINEPREFIX="$prefix" "$root/ps/printer-setup.sh" "$build" 2>&1) || fail "first run failed: $out"
[ "$out" = "$prefix" ] || fail "first run printed more than the prefix: $out"
device=$(WINEPREFIX="$prefix" WINEDEBUG=-all wine reg query \
  'HKCU\Software\Microsoft\Windows NT\CurrentVersion\Windows' /v Device </dev/null 2>/dev/null | tr -d '\r')
case "$device" in
  *"Dendrava Test Printer"*) ;;
  *) fail "default printer: $device" ;;
esac
ports=$(WINEPREFIX="$prefix" WINEDEBUG=-all wine reg query \
  'HKLM\System\CurrentControlSet\Control\Print\Printers\Dendrava Test Printer' /v Port </dev/null 2>/dev/null | tr -d '\r')
case "$ports" in
  *FILE:*) ;;
  *) fail "port: $ports" ;;
esac
# Wine's own fonts: every one of the installed package is in the prefix,
# the same bytes (Marlett draws the controls' caption buttons).
if [ -d /usr/share/wine/fonts ]; then
  for f in /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon; do
    [ -f "$f" ] || continue
    cmp -s "$f" "$prefix/drive_c/windows/Fonts/$(basename "$f")" || fail "font missing from the prefix: $(basename "$f")"
  done
  [ -f "$prefix/drive_c/windows/Fonts/marlett.ttf" ] || fail "no marlett.ttf in the prefix"
fi
again=$(WINEPREFIX="$prefix" "$root/ps/printer-setup.sh" "$build" 2>&1) || fail "second run failed: $again"
[ "$again" = "$prefix" ] || fail "second run printed: $again"
fresh_prefix_end
