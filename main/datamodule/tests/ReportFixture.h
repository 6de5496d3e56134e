#pragma once
// The report tests' program folder and windows: a started data module on a new
// configuration database, optional patient data files, and document windows
// that own a report, a template list (combo box or sub-menu) and an ipc window
// recording the messages the data module sends them.
#include <QComboBox>
#include <QMenu>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DMClt.h"
#include "DMCltReport.h"
#include "DMDialogs.h"
#include "DataModuleFixture.h"
#include "Ipc.h"
#include "Report.h"
#include "ReportDialogs.h"
#include "ReportFormat.h"
#include "SqlDataSet.h"
#include "TestFrame.h"

namespace rpttest {

// A window of the program that prints: its report, its list, its mailbox.
class DocWindow : public QWidget {
public:
  rpt::Report* report = new rpt::Report(this);
  QComboBox* combo = nullptr;
  QMenu* menu = nullptr;
  ipc::Window* wnd;
  struct Received {
    quint32 msg;
    quint64 w;
    qint64 l;
  };
  QList<Received> received;
  qint64 answerBeforePrint = 0;  // what it answers MsgPrimaDiStampa
  std::function<void()> onBeforePrint;
  std::function<qint64(quint32 msg, quint64 w)> answer;  // the other messages (0 when unset)

  explicit DocWindow(bool withMenu = false) {
    if (withMenu)
      menu = new QMenu(this);
    else
      combo = new QComboBox(this);
    wnd = new ipc::Window(QStringLiteral("TDocTest"), [this](ipc::HWND, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) -> ipc::LRESULT {
      received.push_back({m, w, l});
      if (m == MsgPrimaDiStampa) {
        if (onBeforePrint) onBeforePrint();
        return answerBeforePrint;
      }
      return answer ? answer(m, w) : 0;
    }, this);
  }
  QList<quint32> messages() const {
    QList<quint32> out;
    for (const Received& r : received) out << r.msg;
    return out;
  }
  // As the window does when it becomes active.
  void activate(TDMClt& dm, const QString& group) {
    dm.ActivateReport(group, reinterpret_cast<qintptr>(combo), report, menu, nullptr);
  }
};

// A template with one text object in its title band.
inline QByteArray simpleTemplate(const QString& text) {
  rpt::Template t;
  rpt::Band b;
  b.type = rpt::BandType::ReportTitle;
  b.name = QStringLiteral("ReportTitle1");
  b.height = 20;
  rpt::ReportObject o;
  o.name = QStringLiteral("Memo1");
  o.text = text;
  o.width = 150;
  o.height = 8;
  b.objects.push_back(o);
  t.bands.push_back(b);
  return rpt::WriteTemplate(t);
}

class ReportTest : public dmtest::DataModuleTest {
protected:
  std::unique_ptr<TDMClt> dm;
  std::unique_ptr<dmtest::TestFrame> frame;

  void SetUp() override {
    DataModuleTest::SetUp();
    installConfig(cfgtest::newDatabase());
    RegisterReportDialogs();
  }
  void TearDown() override {
    if (HasFailure()) std::printf("messaggi.log:\n%s\n", log().toUtf8().constData());
    frame.reset();
    dm.reset();
    DMDialogs() = TDMDialogs();
    DataModuleTest::TearDown();
  }
  void cfg(const QString& sql) { configDb.exec(sql); }
  QStringList cfgRows(const QString& sql) { return configDb.rows(sql); }
  // The stock templates of the build beside this test's program.
  void linkStockTemplates() { QFile::link(realBin + "/report", bin + "/report"); }
  void start() {
    dm = std::make_unique<TDMClt>();
    frame = std::make_unique<dmtest::TestFrame>(*dm);
    waitForStartup(*dm);
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
  }
  // A STAMPE row written straight into the database; empty flags stay null.
  struct Flags {
    QString savePdf, diario, noTrace, firma;
  };
  void addTemplate(int id, const QString& group, const QString& name, const QVariant& content, const Flags& f = {},
                   const QVariant& older = QVariant()) {
    configDb.run([&](db::Database& d) {
      db::Query q(&d, d.defaultTransaction());
      q.setSQL("insert into STAMPE (ID, TIPO, NOME_REPORT, REPORT_FR4, REPORT, SAVEPDF, ADDTODIARIO, NO_TRACE, FIRMA) "
               "values (:ID, :TIPO, :NOME, :FR4, :OLD, :SAVEPDF, :DIARIO, :NOTRACE, :FIRMA)");
      q.bind("ID", id);
      q.bind("TIPO", group);
      q.bind("NOME", name);
      q.bind("FR4", content);
      q.bind("OLD", older);
      auto flag = [](const QString& v) { return v.isEmpty() ? QVariant() : QVariant(v); };
      q.bind("SAVEPDF", flag(f.savePdf));
      q.bind("DIARIO", flag(f.diario));
      q.bind("NOTRACE", flag(f.noTrace));
      q.bind("FIRMA", flag(f.firma));
      q.execute();
    });
  }
  QString log() const {
    QFile f(bin + "/messaggi.log");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
};

using dmtest::whenShown;

}  // namespace rpttest
