// Removing what belongs to a patient or a folder: the patient deletion command,
// the images of a folder or patient, the document files, the image store's FTP
// client, the image strips' commands, and the closing and reopening of every
// connection around a power suspend.
//
// Rows go before files: the rows are deleted and committed first and the files
// they named are removed afterwards, so a failure never leaves rows whose files
// are gone. A file that cannot be removed is logged and left behind.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "Commands.h"
#include "Alias.h"
#include "DMClt.h"
#include "patient/PatientTransfer.h"
#include "RecOp.h"
#include "DMCltCartelle.h"
#include "DMCltFields.h"
#include "Ftp.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SmallDialogs.h"
#include "WaitAnimateDlg.h"
#include "SqlDataSet.h"
#include "documents/StoredNames.h"
#include "patient/TransferFiles.h"
#include "images/FullScreenLink.h"

namespace {

void logLine(const QString& text) { WriteLogLine(text, QStringLiteral("messaggi")); }

// An image or document file: on the FTP store (path with "/" separators, from
// the root of the store) or a stored local name (alias syntax).
struct TStoredFile {
  QString name;
  bool store = false;
};

// A stored name beginning with "-" is a file of the FTP store.
TStoredFile storedFile(const QString& stored) {
  TStoredFile f;
  f.store = stored.startsWith(QLatin1Char('-'));
  f.name = f.store ? QString(stored.mid(1)).replace(QLatin1Char('\\'), QLatin1Char('/')) : stored;
  return f;
}

// The stored files named by the first column of a query's rows (empty names skipped).
QList<TStoredFile> filesOf(db::Query& q) {
  QList<TStoredFile> files;
  q.execute();
  while (q.next()) {
    const QString name = q.value(0).asString().trimmed();
    if (!name.isEmpty()) files << storedFile(name);
  }
  q.close();
  return files;
}

// The image rows of a patient (codCart -1) or of one folder, as stored files.
QList<TStoredFile> imageFiles(db::Database* database, db::Transaction* tr, int cod, int codCart) {
  db::Query q(database, tr);
  q.setSQL(codCart == -1 ? QStringLiteral("select EXTFILE from IMMAGINI where CODICE_CLIENTE = :C")
                         : QStringLiteral("select EXTFILE from IMMAGINI where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N"));
  q.bind(QStringLiteral("C"), cod);
  if (codCart != -1) q.bind(QStringLiteral("N"), codCart);
  return filesOf(q);
}

// The document files of a patient. A row that only links a template's file
// (ICONA -4, or an information sheet -5 whose path is not one stored by us) does
// not own it: it stays.
QList<TStoredFile> documentFiles(db::Database* database, db::Transaction* tr, int cod) {
  QList<TStoredFile> files;
  for (const transfer::TOwnedFile& f : transfer::OwnedDocuments(*database, *tr, cod)) files << storedFile(f.stored);
  return files;
}

void exec(db::Database* database, db::Transaction* tr, const QString& sql, int cod, int codCart = -1) {
  db::Query q(database, tr);
  q.setSQL(sql);
  q.bind(QStringLiteral("C"), cod);
  if (codCart != -1) q.bind(QStringLiteral("N"), codCart);
  q.execute();
  q.close();
}

// The images' database of the data file: the image dataset is bound to it.
db::Database* imageDatabase(TDMClt& dm, db::Database* ibd) {
  if (dm.IBFile->database() != ibd) {
    dm.IBFile->close();
    dm.IBFile->setDatabase(ibd);
    dm.IBFile->setTransaction(nullptr);
  }
  dm.IBImmagini->close();
  dm.IBImmagini->setDatabase(ibd);
  dm.IBImmagini->setTransaction(nullptr);
  dm.AssegnaDatasetImmagini(dm.IBFile, dm.IBImmagini);
  db::Database* images = dm.IBImmagini->database() ? dm.IBImmagini->database() : ibd;
  if (!images->connected()) images->open();
  images->defaultTransaction()->startIfNeeded();
  return images;
}

// Removes one file from the store: the file, its thumbnail and the folder's
// Thumbs.db when the store has them, then the folder when it became empty.
void removeFromStore(TDMClt& dm, const QString& path, bool images) {
  if (!dm.ConnettiServerFtp()) throw lm::Error(QStringLiteral("Archivio FTP non impostato: file %1 lasciato").arg(path));
  std::shared_ptr<net::FtpClient> ftp = dm.FtpStore();
  const QString file = stored::RemotePath(path), folder = stored::RemoteFolder(file);
  auto removeWhenThere = [&](const QString& name) {
    try {
      if (ftp->size(name) > 0) ftp->remove(name);
    } catch (const net::Error&) {
      // not on the store
    }
  };
  try {
    removeWhenThere(file);
    if (images) {
      removeWhenThere(stored::ThumbRemotePath(file));
      removeWhenThere(folder + QStringLiteral("/Thumbs.db"));
    } else {
      removeWhenThere(file + QStringLiteral(".p7s"));
    }
    try {
      if (folder != QLatin1String("/")) ftp->removeDir(folder);
    } catch (const net::Error&) {
      // other files still there
    }
  } catch (...) {
    dm.DisconnettiServerFtp();
    throw;
  }
  dm.DisconnettiServerFtp();
}

void removeLocalImage(TDMClt& dm, const QString& stored) {
  const QString path = settings::nativePath(dm.Alias->AliasToPath(stored));
  if (QFileInfo::exists(path) && !QFile::remove(path)) throw lm::Error(QStringLiteral("File %1 non eliminato").arg(path));
  const QString folder = QFileInfo(path).absolutePath();
  if (QDir(folder).exists() && QDir(folder).isEmpty()) QDir().rmdir(folder);
}

// Each file on its own: one that cannot be removed is logged and the next follows.
void removeFiles(TDMClt& dm, const QList<TStoredFile>& files, bool images) {
  for (const TStoredFile& f : files) {
    try {
      if (f.store)
        dm.DeleteStoreFile(QLatin1Char('-') + f.name, images);
      else if (images)
        removeLocalImage(dm, f.name);
      else
        dm.DeleteFilePdf(f.name, false);
    } catch (const std::exception& e) {
      logLine(QStringLiteral("File %1 non eliminato: %2").arg(f.name, QString::fromUtf8(e.what())));
    }
  }
}

void commitImages(TDMClt& dm, db::Database* images, db::Database* ibd) {
  db::Transaction* tr = images->defaultTransaction();
  if (images != ibd) {
    if (tr->inTransaction()) tr->commit();
    if (dm.AlwaysDBClosed && images->connected()) images->close();
  } else if (tr->inTransaction()) {
    tr->commitRetaining();
  }
}

}  // namespace

// --- the image store

void TDMClt::DeleteStoreFile(const QString& stored, bool image) {
  removeFromStore(*this, storedFile(stored).name, image);
}

// --- images and documents of a patient or folder

void TDMClt::EliminaImmagini(int cod, db::Database* ibd, db::Transaction* ibt, int codCart, bool confimDelete) {
  // 1.
  if (!ibd) return;
  if (!ibd->connected()) ibd->open();
  db::Database* images = imageDatabase(*this, ibd);
  db::Transaction* itr = images->defaultTransaction();
  bool finished = false;
  try {
    // 2. asking mode: the images may go to another folder of the patient
    if (confimDelete && codCart != -1) {
      int other = -1;
      {
        db::Transaction* ptr = ibt ? ibt : ibd->defaultTransaction();
        ptr->startIfNeeded();
        db::Query q(ibd, ptr);
        q.setSQL(QStringLiteral("select NUMERO_CARTELLA from CARTELLE where CODICE_CLIENTE = :C"));
        q.bind(QStringLiteral("C"), cod);
        q.execute();
        while (other == -1 && q.next())
          if (q.value(0).asInteger() != codCart) other = q.value(0).asInteger();
        q.close();
      }
      if (other != -1) {
        db::Query q(images, itr);
        q.setSQL(QStringLiteral("select count(AUTOID) from IMMAGINI where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N"));
        q.bind(QStringLiteral("C"), cod);
        q.bind(QStringLiteral("N"), codCart);
        if (q.scalar().toInt() <= 0) {
          finished = true;
        } else {
          switch (ui::messageDlg(QStringLiteral("La cartella clinica ha delle immagini associate. Vuoi Eliminare anche le "
                                                "immagini?\r\n\rN.B. Non eliminando le immagini queste verranno associate "
                                                "alla prima cartella disponibile."),
                                 ui::Kind::Confirmation, {ui::Button::Yes, ui::Button::No, ui::Button::Abort})) {
            case ui::Button::Yes: break;
            case ui::Button::No: {
              db::Query m(images, itr);
              m.setSQL(QStringLiteral("update IMMAGINI set NUMERO_CARTELLA = :O where CODICE_CLIENTE = :C and "
                                      "NUMERO_CARTELLA = :N"));
              m.bind(QStringLiteral("O"), other);
              m.bind(QStringLiteral("C"), cod);
              m.bind(QStringLiteral("N"), codCart);
              m.execute();
              finished = true;
              break;
            }
            default: throw lm::Error(QStringLiteral("Operazione di cancellazione annullata"));
          }
        }
      }
    }
    if (!finished) {
      // 3, 4. the rows first, committed; then their files
      const QList<TStoredFile> files = imageFiles(images, itr, cod, codCart);
      exec(images, itr,
           codCart == -1 ? QStringLiteral("delete from IMMAGINI where CODICE_CLIENTE = :C")
                         : QStringLiteral("delete from IMMAGINI where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N"),
           cod, codCart);
      commitImages(*this, images, ibd);
      removeFiles(*this, files, true);
    }
  } catch (...) {
    if (itr->inTransaction()) itr->rollbackRetaining();
    throw;
  }
  // 5.
  commitImages(*this, images, ibd);
}

void TDMClt::EliminaDocumenti(int cod, db::Database* database, db::Transaction* tr) {
  if (!database) return;
  if (!database->connected()) database->open();
  db::Transaction* t = tr ? tr : database->defaultTransaction();
  t->startIfNeeded();
  removeFiles(*this, documentFiles(database, t, cod), false);
  if (t->inTransaction()) t->commitRetaining();
}

// --- patient deletion

void TDMClt::ActionDelAnExecute() {
  // 1. rights first: an operator who may not delete is refused before any log-in
  // is asked, and the one who logs in is checked again.
  if (DeletionRefused() || !IsOpLoggedIn() || DeletionRefused()) return;
  // 2.
  const int code = SearchPatient(true);
  if (code <= 0) return;
  // 3.
  std::exception_ptr failure;
  FPatient->SetCurId(code);
  SetPatientControlsEnabled(false);
  std::unique_ptr<TWaitAnimateDlg> wait;
  try {
    wait = std::make_unique<TWaitAnimateDlg>();
    SetCurrentPatient(code);
    IBAn->close();
    IBAn->open();
    if (IBAn->isEmpty()) throw lm::Error(QStringLiteral("Paziente %1 non trovato").arg(code));
    // 4.
    if (ui::confirm(LoadLocalizedString(45006).arg(FieldText(IBAn, "COGNOME"), FieldText(IBAn, "NOME")), ui::Button::No)) {
      db::Database* database = IBAn->database();
      db::Transaction* tr = database->defaultTransaction();
      tr->startIfNeeded();
      // Held by this workstation from here; refused while another one holds him.
      AcquireLock(database, code);
      QStringList holders;
      for (const QString& pc : LockHolders(database, tr, code)) holders << WorkstationName(pc);
      if (!holders.isEmpty()) {
        ui::showMessage(QStringLiteral("Il paziente è aperto sulla postazione %1: non può essere eliminato finché non "
                                       "viene chiuso anche lì.")
                            .arg(holders.join(QStringLiteral(", "))));
      } else {
        wait->show();
        QCoreApplication::processEvents();
        // The files the rows name, read before the rows go.
        const QList<TStoredFile> documents = documentFiles(database, tr, code);
        db::Database* images = imageDatabase(*this, database);
        db::Transaction* itr = images->defaultTransaction();
        const QList<TStoredFile> pictures = imageFiles(images, itr, code, -1);
        try {
          exec(images, itr, QStringLiteral("delete from IMMAGINI where CODICE_CLIENTE = :C"), code);
          exec(database, tr, QStringLiteral("delete from DOCUMENTI where CODICE_CLIENTE = :C"), code);
          // His rows go with him, in this transaction; invoices and payments are fiscal records and stay.
          transfer::DeletePatientRows(*database, *tr, code, false, true);
          IBAn->setTag(-100);  // committed below, with the rest
          IBAn->remove();
          IBAn->setTag(0);
          tr->commit();
          if (images != database) itr->commit();
        } catch (...) {
          IBAn->setTag(0);
          if (tr->inTransaction()) tr->rollback();
          if (images != database && itr->inTransaction()) itr->rollback();
          throw;
        }
        // The rows are gone for good: now their files.
        removeFiles(*this, documents, false);
        removeFiles(*this, pictures, true);
        if (images != database && AlwaysDBClosed && images->connected()) images->close();
        wait.reset();
        QCoreApplication::processEvents();
        ui::showMessage(LoadLocalizedString(45008));
      }
    }
  } catch (const ds::Abort&) {
  } catch (...) {
    failure = std::current_exception();
  }
  // 5.
  wait.reset();
  IBAn->setTag(0);
  try {
    ActionChiudiAnExecute();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  SetPatientControlsEnabled(true);
  if (failure) std::rethrow_exception(failure);
}

// --- image strips of the chart windows

void TDMClt::ThumbStripCommand(TThumbStripCommand& cmd) {
  if (!cmd.strip) return;
  switch (cmd.command) {
    case 2: {
      // The picture full screen; one that cannot be read is said so.
      const TThumbInfo info = cmd.strip->HasSelection() ? cmd.strip->Selected() : TThumbInfo();
      QString path;
      try {
        if (!info.file.isEmpty()) path = settings::nativePath(Alias->AliasToPath(info.file));
      } catch (...) {
      }
      const QImage picture = path.isEmpty() ? QImage() : QImage(path);
      if (picture.isNull())
        ui::showMessage(QStringLiteral("Impossibile caricare l'immagine"));
      else
        ImgFullScreenLink()({picture});
      return;
    }
    case 3: {
      if (!cmd.source || !cmd.strip->HasSelection()) return;
      const bool wasOpen = cmd.source->active();
      if (!wasOpen) cmd.source->open();
      if (!cmd.source->locate(QStringLiteral("AUTOID"), cmd.strip->Selected().id)) return;
      QString question = LoadLocalizedString(45007);
      const QString ext = FieldText(cmd.source, "EXTFILE");
      if (!ext.isEmpty()) question += QStringLiteral("\r\n") + ext;
      if (ui::confirm(question, ui::Button::No)) cmd.source->remove();
      cmd.command = 0;
      ThumbStripCommand(cmd);
      return;
    }
    default: {
      cmd.strip->Clear();
      if (!cmd.source) return;
      if (!cmd.source->active()) cmd.source->open();
      FillThumbView2(*cmd.strip, *cmd.source, folders::ThumbOpenCount(cmd.command), &cmd.zones);
      return;
    }
  }
}

// --- power: every connection closed before a suspend, reopened after it

void TDMClt::ChiudiConnessioniDB() {
  // 1.
  AvviaAgenda(3);
  // 2.
  if (CurId() > 0) ActionChiudiAnExecute();
  // 3.
  if (OPAv() && FRecOp.Logged()) ActionLogoffOpExecute();
  // 4. the lists own the connections
  for (ds::DataSet* d : PatientFileDatasets)
    if (d && d->active()) d->close();
  DisconnettiServerFtp();
  FreeDataFileLists();
  if (IBDatabasePaz->connected()) IBDatabasePaz->close();
  // 5.
  for (QObject* c : m_components)
    if (auto* d = qobject_cast<ds::SqlDataSet*>(c); d && (d->database() == IBDatabaseConfig || d->database() == IBDatabaseExtCod))
      d->close();
  if (IBDatabaseConfig->connected()) IBDatabaseConfig->close();
  if (IBDatabaseExtCod->connected()) IBDatabaseExtCod->close();
}

void TDMClt::ApriConnessioniDB() {
  ApriDatabaseConfig(true, true);
  if (!ConfigThreadRunning() && !IBDatabaseConfig->connected())
    throw std::runtime_error("database di configurazione non riaperto");
  if (OPAv()) Action(cmd::ActionLoginOp)->trigger();
}
