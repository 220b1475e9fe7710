#!/usr/bin/env bash
# Sourced by scripts/test.sh: wine_env_start <build-dir> starts Xvfb and
# prepares a private Wine prefix inside the build tree (never the user's
# own), wine_env_stop ends both. Nothing happens when the build has no
# windowed programs or Wine or Xvfb is missing.
wine_env_xvfb_pid=""
wine_env_active=0
wine_env_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

wine_env_start() {
  local build
  build=$(cd "$1" && pwd)
  local wl="$build/winelib/bin"
  compgen -G "$wl/*.exe" >/dev/null || return 0
  if ! command -v Xvfb >/dev/null || ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
    echo "wine-env: Xvfb or Wine missing; windowed programs will not run"
    return 0
  fi
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fdfile" >/dev/null 2>&1 &
  wine_env_xvfb_pid=$!
  local i
  for i in $(seq 1 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  if [ ! -s "$fdfile" ]; then
    echo "wine-env: Xvfb did not start; windowed programs will not run"
    kill "$wine_env_xvfb_pid" 2>/dev/null || true
    wine_env_xvfb_pid=""
    rm -f "$fdfile"
    return 0
  fi
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
  # A desktop session loads the system's X resources when it starts; a bare
  # Xvfb has none, and without them Xlib reads ~/.Xdefaults again on every
  # resource lookup (Wine makes several for each font it realises). Load
  # them as a session does (the server keeps them: -noreset).
  if command -v xrdb >/dev/null; then
    local res
    for res in /etc/X11/Xresources/*; do
      [ -r "$res" ] && xrdb -merge "$res" </dev/null >/dev/null 2>&1
    done
    if ! xrdb -query </dev/null 2>/dev/null | grep -q .; then
      echo '*customization: -color' | xrdb -merge - >/dev/null 2>&1 || true
    fi
  fi
  export WINEPREFIX="$build/wineprefix"
  export WINEDEBUG=-all
  mkdir -p "$WINEPREFIX"
  wine_env_active=1
  # Server and prefix come up before ctest, so that none of Wine's helper
  # processes inherits ctest's output pipe.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  # No offer to install Mono or Gecko (a window waiting for an answer).
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i </dev/null >"$build/wineboot.log" 2>&1 || true
  # Wine's own fonts (caption buttons, check marks, the dialog font).
  "$wine_env_root/scripts/wine-fonts.sh" "$WINEPREFIX" || echo "wine-env: Wine's fonts were not added to the prefix"
  # A virtual desktop: closing a window then waits for no window manager.
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f </dev/null >/dev/null 2>&1 || true
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f </dev/null >/dev/null 2>&1 || true
  # The tree-printing tests print to a PostScript printer on "FILE:".
  if [ -x "$wl/testprinter.exe" ]; then
    "$wl/testprinter.exe" "$wine_env_root/ps/testprinter.ppd" </dev/null >"$build/testprinter.log" 2>&1 ||
      echo "wine-env: the test printer was not added (see $build/testprinter.log)"
  fi
  # The stand-in DSS Agent automation server, registered from the build tree.
  if [ -f "$wl/dssagent.dll.so" ]; then
    wine regsvr32 /s "$wl/dssagent.dll.so" </dev/null >"$build/dssagent-register.log" 2>&1 ||
      echo "wine-env: the DSS Agent stand-in was not registered (see $build/dssagent-register.log)"
  fi
  touch "$WINEPREFIX/.wine-env-ready"
  echo "wine-env: DISPLAY=$DISPLAY WINEPREFIX=$WINEPREFIX"
}

wine_env_stop() {
  if [ "$wine_env_active" = 1 ]; then
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wine_env_active=0
  fi
  if [ -n "$wine_env_xvfb_pid" ]; then
    kill "$wine_env_xvfb_pid" 2>/dev/null || true
    wait "$wine_env_xvfb_pid" 2>/dev/null || true
    wine_env_xvfb_pid=""
  fi
}
