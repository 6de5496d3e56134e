/*
 * Turns the columns of a chart row into the colours and line style of its mark. MarkLook starts
 * from the row's colour and its done state, adds border and crossing from stato, then lays the
 * highlight styles over that in a fixed order, so a later style overrides an earlier one.
 */
#include "ChartMarks.h"

#include <QVariant>

QColor ColourFromStored(const QVariant& stored) {
  if (stored.isNull()) return {};
  bool ok = false;
  const qint64 v = stored.toLongLong(&ok);
  if (!ok || v <= 0 || v > 0xFFFFFF) return {};
  // Red sits in the lowest byte: 255 gives pure red and 0xFF0000 pure blue.
  return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Black gives 0, which ColourFromStored reads back as no colour.
int StoredFromColour(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

QColor DefaultMarkColour() { return QColor(40, 90, 170); }

QColor RowColour(const QColor& colore, const QColor& operatorColour, const QColor& typeColour,
                 int colourMode) {
  if (colore.isValid()) return colore;
  const QColor& byMode = colourMode == 2 ? typeColour : operatorColour;
  return byMode.isValid() ? byMode : DefaultMarkColour();
}

namespace {

void apply(TMarkLook& look, const THighlightStyle& s) {
  if (s.fill.isValid()) {
    look.fill = s.fill;
    look.fillPattern = Qt::SolidPattern;
    look.halfFill = false;
  }
  if (s.text.isValid()) look.text = s.text;
  if (s.border.isValid()) look.border = s.border;
  // Bold only accumulates: a later style cannot switch it off.
  look.bold = look.bold || s.bold;
}

void applyId(TMarkLook& look, const QString& id, const QHash<QString, THighlightStyle>& styles) {
  if (id.isEmpty()) return;
  const auto it = styles.constFind(id);
  if (it != styles.constEnd()) apply(look, *it);
}

}  // namespace

TMarkLook MarkLook(const TMarkInput& row, const TChartDisplaySettings& settings,
                   const QHash<QString, THighlightStyle>& styles) {
  TMarkLook look;
  const QColor c = row.colour.isValid() ? row.colour : DefaultMarkColour();
  look.border = c;
  if (row.fatto == QLatin1String("1")) {  // done: solid
    look.fill = c;
    // The default colour has a lightness of about 0.41, so its text is white.
    look.text = c.lightnessF() < 0.6 ? QColor(Qt::white) : QColor(Qt::black);
  } else if (row.fatto == QLatin1String("2")) {  // in progress: half filled
    look.fill = c;
    look.halfFill = true;
    look.text = QColor(Qt::black);
  } else {  // to do: a light tint of the colour
    look.fill = QColor::fromHsv(c.hsvHue(), qMin(c.hsvSaturation(), 60), 250);
    look.text = QColor(Qt::black);
  }
  const bool excluded = row.stato == 1 || row.stato == 3;
  const bool refused = row.stato == 2 || row.stato == 3;
  if (excluded) look.borderStyle = Qt::DashLine;
  if (refused) look.crossed = true;
  if (row.fatto == QLatin1String("1")) applyId(look, settings.styleFatte, styles);
  if (excluded) applyId(look, settings.styleEsclusa, styles);
  // With stato 3 both styles apply, and the not-accepted one wins wherever both set a colour.
  if (refused) applyId(look, settings.styleNonAccettata, styles);
  applyId(look, row.aspetto.trimmed(), styles);  // a highlight wins over the state styles
  return look;
}
