# Shared by the scripts users start (run.sh, matrix.sh): the one-run lock. Source it after
# wine-env.sh; the caller defines `say`.

# run_lock FILE: one benchmark run at a time: two at once would share the Wine prefix and each
# other's processor. Holds the lock on descriptor 9 of this shell, which the caller passes on to
# its guard's watcher (guard_begin) and closes for everything else it starts (`9>&-`): a program
# that kept it would outlive a killed run and block every later one. A lock still held when the
# run that took it and its watcher are gone (only what they left behind holds it) is taken
# over: those leftovers are ended, saying so.
run_lock() {
  local lock=$1 waited=0 taken=0
  mkdir -p "$(dirname "$lock")"
  while :; do
    # Appending keeps the owner's record until we hold the lock.
    exec 9>>"$lock"
    flock -n 9 && break
    # Looked at without the descriptor, so that none of our own subshells counts as a holder.
    exec 9>&-
    if run_lock_orphaned "$lock"; then
      # Once: leftovers we may not end are waited for like a run.
      [ "$taken" = 0 ] && run_lock_take_over "$lock"
      taken=1
    elif [ "$waited" = 0 ]; then
      run_lock_say_why "$lock"
      waited=1
    fi
    exec 9>>"$lock"
    flock -w 1 9 && break
    exec 9>&-
  done
  echo "$$ $(process_start $$)" >"$lock"
}

# run_lock_say_why FILE: whom we wait for.
run_lock_say_why() {
  local owner start
  read -r owner start <"$1" 2>/dev/null
  if [ -n "${owner:-}" ] && [ "$(process_start "$owner")" != "${start:-}" ]; then
    say "the run that held $1 (pid $owner) is gone; waiting while what it left is ended"
  else
    say "waiting for the other run to end (pid ${owner:-unknown} holds $1)"
  fi
}

# run_lock_holders FILE: the processes that hold FILE open.
run_lock_holders() {
  local target
  target=$(realpath "$1") || return 0
  find /proc/[0-9]*/fd -maxdepth 1 -type l -printf '%h\t%l\n' 2>/dev/null |
    awk -F'\t' -v target="$target" '$2 == target { split($1, path, "/"); print path[3] }' |
    sort -un
}

# run_lock_orphaned FILE: succeeds if the run recorded in FILE is gone and neither a watcher nor
# a run script (one that has just taken the lock, before writing its record) holds it.
run_lock_orphaned() {
  local owner start pid
  read -r owner start <"$1" 2>/dev/null
  [ -n "${owner:-}" ] && [ "$(process_start "$owner")" = "${start:-}" ] && return 1
  # A run's watcher holds it while it ends what the run left.
  for pid in $(run_lock_holders "$1"); do
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null |
      grep -qE '(run|matrix|guard-watch)\.sh( |$)' && return 1
  done
  return 0
}

# run_lock_take_over FILE: ends the leftovers that hold FILE.
run_lock_take_over() {
  local owner pids pid names=()
  read -r owner _ <"$1" 2>/dev/null
  pids=$(run_lock_holders "$1")
  for pid in $pids; do
    names+=("$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-60)")
  done
  say "the run that held $1 (pid ${owner:-unknown}) is gone; ending what it left" \
    "running, which still holds the lock: $(IFS=,; echo "${names[*]:-nothing}")"
  # shellcheck disable=SC2086
  [ -n "$pids" ] && kill $pids 2>/dev/null
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    [ -z "$(run_lock_holders "$1")" ] && return 0
    sleep 0.2
  done
  pids=$(run_lock_holders "$1")
  # shellcheck disable=SC2086
  [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
  return 0
}
