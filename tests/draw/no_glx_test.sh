#!/usr/bin/env bash
# Runs a program on an X server without GLX, in a copy of the test Wine prefix of its own.
# Usage: no_glx_test.sh PROGRAM COPY   (under scripts/test-env.sh, which sets WINEPREFIX)
set -uo pipefail
program=$1
copy=$2
source=${WINEPREFIX:?run under scripts/test-env.sh}
# One display per prefix: the copy is made once per build tree and reused.
if [ ! -f "$copy/.kelvane-ready" ]; then
  rm -rf "$copy"
  cp -a "$source" "$copy" || exit 1
fi
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -extension GLX 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r number <"$fifo"
rm -f "$fifo"
export DISPLAY=":$number" WINEPREFIX=$copy LANG=C.UTF-8 WINEDEBUG=-all
timeout 60 wine "$program" </dev/null
status=$?
wineserver -k >/dev/null 2>&1
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $status
