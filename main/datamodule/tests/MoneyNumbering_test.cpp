// Invoice numbers: the headings' counters drawn, given back and reset from
// several attachments (and, on the loopback server, from several workstations at
// once); the duplicate and gap checks of a new invoice; renumbering an invoice.
#include <QAction>
#include <QFile>
#include <QProcess>
#include <atomic>
#include <set>
#include <thread>

#include "ConfigSchema.h"
#include "DMClt.h"
#include "RecOp.h"
#include "MoneyFixture.h"
#include "DbFixtures.h"
#include "FbDatabase.h"
#include "InvoiceCounter.h"
#include "money/InvoiceNumbers.h"
#include "LmError.h"
#include "SqlDataSet.h"

namespace {

// A configuration database of its own with headings H1 (counter 0) and H2 (counter 40).
struct ConfigCopy {
  lmtest::TempDir dir;
  QString path;
  ConfigCopy() {
    path = dir.file("CONFIG.GDB");
    QFile::copy(cfgtest::newDatabase(), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    cfgtest::Conn c(path);
    c.exec("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, PROGRESSIVO, PROGRESSIVOV) values ('H1', 'Studio', 0, 0)");
    c.exec("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, PROGRESSIVO, PROGRESSIVOV) values ('H2', 'Societa', 40, 7)");
  }
  std::unique_ptr<db::Database> open() const {
    auto d = std::make_unique<db::Database>();
    d->setDatabaseName(path);
    d->setSqlDialect(1);
    d->setParams({"user_name=SYSDBA", "password=x"});
    d->open();
    return d;
  }
};

TEST(InvoiceCounter, DrawGiveBackAndResetFromTwoAttachments) {
  ConfigCopy cfg;
  auto a = cfg.open(), b = cfg.open();
  using K = TCounterKind;
  {
    TNumberDraw d(*a);
    EXPECT_EQ(d.Draw("H1", K::Invoice), 1);  // a heading's first invoice
    d.Commit();
  }
  {
    TNumberDraw d(*b);
    EXPECT_EQ(d.Draw("H1", K::Invoice), 2);
    d.Commit();
    EXPECT_EQ(d.Draw("H2", K::ProForma), 8);
    d.Commit();
    EXPECT_FALSE(d.Draw("XX", K::Invoice).has_value());  // unknown heading: nothing drawn
  }
  EXPECT_EQ(ReadCounter(*a, "H1", K::Invoice), 2);
  EXPECT_EQ(ReadCounter(*a, "H2", K::ProForma), 8);
  EXPECT_FALSE(ReadCounter(*a, "XX", K::Invoice).has_value());
  // Only the last number issued goes back.
  EXPECT_FALSE(GiveBackNumber(*a, "H1", K::Invoice, 1));
  EXPECT_EQ(ReadCounter(*b, "H1", K::Invoice), 2);
  EXPECT_TRUE(GiveBackNumber(*b, "H1", K::Invoice, 2));  // by the one that drew it: its reservation goes too
  EXPECT_EQ(ReadCounter(*b, "H1", K::Invoice), 1);
  EXPECT_TRUE(SetCounter(*b, "H2", K::Deposit, 5));
  EXPECT_EQ(ReadCounter(*a, "H2", K::Deposit), 5);
  EXPECT_FALSE(SetCounter(*b, "XX", K::Invoice, 5));

  // A held draw keeps the others waiting; past their wait they draw nothing,
  // and a held draw abandoned leaves the counter as it was.
  {
    TNumberDraw held(*a);
    EXPECT_EQ(held.Draw("H1", K::Invoice), 2);
    TNumberDraw other(*b, 1);
    try {
      other.Draw("H1", K::Invoice);
      FAIL() << "drawn while held";
    } catch (const lm::Error& e) {
      EXPECT_TRUE(e.message().contains("occupata")) << e.message().toStdString();
    }
    EXPECT_FALSE(other.Holding());
  }
  EXPECT_EQ(ReadCounter(*b, "H1", K::Invoice), 1);
  // Stepping back inside the held draw, then committing.
  {
    TNumberDraw held(*a);
    EXPECT_EQ(held.Draw("H1", K::Invoice), 2);
    EXPECT_TRUE(held.StepBack());
    held.Commit();
  }
  EXPECT_EQ(ReadCounter(*b, "H1", K::Invoice), 1);
}

// A missing number is taken back in place of the one drawn only when the database
// proves it free: no live connection holds it in an open draw (reservation) and
// no stored invoice carries it (the caller's read). Other connections draw 1, 2, 3;
// this one draws 4 and tries to take 2 back.
TEST(InvoiceCounter, AMissingNumberIsTakenBackOnlyWhenProvablyFree) {
  struct Case {
    const char* what;
    bool released;  // the other connection's invoice for 2 was abandoned
    bool gone;      // the other connection has ended (a workstation killed)
    bool stored;    // an invoice carrying 2 is stored
    bool taken;
  } cases[] = {
      {"abandoned, not stored", true, false, false, true},
      {"abandoned, stored meanwhile", true, false, true, false},
      {"held by a workstation saving it", false, false, false, false},
      {"held by a workstation killed before storing it", false, true, false, true},
      {"held by a workstation killed after storing it", false, true, true, false},
  };
  using K = TCounterKind;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigCopy cfg;
    auto mine = cfg.open();
    auto other = cfg.open();
    {
      TNumberDraw d(*other);
      for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(d.Draw("H1", K::Invoice), i);
        d.Commit();
      }
    }
    if (c.released) ReleaseNumber(*other, "H1", K::Invoice, 2);
    EXPECT_EQ(NumberReserved(*mine, "H1", K::Invoice, 2), !c.released);
    if (c.gone) other.reset();
    TNumberDraw d(*mine);
    ASSERT_EQ(d.Draw("H1", K::Invoice), 4);
    int asked = 0;
    const bool taken = d.TakeBack(2, [&](int n) {
      ++asked;
      EXPECT_EQ(n, 2);
      return c.stored;
    });
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(asked, c.released || c.gone ? 1 : 0) << "stored invoices read before the reservation was proved free";
    EXPECT_EQ(d.Number(), c.taken ? 2 : 4);
    d.Commit();
    EXPECT_EQ(ReadCounter(*mine, "H1", K::Invoice), c.taken ? 3 : 4);
    cfgtest::Conn check(cfg.path);
    EXPECT_EQ(check.scalar("select list(NUMERO, ',') from (select NUMERO from NUMERI_IMPEGNATI order by NUMERO)").toString(),
              c.taken ? "1,2,3" : c.stored ? "1,3,4" : "1,2,3,4")
        << "reservations left";
  }
  // Held again for a number committed earlier only while the counter still ends there;
  // giving a number back drops its reservation even when it is not the last.
  ConfigCopy cfg;
  auto a = cfg.open(), b = cfg.open();
  {
    TNumberDraw d(*a);
    ASSERT_EQ(d.Draw("H1", K::Invoice), 1);
    d.Commit();
    EXPECT_TRUE(d.Reopen("H1", K::Invoice, 1));
    d.Rollback();
    TNumberDraw e(*b);
    ASSERT_EQ(e.Draw("H1", K::Invoice), 2);
    e.Commit();
    EXPECT_FALSE(d.Reopen("H1", K::Invoice, 1));
  }
  EXPECT_FALSE(GiveBackNumber(*a, "H1", K::Invoice, 1));
  EXPECT_FALSE(NumberReserved(*b, "H1", K::Invoice, 1));
  EXPECT_TRUE(NumberReserved(*a, "H1", K::Invoice, 2));
}

// Four workstations draw 250 numbers each at once: 1,000 distinct consecutive numbers.
TEST(InvoiceCounter, FourWorkstationsDrawDistinctConsecutiveNumbers) {
  const lmtest::TestServer s = lmtest::testServer();
  if (!s.available()) GTEST_SKIP() << "no Firebird server on loopback (LM_TEST_FB_HOST)";
  const QString name = s.connectionString(QString("lmnum-%1.fdb").arg(QCoreApplication::applicationPid()));
  {
    db::Database d;
    d.setDatabaseName(name);
    d.setSqlDialect(1);
    d.setParams({QString("USER \"SYSDBA\" PASSWORD \"%1\" PAGE_SIZE 4096").arg(s.password)});
    d.createDatabase();
    dbcheck::BuildConfigSchema(d);
    d.executeImmediate("insert into INTESTAZIONI (SIGLA, PROGRESSIVO, PROGRESSIVOV) values ('H1', 0, 0)");
  }
  for (TCounterKind kind : {TCounterKind::Invoice, TCounterKind::ProForma}) {
    std::vector<std::vector<int>> drawn(4);
    std::atomic<int> failures{0}, empty{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 4; ++w)
      threads.emplace_back([&, w] {
        try {
          db::Database d;
          d.setDatabaseName(name);
          d.setSqlDialect(1);
          d.setParams({"user_name=SYSDBA", "password=" + s.password});
          d.open();
          TNumberDraw draw(d, 30);
          for (int i = 0; i < 250; ++i) {
            if (auto n = draw.Draw("H1", kind)) drawn[w].push_back(*n);
            else ++empty;
            draw.Commit();
          }
        } catch (const std::exception&) {
          ++failures;
        }
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(empty.load(), 0) << "draws that gave no number";
    std::set<int> all;
    std::vector<int> twice;
    for (const auto& v : drawn)
      for (int n : v)
        if (!all.insert(n).second) twice.push_back(n);
    EXPECT_TRUE(twice.empty()) << "counter " << CounterColumn(kind).toStdString() << ": " << twice.size()
                               << " numbers issued twice, the first " << (twice.empty() ? 0 : twice.front());
    ASSERT_EQ(all.size(), 1000u) << "counter " << CounterColumn(kind).toStdString();
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), 1000);
  }
  db::Database d;
  d.setDatabaseName(name);
  d.setParams({"user_name=SYSDBA", "password=" + s.password});
  d.open();
  d.dropDatabase();
}

// Deposit receipts drawn on one heading by this program and another one at once,
// over the server: distinct consecutive numbers. While the other program stays
// attached a gap is never taken back (it may hold the missing number); once it is
// gone, it may be.
TEST(InvoiceCounter, TwoProgramsDrawDistinctConsecutiveDepositReceipts) {
  const lmtest::TestServer s = lmtest::testServer();
  if (!s.available()) GTEST_SKIP() << "no Firebird server on loopback (LM_TEST_FB_HOST)";
  const QString name = s.connectionString(QString("lmdep-%1.fdb").arg(QCoreApplication::applicationPid()));
  {
    db::Database d;
    d.setDatabaseName(name);
    d.setSqlDialect(1);
    d.setParams({QString("USER \"SYSDBA\" PASSWORD \"%1\" PAGE_SIZE 4096").arg(s.password)});
    d.createDatabase();
    dbcheck::BuildConfigSchema(d);
    d.executeImmediate("insert into INTESTAZIONI (SIGLA, PROGRESSIVO, PROGRESSIVOV) values ('H1', 0, 0)");
    ASSERT_TRUE(SetCounter(d, "H1", TCounterKind::Deposit, 0));
  }
  constexpr int Draws = 150;
  db::Database d;
  d.setDatabaseName(name);
  d.setSqlDialect(1);
  d.setParams({"user_name=SYSDBA", "password=" + s.password});
  d.open();
  QProcess peer;
  peer.setProgram(QCoreApplication::applicationDirPath() + "/lmdatamodule_NumberDrawPeer");
  peer.setArguments({name, s.password, "H1", "deposito", QString::number(Draws)});
  peer.start();
  ASSERT_TRUE(peer.waitForStarted());
  std::vector<int> mine;
  {
    TNumberDraw draw(d, 30);
    for (int i = 0; i < Draws; ++i) {
      if (auto n = draw.Draw("H1", TCounterKind::Deposit)) mine.push_back(*n);
      draw.Commit();
    }
  }
  QString out;
  while (!out.contains("fatto\n") && peer.state() == QProcess::Running && peer.waitForReadyRead(60000))
    out += QString::fromUtf8(peer.readAllStandardOutput());
  ASSERT_TRUE(out.contains("fatto\n")) << peer.readAllStandardError().toStdString();
  std::set<int> all(mine.begin(), mine.end());
  std::vector<int> twice;
  for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
    if (line != "fatto" && !all.insert(line.toInt()).second) twice.push_back(line.toInt());
  EXPECT_TRUE(twice.empty()) << twice.size() << " receipts numbered twice, the first " << (twice.empty() ? 0 : twice.front());
  ASSERT_EQ(all.size(), size_t(2 * Draws));
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), 2 * Draws);
  EXPECT_EQ(ReadCounter(d, "H1", TCounterKind::Deposit), 2 * Draws);
  EXPECT_TRUE(OtherWorkstationsAttached(d));  // the peer holds on: a gap stays a gap
  peer.write("\n");
  peer.closeWriteChannel();
  ASSERT_TRUE(peer.waitForFinished(30000));
  EXPECT_EQ(peer.exitCode(), 0);
  EXPECT_FALSE(OtherWorkstationsAttached(d));
  d.dropDatabase();
}

// The schema's procedure called bare (no lock taken first), as any program of the
// suite may: two attachments drawing at once never get the same number.
TEST(InvoiceCounter, BareProcedureCallsFromTwoAttachmentsNeverRepeatANumber) {
  ConfigCopy cfg;
  constexpr int Draws = 100;
  std::vector<std::vector<int>> drawn(2);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < 2; ++w)
    threads.emplace_back([&, w] {
      try {
        auto d = cfg.open();
        for (int i = 0; i < Draws;) {
          db::Transaction tr(d.get());
          tr.setParams({"read_committed", "rec_version", "write", "wait", "lock_timeout=10"});
          tr.setDefaultAction(db::TxAction::Rollback);
          try {
            tr.start();
            db::Query q(d.get(), &tr);
            q.setSQL("EXECUTE PROCEDURE PR_NUM_FAT(:SIGLA)");
            q.bind("SIGLA", QString("H1"));
            q.execute();
            const int n = q.next() ? q.value(0).asInteger() : 0;
            q.close();
            tr.commit();
            drawn[w].push_back(n);
            ++i;
          } catch (const db::Error&) {
            if (tr.inTransaction()) tr.rollback();  // a conflict: drawn again
          }
        }
      } catch (const std::exception&) {
        ++failures;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  std::set<int> all;
  for (const auto& v : drawn) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), size_t(2 * Draws));
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), 2 * Draws);
}

class MoneyNumbering : public moneytest::MoneyTest {};

TEST_F(MoneyNumbering, DuplicatesAndGapsOfANewInvoice) {
  start();
  // Number 38 was given back earlier but was not the last: the counter goes back and 38 is reused.
  EXPECT_EQ(newInvoice(), "38");
  EXPECT_TRUE(shown("N.B: il numero 38 è stato recuperato da una numerazione annullata al posto del numero 41."))
      << promptTexts();
  EXPECT_EQ(counter("H2"), 40);
  dm->IBContabFat->post();
  sql(QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, INTESTAZIONE) values "
              "(12, 1, 90, 1, '%1', '42', 'H2')").arg(moneytest::thisYear(3)));
  cfg("update INTESTAZIONI set PROGRESSIVO = 41 where SIGLA = 'H2'");
  prompter.clear();
  // Counter 41 while 42 is stored: 42 is told as already existing and passed over;
  // 43 then finds 41 missing (given up when 38 was recovered) and takes it instead.
  EXPECT_EQ(newInvoice(), "41");
  EXPECT_TRUE(shown("Attenzione! La fattura numero 42 è già esistente")) << promptTexts();
  EXPECT_TRUE(shown("N.B: il numero 41 è stato recuperato da una numerazione annullata al posto del numero 43."))
      << promptTexts();
  dm->IBContabFat->cancel();
  EXPECT_EQ(counter("H2"), 42);  // drawn at creation: the editor gives it back, not the cancel
  // A heading's first number: the gap check finds nothing and is silent.
  ds::SqlDataSet* f = dm->IBContabFat;
  f->append();
  f->fieldByName("NUMERO").clear();
  prompter.clear();
  dm->NuovoNumeroFatt("H1", f);
  EXPECT_EQ(f->fieldByName("NUMERO").asString(), "1");
  EXPECT_FALSE(shown("N.B")) << promptTexts();
  f->cancel();
}

// Numbers drawn at the save: a missing number is taken back only when the database
// proves it free. Not while another workstation is saving an invoice with it; yes
// for one abandoned, whoever else is attached; yes once the workstation that held
// it died before storing it.
TEST_F(MoneyNumbering, AGapIsNotTakenWhileAnotherWorkstationHoldsIt) {
  cfg("update IMP_CONTAB set NUMFATT_BEFOREPOST = '1'");
  start();
  auto other = std::make_unique<db::Database>();  // another workstation on the configuration database
  other->setDatabaseName(configPath());
  other->setSqlDialect(1);
  other->setParams({"user_name=SYSDBA", "password=x"});
  other->open();
  {
    TNumberDraw d(*other);
    ASSERT_EQ(d.Draw("H2", TCounterKind::Invoice), 41);  // committed; its invoice is being written
    d.Commit();
  }
  ds::SqlDataSet* f = dm->IBContabFat;
  auto numberNew = [&] {
    prompter.clear();
    f->append();
    dm->NuovoNumeroFatt("H2", f);
    return f->fieldByName("NUMERO").asString();
  };
  EXPECT_EQ(numberNew(), "38");
  EXPECT_TRUE(shown("N.B: il numero 38 è stato recuperato da una numerazione annullata al posto del numero 42."))
      << promptTexts();
  EXPECT_FALSE(shown(" 41")) << promptTexts();  // neither taken nor reported missing
  f->post();
  EXPECT_EQ(counter("H2"), 41);
  other.reset();  // killed before its invoice 41 was stored
  EXPECT_EQ(numberNew(), "41");
  EXPECT_TRUE(shown("N.B: il numero 41 è stato recuperato da una numerazione annullata al posto del numero 42."))
      << promptTexts();
  f->post();
  EXPECT_EQ(counter("H2"), 41);
  EXPECT_EQ(rows("select count(*) from CONTAB where TIPO = 1 and INTESTAZIONE = 'H2' and NUMERO in ('38', '41')").value(0), "2");

  // Cancelled: the last number goes back; a number that is not the last stays.
  cfg("update INTESTAZIONI set PROGRESSIVO = 45 where SIGLA = 'H2'");
  dm->AnnullaNuovoNumeroFatt(dm->IBContabFat, "H2", true, 45, "Societa");
  EXPECT_EQ(counter("H2"), 44);
  prompter.clear();
  dm->AnnullaNuovoNumeroFatt(dm->IBContabFat, "H2", true, 39, "Societa");
  EXPECT_EQ(counter("H2"), 44);
  EXPECT_EQ(prompter.texts().size(), 1);
  // Unknown heading: told, nothing changes.
  prompter.clear();
  dm->ResetNumeroFatt("ZZ", 5);
  EXPECT_TRUE(shown("Intestazione ZZ non trovata"));
}

// A number the database refuses at the save (another workstation is writing an
// invoice with it) stays issued: the invoice takes the next, and the user is told.
TEST_F(MoneyNumbering, ANumberRefusedAtTheSaveIsDrawnAgainAndTold) {
  cfg("update IMP_CONTAB set NUMFATT_BEFOREPOST = '1'");
  sql(QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, INTESTAZIONE) values "
              "(12, 1, 90, 1, '%1', '38', 'H2')").arg(moneytest::thisYear(3)));
  start();
  auto writer = pattest::open(file);
  pattest::exec(writer.get(), QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, "
                                      "INTESTAZIONE) values (12, 1, 91, 1, '%1', '41', 'H2')")
                                  .arg(moneytest::thisYear(4)));  // not committed yet
  ds::SqlDataSet* f = dm->IBContabFat;
  f->append();
  money::SalvaNuovaFattura(dm->Money(), *f);
  EXPECT_EQ(f->fieldByName("NUMERO").asString(), "42");
  EXPECT_TRUE(shown("Il numero 41 è stato usato da un'altra postazione: la fattura è stata salvata con il numero 42."))
      << promptTexts();
  EXPECT_FALSE(shown("recuperato")) << promptTexts();
  writer->defaultTransaction()->commit();
  EXPECT_EQ(rows("select NUMERO from CONTAB where TIPO = 1 and INTESTAZIONE = 'H2' and NUMERO in ('41', '42') order by NUMERO"),
            QStringList({"41", "42"}));
  EXPECT_EQ(counter("H2"), 42);
}

TEST_F(MoneyNumbering, NumberDrawnAtThePostIsHeldUntilTheRowIsStored) {
  cfg("update IMP_CONTAB set NUMFATT_BEFOREPOST = '1'");
  start();
  cfgtest::Conn other(configPath());
  ds::SqlDataSet* f = dm->IBContabFat;
  f->append();
  EXPECT_EQ(f->fieldByName("NUMERO").asString(), "");  // not numbered at creation
  dm->NuovoNumeroFatt("H2", f);
  EXPECT_EQ(f->fieldByName("NUMERO").asString(), "38");  // held: no other workstation draws meanwhile
  {
    auto d = std::make_unique<db::Database>();
    d->setDatabaseName(configPath());
    d->setSqlDialect(1);
    d->setParams({"user_name=SYSDBA", "password=x"});
    d->open();
    TNumberDraw busy(*d, 1);
    EXPECT_THROW(busy.Draw("H2", TCounterKind::Invoice), lm::Error);
  }
  f->post();
  EXPECT_EQ(counter("H2"), 40);
  EXPECT_EQ(rows("select count(*) from CONTAB where NUMERO = '38' and TIPO = 1").value(0), "1");
  // Abandoned before its post: the number goes back.
  f->append();
  dm->NuovoNumeroFatt("H2", f);
  EXPECT_EQ(f->fieldByName("NUMERO").asString(), "41");
  f->cancel();
  EXPECT_EQ(counter("H2"), 40);
  // Drawn by the before-post rule itself when the invoice has no number yet.
  f->append();
  f->post();
  EXPECT_EQ(f->fieldByName("NUMERO").asString(), "41");
  EXPECT_EQ(counter("H2"), 41);
}

// A workstation killed while it saves an invoice whose number it holds, then the
// practice goes on: a gap at most, never a number given twice.
TEST_F(MoneyNumbering, AWorkstationKilledWhileSavingAnInvoiceNeverLeavesADuplicate) {
  cfg("update IMP_CONTAB set NUMFATT_BEFOREPOST = '1', NOCHECKNUMFATT = 1");
  struct Kill {
    const char* moment;
    const char* stored41;  // invoices numbered 41 after the kill
  };
  const QString invoices41 = "select count(*) from CONTAB where NUMERO = '41' and TIPO = 1";
  const QString original = tmp.file("paz-before.gdb");
  ASSERT_TRUE(QFile::copy(file, original));
  for (const Kill& k : {Kill{"numero confermato", "0"}, Kill{"fattura salvata", "1"}}) {
    SCOPED_TRACE(k.moment);
    patient.close();
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(original, file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    cfg("update INTESTAZIONI set PROGRESSIVO = 40 where SIGLA = 'H2'");
    QProcess p;
    p.setProgram(realBin + "/lmdatamodule_InvoiceChild");
    p.setArguments({bin, tmp.file("home"), tmp.file("data"), tmp.file("ipc"), k.moment});
    p.start();
    ASSERT_TRUE(p.waitForFinished(180000));
    ASSERT_EQ(p.exitStatus(), QProcess::CrashExit) << p.readAllStandardError().toStdString();
    // The number was final before its invoice: the counter never lags behind it.
    EXPECT_EQ(counter("H2"), 41);
    EXPECT_EQ(rows(invoices41).value(0), k.stored41);

    // Another save after the restart takes the next number.
    QProcess again;
    again.setProgram(realBin + "/lmdatamodule_InvoiceChild");
    again.setArguments({bin, tmp.file("home"), tmp.file("data"), tmp.file("ipc"), ""});
    again.start();
    ASSERT_TRUE(again.waitForFinished(180000));
    EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(again.readAllStandardOutput()).contains("numero 42"));
    EXPECT_EQ(rows("select count(*) from (select NUMERO from CONTAB where TIPO = 1 and INTESTAZIONE = 'H2' "
                   "group by NUMERO having count(*) > 1)").value(0), "0");
  }
}

// A number stored already is never saved again: a new invoice whose number is
// taken (typed, or stored by another file) is told and takes the next free one.
TEST_F(MoneyNumbering, ANewInvoiceIsNeverSavedWithANumberStoredAlready) {
  cfg("update IMP_CONTAB set NUMFATT_BEFOREPOST = '1', NOCHECKNUMFATT = 1");
  // A crash left invoice 41 stored with the counter at 40.
  sql(QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, INTESTAZIONE) values "
              "(12, 1, 90, 1, '%1', '41', 'H2')").arg(moneytest::thisYear(3)));
  start();
  ds::SqlDataSet* f = dm->IBContabFat;
  f->append();
  f->post();
  EXPECT_EQ(f->fieldByName("NUMERO").asString(), "42");
  EXPECT_TRUE(shown("Attenzione! La fattura numero 41 è già esistente")) << promptTexts();
  EXPECT_EQ(counter("H2"), 42);
  // Typed over a stored number: told, and the next free number is saved.
  prompter.clear();
  f->append();
  f->fieldByName("NUMERO").setAsString("12");
  f->post();
  EXPECT_EQ(f->fieldByName("NUMERO").asString(), "43");
  EXPECT_TRUE(shown("Attenzione! La fattura numero 12 è già esistente")) << promptTexts();
  EXPECT_EQ(rows("select count(*) from CONTAB where TIPO = 1 and NUMERO in ('12', '41')").value(0), "2");
  EXPECT_EQ(counter("H2"), 43);
}

TEST_F(MoneyNumbering, RenumberingChangesTheInvoiceAndItsPaymentsOnly) {
  sql("update CONTAB set DESCRIZIONE = 'Fattura 12 e 112' where AUTOID = 12");
  sql(QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, INTESTAZIONE, DESCRIZIONE) "
              "values (12, 1, 91, 0, '%1', '12', 'H2', 'saldo fattura 12')").arg(moneytest::thisYear(5)));
  sql(QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, INTESTAZIONE, DESCRIZIONE) "
              "values (12, 1, 92, 6, '%1', '12', 'H2', 'proforma 12')").arg(moneytest::thisYear(5)));
  start();
  ASSERT_TRUE(dm->IBContabFat->locate("AUTOID", 12));
  QAction* a = dm->Action("ActionFatCambiaNumero");
  // A number in use is refused; so is text that is no number.
  for (auto [typed, told] : {std::pair{"13", "La fattura numero 13 è già esistente"}, {"abc", "non è un numero valido"}}) {
    prompter.clear();
    prompter.answerText(typed);
    a->trigger();
    EXPECT_EQ(rows("select NUMERO from CONTAB where AUTOID = 12").value(0), "12") << typed;
    EXPECT_TRUE(shown(told)) << promptTexts();
  }
  prompter.clear();
  prompter.answerText("115").answer(ui::Button::No);
  a->trigger();
  EXPECT_EQ(rows("select NUMERO || ':' || coalesce(DESCRIZIONE, '') from CONTAB where AUTOID in (12, 91, 92) order by AUTOID"),
            QStringList({"115:Fattura 115 e 112", "115:saldo fattura 115", "12:proforma 12"}));
  EXPECT_EQ(counter("H2"), 40);

  // A non-administrator may not renumber.
  dm->RecOpState().FOPAv = true;
  prompter.clear();
  a->trigger();
  EXPECT_TRUE(shown("Operatore non amministratore. Operazione non consentita")) << promptTexts();
  dm->RecOpState().FOPAv = false;
}

}  // namespace
