# Shared steps of the tests of our scripts: checks with a verdict, and finding the processes a
# run started by a tag in their environment (every process it starts inherits it), so that only
# this test's processes are looked at, never others' Wine or X servers on the machine.
set -uo pipefail
scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"

# new_tag: a tag no other process on the machine carries.
new_tag() { echo "kelvane-test-$$-$RANDOM$RANDOM"; }

# tagged TAG: the pids and commands of the processes that carry the tag.
tagged() {
  local file pid
  for file in $(grep -lzxF "KELVANE_TEST_TAG=$1" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    { echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" | cut -c1-100)"; } 2>/dev/null
  done
}

# none_left TAG SECONDS: succeeds once no process carries the tag, within the time; else lists
# them.
none_left() {
  local left
  for ((i = 0; i < $2 * 4; i++)); do
    left=$(tagged "$1")
    [ -z "$left" ] && return 0
    sleep 0.25
  done
  echo "still running:"
  echo "$left"
  return 1
}

# wait_for_tagged TAG PATTERN SECONDS: waits until a process with the tag runs a command that
# matches PATTERN.
wait_for_tagged() {
  for ((i = 0; i < $3 * 4; i++)); do
    grep -qE "$2" <<<"$(tagged "$1")" && return 0
    sleep 0.25
  done
  return 1
}
