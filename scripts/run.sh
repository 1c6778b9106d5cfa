#!/usr/bin/env bash
# Builds the benchmark and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" --target step_bench >/dev/null
build/linux/bench/step_bench
