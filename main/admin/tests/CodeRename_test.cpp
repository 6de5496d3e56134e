// Renames of account, cash-desk and department codes over a configuration
// database, two patient data files and an accounting archive: the columns of
// each database, a code in use, a database out of reach, a failure part-way
// (nothing changes, pending edits stay), a rerun that completes, empty
// department codes.
#include <gtest/gtest.h>

#include "../../../dbcheck/tests/ConfigFixtures.h"
#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "AdminDb.h"
#include "CodeRename.h"
#include "DbFixtures.h"
#include "FbDatabase.h"
#include "TestSupport.h"

namespace {

// Hands cachedDatabase a builder that creates the archive at whatever path it is given. Inside the
// builder the transaction is declared after the database, so it is destroyed before the connection
// it points to.
QString archiveFile() {
  return lmtest::cachedDatabase("admin-archive", pattest::fingerprint(), [](const QString& p) {
    db::Database d;
    db::Transaction tr(&d);
    CreateAuxDatabase(d, tr, ndbContab, p, dbcheck::fixtureUser(), dbcheck::fixturePassword());
  });
}

// Seeds one account code C1 and one cash desk K1 in the configuration, in both patient files and
// in the archive. Two ways of reading back matter here: cfgRows goes through the shared
// transaction and sees pending edits, while rows opens the file by itself and sees what was
// committed there.
class Rename : public ::testing::Test {
protected:
  QString configPath, archivePath;
  QStringList files;
  std::unique_ptr<db::Database> config;
  // Declared after config, so it is destroyed first; a transaction must not outlive its
  // connection.
  std::unique_ptr<db::Transaction> shared;
  // Owns the databases whose raw pointers request passes on, so a TCodeRename is usable only while
  // these entries exist.
  std::vector<std::unique_ptr<db::Database>> listDB;

  void SetUp() override {
    configPath = cfgtest::newDatabase();
    files = {pattest::newFile(), pattest::newFile()};
    archivePath = archiveFile();
    config = pattest::open(configPath);
    shared = std::make_unique<db::Transaction>(config.get());
    for (const QString& f : files) {
      auto d = std::make_unique<db::Database>();
      d->setDatabaseName(f);
      // Name, credentials and dialect are set but nothing is opened here: the rename receives
      // closed databases.
      d->setParams({"user_name=" + dbcheck::fixtureUser(), "password=" + dbcheck::fixturePassword()});
      d->setSqlDialect(1);
      listDB.push_back(std::move(d));
    }
    cfg("insert into CONTI (SIGLA, DESCRIZIONE, TIPO) values ('C1', 'Cassa studio', 0)");
    cfg("insert into TIPOLOGIE (SIGLA, DESCRIZIONE, CONTO) values ('T1', 'Igiene', 'C1')");
    cfg("insert into CASSA_BANCHE (SIGLA, DESCRIZIONE) values ('K1', 'Banca')");
    cfg("insert into SALDI (SIGLA, ANNO) values ('K1', 2024)");
    cfg("insert into TIPOPAG (SIGLA, DESCRIZIONE, CASSABANCA) values ('P1', 'Bonifico', 'K1')");
    // Makes the configuration rows permanent while the transaction stays active. Without it, the
    // rollback in a later test would also remove C1, T1 and K1.
    shared->commitRetaining();
    for (const QString& f : files + QStringList{archivePath}) {
      auto d = pattest::open(f);
      const bool archive = f == archivePath;
      if (!archive) {
        pattest::exec(d.get(), "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, CONTO, CASSA) values (1, 'A', 'C1', 'K1')");
        // Three records cover the cases of a department code: null, empty text and a real code.
        // The department test reads them back in NUMERO_CARTELLA order.
        pattest::exec(d.get(), "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, ID_REPARTO) values (1, 1, null)");
        pattest::exec(d.get(), "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, ID_REPARTO) values (1, 2, '')");
        pattest::exec(d.get(), "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, ID_REPARTO) values (1, 3, 'R1')");
      }
      pattest::exec(d.get(), "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, CONTO, CASSA_BANCA, "
                             "BANCA_DI_GIRO) values (1, 1, 1, 2, 'C1', 'K1', 'K1')");
      // SIGLACONV gets the same text as CONTO on purpose. After a rename to C9 the pair must read
      // C9/C1; C9/C9 would mean that a column with another meaning was changed too.
      pattest::exec(d.get(), "insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, CONTO, "
                             "SIGLACONV) values (1, 1, 1, 1, 'C1', 'C1')");
      d->defaultTransaction()->commit();
    }
  }
  void TearDown() override {
    if (shared->inTransaction()) shared->rollback();
    listDB.clear();
  }
  void cfg(const QString& sql) {
    // A test may have ended the shared transaction with a rollback, so each statement makes sure
    // one is active.
    shared->startIfNeeded();
    db::Query q(config.get(), shared.get());
    q.setSQL(sql);
    q.execute();
    q.close();
  }
  QStringList cfgRows(const QString& sql) {
    shared->startIfNeeded();
    QStringList out;
    db::Query q(config.get(), shared.get());
    q.setSQL(sql);
    q.execute();
    while (q.next()) out << q.value(0).asString().trimmed();
    q.close();
    return out;
  }
  // Opens its own connection for each call, so a change left uncommitted by the rename does not
  // show up in the result.
  QStringList rows(const QString& file, const QString& sql) {
    auto d = pattest::open(file);
    return pattest::rows(d.get(), sql);
  }
  // Takes the file names from listDB at the moment of the call. After a setDatabaseName the
  // request has to be built again, or it keeps the old name.
  TCodeRename request(TCodeKind kind, const QString& from, const QString& to) {
    TCodeRename r;
    r.kind = kind;
    r.oldCode = from;
    r.newCode = to;
    r.config = config.get();
    r.configTr = shared.get();
    for (auto& d : listDB) r.files.push_back({d.get(), d->databaseName(), {}});
    r.archive = archivePath;
    return r;
  }
  // Every column that holds the account code, per database, in one line.
  QString accountState() {
    // Ten values in fixed order: two from the configuration, three from each patient file and two
    // from the archive. A missing or extra row shifts the line, so the comparison also catches
    // lost or doubled rows.
    QStringList s;
    s << cfgRows("select SIGLA from CONTI") << cfgRows("select CONTO from TIPOLOGIE where SIGLA = 'T1'");
    for (const QString& f : files)
      s << rows(f, "select CONTO from ANAGRAFICA where CODICE_CLIENTE = 1") << rows(f, "select CONTO from CONTAB")
        << rows(f, "select CONTO || '/' || SIGLACONV from DETTAGLIOFAT");
    s << rows(archivePath, "select CONTO from CONTAB") << rows(archivePath, "select CONTO || '/' || SIGLACONV from DETTAGLIOFAT");
    return s.join(' ');
  }
};

TEST_F(Rename, AccountEveryColumnOfEveryDatabaseButTheInsurerCode) {
  // The apostrophe in the new code would end a quoted SQL literal early, so the rename passes only
  // if the code reaches the statements as a value or properly escaped.
  RenameCode(request(TCodeKind::Conto, "C1", "X'9"));
  EXPECT_EQ(accountState(), "X'9 X'9 X'9 X'9 X'9/C1 X'9 X'9 X'9/C1 X'9 X'9/C1");
  EXPECT_TRUE(shared->inTransaction());  // committed retaining: other edits go on in it
}

TEST_F(Rename, CashDeskEveryColumn) {
  RenameCode(request(TCodeKind::Cassa, "K1", "K2"));
  QStringList s;
  s << cfgRows("select SIGLA from CASSA_BANCHE") << cfgRows("select SIGLA from SALDI")
    << cfgRows("select CASSABANCA from TIPOPAG");
  for (const QString& f : files + QStringList{archivePath}) {
    if (f != archivePath) s << rows(f, "select CASSA from ANAGRAFICA where CODICE_CLIENTE = 1");
    s << rows(f, "select CASSA_BANCA || BANCA_DI_GIRO from CONTAB");
  }
  // Three configuration values, then ANAGRAFICA and the CONTAB pair for each patient file, then
  // the archive's pair alone. K2K1 or K1K2 would show which of the two CONTAB columns was missed.
  EXPECT_EQ(s.join(' '), "K2 K2 K2 K2 K2K2 K2 K2K2 K2K2");
}

TEST_F(Rename, RefusalsChangeNothing) {
  const QString before = accountState();
  // C2 is inserted but not committed, so the refusal as a code in use depends on the check reading
  // through the shared transaction.
  cfg("insert into CONTI (SIGLA, DESCRIZIONE, TIPO) values ('C2', 'Banca', 0)");
  struct Case {
    const char* to;
    bool missingFile;
    const char* message;
  } cases[] = {
      {"C2", false, "già in uso"},
      {"C3", true, "non raggiungibile"},
      {"", false, "Indicare"},
  };
  for (const Case& c : cases) {
    TCodeRename r = request(TCodeKind::Conto, "C1", c.to);
    if (c.missingFile) {
      listDB[1]->setDatabaseName(files[1] + ".missing");
      // Built again because the first request was made before the name changed and still carries
      // the existing file.
      r = request(TCodeKind::Conto, "C1", c.to);
    }
    try {
      RenameCode(r);
      ADD_FAILURE() << c.to;
    } catch (const lm::Error& e) {
      EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
      if (c.missingFile) EXPECT_TRUE(e.message().contains(files[1] + ".missing"));
    }
    // Puts the real name back after every case, so that the next one fails for its own reason and
    // not for the missing file.
    listDB[1]->setDatabaseName(files[1]);
  }
  EXPECT_EQ(cfgRows("select SIGLA from CONTI order by SIGLA").join(' '), "C1 C2");  // the pending row stays
  // Removes the pending C2, which is not part of the state saved in before; what remains must
  // match it exactly.
  shared->rollback();
  EXPECT_EQ(accountState(), before);
}

TEST_F(Rename, FailurePartWayUndoesEveryDatabaseAndARerunCompletes) {
  const QString before = accountState();
  {
    auto d = pattest::open(files[1]);
    // Without this column the account update cannot succeed in the second file, while the
    // configuration, the first file and the archive could all take the change.
    pattest::execCommitted(d.get(), "alter table DETTAGLIOFAT drop CONTO");
  }
  cfg("insert into CONTI (SIGLA, DESCRIZIONE, TIPO) values ('P9', 'In sospeso', 0)");  // the dialog's pending edit
  EXPECT_THROW(RenameCode(request(TCodeKind::Conto, "C1", "C9")), lm::Error);
  // C1 is back and P9 is still there, so the undo reaches only the rename's own changes. A full
  // rollback of the shared transaction would have lost P9.
  EXPECT_EQ(cfgRows("select SIGLA from CONTI order by SIGLA").join(' '), "C1 P9");
  EXPECT_EQ(rows(files[0], "select CONTO from CONTAB").join(' '), "C1");
  EXPECT_EQ(rows(archivePath, "select CONTO from CONTAB").join(' '), "C1");

  // An earlier run that committed the configuration and the first file only.
  shared->rollback();
  // Sets up the half-done state: the configuration and the first file hold C9, the second file and
  // the archive still hold C1.
  cfg("update CONTI set SIGLA = 'C9' where SIGLA = 'C1'");
  cfg("update TIPOLOGIE set CONTO = 'C9'");
  shared->commitRetaining();
  {
    auto d = pattest::open(files[1]);
    pattest::execCommitted(d.get(), "alter table DETTAGLIOFAT add CONTO varchar(6)");
    // The column added again starts out null, so C1 has to be written back before the rename has
    // anything to replace.
    pattest::execCommitted(d.get(), "update DETTAGLIOFAT set CONTO = 'C1'");
    auto d0 = pattest::open(files[0]);
    pattest::execCommitted(d0.get(), "update ANAGRAFICA set CONTO = 'C9'");
    pattest::execCommitted(d0.get(), "update CONTAB set CONTO = 'C9'");
    pattest::execCommitted(d0.get(), "update DETTAGLIOFAT set CONTO = 'C9'");
  }
  // C9 already exists in CONTI, yet this is accepted because C1 is gone from there. In the refusal
  // test both the old and the new code are present, and that is what makes it a clash.
  RenameCode(request(TCodeKind::Conto, "C1", "C9"));
  EXPECT_EQ(accountState(), "C9 C9 C9 C9 C9/C1 C9 C9 C9/C1 C9 C9/C1");
}

TEST_F(Rename, DepartmentEmptyCodesAndNoArchiveNeeded) {
  TCodeRename r = request(TCodeKind::Reparto, "", "");
  // A department rename works without a configuration connection or transaction; the codes changed
  // here are in the patient files.
  r.config = nullptr;
  r.configTr = nullptr;
  RenameCode(r);  // empty texts become null, R1 stays
  EXPECT_EQ(rows(files[0], "select coalesce(ID_REPARTO, '<null>') from CARTELLE where CODICE_CLIENTE = 1 order by NUMERO_CARTELLA").join(' '),
            "<null> <null> R1");
  r = request(TCodeKind::Reparto, "", "R'2");
  r.archive = "/not/there.fdb";  // no part in a department rename
  // After the first rename both records hold null, so this step shows that an empty old code
  // matches null as well.
  RenameCode(r);
  for (const QString& f : files)
    EXPECT_EQ(rows(f, "select ID_REPARTO from CARTELLE where CODICE_CLIENTE = 1 order by NUMERO_CARTELLA").join(' '), "R'2 R'2 R1");
  // An empty new code is stored as null and not as empty text; coalesce makes the difference
  // visible.
  RenameCode(request(TCodeKind::Reparto, "R1", ""));
  EXPECT_EQ(rows(files[1], "select coalesce(ID_REPARTO, '<null>') from CARTELLE where CODICE_CLIENTE = 1 order by NUMERO_CARTELLA").join(' '),
            "R'2 R'2 <null>");
}

}  // namespace

#include <QLineEdit>

#include "CodeReplaceDlg.h"
#include "ScriptedPrompter.h"

namespace {

TEST_F(Rename, TheAccountWindowAsksRenamesAndReportsARefusal) {
  ui::ScriptedPrompter prompter;
  prompter.setAcknowledgeBoxes(true);
  // The request starts without codes: the window takes the old one from Edit1 and the new one from
  // Edit2 at each click.
  TContoReplaceDlg d(request(TCodeKind::Conto, {}, {}), nullptr);
  d.Edit1->setText("C1");
  d.Edit2->setText("C7");
  prompter.answer(ui::Button::Yes);
  d.ButtonAvviaClick();
  EXPECT_EQ(prompter.texts().last(), "Sostituzione effettuata");
  EXPECT_EQ(rows(files[1], "select CONTO from CONTAB").join(' '), "C7");
  // Brings C1 back next to C7, so that renaming C7 to C1 meets a code in use. The confirmation is
  // still asked first, hence the second queued Yes.
  cfg("insert into CONTI (SIGLA, DESCRIZIONE, TIPO) values ('C1', 'Di nuovo', 0)");
  d.Edit2->setText("C1");
  d.Edit1->setText("C7");
  prompter.answer(ui::Button::Yes);
  d.ButtonAvviaClick();
  EXPECT_TRUE(prompter.texts().last().contains("già in uso"));
}

}  // namespace
