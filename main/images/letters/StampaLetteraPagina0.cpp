// Page 0 "Nuovo" and the top bar of the documents window.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "Commands.h"
#include "DMShared.h"
#include "StampaLetteraDlg1.h"

namespace {

// A command of the data module named here.
void runCommand(TDMClt& dm, const char* name) { dmshared::Command(dm, QString::fromLatin1(name))->trigger(); }

}  // namespace

// Builds the start page and returns it; the caller places it. Two buttons lead to page 3 of this
// window, and two hand over to commands of the data module.
QWidget* TStampaLetteraDlg1::BuildPagina0() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("Page0"));
  auto* lay = new QVBoxLayout(page);
  auto* caption = new QLabel(QStringLiteral("<b>Emetti un nuovo documento</b>"), page);
  lay->addWidget(caption);
  // The helper adds buttons in call order, so the order of the calls below is the order on screen.
  // Auto-default is switched off because in a QDialog the Enter key would otherwise press a
  // focused or first button.
  auto task = [&](const char* name, const char* text, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(text), page);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromUtf8(hint));
    b->setFlat(true);
    b->setAutoDefault(false);
    lay->addWidget(b);
    return b;
  };
  TaskStampa = task("TaskStampa", "Stampa un documento", "Stampa dai documenti preimpostati");
  TaskScan = task("TaskScan", "Scannerizza un documento", "Acquisisci un documento carteceo del paziente");
  TaskImporta = task("TaskImporta", "Importa un file", "Importa un documento su file portato dal paziente");
  TaskImpostazioni = task("TaskImpostazioni", "Impostazioni documenti", "Gestisci i documenti predefiniti");
  lay->addStretch(1);
  // Both buttons open the same page: false is for printing from a template, true for managing the
  // templates. BuildPagina3 wires handlers that read this mode at click time through isSettings.
  connect(TaskStampa, &QPushButton::clicked, this, [this] { ApriPagina3(false); });
  connect(TaskImpostazioni, &QPushButton::clicked, this, [this] { ApriPagina3(true); });
  // The command is looked up by name at the click, not while the page is built.
  connect(TaskScan, &QPushButton::clicked, this, [this] { runCommand(dm, "ActionDocScan"); });
  connect(TaskImporta, &QPushButton::clicked, this, [this] { runCommand(dm, "ActionDocFileAdd"); });
  return page;
}

// Must run before BuildPagina3, which connects ButtonOperazioni, and before code that reads
// ComboReport. The layout is filled from left to right, so moving a call also moves its widget.
void TStampaLetteraDlg1::BuildTopBar() {
  TopBar = new QWidget(this);
  TopBar->setObjectName(QStringLiteral("TopBar"));
  auto* lay = new QHBoxLayout(TopBar);
  lay->setContentsMargins(0, 0, 0, 0);
  auto button = [&](const char* name, const char* text, const QString& hint = {}) {
    auto* b = new QPushButton(QString::fromUtf8(text), TopBar);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setAutoDefault(false);
    lay->addWidget(b);
    return b;
  };
  ButtonStampa = button("ButtonStampa", "Stampa");
  ButtonPdf = button("ButtonPdf", "Pdf",
                     QStringLiteral("Memorizzazione della stampa direttamente su pdf \r\nil pdf viene aperto alla fine dell'operazione"));
  ButtonOpzioni = button("ButtonOpzioni", "...", QStringLiteral("Opzioni di Stampa"));
  lay->addWidget(new QLabel(QStringLiteral("Report di stampa"), TopBar));
  // The index in this combo is the layout number: pages 1 and 3 compare it with the number stored
  // in the document, so the order of the items matters.
  ComboReport = new QComboBox(TopBar);
  ComboReport->setObjectName(QStringLiteral("ComboReport"));
  ComboReport->setMinimumWidth(160);
  lay->addWidget(ComboReport);
  LabelInt = new QLabel(QStringLiteral("Int."), TopBar);
  lay->addWidget(LabelInt);
  ComboInt = new QComboBox(TopBar);
  ComboInt->setObjectName(QStringLiteral("ComboInt"));
  lay->addWidget(ComboInt);
  ButtonQR = button("ButtonQR", "QR");
  CheckStampaBozza = new QCheckBox(QStringLiteral("Stampa Bozza"), TopBar);
  CheckStampaBozza->setObjectName(QStringLiteral("CheckStampaBozza"));
  CheckStampaBozza->setToolTip(QStringLiteral(
      "Esci solo su stampante senza generare il pdf.\r\nServe per generare un documento provvisorio che non viene salvato "
      "tra i documenti del paziente"));
  lay->addWidget(CheckStampaBozza);
  ButtonOperazioni = button("ButtonOperazioni", "Operazioni");
  lay->addStretch(1);

  // The data module's own action goes into the menu, so its text and enabled state show here too.
  // The caption is just a fallback: a text already set on the action wins.
  auto add = [this](QMenu* m, const char* name, const char* caption) {
    QAction* a = dmshared::Command(dm, QString::fromLatin1(name));
    if (a->text().isEmpty()) a->setText(QString::fromUtf8(caption));
    m->addAction(a);
  };
  MenuOpzioni = new QMenu(this);
  MenuOpzioni->setObjectName(QStringLiteral("MenuOpzioni"));
  add(MenuOpzioni, "ActionStampa", "Stampa");
  add(MenuOpzioni, "ActionPreview", "Anteprima");
  add(MenuOpzioni, "ActionPdf", "Genera Pdf");
  add(MenuOpzioni, "ActionPdfEmail", "Pdf via email");
  add(MenuOpzioni, "ActionStampeImpMemPdf", "Impostazioni di memorizzazione stampe");
  QMenu* custom = MenuOpzioni->addMenu(QStringLiteral("Personalizzazione report"));
  add(custom, "ActionDesign", "Design");
  add(custom, "ActionStampeNuovoReport", "Nuovo Report");
  add(custom, "ActionStampaRenReport", "Rinomina Report");
  add(custom, "ActionStampeDelReport", "Elimina Report");
  add(custom, "ActionStampaImport", "Importa report da file");
  add(custom, "ActionStampaEsporta", "Esporta report su file");
  // The point (0, height) is the button's lower left corner, so the menu drops down right beneath
  // it.
  connect(ButtonOpzioni, &QPushButton::clicked, this,
          [this] { MenuOpzioni->popup(ButtonOpzioni->mapToGlobal(QPoint(0, ButtonOpzioni->height()))); });
  connect(ButtonStampa, &QPushButton::clicked, this, [this] { dmshared::Command(dm, cmd::ActionStampa)->trigger(); });
  connect(ButtonPdf, &QPushButton::clicked, this, [this] { dmshared::Command(dm, cmd::ActionStampaPdf)->trigger(); });
  connect(ButtonQR, &QPushButton::clicked, this, [this] { runCommand(dm, "ActionQRDoc"); });
  // toggled also fires when code changes the box, so the module's draft flag follows it in both
  // cases.
  connect(CheckStampaBozza, &QCheckBox::toggled, this, [this](bool on) { dmshared::SetPrintDocBozza(dm, on); });
  // activated fires on a user's choice and not on setCurrentIndex, so a report selected by code
  // doesn't come back here as a manual one. The true marks the user's choice; the automatic calls
  // pass false.
  connect(ComboReport, &QComboBox::activated, this, [this](int i) { ScegliReport(i, true); });
  // Moves the letterhead dataset to the row whose SIGLA is the item's data, not its visible text.
  // Without an open dataset the choice has no effect.
  connect(ComboInt, &QComboBox::activated, this, [this](int i) {
    if (dmshared::IBIntestazioni(dm) && dmshared::IBIntestazioni(dm)->active())
      dmshared::IBIntestazioni(dm)->locate(QStringLiteral("SIGLA"), ComboInt->itemData(i).toString());
  });
}
