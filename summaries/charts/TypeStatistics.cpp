/*
 * Sums treatment prices per group across several database files into one in-memory table, then
 * gives each group its share. Prepare lays down the known groups without amounts; Load then passes
 * each file to ElaboraFile and calls CalcolaPerc once at the end. The selection fields must be set
 * before Load, and grouping already before Prepare. ChangeTreatmentType stands apart: it updates
 * the files themselves and leaves the table alone, so sums already shown need a new load.
 */
#include "TypeStatistics.h"

#include <QHash>
#include <QTime>

#include "FbDatabase.h"

using ds::FieldType;

TTypeStatistics::TTypeStatistics() {
  dxMemData1.setObjectName(QStringLiteral("dxMemData1"));
  dxMemData1.addField(QStringLiteral("Sigla"), FieldType::String, 8);
  dxMemData1.addField(QStringLiteral("Tipologia"), FieldType::String, 20);
  dxMemData1.addField(QStringLiteral("Importo"), FieldType::Currency);
  dxMemData1.addField(QStringLiteral("Perc"), FieldType::Float).setDisplayLabel(QStringLiteral("Percentuale"));
  dxMemData1.addCalcField(QStringLiteral("Nome"), FieldType::String, 25);
  // Nome can need 8 + 1 + 20 = 29 characters, hence the cut to 25: after a full 8-character code,
  // 16 characters of the description remain.
  dxMemData1.onCalcFields = [](ds::DataSet& t) {
    t.fieldByName(QStringLiteral("Nome"))
        .setAsString((t.fieldByName(QStringLiteral("Sigla")).asString() + QLatin1Char(' ') +
                      t.fieldByName(QStringLiteral("Tipologia")).asString())
                         .left(25));
  };
  dxMemData1.open();
}

// Must come before every new Load, because ElaboraFile adds to the amounts it finds: a second Load
// without it would count the same files twice. Groups keep the order given and stay listed even
// when no file has a sum for them.
void TTypeStatistics::Prepare(const std::vector<std::pair<QString, QString>>& groups) {
  dxMemData1.emptyTable();
  std::vector<std::vector<QVariant>> rows;
  for (const auto& [sigla, descr] : groups) rows.push_back({sigla.left(8), descr.left(20)});
  dxMemData1.appendRows(std::move(rows));
  curFieldName = charts::GroupingField(grouping);
}

// The shares are computed even after a failure or a stop, so they refer to the total of what was
// actually read.
bool TTypeStatistics::Load(const std::vector<db::Database*>& files) {
  dxMemData1.disableControls();
  const bool ok = EachFile(files, false, [this](int f, db::Database* d) { return ElaboraFile(f, d); });
  CalcolaPerc();
  dxMemData1.enableControls();
  dxMemData1.first();
  return ok;
}

bool TTypeStatistics::ElaboraFile(int file, db::Database* d) {
  std::vector<std::pair<QString, Currency>> sums;
  // The groups are collected in sums and merged only after the transaction, so an error halfway
  // leaves the table untouched. After a stop, the groups read so far are still merged.
  const bool ok = InFile(file, d, [&](db::Transaction* tr) {
    db::Query Query1(d, tr);
    Query1.setSQL(charts::TypeStatement(listPrices, grouping, rgFatt, withDates));
    if (withDates) {
      Query1.bind(QStringLiteral("D1"), D1);
      Query1.bind(QStringLiteral("D2"), QDateTime(D2, QTime(23, 59, 59, 999)));  // the whole last day
    }
    Query1.execute();
    while (Query1.next()) {
      if (StopRow(file)) break;
      // Column 0 is the amount and column 1 the group key. Blanks around the key, as in a padded
      // CHAR column, would keep it from matching a prepared Sigla.
      sums.emplace_back(Query1.value(1).asString().trimmed(), Query1.value(0).asCurrency());
    }
    Query1.close();
  });
  // A failing file adds nothing: half a file's groups would mislead more than none.
  if (!ok && !stopped) return false;
  // A key that Prepare did not list gets a new row with the key as its description too, so "O"
  // shows as "O O" in Nome. For a known key the files add up: 120 from one and 80 from the next
  // give 200.
  for (const auto& [key, amount] : sums) {
    if (!dxMemData1.locate(QStringLiteral("Sigla"), key)) {
      dxMemData1.append();
      dxMemData1.fieldByName(QStringLiteral("Sigla")).setAsString(key.left(8));
      dxMemData1.fieldByName(QStringLiteral("Tipologia")).setAsString(key.left(20));
    } else {
      dxMemData1.edit();
    }
    ds::Field& f = dxMemData1.fieldByName(QStringLiteral("Importo"));
    f.setAsCurrency(f.asCurrency() + amount);
    dxMemData1.post();
  }
  return ok;
}

// The shares come back by position, so the writing loop must walk the rows in the order in which
// the amounts were read. The total is handed out even when the result is false.
bool TTypeStatistics::CalcolaPerc(Currency* total) {
  std::vector<std::optional<Currency>> amounts;
  const int cImporto = dxMemData1.fieldByName(QStringLiteral("Importo")).index();
  for (int i = 0; i < dxMemData1.recordCount(); ++i) {
    const QVariant v = dxMemData1.valueAt(i, cImporto);
    amounts.push_back(v.isNull() ? std::nullopt : std::optional<Currency>(v.value<Currency>()));
  }
  Currency t;
  const std::vector<double> shares = charts::Shares(amounts, &t);
  if (total) *total = t;
  if (shares.empty()) return false;
  int i = 0;
  for (dxMemData1.first(); !dxMemData1.eof(); dxMemData1.next(), ++i) {
    dxMemData1.edit();
    dxMemData1.fieldByName(QStringLiteral("Perc")).setAsFloat(shares[size_t(i)]);
    dxMemData1.post();
  }
  dxMemData1.first();
  return true;
}

// Reads by row index, which leaves the cursor alone. A row without an amount keeps its place, so
// bars and table rows correspond one to one.
std::vector<std::pair<QString, double>> TTypeStatistics::Bars() {
  std::vector<std::pair<QString, double>> out;
  const int cNome = dxMemData1.fieldByName(QStringLiteral("Nome")).index();
  const int cImporto = dxMemData1.fieldByName(QStringLiteral("Importo")).index();
  for (int i = 0; i < dxMemData1.recordCount(); ++i)
    out.emplace_back(dxMemData1.valueAt(i, cNome).toString(), dxMemData1.valueAt(i, cImporto).value<Currency>().toDouble());
  return out;
}

int ChangeTreatmentType(const std::vector<db::Database*>& files, const QString& code, const QString& type,
                        const QDate& d1, const QDate& d2, const std::function<void(int, const QString&)>& onFail) {
  int done = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    db::Database* d = files[i];
    if (!d) continue;
    // The try sits inside the loop, so a failing file is reported and the next ones are still
    // updated. The position reported is the index in files, with null entries counted.
    try {
      WriteInFile(*d, [&](db::Transaction* tr) {
        db::Query Query1(d, tr);
        Query1.setSQL(QStringLiteral("update clinica set Tipo = :TIPO where Terapia = :Terapia and DataFatto between :D1 and :D2"));
        Query1.bind(QStringLiteral("TIPO"), type);
        Query1.bind(QStringLiteral("Terapia"), code);
        Query1.bind(QStringLiteral("D1"), d1);
        // A bare d2 would mean midnight, and a treatment done at 10:30 on the last day would be
        // left out. Rows with a null DataFatto never match.
        Query1.bind(QStringLiteral("D2"), QDateTime(d2, QTime(23, 59, 59, 999)));
        Query1.execute();
      });
      // Reached only when the write went through; a file in which no row matched counts too.
      ++done;
    } catch (const std::exception& e) {
      if (onFail) onFail(int(i), QString::fromUtf8(e.what()));
    }
  }
  return done;
}
