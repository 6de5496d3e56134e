#pragma once
// A layout that sets its items left to right at their preferred size and goes on
// a further row where the width ends: a toolbar of groups that wraps in a narrow
// window instead of cutting its captions.
#include <QLayout>
#include <QList>

namespace ui {

class FlowLayout : public QLayout {
public:
  explicit FlowLayout(QWidget* parent = nullptr, int spacing = 4);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;  // the widest item: below that an item is cut
  QSize sizeHint() const override;     // every item on one row
  void setGeometry(const QRect& rect) override;

private:
  int arrange(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> m_items;
};

}  // namespace ui
