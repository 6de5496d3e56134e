#!/usr/bin/env python3
"""Checks that includes, links and build dependencies point down the layers of layers.txt.

Usage: check.py [source root [table]]. Prints one line per fault ("file:line: ...") and
exits 1 when there is any.

- Every folder with sources or a CMakeLists.txt of its own is listed in the table; a file
  belongs to its longest listed folder.
- `#include "..."` and `#include <...>` lines of every .h/.hpp/.cpp/.c file are resolved to
  the file the build would pick: the including file's folder first (quoted form only), then
  the include folders of the targets of its CMakeLists.txt, their own and those of what they
  link, in order. Headers not in the tree (Qt, system, generated) are not checked.
- CMakeLists.txt: the link lists (lm_folder, lm_library, lm_test, lm_benchmark, lm_fuzz,
  lm_on_demand_missing_test, add_library, add_executable, target_link_libraries) and
  add_dependencies; a CMakeLists.txt that links, edits or makes wait a target made by
  another folder's CMakeLists.txt is a fault too.
- An arrow from a folder to a folder of a higher layer is a fault, and so is any cycle
  among folders (folders of one layer may use each other, but not both ways round).
- `allow FROM -> TO  # reason` lines of the table accept the arrows from the files under
  FROM to the folder TO; an allow line no arrow needs is a fault (drop it).
- `forbid FROM -> TO  # reason` lines keep the files under FROM off the folders under TO
  even where the layers would let them (a program above the windows it borrows never
  names the main program's data module itself); test code may still use TO's test kits.
"""
import os
import re
import sys

TEST_DIRS = {"tests", "bench", "fuzz", "testsupport"}
SOURCE_EXT = (".h", ".hpp", ".cpp", ".c")
# Test kits every test may use: the test programs' main() and temporary folders, and
# the database fixtures of the schema's owner.
TEST_KITS = ("platform/testsupport/", "dbcheck/tests/", "dbcheck/testsupport/")
SKIP_DIRS = {"scripts", "cmake"}


class Table:
    def __init__(self, path):
        self.path = path
        self.layers, self.allowed, self.forbidden, self.faults = {}, [], [], []
        for n, line in enumerate(open(path, encoding="utf-8"), 1):
            text, _, reason = line.partition("#")
            words = text.split()
            if not words:
                continue
            if words[0] in ("allow", "forbid"):
                kind = words[0]
                if len(words) != 4 or words[2] != "->":
                    self.faults.append(f"{path}:{n}: a{'n' if kind == 'allow' else ''} {kind} line reads \"{kind} FROM -> TO  # reason\"")
                elif not reason.strip():
                    self.faults.append(f"{path}:{n}: {kind} {words[1]} -> {words[3]} gives no reason")
                elif kind == "allow":
                    self.allowed.append([words[1].rstrip("/"), words[3].rstrip("/"), n, False])
                else:
                    self.forbidden.append((words[1].rstrip("/"), words[3].rstrip("/"), n))
            elif len(words) == 2 and words[0].isdigit():
                if words[1] in self.layers:
                    self.faults.append(f"{path}:{n}: {words[1]} listed twice")
                self.layers[words[1].rstrip("/")] = int(words[0])
            else:
                self.faults.append(f"{path}:{n}: not understood: {line.strip()}")
        for a in self.allowed:
            if a[1] not in self.layers:
                self.faults.append(f"{path}:{a[2]}: allow {a[0]} -> {a[1]}: {a[1]} is not a listed folder")

    def folder(self, rel):
        """The listed folder a path belongs to (its longest listed prefix), or None."""
        parts = rel.split("/")
        for i in range(len(parts), 0, -1):
            key = "/".join(parts[:i])
            if key in self.layers:
                return key
        return None

    def forbids(self, src, to, dst):
        """The forbid line that keeps the files under its FROM off the folders under its TO
        (or off the one file its TO names)."""
        for f in self.forbidden:
            if (src == f[0] or src.startswith(f[0] + "/")) and (to == f[1] or to.startswith(f[1] + "/") or dst == f[1]):
                return f
        return None

    def allows(self, src, to):
        for a in self.allowed:
            if a[1] == to and (src == a[0] or src.startswith(a[0] + "/")):
                a[3] = True
                return True
        return False


def is_test_path(rel):
    return any(p in TEST_DIRS for p in rel.split("/")[:-1])


def tree_files(root):
    out = []
    for d, dirs, files in os.walk(root):
        rel_d = os.path.relpath(d, root).replace(os.sep, "/")
        dirs[:] = sorted(x for x in dirs if not x.startswith(".") and not x.startswith("build")
                         and not (rel_d == "." and x in SKIP_DIRS))
        for f in files:
            if f.endswith(SOURCE_EXT) or f == "CMakeLists.txt":
                out.append(os.path.normpath(os.path.join(rel_d, f)).replace(os.sep, "/"))
    return sorted(out)


# ---------------------------------------------------------------- CMakeLists.txt

COMMAND = re.compile(r"\b(lm_folder|lm_library|lm_test|lm_benchmark|lm_fuzz|lm_on_demand_missing_test|"
                     r"add_library|add_executable|target_link_libraries|add_dependencies|"
                     r"target_include_directories|target_sources|target_compile_definitions|"
                     r"set_target_properties)\s*\(")
MAKERS = ("lm_folder", "lm_library", "lm_test", "lm_benchmark", "lm_fuzz", "lm_on_demand_missing_test",
          "add_library", "add_executable")
EDITORS = ("target_link_libraries", "add_dependencies", "target_include_directories", "target_sources",
           "target_compile_definitions", "set_target_properties")
KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "SHARED", "STATIC", "MODULE", "OBJECT", "UNKNOWN",
            "IMPORTED", "SOURCES", "LIBS", "TESTLIBS", "INCLUDES", "EXCLUDE", "LABELS", "PROGRAM",
            "MACROS", "FUZZSOURCES", "FUZZLIBS", "SYSTEM", "BEFORE", "AFTER"}


def strip_comments(text):
    return re.sub(r"#[^\n]*", lambda m: " " * len(m.group(0)), text)


FOREACH = re.compile(r"\bforeach\s*\(\s*(\w+)((?:\s+[^\s()$]+)+)\s*\)(.*?)\bendforeach\s*\(\s*\)", re.S)


def expand_loops(text):
    """foreach loops over names written out: the body once per name (lines kept)."""
    def one(m):
        var, items, body = m.group(1), m.group(2).split(), m.group(3)
        if items and items[0] in ("IN", "ITEMS"):
            items = items[2:] if items[:2] == ["IN", "ITEMS"] else []
        if not items:
            return m.group(0)
        copies = " ".join(body.replace("${" + var + "}", it).replace("\n", " ") for it in items)
        return copies + "\n" * m.group(0).count("\n")
    return FOREACH.sub(one, text)


def commands(text):
    """(command, [(token, line)], line) of the commands this checker reads."""
    for m in COMMAND.finditer(text):
        depth, i = 1, m.end()
        while i < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        body = text[m.end():i - 1]
        toks = [(t.group(0), text.count("\n", 0, m.end() + t.start()) + 1)
                for t in re.finditer(r'"[^"]*"|[^\s()]+', body)]
        yield m.group(1), toks, text.count("\n", 0, m.start()) + 1


class Target:
    def __init__(self, name, cmake, here, test, where):
        self.name, self.cmake, self.here, self.test, self.where = name, cmake, here, test, where
        self.public_dirs, self.private_dirs = [], []
        self.links = []  # (target name, line, public)


def resolve_dir(tok, here):
    tok = tok.strip('"')
    for var, val in (("${CMAKE_SOURCE_DIR}", ""), ("${CMAKE_CURRENT_SOURCE_DIR}", here)):
        if tok.startswith(var):
            tok = val + "/" + tok[len(var):].lstrip("/")
            break
    else:
        if "$" in tok or tok.startswith("/"):
            return None
        tok = here + "/" + tok
    return os.path.normpath(tok.strip("/") or ".").replace(os.sep, "/")


def sections(toks, names):
    """{section: [(token, line)]} of a call's arguments after its first word."""
    out, section = {}, None
    for t, ln in toks[1:]:
        if t in names:
            section = t
            out.setdefault(section, [])
        elif section:
            out[section].append((t, ln))
    return out


class Build:
    """The targets of every CMakeLists.txt: where they live, what they link, their include folders."""

    def __init__(self, root, files):
        self.targets, self.by_list, self.parsed = {}, {}, []
        self.files = files
        lists = [f for f in files if f.endswith("CMakeLists.txt")]
        for rel in lists:
            here = os.path.dirname(rel) or "."
            text = expand_loops(strip_comments(open(os.path.join(root, rel), encoding="utf-8").read()))
            cmds = list(commands(text))
            self.parsed.append((rel, here, cmds))
            for cmd, toks, line in cmds:
                if cmd in MAKERS and toks:
                    self.make(rel, here, cmd, toks)
        for rel, here, cmds in self.parsed:
            for cmd, toks, line in cmds:
                if toks and cmd in EDITORS:
                    self.edit(rel, here, cmd, toks)
        self.paths = {}

    def pseudo(self, rel, here):
        """The test targets a loop names by a variable (${t} of a foreach)."""
        name = f"<tests of {rel}>"
        if name not in self.targets:
            self.targets[name] = Target(name, rel, here, True, here + "/tests/CMakeLists.txt")
            self.by_list.setdefault(rel, []).append(self.targets[name])
        return self.targets[name]

    def make(self, rel, here, cmd, toks):
        name = toks[0][0]
        if "$" in name:
            target = self.pseudo(rel, here)
        else:
            args = sections(toks, KEYWORDS)
            srcs = [t for t, _ in args.get("SOURCES", [])] if cmd.startswith("lm_") and cmd != "lm_folder" \
                else [t for t, _ in toks[1:] if t not in KEYWORDS]
            first = next((s for s in srcs if "$" not in s), "") if cmd != "lm_folder" else ""
            test = cmd in ("lm_test", "lm_benchmark", "lm_fuzz", "lm_on_demand_missing_test") \
                or is_test_path(here + "/" + first) \
                or name.endswith(("_test", "_bench", "_fixtures", "_testsupport")) or name == "lmtestsupport"
            where = here + "/" + (first or "CMakeLists.txt")
            target = Target(name, rel, here, test, where)
            self.targets[name] = target
            self.by_list.setdefault(rel, []).append(target)
        args = sections(toks, KEYWORDS)
        if cmd in ("lm_folder", "lm_library"):
            target.public_dirs.append(here)
            target.public_dirs += [d for d in (resolve_dir(t, here) for t, _ in args.get("INCLUDES", [])) if d]
            target.links += [(t, ln, True) for t, ln in args.get("LIBS", [])]
        elif cmd in ("lm_test", "lm_benchmark", "lm_fuzz", "lm_on_demand_missing_test"):
            target.links += [(t, ln, False) for t, ln in args.get("LIBS", [])]
            target.links.append(("lmtestsupport", toks[0][1], False))
            if cmd == "lm_on_demand_missing_test":
                target.private_dirs.append(here)
                target.private_dirs += [d for d in (resolve_dir(t, here) for t, _ in args.get("INCLUDES", [])) if d]
                target.links.append(("lmloader", toks[0][1], False))
        if cmd == "lm_folder":
            # tests/*_test.cpp: a program each, linking the folder's library and TESTLIBS;
            # bench/*.cpp and fuzz/*.cpp: a program each, named as the file
            links = [(name, toks[0][1], False)] + [(t, ln, False) for t, ln in args.get("TESTLIBS", [])] \
                + [("lmtestsupport", toks[0][1], False)]
            tests = self.pseudo(rel, here)
            tests.links += links
            for sub, pattern in (("tests", r"(\w+_test)\.cpp"), ("bench", r"(\w+)\.cpp"), ("fuzz", r"(\w+)\.cpp")):
                for f in self.files:
                    m = re.fullmatch(re.escape(here + "/" + sub + "/") + pattern, f)
                    if m:
                        test_name = f"{name}_{m.group(1)}" if sub == "tests" else m.group(1)
                        target = Target(test_name, rel, here, True, f)
                        target.links = list(links)
                        self.targets[test_name] = target
                        self.by_list.setdefault(rel, []).append(target)

    def edit(self, rel, here, cmd, toks):
        name = toks[0][0]
        target = self.pseudo(rel, here) if "$" in name else self.targets.get(name)
        if target is None or target.cmake != rel:
            return  # another folder's target: a fault of its own (check_build), not its include path
        if cmd not in ("target_link_libraries", "target_include_directories"):
            return
        public = True
        for t, ln in toks[1:]:
            if t in ("PUBLIC", "INTERFACE"):
                public = True
            elif t == "PRIVATE":
                public = False
            elif t in KEYWORDS:
                continue
            elif cmd == "target_link_libraries":
                target.links.append((t, ln, public))
            else:
                d = resolve_dir(t, here)
                if d:
                    (target.public_dirs if public else target.private_dirs).append(d)

    def dep(self, tok):
        m = re.fullmatch(r"\$<TARGET_NAME_IF_EXISTS:([^>]+)>", tok)
        tok = m.group(1) if m else tok
        return self.targets.get(tok)

    def interface_dirs(self, target, seen):
        if target.name in seen:
            return []
        seen.add(target.name)
        out = list(target.public_dirs)
        for t, _, public in target.links:
            d = self.dep(t)
            if d:
                out += self.interface_dirs(d, seen)
        return out

    def include_path(self, cmake, test_code):
        """The include folders of the files a CMakeLists.txt compiles, in the compiler's order."""
        key = (cmake, test_code)
        if key not in self.paths:
            out, here = [], os.path.dirname(cmake) or "."
            for target in sorted(self.by_list.get(cmake, []), key=lambda t: t.test):
                if target.test and not test_code:
                    continue
                out += target.private_dirs + target.public_dirs
                for t, _, _ in target.links:
                    d = self.dep(t)
                    if d:
                        out += self.interface_dirs(d, set())
            out.append(here)
            seen, path = set(), []
            for d in out:
                if d not in seen:
                    seen.add(d)
                    path.append(d)
            self.paths[key] = path
        return self.paths[key]


# ---------------------------------------------------------------- the check

class Check:
    def __init__(self, root, table):
        self.root, self.table = root, table
        self.files = tree_files(root)
        self.file_set = set(self.files)
        self.build = Build(root, self.files)
        self.faults = list(table.faults)
        for src, to, n in table.forbidden:
            if to not in table.layers and to not in self.file_set:
                self.faults.append(f"{table.path}:{n}: forbid {src} -> {to}: {to} is neither a listed folder nor a file")
        self.by_name = {}
        for f in self.files:
            self.by_name.setdefault(f.rsplit("/", 1)[-1], []).append(f)
        self.arrows = {}  # (from folder, to folder) -> first "file:line" that makes it

    def lists_of(self, rel):
        """The CMakeLists.txt whose targets compile a file: the nearest one above it."""
        d = os.path.dirname(rel)
        while True:
            c = (d + "/CMakeLists.txt") if d else "CMakeLists.txt"
            if c in self.file_set:
                return c
            if not d:
                return None
            d = os.path.dirname(d)

    def arrow(self, src, dst, test_code, dst_test, where, what):
        a, b = self.table.folder(src), self.table.folder(dst)
        if a is None or b is None or a == b:
            return
        rule = self.table.forbids(src, b, dst)
        if rule and not dst_test:
            self.faults.append(f"{where}: {what}: {rule[0]} never uses {rule[1]} ({self.table.path}:{rule[2]})")
            return
        if self.table.allows(src, b):
            return
        if dst_test and not test_code:
            self.faults.append(f"{where}: {what}: code that is not test code uses test code")
            return
        if test_code and dst_test and dst.startswith(TEST_KITS):
            return
        la, lb = self.table.layers[a], self.table.layers[b]
        if lb > la:
            self.faults.append(f"{where}: {what}: {a} (layer {la}) uses {b} (layer {lb})")
            return
        self.arrows.setdefault((a, b), f"{where}: {what}")

    def check_folders(self):
        seen = set()
        for rel in self.files:
            d = os.path.dirname(rel)
            if rel.endswith("CMakeLists.txt") and d and not is_test_path(rel) and d not in self.table.layers:
                self.faults.append(f"{rel}: the folder {d} is not listed in layers.txt")
            elif rel != "CMakeLists.txt" and self.table.folder(rel) is None and d not in seen:
                seen.add(d)
                self.faults.append(f"{d or '.'}: sources in no folder listed in layers.txt")

    def resolve(self, rel, name, quoted):
        cmake = self.lists_of(rel)
        path = self.build.include_path(cmake, is_test_path(rel)) if cmake else []
        dirs = ([os.path.dirname(rel) or "."] if quoted else []) + path
        for d in dirs:
            cand = os.path.normpath(os.path.join(d, name)).replace(os.sep, "/")
            if cand in self.file_set:
                return [cand]
        # not on the include path read from the build files: every file of that name
        tail = "/" + name.lstrip("./")
        return [f for f in self.by_name.get(name.rsplit("/", 1)[-1], []) if ("/" + f).endswith(tail)]

    INCLUDE = re.compile(r'^\s*#\s*include\s+(["<])([^">]+)[">]')

    def check_includes(self):
        for rel in self.files:
            if not rel.endswith(SOURCE_EXT):
                continue
            test_code = is_test_path(rel)
            with open(os.path.join(self.root, rel), encoding="utf-8", errors="replace") as f:
                for n, line in enumerate(f, 1):
                    m = self.INCLUDE.match(line)
                    if not m:
                        continue
                    quoted, name = m.group(1) == '"', m.group(2)
                    shown = f'"{name}"' if quoted else f"<{name}>"
                    for t in self.resolve(rel, name, quoted):
                        self.arrow(rel, t, test_code, is_test_path(t), f"{rel}:{n}", f"includes {shown}")

    def check_build(self):
        b = self.build
        for rel, here, cmds in b.parsed:
            for cmd, toks, line in cmds:
                if not toks:
                    continue
                name = toks[0][0]
                if cmd in EDITORS and "$" not in name:
                    owner = b.targets.get(name)
                    if owner and owner.cmake != rel and not self.table.allows(here, self.table.folder(owner.where) or ""):
                        verb = {"target_link_libraries": "links into", "add_dependencies": "makes wait"}.get(cmd, "edits")
                        self.faults.append(f"{rel}:{line}: {verb} {name}, a target of {owner.cmake}")
                        continue
                user = b.pseudo(rel, here) if "$" in name else b.targets.get(name)
                if user is None:
                    continue
                if cmd in ("target_link_libraries", "add_dependencies"):
                    deps = [(t, ln, user) for t, ln in toks[1:] if t not in KEYWORDS]
                elif cmd in MAKERS:
                    args = sections(toks, KEYWORDS)
                    deps = [(t, ln, user) for t, ln in args.get("LIBS", [])]
                    if cmd == "lm_folder":
                        tests = b.pseudo(rel, here)
                        deps += [(t, ln, tests) for t, ln in args.get("TESTLIBS", [])]
                else:
                    continue
                verb = "waits for" if cmd == "add_dependencies" else "links"
                for tok, ln, u in deps:
                    dep = b.dep(tok)
                    if dep is None:
                        continue  # Qt, system and imported libraries
                    self.arrow(u.where, dep.where, u.test, dep.test, f"{rel}:{ln}", f"{verb} {dep.name}")

    def check_cycles(self):
        graph = {}
        for a, b in self.arrows:
            graph.setdefault(a, set()).add(b)
        index, low, stack, on, comps = {}, {}, [], set(), []

        def visit(v):
            index[v] = low[v] = len(index)
            stack.append(v)
            on.add(v)
            for w in sorted(graph.get(v, ())):
                if w not in index:
                    visit(w)
                    low[v] = min(low[v], low[w])
                elif w in on:
                    low[v] = min(low[v], index[w])
            if low[v] == index[v]:
                comp = []
                while True:
                    w = stack.pop()
                    on.discard(w)
                    comp.append(w)
                    if w == v:
                        break
                if len(comp) > 1:
                    comps.append(sorted(comp))

        sys.setrecursionlimit(10000)
        for v in sorted(graph):
            if v not in index:
                visit(v)
        for comp in comps:
            inside = set(comp)
            self.faults.append("cycle among " + ", ".join(comp) + ":")
            for (a, b), where in sorted(self.arrows.items()):
                if a in inside and b in inside:
                    self.faults.append(f"  {a} -> {b}  ({where})")

    def check_allowed(self):
        for src, to, n, used in self.table.allowed:
            if not used:
                self.faults.append(f"{self.table.path}:{n}: allow {src} -> {to}: no such arrow now; drop the line")

    def run(self):
        self.check_folders()
        self.check_includes()
        self.check_build()
        self.check_cycles()
        self.check_allowed()
        return self.faults


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", ".."))
    table = Table(sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "layers.txt"))
    check = Check(root, table)
    faults = check.run()
    for f in faults:
        print(f)
    print(f"{len(faults)} layering fault(s) in {len(check.files)} files")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
