// Menu configuration after log-in and log-off, command states following the
// rights and the window in front, the clinical list's editing rules, the start
// window by code and the one-statement helpers.
#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QTimer>

#include "modules/ModulesGateway.h"
#include "DMCltMenusContext.h"
#include "DMCltRegistersContext.h"
#include "menus/SectionCommands.h"
#include "menus/WindowToggles.h"
#include "documents/DocumentCommands.h"
#include "Commands.h"
#include "registers/RegistersWindows.h"
#include "DMClt.h"
#include "patient/PatientAnamnesis.h"
#include "DocumentWindows.h"
#include "RecOp.h"
#include "DMCltMenu.h"
#include "modules/ModuleCommands.h"
#include "programs/ProgramsGateway.h"
#include "FbDatabase.h"
#include "IniFile.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "dbNameUtils.h"
#include "patient/CopySpostaCommands.h"
#include "chartrows/ChartTools.h"

// --- clinical list

TClinColumn* TClinList::Column(const QString& fieldName) {
  // The pointer leads into the Columns vector, so it holds good only until columns are added or
  // removed. With two columns on the same field the first one wins.
  for (TClinColumn& c : Columns)
    if (c.FieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return &c;
  return nullptr;
}

QStringList TClinList::EditableFields() const {
  QStringList out;
  for (const TClinColumn& c : Columns)
    if (c.Editable) out << c.FieldName;
  return out;
}

// Calls nest and only the outermost pair signals: Begin, Begin, End, End emits true once, at level
// 0 to 1, and false once, at level 1 to 0.
void TClinList::BeginUpdate() {
  if (FUpdateLevel++ == 0) emit UpdateModeChanged(true);
}

void TClinList::EndUpdate() {
  // An EndUpdate without its BeginUpdate is ignored. At level -1 the next BeginUpdate would not
  // find 0 and would emit nothing.
  if (FUpdateLevel == 0) return;
  if (--FUpdateLevel == 0) emit UpdateModeChanged(false);
}

void TClinList::SetDataSourceAttached(bool attached) {
  if (FAttached == attached) return;
  // Set before the signal, so a slot that asks DataSourceAttached() already gets the new value.
  FAttached = attached;
  emit DataSourceAttachedChanged(attached);
}

QString ClinMaskFieldName(int index) {
  static const char* const names[] = {"Data", "Dente",  "Descrizione", "Note",        "Dottore",   "Tipo",    "Colore",
                                      "Fatto", "Stato", "Viewid",      "Inserita_da", "DataFatto", "Diagnosi"};
  // The names start at index 2, hence the shift: 2 reads names[0] "Data", 8 reads names[6]
  // "Colore", 14 reads names[12] "Diagnosi".
  if (index < 2 || index > 14) return {};
  return QString::fromLatin1(names[index - 2]);
}

// Sets flags and emits nothing; the caller tells the list. The steps build on each other: first
// the columns as a whole, then the price, then the dates, so a later step overrides an earlier
// one.
void ApplyClinListRights(TClinList& list, bool readOnly, const TRecOp& rec) {
  list.AllowEdit = !readOnly;
  list.AllowDelete = !readOnly;
  // A read-only folder leaves the column flags as the last pass set them, so a reader of Editable
  // has to look at AllowEdit as well.
  if (readOnly) return;
  const bool loginInForce = rec.FOPAv;
  if (loginInForce && rec.State.contains(TOpState::opClinBlocca)) {
    const QString& mask = rec.clinCampi;
    // Position 1 of the mask closes every column before the other positions open theirs. Without a
    // leading 1 the columns keep what they had and the mask can only add to it.
    if (mask.startsWith(QLatin1Char('1')))
      for (TClinColumn& c : list.Columns) c.Editable = false;
    // Positions count from 1 as in ClinMaskFieldName, while at() counts from 0. Mask "1010": the
    // first 1 closes all columns, i = 3 reads the second 1 and opens "Dente", and 2 and 4 open
    // nothing.
    for (int i = 2; i <= mask.size(); ++i) {
      if (mask.at(i - 1) != QLatin1Char('1')) continue;
      if (TClinColumn* c = list.Column(ClinMaskFieldName(i))) c->Editable = true;
    }
  } else {
    // Opens again what an earlier operator's mask closed. A column with a Tag other than 0 is left
    // as it stands.
    for (TClinColumn& c : list.Columns)
      if (c.Tag == 0) c.Editable = true;
  }
  // The price column ignores the mask: the noTerPrez right alone decides, and a price closed to
  // input is hidden too. With no log-in in force it is shown and editable.
  if (TClinColumn* price = list.Column(QStringLiteral("Prezzo"))) {
    price->Editable = !(loginInForce && rec.State.contains(TOpState::noTerPrez));
    price->Visible = price->Editable;
  }
  // Runs last and can only close. The test on Editable matters: without it, an operator lacking
  // opClinNoDate would get back a date column that his mask had closed.
  if (loginInForce)
    for (const char* name : {"Data", "DataFatto"})
      if (TClinColumn* c = list.Column(QString::fromLatin1(name)); c && c->Editable)
        c->Editable = !rec.State.contains(TOpState::opClinNoDate);
}

int StartCodeForDepartmentModule(const QVariant& modulo) {
  // The 0 tells OpenModuleByCode to keep the code it was given. Text that is not a number is not
  // empty: toInt() makes it 0 and the default answers 1.
  if (!modulo.isValid() || modulo.isNull() || modulo.toString().trimmed().isEmpty()) return 0;
  switch (modulo.toInt()) {
    case 2: return 6;
    case 4: return 8;
    case 7: return 9;
    default: return 1;
  }
}

QWidget* ActiveDocumentWindow() {
  QMdiSubWindow* s = MainFrame() ? MainFrame()->ActiveDocumentWindow() : nullptr;
  // A sub-window without an inner widget stands for itself. UpdateActionStates compares this
  // pointer with DocumentWindowOf to learn whether the accounts are in front.
  return s ? (s->widget() ? s->widget() : s) : nullptr;
}

// --- menus

namespace {

// Commands and what hides them (log-in in force, an operator logged).
struct RightRule {
  TOpState right;
  std::initializer_list<const char*> actions;
  bool alone;  // set from the right alone, whatever step 1 or the settings left
};

// ConfigureMenus walks these rows when an operator is logged. A right may have two rows, as noRiep
// has, when some of its commands are only hidden and others are set either way. A command may also
// stand under two rights, as ActionDelCartella does, and either one is enough to hide it.
const RightRule kMenuRights[] = {
    {TOpState::noPrev, {"ActionPreventivo"}, false},
    {TOpState::noCont, {"ActionCartellaContabile", "ActionScadenzeRicorda"}, false},
    {TOpState::noClin, {"ActionCartellaClinica", "ActionCartellaEstetica", "ActionMedEstetica"}, false},
    {TOpState::noAg, {"ActionAgenda"}, false},
    {TOpState::noCanc, {"ActionDelAn", "ActionDelCartella", "ActionDelTer"}, false},
    {TOpState::noCartelle,
     {"ActionModCartelle", "ActionNewCartella", "ActionDelCartella", "ActionCartelleElenco", "ActionCartelDuplica",
      "ActionCartUnisci", "ActionMostraUnione", "ActionClinCancParz"},
     false},
    {TOpState::noApriFile, {"ActionFileApri", "ActionFileCentralizzati", "ActionFileBreve", "ActionFileApriSemplice"},
     false},
    {TOpState::noCopiaSposta, {"ActionCopiaSposta"}, false},
    {TOpState::noNuovoFile, {"ActionFileNuovo"}, false},
    {TOpState::noSms, {"ActionSms"}, false},
    {TOpState::noRiep, {"ActionRiepCont", "ActionStFisc"}, false},
    {TOpState::noRiep,
     {"ActionRegistroDocEmessi", "ActionRegistroVarie", "ActionRegistroQueryLibere", "ActionRegistraImmaginiTag"},
     true},
    {TOpState::noRiepAn, {"ActionStatAn"}, true},
    {TOpState::noOrto, {"ActionCartellaOrtod"}, false},
    {TOpState::noPerio, {"ActionCartellaPerio"}, false},
    {TOpState::noImg, {"ActionImmagine"}, false},
    {TOpState::noMag, {"ActionMagazzino"}, false},
    {TOpState::noRubrica, {"ActionRubrica"}, true},
    {TOpState::noSteriliz, {"ActionRegistroSterilizazioni"}, true},
};

// Indexed by module number, with nothing at 0, so the order is part of the meaning: module 2 is
// ActionCartellaOrtod, but start code 2 in the next table is ActionCartellaContabile.
const char* const kModuleActions[] = {nullptr,
                                      "ActionCartellaClinica",
                                      "ActionCartellaOrtod",
                                      "ActionCartellaGnat",
                                      "ActionCartellaGen",
                                      "ActionCartellaPerio",
                                      "ActionCartellaEstetica",
                                      "ActionMedEstetica"};

// Start-window codes 1..9 and the command each opens.
const char* const kStartActions[] = {nullptr,
                                     "ActionCartellaClinica",
                                     "ActionCartellaContabile",
                                     "ActionImmagine",
                                     "ActionAgenda",
                                     "ActionFornitori",
                                     "ActionCartellaOrtod",
                                     "ActionCartellaGnat",
                                     "ActionCartellaGen",
                                     "ActionMedEstetica"};

QString text(ds::DataSet* d, const char* column) {
  // A missing or closed data set and a missing column all read as empty text, which toInt() turns
  // into 0, so a setting that cannot be read counts as not set.
  if (!d || !d->active()) return {};
  ds::Field* f = d->findField(QString::fromLatin1(column));
  return f ? f->asString().trimmed() : QString();
}

void showSubmenu(const char* name, bool visible) {
  if (IMainFrame* f = MainFrame()) f->SetSubmenuVisible(QString::fromLatin1(name), visible);
}

// A part of the main window shown or hidden (nothing without the window or the part).
void showWidget(QWidget* (IMainFrame::*part)() const, bool visible) {
  if (IMainFrame* f = MainFrame())
    if (QWidget* w = (f->*part)()) w->setVisible(visible);
}

}  // namespace

// Commands hidden by the rights of the operator logged last: a new pass shows them
// again first, so one operator's restrictions never outlive his log-in. Commands the
// settings hid are not among them and stay hidden.
static const char* const kRightsHidden = "lmRightsHidden";

static void hideForRight(TDMClt& dm, const QString& name) {
  QAction* a = dm.Action(name);
  // Only a command still visible goes on the list. One the settings already hid is not recorded,
  // so the next pass does not bring it back by mistake.
  if (a->isVisible()) {
    QStringList hidden = dm.property(kRightsHidden).toStringList();
    hidden << name;
    dm.setProperty(kRightsHidden, hidden);
  }
  a->setVisible(false);
}

void TDMClt::ConfigureMenus(bool /*refresh*/) {
  // The practice's settings cannot be read without this connection, so the menus stay as they are.
  if (!IBDatabaseConfig->connected()) return;
  BindOperatorCommands();
  // Has to come before step 1: done later, it could show again a file command that NO_MENUAPRI has
  // just hidden. The list is then emptied, so that this pass records its own hidings from the
  // start.
  for (const QString& name : property(kRightsHidden).toStringList()) Action(name)->setVisible(true);
  setProperty(kRightsHidden, QStringList());

  // 1. A practice that closes the settings menu keeps it closed through every log-in.
  const bool settingsMenuOff = text(IBIMP_CLIN, "MO_MENU_CONFIG").toInt() != 0;
  // The common starting point of each pass; the settings and the operator's rights then take
  // commands away from it.
  for (const char* a : {"ActionUtilUnisciFile", "ActionFileApri", "ActionFileCentralizzati", "ActionFileBreve",
                        "ActionFileNuovo", "ActionCopiaSposta", "ActionCartellaClinica", "ActionCartellaGen",
                        "ActionCartellaOrtod", "ActionCartellaPerio", "ActionCartellaContabile", "ActionMagazzino",
                        "ActionCartellaImpl", "ActionAgenda", "ActionRiepCont"})
    Action(QString::fromLatin1(a))->setVisible(true);
  Action(cmd::ActionImpostazioni)->setVisible(!settingsMenuOff);
  Action(cmd::ActionMedEstetica)->setVisible(nodontoiatria);
  Action(cmd::ActionCartellaEstetica)->setVisible(false);
  Action(cmd::ActionStFisc)->setVisible(false);
  // The file commands follow the practice's settings as the general settings left them.
  if (text(IBIMP_CLIN, "NO_MENUAPRI").toInt() != 0)
    for (const char* a : {"ActionFileApri", "ActionFileBreve", "ActionFileNuovo", "ActionFileCentralizzati"})
      Action(QString::fromLatin1(a))->setVisible(false);

  // 2.
  const bool logged = OPAv() && FRecOp.Logged();
  bool priceBar = true;
  if (logged) {
    const TOpStateSet& s = FRecOp.State;
    for (const RightRule& r : kMenuRights) {
      for (const char* name : r.actions) {
        const QString n = QString::fromLatin1(name);
        // A row marked alone both shows and hides, so it needs no entry on the list of hidden
        // commands. The other rows only hide, and leave a permitted command as step 1 set it.
        if (r.alone)
          Action(n)->setVisible(!s.contains(r.right));
        else if (s.contains(r.right))
          hideForRight(*this, n);
      }
    }
    // With an operator logged the settings command needs the admin right, yet not even an
    // administrator gets it back when the practice has closed the menu.
    if (!settingsMenuOff) Action(cmd::ActionImpostazioni)->setVisible(s.contains(TOpState::admin));
    if (s.contains(TOpState::noCont)) priceBar = false;
    // This sets enabled, not visible. With the log-in in force UpdateActionStates, called at the
    // end, narrows it further to an open folder set.
    Action(cmd::ActionSceltaCartella)->setEnabled(!s.contains(TOpState::noClin));
  } else {
    Action(cmd::ActionSceltaCartella)->setEnabled(true);
  }
  // Read after the rights have been applied, so the three companion commands follow noAg through
  // ActionAgenda without rows of their own.
  const bool agenda = Action(cmd::ActionAgenda)->isVisible();
  for (const char* a : {"ActionAgPrest", "ActionAgendaApp", "ActionAgendaMedico"})
    Action(QString::fromLatin1(a))->setVisible(agenda);
  // The bar is only hidden here; a pass without noCont leaves it as it was.
  if (!priceBar) showWidget(&IMainFrame::PriceBar, false);
  if (IMainFrame* f = MainFrame()) f->SetOperatorPanel(logged ? FRecOp.Sigla : QString());

  // 3.
  Action(cmd::ActionPazWeb)->setVisible(false);
  SetAdminActionsVisible();
  ApplyChartGridRights();
  // Comes last because it reads the rights again for what is enabled, and also sets the commands
  // that depend on the open windows.
  UpdateActionStates();
}

void TDMClt::StatoActionListClinica() {
  const bool logged = OPAv() && FRecOp.Logged();
  const TOpStateSet& s = FRecOp.State;
  // With the accounts window open the shared commands are left to StatoActionListContab, and this
  // pass settles ActionDelTer alone.
  if (DocumentWindowOf(TDocumentWindowKind::PatientAccounts)) {
    Action(cmd::ActionDelTer)->setVisible(!(logged && s.contains(TOpState::noCanc)));
    return;
  }
  showSubmenu("TBXSubmenuItemCartelle", true);
  // Everything is shown first and then reduced by the rights. Since hideForRight records only
  // visible commands, this also puts the hidden ones on the list for the next log-in. A name may
  // be listed twice, which merely shows it twice in ConfigureMenus.
  for (const char* a : {"ActionModCartelle", "ActionNewCartella", "ActionDelCartella", "ActionMostraUnione",
                        "ActionDelAn", "ActionDelTer", "ActionAnagr", "ActionAnagr1", "ActionPreventivo",
                        "ActionCopiaSposta", "ActionSms"})
    Action(QString::fromLatin1(a))->setVisible(true);
  if (!logged) return;
  auto hide = [&](TOpState right, std::initializer_list<const char*> actions) {
    if (s.contains(right))
      for (const char* a : actions) hideForRight(*this, QString::fromLatin1(a));
  };
  // ActionClinCancParz is not among the commands shown above: the right can hide it here, but its
  // absence does not show it.
  hide(TOpState::noCartelle, {"ActionModCartelle", "ActionNewCartella", "ActionDelCartella", "ActionMostraUnione",
                              "ActionClinCancParz"});
  hide(TOpState::noPrev, {"ActionPreventivo"});
  hide(TOpState::noCanc, {"ActionDelAn", "ActionDelTer", "ActionDelCartella"});
  hide(TOpState::noCopiaSposta, {"ActionCopiaSposta"});
  hide(TOpState::noSms, {"ActionSms"});
}

void TDMClt::StatoActionListContab() {
  // The chart has precedence: while its window or its host is open, the accounts change none of
  // the shared commands.
  if (DocumentWindowOf(TDocumentWindowKind::ClinicalChart) || DocumentWindowOf(TDocumentWindowKind::ChartHost)) return;
  showSubmenu("TBXSubmenuItemCartelle", true);
  // The same show-then-hide order as for the chart, so that leaving one kind of window cannot
  // leave its restrictions behind in the other.
  for (const char* a : {"ActionModCartelle", "ActionNewCartella", "ActionDelCartella", "ActionMostraUnione",
                        "ActionDelAn", "ActionDelTer", "ActionAnagr", "ActionAnagr1", "ActionPreventivo",
                        "ActionCopiaSposta", "ActionSms"})
    Action(QString::fromLatin1(a))->setVisible(true);
  if (!(OPAv() && FRecOp.Logged())) return;
  const TOpStateSet& s = FRecOp.State;
  auto hide = [&](TOpState right, std::initializer_list<const char*> actions) {
    if (s.contains(right))
      for (const char* a : actions) hideForRight(*this, QString::fromLatin1(a));
  };
  hide(TOpState::noCartelle, {"ActionModCartelle", "ActionNewCartella", "ActionDelCartella", "ActionMostraUnione"});
  hide(TOpState::noPrev, {"ActionPreventivo"});
  hide(TOpState::noCanc, {"ActionDelAn", "ActionDelTer", "ActionDelCartella"});
  hide(TOpState::noCopiaSposta, {"ActionCopiaSposta"});
  hide(TOpState::noSms, {"ActionSms"});
}

// The supplier side has no folders, price bar or privacy icon, so these go whatever the rights
// say; the rights then act on the commands that remain.
void TDMClt::StatoActionListContabForn() {
  showSubmenu("TBXSubmenuItemPaz", true);
  showSubmenu("TBXSubmenuItemCont", true);
  showWidget(&IMainFrame::PriceBar, false);
  showWidget(&IMainFrame::PrivacyIcon, false);
  showSubmenu("TBXSubmenuItemCartelle", false);
  for (const char* a : {"ActionDelAn", "ActionAnagr", "ActionAnagr1", "ActionCopiaSposta", "ActionSms"})
    Action(QString::fromLatin1(a))->setVisible(true);
  // Hidden directly and not through hideForRight, because no right is the cause: this call does
  // not put it on the list that ConfigureMenus restores.
  Action(cmd::ActionPreventivo)->setVisible(false);
  if (!(OPAv() && FRecOp.Logged())) return;
  const TOpStateSet& s = FRecOp.State;
  if (s.contains(TOpState::noCanc))
    for (const char* a : {"ActionDelAn", "ActionDelCartella"}) hideForRight(*this, QString::fromLatin1(a));
  if (s.contains(TOpState::noCopiaSposta)) hideForRight(*this, QStringLiteral("ActionCopiaSposta"));
  if (s.contains(TOpState::noSms)) hideForRight(*this, QStringLiteral("ActionSms"));
}

void TDMClt::ScheduleActionStates() {
  // A burst of changes costs one update: if three signals arrive before the event loop turns, the
  // first sets the timer and the other two return here.
  if (FActionStatesPending) return;
  FActionStatesPending = true;
  // The data module is the timer's context object, so a call still waiting when the module is
  // destroyed is dropped.
  QTimer::singleShot(0, this, [this] {
    // Cleared before the update, so that a change signalled while it runs asks for another pass
    // instead of being lost.
    FActionStatesPending = false;
    try {
      UpdateActionStates();
    } catch (const std::exception& e) {  // never out of the event loop
      WriteLogLine(QStringLiteral("Stato dei comandi: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
    }
  });
}

void TDMClt::WireActionStates() {
  // The commands follow the rows as the original action lists did on idle: a
  // treatment just added can be modified at once, a payment just stored deleted.
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(IBClin), static_cast<ds::DataSet*>(IBCart),
                         static_cast<ds::DataSet*>(IBContabPag), static_cast<ds::DataSet*>(IBContabFat),
                         static_cast<ds::DataSet*>(IBContabScad), static_cast<ds::DataSet*>(IBContabDep)}) {
    // A data set that does not exist at this moment is skipped for good, so the data sets must be
    // created before this call.
    if (!d) continue;
    // The signals only schedule. Updating at once would run inside the data set's own
    // notification, and several times for an insertion that raises more than one of them.
    const auto schedule = [this] { ScheduleActionStates(); };
    connect(d, &ds::DataSet::dataSetChanged, this, schedule);
    connect(d, &ds::DataSet::rowInserted, this, schedule);
    connect(d, &ds::DataSet::rowRemoved, this, schedule);
    connect(d, &ds::DataSet::rowChanged, this, schedule);
    connect(d, &ds::DataSet::scrolled, this, schedule);
    connect(d, &ds::DataSet::stateChanged, this, schedule);
  }
}

// Works everything out again from the current rows, windows and rights, so it can be called at any
// time and repeated. ConfigureMenus calls it directly, row changes through ScheduleActionStates.
void TDMClt::UpdateActionStates() {
  ActionSearchAnUpdate();
  ActionChiudiAnUpdate();
  ReportActionsUpdate();
  UpdateChartCommands();
  UpdateMoneyCommands();
  ActionImmagineUpdate();
  UpdateDocumentCommands(*this);
  ActionAttivaAnUpdate();
  ActionAnDesignerUpdate(*this);
  const bool patient = CurId() > 0;
  // ActionCartellaClinicaUpdate: modules 1, 2, 4, 6 and 7, by the current folder's module
  // (the module chosen at load when no folder is open).
  ds::Field* folderModule =
      IBCart && IBCart->active() && !IBCart->isEmpty() ? IBCart->findField(QStringLiteral("MODULO")) : nullptr;
  // The folder's own number wins over FCurModulo, and ChartModule has the last word on which chart
  // it means.
  const int curModule = TModulesGateway::ChartModule(*this, folderModule ? folderModule->asInteger() : FCurModulo);
  for (int module : {1, 2, 4, 6, 7}) {
    QAction* a = Action(QString::fromLatin1(kModuleActions[module]));
    a->setProperty("Tag", module);
    // With no patient all five charts can be chosen; with one, only the chart of his current
    // module. If curModule is 2, ActionCartellaOrtod is enabled and the other four are not. During
    // loading all are disabled.
    a->setEnabled(!IsLoadingData && (!patient || curModule == module));
  }
  // Without log-in control this is skipped and the command keeps the enabled state ConfigureMenus
  // gave it.
  if (OPAv())
    Action(cmd::ActionSceltaCartella)
        ->setEnabled(!FRecOp.State.contains(TOpState::noClin) && IBCart && IBCart->active());
  QWidget* contab = DocumentWindowOf(TDocumentWindowKind::PatientAccounts);
  QAction* cont = Action(cmd::ActionCartellaContabile);
  cont->setCheckable(true);
  // The check mark means in front, not merely open: accounts lying behind another window leave it
  // off.
  cont->setChecked(contab && ActiveDocumentWindow() == contab && !IsLoadingData);
  QWidget* chart = DocumentWindowOf(TDocumentWindowKind::ClinicalChart);
  Action(cmd::ActionCartellaCloseClinica)->setVisible(chart != nullptr);
  Action(cmd::ActionCartellaCloseContab)->setVisible(contab != nullptr);
  // Dock panels of the chart window; symbols and chart graphic never in the general clinic.
  const bool general = QCoreApplication::instance() && QCoreApplication::instance()->property("Tag").toInt() == 4;
  for (const char* a : {"WinAn", "WinTer", "WinCart", "WinNote", "WinFoto", "WinImmagini", "WinReferti"})
    Action(QString::fromLatin1(a))->setVisible(chart != nullptr);
  // These two need both conditions, unlike the panels above, which need only an open chart.
  for (const char* a : {"WinPalette", "WinClin"}) Action(QString::fromLatin1(a))->setVisible(chart && !general);
  menus::WindowTogglesUpdate(MenusContextOf(*this));
  menus::UpdateSectionCommands(MenusContextOf(*this));
  FAgenda->UpdateCommands();
  modules::UpdateModuleCommands(*this);
  TProgramsGateway::Of(*this).UpdateCommands();
  transfer::UpdateTransferCommands(*this);
  registers::ActionRegistroIncassiUpdate(RegistersContextOf(*this));
  chartrows::UpdateChartToolCommands(*this);
}

// --- clinical list

void TDMClt::RegisterClinicalList(TClinList* list) {
  // Registering the same list again does nothing. A new one gets the current rights at once,
  // without waiting for the next log-in; nullptr merely unregisters, as ApplyChartGridRights then
  // returns early.
  if (cxDBTreeListClin == list) return;
  cxDBTreeListClin = list;
  ApplyChartGridRights();
}

void TDMClt::ApplyChartGridRights() {
  TClinList* list = cxDBTreeListClin.data();
  if (!list) return;
  list->RowHeight = heightcxClin;
  ApplyClinListRights(*list, ReadOnly(), FRecOp);
  // Emitted once, after height and rights are both set, so the window reads back a finished state.
  emit list->Changed();
}

// --- start window

void TDMClt::OpenModuleByCode(int code) {
  // An operator with a department is sent to its module whatever window was asked for. Code 4, the
  // agenda, is exempt, and so are administrators.
  if (code != 4 && OPAv() && !FRecOp.State.contains(TOpState::admin) &&
      text(IBIMP_CLIN, "MOD_REPARTO") == QLatin1String("1") && !FRecOp.repdef.isEmpty()) {
    try {
      db::Query q(IBDatabaseConfig, IBTransactionConfig);
      q.setSQL(QStringLiteral("select MODULO from REPARTO where ID_REPARTO = :ID_REPARTO"));
      q.bind(QStringLiteral("ID_REPARTO"), FRecOp.repdef);
      q.execute();
      if (q.next() && !q.value(0).isNull())
        if (const int c = StartCodeForDepartmentModule(q.value(0).asString())) code = c;
    } catch (const db::Error&) {
      // a department table without modules redirects nothing
    }
  }
  // Keeps the index inside kStartActions, whose entry 0 is null. It follows the redirection, so
  // even a -1 can still open a department's window.
  if (code < 1 || code > 9) return;
  // Keeps the redirected code, not the one asked for, and is set before the command runs.
  LastModuleCode = code;
  Action(QString::fromLatin1(kStartActions[code]))->trigger();
}

void TDMClt::OpenStartModule(int code) {
  FStartModule = code;
  // For 4 and -1 the configured window opens first. With no redirection and "open" set to 2, code
  // 4 opens the accounts and then the agenda, while code -1 opens the accounts and the second call
  // does nothing.
  if (code == 4 || code == -1) OpenModuleByCode(OpenConfigIni()->ReadInteger("moduli", "open", 1));
  OpenModuleByCode(code);
}

// --- one statement

void TDMClt::execcommandconfig(const QString& sql) {
  db::Transaction* tr = IBTransactionConfig;
  tr->startIfNeeded();
  // Commits what was already pending in the shared transaction, so the statement stands alone: if
  // it fails, the earlier work is already stored. The transaction must be active, hence the start
  // before it.
  tr->commitRetaining();
  db::Query q(IBDatabaseConfig, tr);
  q.setSQL(sql);
  q.prepare();
  q.execute();
  // Retaining keeps the transaction active for the data sets that work in it. An exception from
  // the statement skips this line and goes to the caller.
  tr->commitRetaining();
}

void TDMClt::execcommand(const QString& sql, db::Database* database) {
  // Blank text or no database is silently nothing to do; execcommandconfig has no such test.
  if (sql.trimmed().isEmpty() || !database) return;
  db::Transaction* tr = database->defaultTransaction();
  tr->startIfNeeded();
  tr->commitRetaining();
  db::Query q(database, tr);
  q.setSQL(sql);
  q.prepare();
  q.execute();
  // A full commit, unlike in execcommandconfig: the database's default transaction has ended
  // afterwards, and its next user has to start it again.
  tr->commit();
}
