// The stock program's start without windows: the two data modules, the stock
// file from config.ini and its failures, the configuration database, the section
// password in its stored forms, and the password rules.
#include <QFile>

#include "StockFixture.h"
#include "StockPasswords.h"

namespace {

using stocktest::StockTest;

TEST(StockPasswords, EachStoredFormHasItsRule) {
  const QString sectionHash = FilePasswordHash("Magazzino1");
  const QString operatorHash = PasswordHash("Segreta");
  const struct {
    bool (*check)(const QString&, const QString&);
    QString typed, stored;
    bool matches;
  } cases[] = {
      {stock::SectionPasswordMatches, "Magazzino1", sectionHash, true},
      {stock::SectionPasswordMatches, "magazzino1", sectionHash, false},   // a hash keeps letter case
      {stock::SectionPasswordMatches, "chiave", "  Chiave ", true},        // clear: blanks and case ignored
      {stock::SectionPasswordMatches, "chiav", "  Chiave ", false},
      {stock::OperatorPasswordMatches, "SEGRETA", operatorHash, true},     // the suite folds operators' case
      {stock::OperatorPasswordMatches, "Chiara", " Chiara ", true},        // clear: blanks dropped, same case
      {stock::OperatorPasswordMatches, "chiara", " Chiara ", false},
      {stock::ConfigPasswordMatches, "Conf", FilePasswordHash("Conf"), true},
      {stock::ConfigPasswordMatches, "conf", FilePasswordHash("Conf"), false},
      {stock::ConfigPasswordMatches, "Conf", " Conf", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.typed + " / " + c.stored.left(12)).toStdString());
    EXPECT_EQ(c.check(c.typed, c.stored), c.matches);
  }
}

TEST_F(StockTest, StartOpensBothDatabasesAndTakesTheFirstRows) {
  stockSql("insert into DESTINATARI (SIGLA, DESCRIZIONE, TIPO) values ('S1', 'Sala 1', 0)");
  stockSql("insert into DESTINATARI (SIGLA, DESCRIZIONE, TIPO) values ('M1', 'Magazzino', 1)");
  ASSERT_TRUE(stock::OpenStockDataModules()) << prompter.texts().join('\n').toStdString();
  EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join('\n').toStdString();
  stock::TDMMag& mag = *stock::DMMag();
  EXPECT_TRUE(mag.IBDatabaseMagaz.connected());
  for (ds::SqlDataSet* d : {&mag.IBImp, &mag.IBIva, &mag.IBCat, &mag.IBDest, &mag.IBDitte, &mag.IBRapp, &mag.IBSediStoc,
                            &mag.IBStudiSett})
    EXPECT_TRUE(d->active()) << d->name().toStdString();
  EXPECT_EQ(stock::CurrentOperator(), "AB");
  EXPECT_EQ(stock::CurrentDestination(), "S1");
  // A second call makes nothing new.
  stock::TDMMag* before = stock::DMMag();
  ASSERT_TRUE(stock::OpenStockDataModules());
  EXPECT_EQ(stock::DMMag(), before);
}

TEST_F(StockTest, AStockFileThatCannotBeOpenedIsToldAndTheStartGoesOn) {
  const struct {
    QString file;
    QString told;
  } cases[] = {
      {"/nessuna/cartella/MAGAZZINO.GDB", "MAGAZZINO.GDB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    useStockFile(c.file);
    prompter.clear();
    ASSERT_TRUE(stock::OpenStockDataModules());
    EXPECT_FALSE(stock::DMMag()->IBDatabaseMagaz.connected());
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(prompter.texts().first().contains(c.told)) << prompter.texts().first().toStdString();
    stock::FreeStockDataModules();
  }
}

// No stock file named: on the embedded engine it is "MAGAZZINO.GDB" beside the
// configuration database, made when missing and found afterwards, without a question;
// with a database server named only the configuration can tell where it is.
TEST_F(StockTest, WithoutAStockFileNamedTheEmbeddedOneIsFoundOrMade) {
  const QString made = bin + "/database/MAGAZZINO.GDB";
  const auto named = [&] { return settings::IniFile(bin + "/config.ini").ReadString("Database Mag", "File"); };
  for (const char* start : {"made", "found"}) {
    SCOPED_TRACE(start);
    useStockFile("");
    prompter.clear();
    ASSERT_TRUE(stock::OpenStockDataModules());
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join('\n').toStdString();
    EXPECT_TRUE(stock::DMMag()->IBDatabaseMagaz.connected());
    EXPECT_TRUE(QFileInfo::exists(made));
    EXPECT_EQ(named(), "MAGAZZINO.GDB");
    EXPECT_TRUE(stock::DMMag()->IBImp.active());
    stock::FreeStockDataModules();
  }
  // A server: nothing made, the configuration is asked for.
  QFile::remove(made);
  useStockFile("");
  settings::IniFile(bin + "/config.ini").WriteString("Database", "host", "127.0.0.1");
  prompter.clear();
  stock::OpenStockDataModules();
  EXPECT_FALSE(stock::DMMag()->IBDatabaseMagaz.connected());
  ASSERT_FALSE(prompter.texts().isEmpty());
  EXPECT_EQ(prompter.texts().first(), "Nessun database configurato per il magazzino. Effettuare la procedura di configurazione");
  EXPECT_FALSE(QFileInfo::exists(made));
}

TEST_F(StockTest, NoConfigurationDatabaseOrNoSectionEndsTheStart) {
  cfg("delete from PWD where SEZIONE = 13");
  EXPECT_FALSE(stock::OpenStockDataModules());
  EXPECT_TRUE(prompter.texts().isEmpty());
  stock::FreeStockDataModules();
  QFile::remove(configPath());
  EXPECT_FALSE(stock::OpenStockDataModules());
  EXPECT_EQ(prompter.texts().size(), 1);
}

TEST_F(StockTest, SectionPasswordByItsStoredForm) {
  const QString hash = FilePasswordHash("Magazzino1");
  const struct {
    QString stored, active;
    QStringList typed;  // answered in turn; then the dialog is cancelled
    bool opens;
  } cases[] = {
      {"", "0", {}, true},                                  // ATTIVA "0": no question
      {hash, "1", {"Magazzino1"}, true},
      {hash, "1", {"magazzino1", "sbagliata"}, false},      // asked again until cancelled
      {hash, "1", {"sbagliata", "Magazzino1"}, true},
      {"  Vecchia ", "1", {"vecchia"}, true},               // an older file's clear text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.join(',').toStdString());
    section(c.stored, c.active);
    prompter.clear();
    for (const QString& t : c.typed) prompter.answerText(t);
    prompter.cancel();
    EXPECT_EQ(stock::OpenStockDataModules(), c.opens);
    // Opened: the closing Cancel was never needed; refused: every answer was used.
    EXPECT_EQ(prompter.pending(), c.opens ? 1 : 0);
    stock::FreeStockDataModules();
    // Nothing is written back.
    cfgtest::Conn conf(configPath());
    EXPECT_EQ(conf.scalar("select PWD from PWD where SEZIONE = 13").toString(), c.stored);
  }
}

}  // namespace
