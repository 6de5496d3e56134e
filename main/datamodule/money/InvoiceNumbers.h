#pragma once
// How many stored invoices carry a number in one numbering space: the one count
// behind the numbering's duplicate checks (TMoney) and the invoice editor's
// (TInvoiceStore, main/billing).
#include <QString>

class TMoney;

namespace db {
class Database;
class Transaction;
}  // namespace db

namespace ds {
class DataSet;
}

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

// Posts the invoice row `invoice` (the money gateway's IBContabFat) that is being
// saved. A new invoice whose number the database refuses (another row of its
// numbering space holds it, written meanwhile by another workstation or
// program) keeps that number issued, draws the next and is posted again, a few
// times at most; the user is told the number it got. Other failures reach the
// caller with the row still in insert state.
void SalvaNuovaFattura(TMoney& money, ds::DataSet& invoice);

// The refusal of a numbering whose fiscal heading is missing: named, or (none
// chosen) where to make one.
QString HeadingNotFound(const QString& sigla);

// The fiscal heading a new document takes: the default one of the accounting
// settings (impCont's INTESTAZIONE), else the only heading there is (a new practice
// has one and no default chosen yet); among several none is guessed (empty).
// headings (INTESTAZIONI, open) keeps its current row.
QString DefaultHeading(const ds::DataSet& impCont, ds::DataSet& headings);

}  // namespace money
