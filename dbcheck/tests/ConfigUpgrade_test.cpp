// Upgrade of the configuration database on real embedded databases.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QDir>
#include <QFile>
#include <QLibrary>

#include "ConfigFixtures.h"
#include "TestSupport.h"
#include "UpgradeStatements.h"

using namespace dbcheck;
using cfgtest::Conn;

namespace {

struct Logged {
  QList<ConfigUpgradeNote> notes;
  ConfigUpgradeOptions options(const QString& folder = QString()) {
    ConfigUpgradeOptions o;
    o.programFolder = folder;
    o.log = [this](const ConfigUpgradeNote& n) { notes << n; };
    return o;
  }
  bool has(const QString& step, const QString& needle) const {
    for (const auto& n : notes)
      if (n.step == step && (n.statement.contains(needle) || n.message.contains(needle))) return true;
    return false;
  }
};

}  // namespace

// A file without a version and a new file end with the same schema and seed rows.
TEST(ConfigUpgrade, OldestFileReachesTheSchemaOfANewDatabase) {
  Conn oldDb(cfgtest::oldDatabase(0));
  ASSERT_EQ(oldDb.version(), "");
  ASSERT_TRUE(IsConfigDatabase(oldDb.db, &oldDb.tr));
  Logged log;
  const auto r = UpgradeConfigDatabase(oldDb.db, &oldDb.tr, QString(), log.options());
  EXPECT_EQ(r.outcome, ConfigUpgradeResult::Outcome::Upgraded);
  EXPECT_EQ(r.finalVersion, "157");

  Conn newDb(cfgtest::newDatabase());
  EXPECT_EQ(newDb.version(), "157");
  const QStringList oldMeta = cfgtest::metadataDump(oldDb), newMeta = cfgtest::metadataDump(newDb);
  for (const QString& l : oldMeta)
    EXPECT_TRUE(newMeta.contains(l)) << "only after the upgrade: " << l.toStdString();
  for (const QString& l : newMeta)
    EXPECT_TRUE(oldMeta.contains(l)) << "only in a new database: " << l.toStdString();
  EXPECT_EQ(oldMeta, newMeta);
  EXPECT_EQ(db::metadataDump(&oldDb.db), db::metadataDump(&newDb.db));
  for (const char* t : {"LISTINODEF", "TIPICARTELLE", "SUFFISSIAN", "IVA", "FTACCONTO", "ASPETTO",
                        "CONTROLLO_GESTIONE", "OP_VAR_DEFINE", "PWD", "IMP_PARODONTALE"}) {
    const QString sql = QString("select * from %1 order by 1, 2").arg(t);
    EXPECT_EQ(oldDb.rows(sql), newDb.rows(sql)) << t;
  }

  EXPECT_EQ(oldDb.scalar("select count(*) from LISTINODEF").toInt(), 4);
  EXPECT_EQ(oldDb.rows("select SIGLA, MODULO from TIPICARTELLE order by MODULO"),
            QStringList({"OR|2", "GH|3", "GE|4"}));
  EXPECT_EQ(oldDb.scalar("select count(*) from IVA").toInt(), 7);
  EXPECT_EQ(oldDb.scalar("select VALORE from IVA where SIGLA = '10'").toInt(), 10);
  EXPECT_EQ(oldDb.rows("select DESCR, VALORE from IVA where SIGLA in ('20', '22') order by SIGLA"),
            QStringList({"Iva 20%|20", "Iva 22%|22"}));
  // Only the statements meant to fail on a fresh file were skipped: the
  // second tries of step 130, the repeated department step and its twins.
  for (const auto& n : log.notes) EXPECT_FALSE(n.step == "pre-102") << n.text().toStdString();
}

// Starting again from 114 on a file already at 154 changes neither data nor schema.
TEST(ConfigUpgrade, RepeatedStepsLeaveDataAndSchemaAlone) {
  Conn c(cfgtest::oldDatabase(0));
  UpgradeConfigDatabase(c.db, &c.tr);
  c.exec("INSERT INTO DOCUMENTI (ID, DESCRIZIONE, STAMPA, TIPO, GUID) VALUES (1, 'Lettera', 0, 'Lettere', 1)");
  c.exec("INSERT INTO DOCUMENTI (ID, DESCRIZIONE, STAMPA, TIPO, GUID) VALUES (2, 'Ricetta', 1, 'Ricette', 2)");
  c.exec("INSERT INTO OPERATORI (SIGLA, DESCRIZIONE, LOGIN, DISATTIVO, NOSCADPASS) VALUES ('AB', 'Rossi', 'mario', '1', '0')");
  c.exec("UPDATE CONTROLLO_GESTIONE SET DESCRIZIONE = 'passaparola' WHERE SIGLA = '00'");
  c.exec("UPDATE IMP_CLINICA SET LOCK_FULL = 0, MOD_SCONTO = '2'");
  c.exec("INSERT INTO STAMPE (ID, TIPO, NOME_REPORT, SAVEPDF) VALUES (1, 'Lettere', 'x', '0')");
  c.exec("INSERT INTO SIMBOLI (SIMB_ID, NOME, VIEW_ORDER, PALETTE) VALUES (5, 'ponte', 9, 'Mia')");
  c.exec("INSERT INTO CODICI (TERAPIA, PROGRESSIVO, ID_COD, TEMPO, TEMPOTOT, SCONV) VALUES ('A', 0, 1, '10', 99, 'XYZ')");
  const QStringList data = cfgtest::dataDump(c);
  const QStringList meta = cfgtest::metadataDump(c);

  Logged log;
  const auto r = UpgradeConfigDatabase(c.db, &c.tr, "114", log.options());
  EXPECT_EQ(r.outcome, ConfigUpgradeResult::Outcome::Upgraded);
  EXPECT_EQ(c.version(), "157");
  EXPECT_EQ(cfgtest::dataDump(c), data);
  EXPECT_EQ(cfgtest::metadataDump(c), meta);
  EXPECT_GT(r.skippedStatements, 0);  // the adding statements found their objects
}

TEST(ConfigUpgrade, ChosenStartOnACurrentFileRepeatsOnlyThatStep) {
  Conn c(cfgtest::newDatabase());
  Logged log;
  const auto r = UpgradeConfigDatabase(c.db, &c.tr, "153", log.options());
  EXPECT_EQ(r.outcome, ConfigUpgradeResult::Outcome::Upgraded);
  EXPECT_EQ(c.version(), "157");
  ASSERT_EQ(log.notes.size(), 1);
  const ConfigUpgradeNote& n = log.notes.first();
  EXPECT_EQ(n.step, "153");
  EXPECT_TRUE(n.statement.contains("COMPENSI_OP"));
  EXPECT_FALSE(n.message.isEmpty());
  EXPECT_EQ(n.file, c.db.databaseName());
  EXPECT_TRUE(n.text().contains("153") && n.text().contains("COMPENSI_OP"));
}

// Start texts that match no step, versions above ours and versions that are no number.
TEST(ConfigUpgrade, StartTextsThatMatchNoStepLeaveTheFileAlone) {
  struct Case {
    const char* stored;
    const char* start;
    ConfigUpgradeResult::Outcome outcome;
    bool throws;
  };
  const Case cases[] = {
      {"120", "100", ConfigUpgradeResult::Outcome::Unchanged, false},
      {"120", "101", ConfigUpgradeResult::Outcome::Unchanged, false},
      {"157", "", ConfigUpgradeResult::Outcome::Unchanged, false},
      {"160", "", ConfigUpgradeResult::Outcome::Newer, false},
      {"160", "114", ConfigUpgradeResult::Outcome::Newer, false},
      {"12a", "", ConfigUpgradeResult::Outcome::NotANumber, false},
      {"12a", "114", ConfigUpgradeResult::Outcome::NotANumber, true},
  };
  Conn c(cfgtest::newDatabase());
  const QStringList meta = cfgtest::metadataDump(c);
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.stored) + " from " + k.start);
    c.exec(QString("COMMENT ON TABLE DB IS '%1'").arg(k.stored));
    if (k.throws) {
      try {
        UpgradeConfigDatabase(c.db, &c.tr, k.start);
        ADD_FAILURE() << "no error";
      } catch (const ConfigUpgradeError& e) {
        EXPECT_TRUE(e.message().contains(k.stored));
      }
    } else {
      const auto r = UpgradeConfigDatabase(c.db, &c.tr, k.start);
      EXPECT_EQ(r.outcome, k.outcome);
      if (k.outcome != ConfigUpgradeResult::Outcome::Unchanged) EXPECT_FALSE(r.message.isEmpty());
    }
    EXPECT_EQ(c.version(), k.stored);
  }
  EXPECT_EQ(cfgtest::metadataDump(c), meta);
}

// A file marked 131 whose step 130 did not finish gets it first; one that has it does not.
TEST(ConfigUpgrade, Step131CompletesAMissingStep130) {
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "rights missing" : "rights present");
    Conn c(cfgtest::oldDatabase(131));
    ASSERT_EQ(c.version(), "131");
    c.exec("INSERT INTO STAMPE (ID, TIPO, NOME_REPORT, SAVEPDF) VALUES (1, 'Lettere', 'x', '0')");
    if (missing)
      c.exec("DELETE FROM OP_VAR_DEFINE WHERE SIGLA IN ('OP_NO_MODPRES', 'OP_NO_MODAGENDA', 'OP_NO_MODLETTER', "
             "'OP_NO_FIRMADIG', 'OP_CLIN_BLOCCA', 'OP_CLIN_NODATE', 'F3', 'OP_PROFILO')");
    UpgradeConfigDatabase(c.db, &c.tr);
    EXPECT_EQ(c.version(), "157");
    EXPECT_EQ(c.scalar("select count(*) from OP_VAR_DEFINE where SIGLA in ('OP_NO_FIRMADIG', 'F3', 'OP_PROFILO')").toInt(),
              3);
    EXPECT_EQ(c.scalar("select SAVEPDF from STAMPE where ID = 1").toString(), missing ? "1" : "0");
  }
}

// Step 155 adds the generators of the reference-table exchange, each at the
// highest key present (COD_ID_GEN over every price list); a repeated step
// leaves them where they are and notes nothing.
TEST(ConfigUpgrade, Step155GeneratorsStartAtTheHighestKeys) {
  Conn c(cfgtest::oldDatabase(155));
  ASSERT_EQ(c.version(), "155");
  c.exec("INSERT INTO DOCUMENTI (ID, DESCRIZIONE, STAMPA, TIPO, GUID) VALUES (7, 'Lettera', 0, 'Lettere', 1)");
  c.exec("INSERT INTO STAMPE (ID, TIPO, NOME_REPORT, SAVEPDF) VALUES (12, 'Lettere', 'x', '0')");
  c.exec("INSERT INTO CODICI (TERAPIA, PROGRESSIVO, ID_COD) VALUES ('A', 0, 30)");
  c.exec("CREATE TABLE COD_B (TERAPIA VARCHAR(10) NOT NULL, PROGRESSIVO SMALLINT, ID_COD INTEGER)");
  c.exec("INSERT INTO COD_B (TERAPIA, PROGRESSIVO, ID_COD) VALUES ('B', 0, 45)");
  UpgradeConfigDatabase(c.db, &c.tr);
  EXPECT_EQ(c.version(), "157");
  const char* sql = "select gen_id(COD_ID_GEN, 0), gen_id(DOC_ID_GEN, 0), gen_id(STAMPE_ID_GEN, 0) from RDB$DATABASE";
  EXPECT_EQ(c.rows(sql), QStringList{"45|7|12"});

  c.exec("SET GENERATOR DOC_ID_GEN TO 50");
  Logged log;
  UpgradeConfigDatabase(c.db, &c.tr, "155", log.options());
  EXPECT_EQ(c.rows(sql), QStringList{"45|50|12"});
  EXPECT_TRUE(log.notes.isEmpty());
}

// Step 156 adds the generators of the clinical cases above the keys present; a new
// database has them at 0.
TEST(ConfigUpgrade, Step156CaseGeneratorsStartAtTheHighestKeys) {
  const char* sql = "select gen_id(CASI_ID_GEN, 0), gen_id(CASI_DET_ID_GEN, 0), gen_id(CASI_DETS_ID_GEN, 0) from RDB$DATABASE";
  Conn c(cfgtest::oldDatabase(156));
  ASSERT_EQ(c.version(), "156");
  c.exec("INSERT INTO CASICLINICI (ID_CASO, DESCRIZIONE) VALUES (4, 'Caso')");
  c.exec("INSERT INTO DETCLINICA (ID_DETCASO, ID_CASO, TERAPIA) VALUES (9, 4, 'X')");
  UpgradeConfigDatabase(c.db, &c.tr);
  EXPECT_EQ(c.version(), "157");
  EXPECT_EQ(c.rows(sql), QStringList{"4|9|0"});
  Conn fresh(cfgtest::newDatabase());
  EXPECT_EQ(fresh.rows(sql), QStringList{"0|0|0"});
}

// Step 119 renumbers the symbols 0, 1, 2 ... keeping the order of their numbers
// (not the order they are stored in) and sets the generator.
TEST(ConfigUpgrade, Step119RenumbersSymbols) {
  lmtest::TempDir dir;
  cfgtest::copyBinFile("newConfigImplant.txt", dir.path());
  QFile bin(dir.file("simboli.bin"));
  ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
  bin.close();
  Conn c(cfgtest::oldDatabase(119));
  for (int id : {9, 3, 7}) c.exec(QString("INSERT INTO SIMBOLI (SIMB_ID, NOME) VALUES (%1, 'S%1')").arg(id));
  ConfigUpgradeOptions o;
  o.programFolder = dir.path();
  UpgradeConfigDatabase(c.db, &c.tr, QString(), o);
  EXPECT_EQ(c.rows("select SIMB_ID, NOME, VIEW_ORDER, PALETTE, IDPALETTE from SIMBOLI order by SIMB_ID"),
            QStringList({"0|S3|0|Generale|0", "1|S7|1|Generale|0", "2|S9|2|Generale|0"}));
  EXPECT_EQ(db::generatorValue(&c.db, &c.tr, "SIMB_ID_GEN", 0), 3);
  EXPECT_FALSE(QFile::exists(dir.file("simboli.bin")));
}

// A failed renumbering stops the upgrade and the file keeps the version it had reached.
TEST(ConfigUpgrade, FailedRenumberingStopsAt119) {
  Conn c(cfgtest::oldDatabase(119));
  c.exec("INSERT INTO SIMBOLI (SIMB_ID, NOME) VALUES (1, 'x')");
  c.exec("CREATE EXCEPTION NO_RENUMBER 'bloccato'");
  c.exec("CREATE TRIGGER SIMBOLI_LOCK FOR SIMBOLI BEFORE UPDATE AS BEGIN EXCEPTION NO_RENUMBER; END");
  try {
    UpgradeConfigDatabase(c.db, &c.tr);
    ADD_FAILURE() << "no error";
  } catch (const ConfigUpgradeError& e) {
    EXPECT_TRUE(e.message().contains("119"));
  }
  EXPECT_EQ(c.version(), "119");
  EXPECT_EQ(c.scalar("select SIMB_ID from SIMBOLI").toInt(), 1);
}

// Step 125 folds costs and times into every price list.
TEST(ConfigUpgrade, Step125TotalsTimesAndMovesCosts) {
  Conn c(cfgtest::oldDatabase(125));
  c.exec("CREATE TABLE COD_PROVA (TERAPIA VARCHAR(10) NOT NULL, PROGRESSIVO SMALLINT DEFAULT 0 NOT NULL, "
         "ID_COD INTEGER NOT NULL, TEMPO VARCHAR(3), ID_COSTO INTEGER)");
  c.exec("INSERT INTO COSTI (ID_COSTO, DESCRIZIONE, COSTO) VALUES (7, 'corona', 120)");
  for (const char* t : {"CODICI", "COD_PROVA"}) {
    int p = 0;
    for (const char* tempo : {"10", "20", "30"})
      c.exec(QString("INSERT INTO %1 (TERAPIA, PROGRESSIVO, ID_COD, TEMPO, ID_COSTO) VALUES ('T1', %2, %2, '%3', 7)")
                 .arg(t)
                 .arg(p++)
                 .arg(tempo));
  }
  UpgradeConfigDatabase(c.db, &c.tr);
  EXPECT_EQ(c.version(), "157");
  for (const char* t : {"CODICI", "COD_PROVA"}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(c.rows(QString("select PROGRESSIVO, TEMPOTOT, COSTOLAB, TIPOPERCOP from %1 order by PROGRESSIVO").arg(t)),
              QStringList({"0|60|120|0", "1|<null>|120|0", "2|<null>|120|0"}));
    EXPECT_FALSE(c.db.columnExists(t, "ID_COSTO"));
  }
  EXPECT_FALSE(c.db.tableExists("COSTI"));
}

// Step 139 takes the two invoicing switches from config.ini as whole numbers only.
TEST(ConfigUpgrade, Step139ReadsConfigIniSwitchesAsNumbers) {
  lmtest::TempDir dir;
  QFile ini(dir.file("config.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[fatturazione]\nbloccanocf=1\nNo Controllo Numerazione=0; drop table IVA\n");
  ini.close();
  Conn c(cfgtest::oldDatabase(131));
  c.exec("INSERT INTO IMP_CONTAB (ID) VALUES (1)");
  Logged log;
  UpgradeConfigDatabase(c.db, &c.tr, QString(), log.options(dir.path()));
  EXPECT_EQ(c.rows("select BLOCCANOCF, NOCHECKNUMFATT from IMP_CONTAB order by ID"),
            QStringList({"1|<null>", "1|<null>"}));
  EXPECT_TRUE(c.db.tableExists("IVA"));
  EXPECT_TRUE(log.has("139", "No Controllo Numerazione"));
}

// The script of step 110 may be missing: the steps go on and the log names the
// file. The status templates of step 118 are stored byte for byte.
TEST(ConfigUpgrade, OptionalFilesOfTheProgramFolder) {
  lmtest::TempDir dir;
  QFile f(dir.file("status.stream"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  const QByteArray bytes("\x00\x01layout\xff", 9);
  f.write(bytes);
  f.close();
  Conn c(cfgtest::oldDatabase(109));
  Logged log;
  const auto r = UpgradeConfigDatabase(c.db, &c.tr, QString(), log.options(dir.path()));
  EXPECT_EQ(r.finalVersion, "157");
  EXPECT_TRUE(log.has("110", "newConfigImplant.txt"));
  EXPECT_FALSE(c.db.tableExists("IMPIANTI"));
  db::Query q(&c.db, &c.tr);
  q.setSQL("select STATUS from IMP_IMMAGINI");
  q.execute();
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).asBytes(), bytes);
  q.close();
}

// The start-up check of a file at 154 (the conversion module's entry the
// configuration thread calls): a stopped upgrade of an older release may have
// left out seed rows, which it adds; rows a user removed or changed stay as
// they are, and a complete file is left untouched.
TEST(ConfigUpgrade, StartUpCheckAddsTheSeedRowsAFileAt154Lacks) {
  QLibrary module(settings::programFolder() + "/libLMFileConvert.so");
  ASSERT_TRUE(module.load()) << module.errorString().toStdString();
  auto check = reinterpret_cast<void (*)(db::Query*)>(module.resolve("CompletaRigheConfig"));
  ASSERT_NE(check, nullptr);

  Conn c(cfgtest::newDatabase());
  const QStringList complete = cfgtest::dataDump(c);
  EXPECT_EQ(CompleteConfigSeedRows(c.db, &c.tr), 0);
  EXPECT_EQ(cfgtest::dataDump(c), complete);

  // What stopped upgrades left out.
  c.exec("DELETE FROM TIPICARTELLE WHERE SIGLA IN ('OR', 'GE')");
  c.exec("DELETE FROM LISTINODEF");
  c.exec("DELETE FROM SUFFISSIAN");
  c.exec("DELETE FROM OP_VAR_DEFINE WHERE SIGLA IN ('OP_NO_ORTO', 'F3', 'OP_PROFILO')");
  c.exec("UPDATE IMP_CLINICA SET CODICIDEF = 'COD_STUDIO'");
  // What users did.
  c.exec("DELETE FROM TIPICARTELLE WHERE SIGLA = 'GH'");
  c.exec("INSERT INTO TIPICARTELLE (SIGLA, DESCRIZIONE, MODULO) VALUES ('G2', 'Gnatologia adulti', 3)");
  c.exec("DELETE FROM IVA WHERE SIGLA = '20'");
  c.exec("DELETE FROM IVA WHERE SIGLA = '22'");  // a file made before the rate was seeded
  c.exec("DELETE FROM ASPETTO WHERE ID = 'A'");

  {
    db::Query stmt(&c.db, &c.tr);
    check(&stmt);
  }
  EXPECT_EQ(c.rows("select SIGLA, MODULO from TIPICARTELLE where MODULO > 1 order by SIGLA"),
            QStringList({"G2|3", "GE|4", "OR|2"}));
  EXPECT_EQ(c.rows("select MODULO, DESCR, PREZZIARIO from LISTINODEF order by MODULO"),
            QStringList({"1|Odontoiatrica|COD_STUDIO", "2|Ortodontica|<null>", "3|Gnatologia|<null>", "4|Generica|<null>"}));
  EXPECT_EQ(c.rows("select SIGLA, SUFFISSO from SUFFISSIAN order by SIGLA"),
            QStringList({"01|Sig.", "02|Gentile", "03|Prof."}));
  EXPECT_EQ(c.rows("select SIGLA from OP_VAR_DEFINE where SIGLA in ('OP_NO_ORTO', 'F3', 'OP_PROFILO') order by SIGLA"),
            QStringList({"F3", "OP_NO_ORTO", "OP_PROFILO"}));
  EXPECT_EQ(c.scalar("select count(*) from IVA where SIGLA = '20'").toInt(), 0);
  EXPECT_EQ(c.rows("select SIGLA, DESCR, VALORE from IVA where VALORE >= 20 order by SIGLA"),
            QStringList({"22|Iva 22%|22"}));
  EXPECT_EQ(c.rows("select ID from ASPETTO order by ID"), QStringList({"B", "C"}));

  const QStringList repaired = cfgtest::dataDump(c);
  EXPECT_EQ(CompleteConfigSeedRows(c.db, &c.tr), 0);
  EXPECT_EQ(cfgtest::dataDump(c), repaired);
}

// The check first asks all its counts at once and goes table by table only when
// something may be missing: each omission alone is still found and mended, and
// a table whose rows are added only when it is empty keeps what a user left.
TEST(ConfigUpgrade, StartUpCheckFindsEachOmissionAlone) {
  struct Case {
    const char* remove;
    const char* count;  // counted again after the check
    int expected;
    int added;
  } cases[] = {
      {"DELETE FROM LISTINODEF WHERE MODULO = 3", "select count(*) from LISTINODEF where MODULO = 3", 1, 1},
      {"DELETE FROM TIPICARTELLE WHERE SIGLA = 'GE'", "select count(*) from TIPICARTELLE where SIGLA = 'GE'", 1, 1},
      {"DELETE FROM SUFFISSIAN", "select count(*) from SUFFISSIAN", 3, 3},
      {"DELETE FROM IMP_PARODONTALE", "select count(*) from IMP_PARODONTALE where ID = 0", 1, 1},
      // the ordinary VAT rate, missing from files made before it was seeded
      {"DELETE FROM IVA WHERE SIGLA = '22'", "select count(*) from IVA where SIGLA = '22' and VALORE = 22", 1, 1},
      // a rate at 22% under a practice's own code is the rate: no second row
      {"UPDATE IVA SET SIGLA = 'N2' WHERE SIGLA = '22'", "select count(*) from IVA where VALORE = 22", 1, 0},
      {"DELETE FROM OP_VAR_DEFINE WHERE SIGLA = 'OP_NO_ORTO'",
       "select count(*) from OP_VAR_DEFINE where SIGLA = 'OP_NO_ORTO'", 1, 1},
      // rows a user deleted from a table that still has others stay deleted
      {"DELETE FROM ASPETTO WHERE ID = 'B'", "select count(*) from ASPETTO where ID = 'B'", 0, 0},
      // the implant chart's settings row and a catalogue key of files made before them
      {"DELETE FROM IMP_IMPLANT",
       "select count(*) from IMP_IMPLANT where ID = 1 and SIZE_FONT = 24 and COL_FONT = 16777215", 1, 1},
      {"DROP SEQUENCE ID_SERIE_GEN",
       "select count(*) from RDB$GENERATORS where RDB$GENERATOR_NAME = 'ID_SERIE_GEN'", 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.remove);
    Conn c(cfgtest::newDatabase());
    c.exec(k.remove);
    EXPECT_EQ(CompleteConfigSeedRows(c.db, &c.tr), k.added);
    EXPECT_EQ(c.scalar(k.count).toInt(), k.expected);
  }
}

// A file whose FTP password column an older step made 30 characters long is
// widened by the start-up check for the sealed form, once, keeping its value.
TEST(ConfigUpgrade, StartUpCheckWidensTheFtpPasswordColumnForItsSealedForm) {
  Conn c(cfgtest::newDatabase());
  const QString length = "select f.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS rf join RDB$FIELDS f on "
                         "f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME = 'IMP_IMMAGINI' "
                         "and rf.RDB$FIELD_NAME = 'PWDFTP'";
  EXPECT_EQ(c.scalar(length).toInt(), kSealedPasswordLength);  // a new file has the room already
  c.exec("ALTER TABLE IMP_IMMAGINI DROP PWDFTP");
  c.exec("ALTER TABLE IMP_IMMAGINI ADD PWDFTP VARCHAR(30)");
  c.exec("UPDATE IMP_IMMAGINI SET PWDFTP = 'in chiaro' WHERE ID = 0");
  Logged log;
  EXPECT_EQ(CompleteConfigSeedRows(c.db, &c.tr, log.options()), 0);
  ASSERT_EQ(log.notes.size(), 1);
  EXPECT_TRUE(log.notes.first().text().contains("PWDFTP")) << log.notes.first().text().toStdString();
  EXPECT_EQ(c.scalar(length).toInt(), kSealedPasswordLength);
  EXPECT_EQ(c.rows("select PWDFTP from IMP_IMMAGINI where ID = 0"), QStringList{"in chiaro"});
  c.exec("UPDATE IMP_IMMAGINI SET PWDFTP = '" + QString(kSealedPasswordLength, 'x') + "' WHERE ID = 0");
  Logged again;
  EXPECT_EQ(CompleteConfigSeedRows(c.db, &c.tr, again.options()), 0);
  EXPECT_TRUE(again.notes.isEmpty());
}

// Four programs starting together on a file that lacks seed rows, two of them in
// tables without a key: the rows are added once.
TEST(ConfigUpgrade, StartUpCheckByProgramsTogetherAddsEachRowOnce) {
  const QString path = cfgtest::newDatabase();
  {
    Conn c(path);
    c.exec("DELETE FROM LISTINODEF");
    c.exec("DELETE FROM IMP_PARODONTALE");
    c.exec("DELETE FROM SUFFISSIAN");
  }
  std::vector<std::unique_ptr<Conn>> programs;
  for (int i = 0; i < 4; ++i) programs.push_back(std::make_unique<Conn>(path));
  std::atomic<int> added{0};
  std::vector<std::thread> threads;
  for (auto& p : programs)
    threads.emplace_back([&added, c = p.get()] {
      try {
        added += CompleteConfigSeedRows(c->db, &c->tr);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    });
  for (std::thread& t : threads) t.join();
  programs.clear();
  Conn c(path);
  EXPECT_EQ(added.load(), 8);
  EXPECT_EQ(c.rows("select MODULO from LISTINODEF order by MODULO"), QStringList({"1", "2", "3", "4"}));
  EXPECT_EQ(c.scalar("select count(*) from IMP_PARODONTALE").toInt(), 1);
  EXPECT_EQ(c.scalar("select count(*) from SUFFISSIAN").toInt(), 3);
}

// Which definitions may wait for a shared commit: only those the engine cannot
// refuse when it commits them.
TEST(UpgradeStatements, PlainAdditions) {
  const struct {
    const char* sql;
    bool plain;
  } cases[] = {
      {"ALTER TABLE OPERATORI ADD LOGIN VARCHAR(15), ADD CODICE_AUT VARCHAR(15)", true},
      {"alter table OP_VAR add OP_NO_RUBRICA smallint default 0", true},
      {"ALTER TABLE IMP_IMMAGINI ADD UNIQUE_DIR CHAR(1)", true},
      {"ALTER TABLE POSOLOGIE ADD TIPO CHAR(1) DEFAULT 0 NOT NULL", false},
      {"ALTER TABLE CONTI ADD CONSTRAINT PK_CONTI_1 PRIMARY KEY (SIGLA)", false},
      {"ALTER TABLE X ADD A INTEGER REFERENCES Y", false},
      {"ALTER TABLE ICONE DROP IMMAGINE", false},
      {"ALTER TABLE DOCUMENTI ALTER TIPO TO STAMPA, ADD TIPO VARCHAR(30)", false},
      {"ALTER TABLE X ADD A INTEGER, ALTER B TYPE VARCHAR(6)", false},
      {"CREATE TABLE ICONE (SIGLA TIPOSPEC NOT NULL, CONSTRAINT PK_ICONE PRIMARY KEY (SIGLA))", true},
      {"CREATE TABLE A (ID INTEGER, FOREIGN KEY (ID) REFERENCES B (ID))", false},
      {"CREATE GENERATOR ID_LOG_GEN", true},
      {"CREATE GENERATOR ID_LOG_GEN; DROP TABLE X", false},
      {"CREATE INDEX IX ON T (A)", false},
      {"UPDATE OPERATORI SET OP_NO_CLINICO = 0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlainAddition(c.sql), c.plain) << c.sql;
}

// Additions that share a commit: one refused in the middle is skipped and
// reported alone, the others are there for the data change that follows, and a
// statement that needs the additions before it is judged after they are committed.
TEST(UpgradeStatements, GroupedAdditionsBehaveAsCommittedOneByOne) {
  Conn c(cfgtest::newDatabase());
  QStringList failures;
  int ran = 0;
  SetUpgradeStatementHook([&](const QString&, const QString&, const QString&) { ++ran; });
  UpgradeStatementRunner runner(c.db, c.tr, "config", [&](const QString& sql, const QString&) { failures << sql; });
  const CommitRule grouped{true, true, true};
  EXPECT_FALSE(runner.run("CREATE TABLE T_GROUP (ID INTEGER NOT NULL)", grouped));
  EXPECT_FALSE(runner.run("ALTER TABLE T_GROUP ADD A SMALLINT", grouped));
  EXPECT_TRUE(runner.run("ALTER TABLE T_GROUP ADD A SMALLINT", grouped));  // already there
  EXPECT_FALSE(runner.run("ALTER TABLE T_GROUP ADD B VARCHAR(5)", grouped));
  EXPECT_FALSE(runner.run("CREATE GENERATOR T_GROUP_GEN", grouped));
  EXPECT_FALSE(runner.run("INSERT INTO T_GROUP (ID, A, B) VALUES (1, 2, 'x')", grouped));
  EXPECT_FALSE(runner.run("ALTER TABLE T_GROUP ADD C INTEGER", grouped));
  runner.flush();
  SetUpgradeStatementHook({});
  EXPECT_EQ(failures, QStringList{"ALTER TABLE T_GROUP ADD A SMALLINT"});
  EXPECT_EQ(ran, 7);
  EXPECT_EQ(c.rows("select ID, A, B, C from T_GROUP"), QStringList{"1|2|x|<null>"});
  EXPECT_TRUE(c.db.columnExists("T_GROUP", "C"));
}
