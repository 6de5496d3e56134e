/*
 * Lists the costs of the period from the ticked files, shows their total, and lets the user mark a
 * cost as paid or open its patient. Avvia passes the period and the two filters to costs, which
 * fills the datasets behind the grid, the report and the total. UpdateActions keeps the button and
 * the total in step; it runs on each cursor move and again after a load or a payment. Marking a
 * cost goes through the data file named by the current row.
 */
#include "CostiSostenuti.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "AccountScreens.h"
#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "GridView.h"
#include "PatientListActions.h"
#include "Prompter.h"
#include "RiepMovements.h"
#include "RiepProgress.h"
#include "SqlDataSet.h"

TCostiSostenutiFrm::TCostiSostenutiFrm(QWidget* parent) : TRiepForm(parent) {
  setObjectName(QStringLiteral("CostiSostenutiFrm"));
  setWindowTitle(QStringLiteral("Costi sostenuti"));
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  ComboBoxOp = new QComboBox;
  ComboBoxOp->setObjectName(QStringLiteral("ComboBoxOp"));
  ComboBoxOp->addItem(QStringLiteral("<Nessun filtro operatore>"));
  top->addWidget(ComboBoxOp);
  CBPag = new QComboBox;
  CBPag->setObjectName(QStringLiteral("CBPag"));
  // The order matters: Avvia casts the index straight to PaidFilter, so 0 must stay no filter, 1
  // paid and 2 unpaid. A new entry needs its enum value at the same position.
  CBPag->addItems({QStringLiteral("<nessun filtro pagato>"), QStringLiteral("Pagati"), QStringLiteral("Non Pagati")});
  top->addWidget(CBPag);
  ActionPaga = new QAction(QStringLiteral("Pagato"), this);
  ActionPaga->setObjectName(QStringLiteral("ActionPaga"));
  ActionPaga->setToolTip(QStringLiteral("Metti in pagato"));
  BtnPaga = new QToolButton;
  BtnPaga->setDefaultAction(ActionPaga);
  BtnPaga->setToolButtonStyle(Qt::ToolButtonTextOnly);
  top->addWidget(BtnPaga);
  SpeedButton1 = new QToolButton;
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setText(QStringLiteral("Apri Paziente"));
  SpeedButton1->setToolTip(QStringLiteral("Cartella clinica del paziente"));
  top->addWidget(SpeedButton1);
  top->addStretch(1);
  outer->addLayout(top);

  cxGrid1DBTableView1 = new ui::TGridView;
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  cxGrid1DBTableView1->setDataSet(&costs.dxMemData1, {"Data", "Descrizione", "Importo", "Medico", "CompensoOp", "Pagato",
                                                      "Cognome", "Nome", "nFile"});
  SetColumnCaptions(*cxGrid1DBTableView1, {{"Medico", QStringLiteral("Operatore")},
                                           {"CompensoOp", QStringLiteral("Compenso Op")},
                                           {"nFile", QStringLiteral("File")}});
  // read-only, the check boxes too
  for (const char* f : {"CompensoOp", "Pagato"}) costs.dxMemData1.fieldByName(QString::fromLatin1(f)).setReadOnly(true);
  cxGrid1DBTableView1->setFooterSummary(QStringLiteral("Data"), ui::TGridView::Summary::Count);
  cxGrid1DBTableView1->setFooterSummary(QStringLiteral("Importo"), ui::TGridView::Summary::Sum);
  outer->addWidget(cxGrid1DBTableView1, 1);
  LbTotale = new QLabel;
  LbTotale->setObjectName(QStringLiteral("LbTotale"));
  outer->addWidget(LbTotale);

  cxGrid = {cxGrid1DBTableView1, nullptr, nullptr};
  dxDBGridReport = {QStringLiteral("Costi sostenuti"), QString(), QString()};
  InitGridViews(cxGrid1DBTableView1, nullptr);
  if (TDatiGenForm* form = PeriodForm())
    EachConfigRow(form->IBDSOperatori, [this](ds::DataSet& d) {
      // Offers just the operators whose OP_NO_CLINICO is 0. The list serves the combo box alone;
      // nothing is stored in costs.
      if (d.fieldByName(QStringLiteral("OP_NO_CLINICO")).asInteger() != 0) return;
      const QString sigla = d.fieldByName(QStringLiteral("SIGLA")).asString().trimmed();
      ComboBoxOp->addItem(QStringLiteral("%1=%2").arg(sigla, d.fieldByName(QStringLiteral("DESCRIZIONE")).asString().trimmed()),
                          sigla);
    });
  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &costs.dxMemData1);
  frxReport1.SetDataSet(QStringLiteral("dxMemData2"), &costs.dxMemData2);
  frxReport = &frxReport1;
  frxDBDS1 = &costs.dxMemData1;
  frxDBDS2 = &costs.dxMemData2;
  LoadTemplates(QStringLiteral("Costi_Sostenuti"));

  connect(ActionPaga, &QAction::triggered, this, &TCostiSostenutiFrm::ActionPagaExecute);
  connect(SpeedButton1, &QToolButton::clicked, this, &TCostiSostenutiFrm::SpeedButton1Click);
  // Set last, because UpdateActions uses ActionPaga and LbTotale, which have to exist by then. The
  // direct call that follows gives the empty screen its first state.
  costs.dxMemData1.afterScroll = [this](ds::DataSet&) { UpdateActions(); };
  UpdateActions();
}

TCostiSostenutiFrm::~TCostiSostenutiFrm() {
  // The hook captures this form. It is removed before Destroy so that a cursor move during
  // teardown cannot call UpdateActions on a form being taken apart.
  costs.dxMemData1.afterScroll = nullptr;
  Destroy();
}

void TCostiSostenutiFrm::UpdateActions() {
  ds::MemDataSet& t = costs.dxMemData1;
  // Enabled just for a current row that is still unpaid. The active test comes first, so a dataset
  // that is not open is not asked for its rows.
  ActionPaga->setEnabled(t.active() && !t.isEmpty() && !t.fieldByName(QStringLiteral("Pagato")).asBoolean());
  // The total comes from the single row of dxMemData2, not from the grid. Before the first load
  // that dataset has no row, and the label shows zero.
  const Currency saldo = costs.dxMemData2.isEmpty() ? Currency() : costs.dxMemData2.fieldByName(QStringLiteral("Saldo")).asCurrency();
  LbTotale->setText(QStringLiteral("Totale ") + QLocale().toCurrencyString(saldo.toDouble(), QStringLiteral("€ ")));
}

void TCostiSostenutiFrm::Avvia() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  costs.D1 = form->From();
  costs.D2 = form->To();
  costs.operatore = ComboBoxOp->currentIndex() > 0 ? ComboBoxOp->currentData().toString() : QString();
  costs.pagato = TCostsIncurred::PaidFilter(CBPag->currentIndex());
  // Load sorts the rows by Data again, so a sort mark left on another column would no longer be
  // true.
  cxGrid1DBTableView1->clearSortIndicator();
  const std::vector<db::Database*> files = TickedFiles(*form);
  {
    TRiepLoad load(this, form);
    costs.onFileError = load.FileError();
    costs.stopRequested = load.Stop();
    costs.dxMemData1.disableControls();
    costs.Load(files);
    costs.dxMemData1.enableControls();
    load.Finish(costs.stopped);
  }
  // Needed even though cursor moves already trigger it: the total sits in dxMemData2, which has no
  // hook here.
  UpdateActions();
}

void TCostiSostenutiFrm::ActionPagaExecute() {
  TDatiGenForm* form = PeriodForm();
  ds::MemDataSet& t = costs.dxMemData1;
  // Repeats the test behind the button, since this method is public and can be called without it.
  if (!form || t.isEmpty() || t.fieldByName(QStringLiteral("Pagato")).asBoolean()) return;
  if (!ui::confirm(QStringLiteral("Mettore in costo in pagato?"))) return;
  try {
    // Rows number their file from 1 and OpenDataFile is given an index from 0, so nFile 3 opens
    // index 2.
    db::Database* d = form->OpenDataFile(t.fieldByName(QStringLiteral("nFile")).asInteger() - 1);
    // Thrown inside the try so that an unavailable file ends in the same message as a failed
    // write.
    if (!d) throw std::runtime_error("Il file della riga non è disponibile");
    // The database is written before the row on screen, so a failed write leaves the row unpaid. A
    // row marked under the "Non Pagati" filter stays listed until the next load.
    costs.MarkPaid(d);
  } catch (const std::exception& e) {
    ui::error(QStringLiteral("Il costo non è stato messo in pagato:\n") + QString::fromUtf8(e.what()));
  }
  // Marking a row does not move the cursor, so the button has to be refreshed here.
  UpdateActions();
}

void TCostiSostenutiFrm::SpeedButton1Click() {
  if (costs.dxMemData1.isEmpty()) return;
  // The badge is not among the grid's columns but is loaded with each row for this call.
  OpenPatientInMainProgram(costs.dxMemData1.fieldByName(QStringLiteral("badge")).asString());
}
