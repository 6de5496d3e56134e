/*
 * Fills in-memory tables with the customer and supplier invoices of a period, read from several
 * data files, along with their totals and VAT summary. Load clears the tables, optionally sums the
 * carry-forward of each file, then reads each file's invoices. Rows and sums gather in m_rows,
 * m_sums and m_vat, and reach the tables only when Load's guard object is destroyed. Index 0 of
 * m_rows and m_sums is the customers' side and 1 the suppliers', chosen by whether TIPO is 7. The
 * settings (period, state, heading and the option switches) must be set before Load, because the
 * queries and the row building read them directly.
 */
#include "InvoiceList.h"

#include "CashRules.h"
#include "FbDatabase.h"

using ds::FieldType;
using namespace invoices;

namespace {

// The invoice query; its fifth line is the kind condition. CODICE_CLIENTE is named
// with its table: both tables of the join have it.
const QStringList kInvoiceSql = {
    QStringLiteral("select contab.CODICE_CLIENTE,NUMERO_CARTELLA, AUTOID,TIPO,NUMERO,APICE,DATA, IMPORTO,DESCRIZIONE,"
                   "CASSA_BANCA,contab.DOTTORE, IMPORTO_TASSE,CF_BERSANI,TIPOFAT,CONTAB.SESSO,CONTAB.NATO_A,"
                   "CONTAB.DATA_DI_NASCITA,"),
    QStringLiteral("DATASCAD, contab.CONTO,DESCRMOV,IMPORTOIVA,IMPORTORA,PAGATO,INSCADENZA, CONIVA,CONRA,INTESTAZIONE,"
                   "BANCA_DI_GIRO,contab.COGNOME,contab.FLAG1,contab.FLAG2,contab.FLAG3,"),
    QStringLiteral("contab.NOME,contab.Indirizzo,contab.Citta,contab.Cap, contab.provincia,contab.cf,TIPOPAG,DESCRPAG,"
                   "scandoc, anagrafica.conto as conto_1,anagrafica.grafico, CLI_FOR,CASSA,SALDATA_STESSO_ANNO,"
                   "CONTAB.CONVENZIONATO,IMPORTOCONV, anagrafica.BADGE from contab left join anagrafica on "),
    QStringLiteral("contab.codice_cliente = anagrafica.codice_cliente where contab.Data between :D1 and :D2 and "),
    QStringLiteral("contab.Tipo in (1,7)"),
    QStringLiteral("order By Data, Numero")};

// Field list of both invoice tables; a row vector has one slot per entry, in this order. ImpPrest1
// to ImpPrest4 must stay next to each other, because LoadInvoices writes them as fPrest1 + k.
// Names must differ by more than case, since m_index holds them in upper case and its size is
// taken as the row's length.
const std::pair<const char*, FieldType> kRowFields[] = {
    {"Data", FieldType::Date},          {"Importo", FieldType::Currency},     {"Bollo", FieldType::Currency},
    {"Iva", FieldType::Currency},       {"RA", FieldType::Currency},          {"Totale", FieldType::Currency},
    {"Pagata", FieldType::Boolean},     {"Inscadenza", FieldType::Boolean},   {"Cognome", FieldType::String},
    {"Nome", FieldType::String},        {"Indirizzo", FieldType::String},     {"Citta", FieldType::String},
    {"Provincia", FieldType::String},   {"Cap", FieldType::String},           {"CF", FieldType::String},
    {"nFile", FieldType::SmallInt},     {"ID", FieldType::Integer},           {"Codice", FieldType::Integer},
    {"Cartella", FieldType::SmallInt},  {"Conto", FieldType::String},         {"DescrConto", FieldType::String},
    {"Grafico", FieldType::String},     {"Descrizione", FieldType::String},   {"Numero", FieldType::String},
    {"NumeroFatt", FieldType::Integer}, {"CF_BERSANI", FieldType::String},    {"CodIva", FieldType::String},
    {"TIPOFAT", FieldType::String},     {"TIPOPAG", FieldType::String},       {"DescrPag", FieldType::String},
    {"SALDATA_STESSO_ANNO", FieldType::Boolean}, {"CONVENZIONATO", FieldType::String},
    {"IMPORTOCONV", FieldType::Currency}, {"Badge", FieldType::String},       {"DATAREG", FieldType::Date},
    {"FLAG1", FieldType::Boolean},      {"FLAG2", FieldType::Boolean},        {"FLAG3", FieldType::Boolean},
    {"PagatoPeriodo", FieldType::Currency}, {"ResiduoPeriodo", FieldType::Currency},
    {"ImponibileRA", FieldType::Currency}, {"ImponibileNonRA", FieldType::Currency},
    {"ImpPrest1", FieldType::Currency}, {"ImpPrest2", FieldType::Currency},   {"ImpPrest3", FieldType::Currency},
    {"ImpPrest4", FieldType::Currency}, {"ImpPrestTot", FieldType::Currency}, {"Intestazione", FieldType::String},
    {"SESSO", FieldType::String},       {"NATO_A", FieldType::String},        {"DATA_DI_NASCITA", FieldType::Date},
    {"DATASCAD", FieldType::Date},      {"scandoc", FieldType::String},       {"link", FieldType::String},
    {"ContRec", FieldType::Integer}};

// Looks up the length of a string field by its exact, case-sensitive name. A name that isn't
// listed gives 0, so a new String entry in kRowFields needs its length here too.
int sizeOf(const QString& f) {
  static const QHash<QString, int> sizes = {
      {"Cognome", 30}, {"Nome", 30}, {"Indirizzo", 60}, {"Citta", 50}, {"Provincia", 2}, {"Cap", 5}, {"CF", 16},
      {"Conto", 6},    {"DescrConto", 60}, {"Grafico", 6}, {"Descrizione", 60}, {"Numero", 24}, {"CF_BERSANI", 16},
      {"CodIva", 2},   {"TIPOFAT", 1}, {"TIPOPAG", 30}, {"DescrPag", 30}, {"CONVENZIONATO", 30}, {"Badge", 15},
      {"Intestazione", 10}, {"SESSO", 1}, {"NATO_A", 30}, {"scandoc", 60}, {"link", 512}};
  return sizes.value(f, 0);
}

// Zero becomes a null variant, so the column holds no value instead of 0.00. Totale, PagatoPeriodo
// and ResiduoPeriodo bypass this function and keep a real zero.
QVariant money(Currency c) { return c.isZero() ? QVariant() : QVariant::fromValue(c); }

// Columns of the invoice query by name, resolved once per run.
struct Cols {
  // A negative index stands for a column the query doesn't have. The text, flag and date helpers
  // of LoadInvoices test for it, while the key and amount columns are read without that test.
  int codice, cartella, autoid, tipo, numero, apice, data, importo, descr, tasse, cfb, tipofat, sesso, natoA, nascita,
      datascad, iva, ra, pagato, inscad, intest, cognome, flag1, flag2, flag3, nome, indirizzo, citta, cap, provincia,
      cf, tipopag, descrpag, scandoc, conto1, grafico, saldata, conv, impconv, badge;
  // Built after the query is executed. CONTO_1 is the alias given to anagrafica.conto, which keeps
  // it apart from contab.CONTO in the same select.
  explicit Cols(const db::Query& q) {
    auto c = [&q](const char* n) { return q.columnIndex(QString::fromLatin1(n)); };
    codice = c("CODICE_CLIENTE"), cartella = c("NUMERO_CARTELLA"), autoid = c("AUTOID"), tipo = c("TIPO");
    numero = c("NUMERO"), apice = c("APICE"), data = c("DATA"), importo = c("IMPORTO"), descr = c("DESCRIZIONE");
    tasse = c("IMPORTO_TASSE"), cfb = c("CF_BERSANI"), tipofat = c("TIPOFAT"), sesso = c("SESSO"), natoA = c("NATO_A");
    nascita = c("DATA_DI_NASCITA"), datascad = c("DATASCAD"), iva = c("IMPORTOIVA"), ra = c("IMPORTORA");
    pagato = c("PAGATO"), inscad = c("INSCADENZA"), intest = c("INTESTAZIONE"), cognome = c("COGNOME");
    flag1 = c("FLAG1"), flag2 = c("FLAG2"), flag3 = c("FLAG3"), nome = c("NOME"), indirizzo = c("INDIRIZZO");
    citta = c("CITTA"), cap = c("CAP"), provincia = c("PROVINCIA"), cf = c("CF"), tipopag = c("TIPOPAG");
    descrpag = c("DESCRPAG"), scandoc = c("SCANDOC"), conto1 = c("CONTO_1"), grafico = c("GRAFICO");
    saldata = c("SALDATA_STESSO_ANNO"), conv = c("CONVENZIONATO"), impconv = c("IMPORTOCONV"), badge = c("BADGE");
  }
};

}  // namespace

// Both invoice tables get the same fields in the same order, so a row vector built for one side
// fits the other. The tables are opened here once; Load only empties and refills them.
TInvoiceList::TInvoiceList() {
  for (ds::MemDataSet* t : {&Clienti, &Fornitori}) {
    for (const auto& [n, type] : kRowFields) {
      const QString name = QString::fromLatin1(n);
      t->addField(name, type, type == FieldType::String ? sizeOf(name) : 0);
    }
    t->fieldByName(QStringLiteral("Importo")).setDisplayLabel(QStringLiteral("Imponibile"));
    t->fieldByName(QStringLiteral("Bollo")).setDisplayLabel(QStringLiteral("Imp. Bollo"));
    t->fieldByName(QStringLiteral("Iva")).setDisplayLabel(QStringLiteral("Imposta"));
    t->fieldByName(QStringLiteral("Inscadenza")).setDisplayLabel(QStringLiteral("In Scad."));
    t->fieldByName(QStringLiteral("CF")).setDisplayLabel(QStringLiteral("CF/PIva"));
    t->fieldByName(QStringLiteral("nFile")).setDisplayLabel(QStringLiteral("File"));
    t->fieldByName(QStringLiteral("Descrizione")).setDisplayLabel(QStringLiteral("Note"));
    t->fieldByName(QStringLiteral("CF_BERSANI")).setDisplayLabel(QStringLiteral("PartIva"));
    t->fieldByName(QStringLiteral("CodIva")).setDisplayLabel(QStringLiteral("C.Iva"));
    t->fieldByName(QStringLiteral("TIPOFAT")).setDisplayLabel(QStringLiteral("Tipo"));
    t->fieldByName(QStringLiteral("TIPOPAG")).setDisplayLabel(QStringLiteral("Tipo Pag."));
    t->fieldByName(QStringLiteral("DescrPag")).setDisplayLabel(QStringLiteral("Descr. Pag."));
    t->fieldByName(QStringLiteral("SALDATA_STESSO_ANNO")).setDisplayLabel(QStringLiteral("Saldata Stesso Anno"));
    t->fieldByName(QStringLiteral("CONVENZIONATO")).setDisplayLabel(QStringLiteral("Convenzione"));
    t->fieldByName(QStringLiteral("IMPORTOCONV")).setDisplayLabel(QStringLiteral("Importo Conv."));
    t->fieldByName(QStringLiteral("DATAREG")).setDisplayLabel(QStringLiteral("Data Reg."));
    t->fieldByName(QStringLiteral("ImponibileRA")).setDisplayLabel(QStringLiteral("Imp. Sog. RA"));
    t->fieldByName(QStringLiteral("ImponibileNonRA")).setDisplayLabel(QStringLiteral("Imp. Non Sog. RA"));
    const char* prest[] = {"Prest Anni Corr", "Prest Anni Prec", "Prest Anni Succ", "Prest da fare", "Tot Prest"};
    const char* prestF[] = {"ImpPrest1", "ImpPrest2", "ImpPrest3", "ImpPrest4", "ImpPrestTot"};
    // Only the captions change here; the code goes on finding these fields by their ImpPrest
    // names.
    for (int i = 0; i < 5; ++i) t->fieldByName(QString::fromLatin1(prestF[i])).setDisplayLabel(QString::fromLatin1(prest[i]));
    t->fieldByName(QStringLiteral("SESSO")).setDisplayLabel(QStringLiteral("Sesso"));
    t->fieldByName(QStringLiteral("NATO_A")).setDisplayLabel(QStringLiteral("Nato a"));
    t->fieldByName(QStringLiteral("DATA_DI_NASCITA")).setDisplayLabel(QStringLiteral("Nato il"));
    t->fieldByName(QStringLiteral("DATASCAD")).setDisplayLabel(QStringLiteral("Data di Saldo"));
    t->open();
  }
  Clienti.setObjectName(QStringLiteral("dxMemData1"));
  Fornitori.setObjectName(QStringLiteral("dxMemData2"));
  // Positions are taken from Clienti alone and serve for Fornitori as well, because the loop above
  // built both from kRowFields. Keys are in upper case, so lookups must convert the name the same
  // way.
  for (int i = 0; i < Clienti.fieldCount(); ++i) m_index.insert(Clienti.field(i).fieldName().toUpper(), i);

  Totali.setObjectName(QStringLiteral("dxMemData3"));
  Totali.addField(QStringLiteral("Tipo"), FieldType::Integer);
  Totali.addField(QStringLiteral("CliFor"), FieldType::String, 10);
  for (const char* n : {"Riporto", "TotaleImponibile", "TotaleBolli", "TotaleIva", "TotaleRA", "Periodo",
                        "PeriodoImponibile", "PeriodoBolli", "PeriodoIva", "PeriodoRA", "Totale"})
    Totali.addField(QString::fromLatin1(n), FieldType::Currency);
  Totali.fieldByName(QStringLiteral("CliFor")).setDisplayLabel(QStringLiteral("Cli/For"));
  Totali.open();

  Iva.setObjectName(QStringLiteral("kbmMemTableIva"));
  Iva.addField(QStringLiteral("SIGLA"), FieldType::String, 2);
  Iva.addField(QStringLiteral("DescrIva"), FieldType::String, 30);
  Iva.addField(QStringLiteral("Aliquota"), FieldType::Integer);
  for (const char* n : {"Importo", "Iva", "Totale"}) Iva.addField(QString::fromLatin1(n), FieldType::Currency);
  Iva.fieldByName(QStringLiteral("DescrIva")).setDisplayLabel(QStringLiteral("Cod Iva"));
  Iva.open();
}

// Replaces the fifth line of the template, index 4, with the condition for the current state and
// heading. The result still holds :D1, :D2 and the parameters of that condition, which the caller
// has to bind. Adding a line before the kind condition in kInvoiceSql would shift the index.
QString TInvoiceList::InvoiceSql() const {
  QStringList lines = kInvoiceSql;
  lines[4] = InvoiceCondition(state, heading).sql;
  return lines.join(QLatin1Char('\n'));
}

// The position in files gives the file number of the rows: with a null second entry, the third
// file's rows still get nFile 3. Both loading methods return false on failure, and Load then
// simply goes on with the next file.
void TInvoiceList::Load(const std::vector<db::Database*>& files) {
  for (ds::MemDataSet* t : {&Clienti, &Fornitori, &Totali, &Iva}) {
    t->disableControls();
    // The sort index is dropped before the refill and set again at the end, so the rows are
    // appended without an order to maintain.
    t->setIndexFieldNames(QString());
    t->emptyTable();
  }
  // Everything gathered by an earlier run is reset here, since LoadCarryForward, LoadInvoices and
  // AddVat only add to it.
  m_sums[0] = m_sums[1] = Sums();
  m_vat.clear();
  m_rows[0].clear();
  m_rows[1].clear();
  ContRec = 0;
  // Scope guard that finishes the load on every way out of Load, an exception included, so the
  // tables don't stay with their controls disabled. The order counts: rows go in first, then the
  // totals, then the sort index, and only then does each table move to its first record and enable
  // its controls.
  struct Done {
    TInvoiceList& l;
    ~Done() {
      l.Clienti.appendRows(std::move(l.m_rows[0]));
      l.Fornitori.appendRows(std::move(l.m_rows[1]));
      l.m_rows[0].clear();
      l.m_rows[1].clear();
      l.WriteTotals();
      l.Clienti.setIndexFieldNames(QStringLiteral("NumeroFatt;Data"));
      l.Fornitori.setIndexFieldNames(QStringLiteral("Data"));
      for (ds::MemDataSet* t : {&l.Clienti, &l.Fornitori, &l.Totali, &l.Iva}) {
        t->first();
        t->enableControls();
      }
    }
  } done{*this};
  // The carry-forward of all files must be complete before its rows are built, because there is
  // one row per side for all files together, not one per file.
  if (riporti) {
    for (size_t i = 0; i < files.size(); ++i)
      if (files[i]) LoadCarryForward(int(i), files[i]);
    // The row's amounts come from the carry-forward sums and aren't added to periodo. They reach
    // the grand total through riporto only and so count once.
    for (int side = 0; side < 2; ++side) {
      const Sums& s = m_sums[side];
      std::vector<QVariant> v(Clienti.fieldCount());
      // The name must be one of kRowFields: for an unknown name m_index.value returns 0 and the
      // value would overwrite the first column.
      auto set = [&](const char* f, const QVariant& x) { v[m_index.value(QString::fromLatin1(f).toUpper())] = x; };
      set("Codice", -1);
      set("Cognome", carryForwardCaption);
      set("Data", from.addDays(-1));
      set("Pagata", false);
      set("Inscadenza", false);
      set("NumeroFatt", 0);
      set("Importo", money(s.imponibile));
      set("Bollo", money(s.bolli));
      set("RA", money(s.ra));
      set("Iva", money(s.iva));
      set("Totale", QVariant::fromValue(s.imponibile + s.bolli + s.ra + s.iva));
      set("ContRec", ++ContRec);
      // NumeroFatt 0 and the day before the period place this row ahead of the period's invoices
      // under the indexes set by the guard. ContRec is shared by both sides, so with carry-forward
      // on, the customers' row gets 1, the suppliers' 2 and the first invoice 3.
      m_rows[side].push_back(std::move(v));
    }
  }
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i]) LoadInvoices(int(i), files[i]);
}

// Adds one file's sums from 1 January of the year of from up to the day before from. For a period
// starting on 1 March 2024 that is 1 January to 29 February 2024. When the period starts on 1
// January the end falls before the start, so no record matches and the sums stay as they were.
bool TInvoiceList::LoadCarryForward(int file, db::Database* database) {
  Q_UNUSED(file);
  db::Transaction* tr = database->defaultTransaction();
  try {
    if (!database->connected()) database->open();
    tr->startIfNeeded();
    const TInvoiceCondition c = InvoiceCondition(state, heading);
    db::Query q(database, tr);
    q.setSQL(QStringLiteral("SELECT Sum(Importo) AS Totale, Sum(Importo_Tasse) AS TotaleBolli, Sum(ImportoIva) AS TotaleIva, "
                            "Sum(ImportoRa) AS TotaleRa, Tipo, Pagato FROM contab\nwhere Data Between :D1 and :D2 and\n") +
             c.sql + QStringLiteral("\nGROUP BY Tipo,Pagato"));
    q.bind(QStringLiteral("D1"), QDate(from.year(), 1, 1));
    q.bind(QStringLiteral("D2"), from.addDays(-1));
    // The condition text and its parameters come from the same InvoiceCondition call and must be
    // used together; LoadInvoices does the same, so both select the same kinds of invoice.
    for (auto it = c.params.begin(); it != c.params.end(); ++it) q.bind(it.key(), it.value());
    q.execute();
    // Grouping by Pagato as well as Tipo can return several rows for one kind. They are added up
    // here, as are the rows of the other files, so this must stay += and not an assignment.
    while (q.next()) {
      Sums& s = m_sums[q.value(4).asInteger() == 7 ? 1 : 0];
      const Currency t = q.value(0).asCurrency(), b = q.value(1).asCurrency(), iva = q.value(2).asCurrency(),
                     ra = q.value(3).asCurrency();
      s.imponibile += t;
      s.bolli += b;
      s.iva += iva;
      s.ra += ra;
      s.riporto += t + b + iva + ra;
    }
    q.close();
    tr->commit();
    return true;
  } catch (const std::exception&) {
    if (tr->inTransaction()) tr->rollback();
    return false;
  }
}

// Runs the invoice query and, for each record, up to three prepared lookups: detail lines,
// payments and treatments. An invoice is first split into parts, then tested as an open item, and
// only then written as one row per part and added to the sums. The lookups share the transaction
// of the main query, which is committed once the loop is over and rolled back on any standard
// exception.
bool TInvoiceList::LoadInvoices(int file, db::Database* database) {
  db::Transaction* tr = database->defaultTransaction();
  try {
    if (!database->connected()) database->open();
    tr->startIfNeeded();
    db::Query q(database, tr);
    q.setSQL(InvoiceSql());
    q.bind(QStringLiteral("D1"), from);
    q.bind(QStringLiteral("D2"), to);
    const TInvoiceCondition c = InvoiceCondition(state, heading);
    for (auto it = c.params.begin(); it != c.params.end(); ++it) q.bind(it.key(), it.value());
    db::Query lines(database, tr);
    lines.setSQL(QStringLiteral("select * from dettagliofat\nwhere codice_cliente = :codice_cliente\n"
                                "and numero_cartella = :numero_cartella\nand autoid = :autoid\norder by progressivo"));
    db::Query paid(database, tr);
    // With a negative openItemsMethod the query gets no SQL; the same test guards its use in the
    // loop. Method 1 also requires the payment to be marked as paid.
    if (openItemsMethod >= 0)
      paid.setSQL(QStringLiteral("select data, importo, importo_tasse,importoiva, importora  from contab\n"
                                 "where tipo = :Tipo and numero = :numero and codice_cliente = :codice_cliente and "
                                 "numero_cartella = :numero_cartella and data <= :d1") +
                  (openItemsMethod == 1 ? QStringLiteral("\nand pagato = '1'") : QString()));
    db::Query prest(database, tr);
    // Sums the treatments linked to one invoice in four groups, comparing the year they were done
    // with the invoice's year: same, earlier, later, and not done yet. For an invoice of 2023, a
    // treatment done in 2022 goes to the second sum. A null FATTO counts as not done.
    if (prestAnno)
      prest.setSQL(QStringLiteral(
          "select sum(case when c.FATTO = '1' and extract(year from c.DATAFATTO) = extract(year from f.DATA) then c.PREZZOSC end),"
          " sum(case when c.FATTO = '1' and extract(year from c.DATAFATTO) < extract(year from f.DATA) then c.PREZZOSC end),"
          " sum(case when c.FATTO = '1' and extract(year from c.DATAFATTO) > extract(year from f.DATA) then c.PREZZOSC end),"
          " sum(case when coalesce(c.FATTO, '0') = '0' then c.PREZZOSC end)"
          " from CONTAB f join CLINICA c on c.CODICE_CLIENTE = f.CODICE_CLIENTE and c.NUMERO_CARTELLA = f.NUMERO_CARTELLA"
          " and c.IDFATT = f.AUTOID"
          " where f.AUTOID = :autoid and f.CODICE_CLIENTE = :codice_cliente and f.NUMERO_CARTELLA = :numero_cartella"));
    q.execute();
    const Cols c2(q);
    const int nf = int(m_index.size());
    // Here an unknown name gives -1, which is then used as an index without a test, so each name
    // must exist in kRowFields.
    auto idx = [this](const char* f) { return m_index.value(QString::fromLatin1(f).toUpper(), -1); };
    const int fData = idx("Data"), fImporto = idx("Importo"), fBollo = idx("Bollo"), fIva = idx("Iva"), fRA = idx("RA"),
              fTotale = idx("Totale"), fPagata = idx("Pagata"), fInscad = idx("Inscadenza"), fCognome = idx("Cognome"),
              fNome = idx("Nome"), fIndirizzo = idx("Indirizzo"), fCitta = idx("Citta"), fProv = idx("Provincia"),
              fCap = idx("Cap"), fCF = idx("CF"), fnFile = idx("nFile"), fID = idx("ID"), fCodice = idx("Codice"),
              fCartella = idx("Cartella"), fConto = idx("Conto"), fDescrConto = idx("DescrConto"),
              fGrafico = idx("Grafico"), fDescr = idx("Descrizione"), fNumero = idx("Numero"),
              fNumeroFatt = idx("NumeroFatt"), fCFB = idx("CF_BERSANI"), fCodIva = idx("CodIva"),
              fTipoFat = idx("TIPOFAT"), fTipoPag = idx("TIPOPAG"), fDescrPag = idx("DescrPag"),
              fSaldata = idx("SALDATA_STESSO_ANNO"), fConv = idx("CONVENZIONATO"), fImpConv = idx("IMPORTOCONV"),
              fBadge = idx("Badge"), fDataReg = idx("DATAREG"), fFlag1 = idx("FLAG1"), fFlag2 = idx("FLAG2"),
              fFlag3 = idx("FLAG3"), fPagato = idx("PagatoPeriodo"), fResiduo = idx("ResiduoPeriodo"),
              fImpRa = idx("ImponibileRA"), fImpNonRa = idx("ImponibileNonRA"), fPrest1 = idx("ImpPrest1"),
              fPrestTot = idx("ImpPrestTot"), fIntest = idx("Intestazione"), fSesso = idx("SESSO"),
              fNatoA = idx("NATO_A"), fNascita = idx("DATA_DI_NASCITA"), fDataScad = idx("DATASCAD"),
              fScandoc = idx("scandoc"), fContRec = idx("ContRec");
    auto text = [&q](int col) { return col < 0 ? QString() : q.value(col).asString().trimmed(); };
    auto flag = [&q](int col) { return col >= 0 && q.value(col).asString().trimmed() == QLatin1String("1"); };
    auto date = [&q](int col) { return col < 0 || q.value(col).isNull() ? QVariant() : QVariant(q.value(col).asDate()); };
    // The main query stays open for the whole loop, while the lookups are bound, executed and
    // closed again for each invoice.
    while (q.next()) {
      const int tipo = q.value(c2.tipo).asInteger();
      const bool supplier = tipo == 7;
      const int side = supplier ? 1 : 0;
      const int codice = q.value(c2.codice).asInteger(), cartella = q.value(c2.cartella).asInteger(),
                autoid = q.value(c2.autoid).asInteger();
      const QString numero = InvoiceNumberText(text(c2.numero), text(c2.apice));
      const Currency importo = q.value(c2.importo).asCurrency(), tasse = q.value(c2.tasse).asCurrency(),
                     iva = q.value(c2.iva).asCurrency(), ra = q.value(c2.ra).asCurrency();
      // the row's common part
      std::vector<QVariant> base(nf);
      base[fnFile] = file + 1;
      base[fID] = autoid;
      base[fCodice] = codice;
      base[fCartella] = cartella;
      base[fNumero] = numero;
      // Supplier rows leave NumeroFatt null, which is why their table is sorted by date alone and
      // not by number.
      if (!supplier) base[fNumeroFatt] = InvoiceNumberValue(text(c2.numero));
      base[fTipoFat] = text(c2.tipofat);
      base[fData] = date(c2.data);
      base[fDataReg] = date(c2.datascad);
      const QString conto1 = text(c2.conto1);
      base[fConto] = conto1;
      base[fGrafico] = text(c2.grafico);
      // Without a known name DescrConto stays null, while Conto still shows the code.
      if (accountNames.contains(conto1)) base[fDescrConto] = accountNames.value(conto1);
      base[fDescr] = text(c2.descr);
      base[fIntest] = text(c2.intest);
      base[fCognome] = text(c2.cognome);
      base[fNome] = text(c2.nome);
      base[fIndirizzo] = text(c2.indirizzo);
      base[fCitta] = text(c2.citta);
      base[fCap] = text(c2.cap);
      base[fProv] = text(c2.provincia);
      base[fCF] = text(c2.cf);
      base[fDescrPag] = text(c2.descrpag);
      base[fTipoPag] = text(c2.tipopag);
      const QString conv = text(c2.conv);
      base[fConv] = conv;
      const Currency impConv = q.value(c2.impconv).asCurrency();
      base[fImpConv] = money(impConv);
      base[fCFB] = text(c2.cfb);
      base[fPagata] = flag(c2.pagato);
      base[fInscad] = flag(c2.inscad);
      base[fSaldata] = flag(c2.saldata);
      base[fFlag1] = flag(c2.flag1);
      base[fFlag2] = flag(c2.flag2);
      base[fFlag3] = flag(c2.flag3);
      if (!supplier) {
        base[fSesso] = text(c2.sesso);
        base[fNatoA] = text(c2.natoA);
        base[fNascita] = date(c2.nascita);
        base[fDataScad] = date(c2.datascad);
        // The value is read as bytes and decoded as UTF-8 here, unlike the other text columns,
        // which go through asString.
        if (c2.scandoc >= 0 && !q.value(c2.scandoc).isNull()) base[fScandoc] = QString::fromUtf8(q.value(c2.scandoc).asBytes());
      }
      base[fBadge] = text(c2.badge);

      // The amounts of one output row. line is true only for a detail line with a valid VAT code;
      // such a part replaces the account of the row and feeds the VAT summary.
      struct Amounts {
        Currency importo, bollo, iva, ra;
        QString codIva, conto;
        bool line = false;
      };
      std::vector<Amounts> parts;
      // With dettIva a supplier invoice gives one part per usable detail line; otherwise the whole
      // invoice is a single part.
      if (supplier && dettIva) {
        lines.bind(QStringLiteral("codice_cliente"), codice);
        lines.bind(QStringLiteral("numero_cartella"), cartella);
        lines.bind(QStringLiteral("autoid"), autoid);
        lines.execute();
        // Tells an invoice without detail lines from one whose lines were all rejected: the first
        // falls back to the invoice's own amounts, the second leaves parts empty and is skipped.
        bool any = false;
        while (lines.next()) {
          any = true;
          const QString code = lines.value(QStringLiteral("TERAPIA")).asString().trimmed();
          const Currency prezzo = lines.value(QStringLiteral("PREZZO")).asCurrency();
          if (code.isEmpty()) {
            parts.push_back({importo, tasse, iva, ra, QString(), QString(), false});
            continue;
          }
          // A line with an unknown code is reported, if a handler is set, and left out of the rows
          // and sums. This check also guarantees that each code in m_vat can be found in vatCodes
          // when the totals are written.
          if (!vatCodes.contains(code)) {
            if (onMessage)
              onMessage(QStringLiteral("Codice iva su fattura n. ") + numero + QStringLiteral(" fornitore ") +
                        text(c2.cognome) + QStringLiteral(" errato. La linea di fattura non viene riportata"));
            continue;
          }
          // The line's VAT is computed from its price and the rate of its code, not taken from the
          // invoice record. The stamp and withholding amounts of the invoice aren't spread over
          // the lines; these parts get a default Currency for both.
          const Currency lineIva = VatOf(prezzo, vatCodes.value(code).valore);
          parts.push_back({prezzo, Currency(), lineIva, Currency(), code,
                           lines.value(QStringLiteral("CONTO")).asString().trimmed(), true});
        }
        lines.close();
        if (!any) parts.push_back({importo, tasse, iva, ra});
      } else {
        parts.push_back({importo, tasse, iva, ra});
      }
      if (parts.empty()) continue;  // every line dropped

      // open items, once per invoice, on the invoice's own total
      Currency invoiceTotal = cash::MovementAmount(importo, tasse, iva, ra);
      Currency pagato, residuo;
      if (openItemsMethod >= 0) {
        // Method 1 looks for records of kind 2 on both sides; the other methods take kind 8 for
        // suppliers and 0 for customers.
        paid.bind(QStringLiteral("Tipo"), openItemsMethod == 1 ? 2 : (supplier ? 8 : 0));
        paid.bind(QStringLiteral("numero"), numero);
        paid.bind(QStringLiteral("codice_cliente"), codice);
        paid.bind(QStringLiteral("numero_cartella"), cartella);
        // The limit is the end of the period with no lower bound, so payments dated before the
        // period count as well.
        paid.bind(QStringLiteral("d1"), to);
        paid.execute();
        while (paid.next())
          pagato += cash::MovementAmount(paid.value(1).asCurrency(), paid.value(2).asCurrency(), paid.value(3).asCurrency(),
                                  paid.value(4).asCurrency());
        paid.close();
        // With an invoice total of 122.00 and payments of 100.00, residuo is 22.00. KeepOpenItem
        // then decides from recordMode and this amount whether the invoice is listed.
        residuo = invoiceTotal - pagato;
        // Leaving here, before the rows are built, keeps a rejected invoice out of the VAT
        // summary, the side's sums and the ContRec numbering alike.
        if (!KeepOpenItem(recordMode, residuo)) continue;
      }
      TTreatmentsByYear years;
      // Computed once per invoice and then repeated on each of its rows; supplier rows leave these
      // columns null.
      if (prestAnno && !supplier) {
        prest.bind(QStringLiteral("autoid"), autoid);
        prest.bind(QStringLiteral("codice_cliente"), codice);
        prest.bind(QStringLiteral("numero_cartella"), cartella);
        prest.execute();
        Currency sums[4];
        if (prest.next())
          for (int k = 0; k < 4; ++k) sums[k] = prest.value(k).asCurrency();
        prest.close();
        years = TreatmentsByYear(sums, importo);
      }
      for (size_t p = 0; p < parts.size(); ++p) {
        const Amounts& a = parts[p];
        // Each part but the last gets a copy of the common columns and the last one takes them
        // over. Three parts make two copies and one move, so base must not be read after the last
        // pass.
        std::vector<QVariant> v = p + 1 < parts.size() ? base : std::move(base);
        v[fImporto] = money(a.importo);
        v[fBollo] = money(a.bollo);
        v[fIva] = money(a.iva);
        v[fRA] = money(a.ra);
        const Currency total = cash::MovementAmount(a.importo, a.bollo, a.iva, a.ra);
        v[fTotale] = QVariant::fromValue(total);
        // Only detail lines reach AddVat, so the VAT summary stays empty unless dettIva is on and
        // supplier invoices are loaded.
        if (a.line) {
          v[fCodIva] = a.codIva;
          v[fConto] = a.conto;
          v[fDescrConto] = accountNames.contains(a.conto) ? QVariant(accountNames.value(a.conto)) : QVariant();
          AddVat(a.codIva, a.importo, a.iva);
        }
        if (impRa) {
          // An invoice without an agreement, or with one that agreementsRa doesn't list, passes
          // -1. Both the withholding of the whole invoice and that of this part are handed over.
          const bool has = !conv.isEmpty();
          const TWithholding w = WithholdingTaxables(has, has ? agreementsRa.value(conv, -1) : -1, a.importo, impConv, ra, a.ra);
          v[fImpRa] = money(w.ra);
          v[fImpNonRa] = money(w.nonRa);
        }
        if (prestAnno && !supplier) {
          // The offset relies on the four ImpPrest fields being consecutive in kRowFields.
          for (int k = 0; k < 4; ++k) v[fPrest1 + k] = money(years.anno[k]);
          v[fPrestTot] = money(years.totale);
        }
        // Paid and residual amounts belong to the whole invoice, so they are written on its last
        // row only. Repeating them on each part would count them several times when the column is
        // added up.
        if (openItemsMethod >= 0 && p + 1 == parts.size()) {
          v[fPagato] = QVariant::fromValue(pagato);
          v[fResiduo] = QVariant::fromValue(residuo);
        }
        v[fContRec] = ++ContRec;
        // The sums are fed from the parts, so they agree with the rows listed and not with the
        // invoice records when lines were dropped.
        Sums& s = m_sums[side];
        s.periodo += total;
        s.pImponibile += a.importo;
        s.pBolli += a.bollo;
        s.pIva += a.iva;
        s.pRa += a.ra;
        m_rows[side].push_back(std::move(v));
      }
    }
    // The query is closed before its transaction ends.
    q.close();
    tr->commit();
    return true;
  } catch (const std::exception&) {
    if (tr->inTransaction()) tr->rollback();
    return false;
  }
}

// Adds up taxable amount and VAT per code over all files; operator[] creates the entry the first
// time a code appears.
void TInvoiceList::AddVat(const QString& code, Currency importo, Currency iva) {
  auto& s = m_vat[code];
  s.first += importo;
  s.second += iva;
}

// Called by Load's guard after all files are read. Writes one record per side, even when nothing
// was loaded, and one VAT record per code met.
void TInvoiceList::WriteTotals() {
  const QString captions[2] = {customersCaption, suppliersCaption};
  for (int side = 0; side < 2; ++side) {
    const Sums& s = m_sums[side];
    Totali.append();
    Totali.fieldByName(QStringLiteral("Tipo")).setAsInteger(side);
    Totali.fieldByName(QStringLiteral("CliFor")).setAsString(captions[side]);
    // Without carry-forward, riporto and the Totale fields of the first group are zero, because
    // Load resets the sums. With 300.00 carried forward and 200.00 in the period, Totale is
    // 500.00.
    const std::pair<const char*, Currency> vals[] = {
        {"Riporto", s.riporto},     {"TotaleImponibile", s.imponibile}, {"TotaleBolli", s.bolli},
        {"TotaleIva", s.iva},       {"TotaleRA", s.ra},                 {"Periodo", s.periodo},
        {"PeriodoImponibile", s.pImponibile}, {"PeriodoBolli", s.pBolli}, {"PeriodoIva", s.pIva},
        {"PeriodoRA", s.pRa},       {"Totale", s.riporto + s.periodo}};
    for (const auto& [f, c] : vals) Totali.fieldByName(QString::fromLatin1(f)).setAsCurrency(c);
    Totali.post();
  }
  // The value pair holds the taxable amount first and the VAT second, as AddVat stores them;
  // description and rate are looked up again by code.
  for (auto it = m_vat.begin(); it != m_vat.end(); ++it) {
    Iva.append();
    Iva.fieldByName(QStringLiteral("SIGLA")).setAsString(it.key());
    Iva.fieldByName(QStringLiteral("DescrIva")).setAsString(vatCodes.value(it.key()).descr);
    Iva.fieldByName(QStringLiteral("Aliquota")).setAsInteger(vatCodes.value(it.key()).valore);
    Iva.fieldByName(QStringLiteral("Importo")).setAsCurrency(it->first);
    Iva.fieldByName(QStringLiteral("Iva")).setAsCurrency(it->second);
    Iva.fieldByName(QStringLiteral("Totale")).setAsCurrency(it->first + it->second);
    Iva.post();
  }
}
