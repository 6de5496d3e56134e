// The chart panel's own pieces of the chart window: the insertion panel a double
// click shows for 3000 ms, its widget menu, and the symbol palettes of the
// "Simboli" panel.
#include <QAction>
#include <QDockWidget>
#include <QFrame>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMShared.h"
#include "patient/PatientSession.h"
#include "FbDatabase.h"
#include "LogFile.h"
#include "MainClinica.h"
#include "MainMessages.h"
#include "SqlDataSet.h"
#include "TClinIEDBTerList.h"
#include "TSymbolPalette.h"
#include "Window.h"

namespace {

ipc::LPARAM pointParam(const QPoint& p) { return ipc::LPARAM((quint32(quint16(p.y())) << 16) | quint16(p.x())); }

void sendMain(ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  if (const quint64 h = dmshared::MainWindowHandle()) ipc::SendMessage(h, msg, w, l);
}

}  // namespace

void TMainClinica::BuildInsertionPanel() {
  PanelInsPrest = new QFrame(ClinDBTerList1);
  PanelInsPrest->setObjectName(QStringLiteral("PanelInsPrest"));
  PanelInsPrest->setFrameShape(QFrame::Box);
  PanelInsPrest->setAutoFillBackground(true);
  auto* lay = new QVBoxLayout(PanelInsPrest);
  lay->setContentsMargins(2, 2, 2, 2);
  lay->setSpacing(1);
  auto* addTer = new QPushButton(QStringLiteral("Click per aggiungere una prestazione ..."), PanelInsPrest);
  addTer->setObjectName(QStringLiteral("BtnInsPrest"));
  addTer->setFlat(true);
  auto* addWidget = new QPushButton(QStringLiteral("Click per aggiungere un Widget ..."), PanelInsPrest);
  addWidget->setObjectName(QStringLiteral("BtnInsWidget"));
  addWidget->setFlat(true);
  lay->addWidget(addTer);
  lay->addWidget(addWidget);
  PanelInsPrest->adjustSize();
  PanelInsPrest->hide();

  TimerInsPrest = new QTimer(this);
  TimerInsPrest->setObjectName(QStringLiteral("TimerInsPrest"));
  TimerInsPrest->setSingleShot(true);
  TimerInsPrest->setInterval(3000);
  connect(TimerInsPrest, &QTimer::timeout, PanelInsPrest, &QWidget::hide);

  PopupMenuWidget = new QMenu(this);
  PopupMenuWidget->setObjectName(QStringLiteral("PopupMenuWidget"));
  for (auto [name, caption] : {std::pair{"ActionRxClinAddImg", "Widget Immagine"}, std::pair{"ActionRxAddTesto", "Wdget Testo"},
                               std::pair{"ActionRxClinAddEndo", "Widget Endodonzia"}}) {
    QAction* a = PopupMenuWidget->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    const QString n = QString::fromLatin1(name);
    connect(a, &QAction::triggered, this, [this, n] { InsertionPanelWidget(n); });
  }
  connect(addTer, &QPushButton::clicked, this, [this] { InsertionPanelAddTreatment(); });
  connect(addWidget, &QPushButton::clicked, this, [this] {
    PanelInsPrest->hide();
    TimerInsPrest->stop();
    // Widgets are children of this window: the point clicked in its own coordinates, so a
    // widget appears where the user clicked whatever the drawing's place in the view.
    sendMain(MsgCambiaPtInsPrest, ipc::WPARAM(FWindow->handle()), pointParam(ClinDBTerList1->mapTo(this, FInsPoint)));
    PopupMenuWidget->popup(PanelInsPrest->mapToGlobal(QPoint(0, 0)));
  });
}

// The chart panel's toolbar over the drawing: the folder's background, the picture
// behind the chart, its zoom and opacity, the diagnosis label, the widgets and the
// symbols' places; every entry is the data module's command, so its state follows it.
QWidget* TMainClinica::BuildChartToolbar(QWidget* chart) {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("PanelClin"));
  auto* lay = new QVBoxLayout(panel);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  TBXToolbarSfondo = new QToolBar(panel);
  TBXToolbarSfondo->setObjectName(QStringLiteral("TBXToolbarSfondo"));
  TBXToolbarSfondo->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto command = [](const char* name) { return dmshared::Command(*DMClt, QString::fromLatin1(name)); };
  auto menuButton = [this](const char* name, const QString& caption, std::initializer_list<QAction*> actions) {
    auto* menu = new QMenu(caption, this);
    for (QAction* a : actions) menu->addAction(a);
    auto* button = new QToolButton(TBXToolbarSfondo);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    TBXToolbarSfondo->addWidget(button);
    return button;
  };
  TBXToolbarSfondo->addAction(command("ActionSelGraf"));
  TBXSubmenuSfondo = menuButton("TBXSubmenuSfondo", QStringLiteral("Immagine di sfondo"),
                                {command("ActionRxClinAddSfondo"), command("ActionRxClinAddSfondo2"),
                                 command("ActionRxClinDelSfondo"), command("ActionRxMostraImmagine")});
  TBXSubmenuSfondo->setEnabled(false);  // a patient first (SetReadOnly)
  for (const char* name : {"ActionRxClinZoompiu", "ActionRxClinZoomMeno", "ActionRxClinOpacitaPiu", "ActionRxClinOpacitaMeno"})
    TBXToolbarSfondo->addAction(command(name));
  TBXToolbarSfondo->addSeparator();
  TBXToolbarSfondo->addAction(command("ActionRXClinDiagnosi"));
  menuButton("TBXSubmenuWidget", QStringLiteral("Widget"),
             {command("ActionRxAddTesto"), command("ActionRxClinAddImg"), command("ActionRxClinAddEndo")});
  menuButton("TBXSubmenuRiposiziona", QStringLiteral("Riposiziona"),
             {command("ActionClinEliminaXY"), command("ActionClinEliminaXYAll")});
  TBXToolbarSfondo->addAction(command("ActionZoomClinica"));
  lay->addWidget(TBXToolbarSfondo);
  lay->addWidget(chart, 1);
  return panel;
}

void TMainClinica::ShowInsertionPanel(const QPoint& widgetPoint) {
  if (dmshared::Patient(*DMClt).CurId() <= 0 || dmshared::ReadOnly(*DMClt)) return;
  PanelInsPrest->adjustSize();
  // The panel stays inside the chart; the point clicked is where new rows go.
  FInsPoint = widgetPoint;
  const QRect area = ClinDBTerList1->rect();
  PanelInsPrest->move(qBound(0, widgetPoint.x(), qMax(0, area.width() - PanelInsPrest->width())),
                      qBound(0, widgetPoint.y(), qMax(0, area.height() - PanelInsPrest->height())));
  PanelInsPrest->show();
  PanelInsPrest->raise();
  TimerInsPrest->start();
}

// New rows take the panel's point (in the drawing) as X, Y; the point is reset after.
void TMainClinica::InsertionPanelAddTreatment() {
  PanelInsPrest->hide();
  TimerInsPrest->stop();
  sendMain(MsgCambiaPtInsPrest, ipc::WPARAM(FWindow->handle()), pointParam(ClinDBTerList1->ToPicture(FInsPoint)));
  try {
    QAction* add = dmshared::Command(*DMClt, QStringLiteral("ActionNewTer"));
    if (add->isEnabled()) add->trigger();
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Nuova prestazione dal grafico: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
  sendMain(MsgCambiaPtInsPrest, 0, 0);
}

// The data module's widget command at the point sent with the menu; the endodontic
// widget keeps the point (the picture widget asks for its image first).
void TMainClinica::InsertionPanelWidget(const QString& actionName) {
  try {
    QAction* add = dmshared::Command(*DMClt, actionName);
    if (add->isEnabled()) add->trigger();
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Widget dal grafico: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
  if (actionName != QLatin1String("ActionRxClinAddEndo")) sendMain(MsgCambiaPtInsPrest, 0, 0);
}

// One page per palette of SIMBOLI, each filled by the chart control from the
// symbols filtered on its palette id.
void TMainClinica::BuildSymbolPalettes() {
  PageControlSimboli->clear();
  ds::SqlDataSet* simboli = dmshared::IBSimboliServer(*DMClt);
  if (!simboli || !dmshared::ConfigDatabase(*DMClt) || !dmshared::ConfigDatabase(*DMClt)->connected()) return;
  const int tag = simboli->tag();
  const bool filtered = simboli->filtered();
  try {
    if (!simboli->active()) simboli->open();
    db::Query q(dmshared::ConfigDatabase(*DMClt), simboli->transaction());
    q.setSQL(QStringLiteral("select distinct palette,idpalette from simboli order by idpalette"));
    q.execute();
    QList<QPair<QString, int>> palettes;
    while (q.next()) palettes << qMakePair(q.variant(0).toString().trimmed(), q.variant(1).toInt());
    q.close();
    for (const auto& [name, id] : palettes) {
      simboli->setTag(id);
      if (simboli->filtered())
        simboli->refilter();
      else
        simboli->setFiltered(true);
      auto* page = new TSymbolPalette;
      page->setObjectName(QStringLiteral("MViewSimboli%1").arg(id));
      page->setProperty("Tag", id);
      page->setIconSize(QSize(40, 40));
      page->setStyleSheet(QStringLiteral("QListWidget { background: white; } QListWidget::item { border: 1px solid black; }"));
      PageControlSimboli->addTab(page, name);
      ClinDBTerList1->CreaMViewPanel(page);
    }
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Tavolozze dei simboli: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
  simboli->setTag(tag);
  simboli->setFiltered(filtered);
}
