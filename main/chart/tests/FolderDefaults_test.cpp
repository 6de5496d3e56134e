#include "FolderDefaults.h"

#include "../../../dbcheck/tests/ConfigFixtures.h"

#include <gtest/gtest.h>

using namespace chart;

// The background a folder keeps after the chooser, against the module definition's
// column the patient's module, sex and age pick (GRAFICO "Adulto", GRAFICO1 "Bimbo";
// GRAFICO1 for a child's dental folder and a man's module-7 folder).
TEST(lmchart_FolderDefaults, TheChosenBackgroundIsKeptOnlyWhenItIsNotTheModuleDefault) {
  const TModuleGraphics module{"Adulto", "Bimbo"};
  struct Case {
    const char* column;  // of the patient
    const char* folder;  // the folder's own GRAFICO
    const char* choice;
    const char* start;   // where the chooser starts
    std::optional<QString> result;
  } cases[] = {
      // dental folder of a five-year-old with a graphic of its own
      {"GRAFICO1", "Proprio", "Bimbo", "Proprio", QString()},
      {"GRAFICO1", "Proprio", "Adulto", "Proprio", QString("Adulto")},
      // a folder without a graphic starts on GRAFICO whatever age and sex, and keeps none
      {"GRAFICO1", "", "Adulto", "Adulto", QString()},
      {"GRAFICO1", "", "Adulto", "Adulto", QString()},
      {"GRAFICO1", "", "Bimbo", "Adulto", QString("Bimbo")},
      // module 7: a man compared with GRAFICO1, a woman with GRAFICO
      {"GRAFICO1", "Proprio", "Bimbo", "Proprio", QString()},
      {"GRAFICO", "Proprio", "Bimbo", "Proprio", QString("Bimbo")},
      {"GRAFICO", "Proprio", "Adulto", "Proprio", QString()},
      // no birth date: not a child
      {"GRAFICO", "Proprio", "Bimbo", "Proprio", QString("Bimbo")},
      // the folder's own choice again: nothing changes
      {"GRAFICO", "Proprio", "Proprio", "Proprio", std::nullopt},
  };
  for (const Case& c : cases) {
    const TFolderGraphicStart s = FolderGraphicStart(c.folder, c.column, module);
    EXPECT_EQ(s.start, c.start) << c.column << " " << c.folder;
    EXPECT_EQ(FolderGraphicAfterChoice(c.choice, c.folder, module.value(s.column)), c.result)
        << c.column << " " << c.folder << " " << c.choice;
  }
}

TEST(lmchart_FolderDefaults, TypesAndBackgroundsOfAModuleComeFromTheConfiguration) {
  cfgtest::Conn c(cfgtest::newDatabase());
  c.exec("delete from TIPICARTELLE");
  c.exec("insert into TIPICARTELLE (SIGLA, DESCRIZIONE, GRAFICO, PREZZIARIO, MODULO, COMPENSI_OP) values "
         "('A', 'Conservativa nome lungo oltre', 'G1', 'CODICI', 1, '1')");
  c.exec("insert into TIPICARTELLE (SIGLA, DESCRIZIONE, MODULO) values ('B', 'Bite', 2)");
  c.exec("delete from LISTINODEF where MODULO = 1");
  c.exec("insert into LISTINODEF (MODULO, GRAFICO, GRAFICO1) values (1, 'Adulto', 'Bimbo')");
  const QList<TFolderType> dental = FolderTypesOfModule(c.db, c.tr, 1);
  ASSERT_EQ(dental.size(), 1);
  EXPECT_EQ(dental[0].grafico, "G1");
  EXPECT_EQ(dental[0].compensiOp, "1");
  ASSERT_TRUE(FolderTypeByDescription(dental, "Conservativa nome lu"));
  EXPECT_FALSE(FolderTypeByDescription(dental, "Bite"));
  EXPECT_TRUE(FolderTypesOfModule(c.db, c.tr, 9).isEmpty());  // a module without types
  const TModuleGraphics g = ModuleGraphics(c.db, c.tr, 1);
  EXPECT_EQ(g.value("GRAFICO"), "Adulto");
  EXPECT_EQ(g.value("GRAFICO1"), "Bimbo");
  EXPECT_EQ(ModuleGraphics(c.db, c.tr, 99).grafico, "");
}
