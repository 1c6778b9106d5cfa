#!/usr/bin/env bash
# Runs a command with a Wine prefix and a virtual display of its own. When the command ends, or
# the script is interrupted or killed, the display, the prefix's Wine server and every program
# in the prefix end with it.
# Usage: test-env.sh PREFIX COMMAND...   (exports WINEPREFIX and DISPLAY; KELVANE_WINEARCH: the
# prefix's architecture, win64 unless told)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"
prefix=$(realpath -m "$1")
shift
"$here/wine-prefix.sh" "$prefix" "${KELVANE_WINEARCH:-win64}" || exit 1
guard_begin
wine_env "$prefix"
start_xvfb /dev/null || exit 1
warm_wine
# In the background, so that a signal reaches the traps at once; stdin stays the command's.
"$@" <&0 &
command_pid=$!
guard_pid "$command_pid"
wait "$command_pid"
