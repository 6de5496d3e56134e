#pragma once
// Editing a price list: the statements of the editor's dataset, the totals of a
// group (main code and attachments), the letters that attachments follow, the
// price change, new code numbers and the import of a list from the exchange file.
// Works on any dataset read "order by terapia,progressivo" (the editor's).
#include <QDomElement>
#include <QString>
#include <QStringList>

#include <functional>

#include "Currency.h"

namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class DataSet;
}

namespace chart {

// The columns of a list, in table order.
const QStringList& PriceListColumns();

// The editor's statements for a list; the name passes db::CheckedTableName
// (empty statements when refused).
struct TPriceListStatements {
  QString table;  // the checked name, empty when refused
  QString select, modify, insert, remove, refresh, maxId;
};
TPriceListStatements PriceListStatements(const QString& name);

// Minutes of a TEMPO text: 0 when it is not a whole number.
int TempoMinutes(const QString& tempo);

// Totals of the group whose main code is the current row: its price and minutes
// plus those of every following row whose PROGRESSIVO is its ID_COD. The cursor is
// left on the main code.
struct TGroupTotals {
  Currency prezzo;
  int minutes = 0;
};
TGroupTotals GroupTotals(ds::DataSet& codes);

// Goes to the main code ID_COD = group and writes PREZZOTOT (null when 0) and
// TEMPOTOT where they differ from the group's totals (each an edit and a post).
// With backTo given and not the group, the cursor returns to that row. False when
// the group is absent.
bool RicalcolaTotali(ds::DataSet& codes, int group, int backTo = 0);
// Every main code's totals, in one pass; the cursor ends on the first row.
int RicalcolaTuttiTotali(ds::DataSet& codes);

// From the current main code: every following row with PROGRESSIVO = its ID_COD
// and other letters takes its letters (edit, post; afterEach after each post). The
// cursor returns to the main code. Returns the rows changed.
int AggiornaSigleAllegati(ds::DataSet& codes, const std::function<void()>& afterEach = {});

// The price change on the stored list, in the transaction given (the caller
// commits or rolls back): the rows read in the editor's order, every PREZZO not 0
// becomes round(roundCents(PREZZO × (percent + 100) / 100)) (0 written as null),
// then every group's PREZZOTOT (null for 0) and TEMPOTOT follow the new prices.
// Each row whose values change is written once, by one prepared statement keyed
// on TERAPIA, PROGRESSIVO and ID_COD. PREZZO1, PREZZO2 and PREZZO_CONV stay.
// With percent 0 and no rounding it only puts the totals in step. table: a
// checked name. Returns the rows written.
int VariaPrezziListino(db::Database& db, db::Transaction* tr, const QString& table, int percent,
                       const std::function<Currency(Currency)>& roundCents,
                       const std::function<Currency(Currency)>& round);

// A new ID_COD: the generator COD_ID_GEN is first raised above the list's highest
// ID_COD (by increments, never lowered), then drawn; two workstations never get
// the same number. table: a checked name.
int NewCodeId(db::Database& db, db::Transaction* tr, const QString& table);

// The exchange file of a list: root "TabellaLumetra", section "Prestazioni" and at
// least one "TableName"; false otherwise (the caller says "Xml non corretto").
bool IsPriceListExchange(const QDomElement& root);
// Appends one "Record" to the dataset: each element with a value whose name is a
// field (blob elements decoded, DESCRIZIONE cut to its width), then posts. The
// dataset's own rules apply; a refused post is cancelled and its reason returned.
QString ImportaRecordCodice(ds::DataSet& codes, const QDomElement& record);

}  // namespace chart
