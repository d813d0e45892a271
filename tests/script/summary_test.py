#!/usr/bin/env python3
"""./test's closing line from the logs its stages leave: a stage that left no
summary (a ctest that crashed, a browser build that failed, browser tests
that never ran) counts as a failed test in the line, not only in the exit
status.

Usage: summary_test.py SUMMARY_SCRIPT
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import procs  # noqa: E402

PRESETS = ("release", "asan", "fuzz")


def ctest_log(passed, failed, skipped=0):
    total = passed + failed + skipped
    lines = [f"  1/{total} Test #1: case{i} ...   ***Skipped   0.01 sec" for i in range(skipped)]
    lines.append(f"{100 * (passed + skipped) // total}% tests passed, {failed} tests failed out of {total}")
    return "\n".join(lines) + "\n"


def tap(passed, failed):
    return f"TAP version 13\n# tests {passed + failed}\n# pass {passed}\n# fail {failed}\n# cancelled 0\n" \
           "# skipped 0\n# todo 0\n"


GOOD = {p: ctest_log(10, 0) for p in PRESETS}
# Each case: the logs there are (None: the stage left none), the last line, and whether ./test fails.
CASES = [
    ("every stage summarized", dict(GOOD, web=tap(5, 0)), "tests: 35 passed, 0 failed, 0 skipped", False),
    ("skipped and failed tests", dict(GOOD, asan=ctest_log(7, 2, 1), web=tap(4, 1)),
     "tests: 31 passed, 3 failed, 1 skipped", True),
    ("a ctest that crashed", dict(GOOD, asan="  1/10 Test #1: case ...   Passed\n", web=tap(5, 0)),
     "tests: 25 passed, 1 failed, 0 skipped", True),
    ("a preset that did not build", dict(GOOD, fuzz=None, web=tap(5, 0)),
     "tests: 25 passed, 1 failed, 0 skipped", True),
    ("a browser build that failed", dict(GOOD, web=None), "tests: 30 passed, 1 failed, 0 skipped", True),
    ("browser tests that never ran", dict(GOOD, web="TAP version 13\n"), "tests: 30 passed, 1 failed, 0 skipped",
     True),
    ("nothing ran at all", {}, "tests: 0 passed, 4 failed, 0 skipped", True),
]


def run(script, logs):
    with tempfile.TemporaryDirectory(prefix="ringshot-summary-") as root:
        for stage, text in logs.items():
            if text is None:
                continue
            os.makedirs(os.path.join(root, stage))
            name = "webtest.tap" if stage == "web" else "ctest.log"
            with open(os.path.join(root, stage, name), "w", encoding="utf-8") as f:
                f.write(text)
        done = procs.run(["bash", script, root, *PRESETS], capture_output=True, text=True, check=False, timeout=60)
    lines = done.stdout.splitlines()
    return (lines[-1] if lines else ""), done.returncode


def main():
    script = sys.argv[1]
    problems = []
    for name, logs, wanted, fails in CASES:
        last, code = run(script, logs)
        if last != wanted or (code != 0) != fails:
            problems.append(f"{name}: last line {last!r}, exit {code}; wanted {wanted!r}, "
                            f"{'a failure' if fails else 'exit 0'}")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
