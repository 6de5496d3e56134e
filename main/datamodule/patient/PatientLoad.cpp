// The patient session's steps on the current patient: the search command, the load
// of a patient and of his folder, the read-only decision, the medical-history
// warnings, the status-bar line and the quick list of the day's patients. They work
// on the data module's patient datasets (TDMClt forwards its old names here).
#include <QAction>
#include <QScopeGuard>
#include <QApplication>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QWidget>

#include "modules/ModulesGateway.h"
#include "ChartWidgetsIntf.h"
#include "AlertWindow.h"
#include "PatientContext.h"
#include "PatientSession.h"
#include "RecOp.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DMDialogs.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "MemDataSet.h"
#include "PatientRules.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace {

// Restores the cursor set for a long step on every way out.
struct WaitCursor {
  // Qt stacks override cursors, so these may nest: the one in OpenFolderDetails, reached through
  // the reload after a cancelled search, pops its own and leaves the outer wait cursor in place.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Runs a counting query whose one parameter is :codice_cliente and returns its first column, or 0
// when no row comes back. The caller must have started the transaction, as PosizionaCartella does
// for both databases it asks.
int count(db::Database* database, db::Transaction* tr, const QString& sql, int code) {
  db::Query q(database, tr);
  q.setSQL(sql);
  q.bind(QStringLiteral("codice_cliente"), code);
  q.execute();
  const int n = q.next() ? q.value(0).asInteger() : 0;
  q.close();
  return n;
}

// The query must select the module first and the folder number second, since the columns are read
// by position. The rows keep the query's order, and ChooseFolder receives them so.
QList<TFolderRow> folderRows(db::Database* database, db::Transaction* tr, const QString& sql, int code) {
  QList<TFolderRow> rows;
  db::Query q(database, tr);
  q.setSQL(sql);
  q.bind(QStringLiteral("codice_cliente"), code);
  q.execute();
  while (q.next()) rows.append({q.value(0).asInteger(), q.value(1).asInteger()});
  q.close();
  return rows;
}

}  // namespace

// --- the search command

void TPatientSession::ActionSearchAnExecute() {
  TPatientContext& ctx = Context();
  if (!ctx.IsOpLoggedIn()) return;
  // An operator kept out of every chart and account window searches from the image window only.
  const TOpStateSet& s = ctx.RecOpState().State;
  if (!ctx.IsImmagini() && ctx.OPAv() && s.contains(TOpState::noClin) && s.contains(TOpState::noCont) &&
      s.contains(TOpState::noOrto) && s.contains(TOpState::noPerio))
    return;
  // Done before the old file is noted below, so that with files listed a cancelled search goes
  // back to file 0 and not to -1.
  if (CurIdFile() == -1 && ctx.DataFileCount() > 0) ctx.SetCurIdFile(0);
  // Both are read before SearchPatient, which closes the current patient before its dialog opens.
  const int oldId = CurId(), oldFile = CurIdFile();
  SearchPatient(false);
  if (CurId() <= 0 && oldId > 0) {
    // A cancelled search gives the previous patient back; the search closed him.
    ctx.PatientHeldElsewhere() = false;
    WaitCursor wait;
    // The file goes back before the load, because CaricaPaziente works on the current file and
    // replaces just a negative one, by 0.
    ctx.SetCurIdFile(oldFile);
    CaricaPaziente(oldId);
  }
}

// Returns the chosen patient's code, or 0 when nothing was chosen. For a deletion the patient is
// not loaded: the caller gets his code, with the current file already set to his. Otherwise the
// chosen patient is loaded before the return.
int TPatientSession::SearchPatient(bool forDelete) {
  TPatientContext& ctx = Context();
  int code = 0, file = -1;
  bool chosen = false;
  if (forDelete && CurId() > 0) {
    // Cancel leaves here, before the close below, so the current patient stays open. The choice of
    // another patient falls through to the search dialog.
    switch (DMDialogs().AnagrafDelConfirm(FieldText(&ctx.IBAn(), "ALL_COG"))) {
      case TDelConfirmChoice::Cancel: return 0;
      case TDelConfirmChoice::CurrentPatient:
        // Code and file are copied now because the close below comes before they are used.
        code = CurId();
        file = CurIdFile();
        chosen = true;
        break;
      case TDelConfirmChoice::SearchAnother: break;
    }
  }
  // From here on the previous patient is closed, even if the dialog is then cancelled.
  // ActionSearchAnExecute relies on this when it tests CurId() and loads him again.
  ActionChiudiAnExecute();
  if (!chosen) {
    std::unique_ptr<ISearchAnDialog> dlg = DMDialogs().SearchAn();
    if (forDelete) {
      dlg->HideApplica();
      dlg->AppendCaption(QStringLiteral(" per la cancellazione"));
    }
    // A dialog accepted without a patient, with an ID of 0 or less, counts as cancelled.
    if (dlg->Execute() && dlg->ID() > 0) {
      code = dlg->ID();
      file = dlg->IDFile();
      chosen = true;
    }
  }
  // Pending events, such as the repaint after the dialog, run now, because the load that follows
  // keeps the event loop busy.
  QCoreApplication::processEvents();
  if (!chosen) return 0;
  ctx.SetCurIdFile(file);
  if (!forDelete) CaricaPaziente(code);
  return code;
}

// --- loading a patient

void TPatientSession::CaricaPaziente(int id) {
  // The load has two halves: the try block chooses the folder and opens the datasets, then
  // LoadFolder shows the folder. The second half runs even when the first failed, and the flags
  // and controls are given back before the failure goes on to the caller.
  TPatientContext& ctx = Context();
  if (CurIdFile() < 0) ctx.SetCurIdFile(0);
  ctx.SetOperating(true);
  // The department filter needs three things: operator mode, MOD_REPARTO at "1" and an operator
  // with a department list. An operator with an empty list therefore sees the folders of every
  // department. The row test itself is the onFilterRecord bound in BindFolderRules.
  const bool deptFilter = ctx.OPAv() && FieldText(&ctx.IBIMP_CLIN(), "MOD_REPARTO") == QLatin1String("1") && !ctx.RecOpState().reparto.isEmpty();
  ctx.IBCart().setFiltered(deptFilter);
  // The filter is touched just when it changes, so a load under the same filter leaves the list on
  // its current row.
  if (ctx.MemDBCod().filtered() != deptFilter) {
    ctx.MemDBCod().setFiltered(deptFilter);
    if (ctx.MemDBCod().active()) ctx.MemDBCod().first();
  }
  bool hidden = false;
  // Keeps the first failure of the two halves until the state is restored; it is rethrown at the
  // end.
  std::exception_ptr failure;
  try {
    // 5. the operator the load works for
    if (!ctx.IBOpLogged().active() && ctx.ConfigDatabase().connected()) {
      // In operator mode the logged operator's Sigla replaces OP_PRINC. Otherwise OP_PRINC is
      // used, and when it is empty the SIGLA of the current row of IBDSOperatori.
      QString sigla = FieldText(&ctx.IBIMP_CLIN(), "OP_PRINC");
      if (ctx.OPAv()) sigla = ctx.RecOpState().Sigla;
      else if (sigla.isEmpty()) sigla = FieldText(&ctx.IBDSOperatori(), "SIGLA");
      ctx.IBOpLogged().setParam(QStringLiteral("Sigla"), sigla);
      ctx.IBOpLogged().open();
    }
    // Module and folder of the patient before are forgotten first. In supplier mode no folder is
    // chosen, so both stay at -1 and PositionFolder then leaves the row where it is.
    ctx.FCurModulo() = -1;
    SetCurOpenCart(-1);
    if (!ctx.IsContabForn()) {
      IMainFrame* frame = MainFrame();
      if (!frame) {
        // Without a main window there is no chart host to ask, so on result 2 the module comes
        // from the application's Tag property.
        if (PosizionaCartella(id) == 2) ctx.FCurModulo() = qApp->property("Tag").toInt();
      } else if (!frame->DocumentWindows().isEmpty()) {
        const int r = PosizionaCartella(id);
        if (r == 2) {
          // Result 2 leaves the module to the chart host window. A host with tag 5 gives module 5;
          // a tag of 0 or less gives module 1.
          const int host = DocumentWindowTag(DocumentWindowOf(TDocumentWindowKind::ChartHost));
          ctx.FCurModulo() = host > 0 ? host : 1;
        }
        // On results 0 and 2, when a chart window (tag 1 to 7) is open, the command of the chosen
        // module's chart is triggered once. Any other result leaves the windows as they are.
        if (r == 0 || r == 2) {
          const QList<QMdiSubWindow*> windows = frame->DocumentWindows();
          for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
            const int tag = DocumentWindowTag(*it);
            if (tag < 1 || tag > 7) continue;
            // Events and the command may close windows, so nothing reads the window list after
            // this point: the loop ends right after the trigger.
            QCoreApplication::processEvents();
            if (const char* action = ModuleAction(TModulesGateway::ChartModule(ctx.DataModule(), ctx.FCurModulo())))
              ctx.Action(QString::fromLatin1(action))->trigger();
            break;
          }
        }
        auto invisible = [&ctx](const char* a) { return !ctx.Action(QString::fromLatin1(a))->isVisible(); };
        // True when the chart of the chosen module is not offered to this user. Modules 1 and 4
        // both depend on ActionCartellaClinica. The result is applied at the very end of the load,
        // as read-only.
        hidden = ((ctx.FCurModulo() == 1 || ctx.FCurModulo() == 4) && invisible("ActionCartellaClinica")) ||
                 (ctx.FCurModulo() == 2 && invisible("ActionCartellaOrtod")) ||
                 (ctx.FCurModulo() == 5 && invisible("ActionCartellaPerio")) ||
                 (TModulesGateway::ChartModule(ctx.DataModule(), ctx.FCurModulo()) == 7 && !TModulesGateway::ChartAvailable(ctx.DataModule(), 7));
      }
    }
    // 8. nothing redraws while the patient's datasets open
    SetPatientControlsEnabled(false);
    // The patient becomes current after the folder choice and before the datasets open. Operating
    // and the loading flag are set before the commands are updated and events run, so both of
    // those find a load in progress.
    ctx.SetCurrentPatient(id);
    ctx.SetOperating(true);
    ctx.IsLoadingData() = true;
    ctx.UpdateActionStates();
    QCoreApplication::processEvents();
    // Supplier mode goes before the image window, and the default list serves the rest.
    const std::vector<ds::DataSet*>& list =
        ctx.IsContabForn() ? ctx.LoadDatasetsSupplier() : (ctx.IsImmagini() ? ctx.LoadDatasetsImages() : ctx.LoadDatasetsDefault());
    for (ds::DataSet* d : list) {
      // Entries without a database or a select are passed over, and a dataset already open is not
      // opened again.
      auto* s = qobject_cast<ds::SqlDataSet*>(d);
      if (s && s->database() && !s->selectSQL().isEmpty() && !s->active()) s->open();
    }
    // 11. the price bar and the privacy picture of the main window
    if (!ctx.IsContabForn())
      if (IMainFrame* frame = MainFrame()) {
        // The price bar is hidden from an operator with noCont, and from everyone when
        // NO_BARRA_PREZZI is not 0.
        const bool prices = !(ctx.OPAv() && ctx.RecOpState().State.contains(TOpState::noCont)) && FieldInt(&ctx.IBIMP_CLIN(), "NO_BARRA_PREZZI") == 0;
        if (QWidget* bar = frame->PriceBar()) bar->setVisible(prices);
        if (QWidget* privacy = frame->PrivacyIcon()) privacy->show();
      }
  } catch (...) {
    failure = std::current_exception();
  }
  // 12. whatever happened above
  ctx.IsLoadingData() = false;
  try {
    LoadFolder();
  } catch (...) {
    // A second failure is dropped, since the first is the likelier cause of it.
    if (!failure) failure = std::current_exception();
  }
  // LoadFolder has already enabled the controls when it went well, and then this call does
  // nothing. When it failed early, this is the call that lets the windows redraw.
  SetPatientControlsEnabled(true);
  ctx.IsLoadingData() = false;
  ctx.SetOperating(false);
  // Must follow LoadFolder, whose ApplyReadOnlyState decides the read-only state anew and would
  // overwrite it.
  if (hidden) ctx.SetReadOnly(true);
  ctx.UpdateActionStates();
  if (failure) std::rethrow_exception(failure);
}

// Gives the command that opens a module's chart. The argument is the number mapped by ChartModule,
// not the raw module of the folder. Outside 1 to 7 the answer is null and the caller triggers
// nothing.
const char* TPatientSession::ModuleAction(int module) {
  switch (module) {
    case 1: return "ActionCartellaClinica";
    case 2: return "ActionCartellaOrtod";
    case 3: return "ActionCartellaGnat";
    case 4: return "ActionCartellaGen";
    case 5: return "ActionCartellaPerio";
    case 6: return "ActionCartellaEstetica";
    case 7: return "ActionMedEstetica";
    default: return nullptr;
  }
}

// FPatientControlsDisabled remembers the last state, so a repeated call returns at once and each
// disable is matched by one enable. LoadFolder and CaricaPaziente can thus both ask for the
// controls back in the same load.
void TPatientSession::SetPatientControlsEnabled(bool enabled) {
  TPatientContext& ctx = Context();
  if (enabled == !FPatientControlsDisabled) return;
  FPatientControlsDisabled = !enabled;
  for (ds::DataSet* d : ctx.PatientFileDatasets())
    if (d) enabled ? d->enableControls() : d->disableControls();
}

// Chooses the patient's folder and sets FCurModulo and CurOpenCart from the choice, while the
// result tells CaricaPaziente what to do with the windows. It also works out which commands have
// something to show for this patient.
int TPatientSession::PosizionaCartella(int id) {
  TPatientContext& ctx = Context();
  ctx.pazHasImg() = ctx.pazHasPerio() = ctx.pazHasPresc() = ctx.pazHasImplant() = ctx.pazHasCeph() = false;
  ResetDocumentsHint();
  db::Database* database = ctx.IBAn().database();
  db::Transaction* tr = database->defaultTransaction();
  if (!database->connected()) database->open();
  tr->startIfNeeded();

  // ChooseFolder decides from these values alone, so everything that depends on the database or
  // the windows is collected first.
  TFolderChoiceInput in;
  in.openRows = folderRows(database, tr,
                           QStringLiteral("select modulo,numero_cartella from cartelle where codice_cliente = "
                                          ":codice_cliente and disattiva = '0' order by View_order,Data_Apertura desc"),
                           id);
  // Closed folders are read just when no open one exists. Both queries sort by View_order and then
  // by the latest opening date.
  if (in.openRows.isEmpty())
    in.allRows = folderRows(database, tr,
                            QStringLiteral("select modulo,numero_cartella from cartelle where codice_cliente = "
                                           ":codice_cliente order by View_order,Data_Apertura desc"),
                            id);
  in.frontChartTag = FrontChartWindowTag();
  in.hostTag = DocumentWindowTag(DocumentWindowOf(TDocumentWindowKind::ChartHost));
  // Unlike the filter in CaricaPaziente, this does not ask for a department list. The operator's
  // default department gives the module, or 0 when it is not found.
  in.deptMode = ctx.OPAv() && FieldText(&ctx.IBIMP_CLIN(), "MOD_REPARTO") == QLatin1String("1");
  if (in.deptMode) in.deptModule = DepartmentModule(ctx.RecOpState().repdef);
  const TFolderChoice choice = ChooseFolder(in);
  ctx.FCurModulo() = choice.curModulo;
  SetCurOpenCart(choice.curOpenCart);
  // Result 2 skips the counts, so the pazHas flags cleared at the top stay false.
  if (choice.result == 2) return 2;

  // 6. what the patient has, for the windows' commands
  ctx.pazHasPresc() = count(database, tr,
                      QStringLiteral("select count(codice_cliente) from prescrizioni where codice_cliente = "
                                     ":codice_cliente and IDTIPO <= 2"),
                      id) > 0;
  // The images may live in a database of their own, with its own connection and transaction. When
  // the image dataset has none, the patient's database is asked.
  db::Database* images = ctx.IBImmagini().database() ? ctx.IBImmagini().database() : database;
  if (!images->connected()) images->open();
  images->defaultTransaction()->startIfNeeded();
  ctx.pazHasImg() = count(images, images->defaultTransaction(),
                    QStringLiteral("select count(codice_cliente) from immagini where codice_cliente = :codice_cliente"),
                    id) > 0;
  ctx.pazHasImplant() = count(database, tr,
                        QStringLiteral("select count(codice_cliente) from implant where codice_cliente = :codice_cliente"),
                        id) > 0;
  ctx.pazHasPerio() = count(database, tr,
                      QStringLiteral("select count(codice_cliente) from sondaggi where codice_cliente = :codice_cliente"),
                      id) > 0;
  // Kept as a number and not as a flag because the tooltip shows it: 3 rows give "Ci sono 3
  // documenti in evidenza".
  ctx.pazHasDocEv() = count(database, tr,
                      QStringLiteral("select count(codice_cliente) from documenti where codice_cliente = "
                                     ":codice_cliente and evidenzia = '1'"),
                      id);
  if (ctx.pazHasDocEv() > 0) {
    QAction* a = ctx.Action("ActionAnLettera");
    a->setProperty("ImageIndex", 62);
    a->setToolTip(QStringLiteral("Ci sono %1 documenti in evidenza").arg(ctx.pazHasDocEv()));
  }
  const int toIssue = count(database, tr,
                            QStringLiteral("select count(codice_cliente) from documenti where codice_cliente = "
                                           ":codice_cliente and icona = -1"),
                            id);
  if (toIssue > 0)
    ctx.Alerts().Show(QStringLiteral("Documenti"), QStringLiteral("Ci sono %1 documenti da emettere").arg(toIssue), 6);
  ctx.pazHasCeph() = false;
  return choice.result;
}

// Reads the department's module from the configuration database. An empty department, a closed
// database or an unknown ID all give 0.
int TPatientSession::DepartmentModule(const QString& department) {
  TPatientContext& ctx = Context();
  if (department.isEmpty() || !ctx.ConfigDatabase().connected()) return 0;
  db::Query q(&ctx.ConfigDatabase(), ctx.ConfigTransaction());
  ctx.ConfigTransaction()->startIfNeeded();
  q.setSQL(QStringLiteral("select MODULO from REPARTO where ID_REPARTO = :ID"));
  q.bind(QStringLiteral("ID"), department);
  q.execute();
  const int module = q.next() ? q.value(0).asInteger() : 0;
  q.close();
  return module;
}

// Returns the tag of the frontmost chart window, or -1 when there is no main window or no chart.
// Qt's stacking order lists the topmost window last, hence the walk from the end. With tags 2, 5
// and 12 stacked upwards, 12 is no chart and the answer is 5.
int TPatientSession::FrontChartWindowTag() const {
  IMainFrame* frame = MainFrame();
  if (!frame) return -1;
  const QList<QMdiSubWindow*> windows = frame->DocumentWindows();
  if (windows.isEmpty()) return -1;
  QList<QMdiSubWindow*> order = windows;
  if (QMdiArea* area = windows.first()->mdiArea()) order = area->subWindowList(QMdiArea::StackingOrder);
  for (auto it = order.crbegin(); it != order.crend(); ++it) {  // the front first
    const int tag = DocumentWindowTag(*it);
    if (tag >= 1 && tag <= 7) return tag;
  }
  return -1;
}

// --- the folder

void TPatientSession::LoadFolder() {
  TPatientContext& ctx = Context();
  QCoreApplication::processEvents();
  try {
    // 2. this workstation holds the patient; the others holding him are announced
    AcquireLock(ctx.IBAn().database(), CurId());
    // 3. the folder to show
    if (CurOpenCart() == -100) {
      if (!ctx.IBCart().active()) ctx.IBCart().open();
      ctx.IBCart().append();
      ctx.IBCart().post();
      SetCurOpenCart(ctx.IBCart().fieldByName(QStringLiteral("NUMERO_CARTELLA")).asInteger());
      ctx.SetOperating(true);
      // A new folder also gets the privacy document to issue, if one is configured; an existing
      // folder does not pass here.
      const int privacy = FieldInt(&ctx.IBIMP_CLIN(), "ID_PRIVACY");
      if (!ctx.IsContabForn() && privacy > 0) ctx.AggiungiDocEmettere(privacy, true);
    } else {
      PositionFolder();
    }
    // 5. a closed folder of another doctor stays shut for an operator without that right
    if (ctx.OPAv() && ctx.RecOpState().State.contains(TOpState::no_cartchiuse) && FieldText(&ctx.IBCart(), "DISATTIVA") == QLatin1String("1") &&
        FieldText(&ctx.IBCart(), "DOTTORE") != ctx.RecOpState().Sigla) {
      ui::showMessage(
          QStringLiteral("Cartella clinica chiusa non visionabile perchè l'operatore non è abilitato nella cartella clinica"));
      CloseFolderDetails();
    } else {
      OpenFolderDetails();
    }
    // The folder is located once more after the controls are back, so that the status line, the
    // read-only decision and the totals below read the right row.
    SetPatientControlsEnabled(true);
    PositionFolder();
    ctx.SetOperating(false);
    // The folder's scroll was quiet while the patient loaded: its own background now.
    if (ctx.DentalChart()) ctx.ScegliSfondo();
    ShowPatientStatusText();
    // Must come before the test of ReadOnly() further down, which decides on the accounting
    // warning.
    ApplyReadOnlyState();
    ctx.CaricaTotaliCartella();
    if (!ctx.IsContabForn() && ctx.IBClin().active()) ctx.IBClin().locate(QStringLiteral("VIEWID"), 1);
    ctx.MostraNote();
    if (!ctx.IsContabForn()) {
      if (!ctx.ReadOnly()) {
        // A missing column or a closed folder dataset counts as zero, and a zero limit gives no
        // warning.
        const Currency fido = ctx.IBCart().active() && ctx.IBCart().findField(QStringLiteral("FIDO_PAZ"))
                                  ? ctx.IBCart().fieldByName(QStringLiteral("FIDO_PAZ")).asCurrency()
                                  : Currency();
        const Currency saldo = ctx.IBCart().active() && ctx.IBCart().findField(QStringLiteral("SALDOPARZIALE"))
                                   ? ctx.IBCart().fieldByName(QStringLiteral("SALDOPARZIALE")).asCurrency()
                                   : Currency();
        // The balance must exceed a limit above zero: limit 500 with balance 620 warns, 500 with
        // 500 does not, and limit 0 does not whatever the balance.
        if (Currency() < fido && fido < saldo)
          ctx.Alerts().Show(QStringLiteral("Avviso"), QStringLiteral("Paziente evidenziato contabilmente"), 4)
              ->RemoveButtons();
      }
      if (!ctx.IBDSOperatoriClin().active() && ctx.ConfigDatabase().connected()) ctx.IBDSOperatoriClin().open();
      CheckMedicalHistory();
      UpdateQuickList();
    }
  } catch (const std::exception& e) {
    ctx.IsLoadingData() = false;
    ctx.SetOperating(false);
    // An exception whose text begins with "Canvas" is taken as exhausted memory and ends the
    // application. Other exceptions go on to CaricaPaziente, which restores the state before it
    // rethrows.
    if (QString::fromUtf8(e.what()).startsWith(QLatin1String("Canvas"), Qt::CaseInsensitive)) {
      ui::showMessage(QStringLiteral("Errore di memoria. Lumetra verrà chiuso ed è necessario riaprirlo e ricercare "
                                     "nuovamente il paziente"));
      ctx.terminateApplication();
      return;
    }
    throw;
  }
  ctx.IsLoadingData() = false;
  ctx.SetOperating(false);
}

// Moves IBCart to the folder chosen. At -1 the first match by module is taken, if a module is
// known; from 0 up the row is found by patient and folder number. Other negative values, such as
// -100, leave the row alone.
void TPatientSession::PositionFolder() {
  TPatientContext& ctx = Context();
  if (!ctx.IBCart().active()) return;
  if (CurOpenCart() == -1) {
    if (ctx.FCurModulo() != -1) ctx.IBCart().locate(QStringLiteral("MODULO"), ctx.FCurModulo());
  } else if (CurOpenCart() >= 0) {
    ctx.IBCart().locate(QStringLiteral("CODICE_CLIENTE;NUMERO_CARTELLA"), QVariantList{CurId(), CurOpenCart()});
  }
}

// Reopens the chart and accounting rows of the folder IBCart stands on, so PositionFolder has to
// run before it. With no folder row it changes nothing.
void TPatientSession::OpenFolderDetails() {
  TPatientContext& ctx = Context();
  WaitCursor wait;
  if (!ctx.IBCart().active() || ctx.IBCart().isEmpty()) return;
  const QVariant code = ctx.IBCart().fieldByName(QStringLiteral("CODICE_CLIENTE")).value();
  const QVariant folder = ctx.IBCart().fieldByName(QStringLiteral("NUMERO_CARTELLA")).value();
  // The parameters are set before the datasets are closed and opened again below, because the
  // queries take them when they open.
  for (ds::SqlDataSet* d : {&ctx.IBClin(), &ctx.IBSClin(), &ctx.IBContabPag(), &ctx.IBContabDep(), &ctx.IBContabFat(), &ctx.IBContabScad(), &ctx.IBContabPrev()})
    d->setParam(QStringLiteral("codice_cliente"), code);
  ctx.IBSClin().setParam(QStringLiteral("numero_cartella"), folder);
  ctx.IBContabPrev().setParam(QStringLiteral("numero_cartella"), folder);
  // With IsUnione on, these five get the patient but not the folder number. IBSClin and
  // IBContabPrev get the folder in both cases.
  if (!ctx.IsUnione())
    for (ds::SqlDataSet* d : {&ctx.IBClin(), &ctx.IBContabPag(), &ctx.IBContabDep(), &ctx.IBContabFat(), &ctx.IBContabScad()})
      d->setParam(QStringLiteral("numero_cartella"), folder);
  try {
    ctx.IBClin().close();
    ctx.IBClin().open();
    ctx.IBSClin().close();
    ctx.IBSClin().open();
    // Sent once the chart rows are open, so a window that answers by reading them finds the new
    // folder. If an open failed, the message is not sent.
    SendToDocumentWindows(MsgStatoPaziente, 1, 0);
  } catch (const std::exception& e) {
    // The chart rows stay closed; the folder is shown without them.
    WriteLogLine(QStringLiteral("Prestazioni della cartella non aperte: %1").arg(QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
  }
  MostraWidegt();
  // A try of its own keeps an accounting failure apart from the chart rows. The first dataset that
  // fails also leaves those after it in the list unopened.
  try {
    for (ds::SqlDataSet* d : {&ctx.IBContabPag(), &ctx.IBContabFat(), &ctx.IBDetFat(), &ctx.IBContabScad(), &ctx.IBContabDep()}) {
      d->close();
      d->open();
    }
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Movimenti contabili della cartella non aperti: %1").arg(QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
  }
}

// The reverse of OpenFolderDetails: the windows are told and the widgets saved while the rows are
// still open, and the datasets close last.
void TPatientSession::CloseFolderDetails() {
  TPatientContext& ctx = Context();
  SendToDocumentWindows(MsgStatoPaziente, 0, 0);
  SaveFolderWidgets();
  for (ds::SqlDataSet* d : {&ctx.IBDetFat(), &ctx.IBSClin(), &ctx.IBClin(), &ctx.IBContabPag(), &ctx.IBContabFat(), &ctx.IBContabScad(), &ctx.IBContabDep()}) d->close();
}

void TPatientSession::MostraWidegt() {
  IWidgetContainer* widgets = WidgetContainer();
  if (!widgets) return;
  TPatientContext& ctx = Context();
  QString document;
  int folder = 0;
  // Without a folder row the container still gets an empty document and number 0, instead of being
  // left with the folder before.
  if (ctx.IBCart().active() && !ctx.IBCart().isEmpty()) {
    document = FieldText(&ctx.IBCart(), "WIDGET");
    folder = FieldInt(&ctx.IBCart(), "NUMERO_CARTELLA");
  }
  widgets->ReadFromXML(document, folder);
}

// Collects what FolderReadOnly decides on. It reads the current folder row, so it has to run again
// after each change of folder, as Timer1Timer does. Without a row, disattiva stays a null value.
void TPatientSession::ApplyReadOnlyState() {
  TPatientContext& ctx = Context();
  TReadOnlyInputs in;
  in.opAv = ctx.OPAv();
  in.cartReadonly = ctx.RecOpState().State.contains(TOpState::cart_readonly);
  if (ctx.IBCart().active() && !ctx.IBCart().isEmpty()) in.disattiva = ctx.IBCart().fieldByName(QStringLiteral("DISATTIVA")).value();
  in.heldElsewhere = ctx.PatientHeldElsewhere();
  in.fullLock = ctx.IsFullLock();
  ctx.SetReadOnly(FolderReadOnly(in));
}

void TPatientSession::ShowPatientStatusText() {
  TPatientContext& ctx = Context();
  IMainFrame* frame = MainFrame();
  if (!frame) return;
  TPatientStatusFields p;
  p.allCog = ctx.IBAn().active() ? ctx.IBAn().fieldByName(QStringLiteral("ALL_COG")).asString() : QString();
  // A missing, empty or invalid birth date gives an empty text. A valid one has a fixed form
  // whatever the system's locale: 7 March 1985 becomes 07/03/1985.
  const QDate born = ctx.IBAn().active() && ctx.IBAn().findField(QStringLiteral("DATA_DI_NASCITA"))
                         ? ctx.IBAn().fieldByName(QStringLiteral("DATA_DI_NASCITA")).asDate()
                         : QDate();
  p.dataDiNascita = born.isValid() ? born.toString(QStringLiteral("dd/MM/yyyy")) : QString();
  p.cf = FieldText(&ctx.IBAn(), "CF");
  p.badge = FieldText(&ctx.IBAn(), "BADGE");
  p.convenzionato = FieldText(&ctx.IBAn(), "CONVENZIONATO");
  frame->SetPatientStatusText(PatientStatusText(FieldInt(&ctx.IBIMP_CLIN(), "BARRA_MSG"), CurIdFile(), p));
}

// Returns false when an open chart window does not belong to the current folder's module, and
// leaves the correction to Timer1, so the caller is not interrupted by windows being replaced. A
// folder whose chart is 5 with a window tagged 1 still open starts the timer.
bool TPatientSession::ControllaModulo() {
  TPatientContext& ctx = Context();
  if (ctx.IsContabForn() || !ctx.IBCart().active()) return true;
  IMainFrame* frame = MainFrame();
  if (!frame || !frame->ActiveDocumentWindow()) return true;
  const int module = FieldInt(&ctx.IBCart(), "MODULO");
  const QList<QMdiSubWindow*> windows = frame->DocumentWindows();
  for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
    const int tag = DocumentWindowTag(*it);
    if (tag >= 1 && tag <= 7 && tag != TModulesGateway::ChartModule(ctx.DataModule(), module)) {
      ctx.Timer1().start();
      return false;
    }
  }
  return true;
}

void TPatientSession::Timer1Timer() {
  TPatientContext& ctx = Context();
  // Stopped first, so that no second tick arrives while the command below runs.
  ctx.Timer1().stop();
  // The folder choice runs with no patient current, so it only chooses; the patient
  // comes back whatever the choice does. The commands' states are brought up to the
  // folder now current first: a command left disabled by the folder before (the dental
  // chart's while an orthodontic folder was current) would ignore the trigger and
  // leave the host empty.
  const int patient = CurId();
  {
    // The guard ends with the inner block, so the patient is current again before the test below,
    // even when the command throws.
    const auto back = qScopeGuard([this, &ctx, patient] {
      SetCurId(patient);
      ctx.ScheduleActionStates();
    });
    SetCurId(0);
    ctx.UpdateActionStates();
    ctx.Action("ActionSceltaCartella")->trigger();
  }
  if (CurId() <= 0) return;
  ctx.SetOperating(true);
  const auto end = qScopeGuard([&ctx] { ctx.SetOperating(false); });
  if (ctx.DentalChart()) ctx.ScegliSfondo();  // the folder's own background, else its module's default
  OpenFolderDetails();
  ApplyReadOnlyState();
  ctx.CaricaTotaliCartella();
  if (ctx.IsImmagini() && FieldInt(&ctx.IB_IMPIMG(), "SEPARATE_IMAGE") == 0) {
    // The image window shows the current folder's images.
    if (!ctx.IBImmagini().active()) ctx.IBImmagini().open();
  }
}

// --- the quick list of the day's patients

void TPatientSession::UpdateQuickList() {
  TPatientContext& ctx = Context();
  IMainFrame* frame = MainFrame();
  if (!ctx.IsMenuVeloce() || !frame || !ctx.IBAn().active()) return;
  const QString badge = FieldText(&ctx.IBAn(), "BADGE");
  // The badge identifies the patient in the list, so one loaded twice in a day is selected again
  // and not added again. With three lines and a new badge, the new line gets index 3.
  int at = IndexOfListValue(ctx.listLastPaz(), badge);
  if (at < 0) {
    ctx.listLastPaz() << QuickListLine(FieldText(&ctx.IBAn(), "COGNOME"), FieldText(&ctx.IBAn(), "NOME"), badge);
    at = int(ctx.listLastPaz().size()) - 1;
  }
  ctx.IndexLastPazSelected() = at;
  frame->SetQuickList(ctx.listLastPaz(), ctx.IndexLastPazSelected());
}
