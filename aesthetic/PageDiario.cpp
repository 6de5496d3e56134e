#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "EsteticaDlg.h"
#include "EsteticaPanels.h"

namespace estetica {

namespace {
QLabel* placeholder(const char* what) {
  auto* l = new QLabel(QString::fromUtf8(what));
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  return l;
}
}  // namespace

// Page 9 "Diario Clinico": a docking area (therapy graphic, treatments to do and
// done, images) around the clinical diary, and the machine panel beside it.
QWidget* BuildPageDiario(TCartelleEstetica& w) {
  auto* page = new QWidget;
  auto* h = new QHBoxLayout(page);
  h->setContentsMargins(0, 0, 0, 0);
  w.DockTerapie = new QMainWindow(page, Qt::Widget);
  w.DockTerapie->setObjectName(QStringLiteral("DockTerapie"));
  w.DockTerapie->setDockNestingEnabled(true);
  w.BuildDiario();
  auto* diario = new QWidget;
  diario->setObjectName(QStringLiteral("PanelDiario"));
  auto* dv = new QVBoxLayout(diario);
  dv->setContentsMargins(0, 0, 0, 0);
  dv->addWidget(w.AdvGridDiario, 1);
  auto* buttons = new QHBoxLayout;
  for (QAction* a : {w.ActionLineaDiarioEdit, w.ActionLineaDiarioAdd, w.ActionLineaDiarioDel}) {
    auto* b = new QToolButton;
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  dv->addLayout(buttons);
  auto dock = [&w](const char* name, const char* caption, QWidget* content, Qt::DockWidgetArea area) {
    auto* d = new QDockWidget(QString::fromUtf8(caption), w.DockTerapie);
    d->setObjectName(QString::fromLatin1(name));
    d->setWidget(content);
    w.DockTerapie->addDockWidget(area, d);
    return d;
  };
  dock("DockGrafico", "Grafico Terapie", w.BuildGrafico(), Qt::TopDockWidgetArea);
  // The clinical-items tree: its columns' layout is the user's (stored at destruction).
  dock("DockDaFare", "Terapie da fare", w.BuildAlberoTerapie(), Qt::LeftDockWidgetArea);
  dock("DockEffettuate", "Terapie effettuate", diario, Qt::LeftDockWidgetArea);
  dock("DockImmagini", "Immagini", placeholder("La striscia delle immagini sarà disponibile in una prossima versione."),
       Qt::BottomDockWidgetArea);
  h->addWidget(w.DockTerapie, 1);
  w.AdvPanelElettro = new QWidget(page);
  w.AdvPanelElettro->setObjectName(QStringLiteral("AdvPanelElettro"));
  w.AdvPanelElettro->setMinimumWidth(120);
  auto* ev = new QVBoxLayout(w.AdvPanelElettro);
  ev->addWidget(placeholder("Pannello Macchine"));
  ev->addStretch(1);
  h->addWidget(w.AdvPanelElettro);
  return page;
}

}  // namespace estetica
