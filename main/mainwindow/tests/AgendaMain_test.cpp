// The appointment book opened by the main program, with the real main window and
// data module on both sides of their messages: an appointment written for a
// patient chosen in the main program's search with a treatment of its price
// list, the quick list of today's patients, back to the chart with the patient;
// the waiting list fed from the patient search and the chart opened from it; a
// changed appointment published to the cloud (the HTTPS fake) and reloaded.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "../../../agenda/tests/AgendaFixtures.h"
#include "../../cloudlink/tests/CloudLinkFixture.h"
#include "AgAccoppia.h"
#include "AgMain.h"
#include "AppEdit.h"
#include "DMDialogs.h"
#include "EventWait.h"
#include "LumetraeWnd.h"

namespace {

// Runs the message loop until done() holds or the deadline passes.
bool waitUntil(const std::function<bool()>& done, int ms = 30000) { return lmtest::processEventsUntil(done, ms); }

// The main program's patient search: the user chooses patient 12 of the first file.
struct ChosenPatient : ISearchAnDialog {
  void HideApplica() override {}
  void AppendCaption(const QString&) override {}
  void SetVisual(bool) override {}
  void ShowTutti() override {}
  bool Execute() override { return true; }
  int ID() const override { return 12; }
  int IDFile() const override { return 0; }
  QString CurNom() const override { return {}; }
};

// The treatment chooser: the user picks a code of a price list (no patient is loaded,
// so the list is the one chosen in the dialog).
struct ChosenTreatment : IFatAddPrestDialog {
  TDMClt& dm;
  QString code;
  ChosenTreatment(TDMClt& dm, QString code) : dm(dm), code(std::move(code)) {}
  bool Execute() override {
    dm.SetPrezzario("CODICI");
    return dm.IBDSCodici->locate("TERAPIA", code);
  }
};

class AgendaMain : public cltest::CloudLinkTest {
protected:
  std::unique_ptr<TLumetraeWnd> wnd;
  QString agFile;
  QDate today = QDate::currentDate();

  void SetUp() override {
    CloudLinkTest::SetUp();
    agFile = agtest::newAgendaDb();
    agtest::writeSettings(agFile, agtest::twoAgendas(30));
    ini("Database Ag", "File", agFile);
    ini("Database Ag", "user", agtest::user());
    ini("Database Ag", "pwd", agtest::password());
    QFile::link(realBin + "/libLMAgenda.so", bin + "/libLMAgenda.so");
    // The book opens on the agendas side by side.
    settings::IniFile setup(TDM1::CartellaDatiUtente() + "/SyncOutLook/setup");
    setup.WriteInteger("Visione", "TipoVis", 1);
    setup.WriteInteger("Visione", "VisAcc", 1);
  }
  void TearDown() override {
    if (web) web->WaitForHandovers();
    if (dm) dm->AvviaAgenda(3);
    wnd.reset();
    CloudLinkTest::TearDown();
  }

  // The data module started under the real main window, then the book opened from it.
  void openBook() {
    start();
    frame.reset();
    wnd = std::make_unique<TLumetraeWnd>();
    dm->AvviaAgenda(1);
    ASSERT_NE(AgendaWindow(), nullptr) << promptTexts();
    ASSERT_NE(view(), nullptr);
    // Only what the test asks reloads the view.
    AgendaWindow()->Timer1.stop();
    view()->CurData = today;
    view()->Avanza(100);
  }
  TAgAccForm* view() const { return qobject_cast<TAgAccForm*>(VistaCorrente.data()); }
  QAction* bookAction(const char* name) const {
    TQUOR_AGENDA* w = AgendaWindow();
    if (QAction* a = w->findChild<QAction*>(QString::fromLatin1(name))) return a;
    return w->Action(QString::fromLatin1(name));
  }
  // The cell of a row (09.00 = 0, slots of 30 minutes) and agenda (1 Rossi, 2 Bianchi).
  void focus(int row, int n) { view()->cxDBGrid->setCurrentIndex(view()->model.index(row, view()->ModelColumnOf(n))); }
  QVariant column(const QString& name, const QTime& t) {
    return agtest::scalar(agFile, QString("select %1 from ROSSI where DATA = '%2' and ORA = '%3'")
                                      .arg(name, today.toString(Qt::ISODate), t.toString("hh:mm")));
  }
  // The editor opened on the focused cell; fn runs in it, then OK.
  void writeInEditor(const std::function<void(TAppEditDlg&)>& fn) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<TAppEditDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      ran = true;
      fn(*dlg);
      dlg->BtnOK->click();
    });
    view()->ModificaAppuntamento();
    EXPECT_TRUE(ran);
  }
  int loadedPatient() const {
    return dm->IBAn->active() && !dm->IBAn->isEmpty() ? dm->IBAn->fieldByName("CODICE_CLIENTE").asInteger() : -1;
  }
};

TEST_F(AgendaMain, AppointmentForAPatientOfTheMainProgramThenQuickListAndBackToTheChart) {
  withAccount = false;
  withLibraries = false;
  cfg("insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, TEMPO) values ('Igiene', 0, 1, 'Igiene', 40, '40')");
  DMDialogs().SearchAn = [] { return std::make_unique<ChosenPatient>(); };
  DMDialogs().FatAddPrest = [this] { return std::make_unique<ChosenTreatment>(*dm, "Igiene"); };
  openBook();
  ASSERT_FALSE(HasFatalFailure());

  // 10.00 of Rossi: the patient from the main program's search, then the treatment.
  focus(2, 1);
  writeInEditor([&](TAppEditDlg& d) {
    d.BtnSeleziona->click();
    EXPECT_TRUE(waitUntil([&] { return d.DBEdit1->text() == "B12"; })) << d.DBEdit1->text().toStdString();
    EXPECT_EQ(d.DBEdit2->text(), "ROSSI MARIO");
    d.BtnPrest->click();
    EXPECT_TRUE(waitUntil([&] { return d.DBMemo1->toPlainText() == "Igiene"; }))
        << d.DBMemo1->toPlainText().toStdString();
    EXPECT_EQ(d.SpinTempo->value(), 1);  // 40 minutes: two slots of 30
  });
  EXPECT_EQ(column("APPUNT", QTime(10, 0)).toString(), "ROSSI MARIO");
  EXPECT_EQ(column("BADGE", QTime(10, 0)).toString(), "B12");
  EXPECT_EQ(column("NOTE", QTime(10, 0)).toString(), "Igiene");
  EXPECT_EQ(column("TEMPO", QTime(10, 0)).toInt(), 1);

  // The main program's quick list of today's patients, answered by the book.
  dm->Action("ActionMenuVeloceAgenda")->trigger();
  EXPECT_TRUE(waitUntil([&] { return dm->listLastPaz.contains("ROSSI MARIO (Igiene)=B12"); }))
      << dm->listLastPaz.join('|').toStdString();

  // Back to the main program with the patient of the cell: his chart is loaded.
  ASSERT_EQ(loadedPatient(), -1);
  AgendaWindow()->show();
  focus(2, 1);
  bookAction("ActionTorna")->trigger();
  EXPECT_TRUE(waitUntil([&] { return loadedPatient() == 12; })) << promptTexts();
  EXPECT_FALSE(AgendaWindow()->isVisible());
}

TEST_F(AgendaMain, WaitingListFedByThePatientSearchOpensTheChartAndBirthdays) {
  withAccount = false;
  withLibraries = false;
  sql(file1, QString("update ANAGRAFICA set DATA_DI_NASCITA = '%1' where CODICE_CLIENTE = 12")
                 .arg(QDate(1980, today.month(), today.day()).toString(Qt::ISODate)));
  DMDialogs().SearchAn = [] { return std::make_unique<ChosenPatient>(); };
  openBook();
  ASSERT_FALSE(HasFatalFailure());
  const auto waiting = [&] {
    return agtest::scalar(agFile, "select list(APPUNT || '|' || coalesce(BADGE, ''), ';') from GEST_ATTESA").toString();
  };
  bookAction("ActionAttesaRicerca")->trigger();
  EXPECT_TRUE(waitUntil([&] { return waiting() == "ROSSI MARIO|B12"; })) << waiting().toStdString();
  ds::DataSet& rows = *DM1->DSDataSetAttesa;
  ASSERT_TRUE(waitUntil([&] { return rows.active() && rows.fieldByName("badge").asString() == "B12"; }));

  ASSERT_EQ(loadedPatient(), -1);
  bookAction("ActionAttesaApriCartella")->trigger();
  EXPECT_TRUE(waitUntil([&] { return loadedPatient() == 12; })) << promptTexts();

  // "Compleanni": the main program answers with the coming birthdays of its files (patient 12's is today).
  AgendaWindow()->MostraCompleanni(true);
  ds::DataSet& birthdays = *DM1->DSCompleanni;
  ASSERT_TRUE(waitUntil([&] { return birthdays.active() && birthdays.recordCount() == 1; })) << promptTexts();
  birthdays.first();
  EXPECT_EQ(birthdays.fieldByName("BADGE").asString(), "B12");
  EXPECT_TRUE(birthdays.fieldByName("APPUNT").asString().startsWith("ROSSI MARIO"))
      << birthdays.fieldByName("APPUNT").asString().toStdString();
  EXPECT_EQ(birthdays.fieldByName("PRIORITY").asInteger(), 2);  // today
}

TEST_F(AgendaMain, ChangedAppointmentPublishedToTheCloudAndReloaded) {
  tipoInvio = 0;  // sent at once by this workstation
  openBook();
  ASSERT_FALSE(HasFatalFailure());
  // The practice's cloud row as the settings page writes it: the book publishes.
  ASSERT_TRUE(DM1->isAreaOnLine);
  ASSERT_TRUE(DM1->strSincroWebApp);
  ASSERT_TRUE(dm->IsAreaWeb);

  focus(2, 1);
  // The patient as the main program's search answers it.
  writeInEditor([&](TAppEditDlg& d) { ipc::SendCopyDataText(d.handle(), 0, 202, "ROSSI MARIO,B12,0"); });
  ASSERT_EQ(column("BADGE", QTime(10, 0)).toString(), "B12");
  const auto added = [&] { return bodies("/appuntamentos/add.json"); };
  const auto seen = [&] {
    QStringList paths;
    for (const auto& r : server.requests()) paths << r.path;
    return (paths.join(' ') + " | queue " + queue().join(',') + " | " + prompter.texts().join('/')).toStdString();
  };
  ASSERT_TRUE(waitUntil([&] { return added().size() == 1; })) << seen();
  const json::Object first = added()[0];
  EXPECT_EQ(first.S("badge"), "B12");
  EXPECT_EQ(first.S("id_web_paz"), "P12");
  EXPECT_EQ(first.S("title"), "ROSSI MARIO");
  EXPECT_EQ(first.S("tabella"), "ROSSI");
  EXPECT_EQ(first.S("agenda"), "Rossi");
  EXPECT_EQ(first.S("start"), today.toString(Qt::ISODate) + " 10:00:00");
  EXPECT_EQ(first.S("end"), today.toString(Qt::ISODate) + " 10:30:00");
  // The cloud's id is written to the appointment, and the one appointment is reloaded in the view.
  ASSERT_TRUE(waitUntil([&] { return !column("ID_WEB", QTime(10, 0)).toString().isEmpty(); }));
  const QString idWeb = column("ID_WEB", QTime(10, 0)).toString();
  EXPECT_TRUE(waitUntil([&] { return view()->CellValue(2, "D", 1).toInt() == 1; }));

  // A change hands over the appointment's cloud id with what changed.
  focus(2, 1);
  writeInEditor([&](TAppEditDlg& d) { ipc::SendCopyDataText(d.handle(), 0, 203, "Controllo"); });
  ASSERT_TRUE(waitUntil([&] { return added().size() == 2; })) << seen();
  const json::Object second = added()[1];
  EXPECT_EQ(second.S("id_web"), idWeb);
  EXPECT_EQ(second.S("details"), "Controllo");
  EXPECT_EQ(column("ID_WEB", QTime(10, 0)).toString(), idWeb);
}

}  // namespace
