// The agenda database through TDM1: each upgrade start against a fresh database,
// a failing step, a later version, the notes table, a patient file and an
// unreachable file refused, the login of config.ini or of the user, the cloud
// flags, the agenda datasets and the key of a slot.
#include "../../dbcheck/tests/ConfigFixtures.h"
#include "../../dbcheck/tests/PatientTestFixtures.h"
#include "AgendaFixtures.h"
#include <QTimeZone>

#include "UserRegistry.h"

using namespace agtest;

namespace {

// The data module on the agenda database of config.ini.
std::unique_ptr<TDM1> started(const ProgramFolder& /*folder*/) {
  auto dm = std::make_unique<TDM1>();
  dm->DataModuleCreate();
  return dm;
}

}  // namespace

TEST(DM1Database, EveryStartReachesTheFreshSchema) {
  const QString fresh = newAgendaDb();
  const QString want = dump(fresh);
  for (int v : {0, 101, 104, 106, 108, 109}) {
    const QString file = v == 109 ? newAgendaDb() : oldAgendaDb(v);
    exec(file, {"DROP TABLE NOTE"});  // made on open when missing
    ProgramFolder folder;
    folder.setAgenda(file);
    writeSettings(file, twoAgendas());
    ui::ScriptedPrompter p;
    p.setAcknowledgeBoxes(true);
    auto dm = started(folder);
    ASSERT_EQ(dm->listDB.size(), 1u) << v << p.texts().join('\n').toStdString();
    EXPECT_EQ(dm->listAg.size(), 2u) << v;
    dm.reset();
    EXPECT_EQ(version(file), "109") << v;
    EXPECT_EQ(dump(file), want) << v;
    EXPECT_TRUE(p.texts().isEmpty()) << v << p.texts().join('\n').toStdString();
  }
}

TEST(DM1Database, AFailingStepStopsAtTheVersionReached) {
  // At 104 without its waiting-list table, step 105 cannot alter it.
  const QString file = oldAgendaDb(104);
  exec(file, {"DROP TABLE GEST_ATTESA"});
  const QString before = dump(file);
  ProgramFolder folder;
  folder.setAgenda(file);
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  auto dm = started(folder);
  EXPECT_TRUE(dm->listDB.empty());
  EXPECT_TRUE(dm->listAg.empty());
  dm.reset();
  EXPECT_EQ(version(file), "104");
  EXPECT_EQ(dump(file), before);
  const QString shown = p.texts().join('\n');
  EXPECT_TRUE(shown.contains("fermo alla versione 104: passo 105")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("GEST_ATTESA")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("Attenzione. nessuna tabella agenda impostata"));
}

TEST(DM1Database, ALaterVersionIsLeftUntouched) {
  const QString file = oldAgendaDb(110);
  writeSettings(file, twoAgendas());
  const QString before = dump(file);
  ProgramFolder folder;
  folder.setAgenda(file);
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  auto dm = started(folder);
  EXPECT_EQ(dm->listAg.size(), 2u);
  dm.reset();
  EXPECT_EQ(version(file), "110");
  EXPECT_EQ(dump(file), before);
}

TEST(DM1Database, PatientFilesAndUnreachableFilesAreRefused) {
  const QString patient = pattest::newFile();
  const QString patientDump = [&] {
    auto d = pattest::open(patient);
    return db::metadataDump(d.get());
  }();
  ProgramFolder folder;
  for (const QString& file : {patient, folder.file("manca.fdb")}) {
    folder.setAgenda(file);
    ui::ScriptedPrompter p;
    p.setAcknowledgeBoxes(true);
    auto dm = started(folder);
    EXPECT_TRUE(dm->listDB.empty());
    EXPECT_TRUE(dm->listAg.empty());
    EXPECT_EQ(dm->dxOrari.recordCount(), 0);
    const QStringList shown = p.texts();
    ASSERT_EQ(shown.size(), 2) << shown.join('\n').toStdString();
    if (file == patient) EXPECT_TRUE(shown[0].contains("archivio pazienti")) << shown[0].toStdString();
    EXPECT_EQ(shown[1], "Attenzione. nessuna tabella agenda impostata");
  }
  auto d = pattest::open(patient);
  EXPECT_EQ(db::metadataDump(d.get()), patientDump);
}

// A new practice on the embedded default gets an agenda database with one
// agenda at its first start and keeps it; a server installation, or a program
// folder without the agenda script, is told plainly and left as it was.
TEST(DM1Database, ANewPracticeOnTheEmbeddedDefaultGetsItsAgenda) {
  {
    ProgramFolder folder;
    ASSERT_TRUE(QFile::copy(QDir(folder.bin()).filePath("newGdbAgenda.txt"), folder.file("newGdbAgenda.txt")));
    for (int run = 0; run < 2; ++run) {
      ui::ScriptedPrompter p;
      p.setAcknowledgeBoxes(true);
      auto dm = started(folder);
      ASSERT_EQ(dm->listAg.size(), 1u) << p.texts().join('\n').toStdString();
      EXPECT_EQ(dm->listAg[0].agenda + "=" + dm->listAg[0].file, "Poltrona 1=POLTRONA_1");
      EXPECT_TRUE(p.texts().isEmpty()) << p.texts().join('\n').toStdString();
    }
    EXPECT_EQ(folder.config().ReadString("Database Ag", "File"), "agenda.gdb");
    EXPECT_EQ(QDir(folder.file("database")).entryList(QDir::Files), QStringList{"agenda.gdb"});
    EXPECT_EQ(version(folder.file("database/agenda.gdb")), "109");
  }
  for (const bool server : {true, false}) {
    ProgramFolder folder;
    if (server) folder.config().WriteString("Database", "host", "127.0.0.1");
    ui::ScriptedPrompter p;
    p.setAcknowledgeBoxes(true);
    auto dm = started(folder);
    EXPECT_TRUE(dm->listAg.empty());
    const QStringList shown = p.texts();
    ASSERT_EQ(shown.size(), 2) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown[0].startsWith("Nessun database agenda impostato")) << shown[0].toStdString();
    EXPECT_EQ(shown[0].contains("Impossibile creare il database delle agende"), !server) << shown[0].toStdString();
    EXPECT_EQ(shown[1], "Attenzione. nessuna tabella agenda impostata");
    EXPECT_TRUE(folder.config().ReadString("Database Ag", "File").isEmpty());
    EXPECT_TRUE(QDir(folder.file("database")).entryList(QDir::Files).isEmpty());
  }
}

TEST(DM1Database, LoginFromConfigOrFromTheUserKey) {
  ProgramFolder folder;
  TDM1 dm;
  // No key: the login of the arguments stays.
  dm.SetParamDatabase(0, false, true, "a.fdb", "", "SYSDBA", "segreta", "R1", "V1");
  dm.SetParamDatabase(0, false, false, "a.fdb", "", "SYSDBA", "segreta", "R1", "V1");
  dm.SetParamDatabase(0, false, true, "b.fdb", "srv", "X", "Y", "Z", "W");
  EXPECT_EQ(dm.recDbOpen.user, "SYSDBA");
  EXPECT_EQ(dm.recDbOpen.pwd, "segreta");
  EXPECT_EQ(dm.recDbOpen.vista, "V1");
  EXPECT_EQ(dm.recDbOpen.fgdb, "b.fdb");
  EXPECT_EQ(dm.recDbOpen.host, "srv");
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\quor software\\Vudive Zir\\login\\", true));
  reg.WriteString("user_name", "MARIO");
  reg.WriteString("Vista", "Ingresso");
  dm.SetParamDatabase(0, false, true, "b.fdb", "", "X", "Y", "Z", "W");
  EXPECT_EQ(dm.recDbOpen.user, "MARIO");
  EXPECT_EQ(dm.recDbOpen.pwd, "segreta");  // not in the key
  EXPECT_EQ(dm.recDbOpen.vista, "Ingresso");
}

TEST(DM1Database, CloudFlagsFromTheConfigurationDatabase) {
  const QString agendaFile = newAgendaDb();
  writeSettings(agendaFile, twoAgendas());
  const struct {
    // nullptr: no practice row; "state|flags" with a state column; "=id|account|flags" the row
    // as the settings page writes it, without one.
    const char* setup;
    bool online, sync;
  } cases[] = {{nullptr, false, false},     {"0|110000", true, true},        {"0|100000", true, false},
               {"0|11", true, false},        {"1|110000", false, false},      {"=1|x|110000", true, true},
               {"=0|x|110000", false, false}, {"=1||110000", false, false}};
  for (const auto& c : cases) {
    const QString config = cfgtest::newDatabase();
    QStringList s;
    if (c.setup && c.setup[0] == '=') {
      const QStringList parts = QString(c.setup).mid(1).split('|');
      auto d = pattest::open(config);
      d->defaultTransaction()->startIfNeeded();
      db::Query q(d.get(), d->defaultTransaction());
      q.setSQL("insert into WEBACCOUNT (ID, WEBDATI_STUDIO, WEB_SINCRONIZZA) values (:I, :D, :S)");
      q.bind("I", parts[0].toInt());
      q.bind("D", parts[1].isEmpty() ? QVariant() : QVariant(parts[1].toLatin1()));
      q.bind("S", parts[2]);
      q.execute();
      d->defaultTransaction()->commit();
    } else if (c.setup) {
      const QStringList parts = QString(c.setup).split('|');
      s << "ALTER TABLE WEBACCOUNT ADD WEBSTATO_STUDIO SMALLINT"
        << QString("insert into WEBACCOUNT (ID, WEB_SINCRONIZZA, WEBSTATO_STUDIO) values (1, '%1', %2)")
               .arg(parts[1], parts[0]);
    }
    if (!s.isEmpty()) {
      auto d = pattest::open(config);
      for (const QString& st : s) pattest::execCommitted(d.get(), st);
    }
    ProgramFolder folder;
    folder.setAgenda(agendaFile, config);
    ui::ScriptedPrompter p;
    p.setAcknowledgeBoxes(true);
    auto dm = started(folder);
    EXPECT_EQ(dm->isAreaOnLine, c.online) << (c.setup ? c.setup : "none");
    EXPECT_EQ(dm->strSincroWebApp, c.sync) << (c.setup ? c.setup : "none");
    EXPECT_FALSE(dm->IBDatabaseConfig.connected());
    // The cloud events of the datasets follow the flags.
    ASSERT_FALSE(dm->listAg.empty());
    EXPECT_EQ(bool(dm->listAg.front().dataset->beforeDelete), c.online && c.sync);
  }
}

TEST(DM1Database, AgendaDatasetsAndTheKeyOfASlot) {
  const QString file = newAgendaDb();
  writeSettings(file, settingsText({"[Agenda]", "Rossi=rossi", "Strana=ROSSI;DROP", "[Orari]", "Intervallo=30"}));
  ProgramFolder folder;
  folder.setAgenda(file);
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  auto dm = started(folder);
  ASSERT_EQ(dm->listAg.size(), 2u);
  // A refused table name leaves its agenda without a dataset, said once.
  EXPECT_EQ(dm->listAg[1].dataset, nullptr);
  ASSERT_EQ(p.texts().size(), 1);
  EXPECT_TRUE(p.texts()[0].contains("Strana")) << p.texts()[0].toStdString();
  p.clear();
  ds::SqlDataSet* a = dm->listAg[0].dataset;
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(dm->DSAg, a);

  // Two workstations book the same slot: the second is refused and keeps its row.
  TDM1 other;
  other.recDbOpen = dm->recDbOpen;
  ASSERT_TRUE(other.ApriDatabaseAgenda());
  std::unique_ptr<ds::SqlDataSet> b(other.CreaDataSetAgenda("Rossi", "ROSSI", 0));
  const QDate day(2026, 12, 14);
  for (ds::SqlDataSet* d : {a, b.get()}) {
    d->setParam("D1", day);
    d->setParam("D2", day);
    d->open();
    d->append();
    d->fieldByName("DATA").setAsDate(day);
    d->fieldByName("ORA").setAsTime(QTime(10, 0));
    d->fieldByName("APPUNT").setAsString(d == a ? "Verdi Anna" : "Neri Luca");
  }
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
  EXPECT_TRUE(dm->PostAppuntamento(*a));
  const QDateTime stamp = a->fieldByName("LastModificationTime").asDateTime();
  EXPECT_GE(QDateTime(stamp.date(), stamp.time(), QTimeZone::utc()), before);
  p.answer(ui::Button::Yes);
  EXPECT_FALSE(other.PostAppuntamento(*b));
  EXPECT_EQ(b->state(), ds::State::Insert);
  EXPECT_EQ(b->fieldByName("APPUNT").asString(), "Neri Luca");
  ASSERT_EQ(p.texts().size(), 1);
  // Only the Italian text: the engine's key violation goes to the log.
  EXPECT_EQ(p.texts()[0], "Inserimento in DATA 14/12/2026 (Neri Luca) annullato. Appuntamento già occupato. "
                          "Effettuare un refresh");
  b->cancel();
  EXPECT_EQ(scalar(file, "select APPUNT from ROSSI").toString(), "Verdi Anna");

  // execcommand commits whether or not the statement succeeded.
  dm->execcommand("update ROSSI set STATO = '1'");
  EXPECT_EQ(scalar(file, "select STATO from ROSSI").toString(), "1");
  EXPECT_THROW(dm->execcommand("update NESSUNA set X = 1"), std::exception);
}
