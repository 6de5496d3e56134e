#pragma once
// Alert windows: small frameless notices that slide in, stack, and close by
// themselves after the manager's display time. A manager owns the look and the
// behaviour of its windows (size, default place, display time, default buttons)
// and hands every event to its handlers, so that the program decides placement,
// background and clicks. Windows never take the focus from the user's work.
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPainter;
class QTimer;
class QToolButton;
class QHBoxLayout;

namespace ui {

class AlertWindowManager;

struct AlertMessage {
  QString caption;
  QString text;
  int imageIndex = -1;
};

// A button of an alert window: a picture with a hint.
struct AlertButton {
  QIcon icon;
  QString hint;
};

class AlertWindow : public QWidget {
  Q_OBJECT
public:
  // Made by AlertWindowManager::Show.
  AlertWindow(AlertWindowManager* manager, const AlertMessage& first);
  ~AlertWindow() override;

  AlertWindowManager* manager() const { return m_manager; }

  // --- messages; the first one chooses the background
  void AddMessage(const AlertMessage& m);
  int MessageCount() const { return int(m_messages.size()); }
  const AlertMessage& Message(int i) const { return m_messages.at(i); }
  const QList<AlertMessage>& Messages() const { return m_messages; }
  bool HasCaption(const QString& caption) const;
  int CurrentMessage() const { return m_current; }
  void SetCurrentMessage(int i);

  // --- buttons below the text (the manager's defaults to start with)
  void RemoveButtons();
  int AddButton(const AlertButton& b);
  int ButtonCount() const { return int(m_buttons.size()); }
  QToolButton* Button(int i) const { return m_buttons.value(i); }

  // Free value for the program (a note identifier).
  int Tag = 0;

  // A pinned window stays until closed by hand.
  bool Pinned() const { return m_pinned; }
  void SetPinned(bool on);

  // Where the window comes to rest; the manager's BeforeShow handler may move it.
  QPoint Placement() const { return m_placement; }
  void SetPlacement(const QPoint& p) { m_placement = p; }

  // Milliseconds the window stays once shown (taken from the manager at creation).
  int DisplayTime() const { return m_displayTime; }
  void SetDisplayTime(int ms) { m_displayTime = ms; }
  // The close timer: running while the window waits to close by itself.
  QTimer* CloseTimer() const { return m_closeTimer; }
  // What the close timer runs when the display time is up: the window closes
  // unless it is pinned. Tests call it instead of waiting for the time.
  void DisplayTimeElapsed();

  // Starts the slide in and the close timer (done by the manager).
  void Popup();

signals:
  void Closed(ui::AlertWindow* window);

protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

private:
  void showCurrent();
  void armTimer();
  AlertWindowManager* m_manager;
  QList<AlertMessage> m_messages;
  int m_current = 0;
  QList<QToolButton*> m_buttons;
  QLabel *m_picture, *m_caption, *m_text, *m_counter;
  QToolButton *m_prev, *m_next, *m_pin, *m_close;
  QWidget* m_nav;
  QHBoxLayout* m_buttonRow;
  QTimer* m_closeTimer;
  QPoint m_placement;
  int m_displayTime = 7000;
  bool m_pinned = false;
  bool m_closed = false;
};

class AlertWindowManager : public QObject {
  Q_OBJECT
public:
  explicit AlertWindowManager(const QString& name, QObject* parent = nullptr);
  ~AlertWindowManager() override;

  // A new window with one message, placed, passed to BeforeShow and shown.
  // Callers add further messages or change its buttons on the returned window.
  AlertWindow* Show(const QString& caption, const QString& text, int imageIndex);

  int DisplayTime() const { return m_displayTime; }
  void SetDisplayTime(int ms) { m_displayTime = ms; }
  QSize WindowSize() const { return m_size; }
  void SetWindowSize(const QSize& s) { m_size = s; }
  // Pictures shown beside the text, by image index (none when out of range).
  QList<QPixmap> Images;
  // Buttons every new window starts with.
  QList<AlertButton> DefaultButtons;
  // Milliseconds of the slide in (0: the window appears in place).
  int SlideTime = 250;

  // The manager's own place for a new window: bottom right of the available
  // screen, above the windows already shown.
  QPoint DefaultPlacement(const QSize& size) const;

  // Live windows, oldest first.
  QList<AlertWindow*> Windows() const;
  void CloseAll();
  void HideAll();

  // --- handlers (the program's)
  std::function<void(AlertWindow*)> OnBeforeShow;
  std::function<void(AlertWindow*)> OnClick;
  std::function<void(AlertWindow*, int button)> OnButtonClick;
  // Paints the background; true when done (the default fill is skipped).
  std::function<bool(AlertWindow*, QPainter&, const QRect&)> OnCustomDrawBackground;

private:
  friend class AlertWindow;
  QList<QPointer<AlertWindow>> m_windows;
  int m_displayTime = 7000;
  QSize m_size{280, 110};
};

}  // namespace ui
