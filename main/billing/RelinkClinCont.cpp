/*
 * Moves chart rows between a payment or an invoice and a list of unlinked rows, on two tabs built
 * by one loop. CreaDataset loads six in-memory tables; a drag then runs from eventFilter through
 * Drop to Collega, ScollegaPrestazione or ScollegaDocumento. These three move rows with Sposta,
 * which marks them Dirty, and refresh the detail grid with FiltraDettaglio. Conferma collects the
 * Dirty rows of both pages and hands them over in one call. CodClie and NCart must be set before
 * CreaDataset, because the read and the later writes use them as the key.
 */
#include "RelinkClinCont.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DataSetModel.h"
#include "FormSaver.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "money/RelinkStatements.h"

namespace {

const QString formName = QStringLiteral("RelinkClinContFrm");
// The data under this type is the object name of the grid where the drag began; eventFilter turns
// it back into a widget with findChild, so the grid names must stay unique within the window.
const char* const mimeType = "application/x-lumetra-relink";

// Blank counts as code 0, so "" gives "Inclusa" and "2" gives "Non Accettata". A number outside 0
// to 4, or text that is no number, comes back unchanged, so an unknown code stays visible.
QString statoText(const QString& s) {
  static const char* const names[] = {"Inclusa", "Esclusa", "Non Accettata", "Esclusa e non Accettata", "Esclusa e non Visibile"};
  bool ok = false;
  const int i = s.trimmed().isEmpty() ? 0 : s.trimmed().toInt(&ok);
  if (s.trimmed().isEmpty()) return QString::fromLatin1(names[0]);
  return ok && i >= 0 && i <= 4 ? QString::fromLatin1(names[i]) : s;
}

// Changes only the painted text; the model keeps the raw code.
class StatoDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QString displayText(const QVariant& v, const QLocale&) const override { return statoText(v.toString()); }
};

// The chart rows of one payment (invoice): IDPAG equal to the master row's AUTOID.
class DetailFilter : public QSortFilterProxyModel {
public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  // Column of the source model, not of the view, that holds the link; the constructor sets it to
  // match the column list given to clinModel.
  int keyColumn = 0;
  QVariant key;
  // Filtering reruns on each call, even for an equal key, so callers also use it to refresh the
  // detail grid after rows have moved.
  void setKey(const QVariant& k) {
    key = k;
    invalidateFilter();
  }

protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    // An invalid key would convert to 0 and could match rows without a link, so it is refused
    // first and the grid shows nothing.
    if (!key.isValid()) return false;
    return sourceModel()->index(row, keyColumn, parent).data(Qt::EditRole).toInt() == key.toInt();
  }
};

// The rows of one list, by field position, into t: unordered and without signals
// while filling (a posted row is otherwise re-placed and shown one by one), then
// ordered once and shown with one reset. Dirty stays null: nothing moved yet.
void fill(ds::MemDataSet& t, const QList<QVariantList>& rows) {
  // Saved before the index is cleared below, since the same order is put back once the rows are
  // in.
  const QString order = t.indexFieldNames();
  t.disableControls();
  try {
    t.emptyTable();
    if (!order.isEmpty()) t.setIndexFieldNames(QString());
    const int n = t.fieldCount();
    for (const QVariantList& r : rows) {
      t.append();
      // Stops at the shorter of the row and the field list: nine values put into a ten-field
      // clinTable fill DATAFATTO to STATO and leave Dirty unset.
      for (int i = 0; i < r.size() && i < n; ++i) t.field(i).setValue(r[i]);
      t.post();
    }
    if (!order.isEmpty()) t.setIndexFieldNames(order);
    t.first();
  } catch (...) {
    // Balances disableControls on the failure path too; otherwise the grids on this table would
    // stay frozen after the error is passed on.
    t.enableControls();
    throw;
  }
  t.enableControls();
}

// The field order is a contract with fill, which assigns by position: a row must arrive as date,
// number, amount, AUTOID.
ds::MemDataSet* moneyTable(QObject* parent, const char* name) {
  auto* t = new ds::MemDataSet(parent);
  t->setObjectName(QString::fromLatin1(name));
  t->addField(QStringLiteral("Data"), ds::FieldType::Date);
  t->addField(QStringLiteral("Numero"), ds::FieldType::String, 20);
  t->addField(QStringLiteral("Importo"), ds::FieldType::Currency);
  t->addField(QStringLiteral("AUTOID"), ds::FieldType::Integer);
  t->open();
  return t;
}

// The two tables of a page differ only in name, so Sposta can copy a row between them by position.
// Only the date field's name varies between payments and invoices, and its position stays the
// same. Insert a field in the middle and the lists passed to fill must change with it.
ds::MemDataSet* clinTable(QObject* parent, const char* name, const QString& dateField) {
  auto* t = new ds::MemDataSet(parent);
  t->setObjectName(QString::fromLatin1(name));
  t->addField(QStringLiteral("DATAFATTO"), ds::FieldType::Date);
  t->addField(QStringLiteral("TERAPIA"), ds::FieldType::String, 20);
  t->addField(QStringLiteral("IDPAG"), ds::FieldType::Integer);
  t->addField(QStringLiteral("PREZZOSC"), ds::FieldType::Currency);
  t->addField(QStringLiteral("AUTOID"), ds::FieldType::Integer);
  t->addField(QStringLiteral("DOTTORE"), ds::FieldType::String, 10);
  t->addField(QStringLiteral("FATTO"), ds::FieldType::String, 1);
  t->addField(dateField, ds::FieldType::Date);
  t->addField(QStringLiteral("STATO"), ds::FieldType::String, 1);
  t->addField(QStringLiteral("Dirty"), ds::FieldType::Boolean);
  t->open();
  return t;
}

// When a proxy is given as shown, the grid displays that instead of the model, and its row numbers
// are then proxy rows. Editing is off because links change only through drops.
QTableView* makeGrid(QWidget* parent, const char* name, ds::DataSetModel* model, QAbstractItemModel* shown = nullptr) {
  auto* g = new QTableView(parent);
  g->setObjectName(QString::fromLatin1(name));
  g->setModel(shown ? shown : model);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
  g->setAcceptDrops(true);
  g->viewport()->setAcceptDrops(true);
  return g;
}

// The order of cols fixes the column numbers that the constructor uses for the hidden IDPAG
// column, the detail filter and the STATO delegate.
ds::DataSetModel* clinModel(QObject* parent, ds::MemDataSet* t, const QStringList& cols, const QString& dateField,
                            const QString& dateCaption) {
  auto* m = new ds::DataSetModel(t, parent);
  m->setColumns(cols);
  m->setColumnLabel(QStringLiteral("TERAPIA"), QStringLiteral("Prest."));
  m->setColumnLabel(QStringLiteral("DATAFATTO"), QStringLiteral("Fatta il"));
  m->setColumnLabel(QStringLiteral("DOTTORE"), QStringLiteral("Op."));
  m->setColumnLabel(QStringLiteral("PREZZOSC"), QStringLiteral("Prezzo"));
  m->setColumnLabel(QStringLiteral("FATTO"), QStringLiteral("Fatta"));
  m->setColumnLabel(QStringLiteral("STATO"), QStringLiteral("Stato"));
  m->setColumnLabel(dateField, dateCaption);
  return m;
}

}  // namespace

TRelinkClinContFrm::TRelinkClinContFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(formName);
  setWindowTitle(QStringLiteral("Associazione Clinica/Contabilità"));
  MemPag = moneyTable(this, "MemPag");
  MemFatt = moneyTable(this, "MemFatt");
  kbmClinPag = clinTable(this, "kbmClinPag", QStringLiteral("DATA_PAGATO"));
  kbmClinNoPag = clinTable(this, "kbmClinNoPag", QStringLiteral("DATA_PAGATO"));
  kbmClinFatt = clinTable(this, "kbmClinFatt", QStringLiteral("DATA_FATT"));
  kbmClinNoFatt = clinTable(this, "kbmClinNoFatt", QStringLiteral("DATA_FATT"));
  // Keeps the rows of one payment or invoice together in the linked tables. The unlinked tables
  // get no index, so fill skips its reordering for them.
  kbmClinPag->setIndexFieldNames(QStringLiteral("IDPAG"));
  kbmClinFatt->setIndexFieldNames(QStringLiteral("IDPAG"));

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  struct Spec {
    const char* caption;
    const char* masterCaption;
    const char* noCaption;
    ds::MemDataSet *master, *linked, *unlinked;
    const char *gm, *gd, *gn;
    QString dateField, dateCaption, numeroCaption;
  };
  // Index 0 is payments and 1 is invoices everywhere in this class, including the two move lists
  // that Conferma passes on, so the order of these entries matters.
  const Spec specs[2] = {
      {"Pagamenti", "Pagamenti e prestazioni associate", "Prestazioni non associate a pagamenti", MemPag, kbmClinPag, kbmClinNoPag,
       "cxGridPag", "cxGridPagDet", "cxGridNoPag", QStringLiteral("DATA_PAGATO"), QStringLiteral("Pagata il"),
       QStringLiteral("Rif. Ft. Num.")},
      {"Fatture", "Fatture e prestazioni associate", "Prestazioni non associate a fatture", MemFatt, kbmClinFatt, kbmClinNoFatt,
       "cxGridFatt", "cxGridFattDet", "cxGridNoFatt", QStringLiteral("DATA_FATT"), QStringLiteral("Data Fatt."),
       QStringLiteral("Fattura")}};
  for (int p = 0; p < 2; ++p) {
    const Spec& s = specs[p];
    Page& pg = m_pages[p];
    pg.master = s.master;
    pg.linked = s.linked;
    pg.unlinked = s.unlinked;
    pg.dateField = s.dateField;
    auto* tab = new QWidget(PageControl1);
    pg.modelMaster = new ds::DataSetModel(s.master, this);
    // Invoices do not show AUTOID, yet it can still be used as the link key because it is read
    // from the dataset and not from a grid column.
    pg.modelMaster->setColumns(p == 0 ? QStringList{"Data", "Numero", "Importo", "AUTOID"} : QStringList{"Data", "Numero", "Importo"});
    pg.modelMaster->setColumnLabel(QStringLiteral("Numero"), s.numeroCaption);
    pg.modelDet = clinModel(this, s.linked, {"TERAPIA", "DATAFATTO", "DOTTORE", "PREZZOSC", s.dateField, "IDPAG"}, s.dateField,
                            s.dateCaption);
    pg.modelNo = clinModel(this, s.unlinked, {"TERAPIA", "DATAFATTO", "DOTTORE", "FATTO", "STATO", "PREZZOSC"}, s.dateField,
                           s.dateCaption);
    auto* det = new DetailFilter(this);
    det->setSourceModel(pg.modelDet);
    // Position of IDPAG in the column list of modelDet above; both must change together.
    det->keyColumn = 5;
    pg.detail = det;
    pg.gridMaster = makeGrid(tab, s.gm, pg.modelMaster);
    pg.gridDet = makeGrid(tab, s.gd, pg.modelDet, det);
    // Hidden from the user but kept in the model, because the filter reads the link from it.
    pg.gridDet->hideColumn(5);
    pg.gridNo = makeGrid(tab, s.gn, pg.modelNo);
    // Several unlinked rows can be dropped on one payment or invoice in a single drag.
    pg.gridNo->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Column 4 is STATO in the list given to modelNo. The grid is the delegate's parent because a
    // view does not take ownership of its delegates.
    pg.gridNo->setItemDelegateForColumn(4, new StatoDelegate(pg.gridNo));
    for (QTableView* g : {pg.gridMaster, pg.gridDet, pg.gridNo}) {
      g->viewport()->installEventFilter(this);
      // Mouse and drag events arrive at the viewport, so the filter sits there, and this property
      // leads eventFilter back to the grid it belongs to.
      g->viewport()->setProperty("grid", QVariant::fromValue<QObject*>(g));
    }
    // Must come after makeGrid, since setModel gives the view a new selection model. The page
    // number is captured by value because the loop variable is gone when the signal fires.
    connect(pg.gridMaster->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this, p] { FiltraDettaglio(p); });
    auto* left = new QWidget(tab);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(new QLabel(QString::fromUtf8(s.masterCaption), left));
    ll->addWidget(pg.gridMaster, 1);
    ll->addWidget(pg.gridDet, 1);
    auto* right = new QWidget(tab);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(new QLabel(QString::fromUtf8(s.noCaption), right));
    rl->addWidget(pg.gridNo, 1);
    auto* split = new QSplitter(Qt::Horizontal, tab);
    split->setObjectName(p == 0 ? QStringLiteral("SplitterPag") : QStringLiteral("SplitterFatt"));
    split->addWidget(left);
    split->addWidget(right);
    auto* tl = new QVBoxLayout(tab);
    tl->addWidget(split);
    PageControl1->addTab(tab, QString::fromLatin1(s.caption));
  }
  cxGridPag = m_pages[0].gridMaster;
  cxGridPagDet = m_pages[0].gridDet;
  cxGridNoPag = m_pages[0].gridNo;
  cxGridFatt = m_pages[1].gridMaster;
  cxGridFattDet = m_pages[1].gridDet;
  cxGridNoFatt = m_pages[1].gridNo;

  BtnOk = new QPushButton(QStringLiteral("Ok"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnAnnulla = new QPushButton(QStringLiteral("Anulla"), this);
  BtnAnnulla->setObjectName(QStringLiteral("BtnAnnulla"));
  BtnAnnulla->setToolTip(QStringLiteral("Esci senza salvare"));
  BtnDisassocia = new QPushButton(QStringLiteral("Dissasocia Tutto"), this);
  BtnDisassocia->setObjectName(QStringLiteral("BtnDisassocia"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnDisassocia);
  buttons->addStretch(1);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnAnnulla);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PageControl1, 1);
  lay->addLayout(buttons);
  // Connected to Conferma and not to accept, because the window must stay open when saving fails;
  // Conferma closes it itself.
  connect(BtnOk, &QPushButton::clicked, this, &TRelinkClinContFrm::Conferma);
  connect(BtnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnDisassocia, &QPushButton::clicked, this, &TRelinkClinContFrm::DisassociaTutto);
  resize(900, 560);
}

TRelinkClinContFrm::~TRelinkClinContFrm() {
  // When loading fails, ApriRelinkClinCont destroys the form before it is shown, and this test
  // then skips the save.
  if (m_shown) ui::SaveFormPlacement(this, formName);
}

void TRelinkClinContFrm::showEvent(QShowEvent* e) {
  // Only the first show restores the placement, so hiding and showing the window again keeps where
  // the user put it.
  if (!m_shown) ui::RestoreFormPlacement(this, formName);
  m_shown = true;
  QDialog::showEvent(e);
}

// Disables the two buttons that write to the database. Rows can still be dragged, but those moves
// stay in memory and are lost when the window closes.
void TRelinkClinContFrm::SetReadOnly(bool readOnly) {
  BtnOk->setEnabled(!readOnly);
  BtnDisassocia->setEnabled(!readOnly);
}

void TRelinkClinContFrm::CreaDataset(db::Database& database) {
  // Only the address is kept, so the database must outlive the form. Conferma and DisassociaTutto
  // do nothing until this is set.
  m_db = &database;
  const money::TRelinkLists l = money::LeggiRelink(database, CodClie, NCart);
  fill(*MemPag, l.pag);
  fill(*MemFatt, l.fatt);
  fill(*kbmClinPag, l.clinPag);
  fill(*kbmClinNoPag, l.clinNoPag);
  fill(*kbmClinFatt, l.clinFatt);
  fill(*kbmClinNoFatt, l.clinNoFatt);
  for (int p = 0; p < 2; ++p) {
    if (m_pages[p].master->recordCount() > 0) m_pages[p].gridMaster->selectRow(0);
    // Called directly because an empty master list sends no row change; the detail filter then
    // gets an invalid key and shows no rows.
    FiltraDettaglio(p);
  }
}

void TRelinkClinContFrm::FiltraDettaglio(int page) {
  Page& pg = m_pages[page];
  const QModelIndex cur = pg.gridMaster->currentIndex();
  // The cast holds because the constructor stores a DetailFilter in every page's detail.
  auto* det = static_cast<DetailFilter*>(pg.detail);
  if (!cur.isValid()) {
    det->setKey(QVariant());
    return;
  }
  // The dataset has its own current row, separate from the grid's. It must be moved first, or
  // AUTOID below would be read from another payment or invoice.
  pg.modelMaster->setCurrentRow(cur.row());
  det->setKey(pg.master->fieldByName(QStringLiteral("AUTOID")).value());
}

// Appends a copy of the current row of from to to with the given link, Dirty, and
// deletes it from from.
void TRelinkClinContFrm::Sposta(ds::MemDataSet& from, ds::MemDataSet& to, int id, const QVariant& date, const QString& dateField) {
  // Works on the current row of from, so callers must position it first, with locate. Both tables
  // must belong to the same page, as the copy goes by field position.
  QVariantList values;
  for (int i = 0; i < from.fieldCount(); ++i) values << from.field(i).value();
  to.append();
  for (int i = 0; i < to.fieldCount(); ++i) to.field(i).setValue(values.value(i));
  // An id of 0 means unlink: 12 links the row to AUTOID 12, while 0 leaves IDPAG null.
  if (id > 0) to.fieldByName(QStringLiteral("IDPAG")).setValue(id);
  else to.fieldByName(QStringLiteral("IDPAG")).clear();
  // The date follows the link. Unlinking, or linking to a payment or invoice without a date,
  // clears the value copied from the old row.
  if (id > 0 && date.isValid() && !date.isNull()) to.fieldByName(dateField).setValue(date);
  else to.fieldByName(dateField).clear();
  // Set after the copy loop, which would otherwise overwrite it with the old value. It stays true
  // if the row is later moved back, so Conferma then sends the row with its final link.
  to.fieldByName(QStringLiteral("Dirty")).setValue(true);
  to.post();
  // Deleted only after the copy is posted, so an exception while posting does not lose the row.
  from.remove();
}

// Links the given unlinked rows to one payment or invoice. An invalid master row changes nothing,
// and invalid unlinked rows are skipped one by one.
void TRelinkClinContFrm::Collega(int page, int masterRow, const QList<int>& unlinkedRows) {
  Page& pg = m_pages[page];
  if (masterRow < 0 || masterRow >= pg.modelMaster->rowCount()) return;
  pg.modelMaster->setCurrentRow(masterRow);
  const int id = pg.master->fieldByName(QStringLiteral("AUTOID")).asInteger();
  const QVariant date = pg.master->fieldByName(QStringLiteral("Data")).value();
  QList<int> ids;
  // Row numbers become AUTOIDs before anything moves, because each move shortens the list: with
  // rows 1 and 3 chosen, moving row 1 would turn row 3 into row 2.
  for (int r : unlinkedRows) {
    if (r < 0 || r >= pg.modelNo->rowCount()) continue;
    pg.modelNo->setCurrentRow(r);
    ids << pg.unlinked->fieldByName(QStringLiteral("AUTOID")).asInteger();
  }
  pg.gridNo->clearSelection();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Each id is located afresh, since the removal before it has changed the current row.
  for (int autoid : ids)
    if (pg.unlinked->locate(QStringLiteral("AUTOID"), autoid)) Sposta(*pg.unlinked, *pg.linked, id, date, pg.dateField);
  QApplication::restoreOverrideCursor();
  pg.gridMaster->selectRow(masterRow);
  // Needed even though the row was just selected: if it was already current, no row change is
  // signalled and the new links would not appear.
  FiltraDettaglio(page);
}

// Takes an AUTOID and not a row number, so the order of the filtered grid does not matter. An id
// that is not in the linked table is ignored.
void TRelinkClinContFrm::ScollegaPrestazione(int page, int autoid) {
  Page& pg = m_pages[page];
  if (!pg.linked->locate(QStringLiteral("AUTOID"), autoid)) return;
  Sposta(*pg.linked, *pg.unlinked, 0, QVariant(), pg.dateField);
  // Leaves the unlinked table positioned on the row that has just arrived.
  pg.unlinked->locate(QStringLiteral("AUTOID"), autoid);
  FiltraDettaglio(page);
}

void TRelinkClinContFrm::ScollegaDocumento(int page, int masterRow) {
  Page& pg = m_pages[page];
  if (masterRow < 0 || masterRow >= pg.modelMaster->rowCount()) return;
  pg.modelMaster->setCurrentRow(masterRow);
  const int id = pg.master->fieldByName(QStringLiteral("AUTOID")).asInteger();
  // The loop below ends because each pass takes one matching row out of the linked table: three
  // linked rows need three moves and a fourth locate that fails.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  while (pg.linked->locate(QStringLiteral("IDPAG"), id)) Sposta(*pg.linked, *pg.unlinked, 0, QVariant(), pg.dateField);
  QApplication::restoreOverrideCursor();
  FiltraDettaglio(page);
}

void TRelinkClinContFrm::Conferma() {
  if (!m_db) return;
  QList<money::TRelinkMove> moves[2];
  for (int p = 0; p < 2; ++p) {
    const Page& pg = m_pages[p];
    // Both tables are scanned: a newly linked row is now in linked, a freed one in unlinked. A row
    // sits in just one of them, so it yields one move however often it was dragged.
    for (ds::MemDataSet* t : {pg.linked, pg.unlinked}) {
      const int cDirty = t->fieldByName(QStringLiteral("Dirty")).index();
      const int cId = t->fieldByName(QStringLiteral("IDPAG")).index();
      const int cAuto = t->fieldByName(QStringLiteral("AUTOID")).index();
      const int cDate = t->fieldByName(pg.dateField).index();
      for (int i = 0; i < t->fetchedCount(); ++i) {
        // Rows never moved have a null Dirty, which converts to false.
        if (!t->valueAt(i, cDirty).toBool()) continue;
        const QVariant id = t->valueAt(i, cId);
        const QVariant date = t->valueAt(i, cDate);
        // A null link becomes 0 and a null date an invalid QDate. Chart row 57 linked to payment
        // 12 gives 57, 12 and the payment's date; once freed it gives 57, 0 and no date.
        moves[p] << money::TRelinkMove{t->valueAt(i, cAuto).toInt(), id.isNull() ? 0 : id.toInt(),
                                       date.isNull() ? QDate() : date.toDate()};
      }
    }
  }
  int written = 0;
  try {
    written = money::ScriviRelink(*m_db, CodClie, NCart, moves[0], moves[1]);
  } catch (const std::exception& e) {
    ui::error(QStringLiteral("I collegamenti non sono stati salvati: ") + ds::errorText(e));
    // The window stays open with the moves still marked Dirty, so the user can press the button
    // again.
    return;
  }
  isDirty = written > 0;
  // With no rows written the result is Rejected, so ApriRelinkClinCont returns false just as it
  // does after a cancel.
  done(isDirty ? QDialog::Accepted : QDialog::Rejected);
}

// Acts on the database at once, not on the tables in memory. Any answer but Ok leaves everything
// as it was.
void TRelinkClinContFrm::DisassociaTutto() {
  if (!m_db) return;
  if (ui::messageDlg(QStringLiteral("Disassociare le prestazioni alla contabilità?"), ui::Kind::Confirmation,
                     {ui::Button::Ok, ui::Button::Cancel}, ui::Button::Cancel) != ui::Button::Ok)
    return;
  try {
    money::DisassociaTutto(*m_db, CodClie, NCart);
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return;
  }
  ui::showMessage(QStringLiteral("Disassociazione effettuata con successo"));
  // Closing also drops the lists in memory, which no longer match the database, together with any
  // moves not yet saved.
  accept();
}

// Compares pointers and returns -1 for a grid of neither page, null included; callers test for
// this before indexing m_pages.
int TRelinkClinContFrm::PageOf(const QTableView* grid) const {
  for (int p = 0; p < 2; ++p)
    if (grid == m_pages[p].gridMaster || grid == m_pages[p].gridDet || grid == m_pages[p].gridNo) return p;
  return -1;
}

// Accepted drops: onto the unlinked grid from its page's master or detail grid; onto
// the master grid from its page's unlinked grid.
void TRelinkClinContFrm::Drop(QTableView* source, QTableView* target, const QPoint& at) {
  const int p = PageOf(target);
  // A drag cannot cross tabs, as payment and invoice links live in separate tables.
  if (p < 0 || PageOf(source) != p) return;
  Page& pg = m_pages[p];
  if (target == pg.gridMaster && source == pg.gridNo) {
    const QModelIndex row = target->indexAt(at);
    if (!row.isValid()) return;  // a drop outside any row does nothing
    QList<int> rows;
    for (const QModelIndex& i : pg.gridNo->selectionModel()->selectedRows()) rows << i.row();
    // Falls back on the current row when nothing is selected, so a drag from a focused row still
    // works.
    if (rows.isEmpty() && pg.gridNo->currentIndex().isValid()) rows << pg.gridNo->currentIndex().row();
    Collega(p, row.row(), rows);
  } else if (target == pg.gridNo && source == pg.gridDet) {
    // The detail grid's rows are proxy rows: its first row may be row 7 of modelDet, and
    // setCurrentRow needs the latter.
    const QModelIndex cur = pg.detail->mapToSource(pg.gridDet->currentIndex());
    if (!cur.isValid()) return;
    pg.modelDet->setCurrentRow(cur.row());
    ScollegaPrestazione(p, pg.linked->fieldByName(QStringLiteral("AUTOID")).asInteger());
  } else if (target == pg.gridNo && source == pg.gridMaster) {
    // Dragging a payment or invoice onto the unlinked list frees all of its rows at once.
    const QModelIndex cur = pg.gridMaster->currentIndex();
    if (cur.isValid()) ScollegaDocumento(p, cur.row());
  }
}

bool TRelinkClinContFrm::eventFilter(QObject* o, QEvent* e) {
  // An object without the property gives a null grid and goes to the base class.
  auto* grid = qobject_cast<QTableView*>(o->property("grid").value<QObject*>());
  if (!grid) return QDialog::eventFilter(o, e);
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(e);
      if (m->button() == Qt::LeftButton) {
        // Only remembered here; the press goes on to the view so that it can still select the row.
        m_pressAt = m->position().toPoint();
        m_pressOn = grid;
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(e);
      // A drag starts only if the press began on this grid and the pointer has moved far enough:
      // with a limit of 10, 4 across and 3 down makes 7 and is still a click.
      if (m_pressOn != grid || !(m->buttons() & Qt::LeftButton) ||
          (m->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        break;
      // Cleared before exec, which runs its own event loop, so that further mouse moves cannot
      // start a second drag.
      m_pressOn = nullptr;
      auto* drag = new QDrag(grid);
      auto* mime = new QMimeData;
      mime->setData(QString::fromLatin1(mimeType), grid->objectName().toUtf8());
      drag->setMimeData(mime);
      // Returns when the drag is over. The result is not used, because the target's Drop has
      // already moved the rows by then.
      drag->exec(Qt::MoveAction);
      return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // Qt derives the enter and move events from QDropEvent, so one cast serves both.
      auto* d = static_cast<QDropEvent*>(e);
      const QByteArray from = d->mimeData()->data(QString::fromLatin1(mimeType));
      auto* source = findChild<QTableView*>(QString::fromUtf8(from));
      const int p = PageOf(grid);
      // Allows the same pairs as Drop, so the cursor shows in advance whether a grid takes the
      // drag. The row under the pointer is checked only on the drop itself.
      const bool ok = source && p >= 0 && PageOf(source) == p &&
                      ((grid == m_pages[p].gridNo && source != grid) || (grid == m_pages[p].gridMaster && source == m_pages[p].gridNo));
      if (ok) d->acceptProposedAction();
      else d->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto* d = static_cast<QDropEvent*>(e);
      auto* source = findChild<QTableView*>(QString::fromUtf8(d->mimeData()->data(QString::fromLatin1(mimeType))));
      if (source) Drop(source, grid, d->position().toPoint());
      d->acceptProposedAction();
      return true;
    }
    default:
      break;
  }
  return QDialog::eventFilter(o, e);
}

// True only when the window closes as accepted. A missing data module or database, a failed read,
// a cancel or a save that wrote nothing all give false.
bool ApriRelinkClinCont(int codClie, int nCart, bool readOnly) {
  if (!DMClt) return false;
  db::Database* file = dmshared::IBClin(*DMClt)->database();
  if (!file) return false;
  TRelinkClinContFrm frm;
  // Set before CreaDataset, which would otherwise read the folder given by the default values of 1
  // and 1.
  frm.CodClie = codClie;
  frm.NCart = nCart;
  try {
    frm.CreaDataset(*file);
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return false;
  }
  frm.SetReadOnly(readOnly);
  return frm.exec() == QDialog::Accepted;
}
