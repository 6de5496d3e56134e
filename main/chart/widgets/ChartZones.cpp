#include "ChartZones.h"

#include <QFont>
#include <QPainter>
#include <QSet>

#include "ChartRows.h"

namespace chartzones {

namespace {

// Layout of the standard dentition, in pixels.
constexpr int Margin = 20;
constexpr int ToothW = 50;  // 16 teeth a row: 800 pixels
constexpr int PermH = 80;
constexpr int DecH = 60;
constexpr int Width = 2 * Margin + 16 * ToothW;
constexpr int Height = 400;
constexpr int UpperY = 40, LowerY = 130, BandAsY = 8, BandAiY = 218, BandH = 24;
constexpr int DecUpperY = 256, DecLowerY = 322;

// A tooth: a narrow root and a wider crown; upper teeth have the crown below.
QPolygon tooth(int x, int y, int w, int h, bool upper) {
  const double pts[][2] = {{0.30, 0.0}, {0.70, 0.0}, {0.96, 0.45}, {0.96, 0.92}, {0.86, 1.0},
                           {0.14, 1.0}, {0.04, 0.92}, {0.04, 0.45}};
  QPolygon p;
  for (const auto& pt : pts) {
    const double fy = upper ? pt[1] : 1.0 - pt[1];
    p << QPoint(x + int(pt[0] * w + 0.5), y + int(fy * h + 0.5));
  }
  return p;
}

QPolygon box(int x, int y, int w, int h) { return QPolygon(QRect(x, y, w, h)); }

// Place of a tooth code in its row of 16 (permanent) or 10 (deciduous), left to
// right as the chart is seen: quadrants 1 and 4 (5 and 8) on the left.
std::vector<TZone> build() {
  std::vector<TZone> zones;
  const QStringList& codes = chart::FixedZoneCodes();
  for (const QString& code : codes) {
    TZone z;
    z.name = code;
    z.index = int(zones.size());
    bool isNum = false;
    const int n = code.toInt(&isNum);
    if (!isNum) {
      if (code == QLatin1String("GL"))
        z.polygon = box(Margin, DecUpperY, 130, DecLowerY + DecH - DecUpperY);
      else if (code == QLatin1String("AS"))
        z.polygon = box(Margin, BandAsY, 16 * ToothW, BandH);
      else
        z.polygon = box(Margin, BandAiY, 16 * ToothW, BandH);
    } else {
      const int q = n / 10, t = n % 10;
      const bool deciduous = q >= 5;
      const bool left = q == 1 || q == 4 || q == 5 || q == 8;  // viewer's left
      const bool upper = q == 1 || q == 2 || q == 5 || q == 6;
      const int perHalf = deciduous ? 5 : 8;
      const int slot = left ? perHalf - t : perHalf - 1 + t;  // 0-based from the left
      const int x0 = deciduous ? Width / 2 - 5 * ToothW : Margin;
      const int y = deciduous ? (upper ? DecUpperY : DecLowerY) : (upper ? UpperY : LowerY);
      z.polygon = tooth(x0 + slot * ToothW + 1, y, ToothW - 2, deciduous ? DecH : PermH, upper);
    }
    zones.push_back(z);
  }
  return zones;
}

QImage drawStandard() {
  QImage img(StandardSize(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);  // a patient picture behind the chart shows in the margins
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(11);
  p.setFont(f);
  for (const TZone& z : StandardZones()) {
    const bool band = z.name == QLatin1String("AS") || z.name == QLatin1String("AI") ||
                      z.name == QLatin1String("GL");
    p.setPen(QPen(QColor(150, 150, 150), 1));
    p.setBrush(band ? QColor(246, 246, 246) : QColor(252, 250, 240));
    p.drawPolygon(z.polygon);
    p.setPen(QColor(90, 90, 90));
    const QRect r = z.bounds();
    if (band)
      p.drawText(r.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop, z.name);
    else {
      const bool upper = z.polygon.at(0).y() == r.top();
      const QRect label = upper ? QRect(r.left(), r.top() + 2, r.width(), 14)
                                : QRect(r.left(), r.bottom() - 15, r.width(), 14);
      p.drawText(label, Qt::AlignHCenter | Qt::AlignVCenter, z.name);
    }
  }
  return img;
}

bool readInt(const QString& s, int* out) {
  bool ok = false;
  *out = s.trimmed().toInt(&ok);
  return ok;
}

}  // namespace

QSize StandardSize() { return {Width, Height}; }

const std::vector<TZone>& StandardZones() {
  static const std::vector<TZone> zones = build();
  return zones;
}

const QImage& StandardPicture() {
  static const QImage img = drawStandard();
  return img;
}

std::optional<std::vector<TZone>> ParseZoneText(const QByteArray& text, QString* error) {
  auto fail = [&](int line, const QString& why) -> std::optional<std::vector<TZone>> {
    if (error) *error = QStringLiteral("Zone del grafico non leggibili (riga %1): %2").arg(line).arg(why);
    return std::nullopt;
  };
  std::vector<TZone> zones;
  QSet<QString> names;
  const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const int semi = line.indexOf(QLatin1Char(';'));
    if (semi < 0) return fail(i + 1, QStringLiteral("manca il ';' dopo il nome"));
    TZone z;
    z.name = line.left(semi).trimmed();
    if (z.name.isEmpty()) return fail(i + 1, QStringLiteral("zona senza nome"));
    if (z.name.contains(QLatin1Char(' ')) || z.name.contains(QLatin1Char('\t')))
      return fail(i + 1, QStringLiteral("il nome contiene spazi"));
    if (names.contains(z.name)) return fail(i + 1, QStringLiteral("zona %1 ripetuta").arg(z.name));
    const QStringList pts = line.mid(semi + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& pt : pts) {
      const QStringList xy = pt.split(QLatin1Char(','));
      int x = 0, y = 0;
      if (xy.size() != 2 || !readInt(xy[0], &x) || !readInt(xy[1], &y))
        return fail(i + 1, QStringLiteral("punto '%1' non valido").arg(pt));
      z.polygon << QPoint(x, y);
    }
    if (z.polygon.size() < 3) return fail(i + 1, QStringLiteral("servono almeno tre punti"));
    z.index = int(zones.size());
    names.insert(z.name);
    zones.push_back(z);
  }
  return zones;
}

QByteArray WriteZoneText(const std::vector<TZone>& zones) {
  QByteArray out;
  for (const TZone& z : zones) {
    out += z.name.toUtf8();
    out += ';';
    for (int i = 0; i < z.polygon.size(); ++i) {
      if (i) out += ' ';
      out += QByteArray::number(z.polygon[i].x()) + ',' + QByteArray::number(z.polygon[i].y());
    }
    out += '\n';
  }
  return out;
}

}  // namespace chartzones
