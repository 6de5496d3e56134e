/*
 * Builds a profitability table in memory, one row per code of the chosen price list. Load reads
 * the list from the configuration database, then ElaboraFile runs two grouped queries on a data
 * file and SommaPrestazioni adds their results to the matching rows. Until the last file is in,
 * the laboratory and material costs are per treatment; CompletaCosti then turns them into totals,
 * so it must run once, after the files. The derived columns are not stored by the load: the
 * calculation handler works them out from the row's sums through ListinoValues.
 */
#include "PriceListAnalysis.h"

#include <cmath>

#include "FbDatabase.h"
#include "TableName.h"

using ds::FieldType;
using namespace compens;

// Data fields are added before the calculated ones, and their order is a contract: Load fills rows
// by position (0 TERAPIA, 2 Q, 5 TIPO, 9 PercOp). A data field inserted in the middle would shift
// those positions without any compile error. The handler set here captures this, so it works on
// the members of this very object.
TPriceListAnalysis::TPriceListAnalysis() {
  dxMemData1.setObjectName(QStringLiteral("dxMemData1"));
  dxMemData1.addField(QStringLiteral("TERAPIA"), FieldType::String, 10, true);
  for (const TFieldSpec& f : std::initializer_list<TFieldSpec>{{"DESCRIZIONE", FieldType::String, 60},
                                                                {"Q", FieldType::Integer},
                                                                {"PREZZO", FieldType::Currency},
                                                                {"TEMPO", FieldType::Integer},
                                                                {"TIPO", FieldType::String, 2},
                                                                {"COSTOLAB", FieldType::Currency},
                                                                {"COSTOMAT", FieldType::Currency},
                                                                {"TIPOPERCOP", FieldType::String, 1},
                                                                {"PercOp", FieldType::Integer}})
    dxMemData1.addField(QString::fromLatin1(f.name), f.type, f.size);
  dxMemData1.addCalcField(QStringLiteral("TIPOLOOKUP"), FieldType::String, 30);
  dxMemData1.addCalcField(QStringLiteral("TempoMedio"), FieldType::Integer);
  for (const char* f : {"TotOrario", "TotOp", "TotCostiVar", "MDC", "TotCosti", "TotMargine"})
    dxMemData1.addCalcField(QString::fromLatin1(f), FieldType::Currency);
  for (const char* f : {"PercOrario", "PercCosti", "PercMargine"}) dxMemData1.addCalcField(QString::fromLatin1(f), FieldType::Float);
  dxMemData1.addCalcField(QStringLiteral("UtileOrario"), FieldType::Currency);
  dxMemData1.addCalcField(QStringLiteral("Grafico"), FieldType::String, 1);  // drawn by the screen
  const std::pair<const char*, const char*> labels[] = {
      {"PercOp", "Perc. Op."},         {"TIPOLOOKUP", "Tipologia"},        {"TotOrario", "Costo Fisso"},
      {"TotOp", "Costo Op."},          {"TotCostiVar", "Costo Variabile"}, {"MDC", "M.d.C."},
      {"TotCosti", "Costo Totale"},    {"TotMargine", "Utile Netto"},      {"PercOrario", "% Costi Fissi"},
      {"PercCosti", "% Costi Variabili"}, {"PercMargine", "% Utile"},      {"UtileOrario", "Utile Orario"}};
  // dxMemData1CalcFields
  dxMemData1.onCalcFields = [this](ds::DataSet& t) {
    auto fld = [&t](const char* f) -> ds::Field& { return t.fieldByName(QString::fromLatin1(f)); };
    // Keeps a missing cost distinct from a cost of zero when it is handed to ListinoValues.
    auto opt = [&fld](const char* f) -> std::optional<Currency> {
      const ds::Field& x = fld(f);
      return x.isNull() ? std::nullopt : std::optional<Currency>(x.asCurrency());
    };
    // A TIPO not found in tipologie gives an empty description. tipologie and costoOrario are read
    // when a row is calculated, so they need their values before the rows are used.
    fld("TIPOLOOKUP").setAsString(tipologie.value(fld("TIPO").asString().trimmed()));
    TListinoInput in;
    // PREZZO, TEMPO and Q are sums over the period and the files, not the price and time of a
    // single treatment.
    in.prezzo = fld("PREZZO").asCurrency();
    in.tempo = fld("TEMPO").asInteger();
    in.q = fld("Q").asInteger();
    in.costoLab = opt("COSTOLAB");
    in.costoMat = opt("COSTOMAT");
    in.tipoPercOp = fld("TIPOPERCOP").asString();
    in.percOp = fld("PercOp").asInteger();
    const TListinoValues v = ListinoValues(in, costoOrario);
    // A result that ListinoValues leaves empty becomes a null field rather than 0.
    auto put = [&fld](const char* f, const std::optional<Currency>& c) {
      fld(f).setValue(c ? QVariant::fromValue(*c) : QVariant());
    };
    fld("TempoMedio").setValue(v.tempoMedio ? QVariant(*v.tempoMedio) : QVariant());
    put("TotOrario", v.totOrario);
    put("TotOp", v.totOp);
    put("TotCostiVar", v.totCostiVar);
    put("MDC", v.mdc);
    put("TotCosti", v.totCosti);
    put("TotMargine", v.totMargine);
    put("UtileOrario", v.utileOrario);
    fld("PercOrario").setAsFloat(v.percOrario.toDouble());
    fld("PercCosti").setAsFloat(v.percCosti.toDouble());
    fld("PercMargine").setAsFloat(v.percMargine.toDouble());
  };
  dxMemData1.open();
  for (const auto& [f, label] : labels) dxMemData1.fieldByName(QString::fromLatin1(f)).setDisplayLabel(QString::fromLatin1(label));
}

// One code can come back in several rows, one for each distinct TEMPO. The condition on
// cartelle.disattiva also drops treatments with no matching cartelle row, since their null fails
// the test, so the left join acts as an inner one. Both period ends are included.
QString TPriceListAnalysis::AmountsSql() {
  // An empty STATO is part of the quote: it counts as 0. TEMPO is text, which a
  // dialect 3 connection cannot sum: the rows come grouped by it and the minutes are
  // summed here (text that is no number counts 0).
  return QStringLiteral(
      "select clinica.TERAPIA, SUM(CLINICA.PREZZOSC) As Prezzo,\n"
      "clinica.tempo, count(*) As n  from clinica\n"
      "left join cartelle on clinica.codice_cliente = cartelle.codice_cliente and\n"
      "clinica.numero_cartella = cartelle.numero_cartella\n"
      "where cartelle.disattiva in (0, 1)  and clinica.Fatto='1' and (coalesce(Stato, 0) = 0)\n"
      "and DataFatto  between :D1 and :D2 \n"
      "GROUP BY  CLINICA.TERAPIA, CLINICA.TEMPO");
}

// Differs from AmountsSql in counting just the rows with Progressivo 0. A treatment stored as rows
// 0, 1 and 2 thus counts once here, while the prices and minutes of all three go into the amounts.
// The other conditions must stay equal in both queries, or quantities and amounts would cover
// different treatments.
QString TPriceListAnalysis::QuantitiesSql() {
  return QStringLiteral(
      "select clinica.TERAPIA, COUNT(CLINICA.TERAPIA) as Q\n"
      "from clinica\n"
      "left join cartelle on clinica.codice_cliente = cartelle.codice_cliente and\n"
      "clinica.numero_cartella = cartelle.numero_cartella\n"
      "where cartelle.disattiva in (0, 1)  and clinica.Fatto='1' and (coalesce(Stato, 0) = 0) and (Progressivo = 0)\n"
      "and DataFatto  between :D1 and :D2 \n"
      "GROUP BY  CLINICA.TERAPIA");
}

bool TPriceListAnalysis::Load(db::Database& config, db::Transaction* tr, const std::vector<db::Database*>& files) {
  // The name is joined into the SQL text, because a table name cannot be a bound parameter; hence
  // both the name check and the match against the catalogue.
  const QString table = db::CheckedTableName(listino);
  if (table.isEmpty() || !listini.contains(table)) return true;  // nothing chosen: "Avvia" does nothing
  dxMemData1.setIndexFieldNames(QString());
  dxMemData1.emptyTable();
  stopped = false;
  // Rows are gathered here first, so a read that fails halfway leaves the table empty, not half
  // filled.
  std::vector<std::vector<QVariant>> rows;
  try {
    db::Query q(&config, tr);
    q.setSQL(QStringLiteral("select * from\n") + table + QStringLiteral("\nwhere progressivo = 0"));
    q.execute();
    const int cTer = q.columnIndex(QStringLiteral("TERAPIA")), cDescr = q.columnIndex(QStringLiteral("DESCRIZIONE")),
              cTipo = q.columnIndex(QStringLiteral("TIPO")), cRule = q.columnIndex(QStringLiteral("TIPOPERCOP")),
              cPerc = q.columnIndex(QStringLiteral("PERCOP")), cLab = q.columnIndex(QStringLiteral("COSTOLAB")),
              cMat = q.columnIndex(QStringLiteral("COSTOMAT"));
    int n = 0;  // the data fields
    for (int i = 0; i < dxMemData1.fieldCount(); ++i) n += dxMemData1.field(i).isCalculated() ? 0 : 1;
    while (q.next()) {
      std::vector<QVariant> v(n);
      v[0] = q.value(cTer).asString().trimmed().left(8);
      v[1] = q.value(cDescr).asString().trimmed();
      v[5] = q.value(cTipo).asString().trimmed();
      // The percentage rule, percentage and cost columns may be absent from a list: a negative
      // index leaves the field null. A zero percentage or cost is left null too.
      if (cRule >= 0) v[8] = q.value(cRule).asString().trimmed().left(1);
      if (cPerc >= 0 && q.value(cPerc).asInteger() != 0) v[9] = q.value(cPerc).asInteger();
      if (cLab >= 0 && !q.value(cLab).asCurrency().isZero()) v[6] = QVariant::fromValue(q.value(cLab).asCurrency());
      if (cMat >= 0 && !q.value(cMat).asCurrency().isZero()) v[7] = QVariant::fromValue(q.value(cMat).asCurrency());
      rows.push_back(std::move(v));
    }
    q.close();
  } catch (const std::exception& e) {
    throw std::runtime_error(QStringLiteral("Il listino %1 non può essere letto: %2").arg(table, QString::fromUtf8(e.what())).toStdString());
  }
  dxMemData1.appendRows(std::move(rows));
  // A failed or stopped file does not skip CompletaCosti, so the rows already summed still get
  // their total costs; the return value tells the caller that the result is partial.
  const bool ok = EachFile(files, false, [this](int f, db::Database* d) { return ElaboraFile(f, d); });
  CompletaCosti();
  dxMemData1.first();
  return ok && !stopped;
}

// Collects one file's figures in local maps and touches the table only after InFile has succeeded.
bool TPriceListAnalysis::ElaboraFile(int file, db::Database* d) {
  QHash<QString, std::pair<Currency, double>> amounts;
  QHash<QString, int> quantities;
  const bool ok = InFile(file, d, [&](db::Transaction* tr) {
    db::Query a(d, tr), q(d, tr);
    a.setSQL(AmountsSql());
    q.setSQL(QuantitiesSql());
    for (db::Query* s : {&a, &q}) {
      s->bind(QStringLiteral("D1"), D1);
      s->bind(QStringLiteral("D2"), D2);
      s->execute();
    }
    while (q.next()) quantities.insert(q.value(0).asString(), q.value(1).asInteger());
    q.close();
    while (a.next() && !StopRow(file)) {
      // Adds up the rows of one code: 2 treatments at 30 minutes and 1 at 45 give 2 x 30 + 45 =
      // 105 minutes.
      auto& sum = amounts[a.value(0).asString()];
      sum.first += a.value(1).asCurrency();
      if (!a.value(2).isNull())
        sum.second += double(a.value(3).asInt64()) * SettingNumber(a.value(2).asString()).value_or(0.0);
    }
    a.close();
  });
  // what a failed file gave is not counted: its rows are all or nothing
  if (ok) SommaPrestazioni(amounts, quantities);
  return ok;
}

// Called once per file that was read, adding to what earlier files left. Q, PREZZO and TEMPO start
// null after Load, so the first addition relies on a null reading as zero.
void TPriceListAnalysis::SommaPrestazioni(const QHash<QString, std::pair<Currency, double>>& amounts,
                                          const QHash<QString, int>& quantities) {
  ds::MemDataSet& t = dxMemData1;
  for (auto it = amounts.constBegin(); it != amounts.constEnd(); ++it) {
    // a code absent from the list, or done only as further rows, adds nothing
    auto qt = quantities.constFind(it.key());
    // A successful locate also makes the found row current, which is the one edited below.
    if (qt == quantities.constEnd() || !t.locate(QStringLiteral("TERAPIA"), it.key())) continue;
    t.edit();
    ds::Field& q = t.fieldByName(QStringLiteral("Q"));
    ds::Field& prezzo = t.fieldByName(QStringLiteral("PREZZO"));
    ds::Field& tempo = t.fieldByName(QStringLiteral("TEMPO"));
    q.setAsInteger(q.asInteger() + *qt);
    prezzo.setAsCurrency(prezzo.asCurrency() + it->first);
    // Fractions are cut once per file, on the code's sum: 37.5 minutes add 37, and two such files
    // add 74, not 75.
    tempo.setAsInteger(tempo.asInteger() + int(std::trunc(it->second)));
    t.post();
  }
}

// Running it twice on the same rows would multiply the costs by Q again.
void TPriceListAnalysis::CompletaCosti() {
  ds::MemDataSet& t = dxMemData1;
  // from the last row back: a deletion moves no row still to do
  for (int i = t.recordCount(); i >= 1; --i) {
    t.setRecNo(i);
    const int q = t.fieldByName(QStringLiteral("Q")).asInteger();
    // With eliminaNonMovimentate off, codes never done in the period stay in the table.
    if (q == 0 && eliminaNonMovimentate) {
      t.remove();
      continue;
    }
    t.edit();
    for (const char* f : {"COSTOLAB", "COSTOMAT"}) {
      ds::Field& c = t.fieldByName(QString::fromLatin1(f));
      // The list's unit cost is removed from a code with no treatments, as it would otherwise
      // stand as a cost incurred. For the others, a unit cost of 12.00 with Q 3 becomes 36.00, and
      // a null cost stays null.
      if (q == 0)
        c.clear();
      else if (!c.isNull())
        c.setAsCurrency(c.asCurrency() * qint64(q));
    }
    t.post();
  }
}
