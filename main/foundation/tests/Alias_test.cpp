/*
 * Checks how TAlias turns stored image paths into real ones and back. A leading "+" stands for the
 * data file's folder, ":NAME:" for a folder named in the settings row, and substitute drives come
 * in when a file is missing. The settings are an in-memory row from impImg, loaded by SetAlias;
 * where existence matters, touch makes real files in a temporary folder.
 */
#include "Alias.h"

#include "FbDatabase.h"
#include "MemDataSet.h"
#include "SqlDataSet.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The image settings row with the given columns set.
std::unique_ptr<ds::MemDataSet> impImg(const QMap<QString, QString>& values) {
  // A case lists only the columns it fills; the rest exist without a value. The caller must keep
  // the table alive, since TAlias gets a bare pointer and reads it later in SetAlias.
  auto t = std::make_unique<ds::MemDataSet>();
  for (const char* n : {"ALIAS1", "ALIAS2", "ALIAS3", "ALIAS4", "ALIAS_PATH1", "ALIAS_PATH2", "ALIAS_PATH3",
                        "ALIAS_PATH4", "ALTER_DRIVE1", "ALTER_DRIVE2"})
    t->addField(n, ds::FieldType::String, 255);
  t->open();
  t->append();
  for (auto it = values.begin(); it != values.end(); ++it)
    t->fieldByName(it.key()).setAsString(it.value());
  t->post();
  return t;
}

void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  // A failed ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

}  // namespace

TEST(lmfoundation_Alias, RelativeBaseFromTheDataFileName) {
  struct Case {
    const char *db, *base;
  } cases[] = {
      {"srv:D:\\dati\\PAZ.GDB", "\\\\srv\\D\\dati\\"},
      {"localhost:D:\\dati\\PAZ.GDB", "D:\\dati\\"},
      {"D:\\dati\\PAZ.GDB", "D:\\dati\\"},
      {"/var/lib/lumetra/PAZ.FDB", "/var/lib/lumetra/"},
      {"srv:/srv/dati/PAZ.FDB", "\\\\srv\\/srv/dati/"},
  };
  for (const auto& c : cases) {
    TAlias a(nullptr, nullptr);
    // A remote drive becomes a share of the same letter: "srv:D:\dati\PAZ.GDB" loses its file name
    // and gives "\\srv\D\dati\". The host localhost counts as local and is dropped.
    a.ExtractRelativePathFromName(c.db);
    EXPECT_EQ(a.RelativePath, c.base) << c.db;
    a.ExtractRelativePathFromName("other:E:\\x\\Y.GDB");  // kept while not emptied
    EXPECT_EQ(a.RelativePath, c.base) << c.db;
  }
}

TEST(lmfoundation_Alias, PlusPathRoundTripOnARemoteDataFile) {
  db::Database database;
  database.setDatabaseName("srv:D:\\dati\\PAZ.GDB");
  ds::SqlDataSet images(&database, nullptr);
  // RelativePath is not set here, so the base has to come from the name of the dataset's database,
  // which is never opened.
  TAlias a(nullptr, &images);
  EXPECT_EQ(a.AliasToPath("+\\img\\1.jpg"), "\\\\srv\\D\\dati\\img\\1.jpg");
  EXPECT_EQ(a.PathToAlias("\\\\srv\\D\\dati\\img\\1.jpg"), "+\\img\\1.jpg");
  EXPECT_EQ(a.PathToAlias("\\\\SRV\\d\\DATI\\img\\1.jpg"), "+\\img\\1.jpg");  // letter case ignored
  // Only the matched folder is replaced; the rest, "img/1.jpg", keeps its own separator.
  EXPECT_EQ(a.PathToAlias("//srv/D/dati/img/1.jpg"), "+\\img/1.jpg");        // either separator
  EXPECT_EQ(a.AliasToPath(""), "");
  EXPECT_EQ(a.PathToAlias(""), "");
}

TEST(lmfoundation_Alias, NamedAliasesAndUndefinedOnes) {
  auto imp = impImg({{"ALIAS1", "RX"}, {"ALIAS_PATH1", "E:\\radiografie\\"}, {"ALIAS2", "DOC"},
                     {"ALIAS3", "FOTO"}, {"ALIAS_PATH3", "E:\\foto"}, {"ALIAS_PATH4", "E:\\senza nome"}});
  TAlias a(imp.get(), nullptr);
  a.RelativePath = "D:\\dati\\";
  a.SetAlias();
  // ALIAS2 has no path and ALIAS_PATH4 no name, so both are left out and two remain.
  EXPECT_EQ(a.strlist, QStringList({"RX=E:\\radiografie\\", "FOTO=E:\\foto"}));
  EXPECT_EQ(a.numAlias, 2);
  EXPECT_EQ(a.AliasToPath(":RX:2015\\a.jpg"), "E:\\radiografie\\2015\\a.jpg");
  // The name is found whatever its letter case, and a separator is added because this folder is
  // stored without one.
  EXPECT_EQ(a.AliasToPath(":foto:b.jpg"), "E:\\foto\\b.jpg");
  EXPECT_EQ(a.PathToAlias("e:\\RADIOGRAFIE\\2015\\a.jpg"), ":RX:2015\\a.jpg");
  EXPECT_EQ(a.PathToAlias("E:/foto/b.jpg"), ":FOTO:b.jpg");
  EXPECT_EQ(a.PathToAlias("F:\\altro\\c.jpg"), "F:\\altro\\c.jpg");
  EXPECT_EQ(a.AliasToPath("\\\\nas\\img\\d.jpg"), "\\\\nas\\img\\d.jpg");
  EXPECT_EQ(a.AliasToPath("-qualcosa"), "-qualcosa");
  try {
    a.AliasToPath(":XX:a.jpg");
    ADD_FAILURE();
  } catch (const EAliasError& e) {
    EXPECT_EQ(e.message(), "Errore nel percorso :XX:a.jpg");
  }
}

TEST(lmfoundation_Alias, SubstituteDrivesForMissingFiles) {
  // Plain substitutes replace as many leading characters as they have.
  auto imp = impImg({{"ALTER_DRIVE1", "F:"}, {"ALTER_DRIVE2", "G:"}});
  TAlias a(imp.get(), nullptr);
  a.SetAlias();
  // "F:" has two characters and replaces "E:", then "G:" does the same. The last substitute is
  // returned although the test makes no file there.
  EXPECT_EQ(a.AliasToPath("E:\\x.jpg"), "G:\\x.jpg");  // missing on E:, then on F:
  EXPECT_EQ(a.AliasToPath("\\\\nas\\x.jpg"), "\\\\nas\\x.jpg");

  // Mapped prefixes: a Linux workstation's mount points, and back.
  lmtest::TempDir dir;
  auto mapped = impImg({{"ALTER_DRIVE1", "E:=" + dir.file("e")}, {"ALTER_DRIVE2", "\\\\srv\\D=" + dir.file("srvd")}});
  TAlias m(mapped.get(), nullptr);
  m.SetAlias();
  m.RelativePath = "\\\\srv\\D\\dati\\";
  touch(dir.file("e/radiografie/a.jpg"));
  EXPECT_EQ(m.AliasToPath("E:\\radiografie\\a.jpg"), dir.file("e/radiografie/a.jpg"));
  // Two steps: "+" expands to "\\srv\D\dati", then the mapped prefix "\\srv\D" gives way to the
  // srvd folder. No such file exists, so the mapping does not depend on one.
  EXPECT_EQ(m.AliasToPath("+\\img\\1.jpg"), dir.file("srvd/dati/img/1.jpg"));
  EXPECT_EQ(m.PathToAlias(dir.file("srvd/dati/img/1.jpg")), "+\\img\\1.jpg");
  EXPECT_EQ(m.PathToAlias(dir.file("e/radiografie/a.jpg")), "E:\\radiografie\\a.jpg");
  // An existing file is used as it stands.
  touch(dir.file("here.jpg"));
  EXPECT_EQ(m.AliasToPath(dir.file("here.jpg")), dir.file("here.jpg"));
}
