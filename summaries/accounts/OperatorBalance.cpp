/*
 * Lists the money records of a period that carry an operator, read from the data files, and sums
 * them per operator. Load drives the work: it empties the movements, passes ElaboraFile to the
 * inherited EachFile, then lets CalcolaTotali build the totals from the rows in memory, without a
 * second query. The period, the operator filter and the two kind switches are public fields to be
 * set before Load. Operator names in the totals come from dxMemOp, so AddOperator has to run
 * before Load too.
 */
#include "OperatorBalance.h"

#include "FbDatabase.h"

using ds::FieldType;

TOperatorBalance::TOperatorBalance() {
  dxMemOp.setObjectName(QStringLiteral("dxMemOp"));
  dxMemOp.addField(QStringLiteral("Sigla"), FieldType::String, 2);
  dxMemOp.addField(QStringLiteral("Descrizione"), FieldType::String, 30);
  dxMemOp.addField(QStringLiteral("Perc"), FieldType::Integer);
  dxMemOp.open();
  dxMemData1.setObjectName(QStringLiteral("dxMemData1"));
  // ElaboraFile and CalcolaTotali look these columns up by name, so a field renamed here must be
  // renamed there.
  AddFields(dxMemData1, {{"Data", FieldType::Date},        {"Descrizione", FieldType::String, 100},
                         {"Entrata", FieldType::Currency}, {"Uscita", FieldType::Currency},
                         {"CB", FieldType::String, 6},     {"Cto", FieldType::String, 30},
                         {"Codice", FieldType::Integer},   {"Cognome", FieldType::String, 25},
                         {"Nome", FieldType::String, 25},  {"ID", FieldType::Integer},
                         {"nFile", FieldType::SmallInt},   {"Medico", FieldType::String, 2},
                         {"Cassa_Banca", FieldType::String, 60}, {"Conto", FieldType::String, 80}});
  dxMemData2.setObjectName(QStringLiteral("dxMemData2"));
  dxMemData2.addField(QStringLiteral("Medico"), FieldType::String, 20);
  dxMemData2.addField(QStringLiteral("Descrizione"), FieldType::String, 30);
  for (const char* c : {"Entrate", "Uscite", "Saldo"}) dxMemData2.addField(QString::fromLatin1(c), FieldType::Currency);
  dxMemData2.addField(QStringLiteral("DataI"), FieldType::Date);
  dxMemData2.addField(QStringLiteral("DataF"), FieldType::Date);
  dxMemData2.open();
}

// Does not look for a code already present: a second call with the same sigla adds a second row.
void TOperatorBalance::AddOperator(const QString& sigla, const QString& descrizione, int perc) {
  dxMemOp.append();
  dxMemOp.fieldByName(QStringLiteral("Sigla")).setAsString(sigla);
  dxMemOp.fieldByName(QStringLiteral("Descrizione")).setAsString(descrizione);
  dxMemOp.fieldByName(QStringLiteral("Perc")).setAsInteger(perc);
  dxMemOp.post();
}

bool TOperatorBalance::Load(const std::vector<db::Database*>& files) {
  // The date index is off while rows are appended file by file and comes back at the end, where it
  // merges the files into one date order.
  dxMemData1.setIndexFieldNames(QString());
  dxMemData1.emptyTable();
  stopped = false;
  // With both switches off the left side is already true, so EachFile is not called and the totals
  // come out empty.
  const bool ok = !(incassi || pagamenti) ||
                  EachFile(files, false, [this](int f, db::Database* d) { return ElaboraFile(f, d); });
  CalcolaTotali();
  dxMemData1.setIndexFieldNames(QStringLiteral("Data"));
  dxMemData1.first();
  return ok;
}

bool TOperatorBalance::ElaboraFile(int file, db::Database* d) {
  std::vector<std::vector<QVariant>> rows;
  const bool ok = InFile(file, d, [&](db::Transaction* tr) {
    // Kinds 0 and 4 count as receipts, 3 and 8 as payments. The last branch is meant for receipts
    // alone; Load keeps out the case with neither.
    const QString kinds = incassi && pagamenti ? QStringLiteral("(tipo = 0 or tipo = 3 or tipo = 4 or tipo = 8)")
                          : pagamenti          ? QStringLiteral("(tipo = 3 or tipo = 8)")
                                               : QStringLiteral("(tipo = 0 or tipo = 4)");
    db::Query q(d, tr);
    // The q.value positions below follow this column order. Both dates are included. Without a
    // chosen operator, the test on Dottore drops blank operators and NULL ones as well.
    q.setSQL(QStringLiteral("SELECT DATA, COGNOME, NOME, DOTTORE, CONTO, DESCRIZIONE, CASSA_BANCA, IMPORTO, "
                            "IMPORTO_TASSE, IMPORTOIVA, IMPORTORA, TIPO FROM contab_an\nwhere Data between :D1 and :D2 and \n") +
             kinds + (operatore.isEmpty() ? QStringLiteral("\nand (Dottore <> '')") : QStringLiteral("\nand Dottore = :DOTTORE")) +
             QStringLiteral("\norder By Data"));
    q.bind(QStringLiteral("D1"), D1);
    q.bind(QStringLiteral("D2"), D2);
    if (!operatore.isEmpty()) q.bind(QStringLiteral("DOTTORE"), operatore);
    q.execute();
    const int n = dxMemData1.fieldCount();
    // Column positions are looked up once here, not by name for each record.
    auto col = [this](const char* name) { return dxMemData1.fieldByName(QString::fromLatin1(name)).index(); };
    const int cData = col("Data"), cCognome = col("Cognome"), cNome = col("Nome"), cMedico = col("Medico"),
              cCto = col("Cto"), cDescr = col("Descrizione"), cFile = col("nFile"), cCB = col("CB"),
              cEntrata = col("Entrata"), cUscita = col("Uscita"), cCassa = col("Cassa_Banca"), cConto = col("Conto");
    while (q.next() && !StopRow(file)) {
      std::vector<QVariant> v(n);
      v[cData] = q.value(0).asDate();
      v[cCognome] = q.value(1).asString().trimmed();
      v[cNome] = q.value(2).asString().trimmed();
      v[cMedico] = q.value(3).asString().trimmed();
      const QString cto = q.value(4).asString().trimmed();
      v[cCto] = cto;
      v[cConto] = accounts.value(cto);
      v[cDescr] = q.value(5).asString().trimmed();
      // File positions start at 0, the shown number at 1.
      v[cFile] = file + 1;
      const QString cb = q.value(6).asString().trimmed();
      v[cCB] = cb;
      v[cCassa] = desks.value(cb);
      // The movement's amount is the sum of four stored parts: 100 + 2 + 22 + 0 gives 124.
      const Currency a = q.value(7).asCurrency() + q.value(8).asCurrency() + q.value(9).asCurrency() + q.value(10).asCurrency();
      const int tipo = q.value(11).asInteger();
      // Only one of the two amount columns is filled; the other stays an empty QVariant.
      v[tipo == 0 || tipo == 4 ? cEntrata : cUscita] = QVariant::fromValue(a);
      rows.push_back(std::move(v));
    }
    q.close();
  });
  // the rows read before a failure stay
  dxMemData1.appendRows(std::move(rows));
  return ok;
}

// Works on whatever rows dxMemData1 holds, so after a failed file the totals cover the rows that
// were read. With AA receiving 100, BB receiving 50 and AA paying 30, the result is AA 100/30/70
// and BB 50/0/50.
void TOperatorBalance::CalcolaTotali() {
  dxMemData2.emptyTable();
  struct Tot {
    Currency in, out;
  };
  // QHash has no dependable order, so this list keeps the operators in order of first appearance.
  QStringList order;
  QHash<QString, Tot> tot;
  const int cMedico = dxMemData1.fieldByName(QStringLiteral("Medico")).index();
  const int cIn = dxMemData1.fieldByName(QStringLiteral("Entrata")).index();
  const int cOut = dxMemData1.fieldByName(QStringLiteral("Uscita")).index();
  for (int i = 0; i < dxMemData1.recordCount(); ++i) {
    const QString m = dxMemData1.valueAt(i, cMedico).toString();
    if (!tot.contains(m)) order << m;
    Tot& t = tot[m];
    t.in += dxMemData1.valueAt(i, cIn).value<Currency>();
    t.out += dxMemData1.valueAt(i, cOut).value<Currency>();
  }
  for (const QString& m : order) {
    const Tot& t = tot[m];
    dxMemData2.append();
    dxMemData2.fieldByName(QStringLiteral("Medico")).setAsString(m);
    // An operator missing from dxMemOp still gets its totals row, just without a description.
    if (dxMemOp.locate(QStringLiteral("Sigla"), m))
      dxMemData2.fieldByName(QStringLiteral("Descrizione")).setAsString(dxMemOp.fieldByName(QStringLiteral("Descrizione")).asString());
    dxMemData2.fieldByName(QStringLiteral("Entrate")).setAsCurrency(t.in);
    dxMemData2.fieldByName(QStringLiteral("Uscite")).setAsCurrency(t.out);
    dxMemData2.fieldByName(QStringLiteral("Saldo")).setAsCurrency(t.in - t.out);
    dxMemData2.fieldByName(QStringLiteral("DataI")).setAsDate(D1);
    dxMemData2.fieldByName(QStringLiteral("DataF")).setAsDate(D2);
    dxMemData2.post();
  }
  dxMemData2.first();
}
