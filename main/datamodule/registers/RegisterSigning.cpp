// Signing the documents and images listed by the registers window.
#include "FbDatabase.h"
#include "LmError.h"
#include "RegisterLists.h"
#include "RegistersContext.h"
#include "SqlDataSet.h"
#include "signature/Signature.h"

namespace registers {

// Fields are looked up with findField, so a list lacking one of them still gives a row: the text
// is empty and a number becomes 0.
TSignRow SignRowOf(ds::DataSet& list) {
  TSignRow r;
  const auto text = [&](const char* n) {
    ds::Field* f = list.findField(QString::fromLatin1(n));
    return f ? f->asString().trimmed() : QString();
  };
  r.nFile = text("nFile").toInt();
  r.codiceCliente = text("CODICE_CLIENTE").toInt();
  r.iddoc = text("IDDOC").toInt();
  r.idtipo = text("IDTIPO").toInt();
  r.titolo = text("TITOLO");
  r.guidDoc = text("GUID_DOC");
  r.signed_ = text("SIGNED");
  return r;
}

// Returns false without touching the database when the row is already signed, throws when the data
// file or a needed record is not there, and otherwise returns the signing call's result.
bool FirmaRiga(TRegistersContext& dm, const TSignRow& row) {
  if (row.signed_ == QLatin1String("1")) return false;
  // nFile counts from 1, as ReadEachFile writes it. A row without it has 0, giving -1, which the
  // next line refuses.
  const int idx = row.nFile - 1;
  if (idx < 0 || idx >= dm.DataFileCount()) throw lm::Error(QStringLiteral("File dati non disponibile"));
  dm.SetCurIdFile(idx);
  db::Database* file = dm.DataFile(idx);
  db::Transaction* tr = dm.DataFileTransaction(idx);
  // The datasets share the data file's own transaction, and nothing here commits it.
  const auto dataset = [&](const QString& select) {
    auto d = std::make_unique<ds::SqlDataSet>();
    d->setDatabase(file);
    d->setTransaction(tr);
    d->setSelectSQL(select);
    return d;
  };
  const QString missing = QStringLiteral("Documento ") + row.titolo + QLatin1Char(' ') + row.titolo +
                          QStringLiteral(" non trovato");
  // Type 10 lives in IMMAGINI and is finished in this branch; it has no document dataset, so the
  // last argument is null.
  if (row.idtipo == 10) {
    auto img = dataset(QStringLiteral("select * from  IMMAGINI\nwhere codice_cliente = :codice_cliente\nand autoid = :iddoc"));
    img->setModifySQL(QStringLiteral("update IMMAGINI set HASH = :HASH, SIGNED = :SIGNED where AUTOID = :OLD_AUTOID and "
                                     "CODICE_CLIENTE = :OLD_CODICE_CLIENTE"));
    return dm.Signature().dofirmafiledaIdDoc(row.iddoc, idx, row.codiceCliente, 10, img.get(), nullptr);
  }
  auto doc = dataset(QStringLiteral("select codice_cliente,iddoc,signed,link,hash,tipo,titolo,data from  DOCUMENTI "
                                    "where codice_cliente = :codice_cliente\nand iddoc = :iddoc"));
  doc->setModifySQL(QStringLiteral("update DOCUMENTI set HASH = :HASH, LINK = :LINK, SIGNED = :SIGNED where "
                                   "CODICE_CLIENTE = :OLD_CODICE_CLIENTE and IDDOC = :OLD_IDDOC"));
  doc->setParam(QStringLiteral("codice_cliente"), row.codiceCliente);
  doc->setParam(QStringLiteral("iddoc"), row.iddoc);
  // Opened before signing, so that a record deleted since the list was read stops the work here.
  doc->open();
  if (doc->isEmpty()) throw lm::Error(missing);
  std::unique_ptr<ds::SqlDataSet> invoice;
  // Types 1 and 5 also need their CONTAB row, found through the document's GUID in SCANDOC. For
  // other types invoice stays empty and a null pointer is passed on.
  if (row.idtipo == 1 || row.idtipo == 5) {
    invoice = dataset(QStringLiteral("select CODICE_CLIENTE, AUTOID, COGNOME, DATA, IMPORTO, \nIMPORTO_TASSE, IMPORTOIVA, "
                                     "IMPORTORA, NOME, NUMERO,SCANDOC \nfrom CONTAB\nwhere CODICE_CLIENTE = "
                                     ":CODICE_CLIENTE\nand SCANDOC = :SCANDOC"));
    invoice->setParam(QStringLiteral("CODICE_CLIENTE"), row.codiceCliente);
    invoice->setParam(QStringLiteral("SCANDOC"), row.guidDoc);
    invoice->open();
    if (invoice->isEmpty()) throw lm::Error(missing);
  }
  const bool ok = dm.Signature().dofirmafiledaIdDoc(row.iddoc, idx, row.codiceCliente, row.idtipo, invoice.get(), doc.get());
  if (invoice) invoice->close();
  doc->close();
  return ok;
}

}  // namespace registers
