/*
 * Holds the rules for operators and profiles: it picks profile codes, converts percentages, fixed
 * amounts and field switches between their stored and in-memory forms, and counts the remaining
 * administrators. The conversions work only on the values handed in; the database is touched by
 * ActiveAdministrators, which reads, and CreateProfile, which writes. CreateProfile relies on
 * NextProfileCode for its code and adds the OPERATORI row before the OP_VAR row.
 */
#include "OperatorRules.h"

#include "FbDatabase.h"
#include "LmError.h"
#include "IniFile.h"
#include <QRegularExpression>

const char* const kLastAdminMessage = "Almeno un operatore deve essere Admin";

QString ProfileCode(int n) {
  if (n >= 1 && n <= 9) return QStringLiteral("-") + QChar('0' + n);
  // 55 + 10 is 65, the letter A, and 55 + 35 is 90, the letter Z, the last code there is.
  if (n >= 10 && n <= 35) return QStringLiteral("-") + QChar(55 + n);
  return QString();
}

QString NextProfileCode(int rows, const std::function<bool(const QString&)>& exists) {
  // Codes below rows + 1 are not tried. With 3 rows the search starts at "-4" and goes to "-5" if
  // that is taken; it ends at the latest when ProfileCode returns an empty text after "-Z".
  for (int n = rows + 1;; ++n) {
    const QString code = ProfileCode(n);
    if (code.isEmpty()) return QString();
    if (!exists(code)) return code;
  }
}

QMap<QString, int> ReadPercentages(const settings::IniFile& ini, const QString& sigla, const QStringList& types) {
  QMap<QString, int> out;
  for (const QString& key : ini.ReadSection(sigla)) {
    QString type;
    for (const QString& t : types)
      if (t.compare(key, Qt::CaseInsensitive) == 0) type = t;
    if (type.isEmpty()) continue;
    bool ok = false;
    const int v = ini.ReadString(sigla, key).trimmed().toInt(&ok);
    if (ok) out[type] = v;
  }
  return out;
}

void WritePercentages(settings::IniFile& ini, const QString& sigla, const QMap<QString, int>& percentages) {
  // Erasing first removes keys whose percentage went back to 0. It also drops entries
  // ReadPercentages had skipped, unless the caller adds them to the map.
  ini.EraseSection(sigla);
  for (auto it = percentages.begin(); it != percentages.end(); ++it)
    if (it.value() != 0) ini.WriteInteger(sigla, it.key(), it.value());
}

QList<TFixedAmount> ParsePrezziPrest(const QString& text) {
  QList<TFixedAmount> out;
  for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
    // Only the first equals sign separates code and amount; a line without one keeps its code and
    // has an empty amount text.
    const int eq = line.indexOf('=');
    const QString code = (eq < 0 ? line : line.left(eq)).trimmed();
    if (code.isEmpty()) continue;
    TFixedAmount row;
    row.code = code.left(10);
    QString amount = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
    // Either separator: a lone point is a decimal point, as a comma is.
    if (!amount.contains(',') && amount.count('.') == 1) amount.replace('.', ',');
    bool ok = false;
    row.amount = Currency::fromString(amount, &ok);
    // An unreadable amount doesn't lose the line: the code stays, with a default amount.
    if (!ok) row.amount = Currency();
    out << row;
  }
  return out;
}

QString FormatPrezziPrest(const QList<TFixedAmount>& rows) {
  QStringList lines;
  for (const TFixedAmount& r : rows) {
    if (r.code.trimmed().isEmpty()) continue;
    lines << r.code.trimmed() + '=' + r.amount.toString(2);
  }
  return lines.join(QStringLiteral("\r\n"));
}

// An item's position here is its character position in the stored text, so reordering or inserting
// items would change what saved texts mean.
QStringList ClinBloccaItems() {
  return {QStringLiteral("Blocca tutti i campi ma consenti modifiche a"),
          QStringLiteral("Data"),
          QStringLiteral("Zona"),
          QStringLiteral("Descrizione"),
          QStringLiteral("Note"),
          QStringLiteral("Operatore"),
          QStringLiteral("Tipologia"),
          QStringLiteral("Colore"),
          QStringLiteral("Fatto/Da Fare"),
          QStringLiteral("Escludi"),
          QStringLiteral("Ordine esecizione"),
          QStringLiteral("Inserita da"),
          QStringLiteral("Data Fatto"),
          QStringLiteral("Diagnosi")};
}

// Items beyond the end of a shorter text count as off; index must not be negative.
bool ClinBloccaChecked(const QString& text, int index) { return index < text.size() && text.at(index) == '1'; }

// From an empty text, checking item 3 gives "10010000000000". Clearing item 0 then has no effect,
// as item 3 turns it on again; clearing item 3 leaves item 0 on.
QString ClinBloccaSet(const QString& text, int index, bool checked) {
  const int n = int(ClinBloccaItems().size());
  QString out = text.left(n);
  for (int i = 0; i < out.size(); ++i)
    if (out[i] != '1') out[i] = '0';
  out = out.leftJustified(n, '0');
  // An index outside the list only returns the text brought to full length, with anything but '1'
  // made '0'.
  if (index < 0 || index >= n) return out;
  out[index] = checked ? '1' : '0';
  bool other = false;
  for (int i = 1; i < n; ++i) other = other || out[i] == '1';
  if (other) out[0] = '1';
  return out;
}

int ActiveAdministrators(db::Database* config, db::Transaction* tr, const QString& except) {
  db::Query q(config, tr);
  // Nulls count as a real, enabled operator through coalesce. The join leaves out operators
  // without an OP_VAR row.
  q.setSQL(QStringLiteral(
      "select count(*) from OPERATORI o join OP_VAR v on v.SIGLA = o.SIGLA "
      "where coalesce(o.OP_NO_CLINICO, 0) > -1 and v.OP_ADMIN = 1 and coalesce(o.DISATTIVO, '0') <> '1' "
      "and o.SIGLA <> :S"));
  q.bind(QStringLiteral("S"), except.isEmpty() ? QStringLiteral("\x01") : except);
  return q.scalar().toInt();
}

QString CreateProfile(db::Database* config, db::Transaction* tr, const QString& name) {
  tr->startIfNeeded();
  auto count = [&](const QString& sql, const QString& code) {
    db::Query q(config, tr);
    q.setSQL(sql);
    // A null code means the statement has no :S to bind.
    if (!code.isNull()) q.bind(QStringLiteral("S"), code);
    return q.scalar().toInt();
  };
  // All operators count here, not just profiles: with 12 rows the first code tried is "-D".
  const int rows = count(QStringLiteral("select count(*) from OPERATORI"), QString());
  const QString code = NextProfileCode(rows, [&](const QString& c) {
    return count(QStringLiteral("select count(*) from OPERATORI where SIGLA = :S"), c) > 0;
  });
  if (code.isEmpty()) throw lm::Error(QStringLiteral("Nessun codice libero per un nuovo profilo."));
  {
    db::Query q(config, tr);
    q.setSQL(QStringLiteral("insert into OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO) values (:S, :D, -1)"));
    q.bind(QStringLiteral("S"), code);
    q.bind(QStringLiteral("D"), name.left(30));
    q.execute();
    q.close();
    tr->commitRetaining();
  }
  // This row is committed apart from the first, so an error from here on leaves the OPERATORI row
  // in place. An OP_VAR row already there for the code is kept as it is.
  if (count(QStringLiteral("select count(*) from OP_VAR where SIGLA = :S"), code) == 0) {
    // 0 in every right from the third column on (the first is the code, the second OP_ADMIN).
    QStringList cols{QStringLiteral("SIGLA")}, vals{QStringLiteral(":S")};
    db::Query c(config, tr);
    c.setSQL(QStringLiteral(
        "select trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE from RDB$RELATION_FIELDS rf join RDB$FIELDS f "
        "on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME = 'OP_VAR' order by rf.RDB$FIELD_POSITION"));
    c.execute();
    for (int i = 0; c.next(); ++i) {
      const QString col = c.value(0).asString().trimmed();
      // Columns come from the system tables by position, so a numeric right added later is covered
      // without a change here. Skipping the first two keeps SIGLA from being named twice and
      // leaves OP_ADMIN unset.
      const int type = c.value(1).asInteger();
      // Text columns (profile, clinical switches) stay empty: "0" would name a profile.
      if (i < 2 || !(type == 7 || type == 8 || type == 16)) continue;
      cols << col;
      vals << QStringLiteral("0");
    }
    c.close();
    db::Query q(config, tr);
    q.setSQL(QStringLiteral("insert into OP_VAR (%1) values (%2)").arg(cols.join(", "), vals.join(", ")));
    q.bind(QStringLiteral("S"), code);
    q.execute();
    q.close();
    tr->commitRetaining();
  }
  return code;
}
