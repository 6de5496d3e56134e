#pragma once
// The run-time form designer engine: makes the controls under a root widget
// editable in a running window. An application event filter sees the keyboard
// and mouse input of every control under the root before the control does
// (the controls do not react: design state); the window's own input is handled
// and still delivered. Selection in order (the first is the reference of the
// alignments), eight grab handles per selected control, drags, rubber band,
// Ctrl/Shift with arrows. TUndoBuffer keeps undo levels as the controls written
// in the questionnaire layout format. The engine knows nothing else of the
// questionnaire: it re-creates the layout classes only.
#include <QList>
#include <QPointer>
#include <QRubberBand>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

#include "DesignerRules.h"

class QKeyEvent;
class QRubberBand;
class TDesignerHook;

class TUndoBuffer {
public:
  struct Item {
    QString Name;              // the control is found again by name under the root
    QPointer<QWidget> Parent;  // at snapshot time; unset for a new control
    bool isNew = false;
    QString ClassName;
    QByteArray Stream;  // the control in the layout format
  };
  using Level = QList<Item>;

  void AddTempUndo(const QList<QWidget*>& Flist, bool isNew);
  void CopyToUndo();  // pushes the pending level; at most 21 levels (the oldest dropped)
  // Restores the top level (last item first) under Parent (the root) and drops it.
  void GetUndo(QWidget* Parent);
  void GetRedo() {}
  void ClearUndo() { FUndo.clear(); }
  void ClearTempUndo() { FTempUndo.reset(); }
  int UndoCount() const { return int(FUndo.size()); }
  bool HasTempUndo() const { return FTempUndo.has_value(); }

private:
  std::optional<Level> FTempUndo;
  QList<Level> FUndo;
};

class TGrabHandle : public QWidget {
  Q_OBJECT
public:
  TGrabHandle(TDesignerHook* designer, QWidget* control, TGrabHandleDirect direct);
  QWidget* Control() const { return FControl; }
  TGrabHandleDirect Direct() const { return FDirect; }
  void Place(int selectedCount);

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

private:
  TDesignerHook* FDesigner;
  QPointer<QWidget> FControl;
  TGrabHandleDirect FDirect;
  QPoint FBefore;  // screen
  bool FDragging = false;
  QColor FColor = Qt::black;
};

// Owns every handle; freed with the hook.
class TGrabHandleManager {
public:
  explicit TGrabHandleManager(TDesignerHook* d) : FDesigner(d) {}
  ~TGrabHandleManager();
  void Create(QWidget* control);
  void Remove(QWidget* control);
  void Clear();
  void Show(bool show, int selectedCount);
  QList<TGrabHandle*> Handles(QWidget* control) const;

private:
  TDesignerHook* FDesigner;
  QList<QPointer<TGrabHandle>> FHandles;
};

class TDesignerHook : public QObject {
  Q_OBJECT
public:
  // form: the window; root: the container whose controls may be selected.
  TDesignerHook(QWidget* form, QWidget* root, TUndoBuffer* undo);
  ~TDesignerHook() override;

  QWidget* GetRoot() const { return FForm; }
  QWidget* Root() const { return FRoot; }
  QWidget* Add(QWidget* AControl);  // a bound label selects its edit
  void Remove(QWidget* AControl);
  void Clear();
  void ShowGrabHandle(bool Show);
  void UpdateAction();
  void SelectRect(QWidget* container, const QRect& r);  // r in the container's coordinates
  int ControlCount() const { return int(FControls.size()); }
  QWidget* Controls(int i) const { return FControls.value(i); }
  QList<QWidget*> Selection() const;
  bool IsSelected(const QWidget* w) const;
  static QString UniqueName(const QString& BaseName);
  // A component being freed: it leaves the selection (the window: the engine forgets it).
  void Notification(QObject* AnObject);
  void TakeSnapshot();  // the pending undo level of the selection
  void PushSnapshot();  // the pending level onto the stack
  void EndDrag();       // the owner placed a control: no drag follows
  bool Dragging() const { return FDragging; }
  // The design target of an input event's receiver: the layout control, a page
  // of the root, the root, the window; null when the engine leaves the event alone.
  QWidget* TargetOf(QWidget* receiver) const;
  TUndoBuffer* UndoBuffer() const { return FUndoBuffer; }

  bool isDirty = false;
  std::function<void(QWidget* sender, Qt::MouseButton, Qt::KeyboardModifiers, const QPoint& global)> FOnMouseDown;
  std::function<void(QWidget* sender, const QPoint& global)> FOnMouseMove, FOnMouseUp, FOnDblClick;
  std::function<void(QKeyEvent*)> FOnKeyDown, FOnKeyUp;
  std::function<void(QWidget*)> Inspector;  // shows a control; null: nothing shown
  std::function<void()> ActionList;          // refreshes the owner's commands

  virtual void MouseDown(QWidget* sender, Qt::MouseButton button, Qt::KeyboardModifiers mods, const QPoint& global);
  virtual void MouseUp(QWidget* sender, Qt::MouseButton button, const QPoint& global);
  virtual void MouseMove(QWidget* sender, const QPoint& global);
  virtual void KeyDown(QKeyEvent* e);
  virtual void KeyUp(QKeyEvent* e);

protected:
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  friend class TGrabHandle;
  bool isPage(const QWidget* w) const;
  bool isContainer(const QWidget* w) const;
  QRect confine(const QWidget* control) const;  // the parent's client area, screen coordinates
  QPoint clamp(const QPoint& global) const;

  std::unique_ptr<TGrabHandleManager> FGrabHandleManager;
  QPointer<QWidget> FForm, FRoot;
  QList<QPointer<QWidget>> FControls;
  QPointer<QWidget> FDraggingControl;
  bool FDragging = false;
  bool FCanUndo = false;
  QPoint FBeforDragPos;
  bool FSelecting = false;
  QPointer<QWidget> FSelectContainer;
  QPoint FPointStart, FPointEnd;
  QPointer<QRubberBand> FBand;
  TUndoBuffer* FUndoBuffer;
  QRect FMouseRect;
  bool FHidden = false;
};
