/*
 * Builds the page that holds the panel for choosing the print sections. The panel and its check
 * list are stored in the window's own members, so the window's methods can reach them without a
 * lookup. The close button only calls back into the window.
 */
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QListWidget>
#include <QVBoxLayout>

#include "EsteticaDlg.h"
#include "EsteticaPanels.h"

namespace estetica {

// Page 12, never shown: the parking place of the print sections.
QWidget* BuildPageTmp(TCartelleEstetica& w) {
  auto* page = new QWidget;
  auto* pv = new QVBoxLayout(page);
  w.PanelStampa = new QFrame(page);
  w.PanelStampa->setObjectName(QStringLiteral("PanelStampa"));
  w.PanelStampa->setFrameShape(QFrame::Panel);
  w.PanelStampa->setAutoFillBackground(true);
  pv->addWidget(w.PanelStampa);
  auto* v = new QVBoxLayout(w.PanelStampa);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Sezioni da stampare"), w.PanelStampa), 1);
  auto* close = new QPushButton(QStringLiteral("X Chiudi"), w.PanelStampa);
  close->setObjectName(QStringLiteral("SpeedButtonChiudiStampa"));
  close->setProperty("Tag", 1);
  // With the window as context object, Qt drops the connection when the window is destroyed, so
  // the captured reference isn't used afterwards.
  QObject::connect(close, &QPushButton::clicked, &w, [&w] { w.ChiudiSezioniStampa(); });
  top->addWidget(close);
  v->addLayout(top);
  w.CheckListBoxStampa = new QListWidget(w.PanelStampa);
  w.CheckListBoxStampa->setObjectName(QStringLiteral("CheckListBoxStampa"));
  for (const char* s : {"Anamnesi", "Viso", "Collo", "Gambe", "Corpo", "Diagnosi", "Prescrizioni", "Terapie"}) {
    // Giving the list as parent appends the item at once, so the rows follow the order of these
    // names.
    auto* item = new QListWidgetItem(QString::fromLatin1(s), w.CheckListBoxStampa);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  v->addWidget(w.CheckListBoxStampa);
  return page;
}

}  // namespace estetica
