#!/usr/bin/python3
"""Checks a matrix the real program made: every configuration its processor offers and nothing
else, its CSV rows equal its result files, the back-ends expected to fail failed with their
messages and exit code 3, every other run completed, one after another, and the printed output.
Usage: check_matrix.py FOLDER OUTPUT SECONDS --usage HELP_TEXT [--failing opengl,direct3d]
                       [--cause WORDS] [--repeat N]
WORDS: what the failed rows give as the likely cause; N: the runs of each configuration, made
round robin. report.html is checked in headless Chromium (browser_check.py).
Prints one line per check; exit code 1 if any failed.
"""
import argparse
import datetime
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_check  # noqa: E402
import checks  # noqa: E402

MESSAGES = {"opengl": "OpenGLの初期化に失敗しました", "direct3d": "Direct3Dの初期化に失敗しました"}
failures = 0


def check(what, ok, detail=""):
    global failures
    print(("ok: " if ok else "FAILED: ") + what + ("" if ok or not detail else f" ({detail})"))
    failures += 0 if ok else 1


def load(folder, name):
    with open(os.path.join(folder, name), encoding="utf-8") as f:
        return json.load(f)


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("output")
    parser.add_argument("seconds", type=float)
    parser.add_argument("--usage", required=True, help="what the program's --help printed")
    parser.add_argument("--failing", default="")
    parser.add_argument("--cause", default="")
    parser.add_argument("--repeat", type=int, default=1)
    args = parser.parse_args(argv)
    failing = {g for g in args.failing.split(",") if g}
    folder = args.folder

    features = load(folder, "probe.json")["machine"]["cpuFeatures"]
    # The physics choices this build takes, from its own usage; of those, the processor offers
    # the portable step, off, and each step whose feature the probe found.
    with open(args.usage, encoding="utf-8") as f:
        known = re.search(r"--physics ([a-z0-9|]+)", f.read()).group(1).split("|")
    physics = ["c"] + [p for p in known if p not in ("c", "off") and p in features] + ["off"]
    expected = [(p, g) for g in ("opengl", "direct3d", "off") for p in physics
                if (p, g) != ("off", "off")]
    runs = load(folder, "matrix.json")["runs"]
    made = [(r["physics"], r["graphics"]) for r in runs]
    check(f"the runs are the {len(expected)} configurations of physics {physics} (the program"
          f" knows {known}, the processor has {features}), {args.repeat} each",
          sorted(made) == sorted(expected * args.repeat), f"made {made}")
    check("round robin: every configuration once, then again",
          made == made[:len(expected)] * args.repeat
          and [r.get("round", 1) for r in runs]
          == [k for k in range(1, args.repeat + 1) for _ in expected], f"made {made}")
    mismatches = checks.csv_mismatches(folder)
    check("results.csv rows equal the result files", not mismatches, "; ".join(mismatches))

    ok_runs = []
    for run in runs:
        where = f"{run['physics']}-{run['graphics']}"
        result = load(folder, run["resultFile"]) if run["resultFile"] else None
        if result is None:
            check(f"{where}: a result file", False, run["error"])
            continue
        check(f"{where}: the machine's features as the probe found them",
              result["machine"]["cpuFeatures"] == features)
        if run["graphics"] in failing:
            message = MESSAGES[run["graphics"]]
            check(f"{where}: failed at set-up with '{message}' and exit code 3",
                  result["status"] == "error" and result.get("error") == message
                  and run["exitCode"] == 3, f"{result.get('error')!r}, exit {run['exitCode']}")
        else:
            check(f"{where}: completed ({result.get('scoreText')})",
                  result["status"] == "ok" and run["exitCode"] == 0 and result["score"] > 0
                  and sum(result["stepsPerSecond"]) == result["steps"] > 0
                  and result["choices"]["seconds"] == args.seconds,
                  f"status {result['status']}, exit {run['exitCode']}")
            ok_runs.append((where, result))
            # Every step kind this machine offers computes the right thing; physics off
            # checks nothing.
            wanted = "not checked" if run["physics"] == "off" else "valid"
            check(f"{where}: its validation is {wanted}",
                  (result.get("validation") or {}).get("result") == wanted,
                  str(result.get("validation")))
    # Runs side by side would overlap: each completed run starts at least its length after the
    # one before (the start times have whole seconds).
    starts = [(w, datetime.datetime.strptime(r["date"][:19], "%Y-%m-%dT%H:%M:%S")) for w, r in ok_runs]
    for (w1, t1), (w2, t2) in zip(starts, starts[1:]):
        check(f"{w2} started after {w1} ended", (t2 - t1).total_seconds() >= args.seconds - 1,
              f"{t1} then {t2}")

    rows = checks.read_csv(folder)
    explained = {r["physics"] + "-" + r["graphics"]: r["explanation"] for r in rows
                 if r["status"] == "failed"}
    check(f"the failed rows say in English what failed and why ('{args.cause}')",
          all(args.cause in e and "could not be set up" in e for e in explained.values()),
          str(explained))
    empty = [n for n in os.listdir(folder) if n.endswith(".log")
             and os.path.getsize(os.path.join(folder, n)) == 0]
    check("no empty logs", not empty, str(empty))

    with open(args.output, encoding="utf-8") as f:
        output = f.read()
    progress = re.findall(r"^matrix: run (\d+) of (\d+): physics (\S+), graphics (\S+), "
                          r"(\S+) s(?:, round \d+ of \d+)?; about .+ left$", output, re.M)
    check("a progress line per run, in order",
          [(int(k), int(n), p, g) for k, n, p, g, _ in progress]
          == [(k, len(runs), p, g) for k, (p, g) in enumerate(made, 1)], str(progress))
    table = [line for line in output.splitlines() if line.startswith("| ")]
    check("the table printed at the end, a row a configuration",
          len(table) == len(expected) + 1, f"{len(table)} lines")
    summary = checks.read_csv(folder, "summary.csv")
    check("summary.csv: each configuration's runs",
          sorted((r["physics"], r["graphics"], r["runs"]) for r in summary)
          == sorted((p, g, str(args.repeat)) for p, g in expected), str(summary))
    check("report.html in headless Chromium (above)", browser_check.check_folder(folder) == 0)
    check("the report's path printed",
          re.search(rf"^report: {re.escape(os.path.join(folder, 'report.md'))} ", output, re.M)
          is not None)
    with open(os.path.join(folder, "report.png"), "rb") as f:
        check("report.png written", f.read(8) == b"\x89PNG\r\n\x1a\n")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
