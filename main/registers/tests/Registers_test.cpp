// The registers' windows with the data module as the program makes it: the register
// opened by its command, run over three data files (one unreadable), a new cycle with
// its receipt number, a cycle of file 2 edited in file 2, the register printed to PDF
// and exported; the procedures dialog's first show; the laboratory week through the
// appointment book's request; the reminder's alert window.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "ConsegnaLaboratorioFrm.h"
#include "ControlImage.h"
#include "DataModuleFixture.h"
#include "DMClt.h"
#include "MainMessages.h"
#include "MemDataSet.h"
#include "MsMsgFrm.h"
#include "RegSterilizzazioneDlg.h"
#include "RegSterilizzazioneProtDlg.h"
#include "SqlDataSet.h"
#include "SterilizzazioniFrm.h"
#include "TestFrame.h"
#include "UserRegistry.h"
#include "Window.h"
#include "registers/Registers.h"
#include "registers/RegistersWindows.h"

namespace {

// Runs pdftotext and returns what it writes to standard output, which is what the final "-" asks
// for. With -layout the cells of a printed row stay on one text line, so a test can look for
// neighbouring column captions as one string.
QString pdfText(const QString& pdf) {
  QProcess p;
  p.start("pdftotext", {"-layout", pdf, "-"});
  p.waitForFinished();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Creates a data file holding the placeholder patient 0 with folder 0, and patient 12 (ROSSI
// MARIO, badge B12) with folder 1. The caller's rows run last, so they can refer to both. The
// cycle generator starts at 100, which is why the tests expect the first cycle they add to get
// number 101.
QString dataFile(const QStringList& rows) {
  QStringList all = {
      "update or insert into ANAGRAFICA (CODICE_CLIENTE, CLI_FOR) values (0, -1) matching (CODICE_CLIENTE)",
      "update or insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, DISATTIVA) values (0, 0, '0') "
      "matching (CODICE_CLIENTE, NUMERO_CARTELLA)",
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA) values "
      "(12, 1, 1, '0', 1, '2024-03-01')"};
  return pattest::newFileWith(all + rows, {{"ID_STERILIZZAZIONE_GEN", 100}});
}

class RegistersWindows : public dmtest::DataModuleTest {
protected:
  std::unique_ptr<TDMClt> dm;
  std::unique_ptr<dmtest::TestFrame> frame;
  QStringList files;

  // Prepares everything the data module reads before creating it: configuration, file list,
  // autoclave and procedure. The windows are registered first too, and a test starts only once the
  // startup has completed.
  void SetUp() override {
    DataModuleTest::SetUp();
    QFile::link(realBin + "/report", bin + "/report");  // the stock templates of the build
    installConfig(cfgtest::newDatabase());
    // File 1: cycle 1 belongs to patient 12 and is dated inside May 2024.
    files << dataFile({"insert into STERILIZZAZIONI (CODICE_CLIENTE, NUMERO_CARTELLA, ID_STERILIZZAZIONE, DATA, CODICE, "
                       "FREQUENZA, OGGETTO, STATO_CICLO) values (12, 1, 1, '2024-05-03 09:30', 'KIT', '0', '1', '1')"});
    // File 2: cycle 5 hangs on the placeholder patient and falls at 18:00 on the last day of May,
    // so a period ending on 31/05 must include that day's hours. The prescription has a try-in on
    // Tuesday 9 April at 09:30 and a delivery on Friday 12 April at midnight, that is, without a
    // time.
    files << dataFile({"insert into STERILIZZAZIONI (CODICE_CLIENTE, NUMERO_CARTELLA, ID_STERILIZZAZIONE, DATA, CODICE, "
                       "NOTE) values (0, 0, 5, '2024-05-31 18:00', 'AREA', 'prima')",
                       "insert into PRESCRIZIONI (ID, CODICE_CLIENTE, DATA, LABORATORIO, PROVA_DISPOSITIVO, CONSEGNA_PER) "
                       "values (1, 12, '2024-04-01', 'LAB', '2024-04-09 09:30', '2024-04-12 00:00')"});
    // Plain text under a database name: the file exists but cannot be opened as a database.
    const QString broken = tmp.file("rotto.gdb");
    QFile f(broken);
    f.open(QIODevice::WriteOnly);
    f.write("not a database");
    f.close();
    // The order matters: the register numbers files by their place in this list, starting from 1,
    // so cycle 5 shows nFile 2.
    listFiles({files[0], files[1], broken});
    cfgtest::Conn c(configPath());
    // The autoclave's counter stands at 41, so the next receipt number is 42.
    c.exec("insert into AUTOCLAVI (ID_AUTOCLAVE, MARCA_MODELLO, PROGRESSIVO) values (1, 'Autoclave A', 41)");
    c.exec("insert into STERILIZZAZIONI (CODICE, DESCRIZIONE, FREQUENZA, OGGETTO, ID_AUTOCLAVE, LOTTO_CARTINE) values "
           "('KIT', 'Kit chirurgico', '2', '3', '1', 'L7')");
    RegisterRegistersWindows();
    dm = std::make_unique<TDMClt>();
    frame = std::make_unique<dmtest::TestFrame>(*dm);
    waitForStartup(*dm);
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
  }
  // Takes things down in reverse order of dependence: a laboratory window still open, then the
  // frame built on the data module, then the data module itself. The global table of window
  // functions is reset so the next test starts with nothing registered.
  void TearDown() override {
    if (QWidget* w = registers::LabWeekWindow() ? registers::LabWeekWindow()->Widget() : nullptr) delete w;
    frame.reset();
    dm.reset();
    registers::RegistersWindows() = registers::TRegistersWindows();
    DataModuleTest::TearDown();
  }
  // Opens the file anew for each call instead of using the data module's connection, so it sees
  // committed rows. The columns of a row come back joined by a bar, as in "0|0|101".
  QStringList rowsOf(const QString& file, const QString& sql) {
    auto d = pattest::open(file);
    return pattest::rows(d.get(), sql);
  }
  // Walks the whole data set and leaves its cursor at the end, so a caller that needs a particular
  // current record must locate it afterwards.
  static QStringList column(ds::DataSet& d, const char* f) {
    QStringList out;
    for (d.first(); !d.eof(); d.next()) out << d.fieldByName(f).asString();
    return out;
  }
};

// The checks run inside the callback while the command's window is open. The callback has to be
// set up before the action is triggered, and the flag "ran" proves at the end that the window
// really appeared.
TEST_F(RegistersWindows, RegisterRunsAddsEditsPrintsAndExports) {
  bool ran = false;
  dmtest::whenShown<TSterilizzazioniFrm>([&](TSterilizzazioniFrm& w) {
    ran = true;
    EXPECT_EQ(w.windowTitle(), "Registro Sterilizzazioni");
    EXPECT_FALSE(w.PageControl1->tabBar()->isVisible());
    EXPECT_EQ(w.cxCheckComboBox1->text(), "Tutti i file");
    EXPECT_EQ(w.cxComboBoxPeriodo->currentText(), "Anno");  // nothing stored yet
    EXPECT_EQ(dm->CurId(), -1);                              // no patient while the window is open
    // The date is pinned before the period is chosen because the period is worked out from Today.
    // Months count from 0, so 4 is May and the range ends on 31/05/2024.
    w.Today = [] { return QDate(2024, 6, 15); };
    w.SetPeriodo(4);  // "Mag"
    EXPECT_EQ(w.DateTimePicker2->date(), QDate(2024, 5, 31));
    // Earlier messages are dropped so that the check below sees just those of this run.
    prompter.clear();
    w.Avvia();
    EXPECT_EQ(column(*w.dxMemData1, "ID_STERILIZZAZIONE"), QStringList({"1", "5"}));
    EXPECT_EQ(column(*w.dxMemData1, "nFile"), QStringList({"1", "2"}));
    // Cycle 5 belongs to the placeholder patient, so its name is empty.
    EXPECT_EQ(column(*w.dxMemData1, "PAZIENTE"), QStringList({"ROSSI MARIO", ""}));
    EXPECT_TRUE(shown("rotto.gdb")) << promptTexts();  // the file left out is named

    // file 2 only
    w.SetFileChecked(1, true);
    // The index passed in counts from 0 and the caption from 1: index 1 reads "2".
    EXPECT_EQ(w.cxCheckComboBox1->text(), "2");
    prompter.clear();
    w.Avvia();
    EXPECT_EQ(column(*w.dxMemData1, "ID_STERILIZZAZIONE"), QStringList({"5"}));
    // The unreadable file is not among the ticked ones, so this run has nothing to report.
    EXPECT_TRUE(prompter.texts().isEmpty());

    // the cycle of file 2 is edited in file 2
    dmtest::whenShown<TRegSterilizzazioneDlg>([](TRegSterilizzazioneDlg& d) {
      // Selecting everything first makes the typed text replace "prima" instead of adding to it.
      d.EditNote->selectAll();
      QTest::keyClicks(d.EditNote, "dopo");  // typed, as a user does
      d.accept();
    });
    w.ModificaCiclo();
    EXPECT_EQ(rowsOf(files[1], "select NOTE from STERILIZZAZIONI where ID_STERILIZZAZIONE = 5"), QStringList({"dopo"}));
    // The row in the window's memory table follows the edit without another Avvia.
    EXPECT_EQ(column(*w.dxMemData1, "NOTE"), QStringList({"dopo"}));

    // a new cycle: unassigned, procedure, receipt number
    w.SetFileChecked(1, false);
    // The new cycle is dated now, so the window needs the real date again for "Oggi" to include
    // it. As above, Today is set before the period.
    w.Today = [] { return QDate::currentDate(); };
    w.SetPeriodo(12);  // "Oggi"
    dmtest::whenShown<TRegSterilizzazioneDlg>([](TRegSterilizzazioneDlg& d) {
      EXPECT_FALSE(d.BtnAssocia->isVisible());
      d.ScegliProcedura("KIT");
      // 41 on the autoclave plus one; the lot in the next check comes from the procedure KIT.
      EXPECT_EQ(d.EditProgr->text(), "42");
      EXPECT_EQ(d.EditLotto->text(), "L7");
      d.accept();
    });
    prompter.clear();
    w.NuovaSterilizzazione();
    ASSERT_EQ(column(*w.dxMemData1, "PROGR_AUTOCLAVE"), QStringList({"42"}));
    // The procedure stores the codes '2' and '3'; the lookup columns turn them into these texts.
    EXPECT_EQ(column(*w.dxMemData1, "LKFrequenza"), QStringList({"Settimanale"}));
    EXPECT_EQ(column(*w.dxMemData1, "LKOggetto"), QStringList({"Aree operative"}));
    // With no file ticked the cycle went into file 1, under patient 0 and folder 0, with the
    // generator's next value, 100 + 1.
    EXPECT_EQ(rowsOf(files[0], "select CODICE_CLIENTE, NUMERO_CARTELLA, ID_STERILIZZAZIONE from STERILIZZAZIONI "
                               "where PROGR_AUTOCLAVE = '42'"),
              QStringList({"0|0|101"}));
    // The used number is also written back to the autoclave, so the next cycle will go on from 42.
    EXPECT_EQ(cfgtest::Conn(configPath()).rows("select PROGRESSIVO from AUTOCLAVI"), QStringList({"42"}));

    // printed to PDF through the data module's command
    w.SetPeriodo(14);
    w.Today = [] { return QDate(2024, 6, 15); };
    w.SetPeriodo(4);
    w.Avvia();
    const QString pdf = tmp.file("registro.pdf");
    // The answer is queued before the command runs, because the command asks for the file name
    // while it executes.
    prompter.answerText(pdf);
    // the register prints the grid's visible columns, moved where the user moved them
    QHeaderView* header = w.cxGrid1DBTableView1->horizontalHeader();
    header->setSectionHidden(7, true);  // "Note"
    // moveSection works on visual positions: the column at 4 goes to 0 and those before it shift
    // one place right, giving Paziente, Data, Procedura, Frequenza.
    header->moveSection(4, 0);          // "Paziente" first
    dm->Action("ActionPdf")->trigger();
    if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
      const QString text = pdfText(pdf);
      EXPECT_TRUE(text.contains("Registro Sterilizzazioni")) << text.toStdString() << promptTexts();
      EXPECT_TRUE(text.contains("dal 01/05/2024 al 31/05/2024")) << text.toStdString();
      EXPECT_TRUE(text.contains("ROSSI MARIO")) << text.toStdString();
      EXPECT_TRUE(text.contains("Eseguito")) << text.toStdString();
      // Takes the third to fifth text lines, where the column captions are, and collapses the
      // padding that -layout puts between them.
      const QString head = text.section('\n', 2, 4).simplified();
      EXPECT_TRUE(head.contains("Paziente Data Procedura Frequenza")) << text.toStdString();
      EXPECT_FALSE(head.contains("Note")) << text.toStdString();
    } else {
      EXPECT_TRUE(QFile::exists(pdf));
    }
    // exported to a spreadsheet
    const QString xlsx = tmp.file("registro.xlsx");
    EXPECT_TRUE(w.Esporta(xlsx)) << promptTexts();
    EXPECT_GT(QFile(xlsx).size(), 0);
    // Closes the modal window, which lets the trigger call below return.
    w.accept();
  });
  dm->Action("ActionRegistroSterilizazioni")->trigger();
  EXPECT_TRUE(ran);
  EXPECT_EQ(dm->CurId(), 0);
}

// The stored value is an index in text form: "3" picks the fourth entry, Apr. "Anno?" is not a
// number, so the choice stays on the default Anno.
TEST_F(RegistersWindows, StoredPeriodIsChosenAndAnUnreadableOneKeepsAnno) {
  for (const auto& [stored, expected] : {std::pair<QString, QString>{"3", "Apr"}, {"Anno?", "Anno"}}) {
    settings::UserRegistry r;
    ASSERT_TRUE(r.OpenKey("\\software\\quor software\\lumetra", true));
    r.WriteString("Per Reg Varie", stored);
    TSterilizzazioniFrm w(*dm);
    EXPECT_EQ(w.cxComboBoxPeriodo->currentText(), expected);
  }
}

TEST_F(RegistersWindows, ProceduresLoadedAtFirstShowOfAnEmptyList) {
  cfgtest::Conn c(configPath());
  const QString file = bin + "/Proc_Sterilizzazione.xml";
  {
    db::Database config;
    config.setDatabaseName(configPath());
    config.setSqlDialect(1);
    config.setParams({"user_name=SYSDBA", "password=x"});
    config.open();
    // Saved while KIT is still in the configuration. The table is emptied right after, so the row
    // found later can only have come from this XML file.
    registers::SaveProcedures(config, file);
  }
  c.exec("delete from STERILIZZAZIONI");
  TRegSterilizzazioneProtDlg d(*dm->IBDatabaseConfig, 0);
  EXPECT_EQ(d.FileName, file);
  d.show();
  // The dialog is shown without exec, so pending events are processed here before the loaded list
  // is checked.
  QApplication::processEvents();
  EXPECT_EQ(d.IBProcedure->recordCount(), 1);
  EXPECT_EQ(c.rows("select CODICE, LOTTO_CARTINE from STERILIZZAZIONI"), QStringList({"KIT|L7"}));
  d.reject();
}

// Assigns an unassigned cycle to folder 1 of patient 12 and takes it off again. Both data sets and
// the chooser share one transaction, so each sees the others' rows before the commit.
TEST_F(RegistersWindows, AssigningAndUnassigningThroughTheCycleDialog) {
  db::Database* file = dm->listDB[0].get();
  if (!file->connected()) file->open();
  registers::EnsurePlaceholderFolder(*file);
  db::Transaction tr(file);
  {
    auto one = registers::MakeCycleDataSet(file, &tr, true);
    // No cycle has the number -1, so the data set opens empty and serves to add one.
    one->setParam("ID", -1);
    one->open();
    registers::AggiungiCiclo(*one, 0, 0, "AB");
    one->post();
  }
  auto folder = registers::MakeCycleDataSet(file, &tr, false);
  folder->setParam("CODICE_CLIENTE", 12);
  folder->setParam("NUMERO_CARTELLA", 1);
  folder->open();
  // This is cycle 1 from the fixture; the cycle just added still belongs to 0/0.
  EXPECT_EQ(folder->recordCount(), 1);
  {
    TRegSterilizzazioneDlg d(*folder, *dm->IBDatabaseConfig, {{"AB", "Dottore"}});
    d.IDPaz = 12;
    d.IDCart = 1;
    // Stands in for the user's choice: the assignment dialog is built for its query but not shown,
    // and its current cycle is returned.
    d.ChooseUnassigned = [&](TRegSterilizzazioneDlg&) {
      TAssegnaSterDlg a(*file, &tr);  // today's unassigned cycles by default
      EXPECT_EQ(a.IBAssegna->recordCount(), 1);
      return a.IBAssegna->fieldByName("ID_STERILIZZAZIONE").asInteger();
    };
    d.Associa();
    EXPECT_EQ(folder->recordCount(), 2);
    // Disassocia acts on the current record, so the cursor must be on 101; otherwise cycle 1 could
    // be taken off instead.
    ASSERT_TRUE(folder->locate("ID_STERILIZZAZIONE", 101));
    prompter.answer(ui::Button::Yes);
    d.Disassocia();
    EXPECT_EQ(folder->recordCount(), 1);
  }
  // The commit comes before the check because rowsOf reads through a connection of its own.
  folder->close();
  tr.commit();
  EXPECT_EQ(rowsOf(files[0], "select CODICE_CLIENTE from STERILIZZAZIONI where ID_STERILIZZAZIONE = 101"),
            QStringList({"0"}));  // unassigned, not deleted
}

TEST_F(RegistersWindows, LaboratoryWeekThroughTheAppointmentBookRequest) {
  // the broken file is not listed here: the week reads every file
  dm->listDB.pop_back();
  QWidget panel;
  panel.resize(900, 160);
  panel.show();
  ipc::Window sender("TAgendaPanel", {}, &panel);
  TMessage m;
  // The date travels as a count of days from 30/12/1899, the day zero of Delphi dates. 10/04/2024
  // becomes 45392; it is a Wednesday, and the window shows its week from Monday 8 to Saturday 13.
  m.WParam = quint64(QDate(1899, 12, 30).daysTo(QDate(2024, 4, 10)));
  m.LParam = qint64(sender.handle());
  dm->MsgElencoPrescr(m, false);
  registers::ILabWeekWindow* w = registers::LabWeekWindow();
  ASSERT_TRUE(w);
  auto* frm = qobject_cast<TConsegnaLaboratorioFrm*>(w->Widget());
  ASSERT_TRUE(frm);
  EXPECT_EQ(frm->parentWidget(), &panel);  // docked in the sender's window
  EXPECT_EQ(frm->geometry(), panel.rect());
  EXPECT_EQ(frm->LabelTitolo->text(), "Consegne laboratorio dal 08/04/2024 al 13/04/2024");
  // Column 0 is Monday, so the try-in of the 9th is in column 1 and the delivery of the 12th in
  // column 4. The delivery is stored at midnight and shows no time.
  EXPECT_EQ(frm->cxGrid1->item(0, 1)->text(), "09:30 LAB Prova1 ROSSI MARIO");
  EXPECT_EQ(frm->cxGrid1->item(0, 4)->text(), "LAB Consegna ROSSI MARIO");
  frm->resize(900, 160);
  QApplication::processEvents();
  lmtest::ExpectMatchesControl(frm->grab().toImage().convertToFormat(QImage::Format_RGB32),
                               "main/registers/tests/control/settimana_laboratorio.png", 0.02, 16);
  // a second request reuses the window; the week buttons move by seven days
  m.WParam += 7;
  dm->MsgElencoPrescr(m, false);
  EXPECT_EQ(registers::LabWeekWindow(), w);
  EXPECT_EQ(frm->cD1, QDate(2024, 4, 15));
  // The request for 17 April moved the window to the week of the 15th; one step back returns to
  // the 8th.
  frm->findChild<QPushButton*>("BtnIndietro")->click();
  EXPECT_EQ(frm->cD1, QDate(2024, 4, 8));
  // one patient, by the badge on the clipboard
  ipc::SetClipboardText("NESSUNO");
  // With true the request is for one patient, found by badge. No patient carries "NESSUNO", so the
  // cell filled before must now be empty.
  dm->MsgElencoPrescr(m, true);
  EXPECT_EQ(frm->tipoRic, 1);
  EXPECT_TRUE(frm->cxGrid1->item(0, 1)->text().isEmpty());
  frm->findChild<QPushButton*>("BtnChiudi")->click();
  // The closed window is deleted through a deferred event, which has to be delivered explicitly
  // here because the test does not return to an event loop.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(registers::LabWeekWindow(), nullptr);
}

TEST(MsMsgFrm, ShowsTheReminderAndClosesWithOk) {
  TMsMsgFrm f;
  f.SetReminder("Controllo autoclave", "Eseguire il test di Bowie-Dick", 0, "03/05/2024");
  EXPECT_EQ(f.windowTitle(), "Controllo autoclave");
  EXPECT_EQ(f.Label2->text(), "Controllo autoclave");
  EXPECT_EQ(f.Label1->text(), "Eseguire il test di Bowie-Dick");
  EXPECT_EQ(f.LabelRicorr->text(), "Unico 03/05/2024");
  f.SetReminder("T", "M", 4, "24 11");
  // Recurrence 0 shows the date after "Unico"; recurrence 4 shows "Annuale" alone and leaves "24
  // 11" out.
  EXPECT_EQ(f.LabelRicorr->text(), "Annuale");
  // Queued before exec, so the click arrives inside the modal loop; without it exec would not
  // return.
  QTimer::singleShot(0, [&] { f.BtnDisattiva->click(); });
  EXPECT_EQ(f.exec(), QDialog::Accepted);
}

}  // namespace
