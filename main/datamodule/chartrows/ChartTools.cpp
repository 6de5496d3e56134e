/*
 * Replaces treatment codes across a folder's quote and switches the chart between one folder and
 * all of them. ReadQuoteRows fetches the rows, LoadReplacePlan turns them into totals, codes and
 * head positions, ReplaceCode changes that plan in memory, and ApplyReplacePlan writes it to the
 * chart. Writing goes code by code: the delete commits by itself and the data module adds the new
 * rows, so keys and old rows are recorded first for putBack to undo one code. The combined view
 * rewrites the second line of the selects and keeps its state in Unione.
 */
#include "ChartTools.h"

#include <QAction>
#include <QApplication>
#include <QSet>

#include "DMCltFields.h"
#include "FbDatabase.h"
#include "LmError.h"
#include "LogFile.h"
#include <QScopeGuard>
#include "RecOp.h"
#include "SqlDataSet.h"
#include "DataSetModel.h"

namespace chartrows {

namespace {

struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

void reopen(ds::DataSet* d) {
  if (!d) return;
  d->close();
  d->open();
}

int currentFolder(TChartRowsContext& dm) { return FieldInt(dm.Folder(), "NUMERO_CARTELLA"); }

// The stored columns of a table (computed ones left out), in their order.
QStringList storedColumns(db::Database& file, db::Transaction& tr, const QString& table) {
  // Computed columns cannot be written, so leaving them out lets one list serve both the select
  // and the later insert. The catalog stores an unquoted table name in upper case, and it must be
  // passed that way.
  db::Query q(&file, &tr);
  q.setSQL(QStringLiteral(
      "select trim(rf.RDB$FIELD_NAME) from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = "
      "rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME = :T and f.RDB$COMPUTED_BLR is null order by rf.RDB$FIELD_POSITION"));
  q.bind(QStringLiteral("T"), table);
  q.execute();
  QStringList out;
  while (q.next()) out << q.value(0).asString().trimmed();
  return out;
}

// Rows of CLINICA kept whole, to be written back as they were.
struct TKeptRows {
  QStringList columns;
  QList<QVariantList> rows;
};

TKeptRows readRowsOfCode(db::Database& file, int codice, int cartella, const QString& code) {
  db::Transaction tr(&file);
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  TKeptRows kept;
  kept.columns = storedColumns(file, tr, QStringLiteral("CLINICA"));
  db::Query q(&file, &tr);
  // The condition must stay the same as in deleteRowsOfCode: a row deleted there but not read here
  // could not be put back. A null Fatto fails the comparison, so such rows are neither kept nor
  // deleted.
  q.setSQL(QStringLiteral("select %1 from CLINICA where CODICE_CLIENTE = :CODICE_CLIENTE and NUMERO_CARTELLA = "
                          ":NUMERO_CARTELLA and Terapia = :Terapia and Fatto <> '1' and stato = 0")
               .arg(kept.columns.join(QLatin1Char(','))));
  q.bind(QStringLiteral("CODICE_CLIENTE"), codice);
  q.bind(QStringLiteral("NUMERO_CARTELLA"), cartella);
  q.bind(QStringLiteral("Terapia"), code);
  q.execute();
  while (q.next()) {
    QVariantList row;
    for (int i = 0; i < kept.columns.size(); ++i) row << q.variant(i);
    kept.rows << row;
  }
  return kept;
}

QSet<int> folderKeys(db::Database& file, int codice, int cartella) {
  db::Transaction tr(&file);
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  db::Query q(&file, &tr);
  q.setSQL(QStringLiteral("select AUTOID from CLINICA where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N"));
  q.bind(QStringLiteral("C"), codice);
  q.bind(QStringLiteral("N"), cartella);
  q.execute();
  QSet<int> out;
  while (q.next()) out.insert(q.value(0).asInteger());
  return out;
}

// The rows added since `before` go, the kept rows come back; one transaction.
void putBack(db::Database& file, int codice, int cartella, const QSet<int>& before, const TKeptRows& kept) {
  // A key that is not in before counts as added by the replacement. With before {10,11,12}, 11
  // deleted and 20 added, now is {10,12,20}: 20 is deleted and 11 comes back from kept.
  const QSet<int> now = folderKeys(file, codice, cartella);
  db::Transaction tr(&file);
  tr.setParams({"read_committed", "rec_version", "nowait"});
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  db::Query del(&file, &tr);
  del.setSQL(QStringLiteral("delete from CLINICA where AUTOID = :ID"));
  for (int id : now)
    if (!before.contains(id)) {
      del.bind(QStringLiteral("ID"), id);
      del.execute();
    }
  // Parameters are numbered by column position: columns A and B give values (:P0,:P1), and value i
  // of a kept row binds to the parameter with that number.
  QStringList params;
  for (int i = 0; i < kept.columns.size(); ++i) params << QStringLiteral(":P%1").arg(i);
  db::Query ins(&file, &tr);
  ins.setSQL(QStringLiteral("insert into CLINICA (%1) values (%2)")
                 .arg(kept.columns.join(QLatin1Char(',')), params.join(QLatin1Char(','))));
  for (const QVariantList& row : kept.rows) {
    for (int i = 0; i < row.size(); ++i) ins.bind(QStringLiteral("P%1").arg(i), row[i]);
    ins.execute();
  }
  tr.commit();
}

// Commits by itself, so the deletion is final before any new row is added, and from then on only
// putBack can bring the rows back. Heads and series rows go alike.
void deleteRowsOfCode(db::Database& file, int codice, int cartella, const QString& code) {
  db::Transaction tr(&file);
  tr.setParams({"read_committed", "rec_version", "nowait"});
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  db::Query q(&file, &tr);
  q.setSQL(QStringLiteral("DELETE from CLINICA \nwhere CODICE_CLIENTE = :CODICE_CLIENTE \n"
                          "and NUMERO_CARTELLA = :NUMERO_CARTELLA \nand Terapia = :Terapia\nand Fatto <> '1'\nand stato = 0"));
  q.bind(QStringLiteral("CODICE_CLIENTE"), codice);
  q.bind(QStringLiteral("NUMERO_CARTELLA"), cartella);
  q.bind(QStringLiteral("Terapia"), code);
  q.execute();
  tr.commit();
}

// The price list's row of code, on its head; false when the list lacks it.
bool locateCode(TChartRowsContext& dm, const TReplaceCode& c) {
  if (!c.listino.isEmpty()) dm.SetPrezzario(c.listino);
  ds::SqlDataSet* codes = dm.TreatmentCodes();
  if (!codes || !codes->active()) return false;
  // The row with PROGRESSIVO 0 is looked for first; locate then accepts another row of the code.
  // On true the dataset stands on the row that AggiungiPrestazione will add.
  for (codes->first(); !codes->eof(); codes->next())
    if (ColumnText(*codes, "TERAPIA") == c.terapiaMod && ColumnText(*codes, "PROGRESSIVO").toInt() == 0) return true;
  return codes->locate(QStringLiteral("TERAPIA"), c.terapiaMod);
}

}  // namespace

// --- replacement

bool TReplacePlan::anyChange() const {
  for (const TReplaceCode& c : codes)
    if (c.changes()) return true;
  return false;
}

// Example: a done row of 50, then code B not done with a head of 100 on tooth 11, its series row
// of 20 and a head of 100 on tooth 12. That gives prevFatte 50, prevDaFare and prevDaFareMod 220,
// one code with num 2 and prezzo 220, and two zones, 11 and 12.
TReplacePlan LoadReplacePlan(const QList<TQuoteRow>& rows) {
  TReplacePlan p;
  // Searched again each time, since a push_back may move the elements and leave an older pointer
  // dangling.
  auto find = [&p](const QString& code) -> TReplaceCode* {
    for (TReplaceCode& c : p.codes)
      if (c.terapia == code) return &c;
    return nullptr;
  };
  for (const TQuoteRow& r : rows) {
    if (r.fatto) {
      p.prevFatte = p.prevFatte + r.prezzo;
      continue;
    }
    p.prevDaFare = p.prevDaFare + r.prezzo;
    p.prevDaFareMod = p.prevDaFareMod + r.prezzo;
    if (!p.combo.contains(r.terapia)) p.combo << r.terapia;
    if (r.progressivo == 0) {
      if (TReplaceCode* c = find(r.terapia))
        ++c->num;
      else
        p.codes.push_back({r.terapia, Currency(), 1, r.terapia, QString()});
      // One entry per head, even when a tooth repeats, because each entry becomes one added
      // treatment.
      p.zones.push_back({r.terapia, r.dente});
    }
    // Rows of a series whose code has no list row yet add nothing.
    if (TReplaceCode* c = find(r.terapia)) c->prezzo = c->prezzo + r.prezzo;
  }
  return p;
}

// chosen is compared with terapiaMod, so a code already replaced can be replaced again. Only that
// code's share of the total moves: with prevDaFareMod 300, prezzo 220, num 2 and headPrice 90, the
// code becomes 180 and the total 180 + (300 - 220) = 260.
bool ReplaceCode(TReplacePlan& plan, const QString& chosen, const QString& newCode, Currency headPrice,
                 const QString& listino) {
  if (chosen.isEmpty()) return false;
  for (TReplaceCode& c : plan.codes) {
    if (c.terapiaMod != chosen) continue;
    const Currency total = headPrice * qint64(c.num);
    plan.prevDaFareMod = total + (plan.prevDaFareMod - c.prezzo);
    c.prezzo = total;
    c.terapiaMod = newCode;
    c.listino = listino;
    const int at = plan.combo.indexOf(chosen);
    if (at >= 0) plan.combo[at] = newCode;
    return true;
  }
  return false;
}

QList<TQuoteRow> ReadQuoteRows(db::Database& file, int codiceCliente, int numeroCartella) {
  db::Transaction IBTransactionUp(&file);
  IBTransactionUp.setParams({"read_committed", "rec_version", "nowait", "read"});
  IBTransactionUp.setDefaultAction(db::TxAction::Rollback);
  IBTransactionUp.start();
  db::Query q(&file, &IBTransactionUp);
  q.setSQL(QStringLiteral("select * from CLINICA \nwhere CODICE_CLIENTE = :CODICE_CLIENTE \n"
                          "and NUMERO_CARTELLA = :NUMERO_CARTELLA \nand stato = 0\norder by dente,terapia,autoid,progressivo"));
  q.bind(QStringLiteral("CODICE_CLIENTE"), codiceCliente);
  q.bind(QStringLiteral("NUMERO_CARTELLA"), numeroCartella);
  q.execute();
  QList<TQuoteRow> out;
  const int terapia = q.columnIndex(QStringLiteral("TERAPIA")), dente = q.columnIndex(QStringLiteral("DENTE")),
            fatto = q.columnIndex(QStringLiteral("FATTO")), progr = q.columnIndex(QStringLiteral("PROGRESSIVO")),
            prezzo = q.columnIndex(QStringLiteral("PREZZO"));
  while (q.next())
    out.push_back({q.value(terapia).asString().trimmed(), q.value(dente).asString().trimmed(),
                   q.value(fatto).asString().trimmed() == QLatin1String("1"), q.value(progr).asInteger(),
                   q.value(prezzo).asCurrency()});
  IBTransactionUp.commit();
  return out;
}

int ApplyReplacePlan(TChartRowsContext& dm, const TReplacePlan& plan) {
  ds::SqlDataSet* clin = dm.ChartRows();
  if (dm.ReadOnly() || dm.CurId() <= 0 || !clin || !clin->database()) return 0;
  WaitCursor wait;
  db::Database& file = *clin->database();
  const int codice = dm.CurId(), cartella = currentFolder(dm);
  const QString folderList = dm.Prezzario();
  int replaced = 0;
  bool reopened = false;
  // Works on return and on throw alike, once a chart has been reopened. The flags are captured by
  // reference and must be declared before it. Errors are only logged, as an exception leaving the
  // guard would end the program.
  const auto end = qScopeGuard([&] {
    if (replaced > 0 || reopened) {
      try {
        if (dm.Prezzario() != folderList) dm.SetPrezzario(folderList);
        dm.RicalcoloTotali(true, true);
      } catch (const std::exception& e) {
        WriteLogLine(QStringLiteral("Sostituisci prestazioni: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
      }
    }
  });
  for (const TReplaceCode& c : plan.codes) {
    if (!c.changes()) continue;
    // Checked before anything is deleted, so a code the price list lacks keeps its rows.
    if (!locateCode(dm, c)) continue;
    // Both snapshots must precede the delete: the keys show later which rows are new, and kept
    // holds what is about to go.
    const QSet<int> before = folderKeys(file, codice, cartella);
    const TKeptRows kept = readRowsOfCode(file, codice, cartella, c.terapia);
    deleteRowsOfCode(file, codice, cartella, c.terapia);
    try {
      reopened = true;
      reopen(clin);
      reopen(dm.ChartSymbols());
      // AggiungiPrestazione adds the current row of the code list, so that row is placed again
      // after the reopening, right before the additions.
      locateCode(dm, c);
      for (const TReplaceZone& z : plan.zones)
        if (z.terapia == c.terapia) dm.AggiungiPrestazione(z.dente);
      ++replaced;
    } catch (const std::exception& e) {
      const QString reason = ds::errorText(e);
      QString outcome;
      try {
        putBack(file, codice, cartella, before, kept);
        outcome = QStringLiteral("le prestazioni %1 sono state ripristinate").arg(c.terapia);
      } catch (const std::exception& e2) {
        outcome = QStringLiteral("le prestazioni %1 non si sono potute ripristinare (%2)").arg(c.terapia, ds::errorText(e2));
      }
      // A failed reopen is swallowed so that the exception below still carries the first reason
      // and the outcome of the restore.
      try {
        reopen(clin);
        reopen(dm.ChartSymbols());
      } catch (const std::exception&) {
      }
      const QString text = QStringLiteral("Sostituzione di %1 con %2 non riuscita: %3.\n%4.")
                               .arg(c.terapia, c.terapiaMod, reason, outcome);
      WriteLogLine(text, QStringLiteral("messaggi"));
      throw lm::Error(text);
    }
  }
  return replaced;
}

// --- combined view

QString FolderCondition(const QString& select, bool allFolders) {
  // The second line is emptied, not removed, so it can be filled again at the same index. It must
  // hold the folder condition alone, since whatever stands there is overwritten; a select of one
  // line comes back unchanged.
  QStringList lines = select.split(QLatin1Char('\n'));
  if (lines.size() < 2) return select;
  lines[1] = allFolders ? QString() : QStringLiteral("and NUMERO_CARTELLA = :NUMERO_CARTELLA");
  return lines.join(QLatin1Char('\n'));
}

void ActionMostraUnioneExecute(TChartRowsContext& dm) {
  if (dm.CurId() <= 0) return;
  WaitCursor wait;
  const bool on = !dm.Unione();
  dm.Unione() = on;
  const int codice = dm.CurId();
  const int cartella = currentFolder(dm);
  ds::SqlDataSet* clin = dm.ChartRows();
  clin->close();
  clin->setSelectSQL(FolderCondition(clin->selectSQL(), on));
  clin->setParam(QStringLiteral("codice_cliente"), codice);
  // The combined select has no such parameter, so the folder number is set only when going back to
  // one folder.
  if (!on) clin->setParam(QStringLiteral("numero_cartella"), cartella);
  clin->open();
  for (ds::SqlDataSet* d : dm.MoneyRows()) {
    d->close();
    d->setSelectSQL(FolderCondition(d->selectSQL(), on));
    d->setParam(QStringLiteral("Codice_cliente"), codice);
    if (!on) d->setParam(QStringLiteral("numero_cartella"), cartella);
    d->open();
  }
  ActionMostraUnioneUpdate(dm);
}

void ActionMostraUnioneUpdate(TChartRowsContext& dm) {
  QAction* a = dm.Action("ActionMostraUnione");
  a->setCheckable(true);
  // With operators in use the visibility is left as found. A hidden action keeps its earlier
  // enabled and checked state.
  if (!dm.OPAv()) a->setVisible(!dm.SupplierSide());
  if (!a->isVisible()) return;
  a->setEnabled(dm.CurId() > 0);
  a->setChecked(dm.Unione());
}

// --- windows

TChartToolWindows& ChartToolWindows() {
  // One instance for the whole program, made on the first call. Calling an empty std::function
  // throws, so the members must be filled before a command opens a window.
  static TChartToolWindows w;
  return w;
}

}  // namespace chartrows
