// The registers gateway on real databases: the sterilisation register over three data
// files (one unreadable), cycles and their assignment, receipt numbers (also from two
// processes on the loopback server), the procedures' exchange file, the laboratory week
// and the due reminders read by TRicThread on an attachment of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <set>

#include "../../../dbcheck/tests/ConfigFixtures.h"
#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "ConfigSchema.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "SqlDataSet.h"
#include "TestSupport.h"
#include "registers/Registers.h"
#include "registers/RicThread.h"

using namespace registers;

namespace {

// Runs the registers code on real Firebird databases and checks what is left in them. The
// Registers fixture prepares two readable patient files and one broken one, all closed, while the
// Config fixture opens a new configuration database for each test. Results are read back in a new
// transaction or through a second attachment, so a change counts only once it is committed. The
// test of receipt numbers starts this same executable twice more as competing processes, with an
// environment variable telling each run which part to play.
std::unique_ptr<db::Database> openConfig(const QString& path) {
  auto d = std::make_unique<db::Database>();
  d->setDatabaseName(path);
  d->setSqlDialect(1);
  d->setParams({"user_name=SYSDBA", "password=x"});
  d->open();
  return d;
}

// Holds three statements, the last one split over two literals. SetUp in the Registers fixture
// depends on that count when it swaps entries 3 and 4.
const QStringList kPatients = {
    "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
    "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (13, 'BIANCHI', 'ANNA', 'B13', 0)",
    "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA) values "
    "(12, 1, 1, '0', 1, '2024-03-01')",
};

// The three single arg calls fill %1 to %3, then the last call fills %4 to %7 in one pass in
// argument order. The state is therefore %5, although it stands after %6 and %7 in the statement;
// keep numbers and arguments in step when adding a column.
QString cycle(int paz, int cart, int id, const char* when, const char* stato = "1", const char* freq = "0",
              const char* ogg = "1") {
  return QString("insert into STERILIZZAZIONI (CODICE_CLIENTE, NUMERO_CARTELLA, ID_STERILIZZAZIONE, DATA, CODICE, "
                 "FREQUENZA, OGGETTO, ID_AUTOCLAVE, PROGR_AUTOCLAVE, OP, STATO_CICLO, ESITO_TEST, LOTTO_CARTINE) values "
                 "(%1, %2, %3, '%4', 'KIT', '%6', '%7', '1', '41', 'AB', '%5', '2', 'L1')")
      .arg(paz).arg(cart).arg(id).arg(when, stato, freq, ogg);
}

class Registers : public ::testing::Test {
protected:
  // Owns the databases. The entries in files only borrow raw pointers to them, which stay valid
  // while this vector grows because each database sits behind its own unique_ptr.
  std::vector<std::unique_ptr<db::Database>> dbs;
  std::vector<TDataFile> files;
  lmtest::TempDir tmp;

  void SetUp() override {
    QStringList one = kPatients;
    // The dates sit on both sides of May 2024: 3 May 09:30 and 31 May 18:00 are inside, 1 June
    // 00:00 and 30 April 23:59 just outside. Cycle 2 also carries state 9 and object 2, codes that
    // have no text.
    one << cycle(12, 1, 1, "2024-05-03 09:30") << cycle(0, 0, 2, "2024-05-31 18:00", "9", "4", "2")
        << cycle(12, 1, 3, "2024-06-01 00:00") << cycle(0, 0, 4, "2024-04-30 23:59");
    QStringList two = kPatients;
    two << cycle(13, 0, 7, "2024-05-10 10:00", "3");
    two << "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA) values "
           "(13, 0, 1, '0', 1, '2024-03-01')";
    // After the three shared statements the cycle is entry 3 and the folder it belongs to entry 4.
    // The swap inserts the folder before its cycle.
    std::swap(two[3], two[4]);
    for (const QStringList& rows : {one, two}) {
      // Patient 0 with folder 0 is the home of unassigned cycles, so these rows go in ahead of the
      // cycles keyed 0, 0. The matching clause makes the statements work whether or not the new
      // file already has them.
      QStringList all = {"update or insert into ANAGRAFICA (CODICE_CLIENTE, CLI_FOR) values (0, -1) matching (CODICE_CLIENTE)",
                         "update or insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, DISATTIVA) values (0, 0, '0') "
      "matching (CODICE_CLIENTE, NUMERO_CARTELLA)"};
      // Setting the generator to 100 keeps new cycles clear of the fixed numbers 1 to 7: the next
      // one is 101.
      dbs.push_back(pattest::open(pattest::newFileWith(all + rows, {{"ID_STERILIZZAZIONE_GEN", 100}})));
      files.push_back({dbs.back().get(), dbs.back()->databaseName()});
    }
    // the third file cannot be read
    const QString broken = tmp.file("rotto.gdb");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a database");
    f.close();
    // This database is set up but not opened here, since opening it is bound to fail. The failure
    // has to happen inside the code under test.
    auto d = std::make_unique<db::Database>();
    d->setDatabaseName(broken);
    d->setSqlDialect(1);
    d->setParams({"user_name=SYSDBA", "password=x"});
    dbs.push_back(std::move(d));
    files.push_back({dbs.back().get(), "rotto.gdb"});
    for (auto& d : dbs)
      if (d->connected()) d->close();  // the register opens each as it reads it
  }
  // Collects one column in the list's current order, so an index set beforehand decides the
  // sequence. The cursor is left at the end.
  QStringList listed(ds::MemDataSet& list, const char* field) {
    QStringList out;
    for (list.first(); !list.eof(); list.next()) out << list.fieldByName(field).asString();
    return out;
  }
};

TEST_F(Registers, RegisterReadsChosenFilesAndNamesThoseLeftOut) {
  ds::MemDataSet list;
  DefineRegisterFields(list);
  // An empty choice reads every file. A choice holds indexes from 0, so the {1} used further down
  // picks the file that nFile shows as 2.
  const TRunResult r = LeggiRegistro(list, files, {}, QDate(2024, 5, 1), QDate(2024, 5, 31));
  // Rows come in file by file; sorting by date puts file 2's cycle of 10 May between the two
  // cycles of file 1.
  list.setIndexFieldNames("Data");
  // the whole end day counts; the day before the start and the day after the end do not
  EXPECT_EQ(listed(list, "ID_STERILIZZAZIONE"), QStringList({"1", "7", "2"}));
  EXPECT_EQ(listed(list, "nFile"), QStringList({"1", "2", "1"}));
  EXPECT_EQ(listed(list, "PAZIENTE"), QStringList({"ROSSI MARIO", "BIANCHI ANNA", ""}));  // patient 0: no name
  EXPECT_EQ(listed(list, "STATO_CICLO"), QStringList({"Eseguito", "Fallito", ""}));
  EXPECT_EQ(listed(list, "ESITO_TEST"), QStringList({"Negativo", "Negativo", "Negativo"}));
  EXPECT_EQ(listed(list, "LKFrequenza"), QStringList({"Per ciclo", "Per ciclo", "Trimestrale"}));
  EXPECT_EQ(listed(list, "LKOggetto"), QStringList({"Materiale", "Materiale", ""}));
  // recCont numbers the rows as they are read, across files: file 1 gives 0 and 1, file 2 gives 2.
  // Sorted by date they appear as 0, 2, 1.
  EXPECT_EQ(listed(list, "recCont"), QStringList({"0", "2", "1"}));
  // One unreadable file does not stop the others from being listed. It is reported by its position
  // counted from 1 and its name.
  ASSERT_EQ(r.leftOut, QStringList({"3 - rotto.gdb"}));
  EXPECT_TRUE(r.LeftOutMessage().contains("3 - rotto.gdb"));
  EXPECT_FALSE(dbs[0]->connected());  // given back as found

  // only file 2 ticked
  list.emptyTable();
  // The broken file is not among those chosen, so it is not reported as left out either.
  EXPECT_TRUE(LeggiRegistro(list, files, {1}, QDate(2024, 5, 1), QDate(2024, 5, 31)).leftOut.isEmpty());
  EXPECT_EQ(listed(list, "ID_STERILIZZAZIONE"), QStringList({"7"}));
}

TEST(RegistersPlaceholder, MadeOnceWhenMissing) {
  auto d = pattest::open(pattest::newFile());
  d->close();
  // The database is handed over closed, and the second call has to find the row of the first
  // instead of adding another.
  EnsurePlaceholderFolder(*d);
  EnsurePlaceholderFolder(*d);
  d->open();
  EXPECT_EQ(pattest::rows(d.get(), "select count(*) from CARTELLE where CODICE_CLIENTE = 0 and NUMERO_CARTELLA = 0"),
            QStringList({"1"}));
}

TEST_F(Registers, CyclesAreAddedAssignedAndUnassigned) {
  db::Database& file = *dbs[0];
  file.open();
  db::Transaction tr(&file);
  // With true the dataset is selected by a single ID; with false, as used below for the folder, by
  // patient and folder number.
  auto one = MakeCycleDataSet(&file, &tr, true);
  // No cycle has the number -1, so the dataset opens empty and serves only to add a row.
  one->setParam("ID", -1);
  one->open();
  AggiungiCiclo(*one, 0, 0, "AB");
  one->post();
  const int id = one->fieldByName("ID_STERILIZZAZIONE").asInteger();
  EXPECT_EQ(id, 101);  // from the generator
  one->close();

  auto unassigned = MakeUnassignedDataSet(&file, &tr);
  // The range covers today from midnight to midnight. The fixture's cycles under patient 0 are
  // dated 2024 and stay out, which leaves the one AggiungiCiclo has just added.
  unassigned->setParam("d1", QDateTime(QDate::currentDate(), QTime(0, 0)));
  unassigned->setParam("d2", QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)));
  unassigned->open();
  ASSERT_EQ(unassigned->recordCount(), 1);  // today's only, not the older unassigned ones
  SpostaCiclo(*unassigned, 12, 1);
  unassigned->close();
  // A second attachment sees only committed data. Finding 12|1 there means the move was stored
  // although the test itself neither posts nor commits it.
  auto d = pattest::open(file.databaseName());
  EXPECT_EQ(pattest::rows(d.get(), QString("select CODICE_CLIENTE, NUMERO_CARTELLA, OP from STERILIZZAZIONI where "
                                           "ID_STERILIZZAZIONE = %1").arg(id)),
            QStringList({"12|1|AB"}));
  d->defaultTransaction()->commit();

  auto folder = MakeCycleDataSet(&file, &tr, false);
  folder->setParam("CODICE_CLIENTE", 12);
  folder->setParam("NUMERO_CARTELLA", 1);
  folder->open();
  ASSERT_TRUE(folder->locate("ID_STERILIZZAZIONE", id));
  SpostaCiclo(*folder, 0, 0);  // unassigned, not deleted
  folder->close();
  // Reopening runs the selection for folder 12/1 again, and the cycle no longer matches. The query
  // that follows still finds it under patient 0, so the row was moved and not removed.
  folder->open();
  EXPECT_FALSE(folder->locate("ID_STERILIZZAZIONE", id));
  d = pattest::open(file.databaseName());
  EXPECT_EQ(pattest::rows(d.get(), QString("select CODICE_CLIENTE from STERILIZZAZIONI where ID_STERILIZZAZIONE = %1").arg(id)),
            QStringList({"0"}));
}

class Config : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture object for each test, so every test starts from its own
  // database and rows do not carry over.
  std::unique_ptr<db::Database> config = openConfig(cfgtest::newDatabase());
  lmtest::TempDir tmp;
  // Commits at once, because the code under test works in other transactions, and in one test on
  // another attachment, that would not see pending rows.
  void exec(const QString& sql) {
    db::Transaction tr(config.get());
    tr.start();
    db::Query q(config.get(), &tr);
    q.setSQL(sql);
    q.execute();
    q.close();
    tr.commit();
  }
  // Starts a new transaction on each call, so it sees what was committed up to that moment.
  // Columns are trimmed and joined with a bar, so one row compares as one string such as 12|1|AB.
  QStringList rows(const QString& sql) {
    db::Transaction tr(config.get());
    tr.start();
    db::Query q(config.get(), &tr);
    q.setSQL(sql);
    q.execute();
    QStringList out;
    while (q.next()) {
      QStringList c;
      for (int i = 0; i < q.columnCount(); ++i) c << q.value(i).asString().trimmed();
      out << c.join('|');
    }
    q.close();
    tr.commit();
    return out;
  }
};

TEST_F(Config, ProcedureAndReceiptNumberFillTheCycle) {
  // The three autoclaves cover the states of a counter: in use at 41, zero, and null.
  exec("insert into AUTOCLAVI (ID_AUTOCLAVE, MARCA_MODELLO, PROGRESSIVO) values (1, 'Autoclave A', 41)");
  exec("insert into AUTOCLAVI (ID_AUTOCLAVE, MARCA_MODELLO, PROGRESSIVO) values (2, 'Autoclave B', 0)");
  exec("insert into AUTOCLAVI (ID_AUTOCLAVE, MARCA_MODELLO) values (3, 'Autoclave C')");
  exec("insert into STERILIZZAZIONI (CODICE, DESCRIZIONE, FREQUENZA, OGGETTO, ID_AUTOCLAVE, LOTTO_CARTINE) values "
       "('KIT', 'Kit chirurgico', '0', '1', '1', 'L7')");
  ds::MemDataSet c;
  for (const char* f : {"CODICE", "FREQUENZA", "OGGETTO", "ID_AUTOCLAVE", "LOTTO_CARTINE", "PROGR_AUTOCLAVE"})
    c.addField(f, ds::FieldType::String, 20);
  c.open();
  // The new row stays in insert state, which lets the calls below write its fields without a post.
  c.append();
  EXPECT_FALSE(CopiaProcedura(*config, "NONE", c));  // a code that no longer exists copies nothing
  EXPECT_TRUE(c.fieldByName("CODICE").isNull());
  ASSERT_TRUE(CopiaProcedura(*config, "KIT", c));
  EXPECT_EQ(c.fieldByName("LOTTO_CARTINE").asString(), "L7");
  // The number is the counter plus one, 41 + 1 = 42, and goes both into the cycle and back into
  // the autoclave's row.
  EXPECT_EQ(AssegnaProgressivo(*config, c), std::optional<int>(42));
  EXPECT_EQ(c.fieldByName("PROGR_AUTOCLAVE").asString(), "42");
  EXPECT_EQ(AssegnaProgressivo(*config, c), std::nullopt);  // a cycle with a number keeps it
  // The counter moved once although the function was called twice: the refused second call used up
  // no number.
  EXPECT_EQ(rows("select PROGRESSIVO from AUTOCLAVI where ID_AUTOCLAVE = 1"), QStringList({"42"}));
  for (const char* other : {"2", "3", "99", "x", ""}) {
    // The number has to be cleared on every turn. A cycle that already has one is turned down for
    // that reason alone, and the autoclave under test would not matter.
    c.fieldByName("PROGR_AUTOCLAVE").clear();
    c.fieldByName("ID_AUTOCLAVE").setAsString(other);
    EXPECT_EQ(AssegnaProgressivo(*config, c), std::nullopt) << other;  // 0, empty, missing: no number
    EXPECT_TRUE(c.fieldByName("PROGR_AUTOCLAVE").isNull()) << other;
  }
  // Null is shown as -1 to tell it from zero. Both counters are as they were, so the refusals did
  // not start a count on them.
  EXPECT_EQ(rows("select coalesce(PROGRESSIVO, -1) from AUTOCLAVI where ID_AUTOCLAVE > 1 order by 1"),
            QStringList({"-1", "0"}));
}

TEST_F(Config, ProceduresRoundTripAndRefusals) {
  // The backslashes and the double space must come through the file unchanged, since the text is
  // compared exactly after loading.
  const QByteArray rich = "{\\rtf1\\ansi Vapore \\b 134\\b0  gradi\\par}";
  exec("insert into STERILIZZAZIONI (CODICE, DESCRIZIONE, FREQUENZA, OGGETTO, ID_AUTOCLAVE, LOTTO_CARTINE) values "
       "('KIT', 'Kit chirurgico', '0', '1', '1', 'L7')");
  exec("insert into STERILIZZAZIONI (CODICE, DESCRIZIONE, FREQUENZA) values ('AREA', 'Riunito', '1')");
  {
    // The exec helper cannot bind a value, and the rich text goes in as bytes through :N, so this
    // block runs its own transaction.
    db::Transaction tr(config.get());
    tr.start();
    db::Query q(config.get(), &tr);
    q.setSQL("update STERILIZZAZIONI set NOTE = :N where CODICE = 'KIT'");
    q.bind("N", rich);
    q.execute();
    tr.commit();
  }
  // This snapshot is compared twice: after the reload, which must restore it, and after the
  // refused files, which must leave it alone.
  const QString before = rows("select * from STERILIZZAZIONI order by CODICE").join('\n');
  const QString path = tmp.file("Proc_Sterilizzazione.xml");
  SaveProcedures(*config, path);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString xml = QString::fromUtf8(f.readAll());
  f.close();
  EXPECT_TRUE(xml.contains("<IBProcedure>"));
  QDomDocument doc;
  ASSERT_TRUE(doc.setContent(xml));
  // Each column becomes an element that carries its name, size and type as attributes. The rich
  // text column is marked Binary, unlike the plain String ones.
  const QDomElement descr = doc.documentElement().firstChildElement("Record").firstChildElement("DESCRIZIONE");
  EXPECT_EQ(descr.attribute("FieldName"), "DESCRIZIONE");
  EXPECT_EQ(descr.attribute("FieldSize"), "120");
  EXPECT_EQ(descr.attribute("DataType"), "String");
  EXPECT_EQ(doc.documentElement().firstChildElement("Record").firstChildElement("NOTE").attribute("DataType"), "Binary");
  // With the table emptied, the rows found afterwards can come only from the file.
  exec("delete from STERILIZZAZIONI");
  EXPECT_EQ(LoadProcedures(*config, path), 2);
  EXPECT_EQ(rows("select * from STERILIZZAZIONI order by CODICE").join('\n'), before);  // rich text included

  auto write = [&](const QString& name, const QString& text) {
    QFile o(tmp.file(name));
    o.open(QIODevice::WriteOnly);
    o.write(text.toUtf8());
    return tmp.file(name);
  };
  // Turns a refusal into its message so that it can be compared, and an unexpected success into
  // the word "accepted". Only lm::Error is caught; another kind of exception still fails the test.
  auto refused = [&](const QString& file) {
    try {
      LoadProcedures(*config, file);
    } catch (const lm::Error& e) {
      return e.message();
    }
    return QString("accepted");
  };
  EXPECT_EQ(refused(tmp.file("manca.xml")), "File " + tmp.file("manca.xml") + " non trovato");
  EXPECT_EQ(refused(write("vuoto.xml", "")), "File xml errato");
  EXPECT_EQ(refused(write("altro.xml", "<IBAutoClavi><Record/></IBAutoClavi>")),
            "File xml relativo alla tabellaIBAutoClavi e non aIBProcedure");
  // a refused row (a duplicate code) names it and leaves every procedure as it was
  const QString dup = write("dup.xml",
                            "<IBProcedure><Record><CODICE FieldName=\"CODICE\" DataType=\"String\">A1</CODICE>"
                            "<X FieldName=\"NESSUNA\" DataType=\"String\">ignorata</X></Record>"
                            "<Record><CODICE FieldName=\"CODICE\" DataType=\"String\">A1</CODICE></Record></IBProcedure>");
  // The first record is valid and its unknown element is skipped; the second repeats code A1 and
  // is refused. The message counts records from 1, hence "riga 2".
  const QString why = refused(dup);
  EXPECT_TRUE(why.contains("Procedura A1 (riga 2)")) << why.toStdString();
  EXPECT_TRUE(refused(write("empty.xml", "<IBProcedure><Record><DESCRIZIONE FieldName=\"DESCRIZIONE\" "
                                          "DataType=\"String\">x</DESCRIZIONE></Record></IBProcedure>"))
                  .contains("senza codice"));
  // The duplicate file fails only at its second record, yet neither its first one nor the removal
  // of the old rows remains. A load is all or nothing.
  EXPECT_EQ(rows("select * from STERILIZZAZIONI order by CODICE").join('\n'), before);
  // an element naming no column is skipped
  EXPECT_EQ(LoadProcedures(*config, write("ok.xml", "<IBProcedure><Record><CODICE FieldName=\"CODICE\" "
                                                    "DataType=\"String\">A1</CODICE><X FieldName=\"NESSUNA\" "
                                                    "DataType=\"String\">x</X></Record></IBProcedure>")),
            1);
  // A successful load replaces the whole table: KIT and AREA are gone and only the file's A1 is
  // left.
  EXPECT_EQ(rows("select CODICE from STERILIZZAZIONI"), QStringList({"A1"}));
}

TEST_F(Config, DueRemindersOnTheirOwnAttachment) {
  // Each row tests one reason. 1 is daily and due, 2 is switched off by FINACTIVE, 3 belongs to
  // another operator, 4 to another workstation, 5 falls on Friday (weekday 4), 6 has no rule and 7
  // was dismissed today.
  exec("insert into RICORRENZE (ID, DESCRIZIONE, MESSAGGIO, CRITERIO, SOTTOCRITERIO) values (1, 'Ogni giorno', 'Testo', 1, '')");
  exec("insert into RICORRENZE (ID, DESCRIZIONE, CRITERIO, SOTTOCRITERIO, FINACTIVE) values (2, 'Spento', 1, '', '1')");
  exec("insert into RICORRENZE (ID, DESCRIZIONE, CRITERIO, SOTTOCRITERIO, UTENTE) values (3, 'Di CD', 1, '', 'CD')");
  exec("insert into RICORRENZE (ID, DESCRIZIONE, CRITERIO, SOTTOCRITERIO, POSTAZIONE) values (4, 'Altra', 1, '', 'PC2')");
  exec("insert into RICORRENZE (ID, DESCRIZIONE, CRITERIO, SOTTOCRITERIO) values (5, 'Venerdi', 2, '4')");
  exec("insert into RICORRENZE (ID, DESCRIZIONE, CRITERIO, SOTTOCRITERIO) values (6, 'Senza regola', NULL, '')");
  exec("insert into RICORRENZE (ID, DESCRIZIONE, CRITERIO, SOTTOCRITERIO) values (7, 'Congedato', 1, '')");
  // Declared before the thread that fills it, so it is destroyed after it. The test reads it only
  // once wait has returned.
  ds::MemDataSet due;
  TRicThread t(*config, due);
  t.Today = QDate(2024, 5, 3);  // a Friday
  t.FilterOp = "AB";
  t.FilterWorkstation = "PC1";
  t.Dismissal = [](int id) { return id == 7 ? TDismissal(QDate(2024, 5, 3)) : TDismissal(); };
  t.start();
  // The wait returns false on a timeout. The assertion then stops the test, which must not read
  // the list while the thread may still be writing to it.
  ASSERT_TRUE(t.wait(30000));
  EXPECT_TRUE(t.ErrorText.isEmpty()) << t.ErrorText.toStdString();
  QStringList ids;
  for (due.first(); !due.eof(); due.next()) ids << due.fieldByName("ID").asString() + ":" + due.fieldByName("Descrizione").asString();
  EXPECT_EQ(ids, QStringList({"1:Ogni giorno", "5:Venerdi"}));
  // nobody logged and no workstation filter: every reminder switched on and due
  t.FilterOp.clear();
  t.FilterWorkstation.clear();
  t.start();
  ASSERT_TRUE(t.wait(30000));
  // Without filters reminders 3 and 4 join 1 and 5, while 2, 6 and 7 stay out. A total of four,
  // not six, also means the second run replaced the rows of the first.
  EXPECT_EQ(due.recordCount(), 4);
}

// An autoclave's counter held by another workstation past the wait: the user reads
// Italian, never the engine's lock text.
TEST_F(Config, AReceiptNumberHeldElsewhereIsRefusedInItalian) {
  exec("insert into AUTOCLAVI (ID_AUTOCLAVE, MARCA_MODELLO, PROGRESSIVO) values (1, 'Autoclave A', 41)");
  auto other = openConfig(config->databaseName());
  db::Transaction holding(other.get());
  holding.start();
  db::Query q(other.get(), &holding);
  // The update stays uncommitted in the other attachment, which keeps the autoclave's row locked
  // until the rollback below.
  q.setSQL("update AUTOCLAVI set PROGRESSIVO = 42 where ID_AUTOCLAVE = 1");
  q.execute();
  try {
    TakeReceiptNumber(*config, "1", 1);
    FAIL() << "a number was taken while the counter was held";
  } catch (const lm::Error& e) {
    EXPECT_EQ(e.message(), "Progressivo dell'autoclave 1 non disponibile: Record modificato da un'altra postazione");
  }
  holding.rollback();
  // The rollback frees the row and discards the other side's 42. The counter is still 41, so the
  // next number is 42 and the refused attempt left no gap.
  EXPECT_EQ(TakeReceiptNumber(*config, "1", 1), std::optional<int>(42));
}

// Two workstations (two processes) take receipt numbers from one autoclave on the
// server: every number once. The peer is this program run again with LM_RECEIPT_PEER.
TEST(ReceiptNumbers, TwoProcessesNeverTakeOneNumberTwice) {
  // The variable both selects the role and carries the peer's connection string. In the run
  // started by the user it is empty.
  const QString peer = qEnvironmentVariable("LM_RECEIPT_PEER");
  const lmtest::TestServer s = lmtest::testServer();
  if (!peer.isEmpty()) {  // the peer's part
    db::Database d;
    d.setDatabaseName(peer);
    d.setSqlDialect(1);
    d.setParams({"user_name=SYSDBA", "password=" + s.password});
    d.open();
    // Prints one number per line for the parent to read. A call that yields no number prints 0,
    // which the parent drops, so it shows up as a total below 300.
    for (int i = 0; i < 150; ++i) std::printf("%d\n", TakeReceiptNumber(d, "1", 30).value_or(0));
    std::fflush(stdout);
    return;
  }
  if (!s.available()) GTEST_SKIP() << "no Firebird server on loopback (LM_TEST_FB_HOST)";
  // The process number in the name keeps two runs at the same time from sharing a database.
  const QString name = s.connectionString(QString("lmster-%1.fdb").arg(QCoreApplication::applicationPid()));
  {
    db::Database d;
    d.setDatabaseName(name);
    d.setSqlDialect(1);
    // Creating a database takes its parameters in the syntax of the SQL CREATE DATABASE statement,
    // not as the name=value pairs used for opening one.
    d.setParams({QString("USER \"SYSDBA\" PASSWORD \"%1\" PAGE_SIZE 4096").arg(s.password)});
    d.createDatabase();
    dbcheck::BuildConfigSchema(d);
    // Starting at 1000 puts every number taken above 1000, which separates them from the zeros of
    // failed calls.
    d.executeImmediate("insert into AUTOCLAVI (ID_AUTOCLAVE, MARCA_MODELLO, PROGRESSIVO) values (1, 'A', 1000)");
  }
  std::vector<std::unique_ptr<QProcess>> peers;
  for (int i = 0; i < 2; ++i) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LM_RECEIPT_PEER", name);
    p->setProcessEnvironment(env);
    // The filter makes the child run this test alone. Both children are started before either is
    // waited for, so that they compete for the same counter.
    p->start(QCoreApplication::applicationFilePath(),
             {"--gtest_filter=ReceiptNumbers.TwoProcessesNeverTakeOneNumberTwice"});
    peers.push_back(std::move(p));
  }
  // A multiset keeps duplicates. The total is checked on it and then compared with a plain set,
  // where a number taken twice would count once.
  std::multiset<int> all;
  for (auto& p : peers) {
    ASSERT_TRUE(p->waitForFinished(120000));
    for (const QByteArray& line : p->readAllStandardOutput().split('\n')) {
      bool ok = false;
      const int n = line.trimmed().toInt(&ok);
      // The child's output also holds GoogleTest's own lines. Those do not convert to a number and
      // are skipped.
      if (ok && n > 1000) all.insert(n);
    }
  }
  db::Database d;
  d.setDatabaseName(name);
  d.setSqlDialect(1);
  d.setParams({"user_name=SYSDBA", "password=" + s.password});
  d.open();
  EXPECT_EQ(all.size(), 300u);
  EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), 300u);  // none twice
  // Two peers taking 150 numbers each bring the counter from 1000 to 1300. With 300 different
  // values above 1000 and none higher than 1300, no number was skipped.
  EXPECT_EQ(*all.rbegin(), 1300);
  d.dropDatabase();
}

TEST_F(Registers, LabWeekOverEveryFileAndForOnePatient) {
  // Index 0 puts patient 12 with LAB1 into file 1, and index 1 puts patient 13 with LAB2 into file
  // 2. Patient 99 goes into both files and is in neither registry.
  for (int i : {0, 1}) {
    auto d = pattest::open(files[size_t(i)].db->databaseName());
    pattest::exec(d.get(), QString("insert into PRESCRIZIONI (ID, CODICE_CLIENTE, DATA, LABORATORIO, PROVA_DISPOSITIVO, "
                                   "CONSEGNA_PER) values (%1, %2, '2024-04-01', 'LAB%1', '2024-04-09 09:30', "
                                   "'2024-04-12 00:00')").arg(i + 1).arg(12 + i));
    pattest::exec(d.get(), "insert into PRESCRIZIONI (ID, CODICE_CLIENTE, DATA, LABORATORIO, PROVA_DISPOSITIVO3) values "
                           "(9, 99, '2024-04-01', 'NESSUNO', '2024-04-13 00:00')");
    // The prescriptions must be committed, since CompilaSettimana reads the files through the
    // fixture's own database objects.
    d->defaultTransaction()->commit();
  }
  // Leaves out the broken third file, which would make the call throw, as the last check expects.
  std::vector<TDataFile> two(files.begin(), files.begin() + 2);
  TLabWeek w = CompilaSettimana(two, QDate(2024, 4, 10), 0, {});
  EXPECT_EQ(w.cD1, QDate(2024, 4, 8));
  EXPECT_EQ(w.A[1], "09:30 LAB1 Prova1 ROSSI MARIO\r\n09:30 LAB2 Prova1 BIANCHI ANNA");
  EXPECT_EQ(w.A[4], "LAB1 Consegna ROSSI MARIO\r\nLAB2 Consegna BIANCHI ANNA");
  EXPECT_EQ(w.A[5], "NESSUNO Prova3  \r\nNESSUNO Prova3  ");  // not in the registry: empty names
  // With 1 only the patient carrying the given badge is kept, whereas 0 takes everyone. Patient
  // 99's Saturday lines therefore disappear as well.
  w = CompilaSettimana(two, QDate(2024, 4, 10), 1, "B13");
  EXPECT_EQ(w.A[1], "09:30 LAB2 Prova1 BIANCHI ANNA");
  EXPECT_TRUE(w.A[5].isEmpty());
  EXPECT_TRUE(CompilaSettimana(two, QDate(2024, 4, 10), 1, "NESSUNO").A[1].isEmpty());  // a badge found nowhere
  EXPECT_TRUE(CompilaSettimana(two, QDate(2024, 4, 17), 0, {}).A[1].isEmpty());           // the next week
  // Unlike the register, which leaves a broken file out and goes on, the week fails as a whole
  // when one file cannot be read.
  EXPECT_THROW(CompilaSettimana(files, QDate(2024, 4, 10), 0, {}), std::exception);   // an unreadable file is told
}

}  // namespace
