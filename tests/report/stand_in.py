#!/usr/bin/python3
"""Stands in for the unattended program in the matrix tests: takes its command line, writes a
result file in its format and exits with its codes, without drawing or simulating anything.

The scenario comes from the file named by STAND_IN_SCENARIO (JSON):
  features: the processor features to report; a physics choice named after a missing one is
            refused (exit 2), as the program does
  usage:    what --help prints (default: a usage with c, 3dnow, sse, avx2 and off)
  failing:  {"physics-graphics": message}: a set-up failure (error file, exit 3)
  crashing: ["physics-graphics", ...]: ends with exit code 5 and no result file
  crashing_at_exit: ["physics-graphics", ...]: writes an ok result file, then ends with exit
            code 5 (as a crash while the program closes would)
  hanging:  ["physics-graphics", ...]: sleeps far longer than the run
  real_time: true: each run lasts its length, as the program's do
  paint:    an image that it shows in a window of the X display while it runs, as the
            program's window would
  scores:   {"physics-graphics": [score, ...]}: the score of its first, second, ... run
  invalid:  {"physics-graphics": [n, ...]}: its n-th run (from 1) computed a wrong result
            (validation invalid, exit code 4)
  calls:    a file that gets one line per call: "physics graphics seconds start end"
"""
import json
import os
import re
import subprocess
import sys
import time

STEP_NEEDS = {"3dnow": "3dnow", "sse": "sse", "avx2": "avx2"}
USAGE = "Usage: GLKelvane.exe [--physics c|3dnow|sse|avx2|off] [--graphics opengl|direct3d|off]"


SWITCHES = {"--physics", "--graphics", "--seconds", "--threads", "--result"}


def main(argv):
    with open(os.environ["STAND_IN_SCENARIO"], encoding="utf-8") as f:
        scenario = json.load(f)
    if argv == ["--help"]:
        print(scenario.get("usage", USAGE))
        return 0
    args = dict(zip(argv[::2], argv[1::2]))
    unknown = [a for a in argv[::2] if a not in SWITCHES]
    if unknown or len(argv) % 2:
        print(f"GLKelvane: unknown switch {unknown[0] if unknown else argv[-1]}\n"
              + scenario.get("usage", USAGE), file=sys.stderr)
        return 2
    physics, graphics = args.get("--physics", "c"), args.get("--graphics", "opengl")
    seconds, result = float(args.get("--seconds", "100")), args.get("--result")
    started = time.time()
    key = f"{physics}-{graphics}"
    features = scenario.get("features", [])
    try:
        with open(scenario["calls"], encoding="utf-8") as f:
            nth = 1 + sum(1 for line in f if line.split()[:2] == [physics, graphics])
    except FileNotFoundError:
        nth = 1
    code = run(scenario, key, physics, graphics, seconds, result, features, nth)
    with open(scenario["calls"], "a", encoding="utf-8") as f:
        f.write(f"{physics} {graphics} {args.get('--seconds', '100')} {started:.6f}"
                f" {time.time():.6f}\n")
    return code


def run(scenario, key, physics, graphics, seconds, result, features, nth=1):
    known = re.search(r"--physics ([a-z0-9|]+)", scenario.get("usage", USAGE))
    if known and physics not in known.group(1).split("|"):
        print(f"GLKelvane: --physics {physics}: choose one of {known.group(1)}", file=sys.stderr)
        return 2
    if physics == "off" and graphics == "off":
        print("GLKelvane: physics and graphics cannot both be off", file=sys.stderr)
        return 2
    if physics in STEP_NEEDS and STEP_NEEDS[physics] not in features:
        print(f"GLKelvane: --physics {physics}: this processor lacks it", file=sys.stderr)
        return 2
    if key in scenario.get("hanging", []):
        time.sleep(60)
    window = None
    if scenario.get("paint"):
        window = subprocess.Popen(["display", "-geometry", "+0+0", scenario["paint"]],
                                  stdin=subprocess.DEVNULL)
    if scenario.get("real_time"):
        time.sleep(seconds)
    if window:
        window.terminate()
        window.wait()
    if key in scenario.get("crashing", []):
        return 5
    machine = {"cpuVendor": "GenuineIntel", "cpuBrand": "Stand-in processor",
               "cpuFeatures": features, "cpuFeatureBits": 0, "logicalProcessors": 4,
               "windows": "6.1.7601", "wine": "8.0",
               "opengl": {"vendor": "v", "renderer": "r", "version": "1.1"}
               if graphics == "opengl" else None,
               "direct3d": {"name": "d", "description": "dd"} if graphics == "direct3d" else None,
               "clientSize": [350, 327]}
    data = {"program": {"name": "GLKelvane", "version": "1.1", "build": "win64"},
            "date": "2026-12-18T19:30:05Z",
            "choices": {"physics": physics, "graphics": graphics, "seconds": seconds,
                        "threads": 1},
            "machine": machine, "environment": {}}
    if key in scenario.get("failing", {}):
        data.update(status="error", error=scenario["failing"][key])
        code = 3
    else:
        # Distinct figures per configuration, so that a row taken from the wrong file shows.
        base = 10 + len(key) + 3 * len(physics) + 7 * len(graphics)
        per_second = [base + i for i in range(max(1, int(seconds)))]
        steps = sum(per_second)
        score = round(steps * 100 / seconds, 2)
        if key in scenario.get("scores", {}):
            score = scenario["scores"][key][nth - 1]
        data.update(status="ok", score=score, scoreText=f"{score:g}K lines/sec", steps=steps,
                    elapsedSeconds=seconds, stepsPerSecond=per_second,
                    stepTimeMs={"mean": 1000 / base, "median": 990 / base, "p99": 1500 / base},
                    phasesMs={"simulation": 0.1 * len(physics), "shading": 0.2,
                              "drawing": 0.3 * len(graphics), "present": 0.1, "status": 0.01})
        code = 0
        if nth in scenario.get("invalid", {}).get(key, []):
            data["validation"] = {"result": "invalid"}
            code = 4
        else:
            data["validation"] = {"result": "valid"}
    if result is None:
        return code
    with open(result, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False)
    if key in scenario.get("crashing_at_exit", []):
        return 5
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
