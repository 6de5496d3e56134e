// The registry page driven through the settings dialog: a switch posted at once,
// the code rule of the suffixes, and a database error in a grid that leaves the
// dialog open with the posted rows pending until OK or "Annulla".
#include <QCheckBox>
#include <QImage>
#include <QTableView>

#include "DataSetModel.h"
#include "DMClt.h"
#include "PageAnagrafiche.h"
#include "QsLocale.h"
#include "SettingsDlgFixture.h"

namespace {

using settingstest::SettingsDlg;

TEST_F(SettingsDlg, RegistryPageRowsAndErrors) {
  exec("update IMP_CLINICA set NO_LISTINOPREZZI = 0");
  exec("insert into CATEGORY_AN (SIGLA, DESCRIZIONE, ICONA) values ('VI', 'Vip', 1)");
  for (bool ok : {false, true}) {
    run([&](TImpostazioniDlg& d) {
      d.PageControl1->setCurrentIndex(settingsdlg::pgAnagrafiche);
      TPageAnagrafiche& p = *d.PageAnagrafiche;
      // Ticked stores 1 in a column named NO_..., posted at once (pending until OK).
      p.CheckListinoPrezzi->click();
      EXPECT_EQ(dm->IBIMP_CLIN->state(), ds::State::Browse);
      EXPECT_EQ(dm->IBIMP_CLIN->fieldByName("NO_LISTINOPREZZI").asInteger(), 1);

      // A suffix code of three characters breaks the rule of the settings rows.
      ds::DataSetModel& suff = *p.ModelSuff;
      EXPECT_FALSE(suff.setData(suff.index(0, suff.columnOf("SIGLA")), "123"));
      EXPECT_TRUE(shown(LoadLocalizedString(45056))) << promptTexts();
      dm->IBSuff_an->cancel();

      // A second category with the same code: the database refuses it, the dialog stays.
      prompter.clear();
      p.BtnCatAdd->click();
      ds::DataSetModel& cat = *p.ModelCat;
      // The category's icon is shown in its column, in place of its number.
      ASSERT_GT(dm->ImageListAg.size(), 1u);
      const QModelIndex icon = cat.index(0, cat.columnOf("ICONA"));
      EXPECT_EQ(cat.data(icon, Qt::DisplayRole), QVariant());
      const QImage shownIcon = cat.data(icon, Qt::DecorationRole).value<QImage>();
      EXPECT_FALSE(shownIcon.isNull());
      EXPECT_EQ(shownIcon, dm->ImageListAg[1].scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
      const int row = cat.rowCount() - 1;
      EXPECT_FALSE(cat.setData(cat.index(row, cat.columnOf("SIGLA")), "VI"));
      EXPECT_FALSE(prompter.asked().isEmpty());  // the database's message was shown
      EXPECT_TRUE(d.isVisible());
      dm->IBCat->cancel();
      EXPECT_EQ(committed("select NO_LISTINOPREZZI from IMP_CLINICA"), "0");
      (ok ? d.BtnOk : d.BtnCancel)->click();
    });
    EXPECT_EQ(committed("select NO_LISTINOPREZZI from IMP_CLINICA"), ok ? "1" : "0");
    EXPECT_EQ(committed("select count(*) from CATEGORY_AN"), "1");
    EXPECT_EQ(committed("select SIGLA from SUFFISSIAN where SUFFISSO = 'Sig.'"), "01");
  }
}

}  // namespace
