#include "EsteticaDietaGriglia.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDomDocument>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextDocument>

#include "LmError.h"

namespace estetica {

namespace {

const char* const kGiorni[] = {"Lunedi", "Martedi", "Mercoledi", "Giovedi", "Venerdi", "Sabato", "Domenica"};
const char* const kRighe[] = {"", "Colazione", "Spuntino", "Pranzo", "Merenda", "Cena", "Dopo Cena", "", "Bilancio Gior.",
                              "Bilancio Sett."};

// Balance cells hold label markup ("<p><b>Calorie: ...</b></p>"): shown as rich text.
class TDelegateDieta : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.startsWith(QLatin1Char('<'))) return QStyledItemDelegate::paint(p, option, index);
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    o.text.clear();
    (o.widget ? o.widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
    QTextDocument doc;
    doc.setDefaultFont(o.font);
    doc.setHtml(text);
    doc.setTextWidth(o.rect.width());
    p->save();
    p->translate(o.rect.topLeft());
    p->setClipRect(QRect(QPoint(0, 0), o.rect.size()));
    doc.drawContents(p);
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.startsWith(QLatin1Char('<'))) return QStyledItemDelegate::sizeHint(option, index);
    QTextDocument doc;
    doc.setDefaultFont(option.font);
    doc.setHtml(text);
    doc.setTextWidth(std::max(option.rect.width(), 120));
    return doc.size().toSize();
  }
};

QTableWidgetItem* fisso(const QString& text) {
  auto* i = new QTableWidgetItem(text);
  i->setFlags(Qt::ItemIsEnabled);
  i->setBackground(QColor(0xEE, 0xEE, 0xEE));
  return i;
}

QString testo(const QTableWidget* g, int row, int col) {
  const QTableWidgetItem* i = g->item(row, col);
  return i ? i->text() : QString();
}

int intero(const QDomElement& e, const char* attr, bool vuotoAmmesso) {
  const QString t = e.attribute(QString::fromLatin1(attr)).trimmed();
  if (t.isEmpty() && vuotoAmmesso) return 0;
  bool ok = false;
  const int v = t.toInt(&ok);
  if (!ok)
    throw lm::Error(QStringLiteral("Dieta non leggibile: il valore %1 \"%2\" dell'alimento \"%3\" non è un numero")
                        .arg(QString::fromLatin1(attr), t, e.text()));
  return v;
}

}  // namespace

void PreparaGrigliaDieta(QTableWidget* grid) {
  grid->clearSpans();
  grid->clear();
  grid->setRowCount(10);
  grid->setColumnCount(kColonneDieta);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(23);
  grid->setColumnWidth(0, 80);
  if (!dynamic_cast<TDelegateDieta*>(grid->itemDelegate())) grid->setItemDelegate(new TDelegateDieta(grid));
  for (int r = 0; r < 10; ++r) grid->setItem(r, 0, fisso(QString::fromLatin1(kRighe[r])));
  for (int d = 1; d <= 7; ++d) {
    const int c = 2 * d - 1;
    grid->setItem(0, c, fisso(QString::fromLatin1(kGiorni[d - 1])));
    grid->item(0, c)->setTextAlignment(Qt::AlignCenter);
    grid->setSpan(0, c, 1, 2);
    grid->setSpan(8, c, 1, 2);
  }
  grid->setSpan(7, 1, 1, kColonneDieta - 1);
  grid->setSpan(9, 1, 1, kColonneDieta - 1);
  MarcaPastiGriglia(grid);
}

void MarcaPastiGriglia(QTableWidget* grid) {
  for (int r = 1; r <= 7 && r < grid->rowCount(); ++r) {
    if (!grid->item(r, 0)) grid->setItem(r, 0, fisso(QString()));
    grid->item(r, 0)->setData(kRuoloPasto, r);
  }
}

void LarghezzeGrigliaDieta(QTableWidget* grid) {
  grid->resizeRowsToContents();
  const int w = std::max(120, (grid->viewport()->width() - grid->columnWidth(0)) / 7);
  for (int c = 1; c < grid->columnCount(); ++c) grid->setColumnWidth(c, c % 2 ? w - w / 3 : w / 3);
}

int TAsgLoader::rigaPasto(int pasto) const {
  for (int r = 1; r < asg->rowCount(); ++r)
    if (const QTableWidgetItem* i = asg->item(r, 0); i && i->data(kRuoloPasto).toInt() == pasto) return r;
  return -1;
}

int TAsgLoader::FindBaseCell(int row) {
  for (int r = std::min(row, asg->rowCount() - 1); r >= 1; --r)
    if (const QTableWidgetItem* i = asg->item(r, 0); i && i->data(kRuoloPasto).toInt() > 0) {
      curBaseRow = r;
      return r;
    }
  return -1;
}

void TAsgLoader::AddAlimento(int col, int row, const QString& quantita, int id, const QString& nome) {
  int r = row;
  while (!testo(asg, r, col).isEmpty()) {
    const int base = FindBaseCell(r);
    const int next = r + 1;
    const QTableWidgetItem* head = next < asg->rowCount() ? asg->item(next, 0) : nullptr;
    if (next < rigaPasto(7) && !(head && head->data(kRuoloPasto).toInt() > 0)) {
      r = next;
      continue;
    }
    asg->insertRow(next);
    int end = next + 1;
    while (end < asg->rowCount() && !(asg->item(end, 0) && asg->item(end, 0)->data(kRuoloPasto).toInt() > 0)) ++end;
    if (!asg->item(next, 0)) asg->setItem(next, 0, fisso(QString()));
    asg->setSpan(base, 0, end - base, 1);
    r = next;
    break;
  }
  asg->setCurrentCell(r, col);
  asg->setItem(r, col, new QTableWidgetItem(nome));
  auto* q = new QTableWidgetItem(quantita);
  q->setData(kRuoloIdAlimento, id);
  asg->setItem(r, col + 1, q);
}

void TAsgLoader::ImportCellsFromNode(const QDomElement& node, int pasto) {
  const QString name = node.tagName();
  for (QDomElement e = node.firstChildElement(QStringLiteral("Record")); !e.isNull();
       e = e.nextSiblingElement(QStringLiteral("Record"))) {
    const int col = intero(e, "COL", false);
    if (col < 1 || col > 13 || (name != QLatin1String("BS") && col % 2 == 0))
      throw lm::Error(QStringLiteral("Dieta non leggibile: colonna %1 fuori dalla griglia").arg(col));
    if (name == QLatin1String("BG")) {
      asg->setItem(asg->rowCount() - 2, col, new QTableWidgetItem(e.text()));
    } else if (name == QLatin1String("BS")) {
      asg->setItem(asg->rowCount() - 1, col, new QTableWidgetItem(e.text()));
    } else {
      int row = rigaPasto(pasto);
      if (row < 1 || row > asg->rowCount() - 2) row = 1;
      // An emptied quantity was saved empty: it reads back empty.
      const QString q = e.attribute(QStringLiteral("Q")).trimmed();
      if (!q.isEmpty()) intero(e, "Q", false);
      AddAlimento(col, row, q, intero(e, "ID", true), e.text());
    }
  }
}

void TAsgLoader::CaricaDieta(const QString& testoDieta) {
  QDomDocument doc;
  QString why;
  int line = 0;
  if (!doc.setContent(testoDieta, &why, &line))
    throw lm::Error(QStringLiteral("Dieta non leggibile: %1 (riga %2)").arg(why).arg(line));
  const QDomElement root = doc.documentElement();
  if (root.tagName() != QLatin1String("Dieta")) throw lm::Error(QStringLiteral("Il documento non è una dieta"));
  for (int m = 1; m <= 6; ++m)
    if (QDomElement e = root.firstChildElement(QStringLiteral("P%1").arg(m)); !e.isNull()) ImportCellsFromNode(e, m);
  for (const char* b : {"BG", "BS"})
    if (QDomElement e = root.firstChildElement(QString::fromLatin1(b)); !e.isNull()) ImportCellsFromNode(e, 0);
  asg->resizeRowsToContents();
}

void TAsgLoader::ExportCellsToNode(QDomElement& node, int pasto, int prossimo) const {
  const int first = rigaPasto(pasto);
  const int next = rigaPasto(prossimo);
  if (first < 0) return;
  const int last = next > first ? next - 1 : first;
  QDomDocument doc = node.ownerDocument();
  for (int c = 1; c < kColonneDieta; c += 2)
    for (int r = first; r <= last; ++r) {
      const QString nome = testo(asg, r, c);
      if (nome.isEmpty()) continue;
      QDomElement rec = node.appendChild(doc.createElement(QStringLiteral("Record"))).toElement();
      rec.setAttribute(QStringLiteral("ROW"), r);
      rec.setAttribute(QStringLiteral("COL"), c);
      const QTableWidgetItem* q = asg->item(r, c + 1);
      rec.setAttribute(QStringLiteral("ID"), q ? q->data(kRuoloIdAlimento).toInt() : 0);
      rec.setAttribute(QStringLiteral("Q"), q ? q->text() : QString());
      rec.appendChild(doc.createTextNode(nome));
    }
}

QString TAsgLoader::SalvaDieta(const QStringList* note) const {
  QDomDocument doc;
  QDomElement root = doc.appendChild(doc.createElement(QStringLiteral("Dieta"))).toElement();
  for (int m = 1; m <= 6; ++m) {
    QDomElement e = root.appendChild(doc.createElement(QStringLiteral("P%1").arg(m))).toElement();
    ExportCellsToNode(e, m, m + 1);
  }
  const int bg = asg->rowCount() - 2, bs = asg->rowCount() - 1;
  QDomElement g = root.appendChild(doc.createElement(QStringLiteral("BG"))).toElement();
  for (int c = 1; c < kColonneDieta; c += 2)
    if (const QString t = testo(asg, bg, c); !t.isEmpty()) {
      QDomElement rec = g.appendChild(doc.createElement(QStringLiteral("Record"))).toElement();
      rec.setAttribute(QStringLiteral("ROW"), bg);
      rec.setAttribute(QStringLiteral("COL"), c);
      rec.appendChild(doc.createTextNode(t));
    }
  if (const QString t = testo(asg, bs, 1); !t.isEmpty()) {
    QDomElement s = root.appendChild(doc.createElement(QStringLiteral("BS"))).toElement();
    QDomElement rec = s.appendChild(doc.createElement(QStringLiteral("Record"))).toElement();
    rec.setAttribute(QStringLiteral("ROW"), bs);
    rec.setAttribute(QStringLiteral("COL"), 1);
    rec.appendChild(doc.createTextNode(t));
  }
  if (note && !note->join(QString()).trimmed().isEmpty()) {
    QDomElement m = root.appendChild(doc.createElement(QStringLiteral("MemoDieta"))).toElement();
    m.appendChild(doc.createTextNode(note->join(QStringLiteral("\r\n"))));
  }
  return doc.toString(1);
}

}  // namespace estetica
