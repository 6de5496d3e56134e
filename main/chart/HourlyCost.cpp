/*
 * Computes the cost of a working hour from yearly expenses and hours, and converts the history of
 * calculations to and from XML. Expenses are tied together by position: index i means the same
 * item in spese, in the field names and in the labels, so the three lists must change together. An
 * empty field stays distinct from zero throughout: the writer leaves its element out and the
 * reader leaves its optional unset. CostoOrario builds on TotCosti and TotOre.
 */
#include "HourlyCost.h"

#include <QDomDocument>

#include <cmath>

namespace chart {

namespace {

const QString kRoot = QStringLiteral("CostoOrario");

// Formats with four decimals, then cuts trailing zeros and a bare point: 7.5 becomes "7.5000" and
// then "7,5". The loop stops once the point is gone, so 10 gives "10" and not "1".
QString itNumber(double v) {
  QString s = QString::number(v, 'f', 4);
  while (s.contains('.') && (s.endsWith('0') || s.endsWith('.'))) s.chop(1);
  return s.replace('.', ',');
}

// Empty text gives no value and leaves ok alone; text that is not a number sets ok to false. It
// never sets ok back to true, so one flag can collect failures over several calls.
std::optional<double> readNumber(const QString& text, bool& ok) {
  QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  // "1.234,56" (Italian with thousands) or "1234.56" / "1234,56".
  if (t.contains(',') && t.contains('.')) t.remove('.');
  // A point that survives to here had no comma beside it and counts as the decimal sign, so
  // "1.234" is read as 1.234 and not as 1234.
  t.replace(',', '.');
  bool good = false;
  const double v = t.toDouble(&good);
  if (!good) ok = false;
  return good ? std::optional<double>(v) : std::nullopt;
}

}  // namespace

// These are also the element names in the stored XML. Renaming one would make ReadCostoOrario pass
// over the amounts already stored under the old name.
const QStringList& HourlyCostExpenseFields() {
  static const QStringList f{"RE7",  "RE8",  "RE9",  "RE10", "RE11", "RE13", "RE14",
                             "RE15", "RE16", "RE17", "RE18", "RE19", "RE27"};
  return f;
}

const QStringList& HourlyCostExpenseLabels() {
  static const QStringList l{
      QStringLiteral("RE7 Quote di ammortamento e spese per l’acquisto di beni di costo unitario non superiore a euro 516,46"),
      QStringLiteral("RE8 Canoni di locazione finanziaria relativi ai beni mobili"),
      QStringLiteral("RE9 Canoni di locazione non finanziaria e/o di noleggio"),
      QStringLiteral("RE10 Spese relative agli immobili"),
      QStringLiteral("RE11 Spese per prestazioni di lavoro dipendente e assimilato"),
      QStringLiteral("RE13 Interessi passivi"),
      QStringLiteral("RE14 100% Consumi"),
      QStringLiteral("RE15 Spese per prestazioni alberghiere e per somministrazione di alimenti e bevande in pubblici esercizi"),
      QStringLiteral("RE16 Spese di rappresentanza"),
      QStringLiteral("RE17 100% delle spese di partecipazione a convegni, congressi e simili o a corsi di aggiornamento professionale"),
      QStringLiteral("RE18 Minusvalenze patrimoniali"),
      QStringLiteral("RE19 Altre spese documentate"),
      QStringLiteral("Oneri fiscali (IRPEF, IRAP, ENPAM, etc)")};
  return l;
}

Currency TCostoOrarioRow::TotCosti() const {
  Currency t;
  for (const auto& s : spese)
    if (s) t = t + *s;
  return t;
}

int TCostoOrarioRow::TotOre() const {
  if (!t1 || !t2 || !t3 || !t4) return 0;
  // Tenths of an hour are exact: T4 has at most one decimal.
  const qint64 tenths = qint64(std::llround(*t4 * 10));
  // The product is built in 64 bits and divided last, so the fraction is lost only once: 46 weeks
  // × 5 days × 2 chairs × 75 tenths = 34500, and / 10 gives 3450 hours. A product below one hour,
  // such as 5 tenths, gives 0.
  return int(qint64(*t1) * *t2 * *t3 * tenths / 10);
}

Currency TCostoOrarioRow::CostoOrario() const {
  const int hours = TotOre();
  // Guards the division: hours are 0 when a factor is empty or zero, or when the product truncates
  // to 0.
  if (hours == 0) return {};
  return TotCosti().mulDiv(1, hours);
}

TCostoOrarioRow NewCostoOrarioRow(const QDate& today) {
  TCostoOrarioRow r;
  r.data = today;
  r.descrizione = QStringLiteral("<Inserire descrizione sintetica>");
  return r;
}

QByteArray WriteCostoOrario(const std::vector<TCostoOrarioRow>& rows) {
  QDomDocument doc;
  QDomElement root = doc.createElement(kRoot);
  doc.appendChild(root);
  for (const TCostoOrarioRow& r : rows) {
    QDomElement rec = doc.createElement(QStringLiteral("Record"));
    root.appendChild(rec);
    auto add = [&](const QString& name, const QString& value) {
      if (value.isEmpty()) return;
      QDomElement e = doc.createElement(name);
      e.appendChild(doc.createTextNode(value));
      rec.appendChild(e);
    };
    for (int i = 0; i < HourlyCostExpenseFields().size(); ++i)
      if (r.spese[size_t(i)]) add(HourlyCostExpenseFields()[i], r.spese[size_t(i)]->toString(2).replace('.', ','));
    if (r.t1) add(QStringLiteral("T1"), QString::number(*r.t1));
    if (r.t2) add(QStringLiteral("T2"), QString::number(*r.t2));
    if (r.t3) add(QStringLiteral("T3"), QString::number(*r.t3));
    if (r.t4) add(QStringLiteral("T4"), itNumber(*r.t4));
    if (r.data.isValid()) add(QStringLiteral("DATA"), r.data.toString(QStringLiteral("dd/MM/yyyy")));
    add(QStringLiteral("Descrizione"), r.descrizione);
  }
  return doc.toByteArray();
}

std::vector<TCostoOrarioRow> ReadCostoOrario(const QByteArray& stored, bool* okOut) {
  std::vector<TCostoOrarioRow> rows;
  bool ok = true;
  QDomDocument doc;
  // An empty history is valid and reports ok, unlike text that does not parse or has another root.
  if (stored.trimmed().isEmpty()) {
    if (okOut) *okOut = true;
    return rows;
  }
  if (!doc.setContent(stored) || doc.documentElement().tagName() != kRoot) {
    if (okOut) *okOut = false;
    return rows;
  }
  // A false ok ends both loops. The record with the error is not added, so a bad T2 in the second
  // of three records gives one row.
  for (QDomElement rec = doc.documentElement().firstChildElement(QStringLiteral("Record")); !rec.isNull() && ok;
       rec = rec.nextSiblingElement(QStringLiteral("Record"))) {
    TCostoOrarioRow r;
    for (QDomElement e = rec.firstChildElement(); !e.isNull() && ok; e = e.nextSiblingElement()) {
      const QString name = e.tagName();
      // The slot in spese, or -1 for the names handled further down. A name that no branch knows
      // is passed over without an error.
      const int expense = HourlyCostExpenseFields().indexOf(name);
      if (expense >= 0) {
        if (auto v = readNumber(e.text(), ok)) r.spese[size_t(expense)] = Currency::fromDouble(*v);
      } else if (name == QLatin1String("T1") || name == QLatin1String("T2") || name == QLatin1String("T3")) {
        // The conversion drops decimals: "5,9" becomes 5.
        if (auto v = readNumber(e.text(), ok)) (name == "T1" ? r.t1 : name == "T2" ? r.t2 : r.t3) = int(*v);
      } else if (name == QLatin1String("T4")) {
        r.t4 = readNumber(e.text(), ok);
      } else if (name == QLatin1String("DATA")) {
        // Ten characters are kept, so a time written after the date is ignored. An empty DATA
        // element counts as an error, whereas an empty number does not.
        QDate d = QDate::fromString(e.text().trimmed().left(10), QStringLiteral("dd/MM/yyyy"));
        if (!d.isValid()) d = QDate::fromString(e.text().trimmed().left(10), Qt::ISODate);
        if (!d.isValid()) ok = false;
        r.data = d;
      } else if (name == QLatin1String("Descrizione")) {
        r.descrizione = e.text();
      }
    }
    if (ok) rows.push_back(r);
  }
  if (okOut) *okOut = ok;
  return rows;
}

}  // namespace chart
