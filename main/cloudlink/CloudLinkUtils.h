#pragma once
// Text utilities and pure rules of the cloud link.
#include <QDate>
#include <QString>

#include "Currency.h"
#include "HealthExpenseText.h"  // JoinDocumentNumber, CurrencyToDotText, SistemaTSHelpUrl

// n characters (n >= 1) drawn uniformly, with repetition, from digits and unaccented
// Latin letters of both cases, from the system's random source: two calls in the same
// clock tick still differ (provisional passwords of patient accounts).
QString RandomDigitsAndLetters(int n);
// Progress of a course of treatment in percent: 0 without a quote, 100 when done
// equals the quote, else done * 100 / quote rounded half to even.
int FolderProgress(Currency preventivo, Currency cureFatte);
// The description sent for a folder: as given when the folder is on the cloud or
// the text names a "Ciclo", else "Ciclo di cure di " + text.
QString FolderDescription(const QString& descrizione, bool onCloud);
// First day of the recall's month (mese counts from 0).
QDate RecallStart(int mese, int anno);
