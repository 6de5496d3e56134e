/*
 * Builds a wait box whose spinner runs only while the box is shown: showEvent starts the timer and
 * clears the abort flag, hideEvent stops it. The bar and the abort button start hidden until a
 * caller asks for them. The work must let the event loop run, or the spinner stands still and
 * clicks go unnoticed.
 */
#include "WaitAnimateDlg.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

class WaitSpinner : public QWidget {
public:
  explicit WaitSpinner(QWidget* parent) : QWidget(parent), timer(this) {
    setFixedSize(48, 48);
    QObject::connect(&timer, &QTimer::timeout, this, [this] {
      // Wraps at a full turn: 330 + 30 gives 0. At the 80 ms interval set in showEvent, twelve
      // steps take 960 ms.
      angle = (angle + 30) % 360;
      update();
    });
  }
  QTimer timer;
  int angle = 0;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the centre so that the rotations turn around it.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(angle);
    for (int i = 0; i < 12; ++i) {
      QColor c = palette().color(QPalette::WindowText);
      // Opacity climbs from 40 for the first stroke to 40 + 11 * 18 = 238 for the last, which
      // makes the fading tail.
      c.setAlpha(40 + i * 18);
      p.setPen(QPen(c, 4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(0, -12), QPointF(0, -20));
      p.rotate(30);
    }
  }
};

QString TWaitAnimateDlg::DefaultText() {
  return QStringLiteral("Attendere. L'operazione su grossi archivi può durare minuti");
}

TWaitAnimateDlg::TWaitAnimateDlg(QWidget* parent, const QString& text)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("WaitAnimateDlg"));
  m_spinner = new WaitSpinner(this);
  m_text = new QLabel(text, this);
  m_text->setWordWrap(true);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->hide();
  AbortButton = new QPushButton(QStringLiteral("Annulla"), this);
  AbortButton->setObjectName(QStringLiteral("Button1"));
  AbortButton->hide();
  connect(AbortButton, &QPushButton::clicked, this, [this] {
    // Set before the callback, so the callback already sees it. The box stays open; hiding it is
    // left to the caller.
    FAbort = true;
    if (m_onAbort) m_onAbort();
  });
  auto* l = new QVBoxLayout(this);
  l->addWidget(m_spinner, 0, Qt::AlignHCenter);
  l->addWidget(m_text);
  l->addWidget(ProgressBar1);
  l->addWidget(AbortButton, 0, Qt::AlignHCenter);
}

bool TWaitAnimateDlg::Animating() const { return m_spinner->timer.isActive(); }

void TWaitAnimateDlg::SetText(const QString& text) { m_text->setText(text); }
QString TWaitAnimateDlg::Text() const { return m_text->text(); }

void TWaitAnimateDlg::SetAbortable(std::function<void()> onAbort) {
  m_onAbort = std::move(onAbort);
  AbortButton->show();
}

void TWaitAnimateDlg::ShowProgress(bool on) { ProgressBar1->setVisible(on); }

void TWaitAnimateDlg::showEvent(QShowEvent* e) {
  FAbort = false;
  m_spinner->timer.start(80);
  QDialog::showEvent(e);
}

void TWaitAnimateDlg::hideEvent(QHideEvent* e) {
  m_spinner->timer.stop();
  QDialog::hideEvent(e);
}
