#pragma once
// TInvoiceStore: the SQL of the invoice editor, without widgets. Saving an invoice
// writes its row, its lines (DETTAGLIOFAT) and the links of the invoiced treatments
// (CLINICA.IDFATT) as one unit in the invoice dataset's transaction: final with the
// row's post (whose after-post handler commits) or gone with Rollback. The treatment
// list of a new invoice is read on the editor's own read transaction.
// TRegFatDlg binds it (RegFatSave.cpp, RegFatLines.cpp).
#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "InvoiceRules.h"

namespace db {
class Database;
class Transaction;
}  // namespace db

// The invoice whose lines and links are written: its folder and AUTOID.
struct TInvoiceKey {
  int Cliente = 0, Cartella = 0, AutoId = 0;
};

// Which treatments the list of a new invoice offers.
struct TElencoFiltro {
  int Cliente = 0, Cartella = 0;
  int ShowAllPrest = 0;  // 0 done and not invoiced, 1 not invoiced, 2 every row
  int ShowCurCiclo = 0;  // 0 the folder only, else every active folder
  std::optional<QDate> DataSaldo;  // after the last balance invoice (none: every date)
  int Riemetti = 0;      // a reissued invoice's AUTOID (0: none): its own rows count as free
  // Invoices stored earlier by the same multiple invoicing: their rows are listed too
  // (an operator's share of a treatment the practice's invoice carries).
  QList<int> StessoSalvataggio;
  // Each row's DATA is handed on (else an invalid date): read only for a caller that
  // filters by it, as a date-time column costs a time-zone lookup per row.
  bool ConData = true;
};

class TInvoiceStore {
public:
  TInvoiceStore(db::Database* database, db::Transaction* transaction) : m_db(database), m_tr(transaction) {}

  // --- the unit of a save
  void Begin();             // the transaction started when it is not
  void Rollback();          // everything written since Begin goes (retaining)
  void CommitRetaining();   // for a save whose row needs no post

  // Another invoice (AUTOID other than autoid) of that heading, kind (1 invoice,
  // 6 pro-forma), year and suffix has the number.
  bool NumeroEsistente(const QString& numero, const QString& intestazione, int tipo, int anno, const QString& apice,
                       int autoid);
  // The invoice's lines, numbered from 1 in their order; texts cut to their columns.
  void SalvaLineeDiDettaglio(const TInvoiceKey& key, const QList<fattura::TLine>& lines);
  // Links each row to the invoice in its own folder (Cartella 0: the invoice's),
  // with its prices and the invoice date. A treatment invoiced meanwhile by another
  // invoice is not taken over: those rows come back.
  QList<fattura::TListRow> SalvakbmMemList(const TInvoiceKey& key, const QList<fattura::TListRow>& rows,
                                           const QDate& date);
  // A reissued invoice: its old lines go, and with links its treatments become free.
  void TogliLineeECollegamenti(const TInvoiceKey& key, bool links);

  // --- the treatment list (CreaElenco, CreaDaPagamento), on a read transaction
  // The folder's last balance invoice ("S") of the heading: its date (null when
  // undated); none when the folder has no such invoice.
  std::optional<QDate> UltimaFatturaSaldo(int cliente, int cartella, const QString& intestazione);
  // The treatments the filter offers, in tooth and AUTOID order, each with its date
  // (rows read before a failure have been given when it throws).
  void PrestazioniDaFatturare(const TElencoFiltro& filtro,
                              const std::function<void(fattura::TListRow&, const QDate&)>& each);
  // The folder's treatments linked to a payment, in the same order.
  void PrestazioniDelPagamento(int cliente, int cartella, int idPag,
                               const std::function<void(fattura::TListRow&, const QDate&)>& each);

  // The folder's payments on account (fattura::TPagamentoInConto): kind 0, above 0,
  // without an invoice number, paying no treatment, of the heading or of none; oldest first.
  QList<fattura::TPagamentoInConto> PagamentiInConto(int cliente, int cartella, const QString& intestazione);

private:
  db::Database* m_db;
  db::Transaction* m_tr;
};
