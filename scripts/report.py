#!/usr/bin/python3
"""The comparison report of a matrix folder: results.csv (a row a run), summary.csv (a row a
configuration: median, spread, the verdict against a baseline), report.md, report.png and
report.html (report_html.py).

A matrix folder holds matrix.json (the runs in order: choices, exit code, the result file's name
or why there is none) and the result files the program wrote. Usage:
    report.py FOLDER [--baseline EARLIER_FOLDER]
"""
import argparse
import csv
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import stats  # noqa: E402

# Orders of the choices in tables and charts; a choice not listed here sorts after these.
PHYSICS_ORDER = ["c", "3dnow", "sse", "avx2", "off"]
# The native Linux program's runs are choices of their own ("-native"), each beside the Windows
# program's of the same configuration.
GRAPHICS_ORDER = ["opengl", "opengl-native", "offscreen-native", "direct3d", "off", "off-native"]
PHYSICS_NAMES = {"c": "C", "3dnow": "3DNow!", "sse": "SSE", "avx2": "AVX2", "off": "no physics"}
GRAPHICS_NAMES = {"opengl": "OpenGL", "direct3d": "Direct3D", "off": "no graphics",
                  "opengl-native": "OpenGL, native", "offscreen-native": "offscreen, native",
                  "off-native": "no graphics, native"}
PHYSICS_COLOURS = {"c": "#1f77b4", "3dnow": "#d62728", "sse": "#2ca02c", "avx2": "#9467bd",
                   "off": "#7f7f7f"}
SPARE_COLOURS = ["#ff7f0e", "#8c564b", "#e377c2", "#17becf", "#bcbd22"]
BUSY_COLOUR = "#ff9f1a"
GRAPHICS_STYLES = {"opengl": "-", "direct3d": "--", "off": ":", "opengl-native": "-.",
                   "offscreen-native": (0, (1, 1)), "off-native": (0, (3, 1, 1, 1, 1, 1))}
# The Windows program's configuration a native one is set against: the same physics, drawn or not.
NATIVE_AGAINST = {"opengl-native": "opengl", "offscreen-native": "opengl", "off-native": "off"}

PHASES = ["simulation", "shading", "drawing", "present", "status"]
COLUMNS = (["physics", "graphics", "run", "seconds", "status", "validation", "busy", "score",
            "score_text", "steps",
            "elapsed_s", "step_mean_ms", "step_median_ms", "step_p99_ms"]
           + [phase + "_ms" for phase in PHASES]
           + ["error", "explanation", "result_file"])
# summary.csv: a row a configuration.
SUMMARY_COLUMNS = ["physics", "graphics", "runs", "valid_runs", "invalid_runs", "failed_runs",
                   "busy_runs", "median", "min", "max", "spread", "median_low", "median_high",
                   "baseline_runs", "baseline_median", "ratio", "ratio_low", "ratio_high",
                   "verdict", "ended"]
# Why a configuration's runs ended (matrix.json's repeat.ended), as the report says it.
ENDED = {"runs": "the runs asked for", "interval": "median known within ±{target}",
         "cap": "run cap ({max} runs)", "budget": "time budget ({budget} min)",
         "no valid run": "no valid run in {min}"}

# The program's own failure messages (Japanese, as its dialogs say them) in English.
MESSAGES = {"OpenGLの初期化に失敗しました": "OpenGL could not be set up",
            "Direct3Dの初期化に失敗しました": "Direct3D could not be set up"}
# What keeps both drawing interfaces from setting up under Wine, when the display is not known.
USUAL_CAUSES = "an X display without GLX, or one of 8 bits per pixel"


def order_key(physics, graphics):
    def rank(order, name):
        return (order.index(name), "") if name in order else (len(order), name)
    return rank(GRAPHICS_ORDER, graphics) + rank(PHYSICS_ORDER, physics)


def physics_name(p):
    return PHYSICS_NAMES.get(p, p)


def graphics_name(g):
    return GRAPHICS_NAMES.get(g, g)


def config_name(row):
    return f"{graphics_name(row['graphics'])} · {physics_name(row['physics'])}"


def physics_colour(p, offered):
    if p in PHYSICS_COLOURS:
        return PHYSICS_COLOURS[p]
    unknown = sorted(q for q in offered if q not in PHYSICS_COLOURS)
    return SPARE_COLOURS[unknown.index(p) % len(SPARE_COLOURS)]


def likely_cause(display):
    """Why a drawing interface did not set up on this display (matrix.json's "display": its
    depth and whether it has GLX), or None when nothing about it explains a failure."""
    if display.get("depth") is not None and display["depth"] <= 8:
        return (f"the display has {display['depth']} bits per pixel, and Wine's OpenGL"
                " and Direct3D need 16 or more")
    if display.get("glx") is False:
        return "the X display has no GLX, through which Wine's OpenGL and Direct3D draw"
    return None


def explanation(error, display=None):
    """The English of one of the program's own messages and its likely cause, when the display
    the runs used is known; None for a message that is English already."""
    english = MESSAGES.get(error)
    if english is None:
        return None
    if not display:
        return f"{english}; usual causes: {USUAL_CAUSES}"
    cause = likely_cause(display)
    return english + (f"; likely cause: {cause}" if cause else "")


def error_text(row):
    """A failed row's error as shown: the program's text, then its English where it has one."""
    if row["explanation"]:
        return f"{row['error']} ({row['explanation']})"
    return row["error"] or "?"


def folder_problem(folder):
    """What keeps a report from being made of the folder (no or a damaged matrix.json, a result
    file it names missing or damaged), or None."""
    try:
        load_folder(folder)
    except FileNotFoundError as e:
        if os.path.basename(e.filename or "") == "matrix.json":
            return f"{folder}: not a report folder (no matrix.json)"
        return f"{folder}: a result file it names is missing: {e.filename}"
    except (ValueError, KeyError, TypeError, AttributeError) as e:
        return f"{folder}: a damaged file ({type(e).__name__}: {e})"
    except OSError as e:
        return f"{folder}: {e}"
    return None


def load_folder(folder):
    """The runs of a matrix folder as rows (dicts keyed by COLUMNS) in table order, each with
    its result file's contents under "result" (None when there is none)."""
    with open(os.path.join(folder, "matrix.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    rows = []
    for run in manifest["runs"]:
        result = None
        if run.get("resultFile"):
            with open(os.path.join(folder, run["resultFile"]), encoding="utf-8") as f:
                result = json.load(f)
        rows.append(make_row(run, result, manifest.get("seconds"), manifest.get("display")))
    rows.sort(key=lambda r: order_key(r["physics"], r["graphics"]))
    return manifest, rows


def run_outcome(run, result):
    """(ok, error) of one run of a matrix: its record in matrix.json and its result file's
    contents (None when there is none). A run is ok only when it wrote an ok result file and
    then exited with code 0: one that crashed at exit after writing its file failed too."""
    code = run.get("exitCode")
    if result is None:
        return False, run.get("error") or f"exit code {code}, no result file"
    if result.get("status") == "error":
        return False, result.get("error") or run.get("error") or f"exit code {code}"
    if result.get("status") != "ok":
        return False, f"result file with status {result.get('status')!r}"
    if code == 4 and (result.get("validation") or {}).get("result") == "invalid":
        return False, "invalid: the simulation computed a wrong result (exit code 4)"
    if code != 0:
        how = f"killed by signal {-code}" if isinstance(code, int) and code < 0 \
            else f"exit code {code}"
        return False, f"{how} after writing its result"
    return True, None


def make_row(run, result, seconds, display=None):
    row = dict.fromkeys(COLUMNS)
    graphics = run["graphics"] + ("-native" if run.get("program") == "native" else "")
    row.update(physics=run["physics"], graphics=graphics, run=run.get("round", 1),
               seconds=seconds, result_file=run.get("resultFile"), result=result)
    ok, error = run_outcome(run, result)
    if result is not None:
        row["seconds"] = result.get("choices", {}).get("seconds", seconds)
        row["validation"] = (result.get("validation") or {}).get("result")
        busy = (result.get("machineLoad") or {}).get("busy")
        row["busy"] = None if busy is None else ("yes" if busy else "no")
    invalid = bool(error and error.startswith("invalid:"))
    # An invalid run keeps its score, marked as such; it counts in no median or verdict.
    if ok or invalid:
        times = result.get("stepTimeMs", {})
        phases = result.get("phasesMs", {})
        row.update(score=result.get("score"), score_text=result.get("scoreText"),
                   steps=result.get("steps"), elapsed_s=result.get("elapsedSeconds"),
                   step_mean_ms=times.get("mean"), step_median_ms=times.get("median"),
                   step_p99_ms=times.get("p99"))
        for phase in PHASES:
            row[phase + "_ms"] = phases.get(phase)
    row["status"] = "ok" if ok else "invalid" if invalid else "failed"
    row["error"] = error
    row["explanation"] = explanation(error, display)
    return row


def add_baseline(rows, baseline_rows):
    """Gives each row the valid scores of the baseline's runs of the same choices
    ("baseline_scores", empty where it has none)."""
    earlier = {}
    for r in baseline_rows:
        earlier.setdefault((r["physics"], r["graphics"]), [])
        if r["status"] == "ok" and r["score"]:
            earlier[r["physics"], r["graphics"]].append(r["score"])
    for row in rows:
        row["baseline_scores"] = earlier.get((row["physics"], row["graphics"]), [])


def configurations(rows, repeat=None):
    """The rows grouped by configuration, in table order: each with its runs, counts, the
    statistics of its valid scores ("summary"), the valid run nearest its median ("shown", for
    the phases and the steps-per-second line), the comparison with the baseline ("compare",
    None without one) and why its runs ended ("ended")."""
    groups = {}
    for row in rows:
        groups.setdefault((row["physics"], row["graphics"]), []).append(row)
    out = []
    for (physics, graphics), runs in groups.items():
        valid = [r for r in runs if r["status"] == "ok" and r["score"]]
        summary = stats.summary([r["score"] for r in valid])
        shown = min(valid, key=lambda r: abs(r["score"] - summary["median"])) if valid else None
        config = {"physics": physics, "graphics": graphics, "runs": runs, "valid": valid,
                  "invalid": [r for r in runs if r["status"] == "invalid"],
                  "failed": [r for r in runs if r["status"] == "failed"],
                  "busy": [r for r in runs if r["busy"] == "yes"],
                  "summary": summary, "shown": shown, "compare": None, "baseline": None,
                  "ended": ((repeat or {}).get("ended") or {}).get(f"{physics}-{graphics}")}
        if any("baseline_scores" in r for r in runs):
            earlier = runs[0].get("baseline_scores") or []
            config["baseline"] = stats.summary(earlier)
            config["compare"] = stats.compare([r["score"] for r in valid], earlier)
        out.append(config)
    return out


def ended_text(config, repeat):
    why = config["ended"]
    if not why or not repeat:
        return ""
    return ENDED.get(why, why).format(
        target=stats.percent(repeat.get("target") or stats.TARGET), max=repeat.get("max"),
        budget=repeat.get("budgetMinutes"), min=repeat.get("min"))


def summary_values(config, repeat=None):
    """A configuration's summary.csv row."""
    s, c, b = config["summary"] or {}, config["compare"] or {}, config["baseline"] or {}
    return {"physics": config["physics"], "graphics": config["graphics"],
            "runs": len(config["runs"]), "valid_runs": len(config["valid"]),
            "invalid_runs": len(config["invalid"]), "failed_runs": len(config["failed"]),
            "busy_runs": len(config["busy"]), "median": s.get("median"), "min": s.get("min"),
            "max": s.get("max"), "spread": s.get("spread"), "median_low": s.get("low"),
            "median_high": s.get("high"),
            "baseline_runs": None if config["compare"] is None else c["baseline_n"],
            "baseline_median": b.get("median"), "ratio": c.get("ratio"),
            "ratio_low": c.get("low"), "ratio_high": c.get("high"),
            "verdict": c.get("verdict"), "ended": ended_text(config, repeat) or None}


def write_summary_csv(configs, path, repeat=None):
    with open(path, "w", newline="", encoding="utf-8") as f:
        out = csv.writer(f)
        out.writerow(SUMMARY_COLUMNS)
        for config in configs:
            values = summary_values(config, repeat)
            out.writerow(["" if values[c] is None else values[c] for c in SUMMARY_COLUMNS])


def write_csv(rows, path):
    with open(path, "w", newline="", encoding="utf-8") as f:
        out = csv.writer(f)
        out.writerow(COLUMNS)
        for row in rows:
            out.writerow(["" if row[c] is None else row[c] for c in COLUMNS])


def score_text(score):
    return "" if score is None else f"{score:.2f}"


def machine_of(rows):
    """The machine as the result files describe it: the processor from the first file, each
    back-end's device from the first run of it that succeeded (a failed run's file may name a
    device that then drew nothing)."""
    machine, program, environment = {}, None, None
    # The Windows program's files first: the native program's machine is described apart.
    for row in sorted(rows, key=lambda r: r["graphics"].endswith("-native")):
        result = row["result"] or {}
        m = result.get("machine")
        if not m:
            continue
        if not machine:
            machine = dict(m)
            program, environment = result.get("program"), result.get("environment")
            for device in ("opengl", "direct3d"):
                machine[device] = None
        for device in ("opengl", "direct3d"):
            if not machine.get(device) and m.get(device) and row["status"] != "failed":
                machine[device] = m[device]
    return machine, program, environment


def described(name, detail):
    """"name (detail)", without the parentheses when there is no detail."""
    name, detail = (name or "").strip(), (detail or "").strip()
    if name and detail and detail != name:
        return f"{name} ({detail})"
    return name or detail or "?"


def native_machine(rows):
    """The native program's machine record, from its first drawn run (or any), or None."""
    found = None
    for row in rows:
        m = (row["result"] or {}).get("machine")
        if row["graphics"].endswith("-native") and m:
            if m.get("opengl"):
                return m
            found = found or m
    return found


def describe_machine(machine, program, environment, seconds, rows=()):
    lines = []
    if program:
        lines.append(f"- Program: {program.get('name')} {program.get('version')}"
                     f" ({program.get('build')}), runs of {fmt(seconds)} s each")
    if machine:
        lines.append(f"- Processor: {machine.get('cpuBrand') or '?'} ({machine.get('cpuVendor')}),"
                     f" {machine.get('logicalProcessors')} logical processors,"
                     f" features: {', '.join(machine.get('cpuFeatures') or []) or 'none'}")
        system = f"Windows {machine.get('windows')}"
        if machine.get("linux") and not machine.get("windows"):
            system = f"Linux {machine['linux'].get('kernel')}"
        if machine.get("wine"):
            system += f" under Wine {machine['wine']}"
        lines.append(f"- System: {system}")
        gl = machine.get("opengl")
        if gl:
            lines.append(f"- OpenGL: {gl.get('renderer')} ({gl.get('vendor')}, {gl.get('version')})")
        d3d = machine.get("direct3d")
        if d3d:
            lines.append(f"- Direct3D: {described(d3d.get('name'), d3d.get('description'))}")
        size = machine.get("clientSize")
        if size:
            lines.append(f"- Window client area: {size[0]}×{size[1]} pixels")
    native = native_machine(rows)
    if native:
        linux = native.get("linux") or {}
        line = f"- Native: Linux {linux.get('kernel')} ({linux.get('system') or '?'})"
        if linux.get("xServer"):
            line += f", X server {linux['xServer']}"
        gl = native.get("opengl")
        if gl:
            line += f"; OpenGL {gl.get('renderer')} ({gl.get('version')})"
        lines.append(line)
    if environment:
        kept = ", ".join(f"{k}={v}" for k, v in sorted(environment.items()) if v is not None)
        lines.append(f"- Environment: {kept or 'C library memory settings left at their defaults'}")
    return lines


def fmt(value, digits=None):
    if value is None:
        return ""
    if isinstance(value, float) and digits is not None:
        return f"{value:.{digits}f}"
    if isinstance(value, float):
        return f"{value:g}"
    return str(value)


def run_result_text(r):
    """A run's outcome as the tables say it."""
    if r["status"] == "ok":
        text = "ok"
    elif r["status"] == "invalid":
        text = "INVALID: the simulation computed a wrong result"
    else:
        text = "failed: " + error_text(r)
    if r["busy"] == "yes":
        share = ((r["result"] or {}).get("machineLoad") or {}).get("otherShare")
        text += " · busy machine" + (f" (others used {share:.0%})" if share is not None else "")
    return text


def config_result_text(config):
    """A configuration's outcome: ok, or how many of its runs were invalid, failed or busy
    (a configuration whose every run failed says its first error)."""
    runs, valid = config["runs"], config["valid"]
    if not valid and config["failed"] and not config["invalid"]:
        return "failed: " + error_text(config["failed"][0])
    parts = []
    if config["invalid"]:
        parts.append(f"{len(config['invalid'])} INVALID")
    if config["failed"]:
        parts.append(f"{len(config['failed'])} failed: " + error_text(config["failed"][0]))
    if config["busy"]:
        parts.append(f"{len(config['busy'])} on a busy machine")
    if not parts:
        return "ok"
    head = f"{len(valid)} of {len(runs)} valid" if len(runs) > 1 or not valid else "ok"
    return head + "; " + ", ".join(parts)


def range_text(s):
    return f"{s['min']:.2f}–{s['max']:.2f}" if s and s["n"] > 1 else ""


def spread_text(s):
    return stats.percent(s["spread"]) if s and s["n"] > 1 else ""


def short_verdict(c):
    if c["ratio"] is not None:
        return f"×{c['ratio']:.2f} {c['verdict']}"
    return "no valid baseline run" if c["baseline_n"] == 0 else stats.TOO_FEW


def verdict_cells(c):
    if c["ratio"] is None and c["baseline_n"] == 0:
        return ["", "no valid baseline run"]
    if c["ratio"] is None:
        return ["", f"{stats.TOO_FEW} ({c['n']} and {c['baseline_n']})"]
    return [f"{c['ratio']:.3f} [{c['low']:.3f}–{c['high']:.3f}]", c["verdict"]]


def table_lines(rows, configs=None):
    """The report's table: a row a configuration (its median, min–max, spread, valid runs; the
    phases of the run nearest its median; against a baseline the ratio of medians with its 95%
    interval and the verdict)."""
    configs = configs if configs is not None else configurations(rows)
    with_baseline = any(c["compare"] is not None for c in configs)
    against = native_ratios(configs)
    head = ["Graphics", "Physics", "Median score (K lines/sec)", "Min–max", "Spread", "Runs",
            "Steps", "Mean step (ms)", "Simulation (ms)", "Shading (ms)", "Drawing (ms)",
            "Present (ms)", "Status line (ms)"]
    if with_baseline:
        head += ["Baseline median (runs)", "Ratio [95% interval]", "Verdict"]
    if against:
        head.append("Native / Wine")
    head.append("Result")
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for config in configs:
        s, shown = config["summary"], config["shown"] or dict.fromkeys(COLUMNS)
        cells = [graphics_name(config["graphics"]), physics_name(config["physics"]),
                 score_text(s and s["median"]), range_text(s), spread_text(s),
                 f"{len(config['valid'])}" + (f" of {len(config['runs'])}"
                                              if len(config["valid"]) != len(config["runs"])
                                              else ""),
                 fmt(shown["steps"]), fmt(shown["step_mean_ms"], 3)]
        cells += [fmt(shown[p + "_ms"], 3) for p in PHASES]
        if with_baseline:
            b = config["baseline"]
            cells.append(f"{b['median']:.2f} ({b['n']})" if b else "")
            cells += verdict_cells(config["compare"])
        if against:
            ratio = against.get((config["physics"], config["graphics"]))
            cells.append("" if ratio is None else f"{ratio:.3f}")
        cells.append(config_result_text(config))
        lines.append("| " + " | ".join(c.replace("|", "/") for c in cells) + " |")
    return lines


def native_ratios(configs):
    """Each native configuration's median over the Windows program's of the same physics (a
    native offscreen run against Wine's OpenGL), where both have valid runs; empty without
    native runs."""
    wine = {(c["physics"], c["graphics"]): c["summary"]["median"] for c in configs
            if c["summary"] and not c["graphics"].endswith("-native")}
    ratios = {}
    for c in configs:
        if c["graphics"] in NATIVE_AGAINST and c["summary"]:
            base = wine.get((c["physics"], NATIVE_AGAINST[c["graphics"]]))
            ratios[c["physics"], c["graphics"]] = c["summary"]["median"] / base if base else None
    return ratios


def run_table_lines(rows):
    """A row a run, in the order of the table: each run's score, validation and machine."""
    head = ["Graphics", "Physics", "Run", "Score (K lines/sec)", "Steps", "Mean step (ms)",
            "Validation", "Others' share of the machine", "Result"]
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for r in rows:
        load = (r["result"] or {}).get("machineLoad") or {}
        share = load.get("otherShare")
        cells = [graphics_name(r["graphics"]), physics_name(r["physics"]), fmt(r["run"]),
                 score_text(r["score"]) + (" INVALID" if r["status"] == "invalid" else ""),
                 fmt(r["steps"]), fmt(r["step_mean_ms"], 3), r["validation"] or "",
                 "" if share is None else f"{share:.0%}", run_result_text(r)]
        lines.append("| " + " | ".join(c.replace("|", "/") for c in cells) + " |")
    return lines


def repeat_text(manifest, configs):
    """How many runs each configuration had and what ended them, in a sentence."""
    repeat = manifest.get("repeat") or {}
    if repeat.get("mode") == "auto":
        ends = {}
        for c in configs:
            ends.setdefault(ended_text(c, repeat) or "stopped", []).append(config_name(c))
        told = "; ".join(f"{why}: {', '.join(names)}" for why, names in ends.items())
        return (f"Runs repeated round robin until each median's 95% interval was within"
                f" ±{stats.percent(repeat.get('target'))} (at least {repeat.get('min')} runs, at"
                f" most {repeat.get('max')}, a budget of {repeat.get('budgetMinutes')} min)."
                f" Ended by {told}.")
    n = repeat.get("runs", 1)
    text = (f"{n} runs of each configuration, round robin." if n > 1
            else "One run of each configuration: no spread, and no verdict.")
    if "budget" in (repeat.get("ended") or {}).values():
        text += f" The time budget ({repeat.get('budgetMinutes')} min) ended them early."
    return text


RULE = ("Medians, min–max and spread ((max − min) / median) are of the valid runs; invalid and"
        " failed runs count in none of them. A verdict compares the medians: the 95% interval of"
        " their ratio is ratio × exp(±t·se), se from the log scores' standard deviations"
        " (Welch's t); faster or slower when the whole interval is above or below 1, within"
        " noise otherwise; it needs two valid runs on each side. A busy machine: other"
        " processes used more than 10% of the processors, or the host's steal was above 2%.")


def write_markdown(rows, manifest, path, baseline_folder=None, baseline_seconds=None,
                   configs=None):
    configs = configs if configs is not None else configurations(rows, manifest.get("repeat"))
    machine, program, environment = machine_of(rows)
    lines = ["# GL Kelvane comparison", ""]
    if manifest.get("started"):
        lines += [f"Started {manifest['started']}.", ""]
    if manifest.get("stopped"):
        lines += [f"**Incomplete: stopped {manifest['stopped']}; the table holds the runs that"
                  " ended.**", ""]
    lines += describe_machine(machine, program, environment, manifest.get("seconds"), rows)
    if baseline_folder:
        lines.append(f"- Baseline: {baseline_folder}, runs of {fmt(baseline_seconds)} s each")
        if baseline_seconds != manifest.get("seconds"):
            lines.append("- **The baseline's runs are of another length: their scores do not"
                         " compare with these.**")
    lines += ["", repeat_text(manifest, configs), "", *table_lines(rows, configs), ""]
    lines.append("Phases are mean milliseconds per step of the run nearest the median; scores"
                 " compare only between runs of equal length. " + RULE)
    lines += ["", "## Every run", "", *run_table_lines(rows), ""]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def per_second_rates(result):
    """(seconds, steps per second) of a run: entry i counts the steps of second i; the last
    entry also holds the steps of the final, partial second, so it is divided by its length."""
    counts = result.get("stepsPerSecond") or []
    if not counts:
        return [], []
    n = len(counts)
    elapsed = result.get("elapsedSeconds") or n
    last = elapsed - (n - 1)
    if not 0 < last < 2:
        last = 1.0
    xs = [i + 0.5 for i in range(n - 1)] + [n - 1 + last / 2]
    ys = list(map(float, counts[:-1])) + [counts[-1] / last]
    return xs, ys


def chart_title(machine, program, seconds):
    name = f"{program.get('name')} {program.get('version')}" if program else "GL Kelvane"
    first = f"{name}: {fmt(seconds)}-second runs on {machine.get('cpuBrand') or 'an unknown processor'}"
    devices = []
    if machine.get("opengl"):
        devices.append(f"OpenGL renderer {machine['opengl'].get('renderer')}")
    if machine.get("direct3d"):
        devices.append(f"Direct3D device {machine['direct3d'].get('name')}")
    system = f"Windows {machine.get('windows')}" if machine.get("windows") else ""
    if machine.get("wine"):
        system += f" under Wine {machine['wine']}"
    second = ", ".join(devices + ([system] if system else []))
    return first + ("\n" + second if second else "")


def plain_log_ticks(ax, ticker):
    """Log-scale ticks at 1, 2 and 5 of each decade, labelled as plain numbers."""
    ax.yaxis.set_major_locator(ticker.LogLocator(base=10, subs=(1.0, 2.0, 5.0)))
    # Whole numbers, but as many digits as a narrow range needs to tell its ticks apart.
    ax.yaxis.set_major_formatter(ticker.FuncFormatter(lambda v, _: f"{v:,.0f}" if v >= 1000
                                                      else f"{v:.4g}"))
    ax.yaxis.set_minor_formatter(ticker.NullFormatter())


def draw_chart(rows, path, seconds=None, stopped=None, configs=None, baseline_seconds=None,
               svg=False):
    """Draws report.png: a panel per graphics choice, each on its own linear scale from zero
    (scores of different graphics choices differ a hundredfold, and a log scale's bars start
    from an arbitrary floor), a bar per physics choice at its median, the valid runs as points
    with the min–max as an error bar, invalid runs as red crosses, failed ones as "failed";
    below, the steps-per-second line of the run nearest each median. Marked incomplete when
    the matrix was stopped, and when the baseline's runs were of another length. Returns what
    it drew per configuration (physics, graphics): "bars" (the median's Rectangle), "failed"
    (the Text marking a failed configuration), "invalid" (the Line2D of its invalid runs),
    "points" (the Line2D of its valid runs), "busy" (the Line2D of those on a busy machine),
    "ratios" (the Text over a bar), "baseline" (the
    Line2D marking the baseline's median) and "lines" (the steps-per-second Line2D); "title"
    (the figure's title), "panels" (graphics → Axes) and, with svg, "svg" (the chart as SVG)."""
    import io
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib import ticker
    from matplotlib.lines import Line2D
    from matplotlib.patches import Patch

    configs = configs if configs is not None else configurations(rows)
    machine, program, _ = machine_of(rows)
    drawn = {"bars": {}, "failed": {}, "invalid": {}, "points": {}, "busy": {}, "ratios": {},
             "baseline": {},
             "lines": {}, "panels": {}}
    graphics = sorted({c["graphics"] for c in configs}, key=lambda g: order_key("", g))
    physics = sorted({c["physics"] for c in configs}, key=lambda p: order_key(p, ""))
    fig = plt.figure(figsize=(16, 11), dpi=100)
    grid = fig.add_gridspec(2, max(1, len(graphics)), height_ratios=[1, 0.9])
    title = chart_title(machine, program, seconds)
    if stopped:
        title += f"\nIncomplete: stopped {stopped}"
    if baseline_seconds is not None and baseline_seconds != seconds:
        title += (f"\nThe baseline's runs lasted {fmt(baseline_seconds)} s: its scores do not"
                  " compare with these")
    drawn["title"] = fig.suptitle(title, fontsize=13)
    with_baseline = any(c["compare"] is not None for c in configs)
    for gi, g in enumerate(graphics):
        ax = fig.add_subplot(grid[0, gi])
        drawn["panels"][g] = ax
        group = [c for c in configs if c["graphics"] == g]
        tops = [1.0]
        for c in group:
            tops += [r["score"] for r in c["runs"] if r["score"]]
            if c["baseline"]:
                tops.append(c["baseline"]["max"])
        top = max(tops)
        for x, c in enumerate(group):
            key = (c["physics"], g)
            colour = physics_colour(c["physics"], physics)
            s = c["summary"]
            scores = [r["score"] for r in c["valid"]]
            highest = 0.0
            if s:
                drawn["bars"][key] = ax.bar(x, s["median"], 0.7, color=colour, alpha=0.85)[0]
                highest = s["max"]
                if s["n"] > 1:
                    ax.errorbar([x], [s["median"]], yerr=[[s["median"] - s["min"]],
                                                          [s["max"] - s["median"]]],
                                fmt="none", ecolor="black", elinewidth=1.2, capsize=6)
                    offsets = [(k - (len(scores) - 1) / 2) * min(0.08, 0.5 / len(scores))
                               for k in range(len(scores))]
                    drawn["points"][key] = ax.plot(
                        [x + o for o in offsets], scores, "o", color="black", markersize=3.5,
                        markerfacecolor="white", zorder=3)[0]
                    busy = [(x + o, r["score"]) for o, r in zip(offsets, c["valid"])
                            if r["busy"] == "yes"]
                    if busy:
                        drawn["busy"][key] = ax.plot(
                            [b[0] for b in busy], [b[1] for b in busy], "o", color="black",
                            markersize=4.5, markerfacecolor=BUSY_COLOUR, zorder=3.5)[0]
            if c["invalid"]:
                bad = [r["score"] for r in c["invalid"] if r["score"]]
                drawn["invalid"][key] = ax.plot([x] * len(bad), bad, "x", color="#d00000",
                                                markersize=10, markeredgewidth=2.5,
                                                zorder=4)[0]
                for value in bad:
                    ax.annotate("INVALID", (x, value), xytext=(8, 0), textcoords="offset points",
                                color="#d00000", fontsize=8, fontweight="bold", va="center",
                                zorder=6, bbox={"facecolor": "white", "edgecolor": "none",
                                                "alpha": 0.85, "pad": 1})
                highest = max([highest] + bad)
            if not s:
                drawn["failed"][key] = ax.text(
                    x, top * 0.03, "invalid" if c["invalid"] and not c["failed"] else "failed",
                    rotation=90, ha="center", va="bottom", color=colour, fontsize=10,
                    fontweight="bold")
            if c["baseline"]:
                b = c["baseline"]["median"]
                drawn["baseline"][key] = ax.plot([x - 0.42, x + 0.42], [b, b], color="black",
                                                 linewidth=2.5, linestyle=(0, (4, 2)),
                                                 zorder=5)[0]
                highest = max(highest, b)
            if s:
                # Above everything drawn for the bar, the baseline's mark too, so that no line
                # runs through the label.
                label = f"{s['median']:,.0f}"
                if c["compare"] is not None:
                    cmp = c["compare"]
                    label += "\n" + short_verdict(cmp)
                text = ax.annotate(label, (x, highest), xytext=(0, 4),
                                   textcoords="offset points", ha="center", va="bottom",
                                   fontsize=8.5)
                if c["compare"] is not None:
                    drawn["ratios"][key] = text
        ax.set_ylim(0, top * (1.3 if with_baseline else 1.18))
        ax.set_xlim(-0.6, max(len(group), 1) - 0.4)
        # The native program's panels beside Wine's leave each too narrow for level names.
        ax.set_xticks(range(len(group)), [physics_name(c["physics"]) for c in group],
                      fontsize=10, rotation=0 if len(graphics) <= 4 else 35,
                      ha="center" if len(graphics) <= 4 else "right")
        ax.yaxis.set_major_formatter(ticker.FuncFormatter(lambda v, _: f"{v:,.0f}"))
        ax.set_title(graphics_name(g), fontsize=12)
        if gi == 0:
            ax.set_ylabel("score (K lines/sec), median of the valid runs", fontsize=10)
        ax.grid(axis="y", alpha=0.3)
    legend = [Patch(color=physics_colour(p, physics), label=physics_name(p)) for p in physics]
    legend.append(Line2D([], [], marker="o", color="black", markerfacecolor="white",
                         linestyle="none", label="a valid run (bar: min–max)"))
    if drawn["busy"]:
        legend.append(Line2D([], [], marker="o", color="black", markerfacecolor=BUSY_COLOUR,
                             linestyle="none", label="a run on a busy machine"))
    if drawn["invalid"]:
        legend.append(Line2D([], [], marker="x", color="#d00000", markeredgewidth=2.5,
                             linestyle="none", label="an invalid run"))
    if drawn["baseline"]:
        legend.append(Line2D([], [], color="black", linewidth=2.5, linestyle=(0, (4, 2)),
                             label="baseline median (×: ratio of medians)"))
    if drawn["panels"]:
        # Beside the last panel, where it covers no bar.
        drawn["panels"][graphics[-1]].legend(handles=legend, title="physics", fontsize=9,
                                             loc="upper left", bbox_to_anchor=(1.02, 1))

    lines_ax = fig.add_subplot(grid[1, :])
    for c in configs:
        row = c["shown"]
        if not row or not row["result"]:
            continue
        xs, ys = per_second_rates(row["result"])
        if not xs:
            continue
        key = (c["physics"], c["graphics"])
        drawn["lines"][key] = lines_ax.plot(
            xs, ys, linestyle=GRAPHICS_STYLES.get(c["graphics"], "-."), linewidth=1.6,
            color=physics_colour(c["physics"], physics), label=config_name(c))[0]
    lines_ax.set_yscale("log")
    plain_log_ticks(lines_ax, ticker)
    lines_ax.set_xlim(left=0)
    lines_ax.set_xlabel("time since the run started (s)", fontsize=11)
    lines_ax.set_ylabel("steps per second (log scale)", fontsize=11)
    lines_ax.set_title("Steps per second over the run (the run nearest each median)",
                       fontsize=12)
    lines_ax.grid(which="major", alpha=0.3)
    if drawn["lines"]:
        lines_ax.legend(title="graphics · physics", fontsize=9, loc="center left",
                        bbox_to_anchor=(1.01, 0.5))
    fig.tight_layout()
    fig.savefig(path)
    if svg:
        out = io.StringIO()
        fig.savefig(out, format="svg")
        drawn["svg"] = out.getvalue()
    plt.close(fig)
    return drawn


def write_report(folder, baseline=None):
    """Writes results.csv, summary.csv, report.md, report.png and report.html into the folder;
    returns the rows."""
    import report_html
    manifest, rows = load_folder(folder)
    earlier = None
    if baseline:
        earlier, baseline_rows = load_folder(baseline)
        add_baseline(rows, baseline_rows)
    configs = configurations(rows, manifest.get("repeat"))
    baseline_seconds = earlier and earlier.get("seconds")
    write_csv(rows, os.path.join(folder, "results.csv"))
    write_summary_csv(configs, os.path.join(folder, "summary.csv"), manifest.get("repeat"))
    write_markdown(rows, manifest, os.path.join(folder, "report.md"), baseline,
                   baseline_seconds, configs)
    drawn = draw_chart(rows, os.path.join(folder, "report.png"), manifest.get("seconds"),
                       manifest.get("stopped"), configs, baseline_seconds, svg=True)
    report_html.write_html(os.path.join(folder, "report.html"), rows, configs, manifest,
                           drawn["svg"], baseline, baseline_seconds)
    return rows


def main(argv):
    parser = argparse.ArgumentParser(
        prog="scripts/report.py", description="Writes the comparison report of a matrix folder"
        " again: results.csv, report.md and report.png.")
    parser.add_argument("folder", help="a report folder (build/report/<date-time>)")
    parser.add_argument("--baseline", help="an earlier report folder to compare with")
    args = parser.parse_args(argv)
    for folder in [args.folder] + ([args.baseline] if args.baseline else []):
        problem = folder_problem(folder)
        if problem:
            print(f"report.py: {problem}", file=sys.stderr)
            return 2
    rows = write_report(args.folder, args.baseline)
    print("\n".join(table_lines(rows)))
    print(f"report: {os.path.join(args.folder, 'report.md')}")
    return 0


def with_matplotlib(argv):
    """Runs under a Python that has matplotlib: another python3 first on PATH (a virtual
    environment, say) hands over to the system's, which the install script gave it."""
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        # A virtual environment's python3 is the system's program with other modules: the
        # variable says that the system's has been asked already.
        system = "/usr/bin/python3"
        if os.path.exists(system) and not os.environ.get("KELVANE_REPORT_SYSTEM_PYTHON"):
            os.environ["KELVANE_REPORT_SYSTEM_PYTHON"] = "1"
            os.execv(system, [system, os.path.abspath(__file__)] + argv)
        print("report.py: matplotlib is missing (Debian: python3-matplotlib, which"
              " scripts/install-deps.sh installs)", file=sys.stderr)
        return 1
    return main(argv)


if __name__ == "__main__":
    sys.exit(with_matplotlib(sys.argv[1:]))
