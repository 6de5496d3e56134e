/*
 * Runs the dialog that adds treatments to the open folder. The user finds a code in the tree over
 * the shared dataset IBDSCodici; pick() begins a row in IBClin and copies the code into it, the
 * grid edits that row, and Aggiungi() turns it into one row for the zone list or one per zone. The
 * filters by type and by pathology are set on the shared code dataset, so they must be taken off
 * when the dialog ends. m_working marks the time when Aggiungi() moves the datasets itself, and
 * picks and closing are then ignored.
 */
#include "TerapieFrm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "DMClt.h"
#include "Named.h"
#include "RecOp.h"
#include "DMCltCartelle.h"
#include "DMCltFields.h"
#include "DataSetModel.h"
#include "DataSetTreeModel.h"
#include "DentalChartAdapter.h"
#include "EmptyListText.h"
#include "FieldBinder.h"
#include "FormSaver.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "Patologie.h"
#include "PropertyGrid.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SmallDialogs.h"
#include "SqlDataSet.h"
#include "TFrameZone_panel.h"
#include "UserRegistry.h"

namespace {

const QString kRegKey = QStringLiteral("\\software\\quor software\\lumetra");
const QString kLayoutName = QStringLiteral("TerapieFrm.cxDBTreeList1");

// The code list's columns: field, caption.
const char* const kColumns[][2] = {{"TERAPIA", "Sigla"}, {"DESCRIZIONE", "Descrizione"}, {"TEMPO", "Tempo"},
                                   {"PREZZO", "Prezzo"},  {"TIPO", "Tipo"},               {"SCONV", "Conv."}};
// Positions in kColumns; they must follow any change of its order.
constexpr int kColPrezzo = 3, kColTipo = 4, kColConv = 5;

// Captions of the code list (the fields of the shared code dataset keep theirs); the
// order of rows follows the search kind: code or description, case ignored.
class CodeListProxy : public QSortFilterProxyModel {
public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  // Sections outside kColumns fall back to the model's own header.
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(std::size(kColumns)))
      return QString::fromUtf8(kColumns[section][1]);
    return QSortFilterProxyModel::headerData(section, o, role);
  }
};

// A zone text as single-blank separated codes.
QString zoneList(const QString& text) {
  // "  11   12 " becomes "11 12", so the length check and the split in Aggiungi() see no stray
  // blanks.
  return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

// True for a new row not yet posted; a null or closed dataset gives false, so callers need no
// check of their own.
bool inserting(const ds::DataSet* d) { return d && d->active() && d->state() == ds::State::Insert; }

}  // namespace

TTerapieFrm::TTerapieFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TTerapieFrm"));
  setWindowTitle(QStringLiteral("Nuova prestazione"));
  ds::SqlDataSet* codes = DMClt->IBDSCodici;
  ds::SqlDataSet* clin = DMClt->IBClin;
  const bool opAv = DMClt->OPAv();
  const TOpStateSet& rights = DMClt->RecOpState().State;

  // --- controls
  auto* layout = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  layout->addLayout(top);
  LabelZona = new QLabel(QStringLiteral("&Zona"), this);
  LabelZona->setObjectName(QStringLiteral("LabelZona"));
  EditZona = ui::Named<QLineEdit>("EditZona", this);
  LabelZona->setBuddy(EditZona);
  top->addWidget(LabelZona, 0, 0);
  top->addWidget(EditZona, 0, 1, 1, 3);
  LabelTrova = new QLabel(QStringLiteral("&Trova"), this);
  LabelTrova->setObjectName(QStringLiteral("LabelTrova"));
  EditTrova = ui::Named<QLineEdit>("EditTrova", this);
  LabelTrova->setBuddy(EditTrova);
  CBRicerca = new QComboBox(this);
  CBRicerca->setObjectName(QStringLiteral("CBRicerca"));
  CBRicerca->addItems({QStringLiteral("S"), QStringLiteral("D")});
  top->addWidget(LabelTrova, 1, 0);
  top->addWidget(EditTrova, 1, 1);
  top->addWidget(CBRicerca, 1, 2);
  CBTipo = new QComboBox(this);
  CBTipo->setObjectName(QStringLiteral("CBTipo"));
  CBTipo->setToolTip(QStringLiteral("Tipologia"));
  BtnFiltri = new QToolButton(this);
  BtnFiltri->setObjectName(QStringLiteral("BtnFiltri"));
  BtnFiltri->setText(QStringLiteral("Filtri"));
  BtnFiltri->setPopupMode(QToolButton::InstantPopup);
  auto* filters = new QMenu(BtnFiltri);
  ActionFiltroTipo = filters->addAction(QStringLiteral("Disabilita filtro tipologia"));
  ActionFiltroTipo->setObjectName(QStringLiteral("ActionFiltroTipo"));
  ActionFiltroTipo->setCheckable(true);
  ActionFiltroTipo->setEnabled(false);
  ActionFiltroPrest = filters->addAction(QStringLiteral("Disabilita filtro prestazioni"));
  ActionFiltroPrest->setObjectName(QStringLiteral("ActionFiltroPrest"));
  ActionFiltroPrest->setCheckable(true);
  ActionFiltroPrest->setEnabled(false);
  BtnFiltri->setMenu(filters);
  top->addWidget(CBTipo, 1, 3);
  top->addWidget(BtnFiltri, 1, 4);
  auto* labelListino = new QLabel(QStringLiteral("&Listino"), this);
  CBListino = new QComboBox(this);
  CBListino->setObjectName(QStringLiteral("CBListino"));
  labelListino->setBuddy(CBListino);
  top->addWidget(labelListino, 2, 0);
  top->addWidget(CBListino, 2, 1, 1, 3);

  auto* middle = new QHBoxLayout;
  layout->addLayout(middle, 1);
  cxDBTreeList1 = new QTreeView(this);
  cxDBTreeList1->setObjectName(QStringLiteral("cxDBTreeList1"));
  cxDBTreeList1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxDBTreeList1->setSelectionMode(QAbstractItemView::SingleSelection);
  cxDBTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  middle->addWidget(cxDBTreeList1, 2);
  FrameZone_panel1 = new TFrameZone_panel(this);
  FrameZone_panel1->setObjectName(QStringLiteral("FrameZone_panel1"));
  middle->addWidget(FrameZone_panel1);

  auto* rowBox = new QGridLayout;
  layout->addLayout(rowBox);
  auto* labelPrest = new QLabel(QStringLiteral("&Prest."), this);
  DBEditTerapia = ui::Named<QLineEdit>("DBEditTerapia", this);
  labelPrest->setBuddy(DBEditTerapia);
  auto* labelDiagn = new QLabel(QStringLiteral("Diagn."), this);
  DBEditDiagnosi = ui::Named<QLineEdit>("DBEditDiagnosi", this);
  BtnDiagnosi = new QPushButton(QStringLiteral("Diagnosi"), this);
  BtnDiagnosi->setObjectName(QStringLiteral("BtnDiagnosi"));
  BtnDiagnosi->setToolTip(QStringLiteral("Scegli la patologia"));
  BtnDiagnosi->setEnabled(false);  // only while a row is being entered
  LabelPrezzoTot = new QLabel(QStringLiteral("Prezzo totale"), this);
  LabelPrezzoTot->setObjectName(QStringLiteral("LabelPrezzoTot"));
  EditPrezzoTot = ui::Named<QLineEdit>("EditPrezzoTot", this);
  EditPrezzoTot->setReadOnly(true);
  EditPrezzoTot->setToolTip(QStringLiteral("Prezzo di listino\r\ninclusi eventuali allegati"));
  LabelPrezzoTot->setToolTip(EditPrezzoTot->toolTip());
  rowBox->addWidget(labelPrest, 0, 0);
  rowBox->addWidget(DBEditTerapia, 0, 1);
  rowBox->addWidget(labelDiagn, 0, 2);
  rowBox->addWidget(DBEditDiagnosi, 0, 3);
  rowBox->addWidget(BtnDiagnosi, 0, 4);
  rowBox->addWidget(LabelPrezzoTot, 0, 5);
  rowBox->addWidget(EditPrezzoTot, 0, 6);

  // The new row's grid: operators, states and agreements as pick lists.
  cxDBVerticalGrid1 = new ui::PropertyGrid(clin, this);
  QList<QPair<QString, QVariant>> operators, agreements;
  // Each dataset is opened in its own try: one that fails is logged and leaves its list empty, and
  // the others still open.
  for (ds::SqlDataSet* d : {DMClt->IBDSOperatori, DMClt->IBDSTipologie, DMClt->IBConv})
    try {
      if (!d->active()) d->open();
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("TTerapieFrm: %1 non aperto: %2").arg(d->objectName(), ds::errorText(e)),
                   QStringLiteral("messaggi"));
    }
  auto listOf = [](ds::DataSet* d, QList<QPair<QString, QVariant>>& out) {
    if (!d->active()) return;
    // fetchedCount() covers fetched rows, so the rest is fetched before the loop.
    d->fetchAll();
    ds::Field* sigla = d->findField(QStringLiteral("SIGLA"));
    ds::Field* descr = d->findField(QStringLiteral("DESCRIZIONE"));
    if (!sigla) return;
    for (int i = 0, n = d->fetchedCount(); i < n; ++i) {
      const QString s = d->valueAt(i, sigla->index()).toString().trimmed();
      const QString t = descr ? d->valueAt(i, descr->index()).toString().trimmed() : QString();
      // The caption joins code and description, as in "AB - Text", or is the bare code when there
      // is no description. The value stored in the row is the code alone.
      out.append({t.isEmpty() ? s : s + QStringLiteral(" - ") + t, s});
    }
  };
  listOf(DMClt->IBDSOperatori, operators);
  listOf(DMClt->IBConv, agreements);
  using ui::PropertyEditor;
  cxDBVerticalGrid1->addRow(QStringLiteral("DESCRIZIONE"), QStringLiteral("Descrizione"));
  cxDBVerticalGrid1->addRow(QStringLiteral("PREZZO"), QStringLiteral("Prezzo"), PropertyEditor::Currency);
  cxDBVerticalGrid1->addRow(QStringLiteral("DOTTORE"), QStringLiteral("Operatore"), PropertyEditor::PickList,
                            {.name = QStringLiteral("cxDBVerticalGrid1LKDottore"), .items = operators});
  cxDBVerticalGrid1->addRow(
      QStringLiteral("STATO"), QStringLiteral("Stato"), PropertyEditor::PickList,
      {.items = {{QStringLiteral("Inclusa"), 0}, {QStringLiteral("Esclusa"), 1}, {QStringLiteral("Non Accettata"), 2},
                 {QStringLiteral("Esclusa e non Accettata"), 3}}});
  cxDBVerticalGrid1->addRow(QStringLiteral("SCONV"), QStringLiteral("Convenzione"), PropertyEditor::PickList,
                            {.name = QStringLiteral("cxDBVerticalGrid1LKConv"), .items = agreements});
  cxDBVerticalGrid1->addRow(QStringLiteral("SIGLACONV"), QStringLiteral("Sigla Conv."));
  cxDBVerticalGrid1->addRow(QStringLiteral("INSERITA_DA"), QStringLiteral("Inserita da"), PropertyEditor::PickList,
                            {.items = operators});
  cxDBVerticalGrid1->setRowVisible(cxDBVerticalGrid1->rowNameOf(QStringLiteral("INSERITA_DA")), !opAv);
  // Stays disabled until pick() has copied a code, as there is no row to edit before.
  cxDBVerticalGrid1->setEnabled(false);
  layout->addWidget(cxDBVerticalGrid1);
  ds::FieldBinder::bind(DBEditTerapia, clin, QStringLiteral("TERAPIA"));
  DBEditTerapia->setReadOnly(true);  // the code comes from the list
  ds::FieldBinder::bind(DBEditDiagnosi, clin, QStringLiteral("DIAGNOSI"));

  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  CheckOp = new QCheckBox(QStringLiteral("Controlla Op."), this);
  CheckOp->setObjectName(QStringLiteral("CheckOp"));
  CheckOp->setToolTip(QStringLiteral(
      "Abilita la verifica se la nuova prestazione ha come operatore\r\nlo stesso operatore che la ha eseguita l'ultima volta."));
  BtnAggiungi = new QPushButton(QStringLiteral("&Aggiungi"), this);
  BtnAggiungi->setObjectName(QStringLiteral("BtnAggiungi"));
  BtnAggiungi->setToolTip(QStringLiteral("Aggiungi la prestazione e continua"));
  BtnOk = new QPushButton(QStringLiteral("&Ok"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setDefault(true);
  BtnEsci = new QPushButton(QStringLiteral("&Esci"), this);
  BtnEsci->setObjectName(QStringLiteral("BtnEsci"));
  buttons->addWidget(CheckOp);
  buttons->addStretch();
  buttons->addWidget(BtnAggiungi);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnEsci);

  // --- creation
  // 1. Types; the code list.
  CBTipo->addItem(QString());
  if (DMClt->IBDSTipologie->active()) {
    ds::DataSet* t = DMClt->IBDSTipologie;
    t->fetchAll();
    if (ds::Field* s = t->findField(QStringLiteral("SIGLA")))
      for (int i = 0, n = t->fetchedCount(); i < n; ++i) {
        const QString sigla = t->valueAt(i, s->index()).toString().trimmed();
        if (!sigla.isEmpty()) CBTipo->addItem(sigla);
      }
  }
  // 4. The codes (the data module opened them on the folder's list; a list that cannot
  // be opened leaves the tree empty).
  try {
    if (!codes->active() && !codes->selectSQL().isEmpty()) codes->open();
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("TTerapieFrm: listino %1 non aperto: %2").arg(DMClt->Prezzario(), ds::errorText(e)),
                 QStringLiteral("messaggi"));
  }
  m_tree = new ds::DataSetTreeModel(codes, this);
  // A main code has PROGRESSIVO 0, a linked code has its main code's ID_COD there. With ID_COD 11
  // and PROGRESSIVO 10 a code hangs under code 10.
  m_tree->setTreeFields(QStringLiteral("ID_COD"), QStringLiteral("PROGRESSIVO"), QString());
  QStringList fields;
  for (const auto& c : kColumns) fields << QString::fromLatin1(c[0]);
  m_tree->setColumns(fields);
  // The view shows the proxy and the tree model lies beneath it, so indexes have to be mapped when
  // they pass between the two.
  m_sorted = new CodeListProxy(this);
  m_sorted->setSourceModel(m_tree);
  m_sorted->setSortCaseSensitivity(Qt::CaseInsensitive);
  cxDBTreeList1->setModel(m_sorted);
  for (int c : {kColPrezzo, kColTipo, kColConv}) cxDBTreeList1->setColumnHidden(c, true);
  ui::RestoreGridLayout(cxDBTreeList1->header(), kLayoutName);
  // 2. Rights.
  if (opAv && rights.contains(TOpState::noTerPrez)) {
    HidePriceRow();
    LabelPrezzoTot->setVisible(false);
    EditPrezzoTot->setVisible(false);
    // Comes after the stored layout is restored, which could otherwise show the price column again
    // to an operator without the right to it.
    cxDBTreeList1->setColumnHidden(kColPrezzo, true);
  }
  // The reference for cleanUp(), which stores the layout when it differs from this one. Taken
  // after the rights are applied, so that hiding the price does not count as the user's change.
  m_layout = cxDBTreeList1->header()->saveState();
  // The price lists; the current one is MemCurPrezz's name.
  if (DMClt->MemDBCod->active()) {
    ds::DataSet* m = DMClt->MemDBCod;
    if (ds::Field* n = m->findField(QStringLiteral("NOME")))
      for (int i = 0, c = m->fetchedCount(); i < c; ++i) CBListino->addItem(m->valueAt(i, n->index()).toString().trimmed());
  }
  CBListino->setCurrentIndex(CBListino->findText(DMClt->Prezzario()));
  ds::FieldBinder::bind(CBListino, DMClt->MemCurPrezz, QStringLiteral("Nome"));
  CBListino->setEnabled(!(opAv && rights.contains(TOpState::noCod)));
  // A new practice has no price list: the empty list says where to make one.
  if (!codes->active() || codes->isEmpty())
    ui::SetEmptyListText(cxDBTreeList1, CBListino->count() == 0
                                            ? QStringLiteral("Nessun listino: crearlo in Configurazione generale > Elenco Prestazioni")
                                            : QStringLiteral("Listino senza prestazioni: aggiungerle in Configurazione generale > "
                                                             "Elenco Prestazioni"));
  // 3. A folder that may not be changed can be browsed only.
  const bool readOnly = DMClt->ReadOnly();
  BtnAggiungi->setEnabled(!readOnly);
  BtnOk->setEnabled(!readOnly);
  // 5. The zone picker; 7. none for a folder without teeth.
  bindZonePicker();
  if (zoneLess()) {
    for (QWidget* w : {static_cast<QWidget*>(FrameZone_panel1), static_cast<QWidget*>(LabelZona),
                       static_cast<QWidget*>(EditZona)})
      w->setVisible(false);
    // The search row moves up into the place of the hidden zone row; Qt takes a widget out of its
    // old cell when it is added again.
    top->addWidget(LabelTrova, 0, 0);
    top->addWidget(EditTrova, 0, 1);
    top->addWidget(CBRicerca, 0, 2);
  }
  // 6. Stored choices.
  {
    settings::UserRegistry reg;
    if (reg.OpenKey(kRegKey, false)) {
      CheckOp->setChecked(reg.ReadBool(QStringLiteral("Verifica Op")));
      // A stored position is used if the box has such an entry; 0 is the box's starting choice
      // already.
      const int kind = reg.ReadInteger(QStringLiteral("CBRicerca"));
      if (kind > 0 && kind < CBRicerca->count()) CBRicerca->setCurrentIndex(kind);
    }
  }
  // Called directly because activated() fires for the user's choice alone; without it the list
  // would start unsorted and the box without its tooltip.
  setSearchKind(CBRicerca->currentIndex());

  // --- handlers
  connect(cxDBTreeList1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) {
            // While Aggiungi() works, a change of the current row is not a pick by the user.
            if (!i.isValid() || m_working) return;
            // Moves the tree model to the chosen code first, since pick() reads the code from the
            // dataset's current record.
            m_tree->setCurrentIndex(m_sorted->mapToSource(i));
            pick();
          });
  connect(cxDBTreeList1, &QTreeView::doubleClicked, this, [this] { BtnOk->click(); });
  // textEdited() reports typing alone, so clearing the box after an addition starts no search.
  connect(EditTrova, &QLineEdit::textEdited, this, [this](const QString& t) { search(t); });
  connect(CBRicerca, &QComboBox::activated, this, [this](int i) {
    setSearchKind(i);
    settings::UserRegistry reg;
    if (reg.OpenKey(kRegKey, true)) reg.WriteInteger(QStringLiteral("CBRicerca"), i);
  });
  // Also fires when the code changes the box: scegliDiagnosi() clears the type filter by choosing
  // entry 0.
  connect(CBTipo, &QComboBox::currentIndexChanged, this, [this] { applyTypeFilter(); });
  // triggered() does not fire on setChecked(), so applyCodeFilter() can set the check marks
  // without being called again.
  connect(ActionFiltroTipo, &QAction::triggered, this, [this](bool on) { setTypeFilterOn(on); });
  connect(ActionFiltroPrest, &QAction::triggered, this, [this](bool on) {
    m_pathologyOn = on;
    applyCodeFilter();
  });
  connect(BtnDiagnosi, &QPushButton::clicked, this, [this] { scegliDiagnosi(); });
  connect(DBEditDiagnosi, &QLineEdit::textEdited, this, [this](const QString& text) {
    // A diagnosis emptied by hand takes its filter with it.
    chart::TPatologie* p = DMClt->Patologie.get();
    // The box is bound to the row, but the pathology filter lives in Patologie and has to be reset
    // apart.
    if (text.trimmed().isEmpty() && p && p->IsFiltroAttivo()) {
      p->ResetFiltro();
      applyCodeFilter();
    }
  });
  connect(clin, &ds::DataSet::stateChanged, this, [this, clin] { BtnDiagnosi->setEnabled(inserting(clin)); });
  connect(CBListino, &QComboBox::activated, this, [] {
    ds::MemDataSet* cur = DMClt->MemCurPrezz;
    // The binder leaves the chosen name in a record under edit; posting completes the change of
    // price list.
    if (cur->active() && cur->isEditing()) cur->post();
  });
  connect(CheckOp, &QCheckBox::clicked, this, [this](bool on) {
    settings::UserRegistry reg;
    if (reg.OpenKey(kRegKey, true)) reg.WriteBool(QStringLiteral("Verifica Op"), on);
    // Switched on in the middle of an entry, the check is made at once for the row already begun.
    if (on) checkLastOperator();
  });
  connect(codes, &ds::DataSet::scrolled, this, [this, codes] {
    // Blank for a closed or empty list, a missing column and a null price.
    ds::Field* f = codes->active() ? codes->findField(QStringLiteral("PREZZOTOT")) : nullptr;
    // An amount of the list, shown as money whatever the column's type.
    EditPrezzoTot->setText(f && !codes->isEmpty() && !f->isNull()
                               ? ds::formatValue(ds::FieldType::Currency, f->value(), true)
                               : QString());
  });
  connect(BtnAggiungi, &QPushButton::clicked, this, [this] {
    // Kept before Aggiungi(), which ends the row the diagnosis box is bound to.
    const QString diagnosi = DBEditDiagnosi->text();
    if (!Aggiungi()) return;
    // 6. Ready for the next code; under a pathology's filter the code's row is
    // begun again with the same diagnosis.
    EditTrova->clear();
    // Disabled again, as the added row is finished; the next pick() that copies a code enables it.
    cxDBVerticalGrid1->setEnabled(false);
    chart::TPatologie* p = DMClt->Patologie.get();
    if (p && p->IsFiltroAttivo() && !diagnosi.trimmed().isEmpty()) {
      pick();
      if (inserting(DMClt->IBClin)) SetColumn(*DMClt->IBClin, "DIAGNOSI", diagnosi);
    }
  });
  // All ways out meet in done(), which adds or drops the row. Escape gets there through
  // QDialog::reject().
  connect(BtnOk, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(BtnEsci, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  // pick() does nothing while this is set. Cleared last, so that no selection made during
  // construction begins a row in the folder.
  m_loading = false;
}

TTerapieFrm::~TTerapieFrm() {
  // A dialog freed without closing leaves no filter of its own on the shared codes.
  if (DMClt && DMClt->IBDSCodici && DMClt->IBDSCodici->filtered()) {
    // The dataset belongs to the data module and outlives the dialog. Filtering is switched off
    // before its function is removed.
    DMClt->IBDSCodici->setFiltered(false);
    DMClt->IBDSCodici->onFilterRecord = nullptr;
  }
}

void TTerapieFrm::bindZonePicker() {
  QStringList names;
  // Without a dental chart ZonePickerCodes() gets a null list of names and has IsClinica alone to
  // go by.
  IDentalChart* chart = DMClt->DentalChart();
  if (chart) names = chart->ZoneNames();
  FrameZone_panel1->SetZone(EditZona, ZonePickerCodes(DMClt->IsClinica, chart ? &names : nullptr));
  if (zoneLess()) FrameZone_panel1->setVisible(false);  // the picker shows itself again
}

// Decides by the folder's MODULO first, then by the chart's ZoneLessMode(). No chart, or one that
// is not a TDentalChartAdapter, counts as having zones.
bool TTerapieFrm::zoneLess() const {
  const int module = FieldInt(DMClt->IBCart, "MODULO");
  if (module == 4 || module == 7) return true;
  auto* adapter = dynamic_cast<TDentalChartAdapter*>(DMClt->DentalChart());
  return adapter && adapter->Chart() && adapter->Chart()->ZoneLessMode() == 1;
}

void TTerapieFrm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A spontaneous show comes from the window system, for example after minimising; restoring the
  // placement then would undo a move made by the user.
  if (e->spontaneous()) return;
  ui::RestoreFormPlacement(this, QStringLiteral("TerapieFrm"));
  bindZonePicker();
}

void TTerapieFrm::SetZona(const QString& zone) {
  EditZona->setText(zone);
  bindZonePicker();  // checks the places of the zones the text names
  EditTrova->setFocus();
}

void TTerapieFrm::HidePriceRow() {
  cxDBVerticalGrid1->setRowVisible(cxDBVerticalGrid1->rowNameOf(QStringLiteral("PREZZO")), false);
}

// False when the tree does not hold the code. Otherwise the selection goes through the current-row
// handler, so a change of row also begins a treatment through pick().
bool TTerapieFrm::SelectCode(int idCod) {
  const QModelIndex src = m_tree->indexOfKey(idCod);
  if (!src.isValid()) return false;
  const QModelIndex i = m_sorted->mapFromSource(src);
  // A linked code sits inside its main code's branch, which has to be open for the row to show.
  cxDBTreeList1->expand(i.parent());
  cxDBTreeList1->setCurrentIndex(i);
  return true;
}

// --- picking, searching, filtering

void TTerapieFrm::pick() {
  // Begins a new row for the chosen code, or fills the one already begun, so that clicking through
  // the list leaves one unposted row and not a row per click. An Abort ends the pick silently;
  // other errors are shown.
  if (m_working || m_loading) return;
  ds::SqlDataSet* codes = DMClt->IBDSCodici;
  ds::SqlDataSet* clin = DMClt->IBClin;
  // Nothing can be added to a folder that may not be changed: no row is begun.
  if (DMClt->ReadOnly() || !clin->active() || !codes->active() || codes->isEmpty()) return;
  try {
    if (!inserting(clin)) {
      // A row under ordinary edit is posted before the new one is appended, which keeps its
      // changes.
      if (clin->isEditing()) clin->post();
      clin->append();
      BtnOk->setEnabled(true);
    }
    // A linked code is not copied at this point. The new row stays as it is, and Aggiungi() brings
    // in the main code.
    if (FieldInt(codes, "PROGRESSIVO") == 0) {
      DMClt->CopiaRecord(*codes, *clin);
      // Remembers whose data the row holds, so that Aggiungi() copies again only for a different
      // main code and does not overwrite what the user has edited.
      m_copiedMain = FieldInt(codes, "ID_COD");
      if (CheckOp->isChecked()) checkLastOperator();
      cxDBVerticalGrid1->setEnabled(true);
    }
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

// Only informs and leaves DOTTORE as it is. No message appears without an earlier operator or when
// it is the row's own.
void TTerapieFrm::checkLastOperator() {
  ds::SqlDataSet* clin = DMClt->IBClin;
  if (!inserting(clin)) return;
  const QString code = FieldText(clin, "TERAPIA");
  const QString op = DMClt->UltimoOperatorePrestazione(code);
  if (!op.isEmpty() && op != FieldText(clin, "DOTTORE"))
    ui::information(QStringLiteral("L'operatore che l'ultima volta ha eseguito la prestazione ") + code +
                    QStringLiteral(" è ") + op);
}

// Any index but 1 means search by code, so an empty choice (-1) does too. The sort column is the
// one search() compares.
void TTerapieFrm::setSearchKind(int index) {
  const bool byCode = index != 1;
  CBRicerca->setToolTip(byCode ? QStringLiteral("Ricerca Sigla") : QStringLiteral("Ricerca Descrizione"));
  m_sorted->sort(byCode ? 0 : 1, Qt::AscendingOrder);
}

// Looks for the first top-level row whose text begins with the typed text, ignoring case: among
// EST, IMP1 and IMP2, "im" finds IMP1. Linked codes are not searched. Making a row current is also
// a pick, so typing can begin a row.
void TTerapieFrm::search(const QString& text) {
  if (m_sorted->rowCount() == 0) return;
  const int column = CBRicerca->currentIndex() == 1 ? 1 : 0;
  QModelIndex found = m_sorted->index(0, 0);  // the first code, then the first that matches
  if (!text.isEmpty())
    for (int r = 0, n = m_sorted->rowCount(); r < n; ++r)
      if (m_sorted->index(r, column).data().toString().trimmed().startsWith(text, Qt::CaseInsensitive)) {
        found = m_sorted->index(r, 0);
        break;
      }
  cxDBTreeList1->setCurrentIndex(found);
}

// Choosing a type switches its filter on again even if it was switched off from the menu; entry 0
// takes it away.
void TTerapieFrm::applyTypeFilter() {
  m_type = CBTipo->currentIndex() > 0 ? CBTipo->currentText() : QString();
  ActionFiltroTipo->setEnabled(!m_type.isEmpty());
  setTypeFilterOn(!m_type.isEmpty());
}

void TTerapieFrm::setTypeFilterOn(bool on) {
  m_typeOn = on;
  applyCodeFilter();
}

void TTerapieFrm::scegliDiagnosi() {
  chart::TPatologie* p = DMClt->Patologie.get();
  ds::SqlDataSet* clin = DMClt->IBClin;
  // The code is written into the row being entered, so without one there is nothing to choose for.
  if (!p || !inserting(clin)) return;
  QString code;
  try {
    if (!p->Seleziona(this, code)) return;
    SetColumn(*clin, "DIAGNOSI", code);
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return;
  }
  if (p->IsFiltroAttivo()) {
    // The pathology decides alone: the type filter goes.
    CBTipo->setCurrentIndex(0);
    m_pathologyOn = true;
  }
  // Needed although the type box may have applied a filter already: that run saw the old
  // m_pathologyOn, and none took place if the box was on entry 0.
  applyCodeFilter();
}

// An active pathology shuts out the type filter even while its own filter is switched off from the
// menu; the whole list shows then. The set of codes is worked out here once, so the function must
// run again whenever type, pathology or switch changes.
void TTerapieFrm::applyCodeFilter() {
  ds::SqlDataSet* codes = DMClt->IBDSCodici;
  chart::TPatologie* p = DMClt->Patologie.get();
  const bool pathologyActive = p && p->IsFiltroAttivo();
  const bool byPathology = pathologyActive && m_pathologyOn;
  const bool byType = !pathologyActive && m_typeOn && !m_type.isEmpty();
  ActionFiltroPrest->setEnabled(pathologyActive && !DBEditDiagnosi->text().trimmed().isEmpty());
  if (byPathology || byType) {
    // A linked code goes with its main code: the birth of a row walks the rows the
    // filter lets through, and a linked row of another type must not be lost.
    if (codes->filtered()) codes->setFiltered(false);
    // The main codes that match. With 10 in the set, the linked code with PROGRESSIVO 10 passes
    // too, whatever its own TIPO or TERAPIA.
    QSet<int> mains;
    if (codes->active()) {
      codes->fetchAll();
      ds::Field* id = codes->findField(QStringLiteral("ID_COD"));
      ds::Field* parent = codes->findField(QStringLiteral("PROGRESSIVO"));
      ds::Field* tipo = codes->findField(QStringLiteral("TIPO"));
      ds::Field* terapia = codes->findField(QStringLiteral("TERAPIA"));
      if (id && parent && tipo && terapia)
        for (int i = 0, n = codes->fetchedCount(); i < n; ++i)
          if (codes->valueAt(i, parent->index()).toInt() == 0 &&
              (byPathology ? p->AcceptPrestazione(codes->valueAt(i, terapia->index()).toString())
                           : codes->valueAt(i, tipo->index()).toString().trimmed() == m_type))
            mains.insert(codes->valueAt(i, id->index()).toInt());
    }
    // The set is captured by value because the filter goes on being called after this function has
    // returned.
    codes->onFilterRecord = [mains](ds::DataSet& d) {
      const int parent = ColumnText(d, "PROGRESSIVO").toInt();
      return mains.contains(parent != 0 ? parent : ColumnText(d, "ID_COD").toInt());
    };
    // Switched on after the function is in place, so that the list is filtered by the new set.
    codes->setFiltered(true);
  } else {
    codes->setFiltered(false);
    codes->onFilterRecord = nullptr;
  }
  // Show what is in force after the change, not what was asked for.
  ActionFiltroTipo->setChecked(byType && codes->filtered());
  ActionFiltroPrest->setChecked(byPathology && codes->filtered());
  cxDBTreeList1->expandAll();
}

// --- adding

std::unique_ptr<ds::MemDataSet> TTerapieFrm::snapshot() const {
  // Copies the current row into a one-record memory dataset owned by the caller. It survives the
  // cancel() and append() that Aggiungi() makes on the folder. Calculated fields are left out, as
  // they are not stored values.
  ds::SqlDataSet* clin = DMClt->IBClin;
  auto snap = std::make_unique<ds::MemDataSet>();
  for (int i = 0; i < clin->fieldCount(); ++i) {
    const ds::Field& f = clin->field(i);
    if (f.isCalculated()) continue;
    snap->addField(f.fieldName(), f.dataType(), f.size());
  }
  snap->open();
  snap->append();
  for (int i = 0; i < snap->fieldCount(); ++i) snap->field(i).setValue(clin->fieldByName(snap->field(i).fieldName()).value());
  snap->post();
  return snap;
}

void TTerapieFrm::restoreSnapshot(const ds::MemDataSet& snap) {
  ds::SqlDataSet* clin = DMClt->IBClin;
  for (int i = 0; i < snap.fieldCount(); ++i) {
    const ds::Field& f = snap.field(i);
    // AUTOID is the row's own key; copied, it would give the new row the identity of the old one.
    if (f.fieldName().compare(QLatin1String("AUTOID"), Qt::CaseInsensitive) == 0) continue;
    ds::Field* target = clin->findField(f.fieldName());
    // Fields the dataset no longer has, or that cannot be written, are passed over.
    if (target && !target->isReadOnly()) target->setValue(f.value());
  }
}

// May move the code dataset: on a linked code with PROGRESSIVO 10 it goes to code 10 and returns
// 10, and Aggiungi() then reads from that record. Returns 0 when the main code is not found.
int TTerapieFrm::mainCodeId() {
  ds::SqlDataSet* codes = DMClt->IBDSCodici;
  const int linked = FieldInt(codes, "PROGRESSIVO");
  if (linked == 0) return FieldInt(codes, "ID_COD");
  // A linked code stands for its main code.
  return codes->locate(QStringLiteral("ID_COD"), linked) ? linked : 0;
}

// Turns the row being entered into treatments. False means that it was refused, not confirmed or
// ended by an error, and done() then keeps the dialog open. True means that no error occurred, not
// that a row was added.
bool TTerapieFrm::Aggiungi() {
  ds::SqlDataSet* codes = DMClt->IBDSCodici;
  ds::SqlDataSet* clin = DMClt->IBClin;
  if (m_working || DMClt->ReadOnly() || !clin->active() || !codes->active() || codes->isEmpty()) return false;
  const QString zona = zoneList(EditZona->text());
  const QStringList zones = zona.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // Checked, each zone gets a row of its own; unchecked, one row carries the whole list.
  const bool cumula = FrameZone_panel1->CheckCumula()->isChecked();
  // A code row picked but not copied (a linked code of another group) brings its
  // main code into the row, so that the row and its linked rows are of one code.
  m_working = true;
  const int main = mainCodeId();
  m_working = false;
  // Nothing is copied when the row already holds this code, as the copy would replace the values
  // edited in the grid.
  if (inserting(clin) && main != 0 && main != m_copiedMain) {
    DMClt->CopiaRecord(*codes, *clin);
    m_copiedMain = main;
  }
  const QString code = FieldText(codes, "TERAPIA");
  // 1. Several rows at once are confirmed.
  if (cumula && zones.size() > 1 &&
      !ConfermaConMemoria(QStringLiteral("Vuoi inserire %1 prestazioni di %2?").arg(zones.size()).arg(code), cbSi | cbNo,
                          QStringLiteral("nuovaterapia"))) {
    BtnOk->setEnabled(true);
    return false;
  }
  // A zone list too long for one row: said before anything is touched, so the row
  // being edited stays for another try.
  ds::Field* dente = clin->findField(QStringLiteral("DENTE"));
  // With a limit of 23, eight two-character zones fit exactly (8 x 2 + 7 blanks); a ninth makes 26
  // and is refused.
  const int denteSize = dente && dente->size() > 0 ? dente->size() : 23;
  if (!cumula && zona.size() > denteSize) {
    ui::warning(LoadLocalizedString(45114));
    return false;
  }
  // 2. The dialog works; the row's own choices.
  m_working = true;
  clin->disableControls();
  // Read before the first addition, which ends this row; the same choices are then passed along
  // for each zone.
  const bool esclusa = inserting(clin) && FieldText(clin, "STATO") == QLatin1String("1");
  const QString op = inserting(clin) ? FieldText(clin, "DOTTORE") : QString();
  const QString inserita = inserting(clin) ? FieldText(clin, "INSERITA_DA") : QString();
  std::unique_ptr<ds::MemDataSet> snap;
  if (inserting(clin)) snap = snapshot();  // the edited row, until a first row is posted
  bool snapOfPosted = false;
  int added = 0;
  bool ok = true;
  // Runs on each way out from here, after errors too. Declared after the variables it refers to,
  // so that it runs before they are destroyed.
  const auto release = qScopeGuard([&] {
    // 5. Nothing left half-begun; the symbol of the code for the rows just added.
    if (inserting(clin)) clin->cancel();
    snap.reset();
    clin->enableControls();
    // Also reached when a later zone failed, as the rows added before it remain. A failure of the
    // symbol is logged and does not undo them.
    if (added > 0) {
      try {
        DMClt->AggiungiSimbolo(*codes, *clin);
      } catch (const std::exception& e) {
        WriteLogLine(QStringLiteral("AggiungiSimbolo: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
      }
    }
    // Cleared last, so that cancelling the row and enabling the controls above still count as the
    // dialog's own work.
    m_working = false;
  });
  // AggiungiPrestazione() returns a message and not a success flag, so an addition is recognised
  // by a higher record count. A call that raises the count by three still adds one to "added".
  auto count = [clin] { return clin->active() ? clin->recordCount() : 0; };
  try {
    if (cumula) {
      // 3. One main row per zone, each further one a copy of the first.
      for (int i = 0; i < zones.size(); ++i) {
        // For "11 12 13" the zone 11 uses the row the user edited; 12 and 13 each begin a fresh
        // row filled from the snapshot.
        if (i > 0 && snap) {
          if (inserting(clin)) clin->cancel();
          clin->append();
          restoreSnapshot(*snap);
          // Marks the copy as a main row, whatever row the snapshot was taken from.
          SetColumn(*clin, "PROGRESSIVO", 0);
          // The birth writes the zone; a zone written here would make the row being
          // inserted count as a row already holding the code on it.
          SetColumn(*clin, "DENTE", QVariant());
          // Puts back the user's own choice over the value that came with the snapshot.
          if (!inserita.isEmpty()) SetColumn(*clin, "INSERITA_DA", inserita);
        }
        const int before = count();
        const QString notice = DMClt->AggiungiPrestazione(zones[i], *codes, clin, true, op, esclusa, inserita);
        if (count() > before) {
          ++added;
          // The snapshot changes once, from the edited row to the posted one, and only if the
          // current record is a main row; a linked row must not serve as the pattern for the next
          // zones.
          if (!snapOfPosted && clin->active() && FieldInt(clin, "PROGRESSIVO") == 0) {
            snap = snapshot();  // the first main row as posted
            snapOfPosted = true;
          }
        }
        if (!notice.isEmpty()) ui::showMessage(notice);
      }
      if (zones.isEmpty()) {  // no zone: the whole mouth
        const int before = count();
        const QString notice = DMClt->AggiungiPrestazione(QString(), *codes, clin, true, op, esclusa, inserita);
        added += count() > before;
        if (!notice.isEmpty()) ui::showMessage(notice);
      }
    } else {
      // 4. One row for the whole zone list.
      const int before = count();
      const QString notice = DMClt->AggiungiPrestazione(zona, *codes, clin, true, op, esclusa, inserita, true);
      added += count() > before;
      if (!notice.isEmpty()) ui::showMessage(notice);
    }
  } catch (const ds::Abort&) {
    // An Abort stops without a message. Rows posted for earlier zones stay in the folder.
    ok = false;
  } catch (const std::exception& e) {
    ok = false;
    ui::error(ds::errorText(e));
  }
  return ok;
}

void TTerapieFrm::done(int r) {
  // The messages shown by Aggiungi() keep the event loop running, so a request to close can arrive
  // in the middle of its work.
  if (m_working) return;
  ds::SqlDataSet* clin = DMClt->IBClin;
  if (r == QDialog::Accepted) {
    // OK adds the row being entered; with none (nothing picked since the last
    // "Aggiungi") it only closes.
    if (inserting(clin) && !Aggiungi()) return;
  } else if (inserting(clin)) {
    // A failure here does not matter, as the row is cancelled just below.
    try {
      SetColumn(*clin, "DIAGNOSI", QVariant());
    } catch (const std::exception&) {
    }
    clin->cancel();
    if (clin->isEmpty()) {
      // The folder's first row was begun and dropped: the list shows the folder again.
      clin->disableControls();
      try {
        clin->refresh();
      } catch (const std::exception& e) {
        WriteLogLine(QStringLiteral("TTerapieFrm: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
      }
      clin->enableControls();
    }
  }
  // Before QDialog::done(), so that the placement is saved while the window is still shown and the
  // caller finds the code list unfiltered.
  cleanUp();
  QDialog::done(r);
}

void TTerapieFrm::cleanUp() {
  // An unchanged layout is not written again; the reference then moves on to the saved state.
  if (cxDBTreeList1->header()->saveState() != m_layout) {
    ui::SaveGridLayout(cxDBTreeList1->header(), kLayoutName);
    m_layout = cxDBTreeList1->header()->saveState();
  }
  ui::SaveFormPlacement(this, QStringLiteral("TerapieFrm"));
  ds::SqlDataSet* codes = DMClt->IBDSCodici;
  if (codes->filtered()) codes->setFiltered(false);
  codes->onFilterRecord = nullptr;
  m_type.clear();
  // Patologie belongs to the data module, so its filter would otherwise still be active when the
  // dialog is next opened.
  if (chart::TPatologie* p = DMClt->Patologie.get()) p->ResetFiltro();
}
