/*
 * Runs the two folder commands, duplicate and merge, for the patient that is open. Each command
 * collects the patient, the folder and the data file into a request and passes it to a dialog from
 * the FolderToolWindows table. The dialog calls back the request's run function to do the work and
 * returns true when it is done, after which the patient is reloaded. The table must be filled
 * before a command is triggered.
 */
#include "FolderTools.h"

#include "CopySpostaCommands.h"

#include <QAction>
#include <QApplication>

#include "patient/PatientSession.h"
#include "DMCltFields.h"
#include "FbDatabase.h"
#include "LmError.h"
#include "PatientContext.h"
#include "QsLocale.h"
#include "SqlDataSet.h"

namespace transfer {

namespace {

// Qt keeps override cursors on a stack, so each set needs exactly one restore; the destructor
// gives it even when the work throws.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

db::Database* currentFile(TPatientContext& ctx) {
  const int f = ctx.Patient().CurIdFile();
  db::Database* file = ctx.DataFile(f);  // nullptr out of range
  if (!file) throw lm::Error(QStringLiteral("Nessun file aperto"));
  return file;
}

void ActionCartelDuplicaExecute(TPatientContext& ctx) {
  if (ctx.Patient().CurId() <= 0) return;
  const int codice = ctx.Patient().CurId();
  const int cartella = FieldInt(&ctx.IBCart(), "NUMERO_CARTELLA");
  const QString tipo = FieldText(&ctx.IBCart(), "TIPO");
  const QString data = FieldText(&ctx.IBCart(), "DATA_APERTURA");
  db::Database* file = currentFile(ctx);
  TDuplicaRequest r;
  r.label = NumberedText(45032, QStringLiteral("Copia della cartella %s del %s"), {tipo, data});
  // Patient and folder numbers are captured by value, so the copy concerns the folder that was
  // current when the dialog was opened.
  r.run = [file, codice, cartella](const TDuplicateOptions& o) {
    WaitCursor wait;
    DuplicateFolder(*file, codice, cartella, o);
  };
  if (!FolderToolWindows().DuplicaCartella(r)) return;
  WaitCursor wait;
  ctx.Patient().ReloadPaziente();
}

void ActionCartUnisciExecute(TPatientContext& ctx) {
  if (ctx.Patient().CurId() <= 0) return;
  ctx.Patient().Salva(false);
  const int codice = ctx.Patient().CurId();
  db::Database* file = currentFile(ctx);
  TUnisciRequest r;
  // Keeps the first module within 1 and 2: a MODULO of 0 becomes 1, and 5 becomes 2.
  r.modulo = qBound(1, FieldInt(&ctx.IBCart(), "MODULO"), 2);
  // The dialog may call this again for the other module, so each call has its own read-only
  // transaction. It is rolled back because nothing was written.
  r.folders = [file, codice](int modulo) {
    QList<TFolderItem> out;
    db::Transaction tr(file);
    tr.setParams({"read_committed", "rec_version", "nowait", "read"});
    tr.setDefaultAction(db::TxAction::Rollback);
    tr.start();
    db::Query q(file, &tr);
    q.setSQL(QStringLiteral("select DATA_APERTURA, TIPO, NUMERO_CARTELLA from CARTELLE where CODICE_CLIENTE = :CODICE_CLIENTE "
                            "and MODULO = :MODULO order by View_order,Data_Apertura desc"));
    q.bind(QStringLiteral("CODICE_CLIENTE"), codice);
    q.bind(QStringLiteral("MODULO"), modulo);
    q.execute();
    while (q.next()) {
      // A folder of 3 February 2021 with TIPO "X" is listed as "03/02/2021 X"; without a valid
      // date the text starts with the space.
      const QDate d = q.value(0).asDate();
      out.push_back({q.value(2).asInteger(),
                     (d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString()) + QLatin1Char(' ') +
                         q.value(1).asString().trimmed()});
    }
    q.close();
    tr.rollback();
    return out;
  };
  r.run = [file, codice](int target, const QList<int>& others, const QHash<int, QString>& captions,
                         const TFolderMergeOptions& o) {
    WaitCursor wait;
    // Held only for this merge and released also when MergeFolders throws.
    const std::unique_ptr<db::Database> images = OpenImageDatabase(*file);
    MergeFolders(*file, codice, target, others, o, captions, images.get());
  };
  if (!FolderToolWindows().UnisciCartelle(r)) return;
  // Lets waiting events, such as repaints, run before the reload is started through its action.
  QApplication::processEvents();
  ctx.Action("ActionAnReload")->trigger();
}

}  // namespace

TFolderToolWindows& FolderToolWindows() {
  static TFolderToolWindows table;
  return table;
}

void BindFolderToolCommands(TDMClt& dm) {
  TPatientContext& ctx = PatientContextOf(dm);
  // The commands keep a reference to the context, which therefore has to outlive them.
  ctx.BindCommand("ActionCartelDuplica", [&ctx] { ActionCartelDuplicaExecute(ctx); });
  ctx.BindCommand("ActionCartUnisci", [&ctx] { ActionCartUnisciExecute(ctx); });
}

}  // namespace transfer
