// The payment of a summary row: the payment frame over the period form's lists, the
// payer's fiscal page, the heading choice only with two headings or more, the
// payment's datasets on the period form, and OK / "Annulla".
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "DatiGenForm.h"
#include "RiepFixture.h"
#include "RiepPagContDlg.h"
#include "SqlDataSet.h"

namespace {

// Each test works on one data file holding a single payment, AUTOID 40, of client 7, folder 1.
// payment() must run first: it makes the period form over that file and opens the row that the
// dialog or the detail lines then work on. What was written is read back through a second
// connection.
class RiepPagContDlgTest : public rieptest::RiepTest {
protected:
  QString file;
  std::unique_ptr<TDatiGenForm> form;

  void SetUp() override {
    RiepTest::SetUp();
    // The 40 given for COD_CONTAB_GEN equals the AUTOID inserted by hand; the last test counts on
    // it when it expects a new movement's AUTOID above 40.
    file = pattest::newFileWith(
        {"insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, DESCRIZIONE, COGNOME) "
         "values (7, 1, 40, 0, '2026-03-02', 50, 'Pagamento', 'ROSSI')"},
        {{"COD_CONTAB_GEN", 40}});
    listFile(file);
    // Emptied first so that S1 is the only heading; the visibility test depends on the exact
    // count, one and then two.
    cfg("delete from INTESTAZIONI");
    cfg("insert into INTESTAZIONI (SIGLA, DESCRIZIONE) values ('S1', 'Studio')");
    cfg("insert into CASSA_BANCHE (SIGLA, DESCRIZIONE) values ('CB', 'Cassa banca')");
  }
  void TearDown() override {
    // Released here because members outlive TearDown: the form would otherwise still exist while
    // the base fixture is torn down.
    form.reset();
    RiepTest::TearDown();
  }
  // The period form with the payment of folder 7/1 opened in the listed file.
  ds::SqlDataSet* payment() {
    // Replaces any earlier form, so a dataset pointer from a previous call must not be used
    // afterwards.
    form = std::make_unique<TDatiGenForm>(ParseRiepArgs({"1", "0"}), nullptr, rieptest::kStartDay);
    EXPECT_TRUE(form->FormCreate());
    db::Database* d = form->OpenDataFile(0);
    EXPECT_NE(d, nullptr);
    form->SetPaymentDatabase(d);
    form->IBContabPag->setParam("CODICE_CLIENTE", 7);
    form->IBContabPag->setParam("NUMERO_CARTELLA", 1);
    form->IBContabPag->open();
    return form->IBContabPag;
  }
  QString stored(const QString& column) {
    // A new connection sees only committed data. If the row is gone, value(0) gives an empty
    // string, the same as an empty column.
    auto d = pattest::open(file);
    const QStringList r = pattest::rows(d.get(), "select " + column + " from CONTAB where AUTOID = 40");
    return r.value(0);
  }
};

TEST_F(RiepPagContDlgTest, HeadingsOnlyWithTwoOrMoreAndListsFromThePeriodForm) {
  for (int headings : {1, 2}) {
    SCOPED_TRACE(headings);
    // Inserted before payment(), so the form made in this pass is built with both headings in
    // place.
    if (headings == 2) cfg("insert into INTESTAZIONI (SIGLA, DESCRIZIONE) values ('S2', 'Secondo')");
    ds::SqlDataSet* pay = payment();
    TRiepPagContDlg dlg(pay, RiepRegPagLookups(*form));
    EXPECT_EQ(dlg.windowTitle(), "Pagamento");
    EXPECT_EQ(dlg.PageControl1->tabText(0), "Generale");
    EXPECT_EQ(dlg.PageControl1->tabText(1), "Intestazione fiscale");
    // isVisible() is false for a child of a window not yet shown, so without this the two-heading
    // pass would fail.
    dlg.show();
    EXPECT_EQ(dlg.FrameRegPag->DBLookupComboBoxInt->isVisible(), headings == 2);
    EXPECT_EQ(dlg.FrameRegPag->LabelInt->isVisible(), headings == 2);
    EXPECT_EQ(dlg.FrameRegPag->DBEditInt->isVisible(), headings == 2);
    EXPECT_GE(dlg.FrameRegPag->DBLookupComboBoxCassa->findData("CB"), 0);
    EXPECT_EQ(dlg.findChild<QLineEdit*>("DBEditCOGNOME")->text(), "ROSSI");
    dlg.reject();
  }
}

TEST_F(RiepPagContDlgTest, OkPostsTheRowAndCancelDropsIt) {
  ds::SqlDataSet* pay = payment();
  {
    TRiepPagContDlg dlg(pay, RiepRegPagLookups(*form));
    dlg.show();
    pay->edit();
    dlg.findChild<QLineEdit*>("DBEditPROVINCIA")->setText("mi");
    pay->fieldByName("DESCRIZIONE").setAsString("Annullato");
    dlg.BtnCancel->click();
    EXPECT_FALSE(pay->isEditing());
  }
  EXPECT_EQ(stored("DESCRIZIONE"), "Pagamento");
  {
    TRiepPagContDlg dlg(pay, RiepRegPagLookups(*form));
    dlg.show();
    pay->edit();
    auto* province = dlg.findChild<QLineEdit*>("DBEditPROVINCIA");
    province->setText("mi");
    // setText() emits neither textEdited nor editingFinished, so both are raised by hand to stand
    // for typing; the "mi" entered is expected in the file as "MI".
    emit province->textEdited("mi");
    emit province->editingFinished();
    pay->fieldByName("DESCRIZIONE").setAsString("Acconto");
    dlg.BtnOk->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
  }
  EXPECT_EQ(stored("DESCRIZIONE"), "Acconto");  // committed at once: read on another connection
  EXPECT_EQ(stored("PROVINCIA"), "MI");
}

TEST_F(RiepPagContDlgTest, DetailLinesBelongToThePaymentAndNewMovementsTakeTheCurrentLists) {
  ds::SqlDataSet* pay = payment();
  ds::SqlDataSet* lines = form->IBDetPag;
  lines->open();
  lines->append();
  EXPECT_EQ(lines->fieldByName("AUTOID").asInteger(), 40);
  EXPECT_EQ(lines->fieldByName("Q").asInteger(), 0);
  EXPECT_EQ(lines->fieldByName("PROGRESSIVO").asInteger(), 1);
  lines->fieldByName("PREZZO").setAsInteger(20);
  lines->post();
  auto d = pattest::open(file);
  // The cast makes the price read back as plain 20, whatever decimals the column carries.
  EXPECT_EQ(pattest::rows(d.get(), "select CODICE_CLIENTE, NUMERO_CARTELLA, cast(PREZZO as integer) from DETTAGLIOFAT where AUTOID = 40"),
            QStringList{"7|1|20"});
  // The split of a payment with stamp duty makes its account in the configuration.
  TRegPagLookups l = RiepRegPagLookups(*form);
  l.EnsureAccount("RBolli", "R", "Bolli", "0");
  // The repeated call must leave one RBolli row, not add a second.
  l.EnsureAccount("RBolli", "R", "Bolli", "0");
  cfgtest::Conn c(configPath());
  EXPECT_EQ(c.scalar("select count(*) from CONTI where SIGLA = 'RBolli'").toInt(), 1);
  EXPECT_TRUE(form->IBConti->locate("SIGLA", "RBolli"));

  ds::SqlDataSet* mov = form->IBContabMov;
  // Positioned before append(), since the new movement is expected to take its CASSA_BANCA from
  // the list's current row.
  form->IBCassaBanche->locate("SIGLA", "CB");
  mov->setParam("AUTOID", 0);
  mov->setParam("CODICE_CLIENTE", 0);
  mov->open();
  mov->append();
  EXPECT_EQ(mov->fieldByName("DATA").asDate(), QDate::currentDate());
  EXPECT_EQ(mov->fieldByName("CASSA_BANCA").asString(), "CB");
  EXPECT_EQ(mov->fieldByName("INTESTAZIONE").asString(), "S1");
  EXPECT_GT(mov->fieldByName("AUTOID").asInteger(), 40);
  mov->cancel();
  Q_UNUSED(pay);
}

}  // namespace
