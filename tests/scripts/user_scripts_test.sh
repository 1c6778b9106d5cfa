#!/usr/bin/env bash
# What scripts/run.sh and run.sh --matrix tell the user, against a stand-in for the program
# (tests/report/stand_in.py) on virtual displays of their own: their own switches in --help, no
# word of a run the program refused, a screenshot only of a screen that shows something, a run
# on the user's display that prints its score as one on a virtual display does, one run
# at a time, a dead display named, bad matrix values refused before anything starts, a stopped
# matrix's incomplete report, and their exit codes.
# Usage: user_scripts_test.sh WORK_DIR
source "$(dirname "$0")/lib.sh"
source "$scripts/wine-env.sh"
guard_begin   # ends the X server that stands for the user's display, however the test ends
work=$(realpath -m "$1")
rm -rf "$work"
mkdir -p "$work/bin"
here=$(cd "$(dirname "$0")" && pwd)
export KELVANE_PROGRAM=$here/../report/stand_in.py KELVANE_RUN_LOCK=$work/run.lock
export KELVANE_SCREENSHOT=$work/screenshot.png KELVANE_REPORT_ROOT=$work/reports
export STAND_IN_SCENARIO=$work/scenario.json MPLCONFIGDIR=$work/mpl
unset DISPLAY
# An X server that leaves a mark when it is started.
cat >"$work/bin/Xvfb" <<EOF
#!/bin/sh
touch "$work/xvfb-started"
exec $(command -v Xvfb) "\$@"
EOF
chmod +x "$work/bin/Xvfb"
export PATH=$work/bin:$PATH
convert -size 320x200 gradient:navy-orange "$work/scene.png"

# scenario JSON: what the stand-in does (see stand_in.py); its calls go to calls.txt.
scenario() {
  /usr/bin/python3 -c 'import json, sys
json.dump(dict(json.loads(sys.argv[1]), calls=sys.argv[2]), open(sys.argv[3], "w"))' \
    "$1" "$work/calls.txt" "$STAND_IN_SCENARIO"
}
# run NAME COMMAND...: runs it with a tag, its output in NAME.out; sets $status and $out.
run() {
  local name=$1
  shift
  tag=$(new_tag)
  KELVANE_TEST_TAG=$tag "$@" >"$work/$name.out" 2>&1
  status=$?
  out=$(cat "$work/$name.out")
}
has() { grep -qF -- "$1" <<<"$out"; }
lacks() { ! has "$1"; }
colours() { convert "$1" -format '%k' info: 2>/dev/null; }

note "run.sh --help: the script's switches, then the program's"
scenario '{}'
run help "$scripts/run.sh" --help
check "exit code 0 (got $status)" [ "$status" -eq 0 ]
for words in "--win32" "--matrix" "Exit codes:" "The program's own switches" \
  "Usage: GLKelvane.exe [--physics c|3dnow|sse|avx2|off]"; do
  check "it shows '$words'" has "$words"
done
check "... and says nothing of the C library's memory" lacks "keeps freed memory"

note "a run: announced, its screenshot taken of the scene, its score and file printed"
scenario "{\"features\": [\"sse\"], \"paint\": \"$work/scene.png\", \"real_time\": true}"
run painted "$scripts/run.sh" --physics sse --graphics opengl --seconds 2 --result "$work/a.json"
check "exit code 0 (got $status: $out)" [ "$status" -eq 0 ]
check "the run is announced" has "run.sh: running --physics sse --graphics opengl --seconds 2 --result $work/a.json on the virtual display :"
check "the C library's setting is said" has "run.sh: the C library keeps freed memory"
check "the screenshot is announced" has "run.sh: screenshot: $KELVANE_SCREENSHOT"
check "... and shows the scene ($(colours "$KELVANE_SCREENSHOT") colours)" \
  [ "$(colours "$KELVANE_SCREENSHOT")" -gt 1 ]
check "the score and the result file are printed" \
  grep -qxF "result file: $work/a.json" <<<"$out"
check "nothing of the run is left" none_left "$tag" 10
cp "$KELVANE_SCREENSHOT" "$work/good.png"

note "run.sh --native offscreen: the native program with no display at all, no X server"
scenario '{"real_time": true}'
rm -f "$work/xvfb-started"
run native "$scripts/run.sh" --native --graphics offscreen --seconds 1 --result "$work/n.json"
check "exit code 0 (got $status: $out)" [ "$status" -eq 0 ]
check "the run is announced" has "run.sh: running --graphics offscreen --seconds 1 --result $work/n.json on no display (offscreen)"
check "no X server was started" [ ! -e "$work/xvfb-started" ]
check "... nor a screenshot taken" lacks "screenshot"
check "the result file is printed" grep -qxF "result file: $work/n.json" <<<"$out"

note "a run whose window never shows: no screenshot, said so; the last good one is kept"
scenario '{"real_time": true}'
run blank "$scripts/run.sh" --seconds 1 --result "$work/b.json"
check "exit code 0 (got $status: $out)" [ "$status" -eq 0 ]
check "it says no screenshot was taken" has "run.sh: no screenshot: the program's window never showed"
check "... and announces none" lacks "run.sh: screenshot:"
check "the last good screenshot is kept" cmp -s "$work/good.png" "$KELVANE_SCREENSHOT"

note "with a display, a run the arguments choose runs there and prints its score too"
if start_xvfb "$work/own-display.log"; then
  rm -f "$work/xvfb-started"
  run own-display "$scripts/run.sh" --physics c --graphics off --seconds 3 --result "$work/d.json"
  check "exit code 0 (got $status: $out)" [ "$status" -eq 0 ]
  check "it runs on that display" has "run.sh: running --physics c --graphics off --seconds 3 --result $work/d.json on the display $DISPLAY"
  check "no display of its own" [ ! -e "$work/xvfb-started" ]
  check "the score and the result file are printed" grep -qxF "result file: $work/d.json" <<<"$out"
  check "no screenshot of the user's screen" lacks "screenshot"
  stop_xvfb
else
  fail "no X server to stand for the user's display: $(cat "$work/own-display.log")"
fi
unset DISPLAY

note "a refused command line: the program's words alone, exit code 2"
run refused "$scripts/run.sh" --bogus
check "exit code 2 (got $status)" [ "$status" -eq 2 ]
check "the program says why" has "GLKelvane: unknown switch --bogus"
for words in "run.sh: running" "screenshot" "keeps freed memory" "result file"; do
  check "no word of '$words'" lacks "$words"
done
check "the last good screenshot is kept" cmp -s "$work/good.png" "$KELVANE_SCREENSHOT"

note "a set-up failure: the program's message, explained, exit code 3"
scenario '{"failing": {"c-opengl": "OpenGLの初期化に失敗しました"}}'
run failing "$scripts/run.sh" --seconds 1
check "exit code 3 (got $status)" [ "$status" -eq 3 ]
check "it says what the code means, in English" \
  has "OpenGLの初期化に失敗しました: OpenGL could not be set up"

note "one run at a time: a second run waits until the first one's program has ended"
scenario '{"real_time": true}'
rm -f "$work/calls.txt"
first_tag=$(new_tag)
KELVANE_TEST_TAG=$first_tag "$scripts/run.sh" --seconds 3 --result "$work/first.json" \
  >"$work/first.out" 2>&1 &
first=$!
wait_for_tagged "$first_tag" stand_in 10 || fail "the first run's program did not start"
run second "$scripts/run.sh" --seconds 1 --result "$work/second.json"
wait "$first"
first_status=$?
check "both runs complete (exit $first_status and $status)" [ "$first_status$status" = 00 ]
check "the second says whom it waits for" \
  has "run.sh: waiting for the other run to end (pid $first holds $KELVANE_RUN_LOCK)"
# calls.txt: physics graphics seconds start end, one line per program run.
read -r first_end second_start <<<"$(awk '$3 == 3 { end = $5 } $3 == 1 { start = $4 }
  END { print end, start }' "$work/calls.txt")"
check "the second program started after the first ended ($first_end, then $second_start)" \
  awk -v a="$first_end" -v b="$second_start" 'BEGIN { exit !(a != "" && b != "" && b >= a) }'

note "run.sh stopped by Ctrl-C: it says so, and ends its program"
scenario '{"real_time": true}'
tag=$(new_tag)
set -m   # in a process group of its own, as a terminal's job
KELVANE_TEST_TAG=$tag "$scripts/run.sh" --seconds 60 --result "$work/c.json" \
  >"$work/ctrl-c.out" 2>&1 &
stopped=$!
set +m
wait_for_tagged "$tag" stand_in 10 || fail "its program did not start"
kill -INT -- -"$stopped"
wait "$stopped"
status=$?
check "exit code 130 (got $status)" [ "$status" -eq 130 ]
check "it says so" grep -q "^run.sh: stopped; the program and what it started are ended" \
  "$work/ctrl-c.out"
check "nothing of it is left" none_left "$tag" 10

note "a display that does not answer is named, by run.sh and by the matrix"
for ((number = 300; number < 400; number++)); do
  [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] || break
done
for command in run.sh "run.sh --matrix"; do
  # shellcheck disable=SC2086
  run dead env DISPLAY=:$number "$scripts/run.sh" ${command#run.sh} --seconds 1
  check "$command: exit code 1 (got $status)" [ "$status" -eq 1 ]
  check "$command: the display is named" has "no X server answers on DISPLAY=:$number"
  check "$command: no report folder" [ ! -e "$KELVANE_REPORT_ROOT" ]
done

note "the matrix: bad values are refused before anything starts"
rm -f "$work/xvfb-started"
for arguments in "--seconds 0" "--seconds ¹" "--seconds ２" "--seconds 3601" \
  "--baseline $work/nothing-here" "--baseline $work" "--frobnicate" "--repeat 0" "--repeat many" \
  "--repeat 101" "--budget 0" "--repeat auto --budget soon"; do
  # shellcheck disable=SC2086
  run bad "$scripts/run.sh" --matrix $arguments
  check "$arguments: exit code 2 (got $status)" [ "$status" -eq 2 ]
  check "$arguments: the user's usage, no Python's" \
    bash -c 'grep -q "^usage: scripts/run.sh --matrix" <<<"$1" && ! grep -q "matrix.py\|Traceback" <<<"$1"' _ "$out"
done
check "no X server was started for them" [ ! -e "$work/xvfb-started" ]
check "no report folder" [ ! -e "$KELVANE_REPORT_ROOT" ]

note "the A/B and one configuration repeated: bad values are refused before anything starts"
for arguments in "--ab" "--ab --physics=c" "--ab --physics=c --physics=c" \
  "--ab --physics=c --result=x" "--ab --physics=c --physics=sse --repeat 1" \
  "--repeat 2 --threads 2" "--repeat 0"; do
  # shellcheck disable=SC2086
  run bad "$scripts/run.sh" $arguments
  check "$arguments: exit code 2 (got $status)" [ "$status" -eq 2 ]
  check "$arguments: no traceback" lacks "Traceback"
done
check "no X server was started for them" [ ! -e "$work/xvfb-started" ]
check "no report folder" [ ! -e "$KELVANE_REPORT_ROOT" ]

note "the matrix: no run succeeded is exit code 1"
scenario '{"failing": {"c-opengl": "x", "off-opengl": "x", "c-direct3d": "x", "off-direct3d": "x", "c-off": "x"}}'
run all-failed "$scripts/run.sh" --matrix --seconds 1
check "exit code 1 (got $status)" [ "$status" -eq 1 ]
check "it says so" has "matrix: no run succeeded"

note "the matrix stopped by Ctrl-C: it says so, and reports the runs that ended"
scenario '{"features": ["sse"], "real_time": true}'
rm -f "$work/calls.txt"
tag=$(new_tag)
set -m   # in a process group of its own, as a terminal's job
KELVANE_TEST_TAG=$tag "$scripts/run.sh" --matrix --seconds 2 >"$work/stopped.out" 2>&1 &
matrix=$!
set +m
# Ctrl-C while the third program (the probe, then two runs) is under way.
for ((i = 0; i < 300; i++)); do
  [ "$(cat "$work/calls.txt" 2>/dev/null | wc -l)" = 2 ] && break
  sleep 0.1
done
sleep 0.7
kill -INT -- -"$matrix"
wait "$matrix"
status=$?
out=$(cat "$work/stopped.out")
check "exit code 130 (got $status)" [ "$status" -eq 130 ]
check "it says how far it came" has "matrix: stopped after 1 of 8 runs"
check "no traceback" lacks "Traceback"
folder=$(ls -d "$KELVANE_REPORT_ROOT"/*/ 2>/dev/null | tail -n 1)
check "the report says it is incomplete" \
  grep -qF "**Incomplete: stopped after 1 of 8 runs" "${folder}report.md"
check "... and holds the run that ended" [ "$(wc -l <"${folder}results.csv")" -eq 2 ]
check "nothing of the matrix is left" none_left "$tag" 10
verdict
