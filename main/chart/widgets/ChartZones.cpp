/*
 * Computes the standard tooth chart from a few pixel constants, both as a picture and as clickable
 * zones, and reads and writes zones as text. For each tooth code teeth() works out a slot and a
 * shape, and toothPaths() turns the shape into outlines. build() makes the zones from those
 * outlines and drawStandard() paints the same ones, so picture and clicks agree as long as both go
 * through Tooth::paths(). Zones follow the order of chart::FixedZoneCodes(), and lookups by
 * position depend on it. Zones and picture are each built once, on first use.
 */
#include "ChartZones.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <QSet>

#include "ChartRows.h"

namespace chartzones {

namespace {

// Layout of the standard dentition, in pixels: the permanent arches, then the
// milk arches below them beside the "GL" box.
constexpr int Width = 840;
constexpr int Height = 606;
constexpr int Margin = 22;
constexpr int BandAsY = 6, BandAiY = 334, BandH = 22;
// The vertical figures depend on each other. The upper numbers start at 46 - 16 = 30, just below
// the AS band, which ends at 28. The upper teeth end at 178 and the lower ones start at 182. The
// lower numbers end at 330, just above the AI band at 334.
constexpr int PermUpperY = 46, PermLowerY = 182, PermRootH = 82, PermCrownH = 50;
constexpr int DecUpperY = 378, DecLowerY = 482, DecRootH = 62, DecCrownH = 38;
constexpr int NumberH = 14;
// The box spans the milk arches with their numbers: it starts at 378 - 16 = 362 and ends where the
// lower numbers do, at 482 + 100 + 16 = 598.
constexpr int GlX = Margin, GlY = 362, GlW = 150, GlH = 598 - 362;

// Slot width of each tooth by its number in the quadrant (1 central incisor ..).
constexpr int PermSlot[9] = {0, 46, 40, 46, 46, 46, 58, 58, 58};   // 398 a half
// Index 0 is unused in both tables. The permanent half of 398 ends exactly at the margin, 420 -
// 398 = 22. The milk half starts at 420 - 194 = 226, clear of the GL box, which ends at 172. Wider
// slots would break either fit.
constexpr int DecSlot[6] = {0, 36, 32, 36, 44, 46};                 // 194 a half

enum class Kind { Incisor, Canine, Premolar, Molar };

// The shape of one tooth, in pixels, seen from the front.
struct Shape {
  Kind kind = Kind::Incisor;
  double crownW = 0, cervixW = 0, crownH = 0, rootL = 0;
  int cusps = 0;   // 0 a straight incisal edge, 1 a point, 2 or 3 molar cusps
  int roots = 1;   // 1, 2 (mesial and distal) or 3 (two buccal, one palatal behind)
  // How far, in pixels, each apex is pushed outwards; it has an effect only with more than one
  // root.
  double splay = 0;
};

// Sizes a tooth from its slot width and the heights of its band. Crown and root together must not
// exceed the band: the tallest permanent tooth, the canine, takes 50 + 80.4 of 132 pixels. Tooth
// 16 gets a crown 52.2 wide and 40 high, and roots 62.3 long.
Shape shapeOf(int number, bool upper, bool deciduous, double slot) {
  Shape s;
  const int t = number % 10;
  const double crownH = deciduous ? DecCrownH : PermCrownH;
  const double rootH = deciduous ? DecRootH : PermRootH;
  if (deciduous) {
    // Milk teeth have no premolars, so positions 4 and 5 are molars here but premolars in the
    // permanent set.
    s.kind = t <= 2 ? Kind::Incisor : t == 3 ? Kind::Canine : Kind::Molar;
  } else {
    s.kind = t <= 2 ? Kind::Incisor : t == 3 ? Kind::Canine : t <= 5 ? Kind::Premolar : Kind::Molar;
  }
  switch (s.kind) {
    case Kind::Incisor:
      s.crownW = slot * 0.84;
      s.cervixW = s.crownW * 0.56;
      s.crownH = crownH * (t == 1 ? 1.0 : 0.92);
      s.rootL = rootH * (t == 1 ? 0.9 : 0.84);
      break;
    case Kind::Canine:
      s.crownW = slot * 0.86;
      s.cervixW = s.crownW * 0.62;
      s.crownH = crownH;
      s.rootL = rootH * 0.98;
      s.cusps = 1;
      break;
    case Kind::Premolar:
      s.crownW = slot * 0.84;
      s.cervixW = s.crownW * 0.66;
      s.crownH = crownH * 0.86;
      s.rootL = rootH * 0.86;
      s.cusps = 1;
      s.roots = upper && t == 4 ? 2 : 1;
      s.splay = 1;
      break;
    case Kind::Molar:
      s.crownW = slot * (t == 8 ? 0.84 : 0.9);
      s.cervixW = s.crownW * 0.74;
      s.crownH = crownH * (deciduous ? 0.82 : 0.8);
      s.rootL = rootH * (deciduous ? 0.9 : t == 8 ? 0.66 : 0.76);
      s.cusps = !upper && t == 6 ? 3 : 2;
      s.roots = upper ? 3 : 2;
      s.splay = deciduous ? slot * 0.12 : slot * 0.06;  // milk molars' roots spread wide
      break;
  }
  return s;
}

// Paths of a tooth with its apex at y 0 and its occlusal edge at y h, centred on
// x cx: the crown, the roots in front and the palatal root behind (may be empty).
struct ToothPaths {
  QPainterPath crown, roots, rootBehind;
};

// The apex has the smaller y, so len is positive. Two mirrored curves run from one side of the
// cervix up to the apex and down to the other.
QPainterPath singleRoot(double cx, double cervixY, double cervixW, double apexY) {
  QPainterPath r;
  const double l = cx - cervixW / 2, rr = cx + cervixW / 2, len = cervixY - apexY;
  r.moveTo(l, cervixY);
  r.cubicTo(l, cervixY - len * 0.5, cx - cervixW * 0.2, apexY, cx, apexY);
  r.cubicTo(cx + cervixW * 0.2, apexY, rr, cervixY - len * 0.5, rr, cervixY);
  r.closeSubpath();
  return r;
}

QPainterPath twoRoots(double cx, double cervixY, double cervixW, double apexY, double splay) {
  QPainterPath r;
  const double l = cx - cervixW / 2, rr = cx + cervixW / 2, len = cervixY - apexY;
  // The roots part at about a third of the way from the cervix to the apices.
  const double furcY = cervixY - len * 0.34;
  const double la = cx - cervixW * 0.3 - splay, ra = cx + cervixW * 0.3 + splay;
  const double w = cervixW * 0.13;
  // One closed outline: left side up to the left apex, down to the fork, up to the right apex and
  // down the right side. The second half mirrors the first, so a change to one curve needs the
  // same change in its twin.
  r.moveTo(l, cervixY);
  r.cubicTo(l - splay * 0.4, cervixY - len * 0.45, la - w, apexY + len * 0.12, la, apexY);
  r.cubicTo(la + w, apexY + len * 0.08, cx - cervixW * 0.08, furcY - len * 0.2, cx, furcY);
  r.cubicTo(cx + cervixW * 0.08, furcY - len * 0.2, ra - w, apexY + len * 0.08, ra, apexY);
  r.cubicTo(ra + w, apexY + len * 0.12, rr + splay * 0.4, cervixY - len * 0.45, rr, cervixY);
  r.closeSubpath();
  return r;
}

ToothPaths toothPaths(const Shape& s, double cx, double h) {
  ToothPaths t;
  const double cw = s.crownW, cv = s.cervixW, ch = s.crownH;
  // The crown is set against the occlusal edge h, and any height left over stays above the apex.
  // For tooth 11, h is 132 and the crown 50, which puts the cervical line at 82 and the apex at
  // 8.2.
  const double yc = h - ch;  // the cervical line
  const double apexY = yc - s.rootL;
  // Crown: from the cervix out to its widest, down to the occlusal edge and back.
  const double side = s.kind == Kind::Canine ? 0.24 : s.kind == Kind::Premolar ? 0.16 : s.kind == Kind::Molar ? 0.1 : 0.05;
  const double cornerY = h - ch * side;
  const double lx = cx - cw / 2, rx = cx + cw / 2;
  QPainterPath c;
  c.moveTo(cx - cv / 2, yc);
  // Incisors widen towards their edge; the back teeth bulge near the middle.
  const double wf = s.kind == Kind::Incisor ? 0.72 : s.kind == Kind::Canine ? 0.5 : 0.42;
  const double wideY = yc + ch * wf, lowY = yc + ch * (wf + (1 - wf) * 0.5);
  c.cubicTo(cx - cv / 2 - (cw - cv) * 0.2, yc + ch * wf * 0.3, lx, yc + ch * wf * 0.55, lx, wideY);
  c.cubicTo(lx, lowY, lx + cw * 0.02, cornerY - ch * 0.04, lx + cw * 0.06, cornerY);
  if (s.cusps == 0) {
    // The control point lies beyond the edge, but the curve does not reach it: with a crown of 50
    // the corners are at h - 2.5 and the middle comes to h - 0.5.
    c.quadTo(cx, h + 1.5, rx - cw * 0.06, cornerY);
  } else if (s.cusps == 1) {
    c.quadTo(cx - cw * 0.2, h - ch * 0.04, cx, h);
    c.quadTo(cx + cw * 0.2, h - ch * 0.04, rx - cw * 0.06, cornerY);
  } else {
    // Cusp tips at the occlusal line, grooves a little above it.
    const double from = lx + cw * 0.06, to = rx - cw * 0.06, step = (to - from) / s.cusps;
    for (int i = 0; i < s.cusps; ++i) {
      const double a = from + i * step, b = a + step, tip = (a + b) / 2;
      const double grooveY = h - ch * 0.12;
      c.quadTo(a + step * 0.1, h, tip, h);
      // The last cusp must end at the corner and not in a groove, because the right side of the
      // crown starts from there.
      c.quadTo(b - step * 0.1, h, b, i + 1 < s.cusps ? grooveY : cornerY);
    }
  }
  c.cubicTo(rx - cw * 0.02, cornerY - ch * 0.04, rx, lowY, rx, wideY);
  c.cubicTo(rx, yc + ch * wf * 0.55, cx + cv / 2 + (cw - cv) * 0.2, yc + ch * wf * 0.3, cx + cv / 2, yc);
  c.closeSubpath();
  t.crown = c;
  // Roots, overlapping the crown a little so that no seam shows.
  const double rootTop = yc + 2;
  if (s.roots == 1) {
    t.roots = singleRoot(cx, rootTop, cv, apexY);
  } else {
    t.roots = twoRoots(cx, rootTop, cv, apexY, s.splay);
    // The root behind is narrower but a little longer than the front pair, so its tip shows above
    // the fork.
    if (s.roots == 3) t.rootBehind = singleRoot(cx, rootTop, cv * 0.7, apexY - s.rootL * 0.04);
  }
  return t;
}

// Monotone chain: the zone of a tooth is the hull of its drawing, so a click
// between two roots still lands on the tooth.
QPolygon convexHull(const QPolygonF& in) {
  std::vector<QPointF> pts(in.begin(), in.end());
  // The chain needs its points ordered by x and then by y. Equal points become neighbours this
  // way, which is what lets unique() remove them.
  std::sort(pts.begin(), pts.end(), [](const QPointF& a, const QPointF& b) {
    return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
  });
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  // Fewer than three distinct points have no hull and are returned as they are.
  if (pts.size() < 3) return QPolygonF(QList<QPointF>(pts.begin(), pts.end())).toPolygon();
  auto cross = [](const QPointF& o, const QPointF& a, const QPointF& b) {
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
  };
  // Each point is pushed at most once in each of the two passes, so twice the number of points is
  // enough room.
  std::vector<QPointF> h(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
    h[k++] = pts[i];
  }
  // The second pass goes back from right to left. The limit t keeps it from removing points of the
  // first half, which is already complete.
  for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(h[k - 2], h[k - 1], pts[i - 1]) <= 0) --k;
    h[k++] = pts[i - 1];
  }
  // The second pass ends on the starting point again; dropping it leaves each corner once.
  h.resize(k - 1);
  QPolygon out;
  // Rounding comes last, so the turns are judged on the exact coordinates.
  for (const QPointF& p : h) out << QPoint(qRound(p.x()), qRound(p.y()));
  return out;
}

// One tooth of the standard dentition: its place and its drawing.
struct Tooth {
  QString name;
  bool upper = true, deciduous = false;
  double left = 0, slot = 0;  // x of the slot, its width
  int top = 0, height = 0;    // the tooth's band, apex to occlusal edge for an upper one
  Shape shape;
  // Local (apex at 0, occlusal at height) to the picture.
  QTransform transform() const {
    // Every tooth is modelled with its roots up. For a lower one the scale acts on the points
    // before the translation, so local y becomes top + height - y: the apex lands at the bottom of
    // the band and the occlusal edge at its top.
    QTransform m;
    if (upper)
      m.translate(left, top);
    else
      m.translate(left, top + height).scale(1, -1);  // lower: crown up, roots down
    return m;
  }
  ToothPaths paths() const {
    const ToothPaths local = toothPaths(shape, slot / 2, height);
    const QTransform m = transform();
    return {m.map(local.crown), m.map(local.roots), m.map(local.rootBehind)};
  }
  QRect numberRect() const {
    // The number stands at the root end, above an upper tooth and below a lower one, so it never
    // falls between the two arches.
    const int y = upper ? top - NumberH - 2 : top + height + 2;
    return QRect(int(left), y, int(slot), NumberH);
  }
};

std::vector<Tooth> teeth() {
  std::vector<Tooth> out;
  for (const QString& code : chart::FixedZoneCodes()) {
    bool isNum = false;
    const int n = code.toInt(&isNum);
    // Codes that are not numbers, such as GL, AS and AI, are areas and not teeth.
    if (!isNum) continue;
    Tooth t;
    t.name = code;
    // The tens digit is the quadrant and the units digit the position from the midline. The
    // position indexes the width tables, so it must stay within 1 to 8, or 1 to 5 for milk teeth.
    const int q = n / 10, k = n % 10;
    t.deciduous = q >= 5;
    t.upper = q == 1 || q == 2 || q == 5 || q == 6;
    const bool viewerLeft = q == 1 || q == 4 || q == 5 || q == 8;  // the patient's right
    const int* widths = t.deciduous ? DecSlot : PermSlot;
    const double mid = Width / 2.0;
    double x = 0;
    if (viewerLeft) {
      x = mid;
      // On the left half the tooth's own width is subtracted too, because x is the left edge of
      // the slot; on the right half only the teeth before it count. So 11 starts at 420 - 46 =
      // 374, 12 at 334 and 21 at 420.
      for (int i = 1; i <= k; ++i) x -= widths[i];
    } else {
      x = mid;
      for (int i = 1; i < k; ++i) x += widths[i];
    }
    t.left = x;
    t.slot = widths[k];
    t.height = t.deciduous ? DecRootH + DecCrownH : PermRootH + PermCrownH;
    t.top = t.deciduous ? (t.upper ? DecUpperY : DecLowerY) : (t.upper ? PermUpperY : PermLowerY);
    t.shape = shapeOf(n, t.upper, t.deciduous, t.slot);
    out.push_back(t);
  }
  return out;
}

QPolygon box(int x, int y, int w, int h) { return QPolygon(QRect(x, y, w, h)); }

std::vector<TZone> build() {
  std::vector<TZone> zones;
  QHash<QString, Tooth> byName;
  for (const Tooth& t : teeth()) byName.insert(t.name, t);
  for (const QString& code : chart::FixedZoneCodes()) {
    TZone z;
    z.name = code;
    // The index equals the zone's position in the vector, and in the list of codes as well, since
    // each code adds exactly one zone.
    z.index = int(zones.size());
    if (code == QLatin1String("GL")) {
      z.polygon = box(GlX, GlY, GlW, GlH);
    } else if (code == QLatin1String("AS")) {
      z.polygon = box(Margin, BandAsY, Width - 2 * Margin, BandH);
    } else if (code == QLatin1String("AI")) {
      z.polygon = box(Margin, BandAiY, Width - 2 * Margin, BandH);
    } else {
      // teeth() ran over the same codes, so every number is found here.
      const Tooth& t = byName[code];
      const ToothPaths p = t.paths();
      // The outlines are simply strung together. As one polygon this would make no sense, but the
      // hull below uses nothing except the points.
      QPolygonF all = p.crown.toFillPolygon();
      all += p.roots.toFillPolygon();
      all += p.rootBehind.toFillPolygon();
      z.crown = p.crown.toFillPolygon().toPolygon();
      const int rootH = t.deciduous ? DecRootH : PermRootH;
      const int crownH = t.deciduous ? DecCrownH : PermCrownH;
      // The marks go over the roots, which are in the upper part of an upper tooth's band and
      // below the crown of a lower one. For tooth 16 this gives x 140, y 48, width 54 and height
      // 78.
      const int y = t.upper ? t.top + 2 : t.top + crownH + 2;
      z.markArea = QRect(int(t.left) + 2, y, int(t.slot) - 4, rootH - 4);
      // The marks' place belongs to the tooth: a click there, marks hidden, is on it.
      all << QPointF(z.markArea.topLeft()) << QPointF(z.markArea.topRight()) << QPointF(z.markArea.bottomLeft())
          << QPointF(z.markArea.bottomRight());
      z.polygon = convexHull(all);
    }
    zones.push_back(z);
  }
  return zones;
}

void drawBand(QPainter& p, const TZone& z, const QString& caption) {
  p.setPen(QPen(QColor(170, 170, 170), 1));
  p.setBrush(QColor(244, 246, 248));
  // The half pixel inwards puts the one-pixel outline on pixel centres, so its straight sides stay
  // sharp with antialiasing.
  p.drawRoundedRect(QRectF(z.bounds()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.setPen(QColor(90, 90, 90));
  p.drawText(z.bounds().adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, caption);
}

QImage drawStandard() {
  QImage img(StandardSize(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);  // a patient picture behind the chart shows in the margins
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(11);
  p.setFont(f);
  const auto& zones = StandardZones();
  // Finds a zone through its code's position in FixedZoneCodes(), which works only while build()
  // keeps that order. The name must be in the list, as a result of -1 is not checked.
  auto zone = [&](const char* n) -> const TZone& { return zones[size_t(chart::FixedZoneCodes().indexOf(QLatin1String(n)))]; };
  drawBand(p, zone("AS"), QStringLiteral("AS  Arcata superiore"));
  drawBand(p, zone("AI"), QStringLiteral("AI  Arcata inferiore"));
  // The caption is left empty because drawBand() centres one line vertically, while this text has
  // several lines and starts at the top.
  drawBand(p, zone("GL"), QString());
  p.setPen(QColor(90, 90, 90));
  p.drawText(zone("GL").bounds().adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop,
             QStringLiteral("GL  Globale\n\nDentatura\ndecidua \u2192"));
  // The midline between the two halves of each pair of arches.
  p.setPen(QPen(QColor(200, 200, 200), 1, Qt::DashLine));
  p.drawLine(QPointF(Width / 2.0, PermUpperY - 16), QPointF(Width / 2.0, PermLowerY + PermRootH + PermCrownH + 16));
  p.drawLine(QPointF(Width / 2.0, DecUpperY - 16), QPointF(Width / 2.0, DecLowerY + DecRootH + DecCrownH + 16));
  const QColor enamel(253, 252, 247), enamelLine(105, 105, 105), dentin(241, 229, 204),
      dentinBehind(226, 211, 182), rootLine(150, 132, 104);
  // Order matters within each tooth: the root behind first, then the front roots, and the crown
  // last, so that it covers the strip where the roots overlap it.
  for (const Tooth& t : teeth()) {
    const ToothPaths paths = t.paths();
    if (!paths.rootBehind.isEmpty()) {
      p.setPen(QPen(rootLine, 1));
      p.setBrush(dentinBehind);
      p.drawPath(paths.rootBehind);
    }
    p.setPen(QPen(rootLine, 1));
    p.setBrush(dentin);
    p.drawPath(paths.roots);
    p.setPen(QPen(enamelLine, 1.2));
    p.setBrush(enamel);
    p.drawPath(paths.crown);
    QFont nf = f;
    nf.setBold(!t.deciduous);
    p.setFont(nf);
    p.setPen(QColor(60, 60, 60));
    p.drawText(t.numberRect(), Qt::AlignCenter, t.name);
    // Puts the plain font back, so a bold number does not carry over into whatever is drawn next.
    p.setFont(f);
  }
  return img;
}

// Writes to out even on failure, where toInt gives 0, so callers must look at the returned value
// first.
bool readInt(const QString& s, int* out) {
  bool ok = false;
  *out = s.trimmed().toInt(&ok);
  return ok;
}

}  // namespace

QSize StandardSize() { return {Width, Height}; }

const std::vector<TZone>& StandardZones() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<TZone> zones = build();
  return zones;
}

const QImage& StandardPicture() {
  static const QImage img = drawStandard();
  return img;
}

// Reads one zone per line, such as "GL;22,362 172,362 172,598 22,598". The first bad line ends the
// reading with nothing returned and its number, counted from 1, in error, which may be null. Text
// with no zones at all is accepted and gives an empty list. Only name, index and polygon are
// filled in; crown and markArea keep their defaults.
std::optional<std::vector<TZone>> ParseZoneText(const QByteArray& text, QString* error) {
  auto fail = [&](int line, const QString& why) -> std::optional<std::vector<TZone>> {
    if (error) *error = QStringLiteral("Zone del grafico non leggibili (riga %1): %2").arg(line).arg(why);
    return std::nullopt;
  };
  std::vector<TZone> zones;
  QSet<QString> names;
  const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) {
    // Trimming also removes the carriage return of files with Windows line ends.
    const QString line = lines[i].trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const int semi = line.indexOf(QLatin1Char(';'));
    if (semi < 0) return fail(i + 1, QStringLiteral("manca il ';' dopo il nome"));
    TZone z;
    z.name = line.left(semi).trimmed();
    if (z.name.isEmpty()) return fail(i + 1, QStringLiteral("zona senza nome"));
    if (z.name.contains(QLatin1Char(' ')) || z.name.contains(QLatin1Char('\t')))
      return fail(i + 1, QStringLiteral("il nome contiene spazi"));
    // The comparison is exact, so names differing only in case count as two zones.
    if (names.contains(z.name)) return fail(i + 1, QStringLiteral("zona %1 ripetuta").arg(z.name));
    const QStringList pts = line.mid(semi + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& pt : pts) {
      const QStringList xy = pt.split(QLatin1Char(','));
      int x = 0, y = 0;
      // A point is two whole numbers with no space between them: "10, 20" falls apart into "10,"
      // and "20", and both are refused.
      if (xy.size() != 2 || !readInt(xy[0], &x) || !readInt(xy[1], &y))
        return fail(i + 1, QStringLiteral("punto '%1' non valido").arg(pt));
      z.polygon << QPoint(x, y);
    }
    if (z.polygon.size() < 3) return fail(i + 1, QStringLiteral("servono almeno tre punti"));
    // Counts the zones accepted so far and not the lines, so comments and blank lines leave no
    // gaps.
    z.index = int(zones.size());
    names.insert(z.name);
    zones.push_back(z);
  }
  return zones;
}

// Writes the form that ParseZoneText reads, in the order of the list. The index is not written,
// since reading numbers the zones again from their order; crown and markArea are left out too.
// Names are not checked here: one with a space or a semicolon would not read back the same.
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
