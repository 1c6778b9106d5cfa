# Shared by the scripts that run Wine: its environment, a virtual display of our own, and a warm
# server. Source it, then call the functions.

# Present in a prefix that scripts/wine-prefix.sh has finished (and in copies of it).
KELVANE_PREFIX_MARKER=.kelvane-ready-3

# wine_env PREFIX: Japanese arguments and registry names survive only under a UTF-8 locale.
wine_env() {
  export LANG=C.UTF-8 WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  wine64_loader
}

# With the 32-bit Wine installed too, Debian's `wine` starts a 64-bit program in a second process
# (through start.exe), so the pid a script holds would not be the program's: a 64-bit prefix runs
# `wine` as the 64-bit loader itself (scripts/wine64-loader/wine).
wine64_loader() {
  local bin
  bin=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wine64-loader
  [ "$WINEARCH" = win64 ] && [ -x /usr/lib/wine/wine64 ] || return 0
  export WINELOADER=/usr/lib/wine/wine64
  case ":$PATH:" in
    *":$bin:"*) ;;
    *) export PATH="$bin:$PATH" ;;
  esac
}

# start_xvfb LOG [XVFB ARGS...]: an X server on a display it picks itself (1024x768x24 unless
# told otherwise); exports DISPLAY and sets xvfb_pid.
start_xvfb() {
  local log=$1 fifo number
  shift
  local args=("$@")
  [ ${#args[@]} -gt 0 ] || args=(-screen 0 1024x768x24)
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 "${args[@]}" -nolisten tcp 3>"$fifo" >"$log" 2>&1 &
  xvfb_pid=$!
  read -r number <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$number"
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

# warm_wine: keep a server up, so that each launch is quick, and start Wine's services now,
# detached from our pipes: started by a test, they would hold its output pipe open and ctest
# would wait for them.
warm_wine() {
  wineserver -p >/dev/null 2>&1
  wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
}
