/*
 * Makes the widgets under a root selectable, movable and resizable while the program runs. An
 * application-wide event filter maps mouse and key events to a design target and hands them to the
 * handlers, which change the selection and place the grab handles around it. Undo has two steps:
 * TakeSnapshot records the selection before a change, and PushSnapshot moves that record to the
 * stack once something really changes. GetUndo finds controls again by object name, so names must
 * be unique under the root.
 */
#include "FormDesigner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QTabBar>
#include <QTabWidget>
#include <QUuid>

#include "AnamnesiLayout.h"
#include "LabeledDBEdit.h"

namespace {

void setBounds(QWidget* w, const QRect& r) {
  if (auto* e = qobject_cast<TLabeledDBEdit*>(w))
    e->SetBounds(r.x(), r.y(), r.width(), r.height());
  else
    w->setGeometry(r);
}

// Labels and bevels are drawn, not windowed: a Ctrl click only deselects them.
bool isWindowed(const QWidget* w) {
  const QString c = anamnesis::ControlClass(w);
  return c != QLatin1String("TLabel") && c != QLatin1String("TBevel");
}

QWidget* findControl(QWidget* root, const QString& name) {
  if (name.isEmpty()) return nullptr;
  for (QWidget* w : root->findChildren<QWidget*>(name))
    if (!anamnesis::ControlClass(w).isEmpty()) return w;
  return nullptr;
}

}  // namespace

// --- TUndoBuffer

void TUndoBuffer::AddTempUndo(const QList<QWidget*>& Flist, bool isNew) {
  Level level;
  for (QWidget* w : Flist) {
    if (!w || anamnesis::ControlClass(w).isEmpty()) continue;
    // A new control has no earlier state, so its Parent stays null and undo will delete it. For
    // the others the parent is kept, so that a control deleted later can be rebuilt in place.
    level.append({w->objectName(), isNew ? nullptr : w->parentWidget(), isNew, anamnesis::ControlClass(w).left(255),
                  anamnesis::WriteControl(anamnesis::ControlOf(w))});
  }
  FTempUndo = level;
}

void TUndoBuffer::CopyToUndo() {
  if (!FTempUndo) return;
  // At the limit the oldest level goes first: with a maximum of 21, a stack of 21 is above 20,
  // drops to 20 and is 21 again after the append.
  if (FUndo.size() > designer::MaxUndoLevels - 1) FUndo.removeFirst();
  FUndo.append(*FTempUndo);
  FTempUndo.reset();
}

// The outcome depends on whether the control still exists: a new one is deleted, an existing one
// gets its recorded state back, and a vanished one is rebuilt if its old parent is still alive.
// The undone level is not kept for a redo.
void TUndoBuffer::GetUndo(QWidget* Parent) {
  if (FUndo.isEmpty() || !Parent) return;
  const Level level = FUndo.takeLast();
  for (auto it = level.rbegin(); it != level.rend(); ++it) {
    QWidget* found = findControl(Parent, it->Name);
    if (found && it->isNew) {
      delete found;
    } else if (found) {
      anamnesis::ApplyControl(found, anamnesis::ReadControl(it->Stream));
    } else if (!it->isNew && it->Parent) {
      anamnesis::CreateControl(it->Parent, anamnesis::ReadControl(it->Stream), nullptr)->show();
    }
  }
}

// --- TGrabHandle

TGrabHandle::TGrabHandle(TDesignerHook* designer, QWidget* control, TGrabHandleDirect direct)
    : QWidget(control->parentWidget()), FDesigner(designer), FControl(control), FDirect(direct) {
  // The handle is a child of the control's parent, not of the control, so it shares the control's
  // coordinates and can lie across its edge without being clipped. The control therefore needs a
  // parent widget.
  setObjectName(QStringLiteral("TGrabHandle"));
  resize(designer::GrabHandleSize, designer::GrabHandleSize);
}

void TGrabHandle::Place(int selectedCount) {
  if (!FControl) return;
  setGeometry(designer::GrabHandleRect(FDirect, FControl->geometry()));
  FColor = selectedCount == 1 ? QColor(Qt::black) : QColor(Qt::darkGray);
  setCursor(designer::GrabHandleCursor(FDirect, selectedCount));
  raise();
  update();
}

void TGrabHandle::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), FColor); }

void TGrabHandle::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || FDesigner->ControlCount() > 1 || !FControl) return;
  FDragging = true;
  FBefore = e->globalPosition().toPoint();
}

void TGrabHandle::mouseMoveEvent(QMouseEvent* e) {
  if (!FDragging || !FControl) return;
  const QPoint p = e->globalPosition().toPoint();
  // The offset is old minus new position, so a move 5 pixels to the right passes -5 in x. FBefore
  // advances per axis and only where HandleDrag took the step, so movement it did not use adds up
  // until it is enough.
  const designer::HandleStep s = designer::HandleDrag(FDirect, FControl->geometry(), FBefore.x() - p.x(), FBefore.y() - p.y());
  if (!s.movedX && !s.movedY) return;
  setBounds(FControl, s.bounds);
  if (s.movedX) FBefore.setX(p.x());
  if (s.movedY) FBefore.setY(p.y());
  // A resize is a change like a move: it is marked and can be undone, so that
  // closing the designer asks to save it.
  FDesigner->isDirty = true;
  // The pending level was recorded earlier with the old bounds, so pushing after setBounds still
  // saves the right state.
  FDesigner->PushSnapshot();
  FDesigner->ShowGrabHandle(true);
  if (FDesigner->FOnMouseMove) FDesigner->FOnMouseMove(FControl, p);
}

void TGrabHandle::mouseReleaseEvent(QMouseEvent* e) {
  if (!FDragging) return;
  FDragging = false;
  FDesigner->ShowGrabHandle(true);
  if (FDesigner->Inspector && FControl) FDesigner->Inspector(FControl);
  if (FDesigner->FOnMouseUp) FDesigner->FOnMouseUp(FControl, e->globalPosition().toPoint());
}

// --- TGrabHandleManager

TGrabHandleManager::~TGrabHandleManager() { Clear(); }

void TGrabHandleManager::Create(QWidget* control) {
  for (int d = fdLeftUp; d <= fdLeft; ++d) FHandles.append(new TGrabHandle(FDesigner, control, TGrabHandleDirect(d)));
}

// Also sweeps out entries whose handle was already deleted with its parent widget, or whose
// control is gone. The QPointers are null in those cases, and deleting null does nothing.
void TGrabHandleManager::Remove(QWidget* control) {
  for (auto it = FHandles.begin(); it != FHandles.end();) {
    if (!*it || (*it)->Control() == control || !(*it)->Control()) {
      delete it->data();
      it = FHandles.erase(it);
    } else {
      ++it;
    }
  }
}

void TGrabHandleManager::Clear() {
  for (const QPointer<TGrabHandle>& h : FHandles) delete h.data();
  FHandles.clear();
}

void TGrabHandleManager::Show(bool show, int selectedCount) {
  for (const QPointer<TGrabHandle>& h : FHandles) {
    if (!h) continue;
    h->Place(selectedCount);
    // A single selected control shows all its handles; with several, just the corner ones appear,
    // as markers that cannot be dragged.
    h->setVisible(show && (selectedCount == 1 || designer::IsCorner(h->Direct())));
  }
}

QList<TGrabHandle*> TGrabHandleManager::Handles(QWidget* control) const {
  QList<TGrabHandle*> out;
  for (const QPointer<TGrabHandle>& h : FHandles)
    if (h && h->Control() == control) out << h.data();
  return out;
}

// --- TDesignerHook

TDesignerHook::TDesignerHook(QWidget* form, QWidget* root, TUndoBuffer* undo)
    : FGrabHandleManager(std::make_unique<TGrabHandleManager>(this)), FForm(form), FRoot(root), FUndoBuffer(undo) {
  qApp->installEventFilter(this);
  connect(form, &QObject::destroyed, this, [this](QObject* o) { Notification(o); });
}

TDesignerHook::~TDesignerHook() {
  qApp->removeEventFilter(this);
  FGrabHandleManager.reset();
  delete FBand.data();
}

QList<QWidget*> TDesignerHook::Selection() const {
  QList<QWidget*> out;
  for (const QPointer<QWidget>& w : FControls)
    if (w) out << w.data();
  return out;
}

bool TDesignerHook::IsSelected(const QWidget* w) const {
  for (const QPointer<QWidget>& c : FControls)
    if (c == w) return true;
  return false;
}

// Returns the widget that really ends up selected, which is the edit when its bound label is
// passed. Handles are created here but stay hidden until ShowGrabHandle.
QWidget* TDesignerHook::Add(QWidget* AControl) {
  if (!AControl) return nullptr;
  if (anamnesis::ControlClass(AControl).isEmpty() && AControl->parentWidget())
    for (auto* e : AControl->parentWidget()->findChildren<TLabeledDBEdit*>(Qt::FindDirectChildrenOnly))
      if (e->EditLabel() == AControl) AControl = e;
  if (IsSelected(AControl)) return AControl;
  FControls.append(AControl);
  if (AControl != FForm && AControl != FRoot) FGrabHandleManager->Create(AControl);
  connect(AControl, &QObject::destroyed, this, &TDesignerHook::Notification, Qt::UniqueConnection);
  return AControl;
}

void TDesignerHook::Remove(QWidget* AControl) {
  FControls.removeAll(AControl);
  FGrabHandleManager->Remove(AControl);
  ShowGrabHandle(!FHidden);
}

void TDesignerHook::Clear() {
  FControls.clear();
  FGrabHandleManager->Clear();
  if (Inspector) Inspector(nullptr);
  UpdateAction();
}

void TDesignerHook::ShowGrabHandle(bool Show) {
  FHidden = !Show;
  FGrabHandleManager->Show(Show && !FDragging, ControlCount());
}

void TDesignerHook::UpdateAction() {
  if (ActionList) ActionList();
}

void TDesignerHook::Notification(QObject* AnObject) {
  if (AnObject == FForm) {
    qApp->removeEventFilter(this);
    FForm = nullptr;
  }
  // Qt clears QPointers before it emits destroyed, so a dying control appears here as a null
  // entry; the comparison covers a direct call for a control that is still alive.
  for (auto it = FControls.begin(); it != FControls.end();) {
    if (!*it || it->data() == AnObject)
      it = FControls.erase(it);
    else
      ++it;
  }
  if (FGrabHandleManager) FGrabHandleManager->Remove(static_cast<QWidget*>(AnObject));
}

QString TDesignerHook::UniqueName(const QString& BaseName) {
  return BaseName + QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

void TDesignerHook::TakeSnapshot() {
  FUndoBuffer->AddTempUndo(Selection(), false);
  FCanUndo = true;
}

// FCanUndo lets each snapshot reach the stack once. Handlers can therefore call this at every step
// of a drag or key run, and the whole run shares one undo level until the next TakeSnapshot.
void TDesignerHook::PushSnapshot() {
  if (FCanUndo) {
    FUndoBuffer->CopyToUndo();
    FCanUndo = false;
  }
  UpdateAction();
}

void TDesignerHook::EndDrag() {
  FDragging = false;
  FDraggingControl = nullptr;
  ShowGrabHandle(true);
}

bool TDesignerHook::isPage(const QWidget* w) const {
  auto* tabs = qobject_cast<QTabWidget*>(FRoot.data());
  return tabs && w && tabs->indexOf(const_cast<QWidget*>(w)) >= 0;
}

bool TDesignerHook::isContainer(const QWidget* w) const {
  return w == FRoot || isPage(w) || anamnesis::CanHoldControls(w);
}

// Walks up from the receiver to the nearest designable widget, so a click on an inner part of a
// compound control counts as the control itself. Null lets the event through untouched: grab
// handles need that for their own dragging, and the tab bar for switching pages. A lost window or
// root also gives null, which turns the engine off.
QWidget* TDesignerHook::TargetOf(QWidget* receiver) const {
  if (!FForm || !FRoot || !receiver || qobject_cast<TGrabHandle*>(receiver)) return nullptr;
  if (receiver == FForm) return FForm;
  if (receiver != FRoot && !FRoot->isAncestorOf(receiver)) return nullptr;
  if (auto* tabs = qobject_cast<QTabWidget*>(FRoot.data()))
    if (receiver == tabs->tabBar() || tabs->tabBar()->isAncestorOf(receiver)) return nullptr;  // pages still switch
  for (QWidget* w = receiver; w && w != FRoot; w = w->parentWidget()) {
    if (!anamnesis::ControlClass(w).isEmpty()) return w;
    if (w->parentWidget())
      for (auto* e : w->parentWidget()->findChildren<TLabeledDBEdit*>(Qt::FindDirectChildrenOnly))
        if (e->EditLabel() == w) return e;
    if (isPage(w)) return w;
  }
  return FRoot;
}

bool TDesignerHook::eventFilter(QObject* o, QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      break;
    default:
      return false;
  }
  auto* w = qobject_cast<QWidget*>(o);
  if (!w || !w->isWidgetType()) return false;
  QWidget* t = TargetOf(w);
  if (!t) return false;
  // Events for the root or anything below it are swallowed, even wheel and context menu events
  // that no handler gets.
  const bool consume = t != FForm;
  QPointer<TDesignerHook> self(this);
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() == Qt::LeftButton || me->button() == Qt::RightButton)
        MouseDown(t, me->button(), me->modifiers(), me->globalPosition().toPoint());
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() == Qt::LeftButton) MouseUp(t, me->button(), me->globalPosition().toPoint());
      break;
    }
    case QEvent::MouseButtonDblClick: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() == Qt::LeftButton && FOnDblClick) FOnDblClick(t, me->globalPosition().toPoint());
      break;
    }
    case QEvent::MouseMove: MouseMove(t, static_cast<QMouseEvent*>(e)->globalPosition().toPoint()); break;
    case QEvent::KeyPress: KeyDown(static_cast<QKeyEvent*>(e)); break;
    case QEvent::KeyRelease: KeyUp(static_cast<QKeyEvent*>(e)); break;
    default: break;
  }
  return consume;
}

QRect TDesignerHook::confine(const QWidget* control) const {
  const QWidget* p = control ? control->parentWidget() : nullptr;
  if (!p) return QRect();
  return QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
}

QPoint TDesignerHook::clamp(const QPoint& g) const {
  // The cursor stays in the dragged control's parent: beyond it the drag follows its edge.
  if (!FMouseRect.isValid()) return g;
  // QRect::right() is left + width - 1: for a parent at x 100 that is 200 wide, a cursor at 350 is
  // held at 299.
  return QPoint(qBound(FMouseRect.left(), g.x(), FMouseRect.right()), qBound(FMouseRect.top(), g.y(), FMouseRect.bottom()));
}

// A left press is one of four gestures: a plain click on a page clears the selection, Shift
// toggles a control, Ctrl or a click on the root starts a rubber band or picks one control, and a
// plain click on a control begins a drag. Other buttons leave the selection alone.
void TDesignerHook::MouseDown(QWidget* sender, Qt::MouseButton button, Qt::KeyboardModifiers mods, const QPoint& global) {
  if (button == Qt::LeftButton) {
    if (FDragging) return;
    const bool ctrl = mods.testFlag(Qt::ControlModifier), shift = mods.testFlag(Qt::ShiftModifier);
    if (isPage(sender) && !ctrl) {
      Clear();
    } else if (shift) {
      if (sender != FRoot && sender != FForm) {
        if (!IsSelected(sender)) {
          Add(sender);
          ShowGrabHandle(true);
          TakeSnapshot();
        } else {
          Remove(sender);
        }
      }
    } else if (ctrl || sender == FRoot) {
      // Read before Clear, which would erase the answer: a Ctrl click on a selected control that
      // is no container only deselects it.
      const bool wasSelected = IsSelected(sender);
      Clear();
      if (isContainer(sender)) {
        FSelecting = true;
        // A band begun on the root belongs to the visible page, because SelectRect looks only at
        // direct children of its container.
        FSelectContainer = sender == FRoot ? static_cast<QTabWidget*>(FRoot.data())->currentWidget() : sender;
        if (!FSelectContainer) FSelectContainer = sender;
        FPointStart = FPointEnd = global;
        if (!FBand) FBand = new QRubberBand(QRubberBand::Rectangle, FSelectContainer);
        FBand->setParent(FSelectContainer);
        FBand->setGeometry(QRect(FSelectContainer->mapFromGlobal(global), QSize()));
        FBand->show();
        return;
      }
      if (isWindowed(sender) && !wasSelected && sender != FForm) {
        Add(sender);
        ShowGrabHandle(true);
        TakeSnapshot();
        if (Inspector) Inspector(sender);
        UpdateAction();
        return;
      }
    } else if (sender != FForm) {
      // Pressing a control that is already selected keeps the whole selection, so the group can be
      // dragged together.
      if (!IsSelected(sender)) {
        Clear();
        Add(sender);
      }
      // Recorded now but pushed only once MouseMove passes the threshold, so a click without
      // movement adds no undo level.
      TakeSnapshot();
      FDragging = true;
      FDraggingControl = sender;
      ShowGrabHandle(false);
      FMouseRect = confine(sender);
      FBeforDragPos = global;
    }
  }
  if (Inspector) Inspector(ControlCount() == 1 ? Controls(0) : nullptr);
  UpdateAction();
  if (FRoot && sender != FForm) FRoot->setFocus(Qt::MouseFocusReason);
  if (FOnMouseDown) FOnMouseDown(sender, button, mods, global);
}

void TDesignerHook::MouseMove(QWidget* sender, const QPoint& global) {
  if (FDragging && FDraggingControl) {
    const QPoint p = clamp(global);
    const QPoint d = p - FBeforDragPos;
    // Below the threshold FBeforDragPos stays put, so slow movement adds up instead of being lost.
    // After a step it restarts from the clamped position.
    if (std::abs(d.x()) > designer::DragThreshold || std::abs(d.y()) > designer::DragThreshold) {
      PushSnapshot();
      QWidget* parent = FDraggingControl->parentWidget();
      // The offset applies to siblings of the dragged control; selected controls with another
      // parent drop out of the selection. Selection() returns a copy, so Remove can change
      // FControls inside the loop.
      for (QWidget* c : Selection()) {
        if (c->parentWidget() == parent)
          c->move(c->pos() + d);
        else
          Remove(c);
      }
      isDirty = true;
      FBeforDragPos = p;
    }
  } else if (FSelecting && FSelectContainer && FBand) {
    FPointEnd = global;
    FBand->setGeometry(QRect(FSelectContainer->mapFromGlobal(FPointStart), FSelectContainer->mapFromGlobal(global)).normalized());
  }
  if (FOnMouseMove) FOnMouseMove(sender, global);
}

void TDesignerHook::MouseUp(QWidget* sender, Qt::MouseButton, const QPoint& global) {
  if (FDragging) {
    FDragging = false;
    FDraggingControl = nullptr;
    FMouseRect = QRect();
    ShowGrabHandle(true);
    if (Inspector) Inspector(ControlCount() == 1 ? Controls(0) : nullptr);
  } else if (FSelecting) {
    FSelecting = false;
    if (FBand) FBand->hide();
    if (FSelectContainer) {
      // normalized() allows dragging up or to the left. A press and release on one pixel still
      // gives a 1 by 1 rectangle, since both QRect corners are inclusive.
      SelectRect(FSelectContainer, QRect(FSelectContainer->mapFromGlobal(FPointStart), FSelectContainer->mapFromGlobal(global)).normalized());
      ShowGrabHandle(true);
      TakeSnapshot();
      if (Inspector) Inspector(ControlCount() == 1 ? Controls(0) : nullptr);
    }
  }
  UpdateAction();
  if (FOnMouseUp) FOnMouseUp(sender, global);
}

void TDesignerHook::SelectRect(QWidget* container, const QRect& r) {
  Clear();
  for (QObject* o : container->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || anamnesis::ControlClass(w).isEmpty() || !FRoot->isAncestorOf(w)) continue;
    if (w->geometry().intersects(r)) Add(w);
  }
  UpdateAction();
}

void TDesignerHook::KeyDown(QKeyEvent* e) {
  const bool shift = e->modifiers().testFlag(Qt::ShiftModifier), ctrl = e->modifiers().testFlag(Qt::ControlModifier);
  const int key = e->key();
  const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
  // An arrow without Shift or Ctrl moves nothing here, and a selection of just the window is left
  // alone. The pending level covers the whole selection, so the push made for the first control
  // serves the rest.
  if (!FControls.isEmpty() && (shift || ctrl) && arrow && !(ControlCount() == 1 && Controls(0) == FForm)) {
    for (QWidget* c : Selection()) {
      ShowGrabHandle(false);
      setBounds(c, designer::KeyStep(c->geometry(), key, shift, ctrl));
      isDirty = true;
      PushSnapshot();
      ShowGrabHandle(true);
    }
  }
  if (FOnKeyDown) FOnKeyDown(e);
}

void TDesignerHook::KeyUp(QKeyEvent* e) {
  if (FOnKeyUp) FOnKeyUp(e);
}
