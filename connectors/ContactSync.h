#pragma once
// The copy of the patients of patient data files into the account's Google
// Contacts (one group per file), one way; each patient keeps its contact id in
// ANAGRAFICA.CODFIMEDNET ("*" in front: changed since the last copy). The job is
// a JSON object {"rimuovicontatti": bool, "database": [{"path", "group",
// "group_id", "record_id", "force", "pazincura"}]}, run by a thread, and kept
// enciphered in GSyncContact.cpd for unattended runs.
#include <QPointer>
#include <QThread>
#include <functional>
#include <memory>

#include "ContactsClient.h"
#include "Json.h"

class QLabel;

namespace db {
class Database;
}

namespace gcon {

// The patients a copy sends (forced: all; else those never copied or marked;
// only those in care when asked), or in remove mode those with a contact.
QString SqlPazienti(bool force, bool pazincura, bool remove);
// The counts of a file's settings row: COUNTPAZ, COUNTPAZCURA, COUNTSYNC, COUNTSYNCCURA.
QString SqlImpostazioniConteggi();
// A patient data file opened as the copy does: dialect 3, the login of config.ini [Database].
void ApriFilePazienti(db::Database& d, const QString& path);
// GSyncContact.cpd beside the program.
QString FileSincronia();

class TContactSyncroThread : public QThread {
  Q_OBJECT
public:
  explicit TContactSyncroThread(QObject* parent = nullptr);
  ~TContactSyncroThread() override;

  int numrec = 0;
  TContactsClient* AdvGContacts1 = nullptr;      // the client (not owned unless OwnsClient)
  bool OwnsClient = false;
  QString JSON;
  QPointer<QLabel> labelSync;                      // progress; may be none
  bool FreeOnTerminate = false;
  std::function<void()> OnTerminate;               // main thread

  // One file; public for the tests and the benchmark.
  void SincronizzaFile(json::Object Element, bool Remove);
  // "%d di %d - %s" on the progress label, through the main thread.
  void LabelStato(int n, int count, const QString& name);
  void TerminaEAttendi();

protected:
  void run() override;  // Execute

private:
  QList<TContactGroup> m_groups;
  QString m_owner;
};

// Starts the copy described by GSyncContact.cpd with a client of its own (the
// unattended job). False when the file is missing or unreadable, or without
// authorisation ("Account non autorizzato" logged).
bool AvviaSincroniaDaFile(std::function<void()> EndHandler, QObject* Dialog, TContactSyncroThread** started = nullptr);

}  // namespace gcon
