#include "SecretStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Folders.h"
#include "IniFile.h"

namespace {

class SecretStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    settings::setUserConfigFolder(home.path());
  }
  void TearDown() override { settings::setUserConfigFolder(QString()); }
  static void writeKeyFile(const QByteArray& text) {
    QFile f(secrets::KeyFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }
  static QByteArray keyFile() {
    QFile f(secrets::KeyFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QTemporaryDir home;
};

TEST_F(SecretStoreTest, SealedValuesReadBackAndNeverShowTheClearText) {
  for (const QString clear : {QStringLiteral("tulipgate"), QStringLiteral("pàss wörd €"), QStringLiteral("x"),
                              QString(2000, QLatin1Char('t'))}) {
    const QString stored = secrets::Seal(clear);
    EXPECT_TRUE(secrets::IsSealed(stored)) << stored.toStdString();
    EXPECT_FALSE(stored.contains(clear)) << stored.toStdString();
    EXPECT_NE(stored, secrets::Seal(clear));  // a fresh salt each time
    EXPECT_EQ(secrets::Open(stored), clear);
  }
  EXPECT_EQ(secrets::Seal(QString()), QString());
  EXPECT_EQ(secrets::Open(QString()), QString());
}

TEST_F(SecretStoreTest, TheKeyIsCreatedAtFirstUseOutsideTheProgramFolderReadableByTheUserOnly) {
  EXPECT_FALSE(QFile::exists(secrets::KeyFilePath()));
  EXPECT_EQ(secrets::Open(QStringLiteral("in chiaro")), QStringLiteral("in chiaro"));  // reading creates nothing
  EXPECT_FALSE(QFile::exists(secrets::KeyFilePath()));
  const QString stored = secrets::Seal(QStringLiteral("segreta"));
  ASSERT_TRUE(secrets::KeyFilePath().startsWith(home.path()));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(secrets::KeyFilePath()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const QByteArray key = keyFile();
  EXPECT_EQ(key.size(), 64);
  secrets::Seal(QStringLiteral("altra"));
  EXPECT_EQ(keyFile(), key);  // kept, not replaced
  EXPECT_EQ(secrets::Open(stored), QStringLiteral("segreta"));
}

TEST_F(SecretStoreTest, OlderClearValuesAreReadAndStoredSealedAtTheNextSave) {
  settings::IniFile ini(home.path() + "/config.ini");
  ini.WriteString("Database", "pwd", "vecchia");
  EXPECT_EQ(secrets::ReadIni(ini, "Database", "pwd", "tulipgate"), "vecchia");
  EXPECT_EQ(secrets::ReadIni(ini, "Database Ag", "pwd", "tulipgate"), "tulipgate");
  secrets::WriteIni(ini, "Database", "pwd", secrets::ReadIni(ini, "Database", "pwd"));
  EXPECT_TRUE(secrets::IsSealed(ini.ReadString("Database", "pwd")));
  QFile f(home.path() + "/config.ini");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_FALSE(f.readAll().contains("vecchia"));
  EXPECT_EQ(secrets::ReadIni(ini, "Database", "pwd"), "vecchia");
}

// A missing, foreign or damaged key refuses in Italian and leaves every stored
// value and the key file as they were.
TEST_F(SecretStoreTest, AKeyThatCannotOpenTheValueRefusesWithoutLosingAnything) {
  settings::IniFile ini(home.path() + "/config.ini");
  secrets::WriteIni(ini, "Database", "pwd", "segreta");
  const QString stored = ini.ReadString("Database", "pwd");
  const QByteArray key = keyFile();
  struct Case {
    const char* name;
    QByteArray keyText;  // empty: no key file
    const char* message;
  } cases[] = {
      {"missing", {}, "Manca il file della chiave"},
      {"another key", QByteArray(64, 'a'), "un'altra chiave"},
      {"damaged", "non è una chiave", "danneggiato"},
  };
  for (const Case& c : cases) {
    QFile::remove(secrets::KeyFilePath());
    if (!c.keyText.isEmpty()) writeKeyFile(c.keyText);
    try {
      secrets::ReadIni(ini, "Database", "pwd");
      ADD_FAILURE() << c.name;
    } catch (const secrets::SecretError& e) {
      EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << c.name << ": " << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(secrets::KeyFilePath())) << c.name;
    }
    EXPECT_EQ(ini.ReadString("Database", "pwd"), stored) << c.name;
    EXPECT_EQ(keyFile(), c.keyText) << c.name;
  }
  // A damaged key file is not replaced by a new key either.
  EXPECT_THROW(secrets::Seal("nuova"), secrets::SecretError);
  EXPECT_EQ(keyFile(), QByteArray("non è una chiave"));
  // With its own key back, the value reads again.
  QFile::remove(secrets::KeyFilePath());
  writeKeyFile(key);
  EXPECT_EQ(secrets::ReadIni(ini, "Database", "pwd"), "segreta");
}

TEST_F(SecretStoreTest, ADamagedSealedValueIsRefused) {
  const QString stored = secrets::Seal("segreta");
  QString flipped = stored;
  flipped[flipped.size() - 6] = flipped[flipped.size() - 6] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
  for (const QString& bad : {flipped, stored.left(stored.size() - 8), QString(secrets::kPrefix), QString(secrets::kPrefix) + "###"})
    EXPECT_THROW(secrets::Open(bad), secrets::SecretError) << bad.toStdString();
}

}  // namespace
