#pragma once
// The implant chart as the main program opens it: the library loaded from the
// program's folder by the data module's command, on patient 12 (folder 1, teeth
// 1 and 32 missing) with four folder pictures: 1 a JPEG at 150 dpi in the
// database, 2 a file beside the data file, 3 bytes that are no picture, 4 a file
// that is gone. A main-window stand-in passes 1047 to the data module and
// records 1035, 1037 and 1045.
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLibrary>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPdfWriter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "DMClt.h"
#include "DMImpl.h"
#include "FbDatabase.h"
#include "FolderFixture.h"
#include "ImplCatalogue.h"
#include "ImplCatalogueDlg.h"
#include "ImplDialogs.h"
#include "ControlImage.h"
#include "ImplantPictures.h"
#include "ImplLayers.h"
#include "ImplView.h"
#include "LMCommon.h"
#include "LayerView.h"
#include "MainImplant.h"
#include "MainMessages.h"
#include "PictureFiles.h"
#include "Report.h"
#include "Window.h"

namespace implanttest {

// One character per tooth, 32 in all: '1' + 30 zeros + '1' marks the first and last positions,
// teeth 1 and 32.
inline const QString kMissing = QStringLiteral("1") + QString(30, QLatin1Char('0')) + QStringLiteral("1");

// The static is initialised on the first call, so one file is made per process and later calls
// return the same path. Pictures 1 and 3 get their bytes later, in SetUp.
inline const QString& patientFile() {
  static const QString file = pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO, MANCANTI) "
      "values (12, 1, 1, '0', 1, '2024-01-01', 'Prima', '" +
          kMissing + "')",
      "insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, ZONA) values (12, 1, 1, 'GL')",
      "insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, ZONA, EXTFILE) values (12, 1, 2, 'GL', '+\\img\\opt.png')",
      "insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, ZONA) values (12, 1, 3, 'GL')",
      "insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, ZONA, EXTFILE) values (12, 1, 4, 'GL', '+\\img\\gone.png')"});
  return file;
}

// The resolution is written into the encoded bytes, so this step has to follow the save.
inline QByteArray jpegAt150Dpi(QSize size) {
  QImage pic(size, QImage::Format_RGB32);
  pic.fill(QColor(30, 60, 90));
  QByteArray jpeg;
  QBuffer b(&jpeg);
  b.open(QIODevice::WriteOnly);
  pic.save(&b, "JPEG");
  imaging::SetJpegStreamDpi(jpeg, 150, 150);
  return jpeg;
}

// Holds dm by reference in the window's handler, so it must be destroyed before the data module.
struct MainStandIn {
  std::vector<std::pair<unsigned, QString>> activations;
  QList<QPair<int, int>> commands;  // 1045
  ipc::Window window;
  explicit MainStandIn(TDMClt& dm)
      : window(QStringLiteral("TLumetraeWnd"), [this, &dm](ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
          // The handler leaves its answer in m.Result, which the comma expression returns as the
          // reply to the sender.
          TMessage m{msg, w, l, 0};
          if (msg == MsgImpostaCaricaImmagine) return dm.ImpostaCaricaImmagine(m), m.Result;
          if (msg == MsgImpostaControlliClinica) return commands.append({int(w), int(l)}), ipc::LRESULT(0);
          // Here l is the address of a record, read during the call and kept only as text: nrep
          // "Cartella_Impianti" with Tag 8 is stored as "Cartella_Impianti/8". A zero l goes to
          // the default handling.
          if ((msg == MsgFiglioAttivato || msg == MsgFiglioDisattivato) && l) {
            const auto& rec = *reinterpret_cast<const TLMVarCommon*>(l);
            activations.push_back({msg, rec.nrep + "/" + QString::number(rec.Tag)});
            return ipc::LRESULT(0);
          }
          return ipc::DefWindowProc(h, msg, w, l);
        }) {
    TDMClt::MainWindowHandle = window.handle();
  }
  // Runs before the window member is destroyed, so the static never keeps the handle of a dead
  // window.
  ~MainStandIn() { TDMClt::MainWindowHandle = 0; }
};

class ImplantChart : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return patientFile(); }
  std::unique_ptr<MainStandIn> main;

  void SetUp() override {
    FolderTest::SetUp();
    QFile::link(realBin + "/libLMImplant.so", bin + "/libLMImplant.so");
    auto d = pattest::open(file);
    db::Query q(d.get(), d->defaultTransaction());
    q.setSQL("update IMMAGINI set GRAPHICS = :G where AUTOID = :A");
    q.bind("G", jpegAt150Dpi({600, 300}));
    q.bind("A", 1);
    q.execute();
    // The same statement runs again with new values for both parameters.
    q.bind("G", QByteArray("no picture here"));
    q.bind("A", 3);
    q.execute();
    // The program's own connection can see these pictures only once they are committed.
    d->defaultTransaction()->commit();
    QDir().mkpath(QFileInfo(file).absolutePath() + "/img");
    QImage opt(800, 400, QImage::Format_RGB32);
    opt.fill(Qt::darkGray);
    ASSERT_TRUE(opt.save(QFileInfo(file).absolutePath() + "/img/opt.png"));
  }
  void TearDown() override {
    // frame is null when a test ends before the program started.
    if (frame) frame->area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // After the windows have closed, so their deactivation messages still find a receiver.
    main.reset();
    FolderTest::TearDown();
  }
  // The program started, patient 12 loaded, the chart opened by its command.
  TFormImplant* openChart(bool loadPatient = true) {
    start();
    frame->area->setObjectName("MDIClient");
    // Must exist before the trigger below, or the chart's activation message would go unrecorded.
    main = std::make_unique<MainStandIn>(*dm);
    frame->show();
    if (loadPatient) dm->CaricaPaziente(12);
    dm->Action("ActionCartellaImpl")->setVisible(true);
    dm->Action("ActionCartellaImpl")->trigger();
    settle();
    return TFormImplant::Instance;
  }
  static void settle() {
    // Handling one event can post others, hence several passes.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  QStringList cfgRows(const QString& sql) { return configDb.rows(sql); }
  // A case made through "Nuovo Caso" with picture idImg (-1: none chosen).
  void newCase(TFormImplant* w, int idImg, const QString& description = {}) {
    dmtest::whenShown<TSceltaImmagineDlg>([idImg, description](TSceltaImmagineDlg& dlg) {
      // With -1 the dialog's own choice stays, and the case is stored without a picture.
      if (idImg != -1) dlg.ImmagineAggiornata(3, idImg);
      if (!description.isEmpty()) dlg.Edit1->setText(description);
      dlg.accept();
    });
    w->Data().ActionCasoNew->trigger();
    settle();
  }
  // An implant of that type placed through "Nuovo Impianto" on that arch.
  void newImplant(TFormImplant* w, const QString& sigla, int arch) {
    dmtest::whenShown<TScegliImpDlg>([&, sigla, arch](TScegliImpDlg& dlg) {
      // Lifts the preferred filter first, so that locate can also find types that are not
      // preferred.
      dlg.RBTutti->setChecked(true);
      w->Data().IBSelectImp->locate("SIGLA_IMP", sigla);
      dlg.CBArcata->setCurrentIndex(arch);
      dlg.accept();
    });
    w->Data().ActionScegliImp->trigger();
    settle();
  }
};

}  // namespace implanttest
