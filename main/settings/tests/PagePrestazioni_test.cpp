// The price-list page driven through the settings dialog: a typed name becomes a
// table created and committed at once, or is refused with nothing created; a
// list is duplicated with its rows; a list is dropped, a failed drop keeps it,
// the last one stays; a listed name that is no plain table name reaches no
// statement.
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

#include "DataSetTreeModel.h"
#include "MemDataSet.h"
#include "PagePrestazioni.h"
#include "QsLocale.h"
#include "SettingsDlgFixture.h"

namespace {

using settingstest::SettingsDlg;

class PriceLists : public SettingsDlg {
protected:
  QString tables(const QString& name) {
    return committed("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = '" + name + "'");
  }
  QString codTables() {
    return committed("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME starting with 'COD'");
  }
  QString listed() { return dm->MemDBCod->fieldByName("NOME").asString().trimmed(); }
  TPagePrestazioni& open(TImpostazioniDlg& d) {
    d.PageControl1->setCurrentIndex(settingsdlg::pgPrestazioni);
    return *d.PagePrestazioni;
  }
};

TEST_F(PriceLists, TypedNamesBecomeTablesOrAreRefused) {
  const struct {
    const char* typed;
    const char* table;  // "" = refused, nothing created
  } cases[] = {{"listino base", "COD_LISTINO_BASE"},
               {"codice 2024", "CODICE_2024"},
               {"Cod_extra", "COD_EXTRA"},
               {"abcdefghijklmnopqrstuvwxyz0123456789", "COD_ABCDEFGHIJKLMNOPQRSTUVWXYZ0"},
               {"", ""},
               {"   ", ""},
               {"prezzi'; drop table DB", ""},
               {"listino;", ""},
               {"listino\"x", ""},
               {"perché", ""}};
  run([&](TImpostazioniDlg& d) {
    tickSuddConti(d);  // posted before the lists are created
    TPagePrestazioni& p = open(d);
    for (const auto& c : cases) {
      const QString before = codTables();
      prompter.clear();
      prompter.answerText(QString::fromUtf8(c.typed));
      p.SpeedButtonCodNewFile->click();
      const QString table = QString::fromUtf8(c.table);
      if (table.isEmpty()) {
        EXPECT_EQ(codTables(), before) << c.typed;
        EXPECT_TRUE(shown("non valido") || shown("Indicare il nome")) << c.typed << promptTexts();
        continue;
      }
      EXPECT_EQ(tables(table), "1") << c.typed;  // committed at once
      EXPECT_EQ(listed(), table) << c.typed;     // selected
      EXPECT_EQ(dm->Prezzario(), table) << c.typed;
    }
    // A list of that name exists: the database's refusal is shown, the list stays as it was.
    const QString before = codTables();
    prompter.answerText("Listino Base");
    p.SpeedButtonCodNewFile->click();
    EXPECT_TRUE(shown("Impossibile creare il listino COD_LISTINO_BASE")) << promptTexts();
    EXPECT_EQ(codTables(), before);
    EXPECT_EQ(listed(), "COD_LISTINO_BASE");
    // Cancel in the name box does nothing.
    prompter.cancel();
    p.SpeedButtonCodNewFile->click();
    EXPECT_EQ(codTables(), before);
    d.BtnCancel->click();
  });
  EXPECT_EQ(tables("COD_LISTINO_BASE"), "1");  // "Annulla" does not undo a created table
  EXPECT_EQ(committed("select NO_SUDDCONTI from IMP_CONTAB"), "0");  // nor what the creation committed with it
}

TEST_F(PriceLists, DuplicateAndDrop) {
  exec("insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO) values ('ABL', 0, 1, 'Ablazione', 50)");
  exec("insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO) values ('ABL', 1, 2, 'Lucidatura', 10)");
  run([&](TImpostazioniDlg& d) {
    TPagePrestazioni& p = open(d);
    ASSERT_EQ(listed(), "CODICI");
    ASSERT_EQ(p.ModelRows->rowCount(), 1);  // the attached row hangs under its main row
    EXPECT_EQ(p.ModelRows->rowCount(p.ModelRows->index(0, 0)), 1);

    // Duplicate: a new table with the rows of the selected one, shown at once.
    prompter.answerText("copia");
    p.SpeedButton6->click();
    EXPECT_EQ(committed("select count(*) from COD_COPIA"), "2");
    EXPECT_EQ(listed(), "COD_COPIA");
    EXPECT_EQ(dm->Prezzario(), "COD_COPIA");
    EXPECT_EQ(p.ModelRows->nodeCount(), 2);

    // A drop the database refuses (a view uses the table): its message, the list kept.
    exec("create view V_COPIA as select * from COD_COPIA");
    prompter.clear();
    prompter.answer(ui::Button::Yes);
    p.SpeedButtonCodDelFile->click();
    EXPECT_TRUE(shown("Impossibile eliminare il listino COD_COPIA")) << promptTexts();
    EXPECT_EQ(tables("COD_COPIA"), "1");
    EXPECT_TRUE(dm->MemDBCod->locate("NOME", "COD_COPIA"));

    exec("drop view V_COPIA");
    configDb.close();  // the test's own connection has read the table: the drop needs it alone
    prompter.clear();
    prompter.answer(ui::Button::Yes);
    p.SpeedButtonCodDelFile->click();
    EXPECT_TRUE(shown("COD_COPIA")) << promptTexts();  // the confirmation names it
    EXPECT_EQ(tables("COD_COPIA"), "0") << promptTexts();
    EXPECT_FALSE(dm->MemDBCod->locate("NOME", "COD_COPIA"));

    // The last list stays.
    ASSERT_EQ(dm->MemDBCod->recordCount(), 1);
    prompter.clear();
    p.SpeedButtonCodDelFile->click();
    EXPECT_TRUE(shown(LoadLocalizedString(45077))) << promptTexts();
    EXPECT_EQ(tables("CODICI"), "1");

    // A listed name that is no plain table name is neither copied nor dropped, and no
    // name or confirmation is asked (an unanswered question would fail the test).
    dm->MemDBCod->append();
    dm->MemDBCod->fieldByName("NOME").setAsString("COD_X; DROP TABLE IVA");
    dm->MemDBCod->post();
    ASSERT_TRUE(dm->MemDBCod->locate("NOME", "COD_X; DROP TABLE IVA"));
    prompter.clear();
    p.SpeedButtonCodDelFile->click();
    p.SpeedButton6->click();
    EXPECT_EQ(prompter.texts().filter("non si può usare").size(), 2) << promptTexts();
    EXPECT_EQ(tables("IVA"), "1");
    d.BtnCancel->click();
  });
  EXPECT_EQ(committed("select count(*) from CODICI"), "2");
}

}  // namespace
