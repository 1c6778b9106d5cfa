#!/usr/bin/python3
"""Loads a report folder's report.html in headless Chromium and checks what the browser made of
it: no console message (an error of the page's script, a resource it could not load), nothing
fetched from a network, and its two tables equal to summary.csv and results.csv cell by cell
(the data-value of each cell, as the browser's DOM holds it). Optionally keeps a screenshot.
Usage: browser_check.py FOLDER [--screenshot PNG]
Prints one line per check; exit code 1 if any failed, 77 when there is no chromium.
"""
import argparse
import csv
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile


class Tables(html.parser.HTMLParser):
    """Each table's cells by its id: a list of rows, a row a list of data-value (header cells:
    their title, else their text)."""

    def __init__(self):
        super().__init__()
        self.tables, self.table, self.row, self.cell, self.sources = {}, None, None, None, []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        for name in ("src", "href"):
            if a.get(name):
                self.sources.append(a[name])
        if tag == "table" and a.get("id"):
            self.table = self.tables.setdefault(a["id"], [])
        elif tag == "tr" and self.table is not None:
            self.row = []
            self.table.append(self.row)
        elif tag in ("td", "th") and self.row is not None:
            self.cell = [a.get("data-value", a.get("title"))]
            self.row.append(self.cell)

    def handle_data(self, data):
        if self.cell is not None and self.cell[0] is None:
            self.cell.append(data)

    def handle_endtag(self, tag):
        if tag in ("td", "th"):
            self.cell = None
        elif tag == "table":
            self.table = None

    def grid(self, name):
        out = []
        for row in self.tables.get(name, []):
            out.append([c[0] if c[0] is not None else "".join(c[1:]) for c in row])
        return out


def chromium():
    return shutil.which("chromium") or shutil.which("chromium-browser")


def load(page, screenshot=None):
    """(the DOM after the page ran, the console lines) of the page in headless Chromium."""
    profile = tempfile.mkdtemp(prefix="report-browser-")
    try:
        common = [chromium(), "--headless", "--no-sandbox", "--disable-gpu",
                  f"--user-data-dir={profile}", "--enable-logging=stderr", "--v=0",
                  # Anything the page asked of a network would show as a failed load.
                  "--proxy-server=127.0.0.1:9", "--no-first-run"]
        done = subprocess.run(common + ["--dump-dom", "file://" + os.path.abspath(page)],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=120)
        if screenshot:
            subprocess.run(common + [f"--screenshot={os.path.abspath(screenshot)}",
                                     "--window-size=1400,2600", "--hide-scrollbars",
                                     "file://" + os.path.abspath(page)],
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    console = [line for line in done.stderr.splitlines() if ":CONSOLE" in line]
    return done.returncode, done.stdout, console


def read_csv(folder, name):
    with open(os.path.join(folder, name), newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


def check_folder(folder, screenshot=None, say=print):
    """The checks of one folder; returns how many failed."""
    failures = 0

    def check(what, ok, detail=""):
        nonlocal failures
        say(("ok: " if ok else "FAILED: ") + what + ("" if ok or not detail else f" ({detail})"))
        failures += 0 if ok else 1

    code, dom, console = load(os.path.join(folder, "report.html"), screenshot)
    check("chromium loaded report.html", code == 0 and "<table" in dom, f"exit code {code}")
    check("no console message", not console, "; ".join(console))
    tables = Tables()
    tables.feed(dom)
    remote = [s for s in tables.sources if re.match(r"(https?:)?//", s)]
    check("nothing from a network", not remote, str(remote))
    check("the chart is inline SVG", "<svg" in dom)
    for table, name in [("summary", "summary.csv"), ("runs", "results.csv")]:
        want, got = read_csv(folder, name), tables.grid(table)
        differing = [f"row {i}: {g} != {w}" for i, (g, w) in enumerate(zip(got, want)) if g != w]
        check(f"its table {table} equals {name} ({len(want) - 1} rows)",
              len(got) == len(want) and not differing,
              f"{len(got)} rows, {len(want)} in the file; " + "; ".join(differing[:3]))
    return failures


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--screenshot")
    args = parser.parse_args(argv)
    if not chromium():
        print("browser_check.py: no chromium (Debian: chromium, which scripts/install-deps.sh"
              " installs)", file=sys.stderr)
        return 77
    return 1 if check_folder(args.folder, args.screenshot) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
