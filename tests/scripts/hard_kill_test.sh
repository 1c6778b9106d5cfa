#!/usr/bin/env bash
# The scripts users start survive being killed outright: scripts/run.sh and run.sh --matrix,
# each killed with SIGKILL while the program runs, leave nothing of theirs running a few seconds
# later, and the next run, started at once, does not wait for them. While they run, none of the
# programs they started holds the one-run lock; a lock that only a killed run's leftover holds is
# taken over.
# Usage: hard_kill_test.sh WORK_DIR   (KELVANE_PREFIX: a finished prefix to copy; KELVANE_EXE)
source "$(dirname "$0")/lib.sh"
source "$scripts/wine-env.sh"
: "${KELVANE_PREFIX:?the prefix to copy}" "${KELVANE_EXE:?the program}"
work=$(realpath -m "$1")
rm -rf "$work"
mkdir -p "$work"
guard_begin
guard_remove "$work/prefix"
copy_prefix "$KELVANE_PREFIX" "$work/prefix" || exit 1
lock=$work/run.lock
export KELVANE_EXE KELVANE_WINEPREFIX=$work/prefix KELVANE_RUN_LOCK=$lock
export KELVANE_REPORT_ROOT=$work/reports KELVANE_SCREENSHOT=$work/screenshot.png KELVANE_WINEARCH=${KELVANE_WINEARCH:-win64}
unset DISPLAY

# lock_holders TAG: the tagged processes that hold the lock open.
lock_holders() {
  local pid
  for pid in $(tagged "$1" | cut -d' ' -f1); do
    find "/proc/$pid/fd" -maxdepth 1 -lname "$lock" 2>/dev/null | grep -q . && echo "$pid"
  done
}

watcher() { tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | grep -q 'guard-watch\.sh'; }

# Each case: its name, the program's command line that shows it is under way, run.sh's arguments.
cases=(
  "run.sh|--graphics opengl --seconds 40|--physics c --graphics opengl --seconds 40 --result $work/killed.json"
  "run.sh --matrix|--graphics opengl --seconds 40|--matrix --seconds 40"
)
set -m   # each run in a process group of its own, as a terminal's job
for entry in "${cases[@]}"; do
  IFS='|' read -r name under_way arguments <<<"$entry"
  tag=$(new_tag)
  # shellcheck disable=SC2086
  KELVANE_TEST_TAG=$tag "$scripts/run.sh" $arguments >"$work/${name// /-}.log" 2>&1 &
  run=$!
  if ! wait_for_tagged "$tag" "GLKelvane\\.exe.*$under_way" 180; then
    fail "$name: the program did not start: $(tail -n 5 "$work/${name// /-}.log")"
    kill -KILL -- -"$run" 2>/dev/null
    none_left "$tag" 30 >/dev/null
    continue
  fi
  sleep 2
  # The script and its guard's watcher (with its sleep), which holds it until the script's
  # leftovers are gone.
  holders=$(for pid in $(lock_holders "$tag"); do
    parent=$(awk '/^PPid:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
    command=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)
    # One that has ended since (the watcher's sleep, say) holds nothing any more.
    [ -n "$parent" ] && [ -n "$command" ] || continue
    [ "$pid" = "$run" ] || watcher "$pid" || watcher "$parent" || echo "$pid $command"
  done)
  check "$name: only the script and its watcher hold the lock while it runs (others: $holders)" \
    [ -z "$holders" ]
  kill -KILL "$run"
  killed=$(date +%s.%N)
  # The next run at once: it may wait only while the killed run's leftovers are being ended.
  next_tag=$(new_tag)
  KELVANE_TEST_TAG=$next_tag "$scripts/run.sh" --physics c --graphics off --seconds 1 \
    --result "$work/next.json" >"$work/next.log" 2>&1 &
  next=$!
  check "$name: nothing of the killed run is left 5 s later" none_left "$tag" 5
  left_after=$(awk -v from="$killed" -v now="$(date +%s.%N)" 'BEGIN { printf "%.1f", now - from }')
  note "$name: the killed run's processes were gone after $left_after s"
  wait "$next"
  status=$?
  check "$name: the next run completes (exit $status: $(tail -n 3 "$work/next.log" | tr '\n' ' '))" \
    [ "$status" -eq 0 ]
  # The result file's date is when the program's run began (whole seconds).
  began=$(/usr/bin/python3 -c 'import calendar, json, sys, time
print(calendar.timegm(time.strptime(json.load(open(sys.argv[1]))["date"], "%Y-%m-%dT%H:%M:%SZ")))' \
    "$work/next.json" 2>/dev/null)
  after=$(awk -v from="$killed" -v began="${began:-1e12}" 'BEGIN { printf "%.0f", began - from }')
  check "$name: the next run's program began within 20 s of the kill ($after s)" \
    [ "$after" -le 20 ]
  note "$name: the next run's output:"
  cat "$work/next.log"
  check "$name: nothing of the next run is left" none_left "$next_tag" 10
  if [ "$name" = "run.sh --matrix" ]; then
    # Killed in its first run: the run cut short is no failed run of the matrix.
    stopped=$(/usr/bin/python3 -c 'import glob, json
m = json.load(open(glob.glob(__import__("sys").argv[1] + "/*/matrix.json")[0]))
print(m.get("stopped"), len(m["runs"]))' "$KELVANE_REPORT_ROOT" 2>&1)
    check "$name: its record says it was stopped before a run ended ($stopped)" \
      grep -qx "after 0 of [0-9]* runs 0" <<<"$stopped"
  fi
  rm -f "$work/next.json"
done
set +m

# A lock held by what a run killed long ago left behind (here a sleep), whose owner is gone: the
# next run ends the leftover, says so, and runs.
tag=$(new_tag)
true &
gone=$!
wait "$gone"
(exec 9>>"$lock" && flock 9 && echo "$gone 1" >"$lock" && KELVANE_TEST_TAG=$tag exec sleep 300) &
for ((i = 0; i < 40; i++)); do flock -n "$lock" true || break; sleep 0.25; done
KELVANE_TEST_TAG=$tag-next "$scripts/run.sh" --physics c --graphics off --seconds 1 \
  --result "$work/next.json" >"$work/take-over.log" 2>&1
status=$?
check "a lock left to a leftover: the run completes (exit $status)" [ "$status" -eq 0 ]
check "... saying whose lock it took over ($(head -n 2 "$work/take-over.log" | tr '\n' ' '))" \
  grep -q "the run that held .* (pid $gone) is gone; ending what it left running, which still holds the lock: [0-9]* sleep 300" \
  "$work/take-over.log"
check "... and the leftover is gone" none_left "$tag" 5
verdict
