/*
 * Builds the photo page and fills in the widget and action pointers of the TCartelleEstetica it is
 * given. The actions come first because the header buttons, the tool bar and the pop-up menu share
 * them, so a change to an action shows wherever it is placed. What the user does ends in the
 * dialog's methods, through signals or through the event filter set on the insertion panel and its
 * labels. The view must exist before the menu is connected and before the insertion panel, which
 * is a child of its viewport.
 */
#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "EsteticaDlg.h"
#include "EsteticaFoto.h"
#include "EsteticaPanels.h"
#include "LayerView.h"
#include "RenderStatus.h"

namespace estetica {

// Page 11 "Immagini": the patient's photo sets, one shown at once on the layered
// view Image32.
QWidget* BuildPageImmagini(TCartelleEstetica& w) {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(0, 0, 0, 0);
  // The dialog owns the action and is also the context of the connection, so the references
  // captured by the handlers are not used after it is gone.
  auto action = [&w](const char* name, const char* caption, const char* hint, int tag, std::function<void()> fn) {
    auto* a = new QAction(QString::fromUtf8(caption), &w);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(QString::fromUtf8(hint));
    a->setStatusTip(QString::fromUtf8(hint));
    a->setProperty("Tag", tag);
    QObject::connect(a, &QAction::triggered, &w, std::move(fn));
    return a;
  };
  w.ActionImgAddSetFoto = action("ActionImgAddSetFoto", "Aggiungi", "Aggiungi un nuovo set di foto", 0,
                                 [&w] { w.ActionImgAddSetFotoExecute(); });
  w.ActionImgDelSet = action("ActionImgDelSet", "", "Elimina il set di foto selezionato", 0, [&w] { w.ActionImgDelSetExecute(); });
  w.ActionImgDelSet->setIcon(page->style()->standardIcon(QStyle::SP_TrashIcon));
  // For the four actions that call AggiungiFoto, the argument equals the action's Tag: 0 a file, 1
  // a scan, 2 images already acquired, 3 the signature. Keep the two in step when adding a source.
  w.ActionImgAddFile = action("ActionImgAddFile", "Aggiungi File al set di foto", "Aggiungi nuovo file", 0,
                              [&w] { w.AggiungiFoto(0); });
  w.ActionImgSelect = action("ActionImgSelect", "Collega al set", "Aggiungi dalle immagini già acquisite", 2,
                             [&w] { w.AggiungiFoto(2); });
  w.ActionImgAddScan = action("ActionImgAddScan", "Aggiungi Scansione", "Scansione Twain", 1, [&w] { w.AggiungiFoto(1); });
  w.ActionImgDel = action("ActionImgDel", "Elimina Foto", "Elimina Foto", 0, [&w] { w.ActionImgDelExecute(); });
  w.ActionImgSigla = action("ActionImgSigla", "Firma immagine", "Sigla l'immagine con la firma del Paziente", 3,
                            [&w] { w.AggiungiFoto(3); });
  w.ActionImgZoom = action("ActionImgZoom", "", "Zoom", 0, [&w] { w.Image32DblClick(); });
  w.ActionImgZoom->setIcon(page->style()->standardIcon(QStyle::SP_FileDialogContentsView));
  w.ActionImgStampa = action("ActionImgStampa", "Stampa Set di foto", "Stampa Set Di Foto", 0, [&w] { w.ActionImgStampaExecute(); });

  // The header: the sets as links, the shown set (a click renames it), new and delete.
  auto* header = new QFrame(page);
  header->setObjectName(QStringLiteral("AdvPanelSetFotoHeader"));
  header->setFrameShape(QFrame::StyledPanel);
  auto* hv = new QHBoxLayout(header);
  auto* labels = new QVBoxLayout;
  w.AdvPanelSetFoto = new QLabel(header);
  w.AdvPanelSetFoto->setObjectName(QStringLiteral("AdvPanelSetFoto"));
  w.AdvPanelSetFoto->setTextFormat(Qt::RichText);
  w.AdvPanelSetFoto->setWordWrap(true);
  // The clicked link's target is passed on unchanged; its meaning is left to the handler.
  QObject::connect(w.AdvPanelSetFoto, &QLabel::linkActivated, &w, [&w](const QString& href) { w.AdvPanelSetFotoAnchorClick(href); });
  w.LabelSetFotoSel = new QLabel(header);
  w.LabelSetFotoSel->setObjectName(QStringLiteral("LabelSetFotoSel"));
  w.LabelSetFotoSel->setTextFormat(Qt::RichText);
  w.LabelSetFotoSel->setProperty("Tag", 0);
  QObject::connect(w.LabelSetFotoSel, &QLabel::linkActivated, &w, [&w](const QString&) { w.LabelSetFotoSelClick(); });
  labels->addWidget(w.AdvPanelSetFoto);
  labels->addWidget(w.LabelSetFotoSel);
  hv->addLayout(labels, 1);
  for (auto [name, a] : {std::pair{"BtnNewSet", w.ActionImgAddSetFoto}, std::pair{"BtnDelSet", w.ActionImgDelSet}}) {
    auto* b = new QToolButton(header);
    b->setObjectName(QString::fromLatin1(name));
    // The button takes its text, icon, tooltip and enabled state from the action, so later changes
    // belong on the action and not on the button.
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    hv->addWidget(b);
  }
  v->addWidget(header);

  auto* bar = new QToolBar(page);
  bar->setObjectName(QStringLiteral("ToolBarImg"));
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  for (QAction* a : {w.ActionImgAddFile, w.ActionImgSelect, w.ActionImgAddScan, w.ActionImgDel, w.ActionImgSigla,
                     w.ActionImgZoom, w.ActionImgStampa})
    bar->addAction(a);
  v->addWidget(bar);

  w.Image32 = new imaging::LayerView(page);
  w.Image32->setObjectName(QStringLiteral("Image32"));
  v->addWidget(w.Image32, 1);

  // The pop-up menu: the data module's commands around "Elimina Foto".
  w.PopupMenuImg = new QMenu(&w);
  w.PopupMenuImg->setObjectName(QStringLiteral("PopupMenuImg"));
  // DmCommand may give null, in which case the entry is left out and the menu is simply shorter.
  if (QAction* a = w.DmCommand("ActionImgFileAddVeloce")) w.PopupMenuImg->addAction(a);
  w.PopupMenuImg->addSeparator();
  w.PopupMenuImg->addAction(w.ActionImgDel);
  if (QAction* a = w.DmCommand("ActionImgEmail")) w.PopupMenuImg->addAction(a);
  if (QAction* a = w.DmCommand("ActionImgFirmaPaz")) w.PopupMenuImg->addAction(a);
  // With this policy the view emits a signal instead of handling the menu event itself, so the
  // entries can be adjusted before the menu appears.
  w.Image32->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(w.Image32, &QWidget::customContextMenuRequested, &w, [&w](const QPoint& p) {
    // The cast gives null both for no selection and for another kind of layer. Deleting and
    // signing are offered when the selected photo has a stored image: IDImage 15 shows them,
    // IDImage 0 or a missing ItemPaz hides them.
    auto* photo = dynamic_cast<TMyBitmapLayer*>(w.FSelection);
    const bool withImage = photo && photo->ItemPaz && photo->ItemPaz->IDImage > 0;
    w.ActionImgDel->setVisible(withImage);
    if (QAction* sign = w.DmCommand("ActionImgFirmaPaz")) sign->setVisible(withImage);
    w.PopupMenuImg->popup(w.Image32->mapToGlobal(p));
  });
  // ActionImgDel is also on the tool bar, where hiding it for the menu hides it as well. Without
  // this step the tool bar button would stay missing after a right click on an empty place.
  QObject::connect(w.PopupMenuImg, &QMenu::aboutToHide, &w, [&w] {
    w.ActionImgDel->setVisible(true);
    if (QAction* sign = w.DmCommand("ActionImgFirmaPaz")) sign->setVisible(true);
  });

  // The insertion panel, hidden inside the view.
  w.PanelInsImg = new QFrame(w.Image32->viewport());
  w.PanelInsImg->setObjectName(QStringLiteral("PanelInsImg"));
  w.PanelInsImg->setFrameShape(QFrame::Box);
  w.PanelInsImg->setAutoFillBackground(true);
  w.PanelInsImg->setCursor(Qt::PointingHandCursor);
  w.PanelInsImg->setProperty("Tag", 0);
  // Frames and labels have no clicked signal, so the dialog receives their mouse events through
  // its filter; the labels below get the same filter because a click on them reaches them before
  // the panel.
  w.PanelInsImg->installEventFilter(&w);
  auto* pl = new QVBoxLayout(w.PanelInsImg);
  pl->setContentsMargins(2, 2, 2, 2);
  pl->setSpacing(1);
  // The tags repeat the source numbers of AggiungiFoto: 1 for a scan, 0 for a file, 2 for the
  // patient's existing photos. The array order is just the order on screen.
  const struct {
    const char* name;
    const char* caption;
    int tag;
  } lines[] = {{"LabelInsScan", "Click per aggiungere una scansione...", 1},
               {"LabelInsFile", "Click per aggiungere un nuovo file ...  ", 0},
               {"LabelInsSet", "Aggiungi al set da foto del paziente...", 2}};
  for (const auto& l : lines) {
    auto* label = new QLabel(QString::fromUtf8(l.caption), w.PanelInsImg);
    label->setObjectName(QString::fromLatin1(l.name));
    label->setProperty("Tag", l.tag);
    label->installEventFilter(&w);
    pl->addWidget(label);
  }
  // No outer layout sizes this panel, so it is fitted to its labels here, after the last one has
  // been added.
  w.PanelInsImg->adjustSize();
  w.PanelInsImg->hide();
  return page;
}

}  // namespace estetica
