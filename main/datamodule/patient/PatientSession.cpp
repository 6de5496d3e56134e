// The patient session: the current data file, patient and folder, a file's first
// use, this workstation's lock on the patient and the patient's event.
#include "PatientSession.h"

#include "DataSet.h"
#include "FbDatabase.h"
#include "FbWriteOnce.h"
#include "LmError.h"
#include "LockIdentity.h"
#include "LogFile.h"
#include "PatientFileUse.h"
#include "Prompter.h"
#include "dbNameUtils.h"

#include <QThread>

QString LockIdentifier;

namespace {

void logLine(const QString& text) { WriteLogLine(text, QStringLiteral("messaggi")); }

const char* kHolders = "Select PC from LOCKREC where ID_AN = :ID_AN and IDENTIFIER <> :IDENTIFIER";

}  // namespace

TPatientSession::TPatientSession(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("PatientSession")); }

TPatientSession::TPatientSession(TPatientContext& context) : TPatientSession() { FContext = &context; }

TPatientContext& TPatientSession::Context() const {
  if (!FContext) throw lm::Error(QStringLiteral("Sessione del paziente senza modulo dati"));
  return *FContext;
}

TPatientSession::~TPatientSession() { DropLockListener(); }

void TPatientSession::FileRemoved(int index) {
  if (FCurIDFile == index) FCurIDFile = -1;
  else if (FCurIDFile > index) --FCurIDFile;
}

bool TPatientSession::CheckDataFile(db::Database& database, ds::DataSet& clinic, ds::DataSet& headings,
                                    bool& converted, bool keepConnected) {
  converted = false;
  // The checks share one attachment (each would otherwise attach and detach on its
  // own); a file not connected before is left so unless it passed and the caller
  // goes on to use it.
  const bool wasConnected = database.connected();
  const auto detach = [&] {
    if (wasConnected || !database.connected()) return;
    try {
      database.close();
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Chiusura del file %1 non riuscita: %2")
                       .arg(database.databaseName(), QString::fromUtf8(e.what())),
                   QStringLiteral("messaggi"));
    }
  };
  try {
    database.open();
    if (!CheckPatientFileVersion(database, clinic, headings, converted)) {
      detach();
      return false;
    }
    const QStringList twins = dbcheck::EnsureFileForUse(database);
    if (!twins.isEmpty()) {
      // Told once a run: the database refuses further twins only once these are corrected.
      for (const QString& t : twins)
        WriteLogLine(QStringLiteral("File %1: %2").arg(database.databaseName(), t), QStringLiteral("messaggi"));
      ui::showMessage(QStringLiteral("Attenzione: il file %1 contiene documenti con lo stesso numero:\r\n%2\r\n"
                                     "Correggere la numerazione con il commercialista; finché restano, il controllo "
                                     "che impedisce i numeri doppi non è attivo per questo file.")
                          .arg(database.databaseName(), twins.mid(0, 10).join(QStringLiteral("\r\n"))));
    }
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Controllo del file %1 non riuscito: %2")
                     .arg(database.databaseName(), QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
    detach();
    return false;
  }
  // This program's own lock left by its run that was killed.
  try {
    dbcheck::FreeStaleLocks(database, LockIdentifier, 0);
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Lock rimasti nel file %1 non liberati: %2")
                     .arg(database.databaseName(), QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
  }
  if (!keepConnected) detach();
  return true;
}

bool TPatientSession::MakeFileCurrent(const std::vector<std::unique_ptr<db::Database>>& files, int index,
                                      ds::DataSet& clinic, ds::DataSet& headings, bool keepConnected) {
  if (index < 0 || index >= int(files.size())) return false;
  db::Database* database = files[size_t(index)].get();
  if (database->tag() != 0) {
    FCurIDFile = index;
    return true;
  }
  bool converted = false;
  if (!CheckDataFile(*database, clinic, headings, converted, keepConnected)) return false;
  // An old file upgraded while none was current: the others are checked now too,
  // so the first patient search does not meet an unconverted file.
  if (converted && FCurIDFile == -1)
    for (size_t i = 0; i < files.size(); ++i) {
      if (int(i) == index || files[i]->tag() != 0) continue;
      bool c = false;
      if (CheckDataFile(*files[i], clinic, headings, c)) files[i]->setTag(1);
    }
  FCurIDFile = index;
  database->setTag(1);
  return true;
}

QString TPatientSession::Identity() const { return FIdentity.isEmpty() ? LockIdentifier : FIdentity; }

QString TPatientSession::WorkstationCode() const {
  return PostazioneSigla.isEmpty() ? ComputerName() : PostazioneSigla;
}

void TPatientSession::DropLockListener() {
  if (!FLockListener) return;
  try {
    if (FLockListener->registered()) FLockListener->unregisterEvents();
  } catch (...) {
  }
  delete FLockListener;
  FLockListener = nullptr;
}

void TPatientSession::ForgetFile(db::Database* database) {
  if (FLockDatabase != database) return;
  DropLockListener();
  FLockDatabase = nullptr;
}

void TPatientSession::AcquireLock(db::Database* database, int patientCode) {
  DropLockListener();
  if (!database->connected()) database->open();
  db::Transaction* tr = database->defaultTransaction();
  tr->startIfNeeded();
  FLockDatabase = database;
  const QString identity = Identity();
  // Holders whose program was killed (their connection is gone) give the patient up.
  QStringList freed;
  if (patientCode != 0) try {
      freed = dbcheck::FreeStaleLocks(*database, identity, patientCode);
    } catch (const std::exception& e) {
      logLine(QStringLiteral("Lock del paziente %1 non controllati: %2").arg(patientCode).arg(QString::fromUtf8(e.what())));
    }
  int others = 0;
  // Two programs of one identity starting at once meet each other's lock row: both
  // find none and insert it (a key violation), or one replaces the row the other is
  // replacing (an update conflict). The failed call is undone by itself; the next one,
  // in a fresh snapshot, sees the other's row. A few calls, then the error stands.
  constexpr int kLockAttempts = 20;
  for (int attempt = 1;; ++attempt) {
    try {
      db::Query q(database, tr);
      q.setSQL(QStringLiteral("execute procedure PR_LOCKREC(:IDENTIFIER, :ID_AN, :EVENT, :PC)"));
      q.bind(QStringLiteral("IDENTIFIER"), identity);
      q.bind(QStringLiteral("ID_AN"), patientCode);
      q.bind(QStringLiteral("EVENT"), QString::number(patientCode));
      q.bind(QStringLiteral("PC"), WorkstationCode().left(60));
      q.execute();
      if (q.next()) others = q.value(0).asInteger();
      q.close();
      break;
    } catch (const db::Error& e) {
      if (attempt >= kLockAttempts || !(db::isKeyViolation(e) || db::isRowConflict(e))) throw;
      logLine(QStringLiteral("Lock: riga di %1 scritta nello stesso momento da un altro programma, riprovato").arg(identity));
      tr->commitRetaining();
      QThread::msleep(10 * attempt);
    }
  }
  tr->commitRetaining();
  if (patientCode == 0) return;
  for (const QString& pc : freed) emit StaleLockFreed(pc, patientCode);
  if (others > 0) emit HeldElsewhere(patientCode);
  auto* listener = new db::EventListener(database, this);
  listener->setObjectName(QStringLiteral("IBEventsLock"));
  try {
    listener->registerEvents({QString::number(patientCode)});
    connect(listener, &db::EventListener::eventAlert, this, [this](const QString& name, int) { emit LockEvent(name); });
    FLockListener = listener;
  } catch (const std::exception& e) {
    // No alerts for this patient; the lock itself is taken.
    logLine(QStringLiteral("Evento del paziente %1 non registrato: %2").arg(patientCode).arg(QString::fromUtf8(e.what())));
    delete listener;
  }
}

QStringList TPatientSession::LockHolders(db::Database* database, db::Transaction* tr, int patientCode) const {
  QStringList codes;
  db::Query q(database, tr);
  q.setSQL(QString::fromLatin1(kHolders));
  q.bind(QStringLiteral("ID_AN"), patientCode);
  q.bind(QStringLiteral("IDENTIFIER"), Identity());
  q.execute();
  while (q.next()) codes << q.value(0).asString().trimmed();
  q.close();
  return codes;
}

