// The patient session's steps on leaving the current patient: every pending edit
// posted, the patient closed, or closed and loaded again on the same folder; the
// commands' update handlers.
#include "CloudLink.h"
#include <QLabel>
#include <QAction>
#include <QFile>
#include <QMdiSubWindow>
#include <QWidget>

#include "images/VoiceNotes.h"
#include "ChartWidgetsIntf.h"
#include "Commands.h"
#include "AlertWindow.h"
#include "DMClt.h"
#include "PatientSession.h"
#include "PrezziStruct.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "KeyOrderedSelect.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "SqlDataSet.h"

namespace {

bool editing(const ds::DataSet* d) { return d && d->active() && d->isEditing(); }

}  // namespace

void TPatientSession::Salva(bool destroying) {
  TDMClt& dm = Facade();
  if (!destroying) SendToDocumentWindows(MsgStatoPaziente, 0, 1);
  SaveFolderWidgets();
  if (dm.IBCart->state() == ds::State::Edit && !dm.ReadOnly()) dm.IBCart->post();
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(dm.IBCartNote), static_cast<ds::DataSet*>(dm.IBCartNoteCont)})
    if (d->state() == ds::State::Edit) d->post();
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(dm.IBDoc), static_cast<ds::DataSet*>(dm.IBNote),
                         static_cast<ds::DataSet*>(dm.IBNoteClinGen)})
    if (editing(d)) d->post();
  if (editing(dm.IBClin)) {
    // Stored as it is, without the price rules of a typed row.
    dm.IBClin->setTag(-1);
    dm.IBClin->disableControls();
    try {
      dm.IBClin->post();
    } catch (...) {
      dm.IBClin->setTag(0);
      dm.IBClin->enableControls();
      throw;
    }
    dm.IBClin->setTag(0);
    dm.IBClin->enableControls();
  }
  if (dm.IBAn->state() == ds::State::Edit) dm.IBAn->post();
  if (IMainFrame* frame = MainFrame()) {
    QMdiSubWindow* active = frame->ActiveDocumentWindow();
    if (active && DocumentWindowTag(active) != 11) SendToDocumentWindow(active, MsgSalvaFinestra, 0, 0);
  }
  if (db::Database* d = dm.IBAn->database(); d && d->connected())
    if (db::Transaction* tr = d->defaultTransaction(); tr && tr->inTransaction()) tr->commitRetaining();
}

void TPatientSession::SaveFolderWidgets() {
  IWidgetContainer* widgets = WidgetContainer();
  if (!widgets || !widgets->IsDirty()) return;
  TDMClt& dm = Facade();
  ds::SqlDataSet* cart = dm.IBCart;
  if (!cart->active() || cart->isEmpty()) return;
  const QString document = widgets->SaveToXML();
  const int tag = cart->tag();
  cart->setTag(-1);
  try {
    if (cart->state() == ds::State::Browse) cart->edit();
    ds::Field& f = cart->fieldByName(QStringLiteral("WIDGET"));
    if (document.isEmpty()) f.clear();
    else f.setAsString(document);
    cart->post();
  } catch (...) {
    if (cart->state() != ds::State::Browse) cart->cancel();
    cart->setTag(tag);
    throw;
  }
  cart->setTag(tag);
}

void TPatientSession::ActionChiudiAnExecute() {
  TDMClt& dm = Facade();
  QAction* recording = dm.Action(cmd::ActionAudioRegistra);
  if (recording->isChecked()) recording->setToolTip(QStringLiteral("Registra"));
  images::ResetVoiceNotes(dm);  // a recording neither saved nor cancelled is discarded
  std::exception_ptr failure;
  try {
    Salva(false);
  } catch (...) {
    // The patient is closed all the same; the failure is reported after.
    failure = std::current_exception();
  }
  ClosePatientData(false);
  if (dm.listOpenDoc) {
    for (const QString& f : *dm.listOpenDoc) QFile::remove(f);
    dm.listOpenDoc.reset();
  }
  PatientHeldElsewhere = false;
  if (IMainFrame* frame = MainFrame()) {
    frame->SetPatientStatusText(QString());
    if (QWidget* bar = frame->PriceBar()) bar->hide();
    frame->SetQuickList(dm.listLastPaz, -1);
    for (QMdiSubWindow* w : frame->DocumentWindows()) {
      const int tag = DocumentWindowTag(w);
      if (tag == 99 || tag == 100) w->close();
    }
  }
  dm.UpdateActionStates();
  if (failure) std::rethrow_exception(failure);
}

void TPatientSession::ClosePatientData(bool destroying) {
  TDMClt& dm = Facade();
  if (!destroying) CloudLink().ChiudiConversazione();
  if (IWidgetContainer* widgets = WidgetContainer()) {
    // A reload comes here without a save first: widgets moved or typed meanwhile are kept.
    if (!destroying) {
      try {
        SaveFolderWidgets();
      } catch (const std::exception& e) {
        WriteLogLine(QStringLiteral("Widget della cartella non salvati: %1").arg(QString::fromUtf8(e.what())),
                     QStringLiteral("messaggi"));
      }
    }
    widgets->Clear();
  }
  if (!destroying) {
    if (IMainFrame* frame = MainFrame())
      for (QWidget* w : std::initializer_list<QWidget*>{frame->PriceListCaption(), frame->PriceListTotal()})
        if (w) w->hide();
    SendToDocumentWindows(MsgStatoPaziente, 0, 0);
  }
  dm.pazHasImg = dm.pazHasPerio = dm.pazHasPresc = dm.pazHasImplant = dm.pazHasCeph = false;
  ResetDocumentsHint();
  if (dm.IBAn->active()) {
    dm.IBCart->close();
    db::Database* database = dm.IBAn->database();
    try {
      AcquireLock(database, 0);
    } catch (const std::exception& e) {
      // A lost connection must not keep the patient open; the stale row is cleared
      // by "Elimina lock pendenti".
      WriteLogLine(QStringLiteral("Rilascio del paziente %1 non riuscito: %2").arg(CurId()).arg(QString::fromUtf8(e.what())),
                   QStringLiteral("messaggi"));
    }
    const bool wasOperating = dm.IsOperating;
    dm.IsOperating = true;
    try {
      if (database->connected())
        if (db::Transaction* tr = database->defaultTransaction(); tr && tr->inTransaction()) tr->commit();
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Chiusura del paziente %1: %2").arg(CurId()).arg(QString::fromUtf8(e.what())),
                   QStringLiteral("messaggi"));
    }
    // A commit that failed leaves rows to be dropped: every patient dataset is closed.
    for (ds::DataSet* d : dm.PatientFileDatasets)
      if (d && d->active()) {
        try {
          if (d->isEditing()) d->cancel();
          d->close();
        } catch (...) {
        }
      }
    dm.IsOperating = wasOperating;
    try {
      if (dm.AlwaysDBClosed) {
        if (database->connected()) database->close();
        if (db::Database* images = dm.IBImmagini->database(); images && images != database && images->connected())
          images->close();
      } else if (dm.IBImmagini->active()) {
        dm.IBImmagini->close();
      }
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Chiusura del file: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
    }
    for (ui::AlertWindow* w : dm.dxAlertWindowManager1->Windows())
      if (!w->Pinned() || w->Tag != 0) w->close();
  }
  if (destroying) return;
  SetCurId(0);
  dm.SetReadOnly(true);
  dm.ps.Clear();
  if (dm.IsUnione) {
    dm.IsUnione = false;
    RestoreFolderStatements();
  }
}

void TPatientSession::RestoreFolderStatements() {
  TDMClt& dm = Facade();
  // The engine sorts the keys of these wide rows, not the rows (KeyOrderedSelect.h). The second
  // line of each statement is the folder's condition, which the combined view of folders drops.
  const QStringList key{QStringLiteral("CODICE_CLIENTE"), QStringLiteral("NUMERO_CARTELLA"), QStringLiteral("AUTOID")};
  const QString folder = QStringLiteral("CODICE_CLIENTE = :CODICE_CLIENTE\nand NUMERO_CARTELLA = :NUMERO_CARTELLA");
  dm.IBClin->setSelectSQL(db::KeyOrderedSelect(QStringLiteral("CLINICA"), key, folder, QStringLiteral("dente,autoid,terapia")));
  const auto money = [&](const char* kinds, const char* order) {
    return db::KeyOrderedSelect(QStringLiteral("CONTAB"), key, folder + QStringLiteral("\n") + QString::fromLatin1(kinds),
                                QString::fromLatin1(order));
  };
  dm.IBContabPag->setSelectSQL(money("and Tipo in (:TipoDoc,101,102)", "data,numero"));
  dm.IBContabFat->setSelectSQL(money("and Tipo in (:TipoDoc,6)", "data,Numero"));
  dm.IBContabScad->setSelectSQL(money("and Tipo = 2", "data,autoid"));
  dm.IBContabDep->setSelectSQL(money("and Tipo = 12", "data"));
}

void TPatientSession::ResetDocumentsHint() {
  TDMClt& dm = Facade();
  dm.pazHasDocEv = 0;
  QAction* a = dm.Action(cmd::ActionAnLettera);
  if (a->property("ImageIndex").toInt() == 62) {
    a->setProperty("ImageIndex", 48);
    a->setToolTip(QStringLiteral("Stampa lettere, consensi, documenti"));
  }
}

void TPatientSession::ReloadPaziente() {
  TDMClt& dm = Facade();
  const int code = CurId();
  const int folder = FieldInt(dm.IBCart, "NUMERO_CARTELLA");
  const int module = FieldInt(dm.IBCart, "MODULO");
  ClosePatientData(false);
  CaricaPaziente(code);
  if (!dm.IBCart->active() || FieldInt(dm.IBCart, "NUMERO_CARTELLA") == folder) return;
  dm.IsOperating = true;
  dm.IBCart->locate(QStringLiteral("NUMERO_CARTELLA"), folder);
  CloseFolderDetails();
  IMainFrame* frame = MainFrame();
  dm.isChangeFromContab = frame && DocumentWindowTag(frame->ActiveDocumentWindow()) == 10;
  if (dm.IBModuliDef->active() && dm.IBModuliDef->locate(QStringLiteral("MODULO"), module))
    dm.defSfondo = FieldText(dm.IBModuliDef, "GRAFICO");
  dm.IsOperating = true;
  Timer1Timer();
  dm.isChangeFromContab = false;
}

// --- update handlers

void TPatientSession::ActionSearchAnUpdate() {
  TDMClt& dm = Facade();
  const bool on = !dm.listDB.empty() && !dm.IsLoadingData;
  for (const char* n : {"ActionSearchAn", "ActionAnLastPaz", "ActionSearchBadge", "ActionTagSearch"})
    dm.Action(QString::fromLatin1(n))->setEnabled(on);
  dm.Action(cmd::ActionSearchBadge)->setVisible(!dm.IsContabForn);
  dm.Action(cmd::ActionAnLastPaz)->setVisible(!dm.IsContabForn);
}

void TPatientSession::ActionChiudiAnUpdate() {
  TDMClt& dm = Facade();
  static const char* const names[] = {
      "ActionAnagr",          "ActionChiudiAn",   "ActionPreventivo",     "ActionCasoAdd",     "ActionCasoImporta",
      "ActionZoomClinica",    "ActionTabella",    "ActionImgModRecord",   "ActionNote",        "ActionContRelinkConto",
      "ActionAnReload",       "ActionCercaFraFile", "ActionOmonimi",      "ActionImgFirmaPaz", "ActionAnagr1",
      "ActionTerFatteAll",    "ActionSkype",      "ActionNoteAn",         "ActionRefertiImg",  "ActionAudioRegistra"};
  IMainFrame* frame = MainFrame();
  const bool generalChart = frame && DocumentWindowTag(frame->ActiveDocumentWindow()) == 4;
  const bool on = CurId() > 0 && !dm.IsLoadingData;
  for (const char* n : names) {
    QAction* a = dm.Action(QString::fromLatin1(n));
    if (generalChart) {
      if (qstrcmp(n, "ActionTabella") == 0) a->setVisible(false);
    } else {
      a->setVisible(true);
    }
    a->setEnabled(on);
  }
  for (const char* n : {"ActionAnReload", "ActionOmonimi", "ActionNote"})
    if (dm.IsContabForn) dm.Action(QString::fromLatin1(n))->setVisible(false);
  if (frame && FindDocumentWindow("TMainImgFrm"))
    dm.Action(cmd::ActionImgModRecord)->setEnabled(FindDocumentWindow("TMainImgFrm")->property("SingleImageSelected").toBool());
  GroupCommandsUpdate();
  FindCommandsUpdate();
}
