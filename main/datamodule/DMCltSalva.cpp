// Leaving the current patient: every pending edit posted, the patient closed,
// or closed and loaded again on the same folder; the commands' update handlers.
#include <QAction>
#include <QFile>
#include <QMdiSubWindow>
#include <QWidget>

#include "Commands.h"
#include "AlertWindow.h"
#include "DMClt.h"
#include "PrezziStruct.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "SqlDataSet.h"

namespace {

// Saves, closes and reloads the current patient, and sets which commands are enabled or visible.
// Closing through the command runs Salva first, which posts the open edits and commits while
// keeping the transaction, then ClosePatientData, which gives up the lock, commits for good,
// closes the datasets and clears the patient's state. Closing by itself does not save: edits still
// pending in the patient datasets are cancelled. IsOperating, IsUnione and the current patient
// code are shared by these steps.
bool editing(const ds::DataSet* d) { return d && d->active() && d->isEditing(); }

}  // namespace

// An exception from any post leaves at once, so the later datasets and the commit are skipped. The
// caller decides what happens to the patient then.
void TDMClt::Salva(bool destroying) {
  if (!destroying) SendToDocumentWindows(MsgStatoPaziente, 0, 1);
  SaveFolderWidgets();
  if (IBCart->state() == ds::State::Edit && !ReadOnly()) IBCart->post();
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(IBCartNote), static_cast<ds::DataSet*>(IBCartNoteCont)})
    if (d->state() == ds::State::Edit) d->post();
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(IBDoc), static_cast<ds::DataSet*>(IBNote),
                         static_cast<ds::DataSet*>(IBNoteClinGen)})
    if (editing(d)) d->post();
  if (editing(IBClin)) {
    // Stored as it is, without the price rules of a typed row.
    IBClin->setTag(-1);
    IBClin->disableControls();
    // The tag and the controls are put back on both paths. Otherwise a failed post would leave the
    // mark on for later rows and the bound controls cut off.
    try {
      IBClin->post();
    } catch (...) {
      IBClin->setTag(0);
      IBClin->enableControls();
      throw;
    }
    IBClin->setTag(0);
    IBClin->enableControls();
  }
  if (IBAn->state() == ds::State::Edit) IBAn->post();
  if (IMainFrame* frame = MainFrame()) {
    QMdiSubWindow* active = frame->ActiveDocumentWindow();
    // The active window saves after the datasets but before the commit, so what it writes through
    // the same transaction is included.
    if (active && DocumentWindowTag(active) != 11) SendToDocumentWindow(active, MsgSalvaFinestra, 0, 0);
  }
  // The retaining commit makes the changes permanent yet keeps the transaction's context, so open
  // datasets need not be reloaded.
  if (db::Database* d = IBAn->database(); d && d->connected())
    if (db::Transaction* tr = d->defaultTransaction(); tr && tr->inTransaction()) tr->commitRetaining();
}

void TDMClt::SaveFolderWidgets() {
  // The chart widgets of the folder come with the chart window's widget container,
  // which tells whether they changed; nothing to store until then.
}

void TDMClt::ActionChiudiAnExecute() {
  QAction* recording = Action(cmd::ActionAudioRegistra);
  if (recording->isChecked()) {
    // The recording itself comes with the voice notes; the commands go back to rest.
    recording->setChecked(false);
    Action(cmd::ActionAudioPausa)->setChecked(false);
    recording->setToolTip(QStringLiteral("Registra"));
  }
  // Rows posted before the failure can still be committed by ClosePatientData, while edits left
  // pending are dropped. The exception is thrown again on the last line, once the files, windows
  // and commands have been dealt with.
  std::exception_ptr failure;
  try {
    Salva(false);
  } catch (...) {
    // The patient is closed all the same; the failure is reported after.
    failure = std::current_exception();
  }
  ClosePatientData(false);
  if (listOpenDoc) {
    // The files go only after the patient is closed. The result of remove is ignored, so a file
    // that cannot be deleted simply stays on disk.
    for (const QString& f : *listOpenDoc) QFile::remove(f);
    listOpenDoc.reset();
  }
  PatientHeldElsewhere = false;
  if (IMainFrame* frame = MainFrame()) {
    frame->SetPatientStatusText(QString());
    if (QWidget* bar = frame->FramePart(QStringLiteral("PanelPrezzi"))) bar->hide();
    frame->SetQuickList(listLastPaz, -1);
    for (QMdiSubWindow* w : frame->DocumentWindows()) {
      const int tag = DocumentWindowTag(w);
      if (tag == 99 || tag == 100) w->close();
    }
  }
  // Runs after the patient code has become 0, so the commands are judged against the closed state.
  UpdateActionStates();
  if (failure) std::rethrow_exception(failure);
}

void TDMClt::ClosePatientData(bool destroying) {
  if (!destroying) {
    if (IMainFrame* frame = MainFrame())
      for (const char* n : {"LabelLis", "DBTextLis"})
        if (QWidget* w = frame->FramePart(QString::fromLatin1(n))) w->hide();
    SendToDocumentWindows(MsgStatoPaziente, 0, 0);
  }
  pazHasImg = pazHasPerio = pazHasPresc = pazHasImplant = pazHasCeph = false;
  ResetDocumentsHint();
  // Without an open patient record the lock, commit and dataset steps are skipped, but the state
  // below is still reset.
  if (IBAn->active()) {
    IBCart->close();
    db::Database* database = IBAn->database();
    try {
      // Code 0 here means letting go of the lock held on the patient.
      AcquireLock(database, 0);
    } catch (const std::exception& e) {
      // A lost connection must not keep the patient open; the stale row is cleared
      // by "Elimina lock pendenti".
      WriteLogLine(QStringLiteral("Rilascio del paziente %1 non riuscito: %2").arg(CurId()).arg(QString::fromUtf8(e.what())),
                   QStringLiteral("messaggi"));
    }
    // The earlier value is restored later instead of plain false, so a caller that had already set
    // the flag keeps it.
    const bool wasOperating = IsOperating;
    IsOperating = true;
    try {
      if (database->connected())
        if (db::Transaction* tr = database->defaultTransaction(); tr && tr->inTransaction()) tr->commit();
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Chiusura del paziente %1: %2").arg(CurId()).arg(QString::fromUtf8(e.what())),
                   QStringLiteral("messaggi"));
    }
    // A commit that failed leaves rows to be dropped: every patient dataset is closed.
    for (ds::DataSet* d : PatientFileDatasets)
      if (d && d->active()) {
        // Each dataset has its own guard, so one that fails to cancel or close does not keep the
        // following ones open.
        try {
          if (d->isEditing()) d->cancel();
          d->close();
        } catch (...) {
        }
      }
    IsOperating = wasOperating;
    try {
      // In this mode the connections themselves are closed, and the images database only when it
      // is not the same object as the main one. Otherwise just the images dataset is closed.
      if (AlwaysDBClosed) {
        if (database->connected()) database->close();
        if (db::Database* images = IBImmagini->database(); images && images != database && images->connected())
          images->close();
      } else if (IBImmagini->active()) {
        IBImmagini->close();
      }
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Chiusura del file: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
    }
    for (ui::AlertWindow* w : dxAlertWindowManager1->Windows())
      if (!w->Pinned() || w->Tag != 0) w->close();
  }
  if (destroying) return;
  // The code is cleared this late because the log lines above still read it through CurId().
  FPatient->SetCurId(0);
  SetReadOnly(true);
  ps.Clear();
  if (IsUnione) {
    IsUnione = false;
    RestoreFolderStatements();
  }
}

// Brings the selects back to a single folder of a single patient after IsUnione. The parameter
// names must stay as they are for the code that binds them.
void TDMClt::RestoreFolderStatements() {
  IBClin->setSelectSQL(QStringLiteral("select * from Clinica where codice_cliente = :codice_cliente\n"
                                      "and numero_cartella = :numero_cartella\norder by dente,autoid,terapia"));
  const QString pag = QStringLiteral("select * from CONTAB where CODICE_CLIENTE = :CODICE_CLIENTE\n"
                                     "and NUMERO_CARTELLA = :NUMERO_CARTELLA\n");
  IBContabPag->setSelectSQL(pag + QStringLiteral("and Tipo in (:TipoDoc,101,102) order by data,numero"));
  IBContabFat->setSelectSQL(pag + QStringLiteral("and Tipo in (:TipoDoc,6) order by data,Numero"));
  IBContabScad->setSelectSQL(pag + QStringLiteral("and Tipo = 2 order by data,autoid"));
  IBContabDep->setSelectSQL(pag + QStringLiteral("and Tipo = 12 order by data"));
}

void TDMClt::ResetDocumentsHint() {
  pazHasDocEv = 0;
  QAction* a = Action(cmd::ActionAnLettera);
  // Only the changed icon is put back; with another index the icon and hint are left alone.
  if (a->property("ImageIndex").toInt() == 62) {
    a->setProperty("ImageIndex", 48);
    a->setToolTip(QStringLiteral("Stampa lettere, consensi, documenti"));
  }
}

void TDMClt::ReloadPaziente() {
  // These three values are read first because closing the patient closes IBCart and clears the
  // code.
  const int code = CurId();
  const int folder = FieldInt(IBCart, "NUMERO_CARTELLA");
  const int module = FieldInt(IBCart, "MODULO");
  ClosePatientData(false);
  CaricaPaziente(code);
  // Nothing more is needed if the load failed or already landed on the same folder. Otherwise the
  // old folder is located and its details loaded again.
  if (!IBCart->active() || FieldInt(IBCart, "NUMERO_CARTELLA") == folder) return;
  IsOperating = true;
  IBCart->locate(QStringLiteral("NUMERO_CARTELLA"), folder);
  CloseFolderDetails();
  IMainFrame* frame = MainFrame();
  isChangeFromContab = frame && DocumentWindowTag(frame->ActiveDocumentWindow()) == 10;
  if (IBModuliDef->active() && IBModuliDef->locate(QStringLiteral("MODULO"), module))
    defSfondo = FieldText(IBModuliDef, "GRAFICO");
  IsOperating = true;
  // Called directly, so the work runs within this call, while isChangeFromContab still holds; the
  // flag is cleared right after.
  Timer1Timer();
  isChangeFromContab = false;
}

// --- update handlers

void TDMClt::ActionSearchAnUpdate() {
  // At least one database must be listed and no load may be under way.
  const bool on = !listDB.empty() && !IsLoadingData;
  for (const char* n : {"ActionSearchAn", "ActionAnLastPaz", "ActionSearchBadge", "ActionTagSearch"})
    Action(QString::fromLatin1(n))->setEnabled(on);
  Action(cmd::ActionSearchBadge)->setVisible(!IsContabForn);
  Action(cmd::ActionAnLastPaz)->setVisible(!IsContabForn);
}

void TDMClt::ActionChiudiAnUpdate() {
  static const char* const names[] = {
      "ActionAnagr",          "ActionChiudiAn",   "ActionPreventivo",     "ActionCasoAdd",     "ActionCasoImporta",
      "ActionZoomClinica",    "ActionTabella",    "ActionImgModRecord",   "ActionNote",        "ActionContRelinkConto",
      "ActionAnReload",       "ActionCercaFraFile", "ActionOmonimi",      "ActionImgFirmaPaz", "ActionAnagr1",
      "ActionTerFatteAll",    "ActionSkype",      "ActionNoteAn",         "ActionRefertiImg",  "ActionAudioRegistra"};
  IMainFrame* frame = MainFrame();
  const bool generalChart = frame && DocumentWindowTag(frame->ActiveDocumentWindow()) == 4;
  const bool on = CurId() > 0 && !IsLoadingData;
  for (const char* n : names) {
    QAction* a = Action(QString::fromLatin1(n));
    // While a window tagged 4 is active only ActionTabella is hidden and the others keep their
    // visibility. With any other window all of them are shown again.
    if (generalChart) {
      if (qstrcmp(n, "ActionTabella") == 0) a->setVisible(false);
    } else {
      a->setVisible(true);
    }
    a->setEnabled(on);
  }
  // Must follow the loop above, which may have just made these three visible.
  for (const char* n : {"ActionAnReload", "ActionOmonimi", "ActionNote"})
    if (IsContabForn) Action(QString::fromLatin1(n))->setVisible(false);
  // Replaces the enabled state set in the loop: with the image window open, this command follows
  // its selection of a single image.
  if (frame && FindDocumentWindow("TMainImgFrm"))
    Action(cmd::ActionImgModRecord)->setEnabled(FindDocumentWindow("TMainImgFrm")->property("SingleImageSelected").toBool());
}
