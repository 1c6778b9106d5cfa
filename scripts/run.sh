#!/usr/bin/env bash
# Builds the Windows program (if needed) and runs it under Wine; `run.sh --help` says how.
# With a display and no arguments the user drives the program as usual; arguments that choose a
# run (--physics, --graphics) run it unattended there. Without a display it runs unattended on
# a virtual display of its own (C and OpenGL unless the arguments choose) and keeps a screenshot
# of its scene (build/run-screenshot.png). An unattended run ends by printing its score and its
# result file. One run at a time: a second one waits for the first (the lock build/run.lock).
# The C library under Wine's drawing libraries is told to keep freed memory, unless the
# environment sets MALLOC_TRIM_THRESHOLD_ / MALLOC_MMAP_THRESHOLD_ itself or KELVANE_MALLOC=default.
# Tests point it elsewhere: KELVANE_EXE (a built program: no build step), KELVANE_WINEPREFIX (a
# ready prefix), KELVANE_PROGRAM (a command that stands in for the program under Wine: no
# packages, build, prefix or Wine), KELVANE_RUN_LOCK and KELVANE_SCREENSHOT.
set -uo pipefail
here=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
say() { echo "run.sh: $*" >&2; }

usage() {
  cat <<'EOF'
Usage: scripts/run.sh [--win32 | --native] [PROGRAM ARGUMENTS...]
       scripts/run.sh [--win32] [--native] --matrix [--seconds S] [--baseline DIR] [--repeat N|auto]
                      [--budget MINUTES]
       scripts/run.sh [--win32] --repeat N|auto [--physics P] [--graphics G] [--seconds S]
                      [--baseline DIR] [--budget MINUTES]
       scripts/run.sh --ab 'A SWITCHES' 'B SWITCHES' [--repeat N] [--seconds S]
       scripts/run.sh [--win32] --help
Builds GLKelvane.exe if needed (10-30 s the first time, and once a Wine prefix of 1.3 GB in
15-40 s) and runs it under Wine.
  --win32    the 32-bit program, in a 32-bit Wine prefix of its own (or KELVANE_BUILD=win32);
             it scores 2-3 times lower than the 64-bit one: compare it only with itself
  --native   the native Linux program (glkelvane, no Wine) instead: the same run, in an X
             window or, with --graphics offscreen, with no display at all
  --matrix   every configuration this processor offers, one after another, then a report in
             build/report/<date-time>/ (11 configurations of 100 s take about 19 minutes);
             with --native, each followed by the native program's runs of it
  --repeat   each configuration N times, round robin (auto: until each median is known
             within ±2%, 3 to 10 runs, within --budget minutes, 60 by default); without
             --matrix one configuration (C and OpenGL unless chosen); a report as --matrix's
  --ab       a same-machine A/B: A and B alternately (A B A B ...), 5 runs each of 20 s unless
             --repeat/--seconds say; each variant is run.sh's switches and settings in one
             argument ('--physics sse', '--win32', 'KELVANE_MALLOC=default'); the verdict of B
             against A in build/ab/<date-time>/ab.md
  --help     this text, then the program's own switches
Without a display (DISPLAY empty) the program runs unattended on a virtual display of its own:
C and OpenGL for 100 s unless its arguments choose. With a display and no arguments you drive
it yourself; arguments that choose a run (--physics, --graphics) run it unattended there.
An unattended run prints its score and its result file (build/results/<date-time>-<pid>.json
unless --result FILE says where); on the virtual display it keeps a screenshot of the scene.
Exit codes: the program's (0 done, 1 no result written, 2 a bad command line, 3 the drawing
interface could not be set up, 4 done but the simulation's result was wrong); 1 also when the
packages, the build, the Wine prefix or the display fail; 130 (143, 129) when stopped by Ctrl-C
(SIGTERM, SIGHUP).
EOF
}

# A same-machine A/B of two variants, run alternately (scripts/ab.py; each run is one of ours).
if [ "${1:-}" = --ab ]; then
  [ $# -ge 3 ] || { say "--ab wants two variants: --ab 'A SWITCHES' 'B SWITCHES'"; exit 2; }
  a=$2 b=$3
  shift 3
  exec /usr/bin/python3 scripts/ab.py \
    --out "${KELVANE_REPORT_ROOT:-$root/build/ab}/$(date +%Y%m%d-%H%M%S)" "--a=$a" "--b=$b" "$@"
fi

# The 64-bit program unless told otherwise: --win32 (or KELVANE_BUILD=win32) runs the 32-bit one
# in a 32-bit Wine prefix.
# (A 32-bit prefix's environment, KELVANE_WINEARCH=win32, also means the 32-bit program.)
[ "${1:-}" = --win32 ] && { shift; KELVANE_BUILD=win32; }
# The native Linux program in place of the Windows one under Wine (in the matrix: beside it).
native=0
[ "${1:-}" = --native ] && { shift; native=1; }
build=${KELVANE_BUILD:-${KELVANE_WINEARCH:-win64}}
case $build in
  win64 | win32) export KELVANE_BUILD=$build KELVANE_WINEARCH=$build ;;
  *) say "KELVANE_BUILD is win64 or win32, not $build"; exit 2 ;;
esac

# Every configuration one after another, as a table and a chart (scripts/matrix.sh, which takes
# the lock itself).
if [ "${1:-}" = --matrix ]; then
  shift
  [ "$native" = 0 ] || set -- --native "$@"
  exec scripts/matrix.sh "$@"
fi
# One configuration repeated: the matrix of that configuration alone.
if [ "${1:-}" = --repeat ] || [[ " $* " == *" --repeat "* ]]; then
  [ "$native" = 0 ] || { say "--repeat without --matrix runs the Windows program only"; exit 2; }
  physics=c graphics=opengl matrix_args=()
  while [ $# -gt 0 ]; do
    case $1 in
      --physics) physics=${2:-}; shift 2 ;;
      --graphics) graphics=${2:-}; shift 2 ;;
      --physics=*) physics=${1#--physics=}; shift ;;
      --graphics=*) graphics=${1#--graphics=}; shift ;;
      --repeat | --seconds | --baseline | --budget) matrix_args+=("$1" "${2:-}"); shift 2 ;;
      *) say "with --repeat only --physics, --graphics, --seconds, --baseline and --budget," \
        "not $1"; exit 2 ;;
    esac
  done
  exec scripts/matrix.sh --config "$physics:$graphics" "${matrix_args[@]}"
fi

# What the arguments already choose; the rest is filled in for an unattended run.
given_choice=0 given_result="" given_seconds=100 wants_help=0 given_graphics=""
for ((i = 1; i <= $#; i++)); do
  arg=${!i}
  next=$((i + 1))
  case $arg in
    --physics | --graphics) given_choice=1 ;;&
    --physics=* | --graphics=*) given_choice=1 ;;&
    --graphics) given_graphics=${!next:-} ;;
    --graphics=*) given_graphics=${arg#--graphics=} ;;
    --result) given_result=${!next:-} ;;
    --result=*) given_result=${arg#--result=} ;;
    --seconds) given_seconds=${!next:-100} ;;
    --seconds=*) given_seconds=${arg#--seconds=} ;;
    --help | -h) wants_help=1 ;;
  esac
done
# Our own switches at once; the program's follow once it is built.
if [ "$wants_help" = 1 ]; then
  usage
  echo
fi

source scripts/wine-env.sh
source scripts/run-lib.sh
run_lock "${KELVANE_RUN_LOCK:-$root/build/run.lock}"
# Whatever this script starts ends with it, also when it is killed outright: a watcher sees to
# that, and holds the lock until it has, so that the next run never meets our leftovers.
guard_begin
trap 'say "stopped; the program and what it started are ended"; exit 130' INT

# screen_shows FILE: a screenshot of the virtual display into FILE; succeeds if it has more than
# one colour (until the program's window shows, the desktop is one).
screen_shows() {
  import -window root "$1" 2>/dev/null &&
    [ "$(convert "$1" -format '%k' info: 2>/dev/null)" -gt 1 ] 2>/dev/null
}

# announce: what runs, said once it is under way (a refused command line never is).
announce() {
  [ -z "$freed_memory_note" ] || say "$freed_memory_note"
  local where="the display ${DISPLAY:-}"
  [ "$virtual" = 0 ] || where="the virtual display $DISPLAY"
  [ -n "${DISPLAY:-}" ] || where="no display (offscreen)"
  if [ "$unattended" = 1 ]; then
    say "running ${args[*]} on $where"
  else
    say "the program is up on $where: choose the run in its options dialog"
  fi
}

# watch_run: until the program ends, announces its run once it is under way (on the virtual
# display when its window shows, on the user's display after 2 s, longer than a refusal takes)
# and, on the virtual display, takes the screenshot 10 s after the window showed, or halfway
# through a shorter run, once the screen shows more than one colour. Times are in tenths.
watch_run() {
  local tenths=0 shot_after=100 probe
  shown_at="" shot_taken=0
  [[ "$given_seconds" =~ ^[0-9]+$ ]] && [ "$given_seconds" -lt 20 ] && shot_after=$((given_seconds * 5))
  probe=$(mktemp --suffix=.png)
  guard_remove "$probe"
  while kill -0 "$app" 2>/dev/null; do
    if [ -z "$shown_at" ] && ((tenths % 5 == 0)); then
      if [ "$virtual" = 1 ]; then
        screen_shows "$probe" && shown_at=$tenths
      elif ((tenths >= 20)); then
        shown_at=$tenths
      fi
      [ -z "$shown_at" ] || announce
    fi
    if [ "$virtual" = 1 ] && [ "$unattended" = 1 ] && [ -n "$shown_at" ] && [ "$shot_taken" = 0 ] &&
      ((tenths >= shown_at + shot_after)); then
      # Only a picture taken while the program still runs is of its scene.
      if screen_shows "$probe" && kill -0 "$app" 2>/dev/null; then
        mv -f "$probe" "$shot"
        say "screenshot: $shot"
        shot_taken=1
      fi
    fi
    sleep 0.1
    tenths=$((tenths + 1))
  done
  rm -f "$probe"
}

# The lock's descriptor is closed for everything the body starts (bash keeps its own copy of it,
# which programs it starts do not inherit).
main() {
  ready_to_run || exit 1
  if [ -n "${KELVANE_PROGRAM:-}" ]; then
    program=("$KELVANE_PROGRAM")
  elif [ "$native" = 1 ]; then
    local exe=${KELVANE_NATIVE:-$root/build/linux/linux/glkelvane}
    [ -n "${KELVANE_NATIVE:-}" ] || build_program linux || exit 1
    program=("$exe")
  else
    wine_program "$build" || exit 1
  fi
  keep_freed_memory
  shot=${KELVANE_SCREENSHOT:-$root/build/run-screenshot.png}

  if [ "$wants_help" = 1 ]; then
    echo "The program's own switches ($([ "$native" = 1 ] && echo glkelvane || echo GLKelvane.exe) --help):"
    "${program[@]}" --help </dev/null
    exit
  fi

  # The program runs in the tree's root: a result file named from where the user stands keeps
  # its place.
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

  unattended=0 virtual=0
  if [ -z "${DISPLAY:-}" ] || [ "$given_choice" = 1 ] || [ -n "$given_result" ]; then
    unattended=1
    [ "$given_choice" = 1 ] || [ -n "${DISPLAY:-}" ] || args+=(--physics c --graphics opengl)
    if [ -z "$given_result" ]; then
      mkdir -p build/results
      given_result=$root/build/results/$(date +%Y%m%d-%H%M%S)-$$.json
      args+=(--result "$given_result")
    fi
  fi
  # The native program draws offscreen with no display at all.
  if [ -z "${DISPLAY:-}" ] && ! [ "$native" = 1 -a "$given_graphics" = offscreen ]; then
    start_xvfb /dev/null || exit 1
    virtual=1
  fi
  [ -n "${KELVANE_PROGRAM:-}" ] || [ "$native" = 1 ] || warm_wine

  "${program[@]}" "${args[@]}" </dev/null &
  app=$!
  guard_pid "$app"
  watch_run
  wait "$app"
  local status=$?
  # A refused command line: the program said why, and nothing ran.
  [ "$status" = 2 ] && exit 2
  [ -n "$shown_at" ] || announce
  if [ "$virtual" = 1 ] && [ "$unattended" = 1 ] && [ "$shot_taken" = 0 ]; then
    if [ -z "$shown_at" ]; then
      say "no screenshot: the program's window never showed on the virtual display"
    else
      say "no screenshot: the run ended before its scene could be taken"
    fi
  fi
  case $status in
    # 4: done, but the simulation computed a wrong result; its score shows as invalid.
    0 | 4)
      if [ "$unattended" = 1 ]; then
        python3 -c 'import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
print(r["scoreText"] + (" INVALID" if r.get("validation", {}).get("result") == "invalid" else ""))' \
          "$given_result" || status=1
        echo "result file: $given_result"
      fi
      ;;
    1) say "the run ended without a result (exit code 1; the program's message is above)" ;;
    3)
      say "the drawing interface could not be set up (exit code 3): the program's message" \
        "above says which (OpenGLの初期化に失敗しました: OpenGL could not be set up;" \
        "Direct3Dの初期化に失敗しました: Direct3D could not be set up); usual causes: an X" \
        "display without GLX, or one of 8 bits per pixel"
      ;;
  esac
  exit "$status"
}
main "$@" 9>&-
