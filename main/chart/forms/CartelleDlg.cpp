/*
 * Edits one folder record in a property grid that works directly on the caller's dataset. The
 * constructor builds the rows and connects the signals; showEvent then restores the saved layout,
 * hides rows that do not apply and loads the folder types. Choosing a module or type copies
 * defaults into the dataset at once, using the m_types list that FillTypes last loaded. Nothing is
 * final until the dialog closes: accept posts the record, reject cancels the pending edit.
 * RegisterFolderDialogs makes the dialog available through DMDialogs.
 */
#include "CartelleDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "DMCltCartelle.h"
#include "DMCltFields.h"
#include "DMDialogs.h"
#include "DMShared.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "SqlDataSet.h"
#include "TherapyForms.h"
#include "FbDatabase.h"
#include "ManualPages.h"
#include "PropertyGrid.h"
#include "Prompter.h"
#include "RecOp.h"
#include "UserRegistry.h"

namespace {

const char kLayoutKey[] = "\\software\\quor software\\lumetra\\DBView\\TCartelleDlg";
const QString kLayoutValue = QStringLiteral("cxDBVerticalGrid1");
const QString kGrid = QStringLiteral("cxDBVerticalGrid1");
const char* const kDepositRows[] = {"DEPOSITO_IMPORTO", "SALDOPARZIALE_DEP", "DEPOSITO_DATA"};

// The name under which the grid's calls address a row: GRAFICO becomes
// "cxDBVerticalGrid1GRAFICO1".
QString rowOf(const char* field) { return kGrid + QString::fromLatin1(field) + QLatin1Char('1'); }

// Both this and configTr can be null, so each query on the configuration database tests them first
// and falls back to an empty result.
db::Database* config() { return dmshared::ConfigDatabase(*DMClt); }
db::Transaction* configTr() { return dmshared::ConfigTransaction(*DMClt); }

}  // namespace

// Image numbers are not the state numbers: "2" gives 3 and "4" gives 6. Blanks around the value
// are ignored; an empty or unknown state gives -1, which the constructor shows as image 0.
int TCartelleDlg::StateImage(const QString& disattiva) {
  static const QHash<QString, int> images{{"0", 0}, {"1", 1}, {"2", 3}, {"3", 4}, {"4", 6}};
  return images.value(disattiva.trimmed(), -1);
}

TCartelleDlg::TCartelleDlg(ds::DataSet& folder, const QStringList& types, QWidget* parent)
    : QDialog(parent), m_folder(folder), m_fallbackTypes(types) {
  setObjectName(QStringLiteral("TCartelleDlg"));
  setWindowTitle(QStringLiteral("Dati cartella"));
  // Fixed at construction. ModuloScelto and CopyTypeDefaults use it to set the balance method and
  // COMPENSI_OP for new folders only, so an existing folder keeps its own.
  m_isNew = folder.state() == ds::State::Insert;
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  LabelNumero = new QLabel(QStringLiteral("Cartella n. ") + ColumnText(folder, "NUMERO_CARTELLA"), this);
  LabelNumero->setObjectName(QStringLiteral("LabelNumero"));
  ImageStato = new QLabel(this);
  ImageStato->setObjectName(QStringLiteral("ImageStato"));
  CheckChiusa = new QCheckBox(QStringLiteral("Cartella chiusa"), this);
  CheckChiusa->setObjectName(QStringLiteral("DISATTIVA"));
  m_wasClosed = ColumnText(folder, "DISATTIVA") == QLatin1String("1");
  CheckChiusa->setChecked(m_wasClosed);
  top->addWidget(LabelNumero);
  top->addStretch();
  top->addWidget(ImageStato);
  top->addWidget(CheckChiusa);
  layout->addLayout(top);

  cxDBVerticalGrid1 = new ui::PropertyGrid(&folder, this, kGrid);
  ui::PropertyGrid* g = cxDBVerticalGrid1;
  using K = ui::PropertyEditor;
  // A column missing from the dataset adds no row and returns nullptr, so callers must test the
  // result before using the editor or changing the row.
  auto row = [&](const char* field, const QString& caption, K kind, const QString& category,
                 ui::PropertyRowOptions o = {}) -> QWidget* {
    if (!folder.findField(QString::fromLatin1(field))) return nullptr;
    o.category = category;
    return g->addRow(QString::fromLatin1(field), caption, kind, o);
  };
  const QString det = QStringLiteral("Dettaglio"), cont = QStringLiteral("Contabili"), pred = QStringLiteral("Predefiniti");
  g->addCategory(det, QStringLiteral("Dettaglio cartella clinica"));
  row("DATA_APERTURA", QStringLiteral("Data apertura"), K::Date, det);
  {
    ui::PropertyRowOptions o;
    o.editableList = true;
    // qobject_cast passes a null through, so EditTipo is simply null when the dataset has no TIPO
    // column. The same holds for EditModulo.
    EditTipo = qobject_cast<QComboBox*>(row("TIPO", QStringLiteral("Tipo di cartella"), K::PickList, det, o));
  }
  row("STATO_CICLO", QStringLiteral("Stato Ciclo di cure"), K::Integer, det);
  row("NUMERO_PREV", QStringLiteral("Numero preventivo"), K::Text, det);
  row("NOTECARTELLA", QStringLiteral("Note sulla cartella"), K::Text, det);
  row("TAG", QStringLiteral("Tag di ricerca"), K::Text, det);
  {
    ui::PropertyRowOptions o;
    if (config() && configTr())
      for (const auto& [number, name] : chart::ModuleNames(*config(), *configTr())) o.items.append({name, number});
    EditModulo = qobject_cast<QComboBox*>(row("MODULO", QStringLiteral("Modulo"), K::PickList, det, o));
  }
  row("VIEW_ORDER", QStringLiteral("Ordine"), K::Integer, det);
  row("DATA_CHIUSURA", QStringLiteral("Data chiusura"), K::Date, det);
  row("ID_REPARTO", QStringLiteral("Reparto"), K::Text, det);
  g->addCategory(cont, QStringLiteral("Dati Contabili"));
  const std::pair<const char*, const char*> money[] = {
      {"PREVTOTSCONT", "Preventivo scontato"}, {"CUREMATURATE", "Cure maturate"},  {"ACCONTI", "Acconti"},
      {"SALDOPARZIALE", "Saldo parziale"},     {"DEPOSITO_IMPORTO", "Deposito"},   {"SALDOPARZIALE_DEP", "Saldo al netto del deposito"},
      {"DEPOSITO_DATA", "Data deposito"},      {"FATTURATO", "Fatturato"},         {"IMP_NONACCETTATE", "Non accettate"},
      {"IMP_ESCLUSE", "Escluse"}};
  for (const auto& [field, caption] : money) {
    // The QByteArray makes this a comparison of contents; two const char pointers would compare
    // addresses.
    const bool date = QByteArray(field) == "DEPOSITO_DATA";
    if (row(field, QString::fromUtf8(caption), date ? K::Date : K::Currency, cont)) g->setRowReadOnly(rowOf(field), true);
  }
  g->addCategory(pred, QStringLiteral("Predefiniti"));
  {
    ui::PropertyRowOptions o;
    o.ellipsis = true;
    // The text itself is read-only, so the button has to keep working on a read-only row: it is
    // the way to SfondoGrafico, which changes the value.
    o.ellipsisOnReadOnly = true;
    if (row("GRAFICO", QStringLiteral("Sfondo grafico"), K::Text, pred, o)) g->setRowReadOnly(rowOf("GRAFICO"), true);
  }
  row("PREZZIARIO", QStringLiteral("Prezzario applicato"), K::Text, pred);
  {
    ui::PropertyRowOptions o;
    o.items = {{QStringLiteral("Calcola il saldo rispetto alle prestazioni effettuate"), QStringLiteral("0")},
               {QStringLiteral("Calcola il saldo rispetto alle scadenze di pagamento"), QStringLiteral("1")}};
    row("CLIN_SCAD", QStringLiteral("Metodo di calcolo del saldo"), K::PickList, pred, o);
  }
  row("MOD_SCONTO", QStringLiteral("Modalità di sconto"), K::Text, pred);
  {
    ui::PropertyRowOptions o;
    o.items = SiglaLookupItems(dmshared::IBDSOperatori(*DMClt));
    o.editableList = true;
    row("DOTTORE", QStringLiteral("Operatore"), K::PickList, pred, o);
  }
  row("INTESTAZIONE", QStringLiteral("Intestazione fatture"), K::Text, pred);
  row("CONVENZIONATO", QStringLiteral("Convenzione"), K::Text, pred);
  row("CONTROLLO_GEST", QStringLiteral("Controllo di gestione"), K::Text, pred);
  row("COMPENSI_OP", QStringLiteral("Compenso Operatore al pagamento Cliente"), K::Check, pred);
  layout->addWidget(g);

  auto* buttons = new QHBoxLayout;
  BtnHelp = new QPushButton(QStringLiteral("?"), this);
  BtnHelp->setObjectName(QStringLiteral("BtnHelp"));
  BtnOk = new QPushButton(QStringLiteral("&OK"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setDefault(true);
  BtnCancel = new QPushButton(QStringLiteral("&Annulla"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  buttons->addWidget(BtnHelp);
  buttons->addStretch();
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  layout->addLayout(buttons);
  connect(BtnHelp, &QPushButton::clicked, this, [] { OpenManualPage(3); });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(g, &ui::PropertyGrid::ellipsisClicked, this, [this](const QString& name) {
    if (name.compare(rowOf("GRAFICO"), Qt::CaseInsensitive) == 0) SfondoGrafico();
  });
  // activated fires only on a choice by the user, not when code sets the index, so FillTypes can
  // reselect an entry without running these handlers again.
  if (EditModulo) connect(EditModulo, &QComboBox::activated, this, [this] { ModuloScelto(); });
  if (EditTipo) connect(EditTipo, &QComboBox::activated, this, [this] { TipoScelto(); });
  QTreeWidget* tree = g->tree();
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint& at) {
    QMenu m(this);
    m.addAction(QStringLiteral("Personalizza"), this, &TCartelleDlg::Personalizza);
    // A scroll area reports the position relative to its viewport, so the viewport does the
    // mapping; mapping from the tree itself would shift the menu by the header and frame.
    m.exec(tree->viewport()->mapToGlobal(at));
  });
  const int image = StateImage(ColumnText(folder, "DISATTIVA"));
  ImageStato->setProperty("ImageIndex", image < 0 ? 0 : image);
  if (QWidget* d = g->editor(rowOf("DATA_APERTURA"))) d->setFocus();
  // Room for the captions and the values of every row (the grid alone would open a
  // few rows high and scrolled sideways).
  resize(560, 680);
}

TCartelleDlg::~TCartelleDlg() = default;

int TCartelleDlg::module() const { return ColumnText(m_folder, "MODULO").toInt(); }

// Rebuilds the type list for the folder's current module. The caller's fallback names serve only
// when there is no connected configuration database; a connected one without types for the module
// leaves the list empty.
void TCartelleDlg::FillTypes() {
  if (!EditTipo) return;
  m_types = config() && configTr() ? chart::FolderTypesOfModule(*config(), *configTr(), module()) : QList<chart::TFolderType>();
  // Keeps clearing and refilling the box from being signalled as a change of the value.
  const QSignalBlocker block(EditTipo);
  // Taken from the dataset, because clear() also empties the box.
  const QString current = ColumnText(m_folder, "TIPO");
  EditTipo->clear();
  if (m_types.isEmpty() && !(config() && config()->connected()))
    for (const QString& t : m_fallbackTypes) EditTipo->addItem(t.left(20), t.left(20));
  // Cut to 20 characters just as CopyTypeDefaults cuts the stored TIPO, so findText can match a
  // long description.
  for (const chart::TFolderType& t : m_types) EditTipo->addItem(t.descrizione.left(20), t.descrizione.left(20));
  EditTipo->setCurrentIndex(EditTipo->findText(current));
  // A type that is not in the list is shown as free text instead of leaving the box blank.
  if (EditTipo->currentIndex() < 0) EditTipo->setEditText(current);
}

void TCartelleDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  m_loading = true;
  settings::UserRegistry r;
  // Restored before the visibility rules below, so those have the last word over the saved layout.
  if (r.OpenKeyReadOnly(QString::fromLatin1(kLayoutKey)) && r.ValueExists(kLayoutValue))
    cxDBVerticalGrid1->restoreLayout(r.ReadBinaryData(kLayoutValue));
  const ds::Field* deposit = m_folder.findField(QStringLiteral("DEPOSITO_IMPORTO"));
  // A null deposit counts like a zero one: both hide the amount, its date and the balance net of
  // it.
  const bool hasDeposit = deposit && !deposit->isNull() && !deposit->asCurrency().isZero();
  for (const char* f : kDepositRows) cxDBVerticalGrid1->setRowVisible(rowOf(f), hasDeposit);
  FillTypes();
  const bool departments = dmshared::OPAv(*DMClt) && FieldText(dmshared::IBIMP_CLIN(*DMClt), "MOD_REPARTO") == QLatin1String("1");
  cxDBVerticalGrid1->setRowVisible(rowOf("ID_REPARTO"), departments);
  m_loading = false;
}

// An empty graphic or price list in the type leaves the folder's value alone. COMPENSI_OP differs:
// on a new folder it is always written, and an empty setting becomes null.
void TCartelleDlg::CopyTypeDefaults(const chart::TFolderType& t) {
  // The dataset must be in an editing state before a column is set; an insert already is and must
  // not be started again.
  if (!m_folder.isEditing()) m_folder.edit();
  SetColumn(m_folder, "TIPO", t.descrizione.left(20));
  if (!t.grafico.isEmpty()) SetColumn(m_folder, "GRAFICO", t.grafico);
  if (!t.prezziario.isEmpty()) SetColumn(m_folder, "PREZZIARIO", t.prezziario);
  if (m_isNew && m_folder.findField(QStringLiteral("COMPENSI_OP")))
    SetColumn(m_folder, "COMPENSI_OP", t.compensiOp.isEmpty() ? QVariant() : QVariant(t.compensiOp.toInt()));
}

// Relies on the grid having stored the chosen module already, since module() reads the dataset
// column and not the box. A new folder also gets its balance method here: "1" for module 2, "0"
// for the others.
void TCartelleDlg::ModuloScelto() {
  if (m_isNew) {
    if (!m_folder.isEditing()) m_folder.edit();
    SetColumn(m_folder, "CLIN_SCAD", module() == 2 ? QStringLiteral("1") : QStringLiteral("0"));
  }
  FillTypes();
  if (!m_types.isEmpty()) {
    CopyTypeDefaults(m_types.first());
    // The first call loaded the new module's types; this second one selects in the box the TIPO
    // that CopyTypeDefaults has just written.
    FillTypes();
  }
}

void TCartelleDlg::TipoScelto() {
  // No null test on EditTipo is needed, because the slot is connected only when the editor exists.
  // A text that matches no loaded type changes nothing.
  if (const auto t = chart::FolderTypeByDescription(m_types, EditTipo->currentText())) CopyTypeDefaults(*t);
}

// Opens the picture chooser on a starting image worked out from the folder's own graphic, the
// module's definitions and a default column chosen by module, sex and age. The age counts only
// when its dataset is active and the field is not null; otherwise 0 is passed with known set to
// false.
void TCartelleDlg::SfondoGrafico() {
  ds::DataSet* an = dmshared::IBAn(*DMClt);
  const ds::Field* eta = an && an->active() ? an->findField(QStringLiteral("ETA")) : nullptr;
  const bool known = eta && !eta->isNull();
  const QString column = QString::fromLatin1(
      folders::DefaultBackgroundColumn(module(), an ? FieldText(an, "SESSO") : QString(), known ? eta->asInteger() : 0, known));
  // The module definition is looked up by the folder's module, whatever row the list stands on.
  const chart::TModuleGraphics defs =
      config() && configTr() ? chart::ModuleGraphics(*config(), *configTr(), module()) : chart::TModuleGraphics{};
  const QString own = ColumnText(m_folder, "GRAFICO");
  const chart::TFolderGraphicStart start = chart::FolderGraphicStart(own, column, defs);
  auto dlg = DMDialogs().SelGrafClin();
  dlg->NascondiBtnEdit(false);
  dlg->SetModulo(module());
  dlg->SetGrafico(start.start);
  // Leaves before any edit() call, so a cancelled choice does not put the dataset into editing.
  if (!dlg->Execute()) return;
  // Three outcomes: no value leaves the column as it is, an empty one stores null, and any other
  // text is stored.
  if (const auto grafico = chart::FolderGraphicAfterChoice(dlg->Nome(), own, defs.value(start.column))) {
    if (!m_folder.isEditing()) m_folder.edit();
    SetColumn(m_folder, "GRAFICO", grafico->isEmpty() ? QVariant() : QVariant(*grafico));
  }
}

void TCartelleDlg::Personalizza() { cxDBVerticalGrid1->customize(); }

void TCartelleDlg::accept() {
  try {
    // Brings a value still being typed in an open editor into the dataset; it has to come before
    // the post, or that value would be missing from the saved record.
    cxDBVerticalGrid1->commitPending();
    // Other states of the folder ("2" in acceptance ...) stay unless the box was changed.
    if (CheckChiusa->isChecked() != m_wasClosed) {
      if (!m_folder.isEditing()) m_folder.edit();
      SetColumn(m_folder, "DISATTIVA", CheckChiusa->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    if (m_folder.isEditing()) m_folder.post();
  } catch (const ds::Abort&) {
    // An Abort keeps the dialog open without a message; other failures below show their text
    // first. Either way the base accept is not reached, so the user can correct the data and try
    // again.
    return;
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return;
  }
  // Reached only once the post has succeeded, so a failed or cancelled dialog does not save the
  // grid layout.
  settings::UserRegistry r;
  if (r.OpenKey(QString::fromLatin1(kLayoutKey), true)) r.WriteBinaryData(kLayoutValue, cxDBVerticalGrid1->layout());
  QDialog::accept();
}

// Drops every pending change, including defaults copied from a module or type. Escape and the
// window's close button also end up here in a QDialog, so they discard in the same way.
void TCartelleDlg::reject() {
  if (m_folder.isEditing()) m_folder.cancel();
  QDialog::reject();
}

// Has to run before anything calls DMDialogs().Cartelle. The dialog lives only for the call and
// works on the caller's dataset, and the result is true only when accept completed.
void RegisterFolderDialogs() {
  DMDialogs().Cartelle = [](ds::DataSet& folder, const QStringList& types) {
    TCartelleDlg dlg(folder, types);
    return dlg.exec() == QDialog::Accepted;
  };
}
