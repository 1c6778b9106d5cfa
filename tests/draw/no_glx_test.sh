#!/usr/bin/env bash
# Runs a program on an X server without GLX, in a copy of the test Wine prefix of its own.
# Usage: no_glx_test.sh PROGRAM COPY   (under scripts/test-env.sh, which sets WINEPREFIX)
set -uo pipefail
program=$1
copy=$2
source=${WINEPREFIX:?run under scripts/test-env.sh}
# One display per prefix: the copy is made once per build tree and reused.
source "$(dirname "$0")/../../scripts/wine-env.sh"
if [ ! -f "$copy/$KELVANE_PREFIX_MARKER" ]; then
  rm -rf "$copy"
  cp -a "$source" "$copy" || exit 1
fi
start_xvfb /dev/null -screen 0 1024x768x24 -extension GLX
wine_env "$copy"
timeout 60 wine "$program" </dev/null
status=$?
wineserver -k >/dev/null 2>&1
stop_xvfb
exit $status
