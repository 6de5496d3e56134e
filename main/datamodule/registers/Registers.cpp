/*
 * Reads and writes the registers' data in a set of Firebird data files and a configuration
 * database. Register rows go through ReadEachFile, which gives each file its own read transaction
 * and leaves out a file that fails, while LeggiRegistro supplies the reader that maps and
 * translates the columns. The dataset makers only prepare SQL on a transaction the caller passes
 * in; receipt numbers, placeholder rows and the procedures' import commit transactions of their
 * own. CompilaSettimana gathers one week's prescriptions, and FillDueList filters the reminders
 * that ReadReminders loads.
 */
#include "Registers.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QThread>

#include "AttachedFile.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "LmError.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "WriteConflict.h"
#include "RegisterLists.h"

namespace registers {

namespace {

using Attach = AttachedFile;

// Numbered from 1 to agree with the nFile column; the database name stands in when the file has no
// name of its own.
QString fileLabel(const TDataFile& f, int index) {
  return QString::number(index + 1) + QStringLiteral(" - ") + (f.name.isEmpty() && f.db ? f.db->databaseName() : f.name);
}

// These Firebird codes mean that another transaction holds or has changed the row.
// TakeReceiptNumber tries again only for them.
bool isConflict(const db::Error& e) {
  constexpr int deadlock = 335544336, lockConflict = 335544345, updateConflict = 335544451, lockTimeout = 335544510;
  const int c = e.gdscode();
  return c == deadlock || c == lockConflict || c == updateConflict || c == lockTimeout;
}

}  // namespace

// --- the register

void DefineRegisterFields(ds::MemDataSet& list) {
  // Closing and clearing first lets this run again on the same list without doubling its fields.
  // The list is left closed; the readers open it when needed.
  list.close();
  list.clearFields();
  list.addField(QStringLiteral("Data"), ds::FieldType::DateTime);
  for (const char* n : {"CODICE_CLIENTE", "NUMERO_CARTELLA", "ID_STERILIZZAZIONE"})
    list.addField(QString::fromLatin1(n), ds::FieldType::Integer);
  // LKFrequenza and LKOggetto hold the readable text beside the raw codes in FREQUENZA and
  // OGGETTO, whereas STATO_CICLO and ESITO_TEST receive only the text.
  for (const char* n : {"CODICE", "FREQUENZA", "OGGETTO", "NOTE", "ID_AUTOCLAVE", "PROGR_AUTOCLAVE", "OP", "PAZIENTE",
                        "STATO_CICLO", "ESITO_TEST", "LOTTO_CARTINE", "CF", "LKFrequenza", "LKOggetto"})
    list.addField(QString::fromLatin1(n), ds::FieldType::String, 120);
  list.addField(QStringLiteral("nFile"), ds::FieldType::SmallInt);
  list.addField(QStringLiteral("recCont"), ds::FieldType::Integer);
}

// The join is an inner one: a cycle appears only if its CODICE_CLIENTE has a row in ANAGRAFICA.
// Unassigned cycles carry code 0, so they depend on the row that EnsurePlaceholderFolder adds.
QString RegisterSql() {
  return QStringLiteral(
      "SELECT  STERILIZZAZIONI.*, ANAGRAFICA.COGNOME, ANAGRAFICA.NOME\n"
      "FROM  STERILIZZAZIONI, ANAGRAFICA\n"
      "WHERE  STERILIZZAZIONI.CODICE_CLIENTE=ANAGRAFICA.CODICE_CLIENTE\n"
      "and STERILIZZAZIONI.Data >= :D1 and STERILIZZAZIONI.Data < :D2\n"
      "order By Data");
}

QString TRunResult::LeftOutMessage() const {
  // An empty result means that no chosen file was left out, so the caller can test it to decide
  // whether to warn.
  if (leftOut.isEmpty()) return {};
  return QStringLiteral("Non è stato possibile leggere questi file, il loro contenuto manca dall'elenco:\n") +
         leftOut.join(QLatin1Char('\n'));
}

// Rows are added to those already in the list; nothing is emptied here. An empty chosen set means
// every file, and its members are positions counted from 0, unlike nFile.
TRunResult ReadEachFile(ds::MemDataSet& list, const std::vector<TDataFile>& files, const QSet<int>& chosen,
                        const TFileReader& read) {
  TRunResult result;
  if (!list.active()) list.open();
  // Numbering goes on from the existing rows: with 10 in the list, the first new row gets 10.
  int recCont = list.recordCount();
  // Both columns are optional; a list without them is filled just the same, only unstamped.
  ds::Field* toFile = list.findField(QStringLiteral("nFile"));
  ds::Field* toRec = list.findField(QStringLiteral("recCont"));
  // Each file's rows are read whole into plain rows, then added to the list at
  // once: a file that fails half way adds nothing, and the list is ordered once.
  for (int i = 0; i < int(files.size()); ++i) {
    if (!chosen.isEmpty() && !chosen.contains(i)) continue;
    const TDataFile& f = files[size_t(i)];
    std::vector<std::vector<QVariant>> rows;
    try {
      if (!f.db) throw lm::Error(QStringLiteral("file non collegato"));
      // Declared before the transaction so that it outlives it: locals are destroyed in reverse
      // order, also when the reader throws.
      Attach attach(*f.db);
      db::Transaction tr(f.db);
      tr.setParams({"read_committed", "rec_version", "nowait", "read"});
      tr.setDefaultAction(db::TxAction::Rollback);
      tr.start();
      read(*f.db, tr, i, rows);
      tr.commit();
    } catch (const std::exception& e) {
      // The failure is noted and the loop goes on, so one unreachable file doesn't hide the rows
      // of the others.
      const QString label = fileLabel(f, i);
      result.leftOut << label;
      WriteLogLine(QStringLiteral("Elenco: file %1 non letto: %2").arg(label, QString::fromUtf8(e.what())),
                   QStringLiteral("messaggi"));
      continue;
    }
    const size_t width = size_t(list.fieldCount());
    for (auto& r : rows) {
      // A reader may deliver shorter rows; widening them to the field count makes the two indexes
      // below valid.
      r.resize(width);
      if (toFile) r[size_t(toFile->index())] = i + 1;
      if (toRec) r[size_t(toRec->index())] = recCont++;
    }
    list.appendRows(std::move(rows));
  }
  return result;
}

TRunResult LeggiRegistro(ds::MemDataSet& list, const std::vector<TDataFile>& files, const QSet<int>& chosen,
                         const QDate& d1, const QDate& d2) {
  if (!list.active()) list.open();
  // The order matters: entries 0, 4 and 5 are used by number below as the patient code, the
  // frequency and the object. A name added here also means changing the size 11 in the arrays and
  // loops.
  const char* const copyNames[11] = {"CODICE_CLIENTE", "NUMERO_CARTELLA", "ID_STERILIZZAZIONE", "CODICE",
                                     "FREQUENZA",      "OGGETTO",        "NOTE",              "ID_AUTOCLAVE",
                                     "PROGR_AUTOCLAVE", "OP",            "LOTTO_CARTINE"};
  int to[11];
  // Target positions are found once, before any file is read, because they belong to the list and
  // are the same for each file.
  for (int i = 0; i < 11; ++i) to[i] = list.fieldByName(QString::fromLatin1(copyNames[i])).index();
  const int toData = list.fieldByName("Data").index(), toPaz = list.fieldByName("PAZIENTE").index(),
            toStato = list.fieldByName("STATO_CICLO").index(), toEsito = list.fieldByName("ESITO_TEST").index(),
            toFreq = list.fieldByName("LKFrequenza").index(), toOgg = list.fieldByName("LKOggetto").index();
  const size_t width = size_t(list.fieldCount());
  const QString sql = RegisterSql();
  // The reader captures by reference, which holds because ReadEachFile calls it before returning.
  return ReadEachFile(list, files, chosen, [&](db::Database& file, db::Transaction& tr, int, auto& rows) {
    db::Query q(&file, &tr);
    q.setSQL(sql);
    q.bind(QStringLiteral("D1"), QDateTime(d1, QTime(0, 0)));
    q.bind(QStringLiteral("D2"), RegisterEndBound(d2));
    q.execute();
    // Source positions are looked up again for each file: the query selects STERILIZZAZIONI.*,
    // whose column order can differ from one database to another.
    int idx[11];
    for (int c = 0; c < 11; ++c) idx[c] = q.columnIndex(QString::fromLatin1(copyNames[c]));
    const int iData = q.columnIndex(QStringLiteral("DATA")), iCog = q.columnIndex(QStringLiteral("COGNOME")),
              iNome = q.columnIndex(QStringLiteral("NOME")), iStato = q.columnIndex(QStringLiteral("STATO_CICLO")),
              iEsito = q.columnIndex(QStringLiteral("ESITO_TEST"));
    while (q.next()) {
      std::vector<QVariant> r(width);
      for (int c = 0; c < 11; ++c) r[size_t(to[c])] = q.variant(idx[c]);
      r[size_t(toData)] = q.variant(iData);
      // Code 0 is the placeholder patient, so an unassigned cycle keeps PAZIENTE empty instead of
      // showing that row's name.
      if (r[size_t(to[0])].toInt() != 0)
        r[size_t(toPaz)] = QString(q.variant(iCog).toString().trimmed() + QLatin1Char(' ') +
                                   q.variant(iNome).toString().trimmed());
      r[size_t(toStato)] = StatoCicloText(q.variant(iStato).toString());
      r[size_t(toEsito)] = EsitoTestText(q.variant(iEsito).toString());
      // Translated from the raw codes already copied into this row, so the copy loop has to run
      // first.
      r[size_t(toFreq)] = FrequenzaText(r[size_t(to[4])].toString());
      r[size_t(toOgg)] = OggettoText(r[size_t(to[5])].toString());
      rows.push_back(std::move(r));
    }
    q.close();
  });
}

// --- cycles

namespace {
// Shared by the selects and the insert. The insert's values follow this order by position, so a
// column added or moved here must be added or moved there too.
const char* const kCycleColumns =
    "CODICE_CLIENTE, NUMERO_CARTELLA, ID_STERILIZZAZIONE, DATA, CODICE, FREQUENZA, OGGETTO, NOTE, ID_AUTOCLAVE, "
    "PROGR_AUTOCLAVE, OP, STATO_CICLO, ESITO_TEST, LOTTO_CARTINE";

void setCycleWrites(ds::SqlDataSet& d) {
  // The key comes from the generator, not from a parameter, and RETURNING hands it back, so a new
  // cycle needs no ID before it is posted.
  d.setInsertSQL(QStringLiteral(
      "insert into STERILIZZAZIONI (%1) values (:CODICE_CLIENTE, :NUMERO_CARTELLA, gen_id(ID_STERILIZZAZIONE_GEN, 1), "
      ":DATA, :CODICE, :FREQUENZA, :OGGETTO, :NOTE, :ID_AUTOCLAVE, :PROGR_AUTOCLAVE, :OP, :STATO_CICLO, :ESITO_TEST, "
      ":LOTTO_CARTINE) returning ID_STERILIZZAZIONE")
                     .arg(QLatin1String(kCycleColumns)));
  // The row is found by its OLD_ values because the patient and the folder are part of the key and
  // can change: moving a cycle is an update of those two columns.
  d.setModifySQL(QStringLiteral(
      "update STERILIZZAZIONI set CODICE_CLIENTE = :CODICE_CLIENTE, NUMERO_CARTELLA = :NUMERO_CARTELLA, DATA = :DATA, "
      "CODICE = :CODICE, FREQUENZA = :FREQUENZA, OGGETTO = :OGGETTO, NOTE = :NOTE, ID_AUTOCLAVE = :ID_AUTOCLAVE, "
      "PROGR_AUTOCLAVE = :PROGR_AUTOCLAVE, OP = :OP, STATO_CICLO = :STATO_CICLO, ESITO_TEST = :ESITO_TEST, "
      "LOTTO_CARTINE = :LOTTO_CARTINE where CODICE_CLIENTE = :OLD_CODICE_CLIENTE and "
      "NUMERO_CARTELLA = :OLD_NUMERO_CARTELLA and ID_STERILIZZAZIONE = :OLD_ID_STERILIZZAZIONE"));
  d.setDeleteSQL(QStringLiteral(
      "delete from STERILIZZAZIONI where CODICE_CLIENTE = :OLD_CODICE_CLIENTE and NUMERO_CARTELLA = "
      ":OLD_NUMERO_CARTELLA and ID_STERILIZZAZIONE = :OLD_ID_STERILIZZAZIONE"));
}
}  // namespace

// The dataset comes back unopened and belongs to the caller, who sets ID when byId is true, or
// CODICE_CLIENTE and NUMERO_CARTELLA otherwise. The database and the transaction are held as plain
// pointers and must stay alive while it is used.
std::unique_ptr<ds::SqlDataSet> MakeCycleDataSet(db::Database* file, db::Transaction* tr, bool byId) {
  auto d = std::make_unique<ds::SqlDataSet>();
  d->setName(QStringLiteral("IBSterilizzazioni"));
  d->setDatabase(file);
  d->setTransaction(tr);
  d->setSelectSQL(byId ? QStringLiteral("select %1 from STERILIZZAZIONI where ID_STERILIZZAZIONE = :ID")
                             .arg(QLatin1String(kCycleColumns))
                       : QStringLiteral("select %1 from STERILIZZAZIONI where CODICE_CLIENTE = :CODICE_CLIENTE "
                                        "and NUMERO_CARTELLA = :NUMERO_CARTELLA order by DATA")
                             .arg(QLatin1String(kCycleColumns)));
  setCycleWrites(*d);
  return d;
}

std::unique_ptr<ds::SqlDataSet> MakeUnassignedDataSet(db::Database* file, db::Transaction* tr) {
  auto d = std::make_unique<ds::SqlDataSet>();
  d->setName(QStringLiteral("IBAssegna"));
  d->setDatabase(file);
  d->setTransaction(tr);
  // Code 0 marks a cycle not yet given to a patient. The end bound is exclusive, so to include the
  // whole of 31/03 :d2 has to be 01/04 at midnight.
  d->setSelectSQL(QStringLiteral("select %1 from sterilizzazioni where codice_cliente = 0 and data >= :d1 and data < :d2 "
                                 "order by data")
                      .arg(QLatin1String(kCycleColumns)));
  setCycleWrites(*d);
  return d;
}

// Adds patient 0 and folder 0 of that patient when they are absent. It can be called repeatedly,
// since each insert depends on its own count.
void EnsurePlaceholderFolder(db::Database& file) {
  Attach attach(file);
  db::Transaction tr(&file);
  // Waits up to 10 seconds for a lock instead of failing at once, as this transaction writes.
  tr.setParams({"read_committed", "rec_version", "write", "wait", "lock_timeout=10"});
  tr.start();
  try {
    db::Query q(&file, &tr);
    // RDB$DATABASE holds exactly one row, which makes it a handy source for fetching both counts
    // in one go.
    q.setSQL(QStringLiteral("select (select count(*) from ANAGRAFICA where CODICE_CLIENTE = 0), "
                            "(select count(*) from CARTELLE where CODICE_CLIENTE = 0 and NUMERO_CARTELLA = 0) "
                            "from RDB$DATABASE"));
    q.execute();
    q.next();
    const bool patient = q.value(0).asInteger() > 0, folder = q.value(1).asInteger() > 0;
    q.close();
    if (!patient) {
      q.setSQL(QStringLiteral("insert into ANAGRAFICA (CODICE_CLIENTE, CLI_FOR) values (0, -1)"));
      q.execute();
    }
    if (!folder) {
      q.setSQL(QStringLiteral("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, DISATTIVA) values (0, 0, '0')"));
      q.execute();
    }
    tr.commit();
  } catch (...) {
    // A failed commit can also lead here, hence the test before rolling back. The original
    // exception then goes on to the caller.
    if (tr.inTransaction()) tr.rollback();
    throw;
  }
}

// Leaves the new record unposted, so the caller can still fill it in, post it or cancel it. An
// empty op leaves OP unset.
void AggiungiCiclo(ds::DataSet& cycles, int idPaz, int idCart, const QString& op) {
  cycles.append();
  cycles.fieldByName("DATA").setAsDateTime(QDateTime::currentDateTime());
  cycles.fieldByName("CODICE_CLIENTE").setAsInteger(idPaz);
  cycles.fieldByName("NUMERO_CARTELLA").setAsInteger(idCart);
  if (!op.isEmpty()) cycles.fieldByName("OP").setAsString(op);
}

void SpostaCiclo(ds::DataSet& cycles, int idPaz, int idCart) {
  // An edit already under way is continued, so its other pending changes are posted together with
  // the move.
  if (!cycles.isEditing()) cycles.edit();
  cycles.fieldByName("CODICE_CLIENTE").setAsInteger(idPaz);
  cycles.fieldByName("NUMERO_CARTELLA").setAsInteger(idCart);
  cycles.post();
}

// --- procedures and autoclaves

std::unique_ptr<ds::SqlDataSet> MakeProceduresDataSet(db::Database* config, db::Transaction* tr) {
  auto d = std::make_unique<ds::SqlDataSet>();
  d->setName(QString::fromLatin1(ProceduresRoot));
  d->setDatabase(config);
  d->setTransaction(tr);
  d->setSelectSQL(QStringLiteral("select * from STERILIZZAZIONI order by codice"));
  d->setInsertSQL(QStringLiteral(
      "insert into STERILIZZAZIONI (CODICE, NOTE, DESCRIZIONE, FREQUENZA, OGGETTO, ID_AUTOCLAVE, LOTTO_CARTINE) "
      "values (:CODICE, :NOTE, :DESCRIZIONE, :FREQUENZA, :OGGETTO, :ID_AUTOCLAVE, :LOTTO_CARTINE)"));
  // CODICE is both the key and an editable field, so the old value locates the row while the new
  // one is written.
  d->setModifySQL(QStringLiteral(
      "update STERILIZZAZIONI set CODICE = :CODICE, NOTE = :NOTE, DESCRIZIONE = :DESCRIZIONE, FREQUENZA = :FREQUENZA, "
      "OGGETTO = :OGGETTO, ID_AUTOCLAVE = :ID_AUTOCLAVE, LOTTO_CARTINE = :LOTTO_CARTINE where CODICE = :OLD_CODICE"));
  d->setDeleteSQL(QStringLiteral("delete from STERILIZZAZIONI where CODICE = :OLD_CODICE"));
  return d;
}

std::unique_ptr<ds::SqlDataSet> MakeAutoclavesDataSet(db::Database* config, db::Transaction* tr) {
  auto d = std::make_unique<ds::SqlDataSet>();
  d->setName(QStringLiteral("IBAutoClavi"));
  d->setDatabase(config);
  d->setTransaction(tr);
  d->setSelectSQL(QStringLiteral("select * from AUTOCLAVI"));
  // ID_AUTOCLAVE is drawn from its generator and returned by the insert; a value set by the caller
  // would not be used.
  d->setInsertSQL(QStringLiteral(
      "insert into AUTOCLAVI (ID_AUTOCLAVE, MARCA_MODELLO, STATO, PROGRESSIVO) values "
      "(gen_id(ID_AUTOCLAVE_GEN, 1), :MARCA_MODELLO, :STATO, :PROGRESSIVO) returning ID_AUTOCLAVE"));
  d->setModifySQL(QStringLiteral(
      "update AUTOCLAVI set MARCA_MODELLO = :MARCA_MODELLO, STATO = :STATO, PROGRESSIVO = :PROGRESSIVO "
      "where ID_AUTOCLAVE = :OLD_ID_AUTOCLAVE"));
  d->setDeleteSQL(QStringLiteral("delete from AUTOCLAVI where ID_AUTOCLAVE = :OLD_ID_AUTOCLAVE"));
  d->setRefreshSQL(QStringLiteral("select * from AUTOCLAVI where ID_AUTOCLAVE = :ID_AUTOCLAVE"));
  return d;
}

// Fills the cycle's fields from the procedure with this code and leaves the cycle in edit state,
// unposted. A blank or unknown code returns false.
bool CopiaProcedura(db::Database& config, const QString& codice, ds::DataSet& cycle) {
  if (codice.trimmed().isEmpty()) return false;
  db::Transaction tr(&config);
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.start();
  db::Query q(&config, &tr);
  q.setSQL(QStringLiteral(
      "select CODICE, FREQUENZA, OGGETTO, ID_AUTOCLAVE, LOTTO_CARTINE from STERILIZZAZIONI where CODICE = :C"));
  q.bind(QStringLiteral("C"), codice);
  q.execute();
  if (!q.next()) return false;
  // Editing starts only after the procedure has been found, so an unknown code leaves the cycle as
  // it was.
  if (!cycle.isEditing()) cycle.edit();
  for (const char* n : {"CODICE", "FREQUENZA", "OGGETTO", "ID_AUTOCLAVE", "LOTTO_CARTINE"}) {
    const db::Value v = q.value(QString::fromLatin1(n));
    // A null in the procedure clears the cycle's field as well; the previous value is not kept.
    cycle.fieldByName(QString::fromLatin1(n)).setValue(v.isNull() ? QVariant() : QVariant(v.asString().trimmed()));
  }
  q.close();
  tr.commit();
  return true;
}

// Takes the autoclave's next number and commits it at once, so the number is spent even if the
// cycle is never saved. The result is empty when the id is not a number, no such autoclave exists,
// or its PROGRESSIVO is 0 or null.
std::optional<int> TakeReceiptNumber(db::Database& config, const QString& idAutoclave, int waitSeconds) {
  bool ok = false;
  const int id = idAutoclave.trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  QElapsedTimer clock;
  clock.start();
  const qint64 limit = qint64(waitSeconds) * 1000;
  for (;;) {
    db::Transaction tr(&config);
    // Each attempt waits only for the time left, in whole seconds: with a limit of 10 s and 3.4 s
    // gone, 6600 / 1000 gives 6. The minimum of 1 means the last attempt can run slightly past the
    // limit.
    const int left = int(qMax<qint64>(1, (limit - clock.elapsed()) / 1000));
    tr.setParams({"read_committed", "rec_version", "write", "wait", QStringLiteral("lock_timeout=%1").arg(left)});
    try {
      tr.start();
      db::Query q(&config, &tr);
      // Adding and reading in one statement keeps two workstations from getting the same number,
      // because the row stays locked until the commit. The value returned is the new one: a stored
      // 41 gives 42.
      q.setSQL(QStringLiteral(
          "update AUTOCLAVI set PROGRESSIVO = PROGRESSIVO + 1 where ID_AUTOCLAVE = :ID and PROGRESSIVO <> 0 "
          "returning PROGRESSIVO"));
      q.bind(QStringLiteral("ID"), id);
      q.execute();
      std::optional<int> n;
      if (q.next() && !q.value(0).isNull()) n = q.value(0).asInteger();
      q.close();
      tr.commit();
      return n;
    } catch (const db::Error& e) {
      // The transaction must be over before the pause below, and the next attempt starts with a
      // new one.
      if (tr.inTransaction()) tr.rollback();
      // An error that is not a conflict ends the loop at once, since repeating the update would
      // not help.
      if (!isConflict(e) || clock.elapsed() >= limit) {
        // Held by another workstation past the wait: Italian for the user, the engine's text to the log.
        WriteLogLine(QStringLiteral("Progressivo dell'autoclave %1: %2").arg(id).arg(e.message()), QStringLiteral("messaggi"));
        throw lm::Error(QStringLiteral("Progressivo dell'autoclave %1 non disponibile: %2")
                            .arg(id)
                            .arg(isConflict(e) ? ds::WriteConflictText(ds::WriteConflict::Kind::Modified) : e.message()));
      }
      // Pauses 5 to 24 ms, depending on the clock, so that workstations competing for the row tend
      // not to retry in step.
      QThread::msleep(5 + quint64(clock.elapsed() % 20));
    }
  }
}

std::optional<int> AssegnaProgressivo(db::Database& config, ds::DataSet& cycle) {
  const QString autoclave = cycle.fieldByName("ID_AUTOCLAVE").asString().trimmed();
  // A cycle that already has a number keeps it. This has to be tested before TakeReceiptNumber,
  // which would use up another one.
  if (autoclave.isEmpty() || !cycle.fieldByName("PROGR_AUTOCLAVE").asString().trimmed().isEmpty()) return std::nullopt;
  const std::optional<int> n = TakeReceiptNumber(config, autoclave);
  if (!n) return std::nullopt;
  if (!cycle.isEditing()) cycle.edit();
  // Only set, not posted: the number reaches the database when the caller posts the cycle.
  cycle.fieldByName("PROGR_AUTOCLAVE").setAsString(QString::number(*n));
  return n;
}

// --- the procedures' exchange file

QString ProceduresFileName() {
  return QDir(settings::programFolder()).filePath(QStringLiteral("Proc_Sterilizzazione.xml"));
}

namespace {
// Blanks and parentheses are not allowed in XML names: "A B (C)" becomes "A_B_C". The exact column
// name travels in the FieldName attribute, which is the one LoadProcedures reads.
QString elementName(QString column) {
  column.replace(QLatin1Char(' '), QLatin1Char('_'));
  column.remove(QLatin1Char('('));
  column.remove(QLatin1Char(')'));
  return column;
}
bool isBinary(db::SqlType t) { return t == db::SqlType::BlobBinary; }
}  // namespace

void SaveProcedures(db::Database& config, const QString& path) {
  db::Transaction tr(&config);
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.start();
  db::Query q(&config, &tr);
  // Selecting * makes the file follow the table's actual columns, so a new column is exported
  // without a change here.
  q.setSQL(QStringLiteral("select * from STERILIZZAZIONI order by codice"));
  q.execute();
  QDomDocument doc;
  doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                  QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
  QDomElement root = doc.createElement(QString::fromLatin1(ProceduresRoot));
  doc.appendChild(root);
  const auto& cols = q.columns();
  while (q.next()) {
    QDomElement rec = doc.createElement(QStringLiteral("Record"));
    for (int c = 0; c < int(cols.size()); ++c) {
      const db::ColumnInfo& info = cols[size_t(c)];
      QDomElement el = doc.createElement(elementName(info.name));
      el.setAttribute(QStringLiteral("FieldName"), info.name);
      const bool bin = isBinary(info.type);
      // A length of 480 gives FieldSize 120 with charset 4 and 480 with another one. Binary
      // columns get 0 and therefore no attribute.
      const int size = bin ? 0 : (info.charset == 4 ? info.length / 4 : info.length);
      if (size > 0) el.setAttribute(QStringLiteral("FieldSize"), size);
      el.setAttribute(QStringLiteral("DataType"), bin ? QStringLiteral("Binary") : QStringLiteral("String"));
      const db::Value v = q.value(c);
      // Binary content is written as base64, since raw bytes cannot stand in XML text.
      // LoadProcedures decodes it according to DataType.
      el.appendChild(doc.createTextNode(bin ? QString::fromLatin1(v.asBytes().toBase64()) : v.asString()));
      rec.appendChild(el);
    }
    root.appendChild(rec);
  }
  q.close();
  tr.commit();
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves an existing file as it was.
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(doc.toByteArray(2)) < 0 || !out.commit())
    throw lm::Error(QStringLiteral("Impossibile scrivere il file ") + path);
}

// Replaces the whole table with the file's records and returns how many were inserted. A valid
// file without records therefore empties the table and returns 0.
int LoadProcedures(db::Database& config, const QString& path) {
  QFile file(path);
  if (!file.exists()) throw lm::Error(QStringLiteral("File ") + path + QStringLiteral(" non trovato"));
  QDomDocument doc;
  if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file) || doc.documentElement().isNull())
    throw lm::Error(QStringLiteral("File xml errato"));
  // The file's checks come before the transaction starts, so a wrong or unreadable file never
  // reaches the delete.
  const QDomElement root = doc.documentElement();
  if (root.tagName() != QLatin1String(ProceduresRoot))
    throw lm::Error(QStringLiteral("File xml relativo alla tabella") + root.tagName() + QStringLiteral(" e non a") +
                    QLatin1String(ProceduresRoot));

  db::Transaction tr(&config);
  tr.setParams({"read_committed", "rec_version", "write", "nowait"});
  tr.start();
  int count = 0;
  try {
    QStringList columns;
    QMap<QString, bool> binary;
    {
      db::Query q(&config, &tr);
      // The condition is never true: the query returns no rows and serves only to learn the
      // table's column names.
      q.setSQL(QStringLiteral("select * from STERILIZZAZIONI where 1 = 0"));
      q.execute();
      for (const auto& c : q.columns()) {
        columns << c.name;
        binary[c.name] = isBinary(c.type);
      }
      q.close();
    }
    db::Query del(&config, &tr);
    // Deletion and inserts share one transaction, so the old procedures come back if any record
    // fails.
    del.setSQL(QStringLiteral("delete from STERILIZZAZIONI"));
    del.execute();
    int row = 0;
    for (QDomElement rec = root.firstChildElement(); !rec.isNull(); rec = rec.nextSiblingElement(), ++row) {
      QStringList names;
      QVariantList values;
      for (QDomElement el = rec.firstChildElement(); !el.isNull(); el = el.nextSiblingElement()) {
        // Upper case to match the names reported by the database; the element's own tag plays no
        // part.
        const QString name = el.attribute(QStringLiteral("FieldName")).trimmed().toUpper();
        // Column names are joined into the SQL text below, so only names of real columns may pass.
        // Fields unknown to this table are skipped, and of a repeated field the first one counts.
        if (!columns.contains(name) || names.contains(name)) continue;
        names << name;
        // Whatever is not marked "String" is decoded from base64, the counterpart of what
        // SaveProcedures writes.
        if (el.attribute(QStringLiteral("DataType")) == QLatin1String("String"))
          values << QVariant(el.text());
        else
          values << QVariant(QByteArray::fromBase64(el.text().toLatin1()));
      }
      const QString code = names.contains(QStringLiteral("CODICE")) ? values[names.indexOf("CODICE")].toString() : QString();
      try {
        // Thrown inside this try so that a missing code is reported with the row number like any
        // other failure.
        if (code.trimmed().isEmpty()) throw lm::Error(QStringLiteral("codice vuoto"));
        QStringList params;
        // Parameters are numbered by position: two fields give ":P0, :P1", in the same order as
        // names and values. Columns the record lacks stay out of the insert.
        for (int i = 0; i < names.size(); ++i) params << QStringLiteral(":P%1").arg(i);
        db::Query ins(&config, &tr);
        ins.setSQL(QStringLiteral("insert into STERILIZZAZIONI (%1) values (%2)").arg(names.join(", "), params.join(", ")));
        for (int i = 0; i < names.size(); ++i) ins.bind(QStringLiteral("P%1").arg(i), values[i]);
        ins.execute();
        ++count;
      } catch (const std::exception& e) {
        // Goes on to the outer catch, whose rollback is what makes the message's last sentence
        // true.
        throw lm::Error(QStringLiteral("Procedura %1 (riga %2) non caricata: %3\nLe procedure restano quelle di prima.")
                            .arg(code.trimmed().isEmpty() ? QStringLiteral("senza codice") : code.trimmed())
                            .arg(row + 1)
                            .arg(QString::fromUtf8(e.what())));
      }
    }
    tr.commit();
  } catch (...) {
    if (tr.inTransaction()) tr.rollback();
    throw;
  }
  return count;
}

// --- the laboratory week

QString LabWeekSql(bool onePatient) {
  // CompilaSettimana reads these columns by position, 0 to 6, so their order is fixed. One date in
  // range is enough to select a row, whose other dates may lie outside the week. The left join
  // keeps prescriptions without a matching patient.
  QString sql = QStringLiteral(
      "select cognome,nome,consegna_per,prescrizioni.prova_dispositivo,prescrizioni.prova_dispositivo2,\n"
      "prescrizioni.prova_dispositivo3,LABORATORIO from prescrizioni left join anagrafica on\n"
      "prescrizioni.codice_cliente = anagrafica.codice_cliente\n"
      "where ((prescrizioni.prova_dispositivo between :D1 and :D2) or (prescrizioni.prova_dispositivo2 between :D1 and :D2)\n"
      "or (prescrizioni.prova_dispositivo3 between :D1 and :D2) or (consegna_per between :D1 and :D2))\n");
  if (onePatient)
    sql += QStringLiteral(
        "and (prescrizioni.codice_cliente = (select first 1 codice_cliente from anagrafica where badge = :badge))\n");
  sql += QStringLiteral("order by consegna_per,prova_dispositivo,prova_dispositivo2,prova_dispositivo3");
  return sql;
}

// Collects the week containing d from each connected file into the same cells. An exception from
// one file ends the whole call, unlike in ReadEachFile. With tipoRic 1 only the patient with this
// badge is read.
TLabWeek CompilaSettimana(const std::vector<TDataFile>& files, const QDate& d, int tipoRic, const QString& badge) {
  TLabWeek week = WeekOf(d);
  const QString sql = LabWeekSql(tipoRic == 1);
  for (const TDataFile& f : files) {
    if (!f.db) continue;
    Attach attach(*f.db);
    db::Transaction tr(f.db);
    tr.setParams({"read_committed", "rec_version", "nowait", "read"});
    tr.start();
    db::Query q(f.db, &tr);
    q.setSQL(sql);
    q.bind(QStringLiteral("D1"), QDateTime(week.cD1, QTime(0, 0)));
    // BETWEEN includes both ends, so this covers all of Saturday but also Sunday at 00:00;
    // AddPrescription drops that one because its day is after cD2.
    q.bind(QStringLiteral("D2"), QDateTime(week.cD2.addDays(1), QTime(0, 0)));
    // The :badge parameter exists in the SQL only for a single patient, so the condition has to
    // match the one given to LabWeekSql.
    if (tipoRic == 1) q.bind(QStringLiteral("BADGE"), badge);
    q.execute();
    auto dt = [&](int c) {
      const QVariant v = q.variant(c);
      return v.isNull() ? QDateTime() : v.toDateTime();
    };
    // Reused for each row, so every member must be assigned in the loop or it would keep the
    // previous prescription's value.
    TPrescriptionDates p;
    while (q.next()) {
      p.cognome = q.variant(0).toString().trimmed();
      p.nome = q.variant(1).toString().trimmed();
      p.consegna = dt(2);
      p.prova1 = dt(3);
      p.prova2 = dt(4);
      p.prova3 = dt(5);
      p.laboratorio = q.variant(6).toString().trimmed();
      AddPrescription(week, p);
    }
    q.close();
    tr.commit();
  }
  return week;
}

// --- recurring reminders

void DefineDueListFields(ds::MemDataSet& dueList) {
  // Fields are defined only once, so FillDueList can call this on each refresh, even while the
  // list is open.
  if (dueList.fieldCount() > 0) return;
  dueList.addField(QStringLiteral("ID"), ds::FieldType::Integer);
  dueList.addField(QStringLiteral("Descrizione"), ds::FieldType::String, 30);
  dueList.addField(QStringLiteral("Messaggio"), ds::FieldType::Memo);
  dueList.addField(QStringLiteral("CRITERIO"), ds::FieldType::SmallInt);
  dueList.addField(QStringLiteral("sottocriterio"), ds::FieldType::String, 30);
}

// The returned function opens the key anew at each call, so a dismissal stored in the meantime is
// seen. A missing key or value counts as not dismissed.
TDismissalOf AlertKeyDismissals() {
  return [](int id) -> TDismissal {
    settings::UserRegistry reg;
    if (!reg.OpenKeyReadOnly(QStringLiteral("\\software\\quor software\\lumetra\\alert"))) return std::nullopt;
    const QString name = QString::number(id);
    if (!reg.ValueExists(name)) return std::nullopt;
    // An integer is a count of days from 30/12/1899: 45390 is 08/04/2024. Other types are read as
    // text and parsed by DismissalFromSetting.
    return DismissalFromSetting(reg.GetDataType(name) == settings::RegDataType::Integer
                                    ? QVariant(QDate(1899, 12, 30).addDays(reg.ReadInteger(name)))
                                    : QVariant(reg.ReadString(name)));
  };
}

// Rebuilds the list from nothing: a reminder enters if it is not switched off, is due today and
// passes the operator and workstation filter.
void FillDueList(ds::MemDataSet& dueList, const QList<TReminder>& reminders, const QDate& today,
                 const QString& filterOp, const QString& filterWorkstation, const TDismissalOf& dismissal,
                 const std::function<bool()>& terminated) {
  DefineDueListFields(dueList);
  if (!dueList.active()) dueList.open();
  dueList.emptyTable();
  for (const TReminder& r : reminders) {
    // A stop request ends the loop between two reminders, leaving the rows posted so far in the
    // list.
    if (terminated && terminated()) break;
    if (r.finactive.trimmed() == QLatin1String("1")) continue;
    try {
      // Without a dismissal function, each reminder counts as never dismissed.
      if (!IsDue(r.criterio, r.sottocriterio, dismissal ? dismissal(r.id) : std::nullopt, today)) continue;
      if (!PassesFilter(r.utente, r.postazione, filterOp, filterWorkstation)) continue;
      dueList.append();
      dueList.fieldByName("ID").setAsInteger(r.id);
      // Cut to the 30 characters the field is defined with.
      dueList.fieldByName("Descrizione").setAsString(r.descrizione.left(30));
      dueList.fieldByName("Messaggio").setAsString(r.messaggio);
      dueList.fieldByName("CRITERIO").setAsInteger(r.criterio);
      dueList.fieldByName("sottocriterio").setAsString(r.sottocriterio.left(30));
      dueList.post();
    } catch (...) {
      // A reminder that fails is skipped; cancelling its half-filled row keeps it out of the list
      // and lets the loop go on.
      if (dueList.isEditing()) dueList.cancel();
    }
  }
}

QList<TReminder> ReadReminders(db::Database& config) {
  QList<TReminder> out;
  Attach attach(config);
  db::Transaction tr(&config);
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.start();
  db::Query q(&config, &tr);
  q.setSQL(QStringLiteral("select * from RICORRENZE"));
  q.execute();
  while (q.next()) {
    TReminder r;
    r.id = q.value(QStringLiteral("ID")).asInteger();
    r.descrizione = q.value(QStringLiteral("DESCRIZIONE")).asString();
    r.messaggio = q.value(QStringLiteral("MESSAGGIO")).asString();
    // A null criterion becomes -1, which IsDue never finds due; 0 would turn it into a one-time
    // reminder.
    r.criterio = q.value(QStringLiteral("CRITERIO")).isNull() ? -1 : q.value(QStringLiteral("CRITERIO")).asInteger();
    r.sottocriterio = q.value(QStringLiteral("SOTTOCRITERIO")).asString();
    r.utente = q.value(QStringLiteral("UTENTE")).asString();
    r.postazione = q.value(QStringLiteral("POSTAZIONE")).asString();
    r.finactive = q.value(QStringLiteral("FINACTIVE")).asString();
    out << r;
  }
  q.close();
  tr.commit();
  return out;
}

}  // namespace registers
