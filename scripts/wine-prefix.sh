#!/usr/bin/env bash
# Makes a Wine prefix for the program and its tests, once: Japanese fonts, a virtual desktop
# (captions and system menus without a window manager), no crash dialog, and Direct3D that
# presents a frame when it is asked to (csmt off: Wine's default blits it later, on a thread of
# its own; the program then waits for each blit, which costs a Direct3D run 5-10% of its score).
# One test program, d3d_csmt_test.exe, keeps Wine's default, so that waiting stays tested.
# Usage: wine-prefix.sh PREFIX
set -euo pipefail
prefix=$(realpath -m "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"
[ -f "$prefix/$KELVANE_PREFIX_MARKER" ] && exit 0
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
wine_env "$prefix"
# wineboot needs no display; it must not pick up one that may vanish.
DISPLAY= wineboot -i >/dev/null 2>&1
reg=$(mktemp --suffix=.reg)
{ printf '\377\376'; iconv -f UTF-8 -t UTF-16LE "$here/wine-setup.reg.utf8"; } > "$reg"
DISPLAY= wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1
rm -f "$reg"
cp /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/"
wineserver -w
touch "$prefix/$KELVANE_PREFIX_MARKER"
