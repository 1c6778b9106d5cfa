#!/usr/bin/env bash
# Runs every configuration this processor offers, one after another, under Wine and writes the
# comparison report to build/report/<date-time>/ (see scripts/matrix.py and scripts/report.py).
# Usage: matrix.sh [--seconds S] [--baseline DIR]
# The end-to-end test points it elsewhere: KELVANE_EXE (a built program: no build step),
# KELVANE_WINEPREFIX (a ready prefix whose server the caller runs) and KELVANE_REPORT_ROOT
# (where the dated folder goes). With DISPLAY set the runs show on that display.
set -uo pipefail
say() { echo "matrix.sh: $*" >&2; }
usage() {
  local text="usage: scripts/run.sh --matrix [--seconds S] [--baseline DIR]"
  if [ "${1:-2}" = 0 ]; then echo "$text"; else echo "$text" >&2; fi
  exit "${1:-2}"
}
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) [ $# -ge 2 ] || usage; args+=(--seconds "$2"); shift 2 ;;
    # The folder is taken from where the user stands, before we move to the tree's root.
    --baseline) [ $# -ge 2 ] || usage; args+=(--baseline "$(realpath -m "$2")"); shift 2 ;;
    -h | --help) usage 0 ;;
    *) say "unknown argument: $1"; usage ;;
  esac
done
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh || exit 1
# The 64-bit program unless KELVANE_BUILD=win32 (scripts/run.sh --win32) asks for the 32-bit one.
build=${KELVANE_BUILD:-${KELVANE_WINEARCH:-win64}}
export KELVANE_WINEARCH=$build
exe=${KELVANE_EXE:-}
if [ -z "$exe" ]; then
  exe=$root/build/$build/app/GLKelvane.exe
  { cmake --preset "$build" && cmake --build --preset "$build" --target GLKelvane; } >/dev/null || {
    say "build failed; see: cmake --build --preset $build"
    exit 1
  }
fi
own_prefix=0
prefix=${KELVANE_WINEPREFIX:-}
if [ -z "$prefix" ]; then
  prefix=$root/build/$build/run-prefix
  own_prefix=1
  scripts/wine-prefix.sh "$prefix" "$build" || exit 1
fi
folder=${KELVANE_REPORT_ROOT:-$root/build/report}/$(date +%Y%m%d-%H%M%S)
while [ -e "$folder" ]; do sleep 1; folder=${folder%/*}/$(date +%Y%m%d-%H%M%S); done

source scripts/wine-env.sh
wine_env "$prefix" "$build"
# Keep freed memory in the C library under Wine's drawing libraries, as scripts/run.sh does, so
# that matrix scores compare with its runs; each result file records the setting.
keep_freed_memory

finish() {
  [ "$own_prefix" = 1 ] && wineserver -k >/dev/null 2>&1
  stop_xvfb
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb /dev/null || exit 1
  say "running on the virtual display $DISPLAY"
fi
[ "$own_prefix" = 1 ] && warm_wine

/usr/bin/python3 scripts/matrix.py --out "$folder" "${args[@]}" -- wine "$exe"
