"""report.html: the report as one self-contained page (no network: the styles, the script and
the chart, as SVG, are inline). Its two tables hold summary.csv and results.csv: every cell
carries the CSV's value in data-value beside the text it shows, so that a browser check can
compare them.
"""
import html
import re

import report
import stats

STYLE = """
body { font-family: sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; margin: 0.8em 0; font-size: 0.88em; }
th, td { border: 1px solid #bbb; padding: 0.25em 0.5em; text-align: right; }
th { background: #eee; cursor: pointer; }
td.text { text-align: left; }
tr.failed td { background: #fbe3e3; }
tr.invalid td { background: #ffd0d0; color: #900; font-weight: bold; }
tr.busy td.result { color: #a05a00; }
.faster { color: #060; font-weight: bold; } .slower { color: #b00; font-weight: bold; }
.warning { color: #b00; font-weight: bold; }
.chart svg { max-width: 100%; height: auto; }
"""
# Clicking a column's head sorts the table by it (numbers as numbers).
SCRIPT = """
document.querySelectorAll("table.data").forEach(function (table) {
  table.querySelectorAll("th").forEach(function (th, i) {
    th.addEventListener("click", function () {
      var body = table.tBodies[0], rows = Array.from(body.rows);
      var up = th.dataset.up !== "1"; th.dataset.up = up ? "1" : "0";
      rows.sort(function (a, b) {
        var x = a.cells[i].dataset.value, y = b.cells[i].dataset.value;
        var nx = parseFloat(x), ny = parseFloat(y);
        var c = (!isNaN(nx) && !isNaN(ny)) ? nx - ny : x.localeCompare(y);
        return up ? c : -c;
      });
      rows.forEach(function (r) { body.appendChild(r); });
    });
  });
});
"""


def esc(text):
    return html.escape("" if text is None else str(text))


def csv_value(value):
    """The value as results.csv writes it (csv.writer: str() of the value, "" for None)."""
    return "" if value is None else str(value)


def cell(value, shown=None, css=""):
    shown = csv_value(value) if shown is None else shown
    cls = f' class="{css}"' if css else ""
    return f'<td data-value="{esc(csv_value(value))}"{cls}>{esc(shown)}</td>'


def summary_table(configs, repeat):
    heads = ["Physics", "Graphics", "Runs", "Valid", "Invalid", "Failed", "Busy", "Median",
             "Min", "Max", "Spread", "Median's 95% low", "high", "Baseline runs",
             "Baseline median", "Ratio of medians", "low", "high", "Verdict", "Ended by"]
    out = ['<table class="data" id="summary"><thead><tr>']
    out += [f'<th title="{esc(c)}">{esc(h)}</th>' for h, c in zip(heads, report.SUMMARY_COLUMNS)]
    out.append("</tr></thead><tbody>")
    for config in configs:
        v = report.summary_values(config, repeat)
        css = "failed" if not config["valid"] else ""
        if config["invalid"]:
            css = "invalid"
        out.append(f'<tr class="{css}">')
        for column in report.SUMMARY_COLUMNS:
            value = v[column]
            if column == "physics":
                out.append(cell(value, report.physics_name(value), "text"))
            elif column == "graphics":
                out.append(cell(value, report.graphics_name(value), "text"))
            elif column == "spread":
                out.append(cell(value, "" if value is None else stats.percent(value)))
            elif column in ("median", "min", "max", "median_low", "median_high",
                            "baseline_median"):
                out.append(cell(value, report.score_text(value)))
            elif column in ("ratio", "ratio_low", "ratio_high"):
                out.append(cell(value, "" if value is None else f"{value:.3f}"))
            elif column == "verdict":
                css_v = {"faster": "faster", "slower": "slower"}.get(value, "")
                out.append(cell(value, None, "text " + css_v))
            else:
                out.append(cell(value, None, "text" if isinstance(value, str) else ""))
        out.append("</tr>")
    out.append("</tbody></table>")
    return "\n".join(out)


def runs_table(rows):
    out = ['<table class="data" id="runs"><thead><tr>']
    out += [f"<th>{esc(c)}</th>" for c in report.COLUMNS]
    out.append("</tr></thead><tbody>")
    for r in rows:
        css = {"failed": "failed", "invalid": "invalid"}.get(r["status"], "")
        if r["busy"] == "yes":
            css += " busy"
        out.append(f'<tr class="{css.strip()}">')
        for column in report.COLUMNS:
            value = r[column]
            if column == "status" and value == "invalid":
                out.append(cell(value, "INVALID", "text"))
            elif column == "busy" and value == "yes":
                out.append(cell(value, "busy machine", "text result"))
            else:
                out.append(cell(value, None, "text" if isinstance(value, str) else ""))
        out.append("</tr>")
    out.append("</tbody></table>")
    return "\n".join(out)


def inline_svg(svg):
    """The chart's SVG without its XML prologue and doctype, to sit in the page."""
    return re.sub(r"^(\s*<\?xml[^>]*\?>)?\s*(<!DOCTYPE[^>]*>)?\s*", "", svg, flags=re.S)


def write_html(path, rows, configs, manifest, svg, baseline_folder=None, baseline_seconds=None):
    machine, program, environment = report.machine_of(rows)
    facts = [line[2:] for line in report.describe_machine(machine, program, environment,
                                                          manifest.get("seconds"), rows)]
    warnings = []
    if manifest.get("stopped"):
        warnings.append(f"Incomplete: stopped {manifest['stopped']}; the tables hold the runs"
                        " that ended.")
    if baseline_folder:
        facts.append(f"Baseline: {baseline_folder}, runs of {report.fmt(baseline_seconds)} s each")
        if baseline_seconds != manifest.get("seconds"):
            warnings.append("The baseline's runs are of another length: their scores do not"
                            " compare with these.")
    invalid = [r for r in rows if r["status"] == "invalid"]
    failed = [r for r in rows if r["status"] == "failed"]
    busy = [r for r in rows if r["busy"] == "yes"]
    if invalid:
        warnings.append(f"{len(invalid)} run(s) INVALID (the simulation computed a wrong"
                        " result): shown, and left out of every median and verdict: "
                        + ", ".join(f"{report.config_name(r)} run {r['run']}" for r in invalid))
    if busy and len(busy) == len(rows):
        warnings.append(f"Every run ({len(rows)}) ran on a busy machine: other processes used"
                        " more than 10% of the processors; mind the noise.")
    elif busy:
        warnings.append(f"{len(busy)} of {len(rows)} runs on a busy machine: "
                        + ", ".join(f"{report.config_name(r)} run {r['run']}" for r in busy))
    table = "\n".join(report.table_lines(rows, configs))
    title = "GL Kelvane comparison"
    parts = [
        "<!DOCTYPE html>", '<html lang="en"><head><meta charset="utf-8">',
        f"<title>{esc(title)}</title>", f"<style>{STYLE}</style></head><body>",
        f"<h1>{esc(title)}</h1>",
        f"<p>Started {esc(manifest.get('started'))}.</p>" if manifest.get("started") else "",
        *[f'<p class="warning">{esc(w)}</p>' for w in warnings],
        "<ul>", *[f"<li>{esc(f)}</li>" for f in facts], "</ul>",
        f"<p>{esc(report.repeat_text(manifest, configs))}</p>",
        "<h2>Configurations</h2>",
        summary_table(configs, manifest.get("repeat")),
        f"<p>{esc(report.RULE)}</p>",
        '<h2>Chart</h2><div class="chart">', inline_svg(svg), "</div>",
        "<h2>Every run</h2>",
        f"<p>{len(rows)} runs: {len(rows) - len(failed) - len(invalid)} ok, {len(invalid)}"
        f" invalid, {len(failed)} failed. The columns are results.csv's.</p>",
        runs_table(rows),
        "<h2>The table as in report.md</h2>", f"<pre>{esc(table)}</pre>",
        f"<script>{SCRIPT}</script>", "</body></html>",
    ]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(p for p in parts if p) + "\n")
