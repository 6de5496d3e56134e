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
#include "Commands.h"
#include "AlertWindow.h"
#include "DMClt.h"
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
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

int count(db::Database* database, db::Transaction* tr, const QString& sql, int code) {
  db::Query q(database, tr);
  q.setSQL(sql);
  q.bind(QStringLiteral("codice_cliente"), code);
  q.execute();
  const int n = q.next() ? q.value(0).asInteger() : 0;
  q.close();
  return n;
}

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
  TDMClt& dm = Facade();
  if (!dm.IsOpLoggedIn()) return;
  // An operator kept out of every chart and account window searches from the image window only.
  const TOpStateSet& s = dm.FRecOp.State;
  if (!dm.IsImmagini && dm.OPAv() && s.contains(TOpState::noClin) && s.contains(TOpState::noCont) &&
      s.contains(TOpState::noOrto) && s.contains(TOpState::noPerio))
    return;
  if (CurIdFile() == -1 && !dm.listDB.empty()) dm.SetCurIdFile(0);
  const int oldId = CurId(), oldFile = CurIdFile();
  SearchPatient(false);
  if (CurId() <= 0 && oldId > 0) {
    // A cancelled search gives the previous patient back; the search closed him.
    PatientHeldElsewhere = false;
    WaitCursor wait;
    dm.SetCurIdFile(oldFile);
    CaricaPaziente(oldId);
  }
}

int TPatientSession::SearchPatient(bool forDelete) {
  TDMClt& dm = Facade();
  int code = 0, file = -1;
  bool chosen = false;
  if (forDelete && CurId() > 0) {
    switch (DMDialogs().AnagrafDelConfirm(FieldText(dm.IBAn, "ALL_COG"))) {
      case TDelConfirmChoice::Cancel: return 0;
      case TDelConfirmChoice::CurrentPatient:
        code = CurId();
        file = CurIdFile();
        chosen = true;
        break;
      case TDelConfirmChoice::SearchAnother: break;
    }
  }
  ActionChiudiAnExecute();
  if (!chosen) {
    std::unique_ptr<ISearchAnDialog> dlg = DMDialogs().SearchAn();
    if (forDelete) {
      dlg->HideApplica();
      dlg->AppendCaption(QStringLiteral(" per la cancellazione"));
    }
    if (dlg->Execute() && dlg->ID() > 0) {
      code = dlg->ID();
      file = dlg->IDFile();
      chosen = true;
    }
  }
  QCoreApplication::processEvents();
  if (!chosen) return 0;
  dm.SetCurIdFile(file);
  if (!forDelete) CaricaPaziente(code);
  return code;
}

// --- loading a patient

void TPatientSession::CaricaPaziente(int id) {
  TDMClt& dm = Facade();
  if (CurIdFile() < 0) dm.SetCurIdFile(0);
  dm.IsOperating = true;
  const bool deptFilter = dm.OPAv() && FieldText(dm.IBIMP_CLIN, "MOD_REPARTO") == QLatin1String("1") && !dm.FRecOp.reparto.isEmpty();
  dm.IBCart->setFiltered(deptFilter);
  if (dm.MemDBCod->filtered() != deptFilter) {
    dm.MemDBCod->setFiltered(deptFilter);
    if (dm.MemDBCod->active()) dm.MemDBCod->first();
  }
  bool hidden = false;
  std::exception_ptr failure;
  try {
    // 5. the operator the load works for
    if (!dm.IBOpLogged->active() && dm.IBDatabaseConfig->connected()) {
      QString sigla = FieldText(dm.IBIMP_CLIN, "OP_PRINC");
      if (dm.OPAv()) sigla = dm.FRecOp.Sigla;
      else if (sigla.isEmpty()) sigla = FieldText(dm.IBDSOperatori, "SIGLA");
      dm.IBOpLogged->setParam(QStringLiteral("Sigla"), sigla);
      dm.IBOpLogged->open();
    }
    dm.FCurModulo = -1;
    SetCurOpenCart(-1);
    if (!dm.IsContabForn) {
      IMainFrame* frame = MainFrame();
      if (!frame) {
        if (PosizionaCartella(id) == 2) dm.FCurModulo = qApp->property("Tag").toInt();
      } else if (!frame->DocumentWindows().isEmpty()) {
        const int r = PosizionaCartella(id);
        if (r == 2) {
          const int host = DocumentWindowTag(FindDocumentWindow("TtestMdiFrm"));
          dm.FCurModulo = host > 0 ? host : 1;
        }
        if (r == 0 || r == 2) {
          const QList<QMdiSubWindow*> windows = frame->DocumentWindows();
          for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
            const int tag = DocumentWindowTag(*it);
            if (tag < 1 || tag > 7) continue;
            QCoreApplication::processEvents();
            if (const char* action = ModuleAction(TModulesGateway::ChartModule(dm, dm.FCurModulo)))
              dm.Action(QString::fromLatin1(action))->trigger();
            break;
          }
        }
        auto invisible = [&dm](const char* a) { return !dm.Action(QString::fromLatin1(a))->isVisible(); };
        hidden = ((dm.FCurModulo == 1 || dm.FCurModulo == 4) && invisible("ActionCartellaClinica")) ||
                 (dm.FCurModulo == 2 && invisible("ActionCartellaOrtod")) ||
                 (dm.FCurModulo == 5 && invisible("ActionCartellaPerio")) ||
                 (TModulesGateway::ChartModule(dm, dm.FCurModulo) == 7 && !TModulesGateway::ChartAvailable(dm, 7));
      }
    }
    // 8. nothing redraws while the patient's datasets open
    SetPatientControlsEnabled(false);
    dm.SetCurrentPatient(id);
    dm.IsOperating = true;
    dm.IsLoadingData = true;
    dm.UpdateActionStates();
    QCoreApplication::processEvents();
    const std::vector<ds::DataSet*>& list =
        dm.IsContabForn ? dm.LoadDatasetsSupplier : (dm.IsImmagini ? dm.LoadDatasetsImages : dm.LoadDatasetsDefault);
    for (ds::DataSet* d : list) {
      auto* s = qobject_cast<ds::SqlDataSet*>(d);
      if (s && s->database() && !s->selectSQL().isEmpty() && !s->active()) s->open();
    }
    // 11. the price bar and the privacy picture of the main window
    if (!dm.IsContabForn)
      if (IMainFrame* frame = MainFrame()) {
        const bool prices = !(dm.OPAv() && dm.FRecOp.State.contains(TOpState::noCont)) && FieldInt(dm.IBIMP_CLIN, "NO_BARRA_PREZZI") == 0;
        if (QWidget* bar = frame->PriceBar()) bar->setVisible(prices);
        if (QWidget* privacy = frame->PrivacyIcon()) privacy->show();
      }
  } catch (...) {
    failure = std::current_exception();
  }
  // 12. whatever happened above
  dm.IsLoadingData = false;
  try {
    LoadFolder();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  SetPatientControlsEnabled(true);
  dm.IsLoadingData = false;
  dm.IsOperating = false;
  if (hidden) dm.SetReadOnly(true);
  dm.UpdateActionStates();
  if (failure) std::rethrow_exception(failure);
}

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

void TPatientSession::SetPatientControlsEnabled(bool enabled) {
  TDMClt& dm = Facade();
  if (enabled == !dm.FPatientControlsDisabled) return;
  dm.FPatientControlsDisabled = !enabled;
  for (ds::DataSet* d : dm.PatientFileDatasets)
    if (d) enabled ? d->enableControls() : d->disableControls();
}

int TPatientSession::PosizionaCartella(int id) {
  TDMClt& dm = Facade();
  dm.pazHasImg = dm.pazHasPerio = dm.pazHasPresc = dm.pazHasImplant = dm.pazHasCeph = false;
  ResetDocumentsHint();
  db::Database* database = dm.IBAn->database();
  db::Transaction* tr = database->defaultTransaction();
  if (!database->connected()) database->open();
  tr->startIfNeeded();

  TFolderChoiceInput in;
  in.openRows = folderRows(database, tr,
                           QStringLiteral("select modulo,numero_cartella from cartelle where codice_cliente = "
                                          ":codice_cliente and disattiva = '0' order by View_order,Data_Apertura desc"),
                           id);
  if (in.openRows.isEmpty())
    in.allRows = folderRows(database, tr,
                            QStringLiteral("select modulo,numero_cartella from cartelle where codice_cliente = "
                                           ":codice_cliente order by View_order,Data_Apertura desc"),
                            id);
  in.frontChartTag = FrontChartWindowTag();
  in.hostTag = DocumentWindowTag(FindDocumentWindow("TtestMdiFrm"));
  in.deptMode = dm.OPAv() && FieldText(dm.IBIMP_CLIN, "MOD_REPARTO") == QLatin1String("1");
  if (in.deptMode) in.deptModule = DepartmentModule(dm.FRecOp.repdef);
  const TFolderChoice choice = ChooseFolder(in);
  dm.FCurModulo = choice.curModulo;
  SetCurOpenCart(choice.curOpenCart);
  if (choice.result == 2) return 2;

  // 6. what the patient has, for the windows' commands
  dm.pazHasPresc = count(database, tr,
                      QStringLiteral("select count(codice_cliente) from prescrizioni where codice_cliente = "
                                     ":codice_cliente and IDTIPO <= 2"),
                      id) > 0;
  db::Database* images = dm.IBImmagini->database() ? dm.IBImmagini->database() : database;
  if (!images->connected()) images->open();
  images->defaultTransaction()->startIfNeeded();
  dm.pazHasImg = count(images, images->defaultTransaction(),
                    QStringLiteral("select count(codice_cliente) from immagini where codice_cliente = :codice_cliente"),
                    id) > 0;
  dm.pazHasImplant = count(database, tr,
                        QStringLiteral("select count(codice_cliente) from implant where codice_cliente = :codice_cliente"),
                        id) > 0;
  dm.pazHasPerio = count(database, tr,
                      QStringLiteral("select count(codice_cliente) from sondaggi where codice_cliente = :codice_cliente"),
                      id) > 0;
  dm.pazHasDocEv = count(database, tr,
                      QStringLiteral("select count(codice_cliente) from documenti where codice_cliente = "
                                     ":codice_cliente and evidenzia = '1'"),
                      id);
  if (dm.pazHasDocEv > 0) {
    QAction* a = dm.Action(cmd::ActionAnLettera);
    a->setProperty("ImageIndex", 62);
    a->setToolTip(QStringLiteral("Ci sono %1 documenti in evidenza").arg(dm.pazHasDocEv));
  }
  const int toIssue = count(database, tr,
                            QStringLiteral("select count(codice_cliente) from documenti where codice_cliente = "
                                           ":codice_cliente and icona = -1"),
                            id);
  if (toIssue > 0)
    dm.dxAlertWindowManager1->Show(QStringLiteral("Documenti"), QStringLiteral("Ci sono %1 documenti da emettere").arg(toIssue), 6);
  dm.pazHasCeph = false;
  return choice.result;
}

int TPatientSession::DepartmentModule(const QString& department) {
  TDMClt& dm = Facade();
  if (department.isEmpty() || !dm.IBDatabaseConfig->connected()) return 0;
  db::Query q(dm.IBDatabaseConfig, dm.IBTransactionConfig);
  dm.IBTransactionConfig->startIfNeeded();
  q.setSQL(QStringLiteral("select MODULO from REPARTO where ID_REPARTO = :ID"));
  q.bind(QStringLiteral("ID"), department);
  q.execute();
  const int module = q.next() ? q.value(0).asInteger() : 0;
  q.close();
  return module;
}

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
  TDMClt& dm = Facade();
  QCoreApplication::processEvents();
  try {
    // 2. this workstation holds the patient; the others holding him are announced
    AcquireLock(dm.IBAn->database(), CurId());
    // 3. the folder to show
    if (CurOpenCart() == -100) {
      if (!dm.IBCart->active()) dm.IBCart->open();
      dm.IBCart->append();
      dm.IBCart->post();
      SetCurOpenCart(dm.IBCart->fieldByName(QStringLiteral("NUMERO_CARTELLA")).asInteger());
      dm.IsOperating = true;
      const int privacy = FieldInt(dm.IBIMP_CLIN, "ID_PRIVACY");
      if (!dm.IsContabForn && privacy > 0) dm.AggiungiDocEmettere(privacy, true);
    } else {
      PositionFolder();
    }
    // 5. a closed folder of another doctor stays shut for an operator without that right
    if (dm.OPAv() && dm.FRecOp.State.contains(TOpState::no_cartchiuse) && FieldText(dm.IBCart, "DISATTIVA") == QLatin1String("1") &&
        FieldText(dm.IBCart, "DOTTORE") != dm.FRecOp.Sigla) {
      ui::showMessage(
          QStringLiteral("Cartella clinica chiusa non visionabile perchè l'operatore non è abilitato nella cartella clinica"));
      CloseFolderDetails();
    } else {
      OpenFolderDetails();
    }
    SetPatientControlsEnabled(true);
    PositionFolder();
    dm.IsOperating = false;
    // The folder's scroll was quiet while the patient loaded: its own background now.
    if (dm.FDentalChart) dm.ScegliSfondo();
    ShowPatientStatusText();
    ApplyReadOnlyState();
    dm.CaricaTotaliCartella();
    if (!dm.IsContabForn && dm.IBClin->active()) dm.IBClin->locate(QStringLiteral("VIEWID"), 1);
    dm.MostraNote();
    if (!dm.IsContabForn) {
      if (!dm.ReadOnly()) {
        const Currency fido = dm.IBCart->active() && dm.IBCart->findField(QStringLiteral("FIDO_PAZ"))
                                  ? dm.IBCart->fieldByName(QStringLiteral("FIDO_PAZ")).asCurrency()
                                  : Currency();
        const Currency saldo = dm.IBCart->active() && dm.IBCart->findField(QStringLiteral("SALDOPARZIALE"))
                                   ? dm.IBCart->fieldByName(QStringLiteral("SALDOPARZIALE")).asCurrency()
                                   : Currency();
        if (Currency() < fido && fido < saldo)
          dm.dxAlertWindowManager1->Show(QStringLiteral("Avviso"), QStringLiteral("Paziente evidenziato contabilmente"), 4)
              ->RemoveButtons();
      }
      if (!dm.IBDSOperatoriClin->active() && dm.IBDatabaseConfig->connected()) dm.IBDSOperatoriClin->open();
      CheckMedicalHistory();
      UpdateQuickList();
    }
  } catch (const std::exception& e) {
    dm.IsLoadingData = false;
    dm.IsOperating = false;
    if (QString::fromUtf8(e.what()).startsWith(QLatin1String("Canvas"), Qt::CaseInsensitive)) {
      ui::showMessage(QStringLiteral("Errore di memoria. Lumetra verrà chiuso ed è necessario riaprirlo e ricercare "
                                     "nuovamente il paziente"));
      dm.terminateApplication();
      return;
    }
    throw;
  }
  dm.IsLoadingData = false;
  dm.IsOperating = false;
}

void TPatientSession::PositionFolder() {
  TDMClt& dm = Facade();
  if (!dm.IBCart->active()) return;
  if (CurOpenCart() == -1) {
    if (dm.FCurModulo != -1) dm.IBCart->locate(QStringLiteral("MODULO"), dm.FCurModulo);
  } else if (CurOpenCart() >= 0) {
    dm.IBCart->locate(QStringLiteral("CODICE_CLIENTE;NUMERO_CARTELLA"), QVariantList{CurId(), CurOpenCart()});
  }
}

void TPatientSession::OpenFolderDetails() {
  TDMClt& dm = Facade();
  WaitCursor wait;
  if (!dm.IBCart->active() || dm.IBCart->isEmpty()) return;
  const QVariant code = dm.IBCart->fieldByName(QStringLiteral("CODICE_CLIENTE")).value();
  const QVariant folder = dm.IBCart->fieldByName(QStringLiteral("NUMERO_CARTELLA")).value();
  for (ds::SqlDataSet* d : {dm.IBClin, dm.IBSClin, dm.IBContabPag, dm.IBContabDep, dm.IBContabFat, dm.IBContabScad, dm.IBContabPrev})
    d->setParam(QStringLiteral("codice_cliente"), code);
  dm.IBSClin->setParam(QStringLiteral("numero_cartella"), folder);
  dm.IBContabPrev->setParam(QStringLiteral("numero_cartella"), folder);
  if (!dm.IsUnione)
    for (ds::SqlDataSet* d : {dm.IBClin, dm.IBContabPag, dm.IBContabDep, dm.IBContabFat, dm.IBContabScad})
      d->setParam(QStringLiteral("numero_cartella"), folder);
  try {
    dm.IBClin->close();
    dm.IBClin->open();
    dm.IBSClin->close();
    dm.IBSClin->open();
    SendToDocumentWindows(MsgStatoPaziente, 1, 0);
  } catch (const std::exception& e) {
    // The chart rows stay closed; the folder is shown without them.
    WriteLogLine(QStringLiteral("Prestazioni della cartella non aperte: %1").arg(QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
  }
  MostraWidegt();
  try {
    for (ds::SqlDataSet* d : {dm.IBContabPag, dm.IBContabFat, dm.IBDetFat, dm.IBContabScad, dm.IBContabDep}) {
      d->close();
      d->open();
    }
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Movimenti contabili della cartella non aperti: %1").arg(QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
  }
}

void TPatientSession::CloseFolderDetails() {
  TDMClt& dm = Facade();
  SendToDocumentWindows(MsgStatoPaziente, 0, 0);
  SaveFolderWidgets();
  for (ds::SqlDataSet* d : {dm.IBDetFat, dm.IBSClin, dm.IBClin, dm.IBContabPag, dm.IBContabFat, dm.IBContabScad, dm.IBContabDep}) d->close();
}

void TPatientSession::MostraWidegt() {
  IWidgetContainer* widgets = WidgetContainer();
  if (!widgets) return;
  TDMClt& dm = Facade();
  QString document;
  int folder = 0;
  if (dm.IBCart->active() && !dm.IBCart->isEmpty()) {
    document = FieldText(dm.IBCart, "WIDGET");
    folder = FieldInt(dm.IBCart, "NUMERO_CARTELLA");
  }
  widgets->ReadFromXML(document, folder);
}

void TPatientSession::ApplyReadOnlyState() {
  TDMClt& dm = Facade();
  TReadOnlyInputs in;
  in.opAv = dm.OPAv();
  in.cartReadonly = dm.FRecOp.State.contains(TOpState::cart_readonly);
  if (dm.IBCart->active() && !dm.IBCart->isEmpty()) in.disattiva = dm.IBCart->fieldByName(QStringLiteral("DISATTIVA")).value();
  in.heldElsewhere = PatientHeldElsewhere;
  in.fullLock = dm.IsFullLock;
  dm.SetReadOnly(FolderReadOnly(in));
}

void TPatientSession::ShowPatientStatusText() {
  TDMClt& dm = Facade();
  IMainFrame* frame = MainFrame();
  if (!frame) return;
  TPatientStatusFields p;
  p.allCog = dm.IBAn->active() ? dm.IBAn->fieldByName(QStringLiteral("ALL_COG")).asString() : QString();
  const QDate born = dm.IBAn->active() && dm.IBAn->findField(QStringLiteral("DATA_DI_NASCITA"))
                         ? dm.IBAn->fieldByName(QStringLiteral("DATA_DI_NASCITA")).asDate()
                         : QDate();
  p.dataDiNascita = born.isValid() ? born.toString(QStringLiteral("dd/MM/yyyy")) : QString();
  p.cf = FieldText(dm.IBAn, "CF");
  p.badge = FieldText(dm.IBAn, "BADGE");
  p.convenzionato = FieldText(dm.IBAn, "CONVENZIONATO");
  frame->SetPatientStatusText(PatientStatusText(FieldInt(dm.IBIMP_CLIN, "BARRA_MSG"), CurIdFile(), p));
}

bool TPatientSession::ControllaModulo() {
  TDMClt& dm = Facade();
  if (dm.IsContabForn || !dm.IBCart->active()) return true;
  IMainFrame* frame = MainFrame();
  if (!frame || !frame->ActiveDocumentWindow()) return true;
  const int module = FieldInt(dm.IBCart, "MODULO");
  const QList<QMdiSubWindow*> windows = frame->DocumentWindows();
  for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
    const int tag = DocumentWindowTag(*it);
    if (tag >= 1 && tag <= 7 && tag != TModulesGateway::ChartModule(dm, module)) {
      dm.Timer1->start();
      return false;
    }
  }
  return true;
}

void TPatientSession::Timer1Timer() {
  TDMClt& dm = Facade();
  dm.Timer1->stop();
  // The folder choice runs with no patient current, so it only chooses; the patient
  // comes back whatever the choice does. The commands' states are brought up to the
  // folder now current first: a command left disabled by the folder before (the dental
  // chart's while an orthodontic folder was current) would ignore the trigger and
  // leave the host empty.
  const int patient = CurId();
  {
    const auto back = qScopeGuard([this, &dm, patient] {
      SetCurId(patient);
      dm.ScheduleActionStates();
    });
    SetCurId(0);
    dm.UpdateActionStates();
    dm.Action(cmd::ActionSceltaCartella)->trigger();
  }
  if (CurId() <= 0) return;
  dm.IsOperating = true;
  const auto end = qScopeGuard([&dm] { dm.IsOperating = false; });
  if (dm.FDentalChart) dm.ScegliSfondo();  // the folder's own background, else its module's default
  OpenFolderDetails();
  ApplyReadOnlyState();
  dm.CaricaTotaliCartella();
  if (dm.IsImmagini && FieldInt(dm.IB_IMPIMG, "SEPARATE_IMAGE") == 0) {
    // The image window shows the current folder's images.
    if (!dm.IBImmagini->active()) dm.IBImmagini->open();
  }
}

// --- the quick list of the day's patients

void TPatientSession::UpdateQuickList() {
  TDMClt& dm = Facade();
  IMainFrame* frame = MainFrame();
  if (!dm.IsMenuVeloce || !frame || !dm.IBAn->active()) return;
  const QString badge = FieldText(dm.IBAn, "BADGE");
  int at = IndexOfListValue(dm.listLastPaz, badge);
  if (at < 0) {
    dm.listLastPaz << QuickListLine(FieldText(dm.IBAn, "COGNOME"), FieldText(dm.IBAn, "NOME"), badge);
    at = int(dm.listLastPaz.size()) - 1;
  }
  dm.IndexLastPazSelected = at;
  frame->SetQuickList(dm.listLastPaz, dm.IndexLastPazSelected);
}
