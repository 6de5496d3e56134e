/*
 * Shows a grey hint centred over an item view while its model has no rows. The label is a child of
 * the view's viewport and filters the viewport's events, checking the row count again at each
 * paint or resize. Setting and reading the text both find the label by its object name, so no
 * other record of it is kept.
 */
#include "EmptyListText.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace ui {

namespace {

const char* const kName = "EmptyListText";

bool hasRows(const QAbstractItemView* view) { return view->model() && view->model()->rowCount(view->rootIndex()) > 0; }

// The label over the viewport, placed and shown again whenever the viewport is laid
// out or painted (a view gets a new model, or its model rows, without a signal here).
class EmptyListLabel : public QLabel {
public:
  EmptyListLabel(QAbstractItemView* view, const QString& text) : QLabel(text, view->viewport()), m_view(view) {
    setObjectName(QString::fromLatin1(kName));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral("color: gray"));
    view->viewport()->installEventFilter(this);
    follow();
  }
  void follow() {
    if (!m_view) return;
    setGeometry(m_view->viewport()->rect().adjusted(8, 8, -8, -8));
    setVisible(!hasRows(m_view));
  }

protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == m_view->viewport() && (e->type() == QEvent::Resize || e->type() == QEvent::Paint ||
                                    e->type() == QEvent::Show || e->type() == QEvent::LayoutRequest))
      follow();
    // False lets the viewport go on to handle the event itself.
    return false;
  }

private:
  QPointer<QAbstractItemView> m_view;
};

// The label class has no Q_OBJECT, so findChild would accept any QLabel; the object name tells
// this one apart.
EmptyListLabel* labelOf(const QAbstractItemView* view) {
  return view->viewport()->findChild<EmptyListLabel*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly);
}

}  // namespace

void SetEmptyListText(QAbstractItemView* view, const QString& text) {
  EmptyListLabel* label = labelOf(view);
  if (text.isEmpty()) {
    delete label;
    return;
  }
  if (label) {
    label->setText(text);
    label->follow();
  } else {
    // The viewport owns the label and deletes it with itself.
    new EmptyListLabel(view, text);
  }
}

QString ShownEmptyListText(const QAbstractItemView* view) {
  const EmptyListLabel* label = labelOf(view);
  return label && !hasRows(view) ? label->text() : QString();
}

}  // namespace ui
