#!/usr/bin/env bash
# Runs a Windows program of a build tree under Wine: ctest's emulator for the Windows build.
# During a test run it uses the prefix and display the tree's Wine fixture recorded (see
# scripts/wine-fixture.sh); otherwise (ctest listing a program's tests) the tree's prefix, made
# if need be, and no display.
# Usage: wine-run.sh BUILD_DIR ARCH PROGRAM [ARGS...]
build=$1
arch=$2
shift 2
source "$(dirname "$0")/wine-env.sh"
if [ -f "$build/wine-fixture/env" ]; then
  source "$build/wine-fixture/env"
  wine_env "$WINEPREFIX" "$WINEARCH"
else
  "$KELVANE_SCRIPTS/wine-prefix.sh" "$build/wineprefix" "$arch" || exit 1
  unset DISPLAY
  wine_env "$build/wineprefix" "$arch"
fi
exec wine "$@"
