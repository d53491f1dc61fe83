#!/bin/bash
# Runs one Windows program of the cross build under wine: a prefix of its own
# inside the build tree, no Mono or Gecko prompts, and the program started by
# its bare name from its own folder (wine 8 refuses "./prog.exe").
set -e
prog="$1"; shift
dir="$(cd "$(dirname "$prog")" && pwd)"
export WINEPREFIX="${TOVEM_WINEPREFIX:-$dir/../wineprefix}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEARCH=win32
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
cd "$dir"
exec wine "$(basename "$prog")" "$@"
