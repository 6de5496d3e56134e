// Finding an open document window by its kind.
#include "DocumentWindows.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>
#include <optional>

#include <gtest/gtest.h>

#include "MainFrame.h"

namespace {

using K = TDocumentWindowKind;

// The document windows' area and nothing else of the main window.
class AreaFrame : public IMainFrame {
public:
  QMdiArea area;
  AreaFrame() { SetMainFrame(this); }
  ~AreaFrame() override { SetMainFrame(nullptr); }
  void SetSubmenuVisible(const QString&, bool) override {}
  QList<QMdiSubWindow*> DocumentWindows() const override { return area.subWindowList(QMdiArea::CreationOrder); }
  QMdiSubWindow* ActiveDocumentWindow() const override { return area.activeSubWindow(); }
  void SetOperatorPanel(const QString&) override {}
  void SetSensorItems(const QString&, const QString&) override {}
  void SetImageWindow(TImageWindowTarget*) override {}
  void SetPatientStatusText(const QString&) override {}
  void SetQuickList(const QStringList&, int) override {}

  // A document window of that kind (none: unmarked), shown.
  QWidget* open(std::optional<K> kind) {
    auto* w = new QWidget;
    if (kind) SetDocumentWindowKind(w, *kind);
    area.addSubWindow(w)->show();
    return w;
  }

protected:
  QWidget* Component(const char*) const override { return nullptr; }
};

// A form that a document window holds, as the chart host holds the clinical chart.
QWidget* form(QWidget* in, std::optional<K> kind) {
  auto* w = new QWidget(in);
  if (kind) SetDocumentWindowKind(w, *kind);
  return w;
}

TEST(DocumentWindows, EachKindByItsMarkTheOldestOfTwoAndNoneOnceClosed) {
  AreaFrame frame;
  QWidget* accounts = frame.open(K::PatientAccounts);
  QWidget* host = frame.open(K::ChartHost);
  QWidget* chart = form(host, K::ClinicalChart);
  form(form(host, std::nullopt), K::ImageArchive);  // deeper than a held form: not a document window
  frame.open(std::nullopt);
  QWidget* archive = frame.open(K::ImageArchive);
  QWidget* laterAccounts = frame.open(K::PatientAccounts);
  frame.area.setActiveSubWindow(qobject_cast<QMdiSubWindow*>(laterAccounts->parentWidget()));
  QWidget* suppliers = frame.open(K::SupplierAccounts);

  struct Case {
    K kind;
    QWidget* found;
  } cases[] = {
      {K::PatientAccounts, accounts},  // the older one, though the later one is in front
      {K::ChartHost, host},
      {K::ClinicalChart, chart},
      {K::ImageArchive, archive},
      {K::SupplierAccounts, suppliers},
  };
  for (const Case& c : cases) EXPECT_EQ(DocumentWindowOf(c.kind), c.found) << int(c.kind);

  // Closed (a document window goes with its sub-window), another kind is never taken for it.
  QPointer<QWidget> gone = suppliers;
  suppliers->parentWidget()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(gone.isNull());
  EXPECT_EQ(DocumentWindowOf(K::SupplierAccounts), nullptr);
  delete chart;
  EXPECT_EQ(DocumentWindowOf(K::ClinicalChart), nullptr);
  EXPECT_EQ(DocumentWindowOf(K::ChartHost), host);
  accounts->parentWidget()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(DocumentWindowOf(K::PatientAccounts), laterAccounts);
}

TEST(DocumentWindows, NoneWithoutAMainWindow) {
  QWidget w;
  SetDocumentWindowKind(&w, K::ImageArchive);
  ASSERT_EQ(MainFrame(), nullptr);
  EXPECT_EQ(DocumentWindowOf(K::ImageArchive), nullptr);
}

}  // namespace
