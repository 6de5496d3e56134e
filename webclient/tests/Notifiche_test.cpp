// The patients' traffic: retrieval into WEBMSG and the agenda databases, the library's
// notifications window (opened through the export, as the host opens it) and the
// conversation window, against the HTTPS fake.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "CommandWalk.h"
#include "CloudFixture.h"
#include "ControlImage.h"
#include "DbFixtures.h"
#include "FbDatabase.h"
#include "NotificheResources.h"
#include "ScriptedPrompter.h"
#include "WebClientCreaLog.h"
#include "WebClientModule.h"
#include "WebClientNotifiche.h"
#include "WebClientRecuperaNotifiche.h"
#include "WebClientiMessaggi.h"

using namespace cloudtest;

namespace {

// An agenda database with one agenda table and two appointments published on the cloud.
QString newAgenda(lmtest::TempDir& tmp, const QString& name) {
  // The cached file is only copied from; the appointments below go into the copy, so two agendas
  // in one test share no rows.
  const QString cached = lmtest::cachedDatabase(
      "cloud-agenda", "v1",
      [](db::Database& d) {
        d.executeImmediate("create table DOTT_ROSSI (DATA date, ORA time, APPUNT varchar(60), ID_WEB varchar(30), "
                           "OR_NOTIFICA timestamp, COD_NOTIFICA varchar(3))");
        d.executeImmediate("create table IMPOSTAZIONI (VISTA integer, IMPOSTAZIONI blob sub_type 1)");
      },
      3, 4096);
  // QFile::copy does not overwrite, so each call in a test needs a name of its own, as with
  // ag1.fdb and ag2.fdb.
  const QString path = tmp.file(name);
  QFile::copy(cached, path);
  // The copy takes over the permissions of its source, so owner write access is set before the
  // inserts need it.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  db::Database d;
  d.setDatabaseName(path);
  d.setParams({"user_name=SYSDBA", "password=x"});
  d.open();
  db::Transaction tr(&d);
  d.setDefaultTransaction(&tr);
  // COD_NOTIFICA and OR_NOTIFICA stay null here. A row that the retrieval leaves alone therefore
  // reads back from agendaRows() as "A2||".
  for (const char* id : {"A1", "A2"}) {
    db::Query q(&d, &tr);
    q.setSQL("insert into DOTT_ROSSI (DATA, ORA, ID_WEB) values ('2024-03-05', '10:00', :ID)");
    q.bind("ID", QString::fromLatin1(id));
    q.execute();
  }
  // Without the commit, the connections opened later by the retrieval and by agendaRows() would
  // not see the two rows.
  tr.commit();
  d.close();
  return path;
}

// Reads over a fresh connection, so it reports what was committed and not what some open
// transaction still holds. Each row becomes id|code|time, and a null time gives an empty last
// part.
QStringList agendaRows(const QString& path) {
  db::Database d;
  d.setDatabaseName(path);
  d.setParams({"user_name=SYSDBA", "password=x"});
  d.open();
  db::Transaction tr(&d);
  db::Query q(&d, &tr);
  q.setSQL("select ID_WEB, COD_NOTIFICA, OR_NOTIFICA from DOTT_ROSSI order by ID_WEB");
  q.execute();
  QStringList out;
  while (q.next())
    out << q.value(0).asString() + "|" + q.value(1).asString() + "|" +
               q.value(2).asDateTime().toString("yyyy-MM-dd hh:mm:ss");
  tr.commit();
  return out;
}

// Message 11 and the notification share their id, so only the pair of id and type tells them
// apart. Message 12 has an empty surname and an empty "modified", which makes the user name and
// the creation time take their places.
const char* const kTwoMessages = R"({"codice":0,
  "message":[
    {"Messaggio":{"id":11,"created":"2024-03-05 10:02:00","modified":"2024-03-05 11:30:00","testo":"Buongiorno<br>dottore","letto":true},
     "Paziente":{"id_web":"P1","username":"mrossi","cognome":"Rossi","nome":"Mario"}},
    {"Messaggio":{"id":12,"created":"2024-03-05 12:00:00","modified":"","testo":"Grazie","letto":false},
     "Paziente":{"id_web":"P2","username":"anna77","cognome":"","nome":"Anna"}}],
  "notifiche":[
    {"Messaggio":{"id":11,"created":"2024-03-05 10:02:00","modified":"2024-03-05 11:31:00","testo":"Letto","letto":true},
     "Paziente":{"id_web":"P1","username":"mrossi","cognome":"Rossi","nome":"Mario"}}]})";

// The helpers open the configuration database at configPath on connections of their own, so
// prepare() must have run first and they see only committed data.
class Notifiche : public CloudTest {
protected:
  // Ordering by TIPO after the id puts a message (0) before the notification (1) with the same id,
  // so the expected lists have a fixed order.
  QStringList inbox() {
    cfgtest::Conn c(configPath);
    return c.rows("select ID_WEBMSG, TIPO, PAZIENTE, LETTO, DATA, TESTO from WEBMSG order by ID_WEBMSG, TIPO");
  }
  QVariant lastSync() { return cfgtest::Conn(configPath).scalar("select MSG_LAST_SYNCO from WEBACCOUNT"); }
  // The value is pasted into the SQL text, so it must be a plain literal without quotes. There is
  // no where clause: the update relies on the single account row that prepare() inserts.
  void setLastSync(const QString& v) { cfgtest::Conn(configPath).exec("update WEBACCOUNT set MSG_LAST_SYNCO = '" + v + "'"); }
  // One moment fills CREATED, MODIFIED and DATA, and the row is stored as unread. The text of
  // `when` must have minutes but no seconds, or fromString() yields an invalid date.
  void addMsg(int id, int tipo, const QString& paz, const QString& idWeb, const QString& when) {
    cfgtest::Conn c(configPath);
    db::Query q(&c.db, &c.tr);
    q.setSQL("insert into WEBMSG (ID_WEBMSG, TIPO, CREATED, MODIFIED, DATA, TESTO, ID_WEB_PAZ, USERNAME, PAZIENTE, LETTO) "
             "values (:I, :T, :D, :D, :D, 'testo', :W, 'u', :P, 0)");
    q.bind("I", id);
    q.bind("T", tipo);
    q.bind("D", QDateTime::fromString(when, "yyyy-MM-dd hh:mm"));
    q.bind("W", idWeb);
    q.bind("P", paz);
    q.execute();
    // Makes the row visible to the window or retrieval under test, which reads through another
    // connection.
    c.tr.commitRetaining();
  }
  // Counts "newmsg" on the configuration database while fn runs.
  int events(const std::function<void()>& fn) {
    db::Database d;
    d.setDatabaseName(configPath);
    d.setSqlDialect(1);
    d.setParams({"user_name=SYSDBA", "password=x"});
    d.open();
    db::EventListener l(&d);
    int n = 0;
    // Adds the reported count and not 1 per alert, so several posts delivered together are still
    // all counted.
    QObject::connect(&l, &db::EventListener::eventAlert, [&n](const QString&, int count) { n += count; });
    l.registerEvents({"newmsg"});
    // Events arrive asynchronously, so both waits keep the event loop running: this one lets the
    // registration settle before fn starts, the later one gives a posted event time to arrive. A
    // result of 0 means that nothing came within that time.
    QTest::qWait(300);
    fn();
    QTest::qWait(700);
    // The handler writes to the local n, which is destroyed before the listener, so listening ends
    // before the function returns.
    l.unregisterEvents();
    return n;
  }
};

// --- retrieval

TEST_F(Notifiche, RetrievalStoresMessagesAndNotificationsOnceWithTheReferenceTime) {
  prepare();
  reply("/messaggios/index_da_data.json", kTwoMessages);
  bool ok = false;
  // The second of slack lets the stored moment lose its fraction and still pass the lower bound
  // checked further down.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  // Three rows are stored but one event is expected: it is posted per run, not per row.
  EXPECT_EQ(events([&] {
              TRecuperaNotifiche r;
              ok = r.AvviaRecupero(false);
              EXPECT_EQ(r.tyme_sync, 15);
            }),
            1);
  EXPECT_TRUE(ok);
  // The first run asks for today, the date alone.
  const auto sent = bodies("/messaggios/index_da_data.json");
  // An assertion that stops the test, because the lines below index the first request.
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].S("data_riferimento"), QDate::currentDate().toString("yyyy-MM-dd"));
  EXPECT_EQ(sent[0].S("user_studio"), "studio1");
  // Later modified: DATA; no surname: the user name; "<br>": two lines; the notification a row of its own.
  EXPECT_EQ(inbox(), (QStringList{"11|0|Mario Rossi|1|2024-03-05T11:30:00|Buongiorno\r\ndottore",
                                  "11|1|Mario Rossi|1|2024-03-05T11:31:00|Letto",
                                  "12|0|anna77|0|2024-03-05T12:00:00|Grazie"}));
  const QDateTime stored = lastSync().toDateTime();
  EXPECT_GE(stored, before);
  EXPECT_LE(stored, QDateTime::currentDateTime());

  // Asked again from the stored moment (with its time); the same rows stay once, no event.
  setLastSync("2024-03-05 14:07:09");
  // The same reply is served again, so all three pairs of id and type are already there and
  // nothing new is worth an event.
  EXPECT_EQ(events([&] { ok = TRecuperaNotifiche().AvviaRecupero(false); }), 0);
  EXPECT_TRUE(ok);
  // value(1) is the second request. Were it missing, value() would give a default object and the
  // comparison would fail without reading past the end.
  EXPECT_EQ(bodies("/messaggios/index_da_data.json").value(1).S("data_riferimento"), "2024-03-05 14:07:09");
  EXPECT_EQ(inbox().size(), 3);
}

// No case may write anything, so the cases share one database and need no clean-up in between. A
// leftover from one would show up in the next.
TEST_F(Notifiche, RetrievalEndingsWriteNothingWhenRefusedOrBroken) {
  prepare();
  setLastSync("2024-03-05 14:07:09");
  struct Case {
    const char* what;
    QByteArray reply;
    bool result;
  };
  // The refusal carries a message on purpose: with a "codice" other than 0 the content must be
  // ignored, not stored.
  const Case cases[] = {
      {"refusal", R"({"codice":10,"message":[{"Messaggio":{"id":1},"Paziente":{}}]})", false},
      {"no answer", "not json", false},
      // A row that cannot be read midway: the rows before it and the reference time go too.
      {"broken row",
       R"({"codice":0,"message":[{"Messaggio":{"id":1,"created":"2024-03-05 10:00"},"Paziente":{"id_web":"P"}},
                                  {"Messaggio":{"id":2,"created":"ieri"},"Paziente":{"id_web":"P"}}]})",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reply("/messaggios/index_da_data.json", c.reply);
    // Starts as true so that a false can only come from the call itself, either returned or
    // through the exception.
    bool ok = true;
    try {
      ok = TRecuperaNotifiche().AvviaRecupero(false);
    } catch (const std::exception&) {
      ok = false;  // the library's thread swallows it
    }
    EXPECT_EQ(ok, c.result);
    EXPECT_TRUE(inbox().isEmpty());
    // The reference time has to stay to the second: the next retrieval asks from it, and moving it
    // after a failure would skip the messages that were not stored.
    EXPECT_EQ(lastSync().toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
  }
  // Missing arrays: success, nothing stored, the time moves on.
  reply("/messaggios/index_da_data.json", R"({"codice":0})");
  EXPECT_TRUE(TRecuperaNotifiche().AvviaRecupero(false));
  EXPECT_GT(lastSync().toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
  // Forced: only the event, nothing asked.
  const int asked = cloud.requests("/messaggios/index_da_data.json").size();
  EXPECT_EQ(events([] { EXPECT_TRUE(TRecuperaNotifiche().AvviaRecupero(true)); }), 1);
  // Compared with the count taken just before, since the earlier cases have already sent requests
  // to this path.
  EXPECT_EQ(cloud.requests("/messaggios/index_da_data.json").size(), asked);
}

TEST_F(Notifiche, RowStoredByAnotherRunCountsAsStored) {
  prepare();
  // The stored text is "testo" while the cloud sends another one for message 11, so the last check
  // can tell a skipped row from an overwritten one.
  addMsg(11, 0, "Mario Rossi", "P1", "2024-03-05 10:02");
  reply("/messaggios/index_da_data.json", kTwoMessages);
  TRecuperaNotifiche r;
  // The other run's row is found by the pair: the message is skipped, its notification stored.
  EXPECT_TRUE(r.AvviaRecupero(false));
  // The row added above, the notification of message 11 and message 12.
  EXPECT_EQ(inbox().size(), 3);
  EXPECT_TRUE(inbox()[0].endsWith("|testo"));
}

TEST_F(Notifiche, AppointmentAnswersReachEveryAgendaDatabaseWithTheTable) {
  prepare();
  // The two agendas are reached by different ways: the first through config.ini, the second
  // through the encrypted WEB_AG list of the account.
  const QString main = newAgenda(tmp, "ag1.fdb");
  const QString extra = newAgenda(tmp, "ag2.fdb");
  settings::IniFile ini(bin + "/config.ini");
  ini.WriteString("Database Ag", "File", main);
  // The published list: the second agenda and one that will not open.
  {
    cfgtest::Conn c(configPath);
    db::Query q(&c.db, &c.tr);
    q.setSQL("update WEBACCOUNT set WEB_AG = :A");
    // The list holds one path per line, parted by CR LF, and is encrypted as a whole. The path
    // that does not exist must not make the run fail.
    q.bind("A", EncryptString(extra + "\r\n" + tmp.file("manca.fdb")).toLatin1());
    q.execute();
    c.tr.commitRetaining();
  }
  // The first entry names the table in lower case and must still match DOTT_ROSSI. The other three
  // have an unknown table, a name with SQL in it and an empty name; all point at A2, so an
  // untouched A2 shows that none of them took effect.
  reply("/messaggios/index_da_data.json", R"({"codice":0,"appuntamenti":[
     {"Agenda":{"tabella":"dott_rossi"},"Appuntamento":{"data_notifica":"2024-03-04 18:20:00","stato":"CON","id_web":"A1"}},
     {"Agenda":{"tabella":"NESSUNA"},"Appuntamento":{"data_notifica":"2024-03-04 18:20:00","stato":"ANN","id_web":"A2"}},
     {"Agenda":{"tabella":"DOTT_ROSSI; delete from DOTT_ROSSI"},"Appuntamento":{"data_notifica":"2024-03-04","stato":"ANN","id_web":"A2"}},
     {"Agenda":{"tabella":""},"Appuntamento":{"stato":"ANN","id_web":"A2"}}]})");
  bool ok = false;
  // Answers only: no event.
  EXPECT_EQ(events([&] { ok = TRecuperaNotifiche().AvviaRecupero(false); }), 0);
  EXPECT_TRUE(ok);
  for (const QString& f : {main, extra})
    EXPECT_EQ(agendaRows(f), (QStringList{"A1|CON|2024-03-04 18:20:00", "A2||"})) << f.toStdString();
}

// --- the library's notifications window

class NotificheWindow : public Notifiche {
protected:
  // Opens the window through the export and runs `drive` inside its modal loop.
  void open(const std::function<void(TNotificheDlg&)>& drive, int* notified = nullptr) {
    // FinestraNotifiche blocks until the dialog closes, so the work is queued first: the timer
    // fires inside the modal loop, when the dialog is the active modal widget. Calling `drive`
    // after the export would be too late.
    IWebClientCreaLog* ops = GetWebClientCreaLog();
    QTimer::singleShot(0, [&] {
      auto* w = qobject_cast<TNotificheDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(w, nullptr);
      // The rows are read as soon as `drive` starts, so the dataset must be open by then.
      ASSERT_TRUE(QTest::qWaitFor([&] { return w->IBNotifiche && w->IBNotifiche->active(); }, 3000));
      drive(*w);
      // If `drive` left the window open, it is closed here; otherwise the modal loop would go on
      // and open() would not return.
      if (w->isVisible()) w->reject();
    });
    ops->FinestraNotifiche(nullptr, obj(R"({"left":30,"top":40})"), [notified](QObject*) {
      if (notified) ++*notified;
    });
  }
};

TEST_F(NotificheWindow, ClearingDeletesByMessageAndType) {
  prepare();
  // Message 1 exists both as message and as notification. Deleting by id alone would take both
  // rows and fail the count of 3 below.
  addMsg(1, 0, "Mario Rossi", "P1", "2024-03-05 10:00");
  addMsg(1, 1, "Mario Rossi", "P1", "2024-03-05 10:05");
  addMsg(2, 0, "Anna Verdi", "P2", "2024-03-05 11:00");
  addMsg(3, 1, "Anna Verdi", "P2", "2024-03-05 12:00");
  int notified = 0;
  open(
      [&](TNotificheDlg& w) {
        EXPECT_EQ(w.pos(), QPoint(30, 40));
        EXPECT_FALSE(w.NoRows->isVisible());
        EXPECT_EQ(lmtest::ForeignTexts(&w).join("\n"), "");  // every text Italian, no column's name
        // Newest first; the first row's patient is the one answered.
        EXPECT_EQ(w.DBText1->text(), "Anna Verdi");
        EXPECT_EQ(w.DSNotifiche->index(0, notifiche::TWebMsgModel::ColData).data().toString(), "12:00");
        // "Letto" on the notification of message 1 leaves the message.
        w.DSNotifiche->setCurrentRow(2);
        // Newest first gives 12:00, 11:00, 10:05, 10:00, so row 2 is the 10:05 notification. The
        // type is checked before deleting, as a wrong row would make the later counts misleading.
        ASSERT_EQ(w.IBNotifiche->fieldByName("TIPO").asInteger(), 1);
        w.DeleteCurrent();
        EXPECT_EQ(inbox().size(), 3);
        // Removes the notification that is left, 3|1, and keeps both rows of type 0.
        w.Label3Click();
        EXPECT_EQ(inbox(), (QStringList{"1|0|Mario Rossi|0|2024-03-05T10:00:00|testo",
                                        "2|0|Anna Verdi|0|2024-03-05T11:00:00|testo"}));
        // Two deletions have run but the callback came once. The second call comes between here
        // and the return of open(), which makes the final count 2.
        EXPECT_EQ(notified, 1);
        EXPECT_TRUE(WebClientWindows().MostraRecuperoNotifiche());
        w.Label2Click();
      },
      &notified);
  EXPECT_TRUE(inbox().isEmpty());
  EXPECT_EQ(notified, 2);
  EXPECT_FALSE(WebClientWindows().MostraRecuperoNotifiche());
}

TEST_F(NotificheWindow, AnsweringQueuesToThePatientAndDeletesTheRow) {
  prepare();
  // Row 6 is newer and has no patient id, so it is the current one when the window opens; row 5 is
  // reached by selecting index 1.
  addMsg(5, 1, "Mario Rossi", "P1", "2024-03-05 10:00");
  addMsg(6, 0, "Anonimo", "", "2024-03-05 11:00");
  ui::ScriptedPrompter prompter;
  prompter.setAcknowledgeBoxes(true);
  open([&](TNotificheDlg& w) {
    EXPECT_EQ(w.id_web_paz, "");
    // An empty memo sends nothing; a row without patient is refused, the memo kept.
    w.Button1Click();
    w.MemoMess->setPlainText("Va bene\nalle 9");
    w.Button1Click();
    // One text after two clicks: the click with the empty memo showed no box.
    EXPECT_EQ(prompter.texts(), QStringList{"Messaggio non consentito"});
    EXPECT_EQ(w.MemoMess->toPlainText(), "Va bene\nalle 9");
    EXPECT_TRUE(queueRows("TIPO_LOG").isEmpty());
    // The notification row of patient P1: answered and gone.
    w.DSNotifiche->setCurrentRow(1);
    EXPECT_EQ(w.id_web_paz, "P1");
    w.CBNotifica->setChecked(true);
    w.Button1Click();
    EXPECT_TRUE(w.MemoMess->toPlainText().isEmpty());
    EXPECT_FALSE(w.CBNotifica->isChecked());
  });
  // The line break of the memo is queued as "<br>", and LOGIN_PAZIENTE holds the patient's web id,
  // not a user name.
  EXPECT_EQ(queueRows("TIPO_LOG, CAMPO_MEMO, LOGIN_PAZIENTE, AUTOID"), QStringList{"5|Va bene<br>alle 9|P1|1"});
  EXPECT_EQ(inbox(), QStringList{"6|0|Anonimo|0|2024-03-05T11:00:00|testo"});
}

TEST_F(NotificheWindow, EmptyInboxSaysSo) {
  prepare();
  open([&](TNotificheDlg& w) {
    EXPECT_TRUE(w.NoRows->isVisible());
    EXPECT_EQ(w.NoRows->text(), "<Nessuna notifica>");
    w.Button1Click();  // no row, no memo: nothing
  });
  EXPECT_TRUE(queueRows("TIPO_LOG").isEmpty());
}

// --- the conversation

TEST_F(Notifiche, WindowsArePlacedOnTheScreen) {
  // A plain widget is enough here, so prepare() is not called and neither database nor cloud is
  // started.
  QWidget w;
  w.resize(400, 300);
  struct Case {
    const char* str;
    QPoint at;
  };
  // With a width of 400 on a screen of 1024, left 900 would end at 1300, so the window is moved
  // back to 614 and ends at 1014. A coordinate of 0 counts as not given and keeps the old value, 3
  // or 7.
  for (const Case& c : {Case{R"({"left":900,"top":50})", {614, 50}}, Case{R"({"left":100,"top":0})", {100, 7}},
                        Case{R"({"left":0,"top":0})", {3, 7}}}) {
    // Reset on each pass, so that a kept coordinate can be told from one left by the case before.
    w.move(3, 7);
    notifiche::PlaceWindow(&w, obj(c.str), 1024);
    EXPECT_EQ(w.pos(), c.at) << c.str;
  }
}

TEST_F(Notifiche, ConversationLoadsReusesSendsAndCloses) {
  prepare();
  route("/messaggios/index_paziente.json", [](const lmtest::FakeRequest&, const json::Object& body) {
    // One route serves both patients and picks the reply by the id in the request.
    const bool first = body.S("id_web_paz") == "P1";
    return lmtest::FakeReply::json(
        first ? QByteArray(R"({"codice":0,"dati":[
          {"inviato_da_paziente":true,"testo":"Ho male<br>al dente","created":"2024-03-05 10:00:00","letto":false,"id":1},
          {"inviato_da_paziente":false,"testo":"Venga domani","created":"2024-03-05 10:30:00","letto":true,
           "modified":"2024-03-05 11:00:00","richiedi_notifica_lettura":true,"id":2}]})")
              : QByteArray(R"({"codice":0,"dati":[{"inviato_da_paziente":true,"testo":"Salve","created":"2024-03-06 09:00:00","id":3}]})"));
  });
  IWebClientCreaLog* ops = GetWebClientCreaLog();
  ops->ConversazionePaziente(nullptr, obj(R"({"left":20,"top":30,"id_web_paz":"P1"})"));
  // The QPointer turns null when the window is deleted, which is how the end of the test sees that
  // it closed.
  QPointer<TMessaggiDlg> w = TMessaggiDlg::Current();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(w->isModal());
  // The call returns before the data is there. The row count alone might be reached while the load
  // is still running, so both conditions are awaited.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->DsMess->rowCount() == 2 && !w->Loading(); }, 5000));
  EXPECT_EQ(w->pos(), QPoint(20, 30));
  // The last row current; the patient's text on the patient's side.
  EXPECT_EQ(w->kbmMess.recNo(), 2);
  const QModelIndex patient = w->DsMess->index(0, TMessaggiModel::ColTesto);
  EXPECT_EQ(patient.data().toString(), "Ho male\nal dente");
  EXPECT_TRUE(patient.data(notifiche::TMemoCellDelegate::PatientRole).toBool());
  EXPECT_FALSE(w->DsMess->index(1, TMessaggiModel::ColTesto).data(notifiche::TMemoCellDelegate::PatientRole).toBool());
  EXPECT_FALSE(w->DsMess->index(1, TMessaggiModel::ColNotifica).data(Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_EQ(w->DsMess->index(1, TMessaggiModel::ColCreated).data(Qt::ToolTipRole).toString().count('\n'), 1);
  // Nothing of the load was queued back.
  EXPECT_TRUE(queueRows("TIPO_LOG").isEmpty());
  // As drawn: the patient's message right-aligned on its colour, the practice's on the left.
  {
    // A fixed size, fitted row heights and no selection keep the picture repeatable; a highlighted
    // row would differ from the control image.
    QTableView* grid = w->cxGridDBTableView3;
    grid->resize(420, 150);
    grid->resizeRowsToContents();
    grid->clearSelection();
    QImage drawn(grid->size(), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is filled before drawing.
    drawn.fill(Qt::white);
    grid->render(&drawn);
    lmtest::ExpectMatchesControl(drawn, "webclient/tests/images/conversation.png", 0.01, 32);
  }

  // An empty memo adds nothing; a message with a read notification asked keeps the box ticked.
  w->Button1Click();
  EXPECT_EQ(w->DsMess->rowCount(), 2);
  w->MemoMess->setPlainText("A domani");
  w->CBNotifica->setChecked(true);
  w->Button1Click();
  EXPECT_EQ(w->DsMess->rowCount(), 3);
  EXPECT_TRUE(w->CBNotifica->isChecked());
  EXPECT_TRUE(w->MemoMess->toPlainText().isEmpty());
  // The account was prepared with tipoInvio 1, so the message stays in the queue and can be read
  // here.
  EXPECT_EQ(queueRows("TIPO_LOG, CAMPO_MEMO, LOGIN_PAZIENTE, AUTOID"), QStringList{"5|A domani|P1|1"});

  // A second patient: the same window, in its place.
  w->move(200, 210);
  // The position in the JSON is used only when the window is created: 500, 500 is ignored and the
  // window stays where it was moved.
  ops->ConversazionePaziente(nullptr, obj(R"({"left":500,"top":500,"id_web_paz":"P2"})"));
  EXPECT_EQ(TMessaggiDlg::Current(), w.data());
  // The grid still had three rows from P1, so a count of 1 can only be the new patient's
  // conversation.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Loading() && w->DsMess->rowCount() == 1; }, 5000));
  EXPECT_EQ(w->pos(), QPoint(200, 210));

  // Without JSON it closes; a new call makes a new window.
  ops->ConversazionePaziente(nullptr, json::Object());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, 3000));
  EXPECT_EQ(TMessaggiDlg::Current(), nullptr);
}

}  // namespace
