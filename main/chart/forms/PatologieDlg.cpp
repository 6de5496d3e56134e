/*
 * Two modal dialogs over the pathology table, and the hooks that let the data module open them.
 * The first shows the table as a list beside a property grid built from the table's field
 * descriptions; both work on the same TPatologie object, so a structure change means building the
 * grid again. A second page edits the raw XML structure, and a menu imports or exports data and
 * structure through files. The other dialog picks treatment codes from a price list and hands them
 * back as one comma-joined string. Rows left in editing are posted or cancelled in `done`, the
 * common exit of the first dialog.
 */
#include "PatologieDlg.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "ConvenzioniANDlg.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "MemDataSet.h"
#include "Named.h"
#include "PropertyGrid.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "TableName.h"

namespace {

// The order is a contract: EseguiGestioneDati compares against these entries by index, from 0 to
// 7, to choose the operation. The wording counts too, since the prefix "Esporta" decides between a
// save and an open file dialog. Moving or renaming an entry means changing that method as well.
const char* const kEntries[] = {
    "Esporta tutti i record", "Esporta record selezionati", "Esporta Struttura e dati", "Esporta Struttura",
    "Importa record (sostituzione dati)", "Importa aggiungendo ai dati esistenti", "Importa struttura e dati",
    "Importa Struttura"};

}  // namespace

// Returns a reference to a function-local static, so assigning to the result replaces the chooser
// for the whole program. An empty string means that the user gave up.
std::function<QString(QWidget*, bool, const QString&)>& XmlFileChooser() {
  static std::function<QString(QWidget*, bool, const QString&)> choose = [](QWidget* parent, bool save,
                                                                            const QString& proposed) {
    if (save) {
      QFileDialog d(parent, QString(), proposed, QStringLiteral("*.xml"));
      d.setAcceptMode(QFileDialog::AcceptSave);
      // With the default suffix a name typed without extension gets one: "Dati" is returned as
      // "Dati.xml".
      d.setDefaultSuffix(QStringLiteral("xml"));
      d.selectFile(proposed);
      return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
    }
    return QFileDialog::getOpenFileName(parent, QString(), QString(), QStringLiteral("*.xml"));
  };
  return choose;
}

// Builds both pages, the shared button row and the menu, then the property grid, and connects the
// signals last. The pathologies object is held by reference and must outlive the dialog.
TImpPatologieEditDlg::TImpPatologieEditDlg(chart::TPatologie& pathologies, QWidget* parent)
    : QDialog(parent), m_p(pathologies) {
  setObjectName(QStringLiteral("ImpPatologieEditDlg"));
  setWindowTitle(QStringLiteral("Impostazioni Patologie"));
  // Must come before the grid model is made, because the column names are read from the table's
  // fields just below.
  m_p.EnsureLoaded();
  auto* layout = new QVBoxLayout(this);
  m_stack = new QStackedWidget(this);
  layout->addWidget(m_stack);

  // Page 0: the list, the record editor and the buttons.
  auto* page = new QWidget(m_stack);
  auto* pageBox = new QHBoxLayout(page);
  auto* left = new QVBoxLayout;
  m_model = new ds::DataSetModel(&m_p.table(), this);
  // The list shows the first two fields of the table, whatever their names; with a single field
  // the second column name is empty.
  m_model->setColumns({m_p.table().field(0).fieldName(),
                       m_p.table().fieldCount() > 1 ? m_p.table().field(1).fieldName() : QString()});
  cxGridPatologie = MakeChartGrid(page, "cxGridPatologie", m_model);
  cxGridPatologie->setSelectionMode(QAbstractItemView::ExtendedSelection);
  cxGridPatologie->setEditTriggers(QAbstractItemView::NoEditTriggers);
  BtnAppend = ui::NamedButton(page, "BtnAppend", QStringLiteral("+"), QStringLiteral("Aggiungi nuova patologia"));
  left->addWidget(cxGridPatologie);
  left->addWidget(BtnAppend, 0, Qt::AlignLeft);
  pageBox->addLayout(left, 1);
  m_editorHost = new QWidget(page);
  new QVBoxLayout(m_editorHost);
  m_editorHost->layout()->setContentsMargins(0, 0, 0, 0);
  pageBox->addWidget(m_editorHost, 2);
  auto* side = new QVBoxLayout;
  BtnAggiungi = ui::NamedButton(page, "BtnAggiungi", QStringLiteral("&Aggiungi"), QStringLiteral("Aggiungi nuova patologia"));
  BtnPrestazioni = ui::NamedButton(page, "BtnPrestazioni", QStringLiteral("Prestazioni"));
  // Without price lists there is nothing to choose codes from, so the button stays disabled.
  BtnPrestazioni->setEnabled(m_p.priceLists() != nullptr);
  BtnGestioneDati = ui::NamedButton(page, "BtnGestioneDati", QStringLiteral("Gestione Dati"), QStringLiteral("Importazione ed esportazione dati"));
  side->addWidget(BtnAggiungi);
  side->addWidget(BtnPrestazioni);
  side->addWidget(BtnGestioneDati);
  side->addStretch();
  pageBox->addLayout(side);
  m_stack->addWidget(page);

  // Page 1: the structure editor.
  auto* sPage = new QWidget(m_stack);
  auto* sBox = new QVBoxLayout(sPage);
  LabelAvviso = new QLabel(
      QStringLiteral("Modifiche solo per personale qualificato. Non alterare i primi campi da C0 a C5; per non "
                     "mostrare un campo non cancellarlo ma impostare l'attributo Visible=\"0\"."),
      sPage);
  LabelAvviso->setObjectName(QStringLiteral("LabelAvviso"));
  LabelAvviso->setWordWrap(true);
  MemoStruttura = new QPlainTextEdit(sPage);
  MemoStruttura->setObjectName(QStringLiteral("MemoStruttura"));
  sBox->addWidget(LabelAvviso);
  sBox->addWidget(MemoStruttura);
  m_stack->addWidget(sPage);

  auto* bottom = new QHBoxLayout;
  BtnStruttura = ui::NamedButton(this, "BtnStruttura", QStringLiteral("Struttura"), QStringLiteral("Modifica la struttura dati XMl del database patologie"));
  BtnStruttura->setCheckable(true);
  BtnSalvaXml = ui::NamedButton(this, "BtnSalvaXml", QStringLiteral("Salva XML"));
  // The button sits in the bottom row, outside the stacked pages, so switching page does not hide
  // it; `struttura` shows and hides it by hand.
  BtnSalvaXml->setVisible(false);
  BtnOk = ui::NamedButton(this, "BtnOk", QStringLiteral("Ok"));
  BtnOk->setDefault(true);
  BtnAnnulla = ui::NamedButton(this, "BtnAnnulla", QStringLiteral("Annulla"));
  bottom->addWidget(BtnStruttura);
  bottom->addWidget(BtnSalvaXml);
  bottom->addStretch();
  bottom->addWidget(BtnOk);
  bottom->addWidget(BtnAnnulla);
  layout->addLayout(bottom);

  MenuDati = new QMenu(this);
  MenuDati->setObjectName(QStringLiteral("MenuDati"));
  for (const char* e : kEntries) {
    const QString entry = QString::fromUtf8(e);
    // The lambda copies the caption, since `entry` ends with each turn of the loop while the
    // action lives as long as the menu.
    MenuDati->addAction(entry, this, [this, entry] { EseguiGestioneDati(entry); });
  }

  buildEditor();
  connect(BtnAppend, &QPushButton::clicked, this, [this] { aggiungi(); });
  connect(BtnAggiungi, &QPushButton::clicked, this, [this] { aggiungi(); });
  connect(BtnPrestazioni, &QPushButton::clicked, this, [this] { prestazioni(); });
  connect(BtnGestioneDati, &QPushButton::clicked, this, [this] { MenuDati->popup(QCursor::pos()); });
  connect(BtnStruttura, &QPushButton::toggled, this, [this](bool on) { struttura(on); });
  connect(BtnSalvaXml, &QPushButton::clicked, this, [this] { salvaXml(); });
  // Filling the memo from code also emits textChanged, which is why `struttura` disables the
  // button again after setting the text.
  connect(MemoStruttura, &QPlainTextEdit::textChanged, this, [this] { BtnSalvaXml->setEnabled(true); });
  connect(BtnOk, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(BtnAnnulla, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  resize(820, 480);
}

// Replaces the property grid with one row for each visible field, choosing the editor in this
// order: a lookup list, then "Memo", then "Bool", otherwise plain text. Called at construction and
// again after a structure change, when the old rows may name fields that no longer exist. Deleting
// the old grid also takes it out of the layout; on the first call the pointer is null and the
// delete does nothing.
void TImpPatologieEditDlg::buildEditor() {
  delete cxDBVerticalGrid1.data();
  cxDBVerticalGrid1 = new ui::PropertyGrid(&m_p.table(), m_editorHost);
  for (const chart::TPatologie::FieldInfo& f : m_p.fields()) {
    if (!f.visible) continue;
    const QString caption = f.label.isEmpty() ? f.name : f.label;
    if (!f.lookup.isEmpty()) {
      ui::PropertyRowOptions o;
      // A lookup field stores the position and shows the text: with the list {"No", "Si"} the
      // choice "Si" is stored as "1". Reordering a lookup therefore changes the meaning of values
      // already stored.
      for (int i = 0; i < f.lookup.size(); ++i) o.items.append({f.lookup[i], QString::number(i)});
      cxDBVerticalGrid1->addRow(f.name, caption, ui::PropertyEditor::PickList, o);
    } else if (f.tipo == QLatin1String("Memo")) {
      cxDBVerticalGrid1->addRow(f.name, caption, ui::PropertyEditor::Memo);
    } else if (f.tipo == QLatin1String("Bool")) {
      cxDBVerticalGrid1->addRow(f.name, caption, ui::PropertyEditor::Check);
    } else {
      cxDBVerticalGrid1->addRow(f.name, caption);
    }
  }
  m_editorHost->layout()->addWidget(cxDBVerticalGrid1);
}

// Turns the built dialog into a picker. It has to run after the constructor, since it only hides
// and disables widgets that already exist, and before the dialog is executed.
void TImpPatologieEditDlg::ImpostaSelezioneDiagnosi() {
  setWindowTitle(QStringLiteral("Seleziona Patologia"));
  BtnAppend->hide();
  cxGridPatologie->setSelectionMode(QAbstractItemView::SingleSelection);
  cxDBVerticalGrid1->setEnabled(false);
  for (QPushButton* b : {BtnAggiungi, BtnStruttura, BtnGestioneDati, BtnPrestazioni}) b->hide();
  // A double click on a row counts as "Ok", through `done` like the button.
  connect(cxGridPatologie, &QTableView::doubleClicked, this, [this] { done(QDialog::Accepted); });
}

// Builds on pick mode, so the editor is already disabled here; what remains is the record's data
// and the "Ok" button.
void TImpPatologieEditDlg::ImpostaInfo() {
  ImpostaSelezioneDiagnosi();
  cxGridPatologie->hide();
  BtnAnnulla->hide();
}

// Takes the first field of each selected row as its code; with no selection the list is empty.
QStringList TImpPatologieEditDlg::SelectedCodes() const {
  QStringList out;
  for (const QModelIndex& i : cxGridPatologie->selectionModel()->selectedRows())
    out << m_p.table().valueAt(i.row(), 0).toString();
  return out;
}

void TImpPatologieEditDlg::aggiungi() {
  ds::MemDataSet& t = m_p.table();
  // The row being edited is posted before a new one is appended, so its changes are kept.
  if (t.isEditing()) t.post();
  t.append();
  cxDBVerticalGrid1->setFocus();
}

// Adds the chosen codes to field C5 of the current pathology. It stops without changes when the
// choice is cancelled or empty, the table has no rows, or the structure has no C5.
void TImpPatologieEditDlg::prestazioni() {
  QString codes;
  if (!m_p.SelezionaPrestazioni(this, codes) || codes.isEmpty()) return;
  ds::MemDataSet& t = m_p.table();
  if (t.isEmpty()) return;
  ds::Field* c5 = t.findField(QStringLiteral("C5"));
  if (!c5) return;
  if (!t.isEditing()) t.edit();
  const QString now = c5->asString();
  // Codes are appended and duplicates are not filtered: "DEV1" plus "OTT2, OTT3" becomes "DEV1,
  // OTT2, OTT3". The row stays in editing, so `done` still posts or cancels the change.
  c5->setAsString(now.isEmpty() ? codes : now + ", " + codes);
}

// Runs one menu entry: posts the open row, asks for the file, then calls the matching operation on
// the pathologies. Each operation returns an error text, empty on success. A caption that matches
// no entry calls none of them.
void TImpPatologieEditDlg::EseguiGestioneDati(const QString& entry) {
  ds::MemDataSet& t = m_p.table();
  if (t.isEditing()) t.post();
  const bool save = entry.startsWith(QLatin1String("Esporta"));
  // Exports save the data before the file is asked for, so this step happens even if the file
  // choice is then cancelled.
  if (save) m_p.SalvaDati();
  const QString file = XmlFileChooser()(this, save, QStringLiteral("Patologie.xml"));
  if (file.isEmpty()) return;
  QString error;
  if (entry == QLatin1String(kEntries[0])) error = m_p.EsportaDatiSuFile(file);
  else if (entry == QLatin1String(kEntries[1])) error = m_p.EsportaSelezione(file, SelectedCodes());
  else if (entry == QLatin1String(kEntries[2])) error = m_p.EsportaDatieStruttura(file);
  else if (entry == QLatin1String(kEntries[3])) error = m_p.EsportaStruttura(file);
  else if (entry == QLatin1String(kEntries[4])) error = m_p.ImportaDatiDaFile(file);
  else if (entry == QLatin1String(kEntries[5])) error = m_p.ImpAggiungiDatiDaFile(file);
  else if (entry == QLatin1String(kEntries[6])) error = m_p.ImportaDatieStruttura(file);
  else if (entry == QLatin1String(kEntries[7])) error = m_p.ImportaStruttura(file);
  if (!error.isEmpty()) {
    ui::error(error);
    return;
  }
  // Only the two structure imports rebuild the editor. The prefix test is case-sensitive: it
  // matches entry 6, "Importa struttura e dati", but not entry 7, "Importa Struttura", which is
  // why that one is compared separately.
  if (entry.startsWith(QLatin1String("Importa struttura")) || entry == QLatin1String(kEntries[7])) buildEditor();
}

// Follows the toggle button: on loads the current structure into the memo and shows page 1, off
// returns to the list. Text not saved with "Salva XML" is dropped, because the next switch to on
// reloads the memo.
void TImpPatologieEditDlg::struttura(bool on) {
  if (on) {
    // The backup is taken once, at the first opening, so it remains the structure the dialog
    // started from even after several saves.
    if (!m_haveBackup) {
      m_backup = m_p.Struttura();
      m_haveBackup = true;
    }
    MemoStruttura->setPlainText(QString::fromUtf8(m_p.Struttura()));
    BtnSalvaXml->setVisible(true);
    BtnSalvaXml->setEnabled(false);
  } else {
    BtnSalvaXml->setVisible(false);
  }
  m_stack->setCurrentIndex(on ? 1 : 0);
}

// Hands the edited XML and the starting structure to the pathologies, then refreshes everything
// that depends on the field layout. A returned text is shown as a warning and the refresh goes on
// regardless.
void TImpPatologieEditDlg::salvaXml() {
  const QString warning = m_p.SalvaStruttura(MemoStruttura->toPlainText().toUtf8(), m_backup);
  if (!warning.isEmpty()) ui::warning(warning);
  // Model and columns are set again because the save may have changed the table's fields.
  m_model->setDataSet(&m_p.table());
  m_model->setColumns({m_p.table().field(0).fieldName(),
                       m_p.table().fieldCount() > 1 ? m_p.table().field(1).fieldName() : QString()});
  buildEditor();
  // Unchecking the button emits `toggled`, so `struttura(false)` runs and brings back the list
  // page.
  BtnStruttura->setChecked(false);
}

// Settles the row in editing before closing: "Ok" posts it, any other result cancels it. Escape
// and the window's close button also arrive here, since QDialog::reject calls `done`.
void TImpPatologieEditDlg::done(int r) {
  ds::MemDataSet& t = m_p.table();
  try {
    if (t.isEditing()) {
      if (r == QDialog::Accepted)
        t.post();
      else
        t.cancel();
    }
  } catch (const lm::Error& e) {
    ui::error(e.message());
    return;  // the row stays for a correction
  }
  QDialog::done(r);
}

// ---------------------------------------------------------------- code selection

TImpPatologieSelCodDlg::TImpPatologieSelCodDlg(ds::DataSet& priceLists, QWidget* parent)
    : QDialog(parent), m_lists(priceLists) {
  setObjectName(QStringLiteral("ImpPatologieSelCodDlg"));
  setWindowTitle(QStringLiteral("SelezionaPrestazioni"));
  auto* layout = new QVBoxLayout(this);
  auto* grids = new QHBoxLayout;
  if (!m_lists.active()) m_lists.open();
  m_listModel = new ds::DataSetModel(&m_lists, this);
  // The first field of the price-list dataset is the list's name; loadCodes reads the same field
  // as a table name.
  m_listModel->setColumns({m_lists.field(0).fieldName()});
  m_listModel->setColumnLabel(m_lists.field(0).fieldName(), QStringLiteral("Listino"));
  cxGridListini = MakeChartGrid(this, "cxGridListini", m_listModel);
  m_codes = std::make_unique<ds::SqlDataSet>();
  // The codes query shares the database of the price lists. If that dataset is not an SqlDataSet
  // no database is set, and loadCodes leaves the code list empty.
  if (auto* sql = qobject_cast<ds::SqlDataSet*>(&m_lists)) m_codes->setDatabase(sql->database());
  m_codeModel = new ds::DataSetModel(m_codes.get(), this);
  cxGridCodici = new QTableView(this);
  cxGridCodici->setObjectName(QStringLiteral("cxGridCodici"));
  cxGridCodici->setModel(m_codeModel);
  cxGridCodici->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGridCodici->setSelectionMode(QAbstractItemView::ExtendedSelection);
  cxGridCodici->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGridCodici->verticalHeader()->hide();
  // The view keeps its selection model for the dialog's life: the chosen codes follow it.
  connect(cxGridCodici->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { showChosen(); });
  grids->addWidget(cxGridListini, 1);
  grids->addWidget(cxGridCodici, 2);
  layout->addLayout(grids);
  LabelScelte = new QLabel(this);
  LabelScelte->setObjectName(QStringLiteral("LabelScelte"));
  LabelScelte->setWordWrap(true);
  LabelHint = new QLabel(QStringLiteral("E possibile inserire prestazioni con asterisco: esempio DEV*  significa tutte "
                                        "le prestaioni che iniziano con DEV"),
                         this);
  LabelHint->setObjectName(QStringLiteral("LabelHint"));
  layout->addWidget(LabelScelte);
  layout->addWidget(LabelHint);
  auto* bottom = new QHBoxLayout;
  auto* ok = ui::NamedButton(this, "BtnOk", QStringLiteral("Ok"));
  auto* cancel = ui::NamedButton(this, "BtnAnnulla", QStringLiteral("Annulla"));
  bottom->addStretch();
  bottom->addWidget(ok);
  bottom->addWidget(cancel);
  layout->addLayout(bottom);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_listModel, &ds::DataSetModel::currentRowChanged, this, [this] { loadCodes(); });
  loadCodes();
  resize(640, 420);
}

TImpPatologieSelCodDlg::~TImpPatologieSelCodDlg() {
  // The names dataset belongs to the data module: the dialog lets go of it.
  m_listModel->setDataSet(nullptr);
}

// Reads the codes of the current price list. It runs once at construction and then at each change
// of the current list. The list's name becomes part of the SQL because a table name cannot be a
// bound parameter; an empty result from the check stops the load.
void TImpPatologieSelCodDlg::loadCodes() {
  m_codes->close();
  if (m_lists.isEmpty() || !m_codes->database()) return;
  // The names come from the catalogue; still checked before they enter the statement.
  const QString list = db::CheckedTableName(m_lists.field(0).asString());
  if (list.isEmpty()) return;
  m_codes->setSelectSQL("Select Terapia,Descrizione, Tipo from " + list + " where progressivo = 0 order by terapia");
  try {
    m_codes->open();
    m_codes->fetchAll();  // main codes only: the whole list, so that every row can be chosen
  } catch (const lm::Error& e) {
    ui::error(e.message());
  }
  m_codeModel->setDataSet(m_codes.get());
  showChosen();
}

// Joins the selected codes in list order. Selected rows may come in the order they were clicked,
// so they are sorted by row first: clicking row 5 and then row 2 gives the code of row 2 first.
QString TImpPatologieSelCodDlg::Codes() const {
  QStringList out;
  if (!cxGridCodici->selectionModel()) return {};
  QModelIndexList rows = cxGridCodici->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& i : rows) out << m_codes->valueAt(i.row(), 0).toString().trimmed();
  return out.join(QStringLiteral(", "));
}

void TImpPatologieSelCodDlg::showChosen() { LabelScelte->setText(Codes()); }

// Fills two slots of the dialog table. Both dialogs live on the stack and run modally, so the
// references they receive need to last only for the call.
void RegisterPatologieDialogs() {
  DMDialogs().ImpPatologieEdit = [](chart::TPatologie& p, QWidget* parent, int mode) {
    TImpPatologieEditDlg d(p, parent);
    // Any mode other than Pick or Info leaves the full editing dialog.
    if (mode == int(chart::TPatologie::DlgMode::Pick)) d.ImpostaSelezioneDiagnosi();
    if (mode == int(chart::TPatologie::DlgMode::Info)) d.ImpostaInfo();
    return d.exec() == QDialog::Accepted;
  };
  DMDialogs().ImpPatologieSelCod = [](ds::DataSet& lists, QWidget* parent, QString& codes) {
    TImpPatologieSelCodDlg d(lists, parent);
    if (d.exec() != QDialog::Accepted) return false;
    // `codes` is written only after "Ok", so a cancelled choice leaves the caller's string as it
    // was.
    codes = d.Codes();
    return true;
  };
}
