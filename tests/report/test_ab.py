"""The A/B of two variants as the user starts it (scripts/run.sh --ab), with the stand-in for the
program under Wine (KELVANE_PROGRAM): runs alternate A B A B, each side's report folder, and
B's verdict against A."""
import json
import os
import shutil
import subprocess
import sys
import signal
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RUN = os.path.join(HERE, "..", "..", "scripts", "run.sh")


class AbTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        self.calls = os.path.join(self.work, "calls.txt")

    def ab(self, *args, **scenario):
        scenario["calls"] = self.calls
        path = os.path.join(self.work, "scenario.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(scenario, f)
        env = dict(os.environ, STAND_IN_SCENARIO=path, KELVANE_PROGRAM=os.path.join(
            HERE, "stand_in.py"), KELVANE_REPORT_ROOT=os.path.join(self.work, "ab"),
            KELVANE_RUN_LOCK=os.path.join(self.work, "run.lock"),
            KELVANE_SCREENSHOT=os.path.join(self.work, "shot.png"), DISPLAY="")
        done = subprocess.run([RUN, "--ab", *args], env=env, capture_output=True, text=True,
                              timeout=600, stdin=subprocess.DEVNULL)
        return done

    def folder(self):
        root = os.path.join(self.work, "ab")
        return os.path.join(root, os.listdir(root)[0])

    def test_alternate_runs_and_the_verdict(self):
        done = self.ab("--physics c", "--physics sse --threads 2", "--repeat", "3",
                       "--seconds", "1", features=["sse"],
                       scores={"c-opengl": [1000, 1010, 990], "sse-opengl": [1500, 1490, 1510]},
                       invalid={"sse-opengl": [2]})
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(self.calls, encoding="utf-8") as f:
            made = [line.split()[0] for line in f]
        self.assertEqual(made, ["c", "sse"] * 3)
        folder = self.folder()
        with open(os.path.join(folder, "ab.md"), encoding="utf-8") as f:
            text = f.read()
        # B's invalid run counts in no median: 1500 and 1510 against 1000.
        self.assertIn("| B | `--physics sse --threads 2` | 1505.00 | 1500.00–1510.00 | 0.7% |"
                      " 2 of 3 | 1 | 0 |", text)
        self.assertIn("**B against A: 1.505 [", text)
        self.assertIn("] faster**", text)
        self.assertIn("B against A: 1.505", done.stdout)
        for side in ("A", "B"):
            self.assertTrue(os.path.exists(os.path.join(folder, side, "report.html")))

    def test_too_few_valid_runs_is_no_verdict(self):
        done = self.ab("", "--physics sse", "--repeat", "2", "--seconds", "1",
                       features=["sse"], invalid={"sse-opengl": [1]})
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(self.folder(), "ab.md"), encoding="utf-8") as f:
            self.assertIn("**B against A: not enough valid runs (1 and 2)**", f.read())

    def test_a_stop_reports_the_runs_that_ended(self):
        scenario = {"calls": self.calls, "real_time": True}
        path = os.path.join(self.work, "scenario.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(scenario, f)
        env = dict(os.environ, STAND_IN_SCENARIO=path, KELVANE_PROGRAM=os.path.join(
            HERE, "stand_in.py"), KELVANE_REPORT_ROOT=os.path.join(self.work, "ab"),
            KELVANE_RUN_LOCK=os.path.join(self.work, "run.lock"),
            KELVANE_SCREENSHOT=os.path.join(self.work, "shot.png"), DISPLAY="")
        child = subprocess.Popen([RUN, "--ab", "", "--physics off", "--repeat", "3", "--seconds",
                                  "3"], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 text=True, stdin=subprocess.DEVNULL)
        self.addCleanup(lambda: child.poll() is None and child.kill())
        # Stopped during the third run (after A and B once).
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            if os.path.exists(self.calls):
                with open(self.calls, encoding="utf-8") as f:
                    if len(f.readlines()) == 2:
                        break
            time.sleep(0.1)
        time.sleep(1)
        child.send_signal(signal.SIGTERM)
        out, err = child.communicate(timeout=120)
        self.assertEqual(child.returncode, 130, err)
        self.assertNotIn("Traceback", err)
        with open(os.path.join(self.folder(), "ab.md"), encoding="utf-8") as f:
            text = f.read()
        self.assertIn("**Incomplete: stopped after 2 of 6 runs.**", text)
        self.assertIn("B against A: not enough valid runs (1 and 1)", text)

    def test_bad_variants_are_refused_before_anything_runs(self):
        for args in [("--physics c",), ("--physics c", "--physics c"),
                     ("--physics c", "--seconds 5"), ("--physics c", "--physics sse", "--repeat",
                                                      "1")]:
            with self.subTest(args=args):
                done = self.ab(*args)
                self.assertEqual(done.returncode, 2)
                self.assertFalse(os.path.exists(self.calls))


if __name__ == "__main__":
    unittest.main()
