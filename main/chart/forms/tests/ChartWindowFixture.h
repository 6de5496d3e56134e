#pragma once
// The chart window opened by the data module's module command inside its host, on
// patient 12 (folder 1 of the dental module, folder 2 orthodontic): rows 101 (11
// OTT done), 102 (21 PONTE) with its attached row 103 (PERNO), 104 (36 SIG,
// excluded and not drawn); a stand-in of the main window that passes 1045 to the
// data module and records 1035, 1037, 1042 and 1043.
#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QCoreApplication>
#include <QMdiArea>

#include "DMClt.h"
#include "FolderFixture.h"
#include "ChartDialogs.h"
#include "ChartHost.h"
#include "DMCltMenu.h"
#include "DataSetTreeModel.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "LMCommon.h"
#include "MainClinica.h"
#include "MainMessages.h"
#include "Window.h"

namespace chartwin {

inline const QString& patientFile() {
  static const QString file = pattest::newFileWith({
         "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
         "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
         "values (12, 1, 1, '0', 1, '2024-01-01', 'Prima')",
         "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
         "values (12, 2, 2, '0', 2, '2024-02-01', 'Orto')",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, "
         "VIEWID, DESCRIZIONE, PREZZO, TIPO, DOTTORE) values (12, 1, 101, 0, '11', 'OTT', '1', 0, 2, 'Otturazione', 90, 'CO', 'DR')",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, "
         "VIEWID, DESCRIZIONE, PREZZO) values (12, 1, 102, 0, '21', 'PONTE', '0', 0, 1, 'Ponte in ceramica', 700)",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, "
         "VIEWID, DESCRIZIONE, PREZZO) values (12, 1, 103, 102, '21', 'PERNO', '0', 0, 1, 'Perno moncone', 0)",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, "
         "VIEWID, DESCRIZIONE, PREZZO) values (12, 1, 104, 0, '36', 'SIG', '0', 4, 3, 'Sigillatura', 40)"});
  return file;
}

// The main window as far as the chart window speaks to it: 1045 goes to the data
// module as the real window does, 1043 too (recorded with it); 1035, 1037 and
// 1042 are recorded.
struct MainWindowStandIn {
  struct Activation {
    unsigned msg;
    QString report;
    int tag;
    QObject* report4;
  };
  std::vector<Activation> activations;
  QList<QPair<int, int>> moduleChanges;
  QList<QPoint> insertionPoints;
  ipc::Window window;
  explicit MainWindowStandIn(TDMClt& dm)
      : window(QStringLiteral("TLumetraeWnd"), [this, &dm](ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
          TMessage m{msg, w, l, 0};
          if (msg == MsgImpostaControlliClinica) return dm.ImpostaControlliClinica(m), m.Result;
          if ((msg == MsgFiglioAttivato || msg == MsgFiglioDisattivato) && l) {
            const auto& rec = *reinterpret_cast<const TLMVarCommon*>(l);
            activations.push_back({msg, rec.nrep, rec.Tag, rec.frxReport});
            if (msg == MsgFiglioAttivato)
              dm.ActivateReport(rec.nrep, rec.ComboReport, rec.frxReport, rec.BXComboReport, rec.frReport);
            return ipc::LRESULT(0);
          }
          if (msg == MsgCambiaModulo) return moduleChanges.append({int(w), int(l)}), ipc::LRESULT(0);
          if (msg == MsgCambiaPtInsPrest) {
            const QPoint p(ipc::LoWord(quint32(l)), ipc::HiWord(quint32(l)));
            insertionPoints << p;
            dm.CambiaPtInsPrest(int(w), p.x(), p.y());
            return ipc::LRESULT(0);
          }
          return ipc::DefWindowProc(h, msg, w, l);
        }) {
    TDMClt::MainWindowHandle = window.handle();
  }
  ~MainWindowStandIn() { TDMClt::MainWindowHandle = 0; }
};

class ChartWindow : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return patientFile(); }
  std::unique_ptr<MainWindowStandIn> main;

  void SetUp() override {
    FolderTest::SetUp();
    RegisterChartDialogs();
  }
  void TearDown() override {
    if (frame) frame->area->closeAllSubWindows();
    QCoreApplication::processEvents();
    main.reset();
    FolderTest::TearDown();
  }
  // The program started, patient 12 loaded, the dental chart opened; between
  // start and chart, beforeChart (a change of settings the start-up would redo).
  void open(const std::function<void()>& beforeChart = {}) {
    start();
    if (beforeChart) beforeChart();
    frame->area->setObjectName("MDIClient");
    main = std::make_unique<MainWindowStandIn>(*dm);
    frame->show();
    dm->CaricaPaziente(12);
    dm->Action("ActionCartellaClinica")->trigger();
    QCoreApplication::processEvents();
  }
  TMainClinica* chart() { return qobject_cast<TMainClinica*>(DocumentWindowOf(TDocumentWindowKind::ClinicalChart)); }
  TtestMdiFrm* host() { return qobject_cast<TtestMdiFrm*>(DocumentWindowOf(TDocumentWindowKind::ChartHost)); }
  // Symbols of SIMBOLI, each a 16-pixel square of one colour: SIMB_ID and the
  // further columns of each row (text columns, PALETTE, IDPALETTE ...).
  void addSymbols(const QList<QVariantMap>& symbols) {
    QImage pic(16, 16, QImage::Format_ARGB32);
    pic.fill(Qt::red);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    pic.save(&b, "PNG");
    cfgtest::Conn c(configPath());
    for (const QVariantMap& row : symbols) {
      QStringList cols{"SIMB_ID", "NOME", "VIEW_ORDER", "GRAFICO_IE"}, params{":SIMB_ID", "'S'", ":SIMB_ID", ":PIC"};
      for (auto it = row.begin(); it != row.end(); ++it)
        if (it.key() != "SIMB_ID") cols << it.key(), params << ":" + it.key();
      db::Query q(&c.db, &c.tr);
      q.setSQL(QString("insert into SIMBOLI (%1) values (%2)").arg(cols.join(", "), params.join(", ")));
      for (auto it = row.begin(); it != row.end(); ++it) q.bind(it.key(), it.value());
      q.bind("PIC", png);
      q.execute();
    }
    c.tr.commit();
  }
  // Column of the treatments list showing that field.
  int column(TMainClinica* w, const QString& field) { return w->TreeModel()->columnOf(field); }
};

}  // namespace chartwin
