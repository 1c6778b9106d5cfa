#!/usr/bin/env bash
# Runs chosen on the command line. A mistaken command line ends at once, before any window, with
# exit code 2 and one line plus the usage on the standard error stream (a file, a pipe or a
# terminal); --help prints the usage. A run with --result shows no dialog, writes a result file
# that agrees with the run, and exits 0; ended early it writes none and exits 1. Killed at random
# moments, a run leaves its result file whole or absent.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin unattended
here=$(dirname "$0")

# unattended OUT ERR ARGS...: runs the program with its output in the files OUT and ERR, looking
# for its windows while it runs. Sets $exit_code, $took and $seen (the titles it saw).
unattended() {
  local stdout=$1 stderr=$2 since title
  shift 2
  since=$(date +%s.%N)
  wine "$KELVANE_EXE" "$@" </dev/null >"$stdout" 2>"$stderr" &
  app=$!
  seen=""
  while alive; do
    for title in "$MAIN_TITLE" "$OPTIONS_TITLE" "$RESULT_TITLE" "$BOX_TITLE"; do
      [[ "$seen" == *"[$title]"* ]] && continue
      auto exists "$title" && seen+="[$title]"
    done
  done
  wait "$app"
  exit_code=$?
  app=""
  took=$(calc "$(date +%s.%N) - $since")
}

# The threads a run may take: the processors this process may run on, at most 50.
most_threads=$(nproc)
[ "$most_threads" -le 50 ] || most_threads=50
over=$((most_threads + 1))
split=$((most_threads < 4 ? most_threads : 4))
# Mistakes: the message names what is wrong. (This processor has no 3DNow!.)
mistakes=(
  "--bogus|unknown switch '--bogus'"
  "--seconds 0|--seconds 0 is out of range: a run lasts 1 to 3600 seconds"
  "--graphics vulkan|--graphics vulkan: choose opengl, direct3d or off"
  "--physics 3dnow|--physics 3dnow: this processor has no 3DNow!"
  "--physics off --graphics off|--physics off and --graphics off leave nothing to run"
  "--threads 0|--threads 0 is out of range: 1 to $most_threads on this machine"
  "--threads $over --physics sse|--threads $over is out of range: 1 to $most_threads on this"
  "--result $out/no-such-folder/r.json --physics sse|--result: cannot create"
)
for mistake in "${mistakes[@]}"; do
  args=${mistake%%|*} says=${mistake#*|}
  # shellcheck disable=SC2086
  unattended "$out/stdout.txt" "$out/stderr.txt" $args
  first=$(head -n 1 "$out/stderr.txt" | tr -d '\r')
  check "$args: exit code 2 (got $exit_code after $took s)" [ "$exit_code" = 2 ]
  check "$args: says '$says' (got '$first')" grep -qF "GLKelvane: $says" <<<"$first"
  check "$args: then the usage" grep -q '^Usage: GLKelvane.exe ' "$out/stderr.txt"
  check "$args: nothing on the standard output" [ ! -s "$out/stdout.txt" ]
  check "$args: no window (saw '$seen')" [ -z "$seen" ]
done
check "the result file's place was not left with a file" [ ! -e "$out/no-such-folder" ]

# The error reaches a pipe and a terminal too.
piped=$(wine "$KELVANE_EXE" --bogus 2>&1 </dev/null | cat)
check "through a pipe: '$(head -n 1 <<<"$piped")'" grep -qF "GLKelvane: unknown switch" <<<"$piped"
terminal=$(script -qec "wine '$KELVANE_EXE' --bogus" /dev/null </dev/null | tr -d '\r')
check "in a terminal: the message and exit code 2" \
  grep -qF "GLKelvane: unknown switch" <<<"$terminal"

unattended "$out/stdout.txt" "$out/stderr.txt" --help
check "--help: exit code 0 (got $exit_code)" [ "$exit_code" = 0 ]
check "--help: the usage on the standard output" grep -q '^Usage: GLKelvane.exe ' "$out/stdout.txt"
said=$(head -c 400 "$out/stderr.txt" | tr -d '\r')
check "--help: nothing on the standard error stream (got '$said')" [ ! -s "$out/stderr.txt" ]

# Done runs, one a back-end, with and without the allocator's settings, one with its step split
# over up to four threads (the AVX2 step where the processor has it): the file against the run.
wide=sse
grep -qw avx2 /proc/cpuinfo && grep -qw fma /proc/cpuinfo && wide=avx2
runs=(
  "sse opengl 4 1 MALLOC_TRIM_THRESHOLD_=4294967295 MALLOC_MMAP_THRESHOLD_=33554432"
  "c direct3d 3 1 MALLOC_TRIM_THRESHOLD_= MALLOC_MMAP_THRESHOLD_="
  "sse off 2 1 MALLOC_TRIM_THRESHOLD_= MALLOC_MMAP_THRESHOLD_="
  "$wide off 2 $split MALLOC_TRIM_THRESHOLD_= MALLOC_MMAP_THRESHOLD_="
)
for run in "${runs[@]}"; do
  read -r physics graphics seconds threads trim mmap <<<"$run"
  file=$out/result-$physics-$graphics-$threads.json
  label="$physics/$graphics on $threads threads"
  (
    unset MALLOC_TRIM_THRESHOLD_ MALLOC_MMAP_THRESHOLD_
    [ -n "${trim#*=}" ] && export "$trim" "$mmap"
    unattended "$out/stdout.txt" "$out/stderr.txt" \
      --physics "$physics" --graphics "$graphics" --seconds "$seconds" --threads "$threads" \
      --result "$file"
    echo "$exit_code $took $seen" >"$out/outcome"
  )
  read -r exit_code took seen <"$out/outcome"
  said=$(head -c 400 "$out/stderr.txt" | tr -d '\r')
  check "$label run: exit code 0 after $took s (got $exit_code; it said '$said')" \
    [ "$exit_code" = 0 ]
  check "$label run: nothing on the standard error stream (got '$said')" [ ! -s "$out/stderr.txt" ]
  if [ "$graphics" = off ]; then
    check "$label run: no window but the main one (saw '${seen:-nothing}')" \
      [ -z "${seen//"[$MAIN_TITLE]"/}" ]
  else
    check "$label run: the main window and no dialog (saw '$seen')" [ "$seen" = "[$MAIN_TITLE]" ]
  fi
  check "$label run: no temporary file left" \
    [ -z "$(find "$out" -maxdepth 1 -name 'result-*.tmp-*')" ]
  while IFS= read -r line; do
    echo "$label run: $line"
    [[ "$line" == FAILED:* ]] && failures=$((failures + 1))
  done < <(python3 "$here/check_result.py" "$file" "$physics" "$graphics" "$seconds" "$threads" \
             "$trim" "$mmap")
done

# Ended early by the user: no file, exit code 1, and a line that says so.
file=$out/result-ended.json
wine "$KELVANE_EXE" --physics sse --graphics off --seconds 60 --result "$file" \
  </dev/null >"$out/stdout.txt" 2>"$out/stderr.txt" &
app=$!
if auto wait "$MAIN_TITLE" 30; then
  sleep 1
  auto key "$MAIN_TITLE" Escape
  if await_exit 10; then
    check "ended with Esc: exit code 1 (got $exit_code)" [ "$exit_code" = 1 ]
  else
    fail "ended with Esc: the program did not end"
  fi
  check "ended with Esc: no result file" [ ! -e "$file" ]
  check "ended with Esc: says so" grep -q "no result was written" "$out/stderr.txt"
else
  fail "ended with Esc: no main window"
fi

# Killed at random moments around its end: the file is absent or whole, never part of one.
file=$out/result-killed.json
absent=0 whole=0
for round in $(seq 1 12); do
  rm -f "$file"
  wine "$KELVANE_EXE" --physics sse --graphics off --seconds 1 --result "$file" \
    </dev/null >/dev/null 2>&1 &
  app=$!
  sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.3f", 0.8 + 1.6 * r / 32767 }')"
  kill -9 "$app"
  wait "$app"
  app=""
  if [ ! -e "$file" ]; then
    absent=$((absent + 1))
  elif python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1]))["status"] != "ok")' \
      "$file" 2>/dev/null; then
    whole=$((whole + 1))
  else
    fail "killed in round $round: a partial result file ($(wc -c <"$file") bytes)"
  fi
done
note "killed 12 runs: $absent left no file, $whole a whole one"
check "no killed run left a partial file ($absent absent, $whole whole)" [ $((absent + whole)) = 12 ]

e2e_end
