/*
 * Works out what each operator is owed over a period, from several patient files. Load reads the
 * treatments into the detail table dxMemData1, sums them per operator into dxMemData2, adds the
 * extra payments to both and finally derives the fiscal amounts. Operators must be entered with
 * AddOperator before Load, because percentages, names and fiscal codes come from dxMemOp. MarkPaid
 * goes the other way: it takes rows of the detail table and writes their paid state back into the
 * file each row came from.
 */
#include "Compensation.h"

#include "FbDatabase.h"
#include "PriceLists.h"

using ds::FieldType;
using namespace compens;

namespace {
QVariant money(Currency c) { return QVariant::fromValue(c); }
// A missing amount becomes an empty value, not 0, so a cost that was not applied can be told from
// one that came to nothing.
QVariant optMoney(const std::optional<Currency>& c) { return c ? money(*c) : QVariant(); }
}  // namespace

TCompensation::TCompensation() {
  dxMemOp.setObjectName(QStringLiteral("dxMemOp"));
  AddFields(dxMemOp, {{"Sigla", FieldType::String, 2},
                      {"Descrizione", FieldType::String, 30},
                      {"Perc", FieldType::Integer},
                      {"FT_RIVALSA", FieldType::Integer},
                      {"FT_RA", FieldType::Integer},
                      {"NOME_COMPLETO", FieldType::String, 60},
                      {"MANSIONE", FieldType::String, 60},
                      {"CF", FieldType::String, 16},
                      {"ISCR_ORDINE", FieldType::String, 80}});
  dxMemData1.setObjectName(QStringLiteral("dxMemData1"));
  AddFields(dxMemData1, {{"Data", FieldType::Date},
                         {"Descrizione", FieldType::String, 30},
                         {"Importo", FieldType::Currency},
                         {"Cognome", FieldType::String, 25},
                         {"Nome", FieldType::String, 25},
                         {"nFile", FieldType::SmallInt},
                         {"Medico", FieldType::String, 30},
                         {"Zona", FieldType::String, 30},
                         {"Fatturata", FieldType::Boolean},
                         {"Pagata", FieldType::Boolean},
                         {"Terapia", FieldType::String, 8},
                         {"Progressivo", FieldType::Integer},
                         {"SConv", FieldType::String, 2},
                         {"Tipo", FieldType::String, 2},
                         {"Perc", FieldType::Float},
                         {"Prezzo", FieldType::Currency},
                         {"Tempo", FieldType::SmallInt},
                         {"CostoFisso", FieldType::Currency},
                         {"CostoVar", FieldType::Currency},
                         {"Prestazione", FieldType::Currency},
                         {"Listino", FieldType::Currency},
                         {"ListinoScontato", FieldType::Currency},
                         {"ContRec", FieldType::Integer},
                         {"Data_Pagato", FieldType::Date},
                         {"Pag_op", FieldType::Date},
                         {"Codice", FieldType::Integer},
                         {"Cartella", FieldType::Integer},
                         {"ID", FieldType::Integer},
                         {"CompensoExtra", FieldType::Boolean}});
  for (auto [f, label] : {std::pair{"Data_Pagato", "Pagata il"}, std::pair{"Pag_op", "Pagato Op. il"}})
    dxMemData1.fieldByName(QString::fromLatin1(f)).setDisplayLabel(QString::fromLatin1(label));
  dxMemData2.setObjectName(QStringLiteral("dxMemData2"));
  for (const TFieldSpec& f : std::initializer_list<TFieldSpec>{{"Medico", FieldType::String, 30},
                                                                {"Importo", FieldType::Currency},
                                                                {"Dovuto", FieldType::Currency},
                                                                {"Descrizione", FieldType::String, 30},
                                                                {"DataI", FieldType::Date},
                                                                {"DataF", FieldType::Date},
                                                                {"Perc", FieldType::Integer},
                                                                {"ImportoExtra", FieldType::Currency},
                                                                {"OP", FieldType::String, 6},
                                                                {"Rivalsa", FieldType::Currency},
                                                                {"Ra", FieldType::Currency},
                                                                {"Bollo", FieldType::Currency},
                                                                {"ISCR_ORDINE", FieldType::String, 80},
                                                                {"CF", FieldType::String, 16},
                                                                {"MANSIONE", FieldType::String, 60},
                                                                {"NOME_COMPLETO", FieldType::String, 60}})
    dxMemData2.addField(QString::fromLatin1(f.name), f.type, f.size);
  // The calculated field is added last, after the stored ones, and before the table is opened;
  // totalsRow relies on that position when it sizes its row.
  dxMemData2.addCalcField(QStringLiteral("Totale"), FieldType::Currency);
  // With 1000 due, 40 of Rivalsa, 200 of Ra and 2 of Bollo, Totale is 1000 + 40 - 200 + 2 = 842:
  // Ra is the one part that is taken off.
  dxMemData2.onCalcFields = [](ds::DataSet& t) {
    // dxMemData2CalcFields: empty values count 0
    t.fieldByName(QStringLiteral("Totale"))
        .setAsCurrency(t.fieldByName(QStringLiteral("Dovuto")).asCurrency() + t.fieldByName(QStringLiteral("Rivalsa")).asCurrency() -
                       t.fieldByName(QStringLiteral("Ra")).asCurrency() + t.fieldByName(QStringLiteral("Bollo")).asCurrency());
  };
  dxMemData2.open();
}

void TCompensation::AddOperator(const QString& sigla, const QString& descrizione, int perc, int ftRivalsa, int ftRa,
                                const QString& nomeCompleto, const QString& mansione, const QString& cf,
                                const QString& iscrOrdine) {
  // The values are placed by position, so their order must match the field list given to dxMemOp
  // in the constructor.
  dxMemOp.appendRows({{sigla, descrizione, perc, ftRivalsa, ftRa, nomeCompleto, mansione, cf, iscrOrdine}});
}

// Gives the percentage as stored in the operator table, which is what GeneralShare receives; the
// totals row shows the mapped one instead. No value means an empty or unknown operator, which is
// different from a stored 0. The cast is there because locate moves the table's cursor; the rows
// are not changed.
std::optional<int> TCompensation::rawPerc(const QString& medico) const {
  auto& op = const_cast<ds::MemDataSet&>(dxMemOp);
  if (medico.isEmpty() || !op.locate(QStringLiteral("Sigla"), medico)) return std::nullopt;
  return op.fieldByName(QStringLiteral("Perc")).asInteger();
}

// Builds the query from six slots, one per filter; a filter that is off leaves its slot empty,
// which only adds a blank line to the SQL.
QString TCompensation::TreatmentSql() const {
  QStringList l(6);
  // CaricaPrestazioni reads these columns by number, 0 to 20, so a column added or moved here must
  // be followed there. The conditions on cartelle.disattiva below also drop treatments whose
  // folder has no row, although the join is a left one.
  const QString select = QStringLiteral(
      "select clinica.DENTE, clinica.DATAFATTO, clinica.DATA_PAGATO, clinica.PAG_OP, clinica.TERAPIA, "
      "clinica.DESCRIZIONE, clinica.PROGRESSIVO, clinica.DOTTORE, clinica.TIPO, clinica.TEMPO, clinica.PREZZO, "
      "clinica.PREZZOSC, clinica.PREZZO_CONV, clinica.IDFATT, clinica.IDPAG, clinica.SCONV, clinica.CODICE_CLIENTE, "
      "clinica.NUMERO_CARTELLA, clinica.AUTOID, anagrafica.cognome, anagrafica.nome from clinica left join anagrafica on "
      "clinica.codice_cliente = anagrafica.codice_cliente left join cartelle on clinica.codice_cliente = "
      "cartelle.codice_cliente and clinica.numero_cartella = cartelle.numero_cartella ");
  // An empty STATO is part of the quote: it counts as 0.
  if (chiuse) {
    // For closed folders the period applies to the closing date, so dateFilter and pagaOp have no
    // effect in this branch.
    l[0] = select + QStringLiteral("where cartelle.disattiva = 1 and cartelle.data_chiusura between :D1 and :D2 and Fatto = '1' ");
    l[1] = QStringLiteral("and (coalesce(clinica.Stato, 0) <> 1)");
  } else {
    l[0] = select + QStringLiteral("where cartelle.disattiva in (0, 1)  and clinica.Fatto='1' ");
    // A dateFilter of 1 puts the period on the payment date, and any other value on the date the
    // treatment was done.
    l[1] = dateFilter == 1 ? QStringLiteral("and clinica.Data_pagato  between :D1 and :D2")
                           : QStringLiteral("and clinica.DataFatto  between :D1 and :D2");
    if (pagaOp == 1) l[1] += QStringLiteral(" and pag_op is null");
    if (pagaOp == 2) l[1] += QStringLiteral(" and pag_op is not null");
  }
  l[2] = stato == 0   ? QStringLiteral("and (coalesce(clinica.Stato, 0) <> 1)")
         : stato == 1 ? QStringLiteral("and (clinica.Stato = 1)")
                      : QString();
  l[3] = prest == 1   ? QStringLiteral("and clinica.idpag > 0")
         : prest == 2 ? QStringLiteral("and clinica.idfatt > 0")
         : prest == 3 ? QStringLiteral("and clinica.idpag > 0 and clinica.idfatt > 0")
                      : QString();
  // The comparison with an empty text also excludes a null Dottore. The :DOTTORE parameter exists
  // only when an operator is set, the same condition under which runPeriodQuery binds it.
  l[4] = operatore.isEmpty() ? QStringLiteral("and (clinica.Dottore <> '')") : QStringLiteral("and clinica.Dottore = :DOTTORE");
  // Zero prices are left out only when no costs are deducted. With costs they must stay, since a
  // treatment at price 0 with a fixed cost of 10 still contributes -10. The column tested is the
  // one the amount is later taken from.
  if (aem == 0) l[5] = prezzi == 0 ? QStringLiteral("and clinica.PrezzoSC <> 0") : QStringLiteral("and clinica.Prezzo <> 0");
  return l.join(QLatin1Char('\n'));
}

// Uses the same parameters as TreatmentSql so that runPeriodQuery serves both. CaricaCompensiExtra
// reads the columns by number, so their order matters here too.
QString TCompensation::ExtraSql() const {
  return QStringList{
      QStringLiteral("select Data, Descrizione, Importo, Contab.Dottore, InScadenza, Pagato, Cognome, Nome,contab.codice_cliente,"
                     "contab.numero_cartella,contab.autoid from contab left join cartelle on contab.codice_cliente = "
                     "cartelle.codice_cliente and contab.numero_cartella = cartelle.numero_cartella"),
      chiuse ? QStringLiteral("where cartelle.disattiva = 1 and cartelle.data_chiusura between :D1 and :D2 and")
             : QStringLiteral("where cartelle.disattiva in (0,1) and contab.Data between :D1 and :D2 and"),
      QStringLiteral("(contab.tipo = 11)   and (contab.InScadenza='1')"),
      operatore.isEmpty() ? QStringLiteral("and (contab.Dottore <> '')") : QStringLiteral("and contab.Dottore = :DOTTORE"),
      QStringLiteral("order By contab.Data")}
      .join(QLatin1Char('\n'));
}

// Returns false when a file failed or the user stopped, but the tables then still hold what was
// read, with totals that agree with it.
bool TCompensation::Load(const std::vector<db::Database*>& files) {
  // Sorting is off while rows are added and is set again at the end, so until then the detail
  // table stays in reading order.
  dxMemData1.setIndexFieldNames(QString());
  dxMemData1.emptyTable();
  dxMemData2.emptyTable();
  ContRec = 0;
  columns = TFiscalColumns();
  bool ok = true;
  if (prestazioni) {
    if (!EachFile(files, false, [this](int f, db::Database* d) { return CaricaPrestazioni(f, d); })) ok = false;
    // This must come before the extra payments: it empties dxMemData2 and sums every row of the
    // detail table, so extras already loaded would be counted as treatments and lose their own
    // column.
    CalcolaTotali();
  }
  if (compensiExtra && !stopped)
    if (!EachFile(files, false, [this](int f, db::Database* d) { return CaricaCompensiExtra(f, d); })) ok = false;
  // Runs last because the extra payments raise Dovuto, the amount on which the fiscal figures are
  // computed.
  CalcolaFiscali();
  dxMemData1.setIndexFieldNames(QStringLiteral("Data;Terapia;Progressivo;Cognome"));
  dxMemData1.first();
  dxMemData2.first();
  return ok && !stopped;
}

void TCompensation::runPeriodQuery(db::Query& q, const QString& sql) const {
  q.setSQL(sql);
  q.bind(QStringLiteral("D1"), D1);
  q.bind(QStringLiteral("D2"), D2);
  if (!operatore.isEmpty()) q.bind(QStringLiteral("DOTTORE"), operatore);
  q.execute();
}

int TCompensation::col(const char* name) const { return dxMemData1.fieldByName(QString::fromLatin1(name)).index(); }

// Reads one file's treatments into a local list and adds them to the detail table in one step. The
// list is added even when InFile reports a failure, so rows read up to that point are kept.
bool TCompensation::CaricaPrestazioni(int file, db::Database* d) {
  std::vector<std::vector<QVariant>> rows;
  const bool ok = InFile(file, d, [&](db::Transaction* tr) {
    db::Query q(d, tr);
    runPeriodQuery(q, TreatmentSql());
    const int n = dxMemData1.fieldCount();
    // The positions are looked up once here, because col searches by name and the loop below would
    // otherwise repeat that for every cell.
    const int cData = col("Data"), cDescr = col("Descrizione"), cImp = col("Importo"), cCognome = col("Cognome"),
              cNome = col("Nome"), cFile = col("nFile"), cMedico = col("Medico"), cZona = col("Zona"),
              cFatt = col("Fatturata"), cPag = col("Pagata"), cTer = col("Terapia"), cProg = col("Progressivo"),
              cSConv = col("SConv"), cTipo = col("Tipo"), cPerc = col("Perc"), cPrezzo = col("Prezzo"),
              cTempo = col("Tempo"), cFisso = col("CostoFisso"), cVar = col("CostoVar"), cPrest = col("Prestazione"),
              cList = col("Listino"), cListSc = col("ListinoScontato"), cRec = col("ContRec"),
              cDataPag = col("Data_Pagato"), cPagOp = col("Pag_op"), cCod = col("Codice"), cCart = col("Cartella"),
              cId = col("ID"), cExtra = col("CompensoExtra");
    while (q.next() && !StopRow(file)) {
      // ElaboraPrestazioni: one detail row per chart row
      std::vector<QVariant> v(n);
      // The counter is not reset between files, and the extra payments continue it, so the number
      // is unique within one load.
      v[cRec] = ++ContRec;
      v[cExtra] = false;
      // Texts are trimmed and cut to the sizes declared for the fields in the constructor, here
      // and in the lines below.
      v[cZona] = q.value(0).asString().trimmed().left(30);
      if (!q.value(1).isNull()) v[cData] = q.value(1).asDate();
      if (!q.value(2).isNull()) v[cDataPag] = q.value(2).asDate();
      if (!q.value(3).isNull()) v[cPagOp] = q.value(3).asDate();
      const QString terapia = q.value(4).asString().trimmed();
      v[cTer] = terapia.left(8);
      v[cDescr] = q.value(5).asString().trimmed().left(30);
      const int progressivo = q.value(6).asInteger();
      v[cProg] = progressivo;
      v[cMedico] = q.value(7).asString().trimmed();
      const QString tipo = q.value(8).asString().trimmed();
      v[cTipo] = tipo.left(2);
      const int tempo = MinutesOf(q.value(9).asString());
      v[cTempo] = tempo;
      // The table holds file numbers from 1, while the parameter counts from 0; MarkPaid subtracts
      // the 1 again to find the file.
      v[cFile] = file + 1;
      const Currency prezzo = q.value(10).asCurrency(), prezzoSc = q.value(11).asCurrency();
      // The two list prices stay empty when the file has none, so they are set apart from a real
      // price of 0.
      v[cList] = q.value(10).isNull() ? QVariant() : money(prezzo);
      v[cListSc] = q.value(11).isNull() ? QVariant() : money(prezzoSc);
      v[cCod] = q.value(16).asInteger();
      v[cCart] = q.value(17).asInteger();
      v[cId] = q.value(18).asInteger();
      v[cCognome] = q.value(19).asString().trimmed().left(25);
      v[cNome] = q.value(20).asString().trimmed().left(25);
      // Example: a price of 100 with an agreement part of 25 gives 75, stored as Prestazione; a
      // fixed cost of 10 and a variable one of 15 then leave 50 as Importo.
      Currency importo = prezzi == 0 ? prezzoSc : prezzo;
      if (conv) importo -= q.value(12).asCurrency();
      v[cPrest] = money(importo);
      std::optional<Currency> fisso, var;
      // An aem of 1 deducts the fixed cost, 2 the variable one and 3 both. The variable cost is
      // looked up only for rows whose progressivo is 0, and only when a cost source has been set.
      if (aem == 1 || aem == 3) fisso = FixedCost(costoOrario, tempo);
      if (progressivo == 0 && (aem == 2 || aem == 3) && variableCosts) var = variableCosts->Of(terapia);
      importo = importo - fisso.value_or(Currency()) - var.value_or(Currency());
      v[cFisso] = optMoney(fisso);
      v[cVar] = optMoney(var);
      v[cImp] = money(importo);
      v[cFatt] = q.value(13).asInteger() != 0;
      v[cPag] = q.value(14).asInteger() != 0;
      v[cSConv] = q.value(15).asString().trimmed().left(2);
      if (percVar) {
        // The row's share is worked out on the amount after costs. Its result goes into Prezzo,
        // which CalcolaTotali sums as the amount due; Perc stays empty when the share came without
        // a percentage.
        const TRowShare s = CompensoRiga(shares, terapia, progressivo, tipo, importo);
        if (s.perc) v[cPerc] = *s.perc;
        v[cPrezzo] = money(s.prezzo);
      }
      rows.push_back(std::move(v));
    }
    q.close();
  });
  dxMemData1.appendRows(std::move(rows));
  return ok;
}

// Finds the operator's row in dxMemData2 or creates it, and leaves the cursor on it, so callers
// can edit straight away. The result tells whether the operator is in the operator table: OP is
// filled only in that case, and an unknown one still gets a row under its Medico.
bool TCompensation::totalsRow(const QString& medico) {
  ds::MemDataSet& t = dxMemData2;
  if (!t.locate(QStringLiteral("Medico"), medico)) {
    std::vector<QVariant> v(t.fieldCount() - 1);  // the calculated Totale aside
    auto set = [&](const char* f, const QVariant& x) { v[t.fieldByName(QString::fromLatin1(f)).index()] = x; };
    set("DataI", D1);
    set("DataF", D2);
    set("Medico", medico);
    set("Importo", money(Currency()));
    set("Dovuto", money(Currency()));
    if (!medico.isEmpty() && dxMemOp.locate(QStringLiteral("Sigla"), medico)) {
      auto op = [this](const char* f) { return dxMemOp.fieldByName(QString::fromLatin1(f)).value(); };
      set("Descrizione", op("Descrizione"));
      set("Perc", MappedPercentage(dxMemOp.fieldByName(QStringLiteral("Perc")).asInteger()));
      set("OP", medico);
      for (const char* f : {"NOME_COMPLETO", "MANSIONE", "ISCR_ORDINE", "CF"}) set(f, op(f));
    }
    t.appendRows({std::move(v)});
    // The cursor has to be put on the new row explicitly, because the return value and the
    // callers' edit work on the current row.
    t.locate(QStringLiteral("Medico"), medico);
  }
  return !t.fieldByName(QStringLiteral("OP")).asString().isEmpty();
}

// Rebuilds the totals from the detail table alone, so it can follow any set of loaded rows.
// Operators with no treatments get no row here; an extra payment may add one later.
void TCompensation::CalcolaTotali() {
  dxMemData2.emptyTable();
  // sums per operator in first-seen order, written once at the end
  struct Sum {
    Currency importo, dovuto;
  };
  // The hash has no defined order, so this list remembers in which order the operators were first
  // met and fixes the order of the totals rows.
  QStringList order;
  QHash<QString, Sum> sums;
  // Filled once per operator, which saves a search in the operator table for each detail row.
  QHash<QString, std::optional<int>> percs;
  ds::MemDataSet& d = dxMemData1;
  const int cMed = d.fieldByName(QStringLiteral("Medico")).index(), cImp = d.fieldByName(QStringLiteral("Importo")).index(),
            cPrezzo = d.fieldByName(QStringLiteral("Prezzo")).index();
  // The caller's sort order is put aside so that rows are met in the order they were loaded, and
  // put back after the loop. fetchAll makes the count cover the whole table.
  const QString saveIndex = d.indexFieldNames();
  d.setIndexFieldNames(QString());  // table order
  d.fetchAll();
  const int n = d.fetchedCount();
  for (int i = 0; i < n; ++i) {
    const QString medico = d.valueAt(i, cMed).toString();
    auto it = sums.find(medico);
    if (it == sums.end()) {
      order << medico;
      it = sums.insert(medico, Sum());
      percs.insert(medico, rawPerc(medico));
    }
    const Currency importo = d.valueAt(i, cImp).value<Currency>();
    it->importo += importo;
    // With variable percentages the share was already worked out for each row at loading.
    // Otherwise the operator's general percentage is applied to each row's amount and the results
    // are added up, not applied to the sum.
    if (percVar) {
      it->dovuto += d.valueAt(i, cPrezzo).value<Currency>();
    } else if (const std::optional<int> p = percs.value(medico)) {
      // an operator missing from the operator table owes nothing
      it->dovuto += GeneralShare(importo, *p);
    }
  }
  d.setIndexFieldNames(saveIndex);
  for (const QString& medico : order) {
    totalsRow(medico);
    dxMemData2.edit();
    dxMemData2.fieldByName(QStringLiteral("Importo")).setAsCurrency(sums[medico].importo);
    dxMemData2.fieldByName(QStringLiteral("Dovuto")).setAsCurrency(sums[medico].dovuto);
    dxMemData2.post();
  }
}

// Loads one file's extra payments as detail rows and adds them to the operators' totals. The
// totals are touched only after the reading is over, from the list kept in extras.
bool TCompensation::CaricaCompensiExtra(int file, db::Database* d) {
  struct Extra {
    QString medico;
    Currency importo;
  };
  std::vector<std::vector<QVariant>> rows;
  std::vector<Extra> extras;
  const bool ok = InFile(file, d, [&](db::Transaction* tr) {
    db::Query q(d, tr);
    runPeriodQuery(q, ExtraSql());
    const int n = dxMemData1.fieldCount();
    while (q.next() && !StopRow(file)) {
      // ElaboraCompensiExtra
      std::vector<QVariant> v(n);
      v[col("ContRec")] = ++ContRec;
      if (!q.value(0).isNull()) v[col("Data")] = q.value(0).asDate();
      v[col("Descrizione")] = q.value(1).asString().trimmed().left(30);
      const Currency importo = q.value(2).asCurrency();
      v[col("Importo")] = money(importo);
      const QString medico = q.value(3).asString().trimmed();
      v[col("Medico")] = medico;
      v[col("Pagata")] = q.value(5).asString().trimmed() == QLatin1String("1");
      v[col("Cognome")] = q.value(6).asString().trimmed().left(25);
      v[col("Nome")] = q.value(7).asString().trimmed().left(25);
      v[col("nFile")] = file + 1;
      v[col("Fatturata")] = false;
      v[col("Codice")] = q.value(8).asInteger();
      v[col("Cartella")] = q.value(9).asInteger();
      v[col("ID")] = q.value(10).asInteger();
      // MarkPaid uses this mark to choose between the contab and clinica tables, because an ID
      // alone does not say which of the two it belongs to.
      v[col("CompensoExtra")] = true;
      rows.push_back(std::move(v));
      extras.push_back({medico, importo});
    }
    q.close();
  });
  dxMemData1.appendRows(std::move(rows));
  // For a known operator with 300 due from treatments, an extra payment of 50 gives ImportoExtra
  // 50 and Dovuto 350, while Importo stays as it was. An operator with only extra payments gets a
  // new row from totalsRow.
  for (const Extra& e : extras) {
    const bool known = totalsRow(e.medico);
    ds::Field& extra = dxMemData2.fieldByName(QStringLiteral("ImportoExtra"));
    ds::Field& dovuto = dxMemData2.fieldByName(QStringLiteral("Dovuto"));
    dxMemData2.edit();
    extra.setAsCurrency(extra.asCurrency() + e.importo);
    // due in full to a known operator; an unknown one owes nothing, as with treatments
    if (known) dovuto.setAsCurrency(dovuto.asCurrency() + e.importo);
    dxMemData2.post();
  }
  return ok;
}

void TCompensation::CalcolaFiscali() {
  columns = TFiscalColumns();
  ds::MemDataSet& t = dxMemData2;
  for (t.first(); !t.eof(); t.next()) {
    const QString op = t.fieldByName(QStringLiteral("OP")).asString();
    // Rows with an empty OP are unknown operators; they have no fiscal codes, so their three
    // fiscal fields remain empty.
    if (op.isEmpty() || !dxMemOp.locate(QStringLiteral("Sigla"), op)) continue;
    // The namespace must be written out: inside the class the plain name means this method, which
    // takes no arguments.
    const TFiscali f = compens::CalcolaFiscali(t.fieldByName(QStringLiteral("Dovuto")).asCurrency(),
                                               dxMemOp.fieldByName(QStringLiteral("FT_RIVALSA")).asInteger(),
                                               dxMemOp.fieldByName(QStringLiteral("FT_RA")).asInteger(), fiscal);
    // The flags are only switched on, so one operator with the item is enough to show the column
    // for all; the reset at the top is what hides it again on the next load.
    if (f.showRivalsa) columns.rivalsa = columns.totale = columns.bollo = true;
    if (f.showRa) columns.ra = columns.totale = columns.bollo = true;
    t.edit();
    t.fieldByName(QStringLiteral("Rivalsa")).setValue(optMoney(f.rivalsa));
    t.fieldByName(QStringLiteral("Ra")).setValue(optMoney(f.ra));
    t.fieldByName(QStringLiteral("Bollo")).setValue(optMoney(f.bollo));
    t.post();
  }
  t.first();
}

// Sets the paid state of the given detail rows in their files, or clears it when no date is
// passed. The rows are positions in the table's current order, so it must not be sorted again
// between choosing them and this call. The detail table itself is not updated here.
void TCompensation::MarkPaid(const std::vector<int>& rows, const std::optional<QDate>& date,
                             const std::function<db::Database*(int)>& fileOf) {
  db::Database* open = nullptr;
  int openFile = -1;
  std::unique_ptr<db::Query> treatments, extras;
  // Ends the work on the open file. The queries go first because they were made on its connection
  // and transaction, and nothing happens when no file is open.
  auto closeFile = [&](bool commit) {
    treatments.reset();
    extras.reset();
    if (!open) return;
    db::Transaction* tr = open->defaultTransaction();
    try {
      if (tr->inTransaction()) commit ? tr->commit() : tr->rollback();
    } catch (...) {
      // A failed commit must reach the caller. It leaves the file still marked as open, so the
      // outer handler comes back here with a rollback and closes it. A failed rollback is
      // swallowed, since another error is already on its way up.
      if (commit) throw;
    }
    try {
      open->close();
    } catch (const std::exception&) {
    }
    open = nullptr;
  };
  const QString where = QStringLiteral(
      "\nwhere codice_cliente = :codice_cliente and  Numero_Cartella = :Numero_Cartella and autoid = :autoid");
  ds::MemDataSet& t = dxMemData1;
  const int cFile = t.fieldByName(QStringLiteral("nFile")).index(), cCod = t.fieldByName(QStringLiteral("Codice")).index(),
            cCart = t.fieldByName(QStringLiteral("Cartella")).index(), cId = t.fieldByName(QStringLiteral("ID")).index(),
            cExtra = t.fieldByName(QStringLiteral("CompensoExtra")).index();
  t.fetchAll();
  try {
    for (int row : rows) {
      const int file = t.valueAt(row, cFile).toInt() - 1;
      // Rows in a run from the same file share one connection and its prepared queries. Files met
      // in the order 1, 1, 2, 1 are opened three times, since each change closes the file before.
      if (file != openFile || !open) {
        closeFile(true);
        openFile = file;
        db::Database* d = fileOf(file);
        if (!d) throw std::runtime_error(QStringLiteral("Il file %1 della riga non è disponibile").arg(file + 1).toStdString());
        if (!d->connected()) d->open();
        // Set only after opening has succeeded, so a database that could not be opened is not
        // touched by closeFile.
        open = d;
        d->defaultTransaction()->startIfNeeded();
        treatments = std::make_unique<db::Query>(d, d->defaultTransaction());
        // The text that clears the date has no :PAG_OP parameter, which is why the binding below
        // depends on the date as well as on the kind of row.
        treatments->setSQL((date ? QStringLiteral("update clinica set pag_op = :PAG_OP") : QStringLiteral("update clinica set pag_op = null")) + where);
        // For an extra payment only the flag is written; the date passed in decides between 1 and
        // null but is not stored.
        extras = std::make_unique<db::Query>(d, d->defaultTransaction());
        extras->setSQL((date ? QStringLiteral("update contab set pagato = 1") : QStringLiteral("update contab set pagato = null")) + where);
      }
      db::Query& q = t.valueAt(row, cExtra).toBool() ? *extras : *treatments;
      if (date && &q == treatments.get()) q.bind(QStringLiteral("PAG_OP"), *date);
      q.bind(QStringLiteral("codice_cliente"), t.valueAt(row, cCod).toInt());
      q.bind(QStringLiteral("Numero_Cartella"), t.valueAt(row, cCart).toInt());
      q.bind(QStringLiteral("autoid"), t.valueAt(row, cId).toInt());
      q.execute();
      // Each row is made permanent as soon as it is written, and the transaction stays usable for
      // the same queries. If the third row fails, the first two remain marked and only the third
      // is rolled back.
      open->defaultTransaction()->commitRetaining();
    }
    closeFile(true);
  } catch (...) {
    closeFile(false);
    throw;
  }
}
