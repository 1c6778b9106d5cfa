#!/usr/bin/env python3
"""Summarises the runs of bench/step_bench_32_64.sh: the median time per step of every step in
each build, its speed against the same build's portable step, and the 32-bit portable step
against the 64-bit one."""
import glob
import json
import os
import re
import statistics
import sys

REFERENCE = "BM_StepReference/threads:1"


def times(paths):
    """Milliseconds per step of each benchmark over the given result files."""
    found = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for b in json.load(f)["benchmarks"]:
                if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
                    continue
                scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
                found.setdefault(re.match(r"[^/]+/threads:\d+", b["name"]).group(0), []).append(b["real_time"] * scale)
    return {name: statistics.median(values) for name, values in found.items()}


def main():
    out = sys.argv[1]
    builds = [("64-bit", times(glob.glob(os.path.join(out, "64-[0-9]*.json")))),
              ("32-bit", times(glob.glob(os.path.join(out, "32-[0-9]*.json")))),
              ("32-bit, emulated Athlon", times([os.path.join(out, "32-athlon.json")]))]
    print(f"{'build':<24} {'step':<30} {'ms/step':>9} {'vs portable':>12}")
    for build, steps in builds:
        reference = steps.get(REFERENCE)
        for name, ms in sorted(steps.items()):
            ratio = f"{reference / ms:.2f}x" if reference and name != REFERENCE else ""
            print(f"{build:<24} {name:<30} {ms:9.3f} {ratio:>12}")
    ref64 = builds[0][1].get(REFERENCE)
    ref32 = builds[1][1].get(REFERENCE)
    if ref64 and ref32:
        print(f"32-bit portable step (x87) takes {ref32 / ref64:.2f}x the time of the 64-bit one")
    print("Times on the emulated Athlon are qemu's, not a processor's: only the ratio of its own "
          "two steps is shown, and it says nothing about a real Athlon either.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
