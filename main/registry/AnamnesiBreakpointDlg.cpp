/*
 * Edits a list of database fields that trigger a break when a patient is opened, together with the
 * sound file kept in AnamnesisState(). It works directly on the caller's array, and the list box
 * shows the entries in the same order, so a row is also an index into that array. Fields arrive by
 * drag and drop through eventFilter and AddField. Changes end in mark, which sets the caller's
 * flag and emits changed.
 */
#include "AnamnesiBreakpointDlg.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

#include "patient/PatientAnamnesis.h"
#include "Prompter.h"

// The arrays and the flag are kept as references, so they must outlive the dialog. The window
// flags give a title bar without a close button, on top of the other windows.
TAnamnesiBreakpointDlg::TAnamnesiBreakpointDlg(FieldBreakPointArray& FieldsBreakPoint, FieldRecordArray& FieldsArray,
                                               bool& isDirtyBreakpoint, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_bps(FieldsBreakPoint),
      m_fields(FieldsArray),
      m_dirty(isDirtyBreakpoint) {
  setObjectName(QStringLiteral("AnamnesiBreakpointDlg"));
  setWindowTitle(QStringLiteral("Breakpoint"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(280, 420);
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel(QStringLiteral("Campi del database che generano\r\nun condizione di break all'apertura\r\ndel "
                                         "paziente.\r\nTrascinare i campi dei break sulla lista"),
                          this));
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setAcceptDrops(true);
  ListBox1->viewport()->setAcceptDrops(true);
  // An item view receives drag events on its viewport, so the filter sits there and sees them
  // before the list's own handling.
  ListBox1->viewport()->installEventFilter(this);
  ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  ActionElimina = new QAction(QStringLiteral("Elimina"), ListBox1);
  ActionElimina->setObjectName(QStringLiteral("ActionElimina"));
  ListBox1->addAction(ActionElimina);
  l->addWidget(ListBox1, 1);
  auto* f = new QFormLayout;
  EditCampo = new QLineEdit(this);
  EditCampo->setObjectName(QStringLiteral("EditCampo"));
  EditCampo->setReadOnly(true);
  EditDescrizione = new QLineEdit(this);
  EditDescrizione->setObjectName(QStringLiteral("EditDescrizione"));
  f->addRow(QStringLiteral("Campo"), EditCampo);
  f->addRow(QStringLiteral("Descrizione"), EditDescrizione);
  auto* sound = new QHBoxLayout;
  EditSuono = new QLineEdit(this);
  EditSuono->setObjectName(QStringLiteral("EditSuono"));
  BtnSuono = new QToolButton(this);
  BtnSuono->setObjectName(QStringLiteral("BtnSuono"));
  BtnSuono->setText(QStringLiteral("..."));
  sound->addWidget(EditSuono, 1);
  sound->addWidget(BtnSuono);
  f->addRow(QStringLiteral("Suono"), sound);
  l->addLayout(f);

  for (const FieldBreakPoint& b : m_bps) ListBox1->addItem(b.ComponentName);
  {
    isOperating = true;
    EditSuono->setText(AnamnesisState().fileWawAnamnesi);
    EditSuono->setToolTip(AnamnesisState().fileWawAnamnesi);
    isOperating = false;
  }
  // The rows were added before the signal was connected, so the empty state is set by hand.
  select(-1);
  connect(ListBox1, &QListWidget::currentRowChanged, this, &TAnamnesiBreakpointDlg::select);
  connect(ActionElimina, &QAction::triggered, this, &TAnamnesiBreakpointDlg::Elimina);
  connect(EditDescrizione, &QLineEdit::textEdited, this, [this](const QString& t) {
    const int row = ListBox1->currentRow();
    if (isOperating || row < 0 || row >= m_bps.size()) return;
    // Only the description changes; FieldName still identifies the column.
    m_bps[row].ComponentName = t;
    ListBox1->item(row)->setText(t);
    mark();
  });
  connect(EditSuono, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (isOperating) return;
    // The path is taken over at each keystroke, without checking that the file exists.
    AnamnesisState().fileWawAnamnesi = t;
    mark();
  });
  connect(BtnSuono, &QToolButton::clicked, this, &TAnamnesiBreakpointDlg::ChooseSound);
}

void TAnamnesiBreakpointDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // ChooseSound hides and shows the window again, which raises further show events; the flag keeps
  // the messages to the first one.
  if (!m_reported) {
    m_reported = true;
    ReportInvalid();
  }
}

// Names each entry whose column is not among the known fields, ignoring case. The entry stays
// until the user deletes it; with no known fields at all, each entry is reported.
void TAnamnesiBreakpointDlg::ReportInvalid() {
  for (const FieldBreakPoint& b : m_bps) {
    bool known = false;
    for (const FieldRecord& f : m_fields) known = known || f.FieldName.compare(b.FieldName, Qt::CaseInsensitive) == 0;
    if (!known) ui::showMessage(QStringLiteral("Campo ") + b.ComponentName + QStringLiteral(" non valido. Eliminarlo dalla lista"));
  }
}

// Shows an entry's column and description, or clears both and disables deletion when the row is
// out of range. isOperating makes the edit handlers ignore changes that come from here.
void TAnamnesiBreakpointDlg::select(int row) {
  isOperating = true;
  auto done = qScopeGuard([this] { isOperating = false; });
  const bool any = row >= 0 && row < m_bps.size();
  EditCampo->setText(any ? m_bps[row].FieldName : QString());
  EditDescrizione->setText(any ? m_bps[row].ComponentName : QString());
  ActionElimina->setEnabled(any);
}

void TAnamnesiBreakpointDlg::mark() {
  m_dirty = true;
  emit changed();
}

// Adds a column once: if it is already present in any case, that row is selected and false
// returned. A new entry uses the column name as its description until the user edits it.
bool TAnamnesiBreakpointDlg::AddField(const QString& column) {
  if (column.isEmpty()) return false;
  for (int i = 0; i < m_bps.size(); ++i)
    if (m_bps[i].FieldName.compare(column, Qt::CaseInsensitive) == 0) {
      ui::showMessage(QStringLiteral("Il Campo esiste già nella lista"));
      ListBox1->setCurrentRow(i);
      ListBox1->scrollToItem(ListBox1->item(i));
      return false;
    }
  // A column that is not among the known fields is still added, with type 1.
  int type = 1;
  for (const FieldRecord& f : m_fields)
    if (f.FieldName.compare(column, Qt::CaseInsensitive) == 0) type = f.FieldType;
  // The array grows before setCurrentRow, because that call leads to select, which reads the new
  // entry.
  m_bps.append({column, type, column});
  ListBox1->addItem(column);
  ListBox1->setCurrentRow(ListBox1->count() - 1);
  ListBox1->scrollToBottom();
  mark();
  return true;
}

void TAnamnesiBreakpointDlg::Elimina() {
  const int row = ListBox1->currentRow();
  if (row < 0 || row >= m_bps.size()) return;
  // Removed from the array first, since takeItem can move the current row and call select, which
  // must see the shortened array.
  m_bps.removeAt(row);
  delete ListBox1->takeItem(row);
  // Nothing stays selected, so repeating the command does not delete the neighbouring entry.
  ListBox1->setCurrentRow(-1);
  ListBox1->clearSelection();
  select(-1);
  mark();
}

void TAnamnesiBreakpointDlg::ChooseSound() {
  // The file choice would hide behind a window that stays on top.
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  // Changing a window flag hides the window, so the guard restores the flag and shows it again on
  // every way out, a cancelled choice included.
  auto back = qScopeGuard([this] {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
  });
  const QString path = ui::openFileName(EditSuono->text(), QStringLiteral("File wav (*.wav)"));
  if (path.isEmpty()) return;
  isOperating = true;
  EditSuono->setText(path);
  EditSuono->setToolTip(path);
  isOperating = false;
  AnamnesisState().fileWawAnamnesi = path;
  mark();
}

bool TAnamnesiBreakpointDlg::eventFilter(QObject* o, QEvent* e) {
  if (o != ListBox1->viewport()) return false;
  if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
    // Drag enter and move events derive from QDropEvent, so the cast holds for both. Returning
    // true keeps the list's own handling from deciding on the format.
    static_cast<QDropEvent*>(e)->acceptProposedAction();
    return true;
  }
  if (e->type() == QEvent::Drop) {
    auto* d = static_cast<QDropEvent*>(e);
    const QByteArray field = d->mimeData()->data(QStringLiteral("application/x-lumetra-anamnesi-field"));
    // The data is the column name in UTF-8. A drop without this format is accepted but adds
    // nothing.
    if (!field.isEmpty()) AddField(QString::fromUtf8(field));
    d->acceptProposedAction();
    return true;
  }
  return false;
}
