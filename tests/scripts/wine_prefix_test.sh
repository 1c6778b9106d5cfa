#!/usr/bin/env bash
# scripts/wine-prefix.sh deletes only a prefix it began itself: any other folder or file at the
# path is refused and left as it was; a finished prefix is reused untouched; a make interrupted
# by Ctrl-C or SIGTERM leaves no process behind, and the next make redoes the half-made prefix.
# Usage: wine_prefix_test.sh SCRATCH_DIR
source "$(dirname "$0")/lib.sh"
source "$scripts/wine-env.sh"
work=$1
rm -rf "$work"
mkdir -p "$work"

# What is there, with contents, to tell that nothing changed.
snapshot() { (cd "$1" 2>/dev/null && find . -printf '%p %s\n' | sort && cat "$1"/* 2>/dev/null) | md5sum; }

# Paths that are not ours: how each is laid out, before the script is pointed at it.
not_ours=(
  "folder with a file:mkdir -p \$p && echo precious >\$p/notes.txt"
  "folder that looks like a prefix:mkdir -p \$p/drive_c && echo x >\$p/system.reg"
  "a file:echo precious >\$p"
)
for entry in "${not_ours[@]}"; do
  what=${entry%%:*}
  p=$work/${what// /-}
  eval "${entry#*:}"
  before=$(snapshot "$p")
  message=$("$scripts/wine-prefix.sh" "$p" 2>&1)
  status=$?
  check "$what: refused (exit $status)" [ "$status" -ne 0 ]
  check "$what: the message names the path ('$message')" grep -qF "$p" <<<"$message"
  check "$what: left as it was" [ "$(snapshot "$p")" = "$before" ]
done

p=$work/finished
mkdir -p "$p"
touch "$p/$KELVANE_PREFIX_MARKER"
echo mine >"$p/notes.txt"
before=$(snapshot "$p")
check "a finished prefix is taken as it is" "$scripts/wine-prefix.sh" "$p"
check "... and left as it was" [ "$(snapshot "$p")" = "$before" ]

# A make is interrupted once wineboot is at work: as by Ctrl-C (SIGINT to the whole process
# group) and by SIGTERM to the script alone. Each case makes a prefix of its own, and the make
# starts with the signals' default handling, however this test was started (nohup and background
# jobs of a non-interactive shell leave SIGINT ignored, and a script cannot undo that itself).
set -m   # each background job in a process group of its own, as a terminal's foreground job
for signal in INT TERM; do
  p=$work/interrupted-$signal
  tag=$(new_tag)
  KELVANE_TEST_TAG=$tag env --default-signal=INT,TERM,HUP "$scripts/wine-prefix.sh" "$p" \
    >"$work/make-$signal.log" 2>&1 &
  maker=$!
  if ! wait_for_tagged "$tag" 'system32.(wineboot|services)\.exe' 60; then
    fail "$signal: the make never got to wineboot: $(cat "$work/make-$signal.log"); running: $(tagged "$tag")"
    kill -KILL -- -"$maker" 2>/dev/null
    continue
  fi
  sleep 1
  if [ "$signal" = INT ]; then kill -INT -- -"$maker"; else kill -TERM "$maker"; fi
  wait "$maker"
  status=$?
  check "$signal: the make reports the interruption (exit $status)" [ "$status" -ne 0 ]
  check "$signal: nothing it started is left" none_left "$tag" 20
  check "$signal: the half-made prefix is marked as such" test -f "$p/$KELVANE_PREFIX_MAKING"
  check "$signal: ... and not as finished" test ! -f "$p/$KELVANE_PREFIX_MARKER"
  rm -rf "$p"
done
set +m

# A half-made prefix, as an interrupted make leaves it: the next make starts it again.
p=$work/half-made
mkdir -p "$p/drive_c"
touch "$p/$KELVANE_PREFIX_MAKING"
echo stale >"$p/left-over.txt"
tag=$(new_tag)
message=$(KELVANE_TEST_TAG=$tag "$scripts/wine-prefix.sh" "$p" 2>&1)
check "the half-made prefix is made again ($message)" prefix_ready "$p"
check "... from scratch" test ! -e "$p/left-over.txt"
check "... with Wine's registry" test -s "$p/system.reg"
check "... and nothing of the make is left running" none_left "$tag" 20
rm -rf "$work"
verdict
