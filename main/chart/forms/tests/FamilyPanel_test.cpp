// The chart window's family panel: the group of patient 12 (by his badge), balances,
// deposits and the net balance shown only when the first member has a deposit, the
// patient's own row in bold, the footer sums.
#include <QDockWidget>
#include <QFont>
#include <QLabel>
#include <QTableView>

#include "ChartWindowFixture.h"
#include "DMDialogs.h"
#include "FamilyPanel.h"
#include "SqlDataSet.h"

using namespace chartwin;

TEST_F(ChartWindow, TheFamilyPanelListsTheGroupWithBalancesAndDeposits) {
  sql("update ANAGRAFICA set ETA = 10 where CODICE_CLIENTE = 12");
  sql("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, GRUPP_FAM, ETA, CLI_FOR) values "
      "(20, 'ROSSI', 'ANNA', 'B20', 'B12', 40, 0)");
  sql("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, ETA, CLI_FOR) values (21, 'BIANCHI', 'LUCA', 'B21', 30, 0)");
  sql("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, SALDOPARZIALE, DEPOSITO_IMPORTO) values "
      "(20, 1, 1, '0', 50, 30)");
  open();
  // after the patient's own totals were worked out at loading
  sql("update CARTELLE set SALDOPARZIALE = 100 where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1");
  TMainClinica* w = chart();
  ASSERT_TRUE(w && w->PanelFamiglia);
  w->DockFamiglia->show();
  w->PanelFamiglia->Refresh();
  TFamilyPanel* f = w->PanelFamiglia;
  ASSERT_EQ(f->cxGridFamiglia->model()->rowCount(), 2);
  EXPECT_EQ(f->cxGridFamiglia->model()->index(0, 1).data().toString().trimmed(), "ANNA");  // oldest first
  EXPECT_FALSE(f->cxGridFamiglia->isColumnHidden(6));
  QAbstractItemModel* m = f->cxGridFamiglia->model();
  EXPECT_EQ(m->headerData(7, Qt::Horizontal).toString(), "Saldo netto");
  EXPECT_EQ(m->index(0, 7).data().toString(), "20,00");
  EXPECT_FALSE(m->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
  EXPECT_TRUE(m->index(1, 0).data(Qt::FontRole).value<QFont>().bold());  // the patient's own row
  EXPECT_EQ(f->LabelTotali->text(), "Saldo 150,00   Deposito 30,00   Saldo netto deposito 120,00");
  // no deposit on the first member: the deposit column goes
  sql("update CARTELLE set DEPOSITO_IMPORTO = 0 where CODICE_CLIENTE = 20");
  f->Refresh();
  EXPECT_TRUE(f->cxGridFamiglia->isColumnHidden(6));
  EXPECT_TRUE(f->cxGridFamiglia->isColumnHidden(7));
  EXPECT_EQ(f->LabelTotali->text(), "Saldo 150,00");
}

// "Famiglia/Gruppo" confirmed on the patient himself reads the open family list again
// (a member added meanwhile shows), the patient staying loaded.
TEST_F(ChartWindow, TheFamilyGroupConfirmedOnThePatientReadsTheListAgain) {
  open();
  TMainClinica* w = chart();
  ASSERT_TRUE(w && w->PanelFamiglia);
  w->DockFamiglia->show();
  w->PanelFamiglia->Refresh();
  ASSERT_EQ(w->PanelFamiglia->cxGridFamiglia->model()->rowCount(), 1);
  sql("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, GRUPP_FAM, ETA, CLI_FOR) values "
      "(20, 'ROSSI', 'ANNA', 'B20', 'B12', 40, 0)");
  struct Chosen : IGruppoFamDialog {
    ds::DataSet* row;
    explicit Chosen(ds::DataSet* r) : row(r) {}
    void ShowInvoiceHolderChoice() override {}
    bool Execute() override { return true; }
    bool InvoiceHolderChosen() const override { return false; }
    ds::DataSet* Members() override { return row; }
  };
  const auto saved = DMDialogs().GruppoFam;
  DMDialogs().GruppoFam = [this] { return std::make_unique<Chosen>(dm->IBAn); };
  dm->Action("ActionAnGruppo")->trigger();
  EXPECT_EQ(dm->CurId(), 12);
  EXPECT_EQ(w->PanelFamiglia->cxGridFamiglia->model()->rowCount(), 2);
  DMDialogs().GruppoFam = saved;
}
