/*
 * Prints a sheet with a patient's access data from a template the user can choose and customise.
 * The caller fills obj and calls exec, which activates the report group, copies obj into the
 * variables of frxReport and shows the dialog. The buttons and menus trigger actions owned by the
 * data module, while messages reaching FWindow make WndProc copy the values again. obj is thus the
 * one source of the data and must keep its keys.
 */
#include "StRegCloudDlg.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMCltReport.h"
#include "DMShared.h"
#include "DataSetModel.h"
#include "LogFile.h"
#include "Prompter.h"
#include "Report.h"
#include "Window.h"

namespace {

const QString kGroup = QStringLiteral("RegCuranimbus");

}  // namespace

TStRegCloudDlg::TStRegCloudDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TStRegCloudDlg"));
  setWindowTitle(QStringLiteral("Stampa Registrazione Curanimbus"));
  // The handler captures this, so the window must not outlive the dialog.
  FWindow = new ipc::Window(QStringLiteral("TStRegCloudDlg"),
                            [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) { return WndProc(h, m, w, l); },
                            this);
  frxReport = new rpt::Report(this);
  frxReport->setObjectName(QStringLiteral("frxReport"));
  LabelPers = new QLabel(QStringLiteral("Modalità solo per la personalizzazione del report"), this);
  LabelPers->setObjectName(QStringLiteral("LabelPers"));
  LabelPers->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
  // An explicit hide keeps the label hidden when the dialog appears; otherwise Qt would show it
  // with its parent. The caller turns it on with setVisible.
  LabelPers->hide();
  // The actions are shared with the rest of the program, so the caption is only a fallback for one
  // without text; an existing text is kept, as a change would appear wherever the action is used.
  auto command = [](QMenu* menu, const char* name, const char* caption) {
    QAction* a = dmshared::Command(*DMClt, QString::fromLatin1(name));
    if (a->text().isEmpty()) a->setText(QString::fromUtf8(caption));
    menu->addAction(a);
  };
  BtnStampa = new QToolButton(this);
  BtnStampa->setObjectName(QStringLiteral("BtnStampa"));
  BtnStampa->setText(QStringLiteral("Stampa"));
  // In this mode the button's main part emits clicked, which prints, and only the arrow opens the
  // menu.
  BtnStampa->setPopupMode(QToolButton::MenuButtonPopup);
  auto* print = new QMenu(BtnStampa);
  command(print, "ActionStampa", "Stampa");
  command(print, "ActionPreview", "Anteprima");
  TBXComboReport = new QMenu(QStringLiteral("Report"), this);
  TBXComboReport->setObjectName(QStringLiteral("TBXComboReport"));
  print->addMenu(TBXComboReport);
  QMenu* custom = print->addMenu(QStringLiteral("Personalizzazione report"));
  command(custom, "ActionDesign", "Design");
  command(custom, "ActionStampeNuovoReport", "Nuovo Report");
  command(custom, "ActionStampaRenReport", "Rinomina Report");
  command(custom, "ActionStampeDelReport", "Elimina Report");
  command(custom, "ActionStampaImport", "Importa report da file");
  command(custom, "ActionStampaEsporta", "Esporta report su file");
  BtnStampa->setMenu(print);
  connect(BtnStampa, &QToolButton::clicked, this,
          [] { dmshared::Command(*DMClt, QStringLiteral("ActionStampa"))->trigger(); });
  auto* preview = new QToolButton(this);
  preview->setObjectName(QStringLiteral("BtnAnteprima"));
  // As default action it gives the button its text and enabled state and is triggered by a click,
  // so no connection is needed.
  preview->setDefaultAction(dmshared::Command(*DMClt, QStringLiteral("ActionPreview")));
  BtnAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
  BtnAnnulla->setObjectName(QStringLiteral("BtnAnnulla"));
  connect(BtnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  auto* bar = new QHBoxLayout;
  bar->addWidget(BtnStampa);
  bar->addWidget(preview);
  bar->addStretch(1);
  bar->addWidget(BtnAnnulla);
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel(QStringLiteral("Foglio con i dati di accesso all'area riservata Curanimbus del paziente."), this));
  l->addWidget(LabelPers);
  l->addLayout(bar);
}

TStRegCloudDlg::~TStRegCloudDlg() = default;

void TStRegCloudDlg::ImpostaVariabili() {
  const std::pair<const char*, const char*> vars[] = {
      {"username", "usr"}, {"password", "pwd"}, {"url_studio", "url_studio"}, {"nome", "nome"}, {"cognome", "cognome"}};
  // Maps report names to obj keys: the variable username takes obj "usr", password takes "pwd". A
  // key absent from obj yields an empty string, so the variable is still set, as quoted empty
  // text.
  for (const auto& [variable, member] : vars)
    frxReport->SetVariable(QString::fromLatin1(variable), rpt::Report::QuotedString(obj.value(QString::fromLatin1(member))));
}

// The preparation happens here, so opening the dialog with show would leave the report without
// templates and values.
int TStRegCloudDlg::exec() {
  try {
    // A failed activation is only logged, and the dialog still opens. The variables are set after
    // this step in both cases.
    dmshared::ActivateReport(*DMClt, kGroup, 0, frxReport, TBXComboReport, nullptr);
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Stampe della registrazione non attivate: %1").arg(ds::errorText(e)),
                 QStringLiteral("messaggi"));
  }
  ImpostaVariabili();
  return QDialog::exec();
}

// Both messages refresh the variables from obj, so values changed while the dialog is open reach
// the report. Returning 0 ends their handling; other messages get the default treatment.
ipc::LRESULT TStRegCloudDlg::WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  switch (msg) {
    case MsgPrimaDiStampa:
    case MsgReportScelto: ImpostaVariabili(); return 0;
    default: return ipc::DefWindowProc(h, msg, w, l);
  }
}
