// The documents page driven through the settings dialog: the section filter and
// the report switches, written without touching the templates.
#include <QComboBox>
#include <QTableView>

#include "PageDocumenti.h"
#include "PageTools.h"
#include "SettingsDlgFixture.h"
#include "SqlDataSet.h"

namespace {

using settingstest::SettingsDlg;

// Follows the print templates from the section combo box to the stored row. Four templates of
// different TIPO are counted under each section, then one row is edited through ModelStampe and
// compared before and after BtnOk. The REPORT text is read last, to show that saving the switches
// left it alone.
TEST_F(SettingsDlg, DocumentSectionsAndSwitches) {
  exec("delete from STAMPE");
  exec("insert into STAMPE (ID, TIPO, NOME_REPORT, REPORT, SAVEPDF) values (1, 'Preventivi', 'Prev', 'modello-p', '0')");
  exec("insert into STAMPE (ID, TIPO, NOME_REPORT, REPORT) values (2, 'Avanzamento_cure', 'Avanz', 'modello-a')");
  exec("insert into STAMPE (ID, TIPO, NOME_REPORT, REPORT) values (3, 'Lettere', 'Lettera', 'modello-l')");
  exec("insert into STAMPE (ID, TIPO, NOME_REPORT, REPORT) values (4, 'Fatturazione', 'Fattura', 'modello-f')");
  run([&](TImpostazioniDlg& d) {
    d.PageControl1->setCurrentIndex(settingsdlg::pgDocumenti);
    TPageDocumenti& p = *d.PageDocumenti;
    settingsdlg::TPickListModel& m = *p.ModelStampe;
    EXPECT_EQ(p.ComboBoxStampa->currentText(), "Documenti");  // the first item on entry
    EXPECT_EQ(m.rowCount(), 1);
    // Preventivi shows two rows although one template has that TIPO, so a section can gather
    // several types. The entry that shows everything comes last, which leaves row 1 visible for
    // the edits below.
    const struct {
      const char* item;
      int rows;
    } cases[] = {{"Preventivi", 2}, {"Fatture", 1}, {"Immagini", 0}, {"<Mostra Tutto>", 4}};
    for (const auto& c : cases) {
      p.ComboBoxStampa->setCurrentIndex(p.ComboBoxStampa->findText(c.item));
      p.ComboBoxStampaCloseUp();
      EXPECT_EQ(m.rowCount(), c.rows) << c.item;
    }
    ASSERT_TRUE(p.IBStampeSett->locate("ID", 1));
    EXPECT_FALSE(m.setData(m.index(m.currentRow(), m.columnOf("FIRMA")), "9"));  // not a section
    EXPECT_TRUE(m.setData(m.index(m.currentRow(), m.columnOf("SAVEPDF")), "1"));
    EXPECT_TRUE(m.setData(m.index(m.currentRow(), m.columnOf("FIRMA")), "2"));
    // The cell stores the code 2 but shows the name of the section it refers to.
    EXPECT_EQ(m.data(m.index(m.currentRow(), m.columnOf("FIRMA"))).toString(), "Fatture Passive");
    EXPECT_EQ(committed("select SAVEPDF from STAMPE where ID = 1"), "0");  // posted only
    d.BtnOk->click();
  });
  // The two columns are joined: SAVEPDF 1 followed by FIRMA 2 gives "12".
  EXPECT_EQ(committed("select SAVEPDF || FIRMA from STAMPE where ID = 1"), "12");
  EXPECT_EQ(committed("select cast(REPORT as varchar(20)) from STAMPE where ID = 1"), "modello-p");
}

}  // namespace
