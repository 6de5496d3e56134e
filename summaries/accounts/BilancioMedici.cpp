/*
 * Shows receipts and payments per operator as a detail grid, a totals grid and a chart, all fed by
 * the balance member. The constructor binds the grids and the report to the datasets inside
 * balance and reads the operators once. Each Avvia then copies the period and the filters into
 * balance, reloads the ticked files and redraws the chart. The grids need no copying, since they
 * look at the datasets that Load fills.
 */
#include "BilancioMedici.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

#include "AccountScreens.h"
#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "GridView.h"
#include "RiepBarChart.h"
#include "RiepMovements.h"
#include "RiepProgress.h"
#include "SqlDataSet.h"

TBilancioMediciFrm::TBilancioMediciFrm(QWidget* parent) : TRiepForm(parent) {
  setObjectName(QStringLiteral("BilancioMediciFrm"));
  setWindowTitle(QStringLiteral("Bilancio Operatori"));
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Operatore")));
  ComboBoxOp = new QComboBox;
  ComboBoxOp->setObjectName(QStringLiteral("ComboBoxOp"));
  ComboBoxOp->addItem(QStringLiteral("<Tutti gli operatori>"));
  top->addWidget(ComboBoxOp);
  CheckBoxR = new QCheckBox(QStringLiteral("Incassi"));
  CheckBoxR->setObjectName(QStringLiteral("CheckBoxR"));
  CheckBoxR->setChecked(true);
  CheckBoxP = new QCheckBox(QStringLiteral("Pagamenti"));
  CheckBoxP->setObjectName(QStringLiteral("CheckBoxP"));
  CheckBoxP->setChecked(true);
  top->addWidget(CheckBoxR);
  top->addWidget(CheckBoxP);
  top->addStretch(1);
  outer->addLayout(top);

  auto* split = new QSplitter(Qt::Vertical);
  auto* totals = new QGroupBox(QStringLiteral("Totali"));
  auto* tl = new QHBoxLayout(totals);
  auto* ts = new QSplitter(Qt::Horizontal);
  DBChart1 = new TRiepBarChart(TRiepBarChart::Style{true, true, false});
  DBChart1->setObjectName(QStringLiteral("DBChart1"));
  cxGridTotali = new ui::TGridView;
  cxGridTotali->setObjectName(QStringLiteral("cxGridTotali"));
  // The grid is bound to a dataset owned by balance, which therefore has to live as long as the
  // grid shows it. The columns appear in the order of this list.
  cxGridTotali->setDataSet(&balance.dxMemData2, {"Medico", "Descrizione", "Entrate", "Uscite", "Saldo"});
  SetColumnCaptions(*cxGridTotali, {{"Medico", QStringLiteral("Sigla")}});
  ts->addWidget(DBChart1);
  ts->addWidget(cxGridTotali);
  tl->addWidget(ts);
  split->addWidget(totals);
  cxGridBilancioOp = new ui::TGridView;
  cxGridBilancioOp->setObjectName(QStringLiteral("cxGridBilancioOp"));
  cxGridBilancioOp->setDataSet(&balance.dxMemData1, {"Data", "Descrizione", "Entrata", "Uscita", "Cassa_Banca", "Conto",
                                                     "Medico", "Cognome", "Nome", "nFile"});
  SetColumnCaptions(*cxGridBilancioOp, {{"Cassa_Banca", QStringLiteral("Cassa/Banca")},
                                        {"Medico", QStringLiteral("Operatore")},
                                        {"nFile", QStringLiteral("File")}});
  for (const char* f : {"Entrata", "Uscita"})
    cxGridBilancioOp->setFooterSummary(QString::fromLatin1(f), ui::TGridView::Summary::Sum);
  split->addWidget(cxGridBilancioOp);
  outer->addWidget(split, 1);

  cxGrid = {cxGridBilancioOp, nullptr, nullptr};
  dxDBGridReport = {QStringLiteral("Bilancio operatori"), QString(), QString()};
  InitGridViews(cxGridBilancioOp, nullptr);
  if (TDatiGenForm* form = PeriodForm())
    EachConfigRow(form->IBDSOperatori, [this](ds::DataSet& d) {
      // Operators marked -1 are left out of both the balance and the combo box; any other value is
      // kept.
      if (d.fieldByName(QStringLiteral("OP_NO_CLINICO")).asInteger() == -1) return;
      const QString sigla = d.fieldByName(QStringLiteral("SIGLA")).asString().trimmed();
      const QString descr = d.fieldByName(QStringLiteral("DESCRIZIONE")).asString().trimmed();
      balance.AddOperator(sigla, descr, d.fieldByName(QStringLiteral("PERCENTUALE")).asInteger());
      // The text shown is for reading, and the sigla travels as item data: AB with description
      // Igiene shows as "AB=Igiene" but yields "AB". Avvia reads the data, so the text can change
      // without touching the filter.
      ComboBoxOp->addItem(QStringLiteral("%1=%2").arg(sigla, descr), sigla);
    });
  ComboBoxOp->setCurrentIndex(0);
  // The report receives the datasets under these names and as pointers into balance. A renamed
  // dataset has to be renamed here and in the templates too.
  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &balance.dxMemData1);
  frxReport1.SetDataSet(QStringLiteral("dxMemData2"), &balance.dxMemData2);
  frxReport = &frxReport1;
  frxDBDS1 = &balance.dxMemData1;
  frxDBDS2 = &balance.dxMemData2;
  LoadTemplates(QStringLiteral("Bilancio_Medici"));
}

// Destroy runs here because balance and frxReport1 still exist in this body. By the time the base
// class destructor runs they are gone, while the pointers set in the constructor would still refer
// to them.
TBilancioMediciFrm::~TBilancioMediciFrm() { Destroy(); }

void TBilancioMediciFrm::Avvia() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  balance.D1 = form->From();
  balance.D2 = form->To();
  // Index 0 is the entry for all operators and carries no data, so it is passed on as an empty
  // string. Any later entry gives its sigla.
  balance.operatore = ComboBoxOp->currentIndex() > 0 ? ComboBoxOp->currentData().toString() : QString();
  balance.incassi = CheckBoxR->isChecked();
  balance.pagamenti = CheckBoxP->isChecked();
  // Cash desks and accounts are reread at each run, so a changed description shows at the next
  // load. The operators are not: they come from the constructor.
  balance.desks.clear();
  EachConfigRow(form->IBCassaBanche, [this](ds::DataSet& d) {
    balance.desks.insert(d.fieldByName(QStringLiteral("SIGLA")).asString().trimmed(),
                         d.fieldByName(QStringLiteral("DESCRIZIONE")).asString().trimmed());
  });
  balance.accounts.clear();
  for (const TChartAccount& a : ReadChartOfAccounts(*form)) balance.accounts.insert(a.sigla, a.descrizione);
  cxGridBilancioOp->clearSortIndicator();
  const std::vector<db::Database*> files = TickedFiles(*form);
  {
    // The block limits the life of load to the reading of the files, so it is gone before the
    // chart is drawn. Both callbacks come from this object and are therefore set again before each
    // Load.
    TRiepLoad load(this, form);
    balance.onFileError = load.FileError();
    balance.stopRequested = load.Stop();
    // Keeps the grid from following each change while rows are replaced. Each disable needs its
    // enable, or the grid stays frozen.
    balance.dxMemData1.disableControls();
    balance.Load(files);
    balance.dxMemData1.enableControls();
    load.Finish(balance.stopped);
  }
  // Drawn after the load, as ShowTable is given the finished totals: one label from Descrizione
  // and one value from Saldo per row.
  DBChart1->ShowTable(balance.dxMemData2, QStringLiteral("Descrizione"), QStringLiteral("Saldo"));
}
