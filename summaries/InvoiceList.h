#pragma once
// The invoice list's rows and totals without windows: the period's customer and
// supplier invoices of the ticked data files, the carry-forward from 1 January, the
// VAT breakdown of supplier invoice lines, the paid and open amounts at the period's
// end, the withholding taxables and the invoiced treatments by year. TFattureForm
// binds it to its grids.
#include <QDate>
#include <QMap>
#include <QStringList>
#include <functional>
#include <vector>

#include "InvoiceListRules.h"
#include "MemDataSet.h"

namespace db {
class Database;
class Query;
}  // namespace db

struct TVatCode {
  QString descr;
  int valore = 0;
};

class TInvoiceList {
public:
  TInvoiceList();

  ds::MemDataSet Clienti;    // dxMemData1
  ds::MemDataSet Fornitori;  // dxMemData2
  ds::MemDataSet Totali;     // dxMemData3: row 1 customers, row 2 suppliers
  ds::MemDataSet Iva;        // kbmMemTableIva: supplier lines per VAT code

  // --- options of a run
  QDate from, to;
  invoices::State state = invoices::State::Tutte;
  QString heading;          // fiscal heading code; empty: all
  bool riporti = true;      // "Riporti"
  bool dettIva = false;     // "Dett Iva Fornitori"
  bool impRa = false;       // "Calcola imponibili RA"
  bool prestAnno = false;   // "Importo Prestazioni per Anno"
  int openItemsMethod = -1;  // -1 no open items; 0 payments, 1 paid due dates within the period
  int recordMode = 0;        // "Record finali": 0 all, 1 open only, 2 closed only

  // --- configuration read by the screen
  QMap<QString, TVatCode> vatCodes;      // IVA: SIGLA -> description, rate
  QMap<QString, QString> accountNames;   // CONTI: SIGLA -> DESCRIZIONE
  QMap<QString, int> agreementsRa;       // CONVENZIONI: DESCRIZIONE -> RA
  QString customersCaption, suppliersCaption, carryForwardCaption;
  // A message for the user (a VAT code missing from IVA); the run goes on.
  std::function<void(const QString&)> onMessage;

  // The run over every file (nullptr: not ticked), in list order.
  void Load(const std::vector<db::Database*>& files);
  bool LoadCarryForward(int file, db::Database* database);
  bool LoadInvoices(int file, db::Database* database);
  // The first statement of the invoice query with the kind condition in place.
  QString InvoiceSql() const;
  int ContRec = 0;

private:
  struct Pending {
    std::vector<QVariant> values;
    bool supplier = false;
  };
  struct Sums {
    Currency riporto, imponibile, bolli, iva, ra;
    Currency periodo, pImponibile, pBolli, pIva, pRa;
  };
  void WriteTotals();
  void AddVat(const QString& code, Currency importo, Currency iva);

  QHash<QString, int> m_index;  // field name (upper) -> position, same in both tables
  Sums m_sums[2];
  QMap<QString, std::pair<Currency, Currency>> m_vat;  // code -> (importo, iva)
  std::vector<std::vector<QVariant>> m_rows[2];
};
