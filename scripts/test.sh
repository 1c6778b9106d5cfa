#!/usr/bin/env bash
# Builds every preset and runs every test: native, under the sanitizers (the simulation's and the
# run's tests under ThreadSanitizer too), and the Windows build under Wine with a virtual display
# (ctest's fixtures set those up). Our own code builds with warnings as errors. Lists every test
# that was skipped (with its reason), needed a retry or failed, and ends with
# "N passed, N failed, N skipped"; non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || { echo "0 passed, 1 failed, 0 skipped"; exit 1; }
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

# Each suite: a preset, built and then tested by ctest with these extra arguments. Under load a
# Wine test program now and then hangs on its way out after its checks are done: such a time-out
# is run once more (a failed check never is), and is listed as a retry; so is a 32-bit program
# that crashed on its way out after passing (scripts/wine-run.sh runs it once more).
suites=(
  "linux"
  "asan"
  "tsan"
  "linux32"
  "win64 --repeat after-timeout:2"
  "win32 --repeat after-timeout:2"
)

passed=0
failed=0
skipped=0
retried=0
report=build/test-report.txt
mkdir -p build
: >"$report"

# The step under way ends with the script, however it is stopped.
child=""
stop() {
  [ -n "$child" ] && kill -TERM "$child" 2>/dev/null && wait "$child" 2>/dev/null
  echo "test.sh: stopped"
  exit 130
}
trap stop INT TERM HUP
# run COMMAND...: in the background, so that a signal reaches the trap at once.
run() {
  "$@" &
  child=$!
  wait "$child"
  local status=$?
  child=""
  return $status
}
# run_shown LOG COMMAND...: the same, with its output kept in LOG and shown as it comes.
run_shown() {
  local log=$1
  shift
  # The log is there before tail looks for it, however late the command starts writing.
  : >"$log"
  "$@" >>"$log" 2>&1 &
  child=$!
  tail -n +1 -f --pid="$child" "$log" &
  local tailer=$!
  wait "$child"
  local status=$?
  child=""
  wait "$tailer"
  return $status
}

# build PRESET: configures and builds; a failed build counts as one failure.
build() {
  echo "=== build $1"
  if ! run cmake --preset "$1" -DKELVANE_WERROR=ON >"build/$1-configure.log" 2>&1; then
    tail -n 30 "build/$1-configure.log"
    echo "$1: FAILED to configure (build/$1-configure.log)" >>"$report"
  elif ! run cmake --build --preset "$1" -j "$jobs" >"build/$1-build.log" 2>&1; then
    grep -E -A6 'error|FAILED' "build/$1-build.log" | head -n 80
    echo "$1: FAILED to build (build/$1-build.log)" >>"$report"
  else
    return 0
  fi
  failed=$((failed + 1))
  return 1
}

# suite PRESET [CTEST ARGS...]: runs the preset's tests and adds up what ctest-report.py reads
# from ctest's output and its JUnit file.
suite() {
  local name=$1
  shift
  local log=build/$name-test.log junit=$PWD/build/$name-junit.xml status counts
  echo "=== $name"
  rm -f "$junit"
  run_shown "$log" ctest --preset "$name" -j "$jobs" --output-junit "$junit" \
    --test-output-size-passed 16384 "$@"
  status=$?
  # Listing a Windows program's tests under Wine now and then fails at once with no output
  # (seen once in eight fresh runs); then ctest runs none. That listing is tried once more, and
  # the suite is named as retried.
  if [ ! -s "$junit" ] && grep -q 'Error running test executable' "$log"; then
    echo "$name: RETRIED: ctest could not list a program's tests; the suite runs once more" |
      tee -a "$report"
    retried=$((retried + 1))
    cp "$log" "build/$name-test-first.log"
    run_shown "$log" ctest --preset "$name" -j "$jobs" --output-junit "$junit" \
      --test-output-size-passed 16384 "$@"
    status=$?
  fi
  if [ ! -s "$junit" ]; then
    echo "$name: FAILED: ctest wrote no results (exit code $status, see $log)" >>"$report"
    failed=$((failed + 1))
    return
  fi
  scripts/ctest-report.py "$name" "$log" "$junit" >"build/$name-report.txt"
  head -n -1 "build/$name-report.txt" >>"$report"
  read -r p f s r < <(tail -n 1 "build/$name-report.txt")
  # ctest failing on its own (a program whose tests could not be listed) is a failure too.
  if [ "$status" -ne 0 ] && [ "$f" -eq 0 ]; then
    echo "$name: FAILED: ctest ended with code $status (see $log)" >>"$report"
    f=1
  fi
  echo "$name: $p passed, $f failed, $s skipped"
  passed=$((passed + p))
  failed=$((failed + f))
  skipped=$((skipped + s))
  retried=$((retried + r))
}

for entry in "${suites[@]}"; do
  read -r -a words <<<"$entry"
  build "${words[0]}" && suite "${words[@]}"
done

echo "==="
cat "$report"
# A test that passed only on its second run counts as passed, and is named above.
[ "$retried" -eq 0 ] || echo "$retried of the passed needed a retry (see RETRIED above)"
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
