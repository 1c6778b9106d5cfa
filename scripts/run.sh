#!/usr/bin/env bash
# Builds the Windows program (if needed) and runs it under Wine.
# Usage: run.sh [--win32] [PROGRAM ARGUMENTS...]   (run.sh [--win32] --matrix ...: scripts/matrix.sh)
# With a display and no arguments the user drives the program as usual. Without a display it
# runs unattended on a virtual display of its own (the default choices, C and OpenGL, unless the
# arguments choose), prints the score line and the result file's path, and keeps a screenshot
# taken during the run (build/run-screenshot.png). Arguments go on to the program as they are.
# One run at a time: a second one waits for the first (the lock build/run.lock, or
# KELVANE_RUN_LOCK). Tests point it at a built program (KELVANE_EXE: no build step) and a ready
# Wine prefix (KELVANE_WINEPREFIX).
# The C library under Wine's drawing libraries is told to keep freed memory, unless the
# environment sets MALLOC_TRIM_THRESHOLD_ / MALLOC_MMAP_THRESHOLD_ itself or KELVANE_MALLOC=default.
set -uo pipefail
here=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
say() { echo "run.sh: $*" >&2; }

# The 64-bit program unless told otherwise: --win32 (or KELVANE_BUILD=win32) runs the 32-bit one
# in a 32-bit Wine prefix.
# (A 32-bit prefix's environment, KELVANE_WINEARCH=win32, also means the 32-bit program.)
[ "${1:-}" = --win32 ] && { shift; KELVANE_BUILD=win32; }
build=${KELVANE_BUILD:-${KELVANE_WINEARCH:-win64}}
case $build in
  win64 | win32) export KELVANE_BUILD=$build KELVANE_WINEARCH=$build ;;
  *) say "KELVANE_BUILD is win64 or win32, not $build"; exit 2 ;;
esac

# Every configuration one after another, as a table and a chart (scripts/matrix.sh, which takes
# the lock itself).
[ "${1:-}" = --matrix ] && { shift; exec scripts/matrix.sh "$@"; }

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
  if [ -n "${DISPLAY:-}" ] && ! display_answers; then
    exit 1
  fi

  exe=${KELVANE_EXE:-build/$build/app/GLKelvane.exe}
  prefix=${KELVANE_WINEPREFIX:-$root/build/$build/run-prefix}
  shot=${KELVANE_SCREENSHOT:-$root/build/run-screenshot.png}

  # What the arguments already choose; without a display the rest is filled in.
  given_choice=0 given_result="" given_seconds=100 wants_help=0
  for ((i = 1; i <= $#; i++)); do
    arg=${!i}
    next=$((i + 1))
    case $arg in
      --physics | --graphics) given_choice=1 ;;
      --physics=* | --graphics=*) given_choice=1 ;;
      --result) given_result=${!next:-} ;;
      --result=*) given_result=${arg#--result=} ;;
      --seconds) given_seconds=${!next:-100} ;;
      --seconds=*) given_seconds=${arg#--seconds=} ;;
      --help) wants_help=1 ;;
    esac
  done

  if [ -z "${KELVANE_EXE:-}" ]; then
    cmake --preset "$build" >/dev/null || exit 1
    cmake --build --preset "$build" --target GLKelvane >/dev/null || {
      say "build failed; see: cmake --build --preset $build"
      exit 1
    }
  fi
  [ -n "${KELVANE_WINEPREFIX:-}" ] || scripts/wine-prefix.sh "$prefix" "$build" || exit 1
  wine_env "$prefix" "$build"

  keep_freed_memory

  # The program runs in the tree's root: a result file named from where the user stands keeps its
  # place.
  args=()
  for ((i = 1; i <= $#; i++)); do
    arg=${!i}
    case $arg in
      --result=[!/]*) arg=--result=$here/${arg#--result=} ;;
      --result) args+=("$arg"); ((i++)); arg=${!i:-}; [[ -n "$arg" && "$arg" != /* ]] && arg=$here/$arg ;;
    esac
    args+=("$arg")
  done
  [[ -n "$given_result" && "$given_result" != /* ]] && given_result=$here/$given_result
  if [ -n "${DISPLAY:-}" ]; then
    warm_wine
    wine "$exe" "${args[@]}" &
    app=$!
    guard_pid "$app"
    wait "$app"
    exit
  fi

  if [ "$wants_help" = 0 ]; then
    [ "$given_choice" = 1 ] || args+=(--physics c --graphics opengl)
    if [ -z "$given_result" ]; then
      mkdir -p build/results
      given_result=$root/build/results/$(date +%Y%m%d-%H%M%S)-$$.json
      args+=(--result "$given_result")
    fi
  fi

  start_xvfb /dev/null || exit 1
  warm_wine

  wine "$exe" "${args[@]}" </dev/null &
  app=$!
  guard_pid "$app"
  [ "$wants_help" = 0 ] && say "running ${args[*]} on the virtual display $DISPLAY"
  # A screenshot of the scene, at 10 s or halfway through a shorter run.
  shot_at=10
  [[ "$given_seconds" =~ ^[0-9]+$ ]] && [ "$given_seconds" -lt 20 ] && shot_at=$((given_seconds / 2))
  for ((waited = 0; waited < shot_at * 10; waited++)); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app" 2>/dev/null && [ "$wants_help" = 0 ] && import -window root "$shot" &&
    say "screenshot: $shot"
  wait "$app"
  status=$?
  # Exit code 4: done, but the simulation computed a wrong result; its score shows as invalid.
  if [ "$wants_help" = 0 ] && { [ "$status" = 0 ] || [ "$status" = 4 ]; }; then
    python3 -c 'import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
print(r["scoreText"] + (" INVALID" if r["validation"]["result"] == "invalid" else ""))' \
      "$given_result" || status=1
    echo "result file: $given_result"
  fi
  exit "$status"
}
main "$@" 9>&-
