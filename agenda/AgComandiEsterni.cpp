// TQUOR_AGENDA: the commands that work past the single appointment — SMS, cloud,
// calendar synchronisation, period deletion, arrivals report, day reminders,
// birthday greetings and the agenda set-up.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>

#include "AgAbs.h"
#include "AgEsterni.h"
#include "AgGoogleLib.h"
#include "AgImposta.h"
#include "AgMain.h"
#include "AgPeriodo.h"
#include "AgPromemoria.h"
#include "AgStrumenti.h"
#include "DM1.h"
#include "GoggleSync.h"
#include "LmError.h"
#include "Prompter.h"
#include "UserRegistry.h"
#include "XlsxExport.h"

namespace {

// The connector library stays loaded while the appointment book's library is.
TAgGoogleLib& libreriaCalendario() {
  // Created at the first call and then shared by later ones, so starting the agenda does not pay
  // for it.
  static TAgGoogleLib lib;
  return lib;
}

}  // namespace

void TQUOR_AGENDA::bindOutsideCommands() {
  const auto bind = [this](const char* name, std::function<void()> fn) { bindAction(name, std::move(fn)); };
  bind("ActionSmsApp", [] {
    if (DM1) DM1->SmsApp({}, {}, {});
  });
  bind("ActionCloudInsert", [] {
    // The argument is the action code that CloudAppuntamento expects: 0 inserts, and 2 in the next
    // command deletes. Both are ignored while the cell is being edited.
    if (VistaCorrente && !VistaCorrente->IsEdit) VistaCorrente->CloudAppuntamento(0);
  });
  bind("ActionCloudDel", [] {
    if (VistaCorrente && !VistaCorrente->IsEdit) VistaCorrente->CloudAppuntamento(2);
  });
  Action(QStringLiteral("ActionCloudDel"))->setProperty("Tag", 1);
  // The check mark tells that the current appointment is already on the cloud;
  // AggiornaComandiCloud sets it.
  Action(QStringLiteral("ActionCloudInsert"))->setCheckable(true);
  bind("ActionCancPeriodo", [this] { CancellaPeriodo(); });
  bind("ActionArriviSituazione", [this] { SituazioneArrivi(); });
  bind("ActionSms", [this] {
    TInviaSmsDlg dlg(this);
    EseguiDialogo(dlg);
  });
  // Both commands start the same synchronisation and differ just in their tooltips.
  bind("ActionSincronizza", [this] { Sincronizza(); });
  bind("ActionGoogle", [this] { Sincronizza(); });
  Action(QStringLiteral("ActionSincronizza"))->setToolTip(QStringLiteral("Sincronia Outlook"));
  Action(QStringLiteral("ActionGoogle"))->setToolTip(QStringLiteral("Sincronia con Google Calendar"));
  bind("ActionImpostaAg", [this] { ImpostaAgende(); });
  bind("ActionExport", [this] { EsportaSettimana(); });
}

void TQUOR_AGENDA::EsportaSettimana() {
  // Export needs the weekly view with its grid built; for another view, or none, the cast gives
  // null and the user is told why.
  auto* sett = qobject_cast<TAgSettForm*>(VistaCorrente.data());
  if (!sett || !sett->cxDBGrid) {
    ui::showMessage(QStringLiteral("Esporta settima in Excel: disponibile nella visione settimanale"));
    return;
  }
  const QString file = ui::saveFileName(QStringLiteral("Settimana.xlsx"), QStringLiteral("File Excel (*.xlsx)"));
  // An empty name means that the user cancelled, so nothing is reported.
  if (file.isEmpty()) return;
  QString error;
  if (!ExportGridToXlsx(*sett->cxDBGrid->model(), sett->cxDBGrid->horizontalHeader(), file, &error))
    throw lm::Error(QStringLiteral("Esportazione non riuscita: ") + error);
}

// Enables the cloud commands in two steps: first by whether the on-line area is available, then by
// the current cell. For an appointment already on the cloud, insert is checked and delete enabled;
// for one not there, delete is disabled.
void TQUOR_AGENDA::AggiornaComandiCloud() {
  Action(QStringLiteral("ActionExport"))->setVisible(qobject_cast<TAgSettForm*>(VistaCorrente.data()) != nullptr);
  const bool on = DM1 && DM1->isAreaOnLine;
  QAction* ins = Action(QStringLiteral("ActionCloudInsert"));
  QAction* del = Action(QStringLiteral("ActionCloudDel"));
  ins->setEnabled(on);
  del->setEnabled(on);
  // During editing or loading the cell is not examined, so the insert command keeps the mark it
  // had.
  if (!on || !VistaCorrente || VistaCorrente->IsEdit || VistaCorrente->loadData) return;
  const bool known = VistaCorrente->CellaSuCloud();
  ins->setChecked(known);
  del->setEnabled(known);
}

void TQUOR_AGENDA::CancellaPeriodo() {
  if (!DM1) return;
  // The dialog starts with both dates on the day of the current cell, or on today if there is no
  // view or its date is not valid.
  QDate d = QDate::currentDate();
  if (VistaCorrente) {
    VistaCorrente->GetEditParam(-1);
    if (VistaCorrente->CurDataEdit.isValid()) d = VistaCorrente->CurDataEdit;
  }
  {
    TCancPeriodoDlg dlg(this);
    dlg.DateTimePicker1->setDate(d);
    dlg.DateTimePicker2->setDate(d);
    EseguiDialogo(dlg);
  }
  // Runs after the dialog has been destroyed, and even if it was cancelled, as its result is not
  // examined.
  ActionRefreshExecute();
}

void TQUOR_AGENDA::SituazioneArrivi() {
  if (!VistaCorrente || VistaCorrente->IsEdit) return;
  agenda::TAgRec rec;
  // The result is not needed: on failure no patient code is filled in, and the check below catches
  // that together with appointments that have none. Passing true closes the data set on success.
  VistaCorrente->CreaDatiRec(rec, true);
  if (rec.Badge.isEmpty()) {
    ui::showMessage(QStringLiteral("L'appuntamento non ha il codice di ricerca del paziente inserito"));
    return;
  }
  TRitardiDlg dlg(rec, this);
  EseguiDialogo(dlg);
}

// ---------------------------------------------------------------- calendar synchronisation

void TQUOR_AGENDA::Sincronizza() {
  if (!DM1) return;
  TAgGoogleLib& lib = libreriaCalendario();
  lib.Load();
  // The configured list of databases comes first; if it is empty, the databases currently listed
  // in DM1 are used. With neither there is nothing to synchronise.
  QStringList files = TGoggleSync().FileList().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  if (files.isEmpty())
    for (const auto& d : DM1->listDB) files << d->databaseName();
  if (files.isEmpty()) return;
  // The open database is the starting choice if it is among the files; otherwise the first file
  // is.
  const QString open = files.contains(DM1->recDbOpen.fgdb) ? DM1->recDbOpen.fgdb : files.first();
  // The library takes a plain function pointer, so this object is passed beside it and comes back
  // as owner when the window closes. The agenda window must therefore outlive the synchronisation
  // window.
  lib.Sincronizza(open, files.join(QStringLiteral("\r\n")), &TQUOR_AGENDA::SincronizzaCloseProc, this);
}

void TQUOR_AGENDA::SincronizzaCloseProc(void* owner, int senderTag, int* closeAction) {
  if (closeAction) *closeAction = 2;  // the synchronisation window frees itself
  auto* w = static_cast<TQUOR_AGENDA*>(owner);
  // A sender tag of 1 is what triggers the refresh; other closings leave the view as it is.
  if (w && senderTag == 1) w->SincronizzaClose();
}

void TQUOR_AGENDA::SincronizzaClose() {
  // Hidden behind the main program: the next show refreshes.
  if (Timer1.property("Tag").toInt() == 1) {
    Timer1.stop();
    return;
  }
  ActionRefreshExecute();
}

// ---------------------------------------------------------------- birthdays

void TQUOR_AGENDA::SmsAuguri() {
  if (!DM1) return;
  ds::DataSet& t = *DM1->DSCompleanni;
  // Works on the record the birthday list currently stands on, so the caller positions it first.
  if (!t.active() || t.isEmpty()) return;
  const auto f = [&t](const char* n) { return t.fieldByName(QString::fromLatin1(n)).asString(); };
  // The stored message text is completed with the patient's first name and surname before it is
  // passed on with the mobile number and code.
  const QString text = agenda::TestoAuguri(TestoSmsCompleanno(), f("nome"), f("cognome"));
  DM1->SmsApp(f("cell"), text, f("BADGE"));
}

// ---------------------------------------------------------------- set-up

void TQUOR_AGENDA::ImpostaAgende() {
  if (!DM1 || !DM1->EseguiConfig()) return;
  // The periodic refresh must not run while the settings are being reloaded and the agendas may
  // change.
  Timer1.stop();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Puts the cursor back when the method ends, exceptions included. Qt stacks override cursors:
  // the first is removed before the dialog opens, so that the user gets a normal pointer, and this
  // object removes the second.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  // The current view is set aside and cleared before the dialog. If the field is still empty
  // afterwards the old view returns; one set in the meantime wins.
  const QString vista = DM1->recDbOpen.vista;
  DM1->recDbOpen.vista.clear();
  DM1->SetImpostazioni(true);
  QApplication::restoreOverrideCursor();
  {
    TImpostaAgDlg dlg(this);
    EseguiDialogo(dlg);
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (DM1->recDbOpen.vista.isEmpty()) DM1->recDbOpen.vista = vista;
  // Settings are loaded a second time to take in what the dialog changed, and then the view is
  // opened again from them.
  DM1->SetImpostazioni(true);
  ShowFirst(nullptr);
  Timer1.start();
}

void TQUOR_AGENDA::SelezionaAgendeLista() {
  // The dialog starts on the group selected in the toolbar and reports the user's choice through
  // the callback, which opens that group. Capturing this is sound because the dialog is local and
  // ends before the method does.
  TSelectAgDlg dlg(this, TBXComboListGr->currentIndex(), [this](int gruppo) { ApriGruppoFile(gruppo); });
  EseguiDialogo(dlg);
}
