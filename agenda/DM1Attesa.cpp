// TDM1: the waiting list, an in-memory copy of GEST_ATTESA written back row by row.
#include "DM1.h"
#include "LmError.h"

namespace {

// Copy field -> table column.
const char* const kAttesaColumns[][2] = {{"appunt", "APPUNT"}, {"note", "NOTE"},       {"badge", "BADGE"},
                                         {"data", "DATA"},     {"PRIORITY", "PRIORITY"}, {"COLORE", "COLORE"},
                                         {"MEMO", "MEMO"},     {"TEMPO", "TEMPO"},     {"OP", "OP"}};

// Shared by the table and its memory copy, which spell the same fields differently; hence the
// names passed in. PRIORITY is spelled alike in both.
void newWaitingRow(ds::DataSet& d, const char* appunt, const char* data) {
  d.fieldByName(QString::fromLatin1(appunt)).setAsString(QStringLiteral(" "));
  d.fieldByName(QString::fromLatin1(data)).setAsDate(QDate::currentDate());
  d.fieldByName(QStringLiteral("PRIORITY")).setAsInteger(0);
}

// One list of pairs serves both directions: with copyToTable the value goes from "appunt" to
// "APPUNT", otherwise the other way. ID is not in the list, so callers set it themselves.
void copyValues(const ds::DataSet& from, ds::DataSet& to, bool copyToTable) {
  for (const auto& c : kAttesaColumns) {
    const QString src = QString::fromLatin1(copyToTable ? c[0] : c[1]);
    const QString dst = QString::fromLatin1(copyToTable ? c[1] : c[0]);
    to.fieldByName(dst).setValue(from.fieldByName(src).value());
  }
}

}  // namespace

void TDM1::setupAttesa() {
  IBDSAttesa.setName(QStringLiteral("IBDSAttesa"));
  IBDSAttesa.setSelectSQL(QStringLiteral("select * from GEST_ATTESA"));
  IBDSAttesa.setInsertSQL(QStringLiteral(
      "insert into GEST_ATTESA\n(APPUNT, BADGE, COLORE, DATA, ID, MEMO, NOTE, OP, PRIORITY, TEMPO)\nvalues\n(:APPUNT, "
      ":BADGE, :COLORE, :DATA, :ID, :MEMO, :NOTE, :OP, :PRIORITY, \n:TEMPO)"));
  IBDSAttesa.setModifySQL(QStringLiteral(
      "update GEST_ATTESA\nset\nAPPUNT = :APPUNT,\nBADGE = :BADGE,\nCOLORE = :COLORE,\nDATA = :DATA,\nID = :ID,\nMEMO = "
      ":MEMO,\nNOTE = :NOTE,\nOP = :OP,\nPRIORITY = :PRIORITY,\nTEMPO = :TEMPO\nwhere\nID = :OLD_ID"));
  IBDSAttesa.setDeleteSQL(QStringLiteral("delete from GEST_ATTESA\nwhere\nID = :OLD_ID"));
  IBDSAttesa.setRefreshSQL(QStringLiteral(
      "Select APPUNT, BADGE, COLORE, DATA, ID, MEMO, NOTE, OP, PRIORITY, TEMPO\nfrom GEST_ATTESA\nwhere\nID = :ID"));
  IBDSAttesa.onNewRecord = [](ds::DataSet& d) { newWaitingRow(d, "APPUNT", "DATA"); };

  kbmMemAttesa.setName(QStringLiteral("kbmMemAttesa"));
  kbmMemAttesa.addField(QStringLiteral("ID"), ds::FieldType::Integer);
  kbmMemAttesa.addField(QStringLiteral("appunt"), ds::FieldType::String, 40);
  kbmMemAttesa.addField(QStringLiteral("note"), ds::FieldType::String, 60);
  kbmMemAttesa.addField(QStringLiteral("badge"), ds::FieldType::String, 15);
  kbmMemAttesa.addField(QStringLiteral("data"), ds::FieldType::Date);
  kbmMemAttesa.addField(QStringLiteral("PRIORITY"), ds::FieldType::SmallInt);
  kbmMemAttesa.addField(QStringLiteral("COLORE"), ds::FieldType::Integer);
  kbmMemAttesa.addField(QStringLiteral("MEMO"), ds::FieldType::Memo);
  kbmMemAttesa.addField(QStringLiteral("TEMPO"), ds::FieldType::SmallInt);
  kbmMemAttesa.addField(QStringLiteral("OP"), ds::FieldType::String, 2);
  kbmMemAttesa.setIndexFieldNames(QStringLiteral("ID"));
  kbmMemAttesa.onNewRecord = [](ds::DataSet& d) {
    newWaitingRow(d, "appunt", "data");
    // An ID of 0 marks a row not yet in GEST_ATTESA; attesaBeforePost relies on it to choose an
    // insert.
    d.fieldByName(QStringLiteral("ID")).setAsInteger(0);
  };
  kbmMemAttesa.beforePost = [this](ds::DataSet& d) { attesaBeforePost(d); };
  kbmMemAttesa.afterPost = [this](ds::DataSet& d) { attesaAfterPost(d); };
  kbmMemAttesa.beforeDelete = [this](ds::DataSet& d) { attesaBeforeDelete(d); };
}

void TDM1::openAttesaTable() {
  db::Database& d = agendaDb(0);
  // The waiting list lives in the first database only. If that connection has changed, the dataset
  // is closed before being bound to the new one and its transaction.
  if (IBDSAttesa.database() != &d) {
    IBDSAttesa.close();
    IBDSAttesa.setDatabase(&d);
    IBDSAttesa.setTransaction(&agendaTr(0));
  }
  agendaTr(0).startIfNeeded();
  if (!IBDSAttesa.active()) IBDSAttesa.open();
}

void TDM1::LeggiAttesa() {
  kbmMemAttesa.close();
  if (listDB.empty()) return;
  // Closing first forces a fresh read, because openAttesaTable leaves a dataset that is already
  // open as it is.
  IBDSAttesa.close();
  openAttesaTable();
  IBDSAttesa.fetchAll();
  // Any tag above 0 makes the post and delete handlers return at once. Without it, each row loaded
  // below would be written back to the table it came from.
  kbmMemAttesa.setTag(1000);
  try {
    kbmMemAttesa.open();
    kbmMemAttesa.emptyTable();
    kbmMemAttesa.disableControls();
    for (IBDSAttesa.first(); !IBDSAttesa.eof(); IBDSAttesa.next()) {
      kbmMemAttesa.append();
      // This replaces the 0 that onNewRecord has just put in.
      kbmMemAttesa.fieldByName(QStringLiteral("ID")).setValue(IBDSAttesa.fieldByName(QStringLiteral("ID")).value());
      copyValues(IBDSAttesa, kbmMemAttesa, false);
      kbmMemAttesa.post();
    }
    kbmMemAttesa.enableControls();
    kbmMemAttesa.first();
  } catch (...) {
    if (kbmMemAttesa.controlsDisabled()) kbmMemAttesa.enableControls();
    // The tag must go back to 0 on failure too, or later edits by the user would be dropped
    // without reaching the table.
    kbmMemAttesa.setTag(0);
    IBDSAttesa.close();
    throw;
  }
  IBDSAttesa.close();
  kbmMemAttesa.setTag(0);
}

void TDM1::attesaBeforePost(ds::DataSet& d) {
  if (d.tag() > 0) return;
  // Reset before anything can fail, so that a flag from an earlier post cannot make
  // attesaAfterPost skip an update.
  m_attesaInserted = false;
  // Rows with an ID already exist in the table and are updated in attesaAfterPost.
  if (d.fieldByName(QStringLiteral("ID")).asInteger() != 0) return;
  // The ID and the values go in as one row: a failure leaves no blank entry behind.
  openAttesaTable();
  db::Database& database = agendaDb(0);
  const qint64 id = db::generatorValue(&database, &agendaTr(0), QStringLiteral("GEST_ATTESA_GEN"), 1);
  try {
    IBDSAttesa.append();
    IBDSAttesa.fieldByName(QStringLiteral("ID")).setAsInt64(id);
    copyValues(d, IBDSAttesa, true);
    IBDSAttesa.post();
  } catch (...) {
    if (IBDSAttesa.isEditing()) IBDSAttesa.cancel();
    throw;
  }
  // Set only once the table row is posted. After a failure the ID is still 0, so posting again
  // tries the insert again with a new generator value.
  d.fieldByName(QStringLiteral("ID")).setAsInt64(id);
  m_attesaInserted = true;
}

void TDM1::attesaAfterPost(ds::DataSet& d) {
  if (d.tag() > 0) return;
  // attesaBeforePost has just inserted these same values, so a second write is not needed.
  if (m_attesaInserted) {
    m_attesaInserted = false;
    return;
  }
  openAttesaTable();
  const int id = d.fieldByName(QStringLiteral("ID")).asInteger();
  // A row that has disappeared from the table is reported as an error, not inserted anew.
  if (id == 0 || !IBDSAttesa.locate(QStringLiteral("ID"), id))
    throw lm::Error(QStringLiteral("Errore aggiornamento tabella Attesa"));
  IBDSAttesa.edit();
  try {
    copyValues(d, IBDSAttesa, true);
    IBDSAttesa.post();
  } catch (...) {
    // Leaves edit mode, so the shared dataset is not stuck on a half-made change at the next call.
    if (IBDSAttesa.isEditing()) IBDSAttesa.cancel();
    throw;
  }
}

void TDM1::attesaBeforeDelete(ds::DataSet& d) {
  if (d.tag() > 0) return;
  openAttesaTable();
  const int id = d.fieldByName(QStringLiteral("ID")).asInteger();
  // A row that never got an ID, or is already gone from the table, is no error here: only the
  // memory copy is left to delete.
  if (id != 0 && IBDSAttesa.locate(QStringLiteral("ID"), id)) IBDSAttesa.remove();
  // Commits the deletion but keeps the transaction context, so IBDSAttesa can stay open for the
  // next change.
  agendaTr(0).commitRetaining();
}
