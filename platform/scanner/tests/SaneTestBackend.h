#pragma once
// Points SANE at its own "test" backend only (SANE_CONFIG_DIR at a folder whose
// dll.conf names "test"), once per process: SANE reads its configuration at the
// first call. The scanner layer's tests and the scanning windows' tests use it.
#include <QFile>

#include "TestSupport.h"

namespace lmtest {

inline void UseSaneTestBackend() {
  static TempDir dir;
  static const bool done = [] {
    QFile f(dir.file(QStringLiteral("dll.conf")));
    if (f.open(QIODevice::WriteOnly)) f.write("test\n");
    f.close();
    qputenv("SANE_CONFIG_DIR", dir.path().toUtf8());
    return true;
  }();
  (void)done;
}

}  // namespace lmtest
