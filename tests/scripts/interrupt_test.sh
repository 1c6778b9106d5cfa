#!/usr/bin/env bash
# A test run stopped half-way leaves nothing running: a ctest run on the Wine fixtures, and a
# command under scripts/test-env.sh, each with a Wine program up on its virtual display, are
# stopped as by Ctrl-C (SIGINT to the whole process group), by SIGTERM and by SIGKILL; then no
# process they started may be left, and the fixture's records are gone.
# Usage: interrupt_test.sh WORK_DIR   (KELVANE_PREFIX, KELVANE_WINEARCH: the build tree's prefix,
# which the scratch tree's prefix is a copy of, gone with the test; ctest sets them)
source "$(dirname "$0")/lib.sh"
source "$scripts/wine-env.sh"
: "${KELVANE_PREFIX:?the prefix to copy}"
arch=${KELVANE_WINEARCH:-win64}
work=$(realpath -m "$1")
tree=$work/ctest-tree
mkdir -p "$tree"
trap 'rm -rf "$tree/wineprefix"' EXIT
copy_prefix "$KELVANE_PREFIX" "$tree/wineprefix" || {
  fail "no copy of the build tree's prefix"
  verdict
}
cat >"$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(interrupted_run NONE)
enable_testing()
include($(realpath "$scripts/../tests/wine_fixtures.cmake"))
kelvane_wine_fixtures($arch)
add_test(NAME WineProgramUp COMMAND $scripts/wine-run.sh \${CMAKE_BINARY_DIR} $arch notepad.exe)
set_tests_properties(WineProgramUp PROPERTIES \${KELVANE_WINE_TEST_PROPERTIES} TIMEOUT 600)
CMAKE
cmake -S "$work" -B "$tree" -G Ninja >"$work/configure.log" 2>&1 || {
  fail "the scratch tree does not configure: $(tail -n 5 "$work/configure.log")"
  verdict
}

# stop_run NAME SIGNAL COMMAND...: starts the run, waits until notepad is up under it, stops it
# with the signal and checks what is left.
stop_run() {
  local name=$1 signal=$2 tag run status
  shift 2
  tag=$(new_tag)
  # With the signals' default handling, however this test was started (nohup and background
  # jobs of a non-interactive shell leave SIGINT ignored, which a script cannot undo itself).
  (cd "$tree" && KELVANE_TEST_TAG=$tag exec env --default-signal=INT,TERM,HUP "$@") \
    >"$work/$name-$signal.log" 2>&1 &
  run=$!
  if ! wait_for_tagged "$tag" 'system32.notepad\.exe' 300; then
    fail "$name, $signal: no Wine program came up: $(tail -n 5 "$work/$name-$signal.log")"
    kill -KILL -- -"$run" 2>/dev/null
    none_left "$tag" 30 >/dev/null
    return
  fi
  case $signal in
    INT) kill -INT -- -"$run" ;;
    *) kill -"$signal" "$run" ;;
  esac
  wait "$run"
  status=$?
  check "$name, $signal: the run ends unfinished (exit $status)" [ "$status" -ne 0 ]
  check "$name, $signal: nothing it started is left" none_left "$tag" 30
  if [ "$name" = ctest ]; then
    check "$name, $signal: the fixture's records are gone" test ! -e "$tree/wine-fixture"
  fi
}

set -m   # each run in a process group of its own, as a terminal's foreground job
for signal in INT TERM KILL; do
  stop_run ctest "$signal" ctest --output-on-failure
done
for signal in INT TERM KILL; do
  stop_run test-env "$signal" "$scripts/test-env.sh" "$tree/wineprefix" wine notepad.exe
done
set +m
verdict
