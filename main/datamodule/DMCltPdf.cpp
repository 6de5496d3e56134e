// PDF and picture export of the print target's report, the paths of stored
// document files (opened, deleted) and the automatic names of a patient's
// stored files.
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QUrl>

#include "letters/LetterVariables.h"
#include "Alias.h"
#include "CloudLink.h"
#include "DMClt.h"
#include "letters/DocumentsWindow.h"
#include "DMCltFields.h"
#include "DMCltFirma.h"
#include "DMCltReport.h"
#include "documents/StoredNames.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "IniFile.h"
#include "Json.h"
#include "PdfCommands.h"
#include "LogFile.h"
#include "Prompter.h"
#include "QuorDevice.h"
#include "Report.h"
#include "SqlDataSet.h"

namespace {

// Cuts after the last separator of either kind and keeps it, so a file name can be appended
// directly: "a\b/c.pdf" gives "a\b/", and fileNameOf gives "c.pdf". Without a separator the folder
// is empty and the whole text is the name.
QString folderOf(const QString& path) {
  const int cut = int(qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/'))));
  return cut < 0 ? QString() : path.left(cut + 1);
}
QString fileNameOf(const QString& path) { return path.mid(folderOf(path).size()); }

// "name.ext" -> "name_2.ext": a free name beside an existing file.
QString freeName(const QString& path) {
  if (!QFileInfo::exists(path)) return path;
  const QFileInfo fi(path);
  for (int i = 2;; ++i) {
    // Only the last extension is split off, so "12.A.pdf" becomes "12.A_2.pdf" and then
    // "12.A_3.pdf". The name is merely tested, not reserved, so the file should be written soon
    // after.
    const QString candidate = fi.dir().filePath(QStringLiteral("%1_%2.%3").arg(fi.completeBaseName()).arg(i).arg(fi.suffix()));
    if (!QFileInfo::exists(candidate)) return candidate;
  }
}

}  // namespace

QString TDMClt::DocumentsFolder() {
  // The settings file is read on each call, so a changed path applies at once. An empty or missing
  // entry means the Documenti folder beside the program.
  settings::IniFile ini(QDir(settings::programFolder()).filePath(QStringLiteral("config.ini")));
  const QString path = ini.ReadString(QStringLiteral("Documenti"), QStringLiteral("Path"), QString());
  return path.isEmpty() ? QDir(settings::programFolder()).filePath(QStringLiteral("Documenti")) : settings::nativePath(path);
}

bool TDMClt::FtpStoreMode() {
  try {
    // A failure to open IBFile is swallowed on purpose of the fallback below: IB_IMPIMG is asked
    // when IBFile gives no SAVETO. Only the value 3 means the FTP store.
    if (!IBFile->active() && IBFile->database() && IBFile->database()->connected()) IBFile->open();
  } catch (...) {
  }
  QString saveTo = FieldText(IBFile, "SAVETO");
  if (saveTo.isEmpty()) saveTo = FieldText(IB_IMPIMG, "SAVETO");
  return saveTo == QLatin1String("3");
}

// --- automatic names

QString TDMClt::NomeAutoSalvataggio(ds::DataSet* settingsRow, const QString& cognome, const QString& nome,
                                    const QString& badge, bool ftp) {
  if (settingsRow) {
    // Closing and reopening the row makes the name follow the settings as they are stored now, not
    // as they were when the row was first read.
    settingsRow->close();
    settingsRow->open();
  }
  if (IB_IMPIMG && !IB_IMPIMG->active() && IBDatabaseConfig->connected()) IB_IMPIMG->open();
  // The fallback works column by column: a settings row that fills only EXTERNAL_FOLDER still
  // takes its PATHDELIM from IB_IMPIMG.
  const auto pick = [&](const char* column) {
    const QString own = FieldText(settingsRow, column);
    return own.isEmpty() ? FieldText(IB_IMPIMG, column) : own;
  };
  TAutoNameInput in;
  in.pathDelim = pick("PATHDELIM");
  in.externalFolder = pick("EXTERNAL_FOLDER");
  auto* sql = qobject_cast<ds::SqlDataSet*>(settingsRow);
  in.databaseName = sql && sql->database() ? sql->database()->databaseName() : QString();
  in.uniqueDir = FieldText(IB_IMPIMG, "UNIQUE_DIR") == QLatin1String("1");
  // Either row can switch the subfolders off, whereas UNIQUE_DIR above is read from IB_IMPIMG
  // alone.
  in.noSubDir = FieldText(IB_IMPIMG, "NO_SOTTODIR") == QLatin1String("1") ||
                FieldText(settingsRow, "NO_SOTTODIR") == QLatin1String("1");
  in.ftp = ftp;
  in.cognome = cognome;
  in.nome = nome;
  in.badge = badge;
  // A new random number goes in on each call, so two calls for the same patient can give different
  // names; the retry loop of ReportToPdf depends on this.
  return AutoSaveName(in, qint32(QRandomGenerator::global()->generate()));
}

QString TDMClt::NomeAutoSalvataggio(bool ftp) {
  return NomeAutoSalvataggio(IBFile, FieldText(IBAn, "COGNOME"), FieldText(IBAn, "NOME"), FieldText(IBAn, "BADGE"), ftp);
}

QString TDMClt::PercorsoAutosalvataggio() {
  // Takes the folder part of an automatic name, with its closing separator, so callers append
  // "doc/" directly. In FTP mode the folder is returned in alias form and not as a local path.
  const QString folder = folderOf(NomeAutoSalvataggio(false));
  if (!FtpStoreMode()) return folder;
  QString stored = Alias->PathToAlias(folder);
  // A leading minus is the mark by which ApriFilePdf and DeleteFilePdf recognise a name in the FTP
  // store, so the plus of the alias form is exchanged for it.
  if (stored.startsWith(QLatin1Char('+'))) stored[0] = QLatin1Char('-');
  return stored;
}

// --- PDF of the print target

QString TDMClt::ReportToPdf(bool savetodoc) {
  // 1.
  if (printDocBozza) throw lm::Error(QStringLiteral("Operazione non permessa in modalità Bozza di stampa"));
  if (!frxReport) return {};
  rpt::Report& report = *frxReport;
  // 2. the FTP image store: connected now, the PDF made in its cache and sent after the row
  const bool ftpMode = FtpStoreMode();
  net::FtpClient* ftp = nullptr;
  if (ftpMode) ftp = &ConnectedFtpStore();
  // 3. the file's name; a name in use is never written over
  QString path, storeName;
  // The empty path lets the first round in; further rounds run only while the name found is
  // already in use, up to 100 attempts.
  for (int attempt = 0; attempt < 100 && (path.isEmpty() || QFileInfo::exists(path)); ++attempt) {
    const QString automatic = NomeAutoSalvataggio(ftpMode);
    // An invoice is named after its date, number and APICE; other prints take the base name of the
    // automatic name with a pdf extension. An invoice print without a row in IBContabFat also
    // falls back to the automatic name.
    const QString name = tipoStampe == QLatin1String("Fatturazione") && IBContabFat->active() && !IBContabFat->isEmpty()
                             ? InvoicePdfName(IBContabFat->fieldByName(QStringLiteral("DATA")).asDate(),
                                              IBContabFat->fieldByName(QStringLiteral("NUMERO")).asString().trimmed().toLongLong(),
                                              FieldText(IBContabFat, "APICE"))
                             : QFileInfo(fileNameOf(automatic)).completeBaseName() + QStringLiteral(".pdf");
    path = settings::nativePath(folderOf(automatic) + QStringLiteral("doc") + QLatin1Char('/') + name);
    if (tipoStampe == QLatin1String("Fatturazione")) path = freeName(path);  // a reprint keeps the earlier copy
    if (ftpMode && savetodoc) {
      // 4. the store's name; the PDF is written into the cache under the same file name
      storeName = stored::FtpForm(stored::StoredFormOf(*Alias, path));
      // This drops the patient's folder from path, so storeName has to be worked out before it.
      // The loop condition then tests the cache file, and a name already used in the cache leads
      // to another attempt.
      path = FtpCacheFolder() + QFileInfo(path).fileName();
    }
  }
  // Reached with an existing file only when the attempts ran out; stopping here keeps the export
  // from writing over it.
  if (QFileInfo::exists(path)) throw lm::Error(QStringLiteral("Nessun nome libero per il pdf in %1").arg(folderOf(path)));
  // 5. a report that cannot be prepared leaves nothing behind
  if (!QDir().mkpath(QFileInfo(path).absolutePath()))
    throw lm::Error(QStringLiteral("Impossibile creare la cartella %1").arg(QFileInfo(path).absolutePath()));
  ExportReportPdf(*this, report, path);
  // 6. signing; a PDF that could not be signed stays unsigned and says so
  bool signedPdf = false;
  // The tablet takes precedence: the client signature is tried only when printTablet is off.
  if (printTablet) {
    const QString reason = tipoStampe == QLatin1String("Anamnesi") ? QStringLiteral("Firma Anamnesi")
                           : tipoStampe == QLatin1String("Lettere") && IBDoc->active()
                               ? QStringLiteral("Firma ") + FieldText(IBDoc, "TITOLO")
                               : QStringLiteral("Firma paziente");
    // Source and target are the same path, so the signed PDF replaces the unsigned one.
    signedPdf = doFirmapdf(*this, path, path, FieldText(IBAn, "ALL_COG"), reason);
    if (!signedPdf) ui::showMessage(QStringLiteral("Il pdf non è firmato."));
  } else if (GeneraClientFirma == 1) {
    try {
      // An error while signing is shown and the export goes on with signedPdf still false.
      signedPdf = dofirmafile(Alias->PathToAlias(path), tipoStampe);
    } catch (const std::exception& e) {
      ui::showMessage(QString::fromUtf8(e.what()));
    }
    if (!signedPdf) ui::showMessage(QStringLiteral("Il pdf non è firmato."));
  }
  QVariant hash;
  // The hash is taken after signing, because signing changes the file, and before the upload,
  // which may remove the cache copy. An unsigned PDF gets no hash, and its row keeps SIGNED and
  // HASH untouched.
  if (signedPdf) FileHashSha256(path, hash);
  // 7, 8.
  QString result;
  if (savetodoc) {
    IBDoc->edit();
    // The row links to the store name in FTP mode and to the alias form of the local path
    // otherwise, so either kind can be resolved again by ApriFilePdf.
    IBDoc->fieldByName(QStringLiteral("LINK")).setAsString(storeName.isEmpty() ? Alias->PathToAlias(path) : storeName);
    IBDoc->fieldByName(QStringLiteral("GUID_DOC")).setAsString(QFileInfo(path).fileName());
    if (signedPdf) {
      IBDoc->fieldByName(QStringLiteral("SIGNED")).setAsString(QStringLiteral("1"));
      IBDoc->fieldByName(QStringLiteral("HASH")).setValue(hash);
    }
    try {
      IBDoc->post();
    } catch (...) {
      IBDoc->cancel();
      QFile::remove(path);  // no file without its row
      throw;
    }
    result = path;
    if (!storeName.isEmpty()) {
      // Sent in the background; the cache copy goes once the server shows it whole.
      try {
        // Sending comes after the post, so a failed transfer loses neither the row nor the file;
        // the user is told where the PDF remains and the method still returns its path.
        PutFileOnFtpStore(storeName, path, ftp, false, true, true);
      } catch (const std::exception& e) {
        WriteLogLine(QStringLiteral("Pdf %1 non inviato all'archivio FTP: %2").arg(path, QString::fromUtf8(e.what())),
                     QStringLiteral("messaggi"));
        ui::error(QStringLiteral("Il pdf non è stato inviato all'archivio FTP e resta in %1").arg(path));
      }
    }
  } else {
    // The library keeps the signed copy in its archive: the local PDF and its signature go.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".p7s"));
  }
  // 9.
  if (IsAreaWeb && savetodoc && !(GeneraClientFirma == 1 && QuorDevice().UseWacom))
    CloudLink().AggiornaDoc(*IBDoc, 0, path, FieldInt(IBDoc, "ICONA") == -4);
  // The result is empty when savetodoc is false, since the file has been removed by then.
  return result;
}

// --- pictures for the tablet

void TDMClt::ImpostaVariabiliPaziente(rpt::Report& report, ds::DataSet* dsAn, const QString& opCode) {
  static const char* const fields[] = {"Cognome", "Nome",     "Data_di_nascita", "Nato_a", "Indirizzo",
                                       "Citta",   "CAP",      "Provincia",       "Telefono", "Sesso",
                                       "Telcell", "Telufficio", "CF"};
  // A column the dataset lacks is skipped, so its variable in the report keeps whatever value it
  // had.
  for (const char* f : fields) {
    ds::Field* field = dsAn && dsAn->active() ? dsAn->findField(QString::fromLatin1(f)) : nullptr;
    if (!field) continue;
    SetLetterVariable(report, QString::fromLatin1(f), field->asString());
  }
  if (opCode.isEmpty()) return;
  // The inner quotes are part of the variable's name and must be the same in both calls. The
  // variable is added even if the operator is not found, and only its value is then left unset.
  report.AddVariable(QStringLiteral("\"Dottore\""));
  if (!IBDSOperatori->active()) IBDSOperatori->open();
  if (IBDSOperatori->locate(QStringLiteral("SIGLA"), opCode))
    report.SetVariable(QStringLiteral("\"Dottore\""),
                       rpt::Report::QuotedString(IBDSOperatori->fieldByName(QStringLiteral("NOME_COMPLETO")).asString()));
}

json::Object TDMClt::doEsportajpg(const QString& strdocName, bool dofileexport, bool dofirma, const QString& titolo,
                                  rpt::Report* frxRep, ds::DataSet* dsAn, ds::DataSet* dsDoc) {
  // Builds one JSON entry with the title, the signing wish and a list of files. With dofileexport
  // that list holds a stored file or a web address; otherwise it holds the report's pages as JPEG
  // files. With neither a file nor a report the list is empty.
  json::Object result = json::Object::New();
  json::Array files = json::Array::New();
  if (dofileexport) {
    result.set(QStringLiteral("documento"), titolo);
    result.set(QStringLiteral("firma"), false);
    json::Object entry = json::Object::New();
    if (strdocName.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
      entry.set(QStringLiteral("f"), strdocName);
    } else {
      QString path;
      // The path is only resolved, not opened: the false argument keeps ApriFilePdf from starting
      // a viewer.
      ApriFilePdf(strdocName, false, path);
      entry.set(QStringLiteral("f"), path);
      entry.set(QStringLiteral("firma"), dofirma);
    }
    files.append(entry);
  } else if (frxRep) {
    QString base;
    {
      // The temporary file serves only to obtain an unused name. It is removed again and the .tmp
      // ending is cut, so ExportJpeg gets a bare base such as lmjpgAb12Cd for its pages.
      QTemporaryFile t(QDir::temp().filePath(QStringLiteral("lmjpgXXXXXX.tmp")));
      if (t.open()) base = t.fileName();
    }
    QFile::remove(base);
    base = QFileInfo(base).dir().filePath(QFileInfo(base).completeBaseName());
    // The shared report is filled by its owner window in answer to the message. Another report has
    // no such window, so its patient variables and the text of Rich2 are set here. Both must
    // happen before PrepareReport.
    if (frxRep == frxReport) {
      SendReportOwner(MsgPrimaDiStampa, 0, 0);
    } else {
      ImpostaVariabiliPaziente(*frxRep, dsAn, FieldText(IBIMP_CLIN, "OP_PRINC"));
      if (dsDoc && dsDoc->active() && frxRep->FindObject(QStringLiteral("Rich2")))
        if (ds::Field* rtf = dsDoc->findField(QStringLiteral("RTF"))) frxRep->FindObject(QStringLiteral("Rich2"))->data = rtf->asBytes();
    }
    PublishReportDataSets(*frxRep);
    if (!frxRep->PrepareReport()) throw lm::Error(frxRep->ErrorText());
    // A rendered document takes its title from strdocName, not titolo; ReportToJpg passes the same
    // text for both.
    result.set(QStringLiteral("documento"), strdocName);
    result.set(QStringLiteral("firma"), dofirma);
    const QStringList pages = frxRep->ExportJpeg(base);
    if (pages.isEmpty()) throw lm::Error(frxRep->ErrorText());
    // The list is created on first use and then grows over several calls, so it holds the page
    // files of earlier exports as well.
    if (!listOpenJpeg) listOpenJpeg = std::make_unique<QStringList>();
    for (const QString& page : pages) {
      json::Object entry = json::Object::New();
      entry.set(QStringLiteral("f"), page);
      files.append(entry);
      listOpenJpeg->append(page);
    }
  }
  result.set(QStringLiteral("file"), files);
  return result;
}

bool TDMClt::ReportToJpg(QString& text) {
  // Set before the first exit, so the caller holds a valid empty JSON array even when the method
  // returns false.
  text = QStringLiteral("[]");
  IDocumentsWindow* docs = OpenDocumentsWindow();
  if (!docs) return false;
  // 2. the signing wish of rendered documents
  bool firma = false;
  if (IBModulDig->database() && IBModulDig->database()->connected()) {
    // FirmaDoc is read from the JSON in STRUCT_1. An empty table, unreadable JSON or a missing key
    // all leave the wish at false.
    if (!IBModulDig->active()) IBModulDig->open();
    if (!IBModulDig->isEmpty())
      firma = QJsonDocument::fromJson(IBModulDig->fieldByName(QStringLiteral("STRUCT_1")).asBytes())
                  .object()
                  .value(QStringLiteral("FirmaDoc"))
                  .toBool();
  }
  // 3.
  if (frxReport && SendReportOwner(MsgPrimaDiStampa, 0, 0) == -1) return false;
  json::Array list = json::Array::New();
  // Page 2 exports the current stored document, page 1 each document still to issue, and page 3
  // the one named by the window. Any other page yields an empty list and still returns true.
  switch (docs->CurrentPage()) {
    case 2:
      if (IBDoc->active() && !IBDoc->isEmpty())
        list.append(doEsportajpg(FieldText(IBDoc, "LINK"), true, false, FieldText(IBDoc, "TITOLO"), nullptr, nullptr, nullptr));
      break;
    case 1: {
      if (!IBDocTemp->active() || IBDocTemp->isEmpty()) throw lm::Error(QStringLiteral("Non ci sono documento da mettere online"));
      // The loop moves IBDocTemp itself and not a copy, because the window fills the report from
      // the current row.
      for (IBDocTemp->first(); !IBDocTemp->eof(); IBDocTemp->next()) {
        const QString titolo = FieldText(IBDocTemp, "TITOLO");
        // A row with ICONA -5 is sent as its stored file, without rendering, signing wish or
        // iddoc.
        if (FieldInt(IBDocTemp, "ICONA") == -5) {
          list.append(doEsportajpg(FieldText(IBDocTemp, "LINK"), true, false, titolo, nullptr, nullptr, nullptr));
          continue;
        }
        // the window loads the current to-issue document into its report on MsgPrimaDiStampa
        json::Object o = doEsportajpg(titolo, false, firma, titolo, frxReport, IBAn, IBDocTemp);
        // The row's id travels with the rendered document, tying the entry to its row in
        // IBDocTemp.
        o.set(QStringLiteral("iddoc"), FieldInt(IBDocTemp, "IDDOC"));
        list.append(o);
      }
      break;
    }
    case 3: {
      const QString name = docs->TitoloDocumento();
      json::Object o = doEsportajpg(name, false, firma, name, frxReport, IBAn, nullptr);
      // Only a document with a row in IBDocServer carries guid and tipo; otherwise the two keys
      // are absent.
      if (IBDocServer->active() && !IBDocServer->isEmpty()) {
        o.set(QStringLiteral("guid"), FieldInt(IBDocServer, "GUID"));
        o.set(QStringLiteral("tipo"), FieldText(IBDocServer, "TIPO"));
      }
      list.append(o);
      break;
    }
    default: break;
  }
  text = json::write(list);
  return true;
}

// --- stored document files

namespace {

// The real path of a stored document name (not FTP). found tells whether a bare
// name was found in the documents folder.
QString storedPath(TDMClt& dm, const QString& name, bool& aliased) {
  // A name counts as aliased when it carries a location: "immagini" in it, a leading backslash or
  // plus, a colon, or an absolute path. It then goes through AliasToPath. A bare "lettera.pdf" is
  // placed in the documents folder, and only for such names does ApriFilePdf try a second place.
  aliased = name.contains(QLatin1String("immagini"), Qt::CaseInsensitive) || name.startsWith(QLatin1Char(':')) ||
            name.startsWith(QLatin1Char('\\')) || name.startsWith(QLatin1Char('+')) || name.contains(QLatin1Char(':')) ||
            QDir::isAbsolutePath(settings::nativePath(name));
  if (aliased) return settings::nativePath(dm.Alias->AliasToPath(name));
  return QDir(dm.DocumentsFolder()).filePath(settings::nativePath(name));
}

}  // namespace

bool TDMClt::ApriFilePdf(const QString& filename, bool doShellExecute, QString& path) {
  path.clear();
  // An empty file name stands for the LINK of the current IBDoc row. For a name outside the FTP
  // store, true means that a path was worked out, not that the file exists.
  const QString name = filename.isEmpty() ? FieldText(IBDoc, "LINK") : filename;
  if (name.isEmpty()) return false;
  if (!IBImmagini->database() || !IBImmagini->database()->connected()) MakeFirstFileCurrent();
  if (name.startsWith(QLatin1Char('-'))) {
    // A file of the FTP store: its local copy in the cache, fetched now.
    try {
      path = RecuperaFileImgDoc(name, nullptr);
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
      return false;
    }
    if (path.isEmpty()) {
      ui::showMessage(QStringLiteral("File non trovato ") + name);
      return false;
    }
    if (doShellExecute) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return true;
  }
  bool aliased = false;
  try {
    path = storedPath(*this, name, aliased);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
  if (!aliased && !QFileInfo::exists(path)) {
    // A bare name missing from the documents folder: the patient's own folder, under "doc".
    try {
      // If this throws, path keeps the documents-folder form worked out above, since the
      // assignment has not happened yet.
      path = settings::nativePath(PercorsoAutosalvataggio() + QStringLiteral("doc/") + name);
    } catch (...) {
    }
  }
  if (doShellExecute) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  return true;
}

bool TDMClt::DeleteFilePdf(const QString& file, bool) {
  try {
    const QString name = file.isEmpty() ? FieldText(IBDoc, "LINK") : file;
    if (name.isEmpty()) return false;
    if (name.startsWith(QLatin1Char('-'))) {
      // A name in the FTP store is left to DeleteStoreFile; the local steps below, with their
      // signature file and folder clean-up, do not apply to it.
      DeleteStoreFile(name, false);
      return true;
    }
    bool aliased = false;
    const QString path = storedPath(*this, name, aliased);
    QFile::remove(path);
    // the signature file goes with it, whatever the row says
    if (QFileInfo::exists(path + QStringLiteral(".p7s"))) QFile::remove(path + QStringLiteral(".p7s"));
    QDir folder = QFileInfo(path).dir();
    const bool inDoc = folder.dirName().compare(QLatin1String("doc"), Qt::CaseInsensitive) == 0;
    const QString folderPath = folder.absolutePath();
    // Folders left empty go too. After deleting "p12/doc/a.pdf" the empty doc is removed, and then
    // p12 if nothing else is in it. The level above is touched only when the folder was called doc
    // and its removal succeeded.
    if (QDir(folderPath).isEmpty() && QDir().rmdir(folderPath) && inDoc) {
      const QString above = QFileInfo(folderPath).absolutePath();
      if (QDir(above).isEmpty()) QDir().rmdir(above);
    }
    // Success is judged by the file being gone, so one that was already missing counts as deleted.
    return !QFileInfo::exists(path);
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Eliminazione del documento %1 non riuscita: %2").arg(file, QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
    return false;
  }
}
