#!/usr/bin/env python3
"""check.py on a small tree of its own: what it must report, and what it must let pass."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check.py")

TABLE = """\
10 platform
20 main/foundation
30 main/datamodule
40 main/billing
allow main/datamodule/tests main/billing  # end-to-end tests
"""

FILES = {
    "platform/db/Db.h": "#pragma once\n",
    "platform/testsupport/TestSupport.h": "#pragma once\n",
    "platform/db/CMakeLists.txt": "lm_folder(lmdb LIBS Qt6::Core)\n",
    "platform/testsupport/CMakeLists.txt": "lm_library(lmtestsupport SOURCES TestSupport.cpp LIBS lmdb)\n",
    "main/foundation/Fiscal.h": '#pragma once\n#include "Db.h"\n',
    "main/foundation/CMakeLists.txt": "lm_folder(lmfoundation\n  LIBS lmdb Qt6::Core)\n",
    "main/datamodule/DMClt.h": '#pragma once\n#include "Fiscal.h"\n#include <QString>\n',
    "main/datamodule/DMCltBad.cpp": '#include "DMClt.h"\n\n#include "RegFat.h"\n',
    "main/datamodule/DMCltKit.cpp": '#include "TestSupport.h"\n',
    "main/datamodule/tests/Money_test.cpp": '#include "TestSupport.h"\n#include "RegFat.h"\n',
    "main/datamodule/CMakeLists.txt": ("lm_folder(lmdatamodule\n  LIBS lmfoundation\n       lmbilling\n"
                                       "  TESTLIBS lmbilling)\n"),
    "main/billing/RegFat.h": '#pragma once\n#include "DMClt.h"\n',
    "main/billing/CMakeLists.txt": ("lm_folder(lmbilling LIBS lmdatamodule)\n"
                                    "target_link_libraries(lmfoundation PUBLIC lmbilling)\n"),
}

EXPECTED = {
    "main/datamodule/DMCltBad.cpp:3: includes \"RegFat.h\": main/datamodule (layer 30) uses main/billing (layer 40)",
    "main/datamodule/DMCltKit.cpp:1: includes \"TestSupport.h\": code that is not test code uses test code",
    "main/datamodule/CMakeLists.txt:3: links lmbilling: main/datamodule (layer 30) uses main/billing (layer 40)",
    "main/billing/CMakeLists.txt:2: links into lmfoundation, a target of main/foundation/CMakeLists.txt",
}

with tempfile.TemporaryDirectory() as root:
    for rel, text in FILES.items():
        os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
        with open(os.path.join(root, rel), "w") as f:
            f.write(text)
    table = os.path.join(root, "layers.txt")
    with open(table, "w") as f:
        f.write(TABLE)
    run = subprocess.run([sys.executable, CHECK, root, table], capture_output=True, text=True)
    reported = set(run.stdout.splitlines()[:-1])
    if reported != EXPECTED or run.returncode != 1:
        print("reported:", *sorted(reported), "expected:", *sorted(EXPECTED), sep="\n  ")
        sys.exit(1)
print("ok")
