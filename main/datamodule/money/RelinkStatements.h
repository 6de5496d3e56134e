#pragma once
// The statements of the relinking windows, apart from the money gateway's state:
// the six lists of "Associazione Clinica/Contabilità", the write of the moved links
// (one unit, each row keyed by patient, folder and AUTOID), "Dissasocia Tutto", and
// the reassignment of payments to another account (one unit).
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

namespace db {
class Database;
}

namespace money {

// Rows as the queries give them: payments and invoices (DATA, NUMERO, IMPORTO,
// AUTOID); chart rows (DATAFATTO, TERAPIA, IDPAG or IDFATT, PREZZOSC, AUTOID,
// DOTTORE, FATTO, DATA_PAGATO or DATA_FATT, STATO).
struct TRelinkLists {
  QList<QVariantList> pag, fatt, clinPag, clinNoPag, clinFatt, clinNoFatt;
};
TRelinkLists LeggiRelink(db::Database& file, int cod, int cart);

// A chart row's link as it is to be written: id 0 (or less) clears it.
struct TRelinkMove {
  int autoid = 0;
  int id = 0;
  QDate date;
};
// Writes the payment links, then the invoice links, of folder cart of patient cod
// in one transaction: all written or none (the error propagates). The count of rows
// written.
int ScriviRelink(db::Database& file, int cod, int cart, const QList<TRelinkMove>& pag, const QList<TRelinkMove>& fatt);
// Clears the payment and invoice links of every chart row of the folder.
void DisassociaTutto(db::Database& file, int cod, int cart);
// Sets CONTO of those money records (by AUTOID) in one transaction.
void RiassociaConto(db::Database& file, const QList<int>& autoids, const QString& conto);

}  // namespace money
