// The page "Grafico": the picture view, its zoom, the tool window "Strumenti".
#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMImpl.h"
#include "ImplViewControl.h"
#include "LayerView.h"
#include "SqlDataSet.h"
#include "MainImplant.h"
#include "NotAvailable.h"

namespace {
QToolButton* actionButton(QWidget* parent, QAction* a) {
  auto* b = new QToolButton(parent);
  b->setDefaultAction(a);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}
// A zoom step: the scroll bars shown only when the picture outgrows the view.
void zoomStep(imaging::LayerView* view, double delta) {
  view->setScale(view->scale() + delta);
  const QSize shown = view->pageSize() * view->scale();
  const bool larger = shown.width() > view->viewport()->width() || shown.height() > view->viewport()->height();
  view->setHorizontalScrollBarPolicy(larger ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  view->setVerticalScrollBarPolicy(larger ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}
}  // namespace

void TFormImplant::BuildGrafico() {
  auto* page = new QWidget(cxPageControl1);
  page->setObjectName(QStringLiteral("cxTabSheet1"));
  cxPageControl1->addTab(page, QStringLiteral("Grafico"));
  auto* lay = new QHBoxLayout(page);
  lay->setContentsMargins(0, 0, 0, 0);

  auto action = [this](const char* name, const char* caption, const char* hint) {
    return TDMImpl::NewAction(this, name, caption, hint);
  };
  ActionZoomIn = action("ActionZoomIn", "Zoom +", "Zoom +");
  ActionZoomOut = action("ActionZoomOut", "Zoom -", "Zoom -");
  ActionZoomAdatta = action("ActionZoomAdatta", "Adatta", "Adatta alla finestra");
  ActionZoomReal = action("ActionZoomReal", "Dim. Reali", "Dimensioni Reali");
  ActionLinea = action("ActionLinea", "Misura", "Misurazioni");
  ActionCalibra = action("ActionCalibra", "Calibrazione", "Calibrazione immagine");
  ActionRealod = action("ActionRealod", "Reload", "Ricarica il caso");
  connect(ActionZoomIn, &QAction::triggered, this, &TFormImplant::ZoomIn);
  connect(ActionZoomOut, &QAction::triggered, this, &TFormImplant::ZoomOut);
  connect(ActionZoomAdatta, &QAction::triggered, this, &TFormImplant::ZoomAdatta);
  connect(ActionZoomReal, &QAction::triggered, this, &TFormImplant::ZoomReal);
  connect(ActionRealod, &QAction::triggered, this, &TFormImplant::Ricarica);
  // Measuring and calibration come with the planning on the picture.
  connect(ActionLinea, &QAction::triggered, this, [] { RefuseNotAvailable(QStringLiteral("Misurazioni")); });
  connect(ActionCalibra, &QAction::triggered, this, [] { RefuseNotAvailable(QStringLiteral("Calibrazione immagine")); });

  TBXToolbar1Impls = new QToolBar(page);
  TBXToolbar1Impls->setObjectName(QStringLiteral("TBXToolbar1Impls"));
  TBXToolbar1Impls->setOrientation(Qt::Vertical);
  TBXToolbar1Impls->addActions({ActionZoomIn, ActionZoomOut, ActionZoomAdatta, ActionZoomReal});
  TBXToolbar1Impls->addSeparator();
  TBXToolbar1Impls->addAction(ActionLinea);
  lay->addWidget(TBXToolbar1Impls);

  auto* split = new QSplitter(page);
  ImgView = new imaging::LayerView(split);
  ImgView->setObjectName(QStringLiteral("ImgView"));
  m_viewControl = new TImplViewControl(ImgView);
  split->addWidget(ImgView);

  // "Strumenti": the case, the list of its picture and implants, the implant commands.
  auto* tools = new QWidget(split);
  tools->setObjectName(QStringLiteral("TBXToolWindow1"));
  tools->setMinimumWidth(230);
  auto* tl = new QVBoxLayout(tools);
  auto* title = new QLabel(QStringLiteral("<b>Strumenti</b>"), tools);
  tl->addWidget(title);
  LabelData = new QLabel(tools);
  LabelData->setObjectName(QStringLiteral("DBTextData"));
  LabelDescr = new QLabel(tools);
  LabelDescr->setObjectName(QStringLiteral("DBTextDescrizione"));
  LabelDescr->setWordWrap(true);
  tl->addWidget(LabelData);
  tl->addWidget(LabelDescr);
  ScrollBox1 = new QListWidget(tools);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setIconSize(QSize(28, 25));
  ScrollBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  ScrollBox1->addActions({m_data->ActionChangeImg, ActionCalibra});
  connect(ScrollBox1, &QListWidget::currentRowChanged, this, [this](int row) {
    // The implant of a row becomes the current implant row.
    if (row < 1 || !ScrollBox1->item(row)) return;
    const int id = ScrollBox1->item(row)->data(Qt::UserRole).toInt();
    ds::SqlDataSet* det = m_data->IBImplDet;
    if (det->active() && det->fieldByName(QStringLiteral("ID_IMPLANT_DET")).asInteger() != id)
      det->locate(QStringLiteral("ID_IMPLANT_DET"), id);
  });
  tl->addWidget(ScrollBox1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(actionButton(tools, m_data->ActionDelImp));
  buttons->addWidget(actionButton(tools, m_data->ActionModImp));
  buttons->addWidget(actionButton(tools, ActionRealod));
  tl->addLayout(buttons);
  CBProfile = new QCheckBox(QStringLiteral("Profilo"), tools);
  CBProfile->setObjectName(QStringLiteral("CBProfile"));
  CBZone = new QCheckBox(QStringLiteral("Identificazione"), tools);
  CBZone->setObjectName(QStringLiteral("CBZone"));
  CBZone->setChecked(true);
  tl->addWidget(CBProfile);
  tl->addWidget(CBZone);
  split->addWidget(tools);
  split->setStretchFactor(0, 1);
  lay->addWidget(split, 1);
}

// Zoom: scale 1 is one picture pixel per screen pixel. The scroll bars are hidden
// after a step and shown again when the picture outgrows the view.
void TFormImplant::ZoomIn() {
  if (ImgView->pageSize().isEmpty()) return;
  zoomStep(ImgView, 0.1);
}

void TFormImplant::ZoomOut() {
  if (ImgView->pageSize().isEmpty() || ImgView->scale() <= 0.1) return;
  zoomStep(ImgView, -0.1);
}

void TFormImplant::ZoomReal() {
  if (ImgView->pageSize().isEmpty()) return;
  ImgView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ImgView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ImgView->setScale(1.0);
}

void TFormImplant::ZoomAdatta() {
  const QSize page = ImgView->pageSize();
  if (page.isEmpty()) return;
  ImgView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ImgView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const QSize view = ImgView->viewport()->size();
  ImgView->setScale(qMin(double(view.width()) / page.width(), double(view.height()) / page.height()));
}

QImage TFormImplant::CompositePicture() const {
  const QSize size = ImgView->pageSize();
  if (size.isEmpty()) return QImage();
  return ImgView->renderPage(size);
}
