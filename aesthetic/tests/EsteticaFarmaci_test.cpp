// The catalogue store without windows: schema patches, numbering of the short
// lists (two workstations on the loopback server), seeding, lists, emptying and
// the exchange files, on copies of a new configuration database.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QDir>
#include <QTemporaryDir>
#include <thread>

#include "../../dbcheck/tests/ConfigFixtures.h"
#include "EsteticaFarmaci.h"
#include "LmError.h"
#include "TestSupport.h"

namespace {

// Runs the catalogue store against a private copy of a new configuration database, made afresh for
// each test. SetUp copies the file, opens one connection and builds the store on that connection's
// database and transaction, so SQL sent through the fixture reads what the store wrote. Tests that
// need data call fill(), and those about exchange files compare dump() before and after to see
// whether a row moved. The workstation test leaves this pattern: its threads open their own
// connections to a second copy on the server.
class FarmaciStore : public ::testing::Test {
protected:
  lmtest::TempDir tmp;
  QString path;
  // Declared before the store because members are destroyed in reverse order: the store goes
  // first, then the connection whose database and transaction it was given, then the temporary
  // directory.
  std::unique_ptr<cfgtest::Conn> c;
  std::unique_ptr<estetica::TFarmaciStore> store;

  void SetUp() override {
    path = tmp.file("CONFIG.GDB");
    ASSERT_TRUE(QFile::copy(cfgtest::newDatabase(), path));
    // QFile::copy carries over the permissions of the source, so write access is granted before
    // the connection opens the copy.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    c = std::make_unique<cfgtest::Conn>(path);
    store = std::make_unique<estetica::TFarmaciStore>(c->db, &c->tr);
  }
  void exec(const QString& sql) { c->exec(sql); }
  int scalar(const QString& sql) { return c->scalar(sql).toInt(); }
  QStringList rows(const QString& sql) { return c->rows(sql); }
  // Every row of the three tables, to tell "nothing changed".
  QStringList dump() {
    // In SQL a null operand makes the whole concatenation null, hence the coalesce on ID and
    // LISTAFARM. Sorting by the built text makes two dumps comparable whatever order the rows were
    // stored in.
    return rows("select ID_POSOLOGIE || '|' || DESCRIZIONE || '|' || TIPO || '|' || coalesce(cast(ID as varchar(12)), '') from POSOLOGIE order by 1") +
           rows("select ID_FARM_PREF || '|' || ID_RICETTA_PREF || '|' || SNOMECOMM || '|' || coalesce(LISTAFARM, '') from "
                "FARM_PREF order by 1") +
           rows("select ID_RICETTA_PREF || '|' || DESCRIZIONE from RICETTA_PREF order by 1");
  }
  // Two lists, a protocol whose members point at catalogue items, brands and types.
  void fill() {
    store->SeminaKinds();
    store->AggiungiKind(estetica::KindAziende, "L'Oréal");
    // ID_RICETTA_PREF 0 marks a catalogue item, and LISTAFARM names the list it belongs to. The
    // doubled apostrophes put a quote into the stored name for the quoting tests.
    exec("insert into FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM, SPOSOLOGIA, ID_PATOLOGIA, LISTAFARM, GUID) "
         "values (7, 0, 'Crema D''Arancio', 'due volte al giorno', 1, 'Viso', 1234)");
    // Key 12 is the highest in FARM_PREF; the generator check after an import counts on it.
    exec("insert into FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM, ID_PATOLOGIA, LISTAFARM) values "
         "(12, 0, 'Emocromo', 0, 'Esami')");
    exec("insert into RICETTA_PREF (ID_RICETTA_PREF, DESCRIZIONE, VIEWID, TIPO) values (5, 'Pelle secca', 1, 2)");
    // The protocol member repeats the key of its item: 7 with ID_RICETTA_PREF 5 beside 7 with 0.
    // ID_FARM_PREF alone is therefore not unique. LISTAFARM stays null here.
    exec("insert into FARM_PREF (ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM, ID_PATOLOGIA) values (7, 5, 'Crema D''Arancio', 1)");
  }
  // Reading through gen_id with step 1 also advances the generator, so each call uses up a number
  // and a repeated check would see the next one.
  int nextGen(const char* g) { return scalar(QString("select gen_id(%1, 1) from RDB$DATABASE").arg(g)); }
  // The QFile is closed by its destructor on return, so the text is fully on disk before the
  // caller imports it. Writing the same name again replaces the old content.
  QString write(const QString& name, const QByteArray& text) {
    const QString f = tmp.file(name);
    QFile out(f);
    out.open(QIODevice::WriteOnly);
    out.write(text);
    return f;
  }
};

TEST_F(FarmaciStore, SchemaOfAnOldCatalogueIsPatchedByTheCatalogueNotByErrors) {
  // Dropping two columns imitates an older catalogue; the 60-character SPOSOLOGIA is already in
  // the copied database, as the assertion below confirms.
  exec("alter table FARM_PREF drop SCODFORMAF");
  exec("alter table POSOLOGIE drop ID");
  ASSERT_EQ(estetica::TFarmaciStore::LarghezzaColonna(c->db, "FARM_PREF", "SPOSOLOGIA"), 60);
  // The drops take effect at commit, so they must be committed before AllineaSchema looks at the
  // tables. The commit ends the transaction, which is why one is started again before the checks.
  c->tr.commit();
  store->AllineaSchema();
  c->tr.startIfNeeded();
  EXPECT_TRUE(c->db.columnExists("FARM_PREF", "SCODFORMAF"));
  EXPECT_TRUE(c->db.columnExists("POSOLOGIE", "ID"));
  EXPECT_EQ(estetica::TFarmaciStore::LarghezzaColonna(c->db, "FARM_PREF", "SPOSOLOGIA"), 80);
  EXPECT_EQ(estetica::TFarmaciStore::LarghezzaColonna(c->db, "POSOLOGIE", "DESCRIZIONE"), 80);
  // An unknown column gives -1 rather than an error, so a caller can tell it from a real width.
  EXPECT_EQ(estetica::TFarmaciStore::LarghezzaColonna(c->db, "POSOLOGIE", "NESSUNA"), -1);
  // Patched once: a second run changes nothing and fails nothing.
  store->AllineaSchema();
}

TEST_F(FarmaciStore, SeedingNumbersEachKindAndLeavesFilledKindsAlone) {
  EXPECT_TRUE(store->SeminaKinds());
  // The two kinds start differently: TIPO 2 counts from 1, TIPO 3 from 0.
  EXPECT_EQ(rows("select ID || ' ' || DESCRIZIONE from POSOLOGIE where TIPO = '2' order by ID"),
            QStringList({"1 Idratanti", "2 Detergenti", "3 Protettivi", "4 FotoProtettivi"}));
  EXPECT_EQ(rows("select ID || ' ' || DESCRIZIONE from POSOLOGIE where TIPO = '3' order by ID"),
            QStringList({"0 Esami", "1 Cosmetici", "2 Tutori Elastocompressivi", "3 Non Farmacologico", "4 Farmaci",
                         "5 Altro"}));
  // False means nothing was seeded; the total stays at 4 + 6 = 10 rows.
  EXPECT_FALSE(store->SeminaKinds());
  EXPECT_EQ(scalar("select count(*) from POSOLOGIE"), 10);
  // A new row of a kind follows the highest number of that kind only.
  EXPECT_EQ(store->AggiungiKind(estetica::KindTipi, "Integratori"), 6);
  // A kind without rows starts at 1, whatever numbers the other kinds have reached.
  EXPECT_EQ(store->AggiungiKind(estetica::KindAziende, "Marca A"), 1);
}

TEST_F(FarmaciStore, TwoWorkstationsNumberingOneKindNeverShareANumber) {
  const lmtest::TestServer server = lmtest::testServer();
  if (!server.available()) GTEST_SKIP() << "no loopback server";
  // The process id keeps simultaneous test runs apart in the shared server directory. A leftover
  // of the same name is removed first because QFile::copy does not overwrite.
  const QString name = QString("farmaci_kind%1.gdb").arg(QCoreApplication::applicationPid());
  const QString target = QDir(server.dir).filePath(name);
  QFile::remove(target);
  ASSERT_TRUE(QFile::copy(path, target));
  // Read and write for everybody, since the server process may run under another account than the
  // test.
  QFile::setPermissions(target, QFileDevice::Permissions(0x6666));
  const QString remote = server.connectionString(name);
  // Each thread opens its own connection and passes no transaction to the store, so the two
  // compete only inside the database, as separate workstations would.
  auto work = [&](int n, QStringList* errors) {
    db::Database d;
    d.setDatabaseName(remote);
    d.setSqlDialect(1);
    d.setParams({"user_name=SYSDBA", "password=" + server.password});
    d.open();
    estetica::TFarmaciStore s(d, nullptr);
    for (int i = 0; i < 15; ++i) {
      try {
        s.AggiungiKind(estetica::KindAziende, QString("Marca %1-%2").arg(n).arg(i));
      } catch (const std::exception& e) {
        // An exception leaving a std::thread would end the program, so failed inserts are
        // collected as text. Each thread has its own list, read only after the join, so no lock is
        // needed.
        errors->append(QString::fromUtf8(e.what()));
      }
    }
    d.close();
  };
  QStringList e1, e2;
  std::thread a(work, 1, &e1), b(work, 2, &e2);
  a.join();
  b.join();
  EXPECT_TRUE(e1.isEmpty()) << e1.join("\n").toStdString();
  EXPECT_TRUE(e2.isEmpty()) << e2.join("\n").toStdString();
  db::Database d;
  d.setDatabaseName(remote);
  d.setSqlDialect(1);
  d.setParams({"user_name=SYSDBA", "password=" + server.password});
  d.open();
  db::Query q(&d);
  q.setSQL("select count(*), count(distinct ID), min(ID), max(ID) from POSOLOGIE where TIPO = '1'");
  q.execute();
  ASSERT_TRUE(q.next());
  // Two threads of 15 inserts give 30 rows. With 30 distinct numbers from 1 to 30, there is
  // neither a duplicate nor a gap.
  EXPECT_EQ(q.value(0).asInteger(), 30);
  EXPECT_EQ(q.value(1).asInteger(), 30);
  EXPECT_EQ(q.value(2).asInteger(), 1);
  EXPECT_EQ(q.value(3).asInteger(), 30);
  q.close();
  d.close();
  QFile::remove(target);
}

TEST_F(FarmaciStore, NameRuleAndItemsFoundOrMadeByName) {
  fill();
  EXPECT_TRUE(store->NomeEsiste("crema d'arancio"));
  // The name must match as a whole, though in any letter case: a mere beginning does not count.
  EXPECT_FALSE(store->NomeEsiste("Crema"));
  EXPECT_EQ(store->GetIdFarmaco("Crema D'Arancio", "Viso", nullptr), 7);
  // With a null element the call only looks up and returns -1 for a missing name; given a record,
  // it creates the item.
  EXPECT_EQ(store->GetIdFarmaco("Siero", "Viso", nullptr), -1);
  QDomDocument doc;
  // SCODMINSAN sits one level down in X and is still picked up. The file's own key 999 is not
  // used, the unknown IGNOTA is skipped, and the list comes from the argument.
  doc.setContent(QByteArray("<Record><X><SCODMINSAN>A12</SCODMINSAN></X><SPOSOLOGIA>sera</SPOSOLOGIA>"
                            "<ID_PATOLOGIA>4</ID_PATOLOGIA><ID_FARM_PREF>999</ID_FARM_PREF><IGNOTA>x</IGNOTA></Record>"));
  const QDomElement e = doc.documentElement();
  const int id = store->GetIdFarmaco("Siero", "Corpo", &e);
  EXPECT_NE(id, 999);
  EXPECT_EQ(rows(QString("select SCODMINSAN || '|' || SPOSOLOGIA || '|' || ID_PATOLOGIA || '|' || LISTAFARM || '|' || "
                         "ID_RICETTA_PREF from FARM_PREF where ID_FARM_PREF = %1").arg(id)),
            QStringList{"A12|sera|4|Corpo|0"});
  // The same name in another letter case is that item (reused, never a second one).
  EXPECT_EQ(store->GetIdFarmaco("SIERO", "Corpo", &e), id);
  EXPECT_EQ(scalar("select count(*) from FARM_PREF where UPPER(SNOMECOMM) = 'SIERO'"), 1);
}

TEST_F(FarmaciStore, ListsRenamedAndDeletedWithQuotesInNames) {
  fill();
  // The protocol member, whose list is null, adds no name here.
  EXPECT_EQ(store->NomiListe(), QStringList({"Esami", "Viso"}));
  store->RinominaLista("Viso", "Viso d'estate");
  EXPECT_EQ(store->NomiListe(), QStringList({"Esami", "Viso d'estate"}));
  store->EliminaLista("Viso d'estate");
  EXPECT_EQ(store->NomiListe(), QStringList({"Esami"}));
  // Protocol members have no list: they stay.
  EXPECT_EQ(scalar("select count(*) from FARM_PREF where ID_RICETTA_PREF = 5"), 1);
}

TEST_F(FarmaciStore, WholeDataRoundTripKeepsKeysAndGeneratorsFollowThem) {
  fill();
  const QStringList before = dump();
  const QString file = tmp.file("EsportazioneTotFarmaci.xml");
  store->EsportaTutto(file);
  store->EliminaTutto();
  EXPECT_TRUE(dump().isEmpty());
  // Emptying also resets the generators, so the first number drawn is 1.
  EXPECT_EQ(nextGen("ID_FARM_PREF_GEN"), 1);
  store->Importa(file);
  EXPECT_EQ(dump(), before);
  // Protocol members still point at their item.
  EXPECT_EQ(scalar("select count(*) from FARM_PREF m join FARM_PREF i on i.ID_FARM_PREF = m.ID_FARM_PREF and "
                   "i.ID_RICETTA_PREF = 0 where m.ID_RICETTA_PREF = 5"),
            1);
  // The import moves each generator to the highest imported key: items end at 12, so 13 follows;
  // the protocol is 5, so 6 follows.
  EXPECT_EQ(nextGen("ID_FARM_PREF_GEN"), 13);
  EXPECT_EQ(nextGen("ID_RICETTA_PREF_GEN"), 6);
  EXPECT_EQ(nextGen("ID_POSOLOGIE_GEN"), scalar("select max(ID_POSOLOGIE) from POSOLOGIE") + 1);
  // The file: root, the three tables in order, one element per column, nulls empty.
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QDomDocument doc;
  ASSERT_TRUE(doc.setContent(f.readAll()));
  QDomElement root = doc.documentElement();
  EXPECT_EQ(root.tagName(), "EsportazioneTotFarmaci");
  QStringList sections;
  for (QDomElement s = root.firstChildElement(); !s.isNull(); s = s.nextSiblingElement()) sections << s.tagName();
  EXPECT_EQ(sections, QStringList({"POSOLOGIE", "FARM_PREF", "RICETTA_PREF"}));
  const QDomElement rec = root.firstChildElement("FARM_PREF").firstChildElement("Record");
  EXPECT_EQ(rec.firstChildElement().tagName(), "ID_FARM_PREF");
  EXPECT_TRUE(rec.firstChildElement("SCODMINSAN").text().isEmpty());
}

TEST_F(FarmaciStore, BadWholeDataFilesChangeNothing) {
  fill();
  const QStringList before = dump();
  // The bad files are made from a real export by changing one value, so each is refused for that
  // value alone. The replacements need the exact element text; if one stopped matching, the file
  // would import and the case would fail.
  const QByteArray good = [&] {
    store->EsportaTutto(tmp.file("good.xml"));
    QFile f(tmp.file("good.xml"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  QByteArray huge = good;
  huge.replace("<SNOMECOMM>Emocromo</SNOMECOMM>", "<SNOMECOMM>" + QByteArray(200, 'x') + "</SNOMECOMM>");
  QByteArray nonNumeric = good;
  nonNumeric.replace("<ID_FARM_PREF>12</ID_FARM_PREF>", "<ID_FARM_PREF>dodici</ID_FARM_PREF>");
  // Twice the same key: refused by the database halfway through the rows.
  QByteArray clash = good;
  // Item 12 becomes a second 7 with ID_RICETTA_PREF 0.
  clash.replace("<ID_FARM_PREF>12</ID_FARM_PREF>", "<ID_FARM_PREF>7</ID_FARM_PREF>");
  const struct {
    const char* name;
    QByteArray text;
    const char* message;
  } cases[] = {
      {"other root", "<Farmaci><POSOLOGIE/><FARM_PREF/><RICETTA_PREF/></Farmaci>", "File xml non corretto"},
      {"not xml", "questo non è xml", "File xml non corretto"},
      {"no POSOLOGIE", "<EsportazioneTotFarmaci><FARM_PREF/><RICETTA_PREF/></EsportazioneTotFarmaci>",
       "Tabella POSOLOGIE non presente. operazione non effettuata"},
      {"no FARM_PREF", "<EsportazioneTotFarmaci><POSOLOGIE/><RICETTA_PREF/></EsportazioneTotFarmaci>",
       "Tabella farmaci non presente. operazione non effettuata"},
      {"no RICETTA_PREF", "<EsportazioneTotFarmaci><POSOLOGIE/><FARM_PREF/></EsportazioneTotFarmaci>",
       "Tabella Protocollo non presente. operazione non effettuata"},
      {"non-numeric key", nonNumeric, "valore non numerico"},
      {"huge text", huge, "testo più lungo"},
      {"same key twice", clash, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const QString f = write("bad.xml", k.text);
    try {
      store->Importa(f);
      // Reached only if Importa did not throw. An exception other than lm::Error is not caught
      // here and fails the test too.
      ADD_FAILURE() << "imported";
    } catch (const lm::Error& e) {
      EXPECT_TRUE(e.message().contains(QString::fromUtf8(k.message))) << e.message().toStdString();
    }
    // Compared after every case, so rows written before a refusal must have been rolled back.
    EXPECT_EQ(dump(), before);
  }
  // Unknown columns are left out; the rest of the file imports.
  QByteArray unknown = good;
  unknown.replace("<SNOMECOMM>Emocromo</SNOMECOMM>", "<SNOMECOMM>Emocromo</SNOMECOMM><COLONNA_NUOVA>1</COLONNA_NUOVA>");
  store->Importa(write("unknown.xml", unknown));
  // The catalogue was still full when this file was imported, so an equal dump also shows that an
  // import replaces the rows instead of adding to them.
  EXPECT_EQ(dump(), before);
}

TEST_F(FarmaciStore, SingleListFileHoldsTheGivenItemsInOrder) {
  fill();
  const QString file = tmp.file("Farmaci.xml");
  // The ids are deliberately not in key order: the file must follow the given sequence, 12 before
  // 7.
  store->EsportaLista(file, {12, 7});
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QDomDocument doc;
  ASSERT_TRUE(doc.setContent(f.readAll()));
  EXPECT_EQ(doc.documentElement().tagName(), "Farmaci");
  QStringList names;
  for (QDomElement r = doc.documentElement().firstChildElement("Record"); !r.isNull(); r = r.nextSiblingElement("Record"))
    names << r.firstChildElement("SNOMECOMM").text();
  EXPECT_EQ(names, QStringList({"Emocromo", "Crema D'Arancio"}));
  // No temporary file is left beside it.
  EXPECT_EQ(QDir(tmp.file("")).entryList({"Farmaci*"}, QDir::Files), QStringList{"Farmaci.xml"});
}

}  // namespace
