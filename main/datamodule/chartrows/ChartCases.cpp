// Clinical cases: named sets of chart rows kept in the configuration database
// (CASICLINICI, DETCLINICA, DETSCLINICA), stored from a folder and poured into
// another. A row of a series points at its head: ID_DETCASO in a case, AUTOID in
// a chart.
#include <QApplication>
#include <QScopeGuard>

#include "ChartTools.h"
#include "DMCltFields.h"
#include "DMTableSql.h"
#include "FbDatabase.h"
#include "LmError.h"
#include "SqlDataSet.h"

namespace chartrows {

namespace {

// The generator name is spliced into the text because SQL takes no parameter for an identifier, so
// callers pass constants. gen_id works outside transaction control: a key drawn for a case later
// rolled back stays used and leaves a gap.
int nextId(db::Database& config, db::Transaction* tr, const char* generator) {
  db::Query q(&config, tr);
  q.setSQL(QStringLiteral("select gen_id(%1, 1) from RDB$DATABASE").arg(QLatin1String(generator)));
  return q.scalar().toInt();
}

// Columns are matched by name, so the two tables may differ: a field the target lacks, or one
// calculated on either side, is passed over. The target must already be in append or edit, and
// skip protects the keys set for it.
void copyByName(const ds::DataSet& from, ds::DataSet& to, const QStringList& skip) {
  for (int i = 0; i < from.fieldCount(); ++i) {
    const ds::Field& f = from.field(i);
    if (f.isCalculated() || skip.contains(f.fieldName(), Qt::CaseInsensitive)) continue;
    if (ds::Field* t = to.findField(f.fieldName()); t && !t->isCalculated()) t->setValue(f.value());
  }
}

// The data module's case datasets, made on first use as its child.
class TCaseStore : public QObject {
public:
  explicit TCaseStore(TChartRowsContext& dm) : QObject(&dm.Owner()), m_dm(dm) {
    setObjectName(QStringLiteral("CaseStore"));
    db::Database* config = dm.ConfigurationDatabase();
    db::Transaction* tr = dm.ConfigurationTransaction();
    IBCaso = new ds::SqlDataSet(config, tr, this);
    IBCaso->setName(QStringLiteral("IBCaso"));
    IBCaso->setSelectSQL(QStringLiteral("select * from CASICLINICI order by id_caso"));
    MakeTableWritable(*IBCaso, QStringLiteral("CASICLINICI"));
    IBCaso->onNewRecord = [this](ds::DataSet& d) { IBCasoNewRecord(d); };
    // Rows in the order they were stored: the order of the chart they came from.
    IBCasoDet = new ds::SqlDataSet(config, tr, this);
    IBCasoDet->setName(QStringLiteral("IBCasoDet"));
    IBCasoDet->setSelectSQL(QStringLiteral("select * from DETCLINICA where id_caso = :id_caso order by id_detcaso"));
    MakeTableWritable(*IBCasoDet, QStringLiteral("DETCLINICA"));
    // The details take :id_caso from the current IBCaso row, so IBCaso must stand on the wanted
    // case before they are read or appended.
    IBCasoDet->setMasterSource(IBCaso);
    IBCasoDet->onNewRecord = [this](ds::DataSet& d) {
      SetColumn(d, "ID_DETCASO", nextId(*m_dm.ConfigurationDatabase(), m_dm.ConfigurationTransaction(), "CASI_DET_ID_GEN"));
      SetColumn(d, "ID_CASO", FieldInt(IBCaso, "ID_CASO"));
    };
    IBCasoDetImg = new ds::SqlDataSet(config, tr, this);
    IBCasoDetImg->setName(QStringLiteral("IBCasoDetImg"));
    IBCasoDetImg->setSelectSQL(QStringLiteral("select * from DETSCLINICA where id_caso = :id_caso order by id"));
    MakeTableWritable(*IBCasoDetImg, QStringLiteral("DETSCLINICA"));
    IBCasoDetImg->setMasterSource(IBCaso);
    IBCasoDetImg->onNewRecord = [this](ds::DataSet& d) {
      SetColumn(d, "ID", nextId(*m_dm.ConfigurationDatabase(), m_dm.ConfigurationTransaction(), "CASI_DETS_ID_GEN"));
      SetColumn(d, "ID_CASO", FieldInt(IBCaso, "ID_CASO"));
    };
    // Posts stay pending in the configuration transaction, which lets StoreCase commit a case and
    // its rows together or roll them all back.
    for (ds::SqlDataSet* d : {IBCaso, IBCasoDet, IBCasoDetImg}) d->setCommitOnPost(false);
  }
  // The class has no Q_OBJECT macro, so findChild tells it apart by object name only: no other
  // direct child of the owner may be called CaseStore.
  static TCaseStore& Of(TChartRowsContext& dm) {
    if (auto* s = dm.Owner().findChild<TCaseStore*>(QStringLiteral("CaseStore"), Qt::FindDirectChildrenOnly)) return *s;
    return *new TCaseStore(dm);
  }

  // GRAFICO, PREZZIARIO and MANCANTI from the current folder.
  void IBCasoNewRecord(ds::DataSet& d) {
    SetColumn(d, "ID_CASO", nextId(*m_dm.ConfigurationDatabase(), m_dm.ConfigurationTransaction(), "CASI_ID_GEN"));
    SetColumn(d, "GRAFICO", FieldText(m_dm.Folder(), "GRAFICO"));
    SetColumn(d, "PREZZIARIO", FieldText(m_dm.Folder(), "PREZZIARIO"));
    SetColumn(d, "MANCANTI", FieldText(m_dm.Folder(), "MANCANTI"));
  }
  void openAll() {
    for (ds::SqlDataSet* d : {IBCaso, IBCasoDet, IBCasoDetImg})
      if (!d->active()) d->open();
  }
  void closeAll() {
    for (ds::SqlDataSet* d : {IBCasoDetImg, IBCasoDet, IBCaso}) d->close();
  }

  TChartRowsContext& m_dm;
  ds::SqlDataSet *IBCaso, *IBCasoDet, *IBCasoDetImg;
};

}  // namespace

// Reads the rows afresh from the patient file in a read-only transaction, so the open chart
// dataset is not moved; edits not yet committed there are not part of the case.
int StoreCase(TChartRowsContext& dm, const QString& name) {
  if (name.trimmed().isEmpty() || dm.CurId() <= 0 || !dm.ChartRows() || !dm.ChartRows()->database()) return 0;
  TCaseStore& s = TCaseStore::Of(dm);
  db::Database& file = *dm.ChartRows()->database();
  db::Transaction tr(&file);
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  ds::SqlDataSet rows(&file, &tr);
  // The series loop below relies on this order: a head must come before the rows that point at it,
  // and within a tooth the lower AUTOID comes first.
  rows.setSelectSQL(QStringLiteral("select *\nfrom Clinica where codice_cliente = :codice_cliente and numero_cartella = "
                                   ":numero_cartella\norder by dente,autoid,terapia"));
  rows.setParam(QStringLiteral("codice_cliente"), dm.CurId());
  rows.setParam(QStringLiteral("numero_cartella"), FieldInt(dm.Folder(), "NUMERO_CARTELLA"));
  rows.open();
  db::Transaction* config = dm.ConfigurationTransaction();
  const auto closeAll = qScopeGuard([&s] { s.closeAll(); });
  int id = 0;
  try {
    s.openAll();
    s.IBCaso->append();
    SetColumn(*s.IBCaso, "DESCRIZIONE", name.trimmed());
    // The new-record handler has already set the key at append. The case is posted before its rows
    // because each of them takes ID_CASO from it.
    id = FieldInt(s.IBCaso, "ID_CASO");
    s.IBCaso->post();
    // Done marks and dates are not stored: the case's table has no such columns.
    int lastHead = 0;
    for (rows.first(); !rows.eof(); rows.next()) {
      s.IBCasoDet->append();
      copyByName(rows, *s.IBCasoDet, {QStringLiteral("ID_DETCASO"), QStringLiteral("ID_CASO")});
      // The copied pointer is an AUTOID of the chart and means nothing in the case, so the key
      // just given to the head replaces it. With head 50 and a row pointing at 50, stored as 7 and
      // 8, row 8 gets PROGRESSIVO 7.
      if (ColumnText(rows, "PROGRESSIVO").toInt() != 0)
        SetColumn(*s.IBCasoDet, "PROGRESSIVO", lastHead);
      else
        lastHead = FieldInt(s.IBCasoDet, "ID_DETCASO");
      s.IBCasoDet->post();
    }
    config->commitRetaining();
  } catch (...) {
    // Rows still in edit are dropped, detail first, before the rollback; the exception then goes
    // on to the caller.
    for (ds::SqlDataSet* d : {s.IBCasoDet, s.IBCaso})
      if (d->isEditing()) d->cancel();
    config->rollbackRetaining();
    throw;
  }
  return id;
}

int ImportCase(TChartRowsContext& dm, int idCaso) {
  if (idCaso <= 0 || dm.CurId() <= 0) return 0;
  if (dm.ReadOnly())
    throw lm::Error(QStringLiteral("La cartella è in sola lettura: il caso non si può importare"));
  TCaseStore& s = TCaseStore::Of(dm);
  const auto closeAll = qScopeGuard([&s] { s.closeAll(); });
  s.openAll();
  if (!s.IBCaso->locate(QStringLiteral("ID_CASO"), idCaso)) return 0;
  ds::SqlDataSet* clin = dm.ChartRows();
  ds::SqlDataSet* symbols = dm.ChartSymbols();
  int added = 0;
  int lastHead = 0;
  for (s.IBCasoDet->first(); !s.IBCasoDet->eof(); s.IBCasoDet->next()) {
    clin->append();
    copyByName(*s.IBCasoDet, *clin, {QStringLiteral("ID_DETCASO"), QStringLiteral("ID_CASO")});
    // Read before the post, so the chart dataset must have given the new row its key by now; the
    // rest of the series needs it.
    const int autoid = FieldInt(clin, "AUTOID");
    // The reverse of StoreCase: case rows 7 and 8, the second pointing at 7, may become 120 and
    // 121, and 121 then points at 120.
    if (ColumnText(*s.IBCasoDet, "PROGRESSIVO").toInt() != 0)
      SetColumn(*clin, "PROGRESSIVO", lastHead);
    else
      lastHead = autoid;
    clin->post();
    ++added;
  }
  for (s.IBCasoDetImg->first(); !s.IBCasoDetImg->eof(); s.IBCasoDetImg->next()) {
    symbols->append();
    copyByName(*s.IBCasoDetImg, *symbols, {QStringLiteral("SIMB_ID"), QStringLiteral("ID_CASO")});
    symbols->post();
  }
  dm.RicalcoloTotali(true, true);
  return added;
}

void DeleteCase(db::Database& config, int idCaso) {
  db::Transaction tr(&config);
  tr.setParams({"read_committed", "rec_version", "nowait"});
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  db::Query q(&config, &tr);
  // Rows go before the case they belong to. The three deletes share one transaction, so when one
  // throws the default rollback brings the earlier ones back.
  for (const char* table : {"DETSCLINICA", "DETCLINICA", "CASICLINICI"}) {
    q.setSQL(QStringLiteral("delete from %1 where ID_CASO = :ID").arg(QLatin1String(table)));
    q.bind(QStringLiteral("ID"), idCaso);
    q.execute();
  }
  tr.commit();
}

// "Importa da cartelle tipiche".
void ActionCasoImportaExecute(TChartRowsContext& dm) {
  if (dm.CurId() <= 0) return;
  TCaseStore& s = TCaseStore::Of(dm);
  // Runs on cancel and on exceptions too. Posts do not commit by themselves, so what the window
  // posted is committed here; a failure is swallowed because an exception leaving a scope guard
  // ends the program.
  const auto end = qScopeGuard([&] {
    try {
      dm.ConfigurationTransaction()->commitRetaining();
    } catch (const std::exception&) {
    }
    s.closeAll();
  });
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const auto cursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  s.openAll();
  // DeleteCase works in a transaction of its own, past the datasets, so IBCaso is closed first to
  // have its list read again: openAll leaves an open dataset alone.
  TCaseDataSets sets{s.IBCaso, s.IBCasoDet, s.IBCasoDetImg, [&dm, &s](int id) {
                       DeleteCase(*dm.ConfigurationDatabase(), id);
                       s.IBCaso->close();
                       s.openAll();
                     }};
  // The wait cursor is lifted while the window is up and set again after it, which leaves one
  // override for the guard to restore.
  QApplication::restoreOverrideCursor();
  const int chosen = ChartToolWindows().CasoImporta(sets);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (chosen > 0) ImportCase(dm, chosen);
}

}  // namespace chartrows
