#!/usr/bin/env python3
"""Checks a result file against the run that made it; prints one "ok:" or "FAILED:" line a check.
The Windows program's under Wine, or the native Linux program's (its build says which).

Usage: check_result.py FILE PHYSICS GRAPHICS SECONDS THREADS [NAME=VALUE | NAME= ...]
NAME=VALUE: the environment variable the run had; NAME= : it had none.
"""
import json
import os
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
# The run's time is read before the last step's status line, in whole ticks of 1 ms.
slack = 1.0 + 5 * r["phasesMs"]["status"]
check(f"mean step time fits the steps in the time ({step['mean']} ms x {steps}, "
      f"{r['elapsedSeconds']} s and {slack:.3f} ms)",
      step["mean"] * steps <= r["elapsedSeconds"] * 1000 + slack)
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
native = r["program"]["build"].startswith("linux")
linux = m.get("linux") or {}
if native:
    check(f"Linux, not Windows nor Wine ({linux}, {m['windows']}, {m['wine']})",
          m["windows"] is None and m["wine"] is None and bool(linux.get("kernel")))
    drawn_by = {"opengl": "GLX ", "offscreen": "EGL "}.get(graphics)
    check(f"what OpenGL was reached through ({linux.get('openglBinding')})",
          (linux.get("openglBinding") or "").startswith(drawn_by) if drawn_by
          else linux.get("openglBinding") is None)
else:
    check(f"Windows and Wine versions ({m['windows']}, {m['wine']})",
          m["windows"].count(".") == 2 and bool(m["wine"]))
gl, d3d = m["opengl"], m["direct3d"]
if graphics in ("opengl", "offscreen"):
    check(f"the OpenGL strings ({gl})", gl is not None and all(gl.values()) and d3d is None)
elif graphics == "direct3d":
    check(f"the Direct3D device ({d3d})", d3d is not None and d3d["name"] != "" and gl is None)
# The native program without drawing and without a display has no window.
windowless = native and graphics == "off" and linux.get("xServer") is None
check(f"the client size ({m['clientSize']})",
      m["clientSize"] == ([0, 0] if windowless else [350, 327]))
v = r.get("validation") or {}
found = {c.get("check"): c for c in v.get("checks", [])}
said = [(c.get("check"), c.get("result"), c.get("detail")) for c in v.get("checks", [])]
if physics == "off":
    check(f"physics off: the validation is 'not checked' ({v.get('result')}, {said})",
          v.get("result") == "not checked" and not said)
else:
    check(f"the validation is valid ({v.get('result')}: {said})", v.get("result") == "valid")
    replay = found.get("replay", {})
    check(f"the replay compared all {steps} steps bit for bit ({replay})",
          replay.get("result") == "valid" and replay.get("steps") == steps
          and replay.get("differing") == 0)
    known = found.get("knownAnswer", {})
    if physics in ("c", "sse"):
        check(f"the state after step 16 is the known answer ({known})",
              known.get("result") == "valid" and known.get("steps") == 16
              and known.get("got") == known.get("expected") and len(known.get("got", "")) == 16)
    else:
        portable = found.get("portableStep", {})
        check(f"no known answer for a step of the processor's own estimates ({known})",
              known.get("result") == "not checked" and "processor" in known.get("detail", ""))
        check(f"the step agrees with the portable step within its tolerance ({portable})",
              portable.get("result") == "valid"
              and 0 < portable.get("largestDifference", 0) <= portable.get("tolerance", 0))
    check(f"the validation took its time outside the run ({v.get('seconds')} s)",
          0 <= v.get("seconds", -1) < 600)
load = r.get("machineLoad")
if load is None:
    check("the machine's load is recorded", False)
else:
    check(f"the machine's load covers the run ({load['seconds']} s of {r['elapsedSeconds']})",
          abs(load["seconds"] - r["elapsedSeconds"]) < 0.5)
    # The system's times count every processor of the machine, also those outside the
    # process's affinity mask (logicalProcessors counts only the ones it may run on).
    machine = os.cpu_count()
    check(f"its processors are the machine's ({load['processors']:.2f} of {machine})",
          abs(load["processors"] - machine) < 0.5 * machine)
    check(f"this process and the others used some of them ({load['ownProcessors']:.2f}, "
          f"{load['otherProcessors']:.2f}, share {load['otherShare']:.3f})",
          0 < load["ownProcessors"] <= load["processors"] and load["otherProcessors"] >= 0
          and 0 <= load["otherShare"] <= 1)
    steal = load["hostStealShare"]
    check(f"the host's steal time is read ({steal})",
          steal is not None and 0 <= steal <= 1)
    check(f"busy follows its rule ({load['busy']}: {load['busyWhen']})",
          load["busy"] == (load["otherShare"] > 0.10 or steal > 0.02))
for name, value in environment.items():
    got = r["environment"].get(name)
    check(f"{name} recorded as {value or None} ({got})", got == (value or None))
sys.exit(1 if failed else 0)
