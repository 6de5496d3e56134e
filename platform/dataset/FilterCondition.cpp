/*
 * Reads a filter cell's text into a condition, writes a condition back as text, and tests
 * conditions against field values. The dataset overload of FilterMatches walks lists, finds the
 * field and hands its value to the field overloads, which settle blank and text searches
 * themselves and leave ordering to compare. ParseFilterText and FilterText share kPrefixes, so
 * both directions agree on the operator signs.
 */
#include "FilterCondition.h"

#include <optional>

#include "DataSet.h"

namespace ds {

namespace {

bool isText(FieldType t) { return t == FieldType::String || t == FieldType::Memo; }

// -1, 0, 1; nullopt when the values cannot be ordered.
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Text fields are ordered as text whatever it holds, so "10" comes before "9"; other types are
// compared after the condition's value is converted by the field.
std::optional<int> compare(const Field& f, const QVariant& v, const QVariant& cond) {
  if (isText(f.dataType())) {
    const int o = QString::compare(v.toString(), cond.toString(), Qt::CaseInsensitive);
    return o < 0 ? -1 : (o > 0 ? 1 : 0);
  }
  QVariant c;
  try {
    c = f.convert(cond);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (isNull(c) || isNull(v)) return std::nullopt;
  if (f.dataType() == FieldType::Currency) {
    const Currency x = v.value<Currency>(), y = c.value<Currency>();
    return x < y ? -1 : (y < x ? 1 : 0);
  }
  const auto o = QVariant::compare(v, c);
  if (o == QPartialOrdering::Less) return -1;
  if (o == QPartialOrdering::Greater) return 1;
  if (o == QPartialOrdering::Equivalent) return 0;
  // Reached by values with no order between them, such as a NaN.
  return std::nullopt;
}

struct Prefix {
  const char* text;
  FilterOp op;
};
// Longest first, so "<=" is not read as "<".
constexpr Prefix kPrefixes[] = {{"<>", FilterOp::NotEqual}, {"<=", FilterOp::LessEqual}, {">=", FilterOp::GreaterEqual},
                                {"=", FilterOp::Equal},     {"<", FilterOp::Less},       {">", FilterOp::Greater},
                                {"*", FilterOp::Like}};

}  // namespace

FilterCondition ParseFilterText(const QString& fieldName, const QString& text, bool textField) {
  FilterCondition c;
  const QString t = text.trimmed();
  if (t.isEmpty()) return c;
  c.field = fieldName;
  if (t.compare(QStringLiteral("vuoto"), Qt::CaseInsensitive) == 0) {
    c.op = FilterOp::Blank;
    return c;
  }
  if (t.compare(QStringLiteral("non vuoto"), Qt::CaseInsensitive) == 0) {
    c.op = FilterOp::NonBlank;
    return c;
  }
  for (const Prefix& p : kPrefixes) {
    if (t.startsWith(QLatin1String(p.text))) {
      c.op = p.op;
      // An operator typed alone still makes a condition, with an empty value: "<= 5" gives
      // LessEqual and "5", "<=" gives LessEqual and "".
      c.value = t.mid(int(qstrlen(p.text))).trimmed();
      return c;
    }
  }
  c.op = textField ? FilterOp::Like : FilterOp::Equal;
  c.value = t;
  return c;
}

QString FilterText(const FilterCondition& c) {
  switch (c.op) {
    case FilterOp::Blank: return QStringLiteral("vuoto");
    case FilterOp::NonBlank: return QStringLiteral("non vuoto");
    default: break;
  }
  // A bare "ros" parsed on a text field comes back as "*ros", which reads as the same condition.
  for (const Prefix& p : kPrefixes)
    if (p.op == c.op) return QString::fromLatin1(p.text) + c.value.toString();
  return c.value.toString();
}

bool FilterMatches(const Field& f, const FilterCondition& c) { return FilterMatches(f, f.value(), c); }

bool FilterMatches(const Field& f, const QVariant& v, const FilterCondition& c) {
  // A text of spaces alone counts as blank, like a null.
  const bool blank = isNull(v) || (isText(f.dataType()) && v.toString().trimmed().isEmpty());
  switch (c.op) {
    case FilterOp::Blank: return blank;
    case FilterOp::NonBlank: return !blank;
    case FilterOp::Like: return !isNull(v) && v.toString().contains(c.value.toString(), Qt::CaseInsensitive);
    case FilterOp::LikePattern: return !isNull(v) && LikeMatches(v.toString(), c.value.toString());
    default: break;
  }
  const std::optional<int> o = compare(f, v, c.value);
  // Without an order only "<>" holds: a null number passes "<>5" but fails both "<5" and ">=5".
  if (!o) return c.op == FilterOp::NotEqual;
  switch (c.op) {
    case FilterOp::Equal: return *o == 0;
    case FilterOp::NotEqual: return *o != 0;
    case FilterOp::Less: return *o < 0;
    case FilterOp::LessEqual: return *o <= 0;
    case FilterOp::Greater: return *o > 0;
    case FilterOp::GreaterEqual: return *o >= 0;
    default: return false;
  }
}

bool LikeMatches(const QString& text, const QString& pattern) {
  const QString t = text.toCaseFolded(), p = pattern.toCaseFolded();
  // Greedy with one backtrack point: the last "%" seen and where the text stood then.
  qsizetype ti = 0, pi = 0, starP = -1, starT = 0;
  // "abcbd" against "a%bd": "%" is noted at text position 1, "b" fits but "c" is not "d", so the
  // run grows to 2 and then 3, where "bd" fits to the end.
  while (ti < t.size()) {
    // Tested before the plain comparison, so a "%" in the text cannot use up the wildcard as an
    // ordinary character.
    if (pi < p.size() && p[pi] == QLatin1Char('%')) {
      starP = pi++;
      starT = ti;
    } else if (pi < p.size() && (p[pi] == QLatin1Char('_') || p[pi] == t[ti])) {
      ++pi;
      ++ti;
    } else if (starP >= 0) {
      pi = starP + 1;
      ti = ++starT;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == QLatin1Char('%')) ++pi;
  // Pattern left over means the text ended too soon: "ab" does not match "ab_".
  return pi == p.size();
}

bool FilterMatches(const DataSet& ds, const FilterCondition& c) {
  // A condition with a list is judged by the list alone, its own field and operator being ignored;
  // lists may nest.
  if (c.isList()) {
    for (const FilterCondition& sub : c.list)
      if (!FilterMatches(ds, sub)) return false;
    return true;
  }
  if (c.field.isEmpty()) return true;
  const Field* f = ds.findField(c.field);
  // A field the dataset does not have fails the condition, unlike an empty name.
  return f && FilterMatches(*f, c);
}

}  // namespace ds
