// TDMCltWeb: the cloud actions of the main window (update and execute handlers), the
// message counter, the messages window, the conversation, the cloud bars and the
// cloud-state column of grids.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "AlertWindow.h"
#include "CloudActionImages.h"
#include "CloudCicloCure.h"
#include "DMShared.h"
#include "patient/PatientSession.h"
#include "DMCltFields.h"
#include "DMCltWeb.h"
#include "DocumentWindows.h"
#include "Ipc.h"
#include "FbDatabase.h"
#include "IWebClientCreaLog.h"
#include "LmError.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "NotificheResources.h"
#include "Prompter.h"
#include "RegistryHousekeeping.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "WebClientNotificheLM.h"
#include "WebClientUtils.h"

namespace {

// Keeps the cloud commands of the main window in step with the current rows and carries them out.
// MakeCloudActions creates the actions and connects them to their handlers and to the datasets;
// row signals and finished commands go through ScheduleUpdateActions, which merges them into one
// later UpdateActions pass. An upload or removal handler typically checks the server, reads the
// row, asks before deleting and then passes the work to an Aggiorna method. The message counter is
// separate: VerificaNotifiche sets the messages actions, which UpdateActions leaves alone. An
// action is found by its object name, and its current picture is kept in its ImageIndex property.
const char* const kMenuVeloce = "\\software\\quor software\\lumetra\\MenuVeloce";

// The cloud id of the row a dataset stands on; empty when none.
QString rowIdWeb(ds::DataSet* d) {
  if (!d || !d->active() || d->isEmpty()) return {};
  const ds::Field* f = d->findField(QStringLiteral("ID_WEB"));
  // A null or blank id comes back empty, so callers test "on the cloud" simply as a non-empty
  // result.
  return f && !f->isNull() ? f->asString().trimmed() : QString();
}

// Like rowIdWeb for a field of choice: empty stands for no dataset, closed, no row, no such field
// or null.
QString rowText(ds::DataSet* d, const char* field) {
  if (!d || !d->active() || d->isEmpty()) return {};
  const ds::Field* f = d->findField(QString::fromLatin1(field));
  return f && !f->isNull() ? f->asString().trimmed() : QString();
}

// Redraws only when the index changes, since updates run after each row move. The icon test is
// needed because a missing property reads as 0, so picture 0 would otherwise never be set on a new
// action. The size is not compared: an action must keep to one size.
void setImage(QAction* a, int index, int size) {
  if (a->property("ImageIndex").toInt() == index && !a->icon().isNull()) return;
  a->setProperty("ImageIndex", index);
  a->setIcon(CloudActionImage(index, size));
}

// The cloud marks of the main window and of the chart window.
void showCloudMarks(bool on) {
  // Searches the widgets of the whole application by object name, so the marks need no
  // registration but must be called ImageCloud.
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == QLatin1String("ImageCloud")) w->setVisible(on);
}

// A grid's cloud-state column: null keeps the default drawing; "1" red; a cloud id blue.
class TCloudCellDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The colour comes from the edit value. A valid colour replaces the whole cell, so neither the
    // text nor the selection is drawn over it.
    const QColor fill = CloudCellColour(index.data(Qt::EditRole));
    if (!fill.isValid()) {
      QStyledItemDelegate::paint(p, option, index);
      return;
    }
    p->fillRect(option.rect, fill);
  }
  // The column is never edited in place.
  QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
};

}  // namespace

QColor CloudCellColour(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return {};
  if (value.toString().trimmed() == QLatin1String("1")) return QColor(255, 0, 0);  // 0x0000FF
  return QColor(0x42, 0xB3, 0xE5);                                                   // 0xE5B342
}

// --- actions

void TDMCltWeb::MakeCloudActions() {
  auto action = [this](const char* name, const QString& caption, int tag = 0) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setProperty("Tag", tag);
    return a;
  };
  ActionPazAbilitato = action("ActionPazAbilitato", QStringLiteral("Abilita Paziente"));
  ActionAnDel = action("ActionAnDel", QStringLiteral("Rimuovi paziente dal Cloud"));
  ActionCart = action("ActionCart", QStringLiteral("Cartella clinica su Cloud"));
  ActionCartNote = action("ActionCartNote", QStringLiteral("Cartella clinica su Cloud"));
  ActionCartDel = action("ActionCartDel", QStringLiteral("Rimuovi Cartella Clinica dal Cloud"));
  ActionDoc = action("ActionDoc", QStringLiteral("Documento su Cloud"));
  ActionDocDel = action("ActionDocDel", QStringLiteral("Rimuovi documento dal Cloud"), 1);
  ActionDocBut = action("ActionDocBut", QStringLiteral("Porta su Curanimbus"));
  ActionPag = action("ActionPag", QStringLiteral("Pagamento su Cloud"));
  ActionPagDel = action("ActionPagDel", QStringLiteral("Rimuovi pagamento dal Cloud"), 1);
  ActionImg = action("ActionImg", QStringLiteral("Immagine su Curanimbus"));
  ActionImgDel = action("ActionImgDel", QStringLiteral("Rimuovi immagine da Curanimbus"), 1);
  ActionMess = action("ActionMess", QStringLiteral("Conversazione con paziente "));
  ActionMessNew = action("ActionMessNew", QStringLiteral("Nuovi messaggi"));
  ActionConfig = action("ActionConfig", QStringLiteral("ActionConfig"));
  ActionMostraCuranimbus = action("ActionMostraCuranimbus", QStringLiteral("Mostra"));
  ActionPnl1 = action("ActionPnl1", QStringLiteral("Pannello Spostabile"));
  ActionPnl2 = action("ActionPnl2", QStringLiteral("Pannello su Menù"));
  ActionStPers = action("ActionStPers", QStringLiteral("Report Registrazione"));
  ActionPazAbilitato32 = action("ActionPazAbilitato32", QStringLiteral("Abilita Paziente"));
  ActionMess32 = action("ActionMess32", QStringLiteral("Conversazione con paziente "));
  ActionMessNew32 = action("ActionMessNew32", QStringLiteral("Nuovi messaggi"));
  ActionMostraCuranimbus32 = action("ActionMostraCuranimbus32", QStringLiteral("Mostra"));
  ActionPnl1->setCheckable(true);
  ActionPnl2->setCheckable(true);
  // A click flips the check mark of these by itself; the update scheduled after the handler sets
  // it back to the state of the row.
  for (QAction* a : {ActionDoc, ActionImg, ActionPag}) a->setCheckable(true);
  // Design state.
  for (QAction* a : {ActionPazAbilitato, ActionCart, ActionCartNote, ActionMess, ActionMessNew, ActionMostraCuranimbus,
                     ActionPazAbilitato32, ActionMess32, ActionMessNew32, ActionMostraCuranimbus32})
    a->setEnabled(false);
  ActionCart->setToolTip(QStringLiteral("Cloud Cartella clinica"));
  ActionCartNote->setToolTip(QStringLiteral("Cloud Cartella clinica"));
  ActionMessNew->setToolTip(QStringLiteral("Cronologia Messaggi e Notifiche di lettura"));
  ActionMostraCuranimbus->setToolTip(QStringLiteral("Apri l'interfaccia di Curanimbus"));
  // First pictures, shown until an update picks others; the 32-pixel actions get the same indexes
  // as their 16-pixel twins.
  setImage(ActionPazAbilitato, 0, 16);
  setImage(ActionCart, 3, 16);
  setImage(ActionCartNote, 3, 16);
  setImage(ActionMess, 5, 16);
  setImage(ActionMessNew, 6, 16);
  setImage(ActionMostraCuranimbus, 7, 16);
  setImage(ActionPazAbilitato32, 0, 32);
  setImage(ActionMess32, 5, 32);
  setImage(ActionMessNew32, 6, 32);
  setImage(ActionMostraCuranimbus32, 7, 32);
  // CloudAction searches both lists, and FillCloudBars puts the second one on the bars in this
  // order. An action left out of them cannot be found by name.
  ActionList1 = {ActionPazAbilitato, ActionAnDel, ActionCart, ActionCartNote, ActionCartDel, ActionDoc, ActionDocDel,
                 ActionDocBut, ActionPag, ActionPagDel, ActionImg, ActionImgDel, ActionMess, ActionMessNew,
                 ActionConfig, ActionMostraCuranimbus, ActionPnl1, ActionPnl2, ActionStPers};
  ActionList2 = {ActionPazAbilitato32, ActionMess32, ActionMessNew32, ActionMostraCuranimbus32};

  // Wraps each handler alike. Exceptions are caught and shown here because they must not pass
  // through Qt's event loop, and the update is scheduled after success, refusal and failure alike.
  auto run = [this](QAction* a, void (TDMCltWeb::*handler)()) {
    connect(a, &QAction::triggered, this, [this, handler] {
      try {
        (this->*handler)();
      } catch (const std::exception& e) {
        ui::error(ds::errorText(e));
      }
      ScheduleUpdateActions();
    });
  };
  run(ActionPazAbilitato, &TDMCltWeb::ActionPazAbilitatoExecute);
  run(ActionPazAbilitato32, &TDMCltWeb::ActionPazAbilitatoExecute);
  run(ActionAnDel, &TDMCltWeb::ActionAnDelExecute);
  run(ActionCart, &TDMCltWeb::ActionCartExecute);
  run(ActionCartNote, &TDMCltWeb::ActionCartExecute);
  run(ActionCartDel, &TDMCltWeb::ActionCartDelExecute);
  run(ActionDoc, &TDMCltWeb::ActionDocExecute);
  run(ActionDocBut, &TDMCltWeb::ActionDocExecute);
  run(ActionDocDel, &TDMCltWeb::ActionDocDelExecute);
  run(ActionImg, &TDMCltWeb::ActionImgExecute);
  run(ActionImgDel, &TDMCltWeb::ActionImgDelExecute);
  run(ActionPag, &TDMCltWeb::ActionPagExecute);
  run(ActionPagDel, &TDMCltWeb::ActionPagDelExecute);
  run(ActionMess, &TDMCltWeb::ActionMessExecute);
  run(ActionMess32, &TDMCltWeb::ActionMessExecute);
  run(ActionMessNew, &TDMCltWeb::ActionMessNewExecute);
  run(ActionMessNew32, &TDMCltWeb::ActionMessNewExecute);
  run(ActionConfig, &TDMCltWeb::ActionConfigExecute);
  run(ActionMostraCuranimbus, &TDMCltWeb::ActionMostraCuranimbusExecute);
  run(ActionMostraCuranimbus32, &TDMCltWeb::ActionMostraCuranimbusExecute);
  run(ActionPnl1, &TDMCltWeb::ActionPnlExecute);
  run(ActionPnl2, &TDMCltWeb::ActionPnlExecute);
  run(ActionStPers, &TDMCltWeb::ActionStPersExecute);

  // However the account dataset gets closed, the marks of the former patient go out with it.
  PAZWEBACCOUNT->beforeClose = [](ds::DataSet&) { PAZWEBACCOUNTBeforeClose(); };
  // The actions follow the patient, folder, document, image and payment rows.
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(dmshared::IBAn(DM)), static_cast<ds::DataSet*>(dmshared::IBCart(DM)),
                         static_cast<ds::DataSet*>(dmshared::IBDoc(DM)), static_cast<ds::DataSet*>(dmshared::IBImmagini(DM))}) {
    if (!d) continue;
    // Passes true because a move to another patient or folder leaves the account datasets on the
    // old one. Several of these signals may come from one move; the scheduler merges them.
    const auto schedule = [this] { ScheduleUpdateActions(true); };
    connect(d, &ds::DataSet::dataSetChanged, this, schedule);
    connect(d, &ds::DataSet::scrolled, this, schedule);
    connect(d, &ds::DataSet::rowChanged, this, schedule);
  }
}

// The match is exact and the 16-pixel list is searched first; an unknown name gives nullptr, which
// callers must expect.
QAction* TDMCltWeb::CloudAction(const QString& name) const {
  for (const auto* list : {&ActionList1, &ActionList2})
    for (QAction* a : *list)
      if (a->objectName() == name) return a;
  return nullptr;
}

// Each call makes a new delegate that belongs to the given parent.
QAbstractItemDelegate* TDMCltWeb::CloudCellDelegate(QObject* parent) const { return new TCloudCellDelegate(parent); }

void TDMCltWeb::ScheduleUpdateActions(bool rereadAccounts) {
  // The wish to reread adds up: a call with false followed by one with true, both before the timer
  // fires, gives a single pass that rereads.
  FRereadAccounts = FRereadAccounts || rereadAccounts;
  if (FUpdatePending) return;
  FUpdatePending = true;
  // A zero timer runs once control is back in the event loop, when the dataset has finished its
  // move. With this as context, the call is dropped if the module is destroyed first.
  QTimer::singleShot(0, this, [this] {
    // Cleared before the work, so that signals raised by the work can schedule a further pass and
    // an exception cannot block later ones.
    FUpdatePending = false;
    try {
      if (FRereadAccounts) {
        // Also cleared first: a reread that fails is not repeated until a caller asks for it
        // again.
        FRereadAccounts = false;
        RefreshPazWebAccount();
        RefreshCartWebAccount();
      }
      UpdateActions();
    } catch (const std::exception& e) {
      // Logged without a window, since this pass follows ordinary row moves and a lasting error
      // would interrupt the user at each of them.
      WriteLogLine(QStringLiteral("Cloud: stato dei comandi: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
    }
  });
}

void TDMCltWeb::PAZWEBACCOUNTBeforeClose() { showCloudMarks(false); }

// Works from the open datasets and settings alone and sends nothing, so it can be repeated at
// will. Sending needs the cloud area configured and the patient on the cloud; the removal actions
// look only at whether there is a cloud id to remove.
void TDMCltWeb::UpdateActions() {
  const bool cfg = dmshared::IsAreaWeb(DM);
  const bool pazOpen = PAZWEBACCOUNT->active();
  const bool pazOn = pazOpen && !PazIdWeb().isEmpty();
  // The patient.
  for (QAction* a : {ActionPazAbilitato, ActionPazAbilitato32}) {
    const int size = a == ActionPazAbilitato ? 16 : 32;
    a->setEnabled(pazOpen);
    if (pazOpen && pazOn && cfg) {
      // Picture 0 means not on the cloud, so the account state is shifted by one: STATO 0 shows
      // picture 1, STATO 2 shows picture 3.
      setImage(a, FieldInt(PAZWEBACCOUNT, "STATO") + 1, size);
      a->setToolTip(QStringLiteral("Paziente su Cloud"));
    } else {
      setImage(a, 0, size);
      a->setToolTip(pazOpen ? QStringLiteral("Paziente non su Cloud") : QStringLiteral("Cloud Pazienti"));
    }
    // Both sizes take the text from the 16-pixel action, which the loop must therefore handle
    // first.
    a->setText(ActionPazAbilitato->toolTip());
  }
  showCloudMarks(pazOpen && pazOn && cfg);
  ActionAnDel->setEnabled(pazOn);
  // The folder.
  const bool cartOn = !rowIdWeb(CARTWEBACCOUNT).isEmpty() || !rowIdWeb(dmshared::IBCart(DM)).isEmpty();
  // The folder counts as on the cloud when either its account row or its own row has an id, but it
  // can be sent only once the patient is there.
  const bool cartEnabled = cfg && pazOpen && pazOn;
  for (QAction* a : {ActionCart, ActionCartNote}) {
    a->setEnabled(cartEnabled);
    if (cartEnabled) {
      a->setVisible(cfg);
      setImage(a, cartOn ? 4 : 3, 16);
      a->setToolTip(cartOn ? QStringLiteral("La Cartella clinica è sul Cloud") : QStringLiteral("Cartella clinica non su Cloud"));
    } else {
      a->setToolTip(QStringLiteral("Cloud Cartella clinica"));
    }
  }
  // The notes action disappears when it cannot be used, while ActionCart stays visible but
  // disabled. The setVisible call in the loop brings it back.
  if (!cartEnabled) ActionCartNote->setVisible(false);
  ActionCartDel->setEnabled(!rowIdWeb(CARTWEBACCOUNT).isEmpty());
  // The document.
  const bool docOpen = dmshared::IBDoc(DM) && dmshared::IBDoc(DM)->active();
  const bool docOn = !rowIdWeb(dmshared::IBDoc(DM)).isEmpty();
  ActionDoc->setEnabled(cfg && pazOpen && pazOn && docOpen);
  if (ActionDoc->isEnabled()) {
    ActionDoc->setToolTip(docOn ? QStringLiteral("Il documento è sul Cloud") : QStringLiteral("Documento non su Cloud"));
    // setChecked does not emit triggered, so showing the state here cannot start an upload.
    ActionDoc->setChecked(docOn);
  } else {
    ActionDoc->setToolTip(QStringLiteral("Cloud documenti"));
  }
  ActionDocDel->setEnabled(docOpen && docOn);
  // Offered only for a document that has a file link and is not on the cloud yet.
  const bool docBut = docOpen && !dmshared::IBDoc(DM)->isEmpty() && !docOn && !rowText(dmshared::IBDoc(DM), "LINK").isEmpty();
  ActionDocBut->setEnabled(docBut);
  ActionDocBut->setText(docBut ? QStringLiteral("Porta su Curanimbus") : QStringLiteral("Doc su Curanimbus"));
  // The image.
  const bool imgOn = !rowIdWeb(dmshared::IBImmagini(DM)).isEmpty();
  ActionImg->setEnabled(cfg && pazOpen && pazOn);
  if (ActionImg->isEnabled()) {
    ActionImg->setToolTip(imgOn ? QStringLiteral("L'immagine  è sul Cloud") : QStringLiteral("Immagine non su Cloud"));
    ActionImg->setChecked(imgOn);
  } else {
    ActionImg->setToolTip(QStringLiteral("Cloud immagini"));
  }
  ActionImgDel->setEnabled(dmshared::IBImmagini(DM) && dmshared::IBImmagini(DM)->active() && imgOn);
  // The payment.
  ds::DataSet* pag = dmshared::IBContabPag(DM);
  const bool pagOn = !rowIdWeb(pag).isEmpty();
  // Beyond the patient, the folder itself must have a cloud id before its payments can be sent.
  ActionPag->setEnabled(cfg && pazOpen && pazOn && !rowIdWeb(dmshared::IBCart(DM)).isEmpty());
  if (ActionPag->isEnabled()) {
    ActionPag->setToolTip(pagOn ? QStringLiteral("Il pagamento è sul Cloud") : QStringLiteral("pagamento non su Cloud"));
    ActionPag->setChecked(pagOn);
  } else {
    ActionPag->setToolTip(QStringLiteral("Cloud pagamenti"));
    ActionPag->setChecked(false);
  }
  ActionPagDel->setEnabled(pagOn);
  // Conversation and the management window.
  for (QAction* a : {ActionMess, ActionMess32}) a->setEnabled(cfg && pazOpen && pazOn);
  for (QAction* a : {ActionMostraCuranimbus, ActionMostraCuranimbus32}) a->setEnabled(dmshared::IsAreaWeb(DM) && dmshared::IsWebEnabled(DM));
}

// --- checks

bool TDMCltWeb::ServerCheck(bool rowCheck, bool rowOnCloud, bool documents) {
  const QString refusal =
      documents ? QStringLiteral("Server Curanimbus non raggiungibile") : QStringLiteral("Server non raggiungibile");
  try {
    VerificaServer(false);
  } catch (const lm::Error&) {
    ui::error(refusal);
    return false;
  }
  if (LoadWebClientLibrary() <= 0) return false;  // said once at the load
  // With another send type no ping is made: the service sends, so a row already on the
  // cloud is queued as one that is not.
  if (rowCheck && rowOnCloud && web_tipoinvio == 0 && !serverPinged) {
    ui::error(refusal);
    return false;
  }
  return true;
}

// --- execute handlers

void TDMCltWeb::ActionPazAbilitatoExecute() {
  // The account is reread first, so that the check and the registration rest on the stored cloud
  // id and not on an earlier reading.
  RefreshPazWebAccount();
  if (!ServerCheck(true, !PazIdWeb().isEmpty(), false)) return;
  json::Object str = json::Object::New();
  str.set(QStringLiteral("codice_cliente"), dmshared::Patient(DM).CurId());
  str.set(QStringLiteral("db_path"), DbPath());
  QPointer<TDMCltWeb> self(this);
  // The library may call this late and from its own context, so the work is queued to the module's
  // thread. The guarded pointer is tested twice because the module can go away before the callback
  // or between the callback and the queued call.
  str.setProcedure(QStringLiteral("onterminate"), [self](const json::Object&, const json::Object& param, json::Object&) {
    if (self) QMetaObject::invokeMethod(self, [self] { if (self) self->PatientRegistrationDone(); }, Qt::QueuedConnection);
    (void)param;
  });
  IWebClientCreaLog* c = WebClient();
  if (!c) return;
  json::Object result;
  c->RegistraPaziente(str, result);
  // The answer may be empty; the registration report is printed only when the library asks for it
  // through "stampa".
  if (result && result.B(QStringLiteral("stampa"))) StampaRegCuranimbus(DM, json::write(result));
}

// The patient's account is reread at once; the folder's account and the actions follow in the
// scheduled pass.
void TDMCltWeb::PatientRegistrationDone() {
  RefreshPazWebAccount();
  ScheduleUpdateActions(true);
}

void TDMCltWeb::ActionAnDelExecute() {
  RefreshPazWebAccount();
  // A patient without a cloud id has nothing to remove, so the command ends without a message.
  if (PazNotOnCloud()) return;
  if (!ServerCheck(true, !PazIdWeb().isEmpty(), false)) return;
  if (!ui::confirm(QStringLiteral("Eliminare il paziente il documento dal cloud?"), ui::Button::No)) return;
  // In these handlers 2 as the deleted argument asks for removal and 0 for sending.
  AggiornaAn(2);
}

void TDMCltWeb::ActionCartExecute() {
  RefreshPazWebAccount();
  RefreshCartWebAccount();
  // The account row's id comes first and the folder row's is the fallback. Empty means a first
  // upload, and the steps below branch on it.
  const QString folderId = rowIdWeb(CARTWEBACCOUNT).isEmpty() ? rowIdWeb(dmshared::IBCart(DM)) : rowIdWeb(CARTWEBACCOUNT);
  // 1.
  if (!ServerCheck(true, !folderId.isEmpty(), false)) return;
  // 2.
  TCloudCicloCureDlg dlg(DM, QApplication::activeWindow());
  // Removal is offered only for a folder that is on the cloud, so the mrIgnore result implies an
  // id.
  dlg.Button1->setVisible(!folderId.isEmpty());
  // 3.
  if (!folderId.isEmpty()) {
    IWebClientCreaLog* c = WebClient();
    if (!c) return;
    json::Object str = json::Object::New();
    str.set(QStringLiteral("id_web_paz"), PazIdWeb());
    str.set(QStringLiteral("id_web"), folderId);
    json::Object answer;
    c->GetDescrCicloCure(str, answer);
    if (answer) {
      QString notes = answer.S(QStringLiteral("descrizione_dettagliata"));
      // The stored notes mark line ends with HTML breaks, in upper or lower case, while the memo
      // needs newlines. TextToBrLines handles the text on its way out.
      notes.replace(QStringLiteral("<br>"), QStringLiteral("\n"), Qt::CaseInsensitive);
      dlg.Memo1->setPlainText(notes);
      dlg.EditDescr->setText(answer.S(QStringLiteral("descrizione")));
    }
  } else {
    // A new folder starts from a proposed description built on its TIPO, which the user can change
    // before sending.
    dlg.EditDescr->setText(QStringLiteral("Ciclo di cure di ") + rowText(dmshared::IBCart(DM), "TIPO"));
  }
  // 4.
  const int r = dlg.exec();
  if (r == TCloudCicloCureDlg::mrIgnore) {
    if (ui::confirm(QStringLiteral("Eliminare la cartella clinica dal Cloud?"), ui::Button::No))
      AggiornaCartella(true, QString(), QString(), false, false);
  } else if (r == QDialog::Accepted) {
    // True only for a folder without a cloud id and with switch 5 set to '1'. It is assigned on
    // each confirmed send, so an earlier folder's value does not linger.
    inviapag = Switch(5) == QLatin1Char('1') && folderId.isEmpty();
    // The last argument forces the send, which the removals do not do.
    AggiornaCartella(false, TextToBrLines(dlg.Memo1->toPlainText()), dlg.EditDescr->text(), false, true);
  }
}

// The same removal as from the dialog, reached without opening it; here the id comes from the
// account row alone.
void TDMCltWeb::ActionCartDelExecute() {
  RefreshCartWebAccount();
  if (!ServerCheck(true, !rowIdWeb(CARTWEBACCOUNT).isEmpty(), false)) return;
  if (!ui::confirm(QStringLiteral("Eliminare la cartella clinica dal Cloud?"), ui::Button::No)) return;
  AggiornaCartella(true, QString(), QString(), false, false);
}

void TDMCltWeb::ActionDocExecute() {
  ds::SqlDataSet* doc = dmshared::IBDoc(DM);
  if (!doc || !doc->active() || doc->isEmpty()) return;
  if (!ServerCheck(true, !rowIdWeb(doc).isEmpty(), true)) return;
  QString path;
  // Without an openable file there is nothing to send, so a failure or an empty path ends the
  // command.
  if (!dmshared::ApriFilePdf(DM, rowText(doc, "LINK"), false, path) || path.isEmpty()) return;
  AggiornaDoc(*doc, 0, path, true);
}

void TDMCltWeb::ActionDocDelExecute() {
  ds::SqlDataSet* doc = dmshared::IBDoc(DM);
  if (!doc || !doc->active() || doc->isEmpty()) return;
  if (!ServerCheck(true, !rowIdWeb(doc).isEmpty(), true)) return;
  if (!ui::confirm(QStringLiteral("Eliminare il documento dal cloud?"), ui::Button::No)) return;
  // The id is looked at again after the question, since only a row that is on the cloud can be
  // removed from it.
  if (!rowIdWeb(doc).isEmpty()) AggiornaDoc(*doc, 2, QString(), false);
}

void TDMCltWeb::ActionImgExecute() {
  // This first call tests the server and the library alone. The check that depends on the row has
  // to wait until SyncImageViews has run and the row is read.
  if (!ServerCheck(false, false, false)) return;
  SyncImageViews();
  ds::SqlDataSet* img = dmshared::IBImmagini(DM);
  if (!img || !img->active() || img->isEmpty()) return;
  if (!ServerCheck(true, !rowIdWeb(img).isEmpty(), false)) return;
  const QString file = dmshared::RecuperaFileImgDoc(DM, FieldInt(img, "AUTOID"), nullptr);
  if (file.isEmpty()) return;
  // Images travel as documents: the same method is given the image dataset and the file recovered
  // for the row's AUTOID.
  AggiornaDoc(*img, 0, file, true);
}

void TDMCltWeb::ActionImgDelExecute() {
  if (!ServerCheck(false, false, false)) return;
  // Same order as in ActionImgExecute: the document windows are told first, then the row is read.
  SyncImageViews();
  ds::SqlDataSet* img = dmshared::IBImmagini(DM);
  if (!img || !img->active() || img->isEmpty()) return;
  if (!ServerCheck(true, !rowIdWeb(img).isEmpty(), false)) return;
  if (!ui::confirm(QStringLiteral("Eliminare l'immagine dal cloud?"), ui::Button::No)) return;
  if (!rowIdWeb(img).isEmpty()) AggiornaDoc(*img, 2, QString(), false);
}

void TDMCltWeb::ActionPagExecute() {
  ds::SqlDataSet* pag = dmshared::IBContabPag(DM);
  if (!pag || !pag->active() || pag->isEmpty()) return;
  if (!ServerCheck(true, !rowIdWeb(pag).isEmpty(), false)) return;
  // Sends the current row with force on, as the user asked for this payment explicitly.
  AggiornaPag(*pag, 0, true);
}

void TDMCltWeb::ActionPagDelExecute() {
  ds::SqlDataSet* pag = dmshared::IBContabPag(DM);
  if (!pag || !pag->active() || pag->isEmpty()) return;
  if (!ServerCheck(true, !rowIdWeb(pag).isEmpty(), false)) return;
  if (!ui::confirm(QStringLiteral("Eliminare il pagamento dal cloud?"), ui::Button::No)) return;
  if (!rowIdWeb(pag).isEmpty()) AggiornaPag(*pag, 2, false);
}

void TDMCltWeb::ActionMessExecute() {
  // The mouse position is taken before the reread and the server check, which may take a while, so
  // the window opens where the user clicked.
  const QPoint at = QCursor::pos();
  RefreshPazWebAccount();
  if (!ServerCheck(true, !PazIdWeb().isEmpty(), false)) return;
  IWebClientCreaLog* c = WebClient();
  if (!c) return;
  json::Object str = json::Object::New();
  str.set(QStringLiteral("left"), at.x());
  str.set(QStringLiteral("top"), at.y());
  str.set(QStringLiteral("id_web_paz"), PazIdWeb());
  c->ConversazionePaziente(qApp, str);
  // Set after the call, so a conversation that failed to open with an exception is not closed
  // later.
  Fconversation = true;
}

// Does nothing unless a conversation was opened from here. A null application with an empty object
// is the request to close, and the flag is cleared even if no client is available.
void TDMCltWeb::ChiudiConversazione() {
  if (!dmshared::IsAreaWeb(DM) || !Fconversation) return;
  if (IWebClientCreaLog* c = WebClient()) c->ConversazionePaziente(nullptr, json::Object());
  Fconversation = false;
}

TNotificheLMDlg* TDMCltWeb::NotificheWindow() const { return FNotificheLMDlg; }

void TDMCltWeb::ActionMessNewExecute() {
  // 1.
  const QList<ui::AlertWindow*> open = dmshared::AlertManagerMsg(DM)->Windows();
  // Closes the first alert in the list before the messages window opens; an empty list is normal.
  if (!open.isEmpty()) open.first()->close();
  // 2.
  const QPoint at = QCursor::pos();
  json::Object str = json::Object::New();
  str.set(QStringLiteral("left"), at.x());
  str.set(QStringLiteral("top"), at.y());
  // 3.
  auto* dlg = new TNotificheLMDlg(DM, QApplication::activeWindow());
  // Stored before Carica, so that MostraRecuperoNotifiche can reach the window while it is in use.
  // Being a QPointer, it turns null as soon as the dialog is deleted.
  FNotificheLMDlg = dlg;
  // Lets the window ask for a new count while it is still open.
  dlg->FNotity = [this](QObject* sender) { OnNotify(sender); };
  // 4.
  dlg->Place(str);
  // 5.
  dlg->Carica();
  delete dlg;
  FNotificheLMDlg = nullptr;
  // Messages may have been dealt with in the window, so the count is taken again once it has gone.
  VerificaNotifiche();
}

void TDMCltWeb::OnNotify(QObject*) { VerificaNotifiche(); }

void TDMCltWeb::VerificaNotifiche() {
  if (!dmshared::IsAreaWeb(DM)) return;
  try {
    // 1.
    ActionMessNew->setEnabled(true);
    // 2.
    dmshared::ConfigTransaction(DM)->startIfNeeded();
    db::Query q(dmshared::ConfigDatabase(DM), dmshared::ConfigTransaction(DM));
    // Borrows only the SQL text of IBSQLMsgCount and runs it in a query of its own, leaving that
    // dataset untouched.
    q.setSQL(IBSQLMsgCount->selectSQL());
    const int n = q.scalar().toInt();
    // 3.
    if (n > 0) {
      // With 3 waiting, the tip begins with "3" and the picture is 8, red with a yellow dot; with
      // none it is 6.
      ActionMessNew->setToolTip(QString::number(n) + QStringLiteral(" messaggi o notifiche"));
      setImage(ActionMessNew, 8, 16);
    } else {
      ActionMessNew->setToolTip(QStringLiteral("Nessuna notifica o messaggi"));
      setImage(ActionMessNew, 6, 16);
    }
    // 4.
    ActionMessNew32->setEnabled(ActionMessNew->isEnabled());
    // The 32-pixel action is copied from the 16-pixel one, including its picture index, so this
    // must come after the choice above.
    ActionMessNew32->setToolTip(ActionMessNew->toolTip());
    setImage(ActionMessNew32, ActionMessNew->property("ImageIndex").toInt(), 32);
  } catch (const std::exception& e) {
    // A failed count is only logged, and the exception does not reach the callers.
    WriteLogLine(QStringLiteral("Cloud: conteggio dei messaggi: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
}

bool TDMCltWeb::MostraRecuperoNotifiche() const {
  // The interface declares this method const, but a new count changes the actions, hence the cast.
  const_cast<TDMCltWeb*>(this)->VerificaNotifiche();
  TNotificheLMDlg* w = FNotificheLMDlg;
  if (!w) return false;
  // The mark is taken before Riapri, so the answer describes the window as it was before
  // reopening.
  const bool busy = w->TakeBusyMark();
  w->Riapri();
  return busy;
}

void TDMCltWeb::ActionConfigExecute() {
  if (IWebClientCreaLog* c = WebClient()) c->RegistraStudio(true, true);
  // The settings may have been changed in the window just shown, so they are loaded again.
  LeggiimpostazioniCloud();
}

void TDMCltWeb::ActionMostraCuranimbusExecute() {
  if (IWebClientCreaLog* c = WebClient()) c->RegistraStudio(true, false);
}

// Serves both panel actions and simply swaps the two bars, whichever was clicked. The mere
// presence of ToolbarCloud is the stored state, not its value: present means the menu's bar is in
// use, so a call deletes it and shows the floating panel.
void TDMCltWeb::ActionPnlExecute() {
  settings::UserRegistry r;
  if (r.OpenKey(QString::fromLatin1(kMenuVeloce), true)) {
    IMainFrame* frame = MainFrame();
    QWidget* toolbar = frame ? frame->CloudToolbar() : nullptr;
    QWidget* panel = frame ? frame->CloudPanel() : nullptr;
    if (r.ValueExists(QStringLiteral("ToolbarCloud"))) {
      r.DeleteValue(QStringLiteral("ToolbarCloud"));
      if (panel) panel->setVisible(true);
      if (toolbar) toolbar->setVisible(false);
    } else {
      r.WriteBool(QStringLiteral("ToolbarCloud"), true);
      if (panel) panel->setVisible(false);
      if (toolbar) toolbar->setVisible(true);
    }
    // isHidden tells the widget's own state, whereas isVisible would also be false while a parent
    // window is not shown. Setting both marks also undoes the flip made by the click itself.
    ActionPnl1->setChecked(panel && !panel->isHidden());
    ActionPnl2->setChecked(toolbar && !toolbar->isHidden());
  }
}

void TDMCltWeb::ActionStPersExecute() {
  json::Object sample = json::Object::New();
  // Sample values are filled in only when there is no current patient; with one, the report gets
  // an empty object.
  if (dmshared::Patient(DM).CurId() <= 0) {
    sample.set(QStringLiteral("url_studio"), QString::fromLatin1(kCloudTestPracticeAddress));
    sample.set(QStringLiteral("usr"), QStringLiteral("test_user"));
    sample.set(QStringLiteral("pwd"), QStringLiteral("grey_cupboard"));
    sample.set(QStringLiteral("email"), QStringLiteral("Email"));
  }
  StampaRegCuranimbus(DM, json::write(sample));
}

// Tells the document windows which image is current by its AUTOID; both image commands call this
// before they read the row.
void TDMCltWeb::SyncImageViews() {
  SendToDocumentWindows(0x84C, 3, ipc::LPARAM(FieldInt(dmshared::IBImmagini(DM), "AUTOID")));
}

// --- the cloud bars: the 32-pixel actions on the floating panel and on the menu's bar

void TDMCltWeb::FillCloudBars() {
  IMainFrame* frame = MainFrame();
  if (!frame) return;
  auto fill = [this](QToolBar* bar) {
    // The property on the bar makes repeated calls harmless: a bar already filled is left as it
    // is, and a missing one is skipped.
    if (!bar || bar->property("cloudActions").toBool()) return;
    bar->setProperty("cloudActions", true);
    bar->clear();
    for (QAction* a : ActionList2) bar->addAction(a);
    // The button belongs to the bar and the menu to the button, so they go with it. The actions
    // still belong to the module and can sit in several places at once.
    auto* more = new QToolButton(bar);
    more->setText(QStringLiteral("Curanimbus"));
    more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more);
    for (QAction* a : {ActionConfig, ActionStPers}) menu->addAction(a);
    menu->addSeparator();
    menu->addAction(ActionPnl1);
    menu->addAction(ActionPnl2);
    more->setMenu(menu);
    bar->addWidget(more);
  };
  fill(qobject_cast<QToolBar*>(frame->CloudToolbar()));
  // The floating panel is a container, so the bar is looked up among its children; if there is
  // none, fill returns at once.
  if (QWidget* panel = frame->CloudPanel()) fill(panel->findChild<QToolBar*>());
}
