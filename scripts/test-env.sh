#!/usr/bin/env bash
# Runs a command with a Wine prefix and a virtual display of its own, and tears both down.
# Usage: test-env.sh PREFIX COMMAND...   (exports WINEPREFIX, DISPLAY and KELVANE_XVFB_PID)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(realpath -m "$1")
shift
"$here/wine-prefix.sh" "$prefix" || exit 1
export LANG=C.UTF-8 WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r number <"$fifo"
rm -f "$fifo"
export DISPLAY=":$number" KELVANE_XVFB_PID=$xvfb
wineserver -p >/dev/null 2>&1   # keep a server warm: each launch is then quick
# Start Wine's services now, detached from our pipes: started by a test, they would hold its
# output pipe open and ctest would wait for them.
wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
"$@"
status=$?
wineserver -k >/dev/null 2>&1
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $status
