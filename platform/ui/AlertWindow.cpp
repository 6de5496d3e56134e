/*
 * Shows short notices as frameless windows stacked in the bottom right corner, each closing by
 * itself after a time. Show builds a window, places it, lets the program's handler change it, then
 * calls Popup, which slides it in and arms the close timer. Pinning a window or moving the pointer
 * onto it stops the timer; unpinning it, or leaving an unpinned one, starts the full time again.
 * However a window ends, it emits Closed once, and the manager drops it from the list used to find
 * the next free place.
 */
#include "AlertWindow.h"
#include "Named.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace ui {

namespace {

QToolButton* smallButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const QString& hint) {
  auto* b = ui::Named<QToolButton>(name, parent);
  b->setAutoRaise(true);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setIconSize(QSize(12, 12));
  b->setToolTip(hint);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

}  // namespace

// ---------------------------------------------------------------- AlertWindow

AlertWindow::AlertWindow(AlertWindowManager* manager, const AlertMessage& first)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_manager(manager) {
  setObjectName(QStringLiteral("AlertWindow"));
  // close() also deletes the window, so a pointer returned by Show must not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  m_messages << first;

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 4, 4, 6);
  outer->setSpacing(2);

  auto* top = new QHBoxLayout;
  m_picture = new QLabel(this);
  m_picture->setObjectName(QStringLiteral("Picture"));
  m_caption = new QLabel(this);
  m_caption->setObjectName(QStringLiteral("Caption"));
  QFont bold = m_caption->font();
  bold.setBold(true);
  m_caption->setFont(bold);
  m_pin = smallButton(this, "PinButton", QStyle::SP_DialogApplyButton, QStringLiteral("Blocca"));
  m_pin->setCheckable(true);
  m_close = smallButton(this, "CloseButton", QStyle::SP_TitleBarCloseButton, QStringLiteral("Chiudi"));
  top->addWidget(m_picture);
  top->addWidget(m_caption, 1);
  top->addWidget(m_pin);
  top->addWidget(m_close);
  outer->addLayout(top);

  m_text = new QLabel(this);
  m_text->setObjectName(QStringLiteral("Text"));
  m_text->setWordWrap(true);
  m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_text->setTextFormat(Qt::PlainText);
  outer->addWidget(m_text, 1);

  auto* bottom = new QHBoxLayout;
  m_nav = new QWidget(this);
  auto* nav = new QHBoxLayout(m_nav);
  nav->setContentsMargins(0, 0, 0, 0);
  m_prev = smallButton(m_nav, "PriorButton", QStyle::SP_ArrowLeft, QStringLiteral("Precedente"));
  m_counter = new QLabel(m_nav);
  m_next = smallButton(m_nav, "NextButton", QStyle::SP_ArrowRight, QStringLiteral("Successivo"));
  nav->addWidget(m_prev);
  nav->addWidget(m_counter);
  nav->addWidget(m_next);
  bottom->addWidget(m_nav);
  bottom->addStretch(1);
  m_buttonRow = new QHBoxLayout;
  bottom->addLayout(m_buttonRow);
  outer->addLayout(bottom);

  m_closeTimer = new QTimer(this);
  m_closeTimer->setSingleShot(true);
  connect(m_closeTimer, &QTimer::timeout, this, &AlertWindow::DisplayTimeElapsed);
  connect(m_close, &QToolButton::clicked, this, &QWidget::close);
  connect(m_pin, &QToolButton::toggled, this, &AlertWindow::SetPinned);
  connect(m_prev, &QToolButton::clicked, this, [this] { SetCurrentMessage(m_current - 1); });
  connect(m_next, &QToolButton::clicked, this, [this] { SetCurrentMessage(m_current + 1); });

  // Time, size and buttons are copied now, so later changes in the manager reach only windows made
  // afterwards.
  if (m_manager) {
    m_displayTime = m_manager->DisplayTime();
    resize(m_manager->WindowSize());
    for (const AlertButton& b : m_manager->DefaultButtons) AddButton(b);
  }
  // Comes last, since it fills the labels and arrows made above.
  showCurrent();
}

// A window deleted without close() reports here, while the manager can still find it in its list
// by pointer.
AlertWindow::~AlertWindow() {
  if (!m_closed) emit Closed(this);
}

// The message on view stays. The refresh is for the counter and arrows: a second message turns the
// hidden "1 / 1" into a visible "1 / 2".
void AlertWindow::AddMessage(const AlertMessage& m) {
  m_messages << m;
  showCurrent();
}

bool AlertWindow::HasCaption(const QString& caption) const {
  for (const AlertMessage& m : m_messages)
    if (m.caption == caption) return true;
  return false;
}

// Indexes out of range are ignored, so the arrow buttons can pass m_current - 1 or m_current + 1
// unchecked.
void AlertWindow::SetCurrentMessage(int i) {
  if (i < 0 || i >= m_messages.size() || i == m_current) return;
  m_current = i;
  showCurrent();
}

// Needs at least one message: the constructor adds it and nothing removes messages.
void AlertWindow::showCurrent() {
  const AlertMessage& m = m_messages.at(m_current);
  m_caption->setText(m.caption);
  m_text->setText(m.text);
  // An index outside Images, such as the default -1, gives a null picture and the label is hidden.
  const QPixmap pic = m_manager ? m_manager->Images.value(m.imageIndex) : QPixmap();
  m_picture->setPixmap(pic);
  m_picture->setVisible(!pic.isNull());
  m_nav->setVisible(m_messages.size() > 1);
  m_counter->setText(QStringLiteral("%1 / %2").arg(m_current + 1).arg(m_messages.size()));
  m_prev->setEnabled(m_current > 0);
  m_next->setEnabled(m_current + 1 < m_messages.size());
}

// The next AddButton numbers from 0 again.
void AlertWindow::RemoveButtons() {
  qDeleteAll(m_buttons);
  m_buttons.clear();
}

int AlertWindow::AddButton(const AlertButton& b) {
  auto* button = new QToolButton(this);
  const int index = int(m_buttons.size());
  button->setObjectName(QStringLiteral("Button%1").arg(index));
  button->setIcon(b.icon.isNull() ? style()->standardIcon(QStyle::SP_ArrowForward) : b.icon);
  button->setToolTip(b.hint);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  connect(button, &QToolButton::clicked, this, [this, button] {
    // Looked up at the click, so the handler gets the button's place in the list as it is now.
    const int i = int(m_buttons.indexOf(button));
    if (i >= 0 && m_manager && m_manager->OnButtonClick) m_manager->OnButtonClick(this, i);
  });
  m_buttonRow->addWidget(button);
  m_buttons << button;
  return index;
}

void AlertWindow::SetPinned(bool on) {
  m_pinned = on;
  // Changing the check emits toggled, which calls this method again with the same value; by then
  // isChecked() equals on, so it goes no deeper.
  if (m_pin->isChecked() != on) m_pin->setChecked(on);
  if (on)
    m_closeTimer->stop();
  else if (isVisible())
    armTimer();
}

void AlertWindow::DisplayTimeElapsed() {
  // For direct calls, when the timer may still be running.
  m_closeTimer->stop();
  if (!m_pinned && !m_closed) close();
}

// Each start counts the full time again; a negative time is taken as 0.
void AlertWindow::armTimer() {
  if (m_pinned || m_closed) return;
  m_closeTimer->start(qMax(0, m_displayTime));
}

// The slide begins half the window's height low: a window 110 high starts 55 pixels below
// m_placement. The close timer starts together with the slide, so the slide is part of the display
// time.
void AlertWindow::Popup() {
  const QPoint rest = m_placement;
  if (m_manager && m_manager->SlideTime > 0) {
    // Slides up from a little below its resting place.
    move(rest + QPoint(0, height() / 2));
    show();
    auto* a = new QPropertyAnimation(this, "pos", this);
    a->setDuration(m_manager->SlideTime);
    a->setStartValue(pos());
    a->setEndValue(rest);
    a->setEasingCurve(QEasingCurve::OutCubic);
    a->start(QAbstractAnimation::DeleteWhenStopped);
  } else {
    move(rest);
    show();
  }
  armTimer();
}

void AlertWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  // The plain fill is skipped only when a handler returns true; the border is drawn over either
  // background.
  if (!(m_manager && m_manager->OnCustomDrawBackground && m_manager->OnCustomDrawBackground(this, p, r)))
    p.fillRect(r, palette().color(QPalette::Window));
  p.setPen(palette().color(QPalette::Mid));
  // A one-pixel pen paints one pixel beyond the given width and height, so a 280 by 110 window
  // needs a 279 by 109 rectangle.
  p.drawRect(r.adjusted(0, 0, -1, -1));
}

void AlertWindow::mouseReleaseEvent(QMouseEvent* e) {
  // A press dragged off the window and released outside is no click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_manager && m_manager->OnClick) {
    m_manager->OnClick(this);
    return;
  }
  QWidget::mouseReleaseEvent(e);
}

// The window does not close under the pointer: the time starts again when it leaves.
void AlertWindow::enterEvent(QEnterEvent* e) {
  m_closeTimer->stop();
  QWidget::enterEvent(e);
}

void AlertWindow::leaveEvent(QEvent* e) {
  if (isVisible()) armTimer();
  QWidget::leaveEvent(e);
}

void AlertWindow::closeEvent(QCloseEvent* e) {
  m_closeTimer->stop();
  if (!m_closed) {
    // Set before the signal, so that neither a handler closing the window again nor the destructor
    // emits it twice.
    m_closed = true;
    emit Closed(this);
  }
  QWidget::closeEvent(e);
}

// ---------------------------------------------------------------- AlertWindowManager

AlertWindowManager::AlertWindowManager(const QString& name, QObject* parent) : QObject(parent) {
  setObjectName(name);
}

// The windows have no parent widget, so they are deleted here, while their m_manager is still
// valid. Disconnecting first keeps the Closed from their destructors out of this manager.
AlertWindowManager::~AlertWindowManager() {
  const QList<QPointer<AlertWindow>> windows = std::exchange(m_windows, {});
  for (const QPointer<AlertWindow>& w : windows)
    if (w) {
      w->disconnect(this);
      delete w.data();
    }
}

QList<AlertWindow*> AlertWindowManager::Windows() const {
  QList<AlertWindow*> out;
  for (const QPointer<AlertWindow>& w : m_windows)
    if (w) out << w.data();
  return out;
}

// Works from each window's Placement(), not pos(), which is still moving during a slide. With the
// 1024 by 768 fallback and a 280 by 110 window, bottom is 767 - 8 = 759, giving x 736 and y 650.
// The next window gets bottom 650 - 4 = 646 and y 537.
QPoint AlertWindowManager::DefaultPlacement(const QSize& size) const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  int bottom = area.bottom() - 8;
  // Stacks above the windows of this manager still shown.
  for (AlertWindow* w : Windows())
    if (w->isVisible()) bottom = qMin(bottom, w->Placement().y() - 4);
  return {area.right() - 8 - size.width() + 1, bottom - size.height() + 1};
}

AlertWindow* AlertWindowManager::Show(const QString& caption, const QString& text, int imageIndex) {
  auto* w = new AlertWindow(this, AlertMessage{caption, text, imageIndex});
  w->setObjectName(objectName() + QStringLiteral("Window"));
  w->SetPlacement(DefaultPlacement(w->size()));
  m_windows.removeAll(nullptr);
  m_windows << w;
  connect(w, &AlertWindow::Closed, this, [this](AlertWindow* closed) { m_windows.removeAll(closed); });
  // Runs before Popup, which reads the placement and display time, so what the handler sets there
  // takes effect.
  if (OnBeforeShow) OnBeforeShow(w);
  w->Popup();
  return w;
}

// Windows() returns a copy, so the loop is not disturbed when Closed shortens m_windows.
void AlertWindowManager::CloseAll() {
  for (AlertWindow* w : Windows()) w->close();
}

// Hidden windows stay in the list with their close timer untouched, but DefaultPlacement no longer
// counts them.
void AlertWindowManager::HideAll() {
  for (AlertWindow* w : Windows()) w->hide();
}

}  // namespace ui
