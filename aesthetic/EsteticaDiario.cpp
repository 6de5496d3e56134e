/*
 * Turns style tags into the look of text boxes and grid cells, and builds and reads the XML
 * document of a diary line. The styling functions parse the tag with LeggiStile, the line's own
 * tag winning over the default one and the application palette filling in missing colours.
 * NuovaRigaDiario makes the document, AggiungiEventoDiario logs a writing in it, and RigaDiario
 * finds the line element again. The remaining functions only format text, and no state is kept
 * between calls.
 */
#include "EsteticaDiario.h"

#include <QApplication>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTableWidget>

namespace estetica {

void ApplicaStile(QPlainTextEdit* box, const QString& stile, const QString& stilePref) {
  const TStileNota s = LeggiStile(stile.isEmpty() ? stilePref : stile);
  const QPalette app = QApplication::palette();
  QPalette pal = box->palette();
  const QColor testo = s.colore.isValid() ? s.colore : app.color(QPalette::WindowText);
  const QColor sfondo = s.sfondo.isValid() ? s.sfondo : app.color(QPalette::Base);
  // The palette is set only on a difference, so applying the same style twice leaves the box
  // untouched.
  if (pal.color(QPalette::Text) != testo || pal.color(QPalette::Base) != sfondo) {
    pal.setColor(QPalette::Text, testo);
    pal.setColor(QPalette::Base, sfondo);
    box->setPalette(pal);
  }
  QFont f = box->font();
  if (f.family() != s.font) f.setFamily(s.font);
  if (f.pointSize() != s.dimensione) f.setPointSize(s.dimensione);
  f.setBold(false);
  f.setItalic(false);
  f.setUnderline(false);
  f.setBold(s.grassetto);
  f.setItalic(s.corsivo);
  f.setUnderline(s.sottolineato);
  if (f != box->font()) box->setFont(f);
}

namespace {
void applicaStile(QTableWidgetItem* cell, const TStileNota& s) {
  // Starts from a new font, so nothing of the cell's earlier style survives.
  QFont f(s.font);
  f.setPointSize(s.dimensione);
  f.setBold(s.grassetto);
  f.setItalic(s.corsivo);
  f.setUnderline(s.sottolineato);
  cell->setFont(f);
  const QPalette pal = QApplication::palette();
  cell->setForeground(s.colore.isValid() ? s.colore : pal.color(QPalette::WindowText));
  cell->setBackground(s.sfondo.isValid() ? s.sfondo : pal.color(QPalette::Base));
}
}  // namespace

void ApplicaStile(QTableWidgetItem* cell, const QString& stile, const QString& stilePref) {
  applicaStile(cell, LeggiStile(stile.isEmpty() ? stilePref : stile));
}

void ScriviCellaStile(QTableWidget* grid, int col, int row, const QString& stilePref, const QString& testo,
                      const QString& stileLinea) {
  // Here col comes before row, while QTableWidget takes the row first; setItem hands the new cell
  // to the grid.
  QTableWidgetItem* item = grid->item(row, col);
  if (!item) {
    item = new QTableWidgetItem;
    grid->setItem(row, col, item);
  }
  const TStileNota stile = LeggiStile(stileLinea.isEmpty() ? stilePref : stileLinea);
  applicaStile(item, stile);
  item->setText(TestoCellaStile(testo, stile));
}

QDomElement RigaDiario(const QDomDocument& doc) {
  const QDomElement root = doc.documentElement();
  if (root.isNull()) return {};
  const QDomNodeList children = root.childNodes();
  // Text and comment nodes under the root are skipped; two elements, or none, give a null element.
  QDomElement only;
  int elements = 0;
  for (int i = 0; i < children.size(); ++i)
    if (children.at(i).isElement()) {
      ++elements;
      only = children.at(i).toElement();
    }
  return elements == 1 ? only : QDomElement();
}

// A QDomElement is a handle on a shared node, so the copy passed by value still changes the
// caller's document. The op element is created with the first event.
void AggiungiEventoDiario(QDomElement riga, const QString& data, const QString& operatore) {
  QDomDocument doc = riga.ownerDocument();
  QDomElement op = riga.firstChildElement(QStringLiteral("op"));
  if (op.isNull()) op = riga.appendChild(doc.createElement(QStringLiteral("op"))).toElement();
  QDomElement r = op.appendChild(doc.createElement(QStringLiteral("r"))).toElement();
  r.appendChild(doc.createElement(QStringLiteral("d"))).appendChild(doc.createTextNode(data));
  r.appendChild(doc.createElement(QStringLiteral("dr"))).appendChild(doc.createTextNode(operatore));
}

void NuovaRigaDiario(QDomDocument& doc, const QString& testo, const QString& stile, const QString& data,
                     const QString& operatore) {
  doc.clear();
  QDomElement n = doc.appendChild(doc.createElement(QStringLiteral("n"))).toElement();
  QDomElement r = n.appendChild(doc.createElement(QStringLiteral("r"))).toElement();
  QDomElement t = r.appendChild(doc.createElement(QStringLiteral("t"))).toElement();
  t.appendChild(doc.createTextNode(testo));
  // A null style writes no attribute, while an empty one writes v=""; both show the default style.
  if (!stile.isNull()) t.setAttribute(QStringLiteral("v"), stile);
  AggiungiEventoDiario(r, data, operatore);
}

QString TestoDataOra(const QDateTime& t) { return t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")); }

QString ParteOperatore(const QString& sigla, const QColor& colore) {
  if (!colore.isValid()) return QLatin1Char(' ') + sigla + QLatin1Char(' ');
  // Two digits per channel, padded with zero: (255, 128, 5) gives FF8005.
  const QString hex = QStringLiteral("%1%2%3")
                          .arg(colore.red(), 2, 16, QLatin1Char('0'))
                          .arg(colore.green(), 2, 16, QLatin1Char('0'))
                          .arg(colore.blue(), 2, 16, QLatin1Char('0'))
                          .toUpper();
  return QStringLiteral("<FONT bgcolor=\"#%1\"> %2 </FONT>").arg(hex, sigla.toHtmlEscaped());
}

QString TestoPrestazioneFatta(int ripFatte, bool ripOp, const QString& terapia, const QString& descrizione,
                              const QString& dente, const QString& dottore) {
  if (ripFatte <= 0) return {};
  QString t;
  if (ripFatte == 1)
    t = terapia;
  else if (ripFatte == 2)
    t = descrizione;
  else
    t = terapia.isEmpty() ? descrizione : terapia + QStringLiteral("  - ") + descrizione;
  // With ripFatte 3, code A1, description Peeling, tooth 24 and doctor RS the result is "A1  -
  // Peeling su 24 (Op. RS)"; a blank tooth or GL adds no " su ".
  if (!dente.trimmed().isEmpty() && dente.trimmed() != QLatin1String("GL")) t += QStringLiteral(" su ") + dente.trimmed();
  if (ripOp) t += QStringLiteral(" (Op. ") + dottore + QLatin1Char(')');
  return t;
}

}  // namespace estetica
