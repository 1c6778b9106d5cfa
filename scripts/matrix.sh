#!/usr/bin/env bash
# Runs every configuration this processor offers, one after another, under Wine and writes the
# comparison report to build/report/<date-time>/ (see scripts/matrix.py and scripts/report.py).
# Usage: matrix.sh [--seconds S] [--baseline DIR]
# One run at a time, as scripts/run.sh: the lock build/run.lock (or KELVANE_RUN_LOCK).
# Tests point it elsewhere: KELVANE_EXE (a built program: no build step), KELVANE_WINEPREFIX (a
# ready prefix) and KELVANE_REPORT_ROOT (where the dated folder goes). With DISPLAY set the runs
# show on that display.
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
source scripts/wine-env.sh
source scripts/run-lib.sh
run_lock "${KELVANE_RUN_LOCK:-$root/build/run.lock}"
# Whatever this script starts ends with it, also when it is killed outright: a watcher sees to
# that, and holds the lock until it has, so that the next run never meets our leftovers.
guard_begin

# The lock's descriptor is closed for everything the body starts (bash keeps its own copy of it,
# which programs it starts do not inherit).
main() {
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
  prefix=${KELVANE_WINEPREFIX:-}
  if [ -z "$prefix" ]; then
    prefix=$root/build/$build/run-prefix
    scripts/wine-prefix.sh "$prefix" "$build" || exit 1
  fi
  folder=${KELVANE_REPORT_ROOT:-$root/build/report}/$(date +%Y%m%d-%H%M%S)
  while [ -e "$folder" ]; do sleep 1; folder=${folder%/*}/$(date +%Y%m%d-%H%M%S); done

  wine_env "$prefix" "$build"
  # Keep freed memory in the C library under Wine's drawing libraries, as scripts/run.sh does, so
  # that matrix scores compare with its runs; each result file records the setting.
  keep_freed_memory

  if [ -z "${DISPLAY:-}" ]; then
    start_xvfb /dev/null || exit 1
    say "running on the virtual display $DISPLAY"
  fi
  warm_wine

  # In the background, so that a signal reaches our traps at once.
  /usr/bin/python3 scripts/matrix.py --out "$folder" "${args[@]}" -- wine "$exe" &
  matrix=$!
  guard_pid "$matrix"
  wait "$matrix"
}
main "$@" 9>&-
