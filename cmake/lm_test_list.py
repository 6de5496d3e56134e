#!/usr/bin/env python3
"""Registers the cases of a folder's test program with ctest (run by ctest before
the tests, when the program is newer than the list; see lm_test in Lumetra.cmake).

    lm_test_list.py MEMBERS_FILE OUTPUT_FILE

MEMBERS_FILE (written by CMake) names the program, the python interpreter, the
runner and case scripts, the results folder, and each test file the program holds:
the test name it had as a program of its own, its sources, labels, whether its
cases need a process each, and the cases that start other programs or processes
(GoogleTest patterns): those run in a process each with the label "slow", the
file's other cases together without it. The cases keep the names GoogleTest's discovery gave
them (the file's name, then suite.case with the same readable parameters). A test the
costs table names (lm_test_costs.txt) gets its seconds as COST: ctest starts it
before the tests without one.
"""
import fnmatch
import json
import os
import subprocess
import sys
import tempfile


def bracket(text):
    eq = "="
    while "]" + eq + "]" in text:
        eq += "="
    return "[" + eq + "[" + text + "]" + eq + "]"


def file_name(name):
    return name.replace("%", "%25").replace("/", "%2F")


def pretty_cases(listing):
    """(suite, case, pretty name) from --gtest_list_tests, named as CMake's
    gtest_discover_tests names them (readable type and value parameters)."""
    out = []
    suite = pretty_suite = None
    typed = None
    for line in listing.splitlines():
        if not line.strip():
            continue
        if not line.startswith("  "):
            suite = line.split("#")[0].strip()
            if suite.endswith("."):
                suite = suite[:-1]
            if "#" in line:
                pretty_suite = line.split("/")[0]
                typed = line.split("TypeParam = ", 1)[1] if "TypeParam = " in line else None
            else:
                pretty_suite = suite
                typed = None
            if pretty_suite.startswith("DISABLED_"):
                pretty_suite = pretty_suite[len("DISABLED_"):]
        else:
            test = line.strip()
            raw = test.split("#")[0].strip()
            if "#" in test and "GetParam() = " in test:
                head, value = test.split("GetParam() = ", 1)
                head = head.rstrip(" #")
                pretty = head.rsplit("/", 1)[0] + "/" + value
            else:
                pretty = raw
            if pretty.startswith("DISABLED_"):
                pretty = pretty[len("DISABLED_"):]
            name = pretty_suite + "." + pretty + ("<" + typed + ">" if typed is not None else "")
            out.append((suite, raw, name))
    return out


def read_costs(path):
    """{ctest name: seconds} from the table: "NAME SECONDS" lines, "#" comments."""
    costs = {}
    if not path:
        return costs
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                name, seconds = line.split()
                costs[name] = seconds
    return costs


def main():
    members_file, output = sys.argv[1:3]
    with open(members_file, encoding="utf-8") as f:
        cfg = json.load(f)
    program = cfg["program"]
    with tempfile.TemporaryDirectory() as tmp:
        listing_json = os.path.join(tmp, "list.json")
        proc = subprocess.run([program, "--gtest_list_tests", "--gtest_output=json:" + listing_json],
                              cwd=cfg["workdir"], capture_output=True, text=True, timeout=120)
        if proc.returncode != 0:
            sys.stderr.write("%s --gtest_list_tests failed:\n%s%s" % (program, proc.stdout, proc.stderr))
            return 1
        with open(listing_json, encoding="utf-8") as f:
            listed = json.load(f)
    where = {}
    for s in listed.get("testsuites", []):
        for t in s.get("testsuite", []):
            # A source's name as the compiler was given it: relative to the build
            # folder when the compiler cache made it so.
            where[(s["name"], t["name"])] = os.path.realpath(os.path.join(cfg["builddir"], t.get("file", "")))
    owner = {}
    for m in cfg["members"]:
        for src in m["sources"]:
            owner[os.path.realpath(src)] = m["name"]
    by_member = {m["name"]: [] for m in cfg["members"]}
    for suite, raw, pretty in pretty_cases(proc.stdout):
        member = owner.get(where.get((suite, raw), ""))
        if member is None:
            sys.stderr.write("%s: case %s.%s is in no test file of this program (%s)\n"
                             % (program, suite, raw, where.get((suite, raw))))
            return 1
        by_member[member].append((suite, raw, pretty))

    lines = []
    results_root = cfg["results"]
    for m in cfg["members"]:
        name = m["name"]
        labels = ";".join(m["labels"])
        base = ["WORKING_DIRECTORY", bracket(cfg["workdir"]),
                "SKIP_REGULAR_EXPRESSION", bracket("\\[  SKIPPED \\]")]
        common = base + (["LABELS", bracket(labels)] if labels else [])
        cases = by_member[name]

        def own_process(case_list, props_common):
            for suite, raw, pretty in case_list:
                test = bracket(name + "." + pretty)
                lines.append("add_test(%s %s %s --gtest_also_run_disabled_tests)"
                             % (test, bracket(program), bracket("--gtest_filter=" + suite + "." + raw)))
                props = props_common + ["TIMEOUT", "300"]
                if suite.startswith("DISABLED_") or raw.startswith("DISABLED_"):
                    props += ["DISABLED", "TRUE"]
                lines.append("set_tests_properties(%s PROPERTIES %s)" % (test, " ".join(props)))

        patterns = m.get("slow_cases", [])
        for p in patterns:
            if not any(fnmatch.fnmatchcase(c[0] + "." + c[1], p) for c in cases):
                sys.stderr.write("%s: no case of %s is %s (lm_test_slow_cases)\n" % (program, name, p))
                return 1
        slow = [c for c in cases if any(fnmatch.fnmatchcase(c[0] + "." + c[1], p) for p in patterns)]
        own_process(slow, base + ["LABELS", bracket(";".join(sorted(set(m["labels"]) | {"slow"})))])
        cases = [c for c in cases if c not in slow]
        # A file of one case needs no runner: its case runs as its own test.
        if m["own_process"] or len(cases) <= 1:
            own_process(cases, common)
            continue
        folder = os.path.join(results_root, name)
        enabled = [(s, r, p) for s, r, p in cases
                   if not s.startswith("DISABLED_") and not r.startswith("DISABLED_")]
        cases_file = os.path.join(results_root, name + ".cases")
        os.makedirs(results_root, exist_ok=True)
        with open(cases_file, "w", encoding="utf-8") as f:
            f.writelines(s + "." + r + "\n" for s, r, _ in enabled)
        runner = bracket(name)
        lines.append("add_test(%s %s %s %s %s %s)" % (runner, bracket(cfg["python"]), bracket(cfg["runner"]),
                                                     bracket(program), bracket(folder), bracket(cases_file)))
        timeout = min(300 * max(len(enabled), 1) + 60, 7200)
        props = ["WORKING_DIRECTORY", bracket(cfg["workdir"]), "FIXTURES_SETUP", runner,
                 "TIMEOUT", str(timeout)]
        if labels:
            props += ["LABELS", bracket(labels)]
        lines.append("set_tests_properties(%s PROPERTIES %s)" % (runner, " ".join(props)))
        for suite, raw, pretty in cases:
            test = bracket(name + "." + pretty)
            lines.append("add_test(%s /bin/sh %s %s %s %s)"
                         % (test, bracket(cfg["checker"]), bracket(folder),
                            bracket(file_name(suite + "." + raw)), bracket(file_name(suite))))
            props = common + ["FIXTURES_REQUIRED", runner, "TIMEOUT", "60"]
            if suite.startswith("DISABLED_") or raw.startswith("DISABLED_"):
                props += ["DISABLED", "TRUE"]
            lines.append("set_tests_properties(%s PROPERTIES %s)" % (test, " ".join(props)))
    # The costs of this program's tests: a name of one of its files that names no
    # test (a renamed or removed case) is an error, as a stale slow-case pattern is.
    costs = read_costs(cfg.get("costs"))
    members = {m["name"] for m in cfg["members"]}
    named = {}
    for i, line in enumerate(lines):
        if line.startswith("set_tests_properties("):
            test = line[len("set_tests_properties("):].split(" PROPERTIES ", 1)[0]
            named[test] = i
    for name, seconds in costs.items():
        if name.split(".", 1)[0] not in members:
            continue
        i = named.get(bracket(name))
        if i is None:
            sys.stderr.write("%s: no test %s (lm_test_costs.txt)\n" % (program, name))
            return 1
        lines[i] = lines[i][:-1] + " COST " + seconds + ")"
    tmp_out = output + ".tmp"
    with open(tmp_out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp_out, output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
