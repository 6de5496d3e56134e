#include "EsteticaDiario.h"

#include <QApplication>
#include <QPalette>
#include <QTableWidget>
#include <cctype>

namespace estetica {

namespace {

// Six hex digits with red in the lowest byte.
bool coloreBgr(const QString& hex, QColor& out) {
  bool ok = false;
  const uint v = hex.toUInt(&ok, 16);
  if (!ok || hex.size() != 6) return false;
  out = QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
  return true;
}

}  // namespace

TStileNota LeggiStile(const QString& tag) {
  TStileNota s;
  int i = 0;
  while (i < tag.size()) {
    if (tag.at(i) != QLatin1Char('<') || i + 2 >= tag.size() || tag.at(i + 2) != QLatin1Char('>')) {
      ++i;
      continue;
    }
    const QChar kind = tag.at(i + 1).toUpper();
    i += 3;
    if (kind == QLatin1Char('B')) {
      s.grassetto = true;
    } else if (kind == QLatin1Char('I')) {
      s.corsivo = true;
    } else if (kind == QLatin1Char('U')) {
      s.sottolineato = true;
    } else if (kind == QLatin1Char('C') || kind == QLatin1Char('G')) {
      int n = 0;
      while (n < 6 && i + n < tag.size() && isxdigit(tag.at(i + n).toLatin1())) ++n;
      QColor c;
      if (coloreBgr(tag.mid(i, n), c)) (kind == QLatin1Char('C') ? s.colore : s.sfondo) = c;
      i += n;
    } else if (kind == QLatin1Char('F') || kind == QLatin1Char('S')) {
      const int end = tag.indexOf(QLatin1Char('#'), i);
      if (end < 0) break;  // a part cut short: the rest is not read
      const QString value = tag.mid(i, end - i);
      if (kind == QLatin1Char('F')) {
        if (!value.trimmed().isEmpty()) s.font = value;
      } else {
        bool ok = false;
        const int size = value.toInt(&ok);
        if (ok && size > 0) s.dimensione = size;
      }
      i = end + 1;
    }
  }
  return s;
}

QString TestoCellaStile(const QString& testo, const TStileNota& stile) {
  QString t = testo;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QStringList righe = t.split(QLatin1Char('\n'));
  for (QString& r : righe) r = r.toHtmlEscaped();
  QString html = righe.join(QLatin1String("<BR>"));
  if (stile.sottolineato) html = QLatin1String("<U>") + html + QLatin1String("</U>");
  if (stile.corsivo) html = QLatin1String("<I>") + html + QLatin1String("</I>");
  if (stile.grassetto) html = QLatin1String("<B>") + html + QLatin1String("</B>");
  return html;
}

void ScriviCellaStile(QTableWidget* grid, int col, int row, const QString& stilePref, const QString& testo,
                      const QString& stileLinea) {
  const TStileNota s = LeggiStile(stileLinea.isEmpty() ? stilePref : stileLinea);
  QTableWidgetItem* item = grid->item(row, col);
  if (!item) {
    item = new QTableWidgetItem;
    grid->setItem(row, col, item);
  }
  QFont f(s.font);
  f.setPointSize(s.dimensione);
  f.setBold(s.grassetto);
  f.setItalic(s.corsivo);
  f.setUnderline(s.sottolineato);
  item->setFont(f);
  const QPalette pal = QApplication::palette();
  item->setForeground(s.colore.isValid() ? s.colore : pal.color(QPalette::WindowText));
  item->setBackground(s.sfondo.isValid() ? s.sfondo : pal.color(QPalette::Base));
  item->setText(TestoCellaStile(testo, s));
}

QDomElement RigaDiario(const QDomDocument& doc) {
  const QDomElement root = doc.documentElement();
  if (root.isNull()) return {};
  const QDomNodeList children = root.childNodes();
  QDomElement only;
  int elements = 0;
  for (int i = 0; i < children.size(); ++i)
    if (children.at(i).isElement()) {
      ++elements;
      only = children.at(i).toElement();
    }
  return elements == 1 ? only : QDomElement();
}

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
  if (!stile.isNull()) t.setAttribute(QStringLiteral("v"), stile);
  AggiungiEventoDiario(r, data, operatore);
}

QString TestoDataOra(const QDateTime& t) { return t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")); }

QString ParteOperatore(const QString& sigla, const QColor& colore) {
  if (!colore.isValid()) return QLatin1Char(' ') + sigla + QLatin1Char(' ');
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
  if (!dente.trimmed().isEmpty() && dente.trimmed() != QLatin1String("GL")) t += QStringLiteral(" su ") + dente.trimmed();
  if (ripOp) t += QStringLiteral(" (Op. ") + dottore + QLatin1Char(')');
  return t;
}

}  // namespace estetica
