/*
 * Holds health-expense records in a memory dataset: loads them from a database's invoices, sorts
 * them into lists by their state and turns the current one into a JSON request. LoadInvoices runs
 * the statement that InvoiceQuery builds and passes each dated row to BuildRecord, which fills,
 * drops or marks a record and keeps the counters. The period, the choice and the settings must be
 * in place before loading, since both the statement and the new records read them. What the
 * dataset shows depends on m_list and m_admitAll through its filter, and ListOf alone decides
 * which list a record is in.
 */
#include "SistemaTSRecords.h"

#include "Currency.h"
#include "FbDatabase.h"
#include "FiscalCode.h"
#include "HealthExpenseText.h"
#include "WebClientUtils.h"

namespace {

using ds::FieldType;

QString K(const char* key) { return QString::fromLatin1(key); }

// The record's fields, in declared order.
void defineFields(ds::MemDataSet& t) {
  // One row for each field; the size is given for the text fields and is 0 for the others.
  struct F {
    const char* name;
    FieldType type;
    int size;
  };
  static const F fields[] = {
      {"ContRec", FieldType::Integer, 0},          {"Data", FieldType::Date, 0},
      {"Numero", FieldType::Integer, 0},           {"Importo", FieldType::Currency, 0},
      {"Cognome", FieldType::String, 30},          {"Nome", FieldType::String, 30},
      {"nFile", FieldType::SmallInt, 0},           {"ID", FieldType::Integer, 0},
      {"Codice", FieldType::Integer, 0},           {"Cartella", FieldType::SmallInt, 0},
      {"Badge", FieldType::String, 15},            {"Pagata", FieldType::Boolean, 0},
      {"dataPagamento", FieldType::Date, 0},       {"flagOperazione", FieldType::String, 1},
      {"numDocumento", FieldType::String, 30},     {"dispositivo", FieldType::Integer, 0},
      {"CFProprietario", FieldType::String, 16},   {"flagPagamentoAnticipato", FieldType::Boolean, 0},
      {"Piva", FieldType::String, 11},             {"CFCittadino", FieldType::String, 16},
      {"tipoSpesa", FieldType::String, 2},         {"RimborsoDataDoc", FieldType::Date, 0},
      {"RimborsoNumDoc", FieldType::String, 30},   {"codiceregione", FieldType::String, 20},
      {"codiceasl", FieldType::String, 20},        {"codicessa", FieldType::String, 20},
      {"inviato", FieldType::Boolean, 0},          {"errore", FieldType::Boolean, 0},
      {"log", FieldType::String, 100},             {"id_invio", FieldType::Integer, 0},
      {"aggiornadb", FieldType::Boolean, 0},       {"errorecf", FieldType::Boolean, 0},
      {"convenzione", FieldType::String, 30},      {"importoconv", FieldType::Currency, 0},
      {"importo_fat", FieldType::Currency, 0},     {"TS_PROTINVIO", FieldType::String, 50},
      {"descrizione_risposta_ts", FieldType::String, 100},
      {"codice_risposta_ts", FieldType::String, 5}, {"tipo_risposta_ts", FieldType::String, 5},
      {"esito_chiamata_ts", FieldType::String, 5}, {"data_di_nascita", FieldType::Date, 0},
      {"sesso", FieldType::String, 1},             {"NATO_A", FieldType::String, 60},
      {"parentela", FieldType::String, 30},        {"Intestazione", FieldType::String, 2},
      {"escluso", FieldType::Boolean, 0},          {"importoiva", FieldType::Currency, 0},
      {"Importo_Tasse", FieldType::Currency, 0},
  };
  for (const F& f : fields) t.addField(QString::fromLatin1(f.name), f.type, f.size);
}

QString dateText(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// Both ends belong to the period.
bool inPeriod(const QDate& d, const QDate& from, const QDate& to) { return d >= from && d <= to; }

}  // namespace

QString FormatDocumentNumber(const QString& number, const QString& suffix) { return JoinDocumentNumber(number, suffix); }

// The fields come first, since the sort order names one of them. The filter is switched on last,
// when the handler it calls is in place and the dataset is open.
TSistemaTSRecords::TSistemaTSRecords() {
  dxMemData1.setName(QStringLiteral("dxMemData1"));
  defineFields(dxMemData1);
  dxMemData1.setIndexFieldNames(QStringLiteral("Numero"));
  dxMemData1.onNewRecord = [this](ds::DataSet& d) { newRecord(d); };
  // The highest ContRec grows only with a post, so a cancelled record uses up no number: after 7,
  // an append gets 8, and if it is cancelled the next one gets 8 again.
  dxMemData1.afterPost = [this](ds::DataSet&) { m_maxContRec = std::max(m_maxContRec, field("ContRec").asInteger()); };
  dxMemData1.onFilterRecord = [this](ds::DataSet& d) { return m_admitAll || ListOf(d) == int(m_list); };
  dxMemData1.open();
  dxMemData1.setFiltered(true);
}

// Gives a usable object in each of its returns: an empty one when nothing is stored or when the
// decrypted text yields no object.
json::Object TSistemaTSRecords::ReadSettings(const QByteArray& stored) {
  if (stored.isEmpty()) return json::Object::New();
  const json::Object o = json::parseObject(DecryptString(QString::fromLatin1(stored)));
  return o ? o : json::Object::New();
}

// Looks a field up by name once and keeps the pointer, as loading asks for dozens of fields on
// each row. This relies on the fields being defined once, in the constructor.
ds::Field& TSistemaTSRecords::field(const char* name) {
  ds::Field*& f = m_fields[name];
  if (!f) f = &dxMemData1.fieldByName(QString::fromLatin1(name));
  return *f;
}

// Remembers the position of each column for one query at a time. The query is recognised by its
// address only, so the memory must be cleared when a new statement may reuse that address, as
// LoadInvoices does.
int TSistemaTSRecords::column(const db::Query& q, const char* name) {
  if (m_columnsOf != &q) {
    m_columns.clear();
    m_columnsOf = &q;
  }
  const auto it = m_columns.find(name);
  if (it != m_columns.end()) return it->second;
  const int i = q.columnIndex(QString::fromLatin1(name));
  if (i < 0) q.value(QString::fromLatin1(name));  // throws, naming the column
  m_columns.emplace(name, i);
  return i;
}

// Starting values of each appended record, typed by hand or loaded. BuildRecord relies on them:
// what a row does not set, such as the operation "I" or the expense type, stays as given here.
void TSistemaTSRecords::newRecord(ds::DataSet&) {
  auto f = [this](const char* n) -> ds::Field& { return field(n); };
  f("ContRec").setAsInteger(m_maxContRec + 1);
  // -1 marks a record with no patient or invoice behind it; BuildRecord replaces both values with
  // those of the row.
  f("Codice").setAsInteger(-1);
  f("ID").setAsInteger(-1);
  f("nFile").setAsInteger(0);
  for (const char* b : {"errore", "escluso", "aggiornadb", "inviato", "flagPagamentoAnticipato", "errorecf"})
    f(b).setAsBoolean(false);
  f("Piva").setAsString(objSistemaTS.S(K("piva")));
  // Type 1 identifies the sender by region, ASL and structure codes, the others by the owner's
  // fiscal code; the fields of the other kind stay empty.
  if (objSistemaTS.I(K("tipo")) == 1) {
    f("codiceregione").setAsString(objSistemaTS.S(K("codiceregione")));
    f("codiceasl").setAsString(objSistemaTS.S(K("codiceasl")));
    f("codicessa").setAsString(objSistemaTS.S(K("codicessa")));
  } else {
    f("CFProprietario").setAsString(objSistemaTS.S(K("cf")));
  }
  f("flagOperazione").setAsString(QStringLiteral("I"));
  // The setting may carry a caption after the code: "TK Ticket" gives "TK". An empty setting falls
  // back to "SR".
  const QString spesa = objSistemaTS.S(K("spesa")).left(2);
  f("tipoSpesa").setAsString(spesa.isEmpty() ? QStringLiteral("SR") : spesa);
  f("dispositivo").setAsInteger(1);
}

void TSistemaTSRecords::AppendRecord() { dxMemData1.append(); }

void TSistemaTSRecords::Reset() {
  // Leaves all records admitted, so a load that follows is not filtered by list until
  // AdmitAll(false) is called.
  AdmitAll(true);
  dxMemData1.emptyTable();
  m_maxContRec = 0;
  CountErr = CountInv = CountW = CountEsclusi = 0;
}

// The order of the tests sets the precedence: an error wins over sent, warning and excluded. A
// sent record with outcome "2" is a warning and not sent, and so is an excluded one with that
// outcome. With none of the three flags set the record is to be sent, even if its outcome is "2".
int TSistemaTSRecords::ListOf(ds::DataSet& r) {
  const bool errore = r.fieldByName(K("errore")).asBoolean();
  const bool inviato = r.fieldByName(K("inviato")).asBoolean();
  const bool escluso = r.fieldByName(K("escluso")).asBoolean();
  const QString esito = r.fieldByName(K("esito_chiamata_ts")).asString();
  if (!errore && !inviato && !escluso) return int(TSList::ToSend);
  if (errore) return int(TSList::Errors);
  if (inviato && esito != QLatin1String("2")) return int(TSList::Sent);
  if (esito == QLatin1String("2")) return int(TSList::Warnings);
  if (escluso) return int(TSList::Excluded);
  return -1;
}

void TSistemaTSRecords::SetList(TSList list) {
  m_list = list;
  // While all records are admitted the chosen list has no effect, so it is only remembered for
  // later.
  if (!m_admitAll) dxMemData1.refilter();
}

void TSistemaTSRecords::AdmitAll(bool on) {
  if (m_admitAll == on) return;
  m_admitAll = on;
  dxMemData1.refilter();
}

// Counts by really applying the filter of the asked list, then puts back the former list and mode
// and filters again, so the screen's choice is unchanged afterwards. Each call therefore filters
// the whole table twice.
int TSistemaTSRecords::CountOf(TSList list) {
  const bool was = m_admitAll;
  const TSList shown = m_list;
  m_list = list;
  m_admitAll = false;
  dxMemData1.refilter();
  const int n = dxMemData1.recordCount();
  m_list = shown;
  m_admitAll = was;
  dxMemData1.refilter();
  return n;
}

// Conditions to be added to the where clause of InvoiceQuery, hence the leading "and" in each. The
// choice All adds none.
QString TSistemaTSRecords::BuildRecordFilter() const {
  QString s;
  switch (choice) {
    // Invoices with ts_idinvio 2 have a protocol but ended in a warning; they are offered for
    // sending again and so appear under this choice as well as under Warnings.
    case TSChoice::ToSend: s = QStringLiteral(" and ( (TS_PROTINVIO is null)  or (ts_idinvio = 2) )"); break;
    case TSChoice::All: break;
    case TSChoice::Sent: s = QStringLiteral(" and (TS_PROTINVIO is not null) "); break;
    case TSChoice::Warnings: s = QStringLiteral(" and (ts_idinvio = 2)"); break;
    case TSChoice::UnpaidConventions: s = QStringLiteral(" and (IMPORTOCONV = IMPORTO) and (TS_PROTINVIO is not null)"); break;
  }
  // The heading is a bound value (:INTEST), not text pasted into the statement.
  if (headingFilter) s += QStringLiteral(" and f.Intestazione = :INTEST");
  return s;
}

// The two subqueries give the latest and the earliest payment (TIPO=0) of the same patient, folder
// and invoice number. BuildRecord compares them: different dates mean several payments, while two
// payments on one day look like one. The null test on NO_TS is needed because in SQL a null is not
// "different from 4" and such rows would be lost.
QString TSistemaTSRecords::InvoiceQuery() const {
  return QStringLiteral(
             "select f.CODICE_CLIENTE,f.NUMERO_CARTELLA, f.AUTOID,f.NUMERO as num_fatt,f.APICE,f.DATA as  Data_fat, "
             "f.IMPORTO as importo_fat, f.IMPORTO_TASSE,f.NO_TS,f.TS_SPESA,f.TS_IMPORTO,f.DATASCAD,"
             "f.TS_DATA_RIMB,f.TS_NUM_RIMB,f.TS_IDINVIO,f.IMPORTORA,f.PAGATO,f.COGNOME,f.NOME,f.cf,f.IMPORTOCONV,"
             "f.DATA_PAGAMENTO,f.CONVENZIONATO,f.TS_PROTINVIO,f.IMPORTOIVA,f.sesso,f.data_di_nascita,f.nato_a,"
             "f.parentela,f.Intestazione,\n"
             "(Select max(data) from contab p where p.codice_cliente = f.codice_cliente and p.NUMERO_CARTELLA = "
             "f.NUMERO_CARTELLA and p.TIPO=0 and p.numero = f.numero) as Data_pag,\n"
             "(Select min(data) from contab p where p.codice_cliente = f.codice_cliente and p.NUMERO_CARTELLA = "
             "f.NUMERO_CARTELLA and p.TIPO=0 and p.numero = f.numero) as Data_pag_min\n"
             "from contab f where f.Tipo = 1 and f.Data between :D1 and :D2 and ((f.NO_TS is null) or (f.NO_TS <> '4'))\n") +
         BuildRecordFilter() + QStringLiteral("\norder By f.Data,f.autoid, f.Numero");
}

// True also when the user aborts: the records made so far stay and the transaction is committed.
// False means an exception: the transaction is rolled back, but records posted before it remain in
// the list.
bool TSistemaTSRecords::LoadInvoices(db::Database& file, int fileIndex, const std::function<bool()>& aborted) {
  db::Query q(&file);
  db::Transaction* tr = file.defaultTransaction();
  m_columnsOf = nullptr;  // a new statement, perhaps at the last one's address
  // The records are put in the list's order once, after the last one: placed one by
  // one as posted, each was searched for and moved among all those before it. A
  // stable order: records of one number stay in the order they were made.
  struct OrderAtEnd {
    ds::MemDataSet& t;
    // Members are initialised before the constructor's body runs, so the order is saved before it
    // is cleared.
    const QString order = t.indexFieldNames();
    explicit OrderAtEnd(ds::MemDataSet& table) : t(table) { t.setIndexFieldNames(QString()); }
    // Runs on every way out, abort and failure included. An unfinished record is cancelled first,
    // so that only posted ones are put in order.
    ~OrderAtEnd() {
      if (t.isEditing()) t.cancel();
      t.setIndexFieldNames(order);
    }
  } orderAtEnd(dxMemData1);
  try {
    if (!file.connected()) file.open();
    tr->startIfNeeded();
    q.setSQL(InvoiceQuery());
    // The start is fixed and does not follow D1In: an old invoice may have been paid within the
    // period. BuildRecord then decides by the payment date.
    q.bind(K("D1"), QDate(2014, 1, 1));
    q.bind(K("D2"), D2Fin);
    // Under the same condition as in BuildRecordFilter, as the parameter is in the statement only
    // then.
    if (headingFilter) q.bind(K("INTEST"), headingSigla);
    q.execute();
    while (q.next()) {
      if (aborted && aborted()) break;
      if (q.value(K("DATA_FAT")).isNull()) continue;
      BuildRecord(q, fileIndex);
    }
    q.close();
    tr->commit();
    return true;
  } catch (const std::exception&) {
    if (dxMemData1.isEditing()) dxMemData1.cancel();
    // A rollback can fail too, for instance on a lost connection; the caller should still get
    // false and not a second exception.
    try {
      if (tr->inTransaction()) tr->rollback();
    } catch (const std::exception&) {
    }
    return false;
  }
}

// Turns one row into one record, in numbered steps that build on each other. A drop cancels the
// append and leaves the counters alone, because they are raised only in step 16, just before the
// post.
void TSistemaTSRecords::BuildRecord(const db::Query& q, int fileIndex) {
  ds::MemDataSet& t = dxMemData1;
  auto f = [this](const char* n) -> ds::Field& { return field(n); };
  auto v = [this, &q](const char* n) { return q.value(column(q, n)); };
  auto drop = [&t] { t.cancel(); };
  // Marks the record and goes on: the remaining steps still fill it, and a later failure replaces
  // the earlier text.
  auto fail = [&](const QString& log) {
    f("log").setAsString(log);
    f("errore").setAsBoolean(true);
  };
  // 1.
  t.append();
  // 2.
  const QString noTs = v("NO_TS").asString();
  // Empty and "0" mean not excluded. Any other value excludes, and those beyond "3" get the
  // message without a reason.
  if (!noTs.isEmpty() && noTs != QLatin1String("0")) {
    f("escluso").setAsBoolean(true);
    QString why = QStringLiteral("Escluso dal'invio");
    if (noTs == QLatin1String("1")) why += QStringLiteral(" per opposizione");
    else if (noTs == QLatin1String("2")) why += QStringLiteral(" spesa non sanitaria");
    else if (noTs == QLatin1String("3")) why += QStringLiteral(" altro");
    f("log").setAsString(why);
  }
  // 3.
  const QString prot = v("TS_PROTINVIO").asString();
  f("TS_PROTINVIO").setAsString(prot);
  const db::Value idInvio = v("TS_IDINVIO");
  // A protocol alone is not enough: with TS_IDINVIO null or 2 the record counts as sent, with 1,
  // for example, it does not and is offered again.
  f("inviato").setAsBoolean(!prot.isEmpty() && (idInvio.isNull() || idInvio.asInteger() == 2));
  // 4.
  const QString cf = v("CF").asString();
  // An 11-character code is a VAT number and not a person's 16-character fiscal code. Records
  // already sent or excluded keep their state and message.
  if (!f("escluso").asBoolean() && !f("inviato").asBoolean() && cf.length() == 11) {
    f("escluso").setAsBoolean(true);
    f("log").setAsString(QStringLiteral("Fattura a soggetto iva"));
  }
  // 5.
  f("nFile").setAsInteger(fileIndex + 1);
  f("ID").setAsInteger(v("AUTOID").asInteger());
  f("Codice").setAsInteger(v("CODICE_CLIENTE").asInteger());
  f("Cartella").setAsInteger(v("NUMERO_CARTELLA").asInteger());
  f("convenzione").setAsString(v("CONVENZIONATO").asString());
  f("importoconv").setAsCurrency(v("IMPORTOCONV").asCurrency());
  const Currency importoFat = v("IMPORTO_FAT").asCurrency();
  f("importo_fat").setAsCurrency(importoFat);
  f("importoiva").setAsCurrency(v("IMPORTOIVA").asCurrency());
  f("Importo_Tasse").setAsCurrency(v("IMPORTO_TASSE").asCurrency());
  const QDate dataFat = v("DATA_FAT").asDate();
  f("Data").setAsDate(dataFat);
  // 6.
  const Currency tsImporto = v("TS_IMPORTO").asCurrency();
  // An amount set by hand for the transmission replaces the computed one, as step 10 fills only a
  // zero Importo. A negative one means a refund: -50.00 becomes 50.00 with operation "R".
  if (!tsImporto.isZero()) {
    f("Importo").setAsCurrency(tsImporto);
    if (tsImporto < Currency()) {
      f("Importo").setAsCurrency(-tsImporto);
      f("flagOperazione").setAsString(QStringLiteral("R"));
      if (!v("TS_DATA_RIMB").isNull()) f("RimborsoDataDoc").setAsDate(v("TS_DATA_RIMB").asDate());
      f("RimborsoNumDoc").setAsString(v("TS_NUM_RIMB").asString());
    }
  }
  // 7.-10.
  if (!f("escluso").asBoolean()) {
    // 8.
    const QDate pagMax = v("DATA_PAG").asDate(), pagMin = v("DATA_PAG_MIN").asDate();
    // The explicit payment date comes first, then the due date, and only then the payments found.
    // For unpaid conventions the explicit date is passed over, since step 15 drops a record that
    // has a payment date.
    if (!v("DATA_PAGAMENTO").isNull() && choice != TSChoice::UnpaidConventions) {
      f("dataPagamento").setAsDate(v("DATA_PAGAMENTO").asDate());
    } else if (!v("DATASCAD").isNull()) {
      f("dataPagamento").setAsDate(v("DATASCAD").asDate());
    } else if (dataFat > dsaldo) {
      fail(QStringLiteral("Fattura non saldata"));
    } else if (!pagMax.isValid()) {
      fail(QStringLiteral("Data Pagamento non trovato"));
    } else if (pagMax != pagMin) {
      // Several payment dates, with D2Fin in 2020. Invoice 2019, first payment 2020: the last date
      // is taken. Invoice and payments all in 2019: dropped. Invoice 2019, payments in 2019 and
      // 2020: the first date is kept, but as an error. Invoice and payments in 2020: an error
      // without a date, left for the user to decide.
      const int year = D2Fin.year();
      if (dataFat.year() != pagMin.year()) {
        f("dataPagamento").setAsDate(pagMax);
      } else if (pagMin.year() == pagMax.year() && dataFat.year() < year) {
        return drop();
      } else {
        if (dataFat.year() < year) f("dataPagamento").setAsDate(pagMin);
        fail(QStringLiteral("Esiste un altro pagamento sulla fattura con data ") + dateText(pagMax));
      }
    } else if (inPeriod(pagMax, D1In, D2Fin)) {
      f("dataPagamento").setAsDate(pagMax);
    } else if (pagMax < D1In) {
      // Paid before the period starts, so it does not belong to this transmission and is not even
      // listed as excluded.
      return drop();
    } else {
      // Paid after the period ends: the record stays visible as an error that names the date.
      f("dataPagamento").setAsDate(pagMax);
      fail(QStringLiteral("La fattura verrà trasmessa il ") + dateText(pagMax));
    }
    // 9.
    const QDate dp = f("dataPagamento").asDate();
    // Checks the dates that step 8 took without a look at the period. For the year 2020, an
    // invoice of December 2020 paid in January 2021 is shown as excluded; one of 2019 paid in 2021
    // has neither date inside and is dropped.
    if (dp.isValid() && !f("errore").asBoolean() && !inPeriod(dp, D1In, D2Fin)) {
      if (!inPeriod(dataFat, D1In, D2Fin)) return drop();
      f("escluso").setAsBoolean(true);
      f("log").setAsString(QStringLiteral("Pagamento fuori dal periodo da inviare"));
    }
    // 10.
    if (f("Importo").asCurrency().isZero()) {
      // The invoice amount plus stamp and VAT: 100.00 + 2.00 + 22.00 = 124.00.
      const Currency total = importoFat + v("IMPORTO_TASSE").asCurrency() + v("IMPORTOIVA").asCurrency();
      if (importoFat.isZero()) {
        f("Importo").setAsCurrency(Currency());
        fail(QStringLiteral("Fattura con importo 0"));
      } else if (importoFat > Currency()) {
        f("Importo").setAsCurrency(total);
        if (total < Currency())
          fail(QStringLiteral("Importo pagato dal paziente va in negativo. verifica l'importo convenzionato"));
      } else {
        // A negative invoice is a credit note, sent as a refund with a positive amount: -100.00
        // and -22.00 of VAT give 122.00.
        f("Importo").setAsCurrency(total < Currency() ? -total : total);
        f("flagOperazione").setAsString(QStringLiteral("R"));
        const db::Value dataRimb = v("TS_DATA_RIMB");
        const QString numRimb = v("TS_NUM_RIMB").asString();
        // A refund has to name the document it refunds, so one missing part is enough for an
        // error; the part that exists is still stored.
        if (dataRimb.isNull() || numRimb.isEmpty())
          fail(QStringLiteral("La nota di credito non ha valorizzati data e documento rimborsato"));
        if (!dataRimb.isNull()) f("RimborsoDataDoc").setAsDate(dataRimb.asDate());
        if (!numRimb.isEmpty()) f("RimborsoNumDoc").setAsString(numRimb);
        // Replaces whatever step 8 found: for a refund the payment date is the document's own
        // date, as the dialog also sets it.
        f("dataPagamento").setAsDate(dataFat);
        if (!dataRimb.isNull() && dataRimb.asDate() < QDate(2015, 1, 1)) {
          f("escluso").setAsBoolean(true);
          f("log").setAsString(QStringLiteral("Fattura da rimborsare ricade in un periodo non consentito"));
        }
      }
    }
  }
  // 11.
  const QString numero = v("NUM_FATT").asString();
  if (!numero.isEmpty()) {
    bool ok = false;
    const int n = numero.trimmed().toInt(&ok);
    // The whole number only serves the sort order: "12" gives 12 and "12/B" gives 0, while
    // numDocumento keeps the full text.
    f("Numero").setAsInteger(ok ? n : 0);
    f("numDocumento").setAsString(FormatDocumentNumber(numero, v("APICE").asString()));
    f("Data").setAsDate(dataFat);
    if (!f("escluso").asBoolean()) {
      const QDate dp = f("dataPagamento").asDate();
      // Strictly before: a payment on the day of the invoice is not in advance.
      f("flagPagamentoAnticipato").setAsBoolean(dp.isValid() && dp < dataFat);
    }
  }
  // 12.
  const QString cognome = v("COGNOME").asString();
  f("Cognome").setAsString(cognome);
  f("Nome").setAsString(v("NOME").asString());
  f("CFCittadino").setAsString(cf.toUpper());
  // A null stays an empty text and does not become "0", so that no outcome can be told from a real
  // one.
  f("esito_chiamata_ts").setAsString(idInvio.isNull() ? QString() : QString::number(idInvio.asInteger()));
  f("sesso").setAsString(v("SESSO").asString());
  f("NATO_A").setAsString(v("NATO_A").asString());
  f("parentela").setAsString(v("PARENTELA").asString());
  f("Intestazione").setAsString(v("INTESTAZIONE").asString());
  if (!v("DATA_DI_NASCITA").isNull()) f("data_di_nascita").setAsDate(v("DATA_DI_NASCITA").asDate());
  // 13.
  if (!f("inviato").asBoolean() && !f("escluso").asBoolean() && !f("errore").asBoolean()) {
    QString why;
    // The first reason that fits is reported, from a missing code to a wrong length to a failed
    // check. The check is given an empty label here, where the dialog passes its warning text.
    if (cf.isEmpty()) why = QStringLiteral("Paziente %1 senza codice fiscale").arg(cognome);
    else if (cf.length() != 16) why = QStringLiteral("Paziente %1 con codice fiscale minore di 16 caratteri").arg(cognome);
    else if (!CheckFiscalCode(cf.toUpper(), QString())) why = QStringLiteral("Paziente %1 con codice fiscale errato").arg(cognome);
    if (!why.isEmpty()) {
      fail(why);
      // Set beside errore to tell a wrong fiscal code from other errors; the dialog's Ok clears it
      // once the code passes.
      f("errorecf").setAsBoolean(true);
    }
  }
  // 14.
  const QString spesa = v("TS_SPESA").asString();
  // Without a type of its own the record keeps the default from newRecord.
  if (!spesa.isEmpty()) f("tipoSpesa").setAsString(spesa.left(2));
  // 15.
  if (choice == TSChoice::UnpaidConventions) {
    // These invoices were sent although the convention covers the whole amount, so they are
    // prepared as cancellations. Errors such as the missing payment are expected here and cleared,
    // which puts a record that is not excluded among those to send. Any payment date found means
    // it was paid after all, and it is dropped.
    f("flagOperazione").setAsString(QStringLiteral("C"));
    f("errore").setAsBoolean(false);
    f("inviato").setAsBoolean(false);
    if (!f("dataPagamento").isNull()) return drop();
  }
  // 16.
  if (f("escluso").asBoolean()) ++CountEsclusi;
  if (f("errore").asBoolean()) ++CountErr;
  const bool warning = f("esito_chiamata_ts").asString() == QLatin1String("2");
  if (f("inviato").asBoolean() && !warning) ++CountInv;
  if (warning) ++CountW;
  // The post raises the highest ContRec through afterPost, so the next row's record gets the
  // following number.
  t.post();
}

// Builds the request for the current record only, so the caller places the dataset first. The cast
// is there because the field lookup is not const; nothing is written.
json::Object TSistemaTSRecords::BuildDocument(const QString& op, int idCompilazione) const {
  ds::MemDataSet& t = const_cast<ds::MemDataSet&>(dxMemData1);
  auto f = [&t](const char* n) -> ds::Field& { return t.fieldByName(QString::fromLatin1(n)); };
  json::Object doc = json::Object::New();
  doc.set(K("data_pagamento"), DateToIso(f("dataPagamento").asDate()));
  doc.set(K("flag_pagamento_anticipato"), f("flagPagamentoAnticipato").asBoolean());
  // A given operation goes out in place of the record's own, without changing the record.
  doc.set(K("operazione"), op.isEmpty() ? f("flagOperazione").asString() : op);
  doc.set(K("cf_cittadino"), f("CFCittadino").asString());
  doc.set(K("piva_struttura"), f("Piva").asString());
  doc.set(K("data_emissione"), DateToIso(f("Data").asDate()));
  doc.set(K("dispositivo"), f("dispositivo").asInteger());
  doc.set(K("numero_documento"), f("numDocumento").asString());
  // Looks at the record's flag and not at op: cancelling a refund with op "C" still carries the
  // references to the refunded document.
  if (f("flagOperazione").asString() == QLatin1String("R")) {
    doc.set(K("data_emissione_rimborso"), DateToIso(f("RimborsoDataDoc").asDate()));
    doc.set(K("numero_documento_rimborso"), f("RimborsoNumDoc").asString());
  }
  json::Object voce = json::Object::New();
  voce.set(K("importo"), CurrencyToDotText(f("Importo").asCurrency()));
  voce.set(K("tipo_spesa"), f("tipoSpesa").asString());
  voce.set(K("flag_tipo_spesa"), 0);
  // The request has room for several items and documents, but here each array holds exactly one.
  json::Array voci = json::Array::New();
  voci.append(voce);
  doc.set(K("voci_spesa"), voci);
  json::Object req = json::Object::New();
  req.set(K("pwd_studio"), objTS.S(K("pwd_studio")));
  req.set(K("user_studio"), objTS.S(K("user_studio")));
  req.set(K("id_compilazione"), idCompilazione);
  json::Array docs = json::Array::New();
  docs.append(doc);
  req.set(K("documenti_spesa"), docs);
  return req;
}
