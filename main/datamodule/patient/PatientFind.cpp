// Patients across the listed data files: by personal code (BADGE), by fiscal code,
// the same patient in the other files, folders by tag; the texts the appointment
// book asks for; the quick list's commands and the recent-patients dialog; the
// export to the cephalometric program. Every typed or received code is a bound
// parameter: an apostrophe, "%" or "_" is searched as given.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QWidget>

#include "DMCltFields.h"
#include "DMDialogs.h"
#include "dbNameUtils.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "Json.h"
#include "LmError.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "PatientContext.h"
#include "PatientFindRules.h"
#include "PatientSession.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RecOp.h"
#include "SqlDataSet.h"
#include "ThreadGdb.h"
#include "UserRegistry.h"
#include "Window.h"

namespace {

// ActionAnLastPazExecute reads the Visible value under this key to choose between toggling the
// quick window and opening the dialog.
const QString kMenuVeloceKey = QStringLiteral("\\software\\quor software\\lumetra\\MenuVeloce");
// Read by both the export and FindCommandsUpdate, so the command shows only when the export would
// find a folder under the same key.
const QString kCephalometryKey = QStringLiteral("\\software\\genetica\\Sibilla");

QString text(const db::Query& q, const char* column) { return q.value(QString::fromLatin1(column)).asString(); }

// A wait cursor for the scope.
struct WaitCursor {
  // Qt keeps override cursors on a stack, so each one set needs one restore. The destructor does
  // it on early returns and exceptions too.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Runs visit on each listed file in index order, inside a short transaction, until one visit
// returns true. Returns that file's index, or -1 when no visit did. Visits that must see every
// file return false throughout. An exception from one file ends the whole scan and reaches the
// caller.
int TPatientSession::ScanDataFiles(const FileVisit& visit, int skip) {
  TPatientContext& ctx = Context();
  for (int i = 0; i < ctx.DataFileCount(); ++i) {
    db::Database* d = ctx.DataFile(i);
    if (i == skip || !d) continue;
    // Remembered so that only files opened by this scan are closed by it. A file already in use,
    // such as the current patient's, stays connected.
    const bool wasConnected = d->connected();
    bool keepOpen = false, hit = false;
    try {
      if (!wasConnected) d->open();
      // The transaction lives inside the try block, so it is destroyed before either close below
      // disconnects the file.
      db::Transaction tr(d);
      // In Firebird terms: the transaction sees the latest committed row versions, does not wait
      // on other workstations' locks, and cannot write. A visit that has to change data cannot use
      // this transaction.
      tr.setParams({QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait"),
                    QStringLiteral("read")});
      tr.setDefaultAction(db::TxAction::Commit);
      tr.start();
      hit = visit(i, *d, tr, keepOpen);
      tr.commit();
    } catch (...) {
      // A second failure while closing is swallowed, so the rethrow below still carries the error
      // that stopped the scan.
      if (!wasConnected && d->connected()) try {
          d->close();
        } catch (...) {
        }
      throw;
    }
    // A visit sets keepOpen when its file is about to become the current one. Otherwise even the
    // file with the hit is closed before its index is returned.
    if (!wasConnected && !keepOpen) d->close();
    if (hit) return i;
  }
  return -1;
}

// Refuses only when all four restrictions are set together. An operator who lacks just one of them
// may still search.
bool TPatientSession::SearchRefused() const {
  const TOpStateSet& s = Context().RecOpState().State;
  return s.contains(TOpState::noClin) && s.contains(TOpState::noCont) && s.contains(TOpState::noOrto) &&
         s.contains(TOpState::noPerio);
}

namespace {

// The registry of one row of a data file, read-only, while its file is open.
void showRegistryReadOnly(db::Database& file, db::Transaction& tr, int code) {
  // The dataset borrows the caller's transaction and is destroyed on return, so the dialog must
  // not keep a reference to it.
  ds::SqlDataSet row(&file, &tr);
  row.setSelectSQL(QStringLiteral("select * from anagrafica where codice_cliente = :CODICE_CLIENTE"));
  row.setParam(QStringLiteral("CODICE_CLIENTE"), code);
  row.open();
  DMDialogs().AnagrafReadOnly(row);
}

}  // namespace

// Three uses in one: with aldati the contact text is written and load is ignored; without it, load
// opens the patient; with neither, the registry card is shown read-only. Where a scan is made, the
// result tells whether some file holds the code.
bool TPatientSession::CaricaPazientePerCodice(const QString& badge, bool load, QString* aldati) {
  TPatientContext& ctx = Context();
  if (!ctx.IsOpLoggedIn() || SearchRefused()) return false;
  // When only the card is wanted and the code belongs to the open patient, it is read directly
  // from the current file, without scanning the others.
  if (CurId() > 0 && !load && !aldati && ctx.IBAn().active() && FieldText(&ctx.IBAn(), "BADGE") == badge) {
    if (db::Database* d = ctx.DataFile(CurIdFile())) {
      db::Transaction tr(d);
      tr.setDefaultAction(db::TxAction::Commit);
      tr.start();
      showRegistryReadOnly(*d, tr, CurId());
    }
    return false;
  }
  int found = -1;
  bool result = false;
  // The first file with a matching row wins, because the visit then returns true. The patient is
  // not loaded in here: only his code is kept, and the load waits until the scan's transaction has
  // ended.
  const int file = ScanDataFiles([&](int, db::Database& d, db::Transaction& tr, bool& keepOpen) {
    db::Query q(&d, &tr);
    q.setSQL(QStringLiteral("select COGNOME,NOME,TELCELL,EMAIL,SMS,CODICE_CLIENTE from anagrafica where BADGE = :BADGE"));
    q.bind(QStringLiteral("BADGE"), badge);
    q.execute();
    if (!q.next()) return false;
    result = true;
    if (aldati) {
      *aldati = PatientContactText(text(q, "COGNOME"), text(q, "NOME"), text(q, "TELCELL"), text(q, "EMAIL"),
                                   text(q, "SMS"));
    } else if (load) {
      found = q.value(QStringLiteral("CODICE_CLIENTE")).asInteger();
      keepOpen = true;  // it becomes the current file
    } else {
      const int code = q.value(QStringLiteral("CODICE_CLIENTE")).asInteger();
      // The search cursor is finished before the card's own dataset opens on the same transaction.
      q.close();
      showRegistryReadOnly(d, tr, code);
    }
    return true;
  });
  if (found != -1 && file >= 0) {
    ctx.SetCurIdFile(file);
    // The file change may not take effect. A patient code means something only in the file it was
    // read from, so without this check another person with the same number could be opened.
    if (CurIdFile() == file) CaricaPaziente(found);
  }
  return result;
}

// Differs from the search by personal code in two ways: a missing login is reported to the user,
// and without aldati or load it only tells whether the fiscal code exists, showing nothing.
bool TPatientSession::CercaPazientePerCodiceFiscale(const QString& cf, bool load, QString* aldati) {
  TPatientContext& ctx = Context();
  if (!ctx.IsOpLoggedIn()) {
    ui::warning(QStringLiteral("Effettura il login per effettuare l'operazione"));
    return false;
  }
  if (SearchRefused()) return false;
  // The open patient already matches, so the answer is immediate. Nothing is reloaded, even when
  // load is set.
  if (CurId() > 0 && ctx.IBAn().active() && FieldText(&ctx.IBAn(), "CF") == cf) {
    if (aldati)
      *aldati = PatientCodeText(FieldText(&ctx.IBAn(), "COGNOME"), FieldText(&ctx.IBAn(), "NOME"), FieldText(&ctx.IBAn(), "BADGE"));
    return true;
  }
  int found = -1;
  bool result = false;
  const int file = ScanDataFiles([&](int, db::Database& d, db::Transaction& tr, bool& keepOpen) {
    db::Query q(&d, &tr);
    q.setSQL(QStringLiteral("select COGNOME,NOME,BADGE,CODICE_CLIENTE from anagrafica where CF = :CF"));
    q.bind(QStringLiteral("CF"), cf);
    q.execute();
    if (!q.next()) return false;
    result = true;
    // With aldati, found stays -1, so the load after the scan is skipped whatever load says.
    if (aldati) {
      *aldati = PatientCodeText(text(q, "COGNOME"), text(q, "NOME"), text(q, "BADGE"));
    } else {
      found = q.value(QStringLiteral("CODICE_CLIENTE")).asInteger();
      // A mere check leaves the file as it was; only a load needs it connected afterwards.
      keepOpen = load;
    }
    return true;
  });
  if (found != -1 && load && file >= 0) {
    ctx.SetCurIdFile(file);
    if (CurIdFile() == file) CaricaPaziente(found);
  }
  return result;
}

// A t other than 0 asks for the e-mail, 0 for the phone text. The result stays empty when no file
// has the code.
QString TPatientSession::CercaPazienteTelefoni(const QString& badge, int t) {
  QString result;
  ScanDataFiles([&](int, db::Database& d, db::Transaction& tr, bool&) {
    db::Query q(&d, &tr);
    q.setSQL(QStringLiteral("select TELEFONO,TELUFFICIO,TELCELL,EMAIL,BADGE from anagrafica where badge = :BADGE"));
    q.bind(QStringLiteral("BADGE"), badge);
    q.execute();
    if (!q.next()) return false;
    // A collation that ignores case may return another code: only the same one counts.
    if (text(q, "BADGE") == badge)
      result = t != 0 ? text(q, "EMAIL") : PatientPhoneText(text(q, "TELEFONO"), text(q, "TELUFFICIO"), text(q, "TELCELL"));
    return true;
  });
  return result;
}

// Collects the birthdays of all files into one JSON array, grouped by file and then by day.
// Without any birthday the array is empty, but still valid JSON.
QString TPatientSession::CercaPazienteCompleanni(const QDate& today) {
  json::Array list = json::Array::New();
  ScanDataFiles([&](int, db::Database& d, db::Transaction& tr, bool&) {
    db::Query q(&d, &tr);
    q.setSQL(QStringLiteral(
        "select cognome, nome, data_di_nascita,telcell,badge,EXTRACT(YEAR FROM data_di_nascita) as anno\n"
        "from anagrafica where EXTRACT (DAY FROM data_di_nascita) = :d and EXTRACT(MONTH FROM data_di_nascita)= :m"));
    // One query serves all the days. Only its two parameters change, and the cursor is closed at
    // the end of each round before they are bound again.
    for (const QDate& day : BirthdayDays(today)) {
      q.bind(QStringLiteral("d"), day.day());
      q.bind(QStringLiteral("m"), day.month());
      q.execute();
      // Columns by position: cognome, nome, data_di_nascita, telcell, badge, anno.
      while (q.next()) {
        json::Object o = json::Object::New();
        o.set(QStringLiteral("cognome"), q.value(0).asString());
        o.set(QStringLiteral("nome"), q.value(1).asString());
        o.set(QStringLiteral("data_di_nascita"), DelphiDate(q.value(2).asDate()));
        // The age reached on that birthday, counted with the year of the day listed and not of
        // today: born in 1990, a birthday on 2 January 2025 gives 35 even if today is still in
        // December 2024.
        o.set(QStringLiteral("anni"), day.year() - q.value(5).asInteger());
        o.set(QStringLiteral("badge"), q.value(4).asString());
        o.set(QStringLiteral("cell"), q.value(3).asString());
        list.append(o);
      }
      q.close();
    }
    // Never a hit, so the scan goes on through every file.
    return false;
  });
  return json::writeIndented(list);
}

void TPatientSession::ActionSearchBadgeExecute() {
  QString code;
  if (!ui::inputQuery(LoadLocalizedString(45039), LoadLocalizedString(45040), code) || code.isEmpty()) return;
  Context().CaricaPazientePerCodice(code, true, nullptr);
}

// Looks for the code in the other files on a separate thread, so the caller does not wait. With
// fewer than two files there is no other file to search.
void TPatientSession::StartBadgeSearch(const QString& badge) {
  TPatientContext& ctx = Context();
  if (ctx.DataFileCount() < 2) return;
  auto* t = new TRicercaBadgeThread;
  t->badge = badge;
  t->excludefile = CurIdFile();
  // One connection per listed file, the current one included, so that positions match file indexes
  // and excludefile points at the right entry. All fields must be filled before Start.
  for (int i = 0; i < ctx.DataFileCount(); ++i) t->listdatabase.push_back(ConnectionOf(*ctx.DataFile(i)));
  t->Start();
}

// Returns the zero-based indexes of the files, other than the current one, that have at least one
// patient with this code.
QList<int> TPatientSession::FilesHoldingBadge(const QString& badge) {
  QList<int> files;
  ScanDataFiles(
      [&](int i, db::Database& d, db::Transaction& tr, bool&) {
        db::Query q(&d, &tr);
        q.setSQL(QStringLiteral("select count(codice_cliente) from anagrafica where badge = :BADGE"));
        q.bind(QStringLiteral("BADGE"), badge);
        if (q.scalar().toInt() > 0) files << i;
        return false;
      },
      CurIdFile());
  return files;
}

// Gives the patient's number within one given file, or -1 when the index is out of range or no row
// matches.
int TPatientSession::PatientCodeByBadge(int file, const QString& badge) {
  TPatientContext& ctx = Context();
  db::Database* d = ctx.DataFile(file);
  if (!d) return -1;  // out of range
  if (!d->connected()) d->open();  // left open: the file becomes current
  db::Transaction tr(d);
  tr.setDefaultAction(db::TxAction::Commit);
  tr.start();
  db::Query q(d, &tr);
  q.setSQL(QStringLiteral("select codice_cliente from anagrafica where badge = :BADGE"));
  q.bind(QStringLiteral("BADGE"), badge);
  q.execute();
  const int code = q.next() ? q.value(0).asInteger() : -1;
  q.close();
  tr.commit();
  return code;
}

// Returns one row per matching folder, so a patient with two tagged folders appears twice. An
// empty tag gives an empty list before any file is opened.
QList<TPatientSession::TFolderTagRow> TPatientSession::SearchFolderTags(const QList<int>& files, const QString& tag) {
  QList<TFolderTagRow> rows;
  if (tag.isEmpty()) return rows;
  ScanDataFiles([&](int i, db::Database& d, db::Transaction& tr, bool&) {
    // The index from the scan is compared with the caller's zero-based list; false only moves on
    // to the next file.
    if (!files.contains(i)) return false;
    db::Query q(&d, &tr);
    q.setSQL(QStringLiteral(
        "SELECT CARTELLE.DATA_APERTURA, CARTELLE.TAG, CARTELLE.TIPO,\n"
        "ANAGRAFICA.COGNOME,ANAGRAFICA.NOME,ANAGRAFICA.SESSO,ANAGRAFICA.ETA,ANAGRAFICA.CF,ANAGRAFICA.codice_cliente\n"
        "FROM  CARTELLE, ANAGRAFICA   WHERE  CARTELLE.CODICE_CLIENTE=ANAGRAFICA.CODICE_CLIENTE\n"
        "and  UPPER(CARTELLE.TAG) containing :TAG"));
    // Both sides are in upper case and CONTAINING matches anywhere in the tag, so "imp" finds
    // "Post-Impianto".
    q.bind(QStringLiteral("TAG"), tag.toUpper());
    q.execute();
    while (q.next()) {
      TFolderTagRow r;
      r.code = q.value(QStringLiteral("CODICE_CLIENTE")).asInteger();
      // Stored counting from one: index 0 becomes file 1. Subtract one before using it as a data
      // file index.
      r.file = i + 1;
      r.tag = text(q, "TAG");
      r.eta = text(q, "ETA");
      r.sesso = text(q, "SESSO");
      r.cf = text(q, "CF");
      r.paziente = text(q, "COGNOME") + QLatin1Char(' ') + text(q, "NOME");
      r.tipo = text(q, "TIPO");
      r.apertura = q.value(QStringLiteral("DATA_APERTURA")).asDate();
      rows << r;
    }
    return false;
  });
  return rows;
}

// --- commands

namespace {

// The chosen patient of another file becomes the current one. Nothing chosen
// (-1): nothing is closed and nothing loaded.
void openChosen(TPatientContext& ctx, int file, int code, bool closeFirst) {
  if (file < 0 || code == -1) return;
  WaitCursor wait;
  // The open patient is closed while his own file is still current, before the switch below.
  if (closeFirst) ctx.Patient().ActionChiudiAnExecute();
  ctx.SetCurIdFile(file);
  // If the switch did not happen, the code belongs to a file that is not current, and nothing may
  // be loaded.
  if (ctx.Patient().CurIdFile() != file) return;
  // The chart window shows files counted from one, so index 0 is sent as 1. The method is found by
  // its name at run time: renaming it there would still compile but the call would no longer
  // arrive.
  if (QWidget* chart = DocumentWindowOf(TDocumentWindowKind::ClinicalChart))
    QMetaObject::invokeMethod(chart, "SetFileNumber", Q_ARG(int, file + 1));
  ctx.Patient().CaricaPaziente(code);
}

}  // namespace

void TPatientSession::ActionCercaFraFileExecute() {
  TPatientContext& ctx = Context();
  auto dlg = DMDialogs().SearchFromFile();
  if (!dlg->Execute()) return;
  openChosen(ctx, dlg->IDFile(), dlg->ID(), true);
}

void TPatientSession::ActionTagSearchExecute() {
  TPatientContext& ctx = Context();
  auto dlg = DMDialogs().EsteticaTagSearch();
  if (!dlg->Execute()) return;
  openChosen(ctx, dlg->IDFile(), dlg->ID(), false);
}

// Serves two commands. Tag 0 reopens a recent patient, or just toggles the quick window when that
// is switched on; tag 1, the options command, goes straight to the dialog.
void TPatientSession::ActionAnLastPazExecute(int tag) {
  TPatientContext& ctx = Context();
  IMainFrame* frame = MainFrame();
  QWidget* window = frame ? frame->QuickListWindow() : nullptr;
  if (tag == 0) {
    settings::UserRegistry r;
    // A missing key or value counts as not visible, and the dialog opens.
    if (r.OpenKeyReadOnly(kMenuVeloceKey) && r.ValueExists(QStringLiteral("Visible")) &&
        r.ReadBool(QStringLiteral("Visible"))) {
      // Shows the window if hidden and hides it if shown. Without a window nothing happens, and
      // the dialog is not opened either.
      if (window) window->setVisible(window->isHidden());
      return;
    }
  }
  auto dlg = DMDialogs().ApriListPaz(ctx.listLastPaz(), [&ctx] { ctx.AvviaAgenda(2); });
  if (dlg->Execute()) {
    const int chosen = dlg->Chosen();
    // An equal count means the list was left alone, so the chosen index still points into it. Any
    // other count empties the list and the selection.
    if (dlg->Count() == ctx.listLastPaz().size()) {
      if (chosen >= 0 && chosen < ctx.listLastPaz().size()) {
        const QString code = QuickListCode(ctx.listLastPaz()[chosen]);
        ctx.CaricaPazientePerCodice(code, true, nullptr);
        ctx.IndexLastPazSelected() = chosen;
      }
    } else {
      ctx.listLastPaz().clear();
      ctx.IndexLastPazSelected() = -1;
    }
  }
  // The dialog empties the list when the feature is switched off: no line stays chosen.
  if (ctx.IndexLastPazSelected() >= ctx.listLastPaz().size()) ctx.IndexLastPazSelected() = -1;
  // Done after a cancelled dialog too, so the frame's quick list always ends up matching the
  // stored list and index.
  if (frame) frame->SetQuickList(ctx.listLastPaz(), ctx.IndexLastPazSelected());
  if (window) window->setVisible(dlg->ShowWindow());
}

// Tag 1 goes back one entry, any other tag forward. Beyond either end nothing changes: with 5
// entries and index 4, forward would give 5 and returns. From -1, forward selects the first entry.
void TPatientSession::MenuVeloceStep(int tag) {
  TPatientContext& ctx = Context();
  const int next = ctx.IndexLastPazSelected() + (tag == 1 ? -1 : 1);
  if (next < 0 || next >= ctx.listLastPaz().size()) return;
  ctx.IndexLastPazSelected() = next;
  // The entry is searched again by personal code through the listed files, with the same login and
  // rights checks as a typed code.
  ctx.CaricaPazientePerCodice(QuickListCode(ctx.listLastPaz()[next]), true, nullptr);
}

void TPatientSession::MenuVeloceRequest(int tag) {
  TPatientContext& ctx = Context();
  const QString agendaClass = QStringLiteral("TQUOR_AGENDA");
  if (!ipc::FindWindow(agendaClass)) ctx.AvviaAgenda(2);
  // Looked up again because the appointment book may just have been started. If its window does
  // not exist yet, the request is dropped and the user has to repeat it.
  const ipc::HWND agenda = ipc::FindWindow(agendaClass);
  if (!agenda) return;
  ctx.PostAgendaListRequest(agenda, tag);
}

// Writes the current patient's data to a command file in the cephalometric program's folder, then
// starts the launcher. Without a configured folder it returns silently.
void TPatientSession::ExportToCephalometryProgram() {
  TPatientContext& ctx = Context();
  WaitCursor wait;
  // No machine-wide registry here: the cephalometric program's folder is read under
  // its key in the per-user settings store.
  settings::UserRegistry r;
  if (!r.OpenKeyReadOnly(kCephalometryKey)) return;
  QString folder = r.ReadString(QStringLiteral("Path")).trimmed();
  if (folder.isEmpty()) return;
  while (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  TCephalometryPatient p;
  p.badge = FieldText(&ctx.IBAn(), "BADGE");
  p.nome = FieldText(&ctx.IBAn(), "NOME");
  p.cognome = FieldText(&ctx.IBAn(), "COGNOME");
  p.sesso = FieldText(&ctx.IBAn(), "SESSO");
  p.cf = FieldText(&ctx.IBAn(), "CF");
  p.natoA = FieldText(&ctx.IBAn(), "NATO_A");
  p.indirizzo = FieldText(&ctx.IBAn(), "INDIRIZZO");
  p.telefono = FieldText(&ctx.IBAn(), "TELEFONO");
  // A missing birth date leaves the field at its default instead of converting a null value.
  if (ds::Field* f = ctx.IBAn().findField(QStringLiteral("DATA_DI_NASCITA")); f && !f->isNull()) p.nascita = f->asDate();
  const QString name = ctx.NomeAutoSalvataggio(false);
  // Only the folder part of a newly made file name is wanted. Either separator may come last, so
  // the later one counts: "D:\img\12\a.jpg" gives "D:\img\12".
  p.imageFolder = name.left(int(qMax(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')))));
  const QString path = QDir(QDir::fromNativeSeparators(folder)).filePath(QStringLiteral("SibCmd.txt"));
  QSaveFile out(path);  // a temporary file renamed over the old one
  QByteArray bytes;
  // Lines are written in the system's local 8-bit encoding with CR LF ends, not in UTF-8.
  for (const QString& line : CephalometryCommandLines(p)) bytes += line.toLocal8Bit() + "\r\n";
  // The order matters: open, write, then commit, stopping at the first failure. Until the commit
  // succeeds, a previous command file stays intact.
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
    throw lm::Error(QStringLiteral("Impossibile scrivere il file %1: %2")
                        .arg(QDir::toNativeSeparators(path), out.errorString()));
  // The launcher is looked for beside this program, not in the cephalometric program's folder
  // where the data went.
  const QString launcher = QDir(settings::programFolder()).filePath(QStringLiteral("SibCmd"));
  if (QFileInfo(launcher).isExecutable())
    RunProgram(launcher, QString(), false);
  else  // nothing starts here: say where the patient went
    ui::showMessage(QStringLiteral("Dati del paziente esportati in %1").arg(QDir::toNativeSeparators(path)));
}

// Sets captions and tags first, then connects the commands, and finally computes their first
// enabled state.
void TPatientSession::BindFindCommands() {
  TPatientContext& ctx = Context();
  struct Caption {
    const char* name;
    const char* caption;
    int tag;
  };
  static const Caption captions[] = {
      {"ActionSearchBadge", "Ricerca per codice", 0},
      {"ActionTagSearch", "Ricerca per Tag", 0},
      {"ActionAnLastPaz", "Riapri da pazienti recenti (Pazienti del giorno)", 0},
      {"ActionSibilla", "An. Cefalometrica Sibilla", 0},
      {"ActionCercaFraFile", "Cerca il paziente su altri file", 0},
      {"ActionMenuVeloceNext", "Successivo", 0},
      {"ActionMenuVelocePrior", "Precedente", 1},
      {"ActionMenuVeloceAgenda", "Gli appuntamenti del giorno", 0},
      {"ActionMenuVeloceAgenda1", "Dall'ora corrente", 1},
      {"ActionMenuVeloceAgenda2", "Le prossime due ore", 2},
      {"ActionMenuVeloceSelAgenda", "Seleziona Agende", 10},
      {"ActionMenuVeloceOption", "Impostazioni", 1},
  };
  for (const Caption& c : captions) {
    QAction* a = ctx.Action(QString::fromLatin1(c.name));
    a->setText(QString::fromUtf8(c.caption));
    // Kept as a property on the action because the appointment commands below read it back when
    // triggered.
    a->setProperty("Tag", c.tag);
  }
  ctx.Action("ActionAnLastPaz")->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F2));
  ctx.Action("ActionMenuVeloceNext")->setToolTip(QStringLiteral("Successivo"));
  ctx.Action("ActionMenuVelocePrior")->setToolTip(QStringLiteral("Precedente"));
  ctx.BindCommand("ActionSearchBadge", [this] { ActionSearchBadgeExecute(); });
  ctx.BindCommand("ActionTagSearch", [this] { ActionTagSearchExecute(); });
  ctx.BindCommand("ActionCercaFraFile", [this] { ActionCercaFraFileExecute(); });
  // This command and the options one share a method; the tag passed here, not the action's
  // property, tells them apart.
  ctx.BindCommand("ActionAnLastPaz", [this] { ActionAnLastPazExecute(0); });
  ctx.BindCommand("ActionMenuVeloceOption", [this] { ActionAnLastPazExecute(1); });
  ctx.BindCommand("ActionSibilla", [this] { ExportToCephalometryProgram(); });
  ctx.BindCommand("ActionMenuVeloceNext", [this] { MenuVeloceStep(0); });
  ctx.BindCommand("ActionMenuVelocePrior", [this] { MenuVeloceStep(1); });
  for (const char* n : {"ActionMenuVeloceAgenda", "ActionMenuVeloceAgenda1", "ActionMenuVeloceAgenda2",
                        "ActionMenuVeloceSelAgenda"}) {
    QAction* a = ctx.Action(QString::fromLatin1(n));
    // One handler for four commands: the tag of the action itself says which list is requested.
    ctx.BindCommand(n, [this, a] { MenuVeloceRequest(a->property("Tag").toInt()); });
  }
  FindCommandsUpdate();
}

void TPatientSession::FindCommandsUpdate() {
  TPatientContext& ctx = Context();
  const int at = ctx.IndexLastPazSelected();
  // Needs a selected entry with another after it: with 5 entries, index 3 is enabled and 4 is not.
  // With no selection (-1) both directions are off. During a load they are off too, so a step
  // cannot start a second one.
  ctx.Action("ActionMenuVeloceNext")->setEnabled(at >= 0 && at < ctx.listLastPaz().size() - 1 && !ctx.IsLoadingData());
  ctx.Action("ActionMenuVelocePrior")->setEnabled(at > 0 && !ctx.IsLoadingData());
  // Hidden unless the cephalometric program's folder is set; then the registry
  // commands' rule: not with the supplier accounting, enabled with a patient.
  QAction* sibilla = ctx.Action("ActionSibilla");
  settings::UserRegistry r;
  // Read anew at each call, so a folder set later is noticed. The path is trimmed as in the
  // export: blanks alone count as not installed.
  const bool installed = r.OpenKeyReadOnly(kCephalometryKey) && !r.ReadString(QStringLiteral("Path")).trimmed().isEmpty();
  sibilla->setVisible(installed && !ctx.IsContabForn());
  sibilla->setEnabled(CurId() > 0 && !ctx.IsLoadingData());
}
