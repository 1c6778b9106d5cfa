#!/usr/bin/env bash
# A Windows test program that crashes at exit after all its checks passed is run once more by
# scripts/wine-run.sh and listed by scripts/ctest-report.py as a retry with that reason; a failed
# check, a crash before the summary and a program that is no GoogleTest program are never run
# again. Each case is a small program run through wine-run.sh under ctest as in a Windows build
# tree's test run (a stand-in `wine` runs it as a command, so no Wine is needed); it counts its
# runs in a file.
# Usage: exit_crash_retry_test.sh WORK_DIR
source "$(dirname "$0")/lib.sh"
work=$(realpath -m "$1")
rm -rf "$work"
mkdir -p "$work/bin" "$work/build/wine-fixture" "$work/runs"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/wine"
chmod +x "$work/bin/wine"
printf 'export WINEPREFIX=%q WINEARCH=win32 DISPLAY=:0\n' "$work/prefix" \
  >"$work/build/wine-fixture/env"

# A case program: sh -c SCRIPT NAME, with $1 the run number. Its GoogleTest summaries:
passed='echo "[==========] 1 test ran."; echo "[  PASSED  ] 1 test."'
failed='printf "x.cpp:3: Failure\n[  FAILED  ] A.B\n[  PASSED  ] 0 tests.\n[  FAILED  ] 1 test\n"'
crash="crashed at exit after passing (exit code 5)"
# name|what the program does on run $1|its report line without "cases: " (none for a pass)|runs
cases=(
  "passes|$passed; exit 0||1"
  "crashes_once_after_passing|$passed; [ \$1 -gt 1 ] && exit 0; exit 5|RETRIED: $crash, then Passed|2"
  "crashes_after_passing_every_time|$passed; exit 5|FAILED: $crash, then Failed|2"
  "fails_a_check|$failed; exit 1|FAILED: Failed|1"
  "fails_a_check_and_crashes|$failed; exit 5|FAILED: Failed|1"
  "crashes_before_the_summary|echo '[ RUN      ] A.B'; exit 5|FAILED: Failed|1"
  "no_test_program|echo done; exit 3|FAILED: Failed|1"
)
{
  echo "cmake_minimum_required(VERSION 3.25)"
  echo "project(exit_crash_cases NONE)"
  echo "enable_testing()"
  for entry in "${cases[@]}"; do
    IFS='|' read -r name script _ <<<"$entry"
    # Counts this run in the file $2, then behaves as the case says.
    body="n=\$((\$(cat \"\$2\" 2>/dev/null || echo 0) + 1)); echo \$n >\"\$2\"; set -- \$n
$script"
    printf 'add_test(NAME %s COMMAND %s %s win32 sh -c [==[%s]==] %s x "%s")\n' "$name" \
      "$scripts/wine-run.sh" "$work/build" "$body" "$name" "$work/runs/$name"
  done
} >"$work/CMakeLists.txt"
cmake -S "$work" -B "$work/tree" -G Ninja >"$work/configure.log" 2>&1 ||
  { fail "the cases do not configure: $(tail -n 5 "$work/configure.log")"; verdict; }
(cd "$work/tree" && PATH="$work/bin:$PATH" ctest -j4 --repeat after-timeout:2 \
  --output-junit "$work/junit.xml" >"$work/ctest.log" 2>&1)
report=$(python3 "$scripts/ctest-report.py" cases "$work/ctest.log" "$work/junit.xml")
echo "$report"

check "counts: 2 passed, 5 failed, 0 skipped, 1 retried" [ "$(tail -n 1 <<<"$report")" = "2 5 0 1" ]
for entry in "${cases[@]}"; do
  IFS='|' read -r name _ want runs <<<"$entry"
  [ -z "$want" ] || want="cases: ${want%%:*} $name:${want#*:}"
  got=$(grep -E "^cases: [A-Z]+ $name:" <<<"$report")
  check "$name: '${want:-no line}'" [ "$got" = "$want" ]
  check "$name: run $runs time(s)" [ "$(cat "$work/runs/$name" 2>/dev/null)" = "$runs" ]
done
# The first run's output is kept ahead of the retry's.
output=$(python3 -c 'import sys, xml.etree.ElementTree as E
for c in E.parse(sys.argv[1]).getroot().iter("testcase"):
    if c.get("name") == "crashes_once_after_passing": print(c.findtext("system-out"))' \
  "$work/junit.xml")
check "a retried program's output shows both runs" grep -qzE \
  'PASSED  \] 1 test\.\s+wine-run\.sh: crashed [^;]*; running it once more\s+\[=+\] 1 test ran' \
  <<<"$output"
rm -rf "$work"
verdict
