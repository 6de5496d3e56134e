// A chart library of the tests: each entry appends its name and arguments as a
// line to the file named by LM_MODULE_LOG. Built as libLMOrtod.so,
// libLMMedEstetica.so, libLMProntuario.so and libLMModule.so. ShowProntuario returns
// LM_PRONTUARIO_RESULT (5: work left running).
#include <QFile>
#include <QMenu>
#include <QWidget>
#include <memory>
#include <vector>

namespace {
void record(const QString& line) {
  if (qEnvironmentVariableIsEmpty("LM_MODULE_LOG")) return;
  QFile f(qEnvironmentVariable("LM_MODULE_LOG"));
  if (f.open(QIODevice::Append)) f.write(line.toUtf8() + '\n');
}
QString text(const char16_t* s) { return s ? QString::fromUtf16(s) : QStringLiteral("(null)"); }

// A form of the library: its code lives here, so it must go before the library does.
class Form : public QWidget {
public:
  explicit Form(const QString& name) { setObjectName(name); }
  ~Form() override { record("~" + objectName()); }
};
}  // namespace

extern "C" {
Q_DECL_EXPORT QWidget* ShowOrtod(QWidget* host, QMenu* reports, bool web) {
  record(QStringLiteral("ShowOrtod %1 %2 %3")
             .arg(host ? host->objectName() : "-", reports ? reports->objectName() : "-")
             .arg(web));
  return new Form("Ortod");
}
Q_DECL_EXPORT QWidget* ShowEstetica(QWidget* host, const char16_t* op) {
  record(QStringLiteral("ShowEstetica %1 %2").arg(host ? host->objectName() : "-", text(op)));
  return new Form("Estetica");
}
Q_DECL_EXPORT void ShowPrescrizioni(void* config, void* file, qint32 patient, qint32 zero, const char16_t* op) {
  record(QStringLiteral("ShowPrescrizioni %1 %2 %3 %4 %5")
             .arg(config ? "cfg" : "-", file ? "file" : "-")
             .arg(patient)
             .arg(zero)
             .arg(text(op)));
}
Q_DECL_EXPORT int ShowProntuario(bool all) {
  record(QStringLiteral("ShowProntuario %1").arg(all));
  return qEnvironmentVariableIntValue("LM_PRONTUARIO_RESULT");
}
Q_DECL_EXPORT int ShowAvanzamentoProntuario() {
  record(QStringLiteral("ShowAvanzamentoProntuario"));
  return qEnvironmentVariableIntValue("LM_PRONTUARIO_RESULT");
}
Q_DECL_EXPORT void ShowModule(bool located) { record(QStringLiteral("ShowModule %1").arg(located)); }
// The list of data-file connections: only its size is looked at.
Q_DECL_EXPORT void ShowModuleElenco(const std::vector<std::unique_ptr<QObject>>* files) {
  record(QStringLiteral("ShowModuleElenco %1").arg(files ? qsizetype(files->size()) : -1));
}
Q_DECL_EXPORT void LiberaRisorse() { record(QStringLiteral("LiberaRisorse")); }
}
