// The stock data module's rules on a stock file at the current version: defaults
// of new records, the refusals, the operator and destination carried over, the
// codes, the product codes on insert and on every change, product writes that
// leave the database's quantities alone, and commits at once.
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>

#include "DbFixtures.h"
#include "StockFixture.h"

namespace {

// The order counter set to 41 and the operator log-in asked, each posted.
void postCounterAndLogin(stock::TDMMag& mag) {
  mag.IBProgrOrdini.open();
  mag.IBProgrOrdini.edit();
  mag.IBProgrOrdini.fieldByName("PROGRESSIVO").setAsInteger(41);
  mag.IBProgrOrdini.post();
  mag.IBImp.edit();
  mag.IBImp.fieldByName("PWD_OP").setAsInteger(1);
  mag.IBImp.post();
}

class DMMagRules : public stocktest::StockTest {
protected:
  stock::TDMMag* mag = nullptr;
  void SetUp() override {
    StockTest::SetUp();
    stockSql("insert into DESTINATARI (SIGLA, DESCRIZIONE, TIPO) values ('S1', 'Sala 1', 0)");
    stockSql("insert into DESTINATARI (SIGLA, DESCRIZIONE, TIPO) values ('S2', 'Sala 2', 0)");
    stockSql("insert into PRODOTTI (ID_PROD, CODICE, NOME, STUDI_SETT, SEDE_STOCC, QCARICO, QSCARICO, QPERDITA, QCARICO_INIZ) "
             "values (gen_id(ID_PROD_GEN, 1), 'GU01', 'Guanti', 'ST', 'M1', 0, 0, 0, 0)");
    ASSERT_TRUE(stock::OpenStockDataModules());
    mag = stock::DMMag();
    stock::CurrentOperator() = "AB";
  }
  QString told() { return prompter.texts().isEmpty() ? QString() : prompter.texts().last(); }
  // Posts and answers whether the post went through (a refusal leaves the record in edit).
  static bool post(ds::DataSet& d) {
    try {
      d.post();
      return true;
    } catch (const ds::Abort&) {
      return false;
    }
  }
};

TEST_F(DMMagRules, MovementsTakeTheirDefaultsAndPassOnOperatorAndDestination) {
  stockSql("update PRODOTTI set QCARICO_INIZ = 10 where ID_PROD = 1");  // stock on hand: no below-zero question
  mag->IBProd.open();
  mag->IBScarico.open();
  mag->IBScarico.append();
  EXPECT_EQ(mag->IBScarico.fieldByName("DATA").asDate(), QDate::currentDate());
  EXPECT_EQ(mag->IBScarico.fieldByName("ID_OP").asString(), "AB");
  EXPECT_EQ(mag->IBScarico.fieldByName("ID_DES").asString(), "S1");
  mag->IBScarico.fieldByName("ID_PROD").setAsInteger(1);
  mag->IBScarico.fieldByName("QUANTITA").setAsFloat(2);
  mag->IBScarico.fieldByName("ID_OP").setAsString("cd");
  mag->IBScarico.fieldByName("ID_DES").setAsString("S2");
  ASSERT_TRUE(post(mag->IBScarico));
  EXPECT_GT(mag->IBScarico.fieldByName("ID_SCARICO").asInteger(), 0);
  // The next load carries the other operator and the product's lists.
  mag->IBCarico.open();
  mag->IBCarico.append();
  EXPECT_EQ(mag->IBCarico.fieldByName("ID_OP").asString(), "cd");
  EXPECT_EQ(mag->IBCarico.fieldByName("STUDI_SETT").asString(), "ST");
  EXPECT_EQ(mag->IBCarico.fieldByName("SEDE_STOCC").asString(), "M1");
  mag->IBCarico.cancel();
  mag->IBScarico.append();
  EXPECT_EQ(mag->IBScarico.fieldByName("ID_DES").asString(), "S2");
  mag->IBScarico.cancel();
  // Reopening the stock file resets the destination, not the operator.
  mag->ApriFileMagazzino(mag->IBDatabaseMagaz.databaseName());
  EXPECT_EQ(stock::CurrentDestination(), "S1");
  EXPECT_EQ(stock::CurrentOperator(), "cd");
}

TEST_F(DMMagRules, MovementsWithoutProductOrQuantityAreRefused) {
  const struct {
    QVariant product, quantity;
    QString message;  // empty: accepted
  } cases[] = {
      {QVariant(), 3, "Il Prodotto non è stato selezionato"},
      {0, 3, "Il Prodotto non è stato selezionato"},
      {1, 0, "La quantità non può essere nulla"},
      {1, QVariant(), "La quantità non può essere nulla"},
      {1, -2, ""},
  };
  for (ds::SqlDataSet* d : {&mag->IBCarico, &mag->IBPerdite}) {
    d->open();
    for (const auto& c : cases) {
      SCOPED_TRACE(d->name().toStdString() + " " + c.message.toStdString());
      prompter.clear();
      d->append();
      d->fieldByName("ID_PROD").setValue(c.product);
      d->fieldByName("QUANTITA").setValue(c.quantity);
      EXPECT_EQ(post(*d), c.message.isEmpty());
      EXPECT_EQ(told(), c.message);
      if (d->isEditing()) d->cancel();
    }
  }
  stocktest::Conn c(mag->IBDatabaseMagaz.databaseName());
  EXPECT_EQ(c.scalar("select QCARICO - QPERDITA from PRODOTTI where ID_PROD = 1").toDouble(), 0);
  EXPECT_EQ(c.scalar("select count(*) from CARICO").toInt(), 1);
}

TEST_F(DMMagRules, AMovementMeetingAnotherWorkstationsMovementOfTheProductIsKeptForARetry) {
  // The other workstation: a data module of its own on the same file, caught between
  // its movement's post and its commit (its trigger holds the product's row).
  stockSql("update PRODOTTI set QCARICO_INIZ = 10 where ID_PROD = 1");  // stock on hand: no below-zero question
  stock::TDMMag other;
  other.DataModuleCreate();
  const struct {
    stock::TStockDataSet stock::TDMMag::*dataset;
    const char* quantity;  // the product's column the movement counts in
  } kinds[] = {
      {&stock::TDMMag::IBScarico, "QSCARICO"},
      {&stock::TDMMag::IBCarico, "QCARICO"},
      {&stock::TDMMag::IBPerdite, "QPERDITA"},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.quantity);
    ds::SqlDataSet& theirs = other.*k.dataset;
    ds::SqlDataSet& mine = mag->*k.dataset;
    theirs.open();
    mine.open();
    theirs.setCommitOnPost(false);
    theirs.append();
    theirs.fieldByName("ID_PROD").setAsInteger(1);
    theirs.fieldByName("QUANTITA").setAsFloat(2);
    theirs.post();

    mine.append();
    mine.fieldByName("ID_PROD").setAsInteger(1);
    mine.fieldByName("QUANTITA").setAsFloat(3);
    mine.fieldByName("NOTEPRODOTTO").setAsString("lotto 7");
    try {
      mine.post();
      ADD_FAILURE() << "posted over the other workstation's movement";
    } catch (const lm::Error& e) {
      EXPECT_EQ(e.message(), "Il prodotto è stato modificato da un'altra postazione: riprovare");
    }
    // The row is kept as typed; once the other workstation has committed, the retry goes through.
    ASSERT_EQ(mine.state(), ds::State::Insert);
    EXPECT_EQ(mine.fieldByName("QUANTITA").asFloat(), 3);
    EXPECT_EQ(mine.fieldByName("NOTEPRODOTTO").asString(), "lotto 7");
    other.IBTransactionMag.commitRetaining();
    theirs.setCommitOnPost(true);
    ASSERT_TRUE(post(mine));
    stocktest::Conn c(mag->IBDatabaseMagaz.databaseName());
    EXPECT_EQ(c.scalar(QString("select %1 from PRODOTTI where ID_PROD = 1").arg(k.quantity)).toDouble(), 5);
  }
}

TEST_F(DMMagRules, ListCodesHaveTwoCharactersAndTheirKind) {
  const struct {
    ds::SqlDataSet* d;
    int kind;
  } lists[] = {{&mag->IBCat, -1}, {&mag->IBDest, 0}, {&mag->IBSediStoc, 1}, {&mag->IBStudiSett, 2}};
  for (const auto& l : lists) {
    for (const QString& code : {QString("A"), QString("ABC"), QString("AA")}) {
      SCOPED_TRACE((l.d->name() + " " + code).toStdString());
      prompter.clear();
      l.d->append();
      if (l.kind >= 0) EXPECT_EQ(l.d->fieldByName("TIPO").asInteger(), l.kind);
      l.d->fieldByName("SIGLA").setAsString(code);
      const bool ok = post(*l.d);
      EXPECT_EQ(ok, code.length() == 2);
      EXPECT_EQ(told(), ok ? QString() : QString("La sigla deve contenere almeno due caratteri"));
      if (!ok) l.d->cancel();
    }
  }
  // The same code in each of the three lists, committed at once.
  stocktest::Conn c(mag->IBDatabaseMagaz.databaseName());
  EXPECT_EQ(c.rows("select TIPO from DESTINATARI where SIGLA = 'AA' order by TIPO"), (QStringList{"0", "1", "2"}));
  EXPECT_EQ(c.scalar("select count(*) from CATEGORIE where SIGLA = 'AA'").toInt(), 1);
}

TEST_F(DMMagRules, ProductCodesAreCheckedOnEveryChange) {
  mag->IBIva.first();
  mag->IBIva.next();  // "04"
  mag->IBProd.open();
  mag->IBProd.append();
  EXPECT_EQ(mag->IBProd.fieldByName("ID_IVA").asString(), "04");
  EXPECT_EQ(mag->IBProd.fieldByName("QCARICO").asFloat(), 0);
  EXPECT_EQ(mag->IBProd.fieldByName("SCARICO_MAN").asInteger(), 0);
  mag->IBProd.fieldByName("CODICE").setAsString("GU01");
  EXPECT_FALSE(post(mag->IBProd));
  EXPECT_EQ(told(), "Attenzione. Il Codice del prodotto GU01 è già esistente");
  mag->IBProd.fieldByName("CODICE").setAsString("GA02");
  ASSERT_TRUE(post(mag->IBProd));
  // A changed code of an existing product is checked too; an unchanged one is not.
  mag->IBProd.edit();
  mag->IBProd.fieldByName("CODICE").setAsString("GU01");
  EXPECT_FALSE(post(mag->IBProd));
  mag->IBProd.cancel();
  prompter.clear();
  ASSERT_TRUE(mag->IBProd.locate("CODICE", "GU01"));
  mag->IBProd.edit();
  mag->IBProd.fieldByName("NOME").setAsString("Guanti nitrile");
  EXPECT_TRUE(post(mag->IBProd));
  EXPECT_TRUE(prompter.texts().isEmpty());
}

// Another workstation loads a product while this one shows it: editing the
// product here keeps the quantities the database counted meanwhile.
TEST_F(DMMagRules, ProductWritesLeaveTheCountedQuantities) {
  mag->IBProd.open();
  ASSERT_TRUE(mag->IBProd.locate("ID_PROD", 1));
  {
    stocktest::Conn other(mag->IBDatabaseMagaz.databaseName());
    other.exec("insert into CARICO (ID_CARICO, ID_PROD, QUANTITA, PREZZO, DATA) values (100, 1, 7, 3, '2026-05-01')");
  }
  mag->IBProd.edit();
  mag->IBProd.fieldByName("NOME").setAsString("Guanti M");
  ASSERT_TRUE(post(mag->IBProd));
  EXPECT_EQ(mag->IBProd.fieldByName("QCARICO").asFloat(), 7);  // read back after the post
  stocktest::Conn c(mag->IBDatabaseMagaz.databaseName());
  EXPECT_EQ(c.rows("select NOME, QCARICO, QGIACENZA from PRODOTTI where ID_PROD = 1"), QStringList{"Guanti M|7|7"});
}

TEST_F(DMMagRules, SettingsRatesAndOrderCounterAreCommittedWhenPosted) {
  postCounterAndLogin(*mag);
  mag->IBIva.append();
  mag->IBIva.fieldByName("SIGLA").setAsString("22");
  mag->IBIva.fieldByName("VALORE").setAsInteger(22);
  mag->IBIva.post();
  // Another workstation sees them and may take the counter's row at once.
  stocktest::Conn other(mag->IBDatabaseMagaz.databaseName());
  EXPECT_EQ(other.scalar("select PWD_OP from IMP").toInt(), 1);
  EXPECT_EQ(other.scalar("select VALORE from IVA where SIGLA = '22'").toInt(), 22);
  other.exec("update PROGR_ORDINI set PROGRESSIVO = PROGRESSIVO + 1");
  EXPECT_EQ(other.scalar("select PROGRESSIVO from PROGR_ORDINI").toInt(), 42);
}

TEST_F(DMMagRules, KitsTherapiesAndTheTherapyQuery) {
  mag->IBDist.open();
  mag->IBDettDist.open();
  mag->IBDist.append();
  mag->IBDist.fieldByName("DESCRIZIONE").setAsString("Kit igiene");
  mag->IBDettDist.append();  // posts the kit first
  EXPECT_EQ(mag->IBDist.state(), ds::State::Browse);
  EXPECT_EQ(mag->IBDettDist.fieldByName("QUANTITA").asFloat(), 0);
  EXPECT_EQ(mag->IBDettDist.fieldByName("ID_DIST").asInteger(), mag->IBDist.fieldByName("ID_DIST").asInteger());
  mag->IBDettDist.fieldByName("ID_PROD").setAsInteger(1);
  EXPECT_FALSE(post(mag->IBDettDist));  // quantity 0
  mag->IBDettDist.fieldByName("QUANTITA").setAsFloat(1.5);
  ASSERT_TRUE(post(mag->IBDettDist));
  mag->IBTerapia.open();
  mag->IBTerapia.append();
  EXPECT_EQ(mag->IBTerapia.fieldByName("TIPO_SCAR").asString(), "1");
  EXPECT_EQ(mag->IBTerapia.fieldByName("FASE").asInteger(), 0);
  mag->IBTerapia.fieldByName("TERAPIA").setAsString("IG01");
  mag->IBTerapia.fieldByName("ID_DIST").setAsInteger(mag->IBDist.fieldByName("ID_DIST").asInteger());
  ASSERT_TRUE(post(mag->IBTerapia));
  mag->IBFoundTer.bind("TER", "IG01");
  mag->IBFoundTer.bind("FASE", 0);
  mag->IBFoundTer.execute();
  EXPECT_TRUE(mag->IBFoundTer.next());
  mag->IBFoundTer.close();
}

}  // namespace

namespace {

// Two workstations on one stock file served by the Firebird server on loopback: this
// program's data module, and another program's connection of its own.
class DMMagOnServer : public stocktest::StockTest {
protected:
  lmtest::TestServer server = lmtest::testServer();
  QString served;
  void TearDown() override {
    StockTest::TearDown();
    if (!served.isEmpty()) QFile::remove(served);
  }
  // The other workstation's connection, one transaction per statement.
  struct Workstation {
    db::Database d;
    db::Transaction tr;
    QVariant scalar(const QString& sql) {
      tr.start();
      db::Query q(&d, &tr);
      q.setSQL(sql);
      const QVariant v = q.scalar();
      tr.commit();
      return v;
    }
    void exec(const QString& sql) {
      tr.start();
      db::Query q(&d, &tr);
      q.setSQL(sql);
      q.execute();
      tr.commit();
    }
  };
  std::unique_ptr<Workstation> workstation() {
    auto w = std::make_unique<Workstation>();
    w->d.setDatabaseName(server.connectionString(QFileInfo(served).fileName()));
    w->d.setSqlDialect(3);
    w->d.setParams({"user_name=SYSDBA", "password=" + server.password});
    w->d.open();
    w->tr.setDatabase(&w->d);
    return w;
  }
};

TEST_F(DMMagOnServer, AnotherWorkstationsLoadsAndTheSettingsCommittedWhenPosted) {
  if (!server.available()) GTEST_SKIP() << "nessun server Firebird su loopback (LM_TEST_FB_HOST)";
  stockSql("insert into PRODOTTI (ID_PROD, CODICE, NOME, QCARICO, QSCARICO, QPERDITA, QCARICO_INIZ) "
           "values (gen_id(ID_PROD_GEN, 1), 'GU01', 'Guanti', 0, 0, 0, 0)");
  served = QDir(server.dir).filePath(QString("lmstock-%1-%2.fdb").arg(QCoreApplication::applicationPid()).arg(QDateTime::currentMSecsSinceEpoch()));
  ASSERT_TRUE(QFile::copy(stockFile(), served));
  QFile::setPermissions(served, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
  settings::IniFile ini(bin + "/config.ini");
  ini.WriteString("Database Mag", "File", served);
  ini.WriteString("Database Mag", "host", QString("%1/%2").arg(server.host).arg(server.port));
  ini.WriteString("Database Mag", "User", "SYSDBA");
  ini.WriteString("Database Mag", "pwd", server.password);
  ASSERT_TRUE(stock::OpenStockDataModules()) << prompter.texts().join(" | ").toStdString();
  stock::TDMMag* mag = stock::DMMag();
  EXPECT_TRUE(mag->IBDatabaseMagaz.databaseName().startsWith(server.host + "/"));
  auto other = workstation();

  // A load made on the other workstation while this one shows the product stays counted.
  mag->IBProd.open();
  ASSERT_TRUE(mag->IBProd.locate("CODICE", "GU01"));
  const int id = mag->IBProd.fieldByName("ID_PROD").asInteger();
  other->exec(QString("insert into CARICO (ID_CARICO, ID_PROD, QUANTITA, PREZZO, DATA) values (100, %1, 7, 3, '2026-05-01')").arg(id));
  mag->IBProd.edit();
  mag->IBProd.fieldByName("NOME").setAsString("Guanti M");
  mag->IBProd.post();
  EXPECT_EQ(mag->IBProd.fieldByName("QCARICO").asFloat(), 7);
  EXPECT_EQ(other->scalar(QString("select NOME from PRODOTTI where ID_PROD = %1").arg(id)).toString().trimmed(), "Guanti M");
  EXPECT_EQ(other->scalar(QString("select QCARICO from PRODOTTI where ID_PROD = %1").arg(id)).toDouble(), 7);

  // The order counter and the settings are committed when posted: the other workstation
  // sees them and takes the counter's row at once (no wait on a lock).
  postCounterAndLogin(*mag);
  EXPECT_EQ(other->scalar("select PWD_OP from IMP").toInt(), 1);
  other->exec("update PROGR_ORDINI set PROGRESSIVO = PROGRESSIVO + 1");
  EXPECT_EQ(other->scalar("select PROGRESSIVO from PROGR_ORDINI").toInt(), 42);
  other.reset();
  stock::FreeStockDataModules();
}

}  // namespace
