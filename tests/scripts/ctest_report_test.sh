#!/usr/bin/env bash
# scripts/ctest-report.py tells apart what ctest lumps together: a run with a test of each kind
# (passed, failed, skipped by GoogleTest's marker or by its exit code, timed out once and then
# passed, timed out twice, not run for a failed fixture, not run for a missing program) must
# come out counted and listed as each really went.
# Usage: ctest_report_test.sh WORK_DIR
source "$(dirname "$0")/lib.sh"
work=$1
rm -rf "$work"
mkdir -p "$work"
cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(report_cases NONE)
enable_testing()
add_test(NAME passes COMMAND true)
add_test(NAME fails COMMAND false)
add_test(NAME skipped_by_marker COMMAND printf "x.cpp:3: Skipped\nno such instructions here\n[  SKIPPED ] A.B (0 ms)\n")
set_tests_properties(skipped_by_marker PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME skipped_by_code COMMAND sh -c "echo no display to draw on; exit 77")
set_tests_properties(skipped_by_code PROPERTIES SKIP_RETURN_CODE 77)
# Hang on their first run only; the second is named as a parameterised GoogleTest case.
add_test(NAME hangs_once COMMAND sh -c "[ -f hung ] && exit 0; touch hung; sleep 30")
add_test(NAME "Cases.HangsOnce/1  # GetParam() = 1"
         COMMAND sh -c "[ -f hung1 ] && exit 0; touch hung1; sleep 30")
add_test(NAME hangs_always COMMAND sleep 30)
set_tests_properties(hangs_once "Cases.HangsOnce/1  # GetParam() = 1" hangs_always PROPERTIES
                     TIMEOUT 2)
add_test(NAME setup_fails COMMAND false)
set_tests_properties(setup_fails PROPERTIES FIXTURES_SETUP broken)
add_test(NAME needs_setup COMMAND true)
set_tests_properties(needs_setup PROPERTIES FIXTURES_REQUIRED broken)
add_test(NAME program_missing COMMAND /nonexistent/program)
CMAKE
cmake -S "$work" -B "$work/build" -G Ninja >/dev/null || { fail "the cases do not configure"; verdict; }
(cd "$work/build" && ctest -j4 --repeat after-timeout:2 --output-junit "$work/junit.xml" \
  >"$work/ctest.log" 2>&1)
report=$(python3 "$scripts/ctest-report.py" cases "$work/ctest.log" "$work/junit.xml")
echo "$report"

check "counts: 3 passed, 5 failed, 2 skipped, 2 retried" [ "$(tail -n 1 <<<"$report")" = "3 5 2 2" ]
# Each test's line, or none for a plain pass.
expected=(
  "fails:cases: FAILED fails: Failed"
  "skipped_by_marker:cases: SKIPPED skipped_by_marker: no such instructions here"
  "skipped_by_code:cases: SKIPPED skipped_by_code: no display to draw on"
  "hangs_once:cases: RETRIED hangs_once: Timeout, then Passed"
  "Cases.HangsOnce/1  # GetParam() = 1:cases: RETRIED Cases.HangsOnce/1  # GetParam() = 1: Timeout, then Passed"
  "hangs_always:cases: FAILED hangs_always: Timeout, then Timeout"
  "setup_fails:cases: FAILED setup_fails: Failed"
  "needs_setup:cases: FAILED needs_setup: not run: Fixture dependency failed"
  "program_missing:cases: FAILED program_missing: not run: Unable to find executable"
  "passes:"
)
for entry in "${expected[@]}"; do
  name=${entry%%:*}
  want=${entry#*:}
  got=$(grep -E "^cases: [A-Z]+ " <<<"$report" | grep -F -- " $name: ")
  check "$name: '${want:-no line}'" [ "$got" = "$want" ]
done
rm -rf "$work"
verdict
