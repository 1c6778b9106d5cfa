#!/usr/bin/python3
"""A same-machine A/B of two variants: runs A and B alternately (A B A B ...), each through
scripts/run.sh, then reports each side's median and spread and B's verdict against A
(stats.py's rule). A variant is what run.sh takes, as one argument: its switches (--win32, the
program's --physics, --graphics, --threads, ...) and environment settings before them
(KELVANE_MALLOC=default). Each side's runs also make a report folder of their own (A/, B/).

Usage: ab.py --out FOLDER --a=A --b=B [--repeat N] [--seconds S] [--check]
(--a=A with "=": a variant starts with a dash.)
Exit codes: 0 done with at least one valid run on each side, 1 otherwise, 2 a bad argument,
130 stopped (the report of the runs that ended is written).
"""
import argparse
import datetime
import json
import os
import re
import shlex
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import matrix  # noqa: E402
import report  # noqa: E402
import stats  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
USER_USAGE = ("usage: scripts/run.sh --ab 'A SWITCHES' 'B SWITCHES' [--repeat N] [--seconds S]\n"
              "  e.g. scripts/run.sh --ab '--physics sse' '--physics avx2' --repeat 5 --seconds 20\n"
              "       scripts/run.sh --ab '' '--win32' ...   scripts/run.sh --ab '' "
              "'KELVANE_MALLOC=default' ...")
# Switches the A/B sets itself, or that are no single run.
TAKEN = {"--result", "--seconds", "--matrix", "--repeat", "--ab", "--help", "-h", "--baseline",
         "--budget"}
# Time a run may take beyond its length: the first one builds the program and its prefix.
GRACE_SECONDS = 900


def parse_variant(text):
    """(environment, run.sh's leading switches, the program's switches, physics, graphics) of
    a variant, or raises ValueError with what is wrong."""
    env, lead, args = {}, [], []
    words = shlex.split(text)
    while words and re.fullmatch(r"[A-Z_][A-Z0-9_]*=.*", words[0]):
        name, value = words.pop(0).split("=", 1)
        env[name] = value
    for word in words:
        name = word.split("=", 1)[0]
        if name in TAKEN:
            raise ValueError(f"{name} is the A/B's own (or no single run's)")
        if word == "--win32":
            lead.append(word)
        else:
            args.append(word)
    choices = {"--physics": "c", "--graphics": "opengl"}
    for i, word in enumerate(args):
        for switch in choices:
            if word == switch and i + 1 < len(args):
                choices[switch] = args[i + 1]
            elif word.startswith(switch + "="):
                choices[switch] = word.split("=", 1)[1]
    # Always chosen, so that a run on the user's display is unattended too.
    for switch, value in choices.items():
        if not any(w == switch or w.startswith(switch + "=") for w in args):
            args += [switch, value]
    return env, lead, args, choices["--physics"], choices["--graphics"]


def run_one(variant, seconds, folder, name):
    env, lead, args, physics, graphics = variant
    result = os.path.join(folder, name)
    log = os.path.splitext(result)[0] + ".log"
    command = [os.path.join(ROOT, "scripts", "run.sh")] + lead + args + [
        "--seconds", seconds, "--result", result]
    started = time.monotonic()
    with open(log, "wb") as out:
        try:
            code = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.STDOUT, env=dict(os.environ, **env),
                                  timeout=float(seconds) + GRACE_SECONDS).returncode
            error = None
        except subprocess.TimeoutExpired:
            code, error = None, f"did not end within {float(seconds) + GRACE_SECONDS:g} s"
    record = {"physics": physics, "graphics": graphics, "exitCode": code,
              "wallSeconds": round(time.monotonic() - started, 3), "resultFile": None,
              "error": error, "log": os.path.basename(log)}
    if os.path.exists(result):
        try:
            with open(result, encoding="utf-8") as f:
                json.load(f)
            record["resultFile"] = name
        except ValueError as e:
            record["error"] = f"unreadable result file: {e}"
    if record["resultFile"] is None and record["error"] is None:
        record["error"] = f"exit code {code}, no result file (its output: {log})"
    return record


def save(folder, manifest):
    with open(os.path.join(folder, "matrix.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=2, ensure_ascii=False)
        f.write("\n")


def side_scores(folder):
    _, rows = report.load_folder(folder)
    return rows, [r["score"] for r in rows if r["status"] == "ok" and r["score"]]


def write_ab_report(out, texts, seconds, stopped=None):
    """Each side's report folder, then ab.md and the lines printed; returns (lines, compare)."""
    sides = {}
    for label in ("A", "B"):
        folder = os.path.join(out, label)
        rows, scores = side_scores(folder)
        if rows:
            report.write_report(folder)
        sides[label] = (rows, scores, stats.summary(scores))
    c = stats.compare(sides["B"][1], sides["A"][1])
    lines = ["# GL Kelvane A/B", "",
             f"Runs of {seconds} s, A and B alternately (A B A B ...), each through"
             " scripts/run.sh." + (f" **Incomplete: stopped {stopped}.**" if stopped else ""), "",
             "| Side | Variant | Median score (K lines/sec) | Min–max | Spread | Valid runs |"
             " Invalid | Failed | Busy |", "|---|---|---|---|---|---|---|---|---|"]
    for label in ("A", "B"):
        rows, scores, s = sides[label]
        count = {k: sum(1 for r in rows if r["status"] == k) for k in ("invalid", "failed")}
        busy = sum(1 for r in rows if r["busy"] == "yes")
        lines.append(f"| {label} | `{texts[label] or '(run.sh defaults)'}` |"
                     f" {report.score_text(s and s['median'])} | {report.range_text(s)} |"
                     f" {report.spread_text(s)} | {len(scores)} of {len(rows)} |"
                     f" {count['invalid']} | {count['failed']} | {busy} |")
    verdict = stats.ratio_text(c).replace("not enough runs", "not enough valid runs")
    lines += ["", f"**B against A: {verdict}** (ratio of medians B / A, its 95% interval, the"
              " verdict).", "", report.RULE, "",
              "Each side's report: A/report.md and B/report.md (and their report.html)."]
    with open(os.path.join(out, "ab.md"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return lines, c


def argument_problem(args):
    if not (re.fullmatch(r"[0-9]+", args.seconds) and 1 <= int(args.seconds) <= 3600):
        return f"--seconds wants a whole number from 1 to 3600, not {args.seconds!r}"
    if not (re.fullmatch(r"[0-9]+", args.repeat) and 2 <= int(args.repeat) <= 100):
        return f"--repeat wants a whole number from 2 to 100, not {args.repeat!r}"
    for label, text in (("A", args.a), ("B", args.b)):
        try:
            parse_variant(text)
        except ValueError as e:
            return f"variant {label} ({text!r}): {e}"
    if args.a == args.b:
        return "A and B are the same variant"
    if os.path.isdir(args.out) and os.listdir(args.out):
        return f"--out {args.out}: the folder is not empty"
    return None


def main(argv):
    parser = argparse.ArgumentParser(description="A same-machine A/B of two variants.")
    parser.add_argument("--out", required=True)
    parser.add_argument("--repeat", default="5", help="runs of each side (default 5)")
    parser.add_argument("--seconds", default="20", help="each run's length (default 20)")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--a", required=True, metavar="A")
    parser.add_argument("--b", required=True, metavar="B")
    args = parser.parse_args(argv)
    problem = argument_problem(args)
    if problem:
        print(f"ab: {problem}\n{USER_USAGE}", file=sys.stderr)
        return 2
    if args.check:
        return 0
    texts = {"A": args.a, "B": args.b}
    variants = {k: parse_variant(v) for k, v in texts.items()}
    manifests = {}
    for label in ("A", "B"):
        os.makedirs(os.path.join(args.out, label), exist_ok=True)
        v = variants[label]
        manifests[label] = {
            "started": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
            "seconds": float(args.seconds), "display": None, "ab": {"side": label,
                                                                    "variant": texts[label]},
            "configurations": [[v[3], v[4]]],
            "repeat": {"mode": "fixed", "runs": int(args.repeat), "budgetMinutes": None,
                       "ended": {f"{v[3]}-{v[4]}": "runs"}},
            "runs": []}
        save(os.path.join(args.out, label), manifests[label])
    n, stopped = int(args.repeat), None

    # SIGTERM and SIGHUP stop it as Ctrl-C does: the run under way is ended (run.sh's guard
    # ends what it started) and the report of the runs that ended is written.
    def stop(signum, _frame):
        for other in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(other, lambda *_: None)
        raise KeyboardInterrupt
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, stop)
    try:
        for k in range(1, n + 1):
            for label in ("A", "B"):
                folder = os.path.join(args.out, label)
                print(f"ab: run {2 * k - 1 + (label == 'B')} of {2 * n}: {label}"
                      f" ({texts[label] or 'run.sh defaults'}), round {k} of {n}", file=sys.stderr)
                record = run_one(variants[label], args.seconds, folder, f"{label}-{k}.json")
                record["round"] = k
                manifests[label]["runs"].append(record)
                print(f"ab: run {2 * k - 1 + (label == 'B')} of {2 * n}: "
                      + matrix.outcome_text(record, folder), file=sys.stderr)
                save(folder, manifests[label])
                if record["exitCode"] in (130, 143, 129):
                    raise KeyboardInterrupt
    except KeyboardInterrupt:
        runs = sum(len(m["runs"]) for m in manifests.values())
        stopped = f"after {runs} of {2 * n} runs"
        for label in ("A", "B"):
            manifests[label]["stopped"] = stopped
            save(os.path.join(args.out, label), manifests[label])
    lines, c = write_ab_report(args.out, texts, args.seconds, stopped)
    print("\n".join(lines[4:8]))
    print(lines[9])
    print(f"report: {os.path.join(args.out, 'ab.md')}")
    if stopped:
        return 130
    return 0 if c["n"] and c["baseline_n"] else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
