// The current patient: the search command, the load of a patient and of his
// folder, the read-only decision, the medical-history warnings, the status-bar
// line and the quick list of the day's patients.
#include <QAction>
#include <QScopeGuard>
#include <QApplication>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QWidget>

#include "Commands.h"
#include "AlertWindow.h"
#include "DMClt.h"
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
  // Qt stacks override cursors, so the guard in OpenFolderDetails can nest inside the one held by
  // ActionSearchAnExecute, and leaving the inner one keeps the wait cursor up.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The result is the first column of the first row, or 0 when there is no row. The SQL must carry a
// :codice_cliente parameter, and the caller has to connect the database and start the transaction
// first, as PosizionaCartella does.
int count(db::Database* database, db::Transaction* tr, const QString& sql, int code) {
  db::Query q(database, tr);
  q.setSQL(sql);
  q.bind(QStringLiteral("codice_cliente"), code);
  q.execute();
  const int n = q.next() ? q.value(0).asInteger() : 0;
  q.close();
  return n;
}

// Columns are read by position, so the SQL must select modulo first and numero_cartella second.
// The rows keep the order of the query, which is the order ChooseFolder receives.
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

void TDMClt::ActionSearchAnExecute() {
  if (!IsOpLoggedIn()) return;
  // An operator kept out of every chart and account window searches from the image window only.
  const TOpStateSet& s = FRecOp.State;
  if (!IsImmagini && OPAv() && s.contains(TOpState::noClin) && s.contains(TOpState::noCont) &&
      s.contains(TOpState::noOrto) && s.contains(TOpState::noPerio))
    return;
  // This runs before oldFile is read, so that a cancelled search has a real file index to return
  // to when at least one file is listed.
  if (CurIdFile() == -1 && !listDB.empty()) SetCurIdFile(0);
  const int oldId = CurId(), oldFile = CurIdFile();
  SearchPatient(false);
  if (CurId() <= 0 && oldId > 0) {
    // A cancelled search gives the previous patient back; the search closed him.
    PatientHeldElsewhere = false;
    WaitCursor wait;
    // The file is put back before the load, because CaricaPaziente replaces the index only when it
    // is negative and otherwise works with whatever is current.
    SetCurIdFile(oldFile);
    CaricaPaziente(oldId);
  }
}

// Returns the chosen patient's code, or 0 after a cancel or a missing dialog. A normal search also
// loads the patient; with forDelete only his file is made current and the caller gets the code to
// work on.
int TDMClt::SearchPatient(bool forDelete) {
  int code = 0, file = -1;
  bool chosen = false;
  if (forDelete && CurId() > 0) {
    if (!DMDialogs().AnagrafDelConfirm) {
      DialogMissing("TAnagrafDelConfirmDlg");
      return 0;
    }
    switch (DMDialogs().AnagrafDelConfirm(FieldText(IBAn, "ALL_COG"))) {
      case TDelConfirmChoice::Cancel: return 0;
      case TDelConfirmChoice::CurrentPatient:
        // Code and file are copied now because ActionChiudiAnExecute below closes the patient they
        // belong to.
        code = CurId();
        file = CurIdFile();
        chosen = true;
        break;
      case TDelConfirmChoice::SearchAnother: break;
    }
  }
  // The close waits until the confirmation has been answered, so Cancel leaves the current patient
  // open. From here on a return of 0 means that no patient is open any more, which
  // ActionSearchAnExecute relies on to recognise a cancelled search.
  ActionChiudiAnExecute();
  if (!chosen) {
    if (!DMDialogs().SearchAn) {
      DialogMissing("TSearchAnDlg");
      return 0;
    }
    std::unique_ptr<ISearchAnDialog> dlg = DMDialogs().SearchAn();
    if (forDelete) {
      dlg->HideApplica();
      dlg->AppendCaption(QStringLiteral(" per la cancellazione"));
    }
    // An accepted dialog that gives no positive ID counts as a cancelled one.
    if (dlg->Execute() && dlg->ID() > 0) {
      code = dlg->ID();
      file = dlg->IDFile();
      chosen = true;
    }
  }
  QCoreApplication::processEvents();
  if (!chosen) return 0;
  SetCurIdFile(file);
  if (!forDelete) CaricaPaziente(code);
  return code;
}

// --- loading a patient

void TDMClt::CaricaPaziente(int id) {
  if (CurIdFile() < 0) SetCurIdFile(0);
  IsOperating = true;
  // The department filter needs three things together: operator handling on, MOD_REPARTO set to 1
  // and an operator who has a department. If one is missing, both IBCart and MemDBCod show their
  // rows unfiltered.
  const bool deptFilter = OPAv() && FieldText(IBIMP_CLIN, "MOD_REPARTO") == QLatin1String("1") && !FRecOp.reparto.isEmpty();
  IBCart->setFiltered(deptFilter);
  // The cursor of MemDBCod goes to the first row only when the filter really changes; loading
  // another patient under the same filter keeps its position.
  if (MemDBCod->filtered() != deptFilter) {
    MemDBCod->setFiltered(deptFilter);
    if (MemDBCod->active()) MemDBCod->first();
  }
  // The result is kept until the end: LoadFolder calls ApplyReadOnlyState, which sets the
  // read-only state afresh and would undo a value set earlier.
  bool hidden = false;
  // Holds the first error of the load, so that the folder step and the restoring of controls and
  // flags still run before it is thrown again on the last line.
  std::exception_ptr failure;
  try {
    // 5. the operator the load works for
    if (!IBOpLogged->active() && IBDatabaseConfig->connected()) {
      // With operator handling on, the logged-in operator's code is used. Otherwise OP_PRINC
      // applies, and if that is empty, the code in the current row of IBDSOperatori.
      QString sigla = FieldText(IBIMP_CLIN, "OP_PRINC");
      if (OPAv()) sigla = FRecOp.Sigla;
      else if (sigla.isEmpty()) sigla = FieldText(IBDSOperatori, "SIGLA");
      IBOpLogged->setParam(QStringLiteral("Sigla"), sigla);
      IBOpLogged->open();
    }
    // PositionFolder reads -1 in both values as nothing chosen and leaves the cursor alone.
    // PosizionaCartella overwrites them when it runs; a supplier load skips it.
    FCurModulo = -1;
    FPatient->SetCurOpenCart(-1);
    if (!IsContabForn) {
      IMainFrame* frame = MainFrame();
      if (!frame) {
        if (PosizionaCartella(id) == 2) FCurModulo = qApp->property("Tag").toInt();
      } else if (!frame->DocumentWindows().isEmpty()) {
        // On result 2 the module picked by PosizionaCartella is replaced by the tag of the
        // TtestMdiFrm window, or by 1 when that tag is not positive.
        const int r = PosizionaCartella(id);
        if (r == 2) {
          const int host = DocumentWindowTag(FindDocumentWindow("TtestMdiFrm"));
          FCurModulo = host > 0 ? host : 1;
        }
        if (r == 0 || r == 2) {
          // The walk goes from the last window back and stops at the first with a tag from 1 to 7,
          // so the module's action is triggered at most once, and only if a chart window is
          // already open. With tags 3, 0, 9 and module 2, the 9 and the 0 are skipped and the 3
          // leads to ActionCartellaOrtod.
          const QList<QMdiSubWindow*> windows = frame->DocumentWindows();
          for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
            const int tag = DocumentWindowTag(*it);
            if (tag < 1 || tag > 7) continue;
            QCoreApplication::processEvents();
            if (const char* action = ModuleAction(FCurModulo)) Action(QString::fromLatin1(action))->trigger();
            break;
          }
        }
        auto invisible = [this](const char* a) { return !Action(QString::fromLatin1(a))->isVisible(); };
        // A module whose command is invisible to this operator makes the patient read-only at the
        // end. Modules 1 and 4 share the clinical command; modules 3 and 6 have no test here. For
        // example, module 5 with ActionCartellaPerio invisible sets hidden.
        hidden = ((FCurModulo == 1 || FCurModulo == 4) && invisible("ActionCartellaClinica")) ||
                 (FCurModulo == 2 && invisible("ActionCartellaOrtod")) ||
                 (FCurModulo == 5 && invisible("ActionCartellaPerio")) ||
                 (FCurModulo == 7 && invisible("ActionMedEstetica"));
      }
    }
    // 8. nothing redraws while the patient's datasets open
    SetPatientControlsEnabled(false);
    SetCurrentPatient(id);
    IsOperating = true;
    IsLoadingData = true;
    UpdateActionStates();
    QCoreApplication::processEvents();
    const std::vector<ds::DataSet*>& list =
        IsContabForn ? LoadDatasetsSupplier : (IsImmagini ? LoadDatasetsImages : LoadDatasetsDefault);
    for (ds::DataSet* d : list) {
      // Entries that are not SQL datasets, have no database or no select text, or are already open
      // are passed over, so a list may contain them without an error. The others open in list
      // order.
      auto* s = qobject_cast<ds::SqlDataSet*>(d);
      if (s && s->database() && !s->selectSQL().isEmpty() && !s->active()) s->open();
    }
    // 11. the price bar and the privacy picture of the main window
    if (!IsContabForn)
      if (IMainFrame* frame = MainFrame()) {
        // The price bar needs both conditions: the operator is not barred by noCont and
        // NO_BARRA_PREZZI is zero.
        const bool prices = !(OPAv() && FRecOp.State.contains(TOpState::noCont)) && FieldInt(IBIMP_CLIN, "NO_BARRA_PREZZI") == 0;
        if (QWidget* bar = frame->FramePart(QStringLiteral("PanelPrezzi"))) bar->setVisible(prices);
        if (QWidget* privacy = frame->FramePart(QStringLiteral("DbImgListImagePrivacy"))) privacy->show();
      }
  } catch (...) {
    failure = std::current_exception();
  }
  // 12. whatever happened above
  IsLoadingData = false;
  // LoadFolder runs even when the part above failed. If both fail, the earlier error is the one
  // reported, since the second may only follow from it.
  try {
    LoadFolder();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  // LoadFolder enables the controls itself on its normal path; this call covers the case where it
  // threw before getting there. When they are already enabled, the call does nothing.
  SetPatientControlsEnabled(true);
  IsLoadingData = false;
  IsOperating = false;
  if (hidden) SetReadOnly(true);
  UpdateActionStates();
  if (failure) std::rethrow_exception(failure);
}

// The numbers are the tags 1 to 7 that chart windows carry. Any other module, including the -1 for
// nothing chosen, gives a null pointer, which the caller must test before using the name.
const char* TDMClt::ModuleAction(int module) {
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

void TDMClt::SetPatientControlsEnabled(bool enabled) {
  // A request for the state already in force is dropped, which keeps disableControls and
  // enableControls paired. For instance, enabling while FPatientControlsDisabled is false compares
  // true with true and returns.
  if (enabled == !FPatientControlsDisabled) return;
  FPatientControlsDisabled = !enabled;
  for (ds::DataSet* d : PatientFileDatasets)
    if (d) enabled ? d->enableControls() : d->disableControls();
}

// Chooses the folder to show for a patient and returns ChooseFolder's result, leaving the module
// in FCurModulo and the folder number in the patient object. It then counts what the patient has
// on file. It works from the id passed in, because CaricaPaziente calls it before making that
// patient current.
int TDMClt::PosizionaCartella(int id) {
  pazHasImg = pazHasPerio = pazHasPresc = pazHasImplant = pazHasCeph = false;
  ResetDocumentsHint();
  db::Database* database = IBAn->database();
  db::Transaction* tr = database->defaultTransaction();
  if (!database->connected()) database->open();
  tr->startIfNeeded();

  TFolderChoiceInput in;
  in.openRows = folderRows(database, tr,
                           QStringLiteral("select modulo,numero_cartella from cartelle where codice_cliente = "
                                          ":codice_cliente and disattiva = '0' order by View_order,Data_Apertura desc"),
                           id);
  // Closed folders are read only for a patient without an open one; otherwise allRows stays empty.
  if (in.openRows.isEmpty())
    in.allRows = folderRows(database, tr,
                            QStringLiteral("select modulo,numero_cartella from cartelle where codice_cliente = "
                                           ":codice_cliente order by View_order,Data_Apertura desc"),
                            id);
  in.frontChartTag = FrontChartWindowTag();
  in.hostTag = DocumentWindowTag(FindDocumentWindow("TtestMdiFrm"));
  in.deptMode = OPAv() && FieldText(IBIMP_CLIN, "MOD_REPARTO") == QLatin1String("1");
  // The department's module is looked up only in department mode, which spares a query on the
  // configuration database.
  if (in.deptMode) in.deptModule = DepartmentModule(FRecOp.repdef);
  const TFolderChoice choice = ChooseFolder(in);
  FCurModulo = choice.curModulo;
  FPatient->SetCurOpenCart(choice.curOpenCart);
  // Result 2 leaves before the counts, so the five flags cleared at the top stay false.
  if (choice.result == 2) return 2;

  // 6. what the patient has, for the windows' commands
  pazHasPresc = count(database, tr,
                      QStringLiteral("select count(codice_cliente) from prescrizioni where codice_cliente = "
                                     ":codice_cliente and IDTIPO <= 2"),
                      id) > 0;
  // Images may live in a database of their own, with its own connection and transaction to
  // prepare; without one the patient's database is used.
  db::Database* images = IBImmagini->database() ? IBImmagini->database() : database;
  if (!images->connected()) images->open();
  images->defaultTransaction()->startIfNeeded();
  pazHasImg = count(images, images->defaultTransaction(),
                    QStringLiteral("select count(codice_cliente) from immagini where codice_cliente = :codice_cliente"),
                    id) > 0;
  pazHasImplant = count(database, tr,
                        QStringLiteral("select count(codice_cliente) from implant where codice_cliente = :codice_cliente"),
                        id) > 0;
  pazHasPerio = count(database, tr,
                      QStringLiteral("select count(codice_cliente) from sondaggi where codice_cliente = :codice_cliente"),
                      id) > 0;
  // Unlike the yes/no flags, this keeps the number itself, because the tooltip shows it: 3 gives
  // "Ci sono 3 documenti in evidenza".
  pazHasDocEv = count(database, tr,
                      QStringLiteral("select count(codice_cliente) from documenti where codice_cliente = "
                                     ":codice_cliente and evidenzia = '1'"),
                      id);
  if (pazHasDocEv > 0) {
    QAction* a = Action(cmd::ActionAnLettera);
    a->setProperty("ImageIndex", 62);
    a->setToolTip(QStringLiteral("Ci sono %1 documenti in evidenza").arg(pazHasDocEv));
  }
  const int toIssue = count(database, tr,
                            QStringLiteral("select count(codice_cliente) from documenti where codice_cliente = "
                                           ":codice_cliente and icona = -1"),
                            id);
  if (toIssue > 0)
    dxAlertWindowManager1->Show(QStringLiteral("Documenti"), QStringLiteral("Ci sono %1 documenti da emettere").arg(toIssue), 6);
  pazHasCeph = false;
  return choice.result;
}

// Gives 0 for an empty department, a closed configuration database or a department without a row,
// so 0 means no module is known.
int TDMClt::DepartmentModule(const QString& department) {
  if (department.isEmpty() || !IBDatabaseConfig->connected()) return 0;
  db::Query q(IBDatabaseConfig, IBTransactionConfig);
  IBTransactionConfig->startIfNeeded();
  q.setSQL(QStringLiteral("select MODULO from REPARTO where ID_REPARTO = :ID"));
  q.bind(QStringLiteral("ID"), department);
  q.execute();
  const int module = q.next() ? q.value(0).asInteger() : 0;
  q.close();
  return module;
}

// Returns the tag of the frontmost chart window, or -1 when there is no main frame, no document
// window or none tagged 1 to 7. Windows in front with other tags are skipped, not taken as the
// answer.
int TDMClt::FrontChartWindowTag() const {
  IMainFrame* frame = MainFrame();
  if (!frame) return -1;
  const QList<QMdiSubWindow*> windows = frame->DocumentWindows();
  if (windows.isEmpty()) return -1;
  QList<QMdiSubWindow*> order = windows;
  // QMdiArea lists its windows in stacking order with the topmost last, which is why the loop runs
  // backwards. A window without an area leaves the frame's own order in use.
  if (QMdiArea* area = windows.first()->mdiArea()) order = area->subWindowList(QMdiArea::StackingOrder);
  for (auto it = order.crbegin(); it != order.crend(); ++it) {  // the front first
    const int tag = DocumentWindowTag(*it);
    if (tag >= 1 && tag <= 7) return tag;
  }
  return -1;
}

// --- the folder

void TDMClt::LoadFolder() {
  QCoreApplication::processEvents();
  try {
    // 2. this workstation holds the patient; the others holding him are announced
    AcquireLock(IBAn->database(), CurId());
    // 3. the folder to show
    if (CurOpenCart() == -100) {
      // A folder number of -100 asks for a new folder. The number is read back from the row after
      // the post and made current, so that PositionFolder below finds the new folder.
      if (!IBCart->active()) IBCart->open();
      IBCart->append();
      IBCart->post();
      FPatient->SetCurOpenCart(IBCart->fieldByName(QStringLiteral("NUMERO_CARTELLA")).asInteger());
      IsOperating = true;
      // The privacy document is queued only for a newly created folder, and only when ID_PRIVACY
      // names one.
      const int privacy = FieldInt(IBIMP_CLIN, "ID_PRIVACY");
      if (!IsContabForn && privacy > 0) AggiungiDocEmettere(privacy, true);
    } else {
      PositionFolder();
    }
    // 5. a closed folder of another doctor stays shut for an operator without that right
    if (OPAv() && FRecOp.State.contains(TOpState::no_cartchiuse) && FieldText(IBCart, "DISATTIVA") == QLatin1String("1") &&
        FieldText(IBCart, "DOTTORE") != FRecOp.Sigla) {
      ui::showMessage(
          QStringLiteral("Cartella clinica chiusa non visionabile perchè l'operatore non è abilitato nella cartella clinica"));
      CloseFolderDetails();
    } else {
      OpenFolderDetails();
    }
    SetPatientControlsEnabled(true);
    // The cursor is placed on the folder again, now that the controls follow the datasets. This
    // runs for a folder left shut as well as for an opened one.
    PositionFolder();
    IsOperating = false;
    ShowPatientStatusText();
    // This has to come before the credit warning below, which asks ReadOnly().
    ApplyReadOnlyState();
    CaricaTotaliCartella();
    if (!IsContabForn && IBClin->active()) IBClin->locate(QStringLiteral("VIEWID"), 1);
    MostraNote();
    if (!IsContabForn) {
      if (!ReadOnly()) {
        const Currency fido = IBCart->active() && IBCart->findField(QStringLiteral("FIDO_PAZ"))
                                  ? IBCart->fieldByName(QStringLiteral("FIDO_PAZ")).asCurrency()
                                  : Currency();
        const Currency saldo = IBCart->active() && IBCart->findField(QStringLiteral("SALDOPARZIALE"))
                                   ? IBCart->fieldByName(QStringLiteral("SALDOPARZIALE")).asCurrency()
                                   : Currency();
        // The limit must be above zero and strictly below the balance. A limit of 500 warns at a
        // balance of 620 but not at 500, and a limit of 0 gives no warning. A missing column
        // counts as zero, which also prevents the alert.
        if (Currency() < fido && fido < saldo)
          dxAlertWindowManager1->Show(QStringLiteral("Avviso"), QStringLiteral("Paziente evidenziato contabilmente"), 4)
              ->RemoveButtons();
      }
      if (!IBDSOperatoriClin->active() && IBDatabaseConfig->connected()) IBDSOperatoriClin->open();
      CheckMedicalHistory();
      UpdateQuickList();
    }
  } catch (const std::exception& e) {
    // The flags are cleared here too, because the return and the rethrow below skip the last two
    // lines of the method.
    IsLoadingData = false;
    IsOperating = false;
    // An error whose text starts with "Canvas" is treated as exhausted memory and ends the
    // program. Other errors go on to the caller; CaricaPaziente finishes its restoring before it
    // reports them.
    if (QString::fromUtf8(e.what()).startsWith(QLatin1String("Canvas"), Qt::CaseInsensitive)) {
      ui::showMessage(QStringLiteral("Errore di memoria. Lumetra verrà chiuso ed è necessario riaprirlo e ricercare "
                                     "nuovamente il paziente"));
      terminateApplication();
      return;
    }
    throw;
  }
  IsLoadingData = false;
  IsOperating = false;
}

void TDMClt::PositionFolder() {
  // Folder -1 searches by module, and 0 or more by patient and folder number. Other negative
  // values, such as -100, leave the cursor where it is, as does -1 with no module chosen.
  if (!IBCart->active()) return;
  if (CurOpenCart() == -1) {
    if (FCurModulo != -1) IBCart->locate(QStringLiteral("MODULO"), FCurModulo);
  } else if (CurOpenCart() >= 0) {
    IBCart->locate(QStringLiteral("CODICE_CLIENTE;NUMERO_CARTELLA"), QVariantList{CurId(), CurOpenCart()});
  }
}

void TDMClt::OpenFolderDetails() {
  WaitCursor wait;
  // The parameters come from the current row of IBCart, so the folder must be positioned before
  // this call. With no row nothing is opened and the windows get no message.
  if (!IBCart->active() || IBCart->isEmpty()) return;
  const QVariant code = IBCart->fieldByName(QStringLiteral("CODICE_CLIENTE")).value();
  const QVariant folder = IBCart->fieldByName(QStringLiteral("NUMERO_CARTELLA")).value();
  for (ds::SqlDataSet* d : {IBClin, IBSClin, IBContabPag, IBContabDep, IBContabFat, IBContabScad, IBContabPrev})
    d->setParam(QStringLiteral("codice_cliente"), code);
  // These two take the folder number whatever IsUnione says.
  IBSClin->setParam(QStringLiteral("numero_cartella"), folder);
  IBContabPrev->setParam(QStringLiteral("numero_cartella"), folder);
  // With IsUnione set, these five datasets are given only the patient here and no folder number.
  if (!IsUnione)
    for (ds::SqlDataSet* d : {IBClin, IBContabPag, IBContabDep, IBContabFat, IBContabScad})
      d->setParam(QStringLiteral("numero_cartella"), folder);
  try {
    // Each dataset is closed first, so that opening it runs the query with the parameters just
    // set.
    IBClin->close();
    IBClin->open();
    IBSClin->close();
    IBSClin->open();
    SendToDocumentWindows(MsgStatoPaziente, 1, 0);
  } catch (const std::exception& e) {
    // The chart rows stay closed; the folder is shown without them.
    WriteLogLine(QStringLiteral("Prestazioni della cartella non aperte: %1").arg(QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
  }
  MostraWidegt();
  // A separate try lets the account rows open even when the chart rows failed. A failure here
  // stops the rest of the list, is logged and does not interrupt the load.
  try {
    for (ds::SqlDataSet* d : {IBContabPag, IBContabFat, IBDetFat, IBContabScad, IBContabDep}) {
      d->close();
      d->open();
    }
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Movimenti contabili della cartella non aperti: %1").arg(QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
  }
}

void TDMClt::CloseFolderDetails() {
  // The windows hear of the change and the widgets are saved while the datasets are still open;
  // the closing comes last.
  SendToDocumentWindows(MsgStatoPaziente, 0, 0);
  SaveFolderWidgets();
  for (ds::SqlDataSet* d : {IBDetFat, IBSClin, IBClin, IBContabPag, IBContabFat, IBContabScad, IBContabDep}) d->close();
}

void TDMClt::MostraWidegt() {
  // The chart widgets come with the chart window's widget container.
}

void TDMClt::ApplyReadOnlyState() {
  // Collects the facts and leaves the decision to FolderReadOnly. Without a folder row the
  // disattiva value stays unset. The result replaces the earlier state, so a stricter one, like
  // the hidden case in CaricaPaziente, must be set afterwards.
  TReadOnlyInputs in;
  in.opAv = OPAv();
  in.cartReadonly = FRecOp.State.contains(TOpState::cart_readonly);
  if (IBCart->active() && !IBCart->isEmpty()) in.disattiva = IBCart->fieldByName(QStringLiteral("DISATTIVA")).value();
  in.heldElsewhere = PatientHeldElsewhere;
  in.fullLock = IsFullLock;
  SetReadOnly(FolderReadOnly(in));
}

void TDMClt::CheckMedicalHistory() {
  // Errors in here are logged and shown but not passed on, so an unreadable medical history does
  // not stop the patient from loading.
  if (!IBAn->active()) return;
  try {
    if (!IBAnmnesi->active()) IBAnmnesi->open();
    SyncAnamnesisTable();
    const int months = FieldInt(IBIMP_CLIN, "ANAM_AVVISO");
    if (months > 0 && !IBAnmnesi->isEmpty()) {
      const QDate date = IBAnmnesi->findField(QStringLiteral("DATA")) ? IBAnmnesi->fieldByName(QStringLiteral("DATA")).asDate()
                                                                      : QDate();
      // With ANAM_AVVISO at 6, a history taken on the 10th of a month warns from the 11th six
      // months later, since the limit day itself is not yet past. Zero months or an invalid date
      // gives no warning.
      if (date.isValid() && QDate::currentDate() > date.addMonths(months))
        dxAlertWindowManager1
            ->Show(QStringLiteral("Anamnesi"),
                   QStringLiteral("Paziente con anamnesi risalente al ") + date.toString(QStringLiteral("dd/MM/yyyy")), 1)
            ->RemoveButtons();
    }
    // Without a breakpoint query (the questionnaire's alert fields) only the block flag speaks.
    if (FieldInt(IBAnmnesi, "BLOCCA_INTRO") == 1) {
      // Waiting events are handled first, which gives the alert above a chance to be drawn before
      // the message appears.
      QCoreApplication::processEvents();
      ui::showMessage(QStringLiteral("Paziente con Anamnesi da controllare"));
    }
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Anamnesi: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
    ui::showMessage(QStringLiteral("Si è verificato un errore nella lettura della tabella Anamnesi\r\nE' possibile "
                                   "continuare a lavorare ma far verificare la più presto il file al servizio tecnico Quor"));
  }
}

void TDMClt::SyncAnamnesisTable() {
  // The questionnaire's own columns and its breakpoint query come with the
  // medical-history questionnaire; until then ANAMNESI keeps its fixed columns.
}

void TDMClt::ShowPatientStatusText() {
  IMainFrame* frame = MainFrame();
  if (!frame) return;
  TPatientStatusFields p;
  p.allCog = IBAn->active() ? IBAn->fieldByName(QStringLiteral("ALL_COG")).asString() : QString();
  const QDate born = IBAn->active() && IBAn->findField(QStringLiteral("DATA_DI_NASCITA"))
                         ? IBAn->fieldByName(QStringLiteral("DATA_DI_NASCITA")).asDate()
                         : QDate();
  // An invalid or missing birth date becomes an empty text, and PatientStatusText builds the line
  // from the texts collected here, the BARRA_MSG setting and the file index.
  p.dataDiNascita = born.isValid() ? born.toString(QStringLiteral("dd/MM/yyyy")) : QString();
  p.cf = FieldText(IBAn, "CF");
  p.badge = FieldText(IBAn, "BADGE");
  p.convenzionato = FieldText(IBAn, "CONVENZIONATO");
  frame->SetPatientStatusText(PatientStatusText(FieldInt(IBIMP_CLIN, "BARRA_MSG"), CurIdFile(), p));
}

bool TDMClt::ControllaModulo() {
  // Answers whether the open chart windows suit the current folder. One window tagged 1 to 7 that
  // differs from the folder's MODULO is enough for false: module 1 with a window tagged 5, for
  // example. With nothing to compare the answer is true.
  if (IsContabForn || !IBCart->active()) return true;
  IMainFrame* frame = MainFrame();
  if (!frame || !frame->ActiveDocumentWindow()) return true;
  const int module = FieldInt(IBCart, "MODULO");
  const QList<QMdiSubWindow*> windows = frame->DocumentWindows();
  for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
    const int tag = DocumentWindowTag(*it);
    if (tag >= 1 && tag <= 7 && tag != module) {
      // The folder choice is left to Timer1Timer, which runs from the event loop after this method
      // has returned false to its caller.
      Timer1->start();
      return false;
    }
  }
  return true;
}

void TDMClt::Timer1Timer() {
  // Stopped before anything else, so that the timer cannot fire again while the triggered action
  // processes events.
  Timer1->stop();
  // The folder choice runs with no patient current, so it only chooses; the patient
  // comes back whatever the choice does (until the chart window's choice exists the
  // command does nothing and the folder stays).
  const int patient = CurId();
  {
    // The guard restores the patient even if the action throws, and its block closes before the
    // CurId() test below, which therefore sees the patient again and not the temporary 0.
    const auto back = qScopeGuard([this, patient] { FPatient->SetCurId(patient); });
    FPatient->SetCurId(0);
    Action(cmd::ActionSceltaCartella)->trigger();
  }
  if (CurId() <= 0) return;
  IsOperating = true;
  const auto end = qScopeGuard([this] { IsOperating = false; });
  if (FDentalChart) ScegliSfondo();  // the folder's own background, else its module's default
  // Same order as in LoadFolder: the details are opened first, then the read-only state is
  // decided, then the totals are loaded.
  OpenFolderDetails();
  ApplyReadOnlyState();
  CaricaTotaliCartella();
  if (IsImmagini && FieldInt(IB_IMPIMG, "SEPARATE_IMAGE") == 0) {
    // The image window shows the current folder's images.
    if (!IBImmagini->active()) IBImmagini->open();
  }
}

// --- the quick list of the day's patients

void TDMClt::UpdateQuickList() {
  IMainFrame* frame = MainFrame();
  if (!IsMenuVeloce || !frame || !IBAn->active()) return;
  const QString badge = FieldText(IBAn, "BADGE");
  // The badge identifies a patient in the list, so one loaded twice is selected again and not
  // added a second time. A new one goes to the end: with two entries already there, he gets index
  // 2.
  int at = IndexOfListValue(listLastPaz, badge);
  if (at < 0) {
    listLastPaz << QuickListLine(FieldText(IBAn, "COGNOME"), FieldText(IBAn, "NOME"), badge);
    at = int(listLastPaz.size()) - 1;
  }
  IndexLastPazSelected = at;
  frame->SetQuickList(listLastPaz, IndexLastPazSelected);
}
