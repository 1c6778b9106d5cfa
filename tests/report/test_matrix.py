"""The matrix run against a stand-in for the program (stand_in.py): which configurations it
runs on which processor, one at a time, how failures show, and its command line."""
import contextlib
import io
import csv
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import unittest.mock

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
sys.path.insert(0, HERE)
import checks  # noqa: E402
import matrix  # noqa: E402
import report  # noqa: E402

STAND_IN = [sys.executable, os.path.join(HERE, "stand_in.py")]


class MatrixTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        self.folder = os.path.join(self.work, "report")
        self.calls = os.path.join(self.work, "calls.txt")
        # No display: what the report says of the display is the same wherever the test runs.
        display = os.environ.pop("DISPLAY", None)
        if display is not None:
            self.addCleanup(os.environ.__setitem__, "DISPLAY", display)

    def run_matrix(self, seconds="2", repeat="1", budget=None, only=None, native=None,
                   **scenario):
        scenario["calls"] = self.calls
        path = os.path.join(self.work, "scenario.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(scenario, f)
        os.environ["STAND_IN_SCENARIO"] = path
        self.addCleanup(os.environ.pop, "STAND_IN_SCENARIO", None)
        self.said = []
        return matrix.run_matrix(STAND_IN, self.folder, seconds, say=self.said.append,
                                 repeat=repeat, budget=budget, only=only, native=native)

    def manifest(self):
        with open(os.path.join(self.folder, "matrix.json"), encoding="utf-8") as f:
            return json.load(f)

    def test_repeats_go_round_robin(self):
        rows = self.run_matrix(repeat="2", features=[],
                               scores={"c-opengl": [1000, 1100], "c-off": [4000, 5000, 5200]},  # the probe first
                               invalid={"off-opengl": [2]})
        made = [(c[0], c[1]) for c in self.calls_made()[1:]]
        one_round = [("c", "opengl"), ("off", "opengl"), ("c", "direct3d"), ("off", "direct3d"),
                     ("c", "off")]
        # Every configuration once, then again: drift touches them alike.
        self.assertEqual(made, one_round * 2)
        self.assertEqual(len(rows), 10)
        self.assertEqual(checks.csv_mismatches(self.folder), [])
        files = sorted(r["resultFile"] for r in self.manifest()["runs"])
        self.assertEqual(files[:2], ["c-direct3d-1.json", "c-direct3d-2.json"])
        with open(os.path.join(self.folder, "summary.csv"), newline="", encoding="utf-8") as f:
            summary = {(r["physics"], r["graphics"]): r for r in csv.DictReader(f)}
        self.assertEqual((summary["c", "opengl"]["median"], summary["c", "opengl"]["spread"]),
                         ("1050.0", str(100 / 1050)))
        self.assertEqual((summary["off", "opengl"]["valid_runs"],
                          summary["off", "opengl"]["invalid_runs"]), ("1", "1"))
        self.assertIn("matrix: run 7 of 10: physics off, graphics opengl, 2 s, round 2 of 2;",
                      "\n".join(self.said))
        self.assertIn("matrix: run 7 of 10: 7150K lines/sec INVALID: the simulation computed a wrong result",
                      "\n".join(self.said))

    def test_auto_repeats_until_the_median_is_known(self):
        steady = [1000, 1001, 999]
        noisy = [1000, 1200, 800, 1100, 900] * 2
        rows = self.run_matrix(repeat="auto", only=[("c", "opengl"), ("c", "off")],
                               scores={"c-opengl": steady, "c-off": noisy})
        made = [(c[0], c[1]) for c in self.calls_made()]
        # No probe with the configurations given; the steady one stops after 3, the noisy one
        # at the cap.
        self.assertEqual(made[:6], [("c", "opengl"), ("c", "off")] * 3)
        self.assertEqual(made[6:], [("c", "off")] * 7)
        self.assertEqual(self.manifest()["repeat"]["ended"],
                         {"c-opengl": "interval", "c-off": "cap"})
        self.assertEqual(len(rows), 13)
        with open(os.path.join(self.folder, "report.md"), encoding="utf-8") as f:
            text = f.read()
        self.assertIn("Ended by median known within ±2.0%: OpenGL · C; run cap (10 runs):"
                      " no graphics · C.", text)

    def test_the_budget_ends_the_repeats(self):
        # Runs of a second and a budget of three: the third run would end after it.
        rows = self.run_matrix(seconds="1", repeat="auto", budget=0.05, real_time=True,
                               only=[("c", "opengl"), ("c", "off")])
        self.assertEqual(len(rows), 2)
        self.assertEqual(self.manifest()["repeat"]["ended"],
                         {"c-opengl": "budget", "c-off": "budget"})

    def calls_made(self):
        with open(self.calls, encoding="utf-8") as f:
            return [line.split() for line in f]

    def test_every_configuration_offered_and_nothing_else(self):
        both = {(p, g) for p in ("c", "off") for g in ("opengl", "direct3d")} | {("c", "off")}

        def with_physics(*names):
            return both | {(p, g) for p in names for g in ("opengl", "direct3d", "off")}
        older = "Usage: GLKelvane.exe [--physics c|3dnow|sse|off] [--graphics opengl|direct3d|off]"
        newer = "Usage: GLKelvane.exe [--physics c|3dnow|sse|avx2|avx512|off]"
        cases = [  # features the probe finds, what --help prints (None: the default), runs
            ([], None, both),
            (["sse"], None, with_physics("sse")),
            (["sse", "3dnow"], None, with_physics("sse", "3dnow")),
            # A feature without a step of its own (fma) adds nothing.
            (["sse", "avx2", "fma"], None, with_physics("sse", "avx2")),
            # A build without the AVX2 step on a processor with AVX2.
            (["sse", "avx2", "fma"], older, with_physics("sse")),
            # A step the matrix has never heard of, named after its feature.
            (["sse", "avx512"], newer, with_physics("sse", "avx512")),
            # A usage that names no choices: the known steps the probe found.
            (["sse", "avx2"], "no usage here", with_physics("sse", "avx2")),
        ]
        for features, usage, expected in cases:
            with self.subTest(features=features, usage=usage):
                self.setUp()
                scenario = {"features": features}
                if usage is not None:
                    scenario["usage"] = usage
                rows = self.run_matrix(**scenario)
                calls = self.calls_made()
                # First the short run that learns the processor, then each configuration once.
                self.assertEqual(calls[0][:3], ["c", "off", matrix.PROBE_SECONDS])
                made = [(c[0], c[1]) for c in calls[1:]]
                self.assertEqual(sorted(made), sorted(expected))
                self.assertTrue(all(c[2] == "2" for c in calls[1:]))
                self.assertEqual({(r["physics"], r["graphics"]) for r in rows}, expected)
                self.assertTrue(all(r["status"] == "ok" for r in rows))
                self.assertEqual(checks.csv_mismatches(self.folder), [])
                # One after the other: each starts after the previous one ended.
                times = [(float(c[3]), float(c[4])) for c in calls]
                for (_, end), (start, _) in zip(times, times[1:]):
                    self.assertGreaterEqual(start, end)

    def test_failures_show_and_the_rest_complete(self):
        matrix.GRACE_SECONDS, grace = 1, matrix.GRACE_SECONDS
        self.addCleanup(setattr, matrix, "GRACE_SECONDS", grace)
        rows = self.run_matrix(seconds="1", features=["sse"],
                               failing={"c-direct3d": "Direct3Dの初期化に失敗しました"},
                               crashing=["sse-opengl"], hanging=["off-direct3d"],
                               crashing_at_exit=["c-off"])
        failed = {(r["physics"], r["graphics"]): r["error"] for r in rows
                  if r["status"] == "failed"}
        self.assertEqual(failed, {("c", "direct3d"): "Direct3Dの初期化に失敗しました",
                                  ("sse", "opengl"): "exit code 5, no result file",
                                  ("off", "direct3d"): "did not end within 2.0 s; stopped",
                                  ("c", "off"): "exit code 5 after writing its result"})
        self.assertEqual(len(rows), 8)
        # What each run's line said is what its row says.
        order = [("c", "opengl"), ("sse", "opengl"), ("off", "opengl"), ("c", "direct3d"),
                 ("sse", "direct3d"), ("off", "direct3d"), ("c", "off"), ("sse", "off")]
        by_key = {(r["physics"], r["graphics"]): r for r in rows}
        for k, key in enumerate(order, 1):
            row = by_key[key]
            said = [line for line in self.said if line.startswith(f"matrix: run {k} of 8: ")
                    and "physics" not in line.split(": ", 2)[2][:8]]
            wanted = row["score_text"] if row["status"] == "ok" else \
                "failed: " + report.error_text(row)
            self.assertEqual(said, [f"matrix: run {k} of 8: {wanted}"], key)
        self.assertTrue(all(r["score"] for r in rows if r["status"] == "ok"))
        self.assertEqual(checks.csv_mismatches(self.folder), [])
        for outcome in ["run 2 of 8: failed: exit code 5, no result file",
                        "run 4 of 8: failed: Direct3Dの初期化に失敗しました (Direct3D could not"
                        " be set up; usual causes: an X display without GLX, or one of 8 bits"
                        " per pixel)",
                        "run 6 of 8: failed: did not end within 2.0 s; stopped"]:
            self.assertIn("matrix: " + outcome, self.said)
        with open(os.path.join(self.folder, "report.md"), encoding="utf-8") as f:
            self.assertIn("failed: Direct3Dの初期化に失敗しました", f.read())

    def test_progress_line_per_run(self):
        self.run_matrix(features=["sse"])
        starts = [line for line in self.said if re.match(r"matrix: run \d+ of \d+: physics", line)]
        self.assertEqual(len(starts), 8)
        order = [("c", "opengl"), ("sse", "opengl"), ("off", "opengl"), ("c", "direct3d"),
                 ("sse", "direct3d"), ("off", "direct3d"), ("c", "off"), ("sse", "off")]
        lefts = []
        for k, (line, (physics, graphics)) in enumerate(zip(starts, order), 1):
            match = re.fullmatch(rf"matrix: run {k} of 8: physics {physics}, graphics {graphics},"
                                 r" 2 s; about (\d+) s left", line)
            self.assertIsNotNone(match, line)
            lefts.append(int(match.group(1)))
        # At least the runs' own length is left; the estimate shrinks as runs finish.
        self.assertEqual([left >= 2 * (8 - k) for k, left in enumerate(lefts)], [True] * 8)
        self.assertEqual(lefts, sorted(lefts, reverse=True))

    def test_the_native_program_runs_right_after_each_configuration_it_has(self):
        self.run_matrix(features=["sse"], native=STAND_IN)
        with open(os.path.join(self.folder, "matrix.json"), encoding="utf-8") as f:
            runs = json.load(f)["runs"]
        made = [(r["program"], r["physics"], r["graphics"]) for r in runs]
        self.assertEqual(made, [
            ("wine", "c", "opengl"), ("native", "c", "opengl"), ("native", "c", "offscreen"),
            ("wine", "sse", "opengl"), ("native", "sse", "opengl"),
            ("native", "sse", "offscreen"),
            ("wine", "off", "opengl"), ("native", "off", "opengl"),
            ("native", "off", "offscreen"),
            ("wine", "c", "direct3d"), ("wine", "sse", "direct3d"), ("wine", "off", "direct3d"),
            ("wine", "c", "off"), ("native", "c", "off"), ("wine", "sse", "off"),
            ("native", "sse", "off")])
        counted = [line for line in self.said if re.match(r"matrix: run \d+ of ", line)]
        self.assertEqual(len(counted), 32)
        self.assertEqual([line for line in counted if " of 16: " not in line], [])
        self.assertIn("matrix: run 2 of 16: native, physics c, graphics opengl, 2 s;",
                      counted[2])
        self.assertEqual([r["resultFile"] for r in runs[:3]],
                         ["c-opengl.json", "c-opengl-native.json", "c-offscreen-native.json"])
        self.assertEqual(checks.csv_mismatches(self.folder), [])
        # The table sets the native configurations beside the Windows program's, with the ratio
        # of their medians to it (offscreen against Wine's OpenGL).
        with open(os.path.join(self.folder, "report.md"), encoding="utf-8") as f:
            text = f.read()
        first = text[text.index("\n| ") + 1:].split("\n\n")[0].splitlines()
        table = [line.strip().strip("|").split(" | ") for line in first if line.startswith("| ")]
        head, body = [c.strip() for c in table[0]], table[1:]
        self.assertEqual(head[-2:], ["Native / Wine", "Result"])
        self.assertEqual([r[0].strip() for r in body[:9]],
                         ["OpenGL"] * 3 + ["OpenGL, native"] * 3 + ["offscreen, native"] * 3)
        cells = {(r[0].strip(), r[1].strip()): r for r in body}
        median = head.index("Median score (K lines/sec)")
        ratio = head.index("Native / Wine")
        self.assertEqual(cells["OpenGL, native", "SSE"][ratio].strip(), "1.000")
        offscreen = cells["offscreen, native", "C"]
        self.assertAlmostEqual(float(offscreen[ratio]), float(offscreen[median])
                               / float(cells["OpenGL", "C"][median]), places=2)
        self.assertEqual(cells["OpenGL", "C"][ratio].strip(), "")
        self.assertEqual(cells["Direct3D", "C"][ratio].strip(), "")

    def test_a_refused_choice_is_a_failed_row(self):
        # The probe reports AVX2 but this build of the program does not take it: the rows say
        # what the program said, and the other runs go on.
        wrapper = os.path.join(self.work, "refusing.py")
        with open(wrapper, "w", encoding="utf-8") as f:
            f.write("import subprocess, sys\n"
                    "if sys.argv[1:3] == ['--physics', 'avx2']:\n"
                    "    print('GLKelvane: unknown --physics value avx2', file=sys.stderr)\n"
                    "    sys.exit(2)\n"
                    f"sys.exit(subprocess.call({STAND_IN!r} + sys.argv[1:]))\n")
        scenario = os.path.join(self.work, "scenario.json")
        with open(scenario, "w", encoding="utf-8") as f:
            json.dump({"features": ["sse", "avx2"], "calls": self.calls}, f)
        os.environ["STAND_IN_SCENARIO"] = scenario
        self.addCleanup(os.environ.pop, "STAND_IN_SCENARIO", None)
        rows = matrix.run_matrix([sys.executable, wrapper], self.folder, "1", say=lambda _: None)
        self.assertEqual(len(rows), 11)
        failed = {(r["physics"], r["graphics"]): r["error"] for r in rows
                  if r["status"] == "failed"}
        self.assertEqual(failed, {("avx2", g): "refused: GLKelvane: unknown --physics value avx2"
                                  for g in ("opengl", "direct3d", "off")})
        self.assertEqual(checks.csv_mismatches(self.folder), [])

    def test_no_matrix_when_the_processor_cannot_be_learnt(self):
        rows = self.run_matrix(features=["sse"], crashing=["c-off"])
        self.assertIsNone(rows)
        self.assertEqual(len(self.calls_made()), 1)
        self.assertIn("matrix: could not learn the processor's features: exit code 5,"
                      " no result file", self.said)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "results.csv")))


class WholeMatrixTest(unittest.TestCase):
    """matrix.py as scripts/matrix.sh starts it: its output, its exit code, a stop."""

    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        self.folder = os.path.join(self.work, "report")
        self.calls = os.path.join(self.work, "calls.txt")

    def start(self, seconds, **scenario):
        scenario["calls"] = self.calls
        path = os.path.join(self.work, "scenario.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(scenario, f)
        env = dict(os.environ, STAND_IN_SCENARIO=path, MPLCONFIGDIR=os.path.join(self.work, "mpl"))
        env.pop("DISPLAY", None)
        return subprocess.Popen(
            [sys.executable, os.path.join(HERE, "..", "..", "scripts", "matrix.py"), "--out",
             self.folder, "--seconds", seconds, "--"] + STAND_IN, env=env,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def calls_made(self):
        if not os.path.exists(self.calls):
            return []
        with open(self.calls, encoding="utf-8") as f:
            return [line.split() for line in f]

    def test_no_run_succeeded_is_exit_code_1(self):
        failing = {f"{p}-{g}": "OpenGLの初期化に失敗しました" for p in ("c", "off")
                   for g in ("opengl", "direct3d", "off")}
        cases = [  # what fails, the exit code, the last words on the standard error stream
            ({}, 0, "on this processor, 5 runs"),
            ({k: v for k, v in failing.items() if k != "c-off"}, 0, "| no graphics | C | 3900.00"),
            (failing, 1, "matrix: no run succeeded"),
        ]
        for fails, code, words in cases:
            with self.subTest(failing=sorted(fails)):
                self.setUp()
                done = self.start("1", features=[], failing=fails)
                out, err = done.communicate(timeout=120)
                self.assertEqual(done.returncode, code, err)
                self.assertIn(words, out + err)
                self.assertEqual(checks.csv_mismatches(self.folder), [])

    def test_a_stopped_matrix_says_so_and_reports_what_ran(self):
        for signum in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=signum.name):
                self.setUp()
                child = self.start("2", features=["sse"], real_time=True)
                # Stopped while its third run (of 8) is under way.
                for _ in range(400):
                    if len(self.calls_made()) == 3:
                        break
                    time.sleep(0.05)
                time.sleep(0.5)
                child.send_signal(signum)
                out, err = child.communicate(timeout=60)
                self.assertEqual(child.returncode, 128 + signum, err)
                self.assertIn("matrix: stopped after 2 of 8 runs", out)
                self.assertNotIn("Traceback", err)
                with open(os.path.join(self.folder, "report.md"), encoding="utf-8") as f:
                    text = f.read()
                self.assertIn("**Incomplete: stopped after 2 of 8 runs; the table holds the runs"
                              " that ended.**", text)
                self.assertEqual(len(checks.read_csv(self.folder)), 2)
                self.assertEqual(checks.csv_mismatches(self.folder), [])
                self.assertIn("(incomplete)", out)
                # The chart says so too.
                titles = []
                chart = report.draw_chart

                def drawing(*args, **kwargs):
                    drawn = chart(*args, **kwargs)
                    titles.append(drawn["title"].get_text())
                    return drawn
                with unittest.mock.patch.object(report, "draw_chart", drawing):
                    report.write_report(self.folder)
                self.assertEqual([t.split("\n")[-1] for t in titles],
                                 ["Incomplete: stopped after 2 of 8 runs"])
                # The run under way was ended with the matrix: no call is added after it.
                time.sleep(2.5)
                self.assertEqual(len(self.calls_made()), 3)

    def test_stopped_while_it_learns_the_processor(self):
        child = self.start("2", features=["sse"], real_time=True)
        # The probe is under way once the folder is there; it lasts a second.
        for _ in range(200):
            if os.path.isdir(self.folder):
                break
            time.sleep(0.02)
        time.sleep(0.3)
        child.send_signal(signal.SIGTERM)
        out, err = child.communicate(timeout=60)
        self.assertEqual(child.returncode, 128 + signal.SIGTERM, err)
        self.assertIn("matrix: stopped before the first run", out)
        self.assertNotIn("Traceback", err)
        with open(os.path.join(self.folder, "matrix.json"), encoding="utf-8") as f:
            self.assertEqual(json.load(f)["stopped"], "before the first run")
        self.assertEqual(self.calls_made(), [])

    def test_silent_runs_leave_no_log(self):
        done = self.start("1", features=["avx2"], usage="--physics c|sse|off")
        done.communicate(timeout=120)
        logs = sorted(n for n in os.listdir(self.folder) if n.endswith(".log"))
        self.assertEqual(logs, [])
        with open(os.path.join(self.folder, "matrix.json"), encoding="utf-8") as f:
            self.assertEqual({r["log"] for r in json.load(f)["runs"]}, {None})


class StopSignalsTest(unittest.TestCase):
    def test_ctrl_c_and_the_scripts_term_together_stop_once_without_a_traceback(self):
        # Both arrive before Python's handlers run, as Ctrl-C to the group and matrix.sh's TERM
        # do; in a process of its own, so that the test runner keeps its handlers.
        code = """
import os, signal, sys, time
sys.path.insert(0, sys.argv[1])
import matrix
matrix.stop_on_signals()
both = {signal.SIGINT, signal.SIGTERM}
try:
    signal.pthread_sigmask(signal.SIG_BLOCK, both)
    os.kill(os.getpid(), signal.SIGINT)
    os.kill(os.getpid(), signal.SIGTERM)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, both)
    time.sleep(1)
    print("not stopped")
except matrix.Stopped as stopped:
    time.sleep(0.2)
    print("stopped by", stopped)
"""
        scripts = os.path.join(HERE, "..", "..", "scripts")
        done = subprocess.run([sys.executable, "-c", code, scripts],
                              capture_output=True, text=True, timeout=30)
        self.assertEqual(done.stdout.strip(), "stopped by SIGINT", done.stderr)
        self.assertEqual(done.stderr, "")


class DisplayFactsTest(unittest.TestCase):
    """What the matrix learns of the X display, which the report's likely causes rest on."""

    def test_depth_and_glx_of_real_displays(self):
        cases = [(["-screen", "0", "640x480x24"], 24, True),
                 # Xvfb offers no GLX on a palette-indexed screen.
                 (["-screen", "0", "640x480x8"], 8, False),
                 (["-screen", "0", "640x480x24", "-extension", "GLX"], 24, False)]
        for arguments, depth, glx in cases:
            with self.subTest(arguments=arguments):
                read, write = os.pipe()
                server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp"]
                                          + arguments, pass_fds=[write],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                os.close(write)
                self.addCleanup(server.wait)
                self.addCleanup(server.kill)
                with os.fdopen(read) as f:
                    number = f.readline().strip()
                self.assertTrue(number.isdigit(), "Xvfb did not start")
                with unittest.mock.patch.dict(os.environ, {"DISPLAY": ":" + number}):
                    self.assertEqual(matrix.display_facts(),
                                     {"name": ":" + number, "depth": depth, "glx": glx})
        with unittest.mock.patch.dict(os.environ, {"DISPLAY": ""}):
            self.assertIsNone(matrix.display_facts())


class CommandLineTest(unittest.TestCase):
    def test_bad_command_lines_run_nothing(self):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        busy = os.path.join(work, "busy")
        os.makedirs(busy)
        open(os.path.join(busy, "x"), "w").close()
        out = os.path.join(work, "out")
        # Digits of other scripts too, which str.isdigit() takes.
        cases = [(["--seconds", seconds], "--seconds wants a whole number from 1 to 3600")
                 for seconds in ("0", "3601", "ten", "2.5", "-5", "¹", "２", "٣", "10 ", "")]
        cases += [(["--baseline", work], "not a report folder"),
                  (["--out", busy], "the folder is not empty")]
        # A baseline whose result files are missing or damaged is found before any run.
        for damage, words in [("missing", "a result file it names is missing"),
                              ("damaged", "a damaged file"), ("no-runs", "a damaged file")]:
            baseline = os.path.join(work, "baseline-" + damage)
            shutil.copytree(os.path.join(HERE, "fixtures", "baseline"), baseline)
            if damage == "missing":
                os.remove(os.path.join(baseline, "c-opengl.json"))
            elif damage == "damaged":
                with open(os.path.join(baseline, "c-off.json"), "w") as f:
                    f.write('{"status": "ok", "sco')
            else:
                with open(os.path.join(baseline, "matrix.json"), "w") as f:
                    f.write("{}")
            cases.append((["--baseline", baseline], words))
        for extra, message in cases:
            with self.subTest(args=extra):
                argv = ["--out", out] + extra + ["--", "false"]
                err = io.StringIO()
                with self.assertRaises(SystemExit) as stop, contextlib.redirect_stderr(err):
                    matrix.main(argv)
                self.assertEqual(stop.exception.code, 2)
                self.assertIn("matrix: " + extra[0] + " ", err.getvalue())
                self.assertIn(message, err.getvalue())
                self.assertIn("usage: scripts/run.sh --matrix", err.getvalue())
                self.assertNotIn("Traceback", err.getvalue())
                self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
