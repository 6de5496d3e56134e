/*
 * Binds the section commands of the menus to what they run and sets which commands are visible and
 * enabled. BindSectionCommands gives each command it binds a caption and a handler;
 * UpdateSectionCommands works from the current patient, the supplier side and the operator's
 * rights. Handlers that need datasets, windows or other commands hold TMenusContext by reference,
 * so it must outlive the bindings. Edits of headings, sterilization cycles and perio rows end in
 * commitRetaining, which saves them and keeps the transaction open.
 */
#include "SectionCommands.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include "FbDatabase.h"
#include "HealthExpenseText.h"
#include "LightBox.h"
#include "LmError.h"
#include "MenusContext.h"
#include "Prompter.h"
#include "RecOp.h"
#include "RichTextEditor.h"
#include "SqlDataSet.h"
#include "money/InvoiceNumbers.h"
#include "programs/ProgramStarter.h"
#include "registers/Registers.h"
#include "registers/RegistersWindows.h"

namespace menus {

// The size is fixed at 24: change it with the list, since a shorter list would leave null pointers
// that UpdateSectionCommands reads as names.
const char* const kPatientBoundCommands[24] = {
    "Action1",          "ActionAnAzienda",    "ActionAnConv",          "ActionAnFoto",
    "ActionAnFotoDel",  "ActionAnFotoFile",   "ActionAnFotoZoom",      "ActionAnGruppo",
    "ActionAnLettera",  "ActionAnVideo",      "ActionAnamnesi",        "ActionClinNoteGen",
    "ActionRichiamo",   "ActionSibilla",      "ActionDocApriCartella", "ActionDocFileAdd",
    "ActionDocLettera", "ActionDocScan",      "ActionDocVisualizza",   "ActionRxAddTesto",
    "ActionRxClinAddEndo", "ActionRxClinAddImg", "ActionRxClinAddSfondo", "ActionRxClinAddSfondo2"};

TSectionWindows& SectionWindows() {
  static TSectionWindows w;
  return w;
}

namespace {

// False without operators, so a restriction such as noRubrica binds only when operators are in
// use.
bool loggedWith(TMenusContext& dm, TOpState right) {
  return dm.OPAv() && dm.RecOpState().State.contains(right);
}

// A modal dialog comes first, so a window opened from it is not placed behind it.
QWidget* parentWindow() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  return QApplication::activeWindow();
}

}  // namespace

QString ManualIndexUrl() {
  // The host of the manual pages the settings' "HELP On Line" opens.
  const QUrl help(SistemaTSHelpUrl());
  QUrl url;
  url.setScheme(help.scheme());
  url.setHost(help.host());
  url.setPath(QStringLiteral("/manuale/index_categoria"));
  url.setQuery(QStringLiteral("id_manuale=1"));
  return url.toString();
}

void ActionIntestExecute(TMenusContext& dm) {
  ds::SqlDataSet& heads = *dm.Headings();
  ds::SqlDataSet& cont = *dm.AccountSettings();
  if (!cont.active()) cont.open();
  if (!heads.active()) heads.open();
  const QString sigla = money::DefaultHeading(cont, heads);
  // locate also moves the headings to the default row, which the TESTATA read and the edit below
  // rely on.
  if (sigla.isEmpty() || !heads.locate(QStringLiteral("SIGLA"), sigla)) {
    // The page where the headings are made or the default one chosen opens.
    ui::showMessage(QStringLiteral("Nessuna intestazione fiscale predefinita: si apre la configurazione generale alla "
                                   "pagina \"Intestazioni fiscali\", dove crearla o sceglierla."));
    QAction* settings = dm.Action("ActionImpostazioni");
    settings->setProperty("Pagina", 10);
    settings->trigger();
    // Clears the page request, so a later plain trigger of the settings does not carry page 10.
    settings->setProperty("Pagina", QVariant());
    return;
  }
  QByteArray rtf = heads.fieldByName("TESTATA").asBytes();
  TRichEditRequest request;
  request.hideBackColor = true;
  // The dialog works on a copy; on cancel the row has not entered edit mode and nothing needs
  // undoing.
  if (!EditRichText(rtf, request, parentWindow())) return;
  heads.edit();
  heads.fieldByName("TESTATA").setValue(rtf);
  heads.post();
  if (db::Transaction* tr = heads.transaction(); tr && tr->inTransaction()) tr->commitRetaining();
}

void ActionDelCronExecute() {
  // The file choosers keep their recent folders and files in the toolkit's own settings.
  QSettings qt(QSettings::UserScope, QStringLiteral("QtProject"));
  qt.beginGroup(QStringLiteral("FileDialog"));
  qt.remove(QStringLiteral("history"));
  qt.remove(QStringLiteral("lastVisited"));
  qt.endGroup();
  qt.sync();
  ui::information(QStringLiteral("Cronologia eliminata"));
}

void ActionSterilizzazioneExecute(TMenusContext& dm) {
  if (dm.CurId() <= 0) return;
  const auto& window = registers::RegistersWindows().Sterilizzazione;
  db::Database* file = dm.PatientRow()->database();
  db::Transaction* tr = dm.PatientRow()->transaction();
  if (!file || !tr) return;
  ds::SqlDataSet* folders = dm.Folder();
  // 0 stands for no current folder; it goes to the query and to the window alike.
  const int folder = folders && folders->active() && !folders->isEmpty()
                         ? folders->fieldByName("NUMERO_CARTELLA").asInteger()
                         : 0;
  auto cycles = registers::MakeCycleDataSet(file, tr, false);
  cycles->setParam(QStringLiteral("CODICE_CLIENTE"), dm.CurId());
  cycles->setParam(QStringLiteral("NUMERO_CARTELLA"), folder);
  tr->startIfNeeded();
  cycles->open();
  const QString op = dm.OPAv() ? dm.RecOpState().Sigla : QString();
  bool ok = false;
  try {
    ok = window(dm.DataModule(), *cycles, dm.CurId(), folder, op);
  } catch (...) {
    if (cycles->isEditing()) cycles->cancel();
    throw;
  }
  // The window may have posted already; only a row still in edit is settled here, posted when it
  // returned true, else cancelled.
  if (cycles->isEditing()) ok ? cycles->post() : cycles->cancel();
  cycles->close();
  // Runs after a false result too, so rows the window posted itself are kept.
  if (tr->inTransaction()) tr->commitRetaining();
}

void IBPerioNewRecord(ds::DataSet& perio, int patient) {
  perio.fieldByName("CODICE_CLIENTE").setAsInteger(patient);
  perio.fieldByName("DATA").setAsDate(QDate::currentDate());
}

void WirePerioDataSet(TMenusContext& dm, ds::SqlDataSet& perio) {
  // The patient is read when the row is made, not when the dataset is wired, so one wiring serves
  // later patients.
  perio.onNewRecord = [&dm](ds::DataSet& d) { IBPerioNewRecord(d, dm.CurId()); };
  auto commit = [](ds::DataSet& d) {
    // The cast holds because the handlers are set on a SqlDataSet.
    auto& s = static_cast<ds::SqlDataSet&>(d);
    if (db::Transaction* tr = s.transaction(); tr && tr->inTransaction()) tr->commitRetaining();
  };
  perio.afterPost = commit;
  perio.afterDelete = commit;
  // Commits first and then refreshes, so the rows are reread after the commit.
  perio.afterCancel = [commit](ds::DataSet& d) {
    commit(d);
    d.refresh();
  };
}

// -1 means no such file or a folder; 0 is an existing empty file.
qint64 FileSizeOf(const QString& path) {
  const QFileInfo fi(path);
  if (!fi.exists() || fi.isDir()) return -1;
  return fi.size();
}

void BindSectionCommands(TMenusContext& dm) {
  auto caption = [&dm](const char* name, const char* text) {
    QAction* a = dm.Action(QString::fromLatin1(name));
    // A text set earlier is kept; the caption is only a fallback.
    if (a->text().isEmpty()) a->setText(QString::fromUtf8(text));
    return a;
  };
  caption("ActionRubrica", "Rubrica");
  dm.BindCommand("ActionRubrica", [&dm] {
    // Tested at each trigger, so a change of operator counts without binding again.
    if (loggedWith(dm, TOpState::noRubrica)) return;
    SectionWindows().MainContact(dm.DataModule(), parentWindow());
  });
  caption("ActionNegativo", "Negativoscopio");
  dm.BindCommand("ActionNegativo", [] { ShowLightBox(parentWindow()); });
  caption("ActionIntest", "Intestazione studio");
  dm.BindCommand("ActionIntest", [&dm] { ActionIntestExecute(dm); });
  caption("ActionManualiIndice", "Manuale OnLine");
  dm.BindCommand("ActionManualiIndice", [] {
    if (!programs::UrlOpener()(QUrl(ManualIndexUrl())))
      ui::error(QStringLiteral("Impossibile aprire il manuale in linea"));
  });
  caption("ActionDelCron", "Elimina cronologia file");
  dm.BindCommand("ActionDelCron", [] { ActionDelCronExecute(); });
  caption("ActionSterilizzazione", "Registra Sterilizzazione");
  dm.BindCommand("ActionSterilizzazione", [&dm] { ActionSterilizzazioneExecute(dm); });
  // The two further document commands of the patient menus open the documents window.
  caption("Action1", "Stampa lettera o ricetta");
  caption("ActionDocLettera", "Emetti Documento");
  // Both pass through ActionAnLettera, so the opening of the window stays in one place.
  for (const char* name : {"Action1", "ActionDocLettera"})
    dm.BindCommand(name, [&dm] { dm.Action("ActionAnLettera")->trigger(); });
}

void UpdateSectionCommands(TMenusContext& dm) {
  // ActionAnUpdateNoForn: visible unless the supplier accounting is active, enabled with a patient.
  const bool patient = dm.CurId() > 0;
  for (const char* name : kPatientBoundCommands) {
    const QString n = QString::fromLatin1(name);
    // The family and company groups keep their own rule (the patient session's, by noGruppoFamAz).
    if (!dm.IsCommand(n) || n == QLatin1String("ActionAnGruppo") || n == QLatin1String("ActionAnAzienda")) continue;
    QAction* a = dm.Action(n);
    a->setVisible(!dm.SupplierSide());
    a->setEnabled(patient);
  }
  // Must follow the loop, which sets this command's visibility anew; the Tag test can only hide
  // it.
  if (dm.IsCommand(QStringLiteral("ActionClinNoteGen"))) {
    QWidget* host = dm.DocumentWindowOf(TDocumentWindowKind::ChartHost);
    if (host && host->property("Tag").toInt() == 7) dm.Action(QStringLiteral("ActionClinNoteGen"))->setVisible(false);
  }
  // ActionSterilizzazioneUpdate
  QAction* ster = dm.Action("ActionSterilizzazione");
  ster->setVisible(!loggedWith(dm, TOpState::noSteriliz));
  ster->setEnabled(patient);
  // Template management: hidden for an operator who may not change letters.
  if (dm.OPAv()) dm.Action("ActionAnLettereImp")->setVisible(!dm.RecOpState().State.contains(TOpState::momodificalettere));
}

}  // namespace menus
