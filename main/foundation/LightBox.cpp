#include "LightBox.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

TLightBox::TLightBox(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("TLightBox"));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  Label1 = new QLabel(QStringLiteral("Un click per chiudere"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  // The label takes its own clicks, so that only the form closes the box.
  Label1->setAttribute(Qt::WA_NoMousePropagation);
  auto* l = new QVBoxLayout(this);
  l->addWidget(Label1, 0, Qt::AlignLeft | Qt::AlignTop);
  l->addStretch(1);
  setWindowState(Qt::WindowMaximized);
}

void TLightBox::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) accept();
}

void ShowLightBox(QWidget* parent) {
  TLightBox box(parent);
  // Without a window manager (or with one that ignores the state) the box still covers the
  // whole screen it is shown on.
  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  if (screen) box.setGeometry(screen->geometry());
  // Shown by exec() itself: a box already shown before exec() would not be modal, and
  // the windows behind it would still take clicks and keys.
  box.setWindowState(Qt::WindowMaximized);
  box.exec();
}
