// What the new-treatment dialog asks of the data module beyond adding rows.
#include "DMClt.h"
#include "DMCltFields.h"
#include "FbDatabase.h"
#include "SqlDataSet.h"

// Finds the operator who last carried out a treatment on the current patient, reading the newest
// CLINICA row marked done. Undated rows sort last and the higher AUTOID wins a tie. Without a
// patient, a code or a connection the answer is empty.
QString TDMClt::UltimoOperatorePrestazione(const QString& code) {
  const int patient = FieldInt(IBAn, "CODICE_CLIENTE");
  db::Database* database = IBClin->database();
  if (patient <= 0 || code.trimmed().isEmpty() || !database || !database->connected()) return QString();
  db::Transaction* tr = IBClin->transaction() ? IBClin->transaction() : database->defaultTransaction();
  tr->startIfNeeded();
  db::Query q(database, tr);
  q.setSQL(QStringLiteral("select first 1 DOTTORE from CLINICA where CODICE_CLIENTE = :C and TERAPIA = :T and "
                          "FATTO = '1' order by DATAFATTO desc nulls last, AUTOID desc"));
  q.bind(QStringLiteral("C"), patient);
  q.bind(QStringLiteral("T"), code.trimmed());
  return q.scalar().toString().trimmed();
}
