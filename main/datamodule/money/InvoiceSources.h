#pragma once
// What the invoice editor reads of other invoices: the invoice a credit note
// refunds (row and lines), and a folder's advance invoices that a balance invoice
// deducts. Plain statements on the caller's connection and transaction.
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "Currency.h"

namespace db {
class Database;
class Transaction;
}  // namespace db

namespace money {

// A stored invoice line, as DETTAGLIOFAT holds it (empty amounts stay empty).
struct TStoredLine {
  QString Descrizione, Terapia, Convenzione, Dottore, SiglaConv, StudiSett, Conto;
  std::optional<Currency> Prezzo, PrezzoConv;
  std::optional<int> Q;
  int IdTer = 0;
};

// The invoice a credit note is made from.
struct TSourceInvoice {
  std::optional<Currency> Importo, ImportoRa, ImportoIva;
  QString Numero, Apice;
  QDate Data;
  QList<TStoredLine> Lines;  // in PROGRESSIVO order
};

// The invoice autoid of that patient's folder; none when it is not there.
std::optional<TSourceInvoice> ReadSourceInvoice(db::Database& database, db::Transaction* tr, int cliente, int cartella,
                                               int autoid);

// An advance invoice (TIPO 1, TIPOFAT "A") of a folder, with the sector-study code and
// account of its first line.
struct TAdvanceInvoice {
  QDate Data;
  QString Numero;
  Currency Importo;
  QString StudiSett, Conto;
};

// The folder's advance invoices: of that heading when heading is not empty, dated
// after the last balance invoice when after is set; in date and AUTOID order.
QList<TAdvanceInvoice> ReadAdvanceInvoices(db::Database& database, db::Transaction* tr, int cliente, int cartella,
                                           const QString& heading, const std::optional<QDate>& after);

}  // namespace money
