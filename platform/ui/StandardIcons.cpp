#include "StandardIcons.h"

#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace ui {

namespace {

class IconCacheStyle : public QProxyStyle {
public:
  using QProxyStyle::QProxyStyle;

  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
    // A plain option only carries the layout direction (tool bars pass one);
    // other options go through.
    if (option && option->type != QStyleOption::SO_Default) return QProxyStyle::standardIcon(icon, option, widget);
    // Arrows point the other way in a right-to-left layout.
    const Qt::LayoutDirection direction = option ? option->direction
                                          : widget ? widget->layoutDirection()
                                                   : QGuiApplication::layoutDirection();
    const int key = int(icon) * 2 + (direction == Qt::RightToLeft ? 1 : 0);
    auto it = m_icons.constFind(key);
    if (it == m_icons.constEnd()) it = m_icons.insert(key, QProxyStyle::standardIcon(icon, option, widget));
    return *it;
  }

private:
  mutable QHash<int, QIcon> m_icons;
};

}  // namespace

void CacheStandardIcons() {
  QStyle* current = QApplication::style();
  if (!current || dynamic_cast<IconCacheStyle*>(current)) return;
  // A new instance of the same style: the application deletes the one it had.
  QStyle* base = QStyleFactory::create(current->name());
  if (!base) return;
  QApplication::setStyle(new IconCacheStyle(base));
}

}  // namespace ui
