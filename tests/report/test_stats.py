"""The statistics of repeated runs on fixed data, and the report of a hand-made repeated matrix
(fixtures/repeated against fixtures/repeated-baseline).

fixtures/repeated: 3 rounds of five configurations; Direct3D with C failed every time, the
second "no graphics · C" run is invalid (exit code 4), the second "OpenGL · SSE" ran on a busy
machine. fixtures/repeated-baseline: 3 runs each, but 2 of Direct3D with C and 1 of
"no graphics · C". The reference intervals were worked out with another statistics package
(Student's t of the floored Welch degrees of freedom), not with stats.py.
"""
import csv
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
sys.path.insert(0, HERE)
import checks  # noqa: E402
import report  # noqa: E402
import stats  # noqa: E402

FIXTURES = os.path.join(HERE, "fixtures")


class StatisticsTest(unittest.TestCase):
    def test_t_points(self):
        # Fractional degrees of freedom round down; between tabled points, the wider one.
        for df, t in [(1, 12.706), (2, 4.303), (2.99, 4.303), (5, 2.571), (30, 2.042),
                      (45, 2.021), (100, 2.000), (500, 1.980)]:
            with self.subTest(df=df):
                self.assertEqual(stats.t975(df), t)

    def test_summary(self):
        cases = [  # scores, median, spread, relative half-width of the median's interval
            ([2400, 2460, 2430], 2430, 60 / 2430, 0.031145),
            ([5, 1, 4, 2], 3, 4 / 3, None),
            ([7.0], 7.0, 0.0, None),
        ]
        for scores, median, spread, half in cases:
            with self.subTest(scores=scores):
                s = stats.summary(scores)
                self.assertEqual((s["n"], s["median"], s["min"], s["max"]),
                                 (len(scores), median, min(scores), max(scores)))
                self.assertAlmostEqual(s["spread"], spread, places=12)
                if half is not None:
                    self.assertAlmostEqual(s["half"], half, places=4)
        self.assertIsNone(stats.summary([7.0])["half"])
        self.assertIsNone(stats.summary([]))

    def test_verdicts(self):
        cases = [  # scores, baseline, ratio, low, high, verdict
            ([2400, 2460, 2430], [2000, 2010, 1990], 1.215, 1.175454, 1.255877, "faster"),
            ([2600, 2700, 2650], [2640, 2700, 2580], 1.003788, 0.950752, 1.059782,
             "within noise"),
            ([250000, 252000, 248000], [280000, 281000, 279000], 0.892857, 0.873635, 0.912502,
             "slower"),
        ]
        for scores, baseline, ratio, low, high, verdict in cases:
            with self.subTest(scores=scores):
                c = stats.compare(scores, baseline)
                self.assertEqual(c["verdict"], verdict)
                for got, want in [(c["ratio"], ratio), (c["low"], low), (c["high"], high)]:
                    self.assertAlmostEqual(got / want, 1, places=4)
        # Equal runs on both sides: no noise at all, and no difference.
        self.assertEqual(stats.compare([3, 3], [3, 3])["verdict"], "within noise")

    def test_one_run_on_either_side_is_not_enough(self):
        for scores, baseline in [([2400], [2000, 2010]), ([2400, 2410], [2000]), ([], [1, 2]),
                                 ([2400, 2410], [])]:
            with self.subTest(scores=scores, baseline=baseline):
                c = stats.compare(scores, baseline)
                self.assertEqual((c["ratio"], c["low"], c["high"], c["verdict"]),
                                 (None, None, None, "not enough runs"))

    def test_auto_repeat_stopping_rule(self):
        steady = [1000, 1001, 999, 1000]      # half-width 0.2%: known after the third run
        noisy = [1000, 1100, 900, 1050, 950]  # about ±6%: never within ±2% in 10 runs
        cases = [  # runs made, valid scores, why it stops (None: another run)
            (1, steady[:1], None),
            (2, steady[:2], None),             # never before the third run
            (3, steady[:3], "interval"),
            (3, noisy[:3], None),
            (5, noisy, None),
            (10, noisy * 2, "cap"),
            (2, [], None),
            (3, [], "no valid run"),           # its failures are not noise
            (3, [1000, 1001], None),           # a failed run: the interval of two is too wide
        ]
        for runs, scores, why in cases:
            with self.subTest(runs=runs, scores=scores):
                self.assertEqual(stats.auto_state(runs, scores), why)
        # The target is a parameter: ±10% takes the noisy runs after three.
        self.assertEqual(stats.auto_state(3, [1000, 1010, 990], target=0.10), "interval")


def read(folder, name):
    with open(os.path.join(folder, name), newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


class RepeatedReportTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        shutil.copytree(os.path.join(FIXTURES, "repeated"), self.folder, dirs_exist_ok=True)
        self.addCleanup(shutil.rmtree, self.folder)
        report.write_report(self.folder, os.path.join(FIXTURES, "repeated-baseline"))
        with open(os.path.join(self.folder, "report.md"), encoding="utf-8") as f:
            self.markdown = f.read()

    def test_summary_and_verdicts(self):
        rows = {(r["physics"], r["graphics"]): r for r in read(self.folder, "summary.csv")}
        cases = {  # runs, valid, median, min, max, baseline runs, verdict
            ("c", "opengl"): ("3", "3", "2430.0", "2400.0", "2460.0", "3", "faster"),
            ("sse", "opengl"): ("3", "3", "2650.0", "2600.0", "2700.0", "3", "within noise"),
            ("sse", "off"): ("3", "3", "250000.0", "248000.0", "252000.0", "3", "slower"),
            # The invalid run counts in no median; a baseline of one run gives no verdict.
            ("c", "off"): ("3", "2", "23950.0", "23900.0", "24000.0", "1", "not enough runs"),
            ("c", "direct3d"): ("3", "0", "", "", "", "2", "not enough runs"),
        }
        for key, wanted in cases.items():
            with self.subTest(config=key):
                r = rows[key]
                self.assertEqual((r["runs"], r["valid_runs"], r["median"], r["min"], r["max"],
                                  r["baseline_runs"], r["verdict"]), wanted)
        self.assertEqual((rows["c", "off"]["invalid_runs"], rows["sse", "opengl"]["busy_runs"],
                          rows["c", "direct3d"]["failed_runs"]), ("1", "1", "3"))
        self.assertAlmostEqual(float(rows["c", "opengl"]["ratio_low"]), 1.175454, places=4)
        self.assertEqual(rows["c", "off"]["ratio"], "")
        self.assertIn("| 2430.00 | 2400.00–2460.00 | 2.5% | 3 |", self.markdown)
        self.assertIn("| 1.215 [1.175–1.256] | faster | ok |", self.markdown)
        self.assertIn("| 24000.00 (1) |  | not enough runs (2 and 1) | 2 of 3 valid; 1 INVALID |",
                      self.markdown)
        self.assertIn("3 runs of each configuration, round robin.", self.markdown)

    def test_an_invalid_run_is_shown_as_invalid_everywhere(self):
        self.assertEqual(checks.csv_mismatches(self.folder), [])
        runs = {(r["physics"], r["graphics"], r["run"]): r for r in read(self.folder,
                                                                         "results.csv")}
        invalid = runs["c", "off", "2"]
        self.assertEqual((invalid["status"], invalid["validation"], invalid["score"]),
                         ("invalid", "invalid", "24100.0"))
        self.assertEqual([k for k, r in runs.items() if r["status"] == "invalid"],
                         [("c", "off", "2")])
        self.assertIn("| no graphics | C | 2 | 24100.00 INVALID | 134 | 37.100 | invalid |",
                      self.markdown)
        manifest, rows = report.load_folder(self.folder)
        drawn = report.draw_chart(rows, os.path.join(self.folder, "x.png"), 5,
                                  configs=report.configurations(rows))
        self.assertEqual(list(drawn["invalid"]["c", "off"].get_ydata()), [24100.0])
        # Its bar is the median of the two valid runs, its points those two.
        self.assertEqual(drawn["bars"]["c", "off"].get_height(), 23950.0)
        self.assertEqual(sorted(drawn["points"]["c", "off"].get_ydata()), [23900.0, 24000.0])
        with open(os.path.join(self.folder, "report.html"), encoding="utf-8") as f:
            page = f.read()
        self.assertIn('<tr class="invalid">', page)
        self.assertIn('<td data-value="invalid" class="text">INVALID</td>', page)

    def test_busy_runs_are_flagged(self):
        self.assertIn("| OpenGL | SSE | 2 | 2700.00 | 134 | 37.100 | valid | 27% | ok · busy"
                      " machine (others used 27%) |", self.markdown)
        self.assertIn("3 of 3 valid; 1 on a busy machine", self.markdown)
        manifest, rows = report.load_folder(self.folder)
        drawn = report.draw_chart(rows, os.path.join(self.folder, "x.png"), 5)
        self.assertEqual(list(drawn["busy"]), [("sse", "opengl")])
        self.assertEqual(list(drawn["busy"]["sse", "opengl"].get_ydata()), [2700.0])

    def test_ratio_labels_sit_above_the_baseline_mark_and_the_runs(self):
        manifest, rows = report.load_folder(self.folder)
        report.add_baseline(rows, report.load_folder(
            os.path.join(FIXTURES, "repeated-baseline"))[1])
        drawn = report.draw_chart(rows, os.path.join(self.folder, "x.png"), 5)
        # The baseline's median is above the bar for SSE with no graphics (280000 > 252000).
        self.assertEqual(set(drawn["ratios"]), {("c", "opengl"), ("sse", "opengl"),
                                                ("c", "off"), ("sse", "off")})
        for key, text in drawn["ratios"].items():
            with self.subTest(config=key):
                runs = [r["score"] for r in rows if (r["physics"], r["graphics"]) == key
                        and r["score"]]
                base = max(drawn["baseline"][key].get_ydata())
                self.assertGreaterEqual(text.xy[1], max(runs + [base]))
                self.assertEqual(text.get_va(), "bottom")
        self.assertEqual(drawn["ratios"]["sse", "off"].get_text(), "250,000\n×0.89 slower")

    def test_the_title_names_no_device_whose_every_run_failed(self):
        # Every Direct3D run failed, though their files name the device.
        manifest, rows = report.load_folder(self.folder)
        drawn = report.draw_chart(rows, os.path.join(self.folder, "x.png"), 5)
        self.assertNotIn("Direct3D", drawn["title"].get_text())
        self.assertIn("OpenGL renderer", drawn["title"].get_text())
        self.assertNotIn("Direct3D:", self.markdown)

    def test_a_device_without_a_description_has_no_empty_parentheses(self):
        machine = {"direct3d": {"name": "Wine D3D7 T&L HAL", "description": ""}}
        self.assertIn("- Direct3D: Wine D3D7 T&L HAL",
                      report.describe_machine(machine, None, None, 5))
        machine = {"direct3d": {"name": "Wine D3D7 HAL", "description": "Wine D3D7 HAL"}}
        self.assertIn("- Direct3D: Wine D3D7 HAL", report.describe_machine(machine, None, None, 5))


if __name__ == "__main__":
    unittest.main()
