// The "...Altro" page driven through the settings dialog: departments with their
// operators and price lists under operator log-in (rows pending until OK), the
// locked switch without log-in, and the diagnosis font.
#include <QCheckBox>
#include <QFontDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include "DMClt.h"
#include "DMDialogs.h"
#include "FontText.h"
#include "MemDataSet.h"
#include "Patologie.h"
#include "PageAltro.h"
#include "PageTools.h"
#include "SettingsDlgFixture.h"

namespace {

using settingstest::SettingsDlg;

QModelIndex cell(settingsdlg::TPickListModel& m, int row, const char* field) { return m.index(row, m.columnOf(field)); }

TEST_F(SettingsDlg, DepartmentsUnderLogIn) {
  run([&](TImpostazioniDlg& d) {
    d.PageControl1->setCurrentIndex(settingsdlg::pgAltro);
    TPageAltro& p = *d.PageAltro;
    EXPECT_TRUE(p.CheckModReparto->isEnabled());
    EXPECT_TRUE(p.BtnChangeRep->isVisibleTo(&p));

    // Two departments; the new rows go at the end.
    for (const char* code : {"R1", "R2"}) {
      p.AppendRow(0);
      ASSERT_TRUE(p.ModelRep->setData(cell(*p.ModelRep, p.ModelRep->rowCount() - 1, "ID_REPARTO"), code));
      ASSERT_TRUE(p.ModelRep->setData(cell(*p.ModelRep, p.ModelRep->rowCount() - 1, "DESCRIZIONE"),
                                      QString("Reparto ") + code));
    }
    ASSERT_TRUE(dm->IBReparti->locate("ID_REPARTO", "R1"));
    EXPECT_EQ(p.LabelRepAssoc->text(), "Operatori e listini associati al reparto di: Reparto R1");

    // Links of R1: an operator from the list (one outside it is refused), a price list.
    p.AppendRow(1);
    EXPECT_FALSE(p.ModelRepOp->setData(cell(*p.ModelRepOp, 0, "SIGLA_ELEMENTO"), "ZZ"));
    ASSERT_TRUE(p.ModelRepOp->setData(cell(*p.ModelRepOp, 0, "SIGLA_ELEMENTO"), "BB"));
    EXPECT_EQ(p.ModelRepOp->data(cell(*p.ModelRepOp, 0, "SIGLA_ELEMENTO")).toString(), "Operatore BB");  // by name
    p.AppendRow(2);
    ASSERT_TRUE(p.ModelRepLis->setData(cell(*p.ModelRepLis, 0, "SIGLA_ELEMENTO"), "CODICI"));
    EXPECT_EQ(committed("select count(*) from REPARTO_ASSOC"), "0");  // posted, not committed

    // R2 shows none of R1's links.
    ASSERT_TRUE(dm->IBReparti->locate("ID_REPARTO", "R2"));
    EXPECT_EQ(p.ModelRepOp->rowCount(), 0);
    EXPECT_EQ(p.ModelRepLis->rowCount(), 0);
    ASSERT_TRUE(dm->IBReparti->locate("ID_REPARTO", "R1"));
    EXPECT_EQ(p.ModelRepOp->rowCount(), 1);
    d.BtnOk->click();
  });
  EXPECT_EQ(committed("select count(*) from REPARTO"), "2");
  EXPECT_EQ(committed("select ID_REPARTO || '/' || SIGLA_ELEMENTO from REPARTO_ASSOC where TIPO = 'OP'"), "R1/BB");
  EXPECT_EQ(committed("select ID_REPARTO || '/' || SIGLA_ELEMENTO from REPARTO_ASSOC where TIPO = 'LIS'"), "R1/CODICI");

  // A link removed and "Annulla": nothing changes; removed and OK: gone (the table has no key).
  for (bool ok : {false, true}) {
    run([&](TImpostazioniDlg& d) {
      d.PageControl1->setCurrentIndex(settingsdlg::pgAltro);
      ASSERT_TRUE(dm->IBReparti->locate("ID_REPARTO", "R1"));
      ASSERT_EQ(d.PageAltro->ModelRepOp->rowCount(), 1);
      d.PageAltro->DeleteRow(1);
      (ok ? d.BtnOk : d.BtnCancel)->click();
    });
    EXPECT_EQ(committed("select count(*) from REPARTO_ASSOC where TIPO = 'OP'"), ok ? "0" : "1");
  }
  EXPECT_EQ(committed("select count(*) from REPARTO_ASSOC where TIPO = 'LIS'"), "1");
}

class SettingsDlgNoLogIn : public SettingsDlg {
protected:
  bool withLogIn() const override { return false; }
};

TEST_F(SettingsDlgNoLogIn, DepartmentSwitchLockedWithoutLogIn) {
  run([&](TImpostazioniDlg& d) {
    d.PageControl1->setCurrentIndex(settingsdlg::pgAltro);
    TPageAltro& p = *d.PageAltro;
    EXPECT_FALSE(p.CheckModReparto->isEnabled());
    EXPECT_EQ(p.CheckModReparto->text(), "Modalità Reparto disabilitata; attivare prima la Gestione Operatori");
    EXPECT_FALSE(p.BtnChangeRep->isVisibleTo(&p));
    d.BtnCancel->click();
  });
}

TEST_F(SettingsDlg, DiagnosisFont) {
  exec("update IMP_CLINICA set DIAGNOSI_FONT = 'Tahoma;9'");  // malformed
  run([&](TImpostazioniDlg& d) {
    d.PageControl1->setCurrentIndex(settingsdlg::pgAltro);
    TPageAltro& p = *d.PageAltro;
    p.PageControl2->setCurrentIndex(1);
    EXPECT_EQ(p.Panel8->font().family(), "Arial");
    EXPECT_EQ(p.Panel8->font().pointSize(), 12);
    EXPECT_EQ(p.Panel8Color, clRed);

    QFont chosen("Tahoma");
    chosen.setPointSize(9);
    dmtest::whenShown<QFontDialog>([&](QFontDialog& f) {
      f.setCurrentFont(chosen);
      f.accept();
    });
    p.Panel8->click();
    EXPECT_EQ(p.Panel8->font().pointSize(), 9);
    EXPECT_EQ(committed("select DIAGNOSI_FONT from IMP_CLINICA"), "Tahoma;9");  // posted, not committed
    d.BtnOk->click();
  });
  QFont stored;
  TColor color = clBlack;
  StringToFont(committed("select DIAGNOSI_FONT from IMP_CLINICA"), stored, color);
  EXPECT_EQ(stored.pointSize(), 9);
  EXPECT_EQ(color, clRed);  // the colour shown is kept
}

// "Imposta" on the pathologies tab opens the pathology editor; what it keeps on OK
// is stored and listed in the tab's grid.
TEST_F(SettingsDlg, PathologiesEditedFromTheTab) {
  int opened = 0;
  auto previous = DMDialogs().ImpPatologieEdit;
  DMDialogs().ImpPatologieEdit = [&](chart::TPatologie& pat, QWidget*, int mode) {
    ++opened;
    EXPECT_EQ(mode, int(chart::TPatologie::DlgMode::Edit));
    ds::MemDataSet& t = pat.table();
    t.append();
    t.fieldByName("C0").setValue("PUL");
    t.fieldByName("C1").setValue("Pulpite");
    t.post();
    return true;
  };
  run([&](TImpostazioniDlg& d) {
    d.PageControl1->setCurrentIndex(settingsdlg::pgAltro);
    TPageAltro& p = *d.PageAltro;
    p.SPPatologie->click();
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(p.cxGridDBPatologie->model()->rowCount(), 1);
    EXPECT_EQ(p.cxGridDBPatologie->model()->index(0, 0).data().toString(), "PUL");
    d.BtnOk->click();
  });
  DMDialogs().ImpPatologieEdit = previous;
  EXPECT_TRUE(committed("select STRUCT_2 from IMP_MODULE where ID = 21").contains("<C0>PUL</C0>"));
}

}  // namespace
