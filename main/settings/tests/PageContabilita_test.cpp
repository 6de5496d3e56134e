// The accounting page: balances per cash desk, revenue and cost accounts, and
// the sector-study exchange files (missing, damaged or of another table leave
// the tables as they were).
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTableView>

#include "AccountingRules.h"
#include "DMClt.h"
#include "PageContabilita.h"
#include "SettingsPageFixture.h"
#include "SqlDataSet.h"

namespace {

// Drives the accounting page through its buttons and the datasets behind it, then compares what
// the page shows with what is committed in the database. prepare() lays down a fixed set of desks,
// balances, accounts and sector-study rows; each test opens the page and edits, and where the
// edits must be kept it ends with ok(). Until that call they sit in the datasets, so years() reads
// the pending view while committed() and studies() read the stored one. Replies to questions are
// queued on prompter before the click that raises them.
class Contabilita : public settest::SettingsPage {
protected:
  void prepare() override {
    exec("delete from SALDI");
    exec("delete from TIPOPAG");
    exec("delete from CASSA_BANCHE");
    exec("insert into CASSA_BANCHE (SIGLA, DESCRIZIONE) values ('BA', 'Banca')");
    exec("insert into CASSA_BANCHE (SIGLA, DESCRIZIONE) values ('CA', 'Cassa')");
    // BA has two years and CA one, and both have 2024. A list that ignored the desk, or a delete
    // that went by year alone, would therefore give a different result.
    exec("insert into SALDI (SIGLA, ANNO, IMPORTO) values ('BA', 2023, 100)");
    exec("insert into SALDI (SIGLA, ANNO, IMPORTO) values ('BA', 2024, 150)");
    exec("insert into SALDI (SIGLA, ANNO, IMPORTO) values ('CA', 2024, 20)");
    exec("update IMP_CONTAB set NO_STUDISETT = '0'");
    exec("delete from STUDISETT");
    exec("delete from STUDISETT_QUERY");
    // T01 goes in first but comes last in studies(), which sorts by SIGLA. Its CLIFOR of 'T' sets
    // it apart as the title row that the page must still count.
    exec("insert into STUDISETT (QUADRO, SIGLA, DESCRIZIONE, CLIFOR) values ('F', 'T01', 'Ricavi', 'T')");
    exec("insert into STUDISETT (QUADRO, SIGLA, DESCRIZIONE, CLIFOR) values ('F', 'F01', 'Compensi', '0')");
    exec("insert into STUDISETT_QUERY (ID_QUERY, DESCRIZIONE) values (1, 'Totale')");
    exec("delete from CONTI");
    exec("insert into CONTI (SIGLA, DESCRIZIONE, TIPO) values ('R1', 'Prestazioni', 'R')");
    exec("insert into CONTI (SIGLA, DESCRIZIONE, TIPO) values ('C1', 'Affitto', 'C')");
  }
  void SetUp() override {
    SettingsPage::SetUp();
    // Exchange files left in bin by an earlier run would satisfy the existence checks after the
    // export, so both are removed first.
    for (const char* f : {"StudiSettore.xml", "StudiSettore_Query.xml"}) QFile::remove(bin + "/" + f);
  }
  TPageContabilita* page() { return dlg->PageContabilita; }
  // Walks IBSaldi to its end, so the cursor no longer rests on the row the caller had located; a
  // year must be located again before acting on it.
  QStringList years() {
    QStringList l;
    ds::SqlDataSet* s = dm->IBSaldi;
    for (s->first(); !s->eof(); s->next()) l << s->fieldByName("ANNO").asString();
    return l;
  }
  QStringList studies() { return committed("select QUADRO, SIGLA, CLIFOR from STUDISETT order by SIGLA"); }
};

TEST_F(Contabilita, BalancesFollowTheCashDesk) {
  open(settingsdlg::pgContabilita);
  ASSERT_TRUE(dm->IBCassaBanche->locate("SIGLA", "BA"));
  EXPECT_EQ(years(), (QStringList{"2023", "2024"}));
  ASSERT_TRUE(dm->IBCassaBanche->locate("SIGLA", "CA"));
  EXPECT_EQ(years(), QStringList{"2024"});
  // CA is the current desk at this click. Nothing here sets SIGLA on the new balance, yet it ends
  // up stored as CA|2025.
  page()->findChild<QPushButton*>("cxGridSaldiAdd")->click();
  dm->IBSaldi->fieldByName("ANNO").setAsInteger(2025);
  dm->IBSaldi->fieldByName("IMPORTO").setAsString("35");
  dm->IBSaldi->post();
  EXPECT_EQ(committed("select count(*) from SALDI where ANNO = 2025"), QStringList{"0"}) << "pending until OK";
  // "-" asks first; a balance removed waits for OK like the rest.
  ASSERT_TRUE(dm->IBSaldi->locate("ANNO", 2024));
  prompter.answer(ui::Button::No);
  page()->findChild<QPushButton*>("cxGridSaldiDel")->click();
  EXPECT_EQ(years(), (QStringList{"2024", "2025"}));
  // The years() call just above moved the cursor, so 2024 is located again before the second
  // attempt to delete it.
  ASSERT_TRUE(dm->IBSaldi->locate("ANNO", 2024));
  prompter.answer(ui::Button::Yes);
  page()->findChild<QPushButton*>("cxGridSaldiDel")->click();
  ok();
  // BA|2024 is still there although CA's 2024 was removed: the delete is bound to the desk as well
  // as to the year.
  EXPECT_EQ(committed("select SIGLA, ANNO from SALDI order by SIGLA, ANNO"),
            (QStringList{"BA|2023", "BA|2024", "CA|2025"}));
}

TEST_F(Contabilita, ANewCashDeskIsMadeWithItsDescription) {
  open(settingsdlg::pgContabilita);
  QPushButton* add = page()->findChild<QPushButton*>("cxGridCassaAdd");
  const auto desks = [&] {
    QStringList l;
    ds::SqlDataSet* c = dm->IBCassaBanche;
    for (c->first(); !c->eof(); c->next()) l << c->fieldByName("DESCRIZIONE").asString();
    return l;
  };
  // Cancelled, or left without a description: no row.
  prompter.cancel();
  // The replies are used in turn: this click meets the cancel, the next one the three blanks,
  // which count as no description and bring up the message.
  add->click();
  prompter.answerText("   ");
  add->click();
  EXPECT_EQ(prompter.texts().last(), "Indicare la descrizione della cassa o banca");
  EXPECT_EQ(desks(), (QStringList{"Banca", "Cassa"}));
  // Browse state shows that neither refused attempt left a half-made insert open on the dataset.
  EXPECT_EQ(dm->IBCassaBanche->state(), ds::State::Browse);
  // Described: stored with a code of its own, kept at OK.
  prompter.answerText(" Cassa studio ");
  // The reply carries a blank at each end, and the description is expected without them.
  add->click();
  EXPECT_TRUE(prompter.texts().contains("Descrizione")) << prompter.texts().join("|").toStdString();
  EXPECT_EQ(dm->IBCassaBanche->state(), ds::State::Browse);
  EXPECT_EQ(dm->IBCassaBanche->fieldByName("DESCRIZIONE").asString(), "Cassa studio");
  // Read while the new desk is still the current row, because the query after ok() finds it by
  // this code.
  const QString sigla = dm->IBCassaBanche->fieldByName("SIGLA").asString();
  EXPECT_FALSE(sigla.trimmed().isEmpty());
  ok();
  EXPECT_EQ(committed("select DESCRIZIONE from CASSA_BANCHE where SIGLA = '" + sigla + "'"), QStringList{"Cassa studio"});
}

TEST_F(Contabilita, RevenueAndCostAccounts) {
  open(settingsdlg::pgContabilita);
  EXPECT_EQ(page()->cxGridConti->model()->rowCount(), 1);
  EXPECT_EQ(dm->IBConti->fieldByName("SIGLA").asString(), "R1");
  // Index 1 lists the cost accounts, so the single visible row changes from R1 to C1. The change
  // handler is called explicitly after the index is set.
  page()->ComboBoxTipoConti->setCurrentIndex(1);
  page()->ComboBoxTipoContiChange();
  EXPECT_EQ(page()->cxGridConti->model()->rowCount(), 1);
  EXPECT_EQ(dm->IBConti->fieldByName("SIGLA").asString(), "C1");
  dm->IBConti->append();
  // TIPO is not set here: the 'C' found after OK has to come from the list chosen in the combo
  // box.
  dm->IBConti->fieldByName("SIGLA").setAsString("C2");
  dm->IBConti->post();
  ok();
  EXPECT_EQ(committed("select TIPO from CONTI where SIGLA = 'C2'"), QStringList{"C"});
}

TEST_F(Contabilita, SectorStudiesRoundTripAndRefusedFiles) {
  open(settingsdlg::pgContabilita);
  EXPECT_EQ(dm->IBStudiSettore->recordCount(), 2) << "the page lists the title rows too";
  page()->BtnEsportaXml->click();
  EXPECT_EQ(prompter.texts(), QStringList{"Esportazione teminata con successo"});
  ASSERT_TRUE(QFile::exists(settingsdlg::StudiSettoreXml()));
  ASSERT_TRUE(QFile::exists(settingsdlg::StudiSettoreQueryXml()));
  // Kept in memory because the loop further down deletes and overwrites the file on disk. The same
  // bytes are also the raw material of the wrong-table case.
  const QByteArray good = [] {
    QFile f(settingsdlg::StudiSettoreXml());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  const QByteArray goodQuery = [] {
    QFile f(settingsdlg::StudiSettoreQueryXml());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  auto write = [](const QString& path, const QByteArray& content) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
  };
  // Added after the export, so F99 is in the table but not in the files. It tells the outcomes
  // apart: a refused import keeps three rows, a completed one goes back to F01 and T01.
  exec("insert into STUDISETT (QUADRO, SIGLA, DESCRIZIONE, CLIFOR) values ('F', 'F99', 'In piu', '1')");
  // Leaves the page and comes back, so that it is entered again with F99 already stored.
  dlg->PageControl1->setCurrentIndex(settingsdlg::pgGenerale);
  dlg->PageControl1->setCurrentIndex(settingsdlg::pgContabilita);
  const QStringList before = studies();
  // Each bad first file: its message, both tables untouched.
  const std::pair<QByteArray, const char*> bad[] = {
      {QByteArray(), "non trovato"},
      {"<IBStudiSettore><Record>", "File xml errato"},
      {QByteArray(good).replace("IBStudiSettore>", "IBIva>"), "File xml relativo alla tabella"}};
  for (const auto& [content, text] : bad) {
    QFile::remove(settingsdlg::StudiSettoreXml());
    // Empty content means a missing file: the old one has just been removed and nothing is written
    // in its place.
    if (!content.isEmpty()) write(settingsdlg::StudiSettoreXml(), content);
    prompter.clear();
    page()->BtnImportaXml->click();
    EXPECT_TRUE(shown(QString::fromLatin1(text))) << text << promptTexts();
    EXPECT_FALSE(shown("Importazione terminata"));
    EXPECT_EQ(studies(), before);
    EXPECT_EQ(committed("select count(*) from STUDISETT_QUERY"), QStringList{"1"});
  }
  // The good files put the exported rows back.
  write(settingsdlg::StudiSettoreXml(), good);
  write(settingsdlg::StudiSettoreQueryXml(), goodQuery);
  prompter.clear();
  page()->BtnImportaXml->click();
  EXPECT_EQ(prompter.texts(), QStringList{"Importazione terminata"});
  // F99 is gone, so an import replaces the rows of the table instead of merging into them.
  EXPECT_EQ(studies(), (QStringList{"F|F01|0", "F|T01|T"}));
}

}  // namespace
