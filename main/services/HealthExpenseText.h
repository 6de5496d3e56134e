#pragma once
// Texts of the health-expense service that the invoice editor and the cloud link
// both show.
#include <QString>

#include "Currency.h"

// The document number for the health-expense service: numero, then apice (appended
// directly when it holds "/", else after "_"), every blank removed.
QString JoinDocumentNumber(const QString& numero, const QString& apice);

// The amount without thousands separators or trailing zeros, "." as decimal
// separator whatever the locale ("1234.5").
QString CurrencyToDotText(Currency amount);

// The health-expense service's online manual ("HELP On Line").
QString SistemaTSHelpUrl();
