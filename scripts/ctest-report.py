#!/usr/bin/env python3
"""Reads one ctest run (its console log and its --output-junit file) and tells apart what ctest
lumps together: a test skipped on purpose (with the reason it printed), a test that passed only
when run again after a time-out or after crashing at exit once all its checks had passed (see
scripts/wine-run.sh), and a test that did not run because something it needs failed.

Usage: ctest-report.py SUITE LOG JUNIT
Prints one line per skipped, retried or failed test, then a last line "P F S R": passed, failed,
skipped, and how many of the passed needed a retry (they are among the passed).
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

# ctest's own words for a test it skipped because the test asked to be skipped; any other
# reason for not running (a failed fixture, a missing program) is a failure.
SKIP_MESSAGES = ("SKIP_REGULAR_EXPRESSION_MATCHED", "SKIP_RETURN_CODE")
# What scripts/wine-run.sh prints before running once more a program that crashed at exit after
# all its checks passed.
CRASH_RETRY = re.compile(r"^wine-run\.sh: (crashed at exit after passing \(exit code -?\d+\))", re.M)
# "  3/10 Test  #7: name ......***Timeout  120.01 sec" or, for a rerun, without the "3/10".
# A parameterised GoogleTest case's name holds spaces: "Suite.Case/1  # GetParam() = 1".
RESULT_LINE = re.compile(
    r"^\s*(?:\d+/\d+ )?Test +#(\d+): (.+?) \.+\s*(?:\*\*\*)?(\w[\w ]*?)\s+[\d.]+ sec")


def skip_reason(output):
    """The reason a skipped test gave: GoogleTest prints it between "Skipped" and "[  SKIPPED ]";
    any other test, in its last line."""
    lines = [line.strip() for line in (output or "").splitlines()]
    for i, line in enumerate(lines):
        if line.endswith(": Skipped"):
            reason = []
            for following in lines[i + 1:]:
                if following.startswith("[  SKIPPED ]"):
                    break
                if following:
                    reason.append(following)
            if reason:
                return " ".join(reason)
    lines = [line for line in lines if line and not line.startswith("[  SKIPPED ]")]
    return lines[-1] if lines else "(it printed no reason)"


def main():
    suite, log_path, junit_path = sys.argv[1:4]
    # Each result line of the log by test number: two programs may hold tests of one name.
    attempts = {}
    with open(log_path, encoding="utf-8", errors="replace") as log:
        for line in log:
            match = RESULT_LINE.match(line)
            if match:
                attempts.setdefault(match.group(1), (match.group(2), []))[1].append(match.group(3))
    tries_by_name = {name: tries for name, tries in attempts.values()}
    retried = {name: ", then ".join(tries) for name, tries in attempts.values()
               if len(tries) > 1 and tries[-1] == "Passed"}

    passed = failed = skipped = 0
    for case in ElementTree.parse(junit_path).getroot().iter("testcase"):
        name = case.get("name")
        status = case.get("status")
        output = case.findtext("system-out")
        tries = tries_by_name.get(name, [])
        # The output is the last attempt's: its crashes came just before its result.
        crashes = CRASH_RETRY.findall(output or "")
        if crashes:
            tries = tries[:-1] + crashes + (tries[-1:] or ["Passed" if status == "run" else "Failed"])
        why = case.find("skipped")
        why = why.get("message", "") if why is not None else ""
        if status == "run":
            passed += 1
            if crashes:
                retried[name] = ", then ".join(tries)
        elif status == "notrun" and why.startswith(SKIP_MESSAGES):
            skipped += 1
            print(f"{suite}: SKIPPED {name}: {skip_reason(output)}")
        else:
            failed += 1
            if status == "notrun":
                print(f"{suite}: FAILED {name}: not run: {why}")
            else:
                print(f"{suite}: FAILED {name}: {', then '.join(tries) or 'failed'}")
    for name, tries in retried.items():
        print(f"{suite}: RETRIED {name}: {tries}")
    print(passed, failed, skipped, len(retried))


if __name__ == "__main__":
    main()
