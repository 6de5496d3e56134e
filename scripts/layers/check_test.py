#!/usr/bin/env python3
"""check.py on small trees of its own: a clean tree passes, and each wrong arrow added to it fails."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check.py")

TABLE = """\
10 platform
10 platform/ui
16 platform/testsupport
20 main/foundation
30 main/datamodule
40 aesthetic
45 main/registry
45 main/billing
46 stock
50 main/mainwindow
60 main
allow main/datamodule/tests -> main/billing  # end-to-end tests; a folder of their own removes it
forbid stock -> main/datamodule  # a program of its own, on the shared services
29 main/datamodule/money
forbid main/datamodule/money -> main/datamodule/DMClt.h  # a gateway reaches the facade through its context
"""

CLEAN = {
    "platform/ui/CMakeLists.txt": "lm_folder(lmui LIBS Qt6::Widgets)\n",
    "platform/ui/Names.h": "#pragma once\n",
    "platform/ui/Prompt.h": "#pragma once\n",
    "platform/testsupport/CMakeLists.txt": "add_library(lmtestsupport STATIC TestMain.cpp)\n",
    "platform/testsupport/TestSupport.h": "#pragma once\n",
    "main/foundation/CMakeLists.txt": "lm_folder(lmfoundation\n  LIBS lmui Qt6::Core)\n",
    "main/foundation/Fiscal.h": '#pragma once\n#include "Prompt.h"\n',
    "main/datamodule/CMakeLists.txt": "lm_folder(lmdatamodule\n  LIBS lmfoundation\n  TESTLIBS lmbilling)\n",
    "main/datamodule/DMClt.h": '#pragma once\n#include "Fiscal.h"\n#include <QString>\n#include <Prompt.h>\n',
    "main/datamodule/DMClt.cpp": '#include "DMClt.h"\n#include "Names.h"\n#include "money/TMoney.h"\n',
    "main/datamodule/money/TMoney.h": '#pragma once\n#include "Fiscal.h"\n',
    "main/datamodule/tests/Money_test.cpp": '#include "TestSupport.h"\n#include "RegFat.h"\n',
    "aesthetic/CMakeLists.txt": "lm_folder(LMMedEstetica LIBS lmdatamodule lmui)\n",
    "aesthetic/EsteticaDlg.cpp": '#include "DMClt.h"\n#include "Names.h"\n',
    "main/registry/CMakeLists.txt": "lm_folder(lmregistry LIBS lmdatamodule)\n",
    "main/registry/Anagraf.h": '#pragma once\n#include "DMClt.h"\n',
    "main/registry/Names.h": "#pragma once\n",
    "main/billing/CMakeLists.txt": "lm_folder(lmbilling LIBS lmregistry lmdatamodule)\n",
    "main/billing/RegFat.h": '#pragma once\n#include "Anagraf.h"\n',
    "stock/CMakeLists.txt": "lm_folder(lmstock LIBS lmfoundation EXCLUDE LMMagaz.cpp)\nadd_executable(LMMagaz LMMagaz.cpp)\n"
                            "target_link_libraries(LMMagaz PRIVATE lmstock)\n",
    "stock/LMMagaz.cpp": '#include "Fiscal.h"\n',
    "main/mainwindow/CMakeLists.txt": "lm_folder(lmmainwindow LIBS lmbilling lmdatamodule)\n",
    "main/mainwindow/MainWnd.h": '#pragma once\n#include "RegFat.h"\n',
    "main/CMakeLists.txt": "add_executable(LumetraZirc main.cpp)\n"
                           "target_link_libraries(LumetraZirc PRIVATE lmmainwindow)\n"
                           "add_dependencies(LumetraZirc LMMedEstetica LMMagaz)\n",
    "main/main.cpp": '#include "MainWnd.h"\n',
}

# name: (files added or replaced, a text the report must hold)
CASES = {
    "aesthetic includes the main window": (
        {"aesthetic/EsteticaFolder.cpp": '#include "MainWnd.h"\n'},
        'aesthetic/EsteticaFolder.cpp:1: includes "MainWnd.h": aesthetic (layer 40) uses main/mainwindow (layer 50)'),
    "stock includes the main window": (
        {"stock/MagazMain.cpp": '#include "DMClt.h"\n#include "MainWnd.h"\n'},
        'stock/MagazMain.cpp:2: includes "MainWnd.h": stock (layer 46) uses main/mainwindow (layer 50)'),
    "billing and registry use each other": (
        {"main/registry/Anagraf.cpp": '#include "Anagraf.h"\n#include "RegFat.h"\n'},
        "main/registry -> main/billing  (main/registry/Anagraf.cpp:2: includes \"RegFat.h\")"),
    "an angle-bracket include of our own header": (
        {"main/datamodule/Money.cpp": "#include <RegFat.h>\n"},
        "main/datamodule/Money.cpp:1: includes <RegFat.h>: main/datamodule (layer 30) uses main/billing (layer 45)"),
    "the include path picks the higher of two files of one name": (
        {"main/datamodule/CMakeLists.txt": "lm_folder(lmdatamodule\n  LIBS lmfoundation\n  TESTLIBS lmbilling)\n"
                                           "target_include_directories(lmdatamodule PRIVATE ${CMAKE_SOURCE_DIR}/main/registry)\n"},
        'main/datamodule/DMClt.cpp:2: includes "Names.h": main/datamodule (layer 30) uses main/registry (layer 45)'),
    "a target waits for one above it": (
        {"main/datamodule/CMakeLists.txt": "lm_folder(lmdatamodule\n  LIBS lmfoundation\n  TESTLIBS lmbilling)\n"
                                           "add_dependencies(lmdatamodule lmmainwindow)\n"},
        "main/datamodule/CMakeLists.txt:4: waits for lmmainwindow: main/datamodule (layer 30) uses main/mainwindow (layer 50)"),
    "a link up": (
        {"main/foundation/CMakeLists.txt": "lm_folder(lmfoundation\n  LIBS lmui\n       lmdatamodule)\n"},
        "main/foundation/CMakeLists.txt:3: links lmdatamodule: main/foundation (layer 20) uses main/datamodule (layer 30)"),
    "a program names the data module the layers would let it use": (
        {"stock/Scorte.cpp": '#include "TMoney.h"\n'},
        'stock/Scorte.cpp:1: includes "TMoney.h": stock never uses main/datamodule (layers.txt:13)'),
    "a gateway includes the facade's header": (
        {"main/datamodule/money/TMoney.cpp": '#include "TMoney.h"\n#include "DMClt.h"\n'},
        'main/datamodule/money/TMoney.cpp:2: includes "DMClt.h": main/datamodule/money never uses main/datamodule/DMClt.h (layers.txt:15)'),
    "a folder edits another folder's test target": (
        {"stock/CMakeLists.txt": CLEAN["stock/CMakeLists.txt"] + "add_dependencies(lmdatamodule_Money_test LMMagaz)\n"},
        "stock/CMakeLists.txt:4: makes wait lmdatamodule_Money_test, a target of main/datamodule/CMakeLists.txt"),
    "code that is not test code uses test code": (
        {"main/datamodule/Kit.cpp": '#include "TestSupport.h"\n'},
        'main/datamodule/Kit.cpp:1: includes "TestSupport.h": code that is not test code uses test code'),
    "a folder with sources not listed": (
        {"webclient/Client.cpp": '#include "Fiscal.h"\n'},
        "webclient: sources in no folder listed in layers.txt"),
    "a folder with a CMakeLists.txt not listed": (
        {"main/registry/letters/CMakeLists.txt": "lm_folder(lmletters LIBS lmdatamodule)\n"},
        "main/registry/letters/CMakeLists.txt: the folder main/registry/letters is not listed in layers.txt"),
    "an allow line no arrow needs": (
        {"main/datamodule/tests/Money_test.cpp": '#include "TestSupport.h"\n',
         "main/datamodule/CMakeLists.txt": "lm_folder(lmdatamodule\n  LIBS lmfoundation)\n"},
        "allow main/datamodule/tests -> main/billing: no such arrow now; drop the line"),
}


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        table = os.path.join(root, "layers.txt")
        with open(table, "w") as f:
            f.write(TABLE)
        done = subprocess.run([sys.executable, CHECK, root, table], capture_output=True, text=True)
        return done.returncode, done.stdout.replace(table, "layers.txt")


failed = 0
code, out = run(CLEAN)
if code != 0:
    print("the clean tree fails:\n" + out)
    failed += 1
for name, (changes, expected) in CASES.items():
    code, out = run({**CLEAN, **changes})
    if code != 1 or expected not in out:
        print(f"{name}: expected\n  {expected}\nreported (exit {code}):\n{out}")
        failed += 1
print("ok" if not failed else f"{failed} case(s) failed")
sys.exit(1 if failed else 0)
