#pragma once
// The rules of the clinical summaries without databases or windows: the clinical
// statistics' filter conditions (every typed or listed code bound), a patient's age,
// the agreement and patient shares of a price, the operator's percentage, and the
// starting balance in force at a date.
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "Currency.h"

namespace clinical {

// The filter controls of the clinical statistics, as values.
struct TClinicalFilter {
  bool inPeriod = true;           // "Periodo": "Nel periodo selezionato"
  int dateColumn = 0;             // 0 DataFatto, 1 Data_Pagato, 2 Data_Fatt
  bool insertedInPeriod = false;  // "Inserite nel periodo"
  bool fatte = true, daFare = false, inCorso = false;
  bool pagate = false, daPagare = false;
  QString operatore;    // operator code; empty: no condition
  QString tipo;         // treatment type code
  QString prestazione;  // typed treatment code
  bool siglaEsatta = false;
  bool allegati = false;
  int convenzionate = 0;  // 0 no condition, 1 only with an agreement, 2 only without
  QString tipoConv;       // agreement code
  bool soloIncluse = true;  // "Elimina prest escluse dal prev."
  bool soloPrezzoZero = false;
  QString diagnosi;
  int statoCartella = 0;  // 0 open and closed, 1 open, 2 closed, 3 in acceptance
  QDate d1, d2;           // the period (whole days)
};

using TParams = QList<QPair<QString, QVariant>>;

struct TStatement {
  QString sql;
  TParams params;
};

// The four base lines of the list statement (the columns, then the folder line, two empty).
QStringList ClinicalBaseLines();
// The list statement of one data file: the base lines with the folder line chosen and
// the filter's conditions, one a line, every code and typed text a parameter.
TStatement ClinicalStatement(const TClinicalFilter& f);
// The upper bound of a whole day for a column that may hold a time of day.
QDateTime EndOfDay(const QDate& d);

// Whole calendar years from birth to at; nullopt without a birth date (or one not after
// 30/12/1899) or a date to count to.
std::optional<int> AgeInYears(const QDate& birth, const QDate& at);

// A price split into the agreement's share and the patient's: with an agreement share
// (prezzoConv not 0) or a row covered wholly by an agreement, the agreement pays
// prezzoConv (the whole price when covered) and the patient the rest; otherwise the
// patient pays all and the agreement share stays empty. An empty price is 0.
struct TShares {
  Currency prezzo;
  std::optional<Currency> conv;
  Currency paz;
};
TShares AgreementShares(std::optional<Currency> prezzo, Currency prezzoConv, bool convenzione);

// price × percentage / 100: the product rounded to the ten-thousandth, then divided by
// 100 and rounded again, ties to even.
Currency ApplyPercentage(Currency prezzo, double percentage);

// A time as stored ("30", " 45 "): its whole minutes; nullopt for an empty text or one
// that is not a whole number.
std::optional<int> TimeValue(const QString& tempo);

// Position of the starting balance in force at d2 among balance dates in ascending
// order: the latest strictly before d2; -1 when none.
int StartingBalanceAt(const QList<QDate>& ascendingDates, const QDate& d2);

// The treatment code as the maintenance update wants it: an attached row's listed code
// without its leading "-".
QString ChartCode(const QString& listed);

}  // namespace clinical
