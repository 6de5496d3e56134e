// The due-date schedule in the real main window: a customer due date paid in part
// through "Paga Scadenze", a refused partial amount that writes nothing, reminders set
// once, the supplier withholding due dates of the month.
#include <QCheckBox>
#include <QLineEdit>
#include <QTableView>

#include "DatiGenForm.h"
#include "GridView.h"
#include "InvoiceFixture.h"
#include "LMRiepMain.h"
#include "RiepScreensFixture.h"
#include "Scadenziario.h"

using namespace invtest;

namespace {

class ScheduleScreenTest : public rieptest::RiepScreensTest {
protected:
  TScadenziarioForm* s = nullptr;
  QString f;

  void SetUp() override {
    RiepScreensTest::SetUp();
    RegisterScheduleScreen();
    const QString month = QDate::currentDate().toString("yyyy-MM-01");
    f = pattest::newFileWith(
        {patient(7, "Rossi", "B7"), patient(9, "Forniture Srl", "F9", 1),
         "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, SALDOPARZIALE, ACCONTI) values (7, 0, 100, 0)",
         contab({7, 11, 2, "2026-03-10", "5", "100", {"DESCRIZIONE='rata 1'", "PAGATO='0'"}}),
         contab({7, 12, 2, "2026-03-20", "5", "50", {"DESCRIZIONE='rata 2'", "PAGATO='0'"}}),
         contab({9, 40, 2, month, "F1", "500", {"PAGATO='1'", "CONTO='_RA_'"}})},
        {{"COD_CONTAB_GEN", 5000}});
    startMarch({f});
    w->OpenScreen(8);
    s = dynamic_cast<TScadenziarioForm*>(w->CurrentScreen());
    ASSERT_NE(s, nullptr);
    s->Avvia();
  }
  void TearDown() override {
    forgetScreens({8});
    RiepScreensTest::TearDown();
  }
  QStringList rows(const QString& sql) {
    auto d = pattest::open(f);
    return pattest::rows(d.get(), sql);
  }
  void selectFirst() {
    s->cxGrid1ScadClie->table()->clearSelection();
    s->cxGrid1ScadClie->table()->selectRow(0);
  }
};

TEST_F(ScheduleScreenTest, PartialPaymentRefusalAndReminders) {
  ASSERT_EQ(s->list.Clienti.recordCount(), 2);
  EXPECT_EQ(s->list.Fornitori.recordCount(), 0);  // the supplier's is paid
  selectFirst();
  ASSERT_TRUE(s->ActionSollecitaUpdate());
  // a partial amount with "Cancella Scadenza Pagata": refused, nothing written
  s->RunPayDialog = [](TScadClieDlg& d) {
    d.cxCurrencyPag->setText("30");
    d.CBDelScad->setChecked(true);
    return int(QDialog::Accepted);
  };
  prompter.clear();
  s->ActionPagaPazExecute();
  EXPECT_EQ(prompter.texts().size(), 1);
  EXPECT_EQ(rows("select count(*) from CONTAB where TIPO = 0"), QStringList{"0"});
  // 30 of 100
  selectFirst();
  s->RunPayDialog = [](TScadClieDlg& d) {
    d.cxCurrencyPag->setText("30");
    return int(QDialog::Accepted);
  };
  s->ActionPagaPazExecute();
  EXPECT_EQ(rows("select IMPORTO, DESCRIZIONE from CONTAB where AUTOID = 11"), QStringList{"70|rata 1 parz"});
  EXPECT_EQ(rows("select IMPORTO from CONTAB where TIPO = 0"), QStringList{"30"});
  EXPECT_EQ(rows("select SALDOPARZIALE, ACCONTI from CARTELLE where CODICE_CLIENTE = 7"), QStringList{"70|30"});
  // reminders: set once, the date kept when asked again
  selectFirst();
  prompter.answer(ui::Button::Yes);
  s->ActionSollecitaExecute(true);
  EXPECT_EQ(rows("select INSCADENZA from CONTAB where AUTOID = 11"), QStringList{"1"});
  auto d = pattest::open(f);
  db::Query q(d.get(), d->defaultTransaction());
  d->defaultTransaction()->startIfNeeded();
  q.setSQL("update CONTAB set DATASCAD = '2026-01-01' where AUTOID = 11");
  q.execute();
  d->defaultTransaction()->commit();
  s->Avvia();
  selectFirst();
  prompter.answer(ui::Button::Yes);
  s->ActionSollecitaExecute(true);
  EXPECT_EQ(rows("select INSCADENZA, DATASCAD from CONTAB where AUTOID = 11"), QStringList{"1|2026-01-01T00:00:00"});
  // the withholding due dates of the month, paid or not; the period stays
  s->SpeedButton3Click();
  EXPECT_EQ(s->list.Fornitori.recordCount(), 1);
  EXPECT_EQ(form->From(), QDate(2026, 3, 1));
}

}  // namespace
