// The folder page driven through the settings dialog: the second background
// column's caption follows the module, a background chosen through the chart's
// chooser, the same one chosen again changes nothing.
#include <map>
#include <QTableView>

#include "DMClt.h"
#include "LmError.h"
#include "PageCartelle.h"
#include "PageTools.h"
#include "SettingsDlgFixture.h"

namespace {

using settingstest::SettingsDlg;

struct FakeSelGraf : ISelGrafClinDialog {
  QString* answer;
  int* shown;
  explicit FakeSelGraf(QString* a, int* s) : answer(a), shown(s) {}
  QString current;
  void NascondiBtnEdit(bool) override {}
  void SetModulo(int) override {}
  void SetGrafico(const QString& g) override { current = g; }
  void ShowPanel3() override {}
  bool Execute() override {
    ++*shown;
    return true;
  }
  QString Nome() const override { return *answer; }
};

TEST_F(SettingsDlg, FolderDefaultsAndBackgrounds) {
  exec("update LISTINODEF set GRAFICO = 'ADULTO' where MODULO = 1");
  exec("insert into LISTINODEF (MODULO, DESCR) values (7, 'Estetica')");
  QString answer = "ADULTO";
  int shown = 0;
  DMDialogs().SelGrafClin = [&] { return std::make_unique<FakeSelGraf>(&answer, &shown); };
  run([&](TImpostazioniDlg& d) {
    d.PageControl1->setCurrentIndex(settingsdlg::pgCartelle);
    TPageCartelle& p = *d.PageCartelle;
    settingsdlg::TPickListModel& m = *p.ModelDef;
    const int col = m.columnOf("GRAFICO1");
    const struct {
      int module;
      const char* caption;
    } cases[] = {{1, "Sf. Grafico Decidui (automatico per eta < 6)"}, {7, "Sf. Grafico Uomo"}, {4, "Sf. Grafico 2"}};
    for (const auto& c : cases) {
      ASSERT_TRUE(dm->IBModuliDef->locate("MODULO", c.module));
      EXPECT_EQ(m.headerData(col, Qt::Horizontal).toString(), c.caption) << c.module;
    }

    ASSERT_TRUE(dm->IBModuliDef->locate("MODULO", 1));
    p.BackgroundButtonClick(0);  // the same background: nothing changes
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(dm->IBModuliDef->state(), ds::State::Browse);
    answer = "BAMBINO";
    p.BackgroundButtonClick(0);
    EXPECT_EQ(dm->IBModuliDef->fieldByName("GRAFICO").asString(), "BAMBINO");
    EXPECT_EQ(dm->IBLocalSfondi1->paramByName("nome").value().toString(), "BAMBINO");
    d.BtnOk->click();
  });
  EXPECT_EQ(committed("select GRAFICO from LISTINODEF where MODULO = 1"), "BAMBINO");
  EXPECT_EQ(committed("select DESCRFTACC from LISTINODEF where MODULO = 1"), "Acconto prestazione odontoiatrica");
  DMDialogs().SelGrafClin = nullptr;
}

TEST_F(SettingsDlg, AFolderModuleGetsItsOwnRowOfDefaults) {
  run([&](TImpostazioniDlg& d) {
    d.PageControl1->setCurrentIndex(settingsdlg::pgCartelle);
    TPageCartelle& p = *d.PageCartelle;
    settingsdlg::TPickListModel& m = *p.ModelDef;
    const int col = m.columnOf("MODULO");
    ASSERT_EQ(col, 0);
    EXPECT_FALSE(p.cxGrid7->isColumnHidden(col));
    EXPECT_EQ(m.headerData(col, Qt::Horizontal).toString(), "Modulo");
    // Every module code of the list shows its name, in the list and in the rows that have it.
    const std::map<QString, QString> names{{"1", "Odontoiatrica"}, {"2", "Ortodontica"}, {"3", "Gnatologia"},
                                           {"4", "Generale"},      {"6", "MedEstetica"}, {"7", "Estetica"}};
    const QStringList codes = m.pickValues(col), texts = m.pickTexts(col);
    ASSERT_EQ(codes.size(), texts.size());
    EXPECT_EQ(codes.size(), int(names.size()));
    for (int i = 0; i < codes.size(); ++i) EXPECT_EQ(texts[i], names.at(codes[i])) << codes[i].toStdString();
    ds::DataSet& def = *dm->IBModuliDef;
    def.fetchAll();
    const int moduleField = def.fieldByName("MODULO").index();
    for (int r = 0; r < def.fetchedCount(); ++r) {
      const QString code = def.valueAt(r, moduleField).toString();
      EXPECT_EQ(m.index(r, col).data().toString(), names.at(code)) << code.toStdString();
    }
    const int before = def.fetchedCount();

    // A new row comes at the end; it needs a module of the list that no row has yet.
    p.BtnDefAdd->click();
    ASSERT_EQ(def.state(), ds::State::Insert);
    EXPECT_EQ(def.recNo(), before + 1);
    const int row = def.recNo() - 1;
    EXPECT_THROW(def.post(), lm::Error);  // no module
    ASSERT_EQ(m.rowCount(), before + 1);
    // A cell written posts its row: a refused row stays in insert and says why.
    EXPECT_FALSE(m.setData(m.index(row, col), "5"));  // not a folder module
    EXPECT_FALSE(m.setData(m.index(row, col), "1"));  // module 1 has its row
    EXPECT_TRUE(shown("Il modulo 1 ha già la sua riga in \"Sfondi e Listini\"."));
    EXPECT_EQ(def.state(), ds::State::Insert);
    ASSERT_TRUE(m.setData(m.index(row, col), "7")) << promptTexts();
    ASSERT_TRUE(m.setData(m.index(row, m.columnOf("DESCR")), "Estetica"));
    EXPECT_EQ(m.index(row, col).data().toString(), "Estetica");
    EXPECT_EQ(m.headerData(m.columnOf("GRAFICO1"), Qt::Horizontal).toString(), "Sf. Grafico Uomo");
    // A second row of the same module is refused the same way, and "-" drops it unasked.
    p.BtnDefAdd->click();
    EXPECT_FALSE(m.setData(m.index(def.recNo() - 1, col), "7"));
    p.BtnDefDel->click();
    EXPECT_EQ(def.state(), ds::State::Browse);
    EXPECT_EQ(def.fetchedCount(), before + 1);
    d.BtnOk->click();
  });
  EXPECT_EQ(committed("select DESCR from LISTINODEF where MODULO = 7"), "Estetica");
  EXPECT_EQ(committed("select count(*) from LISTINODEF where MODULO = 1"), "1");
}

}  // namespace
