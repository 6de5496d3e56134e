#pragma once
// The statements of a quote's economic analysis: the cost columns of a price list
// (main codes only) and the costs booked on a folder (money records of TIPO 11).
#include <QHash>
#include <QList>
#include <QStringList>
#include <QString>

#include "Currency.h"

class TMoneyContext;

namespace money {

// A price-list code's costs.
struct TCostoListino {
  Currency COSTOLAB, COSTOMAT;
  int PERCOP = 0;      // operator percentage
  QString tipopercop;  // base of that percentage ("1" ... "4", else the price less the time)
};

// The costs of a price list by code. A name starting with "*" is a table of the
// external price-list database (the "*" removed), any other one of the
// configuration database. A name that is no valid identifier is refused (throws
// ds::Error naming it); a list that cannot be read throws its error.
QHash<QString, TCostoListino> CostiListino(TMoneyContext& dm, const QString& listName);

// The sum of IMPORTO of the folder's money records of TIPO 11.
Currency CostiSostenuti(TMoneyContext& dm, int cliente, int cartella);

}  // namespace money

namespace money {

// A price-list row's three prices (PREZZO, PREZZO1, PREZZO2), in the list's order
// of code and PROGRESSIVO (0 the main row, then its components).
struct TPrezzoListino {
  QString terapia;
  int progressivo = 0;
  Currency prezzo[3];
};

// The rows of a price list ("*" names a table of the external price-list
// database); a name that is no valid identifier is refused (ds::Error).
QList<TPrezzoListino> PrezziListino(TMoneyContext& dm, const QString& listName);

// The price-list tables of the configuration database: trimmed names beginning
// with "COD", in name order.
QStringList TabelleListino(TMoneyContext& dm);

}  // namespace money
