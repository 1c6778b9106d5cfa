#!/usr/bin/python3
"""Runs every configuration this processor offers, one after another and each in a process of
its own, then writes the comparison report (see report.py) into the output folder.

Usage: matrix.py --out FOLDER [--seconds S] [--baseline DIR] [--repeat N|auto]
                 [--budget MINUTES] [--config PHYSICS:GRAPHICS]... [--native NATIVE] [--check]
                 -- PROGRAM [ARGS...]
With --repeat each configuration runs N times, round robin (every configuration once, then again),
so that the machine's drift touches them alike; auto repeats until each median is known well
enough (stats.py), or the run cap or the time budget is reached. --config runs only the
configurations given (no probe). --native NATIVE (the native Linux program) runs each
configuration it has right after PROGRAM's, in the same rounds (OpenGL in its window and
offscreen, and no graphics), so that the report sets them side by side. PROGRAM is the unattended program (for instance: wine GLKelvane.exe); each run gets
--physics P --graphics G --seconds S --result FILE, with FILE a name in FOLDER, its working
directory. --check only checks the other arguments (scripts/matrix.sh asks before it starts
anything). Stopped (SIGINT, SIGTERM, SIGHUP), it ends the run under way and writes the report of
the runs that ended, marked incomplete. Exit codes: 0 done and at least one run succeeded, 1 no
run succeeded (or the processor could not be learnt), 2 a bad argument, 128 + the signal when
stopped.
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
import stats  # noqa: E402

GRAPHICS = ["opengl", "direct3d", "off"]
# Physics choices beside the portable one are named after the processor feature they need;
# these are assumed when the program's usage does not list its own.
FEATURE_PHYSICS = ["3dnow", "sse", "avx2"]
PROBE_SECONDS = "1"
# Time a run may take beyond its length (Wine's start, set-up, writing) before it is stopped.
GRACE_SECONDS = 120
USAGE_PHYSICS = re.compile(r"--physics ([a-z0-9]+(?:\|[a-z0-9]+)+)")
# What the user typed: the matrix's own options, as scripts/run.sh takes them.
USER_USAGE = ("usage: scripts/run.sh --matrix [--native] [--seconds S] [--baseline DIR]"
              " [--repeat N|auto] [--budget MINUTES]")
# What the native program runs after each of the Windows program's graphics choices.
NATIVE_GRAPHICS = {"opengl": ["opengl", "offscreen"], "direct3d": [], "off": ["off"]}
# --repeat auto's time budget unless --budget says otherwise.
AUTO_BUDGET_MINUTES = 60


class Stopped(Exception):
    """The matrix was told to stop (Ctrl-C, or a signal to end)."""

    def __init__(self, signum):
        super().__init__(signal.Signals(signum).name)
        self.signum = signum


def stop_on_signals():
    def stop(signum, _frame):
        # Ctrl-C reaches us and scripts/matrix.sh, which passes it on: one stop is enough. The
        # others get a handler that does nothing rather than SIG_IGN: Python complains with a
        # traceback of a signal that arrived before the change and finds itself ignored.
        for other in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(other, lambda *_: None)
        raise Stopped(signum)
    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, stop)


def display_facts():
    """The X display the runs use: its name, depth and whether it has GLX (what decides
    whether Wine's drawing interfaces set up), or None without a display or xdpyinfo."""
    name = os.environ.get("DISPLAY")
    if not name:
        return None
    try:
        done = subprocess.run(["xdpyinfo"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=20)
    except (OSError, subprocess.TimeoutExpired):
        return None
    text = done.stdout.decode("utf-8", "replace")
    depth = re.search(r"depth of root window:\s+(\d+) planes", text)
    extensions = re.search(r"number of extensions:.*?\n((?:\s+.*\n)*)", text)
    if done.returncode != 0 or not depth:
        return None
    return {"name": name, "depth": int(depth.group(1)),
            "glx": bool(extensions and re.search(r"^\s+GLX$", extensions.group(1), re.M))}


def configurations(features, known=None):
    """(physics, graphics) of every run the matrix makes on a processor with these features,
    with a program that knows these physics choices (None: FEATURE_PHYSICS)."""
    simd = FEATURE_PHYSICS if known is None else [p for p in known if p not in ("c", "off")]
    physics = ["c"] + [p for p in simd if p in features] + ["off"]
    return [(p, g) for g in GRAPHICS for p in physics if not (p == "off" and g == "off")]


def with_native(runs):
    """The configurations with the native program's beside them: each native one (its graphics
    marked "-native") right after the Windows program's of the same physics."""
    out = []
    for physics, graphics in runs:
        out.append((physics, graphics))
        out += [(physics, g + "-native") for g in NATIVE_GRAPHICS.get(graphics, [])]
    return out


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
            # A run that said nothing leaves no log, also one that a stop cut short.
            if os.path.getsize(log_path) == 0:
                os.remove(log_path)
    record = {"physics": physics, "graphics": graphics, "exitCode": child.returncode,
              "wallSeconds": round(time.monotonic() - started, 3), "resultFile": None,
              "error": None,
              "log": os.path.basename(log_path) if os.path.exists(log_path) else None}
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


def outcome_text(record, folder, display=None):
    result = None
    if record["resultFile"]:
        with open(os.path.join(folder, record["resultFile"]), encoding="utf-8") as f:
            result = json.load(f)
    ok, error = report.run_outcome(record, result)
    if ok:
        return result.get("scoreText", "done")
    if error.startswith("invalid:"):
        return f"{result.get('scoreText', '')} INVALID: the simulation computed a wrong result"
    english = report.explanation(error, display)
    return "failed: " + error + (f" ({english})" if english else "")


def save_manifest(folder, manifest):
    path = os.path.join(folder, "matrix.json")
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=2, ensure_ascii=False)
        f.write("\n")
    os.replace(path + ".tmp", path)


def learn_processor(program, folder, timeout, say):
    """The probe run's record and what it learnt: the processor's features (None when they
    could not be learnt, which it says) and the physics choices the program knows (None when
    its usage lists none)."""
    say(f"matrix: a {PROBE_SECONDS}-second run to learn what this processor offers")
    probe = run_one(program, "c", "off", PROBE_SECONDS, folder, "probe.json", timeout)
    features = None
    if probe["resultFile"]:
        with open(os.path.join(folder, probe["resultFile"]), encoding="utf-8") as f:
            features = (json.load(f).get("machine") or {}).get("cpuFeatures")
    if features is None:
        log = f" (its output: {os.path.join(folder, probe['log'])})" if probe["log"] else ""
        say("matrix: could not learn the processor's features: "
            + (probe["error"] or "no machine in the result file") + log)
        return probe, None, None
    known = known_physics(program, folder)
    if known is None:
        say("matrix: the program's usage lists no physics choices; assuming "
            + ", ".join(["c"] + FEATURE_PHYSICS + ["off"]))
    return probe, features, known


def valid_score(record, folder):
    """A run's score when it is ok (done, exit code 0, computed right), else None."""
    if not record["resultFile"]:
        return None
    with open(os.path.join(folder, record["resultFile"]), encoding="utf-8") as f:
        result = json.load(f)
    ok, _ = report.run_outcome(record, result)
    return result.get("score") if ok and result.get("score") else None


def repeat_plan(repeat="1", budget=None):
    """matrix.json's "repeat": how many runs each configuration gets and why each ended
    (filled in as the matrix runs)."""
    if repeat == "auto":
        return {"mode": "auto", "min": stats.MIN_RUNS, "max": stats.MAX_RUNS,
                "target": stats.TARGET, "budgetMinutes": budget, "ended": {}}
    return {"mode": "fixed", "runs": int(repeat), "budgetMinutes": budget, "ended": {}}


def run_matrix(program, folder, seconds, baseline=None, say=print, repeat="1", budget=None,
               only=None, native=None):
    """Runs the matrix into folder and writes its report; returns the report's rows, or None
    when the processor's features could not be learnt. Stopped, it writes the report of the
    runs that ended, marked incomplete, and raises Stopped with what it wrote in .rows.
    repeat: "N" or "auto", budget: minutes or None (for auto: AUTO_BUDGET_MINUTES), only: the
    (physics, graphics) to run instead of all that the processor offers (no probe)."""
    if repeat == "auto" and budget is None:
        budget = AUTO_BUDGET_MINUTES
    plan = repeat_plan(repeat, budget)
    os.makedirs(folder, exist_ok=True)
    length = float(seconds)
    timeout = length + GRACE_SECONDS
    manifest = {"started": datetime.datetime.now(datetime.timezone.utc)
                .strftime("%Y-%m-%dT%H:%M:%SZ"),
                "seconds": length, "display": display_facts(), "runs": []}
    # Killed outright, scripts/matrix.sh leaves us to its guard, which ends the run under way
    # (as if it had ended by itself) and then stops us: a run that ends once our parent is gone
    # was cut short by that stop.
    parent = os.getppid()

    def check_parent():
        if os.getppid() != parent:
            raise Stopped(signal.SIGKILL)
    try:
        probe, features, known = None, None, None
        if not only:
            probe, features, known = learn_processor(program, folder, timeout, say)
            check_parent()
            if features is None:
                return None
        runs = [tuple(c) for c in only] if only else configurations(features, known)
        if native:
            runs = with_native(runs)
        times = (" configurations, each until its median is known" if plan["mode"] == "auto"
                 else f" configurations × {plan['runs']} rounds" if plan["runs"] > 1 else " runs")
        say(f"matrix: physics {', '.join(dict.fromkeys(p for p, _ in runs))}"
            f" {'given' if only else 'on this processor'}, {len(runs)}{times}")
        manifest.update(features=features, programPhysics=known, probe=probe,
                        configurations=[list(r) for r in runs], repeat=plan)
        overheads = [max(0.0, probe["wallSeconds"] - float(PROBE_SECONDS))] if probe else []
        auto = plan["mode"] == "auto"
        rounds = plan["max"] if auto else plan["runs"]
        most = rounds * len(runs)
        scores = {c: [] for c in runs}
        made = {c: 0 for c in runs}
        ended = plan["ended"]
        begun = time.monotonic()
        k = 0
        for round_ in range(1, rounds + 1):
            for physics, graphics in runs:
                key = f"{physics}-{graphics}"
                if key in ended:
                    continue
                each = length + (sum(overheads) / len(overheads) if overheads else 0.0)
                if budget is not None and time.monotonic() - begun + each > budget * 60:
                    for c in runs:
                        ended.setdefault(f"{c[0]}-{c[1]}", "budget")
                    break
                k += 1
                left = (most - k + 1) * each
                of = f"at most {most}" if auto else str(most)
                rounds_text = f", round {round_} of {'at most ' if auto else ''}{rounds}" \
                    if rounds > 1 else ""
                mine = graphics.endswith("-native")
                drawn = graphics[:-len("-native")] if mine else graphics
                say(f"matrix: run {k} of {of}: {'native, ' if mine else ''}physics {physics},"
                    f" graphics {drawn}, {report.fmt(length)} s{rounds_text};"
                    f" about {duration_text(left)} left")
                name = f"{key}.json" if rounds == 1 else f"{key}-{round_}.json"
                record = run_one(native if mine else program, physics, drawn, seconds, folder,
                                 name, timeout)
                record["round"] = round_
                if native:
                    record["program"] = "native" if mine else "wine"
                check_parent()
                manifest["runs"].append(record)
                save_manifest(folder, manifest)
                outcome = outcome_text(record, folder, manifest["display"])
                if not outcome.startswith(("failed", "invalid")):
                    overheads.append(max(0.0, record["wallSeconds"] - length))
                say(f"matrix: run {k} of {of}: {outcome}")
                made[physics, graphics] += 1
                score = valid_score(record, folder)
                if score is not None:
                    scores[physics, graphics].append(score)
                if auto:
                    why = stats.auto_state(made[physics, graphics], scores[physics, graphics],
                                           plan["target"], plan["min"], plan["max"])
                    if why:
                        ended[key] = why
            else:
                continue
            break
        if not auto:
            for c in runs:
                ended.setdefault(f"{c[0]}-{c[1]}", "runs")
        save_manifest(folder, manifest)
    except Stopped as stop:
        stop.rows = report_stopped(folder, manifest, baseline, say, plan)
        raise
    return report.write_report(folder, baseline)


def report_stopped(folder, manifest, baseline, say, plan):
    """Marks the folder's record as stopped (how far the matrix came), says so, and writes the
    report of the runs that ended; returns its rows (None when no run ended)."""
    planned = manifest.get("configurations")
    if planned:
        auto = plan["mode"] == "auto"
        most = len(planned) * (plan["max"] if auto else plan["runs"])
        manifest["stopped"] = (f"after {len(manifest['runs'])} of"
                               f" {'at most ' if auto else ''}{most} runs")
    else:
        manifest["stopped"] = "before the first run"
    save_manifest(folder, manifest)
    say(f"matrix: stopped {manifest['stopped']}")
    return report.write_report(folder, baseline) if manifest["runs"] else None


def argument_problem(args):
    """What is wrong with the matrix's arguments, in the user's terms, or None."""
    # ASCII digits only: str.isdigit() also takes "²" and "２", which int() then refuses or reads.
    if not (re.fullmatch(r"[0-9]+", args.seconds) and 1 <= int(args.seconds) <= 3600):
        return f"--seconds wants a whole number from 1 to 3600, not {args.seconds!r}"
    if not (args.repeat == "auto" or (re.fullmatch(r"[0-9]+", args.repeat)
                                      and 1 <= int(args.repeat) <= 100)):
        return f"--repeat wants a whole number from 1 to 100 or auto, not {args.repeat!r}"
    if args.budget is not None and not (re.fullmatch(r"[0-9]+", args.budget)
                                        and 1 <= int(args.budget) <= 10000):
        return f"--budget wants whole minutes from 1 to 10000, not {args.budget!r}"
    for c in args.config or []:
        if not re.fullmatch(r"[a-z0-9]+:[a-z0-9]+", c):
            return f"--config wants PHYSICS:GRAPHICS, not {c!r}"
    if args.baseline:
        problem = report.folder_problem(args.baseline)
        if problem:
            return "--baseline " + problem
    if os.path.isdir(args.out) and os.listdir(args.out):
        return f"--out {args.out}: the folder is not empty"
    return None


def main(argv):
    parser = argparse.ArgumentParser(description="Runs every configuration and reports them.")
    parser.add_argument("--out", required=True, help="the report's folder (made if missing)")
    parser.add_argument("--seconds", default="100", help="each run's length in seconds, 1 to 3600")
    parser.add_argument("--baseline", help="an earlier report folder to compare with")
    parser.add_argument("--repeat", default="1", help="runs of each configuration, or auto")
    parser.add_argument("--budget", help="minutes after which no run starts")
    parser.add_argument("--config", action="append", help="PHYSICS:GRAPHICS to run (repeatable)")
    parser.add_argument("--native", help="the native program, run beside PROGRAM")
    parser.add_argument("--check", action="store_true", help="only check the arguments")
    parser.add_argument("program", nargs="+", help="the program and its first arguments")
    args = parser.parse_args(argv)
    problem = argument_problem(args)
    if problem:
        print(f"matrix: {problem}\n{USER_USAGE}", file=sys.stderr)
        sys.exit(2)
    if args.check:
        return 0
    if args.baseline:
        with open(os.path.join(args.baseline, "matrix.json"), encoding="utf-8") as f:
            earlier = json.load(f).get("seconds")
        if earlier != float(args.seconds):
            print(f"matrix: the baseline's runs lasted {report.fmt(earlier)} s, these will last"
                  f" {args.seconds} s: their scores do not compare", file=sys.stderr)
    stop_on_signals()
    try:
        rows = run_matrix(args.program, args.out, args.seconds, args.baseline,
                          repeat=args.repeat,
                          budget=None if args.budget is None else int(args.budget),
                          only=[tuple(c.split(":")) for c in args.config or []] or None,
                          native=[args.native] if args.native else None)
    except Stopped as stop:
        if stop.rows is not None:
            print_report(stop.rows, args.out, " (incomplete)")
        return 128 + stop.signum
    if rows is None:
        return 1
    print_report(rows, args.out)
    if not any(r["status"] == "ok" for r in rows):
        print("matrix: no run succeeded", file=sys.stderr)
        return 1
    return 0


def print_report(rows, folder, note=""):
    print("\n".join(report.table_lines(rows)))
    print(f"report: {os.path.join(folder, 'report.md')} (chart: report.png, data: results.csv)"
          + note)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
