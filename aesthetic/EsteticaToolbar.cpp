// The chart's toolbar, its menus, the report set and the small commands handed to the main program.
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMShared.h"
#include "EsteticaDialogs.h"
#include "EsteticaReportMenu.h"
#include "EsteticaDlg.h"
#include "FlowLayout.h"
#include "UnhandledError.h"
#include "LMCommon.h"
#include "MainMessages.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "Report.h"
#include "Window.h"
#include "documents/DocumentCommands.h"
#include "modules/ModuleHost.h"

namespace {

// A null action gives a blank, disabled button, so the groups can be listed without testing each
// command. The object name comes from the action's: ActionPrescrivi gives BtnActionPrescrivi.
// Through setDefaultAction the caption, tooltip and enabled state follow the action.
QToolButton* button(QWidget* parent, QAction* action) {
  auto* b = new QToolButton(parent);
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setAutoRaise(true);
  if (action) {
    b->setObjectName(QStringLiteral("Btn") + action->objectName());
    b->setDefaultAction(action);
  } else {
    b->setEnabled(false);  // a command of the data module that is not there does nothing
  }
  return b;
}

}  // namespace

// Goes in a fixed order: first the window's own actions, then the menus, last the groups, which
// put both on buttons. IBVisiteMem and kbmMemPliche are handed to the report on the way, so they
// have to be set before this is called.
void TCartelleEstetica::BuildToolbar() {
  AdvPanel1 = new QWidget(this);
  AdvPanel1->setObjectName(QStringLiteral("AdvPanel1"));
  AdvPanel1->setContentsMargins(4, 4, 4, 4);
  // The groups wrap to a further row in a narrow window, their captions whole.
  auto* bar = new ui::FlowLayout(AdvPanel1);
  bar->setContentsMargins(4, 4, 4, 4);
  // Gives null without a data module or when the command isn't found. Menus leave such entries
  // out, while the toolbar shows a disabled button.
  auto dm = [this](const char* name) { return FDM ? modulehost::Command(*FDM, QString::fromLatin1(name)) : nullptr; };
  auto own = [this](const char* name, const char* caption, const char* hint, std::function<void()> run) {
    auto* a = new QAction(QString::fromUtf8(caption), this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(QString::fromUtf8(hint));
    connect(a, &QAction::triggered, this, std::move(run));
    // Adding the action to the window is what gives its shortcut a scope there; the toolbar button
    // alone would limit it to itself.
    addAction(a);
    return a;
  };
  ActionSearchAn = own("ActionSearchAn", "Ricerca", "Ricerca Paziente Esistente", [this] { SearchAn(); });
  ActionSearchAn->setShortcut(QKeySequence(Qt::Key_F2));
  // F2 works while the focus is in this window or in one of its children, and doesn't react in
  // other windows.
  ActionSearchAn->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  ActionPrescrivi = own("ActionPrescrivi", "Nuova Prescrizione", "Nuova prescrizione", [this] {
    // PrescriviExecute rethrows after its closing steps, so the error is shown here and doesn't
    // travel on into Qt's event handling.
    try {
      PrescriviExecute(ActionPrescrivi);
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
    }
  });
  // PrescriviExecute reads this value: 1 opens a new prescription, 0 the list.
  ActionPrescrivi->setProperty("Tag", 1);
  QAction* prescrLista = own("ActionPrescLista", "Lista Prescrizioni", "Lista delle prescrizioni del paziente", [this] {
    try {
      // prescrLista is a local variable, gone by the time of the click, so the action is looked up
      // by name. The name must match the one given to own().
      PrescriviExecute(findChild<QAction*>(QStringLiteral("ActionPrescLista")));
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
    }
  });
  prescrLista->setProperty("Tag", 0);
  ActionInci = own("ActionInci", "Inci", "Tabella Inci", [this] { ApriDialogoEstetica(QStringLiteral("TEsteticaInciDlg"), *this); });

  // Reports: the hidden combo of the group's templates and the print menu.
  frxReport1 = new rpt::Report(this);
  frxReport1->setObjectName(QStringLiteral("frxReport1"));
  ComboBoxReport = new QComboBox(this);
  ComboBoxReport->setObjectName(QStringLiteral("ComboBoxReport"));
  // Never laid out, but it holds the current template: ReportMenuClick compares and sets its
  // index, and ReportRecord passes it to the main program.
  ComboBoxReport->hide();
  PopupMenuPrint = new QMenu(this);
  PopupMenuPrint->setObjectName(QStringLiteral("PopupMenuPrint"));
  if (QAction* a = dm("ActionPreview")) PopupMenuPrint->addAction(a);
  PopupMenuPrint->addAction(QStringLiteral("Sezioni in stampa"), this, [this] { SezioniInStampa(); })
      ->setObjectName(QStringLiteral("Sezioni1"));
  // The report calls this before printing an object, and OggettoStampa decides what happens to it.
  frxReport1->OnBeforePrint = [this](rpt::ReportObject& o) { OggettoStampa(o); };
  frxReport1->SetDataSet(QStringLiteral("DSVisite"), IBVisiteMem);
  frxReport1->SetDataSet(QStringLiteral("DSPliche"), kbmMemPliche);
  // Left empty here; CaricaMenuReport fills it from the combo when the window is activated.
  ReportElenco = PopupMenuPrint->addMenu(QStringLiteral("Report Attivo"));
  ReportElenco->setObjectName(QStringLiteral("ReportElenco"));
  for (const char* a : {"ActionPdf", "ActionPdfEmail"})
    if (QAction* x = dm(a)) PopupMenuPrint->addAction(x);
  QMenu* custom = PopupMenuPrint->addMenu(QStringLiteral("Personalizzazione"));
  for (const char* a : {"ActionDesign", "ActionStampeNuovoReport", "ActionStampeDelReport", "ActionStampaRenReport",
                        "ActionStampaImport", "ActionStampaEsporta"})
    if (QAction* x = dm(a)) custom->addAction(x);

  // Configuration menu.
  PopupMenuConf = new QMenu(this);
  PopupMenuConf->setObjectName(QStringLiteral("PopupMenuConf"));
  QMenu* general = PopupMenuConf->addMenu(QStringLiteral("Generali"));
  for (const char* a : {"ActionIntest", "ActionAnLettereImp", "ActionImpListinoPrefedefinito", "ActionAggiornaDaWeb"})
    if (QAction* x = dm(a)) general->addAction(x);
  QMenu* chart = PopupMenuConf->addMenu(QStringLiteral("Cartella Clinica"));
  chart->addAction(QStringLiteral("Nomi Pagine"), this, [this] { NomiPagine(); })->setObjectName(QStringLiteral("NomiPagine1"));
  chart->addAction(QStringLiteral("Etichette campi"), this, [this] { ui::RunGuarded(QStringLiteral("Etichette campi"), [this] { PersLabelExecute(); }); })->setObjectName(QStringLiteral("ActionPersLabel"));
  chart->addAction(QStringLiteral("Bottoni Macchinari"), this, [this] { BottoniMacchinari(); })
      ->setObjectName(QStringLiteral("BottoniMacchinari1"));
  QMenu* prescr = PopupMenuConf->addMenu(QStringLiteral("Prescrizioni"));
  prescr->addAction(QStringLiteral("Personalizza Elenco Elementi"), this, [this] {
    ApriDialogoEstetica(QStringLiteral("TEsteticaFarmacoSelectDlg"), *this);
  });
  prescr->addAction(QStringLiteral("Gestione Protocolli Prescrittivi"), this, [this] {
    ApriDialogoEstetica(QStringLiteral("TEsteticaProtocolloDlg"), *this);
  });
  QMenu* diets = PopupMenuConf->addMenu(QStringLiteral("Dietologia"));
  diets->addAction(QStringLiteral("Alimenti"), this, [this] { AlimentiExecute(); })->setObjectName(QStringLiteral("Alimenti1"));
  diets->addAction(QStringLiteral("Diete Modello"), this, [this] { DietaPrecClick(1); });
  diets->addAction(QStringLiteral("Importa Alimenti da file"), this, [this] { ImportaAlimenti(); })
      ->setObjectName(QStringLiteral("ImportaAlimenti1"));
  diets->addAction(QStringLiteral("Esporta Alimenti su file"), this, [this] { EsportaAlimenti(); })
      ->setObjectName(QStringLiteral("EsportaAlimenti1"));
  MenuStili = PopupMenuConf->addMenu(QStringLiteral("Stile Finestra"));
  MenuStili->setObjectName(QStringLiteral("MenuStili"));

  // The groups, left to right, each under its caption.
  auto group = [this, bar](const char* caption, std::initializer_list<QAction*> actions) {
    auto* box = new QWidget(AdvPanel1);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    v->addLayout(row);
    for (QAction* a : actions) row->addWidget(button(box, a));
    auto* l = new QLabel(QString::fromUtf8(caption), box);
    l->setAlignment(Qt::AlignCenter);
    v->addWidget(l);
    bar->addWidget(box);
    return row;
  };
  group("Pazienti", {ActionSearchAn, dm("ActionNuovaAn"), dm("ActionChiudiAn"), dm("ActionAnagr"), dm("ActionDelAn")});
  QHBoxLayout* ops = group("Operazioni", {ActionPrescrivi, prescrLista, dm("ActionDocLettera"), dm("ActionNewTer"),
                                          dm("ActionCartelleElenco1"), dm("ActionPreventivo")});
  QToolButton* print = button(AdvPanel1, dm("ActionStampa"));
  print->setMenu(PopupMenuPrint);
  PrintButton = print;
  // Splits the button: its face runs ActionStampa, its arrow opens the print menu.
  print->setPopupMode(QToolButton::MenuButtonPopup);
  ops->addWidget(print);
  ops->addWidget(button(AdvPanel1, dm("ActionRichiamo")));
  group("Widget", {dm("ActionRxClinAddImg"), dm("ActionRxAddTesto")});
  group("Vai a", {dm("ActionAgenda"), dm("ActionCartellaContabile"), dm("ActionImmagine")});
  QHBoxLayout* util = group("Utility", {dm("ActionSms"), dm("ActionEmail"), dm("ActionMarketing"), ActionInci});
  auto* pref = new QToolButton(AdvPanel1);
  pref->setObjectName(QStringLiteral("BtnPref"));
  pref->setText(QStringLiteral("Pref"));
  pref->setToolTip(QStringLiteral("Preferenze.\nConfigura Farmaci, Protocolli\nAlimenti, Diete, Aspetto"));
  pref->setMenu(PopupMenuConf);
  // This button has no command of its own, so a click anywhere on it opens the menu.
  pref->setPopupMode(QToolButton::InstantPopup);
  util->addWidget(pref);
  auto* windows = new QToolButton(AdvPanel1);
  windows->setObjectName(QStringLiteral("BtnFinestre"));
  windows->setText(QStringLiteral("Finestre"));
  windows->setToolTip(QStringLiteral("Salva la posizione delle finestre delle terapie"));
  windows->setPopupMode(QToolButton::MenuButtonPopup);
  connect(windows, &QToolButton::clicked, this, [this] { SalvaFinestre(); });
  util->addWidget(windows);
}

// Built anew at each call, so it holds the current report and combo. The combo travels as a
// pointer stored in an integer, which means something only within this process and while the combo
// exists.
TLMVarCommon TCartelleEstetica::ReportRecord() const {
  TLMVarCommon rec;
  rec.frxReport = frxReport1;
  rec.nrep = QStringLiteral("Estetica_dettaglio");
  rec.Tag = 16;
  rec.ComboReport = qintptr(ComboBoxReport);
  return rec;
}

void TCartelleEstetica::AttivaFinestra() {
  TLMVarCommon rec = ReportRecord();
  // The record is a local variable and only its address is sent, so the message has to be handled
  // before SendMain returns. A queued message would find the record gone.
  SendMain(MsgFiglioAttivato, 0, ipc::LPARAM(&rec));
  // Comes after the message, so the menu shows what the combo holds once the main program has
  // answered.
  CaricaMenuReport();
}

void TCartelleEstetica::CaricaMenuReport() {
  estetica::RiempiMenuReport(ReportElenco, ComboBoxReport, [this](int i) { ReportMenuClick(i); });
}

void TCartelleEstetica::ReportMenuClick(int index) {
  // Choosing the template already in use does nothing, which spares a reload.
  if (index == ComboBoxReport->currentIndex()) return;
  // Set before the message, because the record points to the combo and a receiver reading it must
  // find the new choice.
  ComboBoxReport->setCurrentIndex(index);
  TLMVarCommon rec = ReportRecord();
  SendMain(MsgCaricaReport, 0, ipc::LPARAM(&rec));
  ReportElenco->setTitle(estetica::TitoloReportCorrente(ComboBoxReport->itemText(index)));
}

void TCartelleEstetica::Firma() {
  // The main program takes the signature into the image and hides the button.
  TSignDeviceRecord rec;
  rec.control = BtnFirma;
  rec.report = frxReport1;
  rec.picture = Image321;
  // As in AttivaFinestra, the record lives only until this method returns, so the call must be a
  // waiting one.
  SendMain(MsgImpostaControlliClinica, 100, ipc::LPARAM(&rec));
}

void TCartelleEstetica::SearchAn() {
  // Posted, not sent: the search starts once control is back in the message loop. That is possible
  // because no pointer to a local goes with it. With no main window the handle is 0 and nothing
  // happens.
  if (const quint64 h = dmshared::MainWindowHandle()) ipc::PostMessage(h, MsgRicercaPaziente, 0, 0);
}
