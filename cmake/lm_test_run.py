#!/usr/bin/env python3
"""Runs the cases of one test file in one process of its folder's test program.

    lm_test_run.py PROGRAM RESULTS_FOLDER CASES_FILE

CASES_FILE lists the cases (GoogleTest's full names, one a line). The program
writes each case's output and outcome into RESULTS_FOLDER (LM_TEST_RESULTS, see
platform/testsupport/TestMain.cpp); ctest then reports each case under its own
name (lm_test_case.sh). When the program ends during a case (a crash, the case's
time-out) that case is marked as ended there and the cases after it run in a
new process, so every case still runs. The runner itself fails only when it
cannot run the program at all.
"""
import os
import subprocess
import sys


def file_name(name):
    return name.replace("%", "%25").replace("/", "%2F")


def main():
    program, folder, cases_file = sys.argv[1:4]
    with open(cases_file, encoding="utf-8") as f:
        cases = [line.strip() for line in f if line.strip()]
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        os.remove(os.path.join(folder, old))
    env = dict(os.environ, LM_TEST_RESULTS=folder)
    remaining = cases
    while remaining:
        sys.stdout.flush()
        proc = subprocess.run([program, "--gtest_filter=" + ":".join(remaining)], env=env)
        base = {c: os.path.join(folder, file_name(c)) for c in remaining}
        ended_in = [c for c in remaining
                    if not os.path.exists(base[c] + ".result") and os.path.exists(base[c] + ".log")]
        left = [c for c in remaining
                if not os.path.exists(base[c] + ".result") and not os.path.exists(base[c] + ".log")]
        status = ("signal %d" % -proc.returncode) if proc.returncode < 0 else ("exit status %d" % proc.returncode)
        for c in ended_in:
            with open(base[c] + ".log", "a", encoding="utf-8") as log:
                log.write("\nThe test program ended during this case (%s).\n" % status)
            print("%s: the test program ended during this case (%s)" % (c, status), flush=True)
        if left and not ended_in:
            # Ended before its first case (or its cases are gone): nothing more would run.
            with open(os.path.join(folder, "_program.fail"), "w", encoding="utf-8") as f:
                f.write("The test program ended (%s) before running %s.\n" % (status, left[0]))
            print("the test program ended (%s) before running %s" % (status, left[0]), flush=True)
            break
        remaining = left
    return 0


if __name__ == "__main__":
    sys.exit(main())
