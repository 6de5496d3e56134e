#!/usr/bin/env python3
"""Checks that includes and links point down the layers of layers.txt.

Usage: check.py [source root [table]]. Prints one line per fault ("file:line: ...") and
exits 1 when there is any. Reads `#include "..."` lines of every .h/.cpp and the
link lists of every CMakeLists.txt (lm_folder, lm_library, lm_test, add_library,
add_executable, target_link_libraries); a CMakeLists.txt that links or edits a
target made by another folder's CMakeLists.txt is a fault too.
"""
import os
import re
import sys

ROOTS = ("platform", "main", "dbcheck", "webclient", "componenti", "agenda", "connectors", "summaries")
TEST_DIRS = {"tests", "bench", "fuzz", "testsupport"}
# Test kits every test may use: the test programs' main() and temporary folders, and
# the database fixtures of the schema's owner.
TEST_KITS = ("platform/testsupport/", "dbcheck/tests/", "dbcheck/testsupport/")


def read_table(path):
    layers, allowed = {}, set()
    for n, line in enumerate(open(path, encoding="utf-8"), 1):
        text = line.split("#", 1)[0].split()
        if not text:
            continue
        if text[0] == "allow" and len(text) == 3:
            allowed.add((text[1].rstrip("/") + "/", text[2]))
        elif len(text) == 2 and text[0].isdigit():
            layers[text[1]] = int(text[0])
        else:
            sys.exit(f"{path}:{n}: not understood: {line.strip()}")
    return layers, allowed


class Layers:
    def __init__(self, table):
        self.layers, self.allowed = read_table(table)

    def folder(self, rel):
        """The listed folder a path belongs to (its longest listed prefix)."""
        parts = rel.split("/")
        for i in range(len(parts), 0, -1):
            key = "/".join(parts[:i])
            if key in self.layers:
                return key
        return None

    def fault(self, src, dst, test_code, dst_is_test):
        """Why src (a path) may not use dst (a path), or None."""
        a, b = self.folder(src), self.folder(dst)
        if a is None or b is None or a == b:
            return None
        if any(src.startswith(p) and b == to for p, to in self.allowed):
            return None
        if dst_is_test and not test_code:
            return "code that is not test code uses test code"
        if test_code and dst_is_test and dst.startswith(TEST_KITS):
            return None
        if self.layers[b] > self.layers[a]:
            return f"{a} (layer {self.layers[a]}) uses {b} (layer {self.layers[b]})"
        return None


def is_test_path(rel):
    return any(p in TEST_DIRS for p in rel.split("/")[:-1])


def source_files(root):
    for top in ROOTS:
        for d, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = [x for x in dirs if x != "build" and not x.startswith(".")]
            for f in files:
                yield os.path.relpath(os.path.join(d, f), root).replace(os.sep, "/")


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def check_includes(root, layers, files):
    by_name = {}
    for rel in files:
        by_name.setdefault(rel.rsplit("/", 1)[-1], []).append(rel)
    faults = []
    for rel in files:
        if not rel.endswith((".h", ".cpp")):
            continue
        test_code = is_test_path(rel)
        here = os.path.dirname(rel)
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for n, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                name = m.group(1)
                local = os.path.normpath(os.path.join(here, name)).replace(os.sep, "/")
                if os.path.exists(os.path.join(root, local)):
                    targets = [local]
                else:
                    targets = by_name.get(name.rsplit("/", 1)[-1], [])
                if not targets:
                    continue  # a system, generated or Qt header
                why = [layers.fault(rel, t, test_code, is_test_path(t)) for t in targets]
                if all(why):
                    faults.append(f"{rel}:{n}: includes \"{name}\": {why[0]}")
    return faults


COMMAND = re.compile(r"\b(lm_folder|lm_library|lm_test|lm_benchmark|lm_fuzz|add_library|add_executable|"
                     r"target_link_libraries)\s*\(")
KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "SHARED", "STATIC", "MODULE", "OBJECT", "UNKNOWN",
            "IMPORTED", "SOURCES", "LIBS", "TESTLIBS", "INCLUDES", "EXCLUDE", "LABELS"}


def strip_comments(text):
    return re.sub(r"#[^\n]*", lambda m: " " * len(m.group(0)), text)


def commands(text):
    """(command, [(token, line)], line) of the commands this checker reads."""
    for m in COMMAND.finditer(text):
        depth, i = 1, m.end()
        while i < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        body = text[m.end():i - 1]
        toks = []
        for t in re.finditer(r"[^\s()]+", body):
            toks.append((t.group(0), text.count("\n", 0, m.end() + t.start()) + 1))
        yield m.group(1), toks, text.count("\n", 0, m.start()) + 1


def check_links(root, layers, files):
    lists = [f for f in files if f.endswith("CMakeLists.txt")]
    made = {}  # target -> (a path of its sources, is test code)
    defined_in = {}  # target -> the CMakeLists.txt that makes it
    parsed = []
    for rel in lists:
        text = strip_comments(open(os.path.join(root, rel), encoding="utf-8").read())
        here = os.path.dirname(rel)
        cmds = list(commands(text))
        parsed.append((rel, here, cmds))
        for cmd, toks, _ in cmds:
            if cmd == "target_link_libraries" or not toks or "$" in toks[0][0]:
                continue
            name = toks[0][0]
            first_src = next((t for t, _ in toks[1:] if t not in KEYWORDS), "")
            src_path = first_src.replace("${CMAKE_CURRENT_SOURCE_DIR}/", "")
            test = cmd in ("lm_test", "lm_benchmark", "lm_fuzz") or is_test_path(here + "/" + src_path) \
                or name.endswith(("_test", "_bench", "_fixtures", "_testsupport")) or name == "lmtestsupport"
            where = here + "/" + (src_path if src_path and "$" not in src_path and cmd != "lm_folder"
                                  else "CMakeLists.txt")
            made[name] = (where, test)
            defined_in[name] = rel
    faults = []
    for rel, here, cmds in parsed:
        for cmd, toks, line in cmds:
            if not toks:
                continue
            name = toks[0][0]
            if cmd == "target_link_libraries":
                owner = made.get(name)
                if owner and defined_in[name] != rel:
                    faults.append(f"{rel}:{line}: links into {name}, a target of {defined_in[name]}")
                    continue
                user, test = owner if owner else (here + "/tests/", True)  # ${t} of a test loop
                deps = [(t, ln, test, user) for t, ln in toks[1:]]
            elif cmd in ("lm_folder", "lm_library", "lm_test", "lm_benchmark", "lm_fuzz"):
                user, test = made.get(name, (here + "/tests/", True)) if "$" not in name else (here + "/tests/", True)
                deps, section = [], None
                for t, ln in toks[1:]:
                    if t in ("LIBS", "TESTLIBS", "SOURCES", "INCLUDES", "EXCLUDE", "LABELS"):
                        section = t
                    elif section == "LIBS":
                        deps.append((t, ln, test, user))
                    elif section == "TESTLIBS":
                        deps.append((t, ln, True, here + "/tests/"))
            else:
                continue
            for dep, ln, test_code, user in deps:
                m = re.fullmatch(r"\$<TARGET_NAME_IF_EXISTS:([^>]+)>", dep)
                dep = m.group(1) if m else dep
                if dep not in made or dep in KEYWORDS:
                    continue  # Qt, system and imported libraries
                where, dep_test = made[dep]
                why = layers.fault(user, where, test_code, dep_test)
                if why:
                    faults.append(f"{rel}:{ln}: links {dep}: {why}")
    return faults


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", ".."))
    layers = Layers(sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "layers.txt"))
    files = sorted(source_files(root))
    faults = check_includes(root, layers, files) + check_links(root, layers, files)
    for f in faults:
        print(f)
    print(f"{len(faults)} layering fault(s) in {len(files)} files")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
