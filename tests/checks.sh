# Checks that count their failures, and the verdict of a test script that made them. Sourced by
# the test scripts' libraries.
failures=0

note() { echo "[$(date +%T)] $*"; }
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
# check DESCRIPTION COMMAND...: counts a failure unless the command succeeds.
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}
verdict() {
  [ "$failures" -eq 0 ] && { note "all checks passed"; exit 0; }
  note "$failures check(s) failed"
  exit 1
}
