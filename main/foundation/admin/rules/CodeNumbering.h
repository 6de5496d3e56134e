#pragma once
// Numbering rules of the administration: the year suffix of invoice numbers
// (fiscal headings and the invoice templates) and the personal patient code's
// rule. Statements run in the transaction handed in and are committed there.
#include <QByteArray>
#include <QString>

namespace db {
class Database;
class Transaction;
}  // namespace db
namespace rpt {
class Template;
}

// In the page-header bands the first text object showing "NUMERO" (in double
// quotes) decides: with "APICE" already there nothing changes; otherwise every
// [DMClt.IBContabFat."NUMERO"] (any case) is followed by the suffix reference.
// True when the template changed.
bool PatchInvoiceNumberSuffix(rpt::Template& t);

struct TYearSuffixResult {
  int headings = 0;   // headings that took "/" + year
  int templates = 0;  // templates patched and saved
  int skipped = 0;    // templates that could not be read or saved
};
// Every heading whose APICE lacks the year gets "/" + year; every template of
// group 'Fatturazione' is patched. Each change is committed (retaining) on its
// own; a template that cannot be patched is skipped.
TYearSuffixResult ApplyYearSuffix(db::Database* config, db::Transaction* tr, int year);

// The personal-code rule: MOD_COD_PERS "1"/"0"; the number text stored when it
// is an integer, cleared when empty, left as it is otherwise. Commits (retaining).
void SaveCodPersRule(db::Database* config, db::Transaction* tr, bool numeric, const QString& number);
