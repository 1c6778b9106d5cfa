#!/usr/bin/env bash
# What the program finds out before a run instead of after it: a --result FILE that is a device,
# a pipe or a folder, or that has no room, is refused at once (exit code 2, naming FILE); a name
# of 250 characters is written; --threads and the result file count the processors this process
# may run on, and the file's Windows version is the system's; a display that does not answer is
# said on the standard error stream and in FILE (exit code 3), not left silent.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin before_the_run

# run OUT ERR ARGS...: the program with its output in the files OUT and ERR; sets $exit_code.
run() {
  local stdout=$1 stderr=$2
  shift 2
  wine "$KELVANE_EXE" "$@" </dev/null >"$stdout" 2>"$stderr" &
  app=$!
  wait "$app"
  exit_code=$?
  app=""
}
first_line() { head -n 1 "$1" | tr -d '\r'; }
# result_is FILE STATUS [KEY VALUE]: FILE is a result file of that status, with KEY's value.
result_is() {
  python3 - "$@" <<'EOF'
import json, sys
path, status = sys.argv[1], sys.argv[2]
r = json.load(open(path, encoding="utf-8"))
ok = r["status"] == status
if len(sys.argv) > 3:
    key, value = sys.argv[3], sys.argv[4]
    node = r
    for part in key.split("."):
        node = node[part]
    ok = ok and str(node) == value
sys.exit(not ok)
EOF
}

# Targets that are no file: refused before the run, FILE named, left as they were. The device is
# a node of our own (/dev/null's twin), so that a program that took it for a file would replace
# only that.
mkfifo "$out/pipe"
targets=("$out/pipe" "$out")
if mknod "$out/null" c 1 3 2>/dev/null; then
  targets+=("$out/null")
else
  fail "cannot make a device node to try (mknod needs root)"
fi
for target in "${targets[@]}"; do
  run "$out/stdout.txt" "$out/stderr.txt" --graphics off --seconds 1 --result "$target"
  said=$(first_line "$out/stderr.txt")
  check "--result $target: exit code 2 (got $exit_code)" [ "$exit_code" = 2 ]
  check "--result $target: names it (got '$said')" grep -qF "GLKelvane: --result: $target " <<<"$said"
  check "--result $target: not its temporary file" [ -z "$(grep -F '.tmp-' <<<"$said")" ]
done
[ -e "$out/null" ] && check "the device is still a device" [ -c "$out/null" ]
check "the pipe is still a pipe" [ -p "$out/pipe" ]
rm -f "$out/pipe" "$out/null"

# No room for the result (a file size limit below its size; the prefix's server runs without):
# refused before the run, naming FILE.
file=$out/no-room.json
(
  trap '' XFSZ
  ulimit -f 8
  exec wine "$KELVANE_EXE" --graphics off --seconds 1 --result "$file" </dev/null \
    >"$out/stdout.txt" 2>"$out/stderr.txt"
)
exit_code=$?
said=$(first_line "$out/stderr.txt")
check "no room: exit code 2 (got $exit_code)" [ "$exit_code" = 2 ]
check "no room: says FILE cannot be written (got '$said')" \
  grep -qF "GLKelvane: --result: cannot write $file: " <<<"$said"
check "no room: nothing left beside it" [ -z "$(ls "$out" | grep -F no-room)" ]

# A file name of 250 characters: valid, and written.
mkdir -p "$out/long"
file=$out/long/$(printf 'r%.0s' $(seq 250))
run "$out/stdout.txt" "$out/stderr.txt" --graphics off --seconds 1 --result "$file"
check "a 250-character name: exit code 0 (got $exit_code: $(first_line "$out/stderr.txt"))" \
  [ "$exit_code" = 0 ]
check "a 250-character name: the result is there" result_is "$file" ok
check "a 250-character name: nothing else is left" [ "$(ls "$out/long" | wc -l)" = 1 ]

# One count of processors: with the affinity narrowed to one, --threads 2 is refused with that
# count, and a run's record says 1.
cpu=$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')
taskset -c "$cpu" wine "$KELVANE_EXE" --threads 2 --graphics off --seconds 1 </dev/null \
  >"$out/stdout.txt" 2>"$out/stderr.txt"
exit_code=$?
said=$(first_line "$out/stderr.txt")
check "one processor: --threads 2 refused (exit code $exit_code, '$said')" \
  grep -qF "GLKelvane: --threads 2 is out of range: 1 to 1 on this machine" <<<"$said"
file=$out/one-processor.json
taskset -c "$cpu" wine "$KELVANE_EXE" --graphics off --seconds 1 --result "$file" </dev/null \
  >"$out/stdout.txt" 2>"$out/stderr.txt"
exit_code=$?
check "one processor: a run (exit code $exit_code)" [ "$exit_code" = 0 ]
check "one processor: the record says 1 logical processor" \
  result_is "$file" ok machine.logicalProcessors 1
# The record's Windows version is what the system of this prefix reports itself.
system=$(wine cmd /c ver </dev/null 2>/dev/null | tr -d '\r' | grep -o '[0-9]\+\.[0-9]\+\.[0-9]\+')
check "the record's Windows version is the system's (ver says '$system')" \
  result_is "$file" ok machine.windows "${system:-none}"

# A display that does not answer: a display number no server has.
dead=200
while [ -e "/tmp/.X11-unix/X$dead" ] || [ -e "/tmp/.X$dead-lock" ]; do dead=$((dead + 1)); done
file=$out/dead-display.json
DISPLAY=:$dead run "$out/stdout.txt" "$out/stderr.txt" --graphics off --seconds 1 --result "$file"
said=$(first_line "$out/stderr.txt")
check "a dead display: exit code 3 (got $exit_code)" [ "$exit_code" = 3 ]
check "a dead display: says so (got '$said')" \
  grep -qF "GLKelvane: cannot create the main window" <<<"$said"
check "a dead display: the message in FILE" python3 -c '
import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
sys.exit(not (r["status"] == "error" and "GLKelvane: " + r["error"] == sys.argv[2]))' "$file" "$said"
e2e_end
