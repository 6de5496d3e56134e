// TAgAbs: the view table, the current cell and the appointment operations of every view.
#include "AgAbs.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QToolButton>
#include <QToolTip>
#include <cmath>
#include <utility>

#include "AgBooking.h"
#include "AgendaConfig.h"
#include "AgGridPaint.h"
#include "AgMain.h"
#include "AppEdit.h"
#include <QLocale>
#include <QLabel>
#include <QComboBox>
#include <QPushButton>
#include "DM1.h"
#include "FbDatabase.h"
#include "LmError.h"
#include "Prompter.h"

namespace {
// Carries the behaviour the agenda views share. A table in memory has one row per time slot and,
// for column number n, fields named by a letter and n; TAgGrid shows it and passes mouse, keys and
// drops to TAgAbs. An operation calls GetEditParam(-1) before it reads the shared day and column,
// finds the appointment in DM1->DSAg by date and hour, posts the change and then updates the
// table. An appointment covers TEMPO + 1 rows. Bulk loading goes through RaccogliRighe,
// CaricaAppuntamento and ScriviRighe, in that order.
const char* const kDragMime = "application/x-lumetra-agenda-cell";
// Builds the name of a numbered field: nf("A", 3) gives A3.
QString nf(const char* f, int n) { return QLatin1String(f) + QString::number(n); }

// Override cursors are stacked by Qt, so each one set needs one restore. The destructor gives it
// back on early returns and on exceptions too.
struct CursorWait {
  CursorWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~CursorWait() { QApplication::restoreOverrideCursor(); }
};
}  // namespace

// Must be paired with UnlockViews by the caller on every way out, since no guard object releases
// it.
void LockViews() { ViewLock().lock(); }
void UnlockViews() { ViewLock().unlock(); }

// ---------------------------------------------------------------- the grid

TAgGrid::TAgGrid(TAgAbs* view) : QTableView(view), m_view(view) {
  setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // Cells are not edited in place: double click and Enter open the appointment dialog.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Without tracking, move events arrive only while a button is held, and hovering would show no
  // hints.
  setMouseTracking(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  verticalHeader()->hide();
  horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  setSortingEnabled(false);
  setStyleSheet(QStringLiteral("QTableView { gridline-color: silver; }"));
}

void TAgGrid::mousePressEvent(QMouseEvent* e) {
  // The base class goes first, so the pressed cell is already the current one when a drag starts:
  // AccettaDrag and EseguiDrop take the current cell as the source.
  QTableView::mousePressEvent(e);
  m_pressed = e->button() == Qt::LeftButton;
  m_pressPos = e->pos();
}

// Serves two ends: with the left button held far enough from the press point it starts a drag,
// otherwise it decides whether a hint is due for the cell under the mouse.
void TAgGrid::mouseMoveEvent(QMouseEvent* e) {
  if (m_pressed && (e->buttons() & Qt::LeftButton) &&
      (e->pos() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
    // Cleared before the drag runs, because exec has its own event loop and a further move must
    // not start a second drag.
    m_pressed = false;
    // The source is the cell that was pressed; the mouse may have reached a neighbour by now.
    const QModelIndex src = indexAt(m_pressPos);
    // A drag starts from an appointment column on a cell with text; the hours column has tag 0.
    if (src.isValid() && m_view->ColumnTag(src.column()) > 0 && !m_view->CellText(src.row(), m_view->ColumnTag(src.column())).isEmpty()) {
      auto* mime = new QMimeData;
      // The payload is the address of this view as a number. The enter and move events compare it
      // with their own view, so a cell dragged from another view or another program is refused.
      mime->setData(kDragMime, QByteArray::number(quintptr(m_view)));
      auto* drag = new QDrag(this);
      drag->setMimeData(mime);
      drag->exec(Qt::MoveAction);
    }
    return;
  }
  // Hints: only the strip at the cell's right where the memo icon is drawn counts.
  const QModelIndex idx = indexAt(e->pos());
  // Shared by all grids and kept persistent, so a model reset makes it invalid instead of leaving
  // an index to an old row.
  static QPersistentModelIndex last;
  const int n = idx.isValid() ? m_view->ColumnTag(idx.column()) : 0;
  const QRect r = idx.isValid() ? visualRect(idx) : QRect();
  // Hours column, empty area or left of the icon: any pending hint is dropped and the cell
  // forgotten, so coming back to the icon starts anew. With a right edge at 200 and an icon of 16,
  // the strip begins at x 184.
  if (n <= 0 || e->pos().x() < r.right() - TAgGridDelegate::IconSize) {
    m_view->DisattivaTimerHint();
    last = QPersistentModelIndex();
    return;
  }
  // Moving within the same icon must not restart the timer, or the hint would wait until the mouse
  // stands still.
  if (QModelIndex(last) == idx) return;
  last = idx;
  const bool hasMemo = !m_view->CellValue(idx.row(), QStringLiteral("M"), n).toString().isEmpty();
  const bool hasConfirm = !m_view->CellValue(idx.row(), QStringLiteral("N"), n).isNull();
  if (!hasMemo && !hasConfirm) {
    m_view->DisattivaTimerHint();
    return;
  }
  const QPoint g = viewport()->mapToGlobal(e->pos());
  m_view->AHintX = g.x() + 16;
  m_view->AHintY = g.y();
  m_view->AHintOra = agenda::AgendaTimeText(m_view->OraRiga(idx.row()));
  // Points the shared day and agenda at the hovered column, because TestoHintCella reads those and
  // the focused cell may belong to another agenda.
  m_view->GetEditParam(n);
  m_view->AttivaTimerHint();
}

void TAgGrid::mouseDoubleClickEvent(QMouseEvent* e) {
  const QModelIndex idx = indexAt(e->pos());
  if (idx.isValid() && m_view->ColumnTag(idx.column()) > 0) m_view->ApriAppuntamento(this);
}

void TAgGrid::keyPressEvent(QKeyEvent* e) {
  // Enter is not passed on, so the base class does not handle it as well.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    m_view->ApriAppuntamento(this);
    return;
  }
  QTableView::keyPressEvent(e);
}

void TAgGrid::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasFormat(kDragMime) && e->mimeData()->data(kDragMime) == QByteArray::number(quintptr(m_view)))
    e->acceptProposedAction();
  else
    e->ignore();
}

// Asked again as the mouse moves, since the answer depends on the cell below it.
void TAgGrid::dragMoveEvent(QDragMoveEvent* e) {
  const QModelIndex idx = indexAt(e->position().toPoint());
  if (e->mimeData()->data(kDragMime) == QByteArray::number(quintptr(m_view)) && idx.isValid() &&
      m_view->AccettaDrag(idx.row(), m_view->ColumnTag(idx.column())))
    e->acceptProposedAction();
  else
    e->ignore();
}

// The base class is not called: Qt would otherwise try to move the model's data itself, while
// EseguiDrop changes the appointment and has the view reloaded.
void TAgGrid::dropEvent(QDropEvent* e) {
  const QModelIndex idx = indexAt(e->position().toPoint());
  if (!idx.isValid() || !m_view->AccettaDrag(idx.row(), m_view->ColumnTag(idx.column()))) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  m_view->EseguiDrop(idx.row(), m_view->ColumnTag(idx.column()));
}

void TAgGrid::leaveEvent(QEvent* e) {
  m_view->DisattivaTimerHint();
  QTableView::leaveEvent(e);
}

// ---------------------------------------------------------------- the view

TAgAbs::TAgAbs(QWidget* parent) : QWidget(parent), model(&kbmMemTable1) {
  Timer2.setInterval(500);
  // Single shot, so one start gives at most one hint, half a second after the latest start.
  Timer2.setSingleShot(true);
  connect(&Timer2, &QTimer::timeout, this, &TAgAbs::showHint);
  // A row deleted from the view table deletes its appointment, unless the data
  // module is cutting a hidden half day (tag -1).
  kbmMemTable1.beforeDelete = [this](ds::DataSet& t) {
    if (t.tag() == -1) return;
    // False means that nothing was deleted, because the user refused or the cell was empty; Abort
    // then keeps the row.
    if (!DeleteAppunt(true)) throw ds::Abort();
  };
}

// The data module holds a bare pointer to the current table. It is cleared only when it points to
// this view's table, as another view may have set its own.
TAgAbs::~TAgAbs() {
  if (DM1 && DM1->CurMemTable == &kbmMemTable1) DM1->CurMemTable = nullptr;
}

// Turns a model column into its agenda column number: A12 gives 12, while Ora and the other fields
// give 0. Callers take 0 as not an appointment column.
int TAgAbs::ColumnTag(int modelColumn) const {
  ds::Field* f = model.columnField(modelColumn);
  if (!f || f->fieldName().size() < 2 || f->fieldName().at(0) != QLatin1Char('A')) return 0;
  return f->fieldName().mid(1).toInt();
}

int TAgAbs::ModelColumnOf(int n) const { return model.columnOf(nf("A", n)); }

int TAgAbs::FocusedTag() const {
  if (!cxDBGrid) return 0;
  const QModelIndex i = cxDBGrid->currentIndex();
  return i.isValid() ? ColumnTag(i.column()) : 0;
}

void TAgAbs::FocusColumn(int n) {
  const int c = ModelColumnOf(n);
  if (!cxDBGrid || c < 0) return;
  // Records count from 1 and grid rows from 0; max keeps row 0 when there is no current record.
  int row = std::max(0, kbmMemTable1.recNo() - 1);
  cxDBGrid->setCurrentIndex(model.index(row, c));
}

void TAgAbs::FocusRow(int row) {
  if (!cxDBGrid) return;
  // At least 1, so column 0 is not chosen; an invalid current index has column -1 and becomes 1 as
  // well.
  const int c = std::max(1, cxDBGrid->currentIndex().column());
  if (row >= 0 && row < model.rowCount()) cxDBGrid->setCurrentIndex(model.index(row, c));
  // The same grid cell does not move the view table: put its row back too.
  if (row >= 0 && kbmMemTable1.active() && !kbmMemTable1.isEditing() && row < kbmMemTable1.recordCount())
    kbmMemTable1.setRecNo(row + 1);
}

// Taken from the table's record and not from the grid, counted from 0. The result is -1 while the
// table is closed.
int TAgAbs::CurrentRow() const { return kbmMemTable1.active() ? kbmMemTable1.recNo() - 1 : -1; }

// Picks the cached field index by the first letter. The length separates T from Tel and B from
// Badge; a letter outside the list is looked up by its full name. A missing field or a closed
// table gives an empty value. The casts are needed because Col fills its cache.
QVariant TAgAbs::CellValue(int row, const QString& field, int n) const {
  auto& t = const_cast<ds::MemDataSet&>(kbmMemTable1);
  if (row < 0 || !t.active()) return QVariant();
  const TColFields& c = const_cast<TAgAbs*>(this)->Col(n);
  int i = -1;
  switch (field.isEmpty() ? 0 : int(field.at(0).unicode())) {
    case 'A': i = c.A; break;
    case 'T': i = field.size() == 1 ? c.T : c.Tel; break;
    case 'S': i = c.S; break;
    case 'C': i = c.C; break;
    case 'I': i = c.I; break;
    case 'B': i = field.size() == 1 ? c.B : c.Badge; break;
    case 'M': i = c.M; break;
    case 'P': i = c.P; break;
    case 'O': i = c.O; break;
    case 'N': i = c.N; break;
    case 'D': i = c.D; break;
    default: {
      ds::Field* f = t.findField(field + QString::number(n));
      i = f ? f->index() : -1;
    }
  }
  return i < 0 ? QVariant() : t.valueAt(row, i);
}

QString TAgAbs::CellText(int row, int n) const { return CellValue(row, QStringLiteral("A"), n).toString(); }

int TAgAbs::IndiceOra() const {
  const ds::MemDataSet& t = kbmMemTable1;
  // The cached index is checked against the field name at each call, so a table rebuilt with other
  // fields cannot return a value from the wrong column.
  if (m_oraIdx < 0 || m_oraIdx >= t.fieldCount() ||
      t.field(m_oraIdx).fieldName().compare(QLatin1String("Ora"), Qt::CaseInsensitive) != 0) {
    ds::Field* f = t.findField(QStringLiteral("Ora"));
    m_oraIdx = f ? f->index() : -1;
  }
  return m_oraIdx;
}

// The time of a slot row; an invalid QTime for a row out of range or a table without Ora.
QTime TAgAbs::OraRiga(int row) const {
  auto& t = const_cast<ds::MemDataSet&>(kbmMemTable1);
  const int i = IndiceOra();
  if (i < 0 || row < 0 || row >= t.recordCount()) return QTime();
  return t.valueAt(row, i).toTime();
}

int TAgAbs::IntervalloMinuti() const {
  // Finterv is a fraction of a day and a day has 1440 minutes. A quarter of an hour is 15 / 1440;
  // rounding keeps a product such as 14.9999 from being cut to 14.
  return DM1 ? int(std::lround(DM1->Finterv * 1440.0)) : 0;
}

// Keeps the table's record on the grid's current row. The costlier work of a new column, its day
// and its header, runs only when the column really changes.
void TAgAbs::onCurrentChanged(const QModelIndex& cur, const QModelIndex& prev) {
  if (!cur.isValid()) return;
  // Comparing the record number first avoids a needless move when the table itself caused the
  // change. A row being edited is left alone.
  if (kbmMemTable1.active() && !kbmMemTable1.isEditing() && kbmMemTable1.recNo() != cur.row() + 1)
    kbmMemTable1.setRecNo(cur.row() + 1);
  const int n = ColumnTag(cur.column());
  if (n > 0 && (!prev.isValid() || prev.column() != cur.column())) {
    // Comes before MostraData, which is given the CurDataEdit it refreshes.
    GetEditParam(-1);
    // A view being built shows its own date when it is done.
    if (auto* w = AgendaWindow(); w && !loadData) w->MostraData(CurDataEdit);
    onFocusedColumnChanged(n);
    if (cxDBGrid) cxDBGrid->horizontalHeader()->viewport()->update();
  }
  // The update rules look for the main program's window and read the clipboard: a page
  // being built leaves them to the half-second update of the shown window.
  if (loadData) return;
  if (auto* w = AgendaWindow(); w && VistaCorrente == this) w->AggiornaComandi();
}

// ---------------------------------------------------------------- writing the view table

const TAgAbs::TColFields& TAgAbs::Col(int n) {
  // Field positions are looked up once per column and then kept, since filling a view asks for
  // them at each appointment. A missing field stays -1, which CellValue and CaricaAppuntamento
  // test.
  auto it = m_cols.find(n);
  if (it != m_cols.end()) return *it;
  TColFields c;
  const auto idx = [&](const char* f) {
    ds::Field* x = kbmMemTable1.findField(nf(f, n));
    return x ? x->index() : -1;
  };
  c.A = idx("A"), c.T = idx("T"), c.S = idx("S"), c.C = idx("C"), c.I = idx("I"), c.B = idx("B"), c.M = idx("M");
  c.P = idx("P"), c.O = idx("O"), c.N = idx("N"), c.D = idx("D"), c.Badge = idx("Badge"), c.Tel = idx("Tel");
  return *m_cols.insert(n, c);
}

// Needed after the fields or the slot rows change: the cached positions and the map from time to
// row would otherwise describe the old table.
void TAgAbs::ColonneCambiate() {
  m_cols.clear();
  RigaDiOra.clear();
}

// Copies the rows into memory, so that the CaricaAppuntamento calls that follow change the copy
// and ScriviRighe stores them in one go.
void TAgAbs::RaccogliRighe() {
  ds::MemDataSet& t = kbmMemTable1;
  m_righe.clear();
  m_ultimaScritta = -1;
  m_raccogli = false;
  // With a filter, record numbers need not match the copied rows. In these cases gathering stays
  // off and appointments are written straight into the table.
  if (!t.active() || t.filtered() || t.isEditing()) return;
  // Calculated fields are left out of the copies, as appendRows gets data values back.
  const int dati = CampiDati();
  const int righe = t.recordCount();
  m_righe.resize(size_t(righe));
  for (int r = 0; r < righe; ++r) {
    std::vector<QVariant>& riga = m_righe[size_t(r)];
    riga.reserve(size_t(dati));
    for (int i = 0; i < dati; ++i) riga.push_back(t.valueAt(r, i));
  }
  m_raccogli = true;
}

void TAgAbs::RaccogliRighe(std::vector<std::vector<QVariant>>&& righe) {
  ds::MemDataSet& t = kbmMemTable1;
  // Takes rows the caller has just built and spares the copy. They must match the table one to
  // one, with values in field order; when the number differs, the rows are copied from the table
  // instead.
  if (!t.active() || t.filtered() || t.isEditing() || int(righe.size()) != t.recordCount()) return RaccogliRighe();
  m_righe = std::move(righe);
  m_ultimaScritta = -1;
  m_raccogli = true;
}

// Replaces the table's rows with the gathered copies and ends gathering. When no appointment
// touched a copy, the table is not rewritten.
void TAgAbs::ScriviRighe() {
  // Writing may run the table's events: nothing is gathered meanwhile.
  m_raccogli = false;
  std::vector<std::vector<QVariant>> righe = std::move(m_righe);
  m_righe.clear();
  const int ultima = std::exchange(m_ultimaScritta, -1);
  if (ultima < 0) return;  // no appointment: the table stays as it is
  ds::MemDataSet& t = kbmMemTable1;
  const int tag = t.tag();
  // Tag -1 makes beforeDelete let rows go: emptying the table must not ask about appointments nor
  // delete them from the database. The old tag comes back on failure too.
  t.setTag(-1);
  try {
    t.emptyTable();
    t.appendRows(std::move(righe));
  } catch (...) {
    t.setTag(tag);
    throw;
  }
  t.setTag(tag);
  // The lowest row on screen that an appointment reached becomes current; index 11 is record 12.
  t.setRecNo(ultima + 1);
}

// Looks the fields up once, so loading many appointments from one dataset does not search by name
// at each record. Missing fields stay null. The pointers hold as long as the dataset keeps its
// fields.
TAgAbs::TCampiAppuntamento::TCampiAppuntamento(ds::DataSet& d)
    : dataset(d),
      Tempo(d.findField(QStringLiteral("TEMPO"))),
      P(d.findField(QStringLiteral("P"))),
      Ora(d.findField(QStringLiteral("ORA"))),
      OrNotifica(d.findField(QStringLiteral("OR_NOTIFICA"))),
      CodNotifica(d.findField(QStringLiteral("COD_NOTIFICA"))),
      IdWeb(d.findField(QStringLiteral("ID_WEB"))),
      Colore(d.findField(QStringLiteral("COLORE"))),
      Appunt(d.findField(QStringLiteral("APPUNT"))),
      Note(d.findField(QStringLiteral("NOTE"))),
      Stato(d.findField(QStringLiteral("STATO"))),
      Op(d.findField(QStringLiteral("OP"))),
      Badge(d.findField(QStringLiteral("BADGE"))) {}

void TAgAbs::CaricaAppuntamento(ds::DataSet& dataset, int n, bool showNotes, bool showConfirm, bool showBadge) {
  CaricaAppuntamento(TCampiAppuntamento(dataset), n, showNotes, showConfirm, showBadge);
}

// Writes one appointment into column n. With slots of 15 minutes, ORA 9:00 and TEMPO 2, row 9:00
// gets the text and T 2, row 9:15 gets S 1 and T 2, and row 9:30 gets S 1 and T 1. An ORA that
// matches no slot writes nothing.
void TAgAbs::CaricaAppuntamento(const TCampiAppuntamento& campi, int n, bool showNotes, bool showConfirm,
                                bool showBadge) {
  ds::MemDataSet& t = kbmMemTable1;
  // A field the dataset lacks: the lookup by name fails with its message.
  const auto f = [&campi](ds::Field* x, const char* name) -> const ds::Field& {
    return x ? *x : campi.dataset.fieldByName(QLatin1String(name));
  };
  const TColFields& c = Col(n);
  const int tempo = f(campi.Tempo, "TEMPO").asInteger();
  const int p = f(campi.P, "P").asInteger();
  // P 0 is shown to everyone and P 1 only in protected mode; any other value counts as hidden.
  const bool visible = p == 0 || (p == 1 && DM1 && DM1->ModProtetta);
  const QTime ora = f(campi.Ora, "ORA").asTime();
  // The row of the slot: straight from the rows just built, else looked for.
  const auto OraDellaRiga = [this](int r) {
    if (!m_raccogli || size_t(r) >= m_righe.size()) return OraRiga(r);
    const int i = IndiceOra();
    const std::vector<QVariant>& copia = m_righe[size_t(r)];
    return i >= 0 && size_t(i) < copia.size() ? copia[size_t(i)].toTime() : QTime();
  };
  int riga = -1;
  // The map is keyed by minutes from midnight, so 9:30 is 570. The row found is compared with the
  // full time, so an outdated entry or a time with seconds falls through to locate.
  const auto r = RigaDiOra.constFind(ora.msecsSinceStartOfDay() / 60000);
  if (r != RigaDiOra.constEnd() && *r < t.recordCount() && OraDellaRiga(*r) == ora)
    riga = *r;
  else if (t.locate(QStringLiteral("Ora"), ora))
    riga = t.recNo() - 1;
  else
    return;
  // Each row is written at once, or into its gathered copy for ScriviRighe.
  const auto raccolta = [&] { return m_raccogli && size_t(riga) < m_righe.size(); };
  const auto inizia = [&] {
    if (raccolta()) return;
    t.setRecNo(riga + 1);
    t.edit();
  };
  // A gathered value: already of the field's type (whole numbers and texts, the most of
  // them) it is kept as it is, as ComeNelCampo would; the others go through ComeNelCampo.
  const auto cella = [&](int i) -> QVariant* {
    if (i < 0 || !raccolta()) return nullptr;
    std::vector<QVariant>& copia = m_righe[size_t(riga)];
    if (size_t(i) >= copia.size()) return nullptr;
    // Remembers the highest row touched; ScriviRighe needs it to know whether anything was written
    // and where to stop.
    m_ultimaScritta = std::max(m_ultimaScritta, riga);
    return &copia[size_t(i)];
  };
  const auto set = [&](int i, QVariant v) {
    if (i < 0) return;
    if (!raccolta()) {
      t.field(i).setValue(v);
      return;
    }
    if (QVariant* x = cella(i)) *x = ComeNelCampo(t.field(i), std::move(v));
  };
  const auto setInt = [&](int i, int v) {
    if (i < 0) return;
    const ds::FieldType tipo = t.field(i).dataType();
    // A whole number within the SmallInt range needs no conversion. A larger one goes to set, so
    // that the field's own conversion deals with it.
    if (raccolta() && (tipo == ds::FieldType::Integer || (tipo == ds::FieldType::SmallInt && std::abs(v) <= 32767))) {
      if (QVariant* x = cella(i)) *x = v;
      return;
    }
    set(i, v);
  };
  const auto setText = [&](int i, QString v) {
    if (i < 0) return;
    const ds::FieldType tipo = t.field(i).dataType();
    if (raccolta() && (tipo == ds::FieldType::String || tipo == ds::FieldType::Memo)) {
      if (QVariant* x = cella(i)) *x = std::move(v);
      return;
    }
    set(i, std::move(v));
  };
  const auto finisci = [&] {
    if (!raccolta()) t.post();
  };
  int conferma = 0, web = 0;
  if (showConfirm) {
    if (!f(campi.OrNotifica, "OR_NOTIFICA").isNull()) {
      const QString cod = f(campi.CodNotifica, "COD_NOTIFICA").asString().trimmed();
      // Without a notification time the value stays 0. With one, ANN gives 2, NOT gives 3, and any
      // other code, an empty one included, gives 1.
      conferma = cod == QLatin1String("ANN") ? 2 : cod == QLatin1String("NOT") ? 3 : 1;
    }
    // Unlike the other fields, a dataset without ID_WEB is accepted and counts as 0.
    web = campi.IdWeb && !campi.IdWeb->asString().isEmpty() ? 1 : 0;
  }
  const QString txtProtect = DM1 ? DM1->TxtProtect : QString();
  const QVariant colore = f(campi.Colore, "COLORE").value();
  inizia();
  if (visible) {
    // With names switched off the cell still gets stars: an empty text would make the slot look
    // free to the checks that test A.
    QString a = DM1 && DM1->VisNomi ? f(campi.Appunt, "APPUNT").asString() : QStringLiteral("***");
    const QString note = f(campi.Note, "NOTE").asString();
    if (showNotes && !note.isEmpty()) a += QStringLiteral(" -- ") + note;
    setText(c.A, a);
    setText(c.M, note);
    set(c.C, colore);
    setText(c.I, f(campi.Stato, "STATO").asString().left(1));
    setInt(c.T, tempo);
    setText(c.O, f(campi.Op, "OP").asString());
  } else {
    // A hidden appointment shows the protection text and leaves notes, colour, state and operator
    // out of the table.
    setText(c.A, txtProtect);
  }
  setInt(c.P, p);
  if (showBadge) setText(c.Badge, f(campi.Badge, "BADGE").asString());
  if (showConfirm) {
    setInt(c.N, conferma);
    setInt(c.D, web);
  }
  finisci();
  // Fills the rows below the first one, with T counting down to 1. They carry the colour too, so
  // the whole length is painted.
  for (int k = tempo; k >= 1; --k) {
    // An appointment longer than the remaining rows is cut at the end of the table.
    if (++riga >= t.recordCount()) break;
    inizia();
    if (visible) {
      setInt(c.S, 1);
      setInt(c.T, k);
      set(c.C, colore);
    } else {
      setText(c.A, txtProtect);
    }
    setInt(c.P, p);
    if (showConfirm) {
      setInt(c.N, conferma);
      setInt(c.D, web);
    }
    finisci();
  }
}

// Empties the appointment that starts at the current record, together with the rows it covers, and
// returns to that record. B is left alone, as it holds the opening mark of the slot and not the
// appointment.
void TAgAbs::SvuotaCella(int n) {
  ds::DataSet& t = kbmMemTable1;
  const int rec = t.recNo();
  // Read before clearing, because T is what tells how many rows follow.
  const int tempo = t.fieldByName(nf("T", n)).asInteger();
  t.edit();
  for (const char* f : {"A", "T", "C", "I", "M", "P", "O"})
    if (ds::Field* x = t.findField(nf(f, n))) x->clear();
  t.post();
  for (int k = 0; k < tempo; ++k) {
    t.next();
    // Stops at the end of the table, where CaricaAppuntamento may have cut the appointment.
    if (t.eof()) break;
    t.edit();
    for (const char* f : {"T", "S", "C", "P", "O"})
      if (ds::Field* x = t.findField(nf(f, n))) x->clear();
    t.post();
  }
  t.setRecNo(rec);
}

// count is the number of slots needed after the current one, so 0 is accepted without looking. The
// message adds the first slot: count 3 with 15 minutes speaks of 60.
bool TAgAbs::VerificaSlotLiberi(int count) {
  if (count <= 0) return true;
  const int n = FocusedTag();
  const auto empty = [this, n](int r) { return CellText(r, n).isEmpty(); };
  if (agenda::FreeRowsAfter(CurrentRow(), kbmMemTable1.recordCount(), empty) >= count) return true;
  ui::warning(QStringLiteral("Tempo non disponibile per un appuntamento di %1 minuti").arg(int((count + 1) * IntervalloMinuti())));
  return false;
}

// Looks at the neighbours of the appointment just saved and warns when one overlaps it. It counts
// on the dataset being ordered by date and hour.
void TAgAbs::VerificaSovrapposizione(ds::DataSet& dataset, int /*n*/) {
  const int tempo = dataset.fieldByName(QStringLiteral("TEMPO")).asInteger();
  const QTime ora = dataset.fieldByName(QStringLiteral("ORA")).asTime();
  const QDate data = dataset.fieldByName(QStringLiteral("DATA")).asDate();
  const int step = IntervalloMinuti();
  // Reopening reads what other workstations have saved meanwhile. The three values are taken
  // beforehand, because closing loses the current record.
  dataset.close();
  dataset.open();
  if (!dataset.locate(QStringLiteral("DATA;ORA"), QVariantList{data, ora})) return;
  const auto warn = [](const QTime& t) {
    QApplication::beep();
    ui::warning(QStringLiteral("Attenzione. L'appuntamento introdotto ricopre uno delle ") +
                t.toString(QStringLiteral("hh.mm")) + QStringLiteral("\n\r") +
                QStringLiteral("Effettuando un refresh di rete e verificare l'introduzione"));
  };
  // Start of the last slot covered, not the end time: 9:00 with TEMPO 2 and 15 minutes gives 9:30.
  // An appointment at 9:30 therefore overlaps, hence the <= below.
  const QTime last = ora.addSecs(tempo * step * 60);
  if (tempo > 0) {
    dataset.next();
    if (!dataset.eof() && dataset.fieldByName(QStringLiteral("DATA")).asDate() == data &&
        dataset.fieldByName(QStringLiteral("ORA")).asTime() <= last) {
      warn(dataset.fieldByName(QStringLiteral("ORA")).asTime());
      return;
    }
    // Back to the saved appointment, so that prior reaches the one before it.
    dataset.locate(QStringLiteral("DATA;ORA"), QVariantList{data, ora});
  }
  dataset.prior();
  if (!dataset.bof() && dataset.fieldByName(QStringLiteral("DATA")).asDate() == data &&
      dataset.fieldByName(QStringLiteral("ORA")).asTime() != ora) {
    const int pt = dataset.fieldByName(QStringLiteral("TEMPO")).asInteger();
    // The same reckoning for the earlier appointment: 8:30 with TEMPO 2 covers the 9:00 slot, so
    // one that starts at 9:00 is reported.
    if (dataset.fieldByName(QStringLiteral("ORA")).asTime().addSecs(pt * step * 60) >= ora) warn(ora);
  }
}

// ---------------------------------------------------------------- the agenda dataset of the current cell

ds::DataSet* TAgAbs::ApriDataSetGiorno(const QDate& day) {
  if (!DM1 || !DM1->DSAg) return nullptr;
  // Only a SQL dataset takes the range parameters, which are set while it is closed; another kind
  // is opened as it is. The result belongs to the data module, and callers release it with
  // ChiudiDataSet.
  auto* d = qobject_cast<ds::SqlDataSet*>(DM1->DSAg);
  if (d) {
    d->close();
    // The query takes a range of dates; the same day at both ends limits it to one.
    d->setParam(QStringLiteral("D1"), day);
    d->setParam(QStringLiteral("D2"), day);
  }
  DM1->DSAg->open();
  return DM1->DSAg;
}

// Date and hour together identify an appointment within one agenda.
bool TAgAbs::LocalizzaAppuntamento(ds::DataSet& d, const QDate& day, const QTime& ora) {
  return d.locate(QStringLiteral("DATA;ORA"), QVariantList{day, ora});
}

// Also ends the transaction by committing it, so changes to be dropped must be rolled back before
// this call. Null is accepted, which lets callers pass on a dataset that failed to open.
void TAgAbs::ChiudiDataSet(ds::DataSet* d) {
  if (!d) return;
  d->close();
  if (auto* s = qobject_cast<ds::SqlDataSet*>(d))
    if (s->transaction() && s->transaction()->inTransaction()) s->transaction()->commit();
}

// ---------------------------------------------------------------- opening, deleting, colour, confirmation

QString TAgAbs::OperatoreAttivita(int row) const {
  if (!DM1 || !DM1->AttAssOp) return QString();
  // A negative agenda index turns into a very large number here, so the size check below catches
  // it as well.
  const size_t a = size_t(DM1->CurFocusedAbsAg);
  // Monday is 0. An invalid date has day 0 in Qt, which gives -1 and is refused below.
  const int wd = CurDataEdit.dayOfWeek() - 1;
  if (a >= DM1->NumeriAttivita.size() || row < 0 || size_t(row) >= DM1->NumeriAttivita[a].size() || wd < 0) return QString();
  return agenda::ActivityOperator(DM1->NumeriAttivita[a][size_t(row)][size_t(wd)], DM1->listAttOP);
}

// Opens the dialog for the current cell, on the appointment found there or on a new one, then
// brings database and table in line with the outcome.
void TAgAbs::ModificaAppuntamento() {
  if (!DM1 || DM1->IsRefreshing) return;
  TQUOR_AGENDA* w = AgendaWindow();
  // Timer1 stays stopped while the cell is being edited, so each return below has to call restart
  // first.
  if (w) w->Timer1.stop();
  GetEditParam(-1);
  int n = CurFocusedAg;
  int row = CurrentRow();
  const auto restart = [w] {
    if (w) w->Timer1.start();
  };
  // A protected appointment does not open unless protected mode is on.
  if (n <= 0 || row < 0 || (CellValue(row, QStringLiteral("P"), n).toInt() == 1 && !DM1->ModProtetta)) {
    restart();
    return;
  }
  ds::DataSet* d = ApriDataSetGiorno(CurDataEdit);
  if (!d) {
    restart();
    return;
  }
  bool found = LocalizzaAppuntamento(*d, CurDataEdit, OraRiga(row));
  // In read-only mode there is nothing to show in an empty slot, and a new appointment may not be
  // made.
  if (!found && DM1->ReadOnly) {
    ChiudiDataSet(d);
    restart();
    return;
  }
  TAppEditDlg dlg(d, this, window());
  if (DM1->ReadOnly)
    for (QPushButton* b : {dlg.BtnOK, dlg.BtnSeleziona, dlg.BtnIncolla, dlg.BtnStampa}) b->setEnabled(false);
  // A cell and a table that disagree: another workstation changed the appointment.
  if (found == CellText(row, n).isEmpty()) {
    if (w) w->RefreshKeepRow();
    GetEditParam(-1);
    // The refresh may have changed the focused column and the rows, so column, row and dataset are
    // all taken again.
    n = CurFocusedAg;
    row = CurrentRow();
    d = ApriDataSetGiorno(CurDataEdit);
    found = LocalizzaAppuntamento(*d, CurDataEdit, OraRiga(row));
    dlg.MostraVariatoInRete();
    QApplication::beep();
  }
  IsEdit = true;
  if (cxDBGrid) cxDBGrid->setUpdatesEnabled(false);
  // Free rows below the current one; they limit the length the dialog offers.
  const int free = agenda::FreeRowsAfter(row, kbmMemTable1.recordCount(), [this, n](int r) { return CellText(r, n).isEmpty(); });
  dlg.Finterv = IntervalloMinuti() / 1440.0;
  dlg.oraIn = OraRiga(row);
  dlg.LabelAg->setText(DM1->dxOrari.fieldByName(QStringLiteral("Agenda")).asString());
  dlg.LabelData->setText(QStringLiteral("%1 %2").arg(QLocale(QLocale::Italian).dayName(CurDataEdit.dayOfWeek()),
                                                     CurDataEdit.toString(QStringLiteral("dd/MM/yyyy"))));
  // A logged operator who is not an administrator may not assign the appointment to someone else.
  if (DM1->AgOpLoggato && !DM1->FOpLogged.isEmpty() && !DM1->FisAdmin) dlg.DbOp->setEnabled(false);
  const QVariant cellColour = CellValue(row, QStringLiteral("C"), n);
  if (!found) {
    if (d->state() != ds::State::Insert) d->append();
    d->fieldByName(QStringLiteral("DATA")).setAsDate(CurDataEdit);
    d->fieldByName(QStringLiteral("ORA")).setAsTime(OraRiga(row));
    // TEMPO counts the slots after the first, so 0 is an appointment of one slot.
    d->fieldByName(QStringLiteral("TEMPO")).setAsInteger(0);
    agenda::TBookingContext ctx;
    ctx.operatorFromLogin = DM1->AgOpLoggato;
    ctx.loggedOperator = DM1->FOpLogged;
    ctx.showOperators = DM1->MostraOp;
    ctx.currentOperator = DM1->indexCurOp;
    ctx.operators = DM1->listOp;
    ctx.colourFromActivity = DM1->AttAssColore;
    ctx.cellColour = cellColour;
    // A colour in an empty cell comes from the activity planned there, so its operator is offered
    // too.
    if (!cellColour.isNull()) ctx.activityOperator = OperatoreAttivita(row);
    const agenda::TBookingDefaults b = agenda::NewBookingDefaults(ctx);
    d->fieldByName(QStringLiteral("COLORE")).setAsInteger(b.colour);
    if (!b.op.isEmpty()) d->fieldByName(QStringLiteral("OP")).setAsString(b.op);
  }
  dlg.ImpostaMassimoTempo(free);
  dlg.SetColoreCampione(cellColour.isNull() ? d->fieldByName(QStringLiteral("COLORE")).asInteger() : cellColour.toInt());
  // Kept before the cell is emptied: it decides further down whether the appointment grew.
  const int oldTempo = CellValue(row, QStringLiteral("T"), n).toInt();
  dlg.curRecordMem = n;
  dlg.Aggiorna();
  const bool ok = dlg.exec() == QDialog::Accepted;
  // The main program's search or paste may have brought its window over the book:
  // the book comes back in front once its editor closes.
  if (w) w->RiportaInPrimoPiano();
  auto* sql = qobject_cast<ds::SqlDataSet*>(d);
  const auto rollback = [sql] {
    if (sql && sql->transaction() && sql->transaction()->inTransaction()) sql->transaction()->rollback();
  };
  if (ok) {
    // Confirming without a text counts as giving up, so neither an empty appointment nor an
    // emptied one is stored.
    if (d->fieldByName(QStringLiteral("APPUNT")).asString().isEmpty()) {
      if (d->isEditing()) d->cancel();
      rollback();
    } else if (!d->isEditing() || DM1->PostAppuntamento(*d)) {
      // The old rows go first: shortening from TEMPO 3 to 1 would otherwise leave two rows still
      // marked as taken.
      if (found) SvuotaCella(n);
      const bool showNotes = IsDayView() || ShowMemo;
      CaricaAppuntamento(*d, n, showNotes, !IsMonthView(), false);
      // Read before VerificaSovrapposizione, which closes and reopens the dataset.
      const int tempo = d->fieldByName(QStringLiteral("TEMPO")).asInteger();
      const QString op = d->fieldByName(QStringLiteral("OP")).asString().trimmed();
      const QTime ora = d->fieldByName(QStringLiteral("ORA")).asTime();
      // An appointment that kept or reduced its length cannot reach new slots, so the check is
      // skipped for it.
      if (!found || tempo > oldTempo) VerificaSovrapposizione(*d, n);
      if (DM1->MostraOp && !op.isEmpty() && size_t(DM1->CurFocusedAbsAg) < DM1->listAg.size())
        DM1->VerificaImpegniOP(CurDataEdit, ora, op, DM1->listAg[size_t(DM1->CurFocusedAbsAg)].file, tempo, true);
    } else {
      d->cancel();
      rollback();
    }
  } else if (d->isEditing()) {
    d->cancel();
    rollback();
  }
  // Done before painting resumes, so the moves of the record during the rewrite are not seen.
  FocusRow(row);
  if (cxDBGrid) cxDBGrid->setUpdatesEnabled(true);
  IsEdit = false;
  restart();
  ChiudiDataSet(d);
}

// Without a grid it uses the view's own, as the menu command does. Asks first when the slot is
// covered by an earlier appointment, then leaves the rest to ModificaAppuntamento.
void TAgAbs::ApriAppuntamento(TAgGrid* grid) {
  if (!grid) grid = cxDBGrid;
  if (!grid) return;
  try {
    const int n = FocusedTag();
    // S is filled in the rows after the first of an appointment, so a value here means that the
    // slot is already taken.
    if (n > 0 && !CellValue(CurrentRow(), QStringLiteral("S"), n).isNull()) {
      if (ui::messageDlg(QStringLiteral("L'appuntamento è già occupato. Vuoi forzare l'intriduzione"),
                         ui::Kind::Confirmation, {ui::Button::Yes, ui::Button::No}, ui::Button::No,
                         QStringLiteral("Conferma")) != ui::Button::Yes)
        return;
    }
  } catch (const ds::Error&) {
  }
  ModificaAppuntamento();
}

void TAgAbs::ModificaClick() { ApriAppuntamento(nullptr); }

// Deletes the appointment of the current cell from the database and then from the table. False
// means nothing was deleted: a refresh is running, the cell is empty or the user said no.
// beforeDelete turns that into an abort.
bool TAgAbs::DeleteAppunt(bool ask) {
  if (!DM1 || DM1->IsRefreshing) return false;
  GetEditParam(-1);
  if (!cxDBGrid) return false;
  const int n = CurFocusedAg;
  const QString text = CellText(CurrentRow(), n);
  if (text.isEmpty()) return false;
  if (ask) {
    QApplication::beep();
    // A text of a single character is not quoted as a name in the question.
    const QString q = text.size() == 1 ? QStringLiteral("Cancellare l'appuntamento selezionato")
                                       : QStringLiteral("Cancellare l'appuntamento di ") + text;
    if (ui::messageDlg(q, ui::Kind::Confirmation, {ui::Button::Yes, ui::Button::No}) != ui::Button::Yes) return false;
  }
  const QTime ora = OraRiga(CurrentRow());
  ds::DataSet* d = nullptr;
  if (DM1->DSAg) {
    d = DM1->DSAg;
    if (auto* s = qobject_cast<ds::SqlDataSet*>(d)) {
      s->close();
      // Opens the range of dates held in paramD1 and paramD2, where ApriDataSetGiorno would open
      // one day.
      s->setParam(QStringLiteral("D1"), paramD1);
      s->setParam(QStringLiteral("D2"), paramD2);
    }
    d->open();
    if (LocalizzaAppuntamento(*d, CurDataEdit, ora)) {
      d->remove();
      if (auto* s = qobject_cast<ds::SqlDataSet*>(d))
        if (s->transaction() && s->transaction()->inTransaction()) s->transaction()->commit();
    }
  }
  const int tag = kbmMemTable1.tag();
  kbmMemTable1.setTag(-1);
  // Runs even when the appointment was not found, so a cell whose appointment was already removed
  // elsewhere is emptied too.
  SvuotaCella(n);
  kbmMemTable1.setTag(tag);
  ChiudiDataSet(d);
  return true;
}

void TAgAbs::CambiaColore(int colour) {
  if (!DM1 || DM1->IsRefreshing) return;
  GetEditParam(-1);
  const int n = CurFocusedAg;
  const int row = CurrentRow();
  // Works from the first row of an appointment: the rows below have S 1, and their hour would find
  // no record.
  if (n <= 0 || row < 0 || CellValue(row, QStringLiteral("S"), n).toInt() == 1 || !DM1->DSAg) return;
  ds::DataSet* d = DM1->DSAg;
  if (auto* s = qobject_cast<ds::SqlDataSet*>(d)) {
    s->close();
    s->setParam(QStringLiteral("D1"), paramD1);
    s->setParam(QStringLiteral("D2"), paramD2);
  }
  d->open();
  if (LocalizzaAppuntamento(*d, CurDataEdit, OraRiga(row))) {
    d->edit();
    d->fieldByName(QStringLiteral("COLORE")).setAsInteger(colour);
    // The table is repainted only once the database has taken the colour, so a refused change does
    // not show.
    if (DM1->PostAppuntamento(*d)) {
      const int tempo = d->fieldByName(QStringLiteral("TEMPO")).asInteger();
      ds::DataSet& t = kbmMemTable1;
      // From 0 to TEMPO inclusive: TEMPO 2 paints three rows. Moving to the next row comes before
      // the edit, and the loop ends at the last record.
      for (int k = 0; k <= tempo; ++k) {
        if (k > 0) t.next();
        if (t.eof()) break;
        t.edit();
        t.fieldByName(nf("C", n)).setAsInteger(colour);
        t.post();
      }
      t.setRecNo(row + 1);
    } else {
      d->cancel();
    }
  }
  ChiudiDataSet(d);
}

// Marks the appointment as notified now. As with the colour, the database comes first and the cell
// follows only if the post succeeds.
void TAgAbs::ConfermaOra() {
  if (!DM1 || DM1->IsRefreshing) return;
  GetEditParam(-1);
  const int n = CurFocusedAg;
  const int row = CurrentRow();
  if (n <= 0 || row < 0 || CellValue(row, QStringLiteral("S"), n).toInt() == 1 || !DM1->DSAg) return;
  ds::DataSet* d = ApriDataSetGiorno(CurDataEdit);
  if (d && LocalizzaAppuntamento(*d, CurDataEdit, OraRiga(row))) {
    d->edit();
    d->fieldByName(QStringLiteral("OR_NOTIFICA")).setAsDateTime(QDateTime::currentDateTime());
    if (DM1->PostAppuntamento(*d)) {
      if (ds::Field* f = kbmMemTable1.findField(nf("N", n))) {
        kbmMemTable1.edit();
        // The same value CaricaAppuntamento works out for a notification time whose code is
        // neither ANN nor NOT.
        f->setAsInteger(1);
        kbmMemTable1.post();
      }
    } else {
      d->cancel();
    }
  }
  ChiudiDataSet(d);
}

// ---------------------------------------------------------------- grid set-up and hints

void TAgAbs::ImpostaGriglia(TAgGrid* grid, QToolButton* marker) {
  DisattivaTimerHint();
  SpeedButtonP = marker;
  if (marker) marker->setVisible(DM1 && DM1->ModProtetta);
  // While this is set, onCurrentChanged leaves the window's date and commands alone; it stays set
  // when this method ends.
  loadData = true;
  CurFocusedAg = 0;
  IsEdit = false;
  CurData = QDate::currentDate();
  cxDBGrid = grid;
  grid->setModel(&model);
  grid->setItemDelegate(new TAgGridDelegate(this, grid));
  grid->setShowGrid(true);
  if (DM1) grid->verticalHeader()->setDefaultSectionSize(DM1->DefaultRowHeight);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  if (auto* w = AgendaWindow()) {
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    if (QAction* m = w->Action(QStringLiteral("ActionModifica"))) {
      // The action belongs to the window and outlives a view. Dropping the earlier connections
      // keeps one click from opening the editor in several views.
      disconnect(m, &QAction::triggered, nullptr, nullptr);
      connect(m, &QAction::triggered, this, &TAgAbs::ModificaClick);
    }
  }
  const bool readOnly = DM1 && DM1->ReadOnly;
  grid->setAcceptDrops(!readOnly);
  grid->setDragEnabled(!readOnly);
  grid->setToolTipDuration(0);
  // Comes after setModel, which creates the selection model connected here.
  connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, &TAgAbs::onCurrentChanged);
  // A reset may bring other columns, so the width rule for the hours is set again each time.
  // UniqueConnection keeps repeated resets from making onCurrentChanged run twice for one move.
  connect(&model, &QAbstractItemModel::modelReset, this, [this] {
    if (!cxDBGrid) return;
    connect(cxDBGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, &TAgAbs::onCurrentChanged,
            Qt::UniqueConnection);
    // The hours keep the width of their text; the agendas share the rest.
    const int hours = model.columnOf(QStringLiteral("Ora"));
    if (hours >= 0) cxDBGrid->horizontalHeader()->setSectionResizeMode(hours, QHeaderView::ResizeToContents);
  });
}

// Starting a running timer begins the half second again.
void TAgAbs::AttivaTimerHint() { Timer2.start(); }

// Cancels a pending hint and hides one already on screen.
void TAgAbs::DisattivaTimerHint() {
  Timer2.stop();
  FHintDisplayed = false;
  QToolTip::hideText();
}

QString TAgAbs::TestoHintCella() {
  if (!DM1 || !DM1->DSAg) return QString();
  auto* s = qobject_cast<ds::SqlDataSet*>(DM1->DSAg);
  if (!s || DM1->CurFocusedAbsAg < 0 || DM1->CurFocusedAbsAg >= int(DM1->listAg.size())) return QString();
  // Uses the agenda and day that GetEditParam set for the hovered column. The hour was kept as
  // text and is parsed back, with 09:30 turned into 09.30 to fit the format.
  return AgHintText(*s->database(), DM1->listAg[size_t(DM1->CurFocusedAbsAg)].file, CurDataEdit,
                    QTime::fromString(QString(AHintOra).replace(QLatin1Char(':'), QLatin1Char('.')),
                                      QStringLiteral("hh.mm")),
                    DM1->ModProtetta);
}

void TAgAbs::showHint() {
  Timer2.stop();
  const QString text = TestoHintCella();
  FHintDisplayed = true;
  // The text is escaped before the line breaks become tags, so a note containing < is shown as
  // typed.
  if (!text.isEmpty())
    QToolTip::showText(QPoint(AHintX, AHintY), QStringLiteral("<b>Info</b><br>") + text.toHtmlEscaped().replace("\n", "<br>"),
                       cxDBGrid);
}

// ---------------------------------------------------------------- drag and drop

bool TAgAbs::AccettaDrag(int targetRow, int targetTag) const {
  // Tag 0, the hours column, is no target, and nothing may be moved in read-only mode.
  if (!IsDrag || targetTag <= 0 || (DM1 && DM1->ReadOnly)) return false;
  const int src = const_cast<TAgAbs*>(this)->FocusedTag();
  if (src <= 0) return false;
  // The target slot must be empty and the focused cell must hold an appointment.
  return CellText(targetRow, targetTag).isEmpty() && !CellText(CurrentRow(), src).isEmpty();
}

// Moves the appointment of the focused cell to the target cell and returns whether it was stored.
// Within one agenda the record gets a new date and hour; between two agendas it is copied to the
// other dataset and then removed from the first.
bool TAgAbs::EseguiDrop(int targetRow, int targetTag) {
  if (!DM1) return false;
  const int srcTag = FocusedTag();
  const int srcRow = CurrentRow();
  // GetEditParam puts its answers in shared members, so source and target are copied to locals in
  // turn and the focused cell is restored at the end.
  GetEditParam(-1);
  const QDate srcDay = CurDataEdit;
  const int srcAbs = CurFocusedAbsAg;
  GetEditParam(targetTag);
  const QDate dstDay = CurDataEdit;
  const int dstAbs = CurFocusedAbsAg;
  GetEditParam(-1);
  if (IsDragMessage &&
      ui::messageDlg(QStringLiteral("Sei sicuro di voler spostare l'appuntamento?"), ui::Kind::Confirmation,
                     {ui::Button::Yes, ui::Button::No}) != ui::Button::Yes)
    return false;
  // Created after the question, so the user does not answer it under a wait cursor.
  CursorWait wait;
  const QTime srcOra = OraRiga(srcRow);
  const QTime dstOra = OraRiga(targetRow);
  bool moved = false;
  // Unless agendas stand side by side, the columns belong to one agenda and differ by day; the
  // same column is the same agenda in any case.
  const bool sameAgenda = !IsSideBySide() || targetTag == srcTag;
  if (sameAgenda) {
    ds::DataSet* d = ApriDataSetGiorno(srcDay);
    if (d && LocalizzaAppuntamento(*d, srcDay, srcOra)) {
      d->edit();
      d->fieldByName(QStringLiteral("DATA")).setAsDate(dstDay);
      d->fieldByName(QStringLiteral("ORA")).setAsTime(dstOra);
      moved = DM1->PostAppuntamento(*d);
      if (!moved) d->cancel();
    }
    ChiudiDataSet(d);
  } else if (srcAbs >= 0 && dstAbs >= 0 && srcAbs < int(DM1->listAg.size()) && dstAbs < int(DM1->listAg.size())) {
    ds::SqlDataSet* src = DM1->listAg[size_t(srcAbs)].dataset;
    ds::SqlDataSet* dst = DM1->listAg[size_t(dstAbs)].dataset;
    if (src && dst) {
      // The copy is inserted first: when the target slot was taken meanwhile the
      // source stays where it was.
      DM1->DSAg = src;
      ds::DataSet* s = ApriDataSetGiorno(srcDay);
      if (s && LocalizzaAppuntamento(*s, srcDay, srcOra)) {
        QVariantMap values;
        // Copied by name, since the two datasets need not have the same fields in the same order;
        // names the target lacks are skipped below.
        for (int i = 0; i < s->fieldCount(); ++i) values.insert(s->field(i).fieldName(), s->field(i).value());
        GetEditParam(targetTag);
        DM1->DSAg = dst;
        ds::DataSet* t = ApriDataSetGiorno(srcDay);
        t->append();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
          if (ds::Field* f = t->findField(it.key())) f->setValue(it.value());
        t->fieldByName(QStringLiteral("DATA")).setAsDate(dstDay);
        t->fieldByName(QStringLiteral("ORA")).setAsTime(dstOra);
        // These two values belong to the original record, so the copy starts without them.
        if (ds::Field* f = t->findField(QStringLiteral("ENTRYID"))) f->clear();
        if (ds::Field* f = t->findField(QStringLiteral("LASTMODIFICATIONTIME"))) f->clear();
        if (DM1->PostAppuntamento(*t)) {
          ChiudiDataSet(t);
          DM1->DSAg = src;
          // Looks in the dataset still open; if the record is not found there, the comma
          // expression closes it, opens the day again and searches once more.
          if (LocalizzaAppuntamento(*s, srcDay, srcOra) || (s->close(), ApriDataSetGiorno(srcDay),
                                                            LocalizzaAppuntamento(*s, srcDay, srcOra))) {
            s->remove();
            if (src->transaction() && src->transaction()->inTransaction()) src->transaction()->commit();
          }
          moved = true;
        } else {
          t->cancel();
          ChiudiDataSet(t);
        }
      }
      ChiudiDataSet(s);
      // Asks for the focused cell's values again, since DSAg was switched between the two agendas
      // above.
      GetEditParam(-1);
    }
  }
  if (auto* w = AgendaWindow())
    w->RefreshKeepRow();
  else
    Avanza(100);
  return moved;
}

// ---------------------------------------------------------------- shared by the views

TAgTestata CreaTestata() {
  TAgTestata t;
  // Created without a parent: the caller has to place it in a window. The layout makes it the
  // parent of the other widgets, which are then deleted with it.
  t.Panel2 = new QWidget;
  t.Panel2->setObjectName(QStringLiteral("Panel2"));
  // Needed for the background set by ColoraTestata to be painted.
  t.Panel2->setAutoFillBackground(true);
  t.layout = new QHBoxLayout(t.Panel2);
  t.layout->setContentsMargins(4, 2, 4, 2);
  t.Shape1 = new QFrame;
  t.Shape1->setObjectName(QStringLiteral("Shape1"));
  t.Shape1->setFixedSize(14, 14);
  t.Shape1->setAutoFillBackground(true);
  t.Panel2Text = new QLabel;
  t.Panel2Text->setObjectName(QStringLiteral("Panel2Text"));
  QFont bold = t.Panel2Text->font();
  bold.setBold(true);
  t.Panel2Text->setFont(bold);
  t.Panel2Text->setAlignment(Qt::AlignCenter);
  t.SpeedButton2 = new QToolButton;
  t.SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
  t.SpeedButton2->setText(QStringLiteral("P"));
  t.layout->addWidget(t.Shape1);
  // The stretch gives the text all the spare width, leaving the square and the button at the ends.
  t.layout->addWidget(t.Panel2Text, 1);
  t.layout->addWidget(t.SpeedButton2);
  return t;
}

// Keeps the widgets in the view's members as well, so the view can reach them after the header is
// placed.
TAgTestata TAgAbs::CreaHeader() {
  const TAgTestata t = CreaTestata();
  Panel2 = t.Panel2;
  Shape1 = t.Shape1;
  Panel2Text = t.Panel2Text;
  SpeedButton2 = t.SpeedButton2;
  return t;
}

// Colours the header with the agenda's colour and picks a text colour that contrasts with it.
void ColoraTestata(const TAgTestata& t, int colour) {
  QPalette p = t.Panel2->palette();
  p.setColor(QPalette::Window, ColorToQColor(colour));
  p.setColor(QPalette::WindowText, ColorToQColor(ColoreTestoContrasto(colour)));
  // Set already (a view rebuilt on the same agenda): each setPalette would cascade through the header.
  const auto giaPosta = [&p](const QWidget* w) { return w->testAttribute(Qt::WA_SetPalette) && w->palette() == p; };
  if (giaPosta(t.Panel2) && giaPosta(t.Panel2Text) && giaPosta(t.Shape1)) return;
  t.Panel2->setPalette(p);
  t.Panel2Text->setPalette(p);
  t.Shape1->setPalette(p);
}

namespace {
// The marks of slot row pos of agenda a on weekday wd: B, the opening ("2" where the
// chosen operator is absent), and C, the activity colour (invalid when none is shown).
std::pair<QString, QVariant> segni(int pos, size_t a, size_t wd, int attSel) {
  const QString mask = a < DM1->OrariAgenda.size() ? DM1->OrariAgenda[a][wd] : QString();
  // A row beyond the end of the mask counts as 1: with mask 110, row 2 gives 0 and row 5 gives 1.
  QString b = pos < mask.size() ? QString(mask.at(pos)) : QStringLiteral("1");
  // indexCurOp counts from 1 and 0 means no operator, so operator 1 reads entry 0.
  if (DM1->indexCurOp > 0 && DM1->indexCurOp - 1 < int(DM1->OrariOperatore.size())) {
    const QString om = DM1->OrariOperatore[size_t(DM1->indexCurOp - 1)][wd];
    // An operator's 0 replaces the agenda's own mark with 2; any other character leaves the mark
    // as it is.
    if (pos < om.size() && om.at(pos) == QLatin1Char('0')) b = QStringLiteral("2");
  }
  QVariant colore;
  if (a < DM1->ColoriAttivita.size() && size_t(pos) < DM1->ColoriAttivita[a].size()) {
    const QVariant c = DM1->ColoriAttivita[a][size_t(pos)][wd];
    const int num = DM1->NumeriAttivita[a][size_t(pos)][wd];
    // With attSel 0 the colours of all activities are shown, otherwise just those of the chosen
    // number.
    if (c.isValid() && !c.isNull() && (attSel == 0 || num == attSel)) colore = c;
  }
  return {b, colore};
}
}  // namespace

// Writes the marks into the current record, which must already be in edit or insert. Without an
// activity colour, C keeps the value it had.
void TAgAbs::SegniCella(int pos, size_t a, int n, size_t wd, int attSel) {
  ds::DataSet& t = kbmMemTable1;
  const auto [b, colore] = segni(pos, a, wd, attSel);
  t.field(Col(n).B).setAsString(b);
  if (colore.isValid()) t.field(Col(n).C).setValue(colore);
}

// The same marks for a row still being built outside the table. The row must already have a place
// for each data field, as at() throws when the position is beyond its end.
void TAgAbs::SegniCella(std::vector<QVariant>& riga, int pos, size_t a, int n, size_t wd, int attSel) {
  const ds::MemDataSet& t = kbmMemTable1;
  const auto [b, colore] = segni(pos, a, wd, attSel);
  const TColFields& c = Col(n);
  riga.at(size_t(c.B)) = ComeNelCampo(t.field(c.B), b);
  if (colore.isValid()) riga.at(size_t(c.C)) = ComeNelCampo(t.field(c.C), colore);
}

// Gives the value the form the field would store, so rows built in memory match rows written
// through the table. A value already of the right type is returned as it is, which spares the
// conversion for most cells; null becomes an empty variant.
QVariant TAgAbs::ComeNelCampo(const ds::Field& f, QVariant v) {
  if (!v.isValid() || v.isNull()) return QVariant();
  const int id = v.typeId();
  switch (f.dataType()) {
    case ds::FieldType::String:
    case ds::FieldType::Memo:
      if (id == QMetaType::QString) return v;
      break;
    case ds::FieldType::Integer:
      if (id == QMetaType::Int) return v;
      break;
    case ds::FieldType::SmallInt:
      // 200 passes unchanged, while 40000 does not fit and is left to the field's conversion.
      if (id == QMetaType::Int && std::abs(*static_cast<const int*>(v.constData())) <= 32767) return v;
      break;
    case ds::FieldType::Time:
      if (id == QMetaType::QTime) return v;
      break;
    default:
      break;
  }
  return f.convert(v);
}

// Counts the fields up to the first calculated one, so it relies on the calculated fields standing
// after all the data fields.
int TAgAbs::CampiDati() const {
  const ds::MemDataSet& t = kbmMemTable1;
  int dati = 0;
  while (dati < t.fieldCount() && !t.field(dati).isCalculated()) ++dati;
  return dati;
}

// Makes agenda a and the given column current, both in the view and in the data module, so the two
// do not drift apart. DM1 must exist.
void TAgAbs::ImpostaCellaCorrente(int a, int column) {
  CurFocusedAbsAg = a;
  DM1->CurFocusedAbsAg = a;
  if (a >= 0 && a < int(DM1->listAg.size())) {
    DM1->DSAg = DM1->listAg[size_t(a)].dataset;
    // The records of dxOrari follow the order of listAg, counted from 1: agenda 2 is record 3.
    DM1->dxOrari.setRecNo(a + 1);
  } else {
    // With no valid agenda there is no dataset, and the operations that test DSAg then do nothing.
    DM1->DSAg = nullptr;
  }
  CurFocusedAg = column;
  DM1->curFocusedColumnTag = column;
}
