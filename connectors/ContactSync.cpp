/*
 * Copies patients from Firebird data files to Google Contacts in a worker thread, or deletes those
 * contacts again. run() reads the account's groups once, parses the JSON job and hands its files
 * one by one to SincronizzaFile, which finds or creates the group, loads the patients into memory
 * and then sends them singly. The resulting contact id goes back into CODFIMEDNET, which decides
 * who is selected next time. AvviaSincroniaDaFile builds such a thread from the enciphered job
 * file, with a client the thread owns. Errors met while copying are logged, not shown.
 */
#include "ContactSync.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include "FbDatabase.h"
#include "FileCrypt.h"
#include "Folders.h"
#include "GoogleCalendar.h"
#include "LmError.h"
#include "dbNameUtils.h"

namespace gcon {

namespace {
QString K(const char* s) { return QString::fromLatin1(s); }
void logErrore(const QString& text) { gcal::TSyncGoogle::ScriviLog(K("Contatti - Errore: ") + text); }
QString errorOf(const std::exception& e) {
  if (auto le = dynamic_cast<const lm::Error*>(&e)) return le->message();
  return QString::fromUtf8(e.what());
}
// Never copied: no id at all; marked: "*" in front.
const char* const kDaCopiare = "((codfimednet is null) or (codfimednet = '') or (codfimednet starting with '*'))";
// Must end in a space, because SqlPazienti appends "from anagrafica" directly.
const char* const kCampi =
    "select codice_cliente,cognome, nome, indirizzo,citta,provincia,cap,telcell,telefono,telufficio,fax,email,azienda,cf,"
    "skype,badge,data_di_nascita,CODFIMEDNET ";
}  // namespace

// Remove mode ignores force and pazincura, so contacts are found whatever those options are now.
// The outer brackets of kDaCopiare keep its ORs together when an AND precedes or follows them.
QString SqlPazienti(bool force, bool pazincura, bool remove) {
  if (remove) return K(kCampi) + K("from anagrafica where CODFIMEDNET is not null");
  QString sql = K(kCampi) + K("from anagrafica where cli_for = 0");
  if (!force) sql += K(" and ") + K(kDaCopiare);
  if (pazincura) sql += K(" and INCURA = '0'");
  return sql;
}

// The two COUNTSYNC counts use the same kDaCopiare as SqlPazienti, so a new rule for marked
// patients belongs in that constant. Only the settings row with the lowest ID is returned.
QString SqlImpostazioniConteggi() {
  return K("select ID, CONTATTI_SYNC, CONTATTI_GRUPPO, CONTATTI_ETAG, CONTATTI_OPZIONI, "
           "(select count(*) from anagrafica where cli_for = '0') as COUNTPAZ, "
           "(select count(*) from anagrafica where cli_for = '0' and incura = '0') as COUNTPAZCURA, "
           "(select count(*) from anagrafica where cli_for = '0' and ") + K(kDaCopiare) + K(") as COUNTSYNC, "
           "(select count(*) from anagrafica where cli_for = '0' and incura = '0' and ") + K(kDaCopiare) +
         K(") as COUNTSYNCCURA from impostazioni order by ID rows 1");
}

void ApriFilePazienti(db::Database& d, const QString& path) {
  d.setDatabaseName(path);
  SetDatabaseParams(d, K("Database"));
  d.setSqlDialect(3);
  d.open();
}

QString FileSincronia() { return QDir(settings::programFolder()).filePath(K("GSyncContact.cpd")); }

// finished is emitted by the worker while this object lives in the thread that created it, so the
// lambda is queued there. OnTerminate comes before deleteLater, so the handler can still use the
// thread object.
TContactSyncroThread::TContactSyncroThread(QObject* parent) : QThread(parent) {
  connect(this, &QThread::finished, this, [this] {
    if (OnTerminate) OnTerminate();
    if (FreeOnTerminate) deleteLater();
  });
}

// The wait must come first, since run() may still be using the client deleted here.
TContactSyncroThread::~TContactSyncroThread() {
  if (isRunning()) TerminaEAttendi();
  if (OwnsClient) delete AdvGContacts1;
}

void TContactSyncroThread::TerminaEAttendi() {
  requestInterruption();
  wait();
}

// Called from the worker, so the text is posted to the label's thread. The label is tested again
// there, as it may be destroyed while the call is queued. Patient 3 of 120 gives "3 di 120 - " and
// the name, which is appended after formatting so that a percent sign in it stays plain text.
void TContactSyncroThread::LabelStato(int n, int count, const QString& name) {
  const QPointer<QLabel> l = labelSync;
  if (!l) return;
  const QString text = QString::asprintf("%d di %d - ", n, count) + name;
  QMetaObject::invokeMethod(l, [l, text] {
    if (l) l->setText(text);
  }, Qt::QueuedConnection);
}

// A stop request is tested between files and, in SincronizzaFile, between patients.
// SincronizzaFile catches its own exceptions, so one file that fails does not keep the next from
// being copied.
void TContactSyncroThread::run() {
  if (!AdvGContacts1) return;
  try {
    bool ok = false;
    m_groups = AdvGContacts1->GetGroups(&ok);
    if (!ok) throw lm::Error(K("lettura dei gruppi non riuscita ") + AdvGContacts1->LastError);
    const json::Object job = json::parseObject(JSON);
    const bool remove = job.B(K("rimuovicontatti"));
    const json::Array files = job.A(K("database"));
    for (int i = 0; files && i < files.size() && !isInterruptionRequested(); ++i) SincronizzaFile(files.objectAt(i), remove);
  } catch (const std::exception& e) {
    logErrore(errorOf(e));
  }
}

void TContactSyncroThread::SincronizzaFile(json::Object Element, bool Remove) {
  TContactsClient& c = *AdvGContacts1;
  try {
    db::Database d;
    ApriFilePazienti(d, Element.S(K("path")));
    db::Transaction tr(&d);
    tr.setParams({K("read_committed"), K("rec_version"), K("nowait")});
    bool force = false, incura = false;
    if (!Remove) {
      incura = Element.B(K("pazincura"));
      force = Element.B(K("force"));
      const QString group = Element.S(K("group"));
      QString gid;
      // Searched from the end, so of several groups with the same name, ignoring case, the last
      // one is taken. A group created below is added to m_groups, so a later file with that name
      // reuses it.
      for (int i = int(m_groups.size()) - 1; i >= 0 && gid.isEmpty(); --i)
        if (m_groups[i].name.compare(group, Qt::CaseInsensitive) == 0) gid = m_groups[i].id;
      if (gid.isEmpty()) {
        gid = c.AddGroup(group);
        if (gid.isEmpty()) throw lm::Error(K("creazione del gruppo ") + group + K(" non riuscita ") + c.LastError);
        m_groups.append({gid, group});
        tr.start();
        db::Query u(&d, &tr);
        u.setSQL(K("update impostazioni set CONTATTI_ETAG=:CONTATTI_ETAG where ID = :ID"));
        u.bind(K("CONTATTI_ETAG"), gid);
        // JobJson writes the record id as a string, hence the conversion.
        u.bind(K("ID"), Element.S(K("record_id")).toLongLong());
        u.execute();
        tr.commit();
      }
      // Read back below as the groupId of each patient's contact.
      Element.set(K("group_id"), gid);
    }
    // Looked up until an owner is found, then kept for the remaining files of the job.
    if (m_owner.isEmpty()) {
      m_owner = c.UserInfo();
      if (m_owner.isEmpty()) m_owner = c.GetUserInfo();
    }

    struct Row {
      qint64 codice;
      TContact contact;
      QString stored;
    };
    // All patients are read before the first contact is sent, so no read transaction stays open
    // during the slow network calls.
    std::vector<Row> rows;
    tr.start();
    {
      db::Query q(&d, &tr);
      q.setSQL(SqlPazienti(force, incura, Remove));
      q.execute();
      while (q.next()) {
        const auto s = [&q](const char* n) { return q.value(QLatin1String(n)).asString().trimmed(); };
        Row r;
        r.codice = q.value(K("CODICE_CLIENTE")).asInteger();
        r.stored = s("CODFIMEDNET");
        TContact& t = r.contact;
        t.owner = m_owner;
        t.firstName = s("NOME");
        t.lastName = s("COGNOME");
        t.birthday = q.value(K("DATA_DI_NASCITA")).asDate();
        t.company = s("AZIENDA");
        t.groupId = Element.S(K("group_id"));
        t.email = s("EMAIL");
        t.mobile = s("TELCELL");
        t.work = s("TELUFFICIO");
        t.home = s("TELEFONO");
        t.street = s("INDIRIZZO");
        t.city = s("CITTA");
        t.postCode = s("CAP");
        t.region = s("PROVINCIA");
        t.codiceFiscale = s("CF");
        t.skype = s("SKYPE");
        rows.push_back(std::move(r));
      }
    }
    tr.commit();

    db::Query upd(&d, &tr);
    upd.setSQL(K("update anagrafica set CODFIMEDNET = :CODFIMEDNET where CODICE_CLIENTE = :OLD_CODICE_CLIENTE"));
    // One short transaction per patient: ids already stored survive a later failure or a stop. An
    // empty id is written as NULL, which kDaCopiare counts as never copied.
    const auto store = [&](qint64 codice, const QString& id) {
      tr.start();
      upd.bind(K("CODFIMEDNET"), id.isEmpty() ? QVariant() : QVariant(id));
      upd.bind(K("OLD_CODICE_CLIENTE"), codice);
      upd.execute();
      tr.commit();
    };
    const int count = int(rows.size());
    for (int i = 0; i < count && !isInterruptionRequested(); ++i) {
      Row& r = rows[size_t(i)];
      numrec = i + 1;
      LabelStato(i + 1, count, r.contact.lastName + K(" ") + r.contact.firstName);
      try {
        // The mark is not part of the id: "*abc" becomes "abc" and is updated, while a lone "*"
        // becomes empty and is added as new.
        QString id = r.stored.startsWith(QLatin1Char('*')) ? r.stored.mid(1) : r.stored;
        if (Remove) {
          if (id.isEmpty()) continue;
          const int st = c.Delete(id);
          // Cleared only when the contact is gone: a failed deletion keeps the id for the next try.
          if (st == 200 || st == 204 || st == 404 || st == 410)
            store(r.codice, QString());
          else
            logErrore(QStringLiteral("cancellazione del contatto di %1 non riuscita (%2) %3").arg(r.contact.lastName).arg(st).arg(c.LastError));
          continue;
        }
        r.contact.id = id;
        if (!id.isEmpty()) {
          if (c.Update(r.contact) != 200) {
            // The old id is dropped before the contact is added again, so that only the new one
            // can be stored.
            r.contact.id.clear();
            if (c.Add(r.contact) != 201) {
              logErrore(K("aggiunta del contatto di ") + r.contact.lastName + K(" non riuscita ") + c.LastError);
              return;  // the copy of this file ends here
            }
          }
        } else {
          const int st = c.Add(r.contact);
          if (st != 201) {
            gcal::TSyncGoogle::ScriviLog(QStringLiteral("errore %1 su paziente ").arg(st) + r.contact.lastName);
            r.contact.id.clear();
          }
        }
        // Storing the id without "*" is what clears the mark: "*abc", once updated, is saved as
        // "abc" and no longer selected unless forced.
        store(r.codice, r.contact.id);
      } catch (const std::exception& e) {
        // The transaction is shared by all patients, so it must be closed before the next store()
        // can start it.
        if (tr.inTransaction()) tr.rollback();
        logErrore(errorOf(e));
      }
    }
  } catch (const std::exception& e) {
    logErrore(errorOf(e));
  }
}

// EndHandler is called only if the thread was started; on false the caller must finish by itself.
// The tokens are tested first and refreshed only if that fails, and refreshed ones are saved for
// the next run.
bool AvviaSincroniaDaFile(std::function<void()> EndHandler, QObject* Dialog, TContactSyncroThread** started) {
  if (started) *started = nullptr;
  const QString file = FileSincronia();
  if (!QFile::exists(file)) return false;
  bool damaged = false;
  QString err;
  const json::Object job = json::parseObject(QString::fromUtf8(TFileCrypt::LeggiFile(file, &damaged)), &err);
  if (damaged || !job) {
    logErrore(K("impossibile leggere il file ") + file);
    return false;
  }
  auto client = std::make_unique<TContactsClient>();
  if (client->Config.ClientId.isEmpty()) {
    logErrore(K("Please provide a valid application ID for the client component"));
    return false;
  }
  client->LoadTokens();
  if (!client->Autorizzato()) {
    gcal::TSyncGoogle::ScriviLog(K("Account non autorizzato"));
    return false;
  }
  if (!client->TestTokens()) {
    if (!client->RefreshAccess()) {
      logErrore(K("rinnovo dell'autorizzazione non riuscito ") + client->LastError);
      return false;
    }
    client->SaveTokens();
  }
  auto* t = new TContactSyncroThread(Dialog);
  t->AdvGContacts1 = client.release();
  t->OwnsClient = true;
  t->JSON = json::write(job);
  t->OnTerminate = std::move(EndHandler);
  t->FreeOnTerminate = true;
  if (started) *started = t;
  t->start();
  return true;
}

}  // namespace gcon
