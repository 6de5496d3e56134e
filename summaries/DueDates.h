#pragma once
// The due-date schedule's rows and its payment of one customer due date, without
// windows: the period's due dates (CONTAB kind 2) of the ticked files split into
// customers and suppliers, optionally grouped per patient, with a total per side.
#include <QDate>
#include <vector>

#include "Currency.h"
#include "MemDataSet.h"

namespace db {
class Database;
}

class TDueDateList {
public:
  TDueDateList();
  ds::MemDataSet Clienti;    // dxMemData1
  ds::MemDataSet Fornitori;  // dxMemData2
  ds::MemDataSet Totali;     // dxMemData3: row 1 customers, row 2 suppliers

  QDate from, to;
  int stato = 0;          // "Da Pagare", "Pagate", "Tutte"
  bool isRA = false;      // "RA Del Mese": the withholding due dates, paid or not
  bool group = false;     // "Raggruppa per anagrafica"
  QString heading;        // a heading code; empty: all
  QString customersCaption, suppliersCaption;

  void Load(const std::vector<db::Database*>& files);
  bool LoadDueDates(int file, db::Database* database);
  // The fourth line of the statement for the state in force.
  QString Condition() const;
  int ContRec = 0;

private:
  Currency m_tot[2];
};

// What the customer payment dialog chose.
struct TDueDatePayment {
  QDate data, dataPartita;
  QString cassa, tipoPag, operatore;
  bool deleteDueDate = false;  // "Cancella Scadenza Pagata"
  Currency partial;            // 0: the whole due date
  QString rowDescription;      // the list row's description (the partial payment's " parz")
  QString firstRevenueAccount; // for a due date without account
};
// One customer due date paid in its file's default transaction (committed at the end,
// rolled back on any failure): the payment, the due date's update, the invoice settled
// when covered, the folder's balances. False (nothing written) when the due date is gone.
// Throws lm::Error for a partial amount the rules refuse.
bool PayCustomerDueDate(db::Database* file, int codice, int cartella, int autoid, const TDueDatePayment& p);
