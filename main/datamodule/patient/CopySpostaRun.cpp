/*
 * Copies, moves or deletes one listed patient per call of RunEntry, on database connections that
 * are opened on first use and kept until the runner is destroyed. RunEntry chooses the branch by
 * mode; a deletion and the last part of a move both end in deletePatient, which takes an empty
 * folder list to mean the whole patient. Read and write transactions made here are held by Tx, so
 * an exception on the way rolls them back. Lines about files that could not be handled gather in
 * errors across entries, while failures of the databases are thrown to the caller.
 */
#include "CopySpostaRun.h"

#include <optional>

#include "FbDatabase.h"
#include "FbTwoPhase.h"
#include "LmError.h"
#include "LogFile.h"

namespace transfer {

namespace {

// Starts its transaction on construction and ends it on destruction, so a block that throws before
// its commit leaves no row changed. With nowait a row locked by another user raises an error at
// once instead of holding up the run.
struct Tx {
  db::Transaction tr;
  Tx(db::Database& d, bool write) : tr(&d) {
    tr.setParams(write ? QStringList{"read_committed", "rec_version", "nowait"}
                       : QStringList{"read_committed", "rec_version", "nowait", "read"});
    tr.setDefaultAction(db::TxAction::Rollback);
    tr.start();
  }
  // After a commit no transaction is active and nothing happens here. The rollback's own exception
  // is swallowed because the destructor may be running during another exception, where a second
  // one would end the program.
  ~Tx() {
    if (tr.inTransaction()) {
      try {
        tr.rollback();
      } catch (...) {
      }
    }
  }
};

}  // namespace

TCopyRunner::TCopyRunner(std::vector<TDataFileRef> files, TPracticeStore practice)
    : m_refs(std::move(files)), m_practice(std::move(practice)) {
  // One null slot per data file, so an index means the same in m_refs and m_dbs. The size comes
  // from m_refs because the parameter has already been moved from.
  m_dbs.resize(m_refs.size());
}

TCopyRunner::~TCopyRunner() {
  // Slots of files that were never used are null. A failing close is swallowed so that the
  // remaining connections are still closed.
  const auto close = [](db::Database* d) {
    if (!d) return;
    try {
      d->close();
    } catch (...) {
    }
  };
  for (auto& d : m_imageDbs) close(d.second.get());
  for (auto& d : m_dbs) close(d.get());
}

db::Database& TCopyRunner::File(int index) {
  // The index counts from 0 but the message counts from 1: index 2 with only two files gives "File
  // 3 non aperto".
  if (index < 0 || index >= int(m_refs.size())) throw lm::Error(QStringLiteral("File %1 non aperto").arg(index + 1));
  std::unique_ptr<db::Database>& d = m_dbs[size_t(index)];
  if (!d) {
    d = std::make_unique<db::Database>();
    d->setDatabaseName(m_refs[size_t(index)].databaseName);
    d->setParams(m_refs[size_t(index)].params);
    d->setSqlDialect(m_refs[size_t(index)].dialect);
  }
  // Kept apart from the creation above, so a connection that failed to open or was dropped is
  // opened again on the next use.
  if (!d->connected()) d->open();
  return *d;
}

db::Database* TCopyRunner::ImageFile(int index) {
  // store goes through File, which throws on a bad index, so m_refs can be indexed below without
  // another check.
  const QString name = store(index).imageDatabase;
  if (name.isEmpty()) return nullptr;
  // The search is by name and not by index: two data files that name the same image database share
  // one connection.
  for (auto& [n, d] : m_imageDbs)
    if (n == name) {
      if (!d->connected()) d->open();
      return d.get();
    }
  const TDataFileRef& ref = m_refs[size_t(index)];
  auto d = std::make_unique<db::Database>();
  d->setDatabaseName(name);
  d->setParams(ref.params);
  d->setSqlDialect(ref.dialect);
  try {
    d->open();
  } catch (const std::exception& e) {
    // Its images cannot be reached: nothing of the patient is touched.
    throw lm::Error(QStringLiteral("Archivio immagini %1 non raggiungibile: %2").arg(name, QString::fromUtf8(e.what())));
  }
  // Added only once it is open, so a failed attempt leaves no entry behind. The vector may move
  // its unique_ptrs when it grows, but the databases stay where they are and pointers returned
  // earlier remain valid.
  m_imageDbs.emplace_back(name, std::move(d));
  return m_imageDbs.back().second.get();
}

TFileStore TCopyRunner::store(int index) {
  db::Database& d = File(index);
  // A short read-only transaction for this one read; it is rolled back on return, so no
  // transaction stays open between calls.
  Tx t(d, false);
  return ReadFileStore(d, t.tr, m_practice);
}

// The rows of a patient (or of his chosen folders) in one transaction, then the files they owned.
void TCopyRunner::deletePatient(int file, int codice, bool withFiles, const QList<int>& folders) {
  db::Database& d = File(file);
  db::Database* images = ImageFile(file);
  if (step) step(QStringLiteral("EliminaDati codice cliente n %1 su file %2").arg(codice).arg(file));
  // Filled before the rows are deleted, because the list of files is read from those same rows. It
  // stays empty when withFiles is false, as in a move, where TFileCopier deals with the source
  // files.
  QList<TOwnedFile> owned;
  {
    // The rows of the data file and of its separate image database go together.
    Tx t(d, true);
    std::optional<Tx> ti;
    if (images) ti.emplace(*images, true);
    if (folders.isEmpty()) {
      if (withFiles) owned = OwnedFiles(d, t.tr, codice);
      if (withFiles && images) owned += OwnedImages(*images, ti->tr, codice);
      DeletePatientRows(d, t.tr, codice);
      if (images) DeleteImageRows(*images, ti->tr, codice);
    } else {
      for (int f : folders) {
        if (step) step(QStringLiteral("EliminaCartella %1 del paziente %2").arg(f).arg(codice));
        if (withFiles) owned += OwnedFiles(d, t.tr, codice, f);
        if (withFiles && images) owned += OwnedImages(*images, ti->tr, codice, f);
        DeleteFolderRows(d, t.tr, codice, f);
        if (images) DeleteImageRows(*images, ti->tr, codice, f);
      }
    }
    // The second pointer is null when the images are in the data file itself. Anything thrown up
    // to here makes both Tx objects roll back, and the file removal below is not reached.
    db::CommitTogether({&t.tr, ti ? &ti->tr : nullptr});
  }
  if (!owned.isEmpty()) RemoveOwnedFiles(store(file), owned, errors);
}

void TCopyRunner::RunEntry(const TCopyEntry& e, const TCopySettings& s) {
  if (s.mode == TCopyMode::Cancella) {
    db::Database& d = File(e.idFile);
    QString idWeb;
    if (s.cloud) {
      // The web id is looked up before the deletion, since the WEBACCOUNT row may be gone
      // afterwards. The block ends this transaction before deletePatient starts its own.
      Tx t(d, false);
      db::Query q(&d, &t.tr);
      q.setSQL(QStringLiteral("select ID_WEB from WEBACCOUNT where CODICE_CLIENTE = :C"));
      q.bind(QStringLiteral("C"), e.idPaz);
      q.execute();
      if (q.next()) idWeb = q.value(0).asString().trimmed();
      q.close();
    }
    deletePatient(e.idFile, e.idPaz, true, {});
    WriteLogLine(QStringLiteral("Cancellato il paziente %1 dal file %2").arg(e.idPaz).arg(d.databaseName()),
                 QStringLiteral("copiasposta"));
    // Reached only if deletePatient did not throw, so a failed local deletion leaves the cloud
    // entry alone.
    if (!idWeb.isEmpty() && deleteCloud) deleteCloud(idWeb);
    return;
  }
  if (s.mode != TCopyMode::Copia && s.mode != TCopyMode::Sposta) return;
  if (e.idFile == e.idFileDest) return;  // skipped, not done
  db::Database& src = File(e.idFile);
  db::Database& dst = File(e.idFileDest);
  if (step) step(QStringLiteral("Trova Codice Da File Dest"));
  // A copy of the options, because stop, the image databases and the file copier set below belong
  // to this entry and must not leak into the caller's settings.
  TCopyOptions o = s.options;
  o.stop = &stop;
  std::unique_ptr<TFileCopier> files;
  if (o.immagini && !o.supplier) {
    const TFileStore from = store(e.idFile), to = store(e.idFileDest);
    o.srcImages = ImageFile(e.idFile);
    o.dstImages = ImageFile(e.idFileDest);
    files = std::make_unique<TFileCopier>(from, to);
    files->move = s.mode == TCopyMode::Sposta;
    files->leaveFiles = s.leaveFiles;
    files->missingImageText = missingImageText;
    o.files = files.get();
  }
  // The lambda is called from within CopyPatient when a personal code is needed; without makeBadge
  // it throws, which fails the copy.
  const TCopyResult r = CopyPatient(src, dst, e.idPaz, o, [this] {
    if (!makeBadge) throw lm::Error(QStringLiteral("Codice personale non disponibile"));
    return makeBadge();
  });
  if (status && statusText) status(statusText(r.cognome, r.nome));
  if (step)
    for (const QString& l : r.log) step(l);
  if (files) errors += files->errors;
  if (s.mode == TCopyMode::Sposta) {
    // The source goes only now that the copy is committed; its copied files after its rows.
    deletePatient(e.idFile, e.idPaz, false, o.folders);
    if (files) {
      // The copy's lines were already added above, so they are cleared before FinishMove adds its
      // own. With two lines from the copy and one from the move, errors grows by three; without
      // the clear it would grow by five.
      files->errors.clear();
      files->FinishMove();
      errors += files->errors;
    }
  } else if (files) {
    files->FinishMove();
  }
}

// An empty list and a single entry give the same message. Entries on files 0 and 0 pass with an
// empty string, while 0 and 1 are refused for being on different files.
QString MergeRefusal(const QList<TCopyEntry>& pending) {
  const QString head = QStringLiteral("Impossibile effettuare l'unione\r\n\r");
  if (pending.isEmpty()) return head + QStringLiteral("Selezionare almeno due nominativi");
  for (const TCopyEntry& e : pending)
    if (e.idFile != pending.first().idFile) return head + QStringLiteral("I pazienti da unire devono essere sullo stesso file");
  if (pending.size() < 2) return head + QStringLiteral("Selezionare almeno due nominativi");
  return {};
}

}  // namespace transfer
