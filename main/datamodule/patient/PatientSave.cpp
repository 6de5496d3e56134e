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
#include "AlertWindow.h"
#include "PatientContext.h"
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

// Accepts null and closed datasets, so callers can test a dataset without checking first that it
// exists or is open.
bool editing(const ds::DataSet* d) { return d && d->active() && d->isEditing(); }

}  // namespace

// Posts run one after another and the first refusal leaves by exception, so later edits stay
// pending and the commit at the end is not reached. With destroying set, only the message to the
// document windows is left out.
void TPatientSession::Salva(bool destroying) {
  TPatientContext& ctx = Context();
  if (!destroying) SendToDocumentWindows(MsgStatoPaziente, 0, 1);
  SaveFolderWidgets();
  // SaveFolderWidgets has already posted the folder row if the widgets were dirty; this catches an
  // edit left when they were not. On a read-only patient the edit is not posted here.
  if (ctx.IBCart().state() == ds::State::Edit && !ctx.ReadOnly()) ctx.IBCart().post();
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(&ctx.IBCartNote()), static_cast<ds::DataSet*>(&ctx.IBCartNoteCont())})
    if (d->state() == ds::State::Edit) d->post();
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(&ctx.IBDoc()), static_cast<ds::DataSet*>(&ctx.IBNote()),
                         static_cast<ds::DataSet*>(&ctx.IBNoteClinGen())})
    if (editing(d)) d->post();
  if (editing(&ctx.IBClin())) {
    // Stored as it is, without the price rules of a typed row.
    ctx.IBClin().setTag(-1);
    // Controls are disabled around the post and enabled again on both paths, as is the tag's
    // return to 0; a new exit between them must do the same.
    ctx.IBClin().disableControls();
    try {
      ctx.IBClin().post();
    } catch (...) {
      ctx.IBClin().setTag(0);
      ctx.IBClin().enableControls();
      throw;
    }
    ctx.IBClin().setTag(0);
    ctx.IBClin().enableControls();
  }
  if (ctx.IBAn().state() == ds::State::Edit) ctx.IBAn().post();
  if (IMainFrame* frame = MainFrame()) {
    // Only the window in front is asked to save its own contents, and not when its tag is 11. This
    // comes before the commit, so what it posts on that transaction is included.
    QMdiSubWindow* active = frame->ActiveDocumentWindow();
    if (active && DocumentWindowTag(active) != 11) SendToDocumentWindow(active, MsgSalvaFinestra, 0, 0);
  }
  // Retaining keeps the transaction context alive, so the open datasets can go on being used after
  // a save; ClosePatientData ends it with a full commit.
  if (db::Database* d = ctx.IBAn().database(); d && d->connected())
    if (db::Transaction* tr = d->defaultTransaction(); tr && tr->inTransaction()) tr->commitRetaining();
}

// Writes the widget layout into the current folder row. Nothing happens without a container,
// without changes, or without an open, non-empty IBCart, so it must run before that dataset is
// closed.
void TPatientSession::SaveFolderWidgets() {
  IWidgetContainer* widgets = WidgetContainer();
  if (!widgets || !widgets->IsDirty()) return;
  TPatientContext& ctx = Context();
  ds::SqlDataSet* cart = &ctx.IBCart();
  if (!cart->active() || cart->isEmpty()) return;
  const QString document = widgets->SaveToXML();
  // The former tag is kept and put back on success and on failure, so a caller that had set its
  // own value finds it again.
  const int tag = cart->tag();
  cart->setTag(-1);
  try {
    // If the folder row is already being edited, the layout joins that edit and the single post
    // below stores both.
    if (cart->state() == ds::State::Browse) cart->edit();
    ds::Field& f = cart->fieldByName(QStringLiteral("WIDGET"));
    // An empty layout is stored as null, not as an empty string.
    if (document.isEmpty()) f.clear();
    else f.setAsString(document);
    cart->post();
  } catch (...) {
    // The cancel drops the whole row edit, including other folder fields that were pending, and
    // not just the widget text.
    if (cart->state() != ds::State::Browse) cart->cancel();
    cart->setTag(tag);
    throw;
  }
  cart->setTag(tag);
}

void TPatientSession::ActionChiudiAnExecute() {
  TPatientContext& ctx = Context();
  QAction* recording = ctx.Action("ActionAudioRegistra");
  if (recording->isChecked()) recording->setToolTip(QStringLiteral("Registra"));
  images::ResetVoiceNotes(ctx.DataModule());  // a recording neither saved nor cancelled is discarded
  // Holds a save error until the close is complete. If the IBNote post fails, for example, the
  // folder row posted before it can still be committed by ClosePatientData, while edits left open
  // in the patient datasets are cancelled there.
  std::exception_ptr failure;
  try {
    Salva(false);
  } catch (...) {
    // The patient is closed all the same; the failure is reported after.
    failure = std::current_exception();
  }
  ClosePatientData(false);
  if (ctx.listOpenDoc()) {
    // A file that cannot be deleted, for instance because another program holds it, raises no
    // error; the list is forgotten either way.
    for (const QString& f : *ctx.listOpenDoc()) QFile::remove(f);
    ctx.listOpenDoc().reset();
  }
  ctx.PatientHeldElsewhere() = false;
  if (IMainFrame* frame = MainFrame()) {
    frame->SetPatientStatusText(QString());
    if (QWidget* bar = frame->PriceBar()) bar->hide();
    frame->SetQuickList(ctx.listLastPaz(), -1);
    for (QMdiSubWindow* w : frame->DocumentWindows()) {
      const int tag = DocumentWindowTag(w);
      if (tag == 99 || tag == 100) w->close();
    }
  }
  // Must follow ClosePatientData, which sets CurId to 0: the update handlers enable the patient
  // commands by that value.
  ctx.UpdateActionStates();
  if (failure) std::rethrow_exception(failure);
}

// Shared by the close command and by ReloadPaziente. Database errors are logged, not thrown, so
// that one failing step does not stop the rest. With destroying set, the windows are not notified
// and the session values at the end are left alone.
void TPatientSession::ClosePatientData(bool destroying) {
  TPatientContext& ctx = Context();
  if (!destroying) CloudLink().ChiudiConversazione();
  if (IWidgetContainer* widgets = WidgetContainer()) {
    // A reload comes here without a save first: widgets moved or typed meanwhile are kept.
    if (!destroying) {
      try {
        // Has to come before Clear empties the container and before IBCart is closed below.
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
  ctx.pazHasImg() = ctx.pazHasPerio() = ctx.pazHasPresc() = ctx.pazHasImplant() = ctx.pazHasCeph() = false;
  ResetDocumentsHint();
  // Without an open patient row there is no lock to give up and nothing to commit, but the session
  // values further down are still reset.
  if (ctx.IBAn().active()) {
    ctx.IBCart().close();
    db::Database* database = ctx.IBAn().database();
    try {
      // Code 0 replaces this workstation's lock row with one that names no patient. AcquireLock
      // first drops the event listener, and it returns before registering a new one. It also ends
      // with commitRetaining on the default transaction, so rows already posted there become
      // permanent at this point.
      AcquireLock(database, 0);
    } catch (const std::exception& e) {
      // A lost connection must not keep the patient open; the stale row is cleared
      // by "Elimina lock pendenti".
      WriteLogLine(QStringLiteral("Rilascio del paziente %1 non riuscito: %2").arg(CurId()).arg(QString::fromUtf8(e.what())),
                   QStringLiteral("messaggi"));
    }
    // The flag stays raised through the commit and the closes, then returns to its former value,
    // so a caller that was already operating remains so.
    const bool wasOperating = ctx.Operating();
    ctx.SetOperating(true);
    try {
      if (database->connected())
        if (db::Transaction* tr = database->defaultTransaction(); tr && tr->inTransaction()) tr->commit();
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Chiusura del paziente %1: %2").arg(CurId()).arg(QString::fromUtf8(e.what())),
                   QStringLiteral("messaggi"));
    }
    // A commit that failed leaves rows to be dropped: every patient dataset is closed.
    for (ds::DataSet* d : ctx.PatientFileDatasets())
      if (d && d->active()) {
        // Each dataset has its own try, so one that fails to close does not keep the following
        // ones open. Cancelling first drops edits that were never posted.
        try {
          if (d->isEditing()) d->cancel();
          d->close();
        } catch (...) {
        }
      }
    ctx.SetOperating(wasOperating);
    try {
      // In this mode the connections themselves are closed, and the images database only when it
      // is a different object from the patient's. Otherwise the connection stays up and only the
      // images dataset is closed.
      if (ctx.AlwaysDBClosed()) {
        if (database->connected()) database->close();
        if (db::Database* images = ctx.IBImmagini().database(); images && images != database && images->connected())
          images->close();
      } else if (ctx.IBImmagini().active()) {
        ctx.IBImmagini().close();
      }
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Chiusura del file: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
    }
    // An alert survives only if it is pinned and its Tag is 0; a pinned one with Tag 5 is closed
    // with the patient.
    for (ui::AlertWindow* w : ctx.Alerts().Windows())
      if (!w->Pinned() || w->Tag != 0) w->close();
  }
  if (destroying) return;
  // Cleared this late because the log lines above still name the patient through CurId.
  SetCurId(0);
  ctx.SetReadOnly(true);
  ctx.Prices().Clear();
  // The combined view's statements lack the folder condition, so they are replaced before another
  // patient is loaded.
  if (ctx.IsUnione()) {
    ctx.IsUnione() = false;
    RestoreFolderStatements();
  }
}

void TPatientSession::RestoreFolderStatements() {
  TPatientContext& ctx = Context();
  // The engine sorts the keys of these wide rows, not the rows (KeyOrderedSelect.h). The second
  // line of each statement is the folder's condition, which the combined view of folders drops.
  const QStringList key{QStringLiteral("CODICE_CLIENTE"), QStringLiteral("NUMERO_CARTELLA"), QStringLiteral("AUTOID")};
  // The line break is part of the contract: each condition must stay on its own line for the
  // folder line to be removable.
  const QString folder = QStringLiteral("CODICE_CLIENTE = :CODICE_CLIENTE\nand NUMERO_CARTELLA = :NUMERO_CARTELLA");
  ctx.IBClin().setSelectSQL(db::KeyOrderedSelect(QStringLiteral("CLINICA"), key, folder, QStringLiteral("dente,autoid,terapia")));
  // Adds the record kinds as a third line. For IBContabScad the condition becomes the client line,
  // the folder line and "and Tipo = 2".
  const auto money = [&](const char* kinds, const char* order) {
    return db::KeyOrderedSelect(QStringLiteral("CONTAB"), key, folder + QStringLiteral("\n") + QString::fromLatin1(kinds),
                                QString::fromLatin1(order));
  };
  // This statement and the next also take a :TipoDoc parameter, which needs a value before they
  // are opened; the last two have fixed kinds.
  ctx.IBContabPag().setSelectSQL(money("and Tipo in (:TipoDoc,101,102)", "data,numero"));
  ctx.IBContabFat().setSelectSQL(money("and Tipo in (:TipoDoc,6)", "data,Numero"));
  ctx.IBContabScad().setSelectSQL(money("and Tipo = 2", "data,autoid"));
  ctx.IBContabDep().setSelectSQL(money("and Tipo = 12", "data"));
}

void TPatientSession::ResetDocumentsHint() {
  TPatientContext& ctx = Context();
  ctx.pazHasDocEv() = 0;
  QAction* a = ctx.Action("ActionAnLettera");
  // Icon and hint change only if the action currently shows image 62; with another image both are
  // left as they are.
  if (a->property("ImageIndex").toInt() == 62) {
    a->setProperty("ImageIndex", 48);
    a->setToolTip(QStringLiteral("Stampa lettere, consensi, documenti"));
  }
}

void TPatientSession::ReloadPaziente() {
  TPatientContext& ctx = Context();
  // Patient, folder and module are copied first because the close resets CurId and closes IBCart.
  const int code = CurId();
  const int folder = FieldInt(&ctx.IBCart(), "NUMERO_CARTELLA");
  const int module = FieldInt(&ctx.IBCart(), "MODULO");
  ClosePatientData(false);
  CaricaPaziente(code);
  // CaricaPaziente chooses a folder by its own rules. If folder 3 was open and it lands on 3, the
  // work is done; if it lands on 1, the steps below move back to 3.
  if (!ctx.IBCart().active() || FieldInt(&ctx.IBCart(), "NUMERO_CARTELLA") == folder) return;
  ctx.SetOperating(true);
  ctx.IBCart().locate(QStringLiteral("NUMERO_CARTELLA"), folder);
  CloseFolderDetails();
  IMainFrame* frame = MainFrame();
  // Raised only for the Timer1Timer call below, when the window in front has tag 10, and cleared
  // straight after.
  ctx.isChangeFromContab() = frame && DocumentWindowTag(frame->ActiveDocumentWindow()) == 10;
  // If the definitions are closed or the module is not found, the background already set is kept.
  if (ctx.IBModuliDef().active() && ctx.IBModuliDef().locate(QStringLiteral("MODULO"), module))
    ctx.defSfondo() = FieldText(&ctx.IBModuliDef(), "GRAFICO");
  ctx.SetOperating(true);
  Timer1Timer();
  ctx.isChangeFromContab() = false;
}

// --- update handlers

void TPatientSession::ActionSearchAnUpdate() {
  TPatientContext& ctx = Context();
  // Searching needs a listed data file, not a loaded patient, and is blocked while data is
  // loading.
  const bool on = ctx.DataFileCount() > 0 && !ctx.IsLoadingData();
  for (const char* n : {"ActionSearchAn", "ActionAnLastPaz", "ActionSearchBadge", "ActionTagSearch"})
    ctx.Action(QString::fromLatin1(n))->setEnabled(on);
  ctx.Action("ActionSearchBadge")->setVisible(!ctx.IsContabForn());
  ctx.Action("ActionAnLastPaz")->setVisible(!ctx.IsContabForn());
}

void TPatientSession::ActionChiudiAnUpdate() {
  TPatientContext& ctx = Context();
  static const char* const names[] = {
      "ActionAnagr",          "ActionChiudiAn",   "ActionPreventivo",     "ActionCasoAdd",     "ActionCasoImporta",
      "ActionZoomClinica",    "ActionTabella",    "ActionImgModRecord",   "ActionNote",        "ActionContRelinkConto",
      "ActionAnReload",       "ActionCercaFraFile", "ActionOmonimi",      "ActionImgFirmaPaz", "ActionAnagr1",
      "ActionTerFatteAll",    "ActionSkype",      "ActionNoteAn",         "ActionRefertiImg",  "ActionAudioRegistra"};
  IMainFrame* frame = MainFrame();
  // With a tag 4 window in front, only ActionTabella is hidden and the visibility of the other
  // commands is not touched; with any other window all of them are shown.
  const bool generalChart = frame && DocumentWindowTag(frame->ActiveDocumentWindow()) == 4;
  const bool on = CurId() > 0 && !ctx.IsLoadingData();
  for (const char* n : names) {
    QAction* a = ctx.Action(QString::fromLatin1(n));
    if (generalChart) {
      if (qstrcmp(n, "ActionTabella") == 0) a->setVisible(false);
    } else {
      a->setVisible(true);
    }
    a->setEnabled(on);
  }
  // Must follow the loop, which would otherwise make these three visible again.
  for (const char* n : {"ActionAnReload", "ActionOmonimi", "ActionNote"})
    if (ctx.IsContabForn()) ctx.Action(QString::fromLatin1(n))->setVisible(false);
  // Overrides the loop's enabled state: when the image archive window exists, its single-image
  // selection decides. Without that window, the loop's value stands.
  if (QWidget* images = frame ? DocumentWindowOf(TDocumentWindowKind::ImageArchive) : nullptr)
    ctx.Action("ActionImgModRecord")->setEnabled(images->property("SingleImageSelected").toBool());
  // Called last, so whatever these two set on a command also handled above prevails.
  GroupCommandsUpdate();
  FindCommandsUpdate();
}
