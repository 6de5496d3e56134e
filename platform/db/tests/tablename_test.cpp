// Table names put into statements as identifiers: only what the check lets through.
#include <gtest/gtest.h>
#include "TableName.h"

TEST(TableName, OnlyPlainUpperCaseNamesOfAtMost31CharactersPass) {
  const struct {
    const char* name;
    const char* checked;
  } cases[] = {
      {"COD_PROVA", "COD_PROVA"},
      {"  AGENDA1 ", "AGENDA1"},
      {"COD_IMPLANTOLOGIA_AVANZATA_CHIR", "COD_IMPLANTOLOGIA_AVANZATA_CHIR"},
      {"COD_IMPLANTOLOGIA_AVANZATA_CHIRU", ""},
      {"COD X; DROP TABLE IVA", ""},
      {"cod_prova", ""},
      {"\"COD\"", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(db::CheckedTableName(c.name), QString(c.checked)) << c.name;
}
