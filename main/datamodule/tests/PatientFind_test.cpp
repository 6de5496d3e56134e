// Patients across three listed data files: by personal code and fiscal code, the
// contact, phone and birthday texts, the same patient in the other files, folders by
// tag, the quick list's commands and requests, the recent-patients dialog and the
// cephalometric command file.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "Anagraf.h"
#include "ApriListPaz.h"
#include "Commands.h"
#include "DMClt.h"
#include "DMDialogs.h"
#include "DMMain.h"
#include "DataModuleFixture.h"
#include "EsteticaTagSearch.h"
#include "FbDatabase.h"
#include "Json.h"
#include "MainMessages.h"
#include "MemDataSet.h"
#include "patient/PatientFindRules.h"
#include "RecOp.h"
#include "SearchDialogs.h"
#include "SearchFromFile.h"
#include "SqlDataSet.h"
#include "TestFrame.h"
#include "UserRegistry.h"
#include "Window.h"

namespace {

using dmtest::whenShown;

// A: 12 ROSSI MARIO "B42" (SMS 3, mobile "3.4/5"), 13 D'ANGELO "D'A%_1", 14 VERDI
//    without code (null), 15 NERI "B15" (SMS 0); folder 1 of 12 tagged.
// B: 20 BIANCHI "B42", 21 GIALLI with the empty code, 22 "B15" born on 29 February.
// C: 30 D'ANGELO "D'A%_1", 31 BLU with the empty code, 32 BLU without code; tagged folders.
const QStringList& patientFiles() {
  // Built once per process and used as templates: SetUp copies them for each test, so no test may
  // write to these paths. Their order gives the list index the tests check, A = 0, B = 1, C = 2.
  static const QStringList files = {
      pattest::newFileWith({
          "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, CF, SMS, TELCELL, EMAIL, TELEFONO, "
          "TELUFFICIO, SESSO, DATA_DI_NASCITA, ETA) values (12, 'ROSSI', 'MARIO', 'B42', 0, 'RSSMRA70A01L219X', '3', "
          "'3.4/5', 'mario@rossi.it', '011 22', '', 'M', '1990-02-28', 33)",
          "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (13, 'D''ANGELO', 'ANNA', "
          "'D''A%_1', 0)",
          "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (14, 'VERDI', 'LUCA', 0)",
          "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, SMS, TELCELL, EMAIL, "
          "DATA_DI_NASCITA) values (15, 'NERI', 'ADA', 'B15', 0, '0', '333', 'ada@neri.it', '1980-03-01')",
          "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TAG, "
          "TIPO) values (12, 1, 1, '0', 1, '2024-01-01', 'Botox fronte', 'Estetica')",
      }),
      pattest::newFileWith({
          "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, CF) values (20, 'BIANCHI', 'PIA', "
          "'B42', 0, 'BNCPIA80A41L219X')",
          "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (21, 'GIALLI', 'EVA', '', 0)",
          "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, TELCELL, DATA_DI_NASCITA) values "
          "(22, 'VIOLA', 'ELA', 'B22', 0, '347', '1992-02-29')",
      }),
      pattest::newFileWith({
          "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, SESSO, ETA) values (30, 'D''ANGELO', "
          "'ANNA', 'D''A%_1', 0, 'F', 50)",
          "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, DATA_DI_NASCITA) values (31, 'BLU', "
          "'UGO', '', 0, '1970-03-02')",
          "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (32, 'BLU', 'IVO', 0)",
          "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TAG, "
          "TIPO) values (30, 1, 6, '0', 1, '2024-03-01', 'labbra BOTOX', 'Estetica')",
          "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TAG) "
          "values (30, 2, 6, '0', 2, '2024-04-01', 'botox zampe')",
          "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TAG) "
          "values (30, 3, 6, '0', 3, '2024-05-01', 'BoToX''s')",
          "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TAG) "
          "values (31, 1, 6, '0', 1, '2024-05-01', 'filler')",
      }),
  };
  return files;
}

// The appointment book as the requests see it: a window of class "TQUOR_AGENDA"
// that records what it is asked.
struct AgendaStandIn {
  // Declared before the window, so the list exists before the handler can be called and is
  // destroyed after it.
  QList<QList<qint64>> requests;  // message, wParam, lParam
  // The handler captures this object, so an AgendaStandIn must stay where it was created. The two
  // list requests are recorded and answered with 0; other messages get the default handling.
  ipc::Window window{QStringLiteral("TQUOR_AGENDA"), [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) {
                       if (m == MsgListaPazId || m == MsgListaAgId) {
                         requests << QList<qint64>{qint64(m), qint64(w), qint64(l)};
                         return ipc::LRESULT(0);
                       }
                       return ipc::DefWindowProc(h, m, w, l);
                     }};
};

// Gives each test its own copies of the three files and a recorder in place of the read-only
// registry dialog. Tests call start() themselves, then use load() to open a patient and
// connected() to compare which files are open before and after a search.
class DMPatientFind : public dmtest::DataModuleTest {
protected:
  std::unique_ptr<TDMClt> dm;
  std::unique_ptr<dmtest::TestFrame> frame;
  QStringList files;
  QList<QPair<int, QString>> readOnlyShown;  // code and file of each read-only registry

  void SetUp() override {
    DataModuleTest::SetUp();
    installConfig(cfgtest::newDatabase());
    for (const QString& f : patientFiles()) {
      // The number of files copied so far (0, 1, 2) is appended, so two templates with the same
      // base name still get different copies.
      const QString copy = tmp.file(QFileInfo(f).fileName() + QString::number(files.size()));
      QFile::copy(f, copy);
      QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
      files << copy;
    }
    listFiles(files);
    RegisterSearchDialogs();
    RegisterRegistryDialogs();
    DMDialogs().AnagrafReadOnly = [this](ds::DataSet& row) {
      // The row's own data set tells which file it was read from, which lets a test tell apart
      // patients of different files. A row from another kind of data set is recorded with an empty
      // file name.
      auto* sql = qobject_cast<ds::SqlDataSet*>(&row);
      readOnlyShown << qMakePair(row.fieldByName("CODICE_CLIENTE").asInteger(),
                                 sql ? sql->database()->databaseName() : QString());
    };
  }
  void TearDown() override {
    // The frame was built on the module, so it goes first. The dialog hooks are then reset,
    // because the recorder captures this fixture.
    frame.reset();
    dm.reset();
    DMDialogs() = TDMDialogs();
    DataModuleTest::TearDown();
  }
  void start() {
    dm = std::make_unique<TDMClt>();
    frame = std::make_unique<dmtest::TestFrame>(*dm);
    waitForStartup(*dm);
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
  }
  QList<bool> connected() const {
    QList<bool> out;
    for (const auto& d : dm->listDB) out << d->connected();
    return out;
  }
  void load(int file, int code) {
    // The file has to be chosen first, since a patient code is looked up in the current file. The
    // ASSERT ends only load(), not the calling test.
    dm->SetCurIdFile(file);
    dm->CaricaPaziente(code);
    ASSERT_EQ(dm->CurId(), code);
  }
};

TEST(PatientFindRules, TextsForTheAppointmentBook) {
  struct Case {
    // The expected texts show the rule: dots, slashes and the letters a to z in either case are
    // dropped, while digits, blanks, "+", "-" and accented letters stay. So "+39 333-12.34/5x"
    // becomes "+39 333-12345".
    const char *phone, *cleaned;
  } phones[] = {{"3.4/5", "345"}, {"+39 333-12.34/5x", "+39 333-12345"}, {"abcXYZ", ""}, {"", ""}, {"èà 1", "èà 1"}};
  for (const Case& c : phones) {
    QString t = QString::fromUtf8(c.phone);
    PulisciTelefono(t);
    EXPECT_EQ(t, QString::fromUtf8(c.cleaned)) << c.phone;
  }
  struct Contact {
    // The SMS value picks the contacts: 1 the mobile, 2 the mail, 3 both with the mobile first, 0
    // or empty none. With 3 and no mobile the text is the mail line alone, without a leading line
    // break.
    const char *cell, *mail, *sms, *text;
  } contacts[] = {
      {"3.4/5", "a@b.it", "3", "R,M,345\r\nR,M,a@b.it"}, {"345", "a@b.it", "1", "R,M,345"},
      {"345", "a@b.it", "2", "R,M,a@b.it"},              {"", "a@b.it", "3", "R,M,a@b.it"},
      {"345", "a@b.it", "0", ""},                        {"345", "a@b.it", "", ""},
  };
  for (const Contact& c : contacts)
    EXPECT_EQ(PatientContactText("R", "M", c.cell, c.mail, c.sms), QString::fromLatin1(c.text)) << c.sms;
  EXPECT_EQ(PatientPhoneText("011", "022", "333"), "Ab 011 uff 022 cell 333");
  // An empty number is left out together with its label. The blank before "cell" belongs to that
  // part, so it remains even when nothing comes before it.
  EXPECT_EQ(PatientPhoneText("", "", "333"), " cell 333");
  EXPECT_EQ(PatientCodeText("R", "M", "B1"), "R,M,B1,");
  // Day 0 of this count is 30 December 1899, so 1 January 1900 is day 2.
  EXPECT_EQ(DelphiDate(QDate(1900, 1, 1)), 2.0);
  // The result is the given day and the two after it, by the calendar: from 28 February the third
  // day is 2 March in 2023 but 1 March in the leap year 2024.
  EXPECT_EQ(BirthdayDays(QDate(2023, 2, 28)), (QList<QDate>{QDate(2023, 2, 28), QDate(2023, 3, 1), QDate(2023, 3, 2)}));
  EXPECT_EQ(BirthdayDays(QDate(2024, 2, 28)), (QList<QDate>{QDate(2024, 2, 28), QDate(2024, 2, 29), QDate(2024, 3, 1)}));
}

TEST(PatientFindRules, CephalometryCommandLines) {
  TCephalometryPatient p{"B42", "MARIO", "ROSSI", "M", "CF", "Torino", "Via Po 1", "011", QDate(1990, 2, 8), "/img/ROSSI"};
  // The reader of these lines goes by position, so the empty tenth line counts as well. The sex
  // "M" becomes "1", and the birth date is written as year, month and day with leading zeros, here
  // 19900208.
  EXPECT_EQ(CephalometryCommandLines(p),
            (QStringList{"B42", "MARIO", "ROSSI", "1", "CF", "Torino", "19900208", "Via Po 1", "011", "", "/img/ROSSI"}));
  // Only a capital "M" gives "1"; a small "m" or no value at all gives "0", the same as "F".
  for (const char* sex : {"F", "", "m"}) {
    p.sesso = QString::fromLatin1(sex);
    EXPECT_EQ(CephalometryCommandLines(p)[3], "0") << sex;
  }
  p.nascita = QDate();
  const QStringList lines = CephalometryCommandLines(p);
  // A missing birth date leaves its line empty instead of dropping it, otherwise the address and
  // what follows would move up by one.
  EXPECT_EQ(lines.size(), 11);
  EXPECT_EQ(lines[6], "");
}

TEST_F(DMPatientFind, ByPersonalCodeTheFirstFileWinsAndTheFilesAreLeftAsFound) {
  start();
  const QList<bool> before = connected();
  // Contacts: no load, nothing shown.
  QString text;
  EXPECT_TRUE(dm->CaricaPazientePerCodice("B42", false, &text));
  // SMS is 3 for ROSSI, so both contacts come back, with the mobile "3.4/5" cleaned to 345.
  // BIANCHI in file B has the code B42 too but adds nothing, because the search ends at the first
  // file.
  EXPECT_EQ(text, "ROSSI,MARIO,345\r\nROSSI,MARIO,mario@rossi.it");
  EXPECT_TRUE(dm->CaricaPazientePerCodice("B15", false, &text));
  EXPECT_EQ(text, "");  // SMS 0: found, no contact
  // Files opened for the search are closed again, and those already open stay open.
  EXPECT_EQ(connected(), before);
  EXPECT_EQ(dm->CurId(), 0);

  // Codes as given: apostrophes, wildcards and letter case are plain text.
  struct Case {
    const char* code;
    bool found;
  } cases[] = {{"D'A%_1", true}, {"d'a%_1", false}, {"%", false}, {"D'A__1", false}, {"", true}};  // GIALLI of B has the empty code
  // If the code were used as a pattern, "%" would match any code and "D'A__1" would match the
  // stored "D'A%_1"; both must fail here.
  for (const Case& c : cases) {
    QString t;
    EXPECT_EQ(dm->CaricaPazientePerCodice(QString::fromLatin1(c.code), false, &t), c.found) << c.code;
  }

  // Load: the lower list index wins, the file becomes current.
  EXPECT_TRUE(dm->CaricaPazientePerCodice("B42", true, nullptr));
  EXPECT_EQ(dm->CurIdFile(), 0);
  EXPECT_EQ(dm->CurId(), 12);
  EXPECT_TRUE(dm->CaricaPazientePerCodice("B22", true, nullptr));
  EXPECT_EQ(dm->CurIdFile(), 1);
  EXPECT_EQ(dm->CurId(), 22);
  EXPECT_FALSE(dm->listDB[2]->connected());
  EXPECT_TRUE(readOnlyShown.isEmpty());
}

TEST_F(DMPatientFind, WithoutLoadTheRegistryIsShownReadOnly) {
  start();
  // Another file's patient: his row, read from his own file.
  EXPECT_TRUE(dm->CaricaPazientePerCodice("B22", false, nullptr));
  // With neither loading nor a text asked for, the patient found is handed to the read-only
  // registry. That happens while his file is open, yet the file is closed again and no patient
  // becomes current.
  ASSERT_EQ(readOnlyShown.size(), 1);
  EXPECT_EQ(readOnlyShown[0], qMakePair(22, dm->listDB[1]->databaseName()));
  EXPECT_EQ(dm->CurId(), 0);
  EXPECT_FALSE(dm->listDB[1]->connected());
  // The open patient's own code: his registry at once, no search.
  load(1, 20);
  // B42 is also ROSSI's code in file A, which comes first in the list, yet the open patient 20 of
  // file B is shown. The result is false although a registry was shown, so false does not mean
  // here that nothing happened.
  EXPECT_FALSE(dm->CaricaPazientePerCodice("B42", false, nullptr));
  ASSERT_EQ(readOnlyShown.size(), 2);
  EXPECT_EQ(readOnlyShown[1], qMakePair(20, dm->listDB[1]->databaseName()));
  EXPECT_EQ(dm->CurId(), 20);
}

TEST_F(DMPatientFind, RightsAndLogInRefuseTheSearches) {
  start();
  // A reference to the module's live state, so each change below counts from the next call on.
  TRecOp& op = dm->RecOpState();
  for (TOpState r : {TOpState::noClin, TOpState::noCont, TOpState::noOrto}) op.State.include(r);
  QString text;
  EXPECT_TRUE(dm->CaricaPazientePerCodice("B42", false, &text));  // three of four: still allowed
  // With the fourth right taken away the operator has no section left, and both searches refuse.
  // They do so without a message, which the empty prompter list below confirms.
  op.State.include(TOpState::noPerio);
  EXPECT_FALSE(dm->CaricaPazientePerCodice("B42", true, nullptr));
  EXPECT_FALSE(dm->CercaPazientePerCodiceFiscale("RSSMRA70A01L219X", true, nullptr));
  EXPECT_EQ(dm->CurId(), 0);
  EXPECT_TRUE(readOnlyShown.isEmpty());
  EXPECT_TRUE(prompter.texts().isEmpty()) << promptTexts();

  // Log-in in force and refused: the fiscal code says so, the personal code stays silent.
  op.ClearState();
  op.FOPAv = true;
  // The cancel must be queued before the search that asks for the log-in. Each refused search uses
  // up one answer, hence the second cancel below.
  prompter.cancel();  // the log-in asked by the search
  EXPECT_FALSE(dm->CaricaPazientePerCodice("B42", false, &text));
  EXPECT_FALSE(shown("Effettura il login"));
  prompter.cancel();
  EXPECT_FALSE(dm->CercaPazientePerCodiceFiscale("RSSMRA70A01L219X", false, &text));
  EXPECT_TRUE(shown("Effettura il login per effettuare l'operazione")) << promptTexts();
}

TEST_F(DMPatientFind, ByFiscalCode) {
  start();
  QString text;
  EXPECT_TRUE(dm->CercaPazientePerCodiceFiscale("BNCPIA80A41L219X", false, &text));
  // The text differs from that of the search by personal code: surname, name and code, with a
  // closing comma, and no contacts.
  EXPECT_EQ(text, "BIANCHI,PIA,B42,");
  EXPECT_EQ(dm->CurId(), 0);
  // Letter case counts for the fiscal code too: the same code in small letters finds nobody.
  EXPECT_FALSE(dm->CercaPazientePerCodiceFiscale("bncpia80a41l219x", true, nullptr));
  EXPECT_TRUE(dm->CercaPazientePerCodiceFiscale("BNCPIA80A41L219X", true, nullptr));
  EXPECT_EQ(dm->CurIdFile(), 1);
  EXPECT_EQ(dm->CurId(), 20);
  // The loaded patient answers without a search.
  text.clear();
  EXPECT_TRUE(dm->CercaPazientePerCodiceFiscale("BNCPIA80A41L219X", false, &text));
  EXPECT_EQ(text, "BIANCHI,PIA,B42,");
}

TEST_F(DMPatientFind, PhonesAndBirthdays) {
  start();
  // The numbers appear as stored, so the mobile keeps its dot and slash, unlike in the contact
  // text. The empty office number is skipped. The second argument chooses phones (0) or mail (1).
  EXPECT_EQ(dm->CercaPazienteTelefoni("B42", 0), "Ab 011 22 cell 3.4/5");
  EXPECT_EQ(dm->CercaPazienteTelefoni("B42", 1), "mario@rossi.it");
  EXPECT_EQ(dm->CercaPazienteTelefoni("B22", 0), " cell 347");
  EXPECT_EQ(dm->CercaPazienteTelefoni("NONE", 0), "");

  // Takes the day as an argument, so the expected ages do not depend on when the test runs. Each
  // entry is reduced to surname, age, code and birth date as a day number; an empty code leaves
  // two blanks in a row, as for BLU.
  auto birthdays = [&](const QDate& today) {
    QStringList out;
    const json::Array a = json::parse(dm->Patient().CercaPazienteCompleanni(today)).asArray();
    for (int i = 0; i < a.size(); ++i) {
      const json::Object o = a.objectAt(i);
      EXPECT_EQ(o.keys(), (QStringList{"cognome", "nome", "data_di_nascita", "anni", "badge", "cell"}));
      out << QStringLiteral("%1 %2 %3 %4").arg(o.S("cognome")).arg(o.I("anni")).arg(o.S("badge")).arg(o.D("data_di_nascita"));
    }
    return out;
  };
  // Files in order, then today, tomorrow and the day after in each file.
  EXPECT_EQ(birthdays(QDate(2023, 2, 28)),
            (QStringList{"ROSSI 33 B42 32932", "NERI 43 B15 29281", "BLU 53  25629"}));
  // Ages are those reached on the birthday: NERI, born on 1 March 1980, is listed as 44 although
  // she is still 43 on 28 February 2024. VIOLA follows her in spite of the earlier day, because
  // file A is finished before file B. BLU, born on 2 March, falls outside the three days.
  EXPECT_EQ(birthdays(QDate(2024, 2, 28)), (QStringList{"ROSSI 34 B42 32932", "NERI 44 B15 29281", "VIOLA 32 B22 33663"}));
  const QString text = dm->Patient().CercaPazienteCompleanni(QDate(2024, 2, 28));
  EXPECT_TRUE(text.contains("\n  {\n    \"cognome\": \"ROSSI\"")) << text.toStdString();
  EXPECT_EQ(dm->Patient().CercaPazienteCompleanni(QDate(2024, 6, 1)), "[]");
}

TEST_F(DMPatientFind, TheSamePatientInTheOtherFiles) {
  start();
  // D'ANGELO of A: only C holds his code (apostrophe and wildcards as given).
  load(0, 13);
  // The start values are ones a correct run cannot leave behind, so a dialog that never appears
  // fails the checks after the command.
  int listed = -1;
  bool okEnabled = false;
  // Registered before the command is triggered, because the checks right after trigger() already
  // need what the dialog did.
  whenShown<TSearchFromFileDlg>([&](TSearchFromFileDlg& d) {
    listed = d.LBFile->count();
    okEnabled = d.OKBtn->isEnabled();
    EXPECT_EQ(d.LabelPaz->text().trimmed(), "D'ANGELO ANNA");
    EXPECT_EQ(d.LBFile->item(0)->text(), dm->listDB[2]->databaseName());
    d.LBFile->setCurrentRow(0);
    d.OKBtn->click();
  });
  dm->Action(cmd::ActionCercaFraFile)->trigger();
  EXPECT_EQ(listed, 1);
  EXPECT_TRUE(okEnabled);
  EXPECT_EQ(dm->CurIdFile(), 2);
  EXPECT_EQ(dm->CurId(), 30);

  // OK with no file chosen: no choice, the patient stays.
  load(0, 12);
  whenShown<TSearchFromFileDlg>([&](TSearchFromFileDlg& d) {
    listed = d.LBFile->count();
    // OK is enabled as the list has one row, but no row is current, so the dialog ends without a
    // choice.
    d.OKBtn->click();
  });
  dm->Action(cmd::ActionCercaFraFile)->trigger();
  EXPECT_EQ(listed, 1);  // B
  EXPECT_EQ(dm->CurIdFile(), 0);
  EXPECT_EQ(dm->CurId(), 12);

  // Without a code: the empty codes of the other files, never the null ones.
  load(0, 14);
  // Hides the fixture's list of paths; these numbers are the list indexes stored in the rows.
  QList<int> files;
  whenShown<TSearchFromFileDlg>([&](TSearchFromFileDlg& d) {
    for (int i = 0; i < d.LBFile->count(); ++i) files << d.LBFile->item(i)->data(Qt::UserRole).toInt();
    d.LBFile->setCurrentRow(1);
    d.OKBtn->click();
  });
  dm->Action(cmd::ActionCercaFraFile)->trigger();
  EXPECT_EQ(files, (QList<int>{1, 2}));
  EXPECT_EQ(dm->CurIdFile(), 2);
  // Row 1 is file C, where BLU UGO (31) has the empty code and BLU IVO (32) a null one. VERDI's
  // own code is null, yet the search treats it as empty and so finds 31.
  EXPECT_EQ(dm->CurId(), 31);

  // A code no other file holds: an empty list, OK disabled.
  load(0, 15);
  whenShown<TSearchFromFileDlg>([&](TSearchFromFileDlg& d) {
    listed = d.LBFile->count();
    okEnabled = d.OKBtn->isEnabled();
    d.CancelBtn->click();
  });
  dm->Action(cmd::ActionCercaFraFile)->trigger();
  EXPECT_EQ(listed, 0);
  EXPECT_FALSE(okEnabled);
  EXPECT_EQ(dm->CurId(), 15);
  EXPECT_FALSE(dm->listDB[1]->connected());
}

TEST_F(DMPatientFind, FoldersByTag) {
  start();
  QStringList first, unticked, again;
  // Both start as true, the wrong answer, so they turn false only if the dialog really appeared
  // and behaved.
  bool closedOnEmpty = true, okBefore = true;
  whenShown<TEsteticaTagSearchDlg>([&](TEsteticaTagSearchDlg& d) {
    okBefore = d.OKBtn->isEnabled();
    d.cxGrid1DBTableView1->doubleClicked(QModelIndex());  // empty grid: stays open
    closedOnEmpty = !d.isVisible();
    d.BtnRicerca->click();  // empty tag: nothing
    EXPECT_EQ(d.kbmMemTable1->recordCount(), 0);
    // Reads the grid from first to last and so moves its current row to the end. The file column
    // shows the list index plus one: file C, index 2, appears as 3.
    auto rows = [&d] {
      QStringList out;
      for (d.kbmMemTable1->first(); !d.kbmMemTable1->eof(); d.kbmMemTable1->next())
        out << d.kbmMemTable1->fieldByName("Paziente").asString() + "|" + d.kbmMemTable1->fieldByName("File").asString() +
                   "|" + d.kbmMemTable1->fieldByName("TAG").asString();
      return out;
    };
    d.Edit1->setText("botox");
    d.BtnRicerca->click();
    first = rows();
    // The tag is matched anywhere in the text and in any letter case: one folder in A and three in
    // C. The tag "filler" does not count.
    EXPECT_EQ(d.LabelFooter->text(), "4");
    EXPECT_TRUE(d.OKBtn->isEnabled());
    // Row 0 is file A, the first in the list, so the next search leaves out ROSSI's folder.
    d.CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
    d.BtnRicerca->click();
    unticked = rows();
    // The apostrophe must reach the search as plain text. It leaves one row, so OK can only open
    // D'ANGELO in file C.
    d.Edit1->setText("x's");
    d.BtnRicerca->click();
    again = rows();
    d.OKBtn->click();
  });
  dm->Action(cmd::ActionTagSearch)->trigger();
  EXPECT_FALSE(okBefore);
  EXPECT_FALSE(closedOnEmpty);
  EXPECT_EQ(first.size(), 4);
  EXPECT_EQ(first[0], "D'ANGELO ANNA|3|labbra BOTOX") ;
  // ROSSI comes last although his file is the first one, so the rows are not in file order.
  EXPECT_EQ(first.last(), "ROSSI MARIO|1|Botox fronte");
  EXPECT_EQ(unticked.size(), 3);  // three folders of one patient, file A left out
  EXPECT_EQ(again, QStringList{"D'ANGELO ANNA|3|BoToX's"});
  EXPECT_EQ(dm->CurIdFile(), 2);
  EXPECT_EQ(dm->CurId(), 30);
}

TEST_F(DMPatientFind, QuickListStepsAndRequests) {
  start();
  // Entries are "name=code"; the steps search by the part after the equals sign. The second code
  // is in small letters on purpose and the third belongs to nobody.
  dm->listLastPaz = QStringList{"ROSSI MARIO=B42", "VIOLA ELA=b22", "BLU UGO=NONE"};
  QAction* next = dm->Action(cmd::ActionMenuVeloceNext);
  QAction* prior = dm->Action(cmd::ActionMenuVelocePrior);
  // Refreshes the two commands first, because changing the index or the loading flag directly does
  // not update them.
  auto states = [&] {
    dm->Patient().FindCommandsUpdate();
    return QPair<bool, bool>(prior->isEnabled(), next->isEnabled());
  };
  dm->IndexLastPazSelected = -1;
  EXPECT_EQ(states(), qMakePair(false, false));
  dm->IndexLastPazSelected = 0;
  EXPECT_EQ(states(), qMakePair(false, true));
  next->trigger();
  // The index moves on even when the code finds nobody, so the position in the list and the open
  // patient can differ.
  EXPECT_EQ(dm->IndexLastPazSelected, 1);
  EXPECT_EQ(dm->CurId(), 0);  // "b22": the code as given, not found
  dm->listLastPaz[1] = "VIOLA ELA=B22";
  dm->IndexLastPazSelected = 0;
  next->trigger();
  EXPECT_EQ(dm->CurId(), 22);
  EXPECT_EQ(states(), qMakePair(true, true));
  dm->IndexLastPazSelected = 2;
  EXPECT_EQ(states(), qMakePair(true, false));
  dm->IsLoadingData = true;
  EXPECT_EQ(states(), qMakePair(false, false));
  dm->IsLoadingData = false;
  dm->IndexLastPazSelected = 1;
  EXPECT_EQ(states(), qMakePair(true, true));
  prior->trigger();
  EXPECT_EQ(dm->IndexLastPazSelected, 0);
  EXPECT_EQ(dm->CurId(), 12);

  AgendaStandIn agenda;
  // The handle only has to come back as the third value of each request; no window with this
  // number is needed.
  TDMClt::MainWindowHandle = 77;
  for (const char* n : {"ActionMenuVeloceAgenda", "ActionMenuVeloceAgenda1", "ActionMenuVeloceAgenda2",
                        "ActionMenuVeloceSelAgenda"})
    dm->Action(QString::fromLatin1(n))->trigger();
  // The requests are delivered through the event loop, so they must be processed before they are
  // compared.
  QCoreApplication::processEvents();
  EXPECT_EQ(agenda.requests, (QList<QList<qint64>>{{MsgListaPazId, 0, 77},
                                                   {MsgListaPazId, 1, 77},
                                                   {MsgListaPazId, 2, 77},
                                                   {MsgListaAgId, 0, 77}}));
  // The handle is static and would otherwise carry over into the next test.
  TDMClt::MainWindowHandle = 0;
}

TEST_F(DMPatientFind, RecentPatientsDialog) {
  start();
  auto* pazg = new QDockWidget(frame.get());
  // The command finds the tool window by this object name. The frame is its parent and deletes it.
  pazg->setObjectName("TBXToolWindowPazg");
  pazg->hide();
  dm->listLastPaz = QStringList{"ROSSI MARIO=B42"};
  AgendaStandIn agenda;
  int count = 0;
  whenShown<TApriListPazDlg>([&](TApriListPazDlg& d) {
    EXPECT_EQ(d.ComboBox1->count(), 3);
    d.ComboBox1->setCurrentIndex(2);
    d.BtnAgenda->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(agenda.requests.size(), 1);
    // The request carries the chosen entry of the box and the dialog's own window, not the main
    // window, as the place to send the answer to.
    EXPECT_EQ(agenda.requests[0], (QList<qint64>{MsgListaPazId, 2, qint64(d.Window()->handle())}));
    // The answer: a name already listed is not repeated.
    ipc::SendCopyDataText(d.Window()->handle(), agenda.window.handle(), CdMenuVeloce,
                          "ROSSI MARIO=B42\r\nVIOLA ELA=B22\r\n");
    // An empty answer brings up the message checked below and leaves the two entries already
    // listed.
    ipc::SendCopyDataText(d.Window()->handle(), agenda.window.handle(), CdMenuVeloce, "");
    count = d.ListBox1->count();
    d.ListBox1->setCurrentRow(1);
    d.OKBtn->click();
  });
  dm->Action(cmd::ActionAnLastPaz)->trigger();
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(shown("Nessun Appuntamento trovato"));
  EXPECT_EQ(dm->listLastPaz, (QStringList{"ROSSI MARIO=B42", "VIOLA ELA=B22"}));
  EXPECT_EQ(dm->IndexLastPazSelected, 1);
  EXPECT_EQ(dm->CurId(), 22);
  EXPECT_FALSE(pazg->isHidden());
  settings::UserRegistry r;
  ASSERT_TRUE(r.OpenKeyReadOnly(QString::fromLatin1(TApriListPazDlg::RegistryKey)));
  // OK stores the chosen kind of appointments and the visible flag; the next run of the command
  // depends on the latter.
  EXPECT_EQ(r.ReadInteger("TipoApp"), 2);
  EXPECT_TRUE(r.ReadBool("Visible"));

  // "Visible" stored: the command only toggles the tool window.
  dm->Action(cmd::ActionAnLastPaz)->trigger();
  // No dialog handler was registered for this second run, since the stored flag makes the command
  // hide the window and ask nothing.
  EXPECT_TRUE(pazg->isHidden());

  // "Impostazioni": "Svuota" then OK empties the quick list; the feature switched off.
  whenShown<TApriListPazDlg>([&](TApriListPazDlg& d) {
    d.BtnSvuota->click();
    d.CheckBoxMenuVeloce->setChecked(false);
    d.OKBtn->click();
  });
  dm->Action(cmd::ActionMenuVeloceOption)->trigger();
  EXPECT_TRUE(dm->listLastPaz.isEmpty());
  EXPECT_EQ(dm->IndexLastPazSelected, -1);
  EXPECT_FALSE(dm->IsMenuVeloce);
  EXPECT_TRUE(pazg->isHidden());
  // Emptying the quick list does not close the open patient.
  EXPECT_EQ(dm->CurId(), 22);
}

TEST_F(DMPatientFind, CephalometryCommandFile) {
  start();
  load(0, 12);
  QAction* sibilla = dm->Action(cmd::ActionSibilla);
  dm->Patient().FindCommandsUpdate();
  EXPECT_FALSE(sibilla->isVisible());  // not installed
  // Hiding the action does not stop trigger(), so the command itself has to cope with the missing
  // path.
  sibilla->trigger();                   // no path: nothing, no message
  EXPECT_TRUE(prompter.texts().isEmpty()) << promptTexts();

  const QString folder = tmp.file("sibilla");
  QDir().mkpath(folder);
  settings::UserRegistry r;
  ASSERT_TRUE(r.OpenKey("\\software\\genetica\\Sibilla", true));
  // The stored path uses native separators and ends with a backslash; the export must still find
  // the folder.
  r.WriteString("Path", QDir::toNativeSeparators(folder) + "\\");
  dm->Patient().FindCommandsUpdate();
  EXPECT_TRUE(sibilla->isVisible());
  EXPECT_TRUE(sibilla->isEnabled());
  sibilla->trigger();
  QFile f(folder + "/SibCmd.txt");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromLocal8Bit(f.readAll()).split("\r\n");
  // Splitting at the line ends gives one more piece than there are lines, because the last line is
  // ended too and leaves an empty piece after it.
  ASSERT_EQ(lines.size(), 12);  // eleven lines, each ended
  EXPECT_EQ(lines.mid(0, 10), (QStringList{"B42", "MARIO", "ROSSI", "1", "RSSMRA70A01L219X", "", "19900228", "", "011 22", ""}));
  EXPECT_FALSE(lines[10].isEmpty());
  // No launcher beside the program: the user is told where the file went.
  EXPECT_TRUE(shown("Dati del paziente esportati in")) << promptTexts();

  // A folder that cannot be written: the error is raised, nothing is left behind.
  r.WriteString("Path", tmp.file("missing/sub"));
  // Called directly rather than through the action, so that the exception reaches the test. The
  // folder above "sub" does not exist either, so the file cannot be created.
  EXPECT_THROW(dm->Patient().ExportToCephalometryProgram(), lm::Error);
}

}  // namespace
