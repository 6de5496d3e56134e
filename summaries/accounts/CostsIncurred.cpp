/*
 * Reads the costs of the period from several data files into one list with its total, and marks
 * single costs as paid. Load empties the list, has CaricaCostiFile append the rows of each file,
 * then writes the total and sorts by date. ContRec and Saldo run on across the files and are reset
 * by Load alone. MarkPaid works on the current row of the list, so it needs a loaded list and the
 * database that row came from.
 */
#include "CostsIncurred.h"

#include "FbDatabase.h"

using ds::FieldType;

TCostsIncurred::TCostsIncurred() {
  dxMemData1.setObjectName(QStringLiteral("dxMemData1"));
  // The last five fields are not for display alone: codice_cliente, numero_cartella and autoid are
  // the key by which MarkPaid finds the record again.
  AddFields(dxMemData1, {{"Data", FieldType::Date},          {"Descrizione", FieldType::String, 100},
                         {"Importo", FieldType::Currency},   {"Cognome", FieldType::String, 25},
                         {"Nome", FieldType::String, 25},    {"Medico", FieldType::String, 2},
                         {"CompensoOp", FieldType::Boolean}, {"Pagato", FieldType::Boolean},
                         {"badge", FieldType::String, 30},   {"nFile", FieldType::SmallInt},
                         {"codice_cliente", FieldType::Integer}, {"numero_cartella", FieldType::Integer},
                         {"autoid", FieldType::Integer},     {"ContRec", FieldType::Integer}});
  dxMemData2.setObjectName(QStringLiteral("dxMemData2"));
  dxMemData2.addField(QStringLiteral("Saldo"), FieldType::Currency);
  dxMemData2.open();
}

bool TCostsIncurred::Load(const std::vector<db::Database*>& files) {
  // Sorting is switched off while rows are added and done once at the end.
  dxMemData1.setIndexFieldNames(QString());
  dxMemData1.emptyTable();
  ContRec = 0;
  Saldo = Currency();
  const bool ok = EachFile(files, false, [this](int f, db::Database* d) { return CaricaCostiFile(f, d); });
  dxMemData2.emptyTable();
  dxMemData2.append();
  // The totals row is added in any case, but without costs its Saldo is left unset, not written as
  // zero.
  if (!dxMemData1.isEmpty()) dxMemData2.fieldByName(QStringLiteral("Saldo")).setAsCurrency(Saldo);
  dxMemData2.post();
  // Each file arrives in date order, but the files follow one another. With 3 and 20 March from
  // the first and 10 March from the second, this sort gives 3, 10, 20.
  dxMemData1.setIndexFieldNames(QStringLiteral("Data"));
  dxMemData1.first();
  return ok;
}

bool TCostsIncurred::CaricaCostiFile(int file, db::Database* d) {
  // Rows and sum are gathered here and added together after the reading. A file that stops or
  // fails halfway still gives the rows read so far, and the total matches them.
  std::vector<std::vector<QVariant>> rows;
  Currency sum;
  const bool ok = InFile(file, d, [&](db::Transaction* tr) {
    db::Query q(d, tr);
    // an empty paid mark (never marked, or cleared) is not paid
    const QString paid = pagato == Pagati      ? QStringLiteral("and Pagato = '1'")
                         : pagato == NonPagati ? QStringLiteral("and (Pagato is null or Pagato <> '1')")
                                               : QString();
    // Both end dates are included. The paid condition is one of three fixed texts, while the
    // operator goes in as a parameter. The values below are taken by position, so a column added
    // in the middle shifts the numbers after it.
    q.setSQL(QStringLiteral("SELECT DATA, DESCRIZIONE, IMPORTO, COGNOME, NOME, DOTTORE, INSCADENZA, PAGATO, BADGE, "
                            "CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID FROM contab_an\nwhere Data between :D1 and :D2 and \n"
                            "(tipo = 11)  and cli_for = 0\n") +
             (operatore.isEmpty() ? QString() : QStringLiteral("and Dottore = :DOTTORE")) + QStringLiteral("\n") + paid +
             QStringLiteral("\norder By Data"));
    q.bind(QStringLiteral("D1"), D1);
    q.bind(QStringLiteral("D2"), D2);
    // Bound under the same condition that puts :DOTTORE in the statement; the two have to change
    // together.
    if (!operatore.isEmpty()) q.bind(QStringLiteral("DOTTORE"), operatore);
    q.execute();
    const int n = dxMemData1.fieldCount();
    // Positions are looked up once per file, which spares a search by name for each value of each
    // row.
    auto col = [this](const char* name) { return dxMemData1.fieldByName(QString::fromLatin1(name)).index(); };
    const int cData = col("Data"), cDescr = col("Descrizione"), cImp = col("Importo"), cCognome = col("Cognome"),
              cNome = col("Nome"), cMedico = col("Medico"), cComp = col("CompensoOp"), cPag = col("Pagato"),
              cBadge = col("badge"), cFile = col("nFile"), cCod = col("codice_cliente"), cCart = col("numero_cartella"),
              cId = col("autoid"), cRec = col("ContRec");
    // The stop is asked after a row has been fetched, so that last row is dropped.
    while (q.next() && !StopRow(file)) {
      std::vector<QVariant> v(n);
      v[cData] = q.value(0).asDate();
      v[cDescr] = q.value(1).asString().trimmed();
      const Currency imp = q.value(2).asCurrency();
      v[cImp] = QVariant::fromValue(imp);
      v[cCognome] = q.value(3).asString().trimmed();
      v[cNome] = q.value(4).asString().trimmed();
      v[cMedico] = q.value(5).asString().trimmed();
      // CompensoOp is filled from INSCADENZA. Both marks count as set when the trimmed text is
      // exactly "1", so an empty value gives false.
      v[cComp] = q.value(6).asString().trimmed() == QLatin1String("1");
      v[cPag] = q.value(7).asString().trimmed() == QLatin1String("1");
      v[cBadge] = q.value(8).asString().trimmed();
      // Stored from 1, whereas file counts from 0; the screen subtracts 1 to open the file again.
      v[cFile] = file + 1;
      v[cCod] = q.value(9).asInteger();
      v[cCart] = q.value(10).asInteger();
      v[cId] = q.value(11).asInteger();
      // Numbering continues from file to file: after 40 rows in the first, the second starts at
      // 41.
      v[cRec] = ++ContRec;
      sum += imp;
      rows.push_back(std::move(v));
    }
    q.close();
  });
  Saldo += sum;
  dxMemData1.appendRows(std::move(rows));
  return ok;
}

// The list is read from contab_an but the mark is written to contab. The key is looked up in d
// alone, so d has to be the file named by the row's nFile.
void TCostsIncurred::MarkPaid(db::Database* d) {
  WriteInFile(*d, [&](db::Transaction* tr) {
    db::Query q(d, tr);
    q.setSQL(QStringLiteral("update contab set pagato = 1 where codice_cliente = :codice_cliente and "
                            "numero_cartella = :numero_cartella and autoid = :autoid"));
    // The parameters bear the names of the dataset fields, so one list serves both sides.
    for (const char* k : {"codice_cliente", "numero_cartella", "autoid"})
      q.bind(QString::fromLatin1(k), dxMemData1.fieldByName(QString::fromLatin1(k)).asInteger());
    q.execute();
  });
  // the screen shows the mark read-only; only this write sets it
  ds::Field& paid = dxMemData1.fieldByName(QStringLiteral("Pagato"));
  // The read-only state is lifted before the edit and put back after the post, as it was found, so
  // the check box in the grid stays closed to the user.
  const bool readOnly = paid.isReadOnly();
  paid.setReadOnly(false);
  dxMemData1.edit();
  paid.setAsBoolean(true);
  dxMemData1.post();
  paid.setReadOnly(readOnly);
}
