// The local data server library of the tests (libLmRestSvr.so): each entry
// appends its name as a line to the file named by LM_MODULE_LOG.
#include <QFile>

namespace {
void record(const char* line) {
  if (qEnvironmentVariableIsEmpty("LM_MODULE_LOG")) return;
  QFile f(qEnvironmentVariable("LM_MODULE_LOG"));
  if (f.open(QIODevice::Append)) f.write(QByteArray(line) + '\n');
}
}  // namespace

extern "C" {
Q_DECL_EXPORT void StartServer() { record("StartServer"); }
Q_DECL_EXPORT void StopServer() { record("StopServer"); }
}
