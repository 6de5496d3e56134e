#pragma once
// The fixture of the aesthetic chart's window tests: libLMMedEstetica.so beside the
// program, loaded by the data module's "Medicina Estetica" into the real chart
// host, on patient files holding aesthetic folders; a stand-in of the main window
// records what the chart tells it and hands 1045 to the data module.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLibrary>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "ChartDialogs.h"
#include "DMClt.h"
#include "EsteticaDialogs.h"
#include "ChartHost.h"
#include "DataSetModel.h"
#include "DMCltMenu.h"
#include "DocumentWindows.h"
#include "EsteticaDialogs.h"
#include "EsteticaDlg.h"
#include "EsteticaImpTabsDlg.h"
#include "FolderFixture.h"
#include "IniFile.h"
#include "LMCommon.h"
#include "MainMessages.h"
#include "UserRegistry.h"
#include "Window.h"
#include "dbNameUtils.h"
#include "modules/ModulesGateway.h"

namespace {

// Patient 12: folder 1 aesthetic (never opened), folder 3 dental; prescriptions of
// two kinds. Patients 16 (a woman born 1 June 1965) and 18 (a man, no birth date):
// an aesthetic folder each. Patient 14: an aesthetic
// folder whose record was cut short. An update
// of DIAGNOSI whose record holds "GUASTO" fails (a save that fails).
const QString& patientFile() {
  static const QString file = pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (12, 'ROSSI', 'MARIA', 0)",
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR, SESSO, DATA_DI_NASCITA) values "
      "(16, 'VERDI', 'ANNA', 0, 'F', '1965-06-01')",
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR, SESSO) values (18, 'NERI', 'LUCA', 0, 'M')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (16, 1, 7, '0', 1, '2025-02-10', 'Corpo')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (18, 1, 7, '0', 1, '2025-02-11', 'Corpo')",
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (14, 'BIANCHI', 'LUCIA', 0)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO, TAG, "
      "DOTTORE) values (12, 1, 7, '0', 1, '2025-01-10', 'Viso e corpo', 'T1', 'DR')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (12, 3, 1, '0', 2, '2025-01-11', 'Denti')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (14, 1, 7, '0', 1, '2025-01-13', 'Rovinata')",
      "insert into DIAGNOSI (CODICE_CLIENTE, NUMERO_CARTELLA, M1) values (14, 1, '<CartelleEstetica><op><record><d>01/01/2025"
      "</d><dr>AB</dr></record></op><RecordClinico><LabeledEdit1>acari</LabeledEdit1><Memo1>storia')",
      "insert into PRESCRIZIONE (CODICE_CLIENTE, ID_PRESCRIZIONE, DATA, ID_PATOLOGIA) values (12, 1, '2025-02-01', 1)",
      "insert into PRESCR_DETT (CODICE_CLIENTE, ID_PRESCRIZIONE, ID_PRESCR_DETT, SNOMECOMM, ID_PATOLOGIA) values "
      "(12, 1, 1, 'Crema idratante', 1)",
      "insert into PRESCR_DETT (CODICE_CLIENTE, ID_PRESCRIZIONE, ID_PRESCR_DETT, SNOMECOMM, ID_PATOLOGIA) values "
      "(12, 1, 2, 'Integratore', 9)",
      // Patient 20: an aesthetic folder with two treatments and a diary; the note
      // generator left behind the notes (the first new line clashes).
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (20, 'GIALLI', 'SARA', 0)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (20, 1, 7, '0', 1, '2025-03-01', 'Trattamenti')",
      "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE, FATTO, "
      "STATO, DOTTORE, IDPAG, VIEWID) values (20, 1, 101, 0, 'FR', 'PEEL', 'Peeling chimico', '0', 0, 'AB', 35, 1)",
      "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE, FATTO, "
      "STATO, DOTTORE, IDPAG, VIEWID) values (20, 1, 102, 0, 'GL', 'BTX', 'Tossina', '0', 0, 'CD', 0, 2)",
      "insert into NOTE (ID_NOTE, CODICE_CLIENTE, FINACTIVE, VIS_CLINICA, TESTORTF) values (1, 20, '1', '1', "
      "'<n><r><t v=\"&lt;B&gt;&lt;C&gt;0000FF\">Prima riga&#13;&#10;seconda</t><op><r><d>01/02/2025 10:00:00</d>"
      "<dr>AB</dr></r><r><d>02/02/2025 11:00:00</d><dr>ZZ</dr></r></op></r></n>')",
      "insert into NOTE (ID_NOTE, CODICE_CLIENTE, FINACTIVE, VIS_CLINICA, TESTORTF) values (2, 20, '1', '1', "
      "'<n><r><t></t><op/></r></n>')",
      "insert into NOTE (ID_NOTE, CODICE_CLIENTE, FINACTIVE, VIS_CLINICA, TESTORTF) values (3, 20, '1', '1', "
      "'<n><r><t>una</t></r><r><t>due</t></r></n>')",
      "insert into NOTE (ID_NOTE, CODICE_CLIENTE, FINACTIVE, VIS_CLINICA, TESTORTF) values (4, 20, '1', '0', "
      "'<n><r><t>nascosta</t><op/></r></n>')",
      "insert into NOTE (ID_NOTE, CODICE_CLIENTE, FINACTIVE, VIS_CLINICA, TESTORTF) values (5, 20, '1', '1', "
      "'<n><r><t>Controllo</t><op><r><d>03/02/2025 09:00:00</d><dr>CD</dr></r></op></r></n>')",
      "create exception E_GUASTO 'scrittura rifiutata'",
      "create trigger DIAGNOSI_GUASTO for DIAGNOSI before update as begin if (new.M1 containing 'GUASTO') then "
      "exception E_GUASTO; end",
  });
  return file;
}

// The text of a PDF as pdftotext lays it out.
QString pdfText(const QString& pdf) {
  QProcess p;
  p.start("pdftotext", {"-layout", pdf, "-"});
  p.waitForFinished(20000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

struct MainStandIn {
  QList<QPair<unsigned, qint64>> received;  // message, wParam
  QStringList reports;                      // nrep of 1035
  QStringList documents;                    // files asked to be stored (805)
  ipc::Window window;
  explicit MainStandIn(TDMClt& dm)
      : window(QStringLiteral("TLumetraeWnd"), [this, &dm](ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
          received.append({msg, qint64(w)});
          TMessage m{msg, w, l, 0};
          if (msg == MsgImpostaControlliClinica) {
            try {
              dm.ImpostaControlliClinica(m);
            } catch (const std::exception& e) {
              ui::showMessage(QString::fromUtf8(e.what()));  // as the main window shows a signature's failure
            }
            return ipc::LRESULT(0);
          }
          if (msg == ipc::WM_COPYDATA) {
            // 805 as the main window answers it: the file stored among the documents and
            // 804 sent back within the call (0 after a failure, which is shown).
            const ipc::CopyDataRecord* rec = ipc::CopyDataOf(l);
            if (rec && rec->code() == CdSalvaDocumento) {
              documents << rec->text;
              QString file = rec->text;
              try {
                return ipc::LRESULT(dm.salvadocumento(file, true, w));
              } catch (const std::exception& e) {
                ui::error(ds::errorText(e));
              }
              ipc::SendCopyDataRecord(ipc::HWND(w), h, ipc::EncodeCopyDataValue(CdDocumentoSalvato, 0));
              return ipc::LRESULT(0);
            }
          }
          if (msg == MsgFiglioAttivato && l) {
            const auto& rec = *reinterpret_cast<const TLMVarCommon*>(l);
            reports << rec.nrep + QString::number(rec.Tag);
            dm.ActivateReport(rec.nrep, rec.ComboReport, rec.frxReport, rec.BXComboReport, rec.frReport);
          }
          if (msg == MsgCaricaReport && l) {
            const auto& rec = *reinterpret_cast<const TLMVarCommon*>(l);
            dm.CaricaReportFromMemo(rec.BXComboReport, rec.ComboReport);
          }
          return ipc::DefWindowProc(h, msg, w, l);
        }) {
    TDMClt::MainWindowHandle = window.handle();
  }
  ~MainStandIn() { TDMClt::MainWindowHandle = 0; }
  int count(unsigned msg, qint64 w = -1) const {
    int n = 0;
    for (const auto& [m, p] : received)
      if (m == msg && (w < 0 || p == w)) ++n;
    return n;
  }
};

class EsteticaWindow : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return patientFile(); }
  std::unique_ptr<MainStandIn> main;

  std::map<QString, TEsteticaDialog> dialogs;  // the chart's dialog table, given back after the test's stand-ins

  void SetUp() override {
    FolderTest::SetUp();
    RegisterChartDialogs();
    QFile::link(realBin + "/libLMMedEstetica.so", bin + "/libLMMedEstetica.so");
    dialogs = EsteticaDialogs();
  }
  void TearDown() override {
    if (frame) frame->area->closeAllSubWindows();
    QCoreApplication::processEvents();
    EsteticaDialogs() = dialogs;
    main.reset();
    TCartelleEstetica::ScreenSize = [] { return QSize(1280, 1024); };
    FolderTest::TearDown();
  }
  // The program started, the patient loaded, the aesthetic chart opened.
  void open(int patient) {
    start();
    frame->area->setObjectName("MDIClient");
    main = std::make_unique<MainStandIn>(*dm);
    frame->show();
    dm->CaricaPaziente(patient);
    dm->Action("ActionMedEstetica")->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(chart()) << promptTexts();
  }
  TCartelleEstetica* chart() { return CartelleEstetica(); }
  // The food catalogue as stored (IMP_MODULE row 12).
  void catalogo(const char* xml) {
    cfg(QString("insert into IMP_MODULE (ID, PROGRESSIVO, TIPO1, TIPO2, STRUCT_1) values (12, 0, 'alimenti', "
                "'AdvPanelElettro', '%1')")
            .arg(xml));
  }
  // Runs body on the next modal dialog of type D, on the event loop's next turn; a
  // dialog of another kind is closed and the test fails.
  template <class D>
  void whenModal(const std::function<void(D*)>& body, bool* ran = nullptr) {
    QTimer::singleShot(0, chart(), [this, body, ran] {
      auto* d = dynamic_cast<D*>(QApplication::activeModalWidget());
      if (!d) {
        ADD_FAILURE() << "dialog not open: " << promptTexts();
        if (auto* m = QApplication::activeModalWidget()) m->close();
        return;
      }
      if (ran) *ran = true;
      body(d);
    });
  }
  TtestMdiFrm* host() { return qobject_cast<TtestMdiFrm*>(DocumentWindowOf(TDocumentWindowKind::ChartHost)); }
  void send(quint64 w, qint64 l) { SendToDocumentWindow(host(), MsgStatoPaziente, w, l); }
  // A control of the chart; a field of a clinical page is reached as the user reaches
  // it, on its page shown (the page takes the folder's values when it first shows).
  template <class T>
  T* field(const char* name) {
    T* c = chart()->findChild<T*>(QString::fromLatin1(name));
    for (size_t i = 0; c && i < chart()->listPanelClinica.size(); ++i)
      if (chart()->PannelloInAttesa(i) && chart()->listPanelClinica[i].tab->isAncestorOf(c))
        chart()->AdvOfficePager->setCurrentWidget(chart()->listPanelClinica[i].tab);
    return c;
  }
  QString m1(int patient, int folder = 1) {
    const QStringList r = rows(QString("select M1 from DIAGNOSI where CODICE_CLIENTE = %1 and NUMERO_CARTELLA = %2")
                                   .arg(patient)
                                   .arg(folder));
    return r.isEmpty() ? QString("<nessuna riga>") : r.first();
  }
};

}  // namespace
