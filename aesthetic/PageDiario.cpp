#include <QAction>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "EsteticaDlg.h"
#include "EsteticaPanels.h"
#include "MainMessages.h"
#include "ThumbStrip.h"
#include "ThumbView.h"
#include "DataSet.h"

namespace estetica {

namespace {
// The panel "Immagini": the folder's images as a strip of thumbnails, filled and
// acted on by the main program (1045, 1006).
QWidget* BuildStrip(TCartelleEstetica& w) {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("PanelImmagini"));
  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(0, 0, 0, 0);
  auto action = [&w](const char* name, const char* caption, std::function<void()> fn) {
    auto* a = new QAction(QString::fromUtf8(caption), &w);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(QString::fromUtf8(caption));
    QObject::connect(a, &QAction::triggered, &w, std::move(fn));
    return a;
  };
  w.ActionAddThumImg = action("ActionAddThumImg", "Aggiungi Immagine", [&w] {
    if (!w.PazienteAperto()) return;
    if (ds::DataSet* img = w.Source(QStringLiteral("DSImg")); img && !img->active()) img->open();
    w.SendMainMessage(MsgImpostaControlliClinica, 103, 5);
  });
  w.ActionDelThumbImg = action("ActionDelThumbImg", "Rimuovi Immagine", [&w] { w.RichiestaStrip(3); });
  auto* buttons = new QHBoxLayout;
  for (QAction* a : {w.ActionAddThumImg, w.ActionDelThumbImg}) {
    auto* b = new QToolButton;
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  v->addLayout(buttons);
  w.ImageEnMView = new imaging::ThumbView(panel);
  w.ImageEnMView->setObjectName(QStringLiteral("ImageEnMView"));
  w.ImageEnMView->setThumbSize(QSize(120, 110));
  w.ImageEnMView->setFlow(QListView::TopToBottom);
  w.ImageEnMView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  w.ImageEnMView->setStyleSheet(QStringLiteral("QListView { border: 1px solid palette(mid); }"
                                               "QListView::item:selected { border: 3px solid palette(highlight); }"));
  w.FStrip = std::make_unique<TThumbStrip>(*w.ImageEnMView, w.DataModule());
  QObject::connect(w.ImageEnMView, &imaging::ThumbView::thumbSelected, &w, [&w](int) { w.AggiornaAzioniFoto(); });
  QObject::connect(w.ImageEnMView, &imaging::ThumbView::thumbDoubleClicked, &w, [&w](int) { w.RichiestaStrip(2); });
  v->addWidget(w.ImageEnMView, 1);
  panel->setMinimumWidth(150);
  return panel;
}

}  // namespace

// Page 9 "Diario Clinico": a docking area (therapy graphic, treatments to do and
// done, images) around the clinical diary, and the machine panel beside it.
QWidget* BuildPageDiario(TCartelleEstetica& w) {
  auto* page = new QWidget;
  auto* h = new QHBoxLayout(page);
  h->setContentsMargins(0, 0, 0, 0);
  w.DockTerapie = new QMainWindow(page);
  // A main window is always made a window of its own: made a child of the page
  // again, and not hidden, so it shows with the page.
  w.DockTerapie->setWindowFlags(Qt::Widget);
  w.DockTerapie->setVisible(true);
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
  w.DockImmagini = dock("DockImmagini", "Immagini", BuildStrip(w), Qt::RightDockWidgetArea);
  h->addWidget(w.DockTerapie, 1);
  w.AdvPanelElettro = new QWidget(page);
  w.AdvPanelElettro->setObjectName(QStringLiteral("AdvPanelElettro"));
  w.AdvPanelElettro->setMinimumWidth(120);
  // The panel as designed: one machine button, the default machine of a new configuration.
  auto* ev = new QVBoxLayout(w.AdvPanelElettro);
  ev->setContentsMargins(3, 3, 3, 3);
  ev->setSpacing(3);
  auto* designed = new QPushButton(QStringLiteral("AdvGlowButton3"), w.AdvPanelElettro);
  designed->setObjectName(QStringLiteral("AdvGlowButton3"));
  designed->setProperty("MaskTag", 0);
  designed->setProperty("Tag", 0);
  designed->setProperty("Top", 240);
  designed->setFixedHeight(41);
  ev->addWidget(designed);
  ev->addStretch(1);
  h->addWidget(w.AdvPanelElettro);
  return page;
}

}  // namespace estetica
