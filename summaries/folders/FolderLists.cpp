/*
 * Reads patient folders out of several database files into in-memory tables for three lists, and
 * closes or deletes folders in those files. Load empties the table and sends each file through
 * ElaboraFile, which runs the list's query, finds its columns by name and lets the list's own
 * CaricaRighe fill or refuse each row. The unpaid and revenue lists also add up totals between
 * BeforeLoad and AfterLoad. Rows are plain vectors addressed through enums, so enum order, field
 * order and column lists must stay in step. CancellaCartelle stands apart from loading and handles
 * its own connections and commits.
 */
#include "FolderLists.h"

#include "FbDatabase.h"
#include "QsLocale.h"

using ds::FieldType;
using namespace folders;

namespace {

// Trims first and cuts afterwards, so leading blanks do not use up the width: two blanks and
// 201234 with width 5 give 20123. A width of 0 means no cut.
QVariant text(db::Query& q, int c, int width = 0) {
  QString s = q.value(c).asString().trimmed();
  if (width > 0 && s.size() > width) s.truncate(width);  // cut to the field's width
  return s;
}
// A null amount stays an empty variant, so the table can tell "no value" from zero.
QVariant money(db::Query& q, int c) {
  const db::Value v = q.value(c);
  return v.isNull() ? QVariant() : QVariant::fromValue(v.asCurrency());
}
// Null dates are passed on as empty variants too.
QVariant date(db::Query& q, int c) {
  const db::Value v = q.value(c);
  return v.isNull() ? QVariant() : QVariant(v.asDate());
}
// For sums and differences an empty amount counts as zero.
Currency cur(const QVariant& v) { return v.isNull() ? Currency() : v.value<Currency>(); }

// The patient columns of the unpaid and revenue lists, in the order of their tables.
enum P {
  // These are positions in the row vector and must follow the order in which addPatientFields adds
  // the fields. pContRec comes last at 32, so the two lists that use this enum set their row width
  // to 33.
  pCognome, pNome, pPreventivo, pMaturato, pAcconti, pSaldo, pData, pChiusa, pnFile, pApp, pIndirizzo, pCitta,
  pProvincia, pCap, pTelefono, pTelUfficio, pFax, pTelCell, pemail, pDisattiva, pDAcconto, pAltro, pCodice, pBadge,
  pInRichiamo, pTipo, pInviato_da, pConvenzionato, pSuffisso, pSms, pdeposito_data, pdeposito_importo, pContRec
};

// Only the name of the sixth field differs between the lists, Sospeso or Previsione; its position
// is pSaldo in both. tipoWidth must match the width later given to fillPatient.
void addPatientFields(ds::MemDataSet& t, const char* saldo, int tipoWidth) {
  const std::initializer_list<TFieldSpec> fields = {
      {"Cognome", FieldType::String, 30},    {"Nome", FieldType::String, 30},
      {"Preventivo", FieldType::Currency},   {"Maturato", FieldType::Currency},
      {"Acconti", FieldType::Currency},      {saldo, FieldType::Currency},
      {"Data", FieldType::Date},             {"Chiusa", FieldType::Date},
      {"nFile", FieldType::SmallInt},        {"App", FieldType::String, 100},
      {"Indirizzo", FieldType::String, 60},  {"Citta", FieldType::String, 30},
      {"Provincia", FieldType::String, 2},   {"Cap", FieldType::String, 5},
      {"Telefono", FieldType::String, 30},   {"TelUfficio", FieldType::String, 30},
      {"Fax", FieldType::String, 30},        {"TelCell", FieldType::String, 30},
      {"email", FieldType::String, 60},      {"Disattiva", FieldType::SmallInt},
      {"DAcconto", FieldType::Date},         {"Altro", FieldType::String, 60},
      {"Codice", FieldType::Integer},        {"Badge", FieldType::String, 20},
      {"InRichiamo", FieldType::SmallInt},   {"Tipo", FieldType::String, tipoWidth},
      {"Inviato_da", FieldType::String, 30}, {"Convenzionato", FieldType::String, 30},
      {"Suffisso", FieldType::String, 10},   {"Sms", FieldType::String, 1},
      {"deposito_data", FieldType::Date},    {"deposito_importo", FieldType::Currency},
      {"ContRec", FieldType::Integer}};
  for (const TFieldSpec& f : fields) t.addField(QString::fromLatin1(f.name), f.type, f.size);
}

// Statement columns shared by the unpaid and revenue lists (CARTEL_AN).
enum S {
  // Positions in src, in the same order as cartelAnColumns. sLast is the number of shared columns,
  // 24, and so also the position of the first extra column a list appends.
  sCOGNOME, sNOME, sCODICE_CLIENTE, sNUMERO_CARTELLA, sINDIRIZZO, sCITTA, sCAP, sPROVINCIA, sTELEFONO, sTELUFFICIO,
  sFAX, sTELCELL, sSMS, sBADGE, sINVIATO_DA, sCONVENZIONATO, sDEPOSITO_DATA, sDEPOSITO_IMPORTO, sDATA_APERTURA,
  sPREVTOTSCONT, sACCONTI, sCLIN_SCAD, sCUREMATURATE, sTIPO, sLast
};
QStringList cartelAnColumns() {
  // Adding or moving a name here needs the same change in the enum above, or values are read from
  // the wrong column.
  return {"COGNOME", "NOME", "CODICE_CLIENTE", "NUMERO_CARTELLA", "INDIRIZZO", "CITTA", "CAP", "PROVINCIA", "TELEFONO",
          "TELUFFICIO", "FAX", "TELCELL", "SMS", "BADGE", "INVIATO_DA", "CONVENZIONATO", "DEPOSITO_DATA",
          "DEPOSITO_IMPORTO", "DATA_APERTURA", "PREVTOTSCONT", "ACCONTI", "CLIN_SCAD", "CUREMATURATE", "TIPO"};
}

// The registry and folder columns both lists copy as they are.
void fillPatient(db::Query& q, const std::vector<int>& s, std::vector<QVariant>& v, int file, int tipoWidth) {
  // s translates an enum position into the column position in this query. Cells not set here, such
  // as pMaturato, pAcconti and pSaldo, are left to the caller; those nobody sets remain null. The
  // cut widths repeat the field sizes.
  v[pCognome] = text(q, s[sCOGNOME], 30);
  v[pNome] = text(q, s[sNOME], 30);
  v[pCodice] = q.value(s[sCODICE_CLIENTE]).asInteger();
  v[pIndirizzo] = text(q, s[sINDIRIZZO], 60);
  v[pCitta] = text(q, s[sCITTA], 30);
  v[pCap] = text(q, s[sCAP], 5);
  v[pProvincia] = text(q, s[sPROVINCIA], 2);
  v[pTelefono] = text(q, s[sTELEFONO], 30);
  v[pTelUfficio] = text(q, s[sTELUFFICIO], 30);
  v[pFax] = text(q, s[sFAX], 30);
  v[pTelCell] = text(q, s[sTELCELL], 30);
  v[pSms] = text(q, s[sSMS], 1);
  v[pBadge] = text(q, s[sBADGE], 20);
  v[pInviato_da] = text(q, s[sINVIATO_DA], 30);
  v[pConvenzionato] = text(q, s[sCONVENZIONATO], 30);
  v[pdeposito_data] = date(q, s[sDEPOSITO_DATA]);
  v[pdeposito_importo] = money(q, s[sDEPOSITO_IMPORTO]);
  v[pData] = date(q, s[sDATA_APERTURA]);
  // Files are numbered from 0 in the code and from 1 in the table, so file 0 is stored as 1.
  v[pnFile] = file + 1;
  v[pPreventivo] = money(q, s[sPREVTOTSCONT]);
  // A null type stays null and does not become an empty string.
  if (!q.value(s[sTIPO]).isNull()) v[pTipo] = text(q, s[sTIPO], tipoWidth);
}

// Takes each column name from the localized strings and falls back to the name at the same
// position when the text is blank, so fallback needs at least as many entries as numbers.
QStringList totalsOrDefault(const QList<int>& numbers, const QStringList& fallback) {
  QStringList names;
  for (int i = 0; i < numbers.size(); ++i) {
    const QString t = LoadLocalizedString(numbers[i]).trimmed();
    names << (t.isEmpty() ? fallback[i] : t);
  }
  return names;
}

// The totals table holds a single row, replaced as a whole. Names and values are paired by
// position, and whatever is left over in the longer of the two is ignored.
void writeTotals(ds::MemDataSet& t, const QStringList& names, const std::vector<Currency>& values) {
  t.emptyTable();
  t.append();
  for (int i = 0; i < names.size() && i < int(values.size()); ++i)
    t.fieldByName(names[i]).setAsCurrency(values[size_t(i)]);
  t.post();
}

// Rebuilds the table with one currency field per name. The empty row posted at the end gives it a
// record to show before the first load.
void makeTotalsTable(ds::MemDataSet& t, const QStringList& names) {
  t.close();
  t.clearFields();
  for (const QString& n : names) t.addField(n, FieldType::Currency);
  t.open();
  t.append();
  t.post();
}

}  // namespace

// ------------------------------------------------------------------ TFolderReading

TFolderReading::TFolderReading() { dxMemData1.setObjectName(QStringLiteral("dxMemData1")); }

// Call it after the stored fields have been added, because their positions are looked up here once
// and then used for every record. saldoField names the balance from which the deposit is taken.
void TFolderReading::AddCalcFields(const char* saldoField) {
  dxMemData1.addCalcField(QStringLiteral("TotIndirizzo"), FieldType::String, 100);
  dxMemData1.addCalcField(QStringLiteral("SaldoDetrDep"), FieldType::Currency);
  const int ind = dxMemData1.fieldByName(QStringLiteral("Indirizzo")).index();
  const int cit = dxMemData1.fieldByName(QStringLiteral("Citta")).index();
  const int tel = dxMemData1.fieldByName(QStringLiteral("Telefono")).index();
  const int uff = dxMemData1.fieldByName(QStringLiteral("TelUfficio")).index();
  const int cel = dxMemData1.fieldByName(QStringLiteral("TelCell")).index();
  const int sal = dxMemData1.fieldByName(QString::fromLatin1(saldoField)).index();
  const int dep = dxMemData1.fieldByName(QStringLiteral("deposito_importo")).index();
  dxMemData1.onCalcFields = [=](ds::DataSet& d) {
    // The joined address is cut to 100 characters, the size of the calculated field.
    d.fieldByName(QStringLiteral("TotIndirizzo"))
        .setAsString(TotIndirizzo(d.field(ind).asString(), d.field(cit).asString(), d.field(tel).asString(),
                                  d.field(uff).asString(), d.field(cel).asString())
                         .left(100));
    // A missing deposit is passed on as an empty variant and not as zero. When the result is empty
    // the field is not set.
    const QVariant net = SaldoDetrDep(d.field(sal).asCurrency(), d.field(dep).isNull() ? QVariant() : QVariant::fromValue(d.field(dep).asCurrency()));
    if (!net.isNull()) d.fieldByName(QStringLiteral("SaldoDetrDep")).setAsCurrency(net.value<Currency>());
  };
}

// The sort index is taken off while rows are appended and put back at the end, so the table is
// ordered once. ContRec restarts for the whole load, not for each file. AfterLoad also runs when
// ok is false, which lets the totals match the rows that were kept.
bool TFolderReading::Load(const std::vector<db::Database*>& files) {
  dxMemData1.setIndexFieldNames(QString());
  dxMemData1.emptyTable();
  ContRec = 0;
  BeforeLoad();
  const bool ok = EachFile(files, false, [this](int f, db::Database* d) { return ElaboraFile(f, d); });
  AfterLoad();
  dxMemData1.setIndexFieldNames(QStringLiteral("Cognome;Nome"));
  dxMemData1.first();
  return ok;
}

// Asks the stored procedure for one folder's balance. If it gives no row the result is a default
// Currency. Closing the cursor lets the same statement run again for the next folder.
Currency TFolderReading::SaldoDaScadenze(db::Query& proc, int codice, int cartella) {
  proc.bind(QStringLiteral("CUST_NO"), codice);
  proc.bind(QStringLiteral("CART_NO"), cartella);
  proc.execute();
  Currency r;
  if (proc.next()) r = proc.value(0).asCurrency();
  proc.close();
  return r;
}

// Rows gather in a local vector and reach the table in one go after the file has been read.
bool TFolderReading::ElaboraFile(int file, db::Database* d) {
  std::vector<std::vector<QVariant>> rows;
  const TFolderQuery fq = Query();
  const bool ok = InFile(file, d, [&](db::Transaction* tr) {
    db::Query q(d, tr);
    q.setSQL(fq.sql);
    for (auto it = fq.params.begin(); it != fq.params.end(); ++it) q.bind(it.key(), it.value());
    q.execute();
    // Columns are found by name, so the select may list them in any order. A missing one stops the
    // file with an exception before any row is read, instead of giving wrong values later. The
    // positions are worked out anew for each file.
    const QStringList cols = SourceColumns();
    src.assign(size_t(cols.size()), -1);
    for (int i = 0; i < cols.size(); ++i) {
      src[size_t(i)] = q.columnIndex(cols[i]);
      if (src[size_t(i)] < 0) throw std::runtime_error(("colonna mancante: " + cols[i]).toStdString());
    }
    // One statement per file serves all its folders, in the same transaction as the main query;
    // CaricaRighe runs it only for folders whose CLIN_SCAD is 1.
    db::Query proc(d, tr);
    proc.setSQL(QStringLiteral("select TOT_SALDO from SALDO_DA_SCADENZE(:CUST_NO, :CART_NO)"));
    while (q.next() && !StopRow(file)) {
      // Each row starts with every cell null, so CaricaRighe has to set only what it knows.
      std::vector<QVariant> v(static_cast<size_t>(width));
      // A refused row is dropped before the counter moves, so the numbers have no gaps: if the
      // second of three rows is refused, the other two get 1 and 2. A negative cContRec means the
      // list has no counter.
      if (!CaricaRighe(file, q, proc, v)) continue;
      if (cContRec >= 0) v[size_t(cContRec)] = ++ContRec;
      rows.push_back(std::move(v));
    }
    q.close();
  });
  // what the file gave before a failure stays
  dxMemData1.appendRows(std::move(rows));
  return ok;
}

// ------------------------------------------------------------------ unpaid balances

TUnpaidBalances::TUnpaidBalances() {
  // The order matters: stored fields first, then the calculated ones that look them up, then open.
  addPatientFields(dxMemData1, "Sospeso", 40);
  AddCalcFields("Sospeso");
  dxMemData1.open();
  cContRec = pContRec;
  width = pContRec + 1;
  dxMemData2.setObjectName(QStringLiteral("dxMemData2"));
  // The four names stand in the same order as the four totals that AfterLoad writes.
  makeTotalsTable(dxMemData2, totalsOrDefault({52188, 52189, 52190, 52192}, {"Preventivo", "Maturato", "Acconti", "Sospeso"}));
}

// The extra names follow the shared ones, and CaricaRighe counts on exactly this order.
QStringList TUnpaidBalances::SourceColumns() const {
  return cartelAnColumns() << "ALTRO" << "DATA_CHIUSURA" << "DISATTIVA" << "IN_RICHIAMO" << "SALDOPARZIALE" << "DATA_ACCONTO";
}

void TUnpaidBalances::BeforeLoad() { totPreventivo = totMaturato = totAcconti = totSospeso = Currency(); }

void TUnpaidBalances::AfterLoad() {
  // The names are read back from the table itself, so values go by position whatever language the
  // columns are in.
  writeTotals(dxMemData2, dxMemData2.fieldNames(), {totPreventivo, totMaturato, totAcconti, totSospeso});
}

bool TUnpaidBalances::CaricaRighe(int file, db::Query& q, db::Query& proc, std::vector<QVariant>& v) {
  // Positions of the extra columns, counted on from sLast: ALTRO is 24 and DATA_ACCONTO 29.
  const int sALTRO = sLast, sDATA_CHIUSURA = sLast + 1, sDISATTIVA = sLast + 2, sIN_RICHIAMO = sLast + 3,
            sSALDOPARZIALE = sLast + 4, sDATA_ACCONTO = sLast + 5;
  const QString clinScad = q.value(src[sCLIN_SCAD]).asString().trimmed();
  const Currency saldoParziale = q.value(src[size_t(sSALDOPARZIALE)]).asCurrency();
  // This first test uses only columns already fetched, so a refused row costs no call to the
  // stored procedure.
  if (SkipUnpaidRow(filter.saldo, saldoParziale, clinScad)) return false;
  // For these folders the procedure's balance stands for both the matured amount and the open
  // balance, and SALDOPARZIALE is not shown. As the balance is known only now, it has a test of
  // its own against the filter.
  if (clinScad == QLatin1String("1")) {
    const Currency tot = SaldoDaScadenze(proc, q.value(src[sCODICE_CLIENTE]).asInteger(), q.value(src[sNUMERO_CARTELLA]).asInteger());
    if (DropDueDateBalance(filter.saldo, tot)) return false;
    v[pMaturato] = v[pSaldo] = QVariant::fromValue(tot);
  } else {
    v[pMaturato] = money(q, src[sCUREMATURATE]);
    v[pSaldo] = money(q, src[size_t(sSALDOPARZIALE)]);
  }
  fillPatient(q, src, v, file, 40);
  v[pAltro] = text(q, src[size_t(sALTRO)], 60);
  v[pChiusa] = date(q, src[size_t(sDATA_CHIUSURA)]);
  v[pDisattiva] = q.value(src[size_t(sDISATTIVA)]).asInteger();
  v[pInRichiamo] = q.value(src[size_t(sIN_RICHIAMO)]).asInteger();
  v[pAcconti] = money(q, src[sACCONTI]);
  v[pDAcconto] = date(q, src[size_t(sDATA_ACCONTO)]);
  // The sums come last, after both tests and after fillPatient has set pPreventivo, so they cover
  // just the rows that enter the table.
  totPreventivo += cur(v[pPreventivo]);
  totMaturato += cur(v[pMaturato]);
  totAcconti += cur(v[pAcconti]);
  totSospeso += cur(v[pSaldo]);
  return true;
}

// The patient is taken from the current record of the table, so the caller must pass the database
// that record came from. Only the database is written; the Altro cell in memory keeps its old
// text.
void TUnpaidBalances::WriteNote(db::Database& file, const QString& note) {
  const int codice = dxMemData1.fieldByName(QStringLiteral("Codice")).asInteger();
  WriteInFile(file, [&](db::Transaction* tr) {
    db::Query q(&file, tr);
    q.setSQL(QStringLiteral("Update Anagrafica set altro = :ALTRO where codice_cliente = :CODICE"));
    q.bind(QStringLiteral("ALTRO"), note);
    q.bind(QStringLiteral("CODICE"), codice);
    q.execute();
  });
}

// ------------------------------------------------------------------ expected revenue

TExpectedRevenue::TExpectedRevenue() {
  // Same layout as the unpaid list, with the balance named Previsione and a narrower Tipo of 20
  // characters, which CaricaRighe repeats in its call to fillPatient.
  addPatientFields(dxMemData1, "Previsione", 20);
  AddCalcFields("Previsione");
  dxMemData1.open();
  cContRec = pContRec;
  width = pContRec + 1;
  dxMemData2.setObjectName(QStringLiteral("dxMemData2"));
  MakeTotals(totalsOrDefault({52188, 52189, 52190, 52191}, {"Preventivo", "Maturato", "Acconti", "Previsione"}));
}

// The names are kept because AfterLoad finds the fields through them; building the table by
// another route would leave the two out of step.
void TExpectedRevenue::MakeTotals(const QStringList& names) {
  totalNames = names;
  makeTotalsTable(dxMemData2, names);
}

QStringList TExpectedRevenue::SourceColumns() const { return cartelAnColumns(); }

void TExpectedRevenue::BeforeLoad() { totPreventivo = totMaturato = totAcconti = totPrevisione = Currency(); }

void TExpectedRevenue::AfterLoad() { writeTotals(dxMemData2, totalNames, {totPreventivo, totMaturato, totAcconti, totPrevisione}); }

// Refuses no row: whatever the query returns is listed and summed.
bool TExpectedRevenue::CaricaRighe(int file, db::Query& q, db::Query& proc, std::vector<QVariant>& v) {
  fillPatient(q, src, v, file, 20);
  // With CLIN_SCAD at 1 the matured amount comes from the due dates, otherwise from CUREMATURATE.
  // The expected balance below does not depend on this choice.
  if (q.value(src[sCLIN_SCAD]).asString().trimmed() == QLatin1String("1"))
    v[pMaturato] = QVariant::fromValue(
        SaldoDaScadenze(proc, q.value(src[sCODICE_CLIENTE]).asInteger(), q.value(src[sNUMERO_CARTELLA]).asInteger()));
  else
    v[pMaturato] = money(q, src[sCUREMATURATE]);
  // Set before the balance, which reads it back: an estimate of 1000 with 300 paid leaves 700.
  v[pAcconti] = money(q, src[sACCONTI]);
  // a null deposit counts as 0
  v[pSaldo] = QVariant::fromValue(cur(v[pPreventivo]) - cur(v[pAcconti]));
  totPreventivo += cur(v[pPreventivo]);
  totMaturato += cur(v[pMaturato]);
  totAcconti += cur(v[pAcconti]);
  totPrevisione += cur(v[pSaldo]);
  return true;
}

// ------------------------------------------------------------------ folder list

namespace {

enum F {
  // Row positions for the folder list, in the order of the fields added in the constructor. The
  // order differs from the enum of the other two lists, so the two sets cannot be mixed.
  // fFatturato must stay last, since the row width is taken from it.
  fCognome, fNome, fPreventivo, fMaturato, fAcconti, fPrevisione, fData, fnFile, fApp, fIndirizzo, fCitta, fProvincia,
  fCap, fTelefono, fTelUfficio, fFax, femail, fTelCell, fChiusa, fDisattiva, fDAcconto, fAltro, fCodice, fBadge,
  fInRichiamo, fTipo, fInviato_da, fConvenzionato, fStato_Cartella, fDottore, fImp_Escluse, fImp_nonAccettate, fsms,
  fdeposito_data, fdeposito_importo, fListino, fScontoTotale, fTAG, fCONTROLLO_GEST, fCartella, fFatturato
};

enum E {
  // Positions in src, in the order of the names returned by TFolderList::SourceColumns.
  eCOGNOME, eNOME, eCODICE_CLIENTE, eINDIRIZZO, eCITTA, eCAP, ePROVINCIA, eTELEFONO, eTELUFFICIO, eFAX, eTELCELL, eSMS,
  eEMAIL, eBADGE, eDATA_APERTURA, eDEPOSITO_DATA, eDEPOSITO_IMPORTO, eFATTURATO, ePREVTOTSCONT, ePREVENTIVO, eTIPO,
  eINVIATO_DA, eCONVENZIONATO, eCLIN_SCAD, eCUREMATURATE, eACCONTI, eNUMERO_CARTELLA, eDISATTIVA, eDATA_ACCONTO,
  eDOTTORE, eIMP_ESCLUSE, eIMP_NONACCETTATE, eTAG, eCONTROLLO_GEST, eDATA_CHIUSURA
};

}  // namespace

TFolderList::TFolderList() {
  const std::initializer_list<TFieldSpec> fields = {
      {"Cognome", FieldType::String, 30},      {"Nome", FieldType::String, 30},
      {"Preventivo", FieldType::Currency},     {"Maturato", FieldType::Currency},
      {"Acconti", FieldType::Currency},        {"Previsione", FieldType::Currency},
      {"Data", FieldType::Date},               {"nFile", FieldType::SmallInt},
      {"App", FieldType::String, 100},         {"Indirizzo", FieldType::String, 60},
      {"Citta", FieldType::String, 30},        {"Provincia", FieldType::String, 2},
      {"Cap", FieldType::String, 5},           {"Telefono", FieldType::String, 30},
      {"TelUfficio", FieldType::String, 30},   {"Fax", FieldType::String, 30},
      {"email", FieldType::String, 60},        {"TelCell", FieldType::String, 30},
      {"Chiusa", FieldType::Date},             {"Disattiva", FieldType::SmallInt},
      {"DAcconto", FieldType::Date},           {"Altro", FieldType::String, 60},
      {"Codice", FieldType::Integer},          {"Badge", FieldType::String, 20},
      {"InRichiamo", FieldType::SmallInt},     {"Tipo", FieldType::String, 20},
      {"Inviato_da", FieldType::String, 30},   {"Convenzionato", FieldType::String, 30},
      {"Stato_Cartella", FieldType::String, 20}, {"Dottore", FieldType::String, 2},
      {"Imp_Escluse", FieldType::Currency},    {"Imp_nonAccettate", FieldType::Currency},
      {"sms", FieldType::String, 1},           {"deposito_data", FieldType::Date},
      {"deposito_importo", FieldType::Currency}, {"Listino", FieldType::Currency},
      {"ScontoTotale", FieldType::Currency},   {"TAG", FieldType::String, 40},
      {"CONTROLLO_GEST", FieldType::String, 2}, {"Cartella", FieldType::Integer},
      {"Fatturato", FieldType::Currency}};
  for (const TFieldSpec& f : fields) dxMemData1.addField(QString::fromLatin1(f.name), f.type, f.size);
  AddCalcFields("Previsione");
  dxMemData1.addCalcField(QStringLiteral("LKCONTROLLO_GEST"), FieldType::String, 40);
  // AddCalcFields has already installed a handler. It is copied here and called from the new one;
  // otherwise TotIndirizzo and SaldoDetrDep would stay blank.
  auto base = dxMemData1.onCalcFields;
  const int cg = fCONTROLLO_GEST;
  // The handler keeps a pointer to this object for its map of descriptions, so the list must stay
  // at the same address while the table is in use.
  dxMemData1.onCalcFields = [this, base, cg](ds::DataSet& d) {
    base(d);
    // The description is looked up when the record is calculated, so the map may be filled after
    // construction. A code not in the map gives an empty text.
    const QString code = d.field(cg).asString();
    if (!code.isEmpty()) d.fieldByName(QStringLiteral("LKCONTROLLO_GEST")).setAsString(controlloGestione.value(code).left(40));
  };
  dxMemData1.open();
  // the list has no row counter of its own
  cContRec = -1;
  // fFatturato is 40, so a row has 41 cells; calculated fields have no cell in it.
  width = fFatturato + 1;
}

QStringList TFolderList::SourceColumns() const {
  return {"COGNOME", "NOME", "CODICE_CLIENTE", "INDIRIZZO", "CITTA", "CAP", "PROVINCIA", "TELEFONO", "TELUFFICIO", "FAX",
          "TELCELL", "SMS", "EMAIL", "BADGE", "DATA_APERTURA", "DEPOSITO_DATA", "DEPOSITO_IMPORTO", "FATTURATO",
          "PREVTOTSCONT", "PREVENTIVO", "TIPO", "INVIATO_DA", "CONVENZIONATO", "CLIN_SCAD", "CUREMATURATE", "ACCONTI",
          "NUMERO_CARTELLA", "DISATTIVA", "DATA_ACCONTO", "DOTTORE", "IMP_ESCLUSE", "IMP_NONACCETTATE", "TAG",
          "CONTROLLO_GEST", "DATA_CHIUSURA"};
}

// Fills one row of the folder list. The minimums are the only ground for refusing a row here; the
// other filters are not tested in this method.
bool TFolderList::CaricaRighe(int file, db::Query& q, db::Query& proc, std::vector<QVariant>& v) {
  const auto& s = src;
  const Currency prevTotScont = q.value(s[ePREVTOTSCONT]).asCurrency();
  const Currency acconti = q.value(s[eACCONTI]).asCurrency();
  // Tested before anything else, so a refused folder causes neither copying nor a call to the
  // stored procedure.
  if (BelowMinimums(PrevMin, PagMin, prevTotScont, acconti)) return false;
  v[fCognome] = text(q, s[eCOGNOME], 30);
  v[fNome] = text(q, s[eNOME], 30);
  const int codice = q.value(s[eCODICE_CLIENTE]).asInteger();
  const int cartella = q.value(s[eNUMERO_CARTELLA]).asInteger();
  v[fCodice] = codice;
  v[fCartella] = cartella;
  v[fIndirizzo] = text(q, s[eINDIRIZZO], 60);
  v[fCitta] = text(q, s[eCITTA], 30);
  v[fCap] = text(q, s[eCAP], 5);
  v[fProvincia] = text(q, s[ePROVINCIA], 2);
  v[fTelefono] = text(q, s[eTELEFONO], 30);
  v[fTelUfficio] = text(q, s[eTELUFFICIO], 30);
  v[fFax] = text(q, s[eFAX], 30);
  v[fTelCell] = text(q, s[eTELCELL], 30);
  v[fsms] = text(q, s[eSMS], 1);
  v[femail] = text(q, s[eEMAIL], 60);
  v[fBadge] = text(q, s[eBADGE], 20);
  v[fTAG] = text(q, s[eTAG], 40);
  v[fData] = date(q, s[eDATA_APERTURA]);
  v[fDAcconto] = date(q, s[eDATA_ACCONTO]);
  v[fChiusa] = date(q, s[eDATA_CHIUSURA]);
  // A null code stays null, and the description field is then left unset.
  if (!q.value(s[eCONTROLLO_GEST]).isNull()) v[fCONTROLLO_GEST] = text(q, s[eCONTROLLO_GEST], 2);
  v[fnFile] = file + 1;
  v[fPreventivo] = money(q, s[ePREVTOTSCONT]);
  if (!q.value(s[eTIPO]).isNull()) v[fTipo] = text(q, s[eTIPO], 20);
  v[fInviato_da] = text(q, s[eINVIATO_DA], 30);
  v[fConvenzionato] = text(q, s[eCONVENZIONATO], 30);
  // The procedure runs only when CLIN_SCAD is 1; other folders show CUREMATURATE, with a null kept
  // as null.
  v[fMaturato] = q.value(s[eCLIN_SCAD]).asString().trimmed() == QLatin1String("1")
                     ? QVariant::fromValue(SaldoDaScadenze(proc, codice, cartella))
                     : money(q, s[eCUREMATURATE]);
  v[fFatturato] = money(q, s[eFATTURATO]);
  v[fAcconti] = money(q, s[eACCONTI]);
  // The balance is the discounted estimate less the payments, whatever the matured amount: 1200
  // with 500 paid gives 700.
  v[fPrevisione] = QVariant::fromValue(prevTotScont - acconti);
  const Currency escl = q.value(s[eIMP_ESCLUSE]).asCurrency(), nonAcc = q.value(s[eIMP_NONACCETTATE]).asCurrency();
  // Zero amounts are left null, so the two columns show a value only where there is one.
  if (escl != Currency()) v[fImp_Escluse] = QVariant::fromValue(escl);
  if (nonAcc != Currency()) v[fImp_nonAccettate] = QVariant::fromValue(nonAcc);
  v[fDottore] = text(q, s[eDOTTORE], 2);
  // The state code is turned into its label here; a code without a label leaves the cell null.
  const QString stato = StatoCartella(q.value(s[eDISATTIVA]).asString());
  if (!stato.isEmpty()) v[fStato_Cartella] = stato;
  v[fdeposito_data] = date(q, s[eDEPOSITO_DATA]);
  v[fdeposito_importo] = money(q, s[eDEPOSITO_IMPORTO]);
  const Currency listino = q.value(s[ePREVENTIVO]).asCurrency();
  v[fListino] = money(q, s[ePREVENTIVO]);
  // The total discount is the list price less the discounted estimate: 1500 against 1200 gives
  // 300. It is negative if the estimate is the higher one.
  v[fScontoTotale] = QVariant::fromValue(listino - prevTotScont);
  return true;
}

// Works through the keys in order and returns a line for each folder it would not delete.
// Neighbouring keys of the same file share one connection and its prepared statements; keys that
// alternate between files give the same result but reopen the file each time. The day in today is
// used only when closing.
QStringList TFolderList::CancellaCartelle(bool del, const std::vector<TFolderKey>& keys,
                                          const std::function<db::Database*(int)>& fileOf, const QDate& today) {
  QStringList kept;
  // Both statements outlive the loop passes and are pointed at a new database on each change of
  // file. Inside this method money is a statement and hides the helper function of that name.
  db::Query st, money;
  db::Database* current = nullptr;
  int currentFile = -1;
  // Ends the work on the open file, if there is one, with a commit or a rollback. It clears
  // current, so a second call does nothing.
  auto closeCurrent = [&](bool commit) {
    if (!current) return;
    st.setSQL(QString());  // the statements let go before their connection closes
    money.setSQL(QString());
    db::Transaction* tr = current->defaultTransaction();
    if (tr->inTransaction()) commit ? tr->commit() : tr->rollback();
    try {
      // An error on closing is swallowed: the transaction has already ended, and on the failure
      // path it would replace the exception being reported.
      current->close();
    } catch (const std::exception&) {
    }
    current = nullptr;
  };
  try {
    for (const TFolderKey& k : keys) {
      if (k.file != currentFile) {
        // The previous file is finished before the next is opened, so at most one is in use at a
        // time.
        closeCurrent(true);
        db::Database* d = fileOf(k.file);
        // Messages count files from 1, so key file 2 is reported as 3. current is still null here,
        // and the catch block finds nothing to roll back.
        if (!d) throw std::runtime_error(QStringLiteral("Il file %1 non è disponibile").arg(k.file + 1).toStdString());
        currentFile = k.file;
        current = d;
        if (!d->connected()) d->open();
        st.setDatabase(d);
        st.setTransaction(d->defaultTransaction());
        // Firebird prepares a statement within a transaction, so it has to be started before the
        // prepare calls below.
        d->defaultTransaction()->startIfNeeded();
        st.setSQL(del ? DeleteFolderSQL() : CloseFolderSQL());
        st.prepare();
        if (del) {
          money.setDatabase(d);
          money.setTransaction(d->defaultTransaction());
          // "is distinct from" also counts entries whose TIPO is null, which a plain "<>" would
          // leave out; such entries therefore keep the folder from being deleted.
          money.setSQL(QStringLiteral("select count(*) from CONTAB where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N "
                                      "and TIPO is distinct from 2"));
          money.prepare();
        }
      }
      if (del) {
        money.bind(QStringLiteral("C"), k.codice);
        money.bind(QStringLiteral("N"), k.cartella);
        money.execute();
        // A count returns one row even when nothing matches, so the value decides: 0 lets the
        // deletion go on, 1 or more keeps the folder.
        const bool hasMoney = money.next() && money.value(0).asInteger() > 0;
        // The cursor is closed on both paths, ready for the next folder's values.
        money.close();
        if (hasMoney) {
          // The folder is noted and skipped, and the loop goes on with the remaining keys.
          kept << QStringLiteral("file %1: paziente %2, cartella %3").arg(k.file + 1).arg(k.codice).arg(k.cartella);
          continue;
        }
      }
      st.bind(QStringLiteral("codice_cliente"), k.codice);
      st.bind(QStringLiteral("Numero_Cartella"), k.cartella);
      // Only the closing statement is given a date.
      if (!del) st.bind(QStringLiteral("data_chiusura"), today);
      // The commit that follows retains the transaction, so the prepared statements serve the next
      // key without being set up again. A later failure can then undo no more than the folder in
      // progress.
      st.execute();
      // each folder on its own: other workstations see them one by one
      current->defaultTransaction()->commitRetaining();
    }
    closeCurrent(true);
  } catch (...) {
    // Rolls back what was not yet committed and passes the exception on. Folders done earlier stay
    // changed, and the caller does not get the list of those kept back.
    closeCurrent(false);
    throw;
  }
  return kept;
}
