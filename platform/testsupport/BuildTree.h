#pragma once
// Files and folders of the source and build trees a test file is given by the
// build (cmake/Lumetra.cmake, lm_test_path): the definition names them relative to
// the test programs' folder, the same text in every clone.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace lmtest {

// RELATIVE (relative to the folder of the running program) as a whole path. The
// folder comes from the program's own file, not from the QApplication, so a
// namespace-scope constant may use it.
inline QString builtPath(const char* relative) {
  static const QString folder = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
  return QDir::cleanPath(folder + QLatin1Char('/') + QString::fromUtf8(relative));
}

}  // namespace lmtest
