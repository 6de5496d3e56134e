/*
 * Builds a weekly diet table in a QTableWidget, adds up its nutrients, and reads and writes it as
 * XML. The grid itself holds the data: a food's ID sits on its quantity cell and a meal's number
 * on its first column-0 cell. Both move with their items, so meals are found by mark while rows
 * come and go, and the closing separator and balance rows by counting back from rowCount().
 * InizializzaGrigliaDieta has to run before foods are added, loaded or summed. Loading parses
 * everything into records, then places the foods through AddAlimento and SlotAlimento; balances
 * are shown as stored, not summed again.
 */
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

#include <cmath>
#include <optional>

namespace estetica {

namespace {

const char* const kGiorni[] = {"Lunedi", "Martedi", "Mercoledi", "Giovedi", "Venerdi", "Sabato", "Domenica"};
// Indexed by row of the blank grid, so the count has to match its 10 rows; meals 1 to 6 sit at the
// index equal to their number.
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
    // With the text cleared, the style still draws background, selection and focus; the markup is
    // then laid over them.
    o.text.clear();
    (o.widget ? o.widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
    QTextDocument doc;
    doc.setDefaultFont(o.font);
    doc.setHtml(text);
    doc.setTextWidth(o.rect.width());
    // The document draws from (0, 0), so the painter is moved to the cell and clipped to it;
    // without the restore both would carry over to the next cells.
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
    // The width decides the wrapping and so the height; below 120 a narrow or empty rect would
    // break the text into a very tall column.
    doc.setTextWidth(std::max(option.rect.width(), 120));
    return doc.size().toSize();
  }
};

// Enabled but neither editable nor selectable, for day headers and column 0. The grid owns the
// item once it is set.
QTableWidgetItem* fisso(const QString& text) {
  auto* i = new QTableWidgetItem(text);
  i->setFlags(Qt::ItemIsEnabled);
  i->setBackground(QColor(0xEE, 0xEE, 0xEE));
  return i;
}

// Slots that were never filled have no item at all, so a null item reads as empty text.
QString testo(const QTableWidget* g, int row, int col) {
  const QTableWidgetItem* i = g->item(row, col);
  return i ? i->text() : QString();
}

// A whole number of an attribute; empty or not whole gives nothing.
std::optional<int> intero(const QDomElement& e, const char* attr) {
  bool ok = false;
  const int v = e.attribute(QString::fromLatin1(attr)).trimmed().toInt(&ok);
  return ok ? std::optional<int>(v) : std::nullopt;
}

// Also true for the separator, marked 7, so a walk down the last meal stops there. Rows added to a
// meal carry no mark and read as 0.
bool testaPasto(const QTableWidget* g, int r) {
  const QTableWidgetItem* i = g->item(r, 0);
  return i && i->data(kRuoloPasto).toInt() > 0;
}

// Diet documents larger than this are not diets (a week of foods is a few kilobytes).
constexpr qsizetype kMaxDieta = 4 * 1024 * 1024;

// QString::number ignores the locale and puts no thousands separators, so the one dot is the
// decimal point: 15.4 gives "15,4".
QString decimale(double v, int cifre) { return QString::number(v, 'f', cifre).replace(QLatin1Char('.'), QLatin1Char(',')); }

}  // namespace

void InizializzaGrigliaDieta(QTableWidget* grid) {
  grid->clearSpans();
  grid->clear();
  grid->setRowCount(10);
  grid->setColumnCount(kColonneDieta);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(23);
  grid->setColumnWidth(0, 80);
  // The delegate has no Q_OBJECT, hence dynamic_cast. setItemDelegate takes no ownership, so the
  // grid is made its parent; a repeated setup keeps the one already there.
  if (!dynamic_cast<TDelegateDieta*>(grid->itemDelegate())) grid->setItemDelegate(new TDelegateDieta(grid));
  for (int r = 0; r < 10; ++r) grid->setItem(r, 0, fisso(QString::fromLatin1(kRighe[r])));
  for (int d = 1; d <= 7; ++d) {
    // Day d has its food in column 2d - 1 and its quantity in the next: day 3 uses columns 5 and
    // 6.
    const int c = 2 * d - 1;
    grid->setItem(0, c, fisso(QString::fromLatin1(kGiorni[d - 1])));
    grid->item(0, c)->setTextAlignment(Qt::AlignCenter);
    grid->setSpan(0, c, 1, 2);
    grid->setSpan(8, c, 1, 2);
  }
  grid->setSpan(7, 1, 1, kColonneDieta - 1);
  grid->setSpan(9, 1, 1, kColonneDieta - 1);
  NumeraRighePasti(grid);
}

// The number is simply the row's position, which holds only while each meal has one row. Run on a
// grid with added rows, it would mark those rows as meals.
void NumeraRighePasti(QTableWidget* grid) {
  for (int r = 1; r <= 7 && r < grid->rowCount(); ++r) {
    if (!grid->item(r, 0)) grid->setItem(r, 0, fisso(QString()));
    grid->item(r, 0)->setData(kRuoloPasto, r);
  }
}

void AdattaColonneDieta(QTableWidget* grid) {
  grid->resizeRowsToContents();
  // With a viewport of 1131 and column 0 at 80, w = 1051 / 7 = 150: food 100, quantity 50. Taking
  // w - w / 3 gives the food column the remainder, so each pair adds up to w.
  const int w = std::max(120, (grid->viewport()->width() - grid->columnWidth(0)) / 7);
  for (int c = 1; c < grid->columnCount(); ++c) grid->setColumnWidth(c, c % 2 ? w - w / 3 : w / 3);
}

// Scans for the mark at each call. A row number kept from before an insertion or removal may point
// at another meal, so look it up again.
int RigaPasto(const QTableWidget* grid, int pasto) {
  for (int r = 1; r < grid->rowCount(); ++r)
    if (const QTableWidgetItem* i = grid->item(r, 0); i && i->data(kRuoloPasto).toInt() == pasto) return r;
  return -1;
}

int IdSlot(const QTableWidget* grid, int row, int col) {
  const QTableWidgetItem* q = grid->item(row, col + 1);
  return q ? q->data(kRuoloIdAlimento).toInt() : 0;
}

// Both items are replaced, so the ID of a food that was there goes with its old quantity cell. An
// ID of 0 is not stored, as IdSlot reads a missing one as 0.
void ImpostaSlot(QTableWidget* grid, int row, int col, const QString& nome, const QString& quantita, int id) {
  grid->setItem(row, col, new QTableWidgetItem(nome));
  auto* q = new QTableWidgetItem(quantita);
  q->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (id) q->setData(kRuoloIdAlimento, id);
  grid->setItem(row, col + 1, q);
}

// Only the name column of this day decides whether a slot is free, so a row added for one day is
// reused by the others. Example: meal 2 on row 2 alone, already filled; row 3 is the head of meal
// 3, so a row is inserted at 3, the header spans rows 2 and 3, and meal 3 moves to row 4.
int SlotAlimento(QTableWidget* grid, int col, int row) {
  int r = row;
  while (!testo(grid, r, col).isEmpty()) {
    const int next = r + 1;
    if (next < RigaPasto(grid, 7) && !testaPasto(grid, next)) {
      r = next;
      continue;
    }
    // The block is full: a row under its last, the meal's header one row longer.
    int base = r;
    while (base > 1 && !testaPasto(grid, base)) --base;
    grid->insertRow(next);
    grid->setItem(next, 0, fisso(QString()));
    grid->setSpan(base, 0, next - base + 1, 1);
    return next;
  }
  return r;
}

void CompattaRiga(QTableWidget* grid, int row) {
  // The last three rows are the separator and the balances, and a meal's first row carries its
  // mark; removing one of them would break the lookups by mark or by rowCount().
  if (row < 1 || row >= grid->rowCount() - 3 || testaPasto(grid, row)) return;
  for (int c = 1; c < kColonneDieta; c += 2)
    if (!testo(grid, row, c).isEmpty()) return;
  int base = row;
  while (base > 1 && !testaPasto(grid, base)) --base;
  const int span = grid->rowSpan(base, 0);
  grid->removeRow(row);
  // The view shortens a merged area it loses a row of; made sure of here.
  if (grid->rowSpan(base, 0) != span - 1) {
    // A span of 1 by 1 drops the merge; a block back to a single row needs no new one.
    grid->setSpan(base, 0, 1, 1);
    if (span - 1 > 1) grid->setSpan(base, 0, span - 1, 1);
  }
}

// Calories are rounded per reference amount, then the share is cut: 89.6 kcal per 100 at 75 gives
// 90 * 75 / 100 = 67.5, so 67. The others round the share itself: 1.1 * 0.75 = 0.825 becomes 0.8.
// The zero check prevents a division by zero.
void TBilancio::aggiungi(const TValoriAlimento& v, int quantita) {
  if (v.qRif == 0) return;
  const double q = double(quantita) / v.qRif;
  calorie += qint64(std::trunc(std::round(v.calorie) * quantita / v.qRif));
  // One decimal, halves away from zero (std::round).
  protidi += std::round(v.protidi * q * 10) / 10;
  lipidi += std::round(v.lipidi * q * 10) / 10;
  glucidi += std::round(v.glucidi * q * 10) / 10;
}

QString TBilancio::testoGiorno() const {
  return QStringLiteral("<p><b>Calorie: %1</b></p><p>Protidi: %2</p><p>Lipidi: %3</p><p>Glucidi: %4</p>")
      .arg(calorie)
      .arg(decimale(protidi, 1), decimale(lipidi, 1), decimale(glucidi, 1));
}

QString TBilancio::testoSettimana() const {
  return QStringLiteral("<b>Calorie: %1</b> Protidi: %2 Lipidi: %3 Glucidi: %4")
      .arg(calorie)
      .arg(decimale(protidi, 1), decimale(lipidi, 1), decimale(glucidi, 1));
}

// Foods without an ID, or whose quantity is 0 or not a whole number, are skipped before the
// catalogue is asked, so they cannot make it fail. On false, b already holds the foods above the
// missing one; callers discard it.
bool SommaBilancioGiorno(const QTableWidget* grid, int col, int last, const TValoriCatalogo& catalogo, TBilancio& b) {
  for (int r = 1; r <= last; ++r) {
    const int id = IdSlot(grid, r, col);
    const int q = testo(grid, r, col + 1).trimmed().toInt();
    if (id == 0 || q == 0) continue;
    const auto it = catalogo.constFind(id);
    if (it == catalogo.constEnd()) return false;
    b.aggiungi(*it, q);
  }
  return true;
}

bool CalcolaBilancioGiorno(QTableWidget* grid, int col, const TValoriCatalogo& catalogo) {
  TBilancio b;
  if (!SommaBilancioGiorno(grid, col, grid->rowCount() - 3, catalogo, b)) return false;
  // Zero calories leave the cell blank, whatever the other nutrients add up to.
  grid->setItem(grid->rowCount() - 2, col, new QTableWidgetItem(b.calorie ? b.testoGiorno() : QString()));
  return CalcolaBilancioSettimana(grid, catalogo);
}

// Sums the foods of all seven days again instead of reading the daily cells, so a day whose cell
// is blank or out of date still counts.
bool CalcolaBilancioSettimana(QTableWidget* grid, const TValoriCatalogo& catalogo) {
  TBilancio b;
  for (int c = 1; c < kColonneDieta; c += 2)
    if (!SommaBilancioGiorno(grid, c, grid->rowCount() - 2, catalogo, b)) return false;
  grid->setItem(grid->rowCount() - 1, 1, new QTableWidgetItem(b.calorie ? b.testoSettimana() : QString()));
  return true;
}

// Walks up from row to the nearest mark and remembers it in curBaseRow; when none is found,
// curBaseRow keeps its old value. From a balance row it stops at the separator.
int TAsgLoader::FindBaseCell(int row) {
  for (int r = std::min(row, asg->rowCount() - 1); r >= 1; --r)
    if (testaPasto(asg, r)) {
      curBaseRow = r;
      return r;
    }
  return -1;
}

void TAsgLoader::AddAlimento(int col, int row, const QString& quantita, int id, const QString& nome) {
  const int r = SlotAlimento(asg, col, row);
  // SlotAlimento may have added a row, so the base is taken from the row it returned. curBaseRow
  // is already set when the current cell changes, while the slot is still to be filled.
  FindBaseCell(r);
  asg->setCurrentCell(r, col);
  ImpostaSlot(asg, r, col, nome, quantita, id);
}

QList<TAsgLoader::TRecord> TAsgLoader::ImportCellsFromNode(const QDomElement& node) {
  QList<TRecord> out;
  const bool bilancio = node.tagName() == QLatin1String("BG") || node.tagName() == QLatin1String("BS");
  for (QDomElement e = node.firstChildElement(QStringLiteral("Record")); !e.isNull();
       e = e.nextSiblingElement(QStringLiteral("Record"))) {
    const std::optional<int> col = intero(e, "COL");
    // Accepts 1 to 13, and odd only except in BS, because foods and daily balances start on a
    // day's first column. COL 4, a quantity column, is refused in P1.
    const bool ok = col && *col >= 1 && *col <= kColonneDieta - 2 && (node.tagName() == QLatin1String("BS") || *col % 2 == 1);
    if (!ok)
      throw lm::Error(QStringLiteral("Dieta non leggibile: il giorno (colonna \"%1\") di \"%2\" è fuori dalla griglia")
                          .arg(e.attribute(QStringLiteral("COL")), e.text().left(60)));
    TRecord rec;
    rec.col = *col;
    // Balance text is kept whole, as cutting its markup could split a tag; food names are cut to
    // 200 characters below.
    rec.testo = e.text();
    if (!bilancio) {
      // An emptied or damaged quantity is no quantity; such an ID is no food.
      if (const std::optional<int> q = intero(e, "Q")) rec.q = QString::number(*q);
      rec.id = intero(e, "ID").value_or(0);
      rec.testo = rec.testo.left(200);
    }
    out << rec;
  }
  return out;
}

void TAsgLoader::CaricaDieta(const QString& testoDieta) {
  // size() counts UTF-16 units, not bytes.
  if (testoDieta.size() > kMaxDieta) throw lm::Error(QStringLiteral("Dieta non leggibile: il documento è troppo grande"));
  QDomDocument doc;
  QString why;
  int line = 0;
  if (!doc.setContent(testoDieta, &why, &line))
    throw lm::Error(QStringLiteral("Dieta non leggibile: %1 (riga %2)").arg(why).arg(line));
  const QDomElement root = doc.documentElement();
  if (root.tagName() != QLatin1String("Dieta")) throw lm::Error(QStringLiteral("Il documento non è una dieta"));
  // Read whole, then placed: a damaged record leaves the grid as it was.
  QList<TRecord> pasti[6], bg, bs;
  for (int m = 1; m <= 6; ++m)
    if (QDomElement e = root.firstChildElement(QStringLiteral("P%1").arg(m)); !e.isNull()) pasti[m - 1] = ImportCellsFromNode(e);
  if (QDomElement e = root.firstChildElement(QStringLiteral("BG")); !e.isNull()) bg = ImportCellsFromNode(e);
  if (QDomElement e = root.firstChildElement(QStringLiteral("BS")); !e.isNull()) bs = ImportCellsFromNode(e);
  for (int m = 1; m <= 6; ++m)
    for (const TRecord& r : pasti[m - 1]) {
      // Looked up for each record, since the previous one may have added a row and pushed this
      // meal down. The ROW attribute is not read: foods fill a day from the top in document order,
      // so gaps between them close.
      int row = RigaPasto(asg, m);
      if (row < 1 || row > asg->rowCount() - 2) row = 1;
      AddAlimento(r.col, row, r.q, r.id, r.testo);
    }
  // rowCount() is read after the foods are placed, because their added rows move the balance rows
  // down.
  for (const TRecord& r : bg) asg->setItem(asg->rowCount() - 2, r.col, new QTableWidgetItem(r.testo));
  for (const TRecord& r : bs) asg->setItem(asg->rowCount() - 1, r.col, new QTableWidgetItem(r.testo));
  asg->resizeRowsToContents();
}

// A meal runs to the row before the next mark: heads at 2 and 4 give rows 2 and 3. If the next
// mark is not below the first, only the first row is written. Going down each column keeps a day's
// foods in the order loading needs. A quantity without a name is not saved.
void TAsgLoader::ExportCellsToNode(QDomElement& node, int pasto, int prossimo) const {
  const int first = RigaPasto(asg, pasto);
  const int next = RigaPasto(asg, prossimo);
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
      rec.setAttribute(QStringLiteral("ID"), IdSlot(asg, r, c));
      rec.setAttribute(QStringLiteral("Q"), testo(asg, r, c + 1));
      rec.appendChild(doc.createTextNode(nome));
    }
}
// P1 to P6 and BG are written even when empty, BS and MemoDieta only with content. Balance markup
// goes in as a text node, which the DOM escapes, so loading gets the same string back. CaricaDieta
// does not read MemoDieta; a caller that needs the notes has to take them from the document
// itself.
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
