#!/usr/bin/env bash
# Two whole runs of the Windows program at once, each with a Wine prefix and an X server of its
# own, and their scores side by side: a by-hand comparison, not a test.
# Usage: bench/side_by_side.sh 'SIDE A' 'SIDE B'
#   SIDE: [NAME=VALUE ...] PROGRAM ARGUMENTS, e.g. 'MALLOC_TRIM_THRESHOLD_=4294967295 --graphics
#   direct3d'. A side with --result reads its score from the file (its run takes the phase
#   timers); one without reads it from the results dialog (its run has none).
# Needs the win64 build and its run prefix (scripts/run.sh makes both).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/wine-env.sh
exe=$root/build/win64/app/GLKelvane.exe
auto=$root/build/win64/tests/e2e/kelvane_auto.exe
source_prefix=$root/build/win64/run-prefix
work=$(mktemp -d "$root/build/side-by-side.XXXXXX")
pids=()
finish() {
  local side
  for side in a b; do
    [ -d "$work/$side/prefix" ] && WINEPREFIX=$work/$side/prefix wineserver -k >/dev/null 2>&1
  done
  [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
[ -f "$source_prefix/$KELVANE_PREFIX_MARKER" ] || { echo "no prefix: run scripts/run.sh once" >&2; exit 1; }

# side NAME WORDS: one run; writes its score to $work/NAME/score.
side() {
  local name=$1 words=$2 dir=$work/$1 word
  local environment=() args=()
  mkdir -p "$dir"
  for word in $words; do
    if [ ${#args[@]} -eq 0 ] && [[ "$word" == [A-Z_]*=* ]]; then environment+=("$word"); else args+=("$word"); fi
  done
  cp -a "$source_prefix" "$dir/prefix"
  (
    unset MALLOC_TRIM_THRESHOLD_ MALLOC_MMAP_THRESHOLD_
    wine_env "$dir/prefix"
    start_xvfb "$dir/xvfb.log"
    warm_wine
    # Both runs start together, once both sides are ready.
    touch "$dir/ready"
    while [ ! -e "$work/go" ]; do sleep 0.05; done
    local result=""
    if [[ " ${args[*]} " == *" --result "* ]]; then
      for ((i = 0; i < ${#args[@]}; i++)); do [ "${args[i]}" = --result ] && result=${args[i + 1]}; done
      env "${environment[@]}" wine "$exe" "${args[@]}" </dev/null >"$dir/program.log" 2>&1
      python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["score"])' "$result" >"$dir/score"
    else
      local seconds=100
      for ((i = 0; i < ${#args[@]}; i++)); do [ "${args[i]}" = --seconds ] && seconds=${args[i + 1]}; done
      env "${environment[@]}" wine "$exe" "${args[@]}" </dev/null >"$dir/program.log" 2>&1 &
      local app=$!
      # Looking for the dialog costs the run processor time: look only near its end.
      sleep "$((seconds > 3 ? seconds - 3 : 0))"
      wine "$auto" wait "測定結果" 4000 >/dev/null
      wine "$auto" text "測定結果" 1001 | tr -d '\r' | sed 's/K lines\/sec//' >"$dir/score"
      wine "$auto" click "測定結果" 1 >/dev/null
      wait "$app"
    fi
    wineserver -k >/dev/null 2>&1
    stop_xvfb
  ) &
  pids+=($!)
}

side a "$1"
side b "$2"
while [ ! -e "$work/a/ready" ] || [ ! -e "$work/b/ready" ]; do
  kill -0 "${pids[@]}" 2>/dev/null || { echo "a side failed to get ready" >&2; exit 1; }
  sleep 0.1
done
touch "$work/go"
wait "${pids[@]}"
pids=()
a=$(cat "$work/a/score" 2>/dev/null) b=$(cat "$work/b/score" 2>/dev/null)
echo "A ($1): ${a:-no score}K lines/sec"
echo "B ($2): ${b:-no score}K lines/sec"
[ -n "$a" ] && [ -n "$b" ] && awk -v a="$a" -v b="$b" 'BEGIN { printf "B/A = %.4f\n", b / a }'
