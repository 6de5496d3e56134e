/*
 * Draws a dental chart as clickable labels and keeps each label's state in the label itself, as a
 * number and a colour in dynamic properties. CreaZonePanel comes first: it fills flist, which the
 * state methods walk, so before it they find no labels to change. Left clicks reach the owner
 * through an event filter and change no state here; that is left to AbilitaZona and the resets.
 */
#include "ZonePanel.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QStringList>

namespace {

const QColor kSilver(192, 192, 192);
const QColor kRed(255, 0, 0);

QColor windowText(const QWidget* l) { return l->palette().color(QPalette::WindowText); }

}  // namespace

int TZonePanel::LabelTag(const QLabel* label) { return label ? label->property("Tag").toInt() : -1; }

QColor TZonePanel::LabelColor(const QLabel* label) {
  const QVariant v = label ? label->property("FontColor") : QVariant();
  return v.isValid() ? v.value<QColor>() : QColor();
}

QLabel* TZonePanel::Label(const QString& caption) const {
  for (QLabel* l : flist)
    if (l->text() == caption) return l;
  return nullptr;
}

void TZonePanel::setState(QLabel* l, const QColor& colour, bool hand) {
  l->setProperty("FontColor", colour);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, colour);
  l->setPalette(pal);
  l->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TZonePanel::CreaZonePanel(QWidget* p, bool enablefilter, TLabelClick event) {
  panel = p;
  m_click = std::move(event);
  auto make = [this, p](const QString& caption) {
    auto* l = new QLabel(caption, p);
    l->setObjectName(QStringLiteral("LabelZona") + caption);
    l->adjustSize();
    l->installEventFilter(this);
    l->show();
    return l;
  };
  // 1.
  QLabel* gl = make(QStringLiteral("GL"));
  gl->move(1, 1);
  flist << gl;
  int x = gl->width() + 4;
  // 2.
  const int firstX = x;
  int firstW = 0;
  // Lays two quadrants side by side from the shared x: 18 counts down to 11, then -21 counts up
  // from 21 to 28.
  auto row = [&](std::initializer_list<int> from, int top) {
    for (int q : from) {
      for (int i = 0; i < 8; ++i) {
        const int tooth = q >= 0 ? q - i : -q + i;  // negative: ascending
        QLabel* l = make(QString::number(tooth));
        l->move(x, top);
        if (!firstW) firstW = l->width();
        x += l->width() + 3;
        flist << l;
      }
    }
  };
  row({18, -21}, 1);
  // 3.
  auto* line = new QFrame(p);
  line->setObjectName(QStringLiteral("BevelZone"));
  line->setFrameShape(QFrame::HLine);
  line->setGeometry(firstX, gl->height() + 1, std::max(0, x - firstW - 8), 2);
  line->show();
  // 4.
  const int lowTop = line->y() + line->height() + 1;
  x = firstX;
  row({48, -31}, lowTop);
  // 5.
  Lreset = make(QStringLiteral("R"));
  Lreset->setObjectName(QStringLiteral("LabelReset"));
  Lreset->setToolTip(QStringLiteral("Reset filtro"));
  Lreset->move(1, lowTop);
  Lreset->setVisible(enablefilter);
  flist << Lreset;
  // 6.
  Reset();
}

void TZonePanel::Reset() {
  for (QLabel* l : flist) {
    setState(l, kSilver, false);
    l->setProperty("Tag", 0);
  }
  // The loop has just given the reset label 0 like the others; 3 marks it as having nothing to
  // reset.
  if (Lreset) Lreset->setProperty("Tag", 3);
}

void TZonePanel::ResetFiltro() {
  for (QLabel* l : flist)
    if (LabelColor(l) == kRed) setState(l, windowText(panel ? panel : l), true);
  if (Lreset) {
    setState(Lreset, kSilver, false);
    Lreset->setProperty("Tag", 3);
  }
}

// Matches by substring, so one text can name several teeth: "18 17" changes both labels, "18" only
// one. A tag other than 1 or 2 disables the label.
void TZonePanel::AbilitaZona(const QString& zona, int tag) {
  if (zona.isEmpty()) return;
  for (QLabel* l : flist) {
    if (l == Lreset || !zona.contains(l->text())) continue;
    if (tag == 1) {
      // The host's palette supplies the normal text colour, because setState has overwritten the
      // label's own.
      setState(l, windowText(panel ? panel : l), true);
    } else if (tag == 2) {
      setState(l, kRed, true);
      if (Lreset) {
        setState(Lreset, windowText(panel ? panel : l), true);
        Lreset->setProperty("Tag", 4);
      }
    } else {
      setState(l, kSilver, false);
    }
    l->setProperty("Tag", tag);
    // Two characters can match one label at most.
    if (zona.size() == 2) break;
  }
}

// Labels that no line names keep their state, so a fresh set needs Reset first.
void TZonePanel::SetZoneEnabled(const QStringList& list) {
  for (const QString& line : list) AbilitaZona(line, 1);
}

// Silver labels report clicks too, so the owner has to check the tag.
bool TZonePanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && m_click) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::LeftButton)
      if (auto* l = qobject_cast<QLabel*>(watched)) m_click(l);
  }
  return QObject::eventFilter(watched, event);
}
