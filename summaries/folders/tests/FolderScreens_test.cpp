// The three folder screens in the real main window over three listed files, the middle
// one not checked: the unpaid list with its totals, the note written through the real
// dialog to the row's own file, SMS and the patient handed to windows of the test's own,
// the appointment filter over an agenda database, a file that cannot be read named; the
// expected revenue's totals chart against its control image; closing and deleting from
// the folder list with its questions and its sort kept.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QToolButton>

#include "../../tests/RiepScreensFixture.h"
#include "AgendaConfig.h"
#include "AdminDb.h"
#include "ControlImage.h"
#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "ElencoCartelle.h"
#include "FolderScreens.h"
#include "FoldersFixture.h"
#include "GridView.h"
#include "LMRiepMain.h"
#include "PatientListActions.h"
#include "Previsioni.h"
#include "RiepBarChart.h"
#include "Sospesi.h"
#include "Window.h"

using namespace foldtest;

namespace {

// Runs each screen inside the fixture's main window. Screens are opened by tag number, so the tags
// passed to open in the tests and those forgotten in TearDown have to stay the same three: 5, 6
// and 21.
class FolderScreensTest : public rieptest::RiepScreensTest {
protected:
  void SetUp() override {
    RiepScreensTest::SetUp();
    RegisterFolderScreens();
    // The operators table is emptied first, so the operator combo of the folder list has a known
    // length; AA is also the DOTTORE of Rossi's first folder in file A.
    cfg("delete from OPERATORI");
    cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO) values ('AA', 'Dott. Alfa', 0)");
  }
  void TearDown() override {
    forgetScreens({5, 6, 21});
    RiepScreensTest::TearDown();
  }
  // unticked is the zero-based position of the file left out: 1 drops file B, and -1 leaves the
  // files as they are.
  void start(const QStringList& paths, int unticked = 1) {
    RiepScreensTest::start(paths, QDate(2026, 3, 1), QDate(2026, 3, 31), {"1", "0"}, [this, unticked] {
      if (unticked >= 0) form->SetFileTicked(unticked, false);
    });
  }
  // Builds an agenda database with one appointment and a config.ini in bin that points to it. It
  // returns void because ASSERT_TRUE needs that, so a failure here ends just this helper and the
  // calling test goes on.
  void agendaWithAppointmentOf(const QString& badge) {
    const QString path = tmp.file("agende.gdb");
    {
      // The creating connection ends with this block, before the same file is opened again below.
      db::Database d;
      db::Transaction tr(&d);
      CreateAuxDatabase(d, tr, ndbAgenda, path, dbcheck::fixtureUser(), dbcheck::fixturePassword());
    }
    auto d = std::make_unique<db::Database>();
    d->setDatabaseName(path);
    d->setParams({"user_name=" + dbcheck::fixtureUser(), "password=" + dbcheck::fixturePassword()});
    d->open();
    db::Transaction tr(d.get());
    tr.start();
    {
      db::Query q(d.get(), &tr);
      q.setSQL(agenda::CreateAgendaTableSql("STUDIO"));
      q.execute();
    }
    // Firebird makes a new table usable by other statements only once its creation is committed,
    // hence a separate transaction for the insert.
    tr.commit();
    tr.start();
    {
      db::Query q(d.get(), &tr);
      q.setSQL("insert into STUDIO (DATA, ORA, APPUNT, BADGE) values (:D, '10:00', 'Controllo', :B)");
      // Two days ahead of the current date, so the appointment lies in the future whenever the
      // test runs.
      q.bind("D", QDate::currentDate().addDays(2));
      q.bind("B", badge);
      q.execute();
    }
    tr.commit();
    agenda::StoreAgendaDocument(*d, tr, "[Agenda]\r\nStudio=STUDIO\r\n");
    QFile ini(bin + "/config.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QString("[Database Ag]\r\nFile=%1\r\nUser=%2\r\npwd=%3\r\n")
                  .arg(path, dbcheck::fixtureUser(), dbcheck::fixturePassword())
                  .toUtf8());
  }
};

// Leaves the cursor on the first row, which is the row the total is read from.
QString totalOf(ds::DataSet& t, int field) {
  t.first();
  return t.field(field).asCurrency().toString(0);
}

TEST_F(FolderScreensTest, UnpaidListNoteSmsPatientAndAppointments) {
  start({fileWith(fileA()), fileWith(fileB()), fileWith(fileC())});
  auto* s = open<TSospesiFrm>(5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->windowTitle(), "Sospesi di pagamento");
  s->ComboBoxStato->setCurrentIndex(3);
  s->Avvia();
  ds::MemDataSet& t = s->list.dxMemData1;
  // Rossi 300, Bianchi 300 (due 500 less 200 paid) and Russo 120 are the three rows, and together
  // they give the 720 below. File B's 999 would show at once if the unchecked file were read.
  EXPECT_EQ(t.recordCount(), 3);
  EXPECT_EQ(totalOf(s->list.dxMemData2, 3), "720");
  EXPECT_EQ(s->Condizione(), "Tutti i pazienti - Con ciclo di cure aperto - Con saldo positivo");

  // the note: cancelled writes nothing; OK writes it, as typed, into the row's own file
  ASSERT_TRUE(t.locate("Cognome", "Russo"));
  s->RunNoteDialog = [](TNoteSospesiDlg& d) {
    d.Edit1->setText("mai");
    return int(QDialog::Rejected);
  };
  s->dxDBGrid1DblClick();
  EXPECT_EQ(t.fieldByName("Altro").asString(), "c");
  s->RunNoteDialog = [](TNoteSospesiDlg& d) {
    EXPECT_EQ(d.Edit1->text(), "c");
    d.Edit1->setText("l'ultima visita");
    return int(QDialog::Accepted);
  };
  s->dxDBGrid1DblClick();
  // Rossi in file A and Russo in file C both have patient code 1, so these two reads show that the
  // row's file, not the code alone, decides where the note goes.
  EXPECT_EQ(dbRows(2, "select ALTRO from ANAGRAFICA where CODICE_CLIENTE = 1"), QStringList{"l'ultima visita"});
  EXPECT_EQ(dbRows(0, "select ALTRO from ANAGRAFICA where CODICE_CLIENTE = 1"), QStringList{"vecchia"});

  // the patient in the main program, and the SMS list, to windows of the test's own
  QStringList got;
  // Keeps just the WM_COPYDATA messages, as the record's number, a colon and its text.
  auto collect = [&](ipc::HWND, ipc::UINT msg, ipc::WPARAM, ipc::LPARAM l) -> ipc::LRESULT {
    if (msg == ipc::WM_COPYDATA)
      if (const ipc::CopyDataRecord* r = ipc::CopyDataOf(l)) got << QString::number(r->dwData) + ":" + r->text;
    return 0;
  };
  prompter.clear();
  ASSERT_TRUE(t.locate("Cognome", "Rossi"));
  // No receiving window exists yet, so this click ends in the message instead of a send.
  s->BtnOpenPaz->click();
  EXPECT_EQ(prompter.texts(), QStringList{"Lumetra non è avviato"});
  {
    // The windows exist just for these two clicks and report to the same list, so got holds the
    // patient first and the SMS list second.
    ipc::Window main(QStringLiteral("TLumetraeWnd"), collect);
    ipc::Window sms(QStringLiteral("TAgSmsForm"), collect);
    s->BtnOpenPaz->click();
    s->SpeedButtonSms->click();
  }
  ASSERT_EQ(got.size(), 2);
  EXPECT_EQ(got[0], "500:B1");
  for (const char* line : {"Bianchi,N,444", "Rossi,N,333", "Russo,N,555"}) EXPECT_TRUE(got[1].contains(line)) << got[1].toStdString();

  // only the patients with appointments; the totals keep counting the others
  agendaWithAppointmentOf("B1");
  s->RunAppDialog = [](TProvaAppDlg& d) {
    d.RadioGroup1->button(0)->click();
    d.Esegui();
  };
  s->SpeedButton1->click();
  ASSERT_EQ(t.recordCount(), 1);
  t.first();
  EXPECT_EQ(t.fieldByName("Cognome").asString(), "Rossi");
  EXPECT_TRUE(t.fieldByName("App").asString().startsWith("Ag. Studio "));
  EXPECT_EQ(s->PreviewField(), "App");
  EXPECT_EQ(totalOf(s->list.dxMemData2, 3), "720");
  // A fresh load drops the appointment filter: the three rows return and the preview goes back to
  // the address.
  s->Avvia();
  EXPECT_EQ(s->PreviewField(), "TotIndirizzo");
  EXPECT_EQ(t.recordCount(), 3);
}

TEST_F(FolderScreensTest, AFileThatCannotBeReadIsNamed) {
  // With -1 the broken file stays ticked; it fails for want of its CARTEL_AN view while file A
  // still gives its row.
  start({fileWith(fileA()), fileWith({"DROP VIEW CARTEL_AN"})}, -1);
  auto* s = open<TSospesiFrm>(5);
  ASSERT_NE(s, nullptr);
  prompter.clear();
  s->Avvia();
  EXPECT_EQ(s->list.dxMemData1.recordCount(), 1);
  ASSERT_EQ(prompter.texts().size(), 1);
  EXPECT_TRUE(prompter.texts()[0].contains(form->FileCaption(1))) << prompter.texts()[0].toStdString();
}

TEST_F(FolderScreensTest, ExpectedRevenueTotalsChart) {
  start({fileWith(fileA()), fileWith(fileB()), fileWith(fileC())});
  auto* s = open<TPrevisioniFrm>(6);
  ASSERT_NE(s, nullptr);
  // The same four localized texts serve as field names of the totals table and as labels of the
  // chart, in this order.
  const QStringList names = {LoadLocalizedString(52188), LoadLocalizedString(52189), LoadLocalizedString(52190),
                             LoadLocalizedString(52191)};
  EXPECT_EQ(s->list.dxMemData2.fieldNames(), names);
  EXPECT_TRUE(s->grid->filterRowVisible());
  s->Avvia();
  EXPECT_EQ(s->list.dxMemData1.recordCount(), 2);
  EXPECT_EQ(totalOf(s->list.dxMemData2, 3), "900");
  EXPECT_EQ(s->DBChart1->Labels(), names);
  lmtest::ExpectMatchesControl(s->DBChart1->Render(QSize(480, 240)), "summaries/folders/tests/images/revenue_totals.png",
                               0.02, 48);
}

TEST_F(FolderScreensTest, FolderListClosesAndDeletesTheSelectedFolders) {
  start({fileWith(fileA()), fileWith(fileB()), fileWith(fileC())});
  auto* s = open<TElencoCartelleFrm>(21);
  ASSERT_NE(s, nullptr);
  // The one operator from SetUp plus one further entry.
  EXPECT_EQ(s->ComboBoxOp->count(), 2);
  prompter.clear();
  s->Avvia();
  EXPECT_EQ(prompter.texts(), QStringList{});
  ds::MemDataSet& t = s->list.dxMemData1;
  // Files A and C hold eleven patient folders besides the supplier's; without Rossi's folder in
  // state 1 and Verdi's in states 5 and 4, eight remain.
  ASSERT_EQ(t.recordCount(), 8);
  // nothing selected: delete disabled, close enabled
  s->PopupMenu1Popup();
  EXPECT_FALSE(s->CancellaCartelle1->isEnabled());
  EXPECT_TRUE(s->ChiudiCartelleSaldate1->isEnabled());
  // sorted by surname, descending
  const int col = s->grid->columnOfField("Cognome");
  // The first call sorts ascending, the second on the same column turns the order round.
  s->SortByColumn(s->grid, col);
  s->SortByColumn(s->grid, col);
  ASSERT_EQ(s->grid->sortOrder(), Qt::DescendingOrder);
  auto select = [&](const QStringList& names) {
    s->grid->table()->clearSelection();
    for (int r = 0; r < s->grid->visibleRowCount(); ++r) {
      // The grid is sorted, so a visible row has to be mapped to its dataset row before the
      // surname is read.
      const int row = s->grid->datasetRow(r);
      const QString who = t.valueAt(row, t.fieldByName("Cognome").index()).toString();
      if (names.contains(who))
        s->grid->table()->selectionModel()->select(s->grid->table()->model()->index(r, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  };
  select({"Rossi", "Russo"});
  s->PopupMenu1Popup();
  EXPECT_TRUE(s->CancellaCartelle1->isEnabled());
  prompter.answer(ui::Button::Yes);
  s->ChiudiCartelleSaldate1->trigger();
  EXPECT_EQ(dbRows(0, "select DISATTIVA from CARTELLE where CODICE_CLIENTE = 1 and NUMERO_CARTELLA = 1"), QStringList{"1"});
  EXPECT_EQ(dbRows(2, "select DISATTIVA from CARTELLE where CODICE_CLIENTE = 1"), QStringList{"1"});
  // Eight less the closed folders of Rossi and Russo. Verdi, last in the alphabet, comes first
  // below because the descending sort survives the reload.
  EXPECT_EQ(t.recordCount(), 6);
  EXPECT_EQ(s->grid->sortColumn(), col);
  EXPECT_EQ(s->grid->sortOrder(), Qt::DescendingOrder);
  t.first();
  EXPECT_EQ(t.fieldByName("Cognome").asString(), "Verdi");
  EXPECT_TRUE(s->grid->selectedRows().isEmpty());
  // delete: No to the second question leaves everything
  select({"Esposito"});
  prompter.answer(ui::Button::Yes);
  prompter.answer(ui::Button::No);
  s->CancellaCartelle1->trigger();
  EXPECT_EQ(dbRows(2, "select count(*) from CARTELLE where CODICE_CLIENTE = 6"), QStringList{"1"});
  // The selection outlived the refusal, so the same row can be deleted without selecting it again.
  prompter.answer(ui::Button::Yes);
  prompter.answer(ui::Button::Yes);
  s->CancellaCartelle1->trigger();
  EXPECT_EQ(dbRows(2, "select count(*) from CARTELLE where CODICE_CLIENTE = 6"), QStringList{"0"});
  EXPECT_EQ(t.recordCount(), 5);
}

}  // namespace
