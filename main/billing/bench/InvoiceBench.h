#pragma once
// What the invoice benchmarks share: back to a folder with no invoice, and the
// statements an invoice's save runs, for the bare runs.
#include "DMShared.h"
#include "FbDatabase.h"
#include "SqlDataSet.h"
#include "money/Money.h"

namespace invoicebench {

// An invoice line of patient 1, folder 1.
inline const char* LineSql =
    "insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DESCRIZIONE, PREZZO, Q, DOTTORE, "
    "CONVENZIONE, SIGLACONV, TERAPIA, STUDISETT, CONTO, PREZZO_CONV, IDTER) values (1, 1, :ID, :P, :DESCR, :PREZZO, 1, "
    ":DOTTORE, null, null, 'OTT', null, null, 0, :IDTER)";
// A treatment linked to its invoice.
inline const char* LinkSql =
    "update CLINICA set PREZZO = :PREZZO, PREZZOSC = :PREZZOSC, IDFATT = :IDFATT, DATA_FATT = :D where CODICE_CLIENTE = "
    "1 and NUMERO_CARTELLA = 1 and AUTOID = :OLD_AUTOID and ((IDFATT is null) or (IDFATT = 0) or (IDFATT = -10000) or "
    "(IDFATT = :SELF))";

// Back to no invoice: rows, lines and links gone, every heading's counter at 0.
inline void reset(TDMClt& dm) {
  db::Database* d = dmshared::Money(dm).IBContabFat->database();
  db::Transaction tr(d);
  tr.start();
  for (const char* sql : {"delete from DETTAGLIOFAT", "delete from CONTAB",
                          "update CLINICA set IDFATT = null, DATA_FATT = null where IDFATT is not null"}) {
    db::Query q(d, &tr);
    q.setSQL(QString::fromLatin1(sql));
    q.execute();
  }
  tr.commit();
  dmshared::ConfigDatabase(dm)->executeImmediate("update INTESTAZIONI set PROGRESSIVO = 0");
  for (ds::SqlDataSet* s : {dmshared::IBIntestazioni(dm), dmshared::Money(dm).IBContabFat}) {
    s->close();
    s->open();
  }
}

}  // namespace invoicebench
