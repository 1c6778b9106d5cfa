#!/usr/bin/env bash
# The step benchmark of the 64-bit build and of the 32-bit one (portable step on the x87 unit)
# taking turns in one run, each step on one thread, then the 32-bit build's 3DNow! step on an
# emulated Athlon without SSE; prints each step's time and its speed against the portable step of
# the same build.
# Usage: bench/step_bench_32_64.sh [ROUNDS]   (results in build/step-bench-32-64/)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
for preset in linux linux32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target step_bench >/dev/null
done
out=build/step-bench-32-64
rm -rf "$out"
mkdir -p "$out"
for ((round = 1; round <= rounds; round++)); do
  for bits in 64 32; do
    dir=linux
    [ "$bits" = 32 ] && dir=linux32
    echo "round $round of $rounds: $bits-bit" >&2
    "build/$dir/bench/step_bench" --benchmark_filter='/threads:1/' \
      --benchmark_out="$out/$bits-$round.json" --benchmark_out_format=json >/dev/null
  done
done
echo "3DNow! on the emulated Athlon" >&2
qemu-i386 -cpu athlon,-sse,-sse2 build/linux32/bench/step_bench \
  --benchmark_filter='(StepReference|StepThreeDNow)/threads:1/' --benchmark_out="$out/32-athlon.json" \
  --benchmark_out_format=json >/dev/null
python3 bench/step_bench_32_64.py "$out"
