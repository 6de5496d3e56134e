#include "SecretStore.h"

#include <QDir>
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
    ASSERT_TRUE(home.isValid() && install.isValid());
    settings::setUserConfigFolder(home.path());
    settings::setProgramFolder(install.path());
  }
  void TearDown() override {
    settings::setUserConfigFolder(QString());
    settings::setProgramFolder(QString());
  }
  static void writeKeyFile(const QByteArray& text) {
    QFile f(secrets::KeyFilePath());
    QDir().mkpath(QFileInfo(f).absolutePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }
  static QByteArray keyFile(secrets::KeyScope scope = secrets::KeyScope::Installation) {
    QFile f(secrets::KeyFilePath(scope));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QTemporaryDir home;     // the user's configuration folder on this workstation
  QTemporaryDir install;  // the program's folder every workstation reads config.ini from
};

TEST_F(SecretStoreTest, SealedValuesReadBackAndNeverShowTheClearText) {
  for (const QString clear : {QStringLiteral("tulipgate"), QStringLiteral("pàss wörd €"), QStringLiteral("x"),
                              QString(2000, QLatin1Char('t'))}) {
    const QString stored = secrets::Seal(clear);
    EXPECT_TRUE(secrets::IsSealed(stored)) << stored.toStdString();
    // A text of a letter or two may turn up in any base64 by chance.
    if (clear.size() >= 4) EXPECT_FALSE(stored.contains(clear)) << stored.toStdString();
    EXPECT_NE(stored, secrets::Seal(clear));  // a fresh salt each time
    EXPECT_EQ(secrets::Open(stored), clear);
  }
  EXPECT_EQ(secrets::Seal(QString()), QString());
  EXPECT_EQ(secrets::Open(QString()), QString());
}

// Each key is made by the first seal that needs it, beside config.ini for the
// installation and in the user's folder for the user, owner-only, and kept.
TEST_F(SecretStoreTest, EachKeyIsCreatedAtItsFirstSealInItsOwnFolderReadableByTheOwnerOnly) {
  struct Case {
    secrets::KeyScope scope;
    QString folder;
    const char* prefix;
  } cases[] = {{secrets::KeyScope::Installation, install.path(), secrets::kPrefix},
               {secrets::KeyScope::User, home.path() + "/Quor Software", secrets::kUserPrefix}};
  for (const Case& c : cases) {
    const QString path = secrets::KeyFilePath(c.scope);
    EXPECT_EQ(QFileInfo(path).absolutePath(), c.folder);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(secrets::Open(QStringLiteral("in chiaro")), QStringLiteral("in chiaro"));  // reading creates nothing
    EXPECT_FALSE(QFile::exists(path));
    const QString stored = secrets::Seal(QStringLiteral("segreta"), c.scope);
    EXPECT_TRUE(stored.startsWith(QLatin1String(c.prefix))) << stored.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QByteArray key = keyFile(c.scope);
    EXPECT_EQ(key.size(), 64);
    secrets::Seal(QStringLiteral("altra"), c.scope);
    EXPECT_EQ(keyFile(c.scope), key);  // kept, not replaced
    EXPECT_EQ(secrets::Open(stored), QStringLiteral("segreta"));
  }
  EXPECT_NE(keyFile(secrets::KeyScope::Installation), keyFile(secrets::KeyScope::User));
}

// A value sealed on one workstation (its own user folder, the same installation
// folder) opens on another; a value sealed with the user's key does not, and
// sealing it neither makes nor needs the installation's key.
TEST_F(SecretStoreTest, SharedValuesOpenOnEveryWorkstationAndUserValuesStayWithTheUser) {
  const QString userValue = secrets::Seal(QStringLiteral("mio"), secrets::KeyScope::User);
  EXPECT_FALSE(QFile::exists(secrets::KeyFilePath(secrets::KeyScope::Installation)));
  const QString shared = secrets::Seal(QStringLiteral("condivisa"));
  QTemporaryDir otherHome;  // another workstation, or another user
  settings::setUserConfigFolder(otherHome.path());
  EXPECT_EQ(secrets::Open(shared), QStringLiteral("condivisa"));
  EXPECT_THROW(secrets::Open(userValue), secrets::SecretError);
  // The other user's own key is a different one: nothing of the first user's opens with it.
  const QString otherUserValue = secrets::Seal(QStringLiteral("suo"), secrets::KeyScope::User);
  EXPECT_NE(keyFile(secrets::KeyScope::User), QByteArray());
  try {
    secrets::Open(userValue);
    ADD_FAILURE();
  } catch (const secrets::SecretError& e) {
    EXPECT_TRUE(e.message().contains("un'altra chiave")) << e.message().toStdString();
  }
  settings::setUserConfigFolder(home.path());
  EXPECT_EQ(secrets::Open(userValue), QStringLiteral("mio"));
  EXPECT_THROW(secrets::Open(otherUserValue), secrets::SecretError);
}

TEST_F(SecretStoreTest, OlderClearValuesAreReadAndStoredSealedAtTheNextSave) {
  settings::IniFile ini(install.path() + "/config.ini");
  ini.WriteString("Database", "pwd", "vecchia");
  EXPECT_EQ(secrets::ReadIni(ini, "Database", "pwd", "tulipgate"), "vecchia");
  EXPECT_EQ(secrets::ReadIni(ini, "Database Ag", "pwd", "tulipgate"), "tulipgate");
  secrets::WriteIni(ini, "Database", "pwd", secrets::ReadIni(ini, "Database", "pwd"));
  EXPECT_TRUE(secrets::IsSealed(ini.ReadString("Database", "pwd")));
  QFile f(install.path() + "/config.ini");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_FALSE(f.readAll().contains("vecchia"));
  EXPECT_EQ(secrets::ReadIni(ini, "Database", "pwd"), "vecchia");
}

// A missing, foreign or damaged key refuses in Italian and leaves every stored
// value and the key file as they were.
TEST_F(SecretStoreTest, AKeyThatCannotOpenTheValueRefusesWithoutLosingAnything) {
  settings::IniFile ini(install.path() + "/config.ini");
  secrets::WriteIni(ini, "Database", "pwd", "segreta");
  const QString stored = ini.ReadString("Database", "pwd");
  const QByteArray key = keyFile();
  struct Case {
    const char* name;
    QByteArray keyText;  // empty: no key file
    const char* message;
  } cases[] = {
      {"missing", {}, "Manca il file della chiave con cui sono state cifrate le password"},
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
      EXPECT_TRUE(e.message().contains("vanno digitate di nuovo")) << c.name;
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
