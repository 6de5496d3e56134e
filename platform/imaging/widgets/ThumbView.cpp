/*
 * A list of thumbnails in icon mode, each item carrying its picture, id and two texts under its
 * own data roles. The delegate reads these roles back to size and paint the cells, and a draw
 * handler may add to each cell. Changes made by code block the list's signals where items come or
 * go, so thumbSelected follows a real change of the current row and not the shifting of rows.
 * Locks nest: while one is held, neither repainting nor thumbSelected takes place.
 */
#include "ThumbView.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace imaging {

namespace {

constexpr int kPicture = Qt::UserRole + 1;
constexpr int kId = Qt::UserRole + 2;
constexpr int kBottom = Qt::UserRole + 3;
constexpr int kInfo = Qt::UserRole + 4;

class ThumbDelegate : public QStyledItemDelegate {
public:
  explicit ThumbDelegate(ThumbView* view) : QStyledItemDelegate(view), m_view(view) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    const int line = option.fontMetrics.height();
    // Room for the picture, two text lines and the margins: a thumb size of 120 x 90 with lines of
    // 15 makes a cell of 128 x 128.
    return m_view->thumbSize() + QSize(8, 2 * line + 8);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The pen is changed here and the draw handler may change more; the restore at the end keeps
    // that from the next cell.
    p->save();
    const QRect r = option.rect.adjusted(2, 2, -2, -2);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    p->fillRect(r, option.palette.base());
    p->setPen(QPen(selected ? option.palette.highlight().color() : QColor(166, 202, 240), selected ? 3 : 1));
    p->drawRect(r.adjusted(1, 1, -1, -1));
    const int line = option.fontMetrics.height();
    // The picture gets what the two lines leave: in a 128 x 128 cell with lines of 15, r is 124 x
    // 124 and the box 120 x 88.
    const QRect box(r.left() + 2, r.top() + 2, r.width() - 4, r.height() - 2 * line - 6);
    const QImage img = index.data(kPicture).value<QImage>();
    QRect pic;
    if (!img.isNull()) {
      // Never stretched: scaled down to fit, centred.
      QSize s = img.size();
      if (s.width() > box.width() || s.height() > box.height()) s.scale(box.size(), Qt::KeepAspectRatio);
      pic = QRect(QPoint(box.left() + (box.width() - s.width()) / 2, box.top() + (box.height() - s.height()) / 2), s);
      p->drawImage(pic, img);
    } else {
      // Without a picture the handler below gets the whole box, so it still has a rectangle to
      // draw in.
      pic = box;
    }
    p->setPen(option.palette.text().color());
    const QRect info(r.left() + 2, box.bottom() + 2, r.width() - 4, line);
    p->drawText(info, Qt::AlignCenter,
                option.fontMetrics.elidedText(index.data(kInfo).toString(), Qt::ElideRight, info.width()));
    const QRect bottom(r.left() + 2, info.bottom() + 1, r.width() - 4, line);
    p->drawText(bottom, Qt::AlignCenter,
                option.fontMetrics.elidedText(index.data(kBottom).toString(), Qt::ElideRight, bottom.width()));
    // Runs last, so its drawing lies over the picture and texts; pic is where the picture was
    // actually placed.
    if (m_view->drawHandler()) m_view->drawHandler()(index.row(), pic, *p);
    p->restore();
  }

private:
  ThumbView* m_view;
};

}  // namespace

ThumbView::ThumbView(QWidget* parent) : QListWidget(parent) {
  setViewMode(QListView::IconMode);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setMovement(QListView::Static);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setUniformItemSizes(true);
  setSpacing(2);
  setMouseTracking(true);
  setItemDelegate(new ThumbDelegate(this));
  connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
    // Under a lock the row still changes, but nobody is told, and unlocking does not send the
    // signal later.
    if (!m_locks) emit thumbSelected(row);
  });
  connect(this, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { emit thumbDoubleClicked(row(item)); });
}

// The lookup behind the getters and setters by index: out of range gives null, which the getters
// turn into an empty value and the setters ignore.
QListWidgetItem* ThumbView::at(int index) const { return index >= 0 && index < count() ? item(index) : nullptr; }

int ThumbView::appendThumb(const QImage& picture, int id) { return insertThumb(count(), picture, id); }

int ThumbView::insertThumb(int index, const QImage& picture, int id) {
  // An index out of range goes to the nearest end; the position really used is returned.
  index = std::clamp(index, 0, count());
  auto* it = new QListWidgetItem;
  it->setData(kPicture, picture);
  it->setData(kId, id);
  const bool blocked = blockSignals(true);  // inserting before the current row moves it
  insertItem(index, it);
  // The earlier state is put back instead of plain false, so a caller that had blocked the signals
  // itself keeps them blocked.
  blockSignals(blocked);
  return index;
}

void ThumbView::removeThumb(int index) {
  const bool blocked = blockSignals(true);
  // takeItem() hands the item over to the caller, who must free it; for an index out of range it
  // gives null, and deleting null does nothing.
  delete takeItem(index);
  blockSignals(blocked);
}

void ThumbView::clearThumbs() {
  const bool blocked = blockSignals(true);
  clear();
  blockSignals(blocked);
  setToolTip(QString());
}

int ThumbView::thumbId(int index) const {
  auto* it = at(index);
  return it ? it->data(kId).toInt() : 0;
}

int ThumbView::indexOfId(int id) const {
  // The first match counts when an id occurs more than once.
  for (int i = 0; i < count(); ++i)
    if (item(i)->data(kId).toInt() == id) return i;
  return -1;
}

QImage ThumbView::thumbPicture(int index) const {
  auto* it = at(index);
  return it ? it->data(kPicture).value<QImage>() : QImage();
}

void ThumbView::setThumbPicture(int index, const QImage& picture) {
  if (auto* it = at(index)) it->setData(kPicture, picture);
}

void ThumbView::setThumbTexts(int index, const QString& bottom, const QString& info) {
  if (auto* it = at(index)) {
    it->setData(kBottom, bottom);
    it->setData(kInfo, info);
  }
}

QString ThumbView::thumbBottomText(int index) const {
  auto* it = at(index);
  return it ? it->data(kBottom).toString() : QString();
}

QString ThumbView::thumbInfoText(int index) const {
  auto* it = at(index);
  return it ? it->data(kInfo).toString() : QString();
}

void ThumbView::setThumbHint(int index, const QString& hint) {
  if (auto* it = at(index)) it->setToolTip(hint);
}

QString ThumbView::thumbHint(int index) const {
  auto* it = at(index);
  return it ? it->toolTip() : QString();
}

int ThumbView::selectedIndex() const {
  auto* it = currentItem();
  // The current item need not be selected, for instance after a Ctrl click has deselected it; that
  // counts as no selection.
  return it && it->isSelected() ? row(it) : -1;
}

QList<int> ThumbView::selectedIndexesInOrder() const {
  QList<int> out;
  // Walks the rows rather than asking for the selected items, so the result runs in list order and
  // not in the order of clicking.
  for (int i = 0; i < count(); ++i)
    if (item(i)->isSelected()) out << i;
  return out;
}

void ThumbView::selectThumb(int index) {
  if (index < 0 || index >= count()) {
    // Deselecting alone would leave the current row standing, so both are reset.
    clearSelection();
    setCurrentRow(-1);
    return;
  }
  // Replaces an extended selection by this one item instead of adding to it.
  setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
  scrollToItem(item(index));
}

void ThumbView::setThumbSize(const QSize& size) {
  m_thumb = size;
  // Cell sizes come from the delegate's size hint, so the items must be laid out again to take the
  // new one.
  doItemsLayout();
}

void ThumbView::lockUpdate() {
  // Only the first of nested locks switches repainting off, and only the last unlock switches it
  // on again.
  if (m_locks++ == 0) setUpdatesEnabled(false);
}

void ThumbView::unlockUpdate() {
  // An unlock without a lock is ignored, so the count cannot fall below zero.
  if (m_locks > 0 && --m_locks == 0) {
    setUpdatesEnabled(true);
    viewport()->update();
  }
}

}  // namespace imaging
