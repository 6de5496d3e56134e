/*
 * Exercises the per-user store through its file: values and keys are written by one object and
 * read by another, and one test runs this same program as a second process that writes at the same
 * time. The fixture sends the store to a temporary folder, so each of its tests starts empty.
 * UserRegistryChild does its work only when the concurrency test starts it with LM_REG_CHILD set;
 * in a normal run it is skipped.
 */
#include "Folders.h"
#include "TestSupport.h"
#include "UserRegistry.h"
#include "RegistryTree.h"

#include <QFile>
#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>

using settings::RegDataType;
using settings::UserRegistry;

// The folder is a member, so every test gets a new one. TearDown runs before that member is
// destroyed, and the setting therefore does not outlive the folder it names.
class UserRegistryTest : public ::testing::Test {
protected:
  void SetUp() override { settings::setUserConfigFolder(home.path()); }
  void TearDown() override { settings::setUserConfigFolder(QString()); }
  lmtest::TempDir home;
};

TEST_F(UserRegistryTest, TypedValuesRoundTripThroughTheFile) {
  {
    UserRegistry reg;
    // Opening without canCreate must fail on a missing key, and must not create it as a side
    // effect.
    EXPECT_FALSE(reg.OpenKey("\\Software\\Quor Software\\Lumetra\\alert", false));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quor Software\\Lumetra\\alert", true));
    reg.WriteString("Testo", QString::fromUtf8("però"));
    reg.WriteInteger("Numero", -42);
    reg.WriteBool("Attivo", true);
    // The length is given because the first byte is zero; without it the array would be taken as
    // an empty C string.
    reg.WriteBinaryData("Dati", QByteArray("\x00\x01\xFF", 3));
    reg.WriteString("numero2", "17");
  }
  EXPECT_TRUE(QFile::exists(home.file("Quor Software/registry.json")));
  EXPECT_EQ(UserRegistry::storeFile(), home.file("Quor Software/registry.json"));

  UserRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\software\\quor software\\lumetra\\ALERT", false));
  // The path comes back in the spelling the key was created with, not the one used to open it, and
  // without the leading backslash.
  EXPECT_EQ(reg.CurrentPath(), "Software\\Quor Software\\Lumetra\\alert");
  EXPECT_EQ(reg.ReadString("testo"), QString::fromUtf8("però"));
  EXPECT_EQ(reg.ReadInteger("NUMERO"), -42);
  EXPECT_TRUE(reg.ReadBool("attivo"));
  EXPECT_EQ(reg.ReadBinaryData("dati"), QByteArray("\x00\x01\xFF", 3));
  EXPECT_EQ(reg.ReadInteger("numero2"), 17);       // numeric text reads as integer
  EXPECT_EQ(reg.ReadInteger("testo", 5), 5);       // not a number: default
  EXPECT_EQ(reg.ReadString("missing", "d"), "d");
  EXPECT_EQ(reg.GetDataType("Numero"), RegDataType::Integer);
  // A Boolean has no type of its own: it is stored as an integer, so a reader cannot tell the two
  // apart.
  EXPECT_EQ(reg.GetDataType("Attivo"), RegDataType::Integer);
  EXPECT_EQ(reg.GetDataType("Dati"), RegDataType::Binary);
  EXPECT_EQ(reg.GetDataType("nope"), RegDataType::None);

  reg.WriteString("TESTO", "nuovo");  // the name keeps its first spelling
  QStringList names = reg.GetValueNames();
  names.sort();
  // QStringList::sort compares case-sensitively, which puts "numero2" after the names with a
  // capital.
  EXPECT_EQ(names, QStringList({"Attivo", "Dati", "Numero", "Testo", "numero2"}));
  EXPECT_TRUE(reg.DeleteValue("dati"));
  EXPECT_FALSE(reg.DeleteValue("dati"));
  EXPECT_FALSE(reg.ValueExists("Dati"));
}

// A value written again unchanged leaves the file alone (no rewrite, no flush);
// the same text under another type, or a new value, is written.
TEST_F(UserRegistryTest, AnUnchangedValueIsNotWrittenAgain) {
  // A write replaces the store file with a new one, so a changed inode number means a write took
  // place and an equal one means it did not. The result is 0 when the file is missing.
  const auto inode = [this] {
    struct stat st {};
    return ::stat(home.file("Quor Software/registry.json").toLocal8Bit().constData(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  UserRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quor Software\\Lumetra\\DBView", true));
  reg.WriteBinaryData("Griglia", QByteArray("\x01\x02", 2));
  reg.WriteString("Numero", "17");
  const ino_t before = inode();
  // Without this check a missing file would give 0 on both sides, and the equality below would
  // pass for nothing.
  ASSERT_NE(before, ino_t(0));
  reg.WriteBinaryData("Griglia", QByteArray("\x01\x02", 2));
  // The name in another letter case is still the same value, so this must not cause a rewrite
  // either.
  reg.WriteString("numero", "17");
  EXPECT_EQ(inode(), before);
  reg.WriteInteger("Numero", 17);
  EXPECT_NE(inode(), before);
  EXPECT_EQ(reg.GetDataType("Numero"), RegDataType::Integer);
  // The number is taken again so that each comparison spans a single write. The old file still
  // exists while its replacement is made, so the two differ; across several writes a freed number
  // could be used again.
  const ino_t after = inode();
  // Same length, only the last byte differs: the comparison has to look at the content, not just
  // the size.
  reg.WriteBinaryData("Griglia", QByteArray("\x01\x03", 2));
  EXPECT_NE(inode(), after);
  EXPECT_EQ(reg.ReadBinaryData("griglia"), QByteArray("\x01\x03", 2));
}

TEST_F(UserRegistryTest, KeysRelativePathsListingAndDeletion) {
  UserRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quor Software\\Lumetra", true));
  ASSERT_TRUE(reg.OpenKey("Forms\\Main", true));  // relative to the open key
  EXPECT_EQ(reg.CurrentPath(), "Software\\Quor Software\\Lumetra\\Forms\\Main");
  reg.WriteInteger("Left", 10);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quor Software\\Lumetra\\Forms\\Other", true));
  reg.WriteInteger("Left", 20);
  // The parent is opened again because GetKeyNames lists only the direct sub-keys of the open key.
  ASSERT_TRUE(reg.OpenKey("\\software\\quor software\\lumetra\\forms", false));
  QStringList keys = reg.GetKeyNames();
  keys.sort();
  EXPECT_EQ(keys, QStringList({"Main", "Other"}));
  EXPECT_TRUE(reg.KeyExists("\\SOFTWARE\\Quor Software"));  // parents exist too
  EXPECT_TRUE(reg.KeyExists("main"));

  EXPECT_TRUE(reg.DeleteKey("\\Software\\Quor Software\\Lumetra\\Forms"));
  EXPECT_FALSE(reg.KeyExists("\\Software\\Quor Software\\Lumetra\\Forms\\Main"));
  EXPECT_TRUE(reg.KeyExists("\\Software\\Quor Software\\Lumetra"));
  // Deleting a key that is no longer there reports false.
  EXPECT_FALSE(reg.DeleteKey("\\Software\\Quor Software\\Lumetra\\Forms"));

  // A layout reset: the tree under the sub-key goes, the root stays; an empty sub-key does nothing.
  ASSERT_TRUE(reg.OpenKey("\\software\\quor software\\lumetra\\DBViewCod\\Colonne", true));
  reg.WriteInteger("Larghezza", 80);
  // The refusal has its own result, 1010, and the check below shows that nothing was deleted.
  EXPECT_EQ(settings::DeleteRegistryTree("\\software\\quor software\\lumetra", ""), 1010);
  EXPECT_TRUE(reg.KeyExists("\\software\\quor software\\lumetra\\DBViewCod\\Colonne"));
  // The root is accepted without its leading backslash as well; 0 reports that the tree was
  // deleted.
  EXPECT_EQ(settings::DeleteRegistryTree("software\\quor software\\lumetra", "DBViewCod"), 0);
  EXPECT_FALSE(reg.KeyExists("\\software\\quor software\\lumetra\\DBViewCod"));
  EXPECT_TRUE(reg.KeyExists("\\software\\quor software\\lumetra"));
  // The sub-key is already gone, which gives 2 rather than 0.
  EXPECT_EQ(settings::DeleteRegistryTree("\\software\\quor software\\lumetra", "DBViewCod"), 2);
}

TEST_F(UserRegistryTest, ConcurrentWritersFromTwoProcessesLoseNothing) {
  // This test program itself writes from a child process while we write here.
  if (qEnvironmentVariableIsSet("LM_REG_CHILD")) GTEST_SKIP();
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The variable turns the child test on, and keeps the child from starting further children
  // through this one.
  env.insert("LM_REG_CHILD", "1");
  // The folder set in SetUp belongs to this process, so the child has to be told through its
  // environment to use the same store.
  env.insert("LM_CONFIG_HOME", home.path());
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=UserRegistryChild.*"});
  // Waiting for the start lets the two series of writes overlap; otherwise this process could
  // finish before the child begins.
  ASSERT_TRUE(child.waitForStarted());
  UserRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Parent", true));
  for (int i = 0; i < 50; ++i)
    reg.WriteInteger(QString("p%1").arg(i), i);
  ASSERT_TRUE(child.waitForFinished(60000));
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
  UserRegistry check;
  ASSERT_TRUE(check.OpenKey("\\Software\\Parent", false));
  // Both keys live in one file. A writer that replaced it from an outdated copy would drop values
  // of the other, so each side must still have all 50. The count also catches a child that skipped
  // its test, since that exits with 0 too.
  EXPECT_EQ(check.GetValueNames().size(), 50);
  ASSERT_TRUE(check.OpenKey("\\Software\\Child", false));
  EXPECT_EQ(check.GetValueNames().size(), 50);
}

// A plain TEST, not the fixture: SetUp would point this process to a temporary folder of its own,
// and the parent would never see these values.
TEST(UserRegistryChild, Writes) {
  if (!qEnvironmentVariableIsSet("LM_REG_CHILD")) GTEST_SKIP();
  UserRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Child", true));
  for (int i = 0; i < 50; ++i)
    reg.WriteInteger(QString("c%1").arg(i), i);
}
