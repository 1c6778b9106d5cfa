#!/usr/bin/env bash
# Runs every configuration this processor offers, one after another, under Wine and writes the
# comparison report to build/report/<date-time>/ (see scripts/matrix.py and scripts/report.py).
# Usage: matrix.sh [--native] [--seconds S] [--baseline DIR] [--repeat N|auto] [--budget MINUTES]
# --native: the native Linux program's runs of each configuration it has, right after Wine's
# (KELVANE_NATIVE: a built one, no build step).
#                  [--config PHYSICS:GRAPHICS]...   (as scripts/run.sh --matrix)
# One run at a time, as scripts/run.sh: the lock build/run.lock (or KELVANE_RUN_LOCK). With
# DISPLAY set the runs show on that display. Stopped (Ctrl-C, SIGTERM, SIGHUP), it ends the run
# under way and writes the report of the runs that ended, marked incomplete.
# Exit codes: 0 done and at least one run succeeded; 1 no run succeeded, or the packages, the
# build, the Wine prefix or the display failed; 2 a bad argument; 130 (143, 129) stopped.
# Tests point it elsewhere: KELVANE_EXE (a built program: no build step), KELVANE_WINEPREFIX (a
# ready prefix), KELVANE_PROGRAM (a command that stands in for the program under Wine: no
# packages, build, prefix or Wine) and KELVANE_REPORT_ROOT (where the dated folder goes).
set -uo pipefail
say() { echo "matrix.sh: $*" >&2; }
usage() {
  local text="usage: scripts/run.sh --matrix [--native] [--seconds S] [--baseline DIR] [--repeat N|auto] [--budget MINUTES]"
  if [ "${1:-2}" = 0 ]; then echo "$text"; else echo "$text" >&2; fi
  exit "${1:-2}"
}
args=() native=0
while [ $# -gt 0 ]; do
  case $1 in
    --native) native=1; shift ;;
    --seconds | --repeat | --budget | --config) [ $# -ge 2 ] || usage; args+=("$1" "$2"); shift 2 ;;
    # The folder is taken from where the user stands, before we move to the tree's root.
    --baseline) [ $# -ge 2 ] || usage; args+=(--baseline "$(realpath -m "$2")"); shift 2 ;;
    -h | --help) usage 0 ;;
    *) say "unknown argument: $1"; usage ;;
  esac
done
cd "$(dirname "$0")/.."
root=$(pwd)
folder=${KELVANE_REPORT_ROOT:-$root/build/report}/$(date +%Y%m%d-%H%M%S)
# Bad values are refused before anything starts.
/usr/bin/python3 scripts/matrix.py --check --out "$folder" "${args[@]}" -- program || exit 2

source scripts/wine-env.sh
source scripts/run-lib.sh
run_lock "${KELVANE_RUN_LOCK:-$root/build/run.lock}"
# Whatever this script starts ends with it, also when it is killed outright: a watcher sees to
# that, and holds the lock until it has, so that the next run never meets our leftovers.
guard_begin

# The lock's descriptor is closed for everything the body starts (bash keeps its own copy of it,
# which programs it starts do not inherit).
main() {
  # The 64-bit program unless KELVANE_BUILD=win32 (scripts/run.sh --win32) asks for the 32-bit one.
  local build=${KELVANE_BUILD:-${KELVANE_WINEARCH:-win64}} program
  export KELVANE_WINEARCH=$build
  ready_to_run || exit 1
  if [ -n "${KELVANE_PROGRAM:-}" ]; then
    program=("$KELVANE_PROGRAM")
  else
    wine_program "$build" || exit 1
  fi
  if [ "$native" = 1 ]; then
    local native_exe=${KELVANE_NATIVE:-$root/build/linux/linux/glkelvane}
    [ -n "${KELVANE_NATIVE:-}" ] || build_program linux || exit 1
    args+=(--native "$native_exe")
  fi
  # Named when the runs begin (the lock may have kept us waiting).
  folder=${folder%/*}/$(date +%Y%m%d-%H%M%S)
  while [ -e "$folder" ]; do sleep 1; folder=${folder%/*}/$(date +%Y%m%d-%H%M%S); done

  # Keep freed memory in the C library under Wine's drawing libraries, as scripts/run.sh does, so
  # that matrix scores compare with its runs; each result file records the setting.
  keep_freed_memory
  [ -z "$freed_memory_note" ] || say "$freed_memory_note"
  if [ -z "${DISPLAY:-}" ]; then
    start_xvfb /dev/null || exit 1
    say "running on the virtual display $DISPLAY"
  fi
  [ -n "${KELVANE_PROGRAM:-}" ] || warm_wine

  # In the background, so that a signal reaches our traps at once; a stop is passed on, and the
  # matrix ends its run and writes the report of those that ended.
  /usr/bin/python3 scripts/matrix.py --out "$folder" "${args[@]}" -- "${program[@]}" &
  matrix=$!
  guard_pid "$matrix"
  trap 'stop 130' INT
  trap 'stop 143' TERM
  trap 'stop 129' HUP
  wait "$matrix"
  exit $?
}
stop() {
  trap '' INT TERM HUP
  kill -TERM "$matrix" 2>/dev/null
  wait "$matrix"
  exit "$1"
}
main "$@" 9>&-
