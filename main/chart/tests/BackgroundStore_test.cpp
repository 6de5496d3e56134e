// The library of chart backgrounds on a configuration database: zone and dialogue
// files, names already used, renames, zones typed in place, the export of zones.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "BackgroundStore.h"
#include "../../../dbcheck/tests/ConfigFixtures.h"

#include <gtest/gtest.h>

using namespace chart;

namespace {

void writeFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

}  // namespace

TEST(lmchart_BackgroundStore, AddStoresZonesAndDialoguesAsTheyAre) {
  cfgtest::Conn c(cfgtest::newDatabase());
  c.exec("delete from SFONDI");
  TBackgroundStore store(&c.db, &c.tr);
  QTemporaryDir dir;
  writeFile(dir.filePath("a.txt"), "11;0,0 10,0 10,10\n");
  writeFile(dir.filePath("a.ncz"), "dialoghi");
  writeFile(dir.filePath("b.txt"), "GL;0,0 1,0 1,1\n");
  store.Add("A", 1, "jpeg-a", dir.filePath("a.txt"));  // zones and dialogues
  store.Add("B1", 1, "jpeg-b", dir.filePath("b.txt"));  // zones only, module 1
  store.Add("B7", 7, "jpeg-b", dir.filePath("b.txt"));  // zones only, module 7
  store.Add("C", 1, "jpeg-c", dir.filePath("none.txt"));  // neither
  EXPECT_EQ(c.rows("select NOME, ZONE, DIALOGHI, MODULO, TRANSPARENT from SFONDI order by NOME"),
            (QStringList{"A|11;0,0 10,0 10,10|dialoghi|1|0", "B1|GL;0,0 1,0 1,1||1|0", "B7|GL;0,0 1,0 1,1|GL|7|0",
                         "C|GL|<null>|1|0"}));
  // a name already used: refused, nothing added
  EXPECT_THROW(store.Add("A", 1, "x", QString()), std::exception);
  EXPECT_EQ(c.scalar("select count(*) from SFONDI").toInt(), 4);
  ASSERT_EQ(store.List(7).size(), 1);
  EXPECT_EQ(store.List(7)[0].picture, "jpeg-b");
  EXPECT_EQ(store.List(0).size(), 4);
}

TEST(lmchart_BackgroundStore, RenameReplaceZonesAndExport) {
  cfgtest::Conn c(cfgtest::newDatabase());
  c.exec("delete from SFONDI");
  TBackgroundStore store(&c.db, &c.tr);
  QTemporaryDir dir;
  store.Add("A", 1, "jpeg-a", QString());
  store.Add("B", 1, "jpeg-b", QString());
  EXPECT_FALSE(store.Rename("A", ""));
  EXPECT_FALSE(store.Rename("A", "A"));
  EXPECT_THROW(store.Rename("A", "B"), std::exception);
  EXPECT_TRUE(store.Rename("A", "Nuovo"));
  EXPECT_FALSE(store.Find("Nuovo").nome.isEmpty());
  writeFile(dir.filePath("z.txt"), "11;0,0 1,0 1,1\n");
  store.Replace("Nuovo", "jpeg-n", dir.filePath("z.txt"));
  EXPECT_EQ(store.Find("Nuovo").picture, "jpeg-n");
  EXPECT_EQ(store.Find("Nuovo").zone, "11;0,0 1,0 1,1\n");
  store.SetZone("B", QString());
  store.Remove("Nuovo");
  EXPECT_TRUE(store.Find("Nuovo").nome.isEmpty());
  // export of zones: only when there are some
  WriteZoneFileBeside(dir.filePath("B.jpg"), store.Find("B").zone);
  EXPECT_FALSE(QFile::exists(dir.filePath("B.txt")));
  WriteZoneFileBeside(dir.filePath("Z.jpg"), "GL");
  EXPECT_TRUE(QFile::exists(dir.filePath("Z.txt")));
}
