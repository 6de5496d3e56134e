/*
 * Shows agreements and contracting bodies in two grids over the data module's datasets, and limits
 * three agreement columns to pick lists. Double-clicks on a grid and mouse releases on a caption
 * all end in one method, which runs the agreements dialog at a page number and then reloads.
 * Load() gathers price list names and report names afresh and hands them to the agreements model.
 */
#include "PageConvenzioni.h"

#include <QEvent>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "DMShared.h"
#include "MemDataSet.h"
#include "PageTools.h"
#include "Prompter.h"
#include "SettingsWidgets.h"
#include "SqlDataSet.h"

using namespace settingsdlg;

TPageConvenzioni::TPageConvenzioni(TDMClt& dm, QWidget* parent) : QWidget(parent), m_dm(dm) {
  setObjectName("TabSheetConvenzioni");
  ModelConv = new TPickListModel(dmshared::IBConv(dm), this);
  ModelConv->setColumns({"SIGLA", "DESCRIZIONE", "PREZZIARIO", "REPORT_PREV", "REPORT_FATT"});
  for (auto [f, l] : {std::pair{"SIGLA", "Sigla"}, {"DESCRIZIONE", "Nome Convenz."}, {"PREZZIARIO", "Prezzario"},
                      {"REPORT_PREV", "Preventivo"}, {"REPORT_FATT", "Fattura"}})
    ModelConv->setColumnLabel(f, l);
  ModelEnti = new ds::DataSetModel(dmshared::IBConvAnEnte(dm), this);
  ModelEnti->setColumns({"RAG_SOC", "REFERENTE", "REF_TELEFONO", "REF_TELCELL", "REF_EMAIL"});
  for (auto [f, l] : {std::pair{"RAG_SOC", "Rag. Soc"}, {"REFERENTE", "Referente"}, {"REF_TELEFONO", "Ref. Tel"},
                      {"REF_TELCELL", "Ref Cell"}, {"REF_EMAIL", "Ref Email"}})
    ModelEnti->setColumnLabel(f, l);
  cxGridConv = MakeGrid("cxGridConv", ModelConv, this);
  // A Qt view does not take ownership of its delegate, so the grid is made its parent.
  cxGridConv->setItemDelegate(new TPickListDelegate(cxGridConv));
  // Double-click is left out of the triggers because it opens the dialog; editing starts from a
  // click on a selected cell or from the edit key.
  cxGridConv->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  cxGridEnti = MakeGrid("cxGridEnti", ModelEnti, this);
  cxGridEnti->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(ModelConv, &ds::DataSetModel::errorOccurred, this, [](const QString& m) { ui::error(m); });
  connect(cxGridConv, &QTableView::doubleClicked, this, [this] { cxGridDBTableView5DblClick(1); });
  connect(cxGridEnti, &QTableView::doubleClicked, this, [this] { cxGridDBTableView5DblClick(0); });

  LabelConv = new QLabel("Elenco Convenzioni", this);
  LabelConv->setObjectName("LabelConv");
  LabelEnti = new QLabel("Anagrafiche Enti Convenzionanti / Medici curanti", this);
  LabelEnti->setObjectName("LabelEnti");
  for (QLabel* l : {LabelConv, LabelEnti}) {
    l->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so the releases are caught in eventFilter().
    l->installEventFilter(this);
  }
  auto* l = new QVBoxLayout(this);
  l->addWidget(LabelConv);
  l->addWidget(cxGridConv, 1);
  l->addWidget(LabelEnti);
  l->addWidget(cxGridEnti, 1);
}

bool TPageConvenzioni::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease && (o == LabelConv || o == LabelEnti))
    cxGridDBTableView5DblClick(o == LabelEnti ? 0 : 1);
  return QWidget::eventFilter(o, e);
}

void TPageConvenzioni::cxGridDBTableView5DblClick(int page) {
  // If the dialog call throws, Load() is skipped and the pick lists stay as they were.
  Guarded([&] {
    dmshared::ConvenzioniAN(m_dm, page);
    Load();
  });
}

void TPageConvenzioni::Load() {
  QStringList lists;
  ds::DataSet* cod = dmshared::MemDBCod(m_dm);
  // The price list table is filled only when closed or empty; otherwise its present rows are
  // reused.
  if (!cod->active() || cod->isEmpty()) dmshared::RiempiMemDBCod(m_dm);
  const int f = cod->fieldByName("NOME").index();
  // The loop below runs to fetchedCount(), so rows not yet fetched would be missing from the list.
  cod->fetchAll();
  for (int i = 0; i < cod->fetchedCount(); ++i) lists << cod->valueAt(i, f).toString().trimmed();
  QStringList quotes, invoices;
  dmshared::ListaReportFromTable(m_dm, QStringLiteral("Preventivi"), quotes);
  dmshared::ListaReportFromTable(m_dm, QStringLiteral("Fatturazione"), invoices);
  ModelConv->setPickList("PREZZIARIO", lists);
  ModelConv->setPickList("REPORT_PREV", quotes);
  ModelConv->setPickList("REPORT_FATT", invoices);
}
