#!/usr/bin/python3
"""The comparison report of a matrix folder: results.csv, report.md and report.png.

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

# Orders of the choices in tables and charts; a choice not listed here sorts after these.
PHYSICS_ORDER = ["c", "3dnow", "sse", "avx2", "off"]
GRAPHICS_ORDER = ["opengl", "direct3d", "off"]
PHYSICS_NAMES = {"c": "C", "3dnow": "3DNow!", "sse": "SSE", "avx2": "AVX2", "off": "no physics"}
GRAPHICS_NAMES = {"opengl": "OpenGL", "direct3d": "Direct3D", "off": "no graphics"}
PHYSICS_COLOURS = {"c": "#1f77b4", "3dnow": "#d62728", "sse": "#2ca02c", "avx2": "#9467bd",
                   "off": "#7f7f7f"}
SPARE_COLOURS = ["#ff7f0e", "#8c564b", "#e377c2", "#17becf", "#bcbd22"]
GRAPHICS_STYLES = {"opengl": "-", "direct3d": "--", "off": ":"}

PHASES = ["simulation", "shading", "drawing", "present", "status"]
COLUMNS = (["physics", "graphics", "seconds", "status", "score", "score_text", "steps",
            "elapsed_s", "step_mean_ms", "step_median_ms", "step_p99_ms"]
           + [phase + "_ms" for phase in PHASES]
           + ["baseline_score", "ratio", "error", "explanation", "result_file"])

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
    row.update(physics=run["physics"], graphics=run["graphics"], seconds=seconds,
               result_file=run.get("resultFile"), result=result)
    ok, error = run_outcome(run, result)
    if result is not None:
        row["seconds"] = result.get("choices", {}).get("seconds", seconds)
    if ok:
        times = result.get("stepTimeMs", {})
        phases = result.get("phasesMs", {})
        row.update(score=result.get("score"), score_text=result.get("scoreText"),
                   steps=result.get("steps"), elapsed_s=result.get("elapsedSeconds"),
                   step_mean_ms=times.get("mean"), step_median_ms=times.get("median"),
                   step_p99_ms=times.get("p99"))
        for phase in PHASES:
            row[phase + "_ms"] = phases.get(phase)
    row["status"] = "ok" if ok else "failed"
    row["error"] = error
    row["explanation"] = explanation(error, display)
    return row


def add_baseline(rows, baseline_rows):
    """Each row's ratio to the baseline's score of the same choices, where both have one."""
    earlier = {(r["physics"], r["graphics"]): r["score"] for r in baseline_rows
               if r["status"] == "ok" and r["score"]}
    for row in rows:
        base = earlier.get((row["physics"], row["graphics"]))
        row["baseline_score"] = base
        row["ratio"] = (row["score"] / base if base and row["status"] == "ok"
                        and row["score"] is not None else None)


def write_csv(rows, path):
    with open(path, "w", newline="", encoding="utf-8") as f:
        out = csv.writer(f)
        out.writerow(COLUMNS)
        for row in rows:
            out.writerow(["" if row[c] is None else row[c] for c in COLUMNS])


def ratio_text(ratio):
    return f"{ratio:.3f}"


def score_text(score):
    return "" if score is None else f"{score:.2f}"


def machine_of(rows):
    """The machine as the result files describe it: the processor from the first file, each
    back-end's device from the first run that set it up."""
    machine, program, environment = {}, None, None
    for row in rows:
        result = row["result"] or {}
        m = result.get("machine")
        if not m:
            continue
        if not machine:
            machine = dict(m)
            program, environment = result.get("program"), result.get("environment")
        for device in ("opengl", "direct3d"):
            if not machine.get(device) and m.get(device):
                machine[device] = m[device]
    return machine, program, environment


def describe_machine(machine, program, environment, seconds):
    lines = []
    if program:
        lines.append(f"- Program: {program.get('name')} {program.get('version')}"
                     f" ({program.get('build')}), runs of {fmt(seconds)} s each")
    if machine:
        lines.append(f"- Processor: {machine.get('cpuBrand') or '?'} ({machine.get('cpuVendor')}),"
                     f" {machine.get('logicalProcessors')} logical processors,"
                     f" features: {', '.join(machine.get('cpuFeatures') or []) or 'none'}")
        system = f"Windows {machine.get('windows')}"
        if machine.get("wine"):
            system += f" under Wine {machine['wine']}"
        lines.append(f"- System: {system}")
        gl = machine.get("opengl")
        if gl:
            lines.append(f"- OpenGL: {gl.get('renderer')} ({gl.get('vendor')}, {gl.get('version')})")
        d3d = machine.get("direct3d")
        if d3d:
            lines.append(f"- Direct3D: {d3d.get('name')} ({d3d.get('description')})")
        size = machine.get("clientSize")
        if size:
            lines.append(f"- Window client area: {size[0]}×{size[1]} pixels")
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


def table_lines(rows):
    with_baseline = any(r["baseline_score"] is not None for r in rows)
    head = ["Graphics", "Physics", "Score (K lines/sec)", "Steps", "Mean step (ms)",
            "Simulation (ms)", "Shading (ms)", "Drawing (ms)", "Present (ms)",
            "Status line (ms)"]
    if with_baseline:
        head += ["Baseline (K lines/sec)", "Ratio"]
    head.append("Result")
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for r in rows:
        cells = [graphics_name(r["graphics"]), physics_name(r["physics"]), score_text(r["score"]),
                 fmt(r["steps"]), fmt(r["step_mean_ms"], 3)]
        cells += [fmt(r[p + "_ms"], 3) for p in PHASES]
        if with_baseline:
            cells += [score_text(r["baseline_score"]),
                      "" if r["ratio"] is None else ratio_text(r["ratio"])]
        cells.append("ok" if r["status"] == "ok" else "failed: " + error_text(r))
        lines.append("| " + " | ".join(c.replace("|", "/") for c in cells) + " |")
    return lines


def write_markdown(rows, manifest, path, baseline_folder=None, baseline_seconds=None):
    machine, program, environment = machine_of(rows)
    lines = ["# GL Kelvane comparison", ""]
    if manifest.get("started"):
        lines += [f"Started {manifest['started']}.", ""]
    if manifest.get("stopped"):
        lines += [f"**Incomplete: stopped {manifest['stopped']}; the table holds the runs that"
                  " ended.**", ""]
    lines += describe_machine(machine, program, environment, manifest.get("seconds"))
    if baseline_folder:
        lines.append(f"- Baseline: {baseline_folder}, runs of {fmt(baseline_seconds)} s each")
        if baseline_seconds != manifest.get("seconds"):
            lines.append("- **The baseline's runs are of another length: their scores do not"
                         " compare with these.**")
    lines += ["", *table_lines(rows), ""]
    lines.append("Phases are mean milliseconds per step; scores compare only between runs of"
                 " equal length.")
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
    ax.yaxis.set_major_formatter(ticker.FuncFormatter(lambda v, _: f"{v:,.0f}" if v >= 1
                                                      else f"{v:g}"))
    ax.yaxis.set_minor_formatter(ticker.NullFormatter())


def draw_chart(rows, path, seconds=None, stopped=None):
    """Draws report.png (marked incomplete when the matrix was stopped: how far it came);
    returns what it drew per configuration (physics, graphics): "bars" (the score's
    Rectangle), "failed" (the Text marking a failed run), "ratios" (the Text over a bar),
    "baseline" (the Line2D marking the baseline's score) and "lines" (the steps-per-second
    Line2D); and "title", the figure's title."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib import ticker
    from matplotlib.lines import Line2D
    from matplotlib.patches import Patch

    machine, program, _ = machine_of(rows)
    drawn = {"bars": {}, "failed": {}, "ratios": {}, "baseline": {}, "lines": {}}
    graphics = sorted({r["graphics"] for r in rows}, key=lambda g: order_key("", g))
    physics = sorted({r["physics"] for r in rows}, key=lambda p: order_key(p, ""))
    fig, (bars_ax, lines_ax) = plt.subplots(
        1, 2, figsize=(16, 7.5), dpi=100, gridspec_kw={"width_ratios": [1, 1.25]})
    title = chart_title(machine, program, seconds)
    if stopped:
        title += f"\nIncomplete: stopped {stopped}"
    drawn["title"] = fig.suptitle(title, fontsize=13)

    scores = [r["score"] for r in rows if r["status"] == "ok" and r["score"]]
    scores += [r["baseline_score"] for r in rows if r["baseline_score"]]
    floor = 10 ** math.floor(math.log10(min(scores))) / 2 if scores else 1.0
    most = max([1] + [sum(1 for r in rows if r["graphics"] == g) for g in graphics])
    width = 0.8 / most
    # Four bars to a group leave a score's digits no room at the usual size.
    label_size = 9 if most < 4 else 7.5
    for gi, g in enumerate(graphics):
        group = [r for r in rows if r["graphics"] == g]
        for pi, row in enumerate(group):
            key = (row["physics"], g)
            x = gi + (pi - (len(group) - 1) / 2) * width
            colour = physics_colour(row["physics"], physics)
            if row["status"] == "ok" and row["score"]:
                bar = bars_ax.bar(x, row["score"] - floor, width * 0.92, bottom=floor,
                                  color=colour)[0]
                drawn["bars"][key] = bar
                label = f"{row['score']:,.0f}"
                if row["ratio"] is not None:
                    label += f"\n×{row['ratio']:.2f}"
                text = bars_ax.annotate(label, (x, row["score"]), xytext=(0, 3),
                                        textcoords="offset points", ha="center", va="bottom",
                                        fontsize=label_size)
                if row["ratio"] is not None:
                    drawn["ratios"][key] = text
            else:
                drawn["failed"][key] = bars_ax.text(
                    x, floor * 1.15, "failed", rotation=90, ha="center", va="bottom",
                    color=colour, fontsize=10, fontweight="bold")
            if row["baseline_score"]:
                drawn["baseline"][key] = bars_ax.plot(
                    [x - width * 0.5, x + width * 0.5], [row["baseline_score"]] * 2,
                    color="black", linewidth=2.5)[0]
    bars_ax.set_yscale("log")
    plain_log_ticks(bars_ax, ticker)
    bars_ax.set_ylim(bottom=floor, top=max(scores) * 4 if scores else 10)
    bars_ax.set_xticks(range(len(graphics)), [graphics_name(g) for g in graphics], fontsize=11)
    bars_ax.set_xlim(-0.6, len(graphics) - 0.4)
    bars_ax.set_ylabel("score (K lines/sec, log scale)", fontsize=11)
    bars_ax.set_title("Score by graphics choice", fontsize=12)
    bars_ax.grid(axis="y", which="major", alpha=0.3)
    handles = [Patch(color=physics_colour(p, physics), label=physics_name(p)) for p in physics]
    if drawn["baseline"]:
        handles.append(Line2D([], [], color="black", linewidth=2.5,
                              label="baseline score (×: ratio to it)"))
    bars_ax.legend(handles=handles, title="physics", fontsize=10, loc="upper left")

    for row in rows:
        if row["status"] != "ok" or not row["result"]:
            continue
        xs, ys = per_second_rates(row["result"])
        if not xs:
            continue
        key = (row["physics"], row["graphics"])
        drawn["lines"][key] = lines_ax.plot(
            xs, ys, GRAPHICS_STYLES.get(row["graphics"], "-."), linewidth=1.6,
            color=physics_colour(row["physics"], physics), label=config_name(row))[0]
    lines_ax.set_yscale("log")
    plain_log_ticks(lines_ax, ticker)
    lines_ax.set_xlim(left=0)
    lines_ax.set_xlabel("time since the run started (s)", fontsize=11)
    lines_ax.set_ylabel("steps per second (log scale)", fontsize=11)
    lines_ax.set_title("Steps per second over the run", fontsize=12)
    lines_ax.grid(which="major", alpha=0.3)
    if drawn["lines"]:
        lines_ax.legend(title="graphics · physics", fontsize=9, loc="center left",
                        bbox_to_anchor=(1.01, 0.5))
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)
    return drawn


def write_report(folder, baseline=None):
    """Writes results.csv, report.md and report.png into the folder; returns the rows."""
    manifest, rows = load_folder(folder)
    earlier = None
    if baseline:
        earlier, baseline_rows = load_folder(baseline)
        add_baseline(rows, baseline_rows)
    write_csv(rows, os.path.join(folder, "results.csv"))
    write_markdown(rows, manifest, os.path.join(folder, "report.md"), baseline,
                   earlier and earlier.get("seconds"))
    draw_chart(rows, os.path.join(folder, "report.png"), manifest.get("seconds"),
               manifest.get("stopped"))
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
