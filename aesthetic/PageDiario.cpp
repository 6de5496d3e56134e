#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QStandardItemModel>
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
  auto* diary = placeholder("Il diario clinico sarà disponibile in una prossima versione.");
  diary->setObjectName(QStringLiteral("PanelDiario"));
  w.DockTerapie->setCentralWidget(diary);
  auto dock = [&w](const char* name, const char* caption, QWidget* content, Qt::DockWidgetArea area) {
    auto* d = new QDockWidget(QString::fromUtf8(caption), w.DockTerapie);
    d->setObjectName(QString::fromLatin1(name));
    d->setWidget(content);
    w.DockTerapie->addDockWidget(area, d);
    return d;
  };
  dock("DockGrafico", "Grafico Terapie", placeholder("Il grafico delle terapie sarà disponibile in una prossima versione."),
       Qt::TopDockWidgetArea);
  dock("DockDaFare", "Terapie da fare", placeholder("Elenco disponibile in una prossima versione."),
       Qt::LeftDockWidgetArea);
  // The clinical-items tree: its columns' layout is the user's (stored at destruction).
  w.cxDBTreeListClin = new QTreeView;
  w.cxDBTreeListClin->setObjectName(QStringLiteral("cxDBTreeListClin"));
  auto* model = new QStandardItemModel(0, 5, w.cxDBTreeListClin);
  model->setHorizontalHeaderLabels({QStringLiteral("Data"), QStringLiteral("Terapia"), QStringLiteral("Descrizione"),
                                    QStringLiteral("Dottore"), QStringLiteral("Prezzo")});
  w.cxDBTreeListClin->setModel(model);
  dock("DockEffettuate", "Terapie effettuate", w.cxDBTreeListClin, Qt::LeftDockWidgetArea);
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
