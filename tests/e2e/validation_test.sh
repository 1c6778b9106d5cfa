#!/usr/bin/env bash
# Every run that writes a result file says whether its simulation computed the right thing: each
# step this build has and this processor offers comes out valid (on one thread and on two, under
# each drawing interface), physics off comes out not checked, and each file records the machine's
# load while the run lasted. A step the processor lacks is refused with exit code 2.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin validation
here=$(dirname "$0")
seconds=2

# run NAME ARGS...: a run with its result in $out/NAME.json; sets $exit_code and $said.
run() {
  local name=$1
  shift
  wine "$KELVANE_EXE" "$@" --seconds "$seconds" --result "$out/$name.json" \
    </dev/null >"$out/$name.stdout" 2>"$out/$name.stderr" &
  app=$!
  if ! await_exit 300; then
    kill -9 "$app" 2>/dev/null
    exit_code=timeout
  fi
  app=""
  said=$(head -c 400 "$out/$name.stderr" | tr -d '\r')
}

# result NAME PHYSICS GRAPHICS THREADS: checks the exit code and the file of run NAME.
result() {
  local name=$1
  check "$name: exit code 0 (got $exit_code after $exit_after s; it said '$said')" \
    [ "$exit_code" = 0 ]
  while IFS= read -r line; do
    echo "$name: $line"
    [[ "$line" == FAILED:* ]] && failures=$((failures + 1))
  done < <(python3 "$here/check_result.py" "$out/$name.json" "$2" "$3" "$seconds" "$4")
}

# Every step this build has, from its usage line; a step the processor lacks is refused.
kinds=$(wine "$KELVANE_EXE" --help </dev/null | tr -d '\r' |
  sed -n 's/.*--physics \([a-z0-9|]*\)\].*/\1/p' | head -n 1 | tr '|' ' ')
check "the usage names the steps ($kinds)" grep -qw sse <<<"$kinds"
offered=""
for kind in $kinds; do
  [ "$kind" = off ] && continue
  run "$kind-off" --physics "$kind" --graphics off
  if [ "$exit_code" = 2 ]; then
    check "$kind, which this processor lacks, is refused (said '$said')" \
      grep -q "this processor has no" <<<"$said"
    continue
  fi
  offered+=" $kind"
  result "$kind-off" "$kind" off 1
done
note "steps this processor offers:$offered"
check "the portable step is offered ($offered)" grep -qw c <<<"$offered"
check "the SSE step is offered ($offered)" grep -qw sse <<<"$offered"

# The workers' split, and the drawing interfaces (Direct3D sets the floating-point unit).
if [ "$(nproc)" -ge 2 ]; then
  run sse-off-2-threads --physics sse --graphics off --threads 2
  result sse-off-2-threads sse off 2
fi
run c-opengl --physics c --graphics opengl
result c-opengl c opengl 1
run sse-direct3d --physics sse --graphics direct3d
result sse-direct3d sse direct3d 1
run off-opengl --physics off --graphics opengl
result off-opengl off opengl 1
e2e_end
