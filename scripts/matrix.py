#!/usr/bin/python3
"""Runs every configuration this processor offers, one after another and each in a process of
its own, then writes the comparison report (see report.py) into the output folder.

Usage: matrix.py --out FOLDER [--seconds S] [--baseline DIR] -- PROGRAM [ARGS...]
PROGRAM is the unattended program (for instance: wine GLKelvane.exe); each run gets
--physics P --graphics G --seconds S --result FILE, with FILE a name in FOLDER, its working
directory.
"""
import argparse
import datetime
import json
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report  # noqa: E402

GRAPHICS = ["opengl", "direct3d", "off"]
# Physics choices beside the portable one are named after the processor feature they need;
# these are assumed when the program's usage does not list its own.
FEATURE_PHYSICS = ["3dnow", "sse", "avx2"]
PROBE_SECONDS = "1"
# Time a run may take beyond its length (Wine's start, set-up, writing) before it is stopped.
GRACE_SECONDS = 120
USAGE_PHYSICS = re.compile(r"--physics ([a-z0-9]+(?:\|[a-z0-9]+)+)")


def configurations(features, known=None):
    """(physics, graphics) of every run the matrix makes on a processor with these features,
    with a program that knows these physics choices (None: FEATURE_PHYSICS)."""
    simd = FEATURE_PHYSICS if known is None else [p for p in known if p not in ("c", "off")]
    physics = ["c"] + [p for p in simd if p in features] + ["off"]
    return [(p, g) for g in GRAPHICS for p in physics if not (p == "off" and g == "off")]


def known_physics(program, folder):
    """The physics choices the program's usage lists (an older build lacks newer steps), or
    None when its usage says nothing readable about them."""
    try:
        done = subprocess.run(list(program) + ["--help"], cwd=folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    except (OSError, subprocess.TimeoutExpired):
        return None
    match = USAGE_PHYSICS.search(done.stdout.decode("utf-8", "replace"))
    return match.group(1).split("|") if match else None


def first_line(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.strip():
                    return line.strip()
    except OSError:
        pass
    return ""


def run_one(program, physics, graphics, seconds, folder, name, timeout):
    """One run of the program; returns its record for matrix.json."""
    result_path = os.path.join(folder, name)
    log_path = os.path.join(folder, os.path.splitext(name)[0] + ".log")
    if os.path.exists(result_path):
        os.remove(result_path)
    command = list(program) + ["--physics", physics, "--graphics", graphics,
                               "--seconds", seconds, "--result", name]
    started = time.monotonic()
    with open(log_path, "wb") as log:
        child = subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL, stdout=log,
                                 stderr=subprocess.STDOUT, start_new_session=True)
        timed_out = False
        try:
            child.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            timed_out = True
        finally:
            if child.returncode is None:
                os.killpg(child.pid, signal.SIGKILL)
                child.wait()
    record = {"physics": physics, "graphics": graphics, "exitCode": child.returncode,
              "wallSeconds": round(time.monotonic() - started, 3), "resultFile": None,
              "error": None, "log": os.path.basename(log_path)}
    if os.path.exists(result_path):
        try:
            with open(result_path, encoding="utf-8") as f:
                json.load(f)
            record["resultFile"] = name
        except ValueError as e:
            record["error"] = f"unreadable result file: {e}"
    if record["resultFile"] is None and record["error"] is None:
        code = child.returncode
        if timed_out:
            record["error"] = f"did not end within {timeout} s; stopped"
        elif code == 2:
            record["error"] = "refused: " + (first_line(log_path) or "exit code 2")
        elif code is not None and code < 0:
            record["error"] = f"killed by signal {-code}, no result file"
        else:
            record["error"] = f"exit code {code}, no result file"
    return record


def duration_text(seconds):
    seconds = int(round(seconds))
    if seconds >= 3600:
        return f"{seconds // 3600} h {seconds % 3600 // 60:02d} min"
    if seconds >= 60:
        return f"{seconds // 60} min {seconds % 60:02d} s"
    return f"{seconds} s"


def outcome_text(record, folder):
    result = None
    if record["resultFile"]:
        with open(os.path.join(folder, record["resultFile"]), encoding="utf-8") as f:
            result = json.load(f)
    ok, error = report.run_outcome(record, result)
    return result.get("scoreText", "done") if ok else "failed: " + error


def save_manifest(folder, manifest):
    path = os.path.join(folder, "matrix.json")
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=2, ensure_ascii=False)
        f.write("\n")
    os.replace(path + ".tmp", path)


def run_matrix(program, folder, seconds, baseline=None, say=print):
    """Runs the matrix into folder and writes its report; returns the report's rows, or None
    when the processor's features could not be learnt."""
    os.makedirs(folder, exist_ok=True)
    length = float(seconds)
    timeout = length + GRACE_SECONDS
    say(f"matrix: a {PROBE_SECONDS}-second run to learn what this processor offers")
    probe = run_one(program, "c", "off", PROBE_SECONDS, folder, "probe.json", timeout)
    features = None
    if probe["resultFile"]:
        with open(os.path.join(folder, probe["resultFile"]), encoding="utf-8") as f:
            features = (json.load(f).get("machine") or {}).get("cpuFeatures")
    if features is None:
        say("matrix: could not learn the processor's features: "
            + (probe["error"] or "no machine in the result file"))
        return None
    known = known_physics(program, folder)
    if known is None:
        say("matrix: the program's usage lists no physics choices; assuming "
            + ", ".join(["c"] + FEATURE_PHYSICS + ["off"]))
    runs = configurations(features, known)
    say(f"matrix: physics {', '.join(dict.fromkeys(p for p, _ in runs))} on this processor,"
        f" {len(runs)} runs")
    manifest = {"started": datetime.datetime.now(datetime.timezone.utc)
                .strftime("%Y-%m-%dT%H:%M:%SZ"),
                "seconds": length, "features": features, "programPhysics": known,
                "probe": probe, "runs": []}
    overheads = [max(0.0, probe["wallSeconds"] - float(PROBE_SECONDS))]
    for k, (physics, graphics) in enumerate(runs, 1):
        left = (len(runs) - k + 1) * (length + sum(overheads) / len(overheads))
        say(f"matrix: run {k} of {len(runs)}: physics {physics}, graphics {graphics},"
            f" {report.fmt(length)} s; about {duration_text(left)} left")
        record = run_one(program, physics, graphics, seconds, folder,
                         f"{physics}-{graphics}.json", timeout)
        manifest["runs"].append(record)
        save_manifest(folder, manifest)
        outcome = outcome_text(record, folder)
        if not outcome.startswith("failed"):
            overheads.append(max(0.0, record["wallSeconds"] - length))
        say(f"matrix: run {k} of {len(runs)}: {outcome}")
    return report.write_report(folder, baseline)


def main(argv):
    parser = argparse.ArgumentParser(description="Runs every configuration and reports them.")
    parser.add_argument("--out", required=True, help="the report's folder (made if missing)")
    parser.add_argument("--seconds", default="100", help="each run's length in seconds, 1 to 3600")
    parser.add_argument("--baseline", help="an earlier report folder to compare with")
    parser.add_argument("program", nargs="+", help="the program and its first arguments")
    args = parser.parse_args(argv)
    if not (args.seconds.isdigit() and 1 <= int(args.seconds) <= 3600):
        parser.error(f"--seconds wants a whole number from 1 to 3600, not {args.seconds!r}")
    if args.baseline and not os.path.isfile(os.path.join(args.baseline, "matrix.json")):
        parser.error(f"--baseline {args.baseline}: not a report folder (no matrix.json)")
    if args.baseline:
        with open(os.path.join(args.baseline, "matrix.json"), encoding="utf-8") as f:
            earlier = json.load(f).get("seconds")
        if earlier != float(args.seconds):
            print(f"matrix: the baseline's runs lasted {report.fmt(earlier)} s, these will last"
                  f" {args.seconds} s: their scores do not compare", file=sys.stderr)
    if os.path.isdir(args.out) and os.listdir(args.out):
        parser.error(f"--out {args.out}: the folder is not empty")
    rows = run_matrix(args.program, args.out, args.seconds, args.baseline)
    if rows is None:
        return 1
    print("\n".join(report.table_lines(rows)))
    print(f"report: {os.path.join(args.out, 'report.md')} (chart: report.png, data: results.csv)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
