// The medical-history questionnaire on the patient's data file: the table
// brought to the practice's structure, the alerts at patient load and the
// "Anamnesi" command.
#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QMdiSubWindow>
#include <QScopeGuard>

#include "AnamnesisStructure.h"
#include "AlertWindow.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DMDialogs.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "LmError.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "PatientAnamnesis.h"
#include "PatientContext.h"
#include "PatientSession.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace {

// Statements released, so that the engine lets the table be altered and the
// next open builds them from the table's columns again.
void releaseStatements(ds::SqlDataSet& d) {
  // The select keeps its text, since the dataset needs it to open again; only the four write
  // statements are emptied.
  d.close();
  d.setSelectSQL(d.selectSQL());
  d.setInsertSQL(QString());
  d.setModifySQL(QString());
  d.setDeleteSQL(QString());
  d.setRefreshSQL(QString());
}

}  // namespace

// One state for the whole program: SyncAnamnesisTable fills it, and AnamnesisAlertLines and
// ShowAnamnesisAlert read it. It holds the alert query, the fields that query returns and the
// sound to play.
TAnamnesisState& AnamnesisState() {
  static TAnamnesisState state;
  return state;
}

// This and the next three functions each return a reference to one stored callback, which is empty
// until other code assigns it.
std::function<void()>& AnamnesiDialog() {
  static std::function<void()> dialog;
  return dialog;
}

// The int is the tag that ActionAnDesignerExecute passes on from the action.
std::function<void(int)>& AnDesignerDialog() {
  static std::function<void(int)> dialog;
  return dialog;
}

std::function<void()>& AnamMobileDialog() {
  static std::function<void()> dialog;
  return dialog;
}

std::function<void(bool)>& AnamMobileResave() {
  static std::function<void(bool)> resave;
  return resave;
}

// Does its work once per data file: tag 2 on the database marks it as done, and
// ActionAnDesignerExecute sets the tag to 1 so that the structure is read again. A return or
// exception before the end leaves the tag unchanged, so the next call starts over.
void TPatientSession::SyncAnamnesisTable() {
  TPatientContext& ctx = Context();
  TAnamnesisState& st = AnamnesisState();
  ds::SqlDataSet* anam = &ctx.IBAnmnesi();
  // With no database attached, file 0 is selected first; the database is then read again, as it
  // may have been set by that.
  if (!anam->database()) ctx.SetCurIdFile(0);
  db::Database* file = anam->database();
  if (!file || file->tag() == 2) return;

  ds::SqlDataSet* imp = &ctx.IBImpAnamnesiAll();
  // An open dataset is refreshed, so that a structure changed since the last call is seen.
  if (!imp->active()) imp->open();
  else imp->refresh();
  if (!imp->locate(QStringLiteral("TIPO1"), QStringLiteral("Anamnesi")))
    throw lm::Error(QStringLiteral("Si è verificato un errore nella lettura delle impostazione dell'anamnesi"));
  const AnamnesisStructure s = anamnesis::LoadStructure(imp->fieldByName(QStringLiteral("STRUCT_2")).asString());
  if (!s.present) return;
  // Every name goes into statements: the whole structure is checked before anything changes.
  const QString alertSql = anamnesis::BreakPointQuery(s.breakPoints);

  // Runs on each exit from here on, including the early return and the rethrow below, so the
  // caller normally gets the dataset open and its controls enabled. The exception of a failed open
  // is swallowed because this runs in a destructor.
  auto openAgain = qScopeGuard([anam] {
    try {
      if (!anam->active()) anam->open();
    } catch (...) {
    }
    anam->enableControls();
  });
  if (!anam->active()) anam->open();
  // The field count is a cheap first test: with numero 40 and 38 fields the table's columns are
  // compared by name, while with 40 fields or more that step is skipped.
  if (anam->fieldCount() < s.numero) {
    QSet<QString> existing;
    db::Database* patientDb = ctx.IBAn().database();
    db::Transaction* patientTr = ctx.IBAn().transaction();
    // Names are trimmed and upper-cased because the database may pad them and the comparison
    // should not depend on case.
    for (const db::Database::TableColumn& c : patientDb->tableColumns(QStringLiteral("ANAMNESI"), patientTr))
      existing.insert(c.name.trimmed().toUpper());
    const QString alter = anamnesis::AlterStatement(s.fields, existing);
    if (alter.isEmpty()) return;  // nothing marked: the next call looks again
    try {
      // The statements must be released before the ALTER runs, as a prepared statement can keep
      // the table in use.
      anam->disableControls();
      releaseStatements(*anam);
      patientTr->startIfNeeded();
      db::Query q(patientDb, patientTr);
      q.setSQL(alter);
      q.execute();
      // In Firebird a change of structure takes effect at the commit. The retaining form keeps the
      // transaction going, so other datasets on it are not closed by this.
      patientTr->commitRetaining();
      // Database, transaction and patient code are set again so that the reopening in the guard
      // selects the current patient's row.
      anam->setDatabase(patientDb);
      anam->setTransaction(patientTr);
      anam->setParam(QStringLiteral("codice_cliente"), CurId());
    } catch (const std::exception& e) {
      // A failed rollback is swallowed here, so that the throw below still passes on the original
      // error.
      try {
        if (patientTr->inTransaction()) patientTr->rollbackRetaining();
      } catch (...) {
      }
      WriteLogLine(QStringLiteral("Anamnesi: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
      ui::showMessage(QStringLiteral("Si è verificato un errore nell'aggiornamento della tabella anamnesi"));
      throw;
    }
  }

  // Cleared first, so a structure without break points leaves the tag at -1 and
  // AnamnesisAlertLines returns nothing. With three break points the tag becomes 3.
  st.IBSQLBreakPoint.SQL.clear();
  st.IBSQLBreakPoint.Tag = -1;
  st.FieldsBreakPoint = s.breakPoints;
  if (!st.FieldsBreakPoint.isEmpty()) {
    st.IBSQLBreakPoint.SQL = alertSql;
    st.IBSQLBreakPoint.Tag = int(st.FieldsBreakPoint.size());
  }
  st.fileWawAnamnesi = s.wave.isEmpty() ? QString::fromLatin1(anamnesis::DefaultWave) : s.wave;
  // Set only now that table and state both match the structure.
  file->setTag(2);
  // Closed so that the guard opens it afresh on return.
  if (anam->active()) anam->close();
}

// Works with the query of the structure synchronised last, so SyncAnamnesisTable has to run before
// it. The transaction is started if needed but not ended here, since it belongs to the caller.
QStringList AnamnesisAlertLines(db::Database* file, db::Transaction* tr, int patientCode) {
  const TAnamnesisState& st = AnamnesisState();
  QStringList lines;
  if (st.IBSQLBreakPoint.Tag <= 0 || !file) return lines;
  tr->startIfNeeded();
  db::Query q(file, tr);
  q.setSQL(st.IBSQLBreakPoint.SQL);
  q.bind(QStringLiteral("codice_cliente"), patientCode);
  q.execute();
  // Only the first row counts. Column i of the query belongs to break point i, and the loop stops
  // at the shorter of the two; break points that give an empty line add nothing.
  if (q.next())
    for (int i = 0; i < q.columnCount() && i < st.FieldsBreakPoint.size(); ++i) {
      const QString line = anamnesis::BreakPointLine(st.FieldsBreakPoint[i], q.variant(i));
      if (!line.isEmpty()) lines << line + QStringLiteral("\r\n");
    }
  q.close();
  return lines;
}

void ShowAnamnesisAlert(const QString& patientName, const QStringList& lines) {
  const QString wave = AnamnesisState().fileWawAnamnesi.isEmpty() ? QString::fromLatin1(anamnesis::DefaultWave)
                                                                  : AnamnesisState().fileWawAnamnesi;
  // A relative name is looked for in the program's folder, while an absolute path is used as it
  // stands.
  anamnesis::PlayAlertSound(QDir::isAbsolutePath(wave) ? wave : QDir(settings::programFolder()).filePath(wave));
  QCoreApplication::processEvents();
  ui::showMessage(QStringLiteral("Breakpoint Anamnesi ") + patientName + QStringLiteral("\r\n\r") + lines.join(QString()));
}

// Failures are logged and shown instead of being passed on, so a damaged questionnaire does not
// stop the patient from being loaded.
void TPatientSession::CheckMedicalHistory() {
  TPatientContext& ctx = Context();
  if (!ctx.IBAn().active()) return;
  try {
    // Opened before the sync, because a file already marked as done makes SyncAnamnesisTable
    // return at once without opening it.
    if (!ctx.IBAnmnesi().active()) ctx.IBAnmnesi().open();
    SyncAnamnesisTable();
    // Zero months turns the age check off. With 12 months and a questionnaire of 10/03/2023 the
    // limit is 10/03/2024, and the alert first appears on the day after.
    const int months = FieldInt(&ctx.IBIMP_CLIN(), "ANAM_AVVISO");
    if (months > 0 && !ctx.IBAnmnesi().isEmpty()) {
      // The column is looked up first because the table's structure can vary; without it the date
      // stays invalid and no alert is shown.
      const QDate date = ctx.IBAnmnesi().findField(QStringLiteral("DATA")) ? ctx.IBAnmnesi().fieldByName(QStringLiteral("DATA")).asDate()
                                                                      : QDate();
      if (date.isValid() && QDate::currentDate() > date.addMonths(months))
        ctx.Alerts()
            .Show(QStringLiteral("Anamnesi"),
                   QStringLiteral("Paziente con anamnesi risalente al ") + date.toString(QStringLiteral("dd/MM/yyyy")), 1)
            ->RemoveButtons();
    }
    const QStringList lines = AnamnesisAlertLines(ctx.IBAn().database(), ctx.IBAn().transaction(), CurId());
    if (!lines.isEmpty()) {
      // The BLOCCA_INTRO message comes only when there are no alert lines, so the user gets one of
      // the two messages and not both.
      ShowAnamnesisAlert(FieldText(&ctx.IBAn(), "COGNOME") + ' ' + FieldText(&ctx.IBAn(), "NOME"), lines);
    } else if (FieldInt(&ctx.IBAnmnesi(), "BLOCCA_INTRO") == 1) {
      QCoreApplication::processEvents();
      ui::showMessage(QStringLiteral("Paziente con Anamnesi da controllare"));
    }
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Anamnesi: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
    ui::showMessage(QStringLiteral("Si è verificato un errore nella lettura della tabella Anamnesi\r\nE' possibile "
                                   "continuare a lavorare ma far verificare la più presto il file al servizio tecnico Quor"));
  }
}

// The commands hold references to dm and session, so both must outlive them. The designer's tag is
// read when the action is triggered, not when it is bound, and a missing property counts as 0.
void BindAnamnesisCommands(TDMClt& dm, TPatientSession& session) {
  TPatientContext& ctx = PatientContextOf(dm);
  ctx.BindCommand("ActionAnamnesi", [&dm, &session] { ActionAnamnesiExecute(dm, session); });
  ctx.Action("ActionAnamnesi")->setText(QStringLiteral("Anamnesi"));
  QAction* designer = ctx.Action("ActionAnDesigner");
  designer->setText(QStringLiteral("Personalizzazione Anamesi"));
  // The action's tag: 1 opens the tablet question list.
  ctx.BindCommand("ActionAnDesigner",
                 [&dm, &session, designer] { ActionAnDesignerExecute(dm, session, designer->property("Tag").toInt()); });
}

void ActionAnDesignerExecute(TDMClt& dm, TPatientSession& session, int tag) {
  TPatientContext& ctx = PatientContextOf(dm);
  if (session.CurId() > 0) session.ActionChiudiAnExecute();
  if (!ctx.IBAnmnesi().database()) {
    ctx.SetCurIdFile(0);
  } else {
    // Replaces the done mark on each data file, so that after the designer the next
    // SyncAnamnesisTable compares the tables with the new structure.
    for (int i = 0; i < ctx.DataFileCount(); ++i)
      if (db::Database* d = ctx.DataFile(i)) d->setTag(1);
  }
  ctx.SetOperating(true);
  // Ends the operating state on each way out, also when the dialog throws.
  auto done = qScopeGuard([&ctx] { ctx.SetOperating(false); });
  AnDesignerDialog()(tag);
}

void ActionAnamnesiExecute(TDMClt& dm, TPatientSession& session) {
  TPatientContext& ctx = PatientContextOf(dm);
  if (session.CurId() <= 0) return ui::showMessage(QStringLiteral("Nessun paziente aperto"));
  ctx.SetOperating(true);
  auto done = qScopeGuard([&ctx] { ctx.SetOperating(false); });
  ds::SqlDataSet* anam = &ctx.IBAnmnesi();
  // Reopened so that the row shown is read anew.
  if (anam->active()) anam->close();
  anam->open();  // the write statements come from the table's columns when it has none
  try {
    session.SyncAnamnesisTable();
  } catch (const std::exception& e) {
    ui::showMessage(QString::fromUtf8(e.what()));
    return;
  }
  // Normally the sync has left it open. If its reopening failed silently, this open raises the
  // error where it can be seen.
  if (!anam->active()) anam->open();
  if (anam->isEmpty()) {
    anam->append();  // today's date: the row's new-record rule; posted by the window's OK
    // Filled in only when the new-record rule has not already set the patient code.
    if (anam->fieldByName(QStringLiteral("CODICE_CLIENTE")).isNull())
      anam->fieldByName(QStringLiteral("CODICE_CLIENTE")).setAsInteger(session.CurId());
  }
  AnamnesiDialog()();
  ctx.SalvaUltimoReport(false);
  if (IMainFrame* frame = MainFrame())
    if (QMdiSubWindow* active = frame->ActiveDocumentWindow()) SendToDocumentWindow(active, MsgAttivaReport, 0, 0);
}

void ActionAnDesignerUpdate(TDMClt& dm) {
  TPatientContext& ctx = PatientContextOf(dm);
  // Hidden in the general-medicine edition (the program's Tag 4) and while the module host
  // holds the aesthetic module (its Tag 7).
  const bool general = QCoreApplication::instance() && QCoreApplication::instance()->property("Tag").toInt() == 4;
  const bool aesthetic = DocumentWindowTag(DocumentWindowOf(TDocumentWindowKind::ChartHost)) == 7;
  // Either condition hides all three actions; when neither holds they are shown again, so this can
  // be called after every change.
  for (const char* name : {"ActionAnDesigner", "ActionSimboliGrafici", "ActionGoto"})
    ctx.Action(name)->setVisible(!general && !aesthetic);
}
