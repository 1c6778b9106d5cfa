#!/usr/bin/env bash
# The message loop's rules under Wine, side by side: a look at the queue before every idle call,
# at most every 10 ms and at most every 100 ms while short idle calls follow each other. Unattended
# runs of the program built with each rule take turns, round by round (the rules' order rotates),
# physics-only with each step kind and with each back-end; then the time a message sent to the
# main window waits, with each rule. A by-hand measurement, not a test.
# Usage: bench/message_loop_bench.sh [SECONDS] [ROUNDS]   (defaults: 5 s a run, 4 rounds)
#   results in build/message-loop-bench/; needs the win64 build (configured with the benchmarks
#   on, which this does) and runs in a Wine prefix and X server of its own.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
rounds=${2:-4}
cmake --preset win64 -DKELVANE_BENCH=ON >/dev/null || exit 1
cmake --build --preset win64 --target GLKelvane_look0 GLKelvane_look10 GLKelvane_look100 \
  message_latency >/dev/null || exit 1
out=build/message-loop-bench
rm -rf "$out"
mkdir -p "$out/bin"
# Copies, so that a build meanwhile leaves the measured programs alone.
cp build/win64/bench/GLKelvane_look{0,10,100}.exe build/win64/bench/message_latency.exe "$out/bin/"

cat >"$out/measure.sh" <<'EOF'
#!/usr/bin/env bash
# Inside the Wine environment: SECONDS ROUNDS BIN OUT
seconds=$1 rounds=$2 bin=$3 out=$4
rules=(0 10 100)
configs=("c off" "sse off" "avx2 off" "sse opengl" "sse direct3d")
for ((round = 0; round < rounds; round++)); do
  for config in "${configs[@]}"; do
    read -r physics graphics <<<"$config"
    for ((k = 0; k < ${#rules[@]}; k++)); do
      rule=${rules[(k + round) % ${#rules[@]}]}
      result=$out/run-$physics-$graphics-$rule-$round.json
      wine "$bin/GLKelvane_look$rule.exe" --physics "$physics" --graphics "$graphics" \
        --seconds "$seconds" --result "$(winepath -w "$result")" </dev/null >"$out/run.log" 2>&1 ||
        echo "run $physics $graphics look $rule failed: $(tail -1 "$out/run.log")" >&2
    done
  done
  echo "round $((round + 1)) of $rounds done" >&2
done
for config in "sse off" "sse opengl"; do
  read -r physics graphics <<<"$config"
  for rule in "${rules[@]}"; do
    wine "$bin/GLKelvane_look$rule.exe" --physics "$physics" --graphics "$graphics" \
      --seconds "$((seconds + 8))" --result "$(winepath -w "$out/latency-run.json")" \
      </dev/null >"$out/run.log" 2>&1 &
    app=$!
    sleep 2
    echo "$physics $graphics $rule $(wine "$bin/message_latency.exe" "GL Kelvane 1.1 3DN SSE" 200)" \
      >>"$out/latency.txt"
    wait "$app"
  done
done
EOF
chmod +x "$out/measure.sh"
uptime
# The C library under Wine's drawing libraries keeps freed memory, as in scripts/run.sh.
export MALLOC_TRIM_THRESHOLD_=${MALLOC_TRIM_THRESHOLD_-4294967295}
export MALLOC_MMAP_THRESHOLD_=${MALLOC_MMAP_THRESHOLD_-33554432}
scripts/test-env.sh build/win64/bench-prefix "$out/measure.sh" "$seconds" "$rounds" \
  "$PWD/$out/bin" "$PWD/$out"
uptime
python3 - "$out" <<'EOF'
import glob, json, os, re, statistics, sys
out = sys.argv[1]
runs = {}
for path in glob.glob(os.path.join(out, "run-*.json")):
    physics, graphics, rule, round_ = re.match(r"run-(\w+)-(\w+)-(\d+)-(\d+)\.json", os.path.basename(path)).groups()
    r = json.load(open(path, encoding="utf-8"))
    if r.get("status") != "ok":
        continue
    runs.setdefault((physics, graphics), {}).setdefault(int(rule), {})[int(round_)] = r["steps"] / r["elapsedSeconds"]
def spread(v, f):
    v = sorted(v)
    return f"{f % statistics.median(v)} [{f % v[0]}-{f % v[-1]}]"
print(f"{'physics graphics':<18} {'look':>5} {'steps/s, median [min-max]':>28} {'against a look every call':>28}")
for (physics, graphics), rules in sorted(runs.items()):
    for rule in sorted(rules):
        ratios = [rules[rule][k] / rules[0][k] for k in rules[rule] if k in rules.get(0, {})]
        against = spread(ratios, "%.3f") if rule != 0 and ratios else ""
        name = "every" if rule == 0 else f"{rule}ms"
        print(f"{physics + ' ' + graphics:<18} {name:>5} {spread(rules[rule].values(), '%.0f'):>28} {against:>28}")
latency = os.path.join(out, "latency.txt")
if os.path.exists(latency):
    print("A message sent to the main window waits (physics graphics look: ...):")
    print(open(latency, encoding="utf-8").read(), end="")
EOF
