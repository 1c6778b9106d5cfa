#!/usr/bin/env bash
# Runs a command with a Wine prefix and a virtual display of its own, and tears both down.
# Usage: test-env.sh PREFIX COMMAND...   (exports WINEPREFIX and DISPLAY)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"
prefix=$(realpath -m "$1")
shift
"$here/wine-prefix.sh" "$prefix" || exit 1
wine_env "$prefix"
start_xvfb /dev/null
warm_wine
"$@"
status=$?
wineserver -k >/dev/null 2>&1
stop_xvfb
exit $status
