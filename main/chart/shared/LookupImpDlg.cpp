/*
 * Edits the drop-down values and the typical records of one mask element in an XML document, or
 * lets the user pick one record. The constructor copies the records into an in-memory table shown
 * by a grid and a property grid. Edits gather in the memo and the table, marked by isDirty and
 * isDirtyTipici, until salvaValori and salvaTipici write them to the document and raise isDirtyDB.
 * Values are written on a change of field or on OK, records on OK. m_loading keeps the dialog's
 * own filling of widgets and table from counting as edits.
 */
#include "LookupImpDlg.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "Prompter.h"
#include "PropertyGrid.h"

TLookupImpDlg::TLookupImpDlg(QWidget* parent, QDomDocument& doc, int idRecord)
    : QDialog(parent), FADoc(doc), FIdRecord(idRecord) {
  setObjectName(QStringLiteral("TLookupImpDlg"));
  setWindowTitle(QStringLiteral("Valori Campi"));
  resize(620, 420);
  // When the mask is not found, Campi stays empty and both save methods return early, so the
  // document is left untouched.
  FCurNode = chart::MaskButton(FADoc, FIdRecord);
  if (!FCurNode.isNull()) Campi = chart::TypicalFields(chart::MaskFields(FCurNode));

  auto* layout = new QVBoxLayout(this);
  PageControl = new QStackedWidget(this);
  layout->addWidget(PageControl, 1);

  // Page 0: the fields and the values of the one selected.
  auto* page0 = new QWidget;
  auto* h0 = new QHBoxLayout(page0);
  ListCampi = new QListWidget(page0);
  ListCampi->setObjectName(QStringLiteral("ListCampi"));
  ListCampi->addItems(Campi);
  MemoValori = new QPlainTextEdit(page0);
  MemoValori->setObjectName(QStringLiteral("MemoValori"));
  MemoValori->setToolTip(QStringLiteral("Un valore per riga"));
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QStringLiteral("Valori (uno per riga)"), page0));
  right->addWidget(MemoValori, 1);
  h0->addWidget(ListCampi);
  h0->addLayout(right, 1);
  PageControl->addWidget(page0);
  // SelezionaCampo may itself move the list's current row; the m_loading test keeps that move from
  // entering the method a second time.
  connect(ListCampi, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!m_loading) SelezionaCampo(row);
  });
  connect(MemoValori, &QPlainTextEdit::textChanged, this, [this] {
    if (!m_loading) isDirty = true;
  });

  // Page 1: the typical records.
  auto* page1 = new QWidget;
  auto* v1 = new QVBoxLayout(page1);
  Navigator = new QToolBar(page1);
  Navigator->setObjectName(QStringLiteral("DBNavigator1"));
  ActionNuovo = Navigator->addAction(QStringLiteral("Nuovo"));
  ActionNuovo->setObjectName(QStringLiteral("ActionNuovo"));
  ActionElimina = Navigator->addAction(QStringLiteral("Elimina"));
  ActionElimina->setObjectName(QStringLiteral("ActionElimina"));
  v1->addWidget(Navigator);
  kbmTipici = new ds::MemDataSet(this);
  kbmTipici->setObjectName(QStringLiteral("kbmTipici"));
  // Columns are named by position (C0, C1, ...) and the mask's label is only their caption, so
  // stored records are matched by a field's place in Campi. With the labels A and B, the text for
  // B is under C1; a change in the order of the labels would shift the values.
  kbmTipici->addField(QStringLiteral("N"), ds::FieldType::String, 50).setDisplayLabel(QStringLiteral("Identificativo"));
  for (int i = 0; i < Campi.size(); ++i) {
    ds::Field& f = Campi[i] == QLatin1String("Note")
                       ? kbmTipici->addField(QStringLiteral("C%1").arg(i), ds::FieldType::Memo)
                       : kbmTipici->addField(QStringLiteral("C%1").arg(i), ds::FieldType::String, 50);
    f.setDisplayLabel(Campi[i]);
  }
  kbmTipici->onNewRecord = [](ds::DataSet& d) { d.fieldByName(QStringLiteral("N")).setAsString(QStringLiteral("<Nome>")); };
  // Also runs for the rows copied in from the document; m_loading tells those from the user's.
  kbmTipici->afterPost = [this](ds::DataSet&) {
    if (!m_loading) isDirtyTipici = true;
  };
  // A deletion changes the set of records just as a post does, so it has to raise the same flag
  // for salvaTipici to run.
  kbmTipici->afterDelete = kbmTipici->afterPost;
  auto* split = new QSplitter(page1);
  GridTipici = new QTableView(split);
  GridTipici->setObjectName(QStringLiteral("cxGridTipici"));
  m_model = new ds::DataSetModel(kbmTipici, this);
  m_model->setColumns({QStringLiteral("N")});
  GridTipici->setModel(m_model);
  GridTipici->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridTipici->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridTipici->horizontalHeader()->setStretchLastSection(true);
  GridRecord = new ui::PropertyGrid(kbmTipici, split, QStringLiteral("cxDBVerticalGrid1"));
  GridRecord->addRow(QStringLiteral("N"), QStringLiteral("Identificativo"));
  for (int i = 0; i < Campi.size(); ++i) {
    const QString field = QStringLiteral("C%1").arg(i);
    ui::PropertyRowOptions o;
    // This test comes before the one for "Note", so even that field becomes a drop-down when it
    // has lookup values. The list stays editable: text outside it can still be typed.
    if (chart::HasLookup(FCurNode, Campi[i])) {
      for (const QString& value : chart::LookupValues(FCurNode, Campi[i])) o.items.append({value, value});
      o.editableList = true;
      GridRecord->addRow(field, Campi[i], ui::PropertyEditor::PickList, o);
    } else {
      GridRecord->addRow(field, Campi[i],
                         Campi[i] == QLatin1String("Note") ? ui::PropertyEditor::Memo : ui::PropertyEditor::Text, o);
    }
  }
  split->addWidget(GridTipici);
  split->addWidget(GridRecord);
  split->setStretchFactor(1, 1);
  v1->addWidget(split, 1);
  PageControl->addWidget(page1);
  // The pending text is brought into the record and posted while the table still stands on the old
  // row; only then does the table follow the grid. Moved first, the text would be committed with
  // the table on the wrong row.
  connect(GridTipici->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
    if (!cur.isValid() || m_loading) return;
    GridRecord->commitPending();
    try {
      if (kbmTipici->isEditing()) kbmTipici->post();
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
    }
    m_model->setCurrentRow(cur.row());
  });
  // The table is moved before accept because ChosenRecord reads the table's current row, not the
  // grid's selection.
  connect(GridTipici, &QTableView::doubleClicked, this, [this](const QModelIndex& ix) {
    if (!FReadonly || !ix.isValid()) return;
    m_model->setCurrentRow(ix.row());
    accept();
  });
  // The new row is posted at once, with the name set by onNewRecord, and then selected. recNo
  // counts from 1 and the grid's rows from 0, so record 3 is grid row 2.
  connect(ActionNuovo, &QAction::triggered, this, [this] {
    GridRecord->commitPending();
    if (kbmTipici->isEditing()) kbmTipici->post();
    kbmTipici->append();
    kbmTipici->post();
    GridTipici->selectRow(kbmTipici->recNo() - 1);
  });
  // An open edit is cancelled rather than posted, since its row is about to go.
  connect(ActionElimina, &QAction::triggered, this, [this] {
    if (kbmTipici->isEmpty()) return;
    if (kbmTipici->isEditing()) kbmTipici->cancel();
    kbmTipici->remove();
  });

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("BtnOk"));
  box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(box);

  // The typical records, then the first field's values.
  m_loading = true;
  kbmTipici->open();
  // Keys that match no column are passed over. A record without "N" keeps the "<Nome>" that
  // onNewRecord gave the appended row.
  for (const chart::TTypicalRecord& rec : chart::TypicalRecords(FCurNode)) {
    kbmTipici->append();
    for (auto it = rec.begin(); it != rec.end(); ++it)
      if (ds::Field* f = kbmTipici->findField(it.key())) f->setAsString(it.value());
    kbmTipici->post();
  }
  kbmTipici->first();
  m_loading = false;
  isDirtyTipici = false;
  if (!Campi.isEmpty()) {
    // m_loading is off again by now, so this selection runs through the currentRowChanged handler
    // and SelezionaCampo fills the memo.
    ListCampi->setCurrentRow(0);
  }
}

void TLookupImpDlg::SetPage(int page) { PageControl->setCurrentIndex(page == 1 ? 1 : 0); }
int TLookupImpDlg::Page() const { return PageControl->currentIndex(); }

// FReadonly is set by the caller after construction, so it can take effect only here. A change
// while the dialog is open has no effect until it is shown again.
void TLookupImpDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  Navigator->setVisible(!FReadonly);
  GridRecord->setEnabled(!FReadonly);
  if (!kbmTipici->isEmpty()) GridTipici->selectRow(kbmTipici->recNo() - 1);
}

// Writes the memo to the field named in FCurCampo, not to the list's current row, which may
// already be the next field. The name is held encoded and decoded again for the document call.
void TLookupImpDlg::salvaValori() {
  if (!isDirty || FCurNode.isNull() || FCurCampo.isEmpty()) return;
  chart::SetLookupValues(FCurNode, chart::DecodeFieldName(FCurCampo), chart::SplitLines(MemoValori->toPlainText()));
  isDirtyDB = true;
  isDirty = false;
}

void TLookupImpDlg::SelezionaCampo(int index) {
  if (index < 0 || index >= Campi.size()) return;
  // Must come before FCurCampo changes, or the old field's text would be stored under the new
  // field.
  salvaValori();
  FCurCampo = chart::EncodeFieldName(Campi[index]);
  m_loading = true;
  if (ListCampi->currentRow() != index) ListCampi->setCurrentRow(index);
  MemoValori->setPlainText(chart::LookupValues(FCurNode, Campi[index]).join(QLatin1Char('\n')));
  m_loading = false;
  isDirty = false;
}

// Hands over the whole list in table order, not just the changed rows. The walk moves the table's
// cursor, so the record number is kept and put back; 0 means there was no row to return to.
void TLookupImpDlg::salvaTipici() {
  if (!isDirtyTipici || FCurNode.isNull()) return;
  QList<chart::TTypicalRecord> records;
  m_loading = true;
  const int keep = kbmTipici->recNo();
  for (kbmTipici->first(); !kbmTipici->eof(); kbmTipici->next()) {
    chart::TTypicalRecord rec;
    for (int i = 0; i < kbmTipici->fieldCount(); ++i) rec.insert(kbmTipici->field(i).fieldName(), kbmTipici->field(i).asString());
    records << rec;
  }
  if (keep > 0) kbmTipici->setRecNo(keep);
  m_loading = false;
  chart::SetTypicalRecords(FCurNode, records);
  isDirtyTipici = false;
  isDirtyDB = true;
}

// Empty fields are left out, so a key missing from the result stands for an empty value.
chart::TTypicalRecord TLookupImpDlg::ChosenRecord() const {
  chart::TTypicalRecord rec;
  if (!kbmTipici->active() || kbmTipici->isEmpty()) return rec;
  for (int i = 0; i < kbmTipici->fieldCount(); ++i)
    if (!kbmTipici->field(i).asString().isEmpty()) rec.insert(kbmTipici->field(i).fieldName(), kbmTipici->field(i).asString());
  return rec;
}

// On OK in editable mode the order matters: the pending text goes into the record, the post raises
// isDirtyTipici through afterPost, and only then does salvaTipici look at that flag. A failed post
// is shown and keeps the dialog open. Cancel and read-only mode skip the saving and go straight to
// QDialog::done.
void TLookupImpDlg::done(int r) {
  if (r == QDialog::Accepted && !FReadonly) {
    if (Page() == 0) salvaValori();
    GridRecord->commitPending();
    try {
      if (kbmTipici->isEditing()) kbmTipici->post();
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
      return;
    }
    salvaTipici();
  }
  QDialog::done(r);
}

// The dialog works on a document parsed here, so the caller's text is not changed. FReadonly must
// be set before exec, as showEvent applies it; values is assigned on OK only and otherwise keeps
// its content.
bool ScegliRecordTipico(QWidget* parent, const QString& maskText, int idRecord, const QStringList& labels,
                        QStringList& values) {
  QDomDocument doc;
  if (!chart::ParseMasks(maskText, doc)) return false;
  TLookupImpDlg dlg(parent, doc, idRecord);
  dlg.FReadonly = true;
  dlg.SetPage(1);
  if (dlg.exec() != QDialog::Accepted) return false;
  values = chart::TypicalToRecord(labels, dlg.ChosenRecord());
  return true;
}
