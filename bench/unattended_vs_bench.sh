#!/usr/bin/env bash
# Steps per second of physics-only unattended runs of the Windows program against the step
# benchmark's figure for the same step and threads, taken in turns (benchmark, run, benchmark)
# so that both see the same load on a shared machine: a by-hand comparison, not a test.
# Usage: bench/unattended_vs_bench.sh [SECONDS] [PHYSICS:THREADS ...]
#   defaults: 10 s a run; sse:1 avx2:1 sse:4 avx2:4
# Needs the linux and win64 builds; runs in a Wine prefix and X server of its own.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
shift || true
configs=("$@")
[ ${#configs[@]} -gt 0 ] || configs=(sse:1 avx2:1 sse:4 avx2:4)
bench=build/linux/bench/step_bench
exe=build/win64/app/GLKelvane.exe
[ -x "$bench" ] && [ -f "$exe" ] || { echo "build the linux and win64 presets first" >&2; exit 1; }
work=$(mktemp -d "$PWD/build/unattended-vs-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

cat >"$work/measure.sh" <<'EOF'
#!/usr/bin/env bash
# Inside the Wine environment: SECONDS BENCH EXE WORK CONFIG...
seconds=$1 bench=$2 exe=$3 work=$4
shift 4
name() { case $1 in c) echo StepReference ;; 3dnow) echo StepThreeDNow ;; sse) echo StepSse ;; avx2) echo StepAvx2 ;; esac; }
bench_rate() {  # PHYSICS THREADS: the benchmark's steps per second
  "$bench" --benchmark_filter="^BM_$(name "$1")/threads:$2/round:" --rounds=3 \
    --benchmark_out="$work/bench.json" --benchmark_out_format=json >/dev/null 2>&1
  python3 -c 'import json, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
print(sum(b["steps_per_s"] for b in runs) / len(runs))' "$work/bench.json"
}
printf '%-6s %7s %12s %12s %12s %7s\n' step threads bench-before run bench-after run/bench
for config in "$@"; do
  physics=${config%%:*} threads=${config##*:}
  before=$(bench_rate "$physics" "$threads")
  result=$work/$physics-$threads.json
  wine "$exe" --physics "$physics" --graphics off --seconds "$seconds" --threads "$threads" \
    --result "$(winepath -w "$result")" </dev/null >"$work/run.log" 2>&1
  run=$(python3 -c 'import json, sys; r = json.load(open(sys.argv[1])); print(r["steps"] / r["elapsedSeconds"])' "$result")
  after=$(bench_rate "$physics" "$threads")
  awk -v p="$physics" -v t="$threads" -v b="$before" -v r="$run" -v a="$after" \
    'BEGIN { printf "%-6s %7d %12.0f %12.0f %12.0f %6.0f%%\n", p, t, b, r, a, 100 * r / ((b + a) / 2) }'
done
EOF
chmod +x "$work/measure.sh"
uptime
scripts/test-env.sh build/win64/wineprefix "$work/measure.sh" "$seconds" "$PWD/$bench" "$PWD/$exe" \
  "$work" "${configs[@]}"
