// The window's tool bars and its report: the cases and the implants of the
// current case, with the case's picture as drawn ("Picture1").
#include <QAction>
#include <QBuffer>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "DMShared.h"
#include "DMImpl.h"
#include "MainImplant.h"
#include "Report.h"
#include "SqlDataSet.h"
#include "modules/ModuleHost.h"

// Each dataset is registered under two names, so a report may address the same rows by either:
// "DMImpl.IBImpl" or "frImplant" for the cases, "DMImpl.IBImplDet" or "frImplantDet" for the
// implants.
void TFormImplant::BuildReport() {
  frxReport1 = new rpt::Report(this);
  frxReport1->setObjectName(QStringLiteral("frxReport1"));
  frxReport1->SetDataSet(QStringLiteral("DMImpl.IBImpl"), m_data->IBImpl);
  frxReport1->SetDataSet(QStringLiteral("frImplant"), m_data->IBImpl);
  frxReport1->SetDataSet(QStringLiteral("DMImpl.IBImplDet"), m_data->IBImplDet);
  frxReport1->SetDataSet(QStringLiteral("frImplantDet"), m_data->IBImplDet);
  // Supplies the picture when the object is about to be printed, so the report gets the implants
  // as they stand in the view at that moment. Objects with another name are left unchanged; upper
  // and lower case make no difference.
  frxReport1->OnBeforePrint = [this](rpt::ReportObject& o) {
    if (o.name.compare(QLatin1String("Picture1"), Qt::CaseInsensitive) != 0) return;
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    const QImage pic = CompositePicture();
    // Without a picture png stays empty and is still assigned below, so the object does not keep
    // an image it held before.
    if (!pic.isNull()) pic.save(&b, "PNG");
    o.data = png;
  };
}

// The commands come from two sources: those of the main program are fetched by name and may be
// absent, while the actions of m_data are added untested and must exist before this is called.
void TFormImplant::BuildToolbars() {
  // Returns null when the window has no m_dm, so each use of the result has to allow for null.
  auto command = [this](const char* name) -> QAction* {
    return m_dm ? modulehost::Command(*m_dm, QString::fromLatin1(name)) : nullptr;
  };
  auto add = [](QToolBar* bar, QAction* a) {
    if (a) bar->addAction(a);
  };
  // Makes a button that opens a menu of the given actions. The button copies the text and object
  // name of head but does not trigger it, and a later change of head's text is not followed. A
  // null head gives no button; null items are left out.
  auto submenu = [this](QToolBar* bar, QAction* head, std::initializer_list<QAction*> items) {
    if (!head) return;
    auto* menu = new QMenu(head->text(), this);
    for (QAction* a : items)
      if (a) menu->addAction(a);
    auto* b = new QToolButton(bar);
    b->setText(head->text());
    b->setObjectName(head->objectName());
    b->setMenu(menu);
    b->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(b);
  };

  TBToolbarAnImpl = addToolBar(QStringLiteral("Anagrafica"));
  TBToolbarAnImpl->setObjectName(QStringLiteral("TBToolbarAnImpl"));
  TBToolbarAnImpl->setFloatable(false);
  for (const char* n : {"ActionAnagr", "ActionNuovaAn", "ActionSearchAn", "ActionChiudiAn"}) add(TBToolbarAnImpl, command(n));
  submenu(TBToolbarAnImpl, command("ActionAgenda"), {command("ActionAgendaApp"), command("ActionAgendaMedico")});

  TBXToolbarPE2 = addToolBar(QStringLiteral("Casi"));
  TBXToolbarPE2->setObjectName(QStringLiteral("TBXToolbarPE2"));
  TBXToolbarPE2->addActions({m_data->ActionCasoNew, m_data->ActionCasoSel, m_data->ActionCasoDel});
  TBXToolbarPE2->addSeparator();
  TBXToolbarPE2->addAction(m_data->ActionScegliImp);
  TBXToolbarPE2->addSeparator();
  // Printing: the main program's report commands on the window's report group.
  auto* print = new QMenu(QStringLiteral("Stampa"), this);
  print->setObjectName(QStringLiteral("TBXSubmenuStampa"));
  // A command that is not found leaves no gap in the menu.
  for (const char* n : {"ActionStampa", "ActionPreview"})
    if (QAction* a = command(n)) print->addAction(a);
  TBXComboReport = print->addMenu(QStringLiteral("Report"));
  TBXComboReport->setObjectName(QStringLiteral("TBXComboReport"));
  QMenu* custom = print->addMenu(QStringLiteral("Personalizzazione report"));
  for (const char* n : {"ActionDesign", "ActionStampeNuovoReport", "ActionStampaRenReport", "ActionStampeDelReport",
                        "ActionStampaEsporta", "ActionStampaImport"})
    if (QAction* a = command(n)) custom->addAction(a);
  auto* printButton = new QToolButton(TBXToolbarPE2);
  printButton->setObjectName(QStringLiteral("TBXItemStampa"));
  printButton->setText(QStringLiteral("Stampa"));
  printButton->setMenu(print);
  // A click opens the menu at once, as the button has no action of its own.
  printButton->setPopupMode(QToolButton::InstantPopup);
  TBXToolbarPE2->addWidget(printButton);
  TBXToolbarPE2->addSeparator();
  TBXToolbarPE2->addAction(m_data->ActionImp);

  TBXToolbarContImpl = addToolBar(QStringLiteral("Contabilità"));
  TBXToolbarContImpl->setObjectName(QStringLiteral("TBXToolbarContImpl"));
  TBXToolbarContImpl->setFloatable(false);
  for (const char* n : {"ActionSceltaCartella", "ActionImmagine"}) add(TBXToolbarContImpl, command(n));
}
