/*
 * Shows one, two or four pictures in a black modal window covering the screen. The base class
 * makes the views, the floating buttons and the ways to close; each derived class only arranges
 * the views inside FArea. MakeFullScreen picks the class by the number of pictures and fills the
 * views, and ShowFullScreen runs the window and destroys it. Views are fitted when the window is
 * shown, since their final size is not known before.
 */
#include "ImgFullScreen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "PictureView.h"

namespace {

// The view and its viewport are separate widgets, so both need the palette and the background
// fill; otherwise a lighter area could show around the picture.
imaging::PictureView* blackView(const QString& name) {
  auto* v = new imaging::PictureView;
  v->setObjectName(name);
  v->setFrameShape(QFrame::NoFrame);
  QPalette p = v->palette();
  p.setColor(QPalette::Window, Qt::black);
  p.setColor(QPalette::Base, Qt::black);
  p.setColor(QPalette::Dark, Qt::black);  // the view's background role
  v->setPalette(p);
  v->setAutoFillBackground(true);
  v->viewport()->setPalette(p);
  v->viewport()->setAutoFillBackground(true);
  return v;
}

}  // namespace

TImgFullScreenBase::TImgFullScreenBase(int views, QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  // The window is held by a unique_ptr, so Qt must not delete it on close as well.
  setAttribute(Qt::WA_DeleteOnClose, false);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
  setAutoFillBackground(true);
  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(0, 0, 0, 0);
  FArea = new QWidget;
  all->addWidget(FArea, 1);
  // Names start without a number: two views are ImageEnViewFull and ImageEnViewFull2. They have no
  // parent yet; the derived constructor gives them one by adding them to a layout on FArea.
  for (int i = 0; i < views; ++i) {
    imaging::PictureView* v = blackView(i == 0 ? QStringLiteral("ImageEnViewFull")
                                               : QStringLiteral("ImageEnViewFull%1").arg(i + 1));
    // Mouse presses arrive at the viewport, not at the view, so the filter has to sit there.
    v->viewport()->installEventFilter(this);
    Views << v;
  }
  // the buttons over the pictures, top right
  FButtons = new QWidget(this);
  auto* bl = new QHBoxLayout(FButtons);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->setSpacing(2);
  auto button = [this, bl](const char* name, const char* text, const char* hint) {
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(text));
    b->setToolTip(QString::fromUtf8(hint));
    b->setFixedSize(28, 28);
    // Without focus the buttons cannot take the key presses that should close the window.
    b->setFocusPolicy(Qt::NoFocus);
    bl->addWidget(b);
    return b;
  };
  BtnZoomIn = button("BtnZoomIn", "+", "Aumenta Zoom");
  BtnZoomOut = button("BtnZoomOut", "-", "Diminuisci zoom");
  BtnChiudi = button("BtnChiudi", "X", "Chiudi");
  // Called through a lambda at click time, so it reaches a derived class's Zoom.
  connect(BtnZoomIn, &QToolButton::clicked, this, [this] { Zoom(true); });
  connect(BtnZoomOut, &QToolButton::clicked, this, [this] { Zoom(false); });
  connect(BtnChiudi, &QToolButton::clicked, this, &QDialog::accept);
}

void TImgFullScreenBase::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  for (imaging::PictureView* v : Views) {
    // TImgFullScreenFrm hides its view while being built; this brings it back before the fit.
    v->setVisible(true);
    if (!v->fitted()) v->fit();
  }
  FButtons->raise();
}

void TImgFullScreenBase::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  FButtons->adjustSize();
  // Keeps 4 pixels to the top and right edges. Three 28-pixel buttons with two gaps of 2 are 88
  // wide, so on a 1920-pixel window they start at x = 1828.
  FButtons->move(width() - FButtons->width() - 4, 4);
  FButtons->raise();
}

void TImgFullScreenBase::keyPressEvent(QKeyEvent*) { accept(); }

bool TImgFullScreenBase::eventFilter(QObject* o, QEvent* e) {
  // Only a press on one of the pictures closes, and it is consumed here; other events go on to the
  // base class.
  if (e->type() == QEvent::MouseButtonPress)
    for (imaging::PictureView* v : Views)
      if (o == v->viewport()) {
        accept();
        return true;
      }
  return QDialog::eventFilter(o, e);
}

void TImgFullScreenBase::Zoom(bool in) {
  for (imaging::PictureView* v : Views) in ? v->zoomIn() : v->zoomOut();
}

TImgFullScreenFrm::TImgFullScreenFrm(QWidget* parent) : TImgFullScreenBase(1, parent) {
  setObjectName(QStringLiteral("ImgFullScreenFrm"));
  ImageEnViewFull = Views[0];
  ImageEnViewFull->setVisible(false);  // until shown
  auto* l = new QVBoxLayout(FArea);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(ImageEnViewFull);
}

void TImgFullScreenFrm::Zoom(bool in) {
  // zoomIn/zoomOut end the view's fit: a resize keeps the chosen zoom
  in ? ImageEnViewFull->zoomIn() : ImageEnViewFull->zoomOut();
}

TImgFullScreen2Frm::TImgFullScreen2Frm(QWidget* parent) : TImgFullScreenBase(2, parent) {
  setObjectName(QStringLiteral("ImgFullScreen2Frm"));
  auto* l = new QVBoxLayout(FArea);
  l->setContentsMargins(0, 0, 0, 0);
  GridPanelO = new QWidget;
  GridPanelO->setObjectName(QStringLiteral("GridPanelO"));
  auto* o = new QVBoxLayout(GridPanelO);
  GridPanelV = new QWidget;
  GridPanelV->setObjectName(QStringLiteral("GridPanelV"));
  auto* v = new QHBoxLayout(GridPanelV);
  // Both layouts get the same margins and gap, so switching between them does not change the
  // spacing.
  for (QBoxLayout* b : {static_cast<QBoxLayout*>(o), static_cast<QBoxLayout*>(v)}) {
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(2);
  }
  for (imaging::PictureView* view : Views) o->addWidget(view, 1);
  GridPanelV->hide();
  l->addWidget(GridPanelO);
  l->addWidget(GridPanelV);
  BtnLayout = new QToolButton;
  BtnLayout->setObjectName(QStringLiteral("BtnLayout"));
  BtnLayout->setText(QStringLiteral("..."));
  BtnLayout->setToolTip(QStringLiteral("Cambia Verticale/Orizzontale"));
  BtnLayout->setFixedSize(28, 28);
  BtnLayout->setFocusPolicy(Qt::NoFocus);
  // The base constructor made this layout a QHBoxLayout, which the cast relies on. Position 0 puts
  // the button left of the zoom buttons.
  static_cast<QHBoxLayout*>(FButtons->layout())->insertWidget(0, BtnLayout);
  connect(BtnLayout, &QToolButton::clicked, this, &TImgFullScreen2Frm::CambiaLayout);
}

// Moves the same two views into the other panel, so pictures and zoom go with them. Adding a view
// to a layout takes it out of the previous one and changes its parent.
void TImgFullScreen2Frm::CambiaLayout() {
  const bool toSide = GridPanelO->isVisibleTo(this);
  QWidget* to = toSide ? GridPanelV : GridPanelO;
  QWidget* from = toSide ? GridPanelO : GridPanelV;
  for (imaging::PictureView* view : Views) static_cast<QBoxLayout*>(to->layout())->addWidget(view, 1);
  from->hide();
  to->show();
  // The layouts are computed at once, so that fit() below works with the new sizes. A view the
  // user has zoomed is left alone.
  layout()->activate();
  to->layout()->activate();
  for (imaging::PictureView* view : Views)
    if (!view->fitted()) view->fit();
}

TImgFullScreen4Frm::TImgFullScreen4Frm(QWidget* parent) : TImgFullScreenBase(4, parent) {
  setObjectName(QStringLiteral("ImgFullScreen4Frm"));
  auto* g = new QGridLayout(FArea);
  g->setContentsMargins(0, 0, 0, 0);
  g->setSpacing(2);
  // Fills row by row: picture 1 goes to row 0, column 1 and picture 2 to row 1, column 0.
  for (int i = 0; i < 4; ++i) g->addWidget(Views[i], i / 2, i % 2);
  for (int i = 0; i < 2; ++i) {
    g->setRowStretch(i, 1);
    g->setColumnStretch(i, 1);
  }
}

std::unique_ptr<TImgFullScreenBase> MakeFullScreen(const QList<QImage>& pictures, QWidget* parent) {
  std::unique_ptr<TImgFullScreenBase> w;
  if (pictures.isEmpty()) return w;
  if (pictures.size() == 1) w = std::make_unique<TImgFullScreenFrm>(parent);
  else if (pictures.size() == 2) w = std::make_unique<TImgFullScreen2Frm>(parent);
  else w = std::make_unique<TImgFullScreen4Frm>(parent);
  // Stops at the shorter list: three pictures leave the fourth view empty, and a fifth picture is
  // not shown.
  for (int i = 0; i < w->Views.size() && i < pictures.size(); ++i) w->Views[i]->setPicture(pictures[i]);
  return w;
}

void ShowFullScreen(const QList<QImage>& pictures, QWidget* parent) {
  std::unique_ptr<TImgFullScreenBase> w = MakeFullScreen(pictures, parent);
  if (!w) return;
  w->setWindowState(Qt::WindowFullScreen);
  w->exec();
}
