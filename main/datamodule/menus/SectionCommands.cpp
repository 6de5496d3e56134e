#include "SectionCommands.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include "Commands.h"
#include "DMShared.h"
#include "patient/PatientSession.h"
#include "DMCltMenu.h"
#include "FbDatabase.h"
#include "HealthExpenseText.h"
#include "LightBox.h"
#include "LmError.h"
#include "Prompter.h"
#include "RecOp.h"
#include "RichTextEditor.h"
#include "SqlDataSet.h"
#include "money/InvoiceNumbers.h"
#include "programs/ProgramStarter.h"
#include "registers/Registers.h"
#include "registers/RegistersWindows.h"

namespace menus {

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

bool loggedWith(TDMClt& dm, TOpState right) {
  return dmshared::OPAv(dm) && dmshared::RecOpState(dm).State.contains(right);
}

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

void ActionIntestExecute(TDMClt& dm) {
  ds::SqlDataSet& heads = *dmshared::IBIntestazioni(dm);
  ds::SqlDataSet& cont = *dmshared::IBImpCont(dm);
  if (!cont.active()) cont.open();
  if (!heads.active()) heads.open();
  const QString sigla = money::DefaultHeading(cont, heads);
  if (sigla.isEmpty() || !heads.locate(QStringLiteral("SIGLA"), sigla)) {
    // The page where the headings are made or the default one chosen opens.
    ui::showMessage(QStringLiteral("Nessuna intestazione fiscale predefinita: si apre la configurazione generale alla "
                                   "pagina \"Intestazioni fiscali\", dove crearla o sceglierla."));
    QAction* settings = dmshared::Command(dm, cmd::ActionImpostazioni);
    settings->setProperty("Pagina", 10);
    settings->trigger();
    settings->setProperty("Pagina", QVariant());
    return;
  }
  QByteArray rtf = heads.fieldByName("TESTATA").asBytes();
  TRichEditRequest request;
  request.hideBackColor = true;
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

void ActionSterilizzazioneExecute(TDMClt& dm) {
  if (dmshared::Patient(dm).CurId() <= 0) return;
  const auto& window = registers::RegistersWindows().Sterilizzazione;
  db::Database* file = dmshared::IBAn(dm)->database();
  db::Transaction* tr = dmshared::IBAn(dm)->transaction();
  if (!file || !tr) return;
  ds::SqlDataSet* folders = dmshared::IBCart(dm);
  const int folder = folders && folders->active() && !folders->isEmpty()
                         ? folders->fieldByName("NUMERO_CARTELLA").asInteger()
                         : 0;
  auto cycles = registers::MakeCycleDataSet(file, tr, false);
  cycles->setParam(QStringLiteral("CODICE_CLIENTE"), dmshared::Patient(dm).CurId());
  cycles->setParam(QStringLiteral("NUMERO_CARTELLA"), folder);
  tr->startIfNeeded();
  cycles->open();
  const QString op = dmshared::OPAv(dm) ? dmshared::RecOpState(dm).Sigla : QString();
  bool ok = false;
  try {
    ok = window(dm, *cycles, dmshared::Patient(dm).CurId(), folder, op);
  } catch (...) {
    if (cycles->isEditing()) cycles->cancel();
    throw;
  }
  if (cycles->isEditing()) ok ? cycles->post() : cycles->cancel();
  cycles->close();
  if (tr->inTransaction()) tr->commitRetaining();
}

void IBPerioNewRecord(ds::DataSet& perio, int patient) {
  perio.fieldByName("CODICE_CLIENTE").setAsInteger(patient);
  perio.fieldByName("DATA").setAsDate(QDate::currentDate());
}

void WirePerioDataSet(TDMClt& dm, ds::SqlDataSet& perio) {
  perio.onNewRecord = [&dm](ds::DataSet& d) { IBPerioNewRecord(d, dmshared::Patient(dm).CurId()); };
  auto commit = [](ds::DataSet& d) {
    auto& s = static_cast<ds::SqlDataSet&>(d);
    if (db::Transaction* tr = s.transaction(); tr && tr->inTransaction()) tr->commitRetaining();
  };
  perio.afterPost = commit;
  perio.afterDelete = commit;
  perio.afterCancel = [commit](ds::DataSet& d) {
    commit(d);
    d.refresh();
  };
}

qint64 FileSizeOf(const QString& path) {
  const QFileInfo fi(path);
  if (!fi.exists() || fi.isDir()) return -1;
  return fi.size();
}

void BindSectionCommands(TDMClt& dm) {
  auto caption = [&dm](const char* name, const char* text) {
    QAction* a = dmshared::Command(dm, QString::fromLatin1(name));
    if (a->text().isEmpty()) a->setText(QString::fromUtf8(text));
    return a;
  };
  caption("ActionRubrica", "Rubrica");
  dmshared::BindCommand(dm, cmd::ActionRubrica, [&dm] {
    if (loggedWith(dm, TOpState::noRubrica)) return;
    SectionWindows().MainContact(dm, parentWindow());
  });
  caption("ActionNegativo", "Negativoscopio");
  dmshared::BindCommand(dm, cmd::ActionNegativo, [] { ShowLightBox(parentWindow()); });
  caption("ActionIntest", "Intestazione studio");
  dmshared::BindCommand(dm, cmd::ActionIntest, [&dm] { ActionIntestExecute(dm); });
  caption("ActionManualiIndice", "Manuale OnLine");
  dmshared::BindCommand(dm, cmd::ActionManualiIndice, [] {
    if (!programs::UrlOpener()(QUrl(ManualIndexUrl())))
      ui::error(QStringLiteral("Impossibile aprire il manuale in linea"));
  });
  caption("ActionDelCron", "Elimina cronologia file");
  dmshared::BindCommand(dm, cmd::ActionDelCron, [] { ActionDelCronExecute(); });
  caption("ActionSterilizzazione", "Registra Sterilizzazione");
  dmshared::BindCommand(dm, cmd::ActionSterilizzazione, [&dm] { ActionSterilizzazioneExecute(dm); });
  // The two further document commands of the patient menus open the documents window.
  caption("Action1", "Stampa lettera o ricetta");
  caption("ActionDocLettera", "Emetti Documento");
  for (const char* name : {"Action1", "ActionDocLettera"})
    dmshared::BindCommand(dm, name, [&dm] { dmshared::Command(dm, cmd::ActionAnLettera)->trigger(); });
}

void UpdateSectionCommands(TDMClt& dm) {
  // ActionAnUpdateNoForn: visible unless the supplier accounting is active, enabled with a patient.
  const bool patient = dmshared::Patient(dm).CurId() > 0;
  for (const char* name : kPatientBoundCommands) {
    const QString n = QString::fromLatin1(name);
    // The family and company groups keep their own rule (the patient session's, by noGruppoFamAz).
    if (!cmd::IsCommand(n) || n == QLatin1String("ActionAnGruppo") || n == QLatin1String("ActionAnAzienda")) continue;
    QAction* a = dmshared::Command(dm, n);
    a->setVisible(!dmshared::IsContabForn(dm));
    a->setEnabled(patient);
  }
  if (cmd::IsCommand(QStringLiteral("ActionClinNoteGen"))) {
    QWidget* host = FindDocumentWindow("TtestMdiFrm");
    if (host && host->property("Tag").toInt() == 7) dmshared::Command(dm, QStringLiteral("ActionClinNoteGen"))->setVisible(false);
  }
  // ActionSterilizzazioneUpdate
  QAction* ster = dmshared::Command(dm, cmd::ActionSterilizzazione);
  ster->setVisible(!loggedWith(dm, TOpState::noSteriliz));
  ster->setEnabled(patient);
  // Template management: hidden for an operator who may not change letters.
  if (dmshared::OPAv(dm)) dmshared::Command(dm, cmd::ActionAnLettereImp)->setVisible(!dmshared::RecOpState(dm).State.contains(TOpState::momodificalettere));
}

}  // namespace menus
