#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGS...]: runs a Windows program under Wine,
# headless and quiet, in a Wine prefix that is created on first use.
set -eu
prefix=$(realpath -m "$1")  # Wine wants it absolute
shift
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No Mono or Gecko install prompts, and no window system.
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=

if [ -x /usr/lib/wine/wine64 ]; then
  wine=/usr/lib/wine/wine64
else
  wine=$(command -v wine64 || command -v wine)
fi

if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  # Several tests may start at once: one of them creates the prefix.
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      "$wine" wineboot -i >/dev/null 2>&1 || true
      "${wine%64}server" -w 2>/dev/null || wineserver -w 2>/dev/null || true
    fi
  ) 9>"$prefix.lock"
fi

exec "$wine" "$@"
