// What the appointment book hands outside: the cloud's JSON through the main
// program's window, the deletion of a period, the arrivals report, the day
// reminders (WM_COPYDATA 501), the SMS and calendar libraries of the program's
// folder, the calendar dialog's files, and the agenda set-up.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QApplication>

#include "AgBook.h"
#include "AgCalendar.h"
#include "AgGoogleLib.h"
#include "AgEsterni.h"
#include "AgImposta.h"
#include "AgendaDlgs.h"
#include "AppEdit.h"
#include "BuildTree.h"
#include "CopyData.h"
#include "LmError.h"
#include "Session.h"
#include "PasswordHash.h"
#include "UserRegistry.h"
#include "Window.h"

using namespace agtest;

namespace {

const QDate kDay(2026, 12, 14);

// A session of this test's own: a main program running on the machine is not "the main program".
const bool g_sessione = [] {
  static QTemporaryDir dir;
  // A peer program started by a case of this test program is given its session.
  if (qEnvironmentVariableIsEmpty("LM_IPC_DIR")) ipc::SetSessionFolder(dir.path());
  return true;
}();

// The main program's window as the book finds it: what arrives with "EMAILDAAGENDA" and WM_COPYDATA.
struct MainWindow {
  struct Msg {
    quint64 wp;
    QString text;
  };
  QList<Msg> email;
  QList<ipc::CopyDataRecord> copies;
  ipc::Window w{"CLASS_WINDOW", [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM wp, ipc::LPARAM lp) -> ipc::LRESULT {
                  if (m == ipc::RegisterWindowMessage("EMAILDAAGENDA")) {
                    email << Msg{quint64(wp), ipc::TextOf(lp)};
                    return 1;
                  }
                  if (m == ipc::WM_COPYDATA) {
                    if (const ipc::CopyDataRecord* r = ipc::CopyDataOf(lp)) copies << *r;
                    return 1;
                  }
                  return ipc::DefWindowProc(h, m, wp, lp);
                }};
  QList<QJsonObject> cloud() const {
    QList<QJsonObject> out;
    for (const Msg& m : email)
      if (m.wp == 100) out << QJsonDocument::fromJson(m.text.toUtf8()).object();
    return out;
  }
};

QStringList keys(const QJsonObject& o) {
  QStringList k = o.keys();
  k.sort();
  return k;
}

void book(ds::DataSet& d, const QTime& t, const QString& who, int tempo = 0, const QString& note = {}) {
  d.append();
  d.fieldByName("DATA").setAsDate(kDay);
  d.fieldByName("ORA").setAsTime(t);
  d.fieldByName("APPUNT").setAsString(who);
  d.fieldByName("OP").setAsString("AB");
  d.fieldByName("TEMPO").setAsInteger(tempo);
  d.fieldByName("NOTE").setAsString(note);
}

ds::SqlDataSet& opened(TDM1& dm, int agenda) {
  ds::SqlDataSet& d = *dm.listAg[size_t(agenda)].dataset;
  d.close();
  d.setParam("D1", kDay);
  d.setParam("D2", kDay);
  d.open();
  return d;
}

}  // namespace

TEST(AgEsterniCloud, JsonOfNewChangedDeletedAndPeriod) {
  auto b = openDm(twoAgendas(15) + "[Operatori]\r\nAB=Dott. Rossi\r\n", true);
  TDM1& dm = *b->dm;
  MainWindow main;
  dm.CurFocusedAbsAg = 0;
  dm.curFocusedColumnTag = 2;
  ds::SqlDataSet& a = opened(dm, 0);

  // New: every field, the end four slots of 15 minutes later, the memo's lines joined.
  book(a, QTime(9, 0), "Verdi Anna", 3, "prima\r\nseconda");
  ASSERT_TRUE(dm.PostAppuntamento(a));
  ASSERT_EQ(main.cloud().size(), 1);
  QJsonObject o = main.cloud()[0];
  EXPECT_EQ(keys(o), QStringList({"agenda", "badge", "curfocusedabsag", "data", "data_fine", "data_inizio", "db_path",
                                  "descrizione", "id_web", "medico", "note", "ora", "recCol", "tabella"}));
  EXPECT_EQ(o["data_inizio"].toString(), "2026-12-14 09:00:00");
  EXPECT_EQ(o["data_fine"].toString(), "2026-12-14 10:00:00");
  EXPECT_EQ(o["note"].toString(), "prima<br>seconda");
  EXPECT_EQ(o["medico"].toString(), "Dott. Rossi");
  EXPECT_EQ(o["tabella"].toString(), "ROSSI");
  EXPECT_EQ(o["data"].toDouble(), 46370);
  EXPECT_DOUBLE_EQ(o["ora"].toDouble(), 0.375);
  EXPECT_EQ(o["recCol"].toInt(), 2);
  EXPECT_EQ(o["db_path"].toString(), b->file);
  EXPECT_FALSE(dm.strCloud.isEmpty());  // a publish keeps its place for the refresh

  // The cloud gave it an identifier; only the time changes: the position and the new span.
  exec(b->file, {"update ROSSI set ID_WEB = '77' where ORA = '09:00'"});
  a.close();
  a.open();
  ASSERT_TRUE(a.locate("ORA", QTime(9, 0)));
  dm.OnBeforeEdit(a);
  a.edit();
  a.fieldByName("ORA").setAsTime(QTime(9, 30));
  ASSERT_TRUE(dm.PostAppuntamento(a));
  ASSERT_EQ(main.cloud().size(), 2);
  o = main.cloud()[1];
  EXPECT_EQ(keys(o), QStringList({"badge", "curfocusedabsag", "data", "data_fine", "data_inizio", "id_web", "ora",
                                  "recCol"}));
  EXPECT_EQ(o["id_web"].toString(), "77");
  EXPECT_EQ(o["data_inizio"].toString(), "2026-12-14 09:30:00");

  // Deleted: known to the cloud, told; a row it never had, not.
  book(a, QTime(11, 0), "Neri");
  ASSERT_TRUE(dm.PostAppuntamento(a));
  const int before = main.cloud().size();
  ASSERT_TRUE(a.locate("ORA", QTime(11, 0)));
  a.remove();
  EXPECT_EQ(main.cloud().size(), before);
  ASSERT_TRUE(a.locate("ORA", QTime(9, 30)));
  a.remove();
  ASSERT_EQ(main.cloud().size(), before + 1);
  o = main.cloud().last();
  EXPECT_TRUE(o["delete"].toBool());
  EXPECT_EQ(o["id_web"].toString(), "77");

  // A period from the 1st to the 3rd: the end is the 4th, dates alone.
  dm.InviaDeleteWeb(QDate(2026, 12, 1), QDate(2026, 12, 3), "ROSSI", "Rossi");
  o = main.cloud().last();
  EXPECT_EQ(keys(o), QStringList({"agenda", "data_fine", "data_inizio", "deleteperiodo", "tabella"}));
  EXPECT_EQ(o["data_inizio"].toString(), "2026-12-01");
  EXPECT_EQ(o["data_fine"].toString(), "2026-12-04");
}

TEST(AgEsterniCloud, RefreshReloadsTheOneAppointmentAndNothingWithoutAPlace) {
  auto b = openDm(twoAgendas(), true);
  TDM1& dm = *b->dm;
  exec(b->file, {"insert into BIANCHI (DATA, ORA, APPUNT, TEMPO, ID_WEB) values ('2026-12-14', '10:00', 'Neri', 0, '5')"});
  QList<QPair<QString, int>> reloaded;
  dm.windowHooks.ricaricaAppuntamento = [&](ds::DataSet& row, int col) {
    reloaded << qMakePair(row.fieldByName("APPUNT").asString(), col);
  };
  TAppCloud app;
  app.row = {{"DATA", kDay}, {"ORA", QTime(10, 0)}, {"ID_WEB", "5"}, {"APPUNT", "Neri"}};
  app.tbName = "BIANCHI";
  app.agName = "Bianchi";
  app.recCol = 0;  // a plain publish: no column, nothing to reload
  dm.CurFocusedAbsAg = 1;
  dm.InviaAppCloud(app);  // no main program window: dropped, remembered
  dm.ResfrehAppCloud();
  EXPECT_TRUE(reloaded.isEmpty());
  app.del = 2;
  app.recCol = 4;
  dm.InviaAppCloud(app);
  dm.ResfrehAppCloud();
  ASSERT_EQ(reloaded.size(), 1);
  EXPECT_EQ(reloaded[0], qMakePair(QString("Neri"), 4));
}

TEST(AgEsterniPeriodo, WithAndWithoutIconFilter) {
  struct Case {
    const char* name;
    QDate d1, d2;
    QList<int> agende;  // positions in dxOrari
    int icona;
    int rossi, bianchi, note;  // left afterwards
    int periodi, righe;        // cloud: period notices, single rows
  } cases[] = {
      {"unfiltered, both agendas, both ends included", QDate(2026, 12, 14), QDate(2026, 12, 15), {0, 1}, -1, 1, 0, 1, 2, 0},
      {"icon 0 only the rows of state 0", QDate(2026, 12, 14), QDate(2026, 12, 15), {0, 1}, 0, 3, 2, 3, 0, 1},
      {"icon 3, one agenda", QDate(2026, 12, 14), QDate(2026, 12, 15), {0}, 3, 3, 3, 3, 0, 1},
      {"reversed period", QDate(2026, 12, 15), QDate(2026, 12, 14), {0, 1}, -1, 4, 3, 3, 0, 0},
      {"no agenda ticked: the notes only", QDate(2026, 12, 14), QDate(2026, 12, 14), {}, -1, 4, 3, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = openDm(twoAgendas(), true);
    exec(b->file, {"insert into ROSSI (DATA, ORA, APPUNT, TEMPO, STATO, ID_WEB) values ('2026-12-14', '09:00', 'A', 0, '0', '1')",
                   "insert into ROSSI (DATA, ORA, APPUNT, TEMPO, STATO, ID_WEB) values ('2026-12-15', '09:00', 'B', 0, '3', '2')",
                   "insert into ROSSI (DATA, ORA, APPUNT, TEMPO, STATO) values ('2026-12-15', '10:00', 'C', 0, '5')",
                   "insert into ROSSI (DATA, ORA, APPUNT, TEMPO) values ('2026-12-16', '09:00', 'D', 0)",
                   "insert into BIANCHI (DATA, ORA, APPUNT, TEMPO, STATO) values ('2026-12-14', '09:00', 'E', 0, '0')",
                   "insert into BIANCHI (DATA, ORA, APPUNT, TEMPO) values ('2026-12-14', '10:00', 'F', 0)",
                   "insert into BIANCHI (DATA, ORA, APPUNT, TEMPO, STATO) values ('2026-12-15', '09:00', 'G', 0, '2')",
                   "insert into NOTE (DATA, NOTE) values ('2026-12-14', 'n1')",
                   "insert into NOTE (DATA, NOTE) values ('2026-12-15', 'n2')",
                   "insert into NOTE (DATA, NOTE) values ('2026-12-16', 'n3')"});
    MainWindow main;
    b->dm->CancellaPeriodo(c.d1, c.d2, c.agende, c.icona);
    EXPECT_EQ(scalar(b->file, "select count(*) from ROSSI").toInt(), c.rossi);
    EXPECT_EQ(scalar(b->file, "select count(*) from BIANCHI").toInt(), c.bianchi);
    EXPECT_EQ(scalar(b->file, "select count(*) from NOTE").toInt(), c.note);
    int periodi = 0, righe = 0;
    for (const QJsonObject& o : main.cloud()) (o["deleteperiodo"].toBool() ? periodi : righe)++;
    EXPECT_EQ(periodi, c.periodi);
    EXPECT_EQ(righe, c.righe);
  }
}

TEST(AgEsterniArrivi, ReportRowsAndTotals) {
  auto b = openDm(twoAgendas(), false);
  exec(b->file,
       {"insert into ROSSI (DATA, ORA, APPUNT, TEMPO, BADGE, BLINK, OR_ARRIVO, OR_SERVITO) values ('2026-12-01', '09:00', 'early', 0, 'P1', '0', '08:50', '09:20')",
        "insert into ROSSI (DATA, ORA, APPUNT, TEMPO, BADGE, BLINK, OR_ARRIVO, OR_SERVITO) values ('2026-12-02', '09:00', 'late', 0, 'P1', '7', '09:15', '09:40')",
        "insert into ROSSI (DATA, ORA, APPUNT, TEMPO, BADGE, BLINK) values ('2026-12-03', '09:00', 'missed', 0, 'P1', '4')",
        "insert into BIANCHI (DATA, ORA, APPUNT, TEMPO, BADGE, BLINK) values ('2026-12-04', '09:00', 'c1', 0, 'P1', '5')",
        "insert into BIANCHI (DATA, ORA, APPUNT, TEMPO, BADGE, BLINK) values ('2026-12-05', '09:00', 'c2', 0, 'P1', '6')",
        "insert into BIANCHI (DATA, ORA, APPUNT, TEMPO, BADGE) values ('2026-12-06', '09:00', 'no state', 0, 'P1')",
        "insert into BIANCHI (DATA, ORA, APPUNT, TEMPO, BADGE, BLINK) values ('2026-12-07', '09:00', 'other', 0, 'P2', '4')"});
  ds::MemDataSet t;
  const TDM1::TTotaliArrivi tot = b->dm->ResocontoArrivi("P1", t);
  EXPECT_EQ(t.recordCount(), 5);
  EXPECT_EQ(tot.mancati, 1);
  EXPECT_EQ(tot.annullatiPaziente, 1);
  EXPECT_EQ(tot.annullatiStudio, 1);
  EXPECT_EQ(tot.ritardiPaziente, 15);  // the early arrival adds nothing
  EXPECT_EQ(tot.ritardiStudio, 20 + 40);
  ASSERT_TRUE(t.locate("Appunt", "early"));
  EXPECT_DOUBLE_EQ(t.fieldByName("Trascorso").asFloat(), 10.0);
  ASSERT_TRUE(t.locate("Appunt", "late"));
  EXPECT_EQ(t.fieldByName("BLINK").asString(), "0");  // received and completed
  ASSERT_TRUE(t.locate("Appunt", "missed"));
  EXPECT_TRUE(t.fieldByName("Trascorso").isNull());

  // The dialog writes the totals into its labels.
  TRitardiDlg* dlg = nullptr;
  {
    DM1 = b->dm.get();
    agenda::TAgRec rec;
    rec.Badge = "P1";
    dlg = new TRitardiDlg(rec);
    DM1 = nullptr;
  }
  EXPECT_EQ(dlg->LabelMancati->text(), "Appuntamenti Mancati: 1");
  EXPECT_EQ(dlg->LabelRitStudio->text(), "Min. Ritardi studio: 60");
  delete dlg;
}

TEST(AgEsterniPromemoria, TheDayListGoesToTheMainProgram) {
  auto b = openDm(twoAgendas(), false);
  exec(b->file, {"insert into ROSSI (DATA, ORA, APPUNT, TEMPO, BADGE) values ('2026-12-14', '09:00', 'Verdi, Anna', 0, 'V1')",
                 "insert into ROSSI (DATA, ORA, APPUNT, TEMPO, BADGE) values ('2026-12-15', '09:30', 'Neri', 0, 'N1')",
                 "insert into ROSSI (DATA, ORA, APPUNT, TEMPO, BADGE) values ('2026-12-15', '10:00', 'nobody', 0, '')",
                 "insert into ROSSI (DATA, ORA, APPUNT, TEMPO) values ('2026-12-15', '11:00', 'no code', 0)",
                 "insert into BIANCHI (DATA, ORA, APPUNT, TEMPO, BADGE) values ('2026-12-16', '09:00', 'later', 0, 'L1')"});
  DM1 = b->dm.get();
  TInviaSmsDlg dlg;
  dlg.DateTimePicker1->setDate(QDate(2026, 12, 14));
  dlg.DateTimePicker2->setDate(QDate(2026, 12, 15));
  EXPECT_FALSE(dlg.SmsBtnClick());  // no main program: nothing sent
  {
    MainWindow main;
    ASSERT_TRUE(dlg.SmsBtnClick());
    ASSERT_EQ(main.copies.size(), 1);
    EXPECT_EQ(main.copies[0].dwData, 501u);
    EXPECT_EQ(main.copies[0].cbData, 46370u);  // the first day, not a byte count
    QStringList lines = main.copies[0].text.split('\n');
    lines.sort();
    EXPECT_EQ(lines, QStringList({"", "Neri,N1,15/12/2026,09.30", "Verdi  Anna,V1,14/12/2026,09.00"}));
    // A day without appointments with a code sends nothing.
    dlg.DateTimePicker1->setDate(QDate(2026, 12, 20));
    EXPECT_FALSE(dlg.SmsBtnClick());
    EXPECT_EQ(main.copies.size(), 1);
  }
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\quor software\\Agenda\\"));
  EXPECT_TRUE(reg.ReadBool("MemoSMS"));
  EXPECT_FALSE(reg.ReadBool("MemoEMAIL", true));
  // An agenda gone from the list: nothing at all.
  EXPECT_TRUE(b->dm->ListaPromemoria(QDate(2026, 12, 14), QDate(2026, 12, 16), {"Rossi", "Gialli"}).isEmpty());
  DM1 = nullptr;
}

TEST(AgEsterniLibrerie, SmsLibraryLoadedPerCall) {
  auto b = openDm(twoAgendas(), false);
  TDM1& dm = *b->dm;
  try {
    dm.SmsApp("+39333", "testo", "B1");
    FAIL() << "no library";
  } catch (const lm::Error& e) {
    EXPECT_EQ(e.message(), "Impossibile aprire libLMAgSms.so");
  }
  ASSERT_TRUE(QFile::copy(lmtest::builtPath(LM_AGTEST_MODULES) + "/agsms/libLMAgSms.so", b->folder.file("libLMAgSms.so")));
  const QString log = b->folder.file("sms.log");
  qputenv("LM_TEST_SMS_LOG", log.toUtf8());
  dm.windowHooks.creaDatiRec = [](agenda::TAgRec& rec, bool) {
    rec.Data = "14/12/2026";
    rec.Ora = "9:30";
    rec.Badge = "V1";
    return true;
  };
  dm.SmsApp("", "", "");               // the window's command: the reminder of the cell
  dm.SmsApp("", "Auguri", "C9");       // a code given wins over the cell's
  dm.SmsApp("+39333", "Ciao", "B1");   // the greeting
  QFile f(log);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(f.readAll()),
            "Appuntamento del 14/12/2026 alle 09.30|V1|\nAuguri|C9|\nCiao|B1|+39333\n");
}

// The editor's "Sms" sends the reminder of the appointment it shows: the book's cell
// is not read while the editor is open, so the text came out "del  alle 00.00".
TEST(AgEsterniLibrerie, EditorSmsCarriesItsAppointment) {
  AgBook b;
  b.call(1, {}, "AB");
  b.reload();
  ASSERT_TRUE(QFile::copy(lmtest::builtPath(LM_AGTEST_MODULES) + "/agsms/libLMAgSms.so", b.folder.file("libLMAgSms.so")));
  const QString log = b.folder.file("sms.log");
  qputenv("LM_TEST_SMS_LOG", log.toUtf8());
  b.focus(4, 1);  // Monday 14/12/2026, 11.00
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<TAppEditDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->DBEdit2->setText("Verdi Anna");
    d->DBEdit1->setText("V1");
    d->SmsAppuntamento();
    d->BtnAnnulla->click();
  });
  b.view()->ModificaAppuntamento();
  QFile f(log);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(f.readAll()),
            "Appuntamento del " + QLocale().toString(QDate(2026, 12, 14), QLocale::ShortFormat) + " alle 11.00|V1|\n");
}

TEST(AgEsterniLibrerie, BirthdayGreetingFromTheWindow) {
  AgBook b;
  b.call(1);
  TQUOR_AGENDA* w = AgendaWindow();
  ASSERT_TRUE(w);
  ASSERT_TRUE(QFile::copy(lmtest::builtPath(LM_AGTEST_MODULES) + "/agsms/libLMAgSms.so", b.folder.file("libLMAgSms.so")));
  const QString log = b.folder.file("sms.log");
  qputenv("LM_TEST_SMS_LOG", log.toUtf8());
  DM1->kbmCompleanni.close();
  DM1->CaricaCompleanni(R"([{"cognome":"Verdi","nome":"Anna","badge":"V1","cell":"3331234","data_di_nascita":30000}])",
                        QDate::currentDate());
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(kAgendaKey), true));
  reg.WriteString("smscompleanno", "Auguri <nome> <cognome>, da <Nome>");
  w->Action("MenuSmsAuguri")->trigger();
  QFile f(log);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(f.readAll()), "Auguri Anna Verdi, da <Nome>|V1|3331234\n");
}

TEST(AgEsterniLibrerie, CalendarSyncEntryAndClose) {
  // A loader of its own on the library without the entry.
  {
    ProgramFolder folder;
    ASSERT_TRUE(QFile::copy(lmtest::builtPath(LM_AGTEST_MODULES) + "/aggoogle-noentry/libLMAgGoogle.so",
                            folder.file("libLMAgGoogle.so")));
    TAgGoogleLib lib;
    try {
      lib.Sincronizza("a", "a", nullptr, nullptr);
      FAIL() << "no entry";
    } catch (const lm::Error& e) {
      EXPECT_EQ(e.message(), "Funzione Sincronizza non trovata in  libLMAgGoogle.so");
    }
  }
  AgBook b;
  b.call(1);
  TQUOR_AGENDA* w = AgendaWindow();
  ASSERT_TRUE(w);
  b.prompter.setAcknowledgeBoxes(true);
  w->Action("ActionGoogle")->trigger();  // no library: said plainly, nothing else
  ASSERT_FALSE(b.prompter.texts().isEmpty());
  EXPECT_EQ(b.prompter.texts().last(), "Impossibile aprire libLMAgGoogle.so");
  ASSERT_TRUE(QFile::copy(lmtest::builtPath(LM_AGTEST_MODULES) + "/aggoogle-entry/libLMAgGoogle.so",
                          b.folder.file("libLMAgGoogle.so")));
  w->Action("ActionSincronizza")->trigger();
  QLibrary lib(b.folder.file("libLMAgGoogle.so"));
  ASSERT_TRUE(lib.load());
  auto args = reinterpret_cast<const char16_t* (*)()>(lib.resolve("FakeArgomenti"));
  auto chiudi = reinterpret_cast<int (*)(int)>(lib.resolve("FakeChiudi"));
  ASSERT_TRUE(args && chiudi);
  // No list in the sync settings: the open agenda databases, the open one first.
  EXPECT_EQ(QString::fromUtf16(args()), b.file + "\n" + b.file);
  // Closed after a synchronisation while the book is hidden: the refresh waits for the next show.
  w->Timer1.setProperty("Tag", 1);
  w->Timer1.start();
  EXPECT_EQ(chiudi(1), 2);
  EXPECT_FALSE(w->Timer1.isActive());
  w->Timer1.setProperty("Tag", 0);
  w->Timer1.start();
  EXPECT_EQ(chiudi(0), 2);  // nothing ran: nothing refreshed
  EXPECT_TRUE(w->Timer1.isActive());
}

TEST(AgEsterniCalendario, DialogFilesAndHandOver) {
  AgBook b;
  b.call(1);
  TQUOR_AGENDA* w = AgendaWindow();
  ASSERT_TRUE(w);
  MainWindow main;
  std::vector<TAppICal> apps{{QDate(2026, 12, 14), QTime(9, 0), QTime(9, 30)},
                             {QDate(2026, 12, 15), QTime(10, 0), QTime(11, 0)}};
  QStringList sent;
  // The dialog asks the main program for the address; its answer arrives as a message.
  w->DialogHook = [&](QDialog& d) {
    auto& c = static_cast<TiCalendarDlg&>(d);
    c.show();
    EXPECT_EQ(ipc::ClipboardText(), "B1");
    c.EditEmail->clear();
    c.accept();  // refused without an address
    EXPECT_TRUE(b.prompter.texts().contains("Inserire email"));
    EXPECT_TRUE(c.isVisible());
    c.RiceviEmail("anna@example.it");
    c.accept();
    return c.result();
  };
  for (int i = 0; i < 2; ++i) {
  ASSERT_TRUE(InviaPdfICal(nullptr, "B1", apps, "Appuntamento.pdf", [](const QString& pdf) {
      QFile f(pdf);
      return f.open(QIODevice::WriteOnly) && f.write("%PDF-1.4") > 0;
    }));
    ASSERT_EQ(main.email.size(), i + 1);
    EXPECT_EQ(main.email[i].wp, 0u);
    sent << main.email[i].text;
  }
  const QStringList lines = sent[0].split("\r\n");
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[0].startsWith("F:") && lines[0].endsWith("/Appuntamento.pdf"));
  EXPECT_TRUE(lines[1].startsWith("F:") && lines[1].endsWith("/Appuntamento.ics"));
  EXPECT_EQ(lines.mid(2), QStringList({"E:anna@example.it", "B:B1"}));
  // A folder per mail: the second mail leaves the first one's files in place.
  EXPECT_NE(sent[0].split("\r\n")[1], sent[1].split("\r\n")[1]);
  QFile ics(lines[1].mid(2));
  ASSERT_TRUE(ics.open(QIODevice::ReadOnly));
  const QString text = QString::fromLatin1(ics.readAll());
  EXPECT_TRUE(text.startsWith("BEGIN:VCALENDAR\r\n"));
  EXPECT_TRUE(text.endsWith("END:VEVENT\r\nEND:VCALENDAR\r\n"));
  EXPECT_EQ(text.count("BEGIN:VEVENT"), 2);
  EXPECT_EQ(text.count("ATTENDEE:mailto:anna@example.it"), 2);  // days: one e-mail alarm per event
  for (const QString& l : sent) QDir(QFileInfo(l.split("\r\n")[1].mid(2)).path()).removeRecursively();
  w->DialogHook = {};
}

TEST(AgEsterniCalendario, WithoutPatientCodeNoAddressIsAskedAndEmailOff) {
  ProgramFolder folder;
  TiCalendarDlg d("");
  d.show();
  EXPECT_FALSE(d.CBEmail->isChecked());
  EXPECT_TRUE(d.CBPopup->isChecked());
  // The remembered choices come back in the next dialog.
  d.ComboBoxPopup->setCurrentIndex(0);
  d.EdTimePopup->setText("45");
  TiCalendarDlg again("");
  EXPECT_EQ(again.ComboBoxPopup->currentIndex(), 0);
  EXPECT_EQ(again.EdTimePopup->text(), "45");
  EXPECT_TRUE(again.CBEmail->isChecked());  // unchecked by the missing code, not by the user
}

TEST(AgEsterniEditor, SmsNumberRule) {
  struct Case {
    const char* label;
    const char* number;
  } cases[] = {{"tel 0612345 cell 333.123/45-6 7", "+393331234567"},
               {"cell +41 79 123", "+4179123"},
               {"0612345", "0612345"}};
  for (const Case& c : cases) EXPECT_EQ(TAppEditDlg::NumeroSms(c.label), c.number) << c.label;
}

TEST(AgEsterniImposta, GroupsAgendasHoursAndPassword) {
  AgBook b;
  b.call(1);
  TQUOR_AGENDA* w = AgendaWindow();
  ASSERT_TRUE(w);
  QAction* cfg = w->Action("ActionImpostaAg");
  EXPECT_TRUE(cfg->isVisible());
  b.prompter.setAcknowledgeBoxes(true);
  bool ran = false;
  w->DialogHook = [&](QDialog& d) {
    auto* dlg = qobject_cast<TImpostaAgDlg*>(&d);
    if (!dlg) return int(QDialog::Rejected);
    ran = true;
    EXPECT_EQ(dlg->dxOrari.recordCount(), 2);
    EXPECT_FALSE(dlg->BtnEliminaGr->isEnabled());  // the first group
    // The first group cannot go.
    try {
      dlg->EliminaGruppo();
      ADD_FAILURE() << "the first group was deleted";
    } catch (const lm::Error& e) {
      EXPECT_EQ(e.message(), "Il primo gruppo non puo essere ancellato");
    }
    // A refused group name adds nothing.
    b.prompter.answerText("ab");
    EXPECT_THROW(dlg->NuovoGruppo(), lm::Error);
    EXPECT_EQ(dlg->ComboBoxGr->count(), 1);
    // The "Agenda" group's days and hours, then a new group with one agenda added from a table.
    dlg->CheckListBox1->item(6)->setCheckState(Qt::Unchecked);
    dlg->cxSpinEdit1->setValue(20);
    b.prompter.answerText("Chirurgia");
    dlg->NuovoGruppo();
    EXPECT_EQ(dlg->GruppoCorrente(), "Chirurgia");
    EXPECT_TRUE(dlg->BtnEliminaGr->isEnabled());
    EXPECT_EQ(dlg->dxOrari.recordCount(), 0);
    dlg->AggiungiAgenda("BIANCHI");
    EXPECT_EQ(dlg->dxOrari.fieldByName("Colore").asInteger(), 255);
    EXPECT_TRUE(dlg->dxOrari.fieldByName("Op").asString().isEmpty());
    dlg->TimeIn->setTime(QTime(8, 0));
    dlg->CBPwd->setChecked(true);
    dlg->EditPwd->setText("Segreta");
    dlg->accept();
    return dlg->result();
  };
  cfg->trigger();
  ASSERT_TRUE(ran);
  settings::IniFile s;
  s.SetText(scalar(b.file, "select IMPOSTAZIONI from IMPOSTAZIONI where VISTA = 'Generale'").toString());
  EXPECT_EQ(s.ReadSection("Gruppi"), QStringList({"Agenda", "Chirurgia"}));
  EXPECT_EQ(s.ReadString("Agenda", "Rossi"), "ROSSI");
  EXPECT_EQ(s.ReadString("Chirurgia", "BIANCHI"), "BIANCHI");
  EXPECT_EQ(s.ReadInteger("Barra Agende Chirurgia", "BIANCHI"), 255);
  EXPECT_EQ(s.ReadString("Giorni Agenda", "6"), "0");  // the working days of the group "Agenda"
  EXPECT_EQ(s.ReadString("Orari", "Intervallo"), "20");
  EXPECT_EQ(s.ReadString("Orari Chirurgia", "Ora Iniziale"), "08.00");
  EXPECT_EQ(s.ReadString("Medico", "AB"), "Rossi");
  // The password's hash under its own key; the database login is untouched.
  auto ini = b.folder.config();
  EXPECT_EQ(ini.ReadString("Database", "pwd"), password());
  EXPECT_TRUE(ini.ReadBool("Database", "Pwd Protect"));
  EXPECT_TRUE(FilePasswordMatches("Segreta", ini.ReadString("Database", "Pwd Protect Hash")));
  // Next time the password is asked and checked: a wrong one opens nothing.
  ran = false;
  w->DialogHook = [&](QDialog& d) {
    ran = qobject_cast<TImpostaAgDlg*>(&d) != nullptr;
    return int(QDialog::Rejected);
  };
  b.prompter.answerText("segreta");
  cfg->trigger();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(b.prompter.texts().contains("Password errata"));
  b.prompter.answerText("Segreta");
  cfg->trigger();
  EXPECT_TRUE(ran);
  w->DialogHook = {};
}

TEST(AgEsterniImposta, QuickListChoicesAreKeptByPosition) {
  AgBook b;
  b.call(1);
  TSelectAgDlg d;
  ASSERT_EQ(d.CheckListBox1->count(), 2);
  d.RadioButton2->setChecked(true);
  d.CheckListBox1->item(1)->setCheckState(Qt::Checked);
  d.CBMemo->setChecked(false);
  d.accept();
  TSelectAgDlg again;
  EXPECT_TRUE(again.RadioButton2->isChecked());
  EXPECT_EQ(again.CheckListBox1->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(again.CheckListBox1->item(1)->checkState(), Qt::Checked);
  EXPECT_FALSE(again.CBMemo->isChecked());
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(QString::fromLatin1(kAgendaKey) + "\\MenuVeloce"));
  EXPECT_EQ(reg.ReadString("Agende"), "01");
  EXPECT_EQ(reg.ReadInteger("Gruppo"), -1);
}

// With several group files the list is chosen per group: the box lists the groups,
// another group opens its file in the window, the agendas carry the group's name,
// and the stored group is opened again when the dialog comes back.
TEST(AgEsterniImposta, QuickListChoiceAcrossGroupFiles) {
  const QString sede2 = newAgendaDb();
  AgBook b;
  const QString gruppi = "[File Gruppi]\r\nSede1=" + b.file + "\r\nSede2=" + sede2 + "\r\n";
  writeSettings(b.file, gruppi + settingsText({"[Agenda]", "Rossi=ROSSI", "Bianchi=BIANCHI"}));
  writeSettings(sede2, gruppi + settingsText({"[Agenda]", "Verdi=ROSSI"}));
  b.call(1);
  TQUOR_AGENDA& w = *AgendaWindow();
  const auto apri = [&w](int g) { w.ApriGruppoFile(g); };
  const auto elenco = [](const TSelectAgDlg& d) {
    QStringList l;
    for (int i = 0; i < d.CheckListBox1->count(); ++i) l << d.CheckListBox1->item(i)->text();
    return l;
  };
  {
    TSelectAgDlg d(&w, 0, apri);
    EXPECT_EQ(d.RadioButton1->text(), "Usa tutte le agende del gruppo");
    ASSERT_FALSE(d.ComboBoxGr->isHidden());
    EXPECT_EQ(d.ComboBoxGr->itemText(1), "Gruppo Sede2");
    EXPECT_EQ(elenco(d), QStringList({"Rossi (Sede1)", "Bianchi (Sede1)"}));
    d.ComboBoxGr->activated(1);
    EXPECT_EQ(elenco(d), QStringList({"Verdi (Sede2)"}));
    ASSERT_EQ(DM1->listAg.size(), 1u);
    EXPECT_EQ(w.TBXComboListGr->currentIndex(), 1);
    d.RadioButton2->setChecked(true);
    d.CheckListBox1->item(0)->setCheckState(Qt::Checked);
    d.accept();
  }
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(QString::fromLatin1(kAgendaKey) + "\\MenuVeloce"));
  EXPECT_EQ(reg.ReadInteger("Gruppo"), 1);
  EXPECT_EQ(reg.ReadString("Agende"), "1");
  // Back on the first group, the dialog opens the stored one at once.
  w.ApriGruppoFile(0);
  ASSERT_EQ(DM1->listAg.size(), 2u);
  TSelectAgDlg again(&w, 0, apri);
  EXPECT_EQ(again.ComboBoxGr->currentIndex(), 1);
  EXPECT_EQ(DM1->listAg[0].agenda, "Verdi");
  EXPECT_EQ(again.CheckListBox1->item(0)->checkState(), Qt::Checked);
}
