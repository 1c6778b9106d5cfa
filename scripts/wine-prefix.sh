#!/usr/bin/env bash
# Makes a Wine prefix for the program and its tests, once: Japanese fonts, a virtual desktop
# (captions and system menus without a window manager), no crash dialog, and Direct3D that
# presents a frame when it is asked to (csmt off: Wine's default blits it later, on a thread of
# its own; the program then waits for each blit, which costs a Direct3D run 5-10% of its score).
# One test program, d3d_csmt_test.exe, keeps Wine's default, so that waiting stays tested.
# It deletes nothing but a prefix it began itself and did not finish; any other existing folder
# (unless empty) is refused.
# Usage: wine-prefix.sh PREFIX [ARCH]   (ARCH: win64, the default, or win32)
set -euo pipefail
prefix=$(realpath -m "$1")
arch=${2:-win64}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"
prefix_ready "$prefix" && exit 0

# One maker at a time: a second one waits here, then finds the prefix made.
mkdir -p "$(dirname "$prefix")"
exec 9<"$(dirname "$prefix")"
flock 9
prefix_ready "$prefix" && exit 0
if [ -e "$prefix" ] || [ -L "$prefix" ]; then
  if [ -d "$prefix" ] && [ -f "$prefix/$KELVANE_PREFIX_MAKING" ]; then
    echo "wine-prefix.sh: $prefix was left half-made; making it again" >&2
    rm -rf "$prefix"
  elif [ -d "$prefix" ] && prefix_ours "$prefix"; then
    echo "wine-prefix.sh: $prefix was made by an earlier version of this script; making it again" >&2
    rm -rf "$prefix"
  elif ! [ -d "$prefix" ] || [ -n "$(ls -A "$prefix")" ]; then
    echo "wine-prefix.sh: $prefix exists and is not a Wine prefix made by this script;" \
      "it is left as it is. Remove it yourself or give another path." >&2
    exit 1
  fi
fi
mkdir -p "$prefix"
touch "$prefix/$KELVANE_PREFIX_MAKING"

# Interrupted, the make ends its Wine processes; the marker says the rest may go next time.
guard_begin
wine_env "$prefix" "$arch"
guard_prefix "$prefix"
# wineboot needs no display; it must not pick up one that may vanish. Wine's processes must not
# hold the lock once we are done.
DISPLAY= wineboot -i >/dev/null 2>&1 9<&-
reg=$(mktemp --suffix=.reg)
guard_remove "$reg"
{ printf '\377\376'; iconv -f UTF-8 -t UTF-16LE "$here/wine-setup.reg.utf8"; } > "$reg"
DISPLAY= wine regedit /S "$(winepath -w "$reg" 9<&-)" >/dev/null 2>&1 9<&-
cp /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/"
wineserver -w 9<&-
touch "$prefix/$KELVANE_PREFIX_MARKER"
rm -f "$prefix/$KELVANE_PREFIX_MAKING"
