/*
 * Shows a countdown window over the main window and acts when the time is up. The remaining
 * seconds live in the timer's "Tag" property, which each tick lowers and the label repeats. The
 * window's own tag decides the end: 1 only reports that the clients are closed, other values close
 * the program.
 */
#include "ClientCloseFrm.h"

#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "MainFrame.h"
#include "Prompter.h"
#include "RegistryHousekeeping.h"

namespace {
constexpr int kSeconds = 30;

// Gives null for a hidden main window too, so the countdown is then centred on the screen.
QWidget* mainWindow() {
  auto* w = dynamic_cast<QWidget*>(MainFrame());
  return w && w->isVisible() ? w : nullptr;
}
}  // namespace

Tclient_closeFrm::Tclient_closeFrm(int tag, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("Tclient_closeFrm"));
  // Closing deletes the object, so it has to be created with new.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Chiusura Lumetra"));
  setProperty("Tag", tag);
  Label1 = new QLabel(QStringLiteral("E' stata richiesta la chiusura di Lumetra"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label2 = new QLabel(QStringLiteral("Lumetra si chiuderà fra"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label3 = new QLabel(QStringLiteral("%1 sec").arg(kSeconds), this);
  Label3->setObjectName(QStringLiteral("Label3"));
  QFont big = Label3->font();
  big.setPointSize(big.pointSize() * 2);
  big.setBold(true);
  Label3->setFont(big);
  Label3->setAlignment(Qt::AlignCenter);
  auto* l = new QVBoxLayout(this);
  l->addWidget(Label1);
  l->addWidget(Label2);
  l->addWidget(Label3);
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  Timer1->setProperty("Tag", kSeconds);
  connect(Timer1, &QTimer::timeout, this, &Tclient_closeFrm::Timer1Timer);
  Timer1->start();
}

int Tclient_closeFrm::SecondsLeft() const { return Timer1->property("Tag").toInt(); }

// The size must be final before centring: a 200x100 window over a 1000x600 one at 0,0 moves to
// 400,250.
void Tclient_closeFrm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  adjustSize();
  const QRect around = mainWindow() ? mainWindow()->frameGeometry()
                                    : (screen() ? screen()->availableGeometry() : QRect());
  if (around.isValid()) move(around.center() - rect().center());
}

void Tclient_closeFrm::Timer1Timer() {
  if (FEnded) return;
  if (int left = SecondsLeft(); left > 0) {
    Timer1->setProperty("Tag", --left);
    Label3->setText(QStringLiteral("%1 sec").arg(left));
    Label3->repaint();
    return;
  }
  // Stopped and marked as ended before the message, so that no further tick can run the ending
  // twice.
  Timer1->stop();
  FEnded = true;
  if (Tag() == 1) {
    ui::showMessage(QStringLiteral("i client sono stati chiusi"));
    close();
    return;
  }
  close();
  CloseProgramWithoutQuestions();
}
