# Shared by the scripts that run Wine: its environment, a virtual display of our own, a warm
# server, and a guard that ends what a script started however the script ends. Source it, then
# call the functions (they work the same under set -e).

KELVANE_SCRIPTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Present in a prefix that scripts/wine-prefix.sh has finished (and in copies of it).
KELVANE_PREFIX_MARKER=.kelvane-ready-3
# Written first into a prefix being made, so that only a half-made prefix of ours is ever deleted.
KELVANE_PREFIX_MAKING=.kelvane-being-made
# How long a warm server outlives its last program, if nothing ends it before (seconds).
KELVANE_WARM_SECONDS=30

# wine_env PREFIX [ARCH]: Japanese arguments and registry names survive only under a UTF-8
# locale. ARCH is win64 or win32; without it KELVANE_WINEARCH says, else win64.
wine_env() {
  export LANG=C.UTF-8 WINEPREFIX=$1 WINEARCH=${2:-${KELVANE_WINEARCH:-win64}}
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  wine64_loader
}

# With the 32-bit Wine installed too, Debian's `wine` starts a 64-bit program in a second process
# (through start.exe), so the pid a script holds would not be the program's: a 64-bit prefix runs
# `wine` as the 64-bit loader itself (scripts/wine64-loader/wine).
wine64_loader() {
  local bin
  bin=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wine64-loader
  if [ "$WINEARCH" != win64 ]; then
    # A 32-bit prefix keeps Debian's wine, also when called from a 64-bit prefix's environment.
    [ "${WINELOADER:-}" = /usr/lib/wine/wine64 ] && unset WINELOADER
    PATH=$(sed -e "s#^$bin:##" -e "s#:$bin:#:#g" <<<"$PATH")
    return 0
  fi
  [ -x /usr/lib/wine/wine64 ] || return 0
  export WINELOADER=/usr/lib/wine/wine64
  case ":$PATH:" in
    *":$bin:"*) ;;
    *) export PATH="$bin:$PATH" ;;
  esac
}

# prefix_ready PREFIX: succeeds if the prefix (or a copy of it) was finished.
prefix_ready() {
  [ -f "$1/$KELVANE_PREFIX_MARKER" ] && [ ! -f "$1/$KELVANE_PREFIX_MAKING" ]
}

# prefix_ours DIR: succeeds if our scripts began the prefix (or copy) in DIR: it holds the
# being-made marker or a finished marker of this or an earlier version.
prefix_ours() {
  [ -f "$1/$KELVANE_PREFIX_MAKING" ] || compgen -G "$1/.kelvane-ready-*" >/dev/null
}

# copy_prefix SOURCE COPY: a copy of a finished prefix (a copy of ours that is half-made or out
# of date is made again; any other existing folder is refused and left as it is).
copy_prefix() {
  local -
  set +e
  local source=$1 copy=$2
  if ! prefix_ready "$source"; then
    echo "copy_prefix: $source is not a finished Wine prefix" >&2
    return 1
  fi
  if [ -e "$copy" ]; then
    if [ -d "$copy" ] && prefix_ours "$copy"; then
      rm -rf "$copy"
    else
      echo "copy_prefix: $copy exists and is not a copy made here; it is left as it is" >&2
      return 1
    fi
  fi
  # A server at work on the source saves its registry through temporary files that come and go:
  # one gone while cp reads the folder fails the copy, which is then made again.
  local attempt
  for attempt in 1 2 3; do
    mkdir -p "$copy" && touch "$copy/$KELVANE_PREFIX_MAKING" && cp -a "$source/." "$copy/" &&
      rm -f "$copy/$KELVANE_PREFIX_MAKING" && return 0
    rm -rf "$copy"
    sleep 1
  done
  echo "copy_prefix: cannot copy $source" >&2
  return 1
}

# start_xvfb LOG [XVFB ARGS...]: an X server on a display it picks itself (1024x768x24 unless
# told otherwise); exports DISPLAY and sets xvfb_pid. Fails, saying why, if none starts.
start_xvfb() {
  local -
  set +e
  local log=$1 fifo number own_log=""
  shift
  local args=("$@")
  [ ${#args[@]} -gt 0 ] || args=(-screen 0 1024x768x24)
  if ! command -v Xvfb >/dev/null; then
    echo "start_xvfb: Xvfb is not installed (Debian: xvfb)" >&2
    return 1
  fi
  # Keep Xvfb's complaints to tell why it did not start, even when the caller wants no log.
  if [ "$log" = /dev/null ]; then
    own_log=$(mktemp)
    log=$own_log
  fi
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 "${args[@]}" -nolisten tcp 3>"$fifo" </dev/null >"$log" 2>&1 &
  xvfb_pid=$!
  # Xvfb writes the display's number once it takes connections; nothing if it dies first.
  read -r -t 30 number <"$fifo"
  rm -f "$fifo"
  if ! [[ "$number" =~ ^[0-9]+$ ]]; then
    echo "start_xvfb: Xvfb did not start: $(tail -n 3 "$log" | tr '\n' ' ')" >&2
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
    [ -z "$own_log" ] || rm -f "$own_log"
    return 1
  fi
  [ -z "$own_log" ] || rm -f "$own_log"
  export DISPLAY=":$number"
  guard_pid "$xvfb_pid"
}

# stop_xvfb: ends the server start_xvfb started.
stop_xvfb() {
  [ -n "${xvfb_pid:-}" ] || return 0
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
}

# display_answers: succeeds if an X server answers on $DISPLAY; otherwise says so.
display_answers() {
  if ! command -v xdpyinfo >/dev/null; then
    echo "xdpyinfo is not installed (Debian: x11-utils)" >&2
    return 1
  fi
  timeout 10 xdpyinfo >/dev/null 2>&1 && return 0
  echo "no X server answers on DISPLAY=$DISPLAY; unset DISPLAY to run on a virtual display" >&2
  return 1
}

# warm_wine: keep a server up for a while, so that each launch is quick, and start Wine's
# services now, detached from our pipes: started by a test, they would hold its output pipe open
# and ctest would wait for them. The guard ends the server with the script; should even the
# guard be gone, the server ends on its own once its programs have been gone a while.
warm_wine() {
  local -
  set +e
  guard_prefix "$WINEPREFIX"
  wineserver -p"$KELVANE_WARM_SECONDS" >/dev/null 2>&1
  wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
}

# end_wine PREFIX: ends the Wine server of that prefix and every program it runs.
end_wine() {
  local -
  set +e
  [ -d "$1" ] || return 0
  local round pids
  # A program still starting when the server went may not have heard of it (seen: winedevice.exe
  # left behind), and a Wine process may start another while these are ended: one left over
  # would start a server of its own, for the next run of the prefix to meet with its desktop on
  # a display that is gone. So the prefix's Wine processes are ended until none is left.
  for ((round = 0; round < 50; round++)); do
    WINEPREFIX=$1 wineserver -k >/dev/null 2>&1
    pids=$(wine_processes "$1")
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086
    kill -KILL $pids 2>/dev/null
    sleep 0.1
  done
  echo "end_wine: Wine processes of $1 are still there: $(wine_processes "$1")" >&2
  return 1
}

# wine_processes PREFIX: the Wine loaders, programs and servers whose environment names that
# prefix (the path matched as it is: a dot in it is no wildcard for another prefix's).
wine_processes() {
  local environ pid
  for environ in $(grep -lzxF "WINEPREFIX=$1" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    case $(readlink "/proc/$pid/exe" 2>/dev/null) in
      */wine*-preloader | */wine64 | */wine | */wineserver*) echo "$pid" ;;
    esac
  done
}

# process_start PID: when the process began (clock ticks after boot); tells a process from a
# later one that got its number.
process_start() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  set -- $stat
  echo "${20}"
}

# guard_begin [OWNER_PID] [DIR]: from here on, whatever is recorded with guard_pid, guard_prefix
# and guard_remove is ended once the owner (this shell unless told) is gone, however it ends. The
# shell's traps do it on exit and on INT, TERM and HUP; a watcher outside the shell's process
# tree does it when the owner is killed outright (ctest kills a timed-out test's whole tree with
# SIGKILL). The records live in DIR (a new temporary folder unless told).
guard_begin() {
  local -
  set +e
  local owner=${1:-$$}
  guard_dir=${2:-$(mktemp -d "${TMPDIR:-/tmp}/kelvane-guard.XXXXXX")}
  mkdir -p "$guard_dir"
  : >"$guard_dir/pids"
  : >"$guard_dir/prefixes"
  : >"$guard_dir/remove"
  local start
  start=$(process_start "$owner")
  echo "$owner $start" >"$guard_dir/owner"
  # Started from a subshell that ends at once, the watcher is nobody's child here.
  (setsid bash "$KELVANE_SCRIPTS/guard-watch.sh" "$guard_dir" \
    </dev/null >/dev/null 2>&1 &)
  if [ "$owner" = $$ ]; then
    trap guard_end EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP
  fi
}

# guard_owner_alive DIR: succeeds if the owner of those records is still running.
guard_owner_alive() {
  local owner start
  read -r owner start <"$1/owner" 2>/dev/null || return 1
  [ -n "$start" ] && [ "$(process_start "$owner")" = "$start" ]
}

# guard_pid PID, guard_prefix PREFIX, guard_remove PATH: what the guard ends or deletes.
guard_pid() {
  local -
  set +e
  [ -n "${guard_dir:-}" ] || return 0
  local start
  # One that has ended already needs no ending (and its number may be another's soon).
  start=$(process_start "$1") && [ -n "$start" ] && echo "$1 $start" >>"$guard_dir/pids"
}
guard_prefix() {
  local -
  set +e
  [ -n "${guard_dir:-}" ] || return 0
  grep -qxF "$1" "$guard_dir/prefixes" || echo "$1" >>"$guard_dir/prefixes"
}
guard_remove() {
  local -
  set +e
  [ -n "${guard_dir:-}" ] || return 0
  echo "$1" >>"$guard_dir/remove"
}

# guard_end: ends what was recorded now (the traps call it).
guard_end() {
  [ -n "${guard_dir:-}" ] || return 0
  guard_run_down "$guard_dir"
  guard_dir=""
}

# guard_run_down DIR: ends the programs of each recorded prefix, each recorded process that is
# still the one recorded, deletes what was to go, then the records themselves.
guard_run_down() {
  local -
  set +e
  local dir=$1 pid start prefix path
  [ -d "$dir" ] || return 0
  while read -r prefix; do
    [ -n "$prefix" ] && end_wine "$prefix"
  done <"$dir/prefixes"
  while read -r pid start; do
    [ -n "$start" ] && [ "$(process_start "$pid")" = "$start" ] && kill "$pid" 2>/dev/null
  done <"$dir/pids"
  while read -r pid start; do
    [ -n "$start" ] || continue
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      [ "$(process_start "$pid")" = "$start" ] || break
      sleep 0.2
    done
    [ "$(process_start "$pid")" = "$start" ] || continue
    kill -9 "$pid" 2>/dev/null
    # Gone, not only told: an X server still dying keeps its display for a moment.
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      [ "$(process_start "$pid")" = "$start" ] || break
      sleep 0.1
    done
  done <"$dir/pids"
  while read -r path; do
    [ -n "$path" ] && rm -rf "$path"
  done <"$dir/remove"
  rm -rf "$dir"
}

# keep_freed_memory: the C library under Wine's drawing libraries keeps freed memory instead of
# faulting frame buffers in again every frame, unless KELVANE_MALLOC=default or the environment
# already says; freed_memory_note is what the caller tells the user (empty when left alone).
keep_freed_memory() {
  freed_memory_note=""
  [ "${KELVANE_MALLOC:-}" != default ] || return 0
  export MALLOC_TRIM_THRESHOLD_=${MALLOC_TRIM_THRESHOLD_-4294967295}
  export MALLOC_MMAP_THRESHOLD_=${MALLOC_MMAP_THRESHOLD_-33554432}
  freed_memory_note="the C library keeps freed memory (MALLOC_TRIM_THRESHOLD_=$MALLOC_TRIM_THRESHOLD_"
  freed_memory_note+=" MALLOC_MMAP_THRESHOLD_=$MALLOC_MMAP_THRESHOLD_; KELVANE_MALLOC=default"
  freed_memory_note+=" leaves it alone)"
}
