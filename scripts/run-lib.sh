# Shared by the scripts users start (run.sh, matrix.sh): the one-run lock, and the build and the
# Wine prefix made with a word on what is being done. Source it after wine-env.sh; the caller
# defines `say` and `root` (the tree's root).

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
    elif [ "$waited" -ge 0 ]; then
      # The watcher of a run that has just ended holds it for a second more: no word for that.
      if run_lock_owner_alive "$lock" || [ "$waited" -ge 3 ]; then
        run_lock_say_why "$lock"
        waited=-1
      else
        waited=$((waited + 1))
      fi
    fi
    exec 9>>"$lock"
    flock -w 1 9 && break
    exec 9>&-
  done
  echo "$$ $(process_start $$)" >"$lock"
}

# run_lock_owner_alive FILE: succeeds if the run recorded in FILE still runs (or none is).
run_lock_owner_alive() {
  local owner start
  read -r owner start <"$1" 2>/dev/null
  [ -z "${owner:-}" ] || [ "$(process_start "$owner")" = "${start:-}" ]
}

# run_lock_say_why FILE: whom we wait for.
run_lock_say_why() {
  local owner
  read -r owner _ <"$1" 2>/dev/null
  if run_lock_owner_alive "$1"; then
    say "waiting for the other run to end (pid ${owner:-unknown} holds $1)"
  else
    say "the run that held $1 (pid $owner) is gone; waiting while what it left is ended"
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
  local owner pid
  read -r owner _ <"$1" 2>/dev/null
  [ -n "${owner:-}" ] && run_lock_owner_alive "$1" && return 1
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
  # Nothing holds it any more (the last run's watcher has just ended): nothing to say or end.
  [ -n "$pids" ] || return 0
  for pid in $pids; do
    names+=("$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-60)")
  done
  say "the run that held $1 (pid ${owner:-unknown}) is gone; ending what it left" \
    "running, which still holds the lock: $(IFS=,; echo "${names[*]}")"
  # shellcheck disable=SC2086
  kill $pids 2>/dev/null
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    [ -z "$(run_lock_holders "$1")" ] && return 0
    sleep 0.2
  done
  pids=$(run_lock_holders "$1")
  # shellcheck disable=SC2086
  [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
  return 0
}

# ready_to_run: installs what a run needs (unless KELVANE_PROGRAM stands in for the program) and
# fails, saying so, if a display is set and does not answer.
ready_to_run() {
  [ -n "${KELVANE_PROGRAM:-}" ] || "$root/scripts/install-deps.sh" || return 1
  [ -z "${DISPLAY:-}" ] || display_answers
}

# wine_program BUILD: the Windows program of that build (win64 or win32) under Wine in its
# prefix, in `program`; builds it and makes the prefix unless KELVANE_EXE and KELVANE_WINEPREFIX
# name others.
wine_program() {
  local build=$1
  local exe=${KELVANE_EXE:-$root/build/$build/app/GLKelvane.exe}
  local prefix=${KELVANE_WINEPREFIX:-$root/build/$build/run-prefix}
  [ -n "${KELVANE_EXE:-}" ] || build_program "$build" || return 1
  [ -n "${KELVANE_WINEPREFIX:-}" ] || ready_prefix "$prefix" "$build" || return 1
  wine_env "$prefix" "$build"
  program=(wine "$exe")
}

# build_program BUILD: builds GLKelvane.exe of that build tree (win64 or win32), or glkelvane of
# the linux one, unless it is up to date; a build says what it does and how long it takes, and
# keeps its output in a log.
build_program() {
  local build=$1 log=$root/build/logs/build-$1.log started=$SECONDS target=GLKelvane
  local file=app/GLKelvane.exe
  [ "$build" != linux ] || { target=glkelvane; file=linux/glkelvane; }
  if [ -f "$root/build/$build/build.ninja" ] &&
    cmake --build --preset "$build" --target "$target" -- -n 2>/dev/null | grep -q 'no work to do'; then
    return 0
  fi
  mkdir -p "$root/build/logs"
  if [ -f "$root/build/$build/$file" ]; then
    say "building the $(bits_of "$build") program again (log: $log)"
  else
    say "building the $(bits_of "$build") program (10-30 s the first time; log: $log)"
  fi
  if ! { cmake --preset "$build" && cmake --build --preset "$build" --target "$target"; } \
    >"$log" 2>&1 </dev/null; then
    say "the build failed; the end of its log ($log):"
    tail -n 15 "$log" >&2
    return 1
  fi
  say "built in $((SECONDS - started)) s"
}

# ready_prefix PREFIX BUILD: makes the Wine prefix unless it is made, saying so.
ready_prefix() {
  local prefix=$1 build=$2 log=$root/build/logs/prefix-$2.log started=$SECONDS
  prefix_ready "$prefix" && return 0
  mkdir -p "$root/build/logs"
  say "making the Wine prefix $prefix (once: 15-40 s and 1.3 GB; log: $log)"
  if ! "$root/scripts/wine-prefix.sh" "$prefix" "$build" >"$log" 2>&1 </dev/null; then
    say "the Wine prefix could not be made; the end of its log ($log):"
    tail -n 15 "$log" >&2
    return 1
  fi
  say "made in $((SECONDS - started)) s"
}

bits_of() {
  case $1 in win32) echo 32-bit ;; linux) echo native ;; *) echo 64-bit ;; esac
}
