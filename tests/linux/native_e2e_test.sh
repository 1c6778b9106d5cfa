#!/usr/bin/env bash
# The native program end to end. Usage: native_e2e_test.sh windowed|offscreen|failures
#   windowed: short runs on an X server of its own, each result file checked as the Windows
#     program's are, the window (title, size) and a screenshot of its scene; Esc, Enter and a
#     signal end a run early.
#   offscreen: drawn and undrawn runs with no display at all, and the 3DNow! step on an
#     emulated processor that has it.
#   failures: mistaken command lines (exit code 2, no window), and set-ups that fail (exit code
#     3): no display, a display that does not answer, an X server without GLX.
set -uo pipefail
here=$(dirname "$0")
source "$here/../e2e/lib.sh"
mode=$1
: "${KELVANE_NATIVE:?the program}" "${KELVANE_E2E_OUT:?}"
out=$KELVANE_E2E_OUT/native-$mode
rm -rf "$out"
mkdir -p "$out"
guard_begin
# The program's environment: the tests' own display, or none.
unset XAUTHORITY
[ "$mode" = offscreen ] && unset DISPLAY

# native OUT ERR ARGS...: runs the program (through $launcher, if set), its streams in the
# files; sets $exit_code, $took.
launcher=()
native() {
  local stdout=$1 stderr=$2 since
  shift 2
  since=$(date +%s.%N)
  "${launcher[@]}" "$KELVANE_NATIVE" "$@" </dev/null >"$stdout" 2>"$stderr"
  exit_code=$?
  took=$(calc "$(date +%s.%N) - $since")
}

# checked_run PHYSICS GRAPHICS SECONDS THREADS SAYS: a run that writes its result; the file
# against the run, and what the program said (SAYS: the standard error stream's one line, or
# empty for nothing).
checked_run() {
  local physics=$1 graphics=$2 seconds=$3 threads=$4 says=$5 label="$1/$2 on $4 thread(s)"
  local file=$out/result-$physics-$graphics-$threads.json said
  native "$out/stdout.txt" "$out/stderr.txt" --physics "$physics" --graphics "$graphics" \
    --seconds "$seconds" --threads "$threads" --result "$file"
  said=$(head -c 400 "$out/stderr.txt")
  check "$label: exit code 0 after $took s (got $exit_code; it said '$said')" [ "$exit_code" = 0 ]
  if [ -z "$says" ]; then
    check "$label: nothing on the standard error stream" [ ! -s "$out/stderr.txt" ]
  else
    check "$label: says '$says' (got '$said')" [ "$said" = "$says" ]
  fi
  check "$label: nothing on the standard output" [ ! -s "$out/stdout.txt" ]
  while IFS= read -r line; do
    echo "$label: $line"
    [[ "$line" == FAILED:* ]] && failures=$((failures + 1))
  done < <(python3 "$here/../e2e/check_result.py" "$file" "$physics" "$graphics" "$seconds" \
             "$threads" MALLOC_TRIM_THRESHOLD_= MALLOC_MMAP_THRESHOLD_=)
}

unset MALLOC_TRIM_THRESHOLD_ MALLOC_MMAP_THRESHOLD_
# Not `ldd | grep -q`: under pipefail, grep leaving at the first match can fail ldd with SIGPIPE,
# and the AddressSanitizer build then went on under qemu until its shadow took all memory.
asan=0
[[ $(ldd "$KELVANE_NATIVE") == *libasan* ]] && asan=1
wide=sse
grep -qw avx2 /proc/cpuinfo && grep -qw fma /proc/cpuinfo && wide=avx2
most=$(nproc)
split=$((most < 4 ? most : 4))
title="GL Kelvane 1.1 3DN SSE"

# window_id: the program's window on the display, by its title (empty while there is none).
window_id() { xwininfo -root -tree 2>/dev/null | grep -F "\"$title\": " | awk '{ print $1; exit }'; }
await_window() {
  local i
  for ((i = 0; i < 100; i++)); do
    wid=$(window_id)
    [ -n "$wid" ] && return 0
    kill -0 "$app" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

case $mode in
windowed)
  start_xvfb "$out/xvfb.log" -screen 0 1024x768x24 || exit 1
  note "display $DISPLAY"
  # A drawn run with its screenshot: the window, its title and client size, and its scene.
  file=$out/result-shot.json
  "$KELVANE_NATIVE" --physics sse --graphics opengl --seconds 4 --result "$file" </dev/null \
    >"$out/stdout.txt" 2>"$out/stderr.txt" &
  app=$!
  guard_pid "$app"
  if await_window; then
    sleep 2
    info=$(xwininfo -id "$wid")
    width=$(awk '/^  Width:/ { print $2 }' <<<"$info")
    height=$(awk '/^  Height:/ { print $2 }' <<<"$info")
    left=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
    top=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
    scene_shot run.png "${width}x$height+$left+$top"
    check "the window is the Windows program's client area (${width}x$height)" \
      [ "${width}x$height" = 350x327 ]
    check "its title, as the window manager reads it" \
      grep -qxF "_NET_WM_NAME(UTF8_STRING) = \"$title\"" <(xprop -id "$wid" _NET_WM_NAME)
    check "it keeps its size" grep -q "program specified minimum size: 350 by 327" \
      <(xprop -id "$wid" WM_NORMAL_HINTS)
    check_scene "$out/run.png" "${width}x$height+$left+$top"
  else
    fail "no window titled '$title'"
  fi
  wait "$app"
  exit_code=$?
  said="it said '$(head -c 400 "$out/stderr.txt")'"
  said+="; its X server '$(tail -n 3 "$out/xvfb.log" | tr '\n' ' ')'"
  check "the drawn run: exit code 0 (got $exit_code; $said)" [ "$exit_code" = 0 ]
  python3 "$here/../e2e/check_result.py" "$file" sse opengl 4 1 | grep -v '^ok' && failures=$((failures + 1))

  checked_run c opengl 3 1 ""
  checked_run sse off 2 1 ""
  checked_run "$wide" opengl 2 "$split" ""
  # Offscreen beside a display: it is not used.
  checked_run c offscreen 2 1 ""

  # Without a result file the score goes to the standard output, as the results dialog shows it.
  native "$out/stdout.txt" "$out/stderr.txt" --physics sse --graphics off --seconds 1
  check "no result file: exit code 0 (got $exit_code)" [ "$exit_code" = 0 ]
  check "no result file: the score text on the standard output ($(head -c 80 "$out/stdout.txt"))" \
    grep -qxE '[0-9]+(\.[0-9]+)?(e\+[0-9]+)?K lines/sec' "$out/stdout.txt"

  # Ended early: by Esc and Enter in the window, and by a signal. No file, exit code 1.
  for how in Escape Return TERM; do
    file=$out/result-ended-$how.json
    "$KELVANE_NATIVE" --physics sse --graphics opengl --seconds 60 --result "$file" </dev/null \
      >/dev/null 2>"$out/stderr.txt" &
    app=$!
    guard_pid "$app"
    if await_window; then
      sleep 1
      if [ "$how" = TERM ]; then kill -TERM "$app"; else xdotool key --window "$wid" "$how"; fi
      for ((i = 0; i < 100; i++)); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
      if kill -0 "$app" 2>/dev/null; then
        fail "ended by $how: the program did not end"
        kill -9 "$app"
      fi
      wait "$app"
      exit_code=$?
      check "ended by $how: exit code 1 (got $exit_code)" [ "$exit_code" = 1 ]
      check "ended by $how: no result file" [ ! -e "$file" ]
      check "ended by $how: says so ($(head -c 200 "$out/stderr.txt"))" grep -qxF \
        "glkelvane: the run ended before its time; no result was written" "$out/stderr.txt"
      check "ended by $how: its window is gone" [ -z "$(window_id)" ]
    else
      fail "ended by $how: no window"
      kill -9 "$app" 2>/dev/null
      wait "$app"
    fi
  done
  # The X server gone during a run: the program says so and ends as a run ended early.
  file=$out/result-server-gone.json
  "$KELVANE_NATIVE" --physics sse --graphics opengl --seconds 60 --result "$file" </dev/null \
    >/dev/null 2>"$out/stderr.txt" &
  app=$!
  guard_pid "$app"
  if await_window; then
    sleep 1
    stop_xvfb
    for ((i = 0; i < 100; i++)); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app" 2>/dev/null && { fail "the server gone: the program did not end"; kill -9 "$app"; }
    wait "$app"
    exit_code=$?
    check "the server gone: exit code 1 (got $exit_code)" [ "$exit_code" = 1 ]
    check "the server gone: says so ($(head -c 200 "$out/stderr.txt"))" grep -qxF \
      "glkelvane: the X server went away; the run ended before its time" "$out/stderr.txt"
    check "the server gone: no result file" [ ! -e "$file" ]
  else
    fail "the server gone: no window"
  fi
  ;;
offscreen)
  checked_run c offscreen 3 1 ""
  checked_run "$wide" offscreen 2 "$split" ""
  checked_run sse off 2 1 \
    "glkelvane: no X display (DISPLAY is not set): the run goes on without a window"
  # The 3DNow! step on an emulated processor that has it (qemu's Phenom), checked as any run.
  if ! command -v qemu-x86_64 >/dev/null; then
    note "3dnow: not tried, qemu-x86_64 is not installed"
  elif [ "$asan" = 1 ]; then
    note "3dnow: not tried, AddressSanitizer's shadow does not map under qemu"
  else
    if ! grep -qw 3dnow /proc/cpuinfo; then
      native "$out/stdout.txt" "$out/stderr.txt" --physics 3dnow --graphics off --seconds 1
      check "3dnow: refused on this processor (got $exit_code)" [ "$exit_code" = 2 ]
    fi
    launcher=(qemu-x86_64 -cpu phenom,-fxsr-opt)
    checked_run 3dnow off 2 1 \
      "glkelvane: no X display (DISPLAY is not set): the run goes on without a window"
    launcher=()
  fi
  # The defaults draw in a window, which needs a display: it says so, and how to do without.
  native "$out/stdout.txt" "$out/stderr.txt" --seconds 1
  check "the defaults without a display: exit code 3 (got $exit_code)" [ "$exit_code" = 3 ]
  check "the defaults without a display: says so" grep -qF \
    "glkelvane: OpenGLの初期化に失敗しました: no X display (DISPLAY is not set); --graphics offscreen draws without one" \
    "$out/stderr.txt"
  check "the defaults without a display: says which they are" grep -qxF \
    "glkelvane: no --physics or --graphics: the default choices, --physics c --graphics opengl" \
    "$out/stderr.txt"
  ;;
failures)
  start_xvfb "$out/xvfb.log" -screen 0 1024x768x24 || exit 1
  over=$((most < 50 ? most + 1 : 51))
  mistakes=(
    "--graphics direct3d|--graphics direct3d: Direct3D is Windows only; choose opengl, offscreen or off"
    "--graphics vulkan|--graphics vulkan: choose opengl, offscreen or off"
    "--bogus|unknown switch '--bogus'"
    "--seconds 0|--seconds 0 is out of range: a run lasts 1 to 3600 seconds"
    "--physics off --graphics off|--physics off and --graphics off leave nothing to run"
    "--threads $over|--threads $over is out of range"
    "--result $out/no-such-folder/r.json|--result: cannot create"
  )
  grep -qw 3dnowprefetch /proc/cpuinfo || grep -qw 3dnow /proc/cpuinfo ||
    mistakes+=("--physics 3dnow|--physics 3dnow: this processor has no 3DNow!")
  for mistake in "${mistakes[@]}"; do
    args=${mistake%%|*} says=${mistake#*|}
    # shellcheck disable=SC2086
    native "$out/stdout.txt" "$out/stderr.txt" $args
    first=$(head -n 1 "$out/stderr.txt")
    check "$args: exit code 2 (got $exit_code)" [ "$exit_code" = 2 ]
    check "$args: says '$says' (got '$first')" grep -qF "glkelvane: $says" <<<"$first"
    check "$args: then the usage" grep -q '^Usage: glkelvane ' "$out/stderr.txt"
    check "$args: nothing on the standard output" [ ! -s "$out/stdout.txt" ]
  done
  check "no window showed for a mistake" [ -z "$(window_id)" ]
  check "the result file's place was not left with a file" [ ! -e "$out/no-such-folder" ]
  native "$out/stdout.txt" "$out/stderr.txt" --help
  check "--help: exit code 0 (got $exit_code)" [ "$exit_code" = 0 ]
  check "--help: the usage on the standard output" grep -q '^Usage: glkelvane ' "$out/stdout.txt"
  check "--help: nothing on the standard error stream" [ ! -s "$out/stderr.txt" ]

  # set_up_fails LABEL REASON: with the environment the caller set, an OpenGL run that cannot
  # start: exit code 3, the message with REASON on the standard error stream and in the file.
  set_up_fails() {
    local file=$out/result-$1.json message="OpenGLの初期化に失敗しました: $2"
    native "$out/stdout.txt" "$out/stderr.txt" --graphics opengl --seconds 5 --result "$file"
    check "$1: exit code 3 (got $exit_code after $took s)" [ "$exit_code" = 3 ]
    check "$1: the message ($(head -c 300 "$out/stderr.txt"))" \
      grep -qxF "glkelvane: $message" "$out/stderr.txt"
    check "$1: the message in the result file" python3 -c '
import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
sys.exit(not (r["status"] == "error" and r["error"] == sys.argv[2] and "score" not in r))' \
      "$file" "$message"
  }
  (unset DISPLAY; set_up_fails no-display "no X display (DISPLAY is not set); --graphics offscreen draws without one"; exit "$failures") || failures=$?
  (DISPLAY=:31999 set_up_fails silent-display "cannot open the X display :31999; --graphics offscreen draws without one"; exit "$failures") || failures=$?
  # Step threads the system refuses (stacks of 1 GB each in an address space of 2.5 GB): the run
  # does not start, exit code 3, the reason on the standard error stream and in the file.
  file=$out/result-threads.json
  if [ "$split" -lt 3 ]; then
    note "refused threads: not tried, $split processors leave no thread to refuse"
  elif [ "$asan" = 1 ]; then
    note "refused threads: not tried, AddressSanitizer's shadow needs more than the limit"
  else
    (
      ulimit -s 1048576 && ulimit -v 2621440 || exit 99
      exec "$KELVANE_NATIVE" --physics sse --graphics off --threads "$split" --seconds 5 \
        --result "$file" </dev/null >"$out/stdout.txt" 2>"$out/stderr.txt"
    )
    exit_code=$?
    check "refused threads: exit code 3 (got $exit_code)" [ "$exit_code" = 3 ]
    check "refused threads: says why ($(head -c 200 "$out/stderr.txt"))" \
      grep -q "^glkelvane: cannot start worker thread" "$out/stderr.txt"
    check "refused threads: the reason in the result file" python3 -c '
import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
sys.exit(not (r["status"] == "error" and r["error"].startswith("cannot start worker thread")))' \
      "$file"
  fi
  stop_xvfb
  start_xvfb "$out/xvfb-noglx.log" -screen 0 1024x768x24 -extension GLX || exit 1
  set_up_fails no-glx "the X server $DISPLAY has no GLX"
  # Undrawn, the same server serves: the window and its status line need no GLX.
  checked_run sse off 1 1 ""
  ;;
*)
  echo "unknown mode $mode" >&2
  exit 2
  ;;
esac
e2e_end
