// The rules of the agenda datasets through TDM1: stamps and the cloud hand-over
// only after the database took the change, the operator check across agendas
// and databases, reserved appointments deleted on two databases, the update-error
// question, the configuration password in both forms.
#include <QFile>

#include "AgendaFixtures.h"
#include "PasswordHash.h"

using namespace agtest;

namespace {

using Book = DmBook;

// Agendas Rossi and Bianchi (30 minutes) of a fresh database.
std::unique_ptr<Book> open(bool cloud, const QString& text = twoAgendas()) { return openDm(text, cloud); }

// Leaves the row in insert state without posting it, so each test decides what posts it. The tempo
// value counts extra slots: in these 30-minute agendas 0 fills one slot, and 1 makes an
// appointment at 10:00 last until 11:00.
void book(ds::DataSet& d, const QDate& day, const QTime& t, const QString& who, const QString& op = "AB",
          int tempo = 0) {
  d.append();
  d.fieldByName("DATA").setAsDate(day);
  d.fieldByName("ORA").setAsTime(t);
  d.fieldByName("APPUNT").setAsString(who);
  d.fieldByName("OP").setAsString(op);
  d.fieldByName("TEMPO").setAsInteger(tempo);
}

// The SQL literals in the tests below spell this same day as '2026-12-14', so the two have to
// change together.
const QDate kDay(2026, 12, 14);

// Limits the agenda's own dataset to kDay by giving both ends of the range the same date. The
// parameters are set before open(); a dataset that is already active is returned without being
// reopened. The reference points into listAg, so it is valid only while the data module lives.
ds::SqlDataSet& opened(TDM1& dm, int agenda) {
  ds::SqlDataSet& d = *dm.listAg[size_t(agenda)].dataset;
  d.setParam("D1", kDay);
  d.setParam("D2", kDay);
  if (!d.active()) d.open();
  return d;
}

}  // namespace

TEST(DM1Rules, TheCloudHearsOnlyOfCommittedChanges) {
  auto b = open(true);
  TDM1& dm = *b->dm;
  ds::SqlDataSet& a = opened(dm, 0);
  dm.CurFocusedAbsAg = 0;
  dm.curFocusedColumnTag = 3;

  book(a, kDay, QTime(10, 0), "Verdi Anna");
  ASSERT_TRUE(dm.PostAppuntamento(a));
  ASSERT_EQ(b->sent.size(), 1);
  // A new appointment has no earlier memo, so oldMemo is unset. This differs from the later edit
  // of the memo, where oldMemo is set and holds the empty text that stood there before.
  EXPECT_FALSE(b->sent[0].oldMemo.has_value());
  EXPECT_EQ(b->sent[0].row.value("APPUNT").toString(), "Verdi Anna");
  EXPECT_EQ(b->sent[0].tbName, "ROSSI");
  EXPECT_EQ(b->sent[0].agName, "Rossi");
  EXPECT_EQ(b->sent[0].recCol, 3);

  a.edit();  // posted unchanged: nothing goes out
  ASSERT_TRUE(dm.PostAppuntamento(a));
  EXPECT_EQ(b->sent.size(), 1);
  a.edit();  // only the memo
  a.fieldByName("NOTE").setAsString("portare lastre");
  ASSERT_TRUE(dm.PostAppuntamento(a));
  ASSERT_EQ(b->sent.size(), 2);
  EXPECT_EQ(b->sent[1].oldMemo, QString(""));

  // Another workstation took the slot: refused, nothing handed over, the row stays.
  {
    // A second data module on the same database plays the other workstation. Its cloud switches
    // are on and it has its own list, so an empty sent2 shows that the refusal stopped the
    // hand-over, not that a link was missing.
    TDM1 ws2;
    ws2.recDbOpen = dm.recDbOpen;
    ws2.isAreaOnLine = ws2.strSincroWebApp = true;
    QList<TAppCloud> sent2;
    ws2.cloudHandOver = [&](const TAppCloud& x) { sent2 << x; };
    ASSERT_TRUE(ws2.ApriDatabaseAgenda());
    // The test owns this dataset. It is declared after ws2 and is therefore destroyed before it.
    std::unique_ptr<ds::SqlDataSet> d2(ws2.CreaDataSetAgenda("Rossi", "ROSSI", 0));
    d2->setParam("D1", kDay);
    d2->setParam("D2", kDay);
    d2->open();
    book(*d2, kDay, QTime(10, 0), "Neri Luca");
    b->prompter.answer(ui::Button::Yes);
    EXPECT_FALSE(ws2.PostAppuntamento(*d2));
    EXPECT_TRUE(sent2.isEmpty());
    // The refused appointment is still being inserted, so it could be moved to another time. The
    // test drops it with cancel() instead.
    EXPECT_EQ(d2->state(), ds::State::Insert);
    d2->cancel();
  }

  // The third hand-over, after the insert and the memo edit. It carries the values the row had
  // before the deletion, which is why the name can still be checked once the table is empty.
  a.remove();
  ASSERT_EQ(b->sent.size(), 3);
  EXPECT_EQ(b->sent[2].del, 1);
  EXPECT_EQ(b->sent[2].row.value("APPUNT").toString(), "Verdi Anna");
  EXPECT_EQ(scalar(b->file, "select count(*) from ROSSI").toInt(), 0);
}

TEST(DM1Rules, WithoutTheCloudLinkNothingIsHandedOver) {
  auto b = open(false);
  ds::SqlDataSet& a = opened(*b->dm, 0);
  book(a, kDay, QTime(9, 0), "Verdi Anna");
  ASSERT_TRUE(b->dm->PostAppuntamento(a));
  a.remove();
  EXPECT_TRUE(b->sent.isEmpty());
  // Without the link the dataset has no beforeDelete handler at all, so the deletion above had
  // nothing to run through it.
  EXPECT_FALSE(bool(a.beforeDelete));
}

TEST(DM1Rules, OperatorCheckTakesTheSpansOfBothAppointments) {
  auto b = open(false);
  TDM1& dm = *b->dm;
  ds::SqlDataSet& rossi = opened(dm, 0);
  book(rossi, kDay, QTime(10, 0), "Verdi Anna", "AB", 1);  // 10.00 to 11.00
  ASSERT_TRUE(dm.PostAppuntamento(rossi));

  // The booked span is 10:00 to 11:00 with its end excluded. A request at 9:30 with tempo 1 runs
  // to 10:30 and collides; with tempo 0 it ends at 10:00 and only touches, so it is free, as is
  // one starting at 11:00. Another operator at the same time is free too.
  const struct {
    QTime t;
    const char* op;
    const char* file;
    int tempo;
    bool free;
  } cases[] = {
      {QTime(10, 0), "AB", "BIANCHI", 0, false}, {QTime(10, 30), "AB", "BIANCHI", 0, false},
      {QTime(9, 30), "AB", "BIANCHI", 1, false}, {QTime(9, 30), "AB", "BIANCHI", 0, true},
      {QTime(11, 0), "AB", "BIANCHI", 0, true},  {QTime(10, 0), "CD", "BIANCHI", 0, true},
      {QTime(10, 0), "AB", "ROSSI", 0, true},  // its own agenda is not looked at
  };
  for (const auto& c : cases) {
    // Emptied for each case, so that the count and texts()[0] belong to this check alone.
    b->prompter.clear();
    EXPECT_EQ(dm.VerificaImpegniOP(kDay, c.t, c.op, c.file, c.tempo, true), c.free)
        << c.t.toString().toStdString() << " " << c.op << " " << c.file;
    EXPECT_EQ(b->prompter.texts().size(), c.free ? 0 : 1);
    if (!c.free)
      EXPECT_EQ(b->prompter.texts()[0],
                "Attenzione. L'operatore ha un'altro impegno nell'agenda Rossi allo stesso orario.");
  }
  b->prompter.clear();
  // With the last argument false the same conflict is still found and returned, but no message is
  // shown.
  EXPECT_FALSE(dm.VerificaImpegniOP(kDay, QTime(10, 30), "AB", "BIANCHI", 0, false));
  EXPECT_TRUE(b->prompter.texts().isEmpty());

  // An agenda of a second database is looked at on that database.
  const QString second = newAgendaDb();
  // The second database uses the table name BIANCHI for its agenda Verdi, while on the first
  // database that table belongs to the agenda Bianchi. Checks across databases therefore meet the
  // same table name twice.
  writeSettings(second, settingsText({"[Agenda]", "Verdi=BIANCHI"}));
  exec(second, {"insert into BIANCHI (DATA, ORA, APPUNT, OP, TEMPO) values ('2026-12-14', '15:00', 'Gialli', 'AB', 0)"});
  // The connection values are set first; AggiungiDatabase then opens that database and adds its
  // agendas to the lists.
  dm.SetParamDatabase(0, false, false, second, "", user(), password(), "", "");
  dm.AggiungiDatabase();
  // The two agendas of the first database plus Verdi make three, all counted in a single group.
  ASSERT_EQ(dm.listAg.size(), 3u);
  EXPECT_EQ(dm.listNumAg, QStringList({"3"}));
  dm.dxOrari.last();
  // The added agenda is the last row of dxOrari, and GDB 1 ties it to the second database.
  EXPECT_EQ(dm.dxOrari.fieldByName("GDB").asInteger(), 1);
  EXPECT_EQ(dm.dxOrari.fieldByName("Intervallo").asInteger(), 30);
  EXPECT_FALSE(dm.VerificaImpegniOP(kDay, QTime(15, 0), "AB", "ROSSI", 0, true));
  EXPECT_EQ(b->prompter.texts().last(),
            "Attenzione. L'operatore ha un'altro impegno nell'agenda Verdi allo stesso orario.");
  // The agenda to leave out is matched by table name. Asking for BIANCHI also leaves out Verdi,
  // which uses a table of that name on the second database, so its 15:00 appointment does not
  // count.
  EXPECT_TRUE(dm.VerificaImpegniOP(kDay, QTime(15, 0), "AB", "BIANCHI", 0, true));
}

TEST(DM1Rules, ReservedAppointmentsAreDeletedOnTheirOwnDatabase) {
  auto b = open(true, settingsText({"[Agenda]", "Rossi=ROSSI"}));
  TDM1& dm = *b->dm;
  const QString second = newAgendaDb();
  writeSettings(second, settingsText({"[Agenda]", "Verdi=BIANCHI"}));
  // P = 1 marks a reserved appointment, so a, b and d qualify and c does not. Both databases
  // receive the same four rows and differ only in which table is an agenda, so a deletion on the
  // wrong database would show in the counts.
  const QStringList rows{
      "insert into ROSSI (DATA, ORA, APPUNT, P, ID_WEB) values ('2026-12-14', '09:00', 'a', 1, 'w1')",
      "insert into ROSSI (DATA, ORA, APPUNT, P) values ('2026-12-14', '09:30', 'b', 1)",
      "insert into ROSSI (DATA, ORA, APPUNT, P) values ('2026-12-14', '10:00', 'c', 0)",
      "insert into BIANCHI (DATA, ORA, APPUNT, P) values ('2026-12-14', '09:00', 'd', 1)"};
  exec(b->file, rows);
  exec(second, rows);
  dm.SetParamDatabase(0, false, false, second, "", user(), password(), "", "");
  dm.AggiungiDatabase();
  dm.CancellaProtetti();
  // First database: ROSSI is an agenda, its BIANCHI is not.
  EXPECT_EQ(scalar(b->file, "select list(APPUNT) from ROSSI").toString(), "c");
  EXPECT_EQ(scalar(b->file, "select count(*) from BIANCHI").toInt(), 1);
  // Second database: BIANCHI is the agenda, its ROSSI is not.
  EXPECT_EQ(scalar(second, "select count(*) from BIANCHI").toInt(), 0);
  EXPECT_EQ(scalar(second, "select count(*) from ROSSI").toInt(), 3);
  // The cloud is told of the deleted row it knows.
  ASSERT_EQ(b->sent.size(), 1);
  // Three rows go in all: a and b on the first database, d on the second. Only a carries an
  // ID_WEB, so there is a single hand-over.
  EXPECT_EQ(b->sent[0].del, 1);
  EXPECT_EQ(b->sent[0].row.value("ID_WEB").toString(), "w1");
  EXPECT_EQ(b->sent[0].tbName, "ROSSI");
}

TEST(DM1Rules, UpdateErrorQuestion) {
  auto b = open(false);
  ds::SqlDataSet& a = opened(*b->dm, 0);
  book(a, kDay, QTime(9, 0), "Verdi Anna");
  ASSERT_TRUE(b->dm->PostAppuntamento(a));
  const lm::Error e("conflitto");
  // The answers are used in order: Yes goes to the Delete question and gives Skip, Cancel goes to
  // the Modify question and gives Abort.
  b->prompter.answer(ui::Button::Yes).answer(ui::Button::Cancel);
  EXPECT_EQ(b->dm->EditUpdateError(a, e, TDM1::TUpdateKind::Delete), TDM1::TUpdateAction::Skip);
  EXPECT_EQ(b->dm->EditUpdateError(a, e, TDM1::TUpdateKind::Modify), TDM1::TUpdateAction::Abort);
  // The question starts with the text of the error and names the row by its DATA field, written
  // day first.
  EXPECT_EQ(b->prompter.texts()[0], "conflitto.\r\nAnnulla la variazione a DATA 14/12/2026 e continua l'aggiornamento?");
}

TEST(DM1Rules, ConfigurationPasswordOldAndNewForm) {
  ProgramFolder folder;
  const QString hash = FilePasswordHash("Segreta");
  // Without the key, or with "0", access is granted and nothing is asked. With "1" the typed text
  // must match exactly, including case. Once the hash key is present it alone decides: typing the
  // text stored under "Pwd" is then refused.
  const struct {
    const char* protect;  // nullptr: no key
    const char* pwd;
    bool hashed;
    const char* typed;  // nullptr: cancelled
    bool granted;
    bool refusedMessage;
  } cases[] = {
      {nullptr, "Segreta", false, nullptr, true, false}, {"0", "Segreta", false, nullptr, true, false},
      {"1", "Segreta", false, "Segreta", true, false},   {"1", "Segreta", false, "segreta", false, true},
      {"1", "Segreta", false, nullptr, false, false},    {"1", "masterkey", true, "Segreta", true, false},
      {"1", "masterkey", true, "segreta", false, true},  {"1", "masterkey", true, "masterkey", false, true},
  };
  for (const auto& c : cases) {
    // Removed first, so that no key written for the previous case is left over.
    QFile::remove(folder.file("config.ini"));
    {
      // The enclosing block ends the life of the settings object before the file is read back.
      auto ini = folder.config();
      if (c.protect) ini.WriteString("Database", "Pwd Protect", c.protect);
      ini.WriteString("Database", "Pwd", c.pwd);
      if (c.hashed) ini.WriteString("Database", "Pwd Protect Hash", hash);
    }
    QFile f(folder.file("config.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    ui::ScriptedPrompter p;
    p.setAcknowledgeBoxes(true);
    // The reply is queued before the module asks. In the cases without a question it simply stays
    // unused.
    if (c.typed)
      p.answerText(c.typed);
    else
      p.cancel();
    TDM1 dm;
    EXPECT_EQ(dm.EseguiConfig(), c.granted) << (c.typed ? c.typed : "annulla");
    const bool asked = c.protect && QString(c.protect) == "1";
    // Both the password question and the refusal box are counted: a wrong password gives 2, a
    // cancelled question 1, and an unprotected configuration 0.
    EXPECT_EQ(p.asked().size(), (asked ? 1 : 0) + (c.refusedMessage ? 1 : 0));
    if (asked) {
      EXPECT_EQ(p.asked()[0].caption, "Introdurre la password");
      EXPECT_EQ(p.asked()[0].text, "Password configurazione");
    }
    if (c.refusedMessage) EXPECT_EQ(p.texts().last(), "Password errata");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);  // never rewritten
    f.close();
  }
}
