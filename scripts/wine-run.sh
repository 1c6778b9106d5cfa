#!/usr/bin/env bash
# Runs a Windows program of a build tree under Wine: ctest's emulator for the Windows build.
# During a test run it uses the prefix and display the tree's Wine fixture recorded (see
# scripts/wine-fixture.sh); otherwise (ctest listing a program's tests) the tree's prefix, made
# if need be, and no display.
# 32-bit Wine now and then crashes a test program on its way out, after all its checks passed:
# during a test run, a program whose GoogleTest summary says its cases passed and none failed,
# but which then ended with a non-zero code, is run once more, after a line that
# scripts/ctest-report.py lists as a retry. A failed check is never run again.
# Usage: wine-run.sh BUILD_DIR ARCH PROGRAM [ARGS...]
build=$1
arch=$2
shift 2
source "$(dirname "$0")/wine-env.sh"
if [ -f "$build/wine-fixture/env" ]; then
  source "$build/wine-fixture/env"
  wine_env "$WINEPREFIX" "$WINEARCH"
  out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX") || exit 1
  # The program dies with this script (ctest ends a test that runs too long with SIGKILL).
  setpriv --pdeathsig KILL wine "$@" | tee "$out"
  status=${PIPESTATUS[0]}
  if [ "$status" -eq 0 ] || ! grep -q '^\[  PASSED  \]' "$out" || grep -q '^\[  FAILED  \]' "$out"
  then
    rm -f "$out"
    exit "$status"
  fi
  rm -f "$out"
  echo "wine-run.sh: crashed at exit after passing (exit code $status); running it once more"
  exec setpriv --pdeathsig KILL wine "$@"
else
  "$KELVANE_SCRIPTS/wine-prefix.sh" "$build/wineprefix" "$arch" || exit 1
  unset DISPLAY
  wine_env "$build/wineprefix" "$arch"
fi
exec wine "$@"
