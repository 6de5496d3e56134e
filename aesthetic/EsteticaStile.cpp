/*
 * Reads and edits a note's style, kept as one string of tags such as <B> or <F>Arial#. The
 * switches stand alone, a colour is followed by six hex digits, and font and size run to a closing
 * "#". LeggiStile turns the string into a TStileNota and TestoCellaStile renders text with it,
 * while the Imposta functions change the string in place. The fixed lengths passed to SetTag
 * depend on this layout.
 */
#include "EsteticaStile.h"

#include <QStringList>
#include <cctype>

#include "FontText.h"

namespace estetica {

namespace {

const QString kC = QStringLiteral("<C>"), kG = QStringLiteral("<G>"), kF = QStringLiteral("<F>"),
              kS = QStringLiteral("<S>"), kB = QStringLiteral("<B>"), kI = QStringLiteral("<I>"),
              kU = QStringLiteral("<U>");

// The colour after tag: up to six hex digits, all of them hex; invalid otherwise.
QColor coloreDopo(const QString& stile, const QString& tag) {
  const int pos = stile.indexOf(tag);
  if (pos < 0) return {};
  // Shorter text passes only at the end of the string: a final "<C>FF" reads as 255, while
  // "<C>FF#" fails on the "#" and gives no colour.
  const QString digits = stile.mid(pos + tag.size(), 6);
  if (digits.isEmpty()) return {};
  for (QChar c : digits)
    if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7F) return {};
  return ColorToQColor(TColor(digits.toUInt(nullptr, 16)));
}

// The value after tag up to the next "#"; empty without one.
QString valoreDopo(const QString& stile, const QString& tag) {
  const int pos = stile.indexOf(tag);
  if (pos < 0) return {};
  const int end = stile.indexOf(QLatin1Char('#'), pos + tag.size());
  return end < 0 ? QString() : stile.mid(pos + tag.size(), end - pos - tag.size());
}

// Removes tag with everything up to and including the next "#".
void rimuoviFinoACancelletto(QString& stile, const QString& tag) {
  const int pos = stile.indexOf(tag);
  if (pos < 0) return;
  const int end = stile.indexOf(QLatin1Char('#'), pos + tag.size());
  // Without a closing "#" the value has no known end, so everything from the tag on is removed.
  stile.remove(pos, end < 0 ? stile.size() - pos : end - pos + 1);
}

}  // namespace

TStileNota LeggiStile(const QString& tag) {
  TStileNota s;
  s.colore = coloreDopo(tag, kC);
  s.sfondo = coloreDopo(tag, kG);
  const QString font = valoreDopo(tag, kF);
  if (!font.trimmed().isEmpty()) s.font = font;
  bool ok = false;
  const int size = valoreDopo(tag, kS).trimmed().toInt(&ok);
  // Text that is not a number, or a size outside 1 to 500, leaves the structure's default.
  if (ok && size > 0 && size <= 500) s.dimensione = size;
  s.grassetto = tag.contains(kB);
  s.corsivo = tag.contains(kI);
  s.sottolineato = tag.contains(kU);
  return s;
}

QString TestoCellaStile(const QString& testo, const TStileNota& stile) {
  QString t = testo;
  // Line ends are unified first, so that no carriage return is left at the end of a split line.
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QStringList righe = t.split(QLatin1Char('\n'));
  // Escaped before the tags are added, so that "<" in a note shows as a character while the added
  // markup stays active.
  for (QString& r : righe) r = r.toHtmlEscaped();
  QString apri, chiudi;
  const std::pair<bool, const char*> tags[] = {{stile.grassetto, "B"}, {stile.corsivo, "I"}, {stile.sottolineato, "U"}};
  for (const auto& tag : tags)
    if (tag.first) {
      apri += QStringLiteral("<%1>").arg(QLatin1String(tag.second));
      chiudi += QStringLiteral("</%1>").arg(QLatin1String(tag.second));
    }
  return apri + righe.join(QLatin1String("<BR>")) + chiudi;
}

// A toggle: an absent tag is appended, a present one is removed with len characters from its
// start. Callers therefore compare the wanted state first. len counts the tag and its value, 3 for
// <B> and 9 for a colour, 3 + 6.
void SetTag(QString& stile, const QString& tag, int len) {
  const int pos = stile.indexOf(tag);
  if (pos < 0)
    stile += tag;
  else
    stile.remove(pos, len);
}

QString EsadecimaleColore(const QColor& colore) {
  // Always six digits, padded with zeros: 255 gives "0000FF". Both the reader and the removal of 9
  // characters count on that width.
  return QStringLiteral("%1").arg(uint(QColorToColor(colore)) & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

void ImpostaColore(QString& stile, const QString& tag, const QColor& colore) {
  // The test matters: without it SetTag would append a bare tag. After the old colour is gone, the
  // value 0 or an invalid colour adds nothing, so black is stored as no tag.
  if (stile.contains(tag)) SetTag(stile, tag, 9);
  if (colore.isValid() && (uint(QColorToColor(colore)) & 0xFFFFFFu) != 0) stile += tag + EsadecimaleColore(colore);
}

// Stores only what differs from Arial, size 8: font and size are removed and written again only if
// different. The switches are flipped only when the font and the string disagree. The colour
// changes only when valid and different from the current one.
void ImpostaCarattere(QString& stile, const QFont& font, const QColor& colore, const QColor& coloreAttuale) {
  rimuoviFinoACancelletto(stile, kF);
  if (font.family() != QLatin1String("Arial")) stile += kF + font.family() + QLatin1Char('#');
  rimuoviFinoACancelletto(stile, kS);
  const int size = font.pointSize();
  if (size != 8) stile += kS + QString::number(size) + QLatin1Char('#');
  if (font.bold() != stile.contains(kB)) SetTag(stile, kB, 3);
  if (font.italic() != stile.contains(kI)) SetTag(stile, kI, 3);
  if (font.underline() != stile.contains(kU)) SetTag(stile, kU, 3);
  if (colore.isValid() && colore.rgb() != coloreAttuale.rgb()) ImpostaColore(stile, kC, colore);
}

}  // namespace estetica
