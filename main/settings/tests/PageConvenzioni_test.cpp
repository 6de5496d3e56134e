// The agreements page driven through the settings dialog: pick lists refilled on
// entry and closed to other values, the code rule of the settings rows, OK and
// "Annulla", and the agreements dialog on the page the grid asks.
#include <QTableView>

#include "DMClt.h"
#include "PageConvenzioni.h"
#include "PageTools.h"
#include "SettingsDlgFixture.h"

namespace {

using settingstest::SettingsDlg;

// Checks which values the agreements grid accepts, when they reach the database, and which page of
// the agreements dialog a double click asks for. Edits go through ModelConv into IBConv and stay
// there until BtnOk commits them or BtnCancel drops them. The agreements dialog is replaced by a
// fake, created by a factory set in DMDialogs(), which notes each page it is given.
struct FakeConvenzioni : IConvenzioniANDialog {
  // Points to a list owned by the test, since the fake is handed over as a unique_ptr and the
  // pages must still be readable once it is destroyed.
  QList<int>* pages;
  explicit FakeConvenzioni(QList<int>* p) : pages(p) {}
  void SetPage(int page) override { *pages << page; }
  void DisabilitaModifiche() override {}
  bool Execute() override { return true; }
  bool NonPiuConvenzionato() const override { return false; }
};

class Agreements : public SettingsDlg {
protected:
  void SetUp() override {
    SettingsDlg::SetUp();
    exec("insert into CONVENZIONI (SIGLA, DESCRIZIONE) values ('INS', 'Assicurazione')");
    exec("insert into STAMPE (ID, TIPO, NOME_REPORT) values (9001, 'Preventivi', 'Preventivo base')");
    exec("insert into STAMPE (ID, TIPO, NOME_REPORT) values (9002, 'Fatturazione', 'Fattura base')");
    // Closed after the inserts so that the next opening reads the two new reports.
    dm->IBStampe->close();
  }
  // Locating INS first matters because currentRow() follows the dataset's cursor. The check is an
  // EXPECT since googletest's ASSERT macros cannot be used in a function that returns a value.
  QModelIndex cell(settingsdlg::TPickListModel& m, const char* field) {
    EXPECT_TRUE(dm->IBConv->locate("SIGLA", "INS"));
    return m.index(m.currentRow(), m.columnOf(field));
  }
};

TEST_F(Agreements, ValuesComeFromTheirLists) {
  // The cancelled pass comes first: if it left anything behind, the isNull() check of the OK pass
  // would fail.
  for (bool ok : {false, true}) {
    run([&](TImpostazioniDlg& d) {
      d.PageControl1->setCurrentIndex(settingsdlg::pgConvenzioni);
      settingsdlg::TPickListModel& m = *d.PageConvenzioni->ModelConv;
      EXPECT_TRUE(m.pickValues(m.columnOf("PREZZIARIO")).contains("CODICI"));
      // A value outside its list is refused, nothing written.
      const struct {
        const char* field;
        const char* bad;
        const char* good;
      } cases[] = {{"PREZZIARIO", "LISTINO_INESISTENTE", "CODICI"},
                   {"REPORT_PREV", "Fattura base", "Preventivo base"},
                   {"REPORT_FATT", "Preventivo base", "Fattura base"}};
      for (const auto& c : cases) {
        EXPECT_FALSE(m.setData(cell(m, c.field), c.bad)) << c.field;
        EXPECT_TRUE(dm->IBConv->fieldByName(c.field).isNull()) << c.field;
        EXPECT_TRUE(m.setData(cell(m, c.field), c.good)) << c.field;
      }
      EXPECT_EQ(committed("select coalesce(PREZZIARIO, '-') from CONVENZIONI"), "-");  // posted only
      (ok ? d.BtnOk : d.BtnCancel)->click();
    });
    EXPECT_EQ(committed("select coalesce(PREZZIARIO, '-') || '/' || coalesce(REPORT_PREV, '-') || '/' || "
                        "coalesce(REPORT_FATT, '-') from CONVENZIONI"),
              ok ? "CODICI/Preventivo base/Fattura base" : "-/-/-");
  }
}

TEST_F(Agreements, EmptyCodeRefusedAndDialogPages) {
  QList<int> pages;
  DMDialogs().ConvenzioniAN = [&] { return std::make_unique<FakeConvenzioni>(&pages); };
  run([&](TImpostazioniDlg& d) {
    d.PageControl1->setCurrentIndex(settingsdlg::pgConvenzioni);
    TPageConvenzioni& p = *d.PageConvenzioni;
    settingsdlg::TPickListModel& m = *p.ModelConv;
    EXPECT_FALSE(m.setData(cell(m, "SIGLA"), ""));
    EXPECT_TRUE(shown("Campo Sigla Obbligatori")) << promptTexts();
    // Drops the edit begun by the refused empty code, so the double clicks below start from a
    // settled row.
    dm->IBConv->cancel();

    p.cxGridDBTableView5DblClick(0);  // the bodies' grid
    p.cxGridDBTableView5DblClick(1);  // the agreements' grid
    // Goes through the grid's own signal instead of calling the handler, and accounts for the last
    // 0 in the expected 0, 1, 0.
    emit p.cxGridEnti->doubleClicked(p.ModelEnti->index(0, 0));
    d.BtnCancel->click();
  });
  EXPECT_EQ(pages, QList<int>({0, 1, 0}));
  EXPECT_EQ(committed("select SIGLA from CONVENZIONI"), "INS");
  // The factory captures the local list by reference, so it must not outlive this test.
  DMDialogs().ConvenzioniAN = nullptr;
}

}  // namespace
