// The main program's messages to the appointment book and the commands that
// talk to the main program, against a window of the test's own with the main
// program's class: future appointments of a badge list, the agenda of an
// operator, the quick list of today, birthdays, patient information,
// laboratory deliveries, new patient and back to the main program.
#include <QCoreApplication>
#include <QComboBox>
#include <QProcess>
#include <QTextStream>

#include "AgBook.h"
#include "AgPeriodo.h"
#include "DM1.h"
#include "EventWait.h"
#include "Ipc.h"
#include "Json.h"
#include "UserRegistry.h"

using namespace agtest;

namespace {

// The main program's window as the book sees it: every message recorded, with
// the clipboard's text at the moment it arrived.
struct MainWindow {
  struct Msg {
    ipc::UINT msg = 0;
    ipc::WPARAM wp = 0;
    ipc::LPARAM lp = 0;
    quint32 code = 0, cbData = 0;
    QString text, clipboard;
  };
  QList<Msg> got;
  ipc::Window window{"TLumetraeWnd", [this](ipc::HWND, ipc::UINT m, ipc::WPARAM wp, ipc::LPARAM lp) -> ipc::LRESULT {
                       Msg r{m, wp, lp};
                       r.clipboard = ipc::ClipboardText();
                       if (m == ipc::WM_COPYDATA) {
                         const ipc::CopyDataRecord* c = ipc::CopyDataOf(lp);
                         r.code = c->code();
                         r.cbData = c->cbData;
                         r.text = c->text;
                       }
                       got << r;
                       return 1;
                     }};
  ipc::HWND handle() const { return window.handle(); }
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
};

// A session of its own: no other program's main window is found.
struct OwnSession {
  lmtest::TempDir dir;
  OwnSession() { ipc::SetSessionFolder(dir.path()); }
  ~OwnSession() { ipc::SetSessionFolder(QString()); }
};

ipc::UINT msg(const char* name) { return ipc::RegisterWindowMessage(QString::fromLatin1(name)); }

void book(const QString& file, const QString& table, const QDate& d, const QString& ora, const QString& who,
          const QString& badge, const QString& note = {}, int tempo = 0) {
  auto db = open(file);
  db::Transaction tr(db.get());
  tr.start();
  db::Query q(db.get(), &tr);
  q.setSQL(QString("insert into %1 (DATA, ORA, APPUNT, BADGE, NOTE, TEMPO) values (:D, :O, :A, :B, :N, :T)").arg(table));
  q.bind("D", d);
  q.bind("O", QTime::fromString(ora, "hh:mm"));
  q.bind("A", who);
  q.bind("B", badge.isEmpty() ? QVariant() : QVariant(badge));
  q.bind("N", note.isEmpty() ? QVariant() : QVariant(note));
  q.bind("T", tempo);
  q.execute();
  tr.commit();
}

QString when(const QDate& d, const QString& ora) {
  return QLocale().toString(d, "ddd d MMMM yyyy") + " alle " + ora;
}

}  // namespace

TEST(AgMessaggi, FutureAppointmentsOfABadgeListWithCodesBound) {
  MainWindow main;
  AgBook b;
  b.call(1, {}, "AB");
  const QDate today = QDate::currentDate();
  book(b.file, "ROSSI", today.addDays(1), "10:00", "Verdi", "B1");
  book(b.file, "ROSSI", today, "11:00", "Verdi", "B1");            // today: not listed
  book(b.file, "BIANCHI", today.addDays(-3), "09:00", "Verdi", "B1");
  book(b.file, "BIANCHI", today.addDays(2), "09:30", "O'Neil", "O'N");
  book(b.file, "BIANCHI", today.addDays(2), "11:30", "Neri", "B9");
  const ipc::HWND book = AgendaWindow()->FWindow->handle();
  struct Case {
    QString list;
    QStringList expected;  // badge|app
  } cases[] = {
      {R"(["B1","O'N"])", {"B1|" + when(today.addDays(1), "10.00"), "O'N|" + when(today.addDays(2), "09.30")}},
      {R"(["x' or '1'='1"])", {}},  // a code is a value, never a piece of the statement
      {"[]", {}},
      {"non json", {}},
  };
  for (const Case& c : cases) {
    main.got.clear();
    EXPECT_EQ(ipc::SendTextMessage(book, msg("CERCAAPPUNTPAZIENTE"), main.handle(), c.list), 1) << c.list.toStdString();
    ASSERT_EQ(main.got.size(), 1);
    EXPECT_EQ(main.got[0].code, 700u);
    const json::Array a = json::parse(main.got[0].text).asArray();
    ASSERT_TRUE(a) << main.got[0].text.toStdString();
    QStringList found;
    for (int i = 0; i < a.size(); ++i) found << a.objectAt(i).S("badge") + "|" + a.objectAt(i).S("app");
    EXPECT_EQ(found, c.expected) << c.list.toStdString();
  }
}

TEST(AgMessaggi, AgendaOfAnOperatorAcrossGroups) {
  AgBook b(settingsText({"[Gruppi]", "Studio=1", "Sala=1", "[Studio]", "Rossi=ROSSI", "Verdi=BIANCHI", "[Sala]",
                         "Bianchi=BIANCHI", "[Orari]", "Ora Iniziale=09.00", "Ora Finale=12.00", "Intervallo=30",
                         "[Medico]", "AB=Rossi", "CD=Verdi", "EF=Bianchi"}));
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  const ipc::HWND h = w.FWindow->handle();
  ASSERT_TRUE(DM1->isAgSql);
  // In the current group: selected by its place in the group.
  ipc::SendMessage(h, msg("SELECTAGENDA"), 0, ipc::MakeLong('C', 'D'));
  EXPECT_EQ(w.TBXComboListGr->currentText(), "Studio");
  EXPECT_EQ(DM1->indexCurAg, 1);
  // In another group: the group box changes first.
  ipc::SendMessage(h, msg("SELECTAGENDA"), 0, ipc::MakeLong('E', 'F'));
  EXPECT_EQ(w.TBXComboListGr->currentText(), "Sala");
  EXPECT_EQ(DM1->indexCurGr, 1);
  EXPECT_EQ(DM1->indexCurAg, 0);
  // Unknown: told, nothing changes; 0 only refreshes.
  ipc::SendMessage(h, msg("SELECTAGENDA"), 0, ipc::MakeLong('Z', 'Z'));
  EXPECT_EQ(b.prompter.texts().last(), "Agenda associata a ZZ non trovata");
  EXPECT_EQ(DM1->indexCurGr, 1);
  ipc::SendMessage(h, msg("SELECTAGENDA"), 0, 0);
  EXPECT_EQ(DM1->indexCurGr, 1);
  EXPECT_TRUE(w.Timer1.isActive());
}

TEST(AgMessaggi, QuickListOfTodaysPatients) {
  MainWindow main;
  AgBook b;
  b.call(1, {}, "AB");
  const QDate today = QDate::currentDate();
  book(b.file, "ROSSI", today, "09:30", "Verdi", "B1", "prima\nseconda");
  book(b.file, "ROSSI", today, "10:30", "Neri", "B2");
  book(b.file, "ROSSI", today, "11:00", "Senza codice", "");
  book(b.file, "BIANCHI", today, "11:30", "Gialli", "B3");
  book(b.file, "BIANCHI", today, "12:00", "Blu", "B4");
  book(b.file, "BIANCHI", today.addDays(1), "10:00", "Domani", "B5");
  DM1->oraCorrente = [] { return QTime(10, 40); };
  const ipc::HWND h = AgendaWindow()->FWindow->handle();
  const auto ask = [&](int mode) {
    main.got.clear();
    ipc::SendMessage(h, msg("MsgListaPaz"), mode, main.handle());
    EXPECT_EQ(main.got.size(), 1);
    EXPECT_EQ(main.got.value(0).code, 700u);
    return main.got.value(0).text;
  };
  // Defaults: every agenda of the group, the memo's first line, no time, no agenda name.
  EXPECT_EQ(ask(0), "Verdi (prima)=B1\r\nNeri=B2\r\nGialli=B3\r\nBlu=B4\r\n");
  EXPECT_EQ(ask(1), "Neri=B2\r\nGialli=B3\r\nBlu=B4\r\n");
  EXPECT_EQ(ask(2), "Neri=B2\r\nGialli=B3\r\n");  // 10.xx and 11.xx at 10:40
  {
    settings::UserRegistry reg;
    reg.OpenKey(QString::fromLatin1(kAgendaKey) + "\\MenuVeloce", true);
    reg.WriteBool("RadioButton1", false);
    reg.WriteString("Agende", "01");
    reg.WriteBool("Nome", true);
    reg.WriteBool("Memo", false);
  }
  EXPECT_EQ(ask(2), "Gialli (Bianchi)=B3\r\n");
  // With the time: written as the book writes it, whatever the locale's separator.
  {
    settings::UserRegistry reg;
    reg.OpenKey(QString::fromLatin1(kAgendaKey) + "\\MenuVeloce", true);
    reg.WriteString("Agende", "11");
    reg.WriteBool("Orario", true);
    reg.WriteBool("Memo", true);
  }
  EXPECT_EQ(ask(2), "Neri (10.30) (Rossi)=B2\r\nGialli (11.30) (Bianchi)=B3\r\n");
  DM1->oraCorrente = [] { return QTime(13, 0); };
  EXPECT_EQ(ask(1), "");
  EXPECT_EQ(main.got.value(0).cbData, 1u);
}

TEST(AgMessaggi, BirthdaysFilledOnce) {
  AgBook b;
  b.call(1, {}, "AB");
  const QDate today = QDate::currentDate();
  const qint64 sameDay = QDate(1899, 12, 30).daysTo(QDate(1980, today.month(), std::min(today.day(), 28)));
  const qint64 other = QDate(1899, 12, 30).daysTo(QDate(1975, 1, today.day() == 3 ? 4 : 3));
  const QString first = QString(R"([{"cognome":"Rossi","nome":"Ada","badge":"R1","cell":"333","data_di_nascita":%1,"anni":46},)"
                                R"({"cognome":"Neri","nome":"Bo","badge":"N1","cell":"","data_di_nascita":%2,"anni":51}])")
                            .arg(sameDay)
                            .arg(other);
  const ipc::HWND h = AgendaWindow()->FWindow->handle();
  ipc::SendTextMessage(h, msg("EMAILDAAGENDA"), 1, first);
  ds::DataSet& t = *DM1->DSCompleanni;
  ASSERT_EQ(t.recordCount(), 2);
  EXPECT_EQ(t.fieldByName("APPUNT").asString(), "Rossi Ada");
  EXPECT_EQ(t.fieldByName("NOTE").asString(), "anni 46 cell. 333");
  EXPECT_EQ(t.fieldByName("PRIORITY").asInteger(), today.day() <= 28 ? 2 : 0);
  t.next();
  EXPECT_EQ(t.fieldByName("NOTE").asString(), "anni 51");
  EXPECT_TRUE(t.fieldByName("PRIORITY").isNull());
  EXPECT_EQ(t.fieldByName("ID").asInteger(), 1);
  // A second answer while the library is loaded shows the first list.
  ipc::SendTextMessage(h, msg("EMAILDAAGENDA"), 1, "[]");
  EXPECT_EQ(t.recordCount(), 2);
}

TEST(AgMessaggi, CommandsThatTalkToTheMainProgram) {
  OwnSession session;
  MainWindow main;
  AgBook b(twoAgendas(30), true);
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  book(b.file, "ROSSI", kMonday, "10:00", "Verdi", "B7", {}, 1);
  book(b.file, "BIANCHI", kMonday, "09:30", "Senza", "");
  b.reload();
  const auto act = [&](const char* n) { return w.Action(n); };
  // Rules C and R follow the cell.
  b.focus(2, 1);
  w.AggiornaComandi();
  for (const char* n : {"ActionCopy", "ActionCut", "ActionInfo", "ActionConsegnelaboratorioPaz", "ActionArrivato",
                        "ActionConfermato"})
    EXPECT_TRUE(act(n)->isEnabled()) << n;
  EXPECT_TRUE(act("ActionInfo")->isVisible());
  EXPECT_FALSE(act("ActionVerDataLab")->isVisible());
  b.focus(0, 1);
  w.AggiornaComandi();
  for (const char* n : {"ActionCopy", "ActionInfo", "ActionConsegnelaboratorioPaz", "ActionArrivato"})
    EXPECT_FALSE(act(n)->isEnabled()) << n;
  const qint64 day = QDate(1899, 12, 30).daysTo(b.view()->paramD1);

  // Patient information: the code on the clipboard, then posted.
  b.focus(2, 1);
  act("ActionInfo")->trigger();
  main.settle();
  ASSERT_EQ(main.got.size(), 1);
  EXPECT_EQ(main.got[0].msg, msg("DATIPAZIENTE"));
  EXPECT_EQ(main.got[0].wp, 0u);
  EXPECT_EQ(main.got[0].lp, qint64(w.FWindow->handle()));
  EXPECT_EQ(main.got[0].clipboard, "B7");
  // The patient's laboratory deliveries: sent with the code, the clipboard given back.
  main.got.clear();
  ipc::SetClipboardText("testo dell'utente");
  act("ActionConsegnelaboratorioPaz")->trigger();
  ASSERT_EQ(main.got.size(), 1);
  EXPECT_EQ(main.got[0].msg, msg("MsgElencoPrescrPaz"));
  EXPECT_EQ(qint64(main.got[0].wp), day);
  EXPECT_EQ(main.got[0].clipboard, "B7");
  EXPECT_EQ(ipc::ClipboardText(), "testo dell'utente");
  // Without a patient code: told, nothing sent.
  main.got.clear();
  b.focus(1, 2);
  act("ActionConsegnelaboratorioPaz")->trigger();
  EXPECT_EQ(b.prompter.texts().last(), "L'appuntamento non ha il codice di ricerca del paziente");
  EXPECT_TRUE(main.got.isEmpty());
  // All deliveries from the first shown day; a new patient.
  act("ActionConsegnelaboratorio")->trigger();
  act("ActionNewPaz")->trigger();
  act("ActionVerDataLab")->trigger();
  main.settle();
  ASSERT_EQ(main.got.size(), 3);
  EXPECT_EQ(main.got[0].msg, msg("MsgElencoPrescr"));
  EXPECT_EQ(qint64(main.got[0].wp), day);
  EXPECT_EQ(main.got[0].lp, 0);  // the side-by-side view has no notes panel
  EXPECT_EQ(main.got[1].msg, msg("NUOVOPAZIENTEDAAGENDA"));
  EXPECT_EQ(main.got[1].wp, quint64(w.FWindow->handle()));
  EXPECT_EQ(main.got[2].msg, msg("DATILABPAZIENTE"));
  // Back to the main program with the patient: two slots of 30 minutes.
  main.got.clear();
  b.focus(2, 1);
  act("ActionTorna")->trigger();
  ASSERT_EQ(main.got.size(), 1);
  EXPECT_EQ(main.got[0].code, 500u);
  const QString text = "Verdi\n60\n" + QLocale().toString(kMonday, QLocale::ShortFormat) + "\n10.00\nB7";
  EXPECT_EQ(main.got[0].text, text);
  EXPECT_EQ(main.got[0].cbData, quint32(text.size() + 2));
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.Timer1.property("Tag").toInt(), 1);
  // On an empty cell it only goes back.
  b.call(1, {}, "AB");
  b.reload();
  main.got.clear();
  b.focus(0, 1);
  act("ActionTorna")->trigger();
  EXPECT_TRUE(main.got.isEmpty());
  EXPECT_FALSE(w.isVisible());
  // The week view hands over its notes panel, the same window at every request.
  b.call(1, {}, "AB");
  act("ActionVisSett")->trigger();
  auto* week = qobject_cast<TAgSettForm*>(VistaCorrente.data());
  ASSERT_TRUE(week);
  main.got.clear();
  act("ActionConsegnelaboratorio")->trigger();
  act("ActionConsegnelaboratorio")->trigger();
  main.settle();
  ASSERT_EQ(main.got.size(), 2);
  EXPECT_EQ(main.got[0].msg, msg("MsgElencoPrescr"));
  EXPECT_EQ(qint64(main.got[0].wp), QDate(1899, 12, 30).daysTo(week->paramD1));
  ipc::Window* panel = ipc::LocalWindow(ipc::HWND(main.got[0].lp));
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->parent(), week->Panel3);
  EXPECT_EQ(main.got[1].lp, main.got[0].lp);
}

TEST(AgMessaggi, ReadOnlyAndNoMainProgram) {
  OwnSession session;
  AgBook b;
  b.call(1, {}, "AB", true, true);
  TQUOR_AGENDA& w = *AgendaWindow();
  book(b.file, "ROSSI", kMonday, "10:00", "Verdi", "B7");
  b.reload();
  b.focus(2, 1);
  w.AggiornaComandi();
  EXPECT_FALSE(w.Action("ActionNewPaz")->isEnabled());
  EXPECT_FALSE(w.Action("ActionCopy")->isEnabled());
  EXPECT_TRUE(w.Action("ActionArrivato")->isEnabled());
  for (const char* n : {"ActionTorna", "ActionTornaNoSelct", "ActionInfo"}) EXPECT_FALSE(w.Action(n)->isVisible()) << n;
  // An unknown or empty WM_COPYDATA is ignored.
  EXPECT_EQ(ipc::SendCopyData(w.FWindow->handle(), 0, 9999, "x"), 0);
  EXPECT_EQ(ipc::SendCopyData(w.FWindow->handle(), 0, 202), 0);
}

TEST(AgMessaggi, WaitingListRowFromThePatientSearch) {
  AgBook b;
  b.call(1, {}, "AB");
  const ipc::HWND h = AgendaWindow()->FWindow->handle();
  const auto rows = [&] {
    return scalar(b.file, "select list(APPUNT || '|' || coalesce(BADGE, ''), ';') from (select * from GEST_ATTESA order by ID)")
        .toString();
  };
  ipc::SendCopyDataText(h, 0, 202, "Verdi Anna");
  ipc::SendCopyDataText(h, 0, 202, "Neri Luca,N12,via Roma 1");
  ipc::SendCopyDataText(h, 0, 202, "Blu Ada,B3");
  EXPECT_EQ(rows(), "Verdi Anna|;Neri Luca|N12;Blu Ada|");
}

// The main program's window in a program of its own: it answers the patient search
// with a patient text to the requesting window and prints every WM_COPYDATA it gets
// ("peer:<code>,<cbData>,<text with CR and LF escaped>") until WM_CLOSE.
TEST(AgMessaggiPeer, MainProgramWindow) {
  if (qEnvironmentVariable("LM_AG_PEER") != "main") GTEST_SKIP() << "runs only as the peer of another test";
  QTextStream out(stdout);
  bool closed = false;
  ipc::Window* self = nullptr;
  ipc::Window window{"TLumetraeWnd", [&](ipc::HWND, ipc::UINT m, ipc::WPARAM wp, ipc::LPARAM lp) -> ipc::LRESULT {
                       if (m == ipc::WM_COPYDATA) {
                         const ipc::CopyDataRecord* c = ipc::CopyDataOf(lp);
                         QString text = c->text;
                         text.replace("\r", "\\r").replace("\n", "\\n");
                         out << "peer:" << c->code() << ',' << c->cbData << ',' << text << Qt::endl;
                       } else if (m == msg("CERCAPAZIENTENOM")) {
                         ipc::SendCopyDataText(ipc::HWND(wp), self->handle(), 202, "ROSSI MARIO,B12,0");
                       } else if (m == ipc::WM_CLOSE) {
                         closed = true;
                       }
                       return 1;
                     }};
  self = &window;
  lmtest::processEventsUntil([&] { return closed; }, 120000);
}

TEST(AgMessaggi, ExactPayloadsWithTheMainProgramInAnotherProgram) {
  OwnSession session;
  QProcess peer;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LM_AG_PEER", "main");
  env.insert("LM_IPC_DIR", session.dir.path());
  peer.setProcessEnvironment(env);
  peer.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=AgMessaggiPeer.MainProgramWindow"});
  ASSERT_TRUE(peer.waitForStarted(30000));
  QStringList got;
  const auto until = [&](const std::function<bool()>& done) {
    return lmtest::processEventsUntil(
        [&] {
          while (peer.canReadLine())
            if (const QString l = QString::fromUtf8(peer.readLine()).trimmed(); l.startsWith("peer:")) got << l.mid(5);
          return done();
        },
        60000);
  };
  ipc::HWND main = 0;
  ASSERT_TRUE(until([&] { return (main = ipc::FindWindow("TLumetraeWnd")) != 0; }));
  EXPECT_EQ(ipc::LocalWindow(main), nullptr);  // another program's window

  AgBook b(twoAgendas(30), true);
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  const QDate today = QDate::currentDate();
  book(b.file, "ROSSI", today, "10:00", "Verdi Anna", "B7", {}, 1);
  book(b.file, "BIANCHI", today, "11:30", "Neri Luca", "N5");
  b.view()->CurData = today;
  b.view()->Avanza(100);

  // The waiting list from the other program's patient search: its answer comes back to this window.
  const auto waiting = [&] {
    return scalar(b.file, "select list(APPUNT || '|' || coalesce(BADGE, ''), ';') from GEST_ATTESA").toString();
  };
  w.findChild<QAction*>("ActionAttesaRicerca")->trigger();
  EXPECT_TRUE(until([&] { return waiting() == "ROSSI MARIO|B12"; })) << waiting().toStdString();
  // The quick list asked by the main program, answered to its window.
  ipc::PostMessage(w.FWindow->handle(), msg("MsgListaPaz"), 0, ipc::LPARAM(main));
  ASSERT_TRUE(until([&] { return got.size() == 1; }));
  const QString list = "Verdi Anna=B7\r\nNeri Luca=N5\r\n";
  EXPECT_EQ(got[0], QString("700,%1,%2").arg(list.size() + 1).arg(QString(list).replace("\r\n", "\\r\\n")));
  // Back to the main program with the patient of 10.00: two slots of 30 minutes, one more zero.
  b.focus(2, 1);
  w.Action("ActionTorna")->trigger();
  ASSERT_TRUE(until([&] { return got.size() == 2; }));
  const QString patient = "Verdi Anna\n60\n" + QLocale().toString(today, QLocale::ShortFormat) + "\n10.00\nB7";
  EXPECT_EQ(got[1], QString("500,%1,%2").arg(patient.size() + 2).arg(QString(patient).replace("\n", "\\n")));
  ipc::PostMessage(main, ipc::WM_CLOSE, 0, 0);
  EXPECT_TRUE(until([&] { return peer.state() == QProcess::NotRunning; }));
}
