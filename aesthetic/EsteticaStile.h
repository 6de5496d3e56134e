#pragma once
// The style string of a diary line, without widgets: reading it, the cell text it
// gives, and the changes the line editor's style commands make to it. A style
// string joins, in any order, "<C>" + six hex digits (text colour), "<G>" + six hex
// digits (background), "<F>" + font + "#", "<S>" + size + "#", "<B>", "<I>", "<U>";
// tags are searched as written (upper case). Colours are the stored 24-bit value
// with red in the lowest byte (FontText's ColorToQColor / QColorToColor convert).
#include <QColor>
#include <QFont>
#include <QString>

namespace estetica {

// A part that is missing or does not read keeps its default (window-text colour,
// window background, Arial, 8, plain).
struct TStileNota {
  QColor colore, sfondo;  // invalid: the window's own
  QString font = QStringLiteral("Arial");
  int dimensione = 8;
  bool grassetto = false, corsivo = false, sottolineato = false;
};
TStileNota LeggiStile(const QString& tag);
// The cell text of a line: "<B>", "<I>", "<U>" for those of the style (in this
// order), its lines joined by "<BR>", then "</B>", "</I>", "</U>" in the same
// order; "<" and "&" of the text are shown as typed.
QString TestoCellaStile(const QString& testo, const TStileNota& stile);

// Appends tag when absent; when present deletes len characters from its position.
void SetTag(QString& stile, const QString& tag, int len);
// "<C>" or "<G>": the tag and its digits removed, then the colour appended unless
// it is black (black is never written).
void ImpostaColore(QString& stile, const QString& tag, const QColor& colore);
// What the font chooser gives: "<F>" (unless Arial) and "<S>" (unless 8) replaced,
// "<B>", "<I>", "<U>" toggled where the font differs, "<C>" replaced when the colour
// differs from the current text colour.
void ImpostaCarattere(QString& stile, const QFont& font, const QColor& colore, const QColor& coloreAttuale);
// The six hex digits of a colour as stored.
QString EsadecimaleColore(const QColor& colore);

}  // namespace estetica
