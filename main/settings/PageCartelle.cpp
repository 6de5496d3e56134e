/*
 * Builds the settings page for clinical folders and ties its widgets to datasets reached through
 * dmshared. The constructor creates the widgets, models and connections even when the datasets are
 * still closed; Load, called once they are open, fills the lists and refreshes the bound widgets.
 * A move in the folder-default grid goes through moduleMoved, which reopens the folder kinds for
 * the module of the focused row. The lower grid is shared by two models: ShowingGestione says
 * which one is shown, and secondSet gives the add and delete buttons the matching dataset.
 */
#include "PageCartelle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DMDialogs.h"
#include "FieldBinder.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "PageTools.h"
#include "Prompter.h"
#include "SettingsRules.h"
#include "SettingsWidgets.h"
#include "SqlDataSet.h"

using namespace settingsdlg;

namespace {

// The list dataset and its two column names travel with the combo as dynamic properties, so
// refillLookup needs nothing but the combo. The dataset is stored as a QObject pointer because
// that type fits a QVariant, and it is cast back when read.
QComboBox* lookupCombo(const QString& name, ds::DataSet* list, const char* value, const char* text, QWidget* parent) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setProperty("lookupValue", value);
  c->setProperty("lookupText", text);
  c->setProperty("lookupList", QVariant::fromValue(static_cast<QObject*>(list)));
  return c;
}

// Refills a lookup combo from its list, keeping the binder's choice.
void refillLookup(QComboBox* c) {
  auto* list = qobject_cast<ds::DataSet*>(c->property("lookupList").value<QObject*>());
  // A closed list leaves the combo as it is, so entries from an earlier fill survive. This is what
  // makes the early calls in the constructor harmless when the data is not open yet.
  if (!list || !list->active()) return;
  // clear and addItem change the current index. Without the blocker, listeners would take the
  // refill for a choice made by the user.
  const QSignalBlocker block(c);
  c->clear();
  ds::Field* v = list->findField(c->property("lookupValue").toString());
  ds::Field* t = list->findField(c->property("lookupText").toString());
  if (!v || !t) return;
  // The loop runs up to fetchedCount, so rows not yet fetched would be missing from the combo
  // without this call.
  list->fetchAll();
  for (int i = 0; i < list->fetchedCount(); ++i)
    c->addItem(list->valueAt(i, t->index()).toString(), list->valueAt(i, v->index()).toString().trimmed());
}

}  // namespace

TPageCartelle::TPageCartelle(TDMClt& dm, QWidget* parent) : QWidget(parent), m_dm(dm) {
  setObjectName("TabSheetCartelle");
  ds::DataSet* clin = dmshared::IBIMP_CLIN(dm);
  ComboRipFatte = BoundChoice("ComboRipFatte",
                              {{"0", "Non scrivere sul diario clinico"},
                               {"1", "Sigla prestazione"},
                               {"2", "La descrizione della prestazione"},
                               {"3", "Sigla e descrizione della prestazione"}},
                              clin, "RIP_FATTE_DIARIO", this);
  CheckRipOp = BoundCheck("CheckRipOp", "Riporta il codice operatore", clin, "RIP_OP_DIARIO", this);
  CheckLockFull = BoundCheck("CheckLockFull", QString::fromUtf8("Blocca in scrittura il paziente aperto da più postazioni"),
                             clin, "LOCK_FULL", this);
  CheckMagazAuto = BoundCheck("CheckMagazAuto",
                              "Scarica in automatico il magazzino dalle prestazioni messe in fatto", clin, "MAGAZ_AUTO", this);
  ComboStatoCartella = lookupCombo("ComboStatoCartella", dmshared::kbmMemStCart(dm), "CODICE", "DESCRIZIONE", this);
  EditTimerNote = BoundSpin("EditTimerNote", 3600, clin, "TIMER_NOTE", this);
  CheckStatoAuto = BoundCheck("CheckStatoAuto", "Disabilita cambio automatico stato cartella clinica", clin,
                              "STATO_CLINICA_AUTO", this);
  ComboModSconto = lookupCombo("ComboModSconto", dmshared::kbmMemTipoSconto(dm), "CODICE", "DESCRIZIONE", this);
  ComboPrestAgenda = BoundChoice("ComboPrestAgenda", {{"0", "Solo Sigla"}, {"1", "Solo Descrizione"}, {"2", "Sigla + Descrizione"}},
                                 clin, "PREST_AGENZA", this);
  // The combos get their entries before the binders attach, so that a stored code can find its
  // item. If the lists are not open yet these calls do nothing, and Load repeats them.
  refillLookup(ComboStatoCartella);
  refillLookup(ComboModSconto);
  ds::FieldBinder::bind(ComboStatoCartella, clin, "STATO_CARTELLA");
  ds::FieldBinder::bind(ComboModSconto, clin, "MOD_SCONTO");
  PostOnChange(ComboStatoCartella, clin);

  // The folder defaults, one row per module (LISTINODEF has no key).
  if (dmshared::IBModuliDef(dm)->insertSQL().isEmpty()) SetFolderDefaultsStatements(*dmshared::IBModuliDef(dm));
  // The dataset comes from the data module, not from this page, so a handler already installed
  // there is kept. The statements just above are likewise set only while insertSQL is empty.
  if (!dmshared::IBModuliDef(dm)->beforePost) dmshared::IBModuliDef(dm)->beforePost = CheckFolderDefaultsRow;
  ModelDef = new TPickListModel(dmshared::IBModuliDef(dm), this);
  ModelDef->setColumns({"MODULO", "DESCR", "PREZZIARIO", "GRAFICO", "GRAFICO1"});
  // Only the first entry names std::pair. It fixes the element type of the list, and the braced
  // entries after it convert to that type.
  for (auto [f, l] : {std::pair{"MODULO", "Modulo"}, {"DESCR", "Descrizione"}, {"PREZZIARIO", "Listino"},
                      {"GRAFICO", "Sf. Grafico"}, {"GRAFICO1", "Grafico 2"}})
    ModelDef->setColumnLabel(f, l);
  {
    // A row per folder module: the module a new row is for is chosen here.
    QStringList values, texts;
    for (const auto& m : FolderDefaultModules()) {
      values << m.first;
      texts << m.second;
    }
    ModelDef->setPickList("MODULO", values, texts);
  }
  // The grid shows the defaults through ModelDef. Its price-list choices are still empty here,
  // because the names are read in Load.
  cxGrid7 = MakeGrid("cxGrid7", ModelDef, this);
  cxGrid7->setItemDelegate(new TPickListDelegate(cxGrid7));
  BtnGrafico = MakeButton("BtnGrafico", "Sf. Grafico...", "Seleziona Grafico Cartella Clinica", this);
  BtnGrafico1 = MakeButton("BtnGrafico1", "Grafico 2...", "Seleziona Grafico Cartella Clinica", this);
  connect(BtnGrafico, &QPushButton::clicked, this, [this] { Guarded([this] { BackgroundButtonClick(0); }); });
  connect(BtnGrafico1, &QPushButton::clicked, this, [this] { Guarded([this] { BackgroundButtonClick(1); }); });
  BtnDefAdd = MakeButton("BtnDefAdd", "+", "Aggiungi", this);
  BtnDefDel = MakeButton("BtnDefDel", "-", "Elimina", this);
  connect(BtnDefAdd, &QPushButton::clicked, this, [this] { Guarded([this] { DefAppend(); }); });
  connect(BtnDefDel, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      ds::DataSet* d = dmshared::IBModuliDef(m_dm);
      if (!d->active() || d->isEmpty()) return;
      // A row still being inserted is not stored yet, so it is dropped without a question. Only a
      // stored row reaches the confirmation and the delete.
      if (d->state() == ds::State::Insert) {
        d->cancel();
        return;
      }
      if (ui::confirm(QStringLiteral("Eliminare la riga selezionata?"))) d->remove();
    });
  });

  ModelTipi = new TPickListModel(dmshared::IBTIPI_CART(dm), this);
  ModelTipi->setColumns({"SIGLA", "DESCRIZIONE", "GRAFICO", "PREZZIARIO", "COMPENSI_OP"});
  for (auto [f, l] : {std::pair{"SIGLA", "Sigla"}, {"DESCRIZIONE", "Descrizione"}, {"GRAFICO", "Grafico"},
                      {"PREZZIARIO", "Prezziario"}, {"COMPENSI_OP", "Compensi Op su Pagamento Paziente"}})
    ModelTipi->setColumnLabel(f, l);
  ModelGest = new TPickListModel(dmshared::IBControlloGestione(dm), this);
  ModelGest->setColumns({"SIGLA", "DESCRIZIONE"});
  ModelGest->setColumnLabel("SIGLA", "Sigla");
  ModelGest->setColumnLabel("DESCRIZIONE", "Descrizione");
  cxGridTipiClin = MakeGrid("cxGridTipiClin", ModelTipi, this);
  cxGridTipiClin->setItemDelegate(new TPickListDelegate(cxGridTipiClin));
  for (auto* m : {ModelDef, ModelTipi, ModelGest})
    connect(m, &ds::DataSetModel::errorOccurred, this, [](const QString& e) { ui::error(e); });
  Label15 = new QLabel("Descrizioni tipo delle cartelle cliniche", this);
  Label15->setObjectName("Label15");
  Label16 = new QLabel("Descrizioni per controllo gestione", this);
  Label16->setObjectName("Label16");
  // A QLabel has no clicked signal, so the page watches the events of both captions and
  // eventFilter turns a mouse release into a switch.
  for (QLabel* l : {Label15, Label16}) {
    l->setCursor(Qt::PointingHandCursor);
    l->installEventFilter(this);
  }
  BtnTipiAdd = MakeButton("BtnTipiAdd", "+", "Aggiungi", this);
  BtnTipiDel = MakeButton("BtnTipiDel", "-", "Elimina", this);
  BtnTipiGrafico = MakeButton("BtnTipiGrafico", "Grafico...", "Seleziona Grafico Cartella Clinica", this);
  connect(BtnTipiAdd, &QPushButton::clicked, this, [this] { Guarded([this] { TipiAppend(); }); });
  connect(BtnTipiDel, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      // The dataset is asked for at click time, so the delete hits the one whose rows the shared
      // grid currently shows.
      ds::DataSet* d = secondSet();
      if (d->active() && !d->isEmpty() && ui::confirm(QStringLiteral("Eliminare la riga selezionata?"))) d->remove();
    });
  });
  connect(BtnTipiGrafico, &QPushButton::clicked, this, [this] { Guarded([this] { BackgroundButtonClick(2); }); });

  // The folder kinds are a detail of the folder defaults: each move to another default row has to
  // reload them.
  connect(dmshared::IBModuliDef(dm), &ds::DataSet::scrolled, this, [this] { Guarded([this] { moduleMoved(); }); });
  // A row given its module (a new one) shows that module's caption and folder kinds at once.
  connect(ModelDef, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
    // dataChanged reports a range of columns, so the test asks whether MODULO lies inside it. With
    // MODULO at column 0, a change of columns 0 to 4 passes, while one of column 2 alone does not
    // and spares the reload.
    const int col = ModelDef->columnOf("MODULO");
    if (from.column() <= col && col <= to.column()) Guarded([this] { moduleMoved(); });
  });

  auto* form = new QFormLayout;
  form->addRow("Prestazioni messe in fatto - Scrivi su diario", ComboRipFatte);
  form->addRow(CheckRipOp);
  form->addRow(CheckLockFull);
  form->addRow(CheckMagazAuto);
  form->addRow("Stato per le nuove cartelle cliniche", ComboStatoCartella);
  form->addRow("Timer Messaggi Pazienti (in sec. - 0 chiusura manuale)", EditTimerNote);
  form->addRow(CheckStatoAuto);
  form->addRow(QString::fromUtf8("Modalità di sconto nuove cartelle"), ComboModSconto);
  form->addRow("Prestazioni incollata in agenda", ComboPrestAgenda);
  auto* defButtons = new QHBoxLayout;
  defButtons->addWidget(BtnDefAdd);
  defButtons->addWidget(BtnDefDel);
  defButtons->addWidget(BtnGrafico);
  defButtons->addWidget(BtnGrafico1);
  defButtons->addStretch();
  auto* captions = new QHBoxLayout;
  captions->addWidget(Label15);
  captions->addWidget(Label16);
  captions->addStretch();
  auto* tipiButtons = new QHBoxLayout;
  for (QPushButton* b : {BtnTipiAdd, BtnTipiDel, BtnTipiGrafico}) tipiButtons->addWidget(b);
  tipiButtons->addStretch();
  auto* l = new QVBoxLayout(this);
  l->addLayout(form);
  l->addWidget(new QLabel("Sfondi e Listini delle cartelle cliniche", this));
  l->addWidget(cxGrid7, 1);
  l->addLayout(defButtons);
  l->addLayout(captions);
  l->addWidget(cxGridTipiClin, 1);
  l->addLayout(tipiButtons);
  // Must stay after both models, both captions and BtnTipiGrafico exist: it gives the lower grid
  // its first model and sets the caption colours and the button's visibility.
  Label15Click(false);
}

// The comparison with Label16 serves as the argument too: a release on Label15 passes false, one
// on Label16 true. The event is then handed on rather than consumed, so the captions still receive
// it.
bool TPageCartelle::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease && (o == Label15 || o == Label16)) Label15Click(o == Label16);
  return QWidget::eventFilter(o, e);
}

ds::DataSet* TPageCartelle::secondSet() const {
  // The cast gives both branches of the conditional one common pointer type.
  return ShowingGestione ? static_cast<ds::DataSet*>(dmshared::IBControlloGestione(m_dm)) : dmshared::IBTIPI_CART(m_dm);
}

// Swaps the model under the lower grid and brings everything that depends on it into line.
// ShowingGestione must change here together with the model, since secondSet relies on it.
void TPageCartelle::Label15Click(bool gestione) {
  ShowingGestione = gestione;
  cxGridTipiClin->setModel(gestione ? static_cast<QAbstractItemModel*>(ModelGest) : ModelTipi);
  auto* model = static_cast<ds::DataSetModel*>(cxGridTipiClin->model());
  // setModel gives the view a new selection model, so the link from the highlighted row to the
  // dataset's current row has to be made again after a switch. Without it, edits and deletes could
  // act on a row other than the highlighted one.
  connect(cxGridTipiClin->selectionModel(), &QItemSelectionModel::currentRowChanged, cxGridTipiClin,
          [model](const QModelIndex& i) {
            if (i.isValid() && i.row() != model->currentRow()) model->setCurrentRow(i.row());
          });
  // The chart button works on the folder kinds through BackgroundButtonClick(2) and has no meaning
  // for the management-control rows.
  BtnTipiGrafico->setVisible(!gestione);
  Label15->setStyleSheet(gestione ? "color: palette(window-text)" : "color: rgb(0, 0, 255)");
  Label16->setStyleSheet(gestione ? "color: rgb(0, 0, 255)" : "color: palette(window-text)");
}

// Adjusts the page to the focused folder default in two steps: the second chart column, then the
// folder kinds. It runs on a scroll, on a change of MODULO and from Load.
void TPageCartelle::moduleMoved() {
  ds::DataSet* def = dmshared::IBModuliDef(m_dm);
  const int col = ModelDef->columnOf("GRAFICO1");
  QString caption;
  if (def->active() && !def->isEmpty()) caption = SecondChartCaption(def->fieldByName("MODULO").asString());
  // The caption is empty when no row is focused or when SecondChartCaption has none for the
  // module; in both cases the column is hidden and keeps its last label.
  cxGrid7->setColumnHidden(col, caption.isEmpty());
  if (!caption.isEmpty()) ModelDef->setColumnLabel("GRAFICO1", caption);
  // The folder kinds of the focused module.
  ds::SqlDataSet* tipi = dmshared::IBTIPI_CART(m_dm);
  if (!def->active() || def->isEmpty()) return;
  // A pending edit belongs to the module shown so far, so it is posted before the dataset closes
  // and the parameter changes.
  if (tipi->isEditing()) tipi->post();
  tipi->close();
  tipi->setParam(QStringLiteral("modulo"), def->fieldByName("MODULO").asInteger());
  tipi->open();
}

// Expects open datasets. The refills come first and the binder refresh last; in between, the
// price-list names reach both grids and the folder kinds are loaded.
void TPageCartelle::Load() {
  refillLookup(ComboStatoCartella);
  refillLookup(ComboModSconto);
  QStringList names, tables;
  ds::DataSet* cod = dmshared::MemDBCod(m_dm);
  if (cod->active()) {
    const int f = cod->fieldByName("NOME").index();
    cod->fetchAll();
    for (int i = 0; i < cod->fetchedCount(); ++i) names << cod->valueAt(i, f).toString().trimmed();
  }
  ModelDef->setPickList("PREZZIARIO", names);
  ModelTipi->setPickList("PREZZIARIO", names);
  if (dmshared::IBModuliDef(m_dm)->active()) {
    // Rows are there but none is current yet, so the first is made current before moduleMoved
    // reads its module.
    if (!dmshared::IBModuliDef(m_dm)->isEmpty() && dmshared::IBModuliDef(m_dm)->recNo() == 0)
      dmshared::IBModuliDef(m_dm)->first();
    moduleMoved();
  }
  // The refills above cleared the combos with signals blocked, so the binders are refreshed after
  // them to show the field values again.
  for (auto* b : findChildren<ds::FieldBinder*>()) b->refresh();
}

// The name is both input and result: it preselects the background in the dialog and is overwritten
// only after a confirmed choice. On cancel the caller's value stays as it was.
bool TPageCartelle::ChooseChartBackground(QString& name, int module) {
  const std::unique_ptr<ISelGrafClinDialog> dlg = DMDialogs().SelGrafClin();
  dlg->NascondiBtnEdit(false);
  dlg->SetGrafico(name);
  dlg->SetModulo(module);
  if (!dlg->Execute()) return false;
  name = dlg->Nome();
  return true;
}

void TPageCartelle::BackgroundButtonClick(int which) {
  ds::DataSet* row = which == 2 ? static_cast<ds::DataSet*>(dmshared::IBTIPI_CART(m_dm)) : dmshared::IBModuliDef(m_dm);
  if (!row->active() || row->isEmpty()) return;
  // Values 0 and 2 share the field name GRAFICO but work on different datasets, chosen just above.
  const char* field = which == 1 ? "GRAFICO1" : "GRAFICO";
  QString name = row->fieldByName(field).asString().trimmed();
  const QString before = name;
  if (!ChooseChartBackground(name, row->fieldByName("MODULO").asInteger())) return;
  if (name == before) return;  // the same background: nothing changes, nothing reopens
  // A row already being edited or inserted stays in that state, so values typed in its other
  // columns are kept. For 0 and 1 the row is left unposted here.
  if (!row->isEditing()) row->edit();
  row->fieldByName(field).setAsString(name);
  if (which == 2) row->post();  // a folder kind's background is posted at once
  // The background dataset is closed, given the chosen name and opened again, so that its query
  // runs for the new name.
  ds::SqlDataSet* sfondo = dmshared::IBLocalSfondi1(m_dm);
  sfondo->close();
  sfondo->setParam(QStringLiteral("nome"), name);
  sfondo->open();
}

void TPageCartelle::DefAppend() {
  ds::DataSet* d = dmshared::IBModuliDef(m_dm);
  if (!d->active()) return;
  // Finishes the row in progress first. If the post throws, for instance from the beforePost
  // check, no new row is started.
  if (d->isEditing()) d->post();
  d->last();
  d->append();
  // Record numbers start at 1 and model rows at 0, so record 5 is row 4. The cursor lands on
  // MODULO because the module is what a new row needs first.
  cxGrid7->setCurrentIndex(ModelDef->index(d->recNo() - 1, ModelDef->columnOf("MODULO")));
}

// Works like DefAppend, but on whichever dataset the lower grid shows, and without moving the
// grid's cursor itself.
void TPageCartelle::TipiAppend() {
  ds::DataSet* d = secondSet();
  if (!d->active()) return;
  if (d->isEditing()) d->post();
  d->last();
  d->append();
}
