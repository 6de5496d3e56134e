// Database threads: the rebuild of a database that keeps the original on any
// failure, the searches of a patient in the other data files, and how a
// thread's failure reaches the main thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

#include "DbFixtures.h"
#include "EventWait.h"
#include "FbDatabase.h"
#include "MemDataSet.h"
#include "ScriptedPrompter.h"
#include "SqlDataSet.h"
#include "TestSupport.h"
#include "ThreadGdb.h"

namespace {

const QStringList kLogin = {"user_name=SYSDBA", "password=x"};

// A data file with what the searches read: patients with badge and fiscal code, PAZ_EXISTS.
QString patientFile(const lmtest::TempDir& tmp, const QString& name, const QStringList& rows) {
  const QString base = lmtest::cachedDatabase("threadgdb-paz", "1", [](db::Database& d) {
    d.executeImmediate("CREATE TABLE ANAGRAFICA (CODICE_CLIENTE INTEGER NOT NULL, COGNOME VARCHAR(40), NOME VARCHAR(40), "
                       "BADGE VARCHAR(20), CF VARCHAR(16))");
    d.executeImmediate(
        "CREATE PROCEDURE PAZ_EXISTS (COG VARCHAR(40), NOM VARCHAR(40)) RETURNS (NPAZ INTEGER) AS BEGIN "
        "SELECT COUNT(*) FROM ANAGRAFICA WHERE COGNOME = :COG AND NOME = :NOM INTO :NPAZ; SUSPEND; END");
  }, 1);
  const QString path = tmp.file(name);
  QFile::copy(base, path);
  db::Database d;
  d.setDatabaseName(path);
  d.setParams(kLogin);
  d.open();
  int code = 1;
  for (const QString& r : rows) {
    const QStringList f = r.split(',');  // cognome,nome,badge,cf
    db::Query q(&d);
    q.setSQL("insert into ANAGRAFICA values (:C, :COG, :NOM, :B, :CF)");
    q.bind("C", code++);
    q.bind("COG", f.value(0));
    q.bind("NOM", f.value(1));
    q.bind("B", f.value(2));
    q.bind("CF", f.value(3));
    q.execute();
  }
  d.defaultTransaction()->commit();
  d.close();
  return path;
}

// Starts the thread and runs the message loop until its end handler has run.
void runToEnd(TExceptThread* t) {
  bool ended = false;
  t->OnTerminate = [&ended](TExceptThread*) { ended = true; };
  t->Start();
  lmtest::processEventsUntil([&] { return bool(ended); }, 60000);
  ASSERT_TRUE(ended);
}

class ThreadGdb : public ::testing::Test {
protected:
  lmtest::TempDir tmp;
  ui::ScriptedPrompter prompter;
  std::vector<TGdbConnection> files;
  void SetUp() override {
    prompter.setAcknowledgeBoxes(true);
    const QStringList contents[] = {
        {"Rossi,Mario,B1,RSSMRA80A01H501U"},
        {"Bianchi,Anna,B7,X", "Rossi,Mario,B2,Y"},
        {"Rossi,Mario,B3,Z"},
        {"Verdi,Ugo,B7,O'NEIL"},
    };
    for (int i = 0; i < 4; ++i)
      files.push_back({patientFile(tmp, QString("paz%1.fdb").arg(i + 1), contents[i]), kLogin});
  }
};

TEST_F(ThreadGdb, BadgeSearchListsEveryOtherFileThatHoldsIt) {
  auto* t = new TRicercaBadgeThread;
  t->badge = "B7";
  t->excludefile = 0;
  t->listdatabase = files;
  runToEnd(t);
  ASSERT_EQ(prompter.asked().size(), 1);
  EXPECT_EQ(prompter.asked()[0].caption, "Attenzione");
  EXPECT_EQ(prompter.asked()[0].text, "N.B. Il paziente è presente anche sui file \r\n2\t" + files[1].name + "\r\n4\t" +
                                          files[3].name);
}

TEST_F(ThreadGdb, HomonymSearchNamesOnlyTheFirstFileAndSkipsTheCurrent) {
  auto* t = new TOmonimiThread;
  t->cognome = "Rossi";
  t->nome = "Mario";
  t->excludefile = 0;
  t->listdatabase = files;
  runToEnd(t);
  ASSERT_EQ(prompter.asked().size(), 1);
  EXPECT_EQ(prompter.asked()[0].text, "Un paziente omonimo è presente sul file " + files[1].name);
}

TEST_F(ThreadGdb, SearchesTakeTypedTextAsValues) {
  // a quote in the searched text is a value, never SQL
  auto* t = new TRicercaBadgeThread;
  t->badge = "B7' or '1'='1";
  t->listdatabase = files;
  runToEnd(t);
  EXPECT_TRUE(prompter.asked().isEmpty());

  std::vector<std::unique_ptr<db::Database>> own;
  TRicercaCF cf;
  for (const TGdbConnection& c : files) {
    own.push_back(std::make_unique<db::Database>());
    own.back()->setDatabaseName(c.name);
    own.back()->setParams(c.params);
    cf.listdatabase.push_back(own.back().get());
  }
  own[2]->open();  // a connected file stays connected, the others are left closed
  cf.CF = "O'NEIL";
  cf.Execute();
  EXPECT_EQ(cf.idf, QList<int>{3});
  EXPECT_TRUE(own[2]->connected());
  EXPECT_FALSE(own[3]->connected());
}

TEST_F(ThreadGdb, RebuildReplacesTheFileOnlyWhenTheCopyOpens) {
  db::Database d;
  d.setDatabaseName(files[0].name);
  d.setParams(kLogin);
  ASSERT_TRUE(TGdbThread::RepairCharset(d));
  EXPECT_TRUE(d.connected());
  {
    db::Query q(&d);
    q.setSQL("select COGNOME from ANAGRAFICA");
    EXPECT_EQ(q.scalar().toString(), "Rossi");
  }
  d.close();
  EXPECT_FALSE(QFileInfo::exists(files[0].name + ".rebuild"));

  // a backup that cannot be written: the original file stays in place (same
  // file, not replaced) and still opens with its rows
  const QString second = files[1].name;
  struct stat st {};
  ASSERT_EQ(::stat(second.toLocal8Bit().constData(), &st), 0);
  const ino_t inode = st.st_ino;
  QDir().mkpath(tmp.file("paz2.gbk"));  // a folder where the backup file should go
  db::Database d2;
  d2.setDatabaseName(second);
  d2.setParams(kLogin);
  EXPECT_ANY_THROW(TGdbThread::RepairCharset(d2));
  ASSERT_EQ(::stat(second.toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_ino, inode);
  EXPECT_FALSE(QFileInfo::exists(second + ".rebuild"));
  d2.open();
  db::Query q2(&d2);
  q2.setSQL("select count(*) from ANAGRAFICA");
  EXPECT_EQ(q2.scalar().toInt(), 2);
}

TEST_F(ThreadGdb, OpenFailureIsShownInItalianAndTheEndHandlerStillRuns) {
  db::Database d;
  d.setDatabaseName(tmp.file("manca/CONFIG.GDB"));
  d.setParams(kLogin);
  auto* t = new TGdbThread(&d);
  runToEnd(t);
  ASSERT_EQ(prompter.asked().size(), 1);
  EXPECT_EQ(prompter.asked()[0].kind, ui::Kind::Error);
  EXPECT_TRUE(prompter.asked()[0].text.startsWith("Impossibile aprire il database " + tmp.file("manca/CONFIG.GDB")));
  EXPECT_FALSE(d.connected());
}

// The configuration thread over a small database at the current version and
// in-memory settings tables: what it cannot read it says, and the start goes on.
class ConfigThreadModule : public IConfigDataModule {
public:
  explicit ConfigThreadModule(const QString& path) {
    config.setDatabaseName(path);
    config.setParams(kLogin);
    for (const char* n : {"IBPwd", "IBDSAllSfondi", "IBDSElencoCod", "IBDSElencoCodExt", "IBIMP_CLIN", "IBDSTipologie",
                          "IBModuliDef", "IBSQLDB", "IBDocServer", "IBFarmPref", "IB_IMPIMG", "IBTIPI_CART", "IBOP_VAR",
                          "IBCassaBanche", "IBSaldi", "IBImpCont", "IBTipoPag", "IBIntestazioni", "IBCat", "IBConv",
                          "IBReparti", "IBRepOp", "IBRepLis", "IBModulDig"}) {
      auto d = std::make_unique<ds::MemDataSet>();
      d->addField("NOME", ds::FieldType::String, 40);
      sets[n] = std::move(d);
    }
    auto codes = std::make_unique<ds::MemDataSet>();
    codes->addField("NOME", ds::FieldType::String, 40);
    codes->addField("GDB_EXT", ds::FieldType::Boolean);
    sets["MemDBCod"] = std::move(codes);
    append("IBDSElencoCod", {{"NOME", "CODICI"}});
    // The practice has its questionnaire: the stock one beside the program stays out.
    auto questionnaire = std::make_unique<ds::MemDataSet>();
    questionnaire->addField("TIPO1", ds::FieldType::String, 30);
    sets["IBImpAnamnesiAll"] = std::move(questionnaire);
    append("IBImpAnamnesiAll", {{"TIPO1", "Anamnesi"}});
    auto* imp = static_cast<ds::MemDataSet*>(sets["IBIMP_CLIN"].get());
    imp->clearFields();
    imp->addField("USE_GDB_COD_EXTERNAL", ds::FieldType::String, 1);
    imp->addField("GDB_COD_EXTERNAL", ds::FieldType::String, 256);
    imp->addField("ID_PRIVACY", ds::FieldType::Integer);
    imp->addField("STATO_CARTELLA", ds::FieldType::Integer);
    operators = std::make_unique<ds::SqlDataSet>(&config, nullptr);
    operators->setSelectSQL("select * from OPERATORI_NON_ESISTE");
  }
  void append(const char* name, const std::vector<std::pair<QString, QVariant>>& values) {
    ds::DataSet& d = *sets[name];
    if (!d.active()) d.open();
    d.append();
    for (const auto& [f, v] : values) d.fieldByName(f).setValue(v);
    d.post();
    d.close();
  }
  db::Database& ConfigDatabase() override { return config; }
  db::Database& ExtCodDatabase() override { return extCod; }
  ds::DataSet* ConfigDataSet(const QString& name) override {
    if (name == "IBDSOperatori") return operators.get();
    auto it = sets.find(name);
    return it == sets.end() ? nullptr : it->second.get();
  }
  void SelezionaConti(int) override {}
  bool ImportDataSetXml(ds::DataSet&, const QString&, bool, bool) override { return true; }
  int ConfigSchemaVersion() const override { return 156; }

  db::Database config, extCod;
  std::map<QString, std::unique_ptr<ds::DataSet>> sets;
  std::unique_ptr<ds::SqlDataSet> operators;
};

QString configCurrent() {
  return lmtest::cachedDatabase("threadgdb-config-156", "1", [](db::Database& d) {
    d.executeImmediate("CREATE TABLE DB (DB_ID INTEGER)");
    d.executeImmediate("COMMENT ON TABLE DB IS '156'");
  }, 1);
}

}  // namespace

TEST_F(ThreadGdb, ConfigThreadTellsWhatItCouldNotReadAndGoesOn) {
  ConfigThreadModule dm(configCurrent());
  dm.append("IBIMP_CLIN", {{"USE_GDB_COD_EXTERNAL", "1"}, {"GDB_COD_EXTERNAL", tmp.file("manca/CODICI.GDB")}});
  auto* t = new TConfigGdbThread(dm);
  runToEnd(t);
  // The external price lists and the operators list are reported, not dropped in silence.
  ASSERT_EQ(prompter.asked().size(), 2) << prompter.texts().join("\n").toStdString();
  EXPECT_EQ(prompter.asked()[0].kind, ui::Kind::Warning);
  EXPECT_TRUE(prompter.texts()[0].startsWith("Listini del database esterno " + tmp.file("manca/CODICI.GDB") +
                                             " non disponibili: "))
      << prompter.texts()[0].toStdString();
  EXPECT_TRUE(prompter.texts()[1].startsWith("Elenco degli operatori non disponibile: ")) << prompter.texts()[1].toStdString();
  EXPECT_TRUE(prompter.texts()[1].contains("OPERATORI_NON_ESISTE"));
  // ... and the start went on to the last settings table, with the local price lists only.
  EXPECT_TRUE(dm.sets["IBModulDig"]->active());
  ds::DataSet& codes = *dm.sets["MemDBCod"];
  codes.first();
  EXPECT_EQ(codes.recordCount(), 1);
  EXPECT_EQ(codes.fieldByName("NOME").asString(), "CODICI");
  EXPECT_FALSE(dm.extCod.connected());
}
