// The therapy list: order (renumbering, moving a main therapy with its linked
// rows), saving the focused row, row height, typical notes, the look of a cell.
#include "Commands.h"
#include "DMCltTerList.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QPainter>
#include <QPalette>

#include "DMClt.h"
#include "PrezziStruct.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DMDialogs.h"
#include "DMMain.h"
#include "DataSetTreeModel.h"
#include "FbDatabase.h"
#include "FontText.h"
#include "LmError.h"
#include "SqlDataSet.h"

namespace {

// Rewrites the VIEWID numbers that order the therapy rows, and works out a cell's colours and font
// from plain values. The order commands take keys and numbers from TreeTerapie first, then write
// the rows of IBClin through SetViewId while a TreeWrite object is alive, and commit after it is
// gone. SetViewId moves the dataset's cursor, so code that needs a certain current row must go
// back to it. The row height and the typical notes are handled by dialogs that act on the same
// data module.
const QString kViewId = QStringLiteral("VIEWID");
const QString kAutoId = QStringLiteral("AUTOID");
const QString kProgressivo = QStringLiteral("PROGRESSIVO");

// The chart rows' tag while the data module writes them: their edit and post rules skip their checks.
constexpr int kBulkTag = -100;

[[noreturn]] void PositionError() { throw lm::Error(QStringLiteral("Errore Posizionamento record")); }

// Tag -100, the tree's updates held and, for a renumbering, the chart's controls
// silent, for the lifetime of the object: every exit restores them.
class TreeWrite {
public:
  TreeWrite(TDMClt& dm, bool silenceControls) : m_dm(dm), m_silent(silenceControls) {
    m_dm.TreeTerapie->beginUpdate();
    if (m_silent) m_dm.IBClin->disableControls();
    m_dm.IBClin->setTag(kBulkTag);
  }
  // Undoes the constructor's steps in reverse, after cancelling a pending edit while the bulk tag
  // is still set. What cancel throws is swallowed, because this may run during unwinding, where a
  // second exception would end the program.
  ~TreeWrite() {
    try {
      if (m_dm.IBClin->isEditing()) m_dm.IBClin->cancel();  // a failed post leaves nothing half-written
    } catch (...) {
    }
    m_dm.IBClin->setTag(0);
    if (m_silent) m_dm.IBClin->enableControls();
    m_dm.TreeTerapie->endUpdate();
  }

private:
  TDMClt& m_dm;
  bool m_silent;
};

// Makes the chart row with that AUTOID current (the tree's position first, the row
// searched when the position no longer holds it).
void GotoRow(TDMClt& dm, qint64 key) {
  const QModelIndex i = dm.TreeTerapie->indexOfKey(key);
  if (i.isValid()) {
    // Row positions of the tree count from 0 and record numbers from 1, hence the + 1.
    dm.IBClin->setRecNo(dm.TreeTerapie->rowPosition(i) + 1);
    if (dm.IBClin->fieldByName(kAutoId).asInt64() == key) return;
  }
  if (!dm.IBClin->locate(kAutoId, key)) PositionError();
}

// Leaves the row with that key current and writes only on a real change. An empty VIEWID counts as
// different from any value, so it is filled even when the value is 0. The commit is left to the
// caller.
void SetViewId(TDMClt& dm, qint64 key, int value) {
  GotoRow(dm, key);
  ds::Field& f = dm.IBClin->fieldByName(kViewId);
  if (!f.isNull() && f.asInteger() == value) return;
  dm.IBClin->edit();
  f.setAsInteger(value);
  dm.IBClin->post();
}

// Commit retaining keeps the transaction open, so the chart can go on using it after the save.
void CommitChart(TDMClt& dm) {
  if (db::Transaction* t = dm.IBClin->transaction(); t && t->inTransaction()) t->commitRetaining();
}

}  // namespace

// --- drawing rules

QColor ListColour(const QStringList& list, const QString& code) {
  const QString key = code.trimmed();
  if (key.isEmpty()) return {};
  for (const QString& line : list) {
    // The first line with the code decides, whatever the case of its letters: " ab " finds
    // "AB=255" and gives colour 255. If the text after the sign is not a number the result is
    // invalid, and later lines with the same code are not tried.
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0) continue;
    bool ok = false;
    const int colour = line.mid(eq + 1).trimmed().toInt(&ok);
    return ok ? ColorToQColor(colour) : QColor();
  }
  return {};
}

int IndiceImmagineTerapie(int index) { return index == 0 ? -1 : index; }

TTerapieCellLook TerapieCellLook(const TTerapieCell& cell, const QStringList& coloriOp, const QStringList& coloriTip,
                                 const QColor& windowColour) {
  TTerapieCellLook look;
  if (cell.colourColumn) {
    QColor c;
    // A stored colour of 0 counts as no colour. The operator flag chooses one list only: an
    // operator missing from coloriOp gets the window colour, not the colour of the type.
    if (!cell.colour.isNull() && cell.colour.toInt() != 0)
      c = ColorToQColor(cell.colour.toInt());
    else if (cell.colourByOperator)
      c = ListColour(coloriOp, cell.operatorCode);
    else
      c = ListColour(coloriTip, cell.typeCode);
    if (!c.isValid()) c = windowColour;
    look.background = look.foreground = c;
  } else {
    // Bold stays on a selected row; only the background is withheld, so that the selection colour
    // remains visible.
    look.bold = cell.imageIndex == 1 || cell.imageIndex == 2;
    if (!cell.selectedInFocus) {
      if (cell.imageIndex == 1) look.background = QColor(192, 220, 192);
      if (cell.imageIndex == 2) look.background = QColor(166, 202, 240);
    }
  }
  look.strikeOut = !cell.state.isNull() && cell.state.toInt() == 4;
  return look;
}

// --- commands

void TDMClt::ActionTerRinumeraExecute() {
  // A read-only folder is never written, whoever calls.
  if (ReadOnly() || !IBClin->active() || TreeTerapie->nodeCount() == 0) return;
  // The order is copied before the first write, because the numbers about to change are the ones
  // that define it.
  const std::vector<qint64> keys = TreeTerapie->keysInTreeOrder();
  {
    TreeWrite write(*this, true);
    // Numbering restarts at 1: three nodes get 1, 2 and 3, and ps.lastViewId ends at 3, the
    // highest number in use.
    ps.lastViewId = 0;
    for (qint64 key : keys) SetViewId(*this, key, ++ps.lastViewId);
  }
  // back to the first node
  TreeTerapie->setCurrentIndex(TreeTerapie->index(0, 0));
  CommitChart(*this);
}

// Swaps two neighbouring blocks, each a main row followed by its linked rows; tag 1 moves up,
// other tags down. The arithmetic expects consecutive numbers inside and between the blocks.
// Moving down with A = 1, M = 1 and B = 3, K = 2: the neighbour gets 1 and its rows 2 and 3, the
// moved row 3 - 1 + 2 = 4 and its linked row 5.
void TDMClt::ActionTerGiuExecute(int tag) {
  if (ReadOnly() || !IBClin->active() || IBClin->isEmpty()) return;
  const QModelIndex moved = TreeTerapie->currentIndex();
  // Only a main therapy moves, with its linked rows.
  if (!moved.isValid() || TreeTerapie->level(moved) != 0) return;
  const qint64 movedKey = TreeTerapie->keyOf(moved);
  if (movedKey == 0) return;
  const bool up = tag == 1;
  const std::vector<qint64> top = TreeTerapie->childKeys({});
  const int at = int(std::find(top.begin(), top.end(), movedKey) - top.begin());
  if (at >= int(top.size())) return;
  const int other = up ? at - 1 : at + 1;
  if (other < 0 || other >= int(top.size())) return;  // first or last main therapy
  const qint64 nbKey = top[other];
  const QModelIndex nb = TreeTerapie->indexOfKey(nbKey);
  // Both numbers and both lists of linked rows are read before the first write, since the formulas
  // below need the old values.
  const int A = TreeTerapie->fieldValue(moved, kViewId).toInt();
  const int B = TreeTerapie->fieldValue(nb, kViewId).toInt();
  const std::vector<qint64> movedChildren = TreeTerapie->childKeys(moved);
  const std::vector<qint64> nbChildren = TreeTerapie->childKeys(nb);
  const int M = int(movedChildren.size()), K = int(nbChildren.size());
  // Equal numbers leave nothing to swap, for instance two rows whose VIEWID is empty, both read as
  // 0.
  if (nbKey == movedKey || A == B) return;
  {
    TreeWrite write(*this, false);
    SetViewId(*this, nbKey, A);
    if (up) {
      // the neighbour goes down
      if (K > 0) {
        // Moving up with A = 4, M = 1 and B = 1, K = 2: the neighbour gets 4 - 2 + 1 = 3 and its
        // rows, filled from the last, 5 and 4; the moved row then takes 1 and its linked row 2.
        SetViewId(*this, nbKey, A - K + M);
        for (int i = K - 1, v = A + M; i >= 0; --i, --v) SetViewId(*this, nbChildren[i], v);
      } else if (M > 0) {
        SetViewId(*this, nbKey, A + M);
      }
    } else if (K > 0) {
      // the neighbour goes up
      for (int i = 0; i < K; ++i) SetViewId(*this, nbChildren[i], A + 1 + i);
    }
    SetViewId(*this, movedKey, B);
    if (!up) {
      SetViewId(*this, movedKey, B - M + K);
      for (int i = M - 1, v = B + K; i >= 0; --i, --v) SetViewId(*this, movedChildren[i], v);
    } else if (M > 0) {
      for (int i = 0; i < M; ++i) SetViewId(*this, movedChildren[i], B + 1 + i);
    }
    // The last write left the cursor on another row of the two blocks; the moved therapy becomes
    // current again.
    GotoRow(*this, movedKey);
  }
  CommitChart(*this);
}

void TDMClt::ActionTerGiuUpdate() {
  bool on = CurId() > 0 && !ReadOnly() && IBClin->active() && !IBClin->isEmpty();
  if (on) {
    // Only a main row (PROGRESSIVO 0) that already has a number can be moved.
    on = IBClin->fieldByName(kProgressivo).asInt64() == 0 && IBClin->fieldByName(kViewId).asInteger() != 0;
  }
  Action(cmd::ActionTerGiu)->setEnabled(on);
  Action(cmd::ActionTerSu)->setEnabled(on);
}

void TDMClt::ActionTerSaveExecute() {
  if (IBClin->isEditing()) IBClin->post();
}

void TDMClt::ActionTerSaveUpdate() { Action(cmd::ActionTerSave)->setEnabled(IBClin->state() == ds::State::Edit); }

void TDMClt::AltezzaCelleCambiata(int height) {
  heightcxClin = height;
  if (TClinList* list = cxDBTreeListClin.data()) {
    list->RowHeight = height;
    emit list->Changed();  // the rows are laid out again
  }
}

void TDMClt::ActionClinAltezzaCelleExecute() {
  const std::unique_ptr<IAltezzaCelleDialog> dlg = DMDialogs().AltezzaCelle();
  const int before = heightcxClin;
  dlg->SetAltezza(before);
  // The height is applied while the user is still choosing, so on acceptance heightcxClin already
  // holds the value to store, and on cancel the earlier one has to be put back.
  dlg->SetOnChange([this](int h) { AltezzaCelleCambiata(h); });
  if (dlg->Execute()) {
    WriteSetupInt(QStringLiteral("Setup"), QStringLiteral("heightcxClin"), heightcxClin);
  } else {
    AltezzaCelleCambiata(before);
  }
}

void TDMClt::cxEditRepository1NoteClinicaPropertiesButtonClick(ds::DataSet* d, const QString& field) {
  ds::Field* f = d ? d->findField(field) : nullptr;
  if (!f) return;
  QString text = f->asString();
  const int tipo = d == IBClin ? 0 : 1;
  if (!DMDialogs().MemoTipiciClin(tipo, f->size(), QString(), text) || text.isEmpty()) return;
  d->edit();
  // The text is cut to the column's size so that the post fits; a size of 0 is taken as no limit.
  f->setAsString(f->size() > 0 ? text.left(f->size()) : text);
  d->post();
}
