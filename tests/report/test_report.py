"""The report of a fixed, hand-made matrix folder: its CSV, its table and what its chart drew.

fixtures/current: eight runs on an SSE processor; Direct3D with C failed at set-up (error
file), Direct3D with SSE crashed (no result file); "no graphics · C" ran 5.5 s, so its last
second is half a second long. fixtures/baseline: an earlier, partial matrix.
"""
import csv
import html
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
sys.path.insert(0, HERE)
import checks  # noqa: E402
import report  # noqa: E402


def read_summary(folder):
    with open(os.path.join(folder, "summary.csv"), newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))

FIXTURES = os.path.join(HERE, "fixtures")
OK = [("c", "opengl"), ("sse", "opengl"), ("off", "opengl"), ("off", "direct3d"), ("c", "off"),
      ("sse", "off")]
FAILED = {("c", "direct3d"): "Direct3Dの初期化に失敗しました",
          ("sse", "direct3d"): "exit code 5, no result file"}


class ReportTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        shutil.copytree(os.path.join(FIXTURES, "current"), self.folder, dirs_exist_ok=True)
        self.addCleanup(shutil.rmtree, self.folder)

    def write(self, baseline=None):
        return report.write_report(self.folder, baseline)

    def test_csv_rows_are_the_result_files(self):
        self.write()
        self.assertEqual(checks.csv_mismatches(self.folder), [])
        rows = checks.read_csv(self.folder)
        # Table order: graphics choice, then physics.
        self.assertEqual([(r["physics"], r["graphics"]) for r in rows],
                         [("c", "opengl"), ("sse", "opengl"), ("off", "opengl"),
                          ("c", "direct3d"), ("sse", "direct3d"), ("off", "direct3d"),
                          ("c", "off"), ("sse", "off")])
        failed = {(r["physics"], r["graphics"]): r["error"] for r in rows
                  if r["status"] == "failed"}
        self.assertEqual(failed, FAILED)
        sse_gl = next(r for r in rows if (r["physics"], r["graphics"]) == ("sse", "opengl"))
        self.assertEqual((sse_gl["score"], sse_gl["steps"], sse_gl["step_mean_ms"],
                          sse_gl["drawing_ms"]), ("2677.86", "134", "37.1", "29.6"))

    def test_an_ok_file_then_a_non_zero_exit_is_a_failed_run(self):
        # A crash while the program closes, after it wrote its result: the run failed, and its
        # figures are not counted.
        path = os.path.join(self.folder, "matrix.json")
        with open(path, encoding="utf-8") as f:
            manifest = json.load(f)
        result_path = os.path.join(self.folder, "c-off.json")
        with open(result_path, encoding="utf-8") as f:
            result = json.load(f)
        # Exit code 4 with a file whose computation was found wrong: an invalid run.
        # An invalid run keeps its score, marked invalid, drawn as such and in no median.
        cases = [(5, "valid", "exit code 5 after writing its result", "failed"),
                 (-11, "valid", "killed by signal 11 after writing its result", "failed"),
                 (4, "invalid", "invalid: the simulation computed a wrong result (exit code 4)",
                  "invalid")]
        for code, validation, error, status in cases:
            with self.subTest(exit_code=code):
                next(r for r in manifest["runs"]
                     if (r["physics"], r["graphics"]) == ("c", "off"))["exitCode"] = code
                with open(path, "w", encoding="utf-8") as f:
                    json.dump(manifest, f)
                result["validation"] = {"result": validation}
                with open(result_path, "w", encoding="utf-8") as f:
                    json.dump(result, f)
                drawn = report.draw_chart(self.write(), os.path.join(self.folder, "x.png"))
                row = next(r for r in checks.read_csv(self.folder)
                           if (r["physics"], r["graphics"]) == ("c", "off"))
                self.assertEqual((row["status"], row["error"], row["score"]),
                                 (status, error, "24781.82" if status == "invalid" else ""))
                self.assertEqual(checks.csv_mismatches(self.folder), [])
                self.assertNotIn(("c", "off"), drawn["bars"])
                self.assertEqual(drawn["failed"]["c", "off"].get_text(), status)
                self.assertEqual(("c", "off") in drawn["invalid"], status == "invalid")
                summary = {(r["physics"], r["graphics"]): r for r in read_summary(self.folder)}
                self.assertEqual((summary["c", "off"]["valid_runs"], summary["c", "off"]["median"]),
                                 ("0", ""))
                with open(os.path.join(self.folder, "report.md"), encoding="utf-8") as f:
                    text = f.read()
                self.assertEqual("| 24781.82 INVALID |" in text, status == "invalid")

    def test_the_program_s_messages_in_english_with_their_likely_cause(self):
        path = os.path.join(self.folder, "matrix.json")
        with open(path, encoding="utf-8") as f:
            manifest = json.load(f)
        english = "Direct3D could not be set up"
        cases = [  # the display the runs used (None: not recorded), what the row explains
            (None, english + "; usual causes: an X display without GLX, or one of 8 bits per"
             " pixel"),
            ({"depth": 8, "glx": True}, english + "; likely cause: the display has 8 bits per"
             " pixel, and Wine's OpenGL and Direct3D need 16 or more"),
            ({"depth": 24, "glx": False}, english + "; likely cause: the X display has no GLX"
             ", through which Wine's OpenGL and Direct3D draw"),
            ({"depth": 24, "glx": True}, english),
        ]
        for display, wanted in cases:
            with self.subTest(display=display):
                manifest["display"] = display
                with open(path, "w", encoding="utf-8") as f:
                    json.dump(manifest, f)
                self.write()
                rows = {(r["physics"], r["graphics"]): r for r in checks.read_csv(self.folder)}
                # The program's own words stay as they are.
                self.assertEqual((rows["c", "direct3d"]["error"],
                                  rows["c", "direct3d"]["explanation"]),
                                 ("Direct3Dの初期化に失敗しました", wanted))
                # A message of ours is English already.
                self.assertEqual(rows["sse", "direct3d"]["explanation"], "")
                with open(os.path.join(self.folder, "report.md"), encoding="utf-8") as f:
                    self.assertIn(f"| failed: Direct3Dの初期化に失敗しました ({wanted}) |", f.read())

    def test_markdown_has_the_machine_and_every_run(self):
        self.write()
        with open(os.path.join(self.folder, "report.md"), encoding="utf-8") as f:
            text = f.read()
        head, table = text.split("| Graphics", 1)
        for fact in ["Intel(R) Xeon(R) Test CPU @ 2.40GHz", "15 logical processors",
                     "features: sse", "Wine 8.0", "llvmpipe (LLVM 15.0.6, 256 bits)",
                     "Wine D3D7 HAL", "350×327", "runs of 5 s"]:
            self.assertIn(fact, head)
        table, runs = table.split("## Every run")
        lines = [line for line in table.splitlines() if line.startswith("| ")]
        self.assertEqual(len(lines), 8)
        self.assertEqual(len([line for line in runs.splitlines() if line.startswith("| ")]), 9)
        # One run each: a median but no min–max or spread.
        cases = [("| OpenGL | SSE | 2677.86 |  |  | 1 | 134 | 37.100 |", "| ok |"),
                 ("| Direct3D | C |", "| failed: Direct3Dの初期化に失敗しました (Direct3D could"
                  " not be set up; usual causes: an X display without GLX, or one of 8 bits per"
                  " pixel) |"),
                 ("| Direct3D | SSE |", "| failed: exit code 5, no result file |"),
                 ("| no graphics | SSE | 257668.47 |  |  | 1 | 12886 |", "| ok |")]
        for start, end in cases:
            with self.subTest(row=start):
                self.assertEqual(sum(1 for line in lines
                                     if line.startswith(start) and line.endswith(end)), 1)

    def test_one_run_on_either_side_is_no_verdict(self):
        self.write(os.path.join(FIXTURES, "baseline"))
        rows = {(r["physics"], r["graphics"]): r for r in read_summary(self.folder)}
        cases = {("c", "opengl"): ("2000.0", "1"), ("c", "direct3d"): ("1600.0", "1"),
                 ("sse", "off"): ("", "0"), ("off", "opengl"): ("", "0")}
        for key, (base, runs) in cases.items():
            with self.subTest(config=key):
                row = rows[key]
                self.assertEqual((row["baseline_median"], row["baseline_runs"], row["ratio"],
                                  row["verdict"]), (base, runs, "", "not enough runs"))
        with open(os.path.join(self.folder, "report.md"), encoding="utf-8") as f:
            text = f.read()
        # Never a bare ratio.
        self.assertIn("| 2000.00 (1) |  | not enough runs (1 and 1) | ok |", text)
        self.assertIn("| no valid baseline run | ok |", text)

    def test_a_baseline_of_another_length_is_flagged(self):
        warning = "The baseline's runs are of another length"
        baseline = os.path.join(self.folder, "baseline")
        shutil.copytree(os.path.join(FIXTURES, "baseline"), baseline)
        for seconds, flagged in [(5, False), (100, True)]:
            with self.subTest(baseline_seconds=seconds):
                with open(os.path.join(baseline, "matrix.json"), encoding="utf-8") as f:
                    manifest = json.load(f)
                manifest["seconds"] = seconds
                with open(os.path.join(baseline, "matrix.json"), "w", encoding="utf-8") as f:
                    json.dump(manifest, f)
                self.write(baseline)
                with open(os.path.join(self.folder, "report.md"), encoding="utf-8") as f:
                    text = f.read()
                self.assertIn(f"runs of {seconds} s each", text)
                self.assertEqual(warning in text, flagged)
                # On the chart and in the page too.
                manifest, rows = report.load_folder(self.folder)
                report.add_baseline(rows, report.load_folder(baseline)[1])
                drawn = report.draw_chart(rows, os.path.join(self.folder, "x.png"), 5,
                                          baseline_seconds=seconds)
                self.assertEqual("The baseline's runs lasted 100 s" in drawn["title"].get_text(),
                                 flagged)
                with open(os.path.join(self.folder, "report.html"), encoding="utf-8") as f:
                    self.assertEqual(warning in html.unescape(f.read()), flagged)


class CommandLineTest(unittest.TestCase):
    """report.py as the user starts it: with a python3 that lacks matplotlib too, and with
    folders it cannot make a report of."""

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        shutil.copytree(os.path.join(FIXTURES, "current"), self.folder, dirs_exist_ok=True)
        self.addCleanup(shutil.rmtree, self.folder)

    def report(self, *args, python=("/usr/bin/python3",), **env):
        return subprocess.run(list(python) + [os.path.join(HERE, "..", "..", "scripts",
                                                           "report.py")] + list(args),
                              env=dict(os.environ, **env), capture_output=True, text=True,
                              timeout=120)

    def test_a_python_without_matplotlib_hands_over_to_the_system_s(self):
        # -S: no site packages, so no matplotlib, as in a virtual environment.
        done = self.report(self.folder, python=("/usr/bin/python3", "-S"))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("report: " + os.path.join(self.folder, "report.md"), done.stdout)
        with open(os.path.join(self.folder, "report.png"), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        # Where the system's lacks it too, it says what to install.
        done = self.report(self.folder, python=("/usr/bin/python3", "-S"),
                           KELVANE_REPORT_SYSTEM_PYTHON="1")
        self.assertEqual((done.returncode, done.stderr),
                         (1, "report.py: matplotlib is missing (Debian: python3-matplotlib,"
                             " which scripts/install-deps.sh installs)\n"))

    def test_folders_it_cannot_report_are_named(self):
        damaged = os.path.join(self.folder, "damaged")
        shutil.copytree(os.path.join(FIXTURES, "baseline"), damaged)
        with open(os.path.join(damaged, "c-off.json"), "w") as f:
            f.write("{")
        cases = [([os.path.join(self.folder, "nothing")], "not a report folder (no matrix.json)"),
                 ([self.folder, "--baseline", damaged], f"{damaged}: a damaged file")]
        for args, words in cases:
            with self.subTest(args=args):
                done = self.report(*args)
                self.assertEqual(done.returncode, 2)
                self.assertIn("report.py: ", done.stderr)
                self.assertIn(words, done.stderr)
                self.assertNotIn("Traceback", done.stderr)


class ChartTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)

    def draw(self, baseline=False):
        manifest, rows = report.load_folder(os.path.join(FIXTURES, "current"))
        if baseline:
            report.add_baseline(rows, report.load_folder(os.path.join(FIXTURES, "baseline"))[1])
        self.png = os.path.join(self.folder, "report.png")
        return report.draw_chart(rows, self.png, manifest["seconds"])

    def test_bars_come_from_the_right_rows(self):
        drawn = self.draw()
        scores = {("c", "opengl"): 2394.25, ("sse", "opengl"): 2677.86,
                  ("off", "opengl"): 2782.75, ("off", "direct3d"): 1586.04,
                  ("c", "off"): 24781.82, ("sse", "off"): 257668.47}
        self.assertEqual(set(drawn["bars"]), set(scores))
        # A panel per graphics choice, each on a linear scale from zero.
        panels = drawn["panels"]
        self.assertEqual(list(panels), ["opengl", "direct3d", "off"])
        for g, ax in panels.items():
            self.assertEqual((ax.get_yscale(), ax.get_ylim()[0]), ("linear", 0.0))
        colours = {}
        for (physics, graphics), bar in drawn["bars"].items():
            with self.subTest(config=(physics, graphics)):
                self.assertEqual((bar.get_y(), bar.get_y() + bar.get_height()),
                                 (0.0, scores[physics, graphics]))
                self.assertIs(bar.axes, panels[graphics])
                colours.setdefault(physics, set()).add(bar.get_facecolor())
        # One colour per physics choice, the same in every group, no two alike.
        self.assertTrue(all(len(c) == 1 for c in colours.values()), colours)
        self.assertEqual(len({next(iter(c)) for c in colours.values()}), len(colours))
        # Within a group the bars go C, SSE, no physics from left to right.
        opengl = [drawn["bars"][p, "opengl"].get_x() for p in ("c", "sse", "off")]
        self.assertEqual(opengl, sorted(opengl))
        self.assertEqual(set(drawn["failed"]), set(FAILED))
        for key, text in drawn["failed"].items():
            self.assertEqual(text.get_text(), "failed")
            self.assertIs(text.axes, panels[key[1]])
        self.assertEqual(drawn["baseline"], {})
        self.assertEqual(drawn["ratios"], {})

    def test_lines_are_the_steps_per_second(self):
        drawn = self.draw()
        self.assertEqual(set(drawn["lines"]), set(OK))
        # 5.004 s: the fifth entry holds the last 1.004 s.
        cases = {("sse", "opengl"): ([0.5, 1.5, 2.5, 3.5, 4.502], [26, 27, 27, 26, 28 / 1.004]),
                 # 5.5 s: the sixth entry counts half a second.
                 ("c", "off"): ([0.5, 1.5, 2.5, 3.5, 4.5, 5.25],
                                [243, 251, 250, 248, 249, 244])}
        for key, (xs, ys) in cases.items():
            with self.subTest(config=key):
                line = drawn["lines"][key]
                for drawn_values, wanted in [(line.get_xdata(), xs), (line.get_ydata(), ys)]:
                    self.assertEqual(len(drawn_values), len(wanted))
                    for got, want in zip(drawn_values, wanted):
                        self.assertAlmostEqual(got, want, places=9)
        labels = {key: line.get_label() for key, line in drawn["lines"].items()}
        self.assertEqual(labels[("off", "direct3d")], "Direct3D · no physics")
        self.assertNotEqual(drawn["lines"]["sse", "off"].get_linestyle(),
                            drawn["lines"]["sse", "opengl"].get_linestyle())
        self.assertEqual(drawn["lines"]["sse", "off"].get_color(),
                         drawn["lines"]["sse", "opengl"].get_color())

    def test_baseline_marks_and_ratios(self):
        drawn = self.draw(baseline=True)
        self.assertEqual(set(drawn["baseline"]),
                         {("c", "opengl"), ("sse", "opengl"), ("c", "off"), ("c", "direct3d")})
        for key, score in [(("c", "opengl"), 2000.0), (("c", "direct3d"), 1600.0)]:
            self.assertEqual(list(drawn["baseline"][key].get_ydata()), [score, score])
        # One run on each side: no ratio on the chart either.
        self.assertEqual({k: t.get_text().split("\n")[1] for k, t in drawn["ratios"].items()},
                         {("c", "opengl"): "not enough runs", ("sse", "opengl"): "not enough runs",
                          ("c", "off"): "not enough runs", ("off", "opengl"): "no valid baseline run",
                          ("off", "direct3d"): "no valid baseline run",
                          ("sse", "off"): "no valid baseline run"})

    def test_picture_is_written_at_its_size(self):
        self.draw()
        with open(self.png, "rb") as f:
            head = f.read(24)
        self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual((int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")),
                         (1600, 1100))


if __name__ == "__main__":
    unittest.main()
