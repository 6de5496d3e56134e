#!/usr/bin/env python3
"""Writes the unity batches of one target (cmake/Lumetra.cmake, lm_unity_batches).

    lm_unity.py OUT_DIR TARGET SIZE NAMESPACES_FILE SOURCE...
    lm_unity.py --namespaces SOURCE_TREE NAMESPACES_FILE
    lm_unity.py --bench OUT_DIR TARGET SIZE NAMESPACES_FILE SOURCE...
    lm_unity.py --moc=FILE OUT_DIR TARGET SIZE NAMESPACES_FILE SOURCE...

Each batch is a file OUT_DIR/TARGET_N.cpp that includes up to SIZE of the sources
by a path relative to itself (the same text in every clone, so the compiler cache
serves a fresh clone). Sources join batches in their order, each the first batch
it fits: one that holds no source with a file-local name of the same spelling
(an anonymous namespace's or a static function, type, constant) and no macro that
the one source defines and the other spells. The look is textual and errs towards
keeping sources apart; a clash it misses shows as a compile error of the batch,
mended in the sources. A file-local name spelled as one of the suite's namespaces
(NAMESPACES_FILE, listed once from the headers by the second form) is ambiguous
once a header of an earlier source of the batch declared that namespace: such a
source opens a batch of its own, first in it. A batch file is written only when
its text changes.
With --bench the sources are benchmark files of one program (cmake/lm_bench.h):
each is included under its own name (LM_BENCH_PROGRAM) with its main() renamed,
and a lone source gets a batch too.
With --moc=FILE the last batch also includes FILE, the target's generated meta-object
code (its mocs_compilation.cpp), which then needs no translation unit of its own.
Prints the batch files, separated by ';'.
"""
import os
import re
import sys

# Macros whose uses look like definitions at namespace scope.
NOT_NAMES = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "INSTANTIATE_TEST_SUITE_P",
             "TYPED_TEST_SUITE", "BENCHMARK", "BENCHMARK_MAIN", "Q_DECLARE_METATYPE",
             "Q_LOGGING_CATEGORY", "Q_DECLARE_FLAGS", "Q_DECLARE_OPERATORS_FOR_FLAGS",
             "Q_GLOBAL_STATIC", "Q_IMPORT_PLUGIN", "operator"}


def strip(src):
    src = re.sub(r"//[^\n]*", "", src)
    src = re.sub(r"/\*.*?\*/", "", src, flags=re.S)
    src = re.sub(r'R"(\w*)\((.*?)\)\1"', '""', src, flags=re.S)
    src = re.sub(r'"(\\.|[^"\\\n])*"', '""', src)
    src = re.sub(r"'(\\.|[^'\\\n])*'", "''", src)
    src = re.sub(r"\bQT_(BEGIN|END)_NAMESPACE\b", ";", src)
    return re.sub(r"^\s*#[^\n]*", "", src, flags=re.M)


def record(stmt, local, ns, out):
    # A using-declaration brings a name into every later source of the batch.
    m = re.match(r"using\s+[\w:]+::(\w+)$", stmt)
    if m:
        out.add(ns + m.group(1))
        return
    if not local and not re.match(r"(template\s*<.*?>\s*)?(static|constexpr|const|inline)\b", stmt, re.S):
        return
    m = re.match(r"(?:template\s*<.*?>\s*)?(?:struct|class|enum(?:\s+class)?|union)\s+(\w+)", stmt, re.S)
    if m:
        out.add(ns + m.group(1))
        return
    m = re.match(r"using\s+(\w+)\s*=", stmt)
    if m:
        out.add(ns + m.group(1))
        return
    head = stmt.split("=")[0]
    m = re.search(r"([\w~]+)\s*\(", head)
    if m:
        if m.group(1) not in NOT_NAMES:
            out.add(ns + m.group(1))
        return
    m = re.search(r"(\w+)\s*(\[[^\]]*\])?\s*$", head)
    if m:
        out.add(ns + m.group(1))


def scan(path):
    """File-local names, macros defined, identifiers spelled."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    macros = set(re.findall(r"^\s*#\s*define\s+(\w+)", text, re.M))
    macros -= set(re.findall(r"^\s*#\s*undef\s+(\w+)", text, re.M))
    body = strip(text)
    tokens = set(re.findall(r"[A-Za-z_]\w*", body))
    names = set()
    stack = []  # ("ns", name) / ("anon", "") / ("block", "")
    stmt = []
    for c in body:
        if c == "{":
            st = "".join(stmt).strip()
            at_file = all(k != "block" for k, _ in stack)
            m = re.search(r"(?:^|\s)namespace\s*([\w:]*)\s*$", st)
            if at_file and m:
                stack.append(("ns" if m.group(1) else "anon", m.group(1)))
            else:
                if at_file:
                    local = any(k == "anon" for k, _ in stack)
                    record(st, local, "::".join(n for k, n in stack if k == "ns") + "::", names)
                stack.append(("block", ""))
            stmt = []
        elif c == "}":
            if stack:
                stack.pop()
            stmt = []
        elif c == ";":
            if all(k != "block" for k, _ in stack):
                local = any(k == "anon" for k, _ in stack)
                record("".join(stmt).strip(), local, "::".join(n for k, n in stack if k == "ns") + "::", names)
            stmt = []
        else:
            stmt.append(c)
    # The bare names too: a local name of one file meets a namespace-qualified
    # use in another through a using-directive.
    names |= {n.rsplit("::", 1)[-1] for n in names}
    return names, macros, tokens


def list_namespaces(tree, out):
    found = set()
    for root, dirs, files in os.walk(tree):
        dirs[:] = [d for d in dirs if not d.startswith(".") and not d.startswith("build")]
        for f in files:
            if f.endswith(".h"):
                with open(os.path.join(root, f), encoding="utf-8", errors="replace") as h:
                    found |= set(re.findall(r"^\s*namespace\s+(\w+)\s*\{", h.read(), re.M))
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(sorted(found)) + "\n")


def main():
    if sys.argv[1] == "--namespaces":
        list_namespaces(sys.argv[2], sys.argv[3])
        return
    args = sys.argv[1:]
    bench = args[0] == "--bench"
    if bench:
        args = args[1:]
    moc = None
    if args[0].startswith("--moc="):
        moc = args[0][len("--moc="):]
        args = args[1:]
    out_dir, target, size = args[0], args[1], int(args[2])
    with open(args[3], encoding="utf-8") as f:
        namespaces = set(f.read().split())
    sources = args[4:]
    batches = []  # [files, names, macros, tokens]
    for s in sources:
        names, macros, tokens = scan(s)
        first = bool(names & namespaces)
        for b in batches:
            if first:
                continue
            if len(b[0]) < size and not (names & b[1]) and not (macros & b[3]) and not (b[2] & tokens) and not (macros & b[2]):
                break
        else:
            b = [[], set(), set(), set()]
            batches.append(b)
        b[0].append(s)
        b[1] |= names
        b[2] |= macros
        b[3] |= tokens
    os.makedirs(out_dir, exist_ok=True)
    files = []
    for i, b in enumerate(batches):
        path = os.path.join(out_dir, "%s_%d.cpp" % (target, i))
        text = "// Unity batch of %s (cmake/Lumetra.cmake, lm_unity)\n" % target
        if bench:
            text += "#include <lm_bench.h>\n"
        for s in b[0]:
            include = '#include "%s"\n' % os.path.relpath(s, out_dir).replace(os.sep, "/")
            if bench:
                name = os.path.splitext(os.path.basename(s))[0]
                include = ('#define LM_BENCH_PROGRAM "%s"\n#define main lm_bench_main_%s\n%s#undef main\n'
                           'LM_BENCH_MAIN(%s)\n#undef LM_BENCH_PROGRAM\n') % (name, name, include, name)
            text += include
        if moc and i == len(batches) - 1:
            text += '#include "%s"\n' % os.path.relpath(moc, out_dir).replace(os.sep, "/")
        old = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                old = f.read()
        if old != text:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        files.append(path)
    # Batches of an earlier run that are no longer needed.
    i = len(batches)
    while os.path.exists(os.path.join(out_dir, "%s_%d.cpp" % (target, i))):
        os.remove(os.path.join(out_dir, "%s_%d.cpp" % (target, i)))
        i += 1
    print(";".join(files), end="")


if __name__ == "__main__":
    main()
