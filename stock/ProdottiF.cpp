/*
 * Builds the products window around one shared dataset, dm.IBProd: the list, the card and the
 * picture are created on the same data module and so concern the same current product. The
 * constructor opens that dataset if needed, then wires the grid, the search and the report; the
 * destructor cancels a pending edit and closes the dataset. For printing, the grid's rows go
 * through the memory table kbmMemProd. The products, suppliers and agents screens are registered
 * at the end under their numbers.
 */
#include "ProdottiF.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "DMMag.h"
#include "DataSetModel.h"
#include "FornitoriF.h"
#include "GridView.h"
#include "MagazMain.h"
#include "ProdotFrame.h"
#include "StockDataModules.h"
#include "VisProdotti.h"

namespace stock {

TProdottiF::TProdottiF(TDMMag& d, QWidget* parent) : TMagaFrm(parent), dm(d) {
  setObjectName(QStringLiteral("ProdottiF"));
  setWindowTitle(QStringLiteral("Prodotti"));
  if (!dm.IBProd.active()) dm.IBProd.open();
  cxGrid1DBTableView1 = new ui::TGridView(this);
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  const QList<QPair<QString, QString>> columns = {
      {"CODICE", "Codice"}, {"NOME", "Nome"},       {"EAN", "EAN"},          {"ID_CAT", "Cat."},
      {"ID_FORN", "Forn."}, {"ID_RAPP", "Rappr."}, {"QGIACENZA", "Giacenza"}, {"SCARICO_MAN", "Scarico Manuale"},
      {"CODICE_FORN", "Cod Pr Forn Ab."}};
  QStringList names;
  for (const auto& c : columns) names << c.first;
  cxGrid1DBTableView1->setDataSet(&dm.IBProd, names);
  for (const auto& c : columns) cxGrid1DBTableView1->model()->setColumnLabel(c.first, c.second);
  // Column numbers follow the order of the list above, so starting at 2 leaves Codice and Nome
  // visible and hides positions 2 to 8. A column inserted before position 2 would change which
  // ones are shown.
  for (int i = 2; i < columns.size(); ++i) cxGrid1DBTableView1->table()->setColumnHidden(i, true);
  cxGrid1DBTableView1->setFooterSummary(QStringLiteral("CODICE"), ui::TGridView::Summary::Count);
  cxGrid1DBTableView1->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1DBTableView1->table()->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid[0] = cxGrid1DBTableView1;
  InitGridViews(cxGrid1DBTableView1);

  Ricerca = new TRicercaProdotto(cxGrid1DBTableView1, QStringLiteral("Ricerca"),
                                 {QStringLiteral("Codice"), QStringLiteral("Nome"), QStringLiteral("Ean"),
                                  QStringLiteral("Cod Pr Forn Ab")},
                                 this);
  BtnMovimentazioni = new QPushButton(QStringLiteral("Movimentazioni"), this);
  BtnMovimentazioni->setObjectName(QStringLiteral("BtnMovimentazioni"));
  BtnMovimentazioni->setToolTip(QStringLiteral("Mostra i movimenti\r\ndel prodotto"));
  connect(BtnMovimentazioni, &QPushButton::clicked, this, &TProdottiF::Movimentazioni);
  ProdotFrame = new TProdotFrame(dm, this);
  FotoFrame = new TFotoFrame1(dm, this);

  auto* left = new QWidget(this);
  auto* ll = new QVBoxLayout(left);
  ll->setContentsMargins(0, 0, 0, 0);
  auto* search = new QHBoxLayout;
  search->addWidget(Ricerca, 1);
  search->addWidget(BtnMovimentazioni);
  ll->addLayout(search);
  ll->addWidget(cxGrid1DBTableView1, 1);
  auto* right = new QSplitter(Qt::Vertical, this);
  right->addWidget(ProdotFrame);
  right->addWidget(FotoFrame);
  right->setStretchFactor(0, 3);
  right->setStretchFactor(1, 1);
  auto* split = new QSplitter(this);
  split->addWidget(left);
  split->addWidget(right);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 1);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(split);

  // Reacts to the dataset and not to a button, so a new product puts the cursor in the code field
  // wherever the insert was started.
  connect(&dm.IBProd, &ds::DataSet::stateChanged, this, [this] {
    if (dm.IBProd.state() == ds::State::Insert) ProdotFrame->FocusCode();
  });

  frxReport = &frxReport1;
  frxReport1.SetDataSet(QStringLiteral("kbmMemProd"), &kbmMemProd);
  frxDBDS1 = &kbmMemProd;
  try {
    CaricaReportFromTable(QStringLiteral("Elenco_Prodotti"));
  } catch (const std::exception&) {
  }
  Ricerca->RestoreSearchItem();
  CreaTabellaStampa(dm.IBProd, kbmMemProd, 3, dm);
}

// The search choice is stored while the child widget Ricerca still exists. A product still being
// edited is cancelled, not posted, so unsaved input is dropped before the shared dataset closes.
TProdottiF::~TProdottiF() {
  Ricerca->StoreSearchItem();
  if (dm.IBProd.isEditing()) dm.IBProd.cancel();
  dm.IBProd.close();
}

void TProdottiF::showEvent(QShowEvent* e) {
  TMagaFrm::showEvent(e);
  Ricerca->EditSearch->setFocus();
}

void TProdottiF::PrepareReport() { PrepareCurrentOrAll(cxGrid1DBTableView1, &kbmMemProd); }

// Needs a current product, since its ID_PROD selects the movements to show. Afterwards the window
// makes itself current again and reloads its own templates; UpdateActions comes last, when that
// state is already restored.
void TProdottiF::Movimentazioni() {
  if (!dm.IBProd.active() || dm.IBProd.isEmpty()) return;
  TDetCarScarProdFrm::CreateEx(dm, this, dm.IBProd.fieldByName(QStringLiteral("ID_PROD")).asInteger());
  // This window and its templates again.
  SetCurrentStockWindow(this);
  cxGrid[0] = cxGrid1DBTableView1;
  try {
    CaricaReportFromTable(QStringLiteral("Elenco_Prodotti"));
  } catch (const std::exception&) {
  }
  if (auto* main = qobject_cast<TMagazMain*>(window())) main->UpdateActions();
}

// The data module is looked up when a screen is created, not here, so DMMag() has to return one by
// then and not yet at registration.
void RegisterMasterDataScreens() {
  RegisterStockScreen(1, [](QWidget* p) -> TMagaFrm* { return new TProdottiF(*DMMag(), p); });
  RegisterStockScreen(7, [](QWidget* p) -> TMagaFrm* { return new TFornitoriF(*DMMag(), p); });
  RegisterStockScreen(8, [](QWidget* p) -> TMagaFrm* { return new TRappresentantiF(*DMMag(), p); });
}

}  // namespace stock
