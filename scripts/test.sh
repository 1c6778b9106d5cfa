#!/usr/bin/env bash
# Builds every preset and runs every test: native, under the sanitizers, and the Windows build
# under Wine with a virtual display. Ends with "N passed, N failed"; non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || { echo "0 passed, 1 failed"; exit 1; }
jobs=$(nproc)
passed=0
failed=0

# suite NAME COMMAND...: runs ctest through COMMAND and adds its counts.
suite() {
  local name=$1
  shift
  local log=build/$name-test.log
  echo "=== $name"
  "$@" 2>&1 | tee "$log"
  local summary total bad
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$summary" ]; then
    failed=$((failed + 1))
    echo "$name: no test summary"
    return
  fi
  bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

# build PRESET: configures and builds; a failed build counts as one failure.
build() {
  echo "=== build $1"
  if ! cmake --preset "$1" >"build/$1-configure.log" 2>&1; then
    tail -n 30 "build/$1-configure.log"
  elif ! cmake --build --preset "$1" -j "$jobs" >"build/$1-build.log" 2>&1; then
    grep -E -A6 'error|FAILED' "build/$1-build.log" | head -n 80
  else
    return 0
  fi
  failed=$((failed + 1))
  return 1
}

mkdir -p build
build linux && suite linux ctest --preset linux -j "$jobs"
build asan && suite asan ctest --preset asan -j "$jobs"
# Under load a Wine test program now and then hangs on its way out after its checks are done:
# such a time-out is run once more; a failed check never is.
build win64 && suite win64 scripts/test-env.sh build/win64/wineprefix \
  ctest --preset win64 -j "$jobs" --repeat after-timeout:2

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
