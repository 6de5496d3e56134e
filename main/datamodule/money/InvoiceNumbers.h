#pragma once
// How many stored invoices carry a number in one numbering space: the one count
// behind the numbering's duplicate checks (TMoney) and the invoice editor's
// (TInvoiceStore, main/billing).
#include <QString>

namespace db {
class Database;
class Transaction;
}  // namespace db

namespace money {

// Rows of CONTAB of that kind (TIPO: 1 invoice, 6 pro-forma, 7 supplier) with that
// number, heading, year of DATA and suffix (empty: none), leaving out the row
// exceptAutoId (0: none), read on tr.
int CountInvoiceNumber(db::Database& database, db::Transaction* tr, const QString& numero, const QString& heading,
                       int tipo, int year, const QString& apice, int exceptAutoId = 0);

// A multiple invoicing appends an operator heading's invoice numbered from that heading
// (not from the folder's, to give that number back at once): set before the append,
// taken (and cleared) by the new row's numbering.
void SetNextInvoiceHeading(const QString& sigla);
QString TakeNextInvoiceHeading();

}  // namespace money
