// Folder-level commands: the offer to close a folder at the end of a treatment
// cycle, the folder list, missing teeth, the registry menus, the image commands'
// state and the rows of the chart's graphic items (SCLINICA).
#include <QAction>
#include <QMenu>
#include <QScopeGuard>

#include "images/ImageCommands.h"
#include "Commands.h"
#include "ChartRows.h"
#include "DMClt.h"
#include "DMCltCartelle.h"
#include "DMCltClinSteps.h"
#include "DMCltFields.h"
#include "DMDialogs.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "Window.h"
#include "LmError.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "SqlDataSet.h"

namespace {

// The whole part of an amount (towards zero), as the end-of-cycle check compares them.
qint64 wholePart(Currency c) { return c.raw() / Currency::Scale; }

Currency money(ds::DataSet* d, const char* column) {
  ds::Field* f = d && d->active() ? d->findField(QString::fromLatin1(column)) : nullptr;
  return f ? f->asCurrency() : Currency();
}

// A message to the document windows; to the main form when there is no main window object.
void sendToWindows(unsigned msg, ipc::WPARAM w, ipc::LPARAM l) {
  if (MainFrame())
    SendToDocumentWindows(msg, w, l);
  else if (TDMClt::MainWindowHandle)
    ipc::SendMessage(TDMClt::MainWindowHandle, msg, w, l);
}

bool patientMenuVisible() {
  IMainFrame* frame = MainFrame();
  QMenu* menu = frame ? frame->PatientMenu() : nullptr;
  return menu && menu->menuAction()->isVisible();
}

}  // namespace

void TDMClt::BindChartRowCommands() {
  if (FChartRowCommandsBound) return;
  FChartRowCommandsBound = true;
  IBSClin->onNewRecord = [this](ds::DataSet& d) { IBSClinNewRecord(d); };
  IBSClin->afterPost = [this](ds::DataSet& d) { IBSClinAfterPost(d); };
  IBSClin->afterDelete = [this](ds::DataSet& d) { IBSClinAfterDelete(d); };
  struct Command {
    const char* name;
    const char* caption;
    int tag;
    std::function<void()> run;
  };
  const Command commands[] = {
      {"ActionClinPrezzo", "Cambia Prezzo", 0, [this] { ActionClinPrezzoExecute(0); }},
      {"ActionClinPrezzoConv", "Prezzi Convenzione", 1, [this] { ActionClinPrezzoExecute(1); }},
      {"ActionPrezziAzzera", "Azzera Prezzi", 0, [this] { ActionPrezziAzzeraExecute(); }},
      {"ActionPreventivo", "Preventivo", 0, [this] { ActionPreventivoExecute(); }},
      {"ActionClinAnalisiPrev", "Analisi Veloce Preventivo", 0, [this] { ActionClinAnalisiPrevExecute(); }},
      {"ActionCartelleElenco", "Elenco Cartelle", 0, [this] { ActionCartelleElencoExecute(); }},
      {"ActionCartelleElenco1", "Cartelle", 0, [this] { ActionCartelleElencoExecute(); }},
      {"ActionZoneMancanti", "Denti Mancanti", 0, [this] { ActionZoneMancantiExecute(); }},
      {"ActionAttivaAn", "Apri menù Anagrafica", 0, [this] { ActionAttivaAnExecute(); }},
  };
  for (const Command& c : commands) {
    QAction* a = Action(QString::fromLatin1(c.name));
    if (a->text().isEmpty()) a->setText(QString::fromUtf8(c.caption));
    a->setProperty("Tag", c.tag);
    BindCommand(c.name, c.run);
  }
  Action(cmd::ActionClinPrezzoConv)->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
}

// --- end of a treatment cycle

void TDMClt::ProponiChiusuraCartella() {
  if (medicinagenerale || ReadOnly() || !IBCart->active() || IBCart->isEmpty()) return;
  if (FieldText(IBImpCont, "DIALCHIUSURACARTELLA") != QLatin1String("1")) return;
  if (wholePart(money(IBCart, "CUREFATTE")) != wholePart(money(IBCart, "PREVENTIVO")) ||
      !money(IBCart, "SALDOPARZIALE").isZero())
    return;
  TMettiStoricoChoice choice;
  if (!DMDialogs().CartMettiStorico(choice)) return;
  if (choice.chiudiCartella) {
    IBCart->edit();
    SetColumn(*IBCart, "DISATTIVA", QStringLiteral("1"));
    IBCart->post();
    SetReadOnly(true);
  }
  if (choice.nonInCura && IBAn->active() && !IBAn->isEmpty()) {
    IBAn->edit();
    SetColumn(*IBAn, "INCURA", QStringLiteral("1"));
    IBAn->post();
  }
  if (choice.richiamo) ActionRichiamoExecute();
}

// --- folder list and missing teeth

void TDMClt::ActionCartelleElencoExecute() {
  // The chart stays still while folders change under it, and follows its rows
  // again once the list closes (a chart left off would never redraw).
  if (FDentalChart) FDentalChart->SetRefresh(false);
  sendToWindows(MsgStatoPaziente, 0, 1);
  IsOperating = true;
  const auto end = qScopeGuard([this] {
    IsOperating = false;
    if (FDentalChart) FDentalChart->SetRefresh(true);
    sendToWindows(MsgStatoPaziente, 1, 1000);
  });
  DMDialogs().ElencoCartelle();
}

void TDMClt::ActionZoneMancantiExecute() {
  if (!IBCart->active() || IBCart->isEmpty()) return;
  if (ReadOnly()) throw lm::Error(QStringLiteral("La cartella è in sola lettura: i denti mancanti non si possono modificare"));
  const QString before = FieldText(IBCart, "MANCANTI");
  QString missing = before;
  const QStringList zones = chart::OfferedZoneCodes(FDentalChart ? FDentalChart->ZoneNames() : QStringList());
  if (!DMDialogs().ZoneMancanti(zones, missing)) return;
  if (missing == before) return;
  ds::Field& f = IBCart->fieldByName(QStringLiteral("MANCANTI"));
  if (f.size() > 0 && missing.size() > f.size())
    throw lm::Error(QStringLiteral("Troppi denti mancanti: l'elenco supera i %1 caratteri").arg(f.size()));
  IBCart->edit();
  f.setValue(missing);
  IBCart->post();
  IBSClin->close();
  IBClin->close();
  IBClin->open();
  IBSClin->open();
}

// --- registry menus and image commands

void TDMClt::ActionAttivaAnExecute() {
  if (IMainFrame* frame = MainFrame()) {
    frame->SetSubmenuVisible(QStringLiteral("TBXSubmenuItemPaz"), true);
    frame->SetSubmenuVisible(QStringLiteral("TBXSubmenuItemCartelle"), true);
  }
  ActionAttivaAnUpdate();
}

void TDMClt::ActionAttivaAnUpdate() {
  Action(cmd::ActionAttivaAn)->setVisible(!patientMenuVisible());
}

void TDMClt::ActionImmagineUpdate() {
  for (const char* name : {"ActionImmagine", "ActionModuleElenco"})
    Action(QString::fromLatin1(name))->setEnabled(!IsLoadingData);
  images::UpdateImageCommands(*this);
}

// --- graphic items of the chart

void TDMClt::IBSClinNewRecord(ds::DataSet& d) {
  SetColumn(d, "CODICE_CLIENTE", IBCart->fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
  SetColumn(d, "NUMERO_CARTELLA", IBCart->fieldByName(QStringLiteral("NUMERO_CARTELLA")).value());
  // The key of a new row (time plan, picture, copied case image): nothing else numbers it.
  if (auto* s = qobject_cast<ds::SqlDataSet*>(&d); s && s->database() && s->database()->connected())
    SetColumn(d, "SIMB_ID", db::generatorValue(s->database(), s->transaction(), QStringLiteral("SIMB_ID_GEN"), 1));
}

void TDMClt::IBSClinAfterPost(ds::DataSet& d) { clinsteps::commitRetaining(d); }

void TDMClt::IBSClinAfterDelete(ds::DataSet& d) {
  clinsteps::commitRetaining(d);
  d.close();
  d.open();
}
