#!/usr/bin/env python3
"""Checks a result file against the run that made it; prints one "ok:" or "FAILED:" line a check.

Usage: check_result.py FILE PHYSICS GRAPHICS SECONDS THREADS [NAME=VALUE | NAME= ...]
NAME=VALUE: the environment variable the run had; NAME= : it had none.
"""
import json
import sys

path, physics, graphics, seconds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
threads = int(sys.argv[5])
environment = dict(arg.split("=", 1) for arg in sys.argv[6:])
failed = 0


def check(what, good):
    global failed
    print(("ok: " if good else "FAILED: ") + what)
    failed += 0 if good else 1


try:
    with open(path, encoding="utf-8") as f:
        r = json.load(f)
except (OSError, ValueError) as e:
    print(f"FAILED: the result file {path} reads as JSON: {e}")
    sys.exit(1)

check(f"status ok ({r.get('status')})", r.get("status") == "ok")
check(f"the choices are the switches ({r.get('choices')})",
      r.get("choices") == {"physics": physics, "graphics": graphics, "seconds": seconds,
                           "threads": threads})
score, text, steps = r["score"], r["scoreText"], r["steps"]
check(f"the score text is the score's ('{text}' for {score})", text == "%gK lines/sec" % score)
expected = steps * 100000.0 / r["elapsedSeconds"] * 0.001
check(f"the score is {steps} steps over {r['elapsedSeconds']} s ({score} against {expected})",
      abs(score - expected) <= 1e-9 * expected)
check(f"the run lasted its {seconds} s ({r['elapsedSeconds']} s)",
      seconds <= r["elapsedSeconds"] < seconds + 1)
per_second = r["stepsPerSecond"]
check(f"one entry a second ({len(per_second)})", len(per_second) == seconds)
check(f"the steps of each second add up to the steps ({sum(per_second)} of {steps})",
      sum(per_second) == steps and steps > 0)
step = r["stepTimeMs"]
check(f"median and 99th percentile in order ({step})",
      0 < step["median"] <= step["p99"] and step["mean"] > 0)
check(f"mean step time fits the steps in the time ({step['mean']} ms x {steps})",
      step["mean"] * steps <= r["elapsedSeconds"] * 1000)
phases = r["phasesMs"]
check(f"the phases add up to no more than the mean step ({sum(phases.values())} of "
      f"{step['mean']} ms)", sum(phases.values()) <= step["mean"])
check(f"every phase that runs took time ({phases})",
      (phases["simulation"] > 0) == (physics != "off")
      and (phases["shading"] > 0) == (graphics != "off")
      and (phases["drawing"] > 0) == (graphics != "off")
      and (phases["present"] > 0) == (graphics != "off")
      and phases["status"] > 0)
m = r["machine"]
check(f"the processor is named ({m['cpuVendor']}, {m['cpuBrand']})",
      len(m["cpuVendor"]) == 12 and m["cpuBrand"] != "")
check(f"the probe's features ({m['cpuFeatures']}, {m['cpuFeatureBits']})",
      "sse" in m["cpuFeatures"] and m["cpuFeatureBits"] & 0x40)
if physics == "avx2":
    check(f"the probe found what the AVX2 step runs on ({m['cpuFeatures']})",
          {"avx2", "fma", "osymmstate"} <= set(m["cpuFeatures"]))
check(f"logical processors ({m['logicalProcessors']})", m["logicalProcessors"] >= 1)
check(f"Windows and Wine versions ({m['windows']}, {m['wine']})",
      m["windows"].count(".") == 2 and bool(m["wine"]))
gl, d3d = m["opengl"], m["direct3d"]
if graphics == "opengl":
    check(f"the OpenGL strings ({gl})", gl is not None and all(gl.values()) and d3d is None)
elif graphics == "direct3d":
    check(f"the Direct3D device ({d3d})", d3d is not None and d3d["name"] != "" and gl is None)
check(f"the client size ({m['clientSize']})", m["clientSize"] == [350, 327])
for name, value in environment.items():
    got = r["environment"].get(name)
    check(f"{name} recorded as {value or None} ({got})", got == (value or None))
sys.exit(1 if failed else 0)
