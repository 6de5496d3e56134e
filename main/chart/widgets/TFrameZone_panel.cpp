/*
 * Shows up to 55 zone codes as clickable places and keeps a space-separated list of the checked
 * ones in step with its target, a plain edit or a dataset field. The constructor builds and hides
 * the places; SetZone must follow, since it supplies the codes, shows that many places and checks
 * those found in the current text. From then on a click runs boxClicked or emiClicked, which
 * settle the other boxes and then call rewrite to store ZoneText. Place n uses m_boxes[n - 1] and
 * m_pstr[n - 1], and m_nElem bounds the places in use.
 */
#include "TFrameZone_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QtMath>

#include "ChartRows.h"
#include "DataSet.h"

// A null chartZoneNames is what marks a missing chart; a list that is there but empty still goes
// through OfferedZoneCodes.
TZoneCodes ZonePickerCodes(bool isClinica, const QStringList* chartZoneNames) {
  if (isClinica) {
    if (chartZoneNames) return {chart::OfferedZoneCodes(*chartZoneNames), false};
    return {QStringList{chart::WholeMouth}, true};
  }
  return {chart::FixedZoneCodes(), false};
}

namespace {

constexpr int FrameW = 560, FrameH = 330, BoxW = 20;

bool isRadioPlace(int place) { return place >= 33 && place <= 35; }

// Places 1..8 and 9..16 (upper), 17..24 and 25..32 (lower) along two arcs; the
// deciduous places 36..55 on two inner arcs; the radio buttons in the middle.
QPoint placePos(int place) {
  // Slot 0 of 16 gives t = -0.9375, an angle of about -65.6 degrees; with radius 250 that is x =
  // 280 - 227 - 10 = 43. Depth 70 gives dy = 41, so place 1 lands at y = 71 and place 17, on the
  // lower arc, at y = 259.
  auto arc = [](int slot, int count, double radiusX, double depth, int top, bool upper) {
    const double t = (slot + 0.5) / count * 2.0 - 1.0;  // -1 .. 1, left to right
    const double a = t * qDegreesToRadians(70.0);
    const int x = FrameW / 2 + int(radiusX * qSin(a)) - BoxW / 2;
    const int dy = int(depth * (1.0 - qCos(a)));
    return QPoint(x, upper ? top + dy : top - dy);
  };
  if (place <= 16) return arc(place - 1, 16, 250, 70, 30, true);
  if (place <= 32) return arc(place - 17, 16, 250, 70, 300, false);
  if (place <= 35) return QPoint(FrameW / 2 - 140 + (place - 33) * 95, 150);
  if (place <= 45) return arc(place - 36, 10, 140, 35, 100, true);
  return arc(place - 46, 10, 140, 35, 220, false);
}

}  // namespace

TFrameZone_panel::TFrameZone_panel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("FrameZone_panel"));
  setFixedSize(FrameW, FrameH);
  const char* radioCaptions[] = {"&Globale", "Arc. S&up.", "Arc. &Inf"};
  for (int n = 1; n <= 55; ++n) {
    QAbstractButton* b;
    if (isRadioPlace(n)) {
      auto* r = new QRadioButton(QString::fromUtf8(radioCaptions[n - 33]), this);
      // Left auto-exclusive, a checked radio button would ignore setChecked(false), and the
      // clearing in SetZone and boxClicked would fail.
      r->setAutoExclusive(false);
      b = r;
      b->resize(b->sizeHint());
    } else {
      b = new QCheckBox(this);
      b->resize(BoxW, BoxW);
    }
    b->setObjectName(QStringLiteral("C%1").arg(n));
    b->move(placePos(n));
    b->hide();
    // clicked comes from the user and not from setChecked, so filling the places in code does not
    // run boxClicked or rewrite.
    connect(b, &QAbstractButton::clicked, this, [this, n] { boxClicked(n); });
    m_boxes[n - 1] = b;
  }
  // Tooth numbers above the permanent places: 8..1 and 1..8.
  for (int place = 1; place <= 32; ++place) {
    const int slot = (place - 1) % 16;
    // Place 1 (slot 0) gives 8, place 8 gives 1, place 9 (slot 8) gives 1 and place 16 gives 8.
    const int digit = slot < 8 ? 8 - slot : slot - 7;
    auto* l = new QLabel(QString::number(digit), this);
    l->setAlignment(Qt::AlignCenter);
    l->resize(BoxW, 12);
    l->move(placePos(place) + QPoint(0, -12));
  }
  // Quadrant boxes: EMI1 places 1..8, EMI2 9..16, EMI4 17..24, EMI3 25..32.
  const QPoint emiPos[4] = {{40, 0}, {FrameW - 100, 0}, {FrameW - 100, FrameH - 20}, {40, FrameH - 20}};
  for (int i = 0; i < 4; ++i) {
    auto* e = new QCheckBox(QStringLiteral("Emiarcata %1").arg(i + 1), this);
    e->setObjectName(QStringLiteral("EMI%1").arg(i + 1));
    e->setToolTip(QStringLiteral("Emiarcata"));
    e->resize(e->sizeHint());
    e->move(emiPos[i]);
    connect(e, &QCheckBox::clicked, this, [this, i] { emiClicked(i + 1); });
    m_emi[i] = e;
  }
  m_cumula = new QCheckBox(QStringLiteral("&Cumula"), this);
  m_cumula->setObjectName(QStringLiteral("CheckCumula"));
  m_cumula->setChecked(true);
  m_cumula->resize(m_cumula->sizeHint());
  m_cumula->move(FrameW / 2 - m_cumula->width() / 2, 190);
}

void TFrameZone_panel::SetZone(QLineEdit* edit, const TZoneCodes& codes) { SetZone(edit, nullptr, QString(), codes); }

void TFrameZone_panel::SetZone(QLineEdit* edit, ds::DataSet* data, const QString& field, const TZoneCodes& codes) {
  m_isLoading = true;
  m_edit = edit;
  m_data = data;
  m_field = field;
  // The cap must not exceed 55, because m_nElem becomes the bound for indexing m_boxes.
  m_pstr = codes.codes.mid(0, chart::MaxZonesOffered);
  m_nElem = int(m_pstr.size());
  for (int n = 1; n <= 55; ++n) {
    QAbstractButton* b = m_boxes[n - 1];
    b->setChecked(false);
    const bool used = n <= m_nElem;
    b->setVisible(used);
    b->setToolTip(used ? m_pstr[n - 1] : QString());
  }
  for (QCheckBox* e : m_emi) e->setChecked(false);
  QString text;
  // An active dataset wins over the edit, and a field it does not have counts as empty text; with
  // an inactive dataset the edit's text is read.
  if (m_data && m_data->active()) {
    if (const ds::Field* f = m_data->findField(m_field)) text = f->asString();
  } else if (m_edit) {
    text = m_edit->text();
  }
  // The parsed codes must come from m_pstr, since the result of indexOf indexes m_boxes directly.
  for (const QString& code : chart::ParseZoneList(text, m_pstr)) m_boxes[m_pstr.indexOf(code)]->setChecked(true);
  setVisible(!codes.hidden);
  m_isLoading = false;
}

QString TFrameZone_panel::ZoneText() const {
  QStringList out;
  for (int n = 1; n <= m_nElem; ++n)
    if (m_boxes[n - 1]->isChecked()) out << m_pstr[n - 1];
  return out.join(QLatin1Char(' '));
}

void TFrameZone_panel::rewrite() {
  const QString text = ZoneText();
  if (m_data) {
    if (m_isLoading || !m_data->active() || !m_data->canModify()) return;
    // The record is put in edit mode before the field is written; a dataset in another state stays
    // in it.
    if (m_data->state() == ds::State::Browse) m_data->edit();
    m_data->fieldByName(m_field).setAsString(text);
    // Setting equal text would still move the cursor and drop the selection, so it is skipped.
    if (m_edit && m_edit->text() != text) m_edit->setText(text);
  } else if (m_edit) {
    m_edit->setText(text);
  }
}

void TFrameZone_panel::clearPlaces() {
  for (int n = 1; n <= m_nElem; ++n)
    if (!isRadioPlace(n)) m_boxes[n - 1]->setChecked(false);
}

void TFrameZone_panel::boxClicked(int place) {
  if (isRadioPlace(place)) {
    // Taken before the clearing, which also unchecks the clicked button. A click that switches a
    // radio button off therefore leaves no place checked.
    const bool state = m_boxes[place - 1]->isChecked();
    clearPlaces();
    for (int r = 33; r <= 35; ++r)
      if (r <= m_nElem) m_boxes[r - 1]->setChecked(false);
    for (QCheckBox* e : m_emi) e->setChecked(false);
    m_boxes[place - 1]->setChecked(state);
  } else {
    for (int r = 33; r <= 35; ++r)
      if (r <= m_nElem) m_boxes[r - 1]->setChecked(false);
  }
  rewrite();
}

void TFrameZone_panel::emiClicked(int n) {
  // A quadrant replaces the earlier tooth choice: checking EMI2 leaves 9..16 as the checked tooth
  // places, and unchecking it leaves none.
  const bool state = m_emi[n - 1]->isChecked();
  clearPlaces();  // the radio buttons keep their state
  for (QCheckBox* e : m_emi) e->setChecked(false);
  m_emi[n - 1]->setChecked(state);
  // The place order of the lower quadrants is reversed: 3 starts at 25 and 4 at 17.
  static const int firstPlace[4] = {1, 9, 25, 17};  // EMI1, EMI2, EMI3, EMI4
  const int first = firstPlace[n - 1];
  for (int p = first; p < first + 8 && p <= m_nElem; ++p) m_boxes[p - 1]->setChecked(state);
  rewrite();
}
