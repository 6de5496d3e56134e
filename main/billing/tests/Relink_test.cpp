// "Associazione Clinica/Contabilità" through the data module's relink command: links
// moved in memory and written at "Ok" (keyed by patient, folder and AUTOID, as one
// unit), "Ok" without moves, "Dissasocia Tutto"; and "Riassocia Conto ai pagamenti".
#include <QAction>
#include <QComboBox>
#include <QTableView>

#include "BillingDialogFixture.h"
#include "DataSetModel.h"
#include "DMClt.h"
#include "FbDatabase.h"
#include "MemDataSet.h"
#include "QsLocale.h"
#include "RegPagCompensazione.h"
#include "RelinkClinCont.h"
#include "RelinkConti.h"
#include "money/RelinkStatements.h"

namespace {

using dmtest::whenShown;

class Relink : public billingtest::BillingDialogTest {
protected:
  void SetUp() override {
    BillingDialogTest::SetUp();
    RegisterCostDialogs();
    money(61, 0, "300", "2025-03-10", "NUMERO, CONTO", "'5', 'RB'");
    money(62, 0, "80", "2025-03-20", "NUMERO, CONTO", "'6', 'RC'");
    chart(501, "11", "1", "100", "100");
    chart(502, "12", "1", "120", "120");
    chart(503, "13", "0", "80", "80");
    chart(504, "14", "1", "0", "0", 0, "62");  // no price
    chart(505, "15", "1", "80", "80", 0, "62");
  }
  void TearDown() override {
    DMDialogs() = TDMDialogs{};
    BillingDialogTest::TearDown();
  }
  static QStringList autoIds(ds::MemDataSet* t) {
    QStringList out;
    for (int i = 0; i < t->fetchedCount(); ++i) out << t->valueAt(i, t->fieldByName("AUTOID").index()).toString();
    return out;
  }
  static int masterRow(TRelinkClinContFrm& f, int autoid) {
    for (int i = 0; i < f.MemPag->fetchedCount(); ++i)
      if (f.MemPag->valueAt(i, f.MemPag->fieldByName("AUTOID").index()).toInt() == autoid) return i;
    return -1;
  }
  QStringList links() { return rows("select AUTOID, coalesce(IDPAG, 0), DATA_PAGATO from CLINICA order by AUTOID"); }
};

TEST_F(Relink, LinkingThreeRowsToAPaymentAndMovingAPaymentsRowsBack) {
  start();
  whenShown<TRelinkClinContFrm>([&](TRelinkClinContFrm& f) {
    QStringList unlinked = autoIds(f.kbmClinNoPag);
    unlinked.sort();
    EXPECT_EQ(unlinked, (QStringList{"501", "502", "503"}));  // the unlinked row without price is not listed
    EXPECT_EQ(autoIds(f.kbmClinPag), (QStringList{"504", "505"}));  // a linked row is listed whatever its price
    EXPECT_FALSE(autoIds(f.kbmClinNoFatt).contains("504"));
    f.Collega(0, masterRow(f, 61), {0, 1, 2});
    // The second payment's rows go back to the list, then one of them onto the first payment.
    f.ScollegaDocumento(0, masterRow(f, 62));
    EXPECT_EQ(autoIds(f.kbmClinNoPag), (QStringList{"504", "505"}));
    f.Collega(0, masterRow(f, 61), {1});
    click(f.BtnOk);
  });
  dm->Action("ActionContRelink")->trigger();
  const QString d = "2025-03-10T00:00:00";
  EXPECT_EQ(links(), (QStringList{"501|61|" + d, "502|61|" + d, "503|61|" + d, "504|0|", "505|61|" + d}));
  // A treatment unlinked on its own.
  whenShown<TRelinkClinContFrm>([&](TRelinkClinContFrm& f) {
    f.ScollegaPrestazione(0, 503);
    click(f.BtnOk);
  });
  dm->Action("ActionContRelink")->trigger();
  EXPECT_EQ(links().value(2), "503|0|");
}

TEST_F(Relink, OkWithoutMovesIsCancelAndDisassociaClearsEveryLink) {
  sql("update CLINICA set IDFATT = 7, DATA_FATT = '2025-03-01' where AUTOID in (501, 504)");
  start();
  int result = -1;
  whenShown<TRelinkClinContFrm>([&](TRelinkClinContFrm& f) {
    click(f.BtnOk);
    result = f.result();
  });
  dm->Action("ActionContRelink")->trigger();
  EXPECT_EQ(result, QDialog::Rejected);

  prompter.answer(ui::Button::Ok);
  whenShown<TRelinkClinContFrm>([&](TRelinkClinContFrm& f) {
    f.Collega(0, masterRow(f, 61), {0});  // not written: the clearing wins
    click(f.BtnDisassocia);
  });
  dm->Action("ActionContRelink")->trigger();
  EXPECT_TRUE(shown("Disassociare le prestazioni alla contabilità?"));
  EXPECT_TRUE(shown("Disassociazione effettuata con successo"));
  EXPECT_EQ(rows("select count(*) from CLINICA where IDPAG is not null or IDFATT is not null or DATA_FATT is not null"),
            QStringList{"0"});
}

TEST_F(Relink, LinksAreWrittenOnlyInTheirFolderAndAsOneUnit) {
  sql("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER) values (12, 2, 1, '0', 2)");
  sql("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, FATTO, PREZZOSC, IDPAG) values (12, 2, 601, '1', 10, 9)");
  sql("alter table CLINICA add constraint CK_RELINK_TEST check (IDFATT is null or IDFATT < 1000)");
  auto d = pattest::open(file);
  // Row 601 belongs to folder 2: a folder-1 write leaves it alone.
  EXPECT_EQ(money::ScriviRelink(*d, 12, 1, {{501, 61, QDate(2025, 3, 10)}, {601, 0, {}}}, {}), 1);
  // A failing row takes the others back with it.
  EXPECT_ANY_THROW(money::ScriviRelink(*d, 12, 1, {{502, 61, QDate(2025, 3, 10)}}, {{501, 5000, QDate(2025, 3, 1)}}));
  d.reset();
  EXPECT_EQ(rows("select AUTOID, coalesce(IDPAG, 0) from CLINICA where AUTOID in (501, 502, 601) order by AUTOID"),
            (QStringList{"501|61", "502|0", "601|9"}));
}

TEST_F(Relink, ReassigningThePaymentsToAnotherAccount) {
  cfg("insert into CONTI (SIGLA, DESCRIZIONE, TIPO) values ('RA', 'Ricavi A', 'R')");
  sql("insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, SIGLACONV, CONTO, PREZZO) "
      "values (12, 1, 61, 1, '-1', 'RB', 300)");
  start();
  whenShown<TRelinkContiDlg>([](TRelinkContiDlg& d) {
    const int i = d.cxDBLookupComboBox1->findData("RA");
    ASSERT_GE(i, 0);
    d.cxDBLookupComboBox1->setCurrentIndex(i);
    click(d.BtnOk);
  });
  dm->Action("ActionContRelinkConto")->trigger();
  EXPECT_TRUE(shown(LoadLocalizedString(45147)));
  EXPECT_EQ(rows("select CONTO from CONTAB where TIPO = 0 order by AUTOID"), (QStringList{"RA", "RA"}));
  EXPECT_EQ(rows("select CONTO from DETTAGLIOFAT where AUTOID = 61"), QStringList{"RB"});  // split rows unchanged
  // OK without an account changes nothing.
  whenShown<TRelinkContiDlg>([](TRelinkContiDlg& d) { click(d.BtnOk); });
  dm->Action("ActionContRelinkConto")->trigger();
  EXPECT_EQ(rows("select CONTO from CONTAB where TIPO = 0 order by AUTOID"), (QStringList{"RA", "RA"}));
}

}  // namespace
