// The registers window's daily cash register (mode 5): the operator filter, the list
// with its totals by payment type, desk and operator, and the payment behind a row.
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DataSetModel.h"
#include "GridView.h"
#include "FormSaver.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "RecOp.h"
#include "RegisterWidgets.h"
#include "SqlDataSet.h"
#include "Report.h"
#include "SterilizzazioniFrm.h"
#include "money/Money.h"

namespace {

// Runs the daily cash page: a list over dxMemData1 above three totals tables, with the chosen
// operator's code kept in siglacurop. The widgets and totals tables are created once;
// SceltaOperatore(-1), called when the mode is shown, then defines the list's fields and binds the
// grids through rebuildCash. A later choice of operator stores the code and drops the figures on
// screen, so Avvia has to run again to fill them. A double click leads to ApriPagamento, which
// runs Avvia itself when the payment was changed.
const QStringList kCashColumns = {"Data",    "Descrizione", "Entrata",     "Uscita", "Cassa_Banca",
                                  "DescrCassa_Banca", "Tipopag", "DescrTipopag", "Descrpag", "Conto",
                                  "Dottore", "Cognome",     "Nome",        "nFile",  "Tipo"};

// Turns a lookup dataset into a map from code to description, both trimmed. A null dataset or one
// without SIGLA gives an empty map; a missing DESCRIZIONE gives empty descriptions. The dataset is
// opened if needed, left open and put back on its first row, so any earlier position in it is
// lost.
registers::TCodes codesOf(ds::DataSet* d) {
  registers::TCodes out;
  if (!d) return out;
  if (!d->active()) d->open();
  ds::Field* sigla = d->findField(QStringLiteral("SIGLA"));
  ds::Field* descr = d->findField(QStringLiteral("DESCRIZIONE"));
  if (!sigla) return out;
  for (d->first(); !d->eof(); d->next()) out.insert(sigla->asString().trimmed(), descr ? descr->asString().trimmed() : QString());
  d->first();
  return out;
}

}  // namespace

// The totals have fixed fields and are bound to their grids here. The list's fields are defined
// only when the mode is shown, so its grid gets a dataset later, in rebuildCash.
void TSterilizzazioniFrm::creaPaginaIncassi() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheetIncassi"));
  auto* l = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Operatore"), page));
  ComboOperatori = new QComboBox(page);
  ComboOperatori->setObjectName(QStringLiteral("ComboOperatori"));
  ComboOperatori->setMinimumWidth(220);
  connect(ComboOperatori, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { SceltaOperatore(i); });
  top->addWidget(ComboOperatori);
  top->addStretch();
  l->addLayout(top);
  auto* split = new QSplitter(Qt::Vertical, page);
  m_gridIncassi = new ui::TGridView(split);
  m_gridIncassi->setObjectName(QStringLiteral("cxGridIncassi"));
  // Slot 5 is this mode's place in the arrays, which are indexed by tipo.
  m_grids[5] = m_gridIncassi->table();
  m_models[5] = m_gridIncassi->model();
  QMenu* popup = m_gridIncassi->popupMenu();
  popup->clear();
  popup->addAction(QStringLiteral("Personalizza Campi"), this, [this] { PersonalizzaCampi(); });
  // The zero timer lets the view finish handling the double click before the payment opens, since
  // ApriPagamento can reload the very rows the view is working on. Guarded sits inside the timer's
  // call because that is where an error would arise.
  connect(m_gridIncassi->table(), &QTableView::doubleClicked, this,
          [this] { QTimer::singleShot(0, this, [this] { registers::Guarded([this] { ApriPagamento(); }); }); });
  auto* totals = new QWidget(split);
  auto* tl = new QHBoxLayout(totals);
  TotTipoPag = new ds::MemDataSet(this);
  TotTipoPag->setName(QStringLiteral("TotTipoPag"));
  TotCasseBanche = new ds::MemDataSet(this);
  TotCasseBanche->setName(QStringLiteral("TotCasseBanche"));
  TotOp = new ds::MemDataSet(this);
  TotOp->setName(QStringLiteral("TotOp"));
  registers::DefineTotalFields(*TotTipoPag, false);
  registers::DefineTotalFields(*TotCasseBanche, false);
  registers::DefineTotalFields(*TotOp, true);
  // The order is payment types, desks, operators; rebuildCash maps the same indexes 0, 1 and 2 to
  // the tables, so both must change together.
  const std::pair<ds::MemDataSet*, const char*> tots[] = {
      {TotTipoPag, "cxGridTotTipoPag"}, {TotCasseBanche, "cxGridTotCasse"}, {TotOp, "cxGridTotOp"}};
  for (int i = 0; i < 3; ++i) {
    auto* g = new ui::TGridView(totals);
    g->setObjectName(QString::fromLatin1(tots[i].second));
    g->setDataSet(tots[i].first);
    g->setFooterSummary(QStringLiteral("Entrata"), ui::TGridView::Summary::Sum);
    g->setFooterSummary(QStringLiteral("Uscita"), ui::TGridView::Summary::Sum);
    m_gridTot[i] = g;
    tl->addWidget(g);
  }
  split->addWidget(m_gridIncassi);
  split->addWidget(totals);
  l->addWidget(split);
  PageControl1->addTab(page, QStringLiteral("Registro incassi"));
}

// Binds the list and the totals to their grids again; labels and footer sums are set after each
// setDataSet, as they belong to the columns just built. AUTOID, Codice_Cliente and Numero_Cartella
// are left out of the shown columns, yet ApriPagamento reads them from the dataset.
void TSterilizzazioniFrm::rebuildCash() {
  m_gridIncassi->setDataSet(dxMemData1, kCashColumns);
  ds::DataSetModel* model = m_gridIncassi->model();
  const std::pair<const char*, const char*> labels[] = {
      {"Cassa_Banca", "Sigla C/B"}, {"DescrCassa_Banca", "Cassa/Banca"}, {"Tipopag", "Sigla Pag"},
      {"DescrTipopag", "Pag"},      {"Descrpag", "Descr Pag"},           {"Dottore", "Operatore"}};
  for (const auto& [f, t] : labels) model->setColumnLabel(QString::fromLatin1(f), QString::fromLatin1(t));
  m_gridIncassi->setFooterSummary(QStringLiteral("Entrata"), ui::TGridView::Summary::Sum);
  m_gridIncassi->setFooterSummary(QStringLiteral("Uscita"), ui::TGridView::Summary::Sum);
  for (int i = 0; i < 3; ++i) m_gridTot[i]->setDataSet(i == 0 ? TotTipoPag : i == 1 ? TotCasseBanche : TotOp);
  for (ui::TGridView* g : m_gridTot) {
    g->setFooterSummary(QStringLiteral("Entrata"), ui::TGridView::Summary::Sum);
    g->setFooterSummary(QStringLiteral("Uscita"), ui::TGridView::Summary::Sum);
  }
}

// Each call walks the three lookup datasets again and leaves them on their first row.
registers::TCashLookups TSterilizzazioniFrm::cashCodes() const {
  registers::TCashLookups c;
  c.tipiPag = codesOf(dmshared::IBTipoPag(m_dm));
  c.casse = codesOf(dmshared::IBCassaBanche(m_dm));
  c.operatori = codesOf(dmshared::IBDSOperatori(m_dm));
  return c;
}

// A negative index prepares the page, 0 stands for all operators and a higher one for a single
// operator.
void TSterilizzazioniFrm::SceltaOperatore(int index) {
  if (index < 0) {
    // showing mode 5: today, the operators, the logged one chosen
    cxComboBoxPeriodo->setEnabled(false);
    cxComboBoxPeriodo->hide();
    DateTimePicker1->setDate(Today());
    DateTimePicker2->setDate(Today());
    ComboOperatori->clear();
    ComboOperatori->addItem(QStringLiteral("<Tutti gli operatori>"));
    const registers::TCodes ops = codesOf(dmshared::IBDSOperatori(m_dm));
    QStringList codes = ops.keys();
    codes.sort();
    const QString logged = dmshared::OPAv(m_dm) ? dmshared::RecOpState(m_dm).Sigla.trimmed() : QString();
    int chosen = 0;
    for (const QString& code : codes) {
      ComboOperatori->addItem(code + QLatin1Char('=') + ops.value(code));
      // Item 0 is the entry for all operators, so the item just added sits at count minus one: if
      // the second code is the logged one, the count is 3 and chosen becomes 2.
      if (!logged.isEmpty() && code == logged) chosen = ComboOperatori->count() - 1;
    }
    ComboOperatori->setCurrentIndex(chosen);
    // setCurrentIndex does not emit activated, so the filter has to be set here by hand; it stays
    // empty when the logged code is not in the list.
    siglacurop = chosen > 0 ? logged : QString();
    frxReport->SetDataSet(QStringLiteral("TotTipoPag"), TotTipoPag);
    frxReport->SetDataSet(QStringLiteral("TotCasseBanche"), TotCasseBanche);
    frxReport->SetDataSet(QStringLiteral("TotOp"), TotOp);
    // The fields come first, then the columns made from them, then the saved layout, which needs
    // the columns to be there.
    registers::DefineCashFields(*dxMemData1);
    rebuildCash();
    ui::RestoreGridLayout(m_gridIncassi->header(), QStringLiteral("SterilizzazioniFrm.cxGridIncassi"));
    return;
  }
  siglacurop = index == 0 ? QString() : ComboOperatori->itemText(index).left(2);
  dxMemData1->close();
  for (ds::MemDataSet* t : {TotTipoPag, TotCasseBanche, TotOp}) t->emptyTable();
}

void TSterilizzazioniFrm::PersonalizzaCampi() {
  m_gridIncassi->showColumnChooser(QCursor::pos());
}

// Does nothing on a closed or empty list, which is the state a change of operator leaves. The
// local tipo_ is the kind of the row's movement, not the window's mode in tipo.
void TSterilizzazioniFrm::ApriPagamento() {
  if (!dxMemData1->active() || dxMemData1->isEmpty()) return;
  const int tipo_ = dxMemData1->fieldByName(QStringLiteral("Tipo")).asInteger();
  if (!registers::CashRowOpens(tipo_)) {
    ui::showMessage(QStringLiteral("Modifica non supportata da Elenco incassi"), windowTitle());
    return;
  }
  const int row = dxMemData1->recNo();
  // The row's nFile counts from 1 while the call takes an index from 0, so file 1 is passed as 0.
  const bool changed = dmshared::Money(m_dm).PagamentoDaIncassi(
      dxMemData1->fieldByName(QStringLiteral("AUTOID")).asInteger(),
      dxMemData1->fieldByName(QStringLiteral("Codice_Cliente")).asInteger(),
      dxMemData1->fieldByName(QStringLiteral("nFile")).asInteger() - 1, tipo_,
      dxMemData1->fieldByName(QStringLiteral("Numero_Cartella")).asInteger());
  if (!changed) return;
  Avvia();
  // The place is restored by position, not by payment. recNo counts from 1 and the grid's rows
  // from 0, so record 3 selects row 2; if the list became shorter than that, nothing is selected.
  if (row <= dxMemData1->recordCount()) {
    dxMemData1->setRecNo(row);
    m_gridIncassi->table()->selectRow(row - 1);
  }
}
