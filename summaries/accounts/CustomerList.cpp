/*
 * Builds a year's list in memory from CONTAB and writes corrected codes back to the data files.
 * Load notes its criteria in loaded, then has CaricaClientiFile run one grouped query per file;
 * the rows gather in a vector and reach the table in one go, and the index set at the end sorts
 * them across files. The two writes go the other way, each as one committed statement. WritePIVA
 * filters by loaded and not by the current choices, so Load must have run before it.
 */
#include "CustomerList.h"

#include <stdexcept>

#include "FbDatabase.h"

using ds::FieldType;

TCustomerList::TCustomerList() {
  kbmMemCliFor.setObjectName(QStringLiteral("kbmMemCliFor"));
  AddFields(kbmMemCliFor, {{"ID", FieldType::Integer},         {"codice_cliente", FieldType::Integer},
                           {"nfile", FieldType::SmallInt},     {"Cognome", FieldType::String, 30},
                           {"Nome", FieldType::String, 30},    {"Indirizzo", FieldType::String, 40},
                           {"Citta", FieldType::String, 30},   {"CAP", FieldType::String, 5},
                           {"Provincia", FieldType::String, 2}, {"PIVA", FieldType::String, 16},
                           {"CodFisc", FieldType::String, 16}, {"Imponibile", FieldType::Currency},
                           {"importo_tasse", FieldType::Currency}, {"importoiva", FieldType::Currency},
                           {"Importo", FieldType::Currency}});
  kbmMemTot.setObjectName(QStringLiteral("kbmMemTot"));
  kbmMemTot.addField(QStringLiteral("Descrizione"), FieldType::String, 60);
  kbmMemTot.open();
}

// The same code filters the query and is kept in loaded.tipo: Clienti gives 1 for Fatture and 0
// for Pagamenti, Fornitori 7 and 8.
int TCustomerList::Tipo() const {
  if (kind == Clienti) return totals == Fatture ? 1 : 0;
  return totals == Fatture ? 7 : 8;
}

QString TCustomerList::Title() const {
  return (kind == Clienti ? QStringLiteral("Elenco clienti anno ") : QStringLiteral("Elenco fornitori anno ")) + anno;
}

bool TCustomerList::Load(const std::vector<db::Database*>& files, bool archive) {
  kbmMemTot.emptyTable();
  kbmMemTot.append();
  kbmMemTot.fieldByName(QStringLiteral("Descrizione")).setAsString(Title());
  kbmMemTot.post();
  // The index stays off while rows arrive. Each query orders its own file alone, so the index set
  // after the last file is what merges several files into one order by name.
  kbmMemCliFor.setIndexFieldNames(QString());
  kbmMemCliFor.emptyTable();
  ContRec = 0;
  // A year that is not a number becomes 0 here, which does no harm: CaricaClientiFile checks the
  // same text again and throws before it reads a row.
  loaded = {anno.trimmed().toInt(), Tipo(), intest};
  const bool ok = EachFile(files, archive, [this](int f, db::Database* d) { return CaricaClientiFile(f, d); });
  kbmMemCliFor.setIndexFieldNames(QStringLiteral("Cognome;Nome"));
  kbmMemCliFor.first();
  return ok;
}

// Criteria are checked inside InFile, so a wrong year or minimum is reported through onFileError
// like a read failure, once for each file tried.
bool TCustomerList::CaricaClientiFile(int file, db::Database* d) {
  std::vector<std::vector<QVariant>> rows;
  const bool ok = InFile(file, d, [&](db::Transaction* tr) {
    bool isYear = false, isMin = true;
    const int year = anno.trimmed().toInt(&isYear);
    if (!isYear) throw std::runtime_error(QStringLiteral("'%1' non è un anno valido").arg(anno).toStdString());
    Currency min;
    // A blank minimum leaves min at zero, which switches the test below off; isMin starts true so
    // that blank text passes the check.
    if (!minimo.trimmed().isEmpty()) min = Currency::fromString(minimo.trimmed(), &isMin);
    if (!isMin) throw std::runtime_error(QStringLiteral("'%1' non è un importo valido").arg(minimo).toStdString());
    db::Query q(d, tr);
    // Name, address and CF are all in the GROUP BY, so a customer whose CF differs between two
    // invoices gets two lines with separate sums. The loop below reads the columns by position,
    // from 0 for CF to 13 for escluso: a column added in the middle shifts those numbers.
    q.setSQL(QStringLiteral(
                 "SELECT CF, COGNOME, NOME, Indirizzo, Citta, Provincia, Cap, codice_cliente,SUM(IMPORTO) as Importo, "
                 "SUM(IMPORTO_TASSE) as Importo_Tasse, SUM(IMPORTOIVA) as ImportoIva, SUM(IMPORTORA) as ImportoRA,\n"
                 "(Select cf_bersani from anagrafica where anagrafica.codice_cliente = CONTAB.codice_cliente ) as codfisc,"
                 "(Select ESCLUSO_ELENCO from anagrafica where anagrafica.codice_cliente = CONTAB.codice_cliente ) as escluso\n"
                 "FROM CONTAB where (Extract(YEAR FROM DATA) = :Anno) and (Tipo=:Tipo)") +
             (intest.isEmpty() ? QString() : QStringLiteral(" and Intestazione = :INTEST")) +
             QStringLiteral("\nGROUP BY CF,COGNOME,NOME,Indirizzo,Citta,Provincia,Cap,codice_cliente\norder by COGNOME,NOME"));
    q.bind(QStringLiteral("Anno"), year);
    q.bind(QStringLiteral("Tipo"), Tipo());
    if (!intest.isEmpty()) q.bind(QStringLiteral("INTEST"), intest);
    q.execute();
    const int n = kbmMemCliFor.fieldCount();
    auto col = [this](const char* name) { return kbmMemCliFor.fieldByName(QString::fromLatin1(name)).index(); };
    const int cId = col("ID"), cCod = col("codice_cliente"), cFile = col("nfile"), cPiva = col("PIVA"),
              cCognome = col("Cognome"), cNome = col("Nome"), cInd = col("Indirizzo"), cCitta = col("Citta"),
              cProv = col("Provincia"), cCap = col("CAP"), cImp = col("Imponibile"), cTasse = col("importo_tasse"),
              cIva = col("importoiva"), cTot = col("Importo"), cCf = col("CodFisc");
    while (q.next() && !StopRow(file)) {
      if (q.value(13).asString().trimmed() == QLatin1String("1")) continue;
      const Currency imp = q.value(8).asCurrency();
      // The minimum is compared with the sum before tax and VAT: with a minimum of 100, a line of
      // 90 plus 19.80 VAT is left out although its total is 109.80.
      if (imp.isZero()) continue;
      if (!min.isZero() && imp < min) continue;
      const Currency tasse = q.value(9).asCurrency(), iva = q.value(10).asCurrency();
      std::vector<QVariant> v(n);
      v[cId] = ++ContRec;
      v[cCod] = q.value(7).asInteger();
      // Positions are stored from 1, and the archive's -1 becomes 0, the value by which the window
      // knows a row without a data file.
      v[cFile] = file + 1;
      v[cPiva] = q.value(0).asString().trimmed();
      v[cCognome] = q.value(1).asString().trimmed();
      v[cNome] = q.value(2).asString().trimmed();
      v[cInd] = q.value(3).asString().trimmed();
      v[cCitta] = q.value(4).asString().trimmed();
      v[cProv] = q.value(5).asString().trimmed();
      v[cCap] = q.value(6).asString().trimmed();
      v[cCf] = q.value(12).asString().trimmed();
      v[cImp] = QVariant::fromValue(imp);
      if (!tasse.isZero()) v[cTasse] = QVariant::fromValue(tasse);
      if (!iva.isZero()) v[cIva] = QVariant::fromValue(iva);
      v[cTot] = QVariant::fromValue(imp + tasse + iva);
      rows.push_back(std::move(v));
    }
    q.close();
  });
  // Runs even when InFile returned false, so the rows read before a failure or a stop are kept.
  kbmMemCliFor.appendRows(std::move(rows));
  return ok;
}

namespace {

// A code as typed: empty writes null.
void bindCode(db::Query& q, const QString& value) {
  if (value.isEmpty())
    q.bindNull(QStringLiteral("cff"));
  else
    q.bind(QStringLiteral("cff"), value);
}

// One statement on the row's file, committed; the connection closed after.
void writeOn(db::Database* d, const QString& sql, const std::function<void(db::Query&)>& bind) {
  WriteInFile(*d, [&](db::Transaction* tr) {
    db::Query q(d, tr);
    q.setSQL(sql);
    bind(q);
    q.execute();
  });
}

}  // namespace

// The tax code belongs to the customer's record, so neither year nor kind limits this update. The
// null check comes first, before a connection is touched.
void TCustomerList::WriteCodFisc(db::Database* file, int codiceCliente, const QString& value) {
  if (!file) throw std::runtime_error("Il Codice Fiscale non può essere variato dal file d'archivizione della contabilità");
  writeOn(file, QStringLiteral("update anagrafica set cf_bersani = :cff where codice_cliente = :codice_cliente"),
          [&](db::Query& q) {
            bindCode(q, value);
            q.bind(QStringLiteral("codice_cliente"), codiceCliente);
          });
}

void TCustomerList::WritePIVA(db::Database* file, int codiceCliente, const QString& oldValue, const QString& value) {
  if (!file) throw std::runtime_error("Il dato non può essere variato dal file d'archivizione della contabilità");
  // The list shows CF trimmed and a null as empty text, so the column is brought to the same form
  // before it is compared; a plain equality would miss rows whose cf is null.
  writeOn(file,
          QStringLiteral("update contab set cf = :cff where codice_cliente = :codice_cliente and "
                         "Extract(YEAR FROM DATA) = :Anno and Tipo = :Tipo and coalesce(trim(cf), '') = :VECCHIO") +
              (loaded.intest.isEmpty() ? QString() : QStringLiteral(" and Intestazione = :INTEST")),
          [&](db::Query& q) {
            bindCode(q, value);
            q.bind(QStringLiteral("codice_cliente"), codiceCliente);
            q.bind(QStringLiteral("Anno"), loaded.year);
            q.bind(QStringLiteral("Tipo"), loaded.tipo);
            q.bind(QStringLiteral("VECCHIO"), oldValue.trimmed());
            // Must follow the same test as the SQL text above, which has the INTEST parameter only
            // when a heading was chosen.
            if (!loaded.intest.isEmpty()) q.bind(QStringLiteral("INTEST"), loaded.intest);
          });
}
