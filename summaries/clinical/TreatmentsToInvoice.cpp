/*
 * Lists the treatments still to be invoiced at a chosen date and keeps a running balance beside
 * them. CalcolaSaldoIniziale must run first: it sets the dates that the statements and bindings
 * depend on, and fills the one-row balance box. Avvia then empties the list, puts the
 * carry-forward row in front if wanted, and reads each file in one pass, or two when a starting
 * balance exists. Each pass adds its prices to a shared period amount, from which Avvia finally
 * writes the box's totals. The repairs of older data work apart from this: one walks the computed
 * list, the other updates the files directly.
 */
#include "TreatmentsToInvoice.h"

#include <algorithm>

#include "ClinicalRules.h"
#include "FbDatabase.h"
#include "LmError.h"

using ds::FieldType;

namespace {

// Shared by ListStatement alone; CountStatement cuts it away and keeps what follows.
// ElaboraPassata finds the columns by name, so their order here is free, but a column dropped here
// is missed there.
const char* const kListBase =
    "select terapia,dente,data,datafatto,descrizione,tempo,clinica.dottore,fatto,prezzo,clinica.tipo,progressivo,stato,"
    "clinica.convenzione,cognome,nome,preventivo,SCONTO,SCONTOIMPORTO,PREVTOTSCONT,CLI_FOR,IDFATT,IDPAG,DATA_FATT,PREZZOSC,"
    "SCONV,anagrafica.INCURA,anagrafica.DATA_DI_NASCITA,clinica.DIAGNOSI,FATTA_ANNI_DIV,DATA_PAGATO,PREZZO_CONV,"
    "anagrafica.BADGE,CLINICA.NOTE,AutoID,clinica.codice_cliente,clinica.numero_cartella";
const char* const kFrom =
    " from clinica left join anagrafica on clinica.codice_cliente = anagrafica.codice_cliente left join cartelle on "
    "clinica.codice_cliente = cartelle.codice_cliente and clinica.numero_cartella =cartelle.numero_cartella";
// An empty folder state is an open folder.
const char* const kWhere =
    "\nwhere cartelle.numero_cartella is not null and coalesce(cartelle.disattiva, '') in ('', '0', '1') and cli_for = 0 "
    "and PrezzoSc <> 0\n\n";
// The per-row invoice check of the first pass as part of the statement: a treatment linked
// to an invoice line whose invoice is dated on or before the chosen date is invoiced.
const char* const kNotInvoiced =
    "\n AND NOT EXISTS (select 1 from DETTAGLIOFAT, CONTAB where DETTAGLIOFAT.IDTER = clinica.AUTOID and "
    "DETTAGLIOFAT.CODICE_CLIENTE = clinica.CODICE_CLIENTE and DETTAGLIOFAT.NUMERO_CARTELLA = clinica.NUMERO_CARTELLA and "
    "CONTAB.CODICE_CLIENTE = DETTAGLIOFAT.CODICE_CLIENTE and CONTAB.NUMERO_CARTELLA = DETTAGLIOFAT.NUMERO_CARTELLA and "
    "CONTAB.AUTOID = DETTAGLIOFAT.AUTOID and CONTAB.DATA <= :D2)";
// Selects treatments done before D1 whose invoice falls from D1 to D2. They were still open when
// the balance was struck, so their amount has to leave it now: with D1 on 1 January, a treatment
// of 10 December invoiced on 15 January belongs here. The join goes through IDTER, so an invoice
// line not linked to its treatment is not found.
const char* const kSecondFrom =
    "\nFROM  CLINICA, DETTAGLIOFAT,CONTAB,ANAGRAFICA where  DETTAGLIOFAT.AUTOID = CONTAB.AUTOID and "
    "CLINICA.CODICE_CLIENTE = DETTAGLIOFAT.CODICE_CLIENTE and CLINICA.CODICE_CLIENTE = ANAGRAFICA.CODICE_CLIENTE\n"
    "and CLINICA.NUMERO_CARTELLA = DETTAGLIOFAT.NUMERO_CARTELLA and clinica.AUTOID = DETTAGLIOFAT.IDTER and "
    "clinica.DATAFATTO < :D1 AND (Clinica.Stato = 0 or Clinica.Stato is null)\n"
    "AND contab.data between :D1  and :D2";

// Both subqueries look for an unlinked line with the same invoice, folder and code. The second
// narrows the update to one PROGRESSIVO, so two treatments with the same code on one invoice take
// a line each instead of the first one taking both. When no unlinked line is left, nothing is
// updated.
const char* const kUpdateIdTer =
    "update dettagliofat set idter =\n"
    "(select first 1 clinica.autoid from clinica, dettagliofat where\n"
    "clinica.codice_cliente = dettagliofat.codice_cliente and clinica.numero_cartella = dettagliofat.numero_cartella\n"
    "and dettagliofat.autoid = clinica.idfatt  and  dettagliofat.idter is null and clinica.terapia = dettagliofat.terapia\n"
    "and clinica.autoid = :autoid)\n"
    "where dettagliofat.codice_cliente = :codice_cliente and dettagliofat.numero_cartella = :numero_cartella and "
    "dettagliofat.autoid = :idfatt and idter is null\n"
    "and  dettagliofat.terapia = :terapia and dettagliofat.progressivo=(select first 1 dettagliofat.progressivo from "
    "clinica, dettagliofat where\n"
    "clinica.codice_cliente = dettagliofat.codice_cliente and clinica.numero_cartella = dettagliofat.numero_cartella\n"
    "and dettagliofat.autoid = clinica.idfatt  and  dettagliofat.idter is null and clinica.terapia = dettagliofat.terapia\n"
    "and clinica.autoid = :autoid)";

// Touches only treatments without an invoice date, so dates already written stay and a second run
// is harmless to them. If no matching invoice exists the subquery yields null and the row remains
// as it was.
const char* const kUpdateDataFatt =
    "update clinica set data_fatt = (select data from contab where clinica.codice_cliente = contab.codice_cliente\n"
    "and clinica.numero_cartella = contab.numero_cartella and contab.autoid = clinica.idfatt) where clinica.data_fatt is "
    "null and clinica.idfatt > 0";

// An invalid QVariant stands for a null column, so a missing date stays empty in the list instead
// of becoming some date value.
QVariant dateOrNull(const db::Value& v) { return v.isNull() ? QVariant() : QVariant(v.asDate()); }

}  // namespace

// Defines the fields of both tables. Rows are later built as vectors indexed by field position,
// looked up by name, so fields can be added or moved here as long as the names used elsewhere
// remain.
TTreatmentsToInvoice::TTreatmentsToInvoice() {
  dxMemData1.setObjectName(QStringLiteral("dxMemData1"));
  AddFields(dxMemData1,
            {{"Terapia", FieldType::String, 9},       {"Zona", FieldType::String, 33},
             {"Descrizione", FieldType::String, 60},  {"Fatto", FieldType::Boolean},
             {"Fatturata", FieldType::Boolean},       {"Pagato", FieldType::Boolean},
             {"Convenzione", FieldType::Boolean},     {"secondpass", FieldType::Boolean},
             {"Data", FieldType::Date},               {"DataFatto", FieldType::Date},
             {"Data_Pagato", FieldType::Date},        {"data_fatt", FieldType::DateTime},
             {"Tempo", FieldType::String, 3},         {"Dottore", FieldType::String, 2},
             {"Tipo", FieldType::String, 2},          {"Stato", FieldType::SmallInt},
             {"SCONV", FieldType::String, 6},         {"Diagnosi", FieldType::String, 8},
             {"Note", FieldType::String, 40},         {"Badge", FieldType::String, 15},
             {"Cognome", FieldType::String, 25},      {"Nome", FieldType::String, 25},
             {"Fatta Anni Div", FieldType::String, 1}, {"Progressivo", FieldType::Integer},
             {"ID", FieldType::Integer},              {"idfatt", FieldType::Integer},
             {"codice_cliente", FieldType::Integer},  {"numero_cartella", FieldType::Integer},
             {"ContRec", FieldType::Integer},         {"File", FieldType::SmallInt},
             {"Prezzo", FieldType::Currency},         {"prezzo_conv", FieldType::Currency},
             {"prezzo_paz", FieldType::Currency},     {"prezzo_listino", FieldType::Currency}});
  for (const auto& [f, label] : {std::pair{"Data_Pagato", "Pagata il"}, std::pair{"data_fatt", "Data Fatt."},
                                 std::pair{"prezzo_conv", "Pr. Conv"}, std::pair{"prezzo_paz", "Pr. Paz"},
                                 std::pair{"prezzo_listino", "Pr.Listino"}})
    dxMemData1.fieldByName(QString::fromLatin1(f)).setDisplayLabel(QString::fromUtf8(label));
  // Numbers the rows made by append or insert, which here means the carry-forward row;
  // ElaboraPassata advances the same counter itself for its bulk rows, keeping ContRec unique
  // across both. The lambda holds this, so the object must stay where it was built.
  dxMemData1.onNewRecord = [this](ds::DataSet& d) { d.fieldByName(QStringLiteral("ContRec")).setAsInteger(++ContRec); };
  dxMemData2.setObjectName(QStringLiteral("dxMemData2"));
  AddFields(dxMemData2, {{"datasaldoinit", FieldType::Date},
                         {"saldoiniziale", FieldType::Currency},
                         {"datafine", FieldType::Date},
                         {"saldoperiodo", FieldType::Currency},
                         {"saldototale", FieldType::Currency}});
  for (const auto& [f, label] : {std::pair{"datasaldoinit", "Data Saldo iniziale"}, std::pair{"saldoiniziale", "Saldo Iniziale"},
                                 std::pair{"datafine", "Data al"}, std::pair{"saldoperiodo", "Importo Periodo"},
                                 std::pair{"saldototale", "Saldo Totale"}})
    dxMemData2.fieldByName(QString::fromLatin1(f)).setDisplayLabel(QString::fromUtf8(label));
}

// Resets the three dates before searching, so a balance from an earlier call can't survive when
// none applies now. The list is left alone: it still shows the old dates' rows until Avvia runs
// again.
void TTreatmentsToInvoice::CalcolaSaldoIniziale(ds::DataSet& balances, const QDate& chosen) {
  d2 = chosen;
  d1 = QDate();
  dsaldo = QDate();
  struct Row {
    QDate date;
    Currency amount;
  };
  std::vector<Row> rows;
  if (balances.active()) {
    // The data set belongs to the caller, so its position is remembered and put back after the
    // walk.
    const ds::Bookmark here = balances.bookmark();
    for (balances.first(); !balances.eof(); balances.next())
      rows.push_back({balances.fieldByName(QStringLiteral("DATA_SALDO")).asDate(),
                      balances.fieldByName(QStringLiteral("IMPORTO")).asCurrency()});
    if (balances.bookmarkValid(here)) balances.gotoBookmark(here);
  }
  // The index found below is used on both dates and rows, so both must have this order. The stable
  // sort keeps balances of the same day in the order the data set gave them.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.date < b.date; });
  QList<QDate> dates;
  for (const Row& r : rows) dates << r.date;
  // Emptying before appending keeps the box at exactly one row however often the balance is
  // recalculated.
  dxMemData2.emptyTable();
  dxMemData2.append();
  dxMemData2.fieldByName(QStringLiteral("datafine")).setAsDate(d2);
  for (const char* f : {"saldoiniziale", "saldoperiodo", "saldototale"})
    dxMemData2.fieldByName(QString::fromLatin1(f)).setAsCurrency(Currency());
  // A negative index means that no balance applies: d1 and dsaldo stay invalid, the starting date
  // stays empty and the amounts stay zero. Avvia then makes the first pass only.
  if (const int i = clinical::StartingBalanceAt(dates, d2); i >= 0) {
    dsaldo = rows[size_t(i)].date;
    dxMemData2.fieldByName(QStringLiteral("datasaldoinit")).setAsDate(dsaldo);
    dxMemData2.fieldByName(QStringLiteral("saldoiniziale")).setAsCurrency(rows[size_t(i)].amount);
    // The balance already covers its own day, so counting starts the day after: a balance of 31
    // December 2025 gives 1 January 2026.
    d1 = dsaldo.addDays(1);
  }
  dxMemData2.post();
}

// The text depends on d1: with a balance it contains :D1 and asks for done treatments in the span,
// without one it has only :D2. Whoever binds the parameters must make the same distinction, as
// bindDates does.
QString TTreatmentsToInvoice::ListStatement() const {
  return QString::fromLatin1(kListBase) + QString::fromLatin1(kFrom) + QString::fromLatin1(kWhere) +
         (d1.isValid() ? QStringLiteral(" AND DataFatto BETWEEN :D1 AND :D2 \n AND Fatto = '1' AND (Stato = 0 or Stato is null)")
                       : QStringLiteral(" AND DataFatto <= :D2 ")) +
         QString::fromLatin1(kNotInvoiced);
}

// Derived from the list statement by replacing everything before its from clause, so both have the
// same conditions and parameters and the count can't drift from the list.
QString TTreatmentsToInvoice::CountStatement() const {
  QString s = ListStatement();
  return QStringLiteral("select count(terapia)") + s.mid(s.indexOf(QString::fromLatin1(kFrom)));
}

// Beside the chart columns it brings the invoice's own date and the price on the invoice line;
// ElaboraPassata takes the date shown from the first and decides the sign from the second.
QString TTreatmentsToInvoice::SecondPassStatement() {
  return QStringLiteral(
             "SELECT  CLINICA.*, CONTAB.NUMERO as NUMEROFAT, CONTAB.DATA as DATAFATCONTAB,CONTAB.COGNOME,CONTAB.NOME,"
             "ANAGRAFICA.BADGE,DETTAGLIOFAT.PREZZO as PREZZOINFATT") +
         QString::fromLatin1(kSecondFrom);
}

QString TTreatmentsToInvoice::SecondPassCountStatement() {
  return QStringLiteral("SELECT  Count( CLINICA.Autoid)") + QString::fromLatin1(kSecondFrom);
}

// Values by field position; entries left invalid are skipped when the row is written. ContRec is
// one of them, so the number given by onNewRecord is kept. The amount comes from the current row
// of the balance box, which therefore must exist.
std::vector<QVariant> TTreatmentsToInvoice::CarryForwardRow() {
  std::vector<QVariant> v(size_t(dxMemData1.fieldCount()));
  auto at = [&](const char* f) -> QVariant& { return v[size_t(dxMemData1.fieldByName(QString::fromLatin1(f)).index())]; };
  at("Terapia") = QStringLiteral("+");
  at("Descrizione") = QStringLiteral("Riporto da periodo precedente");
  at("Cognome") = QStringLiteral("Riporto");
  at("Prezzo") = QVariant::fromValue(dxMemData2.fieldByName(QStringLiteral("saldoiniziale")).asCurrency());
  if (dsaldo.isValid()) at("DataFatto") = dxMemData2.fieldByName(QStringLiteral("datasaldoinit")).asDate();
  at("Fatto") = false;
  at("Fatturata") = false;
  at("secondpass") = false;
  return v;
}

// The amount of this row is not added to the period amount: it is the starting balance, which
// Avvia adds separately to the total.
void TTreatmentsToInvoice::AddCarryForward(bool atTop) {
  const std::vector<QVariant> v = CarryForwardRow();
  // the list is shown read-only; only this row is written field by field
  std::vector<int> locked;
  for (int i = 0; i < dxMemData1.fieldCount(); ++i)
    if (dxMemData1.field(i).isReadOnly()) {
      locked.push_back(i);
      dxMemData1.field(i).setReadOnly(false);
    }
  // The destructor locks the fields again on every way out, also when insert, setValue or post
  // throws. Only the fields that were read-only before are locked.
  struct Relock {
    ds::MemDataSet& t;
    const std::vector<int>& fields;
    ~Relock() {
      for (int i : fields) t.field(i).setReadOnly(true);
    }
  } relock{dxMemData1, locked};
  if (atTop) {
    dxMemData1.first();
    dxMemData1.insert();
  } else {
    dxMemData1.append();
  }
  // Only valid values are written, so the fields without one keep what the new record gave them.
  for (int i = 0; i < dxMemData1.fieldCount(); ++i)
    if (v[size_t(i)].isValid()) dxMemData1.field(i).setValue(v[size_t(i)]);
  dxMemData1.post();
}

// The choice is stored even when there is no list yet, and Avvia follows it on its next run. The
// row is recognised by "+" in the first record, so it has to stay at the top. With the row already
// in the wanted state nothing changes but the position.
void TTreatmentsToInvoice::ShowCarryForward(bool on) {
  riportaSaldo = on;
  if (!dxMemData1.active()) return;
  dxMemData1.first();
  const bool shown = !dxMemData1.isEmpty() && dxMemData1.fieldByName(QStringLiteral("Terapia")).asString() == QLatin1String("+");
  if (on && !shown && computed) AddCarryForward(true);
  if (!on && shown) dxMemData1.remove();
  dxMemData1.first();
}

// Rebuilds the list from nothing, with numbering and period amount back to zero, so that repeated
// runs don't add up. The dates are taken as CalcolaSaldoIniziale left them.
bool TTreatmentsToInvoice::Avvia(const std::vector<db::Database*>& files) {
  dxMemData1.emptyTable();
  ContRec = 0;
  m_saldoPeriodo = Currency();
  // Without a previous CalcolaSaldoIniziale the box has no row, and both the carry-forward row and
  // the totals below need one.
  if (dxMemData2.isEmpty()) {
    dxMemData2.append();
    dxMemData2.post();
  }
  // Set before the files are read, so a run that is stopped or fails partway still counts as
  // computed, and its rows can be used by AggiornaIdTer.
  computed = true;
  // Appending is enough to put the row first, because the table was just emptied and no file has
  // been read yet.
  if (riportaSaldo) AddCarryForward(false);
  const bool ok = EachFile(files, false, [this](int f, db::Database* d) { return ElaboraFile(f, d); });
  dxMemData2.first();
  dxMemData2.edit();
  const Currency iniziale = dxMemData2.fieldByName(QStringLiteral("saldoiniziale")).asCurrency();
  dxMemData2.fieldByName(QStringLiteral("saldoperiodo")).setAsCurrency(m_saldoPeriodo);
  // A starting balance of 1000 with 250 of new treatments and -50 from the second pass gives 200
  // for the period and 1200 in total.
  dxMemData2.fieldByName(QStringLiteral("saldototale")).setAsCurrency(iniziale + m_saldoPeriodo);
  dxMemData2.post();
  dxMemData1.first();
  return ok;
}

bool TTreatmentsToInvoice::ElaboraFile(int file, db::Database* d) {
  return InFile(file, d, [&](db::Transaction* tr) {
    ElaboraPassata(file, d, tr, false);
    // the second pass finds nothing without a balance: nothing was done before it
    if (d1.isValid() && !stopped) {
      // Ends the first pass's transaction and opens a fresh one, so that each pass reads in its
      // own.
      tr->commit();
      tr->start();
      ElaboraPassata(file, d, tr, true);
    }
  });
}

// Reads one pass of one file: counts the rows, runs the list, builds the records in memory and
// hands them over together at the end. An error while reading thus leaves the list and the period
// amount without any part of this pass.
void TTreatmentsToInvoice::ElaboraPassata(int file, db::Database* d, db::Transaction* tr, bool second) {
  auto bindDates = [&](db::Query& q) {
    // The first pass's statement has :D1 only when a balance exists, whereas the second pass's
    // always has it. D2 goes through EndOfDay because DATAFATTO and the invoice date are compared
    // with it as an upper limit, and the chosen day must count in full.
    if (second || d1.isValid()) q.bind(QStringLiteral("D1"), d1);
    q.bind(QStringLiteral("D2"), clinical::EndOfDay(d2));
  };
  // The count serves only the progress calls; the loop ends with the rows, not at n.
  int n = 0;
  {
    db::Query c(d, tr);
    c.setSQL(second ? SecondPassCountStatement() : CountStatement());
    bindDates(c);
    n = c.scalar().toInt();
  }
  db::Query q(d, tr);
  q.setSQL(second ? SecondPassStatement() : ListStatement());
  bindDates(q);
  q.execute();
  const int nf = dxMemData1.fieldCount();
  // Positions are resolved once per pass, for fields and columns alike, to spare a search by name
  // for each row.
  auto fld = [this](const char* name) { return size_t(dxMemData1.fieldByName(QString::fromLatin1(name)).index()); };
  const size_t fTerapia = fld("Terapia"), fZona = fld("Zona"), fDescr = fld("Descrizione"), fFatto = fld("Fatto"),
               fFatturata = fld("Fatturata"), fPagato = fld("Pagato"), fConv = fld("Convenzione"),
               fSecond = fld("secondpass"), fData = fld("Data"), fDataFatto = fld("DataFatto"),
               fDataPagato = fld("Data_Pagato"), fDataFatt = fld("data_fatt"), fTempo = fld("Tempo"),
               fDottore = fld("Dottore"), fTipo = fld("Tipo"), fStato = fld("Stato"), fSconv = fld("SCONV"),
               fDiagnosi = fld("Diagnosi"), fNote = fld("Note"), fBadge = fld("Badge"), fCognome = fld("Cognome"),
               fNome = fld("Nome"), fAnniDiv = fld("Fatta Anni Div"), fProg = fld("Progressivo"), fId = fld("ID"),
               fIdFatt = fld("idfatt"), fCodice = fld("codice_cliente"), fCartella = fld("numero_cartella"),
               fRec = fld("ContRec"), fFile = fld("File"), fPrezzo = fld("Prezzo"), fPConv = fld("prezzo_conv"),
               fPPaz = fld("prezzo_paz"), fListino = fld("prezzo_listino");
  // DATAFATCONTAB and PREZZOINFATT are selected by the second pass only, so their indexes may be
  // used only where second is true.
  auto col = [&q](const char* name) { return q.columnIndex(QString::fromLatin1(name)); };
  const int cTerapia = col("TERAPIA"), cDente = col("DENTE"), cData = col("DATA"), cDataFatto = col("DATAFATTO"),
            cDescr = col("DESCRIZIONE"), cTempo = col("TEMPO"), cDottore = col("DOTTORE"), cFatto = col("FATTO"),
            cPrezzo = col("PREZZO"), cTipo = col("TIPO"), cProg = col("PROGRESSIVO"), cStato = col("STATO"),
            cConv = col("CONVENZIONE"), cCognome = col("COGNOME"), cNome = col("NOME"), cIdFatt = col("IDFATT"),
            cIdPag = col("IDPAG"), cDataFatt = col("DATA_FATT"), cPrezzoSc = col("PREZZOSC"), cSconv = col("SCONV"),
            cDiagnosi = col("DIAGNOSI"), cAnniDiv = col("FATTA_ANNI_DIV"), cDataPagato = col("DATA_PAGATO"),
            cPrezzoConv = col("PREZZO_CONV"), cBadge = col("BADGE"), cNote = col("NOTE"), cAutoId = col("AUTOID"),
            cCodice = col("CODICE_CLIENTE"), cCartella = col("NUMERO_CARTELLA"), cDataFatCont = col("DATAFATCONTAB"),
            cPrezzoInFatt = col("PREZZOINFATT");
  std::vector<std::vector<QVariant>> rows;
  Currency periodo;
  int i = 0;
  while (q.next()) {
    ++i;
    // Reports the first row and each tenth, and the call after the loop gives the last position:
    // 25 rows give 1, 10, 20 and 25.
    if (progress && (i % 10 == 0 || i == 1)) progress(second, i, n);
    // A stop leaves the loop but not the method: the rows read so far are still listed and counted
    // in the period amount, so list and total agree.
    if (StopRow(file)) break;
    const int idfatt = q.value(cIdFatt).asInteger();
    // Skipped after i was advanced, so progress still reaches the counted n, although the list
    // gets fewer rows than that.
    if (idfatt == 1) continue;  // left out of this list
    std::vector<QVariant> v(static_cast<size_t>(nf));
    const int prog = q.value(cProg).asInteger();
    const QString terapia = q.value(cTerapia).asString().trimmed();
    v[fSecond] = second;
    // A PROGRESSIVO of 1 or more marks the code with a leading minus: C5 becomes -C5.
    // AggiornaIdTer therefore passes the shown code through ChartCode before comparing it with the
    // invoice line.
    v[fTerapia] = prog >= 1 ? QStringLiteral("-") + terapia : terapia;
    v[fDiagnosi] = q.value(cDiagnosi).asString().trimmed();
    v[fData] = dateOrNull(q.value(cData));
    v[fDataFatto] = dateOrNull(q.value(cDataFatto));
    v[fDataPagato] = dateOrNull(q.value(cDataPagato));
    v[fTempo] = q.value(cTempo).asString().trimmed();
    v[fDottore] = q.value(cDottore).asString().trimmed();
    v[fDescr] = q.value(cDescr).asString().trimmed();
    v[fNote] = q.value(cNote).asString().trimmed();
    v[fCodice] = q.value(cCodice).asInteger();
    v[fCartella] = q.value(cCartella).asInteger();
    v[fZona] = q.value(cDente).asString().trimmed();
    v[fFatto] = q.value(cFatto).asString().trimmed() == QLatin1String("1");
    v[fTipo] = q.value(cTipo).asString().trimmed();
    v[fProg] = prog;
    v[fId] = q.value(cAutoId).asInteger();
    // A null state stays empty in the list instead of turning into 0; agreement and SCONV are
    // treated the same way.
    if (const db::Value s = q.value(cStato); !s.isNull()) v[fStato] = s.asInteger();
    const db::Value conv = q.value(cConv);
    const bool convenzione = conv.asString().trimmed() == QLatin1String("1");
    if (!conv.isNull()) v[fConv] = convenzione;
    if (const db::Value s = q.value(cSconv); !s.isNull()) v[fSconv] = s.asString().trimmed();
    v[fCognome] = q.value(cCognome).asString().trimmed();
    v[fNome] = q.value(cNome).asString().trimmed();
    if (cBadge >= 0) v[fBadge] = q.value(cBadge).asString().trimmed();
    v[fAnniDiv] = q.value(cAnniDiv).asString().trimmed();
    v[fFatturata] = idfatt > 0;
    v[fPagato] = q.value(cIdPag).asInteger() > 0;
    v[fIdFatt] = idfatt;
    if (!q.value(cDataFatt).isNull())
      v[fDataFatt] = second ? q.value(cDataFatCont).asDateTime() : q.value(cDataFatt).asDateTime();
    const db::Value p = q.value(cPrezzoSc);
    // A null discounted price is passed as nullopt, distinct from zero. It can come only from the
    // second pass, since PrezzoSc <> 0 in the first drops nulls too.
    clinical::TShares s = clinical::AgreementShares(p.isNull() ? std::nullopt : std::optional<Currency>(p.asCurrency()),
                                                    q.value(cPrezzoConv).asCurrency(), convenzione);
    // The balance contains this treatment as not invoiced, so its shares are subtracted: 50
    // becomes -50. An invoice line with a price of zero or less leaves the signs as they are. The
    // list price below is not negated.
    if (second && q.value(cPrezzoInFatt).asCurrency() > Currency()) {
      s.prezzo = -s.prezzo;
      s.paz = -s.paz;
      if (s.conv) s.conv = -*s.conv;
    }
    v[fPrezzo] = QVariant::fromValue(s.prezzo);
    if (s.conv) v[fPConv] = QVariant::fromValue(*s.conv);
    v[fPPaz] = QVariant::fromValue(s.paz);
    v[fListino] = QVariant::fromValue(q.value(cPrezzo).asCurrency());
    v[fFile] = file;
    v[fRec] = ++ContRec;
    // Sums after the sign change, so the period amount is the sum of the Prezzo column without the
    // carry-forward row.
    periodo += s.prezzo;
    rows.push_back(std::move(v));
  }
  q.close();
  if (progress) progress(second, i, n);
  m_saldoPeriodo += periodo;
  dxMemData1.appendRows(std::move(rows));
}

// Walks the list and updates the file each row came from, keeping one connection open at a time.
// It moves the list's position, which ends on the first row whether it succeeds or throws.
void TTreatmentsToInvoice::AggiornaIdTer(const std::function<db::Database*(int file)>& fileOf) {
  if (!computed || !dxMemData1.active()) throw lm::Error(QStringLiteral("Avviare prima la query di statistica"));
  db::Database* current = nullptr;
  int currentFile = -1;
  // Commits what is open and closes the connection. Errors here are swallowed, because it also
  // runs while another exception is being handled and must not replace it.
  auto closeCurrent = [&] {
    if (!current) return;
    try {
      if (current->defaultTransaction()->inTransaction()) current->defaultTransaction()->commit();
      current->close();
    } catch (const std::exception&) {
    }
    current = nullptr;
  };
  try {
    for (dxMemData1.first(); !dxMemData1.eof(); dxMemData1.next()) {
      const int idfatt = dxMemData1.fieldByName(QStringLiteral("idfatt")).asInteger();
      // The same limit as in the list, where number 1 is left out and 0 or less means not
      // invoiced.
      if (idfatt <= 1) continue;
      const int file = dxMemData1.fieldByName(QStringLiteral("File")).asInteger();
      // The file is remembered even when fileOf returns nullptr, so its remaining rows are skipped
      // without asking again for each one.
      if (file != currentFile) {
        closeCurrent();
        currentFile = file;
        current = fileOf(file);
        if (current && !current->connected()) current->open();
      }
      if (!current) continue;
      db::Transaction* tr = current->defaultTransaction();
      tr->startIfNeeded();
      db::Query u(current, tr);
      u.setSQL(QString::fromLatin1(kUpdateIdTer));
      u.bind(QStringLiteral("codice_cliente"), dxMemData1.fieldByName(QStringLiteral("codice_cliente")).asInteger());
      u.bind(QStringLiteral("numero_cartella"), dxMemData1.fieldByName(QStringLiteral("numero_cartella")).asInteger());
      u.bind(QStringLiteral("autoid"), dxMemData1.fieldByName(QStringLiteral("ID")).asInteger());
      u.bind(QStringLiteral("idfatt"), idfatt);
      u.bind(QStringLiteral("terapia"), clinical::ChartCode(dxMemData1.fieldByName(QStringLiteral("Terapia")).asString()));
      u.execute();
      // Commits row by row: a later failure can't undo this link, and the next treatment with the
      // same code finds this line taken and gets another.
      tr->commitRetaining();
    }
  } catch (...) {
    // The rollback must come before closeCurrent, which would otherwise commit the transaction of
    // the failed update.
    if (current && current->defaultTransaction()->inTransaction()) current->defaultTransaction()->rollback();
    closeCurrent();
    dxMemData1.first();
    throw;
  }
  closeCurrent();
  dxMemData1.first();
}

// Files are handled one after the other, and an exception ends the loop, so the files after the
// failing one are not updated.
void TTreatmentsToInvoice::AggiornaDataFattura(const std::vector<db::Database*>& files) {
  for (db::Database* d : files) {
    if (!d) continue;
    WriteInFile(*d, [d](db::Transaction* tr) {
      db::Query u(d, tr);
      u.setSQL(QString::fromLatin1(kUpdateDataFatt));
      u.execute();
    });
  }
}

// Opens the file if needed and leaves it open. It works in the file's default transaction and ends
// it, by commit or rollback, so the caller shouldn't have work of its own pending there.
std::vector<std::pair<QDate, QString>> TTreatmentsToInvoice::FattureDellaPrestazione(db::Database& file, int id) {
  std::vector<std::pair<QDate, QString>> out;
  db::Transaction* tr = file.defaultTransaction();
  try {
    if (!file.connected()) file.open();
    tr->startIfNeeded();
    db::Query q(&file, tr);
    // The results are read by position, 5 for the invoice date and 4 for its number, so the order
    // of the selected columns matters. Without an order by, the invoices come in no fixed order.
    q.setSQL(QStringLiteral(
        "SELECT  CLINICA.DATAFATTO, CLINICA.TERAPIA, CLINICA.AUTOID, CLINICA.FATTO, CONTAB.NUMERO as NUMEROFAT, "
        "CONTAB.DATA as DATAFAT\nFROM  CLINICA, DETTAGLIOFAT,CONTAB where clinica.AUTOID = DETTAGLIOFAT.IDTER and  "
        "DETTAGLIOFAT.AUTOID = CONTAB.AUTOID\nand CLINICA.CODICE_CLIENTE = DETTAGLIOFAT.CODICE_CLIENTE\n"
        "and CLINICA.NUMERO_CARTELLA = DETTAGLIOFAT.NUMERO_CARTELLA\nand   CLINICA.AUTOID = :ID"));
    q.bind(QStringLiteral("ID"), id);
    q.execute();
    while (q.next()) out.emplace_back(q.value(5).asDate(), q.value(4).asString().trimmed());
    q.close();
    tr->commit();
  } catch (...) {
    if (tr->inTransaction()) tr->rollback();
    throw;
  }
  return out;
}
