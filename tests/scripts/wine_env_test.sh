#!/usr/bin/env bash
# Helpers of scripts/wine-env.sh: start_xvfb fails, saying why, when Xvfb is missing or refuses
# to start (and leaves no server behind); a display that does not answer is named in the message
# that tells the user what to do; copy_prefix replaces only a copy of ours and refuses any other
# folder; end_wine ends the Wine of its prefix alone, also beside a prefix whose path differs
# from it in one character where it has a dot, and also when its processes go on starting others
# while they are ended.
source "$(dirname "$0")/lib.sh"
source "$scripts/wine-env.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A PATH with everything but Xvfb.
mkdir "$work/bin"
for tool in mktemp mkfifo rm tail tr cat kill; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done

# Each case: what is wrong, the environment it runs in, Xvfb's arguments, words the message has.
cases=(
  "Xvfb is missing|PATH=$work/bin||Xvfb is not installed"
  "Xvfb refuses its arguments||-screen 0 640x480x99|Xvfb did not start"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r what environment arguments words <<<"$entry"
  tag=$(new_tag)
  message=$(export DISPLAY=:untouched KELVANE_TEST_TAG=$tag ${environment:+"$environment"}
    start_xvfb /dev/null $arguments 2>&1 && echo "started on $DISPLAY"; echo "DISPLAY now $DISPLAY")
  started=no
  grep -q '^started' <<<"$message" && started=yes
  check "$what: start_xvfb fails ('$message')" [ "$started" = no ]
  check "$what: it says why" grep -qF "$words" <<<"$message"
  check "$what: DISPLAY is left as it was" grep -qxF "DISPLAY now :untouched" <<<"$message"
  check "$what: no X server is left" none_left "$tag" 5
done

tag=$(new_tag)
export KELVANE_TEST_TAG=$tag
if start_xvfb "$work/xvfb.log"; then
  check "a started display answers ($DISPLAY)" display_answers
  stop_xvfb
  check "stop_xvfb ends it" none_left "$tag" 5
else
  fail "start_xvfb did not start Xvfb: $(cat "$work/xvfb.log")"
fi
unset KELVANE_TEST_TAG

# A display number no server holds.
for ((number = 300; number < 400; number++)); do
  [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] || break
done
message=$(DISPLAY=:$number display_answers 2>&1)
status=$?
check "a silent display is reported (exit $status)" [ "$status" -ne 0 ]
check "... in words that say what to do ('$message')" [ "$message" = \
  "no X server answers on DISPLAY=:$number; unset DISPLAY to run on a virtual display" ]

# A finished source (its contents do not matter to the copy) and what may lie at the copy's place.
source_prefix=$work/source
mkdir -p "$source_prefix/drive_c"
touch "$source_prefix/$KELVANE_PREFIX_MARKER"
echo registry >"$source_prefix/system.reg"
copies=(
  "nothing there|:|made"
  "a folder of someone else's|mkdir -p \$c && echo precious >\$c/notes.txt|refused"
  "a half-made copy of ours|mkdir -p \$c && touch \$c/$KELVANE_PREFIX_MAKING \$c/stale|made"
  "an out-of-date copy of ours|mkdir -p \$c && touch \$c/.kelvane-ready-1 \$c/stale|made"
)
for entry in "${copies[@]}"; do
  IFS='|' read -r what lay_out outcome <<<"$entry"
  c=$work/copy-${what// /-}
  eval "$lay_out"
  before=$(ls -A "$c" 2>/dev/null)
  copy_prefix "$source_prefix" "$c" 2>"$work/copy.err"
  status=$?
  if [ "$outcome" = made ]; then
    check "$what: a copy is made (exit $status)" prefix_ready "$c"
    check "$what: ... of the source alone" [ "$(ls -A "$c")" = "$(ls -A "$source_prefix")" ]
  else
    check "$what: refused (exit $status: $(cat "$work/copy.err"))" [ "$status" -ne 0 ]
    check "$what: left as it was" [ "$(ls -A "$c")" = "$before" ]
  fi
done
# Two prefixes whose paths a wildcard dot would confuse, each with a Wine server (a server needs
# no more of a prefix than its folder).
mkdir "$work/a.b" "$work/aXb"
tag=$(new_tag)
for prefix in a.b aXb; do
  (export KELVANE_TEST_TAG=$tag-$prefix WINEPREFIX=$work/$prefix
    exec wineserver -f -p >/dev/null 2>&1 </dev/null) &
done
if wait_for_tagged "$tag-a.b" wineserver 10 && wait_for_tagged "$tag-aXb" wineserver 10; then
  end_wine "$work/a.b"
  check "end_wine a.b ends the server of a.b" none_left "$tag-a.b" 10
  sleep 1
  check "... and leaves the one of aXb running" wait_for_tagged "$tag-aXb" wineserver 1
  end_wine "$work/aXb"
  check "end_wine aXb ends that one" none_left "$tag-aXb" 10
else
  fail "no Wine server started in the two prefixes"
  end_wine "$work/a.b"
  end_wine "$work/aXb"
fi

# A Wine process that goes on starting others while it is ended, as a Wine program starts its
# services and a server: what it started after the prefix's processes were looked for must go
# too. The stand-ins are a shell and a sleep under the names of Wine's programs; the shell starts
# one every 2 ms for 20 s.
mkdir "$work/spawning" "$work/fake"
mkfifo "$work/never"
cp "$(command -v bash)" "$work/fake/wine"
cp "$(command -v sleep)" "$work/fake/wineserver"
tag=$(new_tag)
(export KELVANE_TEST_TAG=$tag-spawning WINEPREFIX=$work/spawning
  exec "$work/fake/wine" -c 'exec 3<>"$2"; while ((SECONDS < 20)); do "$1" 60 & read -t 0.002 -u 3
    done' wine "$work/fake/wineserver" "$work/never" >/dev/null 2>&1 </dev/null) &
if wait_for_tagged "$tag-spawning" "wineserver 60" 10; then
  end_wine "$work/spawning"
  left=$(tagged "$tag-spawning" | wc -l)
  check "end_wine ends a prefix's processes that go on starting others ($left left)" \
    [ "$left" -eq 0 ]
else
  fail "the stand-in Wine process did not start"
fi
for pid in $(tagged "$tag-spawning" | cut -d' ' -f1); do kill -KILL "$pid" 2>/dev/null; done
verdict
