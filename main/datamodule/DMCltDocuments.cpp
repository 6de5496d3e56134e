// The patient's documents: storing a file among them, fetching a stored file,
// templates to issue, the template of a treatment, and the documents datasets'
// events. Files go once their rows are safe: a stored copy whose row cannot be
// posted is removed, a deleted row's file is removed only after the delete is
// committed, and a file a row merely links (a template's) is never removed.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QToolButton>

#include "Alias.h"
#include "CloudLink.h"
#include "CopyData.h"
#include "DMClt.h"
#include "letters/DocumentTemplates.h"
#include "money/OpenSupplierInvoice.h"
#include "DMCltCartelle.h"
#include "DMTableSql.h"
#include "DMCltFields.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "Ftp.h"
#include "LogFile.h"
#include "MainMessages.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "RecOp.h"
#include "SqlDataSet.h"
#include "documents/StoredNames.h"
#include "Window.h"
#include "AlertWindow.h"

namespace {

void logLine(const QString& text) { WriteLogLine(text, QStringLiteral("messaggi")); }

// A missing column reads as an empty string, which lets the same handlers serve datasets with
// different columns.
QString fieldOf(ds::DataSet& d, const char* column) {
  ds::Field* f = d.findField(QString::fromLatin1(column));
  return f ? f->asString().trimmed() : QString();
}

// A column the dataset lacks is skipped silently, so a misspelt name here raises no error.
void setField(ds::DataSet& d, const char* column, const QVariant& v) {
  if (ds::Field* f = d.findField(QString::fromLatin1(column))) f->setValue(v);
}

// IDDOC from DOC_ID_GEN when the row has none (before post).
void assignDocId(ds::DataSet& d) {
  ds::Field* id = d.findField(QStringLiteral("IDDOC"));
  auto* s = qobject_cast<ds::SqlDataSet*>(&d);
  // A positive id is kept; null, zero or a negative one is replaced. Datasets that are not SQL
  // ones are left alone.
  if (!id || !s || (!id->isNull() && id->asInteger() > 0)) return;
  // Firebird generators work outside transaction control: a post that fails afterwards leaves a
  // gap in the numbers, but no id is handed out twice.
  db::Query q(s->database(), s->transaction() ? s->transaction() : s->database()->defaultTransaction());
  q.setSQL(QStringLiteral("select gen_id(DOC_ID_GEN, 1) from rdb$database"));
  id->setValue(q.scalar());
}

// A file a document row owns: stored by us (alias "+\", or the FTP form) or any
// other path of an ordinary document; a template's file that a row only links
// (ICONA -4, or a linked information sheet -5) is not the row's.
bool ownsFile(int icona, const QString& link) {
  if (link.isEmpty() || icona == -4) return false;
  // With -5, "+\x.pdf" is the row's own copy and goes with it, while "C:\info\x.pdf" is a shared
  // sheet and stays. With icona 0 both would count as owned.
  if (icona == -5) return link.startsWith(QLatin1Char('-')) || link.startsWith(QLatin1Char('+'));
  return true;
}

QString storedFormOf(TAlias& alias, const QString& real) { return stored::StoredFormOf(alias, real); }

}  // namespace

QString stored::StoredFormOf(TAlias& alias, const QString& real) {
  QString s = alias.PathToAlias(settings::nativePath(real));
  // Only aliased forms are normalised to backslashes, for instance "+\a/b.pdf" to "+\a\b.pdf"; any
  // other path keeps the form PathToAlias gave it.
  if (s.startsWith(QLatin1Char('+')) || s.startsWith(QLatin1Char(':'))) s.replace(QLatin1Char('/'), QLatin1Char('\\'));
  return s;
}

// --- events

void TDMClt::WireStoredFiles() {
  // A second pass would connect the timer again and run its handler twice per tick.
  if (FStoredFilesBound) return;
  FStoredFilesBound = true;
  // The letters to issue and the information sheets of the patient.
  IBDocTemp->setSelectSQL(QStringLiteral("select * from DOCUMENTI where codice_cliente = :codice_cliente "
                                         "and icona in (-1, -5) order by data, IDDOC"));
  MakeTableWritable(*IBDocTemp, QStringLiteral("DOCUMENTI"));
  // The commit is done by the afterPost and afterDelete handlers below instead.
  IBDocTemp->setCommitOnPost(false);
  IBDocTemp->setMasterSource(IBAn);
  auto commit = [](ds::DataSet& d) {
    // A retaining commit makes the change permanent but keeps the transaction context, so open
    // cursors survive it.
    if (auto* s = qobject_cast<ds::SqlDataSet*>(&d))
      if (db::Transaction* tr = s->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
  };
  IBDocTemp->afterPost = commit;
  IBDocTemp->afterDelete = commit;
  // IBDocNewRecord reads this tag to tell audio rows from ordinary documents.
  IBDocAudio->setTag(-3);
  for (ds::SqlDataSet* d : {IBDoc, IBDocAudio, IBDocTemp}) d->beforePost = [](ds::DataSet& x) { assignDocId(x); };
  for (ds::SqlDataSet* d : {IBDoc, IBDocAudio}) {
    d->onNewRecord = [this](ds::DataSet& x) { IBDocNewRecord(x); };
    d->beforeDelete = [this](ds::DataSet& x) { IBDocBeforeDelete(x); };
    d->afterDelete = [this](ds::DataSet& x) { IBDocAfterDelete(x); };
  }
  IBImmagini->afterDelete = [this](ds::DataSet& x) { IBDocAfterDelete(x); };
  QObject::connect(IdFtpTimerNoop, &QTimer::timeout, this, [this] { IdFtpTimerNoopTimer(); });
}

void TDMClt::IBDocNewRecord(ds::DataSet& d) {
  setField(d, "DATA", QDate::currentDate());
  setField(d, "IDTIPO", QStringLiteral("0"));
  if (IBAn->active() && !IBAn->isEmpty() && CurId() > 0) setField(d, "CODICE_CLIENTE", CurId());
  // The operator code comes from the first source that applies: the logged operator, the open
  // folder's DOTTORE, then OP_PRINC of the practice. It is cut to two characters, so "ROSSI"
  // becomes "RO".
  QString op;
  if (OPAv() && FRecOp.Logged())
    op = FRecOp.Sigla;
  else if (IBCart->active() && !IBCart->isEmpty())
    op = FieldText(IBCart, "DOTTORE");
  else
    op = FieldText(IBIMP_CLIN, "OP_PRINC");
  setField(d, "OP", op.left(2));
  // Must follow the defaults above, since it replaces the "0" just put in IDTIPO with null.
  if (d.tag() == -3) {
    setField(d, "ICONA", -3);
    setField(d, "IDTIPO", QVariant());
  }
}

void TDMClt::IBDocBeforeDelete(ds::DataSet& d) {
  // Abort stops the delete before anything is queued.
  if (OPAv() && FRecOp.State.contains(TOpState::noCanc)) throw ds::Abort();
  const QString link = fieldOf(d, "LINK");
  const int icona = fieldOf(d, "ICONA").isEmpty() ? 0 : fieldOf(d, "ICONA").toInt();
  // The link and the signed flag are read now because the row is gone when IBDocAfterDelete runs;
  // the queue carries them across.
  if (ownsFile(icona, link)) FDocFilesToRemove.append({link, fieldOf(d, "SIGNED") == QLatin1String("1")});
  if (&d == IBDoc && IsAreaWeb) CloudLink().AggiornaDoc(d, 1, link, false);
}

void TDMClt::IBDocAfterDelete(ds::DataSet& d) {
  // The queue is emptied before any work, so a later delete cannot meet the same entries again. If
  // the commit below throws, the loop is not reached and the files stay on disk.
  const auto files = std::exchange(FDocFilesToRemove, {});
  if (d.tag() != -100)
    if (auto* s = qobject_cast<ds::SqlDataSet*>(&d))
      if (db::Transaction* tr = s->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
  // The delete stands: now the files.
  for (const auto& [link, isSigned] : files) {
    // Each file has its own handler: one that cannot be removed is logged and the others are still
    // processed.
    try {
      if (stored::IsStorePath(link)) {
        DeleteStoreFile(link, false);
      } else {
        const QString path = settings::nativePath(Alias->AliasToPath(link));
        QFile::remove(path);
        // The signature sits beside the document with a suffix added to the full name, as in a.pdf
        // and a.pdf.p7s. It is removed when the row says signed or when the file is simply found
        // there.
        if (isSigned || QFileInfo::exists(path + QStringLiteral(".p7s"))) QFile::remove(path + QStringLiteral(".p7s"));
      }
    } catch (const std::exception& e) {
      logLine(QStringLiteral("File %1 non eliminato: %2").arg(link, QString::fromUtf8(e.what())));
    }
  }
}

// --- storing a file

int TDMClt::salvadocumento(QString& path, bool save, quint64 sender) {
  // 1.
  const QString source = settings::nativePath(path);
  // Copies the file into the storage first and writes the row second. With save set, the result is
  // the new IDDOC; without it, the result is 1 and path is replaced by the stored form, leaving
  // the row to the caller. Failures to store or to post are thrown.
  if (!QFileInfo(source).isFile()) throw lm::Error(QStringLiteral("File errato: ") + path);
  // An open dialog with documents of its own (the general movements) takes the row;
  // otherwise the loaded patient does.
  const money::TSupplierInvoiceDocHooks& dialog = money::OpenSupplierInvoiceHooks();
  ds::SqlDataSet* rows = dialog.documents ? dialog.documents : IBDoc;
  // A dialog with its own documents needs no patient, so this check applies only when the row goes
  // to IBDoc.
  if (!dialog.documents && (CurId() <= 0 || !IBAn->active() || IBAn->isEmpty()))
    throw lm::Error(QStringLiteral("Nessun paziente aperto"));
  const auto autoName = [&](bool ftp) {
    return dialog.documents ? NomeAutoSalvataggio(IBFile, QString(), QString(), dialog.badge, ftp) : NomeAutoSalvataggio(ftp);
  };
  // 3. the storage mode
  const bool ftpMode = FtpStoreMode();
  // The connection must exist before a name is chosen, because the loop below asks the server
  // whether each name is taken.
  net::FtpClient* ftp = nullptr;
  if (ftpMode) ftp = &ConnectedFtpStore();
  // 2. a name not taken yet, in the folder or on the store
  QString target, storedPath;
  // Up to 50 names are tried. A taken one clears target at the bottom of the loop, so an empty
  // target afterwards means no free name was found.
  for (int attempt = 0; attempt < 50; ++attempt) {
    target = stored::DocumentTarget(autoName(false), source);
    if (ftpMode) {
      storedPath = stored::FtpForm(storedFormOf(*Alias, target));
      // An image folder outside the data file's folder has no remote form: the
      // store's own name (always under the data file's folder) is taken instead.
      if (storedPath.isEmpty())
        storedPath = stored::FtpForm(storedFormOf(*Alias, stored::DocumentTarget(autoName(true), source)));
      if (storedPath.isEmpty()) throw lm::Error(QStringLiteral("Impossibile salvare il file"));
      bool taken = true;
      // An FTP server answers a size request for a missing file with an error, so net::Error is
      // read as a free name. An empty file has size 0 and still counts as taken.
      try {
        taken = ftp->size(stored::RemotePath(storedPath)) >= 0;
      } catch (const net::Error&) {
        taken = false;
      }
      if (!taken) break;
    } else {
      target = settings::nativePath(target);
      if (!QFileInfo::exists(target)) break;
    }
    target.clear();
  }
  if (target.isEmpty()) throw lm::Error(QStringLiteral("Impossibile salvare il file: nessun nome libero"));
  // 4.
  auto removeStored = [&] {
    // This runs while a failed post is being handled; a failure here is logged, so that the error
    // of the post is the one the caller gets.
    try {
      if (ftpMode)
        DeleteStoreFile(storedPath, false);
      else
        QFile::remove(target);
    } catch (const std::exception& e) {
      logLine(QStringLiteral("Copia %1 non rimossa: %2").arg(storedPath, QString::fromUtf8(e.what())));
    }
  };
  if (ftpMode) {
    PutFileOnFtpStore(storedPath, source, ftp);  // folders made, the source kept
  } else {
    // QFile::copy does not create folders, so the path has to exist first.
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
      throw lm::Error(QStringLiteral("Impossibile creare la cartella %1").arg(QFileInfo(target).absolutePath()));
    // QFile::copy refuses to overwrite: if the name was taken after the check above, this fails
    // and the other file is left intact.
    if (!QFile::copy(source, target)) throw lm::Error(QStringLiteral("Impossibile salvare il file"));
    storedPath = storedFormOf(*Alias, target);
  }
  // Stands for success when no row is written; AggiungiDocEmettere treats anything below 1 as a
  // failure.
  int result = 1;
  if (!save) {
    // 5.
    path = storedPath;
  } else {
    // 6.
    try {
      if (!rows->active()) rows->open();
      rows->append();
      // WireStoredFiles hooks IBDoc but not the dialog's dataset, so the defaults are applied by
      // hand. They may set the loaded patient's code, which is then replaced by 0, as this
      // document belongs to no patient.
      if (rows != IBDoc) {
        IBDocNewRecord(*rows);
        setField(*rows, "CODICE_CLIENTE", 0);
      }
      setField(*rows, "TIPO", stored::DocumentKind(source));
      setField(*rows, "LINK", storedPath);
      setField(*rows, "TITOLO", QFileInfo(source).fileName().left(60));
      if (dialog) {
        // the dialog finds its document by the stored file's name
        setField(*rows, "GUID_DOC", QFileInfo(settings::nativePath(storedPath)).fileName());
        setField(*rows, "IDTIPO", dialog.idtipo);
      }
      // Needed before the post for the same reason: IBDoc gets its id in beforePost, and IDDOC is
      // read back as the result.
      if (rows != IBDoc) assignDocId(*rows);
      rows->post();
    } catch (...) {
      if (rows->isEditing()) rows->cancel();
      removeStored();  // no file without its row
      throw;
    }
    result = FieldInt(rows, "IDDOC");
    // 7. signed when the dialog's box or the practice asks it; a failed signature leaves the row unsigned
    const bool sign = dialog.signBox ? dialog.signBox() : FieldText(IBIMP_CLIN, "SIGNED_SCAN") == QLatin1String("1");
    if (sign) {
      // Signing comes after the row is safe. An exception is shown and not rethrown, so the
      // document stays stored and its id is still returned.
      bool signedNow = false;
      try {
        signedNow = dofirmafile(storedPath, dialog.idtipo == QLatin1String("5") ? QStringLiteral("Fatture_passive")
                                                                                  : QStringLiteral("Altro"));
      } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
      }
      if (signedNow) {
        // The hash is taken once dofirmafile has succeeded, and a second post records it together
        // with the signed flag.
        QVariant hash;
        FileHashSha256(storedPath, hash);
        rows->edit();
        setField(*rows, "SIGNED", QStringLiteral("1"));
        rows->fieldByName(QStringLiteral("HASH")).setValue(hash);
        rows->post();
      }
    }
    // In FTP mode nothing was written at target, so the local file to hand over is the source.
    // Documents of a dialog are not passed on.
    if (IsAreaWeb && rows == IBDoc) CloudLink().AggiornaDoc(*IBDoc, 0, ftpMode ? source : target, false);
  }
  // 8.
  if (sender) {
    // A caller in another window gets the result back as a copy-data message; a sender of 0 asks
    // for no reply.
    const ipc::HWND from = ipc::FindWindow(QStringLiteral("TLumetraeWnd"));
    ipc::SendCopyDataRecord(ipc::HWND(sender), from, ipc::EncodeCopyDataValue(CdDocumentoSalvato, quint32(result)));
  }
  return result;
}

// --- finding and fetching stored files

QString TDMClt::RecuperaNomeFile(int autoid) {
  // Leaves IBImmagini positioned on the row found, and RecuperaFileImgDoc relies on that to read
  // EXTFILE again.
  if (!IBImmagini->active()) IBImmagini->open();
  if (!IBImmagini->locate(QStringLiteral("AUTOID"), autoid)) return QString();
  const QString ext = FieldText(IBImmagini, "EXTFILE");
  return ext.isEmpty() ? QString() : Alias->AliasToPath(ext);
}

QString TDMClt::RecuperaFileImgDoc(int autoid, ds::DataSet* settingsRow, const TFtpDisplay& display, TFtpDone onDone) {
  const QString path = RecuperaNomeFile(autoid);
  // An unknown id or an empty EXTFILE gives an empty string; a local file is returned at once,
  // without calling onDone.
  if (!stored::IsStorePath(path)) return path.isEmpty() ? path : settings::nativePath(path);
  // The other overload expects the stored form, so the raw column is passed and not the path
  // already resolved.
  return RecuperaFileImgDoc(FieldText(IBImmagini, "EXTFILE"), settingsRow, display, std::move(onDone));
}

QString TDMClt::RecuperaFileImgDoc(const QString& storedPath, ds::DataSet* settingsRow, const TFtpDisplay& display,
                                   TFtpDone onDone) {
  // 1, 2.
  if (storedPath.isEmpty()) return QString();
  // Outside the store the path is only resolved: its existence is not checked and onDone is not
  // called.
  if (!stored::IsStorePath(storedPath)) return settings::nativePath(Alias->AliasToPath(storedPath));
  // 3.
  net::FtpClient& ftp = FtpStoreClient();
  // The row of IBFile supplies SAVETO and, unless the caller brings a settings row, the server
  // settings, so it must be open first.
  if (IBFile->database() && IBFile->database()->connected() && !IBFile->active()) IBFile->open();
  const QString own = FieldText(IBFile, "SAVETO");
  // A server that cannot be reached matters only when the file is not in the cache.
  std::exception_ptr unreachable;
  try {
    if (settingsRow)
      ConnettiServerFtp(&ftp, settingsRow);
    else if (own == QLatin1String("3") || own.isEmpty())
      ConnettiServerFtp(&ftp, IBFile);
    else
      FtpCacheFolder();
  } catch (...) {
    unreachable = std::current_exception();
  }
  // 4.
  const QString local = stored::CachePath(FtpCacheFolder(), storedPath);
  if (local.isEmpty()) return QString();
  // A cached copy is served as it is, without comparing it with the server, even when the
  // connection has just failed.
  if (QFileInfo::exists(local)) {
    if (!listOpenDoc) listOpenDoc = std::make_unique<QStringList>();
    // The list holds each local path once, however often the file is requested.
    if (!listOpenDoc->contains(local)) listOpenDoc->append(local);
    return local;
  }
  // Without a callback the stored connection error surfaces here; with one, the work goes on to
  // FtpScaricaFile.
  if (unreachable && !onDone) std::rethrow_exception(unreachable);
  // 5.
  if (onDone) {
    FtpScaricaFile(storedPath, local, display, std::move(onDone));
    // Treat this path as the destination of the download; onDone is the signal to wait for before
    // opening the file.
    return local;
  }
  // Covers the branch above that made no connection and therefore raised no error.
  if (!ftp.connected()) throw lm::Error(QStringLiteral("Impossibile connettere il server ftp"));
  // Not there or empty on the server: an empty path.
  bool there = false;
  try {
    there = ftp.getResumedIfThere(stored::RemotePath(storedPath), local);
  } catch (...) {
    // Every way out of the direct download closes the connection, this one before passing the
    // error on.
    DisconnettiServerFtp();
    throw;
  }
  if (!there) {
    DisconnettiServerFtp();
    return QString();
  }
  if (!listOpenDoc) listOpenDoc = std::make_unique<QStringList>();
  if (!listOpenDoc->contains(local)) listOpenDoc->append(local);
  DisconnettiServerFtp();
  return local;
}

// --- templates to issue

void TDMClt::AggiungiDocEmettere(int templateId, bool showAlert, int patientCode, ds::DataSet* target,
                                 const QByteArray* text) {
  // A patient code of -1 stands for the loaded patient; a resulting code of 0 or less ends the
  // call quietly below.
  const int code = patientCode == -1 ? CurId() : patientCode;
  ds::SqlDataSet* temp = IBDocTemp;
  ds::DataSet* rows = target ? target : temp;
  auto* sqlRows = qobject_cast<ds::SqlDataSet*>(rows);
  // A target that is not an SQL dataset has no database of its own, so the patient dataset's one
  // is used for the checks.
  db::Database* database = sqlRows && sqlRows->database() ? sqlRows->database() : IBAn->database();
  if (code <= 0 || !database || !database->connected() || !IBDatabaseConfig->connected()) return;
  // 1.
  if (!rows->active()) rows->open();
  // A template already present for this patient, as letter or sheet, is not added again. The check
  // covers the patient's own table only; rows going to a caller's target are not compared.
  if (rows == temp) {
    db::Query q(database, database->defaultTransaction());
    database->defaultTransaction()->startIfNeeded();
    q.setSQL(QStringLiteral("select count(*) from DOCUMENTI where CODICE_CLIENTE = :C and ID_ORIG = :ID and ICONA in (-1, -5)"));
    q.bind(QStringLiteral("C"), code);
    q.bind(QStringLiteral("ID"), templateId);
    if (q.scalar().toInt() > 0) return;
  }
  struct Template {
    QString description, kind, stampa, linked, testo;
    int guid = 0;
  };
  auto read = [this](int id, Template& t) {
    IBTransactionConfig->startIfNeeded();
    db::Query q(IBDatabaseConfig, IBTransactionConfig);
    q.setSQL(QStringLiteral("Select DESCRIZIONE,TIPO,STAMPA,GUID,COLLEGATI,TESTO from documenti where GUID = :id"));
    q.bind(QStringLiteral("id"), id);
    q.execute();
    if (!q.next()) return false;
    // The values follow the order of the struct's members and not that of the select, hence the
    // indexes 4, 5 and 3 at the end. TESTO is kept untrimmed.
    t = {q.value(0).asString().trimmed(), q.value(1).asString().trimmed(), q.value(2).asString().trimmed(),
         q.value(4).asString().trimmed(), q.value(5).asString(), q.value(3).asInteger()};
    return true;
  };
  auto alert = [&](const QString& description) {
    // No alert appears while LettereOpen is set, whatever the caller asked.
    if (!showAlert || LettereOpen) return;
    ui::AlertWindow* w = dxAlertWindowManager1->Show(
        QStringLiteral("Documenti"), QStringLiteral("Aggiunto nuovo documento da Emettere\n") + description, 5);
    if (w && w->ButtonCount() > 0) w->Button(0)->setToolTip(QStringLiteral("Apri Documenti"));
  };
  auto letter = [&](const Template& t, int patient, const QByteArray* rtf) {
    rows->append();
    setField(*rows, "DATA", QDate::currentDate());
    setField(*rows, "CODICE_CLIENTE", patient);
    setField(*rows, "ICONA", -1);
    setField(*rows, "TITOLO", t.description.left(60));
    setField(*rows, "TIPO", t.kind.left(20));
    setField(*rows, "NOTE", t.stampa.isEmpty() ? QStringLiteral("0") : t.stampa.left(60));
    setField(*rows, "ID_ORIG", t.guid);
    // Text given by the caller replaces the template's own; linked letters are passed null and so
    // use theirs.
    setField(*rows, "RTF", rtf ? QString::fromUtf8(*rtf) : t.testo);
    try {
      rows->post();
    } catch (...) {
      // The dataset may belong to the caller, so it must not be left with a pending row.
      if (rows->isEditing()) rows->cancel();
      throw;
    }
    alert(t.description);
  };
  // 2.
  Template t;
  if (!read(templateId, t)) return;
  // A STAMPA of "-1" marks an information sheet; any other value, empty included, makes a letter.
  if (t.stampa != QLatin1String("-1")) {
    // 3, 4, 6.
    letter(t, code, text);
    // 7.
    for (const QString& id : t.linked.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      Template other;
      // COLLEGATI is a list of ids separated by spaces. With "12 0 x 15" the templates 12 and 15
      // are tried, since "x" converts to 0. Links of a linked template are not followed, so two
      // templates naming each other cannot loop.
      if (id.toInt() != 0 && read(id.toInt(), other)) letter(other, code, nullptr);
    }
  } else {
    // 5. an information sheet: linked where it is, or a copy among the documents
    // A file sheet names its file beside the program.
    QString link = t.linked == QLatin1String("1") ? t.testo.trimmed() : PercorsoRisorsa(t.testo);
    // For a sheet COLLEGATI is a flag: "1" links the file where it is, anything else stores a
    // copy.
    if (t.linked != QLatin1String("1")) {
      int stored = 0;
      try {
        // Called with save off, it writes no row and changes link to the stored form, which goes
        // into the row appended below.
        stored = salvadocumento(link, false, 0);
      } catch (const std::exception& e) {
        logLine(QStringLiteral("Scheda %1 non salvata: %2").arg(link, QString::fromUtf8(e.what())));
      }
      if (stored < 1) throw lm::Error(QStringLiteral("Impossibile salvare il file"));
    }
    rows->append();
    setField(*rows, "DATA", QDate::currentDate());
    setField(*rows, "CODICE_CLIENTE", code);
    setField(*rows, "TIPO", QStringLiteral("Informazioni"));
    setField(*rows, "IDTIPO", QStringLiteral("0"));
    // On delete, ownsFile decides from this value and the start of the link whether the file goes
    // with the row.
    setField(*rows, "ICONA", -5);
    setField(*rows, "TITOLO", t.description.left(60));
    setField(*rows, "ID_ORIG", t.guid);
    setField(*rows, "LINK", link.left(128));
    try {
      rows->post();
    } catch (...) {
      if (rows->isEditing()) rows->cancel();
      // A file merely linked is left in place. Errors while removing the copy are swallowed so
      // that the failure of the post is the one rethrown.
      if (t.linked != QLatin1String("1")) {  // the copy has no row: it goes
        try {
          if (stored::IsStorePath(link)) DeleteStoreFile(link, false);
          else QFile::remove(settings::nativePath(Alias->AliasToPath(link)));
        } catch (...) {
        }
      }
      throw;
    }
    alert(t.description);
  }
}

// --- the template of a treatment

int TDMClt::TrovaDocumento(const QString& therapy, const QString& field) {
  // 1.
  if (Prezzario().isEmpty() && MemCurPrezz && MemCurPrezz->active()) SetPrezzario(FieldText(MemCurPrezz, "NOME"));
  // Returns the template id found, 0 when the treatment's row names none, and -1 when there is no
  // list, no row or an error.
  const QString list = Prezzario().trimmed();
  if (list.isEmpty()) return -1;
  // The column is one of ours; the table a checked name; the code a parameter.
  const QString column = folders::PriceListTable(field);
  if (column.isEmpty()) return -1;
  auto query = [&](db::Database* database, db::Transaction* tr, const QString& name, bool& found) -> int {
    found = false;
    const QString table = folders::PriceListTable(name);
    if (table.isEmpty() || !database || !database->connected()) return -1;
    tr->startIfNeeded();
    db::Query q(database, tr);
    q.setSQL(QStringLiteral("select %1 from %2 where progressivo = 0 and terapia = :T").arg(column, table));
    q.bind(QStringLiteral("T"), therapy);
    q.execute();
    // Kept apart from the value, because a row can exist and still hold 0 or null, which read as
    // 0.
    found = q.next();
    const int v = found ? q.value(0).asInteger() : -1;
    q.close();
    return v;
  };
  int result = -1;
  bool found = false;
  try {
    // 2.
    result = query(IBDatabaseConfig, IBTransactionConfig, list.startsWith(QLatin1Char('*')) ? QString() : list, found);
    // A row found in the first query settles the answer, even with 0; the sources are searched
    // only when there was none.
    if (!found) {
      // 3. the price-list sources
      result = -1;
      bool matched = false;
      int last = -1;
      if (MemDBCod && MemDBCod->active()) {
        for (MemDBCod->first(); !MemDBCod->eof(); MemDBCod->next()) {
          const QString name = FieldText(MemDBCod, "NOME").trimmed();
          if (name != list) continue;
          matched = true;
          bool f = false;
          // A leading star selects the external code database, where the table is named without
          // it: "*Base" is looked up as "Base".
          last = name.startsWith(QLatin1Char('*'))
                     ? query(IBDatabaseExtCod, IBTransactionExtCod, name.mid(1), f)
                     : query(IBDatabaseConfig, IBTransactionConfig, name, f);
          // Several sources may carry the same list name. The search stops at the first row with a
          // value other than 0: answers of 0 and then 12 give 12, while a single 0 gives 0.
          if (last != 0 && f) break;
        }
      }
      result = matched ? last : -1;
    }
  } catch (const std::exception& e) {
    // A failed lookup counts as no template, so the caller gets -1 and no exception.
    logLine(QStringLiteral("TrovaDocumento %1: %2").arg(therapy, QString::fromUtf8(e.what())));
    return -1;
  }
  // 4.
  if (field.compare(QLatin1String("ID_DOC2"), Qt::CaseInsensitive) != 0 && result != -1 && result != 0)
    AggiungiDocEmettere(result, true);
  // By now a real template has also been added to the letters to issue, except for ID_DOC2, which
  // is only looked up. That step lies outside the try above, so its errors reach the caller.
  return result;
}
