/*
 * Converts colours and fonts to the short texts that are stored, and back again. A colour is
 * looked up in a name table first and falls back to a hexadecimal integer, so what ColorToString
 * writes, StringToColor reads back as the same value. FontToString and StringToFont build on that
 * pair and carry the colour as the last comma-separated part. TColor and QColor are translated
 * separately, and there a system colour depends on the application palette at the moment of the
 * call.
 */
#include "FontText.h"

#include <QGuiApplication>
#include <QPalette>

#include <array>

namespace {

struct NamedColor {
  TColor value;
  const char* name;
};

// The top byte FF marks a system colour and the low byte is its index: sys(15) is 0xFF00000F, a
// negative TColor equal to clBtnFace.
constexpr TColor sys(int index) { return TColor(0xFF000000u | unsigned(index)); }

// The names the stored texts use; the first name of a value is the one written.
constexpr std::array<NamedColor, 52> Names{{
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {0x1FFFFFFF, "clNone"},
    {0x20000000, "clDefault"},
    {sys(0), "clScrollBar"},
    {sys(1), "clBackground"},
    {sys(2), "clActiveCaption"},
    {sys(3), "clInactiveCaption"},
    {sys(4), "clMenu"},
    {sys(5), "clWindow"},
    {sys(6), "clWindowFrame"},
    {sys(7), "clMenuText"},
    {sys(8), "clWindowText"},
    {sys(9), "clCaptionText"},
    {sys(10), "clActiveBorder"},
    {sys(11), "clInactiveBorder"},
    {sys(12), "clAppWorkSpace"},
    {sys(13), "clHighlight"},
    {sys(14), "clHighlightText"},
    {sys(15), "clBtnFace"},
    {sys(16), "clBtnShadow"},
    {sys(17), "clGrayText"},
    {sys(18), "clBtnText"},
    {sys(19), "clInactiveCaptionText"},
    {sys(20), "clBtnHighlight"},
    {sys(21), "cl3DDkShadow"},
    {sys(22), "cl3DLight"},
    {sys(23), "clInfoText"},
    {sys(24), "clInfoBk"},
    {sys(26), "clHotLight"},
    {sys(27), "clGradientActiveCaption"},
    {sys(28), "clGradientInactiveCaption"},
    {sys(29), "clMenuHighlight"},
    {sys(30), "clMenuBar"},
}};

// Names read but never written (same value as a name above).
constexpr std::array<NamedColor, 2> Aliases{{{0xC0C0C0, "clLtGray"}, {0x808080, "clDkGray"}}};

EConvertError invalidInteger(const QString& s) {
  return EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
}

int strToInt(const QString& s) {
  const QString t = s.trimmed();
  bool ok = false;
  qint64 v = 0;
  if (t.startsWith(QLatin1Char('$')))
    v = t.mid(1).toLongLong(&ok, 16);
  else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    v = t.mid(2).toLongLong(&ok, 16);
  else
    v = t.toLongLong(&ok, 10);
  // The upper limit is the unsigned 32-bit one because system colours have the top bit set.
  // Parsing into 64 bits lets a larger number be refused instead of cut.
  if (!ok || t.isEmpty() || v > 0xFFFFFFFFLL || v < INT32_MIN)
    throw invalidInteger(s);
  // Keeps the bit pattern: "$FF00000F" parses as 4278190095 and becomes the negative value of
  // clBtnFace.
  return int(quint32(v));
}

}  // namespace

QString ColorToString(TColor color) {
  for (const auto& n : Names)
    if (n.value == color)
      return QString::fromLatin1(n.name);
  // Eight digits with leading zeros: 0x123456 has no name and gives "$00123456", which strToInt
  // reads back through its "$" branch.
  return QStringLiteral("$%1").arg(quint32(color), 8, 16, QLatin1Char('0')).toUpper();
}

TColor StringToColor(const QString& text) {
  for (const auto& n : Names)
    if (text.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
      return n.value;
  for (const auto& n : Aliases)
    if (text.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
      return n.value;
  return strToInt(text);
}

QColor ColorToQColor(TColor color) {
  const quint32 c = quint32(color);
  if ((c & 0xFF000000u) == 0xFF000000u) {
    const QPalette pal = QGuiApplication::palette();
    switch (c & 0xFF) {
      case 5: case 24: return pal.color(QPalette::Base);
      case 8: case 7: case 23: return pal.color(QPalette::Text);
      case 13: case 29: return pal.color(QPalette::Highlight);
      case 14: return pal.color(QPalette::HighlightedText);
      case 16: return pal.color(QPalette::Mid);
      case 17: return pal.color(QPalette::PlaceholderText);
      case 18: return pal.color(QPalette::ButtonText);
      case 20: return pal.color(QPalette::Light);
      case 21: return pal.color(QPalette::Shadow);
      case 22: return pal.color(QPalette::Midlight);
      // Indexes without a case of their own, such as 0 or 15, take the button colour.
      default: return pal.color(QPalette::Button);
    }
  }
  // Both become an invalid QColor, which QColorToColor turns into clNone, so clDefault does not
  // survive the round trip.
  if (color == clNone || color == clDefault)
    return QColor();
  // Red sits in the lowest byte: 0x0000FF gives QColor(255, 0, 0).
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

TColor QColorToColor(const QColor& color) {
  if (!color.isValid())
    return clNone;
  return TColor(color.red() | (color.green() << 8) | (color.blue() << 16));
}

QString FontToString(const QFont& font, TColor color) {
  auto f = [](bool b) { return b ? QLatin1Char('1') : QLatin1Char('0'); };
  return QStringLiteral("%1,%2,%3%4%5%6,%7")
      .arg(font.family())
      .arg(font.pointSize())
      .arg(f(font.bold()))
      .arg(f(font.italic()))
      .arg(f(font.underline()))
      .arg(f(font.strikeOut()))
      .arg(ColorToString(color));
}

void StringToFont(const QString& text, QFont& font, TColor& color) {
  const EConvertError invalid(QStringLiteral("Invalid string to font conversion"));
  const int c1 = text.indexOf(QLatin1Char(','));
  if (c1 < 0)
    throw invalid;
  const int c2 = text.indexOf(QLatin1Char(','), c1 + 1);
  if (c2 < 0)
    throw invalid;
  const int c3 = text.indexOf(QLatin1Char(','), c2 + 1);
  // Exactly four flag characters must stand between the second and third comma. In
  // "Arial,10,1000,clRed" the commas are at 5, 8 and 13, and 13 is 8 + 5. A missing third comma
  // gives -1 and is refused here too, so style[0] to style[3] below exist.
  if (c3 != c2 + 5)
    throw invalid;
  const QString name = text.left(c1);
  const int size = strToInt(text.mid(c1 + 1, c2 - c1 - 1));
  const QString style = text.mid(c2 + 1, 4);
  const TColor col = StringToColor(text.mid(c3 + 1));

  // Whatever can throw EConvertError is behind us; font and color are assigned together at the
  // end.
  QFont f = font;
  f.setFamily(name);
  // A QFont sized in pixels reports -1 points, and FontToString writes that number; zero or less
  // therefore keeps the size the caller's font already has.
  if (size > 0)
    f.setPointSize(size);
  f.setBold(style[0] == QLatin1Char('1'));
  f.setItalic(style[1] == QLatin1Char('1'));
  f.setUnderline(style[2] == QLatin1Char('1'));
  f.setStrikeOut(style[3] == QLatin1Char('1'));
  font = f;
  color = col;
}
