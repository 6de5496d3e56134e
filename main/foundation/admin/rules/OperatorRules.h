#pragma once
// Rules of the operator administration, without windows: profile codes, the
// percentages per treatment type kept in config.ini, the fixed amounts per
// treatment kept in OPERATORI.PREZZI_PREST, the clinical-field switches of
// OP_VAR.OP_CLIN_BLOCCA and the check that an administrator remains.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

#include "Currency.h"

namespace db {
class Database;
class Transaction;
}  // namespace db
namespace settings {
class IniFile;
}

// --- profiles: "-" and one character ("1".."9", then "A" = 10, "B" = 11 ...)
QString ProfileCode(int n);
// The first free code from n = rows + 1 on (rows: the OPERATORI rows);
// exists tells whether a code is taken. Empty when no character is left.
QString NextProfileCode(int rows, const std::function<bool(const QString&)>& exists);

// --- percentages per treatment type: [SIGLA] of config.ini, key = type code,
// an integer; 0 or missing = the global percentage, -1 = 0%.
// The integer keys of the operator's section naming one of types (others and
// non-integers are skipped).
QMap<QString, int> ReadPercentages(const settings::IniFile& ini, const QString& sigla, const QStringList& types);
// Erases the section and writes every non-zero percentage.
void WritePercentages(settings::IniFile& ini, const QString& sigla, const QMap<QString, int>& percentages);

// --- fixed amounts per treatment: lines "CODE=amount"
struct TFixedAmount {
  QString code;   // up to 10 characters
  Currency amount;
};
// Lines without a code are skipped; the amount is read with a decimal comma or point.
QList<TFixedAmount> ParsePrezziPrest(const QString& text);
// Written with a decimal comma.
QString FormatPrezziPrest(const QList<TFixedAmount>& rows);

// --- OP_CLIN_BLOCCA: one "1"/"0" per item, the first the switch itself
QStringList ClinBloccaItems();
// The item's check changed: any later item on turns the first on; the first
// cannot go off while another is on. The text has one character per item.
QString ClinBloccaSet(const QString& text, int index, bool checked);
bool ClinBloccaChecked(const QString& text, int index);

// --- administrators
// Active administrators among the real operators (not profiles, not disabled),
// leaving out the one named, as the given transaction sees them (pending
// edits of the settings dialog included).
int ActiveAdministrators(db::Database* config, db::Transaction* tr, const QString& except = QString());
extern const char* const kLastAdminMessage;  // "Almeno un operatore deve essere Admin"

// A new profile named `name`: an OPERATORI row with the next free code
// (OP_NO_CLINICO -1) and, when missing, its OP_VAR row with 0 in every right;
// each committed (retaining). Returns the code; throws lm::Error when no code is left.
QString CreateProfile(db::Database* config, db::Transaction* tr, const QString& name);
