#pragma once
// Named widgets: tests, saved layouts and the action lists find a window's parts by object name,
// so every part a window makes is named where it is made. One helper for the suite instead of a
// small "new, setObjectName, setToolTip" function in each window.
#include <QLatin1String>
#include <QPushButton>
#include <QString>
#include <utility>

namespace ui {

// new T(args...) named `name` (ASCII); T is any QObject (widget, action, layout, timer ...).
//   auto* e = ui::Named<QLineEdit>("EditNome", this);
//   auto* c = ui::Named<QCheckBox>("CheckAttivo", QStringLiteral("Attivo"), this);
template <class T, class... Args>
T* Named(const char* name, Args&&... args) {
  auto* o = new T(std::forward<Args>(args)...);
  o->setObjectName(QLatin1String(name));
  return o;
}

// A push button with its text and its hint (none when empty).
inline QPushButton* NamedButton(QWidget* parent, const char* name, const QString& text,
                                const QString& hint = QString()) {
  auto* b = Named<QPushButton>(name, text, parent);
  if (!hint.isEmpty()) b->setToolTip(hint);
  return b;
}

}  // namespace ui
