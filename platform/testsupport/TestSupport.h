#pragma once
// Helpers shared by the test programs.
#include <QDir>
#include <QVariant>
#include <ostream>
#include <QString>
#include <QTemporaryDir>

namespace lmtest {

// A temporary folder removed at the end of the test.
class TempDir {
public:
  TempDir() : m_dir(QDir::tempPath() + "/lmtest-XXXXXX") {}
  QString path() const { return m_dir.path(); }
  QString file(const QString& name) const { return m_dir.filePath(name); }

private:
  QTemporaryDir m_dir;
};

// The source tree, for fixture files kept beside the tests.
inline QString sourceDir() { return qEnvironmentVariable("LM_SOURCE_DIR"); }

}  // namespace lmtest

// Readable QString and QVariant values in GoogleTest failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QVariant& v, std::ostream* os) {
  *os << v.typeName() << '(' << v.toString().left(80).toStdString() << ')';
}
