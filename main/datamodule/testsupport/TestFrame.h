#pragma once
// A stand-in for the main window in data-module tests: the frame parts the data
// module reaches through IMainFrame (document windows, the module toolbar with
// the module commands, the price bar, the status bar, the operator's panel),
// and nothing else. The real window is tested in main/mainwindow.
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVariant>

#include "DocumentWindows.h"
#include "MainFrame.h"

class TDMClt;

namespace dmtest {

class TestFrame : public QMainWindow, public IMainFrame {
public:
  QMdiArea* area = new QMdiArea(this);
  QToolBar* modules = new QToolBar(this);
  QToolBar* prices = new QToolBar(this);
  QString operatorPanel;
  QString sensors[2];
  TImageWindowTarget* images = nullptr;
  int closedWithoutQuestions = 0;  // CloseWithoutQuestions asked (the frame stays)

  // The module toolbar shows the data module's module commands; the frame becomes MainFrame().
  explicit TestFrame(TDMClt& dm);
  bool CloseWithoutQuestions() override {
    ++closedWithoutQuestions;
    return true;
  }
  ~TestFrame() override {
    if (MainFrame() == this) SetMainFrame(nullptr);
  }

  QWidget* Component(const char* name) const override { return findChild<QWidget*>(QString::fromLatin1(name)); }
  void SetSubmenuVisible(const QString& name, bool visible) override {
    if (QMenu* m = findChild<QMenu*>(name)) m->menuAction()->setVisible(visible);
  }
  bool SubmenuVisible(const QString& name) const {
    QMenu* m = findChild<QMenu*>(name);
    return m && m->menuAction()->isVisible();
  }
  QList<QMdiSubWindow*> DocumentWindows() const override { return area->subWindowList(QMdiArea::CreationOrder); }
  QMdiSubWindow* ActiveDocumentWindow() const override { return area->activeSubWindow(); }
  // A stand-in document window of that kind and Tag, shown in the area (in front when asked).
  QMdiSubWindow* AddDocumentWindow(TDocumentWindowKind kind, int tag, bool front = false) {
    auto* w = new QWidget;
    SetDocumentWindowKind(w, kind);
    w->setProperty("Tag", tag);
    QMdiSubWindow* s = area->addSubWindow(w);
    s->show();
    if (front) area->setActiveSubWindow(s);
    return s;
  }
  void SetOperatorPanel(const QString& code) override { operatorPanel = code; }
  void SetSensorItems(const QString& first, const QString& second) override {
    sensors[0] = first;
    sensors[1] = second;
  }
  void SetImageWindow(TImageWindowTarget* target) override { images = target; }
  QString patientStatus;
  QStringList quickList;
  int quickSelected = -1;
  void SetPatientStatusText(const QString& text) override { patientStatus = text; }
  void SetQuickList(const QStringList& lines, int selected) override {
    quickList = lines;
    quickSelected = selected;
  }
};

}  // namespace dmtest
