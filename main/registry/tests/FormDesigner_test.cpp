// The run-time designer engine on a plain window driven by mouse and key events:
// the controls do not react, selection, drags past 3 pixels, the rubber band,
// handles, arrows, and the undo buffer's levels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QTabWidget>

#include "AnamnesiLayout.h"
#include "FormDesigner.h"
#include "LabeledDBEdit.h"

namespace {

void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = {}) {
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, mods);
  QApplication::sendEvent(w, &e);
}
void click(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = {}) {
  mouse(w, QEvent::MouseButtonPress, at, mods);
  mouse(w, QEvent::MouseButtonRelease, at, mods);
}
void key(QWidget* w, int k, Qt::KeyboardModifiers mods) {
  QKeyEvent e(QEvent::KeyPress, k, mods);
  QApplication::sendEvent(w, &e);
}

struct Form {
  QWidget window;
  QTabWidget* pages;
  QWidget* page;
  QWidget *cb, *memo, *combo;
  TLabeledDBEdit* ed;
  Form() {
    window.resize(800, 600);
    pages = new QTabWidget(&window);
    pages->setGeometry(0, 0, 800, 600);
    page = new QWidget;
    pages->addTab(page, "Generale");
    cb = anamnesis::CreateControl(page, {"TcxDBCheckBox", "cbFumo", QRect(10, 10, 200, 22), "Fumatore", "FUMATORE"}, nullptr);
    TLayoutControl e{"TLabeledDBEdit", "edAllergie", QRect(120, 80, 200, 24), "", "TIPO_ALLERGIE"};
    e.LabelCaption = "Tipo di allergie";
    e.LabelPosition = 2;
    ed = static_cast<TLabeledDBEdit*>(anamnesis::CreateControl(page, e, nullptr));
    memo = anamnesis::CreateControl(page, {"TDBMemo", "mmNote", QRect(10, 140, 300, 80), "", "NOTE"}, nullptr);
    combo = anamnesis::CreateControl(page, {"TDBComboBox", "cbControllo", QRect(10, 240, 200, 24), "", "X", {"Si"}}, nullptr);
    window.show();
  }
  QSet<QWidget*> selection(const TDesignerHook& h) const {
    QSet<QWidget*> s;
    for (QWidget* w : h.Selection()) s.insert(w);
    return s;
  }
};

}  // namespace

TEST(FormDesigner, SelectionDragsBandHandlesArrowsAndUndo) {
  Form f;
  TUndoBuffer undo;
  TDesignerHook hook(&f.window, f.pages, &undo);
  int downs = 0;
  hook.FOnMouseDown = [&](QWidget*, Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&) { ++downs; };

  // A drag of 3 pixels does nothing; further, the control moves and does not toggle.
  mouse(f.cb, QEvent::MouseButtonPress, {5, 5});
  mouse(f.cb, QEvent::MouseMove, {8, 8});
  EXPECT_EQ(f.cb->pos(), QPoint(10, 10));
  mouse(f.cb, QEvent::MouseMove, {25, 15});
  EXPECT_EQ(f.cb->pos(), QPoint(30, 20));
  mouse(f.cb, QEvent::MouseButtonRelease, {25, 15});
  EXPECT_FALSE(static_cast<QCheckBox*>(f.cb)->isChecked());
  EXPECT_TRUE(hook.isDirty);
  EXPECT_EQ(downs, 1);
  ASSERT_EQ(undo.UndoCount(), 1);
  hook.Clear();
  undo.GetUndo(f.pages);
  EXPECT_EQ(f.cb->pos(), QPoint(10, 10));

  // Shift clicks add and remove; a click on the bound label selects its edit.
  click(f.cb, {5, 5});
  click(f.memo, {5, 5}, Qt::ShiftModifier);
  click(f.ed->EditLabel(), {2, 2}, Qt::ShiftModifier);
  EXPECT_EQ(hook.Selection(), (QList<QWidget*>{f.cb, f.memo, f.ed}));
  click(f.memo, {5, 5}, Qt::ShiftModifier);
  EXPECT_EQ(hook.Selection(), (QList<QWidget*>{f.cb, f.ed}));
  click(f.page, {700, 500});  // a plain click on the page clears
  EXPECT_EQ(hook.ControlCount(), 0);

  // Rubber band with Ctrl on the page: only what it touches; a label alone does not bring its edit.
  mouse(f.page, QEvent::MouseButtonPress, {0, 0}, Qt::ControlModifier);
  mouse(f.page, QEvent::MouseMove, {100, 150});
  mouse(f.page, QEvent::MouseButtonRelease, {100, 150});
  EXPECT_EQ(f.selection(hook), (QSet<QWidget*>{f.cb, f.memo}));

  // Handles: eight black for one control, corners only for several; the right one widens.
  click(f.combo, {5, 5});
  auto visibleHandles = [&] {
    QList<TGrabHandle*> out;
    for (TGrabHandle* h : f.page->findChildren<TGrabHandle*>())
      if (h->isVisibleTo(f.page)) out << h;
    return out;
  };
  ASSERT_EQ(visibleHandles().size(), 8);
  TGrabHandle* right = nullptr;
  for (TGrabHandle* h : visibleHandles())
    if (h->Direct() == fdRight) right = h;
  ASSERT_TRUE(right);
  EXPECT_EQ(right->geometry(), designer::GrabHandleRect(fdRight, f.combo->geometry()));
  const int width = f.combo->width();
  mouse(right, QEvent::MouseButtonPress, {2, 2});
  mouse(right, QEvent::MouseMove, {17, 2});
  mouse(right, QEvent::MouseButtonRelease, {17, 2});
  EXPECT_EQ(f.combo->width(), width + 15);
  click(f.cb, {5, 5}, Qt::ShiftModifier);
  EXPECT_EQ(visibleHandles().size(), 8);  // four corners each

  // Ctrl + arrow moves every selected control; Shift + arrow resizes.
  const QRect combo = f.combo->geometry(), cb = f.cb->geometry();
  key(f.pages, Qt::Key_Right, Qt::ControlModifier);
  key(f.pages, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(f.combo->geometry(), combo.translated(1, 0).adjusted(0, 0, 0, 1));
  EXPECT_EQ(f.cb->geometry(), cb.translated(1, 0).adjusted(0, 0, 0, 1));
  key(f.pages, Qt::Key_Right, Qt::NoModifier);  // neither modifier: nothing
  EXPECT_EQ(f.cb->geometry(), cb.translated(1, 0).adjusted(0, 0, 0, 1));

  // A deleted control comes back in its parent with its properties; a new one is freed again.
  click(f.memo, {5, 5});
  hook.PushSnapshot();
  hook.Clear();
  delete f.memo;
  undo.GetUndo(f.pages);
  QWidget* memo = f.page->findChild<QWidget*>("mmNote");
  ASSERT_TRUE(memo);
  EXPECT_EQ(memo->geometry(), QRect(10, 140, 300, 80));
  EXPECT_EQ(anamnesis::ControlField(memo), "NOTE");
  QWidget* fresh = anamnesis::CreateControl(f.page, {"TLabel", "nuova", QRect(0, 0, 10, 10), "x"}, nullptr);
  undo.AddTempUndo({fresh}, true);
  undo.CopyToUndo();
  undo.GetUndo(f.pages);
  EXPECT_FALSE(f.page->findChild<QWidget*>("nuova"));
  EXPECT_EQ(TDesignerHook::UniqueName("Edit").size(), 4 + 32);
}

TEST(FormDesigner, AtMostTwentyOneUndoLevels) {
  QWidget root;
  auto* w = anamnesis::CreateControl(&root, {"TLabel", "lbl", QRect(0, 0, 10, 10), "x"}, nullptr);
  TUndoBuffer u;
  for (int i = 0; i < 22; ++i) {
    w->move(i, 0);
    u.AddTempUndo({w}, false);
    u.CopyToUndo();
  }
  EXPECT_EQ(u.UndoCount(), 21);
  for (int i = 0; i < 21; ++i) u.GetUndo(&root);
  EXPECT_EQ(w->pos(), QPoint(1, 0));  // the level of position 0 was dropped
  u.GetUndo(&root);                   // an empty stack does nothing
  EXPECT_EQ(u.UndoCount(), 0);
}
