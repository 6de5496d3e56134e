/*
 * Sums costs and revenues per account over the data files and works out the income of the period.
 * For each file ElaboraFile rebuilds the account tables and runs up to three grouped queries:
 * movements, sub-account lines and invoice lines. AccumulaConti books their rows into the cost,
 * revenue and excluded tables and into running totals shared by all files. CompletaTotali then
 * adds the summary lines and the result, once, after the last file.
 */
#include "Income.h"

#include <map>

#include "CashRules.h"
#include "FbDatabase.h"
#include "QsLocale.h"

using ds::FieldType;

namespace {

const char* const kNotFound = "Attenzione. Conto non trovato. Verificare la configurazione contabile";

void accountFields(ds::MemDataSet& t) {
  t.addField(QStringLiteral("Sigla"), FieldType::String, 6);
  t.addField(QStringLiteral("Descrizione"), FieldType::String, 80);
  t.addField(QStringLiteral("ESCLUSO_RED"), FieldType::String, 1);
  t.addField(QStringLiteral("INDEDUCIBILE"), FieldType::SmallInt);
  t.open();
}

void amountFields(ds::MemDataSet& t, std::initializer_list<const char*> amounts) {
  t.addField(QStringLiteral("D"), FieldType::String, 1);  // the detail mark of the grids
  t.addField(QStringLiteral("Sigla"), FieldType::String, 6);
  t.addField(QStringLiteral("Descrizione"), FieldType::String, 80);
  for (const char* a : amounts) t.addField(QString::fromLatin1(a), FieldType::Currency);
  t.addField(QStringLiteral("Dettaglio"), FieldType::SmallInt);
  t.open();
}

void appendAccount(ds::MemDataSet& t, const QString& sigla, const QString& descr, const QString& escluso, int n) {
  t.append();
  t.fieldByName(QStringLiteral("Sigla")).setAsString(sigla);
  t.fieldByName(QStringLiteral("Descrizione")).setAsString(descr);
  t.fieldByName(QStringLiteral("ESCLUSO_RED")).setAsString(escluso);
  t.fieldByName(QStringLiteral("INDEDUCIBILE")).setAsInteger(n);
  t.post();
}

// The date and heading conditions every statement shares.
QString conditions(const TIncome& in, const char* headingColumn) {
  QString c;
  if (!in.wholeFile) c += QStringLiteral(" AND (Data BETWEEN :D1 AND :D2)");
  if (!in.intest.isEmpty()) c += QStringLiteral(" and %1 = :INTEST").arg(QLatin1String(headingColumn));
  return c;
}

// Repeats the tests of conditions one for one: a parameter must be bound exactly when the SQL text
// contains it, so the two functions change together.
void bindConditions(db::Query& q, const TIncome& in) {
  if (!in.wholeFile) {
    q.bind(QStringLiteral("D1"), in.D1);
    q.bind(QStringLiteral("D2"), in.D2);
  }
  if (!in.intest.isEmpty()) q.bind(QStringLiteral("INTEST"), in.intest);
}

const char* const kJoin =
    "FROM DettaglioFat,contab WHERE  CONTAB.CODICE_CLIENTE=DETTAGLIOFAT.CODICE_CLIENTE AND "
    "CONTAB.NUMERO_CARTELLA=DETTAGLIOFAT.NUMERO_CARTELLA AND CONTAB.AUTOID=DETTAGLIOFAT.AUTOID";

}  // namespace

TIncome::TIncome() {
  dxMemContiCosto.setObjectName(QStringLiteral("dxMemContiCosto"));
  dxMemContiRicavo.setObjectName(QStringLiteral("dxMemContiRicavo"));
  dxMemCosti.setObjectName(QStringLiteral("dxMemCosti"));
  dxMemRicavi.setObjectName(QStringLiteral("dxMemRicavi"));
  dxMemFR.setObjectName(QStringLiteral("dxMemFR"));
  dxMemData1.setObjectName(QStringLiteral("dxMemData1"));
  accountFields(dxMemContiCosto);
  accountFields(dxMemContiRicavo);
  amountFields(dxMemCosti, {"Importo"});
  amountFields(dxMemRicavi, {"Importo"});
  amountFields(dxMemFR, {"Incassi", "Pagamenti"});
  for (const char* f : {"Costi", "Ricavi", "Reddito"}) dxMemData1.addField(QString::fromLatin1(f), FieldType::Currency);
  dxMemData1.open();
  kbmMemTableDet.addField(QStringLiteral("Totale"), FieldType::Currency);
  kbmMemTableDet.addField(QStringLiteral("Iva"), FieldType::Currency);
  kbmMemTableDet.addField(QStringLiteral("Conto"), FieldType::String, 6);
  kbmMemTableDet.addField(QStringLiteral("Tipo"), FieldType::Integer);
  kbmMemTableDet.open();
}

// The account tables are not cleared here, since ElaboraFile rebuilds them for each file.
void TIncome::Start() {
  for (ds::MemDataSet* t : {&dxMemCosti, &dxMemRicavi, &dxMemFR, &dxMemData1, &kbmMemTableDet}) t->emptyTable();
  Costi = Ricavi = IvaForn = RAClie = RAForn = BolliClie = Currency();
}

bool TIncome::Load(const std::vector<db::Database*>& files, bool archive) {
  Start();
  const bool ok = EachFile(files, archive, [this](int f, db::Database* d) { return ElaboraFile(f, d); });
  // Runs after a failure or a stop as well, so the totals cover what was read. It adds to Costi
  // and Ricavi, so a second call without Start would count the summary amounts twice.
  CompletaTotali();
  return ok;
}

// Done anew for each file, which also drops the placeholder accounts that AccumulaConti added for
// codes missing from the chart. Revenue accounts get 0 as their non-deductible share.
void TIncome::RebuildAccountTables() {
  dxMemContiCosto.emptyTable();
  dxMemContiRicavo.emptyTable();
  for (const TChartAccount& a : chart)
    appendAccount(a.revenue ? dxMemContiRicavo : dxMemContiCosto, a.sigla, a.descrizione, a.esclusoRed,
                  a.revenue ? 0 : a.indeducibile);
}

bool TIncome::ElaboraFile(int file, db::Database* d) {
  RebuildAccountTables();
  return InFile(file, d, [&](db::Transaction* tr) {
    // isIva decides which kinds are read: movements 1, 3, 4 and 11 with lines of kind 7, or else
    // kinds 0 and 8 in both queries, with 3, 4 and 11 added for movements.
    const QString movWhere = isIva ? QStringLiteral("where Conto <> '' and Conto <> '-1' and Tipo in (1,3,4,11)")
                                   : QStringLiteral("where Conto <> '' and Conto <> '-1' and Tipo in (0,8,3,4,11)");
    const QString lineWhere = isIva
                                  ? QStringLiteral("and SIGLACONV <> '' and SIGLACONV <> '-1'  and Tipo in (7)")
                                  : QStringLiteral("and SIGLACONV <> '' and SIGLACONV <> '-1'  and Tipo in (0,8)");
    // A line with SIGLACONV -1 is read by this condition and shut out by lineWhere, so no line is
    // summed by both queries.
    const QString subWhere = QStringLiteral("and DettaglioFat.CONTO <> '' and SIGLACONV = '-1'  and Tipo = 0");
    // Conditions are bound for every statement, so each SQL text passed in must include
    // conditions(). An exception thrown by the row callback leaves through InFile, which rolls
    // back and reports it.
    auto run = [&](const QString& sql, const std::function<void(db::Query&)>& each) {
      db::Query q(d, tr);
      q.setSQL(sql);
      bindConditions(q, *this);
      q.execute();
      while (q.next() && !StopRow(file)) each(q);
      q.close();
    };

    std::vector<Row> rows;
    run(QStringLiteral("SELECT Sum(Importo) AS Totale,Sum(ImportoIVA) as Iva,Sum(ImportoRA) as RA,Sum(Importo_Tasse) as "
                       "Bolli, Conto,Tipo\nFROM contab\n") +
            movWhere + conditions(*this, "Intestazione") + QStringLiteral("\nGROUP BY Conto,Tipo"),
        [&](db::Query& q) {
          rows.push_back({q.value(4).asString().trimmed(), q.value(5).asInteger(), q.value(0).asCurrency(),
                          q.value(1).asCurrency(), q.value(2).asCurrency(), q.value(3).asCurrency()});
        });
    AccumulaConti(Source::Movements, rows);

    if (CBRicSottoConti && !stopped) {
      // the VAT of a sub-account line is kept as text in its description
      std::map<std::pair<QString, int>, Row> sub;
      // Grouping by the description gives each group a single VAT text, which is multiplied by the
      // number of lines: three lines of 50.00 with the text 11.00 add 150.00 and 33.00 of VAT. The
      // map then joins the groups of one account and kind.
      run(QStringLiteral("SELECT Sum(DettaglioFat.Prezzo) AS Totale, Count(*) as N, DettaglioFat.Descrizione as Iva, "
                         "DettaglioFat.Conto, DettaglioFat.Q As Tipo\n") +
              QLatin1String(kJoin) + QStringLiteral("\n") + subWhere + conditions(*this, "contab.intestazione") +
              QStringLiteral("\nGROUP BY DettaglioFat.CONTO, DettaglioFat.Q, DettaglioFat.Descrizione"),
          [&](db::Query& q) {
            bool ok = true;
            const Currency vat = cash::VatTextValue(q.value(2).asString(), &ok);
            // Ends the reading of this file; the movements booked just above stay in the totals.
            if (!ok) throw std::runtime_error("IVA non numerica nelle righe dei sottoconti");
            Row& r = sub[{q.value(3).asString().trimmed(), q.value(4).asInteger()}];
            r.conto = q.value(3).asString().trimmed();
            r.tipo = q.value(4).asInteger();
            r.totale += q.value(0).asCurrency();
            r.iva += vat * q.value(1).asInt64();
          });
      rows.clear();
      for (auto& [k, r] : sub) rows.push_back(r);
      AccumulaConti(Source::SubAccounts, rows);
    }

    if (!stopped) {
      // Lines: the amount per account and kind, with the VAT of each line from its VAT
      // code (rounded per line to cents); lines of one price and code share the rounding.
      std::map<std::pair<QString, int>, Row> lines;
      run(QStringLiteral("SELECT Sum(DettaglioFat.Prezzo) AS Totale, Count(*) as N, DettaglioFat.Prezzo, "
                         "DettaglioFat.Terapia As CodIva, DettaglioFat.SIGLACONV as Conto, DettaglioFat.Q As Tipo\n") +
              QLatin1String(kJoin) + QStringLiteral("\n") + lineWhere + conditions(*this, "contab.intestazione") +
              QStringLiteral("\nGROUP BY SIGLACONV,Q,Terapia,Prezzo"),
          [&](db::Query& q) {
            const QString conto = q.value(4).asString().trimmed();
            // Filtered here and not only in AccumulaConti, so that the detail table too holds just
            // the chosen account.
            if (!FtConto.isEmpty() && FtConto != conto) return;
            Row& r = lines[{conto, q.value(5).asInteger()}];
            r.conto = conto;
            r.tipo = q.value(5).asInteger();
            r.totale += q.value(0).asCurrency();
            const auto rate = vatRates.constFind(q.value(3).asString().trimmed());
            // Rounding comes before the multiplication: three lines of 10.02 at 22 give 2.20 each
            // and 6.60 in all, where the rate on the sum of 30.06 would give 6.61. A VAT code
            // without a rate adds no VAT, but its amount still counts.
            if (rate != vatRates.cend())
              r.iva += q.value(2).asCurrency().mulDiv(*rate, 100).roundedCents() * q.value(1).asInt64();
          });
      rows.clear();
      for (auto& [k, r] : lines) {
        // The map lives for one file, so the detail table gets a row per account and kind from
        // each file, not joined across files.
        kbmMemTableDet.append();
        kbmMemTableDet.fieldByName(QStringLiteral("Totale")).setAsCurrency(r.totale);
        kbmMemTableDet.fieldByName(QStringLiteral("Iva")).setAsCurrency(r.iva);
        kbmMemTableDet.fieldByName(QStringLiteral("Conto")).setAsString(r.conto);
        kbmMemTableDet.fieldByName(QStringLiteral("Tipo")).setAsInteger(r.tipo);
        kbmMemTableDet.post();
        rows.push_back(r);
      }
      AccumulaConti(Source::Lines, rows);
    }
  });
}

// Adds the deductible part only: 100 with 20 percent non-deductible adds 80, and with 100 percent
// adds nothing.
void TIncome::SommaValore(Currency& total, Currency value, int indeducibile) {
  total += indeducibile == 0 ? value : value.mulDiv(100 - indeducibile, 100);
}

void TIncome::SottraiValore(Currency& total, Currency value, int indeducibile) {
  total -= indeducibile == 0 ? value : value.mulDiv(100 - indeducibile, 100);
}

// Keeps one row per account in a table, across queries and files: the first amount creates the
// row, later ones are added to it. Dettaglio 1 and the mark in D set these rows apart from the
// summary rows of CompletaTotali, which get 0.
void TIncome::addTo(ds::MemDataSet& table, const QString& sigla, const QString& descr, const char* field, Currency v) {
  if (table.locate(QStringLiteral("Sigla"), sigla)) {
    table.edit();
  } else {
    table.append();
    table.fieldByName(QStringLiteral("Sigla")).setAsString(sigla);
    table.fieldByName(QStringLiteral("Descrizione")).setAsString(descr);
    table.fieldByName(QStringLiteral("Dettaglio")).setAsInteger(1);
    table.fieldByName(QStringLiteral("D")).setAsString(QStringLiteral("»"));
  }
  ds::Field& f = table.fieldByName(QString::fromLatin1(field));
  f.setAsCurrency(f.asCurrency() + v);
  table.post();
}

void TIncome::AccumulaConti(Source source, const std::vector<Row>& rows) {
  const bool movements = source == Source::Movements;
  for (const Row& r : rows) {
    const QString& a = r.conto;
    if (!FtConto.isEmpty() && FtConto != a) continue;
    ds::MemDataSet* accounts = nullptr;
    // locate also puts the cursor on the account, and the reads below depend on it. Costs are
    // searched first, so a code present in both tables is treated as a cost.
    if (dxMemContiCosto.locate(QStringLiteral("Sigla"), a)) {
      accounts = &dxMemContiCosto;
    } else if (dxMemContiRicavo.locate(QStringLiteral("Sigla"), a)) {
      accounts = &dxMemContiRicavo;
    } else {
      // A code missing from the chart is booked as a fully deductible cost under a warning text,
      // so its amount stays visible. Later rows of the same file find the entry made here.
      appendAccount(dxMemContiCosto, a, QString::fromLatin1(kNotFound), QStringLiteral("0"), 0);
      accounts = &dxMemContiCosto;
    }
    const bool revenue = accounts == &dxMemContiRicavo;
    // With sub-accounts on, revenue comes from that source alone; cost accounts still take all
    // three sources.
    if (revenue && CBRicSottoConti && source != Source::SubAccounts) continue;
    const QString descr = accounts->fieldByName(QStringLiteral("Descrizione")).asString();
    const bool keptOut = accounts->fieldByName(QStringLiteral("ESCLUSO_RED")).asString() == QLatin1String("1");
    const int n = revenue ? 0 : accounts->fieldByName(QStringLiteral("INDEDUCIBILE")).asInteger();
    if (revenue) {
      // Kind 3 reduces revenue: an amount of 100 enters Ricavi and the account's row as -100.
      const qint64 s = r.tipo == 3 ? -1 : 1;
      if (keptOut) {
        // An excluded account goes to dxMemFR alone and leaves Ricavi, RAClie and BolliClie as
        // they are. Its VAT is added only for movements and only with CBIva.
        addTo(dxMemFR, a, descr, "Incassi", movements && CBIva ? r.totale + r.iva : r.totale);
        continue;
      }
      Ricavi += r.totale * s;
      // Only the movements query fills ra and bolli; in the rows of the other two sources they
      // keep their initial value.
      if (movements) {
        RAClie += r.ra * s;
        BolliClie += r.bolli * s;
      }
      if (CBIvaRicavi) Ricavi += r.iva * s;
      addTo(dxMemRicavi, a, descr, "Importo", (CBIvaRicavi ? r.totale + r.iva : r.totale) * s);
      continue;
    }
    if (keptOut) {
      Currency v;
      // Starting from a zero v, the helper yields just the deductible part to show under
      // Pagamenti.
      SommaValore(v, movements && CBIva ? r.totale + r.iva : r.totale, n);
      addTo(dxMemFR, a, descr, "Pagamenti", v);
      continue;
    }
    // Kind 4 reduces costs, after the non-deductible share is taken off: 100 with 20 percent
    // non-deductible lowers the total by 80.
    auto add = [&](Currency& total, Currency value) {
      if (r.tipo == 4)
        SottraiValore(total, value, n);
      else
        SommaValore(total, value, n);
    };
    add(Costi, r.totale);
    if (movements) add(RAForn, r.ra);
    // CBIva decides where the VAT shows, not whether it counts. For 100 plus 22, fully deductible,
    // the account's row shows 122 with it; without it the row shows 100, and CompletaTotali adds a
    // separate line of 22. Costi ends at 122 both ways.
    add(CBIva ? Costi : IvaForn, r.iva);
    Currency v;
    add(v, CBIva ? r.totale + r.iva : r.totale);
    addTo(dxMemCosti, a, descr, "Importo", v);
  }
}

void TIncome::CompletaTotali() {
  // Summary rows are appended without a search for an existing one, so they rely on Start having
  // emptied the tables.
  auto summary = [](ds::MemDataSet& t, const QString& sigla, int text, const char* field, Currency v) {
    t.append();
    t.fieldByName(QStringLiteral("Sigla")).setAsString(sigla);
    t.fieldByName(QStringLiteral("Descrizione")).setAsString(LoadLocalizedString(text));
    t.fieldByName(QString::fromLatin1(field)).setAsCurrency(v);
    t.fieldByName(QStringLiteral("Dettaglio")).setAsInteger(0);
    t.post();
  };
  if (!IvaForn.isZero()) {
    summary(dxMemCosti, QStringLiteral("IvaInd"), 52126, "Importo", IvaForn);
    Costi += IvaForn;
  }
  if (!BolliClie.isZero()) {
    // The option chooses between counting the amount as revenue and merely showing it among the
    // items outside the result. RAClie and RAForn below work the same way with their own options.
    if (sommaBolliClie) {
      summary(dxMemRicavi, QStringLiteral("BC"), 52129, "Importo", BolliClie);
      Ricavi += BolliClie;
    } else {
      summary(dxMemFR, QStringLiteral("BC"), 52129, "Incassi", BolliClie);
    }
  }
  if (!RAClie.isZero()) {
    if (sommaRAClie) {
      summary(dxMemRicavi, QStringLiteral("RAClie"), 52128, "Importo", RAClie);
      Ricavi += RAClie;
    } else {
      // Shown without its sign here: -20 appears as 20. When it is summed into Ricavi, the sign is
      // kept.
      summary(dxMemFR, QStringLiteral("RAClie"), 52128, "Incassi", RAClie < Currency() ? -RAClie : RAClie);
    }
  }
  if (!RAForn.isZero()) {
    if (SommaRAForn) {
      summary(dxMemCosti, QStringLiteral("RAProf"), 52127, "Importo", RAForn);
      Costi += RAForn;
    } else {
      summary(dxMemFR, QStringLiteral("RAProf"), 52127, "Pagamenti", RAForn);
    }
  }
  dxMemCosti.first();
  dxMemRicavi.first();
  dxMemFR.first();
  // Comes after the summary lines, because they still change Costi and Ricavi. The table holds a
  // single row, so the old one is removed first.
  dxMemData1.emptyTable();
  dxMemData1.append();
  dxMemData1.fieldByName(QStringLiteral("Costi")).setAsCurrency(Costi);
  dxMemData1.fieldByName(QStringLiteral("Ricavi")).setAsCurrency(Ricavi);
  dxMemData1.fieldByName(QStringLiteral("Reddito")).setAsCurrency(Ricavi - Costi);
  dxMemData1.post();
}

// Replaces an account code in customers, movements and invoice lines within one transaction: if
// the third update fails, the first two are rolled back and the exception reaches the caller.
void SostituisciInFile(db::Database& d, const QString& oldCode, const QString& newCode) {
  WriteInFile(d, [&](db::Transaction* tr) {
    // The three statements use the same two parameter names, which lets one loop bind them all; a
    // statement added here must keep to those names.
    for (const char* sql : {"Update ANAGRAFICA Set CONTO = :NUOVO Where CONTO = :VECCHIO",
                            "Update CONTAB Set CONTO = :NUOVO Where CONTO = :VECCHIO",
                            "Update DETTAGLIOFAT Set SIGLACONV = :NUOVO Where SIGLACONV = :VECCHIO"}) {
      db::Query q(&d, tr);
      q.setSQL(QString::fromLatin1(sql));
      q.bind(QStringLiteral("NUOVO"), newCode);
      q.bind(QStringLiteral("VECCHIO"), oldCode);
      q.execute();
    }
  });
}
